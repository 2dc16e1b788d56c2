// racer ends in order however it is stopped: SIGINT (Ctrl+C in its terminal), SIGTERM or SIGHUP
// (its terminal closed) after the frame the signal comes in, or after the next when it comes
// between two frames, with a line naming the signal and both frames, the bookkeeping saved once,
// an exit status of 128 + the signal and no marker file (the launcher then ends rather than open
// the test menu); and when the display's server goes away, with a line saying so, the bookkeeping
// saved and status 3, never an abort. The frames are the line's own: the signal comes once the
// test holds a picture of a frame (RACER_FRAME_SHOT), so it cannot have come in an earlier one.
// The SIGINT case runs the default start-up, warm-up helpers on and paced, which the other
// whole-program tests leave off (scripts/test.sh). The SIGTERM case starts a warm-up helper that
// never ends (RACER_WARM_UP_HELPER_HANG): SYSTEM waits for it 12 seconds at most, then the game
// ends it, says so and goes on to INFO. Closing the game's own terminal ends it the same way,
// although from then on every line it writes there fails: judged by its status and its board's
// files, as its output no longer reaches the test. The display going away while an end is under
// way (TEST, a signal) leaves that end as it would have been: its status, its marker file or none,
// the bookkeeping saved once. The warm-up helpers end with the game however early it is stopped,
// under a parent that adopts what the game leaves behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "tests/e2e/processes.h"
#include "tests/e2e/racer_run.h"
#include "testsupport/frame_shot_client.h"
#include "testsupport/key_press.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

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

// The processes `list(id)` names (those of a session, a process's children) once it names none, or
// what it still names kLeftBoundMs after the call. A program's end kills what it started, and a
// process of the display driver's size takes a moment to go on a busy machine: the bound is for a
// process left running.
constexpr int kLeftBoundMs = 10000;
std::vector<std::string> LeftAfter(std::vector<std::string> (*list)(int), int id) {
  const auto from = std::chrono::steady_clock::now();
  std::vector<std::string> left = list(id);
  while (!left.empty() && std::chrono::steady_clock::now() - from < std::chrono::milliseconds(kLeftBoundMs)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    left = list(id);
  }
  return left;
}

// Lines `line` in `out` from `from` on.
size_t Count(const std::string& out, const std::string& line, size_t from) {
  size_t n = 0;
  for (size_t at = out.find(line, from); at != std::string::npos; at = out.find(line, at + 1)) ++n;
  return n;
}

TEST(RacerStopE2E, EachStopSignalEndsTheGameInOrderAfterTheFrameItCameIn) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  struct Case {
    int sig;
    std::vector<std::string> env;
    const char* before_info;  // a line that comes before INFO, or null
  } cases[] = {
      // The default start-up: helpers on (an empty setting is no setting), paced.
      {SIGINT, {"RACER_WARM_UP_HELPERS=", "RACER_UNPACED=0"}, nullptr},
      // Unpaced, the second frame waits for the helper, up to the bound.
      {SIGTERM,
       {"RACER_UNPACED=1", "RACER_WARM_UP_HELPERS=1", "RACER_WARM_UP_HELPER_HANG=1"},
       "warm-up helpers overdue: 1 ended, the game compiles the rest\n"},
      {SIGHUP, {"RACER_UNPACED=1", "RACER_WARM_UP_HELPERS=0"}, nullptr},
  };
  for (const Case& c : cases) {
    const std::string name = e2e::SignalName(c.sig);
    SCOPED_TRACE(name);
    testsupport::TempDir dir;
    const std::string root = BoardRoot(dir);
    std::vector<std::string> env = c.env;
    env.push_back("RACER_BOARD_ROOT=" + root);
    env.push_back("RACER_AUDIO=null");
    env.push_back("RACER_FRAME_SHOT=" + dir.File("shot.ppm"));
    testsupport::RunningProgram racer;
    ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {}, env, dir.File("racer.log")));
    ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## INFO\n", WholeProgramTimeLeftMs())) << racer.Output();
    if (c.before_info) {
      EXPECT_NE(e2e::InOrder(racer.Output(), {c.before_info, "##MODE INIT## INFO\n"}).back(), std::string::npos)
          << racer.Output();
    }
    testsupport::PpmImage shot;
    ASSERT_TRUE(testsupport::ShootFrame(racer, dir.File("shot.ppm"), &shot)) << racer.Output();
    ASSERT_TRUE(racer.Signal(c.sig));
    const testsupport::ProgramRun r = racer.Wait(WholeProgramTimeLeftMs());
    EXPECT_EQ(r.status, 128 + c.sig) << r.out;
    long in = -1, after = -1;
    ASSERT_TRUE(e2e::StopLine(r.out, "racer: " + name, "the game", 128 + c.sig, &in, &after)) << r.out;
    const std::string line = "racer: " + name + " in frame " + std::to_string(in) + ": the game ends after frame " +
                             std::to_string(after) + " (status " + std::to_string(128 + c.sig) + ")\n";
    ExpectEndedInOrder(r.out, line);
    EXPECT_EQ(Count(r.out, "Save BookkeepingData\n", r.out.find(line)), 1u) << r.out;
    // Drawn before the signal was sent: the signal came in that frame or a later one.
    EXPECT_GE(in, shot.frame) << line;
    EXPECT_TRUE(after == in || after == in + 1) << line;
    EXPECT_FALSE(testsupport::FileExists(root + "/tmp/zevoboot/test"));
  }
}

