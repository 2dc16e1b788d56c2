// Placeholder for the traffic-and-ghosts subsystem: no ghosts, no traffic; loaders finish at once.
#include "traffic/traffic.h"

#include <algorithm>

#include "car/coli.h"
#include "course/course.h"
#include "pending/pending_test.h"
#include "race/race.h"

void GhostCarExecServer() {}
void InitGhostCar(int32_t, int32_t, int32_t) {}
void FinishGhostCar() {}
int32_t CheckGhostCarResultRenewal(int32_t) { return pending::Settings().ghost_renewal; }
int32_t GetNowGhostCarGoalTime(int32_t) { return pending::Settings().ghost_goal_time; }
void InitGhostCarInitValTblPtr() {}
void SetEvGhostCarInitValTbl(int32_t, int32_t, int32_t, uint8_t) {}
void InitGhostCarGameInfo() {}
void RecordGhostCar(tagEVWORK_CAR*) {}
void LoadGhostCarPlayDataOne(GhostCarStageData*, int32_t, int32_t, int32_t, int32_t) {}
void LoadGhostCarPlayDataFname(GhostCarStageData*, const char*) {}
void GhostCarSetPlayData(int32_t, int32_t, int32_t, GhostCarStageData*) {}
int32_t PlayGhostCar(tagEVWORK_CAR*, int32_t, int32_t) { return 1; }
int32_t PlayGhostCarAuto(tagEVWORK_CAR*, int32_t, int32_t) { return 1; }

void InitOthCarCtrlVariables() {}

void EnemyManage() {}
void othcarInitializeCommonWork(tagEVWORK_CAR*) {}
void CalcOfsLeftLane(tagEVWORK_CAR*) {}
float othcarGetR(tagEVWORK_CAR*) { return 100000.0f; }
int32_t othcarCalcCsLenDiff(const OnRoadPlace*, const OnRoadPlace*) { return 0; }
float GetCarDist(int32_t, int32_t) { return 100000.0f; }
int32_t OthCarGetBumpedMotion(tagEVWORK_CAR*, tagEVWORK_CAR*) { return 17; }
void OthCarLaneChange(tagEVWORK_CAR*, tagEVWORK_CAR*) {}

void GameOthCar_Init(void*) {}
void GameOthCar_Ctrl(void*) {}
void GameOthCar_Disp(void*) {}
void GameOthCar_Shadow(void*) {}
void GameOthCar_Dest(void*) {}
void GameRvlCar_Init(void*) {}
void GameGhostRvlCar_Init(void*) {}
void GameGhostCar_Init(void*) {}
void GameGhostCar_Ctrl(void*) {}
void LinkOthCar_Init(void*) {}
void LinkOthCar_Ctrl(void*) {}
void SelPlCar_Ctrl(void*) {}
void AdvPlCar_Ctrl(void*) {}
