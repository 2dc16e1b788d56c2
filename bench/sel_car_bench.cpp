// The car step's frame with its preview: the step's own target of the build's screen size (800 x
// 480 by default) as the target of scene passes 2 to 6, the fixture car (kind 0) drawn into it in
// pass 6, the step's Disp over it, and the preview sprite laying the whole target over the screen.
// Each iteration is one frame; the counter p99_ms is the 99th percentile of the frame times (the
// frame budget is 16.7 ms). Needs the headless X server (DISPLAY).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "car/car.h"
#include "core/event.h"
#include "render/dx_matrix.h"
#include "render/scene.h"
#include "select/sel_car.h"
#include "testsupport/sample_cars.h"
#include "testsupport/scene_host.h"

namespace {

using namespace testsupport;

void CarDisp(void*) {
  DispPlCar(&evwork_car[0]);
  Sel_Car_Disp(&evwork_sel);
}

void BM_SelCarFrameWithPreview(benchmark::State& state) {
  SceneHost host;
  if (!host.Start() || !host.LoadModelSet(GetPlCarXmtset(0), LabelledPlCarModelSet(0))) {
    state.SkipWithError(host.why().c_str());
    return;
  }
  std::memset(&evwork_sel, 0, sizeof evwork_sel);
  evwork_sel.shortcut_allowed = 1;
  evwork_sel.timer = 1200;
  Sel_Car_Init(&evwork_sel);
  SetSceneFilterFunc(64, sel_CarPutPreview);
  tagEVWORK_CAR& car = host.Car();
  const tagEVWORK_CAR kept = car;
  CarInit(&car);
  car.kind = 0;
  car.colour = 1;
  car.flags = uint8_t(kCarPlayer | kCarInView);
  car.light_rate = 1.0f;
  car.body_alpha = 1.0f;
  mxGetUnitMatrix(&car.disp_matrix);
  mxGetUnitMatrix(&car.vibrate_matrix);
  car.shadow_work = car.shadow2_work = nullptr;
  car.shadow_handle = car.shadow2_handle = nullptr;
  host.PlaceCamera({0.0f, 2.0f, 7.0f}, {0.0f, 0.7f, 0.0f}, 50.0f);
  host.RunTask(100, {nullptr, nullptr, CarDisp, nullptr, nullptr}, 1u << 6);
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    host.RunFrames(1);  // ends with glFinish: the GPU's part counts
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  Sel_Car_Dest(&evwork_sel);
  car = kept;
  if (!ms.empty()) {
    std::sort(ms.begin(), ms.end());
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelCarFrameWithPreview)->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace
