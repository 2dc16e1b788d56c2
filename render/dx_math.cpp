// Vector functions and D3DX-named matrix functions.
//
// Sections:
//   1. mx vector functions
//   2. vector transforms
//   3. matrix builders
//   4. planes, shifted-lens perspective and the viewing volume
#include "render/dx_math.h"

#include <cmath>

namespace {

// Shared by the whole program: PerspectiveFovRH overwrites it on each call and getViewingVolume
// hands out its address, so it describes the most recent shifted-lens projection.
ViewingVolume s_viewing_volume;  // zero until the first shifted-lens perspective

inline float Dot(const _D3DVECTOR3* a, const _D3DVECTOR3* b) { return vec::Dot(*a, *b); }
using vec::Cross;
using vec::Sub;

// The scaling, axis-rotation and projection builders start from this and then write just their
// non-zero elements. A projection that leaves _44 untouched therefore has 0 there, which
// perspective needs.
void SetZero(_D3DMATRIX* m) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m->m[r][c] = 0.0f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 1. mx vector functions
// ---------------------------------------------------------------------------------------------

float mxUnitVector(_D3DVECTOR3* v) {
  // The length is taken before scaling and returned even when the vector is too short to
  // normalise. In that case v keeps its old value instead of becoming zero. For (3, 0, 4) the
  // result is 5 and v becomes (0.6, 0, 0.8).
  float len = std::sqrt(Dot(v, v));
  if (len > 0.0001f) {
    float inv = 1.0f / len;
    v->x *= inv;
    v->y *= inv;
    v->z *= inv;
  }
  return len;
}

// Unlike mxUnitVector there is no 0.0001 cut-off: very short vectors are still normalised, and a
// vector whose squared length is zero becomes (0, 0, 0).
void mxVoidUnitVector(_D3DVECTOR3* v) { D3DXVec3Normalize(v, v); }

void mxAddVector(_D3DVECTOR3* a, const _D3DVECTOR3* b) {
  a->x += b->x;
  a->y += b->y;
  a->z += b->z;
}

void mxAddVector3op(_D3DVECTOR3* out, const _D3DVECTOR3* a, const _D3DVECTOR3* b) {
  *out = {a->x + b->x, a->y + b->y, a->z + b->z};
}

void mxSubVector(_D3DVECTOR3* a, const _D3DVECTOR3* b) {
  a->x -= b->x;
  a->y -= b->y;
  a->z -= b->z;
}

void mxSubVector3op(_D3DVECTOR3* out, const _D3DVECTOR3* a, const _D3DVECTOR3* b) {
  *out = Sub(*a, *b);
}

float mxInnerProduct(const _D3DVECTOR3* a, const _D3DVECTOR3* b) { return Dot(a, b); }

void mxOuterProduct(_D3DVECTOR3* out, const _D3DVECTOR3* a, const _D3DVECTOR3* b) {
  *out = Cross(*a, *b);  // both read before out is written: out may alias a or b
}

void mxScaleVector(_D3DVECTOR3* out, const _D3DVECTOR3* v, float s) {
  *out = {v->x * s, v->y * s, v->z * s};
}

// Gives out the direction of v and the requested length: v = (3, 0, 4) with length 10 has len 5,
// so s is 2 and out is (6, 0, 8). When v is 0.0001 long or shorter, out is not written, so the
// caller must have put a usable value there.
void mxScaleUnitVector(_D3DVECTOR3* out, const _D3DVECTOR3* v, float length) {
  float len = std::sqrt(Dot(v, v));
  if (len > 0.0001f) {
    float s = length / len;
    *out = {v->x * s, v->y * s, v->z * s};
  }
}

float mxScalar(const _D3DVECTOR3* v) { return std::sqrt(Dot(v, v)); }

// Squared length. Comparing it with a squared limit saves the square root.
float mxScalar2(const _D3DVECTOR3* v) { return Dot(v, v); }

float mxLength(const _D3DVECTOR3* a, const _D3DVECTOR3* b) {
  _D3DVECTOR3 d = Sub(*a, *b);
  return std::sqrt(Dot(&d, &d));
}

// The weights are used as given and need not add up to 1. With 0.5 and 0.5 the result is the
// midpoint of a and b; for a point on the line through them the weights must sum to 1.
void mxSubdivideVector(_D3DVECTOR3* out, const _D3DVECTOR3* a, float wa, const _D3DVECTOR3* b,
                       float wb) {
  *out = {wa * a->x + wb * b->x, wa * a->y + wb * b->y, wa * a->z + wb * b->z};
}

// Projects v onto d. Dividing by d·d lets d have any length: v = (2, 3, 0) and d = (4, 0, 0) give
// s = 8 / 16 = 0.5 and out = (2, 0, 0).
void mxVectorCalcPartialVector(_D3DVECTOR3* out, const _D3DVECTOR3* v, const _D3DVECTOR3* d) {
  float dd = Dot(d, d);
  // The limit applies to the squared length, so directions shorter than 0.01 count as having no
  // direction and give a zero vector.
  if (dd < 0.0001f) {
    *out = {0.0f, 0.0f, 0.0f};
    return;
  }
  float s = Dot(v, d) / dd;
  *out = {d->x * s, d->y * s, d->z * s};
}

// Removes from v its part along n, leaving the part that lies in the plane with normal n. There is
// no division by n·n, so n must be of unit length: v = (2, 3, 0) and n = (1, 0, 0) give (0, 3, 0).
void mxProjectiveVector(_D3DVECTOR3* out, const _D3DVECTOR3* v, const _D3DVECTOR3* n) {
  float s = Dot(v, n);
  *out = {v->x - n->x * s, v->y - n->y * s, v->z - n->z * s};
}

namespace {

// Returns 1 with a unit normal, or 0 when the cross product has zero squared length, as with
// collinear or coinciding points. On 0, out holds the unscaled cross product, so callers should
// test the result before using it as a direction.
int UnitNormal(_D3DVECTOR3* out, const _D3DVECTOR3& e0, const _D3DVECTOR3& e1) {
  _D3DVECTOR3 n = Cross(e0, e1);
  float nn = Dot(&n, &n);
  if (nn == 0.0f) {
    *out = n;
    return 0;
  }
  float inv = 1.0f / std::sqrt(nn);
  *out = {n.x * inv, n.y * inv, n.z * inv};
  return 1;
}

}  // namespace

// The normal points towards the side from which p0, p1, p2 run counter-clockwise: (0,0,0),
// (1,0,0), (0,1,0) give (0, 0, 1).
int mxUnitNormalVectorCCW(_D3DVECTOR3* out, const _D3DVECTOR3* p0, const _D3DVECTOR3* p1,
                          const _D3DVECTOR3* p2) {
  return UnitNormal(out, Sub(*p1, *p0), Sub(*p2, *p1));
}

// Passes the same two edges in swapped order, which negates the cross product, so the points that
// give (0, 0, 1) in the CCW version give (0, 0, -1) here.
int mxUnitNormalVectorCW(_D3DVECTOR3* out, const _D3DVECTOR3* p0, const _D3DVECTOR3* p1,
                         const _D3DVECTOR3* p2) {
  return UnitNormal(out, Sub(*p2, *p1), Sub(*p1, *p0));
}

// ---------------------------------------------------------------------------------------------
// 2. Vector transforms
// ---------------------------------------------------------------------------------------------

_D3DVECTOR3* D3DXVec3Normalize(_D3DVECTOR3* out, const _D3DVECTOR3* v) {
  // The test is on the squared length and has no tolerance, so only a zero result avoids the
  // division and yields a zero vector. The look-at, plane and axis-rotation code below relies on
  // this.
  float nn = Dot(v, v);
  if (nn > 0.0f) {
    float inv = 1.0f / std::sqrt(nn);
    *out = {v->x * inv, v->y * inv, v->z * inv};
  } else {
    *out = {0.0f, 0.0f, 0.0f};
  }
  return out;
}

// Treats v as a row vector with w = 1, so translation sits in the fourth row, and divides by the
// resulting W. A W of exactly zero gives the origin instead of infinities.
_D3DVECTOR3* D3DXVec3TransformCoord(_D3DVECTOR3* out, const _D3DVECTOR3* v, const _D3DMATRIX* m) {
  // Copying the components first lets out and v be the same vector.
  const float x = v->x, y = v->y, z = v->z;
  float X = x * m->_11 + y * m->_21 + z * m->_31 + m->_41;
  float Y = x * m->_12 + y * m->_22 + z * m->_32 + m->_42;
  float Z = x * m->_13 + y * m->_23 + z * m->_33 + m->_43;
  float W = x * m->_14 + y * m->_24 + z * m->_34 + m->_44;
  if (W == 0.0f) {
    *out = {0.0f, 0.0f, 0.0f};
  } else {
    float inv = 1.0f / W;
    *out = {X * inv, Y * inv, Z * inv};
  }
  return out;
}

// Leaves out the fourth row, so translation has no effect, and does not renormalise. For surface
// normals under non-uniform scaling the caller has to pass the inverse transpose.
_D3DVECTOR3* D3DXVec3TransformNormal(_D3DVECTOR3* out, const _D3DVECTOR3* v,
                                     const _D3DMATRIX* m) {
  const float x = v->x, y = v->y, z = v->z;
  *out = {x * m->_11 + y * m->_21 + z * m->_31, x * m->_12 + y * m->_22 + z * m->_32,
          x * m->_13 + y * m->_23 + z * m->_33};
  return out;
}

_D3DVECTOR4* D3DXVec4Transform(_D3DVECTOR4* out, const _D3DVECTOR4* v, const _D3DMATRIX* m) {
  // All four components are copied before out is written. D3DXVec3Project depends on this, because
  // it transforms p in place.
  const float x = v->x, y = v->y, z = v->z, w = v->w;
  *out = {x * m->_11 + y * m->_21 + z * m->_31 + w * m->_41,
          x * m->_12 + y * m->_22 + z * m->_32 + w * m->_42,
          x * m->_13 + y * m->_23 + z * m->_33 + w * m->_43,
          x * m->_14 + y * m->_24 + z * m->_34 + w * m->_44};
  return out;
}

// Takes a point through world, view and projection in that order, divides by w, then maps the -1
// to 1 range to the viewport. With X = 0 and Width = 640, px = -1, 0 and 1 land on 0, 320 and 640.
// Using 1 - py turns upward clip-space y into downward screen y.
_D3DVECTOR3* D3DXVec3Project(_D3DVECTOR3* out, const _D3DVECTOR3* v, const _D3DVIEWPORT8* viewport,
                             const _D3DMATRIX* proj, const _D3DMATRIX* view,
                             const _D3DMATRIX* world) {
  _D3DVECTOR4 p = {v->x, v->y, v->z, 1.0f};
  D3DXVec4Transform(&p, &p, world);
  D3DXVec4Transform(&p, &p, view);
  D3DXVec4Transform(&p, &p, proj);
  float inv = 1.0f / p.w;
  float px = p.x * inv, py = p.y * inv, pz = p.z * inv;
  *out = {static_cast<float>(viewport->X) + static_cast<float>(viewport->Width) * (1.0f + px) * 0.5f,
          static_cast<float>(viewport->Y) + static_cast<float>(viewport->Height) * (1.0f - py) * 0.5f,
          viewport->MinZ + pz * (viewport->MaxZ - viewport->MinZ)};
  return out;
}

// ---------------------------------------------------------------------------------------------
// 3. Matrix builders
// ---------------------------------------------------------------------------------------------

_D3DMATRIX* D3DXMatrixInverse(_D3DMATRIX* out, float* det, const _D3DMATRIX* mat) {
  // Inverts by cofactors: inv collects the adjugate, which is the transposed cofactor matrix, and
  // is later divided by the determinant. Keeping it in a local array lets out and mat be the same
  // matrix.
  const float* a = &mat->m[0][0];
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
           a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
           a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
           a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
            a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
           a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
           a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
           a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
            a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
           a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
           a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
            a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
            a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
           a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
           a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
            a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
            a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];

