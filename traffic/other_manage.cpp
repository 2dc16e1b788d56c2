// The traffic manager: once a frame, after every car has moved, the removal and appearance of
// cars, the car pass, the distance table, the passed count, what is in view and at which level of
// detail, the order along the road and the narrowest road ahead.
//
//  1. state and the race start
//  2. the frame
//  3. distances, passes, the view
//  4. level of detail and draw order
//  5. cars ahead and behind, the narrowest width
//  6. events and linked cars
//  7. road measures
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "car/car_coli.h"
#include "car/coli.h"
#include "car/coli_car.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "course/oso.h"
#include "link/link.h"
#include "race/race.h"
#include "render/dx_math.h"
#include "render/dx_matrix.h"
#include "render/scene_effect.h"
#include "render/xmtset.h"
#include "traffic/traffic.h"

namespace {

// Works on the car records in evwork_car, addressed by event number, and leaves its results in
// those records and in a few globals that the traffic logic reads. EnemyManage is the frame's
// entry and its order matters: the cabinet count picks the appearance step, the view test supplies
// the depth and in-view bit that the detail steps use, and the sorted chain of cars must exist
// before the list of cars ahead is copied from it. InitEnemyManage has to run first, because the
// steps compare against values kept from the frame before. The road measures at the end support
// both pass counting and sorting.
constexpr float kPi = 3.14159265358979f;
constexpr int32_t kFirstTraffic = 13;
// The player and linked bits are read together: player without linked marks this cabinet's own
// car, player with linked a car driven from another cabinet.
constexpr uint8_t kCarFlagPlayer = 1u << 0, kCarFlagLinked = 1u << 1, kCarFlagRival = 1u << 5,
                  kCarFlagInView = 1u << 7;
// Bit 2 is derived from bits 0 and 1 once a frame in EnemyManage.
constexpr uint8_t kContactCar = 1u << 0, kContactWall = 1u << 1, kContactAny = 1u << 2;
constexpr uint8_t kNoNode = 7;
// Larger than any real draw order, which runs from 0 to at most 23.
constexpr int8_t kNotDrawn = 127;
// The environment cube map's places: texture 13 of the rival cars' set, 12 of the traffic's.
constexpr uint32_t kRivalCubeTexture = 0x0144000Du, kTrafficCubeTexture = 0x000E000Cu;
// Both feed GetOthcarPolygonBudget; the first part shrinks with the player car's own light flags.
constexpr int32_t kPolygonBase = 12000, kOtherCarPolygons = 5000;

// No range check: ev must lie from EV_CAR01 to EV_CAR24, or the pointer falls outside the table.
tagEVWORK_CAR* Car(int32_t ev) { return &evwork_car[ev - EV_CAR01]; }
// CheckUsableOthCarEvent wants state 0 for a free event, so an event in some other state is
// neither running nor free.
bool Running(int32_t ev) { return CheckEventOpen(ev) == 2; }
// 32768 angle units make half a turn, so 16384 gives pi / 2.
float Rad(int32_t a) { return float(a) * kPi / 32768.0f; }

int32_t othcar_appear_flag = 1;
// Their difference tells CheckNetworkStatus that the number of cabinets changed.
int32_t prev_nodes = 1, now_nodes = 1;
// The rival cars' state: how many, the kind toggle and the colour of the next.
int32_t rvlcar_count = 0, rvlcar_kind_toggle = 0, rvlcar_colour = 0;

// The linked cabinets' share of a listed car: navigator and driver, by cabinets 1 to 4 and level.
constexpr int32_t kNaviPolygons[4][5] = {
    {0, 0, 0, 0, 0}, {500, 300, 20, 20, 20}, {300, 20, 20, 20, 20}, {20, 20, 20, 20, 20}};
constexpr int32_t kDriverPolygons[4][5] = {
    {0, 0, 0, 0, 0}, {500, 300, 20, 20, 20}, {20, 20, 20, 20, 20}, {20, 20, 20, 20, 20}};

// Turns the cabinet count into a row of the two tables above: 1 or fewer gives row 0, 2 gives 1, 3
// gives 2, and 4 or more stays at 3.
int32_t CabinetRow() {
  const int32_t n = CommRace_GetEntryNodes();
  if (n <= 1) return 0;
  return n >= 4 ? 3 : n - 1;
}

bool Lamps(const tagEVWORK_CAR* car) { return (car->light_flags & 1u) != 0; }

int32_t CarPolygons(const tagEVWORK_CAR* car, int32_t level) {
  return GetOthcarLodPolygons(GetOthcarInfoTable(car->kind), level, Lamps(car));
}

}  // namespace

