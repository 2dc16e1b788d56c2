// The kit's file system over POSIX files.
//
//  1. handles, queue and server thread state
//  2. the blocking work (open, sector read)
//  3. server thread and set-up
//  4. file calls
#include "platform/kit/adxf.h"

#include "platform/testing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

// ---- 1. handles, queue and server thread state -------------------------------------------------

struct ADXF_OBJ {
  bool used;
  int fd;
  std::string path;
  // Polled by the caller without the lock: the server writes everything else first, then these.
  std::atomic<int32_t> opened;  // the open has finished (either way)
  std::atomic<int32_t> stat;    // ADXF_STAT_*
  int64_t size_bytes;
  int32_t pos;        // read position in sectors
  // The operation waiting in the queue or running on the server thread.
  enum Op { kNone, kOpen, kRead } op;
  bool running;
  int32_t req_sectors;
  uint8_t* req_buf;
  std::atomic<int32_t> num_read;
};

namespace {

std::mutex g_mu;
std::condition_variable g_work_cv;  // the server thread waits for work
std::condition_variable g_done_cv;  // Close waits for a running operation
std::deque<ADXF_OBJ*> g_queue;
std::atomic<int> g_queued{0};  // g_queue's size, for the server's lock-free spin
std::thread g_server;
bool g_server_running = false;
bool g_stop = false;
bool g_sync = false;
bool g_hold = false;  // HoldServerForTest: queued work stays queued
std::string g_root = ".";
ADXF_OBJ g_handles[kitfs::kMaxHandles];

bool Inline() { return g_sync || !g_server_running; }

bool Valid(ADXF h) {
  if (!h) return false;
  const uintptr_t p = reinterpret_cast<uintptr_t>(h);
  const uintptr_t lo = reinterpret_cast<uintptr_t>(&g_handles[0]);
  const uintptr_t hi = reinterpret_cast<uintptr_t>(&g_handles[kitfs::kMaxHandles]);
  if (p < lo || p >= hi || (p - lo) % sizeof(ADXF_OBJ) != 0) return false;
  return h->used;
}

void ResetHandle(ADXF_OBJ& h) {
  h.used = false;
  h.fd = -1;
  h.path.clear();
  h.opened = 0;
  h.stat = ADXF_STAT_STOP;
  h.size_bytes = 0;
  h.pos = 0;
  h.op = ADXF_OBJ::kNone;
  h.running = false;
  h.req_sectors = 0;
  h.req_buf = nullptr;
  h.num_read = 0;
}

// Names are relative to the root and stay below it.
bool ResolveName(const char* name, std::string* out) {
  if (!name || !*name || name[0] == '/') return false;
  const char* p = name;
  while (*p) {
    const char* slash = std::strchr(p, '/');
    const size_t len = slash ? static_cast<size_t>(slash - p) : std::strlen(p);
    if (len == 2 && p[0] == '.' && p[1] == '.') return false;
    if (!slash) break;
    p = slash + 1;
  }
  *out = g_root + "/" + name;
  return true;
}

// ---- 2. the blocking work ----------------------------------------------------------------------

struct OpenResult {
  int fd = -1;
  int64_t size = 0;
};

OpenResult DoOpen(const std::string& path) {
  OpenResult r;
  if (path.empty()) return r;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return r;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return r;
  }
  r.fd = fd;
  r.size = st.st_size;
  return r;
}

