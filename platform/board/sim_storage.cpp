// Durable write-through of the simulated board's memories.
#include "platform/board/sim_storage.h"

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/board_root.h"

namespace {

std::atomic<SimStorageWatcher*> g_watcher{nullptr};

bool WriteAll(int fd, const std::string& path, const uint8_t* data, size_t len, size_t off) {
  if (SimStorageWatcher* w = g_watcher.load()) w->OnWrite(path, off, data, len);
  size_t done = 0;
  while (done < len) {
    ssize_t n = pwrite(fd, data + done, len - done, static_cast<off_t>(off + done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Sync(int fd, const std::string& path) {
  if (fdatasync(fd) != 0) return false;
  if (SimStorageWatcher* w = g_watcher.load()) w->OnSync(path);
  return true;
}

// A new file's name must reach the disk too, or a power cut may lose the whole file.
void SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

void simStorageSetWatcher(SimStorageWatcher* watcher) { g_watcher.store(watcher); }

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
  if (ok && whole) SyncDirectory(dir);
  return ok;
}
