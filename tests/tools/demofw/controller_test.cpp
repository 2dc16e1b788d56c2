// The mode controller in the board-less build, over this program's own DEMOMODE: modes served
// every frame, the mode switch and its lines, the frame count, the first request kept.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cabinet/arcade.h"
#include "testsupport/gl_env.h"
#include "tools/demofw/demofw.h"

namespace {

// What the test's DEMOMODE does in its Server, and what happened to the modes.
struct ModeLog {
  int built = 0;
  int served = 0;
  int destroyed = 0;
  bool no_memory = false;  // NewDemoMode finds no memory
  std::function<void(CHILD*)> server;
};
ModeLog g_log;

}  // namespace

class DEMOMODE : public CHILD {
 public:
  DEMOMODE() { ++g_log.built; }
  ~DEMOMODE() override { ++g_log.destroyed; }
  void Server() override {
    ++g_log.served;
    if (g_log.server) g_log.server(this);
  }
};

CHILD* NewDemoMode() { return g_log.no_memory ? nullptr : new DEMOMODE; }

namespace {

class ModeCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override { g_log = ModeLog(); }
  void TearDown() override { g_log = ModeLog(); }

  // One frame with the text written to standard output.
  std::string Frame(MODECTRL& ctrl) {
    ::testing::internal::CaptureStdout();
    ctrl.OnTick();
    ctrl.OnRender();
    ctrl.OnIdle();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST(Child, SetNextModeKeepsTheFirstRequest) {
  CHILD c;
  EXPECT_EQ(c.IsDone(), 0);
  EXPECT_EQ(c.GetNextMode(), 0);
  c.SetNextMode(MD_GAMETEST);
  c.SetNextMode(MD_DEMO);
  EXPECT_EQ(c.IsDone(), 1);
  EXPECT_EQ(c.GetNextMode(), MD_GAMETEST);
}

TEST_F(ModeCtrlTest, AModeThatIsNotDoneIsServedEveryFrameAndFramesCount) {
  MODECTRL ctrl;
  EXPECT_EQ(MODECTRL::m_this, &ctrl);
  EXPECT_EQ(ctrl.m_pChild, nullptr);
  ctrl.OnInit();
  for (int i = 0; i < 5; ++i) Frame(ctrl);
  EXPECT_EQ(g_log.built, 1);
  EXPECT_EQ(g_log.served, 5);
  EXPECT_EQ(ctrl.m_Frame, 5u);
  EXPECT_FALSE(ctrl.IsDone());
  // The board-less build never starts the board layer.
  EXPECT_EQ(ArcadeContext.m_amLibInit, 0);
  EXPECT_EQ(ArcadeContext.m_JvsNodeCount, 0);
}

TEST_F(ModeCtrlTest, ModeDoneWithOneIsReplacedInTheSameFrameAndServedInTheNext) {
  MODECTRL ctrl;
  g_log.server = [](CHILD* c) {
    if (g_log.served == 1) c->SetNextMode(MD_DEMO);
  };
  const std::string out = Frame(ctrl);
  EXPECT_NE(out.find("MODECTRL::OnRender MD_DEMO\n"), std::string::npos) << out;
  EXPECT_EQ(g_log.built, 2);
  EXPECT_EQ(g_log.destroyed, 1);
  EXPECT_EQ(g_log.served, 1);
  ASSERT_NE(ctrl.m_pChild, nullptr);
  EXPECT_FALSE(ctrl.m_pChild->IsDone());
  Frame(ctrl);
  EXPECT_EQ(g_log.served, 2);
  EXPECT_EQ(ctrl.m_Frame, 2u);
}

TEST_F(ModeCtrlTest, EveryOtherNumberFinishesTheControllerAndCountsThatFrameOnly) {
  for (int32_t next : {int32_t{MD_EXIT}, 3, -1, 0x7FFFFFFF}) {
    g_log = ModeLog();
    MODECTRL ctrl;
    // Two requests in one frame: the first one counts.
    g_log.server = [next](CHILD* c) {
      if (g_log.served == 3) {
        c->SetNextMode(next);
        c->SetNextMode(MD_DEMO);
      }
    };
    std::string out;
    for (int i = 0; i < 6; ++i) out += Frame(ctrl);
    EXPECT_NE(out.find("MODECTRL::OnRender MD_EXIT\n"), std::string::npos) << next << out;
    EXPECT_EQ(out.find("MODECTRL::OnRender MD_DEMO"), std::string::npos) << next;
    EXPECT_TRUE(ctrl.IsDone()) << next;
    EXPECT_EQ(ctrl.m_Frame, 3u) << next;
    EXPECT_EQ(g_log.served, 3) << next;
    EXPECT_EQ(g_log.built, 1) << next;
    EXPECT_EQ(g_log.destroyed, 1) << next;
    EXPECT_EQ(ctrl.m_pChild, nullptr) << next;
  }
}

TEST_F(ModeCtrlTest, NoMemoryForTheNextModeFinishesTheControllerWithOneLine) {
  MODECTRL ctrl;
  g_log.server = [](CHILD* c) {
    g_log.no_memory = true;
    c->SetNextMode(MD_DEMO);
  };
  const std::string out = Frame(ctrl);
  EXPECT_EQ(out, "MODECTRL::OnRender MD_DEMO\nMODECTRL::OnRender no memory for mode 1\n");
  EXPECT_TRUE(ctrl.IsDone());
  EXPECT_EQ(ctrl.m_pChild, nullptr);
  EXPECT_EQ(ctrl.m_Frame, 1u);
  Frame(ctrl);
  EXPECT_EQ(ctrl.m_Frame, 1u);
  EXPECT_EQ(g_log.served, 1);
}

TEST_F(ModeCtrlTest, DestructionDeletesTheRunningModeAndClearsTheCurrentObjects) {
  {
    MODECTRL ctrl;
    Frame(ctrl);
    EXPECT_EQ(DemoDraw::m_this, &ctrl.m_DemoDraw);
    EXPECT_EQ(TCL_DRAW::m_this, &ctrl.m_DemoDraw);
  }
  EXPECT_EQ(g_log.destroyed, 1);
  EXPECT_EQ(MODECTRL::m_this, nullptr);
  EXPECT_EQ(DemoDraw::m_this, nullptr);
  EXPECT_EQ(TCL_DRAW::m_this, nullptr);
}

// In the board-less build GAMETEST reads a board-layer context that was never started.
TEST_F(ModeCtrlTest, TwoBuildsTheGameTestMenuWhichFinishesTheControllerFromItsExitRow) {
  RACER_REQUIRE_GL();
  MODECTRL ctrl;
  ctrl.m_DemoDraw.Init();
  g_log.server = [](CHILD* c) { c->SetNextMode(MD_GAMETEST); };
  std::string out = Frame(ctrl);
  EXPECT_NE(out.find("MODECTRL::OnRender MD_GAMETEST\n"), std::string::npos) << out;
  ASSERT_NE(dynamic_cast<GAMETEST*>(ctrl.m_pChild), nullptr);
  GAMETEST* test = static_cast<GAMETEST*>(ctrl.m_pChild);
  EXPECT_EQ(TCL_DATA::m_this, &test->m_Data);
  EXPECT_EQ(test->m_Test.GetTopMenu(), &test->m_Menu);
  // The stack's first tick sees no edges and puts the cursor on EXIT, above the guide line; a TEST
  // press from the board's push switch leaves the menu.
  Frame(ctrl);
  EXPECT_EQ(test->m_Menu.GetCursor(), test->m_Menu.GetItemCount() - 2);
  ASSERT_FALSE(ctrl.IsDone());
  ArcadeContext.m_PushswData.Now = 0x01;
  Frame(ctrl);
  ArcadeContext.m_PushswData.Now = 0;
  for (int i = 0; i < 10 && !ctrl.IsDone(); ++i) out = Frame(ctrl);
  EXPECT_TRUE(ctrl.IsDone());
  EXPECT_NE(out.find("MODECTRL::OnRender MD_EXIT\n"), std::string::npos) << out;
}

}  // namespace
