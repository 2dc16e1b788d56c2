// Cars against cars (see car/coli_car.h).
//
//  1. tables
//  2. frame passes
//  3. swept box test
//  4. push-out
//  5. reactions, sounds and the speed exchange
//  6. hit sides
#include "car/coli_car.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cabinet/bookkeeping.h"
#include "car/car_coli.h"
#include "car/coli.h"
#include "car/drive_util.h"
#include "core/event.h"
#include "core/mode.h"
#include "link/link.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "sound/sound.h"
#include "traffic/traffic.h"

using drive::Add;
using drive::Dot;
using drive::Length;
using drive::Scale;
using drive::Sub;

// ---------------------------------------------------------------------------------------------
// 1. Tables
// ---------------------------------------------------------------------------------------------

const float pushout_ratio_tbl_by_spd_type[7][7] = {
    {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.8f, 0.0f}, {1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.8f, 0.0f},
    {1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.8f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.9f, 0.0f},
    {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.9f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.9f, 0.0f},
    {0.2f, 0.2f, 0.2f, 0.1f, 0.1f, 0.5f, 0.0f},
};
// Both limits are in km/h and go through Kmh before any comparison. The tests are strict, so a
// closing speed of exactly 80 km/h still counts as the slow band and exactly 280 km/h as the
// middle one.
const float crush_speed[2] = {80.0f, 280.0f};
const float crush_speed_old[2] = {80.0f, 280.0f};
const float crush_spd_exchange[3] = {1.0f, 0.9f, 0.8f};
const float crush_spd_exchange_old[3] = {1.0f, 0.9f, 0.7f};
// Indexed by SetCollisionExchangeSpeedSub: entry 0 for a player-driven car, 1 for a car of speed
// class 3 or more, 2 for a light one. It scales how much of the speed difference that car takes
// on.
const float exchange_speed_tbl_by_othcar_kind[3] = {1.0f, 0.7f, 0.1f};
// Two entries for each contact pair 1 to 4, the first for a car that is not light, the second for
// a light one. Pair 3 on a light car reads index (3 - 1) * 2 + 1 = 5, motion 14; on a heavier car
// index 4, motion 10.
const int32_t crush_motion_tbl_by_othcar_kind[8] = {0, 14, 2, 14, 10, 14, 12, 14};
// One row of four for each reaction level; the sound functions index it as level * 4 + column.
// Level 3 with column 1 gives index 13, sound 0x1000C.
const uint32_t se_list[16] = {
    0x1001F, 0x1000A, 0x1000D, 0x10036,  // level 0
    0x10020, 0x1000B, 0x1000E, 0x10037,  // level 1
    0x10020, 0x1000B, 0x1000E, 0x10037,  // level 2
    0x10021, 0x1000C, 0x1000F, 0x1003E,  // level 3
};

