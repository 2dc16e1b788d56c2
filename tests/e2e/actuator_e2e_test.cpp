// racer on a motion cabinet in operation mode, as an operator sets it up: games start from the
// entry tower's switch 1 (given by the input script to the simulated motion unit), not from coins
// and the start button.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/racer_run.h"
#include "testsupport/linked_board.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

TEST(ActuatorE2E, InOperationModeTowerOneStartsAGameFromInfo) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  const std::string root = dir.path() + "/root";
  testsupport::LinkedBoard board;
  board.total = 0;
  board.operation_type = 1;
  ASSERT_TRUE(testsupport::BuildLinkedBoardRoot(root, board));
  dir.Write("root/var/tmp/warning", std::string());  // the notice was shown before: straight to INFO
  // The start button alone does nothing; tower 1 pressed during INFO starts the game.
  const std::string script = dir.Write("in.txt", "100-140 0x10\n300-330 0 tower=2\n600- 0x44\n");
  testsupport::ProgramRun r =
      testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/racer", {},
                              {"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + script, "RACER_UNPACED=1"},
                              dir.File("racer.log"), WholeProgramTimeLeftMs(), data);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("スタートボタン押されました"), std::string::npos) << r.out;
  const std::vector<size_t> at = e2e::InOrder(
      r.out, {"##MODE INIT## INFO\n", "エントリーボタン押されました(tower)\n", "##MODE INIT## ADVEXIT\n"});
  ASSERT_EQ(at.size(), 3u) << r.out;
  EXPECT_NE(at.back(), std::string::npos) << r.out;
}

}  // namespace
