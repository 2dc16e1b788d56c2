// The music streams over the kit's stream players, frame-stepped as main runs them (the update
// before the game, the kit's services after), in synchronous mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/event.h"
#include "core/memory.h"
#include "core/mode.h"
#include "platform/kit/adxf.h"
#include "platform/kit/adxt.h"
#include "platform/kit/cri_audio.h"
#include "sound/sound.h"
#include "sound/testing.h"
#include "testsupport/adx_writer.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wav_reader.h"

namespace {

constexpr EvFuncID kEvSound = 29;
constexpr int64_t kTick = kitau::kFramesPerTick;

// File-level because TestPause is passed as a plain function pointer, which cannot carry test
// state. The paused test flips it between frames, and SetUp clears it for the next test.
uint8_t g_pause = 0;
uint8_t TestPause() { return g_pause; }

class Music : public testing::Test {
 protected:
  // InitSound is left to Start, so that a test can write its music files or choose another output
  // first. The root directory is set here, before anything is read.
  void SetUp() override {
    kitfs::SetRootDir(dir_.path());
    kitfs::SetSyncMode(true);
    hmmInit();
    InitModeControl();
    InitEventControl();
    kitau::ClearPlayLog();
    kitau::ClearMessages();
    sound::ClearRecords();
    g_pause = 0;
  }
  void TearDown() override {
    FinishSound();
    // Checked after FinishSound, so a stream file left open by whatever the test did fails that
    // test.
    EXPECT_EQ(kitfs::OpenHandleCount(), 0);
    sound::SetPauseFlagSourceForTest(nullptr);
    kitau::SetFrameClock(false);
    kitau::ClearPlayLog();
    kitau::ClearMessages();
    kitfs::SetSyncMode(false);
    kitfs::SetRootDir(".");
    unsetenv("RACER_AUDIO");
  }
  // The environment variable has to be set before InitSound. The paused test passes "wave:" and a
  // path to get a file it can measure.
  void Start(const std::string& audio = "null") {
    setenv("RACER_AUDIO", audio.c_str(), 1);
    ASSERT_EQ(InitSound(), 1);
  }
  void Write(int file, const std::vector<uint8_t>& bytes) { dir_.Write(adx_file_list[file], bytes); }
  // One frame as main runs it.
  static void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      SoundControl();
      EventControl();
      SoundIdle();
    }
  }
  // Takes a slot index, not a stream number: streams 1 and 2 both use slot 1.
  static ADXT Handle(int slot) { return stream_info[slot].handle; }
  // Filters by the player number of the handle the slot holds now, so it has to be called while
  // sound is still running, before FinishSound.
  static std::vector<kitau::LogEntry> StreamLog(int slot, kitau::Op op) {
    std::vector<kitau::LogEntry> out;
    for (const kitau::LogEntry& e : kitau::PlayLog())
      if (e.op == op && e.player == kitadx::PlayerNumber(Handle(slot))) out.push_back(e);
    return out;
  }

  testsupport::TempDir dir_;
};

TEST(MusicLevels, VolumesMapToLevelsAndBack) {
  struct ToLevel {
    float volume;
    int32_t level;
  };
  // A level is a hundred times the natural logarithm of the volume, cut toward zero and held
  // within -999 to 0. For 0.9 the product is -10.54, which gives -10, where rounding would give
  // -11. Zero, negative and NaN volumes end on -999.
  for (const ToLevel c : {ToLevel{1.5f, 0}, {1.0f, 0}, {0.5f, -69}, {0.9f, -10}, {0.6f, -51}, {std::exp(-9.985f), -998},
                          {std::exp(-10.0f), -999}, {0.0f, -999}, {-0.2f, -999}, {NAN, -999}}) {
    SCOPED_TRACE(c.volume);
    EXPECT_EQ(AdxVolumeToLevel(c.volume), c.level);
  }
  struct ToVolume {
    int32_t level;
    float volume;
  };
  // Level -999 still maps to a small volume, exp(-9.99); the zero volume begins at -1000. Levels
  // above 0 are held at full volume.
  for (const ToVolume c : {ToVolume{5, 1.0f}, {0, 1.0f}, {-69, std::exp(-0.69f)}, {-999, std::exp(-9.99f)}, {-1000, 0.0f}}) {
    SCOPED_TRACE(c.level);
    EXPECT_FLOAT_EQ(AdxLevelToVolume(c.level), c.volume);
  }
}

