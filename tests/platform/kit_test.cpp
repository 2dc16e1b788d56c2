/*
 * Checks the kit's file layer: opening by name under a root directory, seeking and reading in
 * 2048-byte sectors, closing, and the limit on open handles. Each test runs twice, once with
 * requests finished inside the call and once with the framework's server thread doing the work.
 * The tests start a request and then go through WaitFor, which hides that difference from them.
 * Each must close its handles, since TearDown expects none open before it stops the server.
 */
#include "platform/kit/adxf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "testsupport/temp_dir.h"

namespace {

// The values of i * 7 repeat every 256 bytes, so without the i / 2048 term all sectors would look
// alike. With it byte 0 is 0 and byte 2048 is 1, and a read from the wrong sector shows.
std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 2048);
  return v;
}

class KitFiles : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    kitfs::SetRootDir(dir_.path());
    threaded_ = GetParam();
    // The mode is set before the framework starts, and TearDown puts it back only after the
    // framework has stopped.
    kitfs::SetSyncMode(!threaded_);
    if (threaded_) ADXM_SetupFramework(0, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(kitfs::OpenHandleCount(), 0);
    if (threaded_) ADXM_ShutdownFramework();
    kitfs::SetSyncMode(false);
    kitfs::SetRootDir(".");
  }
  // Polls like the loader does; the synchronous mode must have finished before the first poll.
  template <typename F>
  void WaitFor(F done) {
    // A single check and no wait: a synchronous request that is still pending here is a failure,
    // not something to poll for.
    if (!threaded_) {
      ASSERT_TRUE(done());
      return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), until);
      std::this_thread::yield();
    }
  }
  testsupport::TempDir dir_;
  bool threaded_ = false;
};

TEST_P(KitFiles, SectorReadsZeroTheTailAndStopAtTheEnd) {
  const std::vector<uint8_t> data = Counting(5000);  // 2 sectors and 904 bytes
  dir_.Write("data/f.bin", data);
  ADXF h = ADXF_OpenNw("data/f.bin", nullptr);
  ASSERT_NE(h, nullptr);
  WaitFor([&] { return ADXF_IsOpened(h) != 0; });
  EXPECT_EQ(ADXF_GetStat(h), ADXF_STAT_STOP);
  EXPECT_EQ(ADXF_GetFsizeSct(h), 3);
  std::vector<uint8_t> buf(5 * 2048, 0xAA);
  // From sector 1 the file has 5000 - 2048 = 2952 bytes left. They fill one sector and part of a
  // second, whose last 1144 bytes must be zeroed, while the rest of the buffer keeps its 0xAA.
  EXPECT_EQ(ADXF_Seek(h, 1, ADXF_SEEK_SET), 1);
  // The call returns the four sectors asked for; how many really arrived is known only after the
  // read, from GetNumReadSct.
  ASSERT_EQ(ADXF_ReadNw(h, 4, buf.data()), 4);
  WaitFor([&] { return ADXF_GetStat(h) != ADXF_STAT_READING; });
  EXPECT_EQ(ADXF_GetStat(h), ADXF_STAT_READEND);
  EXPECT_EQ(ADXF_GetNumReadSct(h), 2);  // only two sectors exist from sector 1 on
  for (size_t i = 0; i < 5000 - 2048; ++i) ASSERT_EQ(buf[i], data[2048 + i]);
  for (size_t i = 5000 - 2048; i < 2 * 2048; ++i) ASSERT_EQ(buf[i], 0) << i;
  for (size_t i = 2 * 2048; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xAA) << "past the file";
  // The read left the position at sector 3, so one back is 2. Five back from there would lie
  // before the start and is refused with -1.
  EXPECT_EQ(ADXF_Seek(h, -1, ADXF_SEEK_CUR), 2);
  EXPECT_EQ(ADXF_Seek(h, -5, ADXF_SEEK_CUR), -1);
  ADXF_Close(h);
}

TEST_P(KitFiles, MissingFilesAndNamesOutsideTheRootFail) {
  dir_.Write("inside.bin", Counting(10));
  for (const char* name : {"data/none.bin", "../inside.bin", "data/../../etc/passwd", "/etc/passwd",
                           "", "data"}) {
    ADXF h = ADXF_OpenNw(name, nullptr);
    ASSERT_NE(h, nullptr) << name << ": a handle is given, the open then fails";
    WaitFor([&] { return ADXF_IsOpened(h) != 0; });
    EXPECT_EQ(ADXF_GetStat(h), ADXF_STAT_ERROR) << name;
    EXPECT_EQ(ADXF_GetFsizeSct(h), 0);
    uint8_t b[2048];
    EXPECT_EQ(ADXF_ReadNw(h, 1, b), -1);
    ADXF_Close(h);
    // The waiting open reports the same failure by returning null, so there is no handle to close.
    EXPECT_EQ(ADXF_Open(name, nullptr), nullptr) << name;
  }
  ADXF h = ADXF_Open("inside.bin", nullptr);
  ASSERT_NE(h, nullptr);
  ADXF_Close(h);
  ADXF_Close(h);  // a closed handle is ignored
  EXPECT_EQ(ADXF_GetStat(h), ADXF_STAT_ERROR);
}

TEST_P(KitFiles, HandlesRunOutAndComeBack) {
  dir_.Write("a.bin", Counting(10));
  std::vector<ADXF> hs;
  for (int i = 0; i < kitfs::kMaxHandles; ++i) {
    // The opens are not waited for, so in threaded mode the closes below may meet one that is
    // still pending.
    hs.push_back(ADXF_OpenNw("a.bin", nullptr));
    ASSERT_NE(hs.back(), nullptr);
  }
  EXPECT_EQ(ADXF_OpenNw("a.bin", nullptr), nullptr) << "busy, not missing";
  ADXF_Close(hs.back());
  hs.pop_back();
  hs.push_back(ADXF_OpenNw("a.bin", nullptr));
  EXPECT_NE(hs.back(), nullptr);
  for (ADXF h : hs) ADXF_Close(h);
}

TEST_P(KitFiles, CloseDuringARead) {
  dir_.Write("big.bin", Counting(4 << 20));
  std::vector<uint8_t> buf(4 << 20);
  for (int round = 0; round < 5; ++round) {
    ADXF h = ADXF_OpenNw("big.bin", nullptr);
    WaitFor([&] { return ADXF_IsOpened(h) != 0; });
    // 2048 sectors of 2048 bytes are the whole 4 MiB, large enough that in threaded mode the close
    // is likely to arrive during the read.
    ASSERT_EQ(ADXF_ReadNw(h, 2048, buf.data()), 2048);
    ADXF_Close(h);  // returns only once nothing writes into buf any more
  }
}

// The parameter is the threaded flag read by SetUp; the lambda turns it into a readable suffix for
// the test names.
INSTANTIATE_TEST_SUITE_P(Modes, KitFiles, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Threaded" : "Synchronous"; });

}  // namespace
