// The simulated steering drive boards (see sim_drive_board.h).
//
// Sections: pseudo-terminals, packets and answers, environment and log, the thread.
#include "platform/board/sim_drive_board.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/board_root.h"
#include "platform/testing.h"

// ---------------------------------------------------------------------------------------------
// Pseudo-terminals
// ---------------------------------------------------------------------------------------------

int simPtyOpen(std::string* slave) {
  const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  char name[128];
  if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (slave) *slave = name;
  return fd;
}

// ---------------------------------------------------------------------------------------------
// Packets and answers
// ---------------------------------------------------------------------------------------------

namespace {

constexpr uint8_t kBusy = 0xEE;
constexpr uint8_t kGarbled = 0x5A;  // bits 4-6 differ from bits 0-2

uint8_t Status(int s) { return uint8_t((s << 4) | s); }

bool Faulty(const SIM_DRIVE_BOARD* b, int which, SIM_DRIVE_FAULT fault) {
  return b->fault == fault && (b->faultBoard < 0 || b->faultBoard == which);
}

// One board's answer to one command; -1 for none.
int Answer(SIM_DRIVE_BOARD* b, int which, uint8_t cmd, uint8_t a1, uint8_t a2) {
  switch (cmd) {
    case 0x1D:
      b->address[which][0] = a1;
      b->address[which][1] = a2;
      break;
    case 0x1E: {
      const int entry = b->address[which][0], pattern = b->address[which][1];
      if (entry < kSimDriveEntries && pattern < kSimDrivePatterns)
        b->table[which][pattern][entry] = uint8_t((a1 << 7) | a2);
      break;
    }
    case 0x70:
      b->centred[which] = true;
      break;
    default:
      break;
  }
  if (cmd == 0x7F) {
    b->centred[which] = false;
    if (Faulty(b, which, SIM_DRIVE_FAULT_SILENT)) b->silent[which] = true;
    if (Faulty(b, which, SIM_DRIVE_FAULT_BUSY)) return kBusy;
    if (Faulty(b, which, SIM_DRIVE_FAULT_GARBLE) && !b->garbleDone) {
      b->garbleDone = true;
      return kGarbled;
    }
  }
  if (b->silent[which]) return -1;
  if (Faulty(b, which, SIM_DRIVE_FAULT_ALARM) && b->centred[which] && cmd != 0x70) return Status(b->alarm);
  if (cmd == 0x01) return Status(Faulty(b, which, SIM_DRIVE_FAULT_NO_POWER) ? 0 : 1);
  return Status(0);
}

bool SumHolds(const uint8_t* p, int n) {
  uint8_t x = uint8_t(p[0] & 0x7F);
  for (int i = 1; i < n - 1; ++i) x ^= p[i];
  return x == p[n - 1];
}

// The length of the packet at the front of `pending`: 4 or 7, 0 while it is unfinished, -1 when
// the front byte cannot start one. The first packet fixes the board count: a one-board packet is
// followed by the next packet's command byte (bit 7) or by nothing, a two-board packet by board
// 1's command (below 0x80).
int PacketLength(SIM_DRIVE_BOARD* b) {
  const std::vector<uint8_t>& p = b->pending;
  if (!(p[0] & 0x80)) return -1;
  if (b->boards == 1) return p.size() >= 4 ? 4 : 0;
  if (b->boards == 2) return p.size() >= 7 ? 7 : 0;
  if (p.size() < 4) return 0;
  if (SumHolds(p.data(), 4) && (p.size() == 4 || (p[4] & 0x80))) return 4;
  return p.size() >= 7 ? 7 : 0;
}

}  // namespace

void simDriveInit(SIM_DRIVE_BOARD* board, int fd) {
  *board = SIM_DRIVE_BOARD{};
  board->fd = fd;
}