float car_dist[kOthcarCars][kOthcarCars];
tagEVWORK_CAR* rvcf_list[kOthcarCars + 1];
float narrowest_width = 24.0f;
int32_t othcar_lane_timer = 0;
int32_t rvlcar_boost_id[2] = {-1, -1};

// ---- 1. state and the race start ----------------------------------------------------------------

void InitEnemyManage() {
  // Only the traffic events from 13 up are prepared here; events 9 to 12 are left alone.
  for (int32_t ev = kFirstTraffic; ev <= EV_CAR24; ++ev) {
    tagEVWORK_CAR* car = Car(ev);
    car->event_id = ev;
    car->link_bytes[0] = car->link_bytes[1] = kNoNode;
  }
  std::memset(car_dist, 0, sizeof car_dist);
  InitOthcarAppearState();
  InitConnectBetweenCars();
  // Both counts start equal, so the first frame does not mistake the starting line-up for a change
  // of cabinets.
  prev_nodes = now_nodes = CommRace_GetEntryNodes();
  narrowest_width = 24.0f;
  othcar_near_velocity_offset = 50.0f;
  rvlcar_count = rvlcar_kind_toggle = rvlcar_colour = 0;
  rvlcar_boost_id[0] = rvlcar_boost_id[1] = -1;
  othcar_appear.branch_lane = 0;
  othcar_appear.traffic_count = 0;
  othcar_appear.vs_wait = 0;
  othcar_appear_flag = 1;
  std::memset(rvcf_list, 0, sizeof rvcf_list);
  // Null clears the override row, so a row set in an earlier race cannot carry over into this one.
  SetVelocityTbl(nullptr);
  InitAppearTbl();
  if (GetCurrentMode() != MODE_ADVERTISE) {
    D3DTexture* cube = Envmap_GetCubeMap();
    set_model_texture(kRivalCubeTexture, cube);
    if (GetGameMode() != 0) set_model_texture(kTrafficCubeTexture, cube);
    othcar_lane_timer = 0;
  }
}

void CloseEnemyManage() {}

// The old setting is returned so that a caller can switch appearance off for a while and then
// restore what it found.
int32_t SetOthcarAppearFlag(long on) {
  const int32_t was = othcar_appear_flag;
  othcar_appear_flag = on != 0 ? 1 : 0;
  return was;
}

// Read by the appearance step.
int32_t GetOthcarAppearFlagForManage() { return othcar_appear_flag; }

// ---- 2. the frame ---------------------------------------------------------------------------------

