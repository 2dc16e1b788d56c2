// Traffic movement along the lane paths, and the set-up of a new car's work.
//
//  1. helpers
//  2. set-up (othcarInitializeCommonWork, SetOthcarWork)
//  3. thinking (fork side, the action of the frame)
//  4. moving (target search, lane-change offset, the blended step, ground and place)
//  5. road shape (curve radius, drift step and pivot, three-point ground fit)
//  6. steering, the camera-inside test, lanes
//
// A car's forward axis is -z of its own frame: a heading h turns (0, 0, 1) to the car's backward
// direction. 16-bit angles are 32768 to half a turn. Lanes are 4 units wide, counted from the
// road's left edge; a positive lane offset shifts a path to the right.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "car/car_coli.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "race/race.h"
#include "render/dx_math.h"
#include "traffic/traffic.h"

namespace {

// ---- 1. helpers ---------------------------------------------------------------------------------

constexpr float kPi = 3.14159265358979f;
constexpr float kEps = 1.1920929e-7f;
// The sign gives the side of the bend, and a straight keeps one too, so readers take the absolute
// value before comparing.
constexpr float kStraight = 100000.0f;
// This is the inverse of the 216.72 used elsewhere in the file: 280 km/h is 1.2919897 units a
// frame, one of the speed limits below.
constexpr float kKmh = 0.004614249f;  // km/h to units a frame
constexpr uint8_t kCarFlagRival = 1u << 5, kCarFlagGhost = 1u << 6, kCarFlagCamera = 1u << 2;
constexpr int32_t kHeartMode = 2;
constexpr M_SceneID kSceneOtherCars = 16, kSceneCar = 64;

float Rad(int32_t a) { return float(a) * kPi / 32768.0f; }
// The narrowing wraps: a half turn gives 32768, which is stored as -32768 and means the same
// angle.
int16_t Units(float rad) { return int16_t(Float2Long(rad * 32768.0f / kPi)); }

_D3DVECTOR3 V(const float* p) { return {p[0], p[1], p[2]}; }
void Put(float* p, const _D3DVECTOR3& v) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}
using vec::Add;
using vec::Cross;
using vec::Dot;
using vec::Length;
using vec::Scale;
using vec::Sub;
using vec::Unit;

// The turns of the matrix stack's rotations, applied to a vector.
_D3DVECTOR3 TurnY(_D3DVECTOR3 v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}
_D3DVECTOR3 TurnX(_D3DVECTOR3 v, float a) {
  // A positive angle raises the nose: (0, 0, -1) becomes (0, sin a, -cos a).
  const float c = std::cos(a), s = std::sin(a);
  return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
}
_D3DVECTOR3 TurnZ(_D3DVECTOR3 v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}
// A direction of the car's frame in the world: turned by roll, pitch, then yaw.
_D3DVECTOR3 CarToWorldDir(const tagEVWORK_CAR* car, _D3DVECTOR3 v) {
  return TurnY(TurnX(TurnZ(v, Rad(car->roll)), Rad(car->pitch)), Rad(car->yaw));
}

bool OnCourse(const tagEVWORK_CAR* car) { return car->place.road == 0; }
bool IsGhostRival(const tagEVWORK_CAR* car) {
  return (car->flags & (kCarFlagRival | kCarFlagGhost)) == (kCarFlagRival | kCarFlagGhost);
}
tagEVWORK_CAR* Player() { return &evwork_car[0]; }
int32_t MaxCsLen(uint32_t road) { return road < 4 ? GetMaxCsLen(LoadColiType(road)) : 0; }

// A lane-path sample in the world (the display matrix of `road`); false when there is none.
bool WorldSample(uint32_t road, int32_t path_set, int32_t lane, int32_t index, OthCar2SmpData_t* out) {
  // Refuses any road but 0 and 1. On success `out` is first filled in the road's own frame and
  // then overwritten with the world position.
  if (road > 1) return false;
  if (!GetOthCar2Data(int32_t(road), path_set, lane, index, out)) return false;
  const _D3DVECTOR3 local{out->x, out->y, out->z};
  _D3DVECTOR3 w;
  D3DXVec3TransformCoord(&w, &local, GetAreaDispMatrix(LoadColiType(road)));
  out->x = w.x;
  out->y = w.y;
  out->z = w.z;
  return true;
}
_D3DVECTOR3 P(const OthCar2SmpData_t& s) { return {s.x, s.y, s.z}; }

// A ghost rival runs only on the player's stage and road, short of the course's end.
bool GhostRivalOffRange(const tagEVWORK_CAR* car) {
  if (!IsGhostRival(car)) return false;
  const tagEVWORK_CAR* pl = Player();
  if (car->place.stage != pl->place.stage || car->place.road != pl->place.road) return true;
  return OnCourse(car) && car->place.cslen >= GetMaxCsLen(0);
}

}  // namespace

float othcar_near_velocity_offset = 50.0f;

