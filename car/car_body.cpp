// The car's body: suspension, tyre loads and resistances, the rigid-body step, the reverse,
// rebound and wreck motions and the common per-frame step of every player-type car.
//
//  1. suspension, tyre loads and resistance
//  2. the body step
//  3. reverse, rebound and wreck
//  4. the common car step
#include "car/car_body.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "car/car_coli.h"
#include "car/coli.h"
#include "car/car_drive.h"
#include "car/drive_util.h"
#include "car/physics.h"
#include "core/mode.h"
#include "course/course.h"
#include "link/link.h"
#include "render/dx_matrix.h"
#include "traffic/traffic.h"

using drive::P;

// ---------------------------------------------------------------------------------------------
// 1. Suspension, tyre loads and resistance
// ---------------------------------------------------------------------------------------------

const float game_reg_tbl[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};

namespace {

// Below this (30 km/h in units a frame) the wall resistance shrinks with the speed, so a car
// pressed against a wall at walking pace is not thrown backwards.
constexpr float kResistFullSpeed = 0.13842747f;
constexpr float kDamperScale = 19228.988f;
constexpr float kReboundShare = 0.42424f / 0.57575f;

_D3DVECTOR3 RowAxis(const _D3DMATRIX& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

}  // namespace

void CalcSusPosition(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  for (int i = 0; i < 4; ++i) {
    const bool rear = drive::Rear(i);
    const float track = P(ev, 5, rear);
    const float half_base = P(ev, 4) / 2.0f;
    tagTIRE_WORK* t = cw->tyre[i];
    t->mount.x = ((i & 1) ? track : -track) / 2.0f - cw->cg.x;
    t->mount.y = P(ev, 12, rear) - cw->cg.y;
    t->mount.z = (rear ? 0.09f + half_base : 0.09f - half_base) - cw->cg.z;
  }
}

void CalcSuspensionForce(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK* t = cw->tyre[i];
    t->stroke_old = t->stroke;
    t->stroke = std::fmax(t->mount.y - t->wheel_y, 0.0f);
    t->stroke_speed = (t->stroke - t->stroke_old) * drive::kFrameRate;
  }
  const float k = 1.0f + assGetPressDown();
  for (int i = 0; i < 4; ++i) {
    const bool rear = drive::Rear(i);
    tagTIRE_WORK* t = cw->tyre[i];
    const float spring = P(ev, 22, rear), anti_roll = P(ev, 24, rear);
    const float x0 = P(ev, 14, rear), xb = P(ev, 16, rear), xf = P(ev, 18, rear);
    const float x = t->stroke, x_other = cw->tyre[i ^ 1]->stroke;
    float f = -k * spring * (x - x0) - k * anti_roll * (x - x_other);
    if (x < xb) f += -(x - xb) * k * spring;
    if (x > xf) f += -(x - xf) * k * spring;
    const float r = std::fabs(t->stroke_speed);
    float d = (r * r * r * r + r) / 2.0f;
    if (d > 1.0f) d = (std::sqrt(r) + r) / 2.0f;
    d *= (1.0f - 0.4f * std::fmin(1.0f, std::fabs(x - x0) / 0.15f)) * kDamperScale;
    const float damper = t->stroke_speed >= 0.0f ? -d : d * kReboundShare;
    t->sus_force = (f + damper) / drive::kGravity;
  }
}

void CalcTireLoad(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  const float k = 1.0f + assGetPressDown();
  const _D3DVECTOR3 up = RowAxis(cw->body.matrix, 1);
  for (int i = 0; i < 4; ++i) {
    tagTIRE_WORK* t = cw->tyre[i];
    if ((t->flags & 1u) != 0 || ev->rebound_frames != 0) {
      t->load = 0.0f;
      continue;
    }
    const float along = drive::Dot(drive::Scale(up, std::fmax(t->sus_force, 0.0f)), t->normal);
    t->load = std::fmax(along, 0.0f) / k;
  }
  assSpecificAmountOfTireLoad(cw);
  assDiagonalTireLoad(ev, cw);
}

void CalcGameResist(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  if (ev->wall_resist == 0) return;
  const int n = ev->wall_resist < 4 ? ev->wall_resist : 4;
  ev->wall_resist = uint8_t(ev->wall_resist - 1);
  const float f = cw->body.mass * game_reg_tbl[n] * 4.0f;
  const _D3DVECTOR3 move = drive::Scale(cw->body.vel, 1.0f / drive::kFrameRate);
  const float len = std::fmax(drive::Length(move), kResistFullSpeed);
  const _D3DVECTOR3 force = drive::Scale(move, -f / len);
  const _D3DVECTOR3 at = RowAxis(cw->body.matrix, 3);
  SetForce_obsolete(&cw->body, &force.x, &at, 1u);
}