void EnemyManage() {
  // Nothing below runs unless the area event is open and not suspended, so distances, flags and
  // draw orders keep their last values meanwhile.
  if (CheckEventOpen(EV_AREA) != 2 || CheckEventSuspend(EV_AREA) || GetGameMode() == 0) return;
  const MainMode mode = GetCurrentMode();
  if (mode == MODE_GOAL || mode == MODE_ADVERTISE) return;
  tagEVWORK_CAR* player = Car(EV_CAR01);
  // 1.
  CheckNetworkStatus();
  // 2.
  if (now_nodes > 1) {
    OthCarManageForVS(player);
  } else {
    OthCarManageForSingle(player);
  }
  // 3.
  ColiCar_CheckPl2Oth();
  // 4.
  for (int32_t ev = EV_CAR01; ev <= EV_CAR24; ++ev) {
    if (!Running(ev)) continue;
    tagEVWORK_CAR* car = Car(ev);
    // The combined bit is set or cleared afresh for each running car, so it does not outlast the
    // two contacts it stands for.
    if (car->coli_flags & (kContactCar | kContactWall)) {
      car->coli_flags |= kContactAny;
    } else {
      car->coli_flags &= uint8_t(~kContactAny);
    }
  }
  // 5.
  CalcCarDist();
  // Counts managed frames, not all frames, since the early returns above skip it.
  ++othcar_lane_timer;
  CountOthcarGain();
  SearchNearestRival();
  // 6.
  tagEVWORK_CAR* list[kOthcarCars];
  int32_t sum = 0;
  const int32_t n = CalcLodPart1(list, &sum);
  // The sort must come between the two detail steps: the second one lowers cars from the front of
  // the list and relies on the farthest being there.
  OthcarSortCars(list, n, DispSortZDistCompare);
  CalcLodPart2(list, n, sum);
  // The order is reversed against the list: with three cars the farthest gets 2 and the nearest 0.
  for (int32_t i = 0; i < n; ++i) list[i]->traffic_bytes[kTrafficByteDrawOrder] = uint8_t(n - 1 - i);
  // 7.
  SetFbcar();
  CalcNarrowestWidth();
  // 8.
  int32_t k = 0;
  // The bound on k leaves the last of the 25 entries for the closing null even if the chain held
  // 24 cars.
  for (tagEVWORK_CAR* c = player->lead_car; c && k < kOthcarCars; c = c->lead_car) rvcf_list[k++] = c;
  rvcf_list[k] = nullptr;
}

void CheckNetworkStatus() {
  now_nodes = CommRace_GetEntryNodes();
  // Any change of the count triggers the takeover, and it covers all running cars still marked as
  // linked, whichever cabinet they belonged to.
  if (now_nodes != prev_nodes) {
    // A cabinet dropped out (or came in): its cars are driven here from now on.
    for (int32_t ev = EV_CAR01 + 1; ev <= EV_CAR24; ++ev) {
      if (!Running(ev)) continue;
      tagEVWORK_CAR* car = Car(ev);
      if (!(car->flags & kCarFlagLinked)) continue;
      // The player bit has to go along with the linked bit. A car left with player alone would
      // look like this cabinet's own car, and CalcLodPart1 would leave it out of the drawing.
      if (car->flags & kCarFlagPlayer) {
        car->flags = uint8_t((car->flags & ~kCarFlagPlayer) | kCarFlagRival);
        car->place.lane = 3;
      }
      ChangeCtrlFunc(ev, GameOthCar_Ctrl);
      car->flags &= uint8_t(~kCarFlagLinked);
    }
  }
  prev_nodes = now_nodes;
}

// ---- 3. distances, passes, the view ---------------------------------------------------------------

float GetCarDist(int32_t a, int32_t b) {
  if (a < EV_CAR01 || a > EV_CAR24 || b < EV_CAR01 || b > EV_CAR24) return 100000.0f;
  return car_dist[a - EV_CAR01][b - EV_CAR01];
}

// Each pair is measured once and stored both ways, with height ignored. Pairs with a car that is
// not running are not touched: they keep their last distance, or 0 since the race start, so a
// reader should know that both cars run.
void CalcCarDist() {
  for (int32_t a = EV_CAR01; a <= EV_CAR24; ++a) {
    if (!Running(a)) continue;
    const tagEVWORK_CAR* p = Car(a);
    car_dist[a - EV_CAR01][a - EV_CAR01] = 0.0f;
    for (int32_t b = a + 1; b <= EV_CAR24; ++b) {
      if (!Running(b)) continue;
      const tagEVWORK_CAR* q = Car(b);
      const float dx = p->pos[0] - q->pos[0], dz = p->pos[2] - q->pos[2];
      const float d = std::sqrt(dx * dx + dz * dz);
      car_dist[a - EV_CAR01][b - EV_CAR01] = car_dist[b - EV_CAR01][a - EV_CAR01] = d;
    }
  }
}

