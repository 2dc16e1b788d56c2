// The kit's movie player: program-stream files through the kit's file system, decoded and shown a
// service at a time (synchronous mode), read through their statuses, frame numbers, converted
// pixels and the mixer's share of their sound.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/kit/adxt.h"
#include "platform/kit/mwply.h"
#include "testsupport/movie_writer.h"
#include "tests/platform/kit_audio_fixture.h"

namespace {

// The attract movie's creation record with a work area of its own.
struct Player {
  std::vector<uint8_t> work;
  MWPLY handle = nullptr;
};

class KitMovie : public KitAudio {
 protected:
  void SetUp() override {
    KitAudio::SetUp();
    kitfs::SetRootDir(dir_.path());
    const MwsfdInitSfdPrm init{59.94f, 1, 1, 0};
    mwPlyInitSfdFx(&init);
  }
  void TearDown() override {
    mwPlyFinishSfdFx();
    EXPECT_EQ(kitmv::PlayerCount(), 0);
    EXPECT_EQ(kitfs::OpenHandleCount(), 0) << "a movie left a file open";
    kitmv::FailCreate(false);
    kitfs::SetRootDir(".");
    KitAudio::TearDown();
  }

  static MwsfdCrePrm Record(int32_t w = 800, int32_t h = 480) { return {1, 12000000, w, h, 3, 1, nullptr, 0, 0, 0}; }

  Player& Make(int32_t w = 800, int32_t h = 480) {
    players_.emplace_back(new Player);
    Player& p = *players_.back();
    MwsfdCrePrm c = Record(w, h);
    p.work.resize(size_t(mwPlyCalcWorkCprmSfd(&c)));
    c.work = p.work.data();
    c.wksize = int32_t(p.work.size());
    p.handle = mwPlyCreateSofdec(&c);
    EXPECT_NE(p.handle, nullptr);
    return p;
  }

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    EXPECT_FALSE(bytes.empty());
    dir_.Write(name, bytes);
    return name;
  }

  // One frame's services, as the sound system calls them.
  static void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      criAu_ExecuteMain();
      ADXM_ExecMain();
    }
  }

  static MwsfdFrmObj Current(MWPLY p) {
    MwsfdFrmObj f;
    mwPlyGetCurFrm(p, &f);
    mwPlyRelCurFrm(p, &f);
    return f;
  }

  // The current frame as RGBA bytes of its own size.
  static std::vector<uint8_t> Pixels(MWPLY p, int32_t* w = nullptr, int32_t* h = nullptr) {
    MwsfdFrmObj f;
    mwPlyGetCurFrm(p, &f);
    std::vector<uint8_t> out;
    if (f.bufadr) {
      out.resize(size_t(f.width) * size_t(f.height) * 4);
      mwPlyFxSetOutBufPitchHeight(p, f.width * 4, f.height);
      mwPlyFxCnvFrmRgba8888(p, &f, out.data());
      if (w) *w = f.width;
      if (h) *h = f.height;
    }
    mwPlyRelCurFrm(p, &f);
    return out;
  }

  // The colour at (x, y) (from the picture's top) of a converted frame of w x h, bottom row first,
  // is within `tol` of 0xRRGGBB, opaque.
  static ::testing::AssertionResult Near(const std::vector<uint8_t>& px, int32_t w, int32_t h, int x, int y,
                                         uint32_t rgb, int tol = 24) {
    const size_t at = (size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4;
    if (at + 3 >= px.size()) return ::testing::AssertionFailure() << "no pixel at " << x << "," << y;
    const int want[3] = {int(rgb >> 16 & 255), int(rgb >> 8 & 255), int(rgb & 255)};
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(px[at + size_t(c)]) - want[c]) > tol || px[at + 3] != 255)
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << int(px[at]) << ","
                                             << int(px[at + 1]) << "," << int(px[at + 2]) << "," << int(px[at + 3]);
    return ::testing::AssertionSuccess();
  }

  static size_t MessagesNaming(const std::string& what) {
    size_t n = 0;
    for (const std::string& m : kitau::Messages()) n += m.find(what) != std::string::npos;
    return n;
  }

  static testsupport::MovieSpec RedThenGreen(double seconds = 2.0) {
    testsupport::MovieSpec m;
    m.width = 160;
    m.height = 96;
    m.fps = 30;
    m.seconds = seconds;
    m.colours = {0xFF0000, 0x00FF00};
    m.name = "rg";
    return m;
  }

  std::vector<std::unique_ptr<Player>> players_;
};

