// The boot on the sample data tree as a returning cabinet sees it: the notice marker is there, so
// SYSTEM leads straight to INFO. Frames run unpaced, as fast as this machine draws them.
// Counters: `frames` and `ms` from the first frame after start-up to the frame INFO begins;
// `startup_ms` the start-up itself (every subsystem, the board's node identification and the
// program warm-ups); `total_ms` from the program's start (the window opening; writing the
// sample tree excepted) to the frame INFO begins, the time a cabinet's player waits. Target:
// `total_ms` under 3 seconds.
// Needs a display (the start-up opens the renderer). Run it from anywhere: the tree is written to
// a temporary folder, which becomes the working directory.
#include <benchmark/benchmark.h>

#include <GL/freeglut.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cabinet/cabinet.h"
#include "core/build_settings.h"
#include "core/clock.h"
#include "core/game_main.h"
#include "core/mode.h"
#include "platform/board_root.h"
#include "sound/sound.h"
#include "testsupport/boot_tree.h"
#include "testsupport/temp_dir.h"
#include "bench/game_bench.h"

namespace {

void BM_BootToInfo(benchmark::State& state) {
  testsupport::TempDir tree;
  if (!gamebench::StartOnSampleTree(state, "boot_bench", tree)) return;
  int frames = 0;
  double ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    while (GetCurrentMode() != MODE_INFO && frames < 100000 && !benchstop::Stopped(state)) {
      gamebench::GameFrame();
      ++frames;
    }
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(ms / 1000.0);
    if (state.error_occurred()) break;
  }
  state.counters["frames"] = frames;
  state.counters["startup_ms"] = gamebench::LastStart().subsystems_ms;
  state.counters["total_ms"] = gamebench::LastStart().open_and_start_ms + ms;
  state.counters["ms"] = ms;
  if (GetCurrentMode() != MODE_INFO && !state.error_occurred()) state.SkipWithError("INFO was not reached");
  if (chdir("/") != 0) std::perror("chdir");
}
// One boot a process: start-up happens once.
BENCHMARK(BM_BootToInfo)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return gamebench::Main(argc, argv); }