// A car carries kOthAiAhead until the player gets past it; the flag, not the distance alone,
// decides whether a crossing counts, so one overtaking is counted once. d is the player's lead now
// and dp the lead taken from the old places; negative means the car is in front.
void CountOthcarGain() {
  tagEVWORK_CAR* pl = Car(EV_CAR01);
  uint8_t& passed = pl->traffic_bytes[kTrafficBytePassed];
  uint8_t& since_rival = pl->traffic_bytes[kTrafficBytePassedRival];
  for (int32_t ev = EV_CAR01 + 1; ev <= 28; ++ev) {
    if (!Running(ev)) continue;
    tagEVWORK_CAR* car = Car(ev);
    tagOthCarCtrlInfo& ai = car->othcar_ctrl;
    const int32_t d = othcarCalcCsLenDiff(&pl->place, &car->place);
    const int32_t dp = othcarCalcCsLenDiff(&pl->old_place, &car->old_place);
    // 1.
    if (d != 0) ai.ai_flags &= uint8_t(~kOthAiPassed);
    if (ai.ai_flags & kOthAiAhead) {
      // 2.
      if (dp > 0 || d <= 0) continue;
      // Roads from 4 up have no length here, and the test keeps them away from LoadColiType.
      const int32_t end = car->place.road < 4 ? GetMaxCsLen(LoadColiType(car->place.road)) : 0;
      if (pl->place.road == 1 && pl->place.cslen > 60 && pl->place.cslen <= end - 5) {
        // Near a fork, only a car on the player's own fork is passed.
        const bool fork = pl->place.path_id == 100 || pl->place.path_id == 101;
        if (!fork || car->place.path_id != pl->place.path_id) continue;
      }
      ai.ai_flags |= kOthAiPassed;
      // Both counters stop at their limits instead of wrapping round.
      if (passed < 255) ++passed;
      if (since_rival < 127) ++since_rival;
      ai.ai_flags &= uint8_t(~kOthAiAhead);
    } else if (dp >= 0 && d < 0) {
      // 3.
      if (passed > 0) --passed;
      ai.ai_flags |= kOthAiAhead;
    }
  }
}

// Refreshes each running car's depth and in-view bit for the detail steps. Depth is negative ahead
// of the camera, so the largest value is the nearest car.
void SearchNearestRival() {
  mxPushLoadMatrix(&evwork_camera.view);
  tagEVWORK_CAR* nearest = nullptr;
  for (int32_t ev = EV_CAR01; ev <= EV_CAR24; ++ev) {
    if (!Running(ev)) continue;
    tagEVWORK_CAR* car = Car(ev);
    const tagOthcarInfo* info = GetOthcarInfoTable(car->kind);
    // A kind without a table row is tested as a point.
    const tagSphere s{car->pos[0], car->pos[1], car->pos[2], info ? info->view_radius : 0.0f};
    tagSphere out{};
    const int32_t seen = CheckDisp(&evwork_camera, &s, &out);
    // Stored before the visibility test, so cars out of view get a fresh depth too.
    car->near_dist = out.z;
    if (!seen) {
      car->flags &= uint8_t(~kCarFlagInView);
      continue;
    }
    car->flags |= kCarFlagInView;
    if ((car->flags & kCarFlagRival) && (!nearest || car->near_dist >= nearest->near_dist)) nearest = car;
  }
  mxPopMatrix();
  // A depth of 5.0 is the upper limit of level 0 in CalcLodPart1, so the nearest visible rival
  // within 40 units gets full detail. It also moves it towards the end of the sorted list, where
  // CalcLodPart2 lowers cars last.
  if (nearest && nearest->near_dist > -40.0f) nearest->near_dist = 5.0f;
}

