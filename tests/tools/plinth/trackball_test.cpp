// The viewer's quaternions and trackball: the product's operand order, the sphere and hyperbola
// heights, the drag step (equal positions, a drag past the radius, renormalisation over many
// steps) and the rotation matrix handed to OpenGL.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tools/plinth/trackball.h"

namespace {

using namespace plinth;

void ExpectQuat(const QUAT& q, float w, float x, float y, float z, float tol = 1e-6f) {
  EXPECT_NEAR(q.w, w, tol);
  EXPECT_NEAR(q.x, x, tol);
  EXPECT_NEAR(q.y, y, tol);
  EXPECT_NEAR(q.z, z, tol);
}

TEST(Quaternion, ProductTakesTheSecondOperandOnTheLeft) {
  QUAT i, j, k;
  quat_assign(&i, 0, 1, 0, 0);
  quat_assign(&j, 0, 0, 1, 0);
  quat_mul(&k, &i, &j);
  ExpectQuat(k, 0, 0, 0, -1);  // j i = -k
  // The result may be an operand.
  quat_mul(&i, &i, &j);
  ExpectQuat(i, 0, 0, 0, -1);
  QUAT a, b;
  quat_assign(&a, 1, 2, 3, 4);
  quat_assign(&b, 5, 6, 7, 8);
  quat_mul(&b, &a, &b);
  ExpectQuat(b, -60, 20, 14, 32);  // (5,6,7,8)(1,2,3,4)
}

TEST(Quaternion, ComponentOperations) {
  QUAT a, b, c;
  quat_assign(&a, 1, -2, 3, 4);
  quat_assign(&b, 0.5f, 0.5f, 0.5f, 0.5f);
  quat_add(&c, &a, &b);
  ExpectQuat(c, 1.5f, -1.5f, 3.5f, 4.5f);
  quat_sub(&c, &a, &b);
  ExpectQuat(c, 0.5f, -2.5f, 2.5f, 3.5f);
  quat_mul_real(&c, 2, &a);
  ExpectQuat(c, 2, -4, 6, 8);
  quat_div_real(&c, &a, 2);
  ExpectQuat(c, 0.5f, -1, 1.5f, 2);
  EXPECT_DOUBLE_EQ(quat_norm_sqr(&a), 30.0);
  EXPECT_FLOAT_EQ(quat_norm(&a), std::sqrt(30.0f));
  quat_zero(&c);
  ExpectQuat(c, 0, 0, 0, 0);
  quat_identity(&c);
  ExpectQuat(c, 1, 0, 0, 0);
}

TEST(Trackball, HeightOnTheSphereInsideAndOnTheHyperbolaOutside) {
  EXPECT_NEAR(project_to_sphere(0, 0), 1.1313708f, 1e-6f);
  EXPECT_NEAR(project_to_sphere(1, 0), 0.64f, 1e-6f);
  EXPECT_NEAR(project_to_sphere(0.6f, 0), std::sqrt(1.28f - 0.36f), 1e-6f);
  EXPECT_NEAR(project_to_sphere(0, -2), 0.32f, 1e-6f);
  // The two meet at 0.8.
  EXPECT_NEAR(project_to_sphere(0.7999f, 0), project_to_sphere(0.8f, 0), 1e-3f);
}

TEST(Trackball, WindowMapsOnto640By480) {
  struct Case {
    int x, y;
    float tx, ty;
  } cases[] = {{0, 0, -1, 1}, {640, 480, 1, -1}, {320, 240, 0, 0}, {480, 120, 0.5f, 0.5f}};
  for (const Case& c : cases) {
    float tx, ty;
    window_to_trackball(c.x, c.y, &tx, &ty);
    EXPECT_FLOAT_EQ(tx, c.tx) << c.x;
    EXPECT_FLOAT_EQ(ty, c.ty) << c.y;
  }
}

TEST(Trackball, EqualPositionsGiveTheIdentityAndLeaveTheOrientation) {
  QUAT curr, last;
  quat_assign(&curr, 0.6f, 0.8f, 0, 0);
  quat_assign(&last, 0.1f, 0.2f, 0.3f, 0.4f);
  long steps = 0;
  trackball_drag(&curr, &last, &steps, 100, 200, 100, 200);
  ExpectQuat(last, 1, 0, 0, 0);
  ExpectQuat(curr, 0.6f, 0.8f, 0, 0);
  EXPECT_EQ(steps, 1);
  // The 97th step renormalises even a still drag.
  quat_assign(&curr, 2, 0, 0, 0);
  steps = 96;
  trackball_drag(&curr, &last, &steps, 5, 5, 5, 5);
  ExpectQuat(curr, 1, 0, 0, 0);
}

TEST(Trackball, ADragLongerThanTheRadiusTurnsByHalfATurn) {
  QUAT q;
  simulate_trackball(&q, -0.9f, 0, 0.9f, 0);  // |P1 - P2| = 1.8 > R
  EXPECT_NEAR(2 * std::acos(std::fabs(q.w)) * 180 / M_PI, 180.0, 1e-3);
  EXPECT_NEAR(quat_norm(&q), 1.0f, 1e-6f);
  // About the y axis (the drag ran along x at the sphere's equator height).
  EXPECT_NEAR(std::fabs(q.y), 1.0f, 1e-6f);
  // A short drag turns by 2 asin(t).
  simulate_trackball(&q, 0, 0, 0.1f, 0);
  QUAT p1, p2, d;
  quat_assign(&p1, 0, 0, 0, project_to_sphere(0, 0));
  quat_assign(&p2, 0, 0.1f, 0, project_to_sphere(0.1f, 0));
  quat_sub(&d, &p1, &p2);
  EXPECT_NEAR(q.w, std::cos(std::asin(quat_norm(&d) / R)), 1e-6);
}

TEST(Trackball, RotationMatrixRows) {
  QUAT q;
  quat_identity(&q);
  float m[4][4];
  create_rotation_matrix(m, &q);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m[r][c], r == c ? 1.0f : 0.0f) << r << c;
  // 90 degrees about z: the table's row 0 is (0, -1, 0), so OpenGL, reading columns, turns by -90.
  const float h = std::sqrt(0.5f);
  quat_assign(&q, h, 0, 0, h);
  create_rotation_matrix(m, &q);
  EXPECT_NEAR(m[0][1], -1, 1e-6f);
  EXPECT_NEAR(m[1][0], 1, 1e-6f);
  EXPECT_NEAR(m[0][0], 0, 1e-6f);
  EXPECT_FLOAT_EQ(m[3][3], 1);
}

TEST(Trackball, TenThousandRandomStepsKeepTheNormNearOne) {
  std::mt19937 rng(83);
  std::uniform_int_distribution<int> x(0, 639), y(0, 479);
  QUAT curr, last;
  quat_identity(&curr);
  long steps = 0;
  int bx = 320, by = 240;
  for (int i = 0; i < 10000; ++i) {
    const int nx = x(rng), ny = y(rng);
    trackball_drag(&curr, &last, &steps, bx, by, nx, ny);
    bx = nx;
    by = ny;
    ASSERT_NEAR(quat_norm(&curr), 1.0f, 1e-4f) << "step " << i;
  }
  EXPECT_EQ(steps, 10000);
}

}  // namespace
