// racer with its JVS I/O board on a serial line (RACER_JVS_DEVICE), the simulated board serving a
// pseudo-terminal with the habits of a real one: deaf for 50 ms after each reset. With no drive
// board or motion unit named, it starts as a cabinet without them, reaches INFO, takes a coin from
// the board's slot and ends on the board's TEST switch; with nothing on the
// line, or with the board gone in the middle of the attract loop, racer shows the I/O board's
// error and stays on it (the board coming back does not lead out of it).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/board/jvs_pty_board.h"
#include "platform/board/sim_drive_board.h"
#include "tests/e2e/racer_run.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

using e2e::InOrder;

constexpr const char* kIoBoardError = ":SetErrorCode(2 : Error 11:\nJVS I/O board is not connected to main board.)\n";

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
  return n;
}

class JvsSerialE2E : public e2e::SampleTreeTest {
 protected:
  void SetUp() override {
    e2e::SampleTreeTest::SetUp();
    if (IsSkipped()) return;
    // The one-time notice was shown already: the boot goes straight to INFO.
    ASSERT_TRUE(testsupport::WriteFileBytes(root_ + "/var/tmp/warning", {}));
    link_ = dir_.path() + "/ttyJVS";
  }
  bool Start(testsupport::RunningProgram& racer, const std::string& device) {
    return racer.Start(std::string(RACER_BIN_DIR) + "/racer", {},
                       {"RACER_BOARD_ROOT=" + root_, "RACER_UNPACED=1", "RACER_JVS_DEVICE=" + device},
                       dir_.File("racer.log"), data_);
  }
  // Powers the board on, starts racer on it and waits for the attract loop's first screen.
  bool RunToInfo(SimJvsPtyBoard& board, testsupport::RunningProgram& racer) {
    return board.Start() && Start(racer, link_) &&
           racer.WaitForOutput("##MODE INIT## INFO\n", WholeProgramTimeLeftMs());
  }
  // Waits until racer has printed `what` `n` times in all (its own lines, one a frame).
  static bool WaitForCount(testsupport::RunningProgram& racer, const std::string& what, size_t n, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (Count(racer.Output(), what) < n) {
      if (std::chrono::steady_clock::now() > end || !racer.Running()) return Count(racer.Output(), what) >= n;
      usleep(20000);  // the interval of looking, not a wait for the program
    }
    return true;
  }

  std::string link_;
  SIM_JVS_PTY_OPTIONS deafAfterReset_{50, 0, false};
};

TEST_F(JvsSerialE2E, ABoardDeafAfterResetStartsAndItsCoinBecomesACredit) {
  SimJvsPtyBoard board(link_, deafAfterReset_);
  testsupport::RunningProgram racer;
  const bool info = RunToInfo(board, racer);
  board.WithBoard([](SIM_JVS_BOARD* b) { simJvsBoardInsertCoin(b, 1, 1); });
  const bool coin = racer.WaitForOutput("backup updated", WholeProgramTimeLeftMs());
  board.WithBoard([](SIM_JVS_BOARD* b) { b->system = 0x80; });  // TEST
  testsupport::ProgramRun r = racer.Wait(WholeProgramTimeLeftMs());
  ASSERT_TRUE(info) << r.out;
  EXPECT_TRUE(coin) << r.out;
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("(I)ArcadeInit: 1 JVS node(s) found.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("コインの投入あり（クレジット整数部に変化あり）"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("SetErrorCode("), std::string::npos) << r.out;
  EXPECT_EQ(board.dropped(), 0);
  // No drive board or motion unit was named: the cabinet runs without them.
  EXPECT_NE(r.out.find("hardcomInit: port 0 /dev/ttyS0 not connected (no drive board)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("hardcomInit: port 1 /dev/ttyS1 not connected (no actuator unit)\n"), std::string::npos) << r.out;
  // The credit backup record in the SRAM holds player 1's credit (byte 12 of the record).
  const std::vector<uint8_t> sram = testsupport::ReadFileBytes(root_ + "/var/basebd/backup_sram.bin");
  ASSERT_GT(sram.size(), 0x4000u + 12);
  EXPECT_EQ(sram[0x4000 + 12], 1);
}

TEST_F(JvsSerialE2E, NothingOnTheLineShowsTheIoBoardErrorFromTheFirstFrame) {
  std::string line;
  const int far = simPtyOpen(&line);  // a line with no board at its far end
  ASSERT_GE(far, 0);
  testsupport::RunningProgram racer;
  ASSERT_TRUE(Start(racer, line));
  std::string out;
  const bool in_error = e2e::StopInError(racer, &out);
  close(far);
  ASSERT_TRUE(in_error) << out;
  EXPECT_EQ(Count(out, kIoBoardError), 1u) << out;
  EXPECT_EQ(out.find("JVS node(s) found"), std::string::npos) << out;
  EXPECT_NE(InOrder(out, {"ReadIO:", "##MODE INIT## ERROR\n"}).back(), std::string::npos) << out;
  EXPECT_EQ(out.find("##MODE INIT## INFO\n"), std::string::npos) << out;
}

TEST_F(JvsSerialE2E, ABoardGoneInTheAttractLoopLeavesTheErrorOnScreenWhenItComesBack) {
  SimJvsPtyBoard board(link_, deafAfterReset_);
  testsupport::RunningProgram racer;
  const bool info = RunToInfo(board, racer);
  board.Stop();
  const bool in_error = info && racer.WaitForOutput("##MODE INIT## ERROR\n", WholeProgramTimeLeftMs());
  const bool back = board.Start();
  // Sixty more frames of failed polls after the board came back.
  const size_t failed = Count(racer.Output(), "JvsReceive: err=");
  const bool ran_on = in_error && WaitForCount(racer, "JvsReceive: err=", failed + 60, WholeProgramTimeLeftMs());
  racer.Signal(SIGTERM);
  racer.Wait(WholeProgramTimeLeftMs());
  const std::string out = racer.Output();
  ASSERT_TRUE(info) << out;
  ASSERT_TRUE(in_error) << out;
  EXPECT_TRUE(back);
  EXPECT_TRUE(ran_on) << out;
  EXPECT_NE(out.find(kIoBoardError), std::string::npos) << out;
  const size_t error_at = out.find("##MODE INIT## ERROR\n");
  EXPECT_EQ(out.find("##MODE INIT## ", error_at + 1), std::string::npos) << out;
}

}  // namespace
