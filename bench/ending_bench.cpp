// An ending frame at the build's screen size: the scene passes 2 to 6 into the ending's colour and
// depth textures, the reduced picture's filter after pass 6 and the sprite pass that shows it, then
// the copy to the window. Mean and 99th percentile of the frame (target: 99th percentile under
// 16.7 ms on the software renderer). Needs the headless X server (DISPLAY).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/event.h"
#include "core/memory.h"
#include "core/mode.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "render/scene.h"
#include "render/sysD3DDevice8.h"
#include "sprite/sprite.h"
#include "testsupport/gl_env.h"
#include "bench/scene_start.h"

namespace {

void BM_EndingFrame(benchmark::State& state) {
  if (!StartSceneOnly(state)) return;
  EndingAS_Init();
  if (GetEndingColourTexture() == 0) {
    state.SkipWithError("the ending's textures cannot be made");
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    SceneControl();
    glFinish();  // count the GPU's part of the frame, not just the queued calls
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  EndingAS_Dest();
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  state.counters["mean_ms"] = ms.empty() ? 0.0 : sum / double(ms.size());
  state.counters["p99_ms"] = ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_EndingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
