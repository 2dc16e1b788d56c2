// Traffic speed control: the speed of a traffic car is set against the player's car and the cars
// around it, so that cars ahead of the player are caught up with at the pace the road's tuning
// allows, cars close ahead do not block unfairly, faster cars from behind are not run into, and
// rivals press on.
//
//  1. tables
//  2. one step of the speed, the maximum near the player
//  3. traffic and rivals (OthcarCalcPralixSpeed) and its rules
//  4. cars behind to react to
//  5. the heart-mode rival, the weaving quest car
//
// Table speeds are km/h; car speeds units a frame (km/h x kKmh). No rule divides by a table value
// unchecked: an override row of the quests may hold a distance or speed of 0.
#include <algorithm>
#include <cmath>

#include "traffic/othcar_rules.h"

using namespace othcar_rules;

// ---- 1. tables -----------------------------------------------------------------------------------

const OtherSpec rival_decide_speed_tbl[3] = {
    {400.0f, 0.011535622f, 0.013842747f, 0.15919158f, 0.055370986f},
    {450.0f, 0.011535622f, 0.02076412f, 0.15919158f, 0.055370986f},
    {500.0f, 0.011535622f, 0.02076412f, 0.15919158f, 0.055370986f},
};
const OtherSpec slowrival_decide_speed_tbl[3] = {
    {310.0f, 0.011535622f, 0.013842747f, 0.15919158f, 0.055370986f},
    {390.0f, 0.011535622f, 0.02076412f, 0.15919158f, 0.055370986f},
    {400.0f, 0.011535622f, 0.02076412f, 0.15919158f, 0.055370986f},
};
const float othcar_decide_speed_by_curve_r_tbl[6][2] = {
    {50.0f, 280.0f}, {80.0f, 310.8f}, {100.0f, 350.2f}, {150.0f, 390.6f}, {200.0f, 410.0f}, {250.0f, 420.0f},
};
const uint16_t ham_rival_spd_by_len[16][2] = {
    {0, 0},    {0, 10},   {5, 15},   {50, 80},   {70, 140},  {100, 180}, {138, 240}, {200, 320},
    {10, 20},  {20, 30},  {20, 40},  {50, 80},   {60, 120},  {80, 180},  {100, 190}, {130, 240},
};

namespace {

constexpr float kLinkedFloor = 0.9228498f;       // 200 km/h
constexpr float kWeaveSpeed = 1.1666666f;        // 253 km/h
constexpr float kPushLimit = 2.2148395f;         // 480 km/h
constexpr int32_t kQuestRivalByLength = 14, kQuestWeave = 23;
constexpr int32_t kSwayStep = 614, kSwayLimit = 16384, kWeavePeriod = 180;

float Cruise(const tagRelativeVelocityTable* vel, uint32_t c) { return float(vel->cruise_speed[c]) * kKmh; }
float Top(const tagRelativeVelocityTable* vel, uint32_t c) { return float(vel->max_speed[c]) * kKmh; }
float Appear(const tagRelativeVelocityTable* vel) { return float(vel->appear_speed) * kKmh; }

void StartRequest(const tagEVWORK_CAR* car, SpdCtrl* req) {
  req->urgent = 0;
  req->gentle = 0;
  req->target = car->speed;
}

// d as a fraction of the far distance (1 when the row has none: every car is as far as it).
float FarRatio(long d, const tagRelativeVelocityTable* vel) {
  return vel->far_distance > 0 ? float(d) / float(vel->far_distance) : 1.0f;
}

bool PlayerCarEndsWalk(const tagEVWORK_CAR* o) { return IsPlayer(o) && GetGameMode() != kVersusMode; }

// Whether the walk over the cars behind skips `o` for `car`: a car asked to vanish, a cabinet's
// own player car (the caller ends the walk at the player outside versus), on a branch a car of the
// other fork's lanes unless `car` is near the end of its road piece.
bool SkipBehind(const tagEVWORK_CAR* car, const tagEVWORK_CAR* o) {
  if (o->othcar_ctrl.ai_flags & kOthAiVanish) return true;
  if (o->flags & kCarFlagOwnPlayer) return true;
  if (!OnCourse(car) && o->place.lane / 3 != car->place.lane / 3 &&
      car->place.cslen < MaxCsLen(car->place.road) - 15)
    return true;
  return false;
}

// The boosted rival's push: when `car` has just begun a change, the boosted rival behind it moves
// the other way.
void BoostedPush(tagEVWORK_CAR* car, tagEVWORK_CAR* o, signed char omin, signed char omax) {
  if (!IsBoosted(o)) return;
  const tagOthcarPercentTable* pct = GetOthcarPercentTbl(&o->place);
  const bool o_closed = OthcarLaneClosed(o, pct, o->place.lane);
  if (ChangingLeft(car) && o->place.lane < omax) {
    if (o->othcar_ctrl.lane_ofs > -1.0f || o_closed) StartChange(o, true);
  } else if (ChangingRight(car) && o->place.lane > omin) {
    if (o->othcar_ctrl.lane_ofs < 1.0f || o_closed) StartChange(o, false);
  }
}

// A change towards the car behind (left while it is to the left, right while to the right) is
// given up, unless the car is leaving a closed lane.
void CancelTowards(tagEVWORK_CAR* car, const tagEVWORK_CAR* o) {
  const bool o_left = o->ofs_left < car->ofs_left, o_right = o->ofs_left > car->ofs_left;
  if (!((ChangingLeft(car) && o_left) || (ChangingRight(car) && o_right))) return;
  if (OthcarLaneClosed(car, GetOthcarPercentTbl(&car->place), car->place.lane)) return;
  CancelChange(car);
}

}  // namespace

