// The attract loop's first demo replay (attract step 2) on the sample data tree, as a returning
// cabinet plays it: booted to INFO, then frames until step 2's demo opens. BM_AdvDemoLoading: from
// the demo's Init to its running step, in frames and milliseconds, beside the frames its two
// loading pictures play (target: the loading steps finish within the pictures' own length, so
// `frames` equals `picture_frames` give or take a frame). BM_AdvDemoFrame: the logic of a running
// demo frame (the mode, the referee, the replay cars, the camera and the scripted scene: the
// mode and task step of the frame, without its drawing), mean and slowest over 600 frames
// (target: under 2 ms). Frames run unpaced. Needs a display (the start-up opens the renderer).
#include <benchmark/benchmark.h>

#include <GL/freeglut.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/game_bench.h"
#include "cabinet/cabinet.h"
#include "core/build_settings.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/game_main.h"
#include "core/mode.h"
#include "platform/board_root.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/scene.h"
#include "sound/sound.h"
#include "testsupport/boot_tree.h"
#include "testsupport/sample_attract.h"
#include "testsupport/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using gamebench::GameFrame;

bool Boot(benchmark::State& state) {
  if (gamebench::Started()) return true;
  static testsupport::TempDir tree;
  return gamebench::StartOnSampleTree(state, "adv_demo_bench", tree);
}

bool Step2Open() { return GetCurrentMode() == MODE_ADVERTISE && GetAdvMode() == 2 && CheckEventOpen(EV_ADV) == 2; }
bool Running() { return GetAdvDemoViewForTest().progress == 22; }

void BM_AdvDemoLoading(benchmark::State& state) {
  if (!Boot(state) || benchstop::Stopped(state)) return;
  int frames = 0;
  double ms = 0;
  for (auto _ : state) {
    for (int f = 0; f < 20000 && !Step2Open() && !benchstop::Stopped(state); ++f) GameFrame();
    const auto start = Clock::now();
    while (Step2Open() && !Running() && frames < 5000 && !benchstop::Stopped(state)) {
      GameFrame();
      ++frames;
    }
    ms = Ms(Clock::now() - start);
    state.SetIterationTime(ms / 1000.0);
    if (state.error_occurred()) break;
  }
  state.counters["frames"] = frames;
  state.counters["picture_frames"] = 2 * testsupport::kSampleLoadingFrames;
  state.counters["ms"] = ms;
  if (!Running() && !state.error_occurred()) state.SkipWithError("the demo did not reach its running step");
}
BENCHMARK(BM_AdvDemoLoading)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AdvDemoFrame(benchmark::State& state) {
  if (benchstop::Stopped(state)) return;
  if (!Boot(state) || !Running()) {
    state.SkipWithError("no running demo (BM_AdvDemoLoading runs first)");
    return;
  }
  double total = 0, slowest = 0;
  int frames = 0;
  for (auto _ : state) {
    for (int f = 0; f < 600 && Running() && !benchstop::Stopped(state); ++f) {
      benchstop::NextFrame();
      SetFrameStartCpuTime();
      ReadIO();
      CheckCredit();
      const auto start = Clock::now();
      ModeControl();
      EventControl();
      const double ms = Ms(Clock::now() - start);
      SceneControl();
      FileLoad_Ctrl(nullptr);
      glutSwapBuffers();
      total += ms;
      slowest = std::max(slowest, ms);
      ++frames;
    }
    state.SetIterationTime(total / 1000.0);
    if (state.error_occurred()) break;
  }
  state.counters["frames"] = frames;
  state.counters["mean_ms"] = frames ? total / frames : 0;
  state.counters["max_ms"] = slowest;
}
BENCHMARK(BM_AdvDemoFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return gamebench::Main(argc, argv); }
