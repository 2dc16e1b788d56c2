// The README's run (scripts/launch.sh, which scripts/run.sh becomes once the build is done) stopped
// as a user stops it, with no display of its own, so that the launcher starts its headless
// server: Ctrl+C in its terminal, which reaches every program of the terminal's foreground group
// (the launcher, the cabinet's loop and racer) and is passed on by each launcher besides; and
// SIGTERM to the launcher's process alone. Either way racer ends in order once (its line, the
// bookkeeping saved once, 128 + the signal), then the launcher with the same status, then the
// server: nothing is left running in the terminal's session, and the server is gone. The display
// driver's program cache is the build's, as the README's run keeps it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/racer_run.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

size_t Count(const std::string& out, const std::string& line, size_t from) {
  size_t n = 0;
  for (size_t p = out.find(line, from); p != std::string::npos; p = out.find(line, p + 1)) ++n;
  return n;
}

// The field of /proc/PID/stat after the command's closing parenthesis, numbered from the state (0).
std::string StatField(int pid, int field) {
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat(bytes.begin(), bytes.end());
  size_t at = stat.rfind(')');
  if (at == std::string::npos) return "";
  at += 2;
  for (int i = 0; i < field && at != std::string::npos; ++i) {
    at = stat.find(' ', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? "" : stat.substr(at, stat.find(' ', at) - at);
}

// A process that runs (a zombie has ended).
bool Alive(int pid) {
  const std::string state = StatField(pid, 0);
  return !state.empty() && state != "Z" && state != "X";
}

// The processes still running in session `sid`, as "PID (COMMAND)".
std::vector<std::string> InSession(int sid) {
  std::vector<std::string> left;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      const int pid = std::atoi(e->d_name);
      if (pid <= 0 || StatField(pid, 3) != std::to_string(sid) || !Alive(pid)) continue;
      const std::vector<uint8_t> comm = testsupport::ReadFileBytes("/proc/" + std::to_string(pid) + "/comm");
      left.push_back(std::to_string(pid) + " (" + std::string(comm.begin(), comm.end()) + ")");
    }
    closedir(d);
  }
  return left;
}

std::string Comm(int pid) {
  const std::vector<uint8_t> comm = testsupport::ReadFileBytes("/proc/" + std::to_string(pid) + "/comm");
  return std::string(comm.begin(), comm.end());
}

// The launcher's headless server, named by the display's lock file; ended however the test ends,
// when the launcher has not.
struct Server {
  int pid = -1;
  ~Server() {
    if (pid > 0 && Alive(pid) && Comm(pid) == "Xorg\n") kill(pid, SIGKILL);
  }
};

TEST(LauncherStopE2E, CtrlCAndSigtermEndRacerInOrderThenTheLauncherThenItsServer) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  const struct Case {
    const char* how;
    int sig;
    bool press;  // Ctrl+C in the terminal, else the signal to the launcher's process alone
  } cases[] = {
      {"Ctrl+C in the terminal", SIGINT, true},
      {"SIGTERM to the launcher alone", SIGTERM, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    testsupport::TempDir dir;
    // A board that has shown its notice before: the boot goes straight to INFO.
    dir.Write("root/var/tmp/warning", std::string());
    const std::string status = std::to_string(128 + c.sig);
    const std::string name = c.sig == SIGINT ? "SIGINT" : "SIGTERM";
    Server server;
    testsupport::RunningProgram launcher;
    launcher.UseTerminal();
    ASSERT_TRUE(launcher.Start("/usr/bin/env",
                               {"-u", "DISPLAY", "/bin/bash", RACER_SOURCE_DIR "/scripts/launch.sh", RACER_BUILD_DIR},
                               {"RACER_BOARD_ROOT=" + dir.path() + "/root", "RACER_DATA_DIR=" + dir.path() + "/sample-data",
                                "RACER_XORG_LOG_DIR=" + dir.path(), "RACER_AUDIO=null", "RACER_UNPACED=1", "RACER_WARM_UP_HELPERS=0"},
                               dir.File("terminal.txt"), dir.path()));
    const std::string started = "running on the headless server :";
    ASSERT_TRUE(launcher.WaitForOutput(started, WholeProgramTimeLeftMs())) << launcher.Output();
    const std::string display = std::to_string(std::atoi(launcher.Output().c_str() + launcher.Output().find(started) + started.size()));
    const std::vector<uint8_t> lock = testsupport::ReadFileBytes("/tmp/.X" + display + "-lock");
    server.pid = std::atoi(std::string(lock.begin(), lock.end()).c_str());
    ASSERT_TRUE(server.pid > 0 && Comm(server.pid) == "Xorg\n") << display << ": " << server.pid;
    ASSERT_TRUE(launcher.WaitForOutput("##MODE INIT## INFO\n", WholeProgramTimeLeftMs())) << launcher.Output();
    const size_t info = launcher.Output().find("##MODE INIT## INFO\n");

    const int session = launcher.Pid();
    ASSERT_TRUE(c.press ? launcher.Type("\x03") : launcher.Signal(c.sig));
    const testsupport::ProgramRun r = launcher.Wait(WholeProgramTimeLeftMs());
    EXPECT_EQ(r.status, 128 + c.sig) << r.out;
    const std::string ending = "racer: " + name + ": the game ends (status " + status + ")\n";
    const std::vector<size_t> at =
        e2e::InOrder(r.out.substr(info), {ending, "Save BookkeepingData\n", "cabinet: racer ended (status " + status + ")\n"});
    EXPECT_NE(at.back(), std::string::npos) << r.out;
    if (at.front() != std::string::npos)
      EXPECT_EQ(Count(r.out, "Save BookkeepingData\n", info + at.front()), 1u) << r.out;
    EXPECT_EQ(r.out.find("the program ends at once"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("the display went away"), std::string::npos) << r.out;
    EXPECT_EQ(InSession(session), std::vector<std::string>()) << r.out;
    EXPECT_FALSE(Alive(server.pid)) << "the server " << server.pid << " still runs\n" << r.out;
  }
}

}  // namespace
