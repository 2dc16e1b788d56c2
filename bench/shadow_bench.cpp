// Stencil shadow volumes of a 5,000-triangle caster: the one-time edge build, and the per-frame
// silhouette, the two stencil passes and the darkening, drawn by a task in scene pass 6 into the
// off-screen target of the build's screen size (800 x 480 by default). A frame includes the fixed
// cost of the scene passes (bench/scene_bench.cpp measures that alone). Needs the headless X
// server (DISPLAY).
#include <benchmark/benchmark.h>

#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/scene.h"
#include "render/shadow.h"
#include "render/xmtset.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/scene_host.h"

namespace {

using namespace testsupport;

constexpr int kCasterSet = 188;

bool StartHost(SceneHost* host, benchmark::State& state) {
  if (!host->Start()) {
    state.SkipWithError(host->why().c_str());
    return false;
  }
  XmtModelSet set;
  set.objects.push_back(ManyBoxObject(5000));
  if (!host->LoadModelSet(kCasterSet, set)) {
    state.SkipWithError(host->why().c_str());
    return false;
  }
  return true;
}

void BM_ShadowVolumeEdgeBuild(benchmark::State& state) {
  SceneHost host;
  if (!StartHost(&host, state)) return;
  SHADOWWORK work{};
  for (auto _ : state) {
    alocate_ShadowVolume(xmtMakeId(kCasterSet, 0), &work, 60);
    free_shadow_volume_work(&work);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShadowVolumeEdgeBuild)->Unit(benchmark::kMillisecond);

SHADOWWORK* g_work = nullptr;

void VolumeDisp(void*) {
  const Light* sun = GetLightWorkAddress(1, LIGHT_SUN, 0);
  const _D3DVECTOR3 dir = {sun->direction[0], sun->direction[1], sun->direction[2]};
  mxPushUnitMatrix();
  DrawShadowVolume_Stencil(g_work, &dir);
  DrawShadowVolume_Color(g_work);
  mxPopMatrix();
}

void BM_ShadowVolumeFrame(benchmark::State& state) {
  SceneHost host;
  if (!StartHost(&host, state)) return;
  SHADOWWORK work{};
  if (alocate_ShadowVolume(xmtMakeId(kCasterSet, 0), &work, 60) != SHADOW_OK) {
    state.SkipWithError("no volume");
    return;
  }
  host.PlaceSun(-0.7f, 0.5f);
  g_work = &work;
  host.RunTask(100, {nullptr, nullptr, VolumeDisp, nullptr, nullptr}, 1u << 6);
  for (auto _ : state) host.RunFrames(1);  // ends with glFinish: the GPU's part counts
  state.counters["quad_vertices"] = work.quad_vtx;
  free_shadow_volume_work(&work);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShadowVolumeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
