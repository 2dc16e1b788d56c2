// The rigid-body integrator shared by the player's car and the pushable course objects.
//
// Sections:
//   1. records (RIGID_BODY, FACE_WORK, COLI_POINT)
//   2. forces and the step
//   3. faces: collision tests, push-out, contact point and contact force
//
// Callers add forces during a frame and step the body once a frame with the fixed time step. Every
// function works through the matrix stack (push, load the body's matrix, compute, pop) and leaves
// the stack as it found it. Forces are in kilogram-force and masses in kilograms, as in the rest
// of the car physics.
#pragma once

#include <cstdint>

#include "render/dx_math.h"

// The fixed physics step: 60.2 steps a second.
extern const float delta_time;

// ---------------------------------------------------------------------------------------------
// 1. Records
// ---------------------------------------------------------------------------------------------

struct RIGID_BODY {
  int32_t active;              // zero: the step functions leave the body alone
  alignas(16) _D3DMATRIX matrix;  // body to world (row vectors); row 3 is the position
  _D3DVECTOR3 ang_vel;         // radians a second, body frame
  _D3DVECTOR3 vel;             // units a second, world frame
  _D3DVECTOR3 torque;          // the frame's torque sum, body frame
  _D3DVECTOR3 force;           // the frame's force sum, world frame
  _D3DVECTOR3 ang_mom;         // angular velocity times inertia, per axis
  _D3DVECTOR3 mom;             // velocity times mass
  float mass, inv_mass;
  _D3DVECTOR3 inertia;         // diagonal of the inertia tensor, body frame
  _D3DVECTOR3 inv_inertia;
  float restitution;           // bounce factor of the contact force
  float friction;              // Coulomb factor of the contact force
  _D3DVECTOR3 accel;           // the frame's extra linear acceleration (gravity), world frame
  _D3DVECTOR3 ang_accel;       // the frame's extra angular acceleration, body frame
  // ActionForce turns about this body-frame point; SetForceSI, GetColiPos and GetColiForce add
  // only its y to body-frame points.
  _D3DVECTOR3 cg;
};

// A ground or wall face: a unit normal, the plane raised by 0.01 along it (the test plane: a point
// just above the surface already counts as touching) and the plane itself (the push-out plane).
struct FACE_WORK {
  _D3DVECTOR3 normal;
  _D3DVECTOR3 test_pos;
  _D3DVECTOR3 push_pos;
};

enum { kColiPointMax = 26 };

// A body's collision points. Checks answer bit masks, bit i for point i; a count outside 0 to 26
// is taken as the nearest of the two.
struct COLI_POINT {
  int32_t count;
  _D3DVECTOR3 pos[kColiPointMax];    // body frame
  _D3DVECTOR3 world[kColiPointMax];  // world frame, rewritten by every check
};

// ---------------------------------------------------------------------------------------------
// 2. Forces and the step
// ---------------------------------------------------------------------------------------------

// Identity matrix, active, at rest with no forces, unit mass and inertia, centre of gravity 0;
// restitution and friction are left to the owner.
void InitRigidBody(RIGID_BODY* body);
// A world force at a world point: the force sum grows by it and the torque sum by its moment
// about the body origin raised by the centre of gravity's y.
void SetForceSI(RIGID_BODY* body, const _D3DVECTOR3* force, const _D3DVECTOR3* point);
// The force to the force sum, and the moment of a second world vector at the point to the torque.
void SetForceSI2(RIGID_BODY* body, const _D3DVECTOR3* force, const _D3DVECTOR3* vec,
                 const _D3DVECTOR3* point);
// An acceleration in g at a world point: flags bit 0 adds it to the force sum, bit 1 its moment
// to the torque sum.
void SetForce_obsolete(RIGID_BODY* body, const float* accel_g, const _D3DVECTOR3* point,
                       uint32_t flags);
// One step of an active body, turning about the centre of gravity; clears the frame's sums.
void ActionForce(RIGID_BODY* body);
// One step with the advance scaled by rate and the turn by min(rate, 1.25), about the origin.
void ActionForce2(RIGID_BODY* body, float rate);
// World velocity of a body-frame point.
void CalcPosVelocity(const RIGID_BODY* body, const _D3DVECTOR3* point, _D3DVECTOR3* out);

// ---------------------------------------------------------------------------------------------
// 3. Faces
// ---------------------------------------------------------------------------------------------

// Mask of the points behind the face's test plane (the world copies are rewritten).
uint32_t CheckCollision(const RIGID_BODY* body, const FACE_WORK* face, COLI_POINT* points);
// The same mask, and how far the deepest of them lies below the push-out plane (0 when none).
uint32_t CheckCollision2(const RIGID_BODY* body, const FACE_WORK* face, COLI_POINT* points,
                         float* depth);
// CheckCollision2, then the body moves out along the normal by the depth.
uint32_t PushOutpos(RIGID_BODY* body, const FACE_WORK* face, COLI_POINT* points, float* depth);
uint32_t PushOutposMat(RIGID_BODY* body, const FACE_WORK* face, COLI_POINT* points, float* depth);
// The contact point of the masked points that lie against the world direction, weighted by how
// far they lie along it; 0 and the zero vector when none does.
int32_t GetColiPos(const RIGID_BODY* body, const _D3DVECTOR3* dir, const COLI_POINT* points,
                   uint32_t mask, _D3DVECTOR3* out);
// The contact force at a world point of a face with the given normal: the body's momentum (and
// the turn of its angular momentum at the point) stopped along the normal with restitution, the
// part along the face cut to friction times the normal part.
void GetColiForce(const RIGID_BODY* body, const _D3DVECTOR3* normal, const _D3DVECTOR3* point,
                  _D3DVECTOR3* out);