// ---- 2. one step of the speed, the maximum near the player ----------------------------------------

void othcarCtrlSpeed(tagEVWORK_CAR* car, SpdCtrl* ctrl, float rate, const OtherSpec* spec) {
  const float v = car->speed, t = ctrl->target;
  if (t > 1.2f * v) {
    car->speed = std::min(v + spec->strong_acc * rate, t);
  } else if (t > v) {
    car->speed = std::min(v + (ctrl->urgent ? spec->strong_acc : spec->acc) * rate, t);
  } else {
    const bool strong = ctrl->urgent || (t < 0.8f * v && !ctrl->gentle);
    car->speed = std::max(v - (strong ? spec->strong_dec : spec->dec) * rate, t);
  }
}

float getMaxSpeed(tagEVWORK_CAR* car, tagEVWORK_CAR* player, long d, tagRelativeVelocityTable* vel) {
  const uint32_t c = SpeedClass(car);
  // 1. 1 up to slow_distance ahead, falling to 0 at far_distance; a row whose slow distance is not
  // below its far distance has no slope: 1 up to slow_distance, 0 beyond.
  const long far = vel->far_distance, slow = vel->slow_distance;
  float r;
  if (far > slow) {
    r = float(far - slow - std::max(d - slow, 0L)) / float(far - slow);
    r = std::max(r, 0.0f);
  } else {
    r = d <= slow ? 1.0f : 0.0f;
  }
  // 2.
  float top = float(vel->max_speed[c]);
  if (c > 2) top += othcar_near_velocity_offset * r;
  const float cruise = Cruise(vel, c);
  const float cap1 = (top * kKmh - cruise) * r + cruise;
  // 3.
  double s = double(r) * (1.1 - std::fabs(double(car->ofs_left) - double(player->ofs_left)) / 12.0);
  s = std::min(std::max(s, 0.0), 1.0);
  // 4.
  const float lo = float(vel->min_rate[c]) * player->speed / 100.0f;
  float cap2 = (float(vel->max_rate[c]) * player->speed / 100.0f - lo) * float(s) + lo;
  cap2 = std::max(cap2, cruise);
  // 5.
  return std::min(cap1, cap2);
}

// ---- 3. traffic and rivals ---------------------------------------------------------------------------

tagEVWORK_CAR* getLastPlayer() {
  tagEVWORK_CAR* last = nullptr;
  for (int32_t ev = EV_CAR01; ev <= EV_CAR01 + 3; ++ev) {
    tagEVWORK_CAR* c = CarOfEvent(ev);
    if (CheckEventOpen(ev) != 2 || !(c->flags & kCarFlagOwnPlayer)) continue;
    if (!last || c->total_cslen < last->total_cslen) last = c;
  }
  return last ? last : Player();
}

