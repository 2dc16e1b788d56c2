// Small stateless maths every subsystem uses.
//
// Sections:
//   1. records (function curves, sort keys, segments, spheres)
//   2. float wrappers
//   3. angles
//   4. geometry and projection through the current matrix
//   5. interpolation
//   6. colour spaces
//   7. function curves
//   8. CRC-16 and sorting
//
// Angles are radians; vectors and matrices are the renderer's row-vector types.
#pragma once

#include <cstdint>

#include "core/clock.h"  // callers of the maths module also reach the clocks and global time
#include "core/reloc.h"
#include "render/dx_math.h"

// ---------------------------------------------------------------------------------------------
// 1. Records
// ---------------------------------------------------------------------------------------------

// One key of a function curve: time (frames), value, in-slope, out-slope.
struct FCKEY {
  float time;
  float value;
  float in_slope;
  float out_slope;
};
static_assert(sizeof(FCKEY) == 16, "FCKEY is four floats");

// One function curve: a key count and the keys, sorted by time. It sits inside loaded files, so
// the keys are reached through a self-relative offset (set once at load, or with keys.Set() for
// a curve built in code); an FCDATA must therefore not be copied by value.
struct FCDATA {
  uint16_t num;
  uint16_t pad;
  RelOff<const FCKEY> keys;
};
static_assert(sizeof(FCDATA) == 8, "FCDATA is a count and a 32-bit offset");

// An evaluation cursor over one curve.
struct SPLINE {
  uint8_t flag;  // 1 once set
  uint8_t fps;   // 60
  uint16_t num;  // key count
  uint32_t zero;
  const FCKEY* first;
  const FCKEY* current;
  const FCKEY* next;
};

// Any record whose first member is its float sort key.
struct SortKey {
  float key;
};

// A 2D segment.
struct tagLINE {
  float sx, sy;  // start
  float ex, ey;  // end
};

struct tagSphere {
  float x, y, z;
  float r;
};

constexpr float kPrjEps = 1.1920929e-7f;
constexpr float kPrjPi = 3.1415927f;
constexpr float kPrj2Pi = 6.2831855f;

void PrjMath_Init();

// ---------------------------------------------------------------------------------------------
// 2. Float wrappers (computed in double, rounded to float)
// ---------------------------------------------------------------------------------------------

float Sinf(float x);
float Cosf(float x);
float Tanf(float x);
float ASinf(float x);
float ACosf(float x);
float ATan2f(float y, float x);
float ATanf(float x);
float Sqrtf(float x);
float FAbsf(float x);
float Long2Float(int32_t n);
// Truncates toward zero; NaN and values outside the 32-bit range give INT32_MIN, as the
// processor's own conversion does.
int32_t Float2Long(float x);
uint32_t Float2DWord(float x);
void* Memcpy(void* dst, const void* src, int n);
void* Memcpy32(void* dst, const void* src, int n);

// ---------------------------------------------------------------------------------------------
// 3. Angles
// ---------------------------------------------------------------------------------------------

// Wraps into [-pi, pi]. Infinity gives 0; NaN stays NaN.
float UnityRadian(float a);
float DiffRadian(float a, float b);
float LinearRadian(float a, float b, float t);
float CompAngle(float a, float b, float t);
float CalcVectorAngleY(const _D3DVECTOR3* v);
void VectorToAngleYXZ(_D3DVECTOR3* angles, const _D3DVECTOR3* v);
// Normalises the rows of m in place; null means a copy of the current matrix.
void SolveMatrixYXZ(_D3DVECTOR3* angles, _D3DMATRIX* m);
void SolveMatrixAxis(_D3DVECTOR3* axis, float* angle, const _D3DMATRIX* m);

// ---------------------------------------------------------------------------------------------
// 4. Geometry and projection
// ---------------------------------------------------------------------------------------------

float Calc3D2D(float d, const _D3DVECTOR3* point, _D3DVECTOR3* out);
float CalcBall3D2D(float d, const tagSphere* sphere, tagSphere* out);
float CalcPerpendicularFoot(_D3DVECTOR3* foot, const _D3DVECTOR3* p, const _D3DVECTOR3* o,
                            const _D3DVECTOR3* dir);
int PointSide(const _D3DVECTOR2* p, const tagLINE* line);
int IsGradeCorssing(const tagLINE* a, const tagLINE* b);

// ---------------------------------------------------------------------------------------------
// 5. Interpolation
// ---------------------------------------------------------------------------------------------

int32_t CalcLinearInt(int32_t a, int32_t b, float t);
float CalcLinearFloat(float a, float b, float t);
float CalcNonLinearCosine(float a, float b, float t);
float CalcNonLinearSine(float a, float b, float t);
float CalcNonLinearHermite(float a, float b, float t);
float CalcNonLinearTangent(float a, float b, float t, float k);

// ---------------------------------------------------------------------------------------------
// 6. Colour spaces (in, out); out may be in
// ---------------------------------------------------------------------------------------------

void Rgb2Yuv(const _D3DVECTOR3* in, _D3DVECTOR3* out);
void Yuv2Rgb(const _D3DVECTOR3* in, _D3DVECTOR3* out);
void Rgb2Ycbcr(const _D3DVECTOR3* in, _D3DVECTOR3* out);
void Ycbcr2Rgb(const _D3DVECTOR3* in, _D3DVECTOR3* out);
void Rgb2Xyz(const _D3DVECTOR3* in, _D3DVECTOR3* out);
void Xyz2Rgb(const _D3DVECTOR3* in, _D3DVECTOR3* out);
void Rgb2Yiq(const _D3DVECTOR3* in, _D3DVECTOR3* out);
void Yiq2Rgb(const _D3DVECTOR3* in, _D3DVECTOR3* out);

// ---------------------------------------------------------------------------------------------
// 7. Function curves. A curve without keys evaluates to 0.
// ---------------------------------------------------------------------------------------------

float CalcHermiteSpline(const FCKEY* k0, const FCKEY* k1, float t);   // slopes per second
float CalcHermiteSpline2(const FCKEY* k0, const FCKEY* k1, float t);  // slopes per frame
int SetSpline(SPLINE* spline, const FCDATA* fc);
int InitSpline(SPLINE* spline, const FCDATA* fc);
void SearchSplineKey(SPLINE* spline, float t);
float CalcFcSpline(const FCDATA* fc, float t);
float CalcSpline(SPLINE* spline, float t);
void CalcPositionAndAngleFromFcSpline(const FCDATA* fc, float t, _D3DVECTOR3* pos,
                                      _D3DVECTOR3* ang);
void CalcCameraParameterFromFcSpline(const FCDATA* fc, float t, _D3DVECTOR3* first,
                                     _D3DVECTOR3* second, float* s1, float* s2);
void CalcAllParameterFromFcSpline(const FCDATA* fc, float t, _D3DVECTOR3* first,
                                  _D3DVECTOR3* second, _D3DVECTOR3* third, float* s);

// ---------------------------------------------------------------------------------------------
// 8. CRC-16 and sorting
// ---------------------------------------------------------------------------------------------

// CRC-16/CCITT-FALSE; a length of 0 or less gives 0xFFFF.
uint16_t CalcCRC16(const void* data, int length);
// Sorts keys[lo..hi] ascending by each record's leading float key.
void QuickSort(SortKey** keys, int lo, int hi);
