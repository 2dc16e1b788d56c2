// The body step's suspension, tyre loads and wall resistance against the specification's numbers
// (common variant 12).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "car/car.h"
#include "car/car_body.h"
#include "car/car_drive.h"
#include "car/physics.h"
#include "render/dx_math.h"

namespace {

constexpr int kVariant = 12;

// A car record on the specification variant, with its centre of gravity and mounts placed as the
// car's set-up places them, the body level at the origin.
struct BodyCar {
  tagEVWORK_CAR ev;
  tagCAR_WORK cw;
  BodyCar() {
    CarInit(&ev);
    std::memset(static_cast<void*>(&cw), 0, sizeof cw);
    for (int i = 0; i < 4; ++i) cw.tyre[i] = &cw.tyres[i];
    ev.spec = &car_spec_source[kVariant];
    InitRigidBody(&cw.body);
    cw.body.mass = P(0);
    cw.body.inv_mass = 1.0f / P(0);
    const float p4 = P(4), p7 = P(7);
    cw.cg = _D3DVECTOR3{0.0f, P(8), 0.09f + p4 / (1.0f + p7) - p4 / 2.0f};
    CalcSusPosition(&ev, &cw);
    const float statics[4] = {271.109f, 271.109f, 373.891f, 373.891f};
    for (int i = 0; i < 4; ++i) {
      tagTIRE_WORK& t = cw.tyres[i];
      t.static_load = statics[i];
      t.normal = _D3DVECTOR3{0.0f, 1.0f, 0.0f};
    }
  }
  float P(int n) const { return CarSpec(ev.spec, n); }
  // Puts tyre i's wheel where its stroke is x, with the stroke of the frame before at x_old.
  void Stroke(int i, float x, float x_old) {
    cw.tyres[i].stroke = x_old;
    cw.tyres[i].wheel_y = cw.tyres[i].mount.y - x;
  }
};

}  // namespace

TEST(CarBody, MountsAroundTheCentreOfGravity) {
  BodyCar c;
  EXPECT_NEAR(c.cw.cg.z, 0.295565f, 1e-5f);
  // Tyre 0 is the front left: left is -x, the front is -z.
  EXPECT_LT(c.cw.tyres[0].mount.x, 0.0f);
  EXPECT_LT(c.cw.tyres[0].mount.z, 0.0f);
  EXPECT_GT(c.cw.tyres[1].mount.x, 0.0f);
  EXPECT_GT(c.cw.tyres[3].mount.z, 0.0f);
  for (int i = 0; i < 4; ++i) {
    const bool rear = i >= 2;
    const tagTIRE_WORK& t = c.cw.tyres[i];
    EXPECT_FLOAT_EQ(std::fabs(t.mount.x), c.P(rear ? 6 : 5) / 2.0f) << i;
    EXPECT_FLOAT_EQ(t.mount.y, c.P(rear ? 13 : 12) - c.P(8)) << i;
  }
  // The wheelbase is kept: the mounts are P4 apart along z.
  EXPECT_NEAR(c.cw.tyres[2].mount.z - c.cw.tyres[0].mount.z, c.P(4), 1e-5f);
}

// Tyre 0's suspension force with its stroke at x moving at `speed` units a second, tyre 1 at
// x_other and still, the rear axle at rest.
float SusForce(float x, float speed, float x_other, float* other = nullptr) {
  BodyCar c;
  c.Stroke(0, x, x - speed / 60.2f);
  c.Stroke(1, x_other, x_other);
  c.Stroke(2, c.P(15), c.P(15));
  c.Stroke(3, c.P(15), c.P(15));
  CalcSuspensionForce(&c.ev, &c.cw);
  EXPECT_NEAR(c.cw.tyres[0].stroke_speed, speed, 1e-3f);
  EXPECT_FLOAT_EQ(c.cw.tyres[2].sus_force, 0.0f);
  if (other != nullptr) *other = c.cw.tyres[1].sus_force;
  return c.cw.tyres[0].sus_force;
}

