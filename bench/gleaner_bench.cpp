// One frame of gleaner_full's screen mode with collection on: 128 lit cubes and the whole result
// panel at 640 x 480, with the frame's collection call answered at once. Target on llvmpipe: under
// 8 ms, so the tool's own drawing never makes the late frames it counts. Needs the headless X
// server (DISPLAY).
#include <benchmark/benchmark.h>

#include <GL/freeglut.h>

#include "testsupport/gl_env.h"
#include "testsupport/temp_dir.h"
#include "tools/gleaner/full/demo_mode.h"

namespace {

void BM_GleanerFullFrame(benchmark::State& state) {
  if (!testsupport::EnsureGL()) {
    state.SkipWithError("no display");
    return;
  }
  testsupport::ResizeGLWindow(640, 480);
  DemoDraw draw;
  draw.Init();
  draw.UpdateWindowSize();
  testsupport::BoardRoot root;  // no partition: the cache phase costs no reading
  SetDefaultCollectType();
  CollectType.m_bCollect = 1;
  DEMOMODE mode;
  mode.m_MainLoopTime = 16667;
  mode.Server();
  glFinish();
  for (auto _ : state) {
    mode.Server();
    glFinish();
  }
}
BENCHMARK(BM_GleanerFullFrame)->Unit(benchmark::kMillisecond);

}  // namespace
