// The smoothed road surface: the height of a road polygon treated as a cubic Hermite patch whose
// edge tangents come from the neighbouring polygons, or from the corner normals where the polygon
// has no neighbour ahead or behind.
#include <cmath>

#include "car/coli.h"
#include "render/dx_math.h"

// Multiplies the tangent length on the left-right edges, as hermite_scale_v does on the front-back
// ones. At 1 a tangent is as long as its edge, so a straight edge is walked at an even pace;
// smaller values flatten the curve's ends.
float hermite_scale_u = 1.0f;
float hermite_scale_v = 1.0f;

namespace {

_D3DVECTOR3 V(const float* f) { return _D3DVECTOR3{f[0], f[1], f[2]}; }
using vec::Length;
using vec::Scale;
using vec::Sub;

// Hermite weights for s from 0 to 1. H00 and H01 add up to 1 and blend the end points; H10 and H11
// are 0 at both ends, so tangents bend the curve without moving its corners.
float H00(float s) { return 2 * s * s * s - 3 * s * s + 1; }
float H01(float s) { return 3 * s * s - 2 * s * s * s; }
float H10(float s) { return s * s * s - 2 * s * s + s; }
float H11(float s) { return s * s * s - s * s; }

_D3DVECTOR3 Hermite(float s, _D3DVECTOR3 a, _D3DVECTOR3 b, _D3DVECTOR3 ta, _D3DVECTOR3 tb) {
  const float k0 = H00(s), k1 = H01(s), k2 = H10(s), k3 = H11(s);
  return _D3DVECTOR3{k0 * a.x + k1 * b.x + k2 * ta.x + k3 * tb.x, k0 * a.y + k1 * b.y + k2 * ta.y + k3 * tb.y,
                     k0 * a.z + k1 * b.z + k2 * ta.z + k3 * tb.z};
}

// The parameter along edge a -> b (tangents ta, tb) whose Hermite position matches the linear x.
float Carry(float x, _D3DVECTOR3 a, _D3DVECTOR3 b, _D3DVECTOR3 ta, _D3DVECTOR3 tb) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  // Works on the longer horizontal axis, which keeps the divisor d large. With no horizontal
  // extent at all there is nothing to solve and x is returned unchanged.
  const bool use_x = std::fabs(dz) < std::fabs(dx);
  const float d = use_x ? dx : dz;
  if (d == 0.0f) return x;
  // Tangents as multiples of the edge's extent turn the curve into a cubic running from 0 to 1.
  // With m0 = m1 = 1 the cubic and square terms vanish and the parameter equals x.
  const float m0 = (use_x ? ta.x : ta.z) / d;
  const float m1 = (use_x ? tb.x : tb.z) / d;
  return CalcCarryVariable(x, m0 + m1 - 2.0f, 3.0f - 2.0f * m0 - m1, m0);
}

}  // namespace

// Solves c3*s^3 + c2*s^2 + c1*s = x for s by Newton steps starting at x. Example: c3 = -1, c2 =
// 1.5, c1 = 0.5 and x = 0.25 give f = 0.203 and slope 1.0625, so the first step moves s to about
// 0.294.
float CalcCarryVariable(float x, float c3, float c2, float c1) {
  if (c3 == 0.0f) return x;
  // The cubic's inflection point. Unless it lies strictly between 0 and 1, x is returned as it is,
  // without solving.
  const float s0 = c2 / (-3.0f * c3);
  if (s0 <= 0.0f || s0 >= 1.0f) return x;
  auto f = [&](float s) { return ((c3 * s + c2) * s + c1) * s; };
  if (f(s0) == x) return s0;
  float s = x;
  // At most five steps, ended early only by an exact match; the result is not clamped to 0..1.
  for (int i = 0; i < 5; ++i) {
    const float fs = f(s);
    if (fs == x) break;
    const float slope = (3.0f * c3 * s + 2.0f * c2) * s + c1;
    if (slope == 0.0f) break;  // a flat spot: keep the last value
    s -= (fs - x) / slope;
  }
  return s;
}