// The bookkeeping record's two copies in the simulated backup SRAM below `root`; false when the
// file is too short to hold them.
bool ReadBookkeeping(const std::string& root, BookkeepingData copies[2]) {
  const std::vector<uint8_t> sram = testsupport::ReadFileBytes(root + "/var/basebd/backup_sram.bin");
  const uint32_t at[2] = {kBookkeepingAdr1, kBookkeepingAdr2};
  for (int i = 0; i < 2; ++i) {
    if (sram.size() < at[i] + sizeof copies[i]) return false;
    std::memcpy(&copies[i], sram.data() + at[i], sizeof copies[i]);
  }
  return true;
}

// The user closes the terminal racer runs in: its session gets SIGHUP, and every write to the
// terminal fails from then on (EIO). The game still ends in order: the bookkeeping saved in both
// copies (the power-on time added), no marker file, its own status rather than a signal's ending or
// a failure, and nothing of its session left running.
TEST(RacerStopE2E, ClosingItsTerminalEndsTheGameInOrder) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string root = BoardRoot(dir);
  testsupport::RunningProgram racer;
  racer.UseTerminal();
  // The default start-up, warm-up helpers on (an empty setting is no setting), paced. INFO saves
  // the bookkeeping before its line, and the next save is the next INFO's, a whole attract cycle
  // of paced frames later: nothing but the end saves it while the test looks.
  ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {},
                          {"RACER_BOARD_ROOT=" + root, "RACER_AUDIO=null", "RACER_UNPACED=0", "RACER_WARM_UP_HELPERS="},
                          dir.File("racer.log")));
  ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## INFO\n", WholeProgramTimeLeftMs())) << racer.Output();
  const std::string out = racer.Output();
  const size_t save = out.rfind("Save BookkeepingData\n", out.find("##MODE INIT## INFO\n"));
  ASSERT_NE(save, std::string::npos) << out;
  ASSERT_NE(e2e::InOrder(out.substr(save), {"  status = 0\n", "##MODE INIT## INFO\n"}).back(), std::string::npos) << out;
  BookkeepingData before[2];
  ASSERT_TRUE(ReadBookkeeping(root, before)) << racer.Output();
  const int session = racer.Pid();
  ASSERT_TRUE(racer.CloseTerminal());
  const testsupport::ProgramRun r = racer.Wait(WholeProgramTimeLeftMs());
  EXPECT_EQ(r.signal, 0) << "ended by the signal's own ending, not in order";
  EXPECT_EQ(r.status, 128 + SIGHUP);
  BookkeepingData after[2];
  ASSERT_TRUE(ReadBookkeeping(root, after));
  EXPECT_GT(after[0].PowerOnTime, before[0].PowerOnTime) << "the end saved no bookkeeping";
  EXPECT_EQ(std::memcmp(&after[0], &after[1], sizeof after[0]), 0) << "the two copies differ";
  EXPECT_FALSE(testsupport::FileExists(root + "/tmp/zevoboot/test"));
  const std::vector<std::string> left = LeftAfter(e2e::InSession, session);
  EXPECT_TRUE(left.empty()) << left.front() << " still runs " << kLeftBoundMs << " ms after the game's end";
}

