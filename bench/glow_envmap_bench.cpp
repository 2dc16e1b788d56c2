// The glow filter with five blur passes (row 0: the reduce, the extract, five four-tap passes and
// the composite at the build's screen size, 800 x 480 by default), as SceneControl runs it after
// pass 4. Target: under 3 ms a frame together with two faces of the car's cube map. Each
// iteration ends with glFinish, so the renderer's part counts. Needs the headless X server.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include "render/glow_filter.h"
#include "render/scene_effect.h"
#include "testsupport/glow_scene.h"
#include "testsupport/scene_host.h"

namespace {

using namespace testsupport;

void BM_GlowFilter(benchmark::State& state) {
  SceneHost host;
  if (!host.Start()) {
    state.SkipWithError(host.why().c_str());
    return;
  }
  GlowScene scene(host);
  if (!scene.Load() || !GetGlowFilterState().usable) {
    state.SkipWithError("the glow scene or its programs did not load");
    return;
  }
  scene.SetSquares({{0, 0, 0}, {6, 0, 3}, {-8, 0, -4}});
  scene.StartGlow();
  host.RunFrames(2);
  for (auto _ : state) {
    DispGlowFilter();
    glFinish();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlowFilter)->Unit(benchmark::kMillisecond);

}  // namespace