  // Expands the determinant along the first row, reusing the cofactors already stored in the first
  // column of inv. The det pointer may be null when the caller does not want the value.
  float d = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  if (det) *det = d;
  // Deliberately no zero test: a singular matrix yields non-finite elements, as callers expect.
  float invdet = 1.0f / d;
  float* o = &out->m[0][0];
  for (int i = 0; i < 16; ++i) o[i] = inv[i] * invdet;
  return out;
}

_D3DMATRIX* D3DXMatrixTranspose(_D3DMATRIX* out, const _D3DMATRIX* m) {
  // Built in a temporary because writing straight into out would destroy elements still to be read
  // when out and m are the same matrix.
  _D3DMATRIX t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.m[r][c] = m->m[c][r];
  *out = t;
  return out;
}

_D3DMATRIX* D3DXMatrixScaling(_D3DMATRIX* out, float x, float y, float z) {
  SetZero(out);
  out->_11 = x;
  out->_22 = y;
  out->_33 = z;
  out->_44 = 1.0f;
  return out;
}

// The angle is in radians. With row vectors, a quarter turn takes +Y to +Z; the matching turns are
// +Z to +X in D3DXMatrixRotationY and +X to +Y in D3DXMatrixRotationZ.
_D3DMATRIX* D3DXMatrixRotationX(_D3DMATRIX* out, float a) {
  float c = std::cos(a), s = std::sin(a);
  SetZero(out);
  out->_11 = 1.0f;
  out->_22 = c;
  out->_23 = s;
  out->_32 = -s;
  out->_33 = c;
  out->_44 = 1.0f;
  return out;
}

