// Placeholder for the cabinet's drive board and motion actuator: neither is connected, both report
// ready, and the actuator's entry tower never reports its operation switch.
#include "cabinet/cabinet.h"
#include "pending/pending_test.h"

tagEvWorkCabinet evwork_cabinet;

void hardcomInit() {}
void hardcomRecChk() {}
void CabinetCtrl_InitWork() {}
int32_t CabinetCtrl_InitDriver() { return pending::Settings().drive_board_ready; }
int32_t CabinetCtrl_IsTwinSteer() { return 0; }
void CabinetCtrl_On() {}
void CabinetCtrl_Off() { pending::LogCall("CabinetCtrl_Off"); }
void CabinetCtrlMIDI_Server() {}
void hardacuInit() {}
int32_t hardacuIsInitEnd() { return pending::Settings().actuator_ready; }
void hardacuMain() {}
void hardacuReqAction(int32_t, int32_t) {}
int32_t hardacuGetTowerOperation(int32_t) { return 0; }

void CabinetCtrl_Init(void*) {}
void CabinetCtrl_Check(void*) {}
