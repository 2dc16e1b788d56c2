// The mode controller of the board-layer build: the board layer's test-mode flag follows the mode,
// the first mode follows m_bGameTest, and the board demonstration loads its program through the
// Cg stand-in and draws without it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "cabinet/arcade.h"
#include "platform/board/jvs_input.h"
#include "platform/board/jvs_ioboard.h"
#include "platform/board/jvs_simbus.h"
#include "testsupport/cabinet_io.h"
#include "testsupport/gl_env.h"
#include "testsupport/temp_dir.h"
#include "tools/demofw/board/demo_mode.h"

namespace {

// A mode that asks for `next` in its first frame.
class AskingMode : public CHILD {
 public:
  explicit AskingMode(int32_t next) : next_(next) {}
  void Server() override { SetNextMode(next_); }

 private:
  int32_t next_;
};

std::string Frame(MODECTRL& ctrl) {
  ::testing::internal::CaptureStdout();
  ctrl.OnRender();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

TEST(BoardModeCtrl, ConstructionClearsTheBoardLayerContext) {
  ArcadeContext.m_JvsNodeCount = 7;
  ArcadeContext.m_bTestMode = true;
  MODECTRL ctrl;
  EXPECT_EQ(ArcadeContext.m_JvsNodeCount, 0);
  EXPECT_FALSE(ArcadeContext.m_bTestMode);
  EXPECT_EQ(ctrl.m_bGameTest, 0);
}

// The board layer cannot start (the I/O board does not report its identification): the line on
// standard output and status 0.
TEST(BoardModeCtrlDeathTest, FailedArcadeInitEndsTheProcessWithStatusZero) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        simJvsBusSetup(1);
        SIM_JVS_BOARD* board = simJvsBusBoard(0);
        board->fault = SIM_JVS_FAULT_REPORT_STATUS;
        board->faultCode = 0x10;  // the identification request
        board->faultCount = -1;
        MODECTRL ctrl;
        std::fflush(stdout);
        dup2(2, 1);  // the line goes to standard output; the death test reads standard error
        ctrl.OnInit();
        std::fprintf(stderr, "still running\n");
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "Error: ArcadeInit\\(\\)\n$");
}

TEST(BoardModeCtrl, TestModeFlagFollowsTheModeSwitch) {
  MODECTRL ctrl;
  ctrl.m_pChild = new AskingMode(MD_GAMETEST);
  std::string out = Frame(ctrl);
  EXPECT_NE(out.find("MODECTRL::OnRender MD_GAMETEST\n"), std::string::npos) << out;
  EXPECT_TRUE(ArcadeContext.m_bTestMode);
  EXPECT_NE(dynamic_cast<GAMETEST*>(ctrl.m_pChild), nullptr);

  delete ctrl.m_pChild;
  ctrl.m_pChild = new AskingMode(MD_EXIT);
  out = Frame(ctrl);
  EXPECT_NE(out.find("MODECTRL::OnRender MD_EXIT\n"), std::string::npos) << out;
  EXPECT_FALSE(ArcadeContext.m_bTestMode);
  EXPECT_TRUE(ctrl.IsDone());
  EXPECT_EQ(ctrl.m_Frame, 2u);
}

TEST(BoardModeCtrl, GameTestFlagChoosesTheFirstMode) {
  RACER_REQUIRE_GL();
  MODECTRL ctrl;
  ctrl.m_DemoDraw.Init();
  ctrl.m_bGameTest = 1;
  Frame(ctrl);
  EXPECT_TRUE(ArcadeContext.m_bTestMode);
  EXPECT_NE(dynamic_cast<GAMETEST*>(ctrl.m_pChild), nullptr);
}

TEST(BoardModeCtrl, DemonstrationLoadsThroughTheStandInAndDrawsWithoutAProgram) {
  RACER_REQUIRE_GL();
  MODECTRL ctrl;
  ctrl.m_DemoDraw.Init();
  const std::string out = Frame(ctrl);
  EXPECT_NE(out.find("cg_start\n"), std::string::npos) << out;
  EXPECT_NE(out.find("CG error: "), std::string::npos) << out;
  ASSERT_NE(dynamic_cast<DEMOMODE*>(ctrl.m_pChild), nullptr);
  EXPECT_FALSE(ArcadeContext.m_bTestMode);
  // The frame's GL state is put back as it found it.
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

  // TEST just pressed on the board's push switches leaves for the test mode.
  ArcadeContext.m_PushswData.On = 0x01;
  const std::string next = Frame(ctrl);
  ArcadeContext.m_PushswData.On = 0;
  EXPECT_NE(next.find("MODECTRL::OnRender MD_GAMETEST\n"), std::string::npos) << next;
  EXPECT_TRUE(ArcadeContext.m_bTestMode);
}

}  // namespace

// The game test menu reads the cabinet's switches once a poll. Taps on the keyboard shorter than a
// poll, two of them before the board is polled again, are two presses: the menu sees each rise.
TEST(BoardModeCtrl, TheGameTestMenuTakesEveryTapEvenTwoBetweenTwoPolls) {
  testsupport::BoardRoot root;
  testsupport::SimBoardPowerOff();
  simJvsBusSetup(1);
  simJvsInputAttach(simJvsBusBoard(0), nullptr);
  ASSERT_EQ(ArcadeInit(), 0);
  ArcadeContext.m_bTestMode = true;
  int rises = 0;
  TCL_EVENT old = 0;
  auto frame = [&] {
    ArcadeServer();
    ArcadeIdle();
    const JVS_NODE& first = ArcadeContext.m_JvsNode[0];
    const TCL_EVENT now = GAMETEST::EventWord(first.Digital[0][0].Now, ArcadeContext.m_PushswData.Now,
                                              first.System.Now);
    if (now & ~old & TCL_EVENT_SW_SERVICE) ++rises;
    old = now;
  };
  for (int i = 0; i < 3; ++i) frame();
  for (int tap = 0; tap < 2; ++tap) {
    simJvsKeyboard('9', false, true);  // SERVICE
    simJvsKeyboard('9', false, false);
  }
  for (int i = 0; i < 8; ++i) frame();
  EXPECT_EQ(rises, 2);
  ArcadeExit();
  simJvsBusUnplug();
  testsupport::SimBoardPowerOff();
}
