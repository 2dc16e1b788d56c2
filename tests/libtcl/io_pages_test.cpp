// INPUT TEST and OUTPUT TEST over the board layer, the simulated JVS board and the chipset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/board/sim_chipset.h"
#include "tests/libtcl/tcl_host_fixture.h"

namespace {

using testsupport::CabinetSwitches;

// Builds the trimmed text of a two-player row. Labels come padded to 11 characters, so the 1P
// state starts at column 12 and the 2P state at 12 + 3 + 5 = 20. ON is padded to three for 1P to
// hold that distance; the last state needs no padding because Trimmed cuts it.
std::string SwitchRow(const char* label, bool p1, bool p2) {
  return std::string(label) + " " + (p1 ? "ON " : "OFF") + "     " + (p2 ? "ON" : "OFF");
}

TEST_F(TclHostTest, InputTestShowsTheSwitchTableAndPlayerOneUpFromTheScript) {
  testsupport::SwitchScript s;
  // Bit 0x20 of the first player byte is UP. The hold must begin after the first Frame, which
  // expects every switch OFF, and within the ten frames run before the row is read again.
  s.Hold(6, 1000, CabinetSwitches{0, {0x20, 0}});
  StartHost(1, 2, s.Text());
  TCL_INPUT_TEST_MENU page;
  d_.test.AddMenu(&page);
  Frame();
  EXPECT_EQ(Trimmed(d_.grid.Row(0)), "INPUT TEST") << d_.grid.Screen();
  EXPECT_EQ(Trimmed(d_.grid.Row(2)), "PLAYER      1P      2P");
  const char* labels[] = {"UP         ", "DOWN       ", "RIGHT      ", "LEFT       ",
                          "ATTACK     ", "JUMP       ", "START      "};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Trimmed(d_.grid.Row(3 + i)), SwitchRow(labels[i], false, false));
  EXPECT_EQ(Trimmed(d_.grid.Row(10)), "SERVICE         OFF");
  EXPECT_EQ(Trimmed(d_.grid.Row(11)), "TEST            OFF");
  EXPECT_EQ(Trimmed(d_.grid.Row(13)), "PRESS TEST AND SERVICE TO EXIT");
  // The states line up under 1P and 2P.
  EXPECT_EQ(d_.grid.Row(3).find("OFF"), d_.grid.Row(2).find("1P"));
  EXPECT_EQ(d_.grid.Row(3).rfind("OFF"), d_.grid.Row(2).find("2P"));
  Frames(10);
  EXPECT_EQ(Trimmed(d_.grid.Row(3)), SwitchRow("UP         ", true, false)) << d_.grid.Screen();
  EXPECT_EQ(Trimmed(d_.grid.Row(4)), SwitchRow("DOWN       ", false, false));
}

TEST_F(TclHostTest, InputTestGivesEachPlayerByteItsRow) {
  StartHost(1);
  TCL_INPUT_TEST_MENU page;
  d_.test.AddMenu(&page);
  Frame();
  struct Case {
    uint8_t bit;
    int row;
  };
  // Rows follow the labels on screen, not bit order: RIGHT is 0x04 on row 5 and LEFT is 0x08 on
  // row 6. Bit 0x40 is left out because it is the service bit, which lights row 10 and is tried
  // after the loops.
  const Case cases[] = {{0x20, 3}, {0x10, 4}, {0x04, 5}, {0x08, 6}, {0x02, 7}, {0x01, 8}, {0x80, 9}};
  for (int player = 0; player < 2; ++player) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "player " << player + 1 << " bit " << int(c.bit));
      CabinetSwitches sw;
      sw.player[player] = c.bit;
      testsupport::PutSwitches(simJvsBusBoard(0), sw);
      Frames(2);
      for (int row = 3; row <= 9; ++row) {
        const std::string text = Trimmed(d_.grid.Row(row));
        const bool p1 = text.substr(12, 3) == "ON ", p2 = text.substr(20) == "ON";
        EXPECT_EQ(p1, row == c.row && player == 0) << text;
        EXPECT_EQ(p2, row == c.row && player == 1) << text;
      }
    }
  }
  // Player 1's service bit is SERVICE, the system byte's bit 7 is TEST.
  testsupport::PutSwitches(simJvsBusBoard(0), CabinetSwitches{0x80, {0x40, 0}});
  Frames(2);
  EXPECT_EQ(Trimmed(d_.grid.Row(10)), "SERVICE         ON");
  EXPECT_EQ(Trimmed(d_.grid.Row(11)), "TEST            ON");
}

