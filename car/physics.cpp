// The rigid-body integrator.
//
// Sections:
//   1. small helpers
//   2. forces and the step
//   3. faces
#include "car/physics.h"

#include <algorithm>
#include <cmath>

#include "render/dx_matrix.h"

const float delta_time = 1.0f / 60.2f;

// ---------------------------------------------------------------------------------------------
// 1. Small helpers
// ---------------------------------------------------------------------------------------------

namespace {

// Holds the body's matrix on the stack for the life of the object.
class BodyFrame {
 public:
  explicit BodyFrame(const RIGID_BODY* body) { mxPushLoadMatrix(&body->matrix); }
  ~BodyFrame() { mxPopMatrix(); }
  // A copy would pop the stack a second time and take away a matrix that belongs to the caller.
  BodyFrame(const BodyFrame&) = delete;
  BodyFrame& operator=(const BodyFrame&) = delete;
};

// A count of -3 gives 0 and 40 gives 26, which keeps the loops inside the arrays and the mask
// shifts below 32 bits.
int PointCount(const COLI_POINT* points) {
  return std::min<int>(std::max<int>(points->count, 0), kColiPointMax);
}

void AddScaled(_D3DVECTOR3* a, const _D3DVECTOR3& v, float s) {
  a->x += v.x * s;
  a->y += v.y * s;
  a->z += v.z * s;
}

// torque += (point in the body frame, raised by cg_y) x (world vector in the body frame).
// The body's matrix must be on the stack.
void AddMoment(RIGID_BODY* body, const _D3DVECTOR3* point, const _D3DVECTOR3* vec, float cg_y) {
  _D3DVECTOR3 r, v, m;
  mxCalcInvertPoint(&r, point);
  r.y += cg_y;
  mxCalcInvertVector(&v, vec);
  mxOuterProduct(&m, &r, &v);
  mxAddVector(&body->torque, &m);
}

void Translate(RIGID_BODY* body, const _D3DVECTOR3& d) {
  body->matrix._41 += d.x;
  body->matrix._42 += d.y;
  body->matrix._43 += d.z;
}

// Steps 1, 2, 4 and 5 of a step around the turn that the callers do their own way.
template <typename Turn>
void Step(RIGID_BODY* body, float advance, Turn turn) {
  // The force and torque sums of an inactive body are not cleared, as the clearing comes at the
  // end.
  if (!body->active) return;
  _D3DVECTOR3 a = body->accel;
  AddScaled(&a, body->force, body->inv_mass);
  // The velocity is updated first and the new one moves the body. The advance factor stretches the
  // move alone, not the velocity that is kept.
  AddScaled(&body->vel, a, delta_time);
  Translate(body, {body->vel.x * delta_time * advance, body->vel.y * delta_time * advance,
                   body->vel.z * delta_time * advance});

  const _D3DVECTOR3 t = body->torque, ii = body->inv_inertia, aa = body->ang_accel;
  body->ang_vel.x += (ii.x * t.x + aa.x) * delta_time;
  body->ang_vel.y += (ii.y * t.y + aa.y) * delta_time;
  body->ang_vel.z += (ii.z * t.z + aa.z) * delta_time;

  // A body that hardly spins has no usable axis; the limit also avoids a division by zero.
  const float w = mxScalar(&body->ang_vel);
  if (w > 1e-8f) {
    _D3DVECTOR3 axis;
    mxScaleVector(&axis, &body->ang_vel, 1.0f / w);
    mxPushLoadMatrix(&body->matrix);
    turn(axis, w * delta_time);
    mxGetMatrix(&body->matrix);
    mxPopMatrix();
  }

  // Both momenta are rebuilt from the new velocities because GetColiForce reads them. Code that
  // changes vel between steps has to refresh mom itself.
  body->ang_mom = {body->ang_vel.x * body->inertia.x, body->ang_vel.y * body->inertia.y,
                   body->ang_vel.z * body->inertia.z};
  mxScaleVector(&body->mom, &body->vel, body->mass);
  body->force = body->torque = body->accel = body->ang_accel = _D3DVECTOR3{0, 0, 0};
}

void RotateAbout(const _D3DVECTOR3& axis, float angle) {
  mxRotateAxeSC(&axis, std::sin(angle), std::cos(angle));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Forces and the step
// ---------------------------------------------------------------------------------------------

void InitRigidBody(RIGID_BODY* body) {
  // These two are read before the wipe and put back after it, so the owner must have set or zeroed
  // them before the call.
  const float restitution = body->restitution, friction = body->friction;
  *body = RIGID_BODY{};
  mxGetUnitMatrix(&body->matrix);
  body->active = 1;
  body->mass = body->inv_mass = 1.0f;
  body->inertia = body->inv_inertia = _D3DVECTOR3{1.0f, 1.0f, 1.0f};
  body->restitution = restitution;
  body->friction = friction;
}

void SetForceSI(RIGID_BODY* body, const _D3DVECTOR3* force, const _D3DVECTOR3* point) {
  mxAddVector(&body->force, force);
  BodyFrame frame(body);
  AddMoment(body, point, force, body->cg.y);
}

// The two vectors may differ, so the push and the turn can be set apart; the lever is taken from
// the body origin without the cg height.
void SetForceSI2(RIGID_BODY* body, const _D3DVECTOR3* force, const _D3DVECTOR3* vec,
                 const _D3DVECTOR3* point) {
  mxAddVector(&body->force, force);
  BodyFrame frame(body);
  AddMoment(body, point, vec, 0.0f);
}

void SetForce_obsolete(RIGID_BODY* body, const float* accel_g, const _D3DVECTOR3* point,
                       uint32_t flags) {
  const float g = 9.80665f;
  const _D3DVECTOR3 f{accel_g[0] * g, accel_g[1] * g, accel_g[2] * g};
  if (flags & 1) mxAddVector(&body->force, &f);
  if (flags & 2) {
    BodyFrame frame(body);
    AddMoment(body, point, &f, 0.0f);
  }
}

void ActionForce(RIGID_BODY* body) {
  // Stack operations multiply in front, so the last one acts first on a body point: the point is
  // moved by -cg, turned and moved back, then placed by the old matrix.
  Step(body, 1.0f, [body](const _D3DVECTOR3& axis, float angle) {
    mxTranslateV(&body->cg);
    RotateAbout(axis, angle);
    mxTranslateNV(&body->cg);
  });
}

void ActionForce2(RIGID_BODY* body, float rate) {
  // At rate 2 the body moves twice as far but turns only 1.25 times as much.
  const float turn_rate = std::min(rate, 1.25f);
  Step(body, rate, [turn_rate](const _D3DVECTOR3& axis, float angle) {
    RotateAbout(axis, angle * turn_rate);
  });
}

void CalcPosVelocity(const RIGID_BODY* body, const _D3DVECTOR3* point, _D3DVECTOR3* out) {
  _D3DVECTOR3 spin;
  // The spin is worked out in the body frame, where ang_vel is kept, then turned to the world
  // before the world velocity is added.
  mxOuterProduct(&spin, &body->ang_vel, point);
  BodyFrame frame(body);
  mxCalcVector(out, &spin);
  mxAddVector(out, &body->vel);
}

// ---------------------------------------------------------------------------------------------
// 3. Faces
// ---------------------------------------------------------------------------------------------

uint32_t CheckCollision(const RIGID_BODY* body, const FACE_WORK* face, COLI_POINT* points) {
  float depth;
  return CheckCollision2(body, face, points, &depth);
}

uint32_t CheckCollision2(const RIGID_BODY* body, const FACE_WORK* face, COLI_POINT* points,
                         float* depth) {
  const int n = PointCount(points);
  {
    BodyFrame frame(body);
    mxCalcPoints(points->world, points->pos, n);
  }
  uint32_t mask = 0;
  float deepest = 0.0f;
  for (int i = 0; i < n; ++i) {
    _D3DVECTOR3 d;
    mxSubVector3op(&d, &points->world[i], &face->test_pos);
    // The mask and the depth use different planes: a point 0.005 above the surface is behind the
    // test plane and sets its bit, but adds no depth. A point exactly on the test plane does not
    // count.
    if (mxInnerProduct(&d, &face->normal) >= 0.0f) continue;
    mask |= 1u << i;
    mxSubVector3op(&d, &points->world[i], &face->push_pos);
    deepest = std::min(deepest, mxInnerProduct(&d, &face->normal));
  }
  *depth = std::fabs(deepest);
  return mask;
}

uint32_t PushOutpos(RIGID_BODY* body, const FACE_WORK* face, COLI_POINT* points, float* depth) {
  const uint32_t mask = CheckCollision2(body, face, points, depth);
  _D3DVECTOR3 d;
  mxScaleVector(&d, &face->normal, *depth);
  Translate(body, d);
  return mask;
}

uint32_t PushOutposMat(RIGID_BODY* body, const FACE_WORK* face, COLI_POINT* points, float* depth) {
  return PushOutpos(body, face, points, depth);
}

// Reads points->world, so a collision check must have filled it first. After PushOutpos it still
// holds the places from before the push.
int32_t GetColiPos(const RIGID_BODY* body, const _D3DVECTOR3* dir, const COLI_POINT* points,
                   uint32_t mask, _D3DVECTOR3* out) {
  _D3DVECTOR3 v;
  {
    BodyFrame frame(body);
    mxCalcInvertVector(&v, dir);
  }
  _D3DVECTOR3 sum{0, 0, 0};
  float weight = 0.0f;
  const int n = PointCount(points);
  for (int i = 0; i < n; ++i) {
    if (!(mask & (1u << i))) continue;
    _D3DVECTOR3 p = points->pos[i];
    p.y += body->cg.y;
    const float s = mxInnerProduct(&v, &p);
    // Points level with the centre or on the far side are left out, so the weights are negative
    // and the signs cancel in the division: weights -1 and -3 give a quarter and three quarters.
    if (s >= -0.001f) continue;
    AddScaled(&sum, points->world[i], s);
    weight += s;
  }
  if (weight == 0.0f) {
    *out = {0, 0, 0};
    return 0;
  }
  mxScaleVector(out, &sum, 1.0f / weight);
  return 1;
}

void GetColiForce(const RIGID_BODY* body, const _D3DVECTOR3* normal, const _D3DVECTOR3* point,
                  _D3DVECTOR3* out) {
  _D3DVECTOR3 u{0, 0, 0};
  {
    BodyFrame frame(body);
    _D3DVECTOR3 r;
    mxCalcInvertPoint(&r, point);
    r.y += body->cg.y;
    const float rl = mxScalar(&r), ll = mxScalar(&body->ang_mom);
    // Without a lever or a spin the turn has no direction and its length could divide by zero, so
    // only the linear momentum counts.
    if (rl >= 0.0001f && ll >= 0.0001f) {
      _D3DVECTOR3 turn;
      mxOuterProduct(&turn, &body->ang_mom, &r);
      mxScaleUnitVector(&turn, &turn, ll / rl * 0.6f);
      mxCalcVector(&u, &turn);
    }
  }
  mxAddVector(&u, &body->mom);
  // Turns momentum into the force that would stop 0.6 of it in one step: 100 becomes about 3612.
  mxScaleVector(&u, &u, 0.6f / delta_time);

  // l is positive when the body moves into the face. Adding the normal times l leaves the part of
  // u along the face, which is then reversed to oppose the slide.
  float l = -mxInnerProduct(normal, &u);
  _D3DVECTOR3 t = u;
  AddScaled(&t, *normal, l);
  mxScaleVector(&t, &t, -1.0f);
  const float limit = std::fabs(l) * body->friction;
  if (mxScalar(&t) > limit) mxScaleUnitVector(&t, &t, limit);

  // Restitution comes after the friction limit, so a bouncier body does not grip more: with l
  // 1000, friction 0.5 and restitution 0.2 the limit stays 500 and the normal force is 1200.
  l *= 1.0f + body->restitution;
  mxScaleVector(out, normal, l);
  mxAddVector(out, &t);
}
