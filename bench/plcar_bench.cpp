// The player car's race frame (controls, drivetrain, body step, ground and walls) on the car rig:
// a walled road with a straight and a long bend, the car driven flat out and steered into the
// right-hand wall now and then. Time per frame, mean and 99th percentile (target: mean under
// 0.2 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "car/car.h"
#include "race/race.h"
#include "testsupport/car_rig.h"
#include "testsupport/coli_writer.h"
#include "testsupport/game_reset.h"

namespace {

using testsupport::BuildRoad;
using testsupport::CarRig;
using testsupport::RigBody;
using testsupport::RoadDesc;
using testsupport::RoadPiece;

void BM_PlayerCarFrame(benchmark::State& state) {
  RoadDesc r;
  r.lanes = 3;
  r.wall_kind = 5;
  r.pieces.push_back(RoadPiece{1200.0f, 0.0f, 0.0f});
  r.pieces.push_back(RoadPiece{1800.0f, 1.5f, 0.0f});
  const auto road = BuildRoad(r);
  CarRig rig;
  SetGameTimer(1 << 20);
  std::vector<double> times;
  int frame = 0;
  auto restart = [&] {
    if (!rig.Start(road, 1, 0, 20, RigBody::kFull)) state.SkipWithError(rig.why().c_str());
    frame = 0;
  };
  restart();
  for (auto _ : state) {
    // Into the wall for half a second in every five, straight on otherwise.
    if (frame % 60 == 0) {
      state.PauseTiming();
      if (frame >= 1500) restart();
      rig.Controls(255, 0, (frame / 60) % 5 == 4 ? 50 : 0);
      state.ResumeTiming();
    }
    const auto t0 = std::chrono::steady_clock::now();
    rig.Step();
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
  rig.Stop();
}
BENCHMARK(BM_PlayerCarFrame)->Unit(benchmark::kMicrosecond)->Iterations(6000);

}  // namespace