int simDriveStep(SIM_DRIVE_BOARD* b) {
  uint8_t buf[512];
  for (;;) {
    const ssize_t n = read(b->fd, buf, sizeof buf);
    if (n <= 0) break;
    b->pending.insert(b->pending.end(), buf, buf + n);
    b->tally.heard += uint64_t(n);
  }
  int taken = 0;
  std::vector<uint8_t> out;
  while (!b->pending.empty()) {
    const int len = PacketLength(b);
    if (len == 0) break;
    if (len < 0 || !SumHolds(b->pending.data(), len)) {
      // A stray byte or a packet whose XOR fails: skip one byte and look for the next start.
      b->pending.erase(b->pending.begin());
      b->badPackets += 1;
      continue;
    }
    const uint8_t* p = b->pending.data();
    if (b->boards == 0) b->boards = len == 4 ? 1 : 2;
    simSerialLog(b->log, '>', p, size_t(len));
    if (b->record) b->packets.emplace_back(p, p + len);
    uint8_t answer[2];
    int count = 0;
    const int a = Answer(b, 0, uint8_t(p[0] & 0x7F), p[1], p[2]);
    if (a >= 0) answer[count++] = uint8_t(a);
    if (len == 7) {
      const int a1 = Answer(b, 1, p[3], p[4], p[5]);
      if (a1 >= 0) answer[count++] = uint8_t(a1);
    }
    b->pending.erase(b->pending.begin(), b->pending.begin() + len);
    b->packetCount += 1;
    taken += 1;
    if (count == 0) continue;
    simSerialLog(b->log, '<', answer, size_t(count));
    out.insert(out.end(), answer, answer + count);
  }
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = write(b->fd, out.data() + done, out.size() - done);
    if (n <= 0) break;  // the game's side is gone or full: the answers are lost, as on a wire
    done += size_t(n);
  }
  b->tally.said += done;
  return taken;
}

void simDriveClose(SIM_DRIVE_BOARD* b) {
  if (b->fd >= 0) close(b->fd);
  if (b->log) std::fclose(b->log);
  b->fd = -1;
  b->log = nullptr;
}

int simDriveTable(const SIM_DRIVE_BOARD* b, int which, int pattern, int entry) {
  if (which < 0 || which > 1 || pattern < 0 || pattern >= kSimDrivePatterns || entry < 0 || entry >= kSimDriveEntries)
    return -1;
  return b->table[which][pattern][entry];
}

// ---------------------------------------------------------------------------------------------
// Environment and log
// ---------------------------------------------------------------------------------------------

bool simDriveFromEnv(SIM_DRIVE_BOARD* b) {
  bool ok = true;
  const char* fault = std::getenv(kSimDriveFaultEnv);
  if (fault && *fault) {
    const struct {
      const char* name;
      SIM_DRIVE_FAULT fault;
    } names[] = {{"busy", SIM_DRIVE_FAULT_BUSY},
                 {"silent", SIM_DRIVE_FAULT_SILENT},
                 {"no-power", SIM_DRIVE_FAULT_NO_POWER},
                 {"garble", SIM_DRIVE_FAULT_GARBLE}};
    int which = -1, status = 0, used = 0;
    bool known = false;
    for (const auto& n : names) {
      const size_t len = std::strlen(n.name);
      if (std::strncmp(fault, n.name, len) != 0) continue;
      const char* rest = fault + len;
      if (*rest == '\0' || (std::sscanf(rest, ":%d%n", &which, &used) == 1 && rest[used] == '\0' && which >= 0 && which <= 1)) {
        b->fault = n.fault;
        b->faultBoard = *rest ? which : -1;
        known = true;
      }
    }
    if (!known && std::sscanf(fault, "alarm:%d:%d%n", &which, &status, &used) == 2 && fault[used] == '\0' &&
        which >= 0 && which <= 1 && status >= 1 && status <= 3) {
      b->fault = SIM_DRIVE_FAULT_ALARM;
      b->faultBoard = which;
      b->alarm = status;
      known = true;
    }
    if (!known) {
      std::printf("drive board: %s=%s is not busy, silent, no-power or garble (each with an optional :<0-1>) "
                  "or alarm:<0-1>:<1-3>\n",
                  kSimDriveFaultEnv, fault);
      ok = false;
    }
  }
  if (!simSerialLogFromEnv(kSimDriveLogEnv, "drive board", &b->log)) ok = false;
  return ok;
}

void simSerialLog(FILE* log, char dir, const uint8_t* p, size_t n) {
  if (!log) return;
  std::fputc(dir, log);
  for (size_t i = 0; i < n; ++i) std::fprintf(log, " %02x", p[i]);
  std::fputc('\n', log);
  std::fflush(log);
}

bool simSerialLogFromEnv(const char* env, const char* who, FILE** log) {
  *log = nullptr;
  const char* name = std::getenv(env);
  if (!name || !*name) return true;
  const std::string path = platform::BoardPath(name);
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) platform::MakeDirs(path.substr(0, slash));
  *log = std::fopen(path.c_str(), "w");
  if (*log) return true;
  std::printf("%s: cannot write the log %s: %s\n", who, path.c_str(), std::strerror(errno));
  return false;
}

