// The race start on the sample data tree: frames and wall time from the first frame of START to
// the first frame of GAME, after a coin-up and the start button carried the game through the menu
// and the selection. START holds its loading screen for at least 180 frames and then counts down
// 120; anything beyond those 300 frames is loading that outlasted the minimum. Frames run unpaced,
// so the wall time is what the loading and the loading screen cost.
// Needs a display (the start-up opens the renderer). One measured pass a process: the race start
// happens once per coin-up. SIGINT, SIGTERM and SIGHUP end it in order after the frame they come in
// (bench/bench_stop.h).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_stop.h"
#include "core/build_settings.h"
#include "core/clock.h"
#include "core/game_main.h"
#include "core/mode.h"
#include "debug/debug_font.h"
#include "testsupport/boot_tree.h"
#include "testsupport/temp_dir.h"

namespace {

bool g_started = false;
// Both outlive the benchmark: shutdown leaves its marker below the board root.
testsupport::TempDir* g_dir = nullptr;
testsupport::BoardRoot* g_root = nullptr;

// The sample tree in a temporary directory that is the working directory, a board that has shown
// its notice before (the boot goes straight to INFO) and an input script with one coin and the
// start button held on INFO.
bool StartOnce(testsupport::TempDir& dir, testsupport::BoardRoot& root) {
  static bool tried = false;
  if (tried) return g_started;
  tried = true;
  if (!std::getenv("DISPLAY")) return false;
  const std::string data = dir.path() + "/sample-data";
  if (!testsupport::BuildSampleTree(data)) return false;
  if (symlink(RACER_BUILD_DIR "/shader", (data + "/shader").c_str()) != 0) return false;
  if (!testsupport::WriteFileBytes(root.path() + "/var/tmp/warning", {})) return false;
  const std::string script = "60 0 coin1=1\n80-300 0x10\n";
  const std::string script_path = dir.path() + "/in.txt";
  if (!testsupport::WriteFileBytes(script_path, std::vector<uint8_t>(script.begin(), script.end()))) return false;
  setenv("RACER_INPUT_SCRIPT", script_path.c_str(), 1);
  setenv("RACER_UNPACED", "1", 1);
  if (chdir(data.c_str()) != 0) return false;

  setenv("RACER_AUDIO", "null", 1);  // no output device: the start's sound work still runs
  int argc = 1;
  char name[] = "race_start_bench";
  char* argv[] = {name, nullptr};
  RacerOpenDisplay(&argc, argv);
  RacerStartSubsystems();
  debug_fontInit();
  InitCalcCpuTime();
  g_started = true;
  return true;
}

// Frames of game logic until `mode` is current; false after `limit` or on a stop signal (the
// benchmark then marked stopped).
bool RunUntilMode(benchmark::State& state, MainMode mode, int limit, int* frames) {
  for (*frames = 0; *frames < limit; ++*frames) {
    if (GetCurrentMode() == mode) return true;
    if (RacerFrame() != 0 || benchstop::Stopped(state)) return false;
  }
  return GetCurrentMode() == mode;
}

void BM_RaceStart(benchmark::State& state) {
  if (!StartOnce(*g_dir, *g_root)) {
    state.SkipWithError("needs a display (DISPLAY) and a writable temporary directory");
    return;
  }
  int to_start = 0;
  if (!RunUntilMode(state, MODE_START, 2000, &to_start)) {
    if (!state.error_occurred()) state.SkipWithError("the coin-up did not reach START");
    return;
  }
  int start_frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool game = RunUntilMode(state, MODE_GAME, 5000, &start_frames);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(seconds);
    if (!game) {
      if (!state.error_occurred()) state.SkipWithError("START did not reach GAME within 5000 frames");
      break;
    }
  }
  state.counters["start_frames"] = start_frames;
  state.counters["frames_before_start"] = to_start;
  state.counters["ms_per_frame"] = start_frames ? seconds * 1000.0 / start_frames : 0.0;
}
BENCHMARK(BM_RaceStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The game's lines (and the line of a stop signal) as they come, as racer gives them.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // Frames run unpaced here: the simulated drive boards must answer within the frame (hardcom.h).
  setenv("RACER_UNPACED", "1", 1);
  testsupport::TempDir dir;
  testsupport::BoardRoot root;
  g_dir = &dir;
  g_root = &root;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_started) RacerShutdown();
  return RacerExitStatus();
}
