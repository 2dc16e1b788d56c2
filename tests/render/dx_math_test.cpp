// Vector functions and D3DX-named matrix functions, with their stated quirks.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "render/dx_math.h"

namespace {

// Checks the vector, plane and matrix functions against values worked out by hand or reached by a
// second route, such as the axis form for the rotations and the off-centre form for the
// perspectives. Points are row vectors multiplied from the left, so translation sits in _41 to _43
// and the left matrix of a product applies first. The tests stand alone and can run in any order.
// The one state they touch outside their own locals is the record behind getViewingVolume, which
// PerspectiveFovRH fills.
constexpr float kPi = 3.1415927f;

// Sums in double and rounds once at the cast, so the reference product adds almost no error of its
// own to the tolerance of a check.
_D3DMATRIX Product(const _D3DMATRIX& a, const _D3DMATRIX& b) {
  _D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += double(a.m[i][k]) * b.m[k][j];
      r.m[i][j] = float(s);
    }
  return r;
}

void ExpectMatrixNear(const _D3DMATRIX& a, const _D3DMATRIX& b, float tol, const char* what) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << what << " [" << i << "][" << j << "]";
}

// Built with the library's own scaling by 1, so a broken D3DXMatrixScaling also fails the tests
// that start from here.
_D3DMATRIX Identity() {
  _D3DMATRIX m;
  D3DXMatrixScaling(&m, 1, 1, 1);
  return m;
}

TEST(DxMathTypes, Layout) {
  _D3DMATRIX m = {};
  // Row 3, column 1 counted from zero is _42 counted from one, and float 4 * 3 + 1 = 13.
  m.m[3][1] = 5.0f;
  EXPECT_EQ(m._42, 5.0f);
  EXPECT_EQ((&m.m[0][0])[13], 5.0f);  // element [r][c] is float 4r + c
  D3DXMATRIX x;
  x._11 = 2.0f;
  // Compiles only while D3DXMATRIX converts to its base type; the read then shows that both see
  // the same floats.
  const _D3DMATRIX* base = &x;
  EXPECT_EQ(base->m[0][0], 2.0f);
  D3DCOLOR c = 0x80FF4020u;  // in memory: blue, green, red, alpha
  // Holds on a little-endian machine, which stores 0x80FF4020 lowest byte first: 20, 40, FF, 80.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&c);
  EXPECT_EQ(bytes[0], 0x20);
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_EQ(bytes[3], 0x80);
}

TEST(DxMathVector, ThresholdsAndZeroVectors) {
  _D3DVECTOR3 tiny = {0.00005f, 0, 0};
  // The length comes back even when it is too small for the vector to be scaled, so a caller can
  // test the result.
  EXPECT_FLOAT_EQ(mxUnitVector(&tiny), 0.00005f);
  EXPECT_EQ(tiny.x, 0.00005f);  // left as it was
  // v stays (0.6, 0, 0.8) from here on and feeds the projections below.
  _D3DVECTOR3 v = {3, 0, 4};
  EXPECT_FLOAT_EQ(mxUnitVector(&v), 5.0f);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);

  // The sevens tell a function that writes zeros from one that writes nothing.
  _D3DVECTOR3 zero = {0, 0, 0}, out = {7, 7, 7};
  D3DXVec3Normalize(&out, &zero);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, 0.0f);

  out = {7, 7, 7};
  mxScaleUnitVector(&out, &tiny, 2.0f);
  EXPECT_EQ(out.x, 7.0f);  // not written for a vector too short to scale
  _D3DVECTOR3 w = {0, 2, 0};
  // The result has length 3 whatever the input length; a plain multiplication would give 6.
  mxScaleUnitVector(&out, &w, 3.0f);
  EXPECT_FLOAT_EQ(out.y, 3.0f);

  _D3DVECTOR3 d = {0.001f, 0, 0};
  mxVectorCalcPartialVector(&out, &v, &d);  // d.d below 0.0001
  EXPECT_EQ(out.x, 0.0f);
  // v.d = 1.2 over d.d = 4 gives 0.3, and 0.3 * d is (0.6, 0, 0): the length of d cancels out.
  d = {2, 0, 0};
  mxVectorCalcPartialVector(&out, &v, &d);
  EXPECT_FLOAT_EQ(out.x, 0.6f);
  EXPECT_EQ(out.z, 0.0f);

  _D3DVECTOR3 n = {0, 0, 1};
  // Takes away the part along n: v.n = 0.8, so (0.6, 0, 0.8) becomes (0.6, 0, 0).
  mxProjectiveVector(&out, &v, &n);
  EXPECT_FLOAT_EQ(out.x, 0.6f);
  EXPECT_FLOAT_EQ(out.z, 0.0f);
}

