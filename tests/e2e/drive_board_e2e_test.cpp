// racer's serial ports and drive boards as a new user meets them: a plain run starts the simulated
// boards on pseudo-terminals and leaves SYSTEM through their start-up, the board's log showing
// what was sent; port 0 on a pseudo-terminal nobody answers ends the start-up in ERROR with error
// 4; a device that cannot be opened ends the program at start-up, naming it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/board/sim_drive_board.h"
#include "tests/e2e/racer_run.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

using e2e::InOrder;
using e2e::ModeInits;

size_t Count(const std::string& s, const std::regex& line) {
  return size_t(std::distance(std::sregex_iterator(s.begin(), s.end(), line), std::sregex_iterator()));
}

class DriveBoardE2E : public e2e::SampleTreeTest {
 protected:
  std::vector<std::string> Env(const std::string& script) {
    return {"RACER_BOARD_ROOT=" + root_, "RACER_INPUT_SCRIPT=" + dir_.Write("in.txt", script), "RACER_UNPACED=1"};
  }
};

TEST_F(DriveBoardE2E, APlainRunStartsBothSimulatedBoardsAndLeavesSystem) {
  std::vector<std::string> env = Env("700- 0x44\n");
  env.push_back(std::string(kSimDriveLogEnv) + "=/var/log/drive_board.log");
  testsupport::ProgramRun r = testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/racer", {}, env,
                                                      dir_.File("racer.log"), WholeProgramTimeLeftMs(), data_);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Count(r.out, std::regex("hardcomInit: port [01] /dev/ttyS[01] on /dev/pts/[0-9]+ \\(")), 2u) << r.out;
  EXPECT_NE(r.out.find("(simulated drive board)"), std::string::npos) << r.out;
  EXPECT_NE(InOrder(r.out, ModeInits({"SYSTEM", "WARNING"})).back(), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("SetErrorCode("), std::string::npos) << r.out;

  std::ifstream in(root_ + "/var/log/drive_board.log");
  ASSERT_TRUE(in) << "no board log";
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  // Two boards: 7-byte packets, both reset in turn, both given the power set-up and the centring
  // end, then the 256 table entries as address and value pairs to both.
  for (const char* line : {"> ff 00 00 7d 00 00 02\n", "> fd 00 00 7f 00 00 02\n", "> 81 30 7f 7d 00 00 33\n",
                           "< 11 00\n", "> f0 00 00 7d 00 00 0d\n", "> fd 00 00 70 00 00 0d\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log.substr(0, 2000);
  EXPECT_EQ(Count(log, std::regex("> 9d [0-9a-f]{2} [0-9a-f]{2} 1d ")), 256u);
  EXPECT_EQ(Count(log, std::regex("> 9e [0-9a-f]{2} [0-9a-f]{2} 1e ")), 256u);
}

TEST_F(DriveBoardE2E, PortZeroOnAPseudoTerminalNobodyAnswersEndsTheStartUpInError) {
  std::string slave;
  const int far = simPtyOpen(&slave);
  ASSERT_GE(far, 0);
  std::vector<std::string> env = Env("");
  env.push_back("RACER_SERIAL0=" + slave);
  testsupport::RunningProgram racer;
  ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {}, env, dir_.File("racer.log"), data_));
  std::string out;
  const bool in_error = e2e::StopInError(racer, &out);
  close(far);
  ASSERT_TRUE(in_error) << out;
  EXPECT_EQ(Count(out, std::regex("CabinetCtrl_InitDriver:[0-9]+:SetErrorCode\\(4 : Drive board is not connected to main board\\.\\)\n")), 1u) << out;
  EXPECT_NE(out.find("hardcomInit: port 0 /dev/ttyS0 on " + slave + " (RACER_SERIAL0)"), std::string::npos) << out;
}

TEST_F(DriveBoardE2E, ADeviceThatCannotBeOpenedEndsTheProgramAtStartUp) {
  std::vector<std::string> env = Env("");
  env.push_back("RACER_SERIAL1=" + dir_.path() + "/no-such-port");
  testsupport::ProgramRun r = testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/racer", {}, env,
                                                      dir_.File("racer.log"), WholeProgramTimeLeftMs(), data_);
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_NE(r.out.find(dir_.path() + "/no-such-port: No such file or directory"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("##MODE INIT##"), std::string::npos) << r.out;
}

}  // namespace
