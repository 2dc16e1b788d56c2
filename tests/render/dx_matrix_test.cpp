// Matrix stack: moves, transforms in front of C, points, rigid inverses, the transform mirror
// and the guarded edges. No GL context is needed here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "render/dx_matrix.h"
#include "render/vs_const.h"

namespace {

// These tests drive the global matrix stack through its mx calls, read the top matrix C back by
// value and compare it with a reference built from D3DX helpers or a plain matrix product. Points
// are row vectors, so translation sits in the fourth row and the left factor of a product acts
// first. The fixture resets the stack before a test and expects depth 0 after it, so pushes and
// pops inside a test must pair up. C and the transform mirror are separate: mirror slots are read
// with vsGetTransform and take a new matrix from C through mxSetTransform.
constexpr float kPi = 3.1415927f;

// Sums in double and rounds once per element, which keeps the reference's own error well below the
// 1e-5 the callers allow. With row vectors the result applies a first and b second.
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

_D3DMATRIX Identity() {
  _D3DMATRIX m;
  mxGetUnitMatrix(&m);
  return m;
}

// Returns a copy, so a matrix captured before a stack call stays as it was while C changes. Tests
// that compare before and after depend on this.
_D3DMATRIX Current() {
  _D3DMATRIX m;
  mxGetMatrix(&m);
  return m;
}

// A tolerance of 0 demands equal values and is used where C should be a plain copy or come from
// the same computation. EXPECT_NEAR does not stop the test, so a mismatch lists each wrong element
// with its row and column.
void ExpectMatrixNear(const _D3DMATRIX& a, const _D3DMATRIX& b, float tol, const std::string& what) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << what << " [" << i << "][" << j << "]";
}

// A general matrix, projective column included, so row operations are checked on all four
// columns.
_D3DMATRIX Busy() {
  _D3DMATRIX m;
  // The fixed seed makes repeated calls return the same matrix, so a failure can be reproduced.
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> d(-1.5f, 1.5f);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m.m[i][j] = d(rng);
  return m;
}

class MatrixStack : public ::testing::Test {
 protected:
  // The stack is global, so this reset is what keeps one test's matrices from reaching the next.
  // Several tests overwrite the bottom slot and leave it changed.
  void SetUp() override { mxInitMatrix(); }
  void TearDown() override { EXPECT_EQ(info_stack.depth, 0) << "test left the stack unbalanced"; }
};

TEST_F(MatrixStack, InitialState) {
  EXPECT_EQ(info_stack.depth, 0);
  EXPECT_EQ(info_stack.capacity, 64);
  EXPECT_EQ(info_stack.base, &matrix_stack[0]);
  EXPECT_EQ(info_stack.current, &matrix_stack[0]);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(matrix_stack) % 16, 0u);
  ExpectMatrixNear(Current(), Identity(), 0.0f, "C");

  const ViewingVolume* vv = getViewingVolume();
  EXPECT_FLOAT_EQ(vv->znear, 0.1f);
  EXPECT_FLOAT_EQ(vv->zfar, 4000.0f);
  // 0.87266463 is 50 degrees in radians. Half of it has a tangent of about 0.4663, so at the near
  // distance 0.1 the top edge is about 0.04663, and 4/3 of that gives about 0.06218 for the right
  // edge.
  EXPECT_NEAR(vv->top, 0.1f * std::tan(0.87266463f / 2), 1e-7);
  EXPECT_NEAR(vv->right, vv->top * 4.0f / 3.0f, 1e-7);

  // The mirror got the 50-degree projection, the identity view and identity for 2 to 9.
  _D3DMATRIX proj;
  // The reference uses the start-up field of view, aspect and depth range, which is why the
  // comparison with slot 1 can ask for exact equality.
  PerspectiveFovRH(&proj, 0.87266463f, 1.3333334f, 0.1f, 4000.0f, 0, 0);
  ExpectMatrixNear(*vsGetTransform(1), proj, 0.0f, "projection slot");
  for (int s = 0; s <= 9; ++s)
    if (s != 1) ExpectMatrixNear(*vsGetTransform(s), Identity(), 0.0f, "slot " + std::to_string(s));
}