TEST(DxMathVector, ArithmeticWithAliasedOutputs) {
  _D3DVECTOR3 a = {1, 2, 3}, b = {4, 5, 6};
  // All three components must be computed before any is stored: an early a.x = -3 would spoil the
  // y and z terms.
  mxOuterProduct(&a, &a, &b);  // out is an input
  EXPECT_FLOAT_EQ(a.x, 2 * 6 - 3 * 5);
  EXPECT_FLOAT_EQ(a.y, 3 * 4 - 1 * 6);
  EXPECT_FLOAT_EQ(a.z, 1 * 5 - 2 * 4);
  a = {1, 2, 3};
  EXPECT_FLOAT_EQ(mxInnerProduct(&a, &b), 32.0f);
  EXPECT_FLOAT_EQ(mxScalar2(&a), 14.0f);
  EXPECT_FLOAT_EQ(mxLength(&a, &b), std::sqrt(27.0f));
  _D3DVECTOR3 o;
  // Each weight belongs to the vector before it: 0.25 * 1 + 0.75 * 4 = 3.25, where swapped weights
  // would give 1.75.
  mxSubdivideVector(&o, &a, 0.25f, &b, 0.75f);
  EXPECT_FLOAT_EQ(o.x, 3.25f);
  // o runs on through the next calls: b - a = (3, 3, 3), plus a = (4, 5, 6), times -2 gives y =
  // -10.
  mxSubVector3op(&o, &b, &a);
  EXPECT_FLOAT_EQ(o.z, 3.0f);
  mxAddVector(&o, &a);
  EXPECT_FLOAT_EQ(o.z, 6.0f);
  mxScaleVector(&o, &o, -2.0f);
  EXPECT_FLOAT_EQ(o.y, -10.0f);
}

TEST(DxMathVector, NormalsOfTriangles) {
  // Seen from +z the points run counter-clockwise, and (1, 0, 0) x (1, 1, 0) = (0, 0, 1).
  _D3DVECTOR3 p0 = {0, 0, 0}, p1 = {1, 0, 0}, p2 = {1, 1, 0}, ccw, cw;
  EXPECT_EQ(mxUnitNormalVectorCCW(&ccw, &p0, &p1, &p2), 1);
  EXPECT_EQ(mxUnitNormalVectorCW(&cw, &p0, &p1, &p2), 1);
  EXPECT_FLOAT_EQ(ccw.z, 1.0f);
  EXPECT_FLOAT_EQ(cw.z, -1.0f);
  // All three points lie on the x axis, so there is no normal: the result is 0 and the old (0, 0,
  // 1) is overwritten with zeros.
  _D3DVECTOR3 q2 = {2, 0, 0};
  EXPECT_EQ(mxUnitNormalVectorCCW(&ccw, &p0, &p1, &q2), 0);
  EXPECT_EQ(mxUnitNormalVectorCW(&cw, &p0, &p1, &q2), 0);
  EXPECT_EQ(ccw.x, 0.0f);
  EXPECT_EQ(ccw.y, 0.0f);
  EXPECT_EQ(ccw.z, 0.0f);
}

TEST(DxMathTransform, CoordWithZeroWGivesZeroVector) {
  _D3DMATRIX m = Identity();
  m._14 = 1.0f;  // W = x + 1
  // x = -1 makes W exactly 0, where a division would give infinities.
  _D3DVECTOR3 p = {-1, 5, 6}, out = {9, 9, 9};
  D3DXVec3TransformCoord(&out, &p, &m);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, 0.0f);
  p = {1, 4, 6};  // W = 2
  D3DXVec3TransformCoord(&out, &p, &m);
  EXPECT_FLOAT_EQ(out.y, 2.0f);

  m._41 = 10;
  D3DXVec3TransformNormal(&out, &p, &m);  // no translation, no W
  EXPECT_FLOAT_EQ(out.x, 1.0f);
  // w = 0 drops the translation row, and the output w = 1 * _14 = 1 is returned without dividing
  // by it.
  _D3DVECTOR4 v4 = {1, 4, 6, 0}, o4;
  D3DXVec4Transform(&o4, &v4, &m);
  EXPECT_FLOAT_EQ(o4.x, 1.0f);
  EXPECT_FLOAT_EQ(o4.w, 1.0f);
}

