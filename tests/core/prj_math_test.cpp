// Maths module: CRC-16, angles, projections, segments, interpolation, colour spaces, function
// curves and the quicksort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "core/prj_math.h"
#include "render/dx_matrix.h"

namespace {

// The float nearest pi, a little above it. Doubled it gives exactly 6.2831855f, the step the wrap
// tests use, so exact comparison at plus and minus kPi is well defined.
constexpr float kPi = 3.1415927f;

// --------------------------------------------------------------------------------------------
// CRC-16

uint16_t BitwiseCrc16(const uint8_t* p, size_t n) {
  // Starting from all ones is why empty input yields 0xFFFF; nothing is inverted at the end.
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    // The byte enters at the top of the register, so its highest bit is taken first.
    crc ^= static_cast<uint16_t>(p[i] << 8);
    // The shift is done in int, and storing the result back in 16 bits drops the bit that was just
    // tested.
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
  }
  return crc;
}

TEST(PrjMathCrc16, CheckValueAndEmptyInput) {
  EXPECT_EQ(CalcCRC16("123456789", 9), 0x29B1);
  EXPECT_EQ(CalcCRC16("123456789", 0), 0xFFFF);
  // The length is signed, and a negative one has to count as empty rather than turn into a huge
  // unsigned count.
  EXPECT_EQ(CalcCRC16("123456789", -5), 0xFFFF);
}

TEST(PrjMathCrc16, TableMatchesBitwiseDefinitionOnRandomData) {
  std::mt19937 rng(7);
  for (int len : {1, 2, 31, 256, 1000}) {
    std::vector<uint8_t> data(len);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    EXPECT_EQ(CalcCRC16(data.data(), len), BitwiseCrc16(data.data(), data.size())) << len;
  }
}

// --------------------------------------------------------------------------------------------
// Float wrappers

TEST(PrjMathFloat, ConversionsTruncateAndKeepBits) {
  EXPECT_EQ(Float2Long(2.7f), 2);
  EXPECT_EQ(Float2Long(-2.7f), -2);
  // NaN and values beyond 32 bits have no defined result in a plain C++ cast, so the wrapper's
  // answer is pinned to INT32_MIN, even for the positive 3.0e9f.
  EXPECT_EQ(Float2Long(std::numeric_limits<float>::quiet_NaN()), INT32_MIN);
  EXPECT_EQ(Float2Long(3.0e9f), INT32_MIN);
  EXPECT_EQ(Float2Long(-3.0e9f), INT32_MIN);
  EXPECT_EQ(Float2DWord(1.0f), 0x3F800000u);
  // Minus zero equals zero as a float, so the sign bit shows that the bits were copied and not the
  // value.
  EXPECT_EQ(Float2DWord(-0.0f), 0x80000000u);
  EXPECT_FLOAT_EQ(ATanf(1.0f), kPi / 4);
  EXPECT_FLOAT_EQ(Long2Float(-7), -7.0f);
}

// --------------------------------------------------------------------------------------------
// Angles

float StepwiseWrap(float a) {
  while (a > 3.1415927f) a -= 6.2831855f;
  while (a < -3.1415927f) a += 6.2831855f;
  return a;
}

TEST(PrjMathAngle, UnityRadianWrapsIntoHalfTurnRange) {
  EXPECT_FLOAT_EQ(UnityRadian(7.0f), 7.0f - 6.2831855f);
  // Both ends of the range stay as they are: -pi is not folded onto pi, which is why StepwiseWrap
  // compares with strict signs.
  EXPECT_EQ(UnityRadian(-kPi), -kPi);
  EXPECT_EQ(UnityRadian(kPi), kPi);
  EXPECT_FLOAT_EQ(UnityRadian(-7.0f), -7.0f + 6.2831855f);
  EXPECT_EQ(UnityRadian(0.5f), 0.5f);
}

TEST(PrjMathAngle, UnityRadianMatchesStepwiseLoopForOrdinaryValues) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> dist(-2000.0f, 2000.0f);
  for (int i = 0; i < 2000; ++i) {
    float a = dist(rng);
    // Exact equality demands the same rounding as up to 318 single steps of 2pi; a remainder taken
    // in one step could differ in its last bits.
    EXPECT_EQ(UnityRadian(a), StepwiseWrap(a)) << a;
  }
}

