// Loading and uploading one model set of 50,000 vertices (ten objects of 5,000) and 20 textures of
// 256x256 through the file loader and the staged set loader: time per whole load, frames taken,
// and the peak bytes held in the handle heaps while it runs. The set is freed after each load.
// Needs the headless X server (DISPLAY) for OpenGL.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "platform/kit/adxf.h"
#include "render/xmtset.h"
#include "testsupport/gl_env.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"
#include "testsupport/xmt_writer.h"

namespace {

using namespace testsupport;

constexpr int kSet = 15;
constexpr int kObjects = 10;
constexpr int kVerticesPerObject = 5000;
constexpr int kTextures = 20;

XmtModelSet BigSet() {
  XmtModelSet s = SampleXmtModelSet(0);
  XmtObject o = s.objects[1];  // one node, one format, one strip
  XmtVertexFormat& f = o.formats[0];
  f.fvf = 0x152;
  f.shader_type = 0;
  std::vector<XmtVertex> vs(kVerticesPerObject);
  for (int i = 0; i < kVerticesPerObject; ++i) {
    vs[i].pos[0] = float(i % 100);
    vs[i].pos[1] = float(i / 100);
    vs[i].diffuse = 0xFF000000u | uint32_t(i);
    vs[i].tex[0][0] = float(i % 7) / 7;
  }
  f.streams = {vs};
  f.indices.resize(kVerticesPerObject);
  for (int i = 0; i < kVerticesPerObject; ++i) f.indices[i] = uint16_t(i);
  o.primitives[0].primitive_count = kVerticesPerObject - 2;
  s.objects.clear();
  for (int i = 0; i < kObjects; ++i) {
    o.name = "BENCH_" + std::to_string(i);
    s.objects.push_back(o);
  }
  for (int t = 0; t < kTextures; ++t)
    s.textures.push_back(MakeTextureDesc(t % 2 ? 12 : 6, 8, 8, 1, false, uint32_t(t)));
  return s;
}

uint64_t HeldBytes() {
  uint64_t bytes = 0;
  for (hmmHeapType h : {HMM_MAIN, HMM_CS, HMM_BR, HMM_TEMP, HMM_OBJ}) {
    uint32_t count = 0;
    hmmMasterRecord* r = hmmGetMasterRecords(h, &count);
    for (uint32_t i = 0; i < count; ++i)
      if (r[i].end_flags & HMM_FLAG_USED) bytes += uint64_t(r[i].units) * kHmmUnit;
  }
  return bytes;
}

void BM_LoadModelSet(benchmark::State& state) {
  if (!EnsureGL()) {
    state.SkipWithError("no OpenGL display (DISPLAY unset?)");
    return;
  }
  TempDir dir;
  dir.Write(GetXmtFileName(kSet), BuildXmtFile(BigSet()));
  testsupport::StartLoader(dir.path());
  FileLoadSetNoTimeLimitBgFlag(1);
  InitXmtset();
  InitModeControl();
  MainMode mode = state.range(0) ? MODE_GAME : MODE_ADVERTISE;
  MODE_TBL saved = SetModeTableForTest(mode, MODE_TBL{nullptr, nullptr, nullptr, "BENCH"});
  RequestMode(mode);
  ModeControl();
  const uint64_t base = HeldBytes();
  uint64_t peak = 0, frames = 0;
  for (auto _ : state) {
    LoadXmtsetObjectRequestOpen(kSet, HMM_CS);
    while (!LoadXmtsetObjectRequestIsDoneAll()) {
      SetFrameStartCpuTime();
      FileLoad_Ctrl(nullptr);
      ++frames;
      uint64_t held = HeldBytes() - base;
      if (held > peak) peak = held;
    }
    if (!GetXmtLoadCondition(kSet)) {
      state.SkipWithError("the set did not load");
      break;
    }
    FreeObjectData(kSet);
  }
  state.counters["frames_per_load"] =
      benchmark::Counter(double(frames) / double(state.iterations() ? state.iterations() : 1));
  state.counters["peak_heap_bytes"] = benchmark::Counter(double(peak));
  SetModeTableForTest(mode, saved);
  FileLoadSetNoTimeLimitBgFlag(0);
  testsupport::StopLoader();
}
BENCHMARK(BM_LoadModelSet)->ArgName("game_mode")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
