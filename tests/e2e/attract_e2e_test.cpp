// The racer program on the sample data tree, as a new user gets it from scripts/run.sh: the
// builder program writes the tree, the build's program folder is linked in, and on the headless
// display the first boot shows the notice and plays the attract cycle with no loader complaining,
// the simulated motion unit sent the game code of each mode;
// the second, on the same board, goes straight to INFO, where a coin and the start button leave
// for a game. TEST ends both runs. (The picture on INFO and each country's directory are checked
// frame by frame in tests/core/mode_attract_test.cpp; every file of the tree loads in
// tests/tools/sample_data/.)
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/board/sim_actuator.h"
#include "tests/e2e/racer_run.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

namespace {

using e2e::InOrder;
using e2e::LoaderComplaint;
using e2e::ModeInits;

TEST(AttractE2E, FirstBootPlaysTheAttractCycleOnTheSampleTreeTheSecondStartsAGameFromInfo) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  const std::string root = dir.path() + "/root";
  mkdir(root.c_str(), 0755);
  auto run = [&](const std::string& name, const std::string& script) {
    std::string path = dir.Write(name + ".txt", script);
    return testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/racer", {},
                                   {"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + path,
                                    "RACER_UNPACED=1", std::string(kSimAcuLogEnv) + "=/var/log/" + name + "_acu.log"},
                                   dir.File(name + ".log"), 600000, data);
  };

  // Notice 600 frames, INFO 1440, TITLE 900: the versus demo's ADVERTISE begins near frame 3000.
  testsupport::ProgramRun first = run("first", "3300- 0x44\n");
  // The default cabinet has the motion unit: the game codes it was sent follow the modes, the
  // start-up's 1, then 18 from the notice on and 17 for the title.
  std::vector<int> codes;
  {
    std::ifstream log(root + "/var/log/first_acu.log");
    std::string dir_mark, b0, code;
    while (log >> dir_mark >> b0 >> code) {
      std::string rest;
      std::getline(log, rest);
      const int c = std::stoi(code, nullptr, 16);
      if (dir_mark == ">" && (codes.empty() || codes.back() != c)) codes.push_back(c);
    }
  }
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + 3), (std::vector<int>{1, 18, 17}));
  EXPECT_EQ(first.status, 0) << first.out;
  std::vector<size_t> at =
      InOrder(first.out, ModeInits({"SYSTEM", "WARNING", "INFO", "ADVERTISE", "TITLE", "ADVERTISE"}));
  EXPECT_EQ(at.size(), 6u) << first.out;
  EXPECT_NE(at.back(), std::string::npos) << first.out;
  EXPECT_EQ(LoaderComplaint(first.out), "");
  EXPECT_TRUE(testsupport::FileExists(root + "/var/tmp/warning"));

  // The marker is there: no notice. One coin for one credit, the start button held during INFO.
  testsupport::ProgramRun second = run("second", "200 0 coin1=1\n220-600 0x10\n700- 0x44\n");
  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(second.out.find("##MODE INIT## WARNING\n"), std::string::npos) << second.out;
  at = InOrder(second.out, ModeInits({"SYSTEM", "INFO", "ADVEXIT", "MENU"}));
  EXPECT_NE(at.back(), std::string::npos) << second.out;
  EXPECT_EQ(LoaderComplaint(second.out), "");
}

// A cabinet started without its I/O board: the JVS check reports it during start-up, the error
// screen opens at once and start-up ends in ERROR, which nothing leaves (TEST itself comes through
// the missing board, so the run is stopped from outside).
TEST(AttractE2E, WithoutAnIOBoardRacerEndsItsStartUpInErrorAndStaysThere) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = dir.path() + "/sample-data";
  const std::string root = dir.path() + "/root";
  testsupport::ProgramRun made = testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/make_sample_data",
                                                         {data}, {}, dir.File("make.log"), 120000);
  ASSERT_EQ(made.status, 0) << made.out;
  ASSERT_EQ(symlink(RACER_BUILD_DIR "/shader", (data + "/shader").c_str()), 0);
  mkdir(root.c_str(), 0755);
  testsupport::RunningProgram racer;
  ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {},
                          {"RACER_BOARD_ROOT=" + root, "RACER_UNPACED=1", "RACER_JVS_BOARDS=0"},
                          dir.File("racer.log"), data));
  const bool in_error = racer.WaitForOutput("##MODE INIT## ERROR\n", 300000);
  usleep(3000000);  // some hundred frames more in ERROR
  const std::string out = racer.Output();
  racer.Signal(SIGKILL);
  racer.Wait(10000);
  ASSERT_TRUE(in_error) << out;
  EXPECT_NE(out.find("ReadIO:"), std::string::npos) << out;
  EXPECT_NE(out.find(":SetErrorCode(2 : Error 11:\nJVS I/O board is not connected to main board.)\n"),
            std::string::npos)
      << out;
  std::vector<size_t> at = InOrder(out, ModeInits({"SYSTEM", "ERROR"}));
  EXPECT_NE(at.back(), std::string::npos) << out;
  const size_t error_at = out.find("##MODE INIT## ERROR\n");
  EXPECT_EQ(out.find("##MODE INIT## ", error_at + 1), std::string::npos) << out;
  EXPECT_EQ(out.find("##MODE INIT## WARNING\n"), std::string::npos) << out;
}

}  // namespace
