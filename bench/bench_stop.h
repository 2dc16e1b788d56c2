// Stop signals in the benchmark programs that run the game's frames. SIGINT and SIGTERM (Ctrl+C),
// caught from the moment the program opens the game's window (platform/display.h), end it in
// order: each of its frame loops reads them through Stopped, which prints the program's line once
// ("race_start_bench: SIGINT: the benchmark ends (status 130)") and marks the running benchmark,
// and every one after it, as stopped; the program's main then shuts the game down as it always
// does (without the marker file), lets its temporary trees go and returns RacerExitStatus(): 128 +
// the signal, 0 when none came. A second signal ends the program at once.
#pragma once

#include <benchmark/benchmark.h>

#include <errno.h>

#include <cstdio>
#include <string>

#include "core/game_main.h"
#include "platform/display.h"

namespace benchstop {

// True once a stop signal has arrived: the caller leaves its loop (a `for (auto _ : state)` loop
// with break) and its benchmark at once.
inline bool Stopped(benchmark::State& state) {
  if (platform::StopSignal() == 0) return false;
  static int status = 0;
  if (status == 0) {
    status = RacerStopBySignal();
    std::printf("%s: %s: the benchmark ends (status %d)\n", program_invocation_short_name,
                platform::StopSignalName(), status);
    std::fflush(stdout);
  }
  if (!state.error_occurred()) state.SkipWithError((std::string("stopped by ") + platform::StopSignalName()).c_str());
  return true;
}

}  // namespace benchstop
