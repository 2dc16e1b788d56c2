// Traffic appearance and removal: new cars just ahead of the player from the scripted table and
// by the percent table's rule, and the removal of cars that fell out of range, for one cabinet and
// for a linked race.
//
//  1. state
//  2. the two frame steps
//  3. placing a car
//  4. the scripted table and the percent rule
//  5. lanes
//  6. removal
//  7. a linked race
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "traffic/traffic.h"

// Keeps traffic around the player topped up: a frame step marks cars to vanish, recounts what is
// left, weighs the lanes and then may place a new car. The counts and lane loads limit and steer
// the placement, so removal and counting have to run before it. A scripted record and the percent
// rule both end in PlaceNewCar, which fills a free car slot and either opens its event or, in a
// linked race, leaves it pending until the link's record arrives. othcar_appear and
// traffic_counter carry the shared state between these steps.
int32_t GetOthcarAppearFlagForManage();

namespace {

// In a linked race the events from here to EV_CAR24 hold traffic, one for each of the 20 link
// records; the events below it, up to 12, are searched for players.
constexpr int32_t kFirstTraffic = 13;
constexpr int32_t kHeartMode = 2, kVersus = 3;
constexpr int32_t kBehaviourRival = 81, kBehaviourTraffic = 84, kBehaviourLinked = 85;
constexpr uint8_t kCarFlagPlayer = 1u << 0, kCarFlagRival = 1u << 5, kCarFlagGhost = 1u << 6;
constexpr uint8_t kQuestCar = 1u << 2;  // third AI flags
constexpr float kKmh = 0.004614249f;
constexpr float kSlowPlayer = 0.4614249f;  // 100 km/h
// The traffic load of a car by speed class: a long vehicle weighs as several cars.
constexpr int16_t kClassLoad[7] = {4, 2, 3, 1, 1, 1, 1};

// The id must lie between EV_CAR01 and EV_CAR24, as nothing here checks the index.
tagEVWORK_CAR* Car(int32_t ev) { return &evwork_car[ev - EV_CAR01]; }
// State 2 counts as running. The linked steps test for 0 (closed) instead, so an event in another
// state is neither running nor free to open.
bool Running(int32_t ev) { return CheckEventOpen(ev) == 2; }
bool PlayerDriven(const tagEVWORK_CAR* car) { return (car->flags & kCarFlagPlayer) != 0; }
int32_t MaxCsLen(uint32_t road) { return road < 4 ? GetMaxCsLen(LoadColiType(road)) : 0; }
// Values of 7 and up fall into class 6, which keeps the index inside kClassLoad and also gives
// such cars class 6's exemption from the removals that test for it.
uint32_t SpeedClass(const tagEVWORK_CAR* car) { return car->info_c < 7 ? car->info_c : 6u; }
bool Linked() { return CommRace_GetEntryNodes() >= 2; }

// This only marks the car. CloseOthcarEventByVanishReq closes it once the timer is below 1, so a
// timer of 0 closes it in the same frame.
void Vanish(tagEVWORK_CAR* car, int16_t timer) {
  car->othcar_ctrl.ai_flags |= kOthAiVanish;
  car->othcar_ctrl.vanish_timer = timer;
}

// The player on a branch of `stage` from 61 to 51 course lengths before its end, where the forks
// part.
bool PlayerBeforeForkEnd(const OnRoadPlace* pl) {
  // With a branch 200 course lengths long the window is 139 to 149, both ends included.
  if (pl->road != 1) return false;
  const int32_t end = MaxCsLen(1);
  return pl->cslen >= end - 61 && pl->cslen <= end - 51;
}

bool OtherFork(uint32_t a, uint32_t b) { return (a == 100 && b == 101) || (a == 101 && b == 100); }

}  // namespace

OthcarAppearState othcar_appear;
int16_t traffic_counter[6];
const int32_t othcar_max_tbl_by_road_width[6] = {20, 20, 20, 20, 20, 20};

// ---- 1. state -------------------------------------------------------------------------------------

