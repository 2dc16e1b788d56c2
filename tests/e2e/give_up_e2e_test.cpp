// The racer program on the sample data tree, driven as a player would: a coin and the start
// button into a main-mode game, the accelerator for a few seconds, the brake until the car stands,
// then the give-up switches with the brake pressed, "yes" and the start button. Giving up sets the
// game timer below zero, so the referee ends the race by time up, which leads through the route
// map to the game over; TEST then ends the run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/racer_run.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

using e2e::InOrder;
using e2e::ModeInits;

std::string GiveUpScript() {
  std::string s = "200 0 coin1=1\n220-600 0x10\n";
  // Start presses through the selection steps.
  for (int f = 700; f < 3000; f += 60) s += std::to_string(f) + "-" + std::to_string(f + 5) + " 0x10\n";
  s += "3000-3300 0 9=255\n";               // accelerator
  s += "3301-3500 0 10=255\n";              // brake until the car stands
  s += "3501-3700 0x8008000 10=255\n";      // the give-up switches, brake pressed
  s += "3701-3720 0x4000000\n";             // "yes"
  s += "3721-3740 0\n";
  s += "3741-3760 0x10\n";                  // start
  s += "5000- 0x44\n";                      // TEST
  return s;
}

TEST(GiveUpE2E, GivingUpEndsTheRaceByTimeUpThroughTheRouteMapToTheGameOver) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  const std::string root = dir.path() + "/root";
  mkdir(root.c_str(), 0755);
  const std::string script = dir.Write("give_up.txt", GiveUpScript());
  testsupport::ProgramRun run =
      testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/racer", {},
                              {"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + script, "RACER_UNPACED=1"},
                              dir.File("give_up.log"), WholeProgramTimeLeftMs(), data);
  EXPECT_EQ(run.status, 0) << run.out;
  const std::vector<size_t> at =
      InOrder(run.out, ModeInits({"GAME", "GIVEUP", "GAME", "TIMEUP", "ROUTEMAP", "GAMEOVER", "GAMEEXIT", "INFO"}));
  ASSERT_EQ(at.size(), 8u) << run.out;
  EXPECT_NE(at.back(), std::string::npos) << run.out;
  // No goal, continue or ranking came between.
  for (const char* m : {"GOAL", "CONTINUE", "RESULT"})
    EXPECT_EQ(run.out.find(std::string("##MODE INIT## ") + m + "\n"), std::string::npos) << m;
  EXPECT_EQ(e2e::LoaderComplaint(run.out), "");
}

}  // namespace
