// CPU time of one frame of game logic (`game_main`) after the full start-up, with whatever
// subsystems are still placeholders. Every later subsystem spends from this frame's 16.7 ms.
// Needs a display (the start-up opens the renderer).
#include <benchmark/benchmark.h>

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

#include "core/build_settings.h"
#include "core/game_main.h"
#include "testsupport/temp_dir.h"

namespace {

bool g_started = false;

bool StartOnce() {
  static bool tried = false;
  if (tried) return g_started;
  tried = true;
  if (!std::getenv("DISPLAY")) return false;
  int argc = 1;
  char name[] = "game_main_bench";
  char* argv[] = {name, nullptr};
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(kScreenWidth, kScreenHeight);
  if (glutCreateWindow("game_main_bench") <= 0) return false;
  // The mode lines of the first frame are not part of the measurement.
  RacerStartSubsystems();
  game_main();
  g_started = true;
  return true;
}

void BM_GameMainFrame(benchmark::State& state) {
  if (!StartOnce()) {
    state.SkipWithError("needs a display (DISPLAY)");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(game_main());
}
BENCHMARK(BM_GameMainFrame)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Frames run unpaced here: the simulated drive boards must answer within the frame (hardcom.h).
  setenv("RACER_UNPACED", "1", 1);
  // Shutdown leaves its marker file below a temporary board root, not on this machine.
  testsupport::BoardRoot root;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_started) RacerShutdown();
  return 0;
}