void InitOthcarAppearState() {
  // The traffic and rival counts and vs_wait are left alone: the counts are rebuilt every frame by
  // the vanish step. last_len has to be cleared on a new road, because a value such as 400 against
  // a player at 5 would give a negative gap and hold back new cars.
  OthcarAppearState& s = othcar_appear;
  s.last_len = 0;
  s.next_kind = 0;
  std::memset(s.colour_counter, 0, sizeof s.colour_counter);
  std::memset(s.appear_count, 0, sizeof s.appear_count);
  s.kind4_counter = 0;
  std::memset(s.lane_counter, 0, sizeof s.lane_counter);
  s.branch_lane = 0;
  s.branch_counter = 0;
}

// ---- 2. the two frame steps -----------------------------------------------------------------------

void OthCarManageForSingle(tagEVWORK_CAR* player) {
  if (GetGameMode() == 0) return;
  const MainMode mode = GetCurrentMode();
  if (mode == MODE_GOAL || mode == MODE_ADVERTISE) return;
  OnRoadPlace* place = &player->place;
  // 1.
  CloseOthcarEventByDistance(place);
  CloseGhostRivalEvent(place);
  CloseHeartAttackMode(place);
  // Has to follow the three steps above, which set the marks it acts on, and precede the placement
  // below, which reads the counts it rebuilds.
  CloseOthcarEventByVanishReq();
  CalcTrafficForEveryLane();
  // 2.
  if (GetGameMode() == kHeartMode) {
    // Runs before new cars are placed, so a car created below is considered for a link or hearts a
    // frame later at the earliest.
    ConnectBetweenCars();
    AttachHeart();
  }
  // 3.
  if (GetOthcarAppearFlagForManage()) {
    tagOthcarPercentTable* pct = GetOthcarPercentTbl(place);
    CheckAppearGhostRvlcar(player, pct);
    // The scripted table goes first, and the percent rule gets its turn only when no scripted car
    // was placed, so the two together add at most one car a frame.
    if (!CheckAppearTbl(player)) CheckAppearOthcar(player, pct);
    CheckAppearRvlcar(player, pct);
  }
}

void OthCarManageForVS(tagEVWORK_CAR* player) {
  // 1.
  CloseOthcarEventByDistanceForVS();
  CloseOthcarEventByVanishReqForVS();
  CalcTrafficForEveryLane();
  // 2. Only the cabinet whose player leads creates cars; it starts four frames after taking the
  // lead.
  if (GetCurrentMode() == MODE_GAME && !GetPlayerOnlyMode()) {
    if (GetTopPlCarEventID() == EV_CAR01) {
      if (othcar_appear.vs_wait > 0) {
        // Set to 4, the wait blocks four leading frames and the fifth may place a car.
        --othcar_appear.vs_wait;
      } else if (!CheckAppearTbl(player)) {
        CheckAppearOthcar(player, GetOthcarPercentTbl(&player->place));
      }
    } else {
      // Set again in each frame that another player leads, so regaining the lead always starts a
      // full wait.
      othcar_appear.vs_wait = 4;
    }
    // Leader or not, the cabinet turns received link records into cars here, including the ones it
    // left pending itself.
    CheckAppearOthcarForVS();
  }
  // 3.
  CheckRemoteOrLocalEvent();
}

// ---- 3. placing a car -----------------------------------------------------------------------------

