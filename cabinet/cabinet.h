// Cabinet: board layer and storage, operator settings, bookkeeping, credits, switches, volumes
// and lamps, the drive board and the motion actuator.
//
// Sections:
//   1. types
//   2. board layer and storage (arcade.h)
//   3. operator settings, 4. bookkeeping (bookkeeping.h)
//   5. credits
//   6. switches, volumes and lamps
//   7. drive board and motion actuator
//   8. behaviours
#pragma once

#include <cstdint>

#include "cabinet/arcade.h"       // 2. board layer and storage
#include "cabinet/bookkeeping.h"  // 3, 4. operator settings and bookkeeping
#include "core/mode.h"

// ---------------------------------------------------------------------------------------------
// 1. Types
// ---------------------------------------------------------------------------------------------

typedef int32_t tagADChannel;    // 8 steering (-127..127), 9 accelerator, 10 brake (0..255)
typedef int32_t ENUM_CREDIT_SEQ;
typedef int32_t IoDriverId;

enum : uint32_t {
  SW_START = 16,
  SW_TEST = 0x44,
  SW_SHIFT_UP = 0x8000000,
  SW_SHIFT_DOWN = 0x4000000,
};

// ---------------------------------------------------------------------------------------------
// 5. Credits
// ---------------------------------------------------------------------------------------------

void SetCreditMode();
void CheckCredit();
int32_t CheckInsertCoin();
void DispCreditMess(ENUM_CREDIT_SEQ seq);
int32_t CheckStartButton(MainMode mode, ENUM_CREDIT_SEQ seq);

// ---------------------------------------------------------------------------------------------
// 6. Switches, volumes and lamps
// ---------------------------------------------------------------------------------------------

void InitIO();
void FinishIO();
void ReadIO();
uint32_t SwitchNow(uint32_t mask);
uint32_t SwitchOn(uint32_t mask);
int32_t GetVolume(tagADChannel channel);
int32_t GetVolumeOld(tagADChannel channel);
int32_t VolumeSwitch(tagADChannel channel);
void CabinetLampOff(uint32_t mask);
void hardioSetDriverId(IoDriverId id);
void hardioSetDriverBlink(int32_t on);

// ---------------------------------------------------------------------------------------------
// 7. Drive board and motion actuator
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
void CabinetCtrl_Off();
void CabinetCtrlMIDI_Server();
void hardacuInit();
int32_t hardacuIsInitEnd();  // 1 when the motion actuator is ready
void hardacuMain();
void hardacuReqAction(int32_t a, int32_t b);

// ---------------------------------------------------------------------------------------------
// 8. Behaviours
// ---------------------------------------------------------------------------------------------

void CabinetCtrl_Init(void* work);
void CabinetCtrl_Check(void* work);