TEST(DxMathMatrix, MirroredOrthographicProjection) {
  _D3DMATRIX m;
  // The arguments are left, right, bottom, top, yet bottom 0 lands at clip y = +1 and top 479 at
  // -1. Screen coordinates that grow downwards therefore come out upright.
  D3DXMatrixOrthoOffCenterRH(&m, -80, 719, 0, 479, 0.0f, 1.0f);
  struct Case {
    float x, y, ex, ey;
  } cases[] = {{-80, 0, -1, 1}, {719, 479, 1, -1}, {-80, 479, -1, -1}, {319.5f, 239.5f, 0, 0}};
  for (const Case& c : cases) {
    _D3DVECTOR3 p = {c.x, c.y, 0}, o;
    D3DXVec3TransformCoord(&o, &p, &m);
    EXPECT_NEAR(o.x, c.ex, 1e-5) << c.x << "," << c.y;
    EXPECT_NEAR(o.y, c.ey, 1e-5) << c.x << "," << c.y;
  }
}

TEST(DxMathMatrix, PerspectiveCornersMapToClipEdges) {
  const float l = -2, r = 3, b = -1, t = 1.5f, zn = 1, zf = 100;
  _D3DMATRIX m;
  D3DXMatrixPerspectiveOffCenterRH(&m, l, r, b, t, zn, zf);
  struct Case {
    _D3DVECTOR3 p;
    float ex, ey, ez;
  } cases[] = {{{l, b, -zn}, -1, -1, 0},
               {{r, t, -zn}, 1, 1, 0},
               {{r * 100, b * 100, -zf}, 1, -1, 1}};
  for (const Case& c : cases) {
    _D3DVECTOR3 o;
    D3DXVec3TransformCoord(&o, &c.p, &m);
    EXPECT_NEAR(o.x, c.ex, 1e-5);
    EXPECT_NEAR(o.y, c.ey, 1e-5);
    EXPECT_NEAR(o.z, c.ez, 1e-5);
  }
  _D3DMATRIX fov, off;
  D3DXMatrixPerspectiveFovRH(&fov, 1.0f, 1.5f, 0.5f, 50.0f);
  float h = 0.5f * std::tan(0.5f), w = h * 1.5f;
  D3DXMatrixPerspectiveOffCenterRH(&off, -w, w, -h, h, 0.5f, 50.0f);
  ExpectMatrixNear(fov, off, 1e-5f, "centred off-centre equals fov form");
}

TEST(DxMathMatrix, ShiftedPerspectiveRecordsTheViewingVolume) {
  _D3DMATRIX m;
  PerspectiveFovRH(&m, 0.87266463f, 1.3333334f, 0.1f, 4000.0f, 0.0f, 0.0f);
  // The pointer is fetched once and read again after the second PerspectiveFovRH below, so it must
  // refer to one record that each call rewrites.
  const ViewingVolume* vv = getViewingVolume();
  const float h = 0.1f * std::tan(0.87266463f / 2);
  EXPECT_NEAR(vv->top, h, 1e-7);
  EXPECT_NEAR(vv->bottom, -h, 1e-7);
  EXPECT_NEAR(vv->right, h * 1.3333334f, 1e-7);
  EXPECT_NEAR(vv->left, -h * 1.3333334f, 1e-7);
  EXPECT_FLOAT_EQ(vv->znear, 0.1f);
  EXPECT_FLOAT_EQ(vv->zfar, 4000.0f);
  // Centred lens: left and right planes are mirror images; straight ahead is inside all four.
  EXPECT_NEAR(vv->plane_left.a, -vv->plane_right.a, 1e-6);
  EXPECT_NEAR(vv->plane_left.c, vv->plane_right.c, 1e-6);
  EXPECT_NEAR(vv->plane_bottom.b, -vv->plane_top.b, 1e-6);
  const D3DXPLANE* planes[] = {&vv->plane_left, &vv->plane_right, &vv->plane_bottom,
                               &vv->plane_top};
  // The plane normals point out of the volume: a negative value means inside, a positive one
  // beyond that side.
  for (const D3DXPLANE* p : planes) {
    EXPECT_LT(p->c * -1.0f + p->d, 0.0f);  // (0, 0, -1)
    EXPECT_NEAR(p->d, 0.0f, 1e-7);         // through the eye
  }
  // Points beyond each side are outside that side only.
  struct Side {
    const D3DXPLANE* plane;
    _D3DVECTOR3 p;
  } sides[] = {{&vv->plane_left, {-10, 0, -1}},
               {&vv->plane_right, {10, 0, -1}},
               {&vv->plane_bottom, {0, -10, -1}},
               {&vv->plane_top, {0, 10, -1}}};
  for (const Side& s : sides) {
    const D3DXPLANE* p = s.plane;
    EXPECT_GT(p->a * s.p.x + p->b * s.p.y + p->c * s.p.z + p->d, 0.0f);
  }

  _D3DMATRIX off;
  // Must come before the next PerspectiveFovRH, which replaces the rectangle. Zero tolerance asks
  // for the very same floats.
  D3DXMatrixPerspectiveOffCenterRH(&off, vv->left, vv->right, vv->bottom, vv->top, 0.1f, 4000.0f);
  ExpectMatrixNear(m, off, 0.0f, "matrix of the recorded rectangle");

  // A shifted lens moves the rectangle by fractions of the half extents.
  PerspectiveFovRH(&m, 1.0f, 2.0f, 1.0f, 10.0f, 0.5f, -0.25f);
  // The shift 0.5 moves both x edges by half of ww, from -1 and 1 to -0.5 and 1.5; -0.25 moves the
  // y edges from -1 and 1 to -1.25 and 0.75.
  const float hh = std::tan(0.5f), ww = hh * 2.0f;
  EXPECT_NEAR(vv->right, ww * 1.5f, 1e-6);
  EXPECT_NEAR(vv->left, -ww * 0.5f, 1e-6);
  EXPECT_NEAR(vv->top, hh * 0.75f, 1e-6);
  EXPECT_NEAR(vv->bottom, -hh * 1.25f, 1e-6);
}

