#include "testsupport/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

namespace testsupport {

ProgramRun RunProgram(const std::string& binary, const std::vector<std::string>& args,
                      const std::vector<std::string>& env_add, const std::string& log,
                      int time_limit_ms, const std::string& work_dir) {
  ProgramRun r;
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) env_store.push_back(*e);
  for (const std::string& e : env_add) env_store.push_back(e);
  // The display driver keeps allocations for the process's life: those leaks are suppressed by name.
  env_store.push_back("LSAN_OPTIONS=suppressions=" RACER_SOURCE_DIR "/tests/lsan.supp");
  std::vector<char*> envp;
  for (std::string& e : env_store) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::vector<std::string> argv_store = {binary};
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_store) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  auto start = std::chrono::steady_clock::now();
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
  if (pid < 0) return r;
  int status = 0;
  bool done = false;
  for (int waited = 0; waited < time_limit_ms && !done; waited += 100) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      done = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (!done) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (WIFEXITED(status)) {
    r.status = WEXITSTATUS(status);
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto bytes = ReadFileBytes(log);
  r.out.assign(bytes.begin(), bytes.end());
  return r;
}

bool NeedDisplay() {
  if (std::getenv("DISPLAY")) return true;
  const char* req = std::getenv("RACER_REQUIRE_GL");
  if (req && std::string(req) == "1") ADD_FAILURE() << "no DISPLAY for a whole-program test";
  return false;
}

}  // namespace testsupport
