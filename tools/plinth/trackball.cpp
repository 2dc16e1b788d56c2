/*
 * Turns mouse drags into a rotation for the viewer. trackball_drag maps two window points to the
 * plane; simulate_trackball lifts them onto the trackball and derives one step's quaternion, which
 * is folded into the caller's orientation for create_rotation_matrix to expand. No state is kept
 * here: orientation and step count belong to the caller.
 */
#include "tools/plinth/trackball.h"

#include <algorithm>
#include <cmath>

namespace plinth {

void quat_zero(QUAT* a) { quat_assign(a, 0, 0, 0, 0); }

void quat_identity(QUAT* a) { quat_assign(a, 1, 0, 0, 0); }

void quat_assign(QUAT* a, float w, float x, float y, float z) {
  a->w = w;
  a->x = x;
  a->y = y;
  a->z = z;
}

void quat_add(QUAT* a, const QUAT* b, const QUAT* c) {
  quat_assign(a, b->w + c->w, b->x + c->x, b->y + c->y, b->z + c->z);
}

void quat_sub(QUAT* a, const QUAT* b, const QUAT* c) {
  quat_assign(a, b->w - c->w, b->x - c->x, b->y - c->y, b->z - c->z);
}

void quat_mul(QUAT* a, const QUAT* b, const QUAT* c) {
  // Through locals: `a` may be either operand.
  const float w = b->w * c->w - b->x * c->x - b->y * c->y - b->z * c->z;
  const float x = b->w * c->x + c->w * b->x + b->z * c->y - b->y * c->z;
  const float y = b->w * c->y + c->w * b->y + b->x * c->z - b->z * c->x;
  const float z = b->w * c->z + c->w * b->z + b->y * c->x - b->x * c->y;
  quat_assign(a, w, x, y, z);
}

void quat_mul_real(QUAT* a, float s, const QUAT* b) {
  quat_assign(a, s * b->w, s * b->x, s * b->y, s * b->z);
}

void quat_div_real(QUAT* a, const QUAT* b, float s) {
  quat_assign(a, b->w / s, b->x / s, b->y / s, b->z / s);
}

double quat_norm_sqr(const QUAT* a) {
  return double(a->w) * a->w + double(a->x) * a->x + double(a->y) * a->y + double(a->z) * a->z;
}

float quat_norm(const QUAT* a) { return float(std::sqrt(quat_norm_sqr(a))); }

// Both branches give 0.8 at d = 0.8, so the height has no jump there; at d = 1.6 the second gives
// 0.4.
float project_to_sphere(float x, float y) {
  const float d2 = x * x + y * y;
  const float d = std::sqrt(d2);
  if (d < float(R * ROOT_2_INV)) return std::sqrt(float(R * R) - d2);
  return float(R * R / 2) / d;
}

void simulate_trackball(QUAT* q, float p1x, float p1y, float p2x, float p2y) {
  // Equal points have a zero cross product, and normalising it below would divide by zero.
  if (p1x == p2x && p1y == p2y) {
    quat_identity(q);
    return;
  }
  QUAT p1, p2, a, d;
  quat_assign(&p1, 0, p1x, p1y, project_to_sphere(p1x, p1y));
  quat_assign(&p2, 0, p2x, p2y, project_to_sphere(p2x, p2y));
  quat_mul(&a, &p1, &p2);
  // The real part holds only minus the dot product; what stays is p2 x p1, the axis.
  a.w = 0;
  quat_div_real(&a, &a, quat_norm(&a));
  quat_sub(&d, &p1, &p2);
  // Chord over R serves as the sine of half the turn: 0.5 gives 30 degrees, a turn of 60. The cap
  // keeps asin in its domain.
  const float t = std::min(float(quat_norm(&d) / R), 1.0f);
  quat_assign(q, std::cos(std::asin(t)), a.x * t, a.y * t, a.z * t);
}

void create_rotation_matrix(float m[4][4], const QUAT* q) {
  const float w = q->w, x = q->x, y = q->y, z = q->z;
  const float rows[4][4] = {
      {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (w * y + x * z), 0},
      {2 * (w * z + x * y), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 0},
      {2 * (x * z - w * y), 2 * (w * x + y * z), 1 - 2 * (x * x + y * y), 0},
      {0, 0, 0, 1},
  };
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = rows[r][c];
}

void window_to_trackball(int wx, int wy, float* tx, float* ty) {
  *tx = float(2 * wx - 640) / 640;
  *ty = float(480 - 2 * wy) / 480;
}

void trackball_drag(QUAT* curr, QUAT* last, long* steps, int x1, int y1, int x2, int y2) {
  float p1x, p1y, p2x, p2y;
  window_to_trackball(x1, y1, &p1x, &p1y);
  window_to_trackball(x2, y2, &p2x, &p2y);
  simulate_trackball(last, p1x, p1y, p2x, p2y);
  // This yields curr last; as the matrix applies the inverse, the newest step acts after the
  // earlier ones.
  quat_mul(curr, last, curr);
  // Rounding moves curr's length away from 1, and the matrix is a pure rotation only at length 1.
  if (++*steps % 97 == 0) quat_div_real(curr, curr, quat_norm(curr));
}

}  // namespace plinth