TEST_F(KitMovie, ATwoSecondMovieShowsAFrameEveryTwoServicesAndEndsAfter120) {
  const std::string file = Write("rg.sfd", testsupport::WriteMovie(RedThenGreen()));
  MWPLY p = Make().handle;
  EXPECT_EQ(mwPlyGetStat(p), MWE_PLY_STAT_STOP);
  mwPlyStartFname(p, file.c_str());
  EXPECT_EQ(mwPlyGetStat(p), MWE_PLY_STAT_PREP);
  EXPECT_EQ(Current(p).bufadr, nullptr);
  int ended_at = -1;
  for (int k = 1; k <= 130 && ended_at < 0; ++k) {
    Frame();
    const int32_t stat = mwPlyGetStat(p);
    if (stat == MWE_PLY_STAT_PLAYEND) {
      ended_at = k;
      break;
    }
    ASSERT_EQ(stat, MWE_PLY_STAT_PLAYING) << "service " << k;
    const MwsfdFrmObj f = Current(p);
    ASSERT_NE(f.bufadr, nullptr) << "service " << k;
    EXPECT_EQ(f.fno, (k - 1) / 2) << "service " << k;
    EXPECT_EQ(f.width, 160);
    EXPECT_EQ(f.height, 96);
    int32_t count = 0, unit = 0;
    mwPlyGetTime(p, &count, &unit);
    EXPECT_EQ(int64_t(count) * 60, int64_t(k - 1) * unit) << "service " << k;
    if (k == 1 || k == 59 || k == 61 || k == 119) {
      int32_t w = 0, h = 0;
      const std::vector<uint8_t> px = Pixels(p, &w, &h);
      // Red for the first second, green for the second; the label sits top left, white on black.
      EXPECT_TRUE(Near(px, w, h, 150, 90, k < 60 ? 0xFF0000 : 0x00FF00)) << "service " << k;
      EXPECT_TRUE(Near(px, w, h, 80, 80, k < 60 ? 0xFF0000 : 0x00FF00)) << "service " << k;
      EXPECT_TRUE(Near(px, w, h, 150, 5, k < 60 ? 0xFF0000 : 0x00FF00)) << "service " << k;
    }
  }
  EXPECT_EQ(ended_at, 121);
  EXPECT_EQ(Current(p).bufadr, nullptr);
  EXPECT_TRUE(kitau::Messages().empty());
  Frame(5);
  EXPECT_EQ(mwPlyGetStat(p), MWE_PLY_STAT_PLAYEND);
}

TEST_F(KitMovie, ALoopedStartPlaysOnPastItsEndAndCountsItsFramesOn) {
  const std::string file = Write("short.sfd", testsupport::WriteMovie(RedThenGreen(0.5)));
  MWPLY p = Make().handle;
  mwPlyStartFnameLp(p, file.c_str());
  int32_t last = -1;
  for (int k = 1; k <= 200; ++k) {
    Frame();
    ASSERT_EQ(mwPlyGetStat(p), MWE_PLY_STAT_PLAYING) << "service " << k;
    const MwsfdFrmObj f = Current(p);
    ASSERT_NE(f.bufadr, nullptr) << "service " << k;
    EXPECT_GE(f.fno, last);
    EXPECT_LE(f.fno, last + 1);
    last = f.fno;
  }
  // 15 frames a pass, shown two services each: six and more passes in 200 services.
  EXPECT_GE(last, 90);
  EXPECT_EQ(kitfs::OpenHandleCount(), 1);
  // A stop ends it; a second stop is harmless.
  mwPlyStop(p);
  mwPlyStop(p);
  EXPECT_EQ(mwPlyGetStat(p), MWE_PLY_STAT_STOP);
  EXPECT_EQ(kitfs::OpenHandleCount(), 0);
}

