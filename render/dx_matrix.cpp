// The matrix stack and the transform slots.
//
// Sections:
//   1. stack storage and the guarded slot lookup
//   2. stack moves, loading and reading
//   3. arithmetic on C and transforms multiplied in front
//   4. projections
//   5. points and vectors through C
//   6. transform slots (vertex-program emulation and OpenGL)
//
// C = T x C with row vectors means row i of the new C is sum_k T[i][k] * row k of the old C, so
// each transform below is written out on C's rows.
#include "render/dx_matrix.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/vs_const.h"

// ---------------------------------------------------------------------------------------------
// 1. Storage
// ---------------------------------------------------------------------------------------------

alignas(16) _D3DMATRIX matrix_stack[kMatrixStackSize];
// Base and top point into the stack even before mxInitMatrix, so an early caller reads zeros
// rather than following a null pointer.
tagMxInfoStack info_stack = {matrix_stack, matrix_stack, {}, {}, 0, kMatrixStackSize};

namespace {

const _D3DMATRIX kIdentity = {{{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                                0.0f, 0.0f, 0.0f, 0.0f, 1.0f}}};

bool s_overflow_reported = false;
bool s_underflow_reported = false;

// Callers keep pushes and pops paired; one that does not must not write outside the stack. The
// depth keeps counting so a later balanced pop sequence lands where it should; the slot stays at
// the edge meanwhile, and the first crossing of either edge is reported once.
_D3DMATRIX* SlotAt(int depth) {
  if (depth >= kMatrixStackSize) {
    if (!s_overflow_reported) {
      s_overflow_reported = true;
      std::printf("mxPushMatrix: matrix stack overflow (depth %d)\n", depth);
    }
    return info_stack.base + (kMatrixStackSize - 1);
  }
  if (depth < 0) {
    if (!s_underflow_reported) {
      s_underflow_reported = true;
      std::printf("mxPopMatrix: matrix stack underflow (depth %d)\n", depth);
    }
    return info_stack.base;
  }
  return info_stack.base + depth;
}

inline _D3DMATRIX& C() { return *info_stack.current; }

// out = a x b, computed into locals so out may be a or b.
inline void Mul(_D3DMATRIX* out, const _D3DMATRIX* a, const _D3DMATRIX* b) {
  _D3DMATRIX r;
  for (int i = 0; i < 4; ++i) {
    const float a0 = a->m[i][0], a1 = a->m[i][1], a2 = a->m[i][2], a3 = a->m[i][3];
    r.m[i][0] = a0 * b->m[0][0] + a1 * b->m[1][0] + a2 * b->m[2][0] + a3 * b->m[3][0];
    r.m[i][1] = a0 * b->m[0][1] + a1 * b->m[1][1] + a2 * b->m[2][1] + a3 * b->m[3][1];
    r.m[i][2] = a0 * b->m[0][2] + a1 * b->m[1][2] + a2 * b->m[2][2] + a3 * b->m[3][2];
    r.m[i][3] = a0 * b->m[0][3] + a1 * b->m[1][3] + a2 * b->m[2][3] + a3 * b->m[3][3];
  }
  *out = r;
}

inline void CopyMatrix(_D3DMATRIX* dst, const _D3DMATRIX* src) {
  std::memcpy(dst, src, sizeof(_D3DMATRIX));  // no alignment demanded of the caller's matrix
}

// new row d = s0 * row p + s1 * row q, for the first three rows and all four columns.
inline void Rows2(float* d, const float* p, float s0, const float* q, float s1) {
  float t0 = p[0] * s0 + q[0] * s1, t1 = p[1] * s0 + q[1] * s1;
  float t2 = p[2] * s0 + q[2] * s1, t3 = p[3] * s0 + q[3] * s1;
  d[0] = t0;
  d[1] = t1;
  d[2] = t2;
  d[3] = t3;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Stack moves, loading and reading
// ---------------------------------------------------------------------------------------------

void mxInitMatrix() {
  for (int i = 0; i < kMatrixStackSize; ++i) matrix_stack[i] = kIdentity;
  info_stack.base = matrix_stack;
  info_stack.current = matrix_stack;
  info_stack.view = kIdentity;
  info_stack.world = kIdentity;
  info_stack.depth = 0;
  info_stack.capacity = kMatrixStackSize;

  mxPushMatrix();
  mxPerspective(0.87266463f, 1.3333334f, 0.1f, 4000.0f, 0.0f, 0.0f);
  mxSetTransform(1);
  mxUnitMatrix();
  mxSetTransform(0);
  for (int s = 2; s <= 9; ++s) mxSetTransform(s);
  mxPopMatrix();
}

void mxPushMatrix() {
  const _D3DMATRIX* old = info_stack.current;
  info_stack.current = SlotAt(++info_stack.depth);
  if (info_stack.current != old) CopyMatrix(info_stack.current, old);
}

void mxPushUnitMatrix() {
  info_stack.current = SlotAt(++info_stack.depth);
  C() = kIdentity;
}

void mxPushLoadMatrix(const _D3DMATRIX* m) {
  info_stack.current = SlotAt(++info_stack.depth);
  CopyMatrix(info_stack.current, m);
}

void mxPushMultiMatrix(const _D3DMATRIX* m) {
  const _D3DMATRIX* old = info_stack.current;
  info_stack.current = SlotAt(++info_stack.depth);
  Mul(info_stack.current, m, old);
}

void mxPopMatrix() { info_stack.current = SlotAt(--info_stack.depth); }

void mxLoadPushedMatrix() { CopyMatrix(info_stack.current, SlotAt(info_stack.depth - 1)); }

void mxMultiPushedMatrix() { Mul(info_stack.current, SlotAt(info_stack.depth - 1), &C()); }

void mxUnitMatrix() { C() = kIdentity; }

void mxGetUnitMatrix(_D3DMATRIX* out) { *out = kIdentity; }

void mxUnitRotation() {
  _D3DMATRIX& c = C();
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) c.m[r][k] = (r == k) ? 1.0f : 0.0f;
}

void mxLoadMatrix(const _D3DMATRIX* m) { CopyMatrix(info_stack.current, m); }

void mxLoadMatrix33on44(const _D3DMATRIX* m) {
  std::memcpy(&C().m[0][0], &m->m[0][0], 12 * sizeof(float));
}

void mxGetMatrix(_D3DMATRIX* out) { CopyMatrix(out, info_stack.current); }

void mxGetMatrix33on44(_D3DMATRIX* out) {
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) out->m[r][k] = C().m[r][k];
}

