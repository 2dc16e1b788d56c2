// The audio kit's per-frame service with the game's full load: 32 effects and 11 interactive
// sounds playing. Target: under 0.1 ms a call on one core.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "platform/kit/adxf.h"
#include "platform/kit/cri_audio.h"
#include "platform/kit/csb_format.h"
#include "testsupport/sound_pack_writer.h"

namespace {

void BM_ExecuteMainFullLoad(benchmark::State& state) {
  // Silent on the synchronous clock: the mixing is measured, not a device's pace.
  kitau::FailDevice(true);
  kitfs::SetSyncMode(true);
  constexpr int32_t kHeap = 48 << 20;
  std::unique_ptr<uint8_t[]> block(new uint8_t[kHeap]);
  CriHeap heap = criHeap_Create(block.get(), kHeap);
  const CriAuInitParamKestravon param{heap, 0, 56, 590000, {0, 0}};
  criAu_SetupInitializeParameter_KESTRAVON(&param);
  criAu_Initialize();
  testsupport::SoundPack pack;
  pack.AddCue(1, csb::kLoop, testsupport::ToneWave(440, 1.0, 0.5, 44100));
  auto& engine = pack.AddCue(2, csb::kInteractive, testsupport::ToneWave(110, 0.5, 0.5, 22050));
  engine.layers[0].gain_curve = {{0, 0.2f}, {1000, 1}};
  engine.layers[0].pitch_curve = {{0, 0}, {1000, 3000}};
  const std::vector<uint8_t> bytes = testsupport::WriteSoundPack(pack);
  CriAuCueSheet sheet = criAuCueSheet_Create(nullptr);
  criAuCueSheet_StartLoadMemory(sheet, bytes.data(), static_cast<int32_t>(bytes.size()));
  criAu_ExecuteMain();
  for (int i = 0; i < 43; ++i) {
    CriAuPlayer p = criAuPly_Create(nullptr);
    criAuPly_SetVolume(p, 0.02f);
    criAuPly_SetControlIcs(p, 20 * i);
    criAuPly_SetPitch(p, 37 * i);
    criAuPly_PlayCue(p, sheet, i < 32 ? 1 : 2);
  }
  for (auto _ : state) criAu_ExecuteMain();
  criAu_Finalize();
  criHeap_Destroy(heap);
  kitfs::SetSyncMode(false);
  kitau::ResetFaults();
}
BENCHMARK(BM_ExecuteMainFullLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