// ---- 2. set-up ------------------------------------------------------------------------------------

void othcarInitializeCommonWork(tagEVWORK_CAR* car) {
  // 1. The crash motion idle: kind 1, not started, not moving, not mirrored.
  car->crash_left = 0.0f;
  car->crash_elapsed = FLT_MAX;
  std::memset(car->crash_ofs, 0, sizeof car->crash_ofs);
  std::memset(car->crash_ang, 0, sizeof car->crash_ang);
  // The mask keeps the top six bits and clears the low ten, which takes out the kind and the
  // active state together before kind 1 is set.
  car->crash_flags = uint16_t((car->crash_flags & 0xFC00u) | (1u << kCrushKindShift));
  car->stiff_left = 0.0f;
  // The lowest value fails the `near_dist >= -100` test in OthcarGroundPitchRoll, so a new car
  // counts as far from the camera until a distance is stored.
  car->near_dist = -FLT_MAX;
  car->traffic_bytes[kTrafficByteDrawOrder] = 127;
  if (const tagOthcarInfo* info = GetOthcarInfoTable(car->kind)) car->vib_amp = info->vib_amp;
  // 2.
  car->flags = car->light_flags = car->coli_flags = car->branch_flags = 0;
  car->skid_timer = car->hit_timer = 0;
  car->othcar_ctrl.ai_flags3 &= 0x3Fu;
  car->show_flags &= 0x3Fu;
  car->disp_offset = 0.0f;
  car->light_rate = 1.0f;
  car->lead_car = car->follow_car = nullptr;
  // 3.
  car->target_car = car->target_car2 = car->car_id2 = car->car_id3 = car->car_id4 = kEventNone;
  car->slipstream_car = kEventNone;
  car->bump_request = 0;
  car->bump_partner = kEventNone;
  std::memset(car->link_err, 0, sizeof car->link_err);
  // 4. The traffic driver's record.
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  ai.lane_change_timer = 0;
  ai.lane_change_count = 0;
  std::memcpy(ai.target, car->pos, sizeof ai.target);
  ai.lane_ofs = 0.0f;
  ai.curve_r = kStraight;
  // Zero lets othcarGetR measure the bend at its first call instead of waiting out a countdown.
  ai.curve_r_refresh = 0;
  ai.lane_change_reason = 0;
  ai.traffic_state2 = 0;
  ai.drift_timer = ai.blink_count = ai.vanish_timer = 0;
  ai.ghost_alpha = 0.0f;
  ai.hit_flag = 0;
  ai.sway_angle = ai.sway_frames = 0;
}

void SetOthcarWork(tagEVWORK_CAR* car, int32_t ev, OthcarModelKind model, signed char colour, _D3DVECTOR3 pos,
                   _D3DVECTOR3 angle, float speed, OnRoadPlace* place, signed char path_set,
                   unsigned short total_len) {
  // 1.
  CarInit(car);
  car->colour = uint8_t(colour);
  car->kind = int8_t(model);
  car->event_id = ev;
  // 2.
  if (const tagOthcarInfo* info = GetOthcarInfoTable(model)) {
    car->info_a = info->body_type;
    car->info_b = info->body_layout;
    car->info_c = info->speed_class;
  }
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  ai.ai_flags = ai.ai_flags2 = ai.ai_flags3 = ai.quest_rival = 0;
  ai.hit_count = 0;
  ai.hit_flag = 0;
  ai.ai_flags |= kOthAiAhead;
  // 3.
  Put(car->pos, pos);
  car->pitch = Units(angle.x);
  car->yaw = Units(angle.y);
  car->roll = Units(angle.z);
  car->speed = speed;
  car->kmh = Float2Long(speed * 216.72f);
  car->travel_yaw = uint16_t(car->yaw);
  car->slip_yaw = 0;
  // The last step is seeded with the full forward speed because OthcarMoveUpdatePosition blends
  // with it near the ends of a road piece, and a car may appear there.
  Put(car->move, Scale(TurnY(TurnX({0.0f, 0.0f, -1.0f}, Rad(car->pitch)), Rad(car->yaw)), speed));
  // 4.
  OthcarCalcHeightAt3points(car);
  if (GetOthcarTrailerRecord(model)) {
    // The car's +z is backward, so the trailer starts 12 units behind the car and is then given
    // its height from the ground below it.
    _D3DVECTOR3 t = Add(V(car->pos), CarToWorldDir(car, {0.0f, 0.0f, 12.0f}));
    GetYPositionProg(kYPosPlane, &t, nullptr, nullptr, nullptr);
    Put(car->trailer_pos, t);
  }
  // 5.
  car->total_cslen = total_len;
  car->place = *place;
  // The difference between the running course length and the length within this stage; adding it
  // to `place.cslen` gives the total again.
  car->cslen_offset = int16_t(total_len - uint16_t(place->cslen));
  car->path_set = uint8_t(path_set);
  car->appear_lane = uint8_t(place->lane);
  // 6. The identity carries how many cars of this model kind appeared before.
  car->link_word = 0;
  const int32_t node = asgGetLinkId() - 1;
  car->link_bytes[0] = car->link_bytes[1] = uint8_t(node);
  const uint32_t appear_count = model >= 0 && model < kCarKinds ? othcar_appear.appear_count[model] : 0u;
  // From the top: 2 bits of node, 5 of model, 2 of colour, 4 of lane and 3 of the count. Node 1,
  // model 11, colour 2, lane 4 and count 3 give 16384 + 5632 + 256 + 32 + 3 = 22307. Higher node
  // bits fall off in the 16-bit cast.
  car->link_half = uint16_t(uint32_t(node) << 14 | (uint32_t(model) & 31u) << 9 | (uint32_t(colour) & 3u) << 7 |
                            (uint32_t(place->lane) & 15u) << 3 | (appear_count & 7u));
  // 7.
  InitCarCollision(car);
  GetRoadOfs(car);
}

