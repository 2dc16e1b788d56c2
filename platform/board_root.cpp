#include "platform/board_root.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string Normalise(std::string root) {
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

std::string& RootStorage() {
  static std::string root = [] {
    const char* env = std::getenv("RACER_BOARD_ROOT");
    return Normalise(env ? env : "");
  }();
  return root;
}

}  // namespace

const std::string& BoardRoot() { return RootStorage(); }

void SetBoardRoot(const std::string& root) { RootStorage() = Normalise(root); }

std::string BoardPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return RootStorage() + "/" + path;
  return RootStorage() + path;
}

bool MakeDirs(const std::string& dir) {
  if (dir.empty()) return true;
  std::string part;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = dir.find('/', pos + 1);
    part = dir.substr(0, pos);
    if (part.empty()) continue;
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool TouchNoFollow(const std::string& path, bool empty, int mode) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(path.substr(0, slash))) return false;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && empty) ok = ftruncate(fd, 0) == 0;
  close(fd);
  return ok;
}

}  // namespace platform
