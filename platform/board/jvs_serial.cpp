// The JVS bus on a serial device.
//  1. device set-up
//  2. reading one answer packet off the wire
//  3. the bus: sense stand-in and request/answer
#include "platform/board/jvs_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/board/jvs_bus.h"

namespace {

constexpr uint8_t kSync = 0xE0;
constexpr uint8_t kMark = 0xD0;

int g_fd = -1;
uint32_t g_sense = 3;
long g_quietUntil = 0;  // no request goes out before this time (ms, monotonic)

long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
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
    pollfd p{g_fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return 0;
    uint8_t tmp[256];
    ssize_t got = read(g_fd, tmp, sizeof tmp);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return 0;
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
    if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
    long left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd pf{g_fd, POLLOUT, 0};
    poll(&pf, 1, static_cast<int>(left));
  }
  return true;
}

uint32_t SenseCb(void*) { return simJvsSerialSense(); }
int UpdateCb(void*, const uint8_t* req, uint32_t reqLen, uint8_t* ans, uint32_t ansCap) {
  return simJvsSerialUpdate(req, reqLen, ans, ansCap);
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
  g_fd = fd;
  g_sense = 3;
  g_quietUntil = 0;
  return 0;
}

void simJvsSerialClose() {
  if (g_fd >= 0) close(g_fd);
  g_fd = -1;
}

bool simJvsSerialIsOpen() { return g_fd >= 0; }

void simJvsSerialPlug() {
  SIM_JVS_BUS bus{};
  bus.sense = SenseCb;
  bus.update = UpdateCb;
  simBbSetJvsBus(&bus);
}

// --- 3. the bus -------------------------------------------------------------------------------

uint32_t simJvsSerialSense() { return g_fd < 0 ? 2 : g_sense; }

int simJvsSerialUpdate(const uint8_t* req, uint32_t reqLen, uint8_t* ans, uint32_t ansCap) {
  if (g_fd < 0 || reqLen < 4) return 0;
  // What the request is matters for the sense stand-in; the first command of a broadcast is
  // enough (reset F0 D9, address set F1 n), and neither byte can be an escaped one.
  const bool broadcast = req[1] == 0xFF;
  const bool reset = broadcast && req[3] == 0xF0;
  const bool addressSet = broadcast && req[3] == 0xF1;

  if (g_quietUntil > NowMs()) {
    // The boards are still re-initialising after a reset: hold the request until they listen.
    timespec left{};
    const long ms = g_quietUntil - NowMs();
    left.tv_sec = ms / 1000;
    left.tv_nsec = (ms % 1000) * 1000000L;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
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
  if (addressSet) g_sense = n > 0 ? 1 : 2;
  return n;
}