namespace {

constexpr float kMaxSpeed = 166.66667f;     // units a second: 600 km/h
constexpr float kMaxTurnRate = 60.2f;       // radians a second
constexpr int32_t kMaxLean = 2304;          // 16-bit angle units: 12.66 degrees
constexpr float kMaxHeight = 10.0f;

// v in the body frame of the rotation rows of m.
_D3DVECTOR3 ToBody(const _D3DMATRIX& m, _D3DVECTOR3 v) {
  return {drive::Dot(v, RowAxis(m, 0)), drive::Dot(v, RowAxis(m, 1)), drive::Dot(v, RowAxis(m, 2))};
}

void SetRow(_D3DMATRIX* m, int row, _D3DVECTOR3 v) {
  m->m[row][0] = v.x;
  m->m[row][1] = v.y;
  m->m[row][2] = v.z;
}

}  // namespace

namespace {

// The rotation rows whose y axis is `up` and whose -z axis is `dir` laid square to it; the
// identity when `dir` has no part square to `up` (no heading to look along).
void LookatRows(_D3DVECTOR3 dir, _D3DVECTOR3 up, _D3DMATRIX* m) {
  std::memset(m, 0, sizeof *m);
  m->m[3][3] = 1.0f;
  const _D3DVECTOR3 y = drive::Unit(up);
  const _D3DVECTOR3 fwd = drive::OnPlane(dir, y);
  if (drive::Length(fwd) <= 0.0f || drive::Length(y) <= 0.0f) {
    m->m[0][0] = m->m[1][1] = m->m[2][2] = 1.0f;
    return;
  }
  const _D3DVECTOR3 z = drive::Scale(drive::Unit(fwd), -1.0f);
  SetRow(m, 0, drive::Cross(y, z));
  SetRow(m, 1, y);
  SetRow(m, 2, z);
}

}  // namespace

void CopLookatv(const _D3DVECTOR3* dir, const _D3DVECTOR3* up) {
  _D3DMATRIX r;
  LookatRows(*dir, *up, &r);
  mxMultiMatrix(&r);
}

void CalcContactMatrix(tagCAR_WORK* cw) {
  const _D3DMATRIX& b = cw->body.matrix;
  const _D3DVECTOR3 n = cw->ground.normal;
  const float depth = drive::Dot(drive::Sub(cw->ground.push_pos, RowAxis(b, 3)), n);
  const _D3DVECTOR3 up = ToBody(b, n);
  const _D3DVECTOR3 fwd = ToBody(b, drive::Scale(RowAxis(b, 2), -1.0f));
  const _D3DVECTOR3 shift = ToBody(b, drive::Scale(n, depth));
  mxPushUnitMatrix();
  mxTranslateV(&shift);
  CopLookatv(&fwd, &up);
  mxGetMatrix(&cw->contact);
  mxPopMatrix();
}

int32_t MaximumVelocityCheck(tagCAR_WORK* cw) {
  RIGID_BODY& body = cw->body;
  int32_t changed = 0;
  const float speed = drive::Length(body.vel);
  if (speed > kMaxSpeed) {
    body.vel = drive::Scale(body.vel, kMaxSpeed / speed);
    body.mom = drive::Scale(body.vel, body.mass);
    changed = 1;
  }
  const float turn = drive::Length(body.ang_vel);
  if (turn > kMaxTurnRate) {
    body.ang_vel = drive::Scale(body.ang_vel, kMaxTurnRate / turn);
    body.ang_mom = {body.ang_vel.x * body.inertia.x, body.ang_vel.y * body.inertia.y,
                    body.ang_vel.z * body.inertia.z};
    changed = 1;
  }
  const _D3DVECTOR3 n = cw->ground.normal;
  const _D3DVECTOR3 up = RowAxis(body.matrix, 1);
  const float lean = std::acos(drive::Clamp(drive::Dot(up, n), -1.0f, 1.0f));
  const float limit = drive::Rad(kMaxLean);
  const _D3DVECTOR3 axis = drive::Cross(up, n);
  if (lean > limit && drive::Length(axis) > 0.0f) {
    // Turned in the world about up x n, which is the body-frame axis (0, 1, 0) x n seen from the
    // world: the up axis comes back toward the normal by the excess.
    const _D3DVECTOR3 k = drive::Unit(axis);
    for (int row = 0; row < 3; ++row) SetRow(&body.matrix, row, drive::Turn(RowAxis(body.matrix, row), k, lean - limit));
    CalcContactMatrix(cw);
    changed = 1;
  }
  const float top = cw->ground.push_pos.y + kMaxHeight;
  if (body.matrix.m[3][1] > top) {
    body.matrix.m[3][1] = top;
    if (body.vel.y > 0.0f) {
      body.vel.y = 0.0f;
      body.mom.y = 0.0f;
    }
    changed = 1;
  }
  return changed;
}

