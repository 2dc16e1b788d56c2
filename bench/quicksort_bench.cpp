// QuickSort of record pointers by their float key, against std::sort on the same pointers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/prj_math.h"

namespace {

// Times QuickSort and std::sort on equal input: each pass reorders a new copy of the pointers
// while the records stay put. The records are read through SortKey, so key must stay at the offset
// it has there.
struct Rec {
  float key;
  int payload;
};

std::vector<Rec> MakeRecords(int n) {
  // The fixed seed gives both benchmarks the same keys for a given n.
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> d(-4000.0f, 0.0f);  // view depths, as the draw queue sorts
  std::vector<Rec> r(n);
  for (int i = 0; i < n; ++i) r[i] = {d(rng), i};
  return r;
}

std::vector<SortKey*> Pointers(std::vector<Rec>& recs) {
  std::vector<SortKey*> p(recs.size());
  // Points into the storage of recs, which must outlive the result and not be resized.
  for (size_t i = 0; i < recs.size(); ++i) p[i] = reinterpret_cast<SortKey*>(&recs[i]);
  return p;
}

void BM_QuickSort(benchmark::State& state) {
  auto recs = MakeRecords(static_cast<int>(state.range(0)));
  const auto fresh = Pointers(recs);
  std::vector<SortKey*> work;
  for (auto _ : state) {
    // Without this copy, later passes would get sorted input; its cost is timed here and in
    // BM_StdSort alike.
    work = fresh;
    // The upper bound is the last index: 63 for 64 records.
    QuickSort(work.data(), 0, static_cast<int>(work.size()) - 1);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdSort(benchmark::State& state) {
  auto recs = MakeRecords(static_cast<int>(state.range(0)));
  const auto fresh = Pointers(recs);
  std::vector<SortKey*> work;
  for (auto _ : state) {
    work = fresh;
    std::sort(work.begin(), work.end(), [](const SortKey* a, const SortKey* b) { return a->key < b->key; });
    benchmark::DoNotOptimize(work.data());
  }
  // Counts records, not passes: 10 passes over 64 give 640 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 2048 is the deferred draw queue's capacity.
BENCHMARK(BM_QuickSort)->Arg(64)->Arg(2048)->Arg(100000);
BENCHMARK(BM_StdSort)->Arg(64)->Arg(2048)->Arg(100000);

}  // namespace
