// How many warm-up helpers the game may start: the cores its affinity allows, and fewer under a
// control group's CPU limit, read from the group's files (version 2 or 1), the smallest limit on
// the way up to the root counting, and a file that makes no sense setting none. How the game takes
// its held warm-ups a few a frame: the frame's budget looked at before every program, a warm-up
// of more programs than a frame's count drawn in a frame of its own, and the unpaced frame's wait
// for the helpers ended by a stop signal.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/testing.h"
#include "core/warm_up.h"
#include "platform/testing.h"
#include "render/render.h"
#include "render/warmup_target.h"
#include "testsupport/temp_dir.h"

namespace {

TEST(WarmUpCores, ACpuLimitOfTheProcesssGroupOrAGroupAboveItCounts) {
  struct Case {
    const char* what;
    const char* self;     // /proc/self/cgroup
    const char* file;     // below the root
    const char* text;
    const char* file2;    // a second file, or null
    const char* text2;
    long cores;
  } cases[] = {
      {"v2, no limit", "0::/game\n", "game/cpu.max", "max 100000\n", nullptr, nullptr, 0},
      {"v2, two cores", "0::/game\n", "game/cpu.max", "200000 100000\n", nullptr, nullptr, 2},
      {"v2, a part core rounds up", "0::/game\n", "game/cpu.max", "150000 100000\n", nullptr, nullptr, 2},
      {"v2, the parent's smaller limit", "0::/a/game\n", "a/game/cpu.max", "300000 100000\n", "a/cpu.max",
       "100000 100000\n", 1},
      {"v2, nonsense", "0::/game\n", "game/cpu.max", "lots\n", nullptr, nullptr, 0},
      {"v2, a zero period", "0::/game\n", "game/cpu.max", "100000 0\n", nullptr, nullptr, 0},
      {"v1, three cores", "4:memory:/m\n3:cpu,cpuacct:/game\n0::/\n", "cpu/game/cpu.cfs_quota_us", "300000\n",
       "cpu/game/cpu.cfs_period_us", "100000\n", 3},
      {"v1, none", "3:cpu,cpuacct:/game\n", "cpu/game/cpu.cfs_quota_us", "-1\n", "cpu/game/cpu.cfs_period_us",
       "100000\n", 0},
      {"a path leaving the root", "0::/../etc\n", "cpu.max", "100000 100000\n", nullptr, nullptr, 1},
      // Numbers whose product or sum overflowed a 64-bit count: no limit that makes sense.
      {"v2, a period of years", "0::/game\n", "game/cpu.max", "1 3000000000000000\n", nullptr, nullptr, 0},
      {"v2, the largest quota", "0::/game\n", "game/cpu.max", "9223372036854771712 2251799813685247\n", nullptr,
       nullptr, 0},
      {"v1, a period of years", "3:cpu,cpuacct:/game\n", "cpu/game/cpu.cfs_quota_us", "100000\n",
       "cpu/game/cpu.cfs_period_us", "3000000000000000\n", 0},
      {"v2, more digits than a count holds", "0::/game\n", "game/cpu.max", "100000 99999999999999999999999\n",
       nullptr, nullptr, 0},
      {"v2, a second's period, 4096 cores", "0::/game\n", "game/cpu.max", "4096000000 1000000\n", nullptr, nullptr,
       4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir root;
    root.Write(c.file, c.text);
    if (c.file2) root.Write(c.file2, c.text2);
    EXPECT_EQ(RacerCgroupCores(root.path(), c.self), c.cores);
  }
}

TEST(WarmUpCores, TheCoresTheProcessMayRunOnCount) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const long pinned = RacerUsableCores();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(pinned, 1);
  EXPECT_LE(RacerUsableCores(), CPU_COUNT(&all));
  EXPECT_GE(RacerUsableCores(), 1);
}

// The held warm-ups as the game takes them, with steps of the test's own: `g_to_load` programs to
// load, the game's own later warm-ups queued by the test, and nothing for the program draws. A
// counter clock of the test's own moves `g_step_usec` at every reading.
int g_to_load = 0, g_loaded = 0;
int LoadSome(int most) {
  const int n = std::min(most, g_to_load);
  g_to_load -= n;
  g_loaded += n;
  return n;
}
int DrawNone(int) { return 0; }
int64_t g_usec = 0, g_step_usec = 0;
int64_t TestClock() { return g_usec += g_step_usec; }

// Which frame drew each of the test's later warm-ups.
int g_frame = 0;
std::vector<std::pair<char, int>> g_drawn;
void DrawSmall() { g_drawn.push_back({'s', g_frame}); }
void DrawLarge() { g_drawn.push_back({'L', g_frame}); }

class HeldWarmUps : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("RACER_UNPACED")) unpaced_ = v;
    unsetenv("RACER_UNPACED");
    g_to_load = g_loaded = g_frame = 0;
    g_usec = g_step_usec = 0;
    g_drawn.clear();
    SetPerformanceCounterSource(TestClock);
    SetHeldWarmUpsForTest(LoadSome, DrawNone);
  }
  void TearDown() override {
    platform::SetStopSignalForTest(0);
    SetPerformanceCounterSource(nullptr);
    SetHeldWarmUpsForTest(nullptr, nullptr);
    HoldWarmUpsForTest(false, false);
    WarmUpDrawLater();
    if (unpaced_.empty()) {
      unsetenv("RACER_UNPACED");
    } else {
      setenv("RACER_UNPACED", unpaced_.c_str(), 1);
    }
  }
  std::string unpaced_;
};