// ---- 3. thinking ----------------------------------------------------------------------------------

void OthcarThink(tagEVWORK_CAR* car) {
  if (GetGameMode() == kHeartMode) {
    if (car->info_c == 6 && !HAM_IsRivalcarActive()) return;
    if ((car->othcar_ctrl.ai_flags3 & 4u) && !IsActivateOthcarHAM()) return;
  }
  if (GhostRivalOffRange(car)) return;
  // The fork side comes first because it may change the lane and clear the lane offset and timer,
  // which the action of this frame should find settled.
  OthcarCheckRid(car);
  OthcarGetCarAction(car);
}

// Sets the low two branch bits to 0 for the left fork, 1 for the right and 2 for undecided, by the
// sign of the car's x in the branch's own frame. The value 2 stands on the course, at the branch's
// entry and when the matrix has no inverse.
void OthcarCheckRid(tagEVWORK_CAR* car) {
  car->branch_flags = uint8_t((car->branch_flags & ~3u) | 2u);
  if (OnCourse(car)) return;
  // In the first eight units of a branch the side stays undecided, unless the car has bit 1 of its
  // collision flags set or is outside the lanes.
  if (car->place.cslen < 8 && !(car->coli_flags & 2u) && car->lane_hint >= 0) return;
  _D3DMATRIX inv;
  if (!D3DXMatrixInverse(&inv, nullptr, GetBranchDispMatrix())) return;
  const _D3DVECTOR3 p = V(car->pos);
  _D3DVECTOR3 local;
  D3DXVec3TransformCoord(&local, &p, &inv);
  const int8_t lane = car->place.lane;
  int8_t now = lane;
  if (local.x <= 0.0f) {
    car->branch_flags = uint8_t(car->branch_flags & ~3u);
    car->place.path_id = 100;
    // A lane of the other fork moves to the nearest one on this side: lane 4 becomes 2, while lane
    // 7 stays.
    if ((lane >= 3 && lane <= 5) || lane >= 9) now = 2;
  } else {
    car->branch_flags = uint8_t((car->branch_flags & ~3u) | 1u);
    car->place.path_id = 101;
    // The mirror case: lane 1 becomes 3, while 4 and 10 stay.
    if (!((lane >= 3 && lane <= 5) || (lane >= 9 && lane <= 11))) now = 3;
  }
  if (now != lane) {
    // The offset and timer were measured against the old lane, so they are dropped with it;
    // otherwise the car would carry its old shift over to the new path.
    car->place.lane = now;
    car->othcar_ctrl.lane_ofs = 0.0f;
    car->othcar_ctrl.lane_change_timer = 0;
  }
}

void OthcarGetCarAction(tagEVWORK_CAR* car) {
  // 1. The player's lane, the right fork counted as lanes 3 to 5 (read by the lane rule).
  tagEVWORK_CAR* pl = Player();
  int32_t pl_lane = pl->lane_hint;
  // `ofs_left - ofs_right` is the road's width, so the test means narrower than five lanes of 4
  // units. A hint of 1 then becomes lane 4.
  if (pl->place.road == 1 && pl->place.path_id == 101 && pl->ofs_left - pl->ofs_right < 20.0f) pl_lane += 3;
  pl->place.lane = int8_t(pl_lane);
  // 2.
  const int32_t m = GetGameMode() == kHeartMode ? GetNowHeartCalcMode() : 29;
  // Both lookups may return shared copies that the next lookup rewrites, so the rows hold for this
  // car's action and must not be kept. GetVelocityTbl can itself look up the percent row, but for
  // the same place, which leaves it with the same contents.
  tagOthcarPercentTable* pct = GetOthcarPercentTbl(&car->place);
  tagRelativeVelocityTable* vel = GetVelocityTbl(&car->place);
  // 3.
  if (m == 23) {
    OthcarGetObakeAction(car, pct, vel);
    return;
  }
  // 4.
  if (m == 9 || m == 25) {
    car->brake = 0;
    // A class beyond the table reads class 0 instead of running off the row. A cruise speed of 310
    // gives about 1.43 units a frame.
    const uint32_t c = car->info_c < uint32_t(kOthcarSpeedClasses) ? car->info_c : 0u;
    car->speed = float(vel->cruise_speed[c]) * kKmh;
    if (car->othcar_ctrl.hit_flag) OthcarCrushLaneChange(car);
    return;
  }
  // 5.
  if (car->info_c == 6) {
    OthcarCalcHamRivalSpeed(car, pct, vel);
  } else {
    OthcarCalcPralixSpeed(car, pct, vel);
  }
  if (car->othcar_ctrl.hit_flag) {
    OthcarCrushLaneChange(car);
  } else {
    OthcarClacLane(car, pct, vel);
  }
}

