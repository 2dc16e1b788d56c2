// The EEPROM module against the simulated part: bytes on the wire, retries over the part's write
// cycle, start-up checks of the adapter, failures, and a file that survives a restart.
#include <cstring>
#include <vector>

#include "tests/board/board_fixture.h"

namespace {

class AmEeprom : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    ASSERT_EQ(amEepromInit(), 0);
    simEepromClearLog();
  }
  void TearDown() override {
    amEepromExit();
    BoardTest::TearDown();
  }
  // The acknowledged write transfers as (kind, command, bytes after the command).
  std::vector<SIM_EEPROM_XFER> Writes() {
    std::vector<SIM_EEPROM_XFER> out;
    for (const SIM_EEPROM_XFER& x : simEepromLog())
      if (x.readWrite == 0 && x.acked) out.push_back(x);
    return out;
  }
};

std::vector<uint8_t> Seq(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

TEST_F(AmEeprom, PageWritesSplitAtPageBoundaries) {
  std::vector<uint8_t> data = Seq(20, 0x40);
  ASSERT_EQ(amEepromWrite(data.data(), 0x000E, 20), 0);
  auto w = Writes();
  ASSERT_EQ(w.size(), 3u);
  struct Piece {
    uint8_t lo;
    size_t n;
    size_t from;
  } pieces[] = {{0x0E, 2, 0}, {0x10, 16, 2}, {0x20, 2, 18}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(w[i].kind, 6u);
    EXPECT_EQ(w[i].command, 0x00);
    std::vector<uint8_t> expect{pieces[i].lo};
    expect.insert(expect.end(), data.begin() + pieces[i].from, data.begin() + pieces[i].from + pieces[i].n);
    EXPECT_EQ(w[i].data, expect) << "piece " << i;
  }
  EXPECT_EQ(std::memcmp(simEepromData() + 0x0E, data.data(), 20), 0);

  simEepromClearLog();
  ASSERT_EQ(amEepromWrite(data.data(), 0x0100, 16), 0);
  w = Writes();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].command, 0x01);
  EXPECT_EQ(w[0].data.size(), 17u);
}

TEST_F(AmEeprom, ByteModeSendsAddressHighLowData) {
  amEepromSetWorkaround("enablepagewrite", 0);
  const uint8_t data[3] = {0xA1, 0xB2, 0xC3};
  ASSERT_EQ(amEepromWrite(data, 0x12FF, 3), 0);
  auto w = Writes();
  ASSERT_EQ(w.size(), 3u);
  const uint8_t hi[3] = {0x12, 0x13, 0x13}, lo[3] = {0xFF, 0x00, 0x01};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(w[i].kind, 3u);
    EXPECT_EQ(w[i].command, hi[i]);
    EXPECT_EQ(w[i].data, (std::vector<uint8_t>{lo[i], data[i]}));
  }
  uint8_t back[3] = {};
  ASSERT_EQ(amEepromRead(0x12FF, back, 3), 0);
  EXPECT_EQ(std::memcmp(back, data, 3), 0);
}

TEST_F(AmEeprom, ReadSetsTheAddressOnceThenReadsBytes) {
  std::memcpy(simEepromData() + 0x1FFE, "\x11\x22", 2);
  uint8_t back[2] = {};
  ASSERT_EQ(amEepromRead(0x1FFE, back, 2), 0);
  EXPECT_EQ(back[0], 0x11);
  EXPECT_EQ(back[1], 0x22);
  const auto& log = simEepromLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].kind, 2u);
  EXPECT_EQ(log[0].command, 0x1F);
  EXPECT_EQ(log[0].data, std::vector<uint8_t>{0xFE});
  EXPECT_EQ(log[1].readWrite, 1);
  simEepromClearLog();
  EXPECT_EQ(amEepromRead(0x10, back, 0), 0);
  EXPECT_TRUE(simEepromLog().empty());
  EXPECT_EQ(amEepromRead(0x10, nullptr, 4), AM_EEPROM_STATUS_ERR_ARG);
  EXPECT_EQ(amEepromWrite(nullptr, 0x10, 4), AM_EEPROM_STATUS_ERR_ARG);
}

