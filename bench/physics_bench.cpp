// A thousand rigid bodies, each given a force, stepped and pushed out of a ground face with 26
// collision points, as course objects and the player's car do once a frame (time per body).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "car/physics.h"
#include "render/dx_matrix.h"

namespace {

constexpr int kBodies = 1000;

void BM_RigidBodyStepAndFace(benchmark::State& state) {
  mxInitMatrix();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<RIGID_BODY> bodies(kBodies);
  std::vector<COLI_POINT> points(kBodies);
  for (int b = 0; b < kBodies; ++b) {
    InitRigidBody(&bodies[b]);
    bodies[b].friction = 0.8f;
    bodies[b].restitution = 0.1f;
    bodies[b].matrix._42 = 0.5f + 0.1f * d(rng);
    bodies[b].ang_vel = {0.2f * d(rng), 0.2f * d(rng), 0.2f * d(rng)};
    points[b].count = kColiPointMax;
    for (auto& p : points[b].pos) p = {d(rng), d(rng), d(rng)};
  }
  const FACE_WORK ground{{0, 1, 0}, {0, 0.01f, 0}, {0, 0, 0}};
  const _D3DVECTOR3 push{0.1f, 0, 0};
  for (auto _ : state) {
    for (int b = 0; b < kBodies; ++b) {
      RIGID_BODY* body = &bodies[b];
      body->accel = {0, -9.80665f, 0};
      float depth;
      const uint32_t mask = PushOutpos(body, &ground, &points[b], &depth);
      _D3DVECTOR3 at, f;
      if (GetColiPos(body, &ground.normal, &points[b], mask, &at)) {
        GetColiForce(body, &ground.normal, &at, &f);
        SetForceSI(body, &f, &at);
      }
      SetForceSI(body, &push, &points[b].world[0]);
      ActionForce(body);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_RigidBodyStepAndFace)->Unit(benchmark::kMicrosecond);

}  // namespace