TEST_F(MatrixStack, LocalFrameOrderOfTransforms) {
  mxPushMatrix();
  mxTranslate(1, 0, 0);
  mxRotateY(kPi / 2);
  _D3DVECTOR3 p = {1, 0, 0}, o;
  // The later call acts first on the point: the quarter turn takes (1, 0, 0) to (0, 0, -1), then
  // the move adds 1 to x, giving (1, 0, -1). The opposite order would give (0, 0, -2).
  mxCalcPoint(&o, &p);
  EXPECT_NEAR(o.x, 1.0f, 1e-6);
  EXPECT_NEAR(o.y, 0.0f, 1e-6);
  EXPECT_NEAR(o.z, -1.0f, 1e-6);
  mxPopMatrix();
}

TEST_F(MatrixStack, PushVariantsAndPops) {
  const _D3DMATRIX busy = Busy();
  mxLoadMatrix(&busy);

  mxPushMatrix();  // copies
  ExpectMatrixNear(Current(), busy, 0.0f, "push copies");
  // Changing C after the push shows that the pushed matrix is a separate copy; if both levels
  // shared storage, the pop could not bring busy back.
  mxTranslate(5, 6, 7);
  mxPopMatrix();
  ExpectMatrixNear(Current(), busy, 0.0f, "pop restores");

  mxPushUnitMatrix();  // does not copy
  ExpectMatrixNear(Current(), Identity(), 0.0f, "push unit");
  // Copies the matrix one level down into C without changing the depth, so the pop below is still
  // needed.
  mxLoadPushedMatrix();
  ExpectMatrixNear(Current(), busy, 0.0f, "load pushed");
  mxPopMatrix();

  _D3DMATRIX r;
  D3DXMatrixRotationZ(&r, 0.7f);
  mxPushLoadMatrix(&r);
  ExpectMatrixNear(Current(), r, 0.0f, "push load");
  // The pushed matrix goes on the left here, so it acts before C. mxPushMultiMatrix below puts its
  // argument on the left instead, and since busy and r do not commute, the two checks tell the
  // orders apart.
  mxMultiPushedMatrix();
  ExpectMatrixNear(Current(), Product(busy, r), 1e-5f, "multi pushed = P x C");
  mxPopMatrix();

  mxPushMultiMatrix(&r);
  ExpectMatrixNear(Current(), Product(r, busy), 1e-5f, "push multi = M x C");
  EXPECT_EQ(info_stack.depth, 1);
  mxPopMatrix();
  ExpectMatrixNear(Current(), busy, 0.0f, "after all pops");

  // A matrix handed in need not be 16-byte aligned.
  alignas(16) unsigned char raw[sizeof(_D3DMATRIX) + 4];
  // raw is 16-byte aligned, so raw + 4 is certain to miss a 16-byte boundary while still being
  // aligned for float.
  std::memcpy(raw + 4, &r, sizeof r);
  mxLoadMatrix(reinterpret_cast<const _D3DMATRIX*>(raw + 4));
  ExpectMatrixNear(Current(), r, 0.0f, "unaligned load");
}

