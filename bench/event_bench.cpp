// One frame of the event system with all 401 slots running behaviours whose callbacks do nothing.
// The per-slot counter gives the cost of visiting one slot.
#include <benchmark/benchmark.h>

#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"

namespace {

int g_sink = 0;
void Empty(void*) { benchmark::DoNotOptimize(g_sink); }

void OpenAllEmpty() {
  SetEvFuncTableForTest(1, EVFUNC_TBL{Empty, Empty, Empty, Empty, Empty});
  InitModeControl();
  InitEventControl();
  EventControl();
  // Closed first, so that opening the auto-open slots again is not a reopen.
  for (EventID id = 0; id < kEventCount; ++id) EventCloseImmediate(id);
  for (EventID id = 0; id < kEventCount; ++id) EventOpen(id, 1);
  EventControl();
}

void BM_EventControlFrame(benchmark::State& state) {
  OpenAllEmpty();
  for (auto _ : state) EventControl();
  state.counters["time_per_slot"] = benchmark::Counter(
      kEventCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EventControlFrame);

// The drawing walk of one scene pass over the same slots.
void BM_EventDisplayPass(benchmark::State& state) {
  OpenAllEmpty();
  for (auto _ : state) EventDisplay(3, 0, kEventCount - 1);
}
BENCHMARK(BM_EventDisplayPass);

}  // namespace