// ---- 4. level of detail and draw order ------------------------------------------------------------

int32_t GetOthcarLodPolygons(const tagOthcarInfo* info, int32_t level, bool lamps) {
  if (!info || level < 0 || level >= kOthcarLods) return 0;
  // One word holds two counts: the body's in the low half, the lamps' in the high half. 0x00200100
  // gives 256, or 288 with lamps on.
  const uint32_t pair = info->lod_cost[level];
  return int32_t(pair & 0xFFFFu) + (lamps ? int32_t(pair >> 16) : 0);
}

// Bits 6 and 7 of the player's light flags choose what is taken off. The value 2 gives 12000 -
// 3000 + 5000 = 14000, plus the stage's offset.
int32_t GetOthcarPolygonBudget() {
  static const int32_t kShare[4] = {0, 12000, 3000, 0};
  int32_t base = kPolygonBase;
  if (Running(EV_CAR01)) base -= kShare[(Car(EV_CAR01)->light_flags >> 6) & 3u];
  return base + kOtherCarPolygons + GetLodOffSetForEveryStage();
}

// Gives each visible car a first level from its depth alone and adds up the cost; the budget is
// left to CalcLodPart2.
int32_t CalcLodPart1(tagEVWORK_CAR** list, int32_t* sum) {
  const int32_t row = CabinetRow();
  int32_t n = 0;
  *sum = 0;
  for (int32_t ev = EV_CAR01; ev <= EV_CAR24; ++ev) {
    if (!Running(ev)) continue;
    tagEVWORK_CAR* car = Car(ev);
    // This cabinet's own car is drawn by the player car's display.
    if ((car->flags & (kCarFlagPlayer | kCarFlagLinked)) == kCarFlagPlayer) continue;
    // Set before the view test, so a car that left the view does not keep last frame's draw order.
    car->traffic_bytes[kTrafficByteDrawOrder] = uint8_t(kNotDrawn);
    if (!(car->flags & kCarFlagInView)) continue;
    const float z = car->near_dist;
    // The shift makes three kinds hold their detail farther out. At depth -90 an ordinary car gets
    // level 3 (-90 <= -85), while kind 11, with its limits moved to -120 and -85, gets level 2.
    const float a = car->kind == 11 || car->kind == 19 ? -35.0f : car->kind == 20 ? -25.0f : 0.0f;
    int32_t level;
    if (z <= a - 130.0f) {
      level = 4;
    } else if (z <= a - 85.0f) {
      level = 3;
    } else if (z <= a - 50.0f) {
      level = 2;
    } else if (z <= a - 40.0f) {
      level = 1;
    } else {
      // A car in view but more than 5 units to the near side of the camera's origin gets the
      // coarsest level.
      level = z <= 5.0f ? 0 : 4;
    }
    car->traffic_bytes[kTrafficByteLod] = uint8_t(level);
    list[n++] = car;
    *sum += CarPolygons(car, level) + kNaviPolygons[row][level] + kDriverPolygons[row][level];
  }
  return n;
}

// Lowers cars one level per pass until the sum fits. With three cars, pass 1 may touch the first
// two, pass 2 only the first, and later passes none, so the sum can still exceed the budget at the
// end.
void CalcLodPart2(tagEVWORK_CAR** list, int32_t n, int32_t sum) {
  const int32_t budget = GetOthcarPolygonBudget();
  for (int32_t level = 1; level < kOthcarLods; ++level) {
    // The farthest cars are lowered first; the last `level` cars of the list are spared.
    for (int32_t i = 0; i < n - level && sum > budget; ++i) {
      tagEVWORK_CAR* car = list[i];
      // Only cars exactly one level finer are lowered, so a car that was already coarser is not
      // made finer again.
      if (car->traffic_bytes[kTrafficByteLod] != level - 1) continue;
      car->traffic_bytes[kTrafficByteLod] = uint8_t(level);
      sum -= CarPolygons(car, level - 1) - CarPolygons(car, level);
    }
  }
}

