// One display-phase frame of gleaner_show's screen mode: three lit tori of 58 x 58, one 4 MB heap
// block taken and written, and the texts at 640 x 480. Target on llvmpipe: under 8 ms. Needs the
// headless X server (DISPLAY).
#include <benchmark/benchmark.h>

#include <GL/freeglut.h>

#include "board/am_timer.h"
#include "testsupport/gl_env.h"
#include "testsupport/temp_dir.h"
#include "tools/gleaner/show/demo_mode.h"

namespace {

void BM_GleanerShowFrame(benchmark::State& state) {
  if (!testsupport::EnsureGL()) {
    state.SkipWithError("no display");
    return;
  }
  testsupport::ResizeGLWindow(640, 480);
  DemoDraw draw;
  draw.Init();
  draw.UpdateWindowSize();
  testsupport::BoardRoot root;  // no partition
  SetDefaultCollectType();
  CollectType.m_CollectSize = 1;
  CollectType.m_MallocSize = 64;  // a short start-up measurement; the blocks keep their size
  DEMOMODE mode;
  mode.m_MainLoopTime = 16667;
  mode.m_demomode = 1;
  amTimerGet(&mode.m_RenderStartTime);
  mode.Server();
  glFinish();
  for (auto _ : state) {
    // Held in the display phase however long the run.
    state.PauseTiming();
    mode.m_demomode = 1;
    amTimerGet(&mode.m_RenderStartTime);
    state.ResumeTiming();
    mode.Server();
    glFinish();
  }
}
BENCHMARK(BM_GleanerShowFrame)->Unit(benchmark::kMillisecond);

}  // namespace
