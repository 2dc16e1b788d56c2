// Clocks, race-time formatting, global time and the syslog writer.
#include <gtest/gtest.h>

#include <syslog.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/syslog.h"

namespace {

// --------------------------------------------------------------------------------------------
// Counter and frame clocks over a fake microsecond source

int64_t g_fake_usec = 0;
// The clocks read time only through this function, so a test moves time by changing g_fake_usec.
// The value is not reset by the fixture; a test has to set it before taking any mark.
int64_t FakeUsec() { return g_fake_usec; }

class ClockWithFakeSource : public ::testing::Test {
 protected:
  void SetUp() override { SetPerformanceCounterSource(FakeUsec); }
  // A null source brings back the default one, which the monotonic test below relies on.
  void TearDown() override { SetPerformanceCounterSource(nullptr); }
};

TEST_F(ClockWithFakeSource, FrameAndStartUpClocksMeasureFromTheirMarks) {
  _LARGE_INTEGER f;
  EXPECT_EQ(QueryPerformanceFrequency(&f), 1);
  EXPECT_EQ(f.QuadPart, 1000000);
  InitCalcCpuTime();

  g_fake_usec = 1000000;
  timeGetTimeInit();
  g_fake_usec = 5000000;
  SetFrameStartCpuTime();
  // The frame clock counts from 5000000 and gives 14.61 ms. The start-up clock counts from
  // 1000000: 4014610 microseconds are 4014.61 ms, cut to 4014.
  g_fake_usec += 14610;
  EXPECT_FLOAT_EQ(GetNowCpuTime(), 14.61f);
  EXPECT_EQ(timeGetTime(), 4014u);

  // The millisecond clock is worked out in 64 bits: past 2^32 microseconds it is still exact.
  g_fake_usec = 1000000 + 5000000000LL;
  // 5000000000 microseconds do not fit in 32 bits. A product or difference kept in 32 bits would
  // wrap to 705032704 and give 705032 ms.
  EXPECT_EQ(timeGetTime(), 5000000u);

  _LARGE_INTEGER a, b;
  a.QuadPart = 100;
  b.QuadPart = 2600;
  // The difference is second minus first and keeps its sign: 2500 ticks at one million per second
  // are 2.5 ms.
  EXPECT_FLOAT_EQ(CalcCpuTime(&a, &b), 2.5f);
  EXPECT_FLOAT_EQ(CalcCpuTime(&b, &a), -2.5f);
}

TEST(Clock, DefaultSourceIsMonotonic) {
  _LARGE_INTEGER prev, now;
  QueryPerformanceCounter(&prev);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(QueryPerformanceCounter(&now), 1);
    // Equal readings are allowed, because two calls can fall within the same microsecond.
    ASSERT_GE(now.QuadPart, prev.QuadPart);
    prev = now;
  }
}

// --------------------------------------------------------------------------------------------
// Time formatting

TEST(ClockFormat, MillisecondTotals) {
  struct Case {
    uint32_t total;
    uint16_t h, m, s, ms;
  } cases[] = {{3723456, 1, 2, 3, 456}, {0, 0, 0, 0, 0}, {59999, 0, 0, 59, 999},
               {3600000, 1, 0, 0, 0},   {86399999, 23, 59, 59, 999}};
  // Each total is split and then joined again, so the two functions are checked as inverses.
  // 3723456 is 3600000 + 2 * 60000 + 3 * 1000 + 456.
  for (const Case& c : cases) {
    uint16_t h, m, s, ms;
    ChangeTime(&h, &m, &s, &ms, c.total);
    EXPECT_EQ(h, c.h) << c.total;
    EXPECT_EQ(m, c.m) << c.total;
    EXPECT_EQ(s, c.s) << c.total;
    EXPECT_EQ(ms, c.ms) << c.total;
    EXPECT_EQ(ChangeUintTime(h, m, s, ms), c.total);
  }
}