// Ascending depth, which puts the farthest car first.
int DispSortZDistCompare(const void* a, const void* b) {
  const tagEVWORK_CAR* p = *static_cast<tagEVWORK_CAR* const*>(a);
  const tagEVWORK_CAR* q = *static_cast<tagEVWORK_CAR* const*>(b);
  return p->near_dist > q->near_dist ? 1 : -1;
}

// An insertion sort: a comparator that never answers "equal", or answers both ways for one pair,
// still leaves every element inside the list (a library sort may then read past its ends). It
// keeps the comparator's order wherever that order is consistent.
void OthcarSortCars(tagEVWORK_CAR** list, int32_t n, int (*compare)(const void*, const void*)) {
  for (int32_t i = 1; i < n; ++i) {
    for (int32_t j = i; j > 0 && compare(&list[j - 1], &list[j]) > 0; --j) {
      tagEVWORK_CAR* t = list[j - 1];
      list[j - 1] = list[j];
      list[j] = t;
    }
  }
}

// ---- 5. cars ahead and behind, the narrowest width ------------------------------------------------

int CsLenCompare(const void* a, const void* b) {
  const tagEVWORK_CAR* p = *static_cast<tagEVWORK_CAR* const*>(a);
  const tagEVWORK_CAR* q = *static_cast<tagEVWORK_CAR* const*>(b);
  const int32_t d = othcarCalcCsLenDiff(&p->place, &q->place);
  if (d != 0) return d > 0 ? -1 : 1;
  return getCarDistance(p, q) >= 0.0f ? -1 : 1;
}

// Rebuilds the chain from the front car to the last, this cabinet's own car included. The front
// car gets no lead and the last no follower; cars not running keep their old links.
void SetFbcar() {
  tagEVWORK_CAR* list[kOthcarCars];
  int32_t n = 0;
  for (int32_t ev = EV_CAR01; ev <= EV_CAR24; ++ev) {
    if (Running(ev)) list[n++] = Car(ev);
  }
  OthcarSortCars(list, n, CsLenCompare);
  for (int32_t i = 0; i < n; ++i) {
    list[i]->lead_car = i > 0 ? list[i - 1] : nullptr;
    list[i]->follow_car = i + 1 < n ? list[i + 1] : nullptr;
  }
}

void CalcNarrowestWidth() {
  const tagEVWORK_CAR* pl = Car(EV_CAR01);
  // A copy, because CheckNextPlace moves it along the road while the player's own place must stay
  // put.
  OnRoadPlace place = pl->place;
  float narrowest = 0.0f;
  bool found = false;
  // Looks at up to 50 places, starting with the player's own, and ends early where road data or
  // the next place is missing.
  for (int32_t step = 0; step < 50; ++step) {
    float width;
    if (place.road != 0) {
      // Off the course road the width is not looked up: it is 12 from course length 8 to 173 and
      // 24 at both ends.
      width = place.cslen >= 8 && place.cslen <= 173 ? 12.0f : 24.0f;
    } else {
      CS_ROAD_INFO info{};
      if (!GetLocalCsRoadInfoByCsLen(&info, &place, pl->road_pnum)) break;
      width = info.width;
    }
    if (!found || width < narrowest) narrowest = width;
    found = true;
    if (!CheckNextPlace(&place, 1)) break;
  }
  narrowest_width = found ? narrowest : 24.0f;
}

// ---- 6. events and linked cars --------------------------------------------------------------------

