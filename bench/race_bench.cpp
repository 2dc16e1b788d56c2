// A whole race frame, measured: the attract loop's play demo (the player's recorded run on the
// sample course, with that stage's traffic, the head-up display, sky, glow and effects as the
// demo shows them) on the sample data tree, driven through `game_main` unpaced in a window of the
// build's screen size, for kFrames frames from the demo's first running frame. The attract timer
// is topped up so that one demo covers the whole run.
//
// Counters, per run:
//   p50_ms, p99_ms, p999_ms, max_ms  frame wall time (input to the buffer swap) at those percentiles
//   over_pct                         share of frames over the 60 Hz budget of 16.7 ms, in percent
//   logic_ms                         game logic's CPU time a frame: the frame's CPU time on the
//                                    game's thread outside the renderer's share below
//   render_ms                        the renderer's own CPU time a frame: the scene passes up to
//                                    the buffer swap on the game's thread (the software
//                                    rasteriser's own threads are not counted; with
//                                    LP_NUM_THREADS=0 it would be)
//   layer_calls, program_binds, texture_binds, draws   a frame: calls through the program layer,
//                                    program binds reaching the driver, texture binds, draw calls
//   threads                          the rasteriser's threads (LP_NUM_THREADS, as set)
// Targets at 800x480 with 8 threads: p99_ms at or under 16.7, logic_ms at or under 2; with 2
// threads p99_ms at or under 33. scripts/race_bench.sh builds the release configuration and runs
// every screen size with 8 and 2 threads. Needs a display (DISPLAY); run from anywhere: the tree
// is written to a temporary folder, which becomes the working directory.
#include <benchmark/benchmark.h>

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"
#include "core/build_settings.h"
#include "core/event.h"
#include "core/game_main.h"
#include "core/mode.h"
// The layer's call count only: this file defines the GL library's own names, not the layer's.
#define NVGL_NO_REDIRECT
#include "bench/game_bench.h"
#include "platform/gl/nvgl.h"
#include "race/race.h"
#include "race/testing.h"
#include "testsupport/temp_dir.h"

// ---------------------------------------------------------------------------------------------
// The driver calls counted: this program's own definitions stand in front of the GL library's
// (the game's libraries are linked into it) and pass every call on.
// ---------------------------------------------------------------------------------------------

namespace {

uint64_t g_texture_binds = 0, g_program_binds = 0, g_draws = 0;

template <typename F>
F Next(const char* name) {
  static_assert(sizeof(F) == sizeof(void*), "function pointer");
  void* sym = dlsym(RTLD_NEXT, name);
  if (!sym) {
    std::fprintf(stderr, "race_bench: the GL library has no %s\n", name);
    std::abort();
  }
  F f;
  __builtin_memcpy(&f, &sym, sizeof f);
  return f;
}

}  // namespace

extern "C" {

void glBindTexture(GLenum target, GLuint texture) {
  static const auto next = Next<void (*)(GLenum, GLuint)>("glBindTexture");
  ++g_texture_binds;
  next(target, texture);
}

void glBindProgramARB(GLenum target, GLuint program) {
  static const auto next = Next<void (*)(GLenum, GLuint)>("glBindProgramARB");
  ++g_program_binds;
  next(target, program);
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  static const auto next = Next<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
  ++g_draws;
  next(mode, first, count);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  static const auto next = Next<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
  ++g_draws;
  next(mode, count, type, indices);
}

void glBegin(GLenum mode) {
  static const auto next = Next<void (*)(GLenum)>("glBegin");
  ++g_draws;
  next(mode);
}

}  // extern "C"

