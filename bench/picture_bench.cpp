// Picture utilities: writing and reading back a 1024 x 1024 PIC image, and IMG_scale from
// 1024 x 1024 to 640 x 480. The resize reports what it allocates besides the new image and its
// column table: two resized rows (2 x 640 x 4 bytes), never a third.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include "testsupport/temp_dir.h"
#include "tools/picture/image.h"

namespace {

size_t g_array_bytes = 0;  // bytes asked of new[] since the last reset

Image* Sample() {
  Image* img = IMG_new(1024, 1024, 0);
  std::mt19937 rng(80);
  // Runs and noise, as pictures have.
  for (int i = 0; i < 1024 * 1024;) {
    const uint32_t p = rng();
    const int len = 1 + static_cast<int>(rng() % 64);
    const bool noise = rng() % 4 == 0;
    for (int k = 0; k < len && i < 1024 * 1024; ++k, ++i) img->bitmap[i] = noise ? rng() : p;
  }
  return img;
}

void BM_PicWriteAndReadBack1024(benchmark::State& state) {
  testsupport::TempDir dir;
  const std::string path = dir.File("bench.pic");
  Image* img = Sample();
  for (auto _ : state) {
    if (!FF_PIC_save(path.c_str(), img)) state.SkipWithError("save failed");
    Image* back = FF_PIC_load(path.c_str());
    if (!back) state.SkipWithError("load failed");
    IMG_delete(back);
  }
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
  IMG_delete(img);
}
BENCHMARK(BM_PicWriteAndReadBack1024)->Unit(benchmark::kMillisecond);

void BM_ImgScale1024To640x480(benchmark::State& state) {
  Image* src = Sample();
  size_t extra = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Image* img = IMG_new(1024, 1024, 0);
    std::copy(src->bitmap, src->bitmap + 1024 * 1024, img->bitmap);
    g_array_bytes = 0;
    state.ResumeTiming();
    IMG_scale(img, 640, 480);
    state.PauseTiming();
    extra = g_array_bytes - 640 * 480 * sizeof(uint32_t) - 640 * sizeof(LLutEntry);
    IMG_delete(img);
    state.ResumeTiming();
  }
  state.counters["row_buffer_bytes"] = static_cast<double>(extra);
  state.counters["rows_held"] = static_cast<double>(extra) / (640 * sizeof(uint32_t));
  IMG_delete(src);
}
BENCHMARK(BM_ImgScale1024To640x480)->Unit(benchmark::kMillisecond);

}  // namespace

// Counts what arrays the resize asks for.
void* operator new[](size_t size) {
  g_array_bytes += size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  g_array_bytes += size;
  return std::malloc(size ? size : 1);
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
