// Loading through the file loader (kit server thread, frame steps without pacing) against the
// plain way of doing the same work: 64 MB of plain files against fread, and 64 MB (unpacked) of
// sized gzip files against fread plus zlib inflation. Target: 0.8 or better for both.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/file_load.h"
#include "core/gz.h"
#include "core/memory.h"
#include "platform/kit/adxf.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/temp_dir.h"

namespace {

// Writes eight pattern files once, each plain and gzipped, then times reading the whole set
// through the game's file loader and through bare stdio, with zlib for the packed set. The loader
// runs start the file system, request one file at a time, step the loader until it is done and
// free the buffer before the next. All four benchmarks share the one tree and count unpacked
// bytes, so their rates compare directly.
constexpr int kFiles = 8;
// 8 << 20 is 8,388,608 bytes, so the eight files make 67,108,864 bytes an iteration.
constexpr size_t kFileSize = 8u << 20;

struct Tree {
  testsupport::TempDir dir;
  std::vector<std::string> plain, packed;
  Tree() {
    for (int i = 0; i < kFiles; ++i) {
      // The index seeds the pattern; the plain and the packed file of one index hold the same
      // data.
      const std::vector<uint8_t> d = testsupport::PatternBytes(kFileSize, static_cast<uint32_t>(i));
      plain.push_back("data/p" + std::to_string(i) + ".bin");
      packed.push_back("data/z" + std::to_string(i) + ".gz");
      dir.Write(plain.back(), d);
      dir.Write(packed.back(), testsupport::SizedGzip(d));
    }
  }
};

// Built at the first call and kept for later ones; StartLoader makes that call ahead of the loader
// benchmarks' timed loops.
Tree& Files() {
  static Tree t;
  return t;
}

void StartLoader() {
  // The loader is given the bare "data/..." names, while the stdio loops put this folder in front
  // themselves.
  kitfs::SetRootDir(Files().dir.path());
  hmmInit();
  FileLoad_Init(nullptr);
  InitFileSystem();
}

void LoadAll(benchmark::State& state, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    TAG_fld_node* n = FileLoadRequestOpen(name.c_str(), HMM_TEMP);
    while (!FileLoadRequestIsDone(n)) {
      SetFrameStartCpuTime();
      FileLoad_Ctrl(nullptr);
    }
    void* addr = nullptr;
    uint32_t size = 0;
    void** handle = nullptr;
    FileLoadRequestCloseGetBufAddr(n, &addr, &size, &handle);
    // For packed files too the size is held against the unpacked length, so a buffer still
    // compressed below 8 MB counts as a failure.
    if (!handle || size < kFileSize) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(addr);
    hmmFreeH(&handle);
  }
}

void BM_LoaderPlain(benchmark::State& state) {
  StartLoader();
  for (auto _ : state) LoadAll(state, Files().plain);
  FinishFileSystem();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * kFileSize);
}
// Real time, because the loader's server thread does work that the main thread's CPU time would
// leave out.
BENCHMARK(BM_LoaderPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FreadPlain(benchmark::State& state) {
  // The spare 2048 bytes let fread ask for more than a file holds, so a file that is too long
  // fails the size test as well as a short one.
  std::vector<uint8_t> buf(kFileSize + 2048);
  for (auto _ : state) {
    for (const std::string& name : Files().plain) {
      FILE* f = std::fopen((Files().dir.path() + "/" + name).c_str(), "rb");
      if (!f || std::fread(buf.data(), 1, buf.size(), f) != kFileSize) state.SkipWithError("fread");
      if (f) std::fclose(f);
      benchmark::DoNotOptimize(buf.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * kFileSize);
}
BENCHMARK(BM_FreadPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoaderSizedGzip(benchmark::State& state) {
  StartLoader();
  for (auto _ : state) LoadAll(state, Files().packed);
  FinishFileSystem();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * kFileSize);
}
BENCHMARK(BM_LoaderSizedGzip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FreadAndInflate(benchmark::State& state) {
  std::vector<uint8_t> in(kFileSize * 2), out(kFileSize);
  for (auto _ : state) {
    for (const std::string& name : Files().packed) {
      FILE* f = std::fopen((Files().dir.path() + "/" + name).c_str(), "rb");
      const size_t n = f ? std::fread(in.data(), 1, in.size(), f) : 0;
      if (f) std::fclose(f);
      const int h = CheckGzHeader(in.data(), n);
      z_stream s{};
      // Negative window bits mean raw deflate: zlib expects no gzip header, hence the start at
      // offset h.
      inflateInit2(&s, -15);
      s.next_in = in.data() + h;
      s.avail_in = static_cast<uInt>(n - h);
      s.next_out = out.data();
      s.avail_out = static_cast<uInt>(out.size());
      // The output buffer holds a whole unpacked file, so a single Z_FINISH call must reach the
      // stream's end.
      if (h < 0 || inflate(&s, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate");
      inflateEnd(&s);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * kFileSize);
}
BENCHMARK(BM_FreadAndInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
