// The motion unit's frames as the simulated unit takes them, its answers from outside (split,
// garbled, silent), the start-up by the unit's status, the frame kinds by mode and start scene,
// the race motion data and the entry tower.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cabinet/hardcom.h"
#include "car/car.h"
#include "car/car_coli.h"
#include "course/testing.h"
#include "platform/testing.h"
#include "tests/cabinet/hardacu_fixture.h"
#include "testsupport/link_race.h"

namespace {

const std::string kFirst = "ff 01 fe fe fe fe fe fe fe fe fe fe fe fe 01";

std::vector<uint8_t> UnitFrame(uint8_t status, uint8_t switches = 0, uint8_t acu_error = 0, uint8_t ctrl = 0,
                               uint8_t towers = 0) {
  std::vector<uint8_t> f(15, 0);
  f[0] = 0xFF;
  f[1] = 1;
  f[2] = status;
  f[3] = switches;
  f[4] = acu_error;
  f[5] = ctrl;
  f[7] = towers;
  for (int i = 1; i < 14; ++i) f[14] ^= f[i];
  return f;
}

TEST_F(AcuTest, TheFirstFramesCarryTheStartUpCodeInBothModesAndTheStartUpEndsOnStatus18) {
  for (int operation : {0, 1}) {
    SCOPED_TRACE(operation);
    TearDown();
    SetUp();
    Boot(3, operation);
    ASSERT_TRUE(RunStartUp());
    const std::vector<std::string> sent = FramesFrom(0);
    ASSERT_GE(sent.size(), 3u);  // two answers of 17, then 18
    for (const std::string& f : sent)
      EXPECT_EQ(f, operation ? "ff 81 fe fe fe fe fe fe fe fe fe fe fe fe 81" : kFirst);
    EXPECT_EQ(acu.recv.status, kAcuStatInitOk);
    EXPECT_EQ(acu.state, 2);
    EXPECT_EQ(acu.phase, 0);  // still the start-up's kind: nothing more to send
    Frames(5);
    EXPECT_EQ(Taken(), sent.size());
  }
}

TEST_F(AcuTest, CabinetsWithoutTheUnitNeverSendAndStartAtOnceEvenWithoutABaseboard) {
  struct Case {
    int32_t type;
    bool baseboard;
    int32_t first;  // the start-up's first answer
  } cases[] = {{0, true, 1}, {1, true, 1}, {0, false, 1}, {1, false, 1}, {2, false, 0}, {3, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.baseboard);
    Boot(c.type);
    const bool had = ArcadeContext.m_bBasebdAvailable;
    ArcadeContext.m_bBasebdAvailable = c.baseboard;
    EXPECT_EQ(hardacuIsInitEnd(), c.first);
    Frames(3);
    EXPECT_EQ(hardacuIsInitEnd(), c.first);
    ArcadeContext.m_bBasebdAvailable = had;
    EXPECT_EQ(Taken(), 0u);
    EXPECT_EQ(acu.sent_frames, 0u);
  }
}

TEST_F(AcuTest, EveryGameCodeHasBitSevenInOperationModeAndTheTestAndErrorKindsHaveOneCode) {
  for (int operation : {0, 1}) {
    TearDown();
    SetUp();
    Boot(3, operation);
    ASSERT_TRUE(RunStartUp());
    for (int kind = 0; kind < kAcuKinds; ++kind) {
      SCOPED_TRACE(testing::Message() << operation << " " << kind);
      acu.state = 4;  // the kind stays as set
      acu.kind = kind;
      acu.phase = 1;
      const std::vector<uint8_t> f = NextFrame();
      ASSERT_EQ(f.size(), 15u);
      if (kind == 15) {
        EXPECT_EQ(f[1], 242);
      } else if (kind == 16) {
        EXPECT_EQ(f[1], 241);
      } else {
        EXPECT_EQ((f[1] & 0x80) != 0, operation == 1);
        EXPECT_EQ(f[1] & 0x7F, GemeCode[kind][0]);
      }
    }
  }
}

TEST(AcuFrames, SignMagnitudeAngles) {
  const struct {
    int32_t angle;
    uint16_t out;
  } cases[] = {{0, 0}, {1, 0x8001}, {-1, 1}, {300, 0x812C}, {-300, 300}, {32766, 0xFFFE},
               {32767, 0xFFFF}, {-32767, 0x7FFF}, {-32768, 0x7FFF}};
  for (const auto& c : cases) EXPECT_EQ(hardacuSignMagnitude(c.angle), c.out) << c.angle;
}

class AcuRace : public AcuTest {
 protected:
  // The exchange running in GAME with the race motion data on.
  void StartRace() {
    Boot(3);
    ASSERT_TRUE(RunStartUp());
    EnterMode(MODE_START);
    EnterMode(MODE_GAME);
    ASSERT_TRUE(RunUntil([] { return acu.kind == 11 && acu.motion == 1; }, 10));
    Frames(2);
  }
};

TEST_F(AcuRace, PedalsAnglesAndSurfacesGoOutAsTheirBytes) {
  StartRace();
  board_->analog[1] = 0xFF00;  // accelerator and brake at their ends
  board_->analog[2] = 0xFF00;
  tagEVWORK_CAR* car = Car();
  car->pitch = -32768;
  car->roll = 300;
  car->speed = 201.9f;
  car->rpm = 6049;
  car->wheel_kind[0] = 0x4 | 0x3300;  // masks 1 and 5: the last is 5
  car->wheel_kind[1] = 0x2800000;     // mask 7
  Frames(4);
  const std::vector<uint8_t> f = NextFrame();
  ASSERT_EQ(f.size(), 15u);
  EXPECT_EQ(f[1], 81);
  EXPECT_EQ(f[3], 100);  // speed value 201 halved
  EXPECT_EQ(f[4], 120);  // 6049 / 50
  EXPECT_EQ(f[5], 0xFF);
  EXPECT_EQ(f[6], 0x7F);
  EXPECT_EQ(f[7], 253);
  EXPECT_EQ(f[8], 253);
  EXPECT_EQ(f[9], 0x2C);
  EXPECT_EQ(f[10], 0x81);
  EXPECT_EQ(f[11], 0x57);

  // Outside a race the race bytes are 0; byte 4 too outside the race state.
  EnterMode(MODE_GOAL);
  Frames(3);
  const std::vector<uint8_t> g = NextFrame();
  ASSERT_EQ(g.size(), 15u);
  EXPECT_EQ(g[1], 83);
  for (int i : {3, 4, 5, 6, 9, 10, 11, 12, 13}) EXPECT_EQ(g[size_t(i)], 0) << i;
  EXPECT_EQ(g[7], 253);
}

TEST_F(AcuRace, ARequestedActionAndACrashGoOutOnceInTheNextFrame) {
  StartRace();
  Car()->gear = 3;
  hardacuReqAction(1, 2);
  std::vector<uint8_t> f = NextFrame();
  ASSERT_EQ(f.size(), 15u);
  EXPECT_EQ(f[12], 0x60);
  EXPECT_EQ(f[13], 3);
  f = NextFrame();
  ASSERT_EQ(f.size(), 15u);
  EXPECT_EQ(f[12], 0);

  Car()->crash_flags = uint16_t(kCrushFlagStart | (2 << kCrushKindShift));
  f = NextFrame();
  Car()->crash_flags = 0;
  ASSERT_EQ(f.size(), 15u);
  EXPECT_EQ(f[13] >> 4, 7);
  f = NextFrame();
  EXPECT_EQ(f[13] >> 4, 0);
  // A crash code past the table moves nothing.
  Car()->crash_flags = uint16_t(kCrushFlagStart | (25 << kCrushKindShift));
  f = NextFrame();
  Car()->crash_flags = 0;
  EXPECT_EQ(f[13] >> 4, 0);
}

TEST_F(AcuRace, ShockLevelsBySideAndKindAndALandingByItsKind) {
  StartRace();
  struct Case {
    int sides, kinds;
    uint8_t shock;
  } cases[] = {{1, 0, 0x50}, {2, 1, 0xF0}, {4, 2, 0x0E}, {8, 0, 0x05}};
  for (const Case& c : cases) {
    hardacuReqAction(c.sides, c.kinds);
    const std::vector<uint8_t> f = NextFrame();
    ASSERT_EQ(f.size(), 15u);
    EXPECT_EQ(f[12], c.shock) << c.sides << " " << c.kinds;
  }
  tagEVWORK_CAR* car = Car();
  SetCarCondFlag(car, kCarColiWall);
  car->rebound_frames = 30;
  car->rebound_kind = 1;
  car->shift_state = 2;
  std::vector<uint8_t> f = NextFrame();
  EXPECT_EQ(f[12], 0x0B);
  car->rebound_frames = 0;
  car->shift_state = 0;
  car->wall_contact = 0x20;
  f = NextFrame();
  EXPECT_EQ(f[12], 0x02);
  car->rebound_frames = 5;
  car->rebound_kind = 9;  // no kind of the table: as without a rebound
  car->wall_contact = 0;
  f = NextFrame();
  EXPECT_EQ(f[12], 0x01);
  SetCarCondFlag(car, 0);
}

TEST_F(AcuTest, AModeChangeIsTakenInTheSecondFrameAndTheEntryKindsHoldThreeMore) {
  Boot(3);
  ASSERT_TRUE(RunStartUp());
  EnterMode(MODE_INFO);
  Frame();
  EXPECT_EQ(acu.kind, 0);
  Frame();
  EXPECT_EQ(acu.kind, 2);
  EnterMode(MODE_TITLE);
  Frame();
  EXPECT_EQ(acu.kind, 2);
  Frame();
  EXPECT_EQ(acu.kind, 1);
  // A selection with a link entry open: kind 4 for a cabinet that is not an entrant.
  testsupport::LinkRaceScript race(2, 0, {1});
  race.matching().completed = 0;
  EnterMode(MODE_SELECTOR);
  Frames(2);
  EXPECT_EQ(acu.kind, 4);
  EnterMode(MODE_MENU);
  Frames(3);
  EXPECT_EQ(acu.kind, 4);
  Frame();
  EXPECT_EQ(acu.kind, 4);
  Frame();
  EXPECT_EQ(acu.kind, 2);
  race.SetEntrants({1, 0});
  race.matching().completed = 0;
  EnterMode(MODE_SELECTOR);
  Frames(2);
  EXPECT_EQ(acu.kind, 3);
  // ADVEXIT keeps what is sent.
  race.matching().completed = 1;
  EnterMode(MODE_ADVEXIT);
  Frames(8);
  EXPECT_EQ(acu.kind, 3);

  // The frames follow: the code of each kind went out.
  bool info = false, title = false;
  for (const auto& f : unit_.frames) {
    info = info || f[1] == 18;
    title = title || f[1] == 17;
  }
  EXPECT_TRUE(info && title);
}

TEST_F(AcuTest, AStartSceneSetsTheKindByItsSecondsAndALongSceneStaysOnTheLastKind) {
  Boot(3);
  ASSERT_TRUE(RunStartUp());
  EnterMode(MODE_START);
  const struct {
    int list;
    int16_t frame;
    int kind;
  } cases[] = {{0, 0, 6}, {0, 130, 8}, {0, 540, 11}, {0, 32000, 11}, {8, 130, 7}, {9, 300, 10},
               {12, 59, 6}, {12, 60, 7}, {14, 600, 11}, {0, -5, 6}};
  for (const auto& c : cases) {
    SetPettyAutoSceneForTest(c.list, c.frame);
    Frame();
    EXPECT_EQ(acu.kind, c.kind) << c.list << " " << c.frame;
  }
  // Kind 10 turns the race motion data on.
  EXPECT_EQ(acu.motion, 1);
  // Other scene lists leave the kind to the mode.
  SetPettyAutoSceneForTest(3, 600);
  Frames(2);
  EXPECT_EQ(acu.kind, 6);
}

TEST_F(AcuTest, TowerOneHeldLongIsTheLongEntrySignalAndAShortPressItsRelease) {
  Boot(3, 1);
  ASSERT_TRUE(RunStartUp());
  EnterMode(MODE_INFO);
  Frames(3);
  unit_.towers = 2;  // tower 1
  ASSERT_TRUE(RunUntil([] { return hardacuGetTowerOperation(1) == 1; }, 10));
  EXPECT_EQ(hardacuGetTowerSwitchNow(1), 1);
  EXPECT_EQ(hardacuGetEntry(), 0u);
  Frame();
  EXPECT_EQ(hardacuGetTowerOperation(1), 0);  // a press is one frame's
  ASSERT_TRUE(RunUntil([] { return hardacuGetEntry() == 2; }, 70));
  EXPECT_EQ(acu.tower1_hold, 61);
  unit_.towers = 0;
  ASSERT_TRUE(RunUntil([] { return hardacuGetTowerSwitchNow(1) == 0; }, 5));
  Frames(2);
  EXPECT_EQ(hardacuGetEntry(), 0u);
  // A short press: 1 in the frame it is let go.
  unit_.towers = 2;
  ASSERT_TRUE(RunUntil([] { return hardacuGetTowerSwitchNow(1) == 1; }, 5));
  Frames(3);
  unit_.towers = 0;
  ASSERT_TRUE(RunUntil([] { return hardacuGetEntry() == 1; }, 5));
  Frame();
  EXPECT_EQ(hardacuGetEntry(), 0u);
  // Only the tower bits of the byte count, and only on the tower cabinet.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(hardacuGetTowerOperation(t) + hardacuGetTowerSwitchNow(t), 0) << t;
  EXPECT_EQ(hardacuGetTowerOperation(4) + hardacuGetTowerOperation(-1) + hardacuGetTowerSwitchNow(7), 0);
}

TEST_F(AcuTest, StrayBitsOfTheTowerByteAndUnknownErrorCodesAreIgnored) {
  Boot(3);
  ASSERT_TRUE(RunStartUp());
  serve_ = false;
  EnterMode(MODE_INFO);
  Frames(3);  // the INFO frame went out and waits for its answer
  Inject(UnitFrame(20, 0, 41, '9', 0x0F));
  Frame();
  ASSERT_EQ(acu.recv.status, 20);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(hardacuGetTowerSwitchNow(t), 0) << t;
  EXPECT_EQ(acu.errors, kAcuErrActuator | kAcuErrCtrlBoard);
  hardacuErrorDisp();  // no text of either code, and no table read beyond its end
}

TEST_F(AcuTest, AnswersSplitOrAfterGarbageAreTakenAndAFrameWithoutStartIsDropped) {
  Boot(3);
  unit_.faults = SIM_ACU_FAULT_SPLIT | SIM_ACU_FAULT_GARBAGE;
  ASSERT_TRUE(RunStartUp());
  EXPECT_EQ(acu.error_frames, 0u);
  EXPECT_EQ(acu.recv_frames, 3u);
  EXPECT_EQ(acu.recv.status, kAcuStatInitOk);

  // Without any 0xFF the bytes go; the answer after them is taken.
  serve_ = false;
  EnterMode(MODE_INFO);
  Frames(3);
  const uint32_t got = acu.recv_frames;
  Inject(std::vector<uint8_t>(40, 0x21));
  Frame();
  EXPECT_LE(acu.part_fill, 15);
  EXPECT_EQ(acu.recv_frames, got);
  Inject(UnitFrame(20));
  Frame();
  EXPECT_EQ(acu.recv_frames, got + 1);
  EXPECT_EQ(acu.error_frames, 0u);
}

TEST_F(AcuTest, ABadXorIsAnErrorFrameAndTheNextFrameGoesOutAtOnce) {
  Boot(3);
  ASSERT_TRUE(RunStartUp());
  EnterMode(MODE_INFO);
  Frames(4);
  unit_.faults = SIM_ACU_FAULT_BAD_XOR;
  const uint32_t sent = acu.sent_frames;
  Frames(3);
  EXPECT_EQ(acu.error_frames, 3u);
  EXPECT_EQ(acu.sent_frames, sent + 3);
  EXPECT_EQ(acu.timeouts, 0);
}

TEST_F(AcuTest, SilenceSendsAgainAfterSixtyFramesAndSixtyTimeOutsEndTheStartUpInError) {
  Boot(3);
  unit_.faults = SIM_ACU_FAULT_SILENT;
  Frame();  // the start-up begins; the first frame goes out
  EXPECT_EQ(acu.sent_frames, 1u);
  Frames(59);
  EXPECT_EQ(acu.sent_frames, 1u);
  Frame();
  EXPECT_EQ(acu.sent_frames, 2u);
  EXPECT_EQ(acu.timeouts, 1);
  EXPECT_EQ(acu.error_frames, 1u);
  serve_ = false;  // the rest without the pseudo-terminal's waits
  for (int i = 0; i < 59 * 60; ++i) Frame();
  EXPECT_EQ(acu.timeouts, 60);
  EXPECT_EQ(hardacuIsInitEnd(), 0);
  EXPECT_FALSE(ready_);
}

TEST_F(AcuTest, StartUpResultByStatusAndControlBoardError) {
  struct Case {
    int32_t type;
    uint8_t status, ctrl;
    int32_t result;
    uint8_t errors;
  } cases[] = {
      {3, 17, 0, 0, 0},   {3, 21, 0, 0, 0},   {3, 18, 0, 1, 0},   {2, 18, '2', 1, kAcuErrCtrlBoard},
      {3, 18, '2', 0, kAcuErrCtrlBoard},      {2, 18, '1', 0, kAcuErrCtrlBoard},
      {3, 19, 0, 0, kAcuErrInit},             {3, 22, 0, 0, kAcuErrMotion},
      {3, 20, 0, 1, 0},   {3, 20, '3', 0, kAcuErrCtrlBoard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << int(c.status) << " " << int(c.ctrl));
    Boot(c.type);
    serve_ = false;
    EXPECT_EQ(hardacuIsInitEnd(), 0);  // the start-up begins
    Frame();                           // the first frame goes out
    testing::internal::CaptureStdout();
    Inject(UnitFrame(c.status, 0, 0, c.ctrl));
    Frame();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(acu.errors, c.errors);
    EXPECT_EQ(hardacuIsInitEnd(), c.result);
    EXPECT_EQ(out.find("##$$## ENUM_HARDACU_ACU_STAT_INIT_ERR\n") != std::string::npos, c.status == 19) << out;
  }
}

TEST_F(AcuTest, TheTestFunctionsStoreTheirCodesAndTheTestFrameCarriesThem) {
  Boot(3);
  ASSERT_TRUE(RunStartUp());
  hardacuSetTestMove(8);
  hardacuSetTestSpeed(2);
  hardacuSetTestLamp(1);
  hardacuSetTestMove(9);  // no such move: kept as it was
  EXPECT_EQ(acu.phase, 1);
  acu.state = 4;
  acu.kind = kAcuKindTest;
  const std::vector<uint8_t> f = NextFrame();
  EXPECT_EQ(testsupport::HexBytes(f), "ff f2 10 13 22 fe fe fe fe fe fe fe fe fe 2d");
  uint8_t answer[8];
  ASSERT_TRUE(RunUntil([&] { return hardacuGetTestStat(answer) == 1; }, 5));
  EXPECT_EQ(answer[1], 20);
  acu.state = 2;
  EXPECT_EQ(hardacuGetTestStat(answer), 0);
}

TEST(SimAcuUnit, FaultListsAndAnswersWhoseBytesStayBelowTheFrameStart) {
  SIM_ACU_UNIT u;
  std::string bad;
  ASSERT_TRUE(simAcuParseFaults(&u, "status:19,actuator:35,ctrl-board:3,split", &bad));
  EXPECT_EQ(u.faults, uint32_t(SIM_ACU_FAULT_INIT_ERROR | SIM_ACU_FAULT_SPLIT));
  EXPECT_EQ(u.acuError, 35);
  EXPECT_EQ(u.ctrlError, '3');
  for (const char* wrong : {"status:20", "ctrl-board:4", "actuator:255", "splits", "silent;split", "actuator:3x"}) {
    SIM_ACU_UNIT v;
    EXPECT_FALSE(simAcuParseFaults(&v, wrong, &bad)) << wrong;
    EXPECT_EQ(v.faults, 0u) << wrong;
  }
  SIM_ACU_UNIT w;
  w.initFrames = 0;
  w.frameCount = 5;
  for (int towers = 0; towers < 16; ++towers)
    for (int code : {1, 18, 81, 129, 209, 242}) {
      w.towers = towers;
      w.motionStop = towers & 1;
      const std::vector<uint8_t> f = simAcuAnswer(&w, uint8_t(code));
      ASSERT_EQ(f.size(), 15u);
      uint8_t x = 0;
      for (int i = 1; i < 14; ++i) {
        EXPECT_NE(f[size_t(i)], 0xFF);
        x ^= f[size_t(i)];
      }
      EXPECT_EQ(f[14], x);
      EXPECT_NE(f[14], 0xFF);
    }
}

// The game's own simulated unit, paced as in `racer`, its thread held back a second by a busy
// machine as the start-up's first frame goes out: far past the 60 frames an answer is given
// before the frame counts as lost and goes again, which frames as fast as these pass in
// milliseconds. The answers are on their way all the same: no frame is lost and the start-up ends
// on status 18.
TEST_F(AcuTest, TheSimulatedUnitHeldBackByABusyMachineLosesNoFrameAtStartUp) {
  ports_.Close();
  const char* unpaced = std::getenv("RACER_UNPACED");
  const std::string was = unpaced ? unpaced : "";
  unsetenv("RACER_UNPACED");
  serve_ = false;
  testing::internal::CaptureStdout();
  hardcomInit();
  Boot(3);
  simSerialHoldForTest(1000);
  const bool started = RunStartUp(400);
  simSerialHoldForTest(0);
  hardcomClose();
  const std::string out = testing::internal::GetCapturedStdout();
  if (unpaced) setenv("RACER_UNPACED", was.c_str(), 1);
  EXPECT_NE(out.find("(simulated actuator unit)"), std::string::npos) << out;
  ASSERT_TRUE(started) << out;
  EXPECT_EQ(acu.error_frames, 0u);
  EXPECT_EQ(acu.timeouts, 0);
  EXPECT_EQ(acu.recv.status, kAcuStatInitOk);
  EXPECT_GE(acu.recv_frames, 3u);  // answers of 17, then 18
}

}  // namespace
