// The debug overlay at its fullest: 256 lines of 40 characters queued, then flushed at the build's
// screen size. Targets on llvmpipe: queueing under 0.1 ms, the flush under 2 ms (an eighth of a
// frame). Needs the headless X server (DISPLAY) for the flush.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include "debug/debug_font.h"
#include "testsupport/gl_env.h"

namespace {

// 256 lines of `chars` characters (40: "line nnn: " and 30 more), spread over the screen.
void Queue256(int chars = 40) {
  static const char kText[] = "line %3d: the quick brown fox jumps over the lazy dog";
  for (int i = 0; i < 256; ++i) debug_fontPrintf(i % 4 * 20, i % 32 + 1, 0xFFFFFFFF, "%.*s", chars, kText);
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
  debug_fontFlush();  // the glyph texture is made once, at the first flush
  for (auto _ : state) {
    state.PauseTiming();
    glClear(GL_COLOR_BUFFER_BIT);
    Queue256(static_cast<int>(state.range(0)));
    glFinish();
    state.ResumeTiming();
    debug_fontFlush();
    glFinish();
  }
}
BENCHMARK(BM_Flush256Lines)->Arg(40)->Arg(1)->Unit(benchmark::kMillisecond);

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
