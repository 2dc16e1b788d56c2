// What the kit plays, heard through OpenAL Soft's wave-file output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "testsupport/wav_reader.h"
#include "tests/platform/kit_audio_fixture.h"

namespace {

using testsupport::SoundPack;
using testsupport::ToneWave;
using testsupport::WavData;

constexpr uint16_t kTone = 1, kEngine = 2;
constexpr size_t kTick = kitau::kFramesPerTick;

SoundPack Tones() {
  SoundPack p;
  // Whole cycles of 440 Hz in the loop, so the repeat joins cleanly.
  p.AddCue(kTone, csb::kLoop, ToneWave(440, 0.25, 0.5));
  auto& engine = p.AddCue(kEngine, csb::kInteractive, ToneWave(220, 0.5, 0.5, 22050));
  engine.layers[0].pitch_curve = {{0, 0}, {500, 600}, {1000, 3000}};
  return p;
}

class KitAudioOutput : public KitAudio {
 protected:
  // Plays `steps` (each a set-up then `ticks` service calls), then reads back the recording with
  // the first sound at frame 0 of `wav_`.
  struct Step {
    int ticks;
    std::function<void()> before;
  };
  void Play(CriAuCueSheet sheet, uint16_t cue, const std::vector<Step>& steps) {
    CriAuPlayer p = criAuPly_Create(nullptr);
    player_ = p;
    criAuPly_PlayCue(p, sheet, cue);
    for (const Step& s : steps) {
      if (s.before) s.before();
      Run(s.ticks);
    }
    criAuPly_Stop(p);
    Run(4);
    ASSERT_TRUE(kitau::DrainOutput(10000));
    Stop();
    std::string why;
    ASSERT_TRUE(testsupport::ReadWav(dir_.File("out.wav"), &wav_, &why)) << why;
    ASSERT_EQ(wav_.rate, 48000u);
    ASSERT_EQ(wav_.channels, 2);
    start_ = testsupport::FirstSound(wav_);
    ASSERT_LT(start_, wav_.frames());
  }
  // The tone in tick `from` (counted from the cue's start) over `ticks` ticks, leaving out the
  // edges where the change lands.
  testsupport::ToneMeasure In(int channel, int from, int ticks) {
    return testsupport::MeasureTone(wav_, channel, start_ + from * kTick + kTick / 2, ticks * kTick - kTick);
  }

