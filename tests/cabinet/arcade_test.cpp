// Board layer: start-up against the simulated baseboard, the per-frame JVS service, coins, credit
// events and the credit backup.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/board/sim_storage.h"

#include "tests/cabinet/cabinet_fixture.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

int FailedInHistory() {
  int n = 0;
  for (uint32_t e : ArcadeContext.m_JvsErrorHistory) n += e ? 1 : 0;
  return n;
}

// Writes the static and credit records before the board layer starts (as the service menu would).
void PrepareSystemData(CabinetTest* t, uint8_t region, uint8_t maxCredit) {
  ASSERT_EQ(amLibInit(nullptr), 0);
  ASSERT_EQ(amEepromInit(), 0);
  ASSERT_EQ(amBackupInit(), 0);
  AM_SYSDATAwH_STATIC st;
  amSysData_InitStatic(&st);
  st.m_Region = region;
  ASSERT_EQ(amBackupRecordWriteDup(&st, amSysDataRecord_Static), 0);
  AM_SYSDATAwH_CREDIT cr;
  amSysData_InitCredit(&cr);
  cr.m_Config.MaxCredit = maxCredit;
  ASSERT_EQ(amBackupRecordWriteDup(&cr, amSysDataRecord_Credit), 0);
  amBackupExit();
  amEepromExit();
  amLibExit();
}

}  // namespace

TEST_F(CabinetTest, StartupNumbersNodesFromTheFarEndAndAssignsCreditInputs) {
  CaptureStdout();
  ASSERT_EQ(Start(2), 0);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("(I)ArcadeInit: 2 JVS node(s) found.\n"), std::string::npos) << out;
  EXPECT_EQ(ArcadeContext.m_JvsNodeCount, 2);
  EXPECT_EQ(ArcadeContext.m_JvsNode[0].Address, 2);
  EXPECT_EQ(ArcadeContext.m_JvsNode[1].Address, 1);
  EXPECT_EQ(ArcadeContext.m_JvsPrimary, 2);
  EXPECT_EQ(ArcadeContext.m_JvsSecondary, 1);
  EXPECT_EQ(ArcadeContext.m_JvsNode[0].NodeInfo.NodeFunctionInfo.coin_in.Slot, 2);
  EXPECT_EQ(amCreditInfo.DistType[1], AM_CREDIT_DISTRIBUTIONTYPE_ALLP1);
  EXPECT_EQ(amCreditInfo.DistType[2], AM_CREDIT_DISTRIBUTIONTYPE_ALLP2);
  EXPECT_EQ(ArcadeContext.m_Credit.m_Config.Players, 1);
}

TEST_F(CabinetTest, OneNodeFeedsCreditInputOneOnlyAndCoinsBecomeCredits) {
  ASSERT_EQ(Start(1), 0);
  EXPECT_EQ(ArcadeContext.m_JvsPrimary, 1);
  EXPECT_EQ(ArcadeContext.m_JvsSecondary, 0);
  EXPECT_EQ(amCreditInfo.DistType[1], AM_CREDIT_DISTRIBUTIONTYPE_ALLP1);
  EXPECT_EQ(amCreditInfo.Nodes, 1u);  // input 2 takes nothing
  const uint16_t counters[2] = {0, 0};
  EXPECT_EQ(amCreditUpdate(AM_CREDIT_NODE_SECONDARY, 2, counters, 0), AM_CREDIT_STATUS_ERR_ARG);
  Frames(2);  // the first counter reading only sets the reference
  SIM_JVS_BOARD* board = simJvsBusBoard(0);
  simJvsBoardInsertCoin(board, 1, 1);
  CaptureStdout();
  Frames(2);
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(amCreditInfo.Data.Player[0].Credit, 1);
  EXPECT_NE(out.find("backup updated"), std::string::npos) << out;
  // The credit backup in the SRAM holds the credit.
  AM_SYSDATAwH_BACKUP backup;
  ASSERT_EQ(amBackupRecordReadDup(amSysDataRecord_Backup, &backup), 0);
  EXPECT_EQ(backup.m_CreditData.Player[0].Credit, 1);
  EXPECT_EQ(backup.m_Bookkeeping.TotalCoin, 1u);
}

