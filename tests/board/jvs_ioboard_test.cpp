// The simulated I/O board seen through the JVS library: inputs fed by the input script and the
// keyboard arrive in the answer functions on the frames they are meant for; coin decrements and
// outputs are carried out and logged; the function report satisfies the game's node check.
#include <GL/freeglut.h>

#include <cstdlib>
#include <string>

#include "tests/board/jvs_fixture.h"
#include "testsupport/temp_dir.h"

namespace {

struct FrameView {
  uint8_t system = 0;
  uint8_t p1[2] = {};
  uint8_t p2[2] = {};
  uint8_t analogHigh[8] = {};
  uint16_t coin[2] = {};   // counters, condition bits removed
};

uint16_t BigEndian(uint16_t asTheyStand) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&asTheyStand);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

class JvsBoard : public JvsTest {
 protected:
  // One frame's poll of node 1, as the game's board layer makes it.
  FrameView PollFrame() {
    AM_JVS_REQ req;
    AM_JVS_ACK ack;
    amJvspClearPacket(&req, 1);
    amJvspReqSwInput(&req, 2, 2);
    amJvspReqAnalogInput(&req, 8);
    amJvspReqCoinInput(&req, 2);
    FrameView v;
    EXPECT_EQ(Exchange(req, ack), 0);
    EXPECT_EQ(amJvspAckSwInput(&req, &ack, 0xFF, 1, &v.system), 0);
    EXPECT_EQ(amJvspAckSwInput(&req, &ack, 0, 2, v.p1), 0);
    EXPECT_EQ(amJvspAckSwInput(&req, &ack, 1, 2, v.p2), 0);
    for (uint8_t c = 0; c < 8; ++c) {
      uint16_t w = 0;
      EXPECT_EQ(amJvspAckAnalogInput(&req, &ack, c, &w), 0);
      v.analogHigh[c] = static_cast<uint8_t>(BigEndian(w) >> 8);
    }
    for (uint8_t s = 0; s < 2; ++s) {
      uint16_t w = 0;
      EXPECT_EQ(amJvspAckCoinInput(&req, &ack, static_cast<uint8_t>(s + 1), &w), 0);
      v.coin[s] = BigEndian(w) & 0x3FFF;
    }
    return v;
  }

  int Send(const AM_JVS_REQ& req, AM_JVS_ACK& ack) { return Exchange(req, ack); }
};

TEST_F(JvsBoard, ScriptedInputsArriveOnTheirFrames) {
  platform::InputScript script;
  std::string error;
  ASSERT_TRUE(script.Parse(
      "0-9   0\n"
      "2     0x10                     # player 1 start\n"
      "4-5   0x8000004   9=255        # TEST and shift up, full throttle\n"
      "6     0   8=-127  10=128  coin1=2\n"
      "7     0   0=50    coin2=1  coin1=1\n",
      &error))
      << error;
  ASSERT_EQ(StartBus(1), 0);
  simJvsInputAttach(simJvsBusBoard(0), &script);

  for (uint32_t f = 0; f < 10; ++f) {
    ASSERT_EQ(simJvsInputFrame(), f);
    const FrameView v = PollFrame();
    const bool test = f == 4 || f == 5;
    EXPECT_EQ(v.system, test ? 0x80 : 0x00) << "frame " << f;
    EXPECT_EQ(v.p1[0], f == 2 ? 0x80 : 0x00) << "frame " << f;
    EXPECT_EQ(v.p1[1], 0x00) << "frame " << f;
    EXPECT_EQ(v.p2[0], test ? 0x20 : 0x00) << "frame " << f;
    EXPECT_EQ(v.analogHigh[1], test ? 177 : 72) << "frame " << f;
    EXPECT_EQ(v.analogHigh[0], f == 6 ? 40 : f == 7 ? 166 : 128) << "frame " << f;
    EXPECT_EQ(v.analogHigh[2], f == 6 ? 125 : 72) << "frame " << f;
    EXPECT_EQ(v.coin[0], f < 6 ? 0 : f == 6 ? 2 : 3) << "frame " << f;
    EXPECT_EQ(v.coin[1], f < 7 ? 0 : 1) << "frame " << f;
  }

  // The game takes the coins back off the counter.
  AM_JVS_REQ dec;
  AM_JVS_ACK ack;
  amJvspClearPacket(&dec, 1);
  amJvspReqCoinDecrement(&dec, 1, 2);
  ASSERT_EQ(Send(dec, ack), 0);
  EXPECT_EQ(amJvspAckCoinDecrement(&dec, &ack), 0);
  const SIM_JVS_BOARD* b = simJvsBusBoard(0);
  ASSERT_EQ(b->coinLogCount, 1);
  EXPECT_EQ(b->coinLog[0].slot, 1);
  EXPECT_EQ(b->coinLog[0].amount, 2);
  EXPECT_EQ(b->coinLog[0].before, 3);
  EXPECT_EQ(PollFrame().coin[0], 1);
}

