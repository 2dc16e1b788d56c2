// Quest course objects: AdjustOSO over 276 course objects on a straight road (the work of a stage
// clear frame; target: under 2 ms), and one star-quest frame with 40 small stars falling (target:
// under 0.2 ms). Headless: no display needed.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/event.h"
#include "core/file_load.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/oso.h"
#include "race/race.h"
#include "testsupport/car_rig.h"
#include "testsupport/coli_writer.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/oso_writer.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace testsupport;

// Both benchmarks share one path: Setup builds the road and resets the events and the object
// manager, LoadSlot sends generated records through a gzip file and the game's own loader,
// EventControl runs the opened events, and Finish takes it all down. The star benchmark also opens
// the quest's small stars and sets the quest up before its loop, because it works on their event
// works directly.
constexpr int kCourseObjects = 250;
constexpr int kBranchObjects = 26;

bool Setup(TempDir& dir, benchmark::State& state) {
  StartRoadServices(dir);
  RoadDesc road;
  road.lanes = 6;
  road.pieces = {{1600, 0, 40}};
  std::string why;
  if (!LoadRoadSlot0(dir, BuildRoad(road), "road.bin", &why)) {
    state.SkipWithError(why.c_str());
    return false;
  }
  InitEventControl();
  InitOsoManage();
  SetGameVer(0);
  return true;
}

bool LoadSlot(TempDir& dir, int32_t type, const std::vector<OsoRecordDesc>& rows) {
  // The type is part of the name, so the course and branch tables get separate files in the same
  // directory.
  const std::string name = "bench_oso" + std::to_string(type) + ".gz";
  dir.Write("data/" + name, SizedGzip(OsoTableBytes(rows)));
  InitLoadOsoTable(type);
  InitLoadOsoDynamics(type);
  // LoadOsoTable is polled until it returns zero, with FileLoad_Ctrl run between polls to move the
  // load along. The cap of 2000 turns keeps a load that never finishes from hanging the benchmark;
  // the record count below then decides success.
  for (int i = 0; i < 2000 && LoadOsoTable(name.c_str(), type); ++i) FileLoad_Ctrl(nullptr);
  EventOpenOso(type);
  return GetOsoTableRecordCount(type) == int32_t(rows.size());
}

void Finish() {
  for (int t = 0; t < OSO_LOAD_TYPES; ++t) FreeOsoTable(t);
  EventCloseAll();
  EventControl();
  StopRoadServices();
}

void BM_AdjustOSO(benchmark::State& state) {
  TempDir dir;
  if (!Setup(dir, state)) return;
  // Coins, standing objects, rings and poles along the course and the branch.
  std::vector<OsoRecordDesc> rows;
  for (int i = 0; i < kCourseObjects; ++i) {
    // Five positions across, one object every 6 units ahead: i = 7 is a pole at x = 0, z = -52,
    // and the last, i = 249, stands at z = -1504.
    const float x = float(i % 5) * 2.0f - 4.0f, z = -10.0f - float(i) * 6.0f;
    switch (i % 4) {
      case 0: rows.push_back(QuestCoinRecord(x, 5.0f, z)); break;
      case 1: rows.push_back(NitroRecord(x, 0.0f, z)); rows.back().info = 7; break;
      case 2: rows.push_back(QuestRingRecord(x, 0.0f, z, 2)); break;
      default: rows.push_back(SlalomPoleRecord(x, 0.0f, z)); break;
    }
  }
  std::vector<OsoRecordDesc> branch;
  for (int i = 0; i < kBranchObjects; ++i) branch.push_back(QuestCoinRecord(0.0f, 5.0f, -20.0f - float(i) * 4.0f));
  if (!LoadSlot(dir, OSO_LOAD_COURSE, rows) || !LoadSlot(dir, OSO_LOAD_BRANCH, branch)) {
    state.SkipWithError("the object tables did not load");
    return;
  }
  EventControl();
  for (auto _ : state) {
    AdjustOSO();
    benchmark::ClobberMemory();
  }
  state.counters["objects"] = kCourseObjects + kBranchObjects;
  Finish();
}
BENCHMARK(BM_AdjustOSO)->Unit(benchmark::kMicrosecond);

void BM_StarQuestFrame(benchmark::State& state) {
  TempDir dir;
  if (!Setup(dir, state)) return;
  std::vector<OsoRecordDesc> rows;
  // Three columns at x = -3, 0 and 3, from z = -400 to z = -712.
  for (int i = 0; i < 40; ++i) rows.push_back(QuestStarRecord(float(i % 3) * 3.0f - 3.0f, 0.0f, -400.0f - float(i) * 8.0f));
  if (!LoadSlot(dir, OSO_LOAD_COURSE, rows)) {
    state.SkipWithError("the star table did not load");
    return;
  }
  OpenEventHamOso(20, 0);
  EventControl();
  OsoManage();
  const QuestCommand row{100, 555, 20, 40, 50};
  quest_work.calc_mode = 20;
  HeartSetup_star(&row);
  // The small stars high above their ground points, falling.
  std::vector<tagOsoStarWork*> small;
  for (int ev = kOsoHamFirst; ev < kOsoHamFirst + kOsoHamCount; ++ev) {
    auto* s = static_cast<tagOsoStarWork*>(GetEventWork(ev));
    // An event without a work is skipped here; the size check after the loop then rejects the run
    // unless every quest star has one.
    if (!s) continue;
    s->ground = {0.0f, 0.0f, -500.0f};
    small.push_back(s);
  }
  if (small.size() != size_t(kOsoHamCount)) {
    state.SkipWithError("the quest stars did not open");
    return;
  }
  for (auto _ : state) {
    // Height and time are put back each pass so the stars are still 5 above their ground however
    // long the run. The timer is not paused, so these two stores per star count in the result.
    for (tagOsoStarWork* s : small) {
      s->p.head.pos.y = 5.0f;
      s->p.time = 0.1f;
    }
    HeartCtrl_star();
    benchmark::ClobberMemory();
  }
  state.counters["stars"] = double(small.size());
  // quest_work is global and outlives this benchmark, so the 20 set for the star quest is not left
  // in it.
  quest_work.calc_mode = 3;
  Finish();
}
BENCHMARK(BM_StarQuestFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