// ---------------------------------------------------------------------------------------------
// 2. The body step
// ---------------------------------------------------------------------------------------------

float d_spd_buffer[4][30];

namespace {

using drive::Add;
using drive::Dot;
using drive::Length;
using drive::OnPlane;
using drive::Scale;
using drive::Sub;
using drive::Unit;
using drive::Wrap16;

constexpr float kRate = drive::kFrameRate;
constexpr float kRateSq = 3624.04f;       // 60.2 squared: a distance a frame to an acceleration
constexpr float kAirDensity = 1.177238f;  // kilograms a cubic metre
constexpr float kKmh = 216.72f;           // units a frame to km/h
constexpr float kMiss = 1.1920929e-7f;

_D3DVECTOR3 V3(const float* f) { return {f[0], f[1], f[2]}; }
void Put(float* f, _D3DVECTOR3 v) {
  f[0] = v.x;
  f[1] = v.y;
  f[2] = v.z;
}
_D3DVECTOR3 Point(const _D3DMATRIX& m, _D3DVECTOR3 p) {
  return Add(Add(Add(Scale(RowAxis(m, 0), p.x), Scale(RowAxis(m, 1), p.y)), Scale(RowAxis(m, 2), p.z)),
             RowAxis(m, 3));
}
_D3DVECTOR3 Dir(const _D3DMATRIX& m, _D3DVECTOR3 v) {
  return Add(Add(Scale(RowAxis(m, 0), v.x), Scale(RowAxis(m, 1), v.y)), Scale(RowAxis(m, 2), v.z));
}
// The unit road direction of a 16-bit heading.
_D3DVECTOR3 Heading(int32_t a) { return {-std::sin(drive::Rad(a)), 0.0f, -std::cos(drive::Rad(a))}; }
int16_t Angle(float rad) { return int16_t(Wrap16(drive::Units(rad))); }

void AddForce(RIGID_BODY* body, _D3DVECTOR3 f, _D3DVECTOR3 at, uint32_t mode) {
  SetForce_obsolete(body, &f.x, &at, mode);
}

void SetVelocity(RIGID_BODY* body, _D3DVECTOR3 v) {
  body->vel = v;
  body->mom = Scale(v, body->mass);
}

// Turns the body's axes about the world's y by `units` (positive turns the heading from -z toward
// -x, as the 16-bit yaw grows).
void TurnAboutY(_D3DMATRIX* m, float units) {
  const _D3DVECTOR3 y{0.0f, 1.0f, 0.0f};
  for (int row = 0; row < 3; ++row) SetRow(m, row, drive::Turn(RowAxis(*m, row), y, units * drive::kPi / 32768.0f));
}

bool CrashRuns(const tagEVWORK_CAR* ev, float above) { return ev->crash_left > above; }

}  // namespace

void MakeForceWorkSus(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  const _D3DMATRIX& b = cw->body.matrix;
  for (int i = 0; i < 4; ++i) {
    const tagTIRE_WORK* t = cw->tyre[i];
    float f = t->sus_force;
    if (ev->rebound_frames != 0) f = std::fmax(f, 0.0f);
    const _D3DVECTOR3 at = Point(b, Point(cw->contact, t->mount));
    const _D3DVECTOR3 force = Dir(b, Dir(cw->contact, _D3DVECTOR3{0.0f, f, 0.0f}));
    AddForce(&cw->body, force, at, 3u);
  }
}

void MakeForceWorkTire(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  if (CrashRuns(ev, 0.0f)) {
    const int32_t kind = CrushKindOf(ev);
    if (kind != 3 && kind != 6 && kind != 7) return;
  }
  RIGID_BODY& body = cw->body;
  const bool rear_airborne = (cw->tyre[2]->flags & 1u) != 0 || (cw->tyre[3]->flags & 1u) != 0;
  const bool in_gear = ev->gear >= 1 && ev->gear <= 6;
  const float boost = in_gear ? std::fmax(ev->handi_drive * P(ev, 123 + ev->gear) - 1.0f, 0.0f) : 0.0f;
  const _D3DVECTOR3 u = Unit(body.vel);
  for (int i = 0; i < 4; ++i) {
    const tagTIRE_WORK* t = cw->tyre[i];
    if ((t->flags & 3u) != 0 || (!drive::Rear(i) && rear_airborne)) continue;
    const _D3DVECTOR3 at = Point(body.matrix, _D3DVECTOR3{t->mount.x, t->contact_y, t->mount.z});
    AddForce(&body, t->side_vec, at, 3u);
    AddForce(&body, t->drive_vec, at, 3u);
    AddForce(&body, t->side_fix_vec, at, 1u);
    AddForce(&body, t->offroad_vec, at, 1u);
    if (in_gear && boost > 0.0f && Dot(body.vel, t->drive_vec) > 0.0f)
      AddForce(&body, Scale(u, Dot(t->drive_vec, u) * boost), at, 1u);
  }
}

