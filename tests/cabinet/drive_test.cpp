// The drive boards' byte streams as the simulated boards take them: start-up, pattern download,
// the frame budget and the queue, replies from outside, the frame task's programs and effects,
// alarms and the statistics line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cabinet/drive.h"
#include "tests/cabinet/drive_fixture.h"

namespace {

// A one-board packet as the wire carries it, for the commands whose bytes the tests do not spell.
std::string One(int cmd, int a1, int a2) {
  return testsupport::HexBytes({uint8_t(cmd | 0x80), uint8_t(a1), uint8_t(a2), uint8_t(cmd ^ a1 ^ a2)});
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

TEST_F(DriveTest, AStandardCabinetStartsItsBoardDownloadsThePatternsAndKeepsItAlive) {
  Boot(0, 1);
  ASSERT_TRUE(RunStartUp());
  const std::vector<std::string> start = PacketsFrom(0);
  const std::vector<std::string> expected = {
      "ff 00 00 7f", "81 30 7f 4e", "fc 00 20 5c", "fa 00 1f 65", One(0x03, 64, 4), One(0x06, 1, 2),
      One(0x08, 0, 4),
      // the wheel stands at the centre: centring ends at once with no force
      "f0 00 00 70", "84 01 00 05", "80 00 00 00", One(0x01, 64, 127)};
  EXPECT_EQ(start, expected);
  EXPECT_EQ(CabinetCtrl_IsDriverError(), 0);
  EXPECT_EQ(CabinetCtrl_IsTwinSteer(), 0);

  // 256 table entries, two a frame as an address and a value each: 512 packets over 128 frames.
  const size_t first = Taken();
  immediate_.clear();
  ASSERT_TRUE(RunDownload());
  const std::vector<std::string> download = PacketsFrom(first);
  ASSERT_EQ(download.size(), 512u);
  EXPECT_EQ(download[0], "9d 00 00 1d");
  EXPECT_EQ(download[1], "9e 00 10 0e");  // 16
  EXPECT_EQ(download[3], "9e 00 50 4e");  // 80
  EXPECT_EQ(download[511], One(0x1E, 1, 0));  // 128
  EXPECT_EQ(std::count(immediate_.begin(), immediate_.end(), 4), 128);
  for (int p = 0; p < kDrivePatterns; ++p)
    for (int e = 0; e < kDriveEntries; ++e) ASSERT_EQ(simDriveTable(&drive_, 0, p, e), packge_tbl[p][e]) << p << " " << e;

  // Race output on: the frames with nothing else to send carry a keep-alive.
  EnterMode(MODE_START);
  const size_t race = Taken();
  Frames(5);
  const std::vector<std::string> in_race = PacketsFrom(race);
  ASSERT_GE(in_race.size(), 2u);
  EXPECT_EQ(in_race[0], One(0x00, 0, 1));
  EXPECT_EQ(in_race.back(), "fd 00 00 7d");
  EXPECT_EQ(std::count(in_race.begin(), in_race.end(), "fd 00 00 7d"), 3);
}

TEST_F(DriveTest, ATwinCabinetSendsSevenBytePacketsWithFillersForOneBoard) {
  Boot(3, 2, 2);
  EXPECT_EQ(CabinetCtrl_IsTwinSteer(), 1);
  ASSERT_TRUE(RunStartUp());
  const std::vector<std::string> start = PacketsFrom(0);
  ASSERT_FALSE(start.empty());
  EXPECT_EQ(start[0], "ff 00 00 7d 00 00 02");  // reset of board 0 only
  EXPECT_NE(std::find(start.begin(), start.end(), "fd 00 00 7f 00 00 02"), start.end());  // then board 1's
  for (const std::string& p : start) EXPECT_EQ(p.size(), 20u) << p;
  const size_t reset = Taken();
  steerReqSendA(0x7F, 0, 0, kDriveBoth);
  Frame();
  EXPECT_EQ(testsupport::HexBytes(drive_.packets.at(reset)), "ff 00 00 7f 00 00 00");
  ASSERT_TRUE(RunDownload());
  for (int b = 0; b < 2; ++b) EXPECT_EQ(simDriveTable(&drive_, b, 6, 1), 152) << b;
}

TEST_F(DriveTest, ACabinetWithoutBoardsStartsAtOnceAndNeverSends) {
  Boot(1);
  EXPECT_EQ(CabinetCtrl_InitDriver(), 1);
  ready_ = true;
  EXPECT_EQ(CabinetCtrl_IsCheckEnd(), 1);
  for (MainMode m : {MODE_INFO, MODE_START, MODE_GAME, MODE_SELECTOR}) {
    EnterMode(m);
    CabinetCtrl_On();
    Frames(30);
  }
  hardioSetDriverId(1);
  Frames(3);
  CabinetCtrl_Off();
  CabinetCtrl_Turn(0, 1);
  Frames(3);
  EXPECT_EQ(drive_.packetCount, 0u);
  EXPECT_EQ(drive_.pending.size(), 0u);
}

// With the wheel held 10 right of the centre the force climbs by 10 a frame to 160 and stays;
// moving it back towards the centre resets it to 128.
TEST_F(DriveTest, CentringPushesHarderEachFrameTheWheelIsHeldAway) {
  px2_config.CenterOfSteer[0] = 120;
  SetWheel(130);
  Settle();
  Boot(0);
  ASSERT_TRUE(RunUntil([] { return strIni.state == 8; }, 400));
  std::vector<int> forces;
  auto force_of = [](const std::vector<uint8_t>& p) { return p[0] == 0x84 ? (p[1] << 7) | p[2] : -1; };
  size_t seen = Taken();
  auto collect = [&] {
    for (; seen < drive_.packets.size(); ++seen)
      if (force_of(drive_.packets[seen]) >= 0) forces.push_back(force_of(drive_.packets[seen]));
  };
  Frames(6);
  collect();
  EXPECT_EQ(forces, (std::vector<int>{138, 148, 158, 160, 160, 160}));
  forces.clear();
  SetWheel(125);  // 5 right: towards the centre
  Frames(3);
  collect();
  ASSERT_FALSE(forces.empty());
  EXPECT_NE(std::find(forces.begin(), forces.end(), 128), forces.end());
  SetWheel(120);
  ASSERT_TRUE(RunStartUp(20));
  EXPECT_EQ(CabinetCtrl_IsDriverError(), 0);
}

// Budget: four packets a frame; the fifth and later go through the queue and leave at the end of
// the frame, four a frame.
TEST_F(DriveTest, NeverMoreThanFourPacketsAFrame) {
  Boot(0);
  ASSERT_TRUE(RunStartUp());
  ASSERT_TRUE(RunDownload());
  EnterMode(MODE_GAME);
  Frames(3);
  CabinetCtrl_On();
  immediate_.clear();
  flushed_.clear();
  EnterMode(MODE_SELECTOR);  // the return to the centre: seven packets in one frame
  Frame();
  EXPECT_EQ(immediate_.back(), 4);
  EXPECT_EQ(flushed_.back(), 3);
  const std::vector<std::string> last = PacketsFrom(Taken() - 7);
  EXPECT_EQ(last[0], One(0x07, 0, 127));  // 255 - 128
  EXPECT_EQ(last[6], One(0x00, 0, 1));
  // Ten packets at once: four now, then four and two at the ends of the frames.
  strCom.sent_frame = 0;
  const size_t from = Taken();
  for (int i = 0; i < 10; ++i) steerReqSendA(0x0B, i, 4, 0);
  EXPECT_EQ(strCom.sent_frame, 4);
  immediate_.clear();
  flushed_.clear();
  Frames(3);
  EXPECT_EQ(immediate_, (std::vector<int>{4, 0, 0}));
  EXPECT_EQ(flushed_, (std::vector<int>{4, 2, 0}));
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) expected.push_back(One(0x0B, i, 4));
  EXPECT_EQ(PacketsFrom(from), expected);
}

// A full queue refuses the new packet, says so once, and keeps what it holds.
TEST_F(DriveTest, AFullQueueRefusesTheNewPacketOnceAndKeepsTheQueuedOnes) {
  Boot(0);
  ASSERT_TRUE(RunStartUp());
  strCom.sent_frame = 4;
  testing::internal::CaptureStdout();
  int accepted = 0;
  for (int i = 0; i < 600; ++i) accepted += steerReqSendA(0x0B, i & 0x7F, 4, 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(accepted, kDriveQueue - 1);
  EXPECT_EQ(Count(out, "ERROR : MIDI Send Request buffer overflow.\n"), 1u) << out;
  EXPECT_EQ((strCom.wp - strCom.rp + kDriveQueue) % kDriveQueue, kDriveQueue - 1);
  EXPECT_EQ(strCom.packet[strCom.rp][1], 0);  // the oldest is still first
  // Room again: the next packet is taken; a later overflow is said again.
  strIni.state = 12;
  CabinetCtrlMIDI_Server();
  testing::internal::CaptureStdout();
  strCom.sent_frame = 4;
  EXPECT_EQ(steerReqSendA(0x0B, 1, 4, 0), 1);
  for (int i = 0; i < 10; ++i) steerReqSendA(0x0B, 2, 4, 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Count(out, "ERROR : MIDI Send Request buffer overflow.\n"), 1u) << out;
}

// Reply bytes come from outside: each is ready, busy, invalid or a status, and a board count out
// of range never indexes past the two boards.
TEST_F(DriveTest, EveryReplyByteDecodesToAStatusBusyOrInvalid) {
  const struct {
    uint8_t byte, decoded;
  } cases[] = {{0x00, 0}, {0x11, 1}, {0x22, 2}, {0x33, 3}, {0x77, 7}, {0x80, 0}, {0xEE, kDriveBusy},
               {0x08, kDriveInvalid}, {0x12, kDriveInvalid}, {0x5A, kDriveInvalid}, {0xFF, kDriveInvalid},
               {0x19, kDriveInvalid}};
  for (const auto& c : cases) EXPECT_EQ(DriveDecodeReply(c.byte), c.decoded) << int(c.byte);
  for (int b = 0; b < 256; ++b) {
    const uint8_t d = DriveDecodeReply(uint8_t(b));
    EXPECT_TRUE(d <= 7 || d == kDriveBusy || d == kDriveInvalid) << b;
  }
  Boot(3);
  strCtl.boards = 9;  // never more than two replies a packet are read
  hardcomClearRecBuf(0);
  const uint8_t in[5] = {0x11, 0x22, 0x33, 0x00, 0x00};
  scom_ctrl.setRecBuf(0, in, 5);
  uint8_t status[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(CabinetCtrlMIDI_Input(status), 1);
  EXPECT_EQ(status[0], 1);
  EXPECT_EQ(status[1], 2);
  EXPECT_EQ(status[2], 0xAA);
  EXPECT_EQ(hardcomGetRecSize(0), 3u);
}

// After a seat change the new seat's board climbs from the lowest power in five steps of 25
// frames, and the seat lamps change sides.
TEST_F(DriveTest, ASeatChangeRampsTheNewSeatsPowerAndMovesTheLamps) {
  Boot(3, 3, 3);
  ASSERT_TRUE(RunStartUp());
  ASSERT_TRUE(RunDownload());
  hardioSetDriverId(0);
  EnterMode(MODE_GAME);
  Frames(3);
  Settle();
  EXPECT_TRUE(board_->output[0] & LAMP_SEAT0);
  const size_t from = Taken();
  hardioSetDriverId(1);
  Frames(130);
  std::vector<int> powers;
  std::vector<size_t> at;
  for (size_t i = from; i < drive_.packets.size(); ++i) {
    const std::vector<uint8_t>& p = drive_.packets[i];
    if (p[0] == 0xFD && p[3] == 0x03) {
      powers.push_back(p[4]);
      at.push_back(i);
    }
  }
  EXPECT_EQ(powers, (std::vector<int>{16, 32, 48, 64, 80, 96}));
  EXPECT_EQ(testsupport::HexBytes(drive_.packets[from + 1]).substr(0, 17), "8b 20 04 0b 20 04");  // idle seat 0, level 4 rising
  Settle();
  EXPECT_FALSE(board_->output[0] & LAMP_SEAT0);
  EXPECT_TRUE(board_->output[0] & LAMP_SEAT1);
}

TEST_F(DriveTest, ThePowerRampStepsEveryTwentyFiveFrames) {
  Boot(3, 3, 3);
  ASSERT_TRUE(RunStartUp());
  ASSERT_TRUE(RunDownload());
  EnterMode(MODE_GAME);
  Frames(3);
  hardioSetDriverId(1);
  std::vector<int> frames_of_steps;
  for (int f = 0; f < 130; ++f) {
    const size_t before = Taken();
    Frame();
    for (size_t i = before; i < Taken(); ++i)
      if (drive_.packets[i][0] == 0xFD && drive_.packets[i][3] == 0x03) frames_of_steps.push_back(f);
  }
  EXPECT_EQ(frames_of_steps, (std::vector<int>{0, 25, 50, 75, 100, 125}));
}

// The effects: a table of car states and the packet each gives.
TEST_F(DriveTest, CarStatesGiveTheirForcePatterns) {
  Boot(0);
  ASSERT_TRUE(RunStartUp());
  ASSERT_TRUE(RunDownload());
  EnterMode(MODE_GAME);
  Frames(3);
  struct Case {
    const char* what;
    void (*set)(tagEVWORK_CAR*);
    int code, pattern;  // pattern + 16 x direction
  };
  const Case cases[] = {
      {"a new hit on the first bit of a collision record", [](tagEVWORK_CAR* c) { c->coli_box.slot[0].corner_hit[0] = 1; }, 8, 16},
      {"a hit on the fourth bit", [](tagEVWORK_CAR* c) { c->coli_byte = 0x8; }, 9, 0},
      {"a wall rebound on a hard wall, turned left",
       [](tagEVWORK_CAR* c) {
         c->rebound_frames = 30;
         c->wall_contact = 1u << 17;
         c->rebound_dir = -100;
       },
       0, 11 + 16},
      {"a wall rebound on another kind, turned right",
       [](tagEVWORK_CAR* c) {
         c->rebound_frames = 30;
         c->wall_contact = 1u << 6;
         c->rebound_dir = 100;
       },
       2, 0},
      {"rough ground under a front wheel", [](tagEVWORK_CAR* c) { c->wheel_kind[0] = 0x10; }, 12, 0},
      {"rough ground under both at speed",
       [](tagEVWORK_CAR* c) {
         c->wheel_kind[0] = c->wheel_kind[1] = 0x8000;
         c->kmh = 60;
       },
       13, 2},
      {"a kerb under both at speed",
       [](tagEVWORK_CAR* c) {
         c->wheel_kind[0] = c->wheel_kind[1] = 0x2000000;
         c->kmh = 60;
       },
       15, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(static_cast<void*>(Car()), 0, sizeof(tagEVWORK_CAR));
    strCtl.hold = 0;
    strCtl.coli_bits = 0;
    Frames(2);
    const size_t from = Taken();
    c.set(Car());
    Frame();
    std::vector<std::string> sent = PacketsFrom(from);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], One(0x7B, 0, c.pattern));
    EXPECT_EQ(strCtl.code, c.code);
    EXPECT_EQ(strCtl.hold, out_factor_time_tbl[c.code]);
  }
  // A crash motion in progress gives nothing.
  std::memset(static_cast<void*>(Car()), 0, sizeof(tagEVWORK_CAR));
  Frames(10);
  Car()->crash_left = 1.0f;
  Car()->wheel_kind[0] = 0x10;
  const size_t from = Taken();
  Frame();
  for (const std::string& p : PacketsFrom(from)) EXPECT_NE(p.substr(0, 2), "fb") << p;
}

// Road feel: level 10 on a straight run above speed 4, level 4 with gain 1 at a large angle; a
// rising level goes out with rate 2, a falling one with rate 31.
TEST_F(DriveTest, RoadFeelFollowsTheFrontTyresSlipAngle) {
  Boot(0);
  ASSERT_TRUE(RunStartUp());
  ASSERT_TRUE(RunDownload());
  EnterMode(MODE_GAME);
  Car()->kmh = 50;
  Frames(3);
  std::vector<std::string> sent = PacketsFrom(Taken() - 4);
  size_t from = Taken();
  EXPECT_EQ(strCtl.level, 10);
  Car()->front_slip = 3000;  // past 16 degrees
  Frame();
  sent = PacketsFrom(from);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0], One(0x0B, 32, 62));
  EXPECT_EQ(sent[1], One(0x06, 47, 1));
  from = Taken();
  Car()->front_slip = 0;
  Frame();
  sent = PacketsFrom(from);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0], One(0x0B, 80, 4));
  EXPECT_EQ(sent[1], One(0x06, 47, 2));
  // Slow: the factor is the sine of the angle, 0 standing straight.
  Car()->kmh = 2;
  Frame();
  EXPECT_EQ(strCtl.level, 4);
}