// ---- 4. moving ------------------------------------------------------------------------------------

int32_t OthcarMove(tagEVWORK_CAR* car) {
  // Returns 1 so that a ghost outside its range stays where it is and is not reported as having
  // run out of path, which is what 0 stands for.
  if (GhostRivalOffRange(car)) return 1;
  OnRoadPlace place;
  OthCar2SmpData_t target, ahead;
  if (!OthcarMoveSearchNextTarget(car, &place, &target, &ahead)) return 0;
  OthcarMoveUpdatePosition(car, &target, &ahead);
  // Comes after the step because it reads the ground under the new position; `place` still holds
  // the place of the target, whose lane the car takes over.
  OthcarMoveAfter(car, &place);
  return 1;
}

namespace {

// The sample `s` on from the place (already moved on by s): index course length + s - 1, within
// the road piece.
bool SampleAfter(const tagEVWORK_CAR* car, const OnRoadPlace& place, int32_t s, OthCar2SmpData_t* out) {
  // The step counts twice, as `place` has already moved by it: from length 100 with s = 2 the
  // place is 102 and the sample 103. The unsigned cast turns a negative sum into a large index,
  // which the limit below brings to the last sample.
  int32_t index = int32_t(uint16_t(place.cslen + s - 1));
  const int32_t last = MaxCsLen(place.road) - 1;
  if (index > last) index = last;
  return WorldSample(place.road, car->path_set, place.lane, index, out);
}

}  // namespace

int32_t OthcarMoveSearchNextTarget(tagEVWORK_CAR* car, OnRoadPlace* place, OthCar2SmpData_t* target,
                                   OthCar2SmpData_t* ahead) {
  // 1. The first sample more than one frame's travel ahead.
  int32_t s = 2;
  // Each try starts again from the car's own place, so the steps do not add up from one try to the
  // next.
  for (;;) {
    *place = car->place;
    if (!CheckNextPlace(place, s)) return 0;
    if (!SampleAfter(car, *place, s, target)) return 0;
    // A target within one frame's travel would be overrun by the step and leave the heading
    // pointing back, so the search goes on until the distance exceeds the speed.
    if (Length(Sub(V(car->pos), P(*target))) <= car->speed && s < 32767) {
      ++s;
      continue;
    }
    break;
  }
  // 2.
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  // The stored target is the bare path point, taken before the lane offset shifts it.
  Put(ai.target, P(*target));
  _D3DVECTOR3 t = P(*target);
  OthcarCalcLaneChangeOffset(car, ai.lane_ofs, place, &t);
  target->x = t.x;
  target->y = t.y;
  target->z = t.z;
  // 3.
  *ahead = *target;
  // During a crash the look-ahead equals the target. Away from the ends of a road piece this makes
  // the yaw follow the travel direction.
  if (car->crash_flags & kCrushFlagActive) return 1;
  // 4.
  if (car->info_c == 5 || car->info_c == 6) s = OthcarCalcDriftStep(car, &ai);
  // 5.
  OnRoadPlace place2 = *place;
  // With no road or sample further on, the look-ahead stays at the target and the move still
  // succeeds.
  if (!CheckNextPlace(&place2, s)) return 1;
  OthCar2SmpData_t a;
  if (!SampleAfter(car, place2, s, &a)) return 1;
  _D3DVECTOR3 p = P(a);
  OthcarCalcLaneChangeOffset(car, ai.lane_ofs, &place2, &p);
  a.x = p.x;
  a.y = p.y;
  a.z = p.z;
  *ahead = a;
  return 1;
}

