#include "testsupport/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "testsupport/gl_env.h"
#include "testsupport/temp_dir.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

void (*s_turn_hook)() = nullptr;  // SetWaitTurnHookForTest

// The end of a wait of `time_limit_ms` begun now. Each wait's turns count their time by the clock:
// a turn that drains a flooded pipe or reads a long log takes longer than its pause.
Clock::time_point DeadlineIn(int time_limit_ms) {
  return Clock::now() + std::chrono::milliseconds(std::max(0, time_limit_ms));
}

// A wait's pause between its looks, never past its deadline.
void PauseUntil(Clock::time_point deadline, int ms) {
  if (s_turn_hook) s_turn_hook();
  const Clock::time_point wake = std::min(deadline, Clock::now() + std::chrono::milliseconds(ms));
  std::this_thread::sleep_until(wake);
}

}  // namespace

void SetWaitTurnHookForTest(void (*hook)()) { s_turn_hook = hook; }

RunningProgram::~RunningProgram() {
  if (pid_ > 0 && !ended_) {
    if (terminal_) kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (pipe_read_ >= 0) close(pipe_read_);
  if (pipe_write_ >= 0) close(pipe_write_);
}

void RunningProgram::PipeOutput() { piped_ = true; }

void RunningProgram::UseTerminal() {
  terminal_ = true;
  piped_ = true;
}

bool RunningProgram::Type(const std::string& keys) {
  return terminal_ && pipe_read_ >= 0 && write(pipe_read_, keys.data(), keys.size()) == ssize_t(keys.size());
}

bool RunningProgram::CloseTerminal() {
  if (!terminal_ || pipe_read_ < 0) return false;
  Drain();
  close(pipe_read_);
  pipe_read_ = -1;
  return true;
}

// Copies what the pipe holds into the log, leaving out the bytes HoldOutput filled it with (the
// programs write no NUL to their output).
void RunningProgram::Drain() {
  if (!piped_ || held_ || pipe_read_ < 0) return;
  std::string got;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(pipe_read_, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i)
      if (buf[i] != '\0') got += buf[i];
  }
  if (got.empty()) return;
  const int fd = open(log_.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0) return;
  for (size_t at = 0; at < got.size();) {
    const ssize_t w = write(fd, got.data() + at, got.size() - at);
    if (w <= 0) break;
    at += size_t(w);
  }
  close(fd);
}

bool RunningProgram::HoldOutput() {
  if (!piped_ || pipe_write_ < 0) return false;
  Drain();
  held_ = true;
  // Byte by byte, so that the pipe takes every byte it has room for.
  const char nul = '\0';
  while (write(pipe_write_, &nul, 1) == 1) {
  }
  return errno == EAGAIN;
}

void RunningProgram::ReleaseOutput() {
  held_ = false;
  Drain();
}

bool RunningProgram::WaitUntilWriteWaits(int time_limit_ms) {
  // The main thread's system call: number, then its arguments (x86-64: 1 is write).
  const std::string path = "/proc/" + std::to_string(pid_) + "/syscall";
  const Clock::time_point deadline = DeadlineIn(time_limit_ms);
  for (;;) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    const std::string call(bytes.begin(), bytes.end());
    if (call.rfind("1 0x1 ", 0) == 0 || call.rfind("1 0x2 ", 0) == 0) return true;
    if (!Running() || Clock::now() >= deadline) return false;
    PauseUntil(deadline, 10);
  }
}

