// The cabinet's launcher (scripts/cabinet.sh) over the real programs: TEST ends racer into the game
// test menu, the menu's EXIT starts racer again, and a racer that is stopped from outside ends
// the loop.
//
// Each program reads its input script once, at its first poll of the I/O board. The script is a
// named pipe that the test feeds one script per reader, so every program of the loop gets its
// own inputs in turn, whatever the timing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/processes.h"
#include "tests/e2e/racer_run.h"
#include "tests/e2e/test_menu_screen.h"
#include "testsupport/ppm_reader.h"
#include "testsupport/run_program.h"
#include "testsupport/tcl_grid.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

// Opens the pipe for writing without waiting: -1 with errno ENXIO while nobody reads it.
int OpenWriter(const std::string& fifo) { return open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); }

// Hands `text` to the next program that opens the pipe for reading, and waits for it to have read
// it all and closed its end (so the next script goes to the next reader); false when that did not
// happen within `time_limit_ms`.
bool FeedNextReader(const std::string& fifo, const std::string& text, int time_limit_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(time_limit_ms);
  int fd = -1;
  while ((fd = OpenWriter(fifo)) < 0) {
    if (errno != ENXIO || std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  fcntl(fd, F_SETFL, 0);
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  while ((fd = OpenWriter(fifo)) >= 0) {
    close(fd);
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ok && errno == ENXIO;
}

size_t Count(const std::string& out, const std::string& line) {
  size_t n = 0;
  for (size_t p = out.find(line); p != std::string::npos; p = out.find(line, p + 1)) ++n;
  return n;
}

// The launcher beside the test; stopped (with the program it runs) however the test ends.
struct Launcher {
  testsupport::RunningProgram run;
  ~Launcher() {
    run.Signal(SIGTERM);
    run.Wait(WholeProgramTimeLeftMs());
  }
};

TEST(CabinetLauncherE2E, TestOpensTheGameTestMenuAndItsExitStartsRacerAgain) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  const std::string root = dir.path() + "/root";
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  const std::string fifo = dir.File("input");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string menuPic = dir.File("menu.ppm");

  Launcher launcher;
  ASSERT_TRUE(launcher.run.Start(e2e::kUsersStart, {"/bin/bash", RACER_SOURCE_DIR "/scripts/cabinet.sh", RACER_BIN_DIR},
                                 {"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + fifo, "RACER_UNPACED=1",
                                  "DEMOFW_HOST_SHOT=20:" + menuPic},
                                 dir.File("out.txt"), data));
  // racer: TEST during SYSTEM (its switches are read from the first poll answered, a few frames in).
  ASSERT_TRUE(FeedNextReader(fifo, "0- 0\n60-62 0x44\n", WholeProgramTimeLeftMs())) << launcher.run.Output();
  // The menu: its first page pictured at frame 20, then TEST on the row the cursor starts on, EXIT.
  ASSERT_TRUE(FeedNextReader(fifo, "0- 0\n30-32 0x4\n", WholeProgramTimeLeftMs())) << launcher.run.Output();
  // racer again, left alone.
  ASSERT_TRUE(FeedNextReader(fifo, "0- 0\n", WholeProgramTimeLeftMs())) << launcher.run.Output();
  const std::string again = "cabinet: the game test menu was left: racer again\n";
  ASSERT_TRUE(launcher.run.WaitForOutput(again, WholeProgramTimeLeftMs())) << launcher.run.Output();
  ASSERT_TRUE(
      launcher.run.WaitForOutput("##MODE INIT## SYSTEM\n", WholeProgramTimeLeftMs(), launcher.run.Output().find(again)))
      << launcher.run.Output();
  const std::string out = launcher.run.Output();
  const std::vector<size_t> at = e2e::InOrder(
      out, {"##MODE INIT## SYSTEM\n", "cabinet: TEST: the game test menu\n", "TCL_GAME_TEST_MENU - LoadAll()\n",
            "MODECTRL::OnRender MD_EXIT\n", "cabinet: the game test menu was left: racer again\n",
            "##MODE INIT## SYSTEM\n"});
  ASSERT_NE(at.back(), std::string::npos) << out;
  // The menu started in the test mode: no board demonstration before it.
  EXPECT_EQ(out.find("cg_start\n"), std::string::npos) << out;

  // Stopped from outside, racer leaves no marker: the loop ends.
  ASSERT_TRUE(launcher.run.Signal(SIGTERM));
  const testsupport::ProgramRun end = launcher.run.Wait(WholeProgramTimeLeftMs());
  EXPECT_NE(end.status, 0) << end.out;
  EXPECT_EQ(Count(end.out, "##MODE INIT## SYSTEM\n"), 2u) << end.out;
  EXPECT_EQ(Count(end.out, "cabinet: TEST: the game test menu\n"), 1u) << end.out;

  // The menu's first page: title, the link rows and EXIT with the cursor on it, the guide line.
  testsupport::PpmImage pic;
  ASSERT_TRUE(testsupport::ReadPpm(menuPic, &pic));
  ASSERT_EQ(pic.w, 640);
  ASSERT_EQ(pic.h, 480);
  testsupport::TclGrid grid(71, 24);
  e2e::DrawGameTestMenu(grid, {0u, 0u});
  ASSERT_EQ(grid.Row(2).find("GAME TEST MENU") != std::string::npos, true) << grid.Screen();
  EXPECT_GT(e2e::ExpectMenuCells(pic, grid), 0) << grid.Screen();
  bool exitSelected = false;
  for (int row = 0; row < 24; ++row) exitSelected |= grid.Row(row).find("->EXIT") != std::string::npos;
  EXPECT_TRUE(exitSelected) << grid.Screen();
}

}  // namespace