void CalcPlBody_2nd(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  RIGID_BODY& body = cw->body;
  // 1. The drift kinematics take over in proportion to the rear tyres' slide.
  const float s = ev->kmh == 0 ? 0.0f : std::fabs(std::sin(drive::Rad(ev->rear_slip)));
  ev->spin_damp = drive::Clamp((s + ev->spin_damp) / 2.0f, 0.0f, 1.0f);
  body.accel = Scale(body.accel, ev->spin_damp);
  body.ang_accel = Scale(body.ang_accel, ev->spin_damp);
  // 2. The sideways acceleration the tyres could give, at most.
  if (ev->drift_timer < 1) {
    const float limit = ((P(ev, 50) + P(ev, 50, true)) / 2.0f * ev->handi_turn + 2.0f) * drive::kGravity;
    const _D3DVECTOR3 a = Scale(Add(Scale(body.accel, 1.0f / kRate), Sub(cw->predict.vel, body.vel)), kRate);
    // Without a direction of travel nothing is sideways.
    if (Length(body.vel) > 0.0f) {
      const _D3DVECTOR3 across = OnPlane(a, Unit(body.vel));
      const float len = Length(across);
      if (len > limit) body.accel = Sub(body.accel, Scale(across, 1.0f - limit / len));
    }
  }
  // 3, 4. Road following, then the tyre forces again over the sums kept before them.
  assCompulsiveMove(ev, cw);
  body.force = cw->pre_force;
  body.torque = cw->pre_torque;
  MakeForceWorkTire(ev, cw);
  // 5. No drift kinematics in a crash motion that throws the car; faded in from 50 to 150 km/h.
  if (CrashRuns(ev, 0.0001f) && CrushKindOf(ev) != 3 && CrushKindOf(ev) != 6) {
    body.accel = body.ang_accel = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  } else if (ev->speed < 0.69213736f) {
    const float k = drive::Clamp((ev->speed - 0.23071244f) / 0.46142492f, 0.0f, 1.0f);
    body.accel = Scale(body.accel, k);
    body.ang_accel = Scale(body.ang_accel, k);
  }
  // 6.
  AssistWanderer(ev, cw);
  RebPlBody(ev, cw);
  WrecPlBody(ev, cw);
  ActionForce2(&body, ev->handi_speed);
}

void CopyCarWork(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  RIGID_BODY& body = cw->body;
  const _D3DMATRIX& b = body.matrix;
  const bool held = (ev->flags & kCarHeld) != 0;
  if (held) {
    drive::AngleMatrix(ev->yaw, ev->pitch, ev->roll, &ev->rot);
    SetVelocity(&body, _D3DVECTOR3{0.0f, 0.0f, 0.0f});
  } else {
    ev->rot = b;
    ev->rot.m[3][0] = ev->rot.m[3][1] = ev->rot.m[3][2] = 0.0f;
    ev->rot.m[0][3] = ev->rot.m[1][3] = ev->rot.m[2][3] = 0.0f;
    ev->rot.m[3][3] = 1.0f;
    Put(ev->pos, Sub(RowAxis(b, 3), Dir(b, cw->cg)));
    const _D3DVECTOR3 x = RowAxis(b, 0), y = RowAxis(b, 1), z = RowAxis(b, 2);
    ev->pitch = Angle(std::atan2(-z.y, 1.0f));
    ev->yaw = Angle(std::atan2(z.x, z.z));
    ev->roll = Angle(std::atan2(x.y, y.y));
  }
  // 2-4. Move and speeds.
  const _D3DVECTOR3 move = Scale(body.vel, 1.0f / kRate);
  Put(ev->move, move);
  const float speed = Length(OnPlane(move, cw->ground.normal));
  ev->old_speed = ev->speed;
  ev->speed_delta = speed - ev->speed;
  ev->speed = speed;
  ev->kmh = int32_t(speed * kKmh);
  float meter = speed * kKmh * P(ev, 122);
  if (P(ev, 110) <= 0.0f && meter < 300.0f) meter = drive::Clamp(meter * 1.010101f, 0.0f, 300.0f);
  ev->meter_kmh = meter;
  ev->odometer += speed / 1000.0f;
  ev->trip += speed / 1000.0f;
  // 5. Below 4 km/h the travel direction is the heading.
  if (held) {
    ev->travel_yaw = uint16_t(ev->yaw);
  } else if (speed > 0.018456995f) {
    const _D3DVECTOR3 d = Unit(move);
    ev->travel_yaw = drive::DirAngle(d.x, d.z);
  } else {
    const _D3DVECTOR3 f = Scale(RowAxis(b, 2), -1.0f);
    ev->travel_yaw = drive::DirAngle(f.x, f.z);
  }
  // 6. Wheels, never drawn below the bump stop.
  ev->wheel_kinds = 0;
  for (int i = 0; i < 4; ++i) {
    const tagTIRE_WORK* t = cw->tyre[i];
    ev->wheel_pos[i][1] = std::fmin(t->wheel_y, t->mount.y - P(ev, 16, drive::Rear(i))) + cw->cg.y;
    ev->wheel_poly[i] = t->poly;
    ev->wheel_kind[i] = t->kind_mask;
    ev->wheel_kinds |= t->kind_mask;
  }
}