bool RunningProgram::Start(const std::string& binary, const std::vector<std::string>& args,
                           const std::vector<std::string>& env_add, const std::string& log,
                           const std::string& work_dir) {
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) env_store.push_back(*e);
  // A variable of env_add replaces the test's own (the program would see the first of two); a bare
  // name takes it away.
  for (const std::string& e : env_add) {
    const bool unset = e.find('=') == std::string::npos;
    const std::string name = unset ? e + "=" : e.substr(0, e.find('=') + 1);
    env_store.erase(std::remove_if(env_store.begin(), env_store.end(),
                                   [&](const std::string& v) { return v.compare(0, name.size(), name) == 0; }),
                    env_store.end());
    if (!unset) env_store.push_back(e);
  }
  // The display driver keeps allocations for the process's life: those leaks are suppressed by name.
  // Quoted: the sanitizers split their options at blanks, and the tree may lie in a folder whose
  // name holds one.
  env_store.push_back("LSAN_OPTIONS=suppressions=\"" RACER_SOURCE_DIR "/tests/lsan.supp\"");
  // The leak checker leaves the drivers' thread-local blocks alone (tests/test_main.cpp says why).
  bool asan_options = false;
  for (std::string& e : env_store) {
    if (e.compare(0, 13, "ASAN_OPTIONS=") != 0) continue;
    asan_options = true;
    if (e.find("intercept_tls_get_addr") == std::string::npos) e += ":intercept_tls_get_addr=0";
  }
  if (!asan_options) env_store.push_back("ASAN_OPTIONS=intercept_tls_get_addr=0");
  std::vector<char*> envp;
  for (std::string& e : env_store) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::vector<std::string> argv_store = {binary};
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_store) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  log_ = log;
  int fds[2] = {-1, -1};
  std::string terminal;  // the pseudo-terminal's program end
  if (terminal_) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
      if (master >= 0) close(master);
      return false;
    }
    terminal = name;
    // What the program writes reaches the log unchanged, and the test's keys are not echoed.
    const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio;
    if (slave < 0 || tcgetattr(slave, &tio) != 0) {
      if (slave >= 0) close(slave);
      close(master);
      return false;
    }
    tio.c_oflag &= ~tcflag_t(OPOST);
    tio.c_lflag &= ~tcflag_t(ECHO | ECHOCTL);
    tcsetattr(slave, TCSANOW, &tio);
    close(slave);
    fcntl(master, F_SETFL, O_NONBLOCK);
    pipe_read_ = master;
    const int made = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (made >= 0) close(made);
  } else if (piped_) {
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    // The test's ends never wait: the filler stops at a full pipe, the copy at an empty one.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    pipe_read_ = fds[0];
    pipe_write_ = fds[1];
    const int made = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (made >= 0) close(made);
  }
  start_ = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = piped_ ? -1 : open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (terminal_) {
      // A session of its own, the terminal its controlling terminal and the standard input too.
      setsid();
      fd = open(terminal.c_str(), O_RDWR);
      if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) _exit(126);
      dup2(fd, 0);
      // As a user's terminal starts it: a program the test runs under a wrapper may have been
      // started with SIGINT and SIGQUIT ignored, which a shell could then not take back, and a
      // script's clean-up ignores SIGPIPE too (scripts/stop_relay.sh).
      for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTTOU, SIGTTIN, SIGPIPE}) signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
    } else if (piped_) {
      // The program's own end waits when the pipe is full.
      fd = open(("/proc/self/fd/" + std::to_string(fds[1])).c_str(), O_WRONLY);
    }
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      if (fd > 2) close(fd);
    }
    if (!work_dir.empty() && chdir(work_dir.c_str()) != 0) _exit(126);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  pid_ = pid;
  return pid > 0;
}

std::string RunningProgram::Output() const {
  auto bytes = ReadFileBytes(log_);
  return std::string(bytes.begin(), bytes.end());
}

namespace {

constexpr const char kModeLine[] = "##MODE INIT## ";
constexpr int kLastLines = 30;

// The mode the last mode line at `from` or later names, "" when none.
std::string ModeSince(const std::string& out, size_t from) {
  const size_t at = out.rfind(kModeLine);
  if (at == std::string::npos || at < from) return "";
  const size_t name = at + sizeof kModeLine - 1;
  return out.substr(name, out.find('\n', name) - name);
}

std::string LastLines(const std::string& out, int n) {
  size_t at = out.size();
  if (at > 0 && out[at - 1] == '\n') --at;
  for (int i = 0; i < n; ++i) {
    if (at == 0) return out;
    at = out.rfind('\n', at - 1);
    if (at == std::string::npos) return out;
  }
  return out.substr(at + 1);
}

}  // namespace

