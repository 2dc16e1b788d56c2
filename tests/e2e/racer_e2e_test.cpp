// The racer program end to end on the headless display: it boots into SYSTEM, runs its frames,
// ends with status 0 when the input script presses TEST, and leaves the marker file below the
// board root (never through a link at its place).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

// Racer gets no arguments here: the callers steer it wholly through env_add, and the wait is
// bounded by what is left of the whole-program time.
testsupport::ProgramRun RunRacer(const std::vector<std::string>& env_add, const std::string& log) {
  return testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/racer", {}, env_add, log, WholeProgramTimeLeftMs());
}

TEST(RacerE2E, BootsRunsItsFramesAndEndsOnTestWithTheMarkerFile) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  struct Case {
    const char* what;
    bool paced;
    int test_frame;
    double min_seconds;  // paced: the frames before TEST take at least this long
  };
  // Ninety frames at 60 a second last 1.5 s, so the 1.4 s bound leaves a tenth of a second of
  // slack.
  const Case cases[] = {
      {"unpaced", false, 30, 0.0},
      {"paced at 60 frames a second", true, 90, 1.4},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case, so that the marker file of the first run cannot satisfy the
    // check after the second.
    testsupport::TempDir dir;
    std::string root = dir.path() + "/root";
    mkdir(root.c_str(), 0755);
    // For test_frame 30 the script reads "0-29 0", then "30- 0x44": no input up to frame 29, then
    // the press with no end frame.
    std::string script = dir.Write(
        "in.txt", "0-" + std::to_string(c.test_frame - 1) + " 0\n" + std::to_string(c.test_frame) +
                      "- 0x44\n");
    std::vector<std::string> env = {"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + script};
    env.push_back(c.paced ? "RACER_UNPACED=0" : "RACER_UNPACED=1");
    testsupport::ProgramRun r = RunRacer(env, dir.File("out.txt"));
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
    // npos is the largest size_t, so a missing SYSTEM line would pass the order check alone; hence
    // both lines are first checked to be there.
    size_t menu = r.out.find("main_menu\n");
    size_t system = r.out.find("##MODE INIT## SYSTEM\n");
    EXPECT_NE(menu, std::string::npos) << c.what;
    EXPECT_NE(system, std::string::npos) << c.what;
    EXPECT_LT(menu, system) << c.what;
    EXPECT_TRUE(testsupport::FileExists(root + "/tmp/zevoboot/test")) << c.what;
    EXPECT_GE(r.seconds, c.min_seconds) << c.what;
  }
}

TEST(RacerE2E, MarkerFileIsNotCreatedThroughALink) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  std::string root = dir.path() + "/root";
  std::string victim = dir.path() + "/victim";
  mkdir(root.c_str(), 0755);
  mkdir((root + "/tmp").c_str(), 0755);
  mkdir((root + "/tmp/zevoboot").c_str(), 0755);
  // The link dangles, as nothing has made victim: a create that followed the link would make that
  // file, which the check after the run would find.
  ASSERT_EQ(symlink(victim.c_str(), (root + "/tmp/zevoboot/test").c_str()), 0);
  std::string script = dir.Write("in.txt", std::string("5- 0x44\n"));
  testsupport::ProgramRun r = RunRacer({"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + script,
                          "RACER_UNPACED=1"},
                         dir.File("out.txt"));
  // A refused marker file does not fail the run: racer reports it and still ends with status 0.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(testsupport::FileExists(victim));
  EXPECT_NE(r.out.find("cannot create"), std::string::npos) << r.out;
}

}  // namespace