// Reads `sectors` sectors from sector `pos`; returns the sectors delivered or -1.
int32_t DoRead(int fd, int32_t pos, int32_t sectors, uint8_t* buf) {
  const size_t want = static_cast<size_t>(sectors) * ADXF_SECTOR_SIZE;
  const off_t at = static_cast<off_t>(pos) * ADXF_SECTOR_SIZE;
  size_t got = 0;
  while (got < want) {
    const ssize_t n = ::pread(fd, buf + got, want - got, at + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  const size_t tail = got % ADXF_SECTOR_SIZE;
  if (tail) std::memset(buf + got, 0, ADXF_SECTOR_SIZE - tail);
  return static_cast<int32_t>((got + ADXF_SECTOR_SIZE - 1) / ADXF_SECTOR_SIZE);
}

// "opened" and "stat" are stored last: a caller that sees them may read the rest.
void ApplyOpen(ADXF_OBJ& h, const OpenResult& r) {
  h.fd = r.fd;
  h.size_bytes = r.size;
  h.stat = r.fd >= 0 ? ADXF_STAT_STOP : ADXF_STAT_ERROR;
  h.opened = 1;
}

void ApplyRead(ADXF_OBJ& h, int32_t got) {
  if (got < 0) {
    h.num_read = 0;
    h.stat = ADXF_STAT_ERROR;
    return;
  }
  h.num_read = got;
  h.pos += got;
  h.stat = ADXF_STAT_READEND;
}

// ---- 3. server thread and set-up ---------------------------------------------------------------

void ServerLoop() {
  std::unique_lock<std::mutex> lock(g_mu);
  bool just_worked = false;
  for (;;) {
    // A loader issues its next read soon after the last one ended; staying awake for a moment
    // saves it the thread wake-up on every piece of a streamed file.
    if (just_worked) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
      lock.unlock();
      while (g_queued.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
      lock.lock();
      just_worked = false;
    }
    g_work_cv.wait(lock, [] { return g_stop || (!g_queue.empty() && !g_hold); });
    if (g_queue.empty()) break;  // stopping, and nothing left to do
    ADXF_OBJ* h = g_queue.front();
    g_queue.pop_front();
    g_queued.fetch_sub(1, std::memory_order_relaxed);
    h->running = true;
    const ADXF_OBJ::Op op = h->op;
    const std::string path = h->path;
    const int fd = h->fd;
    const int32_t pos = h->pos, sectors = h->req_sectors;
    uint8_t* buf = h->req_buf;
    lock.unlock();
    OpenResult opened;
    int32_t got = 0;
    if (op == ADXF_OBJ::kOpen)
      opened = DoOpen(path);
    else if (op == ADXF_OBJ::kRead)
      got = DoRead(fd, pos, sectors, buf);
    lock.lock();
    if (op == ADXF_OBJ::kOpen) ApplyOpen(*h, opened);
    if (op == ADXF_OBJ::kRead) ApplyRead(*h, got);
    h->op = ADXF_OBJ::kNone;
    h->running = false;
    just_worked = true;
    g_done_cv.notify_all();
  }
}

void StartServer() {
  std::lock_guard<std::mutex> lock(g_mu);
  if (g_server_running) return;
  g_stop = false;
  g_server = std::thread(ServerLoop);
  g_server_running = true;
}

void StopServer() {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    if (!g_server_running) return;
    g_stop = true;
  }
  g_work_cv.notify_all();
  g_server.join();
  std::lock_guard<std::mutex> lock(g_mu);
  g_server_running = false;
}

struct HandleTableInit {
  HandleTableInit() {
    for (ADXF_OBJ& h : g_handles) ResetHandle(h);
  }
} g_handle_table_init;

}  // namespace

void ADXLINUX_SetupFileSystem(void*) {}
void ADXLINUX_ShutdownFileSystem() {
  std::lock_guard<std::mutex> lock(g_mu);
  for (ADXF_OBJ& h : g_handles) {
    if (h.used && h.fd >= 0) ::close(h.fd);
    ResetHandle(h);
  }
}
void ADXM_SetupFramework(int32_t, void*) { StartServer(); }
void ADXM_ShutdownFramework() { StopServer(); }

// ---- 4. file calls ----------------------------------------------------------------------------

namespace {

ADXF TakeHandle(const char* fname) {
  for (ADXF_OBJ& h : g_handles) {
    if (h.used) continue;
    ResetHandle(h);
    h.used = true;
    h.stat = ADXF_STAT_READING;
    if (!ResolveName(fname, &h.path)) h.path.clear();  // fails the open below
    return &h;
  }
  return nullptr;
}

}  // namespace

ADXF ADXF_Open(const char* fname, void*) {
  std::lock_guard<std::mutex> lock(g_mu);
  ADXF h = TakeHandle(fname);
  if (!h) return nullptr;
  ApplyOpen(*h, DoOpen(h->path));
  if (h->fd < 0) {
    ResetHandle(*h);
    return nullptr;
  }
  return h;
}