namespace {

constexpr int kFrames = 3600;
constexpr double kBudgetMs = 1000.0 / 60.0;
constexpr int32_t kTimerFloor = 600;  // the attract timer is set back to its start below this

int64_t ClockUs(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool Boot(benchmark::State& state) {
  static testsupport::TempDir tree;
  if (!gamebench::StartOnSampleTree(state, "race_bench", tree)) return false;
  // The game's frame takes the window's events; the window itself shows only what it draws.
  glutDisplayFunc([] {});
  return true;
}

bool DemoOpen() { return GetCurrentMode() == MODE_ADVERTISE && GetAdvMode() == 2 && CheckEventOpen(EV_ADV) == 2; }
bool Running() { return GetAdvDemoViewForTest().progress == 22; }

double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const size_t i = std::min(sorted.size() - 1, size_t(p * double(sorted.size() - 1) + 0.5));
  return sorted[i];
}

struct FrameSample {
  double wall_ms, logic_ms, render_ms;
};

// One frame as the game's loop runs it; the renderer's share is the scene passes and the swap.
int64_t g_drawn_cpu_us = 0;
void DrawnMark() { g_drawn_cpu_us = ClockUs(CLOCK_THREAD_CPUTIME_ID); }

FrameSample MeasuredFrame() {
  const int64_t wall0 = ClockUs(CLOCK_MONOTONIC), cpu0 = ClockUs(CLOCK_THREAD_CPUTIME_ID);
  RacerFrameOf(game_main, DrawnMark);
  const int64_t wall1 = ClockUs(CLOCK_MONOTONIC), cpu1 = ClockUs(CLOCK_THREAD_CPUTIME_ID);
  const ScenePassTimes& s = GetScenePassTimes();
  const int64_t render = (s.cpu_end_us - s.cpu_begin_us) + (cpu1 - g_drawn_cpu_us);
  return {(wall1 - wall0) / 1000.0, (cpu1 - cpu0 - render) / 1000.0, render / 1000.0};
}

void BM_RaceDemo(benchmark::State& state) {
  if (!Boot(state)) return;
  // The next replay kind of attract step 2 is the player's run (kind 0).
  SetAdvSousaType(3);
  for (int f = 0; f < 20000 && !DemoOpen(); ++f) RacerFrame();
  for (int f = 0; f < 5000 && DemoOpen() && !Running(); ++f) RacerFrame();
  if (!Running() || GetAdvDemoViewForTest().sousa_type != 0) {
    state.SkipWithError("the play demo did not reach its running step");
    return;
  }
  std::vector<FrameSample> frames;
  frames.reserve(kFrames);
  uint64_t calls = 0, programs = 0, textures = 0, draws = 0;
  for (auto _ : state) {
    const uint64_t calls0 = nvglCallCount(), programs0 = g_program_binds, textures0 = g_texture_binds,
                   draws0 = g_draws;
    double total_ms = 0;
    while (int(frames.size()) < kFrames && Running()) {
      if (GetCtrlTimer() < kTimerFloor) SetCtrlTimer(2700);
      frames.push_back(MeasuredFrame());
      total_ms += frames.back().wall_ms;
    }
    calls = nvglCallCount() - calls0;
    programs = g_program_binds - programs0;
    textures = g_texture_binds - textures0;
    draws = g_draws - draws0;
    state.SetIterationTime(total_ms / 1000.0);
  }
  if (int(frames.size()) < kFrames) {
    state.SkipWithError("the demo ended before the run did");
    return;
  }
  std::vector<double> wall;
  double logic = 0, render = 0;
  int over = 0;
  for (const FrameSample& f : frames) {
    wall.push_back(f.wall_ms);
    logic += f.logic_ms;
    render += f.render_ms;
    over += f.wall_ms > kBudgetMs;
  }
  std::sort(wall.begin(), wall.end());
  const double n = double(frames.size());
  state.counters["frames"] = n;
  state.counters["p50_ms"] = Percentile(wall, 0.50);
  state.counters["p99_ms"] = Percentile(wall, 0.99);
  state.counters["p999_ms"] = Percentile(wall, 0.999);
  state.counters["max_ms"] = wall.back();
  state.counters["over_pct"] = 100.0 * over / n;
  state.counters["logic_ms"] = logic / n;
  state.counters["render_ms"] = render / n;
  state.counters["layer_calls"] = double(calls) / n;
  state.counters["program_binds"] = double(programs) / n;
  state.counters["texture_binds"] = double(textures) / n;
  state.counters["draws"] = double(draws) / n;
  const char* threads = std::getenv("LP_NUM_THREADS");
  state.counters["threads"] = threads ? std::atof(threads) : -1;
  state.SetLabel(std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight));
}
// One demo a process: start-up happens once.
BENCHMARK(BM_RaceDemo)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return gamebench::Main(argc, argv); }