// Shifts the point sideways, at right angles to the line from the path sample beside the car to
// the point. With heading 0 an offset of 2 adds 2 to x. The height is left alone, since the ground
// test after the move sets it.
void OthcarCalcLaneChangeOffset(tagEVWORK_CAR* car, float offset, OnRoadPlace* place, _D3DVECTOR3* point) {
  if (std::fabs(offset) < kEps) return;
  OthCar2SmpData_t s;
  if (!GetOthCar2Data(int32_t(car->place.road), car->path_set, place->lane, car->place.cslen, &s)) return;
  if (place->road > 1) return;
  const _D3DVECTOR3 local = P(s);
  _D3DVECTOR3 w;
  D3DXVec3TransformCoord(&w, &local, GetAreaDispMatrix(LoadColiType(place->road)));
  const int16_t h = Cop2dGetDir(w.x, w.z, point->x, point->z);
  const _D3DVECTOR3 shift = TurnY({offset, 0.0f, 0.0f}, Rad(h));
  point->x += shift.x;
  point->z += shift.z;
}

void OthcarMoveUpdatePosition(tagEVWORK_CAR* car, OthCar2SmpData_t* target_s, OthCar2SmpData_t* ahead_s) {
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  _D3DVECTOR3 target = P(*target_s);
  const _D3DVECTOR3 ahead = P(*ahead_s);
  const _D3DVECTOR3 pos = V(car->pos);
  // 1.
  _D3DVECTOR3 a;
  // Position minus target points backward, the direction that a heading describes, so the angles
  // need no half turn here.
  const _D3DVECTOR3 d = Sub(pos, target);
  VectorToAngleYXZ(&a, &d);
  car->travel_yaw = uint16_t(Units(a.y));
  // 2.
  _D3DVECTOR3 v = Scale(TurnY(TurnX({0.0f, 0.0f, -1.0f}, a.x), a.y), car->speed);
  float w = 1.0f;
  const int32_t max = MaxCsLen(car->place.road);
  if (!(car->place.cslen > 9 && car->place.cslen < max - 5)) {
    // 4. Near either end of a road piece, where the paths of two pieces meet, the step is blended
    // with the last one.
    const _D3DVECTOR3 m = V(car->move);
    float l = 0.0f;
    OthCar2SmpData_t s;
    if (WorldSample(car->place.road, car->path_set, car->place.lane, car->place.cslen, &s))
      l = TurnY(Sub(pos, P(s)), -Rad(car->yaw)).x;
    // 5.
    float e = l - ai.lane_ofs;
    if (ai.lane_change_timer == 0 && car->ofs_left > 0.0f && car->ofs_right < 0.0f) {
      ai.lane_ofs += 0.02f * e;
      if (ai.lane_ofs < -4.0f) ai.lane_ofs = -4.0f;
      if (ai.lane_ofs > 4.0f) ai.lane_ofs = 4.0f;
    }
    // 6. - 8.
    e = std::fmin(std::fabs(e), 4.0f);
    float q = 0.0f;
    const float lv = Length(v), lm = Length(m);
    // `q` is the root of the cosine between the new step and the last one: 1 when they agree, 0
    // when they are square or opposed. A near-zero step has no direction and leaves it 0.
    if (lv >= 0.01f && lm >= 0.01f) q = std::sqrt(std::fmax(0.0f, Dot(Scale(v, 1.0f / lv), Scale(m, 1.0f / lm))));
    // Agreeing steps give w = 0.02, almost wholly the last step. With q = 0, e = 4 and speed 1.43
    // the weight is about 0.23, so a car well off its path is drawn in faster.
    w = std::fmin(1.0f, 0.02f * q + (1.0f - q) * e * car->speed * 0.04f);
    // 9.
    v = Add(Scale(v, w), Scale(m, 1.0f - w));
    const float len = Length(v);
    // A blend of two directions is shorter than either step, so it is stretched back to the speed;
    // otherwise the car would slow down at each join.
    if (len > kEps) v = Scale(v, car->speed / len);
    VectorToAngleYXZ(&a, &v);
    // `v` points forward while a heading describes the backward direction, hence the half turn:
    // 1.0 becomes about -2.14.
    a.y += a.y > 0.0f ? -kPi : kPi;
    car->travel_yaw = uint16_t(Units(a.y));
    // The target becomes the point one step behind the car. The distance measured below is then
    // two steps, which halves the turn.
    target = Sub(pos, v);
  }
  // 10.
  const _D3DVECTOR3 np = Add(pos, v);
  Put(car->pos, np);
  Put(car->move, v);
  // These angles follow the step itself; OthcarMoveAfter replaces them with the ground's slope
  // where it can find one.
  car->pitch = Units(a.x);
  car->roll = Units(a.z);
  // 11. Yaw towards the look-ahead, at most 0.8 x 4 degrees a frame.
  float turn = 0.0f;
  if (std::fabs(car->speed) > kEps) {
    const _D3DVECTOR3 b = Sub(target, ahead);
    const float h = b.x * b.x + b.z * b.z > kEps ? std::atan2(b.x, b.z) : a.y;
    turn = UnityRadian(h - Rad(car->yaw)) * w;
    // The distance left to the target in frames. When it is 2, half the turn is made now, so the
    // yaw arrives together with the car.
    const float r = Length(Sub(np, target)) / car->speed;
    if (r > 1.0f) turn /= r;
  }
  if (turn < -0.06981317f) turn = -0.06981317f;
  if (turn > 0.06981317f) turn = 0.06981317f;
  // A NaN passes both limits above, as every comparison with it is false, and must not reach the
  // integer conversion.
  if (std::isnan(turn)) turn = 0.0f;
  car->yaw = int16_t(car->yaw + Float2Long(turn * 0.8f * 32768.0f / kPi));
  // The 16-bit subtraction wraps across the full turn: travel 100 and yaw 65436 give a slip of
  // 200.
  car->slip_yaw = int16_t(uint16_t(car->travel_yaw - uint16_t(car->yaw)));
}