ADXF ADXF_OpenNw(const char* fname, void*) {
  std::unique_lock<std::mutex> lock(g_mu);
  ADXF h = TakeHandle(fname);
  if (!h) return nullptr;
  if (Inline() || h->path.empty()) {
    ApplyOpen(*h, DoOpen(h->path));
    return h;
  }
  h->op = ADXF_OBJ::kOpen;
  g_queue.push_back(h);
  g_queued.fetch_add(1, std::memory_order_release);
  lock.unlock();
  g_work_cv.notify_one();
  return h;
}

// The polls take no lock: handles are taken and freed on the caller's thread only, and the server
// publishes a result by storing the status last.
int32_t ADXF_IsOpened(ADXF h) { return Valid(h) ? h->opened.load(std::memory_order_acquire) : 0; }

int32_t ADXF_GetFsizeSct(ADXF h) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (!Valid(h) || h->fd < 0) return 0;
  const int64_t sct = (h->size_bytes + ADXF_SECTOR_SIZE - 1) / ADXF_SECTOR_SIZE;
  return sct > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sct);
}

int32_t ADXF_Seek(ADXF h, int32_t sectors, int32_t origin) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (!Valid(h) || h->fd < 0 || h->op != ADXF_OBJ::kNone) return -1;
  int64_t pos = origin == ADXF_SEEK_CUR ? static_cast<int64_t>(h->pos) + sectors : sectors;
  if (origin != ADXF_SEEK_SET && origin != ADXF_SEEK_CUR) return -1;
  if (pos < 0 || pos > INT32_MAX) return -1;
  h->pos = static_cast<int32_t>(pos);
  return h->pos;
}

int32_t ADXF_ReadNw(ADXF h, int32_t sectors, void* buf) {
  std::unique_lock<std::mutex> lock(g_mu);
  if (!Valid(h) || h->fd < 0 || h->op != ADXF_OBJ::kNone || sectors < 0 || (!buf && sectors > 0))
    return -1;
  h->req_sectors = sectors;
  h->req_buf = static_cast<uint8_t*>(buf);
  if (Inline() || sectors == 0) {
    ApplyRead(*h, sectors == 0 ? 0 : DoRead(h->fd, h->pos, sectors, h->req_buf));
    return sectors;
  }
  h->stat = ADXF_STAT_READING;
  h->op = ADXF_OBJ::kRead;
  g_queue.push_back(h);
  g_queued.fetch_add(1, std::memory_order_release);
  lock.unlock();
  g_work_cv.notify_one();
  return sectors;
}

int32_t ADXF_GetStat(ADXF h) {
  return Valid(h) ? h->stat.load(std::memory_order_acquire) : ADXF_STAT_ERROR;
}

int32_t ADXF_GetNumReadSct(ADXF h) {
  return Valid(h) ? h->num_read.load(std::memory_order_acquire) : 0;
}

void ADXF_Close(ADXF h) {
  std::unique_lock<std::mutex> lock(g_mu);
  if (!Valid(h)) return;
  // A queued operation is dropped; a running one is waited for, since its buffer may be freed as
  // soon as this returns.
  for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
    if (*it == h) {
      g_queue.erase(it);
      g_queued.fetch_sub(1, std::memory_order_relaxed);
      h->op = ADXF_OBJ::kNone;
      break;
    }
  }
  g_done_cv.wait(lock, [h] { return !h->running; });
  if (h->fd >= 0) ::close(h->fd);
  ResetHandle(*h);
}

namespace kitfs {

void SetRootDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_root = dir.empty() ? "." : dir;
}

const std::string& RootDir() { return g_root; }

bool NameAllowed(const char* name) {
  std::lock_guard<std::mutex> lock(g_mu);
  std::string path;
  return ResolveName(name, &path);
}

void SetSyncMode(bool on) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_sync = on;
}

bool SyncMode() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_sync;
}

void HoldServerForTest(bool hold) {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_hold = hold;
  }
  g_work_cv.notify_all();
}

int32_t OpenHandleCount() {
  std::lock_guard<std::mutex> lock(g_mu);
  int32_t n = 0;
  for (const ADXF_OBJ& h : g_handles) n += h.used ? 1 : 0;
  return n;
}

}  // namespace kitfs