TEST_F(TclHostTest, InputTestWithoutASecondPlayerOrWithoutNodesShowsAMessageAndTestLeaves) {
  struct Case {
    const char* name;
    int boards, players;
    const char* message;
  };
  for (const Case& c : {Case{"one player", 1, 1, "NO 2PLAYER"}, Case{"no board", 0, 2, "NO JVS NODE"}}) {
    SCOPED_TRACE(c.name);
    StartHost(c.boards, c.players);
    TCL_INPUT_TEST_MENU page;
    tcltest::Driver d;
    d.test.AddMenu(&page);
    d.Frame(0);
    EXPECT_EQ(Trimmed(d.grid.Row(2)), c.message) << d.grid.Screen();
    EXPECT_EQ(d.grid.Find("1P"), nullptr);
    EXPECT_EQ(d.grid.Find("UP "), nullptr);
    EXPECT_EQ(Trimmed(d.grid.Row(4)), "PRESS TEST TO EXIT");
    EXPECT_EQ(d.Press(tcltest::kTest), 0);
    // The host is started once per case, so each turn shuts it down and unplugs its boards;
    // otherwise a board from the first case could still be there for the no board case.
    ArcadeExit();
    simJvsBusUnplug();
  }
}

TEST(TclInputTest, MissingOrBrokenAggregatesShowNoJvsNode) {
  struct Case {
    const char* name;
    int nodes;
    bool buffers;
  };
  AM_JVS_REQ req{};
  AM_JVS_ACK ack{};
  for (const Case& c : {Case{"no aggregate", -1, true}, Case{"node count 40", 40, true},
                        Case{"negative count", -3, true}, Case{"no buffers", 1, false}}) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TCL_DATA> data;
    // -1 marks the case that builds no TCL_DATA at all, which is why the negative count case uses
    // -3. The page is not handed the data; it has to find the aggregate, or its absence, by
    // itself.
    if (c.nodes != -1) {
      data = std::make_unique<TCL_DATA>();
      data->m_JvsContext.m_NodeCount = c.nodes;
      data->m_JvsContext.m_NodeInfo[0].NodeFunctionInfo.sw_in = {1, 2, 13};
      data->m_JvsContext.m_pJvsRequest[0] = c.buffers ? &req : nullptr;
      data->m_JvsContext.m_pJvsAcknowledge[0] = c.buffers ? &ack : nullptr;
    }
    TCL_INPUT_TEST_MENU page;
    tcltest::Driver d;
    d.test.AddMenu(&page);
    d.Frame(0);
    d.Frame(0);
    EXPECT_EQ(Trimmed(d.grid.Row(2)), "NO JVS NODE") << d.grid.Screen();
    page.GetInput();  // never reads through what is missing
    EXPECT_EQ(page.m_bTest, 0);
  }
}