void mxCopyMatrix(_D3DMATRIX* dst, const _D3DMATRIX* src) {
  if (dst != src) CopyMatrix(dst, src);
}

void mxCopyRotation(_D3DMATRIX* dst, const _D3DMATRIX* src) {
  if (dst == src) return;
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) dst->m[r][k] = src->m[r][k];
}

void mxGetTranslate(_D3DVECTOR3* out) { *out = {C()._41, C()._42, C()._43}; }

void mxSetTranslate(const _D3DVECTOR3* v) {
  C()._41 = v->x;
  C()._42 = v->y;
  C()._43 = v->z;
}

// ---------------------------------------------------------------------------------------------
// 3. Arithmetic on C and transforms multiplied in front
// ---------------------------------------------------------------------------------------------

void mxAddMatrix(const _D3DMATRIX* m) {
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) C().m[r][k] += m->m[r][k];
}

void mxSubMatrix(const _D3DMATRIX* m) {
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) C().m[r][k] -= m->m[r][k];
}

void mxMultiMatrix(const _D3DMATRIX* m) { Mul(info_stack.current, m, info_stack.current); }

void mxMultiMatrixRevOrder(const _D3DMATRIX* m) { Mul(info_stack.current, info_stack.current, m); }

void mxMultiMatrix3op(_D3DMATRIX* out, const _D3DMATRIX* a, const _D3DMATRIX* b) { Mul(out, a, b); }

void mxTransposeMatrix() { D3DXMatrixTranspose(info_stack.current, info_stack.current); }

void mxInvertMatrix() { D3DXMatrixInverse(info_stack.current, nullptr, info_stack.current); }

void mxShadowMatrix(const _D3DVECTOR4* light, const D3DXPLANE* plane) {
  D3DXMatrixShadow(info_stack.current, light, plane);
}

void mxReflectMatrix(const D3DXPLANE* plane) { D3DXMatrixReflect(info_stack.current, plane); }