TEST_F(KitMovie, APausedMovieHoldsItsFrameAndItsClock) {
  const std::string file = Write("rg.sfd", testsupport::WriteMovie(RedThenGreen()));
  MWPLY p = Make().handle;
  mwPlyStartFname(p, file.c_str());
  Frame(20);
  const int32_t at = Current(p).fno;
  int32_t t0 = 0, unit = 0;
  mwPlyGetTime(p, &t0, &unit);
  mwPlyPause(p, 1);
  Frame(200);
  EXPECT_EQ(mwPlyGetStat(p), MWE_PLY_STAT_PLAYING);
  EXPECT_EQ(Current(p).fno, at);
  int32_t t1 = 0;
  mwPlyGetTime(p, &t1, &unit);
  EXPECT_EQ(t1, t0);
  mwPlyPause(p, 0);
  Frame(4);
  EXPECT_EQ(Current(p).fno, at + 2);
}

TEST_F(KitMovie, FilesThatCannotBePlayedGiveTheErrorStatusAndOneLine) {
  const testsupport::MovieSpec spec = RedThenGreen(0.5);
  testsupport::MovieSpec big = spec;
  big.width = 320;
  big.height = 160;  // 336 x 176 once made oversize: over a 320 x 176 player
  struct Case {
    const char* what;
    std::string file;
    std::vector<uint8_t> bytes;  // none: no such file
  } cases[] = {
      {"not a movie", "text.sfd", testsupport::WriteBrokenMovie(spec, testsupport::MovieFault::kNotMovie)},
      {"truncated", "half.sfd", testsupport::WriteBrokenMovie(spec, testsupport::MovieFault::kTruncated)},
      {"over the maximum", "big.sfd", testsupport::WriteBrokenMovie(big, testsupport::MovieFault::kOversize)},
      {"missing", "none.sfd", {}},
      {"outside the root", "../rg.sfd", {}},
      {"empty", "empty.sfd", {}},
  };
  dir_.Write("empty.sfd", std::vector<uint8_t>{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kitau::ClearMessages();
    if (!c.bytes.empty()) Write(c.file, c.bytes);
    MWPLY p = Make(320, 176).handle;
    mwPlyStartFname(p, c.file.c_str());
    int k = 0;
    while (k < 200 && mwPlyGetStat(p) != MWE_PLY_STAT_ERROR) {
      Frame();
      ++k;
    }
    EXPECT_EQ(mwPlyGetStat(p), MWE_PLY_STAT_ERROR);
    ASSERT_EQ(kitau::Messages().size(), 1u);
    EXPECT_EQ(MessagesNaming(c.file), 1u) << kitau::Messages()[0];
    Frame(10);
    EXPECT_EQ(mwPlyGetStat(p), MWE_PLY_STAT_ERROR);
    EXPECT_EQ(kitau::Messages().size(), 1u);
    EXPECT_EQ(Current(p).bufadr, nullptr);
    EXPECT_EQ(kitfs::OpenHandleCount(), 0);
    mwPlyDestroy(p);
  }
  // The oversize form is refused before any of it is shown; the same file fits a larger player.
  MWPLY large = Make(800, 480).handle;
  mwPlyStartFname(large, "big.sfd");
  Frame(3);
  EXPECT_EQ(mwPlyGetStat(large), MWE_PLY_STAT_PLAYING);
  EXPECT_EQ(Current(large).width, 336);
}

TEST_F(KitMovie, TheConversionIsCutToTheOutputBuffer) {
  const std::string file = Write("rg.sfd", testsupport::WriteMovie(RedThenGreen()));
  MWPLY p = Make().handle;
  mwPlyStartFname(p, file.c_str());
  Frame();
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> whole = Pixels(p, &w, &h);
  ASSERT_EQ(w, 160);
  // Rows of 100 pixels, 50 rows: a buffer of exactly that (the sanitizers watch its end).
  struct Cut {
    int32_t pitch, rows;
  } cuts[] = {{100 * 4, 50}, {200 * 4, 50}, {100 * 4, 200}, {160 * 4, 96}};
  for (const Cut& c : cuts) {
    SCOPED_TRACE(std::to_string(c.pitch) + " x " + std::to_string(c.rows));
    std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(c.pitch) * size_t(c.rows)]);
    std::fill(out.get(), out.get() + size_t(c.pitch) * size_t(c.rows), uint8_t(7));
    MwsfdFrmObj f;
    mwPlyGetCurFrm(p, &f);
    mwPlyFxSetOutBufPitchHeight(p, c.pitch, c.rows);
    mwPlyFxCnvFrmRgba8888(p, &f, out.get());
    mwPlyRelCurFrm(p, &f);
    // The picture's top rows and left columns, bottom row first.
    const int32_t cols = std::min(w, c.pitch / 4), rows = std::min(h, c.rows);
    for (int32_t y = 0; y < rows; y += 3)
      for (int32_t x = 0; x < cols; x += 5)
        for (int b = 0; b < 4; ++b)
          ASSERT_EQ(out[size_t(rows - 1 - y) * size_t(c.pitch) + size_t(x) * 4 + size_t(b)],
                    whole[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4 + size_t(b)])
              << x << "," << y;
    // Past the frame's own columns the buffer is left alone.
    if (c.pitch / 4 > w) {
      EXPECT_EQ(out[size_t(w) * 4], 7);
    }
  }
  // A frame record that is not the current frame converts nothing.
  MwsfdFrmObj stale{whole.data(), 160, 96, 0};
  std::vector<uint8_t> out(160 * 96 * 4, 9);
  mwPlyFxCnvFrmRgba8888(p, &stale, out.data());
  EXPECT_EQ(out[0], 9);
}