namespace {

// `scripted`: the record's lane on the player's side of the road; otherwise the percent rule's
// lane. 1 when the car was placed.
int32_t PlaceNewCar(tagEVWORK_CAR* player, int32_t model, int8_t colour, bool scripted, int32_t lane,
                    tagOthcarPercentTable* pct) {
  // 1.
  const int32_t ev = CheckUsableOthCarEvent();
  // The refusals from here to the ground test come before the slot is written, so a failed attempt
  // leaves no half-made car.
  if (ev == kEventNone) return 0;
  // 2.
  OnRoadPlace place = player->place;
  // New cars normally start 50 course lengths ahead. In the stretch of road 1 from 120 to 15
  // before its end the distance drops to 35.
  int32_t step = 50;
  if (player->place.road == 1 && player->place.cslen >= 120 && player->place.cslen <= MaxCsLen(1) - 15) step = 35;
  if (CheckNextPlace(&place, step) != 1) return 0;
  // 3.
  if (scripted) {
    signed char lo = 0, hi = 5;
    getLaneMinMax(player, &lo, &hi);
    // Clamped to the lanes getLaneMinMax reports: with a range of 2 to 3, a record's lane 5
    // becomes 3.
    place.lane = int8_t(lane < lo ? lo : lane > hi ? hi : lane);
  } else if (!GetAppearLane(player, &place, int8_t(othcar_appear.next_kind), pct)) {
    return 0;
  }
  // 4.
  _D3DVECTOR3 pos, angle;
  float s = 0.0f;
  if (GetSamplingData(&place, 0, &pos, &angle, &s) != 1) return 0;
  _D3DVECTOR3 ground = pos;
  uint32_t kinds = 1;
  GetYPositionProg(kYPosPlane, &ground, nullptr, nullptr, &kinds);
  // kinds goes in as 1, and if the search leaves it at 1 the place is refused. The height found in
  // ground is not used; the car keeps the sampled pos.
  if (kinds == 1) return 0;
  // 5.
  tagEVWORK_CAR* car = Car(ev);
  // A player below 100 km/h passes 0 to SetOthcarWork instead of the sampled value. The car's real
  // starting speed is set separately in step 6.
  const float speed = player->speed < kSlowPlayer ? 0.0f : s;
  SetOthcarWork(car, ev, model, colour, pos, angle, speed, &place, 0, uint16_t(player->total_cslen + step));
  // 6.
  const tagRelativeVelocityTable* vel = GetVelocityTbl(&car->place);
  // Comes after SetOthcarWork because the lookup reads the car's own place and the result must be
  // the speed that stays.
  car->speed = float(vel->appear_speed) * kKmh;
  // 216.72 is the inverse of kKmh, so this turns the speed back into km/h, with the fraction cut
  // off.
  car->kmh = int32_t(car->speed * 216.72f);
  const float y = angle.y, x = angle.x;
  // The angles become a movement per frame of length speed: with both angles 0 and a speed of 0.5
  // it is (0, 0, -0.5).
  car->move[0] = -std::cos(x) * std::sin(y) * car->speed;
  car->move[1] = std::sin(x) * car->speed;
  car->move[2] = -std::cos(x) * std::cos(y) * car->speed;
  // 7.
  if (place.road == 0 && place.lane >= 0 && place.lane < 6) ++othcar_appear.lane_counter[place.lane];
  if (model >= 0 && model < kCarKinds) ++othcar_appear.appear_count[model];
  othcar_appear.next_kind = othcar_appear.next_kind >= 4 ? 0 : othcar_appear.next_kind + 1;
  // Holds the player's position, not the car's. Scripted cars set it too, so the percent rule also
  // keeps its gap after one of them.
  othcar_appear.last_len = player->place.cslen;
  // 8. In a linked race the car comes to life on every cabinet through the link.
  if (Linked()) {
    // The flag makes the car count as traffic and as lane load although its event is not running
    // yet. CheckAppearOthcarForVS clears it when the record arrives and opens the event.
    car->othcar_ctrl.ai_flags2 |= kOthAi2LinkPending;
    return 1;
  }
  EventOpen(ev, scripted && model < 10 ? kBehaviourRival : kBehaviourTraffic);
  return 1;
}

}  // namespace

// ---- 4. the scripted table and the percent rule ---------------------------------------------------

int32_t CheckAppearTbl(tagEVWORK_CAR* player) {
  // 1.
  const int32_t stage = GetStageUniqueNum(TAG_stage_name(player->place.stage));
  tagOthcarAppearTable* rec = nullptr;
  // The table has no length: a record with a stage of 30 or more must end it.
  for (tagOthcarAppearTable* r = GetAppearTbl(); r->stage < 30; ++r) {
    // The length must match exactly, so a record can fire only while the player is at that course
    // length. The first match not yet done is taken, and later records for the same spot wait
    // until it is done.
    if (r->stage == stage && uint32_t(r->road) == player->place.road && r->cslen == player->place.cslen &&
        !r->done) {
      rec = r;
      break;
    }
  }
  if (!rec) return 0;
  // 2.
  const bool heart = GetGameMode() == kHeartMode;
  if (rec->model >= 10) {
    // Traffic models 19 to 23 stay out of heart mode. Returning 0 leaves the record open and lets
    // the percent rule try in the same frame.
    if (heart && rec->model >= 19 && rec->model <= 23) return 0;
  } else if (Linked() || heart || othcar_appear.rival_count >= 2) {
    // Models below 10 are rivals: none in a linked race or heart mode, and no more than two at
    // once.
    return 0;
  }
  // 3.
  if (!PlaceNewCar(player, rec->model, int8_t(rec->colour), true, rec->lane, nullptr)) return 0;
  // Marked only after a successful placement, so a refused record is tried again while the player
  // stays at its length.
  rec->done = 1;
  return 1;
}

