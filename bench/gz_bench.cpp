// Sized gzip inflation of a 16 MB member in memory against zlib's own inflate of the same member
// in one call (target: DecodeGzipData at 0.95 of zlib's speed or better).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

#include "core/gz.h"
#include "testsupport/gzip_writer.h"

namespace {

// Both benchmarks unpack the same gzip member into output buffers of equal size allocated before
// the timing, so they differ only in the decoder. Packed compresses what Data generates; each
// result is built once, on first use, and both benchmarks make that first call ahead of their
// loops. Throughput counts unpacked bytes.
constexpr size_t kSize = 16u << 20;

const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> d = testsupport::PatternBytes(kSize, 1);
  return d;
}
const std::vector<uint8_t>& Packed() {
  static const std::vector<uint8_t> p = testsupport::SizedGzip(Data());
  return p;
}

void BM_DecodeGzipData(benchmark::State& state) {
  std::vector<uint8_t> out(kSize);
  const std::vector<uint8_t>& in = Packed();
  for (auto _ : state) {
    // Goes in as the room in out and is compared afterwards as the decoded length, so it starts
    // afresh each pass.
    uint32_t size = static_cast<uint32_t>(out.size());
    if (DecodeGzipData(out.data(), &size, in.data(), static_cast<uint32_t>(in.size())) != 0 ||
        size != kSize)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}
BENCHMARK(BM_DecodeGzipData)->Unit(benchmark::kMillisecond);

void BM_ZlibInflateReference(benchmark::State& state) {
  std::vector<uint8_t> out(kSize);
  const std::vector<uint8_t>& in = Packed();
  const int h = CheckGzHeader(in.data(), in.size());
  for (auto _ : state) {
    z_stream s{};
    // Negative window bits select raw deflate with a 32 KB window: zlib parses no gzip header,
    // hence the start at h, and checks no trailer CRC.
    inflateInit2(&s, -15);
    s.next_in = const_cast<Bytef*>(in.data() + h);
    s.avail_in = static_cast<uInt>(in.size() - h);
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    if (inflate(&s, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    inflateEnd(&s);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}
BENCHMARK(BM_ZlibInflateReference)->Unit(benchmark::kMillisecond);

}  // namespace
