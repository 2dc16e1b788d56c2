// The frame in which command -14 places the convoy's whole table at once (table 21 with bit 7,
// SetOthcarHAM(149)): its 20 cars sampled on their lanes and set up, in the headless race on the
// short course, the player standing at course length 100 of the first stage. Every iteration
// starts with the 20 car events free. Time of the call (target: under 1 ms).
#include <benchmark/benchmark.h>

#include "core/event.h"
#include "core/mode.h"
#include "race/quest_traffic.h"
#include "testsupport/game_reset.h"
#include "testsupport/race_harness.h"

namespace {

void BM_ConvoyPlacedAtOnce(benchmark::State& state) {
  testsupport::RaceHarness race;
  testsupport::RaceSetup s;
  s.game_mode = 2;
  s.short_course = true;
  s.short_course_length = 2600.0f;
  s.traffic_appears = false;
  if (!race.Start(s)) {
    state.SkipWithError(race.why().c_str());
    return;
  }
  tagEVWORK_CAR& pl = evwork_car[0];
  pl.place.cslen = 100;
  int placed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int32_t ev = 13; ev <= EV_CAR24; ++ev) EventCloseImmediate(ev);
    state.ResumeTiming();
    SetOthcarHAM(21 | kOthcarAtOnce);
    state.PauseTiming();
    placed = 0;
    for (int32_t ev = 13; ev <= EV_CAR24; ++ev) placed += CheckEventOpen(ev) != 0;
    state.ResumeTiming();
  }
  state.counters["cars_placed"] = placed;
  if (placed != 20) state.SkipWithError("the convoy was not placed whole");
  for (int32_t ev = 13; ev <= EV_CAR24; ++ev) EventCloseImmediate(ev);
  FinishOthcarHAM();
  race.Stop();
  testsupport::ResetGameForTest();
}
BENCHMARK(BM_ConvoyPlacedAtOnce)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