// ---------------------------------------------------------------------------------------------
// The thread
// ---------------------------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// A test's hold (simSerialHoldForTest): no device thread takes a step before this time
// (nanoseconds of the steady clock; 0 none).
std::atomic<int64_t> hold_until_ns{0};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Stops and joins the threads when the program ends, so nothing serves a closed descriptor.
struct Runner {
  std::mutex lock;
  std::thread thread;
  int wake[2] = {-1, -1};
  // What the device has done with its line, as its last step left it, and whether the thread still
  // serves it: the game's side waits on them.
  std::mutex tallyLock;
  std::condition_variable stepped;
  SIM_SERIAL_TALLY tally;
  bool serving = false;

  void Stop() {
    std::lock_guard<std::mutex> hold(lock);
    if (!thread.joinable()) return;
    const char c = 0;
    if (write(wake[1], &c, 1) < 0) {
      // The pipe cannot be full with one byte in it; nothing else to do.
    }
    thread.join();
    close(wake[0]);
    close(wake[1]);
    wake[0] = wake[1] = -1;
  }
  void Told(const SIM_SERIAL_TALLY* t, bool still) {
    std::lock_guard<std::mutex> hold(tallyLock);
    if (t) tally = *t;
    serving = still;
    stepped.notify_all();
  }
  ~Runner() { Stop(); }
};

constexpr int kSerialPorts = 2;

Runner& TheRunner(int port) {
  static Runner runners[kSerialPorts];
  return runners[port];
}

// Waits out the seam's hold; false when the thread is being stopped meanwhile.
bool WaitHold(int wake) {
  for (;;) {
    const int64_t left_ns = hold_until_ns.load() - NowNs();
    if (left_ns <= 0) return true;
    pollfd p = {wake, POLLIN, 0};
    const int n = poll(&p, 1, int(left_ns / 1000000) + 1);
    if (n > 0) return false;
  }
}

void Serve(Runner* r, int fd, SIM_SERIAL_TALLY (*step)(void*), void* ctx, int idle_ms) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {r->wake[0], POLLIN, 0}};
  for (;;) {
    const int n = poll(fds, 2, idle_ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;
    if (n == 0 || (fds[0].revents & POLLIN)) {
      if (!WaitHold(r->wake[0])) break;
      const SIM_SERIAL_TALLY t = step(ctx);
      r->Told(&t, true);
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // The game closed its side: nothing to answer until the program ends.
      break;
    }
  }
  r->Told(nullptr, false);
}

SIM_SERIAL_TALLY StepDrive(void* board) {
  SIM_DRIVE_BOARD* b = static_cast<SIM_DRIVE_BOARD*>(board);
  simDriveStep(b);
  return b->tally;
}

}  // namespace

void simSerialRun(int port, int fd, SIM_SERIAL_TALLY (*step)(void*), void* ctx, int idle_ms) {
  if (port < 0 || port >= kSerialPorts) return;
  Runner& r = TheRunner(port);
  r.Stop();
  std::lock_guard<std::mutex> hold(r.lock);
  if (pipe2(r.wake, O_CLOEXEC) != 0) return;
  {
    std::lock_guard<std::mutex> told(r.tallyLock);
    r.tally = SIM_SERIAL_TALLY{};
    r.serving = true;
  }
  r.thread = std::thread(Serve, &r, fd, step, ctx, idle_ms);
}

void simSerialStop(int port) {
  if (port >= 0 && port < kSerialPorts) TheRunner(port).Stop();
}

bool simSerialHeard(int port, uint64_t heard, int ms, SIM_SERIAL_TALLY* tally) {
  *tally = SIM_SERIAL_TALLY{};
  if (port < 0 || port >= kSerialPorts) return false;
  Runner& r = TheRunner(port);
  std::unique_lock<std::mutex> hold(r.tallyLock);
  const bool done = r.stepped.wait_for(hold, std::chrono::milliseconds(ms < 0 ? 0 : ms),
                                       [&r, heard] { return !r.serving || r.tally.heard >= heard; });
  *tally = r.tally;
  return done && r.tally.heard >= heard;
}

void simSerialHoldForTest(int ms) { hold_until_ns = ms > 0 ? NowNs() + int64_t(ms) * 1000000 : 0; }

void simDriveRun(SIM_DRIVE_BOARD* board) { simSerialRun(0, board->fd, StepDrive, board, -1); }

void simDriveStop() { simSerialStop(0); }
