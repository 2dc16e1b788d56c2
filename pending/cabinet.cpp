// Placeholder for the cabinet's motion actuator: not connected, it reports ready, and its entry
// tower never reports its operation switch.
#include "cabinet/cabinet.h"
#include "pending/pending_test.h"

void hardacuInit() {}
int32_t hardacuIsInitEnd() { return pending::Settings().actuator_ready; }
void hardacuMain() {}
void hardacuReqAction(int32_t, int32_t) {}
int32_t hardacuGetTowerOperation(int32_t) { return 0; }
