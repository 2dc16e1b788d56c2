// Morph animation over the morph table.
//
// "media/morph_var.dat": u32 record count N, then N records {u32 first entry, u32 repeat R, u32 key
// count K, K f32 keys}. A record fills entries first .. first + R - 1; entry first + i starts its
// keys at phase (K / R) * i, so the entries of one record run the same keys shifted.
#include "render/morph.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/memory.h"
#include "platform/kit/adxf.h"
#include "render/glVertexShader.h"

MORPH_DATA morph_data[kMorphEntries];
uint32_t app_time;
int32_t current_tweening_index;

namespace {

void** s_morph_handle;
constexpr char kMorphFile[] = "media/morph_var.dat";

uint32_t Word(const uint8_t* b, uint64_t at) {
  uint32_t v;
  std::memcpy(&v, b + at, 4);
  return v;
}

}  // namespace

void* ReadMorphFile(const char* path, uint32_t* size) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  long bytes = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) bytes = std::ftell(f);
  std::rewind(f);
  if (bytes < 0 || bytes > 0x7FFFFFFF) {
    std::fclose(f);
    return nullptr;
  }
  hmmFreeH(&s_morph_handle);
  hmmAlloc(HMM_MAIN, &s_morph_handle, int32_t(bytes));
  if (!s_morph_handle) {
    std::fclose(f);
    return nullptr;
  }
  hmmLockH(s_morph_handle);
  hmmKeepH(s_morph_handle);
  void* block = *s_morph_handle;
  size_t got = bytes ? std::fread(block, 1, size_t(bytes), f) : 0;
  std::fclose(f);
  if (size) *size = uint32_t(got);
  return block;
}

void FreeMorphData() {
  std::memset(morph_data, 0, sizeof morph_data);
  hmmFreeH(&s_morph_handle);
}

int32_t LoadMorphData() {
  FreeMorphData();
  std::string path = kitfs::RootDir() + "/" + kMorphFile;
  uint32_t size = 0;
  const uint8_t* b = static_cast<const uint8_t*>(ReadMorphFile(path.c_str(), &size));
  if (!b) return 1;
  if (size < 4) return 1;
  uint32_t n = Word(b, 0);
  uint64_t at = 4;
  for (uint32_t r = 0; r < n; ++r) {
    if (size - at < 12) break;
    uint32_t first = Word(b, at), repeat = Word(b, at + 4), keys = Word(b, at + 8);
    if (keys > (size - at - 12) / 4) {
      std::printf("LoadMorphData: %s: record %u runs past the end of the file\n", kMorphFile, r);
      break;
    }
    const float* values = reinterpret_cast<const float*>(b + at + 12);
    for (uint32_t i = 0; i < repeat; ++i) {
      uint64_t e = uint64_t(first) + i;
      if (e >= kMorphEntries) break;
      morph_data[e].phase = (keys / repeat) * i;
      morph_data[e].key_count = keys;
      morph_data[e].keys = values;
    }
    at += 12 + 4ull * keys;
  }
  return 1;
}

void InitTweening() { app_time = 0; }

void SetTweeningTable() { ++app_time; }

void SetTweeningFactor(uint32_t entry) {
  if (entry >= kMorphEntries) return;
  const MORPH_DATA& m = morph_data[entry];
  float value = 0;
  if (m.key_count) value = m.keys[(m.phase + app_time) % m.key_count];
  // A key that no integer can hold has no stream pair (and its conversion would be undefined).
  if (!std::isfinite(value) || std::fabs(value) > 65535.0f) value = 0;
  int32_t n = int32_t(value);
  float fraction = value - float(n);
  GlVertexShader_setConstant4(kMorphWeightRegister, 1.0f - fraction, fraction, 0.0f, 0.0f);
  current_tweening_index = n;
}

void GetTweeningStreamIndex(int32_t streams, int32_t* first, int32_t* second) {
  if (streams <= 0) {
    *first = *second = 0;
    return;
  }
  int32_t f = current_tweening_index;
  if (f >= streams || f < 0) f = ((f % streams) + streams) % streams;
  *first = f;
  *second = f + 1 < streams ? f + 1 : 0;
}
