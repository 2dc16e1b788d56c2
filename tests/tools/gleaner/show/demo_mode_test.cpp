// gleaner_show's screen mode and its collection, with a scripted page-collection service: the
// whole-amount collection's ending rules and report, the slow-block rule, the block table and its
// settings, the cache phase without the partition, and the unused system call entry.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kswap.h"
#include "testsupport/temp_dir.h"
#include "tools/gleaner/show/demo_mode.h"

namespace {

using platform::KswapRequests;
using platform::KswapScript;

// The scripts below are lists of page counts, one per call, so Repeat(16, 100) scripts a hundred
// calls that each collect 16 pages.
std::vector<int> Repeat(int value, int n) { return std::vector<int>(n, value); }
std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The report's two lines: the time (any) and the sizes.
std::string SizeLine(const std::string& out) {
  // regex_match must cover the whole captured text, so an extra line before or after the report
  // fails too. The function then returns the text itself, which makes the mismatch readable in the
  // test log.
  static const std::regex report("Collect Time: +[0-9]+\\.[0-9]{3} msec\n(size: .*)\n");
  std::smatch m;
  return std::regex_match(out, m, report) ? m[1].str() : "no report: " + out;
}

// The scripted service is shared by the whole process, so it is reset after each test to keep one
// test's script out of the next.
class AllCollectTest : public testing::Test {
 protected:
  void TearDown() override { platform::KswapReset(); }
};

// A total of 1 MB is 256 pages of 4 KB. At 64 KB a call asks for 16 pages, so full answers reach
// the total after 256 / 16 = 16 calls. Otherwise the collection gives up after 64 answers in a row
// that bring nothing.
TEST_F(AllCollectTest, EndsAtTheTotalOrAfter64EmptyAnswersInARow) {
  struct Case {
    const char* what;
    int all_mb, one_kb;
    std::vector<int> answers;  // pages; calls past the end answer 0
    size_t calls;
    // This is one_kb / 4 rounded down: 64 gives 16, 4096 gives 1024, and 3 gives 0.
    int asked;  // pages per call
    const char* sizes;
  };
  // One short of the limit of 64. With {-5, 7} behind it, the -5 counts as the 64th empty answer,
  // so the 7 is not asked for.
  const std::vector<int> zeros63 = Repeat(0, 63);
  // Sizes are reported in whole megabytes, rounded down: 3 * 256 + 255 = 1023 pages is one page
  // short of 4 MB, so 64 empty calls follow and the report says 3 MB. In the -1000 row, 8 * 16
  // pages, one failure and 8 * 16 more make 256 pages in 17 calls; subtracting the failure would
  // need further calls.
  const Case cases[] = {
      {"16 pages a call", 1, 64, Repeat(16, 100), 16, 16, "size:      1 MB, get:      1 MB"},
      {"nothing", 1, 64, {}, 64, 16, "size:      1 MB, get:      0 MB"},
      {"one answer restarts the count", 1, 64, Join(Repeat(0, 40), {1}), 41 + 64, 16,
       "size:      1 MB, get:      0 MB"},
      {"-k below 4 asks for 0", 1, 3, {}, 64, 0, "size:      1 MB, get:      0 MB"},
      {"3 MB and a part", 4, 4096, {3 * 256 + 255}, 1 + 64, 1024, "size:      4 MB, get:      3 MB"},
      {"a failing service", 1, 64, Repeat(-1, 1000), 64, 16, "size:      1 MB, get:      0 MB"},
      {"a failure does not restart the count", 1, 64, Join(zeros63, {-5, 7}), 64, 16,
       "size:      1 MB, get:      0 MB"},
      {"a failure does not lower the total", 1, 64, Join(Join(Repeat(16, 8), {-1000}), Repeat(16, 8)),
       17, 16, "size:      1 MB, get:      1 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KswapScript(c.answers);
    ALLCOLLECT collect;
    // Neither -7 can pass the checks below, so both fields have to be written by Collect.
    GETRESULT result = {-7, -7};
    testing::internal::CaptureStdout();
    EXPECT_EQ(collect.Collect(c.all_mb, c.one_kb, &result), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(SizeLine(out), c.sizes);
    // The request log is compared as a whole, which checks the number of calls and the pages asked
    // in each one.
    EXPECT_EQ(KswapRequests(), std::vector<int>(c.calls, c.asked));
    EXPECT_GE(result.m_TimeUsec, 0);
    // Offset 23 falls in the blanks that pad the number after "get:", and stoi skips leading
    // blanks, so this reads the collected megabytes.
    EXPECT_EQ(result.m_GetSize, std::stoi(std::string(c.sizes).substr(23)));
  }
}

// Each call asks for 256 pages and gets 64, so 1 MB takes four calls and at least 4 * 2000 = 8000
// microseconds.
TEST_F(AllCollectTest, ReportsItsTimeAndNeedsNoResult) {
  // Each call takes 2 ms.
  KswapScript(std::vector<platform::KswapAnswer>(4, {64, 2000}));
  ALLCOLLECT collect;
  GETRESULT result = {};
  testing::internal::CaptureStdout();
  collect.Collect(1, 1024, &result);
  const std::string out = testing::internal::GetCapturedStdout();
  // Only a lower bound is checked, because a loaded machine may take longer.
  EXPECT_GE(result.m_TimeUsec, 8000);
  char line[64];
  // The expected line is built from the returned time, so the printed and the returned value must
  // be one measurement: 8123 microseconds prints as 8.123 msec.
  std::snprintf(line, sizeof(line), "Collect Time: %6d.%03d msec\n", result.m_TimeUsec / 1000,
                result.m_TimeUsec % 1000);
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), line);
  KswapScript(Repeat(256, 1));
  testing::internal::CaptureStdout();
  EXPECT_EQ(collect.Collect(1, 1024, nullptr), 0);
  EXPECT_EQ(SizeLine(testing::internal::GetCapturedStdout()), "size:      1 MB, get:      1 MB");
}

// Either size at zero or below refuses the call with -1 before it prints, asks the service or
// writes the result.
TEST_F(AllCollectTest, SizesOfZeroOrLessDoNothing) {
  const int sizes[][2] = {{0, 64}, {1, 0}, {-1, 64}, {1, -4}};
  for (const auto& s : sizes) {
    KswapScript(Repeat(16, 10));
    ALLCOLLECT collect;
    // Arbitrary marks that must still be there after the refused call.
    GETRESULT result = {123, 45};
    testing::internal::CaptureStdout();
    EXPECT_EQ(collect.Collect(s[0], s[1], &result), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(KswapRequests().empty());
    EXPECT_EQ(result.m_TimeUsec, 123);
    EXPECT_EQ(result.m_GetSize, 45);
  }
}

TEST(CollectPfTest, IsNeverMade) {
  // errno is cleared first, so the ENOSYS below can only come from this call.
  errno = 0;
  EXPECT_EQ(collect_pf(16), -1);
  EXPECT_EQ(errno, ENOSYS);
}

// The table needs mb * 1024 / kb slots, rounded up. 63 MB in 1 KB blocks is 64512 slots and fits,
// while 64 MB is 65536 and is refused. 'm' marks a bad area size and 'o' a bad block size, which
// includes a block larger than the area (1025 KB in 1 MB) and one so small that the table
// overflows. The last two rows need arithmetic wider than 32 bits: 2147483647 MB in blocks of
// 2147483647 KB is just 1024 blocks.
TEST(BlockSettingsTest, TheAreaMustHoldOneBlockAndFitTheTable) {
  struct Case {
    int mb, kb;
    char refused;  // 0: accepted
  };
  const Case cases[] = {
      {500, 4096, 0},  {0, 4096, 'm'},  {-3, 4096, 'm'}, {500, 0, 'o'},       {500, -1, 'o'},
      {1, 1024, 0},    {1, 1025, 'o'},  {500, 4, 'o'},   {63, 1, 0},          {64, 1, 'o'},
      {1, 3, 0},  // 341 blocks and a part: 342 slots
      {2147483647, 4096, 'o'},          {2147483647, 2147483647, 0},
  };
  for (const Case& c : cases) {
    COLLECTTYPE type = {};
    type.m_MallocSize = c.mb;
    type.m_OneMallocSize = c.kb;
    // Starts as null, so a refusal has to supply its reason.
    const char* why = nullptr;
    EXPECT_EQ(CheckBlockSettings(type, &why), c.refused) << c.mb << " MB, " << c.kb << " KB";
    if (c.refused) {
      EXPECT_NE(why, nullptr);
    }
  }
}

// CollectType is global, so SetUp restores the defaults before it applies the small area;
// otherwise a change made by one test would reach the next.
class ShowModeTest : public testing::Test {
 protected:
  void SetUp() override {
    SetDefaultCollectType();
    CollectType.m_MallocSize = 1;
    CollectType.m_OneMallocSize = 64;  // 16 blocks
  }
  // The mode is destroyed before the service is reset, so it cannot run against a service that has
  // already lost its script.
  void TearDown() override {
    mode_.reset();
    platform::KswapReset();
  }
  // Kept out of SetUp so that a test can change CollectType before the constructor runs. The
  // start-up output is captured here and does not mix with what the tests capture later.
  void Build() {
    testing::internal::CaptureStdout();
    mode_.reset(new DEMOMODE);
    start_ = testing::internal::GetCapturedStdout();
  }

  testsupport::BoardRoot root_;  // no partition below it
  std::unique_ptr<DEMOMODE> mode_;
  std::string start_;
};

TEST_F(ShowModeTest, TheStartUpAverageIsPrinted) {
  Build();
  EXPECT_TRUE(std::regex_match(start_, std::regex("Average malloc & memset time : [0-9]+ usec\n")))
      << start_;
  EXPECT_EQ(start_, "Average malloc & memset time : " + std::to_string(mode_->m_MallocAverage) + " usec\n");
  // Construction publishes the object through the static m_this.
  EXPECT_EQ(DEMOMODE::m_this, mode_.get());
  EXPECT_EQ(mode_->m_Result.m_TimeUsec, 0);
  EXPECT_EQ(mode_->m_Result.m_GetSize, 0);
}

// The limit is strict: with an average of 100, a block of 200 microseconds passes and 201 is over.
// The average is set by hand, so the real speed of the machine plays no part.
TEST_F(ShowModeTest, ABlockOverTwiceTheAverageIsCountedAndPrinted) {
  Build();
  struct Case {
    int32_t average, usec;
    bool over;
    const char* line;
  };
  const Case cases[] = {
      {100, 200, false, ""},
      {100, 201, true, "malloc & memset :      0.201 msec\n"},
      {0, 0, false, ""},
      {0, 1, true, "malloc & memset :      0.001 msec\n"},
      {600, 1234567, true, "malloc & memset :   1234.567 msec\n"},
  };
  for (const Case& c : cases) {
    mode_->m_MallocAverage = c.average;
    const int32_t before = mode_->m_AverageOver;
    // No case gives -1 as a time, so finding it afterwards proves that a block within the limit
    // leaves the stored time alone.
    mode_->m_OverTime_msec = -1;
    testing::internal::CaptureStdout();
    mode_->JudgeBlock(c.usec);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.usec;
    EXPECT_EQ(mode_->m_AverageOver, before + (c.over ? 1 : 0)) << c.usec;
    if (c.over) {
      // The time is stored in two parts: 1234567 microseconds become 1234 msec and 567 usec.
      EXPECT_EQ(mode_->m_OverTime_msec, c.usec / 1000);
      EXPECT_EQ(mode_->m_OverTime_usec, c.usec % 1000);
    } else {
      EXPECT_EQ(mode_->m_OverTime_msec, -1);
    }
  }
}

TEST_F(ShowModeTest, BlocksAreFilledWithTheirSlotAndStayInsideTheTable) {
  // 341 blocks of 3 KB and a part: the highest pick is the partial block's slot.
  CollectType.m_OneMallocSize = 3;
  // The last byte of the 1 MB area, 1048575, divided by 3072 gives 341, the slot of the part block
  // after the full blocks 0 to 340.
  EXPECT_EQ(DEMOMODE::SlotOf(1048575), 341);
  // A pick larger than the area wraps around it first: 2147483647 % 1048576 is 1048575, which is
  // slot 341 again.
  EXPECT_EQ(DEMOMODE::SlotOf(2147483647L), (2147483647L % 1048576) / 3072);
  // Back to 64 KB before Build, so that the mode works with 16 slots.
  CollectType.m_OneMallocSize = 64;
  Build();
  testing::internal::CaptureStdout();
  for (int i = 0; i < 200; ++i) mode_->GetMemory();
  testing::internal::GetCapturedStdout();  // slow blocks, if any
  int taken = 0;
  for (int slot = 0; slot < kBlockSlots; ++slot) {
    const uint8_t* block = mode_->m_pBuffer[slot];
    if (block == nullptr) continue;
    ASSERT_LT(slot, 16);
    ++taken;
    // A stride just below 4096 reads at least one byte in each 4 KB page of the block, at a
    // shifting offset. The last byte is checked on its own because the stride does not land on it.
    for (int i = 0; i < 64 * 1024; i += 4093) ASSERT_EQ(block[i], slot & 0xFF) << slot;
    EXPECT_EQ(block[64 * 1024 - 1], slot & 0xFF);
  }
  // Without this the loop above would also pass on an empty table.
  EXPECT_GT(taken, 8);  // 200 random picks of 16 slots
}

// Without the partition each pass prints "open error." and ends at once: the cache phase gives
// the blocks back, requests the pass, and when it is done collects and ends.
TEST_F(ShowModeTest, ACachePhaseGivesTheBlocksBackAndCollectsAfterThePass) {
  // Set before Build, so the mode is constructed with collection switched on: 1 MB in steps of 64
  // KB.
  CollectType.m_CollectSize = 1;
  CollectType.m_OneCollectSize = 64;
  Build();
  testing::internal::CaptureStdout();
  for (int i = 0; i < 50; ++i) mode_->GetMemory();
  KswapScript(Repeat(16, 100));
  mode_->PoolCache();
  for (int slot = 0; slot < kBlockSlots; ++slot) ASSERT_EQ(mode_->m_pBuffer[slot], nullptr) << slot;
  // The first call only starts the pass. Even if the pass has failed by now, its end is noticed by
  // a later call.
  EXPECT_EQ(mode_->m_bFinish, 0);
  EXPECT_TRUE(KswapRequests().empty()) << "no collection before the pass is done";
  // The wait is bounded at 20000 polls of at least 100 microseconds, so a pass that does not end
  // fails the check below instead of hanging the test.
  for (int i = 0; i < 20000 && mode_->m_bFinish == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    mode_->PoolCache();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(mode_->m_bFinish, 1);
  // 1 MB is 256 pages, at 16 pages a request.
  EXPECT_EQ(KswapRequests().size(), 16u);
  EXPECT_EQ(mode_->m_Result.m_GetSize, 1);
  EXPECT_NE(out.find("open error.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("size:      1 MB, get:      1 MB\n"), std::string::npos) << out;
  // The phase stays ended until the frame moves on: no second pass, no second collection.
  mode_->PoolCache();
  EXPECT_EQ(KswapRequests().size(), 16u);
}

// The collection sizes stay at their defaults here. The output is compared whole, so it also shows
// that exactly one pass ran and no report followed.
TEST_F(ShowModeTest, WithoutCollectionAPassEndsThePhaseWithNoReport) {
  Build();
  testing::internal::CaptureStdout();
  mode_->PoolCache();
  for (int i = 0; i < 20000 && mode_->m_bFinish == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    mode_->PoolCache();
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "open error.\n");
  EXPECT_EQ(mode_->m_bFinish, 1);
  EXPECT_EQ(mode_->m_Result.m_GetSize, 0);
  EXPECT_EQ(mode_->m_Result.m_TimeUsec, 0);
}

}  // namespace
