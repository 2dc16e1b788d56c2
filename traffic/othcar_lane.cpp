// Traffic lane choice, give-way and avoidance. A traffic car keeps to its lane path but may change
// lanes: to leave a closed lane, to spread traffic to the emptier side, to make way for a faster car
// or for the player from behind, to keep a tight spot, and after a hit to drift aside. A change runs
// for up to 180 frames in which the lane offset grows along a curve towards the neighbouring lane;
// at its end the lane index moves and the offset is measured again from the new lane's path.
//
//  1. closed lanes, lane choices
//  2. the lane rule of a frame: thinking, running a change
//  3. checks before and during a change
//  4. avoidance, give-way, the heart-mode rival's lane
//  5. the drift after a hit
//
// Lanes are 4 units wide, counted from the road's left edge (lane n at 4n); a car's lateral place is
// its left-edge offset. On a branch, lanes 0 to 2 are the left fork and 3 to 5 the right.
#include <algorithm>
#include <cmath>

#include "traffic/othcar_rules.h"

using namespace othcar_rules;

namespace {

constexpr int32_t kCourseLanes = 6, kBranchLanes = 12;
constexpr float kNudge = 0.05f;

int32_t RoadLanes(const tagEVWORK_CAR* car) { return OnCourse(car) ? kCourseLanes : kBranchLanes; }
bool Closed(const tagEVWORK_CAR* car, const tagOthcarPercentTable* pct, int32_t lane) {
  return OthcarLaneClosed(car, pct, lane);
}

}  // namespace

// ---- 1. closed lanes, lane choices ------------------------------------------------------------------

bool OthcarLaneClosed(const tagEVWORK_CAR* car, const tagOthcarPercentTable* pct, int32_t lane) {
  if (lane < 0 || lane >= RoadLanes(car)) return true;
  if (lane >= 8 || !pct) return false;  // the closed-lane byte names lanes 0 to 7
  return ((pct->closed_lanes >> lane) & 1u) != 0;
}

int32_t getNearOkLane(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, signed char min, signed char max) {
  const int32_t lane = car->place.lane;
  const tagEVWORK_CAR* player = Player();
  for (int32_t k = 1;; ++k) {
    const int32_t l = lane - k, r = lane + k;
    if (l < min && r > max) break;
    const bool lo = l >= min && l <= max && !Closed(car, pct, l);
    const bool ro = r >= min && r <= max && !Closed(car, pct, r);
    if (lo && ro) return player->ofs_left > car->ofs_left ? l : r;  // away from the player
    if (lo) return l;
    if (ro) return r;
  }
  return lane;
}

int32_t getLowdensitySide(signed char lane) {
  // Off the course's lanes: back towards them.
  if (lane < 0) return 1;
  if (lane >= kCourseLanes) return -1;
  int32_t right = 0, left = 0;
  for (int32_t l = lane; l < kCourseLanes; ++l) right += traffic_counter[l];
  for (int32_t l = 0; l <= lane; ++l) left += traffic_counter[l];
  right /= kCourseLanes - lane;
  left /= lane + 1;
  return right > left ? -1 : 1;
}

int32_t getGiveLane(tagEVWORK_CAR* car, tagEVWORK_CAR* other, signed char min, signed char max) {
  const int32_t lane = car->place.lane;
  // 1. Aside of the other car: further aside.
  if (LanesApart(car, other) >= 1) {
    if (car->ofs_left <= other->ofs_left) return lane <= min ? lane : lane - 1;
    return lane >= max ? lane : lane + 1;
  }
  // 2. In its lane: away from the player, or towards the middle of the road.
  const tagEVWORK_CAR* player = Player();
  if (LanesApart(car, player) >= 1) {
    if (car->ofs_left > player->ofs_left) return lane < max ? lane + 1 : lane - 1;
    return lane > min ? lane - 1 : lane + 1;
  }
  return lane > (min + max) / 2 ? lane - 1 : lane + 1;
}

// ---- 2. the lane rule of a frame ----------------------------------------------------------------------