_D3DMATRIX* D3DXMatrixRotationY(_D3DMATRIX* out, float a) {
  float c = std::cos(a), s = std::sin(a);
  SetZero(out);
  out->_11 = c;
  out->_13 = -s;
  out->_22 = 1.0f;
  out->_31 = s;
  out->_33 = c;
  out->_44 = 1.0f;
  return out;
}

_D3DMATRIX* D3DXMatrixRotationZ(_D3DMATRIX* out, float a) {
  float c = std::cos(a), s = std::sin(a);
  SetZero(out);
  out->_11 = c;
  out->_12 = s;
  out->_21 = -s;
  out->_22 = c;
  out->_33 = 1.0f;
  out->_44 = 1.0f;
  return out;
}

// The axis may have any non-zero length, since it is normalised first. An axis of (0, 0, 1) gives
// the same matrix as D3DXMatrixRotationZ. A zero axis leaves just cos(a) on the first three
// diagonal elements, which scales instead of rotating.
_D3DMATRIX* D3DXMatrixRotationAxis(_D3DMATRIX* out, const _D3DVECTOR3* axis, float a) {
  _D3DVECTOR3 n;
  D3DXVec3Normalize(&n, axis);
  float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
  float x = n.x, y = n.y, z = n.z;
  _D3DMATRIX r;
  r._11 = t * x * x + c;     r._12 = t * x * y + s * z; r._13 = t * x * z - s * y; r._14 = 0.0f;
  r._21 = t * x * y - s * z; r._22 = t * y * y + c;     r._23 = t * y * z + s * x; r._24 = 0.0f;
  r._31 = t * x * z + s * y; r._32 = t * y * z - s * x; r._33 = t * z * z + c;     r._34 = 0.0f;
  r._41 = 0.0f;              r._42 = 0.0f;              r._43 = 0.0f;              r._44 = 1.0f;
  *out = r;
  return out;
}

