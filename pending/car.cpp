// Placeholder for the player car: the behaviours other than the race's do nothing; the car display
// draws nothing; the driver change opens nothing and only records what was asked of it.
#include "car/car.h"
#include "pending/pending_test.h"

tagEvWorkDriverChange evwork_driverchange;

// The player-car sets follow the common set in kind order.
int32_t GetPlCarXmtset(int32_t kind) { return kind >= 0 && kind < 10 ? 1 + kind : -1; }

void SetReplayInitFrame(int32_t, int32_t) {}

void EventOpenDriverChange(DRIVERCHANGE_LEVEL level) { pending::RecordDriverChangeLevel(level); }
void DriverChange_BranchObserver() { pending::RecordBranchObserverCall(); }

void AdvPlCar_Init(void*) {}
void AdvPlCar_Disp(void*) {}
void AdvPlCar_Dest(void*) {}
void RepPlCar_Init(void*) {}
void RepPlCar_Ctrl(void*) {}
void RepPlCar_Disp(void*) {}
void RepPlCar_Dest(void*) {}
void RepPlCarAdvCtrl_Init(void*) {}
void RepCarAdvCtrl_Init(void*) {}
void RepCarAdvCtrl_Ctrl(void*) {}
void RepCarAdvCtrl_Disp(void*) {}
void RepCarAdvCtrl_Dest(void*) {}
void SelPlCar_Init(void*) {}
void SelPlCar_Disp(void*) {}
void SelPlCar_Dest(void*) {}
void AutoscenePlCar_Init(void*) {}
void AutoscenePlCar_Disp(void*) {}
void AutoscenePlCar_Dest(void*) {}
void LinkPlCar_Init(void*) {}
void LinkPlCar_Ctrl(void*) {}
void LinkPlCar_Dest(void*) {}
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
