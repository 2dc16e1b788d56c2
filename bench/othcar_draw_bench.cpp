// The other cars' display: one frame of 20 traffic cars (the test-support traffic model set,
// saloons with lamps on) in the view of a chase camera, drawn by the other cars' display callback
// in scene pass 4 into the off-screen target of the build's screen size (800 x 480 by default) on
// Mesa's software renderer. Once every car at level of detail 0, once at the levels the traffic
// manager's polygon budget leaves them (its view depths and budget pass run on the same cars);
// the budgeted frame draws fewer polygons and must be the faster. A frame includes the fixed cost
// of the scene passes (bench/scene_bench.cpp measures that alone). Needs the headless X server
// (DISPLAY).
#include <benchmark/benchmark.h>

#include "car/car.h"
#include "core/event.h"
#include "render/dx_matrix.h"
#include "testsupport/othcar_xmt_writer.h"
#include "testsupport/scene_host.h"
#include "traffic/traffic.h"

namespace {

using namespace testsupport;

constexpr int kCars = 20;
constexpr int kFirst = 13;

void CarsDisp(void*) {
  for (int i = 0; i < kCars; ++i) GameOthCar_Disp(&evwork_car[kFirst + i - EV_CAR01]);
}

void TrafficFrame(benchmark::State& state, bool budget) {
  SceneHost host;
  if (!host.Start() || !host.LoadModelSet(kTrafficModelSet, TrafficModelSet())) {
    state.SkipWithError(host.why().c_str());
    return;
  }
  tagEVWORK_CAR kept[kCars];
  tagEVWORK_CAR* list[kCars];
  for (int i = 0; i < kCars; ++i) {
    tagEVWORK_CAR& car = evwork_car[kFirst + i - EV_CAR01];
    kept[i] = car;
    CarInit(&car);
    car.kind = 13;
    car.event_id = kFirst + i;
    othcarInitializeCommonWork(&car);
    car.colour = 1;
    car.flags = 1u << 7;
    car.light_flags = 3;
    car.place = host.Car().place;
    // Four abreast, five deep, from 8 to 36 units ahead of the camera's car.
    car.pos[0] = -6.0f + 4.0f * float(i % 4);
    car.pos[1] = 0.0f;
    car.pos[2] = -8.0f - 7.0f * float(i / 4);
    car.near_dist = car.pos[2];
    mxPushUnitMatrix();
    mxTranslate(car.pos[0], car.pos[1], car.pos[2]);
    mxGetMatrix(&car.disp_matrix);
    mxPopMatrix();
    mxGetUnitMatrix(&car.vibrate_matrix);
    mxGetUnitMatrix(&car.trailer_matrix);
    car.traffic_bytes[kTrafficByteLod] = 0;
    list[i] = &car;
  }
  int32_t polygons = 0;
  for (tagEVWORK_CAR* car : list) polygons += GetOthcarLodPolygons(GetOthcarInfoTable(car->kind), 0, true);
  if (budget) {
    // The manager's level pass on these cars: farthest first, lowered until the sum fits.
    OthcarSortCars(list, kCars, DispSortZDistCompare);
    CalcLodPart2(list, kCars, polygons);
    polygons = 0;
    for (tagEVWORK_CAR* car : list)
      polygons += GetOthcarLodPolygons(GetOthcarInfoTable(car->kind), car->traffic_bytes[kTrafficByteLod], true);
  }
  host.PlaceCamera({0.0f, 3.0f, 6.0f}, {0.0f, 0.5f, -20.0f}, 50.0f);
  host.PlaceSun(-0.8f, 0.5f);
  host.RunTask(100, {nullptr, nullptr, CarsDisp, nullptr, nullptr}, 1u << 4);
  for (auto _ : state) host.RunFrames(1);  // ends with glFinish: the GPU's part counts
  for (int i = 0; i < kCars; ++i) evwork_car[kFirst + i - EV_CAR01] = kept[i];
  state.counters["polygons"] = double(polygons);
  state.counters["budget"] = double(GetOthcarPolygonBudget());
  state.SetItemsProcessed(state.iterations());
}

void BM_TrafficFrameAllAtLevel0(benchmark::State& state) { TrafficFrame(state, false); }
BENCHMARK(BM_TrafficFrameAllAtLevel0)->Unit(benchmark::kMillisecond);

void BM_TrafficFrameWithinThePolygonBudget(benchmark::State& state) { TrafficFrame(state, true); }
BENCHMARK(BM_TrafficFrameWithinThePolygonBudget)->Unit(benchmark::kMillisecond);

}  // namespace
