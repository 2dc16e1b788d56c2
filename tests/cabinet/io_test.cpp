// Switches, volumes and lamps over the simulated I/O board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/board/jvs_input.h"
#include "platform/input_script.h"
#include "tests/cabinet/cabinet_io_fixture.h"

TEST_F(CabinetIoTest, JvsInputBytesMapToTheSwitchWord) {
  StartIo();
  struct Case {
    int where;  // -1 system byte, else player * 2 + byte
    uint8_t bit;
    uint32_t word;
  };
  const Case cases[] = {
      {-1, 0x80, 0x4},         {0, 0x40, 0x8},          {0, 0x80, 0x10},         {2, 0x80, 0x20},
      {0, 0x02, 0x100},        {0, 0x01, 0x200},        {1, 0x80, 0x400},        {1, 0x08, 0x4000},
      {0, 0x10, 0x8000},       {0, 0x20, 0x10000},      {0, 0x04, 0x20000},      {0, 0x08, 0x40000},
      {2, 0x02, 0x80000},      {2, 0x01, 0x100000},     {3, 0x80, 0x200000},     {3, 0x08, 0x2000000},
      {2, 0x10, 0x4000000},    {2, 0x20, 0x8000000},    {2, 0x04, 0x10000000},   {2, 0x08, 0x20000000},
      {2, 0x40, 0},            // player 2 service maps to nothing
      {1, 0x04, 0},            // unused low bits of the second byte
  };
  for (const Case& c : cases) {
    board_->system = 0;
    for (auto& p : board_->sw) p[0] = p[1] = 0;
    if (c.where < 0)
      board_->system = c.bit;
    else
      board_->sw[c.where / 2][c.where % 2] = c.bit;
    Settle();
    EXPECT_EQ(SwitchNow(0xFFFFFFFFu), c.word) << "where " << c.where << " bit " << int(c.bit);
    EXPECT_EQ(SwitchNowI(0xFFFFFFFFu), c.word);
  }
}

