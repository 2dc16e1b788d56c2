// The JVS bus on a serial device.
//  1. device set-up
//  2. reading one answer packet off the wire
//  3. the bus: sense stand-in and request/answer, on the caller's thread or the exchange thread
#include "platform/board/jvs_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/board/jvs_bus.h"

namespace {

constexpr uint8_t kSync = 0xE0;
constexpr uint8_t kMark = 0xD0;
constexpr size_t kAnswersKept = 64;  // answers nobody collected are dropped beyond this

int g_fd = -1;
std::string g_path;
int g_stop[2] = {-1, -1};  // a byte in this pipe ends every wait on the line
std::atomic<uint32_t> g_sense{3};
std::atomic<long> g_quietUntil{0};  // no request goes out before this time (ms, monotonic)
bool g_failureNamed = false;        // the device's failure was named since it last answered

long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Names the failing device once; an answer from it lets a later failure be named again.
void NameFailure(const char* what, int err) {
  if (g_failureNamed) return;
  g_failureNamed = true;
  if (err != 0)
    std::printf("JVS: %s: %s failed (%s)\n", g_path.c_str(), what, std::strerror(err));
  else
    std::printf("JVS: %s: the line was closed (end of file)\n", g_path.c_str());
  std::fflush(stdout);
}

bool StopRequested(const pollfd& p) { return p.fd >= 0 && (p.revents & POLLIN) != 0; }

// Waits until the boards listen again after a reset; false when the layer is being closed.
bool WaitQuiet() {
  for (;;) {
    const long left = g_quietUntil.load() - NowMs();
    if (left <= 0) return true;
    pollfd p{g_stop[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) > 0 && StopRequested(p)) return false;
  }
}

// The exchange thread: the requests handed over by the baseboard, run one at a time in their
// order, and the answers waiting to be collected.
struct Job {
  int ticket;
  std::vector<uint8_t> req;
};
struct Answered {
  int ticket;
  std::vector<uint8_t> ans;
};
struct Exchanger {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<Job> jobs;
  std::deque<Answered> answered;
  int inFlight = -1;
  int nextTicket = 0;
  bool stop = false;
  std::thread thread;
  ~Exchanger() { Halt(); }
  void Halt();
};

Exchanger& X() {
  static Exchanger x;
  return x;
}

void Serve();

void Exchanger::Halt() {
  if (!thread.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock);
    stop = true;
  }
  wake.notify_all();
  const char c = 0;
  if (write(g_stop[1], &c, 1) < 0) {
    // The pipe is empty while the thread runs: one byte always fits.
  }
  thread.join();
  std::lock_guard<std::mutex> hold(lock);
  jobs.clear();
  answered.clear();
  inFlight = -1;
  stop = false;
}

// --- 2. reading one answer packet -------------------------------------------------------------

}  // namespace

int simJvsFindPacket(std::vector<uint8_t>& buf, size_t* start, size_t* end, uint8_t* node) {
  for (;;) {
    size_t s = 0;
    while (s < buf.size() && buf[s] != kSync) ++s;
    buf.erase(buf.begin(), buf.begin() + s);
    if (buf.empty()) return 0;
    // Unescape as far as the bytes go: node, length, then `length` more bytes.
    uint8_t head[2];
    int have = 0;
    int need = -1;
    size_t j = 1;
    bool resync = false;
    while (j < buf.size()) {
      uint8_t b = buf[j];
      if (b == kSync) {  // a new packet began: this one was cut short
        resync = true;
        break;
      }
      if (b == kMark) {
        if (j + 1 >= buf.size()) break;
        b = static_cast<uint8_t>(buf[j + 1] + 1);
        j += 2;
      } else {
        j += 1;
      }
      if (have < 2) head[have] = b;
      ++have;
      if (have == 2) need = 2 + head[1];
      if (need >= 0 && have >= need) {
        *start = 0;
        *end = j;
        *node = head[0];
        return 1;
      }
    }
    if (!resync) return 0;
    buf.erase(buf.begin(), buf.begin() + j);
  }
}

