// Running a whole program (racer, the tools) from a test: its output captured in a log file, the
// leak checker told about the display driver's lifetime caches, a time limit after which it is
// killed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// How long a whole-program test (tests/e2e/) may run before it counts as hung: ctest ends each
// after this many seconds (tests/CMakeLists.txt reads the figure from here). Whole programs under
// the sanitizers start slowly, and a two-core machine running other tests beside them is slower
// still: the longest, two attract loops unpaced, took 500 s on two cores and ran past 1200 s on
// eight cores shared with other builds. The bound only ends a program that hangs.
constexpr int kWholeProgramLimitS = 1800;

// What is left of the whole-program bound for the running test case, in milliseconds, less a
// minute in which the test reports what it saw and ends its programs: the limit of every wait of
// a whole-program test, so that however slow the machine, a program is waited for as long as the
// test may run, and one that hangs fails the test with its output rather than being ended by ctest.
int WholeProgramTimeLeftMs();

struct ProgramRun {
  int status = -1;  // exit status, or -1 when killed or not started
  int signal = 0;   // the signal that ended it, 0 when it exited (or was not started)
  std::string out;  // stdout and stderr
  double seconds = 0;
};

// Runs `binary` with `args`, the test's environment plus `env_add`, in `work_dir` (the test's own
// working directory when empty); output goes to `log` (an absolute path when work_dir is given).
// An entry of `env_add` without "=" (a bare "NAME") takes NAME out of the program's environment.
ProgramRun RunProgram(const std::string& binary, const std::vector<std::string>& args,
                      const std::vector<std::string>& env_add, const std::string& log,
                      int time_limit_ms = 300000, const std::string& work_dir = "");

// A program running beside the test: started, watched through its log, signalled, waited for.
// Killed on destruction when still running.
class RunningProgram {
 public:
  RunningProgram() = default;
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Arguments as for RunProgram. False when it could not be started.
  bool Start(const std::string& binary, const std::vector<std::string>& args,
             const std::vector<std::string>& env_add, const std::string& log,
             const std::string& work_dir = "");
  // The output so far.
  std::string Output() const;
  // Waits up to `time_limit_ms` for `text` to appear in the output at `from` or later; false if
  // it did not (or the program ended without it).
  // A wait for one of the game's mode lines ("##MODE INIT## INFO\n") ends at once when the game
  // cannot get there: it has ended, or it is in ERROR (by its last mode line at `from` or later)
  // while the line waited for is another's. A mode line that does not come is a failure of the
  // test, reported here with the mode the game is in and its last lines.
  bool WaitForOutput(const std::string& text, int time_limit_ms, size_t from = 0);
  // The test expects the game in ERROR on purpose and waits for another mode line from there:
  // the waits keep waiting through ERROR.
  void ExpectErrorMode() { error_expected_ = true; }
  bool Signal(int sig);
  // Whether the program is still running: a wait for its output or its pictures ends with it. One
  // that has ended is reaped here, its status kept for Wait.
  bool Running();
  // Waits for the end, killing the program after `time_limit_ms`.
  ProgramRun Wait(int time_limit_ms);

  // A reader that stops reading, as a terminal or a pipe's reader may: called before Start, the
  // program's output goes through a pipe that WaitForOutput and Wait copy into the log. HoldOutput
  // then stops copying and fills the pipe, so that the program's next write waits (until
  // ReleaseOutput) wherever it comes: a test can stop it at its next line.
  void PipeOutput();
  bool HoldOutput();
  void ReleaseOutput();
  // Waits up to `time_limit_ms` until the program's main thread is waiting to write its output
  // (after HoldOutput).
  bool WaitUntilWriteWaits(int time_limit_ms);

  // A terminal of the program's own, as a user's: called before Start, the program runs in a new
  // session (and process group) whose controlling terminal is a pseudo-terminal the test holds;
  // its input, output and errors are that terminal, and what it writes there goes to the log as
  // it is (no echo, no line-end translation). Type then writes `keys` to the terminal as typed:
  // "\x03" is Ctrl+C, a SIGINT to the terminal's foreground process group. Killed on destruction,
  // the whole process group goes.
  void UseTerminal();
  bool Type(const std::string& keys);
  // Closes the test's end of the terminal, as a user closes the terminal's window: the program's
  // session gets SIGHUP, and its writes to the terminal fail from then on (EIO). What it writes
  // afterwards reaches no log.
  bool CloseTerminal();
  // The program's process id (its session's and process group's with UseTerminal), -1 before Start.
  int Pid() const { return pid_; }

 private:
  void Drain();

  int pid_ = -1;
  bool ended_ = false;
  int end_status_ = 0;  // waitpid's, once ended_
  std::string log_;
  std::chrono::steady_clock::time_point start_;
  bool piped_ = false;
  bool held_ = false;
  bool terminal_ = false;
  bool error_expected_ = false;
  int pipe_read_ = -1, pipe_write_ = -1;
};

// Tests of the waits themselves: `hook` runs at every turn of every wait of RunningProgram (a turn
// made slow on purpose, as draining a flooded pipe or reading a long log makes one); null: none.
// The waits' bounds hold by the clock whatever a turn takes.
void SetWaitTurnHookForTest(void (*hook)());

// True when a display answers for a program run; with RACER_REQUIRE_GL=1 its absence is a failure
// of the calling test (the check of RACER_REQUIRE_DISPLAY(), testsupport/gl_env.h).
bool NeedDisplay();

}  // namespace testsupport
