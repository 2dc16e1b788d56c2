// Durable write-through of the simulated board's memories.
#include "platform/board/sim_storage.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/board_root.h"

namespace {

std::atomic<SimStorageWatcher*> g_watcher{nullptr};
std::atomic<int> g_failure{0};

bool WriteAll(int fd, const std::string& path, const uint8_t* data, size_t len, size_t off) {
  if (const int err = g_failure.load()) {
    errno = err;
    return false;
  }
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

// fsync or fdatasync of `fd`, failing as the fault switch says.
bool Flush(int fd, bool dataOnly) {
  if (const int err = g_failure.load()) {
    errno = err;
    return false;
  }
  return (dataOnly ? fdatasync(fd) : fsync(fd)) == 0;
}

bool Sync(int fd, const std::string& path) {
  if (!Flush(fd, true)) return false;
  if (SimStorageWatcher* w = g_watcher.load()) w->OnSync(path);
  return true;
}

// A new file's name must reach the disk too, or a power cut may lose the whole file.
bool SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = Flush(fd, false);
  close(fd);
  return ok;
}

}  // namespace

void simStorageSetWatcher(SimStorageWatcher* watcher) { g_watcher.store(watcher); }

void simStorageSetFailure(int err) { g_failure.store(err); }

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
  bool ok = whole ? WriteAll(fd, path, image, imageSize, 0) : WriteAll(fd, path, image + off, len, off);
  ok = ok && Sync(fd, path);
  close(fd);
  return ok && (!whole || SyncDirectory(dir));
}