  CriAuPlayer player_ = nullptr;
  WavData wav_;
  size_t start_ = 0;
};

TEST_F(KitAudioOutput, HalfTheVolumeHalvesTheAmplitude) {
  CriAuCueSheet sheet = Load(testsupport::WriteSoundPack(Tones()));
  Play(sheet, kTone, {{20, nullptr}, {20, [&] { criAuPly_SetVolume(player_, 0.5f); }}});
  const auto loud = In(0, 0, 20), soft = In(0, 20, 20);
  EXPECT_NEAR(loud.amplitude, 0.5, 0.02);
  EXPECT_NEAR(loud.hz, 440, 2);
  EXPECT_NEAR(soft.amplitude / loud.amplitude, 0.5, 0.01);
  EXPECT_NEAR(In(1, 20, 20).amplitude / In(1, 0, 20).amplitude, 0.5, 0.01);
}

// Three players of one tone at 0.6 add up to 1.8 times full scale: the mix is turned down to just
// under full scale, never clipped, and once two of them stop the third is soon back at its level.
TEST_F(KitAudioOutput, ALoudMixIsTurnedDownNotClippedAndComesBack) {
  SoundPack p;
  p.AddCue(kTone, csb::kLoop, ToneWave(440, 0.25, 0.6));
  CriAuCueSheet sheet = Load(testsupport::WriteSoundPack(p));
  CriAuPlayer extra[2] = {criAuPly_Create(nullptr), criAuPly_Create(nullptr)};
  Play(sheet, kTone,
       {{40, [&] { for (CriAuPlayer e : extra) criAuPly_PlayCue(e, sheet, kTone); }},
        {45, [&] { for (CriAuPlayer e : extra) criAuPly_Stop(e); }}});
  const testsupport::ClipMeasure clip = testsupport::MeasureClipping(wav_);
  EXPECT_EQ(clip.full_scale, 0u) << clip.runs << " runs";
  EXPECT_GT(clip.peak, 0.85f);
  for (int side : {0, 1}) {
    EXPECT_NEAR(In(side, 2, 30).amplitude, 0.89, 0.03) << side;
    EXPECT_NEAR(In(side, 40 + 30, 10).amplitude, 0.6, 0.02) << side;
  }
}

TEST_F(KitAudioOutput, PanLevelsSilenceOneSideOrShareThePower) {
  CriAuCueSheet sheet = Load(testsupport::WriteSoundPack(Tones()));
  const auto pan = [&](float where) {
    return [this, where] {
      float levels[8] = {};
      criAu_Calculate2DPanpot(where, levels);
      criAuPly_SetDrySendLevel(player_, levels);
    };
  };
  Play(sheet, kTone, {{15, pan(-1)}, {15, pan(1)}, {15, pan(0)}});
  EXPECT_NEAR(In(0, 0, 15).amplitude, 0.5, 0.01);
  EXPECT_LT(In(1, 0, 15).amplitude, 0.002);
  EXPECT_LT(In(0, 15, 15).amplitude, 0.002);
  EXPECT_NEAR(In(1, 15, 15).amplitude, 0.5, 0.01);
  EXPECT_NEAR(In(0, 30, 15).amplitude, 0.5 * 0.7071, 0.01);
  EXPECT_NEAR(In(1, 30, 15).amplitude, 0.5 * 0.7071, 0.01);
}

TEST_F(KitAudioOutput, PitchIsInThreeThousandthsOfAnOctave) {
  CriAuCueSheet sheet = Load(testsupport::WriteSoundPack(Tones()));
  Play(sheet, kTone, {{15, nullptr},
                      {15, [&] { criAuPly_SetPitch(player_, 3000); }},
                      {15, [&] { criAuPly_SetPitch(player_, -3000); }}});
  EXPECT_NEAR(In(0, 0, 15).hz, 440, 2);
  EXPECT_NEAR(In(0, 15, 15).hz, 880, 4);
  EXPECT_NEAR(In(0, 30, 15).hz, 220, 1);
}

TEST_F(KitAudioOutput, AnEngineCueFollowsItsPitchCurveWithControl) {
  CriAuCueSheet sheet = Load(testsupport::WriteSoundPack(Tones()));
  Play(sheet, kEngine, {{15, [&] { criAuPly_SetControlIcs(player_, 0); }},
                        {15, [&] { criAuPly_SetControlIcs(player_, 1000); }},
                        {15, [&] { criAuPly_SetControlIcs(player_, 250); }}});
  EXPECT_NEAR(In(0, 0, 15).hz, 220, 1);
  EXPECT_NEAR(In(0, 15, 15).hz, 440, 2);
  EXPECT_NEAR(In(0, 30, 15).hz, 220 * std::exp2(300 / 3000.0), 1);  // halfway to the 500 point
}

TEST_F(KitAudioOutput, AWaveWithoutItsFinalHeaderStillReads) {
  // The recording as a killed run leaves it: the header's sizes never written.
  SoundPack p;
  p.AddCue(kTone, csb::kLoop, ToneWave(440, 0.25, 0.5));
  CriAuCueSheet sheet = Load(testsupport::WriteSoundPack(p));
  Play(sheet, kTone, {{20, nullptr}});
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(dir_.File("out.wav"));
  for (size_t at = 12; at + 8 <= bytes.size(); at += 4)
    if (std::memcmp(&bytes[at], "data", 4) == 0) {
      std::memset(&bytes[at + 4], 0, 4);
      break;
    }
  const std::string killed = dir_.Write("killed.wav", bytes);
  WavData again;
  std::string why;
  ASSERT_TRUE(testsupport::ReadWav(killed, &again, &why)) << why;
  EXPECT_EQ(again.frames(), wav_.frames());
}

// OpenAL Soft's settings are a file in no folder, open or closed, so nothing of the kit is left
// in the file system by any exit, a killed process's included; the wave file is still written.
TEST_F(KitAudioOutput, TheOutputsSettingsAreAFileInNoFolder) {
  SoundPack p;
  p.AddCue(kTone, csb::kLoop, ToneWave(440, 0.25, 0.5));
  CriAuCueSheet sheet = Load(testsupport::WriteSoundPack(p));
  const char* conf = std::getenv("ALSOFT_CONF");
  ASSERT_NE(conf, nullptr);
  struct stat st {};
  ASSERT_EQ(stat(conf, &st), 0) << conf;
  EXPECT_EQ(st.st_nlink, 0u) << conf << " is in a folder";
  Play(sheet, kTone, {{20, nullptr}});
  EXPECT_GT(In(0, 2, 10).hz, 430);
  ASSERT_EQ(stat(conf, &st), 0) << conf;
  EXPECT_EQ(st.st_nlink, 0u) << conf << " is in a folder";
}

// Last in the file: OpenAL Soft keeps a process's first output, and in a process of its own this
// test opens the null output (after the wave tests, their output plays into nothing).
class KitAudioNull : public KitAudio {
 protected:
  void SetUp() override { Start("null"); }
};

TEST_F(KitAudioNull, TheNullOutputPlaysAlong) {
  EXPECT_TRUE(kitau::OutputOpen());
  CriAuCueSheet sheet = Load(testsupport::WriteSoundPack(Tones()));
  CriAuPlayer p = criAuPly_Create(nullptr);
  criAuPly_PlayCue(p, sheet, kTone);
  Run(3);
  EXPECT_EQ(criAuPly_GetStatus(p), CRIAUPLY_STATUS_PLAYING);
  EXPECT_TRUE(kitau::DrainOutput(5000));
}

}  // namespace
