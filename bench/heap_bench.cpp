// Handle heap: allocate/free churn in the "TEMP" heap (up to 10001 master records scanned per
// allocation) and one full compaction of the 24 MB "CS" pool.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/memory.h"

namespace {

uint32_t Next(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// A heap holding `live` blocks of mixed sizes; every iteration frees one at random and allocates a
// new one in its place.
void BM_AllocFreeChurn(benchmark::State& state) {
  hmmInit();
  const int live = static_cast<int>(state.range(0));
  std::vector<void**> vars(static_cast<size_t>(live), nullptr);
  uint32_t x = 12345;
  for (auto& v : vars) hmmAlloc(HMM_TEMP, &v, static_cast<int32_t>(64 + Next(x) % 1024));
  for (auto _ : state) {
    void*** v = &vars[Next(x) % vars.size()];
    hmmFreeH(v);
    hmmAlloc(HMM_TEMP, v, static_cast<int32_t>(64 + Next(x) % 1024));
    benchmark::DoNotOptimize(*v);
  }
  state.SetItemsProcessed(state.iterations());
  hmmFreeAll();
}
BENCHMARK(BM_AllocFreeChurn)->Arg(100)->Arg(1000)->Arg(9000);

// Fills the "CS" pool with 360 blocks, frees every other one and compacts: about 12 MB move.
void BM_CompactFullPool(benchmark::State& state) {
  hmmInit();
  const uint32_t kBlocks = 360;
  const int32_t size = static_cast<int32_t>((hmmGetHeapInfo(HMM_CS).pool_size - 4096) / kBlocks);
  std::vector<void**> vars(kBlocks, nullptr);
  int64_t moved = 0;
  for (auto _ : state) {
    state.PauseTiming();
    hmmFreeAll();
    for (auto& v : vars) hmmAlloc(HMM_CS, &v, size);
    for (size_t i = 0; i < vars.size(); i += 2) hmmFreeH(&vars[i]);
    state.ResumeTiming();
    hmmGarbInternal(HMM_CS);
    moved += static_cast<int64_t>(size) * (kBlocks / 2);
  }
  state.SetBytesProcessed(moved);
  if (hmmMaxFreeSize(HMM_CS) < hmmGetHeapInfo(HMM_CS).pool_size / 2)
    state.SkipWithError("compaction did not gather the free space");
  hmmFreeAll();
}
BENCHMARK(BM_CompactFullPool)->Unit(benchmark::kMillisecond);

}  // namespace
