// Unswizzling one 1024x1024 32-bit level against a plain copy of the same bytes: the copy is the
// floor any upload pays, the difference is what the Morton walk costs per texture.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "render/xstBrg.h"
#include "testsupport/xpr_writer.h"

namespace {

constexpr uint32_t kSide = 1024;

const std::vector<uint8_t>& Stored32() {
  static const std::vector<uint8_t> stored =
      testsupport::SwizzleLevel(testsupport::PatternTexels(kSide, kSide, 4, 1), kSide, kSide, 4);
  return stored;
}

void BM_Unswizzle32(benchmark::State& state) {
  const std::vector<uint8_t>& src = Stored32();
  std::vector<uint32_t> dst(size_t(kSide) * kSide);
  for (auto _ : state) {
    unswizzleTexture(dst.data(), reinterpret_cast<const uint32_t*>(src.data()), kSide, kSide);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Unswizzle32)->Unit(benchmark::kMillisecond);

void BM_PlainCopy32(benchmark::State& state) {
  const std::vector<uint8_t>& src = Stored32();
  std::vector<uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_PlainCopy32)->Unit(benchmark::kMillisecond);

// The 16-bit form on a 1024x512 level (wider than tall), for comparison.
void BM_Unswizzle16Wide(benchmark::State& state) {
  static const std::vector<uint8_t> src = testsupport::SwizzleLevel(
      testsupport::PatternTexels(kSide, kSide / 2, 2, 2), kSide, kSide / 2, 2);
  std::vector<uint16_t> dst(size_t(kSide) * (kSide / 2));
  for (auto _ : state) {
    unswizzleTexture(dst.data(), reinterpret_cast<const uint16_t*>(src.data()), kSide, kSide / 2);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Unswizzle16Wide)->Unit(benchmark::kMillisecond);

}  // namespace
