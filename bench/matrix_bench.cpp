// One million point transforms through the matrix stack's current matrix, against a plain loop
// of the same arithmetic (target: within 1.2x).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "render/dx_matrix.h"

namespace {

constexpr int kPoints = 1000000;

// The fixed seed makes each call return the same sequence, so the three benchmarks transform
// identical points and their times can be compared.
std::vector<_D3DVECTOR3> MakePoints() {
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> d(-100.0f, 100.0f);
  std::vector<_D3DVECTOR3> p(kPoints);
  for (auto& v : p) v = {d(rng), d(rng), d(rng)};
  return p;
}

// Leaves one pushed matrix on the stack, so each caller owes one mxPopMatrix.
void SetUpStack() {
  mxInitMatrix();
  mxPushMatrix();
  mxPerspective(0.87266463f, 800.0f / 480.0f, 0.1f, 4000.0f, 0.0f, 0.0f);
  mxTranslate(1, 2, -30);
  mxRotateY(0.4f);
}

void BM_MxCalcPoint(benchmark::State& state) {
  const auto in = MakePoints();
  std::vector<_D3DVECTOR3> out(kPoints);
  SetUpStack();
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) mxCalcPoint(&out[i], &in[i]);
    // Marks the output as used, so the compiler cannot drop the transforms as dead stores.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  mxPopMatrix();
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_PlainLoop(benchmark::State& state) {
  const auto in = MakePoints();
  std::vector<_D3DVECTOR3> out(kPoints);
  SetUpStack();
  _D3DMATRIX m;
  // The copy is taken before the pop and outside the timed loop, which then reads a local matrix
  // instead of the stack.
  mxGetMatrix(&m);
  mxPopMatrix();
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      const float x = in[i].x, y = in[i].y, z = in[i].z;
      // Points are row vectors, so translation sits in _41 to _43: an identity with _41 = 5 takes
      // (1, 2, 3) to (6, 2, 3) with W = 1.
      const float X = x * m._11 + y * m._21 + z * m._31 + m._41;
      const float Y = x * m._12 + y * m._22 + z * m._32 + m._42;
      const float Z = x * m._13 + y * m._23 + z * m._33 + m._43;
      const float W = x * m._14 + y * m._24 + z * m._34 + m._44;
      // A zero W would divide to infinities or NaN, so such a point becomes the origin.
      if (W == 0.0f) {
        out[i] = {0.0f, 0.0f, 0.0f};
      } else {
        const float inv = 1.0f / W;
        out[i] = {X * inv, Y * inv, Z * inv};
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_MxCalcPoints(benchmark::State& state) {
  const auto in = MakePoints();
  std::vector<_D3DVECTOR3> out(kPoints);
  SetUpStack();
  for (auto _ : state) {
    // One call covers the whole array, where BM_MxCalcPoint pays for a call per point.
    mxCalcPoints(out.data(), in.data(), kPoints);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  mxPopMatrix();
  state.SetItemsProcessed(state.iterations() * kPoints);
}

BENCHMARK(BM_MxCalcPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MxCalcPoints)->Unit(benchmark::kMillisecond);

}  // namespace