// The test process as a subreaper, as a desktop session, a service manager or a terminal
// multiplexer is: what a program it started leaves running becomes the test's child rather than
// pid 1's. EndAdopted kills and collects what it has adopted; on destruction it adopts no more.
struct Subreaper {
  const bool on = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
  void EndAdopted() {
    for (int pid : e2e::ChildPids(getpid())) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  ~Subreaper() {
    EndAdopted();
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
};

// racer stopped by SIGTERM early in its start-up, under a subreaper: the helpers it started end
// with it. Each helper hangs (RACER_WARM_UP_HELPER_HANG), so one that missed the game's end would
// run for ever; the stop comes as soon as racer has started a helper, before the helpers' own
// program has got far (the earliest tries), and a little later, while racer opens its display and
// starts its parts. Once racer has ended, anything it left is the test's child: the kernel kills a
// helper at the game's end, so each must have ended (a zombie the test has yet to collect has),
// which the test waits for with a bound that only a helper left running reaches, and must have been
// killed: one that ended by itself ran on past the game's end (a helper that found the game gone
// only once its program had started, and ended then).
TEST(RacerStopE2E, WarmUpHelpersEndWithAGameStoppedEarlyWhateverAdoptsThem) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  Subreaper subreaper;
  ASSERT_TRUE(subreaper.on);
  // After racer's first helper appears.
  const int stop_after_ms[] = {0, 0, 100, 200, 400};
  for (int after : stop_after_ms) {
    SCOPED_TRACE("stopped " + std::to_string(after) + " ms after the first helper appeared");
    testsupport::TempDir dir;
    testsupport::RunningProgram racer;
    ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {},
                            {"RACER_BOARD_ROOT=" + BoardRoot(dir), "RACER_AUDIO=null", "RACER_WARM_UP_HELPERS=2",
                             "RACER_WARM_UP_HELPER_HANG=1"},
                            dir.File("racer.log")));
    // The helpers are started before the display opens: once the frame loop has begun, none comes.
    bool started = false;
    while (!started && racer.Running() && racer.Output().find("main_menu\n") == std::string::npos &&
           WholeProgramTimeLeftMs() > 0) {
      started = !e2e::ChildPids(racer.Pid()).empty();
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(started) << "racer started no helper (too little free memory?)\n" << racer.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(after));
    ASSERT_TRUE(racer.Signal(SIGTERM));
    const testsupport::ProgramRun r = racer.Wait(WholeProgramTimeLeftMs());
    // Killed by the signal before its stop handler is in place, else ended in order by it.
    EXPECT_TRUE(r.signal == SIGTERM || r.status == 128 + SIGTERM) << r.status << " " << r.signal << "\n" << r.out;
    const std::vector<std::string> left = LeftAfter(e2e::ChildrenOf, getpid());
    EXPECT_TRUE(left.empty()) << left.size() << " left by racer, " << left.front() << " among them, still runs "
                              << kLeftBoundMs << " ms after racer's end";
    for (int pid : e2e::ChildPids(getpid())) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) != pid) continue;  // still running: said above
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
          << "helper " << pid << " was not killed with racer: it ran on and ended by itself (wait status " << status
          << ")";
    }
    subreaper.EndAdopted();
  }
}

// A server of the test's own, to stop under the game.
struct OwnServer {
  std::string display;
  int pid = -1;
  bool Start(testsupport::TempDir& dir) {
    const testsupport::ProgramRun server = testsupport::RunProgram(
        "/bin/bash", {RACER_SOURCE_DIR "/scripts/xserver.sh", "start"}, {"RACER_XORG_LOG_DIR=" + dir.path()},
        dir.File("xserver.log"), testsupport::WholeProgramTimeLeftMs());
    const size_t d = server.out.find("DISPLAY="), p = server.out.find("RACER_XPID=");
    if (server.status != 0 || d == std::string::npos || p == std::string::npos) return false;
    display = server.out.substr(d + 8, server.out.find(';', d) - d - 8);
    pid = std::stoi(server.out.substr(p + 11));
    return true;
  }
  // Stopped, and waited for until its end has closed its clients' connections (the process gone
  // or a zombie), for at most a minute.
  bool StopAndWait() {
    kill(pid, SIGKILL);
    for (int waited = 0; waited < 60000; waited += 10) {
      const std::vector<uint8_t> stat = testsupport::ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
      const std::string s(stat.begin(), stat.end());
      const size_t paren = s.rfind(')');
      if (s.empty() || (paren != std::string::npos && s.compare(paren, 4, ") Z ") == 0)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  ~OwnServer() {
    if (pid > 0) kill(pid, SIGKILL);
  }
};

TEST(RacerStopE2E, TheDisplayGoingAwayEndsTheGameInOrder) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  OwnServer xserver;
  ASSERT_TRUE(xserver.Start(dir)) << "no server of the test's own";
  testsupport::RunningProgram racer;
  ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {},
                          {"DISPLAY=" + xserver.display, "RACER_BOARD_ROOT=" + BoardRoot(dir), "RACER_UNPACED=1",
                           "RACER_AUDIO=null"},
                          dir.File("racer.log")));
  const bool info = racer.WaitForOutput("##MODE INIT## INFO\n", WholeProgramTimeLeftMs());
  kill(xserver.pid, SIGTERM);
  ASSERT_TRUE(info) << racer.Output();
  const testsupport::ProgramRun r = racer.Wait(WholeProgramTimeLeftMs());
  EXPECT_EQ(r.status, 3) << r.out;
  ExpectEndedInOrder(r.out, "racer: the display went away: the game ends (status 3)\n");
}