TEST_F(CabinetTest, TestModeIgnoresCoinsAndPollsEveryNode) {
  ASSERT_EQ(Start(3), 0);
  Frames(2);
  EXPECT_EQ(simJvsBusBoard(0)->requests > 0 ? 1 : 0, 1);
  // Without test mode only the first two nodes (addresses 3 and 2, boards 0 and 1 from the far end)
  // are polled.
  const uint32_t farBefore = simJvsBusBoardAt(1)->requests;
  Frames(3);
  EXPECT_EQ(simJvsBusBoardAt(1)->requests, farBefore);
  ArcadeContext.m_bTestMode = true;
  JvsSendPre(ArcadePolledNodes());
  Frames(3);
  EXPECT_GT(simJvsBusBoardAt(1)->requests, farBefore);
  simJvsBoardInsertCoin(simJvsBusBoardAt(3), 1, 3);
  Frames(4);
  EXPECT_EQ(amCreditInfo.Data.Player[0].Credit, 0);
}

TEST_F(CabinetTest, TenFailedAnswersLatchTheJvsErrorNineThenAGoodOneDoNot) {
  ASSERT_EQ(Start(1), 0);
  SIM_JVS_BOARD* board = simJvsBusBoard(0);
  board->fault = SIM_JVS_FAULT_BAD_SUM;
  board->faultCount = 9;
  CaptureStdout();
  Frames(9);
  EXPECT_EQ(ArcadeContext.m_JvsErrorRun, 9);
  EXPECT_EQ(ArcadeIsJvsError(), 0);
  Frame();  // good answer
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("JvsReceive: err="), std::string::npos);
  EXPECT_EQ(ArcadeContext.m_JvsErrorRun, 0);
  EXPECT_EQ(ArcadeIsJvsError(), 0);
  EXPECT_EQ(FailedInHistory(), 9);

  board->fault = SIM_JVS_FAULT_BAD_SUM;
  board->faultCount = -1;
  Frames(10);
  EXPECT_EQ(ArcadeIsJvsError(), 1);
  // Once latched the history stands still: the error stays until the program restarts.
  const int index = ArcadeContext.m_JvsErrorIndex;
  board->fault = SIM_JVS_FAULT_NONE;
  Frames(5);
  EXPECT_EQ(ArcadeContext.m_JvsErrorIndex, index);
  EXPECT_EQ(ArcadeIsJvsError(), 1);
}

TEST_F(CabinetTest, SixtyFailuresInTheLastSixHundredLatchWithoutALongRun) {
  ASSERT_EQ(Start(1), 0);
  SIM_JVS_BOARD* board = simJvsBusBoard(0);
  for (int round = 0; round < 12; ++round) {
    EXPECT_EQ(ArcadeIsJvsError(), 0) << round;
    board->fault = SIM_JVS_FAULT_BAD_SUM;
    board->faultCount = 5;
    Frames(6);  // five failed, one good
  }
  EXPECT_EQ(FailedInHistory(), 60);
  EXPECT_LE(ArcadeContext.m_JvsErrorRun, 5);
  EXPECT_EQ(ArcadeIsJvsError(), 1);
}

TEST_F(CabinetTest, LateNodeKeepsItsInputsAndIsSkippedUntilTheAnswerArrives) {
  ASSERT_EQ(Start(1), 0);
  SIM_JVS_BOARD* board = simJvsBusBoard(0);
  board->sw[0][0] = 0x80;  // start held
  Frames(2);
  JVS_NODE& node = ArcadeContext.m_JvsNode[0];
  ASSERT_EQ(node.Digital[0][0].Now, 0x80);
  simBbConfig().answerDelayUsec = 40000;
  board->sw[0][0] = 0x00;
  CaptureStdout();
  Frame();  // time out: old values kept, the node stays requested
  EXPECT_TRUE(node.bRequested);
  EXPECT_EQ(node.Digital[0][0].Now, 0x80);
  EXPECT_EQ(node.Digital[0][0].On, 0);
  EXPECT_EQ(ArcadeContext.m_JvsErrorRun, 0);
  ArcadeServer();  // skipped
  std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("JvsReceive: time out ("), std::string::npos) << out;
  EXPECT_NE(out.find("JvsSend: already requested.(node1 skipped)\n"), std::string::npos) << out;
  simBbConfig().answerDelayUsec = 0;
  usleep(50000);
  ArcadeIdle();  // the late answer arrives
  EXPECT_FALSE(node.bRequested);
  EXPECT_EQ(node.Digital[0][0].Now, 0x00);
  EXPECT_EQ(node.Digital[0][0].Off, 0x80);
  EXPECT_EQ(FailedInHistory(), 0);
}