// Gram-Schmidt on the three axis rows. Only their first three elements take part: the fourth
// column (projective part) and row 3 stay as they were, so a later point transform does not
// pick up a stray W.
void mxOrthonormalization() {
  _D3DMATRIX& c = C();
  _D3DVECTOR3 r0 = {c._11, c._12, c._13};
  _D3DVECTOR3 r1 = {c._21, c._22, c._23};
  _D3DVECTOR3 r2 = {c._31, c._32, c._33};
  mxVoidUnitVector(&r0);
  float d = mxInnerProduct(&r1, &r0);
  r1 = {r1.x - r0.x * d, r1.y - r0.y * d, r1.z - r0.z * d};
  mxUnitVector(&r1);
  float d0 = mxInnerProduct(&r2, &r0);
  float d1 = mxInnerProduct(&r2, &r1);
  r2 = {r2.x - r0.x * d0 - r1.x * d1, r2.y - r0.y * d0 - r1.y * d1,
        r2.z - r0.z * d0 - r1.z * d1};
  mxUnitVector(&r2);
  c._11 = r0.x; c._12 = r0.y; c._13 = r0.z;
  c._21 = r1.x; c._22 = r1.y; c._23 = r1.z;
  c._31 = r2.x; c._32 = r2.y; c._33 = r2.z;
}

void mxTranslate(float x, float y, float z) {
  _D3DMATRIX& c = C();
  c._41 += x * c._11 + y * c._21 + z * c._31;
  c._42 += x * c._12 + y * c._22 + z * c._32;
  c._43 += x * c._13 + y * c._23 + z * c._33;
  c._44 += x * c._14 + y * c._24 + z * c._34;
}

void mxTranslateV(const _D3DVECTOR3* v) { mxTranslate(v->x, v->y, v->z); }

void mxTranslateNV(const _D3DVECTOR3* v) { mxTranslate(-v->x, -v->y, -v->z); }

void mxScale(float x, float y, float z) {
  _D3DMATRIX& c = C();
  c._11 *= x; c._12 *= x; c._13 *= x; c._14 *= x;
  c._21 *= y; c._22 *= y; c._23 *= y; c._24 *= y;
  c._31 *= z; c._32 *= z; c._33 *= z; c._34 *= z;
}

void mxScaleV(const _D3DVECTOR3* v) { mxScale(v->x, v->y, v->z); }

void mxRotateXSC(float s, float c) {
  float* r1 = C().m[1];
  float* r2 = C().m[2];
  float n1[4], n2[4];
  Rows2(n1, r1, c, r2, s);
  Rows2(n2, r2, c, r1, -s);
  std::memcpy(r1, n1, sizeof n1);
  std::memcpy(r2, n2, sizeof n2);
}

void mxRotateYSC(float s, float c) {
  float* r0 = C().m[0];
  float* r2 = C().m[2];
  float n0[4], n2[4];
  Rows2(n0, r0, c, r2, -s);
  Rows2(n2, r0, s, r2, c);
  std::memcpy(r0, n0, sizeof n0);
  std::memcpy(r2, n2, sizeof n2);
}

void mxRotateZSC(float s, float c) {
  float* r0 = C().m[0];
  float* r1 = C().m[1];
  float n0[4], n1[4];
  Rows2(n0, r0, c, r1, s);
  Rows2(n1, r1, c, r0, -s);
  std::memcpy(r0, n0, sizeof n0);
  std::memcpy(r1, n1, sizeof n1);
}

void mxRotateX(float a) { mxRotateXSC(std::sin(a), std::cos(a)); }
void mxRotateY(float a) { mxRotateYSC(std::sin(a), std::cos(a)); }
void mxRotateZ(float a) { mxRotateZSC(std::sin(a), std::cos(a)); }

void mxRotateZYX(float x, float y, float z) {
  mxRotateZ(z);
  mxRotateY(y);
  mxRotateX(x);
}

void mxRotateZYXV(const _D3DVECTOR3* v) { mxRotateZYX(v->x, v->y, v->z); }

void mxRotateAxe(const _D3DVECTOR3* axis, float a) {
  _D3DMATRIX t;
  D3DXMatrixRotationAxis(&t, axis, a);
  Mul(info_stack.current, &t, info_stack.current);
}

void mxRotateAxeSC(const _D3DVECTOR3* axis, float s, float c) {
  const float x = axis->x, y = axis->y, z = axis->z, t = 1.0f - c;
  const float t00 = x * x + (1.0f - x * x) * c, t01 = x * y * t + z * s, t02 = x * z * t - y * s;
  const float t10 = x * y * t - z * s, t11 = y * y + (1.0f - y * y) * c, t12 = y * z * t + x * s;
  const float t20 = x * z * t + y * s, t21 = y * z * t - x * s, t22 = z * z + (1.0f - z * z) * c;
  _D3DMATRIX& m = C();
  float n[3][4];
  for (int k = 0; k < 4; ++k) {
    const float a = m.m[0][k], b = m.m[1][k], d = m.m[2][k];
    n[0][k] = t00 * a + t01 * b + t02 * d;
    n[1][k] = t10 * a + t11 * b + t12 * d;
    n[2][k] = t20 * a + t21 * b + t22 * d;
  }
  std::memcpy(&m.m[0][0], n, sizeof n);
}