TEST_F(DriveTest, ModesChooseCentringRaceOutputOrOff) {
  Boot(0);
  ASSERT_TRUE(RunStartUp());
  ASSERT_TRUE(RunDownload());
  CabinetCtrl_On();
  size_t from = Taken();
  EnterMode(MODE_START);
  Frame();
  EXPECT_EQ(PacketsFrom(from)[0], One(0x00, 0, 1));
  EXPECT_EQ(strCtl.motor_on, 1);
  from = Taken();
  EnterMode(MODE_SELECTOR);
  Frame();
  EXPECT_EQ(PacketsFrom(from)[0], One(0x07, 0, 127));
  from = Taken();
  EnterMode(MODE_INFO);
  Frame();
  EXPECT_EQ(PacketsFrom(from)[0], One(0x00, 0, 0));
  EXPECT_EQ(strCtl.motor_on, 0);
  EXPECT_EQ(strCtl.output_on, 0);
}

// An alarm of a board raises its error (7 to 9 with the board's number) in the attract screens
// only.
TEST_F(DriveTest, ABoardAlarmIsAnErrorInTheAttractScreensOnly) {
  drive_.fault = SIM_DRIVE_FAULT_ALARM;
  drive_.faultBoard = 1;
  drive_.alarm = 2;
  Boot(3);
  ASSERT_TRUE(RunStartUp());
  ASSERT_TRUE(RunDownload());
  EnterMode(MODE_GAME);
  Frames(5);
  EXPECT_EQ(GetErrorCode(), 0);
  testing::internal::CaptureStdout();
  EnterMode(MODE_INFO);
  CabinetCtrl_On();
  hardioSetDriverId(1);  // a seat change sends packets, which the boards answer
  Frames(5);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(GetErrorCode(), 8);
  EXPECT_GE(Count(out, "CabinetCtrlMIDI_Server:"), 1u) << out;
  EXPECT_GE(Count(out, ":SetErrorCode(8 : "), 1u) << out;
}

TEST_F(DriveTest, DisagreeingCountsArePrintedAtOneHundredFiftySends) {
  Boot(0);
  ASSERT_TRUE(RunStartUp());
  ASSERT_TRUE(RunDownload());
  EnterMode(MODE_START);
  Frames(2);
  serve_ = false;  // the board stops answering
  testing::internal::CaptureStdout();
  Frames(160);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Count(out, "MIDI RECV("), 1u) << out;
  EXPECT_NE(out.find("/SEND(15"), std::string::npos) << out;
}

}  // namespace
