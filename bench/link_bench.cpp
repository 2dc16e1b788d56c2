// Link transport costs per frame, four cabinets on loopback in one process: how long the wait
// takes to return once every datagram is in, and one frame's send and wait against the 2 ms limit
// of play (median and 99th percentile).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "link/nlcb.h"
#include "testsupport/link_lab.h"

namespace {

using Clock = std::chrono::steady_clock;

bool LabUp(testsupport::LinkLab& lab, benchmark::State& state) {
  if (lab.StartUp(3000)) return true;
  state.SkipWithError("the four loopback cabinets did not come up");
  return false;
}

void BM_SyncRxAllIn(benchmark::State& state) {
  testsupport::LinkLab lab(testsupport::LinkLab::Cabinets(4));
  if (!LabUp(lab, state)) return;
  lab.WaitAll(1);
  NlCbContext& c = lab[0];
  for (auto _ : state) {
    lab.SendAll();
    for (int i = 0; i < 1000 && c.arrival.load() != c.all_nodes; ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    const Clock::time_point t0 = Clock::now();
    nlCbSyncRx(c, 2);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    for (size_t i = 1; i < lab.size(); ++i) nlCbSyncRx(lab[i], 1);
  }
}
BENCHMARK(BM_SyncRxAllIn)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20000);

void BM_FrameSendAndWaitFour(benchmark::State& state) {
  testsupport::LinkLab lab(testsupport::LinkLab::Cabinets(4));
  if (!LabUp(lab, state)) return;
  lab.WaitAll(1);
  std::vector<double> ms;
  uint32_t timeouts = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    lab.SendAll();
    lab.WaitAll(2);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    for (size_t i = 0; i < lab.size(); ++i)
      timeouts += (lab[i].rec.flags & kNlCbFlagRxTimeout) ? 1 : 0;
  }
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["timeouts_per_frame"] = static_cast<double>(timeouts) / ms.size();
}
BENCHMARK(BM_FrameSendAndWaitFour)->Unit(benchmark::kMillisecond)->Iterations(2000);

}  // namespace