TEST_F(Music, StreamsAndFilesOutsideTheListDoNothing) {
  Start();
  struct Call {
    const char* what;
    int32_t result;
  };
  // The calls sit just outside both ranges: streams run from 0 to 2 and files from 0 to kAdxFiles
  // - 1.
  const Call calls[] = {
      {"adxPlay 3", adxPlay(3, 0, 1)},          {"adxPlay -1", adxPlay(-1, 0, 1)},
      {"file 39", adxPlay(0, kAdxFiles, 1)},     {"file -1", adxPlay(0, -1, 1)},
      {"adxStop 3", adxStop(3)},                {"adxSetVolume 3", adxSetVolume(3, 0.5f, 0)},
      {"adxSetVolume -1", adxSetVolume(-1, 0.5f, 10)}, {"adxPause 3", adxPause(3)},
      {"adxReplay 3", adxReplay(3)},            {"adxCheckPlay 3", adxCheckPlay(3)},
  };
  for (const Call& c : calls) EXPECT_EQ(c.result, 0) << c.what;
  EXPECT_EQ(adxGetVolume(3), 0.0f);
  EXPECT_EQ(adxGetDefaultVolume(3), 0.0f);
  EXPECT_EQ(adxGetDefaultVolume(2), 1.0f);
  // Two frames give a wrongly accepted call time to show up in the slots or in the play log.
  Frame(2);
  for (const AdxStreamSlot& s : stream_info) {
    EXPECT_EQ(s.playing, 0);
    EXPECT_EQ(s.volume, 1.0f);
    EXPECT_EQ(ADXT_GetOutVol(s.handle), 0);
  }
  EXPECT_TRUE(kitau::PlayLog().empty());
}

TEST_F(Music, VolumesAreClampedAndStream2SetsSlot1) {
  Start();
  // A fade length of 0 applies the volume at once, so no Frame is needed before the checks.
  adxSetVolume(0, 1.5f, 0);
  EXPECT_EQ(stream_info[0].volume, 1.0f);
  EXPECT_EQ(ADXT_GetOutVol(Handle(0)), 0);
  adxSetVolume(0, -0.2f, 0);
  EXPECT_EQ(stream_info[0].volume, 0.0f);
  EXPECT_EQ(ADXT_GetOutVol(Handle(0)), -999);
  adxSetVolume(0, 0.5f, 0);
  EXPECT_EQ(ADXT_GetOutVol(Handle(0)), -69);
  // The getter converts the output level back, so 0.5 comes back as exp(-0.69), about 0.5016,
  // while the slot itself keeps the volume it was given.
  EXPECT_FLOAT_EQ(adxGetVolume(0), std::exp(-0.69f));
  adxSetVolume(2, 0.3f, 0);
  EXPECT_EQ(stream_info[1].volume, 0.3f);
  EXPECT_EQ(stream_info[1].target, 0.3f);
  EXPECT_EQ(ADXT_GetOutVol(Handle(1)), AdxVolumeToLevel(0.3f));
  EXPECT_EQ(stream_info[2].volume, 1.0f) << "slot 2 has no stream";
}

TEST_F(Music, AFadeReachesItsTargetInItsLastUpdateAndASecondCallStartsFromTheLevelHeard) {
  Write(1, testsupport::AdxTone(200, 4.0, 1, 24000));
  Start();
  adxPlay(0, 1, 1);
  Frame();
  adxSetVolume(0, 0.5f, 60);
  EXPECT_EQ(stream_info[0].volume, 1.0f) << "a fade starts with the next update";
  // The first 59 updates must stay above the target while the counter falls from 59 to 1; the
  // sixtieth is stepped separately below.
  for (int f = 1; f < 60; ++f) {
    Frame();
    ASSERT_GT(stream_info[0].volume, 0.5f) << f;
    ASSERT_EQ(stream_info[0].fade, 60 - f);
  }
  Frame();
  // Compared exactly: sixty added steps would gather rounding error, so the last update has to
  // land on the target itself.
  EXPECT_EQ(stream_info[0].volume, 0.5f);
  EXPECT_EQ(stream_info[0].fade, 0);
  EXPECT_EQ(ADXT_GetOutVol(Handle(0)), -69);

  // Back up over 30 frames, then down again from wherever the output level then is.
  adxSetVolume(0, 1.0f, 30);
  Frame(15);
  // Halfway up, the volume is about 0.7492, whose level is -28, heard as exp(-0.28), about 0.7558.
  const float heard = adxGetVolume(0), current = stream_info[0].volume;
  EXPECT_NE(heard, current) << "the level is whole hundredths: what is heard trails the volume";
  adxSetVolume(0, 0.2f, 20);
  Frame();
  // The step is worked out from the heard level but added to the stored volume: (0.2 - 0.7558) /
  // 20 is about -0.0278, so 0.7492 becomes about 0.7214.
  EXPECT_FLOAT_EQ(stream_info[0].volume, current + (0.2f - heard) / 20.0f);
  // Twenty such steps alone would end near 0.1934. The exact 0.2 below holds because the last
  // update sets the target.
  Frame(19);
  EXPECT_EQ(stream_info[0].volume, 0.2f);
  EXPECT_EQ(ADXT_GetOutVol(Handle(0)), AdxVolumeToLevel(0.2f));
  // The level changes reached the stream player once each.
  EXPECT_FALSE(StreamLog(0, kitau::Op::kStreamLevel).empty());
}