void OthcarCalcPralixSpeed(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel) {
  // 1.
  tagEVWORK_CAR* player = Player();
  const long d = othcarCalcCsLenDiff(&car->place, &player->place);
  const bool linked = LinkedVersus();
  const tagEVWORK_CAR* ref = linked ? getLastPlayer() : player;
  const uint32_t c = SpeedClass(car);
  const bool rival = (car->flags & kCarFlagRival) != 0;
  car->brake = 0;
  bool full = false;
  float rate = -1.0f;
  SpdCtrl req;
  StartRequest(car, &req);
  // 2. The target: the first case that holds.
  const tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  if (ai.hit_flag && ai.drift_timer <= 0 && c >= 3 && LinkedCabinets() <= 1) {
    req.target = 0.0f;  // a. the hit car stops
    req.gentle = 1;
    full = true;
  } else if (rival && (car->coli_flags & kContactCar) && car->car_id4 == EV_CAR01) {
    req.target = Top(vel, c);  // b.
  } else if (rival && IsBoosted(car)) {
    req.target = (float(vel->max_speed[c]) + 20.0f) * kKmh;  // c.
  } else if (!linked && (ref->follow_car == car || d < 0)) {
    req.target = Appear(vel);  // d.
  } else if (!linked && d >= 0 && d < vel->near_distance && LanesApart(car, player) >= 2) {
    req.target = Appear(vel);  // e.
  } else if (Crashing(player)) {
    req.target = Top(vel, c);  // f.
    if (rival && !IsBoosted(car)) {
      for (int32_t& slot : rvlcar_boost_id)
        if (slot == -1) slot = car->event_id;
    }
  } else if (d >= vel->far_distance) {
    if (!OthcarCtrlDistance(car, d, pct, vel, &req)) ctrlFarAreaSpd(car, d, vel, &req);  // g.
  } else {
    if (!OthcarCtrlDistance(car, d, pct, vel, &req) && !ctrlDensity(car, vel, d, &req)) req.target = 0.0f;  // h.
    req.gentle = 1;
    req.urgent = 0;
    req.target = std::max({req.target, Appear(vel), getMaxSpeed(car, player, d, vel)});
  }
  // 3. The rate.
  if (d > vel->far_distance || full) {
    rate = 1.0f;
  } else if (d >= 0 && d <= 3 && req.target > car->speed) {
    rate = (0.2f * FarRatio(d, vel) + 0.8f) * (1.1f - std::fabs(car->ofs_left - player->ofs_left) / 12.0f);
    rate = std::min(std::max(rate, 0.0f), 1.0f);
  } else if (d > 0 && d < vel->near_distance && car->speed > req.target) {
    if (!linked) rate = 1.0f;
  }
  // 4.
  if (d <= vel->far_distance && rate < 0.25f) {
    const float cruise = Cruise(vel, c);
    if (cruise > 0.0f && car->speed < cruise && car->speed < req.target) {
      rate = (car->speed / cruise) * (car->speed / cruise);
    } else {
      rate = 1.0f;
    }
    rate *= float(std::max(d, 0L)) * 0.75f * (vel->far_distance > 0 ? 1.0f / float(vel->far_distance) : 0.0f) + 0.25f;
  }
  // 5. A car just ahead in the player's lane slows very gently.
  if (LanesApart(car, player) == 0 && d >= 0 && d <= 3 && car->speed > req.target) {
    req.gentle = 1;
    req.urgent = 0;
    rate = 0.05f;
  }
  // 6.
  othcarCtrlSpeed(car, &req, rate, &othcar_decide_speed_by_kind_tbl[c]);
  // 7. In a linked race no traffic car runs below 200 km/h.
  if (linked && car->speed < kLinkedFloor) car->speed = kLinkedFloor;
}

void ctrlFarAreaSpd(tagEVWORK_CAR* car, long d, tagRelativeVelocityTable* vel, SpdCtrl* req) {
  const tagEVWORK_CAR* player = Player();
  const uint32_t c = SpeedClass(car);
  const float cruise = Cruise(vel, c);
  // 1. How many cars of the chain ahead of the player come before this one.
  const int32_t n = vel->ahead_count;
  int32_t k = 0;
  if (n > 0 && d >= vel->near_distance) {
    while (k < n && k < kOthcarCars && rvcf_list[k] && rvcf_list[k] != car) ++k;
  }
  // 2.
  if (n > 0 && k < n && player->speed > cruise) {
    // d >= far_distance here; a row without a far distance leaves the cruise speed.
    req->target = d > 0 ? float(vel->far_distance) * cruise / float(d) : cruise;
    req->target = std::max(req->target, Appear(vel));
    if (req->target > car->speed) {
      req->urgent = 1;
      req->gentle = 0;
    } else {
      req->gentle = 1;
      req->urgent = 0;
    }
  } else {
    req->target = cruise;
    req->gentle = 1;
  }
  // 3. A rival never slows here.
  if (c == 5) req->target = std::max(req->target, car->speed);
}