TEST(PrjMathAngle, UnityRadianReturnsOnInfiniteAndHugeValues) {
  // These used to loop for ever: subtracting 2pi no longer changes such a float.
  EXPECT_EQ(UnityRadian(std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(UnityRadian(-std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_TRUE(std::isnan(UnityRadian(std::numeric_limits<float>::quiet_NaN())));
  for (float a : {1.0e8f, -3.0e12f, 1.0e30f, std::numeric_limits<float>::max(),
                  -std::numeric_limits<float>::max()}) {
    // At 1e8 neighbouring floats are 8 apart, more than a full turn, so for these inputs the range
    // is all that can be asked.
    float w = UnityRadian(a);
    EXPECT_GE(w, -kPi) << a;
    EXPECT_LE(w, kPi) << a;
  }
  // Beyond the stepwise range the value keeps its direction.
  for (float a : {6434.0f * 1.5f, 123456.0f, -3.0e6f}) {
    float w = UnityRadian(a);
    EXPECT_GE(w, -kPi) << a;
    EXPECT_LE(w, kPi) << a;
    // Sine alone cannot tell an angle from pi minus that angle, so the cosine is compared as well.
    EXPECT_NEAR(std::sin(static_cast<double>(w)), std::sin(static_cast<double>(a)), 1e-5) << a;
    EXPECT_NEAR(std::cos(static_cast<double>(w)), std::cos(static_cast<double>(a)), 1e-5) << a;
  }
}

TEST(PrjMathAngle, DifferencesAndInterpolationTakeTheShortWayAcrossHalfTurn) {
  // The result is the turn from the first angle to the second: -3 - 3 = -6, and adding 2pi gives
  // 0.2832.
  EXPECT_NEAR(DiffRadian(3.0f, -3.0f), 6.2831855f - 6.0f, 1e-5);
  EXPECT_NEAR(DiffRadian(-3.0f, 3.0f), -(6.2831855f - 6.0f), 1e-5);
  EXPECT_NEAR(DiffRadian(0.25f, 1.0f), 0.75f, 1e-6);
  // LinearRadian does not wrap its result again.
  EXPECT_NEAR(LinearRadian(3.0f, -3.0f, 1.0f), 3.0f + (6.2831855f - 6.0f), 1e-5);
  // The short way from 3 to -3 is +0.2832. A quarter of it gives 3.0708; three quarters give
  // 3.2124, which is past pi and must come back wrapped as -3.0708.
  EXPECT_NEAR(CompAngle(3.0f, -3.0f, 0.25f), 3.0708f, 1e-4);
  EXPECT_NEAR(CompAngle(-3.0f, 3.0f, 0.25f), -3.0708f, 1e-4);
  EXPECT_NEAR(CompAngle(3.0f, -3.0f, 0.75f), -3.0708f, 1e-4);
  EXPECT_NEAR(CompAngle(0.0f, 1.0f, 0.5f), 0.5f, 1e-6);
}

TEST(PrjMathAngle, VectorAngles) {
  _D3DVECTOR3 zero = {0, 0, 0};
  EXPECT_EQ(CalcVectorAngleY(&zero), 0.0f);
  _D3DVECTOR3 fwd = {0, 0, -1};
  // Angle 0 looks along -Z, and -X lies a positive quarter turn from it.
  EXPECT_NEAR(CalcVectorAngleY(&fwd), 0.0f, 1e-6);
  _D3DVECTOR3 left = {-1, 0, 0};
  EXPECT_NEAR(CalcVectorAngleY(&left), kPi / 2, 1e-6);

  _D3DVECTOR3 a;
  _D3DVECTOR3 up45 = {0, 1, 1};
  // Here angle y is 0 along +Z, the opposite of CalcVectorAngleY. The vector rises at 45 degrees,
  // which is a negative x angle, and z is exactly 0 because a direction carries no roll.
  VectorToAngleYXZ(&a, &up45);
  EXPECT_NEAR(a.x, -kPi / 4, 1e-6);
  EXPECT_NEAR(a.y, 0.0f, 1e-6);
  EXPECT_EQ(a.z, 0.0f);
}

class PrjMathStack : public ::testing::Test {
 protected:
  void SetUp() override {
    mxInitMatrix();
    mxPushUnitMatrix();
  }
  void TearDown() override {
    mxPopMatrix();
    // Depth must be back at 0 after the one pop that matches SetUp's push, so a test or a called
    // function that leaves the stack unbalanced fails here.
    EXPECT_EQ(info_stack.depth, 0);
  }
};

// Rz x Rx x Ry: a point turns about Z, then X, then Y.
void BuildYXZ(float x, float y, float z) {
  mxUnitMatrix();
  // The calls run in the reverse of the order in which a point turns: each one puts its rotation
  // in front of the current matrix, so the last call, Z, acts first.
  mxRotateY(y);
  mxRotateX(x);
  mxRotateZ(z);
}

// The cases keep x within -pi/2 to pi/2, because (pi - x, y + pi, z + pi) builds the same matrix
// and could not be told apart. At x = +-pi/2 the Y and Z turns share one axis and only their
// combination is fixed; those cases use z = 0, so the solver must put the whole turn into y.
TEST_F(PrjMathStack, SolveMatrixYXZRecoversAnglesOnEveryBranch) {
  struct Case {
    float x, y, z;
  } cases[] = {
      {0.3f, -1.2f, 0.7f}, {-0.5f, 2.5f, -2.0f}, {1.2f, 0.1f, 3.0f}, {0.0f, 0.0f, 0.0f},
      {kPi / 2, 0.4f, 0.0f},   // cos x = 0: the third branch
      {-kPi / 2, -0.9f, 0.0f},
  };
  for (const Case& c : cases) {
    BuildYXZ(c.x, c.y, c.z);
    _D3DMATRIX m;
    mxGetMatrix(&m);
    _D3DVECTOR3 ang;
    SolveMatrixYXZ(&ang, &m);
    // The tolerance is wide because an angle read from its sine is coarse near pi/2: an error of
    // 1e-7 in the sine moves the angle by about 4.5e-4.
    EXPECT_NEAR(ang.x, c.x, 2e-3) << c.x << " " << c.y << " " << c.z;
    EXPECT_NEAR(ang.y, c.y, 2e-3) << c.x << " " << c.y << " " << c.z;
    EXPECT_NEAR(ang.z, c.z, 2e-3) << c.x << " " << c.y << " " << c.z;
  }
}

TEST_F(PrjMathStack, SolveMatrixYXZNormalisesCallersRowsButNotTheStack) {
  BuildYXZ(0.2f, 0.3f, 0.4f);
  // The scale is applied in front of the rotation, so it stretches the rows to lengths 2, 3 and 4
  // and leaves their directions, and so the angles, alone.
  mxScale(2.0f, 3.0f, 4.0f);
  _D3DMATRIX before;
  mxGetMatrix(&before);
  _D3DVECTOR3 from_stack;
  // A null matrix means the current one on the stack. The copies taken before and after must match
  // byte for byte, since later drawing would still need the scale.
  SolveMatrixYXZ(&from_stack, nullptr);
  _D3DMATRIX after;
  mxGetMatrix(&after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_NEAR(from_stack.x, 0.2f, 1e-4);
  EXPECT_NEAR(from_stack.y, 0.3f, 1e-4);
  EXPECT_NEAR(from_stack.z, 0.4f, 1e-4);

  _D3DVECTOR3 ang;
  // This call rewrites the rows of `before` in place, so the memcmp above has to come first.
  SolveMatrixYXZ(&ang, &before);
  EXPECT_NEAR(std::sqrt(before._11 * before._11 + before._12 * before._12 + before._13 * before._13),
              1.0f, 1e-6);
  EXPECT_NEAR(std::sqrt(before._31 * before._31 + before._32 * before._32 + before._33 * before._33),
              1.0f, 1e-6);
}

TEST(PrjMathAngle, SolveMatrixAxis) {
  _D3DMATRIX m;
  _D3DVECTOR3 axis;
  // No valid result is negative here, so an angle that was never written would show.
  float angle = -1;
  // The direction has length 3, so the solver must return it divided by 3, as a unit axis.
  _D3DVECTOR3 dir = {1, 2, -2};
  D3DXMatrixRotationAxis(&m, &dir, 0.8f);
  SolveMatrixAxis(&axis, &angle, &m);
  EXPECT_NEAR(angle, 0.8f, 1e-5);
  EXPECT_NEAR(axis.x, 1.0f / 3, 1e-5);
  EXPECT_NEAR(axis.y, 2.0f / 3, 1e-5);
  EXPECT_NEAR(axis.z, -2.0f / 3, 1e-5);

  D3DXMatrixScaling(&m, 1, 1, 1);
  SolveMatrixAxis(&axis, &angle, &m);
  // Without a rotation every axis is equally right, so the angle alone is checked.
  EXPECT_EQ(angle, 0.0f);
}

// --------------------------------------------------------------------------------------------
// Geometry and projection

TEST_F(PrjMathStack, Calc3D2DProjectsThroughCurrentMatrix) {
  _D3DVECTOR3 out = {9, 9, 9};
  _D3DVECTOR3 p = {1, 2, -4};
  // The scale is 8 / 4 = 2, the first argument over the distance along -Z. It multiplies x and y,
  // while z keeps the untouched depth.
  EXPECT_FLOAT_EQ(Calc3D2D(8.0f, &p, &out), 2.0f);
  EXPECT_FLOAT_EQ(out.x, 2.0f);
  EXPECT_FLOAT_EQ(out.y, 4.0f);
  EXPECT_FLOAT_EQ(out.z, -4.0f);

  // Depth 0 after the current matrix (here the point is moved onto the eye plane).
  mxTranslate(0, 0, 4);
  // A point at depth 0 would divide by zero; the answer is scale 0 and an output cleared in all
  // three parts, not left at its old values.
  EXPECT_EQ(Calc3D2D(8.0f, &p, &out), 0.0f);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, 0.0f);

  mxUnitMatrix();
  tagSphere ball = {1, 2, 4, 3};  // behind the eye: negative scale, radius stays positive
  tagSphere shot;
  // The scale is 8 / -4 = -2: the centre is mirrored to x = -2, but the radius takes the size of
  // the scale, 3 * 2 = 6.
  float s = CalcBall3D2D(8.0f, &ball, &shot);
  EXPECT_FLOAT_EQ(s, -2.0f);
  EXPECT_FLOAT_EQ(shot.r, 6.0f);
  EXPECT_FLOAT_EQ(shot.x, -2.0f);
  EXPECT_FLOAT_EQ(shot.z, 4.0f);
  // Source and target are the same sphere, so no input field may be read after its output has been
  // written.
  CalcBall3D2D(8.0f, &ball, &ball);  // in place
  EXPECT_FLOAT_EQ(ball.r, 6.0f);
}

TEST(PrjMathGeometry, PerpendicularFoot) {
  _D3DVECTOR3 p = {1, 1, 0}, o = {0, 0, 0}, dir = {2, 0, 0}, foot;
  // The return value is the position along dir in units of dir, not a distance: (1,1,0).(2,0,0) /
  // 4 = 0.5, and the foot is o + 0.5 * dir = (1,0,0).
  EXPECT_FLOAT_EQ(CalcPerpendicularFoot(&foot, &p, &o, &dir), 0.5f);
  EXPECT_FLOAT_EQ(foot.x, 1.0f);
  EXPECT_FLOAT_EQ(foot.y, 0.0f);
  _D3DVECTOR3 none = {0, 0, 0}, o2 = {5, 6, 7};
  // A zero direction would divide by zero; the foot then falls on the line's origin with parameter
  // 0.
  EXPECT_EQ(CalcPerpendicularFoot(&foot, &p, &o2, &none), 0.0f);
  EXPECT_EQ(foot.x, 5.0f);
  EXPECT_EQ(foot.z, 7.0f);
  EXPECT_FLOAT_EQ(CalcPerpendicularFoot(nullptr, &p, &o, &dir), 0.5f);
}

TEST(PrjMathGeometry, SegmentCrossing) {
  struct Case {
    tagLINE a, b;
    int expect;
    const char* what;
  } cases[] = {
      {{0, 0, 2, 2}, {0, 2, 2, 0}, 1, "proper X"},
      {{0, 0, 2, 0}, {2, 0, 3, 5}, 1, "touch at an end point"},
      {{0, 0, 2, 0}, {1, 0, 1, 3}, 1, "T junction"},
      {{0, 0, 4, 0}, {1, 0, 3, 0}, 1, "collinear overlap"},
      {{0, 0, 2, 0}, {0, 1, 2, 1}, 0, "parallel apart"},
      {{0, 0, 1, 1}, {3, 0, 4, 1}, 0, "boxes apart in x"},
      {{0, 0, 4, 4}, {3, 0, 4, 1}, 0, "boxes overlap, b on one side"},
      {{0, 0, 4, 0}, {1, 1, 2, -3}, 1, "b crosses a"},
      {{0, 0, 4, 0}, {5, 1, 6, -3}, 0, "line of b crosses a's line beyond a"},
  };
  for (const Case& c : cases) {
    // Crossing does not depend on which segment comes first, so each pair runs both ways. In the
    // collinear case all four ends lie on the other's line, so their sides alone cannot tell
    // overlap from a gap.
    EXPECT_EQ(IsGradeCorssing(&c.a, &c.b), c.expect) << c.what;
    EXPECT_EQ(IsGradeCorssing(&c.b, &c.a), c.expect) << c.what << " (swapped)";
  }
  tagLINE l = {0, 0, 1, 0};
  _D3DVECTOR2 above = {0.5f, 1}, below = {0.5f, -1}, on = {3, 0};
  EXPECT_EQ(PointSide(&above, &l), -PointSide(&below, &l));
  // Which side is positive is left open. Without this check two zeros would satisfy the comparison
  // above.
  EXPECT_NE(PointSide(&above, &l), 0);
  // The point (3, 0) lies beyond the segment's end: sides are taken against the endless line.
  EXPECT_EQ(PointSide(&on, &l), 0);
}

// --------------------------------------------------------------------------------------------
// Interpolation

TEST(PrjMathInterp, EndsMiddlesAndClamping) {
  EXPECT_EQ(CalcLinearInt(10, 20, 0.0f), 10);
  EXPECT_EQ(CalcLinearInt(10, 20, 0.55f), 15);  // truncated
  // The span may be negative: 10 + 0.5 * -30 = -5.
  EXPECT_EQ(CalcLinearInt(10, -20, 0.5f), -5);
  EXPECT_EQ(CalcLinearInt(-2000000000, 2000000000, 0.25f), -1000000000);  // span beyond 32 bits
  EXPECT_FLOAT_EQ(CalcLinearFloat(1, 3, 0.25f), 1.5f);
  EXPECT_FLOAT_EQ(CalcLinearFloat(1, 3, 2.0f), 5.0f);  // not clamped

  struct Case {
    float (*f)(float, float, float);
    const char* name;
  } fns[] = {{CalcNonLinearCosine, "cosine"}, {CalcNonLinearSine, "sine"},
             {CalcNonLinearHermite, "hermite"}};
  for (const Case& c : fns) {
    // All three curves hit both ends, pass the middle at half way and clamp the parameter to 0..1,
    // unlike CalcLinearFloat above.
    EXPECT_NEAR(c.f(2, 6, 0.0f), 2.0f, 1e-5) << c.name;
    EXPECT_NEAR(c.f(2, 6, 1.0f), 6.0f, 1e-5) << c.name;
    EXPECT_NEAR(c.f(2, 6, 0.5f), 4.0f, 1e-5) << c.name;
    EXPECT_NEAR(c.f(2, 6, -3.0f), 2.0f, 1e-5) << c.name << " clamped below";
    EXPECT_NEAR(c.f(2, 6, 7.0f), 6.0f, 1e-5) << c.name << " clamped above";
    EXPECT_EQ(c.f(2, 2, 0.5f), 2.0f) << c.name;
  }
  for (float k : {0.0f, 0.3f, 1.0f, 5.0f}) {
    // The ends must be met for each k, including 0, where a formula that divides by a tangent
    // would break down.
    EXPECT_NEAR(CalcNonLinearTangent(2, 6, 1.0f, k), 6.0f, 1e-3) << k;
    EXPECT_NEAR(CalcNonLinearTangent(2, 6, 0.0f, k), 2.0f, 1e-6) << k;
    float mid = CalcNonLinearTangent(2, 6, 0.5f, k);
    EXPECT_TRUE(std::isfinite(mid)) << k;
    EXPECT_GE(mid, 4.0f - 1e-4f) << k;  // eases out: at least the linear midpoint
    EXPECT_LT(mid, 6.0f) << k;
  }
}

// --------------------------------------------------------------------------------------------
// Colour spaces

TEST(PrjMathColour, RoundTripsAndCoefficientTables) {
  // The coefficient sets are rounded, so the pairs invert each other only approximately.
  struct Pair {
    void (*fwd)(const _D3DVECTOR3*, _D3DVECTOR3*);
    void (*back)(const _D3DVECTOR3*, _D3DVECTOR3*);
    float tol;
    const char* name;
  } pairs[] = {{Rgb2Yuv, Yuv2Rgb, 5e-3f, "yuv"},
               {Rgb2Ycbcr, Ycbcr2Rgb, 1e-5f, "ycbcr"},
               {Rgb2Yiq, Yiq2Rgb, 2e-2f, "yiq"}};
  const _D3DVECTOR3 colours[] = {{1, 1, 1}, {0.2f, 0.4f, 0.6f}, {1, 0, 0}, {0, 0.5f, 1}};
  for (const Pair& p : pairs) {
    for (const _D3DVECTOR3& c : colours) {
      // Working on a copy keeps the original colour for the comparison. With one vector as input
      // and output, the converters must read all three parts before writing any.
      _D3DVECTOR3 v = c;
      p.fwd(&v, &v);  // in place
      p.back(&v, &v);
      EXPECT_NEAR(v.x, c.x, p.tol) << p.name;
      EXPECT_NEAR(v.y, c.y, p.tol) << p.name;
      EXPECT_NEAR(v.z, c.z, p.tol) << p.name;
    }
  }
  // Unit inputs read back one column of each table.
  struct Unit {
    void (*f)(const _D3DVECTOR3*, _D3DVECTOR3*);
    _D3DVECTOR3 in, out;
    const char* name;
  } units[] = {
      {Rgb2Xyz, {1, 0, 0}, {0.619f, 0.299f, 0.0f}, "xyz red"},
      {Rgb2Xyz, {0, 0, 1}, {0.204f, 0.115f, 0.944f}, "xyz blue"},
      {Xyz2Rgb, {1, 0, 0}, {1.9104f, -0.9844f, 0.0585f}, "rgb of x"},
      {Xyz2Rgb, {0, 0, 1}, {-0.2891f, -0.0279f, 0.9017f}, "rgb of z"},
      {Rgb2Yuv, {0, 1, 0}, {0.587f, -0.331f, -0.419f}, "yuv green"},
      {Yuv2Rgb, {0, 1, 0}, {0.0f, -0.344f, 1.772f}, "rgb of u"},
      {Rgb2Yiq, {0, 0, 1}, {0.11f, -0.32f, 0.31f}, "yiq blue"},
      {Yiq2Rgb, {0, 0, 1}, {0.6561f, -0.6847f, 1.805f}, "rgb of q"},
      {Rgb2Ycbcr, {1, 0, 0}, {0.299f, -0.299f, 0.701f}, "ycbcr red"},
  };
  // Round trips would also pass with two wrong tables that undo each other, so single columns are
  // pinned. For red in ycbcr, Y is 0.299, the second part is 0 - 0.299 and the third 1 - 0.299 =
  // 0.701.
  for (const Unit& u : units) {
    _D3DVECTOR3 o;
    u.f(&u.in, &o);
    EXPECT_NEAR(o.x, u.out.x, 1e-6) << u.name;
    EXPECT_NEAR(o.y, u.out.y, 1e-6) << u.name;
    EXPECT_NEAR(o.z, u.out.z, 1e-6) << u.name;
  }
}

// --------------------------------------------------------------------------------------------
// Function curves. Keys live in exactly sized heap blocks so a read past the last key is caught
// by the address sanitizer.

// A curve as a loaded file holds it: the FCDATA and its keys in one block, the keys at the very
// end, so that the self-relative offset reaches them and a read past the last key leaves the
// block.
struct Curve {
  std::unique_ptr<unsigned char[]> block;
  // Both pointers aim into `block`, which owns the memory, so they are valid as long as the Curve
  // lives.
  FCDATA* fc_ptr;
  FCKEY* keys;
  explicit Curve(const std::vector<FCKEY>& k)
      : block(new unsigned char[sizeof(FCDATA) + k.size() * sizeof(FCKEY)]) {
    fc_ptr = new (block.get()) FCDATA();
    // The keys start right behind the FCDATA, which requires its size to be a multiple of FCKEY's
    // alignment.
    keys = reinterpret_cast<FCKEY*>(block.get() + sizeof(FCDATA));
    std::copy(k.begin(), k.end(), keys);
    fc_ptr->num = static_cast<uint16_t>(k.size());
    // With no keys the pointer would sit at the end of the block, so null is stored instead.
    fc_ptr->keys.Set(k.empty() ? nullptr : keys);
  }
  const FCDATA* fc() const { return fc_ptr; }
};

// The curve's value by the textbook Hermite formula (slopes per frame).
double Reference(const std::vector<FCKEY>& k, double t) {
  // The list must not be empty. These two exits also guard the search below: with t before the
  // last key's time, it stops before running off the end, and the segment found has dt above 0.
  if (t <= k.front().time) return k.front().value;
  if (t >= k.back().time) return k.back().value;
  size_t i = 0;
  while (k[i + 1].time < t) ++i;
  const FCKEY &a = k[i], &b = k[i + 1];
  double dt = b.time - a.time, u = (t - a.time) / dt;
  double h00 = 2 * u * u * u - 3 * u * u + 1, h01 = 3 * u * u - 2 * u * u * u;
  double h10 = u * u * u - 2 * u * u + u, h11 = u * u * u - u * u;
  // Slopes are per frame while u runs 0..1 over the segment, hence the factor dt. In kFourKeys at
  // t = 5: u = 0.5, the values give 2, the slopes (0.125 * 0.5 + 0.125 * 0.2) * 10 = 0.875,
  // together 2.875.
  return h00 * a.value + h01 * b.value + (h10 * a.out_slope + h11 * b.in_slope) * dt;
}

// Each key is time, value, slope in, slope out. The segments last 10, 15 and 15 frames, so a wrong
// dt would show.
const std::vector<FCKEY> kFourKeys = {
    {0, 1.0f, 0, 0.5f}, {10, 3.0f, -0.2f, 0.1f}, {25, -2.0f, 0, 0}, {40, 0.5f, 0.3f, 0}};

TEST(PrjMathCurve, HermiteSegmentsMatchTheFormula) {
  Curve c(kFourKeys);
  for (float t : {-5.0f, 0.0f, 3.0f, 10.0f, 12.5f, 24.9f, 30.0f, 40.0f, 100.0f}) {
    EXPECT_NEAR(CalcFcSpline(c.fc(), t), Reference(kFourKeys, t), 1e-4) << t;
  }
  // The per-second form divides the slope terms by 60.
  const FCKEY k0 = {0, 0, 0, 60.0f}, k1 = {1, 0, 0, 0};
  // Over one frame at u = 0.5 the out slope weighs 0.125: 60 * 0.125 = 7.5 per frame, and 0.125 in
  // the per-second form.
  EXPECT_NEAR(CalcHermiteSpline(&k0, &k1, 0.5f), CalcHermiteSpline2(&k0, &k1, 0.5f) / 60.0f, 1e-6);
  EXPECT_NEAR(CalcHermiteSpline2(&k0, &k1, 0.5f), 60.0f * 0.125f, 1e-5);
}

TEST(PrjMathCurve, ResumedCursorStaysInsideTheKeys) {
  Curve c(kFourKeys);
  SPLINE s;
  EXPECT_EQ(SetSpline(&s, c.fc()), 0);
  EXPECT_EQ(s.flag, 1);
  EXPECT_EQ(s.fps, 60);
  EXPECT_EQ(s.num, 4);
  // Walking forward from an advanced cursor: beyond the last key it must hold the last value
  // (and never read after the array, which the sanitizer would report).
  for (float t = -2.0f; t < 80.0f; t += 0.75f) {
    EXPECT_NEAR(CalcSpline(&s, t), Reference(kFourKeys, t), 1e-4) << t;
    // The cursor may rest on any of the four keys but not behind them; ASSERT ends the test before
    // a stray cursor is used again.
    ASSERT_GE(s.next, c.keys);
    ASSERT_LE(s.next, c.keys + 3);
  }
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(CalcSpline(&s, 200.0f + i), 0.5f);
  // Going back in time restarts from the first key.
  EXPECT_NEAR(CalcSpline(&s, 5.0f), Reference(kFourKeys, 5.0f), 1e-4);
  // Going on from the restarted cursor must work as well as from a fresh one.
  EXPECT_NEAR(CalcSpline(&s, 30.0f), Reference(kFourKeys, 30.0f), 1e-4);
}

TEST(PrjMathCurve, OneZeroAndCoincidentKeys) {
  Curve one({{5, 7.5f, 1, 1}});
  for (float t : {-100.0f, 5.0f, 6.0f, 1e6f}) EXPECT_EQ(CalcFcSpline(one.fc(), t), 7.5f) << t;

  Curve none({});
  EXPECT_EQ(CalcFcSpline(none.fc(), 3.0f), 0.0f);
  SPLINE s;
  SetSpline(&s, none.fc());
  // A curve without keys has the value 0 and leaves both cursor pointers null, so callers must not
  // follow them.
  EXPECT_EQ(CalcSpline(&s, 3.0f), 0.0f);
  EXPECT_EQ(s.current, nullptr);
  EXPECT_EQ(s.next, nullptr);

  // Two keys at one time would divide by zero: the later key's value holds from there.
  Curve step({{0, 0.0f, 0, 0}, {10, 1.0f, 0, 0}, {10, 5.0f, 0, 0}, {20, 5.0f, 0, 0}});
  for (float t : {9.0f, 10.0f, 10.0001f, 15.0f}) {
    float v = CalcFcSpline(step.fc(), t);
    EXPECT_TRUE(std::isfinite(v)) << t;
  }
  // Between the last two keys both values are 5 and both slopes 0, so the curve is flat; at the
  // jump itself the loop asks only for a finite value.
  EXPECT_FLOAT_EQ(CalcFcSpline(step.fc(), 15.0f), 5.0f);
  const FCKEY a = {3, 1, 0, 0}, b = {3, 2, 0, 0};
  EXPECT_EQ(CalcHermiteSpline2(&a, &b, 3.0f), 2.0f);
  EXPECT_EQ(CalcHermiteSpline(&a, &b, 4.0f), 2.0f);
}

TEST(PrjMathCurve, ParameterSetsReadTheirCurvesInOrder) {
  // Ten one-key curves and their keys in one block, as a scene file holds them.
  struct Block {
    FCDATA fc[10];
    FCKEY keys[10];
  };
  std::unique_ptr<Block> blk(new Block());
  FCDATA* fc = blk->fc;
  for (int i = 0; i < 10; ++i) {
    // Curve i is the constant i + 1, so each result names the curve it came from.
    blk->keys[i] = {0, static_cast<float>(i + 1), 0, 0};
    fc[i].num = 1;
    fc[i].keys.Set(&blk->keys[i]);
  }
  _D3DVECTOR3 a, b, c;
  float s1, s2;
  CalcPositionAndAngleFromFcSpline(fc, 1.0f, &a, &b);
  EXPECT_EQ(a.x, 1);
  EXPECT_EQ(a.z, 3);
  EXPECT_EQ(b.x, 4);
  EXPECT_EQ(b.z, 6);
  // After the two vectors from curves 0 to 5, the camera form reads two single values from curves
  // 6 and 7.
  CalcCameraParameterFromFcSpline(fc, 1.0f, &a, &b, &s1, &s2);
  EXPECT_EQ(s1, 7);
  EXPECT_EQ(s2, 8);
  // Here curves 6 to 8 make a third vector, and the single value comes from curve 9.
  CalcAllParameterFromFcSpline(fc, 1.0f, &a, &b, &c, &s1);
  EXPECT_EQ(c.x, 7);
  EXPECT_EQ(c.z, 9);
  EXPECT_EQ(s1, 10);
}

// --------------------------------------------------------------------------------------------
// QuickSort

struct Rec {
  // The key must stay first: QuickSort sees each Rec through a SortKey pointer, and the id behind
  // it identifies the record afterwards.
  float key;
  int id;
};

void CheckSortsLikeStdSort(const std::vector<float>& input, const char* what) {
  std::vector<Rec> recs(input.size());
  for (size_t i = 0; i < input.size(); ++i) recs[i] = {input[i], static_cast<int>(i)};
  std::vector<SortKey*> ptrs(recs.size());
  for (size_t i = 0; i < recs.size(); ++i) ptrs[i] = reinterpret_cast<SortKey*>(&recs[i]);
  // Both bounds are inclusive, so an empty list passes 0 and -1 and must return at once.
  QuickSort(ptrs.data(), 0, static_cast<int>(ptrs.size()) - 1);

  std::vector<float> expect = input;
  std::sort(expect.begin(), expect.end());
  std::vector<int> seen(recs.size(), 0);
  for (size_t i = 0; i < ptrs.size(); ++i) {
    // Keys are compared and not ids, because records with equal keys may end in any order.
    ASSERT_EQ(ptrs[i]->key, expect[i]) << what << " at " << i;
    ++seen[reinterpret_cast<Rec*>(ptrs[i])->id];
  }
  for (int n : seen) ASSERT_EQ(n, 1) << what << ": a record lost or doubled";
}

// Keys that drive the partition scheme into its worst case: the sort's own comparisons are
// replayed against undecided ("gas") values, and whenever two undecided values meet, the one that
// is not the pivot candidate is fixed as the next smallest key.
class Adversary {
 public:
  // Undecided items hold n. Fixed keys are numbered from 0 and stay below n, so an undecided item
  // compares greater than a fixed one.
  explicit Adversary(int n) : val_(n, n), gas_(n) {}
  // sign of key(x) - key(y)
  int Cmp(int x, int y) {
    // When both are undecided, x is fixed if it is the candidate, otherwise y. Numbers only grow,
    // so an item fixed later still ranks above those fixed before, and answers already given stay
    // true.
    if (val_[x] == gas_ && val_[y] == gas_) Freeze(x == candidate_ ? x : y);
    if (val_[x] == gas_) candidate_ = x;
    else if (val_[y] == gas_) candidate_ = y;
    return (val_[x] > val_[y]) - (val_[x] < val_[y]);
  }
  std::vector<float> Keys() {
    // Items still undecided get the next free numbers, which keeps them above all fixed ones. This
    // changes the state, so it belongs after the replay.
    for (int& v : val_)
      if (v == gas_) v = solid_++;
    return std::vector<float>(val_.begin(), val_.end());
  }

 private:
  void Freeze(int z) { val_[z] = solid_++; }
  std::vector<int> val_;
  int gas_;
  int solid_ = 0;
  int candidate_ = -1;
};

// The same partition steps and order as QuickSort, over item numbers.
void Replay(Adversary& adv, std::vector<int>& a, int lo, int hi) {
  // This must follow QuickSort step for step; if its pivot choice or order of comparisons changes,
  // the keys built here no longer hit its worst case.
  while (lo < hi) {
    // The pivot is an item number, not a position, so it stays valid while items are swapped.
    const int pivot = a[lo + (hi - lo) / 2];
    int i = lo, j = hi;
    for (;;) {
      while (adv.Cmp(pivot, a[i]) > 0) ++i;
      while (adv.Cmp(a[j], pivot) > 0) --j;
      // If both scans stop on the same place, that item equals the pivot and is already in
      // position; the ranges lo..i-1 and j+1..hi both leave it out.
      if (i >= j) break;
      std::swap(a[i], a[j]);
      ++i;
      --j;
    }
    // Recursing into the smaller part and looping on the larger keeps the depth near log2(n),
    // about 13 for 8000 items, however uneven the splits are.
    if ((i - 1) - lo < hi - (j + 1)) {
      Replay(adv, a, lo, i - 1);
      lo = j + 1;
    } else {
      Replay(adv, a, j + 1, hi);
      hi = i - 1;
    }
  }
}

std::vector<float> MiddlePivotKiller(int n) {
  Adversary adv(n);
  std::vector<int> items(n);
  // Items start in numeric order, so an item's number is also its starting position in the input.
  for (int i = 0; i < n; ++i) items[i] = i;
  Replay(adv, items, 0, n - 1);
  return adv.Keys();  // key of the item that starts at position i
}

TEST(PrjMathQuickSort, MatchesStdSortOnRandomAndAdversarialInputs) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
  const int n = 20000;
  std::vector<float> v(n);

  for (auto& x : v) x = dist(rng);
  CheckSortsLikeStdSort(v, "random");
  for (auto& x : v) x = static_cast<float>(rng() % 4);
  CheckSortsLikeStdSort(v, "few distinct");
  for (int i = 0; i < n; ++i) v[i] = static_cast<float>(i);
  CheckSortsLikeStdSort(v, "sorted");
  for (int i = 0; i < n; ++i) v[i] = static_cast<float>(n - i);
  CheckSortsLikeStdSort(v, "reversed");
  std::fill(v.begin(), v.end(), 1.5f);
  CheckSortsLikeStdSort(v, "all equal");
  // The values rise to 10000 and fall again, so the first middle pivot, 9999, is almost the
  // largest and splits badly.
  for (int i = 0; i < n; ++i) v[i] = static_cast<float>(i < n / 2 ? i : n - i);
  CheckSortsLikeStdSort(v, "organ pipe");

  // Worst case for the middle pivot, made by an adversary that answers the sort's comparisons
  // so that every pivot is the smallest key left (quadratic time, deep partitions).
  CheckSortsLikeStdSort(MiddlePivotKiller(8000), "middle-pivot killer");

  CheckSortsLikeStdSort({}, "empty");
  CheckSortsLikeStdSort({2.0f}, "one");
  CheckSortsLikeStdSort({2.0f, 1.0f}, "two");
}

TEST(PrjMathQuickSort, SortsOnlyTheGivenRange) {
  Rec r[5] = {{5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}};
  SortKey* p[5];
  for (int i = 0; i < 5; ++i) p[i] = reinterpret_cast<SortKey*>(&r[i]);
  // Places 0 and 4 hold 5 and 1, which a sort of the whole array would exchange.
  QuickSort(p, 1, 3);
  EXPECT_EQ(p[0]->key, 5);
  EXPECT_EQ(p[1]->key, 2);
  EXPECT_EQ(p[2]->key, 3);
  EXPECT_EQ(p[3]->key, 4);
  EXPECT_EQ(p[4]->key, 1);
}

}  // namespace
