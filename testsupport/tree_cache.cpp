/*
 * Builds a data tree once per program build and key, then serves later requests by copying it into
 * the caller's root. The path combines the directory from UseTreeCache, the program stamp and the
 * key, and a file lock per key makes concurrent processes take turns. Without a directory, a stamp
 * or a lock, CachedTree calls `build` on the root directly.
 */
#include "testsupport/tree_cache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// "<program name>/<size>-<modification time in ns>" of the running program, or "" when unknown.
std::string ProgramStamp() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  struct stat st{};
  if (stat(exe.c_str(), &st) != 0) return "";
  const long long ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  return exe.filename().string() + "/" + std::to_string((long long)st.st_size) + "-" + std::to_string(ns);
}

bool CopyTree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) std::fprintf(stderr, "tree cache: copying %s to %s: %s\n", from.c_str(), to.c_str(), ec.message().c_str());
  return !ec;
}

// Drops the trees of this program's older builds.
void DropOtherStamps(const fs::path& program_dir, const fs::path& keep) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(program_dir, ec)) {
    // Lock files are kept because the caller holds one of them: deleting it would let another
    // process lock a new file under the same name.
    if (e.path() != keep && e.path().extension() != ".lock") fs::remove_all(e.path(), ec);
  }
}

std::string& CacheDir() {
  static std::string dir;
  return dir;
}

}  // namespace

void UseTreeCache(const std::string& dir) { CacheDir() = dir; }

bool CachedTree(const std::string& root, const std::string& key, const std::function<bool(const std::string&)>& build) {
  const std::string& cache = CacheDir();
  const std::string stamp = cache.empty() ? std::string() : ProgramStamp();
  if (stamp.empty()) return build(root);
  const fs::path stamp_dir = fs::path(cache) / stamp;
  const fs::path tree = stamp_dir / key;
  std::error_code ec;
  fs::create_directories(stamp_dir, ec);
  if (ec) return build(root);
  // One process builds a tree while the others of the same program wait for it.
  const fs::path lock_path = stamp_dir.parent_path() / (key + ".lock");
  const int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0) return build(root);
  flock(lock, LOCK_EX);
  bool ok = true;
  // The marker is created after `build` succeeds, so a tree left half written by a stopped process
  // has none and is rebuilt from empty.
  const fs::path complete = stamp_dir / (key + ".complete");
  if (!fs::exists(complete, ec)) {
    DropOtherStamps(stamp_dir.parent_path(), stamp_dir);
    fs::remove_all(tree, ec);
    ok = build(tree.string());
    if (ok) {
      std::FILE* f = std::fopen(complete.c_str(), "w");
      ok = f != nullptr;
      if (f) std::fclose(f);
    }
    if (!ok) fs::remove_all(tree, ec);
  }
  flock(lock, LOCK_UN);
  close(lock);
  // A failed build in the cache is tried again straight in the root, so an unwritable cache alone
  // does not fail the caller.
  if (!ok) return build(root);
  return CopyTree(tree, root);
}

}  // namespace testsupport