void OthcarMoveAfter(tagEVWORK_CAR* car, OnRoadPlace* place) {
  // 1.
  _D3DVECTOR3 p = V(car->pos);
  int32_t poly = -1;
  // 1 means no ground found. If it is still 1 after the test, the car keeps its last polygon, road
  // and height.
  uint32_t attr = 1;
  const int32_t road = GetYPositionProg(kYPosPlane, &p, &poly, nullptr, &attr);
  if (attr != 1) {
    car->place.road = uint32_t(road);
    Put(car->pos, p);
    car->body_kind = attr;
    car->ground_poly = poly;
    if (attr & (2u | 0xF00000u)) car->road_pnum = poly;
  }
  // 2.
  if (car->place.road < 4) car->place.cslen = int16_t(GetCourseLength(LoadColiType(car->place.road), car->ground_poly));
  // If the target already lies on the next road piece, its lane belongs to that piece and is taken
  // once the car itself gets there.
  if (car->place.road == place->road) car->place.lane = place->lane;
  car->place.path_id = uint32_t(othcar2GetRoadPathID(OthCarSmpLCT_e(car->place.road), car->place.lane));
  // 3.
  if (car->old_place.road != 0 && car->place.road == 0 && car->place.stage == car->old_place.stage)
    car->place.stage = uint32_t(GetLoadedStageNum());
  // The stage number does not fall below that of the old place.
  if (car->place.stage < car->old_place.stage) car->place.stage = car->old_place.stage;
  // 4.
  car->coli_flags &= uint8_t(~2u);
  OthcarBodyWallColiCheck(car);
  // 5.
  OthcarGroundPitchRoll(car, place);
  // 6.
  othcarGetR(car);
  OthcarGetDriftCenter(car);
}

void OthcarGroundPitchRoll(tagEVWORK_CAR* car, OnRoadPlace* place) {
  // The three-point fit on a course for cars near the camera, buses and trucks; else the ground
  // polygon's normal where the road has a cross-section.
  if (OnCourse(car) && (car->near_dist >= -100.0f || car->info_b == 0 || car->info_b == 1) &&
      OthcarCalcHeightAt3points(car))
    return;
  // The road data serves as a test here: without a cross-section the angles from the step stand.
  CS_ROAD_INFO info;
  if (!GetCsRoadInfoByCsLen(&info, place, car->road_pnum) || car->place.road > 3) return;
  _D3DVECTOR3 n;
  GetPolNormal(car->ground_poly, LoadColiType(car->place.road), &n);
  // In the yaw frame the normal's z gives the pitch and its x the roll. A normal leaning back by
  // 0.1 rad gives a pitch of 1043.
  n = TurnY(n, -Rad(car->yaw));
  car->pitch = Units(std::atan2(n.z, std::sqrt(n.x * n.x + n.y * n.y)));
  car->roll = Units(-std::atan2(n.x, n.y));
}

// ---- 5. road shape --------------------------------------------------------------------------------

int32_t OthcarCalcHeightAt3points(tagEVWORK_CAR* car) {
  const CarModelOthcarBodyCmnLv1* body = GetOthcarBodyRecord(car->kind);
  if (!body) return 0;
  _D3DVECTOR3 p[3] = {V(body->wheel[0].pos), V(body->wheel[2].pos), V(body->wheel[3].pos)};
  // Wheel 0 is moved to the centre line and serves as the single front point; wheels 2 and 3 are
  // the rear pair.
  p[0].x = 0.0f;
  for (_D3DVECTOR3& q : p) {
    q = Add(V(car->pos), TurnY(q, Rad(car->yaw)));
    uint32_t attr = 1;
    GetYPositionProg(kYPosSmooth2, &q, nullptr, nullptr, &attr);
    // One point without ground ends the fit before anything is written to the car, so the caller
    // can use the polygon's normal instead.
    if (attr == 1) return 0;
  }
  // The front point weighs as much as the rear pair: rear heights 2 and 4 with front 5 give 4.
  car->pos[1] = ((p[1].y + p[2].y) / 2.0f + p[0].y) / 2.0f;
  const _D3DVECTOR3 a = Unit(Sub(p[2], p[1]));
  const _D3DVECTOR3 b = Unit(Sub(Scale(Add(p[1], p[2]), 0.5f), p[0]));
  // Backward crossed with right gives up, the second row of the matrix. Only pitch and roll are
  // taken from it; the yaw belongs to the steering step.
  const _D3DVECTOR3 c = Cross(b, a);
  _D3DMATRIX m{};
  m._11 = a.x, m._12 = a.y, m._13 = a.z;
  m._21 = c.x, m._22 = c.y, m._23 = c.z;
  m._31 = b.x, m._32 = b.y, m._33 = b.z;
  m._44 = 1.0f;
  _D3DVECTOR3 ang;
  SolveMatrixYXZ(&ang, &m);
  car->pitch = Units(ang.x);
  car->roll = Units(ang.z);
  return 1;
}

