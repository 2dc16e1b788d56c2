// The racer program end to end on the headless display: it boots into SYSTEM, runs its frames,
// ends with status 0 when the input script presses TEST, and leaves the marker file below the
// board root (never through a link at its place).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/temp_dir.h"

namespace {

struct RunResult {
  int status = -1;  // exit status, or -1 when killed or not started
  std::string out;
  double seconds = 0;
};

// Runs racer with the given environment additions; stdout and stderr go to `log`.
RunResult RunRacer(const std::vector<std::string>& env_add, const std::string& log) {
  RunResult r;
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) env_store.push_back(*e);
  for (const std::string& e : env_add) env_store.push_back(e);
  // The display driver keeps allocations for the process's life; its leaks are not ours to report.
  env_store.push_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> envp;
  for (std::string& e : env_store) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::string bin = std::string(RACER_BIN_DIR) + "/racer";
  char* argv[] = {&bin[0], nullptr};

  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    execve(bin.c_str(), argv, envp.data());
    _exit(127);
  }
  if (pid < 0) return r;
  int status = 0;
  bool done = false;
  for (int i = 0; i < 1200 && !done; ++i) {  // two minutes at most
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
  auto bytes = testsupport::ReadFileBytes(log);
  r.out.assign(bytes.begin(), bytes.end());
  return r;
}

bool NeedDisplay() {
  if (std::getenv("DISPLAY")) return true;
  const char* req = std::getenv("RACER_REQUIRE_GL");
  if (req && std::string(req) == "1") ADD_FAILURE() << "no DISPLAY for the racer end-to-end test";
  return false;
}

TEST(RacerE2E, BootsRunsItsFramesAndEndsOnTestWithTheMarkerFile) {
  if (!NeedDisplay()) GTEST_SKIP() << "no display";
  struct Case {
    const char* what;
    bool paced;
    int test_frame;
    double min_seconds;  // paced: the frames before TEST take at least this long
  };
  const Case cases[] = {
      {"unpaced", false, 30, 0.0},
      {"paced at 60 frames a second", true, 90, 1.4},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    std::string root = dir.path() + "/root";
    mkdir(root.c_str(), 0755);
    std::string script = dir.Write(
        "in.txt", "0-" + std::to_string(c.test_frame - 1) + " 0\n" + std::to_string(c.test_frame) +
                      "- 0x44\n");
    std::vector<std::string> env = {"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + script};
    env.push_back(c.paced ? "RACER_UNPACED=0" : "RACER_UNPACED=1");
    RunResult r = RunRacer(env, dir.File("out.txt"));
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
    size_t menu = r.out.find("main_menu\n");
    size_t system = r.out.find("##MODE INIT## SYSTEM\n");
    EXPECT_NE(menu, std::string::npos) << c.what;
    EXPECT_NE(system, std::string::npos) << c.what;
    EXPECT_LT(menu, system) << c.what;
    EXPECT_TRUE(testsupport::FileExists(root + "/tmp/zevoboot/test")) << c.what;
    EXPECT_GE(r.seconds, c.min_seconds) << c.what;
  }
}

TEST(RacerE2E, MarkerFileIsNotCreatedThroughALink) {
  if (!NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  std::string root = dir.path() + "/root";
  std::string victim = dir.path() + "/victim";
  mkdir(root.c_str(), 0755);
  mkdir((root + "/tmp").c_str(), 0755);
  mkdir((root + "/tmp/zevoboot").c_str(), 0755);
  ASSERT_EQ(symlink(victim.c_str(), (root + "/tmp/zevoboot/test").c_str()), 0);
  std::string script = dir.Write("in.txt", std::string("5- 0x44\n"));
  RunResult r = RunRacer({"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + script,
                          "RACER_UNPACED=1"},
                         dir.File("out.txt"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(testsupport::FileExists(victim));
  EXPECT_NE(r.out.find("cannot create"), std::string::npos) << r.out;
}

}  // namespace