bool RunningProgram::WaitForOutput(const std::string& text, int time_limit_ms, size_t from) {
  auto seen = [&](const std::string& out) { return from <= out.size() && out.find(text, from) != std::string::npos; };
  const bool mode_wait = text.find(kModeLine) != std::string::npos;
  const bool waits_for_error = text.find(std::string(kModeLine) + "ERROR") != std::string::npos;
  const Clock::time_point t0 = Clock::now();
  const Clock::time_point deadline = DeadlineIn(time_limit_ms);
  const char* why = nullptr;
  for (;;) {
    Drain();
    const std::string out = Output();
    if (seen(out)) return true;
    if (mode_wait && !waits_for_error && !error_expected_ && ModeSince(out, from) == "ERROR") {
      why = "the game entered ERROR";
      break;
    }
    if (!Running()) {
      why = "the program ended";
      break;
    }
    if (Clock::now() >= deadline) {
      why = "its bound passed";
      break;
    }
    PauseUntil(deadline, 50);
  }
  const std::string out = Output();
  if (seen(out)) return true;
  if (mode_wait) {
    std::string mode = ModeSince(out, 0);
    std::string status;
    if (ended_ && end_status_ >= 0 && WIFEXITED(end_status_))
      status = " (exit status " + std::to_string(WEXITSTATUS(end_status_)) + ")";
    else if (ended_ && end_status_ >= 0 && WIFSIGNALED(end_status_))
      status = " (signal " + std::to_string(WTERMSIG(end_status_)) + ")";
    ADD_FAILURE() << "waited " << std::chrono::duration<double>(Clock::now() - t0).count() << " s for \""
                  << text.substr(0, text.find_last_not_of('\n') + 1) << "\" in vain: " << why << status
                  << "; the game is in " << (mode.empty() ? "no mode yet" : mode) << "; its last lines:\n"
                  << LastLines(out, kLastLines);
  }
  return false;
}

bool RunningProgram::Signal(int sig) { return pid_ > 0 && !ended_ && kill(pid_, sig) == 0; }

bool RunningProgram::Running() {
  if (pid_ <= 0 || ended_) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  ended_ = true;
  end_status_ = r == pid_ ? status : -1;
  return false;
}

ProgramRun RunningProgram::Wait(int time_limit_ms) {
  ProgramRun r;
  if (pid_ <= 0) return r;
  // The pipe is drained while the program runs: a program whose output is piped would otherwise
  // stop at a full pipe.
  const Clock::time_point deadline = DeadlineIn(time_limit_ms);
  while (Running() && Clock::now() < deadline) {
    Drain();
    PauseUntil(deadline, 100);
  }
  if (Running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  } else if (end_status_ >= 0 && WIFEXITED(end_status_)) {
    r.status = WEXITSTATUS(end_status_);
  } else if (end_status_ >= 0 && WIFSIGNALED(end_status_)) {
    r.signal = WTERMSIG(end_status_);
  }
  pid_ = -1;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  held_ = false;
  Drain();
  r.out = Output();
  return r;
}

ProgramRun RunProgram(const std::string& binary, const std::vector<std::string>& args,
                      const std::vector<std::string>& env_add, const std::string& log,
                      int time_limit_ms, const std::string& work_dir) {
  RunningProgram p;
  if (!p.Start(binary, args, env_add, log, work_dir)) return ProgramRun{};
  return p.Wait(time_limit_ms);
}

int WholeProgramTimeLeftMs() {
  constexpr long long kReportMs = 60000;
  const long long bound = kWholeProgramLimitS * 1000LL - kReportMs;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  if (!test) return int(bound);
  // The case's start as the test framework took it: milliseconds of the system clock.
  const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
  return int(std::max(0LL, bound - (now - test->result()->start_timestamp())));
}

bool NeedDisplay() {
  if (DisplayAnswers()) return true;
  if (GLRequired()) ADD_FAILURE() << "no display for a whole-program test (DISPLAY unset or not answering)";
  return false;
}

}  // namespace testsupport
