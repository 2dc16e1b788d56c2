// Link costs per frame. The transport, four cabinets on loopback in one process: how long the wait
// takes to return once every datagram is in, and one frame's send and wait against the 2 ms limit
// of play (median and 99th percentile). The exchange, four cabinets in one race over the in-memory
// network with every traffic slot driven: one cabinet's frame start and frame end, the datagrams
// already in (no wait).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/mode.h"
#include "link/link_exchange.h"
#include "link/nlcb.h"
#include "testsupport/link_lab.h"
#include "testsupport/link_memory.h"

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

// Four cabinets racing, five traffic cars each in slots of their own, the owner's table full.
void FullRace(testsupport::LinkMemoryLab& lab) {
  lab.SetRace({0, 1, 2, 3});
  lab.SetMode(MODE_GAME);
  for (int n = 0; n < 4; ++n) {
    for (int k = 0; k < 5; ++k) {
      const int slot = n * 5 + k;
      tagEVWORK_CAR& car = lab.Car(n, 13 + slot);
      car.link_bytes[0] = car.link_bytes[1] = uint8_t(n);
      car.link_half = uint16_t(n << 14 | 12 << 9 | k);
      car.kind = 12;
      car.place = OnRoadPlace{0, 0, int16_t(100 + k), int8_t(k), 0, 1};
      lab[n].event_state[13 + slot - 9] = 2;
    }
  }
  lab.Frame(4);
}

void BM_LinkControlReceiveFour(benchmark::State& state) {
  testsupport::LinkMemoryLab lab(4);
  FullRace(lab);
  for (auto _ : state) {
    state.PauseTiming();
    lab.TransAll();  // every datagram of the frame is in before the receive
    state.ResumeTiming();
    LinkControlReceive(lab[0]);
    state.PauseTiming();
    for (int i = 1; i < 4; ++i) LinkControlReceive(lab[i]);
    state.ResumeTiming();
  }
  state.counters["timeouts"] = lab[0].link.wait_timeouts;
}
BENCHMARK(BM_LinkControlReceiveFour)->Unit(benchmark::kMicrosecond)->Iterations(5000);

void BM_LinkControlTransFour(benchmark::State& state) {
  testsupport::LinkMemoryLab lab(4);
  FullRace(lab);
  for (auto _ : state) {
    state.PauseTiming();
    lab.ReceiveAll();
    state.ResumeTiming();
    LinkControlTrans(lab[1]);  // not the owner: its own records and fillers
    state.PauseTiming();
    for (int i : {0, 2, 3}) LinkControlTrans(lab[i]);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LinkControlTransFour)->Unit(benchmark::kMicrosecond)->Iterations(5000);

}  // namespace
