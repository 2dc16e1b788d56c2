// The viewer's trackball: quaternions (real part first) and the mapping of a mouse drag over the
// 640 x 480 window onto a sphere, whose successive steps are multiplied into one orientation.
//
// Products follow one fixed operand order: quat_mul(a, b, c) is the Hamilton product c b, the
// second operand on the left. The trackball and the drag rely on that order.
#pragma once

namespace plinth {

struct QUAT {
  float w, x, y, z;
};
typedef QUAT quat;

void quat_zero(QUAT* a);
void quat_identity(QUAT* a);
void quat_assign(QUAT* a, float w, float x, float y, float z);
void quat_add(QUAT* a, const QUAT* b, const QUAT* c);
void quat_sub(QUAT* a, const QUAT* b, const QUAT* c);
void quat_mul(QUAT* a, const QUAT* b, const QUAT* c);
void quat_mul_real(QUAT* a, float s, const QUAT* b);
void quat_div_real(QUAT* a, const QUAT* b, float s);
double quat_norm_sqr(const QUAT* a);
float quat_norm(const QUAT* a);

// Trackball radius (0.8 x sqrt 2) and 1 / sqrt 2.
constexpr double R = 1.1313708498984762;
constexpr double ROOT_2_INV = 0.70710678118654752;

// Height over the trackball of the point (x, y): the sphere of radius R inside 0.8, the
// hyperbola 0.64 / d outside.
float project_to_sphere(float x, float y);
// Rotation of the drag from p1 to p2 (trackball coordinates) into q.
void simulate_trackball(QUAT* q, float p1x, float p1y, float p2x, float p2y);
// Rows of q's rotation, laid out to be handed to glMultMatrixf as they stand (so the rotation
// applied is the inverse of q's).
void create_rotation_matrix(float m[4][4], const QUAT* q);

// Window point (640 x 480 whatever the real size) to trackball coordinates: -1 to 1 from left to
// right and from bottom to top.
void window_to_trackball(int wx, int wy, float* tx, float* ty);

// One drag step from window point (x1, y1) to (x2, y2): `last` becomes its rotation and `curr`
// takes it on; `steps` counts the steps and every 97th renormalises `curr`.
void trackball_drag(QUAT* curr, QUAT* last, long* steps, int x1, int y1, int x2, int y2);

}  // namespace plinth