namespace {

constexpr float kTiny = 1.1920929e-7f;
constexpr float kStill = 0.0001f;  // a crash-motion or stiff time at most this has run out
constexpr int kCars = EV_CAR24 - EV_CAR01 + 1;
// The kCarColi constants are bits of the 32-bit condition word. coli_flags holds that word's third
// byte and branch_flags its top byte, hence the shifts by 16 and 24. Tests on GetCarCondFlag use
// the unshifted constants, tests on the byte fields these ones.
constexpr uint8_t kPushed = kCarColiCarPushed >> 16;
constexpr uint8_t kWall = kCarColiWall >> 16;
constexpr uint8_t kCrashed = kCarColiCrashed >> 16;
constexpr uint8_t kPushedOther = kCarColiPushedOther >> 16;
constexpr uint8_t kExamined = kCarColiHitExamined >> 16;
constexpr uint8_t kExchanged = kCarSpeedExchanged >> 24;
constexpr int32_t kQuestRam = 23;  // the heart-mode quest whose cars are rammed out of the way

float Kmh(float kmh) { return kmh * kKmhToUnits; }
_D3DVECTOR3 V(const float* p) { return _D3DVECTOR3{p[0], p[1], p[2]}; }
void Put(float* p, _D3DVECTOR3 v) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

bool Running(int slot) { return CheckEventOpen(EV_CAR01 + slot) == 2; }
tagEVWORK_CAR* RunningCar(int32_t event) {
  if (event < EV_CAR01 || event > EV_CAR24 || !Running(event - EV_CAR01)) return nullptr;
  return &evwork_car[event - EV_CAR01];
}
bool IsPlayerCar(const tagEVWORK_CAR* car) { return car == &evwork_car[0]; }

bool PlayerDriven(const tagEVWORK_CAR* c) { return (c->flags & kCarPlayer) != 0; }
bool Remote(const tagEVWORK_CAR* c) { return (c->flags & kCarRemote) != 0; }
// A player's car of another cabinet.
bool OtherCabinetsPlayer(const tagEVWORK_CAR* c) { return PlayerDriven(c) && Remote(c); }
bool InCrash(const tagEVWORK_CAR* c) { return c->crash_left > kStill || c->stiff_left > kStill; }
bool RamQuest() { return GetGameMode() == 2 && GetNowHeartCalcMode() == kQuestRam; }

// A kind with no table row yields a default row instead of null, so the helpers below can read it
// unchecked. TakesPart drops such cars from the main pass, but ColiCar_CheckVsAdv has no such
// filter and relies on the fallback.
const tagOthcarInfo& Info(const tagEVWORK_CAR* c) {
  static const tagOthcarInfo none{};
  const tagOthcarInfo* row = GetOthcarInfoTable(c->kind);
  return row ? *row : none;
}
// The minimum is taken unsigned, so anything outside 0 to 6, a negative value included, becomes 6
// and the result always fits the 7 by 7 push-out table.
int32_t SpeedType(const tagEVWORK_CAR* c) { return int32_t(std::min<uint32_t>(Info(c).speed_class, 6)); }
bool Light(const tagEVWORK_CAR* c) { return SpeedType(c) <= 2; }
// The display offset is added because BeginCar slides the boxes by it; without it a shifted box
// could reach past the circle used for the first distance test.
float Radius(const tagEVWORK_CAR* c) { return std::fabs(c->disp_offset) + Info(c).view_radius; }
int32_t Boxes(const tagEVWORK_CAR* c) { return std::min<int32_t>(c->box_count, 2); }

// Takes part in the car pass: not a ghost, in the traffic's reach and not held back.
bool TakesPart(tagEVWORK_CAR* c) {
  const uint32_t word = GetCarCondFlag(c);
  const uint32_t all = kCarPlayer | kCarRemote | kCarColiScripted;
  // The last flag test rejects a car only when it is player-driven, remote and scripted all at
  // once; any one or two of these bits alone leave it in the pass.
  return !(c->flags & kCarGhost) && CarFallValue(c) >= -130.0f && CarEntryCounter(c) <= 10 &&
         CarHoldCounter(c) <= 0 && (word & all) != all && GetOthcarInfoTable(c->kind) != nullptr;
}

// The part of (a's move - b's move) along the line from a to b.
_D3DVECTOR3 ClosingMove(const tagEVWORK_CAR* a, const tagEVWORK_CAR* b) {
  // With a moving 5 and b moving 2 along the line from a to b, the result is 3 along that line.
  // Callers take its length, which loses the sign, so parting cars look like closing ones unless
  // the caller tests the direction itself. Cars at the same point give zero rather than a division
  // by zero.
  const _D3DVECTOR3 d = Sub(V(b->pos), V(a->pos));
  const float l = Length(d);
  if (l <= 0.0f) return _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  const _D3DVECTOR3 u = Scale(d, 1.0f / l);
  return Scale(u, Dot(Sub(V(a->move), V(b->move)), u));
}

// Angles to radians.
float R(int16_t a) { return drive::Rad(a); }

// The car's placement, its crash-motion yaw and, for a second box, its second section.
void PushCarToWorld(const tagEVWORK_CAR* c, int32_t box, bool prev) {
  // The steps here are those of PushWorldToCar inverted and in reverse order, so a change to one
  // must be mirrored in the other. The crash yaw is the current one even for the previous
  // placement, and it is passed without R because it is not an int16 angle.
  const float* pos = prev ? c->old_pos : c->pos;
  mxTranslate(pos[0], pos[1], pos[2]);
  mxRotateY(R(prev ? c->old_yaw : c->yaw));
  mxRotateX(R(prev ? c->old_pitch : c->pitch));
  mxRotateZ(R(prev ? c->old_roll : c->roll));
  mxRotateY(c->crash_ang[1]);
  if (box == 1) mxMultiMatrix(prev ? &c->traffic_fields.trailer_matrix_old : &c->trailer_matrix);
  mxScale(1.0f, 1.0f, -1.0f);  // box front toward the car's -z
}

void PushWorldToCar(const tagEVWORK_CAR* c, int32_t box, bool prev) {
  const float* pos = prev ? c->old_pos : c->pos;
  mxScale(1.0f, 1.0f, -1.0f);
  if (box == 1) {
    // The second section's matrix is inverted on its own stack level, so the half-built
    // world-to-car matrix underneath is left alone until the inverse is multiplied in.
    _D3DMATRIX inv;
    mxPushLoadMatrix(prev ? &c->traffic_fields.trailer_matrix_old : &c->trailer_matrix);
    mxInvertMatrix();
    mxGetMatrix(&inv);
    mxPopMatrix();
    mxMultiMatrix(&inv);
  }
  mxRotateY(-c->crash_ang[1]);
  mxRotateZ(-R(prev ? c->old_roll : c->roll));
  mxRotateX(-R(prev ? c->old_pitch : c->pitch));
  mxRotateY(-R(prev ? c->old_yaw : c->yaw));
  mxTranslate(-pos[0], -pos[1], -pos[2]);
}

// B's box j into A's box i.
void BoxToBox(_D3DMATRIX* out, const tagEVWORK_CAR* a, int32_t i, const tagEVWORK_CAR* b, int32_t j, bool prev) {
  // Both cars use old placements or both use current ones. The difference between the two
  // resulting matrices is therefore the relative movement of the frame, which lets the swept test
  // treat box A as standing still.
  mxPushUnitMatrix();
  PushWorldToCar(a, i, prev);
  PushCarToWorld(b, j, prev);
  mxGetMatrix(out);
  mxPopMatrix();
}

// Box i of the car into the world, as it stands now.
void BoxToWorld(_D3DMATRIX* out, const tagEVWORK_CAR* c, int32_t box) {
  mxPushUnitMatrix();
  PushCarToWorld(c, box, false);
  mxGetMatrix(out);
  mxPopMatrix();
}

// Points are row vectors, so the translation sits in the fourth row. Vector below leaves that row
// out, as directions must turn with the car but not shift.
_D3DVECTOR3 Point(const _D3DMATRIX& m, _D3DVECTOR3 p) {
  return _D3DVECTOR3{p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
                     p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}
_D3DVECTOR3 Vector(const _D3DMATRIX& m, _D3DVECTOR3 p) {
  return _D3DVECTOR3{p.x * m._11 + p.y * m._21 + p.z * m._31, p.x * m._12 + p.y * m._22 + p.z * m._32,
                     p.x * m._13 + p.y * m._23 + p.z * m._33};
}

// Edge has to be reset along with hit, because the hit-side functions at the end look at edge
// alone. Contact and corner keep old values, so they may be read only when hit is set.
void ClearSquare(COLI_SHAPE_COLI_RES_SQUARE* sq) {
  sq->any_hit = 0;
  for (COLI_SHAPE_COLI_RES& r : sq->res) {
    r.other = nullptr;
    r.hit = 0;
    r.edge = kEdgeNone;
  }
}

// The arc centres' x from the box's sides and radius.
void ArcCentres(tagCarColiBoxShape* s) {
  // The arc runs through both ends of a side. With front - back = 6 and r = 5, half is 3 and h is
  // 4, so a right side at x = 1 has its centre at -3. The absolute value keeps the root real when
  // r is shorter than half the box.
  const COLI_SHAPE_BOX& b = s->box;
  const float half = (b.front - b.back) / 2.0f;
  const float h = std::sqrt(std::fabs(b.r * b.r - half * half));
  s->arc_right[0] = b.right - h;
  s->arc_left[0] = b.left + h;
}

// Step 2 of the passes: the frame's state cleared, each box saved and shifted forward by the
// display offset. `timers` also counts the pass's timers and drops a finished linked car.
void BeginCar(tagEVWORK_CAR* c, bool timers) {
  // The wall bit is deliberately absent from this mask: the pair loop reads it to decide whether a
  // car can give way, so it must survive the reset.
  c->coli_flags &= uint8_t(~(kPushed | kCrashed | kPushedOther | kExamined));
  c->branch_flags &= uint8_t(~kExchanged);
  c->car_id4 = kEventNone;
  c->pl_partner = kEventNone;
  if (timers) {
    if (c->coli_word > 0) --c->coli_word;
    if (c->pl_partner_timer > 0) --c->pl_partner_timer;
    // A link lasts only while the linked car is running and still has crash-motion time left.
    const tagEVWORK_CAR* link = RunningCar(c->crash_link);
    if (!link || link->crash_left <= kStill) c->crash_link = kEventNone;
  }
  for (int b = 0; b < 2; ++b) {
    tagCarColiBoxSlot& slot = c->coli_box.slot[b];
    ClearSquare(&slot.result[0]);
    ClearSquare(&slot.result[1]);
    std::fill(std::begin(slot.corner_hit), std::end(slot.corner_hit), 0);
    // The shape is saved before it is shifted, and EndCar puts it back. Each BeginCar needs its
    // EndCar, or the offset would be added again every frame and the boxes would creep forward.
    c->coli_box.saved[b] = slot.shape;
    if (b < Boxes(c) && c->disp_offset > kTiny) {
      slot.shape.box.front += c->disp_offset;
      slot.shape.box.back += c->disp_offset;
      ArcCentres(&slot.shape);
    }
  }
}

void EndCar(tagEVWORK_CAR* c) {
  for (int b = 0; b < 2; ++b) c->coli_box.slot[b].shape = c->coli_box.saved[b];
}

// Step 3c: which boxes of the pair may touch, by the crash-motion heights.
bool BoxInReach(const tagEVWORK_CAR* box_owner, int32_t box, const tagEVWORK_CAR* other) {
  // Half the other car's radius stands in for its lower reach. With a box top of 1.5 and a radius
  // of 4, a car thrown up by 3.5 is still tested (3.5 - 2 = 1.5), one at 3.6 passes over.
  return other->crash_ofs[1] - Radius(other) / 2.0f <= box_owner->coli_box.slot[box].shape.box.top;
}

// The swept test of one box pair both ways; results into the struck car's slot. 1 on a hit.
struct PairHit {
  COLI_SHAPE_COLI_RES_SQUARE in_a, in_b;  // B's corners in A's box, A's corners in B's box
  bool any = false;
};
// Both directions are tried even after a hit, since either car's corner may be the deeper one and
// push_out_by_time compares the two. The result index is the other car's box, so a later car
// hitting with the same box number replaces the earlier record; `other` tells whose it is.
PairHit TestPair(tagEVWORK_CAR* a, int32_t i, tagEVWORK_CAR* b, int32_t j) {
  PairHit h;
  ClearSquare(&h.in_a);
  ClearSquare(&h.in_b);
  if (coli_car_to_car_by_time(&h.in_a, a, i, b, j)) {
    a->coli_box.slot[i].result[j] = h.in_a;
    h.any = true;
  }
  if (coli_car_to_car_by_time(&h.in_b, b, j, a, i)) {
    b->coli_box.slot[j].result[i] = h.in_b;
    h.any = true;
  }
  return h;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Frame passes
// ---------------------------------------------------------------------------------------------

void ColiCar_CheckPl2Oth() {
  // 1. The player's drift timer and bumped-motion request.
  if (Running(0)) {
    // The timer is held at 60 while the slide lasts and counts down afterwards, so a positive
    // value means the player is drifting or was within the last 60 passes.
    tagEVWORK_CAR& pl = evwork_car[0];
    const int32_t slip = std::abs(int32_t(pl.rear_slip));
    if (pl.kmh >= 100 && slip >= 1025 && slip <= 16383) {
      pl.coli_drift_timer = 60;
    } else if (pl.coli_drift_timer > 0) {
      --pl.coli_drift_timer;
    }
    pl.bump_request = 0;
    pl.bump_partner = kEventNone;
  }
  // 2.
  bool part[kCars];
  // All cars are reset before the first pair is tested, because a hit writes into both cars;
  // resetting inside the pair loop would wipe what earlier pairs recorded. Cars that sit out are
  // reset too, so they keep no old records.
  for (int n = 0; n < kCars; ++n) {
    part[n] = false;
    if (!Running(n)) continue;
    BeginCar(&evwork_car[n], true);
    part[n] = TakesPart(&evwork_car[n]);
  }
  // 3.
  const MainMode mode = GetCurrentMode();
  // In other modes overlapping cars are still pushed apart, but nothing reacts, sounds or trades
  // speed.
  const bool reacts = mode == MODE_GAME || mode == MODE_ADVERTISE;
  for (int an = 0; an < kCars; ++an) {
    if (!part[an]) continue;
    tagEVWORK_CAR* a = &evwork_car[an];
    tagEVWORK_CAR* partner = nullptr;
    for (int bn = an + 1; bn < kCars; ++bn) {
      if (!part[bn]) continue;
      tagEVWORK_CAR* b = &evwork_car[bn];
      // a.
      if (Length(Sub(V(b->pos), V(a->pos))) >= Radius(a) + Radius(b)) continue;
      // Being close in space is not enough: the pair's course positions must also differ by at
      // least -2 and less than 60.
      const int32_t diff = othcarCalcCsLenDiff(&b->place, &a->place);
      if (diff < -2 || diff >= 60) continue;
      // b.
      const float sum = a->speed + b->speed;
      // s is the share of the push that a takes, b taking 1 - s. The table is a lower bound: class
      // 0 against class 3 gives 0, but at speeds 30 and 10 the ratio 10 / 40 lifts it to 0.25.
      float s = pushout_ratio_tbl_by_spd_type[SpeedType(a)][SpeedType(b)];
      // Two standing cars share by the table alone.
      if (sum > 0.0f) s = std::max(b->speed / sum, s);
      // A car already against a wall has nowhere to go, so the other one takes the whole push.
      if (b->coli_flags & kWall) s = 1.0f;
      // c, d.
      for (int32_t i = 0; i < Boxes(a); ++i) {
        if (!BoxInReach(a, i, b)) continue;
        for (int32_t j = 0; j < Boxes(b); ++j) {
          if (!BoxInReach(b, j, a)) continue;
          const PairHit h = TestPair(a, i, b, j);
          if (!h.any) continue;
          // A first touch only starts the timer; the partner is named when another hit comes while
          // it still runs. BeginCar clears the partner each pass, so it stands only for renewed
          // contact.
          if (PlayerDriven(b)) {
            if (a->pl_partner_timer > 0) a->pl_partner = b->event_id;
            a->pl_partner_timer = 60;
          }
          if (PlayerDriven(a)) {
            if (b->pl_partner_timer > 0) b->pl_partner = a->event_id;
            b->pl_partner_timer = 60;
          }
          a->car_id4 = b->event_id;
          b->car_id4 = a->event_id;
          a->coli_flags |= kPushedOther;
          // b is settled straight away, while a waits until all its pairs are done, as later cars
          // may move it again. Each further box pair is tested from the positions this push
          // leaves.
          if (push_out_by_time(a, b, &h.in_a, &h.in_b, s)) {
            push_out_after(b);
            b->coli_flags |= kPushed;
          }
          partner = b;
        }
      }
    }
    // e.
    if (!partner) continue;
    // This and a_crash are read before the reactions run, since those can start a crash motion.
    // The choice of speed exchange below depends on the state the cars had when they met. Only the
    // last car hit gets reactions, though every car hit was pushed.
    const float partner_crash = partner->crash_left;
    push_out_after(a);
    a->coli_flags |= kPushed;
    a->car_id4 = partner->event_id;
    partner->car_id4 = a->event_id;
    if (!reacts) continue;
    const float a_crash = a->crash_left;
    if (IsPlayerCar(a)) {
      SetCollisionImpactPlcar(a, partner);
    } else {
      SetCollisionImpactOthcar(a, partner);
    }
    if (IsPlayerCar(partner)) {
      SetCollisionImpactPlcar(partner, a);
    } else {
      SetCollisionImpactOthcar(partner, a);
    }
    // A car that was already in a crash motion keeps its speed. Otherwise another cabinet's player
    // gets the gentler exchange, a drifting player or one touching an already crashing car gets
    // just the sound, and the rest go through the full exchange.
    if (RamQuest() || a_crash > kTiny) continue;
    if (PlayerDriven(a) && OtherCabinetsPlayer(partner)) {
      SetCollisionExchangeSpeedComm(a, partner);
    } else if (a->coli_drift_timer > 0 || (PlayerDriven(a) && partner_crash > 0.0f)) {
      SetCollisionSEPlcar(a, partner, 0);
    } else {
      SetCollisionExchangeSpeed(a, partner);
    }
  }
  // 4.
  for (int n = 0; n < kCars; ++n)
    if (Running(n)) EndCar(&evwork_car[n]);
}

// Detection only: nothing is pushed, no timer runs and no reaction starts. The lower-numbered car
// of a pair gets the other's event as pl_partner, and with several overlaps the last one found
// stays.
void ColiCar_CheckVsAdv() {
  for (int n = 0; n < kCars; ++n)
    if (Running(n)) BeginCar(&evwork_car[n], false);
  for (int an = 0; an < kCars; ++an) {
    if (!Running(an)) continue;
    tagEVWORK_CAR* a = &evwork_car[an];
    for (int bn = an + 1; bn < kCars; ++bn) {
      if (!Running(bn)) continue;
      tagEVWORK_CAR* b = &evwork_car[bn];
      if (Length(Sub(V(b->pos), V(a->pos))) >= Radius(a) + Radius(b)) continue;
      for (int32_t i = 0; i < Boxes(a); ++i) {
        if (!BoxInReach(a, i, b)) continue;
        for (int32_t j = 0; j < Boxes(b); ++j) {
          if (BoxInReach(b, j, a) && TestPair(a, i, b, j).any) a->pl_partner = b->event_id;
        }
      }
    }
  }
  for (int n = 0; n < kCars; ++n)
    if (Running(n)) EndCar(&evwork_car[n]);
}

// ---------------------------------------------------------------------------------------------
// 3. Swept box test
// ---------------------------------------------------------------------------------------------

void calc_point_by_COLI_SHAPE_BOX(_D3DVECTOR3* out, const COLI_SHAPE_BOX* box, int32_t k) {
  // Corners run 0 front right, 1 back right, 2 back left, 3 front left, with 4 to 7 the same
  // below. BackCorner, the front-corner test on 0 and 3 and the hit-side functions depend on this
  // order.
  const int32_t c = k & 3;
  out->x = c <= 1 ? box->right : box->left;
  out->y = k <= 3 ? box->top : box->bottom;
  out->z = c == 0 || c == 3 ? box->front : box->back;
}

void calc_vertex_normal_by_COLI_SHAPE_BOX(_D3DVECTOR3* out, const COLI_SHAPE_BOX*, int32_t k) {
  // The result is not of unit length; the edge test uses nothing but the signs of its x and z
  // after rotation.
  const int32_t c = k & 3;
  out->x = c <= 1 ? 1.0f : -1.0f;
  out->y = k <= 3 ? 1.0f : -1.0f;
  out->z = c == 0 || c == 3 ? 1.0f : -1.0f;
}

void calc_edge_by_COLI_SHAPE_SQUARE_EDGE_INDEX_ccw(_D3DVECTOR3* out, int32_t edge) {
  static const _D3DVECTOR3 dir[4] = {{0.0f, 0.0f, -1.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}};
  *out = edge >= 0 && edge < 4 ? dir[edge] : _D3DVECTOR3{0.0f, 0.0f, 0.0f};
}

// A corner that ends outside must have crossed during the move. One that ends inside may have
// crossed earlier: going from x = 0.5 to 0.2 with the right edge at 1 gives a ratio of -1.67,
// accepted because it is entering. When heading out, a crossing still ahead (above 1) is accepted.
int32_t coli_line_to_square_is_within_ratio(float ratio, int32_t entering, int32_t inside) {
  if (!inside) return ratio >= 0.0f && ratio <= 1.0f;
  return entering ? ratio <= 1.0f : ratio >= 0.0f;
}

void coli_line_to_square(COLI_SHAPE_COLI_RES* out, const _D3DVECTOR3* p0, const _D3DVECTOR3* p1,
                         const _D3DVECTOR3* n, const COLI_SHAPE_BOX* box, int32_t inside, int32_t clamp) {
  out->edge = kEdgeNone;
  float best = 0.0f;
  // One edge: the line x (or z) = `at`, crossed where the other axis lies in [lo, hi].
  auto edge = [&](int32_t index, bool across_x, float at, bool entering, float lo, float hi) {
    const float a0 = across_x ? p0->x : p0->z, a1 = across_x ? p1->x : p1->z;
    const float b0 = across_x ? p0->z : p0->x, b1 = across_x ? p1->z : p1->x;
    // A move along the edge never crosses it (and the ratio would divide by nothing).
    if (std::fabs(a1 - a0) < 1e-8f) return;
    const float r = (at - a0) / (a1 - a0);
    if (!coli_line_to_square_is_within_ratio(r, entering, inside)) return;
    float cross = (1.0f - r) * b0 + r * b1;
    // The clamp pulls a crossing beyond the end of the edge back to that end, so a corner already
    // inside can still be given an edge near a box corner.
    if (cross < lo || cross > hi) {
      if (!clamp) return;
      cross = std::min(std::max(cross, lo), hi);
    }
    const float px = across_x ? at : cross, pz = across_x ? cross : at;
    const float d = std::hypot(px - p0->x, pz - p0->z);
    // The crossing nearest the previous position wins. Equal distances keep the earlier one, so a
    // side edge is preferred to the front or back.
    if (out->edge != kEdgeNone && d >= best) return;
    best = d;
    out->edge = index;
    // Along the side edges from the front, along the front and back edges from the right.
    out->ratio = across_x ? (box->front - cross) / (box->front - box->back) : (box->right - cross) / (box->right - box->left);
    out->contact[0] = px;
    out->contact[1] = p1->y;
    out->contact[2] = pz;
  };
  // An edge is tried only if the corner points against it: a corner facing -x can meet the right
  // edge but not the left. This stops a corner from being pushed out through the far side.
  if (n->x < 0.0f) edge(kEdgeRight, true, box->right, p0->x >= p1->x, box->back, box->front);
  if (n->x > 0.0f) edge(kEdgeLeft, true, box->left, p1->x >= p0->x, box->back, box->front);
  if (n->z < 0.0f) edge(kEdgeFront, false, box->front, p0->z >= p1->z, box->left, box->right);
  if (n->z > 0.0f) edge(kEdgeBack, false, box->back, p1->z >= p0->z, box->left, box->right);
}

int32_t coli_square_to_square_by_time(COLI_SHAPE_COLI_RES_SQUARE* out, const COLI_SHAPE_BOX* a,
                                      const COLI_SHAPE_BOX* b, const _D3DMATRIX* prev, const _D3DMATRIX* cur) {
  int32_t any = 0;
  // The four top corners are enough, as this test works in x and z only; height was settled by
  // BoxInReach.
  for (int32_t k = 0; k < 4; ++k) {
    _D3DVECTOR3 c, n;
    calc_point_by_COLI_SHAPE_BOX(&c, b, k);
    calc_vertex_normal_by_COLI_SHAPE_BOX(&n, b, k);
    const _D3DVECTOR3 p0 = Point(*prev, c), p1 = Point(*cur, c), nn = Vector(*cur, n);
    const int32_t inside = p1.x >= a->left && p1.x <= a->right && p1.z >= a->back && p1.z <= a->front;
    COLI_SHAPE_COLI_RES& r = out->res[k];
    // Being inside also turns on the clamp. A corner that ends outside counts only if its path
    // really crossed an edge within its length, which catches fast cars that pass through a box
    // corner in one frame.
    coli_line_to_square(&r, &p0, &p1, &nn, a, inside, inside);
    r.hit = r.edge != kEdgeNone;
    if (!r.hit) continue;
    Put(r.corner, p1);
    any = 1;
  }
  out->any_hit = any;
  return any;
}

int32_t coli_car_to_car_by_time(COLI_SHAPE_COLI_RES_SQUARE* out, tagEVWORK_CAR* a, int32_t i,
                                tagEVWORK_CAR* b, int32_t j) {
  if (i < 0 || i >= Boxes(a) || j < 0 || j >= Boxes(b)) return 0;
  _D3DMATRIX prev, cur, world;
  BoxToBox(&prev, a, i, b, j, true);
  BoxToBox(&cur, a, i, b, j, false);
  COLI_SHAPE_COLI_RES_SQUARE sq;
  ClearSquare(&sq);
  if (!coli_square_to_square_by_time(&sq, &a->coli_box.slot[i].shape.box, &b->coli_box.slot[j].shape.box, &prev, &cur))
    return 0;
  // Edge, contact and corner come back in box coordinates and are turned into world space with a's
  // current placement, so this must happen before either car is pushed. Records without a hit hold
  // no contact and are skipped.
  BoxToWorld(&world, a, i);
  for (int32_t k = 0; k < 4; ++k) {
    COLI_SHAPE_COLI_RES& r = sq.res[k];
    if (!r.hit) continue;
    _D3DVECTOR3 e;
    calc_edge_by_COLI_SHAPE_SQUARE_EDGE_INDEX_ccw(&e, r.edge);
    Put(r.edge_dir, Vector(world, e));
    Put(r.contact, Point(world, V(r.contact)));
    Put(r.corner, Point(world, V(r.corner)));
    r.other = b;
    // These marks add up over all pairs of the pass, unlike the result records, which are
    // replaced. They tell that a corner of b went into some car, not which one.
    b->coli_box.slot[j].corner_hit[k] = 1;
  }
  *out = sq;
  return 1;
}

// Answers whether the segment enters the box from outside, in x and z. A start point within the
// box is beyond no edge, so the answer is then 0 even if the segment leaves it.
int32_t ColiLineToSquareSimple(const _D3DVECTOR3* a, const _D3DVECTOR3* b, const COLI_SHAPE_BOX* box) {
  struct Edge {
    bool across_x;
    float at;
    bool outside;  // a lies beyond the edge
    float lo, hi;
  };
  const Edge edges[4] = {
      {true, box->right, a->x > box->right, box->back, box->front},
      {true, box->left, a->x < box->left, box->back, box->front},
      {false, box->front, a->z > box->front, box->left, box->right},
      {false, box->back, a->z < box->back, box->left, box->right},
  };
  for (const Edge& e : edges) {
    const float a0 = e.across_x ? a->x : a->z, a1 = e.across_x ? b->x : b->z;
    if (!e.outside || std::fabs(a1 - a0) < 1e-8f) continue;
    const float r = (e.at - a0) / (a1 - a0);
    if (r < 0.0f || r > 1.0f) continue;
    const float c = e.across_x ? (1.0f - r) * a->z + r * b->z : (1.0f - r) * a->x + r * b->x;
    if (c >= e.lo && c <= e.hi) return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// 4. Push-out
// ---------------------------------------------------------------------------------------------

int32_t push_out_sub_by_time(_D3DVECTOR3* push, _D3DVECTOR3* edge, const COLI_SHAPE_COLI_RES_SQUARE* res) {
  // Starting below zero lets a hit with no depth still count as a hit. The push runs from the
  // corner to its contact point, so it is the move that brings the deepest corner back onto the
  // edge.
  float best = -1.0f;
  for (const COLI_SHAPE_COLI_RES& r : res->res) {
    if (!r.hit) continue;
    const _D3DVECTOR3 d = Sub(V(r.contact), V(r.corner));
    const float l = Length(d);
    if (l <= best) continue;
    best = l;
    *push = d;
    *edge = V(r.edge_dir);
  }
  return best >= 0.0f;
}

namespace {

// Moves the car, takes the ground height under it (not for another cabinet's car, whose height
// comes from its cabinet) and rebuilds its display matrix.
void MoveBy(tagEVWORK_CAR* c, _D3DVECTOR3 d) {
  Put(c->pos, Add(V(c->pos), d));
  if (!Remote(c)) {
    _D3DVECTOR3 p = V(c->pos);
    // The lookup starts from the moved position. If no polygon is found, poly stays -1 and the car
    // keeps its height.
    int32_t poly = -1;
    GetYPositionProg(kYPosPlane, &p, &poly, nullptr, nullptr);
    if (poly >= 0) c->pos[1] = p.y;
  }
  CalcDispMatrix(c);
}

}  // namespace

int32_t push_out_by_time(tagEVWORK_CAR* a, tagEVWORK_CAR* b, const COLI_SHAPE_COLI_RES_SQUARE* ra,
                         const COLI_SHAPE_COLI_RES_SQUARE* rb, float s) {
  _D3DVECTOR3 da{}, ea{}, db{}, eb{};
  const bool has_a = push_out_sub_by_time(&da, &ea, ra) != 0;
  const bool has_b = push_out_sub_by_time(&db, &eb, rb) != 0;
  if (!has_a && !has_b) return 0;
  _D3DVECTOR3 d, e;
  if (has_a && (!has_b || Length(da) > Length(db))) {
    d = da;
    e = ea;
  } else {
    // A push found from a's corners in b's box is the move a would need, so it is reversed to
    // express it as a move of b, like the other case.
    d = Scale(db, -1.0f);
    e = eb;
  }
  d = drive::OnPlane(d, drive::Unit(e));
  // The two moves always add up to the full separation. For a push of 0.4 and s = 0.25, b goes 0.3
  // one way and a 0.1 the other.
  MoveBy(b, Scale(d, 1.0f - s));
  MoveBy(a, Scale(d, -s));
  return 1;
}

void push_out_after(tagEVWORK_CAR* c) {
  if (Remote(c)) return;
  _D3DVECTOR3 p = V(c->pos);
  int32_t poly = -1;
  const int32_t road = GetYPositionProg(kYPosPlane, &p, &poly, nullptr, nullptr);
  if (poly >= 0) {
    c->ground_poly = poly;
    // The comparison needs the old road, so the path has to be set before place.road is
    // overwritten.
    if (uint32_t(road) != c->place.road) c->place.path_id = road != 0 ? 100 : 0;
    c->place.road = uint32_t(road);
    c->place.cslen = int16_t(GetCourseLength(road, poly));
  }
  // The count restarts only after it has run out, and only when another car's corner met this
  // car's front edge. BeginCar takes one off each pass.
  if (c->coli_word > 0) return;
  for (const tagCarColiBoxSlot& slot : c->coli_box.slot)
    for (const COLI_SHAPE_COLI_RES_SQUARE& sq : slot.result)
      for (const COLI_SHAPE_COLI_RES& r : sq.res)
        if (r.hit && r.edge == kEdgeFront) {
          c->coli_word = 60;
          return;
        }
}

int32_t PushOut_StreamLine(tagEVWORK_CAR*, int32_t, tagEVWORK_CAR*, int32_t, float) { return 1; }

// ---------------------------------------------------------------------------------------------
// 5. Reactions, sounds and the speed exchange
// ---------------------------------------------------------------------------------------------

namespace {

// Every hit record of the car's boxes (the other car's corners on this car's edges).
template <typename F>
bool AnyRecord(const tagEVWORK_CAR* c, F f) {
  // k is the other car's corner and the record's edge belongs to this car, so "back corner on back
  // edge" means the two tails touched.
  for (const tagCarColiBoxSlot& slot : c->coli_box.slot)
    for (const COLI_SHAPE_COLI_RES_SQUARE& sq : slot.result)
      for (int k = 0; k < 4; ++k)
        if (sq.res[k].hit && f(k, sq.res[k])) return true;
  return false;
}
bool IsSide(int32_t edge) { return edge == kEdgeRight || edge == kEdgeLeft; }
bool BackCorner(int k) { return k == 1 || k == 2; }

bool CornerTouched(const tagEVWORK_CAR* c, int k) {
  for (const tagCarColiBoxSlot& slot : c->coli_box.slot)
    if (slot.corner_hit[k]) return true;
  return false;
}

// The crash-motion pair's kind for the car.
int32_t PairKind(int32_t pair, bool light) { return crush_motion_tbl_by_othcar_kind[(pair - 1) * 2 + (light ? 1 : 0)]; }

}  // namespace

void SetCollisionImpactPlcar(tagEVWORK_CAR* p, tagEVWORK_CAR* o) {
  // 1. The driver-change reaction, here and on the other car's cabinet.
  const bool drift = p->coli_drift_timer > 0;
  p->coli_byte = uint8_t(CheckWhichSideColiHappen2(o));
  if (!(asgGetVsCarCollide() == 1 && PlayerDriven(o))) {
    EventOpenDriverChange(1);
    if ((o->flags & (kCarRemote | kCarRacer)) == (kCarRemote | kCarRacer)) {
      int32_t side, fb, end;
      CheckWhichSideColiHappen(o, &side, &fb, &end);
      // The last argument uses the same bits as CheckWhichSideColiHappen2: 8 right, 4 left, 2
      // front, 1 back. A hit at the right rear sends 9.
      CommRace_SetDriverChgReq(o->node, p->coli_byte, CheckWhichSideColiHappen2(p), (fb < 0 ? 8 : 4) | (end < 0 ? 1 : 2));
    }
  }
  // 2.
  const bool ram = RamQuest();
  if (drift && GetNowHeartCalcMode() != kQuestRam) return;
  // This must be read before car_id2 and assist_timer are rewritten below, or every contact would
  // look like a repeat.
  const bool repeat = p->car_id2 == o->event_id && p->assist_timer >= 1;
  // 3. Contacts that are no impact for the player.
  if (CarTrafficState(o) == 18 || InCrash(o)) {
    p->car_id2 = kEventNone;
    p->assist_timer = 0;
  } else {
    // The bit is raised first and dropped only once the contact has passed as an impact. Each
    // early return in between leaves it set, and Exchange then skips this car, so a scrape costs
    // the player no speed.
    p->coli_flags |= kExamined;
    p->car_id2 = o->event_id;
    p->assist_timer = 120;
    if (repeat) return;
    if (!ram && !drift) {
      // Unless drifting or in the ram quest, the player must not have a front corner in another
      // box, and neither car may show a side scrape or tails touching. Marks on the other car
      // within the first 5 percent from its front do not count as a scrape.
      if (CornerTouched(p, 0) || CornerTouched(p, 3)) return;
      if (AnyRecord(p, [&](int k, const COLI_SHAPE_COLI_RES& r) {
            return r.other == o && (IsSide(r.edge) || (BackCorner(k) && r.edge == kEdgeBack));
          }))
        return;
      if (AnyRecord(o, [&](int k, const COLI_SHAPE_COLI_RES& r) {
            return r.other == p && ((IsSide(r.edge) && r.ratio >= 0.05f) || (BackCorner(k) && r.edge == kEdgeBack));
          }))
        return;
    }
    if (Info(o).body_layout == 1) {
      for (const COLI_SHAPE_COLI_RES& r : p->coli_box.slot[0].result[0].res)
        if (r.hit && r.edge == kEdgeBack) return;
      for (const COLI_SHAPE_COLI_RES& r : o->coli_box.slot[0].result[0].res)
        if (r.hit && (r.edge == kEdgeFront || IsSide(r.edge))) return;
    }
    // The contact counts as an impact, so the stored partner is forgotten and the next touch by
    // the same car is judged afresh.
    p->car_id2 = kEventNone;
  }
  // 4.
  p->coli_flags &= uint8_t(~kExamined);
  if (InCrash(p)) return;
  // Something on the player's front edge ends the reaction here, but the examined bit is already
  // cleared, so the speed exchange still takes place.
  if (AnyRecord(p, [](int, const COLI_SHAPE_COLI_RES& r) { return r.edge == kEdgeFront; })) return;
  // 5.
  if (OtherCabinetsPlayer(o) || (p->handi_rate > 0.5f && !ram)) {
    SetCollisionSEPlcar(p, o, 0);
    return;
  }
  // The rammed car is sent off at twice the player's speed. Its hold counter also keeps it out of
  // TakesPart while positive, so it cannot be hit again at once.
  if (ram && SpeedType(o) >= 3) {
    o->othcar_ctrl.ai_flags |= kOthAiVanish;
    CarHoldCounter(o) = 60;
    o->speed = p->speed * 2.0f;
    OthCarLaneChange(p, o);
    return;
  }
  if (PlayerDriven(p) && drift) return;
  if (o->crash_left > 0.0f || o->stiff_left > kStill) {
    OthCarLaneChange(p, o);
    return;
  }
  // 6.
  int32_t side, fb, end;
  CheckWhichSideColiHappen(p, &side, &fb, &end);
  const int32_t mirror = fb != -1 ? 1 : 0;
  float v = 0.0f;
  const _D3DVECTOR3 to_o = Sub(V(o->pos), V(p->pos));
  // The closing length has no sign, so it is used only when the player moves toward the other car;
  // otherwise v stays 0.
  if (p->move[0] * to_o.x + p->move[2] * to_o.z >= 0.0f) v = Length(ClosingMove(p, o));
  // If the other car already took a crash this pass, a slow contact is raised to 81 km/h, just
  // over the limit, so the player joins the crash.
  if ((o->coli_flags & kCrashed) && v <= Kmh(80.0f)) v = Kmh(81.0f);
  // 7.
  bool traffic_state = false;
  if (v > Kmh(80.0f) || (Info(o).body_layout != 3 && p->speed >= Kmh(80.0f))) {
    SetCrushMotion(p, 7, mirror, 0);
    p->coli_flags |= kCrashed;
  } else if (CarTrafficState(o) == 18) {
    SetCrushMotion(p, 7, o->ofs_center < 0.0f ? 1 : 0, 0);
    traffic_state = true;
  }
  // 8.
  if (!traffic_state && v >= Kmh(30.0f)) {
    p->bump_request = int8_t(OthCarGetBumpedMotion(p, o));
    p->bump_partner = o->event_id;
    if (GetGameMode() != 3) OthCarLaneChange(p, o);
  }
  // 9.
  SetCollisionSEPlcar(p, o, 3);
}

void SetCollisionImpactOthcar(tagEVWORK_CAR* c, tagEVWORK_CAR* x) {
  // 1.
  const bool partnered = c->pl_partner_timer > 0 && c->pl_partner != kEventNone;
  if (c->crash_left > 0.0f && CrushKindOf(c) == 6) c->crash_link = x->event_id;
  // 2. A scrape along a side or a touch of the backs is no impact.
  if (!(CarTrafficState2(c) == 18 || InCrash(c) || (x->coli_flags & kCrashed))) {
    // As with the player, a return from the scrape test leaves this bit set, which keeps the car
    // out of the speed exchange as well as the reaction and its sound.
    c->coli_flags |= kExamined;
    auto scrape = [](const tagEVWORK_CAR* by) {
      return [by](int k, const COLI_SHAPE_COLI_RES& r) {
        return r.other == by && (IsSide(r.edge) || (BackCorner(k) && r.edge == kEdgeBack));
      };
    };
    if (AnyRecord(c, scrape(x)) || AnyRecord(x, scrape(c))) return;
  }
  c->coli_flags &= uint8_t(~kExamined);
  // 3.
  if (Remote(c)) {
    SetCollisionSEOthcar(c, 0);
    return;
  }
  // 4.
  int32_t side, fb, end;
  CheckWhichSideColiHappen(c, &side, &fb, &end);
  int32_t mirror = fb != -1 ? 1 : 0;
  float v;
  // When the other car is off road 0 or within 40 of the end of slot 0's course, the speed is
  // fixed at 79 km/h. That is under the lowest crash limit, so only the later branches can still
  // start a crash.
  const bool near_join = x->place.road != 0 || GetMaxCsLen(0) - int32_t(x->place.cslen) <= 40;
  v = near_join ? Kmh(79.0f) : Length(ClosingMove(c, x));
  // 5. A player's car reacts in its own function; only traffic goes on.
  const bool light = Light(c);
  if (PlayerDriven(c)) {
    SetCollisionSEOthcar(c, 0);
    return;
  }
  // 6.
  int32_t pair = 0, level = 0;
  if (v > Kmh(crush_speed[1])) {
    pair = 3;
    level = 3;
  } else if (v > Kmh(crush_speed[0])) {
    // In the middle band, a hit between traffic cars close to the first car gets the strong
    // motion; further away, or when a player did the hitting, it gets the milder one.
    if (!PlayerDriven(x) && GetCarDist(c->event_id, EV_CAR01) < 80.0f) {
      pair = 3;
      level = 3;
    } else {
      pair = 2;
      level = 1;
    }
  } else if (CarTrafficState2(c) == 18) {
    pair = 4;
    level = 1;
    // Here the turn depends on the diagonal: right front and left rear are mirrored, right rear
    // and left front are not.
    mirror = fb == -1 ? (end != -1 ? 1 : 0) : (end == -1 ? 1 : 0);
  } else if ((GetCarCondFlag(x) & (kCarPlayer | kCarColiCrashed)) == (kCarPlayer | kCarColiCrashed)) {
    const int32_t k = CrushKindOf(x);
    pair = k == 3 || k == 6 ? 1 : 2;
    level = 1;
  } else if (partnered) {
    pair = 1;
    level = 1;
  }
  // The crashed mark is set even if the motion below loses on priority, because reactions in later
  // pairs of this pass look for it.
  if (pair) c->coli_flags |= kCrashed;
  const int32_t kind = pair ? PairKind(pair, light) : kCrushNone;
  // 7.
  if (kind != kCrushNone && (!InCrash(c) || GetCrushPriority(char(kind)) > GetCrushPriority(char(CrushKindOf(c))))) {
    // A running crash motion gives way only to one of higher priority, so repeated touches do not
    // restart it. The rebound time is raised but never cut short.
    SetCrushMotion(c, kind, mirror, 0);
    c->rebound_frames = int8_t(std::max<int32_t>(c->rebound_frames, level == 3 ? 64 : 32));
  }
  SetCollisionSEOthcar(c, level);
}

void SetCollisionSEPlcar(tagEVWORK_CAR* p, tagEVWORK_CAR* o, int32_t level) {
  // skid_timer doubles as the gate for impact sounds: after one is queued, no other starts for
  // this car until the timer has run out, so lasting contact does not repeat it.
  if (p->skid_timer > 0 || level < 0 || level > 3) return;
  const int32_t column = o->kind == 11 ? 2 : (o->kind >= 19 && o->kind <= 23 ? 1 : 0);
  SetSndQueue(se_list[level * 4 + column]);
  p->skid_timer = 60;
}

void SetCollisionSEOthcar(tagEVWORK_CAR* c, int32_t level) {
  if (c->skid_timer > 0 || CarFallValue(c) < -100.0f || level < 0 || level > 3) return;
  const uint32_t sound = Info(c).body_type;
  const int32_t column = sound == 1 ? 2 : (sound == 2 ? 1 : 0);
  SetSndQueue(se_list[level * 4 + column]);
  c->skid_timer = 60;
}

float SetCollisionExchangeSpeedSub(const tagEVWORK_CAR* c) {
  if (PlayerDriven(c)) return exchange_speed_tbl_by_othcar_kind[0];
  return exchange_speed_tbl_by_othcar_kind[Light(c) ? 2 : 1];
}

// Only a player's car in motion 7, the one its own impact starts, is capped at 300 km/h. The move
// is scaled by the old speed before speed is replaced, keeping direction and the two fields in
// step.
void AdjustCollisionSpeed(tagEVWORK_CAR* c) {
  if (!PlayerDriven(c) || c->crash_left <= 0.0f || CrushKindOf(c) != 7) return;
  const float top = Kmh(300.0f);
  if (c->speed <= top) return;
  Put(c->move, Scale(V(c->move), top / c->speed));
  c->speed = top;
}

namespace {

bool OldTables() { return GetGameVer() == 1 || GetGameVer() == 4; }

// One car's side of the exchange, from both moves as they were before it.
void Exchange(tagEVWORK_CAR* c, _D3DVECTOR3 own, _D3DVECTOR3 other, float v, float factor) {
  if (c->coli_flags & kExamined) return;
  const float k = SetCollisionExchangeSpeedSub(c);
  const _D3DVECTOR3 rel = Sub(other, own);
  _D3DVECTOR3 m = own;
  if (v > Kmh(crush_speed[0])) {
    // The car goes part of the way to the other's move: at 10 against 2 with factor 0.9 and share
    // 1 it ends at 10 - 8 * 0.9 = 2.8.
    m = Add(own, Scale(rel, factor * k));
  } else {
    // Equal moves give no direction to push along.
    const float l = std::hypot(rel.x, rel.z);
    if (l > 0.0f) {
      // In slow contacts the flat push has the length of the car's own speed, at most 80 km/h,
      // whatever the size of the difference. The share k then applies to height only.
      const float push = std::min(c->speed, Kmh(crush_speed[0])) / l;
      m.x += rel.x * push;
      m.z += rel.z * push;
    }
    m.y += rel.y * factor * k;
  }
  Put(c->move, m);
  c->branch_flags |= kExchanged;
  c->speed = Length(m);
  AdjustCollisionSpeed(c);
}

}  // namespace

void SetCollisionExchangeSpeed(tagEVWORK_CAR* a, tagEVWORK_CAR* b) {
  const float v = Length(ClosingMove(a, b));
  const float* speed = OldTables() ? crush_speed_old : crush_speed;
  const float* table = OldTables() ? crush_spd_exchange_old : crush_spd_exchange;
  // A harder hit passes on less: 100 km/h gives 0.9 and 300 km/h gives 0.8, or 0.7 with the old
  // table.
  const float c = v > Kmh(speed[1]) ? table[2] : (v > Kmh(speed[0]) ? table[1] : table[0]);
  const _D3DVECTOR3 ma = V(a->move), mb = V(b->move);
  Exchange(a, ma, mb, v, c);
  Exchange(b, mb, ma, v, c);
}

void SetCollisionExchangeSpeedComm(tagEVWORK_CAR* a, tagEVWORK_CAR* b) {
  // Only the part along the line between the cars is traded, so sideways movement is kept. For two
  // players at 10 and 4 in line and a slow closing, the 0.7 share of 6 moves across: 5.8 and 8.2.
  const _D3DVECTOR3 n = ClosingMove(a, b);
  const float v = Length(n);
  const float c = v > Kmh(crush_speed[1]) ? 0.2f : (v > Kmh(crush_speed[0]) ? 0.5f : 0.7f);
  // Unlike Exchange, which leaves out one car at a time, this drops the trade for both.
  if ((b->coli_flags & kExamined) && a->car_id2 == b->event_id) return;
  Put(a->move, Sub(V(a->move), Scale(n, c * SetCollisionExchangeSpeedSub(a))));
  Put(b->move, Add(V(b->move), Scale(n, c * SetCollisionExchangeSpeedSub(b))));
  a->branch_flags |= kExchanged;
  b->branch_flags |= kExchanged;
  a->speed = Length(V(a->move));
  b->speed = Length(V(b->move));
}

void Get_ColiCarCrushThreshold() {}
void Set_ColiCarCrushThreshold() {}

// ---------------------------------------------------------------------------------------------
// 6. Hit sides
// ---------------------------------------------------------------------------------------------

void CheckWhichSideColiHappen(const tagEVWORK_CAR* c, int32_t* side, int32_t* front_back, int32_t* end) {
  const tagCarColiBoxSlot& slot = c->coli_box.slot[0];
  for (int k = 0; k < 4; ++k) {
    if (!slot.corner_hit[k]) continue;
    const bool right = k <= 1;
    *side = right ? -1 : 1;
    *front_back = right ? -1 : 1;
    *end = k == 0 || k == 3 ? 1 : -1;
    return;
  }
  for (const COLI_SHAPE_COLI_RES_SQUARE& sq : slot.result) {
    for (const COLI_SHAPE_COLI_RES& r : sq.res) {
      if (r.edge == kEdgeNone) continue;
      if (IsSide(r.edge)) {
        *side = *front_back = r.edge == kEdgeRight ? -1 : 1;
        *end = r.ratio <= 0.5f ? 1 : -1;
      } else {
        *side = 0;
        *front_back = r.ratio <= 0.5f ? -1 : 1;
        *end = r.edge == kEdgeFront ? 1 : -1;
      }
      return;
    }
  }
  *side = 0;
  *front_back = 1;
  *end = 1;
}

int32_t CheckWhichSideColiHappen2(const tagEVWORK_CAR* c) {
  int32_t bits = 0;
  for (const COLI_SHAPE_COLI_RES_SQUARE& sq : c->coli_box.slot[0].result) {
    for (const COLI_SHAPE_COLI_RES& r : sq.res) {
      if (r.edge == kEdgeRight) bits |= 8;
      if (r.edge == kEdgeBack) bits |= 1;
      if (r.edge == kEdgeLeft) bits |= 4;
      if (r.edge == kEdgeFront) bits |= 2;
    }
  }
  // Without an edge record the answer is built from a corner: 9 is right and back, 10 right and
  // front, 5 left and back, 6 left and front. The result is never 0; a car with no hit gives 6.
  if (bits) return bits;
  int32_t side, fb, end;
  CheckWhichSideColiHappen(c, &side, &fb, &end);
  if (fb < 0 && end < 0) return 9;
  if (fb < 0) return 10;
  if (end < 0) return 5;
  return 6;
}