TEST(CarBody, SuspensionSpringStopsAndAntiRoll) {
  BodyCar c;
  const float x0 = c.P(14), xb = c.P(16), xf = c.P(18);
  ASSERT_LT(xb, x0);
  ASSERT_LT(x0, xf);
  const float ks = (1.0f + assGetPressDown()) * c.P(22) / 9.80665f;
  const float kr = (1.0f + assGetPressDown()) * c.P(24) / 9.80665f;
  const float e = 0.002f;
  float other = 0.0f;
  // At rest nothing pushes; shorter than the rest length pushes, longer pulls, by the spring rate
  // and the anti-roll rate, and the other wheel of the axle feels the anti-roll's opposite.
  EXPECT_FLOAT_EQ(SusForce(x0, 0.0f, x0), 0.0f);
  EXPECT_NEAR(SusForce(x0 + e, 0.0f, x0, &other), -(ks + kr) * e, 1e-3f);
  EXPECT_NEAR(other, kr * e, 1e-3f);
  EXPECT_NEAR(SusForce(x0 - e, 0.0f, x0 - e), ks * e, 1e-3f);
  // Past either stop the spring works twice as hard, without a step at the stop itself.
  const float at_b = SusForce(xb, 0.0f, xb);
  EXPECT_NEAR(SusForce(xb - e, 0.0f, xb - e) - at_b, 2.0f * ks * e, 1e-2f);
  EXPECT_NEAR(SusForce(xb + e, 0.0f, xb + e) - at_b, -ks * e, 1e-2f);
  const float at_f = SusForce(xf, 0.0f, xf);
  EXPECT_NEAR(SusForce(xf + e, 0.0f, xf + e) - at_f, -2.0f * ks * e, 1e-2f);
  EXPECT_NEAR(SusForce(xf - e, 0.0f, xf - e) - at_f, ks * e, 1e-2f);
}

TEST(CarBody, SuspensionDamperOverATableOfSpeeds) {
  BodyCar c;
  const float x0 = c.P(14);
  const float scale = 19228.988f / 9.80665f;
  struct Row {
    float speed;  // of the stroke, units a second
    float d;      // the damper's magnitude before its scale
  } rows[] = {
      {0.5f, (0.0625f + 0.5f) / 2.0f},
      {0.999f, (std::pow(0.999f, 4.0f) + 0.999f) / 2.0f},
      {1.001f, (std::sqrt(1.001f) + 1.001f) / 2.0f},  // the two laws meet at 1
      {4.0f, (2.0f + 4.0f) / 2.0f},
  };
  for (const Row& row : rows) {
    // A growing stroke is met with -d, a shrinking one with +d shared 0.42424 : 0.57575.
    const float tol = row.d * scale * 1e-4f;
    EXPECT_NEAR(SusForce(x0, row.speed, x0), -row.d * scale, tol) << row.speed;
    EXPECT_NEAR(SusForce(x0, -row.speed, x0), row.d * scale * 0.42424f / 0.57575f, tol) << row.speed;
  }
  // Far from the rest length the damper is 40 % softer.
  const float spring = SusForce(x0 + 0.2f, 0.0f, x0 + 0.2f);
  EXPECT_NEAR(SusForce(x0 + 0.2f, 4.0f, x0 + 0.2f) - spring, -3.0f * scale * 0.6f, 1.0f);
}

TEST(CarBody, TyreLoadsFromTheSuspension) {
  const float k = 1.0f + assGetPressDown();
  BodyCar c;
  for (tagTIRE_WORK& t : c.cw.tyres) t.sus_force = t.static_load * k;
  CalcTireLoad(&c.ev, &c.cw);
  for (const tagTIRE_WORK& t : c.cw.tyres) EXPECT_NEAR(t.load, t.static_load, 1e-3f);

  // A wheel in the air carries nothing of its own, nor does one on a face it pulls away from:
  // the load-sharing assist then spreads the missing weight by the static shares, so the loads
  // still add up to the car's weight and the one loaded tyre carries the most.
  c.cw.tyres[0].flags = 1;
  c.cw.tyres[1].sus_force = -50.0f;
  c.cw.tyres[2].normal = _D3DVECTOR3{0.0f, -1.0f, 0.0f};
  CalcTireLoad(&c.ev, &c.cw);
  float sum = 0.0f, statics = 0.0f;
  for (const tagTIRE_WORK& t : c.cw.tyres) {
    sum += t.load;
    statics += t.static_load;
  }
  EXPECT_NEAR(sum, statics, 1e-2f);
  for (int i = 0; i < 3; ++i) EXPECT_LT(c.cw.tyres[i].load, c.cw.tyres[3].load) << i;

  // During a rebound no tyre carries a load of its own, which leaves the static loads.
  BodyCar r;
  for (tagTIRE_WORK& t : r.cw.tyres) t.sus_force = t.static_load * k * 2.0f;
  r.ev.rebound_frames = 3;
  CalcTireLoad(&r.ev, &r.cw);
  for (const tagTIRE_WORK& t : r.cw.tyres) EXPECT_NEAR(t.load, t.static_load, 1e-3f);
}

