// Placeholder for the player car: the replay behaviours do nothing.
#include "car/car.h"
#include "pending/pending_test.h"

// The three replay data calls only write their name and arguments to the placeholders' call log,
// where a test can look them up; the behaviours below have empty bodies, so a replay car run
// through them neither moves nor draws.
void SetReplayInitFrame(int32_t slot, int32_t frame) { pending::LogCall("SetReplayInitFrame %d %d", slot, frame); }
void SetReplayFrame(int32_t event, uint32_t frame) { pending::LogCall("SetReplayFrame %d %u", event, frame); }
void ResetReplayData(int32_t event, int32_t slot) { pending::LogCall("ResetReplayData %d %d", event, slot); }

void RepPlCar_Init(void*) {}
void RepPlCar_Ctrl(void*) {}
void RepPlCar_Disp(void*) {}
void RepPlCar_Dest(void*) {}
void RepPlCarAdvCtrl_Init(void*) {}
void RepCarAdvCtrl_Init(void*) {}
void RepCarAdvCtrl_Ctrl(void*) {}
void RepCarAdvCtrl_Disp(void*) {}
void RepCarAdvCtrl_Dest(void*) {}
void RepVsCar_Init(void*) {}
void RepVsCar_Ctrl(void*) {}
void RepVsCar_Disp(void*) {}
void RepVsCar_Dest(void*) {}