TEST_F(Music, StartingStream2StopsWhatStream1Plays) {
  Write(18, testsupport::AdxTone(190, 3.0, 1, 24000));
  Write(14, testsupport::AdxTone(170, 3.0, 1, 24000));
  Start();
  adxPlay(1, 18, 0);
  Frame(10);
  ASSERT_EQ(StreamLog(1, kitau::Op::kStreamStart).size(), 1u);
  EXPECT_EQ(adxCheckPlay(1), 1);
  EXPECT_EQ(adxCheckPlay(2), 1) << "streams 1 and 2 share slot 1";
  adxPlay(2, 14, 0);
  // The stop is in the log before another frame runs, so adxPlay itself stops the old music. One
  // filter finds both files because they share the slot's player.
  EXPECT_EQ(StreamLog(1, kitau::Op::kStreamStop).size(), 1u);
  EXPECT_STREQ(stream_info[1].name, "data/result.adx");
  Frame(3);
  EXPECT_EQ(StreamLog(1, kitau::Op::kStreamStart).size(), 2u);
  EXPECT_EQ(adxCheckPlay(0), 0);
}

TEST_F(Music, TwoSlotsEndingInOneFrameStopInTwoFramesAndALoopStartsAgain) {
  Write(33, testsupport::AdxTone(400, 0.5));
  Write(15, testsupport::AdxTone(300, 0.5));
  Write(16, testsupport::AdxTone(250, 0.25));
  Start();
  adxPlay(0, 33, 0);
  adxPlay(1, 15, 0);
  // Half a second is 30 frames, so both tones run out together.
  Frame(30);
  // Both ended in the service of the last frame.
  ASSERT_EQ(ADXT_GetStat(Handle(0)), ADXT_STAT_ENDED);
  ASSERT_EQ(ADXT_GetStat(Handle(1)), ADXT_STAT_ENDED);
  // An update deals with one ended slot, the lower one first, which is why slot 1 still counts as
  // playing here.
  Frame();
  EXPECT_EQ(stream_info[0].playing, 0);
  EXPECT_EQ(stream_info[1].playing, 1) << "the second waits for the next frame";
  Frame();
  EXPECT_EQ(stream_info[1].playing, 0);

  // Drops the start of file 33, which used the same player and would be counted with the loop's
  // starts.
  kitau::ClearPlayLog();
  adxPlay(0, 16, 1);
  // The file lasts 15 frames, so these 33 have room for the first start and the two restarts 15
  // and 30 frames later.
  Frame(16 + 15 + 2);
  const std::vector<kitau::LogEntry> starts = StreamLog(0, kitau::Op::kStreamStart);
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[1].tick - starts[0].tick, 15) << "started again with no silent frame between";
  EXPECT_EQ(starts[2].tick - starts[1].tick, 15);
  EXPECT_EQ(stream_info[0].playing, 1);
  EXPECT_TRUE(kitau::Messages().empty());
}

TEST_F(Music, SafetyIsLostWhileAPlayingSlotHoldsUnderASecondOfInput) {
  Write(1, testsupport::AdxTone(105, 12.0, 1, 24000));
  // The whole file is shorter than a second, so its buffer stays under the limit even when
  // everything has been read.
  Write(18, testsupport::AdxTone(190, 0.75, 1, 24000));
  Start();
  EXPECT_EQ(adxCheckSafety(), 1) << "nothing plays";
  adxPlay(0, 1, 1);
  Frame(2);
  EXPECT_GT(ADXT_GetIbufRemainTime(Handle(0)), 5.0f);
  EXPECT_EQ(adxCheckSafety(), 1);
  adxPlay(1, 18, 0);
  Frame(2);
  EXPECT_LT(ADXT_GetIbufRemainTime(Handle(1)), 1.0f);
  EXPECT_EQ(adxCheckSafety(), 0);
}