void CheckAppearOthcar(tagEVWORK_CAR* player, tagOthcarPercentTable* pct) {
  OthcarAppearState& s = othcar_appear;
  // 1.
  if (player->place.road != player->old_place.road) InitOthcarAppearState();
  // 2.
  const int32_t gap = pct->appear_gap < 3 ? pct->appear_gap : 3;
  // With a gap of 3 and the last car placed at 40, the player at 42 still waits and at 43 may get
  // a car.
  if (int32_t(player->place.cslen) - int32_t(s.last_len) < gap) return;
  // 3.
  int32_t index = int32_t(0.25f * narrowest_width + 0.5f) - 1;
  // A narrowest width of 14 gives 3.5, rounded to 4, and so index 3; very narrow or wide roads
  // take the first or last entry.
  index = index < 0 ? 0 : index > 5 ? 5 : index;
  if (s.traffic_count >= othcar_max_tbl_by_road_width[index]) return;
  // 4.
  float f = 1.0f;
  const int32_t nodes = CommRace_GetEntryNodes();
  // A versus race thins the traffic: 90 per cent for two cabinets, 80 per cent for three or four.
  if (GetGameMode() == kVersus && nodes >= 2 && nodes <= 4) f = nodes == 2 ? 0.9f : 0.8f;
  int32_t n = int32_t(float(pct->traffic_max) * f);
  n = n < 0 ? 0 : n > 20 ? 20 : n;
  // Keeps the scaling from emptying the road: a maximum of 1 times 0.9 is cut to 0, and this
  // restores one car.
  if (pct->traffic_max > 0 && n == 0) n = 1;
  if (s.traffic_count >= n) return;
  // 5. The colour counter holds the next colour of its model.
  const int32_t model = DecideOthcarAppearKind(pct);
  const int32_t colour = model >= 0 && model < kCarKinds ? s.colour_counter[model] : 0;
  if (!PlaceNewCar(player, model, int8_t(colour), false, 0, pct)) return;
  // Model 18 cycles through two colours, the others through three.
  if (model >= 0 && model < kCarKinds) s.colour_counter[model] = uint8_t((colour + 1) % (model == 18 ? 2 : 3));
}

int32_t DecideOthcarAppearKind(tagOthcarPercentTable* pct) {
  // The appearance kind by the percentages; kinds 0 to 3 have no models of their own and take
  // kind 4's (the percent lookup gives them 0 per cent).
  const int32_t r = std::rand() % 100;
  int32_t kind = 4, sum = 0;
  for (int32_t k = 0; k < 5; ++k) {
    sum += pct->kind_percent[k];
    if (r < sum) {
      kind = k;
      break;
    }
  }
  (void)kind;
  OthcarAppearState& s = othcar_appear;
  // Raised before it is read, so after a reset the first model is entry 1 of the list, not entry
  // 0.
  ++s.kind4_counter;
  const uint32_t set = GetGameVer();
  if (set == 1 || set == 2 || set == 4) {
    static const int32_t kModels[6] = {10, 12, 13, 14, 15, 16};
    // The six models repeat: after counter 5 (model 16) the next call reaches 6, wraps to 0 and
    // returns model 10.
    if (s.kind4_counter > 5) s.kind4_counter = 0;
    return kModels[s.kind4_counter];
  }
  const int32_t stage = GetStageUniqueNum(TAG_stage_name(evwork_car[0].place.stage));
  if (stage == 26) {
    static const int32_t kModels[9] = {17, 17, 13, 17, 17, 14, 17, 17, 15};
    // Six of the nine entries are 17, so this stage gets that model twice between the others.
    return kModels[s.kind4_counter % 9];
  }
  static const int32_t kModels[7] = {10, 12, 13, 14, 15, 16, 18};
  return kModels[s.kind4_counter % 7];
}

