// Cabinet: board layer and storage, operator settings, bookkeeping, credits, switches, volumes
// and lamps, the drive board and the motion actuator.
//
// Sections:
//   1. board layer and storage (arcade.h)
//   2. operator settings and bookkeeping (bookkeeping.h)
//   3. switches, volumes and lamps (io.h)
//   4. credits and the start button (credit.h)
//   5. drive board (drive.h, over the serial ports of hardcom.h) and motion actuator
//   6. behaviours
#pragma once

#include <cstdint>

#include "cabinet/arcade.h"
#include "cabinet/bookkeeping.h"
#include "cabinet/credit.h"
#include "cabinet/hardcom.h"
#include "cabinet/io.h"
#include "core/mode.h"

// ---------------------------------------------------------------------------------------------
// 5. Drive board and motion actuator
// ---------------------------------------------------------------------------------------------

// The work of event slot 384 "CABINET": what the drive board's frame task remembers between
// frames.
struct tagEvWorkCabinet {
  int32_t last_mode;     // the last requested MainMode seen (-1 at the start)
  int32_t prog_req;      // program request for this frame (0 none, 1 to 5)
  int32_t centre_req;    // a return to the centre is due
  int32_t effects;       // race effects are active
  int32_t driver_side;   // the driver side the boards were last given
};
extern tagEvWorkCabinet evwork_cabinet;

void CabinetCtrl_InitWork();
int32_t CabinetCtrl_InitDriver();  // 1 when the drive board is ready
int32_t CabinetCtrl_IsDriverError();
int32_t CabinetCtrl_GetInitSteerNum();
int32_t CabinetCtrl_IsTwinSteer();
int32_t CabinetCtrl_IsCheckEnd();
void CabinetCtrl_On();
void CabinetCtrl_Off();
void CabinetCtrl_Turn(int32_t board, int32_t how);
void CabinetCtrlMIDI_Server();
void hardacuInit();
int32_t hardacuIsInitEnd();  // 1 when the motion actuator is ready
void hardacuMain();
void hardacuReqAction(int32_t a, int32_t b);
int32_t hardacuGetTowerOperation(int32_t sw);  // 1 while the tower's operation switch is on

// ---------------------------------------------------------------------------------------------
// 6. Behaviours
// ---------------------------------------------------------------------------------------------

void CabinetCtrl_Init(void* work);
void CabinetCtrl_Check(void* work);
void CabinetCtrl_Main(void* work);
