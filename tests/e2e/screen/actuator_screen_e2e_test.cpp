// racer on a motion cabinet whose unit reports an initialisation error: the start-up stays in
// SYSTEM with "ACTUATOR INITIALIZE ERROR" centred on its line, as the operator sees it.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "platform/board/sim_actuator.h"
#include "tests/e2e/racer_run.h"
#include "testsupport/run_program.h"
#include "testsupport/screen_picture.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

TEST(ActuatorScreenE2E, AUnitReportingAnInitialisationErrorKeepsSystemOnItsLine) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  const std::string root = dir.path() + "/root";
  testsupport::RunningProgram racer;
  ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {},
                          {"RACER_BOARD_ROOT=" + root, "RACER_UNPACED=1", std::string(kSimAcuFaultEnv) + "=status:19"},
                          dir.File("racer.log"), data));
  ASSERT_TRUE(racer.WaitForOutput("##$$## ENUM_HARDACU_ACU_STAT_INIT_ERR\n", WholeProgramTimeLeftMs()))
      << racer.Output();

  // Font 0 has 12-pixel cells; the design screen's 640 x 480 sits in the middle of the 800 x 480
  // screen. 25 letters on row 19 from column (54 - 25) / 2 = 14.
  const int y0 = 19 * 12 - 2, y1 = 20 * 12 + 2;
  const int x0 = 80 + 14 * 12, x1 = 80 + (14 + 25) * 12;
  testsupport::PpmImage pic;
  int line = 0, shots = 0;
  while (line < 300 && shots < 20) {
    ASSERT_TRUE(testsupport::TakeScreenPicture(dir.File("system.ppm"), 800, 480, &pic));
    ++shots;
    line = testsupport::CountPixels(pic, x0, y0, x1, y1, testsupport::White);
  }
  EXPECT_GE(line, 300) << shots << " pictures";
  EXPECT_EQ(testsupport::CountPixels(pic, 0, y0, x0 - 4, y1, testsupport::White), 0);
  EXPECT_EQ(testsupport::CountPixels(pic, x1 + 4, y0, 800, y1, testsupport::White), 0);
  EXPECT_EQ(testsupport::CountPixels(pic, 0, 0, 800, y0 - 4, testsupport::White), 0);

  racer.Signal(SIGTERM);
  testsupport::ProgramRun r = racer.Wait(WholeProgramTimeLeftMs());
  const std::vector<size_t> at = e2e::InOrder(r.out, e2e::ModeInits({"SYSTEM"}));
  EXPECT_NE(at.back(), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("##MODE INIT## ", at.back() + 1), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("hardcomInit: port 1 /dev/ttyS1 on "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(simulated actuator unit)"), std::string::npos) << r.out;
}

}  // namespace