_D3DMATRIX* D3DXMatrixLookAtRH(_D3DMATRIX* out, const _D3DVECTOR3* eye, const _D3DVECTOR3* at,
                               const _D3DVECTOR3* up) {
  // In this right-handed view the z axis points from the target back to the eye, so the camera
  // looks along negative z.
  _D3DVECTOR3 z = Sub(*eye, *at);
  D3DXVec3Normalize(&z, &z);
  // up need not be unit length or perpendicular to the view direction, but it must not be parallel
  // to it, or x and then y become zero vectors. y needs no normalising, as z and x are already
  // perpendicular unit vectors.
  _D3DVECTOR3 x = Cross(*up, z);
  D3DXVec3Normalize(&x, &x);
  _D3DVECTOR3 y = Cross(z, x);
  _D3DMATRIX r;
  r._11 = x.x; r._12 = y.x; r._13 = z.x; r._14 = 0.0f;
  r._21 = x.y; r._22 = y.y; r._23 = z.y; r._24 = 0.0f;
  r._31 = x.z; r._32 = y.z; r._33 = z.z; r._34 = 0.0f;
  // Projecting the eye onto each axis and negating it makes the matrix send the eye position to
  // the origin.
  r._41 = -Dot(&x, eye);
  r._42 = -Dot(&y, eye);
  r._43 = -Dot(&z, eye);
  r._44 = 1.0f;
  *out = r;
  return out;
}

