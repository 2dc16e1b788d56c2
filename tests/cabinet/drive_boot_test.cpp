// The drive boards' start-up as the SYSTEM mode runs it over a boot tree: its texts at their
// character cells, and how each board fault ends (error code, board, frames, what stays on screen).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cabinet/drive.h"
#include "cabinet/hardcom.h"
#include "platform/testing.h"
#include "tests/cabinet/drive_fixture.h"
#include "tests/race/screen_fixture.h"

namespace {

class DriveBoot : public ScreenTest {
 protected:
  // The lines this frame printed with font 0 at priority 14.
  std::vector<PrintedLine> PrintFrame() {
    keep_queue_ = true;
    reset_sprite_buffer();
    Frame();
    std::vector<PrintedLine> lines = Printed(14, 0);
    reset_sprite_buffer();
    keep_queue_ = false;
    return lines;
  }
  static int CellX(int column) { return column * fonttbl[0].cell_w; }
  static int CellY(int row) { return row * fonttbl[0].cell_h; }
  static bool Has(const std::vector<PrintedLine>& lines, const std::string& text, int column, int row) {
    for (const PrintedLine& l : lines)
      if (l.text == text && l.x == CellX(column) && l.y == CellY(row)) return true;
    return false;
  }
  // Frames until the boards took a reset of board `board` (0 or 1); the frame it arrived in.
  bool RunToReset(int board, int limit = 400) {
    const std::string reset = board == 0 ? "ff 00 00 7" : "fd 00 00 7f";
    return RunUntil(
        [&] {
          for (const auto& p : drive_board_.packets)
            if (testsupport::HexBytes(p).compare(0, reset.size(), reset) == 0) return true;
          return false;
        },
        limit);
  }
};

TEST_F(DriveBoot, WhileABoardStartsTheScreenSaysSoWithTheBoardsNumber) {
  Start(2);
  ServeDriveBoards(3);
  ASSERT_TRUE(RunUntil([] { return strIni.state == 1; }, 400));
  std::vector<PrintedLine> lines = PrintFrame();
  EXPECT_TRUE(Has(lines, "Initializing the drive board", 12, 19));
  EXPECT_TRUE(Has(lines, "Please DO NOT touch the steering wheel.", 7, 21));
  EXPECT_EQ(lines.size(), 2u);  // no board number before a board starts
  ASSERT_TRUE(RunUntil([] { return CabinetCtrl_GetInitSteerNum() == 1; }, 200));
  lines = PrintFrame();
  EXPECT_TRUE(Has(lines, "(1)", 25, 23));
  ASSERT_TRUE(RunUntil([] { return CabinetCtrl_GetInitSteerNum() == 2; }, 200));
  lines = PrintFrame();
  EXPECT_TRUE(Has(lines, "Initializing the drive board", 12, 19));
  EXPECT_TRUE(Has(lines, "(2)", 25, 23));
  // Both boards started and the table downloaded: the boot goes on.
  ASSERT_TRUE(RunUntilMode(MODE_INFO, 600));
  EXPECT_EQ(GetErrorCode(), 0);
  ASSERT_TRUE(RunUntil([] { return CabinetCtrl_IsCheckEnd() != 0; }, 200));
  for (int b = 0; b < 2; ++b) EXPECT_EQ(simDriveTable(&drive_board_, b, 15, 12), 104);
}

// Each fault: the error it raises, the board it names, how many frames after that board's reset.
TEST_F(DriveBoot, EachBoardFaultEndsTheStartUpItsOwnWay) {
  struct Case {
    const char* what;
    int32_t type;
    SIM_DRIVE_FAULT fault;
    int fault_board;
    int32_t code;   // 0: no error, the start-up goes on
    int board;      // 1 or 2: the board named
    int frames;     // from the reset to the error, 0 when not checked
  };
  const Case cases[] = {
      {"a silent board", 0, SIM_DRIVE_FAULT_SILENT, -1, 4, 1, 16},
      {"only the second of two silent", 3, SIM_DRIVE_FAULT_SILENT, 1, 4, 2, 16},
      {"never a 1 to the power set-up", 0, SIM_DRIVE_FAULT_NO_POWER, -1, 5, 1, 0},
      {"a garbled answer to the first reset", 0, SIM_DRIVE_FAULT_GARBLE, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (started_) TearDown(), SetUp();
    Start(2);
    ServeDriveBoards(c.type, c.fault, c.fault_board);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(RunToReset(c.board == 2 ? 1 : 0));
    int after = 0;
    const bool ended = RunUntil([&] { return GetErrorCode() != 0 || GetCurrentMode() != MODE_SYSTEM || (++after, false); }, 600);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended) << out;
    EXPECT_EQ(GetErrorCode(), c.code);
    if (c.code == 0) {
      EXPECT_EQ(GetCurrentMode(), MODE_INFO);
      continue;
    }
    EXPECT_NE(out.find("CabinetCtrl_InitDriver:"), std::string::npos) << out;
    EXPECT_NE(out.find(":SetErrorCode(" + std::to_string(c.code) + " : "), std::string::npos) << out;
    EXPECT_EQ(strIni.board + 1, c.board);
    if (c.frames) {
      EXPECT_EQ(after, c.frames);
    }
    ASSERT_TRUE(RunUntilMode(MODE_ERROR, 10));
    if (c.code == 5) {
      QueuedFrame();
      const std::vector<PrintedLine> lines = Printed(14, 0);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0].text, "Drive board : (1) Original point error");
    }
  }
}