void SetCarCamera(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  const _D3DMATRIX& b = cw->body.matrix;
  const _D3DVECTOR3 n = cw->ground.normal;
  const _D3DVECTOR3 along = OnPlane(V3(ev->move), n);
  const _D3DVECTOR3 zp = OnPlane(RowAxis(b, 2), n);
  // Standing, the body's own axis stands in for the travel direction.
  _D3DVECTOR3 w = Sub(Scale(Unit(zp), std::fmax(0.015f - Length(along), 0.0f)), along);
  w = Unit(w);
  _D3DVECTOR3 fx = drive::Cross(n, w), fy = n, fz = w;
  // Halfway (toward zero) from the travel direction to the heading.
  const _D3DVECTOR3 zb = RowAxis(b, 2);
  const int32_t y0 = drive::Units(std::atan2(Dot(zb, fx), Dot(zb, fz)));
  const float half = drive::Rad(y0 / 2);
  const float c = std::cos(half), s = std::sin(half);
  const _D3DVECTOR3 nz = Add(Scale(fx, s), Scale(fz, c));
  const _D3DVECTOR3 nx = Sub(Scale(fx, c), Scale(fz, s));
  fx = nx;
  fz = nz;
  ev->vel_yaw = Angle(std::atan2(fz.x, fz.z));
  const float roll = std::atan2(fx.y, fy.y);
  ev->vel_roll = Angle(roll);
  const float sr = std::sin(roll);
  ev->vel_pitch = Angle(std::fabs(sr) < kMiss ? std::atan2(-fz.y, fy.y / std::cos(roll)) : std::atan2(-fz.y, fx.y / sr));
  ev->slip_yaw = int16_t(Wrap16(int32_t(ev->travel_yaw) - int32_t(ev->yaw)));
}

// ---------------------------------------------------------------------------------------------
// 3. Reverse, rebound and wreck
// ---------------------------------------------------------------------------------------------

void CheckReverseCar(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  (void)cw;
  if (ev->rebound_frames != 0) {
    ev->reverse_frames = 0;
    return;
  }
  const int32_t t = std::max(10240, 14336 - 32 * int32_t(ev->reverse_frames));
  const int32_t off = std::abs(Wrap16(int32_t(ev->travel_yaw) - int32_t(ev->road_dir)));
  if (off <= t) {
    ev->reverse_frames = 0;
    return;
  }
  if (ev->reverse_frames < 32767) ev->reverse_frames = int16_t(ev->reverse_frames + 1);
  const _D3DVECTOR3 d = Heading(ev->road_dir);
  if (off > 8192) {
    // A small push along the road, the sideways part kept in proportion.
    const float theta = drive::Rad(16384 - (16384 - t) / 4);
    const _D3DVECTOR3 move = V3(ev->move);
    const _D3DVECTOR3 across = Sub(move, Scale(d, Dot(move, d)));
    Put(ev->move, Add(Scale(across, std::sin(theta)), Scale(d, std::cos(theta))));
  }
  const int32_t heading = Wrap16(int32_t(ev->yaw) - int32_t(ev->road_dir));
  if (std::abs(heading) > t) {
    const int32_t target = heading > 0 ? t : -t;
    TurnAboutY(&ev->rot, float(target - heading));
    ev->yaw = int16_t(Wrap16(int32_t(ev->road_dir) + target));
  }
}