_D3DMATRIX* D3DXMatrixPerspectiveFovRH(_D3DMATRIX* out, float fovy, float aspect, float zn,
                                       float zf) {
  float ys = 1.0f / std::tan(fovy * 0.5f);
  float xs = ys / aspect;
  SetZero(out);
  out->_11 = xs;
  out->_22 = ys;
  // Together with _43 this maps depth to 0 at the near plane and 1 at the far plane. With zn = 1
  // and zf = 2 both are -2: z = -1 gives 0, and z = -2 gives 2, divided by w = 2. The -1 in _34
  // makes w equal to -z.
  out->_33 = zf / (zn - zf);
  out->_34 = -1.0f;
  out->_43 = zn * zf / (zn - zf);
  return out;
}

_D3DMATRIX* D3DXMatrixPerspectiveOffCenterRH(_D3DMATRIX* out, float l, float r, float b, float t,
                                             float zn, float zf) {
  SetZero(out);
  out->_11 = 2.0f * zn / (r - l);
  out->_22 = 2.0f * zn / (t - b);
  // These terms re-centre a lopsided window and are zero for a symmetric one. With l = -1, r = 3
  // and zn = 1, _11 and _31 are both 0.5, so on the near plane x = 3 gives 1.5 - 0.5 = 1 and x =
  // -1 gives -1.
  out->_31 = (l + r) / (r - l);
  out->_32 = (t + b) / (t - b);
  out->_33 = zf / (zn - zf);
  out->_34 = -1.0f;
  out->_43 = zn * zf / (zn - zf);
  return out;
}

_D3DMATRIX* D3DXMatrixOrthoOffCenterRH(_D3DMATRIX* out, float l, float r, float b, float t,
                                       float zn, float zf) {
  SetZero(out);
  out->_11 = 2.0f / (r - l);
  out->_22 = 2.0f / (b - t);  // mirrored: screen y grows downwards
  out->_33 = 1.0f / (zn - zf);
  out->_41 = (l + r) / (l - r);
  // The sign goes with the mirrored _22: y = b lands on +1 and y = t on -1. Changing one without
  // the other would shift the picture out of range.
  out->_42 = (b + t) / (t - b);
  out->_43 = zn / (zn - zf);
  out->_44 = 1.0f;
  return out;
}

// ---------------------------------------------------------------------------------------------
// 4. Planes, shadow and reflection, shifted-lens perspective
// ---------------------------------------------------------------------------------------------

D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p) {
  // d is scaled along with the normal, so the plane stays where it is: (0, 2, 0, -6) becomes (0,
  // 1, 0, -3). A zero normal gives an all-zero plane.
  float nn = p->a * p->a + p->b * p->b + p->c * p->c;
  if (nn > 0.0f) {
    float inv = 1.0f / std::sqrt(nn);
    *out = {p->a * inv, p->b * inv, p->c * inv, p->d * inv};
  } else {
    *out = {0.0f, 0.0f, 0.0f, 0.0f};
  }
  return out;
}

// The normal is (p2 - p1) × (p3 - p1), so the order of the points decides which way the plane
// faces. Collinear points give an all-zero plane.
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const _D3DVECTOR3* p1, const _D3DVECTOR3* p2,
                               const _D3DVECTOR3* p3) {
  _D3DVECTOR3 n = Cross(Sub(*p2, *p1), Sub(*p3, *p1));
  D3DXVec3Normalize(&n, &n);
  *out = {n.x, n.y, n.z, -Dot(&n, p1)};
  return out;
}