// Busy to every reset: each answer restarts the wait, so the start-up stays at the reset for good.
TEST_F(DriveBoot, ABoardBusyToEveryResetKeepsTheStartUpWaiting) {
  Start(2);
  ServeDriveBoards(0, SIM_DRIVE_FAULT_BUSY);
  ASSERT_TRUE(RunToReset(0));
  for (int i = 0; i < 300; ++i) Frame();
  EXPECT_EQ(strIni.state, 3);
  EXPECT_EQ(GetErrorCode(), 0);
  EXPECT_EQ(GetCurrentMode(), MODE_SYSTEM);
  EXPECT_GT(drive_board_.packetCount, 10u);
}

// A step that is never answered: SYSTEM stays on the message, with no error code.
TEST_F(DriveBoot, AStepThatTimesOutLeavesSystemOnTheMessage) {
  Start(2);
  ServeDriveBoards(0);
  ASSERT_TRUE(RunUntil(
      [&] {
        for (const auto& p : drive_board_.packets)
          if (p[0] == 0xFA) return true;  // the first step
        return false;
      },
      400));
  drive_served_ = false;  // the board stops answering
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(CabinetCtrl_IsDriverError(), 1);
  const std::vector<PrintedLine> lines = PrintFrame();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(Has(lines, "Drive board is not connected to main board.", 5, 19));
  for (int i = 0; i < 200; ++i) Frame();
  EXPECT_EQ(GetCurrentMode(), MODE_SYSTEM);
  EXPECT_EQ(GetErrorCode(), 0);
  drive_served_ = true;
}

// The game's own simulated boards, paced as in `racer`, on a machine so busy that their thread is
// held back a second just as the first reset goes out: far past the sixteen frames the reset is
// given, which frames as fast as these pass in milliseconds. The answer is on its way all the same,
// and the start-up takes it: both boards start and the boot reaches INFO without an error.
TEST_F(DriveBoot, SimulatedBoardsHeldBackByABusyMachineStillStartInTime) {
  Start(2);
  const char* unpaced = std::getenv("RACER_UNPACED");
  const std::string was = unpaced ? unpaced : "";
  unsetenv("RACER_UNPACED");
  px2_config.CabinetType = 3;
  testing::internal::CaptureStdout();
  hardcomInit();
  CabinetCtrl_InitWork();
  const bool simulated = std::string(hardcomDeviceName(0)).rfind("/dev/pts/", 0) == 0;
  const bool before_reset = RunUntil([] { return strIni.state == 2; }, 400);
  simSerialHoldForTest(1000);
  const bool info = before_reset && RunUntilMode(MODE_INFO, 2000);
  simSerialHoldForTest(0);
  const std::string out = testing::internal::GetCapturedStdout();
  if (unpaced) setenv("RACER_UNPACED", was.c_str(), 1);
  ASSERT_TRUE(simulated) << out;
  EXPECT_NE(out.find("(simulated drive board)"), std::string::npos) << out;
  ASSERT_TRUE(before_reset) << out;
  ASSERT_TRUE(info) << "mode " << GetModeName(GetCurrentMode()) << "\n" << out;
  EXPECT_EQ(GetErrorCode(), 0);
  EXPECT_EQ(out.find("SetErrorCode("), std::string::npos) << out;
}

}  // namespace
