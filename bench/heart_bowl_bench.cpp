// The bowling quest's strike frame: the first pin of a standing rack hit at speed, the other nine
// knocked over by force, each with its own physics step (target: under 0.5 ms). Headless.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/heart_mode.h"
#include "car/car_work.h"
#include "core/event.h"
#include "core/memory.h"
#include "core/testing.h"
#include "course/oso.h"
#include "race/heart_props.h"
#include "race/race.h"
#include "testsupport/car_rig.h"
#include "testsupport/coli_writer.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace testsupport;

// Times HeartCtrl_bowl alone on a rack whose first pin has just been hit. PinInit allocates a
// pin's work when its event opens and has PlacePin fill it; StandRack calls PlacePin again on
// those same works before each pass, so standing the rack up needs no new allocation. The road,
// the game mode and the car are set up once, before the rack opens.
constexpr EvFuncID kPin = 95;

void PlacePin(tagOsoPhysicsWork* w, int i) {
  // The clear drops what the previous strike left in the work, so it comes before the other
  // stores; OsoPhysics_InitSub then gets the work with its position and flags in place.
  std::memset(static_cast<void*>(w), 0, kOsoPhysicsWorkSize);
  w->head.info = i == 0 ? 23 : 13;
  w->head.pos = {ham_pin_pos[i][0], 0.0f, -242.0f + ham_pin_pos[i][2]};
  w->head.flags = OSO_FLAG_VISIBLE;
  OsoPhysics_InitSub(w);
}

void PinInit(void*) {
  auto* w = static_cast<tagOsoPhysicsWork*>(MallocNowEventWork(kOsoPhysicsWorkSize, HMM_MAIN));
  if (w) PlacePin(w, GetNowEventId() - kOsoHamFirst);
}

// The rack opens once; each frame's rack is set up again in the same works.
bool OpenRack() {
  for (int i = 0; i < 10; ++i) EventOpen(kOsoHamFirst + i, kPin);
  EventControl();
  for (int i = 0; i < 10; ++i)
    if (!GetEventWork(kOsoHamFirst + i)) return false;
  return true;
}

void StandRack() {
  for (int i = 0; i < 10; ++i) PlacePin(static_cast<tagOsoPhysicsWork*>(GetEventWork(kOsoHamFirst + i)), i);
}

void BM_BowlingStrikeFrame(benchmark::State& state) {
  TempDir dir;
  StartRoadServices(dir);
  RoadDesc road;
  road.lanes = 6;
  road.pieces = {{1600, 0, 0}};
  std::string why;
  if (!LoadRoadSlot0(dir, BuildRoad(road), "road.bin", &why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  InitEventControl();
  const HeartGameMode mode;
  const EVFUNC_TBL old = SetEvFuncTableForTest(kPin, EVFUNC_TBL{PinInit, nullptr, nullptr, nullptr, nullptr});
  tagEVWORK_CAR& car = evwork_car[0];
  std::memset(static_cast<void*>(&car), 0, sizeof car);
  car.pos[2] = -222.0f;
  car.place.cslen = 55;
  car.speed = 2.0f;
  const bool open = OpenRack();
  for (auto _ : state) {
    // Tested inside the loop rather than by an early return, so a rack that failed to open still
    // reaches the clean-up below.
    if (!open) {
      state.SkipWithError("the rack did not open");
      break;
    }
    state.PauseTiming();
    StandRack();
    bowl_work = BowlQuestWork{};
    auto* head = static_cast<tagOsoPhysicsWork*>(GetEventWork(kOsoHamFirst));
    head->hit = 1;
    head->hit_car = 9;
    state.ResumeTiming();
    HeartCtrl_bowl();
    benchmark::DoNotOptimize(bowl_work.pins);
  }
  // bowl_work is cleared before each pass, so this count comes from the last pass alone.
  if (open && bowl_work.pins != 10) state.SkipWithError("no strike");
  SetEvFuncTableForTest(kPin, old);
  EventCloseAll();
  EventControl();
  StopRoadServices();
}
BENCHMARK(BM_BowlingStrikeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