// A row vector p is mapped to d·p - (p·P)·L. For the plane (0, 1, 0, 0) and the light (0, 1, 0,
// 0), d is 1 and the point (2, 5, 3, 1) lands on (2, 0, 3, 1). Points on the plane are only scaled
// by d, which the divide by w cancels.
_D3DMATRIX* D3DXMatrixShadow(_D3DMATRIX* out, const _D3DVECTOR4* light, const D3DXPLANE* plane) {
  D3DXPLANE pn;
  D3DXPlaneNormalize(&pn, plane);
  const float L[4] = {light->x, light->y, light->z, light->w};
  // The dot uses the normalised plane, the outer product the plane as given.
  const float P[4] = {plane->a, plane->b, plane->c, plane->d};
  float d = pn.a * L[0] + pn.b * L[1] + pn.c * L[2] + pn.d * L[3];
  _D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = (i == j ? d : 0.0f) - P[i] * L[j];
  *out = r;
  return out;
}

// Mirrors points in the plane. The formula holds for unit normals only, hence the normalising. For
// the plane y = 1, or (0, 1, 0, -1), _22 is -1 and _42 is 2, so y = 5 goes to -3.
_D3DMATRIX* D3DXMatrixReflect(_D3DMATRIX* out, const D3DXPLANE* plane) {
  D3DXPLANE p;
  D3DXPlaneNormalize(&p, plane);
  const float a = p.a, b = p.b, c = p.c, d = p.d;
  _D3DMATRIX r;
  r._11 = 1.0f - 2.0f * a * a; r._12 = -2.0f * a * b;        r._13 = -2.0f * a * c;        r._14 = 0.0f;
  r._21 = -2.0f * a * b;        r._22 = 1.0f - 2.0f * b * b; r._23 = -2.0f * b * c;        r._24 = 0.0f;
  r._31 = -2.0f * a * c;        r._32 = -2.0f * b * c;        r._33 = 1.0f - 2.0f * c * c; r._34 = 0.0f;
  r._41 = -2.0f * a * d;        r._42 = -2.0f * b * d;        r._43 = -2.0f * c * d;        r._44 = 1.0f;
  *out = r;
  return out;
}

_D3DMATRIX* PerspectiveFovRH(_D3DMATRIX* out, float fovy, float aspect, float zn, float zf,
                             float shiftX, float shiftY) {
  // h and w are half the window size on the near plane, and the shifts are fractions of those
  // halves. With h = 1, shiftY = 0.5 gives top 1.5 and bottom -0.5: the window moves but keeps its
  // size.
  float h = zn * std::tan(fovy * 0.5f);
  float w = h * aspect;
  float top = h + shiftY * h;
  float bottom = -h + shiftY * h;
  float right = w + shiftX * w;
  float left = -w + shiftX * w;
  D3DXMatrixPerspectiveOffCenterRH(out, left, right, bottom, top, zn, zf);

  // Besides building the matrix, the call replaces the shared viewing volume;
  // D3DXMatrixPerspectiveFovRH leaves it alone. Near and far are stored as plain distances,
  // without planes.
  ViewingVolume& vv = s_viewing_volume;
  vv.left = left;
  vv.right = right;
  vv.bottom = bottom;
  vv.top = top;
  vv.znear = zn;
  vv.zfar = zf;
  // Planes through the eye and the mirrored near corners: the same planes as through the real
  // corners, with the normals pointing out of the frustum.
  const _D3DVECTOR3 o = {0.0f, 0.0f, 0.0f};
  const _D3DVECTOR3 c1 = {-left, -top, zn};
  const _D3DVECTOR3 c2 = {-right, -top, zn};
  const _D3DVECTOR3 c3 = {-right, -bottom, zn};
  const _D3DVECTOR3 c4 = {-left, -bottom, zn};
  // The order of the two corners sets the direction of each normal, so swapping them would turn
  // that plane inwards. All four planes pass through the eye, so their d is zero, and they are in
  // view space.
  D3DXPlaneFromPoints(&vv.plane_left, &o, &c1, &c4);
  D3DXPlaneFromPoints(&vv.plane_right, &o, &c3, &c2);
  D3DXPlaneFromPoints(&vv.plane_bottom, &o, &c4, &c3);
  D3DXPlaneFromPoints(&vv.plane_top, &o, &c2, &c1);
  return out;
}

// Returns the live object, not a copy: its contents change with the next PerspectiveFovRH call, so
// callers that need an older volume must copy it.
ViewingVolume* getViewingVolume() { return &s_viewing_volume; }