void othcarGetR(tagEVWORK_CAR* car) {
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  // 1. Every fifth frame.
  if (ai.curve_r_refresh > 0) {
    --ai.curve_r_refresh;
    return;
  }
  // 2.
  const int16_t len = car->place.cslen;
  // Three points must fit before the road's end, and a branch is measured from length 10 to 170.
  // The countdown is not set here, so the next frame tests again.
  if (len + 3 > MaxCsLen(car->place.road) || (car->place.road == 1 && (len < 10 || len > 170))) {
    ai.curve_r = kStraight;
    return;
  }
  // 3. The road's centre here and one and two units on.
  _D3DVECTOR3 pt[3];
  OnRoadPlace place = car->place;
  for (int i = 0; i < 3; ++i) {
    // On a failed step or lookup the last radius stands and the next frame tries again.
    if (i > 0 && !CheckNextPlace(&place, 1)) return;
    CS_ROAD_INFO info;
    if (!GetLocalCsRoadInfoByCsLen(&info, &place, car->road_pnum)) return;
    pt[i] = V(info.centre);
  }
  // 4.
  ai.curve_r = othcarCalcR(&pt[0], &pt[1], &pt[2]);
  ai.curve_r_refresh = 4;
}

// The radius of the circle through three points, seen from above: half the chord a-c divided by
// the sine of the angle at b. For (x, z) points (0, 1), (0, 0) and (1, 0) the sine is 1 and the
// radius 0.707; positive is a bend to the right.
float othcarCalcR(_D3DVECTOR3* a, _D3DVECTOR3* b, _D3DVECTOR3* c) {
  const float ux = a->x - b->x, uz = a->z - b->z;
  const float wx = c->x - b->x, wz = c->z - b->z;
  const float lu = std::sqrt(ux * ux + uz * uz), lw = std::sqrt(wx * wx + wz * wz);
  // Coincident points span no bend: a straight.
  if (!(lu * lw > 0.0f)) return kStraight;
  const float s = (uz * wx - ux * wz) / (lw * lu);
  if (std::fabs(s) < 0.00001f) return s > 0.0f ? kStraight : -kStraight;
  const float dx = c->x - a->x, dz = c->z - a->z;
  return std::sqrt(dx * dx + dz * dz) * 0.5f / s;
}

// Steps by speed: 2 below 40 km/h, 3 below 80, 4 below 160, 5 below 280. Above that one more is
// added for each 5 km/h, scaled by the bend: fully up to radius 180, by half at 230, not at all
// from 280. At 312 km/h in a tight bend, 32 x 0.2 = 6.4 makes 11 steps.
int32_t OthcarCalcDriftStep(tagEVWORK_CAR* car, tagOthCarCtrlInfo* ai) {
  const float v = car->speed;
  if (v < 0.18456995f) return 2;
  if (v < 0.3691399f) return 3;
  if (v < 0.7382798f) return 4;
  if (v < 1.2919897f) return 5;
  const float r = std::fabs(ai->curve_r);
  float g;
  if (r <= 180.0f) {
    g = 1.0f;
  } else if (r >= 280.0f) {
    g = 0.0f;
  } else {
    g = (100.0f - (r - 180.0f)) * 0.01f;
  }
  return 5 + Float2Long((v - 1.2919897f) * 216.72f * 0.2f * g);
}

void OthcarGetDriftCenter(tagEVWORK_CAR* car) {
  if (car->crash_flags & kCrushFlagActive) {
    car->disp_offset = 0.0f;
    return;
  }
  // Below 280 km/h the offset is left as it stands.
  if (car->speed < 1.2919897f) return;
  const float slip = std::fabs(float(car->slip_yaw_avg)) * 180.0f / 32768.0f;
  // The offset grows with the averaged slip up to 5 degrees: 2.5 degrees aim for 0.6, 5 or more
  // for 1.2. At 0.01 a frame the full way takes about 120 frames.
  const float target = std::fmin(slip, 5.0f) * 1.2f / 5.0f;
  float d = target - car->disp_offset;
  if (d > 0.01f) d = 0.01f;
  if (d < -0.01f) d = -0.01f;
  float s = car->disp_offset + d;
  if (s > 1.5f) s = 1.5f;
  if (s < 0.0f) s = 0.0f;
  car->disp_offset = s;
}

