// What the whole-program tests read of the processes a program left: /proc's view of a process,
// its session's and its children.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"

namespace e2e {

// A script started as a user starts it: in a session of its own, as a login, cron or a service
// manager gives one (util-linux's setsid, which runs it in place: the process is the script's). A
// script in the test's own session would be inside scripts/test.sh's program (ctest's process group),
// where it runs its programs in that group and passes no stop on.
constexpr char kUsersStart[] = "/usr/bin/setsid";

// The field of /proc/PID/stat after the command's closing parenthesis, numbered from the state (0):
// 1 the parent, 2 the process group, 3 the session, 5 the terminal's foreground group. "" when the
// process is gone.
inline std::string StatField(int pid, int field) {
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
inline bool Alive(int pid) {
  const std::string state = StatField(pid, 0);
  return !state.empty() && state != "Z" && state != "X";
}

// The command's name, with the line end /proc gives it.
inline std::string Comm(int pid) {
  const std::vector<uint8_t> comm = testsupport::ReadFileBytes("/proc/" + std::to_string(pid) + "/comm");
  return std::string(comm.begin(), comm.end());
}

// The running processes whose stat field `field` is `value`, as "PID (COMMAND)".
inline std::vector<std::string> ProcessesWith(int field, int value) {
  std::vector<std::string> found;
  for (const std::string& e : testsupport::FolderEntries("/proc")) {
    const int pid = std::atoi(e.c_str());
    if (pid <= 0 || StatField(pid, field) != std::to_string(value) || !Alive(pid)) continue;
    std::string comm = Comm(pid);
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    found.push_back(std::to_string(pid) + " (" + comm + ")");
  }
  return found;
}

// The processes still running in session `sid`, and those whose parent is `pid`.
inline std::vector<std::string> InSession(int sid) { return ProcessesWith(3, sid); }
inline std::vector<std::string> ChildrenOf(int pid) { return ProcessesWith(1, pid); }

// The ids of every process whose parent is `pid`, those that have ended and wait to be collected
// (zombies) too.
inline std::vector<int> ChildPids(int pid) {
  std::vector<int> found;
  for (const std::string& e : testsupport::FolderEntries("/proc")) {
    const int child = std::atoi(e.c_str());
    if (child > 0 && StatField(child, 1) == std::to_string(pid)) found.push_back(child);
  }
  return found;
}

}  // namespace e2e
