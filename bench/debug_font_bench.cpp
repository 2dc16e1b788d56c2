// The debug overlay at its fullest: 256 lines of 40 characters queued, then flushed at the build's
// screen size. Targets on llvmpipe: queueing under 0.1 ms, the flush under 2 ms (an eighth of a
// frame). Needs the headless X server (DISPLAY) for the flush.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include "debug/debug_font.h"
#include "testsupport/gl_env.h"

namespace {

void Queue256() {
  for (int i = 0; i < 256; ++i)
    debug_fontPrintf(i % 4 * 20, i % 32 + 1, 0xFFFFFFFF, "line %3d: the quick brown fox jumps.", i);
}

void BM_Queue256Lines(benchmark::State& state) {
  for (auto _ : state) {
    debug_fontInit();
    Queue256();
    benchmark::DoNotOptimize(dispFontMng.count);
  }
}
BENCHMARK(BM_Queue256Lines)->Unit(benchmark::kMicrosecond);

void BM_Flush256Lines(benchmark::State& state) {
  if (!testsupport::EnsureGL()) {
    state.SkipWithError("no display");
    return;
  }
  debug_fontInit();
  for (auto _ : state) {
    state.PauseTiming();
    glClear(GL_COLOR_BUFFER_BIT);
    Queue256();
    glFinish();
    state.ResumeTiming();
    debug_fontFlush();
    glFinish();
  }
}
BENCHMARK(BM_Flush256Lines)->Unit(benchmark::kMillisecond);

void BM_FlushEmpty(benchmark::State& state) {
  if (!testsupport::EnsureGL()) {
    state.SkipWithError("no display");
    return;
  }
  debug_fontInit();
  for (auto _ : state) {
    debug_fontFlush();
    glFinish();
  }
}
BENCHMARK(BM_FlushEmpty)->Unit(benchmark::kMicrosecond);

}  // namespace
