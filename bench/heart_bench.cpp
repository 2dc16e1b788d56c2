// The heart system, one HeartCtrl frame in heart mode during GAME: the special bonus scans 276
// running course objects (events 33 to 308, a tenth of them bonus objects hit by the player this
// frame) and the voice ring is full (time per frame; target: under 0.05 ms). Headless.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/heart_mode.h"
#include "core/event.h"
#include "core/memory.h"
#include "core/testing.h"
#include "course/oso.h"
#include "race/race.h"

namespace {

constexpr int32_t kFirst = 33, kLast = 308;
constexpr EvFuncID kProp = 3;

void PropInit(void*) {
  auto* w = static_cast<tagOsoPhysicsWork*>(MallocNowEventWork(sizeof(tagOsoPhysicsWork), HMM_MAIN));
  if (!w) return;
  std::memset(static_cast<void*>(w), 0, sizeof *w);
  const int32_t ev = GetNowEventId();
  w->head.info = ev % 10 == 0 ? 4 : 2;
  w->hit = ev % 10 == 0 ? 1 : 0;
  w->hit_car = 9;
}

void BM_HeartCtrl(benchmark::State& state) {
  hmmInit();
  InitEventControl();
  const HeartGameMode mode;
  const EVFUNC_TBL old = SetEvFuncTableForTest(kProp, EVFUNC_TBL{PropInit, nullptr, nullptr, nullptr, nullptr});
  for (int32_t ev = kFirst; ev <= kLast; ++ev) EventOpen(ev, kProp);
  EventControl();
  int running = 0;
  for (int32_t ev = kFirst; ev <= kLast; ++ev) running += CheckEventOpen(ev) == 2 && GetEventWork(ev) ? 1 : 0;
  if (running != kLast - kFirst + 1) {
    state.SkipWithError("the objects did not open");
    return;
  }
  HeartInit();
  evwork_car[0].meter_kmh = 220.0f;
  evwork_car[0].car_id4 = 401;
  // One voice holds the channel, seven wait.
  for (int i = 0; i < 8; ++i) callHeartVoice(0x40000u + uint32_t(i), 60, short(1 + i));
  for (auto _ : state) {
    special_bonus_work.bonus = 0;
    special_bonus_work.hit_count = 0;
    HeartCtrl();
    benchmark::ClobberMemory();
  }
  state.counters["objects"] = running;
  EventCloseAll();
  EventControl();
  SetEvFuncTableForTest(kProp, old);
}
BENCHMARK(BM_HeartCtrl)->Unit(benchmark::kMicrosecond);

}  // namespace
