// Rigid bodies: the step against hand-worked numbers, the face tests and contact force, a box
// dropped onto the ground until it rests, and the matrix stack left as it was found.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "car/physics.h"
#include "render/dx_matrix.h"

namespace {

// Checks the rigid-body calls on one body over a flat ground at y = 0. Each test sets the body's
// state by hand, makes one or more calls and compares the result with worked numbers. The face
// tests return a bit mask of touching points, which is turned into a contact point, then a contact
// force, then the motion of the next step. The last test runs that whole chain frame by frame.
class RigidBodyTest : public testing::Test {
 protected:
  void SetUp() override {
    mxInitMatrix();
    // Read after mxInitMatrix, so that TearDown compares with the depth of the fresh stack.
    depth_ = info_stack.depth;
    InitRigidBody(&body_);
    ground_ = Ground(0.0f);
  }
  // Every call must leave the stack as it found it.
  void TearDown() override { EXPECT_EQ(info_stack.depth, depth_); }

  // The first point is the test plane, 0.01 above the surface, and the second is the surface from
  // which depth is measured. A point at 0.005 therefore counts as touching with depth 0.
  static FACE_WORK Ground(float y) {
    return FACE_WORK{{0, 1, 0}, {0, y + 0.01f, 0}, {0, y, 0}};
  }
  void Place(float x, float y, float z) {
    body_.matrix._41 = x;
    body_.matrix._42 = y;
    body_.matrix._43 = z;
  }

  int depth_ = 0;
  // The braces matter: InitRigidBody does not write restitution and friction, so they start at 0
  // only because of this initialiser.
  RIGID_BODY body_{};
  FACE_WORK ground_{};
};

// Bits 0, 1 and 2 of the index choose the sign of x, y and z. The bottom corners have bit 1 clear:
// 0, 1, 4 and 5, which is mask 0x33.
COLI_POINT Box(float half) {
  COLI_POINT p{};
  p.count = 8;
  for (int i = 0; i < 8; ++i) {
    p.pos[i] = {(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half};
  }
  return p;
}

TEST_F(RigidBodyTest, InitLeavesRestitutionAndFrictionToTheOwner) {
  body_.restitution = 0.3f;
  body_.friction = 0.7f;
  body_.vel = {1, 2, 3};
  InitRigidBody(&body_);
  EXPECT_EQ(body_.active, 1);
  EXPECT_FLOAT_EQ(body_.restitution, 0.3f);
  EXPECT_FLOAT_EQ(body_.friction, 0.7f);
  EXPECT_FLOAT_EQ(body_.vel.y, 0.0f);
  EXPECT_FLOAT_EQ(body_.inv_inertia.z, 1.0f);
  EXPECT_FLOAT_EQ(body_.matrix._22, 1.0f);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&body_.matrix) % 16, 0u);
}

TEST_F(RigidBodyTest, OneStepOfAForceMatchesTheFixedStep) {
  body_.mass = 2.0f;
  body_.inv_mass = 0.5f;
  const _D3DVECTOR3 f{2, 0, 0}, at{0, 0, 0};
  SetForceSI(&body_, &f, &at);
  ActionForce(&body_);
  // Force 2 on mass 2 accelerates by 1, so the velocity gained equals the step length, about
  // 0.0166. The position then moves by the new velocity times the step: 0.016611296 squared is
  // 0.000275935.
  EXPECT_FLOAT_EQ(body_.vel.x, 0.016611296f);
  EXPECT_FLOAT_EQ(body_.matrix._41, 0.00027593514f);
  EXPECT_NEAR(body_.mom.x, 2.0f * 0.016611296f, 1e-8f);
  // The frame's sums are spent.
  EXPECT_FLOAT_EQ(body_.force.x, 0.0f);
}

// With rate 2 the body travels twice as far but turns only 1.25 times as much, so the rate applied
// to the spin is capped separately.
TEST_F(RigidBodyTest, SecondStepFormAdvancesByRateAndTurnsAtMostOneAndAQuarter) {
  RIGID_BODY a = body_;
  a.vel = {3, 0, 0};
  a.ang_vel = {0, 2, 0};
  RIGID_BODY b = a;
  ActionForce(&a);
  ActionForce2(&b, 2.0f);
  EXPECT_NEAR(b.matrix._41, 2.0f * a.matrix._41, 1e-6f);
  const float turn_a = std::atan2(a.matrix._13, a.matrix._11);
  const float turn_b = std::atan2(b.matrix._13, b.matrix._11);
  EXPECT_NEAR(turn_b, 1.25f * turn_a, 1e-5f);
  // Without this, two bodies that did not turn at all would pass the comparison above.
  EXPECT_NE(turn_a, 0.0f);
}