// The environment's script of a linked cabinet (RACER_INPUT_SCRIPT_FROM=link) gives nothing until
// the link came up and then starts at its frame 0, one that counts from INFO (=info) likewise from
// the first INFO screen; the other event, or a second report of its own, changes nothing, and
// without the setting the script counts from the first poll and ignores both.
TEST_F(JvsBoard, AScriptWaitingForTheLinkOrInfoStartsWhenItComes) {
  testsupport::TempDir dir;
  setenv("RACER_INPUT_SCRIPT", dir.Write("script.txt", "0 0x10\n1 0 coin1=1\n").c_str(), 1);
  struct Case {
    const char* from;  // null: unset
    void (*event)();
    void (*other)();
  } cases[] = {{"link", simJvsInputLinkUp, simJvsInputInfoShown},
               {"info", simJvsInputInfoShown, simJvsInputLinkUp},
               {nullptr, simJvsInputLinkUp, simJvsInputInfoShown}};
  for (const Case& c : cases) {
    const bool waits = c.from != nullptr;
    SCOPED_TRACE(waits ? c.from : "counting from the first poll");
    if (waits) {
      setenv("RACER_INPUT_SCRIPT_FROM", c.from, 1);
    } else {
      unsetenv("RACER_INPUT_SCRIPT_FROM");
    }
    platform::ResetInputScriptFromEnv();
    ASSERT_EQ(StartBus(1), 0);
    simJvsInputAttach(simJvsBusBoard(0), nullptr);
    std::vector<FrameView> polls;
    for (int i = 0; i < 2; ++i) polls.push_back(PollFrame());
    c.other();
    polls.push_back(PollFrame());
    c.event();
    for (int i = 0; i < 3; ++i) polls.push_back(PollFrame());
    c.event();
    polls.push_back(PollFrame());
    // The poll that gets the script's frame 0 (the start button) and frame 1 (the coin).
    const size_t first = waits ? 3 : 0;
    for (size_t i = 0; i < polls.size(); ++i) {
      EXPECT_EQ(polls[i].p1[0], i == first ? 0x80 : 0x00) << "poll " << i;
      EXPECT_EQ(polls[i].coin[0], i > first ? 1 : 0) << "poll " << i;
    }
    EXPECT_EQ(simJvsInputFrame(), waits ? 4u : 7u);
    amJvsExit();
    amLibExit();
    simJvsBusUnplug();
  }
  unsetenv("RACER_INPUT_SCRIPT");
  unsetenv("RACER_INPUT_SCRIPT_FROM");
  platform::ResetInputScriptFromEnv();
}

TEST_F(JvsBoard, KeyboardFeedsTheBoardWhileKeysAreHeld) {
  ASSERT_EQ(StartBus(1), 0);
  simJvsInputAttach(simJvsBusBoard(0), nullptr);  // no script named by the environment here
  platform::KeyboardSetSwitch(0x10 | 0x100, true);
  platform::KeyboardSetVolume(8, 127, true);
  platform::KeyboardSetVolume(9, 255, true);
  platform::KeyboardInsertCoin(2);
  platform::KeyboardInsertCoin(2);
  FrameView v = PollFrame();
  EXPECT_EQ(v.p1[0], 0x80 | 0x02);
  EXPECT_EQ(v.analogHigh[0], 216);
  EXPECT_EQ(v.analogHigh[1], 177);
  EXPECT_EQ(v.coin[1], 2);
  // Focus lost: keys count as released; coins already dropped stay in the counter.
  platform::KeyboardReleaseAll();
  v = PollFrame();
  EXPECT_EQ(v.p1[0], 0);
  EXPECT_EQ(v.analogHigh[0], 128);
  EXPECT_EQ(v.analogHigh[1], 72);
  EXPECT_EQ(v.coin[1], 2);

  // The window's keys: both arrows down steer the way pressed last; the coin key drops one coin
  // per press, not per frame it is held.
  simJvsKeyboard(GLUT_KEY_LEFT, true, true);
  simJvsKeyboard(GLUT_KEY_RIGHT, true, true);
  simJvsKeyboard(GLUT_KEY_DOWN, true, true);
  simJvsKeyboard('5', false, true);
  simJvsKeyboard('a', false, true);
  v = PollFrame();
  EXPECT_EQ(v.analogHigh[0], 216);
  EXPECT_EQ(v.analogHigh[2], 177);
  EXPECT_EQ(v.coin[0], 1);
  EXPECT_EQ(v.p2[0], 0x20);
  simJvsKeyboard(GLUT_KEY_RIGHT, true, false);
  v = PollFrame();
  EXPECT_EQ(v.analogHigh[0], 40);
  EXPECT_EQ(v.coin[0], 1);
  simJvsKeyboard(GLUT_KEY_LEFT, true, false);
  simJvsKeyboard(GLUT_KEY_DOWN, true, false);
  simJvsKeyboard('5', false, false);
  simJvsKeyboard('a', false, false);
  v = PollFrame();
  EXPECT_EQ(v.analogHigh[0], 128);
  EXPECT_EQ(v.analogHigh[2], 72);
  EXPECT_EQ(v.p2[0], 0);
}

