// One frame of the traffic manager (EnemyManage) with 24 running cars, after the 20 traffic cars'
// Ctrl (their speed and lane rules included), on the short course in the headless race: the
// player's stand-in, three rivals in the linked cabinets' slots and 20 traffic cars spread over
// the first stage's six lanes. The cars are
// put back every 100 frames so that they stay in range. Time per frame of the 20 Ctrls and the
// manager together, and of the manager alone, mean and 99th percentile (target: under 0.5 ms a
// frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/event.h"
#include "testsupport/game_reset.h"
#include "testsupport/race_harness.h"
#include "traffic/traffic.h"

namespace {

void Report(benchmark::State& state, std::vector<double>* times, const char* name) {
  std::sort(times->begin(), times->end());
  if (times->empty()) return;
  double sum = 0.0;
  for (double t : *times) sum += t;
  state.counters[std::string(name) + "_mean_us"] = sum / double(times->size());
  state.counters[std::string(name) + "_p99_us"] = (*times)[std::min(times->size() - 1, times->size() * 99 / 100)];
}

// state.range(0): 0 the player standing at the start with the cars spread up to 44 course lengths
// ahead; 1 the player at 300 km/h on full throttle with the cars packed 1 to 20 course lengths
// ahead of it, where the speed rules compare them with the player and with each other and the lane
// rules give way and avoid.
void BM_TrafficManagerFrame(benchmark::State& state) {
  const bool near = state.range(0) == 1;
  testsupport::RaceHarness race;
  testsupport::RaceSetup s;
  s.short_course = true;
  s.short_course_length = 480.0f;
  s.stand_in.on = true;
  s.stand_in.kmh = [](int) { return 0.0f; };
  s.traffic_appears = false;
  if (!race.Start(s)) {
    state.SkipWithError(race.why().c_str());
    return;
  }
  static const int32_t kKinds[] = {13, 11, 19, 10, 14, 20, 15, 16, 17, 12};
  for (int i = 0; i < 20; ++i) {
    testsupport::TrafficCarDesc d;
    d.kind = kKinds[i % 10];
    d.place.lane = int8_t(i % 6);
    d.place.cslen = int16_t(near ? 3 + i : 6 + 2 * i);
    d.kmh = 120.0f + 5.0f * float(i % 7);
    if (!race.OpenTraffic(i, d)) {
      state.SkipWithError("a traffic car found no lane sample");
      return;
    }
  }
  for (int32_t ev = 10; ev <= 12; ++ev) {
    testsupport::TrafficCarDesc d;
    d.kind = ev - 9;
    d.place.lane = int8_t(ev - 9);
    d.place.cslen = int16_t(4 + ev);
    d.kmh = 150.0f;
    if (!testsupport::BuildTrafficCar(&evwork_car[ev - EV_CAR01], ev, d)) {
      state.SkipWithError("a rival found no lane sample");
      return;
    }
    EventOpen(ev, 81);
  }
  race.Frame();  // their Init
  int running = 0;
  for (int32_t ev = EV_CAR01; ev <= EV_CAR24; ++ev) running += CheckEventOpen(ev) == 2;
  if (running != 24) {
    state.SkipWithError("not all 24 cars run");
    return;
  }
  tagEVWORK_CAR& pl = evwork_car[0];
  if (near) {
    pl.speed = 300.0f * 0.004614249f;
    pl.accel = 255;
  }
  static tagEVWORK_CAR start[24];
  std::memcpy(static_cast<void*>(start), evwork_car, sizeof start);
  std::vector<double> frames, manager;
  int frame = 0;
  for (auto _ : state) {
    if (frame % 100 == 0) {
      state.PauseTiming();
      std::memcpy(static_cast<void*>(evwork_car), start, sizeof start);
      state.ResumeTiming();
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (int32_t ev = 13; ev <= EV_CAR24; ++ev) GameOthCar_Ctrl(&evwork_car[ev - EV_CAR01]);
    const auto t1 = std::chrono::steady_clock::now();
    EnemyManage();
    const auto t2 = std::chrono::steady_clock::now();
    frames.push_back(std::chrono::duration<double, std::micro>(t2 - t0).count());
    manager.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    ++frame;
  }
  Report(state, &frames, "frame");
  Report(state, &manager, "manager");
  int still = 0;
  for (int32_t ev = EV_CAR01; ev <= EV_CAR24; ++ev) still += CheckEventOpen(ev) == 2;
  state.counters["cars_running_at_end"] = still;
  race.Stop();
  testsupport::ResetGameForTest();
}
BENCHMARK(BM_TrafficManagerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace
