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
// The motion actuator unit and the entry tower (hardacu.h).
void hardacuInit();
int32_t hardacuIsInitEnd();  // 1 when the motion actuator is ready
void hardacuMain();
uint32_t hardacuGetStat();   // 3 the exchange stopped, 0 starting, else 1
int32_t hardacuGetTowerOperation(int32_t tower);  // 1 in the frame the tower's switch went on
int32_t hardacuGetTowerSwitchNow(int32_t tower);  // 1 while it is held
// 2 while tower 1's switch has been held more than 60 frames, 1 in the frame it was let go, else 0.
uint32_t hardacuGetEntry();
uint32_t hardacuGetMotionStopSw();
// A shock for the next frame: collision sides in the low four bits, kinds in the high four.
void hardacuReqAction(int32_t sides, int32_t kinds);
void hardacuSetCtrlTower(int32_t tower, int32_t lamp);
void hardacuSetTestMove(int32_t move);
void hardacuSetTestSpeed(int32_t speed);
void hardacuSetTestLamp(int32_t lamp);
// The received status fields and test answers into `answer` (8 bytes); 1 only in test state once
// the unit answered.
int32_t hardacuGetTestStat(uint8_t* answer);

// ---------------------------------------------------------------------------------------------
// 6. Behaviours
// ---------------------------------------------------------------------------------------------

void CabinetCtrl_Init(void* work);
void CabinetCtrl_Check(void* work);
void CabinetCtrl_Main(void* work);
