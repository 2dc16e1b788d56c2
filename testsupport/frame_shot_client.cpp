// The test's side of a program's own frame pictures.
#include "testsupport/frame_shot_client.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace testsupport {

std::vector<std::string> FrameShotEnv(const std::string& root, const std::string& shot, int first) {
  const std::string at = first >= 0 ? std::to_string(first) + ":" : "";
  return {"RACER_BOARD_ROOT=" + root, "RACER_UNPACED=0", "RACER_FRAME_SHOT=" + at + shot};
}

bool AwaitFramePicture(const std::string& path, PpmImage* pic, int time_limit_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(time_limit_ms);
  while (std::chrono::steady_clock::now() < until) {
    if (access(path.c_str(), F_OK) == 0) return ReadPpm(path, pic);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool ShootFrame(RunningProgram& prog, const std::string& path, PpmImage* pic) {
  std::remove(path.c_str());
  if (!prog.Signal(SIGUSR1)) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WholeProgramTimeLeftMs());
  // A program that ended draws no more: its last picture may still have come before it ended.
  while (prog.Running() && std::chrono::steady_clock::now() < until) {
    if (access(path.c_str(), F_OK) == 0) return ReadPpm(path, pic);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return access(path.c_str(), F_OK) == 0 && ReadPpm(path, pic);
}

}  // namespace testsupport
