#include "testsupport/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "testsupport/gl_env.h"
#include "testsupport/temp_dir.h"

namespace testsupport {

RunningProgram::~RunningProgram() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool RunningProgram::Start(const std::string& binary, const std::vector<std::string>& args,
                           const std::vector<std::string>& env_add, const std::string& log,
                           const std::string& work_dir) {
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) env_store.push_back(*e);
  // A variable of env_add replaces the test's own (the program would see the first of two).
  for (const std::string& e : env_add) {
    const std::string name = e.substr(0, e.find('=') + 1);
    env_store.erase(std::remove_if(env_store.begin(), env_store.end(),
                                   [&](const std::string& v) { return v.compare(0, name.size(), name) == 0; }),
                    env_store.end());
    env_store.push_back(e);
  }
  // The display driver keeps allocations for the process's life: those leaks are suppressed by name.
  env_store.push_back("LSAN_OPTIONS=suppressions=" RACER_SOURCE_DIR "/tests/lsan.supp");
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
  start_ = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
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

bool RunningProgram::WaitForOutput(const std::string& text, int time_limit_ms, size_t from) {
  auto seen = [&] {
    const std::string out = Output();
    return from <= out.size() && out.find(text, from) != std::string::npos;
  };
  for (int waited = 0; waited <= time_limit_ms; waited += 50) {
    if (seen()) return true;
    if (!Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return seen();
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
  for (int waited = 0; waited < time_limit_ms && Running(); waited += 100)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (Running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  } else if (end_status_ >= 0 && WIFEXITED(end_status_)) {
    r.status = WEXITSTATUS(end_status_);
  }
  pid_ = -1;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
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