// Twenty steps at 3 radians a second turn the body by about 1 radian. Turning about the origin
// would carry cg to roughly 0.84 in x and 0.54 in z, so the step has to shift the translation to
// hold cg still.
TEST_F(RigidBodyTest, TurnIsAboutTheCentreOfGravity) {
  body_.cg = {0, 0, 1};
  body_.ang_vel = {0, 3, 0};
  for (int i = 0; i < 20; ++i) ActionForce(&body_);
  // The body-frame point cg stays where it was in the world.
  mxPushLoadMatrix(&body_.matrix);
  _D3DVECTOR3 w;
  mxCalcPoint(&w, &body_.cg);
  mxPopMatrix();
  EXPECT_NEAR(w.x, 0.0f, 1e-5f);
  EXPECT_NEAR(w.z, 1.0f, 1e-5f);
}

// The comparisons are exact, so even a rounding error repeated over 500 steps would show. An
// inactive body keeps its accel too, and a body that moves without spin keeps an identity rotation
// while its position changes.
TEST_F(RigidBodyTest, InactiveOrSpinlessBodiesKeepTheirState) {
  RIGID_BODY idle = body_;
  idle.active = 0;
  idle.vel = {1, 2, 3};
  idle.ang_vel = {1, 0, 0};
  idle.accel = {0, -9.8f, 0};
  const RIGID_BODY before = idle;
  for (int i = 0; i < 500; ++i) ActionForce(&idle);
  for (int i = 0; i < 500; ++i) ActionForce2(&idle, 1.5f);
  EXPECT_EQ(std::memcmp(&idle.matrix, &before.matrix, sizeof(idle.matrix)), 0);
  EXPECT_EQ(std::memcmp(&idle.vel, &before.vel, sizeof(idle.vel)), 0);
  EXPECT_EQ(std::memcmp(&idle.ang_vel, &before.ang_vel, sizeof(idle.ang_vel)), 0);
  EXPECT_EQ(std::memcmp(&idle.accel, &before.accel, sizeof(idle.accel)), 0);

  body_.vel = {1, 0, 0};
  for (int i = 0; i < 500; ++i) ActionForce(&body_);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(body_.matrix.m[r][c], r == c ? 1.0f : 0.0f);
}

TEST_F(RigidBodyTest, ForcesAddTheirMomentsInTheBodyFrame) {
  // Turned a quarter about y: body x is world -z.
  mxPushUnitMatrix();
  mxRotateY(1.5707964f);
  mxGetMatrix(&body_.matrix);
  mxPopMatrix();
  body_.cg = {0, 0.5f, 0};
  // The point is given in world space; world z of -2 becomes body x of +2. For an upward force the
  // moment is (-rz, 0, rx), so the height of cg adds nothing to it.
  const _D3DVECTOR3 up{0, 1, 0}, at{0, 0, -2};
  SetForceSI(&body_, &up, &at);
  // r = (2, 0.5, 0) in the body frame, force (0, 1, 0): moment (0, 0, 2).
  EXPECT_NEAR(body_.torque.z, 2.0f, 1e-5f);
  EXPECT_NEAR(body_.force.y, 1.0f, 1e-6f);

  body_.torque = {0, 0, 0};
  const _D3DVECTOR3 zero{0, 0, 0};
  SetForceSI2(&body_, &zero, &up, &at);  // no centre-of-gravity offset
  EXPECT_NEAR(body_.torque.z, 2.0f, 1e-5f);
  EXPECT_NEAR(body_.torque.x, 0.0f, 1e-5f);

  body_.torque = body_.force = {0, 0, 0};
  const float g_up[3] = {0, 1, 0};
  // The force is scaled by 9.80665. Mode 1 adds the force without a moment; mode 2, called next,
  // adds the moment and leaves the force sum as it was.
  SetForce_obsolete(&body_, g_up, &at, 1);
  EXPECT_NEAR(body_.force.y, 9.80665f, 1e-5f);
  EXPECT_FLOAT_EQ(body_.torque.z, 0.0f);
  SetForce_obsolete(&body_, g_up, &at, 2);
  EXPECT_NEAR(body_.force.y, 9.80665f, 1e-5f);
  EXPECT_NEAR(body_.torque.z, 2.0f * 9.80665f, 1e-4f);
}

