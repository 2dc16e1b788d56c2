// Placeholder for the player car: the replay behaviours do nothing; the car display
// draws nothing; the driver change opens nothing and only records what was asked of it.
#include "car/car.h"
#include "pending/pending_test.h"

tagEvWorkDriverChange evwork_driverchange;

void SetReplayInitFrame(int32_t slot, int32_t frame) { pending::LogCall("SetReplayInitFrame %d %d", slot, frame); }
void SetReplayFrame(int32_t event, uint32_t frame) { pending::LogCall("SetReplayFrame %d %u", event, frame); }
void ResetReplayData(int32_t event, int32_t slot) { pending::LogCall("ResetReplayData %d %d", event, slot); }

void EventOpenDriverChange(DRIVERCHANGE_LEVEL level) { pending::RecordDriverChangeLevel(level); }
void DriverChange_BranchObserver() { pending::RecordBranchObserverCall(); }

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
void DriverChange_Init(void*) {}
void DriverChange_Ctrl(void*) {}
void DriverChange_Disp(void*) {}
void DriverChange_Dest(void*) {}

// The car display draws nothing yet.
void DispPlCar(tagEVWORK_CAR*) {}
void DispSelCarModel(tagEVWORK_CAR*, int32_t, int32_t) {}
void DispAsCarModel(tagEVWORK_CAR*, int32_t) {}
void InitPlCarShadow(tagEVWORK_CAR*) {}
void ExitPlCarShadow(tagEVWORK_CAR*) {}
void InitPlCarEnvMap(tagEVWORK_CAR*) {}
void InitPlCarEnvMapForSelector(tagEVWORK_CAR*) {}
void ExitPlCarEnvMap(tagEVWORK_CAR*) {}
