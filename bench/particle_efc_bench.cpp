// The particle-effect task in a goal scene at its heaviest: the player's four tyres smoking and
// striking another car (sparks), 23 other cars smoking from both rear tyres, confetti falling. One
// frame of the task's Ctrl (emitters and the update; it shares the 2 ms a frame of game logic)
// and one whole frame with its Disp drawn in scene pass 6 (including the fixed cost of the scene
// passes, bench/scene_bench.cpp). Needs the headless X server (DISPLAY).
#include <benchmark/benchmark.h>

#include <cstring>

#include "car/car_work.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "course/course.h"
#include "course/testing.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/particle.h"
#include "render/sysD3DDevice8.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/scene_host.h"

namespace {

using namespace testsupport;

void EnterMode(MainMode mode) {
  if (GetCurrentMode() == mode) return;
  const MainMode from = GetCurrentMode();
  const MODE_TBL a = SetModeTableForTest(from, MODE_TBL{nullptr, nullptr, nullptr, "BENCH"});
  const MODE_TBL b = SetModeTableForTest(mode, MODE_TBL{nullptr, nullptr, nullptr, "BENCH"});
  RequestMode(mode);
  ModeControl();
  SetModeTableForTest(from, a);
  SetModeTableForTest(mode, b);
}

float g_z = 0;

// The cars for the frame: the player slides and scrapes along -z, the others smoke.
void CarsCtrl(void*) {
  g_z -= 0.3f;
  if (g_z < -6.0f) g_z = 6.0f;
  tagEVWORK_CAR& car = evwork_car[0];
  car.disp_matrix._43 = g_z;
  car.pos[2] = g_z;
  for (int i = 0; i < 4; ++i) {
    car_work.tyre[i] = &car_work.tyres[i];
    car_work.tyres[i].normal = {0, 1, 0};
    car_work.tyres[i].fwd = {0, 0, -1};
    car_work.tyres[i].slip_ratio = 1.0f;
    car_work.tyres[i].circle_rate = 0.4f;
    car.wheel_kind[i] = 1u << 25;  // snow: every tyre smokes every frame
  }
  // The goal clears the wall scrape, so the sparks come from the corners touching another car.
  car_work.coli_state = 0xF0000000u;
  car.wall_contact = 0x20;
  for (int j = 0; j < 4; ++j) car.coli_box.slot[0].corner_hit[j] = 1;
  for (int k = 1; k < 24; ++k) evwork_car[k].branch_flags = 8;
}

struct Scene {
  SceneHost host;
  tagEVWORK_CAR kept[24];
  MainMode before = MODE_ADVERTISE;
  bool ok = false;

  bool Start(benchmark::State& state) {
    if (!host.Start()) {
      state.SkipWithError(host.why().c_str());
      return false;
    }
    if (!host.LoadModelSet(kConfettiSet, CelebrationModelSet(kConfettiSet))) {
      state.SkipWithError(host.why().c_str());
      return false;
    }
    std::memcpy(static_cast<void*>(kept), evwork_car, sizeof kept);
    static const int32_t kUnique[1] = {26};
    SetStageUniqueForTest(kUnique, 1);
    before = GetCurrentMode();
    EnterMode(MODE_GOAL);
    for (int k = 0; k < 24; ++k) {
      tagEVWORK_CAR& c = evwork_car[k];
      mxGetUnitMatrix(&c.disp_matrix);
      c.disp_matrix._41 = float(k % 6) * 3.0f - 7.5f;
      c.disp_matrix._43 = float(k / 6) * 3.0f - 4.5f;
      c.crash_flags = 0;
      c.kind = int8_t(k < 10 ? k : 12);
      if (k > 0) host.RunTask(EV_CAR01 + k, {nullptr, nullptr, nullptr, nullptr, nullptr}, 0);
    }
    for (int i = 0; i < 4; ++i) {
      evwork_car[0].wheel_pos[i][0] = i & 1 ? 0.8f : -0.8f;
      evwork_car[0].wheel_pos[i][1] = 0.3f;
      evwork_car[0].wheel_pos[i][2] = i < 2 ? -1.3f : 1.3f;
    }
    evwork_car[0].light_flags = 0x40;
    evwork_car[0].light_rate = 1.0f;
    host.SetTyreWidths(0.245f, 0.335f);
    host.PlaceCamera({12, 6, 0}, {0, 0, 0}, 60);
    host.RunTask(EV_CAR01, {nullptr, nullptr, nullptr, nullptr, nullptr}, 0);
    host.RunTask(EV_GAD_PUB, {nullptr, CarsCtrl, nullptr, nullptr, nullptr}, 0);
    host.RunTask(EV_PART_EFC, {ParticleEfc_Init, ParticleEfc_Ctrl, ParticleEfc_Disp, nullptr, ParticleEfc_Dest},
                 1u << 6);
    // Fill the sources to their steady state.
    for (int f = 0; f < 90; ++f) {
      WaitVSync();
      host.RunFrames(1);
    }
    ok = true;
    return true;
  }
  ~Scene() {
    if (!ok) return;
    EventCloseImmediate(EV_PART_EFC);
    particle_efcSparkDest();
    nlParticleInit();
    std::memcpy(static_cast<void*>(evwork_car), kept, sizeof kept);
    EnterMode(before);
    SetStageUniqueForTest(nullptr, 0);
    host.Stop();
  }
};

void BM_ParticleEfcCtrl(benchmark::State& state) {
  Scene scene;
  if (!scene.Start(state)) return;
  for (auto _ : state) {
    WaitVSync();
    CarsCtrl(nullptr);
    ParticleEfc_Ctrl(nullptr);
  }
  state.counters["smoke"] = nl_part_src[PTCL_SRC_SMOKE].live_num;
  state.counters["sparks"] = nl_part_src[PTCL_SRC_SPARK].live_num;
  state.counters["confetti"] = nl_part_src[PTCL_SRC_CONFETTI].live_num;
}
BENCHMARK(BM_ParticleEfcCtrl)->Unit(benchmark::kMillisecond);

void BM_ParticleEfcFrame(benchmark::State& state) {
  Scene scene;
  if (!scene.Start(state)) return;
  for (auto _ : state) {
    WaitVSync();
    scene.host.RunFrames(1);
  }
  state.counters["smoke"] = nl_part_src[PTCL_SRC_SMOKE].live_num;
  state.counters["sparks"] = nl_part_src[PTCL_SRC_SPARK].live_num;
  state.counters["confetti"] = nl_part_src[PTCL_SRC_CONFETTI].live_num;
}
BENCHMARK(BM_ParticleEfcFrame)->Unit(benchmark::kMillisecond);

}  // namespace