void mxRotateV(const _D3DVECTOR3* from, const _D3DVECTOR3* to) {
  _D3DVECTOR3 axis;
  mxOuterProduct(&axis, from, to);
  const float cosine = mxInnerProduct(from, to);
  if (std::fabs(mxScalar2(&axis)) >= 1.1920929e-7f) {
    const float sine = mxUnitVector(&axis);
    mxRotateAxeSC(&axis, sine, cosine);
    return;
  }
  if (cosine >= 0.0f) return;
  // Opposite vectors: a half turn about an axis perpendicular to `from`. The rotated copy
  // (y, z, x) is perpendicular for the coordinate axes; for any other direction it is not, so
  // its component along `from` is removed first (a no-op for the coordinate axes).
  axis = {from->y, from->z, from->x};
  float along = mxInnerProduct(&axis, from);
  axis = {axis.x - from->x * along, axis.y - from->y * along, axis.z - from->z * along};
  if (mxScalar2(&axis) < 1.1920929e-7f) {
    // (y, z, x) was parallel to `from` (all components equal): cross with the coordinate axis
    // of the smallest component instead.
    const float ax = std::fabs(from->x), ay = std::fabs(from->y), az = std::fabs(from->z);
    _D3DVECTOR3 e = {0.0f, 0.0f, 0.0f};
    if (ax <= ay && ax <= az)
      e.x = 1.0f;
    else if (ay <= az)
      e.y = 1.0f;
    else
      e.z = 1.0f;
    mxOuterProduct(&axis, from, &e);
  }
  mxUnitVector(&axis);
  mxRotateAxeSC(&axis, 0.0f, -1.0f);
}

void mxShearX(float a, float b) {
  _D3DMATRIX& c = C();
  for (int k = 0; k < 4; ++k) {
    c.m[1][k] += a * c.m[0][k];
    c.m[2][k] += b * c.m[0][k];
  }
}

void mxShearY(float a, float b) {
  _D3DMATRIX& c = C();
  for (int k = 0; k < 4; ++k) {
    c.m[0][k] += a * c.m[1][k];
    c.m[2][k] += b * c.m[1][k];
  }
}

void mxShearZ(float a, float b) {
  _D3DMATRIX& c = C();
  for (int k = 0; k < 4; ++k) {
    c.m[0][k] += a * c.m[2][k];
    c.m[1][k] += b * c.m[2][k];
  }
}

// ---------------------------------------------------------------------------------------------
// 4. Projections
// ---------------------------------------------------------------------------------------------

void mxLookAt(const _D3DVECTOR3* eye, const _D3DVECTOR3* at, const _D3DVECTOR3* up) {
  D3DXMatrixLookAtRH(info_stack.current, eye, at, up);
}

void mxOrtho(float l, float r, float b, float t, float zn, float zf) {
  D3DXMatrixOrthoOffCenterRH(info_stack.current, l, r, b, t, zn, zf);
}

void mxFrustum(float l, float r, float b, float t, float zn, float zf) {
  D3DXMatrixPerspectiveOffCenterRH(info_stack.current, l, r, b, t, zn, zf);
}

void mxPerspectiveMatrix(float fovy, float aspect, float zn, float zf) {
  D3DXMatrixPerspectiveFovRH(info_stack.current, fovy, aspect, zn, zf);
}

void mxPerspective(float fovy, float aspect, float zn, float zf, float shiftX, float shiftY) {
  PerspectiveFovRH(info_stack.current, fovy, aspect, zn, zf, shiftX, shiftY);
}

// ---------------------------------------------------------------------------------------------
// 5. Points and vectors
// ---------------------------------------------------------------------------------------------

// The point transform is the hot path of culling and effects: written out here rather than
// called through D3DXVec3TransformCoord (same arithmetic, same zero vector for W = 0).
static inline void TransformCoord(_D3DVECTOR3* out, const _D3DVECTOR3* v, const _D3DMATRIX* m) {
  const float x = v->x, y = v->y, z = v->z;
  const float X = x * m->_11 + y * m->_21 + z * m->_31 + m->_41;
  const float Y = x * m->_12 + y * m->_22 + z * m->_32 + m->_42;
  const float Z = x * m->_13 + y * m->_23 + z * m->_33 + m->_43;
  const float W = x * m->_14 + y * m->_24 + z * m->_34 + m->_44;
  if (W == 0.0f) {
    *out = {0.0f, 0.0f, 0.0f};
    return;
  }
  const float inv = 1.0f / W;
  *out = {X * inv, Y * inv, Z * inv};
}

