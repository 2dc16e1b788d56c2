// Plain vector, matrix, plane, viewport and colour types of the renderer, the mx vector
// functions and the D3DX-named matrix and vector functions.
//
// Sections:
//   1. types (vectors, matrix, plane, viewport, colour, transform slots, viewing volume)
//   2. mx vector functions
//   3. D3DX-named functions and the shifted-lens perspective
//   4. plain vector arithmetic by value (namespace vec), the one set every subsystem uses
//
// Matrices are stored by rows and used with row vectors: a point p is transformed as p x M,
// translation lives in row 3, and in A x B the transform A is applied first.
#pragma once

#include <cmath>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// 1. Types
// ---------------------------------------------------------------------------------------------

struct _D3DVECTOR2 {
  float x, y;
};

struct _D3DVECTOR3 {
  float x, y, z;
};

struct _D3DVECTOR4 {
  float x, y, z, w;
};

typedef _D3DVECTOR3 D3DXVECTOR3;
typedef _D3DVECTOR3 D3DVECTOR3;

// Element [r][c] is float number 4r + c. The named fields are the same storage, 1-based.
struct _D3DMATRIX {
  union {
    struct {
      float _11, _12, _13, _14;
      float _21, _22, _23, _24;
      float _31, _32, _33, _34;
      float _41, _42, _43, _44;
    };
    float m[4][4];
  };
};
typedef _D3DMATRIX D3DMATRIX;

// Adds nothing to the layout: a D3DXMATRIX can be passed wherever a _D3DMATRIX is read.
struct D3DXMATRIX : _D3DMATRIX {};

// The points with a x + b y + c z + d = 0; (a, b, c) is the normal.
struct D3DXPLANE {
  float a, b, c, d;
};

struct _D3DVIEWPORT8 {
  uint32_t X, Y, Width, Height;
  float MinZ, MaxZ;
};
typedef _D3DVIEWPORT8 D3DVIEWPORT8;

// Alpha in bits 24-31, red 16-23, green 8-15, blue 0-7 (bytes B, G, R, A in memory).
typedef uint32_t D3DCOLOR;

// Transform slots as the console's Direct3D numbers them (the game's values, not the PC's).
enum _D3DTRANSFORMSTATETYPE : int {
  D3DTS_VIEW = 0,
  D3DTS_PROJECTION = 1,
  D3DTS_TEXTURE0 = 2,
  D3DTS_TEXTURE1 = 3,
  D3DTS_TEXTURE2 = 4,
  D3DTS_TEXTURE3 = 5,
  D3DTS_WORLD = 6,
  D3DTS_WORLD1 = 7,
  D3DTS_WORLD2 = 8,
  D3DTS_WORLD3 = 9,
};

// The current perspective frustum as the culling reads it: the near rectangle's edges (view
// units), near and far distance, then the four side planes through the eye, normals outwards
// (a positive plane distance is outside that side).
struct ViewingVolume {
  float left, right, bottom, top;
  float znear, zfar;
  D3DXPLANE plane_left, plane_right, plane_bottom, plane_top;
};

static_assert(sizeof(_D3DVECTOR2) == 8, "vector2 layout");
static_assert(sizeof(_D3DVECTOR3) == 12, "vector3 layout");
static_assert(sizeof(_D3DVECTOR4) == 16, "vector4 layout");
static_assert(sizeof(_D3DMATRIX) == 64, "matrix layout");
static_assert(sizeof(D3DXMATRIX) == 64, "D3DXMATRIX adds nothing");
static_assert(sizeof(D3DXPLANE) == 16, "plane layout");
static_assert(sizeof(_D3DVIEWPORT8) == 24, "viewport layout");
static_assert(sizeof(ViewingVolume) == 22 * sizeof(float), "viewing volume is 22 floats");

// ---------------------------------------------------------------------------------------------
// 2. mx vector functions (an output may be one of the inputs)
// ---------------------------------------------------------------------------------------------

float mxUnitVector(_D3DVECTOR3* v);
void mxVoidUnitVector(_D3DVECTOR3* v);
void mxAddVector(_D3DVECTOR3* a, const _D3DVECTOR3* b);
void mxAddVector3op(_D3DVECTOR3* out, const _D3DVECTOR3* a, const _D3DVECTOR3* b);
void mxSubVector(_D3DVECTOR3* a, const _D3DVECTOR3* b);
void mxSubVector3op(_D3DVECTOR3* out, const _D3DVECTOR3* a, const _D3DVECTOR3* b);
float mxInnerProduct(const _D3DVECTOR3* a, const _D3DVECTOR3* b);
void mxOuterProduct(_D3DVECTOR3* out, const _D3DVECTOR3* a, const _D3DVECTOR3* b);
void mxScaleVector(_D3DVECTOR3* out, const _D3DVECTOR3* v, float s);
void mxScaleUnitVector(_D3DVECTOR3* out, const _D3DVECTOR3* v, float length);
float mxScalar(const _D3DVECTOR3* v);
float mxScalar2(const _D3DVECTOR3* v);
float mxLength(const _D3DVECTOR3* a, const _D3DVECTOR3* b);
void mxSubdivideVector(_D3DVECTOR3* out, const _D3DVECTOR3* a, float wa, const _D3DVECTOR3* b,
                       float wb);