int32_t ctrlDensity(tagEVWORK_CAR* car, tagRelativeVelocityTable* vel, long d, SpdCtrl* req) {
  tagEVWORK_CAR* player = Player();
  // 1. The cars of the chain ahead of the player before this one (players' cars not counted).
  int32_t n = 0;
  for (int32_t i = 0; i < kOthcarCars && n < vel->density_count; ++i) {
    const tagEVWORK_CAR* e = rvcf_list[i];
    if (!e || e == car) break;
    if (e->flags & kCarFlagOwnPlayer) continue;
    ++n;
  }
  // 2. The player on the throttle: the rule gives up, except for a car at the end of a full chain,
  // well aside of the player.
  if (player->accel > 203) {
    if (!(n == vel->density_count && player->follow_car != car && LanesApart(car, player) >= 2)) return 0;
  }
  // 3.
  const tagEVWORK_CAR* b = car->follow_car;
  float t = (b && b->speed > player->speed) ? 1.05f * b->speed : 1.05f * player->speed;
  t = std::min(t, getMaxSpeed(car, player, d, vel));
  req->target = std::max(t, Cruise(vel, SpeedClass(car)));
  return 1;
}

int32_t OthcarCtrlDistance(tagEVWORK_CAR* car, long d, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel,
                           SpdCtrl* req) {
  // 1.
  if (tagEVWORK_CAR* o = searchNearestOthcar(car, d, vel)) {
    ctrlDistance(car, o, d, pct, vel, req);
    return 1;
  }
  // 2.
  tagEVWORK_CAR* o = searchAlternateOthcar(car, d, vel);
  if (!o) return 0;
  const int32_t t = SpeedClass(car) == 0 ? 1 : 0;
  if (getCarDistance(car, o) < 4.0f) return 0;
  if (LanesApart(car, o) > t &&
      (o->speed > car->speed || car->speed > 0.7f * getMaxSpeed(car, Player(), d, vel)))
    return 0;
  ctrlDistance(car, o, d, pct, vel, req);
  return 1;
}

// ---- 4. cars behind to react to -------------------------------------------------------------------------

tagEVWORK_CAR* searchNearestOthcar(tagEVWORK_CAR* car, long d, tagRelativeVelocityTable* vel) {
  const float m = getMaxSpeed(car, Player(), d, vel);
  int32_t n = 0;
  if (SpeedClass(car) == 0) {
    n = 2;
  } else if ((narrowest_width + 0.5f) * 0.25f > 3.0f) {
    n = 1;
  }
  const float reach = float(long(vel->follow_distance) * (d / 50 + 1));
  for (int32_t i = 0; i <= n; ++i) {
    int32_t guard = 0;
    for (tagEVWORK_CAR* o = car->follow_car; o && guard < kOthcarCars; o = o->follow_car, ++guard) {
      if (PlayerCarEndsWalk(o)) break;
      if (SkipBehind(car, o)) continue;
      if (LanesApart(car, o) > i) continue;
      if (o->speed > car->speed || car->speed > 0.7f * m) {
        const float e = getCarDistance(car, o);
        if ((LanesApart(car, o) == 0 || e > 4.0f) && e < reach) return o;
      }
    }
  }
  return nullptr;
}

tagEVWORK_CAR* searchAlternateOthcar(tagEVWORK_CAR* car, long d, tagRelativeVelocityTable* vel) {
  if (d >= vel->far_distance) return nullptr;
  int32_t guard = 0;
  for (tagEVWORK_CAR* o = car->follow_car; o && guard < kOthcarCars; o = o->follow_car, ++guard) {
    if (PlayerCarEndsWalk(o)) break;
    if (SkipBehind(car, o) || IsBoosted(o)) continue;
    if (getCarDistance(car, o) > 4.0f && othcarCalcCsLenDiff(&car->place, &o->place) <= 2) return o;
  }
  return nullptr;
}