void mxCalcPoint(_D3DVECTOR3* out, const _D3DVECTOR3* p) {
  TransformCoord(out, p, info_stack.current);
}

void mxCalcPoints(_D3DVECTOR3* out, const _D3DVECTOR3* p, int n) {
  const _D3DMATRIX* c = info_stack.current;
  for (int i = 0; i < n; ++i) TransformCoord(out + i, p + i, c);
}

void mxCalcPoint44(_D3DVECTOR4* out, const _D3DVECTOR4* v) {
  D3DXVec4Transform(out, v, info_stack.current);
}

void mxCalcVector(_D3DVECTOR3* out, const _D3DVECTOR3* v) {
  D3DXVec3TransformNormal(out, v, info_stack.current);
}

void mxCalcInvertPoint(_D3DVECTOR3* out, const _D3DVECTOR3* p) {
  const _D3DMATRIX& c = C();
  const float dx = p->x - c._41, dy = p->y - c._42, dz = p->z - c._43;
  *out = {dx * c._11 + dy * c._12 + dz * c._13, dx * c._21 + dy * c._22 + dz * c._23,
          dx * c._31 + dy * c._32 + dz * c._33};
}

void mxCalcInvertVector(_D3DVECTOR3* out, const _D3DVECTOR3* v) {
  const _D3DMATRIX& c = C();
  const float x = v->x, y = v->y, z = v->z;
  *out = {x * c._11 + y * c._12 + z * c._13, x * c._21 + y * c._22 + z * c._23,
          x * c._31 + y * c._32 + z * c._33};
}

// ---------------------------------------------------------------------------------------------
// 6. Transform slots. A row-major matrix read by OpenGL is its transpose, so handing the rows
//    over unchanged gives OpenGL the column-vector form of the same transform.
// ---------------------------------------------------------------------------------------------

void mxSetTransform(tagMxTransformStateType slot) { vsSetTransform(slot, info_stack.current); }

void mxSetD3DTransform(tagMxTransformStateType slot) {
  const GLfloat* c = &C().m[0][0];
  if (slot == D3DTS_VIEW) {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(c);
    glMultMatrixf(&info_stack.world.m[0][0]);
    info_stack.view = C();
  } else if (slot == D3DTS_PROJECTION) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(c);
  } else if (slot >= D3DTS_TEXTURE0 && slot <= D3DTS_TEXTURE3) {
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + (slot - D3DTS_TEXTURE0));
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(c);
    glActiveTexture(static_cast<GLenum>(active));
  } else if (slot >= D3DTS_WORLD && slot <= D3DTS_WORLD3) {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&info_stack.view.m[0][0]);
    glMultMatrixf(c);
    info_stack.world = C();
  }
}

void mxGetD3DTransform(tagMxTransformStateType slot, _D3DMATRIX* out) {
  if (slot == D3DTS_VIEW) {
    *out = info_stack.view;
  } else if (slot == D3DTS_PROJECTION) {
    glGetFloatv(GL_PROJECTION_MATRIX, &out->m[0][0]);
  } else if (slot >= D3DTS_TEXTURE0 && slot <= D3DTS_TEXTURE3) {
    glGetFloatv(GL_TEXTURE_MATRIX, &out->m[0][0]);  // the unit active now; not switched
  } else {
    *out = kIdentity;
  }
}

void mxPushTransform(tagMxTransformStateType slot) {
  const _D3DMATRIX* saved = vsGetTransform(slot);
  _D3DMATRIX* old = info_stack.current;
  info_stack.current = SlotAt(++info_stack.depth);
  if (info_stack.current == old) return;  // stack full: nothing to save into
  CopyMatrix(info_stack.current, old);
  if (saved) CopyMatrix(old, saved);
}

void mxPopTransform(tagMxTransformStateType slot) {
  _D3DMATRIX* above = info_stack.current;
  info_stack.current = SlotAt(--info_stack.depth);
  if (info_stack.current == above) return;
  vsSetTransform(slot, info_stack.current);
  CopyMatrix(info_stack.current, above);
}
