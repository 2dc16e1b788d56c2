// One frame of 20 traffic cars' Ctrl (GameOthCar_Ctrl) on the short course in the headless race:
// cars on the six lanes, spread over the first stage, trucks and buses among them. The cars are
// put back every 300 frames so that they stay on the loaded stage. Time per frame of all 20, mean
// and 99th percentile (target: mean under 0.3 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/event.h"
#include "testsupport/game_reset.h"
#include "testsupport/race_harness.h"
#include "traffic/traffic.h"

namespace {

void BM_TwentyTrafficCars(benchmark::State& state) {
  testsupport::RaceHarness race;
  testsupport::RaceSetup s;
  s.short_course = true;
  s.short_course_length = 480.0f;
  s.stand_in.on = true;
  if (!race.Start(s)) {
    state.SkipWithError(race.why().c_str());
    return;
  }
  static const int32_t kKinds[] = {13, 11, 19, 10, 14, 20, 15, 16, 17, 12};
  tagEVWORK_CAR start[20];
  for (int i = 0; i < 20; ++i) {
    testsupport::TrafficCarDesc d;
    d.kind = kKinds[i % 10];
    d.place.lane = int8_t(i % 6);
    d.place.cslen = int16_t(6 + 4 * i);
    d.kmh = 120.0f + 5.0f * float(i % 7);
    tagEVWORK_CAR* car = race.OpenTraffic(i, d);
    if (!car) {
      state.SkipWithError("a traffic car found no lane sample");
      return;
    }
  }
  race.Frame();  // their Init
  for (int i = 0; i < 20; ++i) std::memcpy(static_cast<void*>(&start[i]), &evwork_car[4 + i], sizeof start[i]);
  std::vector<double> times;
  int frame = 0;
  for (auto _ : state) {
    if (frame % 300 == 0) {
      state.PauseTiming();
      for (int i = 0; i < 20; ++i) std::memcpy(static_cast<void*>(&evwork_car[4 + i]), &start[i], sizeof start[i]);
      state.ResumeTiming();
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) GameOthCar_Ctrl(&evwork_car[4 + i]);
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    ++frame;
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    double sum = 0.0;
    for (double t : times) sum += t;
    state.counters["mean_us"] = sum / double(times.size());
    state.counters["p99_us"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  }
  race.Stop();
  testsupport::ResetGameForTest();
}
BENCHMARK(BM_TwentyTrafficCars)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace
