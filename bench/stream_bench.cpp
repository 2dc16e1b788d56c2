// One minute of stereo ADX music (48 kHz) through the kit's stream player, read from the kit's file
// system, decoded, converted and mixed frame by frame in synchronous mode with no output device.
// Target: under 0.2 s for the minute on one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/kit/adxf.h"
#include "platform/kit/adxt.h"
#include "platform/kit/cri_audio.h"
#include "testsupport/adx_writer.h"
#include "testsupport/kit_audio_run.h"
#include "testsupport/temp_dir.h"

namespace {

void BM_StreamOneMinuteOfStereo(benchmark::State& state) {
  testsupport::TempDir dir;
  testsupport::AdxMusic music;
  music.channels = 2;
  for (int bar = 0; bar < 30; ++bar) music.notes.push_back({220.0 + 20 * (bar % 7), 2.0});
  dir.Write("data/minute.adx", testsupport::WriteAdx(music));
  kitau::FailDevice(true);  // silent: the decoding is measured, not a device
  kitfs::SetRootDir(dir.path());
  {
    testsupport::KitAudioRun kit;
    ADXLINUX_SetupSound(nullptr);
    ADXT_Init();
    std::vector<uint8_t> work(252388);
    ADXT player = ADXT_Create(2, work.data(), static_cast<int32_t>(work.size()));
    ADXT_SetReloadSct(player, ADXT_GetIbufSizeSct(player) - 2);
    for (auto _ : state) {
      ADXT_StartFname(player, "data/minute.adx");
      while (ADXT_GetStat(player) != ADXT_STAT_ENDED && ADXT_GetStat(player) != ADXT_STAT_ERROR) {
        criAu_ExecuteMain();
        ADXM_ExecMain();
      }
    }
    if (ADXT_GetStat(player) != ADXT_STAT_ENDED || kitadx::FramesMixed(player) != 60 * 48000)
      state.SkipWithError("the minute did not play whole");
    ADXT_Finish();
    ADXLINUX_ShutdownSound();
  }
  kitfs::SetRootDir(".");
  kitau::ResetFaults();
}
BENCHMARK(BM_StreamOneMinuteOfStereo)->Unit(benchmark::kMillisecond);

}  // namespace