TEST(CarBody, WallResistanceStepsDownOverTheLastFourFrames) {
  // Speed well above 30 km/h: full strength, against the motion.
  const float fast = 0.5f * 60.2f;
  const float want[6] = {1.0f, 1.0f, 1.0f, 0.75f, 0.5f, 0.25f};
  BodyCar c;
  c.cw.body.vel = _D3DVECTOR3{0.0f, 0.0f, -fast};
  c.ev.wall_resist = 6;
  for (int frame = 0; frame < 6; ++frame) {
    c.cw.body.force = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
    CalcGameResist(&c.ev, &c.cw);
    EXPECT_NEAR(c.cw.body.force.z, c.P(0) * want[frame] * 4.0f * 9.80665f, 1e-2f) << frame;
    EXPECT_FLOAT_EQ(c.cw.body.force.x, 0.0f);
    EXPECT_EQ(c.ev.wall_resist, 5 - frame);
  }
  c.cw.body.force = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  CalcGameResist(&c.ev, &c.cw);
  EXPECT_FLOAT_EQ(c.cw.body.force.z, 0.0f);

  // Below 30 km/h the resistance shrinks with the speed; a standing car is not pushed.
  c.ev.wall_resist = 4;
  c.cw.body.vel = _D3DVECTOR3{0.0f, 0.0f, -0.13842747f * 60.2f / 2.0f};
  CalcGameResist(&c.ev, &c.cw);
  EXPECT_NEAR(c.cw.body.force.z, c.P(0) * 4.0f * 9.80665f / 2.0f, 1e-1f);
  c.cw.body.force = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  c.cw.body.vel = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  CalcGameResist(&c.ev, &c.cw);
  EXPECT_FLOAT_EQ(c.cw.body.force.z, 0.0f);
}

namespace {

// The lean of the body's up axis from the ground normal, in degrees.
float LeanDeg(const tagCAR_WORK& cw) {
  const _D3DVECTOR3 up{cw.body.matrix.m[1][0], cw.body.matrix.m[1][1], cw.body.matrix.m[1][2]};
  const _D3DVECTOR3 n = cw.ground.normal;
  return std::acos(up.x * n.x + up.y * n.y + up.z * n.z) * 180.0f / 3.14159265f;
}

// A level body standing on flat ground at the origin.
void OnFlatGround(BodyCar* c) {
  c->cw.ground.normal = _D3DVECTOR3{0.0f, 1.0f, 0.0f};
  c->cw.ground.push_pos = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  c->cw.body.matrix.m[3][1] = c->P(8);
  c->cw.body.inertia = _D3DVECTOR3{1000.0f, 1200.0f, 500.0f};
}

}  // namespace

TEST(CarBody, LimitsOverATableOfBodies) {
  struct Row {
    const char* what;
    _D3DVECTOR3 vel, ang_vel;
    float height;  // above the ground's push point
    int32_t changed;
    float want_speed, want_turn, want_height, want_vel_y;
  } rows[] = {
      {"exactly 600 km/h", {0, 0, -166.66667f}, {0, 0, 0}, 0.5f, 0, 166.66667f, 0, 0.5f, 0},
      {"faster is scaled back", {0, 0, -200.0f}, {0, 0, 0}, 0.5f, 1, 166.66667f, 0, 0.5f, 0},
      {"sideways too", {-300.0f, 0, 0}, {0, 0, 0}, 0.5f, 1, 166.66667f, 0, 0.5f, 0},
      {"turning at the limit", {0, 0, -10}, {0, 60.2f, 0}, 0.5f, 0, 10, 60.2f, 0.5f, 0},
      {"turning faster", {0, 0, -10}, {30, 70, 0}, 0.5f, 1, 10, 60.2f, 0.5f, 0},
      {"10 above the ground", {0, 5, -10}, {0, 0, 0}, 10.0f, 0, std::sqrt(125.0f), 0, 10.0f, 5},
      {"higher, climbing", {0, 5, -10}, {0, 0, 0}, 12.0f, 1, 10.0f, 0, 10.0f, 0},
      {"higher, falling", {0, -5, -10}, {0, 0, 0}, 12.0f, 1, std::sqrt(125.0f), 0, 10.0f, -5},
  };
  for (const Row& row : rows) {
    BodyCar c;
    OnFlatGround(&c);
    c.cw.body.vel = row.vel;
    c.cw.body.ang_vel = row.ang_vel;
    c.cw.body.matrix.m[3][1] = row.height;
    EXPECT_EQ(MaximumVelocityCheck(&c.cw), row.changed) << row.what;
    const _D3DVECTOR3 v = c.cw.body.vel, w = c.cw.body.ang_vel;
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), row.want_speed, 1e-3f) << row.what;
    EXPECT_NEAR(std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z), row.want_turn, 1e-3f) << row.what;
    EXPECT_FLOAT_EQ(c.cw.body.matrix.m[3][1], row.want_height) << row.what;
    EXPECT_FLOAT_EQ(v.y, row.want_vel_y) << row.what;
    // The direction of travel is kept.
    if (row.vel.x != 0.0f) {
      EXPECT_GT(v.x * row.vel.x, 0.0f) << row.what;
    }
    EXPECT_NEAR(c.cw.body.mom.x, v.x * c.cw.body.mass, 1e-2f) << row.what;
  }
}