TEST_F(MatrixStack, TransformsMultiplyInFront) {
  const _D3DMATRIX busy = Busy();
  struct Case {
    const char* name;
    void (*apply)();
    // Builds the matrix that apply should put in front of C. For translateNV the vector (1, -2, 3)
    // must give a fourth row of (-1, 2, -3). mxRotateAxe accepts the axis (1, 2, 2) of length 3,
    // while the SC form is given the same axis already divided by 3, together with the sine and
    // cosine.
    _D3DMATRIX (*t)();
  } cases[] = {
      {"translate", [] { mxTranslate(1, -2, 3); },
       [] { _D3DMATRIX m = Identity(); m._41 = 1; m._42 = -2; m._43 = 3; return m; }},
      {"translateNV", [] { _D3DVECTOR3 v = {1, -2, 3}; mxTranslateNV(&v); },
       [] { _D3DMATRIX m = Identity(); m._41 = -1; m._42 = 2; m._43 = -3; return m; }},
      {"scale", [] { mxScale(2, 3, 4); },
       [] { _D3DMATRIX m; D3DXMatrixScaling(&m, 2, 3, 4); return m; }},
      {"rotateX", [] { mxRotateX(0.4f); },
       [] { _D3DMATRIX m; D3DXMatrixRotationX(&m, 0.4f); return m; }},
      {"rotateY", [] { mxRotateY(-1.1f); },
       [] { _D3DMATRIX m; D3DXMatrixRotationY(&m, -1.1f); return m; }},
      {"rotateZ", [] { mxRotateZ(2.5f); },
       [] { _D3DMATRIX m; D3DXMatrixRotationZ(&m, 2.5f); return m; }},
      {"rotateYSC", [] { mxRotateYSC(std::sin(0.3f), std::cos(0.3f)); },
       [] { _D3DMATRIX m; D3DXMatrixRotationY(&m, 0.3f); return m; }},
      {"rotateAxe", [] { _D3DVECTOR3 a = {1, 2, 2}; mxRotateAxe(&a, 0.9f); },
       [] { _D3DVECTOR3 a = {1, 2, 2}; _D3DMATRIX m; D3DXMatrixRotationAxis(&m, &a, 0.9f); return m; }},
      {"rotateAxeSC", [] { _D3DVECTOR3 a = {1.0f / 3, 2.0f / 3, 2.0f / 3}; mxRotateAxeSC(&a, std::sin(0.9f), std::cos(0.9f)); },
       [] { _D3DVECTOR3 a = {1, 2, 2}; _D3DMATRIX m; D3DXMatrixRotationAxis(&m, &a, 0.9f); return m; }},
      {"rotateZYX", [] { mxRotateZYX(0.1f, 0.2f, 0.3f); },
       [] {
         _D3DMATRIX x, y, z;
         D3DXMatrixRotationX(&x, 0.1f);
         D3DXMatrixRotationY(&y, 0.2f);
         D3DXMatrixRotationZ(&z, 0.3f);
         return Product(Product(x, y), z);  // X acts first
       }},
      {"shearX", [] { mxShearX(0.5f, -2); },
       [] { _D3DMATRIX m = Identity(); m._21 = 0.5f; m._31 = -2; return m; }},
      {"shearY", [] { mxShearY(0.5f, -2); },
       [] { _D3DMATRIX m = Identity(); m._12 = 0.5f; m._32 = -2; return m; }},
      {"shearZ", [] { mxShearZ(0.5f, -2); },
       [] { _D3DMATRIX m = Identity(); m._13 = 0.5f; m._23 = -2; return m; }},
  };
  for (const Case& c : cases) {
    // Each case starts from busy again, so an error in one transform cannot carry over into the
    // next. An identity start would hide a wrong multiplication order.
    mxPushLoadMatrix(&busy);
    c.apply();
    ExpectMatrixNear(Current(), Product(c.t(), busy), 1e-5f, c.name);
    mxPopMatrix();
  }

  _D3DMATRIX r;
  D3DXMatrixRotationX(&r, 0.4f);
  mxPushLoadMatrix(&busy);
  mxMultiMatrixRevOrder(&r);
  ExpectMatrixNear(Current(), Product(busy, r), 1e-5f, "rev order = C x M");
  // C already holds busy x r from the call before, so the expected value nests that product on the
  // right.
  mxMultiMatrix(&r);
  ExpectMatrixNear(Current(), Product(r, Product(busy, r)), 1e-5f, "multi = M x C");
  // The sum and the difference cancel element by element, so the expected matrix is the one from
  // the previous check, apart from rounding.
  mxAddMatrix(&r);
  mxSubMatrix(&r);
  ExpectMatrixNear(Current(), Product(r, Product(busy, r)), 1e-5f, "add then sub");
  mxPopMatrix();
}

