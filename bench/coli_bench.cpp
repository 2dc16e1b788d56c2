// Ground lookups on a fixture course of 3,000 road polygons, in plane mode and in the smoothed mode
// every wheel uses (time per lookup; the smoothed lookup should stay under 2 microseconds).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "car/coli.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "platform/kit/adxf.h"
#include "render/dx_matrix.h"
#include "testsupport/car_rig.h"
#include "testsupport/coli_writer.h"
#include "testsupport/temp_dir.h"

namespace {

void Lookups(benchmark::State& state, int32_t mode) {
  testsupport::TempDir dir;
  testsupport::StartRoadServices(dir);
  testsupport::RoadDesc road;
  road.lanes = 6;
  road.start = {0, 0, 1000};
  road.pieces = {{1000, 0.5f, 20}, {1000, -0.5f, -20}};
  std::string why;
  if (!testsupport::LoadRoadSlot0(dir, testsupport::BuildRoad(road), "bench_coli.bin", &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  // Points over the road: the centres of random road polygons, nudged.
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> pick(0, GetMaxRoadPnum(0));
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  std::vector<_D3DVECTOR3> points(4096);
  for (auto& p : points) {
    const ColiPolygon* poly = GetPolfm(0, pick(rng));
    p = {poly->centre[0] + d(rng), poly->centre[1] + 1.0f, poly->centre[2] + d(rng)};
  }
  size_t i = 0;
  for (auto _ : state) {
    _D3DVECTOR3 p = points[i++ & 4095];
    int32_t pn;
    benchmark::DoNotOptimize(GetYPositionProg(mode, &p, &pn, nullptr, nullptr));
    benchmark::DoNotOptimize(p.y);
  }
  state.counters["polygons"] = double(GetMaxPnum(0) + 1);
  testsupport::StopRoadServices();
}

void BM_GroundLookupPlane(benchmark::State& state) { Lookups(state, kYPosPlane); }
void BM_GroundLookupSmoothed(benchmark::State& state) { Lookups(state, kYPosSmooth2); }
BENCHMARK(BM_GroundLookupPlane);
BENCHMARK(BM_GroundLookupSmoothed);

}  // namespace
