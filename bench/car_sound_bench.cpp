// The car sounds and the crowd for one frame with 23 other cars running (three linked cabinets'
// cars heard on the other-car channels, twenty traffic cars checked for pass-by), averaged over
// the four frames of the refresh schedule. The channel queue is emptied between frames (not
// counted). Target: under 20 us a frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "platform/kit/adxf.h"
#include "platform/kit/cri_audio.h"
#include "sound/car_sound.h"
#include "sound/sound.h"
#include "sprite/sprite.h"
#include "testsupport/sound_boot.h"
#include "testsupport/sound_cars.h"
#include "testsupport/temp_dir.h"

namespace {

void NoMode() {}

void BM_CarSoundAndCrowdFrame(benchmark::State& state) {
  testsupport::TempDir dir;
  testsupport::StartSilentSoundOnSamplePacks(dir);
  const MODE_TBL saved = SetModeTableForTest(MODE_GAME, MODE_TBL{NoMode, NoMode, NoMode, "GAME"});
  RequestMode(MODE_GAME);
  ModeControl();
  setCheerVolume(80);
  {
    testsupport::SoundCars cars;
    testsupport::PlayerSound p;
    p.move[2] = -1.0f;
    p.accel = 220;
    p.gear = 3;
    for (uint32_t& a : p.tyre_attr) a = 0x2800 | 0x400;
    for (float& g : p.grip) g = 0.9f;
    cars.Player(p);
    for (int32_t ev = 10; ev <= 32; ++ev) {
      testsupport::OtherSound o;
      o.pos[0] = float(ev - 21) * 1.5f;
      o.pos[2] = -3.0f - float(ev);
      o.player = ev < 13;
      o.sound_kind = uint32_t(ev % 4);
      o.total_cslen = uint16_t(ev);
      cars.Other(ev, o);
    }
    cars.Distances();
    EventOpen(EV_SOUND, 29);
    for (int i = 0; i < 8; ++i) {
      EventControl();
      SoundIdle();
    }
    tagEVWORK_CAR& car = evwork_car[0];
    int32_t round = 0;
    for (auto _ : state) {
      ++round;
      car.rpm = 3000 + (round & 63) * 40;
      car.place.cslen = int16_t(round & 63);
      PlayCarSound();
      PlayCheer();
      state.PauseTiming();
      FlushIcsQueue();
      FlushSndQueue();
      state.ResumeTiming();
    }
    EventCloseImmediate(EV_SOUND);
  }
  SetModeTableForTest(MODE_GAME, saved);
  FinishSound();
  finish_sprite();
  kitfs::SetSyncMode(false);
  kitfs::SetRootDir(".");
  kitau::ResetFaults();
}
BENCHMARK(BM_CarSoundAndCrowdFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