void mxVectorCalcPartialVector(_D3DVECTOR3* out, const _D3DVECTOR3* v, const _D3DVECTOR3* d);
void mxProjectiveVector(_D3DVECTOR3* out, const _D3DVECTOR3* v, const _D3DVECTOR3* n);
int mxUnitNormalVectorCCW(_D3DVECTOR3* out, const _D3DVECTOR3* p0, const _D3DVECTOR3* p1,
                          const _D3DVECTOR3* p2);
int mxUnitNormalVectorCW(_D3DVECTOR3* out, const _D3DVECTOR3* p0, const _D3DVECTOR3* p1,
                         const _D3DVECTOR3* p2);

// ---------------------------------------------------------------------------------------------
// 3. D3DX-named functions: each writes its output and returns it; a matrix result is built in
//    locals first, so the output may be one of the inputs.
// ---------------------------------------------------------------------------------------------

_D3DVECTOR3* D3DXVec3Normalize(_D3DVECTOR3* out, const _D3DVECTOR3* v);
// W exactly 0 gives the zero vector rather than a division.
_D3DVECTOR3* D3DXVec3TransformCoord(_D3DVECTOR3* out, const _D3DVECTOR3* v, const _D3DMATRIX* m);
_D3DVECTOR3* D3DXVec3TransformNormal(_D3DVECTOR3* out, const _D3DVECTOR3* v, const _D3DMATRIX* m);
_D3DVECTOR4* D3DXVec4Transform(_D3DVECTOR4* out, const _D3DVECTOR4* v, const _D3DMATRIX* m);
_D3DVECTOR3* D3DXVec3Project(_D3DVECTOR3* out, const _D3DVECTOR3* v, const _D3DVIEWPORT8* viewport,
                             const _D3DMATRIX* proj, const _D3DMATRIX* view,
                             const _D3DMATRIX* world);

// No singular test: a zero determinant gives non-finite elements.
_D3DMATRIX* D3DXMatrixInverse(_D3DMATRIX* out, float* det, const _D3DMATRIX* m);
_D3DMATRIX* D3DXMatrixTranspose(_D3DMATRIX* out, const _D3DMATRIX* m);
_D3DMATRIX* D3DXMatrixScaling(_D3DMATRIX* out, float x, float y, float z);
_D3DMATRIX* D3DXMatrixRotationX(_D3DMATRIX* out, float a);
_D3DMATRIX* D3DXMatrixRotationY(_D3DMATRIX* out, float a);
_D3DMATRIX* D3DXMatrixRotationZ(_D3DMATRIX* out, float a);
_D3DMATRIX* D3DXMatrixRotationAxis(_D3DMATRIX* out, const _D3DVECTOR3* axis, float a);
_D3DMATRIX* D3DXMatrixLookAtRH(_D3DMATRIX* out, const _D3DVECTOR3* eye, const _D3DVECTOR3* at,
                               const _D3DVECTOR3* up);
_D3DMATRIX* D3DXMatrixPerspectiveFovRH(_D3DMATRIX* out, float fovy, float aspect, float zn,
                                       float zf);
_D3DMATRIX* D3DXMatrixPerspectiveOffCenterRH(_D3DMATRIX* out, float l, float r, float b, float t,
                                             float zn, float zf);
// Mirrored in y on purpose: y = b maps to +1 and y = t to -1, so screen y grows downwards.
_D3DMATRIX* D3DXMatrixOrthoOffCenterRH(_D3DMATRIX* out, float l, float r, float b, float t,
                                       float zn, float zf);
_D3DMATRIX* D3DXMatrixShadow(_D3DMATRIX* out, const _D3DVECTOR4* light, const D3DXPLANE* plane);
_D3DMATRIX* D3DXMatrixReflect(_D3DMATRIX* out, const D3DXPLANE* plane);
D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* plane);
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const _D3DVECTOR3* p1, const _D3DVECTOR3* p2,
                               const _D3DVECTOR3* p3);

// Perspective with a lens shifted by fractions of the near rectangle's half extents; records
// the viewing volume that culling reads.
_D3DMATRIX* PerspectiveFovRH(_D3DMATRIX* out, float fovy, float aspect, float zn, float zf,
                             float shiftX, float shiftY);
ViewingVolume* getViewingVolume();

// ---------------------------------------------------------------------------------------------
// 4. Plain vector arithmetic by value
// ---------------------------------------------------------------------------------------------

namespace vec {

inline _D3DVECTOR3 Add(_D3DVECTOR3 a, _D3DVECTOR3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline _D3DVECTOR3 Sub(_D3DVECTOR3 a, _D3DVECTOR3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline _D3DVECTOR3 Scale(_D3DVECTOR3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(_D3DVECTOR3 a, _D3DVECTOR3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline _D3DVECTOR3 Cross(_D3DVECTOR3 a, _D3DVECTOR3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(_D3DVECTOR3 a) { return std::sqrt(Dot(a, a)); }
// a / |a|, or a unchanged when it has no length.
inline _D3DVECTOR3 Unit(_D3DVECTOR3 a) {
  const float l = Length(a);
  return l > 0.0f ? Scale(a, 1.0f / l) : a;
}

// The same on three-float arrays (positions kept as float[3] in work records).
inline float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float Dist(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(Dot(d, d));
}

}  // namespace vec
