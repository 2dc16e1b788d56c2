// The twin cabinet's steps frame by frame, the controls delivered through the simulated I/O board:
// the main driver by either seat's accelerator or a time-out, the driver count with its mask and
// the second driver's credit, the confirmation on the screen and through the entry tower, and what
// Finish keeps of them.
#include <gtest/gtest.h>

#include <vector>

#include "cabinet/hardacu.h"
#include "tests/select/sel_step_fixture.h"
#include "testsupport/frame_2d.h"

using seltest::Queued;
using seltest::SelStep;
using testsupport::Frame2D;
using testsupport::SpraniId;

namespace {

class SelDriver : public SelStep {
 protected:
  void SetUp() override {
    SelStep::SetUp();
    px2_config.CabinetType = 2;
    px2_config.DriverChangeMode = 0;
    px2_config.OperationType = 0;
    CabinetCtrl_InitWork();
    strCtl.boards = 2;
    saved_acu_ = acu;
    hardioSetDriverId(0);
    CabinetLampOff(LAMP_SEAT0 | LAMP_SEAT1);
    evwork_sel.main_driver = evwork_sel.driver_count = -1;
    maskIndex = -1;
  }
  void TearDown() override {
    acu = saved_acu_;
    hardioSetDriverId(0);
    CabinetLampOff(LAMP_SEAT0 | LAMP_SEAT1);
    SelStep::TearDown();
  }
  // Side 1's accelerator (analog channel 5) at `raw` (0..255), read two frames later.
  void Seat1Accel(int raw) {
    io_.board()->analog[5] = uint16_t(raw << 8);
    testsupport::CabinetIoSettle();
  }
  // Frames of `ctrl` until the step hands over; how many (limit + 1 when it does not).
  int Until(void (*ctrl)(void*), int limit) {
    for (int i = 1; i <= limit; ++i) {
      Frame(ctrl);
      if (HandedOver()) return i;
    }
    return limit + 1;
  }
  // Output writes of the board since `from` that show the lamp bits `bits` on, and off.
  std::pair<int, int> LampWrites(int from, uint8_t bits) const {
    int on = 0, off = 0;
    const SIM_JVS_BOARD* b = io_.board();
    for (int i = from; i < b->outputLogCount; ++i) ((b->outputLog[i].bytes[0] & bits) ? on : off) += 1;
    return {on, off};
  }
  void OpenDriverNum() {
    Open(SEL_DRIVERNUM, Sel_DriverNum_Init);
    Frame(Sel_DriverNum_Ctrl);
    Frame(Sel_DriverNum_Ctrl);
    ASSERT_EQ(first_sel, 0);
  }
  HARDACU_WORK saved_acu_{};
};

TEST_F(SelDriver, TheSecondSeatsAcceleratorDecidesSeatOneAtOnceAndMapsTheInputsToItsSide) {
  Open(SEL_MAINDRIVER, Sel_MainDriver_Init);
  EXPECT_TRUE(Queued(0x10033));
  EXPECT_EQ(evwork_sel.timer, 600);
  Frame(Sel_MainDriver_Ctrl);
  ASSERT_EQ(first_sel, 0);
  Frame(Sel_MainDriver_Ctrl);
  EXPECT_EQ(evwork_sel.flags & kSelDecided, 0);
  const int log_from = io_.board()->outputLogCount;
  io_.board()->analog[5] = 0xFF00;
  int frames = 0;
  while (frames < 5 && !(evwork_sel.flags & kSelDecided)) {
    Frame(Sel_MainDriver_Ctrl);
    ++frames;
    if (!VolumeSwitch(5)) {
      EXPECT_EQ(evwork_sel.flags & kSelDecided, 0) << frames;
    }
  }
  ASSERT_NE(evwork_sel.flags & kSelDecided, 0) << "decided in the frame the press is read";
  EXPECT_EQ(evwork_sel.main_driver, 1);
  EXPECT_EQ(evwork_sel.timer, 0);
  EXPECT_TRUE(Queued(0x10034));
  EXPECT_EQ(hardioGetDriverId(), 1);
  EXPECT_EQ(Until(Sel_MainDriver_Ctrl, 5), 1);
  EXPECT_EQ(NextStep(), SEL_DRIVERNUM);
  // The logical accelerator follows side 1's pedal; side 0's stays at rest.
  EXPECT_EQ(GetVolume(9), GetVolume(5));
  EXPECT_GT(GetVolume(9), 128);
  Seat1Accel(0);
  EXPECT_EQ(GetVolume(9), GetVolume(5));
  // Seat 1's lamp blinks on the board's outputs; seat 0's stays off.
  for (int i = 0; i < 90; ++i) testsupport::CabinetIoFrame();
  const auto seat1 = LampWrites(log_from, LAMP_SEAT1);
  EXPECT_GE(seat1.first, 1);
  EXPECT_GE(seat1.second, 1);
  EXPECT_EQ(LampWrites(log_from, LAMP_SEAT0).first, 0);
}

TEST_F(SelDriver, AMainDriverLeftAloneIsSeatZero) {
  hardioSetDriverId(1);
  Open(SEL_MAINDRIVER, Sel_MainDriver_Init);
  for (int i = 0; i < 600; ++i) Frame(Sel_MainDriver_Ctrl);
  EXPECT_EQ(evwork_sel.flags & kSelDecided, 0) << "the 600 frames run";
  Frame(Sel_MainDriver_Ctrl);
  Frame(Sel_MainDriver_Ctrl);
  EXPECT_NE(evwork_sel.flags & kSelDecided, 0);
  EXPECT_EQ(evwork_sel.main_driver, 0);
  EXPECT_EQ(hardioGetDriverId(), 0);
}

TEST_F(SelDriver, TheTwoDriverChoiceIsMaskedUntilItsCreditIsIn) {
  px2_config.DriverChangeMode = 1;
  Credit(0, 2, 1);
  OpenDriverNum();
  EXPECT_EQ(maskIndex, 9);
  EXPECT_EQ(evwork_sel.timer, 1200 - 1);
  sound::ClearRecords();
  Press(Sel_DriverNum_Ctrl, 0, 127);
  for (int i = 0; i < 5; ++i) Frame(Sel_DriverNum_Ctrl);
  EXPECT_EQ(evwork_sel.cursor, 0) << "steering right does nothing while masked";
  EXPECT_FALSE(Queued(0x10004));
  // A coin during the step unmasks the choice.
  Coins(1);
  Frame(Sel_DriverNum_Ctrl);
  EXPECT_EQ(maskIndex, 0);
  for (int i = 0; i < 60; ++i) Frame(Sel_DriverNum_Ctrl);
  Press(Sel_DriverNum_Ctrl, 0, 127);
  EXPECT_EQ(evwork_sel.cursor, 1);
  EXPECT_TRUE(Queued(0x10004));
}

TEST_F(SelDriver, TwoDriversSpendTheSecondCreditOnlyWithoutAnOperationType) {
  for (int32_t type : {0, 2}) {
    SCOPED_TRACE(type);
    px2_config.OperationType = type;
    px2_config.DriverChangeMode = 1;
    Credit(5, 2, 2);
    evwork_sel.main_driver = 0;
    evwork_sel.driver_count = -1;
    evwork_sel.step_list = gm_ac_sel_tbl;
    OpenDriverNum();
    EXPECT_EQ(maskIndex, 0);
    Press(Sel_DriverNum_Ctrl, 0, 127);
    ASSERT_EQ(evwork_sel.cursor, 1);
    const uint8_t credits = amCreditInfo.Data.Player[0].Credit;
    PressStart(Sel_DriverNum_Ctrl);
    EXPECT_EQ(evwork_sel.driver_count, 1);
    EXPECT_EQ(Tmp_get_play_num(), 1);
    ASSERT_LE(Until(Sel_DriverNum_Ctrl, 30), 30);
    EXPECT_EQ(NextStep(), type == 0 ? SEL_CAR : SEL_DRIVERNUMCONFIRM);
    EXPECT_EQ(amCreditInfo.Data.Player[0].Credit, type == 0 ? credits - GetCreditCost(CREDIT_SEQ_BUY2) : credits);
    if (type != 0) continue;
    // The other seat's lamp went off for good.
    const int from = io_.board()->outputLogCount;
    for (int i = 0; i < 90; ++i) testsupport::CabinetIoFrame();
    EXPECT_EQ(LampWrites(from, LAMP_SEAT1).first, 0);
    // The confirmation spends nothing: the on-screen one left alone goes on after 600 frames.
    px2_config.OperationType = 2;
    const uint8_t before = amCreditInfo.Data.Player[0].Credit;
    Open(SEL_DRIVERNUMCONFIRM, Sel_DriverNumConfirm_Init);
    EXPECT_EQ(evwork_sel.timer, 600);
    const int frames = Until(Sel_DriverNumConfirm_Ctrl, 700);
    EXPECT_GT(frames, 600);
    EXPECT_LE(frames, 700);
    EXPECT_EQ(NextStep(), SEL_CAR);
    EXPECT_EQ(amCreditInfo.Data.Player[0].Credit, before);
  }
}

TEST_F(SelDriver, WithTheTowerNothingTimesOutAndTheTowersSignalsGoOnOrBack) {
  px2_config.OperationType = 1;
  evwork_sel.main_driver = 0;
  OpenDriverNum();
  for (int i = 0; i < 1300; ++i) Frame(Sel_DriverNum_Ctrl);
  EXPECT_EQ(evwork_sel.flags & (kSelDecided | kSelTimeOut), 0);
  PressStart(Sel_DriverNum_Ctrl);
  ASSERT_LE(Until(Sel_DriverNum_Ctrl, 30), 30);
  ASSERT_EQ(NextStep(), SEL_DRIVERNUMCONFIRM);

  struct Case {
    const char* what;
    int hold;  // frames tower 1's switch is held; -1 released after a short press
    int32_t next;
  };
  for (const Case& c : {Case{"held over 60 frames", 61, SEL_DRIVERNUM}, Case{"short press", -1, SEL_CAR}}) {
    SCOPED_TRACE(c.what);
    acu.tower1_hold = 0;
    acu.tower[1] = 0;
    Open(SEL_DRIVERNUMCONFIRM, Sel_DriverNumConfirm_Init);
    for (int i = 0; i < 1300; ++i) Frame(Sel_DriverNumConfirm_Ctrl);
    EXPECT_EQ(evwork_sel.flags & (kSelDecided | kSelTimeOut), 0) << "no time limit";
    sound::ClearRecords();
    if (c.hold > 0) acu.tower1_hold = c.hold;
    else acu.tower[1] = kTowerReleased;
    Frame(Sel_DriverNumConfirm_Ctrl);
    EXPECT_NE(evwork_sel.flags & kSelDecided, 0);
    EXPECT_TRUE(Queued(0x10034));
    acu.tower1_hold = 0;
    acu.tower[1] = 0;
    ASSERT_LE(Until(Sel_DriverNumConfirm_Ctrl, 10), 10);
    EXPECT_EQ(NextStep(), c.next);
  }
  // Back in the driver count the chosen count shows at once.
  Open(SEL_DRIVERNUM, Sel_DriverNum_Init);
  EXPECT_EQ(first_sel, 0);
  EXPECT_EQ(evwork_sel.cursor, evwork_sel.driver_count);
}

TEST_F(SelDriver, FinishKeepsTheDriverSideAndCountAndTheIconColumnStartsWithTheCount) {
  for (int8_t count : {0, 1}) {
    SCOPED_TRACE(int(count));
    evwork_sel.main_driver = 1;
    evwork_sel.driver_count = count;
    evwork_sel.car = 2;
    evwork_sel.mission = 0;
    evwork_sel.game_mode = 1;
    evwork_sel.bgm = 3;
    evwork_sel.course_ver = 0;
    testing::internal::CaptureStdout();
    Sel_Finish_Init(&evwork_sel);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(shortcutInfo.main_driver, 1);
    EXPECT_EQ(shortcutInfo.driver_count, count);
    Frame2D out;
    out.Begin();
    draw_selector_world(&evwork_sel);
    out.Capture();
    std::vector<uint32_t> column;
    for (const testsupport::Drawn2D& d : out.draws())
      if (d.animation && d.x == 580.0f) column.push_back(d.id);
    ASSERT_FALSE(column.empty());
    EXPECT_EQ(column[0], SpraniId(69, 7 + count));
  }
}

}  // namespace
