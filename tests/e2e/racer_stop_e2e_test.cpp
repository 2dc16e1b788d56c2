// racer ends in order however it is stopped: SIGINT (Ctrl+C in its terminal) or SIGTERM at the
// next frame, with a line naming the signal, the bookkeeping saved, an exit status of 128 + the
// signal and no marker file (the launcher then ends rather than open the test menu); and when the
// display's server goes away, with a line saying so, the bookkeeping saved and status 3, never an
// abort. The SIGINT case runs the default start-up, warm-up helpers on and paced, which the other
// whole-program tests leave off (scripts/test.sh). The SIGTERM case starts a warm-up helper that
// never ends (RACER_WARM_UP_HELPER_HANG): SYSTEM waits for it 12 seconds at most, then the game
// ends it, says so and goes on to INFO.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/racer_run.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

namespace {

// A board that has shown its notice before (the boot goes straight to INFO), below `dir`.
std::string BoardRoot(testsupport::TempDir& dir) {
  dir.Write("root/var/tmp/warning", std::string());
  return dir.path() + "/root";
}

// The end's lines in order: the reason, then the bookkeeping saved; and no abort.
void ExpectEndedInOrder(const std::string& out, const std::string& reason) {
  const std::vector<size_t> at = e2e::InOrder(out, {reason, "Save BookkeepingData\n", "  status = 0\n"});
  EXPECT_NE(at.back(), std::string::npos) << out;
  EXPECT_EQ(out.find("terminate called"), std::string::npos) << out;
}

TEST(RacerStopE2E, SigintAndSigtermEndTheGameInOrder) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  struct Case {
    int sig;
    const char* line;
    std::vector<std::string> env;
    const char* before_info;  // a line that comes before INFO, or null
  } cases[] = {
      // The default start-up: helpers on (an empty setting is no setting), paced.
      {SIGINT, "racer: SIGINT: the game ends (status 130)\n", {"RACER_WARM_UP_HELPERS=", "RACER_UNPACED=0"}, nullptr},
      // Unpaced, the second frame waits for the helper, up to the bound.
      {SIGTERM,
       "racer: SIGTERM: the game ends (status 143)\n",
       {"RACER_UNPACED=1", "RACER_WARM_UP_HELPERS=1", "RACER_WARM_UP_HELPER_HANG=1"},
       "warm-up helpers overdue: 1 ended, the game compiles the rest\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testsupport::TempDir dir;
    const std::string root = BoardRoot(dir);
    std::vector<std::string> env = c.env;
    env.push_back("RACER_BOARD_ROOT=" + root);
    env.push_back("RACER_AUDIO=null");
    testsupport::RunningProgram racer;
    ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {}, env, dir.File("racer.log")));
    ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## INFO\n", 600000)) << racer.Output();
    if (c.before_info)
      EXPECT_NE(e2e::InOrder(racer.Output(), {c.before_info, "##MODE INIT## INFO\n"}).back(), std::string::npos)
          << racer.Output();
    ASSERT_TRUE(racer.Signal(c.sig));
    const testsupport::ProgramRun r = racer.Wait(120000);
    EXPECT_EQ(r.status, 128 + c.sig) << r.out;
    ExpectEndedInOrder(r.out, c.line);
    EXPECT_FALSE(testsupport::FileExists(root + "/tmp/zevoboot/test"));
  }
}

TEST(RacerStopE2E, TheDisplayGoingAwayEndsTheGameInOrder) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  // A server of this test's own, to stop under the game.
  const testsupport::ProgramRun server = testsupport::RunProgram(
      "/bin/bash", {RACER_SOURCE_DIR "/scripts/xserver.sh", "start"}, {"RACER_XORG_LOG_DIR=" + dir.path()},
      dir.File("xserver.log"));
  const size_t d = server.out.find("DISPLAY="), p = server.out.find("RACER_XPID=");
  ASSERT_TRUE(server.status == 0 && d != std::string::npos && p != std::string::npos) << server.out;
  const std::string display = server.out.substr(d + 8, server.out.find(';', d) - d - 8);
  struct Stopped {
    int pid;
    ~Stopped() { kill(pid, SIGKILL); }
  } xserver{std::stoi(server.out.substr(p + 11))};
  const int xpid = xserver.pid;
  testsupport::RunningProgram racer;
  ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {},
                          {"DISPLAY=" + display, "RACER_BOARD_ROOT=" + BoardRoot(dir), "RACER_UNPACED=1",
                           "RACER_AUDIO=null"},
                          dir.File("racer.log")));
  const bool info = racer.WaitForOutput("##MODE INIT## INFO\n", 600000);
  kill(xpid, SIGTERM);
  ASSERT_TRUE(info) << racer.Output();
  const testsupport::ProgramRun r = racer.Wait(120000);
  EXPECT_EQ(r.status, 3) << r.out;
  ExpectEndedInOrder(r.out, "racer: the display went away: the game ends (status 3)\n");
}

}  // namespace