TEST_F(MatrixStack, RigidInversesAgreeWithGeneralInverse) {
  struct Rigid {
    float tx, ty, tz, ax, ay, az;
  } cases[] = {{0, 0, 0, 0, 0, 0}, {1, 2, 3, 0.3f, -0.2f, 1.0f}, {-50, 7, 0.5f, 3.0f, 1.4f, -2.2f}};
  for (const Rigid& c : cases) {
    mxPushUnitMatrix();
    // Translating before rotating makes C turn a point first and move it second. An inverse
    // therefore has to take the translation off before it turns back.
    mxTranslate(c.tx, c.ty, c.tz);
    mxRotateZYX(c.ax, c.ay, c.az);
    _D3DMATRIX inv;
    _D3DMATRIX cur = Current();
    D3DXMatrixInverse(&inv, nullptr, &cur);
    _D3DVECTOR3 p = {0.25f, -4, 9}, a, b;
    mxCalcInvertPoint(&a, &p);
    D3DXVec3TransformCoord(&b, &p, &inv);
    EXPECT_NEAR(a.x, b.x, 1e-4);
    EXPECT_NEAR(a.y, b.y, 1e-4);
    EXPECT_NEAR(a.z, b.z, 1e-4);
    // A direction has no position, so only the rotation is undone; TransformNormal likewise leaves
    // out the fourth row of inv.
    mxCalcInvertVector(&a, &p);
    D3DXVec3TransformNormal(&b, &p, &inv);
    EXPECT_NEAR(a.x, b.x, 1e-4);
    EXPECT_NEAR(a.z, b.z, 1e-4);
    // And back again through C.
    mxCalcInvertPoint(&a, &p);
    mxCalcPoint(&b, &a);
    EXPECT_NEAR(b.x, p.x, 1e-4);
    EXPECT_NEAR(b.y, p.y, 1e-4);
    // Comes last because it replaces C, which the point and vector checks above still need in its
    // forward form.
    mxInvertMatrix();
    ExpectMatrixNear(Current(), inv, 1e-5f, "mxInvertMatrix");
    mxPopMatrix();
  }
}

TEST_F(MatrixStack, PointsAndVectors) {
  mxPushUnitMatrix();
  mxTranslate(1, 2, 3);
  mxScale(2, 2, 2);
  _D3DVECTOR3 in[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, out[3] = {};
  // Scale acts before the move: (1, 0, 0) becomes x = 2 + 1 = 3, and (0, 0, 1) becomes z = 2 + 3 =
  // 5.
  mxCalcPoints(out, in, 3);
  EXPECT_FLOAT_EQ(out[1].x, 3.0f);
  EXPECT_FLOAT_EQ(out[2].z, 5.0f);
  _D3DVECTOR3 untouched = {9, 9, 9};
  // A count of zero must write nothing, so the 9 put in beforehand has to survive.
  mxCalcPoints(&untouched, in, 0);
  EXPECT_EQ(untouched.x, 9.0f);
  mxCalcVector(&out[0], &in[1]);
  EXPECT_FLOAT_EQ(out[0].x, 2.0f);  // no translation
  _D3DVECTOR4 v4 = {1, 0, 0, 1}, o4;
  mxCalcPoint44(&o4, &v4);
  EXPECT_FLOAT_EQ(o4.x, 3.0f);
  EXPECT_FLOAT_EQ(o4.w, 1.0f);
  mxPopMatrix();
}

TEST_F(MatrixStack, RotateVTurnsFromOntoTo) {
  mxPushUnitMatrix();
  _D3DVECTOR3 x = {1, 0, 0};
  // Equal vectors span no plane, so their cross product gives no axis. The result must be an exact
  // identity, with no NaN from normalizing a zero vector.
  mxRotateV(&x, &x);
  ExpectMatrixNear(Current(), Identity(), 0.0f, "from = to");
  mxPopMatrix();

  const float r3 = 1.0f / std::sqrt(3.0f);
  // These are unit vectors, for example 0.48² + 0.6² + 0.64² = 1. They cover axes, a coordinate
  // plane and mixed signs, because the axis for an opposite pair has to be found from the
  // components.
  const _D3DVECTOR3 froms[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0.6f, 0.8f, 0},
                               {r3, r3, r3}, {-r3, r3, -r3}, {0.48f, 0.6f, 0.64f}};
  for (const _D3DVECTOR3& f : froms) {
    // Opposite vectors: a half turn that really takes from to -from.
    mxPushUnitMatrix();
    _D3DVECTOR3 to = {-f.x, -f.y, -f.z}, o;
    // Opposite vectors also have a zero cross product, yet here a real half turn is needed, about
    // some axis perpendicular to f.
    mxRotateV(&f, &to);
    mxCalcVector(&o, &f);
    EXPECT_NEAR(o.x, to.x, 1e-5) << f.x << " " << f.y << " " << f.z;
    EXPECT_NEAR(o.y, to.y, 1e-5) << f.x << " " << f.y << " " << f.z;
    EXPECT_NEAR(o.z, to.z, 1e-5) << f.x << " " << f.y << " " << f.z;
    // Still a rotation: lengths kept.
    _D3DVECTOR3 any = {0.3f, -0.4f, 1.2f};
    mxCalcVector(&o, &any);
    EXPECT_NEAR(mxScalar(&o), mxScalar(&any), 1e-5);
    mxPopMatrix();

    // General pair.
    mxPushUnitMatrix();
    _D3DVECTOR3 g = {0, 0.6f, 0.8f};
    mxRotateV(&f, &g);
    mxCalcVector(&o, &f);
    // Only y and z are compared: 0.6² + 0.8² is already 1, so a rotated unit vector has no length
    // left for x.
    EXPECT_NEAR(o.y, 0.6f, 1e-5);
    EXPECT_NEAR(o.z, 0.8f, 1e-5);
    mxPopMatrix();
  }
  // The coordinate axes keep their documented half-turn axis (y, z, x).
  mxPushUnitMatrix();
  _D3DVECTOR3 mx = {-1, 0, 0};
  mxRotateV(&x, &mx);
  _D3DMATRIX expect;
  // A half turn about y would also take +x to -x, so checking the moved vector alone would not
  // settle the axis. Reordering (1, 0, 0) as (y, z, x) gives (0, 0, 1), the z axis, and the whole
  // matrix is compared with that turn.
  D3DXMatrixRotationZ(&expect, kPi);
  ExpectMatrixNear(Current(), expect, 1e-6f, "half turn about z for +x");
  mxPopMatrix();
}

