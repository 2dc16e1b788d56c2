// The heart ring with its 19 small hearts, 16 flying hearts and the balloon gliding, over the
// sample tree's animation set 43 (mounted, so the animations the ring starts are there): one
// frame of the ring, the flying hearts and the balloon (target: under 0.05 ms), and the sprite
// animations a steady frame adds and deletes (counters adds and deletes, both 0).
#include <benchmark/benchmark.h>

#include <cstring>

#include "race/race.h"
#include "race/testing.h"
#include "sprite/sprani.h"
#include "testsupport/sample_animation_mount.h"
#include "testsupport/temp_dir.h"

namespace {

// The ring full, its hearts past their appearance, 16 hearts in flight and the balloon up.
void SetUpRing() {
  ResetHeartSystemForTest();
  temp_heart_mode = 1;
  disp_temp_heart_point = 800000;
  now_disp_heart_drift_point = 800000;
  set_icon_work(1, 4, 0, -1, -1);
  for (int f = 0; f < 60; ++f) {
    ctrlHeartDrift();
    ctrl_icon_work();
    Sprani_Ctrl(nullptr);
  }
  const _D3DVECTOR2 a{0.0f, 0.0f}, b{100.0f, 50.0f};
  for (int i = 0; i < kHeartGetWorks; ++i) addHeartGet2(&a, &b, 2, 5, 0.0f, 0);
  for (int f = 0; f < 3; ++f) calcHeartGet();
}

void Frame() {
  ArmIconSlide(10, 0, 1);
  ctrlHeartDrift();
  calcHeartGet();
  ctrl_icon_work();
}

void BM_HeartRingFrame(benchmark::State& state) {
  testsupport::TempDir dir;
  if (!testsupport::MountSampleAnimationSet(&dir, 43)) {
    state.SkipWithError("set 43 did not mount");
    return;
  }
  SetUpRing();
  for (auto _ : state) {
    Frame();
    benchmark::ClobberMemory();
  }
  testsupport::UnmountSampleAnimationSet(43);
}
BENCHMARK(BM_HeartRingFrame);

// Slots that start or stop holding an animation over one steady frame: before the frame every
// slot in use is marked (its visible word set to a value no call but an add writes over), so a
// slot freed and taken again within the frame counts as a delete and an add.
void BM_HeartRingSteadyAnimations(benchmark::State& state) {
  testsupport::TempDir dir;
  if (!testsupport::MountSampleAnimationSet(&dir, 43)) {
    state.SkipWithError("set 43 did not mount");
    return;
  }
  SetUpRing();
  constexpr uint32_t kMarked = 7;
  static bool used[kSpraniPrio][kSpraniSlots];
  int64_t adds = 0, deletes = 0;
  for (auto _ : state) {
    for (int p = 0; p < kSpraniPrio; ++p) {
      for (int s = 0; s < kSpraniSlots; ++s) {
        TAG_sprani_node& n = sprani_list[p][s];
        used[p][s] = n.in_use != 0;
        if (n.in_use) n.visible = kMarked;
      }
    }
    Frame();
    for (int p = 0; p < kSpraniPrio; ++p) {
      for (int s = 0; s < kSpraniSlots; ++s) {
        TAG_sprani_node& n = sprani_list[p][s];
        const bool fresh = n.in_use && n.visible != kMarked;
        adds += fresh;
        deletes += used[p][s] && (!n.in_use || fresh);
        if (n.in_use) n.visible = 1;
      }
    }
  }
  state.counters["adds"] = double(adds);
  state.counters["deletes"] = double(deletes);
  testsupport::UnmountSampleAnimationSet(43);
}
BENCHMARK(BM_HeartRingSteadyAnimations);

}  // namespace