// Tangents at both ends of edge a-b, taken from the corner normals: each lies in the vertical
// plane through the edge and at right angles to its normal. The length is the edge's horizontal
// length times scale, so the heights of a and b have no influence.
void CalcNormalToDelta(const _D3DVECTOR3* a, const _D3DVECTOR3* b, const _D3DVECTOR3* na, const _D3DVECTOR3* nb,
                       float scale, _D3DVECTOR3* out_a, _D3DVECTOR3* out_b) {
  const float d12 = b->z - a->z, d13 = a->x - b->x;
  const float l2 = (d13 * d13 + d12 * d12) * scale * scale;
  const _D3DVECTOR3* n[2] = {na, nb};
  _D3DVECTOR3* out[2] = {out_a, out_b};
  for (int i = 0; i < 2; ++i) {
    // With dx and dz the edge's horizontal run, this is (ny*dx, -(nx*dx + nz*dz), ny*dz), whose
    // dot product with the normal is 0. Example: dx = 10, dz = 0 and normal (-0.6, 0.8, 0) give
    // (8, 6, 0), a climb of 6 over 8. A zero result stays a zero tangent.
    _D3DVECTOR3 r{-n[i]->y * d13, n[i]->x * d13 - n[i]->z * d12, n[i]->y * d12};
    const float q = r.x * r.x + r.y * r.y + r.z * r.z;
    *out[i] = q > 0.0f ? Scale(r, std::sqrt(l2 / q)) : _D3DVECTOR3{0, 0, 0};
  }
}

// Sets given directions to the edge's length times scale, here the full length including height. A
// null direction falls back to the edge itself. The normals are not read, so null may be passed
// for them.
void CalcNormalToDelta2(const _D3DVECTOR3* a, const _D3DVECTOR3* b, const _D3DVECTOR3*, const _D3DVECTOR3*,
                        const _D3DVECTOR3* da, const _D3DVECTOR3* db, float scale, _D3DVECTOR3* out_a,
                        _D3DVECTOR3* out_b) {
  const _D3DVECTOR3 edge = Sub(*b, *a);
  const float target = Length(edge) * scale;
  const _D3DVECTOR3 dirs[2] = {da ? *da : edge, db ? *db : edge};
  _D3DVECTOR3* out[2] = {out_a, out_b};
  for (int i = 0; i < 2; ++i) {
    // A direction too short to divide by safely is passed on unscaled.
    const float l = Length(dirs[i]);
    *out[i] = l > 0.0001f ? Scale(dirs[i], target / l) : dirs[i];
  }
}

// Fixes the tangent layout that the solvers rely on: tan[0], tan[1] for edge 0 to 1, tan[2],
// tan[3] for 3 to 2, tan[4], tan[5] for 0 to 3 and tan[6], tan[7] for 1 to 2. Opposite edges run
// the same way, so t and u keep their sense on both.
void CalcHermiteTangent(_D3DVECTOR3 tan[8], const _D3DVECTOR3 p[4], const _D3DVECTOR3 n[4]) {
  CalcNormalToDelta(&p[0], &p[1], &n[0], &n[1], hermite_scale_u, &tan[0], &tan[1]);
  CalcNormalToDelta(&p[3], &p[2], &n[3], &n[2], hermite_scale_u, &tan[2], &tan[3]);
  CalcNormalToDelta(&p[0], &p[3], &n[0], &n[3], hermite_scale_v, &tan[4], &tan[5]);
  CalcNormalToDelta(&p[1], &p[2], &n[1], &n[2], hermite_scale_v, &tan[6], &tan[7]);
}

// The direction at each corner spans from the far corner of the neighbour to the far corner of
// this polygon, so two adjoining polygons get matching directions at a shared corner. Without that
// neighbour the polygon's own edge is used. Only the direction matters, as the length is set
// later.
void CalcHermiteDirectionVector2(_D3DVECTOR3 across[4], _D3DVECTOR3 along[4], const _D3DVECTOR3 p[4],
                                 const ColiPolygon* back, const ColiPolygon* fwd, const ColiPolygon* left,
                                 const ColiPolygon* right) {
  across[0] = Sub(p[1], left ? V(left->p[0]) : p[0]);
  across[1] = Sub(right ? V(right->p[1]) : p[1], p[0]);
  across[2] = Sub(right ? V(right->p[2]) : p[2], p[3]);
  across[3] = Sub(p[2], left ? V(left->p[3]) : p[3]);
  along[0] = Sub(p[3], fwd ? V(fwd->p[0]) : p[0]);
  along[1] = Sub(p[2], fwd ? V(fwd->p[1]) : p[1]);
  along[2] = Sub(back ? V(back->p[2]) : p[2], p[1]);
  along[3] = Sub(back ? V(back->p[3]) : p[3], p[0]);
}

