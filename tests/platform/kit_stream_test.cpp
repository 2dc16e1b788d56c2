// The kit's stream player: ADX files through the kit's file system, decoded and mixed a frame at a
// time (synchronous mode), read through its statuses, the play log and the wave-file output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/kit/adxt.h"
#include "testsupport/adx_writer.h"
#include "testsupport/wav_reader.h"
#include "tests/platform/kit_audio_fixture.h"

namespace {

// Divided into 2048-byte sectors this gives 123 whole ones (251904 bytes) with 484 bytes over,
// which is why the tests expect an input buffer of exactly 123 sectors.
constexpr int32_t kWork = 252388;
// Sixty ticks make the 48000 sample frames of one second, so a tick is 800 of them; expected
// lengths and measuring windows are counted in it.
constexpr int64_t kTick = kitau::kFramesPerTick;

// Gives each test a started kit whose files lie in the base fixture's directory. SetUp sets the
// file root, then the sound layer, then the streams; TearDown goes the other way, so the players
// are gone before the sound layer shuts down.
class KitStream : public KitAudio {
 protected:
  // The recordings are read for pitch and level, so the wave output follows the frames rather
  // than the wall clock, which a loaded machine stretches.
  void SetUp() override {
    // Switched on before the base fixture starts and off after it has stopped, so the whole run
    // keeps one clock and the setting does not leak into the next test.
    kitau::SetFrameClock(true);
    KitAudio::SetUp();
    kitfs::SetRootDir(dir_.path());
    ADXLINUX_SetupSound(nullptr);
    ADXT_Init();
  }
  void TearDown() override {
    // Must come before the two counts, because many tests leave their players to it instead of
    // destroying them. After Recording() it is a second Finish with nothing left to do.
    ADXT_Finish();
    ADXLINUX_ShutdownSound();
    EXPECT_EQ(kitadx::PlayerCount(), 0);
    EXPECT_EQ(kitfs::OpenHandleCount(), 0) << "a stream left a file open";
    kitfs::SetRootDir(".");
    KitAudio::TearDown();
    kitau::SetFrameClock(false);
  }
  ADXT Player() {
    // Growing `works_` moves the inner vectors but not their heap buffers, so the pointers held by
    // earlier players stay valid when a test asks for a second one.
    works_.emplace_back(kWork);
    return ADXT_Create(2, works_.back().data(), kWork);
  }
  // One frame's services, as the sound system calls them.
  static void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      criAu_ExecuteMain();
      ADXM_ExecMain();
    }
  }
  // Frames until the player leaves the statuses of a file in play; -1 when it never does.
  static int FramesUntilDone(ADXT p, int limit) {
    // Counts from this call, not from the start of the file: a test that has already run 21 frames
    // of a 60-frame file gets 39. An error ends the wait too, so callers check the status
    // afterwards.
    for (int f = 1; f <= limit; ++f) {
      Frame();
      if (ADXT_GetStat(p) == ADXT_STAT_ENDED || ADXT_GetStat(p) == ADXT_STAT_ERROR) return f;
    }
    return -1;
  }
  static size_t MessagesNaming(const std::string& what) {
    size_t n = 0;
    // Counts the messages that contain the text, so a message naming it twice still adds one.
    for (const std::string& m : kitau::Messages()) n += m.find(what) != std::string::npos;
    return n;
  }
  static std::vector<kitau::LogEntry> StreamLog(ADXT p, kitau::Op op) {
    std::vector<kitau::LogEntry> out;
    // The play log is shared by all players; matching the player number keeps a second player in
    // the same test out of the result.
    for (const kitau::LogEntry& e : kitau::PlayLog())
      if (e.op == op && e.player == kitadx::PlayerNumber(p)) out.push_back(e);
    return out;
  }
  // The recording, read after the kit has stopped.
  testsupport::WavData Recording() {
    // The order matters: the frames already mixed are drained to the output first, then the
    // players go, then the output stops and the file can be read whole. Player handles must not be
    // used after this call.
    EXPECT_TRUE(kitau::DrainOutput(10000));
    ADXT_Finish();
    Stop();
    testsupport::WavData wav;
    std::string why;
    EXPECT_TRUE(testsupport::ReadWav(dir_.File("out.wav"), &wav, &why)) << why;
    return wav;
  }

  // Owned by the fixture, so the memory outlives the Finish in TearDown that ends the players
  // using it.
  std::vector<std::vector<uint8_t>> works_;
};