namespace {

// Reads until a packet addressed to the master is complete or the time is up.
int ReadAnswer(uint8_t* ans, uint32_t cap, long deadline) {
  std::vector<uint8_t> buf;
  for (;;) {
    size_t s, e;
    uint8_t node;
    while (simJvsFindPacket(buf, &s, &e, &node)) {
      if (node == 0x00) {
        uint32_t n = static_cast<uint32_t>(e - s);
        if (n > cap) n = cap;
        std::memcpy(ans, buf.data() + s, n);
        return static_cast<int>(n);
      }
      buf.erase(buf.begin(), buf.begin() + e);  // our own echo, or another node's traffic
    }
    long left = deadline - NowMs();
    if (left <= 0) return 0;
    pollfd p[2] = {{g_fd, POLLIN, 0}, {g_stop[0], POLLIN, 0}};
    int r = poll(p, 2, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || StopRequested(p[1])) return 0;
    uint8_t tmp[256];
    ssize_t got = read(g_fd, tmp, sizeof tmp);
    if (got < 0 && (errno == EAGAIN || errno == EINTR) && !(p[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
      continue;
    if (got <= 0) {
      NameFailure("read", got < 0 && errno != EAGAIN ? errno : 0);
      return 0;
    }
    buf.insert(buf.end(), tmp, tmp + got);
    if (buf.size() > 4096) buf.erase(buf.begin(), buf.end() - 512);  // a babbling line
  }
}

bool WriteAll(const uint8_t* p, uint32_t n, long deadline) {
  while (n > 0) {
    ssize_t w = write(g_fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<uint32_t>(w);
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EINTR) {
      NameFailure("write", errno);
      return false;
    }
    long left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd pf{g_fd, POLLOUT, 0};
    poll(&pf, 1, static_cast<int>(left));
  }
  return true;
}

uint32_t SenseCb(void*) { return simJvsSerialSense(); }
int BeginCb(void*, const uint8_t* req, uint32_t reqLen) { return simJvsSerialBegin(req, reqLen); }
int CollectCb(void*, int ticket, uint8_t* ans, uint32_t ansCap, int* len) {
  return simJvsSerialCollect(ticket, ans, ansCap, len);
}

void Serve() {
  Exchanger& x = X();
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> hold(x.lock);
      x.wake.wait(hold, [&x] { return x.stop || !x.jobs.empty(); });
      if (x.stop) return;
      job = std::move(x.jobs.front());
      x.jobs.pop_front();
      x.inFlight = job.ticket;
    }
    uint8_t ans[256];
    const int n = simJvsSerialUpdate(job.req.data(), static_cast<uint32_t>(job.req.size()), ans, sizeof ans);
    std::lock_guard<std::mutex> hold(x.lock);
    x.inFlight = -1;
    x.answered.push_back(Answered{job.ticket, std::vector<uint8_t>(ans, ans + std::max(n, 0))});
    while (x.answered.size() > kAnswersKept) x.answered.pop_front();
  }
}

}  // namespace

// --- 1. device set-up -------------------------------------------------------------------------

int simJvsSerialOpen(const char* path) {
  simJvsSerialClose();
  int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::printf("JVS: cannot open %s (%s)\n", path, std::strerror(errno));
    return -1;
  }
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    std::printf("JVS: %s is not a serial device (%s)\n", path, std::strerror(errno));
    close(fd);
    return -1;
  }
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B115200);
  cfsetospeed(&t, B115200);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    std::printf("JVS: cannot set up %s (%s)\n", path, std::strerror(errno));
    close(fd);
    return -1;
  }
  tcflush(fd, TCIOFLUSH);
  if (pipe2(g_stop, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::printf("JVS: cannot set up %s (%s)\n", path, std::strerror(errno));
    close(fd);
    return -1;
  }
  g_fd = fd;
  g_path = path;
  g_sense = 3;
  g_quietUntil = 0;
  g_failureNamed = false;
  X().thread = std::thread(Serve);
  return 0;
}

void simJvsSerialClose() {
  X().Halt();
  for (int* fd : {&g_stop[0], &g_stop[1], &g_fd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

bool simJvsSerialIsOpen() { return g_fd >= 0; }

void simJvsSerialPlug() {
  SIM_JVS_BUS bus{};
  bus.sense = SenseCb;
  bus.begin = BeginCb;
  bus.collect = CollectCb;
  simBbSetJvsBus(&bus);
}

// --- 3. the bus -------------------------------------------------------------------------------

uint32_t simJvsSerialSense() {
  if (g_fd < 0) return 2;
  WaitQuiet();  // the boards have not come back from a reset yet
  return g_sense;
}

int simJvsSerialUpdate(const uint8_t* req, uint32_t reqLen, uint8_t* ans, uint32_t ansCap) {
  if (g_fd < 0 || reqLen < 4) return 0;
  // What the request is matters for the sense stand-in; the first command of a broadcast is
  // enough (reset F0 D9, address set F1 n), and neither byte can be an escaped one.
  const bool broadcast = req[1] == 0xFF;
  const bool reset = broadcast && req[3] == 0xF0;
  const bool addressSet = broadcast && req[3] == 0xF1;

  // The boards are still re-initialising after a reset: the request waits until they listen.
  if (!WaitQuiet()) return 0;
  tcflush(g_fd, TCIFLUSH);  // stale bytes of an earlier, abandoned exchange
  const long deadline = NowMs() + kSimJvsSerialAnswerMs;
  if (!WriteAll(req, reqLen, deadline)) return 0;
  if (reset) {
    // The next request waits for the boards to come back (see above).
    g_quietUntil = NowMs() + kSimJvsSerialResetMs;
    g_sense = 3;
    return 0;  // boards do not answer a reset
  }
  const int n = ReadAnswer(ans, ansCap, deadline);
  if (n > 0) g_failureNamed = false;
  if (addressSet) g_sense = n > 0 ? 1 : 2;
  return n;
}

int simJvsSerialBegin(const uint8_t* req, uint32_t reqLen) {
  Exchanger& x = X();
  std::lock_guard<std::mutex> hold(x.lock);
  if (g_fd < 0 || !x.thread.joinable()) return -1;
  const int ticket = x.nextTicket;
  x.nextTicket = x.nextTicket == INT_MAX ? 0 : x.nextTicket + 1;
  x.jobs.push_back(Job{ticket, std::vector<uint8_t>(req, req + reqLen)});
  x.wake.notify_one();
  return ticket;
}

int simJvsSerialCollect(int ticket, uint8_t* ans, uint32_t ansCap, int* len) {
  Exchanger& x = X();
  std::lock_guard<std::mutex> hold(x.lock);
  for (auto it = x.answered.begin(); it != x.answered.end(); ++it) {
    if (it->ticket != ticket) continue;
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(it->ans.size()), ansCap);
    if (n > 0) std::memcpy(ans, it->ans.data(), n);
    *len = static_cast<int>(n);
    x.answered.erase(it);
    return 1;
  }
  if (x.inFlight == ticket) return 0;
  for (const Job& j : x.jobs)
    if (j.ticket == ticket) return 0;
  *len = 0;
  return 1;
}
