// Cabinet: board layer and storage, operator settings, bookkeeping, credits, switches, volumes
// and lamps, the drive board and the motion actuator.
//
// Sections:
//   1. board layer and storage (arcade.h)
//   2. operator settings and bookkeeping (bookkeeping.h)
//   3. switches, volumes and lamps (io.h)
//   4. credits and the start button (credit.h)
//   5. drive board and motion actuator
//   6. behaviours
#pragma once

#include <cstdint>

#include "cabinet/arcade.h"
#include "cabinet/bookkeeping.h"
#include "cabinet/credit.h"
#include "cabinet/io.h"
#include "core/mode.h"

// ---------------------------------------------------------------------------------------------
// 5. Drive board and motion actuator
// ---------------------------------------------------------------------------------------------

struct tagEvWorkCabinet {
  uint8_t cabinet_private[256];
};
extern tagEvWorkCabinet evwork_cabinet;

void hardcomInit();
void hardcomRecChk();
void CabinetCtrl_InitWork();
int32_t CabinetCtrl_InitDriver();  // 1 when the drive board is ready
int32_t CabinetCtrl_IsTwinSteer();
void CabinetCtrl_On();
void CabinetCtrl_Off();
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
