// Page-collection driver: the adaptive page requests (growth, shrink after failures, limits), the
// zero-duration guard and its syslog lines, over the scripted page-collection stand-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/collect.h"
#include "core/syslog.h"
#include "platform/kswap.h"

namespace {

std::vector<std::string> g_lines;
void RecOpen(const char*, int, int) {}
void RecWrite(int, const char* line) { g_lines.push_back(line); }
void RecClose() {}
const SyslogBackend kRecorder = {RecOpen, RecWrite, RecClose};

const COLLECTARG kGameLimits = {1000, 256, 64};

class CollectTest : public testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    sysSyslog_setBackend(&kRecorder);
    platform::KswapReset();
  }
  void TearDown() override {
    collectSetReportToStdout(0);
    sysSyslog_setBackend(nullptr);
    platform::KswapReset();
  }
  // One call after a last call that asked for `asked`, reclaimed `got` in `usec`; returns the pages
  // asked for now.
  static int32_t Next(COLLECT* c, int32_t asked, int32_t got, int32_t usec) {
    c->m_CollectSize = asked;
    c->m_GetSize = got;
    c->m_Time = usec;
    COLLECTRESULT r{};
    EXPECT_EQ(c->Collect(&kGameLimits, &r), 0);
    return r.m_Collect;
  }
};

TEST_F(CollectTest, FirstCallOfTheGameAsksForMinSizeAndTheStandInReclaimsNothing) {
  COLLECT c;
  EXPECT_EQ(c.m_GetSize, 0);
  EXPECT_EQ(c.m_Time, 1);
  EXPECT_EQ(c.m_CollectSize, 16);
  EXPECT_EQ(c.m_ZeroCount, 0);
  COLLECTRESULT r{-1, -1, -1};
  EXPECT_EQ(c.Collect(&kGameLimits, &r), 0);
  EXPECT_EQ(r.m_Collect, 64);
  EXPECT_EQ(r.m_GetSize, 0);  // no page-collection service on this machine
  EXPECT_GE(r.m_usec, 0);
  EXPECT_TRUE(g_lines.empty());  // nothing reclaimed: no line
}

TEST_F(CollectTest, NextRequestFollowsTheLastResult) {
  struct Case {
    const char* what;
    int32_t asked, got, usec, zero_before;
    int32_t expect, zero_after;
  };
  const Case cases[] = {
      {"all within a third of the budget doubles", 64, 64, 300, 3, 128, 0},
      {"all in 600 us scales by 1000/600", 64, 64, 600, 0, 106, 0},
      {"all in 999 us scales by 1000/999", 100, 100, 999, 0, 100, 0},
      {"doubling stops at MaxSize", 200, 200, 100, 0, 256, 0},
      {"scaling stops at MaxSize", 250, 250, 600, 0, 256, 0},
      {"a duration of 0 doubles and is not divided by", 64, 64, 0, 0, 128, 0},
      {"a negative duration (clock step) doubles", 64, 64, -5, 0, 128, 0},
      {"a shortfall asks for MinSize", 128, 5, 100, 4, 64, 0},
      {"nothing reclaimed asks for MinSize", 128, 0, 100, 2, 64, 3},
      {"an overrun asks for MinSize", 128, 128, 1000, 0, 64, 1},
      {"a failed single page stays at 1", 1, 0, 10, 3, 1, 4},
      {"the eighth failure in a row asks for 1", 128, 0, 10, 7, 1, 0},
      {"a successful single page goes back to MinSize", 1, 1, 10, 0, 64, 0},
  };
  for (const Case& k : cases) {
    COLLECT c;
    c.m_ZeroCount = k.zero_before;
    EXPECT_EQ(Next(&c, k.asked, k.got, k.usec), k.expect) << k.what;
    EXPECT_EQ(c.m_ZeroCount, k.zero_after) << k.what;
  }
}

TEST_F(CollectTest, EightEmptyRoundsInARowFallBackToOnePage) {
  platform::KswapScript({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  COLLECT c;
  for (int i = 0; i < 10; ++i) c.Collect(&kGameLimits, nullptr);
  // The constructed "nothing yet" counts as the first empty round, so after seven empty calls the
  // eighth asks for one page, and single pages that fail stay single. (These choices do not depend
  // on how long the calls took; the recovery and growth are in the table above.)
  EXPECT_EQ(platform::KswapRequests(), (std::vector<int>{64, 64, 64, 64, 64, 64, 64, 1, 1, 1}));
}

TEST_F(CollectTest, ReclaimedPagesAreWrittenToSyslogAndANullArgumentFails) {
  platform::KswapScript({64, 0, 17});
  COLLECT c;
  COLLECTRESULT r{};
  c.Collect(&kGameLimits, &r);
  EXPECT_EQ(r.m_GetSize, 64);
  c.Collect(&kGameLimits, &r);
  c.Collect(&kGameLimits, &r);
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_NE(g_lines[0].find("] kswap_collect 64"), std::string::npos) << g_lines[0];
  EXPECT_NE(g_lines[1].find("] kswap_collect 17"), std::string::npos) << g_lines[1];

  g_lines.clear();
  COLLECT before = c;
  EXPECT_EQ(c.Collect(nullptr, &r), -1);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_NE(g_lines[0].find("] error! arg is NULL."), std::string::npos);
  EXPECT_EQ(c.m_CollectSize, before.m_CollectSize);
  EXPECT_EQ(platform::KswapRequests().size(), 3u);  // the service was not called
}

TEST_F(CollectTest, TheToolsReportPrintsANullArgumentAndLogsNoCounts) {
  platform::KswapScript({64, 17});
  collectSetReportToStdout(1);
  COLLECT c;
  COLLECTRESULT r{};
  c.Collect(&kGameLimits, &r);
  EXPECT_EQ(r.m_GetSize, 64);
  testing::internal::CaptureStdout();
  EXPECT_EQ(c.Collect(nullptr, &r), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  collectSetReportToStdout(0);
  EXPECT_EQ(out, "error! arg is NULL.\n");
  EXPECT_TRUE(g_lines.empty());
}

}  // namespace