// The spin adds the cross product of ang_vel and the offset: (0, 0, 2) x (1, 0, 0) = (0, 2, 0), on
// top of the body's own 1 in x.
TEST_F(RigidBodyTest, PointVelocityAddsTheSpin) {
  body_.vel = {1, 0, 0};
  body_.ang_vel = {0, 0, 2};
  const _D3DVECTOR3 p{1, 0, 0};
  _D3DVECTOR3 v;
  CalcPosVelocity(&body_, &p, &v);
  EXPECT_NEAR(v.x, 1.0f, 1e-6f);
  EXPECT_NEAR(v.y, 2.0f, 1e-6f);
}

TEST_F(RigidBodyTest, FaceTestCountsPointsJustAboveTheGroundWithoutMovingThem) {
  COLI_POINT pts{};
  pts.count = 3;
  pts.pos[0] = {0, 0.005f, 0};  // within the test plane's 0.01
  pts.pos[1] = {0, 0.5f, 0};    // clear
  pts.pos[2] = {1, 0.02f, 0};   // clear
  float depth = -1.0f;
  EXPECT_EQ(PushOutpos(&body_, &ground_, &pts, &depth), 1u);
  EXPECT_FLOAT_EQ(depth, 0.0f);
  EXPECT_FLOAT_EQ(body_.matrix._42, 0.0f);

  pts.pos[0] = {0, 5, 0};
  EXPECT_EQ(CheckCollision2(&body_, &ground_, &pts, &depth), 0u);
  // With no point touching, depth is still written as 0, so a caller never reads a value left from
  // an earlier test.
  EXPECT_FLOAT_EQ(depth, 0.0f);

  pts.pos[0] = {0, -0.3f, 0};
  pts.pos[1] = {0, -0.1f, 0};
  EXPECT_EQ(CheckCollision(&body_, &ground_, &pts), 3u);
  EXPECT_EQ(PushOutposMat(&body_, &ground_, &pts, &depth), 3u);
  // The deepest point sets the push: points at -0.3 and -0.1 both set their bits, and the body
  // rises by 0.3.
  EXPECT_FLOAT_EQ(depth, 0.3f);
  EXPECT_FLOAT_EQ(body_.matrix._42, 0.3f);
  // The world copies are the points before the push.
  EXPECT_FLOAT_EQ(pts.world[0].y, -0.3f);
}

TEST_F(RigidBodyTest, PointCountsOutsideTheArraysStayInside) {
  // A count past the arrays is guarded by the sanitizer build; negative counts test nothing.
  COLI_POINT pts{};
  for (int i = 0; i < kColiPointMax; ++i) pts.pos[i] = {0, -1, 0};
  float depth;
  struct Case {
    int32_t count;
    uint32_t mask;
  } cases[] = {{-5, 0u}, {0, 0u}, {26, (1u << 26) - 1}, {27, (1u << 26) - 1},
               {1000000, (1u << 26) - 1}};
  // All the points lie below the ground, so each one tested sets its bit. Counts of 27 and 1000000
  // give the same 26 bits as 26 does. GetColiPos gets a mask with more bits than there are points,
  // and must not follow the surplus ones.
  for (const Case& c : cases) {
    pts.count = c.count;
    EXPECT_EQ(CheckCollision2(&body_, &ground_, &pts, &depth), c.mask) << c.count;
    _D3DVECTOR3 at;
    GetColiPos(&body_, &ground_.normal, &pts, 0xFFFFFFFFu, &at);
  }
}