TEST_F(KitStream, AFileOfOneSecondEndsInItsSixtiethFrame) {
  dir_.Write("data/a.adx", testsupport::AdxTone(440, 1.0));
  ADXT p = Player();
  ADXT_StartFname(p, "data/a.adx");
  // Opened, read and decoded ahead at once: the next mix has it.
  EXPECT_EQ(ADXT_GetStat(p), ADXT_STAT_PLAYING);
  // One second is 60 ticks of 800 frames, so frames 1 to 59 must each add a full tick and leave
  // the file in play. Either status is accepted because the input may run out before the decoded
  // sound does.
  for (int f = 1; f < 60; ++f) {
    Frame();
    ASSERT_TRUE(ADXT_GetStat(p) == ADXT_STAT_PLAYING || ADXT_GetStat(p) == ADXT_STAT_LAST_DATA) << f;
    ASSERT_EQ(kitadx::FramesMixed(p), f * kTick);
  }
  Frame();
  EXPECT_EQ(ADXT_GetStat(p), ADXT_STAT_ENDED);
  EXPECT_EQ(kitadx::FramesMixed(p), 48000);
  ASSERT_EQ(StreamLog(p, kitau::Op::kStreamStart).size(), 1u);
  ASSERT_EQ(StreamLog(p, kitau::Op::kStreamEnd).size(), 1u);
  // The start is logged in the tick of the first mix and the end in that of the sixtieth, which
  // lie 59 apart.
  EXPECT_EQ(StreamLog(p, kitau::Op::kStreamEnd)[0].tick - StreamLog(p, kitau::Op::kStreamStart)[0].tick, 59);
  EXPECT_TRUE(kitau::Messages().empty());
  Frame(5);
  EXPECT_EQ(ADXT_GetStat(p), ADXT_STAT_ENDED) << "ended stays ended until the next start";
}

TEST_F(KitStream, TheGainIsExpOfTheLevelOverAHundredAndSilentAtTheFloor) {
  dir_.Write("data/a.adx", testsupport::AdxTone(440, 2.0));
  ADXT p = Player();
  ADXT_StartFname(p, "data/a.adx");
  // The three levels cover ticks 0-20, 21-40 and 41-60 of the sound; the measuring windows further
  // down depend on these counts.
  Frame(21);
  // A level of -69 is a gain of exp(-0.69), about 0.50.
  ADXT_SetOutVol(p, -69);
  Frame(20);
  ADXT_SetOutVol(p, -999);
  Frame(20);
  // Levels outside 0 .. -999 are held at the ends.
  ADXT_SetOutVol(p, 50);
  EXPECT_EQ(ADXT_GetOutVol(p), 0);
  ADXT_SetOutVol(p, -5000);
  EXPECT_EQ(ADXT_GetOutVol(p), ADXT_LEVEL_SILENT);
  const testsupport::WavData wav = Recording();
  // Silence may precede the stream in the recording, so the windows are placed from the first
  // sound and not from the start of the file.
  const size_t start = testsupport::FirstSound(wav);
  ASSERT_LT(start, wav.frames());
  // Covers ticks 1 to 18, inside the 21 at full level. The next window starts at tick 21 and ends
  // at 39, before the change at 41. One reads channel 0 and the other channel 1, so both sides are
  // checked.
  const auto full = testsupport::MeasureTone(wav, 0, start + kTick, 18 * kTick);
  const auto half = testsupport::MeasureTone(wav, 1, start + 21 * kTick, 18 * kTick);
  EXPECT_NEAR(full.hz, 440, 2);
  EXPECT_NEAR(full.amplitude, 0.5, 0.02);
  EXPECT_NEAR(half.amplitude / full.amplitude, std::exp(-0.69), 0.01);
  EXPECT_LT(testsupport::MeasureTone(wav, 0, start + 41 * kTick, 18 * kTick).amplitude, 1e-4);
}