namespace {
// The eight edge tangents from the across and along directions at the four corners.
void TangentsFromDirections(_D3DVECTOR3 tan[8], const _D3DVECTOR3 p[4], const _D3DVECTOR3* n,
                            const _D3DVECTOR3 across[4], const _D3DVECTOR3 along[4]) {
  auto N = [n](int i) { return n ? &n[i] : nullptr; };
  CalcNormalToDelta2(&p[0], &p[1], N(0), N(1), &across[0], &across[1], hermite_scale_u, &tan[0], &tan[1]);
  // This edge starts at corner 3, so the directions go in as 3, then 2.
  CalcNormalToDelta2(&p[3], &p[2], N(3), N(2), &across[3], &across[2], hermite_scale_u, &tan[2], &tan[3]);
  CalcNormalToDelta2(&p[0], &p[3], N(0), N(3), &along[0], &along[3], hermite_scale_v, &tan[4], &tan[5]);
  CalcNormalToDelta2(&p[1], &p[2], N(1), N(2), &along[1], &along[2], hermite_scale_v, &tan[6], &tan[7]);
}
}  // namespace

void CalcHermiteTangent2(_D3DVECTOR3 tan[8], const _D3DVECTOR3 p[4], const _D3DVECTOR3 n[4],
                         const ColiPolygon* back, const ColiPolygon* fwd, const ColiPolygon* left,
                         const ColiPolygon* right) {
  _D3DVECTOR3 across[4], along[4];
  CalcHermiteDirectionVector2(across, along, p, back, fwd, left, right);
  TangentsFromDirections(tan, p, n, across, along);
}

// Finds the height under the target's x and z. It picks one point on the left and one on the right
// edge curve at a common parameter, then follows the straight line between them; t only weights
// the two carried values of u.
void SolveHermite(_D3DVECTOR3* out, const _D3DVECTOR3* target, float t, float u, const _D3DVECTOR3 p[4],
                  const _D3DVECTOR3 tan[8]) {
  const float ul = Carry(u, p[0], p[3], tan[4], tan[5]);
  const float ur = Carry(u, p[1], p[2], tan[6], tan[7]);
  const float uu = ul + (ur - ul) * t;
  const _D3DVECTOR3 q1 = Hermite(uu, p[0], p[3], tan[4], tan[5]);
  const _D3DVECTOR3 q2 = Hermite(uu, p[1], p[2], tan[6], tan[7]);
  const _D3DVECTOR3 d{q2.x - q1.x, 0.0f, q2.z - q1.z};
  const float dd = d.x * d.x + d.z * d.z;
  // Horizontal projection of the target onto that line. s is not clamped, so a target beyond an
  // edge extrapolates; if both points coincide, the left one is used.
  const float s = dd != 0.0f ? ((target->x - q1.x) * d.x + (target->z - q1.z) * d.z) / dd : 0.0f;
  *out = _D3DVECTOR3{q1.x + s * (q2.x - q1.x), q1.y + s * (q2.y - q1.y), q1.z + s * (q2.z - q1.z)};
}

float CalcHermite2(const _D3DVECTOR3* target, float t, float u, const ColiPolygon* pol, const ColiNormals* nml,
                   const ColiPolygon* back, const ColiPolygon* fwd, const ColiPolygon* left,
                   const ColiPolygon* right) {
  _D3DVECTOR3 p[4], n[4], tan[8];
  for (int i = 0; i < 4; ++i) {
    p[i] = V(pol->p[i]);
    n[i] = nml ? V(nml->n[i]) : _D3DVECTOR3{0.0f, 1.0f, 0.0f};
  }
  // Neighbour tangents need both back and fwd; left and right may be null. Otherwise the normals
  // decide, and without normals the straight-up default gives level tangents.
  if (back && fwd) CalcHermiteTangent2(tan, p, n, back, fwd, left, right);
  else CalcHermiteTangent(tan, p, n);
  _D3DVECTOR3 out;
  SolveHermite(&out, target, t, u, p, tan);
  return out.y;
}

