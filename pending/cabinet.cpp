// Placeholder for the cabinet: no drive board or actuator (both report ready), no credits. Switches and volumes come from the keyboard and from the input
// script named by RACER_INPUT_SCRIPT, one script frame per ReadIO.
#include "cabinet/cabinet.h"

#include "platform/input_script.h"

tagEvWorkCabinet evwork_cabinet;

namespace {
uint32_t s_frame = 0;       // script frame of the next ReadIO
uint32_t s_sw_now = 0;
uint32_t s_sw_old = 0;
int32_t s_vol_now[platform::kInputChannels] = {};
int32_t s_vol_old[platform::kInputChannels] = {};

bool ValidChannel(tagADChannel ch) { return ch >= 0 && ch < platform::kInputChannels; }
}  // namespace

void SetCreditMode() {}
void CheckCredit() {}
int32_t CheckInsertCoin() { return 0; }
void DispCreditMess(ENUM_CREDIT_SEQ) {}
int32_t CheckStartButton(MainMode, ENUM_CREDIT_SEQ) { return 0; }

void InitIO() {
  s_frame = 0;
  s_sw_now = s_sw_old = 0;
  for (int c = 0; c < platform::kInputChannels; ++c) s_vol_now[c] = s_vol_old[c] = 0;
}

void FinishIO() {}

void ReadIO() {
  platform::InputFrame in;
  if (const platform::InputScript* script = platform::InputScriptFromEnv()) in = script->At(s_frame);
  ++s_frame;
  s_sw_old = s_sw_now;
  s_sw_now = in.switches | platform::KeyboardSwitches();
  for (int c = 0; c < platform::kInputChannels; ++c) {
    s_vol_old[c] = s_vol_now[c];
    s_vol_now[c] = in.volume[c];
  }
}

uint32_t SwitchNow(uint32_t mask) { return s_sw_now & mask; }
uint32_t SwitchOn(uint32_t mask) { return s_sw_now & ~s_sw_old & mask; }
int32_t GetVolume(tagADChannel ch) { return ValidChannel(ch) ? s_vol_now[ch] : 0; }
int32_t GetVolumeOld(tagADChannel ch) { return ValidChannel(ch) ? s_vol_old[ch] : 0; }

int32_t VolumeSwitch(tagADChannel ch) {
  if (!ValidChannel(ch)) return 0;
  return (s_vol_old[ch] <= 128 && s_vol_now[ch] > 128) ? 1 : 0;
}

void CabinetLampOff(uint32_t) {}
void hardioSetDriverId(IoDriverId) {}
void hardioSetDriverBlink(int32_t) {}

void hardcomInit() {}
void hardcomRecChk() {}
void CabinetCtrl_InitWork() {}
int32_t CabinetCtrl_InitDriver() { return 1; }
int32_t CabinetCtrl_IsTwinSteer() { return 0; }
void CabinetCtrl_Off() {}
void CabinetCtrlMIDI_Server() {}
void hardacuInit() {}
int32_t hardacuIsInitEnd() { return 1; }
void hardacuMain() {}
void hardacuReqAction(int32_t, int32_t) {}

void CabinetCtrl_Init(void*) {}
void CabinetCtrl_Check(void*) {}