TEST(DxMathMatrix, InverseAgainstProductAndSingularCase) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> dist(-2, 2);
  for (int n = 0; n < 20; ++n) {
    _D3DMATRIX m;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) m.m[i][j] = dist(rng) + (i == j ? 4.0f : 0.0f);
    _D3DMATRIX inv;
    float det = 0;
    EXPECT_EQ(D3DXMatrixInverse(&inv, &det, &m), &inv);
    EXPECT_NE(det, 0.0f);
    ExpectMatrixNear(Product(m, inv), Identity(), 1e-4f, "M x inverse");
    _D3DMATRIX same = m;
    // The determinant pointer may be null, and the output may be the input.
    D3DXMatrixInverse(&same, nullptr, &same);  // in place
    ExpectMatrixNear(same, inv, 1e-5f, "in place");
  }
  _D3DMATRIX singular = {};
  singular._11 = 1;
  _D3DMATRIX out;
  float det = 7;
  // The output pointer comes back even without an inverse, so the return value is no sign of
  // failure; callers must look at the determinant. The 7 shows that it is written.
  EXPECT_EQ(D3DXMatrixInverse(&out, &det, &singular), &out);
  EXPECT_EQ(det, 0.0f);
  EXPECT_FALSE(std::isfinite(out._11) && std::isfinite(out._22));
}

TEST(DxMathMatrix, RotationsAgreeWithTheAxisForm) {
  // Two axes are not of unit length, so the axis form has to normalize them.
  const _D3DVECTOR3 axes[] = {{1, 0, 0}, {0, 3, 0}, {0, 0, 0.5f}};
  _D3DMATRIX (*builders[])(float) = {
      [](float a) { _D3DMATRIX m; D3DXMatrixRotationX(&m, a); return m; },
      [](float a) { _D3DMATRIX m; D3DXMatrixRotationY(&m, a); return m; },
      [](float a) { _D3DMATRIX m; D3DXMatrixRotationZ(&m, a); return m; }};
  for (int k = 0; k < 3; ++k) {
    // At kPi the sine is almost 0 and a wrong sign would not show; the other two angles catch it.
    for (float a : {0.3f, -1.7f, kPi}) {
      _D3DMATRIX ax;
      D3DXMatrixRotationAxis(&ax, &axes[k], a);
      ExpectMatrixNear(builders[k](a), ax, 1e-6f, "axis form");
    }
  }
  // Direction: a quarter turn about Y takes +x to -z (right-handed, row vectors).
  _D3DMATRIX ry;
  D3DXMatrixRotationY(&ry, kPi / 2);
  _D3DVECTOR3 x = {1, 0, 0}, o;
  D3DXVec3TransformCoord(&o, &x, &ry);
  EXPECT_NEAR(o.z, -1.0f, 1e-6);
  _D3DMATRIX rz;
  D3DXMatrixRotationZ(&rz, kPi / 2);
  D3DXVec3TransformCoord(&o, &x, &rz);
  EXPECT_NEAR(o.y, 1.0f, 1e-6);
}

