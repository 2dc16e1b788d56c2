// The fixed cost every frame pays for the scene passes: the seven passes into the off-screen
// target with nothing to draw (the scene-environment task running, so environments are applied),
// the empty sprite pass and the copy to the window; and that copy alone. Needs the headless X server (DISPLAY).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include "core/event.h"
#include "core/memory.h"
#include "core/mode.h"
#include "render/dx_matrix.h"
#include "render/scene.h"
#include "render/sysD3DDevice8.h"
#include "testsupport/gl_env.h"
#include "bench/scene_start.h"

namespace {

void BM_EmptySceneFrame(benchmark::State& state) {
  if (!StartSceneOnly(state)) return;
  if (GetSceneFramebufferStatus() != GL_FRAMEBUFFER_COMPLETE_EXT) {
    state.SkipWithError("off-screen frame buffer incomplete");
    return;
  }
  for (auto _ : state) {
    SceneControl();
    glFinish();  // count the GPU's part of the frame, not just the queued calls
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_EmptySceneFrame)->Unit(benchmark::kMicrosecond);

// The copy of the off-screen target to the window alone, as every frame ends.
void BM_CopyToWindow(benchmark::State& state) {
  if (!StartSceneOnly(state)) return;
  if (GetSceneFramebufferStatus() != GL_FRAMEBUFFER_COMPLETE_EXT) {
    state.SkipWithError("off-screen frame buffer incomplete");
    return;
  }
  SceneControl();
  for (auto _ : state) {
    DrawDefaultRenderTarget();
    glFinish();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CopyToWindow)->Unit(benchmark::kMicrosecond);

}  // namespace
