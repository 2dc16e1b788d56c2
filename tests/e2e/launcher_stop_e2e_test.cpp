// The README's run (scripts/launch.sh, which scripts/run.sh becomes once the build is done) stopped
// as a user stops it, with no display of its own, so that the launcher starts its headless
// server: Ctrl+C in its terminal, which reaches every program of the terminal's foreground group
// (the launcher, the cabinet's loop and racer) and is passed on by each launcher besides; and
// SIGTERM to the launcher's process alone. Either way racer ends in order once (its line, the
// bookkeeping saved once, 128 + the signal), then the launcher with the same status, then the
// server: nothing is left running in the terminal's session, and the server is gone. The display
// driver's program cache is the build's, as the README's run keeps it.
//
// Below it, what the stop rests on, with stand-in programs in place of the game: the relay of the
// launchers (scripts/stop_relay.sh) passes a stop that comes while it starts a program on to that
// program; `scripts/xserver.sh run` passes Ctrl+C on, waits for the program's own end and only
// then stops its server, leaving no log behind; scripts/launch.sh started from a folder of the
// user's takes a relative build folder and board root there and keeps the last few server logs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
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

// A program that takes SIGINT and SIGTERM as racer does, with a line, and ends on them; one that
// never gets its stop says so when it gives up waiting (long after any stop passed on in time).
const char kStandIn[] = R"(#!/bin/bash
trap 'kill $! 2>/dev/null; echo "stand-in: SIGINT"; exit 130' INT
trap 'kill $! 2>/dev/null; echo "stand-in: SIGTERM"; exit 143' TERM
echo "stand-in $$ runs"
sleep 10 & wait $!
echo "stand-in: no stop"
)";

// Writes a program at dir/REL, runnable.
std::string WriteStandIn(testsupport::TempDir& dir, const std::string& rel, const std::string& text = kStandIn) {
  const std::string path = dir.Write(rel, text);
  chmod(path.c_str(), 0755);
  return path;
}

// The stand-ins' process ids, from their first lines.
std::vector<int> StandIns(const std::string& out) {
  std::vector<int> pids;
  const std::string tag = "stand-in ";
  for (size_t p = out.find(tag); p != std::string::npos; p = out.find(tag, p + 1))
    if (const int pid = std::atoi(out.c_str() + p + tag.size())) pids.push_back(pid);
  return pids;
}

std::vector<int> StillRunning(const std::vector<int>& pids) {
  std::vector<int> left;
  for (int pid : pids) {
    if (Alive(pid)) left.push_back(pid);
  }
  return left;
}

// A stop that has come before the relay starts a program, or comes while it does (from a process
// beside the shell, at whatever moment the scheduler gives it), reaches the program: each run ends
// with the signal's status, none waits in vain. 25 runs of each, five at a time.
TEST(LauncherStopE2E, TheRelayPassesAStopThatComesAsItStartsTheProgram) {
  testsupport::TempDir dir;
  const std::string standIn = WriteStandIn(dir, "bin/stand-in");
  const std::string driver = dir.Write("driver.sh", R"(
relay=$1 when=$2 sig=$3 standin=$4
one() {
  bash -c 'source "$1"
    if [ "$2" = before ]; then kill -s "$3" $$; else kill -s "$3" $$ & fi
    relay_run "$4"
    echo "relay: status $?"' relay "$relay" "$when" "$sig" "$standin"
}
for lane in 1 2 3 4 5; do
  ( for i in 1 2 3 4 5; do one; done ) &
done
wait
)");
  const struct Case {
    const char* when;
    int sig;
  } cases[] = {{"before", SIGINT}, {"while", SIGINT}, {"before", SIGTERM}, {"while", SIGTERM}};
  for (const Case& c : cases) {
    const std::string name = c.sig == SIGINT ? "INT" : "TERM";
    SCOPED_TRACE(std::string(c.when) + " SIG" + name);
    const testsupport::ProgramRun r =
        testsupport::RunProgram("/bin/bash", {driver, RACER_SOURCE_DIR "/scripts/stop_relay.sh", c.when, name, standIn},
                                {}, dir.File(std::string(c.when) + name + ".log"), WholeProgramTimeLeftMs());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Count(r.out, "relay: status " + std::to_string(128 + c.sig) + "\n", 0), 25u) << r.out;
    EXPECT_EQ(Count(r.out, "stand-in: no stop", 0), 0u) << r.out;
    EXPECT_EQ(StillRunning(StandIns(r.out)), std::vector<int>()) << r.out;
  }
}