int32_t CheckUsableOthCarEvent() {
  const bool linked = CommRace_GetEntryNodes() >= 2;
  for (int32_t ev = kFirstTraffic; ev <= EV_CAR24; ++ev) {
    if (CheckEventOpen(ev) != 0) continue;
    if (linked) {
      const tagOthCarCtrlInfo& ai = Car(ev)->othcar_ctrl;
      if (CheckReceiveOthDataOpen(ev - kFirstTraffic)) continue;
      if ((ai.ai_flags2 & kOthAi2LinkPending) || (ai.ai_flags & kOthAiVanish)) continue;
    }
    return ev;
  }
  return kEventNone;
}

namespace {

// A record from another cabinet names a car this one can set up: a model kind of the table, a
// colour of that kind and a lane of its road.
bool LinkedCarIsSound(const tagEVWORK_CAR* car) {
  if (car->kind < 0 || car->kind >= kCarKinds) return false;
  // A rival's colour is one of the four a car identity can carry; traffic models have three
  // colours, the camper two.
  const int32_t colours = car->kind < 10 ? 4 : car->kind == 18 ? 2 : 3;
  if (car->colour >= colours) return false;
  // A road other than 0 or 1 has no lanes here, so its record is refused whatever the lane.
  const int32_t lanes = car->place.road == 0 ? 6 : car->place.road == 1 ? 12 : 0;
  return car->place.lane >= 0 && car->place.lane < lanes;
}

}  // namespace

// The received record is checked before its kind, colour and lane are used; the fields derived
// from it are filled in afterwards.
void SetOthcarWorkForVS(tagEVWORK_CAR* car) {
  CarInit(car);
  car->event_id = GetEventId(car);
  ReceiveOthCarDataSub2(car);
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  if (!LinkedCarIsSound(car)) {
    // Static, so the message appears once per program run and not for each bad record.
    static bool reported = false;
    if (!reported) {
      std::printf("SetOthcarWorkForVS: traffic record of event %d refused (kind %d colour %d lane %d)\n",
                  car->event_id, car->kind, car->colour, car->place.lane);
      reported = true;
    }
    const int32_t ev = car->event_id;
    // Wipes the refused data. The event number is put back and the vanish mark set after this
    // call, as the slot must still be identifiable.
    CarInit(car);
    car->event_id = ev;
    ai.ai_flags = kOthAiVanish;
    return;
  }
  // The gap between the running total and the length within the present road: total 1200 at length
  // 300 gives 900.
  car->cslen_offset = int16_t(car->total_cslen - uint16_t(car->place.cslen));
  car->speed = std::sqrt(car->move[0] * car->move[0] + car->move[1] * car->move[1] + car->move[2] * car->move[2]);
  // Units a frame to km/h: a speed of 0.5 is 108.36 before the conversion to a whole number.
  car->kmh = Float2Long(car->speed * 216.72f);
  if (const tagOthcarInfo* info = GetOthcarInfoTable(car->kind)) {
    car->info_a = info->body_type;
    car->info_b = info->body_layout;
    car->info_c = info->speed_class;
  }
  car->slip_yaw = 0;
  ai.hit_count = 0;
  ai.hit_flag = 0;
  ai.ai_flags = ai.ai_flags2 = ai.ai_flags3 = ai.quest_rival = 0;
  // Without this flag CountOthcarGain would not count the player's first pass of the car.
  ai.ai_flags |= kOthAiAhead;
  car->travel_yaw = uint16_t(car->yaw);
  if (GetOthcarTrailerRecord(car->kind)) {
    // 12 units along the car's +z, turned by roll, pitch and yaw, on the ground.
    const float y = Rad(car->yaw), x = Rad(car->pitch), z = Rad(car->roll);
    _D3DVECTOR3 v{0.0f, 0.0f, 12.0f};
    v = {v.x * std::cos(z) - v.y * std::sin(z), v.x * std::sin(z) + v.y * std::cos(z), v.z};
    v = {v.x, v.y * std::cos(x) - v.z * std::sin(x), v.y * std::sin(x) + v.z * std::cos(x)};
    v = {v.x * std::cos(y) + v.z * std::sin(y), v.y, -v.x * std::sin(y) + v.z * std::cos(y)};
    _D3DVECTOR3 t{car->pos[0] + v.x, car->pos[1] + v.y, car->pos[2] + v.z};
    GetYPositionProg(kYPosPlane, &t, nullptr, nullptr, nullptr);
    car->trailer_pos[0] = t.x;
    car->trailer_pos[1] = t.y;
    car->trailer_pos[2] = t.z;
  }
  car->path_set = 0;
  InitCarCollision(car);
}