TEST(ClockFormat, RaceFramesAtSixtyPointTwo) {
  struct Case {
    uint32_t frames;
    float fraction;
    uint16_t h, m, s, ms;
  } cases[] = {
      {3612, 0.0f, 0, 1, 0, 0},       // exactly 60 s
      {60, 0.0f, 0, 0, 0, 996},       // 0.99668 s
      {61, 0.0f, 0, 0, 1, 13},        // 1.01329 s
      {216720, 0.0f, 1, 0, 0, 0},     // one hour
      {3611, 1.0f, 0, 1, 0, 0},       // the fraction counts as part of a frame
      {0, 0.0f, 0, 0, 0, 0},
      {7224, 30.1f, 0, 2, 0, 500},    // 120.5 s
  };
  // Milliseconds are cut, not rounded: 60 / 60.2 is 0.99668 s and gives 996. The whole-second
  // cases would show an error just below the boundary as 59 s and 999 ms.
  for (const Case& c : cases) {
    uint16_t h, m, s, ms;
    ChangeFtimeAll2(&h, &m, &s, &ms, c.frames, c.fraction);
    EXPECT_EQ(h, c.h) << c.frames;
    EXPECT_EQ(m, c.m) << c.frames;
    EXPECT_EQ(s, c.s) << c.frames;
    EXPECT_EQ(ms, c.ms) << c.frames;
  }

  uint16_t h, m, s;
  float msf;
  ChangeFtime(&h, &m, &s, &msf, 3612.0f);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(m, 1);
  EXPECT_EQ(s, 0);
  EXPECT_NEAR(msf, 0.0f, 1e-3);
  // 3725 s are 1 h, 2 min and 5 s, and 30.1 frames add half a second. Near 224275 frames,
  // neighbouring floats are 1/64 frame apart, about 0.26 ms, hence the tolerance.
  ChangeFtime(&h, &m, &s, &msf, 60.2f * 3725.0f + 30.1f);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(s, 5);
  EXPECT_NEAR(msf, 500.0f, 0.5f);  // the float frame count carries the error
}

// --------------------------------------------------------------------------------------------
// Global time

std::vector<int> Increments(int frames) {
  std::vector<int> inc;
  for (int i = 0; i < frames; ++i) {
    GlobalTime_Ctrl(nullptr);
    inc.push_back(GetGlobalTimeInc());
  }
  return inc;
}

