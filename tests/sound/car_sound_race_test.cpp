// The car sounds end to end: the headless race in GAME with the sound task open and the kit's
// per-frame service run as racer runs it, its sound written to a wave file on the kit's frame clock
// and measured there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/event.h"
#include "platform/kit/cri_audio.h"
#include "sound/car_sound.h"
#include "sound/sound.h"
#include "testsupport/car_doubles.h"
#include "testsupport/coli_writer.h"
#include "testsupport/race_harness.h"
#include "testsupport/sound_pack_writer.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wav_reader.h"

namespace {

constexpr size_t kTick = 800;  // samples of one frame at 48 kHz

// The amplitude of the component at `hz` in `n` frames of one channel from `first`.
double Component(const testsupport::WavData& w, size_t first, size_t n, double hz) {
  double re = 0, im = 0;
  const double step = 2.0 * 3.14159265358979 * hz / w.rate;
  for (size_t i = 0; i < n && first + i < w.frames(); ++i) {
    const double s = w.At(first + i, 0) + (w.channels > 1 ? w.At(first + i, 1) : 0.0);
    re += s * std::cos(step * double(i));
    im -= s * std::sin(step * double(i));
  }
  return 2.0 * std::sqrt(re * re + im * im) / double(n);
}

// The strongest frequency between lo and hi (2 Hz steps), and its amplitude.
std::pair<double, double> Peak(const testsupport::WavData& w, size_t first, size_t n, double lo, double hi) {
  std::pair<double, double> best{0, 0};
  for (double hz = lo; hz <= hi; hz += 2.0) {
    const double a = Component(w, first, n, hz);
    if (a > best.second) best = {hz, a};
  }
  return best;
}

struct FrameNote {
  int64_t tick;
  int32_t rpm;
  int32_t control;  // engine channel 0 as last sent
};

TEST(CarSoundRace, TheEngineFollowsTheRevolutionsAndAPassedCarPlaysItsToneOnce) {
  testsupport::TempDir out;
  const std::string wave = out.File("race.wav");
  testsupport::RaceHarness race;
  testsupport::RaceSetup s;
  testsupport::RoadDesc road;
  road.lanes = 3;
  road.pieces.push_back(testsupport::RoadPiece{800.0f, 0.0f, 0.0f});
  s.course = testsupport::BuildRoad(road);
  s.script = "0- 0 9=255\n";  // full throttle from a standstill
  s.traffic_appears = false;
  s.sound_wave = wave;
  ASSERT_TRUE(race.Start(s)) << race.why();
  // A slow car in the right-hand lane ahead, of sound kind 1.
  testsupport::CarDoubles doubles;
  doubles.Attach(true);
  tagEVWORK_CAR& slow = doubles.Put(1, 13, 4.0f, -40.0f, 0, 10.0f);
  slow.info_a = 1;

  sound::ClearRecords();
  kitau::ClearPlayLog();
  std::vector<FrameNote> notes;
  int passed_at = -1;
  for (int f = 0; f < 180; ++f) {
    race.Frame();
    notes.push_back({race.sound_tick(), race.car().rpm, sound::IcsCached(0, ICS_CONTROL)});
    if (passed_at < 0 && race.car().pos[2] < slow.pos[2]) passed_at = f;
  }
  ASSERT_GE(passed_at, 0) << "the player never passed the slow car";
  int32_t passes = 0;
  int64_t pass_tick = -1;
  for (const kitau::LogEntry& e : kitau::PlayLog())
    if (e.op == kitau::Op::kStart && (e.value == 0x96 || e.value == 0x97)) {
      ++passes;
      pass_tick = e.tick;
    }
  EXPECT_EQ(passes, 1);
  const std::vector<uint32_t> want{0x10097};  // passed on the right
  EXPECT_EQ(sound::QueuedCodes(), want);
  EXPECT_FLOAT_EQ(sound::EngineMaster(), 0.09f + 70 * 0.004f);
  doubles.Detach();
  race.Stop();

  testsupport::WavData wav;
  std::string why;
  ASSERT_TRUE(testsupport::ReadWav(wave, &wav, &why)) << why;
  const double base = testsupport::SampleCueFrequency(2, 0);
  // Two-frame windows over which the engine's control stood still: the tone's frequency is the
  // cue's pitch curve at that control (an octave over 0 to 1000).
  struct Sample {
    int32_t rpm;
    double hz, want;
  };
  std::vector<Sample> samples;
  for (size_t f = 4; f + 1 < notes.size(); f += 6) {
    if (notes[f].control != notes[f + 1].control) ++f;
    if (f + 1 >= notes.size() || notes[f].control != notes[f + 1].control) continue;
    const double want_hz = base * std::pow(2.0, notes[f].control / 1000.0);
    const auto peak = Peak(wav, size_t(notes[f].tick - 1) * kTick, 2 * kTick, base * 0.9, base * 2.1);
    samples.push_back({notes[f].rpm, peak.first, want_hz});
    EXPECT_NEAR(peak.first, want_hz, want_hz * 0.02) << "frame " << f << " rpm " << notes[f].rpm;
  }
  ASSERT_GE(samples.size(), 20u);
  const auto low = std::min_element(samples.begin(), samples.end(), [](auto& a, auto& b) { return a.rpm < b.rpm; });
  const auto high = std::max_element(samples.begin(), samples.end(), [](auto& a, auto& b) { return a.rpm < b.rpm; });
  EXPECT_GT(high->rpm, low->rpm + 2000);
  EXPECT_GT(high->hz, low->hz * 1.2);

  // The level over the first 70 frames: the master level's ramp (0.09 to 0.37).
  auto level = [&](int f) {
    const double hz = base * std::pow(2.0, notes[size_t(f)].control / 1000.0);
    return Peak(wav, size_t(notes[size_t(f)].tick - 1) * kTick, 2 * kTick, hz * 0.98, hz * 1.02).second;
  };
  EXPECT_GT(level(66), 2.0 * level(4));
  EXPECT_GT(level(36), level(4));

  // The pass-by tone in the tenth of a second after it started, and not before.
  ASSERT_GT(pass_tick, 0);
  const double tone = testsupport::SampleCueFrequency(1, 0x97);
  const double during = Component(wav, size_t(pass_tick - 1) * kTick + kTick / 2, 4 * kTick, tone);
  const double before = Component(wav, size_t(pass_tick - 8) * kTick, 4 * kTick, tone);
  EXPECT_GT(during, 5.0 * before);
}

}  // namespace
