// Frames with the cabinet's I/O board on a serial line: the simulated board on a pseudo-terminal,
// answering on time, 20 ms late, or not at all. One iteration is one frame of the loop's board
// steps (ArcadeServer, the game's step, ArcadeIdle); the game's step is a pause standing in for its
// work (argument 2, in ms: 16 for a 60 Hz frame's, 1 for a frame run nearly flat out). The
// counters give the longest time one frame spent in the board steps, the time 99 frames in 100
// stay within (a loaded machine takes the processor away now and then), and the longest whole
// frame; counted once the board has taken its line's habit and the start-up's first credit backup
// write is done. The game's lines go to /dev/null while the frames run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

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
  std::fflush(stdout);
  const int out = dup(1);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(null, 1);
  if (line == kLate20Ms) board.SetAnswerDelayMs(20);
  if (line == kSilent) board.SetSilent(true);
  for (int i = 0; i < 30; ++i) {
    ArcadeServer();
    ArcadeIdle();
  }
  double longestFrame = 0;
  std::vector<double> boardMs;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    ArcadeServer();
    const Clock::time_point t1 = Clock::now();
    std::this_thread::sleep_for(step);
    const Clock::time_point t2 = Clock::now();
    ArcadeIdle();
    const Clock::time_point t3 = Clock::now();
    boardMs.push_back(Ms((t1 - t0) + (t3 - t2)));
    longestFrame = std::max(longestFrame, Ms(t3 - t0));
  }
  std::fflush(stdout);
  dup2(out, 1);
  close(out);
  close(null);
  std::sort(boardMs.begin(), boardMs.end());
  state.counters["longest_board_ms"] = boardMs.empty() ? 0 : boardMs.back();
  state.counters["p99_board_ms"] = boardMs.empty() ? 0 : boardMs[boardMs.size() * 99 / 100];
  state.counters["longest_frame_ms"] = longestFrame;
  ArcadeExit();
  simJvsSerialClose();
  simBbSetJvsBus(nullptr);
  board.Stop();
  testsupport::SimBoardPowerOff();
}
BENCHMARK(BM_SerialBoardFrame)
    ->ArgNames({"line", "step_ms"})
    ->ArgsProduct({{kOnTime, kLate20Ms, kSilent}, {1, 16}})
    ->Iterations(600)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