// ---- 6. steering, the camera-inside test, lanes ---------------------------------------------------

void CtrlOthCarSteering(tagEVWORK_CAR* car) {
  // The 16-bit difference keeps the frame's turn small when the yaw passes the half-turn mark.
  const float d = UnityRadian(Rad(int16_t(car->yaw - car->old_yaw)));
  float target;
  if (car->info_c == 5 || car->info_c == 6) {
    // From 200 km/h with at least 10 degrees of slip the wheels turn against the yaw, as in a
    // drift. Otherwise they follow it: 0.01 rad a frame asks for 0.3 rad, within a limit of 30
    // degrees.
    const bool slide = car->speed >= 0.9228498f && std::fabs(Rad(car->slip_yaw)) >= 10.0f * kPi / 180.0f;
    target = slide ? -50.0f * d : 30.0f * d;
    target = std::fmax(-0.5235988f, std::fmin(0.5235988f, target));
  } else {
    target = std::fmax(-0.2617994f, std::fmin(0.2617994f, 15.0f * d));
  }
  const float now = Rad(car->steer_angle);
  // Half of the gap is closed each frame, by at most 2 degrees, so the wheels do not jump when the
  // sign of the target flips.
  float step = UnityRadian(target - now) * 0.5f;
  step = std::fmax(-0.034906585f, std::fmin(0.034906585f, step));
  car->steer_angle = Units(now + step);
  float wheel = -6.0f * Rad(car->steer_angle);
  wheel = std::fmax(-kPi, std::fmin(kPi, wheel));
  // The steering wheel turns six times as far as the road wheels, so 30 degrees already reach the
  // half turn. On the positive side that is 32768, one more than 16 bits hold, hence the limit.
  car->steer_input = int16_t(std::fmax(-32768.0f, std::fmin(32767.0f, wheel * 32768.0f / kPi)));
}

void CheckCameraCollision(tagEVWORK_CAR* car) {
  // 1. Buses and trucks, every other frame by the event's parity.
  if (car->info_b == 3) return;
  if ((GetNonStopTimer() & 1) != (car->event_id & 1)) return;
  // 2.
  car->flags &= uint8_t(~kCarFlagCamera);
  ChangeDispScene(car->event_id, kSceneOtherCars);
  // 3.
  _D3DVECTOR3 eye;
  GetCameraPosition(&eye);
  _D3DVECTOR3 p = Sub(eye, V(car->pos));
  // Undoes CarToWorldDir by taking the negative angles in the opposite order, then removes the
  // crash spin.
  p = TurnY(p, -Rad(car->yaw));
  p = TurnX(p, -Rad(car->pitch));
  p = TurnZ(p, -Rad(car->roll));
  p = TurnY(p, -car->crash_ang[1]);
  for (int b = 0; b < car->box_count && b < 2; ++b) {
    _D3DVECTOR3 q = p;
    if (b == 1) {
      _D3DMATRIX inv;
      if (!D3DXMatrixInverse(&inv, nullptr, &car->trailer_matrix)) continue;
      D3DXVec3TransformCoord(&q, &p, &inv);
    }
    // A copy, so the drift shift moves the box for this test and leaves the car's stored box
    // alone.
    COLI_SHAPE_BOX box = car->coli_box.slot[b].shape.box;
    if (car->disp_offset > kEps) {
      box.front += car->disp_offset;
      box.back += car->disp_offset;
    }
    // A box's front lies toward the car's -z.
    const float z = -q.z;
    if (q.x >= box.left && q.x <= box.right && q.y >= box.bottom && q.y <= box.top && z >= box.back &&
        z <= box.front) {
      car->flags |= kCarFlagCamera;
      ChangeDispScene(car->event_id, kSceneCar);
      return;
    }
  }
}

void CalcOfsLeftLane(tagEVWORK_CAR* car) {
  if (car->out_side != 0) {
    car->lane_hint = -1;
    return;
  }
  // Truncation is toward zero: 9.5 gives lane 2, and a value just left of the edge, such as -3,
  // still gives 0.
  car->lane_hint = int8_t(int8_t(Float2Long(car->ofs_left)) / 4);
}

int32_t othcarConvertNowLane2RealLane(long lanes, long lane) {
  // One row for each road width and one column for each lane of a six-lane road, both counted from
  // 1: on four lanes, lane 3 becomes 2. Lanes outside 1 to 6 take the nearest column, except on a
  // six-lane road, where the lane is returned unchanged.
  static const int8_t kMap[6][6] = {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 2, 2}, {1, 1, 1, 2, 3, 3},
                                    {1, 1, 2, 3, 4, 4}, {1, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}};
  if (lanes < 1 || lanes > 6) return -1;
  if (lanes == 6) return int32_t(lane);
  const long l = lane < 1 ? 1 : (lane > 6 ? 6 : lane);
  return kMap[lanes - 1][l - 1];
}