TEST_F(RigidBodyTest, ContactPointWeighsThePointsAgainstTheDirection) {
  COLI_POINT pts = Box(1.0f);
  float depth;
  Place(0, 0.5f, 0);
  const uint32_t mask = CheckCollision2(&body_, &ground_, &pts, &depth);
  ASSERT_EQ(mask, 0x33u);  // the four bottom corners
  _D3DVECTOR3 at;
  EXPECT_EQ(GetColiPos(&body_, &ground_.normal, &pts, mask, &at), 1);
  // The four corners are equally deep, so they weigh the same and their x values cancel. With
  // corner 0 alone the contact moves to that corner, at x = -1.
  EXPECT_NEAR(at.x, 0.0f, 1e-6f);
  EXPECT_NEAR(at.y, -0.5f, 1e-6f);
  EXPECT_EQ(GetColiPos(&body_, &ground_.normal, &pts, 0x1u, &at), 1);
  EXPECT_NEAR(at.x, -1.0f, 1e-6f);

  // Filled with 5 to show that an empty mask clears the output as well as returning 0.
  at = {5, 5, 5};
  EXPECT_EQ(GetColiPos(&body_, &ground_.normal, &pts, 0u, &at), 0);
  EXPECT_EQ(at.x, 0.0f);
  EXPECT_EQ(at.y, 0.0f);
  EXPECT_EQ(at.z, 0.0f);
}

TEST_F(RigidBodyTest, ContactForceStopsTheBodyWithRestitutionAndFriction) {
  body_.restitution = 0.1f;
  body_.friction = 0.8f;
  const _D3DVECTOR3 at{0, 0, 0};
  _D3DVECTOR3 f{9, 9, 9};
  GetColiForce(&body_, &ground_.normal, &at, &f);  // at rest
  EXPECT_EQ(f.x, 0.0f);
  EXPECT_EQ(f.y, 0.0f);
  EXPECT_EQ(f.z, 0.0f);

  // The expected forces share a factor of 36.12. The normal part is (1 + 0.1) x 36.12 = 39.732.
  // Friction is limited to 0.8 of the incoming normal momentum, so a sideways 1 gives 0.8 x 36.12
  // = 28.896, while a sideways 0.1 is below the limit and gives 3.612.
  struct Case {
    _D3DVECTOR3 mom, force;
  } cases[] = {{{0, -1, 0}, {0, 39.732f, 0}}, {{1, -1, 0}, {-28.896f, 39.732f, 0}},
               {{0.1f, -1, 0}, {-3.612f, 39.732f, 0}}};  // within friction: all of it
  for (const Case& c : cases) {
    body_.mom = c.mom;
    GetColiForce(&body_, &ground_.normal, &at, &f);
    EXPECT_NEAR(f.x, c.force.x, 1e-3f);
    EXPECT_NEAR(f.y, c.force.y, 1e-3f);
    EXPECT_NEAR(f.z, c.force.z, 1e-3f);
  }
}

TEST_F(RigidBodyTest, DroppedBoxLandsAndRests) {
  body_.restitution = 0.1f;
  body_.friction = 0.8f;
  COLI_POINT pts = Box(0.5f);
  Place(0.0f, 2.0f, 0.0f);
  body_.ang_vel = {0.05f, 0.0f, 0.03f};  // lands tilted
  float last_y = 0.0f;
  bool landed = false;
  for (int frame = 0; frame < 1000; ++frame) {
    body_.accel = {0, -9.80665f, 0};
    float depth;
    const uint32_t mask = PushOutpos(&body_, &ground_, &pts, &depth);
    // PushOutpos leaves the world copies as they were before the push, so the points are tested
    // again to refresh them. The returned mask is dropped, since the contact below uses the one
    // from before the push.
    CheckCollision2(&body_, &ground_, &pts, &depth);
    for (int i = 0; i < pts.count; ++i) ASSERT_GE(pts.world[i].y, -0.001f) << frame;
    const float y = body_.matrix._42;
    if (mask) {
      landed = true;
      _D3DVECTOR3 at, f;
      if (GetColiPos(&body_, &ground_.normal, &pts, mask, &at)) {
        GetColiForce(&body_, &ground_.normal, &at, &f);
        SetForceSI(&body_, &f, &at);
      }
    }
    // The fall of 1.5 takes about 33 frames, and the rest of the first 300 lets the bounces and
    // rocking die out. After that the height may change by less than 0.001 a frame.
    if (frame >= 300) {
      ASSERT_LT(std::fabs(y - last_y), 0.001f) << frame;
    }
    last_y = y;
    ActionForce(&body_);
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(std::isfinite(body_.matrix.m[i / 4][i % 4]));
    ASSERT_TRUE(std::isfinite(body_.vel.y));
  }
  EXPECT_TRUE(landed);
  // Lying flat, the centre is at about 0.5, and even balanced on a corner it is at about 0.87, so
  // 1.0 rules out a box held above the ground.
  EXPECT_LT(last_y, 1.0f);
}

}  // namespace