// A tap shorter than a frame: the key goes down and up again between two polls (both events
// come in one batch of window events). The press reaches the next poll, and that one only.
TEST_F(JvsBoard, AKeyTappedBetweenTwoPollsReachesTheNextPollOnce) {
  ASSERT_EQ(StartBus(1), 0);
  simJvsInputAttach(simJvsBusBoard(0), nullptr);
  PollFrame();
  platform::KeyboardSetSwitch(0x10, true);   // START
  platform::KeyboardSetSwitch(0x10, false);
  platform::KeyboardSetSwitch(0x4, true);    // TEST
  platform::KeyboardSetSwitch(0x4, false);
  simJvsKeyboard('9', false, true);          // SERVICE
  simJvsKeyboard('9', false, false);
  FrameView v = PollFrame();
  EXPECT_EQ(v.p1[0], 0x80 | 0x40);
  EXPECT_EQ(v.system, 0x80);
  v = PollFrame();
  EXPECT_EQ(v.p1[0], 0);
  EXPECT_EQ(v.system, 0);
  // A key held across polls stays on until it is let go.
  platform::KeyboardSetSwitch(0x10, true);
  EXPECT_EQ(PollFrame().p1[0], 0x80);
  EXPECT_EQ(PollFrame().p1[0], 0x80);
  platform::KeyboardSetSwitch(0x10, false);
  EXPECT_EQ(PollFrame().p1[0], 0);
}

TEST_F(JvsBoard, OutputsAndAwkwardValuesCrossTheBus) {
  ASSERT_EQ(StartBus(1), 0);
  SIM_JVS_BOARD* b = simJvsBusBoard(0);
  // Values that must be escaped on their way back.
  b->coin[0] = 0xE0;
  b->coin[1] = 0x10D0;
  b->analog[3] = 0xD000;
  b->analog[4] = 0xE0C0;
  const FrameView v = PollFrame();
  EXPECT_EQ(v.coin[0], 0xE0);
  EXPECT_EQ(v.coin[1], 0x10D0);
  EXPECT_EQ(v.analogHigh[3], 0xD0);
  EXPECT_EQ(v.analogHigh[4], 0xE0);

  // Lamps: each general-output write counts; the log keeps the changes.
  AM_JVS_ACK ack;
  for (uint8_t lamp : {uint8_t{0x84}, uint8_t{0x84}, uint8_t{0x00}}) {
    AM_JVS_REQ out;
    amJvspClearPacket(&out, 1);
    amJvspReqGeneralOutput1(&out, 1, &lamp);
    ASSERT_EQ(Send(out, ack), 0);
    EXPECT_EQ(amJvspAckGeneralOutput1(&out, &ack), 0);
  }
  EXPECT_EQ(b->outputWrites, 3u);
  ASSERT_EQ(b->outputLogCount, 2);
  EXPECT_EQ(b->outputLog[0].bytes[0], 0x84);
  EXPECT_EQ(b->outputLog[1].bytes[0], 0x00);
  EXPECT_EQ(b->outputLog[1].seq, 3u);

  // More output bytes than the board has outputs for, a slot it does not have.
  AM_JVS_REQ bad;
  amJvspClearPacket(&bad, 1);
  const uint8_t two[2] = {0xFF, 0xFF};
  amJvspReqGeneralOutput1(&bad, 2, two);
  amJvspReqCoinDecrement(&bad, 3, 1);
  ASSERT_EQ(Send(bad, ack), 0);
  EXPECT_EQ(amJvspAckGeneralOutput1(&bad, &ack), AM_JVS_STATUS_ERR_REPORT);
  EXPECT_EQ(amJvspAckCoinDecrement(&bad, &ack), AM_JVS_STATUS_ERR_REPORT);
  EXPECT_EQ(b->output[0], 0x00);
  EXPECT_EQ(b->coinLogCount, 0);

  // A reset puts the outputs out and forgets the address.
  b->output[0] = 0x80;
  AM_JVS_REQ reset;
  amJvspClearPacket(&reset, 0xFF);
  amJvspReqReset(&reset);
  ASSERT_EQ(amJvsSendRequest(&reset), 0);
  EXPECT_EQ(Poll(reset, ack), AM_JVS_STATUS_ERR_ACK);  // nobody answers a reset
  EXPECT_EQ(b->output[0], 0x00);
  EXPECT_EQ(b->address, 0);
  EXPECT_EQ(simJvsBusSense(), 3u);
}