// The display goes away while an end is under way: TEST held (the T key), or SIGTERM. The game is
// held at the end's first line (its output stops being read), the server is stopped, and only then
// does the game go on to its shutdown, where it meets the broken display. The end keeps its status
// and its marker behaviour, and the bookkeeping is saved once.
// The hold needs the game quiet from INFO's timer on, so that the end's line is the first the game
// prints after the hold, however slow the machine: the sample tree and paced frames make INFO print
// nothing for its 1440 frames (24 seconds and more) once its timer is set, and the game draws its
// program warm-ups itself, with no helpers, during SYSTEM (RACER_WARM_UP_HELPERS=0): with helpers
// the warm-ups run on into INFO on a slow machine (two loaded cores), and their summary line came
// after "SetCtrlTimer 1440", where the hold caught it in place of the end's line.
TEST(RacerStopE2E, TheDisplayGoingAwayDuringAnEndKeepsItsStatusAndMarker) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir tree;
  const std::string data = e2e::MakeSampleTree(tree);
  ASSERT_FALSE(HasFailure());
  const struct Case {
    const char* end;
    int status;
    bool marker;
  } cases[] = {
      {"TEST", 0, true},
      {"SIGTERM", 128 + SIGTERM, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    testsupport::TempDir dir;
    OwnServer xserver;
    ASSERT_TRUE(xserver.Start(dir)) << "no server of the test's own";
    const std::string root = BoardRoot(dir);
    testsupport::RunningProgram racer;
    racer.PipeOutput();
    ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {},
                            {"DISPLAY=" + xserver.display, "RACER_BOARD_ROOT=" + root, "RACER_UNPACED=0",
                             "RACER_AUDIO=null", "RACER_WARM_UP_HELPERS=0"},
                            dir.File("racer.log"), data));
    ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## INFO\n", testsupport::WholeProgramTimeLeftMs())) << racer.Output();
    const size_t info = racer.Output().find("##MODE INIT## INFO\n");
    ASSERT_TRUE(racer.WaitForOutput("SetCtrlTimer 1440\n", testsupport::WholeProgramTimeLeftMs(), info)) << racer.Output().substr(info);
    EXPECT_EQ(racer.Output().find("warm-ups: "), std::string::npos) << "no warm-up of helpers to run on into INFO";
    ASSERT_TRUE(racer.HoldOutput());
    const size_t before = racer.Output().size();
    if (c.status == 0)
      ASSERT_TRUE(testsupport::PressKey(xserver.display, 't'));
    else
      ASSERT_TRUE(racer.Signal(SIGTERM));
    // The end's first line waits for the reader.
    const bool held = racer.WaitUntilWriteWaits(WholeProgramTimeLeftMs());
    const bool stopped = xserver.StopAndWait();
    racer.ReleaseOutput();
    const testsupport::ProgramRun r = racer.Wait(testsupport::WholeProgramTimeLeftMs());
    ASSERT_TRUE(held) << r.out;
    ASSERT_TRUE(stopped);
    // The end's own lines after the hold, in order: its first line, then the display found gone
    // while the game was ending (had the server gone before the end began, status 3 would say so).
    const std::string first = c.status == 0 ? "Save BookkeepingData\n" : "racer: SIGTERM in frame ";
    const std::string after = r.out.substr(before);
    EXPECT_NE(e2e::InOrder(after, {first, "racer: the display went away while the game was ending (status " +
                                              std::to_string(c.status) + ")\n"})
                  .back(),
              std::string::npos)
        << after;
    EXPECT_EQ(r.status, c.status) << after;
    EXPECT_EQ(testsupport::FileExists(root + "/tmp/zevoboot/test"), c.marker);
    EXPECT_EQ(Count(r.out, "Save BookkeepingData\n", before), 1u) << r.out.substr(before);
  }
}

}  // namespace