void CheckAppearRvlcar(tagEVWORK_CAR*, tagOthcarPercentTable* pct) {
  // The percent lookup allows no rivals: they come from the scripted table and the quests.
  if (othcar_appear.rival_count >= pct->rival_max) return;
}

void CheckAppearGhostRvlcar(tagEVWORK_CAR*, tagOthcarPercentTable*) {
  // Ghost rivals appear only on courses that ask for them; none of the course sets does.
}

// ---- 5. lanes -------------------------------------------------------------------------------------

void CalcTrafficForEveryLane() {
  std::memset(traffic_counter, 0, sizeof traffic_counter);
  for (int32_t ev = EV_CAR01; ev <= EV_CAR24; ++ev) {
    const tagEVWORK_CAR* car = Car(ev);
    // Pending cars are weighed as well; without them the leading cabinet could pick the same lane
    // again before the link answers.
    if (!Running(ev) && !(car->othcar_ctrl.ai_flags2 & kOthAi2LinkPending)) continue;
    if (car->place.road != 0 || car->place.lane < 0 || car->place.lane > 5) continue;
    // A class 0 and a class 2 car in one lane add up to 4 + 3 = 7.
    traffic_counter[car->place.lane] = int16_t(traffic_counter[car->place.lane] + kClassLoad[SpeedClass(car)]);
  }
}

int32_t CalcTrafficOnPlace(OnRoadPlace* place, tagOthcarPercentTable* pct) {
  // 1.
  int32_t load[6];
  // A closed lane gets a load of 42 in place of its traffic, so it normally loses to the open
  // ones.
  for (int l = 0; l < 6; ++l) load[l] = (pct->closed_lanes >> l) & 1u ? 42 : traffic_counter[l];
  // 2.
  CS_ROAD_INFO info{};
  OnRoadPlace p = *place;
  GetLocalCsRoadInfoByCsLen(&info, &p, -1);
  // A real lane is taken as 4 units wide: a width of 10 gives 2 lanes.
  int32_t n = int32_t(0.25f * info.width);
  n = n < 1 ? 1 : n > 6 ? 6 : n;
  // 3.
  int32_t sum[7] = {};
  // The six traffic lanes are folded onto the n real lanes at this width, and the loads of those
  // that share one are added. The conversion must return an index that fits sum.
  for (int l = 0; l < 6; ++l) sum[othcarConvertNowLane2RealLane(n, l + 1)] += load[l];
  // 4.
  int32_t least = 256;
  for (int r = 1; r <= n; ++r) least = sum[r] < least ? sum[r] : least;
  bool candidate[6] = {};
  bool any = false;
  for (int l = 0; l < 6; ++l) {
    // Every traffic lane that maps to a least loaded real lane is a candidate, so ties are settled
    // by the appearance counts below.
    candidate[l] = least <= 255 && sum[othcarConvertNowLane2RealLane(n, l + 1)] == least;
    any = any || candidate[l];
  }
  if (!any) return -1;
  // 5. Spread the cars: not next to the lane that took the most of them.
  const int32_t* count = othcar_appear.lane_counter;
  int32_t busiest = -1;
  for (int l = 0; l < 6; ++l) {
    if (candidate[l] && count[l] > 0 && (busiest < 0 || count[l] > count[busiest])) busiest = l;
  }
  int32_t best = -1, fallback = -1;
  for (int l = 0; l < 6; ++l) {
    if (!candidate[l]) continue;
    if (fallback < 0 || count[l] < count[fallback]) fallback = l;
    // Example: candidates 0 to 3 with counts 1, 0, 3, 2 make lane 2 the busiest. Lanes 1 to 3 are
    // then skipped and lane 0 wins, although lane 1 has the lower count.
    if (busiest >= 0 && std::abs(l - busiest) <= 1) continue;
    if (best < 0 || count[l] < count[best]) best = l;
  }
  // The fallback serves when every candidate is the busiest lane or next to it.
  return best >= 0 ? best : fallback;
}