TEST_F(JvsBoard, FunctionReportMeetsTheCabinetCheck) {
  ASSERT_EQ(StartBus(1), 0);
  AM_JVS_REQ req;
  AM_JVS_ACK ack;
  amJvspClearPacket(&req, 1);
  amJvspReqIoId(&req);
  amJvspReqNodeInfo(&req);
  const uint8_t mainId[] = "RACER;PC";
  amJvspReqMainId(&req, mainId, sizeof mainId);
  ASSERT_EQ(Exchange(req, ack), 0);
  AM_JVS_NODE_INFO info;
  ASSERT_EQ(amJvspAckIoId(&req, &ack, info.IoId), 0);
  ASSERT_EQ(amJvspAckNodeInfo(&req, &ack, &info), 0);
  EXPECT_EQ(amJvspAckMainId(&req, &ack), 0);
  EXPECT_STREQ(simJvsBusBoard(0)->mainId, "RACER;PC");
  const AM_JVS_NODE_FUNCTION_INFO& f = info.NodeFunctionInfo;
  // What the game demands of its first node: 2 players of 12 switches, 8 analog channels,
  // 6 general outputs; and the two coin slots it counts credits from.
  EXPECT_TRUE(f.sw_in.bAvailable);
  EXPECT_GE(f.sw_in.Player, 2);
  EXPECT_GE(f.sw_in.Button, 12);
  EXPECT_GE(f.analog_in.Channel, 8);
  EXPECT_GE(f.general_driver.Slot, 6);
  EXPECT_EQ(f.coin_in.Slot, 2);
  EXPECT_EQ(info.CommandRevision, 0x13);
  EXPECT_EQ(info.JvRevision, 0x30);
  EXPECT_EQ(info.TransVersion, 0x10);
}

TEST(JvsInput, RawValuesInvertTheGamesScale) {
  // The game's steering scale: dead zone 5 around the centre, 83 steps to full lock. 83 steps
  // cannot give all 127 values: those the scale can give come back exactly, the others as a
  // neighbour.
  for (int v = -127; v <= 127; ++v) {
    const int d = simJvsInputRawAnalog(0, v) - 128;
    int m = (d < 0 ? -d : d) - 5;
    m = m < 0 ? 0 : (m > 83 ? 83 : m);
    const int back = (d < 0 ? -1 : 1) * (m * 255 / 166);
    bool reachable = false;
    for (int k = 0; k <= 83; ++k) reachable |= k * 255 / 166 == (v < 0 ? -v : v);
    if (reachable)
      EXPECT_EQ(back, v);
    else
      EXPECT_LE(std::abs(back - v), 1) << v;
  }
  EXPECT_EQ(simJvsInputRawAnalog(4, 500), 216);
  EXPECT_EQ(simJvsInputRawAnalog(4, -500), 40);
  // Pedals: rest and full travel, rising in between.
  EXPECT_EQ(simJvsInputRawAnalog(1, 0), 72);
  EXPECT_EQ(simJvsInputRawAnalog(1, 255), 177);
  EXPECT_EQ(simJvsInputRawAnalog(2, -3), 72);
  for (int v = 1; v <= 255; ++v) EXPECT_GE(simJvsInputRawAnalog(1, v), simJvsInputRawAnalog(1, v - 1));
}

TEST(JvsInput, ScriptCoinsAreEventsOfTheFirstFrame) {
  platform::InputScript script;
  std::string error;
  ASSERT_TRUE(script.Parse("5-9 0 coin1=1\n5 0 coin1=2 coin2=255 9=10\n", &error)) << error;
  EXPECT_EQ(script.At(5).coins[0], 3);
  EXPECT_EQ(script.At(5).coins[1], 255);
  EXPECT_EQ(script.At(6).coins[0], 0);
  EXPECT_EQ(script.At(5).channel_mask, 1u << 9);
  EXPECT_EQ(script.At(6).channel_mask, 0u);
  for (const char* bad : {"0 0 coin3=1", "0 0 coin1=0", "0 0 coin1=256", "0 0 coin1=x", "0 0 coin=1"}) {
    EXPECT_FALSE(script.Parse(bad, &error)) << bad;
    EXPECT_NE(error.find("coin"), std::string::npos) << error;
  }
}

}  // namespace
