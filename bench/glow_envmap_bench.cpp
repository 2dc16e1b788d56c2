// The glow filter with five blur passes (row 0: the reduce, the extract, five four-tap passes and
// the composite at the build's screen size, 800 x 480 by default), as SceneControl runs it after
// pass 4, alone (faces:0) and after two faces of the car's cube map (faces:1). Target: under 3 ms
// a frame for the two together. Each iteration ends with glFinish, so the renderer's part
// counts. Needs the headless X server.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include "car/car_work.h"
#include "core/event.h"
#include "render/dx_matrix.h"
#include "render/envmap.h"
#include "render/glow_filter.h"
#include "render/scene_effect.h"
#include "testsupport/glow_scene.h"
#include "testsupport/scene_host.h"
#include "testsupport/car_work_clear.h"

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
  // The car's task running: its cube map renews two faces a frame.
  testsupport::ClearCarWork(host.Car());
  mxGetUnitMatrix(&host.Car().disp_matrix);
  host.RunTask(EV_CAR01, {nullptr, nullptr, nullptr, nullptr, nullptr}, 0);
  host.RunFrames(2);
  const bool faces = state.range(0) != 0;
  for (auto _ : state) {
    if (faces) Envmap_RenderToCubeMap();
    DispGlowFilter();
    glFinish();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlowFilter)->ArgName("faces")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
