/*
 * Settles on one root directory, maps board paths below it, and creates folders and files there.
 * The root is chosen once, either from the environment on first use or by SetBoardRoot, and is
 * then kept in a static string that BoardPath prefixes to each path. A program that wants a
 * reported error instead of an exit calls OpenBoardRoot before anything else asks for the root.
 * WriteRecordFile replaces a file through a synced temporary and a rename, with a test switch that
 * can fail or stop it at each of five steps.
 */
#include "platform/board_root.h"
#include "platform/testing.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// "/tmp/b//" becomes "/tmp/b" and "/" becomes "", so a board path with its leading slash can be
// appended directly.
std::string Normalise(std::string root) {
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

// The folder below the user's state folder that holds this system's board files.
constexpr const char* kStateFolder = "/racer";

bool Absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Once true, the environment is not consulted again, and an empty root string means "/" rather
// than "not chosen yet".
bool s_settled = false;

// Callers get a reference and no error result, so having no root ends the process here.
std::string& RootStorage() {
  static std::string root;
  if (!s_settled) {
    std::string why;
    if (!ChooseBoardRoot(ProcessBoardRootSources(), &root, &why)) {
      std::fprintf(stderr, "board root: %s\n", why.c_str());
      std::exit(1);
    }
    s_settled = true;
  }
  return root;
}

}  // namespace

// Works on the given sources alone, without reading the environment itself. An empty board_root
// counts as unset, and why is written only when the result is false.
bool ChooseBoardRoot(const BoardRootSources& from, std::string* root, std::string* why) {
  if (from.board_root != nullptr && from.board_root[0] != '\0') {
    if (Absolute(from.board_root)) {
      *root = Normalise(from.board_root);
      return true;
    }
    // Settled once, against the folder the program started in, so the files stay put whatever
    // folder the program is in later. A plain join: resolving ".." or links here could name
    // another folder than the one the shell meant.
    if (!Absolute(from.cwd.c_str())) {
      *why = "RACER_BOARD_ROOT is a relative path and the working folder cannot be told: set RACER_BOARD_ROOT "
             "to an absolute path";
      return false;
    }
    *root = Normalise(Normalise(from.cwd) + "/" + from.board_root);
    // The working folder is normalised first so that "/" joined with "boards" gives "/boards" and
    // not "//boards".
    return true;
  }
  // The user's state folder, as the XDG base directories name it: a relative XDG_STATE_HOME is
  // no setting, and a relative HOME no home.
  if (Absolute(from.xdg_state_home)) {
    *root = Normalise(from.xdg_state_home) + kStateFolder;
    return true;
  }
  // The password entry is consulted only when HOME is unset or not absolute.
  const char* home = Absolute(from.home) ? from.home : Absolute(from.passwd_home) ? from.passwd_home : nullptr;
  if (home == nullptr) {
    *why = "no home folder to keep the board files in (HOME is unset or not an absolute path, and the user's "
           "password entry names none): set RACER_BOARD_ROOT to a folder for them";
    return false;
  }
  *root = Normalise(home) + "/.local/state" + kStateFolder;
  return true;
}

// The pointers refer to storage owned by the C library, so they should be used before the
// environment changes or another password lookup is made. The working folder is copied, and stays
// empty when getcwd fails.
BoardRootSources ProcessBoardRootSources() {
  BoardRootSources s;
  s.board_root = std::getenv("RACER_BOARD_ROOT");
  s.xdg_state_home = std::getenv("XDG_STATE_HOME");
  s.home = std::getenv("HOME");
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) != nullptr) s.cwd = cwd;
  if (!Absolute(s.home)) {
    const passwd* pw = getpwuid(getuid());
    if (pw != nullptr) s.passwd_home = pw->pw_dir;
  }
  return s;
}

bool OpenBoardRoot(const char* program) {
  // Choosing here, ahead of RootStorage, turns a missing root into a message with the program's
  // name and a false result instead of an exit.
  if (!s_settled) {
    std::string root, why;
    if (!ChooseBoardRoot(ProcessBoardRootSources(), &root, &why)) {
      std::fprintf(stderr, "%s: board root: %s\n", program, why.c_str());
      return false;
    }
    SetBoardRoot(root);
  }
  const std::string& root = RootStorage();
  // An empty root is "/", which needs no making.
  if (!root.empty() && !MakeDirs(root)) {
    std::fprintf(stderr, "%s: board root: cannot make %s: %s\n", program, root.c_str(), std::strerror(errno));
    return false;
  }
  std::printf("board root: %s\n", root.empty() ? "/" : root.c_str());
  return true;
}