TEST_F(KitStream, EveryRateAndChannelCountComesOutAtItsPitchAndLength) {
  struct Case {
    uint32_t rate;
    uint16_t channels;
  };
  for (const Case c : {Case{48000, 2}, Case{24000, 1}, Case{32000, 2}, Case{22050, 1}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
    dir_.Write("data/t.adx", testsupport::AdxTone(330, 0.5, c.channels, c.rate));
    kitau::ClearMessages();
    ADXT p = Player();
    ADXT_StartFname(p, "data/t.adx");
    // FramesUntilDone gives -1 when the limit is reached, which this refuses as well.
    ASSERT_GT(FramesUntilDone(p, 100), 0);
    EXPECT_EQ(ADXT_GetStat(p), ADXT_STAT_ENDED) << (kitau::Messages().empty() ? "" : kitau::Messages()[0]);
    // Half a second at 48 kHz, give or take the converter's filter (2 ms).
    EXPECT_NEAR(double(kitadx::FramesMixed(p)), 24000, 96);
    // Removed before the next case starts, so the recording holds the tones one after another and
    // never two mixed together.
    ADXT_Destroy(p);
  }
  // Each case half a second (30 or 31 ticks) after the one before.
  const testsupport::WavData wav = Recording();
  const size_t start = testsupport::FirstSound(wav);
  // The end of the last window: case 3 is measured from tick 3 * 31 + 3 = 96 for 20 ticks, up to
  // 116.
  ASSERT_LT(start + (3 * 31 + 23) * kTick, wav.frames());
  // With 30 or 31 ticks a case, case 3 starts somewhere from tick 90 to 93, so its window of 96 to
  // 116 lies inside the tone either way.
  for (size_t k = 0; k < 4; ++k)
    for (int channel : {0, 1})
      EXPECT_NEAR(testsupport::MeasureTone(wav, channel, start + (k * 31 + 3) * kTick, 20 * kTick).hz, 330, 2)
          << k << " " << channel;
}

TEST_F(KitStream, AFileLongerThanTheInputBufferPlaysWhole) {
  // 10 s of stereo is twice the work area.
  dir_.Write("data/long.adx", testsupport::AdxTone(220, 10.0, 2));
  ADXT p = Player();
  ASSERT_EQ(ADXT_GetIbufSizeSct(p), 123);
  // Puts the reload mark at 121 of the 123 sectors. The file does not fit in the buffer, so it can
  // only play whole if reading goes on during play.
  ADXT_SetReloadSct(p, ADXT_GetIbufSizeSct(p) - 2);
  ADXT_StartFname(p, "data/long.adx");
  // The buffer holds nearly half of the ten seconds, so more than four must be there straight
  // after the start.
  EXPECT_GT(ADXT_GetIbufRemainTime(p), 4.0f);
  EXPECT_EQ(FramesUntilDone(p, 700), 600);
  EXPECT_EQ(ADXT_GetStat(p), ADXT_STAT_ENDED);
  EXPECT_EQ(kitadx::FramesMixed(p), 480000);
  EXPECT_TRUE(kitau::Messages().empty());
}

TEST_F(KitStream, ThroughTheFileServerThreadAFileStartsAtOnceAndPlaysWhole) {
  dir_.Write("data/a.adx", testsupport::AdxTone(440, 0.5, 2));
  // Reads now happen on the server thread, which the framework call below starts; without it
  // nothing in this test would serve them.
  kitfs::SetSyncMode(false);
  ADXM_SetupFramework(0, nullptr);
  ADXT p = Player();
  ADXT_StartFname(p, "data/a.adx");
  // A start waits for its open and first read: heard from the next mix, as a loop's join needs.
  EXPECT_EQ(ADXT_GetStat(p), ADXT_STAT_PLAYING);
  // A bound on real time, so a stalled server thread fails the test and does not hang it. The
  // short sleep in the loop gives that thread room to refill.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ADXT_GetStat(p) != ADXT_STAT_ENDED && ADXT_GetStat(p) != ADXT_STAT_ERROR &&
         std::chrono::steady_clock::now() < until) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(ADXT_GetStat(p), ADXT_STAT_ENDED);
  EXPECT_EQ(kitadx::FramesMixed(p), 24000);
  // The stream is stopped while its server thread still runs; the framework goes down after it.
  ADXT_Stop(p);
  ADXM_ShutdownFramework();
}