TEST_F(AmEeprom, BusyPartIsServedByTheRetries) {
  simEepromFaults().busyUsec = 4000;
  std::vector<uint8_t> data = Seq(40, 1);
  ASSERT_EQ(amEepromWrite(data.data(), 0x0208, 40), 0);
  std::vector<uint8_t> back(40);
  ASSERT_EQ(amEepromRead(0x0208, back.data(), 40), 0);
  EXPECT_EQ(back, data);
  // Some transfers were refused while the part was busy, and none of them counted.
  int refused = 0;
  for (const SIM_EEPROM_XFER& x : simEepromLog()) refused += !x.acked;
  EXPECT_GT(refused, 0);
}

TEST_F(AmEeprom, FailuresGiveTheirCodes) {
  uint8_t buf[4] = {1, 2, 3, 4};
  simEepromFaults().failAll = 1;
  EXPECT_EQ(amEepromWrite(buf, 0x20, 4), AM_EEPROM_STATUS_ERR_WRITE);
  EXPECT_EQ(amEepromRead(0x20, buf, 4), AM_EEPROM_STATUS_ERR_READ1);
  amEepromSetWorkaround("enablepagewrite", 0);
  EXPECT_EQ(amEepromWrite(buf, 0x20, 4), AM_EEPROM_STATUS_ERR_WRITE);
  simEepromFaults().failAll = 0;
  simEepromFaults().failReads = 1;
  EXPECT_EQ(amEepromRead(0x20, buf, 4), AM_EEPROM_STATUS_ERR_READ2);
  simEepromFaults().failReads = 0;
  EXPECT_EQ(amEepromCopy(0x20, 0x40, 4), 0);
}

TEST_F(AmEeprom, StartUpChecksTheAdapter) {
  struct Case {
    int failOpen, failFuncs, failSlave;
    uint32_t clearFuncs;
    int result, pageWrite;
  } cases[] = {
      {1, 0, 0, 0, AM_EEPROM_STATUS_ERR_ARG, 0},
      {0, 1, 0, 0, AM_EEPROM_STATUS_ERR_SYS, 0},
      {0, 0, 1, 0, AM_EEPROM_STATUS_ERR_SYS, 0},
      {0, 0, 0, 0x00400000, AM_EEPROM_STATUS_ERR_SYS, 0},
      {0, 0, 0, 0x08000000, AM_EEPROM_STATUS_ERR_SYS, 0},
      {0, 0, 0, 0x04000000, 0, 0},
      {0, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    amEepromExit();
    simEepromReset();
    simEepromFaults().failOpen = c.failOpen;
    simEepromFaults().failFuncs = c.failFuncs;
    simEepromFaults().failSlave = c.failSlave;
    simEepromFaults().clearFuncs = c.clearFuncs;
    EXPECT_EQ(amEepromInit(), c.result);
    EXPECT_EQ(amEepromContext.m_bAvailable, c.result == 0 ? 1 : 0);
    if (c.result == 0) {
      EXPECT_EQ(amEepromContext.m_EnablePageWrite, static_cast<uint32_t>(c.pageWrite));
    }
  }
}

TEST_F(AmEeprom, WorkaroundKeywords) {
  amEepromSetWorkaround("i2csleep", 5000);
  amEepromSetWorkaround("enableflush", 0);
  EXPECT_EQ(amEepromContext.m_I2cSleep, 5000u);
  EXPECT_EQ(amEepromContext.m_EnableFlush, 0u);
  testing::internal::CaptureStderr();
  amEepromSetWorkaround("i2csleepy", 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "amEepromSetWorkaround: Invalid workaround keyword, i2csleepy.\n");
  EXPECT_EQ(amEepromContext.m_I2cSleep, 5000u);
  amEepromSetWorkaround("i2csleep", 0);
}

TEST_F(AmEeprom, ContentsSurviveARestartAndCopyWorksInPieces) {
  std::vector<uint8_t> data = Seq(600, 9);
  ASSERT_EQ(amEepromWrite(data.data(), 0x0400, 600), 0);
  ASSERT_EQ(amEepromCopy(0x0400, 0x1000, 600), 0);
  amEepromExit();
  simEepromReset();
  EXPECT_TRUE(testsupport::FileExists(root_.Path(kSimEepromFile)));
  ASSERT_EQ(amEepromInit(), 0);
  std::vector<uint8_t> back(600);
  ASSERT_EQ(amEepromRead(0x1000, back.data(), 600), 0);
  EXPECT_EQ(back, data);
}

}  // namespace