const std::string& BoardRoot() { return RootStorage(); }

void SetBoardRoot(const std::string& root) {
  // Must come before the RootStorage call, which would otherwise choose a root from the
  // environment first and could end the process.
  s_settled = true;
  RootStorage() = Normalise(root);
}

std::string BoardPath(const std::string& path) {
  // A path without a leading slash gets one: with the root "/tmp/b", both "var/x" and "/var/x"
  // give "/tmp/b/var/x".
  if (path.empty() || path[0] != '/') return RootStorage() + "/" + path;
  return RootStorage() + path;
}

bool MakeDirs(const std::string& dir, int mode) {
  if (dir.empty()) return true;
  std::string part;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 skips the leading slash: "/a/b" yields "/a", then "/a/b" when no
    // further slash is found.
    pos = dir.find('/', pos + 1);
    part = dir.substr(0, pos);
    if (part.empty()) continue;
    if (mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
  }
  // EEXIST above is also what mkdir reports for a plain file, so the end result is checked to be a
  // directory. A link to a directory passes.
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
  // Emptied only after the open descriptor has proved to be a regular file, which O_TRUNC in the
  // open call could not ensure.
  if (ok && empty) ok = ftruncate(fd, 0) == 0;
  close(fd);
  return ok;
}

}  // namespace platform

namespace platform {
namespace {

int32_t s_fault_step = 0;
bool s_fault_cut = false;
// Negative applies the fault to every write. Otherwise it is the number of writes to let through
// before a single hit.
int32_t s_fault_only = -1;

// A write may take only part of the bytes or be interrupted, so it goes on until all are handed
// over.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

void SetRecordSaveFaultForTest(int32_t step, bool cut, int32_t only) {
  s_fault_step = step;
  s_fault_cut = cut;
  s_fault_only = only;
}

int32_t WriteRecordFile(const std::string& dir, const std::string& path, const uint8_t* data, size_t n) {
  int32_t step = 0;  // the step the test fault hits in this write, 0 none
  if (s_fault_step != 0 && s_fault_only < 0) {
    step = s_fault_step;
  } else if (s_fault_step != 0 && s_fault_only-- == 0) {
    step = s_fault_step;
    s_fault_step = 0;
  }
  const bool cut_mode = s_fault_cut;
  auto failing = [&](int32_t s) { return !cut_mode && step == s; };
  auto cut_after = [&](int32_t s) { return cut_mode && step == s; };
  const std::string tmp = path + ".tmp";
  unlink(tmp.c_str());  // a leftover of a cut save; unlink never follows a link
  const int fd = failing(1) ? -1 : open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  // opened tells whether the descriptor still has to be closed. It is false once close has been
  // called, since closing it twice could hit a descriptor reused elsewhere.
  auto fail = [&](bool opened) {
    if (opened) close(fd);
    unlink(tmp.c_str());
    return -1;
  };
  // Leaves the temporary file behind, as a power cut would. The unlink at the start of the next
  // save removes it.
  auto cut = [&](bool opened) {
    if (opened) close(fd);
    return -2;
  };
  if (cut_after(1)) return cut(true);
  if (failing(2) || !WriteAll(fd, data, n)) return fail(true);
  if (cut_after(2)) return cut(true);
  // The data must be on disk before the rename, or a power cut could leave the final name on a
  // file with missing contents.
  if (failing(3) || fsync(fd) != 0) return fail(true);
  if (cut_after(3)) return cut(true);
  if (close(fd) != 0) return fail(false);
  if (failing(4) || std::rename(tmp.c_str(), path.c_str()) != 0) return fail(false);
  if (cut_after(4)) return -2;
  // From here on path already holds the new bytes, so -1 means that the rename was not confirmed
  // on disk, not that the old contents are still there.
  const int dfd = failing(5) ? -1 : open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return -1;
  const int r = fsync(dfd);
  close(dfd);
  if (cut_after(5)) return -2;
  return r == 0 ? 0 : -1;
}

}  // namespace platform
