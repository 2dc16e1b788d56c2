// The stop signals of the programs that open the display (platform/display.h): the first SIGINT,
// SIGTERM or SIGHUP is kept for the program's loop, with the frame the loop had noted, and the
// program goes on; another within a second of it, of any kind, is the same stop (a Ctrl+C from the
// terminal and from the launcher that passes it on), which moves neither the signal nor the frame;
// one a second or more after the first ends the program at once by that signal, with a line
// saying so. A SIGHUP the program was started ignoring (nohup) stays ignored.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/display.h"
#include "platform/testing.h"

namespace {

// The handler's clock, moved by the test alone: the second's bound is counted exactly, however
// long the machine takes between two raises.
volatile long long g_now_ns = 5000000000LL;
long long TestClock() { return g_now_ns; }

TEST(StopSignals, TheFirstIsKeptForTheLoopTheSameWithinASecondOneASecondLaterEndsTheProgramAtOnce) {
  const struct Case {
    int first, second;
    const char* first_name;
    const char* line;
  } cases[] = {
      {SIGINT, SIGINT, "SIGINT", ": SIGINT again: the program ends at once\n"},
      {SIGTERM, SIGTERM, "SIGTERM", ": SIGTERM again: the program ends at once\n"},
      {SIGHUP, SIGHUP, "SIGHUP", ": SIGHUP again: the program ends at once\n"},
      {SIGINT, SIGTERM, "SIGINT", ": SIGTERM again: the program ends at once\n"},
      {SIGTERM, SIGINT, "SIGTERM", ": SIGINT again: the program ends at once\n"},
      {SIGHUP, SIGINT, "SIGHUP", ": SIGINT again: the program ends at once\n"},
      {SIGTERM, SIGHUP, "SIGTERM", ": SIGHUP again: the program ends at once\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first_name) + " then" + c.line);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    std::fflush(stdout);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      platform::SetStopClockForTest(TestClock);
      platform::InstallStopSignals();
      if (platform::StopSignal() != 0 || std::strcmp(platform::StopSignalName(), "") != 0) _exit(10);
      platform::NoteFrame(41);
      raise(c.first);
      // Still here, the signal kept with its frame.
      if (platform::StopSignal() != c.first || std::strcmp(platform::StopSignalName(), c.first_name) != 0)
        _exit(11);
      if (platform::StopSignalFrame() != 41) _exit(15);
      // The same stop, passed on by a launcher a frame later: kept, the first still the one the loop
      // reads, in the frame it came in.
      platform::NoteFrame(42);
      raise(c.second);
      if (platform::StopSignal() != c.first || platform::StopSignalFrame() != 41) _exit(12);
      // The last moment within the second.
      g_now_ns = g_now_ns + 999999999LL;
      raise(c.second);
      if (platform::StopSignal() != c.first || platform::StopSignalFrame() != 41) _exit(13);
      std::printf("kept\n");
      std::fflush(stdout);
      // A second after the first: a press while the stop hangs.
      g_now_ns = g_now_ns + 1;
      raise(c.second);
      _exit(14);
    }
    close(out[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status) << "\n" << said;
    EXPECT_EQ(WTERMSIG(status), c.second);
    // Once only, after the signals within the second were kept.
    const size_t kept = said.find("kept\n");
    ASSERT_NE(kept, std::string::npos) << said;
    EXPECT_NE(said.find(c.line, kept), std::string::npos) << said;
    EXPECT_EQ(said.find("again"), said.rfind("again")) << said;
  }
}

// Started under nohup, a program outlives its terminal: a closed terminal's SIGHUP neither ends it
// nor stops it, while the other stop signals still do.
TEST(StopSignals, AnIgnoredSighupStaysIgnored) {
  std::fflush(stdout);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGHUP, SIG_IGN);
    platform::InstallStopSignals();
    raise(SIGHUP);
    if (platform::StopSignal() != 0) _exit(10);
    raise(SIGTERM);
    _exit(platform::StopSignal() == SIGTERM ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Its output's reader gone (a pipe to a tee that a closed terminal ended), the program's writes
// fail and it goes on to end in order: the pipe's signal would end it before its saves.
TEST(StopSignals, AWriteToAPipeWithNoReaderFailsInsteadOfEndingTheProgram) {
  std::fflush(stdout);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fds[2];
    if (pipe(fds) != 0) _exit(10);
    close(fds[0]);
    platform::InstallStopSignals();
    const ssize_t written = write(fds[1], "x", 1);
    _exit(written == -1 && errno == EPIPE ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