namespace {

// The horizontal velocity turned to a heading, its vertical part kept.
void Redirect(RIGID_BODY* body, int32_t heading) {
  const float h = std::sqrt(body->vel.x * body->vel.x + body->vel.z * body->vel.z);
  const _D3DVECTOR3 d = Heading(heading);
  SetVelocity(body, _D3DVECTOR3{d.x * h, body->vel.y, d.z * h});
}

bool OnRoadAlong(const tagEVWORK_CAR* ev) {
  return (ev->wheel_kinds & 0xF00002u) != 0 && std::abs(Wrap16(int32_t(ev->yaw) - int32_t(ev->road_dir_at_car))) <= 2047;
}

// The plain rebound: turned to rebound_dir, the body turning by a thirtieth of rebound_turn unless
// the wheels are on the road and the car already runs along it.
void PlainRebound(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  Redirect(&cw->body, ev->rebound_dir);
  if (!OnRoadAlong(ev)) TurnAboutY(&cw->body.matrix, float(ev->rebound_turn) / 30.0f);
}

// Another car's push ends a rebound along or sliding on the wall: the plain rebound this frame.
bool PushedByACar(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  if (!(ev->coli_flags & (kCarColiCarPushed >> 16))) return false;
  PlainRebound(ev, cw);
  ev->rebound_kind = 0;
  return true;
}

// The road centre to steer the rebound to; near the start of a branch road, the nearer of the
// two fork paths' centres.
_D3DVECTOR3 ReboundCentre(tagEVWORK_CAR* ev) {
  const _D3DVECTOR3 pos = V3(ev->pos);
  _D3DVECTOR3 best = V3(ev->road_center);
  if (ev->place.road == 0 || ev->place.cslen >= 50) return best;
  float best_d = -1.0f;
  for (uint32_t path : {100u, 101u}) {
    OnRoadPlace p = ev->place;
    p.path_id = path;
    CS_ROAD_INFO ci;
    if (!GetCsRoadInfoByCsLen(&ci, &p, ev->road_pnum)) continue;
    const _D3DVECTOR3 c = V3(ci.centre);
    const float d = Length(Sub(c, pos));
    if (best_d < 0.0f || d < best_d) best = c, best_d = d;
  }
  return best;
}

bool SpecialWreckStage(const tagEVWORK_CAR* ev) {
  const int32_t u = int32_t(GetStageUniqueNum(TAG_stage_name(ev->place.stage)));
  return (u == 18 || u == 28) && ev->place.road == 0 && (ev->coli_flags & (kCarColiWall >> 16)) != 0;
}

// Turns the body's heading toward h over the frames left: D/n + (D - D/n)/n of the way.
void TurnToward(tagEVWORK_CAR* ev, tagCAR_WORK* cw, int32_t h) {
  const int32_t n = ev->rebound_frames;
  const int32_t d = Wrap16(h - int32_t(ev->yaw));
  TurnAboutY(&cw->body.matrix, float(d / n + (d - d / n) / n));
}

}  // namespace

void RebPlBody(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  // A count below zero is no rebound: it would never run out.
  if (ev->rebound_frames <= 0) {
    ev->rebound_frames = 0;
    if (ev->rebound_cooldown > 0) ev->rebound_cooldown = uint8_t(ev->rebound_cooldown - 1);
    return;
  }
  if (ev->rebound_kind == 1) {
    RebPlBody_Sub2(ev, cw);
  } else if (ev->rebound_kind == 2) {
    RebPlBody_Sub3(ev, cw);
  } else {
    PlainRebound(ev, cw);
  }
  ev->front_slip = ev->rear_slip = 0;
  if (ev->rebound_frames == 1) ev->recover_frames = 60;
  ev->rebound_frames = int8_t(ev->rebound_frames - 1);
  RIGID_BODY& body = cw->body;
  body.accel = body.ang_accel = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  const _D3DVECTOR3 n = Unit(ToBody(body.matrix, cw->ground.normal));
  body.torque = Sub(body.torque, Scale(n, Dot(body.torque, n)));
}

