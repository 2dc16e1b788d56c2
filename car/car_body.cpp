#include "car/car_body.h"

#include <cmath>
#include <cstring>

#include "car/car_drive.h"
#include "car/drive_util.h"
#include "car/physics.h"

using drive::P;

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

void CalcContactMatrix(tagCAR_WORK* cw) {
  const _D3DMATRIX& b = cw->body.matrix;
  const _D3DVECTOR3 n = cw->ground.normal;
  const float depth = drive::Dot(drive::Sub(cw->ground.push_pos, RowAxis(b, 3)), n);
  const _D3DVECTOR3 up = drive::Unit(ToBody(b, n));
  // The forward axis (-z) laid on the ground, seen from the body.
  const _D3DVECTOR3 fwd = drive::Unit(drive::OnPlane(ToBody(b, drive::Scale(RowAxis(b, 2), -1.0f)), up));
  const _D3DVECTOR3 z = drive::Scale(fwd, -1.0f);
  _D3DMATRIX& c = cw->contact;
  std::memset(&c, 0, sizeof c);
  SetRow(&c, 0, drive::Cross(up, z));
  SetRow(&c, 1, up);
  SetRow(&c, 2, z);
  SetRow(&c, 3, ToBody(b, drive::Scale(n, depth)));
  c.m[3][3] = 1.0f;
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
