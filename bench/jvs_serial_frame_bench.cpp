// Frames with the cabinet's I/O board on a serial line: the simulated board on a pseudo-terminal,
// answering on time, 20 ms late, or not at all. One iteration is one frame of the loop's board
// steps (ArcadeServer, the game's step, ArcadeIdle); the game's step is a pause standing in for its
// work (argument 2, in ms: 16 for a 60 Hz frame's, 0 for a frame run flat out). The counters give
// the longest time one frame spent in the board steps and the longest whole frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "cabinet/arcade.h"
#include "platform/board/jvs_pty_board.h"
#include "platform/board/jvs_serial.h"
#include "platform/board/sim_baseboard.h"
#include "testsupport/cabinet_io.h"
#include "testsupport/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

enum Line { kOnTime, kLate20Ms, kSilent };

void BM_SerialBoardFrame(benchmark::State& state) {
  const Line line = static_cast<Line>(state.range(0));
  const auto step = std::chrono::milliseconds(state.range(1));
  testsupport::BoardRoot root;
  testsupport::TempDir dir;
  testsupport::SimBoardPowerOff();
  SimJvsPtyBoard board(dir.path() + "/jvs", SIM_JVS_PTY_OPTIONS{});
  if (!board.Start() || simJvsSerialOpen(board.link().c_str()) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  simJvsSerialPlug();
  if (ArcadeInit() != 0 || ArcadeContext.m_JvsNodeCount != 1) state.SkipWithError("the board did not start");
  if (line == kLate20Ms) board.SetAnswerDelayMs(20);
  if (line == kSilent) board.SetSilent(true);
  double longestBoard = 0, longestFrame = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    ArcadeServer();
    const Clock::time_point t1 = Clock::now();
    std::this_thread::sleep_for(step);
    const Clock::time_point t2 = Clock::now();
    ArcadeIdle();
    const Clock::time_point t3 = Clock::now();
    longestBoard = std::max(longestBoard, Ms((t1 - t0) + (t3 - t2)));
    longestFrame = std::max(longestFrame, Ms(t3 - t0));
  }
  state.counters["longest_board_ms"] = longestBoard;
  state.counters["longest_frame_ms"] = longestFrame;
  ArcadeExit();
  simJvsSerialClose();
  simBbSetJvsBus(nullptr);
  board.Stop();
  testsupport::SimBoardPowerOff();
}
BENCHMARK(BM_SerialBoardFrame)
    ->ArgNames({"line", "step_ms"})
    ->ArgsProduct({{kOnTime, kLate20Ms, kSilent}, {0, 16}})
    ->Iterations(180)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