// Inverts the bilinear quad seen from above: finds u (front to back) and t (left to right) for x,
// z, then takes the smoothed height there.
float CalcYPosSpl(float x, float z, const ColiPolygon* pol, const ColiNormals* nml, const ColiPolygon* back,
                  const ColiPolygon* fwd, const ColiPolygon* left, const ColiPolygon* right) {
  const float* P0 = pol->p[0];
  const float* P1 = pol->p[1];
  const float* P2 = pol->p[2];
  const float* P3 = pol->p[3];
  const float a = x, b = z;
  // The point lies on the line joining the left and right edges at u when o*u^2 + l*u + g = 0.
  // Example: corners (0,0), (4,0), (4,10), (0,10) in x, z and point (1, 2.5) give o = 0, l = 40, g
  // = -10, so u = 0.25 and then t = 1/4.
  const float o = (P3[2] - P0[2]) * (P2[0] - P1[0]) - (P3[0] - P0[0]) * (P2[2] - P1[2]);
  const float l = (P1[0] - a) * (P3[2] - P0[2]) + (P2[0] - P1[0]) * (P0[2] - b) - (P1[2] - b) * (P3[0] - P0[0]) -
                  (P2[2] - P1[2]) * (P0[0] - a);
  const float g = (P0[2] - b) * (P1[0] - a) - (P0[0] - a) * (P1[2] - b);
  float t = 0.5f, u = 0.5f;
  bool centre = false;
  float r = 0.0f;
  // o is near 0 when the left and right edges are parallel; the quadratic formula would then
  // divide by almost nothing, so the linear equation is solved instead.
  if (std::fabs(o) > 0.00001f) {
    // Rounding can make the discriminant slightly negative on an edge: it counts as 0 there.
    const float disc = l * l - 4.0f * o * g;
    const float w = disc > 0.0f ? std::sqrt(disc) : 0.0f;
    // Picks the sign that adds l and w rather than cancelling them; the other root follows from
    // the product of the roots, g / o.
    const float r1 = l > 0.0f ? (-l - w) / (2.0f * o) : (w - l) / (2.0f * o);
    if (r1 == 0.0f) {
      centre = true;
    } else {
      const float r2 = g / (o * r1);
      // The root nearer the middle of the quad is kept. If it falls outside 0 to 1 by more than
      // the tolerance, t and u stay at 0.5.
      r = std::fabs(r2 - 0.5f) <= std::fabs(r1 - 0.5f) ? r2 : r1;
      centre = !(r >= -0.001f && r <= 1.001f);
    }
  } else if (l == 0.0f) {
    centre = true;
  } else {
    r = -g / l;
    centre = !(r > -0.01f && r < 1.01f);
  }
  if (!centre) {
    u = r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
    const float ax = P0[0] + u * (P3[0] - P0[0]), az = P0[2] + u * (P3[2] - P0[2]);
    const float ex = (P1[0] - P0[0]) + u * ((P2[0] - P3[0]) - (P1[0] - P0[0]));
    const float ez = (P1[2] - P0[2]) + u * ((P2[2] - P3[2]) - (P1[2] - P0[2]));
    float num, den;
    // Solves t on the axis where the cross line is longer, to keep the divisor away from 0.
    if (std::fabs(ez) >= std::fabs(ex)) {
      num = b - az;
      den = ez;
    } else {
      num = a - ax;
      den = ex;
    }
    t = (num == 0.0f || den == 0.0f) ? 0.0f : num / den;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  }
  const _D3DVECTOR3 target{a, 0.0f, b};
  return CalcHermite2(&target, t, u, pol, nml, back, fwd, left, right);
}

