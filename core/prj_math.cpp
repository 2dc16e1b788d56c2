// Small stateless maths every subsystem uses.
//
// Sections:
//   1. float wrappers
//   2. angles
//   3. geometry and projection
//   4. interpolation
//   5. colour spaces
//   6. function curves
//   7. CRC-16 and sorting
#include "core/prj_math.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "render/dx_matrix.h"

// Trigonometry runs in double precision behind float signatures, and the angle, projection,
// blending and curve helpers build on those wrappers. Angles are in radians, and UnityRadian
// brings them into the range from -pi to pi. For curves the caller owns the cursor: SetSpline
// points a SPLINE at a curve's keys, SearchSplineKey moves it to the pair of keys around the
// wanted time, and Hermite blends that pair. CalcFcSpline does all three in one call, while
// CalcSpline resumes a cursor the caller has already set.
void PrjMath_Init() {}

// ---------------------------------------------------------------------------------------------
// 1. Float wrappers
// ---------------------------------------------------------------------------------------------

float Sinf(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float Cosf(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float Tanf(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }
float ASinf(float x) { return static_cast<float>(std::asin(static_cast<double>(x))); }
float ACosf(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
float ATan2f(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
float ATanf(float x) { return static_cast<float>(std::atan2(static_cast<double>(x), 1.0)); }
float Sqrtf(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
float FAbsf(float x) { return std::fabs(x); }
float Long2Float(int32_t n) { return static_cast<float>(n); }

// Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2. The range test is written negated
// because NaN fails both comparisons and so also ends at INT32_MIN.
int32_t Float2Long(float x) {
  // Outside the range a plain cast is undefined; the processor answers INT32_MIN there.
  if (!(x > -2147483904.0f && x < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// Returns the bit pattern, not the number: 1.0f gives 0x3F800000. Copying the bytes avoids reading
// a float through an integer pointer, which the language leaves undefined.
uint32_t Float2DWord(float x) {
  uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

// A zero or negative n copies nothing; without the test a negative count would turn into a huge
// size_t. The two ranges must not overlap.
void* Memcpy(void* dst, const void* src, int n) {
  __builtin_prefetch(src, 0, 0);
  if (n > 0) std::memcpy(dst, src, static_cast<size_t>(n));
  return dst;
}

// n still counts bytes here, not 32-bit words.
void* Memcpy32(void* dst, const void* src, int n) { return Memcpy(dst, src, n); }

// ---------------------------------------------------------------------------------------------
// 2. Angles
// ---------------------------------------------------------------------------------------------

float UnityRadian(float a) {
  if (std::isinf(a)) return 0.0f;  // no turn count reaches it; the loop below would never end
  // Far outside, subtracting 2pi stops changing the float (and takes ever longer before then):
  // reduce by whole turns first. Within the bound the stepwise loop gives the same float results
  // as always.
  if (std::fabs(a) > 1024.0f * kPrj2Pi) {
    // remainder picks the nearest whole number of turns, so the result is already about -pi to pi;
    // the loops below only correct what rounding to float leaves over.
    a = static_cast<float>(std::remainder(static_cast<double>(a), 2.0 * M_PI));
  }
  while (a > kPrjPi) a -= kPrj2Pi;
  while (a < -kPrjPi) a += kPrj2Pi;
  // Both ends, -pi and pi, can be returned. NaN fails every comparison above and comes back as
  // NaN.
  return a;
}

// Signed shortest turn from a to b. For a = 3 and b = -3 the raw difference of -6 becomes about
// 0.283, a small step across pi instead of nearly a full turn back.
float DiffRadian(float a, float b) { return UnityRadian(UnityRadian(b) - UnityRadian(a)); }

// The sum is not wrapped again: a = 3, b = -3, t = 1 gives about 3.283, the same direction as -3.
// t is not clamped either.
float LinearRadian(float a, float b, float t) { return UnityRadian(a) + DiffRadian(a, b) * t; }

// Blends from a to b the short way round. Only one turn is shifted, so a and b must lie less than
// 3 pi apart.
float CompAngle(float a, float b, float t) {
  float d = a - b;
  // With a = 3, b = -3 and t = 0.5, d is 6, so a becomes about -3.283 and the blend is about
  // -3.142; without the shift it would be 0, the opposite direction.
  if (d > kPrjPi)
    a -= kPrj2Pi;
  else if (d < -kPrjPi)
    a += kPrj2Pi;
  return UnityRadian(a * (1.0f - t) + b * t);
}

float CalcVectorAngleY(const _D3DVECTOR3* v) {
  if (std::fabs(v->x) < kPrjEps && std::fabs(v->y) < kPrjEps && std::fabs(v->z) < kPrjEps)
    return 0.0f;
  // Heading zero points along -z here, half a turn away from the +z zero that VectorToAngleYXZ
  // uses.
  return ATan2f(-v->x, -v->z);
}

// Heading zero is +z, and pitch is negative for a vector pointing up: (0, 1, 1) gives x = -pi/4
// and y = 0. A direction says nothing about roll, so z is set to 0.
void VectorToAngleYXZ(_D3DVECTOR3* angles, const _D3DVECTOR3* v) {
  float y = ATan2f(v->x, v->z);
  float x = -ATan2f(v->y, Sqrtf(v->x * v->x + v->z * v->z));
  *angles = {x, y, 0.0f};
}

// A matrix passed in is changed: its upper three rows are normalised in place. With null, the
// matrix from mxGetMatrix is copied and only the copy is changed.
void SolveMatrixYXZ(_D3DVECTOR3* angles, _D3DMATRIX* m) {
  _D3DMATRIX copy;
  if (!m) {
    mxGetMatrix(&copy);
    m = &copy;
  }
  // Scale must go first, because the thresholds and sign tests below read the elements as plain
  // sines and cosines.
  for (int r = 0; r < 3; ++r) {
    _D3DVECTOR3 row = {m->m[r][0], m->m[r][1], m->m[r][2]};
    mxUnitVector(&row);
    m->m[r][0] = row.x;
    m->m[r][1] = row.y;
    m->m[r][2] = row.z;
  }
  float x, z, p, q;
  // For this rotation order _12 is sin z cos x, _22 is cos z cos x and _32 is -sin x. Their ratio
  // gives z, and dividing _22 by cos z leaves cos x for the pitch.
  if (std::fabs(m->_22) > 0.0001f) {
    z = ATan2f(m->_12, m->_22);
    x = ATan2f(-m->_32, m->_22 / Cosf(z));
    if (std::fabs(x) <= kPrjPi * 0.5f) {
      p = m->_31;
      q = m->_33;
    } else {
      p = -m->_31;
      q = -m->_33;
    }
  } else if (std::fabs(m->_12) > 0.0001f) {
    // cos z is near zero here, so the division above would blow up. With z fixed at a quarter
    // turn, _12 is cos x itself, while _23 and -_21 are the sine and cosine of y.
    z = 1.5707964f;
    x = ATan2f(-m->_32, m->_12);
    p = m->_23;
    q = -m->_21;
  } else {
    // Gimbal lock: cos x is near zero, so roll and heading turn about the same axis and cannot be
    // told apart. Roll is set to 0 and y takes the whole turn.
    z = 0.0f;
    x = (m->_32 > 0.0f) ? -1.5707964f : 1.5707964f;
    p = -m->_13;
    q = m->_11;
  }
  *angles = {x, ATan2f(p, q), z};
}

void SolveMatrixAxis(_D3DVECTOR3* axis, float* angle, const _D3DMATRIX* m) {
  // The diagonal of a rotation sums to 1 + 2 cos a, so a quarter turn gives 1 and acos(0). Unlike
  // SolveMatrixYXZ, nothing removes scale here, so m must be a pure rotation.
  float a = ACosf((m->_11 + m->_22 + m->_33 - 1.0f) * 0.5f);
  // Differences of mirrored elements give the axis times 2 sin a; dividing by the length leaves
  // the unit axis.
  _D3DVECTOR3 v = {m->_23 - m->_32, m->_31 - m->_13, m->_12 - m->_21};
  float len = Sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
  if (len < kPrjEps) {
    a = 0.0f;
  } else {
    v = {v.x / len, v.y / len, v.z / len};
  }
  *axis = v;
  *angle = a;
}

// ---------------------------------------------------------------------------------------------
// 3. Geometry and projection
// ---------------------------------------------------------------------------------------------

float Calc3D2D(float d, const _D3DVECTOR3* point, _D3DVECTOR3* out) {
  _D3DVECTOR3 q;
  mxCalcPoint(&q, point);
  // A point in the plane of the eye has no projection; the zero scale tells the caller so.
  if (std::fabs(q.z) < kPrjEps) {
    *out = {0.0f, 0.0f, 0.0f};
    return 0.0f;
  }
  // The view looks along -z, so points in front get a positive scale and points behind a negative
  // one. With d = 2 and q = (1, 0, -4), s is 0.5 and x becomes 0.5; out keeps the unprojected
  // depth in z.
  float s = d / -q.z;
  *out = {q.x * s, q.y * s, q.z};
  return s;
}

float CalcBall3D2D(float d, const tagSphere* sphere, tagSphere* out) {
  const _D3DVECTOR3 centre = {sphere->x, sphere->y, sphere->z};
  const float radius = sphere->r;  // read before out is written: out may be sphere
  _D3DVECTOR3 q;
  float s = Calc3D2D(d, &centre, &q);
  out->x = q.x;
  out->y = q.y;
  out->z = q.z;
  // The scale is negative behind the eye, so the radius takes its absolute value; the returned s
  // keeps the sign for the caller to test.
  out->r = std::fabs(s * radius);
  return s;
}

// Returns t, the foot's position along the line in lengths of dir, which need not be a unit
// vector. o = (0, 0, 0), dir = (2, 0, 0), p = (3, 5, 0) gives 6 / 4 = 1.5 and foot (3, 0, 0). t is
// not limited to a segment, and foot may be null.
float CalcPerpendicularFoot(_D3DVECTOR3* foot, const _D3DVECTOR3* p, const _D3DVECTOR3* o,
                            const _D3DVECTOR3* dir) {
  float t = 0.0f;
  // A zero direction would divide by zero; t stays 0 and the foot is o itself.
  if (!(std::fabs(dir->x) < kPrjEps && std::fabs(dir->y) < kPrjEps &&
        std::fabs(dir->z) < kPrjEps)) {
    _D3DVECTOR3 op = {p->x - o->x, p->y - o->y, p->z - o->z};
    t = mxInnerProduct(&op, dir) / mxInnerProduct(dir, dir);
  }
  if (foot) *foot = {o->x + t * dir->x, o->y + t * dir->y, o->z + t * dir->z};
  return t;
}

// The sign of the triangle's doubled area: for a line from (0, 0) to (1, 0), a point with positive
// y gives 1, one with negative y gives -1, and one on the endless line gives 0.
int PointSide(const _D3DVECTOR2* p, const tagLINE* l) {
  float s = (l->sy - l->ey) * p->x + (l->ey - p->y) * l->sx + (p->y - l->sy) * l->ex;
  return (s > 0.0f) - (s < 0.0f);
}

// Returns 1 when the two segments cross; merely touching counts as well.
int IsGradeCorssing(const tagLINE* a, const tagLINE* b) {
  auto lo = [](float u, float v) { return u < v ? u : v; };
  auto hi = [](float u, float v) { return u < v ? v : u; };
  // The box tests are needed for segments on one line: (0,0)-(1,0) and (2,0)-(3,0) give side 0
  // everywhere and would pass the side tests below although they are apart.
  if (hi(a->sx, a->ex) < lo(b->sx, b->ex) || hi(b->sx, b->ex) < lo(a->sx, a->ex)) return 0;
  if (hi(a->sy, a->ey) < lo(b->sy, b->ey) || hi(b->sy, b->ey) < lo(a->sy, a->ey)) return 0;
  const _D3DVECTOR2 bs = {b->sx, b->sy}, be = {b->ex, b->ey};
  if (PointSide(&bs, a) * PointSide(&be, a) > 0) return 0;
  const _D3DVECTOR2 as = {a->sx, a->sy}, ae = {a->ex, a->ey};
  return PointSide(&as, b) * PointSide(&ae, b) <= 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// 4. Interpolation
// ---------------------------------------------------------------------------------------------

namespace {
inline float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }
}  // namespace

// The step is truncated toward zero, so the result leans toward a: 0 to 10 at t = 0.29 gives 2,
// and 10 to 0 gives 8. t is not clamped.
int32_t CalcLinearInt(int32_t a, int32_t b, float t) {
  if (std::fabs(t) < kPrjEps || a == b) return a;
  const int64_t span = static_cast<int64_t>(b) - a;  // b - a may leave the 32-bit range
  return static_cast<int32_t>(a + static_cast<int64_t>(Float2Long(t * static_cast<float>(span))));
}

// t outside 0 to 1 extrapolates, unlike the non-linear blends below, which clamp it.
float CalcLinearFloat(float a, float b, float t) {
  if (std::fabs(t) < kPrjEps || std::fabs(b - a) < kPrjEps) return a;
  return a + t * (b - a);
}

// Eases in and out: t = 0.25 covers about 0.146 of the way, t = 0.5 exactly half.
float CalcNonLinearCosine(float a, float b, float t) {
  if (std::fabs(b - a) < kPrjEps) return a;
  t = Clamp01(t);
  return a + (b - a) * (1.0f - Cosf(kPrjPi * t)) * 0.5f;
}

float CalcNonLinearSine(float a, float b, float t) {
  if (std::fabs(b - a) < kPrjEps) return a;
  t = Clamp01(t);
  float s = Sinf(kPrjPi * t);
  // s climbs to 1 at the middle and falls again, so the second half mirrors it to keep rising to
  // 2. The blend is fast at both ends and slow in the middle: t = 0.25 gives about 0.354, t = 0.75
  // about 0.646.
  float f = (t < 0.5f) ? s : 2.0f - s;
  return a + (b - a) * f * 0.5f;
}

float CalcNonLinearHermite(float a, float b, float t) {
  if (std::fabs(b - a) < kPrjEps) return a;
  t = Clamp01(t);
  // The cubic has zero slope at both ends; t = 0.25 gives 0.1875 - 0.03125 = 0.15625 of the way.
  return a + (b - a) * (3.0f * t * t - 2.0f * t * t * t);
}

float CalcNonLinearTangent(float a, float b, float t, float k) {
  if (std::fabs(b - a) < kPrjEps) return a;
  t = Clamp01(t);
  // k sets the bend, from almost straight near 0 to a steep start near 1. A k of 0 would make w
  // zero and the division below 0 / 0.
  if (k < 0.001f) k = 0.001f;
  if (k >= 1.0f) k = 0.9999f;  // tan of a right angle would be unbounded
  float w = k * kPrjPi * 0.5f;
  // Dividing by w makes t = 1 land on b. With k = 0.5 and t = 0.5 this is atan(0.5) / (pi/4),
  // about 0.59 of the way.
  return a + (b - a) * ATanf(t * Tanf(w)) / w;
}

// ---------------------------------------------------------------------------------------------
// 5. Colour spaces
// ---------------------------------------------------------------------------------------------

void Rgb2Yuv(const _D3DVECTOR3* in, _D3DVECTOR3* out) {
  // Reading the input into locals lets in and out be the same vector, here and in the other
  // converters. The u and v weights each sum to 0, so greys get no colour part.
  const float r = in->x, g = in->y, b = in->z;
  *out = {0.299f * r + 0.587f * g + 0.114f * b, -0.169f * r - 0.331f * g + 0.5f * b,
          0.5f * r - 0.419f * g - 0.081f * b};
}

void Yuv2Rgb(const _D3DVECTOR3* in, _D3DVECTOR3* out) {
  const float y = in->x, u = in->y, v = in->z;
  *out = {y + 1.402f * v, y - 0.344f * u - 0.714f * v, y + 1.772f * u};
}

void Rgb2Ycbcr(const _D3DVECTOR3* in, _D3DVECTOR3* out) {
  const float r = in->x, g = in->y, b = in->z;
  // The colour parts are plain differences without the scaling of Rgb2Yuv: pure blue gives b - y =
  // 0.886 here but u = 0.5 there, so the two formats cannot be mixed.
  const float y = 0.299f * r + 0.587f * g + 0.114f * b;
  *out = {y, b - y, r - y};
}

void Ycbcr2Rgb(const _D3DVECTOR3* in, _D3DVECTOR3* out) {
  const float y = in->x, cb = in->y, cr = in->z;
  // Red and blue come straight from the differences; green is then solved from the brightness
  // equation of Rgb2Ycbcr.
  const float r = cr + y, b = cb + y;
  *out = {r, (y - 0.299f * r - 0.114f * b) / 0.587f, b};
}

void Rgb2Xyz(const _D3DVECTOR3* in, _D3DVECTOR3* out) {
  // Each row sums to 1, so a grey keeps the same value in all three outputs.
  const float r = in->x, g = in->y, b = in->z;
  *out = {0.619f * r + 0.177f * g + 0.204f * b, 0.299f * r + 0.586f * g + 0.115f * b,
          0.056f * g + 0.944f * b};
}

void Xyz2Rgb(const _D3DVECTOR3* in, _D3DVECTOR3* out) {
  const float x = in->x, y = in->y, z = in->z;
  *out = {1.9104f * x - 0.5338f * y - 0.2891f * z, -0.9844f * x + 1.9985f * y - 0.0279f * z,
          0.0585f * x - 0.1187f * y + 0.9017f * z};
}

void Rgb2Yiq(const _D3DVECTOR3* in, _D3DVECTOR3* out) {
  const float r = in->x, g = in->y, b = in->z;
  *out = {0.3f * r + 0.59f * g + 0.11f * b, 0.6f * r - 0.28f * g - 0.32f * b,
          0.21f * r - 0.52f * g + 0.31f * b};
}

// The coefficients are rounded and nothing is clamped: red, stored as (0.3, 0.6, 0.21), returns as
// about (1.007, -0.002, 0.003).
void Yiq2Rgb(const _D3DVECTOR3* in, _D3DVECTOR3* out) {
  const float y = in->x, i = in->y, q = in->z;
  *out = {y + 0.9489f * i + 0.6561f * q, y - 0.2645f * i - 0.6847f * q,
          y - 1.127f * i + 1.805f * q};
}

// ---------------------------------------------------------------------------------------------
// 6. Function curves
// ---------------------------------------------------------------------------------------------

namespace {

// Hermite segment; slope_div turns the keys' slopes into per-frame slopes (60 or 1).
float Hermite(const FCKEY* k0, const FCKEY* k1, float t, float slope_div) {
  if (!k0 || !k1) return 0.0f;  // a curve without keys
  if (k0 == k1) return k1->value;
  const float dt = k1->time - k0->time;
  if (dt == 0.0f) return k1->value;  // two keys at one time: the later key holds from there on
  const float u = (t - k0->time) / dt;
  const float u2 = u * u, u3 = u2 * u;
  // Slopes are per unit of time while u runs from 0 to 1, hence the factor dt. Two zero values 10
  // apart with out_slope 1, in_slope 0 and slope_div 1 give 0.125 * 10 = 1.25 halfway.
  return (2.0f * u3 - 3.0f * u2 + 1.0f) * k0->value + (3.0f * u2 - 2.0f * u3) * k1->value +
         ((u3 - 2.0f * u2 + u) * k0->out_slope + (u3 - u2) * k1->in_slope) * dt / slope_div;
}

}  // namespace

// A key slope of 60 here bends the curve as much as a slope of 1 in CalcHermiteSpline2.
float CalcHermiteSpline(const FCKEY* k0, const FCKEY* k1, float t) {
  return Hermite(k0, k1, t, 60.0f);
}

float CalcHermiteSpline2(const FCKEY* k0, const FCKEY* k1, float t) {
  return Hermite(k0, k1, t, 1.0f);
}

// The SPLINE only points into fc's keys, so they must outlive it. A null fc or missing keys leave
// num at 0, and the curve then evaluates to 0.
int SetSpline(SPLINE* spline, const FCDATA* fc) {
  std::memset(spline, 0, sizeof *spline);
  spline->flag = 1;
  spline->fps = 60;
  const FCKEY* keys = fc ? fc->keys.Get() : nullptr;
  spline->num = keys ? fc->num : 0;
  spline->first = spline->current = spline->next = keys;
  return 0;
}

int InitSpline(SPLINE* spline, const FCDATA* fc) { return SetSpline(spline, fc); }

// Moves the cursor forward only, over keys that must be in ascending time order. Before the first
// key both pointers stay on it, so its value holds.
void SearchSplineKey(SPLINE* spline, float t) {
  if (spline->num == 0 || !spline->first) {
    spline->current = spline->next = nullptr;
    return;
  }
  const FCKEY* last = spline->first + (spline->num - 1);
  // A cursor outside its own keys (never set, or set over another curve) starts again.
  if (!spline->next || spline->next < spline->first || spline->next > last ||
      !spline->current || spline->current < spline->first || spline->current > spline->next) {
    spline->current = spline->next = spline->first;
  }
  // Keys left after `next`, counted from where the cursor stands: a resumed cursor must not
  // walk past the last key.
  long remaining = last - spline->next;
  // With keys at 0, 10 and 20, t = 15 stops with current on 10 and next on 20. A t equal to a
  // key's time stops with that key as next, which yields exactly its value.
  while (remaining > 0 && spline->next->time < t) {
    --remaining;
    spline->current = spline->next;
    ++spline->next;
  }
  // Past the end both pointers meet on the last key, so Hermite holds its value instead of
  // extrapolating.
  if (remaining == 0 && t > spline->next->time) spline->current = spline->next;
}

// Searches from the first key on every call, so any order of times works, at a cost that grows
// with the keys before t.
float CalcFcSpline(const FCDATA* fc, float t) {
  SPLINE s;
  SetSpline(&s, fc);
  SearchSplineKey(&s, t);
  return CalcHermiteSpline2(s.current, s.next, t);
}

float CalcSpline(SPLINE* spline, float t) {
  // The search cannot step back, so a time before the current key, as when an animation loops,
  // restarts from the first key.
  if (spline->current && spline->current->time > t) {
    spline->current = spline->next = spline->first;
  }
  SearchSplineKey(spline, t);
  return CalcHermiteSpline2(spline->current, spline->next, t);
}

// fc must hold six curves in a row: three for position, then three for angles. Angles blend as
// plain numbers, without taking the short way across pi.
void CalcPositionAndAngleFromFcSpline(const FCDATA* fc, float t, _D3DVECTOR3* pos,
                                      _D3DVECTOR3* ang) {
  *pos = {CalcFcSpline(&fc[0], t), CalcFcSpline(&fc[1], t), CalcFcSpline(&fc[2], t)};
  *ang = {CalcFcSpline(&fc[3], t), CalcFcSpline(&fc[4], t), CalcFcSpline(&fc[5], t)};
}

// Needs eight curves in a row; the last two fill s1 and s2.
void CalcCameraParameterFromFcSpline(const FCDATA* fc, float t, _D3DVECTOR3* first,
                                     _D3DVECTOR3* second, float* s1, float* s2) {
  CalcPositionAndAngleFromFcSpline(fc, t, first, second);
  *s1 = CalcFcSpline(&fc[6], t);
  *s2 = CalcFcSpline(&fc[7], t);
}

// Needs ten curves in a row: six as above, three for third and one for s.
void CalcAllParameterFromFcSpline(const FCDATA* fc, float t, _D3DVECTOR3* first,
                                  _D3DVECTOR3* second, _D3DVECTOR3* third, float* s) {
  CalcPositionAndAngleFromFcSpline(fc, t, first, second);
  *third = {CalcFcSpline(&fc[6], t), CalcFcSpline(&fc[7], t), CalcFcSpline(&fc[8], t)};
  *s = CalcFcSpline(&fc[9], t);
}

// ---------------------------------------------------------------------------------------------
// 7. CRC-16 and sorting
// ---------------------------------------------------------------------------------------------

namespace {

// Entry i is the effect of pushing byte i through eight shifts, highest bit first. Entry 1 starts
// as 0x0100, reaches 0x8000 after seven shifts, and the eighth drops that bit and leaves 0x1021.
struct Crc16Table {
  uint16_t v[256];
  constexpr Crc16Table() : v() {
    for (int i = 0; i < 256; ++i) {
      uint16_t c = static_cast<uint16_t>(i << 8);
      for (int k = 0; k < 8; ++k)
        c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : (c << 1));
      v[i] = c;
    }
  }
};
constexpr Crc16Table kCrc16;

inline float KeyOf(const SortKey* p) { return p->key; }

}  // namespace

// Starts from 0xFFFF with no final inversion, so a zero or negative length returns 0xFFFF. The
// ASCII text 123456789 gives 0x29B1.
uint16_t CalcCRC16(const void* data, int length) {
  uint16_t crc = 0xFFFF;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (int i = 0; i < length; ++i)
    crc = static_cast<uint16_t>((crc << 8) ^ kCrc16.v[((crc >> 8) ^ p[i]) & 0xFF]);
  return crc;
}

// Sorts the pointers by ascending key and leaves the SortKey objects in place. Both bounds are
// inclusive, so a count of n needs hi = n - 1. Equal keys may change their order.
void QuickSort(SortKey** keys, int lo, int hi) {
  // The partitions are sorted independently, so taking the smaller one by recursion and the
  // larger one by the loop gives the same order with a stack depth of log n on any input.
  while (lo < hi) {
    const float pivot = KeyOf(keys[lo + (hi - lo) / 2]);
    int i = lo, j = hi;
    // Both scans stop on keys equal to the pivot, and the pivot or an already swapped element
    // halts them, so they need no bounds check.
    for (;;) {
      while (pivot > KeyOf(keys[i])) ++i;
      while (KeyOf(keys[j]) > pivot) --j;
      // If the scans meet on one element, it equals the pivot and is in place, so lo..i-1 and
      // j+1..hi leave it out. If they cross, i is j + 1 and the two ranges cover everything.
      if (i >= j) break;
      std::swap(keys[i], keys[j]);
      ++i;
      --j;
    }
    if ((i - 1) - lo < hi - (j + 1)) {
      QuickSort(keys, lo, i - 1);
      lo = j + 1;
    } else {
      QuickSort(keys, j + 1, hi);
      hi = i - 1;
    }
  }
}