// Whether `pid` has a handler of its own for `sig`.
bool Catches(int pid, int sig) {
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes("/proc/" + std::to_string(pid) + "/status");
  const std::string status(bytes.begin(), bytes.end());
  const size_t at = status.find("SigCgt:\t");
  return at != std::string::npos && (std::strtoull(status.c_str() + at + 8, nullptr, 16) >> (sig - 1) & 1) != 0;
}

// Waits until the launcher has set its trap for `sig` (before that the signal simply ends it).
bool WaitUntilCaught(testsupport::RunningProgram& launcher, int sig) {
  while (!Catches(launcher.Pid(), sig)) {
    if (!launcher.Running() || WholeProgramTimeLeftMs() <= 0) return false;
    std::this_thread::yield();
  }
  return true;
}

// SIGTERM to the cabinet's launcher alone, at delays from the moment it takes the signal that
// sweep over its start of racer (a stand-in): the launcher ends with 143 each time, after the
// program it started has ended on the signal, and leaves nothing running.
TEST(LauncherStopE2E, SigtermToTheCabinetAsItStartsRacerEndsBoth) {
  testsupport::TempDir dir;
  WriteStandIn(dir, "bin/racer");
  for (int us = 0; us <= 60000; us += 2000) {
    SCOPED_TRACE(std::to_string(us) + " us after the launcher set its trap");
    testsupport::RunningProgram launcher;
    ASSERT_TRUE(launcher.Start("/bin/bash", {RACER_SOURCE_DIR "/scripts/cabinet.sh", dir.path() + "/bin"},
                               {"RACER_BOARD_ROOT=" + dir.path() + "/root"}, dir.File("cabinet.log"), dir.path()));
    ASSERT_TRUE(WaitUntilCaught(launcher, SIGTERM)) << launcher.Output();
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    ASSERT_TRUE(launcher.Signal(SIGTERM));
    const testsupport::ProgramRun r = launcher.Wait(WholeProgramTimeLeftMs());
    EXPECT_EQ(r.status, 143) << r.out;
    EXPECT_EQ(r.out.find("stand-in: no stop"), std::string::npos) << r.out;
    EXPECT_EQ(StillRunning(StandIns(r.out)), std::vector<int>()) << r.out;
  }
}

// The Xorg processes whose parent is `pid`.
std::vector<int> ServersOf(int pid) {
  std::vector<int> servers;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      const int p = std::atoi(e->d_name);
      if (p > 0 && StatField(p, 1) == std::to_string(pid) && Comm(p) == "Xorg\n") servers.push_back(p);
    }
    closedir(d);
  }
  return servers;
}

// The README's command for a terminal with no display, stopped with Ctrl+C once the test program
// runs: the program gets it (from the terminal and again from the script) and ends in order on its
// display; the script ends after it with its status, its server stopped and its log removed.
TEST(LauncherStopE2E, CtrlCOnTheHeadlessCommandEndsTheProgramInOrderThenItsServer) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  const std::string logs = dir.path() + "/logs";
  ASSERT_EQ(mkdir(logs.c_str(), 0755), 0);
  Server server;
  testsupport::RunningProgram script;
  script.UseTerminal();
  ASSERT_TRUE(script.Start("/bin/bash",
                           {RACER_SOURCE_DIR "/scripts/xserver.sh", "run", RACER_BIN_DIR "/racer_test", "testTemplete", "100000"},
                           {"RACER_BOARD_ROOT=" + dir.path() + "/root", "RACER_XORG_LOG_DIR=" + logs, "RACER_AUDIO=null"},
                           dir.File("terminal.txt"), data));
  ASSERT_TRUE(script.WaitForOutput("racer_test: testTemplete running\n", WholeProgramTimeLeftMs())) << script.Output();
  const std::vector<int> servers = ServersOf(script.Pid());
  ASSERT_EQ(servers.size(), 1u) << script.Output();
  server.pid = servers[0];

  const int session = script.Pid();
  ASSERT_TRUE(script.Type("\x03"));
  const testsupport::ProgramRun r = script.Wait(WholeProgramTimeLeftMs());
  EXPECT_EQ(r.status, 130) << r.out;
  const size_t end = r.out.find("racer_test: testTemplete: SIGINT after ");
  ASSERT_NE(end, std::string::npos) << r.out;
  EXPECT_EQ(r.out.compare(r.out.find(" frames ", end), 16, " frames (status "), 0) << r.out;
  EXPECT_NE(r.out.find("(status 130)\n", end), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("the display went away"), std::string::npos) << r.out;
  EXPECT_EQ(InSession(session), std::vector<std::string>()) << r.out;
  EXPECT_FALSE(Alive(server.pid)) << "the server " << server.pid << " still runs\n" << r.out;
  EXPECT_EQ(testsupport::FolderEntries(logs), std::vector<std::string>()) << r.out;
}