TEST(DxMathMatrix, LookAtPlacesTheEyeAtTheOrigin) {
  // The eye looks level from 5 units away, so at lands at z = -5, and a point 2 above the eye's
  // height lands at y = 2.
  _D3DVECTOR3 eye = {3, 4, 5}, at = {3, 4, 0}, up = {0, 1, 0};
  _D3DMATRIX v;
  D3DXMatrixLookAtRH(&v, &eye, &at, &up);
  _D3DVECTOR3 o;
  D3DXVec3TransformCoord(&o, &at, &v);
  EXPECT_NEAR(o.x, 0, 1e-5);
  EXPECT_NEAR(o.y, 0, 1e-5);
  EXPECT_NEAR(o.z, -5, 1e-5);  // the camera looks along -z
  D3DXVec3TransformCoord(&o, &eye, &v);
  EXPECT_NEAR(o.z, 0, 1e-5);
  _D3DVECTOR3 above = {3, 6, 0};
  D3DXVec3TransformCoord(&o, &above, &v);
  EXPECT_NEAR(o.y, 2, 1e-5);
}

TEST(DxMathMatrix, ShadowAndReflection) {
  D3DXPLANE ground = {0, 1, 0, 0};  // y = 0
  // w = 1 makes this a point light at height 10; w = 0 would make it a direction.
  _D3DVECTOR4 light = {0, 10, 0, 1};
  _D3DMATRIX s;
  D3DXMatrixShadow(&s, &light, &ground);
  _D3DVECTOR3 p = {1, 5, 2}, o;
  D3DXVec3TransformCoord(&o, &p, &s);
  EXPECT_NEAR(o.y, 0.0f, 1e-5);
  // On the ray from the light through the point: (1, 5, 2) - (0, 10, 0) doubled.
  EXPECT_NEAR(o.x, 2.0f, 1e-5);
  EXPECT_NEAR(o.z, 4.0f, 1e-5);

  // Left unnormalized on purpose of the check: the reflection must divide by the length 2, and
  // then y = 3 goes to 2 * 1 - 3 = -1.
  D3DXPLANE mirror = {0, 2, 0, -2};  // y = 1
  _D3DMATRIX r;
  D3DXMatrixReflect(&r, &mirror);
  p = {4, 3, -1};
  D3DXVec3TransformCoord(&o, &p, &r);
  EXPECT_NEAR(o.x, 4, 1e-5);
  EXPECT_NEAR(o.y, -1, 1e-5);
  EXPECT_NEAR(o.z, -1, 1e-5);
}

TEST(DxMathPlane, FromPointsAndNormalize) {
  _D3DVECTOR3 a = {0, 1, 0}, b = {0, 1, -1}, c = {1, 1, 0};
  D3DXPLANE pl;
  // The order sets the side: (c - a) x (b - a) = (0, 1, 0), and swapping b and c would negate the
  // plane.
  D3DXPlaneFromPoints(&pl, &a, &c, &b);
  EXPECT_NEAR(pl.b, 1.0f, 1e-6);
  EXPECT_NEAR(pl.d, -1.0f, 1e-6);
  D3DXPLANE z = {0, 0, 0, 5}, n;
  // A plane without a normal becomes all zeros instead of dividing 5 by 0.
  D3DXPlaneNormalize(&n, &z);
  EXPECT_EQ(n.d, 0.0f);
  D3DXPLANE q = {0, 0, 4, 8};
  // d is divided by the normal's length too: 8 / 4 = 2.
  D3DXPlaneNormalize(&q, &q);
  EXPECT_FLOAT_EQ(q.c, 1.0f);
  EXPECT_FLOAT_EQ(q.d, 2.0f);
}

TEST(DxMathTransform, ProjectToViewport) {
  _D3DVIEWPORT8 vp = {10, 20, 800, 480, 0.0f, 1.0f};
  _D3DMATRIX i = Identity(), world = Identity();
  world._41 = 0.5f;
  _D3DVECTOR3 p = {0, 0.5f, 0.25f}, o;
  // x = 0.5 after the world matrix gives 10 + 800 * 0.75 = 610. y is flipped, so 0.5 gives 20 +
  // 480 * 0.25 = 140.
  D3DXVec3Project(&o, &p, &vp, &i, &i, &world);
  EXPECT_FLOAT_EQ(o.x, 10 + 800 * 1.5f / 2);
  EXPECT_FLOAT_EQ(o.y, 20 + 480 * 0.5f / 2);
  EXPECT_FLOAT_EQ(o.z, 0.25f);

  _D3DMATRIX t;
  _D3DMATRIX m = world;
  m._12 = 9;
  D3DXMatrixTranspose(&t, &m);
  EXPECT_EQ(t._21, 9.0f);
  EXPECT_EQ(t._14, 0.5f);
  D3DXMatrixTranspose(&m, &m);
  ExpectMatrixNear(m, t, 0.0f, "transpose in place");
}

}  // namespace
