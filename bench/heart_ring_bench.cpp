// The heart ring with its 19 small hearts, 16 flying hearts and the balloon gliding: one frame
// of the ring, the flying hearts and the balloon (target: under 0.05 ms), and the sprite
// animations a steady frame adds or deletes (counters adds and deletes, both 0).
#include <benchmark/benchmark.h>

#include "race/race.h"
#include "sprite/sprani.h"

namespace {

int32_t UsedSlots() {
  int32_t n = 0;
  for (int32_t c : sprani_list_prio_count) n += c;
  return n;
}

void BM_HeartRingFrame(benchmark::State& state) {
  Sprani_Init(nullptr);
  ResetHeartSystemForTest();
  temp_heart_mode = 1;
  disp_temp_heart_point = 800000;
  now_disp_heart_drift_point = 800000;
  set_icon_work(1, 4, 0, -1, -1);
  const _D3DVECTOR2 a{0.0f, 0.0f}, b{100.0f, 50.0f};
  for (int i = 0; i < kHeartGetWorks; ++i) addHeartGet2(&a, &b, 2, 5, 0.0f, 0);
  ctrlHeartDrift();
  int64_t changes = 0;
  for (auto _ : state) {
    ArmIconSlide(10, 0, 1);
    const int32_t before = UsedSlots();
    ctrlHeartDrift();
    calcHeartGet();
    ctrl_icon_work();
    changes += UsedSlots() != before;
    benchmark::ClobberMemory();
  }
  state.counters["adds_or_deletes"] = double(changes);
}
BENCHMARK(BM_HeartRingFrame);

}  // namespace