int32_t GetAppearLane(tagEVWORK_CAR* player, OnRoadPlace* place, signed char, tagOthcarPercentTable* pct) {
  OthcarAppearState& s = othcar_appear;
  const uint8_t closed = pct->closed_lanes;
  int32_t lane;
  bool ok = true;
  if (place->road == 0) {
    // 1.
    lane = CalcTrafficOnPlace(place, pct);
    // The chosen lane can still be closed when no real lane is free of closed ones, so it is
    // tested once more.
    ok = lane >= 0 && !((closed >> lane) & 1u);
  } else {
    // 2.
    lane = s.branch_lane;
    // The rotation through 12 lanes moves on whether or not this attempt succeeds, so a refused
    // lane is not asked for again at once.
    s.branch_lane = s.branch_lane >= 11 ? 0 : s.branch_lane + 1;
    ++s.branch_counter;
    // True for two of every 16 attempts; in the others the lane is moved into the upper six.
    const bool keep_side = (s.branch_counter & 15) == 14 || (s.branch_counter & 15) == 15;
    int32_t bit = -1;
    if (player->place.path_id == 100) {
      if ((lane >= 3 && lane <= 5) || (lane >= 9 && lane <= 11)) lane -= 3;
      // On path 100 lane 4 first becomes 1 and then 7, whose closed bit is 4. With keep_side it
      // stays 1 and tests bit 1.
      if (!keep_side && lane >= 0 && lane <= 2) lane += 6;
      static const int8_t kBits[12] = {2, 1, 0, -1, -1, -1, 5, 4, 3, -1, -1, -1};
      bit = kBits[lane];
    } else if (player->place.path_id == 101) {
      if ((lane >= 0 && lane <= 2) || (lane >= 6 && lane <= 8)) lane += 3;
      // The mirror case for path 101: lane 1 becomes 4 and then 10, which also tests bit 4.
      if (!keep_side && lane >= 3 && lane <= 5) lane += 6;
      static const int8_t kBits[12] = {-1, -1, -1, 0, 1, 2, -1, -1, -1, 3, 4, 5};
      bit = kBits[lane];
    } else if (player->place.road == 0) {
      // The player is still on road 0 while the new place is already on a branch. Lanes from 8 up
      // have no bit in the 8-bit mask, and -2 lets them pass untested.
      bit = lane < 8 ? lane : -2;
    }
    ok = bit != -1 && (bit < 0 || !((closed >> bit) & 1u));
  }
  // 3. A lane without lane paths gives way to the lane six further on.
  if (ok) {
    const int32_t first = lane;
    while (GetOthCar2SampleCount(int32_t(place->road), lane) <= 0) {
      // Just two lanes are tried: 7 gives way to 1, and a second step returns to 7 and ends the
      // search with a refusal.
      lane = (lane + 6) % 12;
      if (lane == first) {
        ok = false;
        break;
      }
    }
  }
  // 4.
  if (!ok) {
    place->lane = int8_t(-1);
    return 0;
  }
  place->lane = int8_t(lane);
  return 1;
}

// ---- 6. removal -----------------------------------------------------------------------------------

void CloseOthcarEventByDistance(OnRoadPlace* pl) {
  const bool hunt = GetGameMode() == kHeartMode && GetNowHeartCalcMode() == 9;
  for (int32_t ev = EV_CAR01; ev <= EV_CAR24; ++ev) {
    if (!Running(ev)) continue;
    tagEVWORK_CAR* car = Car(ev);
    if (PlayerDriven(car) || (car->flags & kCarFlagGhost) || SpeedClass(car) == 6) continue;
    // Positive means ahead of the player. The usual window of -2 to 60 reaches past the 50 at
    // which cars are placed, so a new car is not dropped at once.
    const int32_t d = othcarCalcCsLenDiff(&car->place, pl);
    // 1.
    int32_t lo = -2, hi = 60;
    if (car->othcar_ctrl.ai_flags3 & kQuestCar) {
      // Quest cars are kept however far ahead they get, but still go when they fall behind.
      hi = 9999;
    } else if (car->flags & kCarFlagRival) {
      lo = -4;
    }
    // Comes last so that it widens the rear limit for rivals and quest cars as well.
    if (hunt) lo = -10;
    // 2.
    const bool inside = d >= lo && d <= hi;
    const bool forked =
        PlayerBeforeForkEnd(pl) && pl->stage == car->place.stage && OtherFork(car->place.path_id, pl->path_id);
    if (!inside || forked) Vanish(car, 0);
  }
}