// Builds one patch from a whole row of polygons: left corners from the first, right corners from
// the last. Returns 0 with p and tan untouched when the polygon is not found.
int32_t MakeHermiteBase(_D3DVECTOR3 p[4], _D3DVECTOR3 tan[8], int32_t pnum, LoadColiType slot) {
  const ColiPolygon* pol = GetPolfm(slot, pnum);
  if (!pol) return 0;
  OnRoadPlace place{};
  place.road = uint32_t(slot);
  place.cslen = int16_t(GetCourseLength(slot, pnum));
  int32_t f = pnum, l = pnum;
  // A polygon outside its course length's row (off the road, or on a branch path the row does not
  // follow) is a row of its own, without rows ahead or behind.
  const bool in_row = GetColiPnumByCsLen(&f, &l, &place, pnum) > 0 && f <= pnum && pnum <= l;
  if (!in_row) f = l = pnum;
  const ColiPolygon* first = GetPolfm(slot, f);
  const ColiPolygon* last = GetPolfm(slot, l);
  p[0] = V(first->p[0]);
  p[1] = V(last->p[1]);
  p[2] = V(last->p[2]);
  p[3] = V(first->p[3]);
  // The rows either side, as front-left, front-right, back-right, back-left.
  auto row = [&](int32_t cslen, _D3DVECTOR3 out[4]) {
    if (!in_row || cslen < 0 || cslen > GetMaxCsLen(slot)) return false;
    OnRoadPlace other = place;
    other.cslen = int16_t(cslen);
    float c[12];
    // A copy, so that the lookup cannot alter f between the two calls.
    int32_t hint = f;
    if (!GetColiSquareRowByCsLen(c, &other, &hint)) return false;
    for (int i = 0; i < 4; ++i) out[i] = V(c + 3 * i);
    return true;
  };
  _D3DVECTOR3 ahead[4], behind[4];
  const bool has_ahead = row(place.cslen + 1, ahead);
  const bool has_behind = row(place.cslen - 1, behind);
  const _D3DVECTOR3 across[4] = {Sub(V(first->p[1]), V(first->p[0])), Sub(V(last->p[1]), V(last->p[0])),
                                 Sub(V(last->p[2]), V(last->p[3])), Sub(V(first->p[2]), V(first->p[3]))};
  // Corners 0 and 1 use the row ahead (cslen + 1), corners 2 and 3 the row behind; where a row is
  // absent, the patch's own side edge gives the direction.
  const _D3DVECTOR3 along[4] = {Sub(p[3], has_ahead ? ahead[0] : p[0]), Sub(p[2], has_ahead ? ahead[1] : p[1]),
                                Sub(has_behind ? behind[2] : p[2], p[1]), Sub(has_behind ? behind[3] : p[3], p[0])};
  TangentsFromDirections(tan, p, nullptr, across, along);
  return 1;
}

// As CalcHermite2, but over the full row; -0.1 is returned when there is no patch.
float CalcHermite3(const _D3DVECTOR3* target, float t, float u, int32_t pnum, LoadColiType slot) {
  _D3DVECTOR3 p[4], tan[8];
  if (!MakeHermiteBase(p, tan, pnum, slot)) return -0.1f;
  _D3DVECTOR3 out;
  SolveHermite(&out, target, t, u, p, tan);
  return out.y;
}

// Height from the corner normals alone, curved in both directions, unlike SolveHermite, which is
// straight from left to right.
float CalcHermite(float t, float u, const _D3DVECTOR3 p[4], const _D3DVECTOR3 n[4]) {
  _D3DVECTOR3 tan[8];
  CalcHermiteTangent(tan, p, n);
  // Both parameters carried so that a straight edge is walked at an even pace.
  const float tf = Carry(t, p[0], p[1], tan[0], tan[1]);
  const float tb = Carry(t, p[3], p[2], tan[2], tan[3]);
  const float ul = Carry(u, p[0], p[3], tan[4], tan[5]);
  const float ur = Carry(u, p[1], p[2], tan[6], tan[7]);
  const float tt = tf + (tb - tf) * u;
  const float uu = ul + (ur - ul) * t;
  // Corners, across tangents (along t) and along tangents (along u); the twists are zero.
  const float a0 = H00(tt), a1 = H01(tt), a2 = H10(tt), a3 = H11(tt);
  const float b0 = H00(uu), b1 = H01(uu), b2 = H10(uu), b3 = H11(uu);
  // Each bracket is a curve along u, weighted by the basis in t. At tt = 0 only the first remains,
  // which is exactly the left edge's curve.
  return a0 * (b0 * p[0].y + b1 * p[3].y + b2 * tan[4].y + b3 * tan[5].y) +
         a1 * (b0 * p[1].y + b1 * p[2].y + b2 * tan[6].y + b3 * tan[7].y) +
         a2 * (b0 * tan[0].y + b1 * tan[2].y) + a3 * (b0 * tan[1].y + b1 * tan[3].y);
}
