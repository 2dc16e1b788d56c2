// Stop signals in the benchmark programs that run the game's frames. SIGINT, SIGTERM and SIGHUP
// (Ctrl+C, a closed terminal), caught from the moment the program opens the game's window
// (platform/display.h), end it in order: each of its frame loops reads them through Stopped once a
// frame, which prints the program's line once ("race_start_bench: SIGINT in frame F: the benchmark
// ends after frame G (status 130)", F the frame the signal came in, G the last frame run) and
// marks the running benchmark, and every one after it, as stopped; the program's main then shuts
// the game down as it always does (without the marker file), lets its temporary trees go and
// returns RacerExitStatus(): 128 + the signal, 0 when none came. A second signal a second or more
// later ends the program at once.
// The frames are numbered where they run: RacerFrame notes the game's own count (GetVsyncTimer),
// gamebench::GameFrame and the loops that run a frame's pieces themselves note the program's count
// of its frames (NextFrame below); a loop reads Stopped after each frame, so a signal is honoured
// after the frame it came in, or after the next when it came between two.
#pragma once

#include <benchmark/benchmark.h>

#include <errno.h>

#include <cstdio>
#include <string>

#include "core/game_main.h"
#include "platform/display.h"

namespace benchstop {

// For frames that neither RacerFrame nor a numbering of the caller's own counts: notes the next
// number of the program's count, from 0, once a frame before its work.
inline void NextFrame() {
  static long next = 0;
  platform::NoteFrame(next++);
}

// True once a stop signal has arrived: the caller leaves its loop (a `for (auto _ : state)` loop
// with break) and its benchmark at once.
inline bool Stopped(benchmark::State& state) {
  if (platform::StopSignal() == 0) return false;
  static int status = 0;
  if (status == 0) {
    status = RacerStopBySignal();
    std::printf("%s: %s in frame %ld: the benchmark ends after frame %ld (status %d)\n", program_invocation_short_name,
                platform::StopSignalName(), platform::StopSignalFrame(), platform::NotedFrame(), status);
    std::fflush(stdout);
  }
  if (!state.error_occurred()) state.SkipWithError((std::string("stopped by ") + platform::StopSignalName()).c_str());
  return true;
}

}  // namespace benchstop