TEST_F(MatrixStack, OrthonormalizationKeepsTheProjectiveColumn) {
  mxPushUnitMatrix();
  mxRotateZYX(0.3f, 0.5f, -0.2f);
  // Shear and uneven scale spoil both the right angles and the unit lengths of the rows, so the
  // call below has real work to do.
  mxShearX(0.2f, 0.1f);
  mxScale(1.5f, 0.7f, 2.0f);
  mxTranslate(3, 4, 5);
  _D3DMATRIX before = Current();
  mxOrthonormalization();
  _D3DMATRIX after = Current();
  for (int r = 0; r < 3; ++r) {
    _D3DVECTOR3 a = {after.m[r][0], after.m[r][1], after.m[r][2]};
    EXPECT_NEAR(mxScalar(&a), 1.0f, 1e-5) << r;
    // Starting at r + 1 visits the row pairs 0-1, 0-2 and 1-2 once each.
    for (int s = r + 1; s < 3; ++s) {
      _D3DVECTOR3 b = {after.m[s][0], after.m[s][1], after.m[s][2]};
      EXPECT_NEAR(mxInnerProduct(&a, &b), 0.0f, 1e-5) << r << s;
    }
    EXPECT_EQ(after.m[r][3], before.m[r][3]) << "fourth column of row " << r;
  }
  for (int k = 0; k < 4; ++k) EXPECT_EQ(after.m[3][k], before.m[3][k]);
  // Row 0 keeps its direction.
  const float n = std::sqrt(before._11 * before._11 + before._12 * before._12 + before._13 * before._13);
  // Row 0 is the reference direction: it is only divided by its length, and the other rows are
  // adjusted to it.
  EXPECT_NEAR(after._11, before._11 / n, 1e-6);
  // A point still comes out with W = 1: no division by a stray projective term.
  _D3DVECTOR3 p = {0, 1, 1}, o, ref;
  mxCalcPoint(&o, &p);
  _D3DVECTOR4 p4 = {0, 1, 1, 1}, o4;
  mxCalcPoint44(&o4, &p4);
  EXPECT_FLOAT_EQ(o4.w, 1.0f);
  ref = {o4.x, o4.y, o4.z};
  EXPECT_FLOAT_EQ(o.x, ref.x);
  mxPopMatrix();
}