TEST_F(CabinetTest, CounterWrapQueuesACoinDecrementInTheNodesNextRequest) {
  ASSERT_EQ(Start(1), 0);
  SIM_JVS_BOARD* board = simJvsBusBoard(0);
  simJvsBoardInsertCoin(board, 1, 0xFF);
  Frames(2);  // reference 0x00FF
  simJvsBoardInsertCoin(board, 1, 1);  // 0x0100
  CaptureStdout();
  Frames(3);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("Credit Event - CoinDecrement [1][1][100]\n"), std::string::npos) << out;
  ASSERT_EQ(board->coinLogCount, 1);
  EXPECT_EQ(board->coinLog[0].slot, 1);
  EXPECT_EQ(board->coinLog[0].amount, 0x100);
  EXPECT_EQ(board->coin[0], 0);
  EXPECT_EQ(amCreditInfo.Bookkeeping.TotalCoin, 1u);
}

TEST_F(CabinetTest, RegionSetsTheCreditLimitAndRewritesTheCreditRecord) {
  struct Case {
    uint8_t region, stored, expect;
  };
  const Case cases[] = {{0, 24, 9}, {1, 9, 24}, {2, 9, 24}, {3, 24, 24}, {3, 5, 5}};
  for (const Case& c : cases) {
    PowerOff();
    PrepareSystemData(this, c.region, c.stored);
    simBbFaults().failOpen = 1;  // no baseboard: the JVS start-up is skipped
    CaptureStdout();
    ArcadeInit();
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("ArcadeInit: amJvsInit skipped."), std::string::npos);
    EXPECT_EQ(ArcadeContext.m_Credit.m_Config.MaxCredit, c.expect) << int(c.region);
    AM_SYSDATAwH_CREDIT stored;
    ASSERT_EQ(amBackupRecordReadDup(amSysDataRecord_Credit, &stored), 0);
    EXPECT_EQ(stored.m_Config.MaxCredit, c.expect) << int(c.region);
    EXPECT_EQ(stored.m_Config.Players, 1);
    ArcadeExit();
  }
}

TEST_F(CabinetTest, BrokenSystemRecordsTakeDefaultsAndOnlyTheStaticOneIsNotWrittenBack) {
  simBbFaults().failOpen = 1;
  // Both copies of the factory's static and credit records worn out.
  for (uint32_t at : kSimEepromStaticAt) simEepromData()[at + 20] ^= 0x5A;
  for (uint32_t at : {0x100u, 0x300u}) simEepromData()[at + 40] ^= 0x5A;
  CaptureStdout();
  ArcadeInit();
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("ArcadeInit: AM_SYSDATA_STATIC broken.(code="), std::string::npos) << out;
  EXPECT_NE(out.find("ArcadeInit: AM_SYSDATA_CREDIT broken.(code="), std::string::npos);
  EXPECT_NE(out.find("ArcadeInit: amBackupRecordReadDup(AM_SYSDATA_BACKUP) skipped."), std::string::npos);
  AM_SYSDATAwH_STATIC st;
  EXPECT_NE(amBackupRecordReadDup(amSysDataRecord_Static, &st), 0);
  AM_SYSDATAwH_NETWORK eth0;
  ASSERT_EQ(amBackupRecordReadDup(amSysDataRecord_Eth0, &eth0), 0);
  EXPECT_EQ(eth0.m_IpAddress, ArcadeContext.m_Eth0.m_IpAddress);
  // No node: nothing is polled and nothing fails.
  Frames(3);
  EXPECT_EQ(ArcadeIsJvsError(), 0);
}

TEST_F(CabinetTest, ShutdownSkipsModulesThatNeverStarted) {
  simBbFaults().failOpen = 1;
  ArcadeInit();
  EXPECT_EQ(ArcadeContext.m_amJvsInit, -1);
  EXPECT_EQ(ArcadeExit(), 0);
  EXPECT_EQ(ArcadeExit(), 0);  // a second shutdown does nothing
}