void CloseGhostRivalEvent(OnRoadPlace* pl) {
  // Only ghost rivals, which leave the player's stage and road.
  for (int32_t ev = EV_CAR01 + 1; ev <= EV_CAR24; ++ev) {
    if (!Running(ev)) continue;
    tagEVWORK_CAR* car = Car(ev);
    // Both flags must be set. The distance step skips ghosts, so this is where they are removed
    // for being elsewhere.
    if ((car->flags & (kCarFlagRival | kCarFlagGhost)) != (kCarFlagRival | kCarFlagGhost)) continue;
    if (car->place.stage != pl->stage || car->place.road != pl->road) Vanish(car, 0);
  }
}

void CloseHeartAttackMode(OnRoadPlace* pl) {
  if (GetGameMode() != kHeartMode || pl->road != 0) return;
  if (GetOthcarAppearFlagForManage()) {
    const HeartCalcMode m = GetNowHeartCalcMode();
    if (m != 2 && m != 6) return;
    const int32_t start = GetNowHeartCalcModeStartLen(), end = GetNowHeartCalcModeEndLen();
    for (int32_t ev = kFirstTraffic; ev <= EV_CAR24; ++ev) {
      if (!Running(ev)) continue;
      tagEVWORK_CAR* car = Car(ev);
      if (car->place.road != 0 || PlayerDriven(car) || (car->flags & kCarFlagRival) ||
          (car->othcar_ctrl.ai_flags3 & kQuestCar) || SpeedClass(car) == 6)
        continue;
      const bool was = car->old_place.cslen >= start && car->old_place.cslen <= end;
      const bool now = car->place.cslen >= start && car->place.cslen <= end;
      // Acts on the frame of crossing, so the timer is set once: in a stretch of 100 to 200 a car
      // going from 200 to 201 is marked, while one already outside is left alone.
      if (was && !now) Vanish(car, 60);
    }
    return;
  }
  for (int32_t ev = EV_CAR01 + 1; ev <= EV_CAR24; ++ev) {
    if (!Running(ev)) continue;
    tagEVWORK_CAR* car = Car(ev);
    if (car->place.road != 0 || PlayerDriven(car) || (car->othcar_ctrl.ai_flags3 & kQuestCar) ||
        SpeedClass(car) == 6 || (car->othcar_ctrl.ai_flags & kOthAiVanish))
      continue;
    // Cars already marked were skipped above; marking them each frame would set the timer back to
    // 60 and they would never be closed.
    Vanish(car, 60);
  }
}

void CloseOthcarEventByVanishReq() {
  OthcarAppearState& s = othcar_appear;
  s.traffic_count = s.rival_count = 0;
  // Side 2 counts traffic on both sides; with another value a car counts only if its own two bits
  // match, so cars on the other branch do not use up the limit.
  const uint32_t side = evwork_car[0].branch_flags & 3u;
  for (int32_t ev = EV_CAR01; ev <= EV_CAR24; ++ev) {
    if (!Running(ev)) continue;
    tagEVWORK_CAR* car = Car(ev);
    if (PlayerDriven(car)) continue;
    tagOthCarCtrlInfo& ai = car->othcar_ctrl;
    if (!(ai.ai_flags & kOthAiVanish)) {
      if (car->flags & kCarFlagRival) {
        ++s.rival_count;
      } else if (side == 2 || side == (car->branch_flags & 3u)) {
        ++s.traffic_count;
      }
      continue;
    }
    // A car still waiting is neither closed nor counted, so a replacement can appear before it is
    // gone.
    if (ai.vanish_timer >= 1) continue;
    EventClose(ev);
    if (car->flags & kCarFlagRival) {
      for (int32_t& id : rvlcar_boost_id) {
        // The slot can be reused by another car, so the list must not keep its id.
        if (id == ev) id = -1;
      }
    }
    // Cleared so that the next car in this slot does not start out marked.
    ai.ai_flags &= uint8_t(~kOthAiVanish);
    ai.ai_flags2 &= uint8_t(~kOthAi2LinkPending);
  }
}

// ---- 7. a linked race -----------------------------------------------------------------------------

