// Placeholder for the traffic-and-ghosts subsystem: no ghosts, no traffic; loaders finish at once.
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

// Until the traffic manager exists: the car pass once a frame (the caller runs it after every car
// has moved) while the area task runs in a game mode and neither at the goal nor in the attract.
void EnemyManage() {
  if (CheckEventOpen(EV_AREA) != 2 || CheckEventSuspend(EV_AREA) || GetGameMode() == 0) return;
  const MainMode mode = GetCurrentMode();
  if (mode == MODE_GOAL || mode == MODE_ADVERTISE) return;
  ColiCar_CheckPl2Oth();
}
void othcarInitializeCommonWork(tagEVWORK_CAR*) {}
void CalcOfsLeftLane(tagEVWORK_CAR*) {}
float othcarGetR(tagEVWORK_CAR*) { return 100000.0f; }
float othcarCalcR(const _D3DVECTOR3* a, const _D3DVECTOR3* b, const _D3DVECTOR3* c) {
  if (pending::Settings().calc_r_set) return pending::Settings().calc_r;
  const float ux = a->x - b->x, uz = a->z - b->z, wx = c->x - b->x, wz = c->z - b->z;
  const float l = std::sqrt(ux * ux + uz * uz) * std::sqrt(wx * wx + wz * wz);
  const float s = l > 0.0f ? (uz * wx - ux * wz) / l : 0.0f;
  if (std::fabs(s) < 0.00001f) return s > 0.0f ? 100000.0f : -100000.0f;
  const float dx = c->x - a->x, dz = c->z - a->z;
  return std::sqrt(dx * dx + dz * dz) * 0.5f / s;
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
