// Placeholder for the traffic-and-ghosts subsystem: no ghosts; the lane and speed rules leave a
// car's lane and speed as they are.
#include "traffic/traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "car/coli.h"
#include "car/coli_car.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "pending/pending_test.h"
#include "race/race.h"

void GhostCarExecServer() {}
void InitGhostCar(int32_t, int32_t, int32_t) {}
void FinishGhostCar() {}
int32_t CheckGhostCarResultRenewal(int32_t) { return pending::Settings().ghost_renewal; }
int32_t GetNowGhostCarGoalTime(int32_t) { return pending::Settings().ghost_goal_time; }
int32_t GetGhostCarSectorTime(int32_t, int32_t fork, int32_t) {
  return pending::Settings().ghost_sector_time[fork == 1 ? 1 : 0];
}
void InitGhostCarInitValTblPtr() {}
void SetEvGhostCarInitValTbl(int32_t, int32_t, int32_t, uint8_t) {}
void InitGhostCarGameInfo() {}
void RecordGhostCar(tagEVWORK_CAR*) {}
void LoadGhostCarPlayDataOne(GhostCarStageData*, int32_t, int32_t, int32_t, int32_t) {}
void LoadGhostCarPlayDataFname(GhostCarStageData*, const char*) {}
void GhostCarSetPlayData(int32_t, int32_t, int32_t, GhostCarStageData*) {}
int32_t PlayGhostCar(tagEVWORK_CAR*, int32_t, int32_t) { return 1; }
int32_t PlayGhostCarAuto(tagEVWORK_CAR*, int32_t, int32_t) { return 1; }

void GameGhostCar_Init(void*) {}
void GameGhostCar_Ctrl(void*) {}

// Until the lane choice and the speed control exist: a car keeps its speed and its lane.
void OthcarCalcPralixSpeed(tagEVWORK_CAR*, tagOthcarPercentTable*, tagRelativeVelocityTable*) {}
void OthcarCalcHamRivalSpeed(tagEVWORK_CAR*, tagOthcarPercentTable*, tagRelativeVelocityTable*) {}
void OthcarGetObakeAction(tagEVWORK_CAR*, tagOthcarPercentTable*, tagRelativeVelocityTable*) {}
void OthcarClacLane(tagEVWORK_CAR*, tagOthcarPercentTable*, tagRelativeVelocityTable*) {}
void OthcarCrushLaneChange(tagEVWORK_CAR*) {}