void RebPlBody_Sub2(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  RIGID_BODY& body = cw->body;
  if (PushedByACar(ev, cw)) return;
  const int32_t n = ev->rebound_frames;
  // 2. Aim between the road here and ahead, unless ahead bends away from the side the car is on.
  int32_t h = ev->road_dir_ahead;
  const int32_t bend = Wrap16(int32_t(ev->road_dir_ahead) - int32_t(ev->road_dir));
  if (std::abs(bend) > 1024 && float(bend) * ev->ofs_center < 0.0f) h = ev->road_dir;
  const int32_t mid = h - Wrap16(h - int32_t(ev->road_dir)) / 2;
  ev->rebound_dir = int16_t(Wrap16(ev->rebound_dir + Wrap16(mid - ev->rebound_dir) / n));
  const float len = Length(body.vel);
  Redirect(&body, ev->rebound_dir);
  SetVelocity(&body, Scale(Unit(OnPlane(body.vel, cw->ground.normal)), len));
  // 3. Two stages end the rebound early at their walls.
  if (SpecialWreckStage(ev) && n < 23) {
    ev->rebound_kind = 0;
  } else {
    // 4. Sideways back toward the road, easing out over the frames left.
    const _D3DVECTOR3 pos = V3(ev->pos);
    _D3DVECTOR3 e = Sub(ReboundCentre(ev), pos);
    if (std::fabs(ev->ofs_center) >= kMiss) {
      const _D3DVECTOR3 a = Scale(e, (ev->ofs_right + 2.0f) / ev->ofs_center);
      const _D3DVECTOR3 b = Scale(e, (ev->ofs_left - 2.0f) / ev->ofs_center);
      const _D3DVECTOR3 shorter = Length(a) < Length(b) ? a : b;
      if (Length(shorter) < Length(e)) e = shorter;
    }
    e = Sub(e, Scale(body.vel, (1.0f - float(n) / 30.0f) / kRate));
    const _D3DVECTOR3 d = Heading(ev->road_dir);
    e = Sub(e, Scale(d, Dot(e, d)));
    const float k = drive::kPi / 60.0f;
    const float den = 1.0f - std::cos(float(n) * k);
    const float share = den > 0.0f ? 1.0f - (1.0f - std::cos(float(n - 1) * k)) / den : 1.0f;
    e = OnPlane(Scale(e, share), cw->ground.normal);
    if (Length(e) <= Length(body.vel) / kRate) {
      body.matrix.m[3][0] += e.x;
      body.matrix.m[3][1] += e.y;
      body.matrix.m[3][2] += e.z;
    }
  }
  // 5.
  TurnToward(ev, cw, h);
}

void RebPlBody_Sub3(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  RIGID_BODY& body = cw->body;
  if (PushedByACar(ev, cw)) return;
  const int32_t n = ev->rebound_frames;
  const _D3DVECTOR3 d = Heading(ev->road_dir), da = Heading(ev->road_dir_ahead);
  _D3DVECTOR3 e = Sub(ReboundCentre(ev), V3(ev->pos));
  e = Sub(e, Scale(d, Dot(e, d)));
  e = Sub(e, Scale(da, Dot(e, da)));
  float l = Length(e);
  if (n > 1) {
    const float want = l * 1.5f / float(n);
    e = Scale(Unit(e), want);
    l = want;
  }
  _D3DVECTOR3 v = e;
  if (ev->rebound_speed > l) v = Add(v, Scale(d, std::sqrt(ev->rebound_speed * ev->rebound_speed - l * l)));
  SetVelocity(&body, OnPlane(Scale(v, kRate), cw->ground.normal));
  TurnToward(ev, cw, ev->road_dir_ahead);
}

void WrecPlBody(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  if (ev->wreck_frames <= 0) return;
  RIGID_BODY& body = cw->body;
  ev->wreck_frames = int16_t(ev->wreck_frames - 1);
  ev->slip_angle = ev->yaw_correct = ev->reverse_frames = 0;
  body.torque.y = 0.0f;
  body.force.x = body.force.z = 0.0f;
  const _D3DVECTOR3 zero{0.0f, 0.0f, 0.0f};
  if (ev->wreck_frames == 0) {
    SetVelocity(&body, zero);
    body.ang_vel = body.ang_accel = body.accel = zero;
    body.ang_mom = zero;
    PlWrecker(ev, cw, 1);
    return;
  }
  const float frames = float(ev->wreck_frames);
  // 1. On two stages the car is put at the nearer end of the wreck place's road instead.
  if (SpecialWreckStage(ev) && ev->wreck_frames <= ev->wreck_total * 3 / 4) {
    const uint32_t slot = ev->wreck_place.road;
    const int32_t last = slot < 4 ? GetMaxRoadPnum(LoadColiType(slot)) : -1;
    float best = -1.0f;
    for (int32_t pnum : {int32_t(0), last}) {
      if (pnum < 0 || slot >= 4) continue;
      OnRoadPlace p = ev->wreck_place;
      p.cslen = int16_t(GetCourseLength(LoadColiType(slot), pnum));
      CS_ROAD_INFO ci;
      if (!GetCsRoadInfoByCsLen(&ci, &p, pnum)) continue;
      const float dist = Length(Sub(V3(ci.centre), V3(ev->pos)));
      if (best < 0.0f || dist < best) {
        best = dist;
        std::memcpy(ev->wreck_pos, ci.centre, sizeof ev->wreck_pos);
        ev->wreck_yaw = Angle(ci.direction);
      }
    }
  }
  // 2. Equal steps to the target.
  _D3DVECTOR3 a = Scale(Sub(V3(ev->wreck_pos), V3(ev->pos)), kRateSq / frames);
  // The two crash kinds that leave the car falling keep their fall.
  const int32_t kind = CrushKindOf(ev);
  if (kind == 2 || kind == 5) {
    a.y = 0.0f;
    SetVelocity(&body, _D3DVECTOR3{0.0f, body.vel.y, 0.0f});
  } else {
    SetVelocity(&body, zero);
  }
  body.accel = a;
  // 3. And the heading in equal turns.
  body.ang_vel.y = 0.0f;
  body.ang_mom.y = 0.0f;
  const float turn = float(Wrap16(int32_t(ev->wreck_yaw) - int32_t(ev->yaw))) / frames;
  body.ang_accel = _D3DVECTOR3{0.0f, turn * drive::kPi / 32768.0f * kRateSq, 0.0f};
}

