// GAMETEST's inputs: the switch-event word from the three bytes, and the JVS context filled from
// the board layer's nodes (never more than the context holds).
#include <gtest/gtest.h>

#include <cstring>

#include "cabinet/arcade.h"
#include "tools/demofw/demofw.h"

namespace {

TEST(GameTest, EventWordFromPlayerOnePushSwitchesAndSystemByte) {
  struct Case {
    uint8_t p1, push, sys;
    // Each of the first rows sets a single input bit. SERVICE can come from two sources and TEST
    // from three, and any one of them is enough. The last row sets them all together and gets all
    // six events, 0x3F.
    TCL_EVENT want;
  } cases[] = {
      {0x04, 0, 0, 1u << 0},  {0x08, 0, 0, 1u << 1},  {0x10, 0, 0, TCL_EVENT_SW_DOWN},
      {0x20, 0, 0, TCL_EVENT_SW_UP},
      {0x40, 0, 0, TCL_EVENT_SW_SERVICE},  {0, 0x02, 0, TCL_EVENT_SW_SERVICE},
      {0x02, 0, 0, TCL_EVENT_SW_TEST},     {0, 0x01, 0, TCL_EVENT_SW_TEST},
      {0, 0, 0x80, TCL_EVENT_SW_TEST},
      {0x81, 0xFC, 0x7F, 0},  // start, push 1, other push switches and system bits: no event
      {0xFF, 0x03, 0x80, 0x3F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GAMETEST::EventWord(c.p1, c.push, c.sys), c.want)
        << std::hex << int(c.p1) << " " << int(c.push) << " " << int(c.sys);
  }
}

TEST(GameTest, JvsContextTakesTheNodesUpToItsThirtyOne) {
  struct Case {
    // The count is held between 0 and 31: 32 and 100000 both give 31, and -5 gives 0.
    int count, want;
  } cases[] = {{0, 0}, {2, 2}, {31, 31}, {32, 31}, {100000, 31}, {-5, 0}};
  for (const Case& c : cases) {
    std::memset(&ArcadeContext, 0, sizeof ArcadeContext);
    ArcadeContext.m_JvsNodeCount = c.count;
    ArcadeContext.m_JvsNode[1].Address = 2;
    std::strcpy(ArcadeContext.m_JvsNode[1].NodeInfo.IoId, "SECOND NODE");
    // The constructor copies from the board layer, so ArcadeContext has to be filled before this
    // line.
    GAMETEST mode;
    ASSERT_EQ(TCL_DATA::m_this, &mode.m_Data);
    const TCL_JVS_CONTEXT& jvs = mode.m_Data.m_JvsContext;
    EXPECT_EQ(jvs.m_NodeCount, c.want) << c.count;
    if (c.want >= 2) {
      EXPECT_STREQ(jvs.m_NodeInfo[1].IoId, "SECOND NODE");
      // The request and acknowledge are pointers into the board layer's own node, not copies, so
      // ArcadeContext must outlive their use.
      EXPECT_EQ(jvs.m_pJvsRequest[1], &ArcadeContext.m_JvsNode[1].Req);
      EXPECT_EQ(jvs.m_pJvsAcknowledge[1], &ArcadeContext.m_JvsNode[1].Ack);
    }
    EXPECT_EQ(mode.m_Data.m_SwitchData.m_pPushSwData, &ArcadeContext.m_PushswData.Now);
    EXPECT_EQ(mode.m_Test.GetTopMenu(), &mode.m_Menu);
    EXPECT_EQ(mode.IsDone(), 0);
  }
  // ArcadeContext is global; clearing it keeps the last case's node count from reaching other
  // tests.
  std::memset(&ArcadeContext, 0, sizeof ArcadeContext);
}

}  // namespace
