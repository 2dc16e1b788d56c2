// The game started inside a benchmark program as `racer` starts it: a window of the build's screen
// size, every subsystem started, frames run unpaced (the simulated drive boards must answer within
// the frame), the board's storage below a temporary board root. Needs a display. SIGINT, SIGTERM
// and SIGHUP end the program in order from the moment the window is open: every frame loop reads
// them through benchstop::Stopped (bench/bench_stop.h).
#pragma once

#include <benchmark/benchmark.h>

#include <GL/freeglut.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_stop.h"
#include "cabinet/cabinet.h"
#include "core/build_settings.h"
#include "core/clock.h"
#include "core/game_main.h"
#include "platform/board_root.h"
#include "platform/display.h"
#include "platform/gl_driver.h"
#include "sound/sound.h"
#include "testsupport/boot_tree.h"
#include "testsupport/temp_dir.h"

namespace gamebench {

inline bool& Started() {
  static bool started = false;
  return started;
}

// Milliseconds the last StartGame took: from opening the window to every subsystem started, and
// the subsystems' start alone (the board's node identification and the program warm-ups).
struct StartTimes {
  double open_and_start_ms = 0;
  double subsystems_ms = 0;
};
inline StartTimes& LastStart() {
  static StartTimes times;
  return times;
}

// Opens the window and starts the subsystems; false (and the benchmark skipped) without a display.
inline bool StartGame(benchmark::State& state, const char* name) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display (DISPLAY)");
    return false;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point open = Clock::now();
  int argc = 1;
  std::string arg0 = name;
  char* argv[] = {&arg0[0], nullptr};
  // As racer's display opener does: the driver then stays loaded until the leak check, which can
  // tell its lifetime caches (the window's back buffer among them) from ours.
  platform::PinGLDriver();
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(kScreenWidth, kScreenHeight);
  if (glutCreateWindow(name) <= 0) {
    state.SkipWithError("no window");
    return false;
  }
  platform::InstallStopSignals();
  const Clock::time_point start = Clock::now();
  RacerStartSubsystems();
  const Clock::time_point started = Clock::now();
  LastStart().open_and_start_ms = std::chrono::duration<double, std::milli>(started - open).count();
  LastStart().subsystems_ms = std::chrono::duration<double, std::milli>(started - start).count();
  Started() = true;
  return true;
}

// The same on the sample data tree (or the tree `build` writes), written to `tree`, which becomes
// the working directory; the notice marker is there, as on a returning cabinet, so SYSTEM leads
// straight to INFO.
inline bool StartOnSampleTree(benchmark::State& state, const char* name, const testsupport::TempDir& tree,
                              bool (*build)(const std::string&) = testsupport::BuildSampleTree) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display (DISPLAY)");
    return false;
  }
  if (!build(tree.path()) ||
      symlink(RACER_BUILD_DIR "/shader", (tree.path() + "/shader").c_str()) != 0 || chdir(tree.path().c_str()) != 0) {
    state.SkipWithError("cannot write the sample tree");
    return false;
  }
  platform::TouchNoFollow(platform::BoardPath("/var/tmp/warning"));
  return StartGame(state, name);
}

// One frame as the game runs it, numbered by the program's count (benchstop::NextFrame).
inline void GameFrame() {
  benchstop::NextFrame();
  SetFrameStartCpuTime();
  ReadIO();
  CheckCredit();
  SoundControl();
  ArcadeServer();
  game_main();
  ArcadeIdle();
  SoundIdle();
  glutSwapBuffers();
}

// The benchmark program's main: unpaced frames, a temporary board root, the game shut down after;
// the program's status is 128 + the stop signal that ended it, else 0.
inline int Main(int argc, char** argv) {
  // The game's lines (and the line of a stop signal) as they come, as racer gives them.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  setenv("RACER_UNPACED", "1", 1);
  testsupport::BoardRoot root;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (Started()) RacerShutdown();
  return RacerExitStatus();
}

}  // namespace gamebench
