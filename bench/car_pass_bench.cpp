// The car-against-car pass over 24 cars (time per frame's pass): all within each other's bounding
// distance (worst case, every pair through the swept box test both ways), and spread along the road
// as traffic runs (typical; target under 0.1 ms a frame).
#include <benchmark/benchmark.h>

#include <string>

#include "car/coli_car.h"
#include "core/event.h"
#include "core/mode.h"
#include "testsupport/car_doubles.h"
#include "testsupport/car_rig.h"
#include "testsupport/coli_writer.h"
#include "testsupport/temp_dir.h"

namespace {

// Lays the 24 cars out (slot n at place(n)), then times the pass.
template <typename Place>
void Pass(benchmark::State& state, int kind, Place place) {
  testsupport::TempDir dir;
  testsupport::StartRoadServices(dir);
  testsupport::RoadDesc road;
  road.lanes = 6;
  road.pieces = {{1200, 0, 0}};
  std::string why;
  if (!testsupport::LoadRoadSlot0(dir, testsupport::BuildRoad(road), "bench_road.bin", &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  InitEventControl();
  InitModeControl();
  {
    testsupport::CarDoubles cars;
    cars.Attach(false);
    for (int n = 0; n < 24; ++n) {
      float x, z;
      int16_t cslen;
      place(n, &x, &z, &cslen);
      cars.Put(n, n == 0 ? 1 : kind, x, z, 0, 100.0f, cslen);
    }
    // The cars keep their poses: each pass tests the same frame again.
    for (auto _ : state) ColiCar_CheckPl2Oth();
  }
  InitEventControl();
  testsupport::StopRoadServices();
}

// A 4 x 6 block of buses (bounding radius 7), 3 apart across and 2 along: every pair within the
// 14 units of its bounding spheres, running side by side at one speed.
void BM_CarPassAllInRange(benchmark::State& state) {
  Pass(state, 11, [](int n, float* x, float* z, int16_t* cslen) {
    *x = -4.5f + 3.0f * float(n % 4);
    *z = -100.0f - 2.0f * float(n / 4);
    *cslen = 25;
  });
}
// Traffic along three lanes, a car every 15 units.
void BM_CarPassSpread(benchmark::State& state) {
  Pass(state, 13, [](int n, float* x, float* z, int16_t* cslen) {
    *x = -4.0f + 4.0f * float(n % 3);
    *z = -40.0f - 15.0f * float(n);
    *cslen = int16_t(-*z / 4.0f);
  });
}
BENCHMARK(BM_CarPassAllInRange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CarPassSpread)->Unit(benchmark::kMicrosecond);

}  // namespace