// ---------------------------------------------------------------------------------------------
// 4. The common car step
// ---------------------------------------------------------------------------------------------

void CommonPlCar(tagEVWORK_CAR* ev, tagCAR_WORK* cw) {
  RIGID_BODY& body = cw->body;
  // 1. Held on the grid until the countdown is nearly over.
  const MainMode mode = GetCurrentMode();
  const bool active = mode != MODE_START && !(mode == MODE_GAME && GetStartUpTimer() >= 61);
  body.active = active ? 1 : 0;
  if (active) {
    ev->flags = uint8_t(ev->flags & ~kCarHeld);
  } else {
    ev->flags = uint8_t(ev->flags | kCarHeld);
  }
  // 2-5. The forces before the tyres.
  GetRoadOfs(ev);
  body.force = body.torque = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  MakeForceWorkSus(ev, cw);
  ev->resist_scale = 1.0f;
  const float v2 = Dot(body.vel, body.vel);
  const float q = v2 * 0.5f * P(ev, 86) * P(ev, 87) * kAirDensity / drive::kGravity * (1.0f - ev->slipstream);
  const _D3DVECTOR3 at = RowAxis(body.matrix, 3);
  if (q > 0.0f) AddForce(&body, Scale(Unit(body.vel), -q), at, 1u);
  CalcGameResist(ev, cw);
  AddForce(&body, _D3DVECTOR3{0.0f, -body.mass, 0.0f}, at, 3u);
  assCancelInclineResistance(cw);
  assPressDownAgainstRoad(cw);
  // 6, 7. The tyres, and the step the drift model aims at.
  cw->pre_force = body.force;
  cw->pre_torque = body.torque;
  MakeForceWorkTire(ev, cw);
  cw->predict = body;
  ActionForce2(&cw->predict, ev->handi_speed);
  // 8.
  RearGripCtrl(ev, cw);
  SlipAngleCtrl(ev, cw);
  CorneringCtrl(ev, cw);
  CalcPlBody_2nd(ev, cw);
  // 9. The suspension hangs fully extended until the ground pushes the wheel up.
  for (int i = 0; i < 4; ++i) cw->tyre[i]->wheel_y = cw->tyre[i]->mount.y - P(ev, 18, drive::Rear(i));
  // 10.
  mxPushLoadMatrix(&body.matrix);
  ColiCar(ev, cw);
  mxPopMatrix();
  CalcSuspensionForce(ev, cw);
  CalcTireLoad(ev, cw);
  CalcContactMatrix(cw);
  MaximumVelocityCheck(cw);
  CopyCarWork(ev, cw);
  SetCarCamera(ev, cw);
  // 11.
  HandicapControl(ev);
  CheckDrivingSkill(ev);
  CheckChickenDriver(ev);
  AssistChickenDriver(ev);
  CalcCrushMotion(ev);
  CheckNightAndTunnel(ev);
  CalcDispMatrix(ev);
  // 12. The speed-change samples of this car's slot.
  const int32_t row = ev->event_id - 9;
  if ((ev->flags & kCarPlayer) && row >= 0 && row < 4) {
    float* b = d_spd_buffer[row];
    std::memmove(b, b + 1, sizeof(float) * 29);
    b[29] = 1000.0f * ev->speed_delta;
    float sum = 0.0f;
    for (int i = 0; i < 30; ++i) sum += b[i];
    ev->accel_avg = sum / 30.0f;
  }
  // 13.
  CalcVibrateMatrix(ev);
  CheckReverseCar(ev, cw);
  CalcLightRate(ev);
  CalcOfsLeftLane(ev);
  CalcDispSteeringAngle(ev);
  RecordGhostCar(ev);
  othcarGetR(ev);
  // 14.
  if (ev->skid_timer > 0) ev->skid_timer = int8_t(ev->skid_timer - 1);
  for (int i = 0; i < 4; ++i) ev->wheel_spin[i] = cw->tyre[i]->spin;
  if (ev->assist_timer > 0) ev->assist_timer = int8_t(ev->assist_timer - 1);
  if (ev->recover_frames > 0) ev->recover_frames -= 1;
}
