// Placeholder for the traffic-and-ghosts subsystem: no ghosts, no traffic manager, no drawing of
// other cars; the lane and speed rules leave a car's lane and speed as they are.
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

// Until the traffic manager exists: the car pass once a frame (the caller runs it after every car
// has moved) while the area task runs in a game mode and neither at the goal nor in the attract.
void EnemyManage() {
  if (CheckEventOpen(EV_AREA) != 2 || CheckEventSuspend(EV_AREA) || GetGameMode() == 0) return;
  const MainMode mode = GetCurrentMode();
  if (mode == MODE_GOAL || mode == MODE_ADVERTISE) return;
  ColiCar_CheckPl2Oth();
}
// Until the lane paths exist: the course-length difference a - b along the stage's roads (the
// branch follows the course, the next stage's course the branch); far apart when the stages are
// two or more levels apart or different stages share a road.
int32_t othcarCalcCsLenDiff(const OnRoadPlace* a, const OnRoadPlace* b) {
  const int32_t la = GetNowStageLevel(int32_t(a->stage)), lb = GetNowStageLevel(int32_t(b->stage));
  const int32_t far = la > lb || (la == lb && a->stage > b->stage) ? 100000 : -100000;
  if (std::abs(la - lb) >= 2) return far;
  if (a->road == b->road) return a->stage == b->stage ? int32_t(a->cslen) - int32_t(b->cslen) : far;
  if (a->stage == b->stage && a->road == 0) return int32_t(a->cslen) - (int32_t(b->cslen) + GetMaxCsLen(0) + 1);
  return int32_t(a->cslen) + GetMaxCsLen(LoadColiType(b->road)) - int32_t(b->cslen) + 1;
}
// Until the traffic manager's distance table exists: the two cars' horizontal distance.
float GetCarDist(int32_t a, int32_t b) {
  if (a < EV_CAR01 || a > EV_CAR24 || b < EV_CAR01 || b > EV_CAR24) return 100000.0f;
  const tagEVWORK_CAR& p = evwork_car[a - EV_CAR01];
  const tagEVWORK_CAR& q = evwork_car[b - EV_CAR01];
  return std::hypot(p.pos[0] - q.pos[0], p.pos[2] - q.pos[2]);
}

void GameOthCar_Disp(void*) {}
void GameOthCar_Shadow(void*) {}
void GameGhostCar_Init(void*) {}
void GameGhostCar_Ctrl(void*) {}

// Until the lane choice and the speed control exist: a car keeps its speed and its lane.
void OthcarCalcPralixSpeed(tagEVWORK_CAR*, tagOthcarPercentTable*, tagRelativeVelocityTable*) {}
void OthcarCalcHamRivalSpeed(tagEVWORK_CAR*, tagOthcarPercentTable*, tagRelativeVelocityTable*) {}
void OthcarGetObakeAction(tagEVWORK_CAR*, tagOthcarPercentTable*, tagRelativeVelocityTable*) {}
void OthcarClacLane(tagEVWORK_CAR*, tagOthcarPercentTable*, tagRelativeVelocityTable*) {}
void OthcarCrushLaneChange(tagEVWORK_CAR*) {}