TEST_F(KitMovie, CreationNeedsTheKitAWorkAreaOfTheRecordsSizeAndNoFault) {
  MwsfdCrePrm attract = Record();
  MwsfdCrePrm effect{1, 6000000, 320, 352, 2, 1, nullptr, 0, 33, 0};
  EXPECT_GE(mwPlyCalcWorkCprmSfd(&attract), mwPlyCalcWorkCprmSfd(&effect));
  EXPECT_GT(mwPlyCalcWorkCprmSfd(&effect), 0);
  EXPECT_EQ(mwPlyCalcWorkCprmSfd(nullptr), 0);
  MwsfdCrePrm none = Record(0, 480);
  EXPECT_EQ(mwPlyCalcWorkCprmSfd(&none), 0);
  std::vector<uint8_t> work(size_t(mwPlyCalcWorkCprmSfd(&effect)));
  effect.work = work.data();
  effect.wksize = int32_t(work.size()) - 1;
  EXPECT_EQ(mwPlyCreateSofdec(&effect), nullptr);
  effect.wksize = int32_t(work.size());
  kitmv::FailCreate(true);
  EXPECT_EQ(mwPlyCreateSofdec(&effect), nullptr);
  kitmv::FailCreate(false);
  MWPLY p = mwPlyCreateSofdec(&effect);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(kitmv::PlayerCount(), 1);
  mwPlyDestroy(p);
  mwPlyDestroy(p);  // unknown now: nothing happens
  EXPECT_EQ(kitmv::PlayerCount(), 0);
  // Calls on no player do nothing.
  mwPlyStartFname(nullptr, "x.sfd");
  EXPECT_EQ(mwPlyGetStat(nullptr), MWE_PLY_STAT_STOP);
}