TEST_F(CabinetIoTest, EdgesLastExactlyOneFrame) {
  StartIo();
  board_->sw[0][0] = 0x80;  // start
  IoFrame();
  std::vector<int> on, off;
  for (int i = 0; i < 4; ++i) {
    IoFrame();
    on.push_back(SwitchOn(SW_START) ? 1 : 0);
  }
  EXPECT_EQ(on, (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(SwitchNow(SW_START), SW_START);
  board_->sw[0][0] = 0;
  IoFrame();
  for (int i = 0; i < 3; ++i) {
    IoFrame();
    off.push_back(SwitchOff(SW_START) ? 1 : 0);
  }
  EXPECT_EQ(off, (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(SwitchOn(SW_START), 0u);
}

TEST_F(CabinetIoTest, SteeringHasADeadZoneAndScalesToFullLock) {
  StartIo();
  struct Case {
    int raw, value;
  };
  const Case cases[] = {{128, 0}, {133, 0}, {123, 0}, {134, 1}, {122, -1}, {172, 59},
                        {215, 125}, {216, 127}, {255, 127}, {40, -127}, {0, -127}};
  for (const Case& c : cases) {
    board_->analog[0] = static_cast<uint16_t>(c.raw << 8);
    Settle();
    EXPECT_EQ(GetVolume(8), c.value) << c.raw;
    EXPECT_EQ(GetVolume(0), c.value);
    EXPECT_EQ(GetVolumeSrc(0), c.raw);
  }
  // The centre comes from the settings.
  asgSetDriveBoardSteer(0, 100);
  board_->analog[0] = 100 << 8;
  Settle();
  EXPECT_EQ(GetVolume(8), 0);
}

TEST_F(CabinetIoTest, PedalCalibrationWidensWithUseAndRespectsTheLimits) {
  StartIo();
  struct Step {
    int raw, value;
  };
  // Default limits 48..192: a first 200 is clamped to 192, which becomes the highest value.
  const Step steps[] = {{200, 255}, {72, 0}, {96, 0}, {136, 125}, {177, 255}, {60, 0}};
  board_->analog[1] = 200 << 8;
  Frame();  // the node's first answer is in before the first ReadIO
  for (const Step& s : steps) {
    board_->analog[1] = static_cast<uint16_t>(s.raw << 8);
    Settle();
    EXPECT_EQ(GetVolume(9), s.value) << s.raw;
  }
  // Limits that are too narrow are widened to 72..112.
  InitIO();
  asgSetGasMax(0, 100);
  asgSetGasMin(0, 90);
  tagVOLWORK cal = {72, 112, 24, 15};
  tagVOLDATA out = {};
  CalcPedalAdjust(112, &cal, &out);
  const int atLimit = out.value;
  board_->analog[1] = 250 << 8;
  Settle();
  EXPECT_EQ(GetVolume(9), atLimit);  // 250 acts as 112
  board_->analog[1] = 30 << 8;
  Settle();
  EXPECT_EQ(GetVolume(9), 0);
  // The switch flag rises in the frame the value first passes 128.
  tagVOLWORK c2 = {72, 112, 24, 15};
  tagVOLDATA v = {};
  CalcPedalAdjust(72, &c2, &v);
  EXPECT_EQ(v.sw, 0);
  CalcPedalAdjust(200, &c2, &v);
  EXPECT_EQ(v.value, 255);
  EXPECT_EQ(v.sw, 1);
  CalcPedalAdjust(200, &c2, &v);
  EXPECT_EQ(v.sw, 0);
}

TEST_F(CabinetIoTest, AFreshCabinetReadsItsPedalsAtRestFromTheFirstFrame) {
  // Nothing pressed from power-on: the frames before the board's first answer must not teach the
  // calibration a rest the pedals never had, or a released brake would drag for good.
  StartIo();
  simJvsInputApply(board_, platform::InputFrame{});
  for (int f = 0; f < 5; ++f) {
    IoFrame();
    EXPECT_EQ(GetVolume(8), 0) << f;
    EXPECT_EQ(GetVolume(9), 0) << f;
    EXPECT_EQ(GetVolume(10), 0) << f;
  }
  // Through the whole travel and back.
  for (int v : {255, 0}) {
    platform::InputFrame in;
    in.volume[1] = in.volume[2] = v;
    simJvsInputApply(board_, in);
    Settle();
    EXPECT_EQ(GetVolume(9), v);
    EXPECT_EQ(GetVolume(10), v);
  }
}

TEST_F(CabinetIoTest, LogicalChannelsFollowTheDriverSide) {
  StartIo();
  board_->analog[0] = 216 << 8;  // side 0 steering full right
  board_->analog[4] = 40 << 8;   // side 1 steering full left
  Settle();
  EXPECT_EQ(GetVolume(8), 127);
  EXPECT_EQ(GetVolume(12), -127);
  hardioSetDriverId(1);
  EXPECT_EQ(hardioGetDriverId(), 1);
  EXPECT_EQ(GetVolume(8), -127);  // record 4
  EXPECT_EQ(GetVolume(12), 127);  // record 0
  hardioSetDriverId(2);
  EXPECT_EQ(hardioGetDriverId(), 0);
  EXPECT_EQ(GetVolume(16), 0);
  EXPECT_EQ(GetVolume(-1), 0);
}

TEST_F(CabinetIoTest, LampBitsGoOutInTheNextRequestAndBlinkThirtyOnThirtyOff) {
  StartIo();
  CabinetLampOn(LAMP_START | LAMP_VIEW_CHANGE);
  IoFrame();
  EXPECT_EQ(board_->output[0], LAMP_START | LAMP_VIEW_CHANGE);
  CabinetLampOff(LAMP_VIEW_CHANGE);
  IoFrame();
  EXPECT_EQ(board_->output[0], LAMP_START);

  CabinetLampBlink(LAMP_SEAT0, 0);
  std::vector<int> seat;
  for (int i = 0; i < 120; ++i) {
    IoFrame();
    seat.push_back(board_->output[0] & LAMP_SEAT0 ? 1 : 0);
  }
  for (int i = 0; i < 120; ++i) EXPECT_EQ(seat[i], (i % 60) < 30 ? 1 : 0) << i;
  EXPECT_EQ(board_->output[0] & LAMP_START, LAMP_START);

  // Stop at the end of the cycle: the lamp finishes its cycle and then stays on.
  for (int i = 0; i < 10; ++i) IoFrame();  // 10 frames into a cycle
  CabinetLampBlink(LAMP_SEAT0, 2);
  seat.clear();
  for (int i = 0; i < 80; ++i) {
    IoFrame();
    seat.push_back(board_->output[0] & LAMP_SEAT0 ? 1 : 0);
  }
  for (int i = 0; i < 80; ++i) EXPECT_EQ(seat[i], (i >= 20 && i < 50) ? 0 : 1) << i;

  // The driver's seat lamp blinks fast: 15 on, 15 off.
  CabinetLampOff(LAMP_SEAT0);
  hardioSetDriverBlink(1);
  seat.clear();
  for (int i = 0; i < 60; ++i) {
    IoFrame();
    seat.push_back(board_->output[0] & LAMP_SEAT0 ? 1 : 0);
  }
  for (int i = 0; i < 60; ++i) EXPECT_EQ(seat[i], (i % 30) < 15 ? 1 : 0) << i;
}

TEST_F(CabinetIoTest, NodeCheckRaisesErrorThreeForAPoorNodeAndTwoForNone) {
  simJvsBusSetup(1);
  simJvsBusBoard(0)->outputs = 4;
  ASSERT_EQ(ArcadeInit(), 0);
  InitIO();
  ReadIO();
  EXPECT_EQ(GetErrorCode(), 3);
  ArcadeExit();

  setErrorCode(0, 0);
  ASSERT_EQ(Start(0), 0);
  InitIO();
  ReadIO();
  EXPECT_EQ(GetErrorCode(), 2);
}

TEST_F(CabinetIoTest, LatchedJvsErrorRaisesErrorTwoAndSaysSoOnce) {
  StartIo();
  IoFrames(3);
  EXPECT_EQ(GetErrorCode(), 0);
  board_->fault = SIM_JVS_FAULT_BAD_SUM;
  board_->faultCount = -1;
  testing::internal::CaptureStdout();
  IoFrames(11);
  const bool latched = ArcadeIsJvsError() == 1;
  IoFrames(30);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(latched);
  EXPECT_EQ(GetErrorCode(), 2);
  size_t lines = 0;
  for (size_t at = out.find("SetErrorCode(2 "); at != std::string::npos; at = out.find("SetErrorCode(2 ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << out;
}

// A node that does not answer its identification fails the bus's start-up as a bus without a node
// does (error 2), whichever of the polled nodes it is; the system records and the credit engine
// start from what the board saved all the same.
TEST_F(CabinetIoTest, ANodeThatFailsItsIdentificationIsAFailedStartUpOverSavedRecords) {
  for (const uint8_t failing : {2, 1}) {  // the first node polled, then the second
    SCOPED_TRACE(testing::Message() << "node " << int(failing) << " fails");
    ASSERT_EQ(amLibInit(nullptr), 0);
    ASSERT_EQ(amBackupInit(), 0);
    AM_SYSDATAwH_BACKUP saved;
    amSysData_InitBackup(&saved);
    saved.m_CreditData.Player[0].Credit = 3;
    ASSERT_EQ(amBackupRecordWriteDup(&saved, amSysDataRecord_Backup), 0);
    amBackupExit();
    amLibExit();

    simJvsBusSetup(2);
    // The board the bus gives `failing` to: the first address goes to the far end of the chain.
    SIM_JVS_BOARD* bad = simJvsBusBoard(failing == 1 ? 1 : 0);
    bad->fault = SIM_JVS_FAULT_REPORT_STATUS;
    bad->faultCode = 0x10;  // identification
    bad->faultCount = -1;
    setErrorCode(0, 0);
    EXPECT_EQ(ArcadeInit(), -1);
    EXPECT_EQ(bad->address, failing);
    EXPECT_EQ(ArcadeContext.m_Backup.m_CreditData.Player[0].Credit, 3);
    EXPECT_EQ(amCreditInfo.Data.Player[0].Credit, 3);
    EXPECT_EQ(amCreditInfo.Config.MaxCredit, 9);  // region 0's limit over the factory record
    EXPECT_STREQ(ArcadeContext.m_Static.m_strSerialId, "KRTV-01A00009999");
    InitIO();
    ReadIO();
    EXPECT_EQ(GetErrorCode(), 2);
    ArcadeExit();
    amCreditExit();
  }
}

TEST_F(CabinetIoTest, WithoutJvsNothingIsReadAndNoLampIsSent) {
  simBbFaults().failOpen = 1;
  ArcadeInit();
  InitIO();
  CabinetLampOn(0xFF);
  for (int i = 0; i < 3; ++i) ReadIO();
  EXPECT_EQ(SwitchNow(0xFFFFFFFFu), 0u);
  EXPECT_EQ(GetErrorCode(), 0);
}

// A bus that the baseboard carries but that does not start (the board never answers its address)
// is an I/O board fault like a bus without a node: error 2 once, in the first frame, where a
// cabinet without a baseboard (above) raises nothing.
TEST_F(CabinetIoTest, ABusThatDoesNotStartRaisesErrorTwoOnce) {
  simJvsBusSetup(1);
  simJvsBusBoard(0)->fault = SIM_JVS_FAULT_SILENT;
  simJvsBusBoard(0)->faultCount = -1;
  ArcadeInit();
  ASSERT_TRUE(ArcadeContext.m_bBasebdAvailable);
  ASSERT_LT(ArcadeContext.m_amJvsInit, 0);
  InitIO();
  ReadIO();
  EXPECT_EQ(GetErrorCode(), 2);
  setErrorCode(0, 0);
  for (int i = 0; i < 3; ++i) ReadIO();
  EXPECT_EQ(GetErrorCode(), 0);
}