TEST_F(KitStream, PauseHoldsThePlaceAndTheFileEndsThatMuchLater) {
  dir_.Write("data/a.adx", testsupport::AdxTone(440, 1.0));
  ADXT p = Player();
  ADXT_StartFname(p, "data/a.adx");
  Frame(21);
  const int64_t at = kitadx::FramesMixed(p);
  ADXT_Pause(p, 1);
  Frame(30);
  EXPECT_EQ(kitadx::FramesMixed(p), at);
  EXPECT_EQ(ADXT_GetStat(p), ADXT_STAT_PLAYING);
  ADXT_Pause(p, 0);
  // 21 frames were mixed before the pause and the 30 paused ones add nothing, so 60 - 21 = 39
  // remain.
  EXPECT_EQ(FramesUntilDone(p, 100), 39);
  EXPECT_EQ(ADXT_GetStat(p), ADXT_STAT_ENDED);
  // Pausing and resuming are logged under the same operation, one entry each.
  EXPECT_EQ(StreamLog(p, kitau::Op::kStreamPause).size(), 2u);
}

TEST_F(KitStream, AnUnplayableFileIsNamedOnceAStartAndStaysSilentBesideAPlayingOne) {
  testsupport::AdxMusic music;
  music.notes = {{440, 1.0}};
  const std::vector<uint8_t> three = {0x80, 0x00, 0x00, 0x20, 3, 18, 4, 3, 0, 0, 0x5D, 0xC0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: not written
  };
  const Case cases[] = {
      {"data/missing.adx", {}},
      {"data/text.adx", testsupport::WriteBrokenAdx(music, testsupport::AdxFault::kNotAdx)},
      {"data/half.adx", testsupport::WriteBrokenAdx(music, testsupport::AdxFault::kTruncated)},
      {"data/cut.adx", testsupport::WriteBrokenAdx(music, testsupport::AdxFault::kCutInHeader)},
      {"data/three.adx", three},
      {"../outside.adx", {}},
      {"/tmp/absolute.adx", {}},
      {"", {}},
  };
  // Four seconds are 240 frames, so the good file is still playing through the 33 frames of each
  // case.
  dir_.Write("data/good.adx", testsupport::AdxTone(330, 4.0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes.empty()) dir_.Write(c.name, c.bytes);
    kitau::ClearMessages();
    kitau::ClearPlayLog();
    // Both players run side by side to show that a failed start neither stops the other stream nor
    // takes frames from it.
    ADXT good = Player(), bad = Player();
    ADXT_StartFname(good, "data/good.adx");
    ADXT_StartFname(bad, c.name);
    for (int f = 0; f < 30; ++f) {
      Frame();
      ASSERT_EQ(ADXT_GetStat(bad), ADXT_STAT_ERROR) << f;
    }
    // Still one message after 30 frames in error: the failure is reported by the start and not
    // again by each frame.
    ASSERT_EQ(kitau::Messages().size(), 1u);
    // The name is looked for between its separators, so a message that merely contains the same
    // letters does not count.
    EXPECT_EQ(MessagesNaming(std::string(": ") + c.name + ": "), 1u) << kitau::Messages()[0];
    EXPECT_TRUE(StreamLog(bad, kitau::Op::kStreamStart).empty());
    EXPECT_EQ(kitadx::FramesMixed(bad), 0);
    EXPECT_EQ(kitadx::FramesMixed(good), 30 * kTick);
    // Named again for a new start only.
    ADXT_StartFname(bad, c.name);
    Frame(3);
    EXPECT_EQ(kitau::Messages().size(), 2u);
    ADXT_Destroy(good);
    ADXT_Destroy(bad);
  }
}

TEST_F(KitStream, APlayerNeedsSixteenSectorsOfWorkAndOneOrTwoChannels) {
  std::vector<uint8_t> work(kWork);
  struct Case {
    int32_t channels;
    void* work;
    int32_t bytes;
    int32_t sectors;  // 0: no player
  };
  const Case cases[] = {
      {2, work.data(), kWork, 123},      {1, work.data(), 16 * 2048, 16}, {2, work.data(), 16 * 2048 - 1, 0},
      {2, nullptr, kWork, 0},            {3, work.data(), kWork, 0},      {0, work.data(), kWork, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " " << c.bytes);
    ADXT p = ADXT_Create(c.channels, c.work, c.bytes);
    EXPECT_EQ(p != nullptr, c.sectors != 0);
    // Runs for refused players too, so the size query must answer 0 for a null player, and the
    // destroy below must accept one.
    EXPECT_EQ(ADXT_GetIbufSizeSct(p), c.sectors);
    ADXT_Destroy(p);
  }
  ADXT_Finish();
  EXPECT_EQ(ADXT_Create(2, work.data(), kWork), nullptr) << "no player before ADXT_Init";
}

}  // namespace