// A disk that is full or failing: a record whose bytes did not reach it is a failed write for the
// call that made it, on the EEPROM and on the backup SRAM alike; the files keep what they held, the
// game's saves print the failed status, and the credit backup is written again once the disk
// takes it.
TEST_F(CabinetTest, AStoreThatDoesNotReachTheDiskIsAFailedWriteAndIsRetried) {
  ASSERT_EQ(Start(1), 0);
  Frames(2);  // the first counter reading only sets the reference
  const std::string eepromFile = root_.Path(kSimEepromFile);
  const std::string sramFile = root_.Path(kSimBbSramFile);
  for (const int err : {ENOSPC, EIO}) {
    SCOPED_TRACE(testing::Message() << "errno " << err);
    const std::vector<uint8_t> eeprom = testsupport::ReadFileBytes(eepromFile);
    const std::vector<uint8_t> sram = testsupport::ReadFileBytes(sramFile);
    ASSERT_FALSE(eeprom.empty());
    ASSERT_FALSE(sram.empty());
    simStorageSetFailure(err);

    AM_SYSDATAwH_CREDIT credit = ArcadeContext.m_Credit;
    credit.m_Config.CoinRate[0] = 2;
    EXPECT_EQ(amBackupRecordWriteDup(&credit, amSysDataRecord_Credit), AM_EEPROM_STATUS_ERR_WRITE);
    AM_SYSDATAwH_BACKUP backup = ArcadeContext.m_Backup;
    backup.m_CreditData.Player[0].Credit = 7;
    EXPECT_EQ(amBackupRecordWriteDup(&backup, amSysDataRecord_Backup), AM_BACKUP_STATUS_ERR_SYS);
    CaptureStdout();
    save_config();
    save_bookkeeping();
    simJvsBoardInsertCoin(simJvsBusBoard(0), 1, 1);
    Frames(3);
    std::string out = GetCapturedStdout();
    EXPECT_NE(out.find("Save GameAssignData\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  status = -5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  status = -12\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("backup updated"), std::string::npos) << out;
    EXPECT_TRUE(ArcadeContext.m_bBackupModified);
    EXPECT_EQ(amBackupRecordReadDup(amSysDataRecord_Credit, &credit), 0);
    EXPECT_EQ(credit.m_Config.CoinRate[0], 1);  // the board holds what the disk holds
    EXPECT_EQ(testsupport::ReadFileBytes(eepromFile), eeprom);
    EXPECT_EQ(testsupport::ReadFileBytes(sramFile), sram);

    simStorageSetFailure(0);
    CaptureStdout();
    Frames(1);
    out = GetCapturedStdout();
    EXPECT_NE(out.find("backup updated"), std::string::npos) << out;
    EXPECT_FALSE(ArcadeContext.m_bBackupModified);
    ASSERT_EQ(amBackupRecordReadDup(amSysDataRecord_Backup, &backup), 0);
    EXPECT_EQ(backup.m_CreditData.Player[0].Credit, amCreditInfo.Data.Player[0].Credit);
    EXPECT_NE(testsupport::ReadFileBytes(sramFile), sram);
  }
}

// The start-up's own writes, a broken record's defaults and the region's credit limits, may meet a
// disk that refuses them: each failure is printed with its code, the game goes on with the record
// in hand, and the backup record's defaults are written by the per-frame backup once the disk
// takes them.
TEST_F(CabinetTest, StartupWritesTheDiskRefusesAreSaidAndTheBackupDefaultsAreWrittenOnceItTakesThem) {
  // Both copies of the credit backup record damaged on the disk.
  simBbSram()[0x4000 + 40] ^= 0x5A;
  simBbSram()[0x4080 + 40] ^= 0x5A;
  simBbFlush();
  PowerOff();
  simStorageSetFailure(ENOSPC);
  CaptureStdout();
  ASSERT_EQ(Start(1), 0);
  std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("ArcadeInit: AM_SYSDATA_BACKUP broken.(code="), std::string::npos) << out;
  EXPECT_NE(out.find("ArcadeInit: AM_SYSDATA_BACKUP write failed.(code=-12)\n"), std::string::npos) << out;
  // Region 0 takes the factory's 99 credits down to 9.
  EXPECT_EQ(ArcadeContext.m_Credit.m_Config.MaxCredit, 9);
  EXPECT_NE(out.find("ArcadeInit: AM_SYSDATA_CREDIT write failed.(code=-5)\n"), std::string::npos) << out;
  AM_SYSDATAwH_BACKUP backup;
  EXPECT_NE(amBackupRecordReadDup(amSysDataRecord_Backup, &backup), 0);

  CaptureStdout();
  Frames(2);
  out = GetCapturedStdout();
  EXPECT_EQ(out.find("backup updated"), std::string::npos) << out;
  EXPECT_TRUE(ArcadeContext.m_bBackupModified);

  simStorageSetFailure(0);
  CaptureStdout();
  Frame();
  out = GetCapturedStdout();
  EXPECT_NE(out.find("backup updated"), std::string::npos) << out;
  EXPECT_FALSE(ArcadeContext.m_bBackupModified);
  ASSERT_EQ(amBackupRecordReadDup(amSysDataRecord_Backup, &backup), 0);
  AM_SYSDATAwH_BACKUP defaults;
  amSysData_InitBackup(&defaults);
  EXPECT_EQ(std::memcmp(&backup.m_CreditData, &defaults.m_CreditData, sizeof defaults.m_CreditData), 0);
  EXPECT_EQ(std::memcmp(&backup.m_Bookkeeping, &defaults.m_Bookkeeping, sizeof defaults.m_Bookkeeping), 0);
}

namespace {

// The data after a record's CRC word, as the library reads it from the board.
template <typename T>
std::vector<uint8_t> StoredData(const AM_BACKUP_RECORD pair[2], int* code) {
  T image{};
  *code = amBackupRecordReadDup(pair, &image);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&image);
  return std::vector<uint8_t>(b + 4, b + sizeof image);
}
template <typename T>
std::vector<uint8_t> DefaultData(void (*init)(T*)) {
  T image{};
  init(&image);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&image);
  return std::vector<uint8_t>(b + 4, b + sizeof image);
}

}  // namespace