TEST_F(Music, ABrokenFileIsNamedOnceAndTheOtherStreamPlaysOn) {
  testsupport::AdxMusic m;
  m.rate = 24000;
  m.notes = {{190, 2.0}};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // empty: missing
  };
  const Case cases[] = {
      {"missing", {}},
      {"not ADX", testsupport::WriteBrokenAdx(m, testsupport::AdxFault::kNotAdx)},
      {"truncated", testsupport::WriteBrokenAdx(m, testsupport::AdxFault::kTruncated)},
  };
  Write(1, testsupport::AdxTone(105, 4.0, 1, 24000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case wrote. In the first case there is nothing to delete, and the
    // ignored result of remove makes that harmless.
    std::remove((dir_.path() + "/" + adx_file_list[18]).c_str());
    if (!c.bytes.empty()) Write(18, c.bytes);
    Start();
    kitau::ClearMessages();
    adxPlay(0, 1, 1);
    adxPlay(1, 18, 1);  // a looping one: an error is not an end, so it is not tried again
    // Long enough that a retry of the looping stream would add more messages.
    Frame(120);
    ASSERT_EQ(kitau::Messages().size(), 1u);
    EXPECT_NE(kitau::Messages()[0].find("data/title.adx"), std::string::npos) << kitau::Messages()[0];
    EXPECT_EQ(ADXT_GetStat(Handle(1)), ADXT_STAT_ERROR);
    EXPECT_EQ(stream_info[1].playing, 1);
    EXPECT_EQ(kitadx::FramesMixed(Handle(1)), 0);
    // The good stream supplied sound in every one of the 120 frames, so the failure beside it cost
    // it nothing.
    EXPECT_EQ(kitadx::FramesMixed(Handle(0)), 120 * kTick);
    // Closes sound so that the next case can call Start again.
    FinishSound();
  }
}

TEST_F(Music, PausedMusicIsSilentAndGoesOnFromWhereItStopped) {
  // Half a second of a tone, then silence: the tone's end shows where the file was.
  testsupport::AdxMusic m;
  m.notes = {{440, 0.5}, {0, 0.5}};
  Write(16, testsupport::WriteAdx(m));
  const std::string wave = dir_.File("music.wav");
  kitau::SetFrameClock(true);
  Start("wave:" + wave);
  sound::SetPauseFlagSourceForTest(TestPause);
  // The sound task is what reads the pause flag, so without it open the flag would have no effect.
  EventOpen(EV_SOUND, kEvSound);
  Frame(5);
  adxPlay(0, 16, 0);
  Frame(11);  // 11 frames of sound
  g_pause = 1;
  Frame(30);
  g_pause = 0;
  // Covers the 19 frames of tone still to come and part of the silence after them.
  Frame(40);
  EXPECT_EQ(sound::MusicCallCount("adxPauseAll"), 1u);
  EXPECT_EQ(sound::MusicCallCount("adxReplayAll"), 1u);
  // Sound is shut down before the wave file is read back.
  FinishSound();

  testsupport::WavData wav;
  std::string why;
  ASSERT_TRUE(testsupport::ReadWav(wave, &wav, &why)) << why;
  const size_t start = testsupport::FirstSound(wav);
  ASSERT_LT(start, wav.frames());
  // The sound task pauses the music in the frame it sees the flag, before that frame's mix: eleven
  // frames of sound, thirty of silence, then the other nineteen of the half second.
  const size_t paused = start + 11 * kTick;
  // The window starts one tick in and lasts eight, which keeps it clear of both edges of the
  // eleven frames of tone.
  EXPECT_NEAR(testsupport::MeasureTone(wav, 0, start + kTick, 8 * kTick).hz, 440, 3);
  EXPECT_LT(testsupport::MeasureTone(wav, 0, paused + kTick / 2, 29 * kTick).amplitude, 1e-4);
  const size_t resumed = testsupport::FirstSound(wav, paused + kTick / 2);
  ASSERT_LT(resumed, wav.frames());
  // Eleven frames played and thirty paused put the second onset 41 ticks after the first.
  EXPECT_NEAR(double(resumed - start) / kTick, 41, 0.1);
  EXPECT_NEAR(testsupport::MeasureTone(wav, 0, resumed + kTick, 17 * kTick).hz, 440, 2);
  EXPECT_LT(testsupport::MeasureTone(wav, 0, resumed + 19 * kTick + kTick / 2, 9 * kTick).amplitude, 1e-3)
      << "the tone lasted thirty frames in all";
}

}  // namespace