void CloseOthcarEventByDistanceForVS() {
  const tagEVWORK_CAR* pl = Car(EV_CAR01);
  // Link ids are brought down by one to match the owner number in link_bytes[0].
  const int32_t own = asgGetLinkId() - 1;
  // The car stays with a cabinet whose player has it in range, on the player's fork near its end.
  auto keeps = [](const tagEVWORK_CAR* p, const tagEVWORK_CAR* car) {
    const int32_t d = othcarCalcCsLenDiff(&car->place, &p->place);
    if (d < -2 || d > 60) return false;
    if (!PlayerBeforeForkEnd(&p->place)) return true;
    // Near the end of the forks being in range is not enough: the car must be on the same fork as
    // that player.
    return p->place.stage == car->place.stage && (car->place.path_id == 100 || car->place.path_id == 101) &&
           car->place.path_id == p->place.path_id;
  };
  for (int32_t ev = kFirstTraffic; ev <= EV_CAR24; ++ev) {
    if (CheckEventOpen(ev) == 0) continue;
    tagEVWORK_CAR* car = Car(ev);
    tagOthCarCtrlInfo& ai = car->othcar_ctrl;
    // 1.
    if (!CheckReceiveOthDataOpen(ev - kFirstTraffic)) {
      ai.ai_flags &= uint8_t(~kOthAiVanish);
      car->link_bytes[1] = 7;
      // Without an open link record the car has no source of data, so it is closed at once instead
      // of being marked.
      EventClose(ev);
      continue;
    }
    // 2.
    if (car->link_bytes[0] != own) continue;
    // 3. A hit car drifting away whose time is up.
    if (ai.hit_flag && ai.vanish_timer < 1) {
      ai.ai_flags |= kOthAiVanish;
      continue;
    }
    // 4.
    if (!GetGoalFlag() && keeps(pl, car)) continue;
    // 5. Handed to a linked cabinet whose player has it in range.
    bool handed = false;
    for (int32_t e = EV_CAR01 + 1; e <= 12 && !handed; ++e) {
      if (!Running(e) || !keeps(Car(e), car)) continue;
      // Set before the id is known, so the search stops at the first player in range even if that
      // cabinet has no usable id and the car has to vanish.
      handed = true;
      const int32_t node = Car(e)->node;
      const int32_t id = node < 8 ? CommRace_GetNodeID(node) : 255;
      if (id < 0 || id >= 255) {
        ai.ai_flags |= kOthAiVanish;
      } else {
        car->link_bytes[1] = uint8_t(id);
      }
    }
    if (!handed) ai.ai_flags |= kOthAiVanish;
  }
}

void CloseOthcarEventByVanishReqForVS() {
  OthcarAppearState& s = othcar_appear;
  s.traffic_count = s.rival_count = 0;
  for (int32_t ev = kFirstTraffic; ev <= EV_CAR24; ++ev) {
    const tagEVWORK_CAR* car = Car(ev);
    const tagOthCarCtrlInfo& ai = car->othcar_ctrl;
    // Nothing is closed here, only counted. A pending car counts before its event runs, so the
    // limits already include cars waiting for the link.
    const bool counts = (ai.ai_flags2 & kOthAi2LinkPending) || (Running(ev) && !(ai.ai_flags & kOthAiVanish));
    if (!counts) continue;
    if (car->flags & kCarFlagRival) {
      ++s.rival_count;
    } else {
      ++s.traffic_count;
    }
  }
}

void CheckAppearOthcarForVS() {
  for (int32_t k = 0; k < 20; ++k) {
    if (!CheckReceiveOthDataOpen(k)) continue;
    // Records 0 to 19 map to events 13 to 32.
    const int32_t ev = kFirstTraffic + k;
    tagEVWORK_CAR* car = Car(ev);
    car->othcar_ctrl.ai_flags2 &= uint8_t(~kOthAi2LinkPending);
    if (CheckEventOpen(ev) == 0) {
      SetOthcarWorkForVS(car);
      // A record this cabinet cannot set up stays without a car.
      if (car->othcar_ctrl.ai_flags & kOthAiVanish) continue;
      EventOpen(ev, kBehaviourLinked);
    } else if (!CheckReceiveOthDataIdentify(k, car->link_half)) {
      // The slot is open but the record now describes a different car, so the work is filled again
      // without reopening the event.
      SetOthcarWorkForVS(car);
      if (car->othcar_ctrl.ai_flags & kOthAiVanish) {
        EventClose(ev);
        continue;
      }
    }
    car->link_bytes[1] = car->link_bytes[0];
  }
}
