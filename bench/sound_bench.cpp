// One frame of the sound task with full queues: 16 channel changes and 6 effects sent to the kit
// (the kit's own service is not counted). Target: under 0.1 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/event.h"
#include "core/mode.h"
#include "platform/kit/adxf.h"
#include "platform/kit/cri_audio.h"
#include "sound/sound.h"
#include "sprite/sprite.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"

namespace {

void BM_SoundTaskFrameFullQueues(benchmark::State& state) {
  testsupport::TempDir dir;
  testsupport::StartSilentSoundOnSamplePacks(dir);
  EventOpen(EV_SOUND, 29);
  for (int i = 0; i < 5; ++i) {
    EventControl();
    SoundIdle();
  }
  int32_t round = 0;
  for (auto _ : state) {
    ++round;
    for (int32_t ch = 0; ch < kIcsChannels; ++ch) SetIcsQueue(ch, ICS_CONTROL, 100 + (round & 1) * 400 + ch);
    for (int32_t ch = 0; ch < 5; ++ch) SetIcsQueue(ch, ICS_PITCH, (round & 1) * 50 + ch);
    for (uint32_t cue = 0; cue < 6; ++cue) SetSndQueue(0x10010 + cue);
    Sound_Ctrl(nullptr);
    state.PauseTiming();
    SoundIdle();  // the effects start, and the players come free again
    ClearAllSound();
    state.ResumeTiming();
  }
  EventClose(EV_SOUND);
  EventControl();
  FinishSound();
  finish_sprite();
  kitfs::SetSyncMode(false);
  kitfs::SetRootDir(".");
  kitau::ResetFaults();
}
BENCHMARK(BM_SoundTaskFrameFullQueues)->Unit(benchmark::kMicrosecond);

}  // namespace
