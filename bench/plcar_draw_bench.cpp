// The player car's display: one frame of the fixture car (the test-support car model set, kind
// 0) drawn in the game style by a task in scene pass 6 into the off-screen target of the build's
// screen size (800 x 480 by default), with its stencil shadow volume and without it. A frame
// includes the fixed cost of the scene passes (bench/scene_bench.cpp measures that alone). Needs
// the headless X server (DISPLAY).
#include <benchmark/benchmark.h>

#include "car/car.h"
#include "core/event.h"
#include "render/dx_matrix.h"
#include "testsupport/plcar_xmt_writer.h"
#include "testsupport/scene_host.h"

namespace {

using namespace testsupport;

void CarDisp(void*) { DispPlCar(&evwork_car[0]); }

void CarFrame(benchmark::State& state, bool volume) {
  SceneHost host;
  if (!host.Start() || !host.LoadModelSet(GetPlCarXmtset(0), PlCarModelSet(0))) {
    state.SkipWithError(host.why().c_str());
    return;
  }
  tagEVWORK_CAR& car = host.Car();
  const tagEVWORK_CAR kept = car;
  CarInit(&car);
  car.kind = 0;
  car.colour = 1;
  car.flags = uint8_t(kCarPlayer | kCarInView);
  car.light_flags = uint8_t(kBodyExterior << 6) | 3u;
  car.light_rate = 1.0f;
  car.body_alpha = 1.0f;
  mxGetUnitMatrix(&car.disp_matrix);
  mxGetUnitMatrix(&car.vibrate_matrix);
  for (int i = 0; i < 4; ++i) {
    const _D3DVECTOR3 w = GetTirePosition(&car, i);
    car.wheel_pos[i][0] = w.x;
    car.wheel_pos[i][1] = w.y;
    car.wheel_pos[i][2] = w.z;
  }
  if (volume) {
    InitPlCarShadow(&car);
  } else {
    car.shadow_work = car.shadow2_work = nullptr;
    car.shadow_handle = car.shadow2_handle = nullptr;
  }
  host.PlaceCamera({0.0f, 3.0f, 9.0f}, {0.0f, 0.8f, 0.0f}, 50.0f);
  host.PlaceSun(-0.8f, 0.5f);
  host.RunTask(100, {nullptr, nullptr, CarDisp, nullptr, nullptr}, 1u << 6);
  for (auto _ : state) host.RunFrames(1);  // ends with glFinish: the GPU's part counts
  ExitPlCarShadow(&car);
  car = kept;
  state.SetItemsProcessed(state.iterations());
}

void BM_PlCarFrameWithVolume(benchmark::State& state) { CarFrame(state, true); }
BENCHMARK(BM_PlCarFrameWithVolume)->Unit(benchmark::kMicrosecond);

void BM_PlCarFrameWithoutVolume(benchmark::State& state) { CarFrame(state, false); }
BENCHMARK(BM_PlCarFrameWithoutVolume)->Unit(benchmark::kMicrosecond);

}  // namespace