void ctrlDistance(tagEVWORK_CAR* car, tagEVWORK_CAR* o, long d, tagOthcarPercentTable* pct,
                  tagRelativeVelocityTable* vel, SpdCtrl* req) {
  // 1.
  const uint32_t c = SpeedClass(car);
  float t = std::max(o->speed, Cruise(vel, c));
  const float m = getMaxSpeed(car, Player(), d, vel);
  const float reach = float(vel->follow_distance) * (GetGameMode() == kVersusMode ? 1.2f : 1.0f);
  signed char omin = 0, omax = 5;
  getLaneMinMax(o, &omin, &omax);
  const bool boosted = IsBoosted(o);
  // 2. Close behind in the same lane and faster: match its pace over the gap, then make way.
  const float e = getCarDistance(car, o);
  if (e > 4.0f && e < reach && o->speed > car->speed && LanesApart(car, o) == 0) {
    const float diff = o->speed - car->speed;
    long n = diff < kEps ? 32767 : long(e / diff);
    if (GetGameMode() == kVersusMode) n -= 30;
    car->speed += (1.05f * o->speed - car->speed) / float(std::max(n, 1L));
    car->speed = std::min(car->speed, kPushLimit + kKmh * othcar_near_velocity_offset);
    if (!(car->speed > 0.7f * m || boosted)) return;
    if (ChangingLanes(o)) return;
    if (!ChangingLanes(car)) {
      giveway(car, o, pct, vel);
      BoostedPush(car, o, omin, omax);
    }
    CancelTowards(car, o);
    return;
  }
  // 3.
  t *= 1.05f;
  const float w = c == 0 ? 8.0f : 4.0f;
  if (o->speed > t || t > 0.7f * m || boosted) {
    const float dx = car->ofs_left - o->ofs_left;  // > 0: this car right of o
    const bool converging = (dx > 0.0f && dx <= w && (ChangingLeft(car) || ChangingRight(o))) ||
                            (dx < 0.0f && -dx <= w && (ChangingRight(car) || ChangingLeft(o)));
    if (LanesApart(car, o) >= 1 && !converging) {
      t = std::min(m, 1.05f * o->speed);
      req->urgent = 1;
    } else if (!ChangingLanes(o)) {
      if (!ChangingLanes(car)) {
        if (giveway(car, o, pct, vel) == 1) {
          BoostedPush(car, o, omin, omax);
        } else {
          t = 1.05f * o->speed;
        }
      }
      CancelTowards(car, o);
    }
  }
  // 4.
  if (car->coli_flags & kContactAny) car->brake = 1;
  if (t > car->speed) req->urgent = 1;
  req->target = t;
}

void OthcarDecideSpeedByDist(tagEVWORK_CAR* car, tagRelativeVelocityTable* vel, float* target) {
  const tagEVWORK_CAR* a = car->lead_car;
  if (!a) return;
  if (getCarDistance(a, car) < float(vel->follow_distance) && car->speed > a->speed) *target = std::min(*target, a->speed);
  const tagEVWORK_CAR* b = a->lead_car;
  if (b && getCarDistance(b, a) < float(vel->follow_distance) && a->speed > b->speed)
    *target = std::min(*target, b->speed);
}

// ---- 5. the heart-mode rival, the weaving quest car ---------------------------------------------------------

int32_t GetHamRivalSpd(const tagEVWORK_CAR* car) {
  if (GetNowHeartCalcMode() != kQuestRivalByLength) return 2;
  const HeartLineStruct* start = getCurrentHeartStartLineStruct();
  const uint32_t index = car->othcar_ctrl.quest_rival;
  if (!start || index > 15) return 2;
  const uint16_t l = uint16_t(car->place.cslen - int32_t(start->len));
  if (l <= ham_rival_spd_by_len[index][0]) return 2;
  if (l <= ham_rival_spd_by_len[index][1]) return 1;
  return 0;
}