TEST(GlobalTime, RatioSetsTheIncrementFromTheNextFrame) {
  GlobalTime_Init(nullptr);
  EXPECT_EQ(GetGlobalTime(), 0.0f);
  EXPECT_EQ(GetGlobalTimeRatio(), 1.0f);
  EXPECT_EQ(GetGlobalTimeInc(), 1);

  EXPECT_EQ(SetGlobalTimeRatio(0.5f), 1.0f);  // returns the ratio still in force
  EXPECT_EQ(GetGlobalTimeRatio(), 1.0f);
  // At half speed the time passes 0.5, 1.0, 1.5 and 2.0, so a whole step is completed only in
  // every second frame.
  EXPECT_EQ(Increments(4), (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(GetGlobalTimePassage(), 0.5f);

  SetGlobalTimeRatio(2.0f);
  EXPECT_EQ(Increments(3), (std::vector<int>{2, 2, 2}));

  SetGlobalTimeRatio(0.0f);
  float frozen = GetGlobalTime();
  EXPECT_EQ(Increments(3), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(GetGlobalTime(), frozen);

  SetGlobalTimeRatio(-1.0f);  // ignored
  // Frames have to run before the check, because a ratio that had been accepted would take effect
  // only at the next one.
  Increments(2);
  EXPECT_EQ(GetGlobalTimeRatio(), 0.0f);
}

TEST(GlobalTime, ResetKeepsThePendingRatio) {
  GlobalTime_Init(nullptr);
  Increments(5);
  SetGlobalTimeRatio(3.0f);
  ResetGlobalTime();
  // The reset clears the time but leaves the ratio in force at 1. The waiting 3 is taken up by the
  // next frame, which therefore steps by 3.
  EXPECT_EQ(GetGlobalTime(), 0.0f);
  EXPECT_EQ(GetGlobalTimeRatio(), 1.0f);
  EXPECT_EQ(Increments(1), (std::vector<int>{3}));
}

TEST(GlobalTime, FrameConstants) {
  EXPECT_EQ(Sec2Frm(1.5f), 90);
  EXPECT_EQ(Sec2Frm(0.99f), 59);
  EXPECT_FLOAT_EQ(Frm2Sec(90), 1.5f);
  EXPECT_EQ(GetFps(), 60.0f);
  EXPECT_EQ(GetFrameRatio(), 60.0f);
  // The comparison is exact. Dividing 1000.0f by 60.0f rounds to the float just below this one, so
  // a different way of computing the constant would fail here.
  EXPECT_EQ(GetMsecPerFrame(), 16.666668f);
}

// --------------------------------------------------------------------------------------------
// Syslog writer over a recording backend

struct SyslogRecord {
  std::string ident;
  // The -1 values show that open was not called, since they differ from the option and facility
  // expected below.
  int option = -1, facility = -1, closed = 0;
  std::vector<std::pair<int, std::string>> lines;
} g_syslog;

void RecOpen(const char* ident, int option, int facility) {
  g_syslog.ident = ident;
  g_syslog.option = option;
  g_syslog.facility = facility;
}
void RecWrite(int priority, const char* line) { g_syslog.lines.emplace_back(priority, line); }
void RecClose() { ++g_syslog.closed; }
const SyslogBackend kRecorder = {RecOpen, RecWrite, RecClose};

class SyslogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record is global, so it is cleared before each test; otherwise lines and the close count
    // would carry over.
    g_syslog = SyslogRecord();
    sysSyslog_setBackend(&kRecorder);
  }
  void TearDown() override { sysSyslog_setBackend(nullptr); }
};

TEST_F(SyslogTest, NumberedLinesOnLocal2Debug) {
  sysSyslog_init();
  EXPECT_FALSE(g_syslog.ident.empty());
  EXPECT_EQ(g_syslog.option, LOG_NDELAY);
  // The plain numbers beside the names pin the values themselves: facility 18 shifted left by 3 is
  // 144, and debug priority 7 makes 151.
  EXPECT_EQ(g_syslog.option, 8);
  EXPECT_EQ(g_syslog.facility, LOG_LOCAL2);
  EXPECT_EQ(g_syslog.facility, 144);

  sysSyslog_printf("kswap_collect %d\n", 64);
  sysSyslog_printf("second");
  ASSERT_EQ(g_syslog.lines.size(), 2u);
  EXPECT_EQ(g_syslog.lines[0].first, LOG_LOCAL2 | LOG_DEBUG);
  EXPECT_EQ(g_syslog.lines[0].first, 151);
  // The counter is padded to eight places and the text follows unchanged: a newline is passed on
  // if the caller gave one, and none is added.
  EXPECT_EQ(g_syslog.lines[0].second, "[       0] kswap_collect 64\n");
  EXPECT_EQ(g_syslog.lines[1].second, "[       1] second");

  sysSyslog_init();  // the counter starts again
  sysSyslog_printf("again");
  EXPECT_EQ(g_syslog.lines.back().second, "[       0] again");
  sysSyslog_exit();
  EXPECT_EQ(g_syslog.closed, 1);
}

TEST_F(SyslogTest, OutsideTextIsCarriedAsDataAndBounded) {
  sysSyslog_init();
  // Text from outside (a file name, say) with conversion characters stays literal text.
  sysSyslog_printf("%s", "open %s%n%x failed");
  EXPECT_EQ(g_syslog.lines.back().second, "[       0] open %s%n%x failed");

  std::string longtext(1000, 'x');
  sysSyslog_printf("%s", longtext.c_str());
  const std::string& line = g_syslog.lines.back().second;
  // The limit covers the whole line: 11 characters of prefix leave room for 244 of the 1000
  // characters of text.
  EXPECT_EQ(line.size(), 255u);
  EXPECT_EQ(line.compare(0, 11, "[       1] "), 0);
  EXPECT_EQ(line.find_first_not_of('x', 11), std::string::npos);
}

}  // namespace