// A run that passed leaves no log (nor the .old Xorg makes of a log file already there); one that
// failed keeps its log and names it.
TEST(LauncherStopE2E, TheHeadlessRunKeepsTheServerLogOnlyWhenTheCommandFailed) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  for (const char* command : {"true", "false"}) {
    SCOPED_TRACE(command);
    testsupport::TempDir dir;
    const std::string logs = dir.path() + "/logs";
    ASSERT_EQ(mkdir(logs.c_str(), 0755), 0);
    const testsupport::ProgramRun r =
        testsupport::RunProgram("/bin/bash", {RACER_SOURCE_DIR "/scripts/xserver.sh", "run", command},
                                {"RACER_XORG_LOG_DIR=" + logs}, dir.File("out.txt"), WholeProgramTimeLeftMs());
    const std::vector<std::string> left = testsupport::FolderEntries(logs);
    if (std::string(command) == "true") {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(left, std::vector<std::string>()) << r.out;
    } else {
      EXPECT_EQ(r.status, 1) << r.out;
      ASSERT_EQ(left.size(), 1u) << r.out;
      EXPECT_EQ(left[0].substr(left[0].size() - 4), ".log") << r.out;
      EXPECT_NE(r.out.find("xserver.sh: false ended with status 1: the server's log is " + logs + "/" + left[0] + "\n"),
                std::string::npos)
          << r.out;
    }
  }
}

// scripts/launch.sh started in a folder of the user's with a relative build folder and board root,
// and no display: both are taken in that folder (the launcher runs in the data tree), so racer (a
// stand-in) runs and gets the root as an absolute path that the launcher made; the server the
// launcher started leaves its log beside the four newest older ones, and no .old.
TEST(LauncherStopE2E, LaunchTakesRelativeFoldersInTheUsersFolderAndKeepsTheLastServerLogs) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string build = dir.path() + "/build";
  WriteStandIn(dir, "build/bin/make_sample_data", "#!/bin/bash\nmkdir -p \"$1\"\n");
  WriteStandIn(dir, "build/bin/racer",
               "#!/bin/bash\necho \"racer: root $RACER_BOARD_ROOT\"\n[ -d \"$RACER_BOARD_ROOT\" ] && echo \"racer: root made\"\n");
  ASSERT_EQ(mkdir((build + "/shader").c_str(), 0755), 0);
  for (int i = 0; i < 6; ++i) {
    const std::string log = dir.Write("build/racer-xorg-2" + std::to_string(i) + ".old.log", "an older run\n");
    const timespec times[2] = {{1000000 + i, 0}, {1000000 + i, 0}};
    utimensat(AT_FDCWD, log.c_str(), times, 0);
  }
  const testsupport::ProgramRun r = testsupport::RunProgram(
      "/usr/bin/env", {"-u", "DISPLAY", "-u", "RACER_XORG_LOG_DIR", "/bin/bash", RACER_SOURCE_DIR "/scripts/launch.sh", "build"},
      {"RACER_BOARD_ROOT=board-root"}, dir.File("out.txt"), WholeProgramTimeLeftMs(), dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("running on the headless server :"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("racer: root " + dir.path() + "/board-root\nracer: root made\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cabinet: racer ended (status 0)\n"), std::string::npos) << r.out;
  std::vector<std::string> older, fresh;
  for (const std::string& f : testsupport::FolderEntries(build)) {
    if (f.rfind("racer-xorg-", 0) != 0) continue;
    (f.size() > 8 && f.compare(f.size() - 8, 8, ".old.log") == 0 ? older : fresh).push_back(f);
  }
  std::sort(older.begin(), older.end());
  EXPECT_EQ(older, (std::vector<std::string>{"racer-xorg-22.old.log", "racer-xorg-23.old.log", "racer-xorg-24.old.log",
                                              "racer-xorg-25.old.log"}))
      << r.out;
  ASSERT_EQ(fresh.size(), 1u) << r.out;
  EXPECT_EQ(fresh[0].substr(fresh[0].size() - 4), ".log") << fresh[0];
}

}  // namespace
