// Swinging strands and the flag cloth, per frame: one character's 16 strands of two joints, each
// joint with a three-sphere list, stepped and turned into segment matrices; and the flag's step
// with its drawing normals.
#include <benchmark/benchmark.h>

#include <vector>

#include "chara/cloth.h"
#include "chara/osage.h"
#include "render/dx_matrix.h"

namespace {

void BM_CharacterStrands(benchmark::State& state) {
  mxInitMatrix();
  std::vector<TAGosg_root> roots(16);
  std::vector<TAGosg_joint> joints(2);
  for (auto& j : joints) j.length = 0.08f;
  // Three spheres plus the kOsgColiEnd entry that closes the list; both joints point at this same
  // array.
  const OSG_COLI spheres[4] = {{kOsgColiSphere, {0.05f, -0.1f, 0.02f}, 0.15f, {0, 0}},
                               {kOsgColiSphere, {-0.05f, -0.12f, 0.0f}, 0.12f, {0, 0}},
                               {kOsgColiSphere, {0.0f, 0.26f, 0.37f}, 0.25f, {0, 0}},
                               {kOsgColiEnd, {0, 0, 0}, 0, {0, 0}}};
  const OSG_COLI* lists[2] = {spheres, spheres};
  // One matrix per joint: 16 strands of 2 joints need 32, so this size must follow the strand and
  // joint counts.
  _D3DMATRIX out[32];
  OSAGE::SetMatrixPtr(out);
  std::vector<OSAGE> strands(16);
  for (int s = 0; s < 16; ++s) {
    // Roots differ per strand: the first triple steps by 0.01 and the second by 0.3, giving strand
    // 15 the values 0.15 and 4.5. All strands share the one joints array.
    roots[size_t(s)] = TAGosg_root{0, 0, 2, {0.01f * float(s), 0, 0}, {0, 0.3f * float(s), -1.2f}};
    strands[size_t(s)].Init(&roots[size_t(s)], joints.data());
    strands[size_t(s)].SetForce(0.002f);
    strands[size_t(s)].SetColi(lists);
  }
  float t = 0;
  for (auto _ : state) {
    // The parent matrix turns a little further each iteration, by 0.3 * 0.05 = 0.015, so the
    // strands are stepped under a moving parent. The push and pop balance within the iteration.
    t += 0.05f;
    mxPushUnitMatrix();
    mxRotateY(0.3f * t);
    mxTranslate(0, 1.5f, 0);
    for (OSAGE& o : strands) o.Calc();
    mxPopMatrix();
    benchmark::DoNotOptimize(out[31]);
  }
  state.SetLabel("one character's frame");
}
BENCHMARK(BM_CharacterStrands)->Unit(benchmark::kMicrosecond);

void BM_FlagStepAndNormals(benchmark::State& state) {
  mxInitMatrix();
  flagman_cloth_init();
  float t = 0;
  for (auto _ : state) {
    t += 0.05f;
    mxPushUnitMatrix();
    // The angle starts at -1.5 + 0.2 * 0.05 = -1.49 and grows by 0.01 per iteration, so the cloth
    // is stepped under a changing matrix.
    mxRotateZ(-1.5f + 0.2f * t);
    flagman_cloth_ctrl();
    mxPopMatrix();
    benchmark::DoNotOptimize(flagman_cloth_vertex.data());
  }
  // Comes after the loop because each iteration reads flagman_cloth_vertex.
  flagman_cloth_dest();
  state.SetLabel("one frame");
}
BENCHMARK(BM_FlagStepAndNormals)->Unit(benchmark::kMicrosecond);

}  // namespace
