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
#include "bench/game_bench.h"

namespace {

void BM_GameMainFrame(benchmark::State& state) {
  if (!gamebench::Started()) {
    if (!gamebench::StartGame(state, "game_main_bench")) return;
    // The mode lines of the first frame are not part of the measurement.
    benchstop::NextFrame();
    game_main();
  }
  for (auto _ : state) {
    benchstop::NextFrame();
    benchmark::DoNotOptimize(game_main());
    if (benchstop::Stopped(state)) break;
  }
}
BENCHMARK(BM_GameMainFrame)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return gamebench::Main(argc, argv); }