TEST_F(MatrixStack, LoadingAndReadingParts) {
  const _D3DMATRIX busy = Busy();
  mxPushLoadMatrix(&busy);
  mxUnitRotation();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Current().m[r][c], r == c ? 1.0f : 0.0f);
  EXPECT_EQ(Current()._14, busy._14);
  EXPECT_EQ(Current()._41, busy._41);

  _D3DMATRIX other = Identity();
  // The 9 in the fourth column and the 8 in the fourth row show which parts of other a partial
  // copy takes.
  other._14 = 9;
  other._41 = 8;
  mxLoadMatrix33on44(&other);  // first three rows whole, row 3 kept
  EXPECT_EQ(Current()._14, 9.0f);
  EXPECT_EQ(Current()._41, busy._41);

  _D3DMATRIX out = busy;
  mxLoadMatrix(&other);
  _D3DMATRIX marker;
  // Fills all sixteen floats with -7, so elements that mxGetMatrix33on44 must leave alone can be
  // recognized.
  for (int i = 0; i < 16; ++i) (&marker.m[0][0])[i] = -7;
  mxGetMatrix33on44(&marker);
  EXPECT_EQ(marker._11, 1.0f);
  EXPECT_EQ(marker._14, -7.0f);
  EXPECT_EQ(marker._41, -7.0f);

  mxCopyRotation(&out, &other);
  EXPECT_EQ(out._11, 1.0f);
  EXPECT_EQ(out._14, busy._14);
  // Source and destination may be the same matrix. The copy after it takes all of other, including
  // the 9 that mxCopyRotation left behind.
  mxCopyMatrix(&out, &out);
  mxCopyMatrix(&out, &other);
  EXPECT_EQ(out._14, 9.0f);

  _D3DVECTOR3 t = {1, 2, 3}, got;
  mxSetTranslate(&t);
  mxGetTranslate(&got);
  EXPECT_EQ(got.y, 2.0f);
  EXPECT_EQ(Current()._44, other._44);

  // The 9 moves from _14 to _41 and replaces the translation x of 1 set just above.
  mxTransposeMatrix();
  EXPECT_EQ(Current()._41, 9.0f);
  mxPopMatrix();
}

TEST_F(MatrixStack, ProjectionsReplaceC) {
  mxPushMatrix();
  mxTranslate(4, 4, 4);
  mxOrtho(-80, 719, 0, 479, 0, 1);
  _D3DMATRIX ref;
  D3DXMatrixOrthoOffCenterRH(&ref, -80, 719, 0, 479, 0, 1);
  ExpectMatrixNear(Current(), ref, 0.0f, "ortho");
  // Taken by value, because getViewingVolume points at the live record that mxPerspective
  // overwrites further down.
  const ViewingVolume before = *getViewingVolume();
  mxPerspectiveMatrix(1.0f, 2.0f, 1.0f, 50.0f);
  mxFrustum(-1, 1, -1, 1, 1, 10);
  EXPECT_EQ(std::memcmp(&before, getViewingVolume(), sizeof before), 0)
      << "only mxPerspective records the viewing volume";
  mxPerspective(1.0f, 2.0f, 1.0f, 50.0f, 0, 0);
  EXPECT_FLOAT_EQ(getViewingVolume()->zfar, 50.0f);
  _D3DVECTOR3 eye = {0, 0, 5}, at = {0, 0, 0}, up = {0, 1, 0};
  mxLookAt(&eye, &at, &up);
  // With the eye at z = 5 looking at the origin, the view matrix moves the world back by 5. The
  // projection held in C is replaced, not multiplied.
  EXPECT_FLOAT_EQ(Current()._43, -5.0f);
  mxPopMatrix();
}