// Paced, a frame takes programs only while the frame's budget holds one more as long as the longest
// it has taken: looked at before the first too, so a frame whose budget is already spent when the
// warm-ups' turn comes takes none, and the count (8) bounds a frame whose clock stands still.
TEST_F(HeldWarmUps, TheFramesBudgetIsLookedAtBeforeEveryProgramTheFirstToo) {
  struct Case {
    const char* what;
    int64_t reading_usec;  // the clock's move at every reading
    int taken;
  } cases[] = {
      {"a clock that stands still: the count", 0, 8},
      {"50 ms a reading: one program fits", 50000, 1},
      {"100 ms a reading: the budget is spent before the first", 100000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HoldWarmUpsForTest(true, false);
    SetHeldWarmUpsForTest(LoadSome, DrawNone);
    g_to_load = 20;
    g_loaded = 0;
    g_step_usec = c.reading_usec;
    testing::internal::CaptureStdout();
    RacerWarmUpStep();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_loaded, c.taken);
    EXPECT_TRUE(RacerWarmUpLoadsHeld());
  }
}

// A frame that stalls before its first look at the budget (a stopped and continued process, a
// throttled machine) has no time for the warm-ups, which is not the same as nothing left: the
// frames after it load and draw the rest, the summary counts them, and SYSTEM's wait for the loads
// ends.
TEST_F(HeldWarmUps, AFrameWithNoTimeLeftDoesNotEndTheWarmUps) {
  HoldWarmUpsForTest(true, true);
  g_to_load = 5;
  WarmUpNowOrLater(DrawSmall, 1);
  testing::internal::CaptureStdout();
  g_step_usec = 100000;
  RacerWarmUpStep();
  EXPECT_EQ(g_loaded, 0) << "the stalled frame took a program";
  EXPECT_TRUE(RacerWarmUpsHeld()) << "the stalled frame ended the warm-ups";
  EXPECT_TRUE(RacerWarmUpLoadsHeld());
  g_step_usec = 0;
  for (int frame = 0; frame < 10 && RacerWarmUpsHeld(); ++frame) RacerWarmUpStep();
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(RacerWarmUpLoadsHeld()) << said;
  EXPECT_FALSE(RacerWarmUpsHeld()) << said;
  EXPECT_EQ(g_loaded, 5);
  EXPECT_EQ(g_drawn.size(), 1u);
  EXPECT_NE(said.find("warm-up loads: 5 programs over 1 frames\n"), std::string::npos) << said;
  EXPECT_NE(said.find("warm-ups: 5 programs loaded and 1 drawn over 1 frames, at most 6 a frame\n"),
            std::string::npos)
      << said;
}

// A warm-up of more programs than a frame may take (the glow filter's are 4; a frame takes 8) is
// drawn all the same, alone in a frame that takes nothing before it, and the summary counts it.
TEST_F(HeldWarmUps, AWarmUpOfMoreProgramsThanAFramesCountIsDrawnInAFrameOfItsOwn) {
  HoldWarmUpsForTest(true, true);
  WarmUpNowOrLater(DrawSmall, 1);
  WarmUpNowOrLater(DrawLarge, 10);
  WarmUpNowOrLater(DrawSmall, 1);
  testing::internal::CaptureStdout();
  for (g_frame = 1; g_frame <= 6 && RacerWarmUpsHeld(); ++g_frame) RacerWarmUpStep();
  const std::string said = testing::internal::GetCapturedStdout();
  const std::vector<std::pair<char, int>> expected = {{'s', 1}, {'L', 2}, {'s', 3}};
  EXPECT_EQ(g_drawn, expected);
  EXPECT_FALSE(RacerWarmUpsHeld());
  EXPECT_NE(said.find("warm-ups: 0 programs loaded and 12 drawn over 3 frames, at most 10 a frame\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(WarmUpLaterLeft(), 0);
}

// Unpaced, the second frame waits for the helpers (up to their 12 s bound), but no longer once a
// stop signal has arrived: the frame loop then ends the game at once.
TEST_F(HeldWarmUps, TheUnpacedWaitForTheHelpersEndsAtAStopSignal) {
  setenv("RACER_UNPACED", "1", 1);
  SetPerformanceCounterSource(nullptr);
  const pid_t helper = fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    for (;;) pause();
  }
  HoldWarmUpsForTest(true, false);
  AddWarmUpHelperForTest(helper);
  platform::SetStopSignalForTest(SIGTERM);
  const auto t0 = std::chrono::steady_clock::now();
  RacerWarmUpStep();
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_TRUE(RacerWarmUpHelpersRunning()) << "the helper was not waited for, yet it has ended";
  kill(helper, SIGKILL);
  waitpid(helper, nullptr, 0);
  EXPECT_TRUE(!RacerWarmUpHelpersRunning());
  EXPECT_LT(waited, 6.0) << "the frame waited for the helper with a stop signal pending";
}

}  // namespace
