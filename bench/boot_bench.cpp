// The boot on the sample data tree as a returning cabinet sees it: the notice marker is there, so
// SYSTEM leads straight to INFO. Frames run unpaced, as fast as this machine draws them.
// Counters: `frames` and `ms` from the first frame after start-up to the frame INFO begins;
// `startup_ms` the start-up itself (every subsystem, the board's node identification and the
// program warm-ups); `total_ms` from the program's start (writing the sample tree excepted) to
// the frame INFO begins, the time a cabinet's player waits. Target: `total_ms` under 3 seconds.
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

namespace {

bool g_started = false;

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_BootToInfo(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display (DISPLAY)");
    return;
  }
  testsupport::TempDir tree;
  if (!testsupport::BuildSampleTree(tree.path()) ||
      symlink(RACER_BUILD_DIR "/shader", (tree.path() + "/shader").c_str()) != 0 || chdir(tree.path().c_str()) != 0) {
    state.SkipWithError("cannot write the sample tree");
    return;
  }
  platform::TouchNoFollow(platform::BoardPath("/var/tmp/warning"));
  const auto program_start = std::chrono::steady_clock::now();
  int argc = 1;
  char name[] = "boot_bench";
  char* argv[] = {name, nullptr};
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(kScreenWidth, kScreenHeight);
  if (glutCreateWindow("boot_bench") <= 0) {
    state.SkipWithError("no window");
    return;
  }
  const auto startup_start = std::chrono::steady_clock::now();
  RacerStartSubsystems();
  g_started = true;
  state.counters["startup_ms"] = Ms(std::chrono::steady_clock::now() - startup_start);
  int frames = 0;
  double ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    while (GetCurrentMode() != MODE_INFO && frames < 100000) {
      SetFrameStartCpuTime();
      ReadIO();
      CheckCredit();
      SoundControl();
      ArcadeServer();
      game_main();
      ArcadeIdle();
      SoundIdle();
      glutSwapBuffers();
      ++frames;
    }
    ms = Ms(std::chrono::steady_clock::now() - start);
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["frames"] = frames;
  state.counters["ms"] = ms;
  state.counters["total_ms"] = Ms(std::chrono::steady_clock::now() - program_start);
  if (GetCurrentMode() != MODE_INFO) state.SkipWithError("INFO was not reached");
  if (chdir("/") != 0) std::perror("chdir");
}
// One boot a process: start-up happens once.
BENCHMARK(BM_BootToInfo)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Frames run unpaced here: the simulated drive boards must answer within the frame (hardcom.h).
  setenv("RACER_UNPACED", "1", 1);
  // The board's storage and the marker files stay below a temporary board root.
  testsupport::BoardRoot root;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_started) RacerShutdown();
  return 0;
}
