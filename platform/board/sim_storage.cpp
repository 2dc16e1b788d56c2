// Durable write-through of the simulated board's memories.
#include "platform/board/sim_storage.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/board_root.h"

namespace {

std::atomic<SimStorageWatcher*> g_watcher{nullptr};
// The fault switch: the error in the low 32 bits, the steps it fails in the high ones, so that a
// store never sees the one without the other.
std::atomic<uint64_t> g_failure{0};

// Files whose directory entry has not been synced since they were created or filled.
std::mutex g_dirMutex;
std::set<std::string> g_dirOwed;

// True (errno set) when the fault switch fails `step`.
bool Fails(unsigned step) {
  const uint64_t f = g_failure.load();
  const int err = static_cast<int>(f & 0xFFFFFFFFu);
  if (err == 0 || !((f >> 32) & step)) return false;
  errno = err;
  return true;
}

bool WriteAll(int fd, const std::string& path, const uint8_t* data, size_t len, size_t off) {
  if (Fails(kSimStorageWrite)) return false;
  if (SimStorageWatcher* w = g_watcher.load()) w->OnWrite(path, off, data, len);
  size_t done = 0;
  while (done < len) {
    ssize_t n = pwrite(fd, data + done, len - done, static_cast<off_t>(off + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Sync(int fd, const std::string& path) {
  if (Fails(kSimStorageFileSync) || fdatasync(fd) != 0) return false;
  if (SimStorageWatcher* w = g_watcher.load()) w->OnSync(path);
  return true;
}

void OweDirectorySync(const std::string& path, bool owed) {
  std::lock_guard<std::mutex> lock(g_dirMutex);
  if (owed) {
    g_dirOwed.insert(path);
  } else {
    g_dirOwed.erase(path);
  }
}

bool DirectorySyncOwed(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_dirMutex);
  return g_dirOwed.count(path) != 0;
}

// A new file's name must reach the disk too, or a power cut may lose the whole file. Until it has,
// every store to the file tries again and fails without it.
bool SyncDirectory(const std::string& dir, const std::string& path) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = !Fails(kSimStorageDirSync) && fsync(fd) == 0;
  close(fd);
  if (ok) OweDirectorySync(path, false);
  return ok;
}

}  // namespace

void simStorageSetWatcher(SimStorageWatcher* watcher) { g_watcher.store(watcher); }

void simStorageSetFailure(int err, unsigned steps) {
  g_failure.store(err == 0 ? 0 : (uint64_t{steps} << 32) | static_cast<uint32_t>(err));
}

bool simStorageStore(const char* boardName, const uint8_t* image, size_t imageSize, size_t off,
                     size_t len) {
  if (off > imageSize || len > imageSize - off) return false;
  const std::string path = platform::BoardPath(boardName);
  const size_t slash = path.rfind('/');
  const std::string dir = slash != std::string::npos && slash > 0 ? path.substr(0, slash) : "/";
  platform::MakeDirs(dir);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st;
  const bool whole = fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(imageSize);
  if (whole) OweDirectorySync(path, true);
  bool ok = whole ? WriteAll(fd, path, image, imageSize, 0) : WriteAll(fd, path, image + off, len, off);
  ok = ok && Sync(fd, path);
  close(fd);
  return ok && (!DirectorySyncOwed(path) || SyncDirectory(dir, path));
}

bool simStorageLoad(const char* boardName, uint8_t* image, size_t imageSize, uint8_t blank) {
  std::memset(image, blank, imageSize);
  const std::string path = platform::BoardPath(boardName);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t got = 0;
  while (got < imageSize) {
    ssize_t n = read(fd, image + got, imageSize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return true;
}