// A new board holds every system record the board layer reads, each with the system's defaults and
// a valid CRC: a new cabinet boots without a "broken" line. A record damaged later is still one.
TEST_F(CabinetTest, AFactoryFreshBoardHoldsEverySystemRecordAndADamagedOneIsStillReported) {
  ASSERT_EQ(amLibInit(nullptr), 0);
  ASSERT_EQ(amEepromInit(), 0);
  ASSERT_EQ(amBackupInit(), 0);
  struct Case {
    const char* name;
    const AM_BACKUP_RECORD* pair;
    std::vector<uint8_t> (*stored)(const AM_BACKUP_RECORD*, int*);
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"static", amSysDataRecord_Static, StoredData<AM_SYSDATAwH_STATIC>, DefaultData(amSysData_InitStatic)},
      {"network type", amSysDataRecord_NetworkType, StoredData<AM_SYSDATAwH_NETWORK_TYPE>,
       DefaultData(amSysData_InitNetworkType)},
      {"eth0", amSysDataRecord_Eth0, StoredData<AM_SYSDATAwH_NETWORK>, DefaultData(amSysData_InitNetwork0)},
      {"eth1", amSysDataRecord_Eth1, StoredData<AM_SYSDATAwH_NETWORK>, DefaultData(amSysData_InitNetwork1)},
      {"boot id crc", amSysDataRecord_BootIdCrc, StoredData<AM_SYSDATAwH_BOOTID_CRC>,
       DefaultData(amSysData_InitBootIdCrc)},
      {"credit", amSysDataRecord_Credit, StoredData<AM_SYSDATAwH_CREDIT>, DefaultData(amSysData_InitCredit)},
      {"backup", amSysDataRecord_Backup, StoredData<AM_SYSDATAwH_BACKUP>, DefaultData(amSysData_InitBackup)},
  };
  for (const Case& c : cases) {
    int code = -1;
    EXPECT_EQ(c.stored(c.pair, &code), c.expected) << c.name;
    EXPECT_EQ(code, 0) << c.name;
  }
  amBackupExit();
  amEepromExit();
  amLibExit();

  CaptureStdout();
  ASSERT_EQ(Start(1), 0);
  std::string out = GetCapturedStdout();
  EXPECT_EQ(out.find("broken"), std::string::npos) << out;
  ArcadeExit();

  // Both copies of the network type (EEPROM) and of the credit backup (SRAM) damaged.
  for (uint32_t at : {0x0A0u, 0x2A0u}) simEepromData()[at + 12] ^= 0x01;
  for (uint32_t at : {0x4000u, 0x4080u}) simBbSram()[at + 14] ^= 0x01;
  CaptureStdout();
  ASSERT_EQ(Start(1), 0);
  out = GetCapturedStdout();
  EXPECT_NE(out.find("ArcadeInit: AM_SYSDATA_NETWORK_TYPE broken.(code=-14, use default)\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("ArcadeInit: AM_SYSDATA_BACKUP broken.(code=-14, use default)\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("AM_SYSDATA_CREDIT broken"), std::string::npos) << out;
}