TEST(CarBody, LeanIsTurnedBackToTheLimit) {
  struct Row {
    const char* what;
    _D3DVECTOR3 axis;  // the body is leaned about it
    float lean_deg, want_deg;
  } rows[] = {
      {"rolled 15 degrees", {0, 0, 1}, 15.0f, 12.65625f},
      {"pitched 15 degrees", {1, 0, 0}, 15.0f, 12.65625f},
      {"both ways 40 degrees", {1, 0, 1}, 40.0f, 12.65625f},
      {"within the limit", {0, 0, 1}, 12.0f, 12.0f},
  };
  for (const Row& row : rows) {
    BodyCar c;
    OnFlatGround(&c);
    _D3DMATRIX r;
    D3DXMatrixRotationAxis(&r, &row.axis, row.lean_deg * 3.14159265f / 180.0f);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) c.cw.body.matrix.m[i][j] = r.m[i][j];
    EXPECT_EQ(MaximumVelocityCheck(&c.cw), row.want_deg < row.lean_deg ? 1 : 0) << row.what;
    EXPECT_NEAR(LeanDeg(c.cw), row.want_deg, 2e-3f) << row.what;
    // Turned back about the axis it leaned about: as if leaned only by the limit.
    const _D3DMATRIX& m = c.cw.body.matrix;
    _D3DMATRIX want;
    D3DXMatrixRotationAxis(&want, &row.axis, row.want_deg * 3.14159265f / 180.0f);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], want.m[i][j], 1e-4f) << row.what << " " << i << j;
    // The contact frame's up axis is the ground normal seen from the body.
    CalcContactMatrix(&c.cw);
    const _D3DVECTOR3 n_body{m.m[0][1], m.m[1][1], m.m[2][1]};
    EXPECT_NEAR(c.cw.contact.m[1][0], n_body.x, 1e-5f) << row.what;
    EXPECT_NEAR(c.cw.contact.m[1][1], n_body.y, 1e-5f) << row.what;
    EXPECT_NEAR(c.cw.contact.m[1][2], n_body.z, 1e-5f) << row.what;
  }
}

TEST(CarBody, ContactFrameOnASlope) {
  BodyCar c;
  // Level body 0.5 above a face rising 1 in 8 toward -z.
  const float len = std::sqrt(1.0f + 1.0f / 64.0f);
  c.cw.ground.normal = _D3DVECTOR3{0.0f, 1.0f / len, 1.0f / 8.0f / len};
  c.cw.ground.push_pos = _D3DVECTOR3{0.0f, 0.0f, 0.0f};
  c.cw.body.matrix.m[3][1] = 0.5f;
  CalcContactMatrix(&c.cw);
  const _D3DMATRIX& k = c.cw.contact;
  // Up is the normal, forward (-z) runs up the slope, x stays level.
  EXPECT_NEAR(k.m[1][2], 1.0f / 8.0f / len, 1e-6f);
  EXPECT_NEAR(k.m[2][1], -1.0f / 8.0f / len, 1e-6f);
  EXPECT_NEAR(k.m[0][0], 1.0f, 1e-6f);
  // The translation reaches the face along its normal.
  EXPECT_NEAR(k.m[3][1], -0.5f / len / len, 1e-6f);
  EXPECT_NEAR(k.m[3][2], -0.5f / len / len / 8.0f, 1e-6f);
}