// ---- 7. road measures -----------------------------------------------------------------------------

int32_t othcarCalcCsLenDiff(const OnRoadPlace* a, const OnRoadPlace* b) {
  const int32_t la = GetNowStageLevel(int32_t(a->stage)), lb = GetNowStageLevel(int32_t(b->stage));
  // 1.
  if (la - lb > 1) return 100000;
  if (la - lb < -1) return -100000;
  // 2.
  if (a->road == b->road) {
    if (a->stage == b->stage) return int32_t(a->cslen) - int32_t(b->cslen);
    return la > lb ? 100000 : -100000;
  }
  // 3.
  if (a->stage == b->stage && a->road == 0)
    return int32_t(a->cslen) - (int32_t(b->cslen) + int32_t(uint16_t(GetMaxCsLen(0)))) - 1;
  const int32_t max_b = b->road < 4 ? int32_t(uint16_t(GetMaxCsLen(LoadColiType(b->road)))) : 0;
  // The remaining cases are measured as if a's road followed b's: b at 95 of a road ending at 99
  // and a at 4 give 4 + 99 - 95 + 1 = 9.
  return int32_t(a->cslen) + max_b - int32_t(b->cslen) + 1;
}

// The sign tells the order: a car facing -z that stands 30 units farther along -z than b answers
// about +30.
float getCarDistance(const tagEVWORK_CAR* a, const tagEVWORK_CAR* b) {
  // A long vehicle counts as several car lengths.
  static const int32_t kLengths[7] = {4, 2, 3, 1, 1, 1, 1};
  const int32_t n = kLengths[a->info_c < 7 ? a->info_c : 6];
  const float dx = a->pos[0] - b->pos[0], dy = a->pos[1] - b->pos[1], dz = a->pos[2] - b->pos[2];
  const float e = std::sqrt(dx * dx + dy * dy + dz * dz) - float(n - 1) * 20.0f;
  // Returned before the division below, which needs e well above zero.
  if (e < 0.1f) return e;
  // a's forward direction: (0, 0, -1) turned by roll, pitch and yaw.
  const float y = Rad(a->yaw), x = Rad(a->pitch);
  const float fx = -std::cos(x) * std::sin(y), fy = std::sin(x), fz = -std::cos(x) * std::cos(y);
  return e * ((fx * dx + fy * dy + fz * dz) / e);
}

// Off the course road the path alone decides, and the -1 answer means no two-way polygon was
// looked up.
int32_t getLaneMinMax(const tagEVWORK_CAR* car, signed char* min, signed char* max) {
  if (car->place.road != 0) {
    const bool left = car->place.path_id == 100;
    *min = left ? 0 : 3;
    *max = left ? 2 : 5;
    return -1;
  }
  const int32_t p =
      GetDualWayPolyNum(GetStageUniqueNum(TAG_stage_name(car->place.stage)), uint16_t(car->place.cslen));
  // On a two-way stretch the car is held to the half it is already in, lanes 0 to 2 or 3 to 5;
  // elsewhere on the course all six are open.
  if (p != -1 && car->place.lane <= 2) {
    *min = 0;
    *max = 2;
    return p;
  }
  *min = p == -1 ? 0 : 3;
  *max = 5;
  return p;
}