// Which frames leave the page in the switch table: TEST alone stays; SERVICE with TEST leaves on
// the first frame after one of them is released.
TEST_F(TclHostTest, InputTestLeavesOnlyWhenServiceAndTestMeetAndOneIsReleased) {
  StartHost(1);
  const uint32_t S = tcltest::kService, T = tcltest::kTest;
  struct Case {
    const char* name;
    std::vector<uint32_t> words;  // from the frame after entering
    int leavesAt;                 // index of the frame whose tick leaves (-1: stays)
  };
  // Indexes count from 0 at the first word, after the entry frame. In the second case both
  // switches are down at 2, 3 and 4, and TEST is released at 5, where Frame returns 0; the loop
  // stops there and the last word is not used.
  const Case cases[] = {
      {"TEST alone", {T, 0, T, T, 0, 0}, -1},
      {"SERVICE held, TEST pressed", {S, S, S | T, S | T, S | T, S, 0}, 5},
      {"both pressed in one frame, TEST released first", {S | T, S | T, S, S}, 2},
      {"both pressed in one frame, both released", {S | T, 0, 0}, 1},
      {"TEST held, SERVICE pressed", {T, T | S, T, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCL_INPUT_TEST_MENU page;
    tcltest::Driver d;
    d.test.AddMenu(&page);
    d.Frame(0);
    int left = -1;
    for (size_t i = 0; i < c.words.size() && left < 0; ++i) {
      if (d.Frame(c.words[i]) == 0) left = static_cast<int>(i);
    }
    EXPECT_EQ(left, c.leavesAt);
  }
}

TEST_F(TclHostTest, InputTestShowsTestAloneAsOnAndPushSwitchesWithoutJvsAnswers) {
  StartHost(1);
  TCL_INPUT_TEST_MENU page;
  d_.test.AddMenu(&page);
  Frame();
  testsupport::PutSwitches(simJvsBusBoard(0), CabinetSwitches{0x80, {0, 0}});
  Frame(tcltest::kTest);
  Frame(tcltest::kTest);
  EXPECT_EQ(d_.test.GetMenuCount(), 1);
  EXPECT_EQ(Trimmed(d_.grid.Row(11)), "TEST            ON") << d_.grid.Screen();

  // JVS answers silenced: the main board's push switches still light SERVICE and TEST.
  SIM_JVS_BOARD* board = simJvsBusBoard(0);
  board->fault = SIM_JVS_FAULT_SILENT;
  board->faultCount = -1;
  // The system and player bytes are zero, so SERVICE can turn ON only through the third value.
  // TEST was already ON before this, so the loop below waits for the SERVICE row, which is the one
  // that has to change.
  testsupport::PutSwitches(board, CabinetSwitches{0, {0, 0}, 0x03});
  Frames(3);
  for (int i = 0; i < 2 && Trimmed(d_.grid.Row(10)) != "SERVICE         ON"; ++i) Frames(10);
  EXPECT_EQ(Trimmed(d_.grid.Row(10)), "SERVICE         ON") << d_.grid.Screen();
  EXPECT_EQ(Trimmed(d_.grid.Row(11)), "TEST            ON");
}

TEST(TclInputSwitchItem, CaptionFormsAndBinding) {
  int32_t a = 0, b = 1;
  TCL_INPUT_SWITCH_ITEM two("UP         ", 2);
  EXPECT_STREQ(two.GetCaption(), "UP         ");
  EXPECT_EQ(two.SetSwitchStatusPointer(1, &a), 1);
  EXPECT_STREQ(two.GetCaption(), "UP         ");  // one of two bound: the label alone
  // Slots are numbered from 1 to the switch count, so 3 and 0 are refused with 0 and nothing is
  // bound; the caption needs slot 2 as well before it shows states.
  EXPECT_EQ(two.SetSwitchStatusPointer(3, &b), 0);
  EXPECT_EQ(two.SetSwitchStatusPointer(0, &b), 0);
  EXPECT_EQ(two.SetSwitchStatusPointer(2, &b), 1);
  EXPECT_STREQ(two.GetCaption(), "UP          OFF     ON ");
  TCL_INPUT_SWITCH_ITEM one("TEST       ", 1);
  one.SetSwitchStatusPointer(1, &b);
  // A single switch writes its state at column 16, midway between the player columns 12 and 20,
  // and the caption still keeps the 23 characters of the two-switch form.
  EXPECT_STREQ(one.GetCaption(), "TEST            ON     ");
  EXPECT_EQ(one.IsCursorAvailable(), 0);
}

// LED bits of the GPIO level register (active low): LED 1 bit 19, LED 2 bit 20.
bool LedLit(int led) {
  // Reading the simulated register instead of m_LedOut shows that the page's value reached the
  // port. led must be 1 or 2: LED 2 gives 18 + 2 = bit 20, and a 0 there means lit.
  return (simChipsetPortRead32(kSimChipsetGpioBase + 0x0C) & (1u << (18 + led))) == 0;
}

TEST_F(TclHostTest, OutputTestTogglesEachLedAndLeavesThemOff) {
  StartHost(1);
  TCL_OUTPUT_TEST_MENU page;
  d_.test.AddMenu(&page);
  Frame();
  EXPECT_EQ(Trimmed(d_.grid.Row(2)), "SECURTY BOARD LED1     OFF") << d_.grid.Screen();
  EXPECT_EQ(Trimmed(d_.grid.Row(3)), "SECURTY BOARD LED2     OFF");
  // The arrows of the LED rows and of EXIT stand in one column.
  EXPECT_EQ(d_.grid.Row(4).find("->EXIT"), d_.grid.Row(2).find("SECURTY") - 2);
  Press(tcltest::kService);  // EXIT round to LED1
  Press(tcltest::kService);  // LED2
  Press(tcltest::kTest);
  // m_LedOut holds LED 1 in bit 0 and LED 2 in bit 1, so LED 2 alone is 2 and both together are 3.
  EXPECT_EQ(page.m_LedOut, 2);
  EXPECT_TRUE(LedLit(2));
  Press(tcltest::kTest);
  EXPECT_EQ(page.m_LedOut & 2, 0);
  EXPECT_FALSE(LedLit(2));
  Press(tcltest::kTest);  // LED2 on again
  Press(tcltest::kUp);
  Press(tcltest::kTest);  // LED1 on: LED2 stays on
  EXPECT_EQ(page.m_LedOut, 3);
  EXPECT_TRUE(LedLit(1));
  EXPECT_TRUE(LedLit(2));
  EXPECT_EQ(Trimmed(d_.grid.Row(2)), "->SECURTY BOARD LED1     ON");
  Press(tcltest::kService);
  Press(tcltest::kService);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Press(tcltest::kTest), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "TCL_OUTPUT_TEST_MENU::OnExit\n");
  EXPECT_EQ(page.m_LedOut, 0);
  EXPECT_FALSE(LedLit(1));
  EXPECT_FALSE(LedLit(2));
  // Both LEDs are set from outside the page, so the dark LEDs after the next frame prove that
  // entering the page clears them, and not just leaving it.
  amDipswSetLed(3);
  d_.test.AddMenu(&page);
  Frame();
  EXPECT_FALSE(LedLit(1));
  EXPECT_FALSE(LedLit(2));
}

}  // namespace