void OthcarCalcHamRivalSpeed(tagEVWORK_CAR* car, tagOthcarPercentTable*, tagRelativeVelocityTable* vel) {
  tagEVWORK_CAR* player = Player();
  const uint32_t c = SpeedClass(car);
  const long d = othcarCalcCsLenDiff(&car->place, &player->place);
  // 1.
  const int32_t g = GetHamRivalSpd(car);
  const OtherSpec* spec = HAM_GetRivalCarMaxSpdType() == 1 ? &slowrival_decide_speed_tbl[g] : &rival_decide_speed_tbl[g];
  car->brake = 0;
  float f = 1.0f;
  SpdCtrl req;
  StartRequest(car, &req);
  // 2.
  const tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  if (ai.hit_flag && ai.drift_timer <= 0 && LinkedCabinets() <= 1) {
    req.target = 0.0f;  // a. (raised to the appearance speed below)
    req.gentle = 1;
  } else if (Crashing(player) || player->place.lane < 0) {
    req.target = std::max(Top(vel, c), car->speed);  // b.
    f = Crashing(player) ? 0.5f : 0.2f;
  } else if (g > 0) {
    req.target = std::max(Top(vel, c), car->speed);  // c.
  } else {
    // d. Its cruise speed, slower on bends, held behind the cars ahead.
    req.target = Cruise(vel, c);
    const float r = std::fabs(ai.curve_r);
    for (int i = 0; i < 5; ++i) {
      const float r0 = othcar_decide_speed_by_curve_r_tbl[i][0], r1 = othcar_decide_speed_by_curve_r_tbl[i + 1][0];
      if (r0 <= r && r < r1) {
        const float t = (r1 - r) / (r1 - r0);
        const float v = t * othcar_decide_speed_by_curve_r_tbl[i][1] + (1.0f - t) * othcar_decide_speed_by_curve_r_tbl[i + 1][1];
        if (req.target > v * kKmh) {
          req.target = v * kKmh;
          req.urgent = 1;
          req.gentle = 0;
        }
        break;
      }
    }
    OthcarDecideSpeedByDist(car, vel, &req.target);
    const float e = getCarDistance(car, player);
    if (e < -50.0f) {
      req.target *= 1.2f;  // catch up
    } else if (e < -4.0f) {
      // Close behind the player in its lane and faster than 0.95 of its speed: hold back behind it.
      const float hold = 0.95f * player->speed;
      if (std::fabs(car->ofs_left - player->ofs_left) <= 4.0f && car->speed > hold) req.target = std::min(req.target, hold);
    }
  }
  // 3.
  req.target = std::max(req.target, Appear(vel));
  // 4.
  if (d >= 0 && d < vel->far_distance && g <= 0) {
    if (car->speed > req.target) {
      if (LanesApart(car, player) == 0 && d <= 3) {
        f *= 0.05f;
        req.gentle = 1;
      } else {
        f *= std::min(float(d) / 3.0f, 1.0f);
      }
    } else if (player->speed > 0.01f) {
      f *= std::min(std::max(1.5f - car->speed / player->speed, 0.25f), 1.0f);
    }
  }
  // 5.
  othcarCtrlSpeed(car, &req, f, spec);
}

void OthcarGetObakeAction(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel) {
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  // 1.
  if (car->crash_left <= 0.0f) car->speed = kWeaveSpeed;
  if (ai.lane_change_timer > 0) {
    // 2. Leaning into the change.
    if (ChangingLeft(car) && ai.sway_angle > -kSwayLimit) {
      ai.sway_angle = int16_t(ai.sway_angle - kSwayStep);
    } else if (ChangingRight(car) && ai.sway_angle < kSwayLimit) {
      ai.sway_angle = int16_t(ai.sway_angle + kSwayStep);
    }
    --ai.lane_change_timer;
    OthcarChangeLane(car, pct, vel);
  } else {
    // 3. Upright again, and a new change every 180 frames: away from an edge, else on the way it
    // last went.
    if (std::abs(int32_t(ai.sway_angle)) <= kSwayStep - 1) {
      ai.sway_angle = 0;
    } else {
      ai.sway_angle = int16_t(ai.sway_angle + (ai.sway_angle > 0 ? -kSwayStep : kSwayStep));
    }
    if (uint16_t(ai.sway_frames) % kWeavePeriod == 0) {
      int32_t dir = 0;  // -1 left, +1 right
      if (car->ofs_right >= -4.0f) {
        dir = -1;
        ai.lane_change_reason = 20;
      } else if (car->ofs_left <= 4.0f) {
        dir = 1;
        ai.lane_change_reason = 21;
      } else if (ai.lane_change_reason == 20) {
        dir = -1;
      } else if (ai.lane_change_reason == 21) {
        dir = 1;
      }
      const bool closed = OthcarLaneClosed(car, pct, car->place.lane);
      if ((dir < 0 && (ai.lane_ofs < 1.0f || closed)) || (dir > 0 && (ai.lane_ofs > -1.0f || closed)))
        StartChange(car, dir > 0);
    }
  }
  // 4.
  ai.sway_frames = int16_t(ai.sway_frames + 1);
}
