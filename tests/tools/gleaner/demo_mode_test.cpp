// gleaner_full's screen mode, its rules fed with results directly: the time limit, the worst
// three, the history and its exit table, late frames, and a cache phase without the partition.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "testsupport/temp_dir.h"
#include "tools/gleaner/full/demo_mode.h"

namespace {

class DemoModeTest : public testing::Test {
 protected:
  void SetUp() override {
    SetDefaultCollectType();
    PoolResultCount = 0;
    mode_.reset(new DEMOMODE);
  }
  void TearDown() override { mode_.reset(); }
  void Take(int32_t usec, int32_t asked = 64, int32_t got = 32) {
    mode_->m_LastResult = {usec, asked, got};
    mode_->TakeResult();
  }
  std::string Table() {
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    mode_->PrintHistory(f);
    std::fclose(f);
    std::string s(buf, size);
    std::free(buf);
    return s;
  }
  static int Rows(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
  }

  testsupport::BoardRoot root_;  // no partition below it
  std::unique_ptr<DEMOMODE> mode_;
};

TEST_F(DemoModeTest, ACallOverTheTimeLimitIsCountedAndKept) {
  CollectType.m_Arg.m_MaxTimeUsec = 1000;
  Take(1000);
  EXPECT_EQ(mode_->m_CollectOver, 0);
  Take(1001, 128, 7);
  EXPECT_EQ(mode_->m_CollectOver, 1);
  EXPECT_EQ(mode_->m_OverResult.m_usec, 1001);
  EXPECT_EQ(mode_->m_OverResult.m_GetSize, 7);
  Take(999);
  EXPECT_EQ(mode_->m_CollectOver, 1);
  EXPECT_EQ(mode_->m_OverResult.m_usec, 1001);
}

TEST_F(DemoModeTest, TheWorstThree) {
  struct Step {
    int32_t usec;
    int rows;           // rows drawn in that frame
    int32_t after[3];   // the list afterwards
  };
  const Step steps[] = {
      {0, 3, {0, 0, 0}},          // not slower than a zero result
      {500, 0, {500, 0, 0}},      // fills from three zero results
      {300, 1, {500, 300, 0}},
      {400, 1, {500, 400, 300}},
      {300, 3, {500, 400, 300}},  // as slow as the third: no entry
      {200, 3, {500, 400, 300}},
      {400, 2, {500, 400, 400}},  // as slow as the second: behind it
      {900, 0, {900, 500, 400}},
  };
  for (const Step& s : steps) {
    mode_->m_LastResult = {s.usec, 1, static_cast<int32_t>(s.usec)};
    EXPECT_EQ(mode_->RankWorst(), s.rows) << s.usec;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mode_->m_WorstResult[i].m_usec, s.after[i]) << s.usec;
  }
  // Of two equally slow results the older stays first.
  mode_->m_WorstResult[0] = {900, 1, 1};
  mode_->m_WorstResult[1] = {800, 1, 1};
  mode_->m_WorstResult[2] = {100, 1, 1};
  mode_->m_LastResult = {800, 2, 2};
  EXPECT_EQ(mode_->RankWorst(), 2);
  EXPECT_EQ(mode_->m_WorstResult[1].m_GetSize, 1);
  EXPECT_EQ(mode_->m_WorstResult[2].m_GetSize, 2);
}

TEST_F(DemoModeTest, TheExitTablePrintsTheNewestThousandOldestFirst) {
  for (int i = 0; i < 1200; ++i) Take(1000 + i, 64, i % 50);
  const std::string table = Table();
  EXPECT_EQ(Rows(table), 1000);
  char first[64], last[64];
  std::snprintf(first, sizeof(first), "%4d %5d.%03d\t%5d\t%5d\n", 200, 1, 200, 256, 0);
  std::snprintf(last, sizeof(last), "%4d %5d.%03d\t%5d\t%5d\n", 1199, 2, 199, 256, 196);
  EXPECT_EQ(table.substr(0, std::strlen(first)), first);
  EXPECT_EQ(table.substr(table.size() - std::strlen(last)), last);
}

TEST_F(DemoModeTest, TheExitTableSkipsNumberZeroAndTimeZero) {
  for (int i = 0; i < 1000; ++i) Take(1500);
  EXPECT_EQ(Rows(Table()), 999);  // number 0 is among them
  EXPECT_EQ(Table().substr(0, 10), "   1     1");
  mode_.reset(new DEMOMODE);
  PoolResultCount = 0;
  Take(10);
  Take(0);
  Take(20);
  EXPECT_EQ(Table(), "   2     0.020\t  256\t  128\n");
}

TEST_F(DemoModeTest, NoCollectionNoRows) {
  EXPECT_EQ(Table(), "");
}

TEST_F(DemoModeTest, LateFrames) {
  struct Case {
    int32_t loop;
    bool late;
  };
  const Case cases[] = {{0, false}, {16667, false}, {18000, false}, {18001, true}, {50000, true}};
  int32_t dropped = 0;
  for (const Case& c : cases) {
    mode_->m_MainLoopTime = c.loop;
    EXPECT_EQ(mode_->CountLateFrame(), c.late) << c.loop;
    dropped += c.late;
    EXPECT_EQ(mode_->m_DropFrame, dropped);
  }
}

TEST_F(DemoModeTest, WithoutThePartitionACachePhaseEndsInTheFrameAfterItBegan) {
  EXPECT_EQ(mode_->m_ReadArg.m_fd, -1);
  testing::internal::CaptureStdout();
  for (int phase = 0; phase < 2; ++phase) {
    mode_->PoolCache();
    EXPECT_EQ(mode_->m_bFinish, 0);
    // The worker ends the pass at once; the next frame sees it.
    for (int i = 0; i < 20000 && !m_Thread.IsDone(0); ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    mode_->PoolCache();
    EXPECT_EQ(mode_->m_bFinish, 1);
    mode_->m_bFinish = 0;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "open error.\nopen error.\n");
}

}  // namespace