void OthcarClacLane(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel) {
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  // 1.
  const float o = ai.lane_ofs;
  const int8_t lane = car->place.lane;
  // 2.
  if (ai.lane_change_timer <= 0) {
    OthcarThinkLane(car, pct, vel);
    if (!OthcarAvoidCollision(car)) OthcarAvoidPlayer(car, Player(), vel);
  } else {
    OthcarChangeLane(car, pct, vel);
    OthcarAvoidCollision(car);
  }
  // 3. Back towards the lane's middle by at most 0.02 a frame.
  if (car->place.lane == lane && car->lane_hint >= 0) {
    if (o > 0.0f) ai.lane_ofs = std::max(ai.lane_ofs, o - 0.02f);
    if (o < 0.0f) ai.lane_ofs = std::min(ai.lane_ofs, o + 0.02f);
  }
}

void OthcarThinkLane(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel) {
  tagEVWORK_CAR* player = Player();
  const long d = othcarCalcCsLenDiff(&car->place, &player->place);
  const int32_t lane = car->place.lane;
  int32_t w = lane;
  signed char min = 0, max = 5;
  getLaneMinMax(car, &min, &max);
  // 1.
  if (QuestHoldsLanes()) return;
  if (LinkedVersus() && d < vel->near_distance) return;
  // 2. A closed lane is left at once.
  if (Closed(car, pct, lane)) {
    const int32_t e = getNearOkLane(car, pct, min, max);
    StartChange(car, lane < e);
    return;
  }
  const uint32_t c = SpeedClass(car);
  const tagEVWORK_CAR* b = car->follow_car;
  if (OnCourse(car)) {
    // 3.
    if (c == 6) {
      OnRoadPlace wish = car->place;
      wish.lane = int8_t(w);
      OthcarHamRivalLane(car, player, vel, d, min, max, &wish);
      w = wish.lane;
    } else if ((c == 3 || c == 4) && b && car->place.cslen > 15 && (IsPlayer(b) || car->speed > b->speed) &&
               othcar_lane_timer > 60 && lane >= 0) {
      // Towards the emptier side, one such change in 61 frames over all traffic.
      const int32_t s = getLowdensitySide(int8_t(lane));
      if (s > 0 && lane < max) w = lane + 1;
      if (s < 0 && lane > 0) w = lane - 1;
    }
  } else if (c <= 2 && car->place.cslen > 15 && car->place.cslen < MaxCsLen(car->place.road) - 15) {
    // 4. Trucks and the bus keep to the right lane of their fork.
    if (w % 3 == 1 && b && (IsPlayer(b) || b->speed < car->speed)) w = car->place.path_id == 100 ? 2 : 5;
  }
  // 5.
  w = std::min(std::max(w, int32_t(min)), int32_t(max));
  const float x = LeftOffset(car);
  if (std::fabs(x - 4.0f * float(w)) <= 4.0f) return;
  // 6. Not into the tail of a slower car ahead in that lane.
  const int32_t ok = IsLanechgDistanceOk(car, int8_t(w), pct, vel);
  float a = 1000.0f;
  if (const tagEVWORK_CAR* ahead = car->lead_car) {
    if (int32_t(std::fabs(4.0f * float(w) - LeftOffset(ahead)) / 4.0f) == 0 && car->speed > ahead->speed) {
      const float dx = ahead->pos[0] - car->pos[0], dy = ahead->pos[1] - car->pos[1], dz = ahead->pos[2] - car->pos[2];
      a = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
  }
  if (!(a > float(vel->follow_distance) && ok == 1)) return;
  // 7.
  const bool closed = Closed(car, pct, lane);
  if (4.0f * float(w) > x && car->ofs_right < -4.0f) {
    if (car->othcar_ctrl.lane_ofs > -1.0f || closed) StartChange(car, true);
  } else if (x > 4.0f * float(w) && car->ofs_left > 4.0f) {
    if (car->othcar_ctrl.lane_ofs < 1.0f || closed) StartChange(car, false);
  }
}

void OthcarChangeLane(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel) {
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  // 1.
  if (QuestHoldsLanes()) {
    CancelChange(car);
    return;
  }
  // 2. The offset grows along a curve towards the neighbouring lane.
  const int32_t t = ai.lane_change_timer;
  ai.lane_change_count = int16_t(ai.lane_change_count + 1);
  --ai.lane_change_timer;
  const float b = float(kLaneChangeFrames - t) / float(kLaneChangeFrames);
  int32_t n = car->place.lane;
  if (ChangingRight(car)) {
    n = car->place.lane + 1;
    ai.lane_ofs = 4.5f * b * b + (1.0f - b) * ai.lane_ofs;
  } else if (ChangingLeft(car)) {
    n = car->place.lane - 1;
    ai.lane_ofs = (1.0f - b) * ai.lane_ofs - 4.5f * b * b;
  }
  // 3.
  const bool weaving = GetGameMode() == kHeartMode && GetNowHeartCalcMode() == 23;
  if (weaving) {
    // The weaving quest car ignores closed lanes, but never leaves the road's lanes.
    if (n < 0 || n >= RoadLanes(car)) CancelChange(car);
  } else {
    if (car->lane_hint < 0 || Closed(car, pct, n)) {
      CancelChange(car);
    } else if (!Closed(car, pct, car->place.lane)) {
      if (!IsLanechgPlayerOk(car, int8_t(n), vel)) {
        ++ai.lane_change_timer;  // paused while the player is in the way
      } else if (car->coli_flags & kContactCar) {
        const tagEVWORK_CAR* partner = CarOfEvent(car->car_id4);
        if (partner && ((ChangingLeft(car) && partner->ofs_left < car->ofs_left) ||
                        (ChangingRight(car) && partner->ofs_left > car->ofs_left)))
          CancelChange(car);
      } else if (OnCourse(car) ? car->place.cslen <= 9 : car->place.cslen >= MaxCsLen(car->place.road) - 5) {
        CancelChange(car);
      }
    }
  }
  // 4. The end: the lane moves, the offset is measured from the new lane's path.
  if (ai.lane_change_timer <= 0) {
    if (ChangingLanes(car)) car->place.lane = int8_t(n);
    CancelChange(car);
    ai.lane_ofs = OffsetFromLane(car, car->place.lane);
  }
}

// ---- 3. checks before and during a change ------------------------------------------------------------------

int32_t IsLanechgDistanceOk(tagEVWORK_CAR* car, signed char lane, tagOthcarPercentTable* pct,
                            tagRelativeVelocityTable* vel) {
  const float x = LanePosition(car, lane);
  signed char min = 0, max = 5;
  getLaneMinMax(car, &min, &max);
  // 1. Leaving a closed lane: any open lane on that side will do.
  const int32_t own = car->place.lane;
  if (Closed(car, pct, own)) {
    if (x > car->ofs_left) {
      for (int32_t l = own + 1; l <= max; ++l)
        if (!Closed(car, pct, l)) return 1;
    } else {
      for (int32_t l = min; l < own; ++l)
        if (!Closed(car, pct, l)) return 1;
    }
    return 0;
  }
  // 2.
  if (Closed(car, pct, lane)) return 0;
  // 3. Faster cars behind near that lane.
  float e = 1000.0f;
  const bool near_end = car->place.cslen >= MaxCsLen(car->place.road) - 15;
  int32_t guard = 0;
  for (tagEVWORK_CAR* o = car->follow_car; o && guard < kOthcarCars; o = o->follow_car, ++guard) {
    const bool other_fork = !OnCourse(car) && o->place.lane / 3 != own / 3 && !near_end;
    if (!other_fork) {
      const float h = std::fabs(x - o->ofs_left);
      const float t = (IsPlayer(o) || SpeedClass(car) == 0) ? 4.0f : 0.0f;
      if (h <= t && std::fabs(car->ofs_left - o->ofs_left) > h && o->speed > car->speed)
        e = std::min(e, getCarDistance(car, o));
    }
    if (IsPlayer(o) && GetGameMode() != kVersusMode) break;
  }
  // 4. Slower cars ahead in that lane, within the following distance.
  guard = 0;
  for (tagEVWORK_CAR* o = car->lead_car; o && guard < kOthcarCars; o = o->lead_car, ++guard) {
    if (int32_t(std::fabs(x - o->ofs_left) / 4.0f) != 0) continue;
    const float g = getCarDistance(o, car);
    if (g > float(vel->follow_distance)) break;
    if (car->speed > o->speed) e = std::min(e, g);
  }
  // 5.
  return (e <= 4.0f || e >= float(vel->follow_distance)) ? 1 : 0;
}

int32_t IsLanechgPlayerOk(tagEVWORK_CAR* car, signed char lane, tagRelativeVelocityTable* vel) {
  const tagEVWORK_CAR* player = Player();
  const float x = LanePosition(car, lane);
  if (player->place.lane < 0) return 1;
  if (LanesFrom(x, player) >= 2) return 1;
  if (std::fabs(car->ofs_left - player->ofs_left) <= std::fabs(x - player->ofs_left)) return 1;
  const float g = getCarDistance(car, player);
  if (g <= 4.0f || g >= float(vel->follow_distance)) return 1;
  return 0;  // the player is close behind on the side the car wants to move to
}

// ---- 4. avoidance, give-way, the heart-mode rival's lane ------------------------------------------------------

int32_t OthcarAvoidCollision(tagEVWORK_CAR* car) {
  tagEVWORK_CAR* n = car->lead_car;
  float dn = n ? std::fabs(getCarDistance(car, n)) : 100.0f;
  if (tagEVWORK_CAR* b = car->follow_car) {
    const float db = std::fabs(getCarDistance(car, b));
    if (db < dn) {
      n = b;
      dn = db;
    }
  }
  if (!n || dn >= 4.0f || std::fabs(car->ofs_left - n->ofs_left) >= 2.0f) return 0;
  float& ofs = car->othcar_ctrl.lane_ofs;
  if (car->ofs_left > n->ofs_left) {
    if (ofs < 1.0f) ofs += kNudge;
  } else {
    if (ofs > -1.0f) ofs -= kNudge;
  }
  return 1;
}

void OthcarAvoidPlayer(tagEVWORK_CAR* car, tagEVWORK_CAR* player, tagRelativeVelocityTable* vel) {
  // 1.
  const long d = othcarCalcCsLenDiff(&car->place, &player->place);
  if (d >= vel->far_distance) return;
  const float g = std::max(getCarDistance(car, player) - float(vel->follow_distance), 0.0f);
  if (g > 200.0f) return;
  const float s = (200.0f - g) / 200.0f * std::min(std::fabs(car->ofs_left - player->ofs_left), 1.0f);
  float& ofs = car->othcar_ctrl.lane_ofs;
  // 2. Where lane paths of two pieces meet, or off the road: back to the path.
  const int32_t max_len = MaxCsLen(car->place.road);
  if ((OnCourse(car) && car->place.cslen >= max_len - 15) || (!OnCourse(car) && car->place.cslen < 16) ||
      car->lane_hint < 0) {
    ofs *= 0.995f;
    return;
  }
  signed char min = 0, max = 5;
  getLaneMinMax(car, &min, &max);
  const int32_t lane = car->place.lane;
  if (car->ofs_left > player->ofs_left) {
    // 3. Right of the player: further right.
    if (ofs > -kNudge && ((lane < max && s > ofs) || 0.5f * s > ofs)) {
      ofs += kNudge;
    } else {
      ofs *= 0.995f;
    }
  } else {
    // 4. Left of it: further left.
    if (ofs < kNudge && ((lane > min && ofs > -s) || ofs > -0.5f * s)) {
      ofs -= kNudge;
    } else {
      ofs *= 0.995f;
    }
  }
}

namespace {

// Starts a give-way change; 1 either way.
int32_t GiveWayStart(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, bool right) {
  const bool closed = Closed(car, pct, car->place.lane);
  const float ofs = car->othcar_ctrl.lane_ofs;
  if (right ? (ofs > -1.0f || closed) : (ofs < 1.0f || closed)) StartChange(car, right);
  return 1;
}

}  // namespace

int32_t giveway(tagEVWORK_CAR* car, tagEVWORK_CAR* other, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel) {
  // 1.
  if (QuestHoldsLanes()) return 0;
  // 2.
  signed char min = 0, max = 5;
  getLaneMinMax(car, &min, &max);
  int32_t e = getGiveLane(car, other, min, max);
  float x = LanePosition(car, e);
  // 3.
  if (IsLanechgDistanceOk(car, int8_t(e), pct, vel) == 1) {
    if (x > car->ofs_left && car->ofs_right < -4.0f) return GiveWayStart(car, pct, true);
    if (x < car->ofs_left && car->ofs_left > 4.0f) return GiveWayStart(car, pct, false);
  }
  // 4. The other side, when that takes the car away from the other car.
  const int32_t lane = car->place.lane;
  if (x > car->ofs_left && lane > min) {
    e = lane - 1;
  } else if (x < car->ofs_left && lane < max) {
    e = lane + 1;
  }
  x = 4.0f * float(e);
  if (std::fabs(x - other->ofs_left) <= std::fabs(car->ofs_left - other->ofs_left)) return 0;
  if (IsLanechgDistanceOk(car, int8_t(e), pct, vel) != 1) return 0;
  // 5.
  if (x > car->ofs_left && car->ofs_right < -4.0f) return GiveWayStart(car, pct, true);
  if (x < car->ofs_left && car->ofs_left > 4.0f) return GiveWayStart(car, pct, false);
  return 0;
}

void OthcarHamRivalLane(tagEVWORK_CAR* car, tagEVWORK_CAR* player, tagRelativeVelocityTable* vel, long d,
                        signed char min, signed char max, OnRoadPlace* wish) {
  const bool touching = (car->coli_flags & kContactCar) != 0;
  int8_t& lane = car->place.lane;
  if (d <= vel->near_distance) {
    // 1. Beside the player: past it on its own side, or out of its way when touching or behind.
    if (car->ofs_left > player->ofs_left) {
      if (d >= 0 && !touching) {
        wish->lane = int8_t(wish->lane + 1);
      } else {
        lane = int8_t(lane < max ? lane + 1 : lane - 1);
      }
    } else {
      if (d >= 0 && !touching) {
        wish->lane = int8_t(wish->lane - 1);
      } else {
        lane = int8_t(lane <= min ? lane + 1 : lane - 1);
      }
    }
    return;
  }
  // 2. Farther ahead it takes the inside of bends.
  const float r = car->othcar_ctrl.curve_r;
  if (std::fabs(r) >= 400.0f) return;
  const float m = (car->event_id % 2 == 0) ? 8.0f : 4.0f;
  if (r < 0.0f && car->ofs_left >= m) wish->lane = int8_t(wish->lane - 1);
  if (r > 0.0f && car->ofs_right <= -m) wish->lane = int8_t(wish->lane + 1);
}

// ---- 5. the drift after a hit ---------------------------------------------------------------------------------

void OthcarCrushLaneChange(tagEVWORK_CAR* car) {
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  // 1. Away from the side it was hit from, up to 12 units.
  if (ai.lane_change_reason == 11) {
    if (car->ofs_left > 0.0f && ai.lane_ofs > -12.0f) ai.lane_ofs -= 0.2f;
  } else if (ai.lane_change_reason == 12) {
    if (car->ofs_right < 0.0f && ai.lane_ofs < 12.0f) ai.lane_ofs += 0.2f;
  }
  // 2.
  ai.drift_timer = int16_t(ai.drift_timer - 1);
  if (ai.drift_timer >= 1) return;
  // 3. The drift over: a car stops where its speed rule stops it, trucks and the bus take the lane
  // they drifted into.
  ai.drift_timer = 0;
  ai.lane_change_reason = 0;
  if (SpeedClass(car) >= 3 && LinkedCabinets() <= 1) return;
  signed char min = 0, max = 5;
  getLaneMinMax(car, &min, &max);
  const int32_t lane = car->place.lane + int32_t(0.25f * ai.lane_ofs);
  car->place.lane = int8_t(std::min(std::max(lane, int32_t(min)), int32_t(max)));
  ai.lane_ofs = OffsetFromLane(car, car->place.lane);
}
