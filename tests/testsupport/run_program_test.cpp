// The waits of a whole-program test on a program beside it end at their bound by the clock,
// however long each of their turns takes (draining a flooded pipe, reading a long log, a loaded
// machine): a turn is not counted as its pause.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every turn of a wait takes 300 ms more than its pause, as on a machine where its work is slow.
void SlowTurn() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

class WaitTurns : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::SetWaitTurnHookForTest(SlowTurn); }
  void TearDown() override { testsupport::SetWaitTurnHookForTest(nullptr); }
};

TEST_F(WaitTurns, AWaitEndsAtItsBoundHoweverLongItsTurnsTake) {
  constexpr int kBoundMs = 1000;
  struct Case {
    const char* what;
    bool (*wait)(testsupport::RunningProgram& p);  // what the wait answers
    bool answer;
  } cases[] = {
      {"output that never comes",
       [](testsupport::RunningProgram& p) { return p.WaitForOutput("never printed", kBoundMs); }, false},
      {"an end that never comes",
       [](testsupport::RunningProgram& p) { return p.Wait(kBoundMs).status == -1; }, true},
      {"a write that never waits", [](testsupport::RunningProgram& p) { return p.WaitUntilWriteWaits(kBoundMs); },
       false},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::RunningProgram p;
    ASSERT_TRUE(p.Start("/bin/sh", {"-c", "echo up; exec sleep 600"}, {}, dir.File("sleeps.log")));
    const Clock::time_point t0 = Clock::now();
    EXPECT_EQ(c.wait(p), c.answer) << p.Output();
    const double waited = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_LT(waited, 3.0 * kBoundMs / 1000) << "a wait of " << kBoundMs << " ms outlasted its bound";
  }
}

}  // namespace
