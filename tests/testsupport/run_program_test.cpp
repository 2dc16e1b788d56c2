// The waits of a whole-program test on a program beside it end at their bound by the clock,
// however long each of their turns takes (draining a flooded pipe, reading a long log, a loaded
// machine): a turn is not counted as its pause. A wait for a mode line the game cannot reach ends
// at once.
#include <gtest/gtest-spi.h>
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

// A wait for one of the game's mode lines ends as soon as the game cannot get there, and the
// failure says where the game is: stand-ins print the game's mode lines and then stay (a game in
// its frame loop) or end. ERROR stops only a wait for another mode, from the wait's start on, and
// not when the test says it expects ERROR.
TEST(ModeLineWaits, AWaitForAModeTheGameCannotReachEndsAtOnceNamingItsModeAndLastLines) {
  constexpr int kBoundMs = 120000;
  const std::string info = "##MODE INIT## INFO\n";
  struct Case {
    const char* what;
    const char* game;      // the stand-in's shell commands
    std::string wait_for;
    const char* from;      // the wait looks from this line on ("": from the start)
    bool expects_error;    // the test says it expects ERROR
    bool found;
    const char* says;      // what the failure says ("": no failure)
    const char* last;      // a line of the failure's last lines
  } cases[] = {
      {"a game in ERROR",
       "printf '##MODE INIT## SYSTEM\\nSetErrorCode(4)\\n##MODE DEST## SYSTEM\\n##MODE INIT## ERROR\\n'; exec sleep 600",
       info, "", false, false, "in vain: the game entered ERROR; the game is in ERROR; its last lines:\n",
       "SetErrorCode(4)\n##MODE DEST## SYSTEM\n##MODE INIT## ERROR"},
      {"a game that ended", "printf '##MODE INIT## SYSTEM\\nbye\\n'; exit 3", info, "", false, false,
       "in vain: the program ended (exit status 3); the game is in SYSTEM; its last lines:\n", "##MODE INIT## SYSTEM\nbye"},
      {"ERROR itself waited for", "printf '##MODE INIT## SYSTEM\\n##MODE INIT## ERROR\\n'; exec sleep 600",
       "##MODE INIT## ERROR\n", "", false, true, "", ""},
      {"ERROR before the wait's start",
       "printf '##MODE INIT## ERROR\\nagain\\n'; sleep 1; printf '##MODE INIT## INFO\\n'; exec sleep 600", info,
       "again\n", false, true, "", ""},
      {"ERROR expected on the way",
       "printf '##MODE INIT## ERROR\\n'; sleep 1; printf '##MODE INIT## MENU\\n'; exec sleep 600",
       "##MODE INIT## MENU\n", "", true, true, "", ""},
  };
  testsupport::TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::RunningProgram game;
    ASSERT_TRUE(game.Start("/bin/sh", {"-c", c.game}, {}, dir.File("game" + std::to_string(++n) + ".log")));
    if (c.expects_error) game.ExpectErrorMode();
    size_t from = 0;
    if (*c.from) {
      ASSERT_TRUE(game.WaitForOutput(c.from, kBoundMs)) << game.Output();
      from = game.Output().find(c.from);
    }
    testing::TestPartResultArray failures;
    const Clock::time_point t0 = Clock::now();
    bool found;
    {
      testing::ScopedFakeTestPartResultReporter reporter(
          testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      found = game.WaitForOutput(c.wait_for, kBoundMs, from);
    }
    const double waited = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_EQ(found, c.found) << game.Output();
    EXPECT_LT(waited, kBoundMs / 2000.0) << "the wait did not end at once";
    if (!*c.says) {
      EXPECT_EQ(failures.size(), 0) << (failures.size() ? failures.GetTestPartResult(0).message() : "");
      continue;
    }
    ASSERT_EQ(failures.size(), 1);
    const std::string said = failures.GetTestPartResult(0).message();
    EXPECT_NE(said.find("for \"" + c.wait_for.substr(0, c.wait_for.size() - 1) + "\" " + c.says), std::string::npos)
        << said;
    EXPECT_NE(said.find(c.last), std::string::npos) << said;
  }
}

}  // namespace