TEST_F(KitMovie, TheSoundFollowsTheOutputLevelAndTheAudioSwitch) {
  testsupport::MovieSpec m = RedThenGreen(1.0);
  m.tone_hz = 440;
  const std::string file = Write("tone.sfd", testsupport::WriteMovie(m));
  struct Case {
    int32_t level;
    int32_t sw;
    bool heard;
  } cases[] = {{0, 1, true}, {-480, 1, true}, {MWPLY_VOL_SILENT, 1, false}, {-2000, 1, false}, {0, 0, false}};
  float loud = 0, half = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.sw));
    MWPLY p = Make().handle;
    mwPlySetOutVol(p, c.level);
    mwPlySetAudioSw(p, c.sw);
    EXPECT_EQ(kitmv::OutVol(p), std::max(c.level, MWPLY_VOL_SILENT));
    mwPlyStartFname(p, file.c_str());
    Frame(40);
    EXPECT_GT(kitmv::FramesMixed(p), 30 * kitau::kFramesPerTick);
    EXPECT_EQ(kitmv::PeakMixed(p) > 0.0f, c.heard) << kitmv::PeakMixed(p);
    if (c.level == 0 && c.sw) loud = kitmv::PeakMixed(p);
    if (c.level == -480) half = kitmv::PeakMixed(p);
    mwPlyDestroy(p);
  }
  // -48 dB is a factor of 1/251.
  EXPECT_NEAR(half * 251.2f, loud, loud * 0.1f);
}

// Sound frames of the second half have one channel where the first had two: the resampler made
// for stereo must not be fed them. The movie plays to its end with its sound all the way.
TEST_F(KitMovie, ASoundTrackThatTurnsMonoHalfWayIsHeardToTheEnd) {
  const std::string file =
      Write("mono.sfd", testsupport::WriteBrokenMovie(RedThenGreen(1.0), testsupport::MovieFault::kSoundTurnsMono));
  MWPLY p = Make().handle;
  mwPlyStartFname(p, file.c_str());
  int services = 0;
  while (mwPlyGetStat(p) != MWE_PLY_STAT_PLAYEND && services < 90) {
    Frame();
    ++services;
  }
  EXPECT_EQ(mwPlyGetStat(p), MWE_PLY_STAT_PLAYEND);
  EXPECT_EQ(services, 61);
  // A second of sound less what the first service and the end leave out; the stereo half alone
  // would be half of it.
  EXPECT_GT(kitmv::FramesMixed(p), 55 * kitau::kFramesPerTick);
  EXPECT_GT(kitmv::PeakMixed(p), 0.0f);
  EXPECT_TRUE(kitau::Messages().empty());
}

TEST_F(KitMovie, OnTheKitsOwnThreadAMovieRunsOnTheTimePassed) {
  const std::string file = Write("short.sfd", testsupport::WriteMovie(RedThenGreen(0.5)));
  kitfs::SetSyncMode(false);
  MWPLY p = Make().handle;
  mwPlyStartFname(p, file.c_str());
  const auto start = std::chrono::steady_clock::now();
  int32_t most = -1;
  bool played = false;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    Frame();
    const int32_t stat = mwPlyGetStat(p);
    ASSERT_TRUE(stat == MWE_PLY_STAT_PREP || stat == MWE_PLY_STAT_PLAYING || stat == MWE_PLY_STAT_PLAYEND) << stat;
    if (stat == MWE_PLY_STAT_PLAYING) {
      played = true;
      most = std::max(most, Current(p).fno);
    }
    if (stat == MWE_PLY_STAT_PLAYEND) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  EXPECT_TRUE(played);
  EXPECT_EQ(mwPlyGetStat(p), MWE_PLY_STAT_PLAYEND);
  EXPECT_GE(most, 10);
  EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