TEST_F(MatrixStack, PushAndPopTransformRestoreTheMirror) {
  const _D3DMATRIX busy = Busy();
  _D3DMATRIX earlier = *vsGetTransform(1);
  mxPushLoadMatrix(&busy);  // depth 1
  // Saves mirror slot 1 on the stack and keeps C on top, so the projection can be changed and
  // later put back without losing the caller's matrix.
  mxPushTransform(1);       // depth 2, C unchanged
  EXPECT_EQ(info_stack.depth, 2);
  ExpectMatrixNear(Current(), busy, 0.0f, "C after push transform");
  mxPerspective(0.5f, 1.0f, 1.0f, 10.0f, 0, 0);
  mxSetTransform(1);
  _D3DMATRIX changed = Current();
  ExpectMatrixNear(*vsGetTransform(1), changed, 0.0f, "mirror took the new projection");
  // Puts the saved matrix back in slot 1 and drops one level, while C carries its new value down
  // to depth 1. The plain pop at the end then discards it.
  mxPopTransform(1);
  EXPECT_EQ(info_stack.depth, 1);
  ExpectMatrixNear(*vsGetTransform(1), earlier, 0.0f, "mirror restored");
  ExpectMatrixNear(Current(), changed, 0.0f, "C keeps its changes");
  mxPopMatrix();
}

TEST_F(MatrixStack, WorldSlotsReadBackAsIdentityWithoutTouchingGL) {
  _D3DMATRIX out = Busy();
  for (int s = 6; s <= 9; ++s) {
    mxGetD3DTransform(s, &out);
    ExpectMatrixNear(out, Identity(), 0.0f, "world slot");
  }
  out = Busy();
  mxGetD3DTransform(42, &out);
  ExpectMatrixNear(out, Identity(), 0.0f, "unknown slot");
  mxGetD3DTransform(0, &out);  // view copy: identity after start-up
  ExpectMatrixNear(out, Identity(), 0.0f, "view copy");
}

TEST_F(MatrixStack, UnbalancedCallersStayInsideTheStack) {
  const _D3DMATRIX busy = Busy();
  mxLoadMatrix(&busy);
  // Capture has to begin before the first crossing: an edge is reported once, so a message printed
  // earlier would be missing from the counts.
  testing::internal::CaptureStdout();
  for (int i = 0; i < 70; ++i) {
    mxPushMatrix();
    mxTranslate(1, 0, 0);
    EXPECT_GE(info_stack.current, &matrix_stack[0]);
    EXPECT_LE(info_stack.current, &matrix_stack[63]);
  }
  // The depth goes on counting past the 64 slots while the current pointer stays within them. That
  // is why 70 pops bring back exactly the bottom level.
  EXPECT_EQ(info_stack.depth, 70);
  for (int i = 0; i < 70; ++i) mxPopMatrix();
  EXPECT_EQ(info_stack.depth, 0);
  ExpectMatrixNear(Current(), busy, 0.0f, "bottom slot untouched");

  mxPopMatrix();  // one too many
  EXPECT_EQ(info_stack.current, &matrix_stack[0]);
  // The extra pop is remembered as depth -1. Four pushes bring it to 3, the 70 pushes and pops
  // cancel out, and the last three pops end at 0.
  mxPushMatrix();
  mxPushMatrix();
  mxPushMatrix();
  mxPushMatrix();
  // Crosses the upper edge a second time, from depth 3 to 73, which must not print a second
  // overflow message.
  for (int i = 0; i < 70; ++i) mxPushUnitMatrix();
  for (int i = 0; i < 70; ++i) mxPopMatrix();
  mxPopMatrix();
  mxPopMatrix();
  mxPopMatrix();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(info_stack.depth, 0);
  // Each edge is reported once however often it is crossed.
  size_t over = 0, under = 0;
  for (size_t p = out.find("overflow"); p != std::string::npos; p = out.find("overflow", p + 1)) ++over;
  for (size_t p = out.find("underflow"); p != std::string::npos; p = out.find("underflow", p + 1)) ++under;
  EXPECT_EQ(over, 1u) << out;
  EXPECT_EQ(under, 1u) << out;
  mxInitMatrix();
}

}  // namespace
