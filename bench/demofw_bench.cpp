// One frame of the test mode: the whole game test menu drawn by DemoDraw on a 640 x 480 window,
// each caption pushing the matrices and the lighting state twice (text and shadow). Target on
// llvmpipe: under 2 ms. Needs the headless X server (DISPLAY).
#include <benchmark/benchmark.h>

#include <GL/freeglut.h>

#include <cstring>

#include "cabinet/arcade.h"
#include "testsupport/gl_env.h"
#include "tools/demofw/demofw.h"

namespace {

void BM_GameTestFrame(benchmark::State& state) {
  if (!testsupport::EnsureGL()) {
    state.SkipWithError("no display");
    return;
  }
  testsupport::ResizeGLWindow(640, 480);
  std::memset(&ArcadeContext, 0, sizeof ArcadeContext);
  DemoDraw draw;
  draw.Init();
  draw.UpdateWindowSize();  // as the controller does at the start of a frame
  // Lighting on, as a demonstration screen leaves it, so every text saves and restores it.
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  GAMETEST mode;
  mode.Server();
  glFinish();
  for (auto _ : state) {
    mode.Server();
    glFinish();
  }
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
}
BENCHMARK(BM_GameTestFrame)->Unit(benchmark::kMillisecond);

}  // namespace

