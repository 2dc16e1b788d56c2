// Simulated baseboard.
//  1. state and persistence
//  2. baseboard memory map
//  3. the firmware's commands
//  4. driver requests (current and old interface), node read/write
//  5. configuration, inspection, lifecycle
#include "platform/board/sim_baseboard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sys/time.h>

#include "platform/board/kbb_driver.h"
#include "platform/board/sim_factory.h"
#include "platform/board/sim_storage.h"

namespace {

// ---------------------------------------------------------------------------------------------
// 1. state and persistence

struct Answer {
  uint32_t id;          // current interface: command id; old interface: tag
  bool old;
  bool dropped;         // never becomes ready
  uint32_t pollsLeft;
  timeval readyAt;      // answerDelayUsec after the command
  timeval dueAt;        // answerDueUsec after the command, or never (0)
  bool hasDue;
  uint32_t words[8];
  // A JVS exchange still under way on a bus that answers beside the baseboard: its ticket (-1
  // none) and the answer buffer its bytes go to.
  int busTicket;
  uint32_t busAnsAdr, busAnsCap;
};

struct Sim {
  bool loaded = false;
  bool open = false;
  SIM_BB_CONFIG cfg{};
  SIM_BB_FAULTS faults{};
  std::vector<uint8_t> shm, sram, sys;
  uint32_t shmPos = 0;
  uint32_t nextId = 1;
  std::deque<Answer> answers;
  std::vector<SIM_BB_COMMAND> log;
  std::map<unsigned long, int> ioctlCounts;
  SIM_JVS_BUS bus{};
  bool hasBus = false;
};

std::recursive_mutex g_mutex;

SIM_BB_CONFIG DefaultConfig();

Sim& S() {
  static Sim sim = [] {
    Sim s;
    s.cfg = DefaultConfig();
    return s;
  }();
  return sim;
}

SIM_BB_CONFIG DefaultConfig() {
  SIM_BB_CONFIG c{};
  const uint8_t drv[4] = {0x00, 0x15, 0x00, 0x00};
  std::memcpy(c.driverVersion, drv, 4);
  c.answerDelayPolls = 1;
  c.answerDelayUsec = 0;
  c.answerDueUsec = 1000;
  const uint8_t newVer[4] = {0x01, 0x02, 0x61, 0x00}, newDate[4] = {0x20, 0x06, 0x04, 0x01};
  const uint8_t oldVer[4] = {0x01, 0x00, 0x00, 0x00}, oldDate[4] = {0x20, 0x05, 0x11, 0x15};
  std::memcpy(c.firmNewVer, newVer, 4);
  std::memcpy(c.firmNewDate, newDate, 4);
  std::memcpy(c.firmOldVer, oldVer, 4);
  std::memcpy(c.firmOldDate, oldDate, 4);
  c.bootArea = 0;
  return c;
}

void DefaultSystemSector(std::vector<uint8_t>& sys) {
  const uint8_t mac[6] = {0x02, 0x00, 0x5A, 0x00, 0x00, 0x01};
  std::memcpy(&sys[0x100], mac, 6);
  std::strcpy(reinterpret_cast<char*>(&sys[0x110]), "KRTV-01A00009999");
}

// Each memory as its file holds it, as at power-on.
void LoadSram(std::vector<uint8_t>& sram) {
  sram.resize(kSimBbSramSize);
  simStorageLoad(kSimBbSramFile, sram.data(), sram.size(), 0);
  simFactoryProgramSram(sram);
}

void LoadSysSector(std::vector<uint8_t>& sys) {
  sys.resize(kSimBbSysSectorSize);
  if (!simStorageLoad(kSimBbSysSectorFile, sys.data(), sys.size(), 0)) DefaultSystemSector(sys);
}

// Write-through of one changed range, synced before the request returns: what the game wrote to
// the battery-backed SRAM survives the program's death and a power cut alike. A range that did not
// reach the disk fails the request; the file may hold the new bytes all the same (only a sync
// failed), so the memory is then loaded from the file again: the game reads what the next start
// reads, whatever it was told.
bool StoreRange(const char* boardName, std::vector<uint8_t>& mem, size_t off, size_t len,
                void (*load)(std::vector<uint8_t>&)) {
  if (simStorageStore(boardName, mem.data(), mem.size(), off, len)) return true;
  load(mem);
  return false;
}

bool PutAndStore(const char* boardName, std::vector<uint8_t>& mem, size_t off, const uint8_t* data, size_t len,
                 void (*load)(std::vector<uint8_t>&)) {
  std::memcpy(mem.data() + off, data, len);
  return StoreRange(boardName, mem, off, len, load);
}

void EnsureLoaded(Sim& s) {
  if (s.loaded) return;
  s.shm.assign(kSimBbShmSize, 0);
  LoadSysSector(s.sys);
  LoadSram(s.sram);
  s.loaded = true;
}

void ResetState(Sim& s) {
  SIM_JVS_BUS bus = s.bus;
  bool hasBus = s.hasBus;
  s = Sim();
  s.cfg = DefaultConfig();
  s.bus = bus;
  s.hasBus = hasBus;
}

// ---------------------------------------------------------------------------------------------
// 2. baseboard memory map

uint8_t* ShmSpan(Sim& s, uint32_t adr, uint32_t len) {
  uint32_t a = adr >= kSimBbShmBase ? adr - kSimBbShmBase : adr;
  if (a > kSimBbShmSize || len > kSimBbShmSize - a) return nullptr;
  return s.shm.data() + a;
}

// Baseboard memory readable by the debug copy command. Firmware areas are built on demand.
bool ReadBbMemory(Sim& s, uint32_t adr, uint32_t len, uint8_t* out) {
  if (adr >= kSimBbSysSectorAdr) {
    uint64_t off = adr - kSimBbSysSectorAdr;
    if (off + len > kSimBbSysSectorSize) return false;
    std::memcpy(out, s.sys.data() + off, len);
    return true;
  }
  for (int area = 0; area < 2; ++area) {
    uint32_t base = area == 0 ? kSimBbFirmNewAdr : kSimBbFirmOldAdr;
    if (adr >= base && uint64_t(adr) + len <= uint64_t(base) + kSimBbFirmAreaSize) {
      uint8_t img[kSimBbFirmAreaSize] = {};
      std::memcpy(img + 0xC0, area == 0 ? s.cfg.firmNewVer : s.cfg.firmOldVer, 4);
      std::memcpy(img + 0xC4, area == 0 ? s.cfg.firmNewDate : s.cfg.firmOldDate, 4);
      std::memcpy(out, img + (adr - base), len);
      return true;
    }
  }
  if (uint8_t* p = ShmSpan(s, adr, len)) {
    if (adr >= kSimBbShmBase) {
      std::memmove(out, p, len);
      return true;
    }
  }
  return false;
}

void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutReversed(uint8_t* p, const uint8_t b[4]) {
  for (int i = 0; i < 4; ++i) p[i] = b[3 - i];
}

void BuildSysinfo(Sim& s, uint8_t* out) {
  std::memset(out, 0, 240);
  std::memcpy(out, "KBBSYSIF", 8);
  Put32(out + 12, static_cast<uint32_t>(s.cfg.bootArea));
  // The firmware keeps its version and date words in its own byte order.
  PutReversed(out + 32, s.cfg.firmNewVer);
  PutReversed(out + 36, s.cfg.firmNewDate);
  PutReversed(out + 40, s.cfg.firmNewDate);
  Put32(out + 44, 0x80000);
  PutReversed(out + 64, s.cfg.firmOldVer);
  PutReversed(out + 68, s.cfg.firmOldDate);
  PutReversed(out + 72, s.cfg.firmOldDate);
  Put32(out + 76, 0x80000);
  std::memcpy(out + 96, &s.sys[0x110], 16);
  std::memcpy(out + 128, &s.sys[0x100], 6);
  std::memcpy(out + 140, &s.sys[0x130], 4);
  std::memcpy(out + 144, &s.sys[0x140], 20);
  Put32(out + 208, 0x00000000);
  Put32(out + 212, 0x01000000);
  Put32(out + 216, 0x40000000);
  Put32(out + 220, kSimBbSramSize);
  Put32(out + 224, 0xFFC00000);
  Put32(out + 228, 0x00400000);
  Put32(out + 232, kSimBbShmBase);
  Put32(out + 236, kSimBbShmSize);
}

// ---------------------------------------------------------------------------------------------
// 3. the firmware's commands

constexpr int32_t kAckReady = 1, kErrFirm = -1, kErrFirmArg = -2, kErrImplement = -3;

// One JVS request on the bus: answered at once, or handed to a bus that answers beside the
// baseboard (its ticket in *busTicket, the length word filled in when the answer has come).
int32_t JvsUpdate(Sim& s, const uint32_t* prm, uint32_t* res, int* busTicket) {
  uint8_t* req = ShmSpan(s, prm[0], prm[1]);
  uint8_t* ans = ShmSpan(s, prm[2], prm[3]);
  if (!req || !ans) return kErrFirmArg;
  int n = 0;
  if (s.hasBus && s.bus.begin) {
    const std::vector<uint8_t> copy(req, req + prm[1]);
    const int ticket = s.bus.begin(s.bus.ctx, copy.data(), prm[1]);
    if (ticket < 0) return ticket;
    *busTicket = ticket;
  } else if (s.hasBus && s.bus.update) {
    std::vector<uint8_t> copy(req, req + prm[1]);
    n = s.bus.update(s.bus.ctx, copy.data(), prm[1], ans, prm[3]);
    if (n < 0) return n;
    if (static_cast<uint32_t>(n) > prm[3]) n = static_cast<int>(prm[3]);
  }
  res[0] = prm[2];
  res[1] = static_cast<uint32_t>(n);
  return kAckReady;
}

// Runs one command; fills up to six result words. Returns the answer status, or 0 when the
// command gets no answer at all.
int32_t Execute(Sim& s, uint32_t code, const uint32_t* prm, uint32_t* res, int* busTicket) {
  switch (code) {
    case 0x110:
      res[0] = 1;
      return kAckReady;
    case 0x120: {
      uint8_t* p = ShmSpan(s, prm[0], prm[1]);
      if (!p || prm[1] < 240) return kErrFirmArg;
      BuildSysinfo(s, p);
      return kAckReady;
    }
    case 0x180: {
      uint32_t flash = prm[0], size = prm[2];
      uint8_t* p = ShmSpan(s, prm[1], size);
      if (!p || flash < kSimBbSysSectorFlash || size > kSimBbSysSectorSize ||
          flash - kSimBbSysSectorFlash > kSimBbSysSectorSize - size)
        return kErrFirmArg;
      size_t off = flash - kSimBbSysSectorFlash;
      if (!PutAndStore(kSimBbSysSectorFile, s.sys, off, p, size, LoadSysSector)) return kErrFirm;
      return kAckReady;
    }
    case 0x210:
      res[0] = s.hasBus && s.bus.sense ? s.bus.sense(s.bus.ctx) : 2;
      return kAckReady;
    case 0x220:
      return JvsUpdate(s, prm, res, busTicket);
    case 0x360: case 0x370:
    case 0x810: case 0x820: case 0x830: case 0x840: case 0x850: case 0x860: case 0x870:
    case 0xE30: case 0xE40: case 0xE50: case 0xE60:
      return kAckReady;
    case 0xF10:
      return 0;
    case 0xF60: {
      uint8_t* dst = ShmSpan(s, prm[0], prm[2]);
      if (!dst || prm[0] < kSimBbShmBase) return kErrFirmArg;
      std::vector<uint8_t> tmp(prm[2]);
      if (!ReadBbMemory(s, prm[1], prm[2], tmp.data())) return kErrFirmArg;
      std::memcpy(dst, tmp.data(), tmp.size());
      res[0] = prm[0];
      res[1] = prm[1];
      res[2] = prm[2];
      return kAckReady;
    }
    default:
      return kErrImplement;
  }
}

void Now(timeval* tv) { gettimeofday(tv, nullptr); }

timeval UsecToTimeval(uint32_t usec) {
  return timeval{static_cast<time_t>(usec / 1000000), static_cast<suseconds_t>(usec % 1000000)};
}

// An answer whose JVS exchange is still on the bus is not ready. Once the bus has answered, the
// answer's bytes are in its buffer and its length (or the bus's failure) in its words.
bool BusSettled(Sim& s, Answer& a) {
  if (a.busTicket < 0) return true;
  int len = 0;
  uint8_t* ans = ShmSpan(s, a.busAnsAdr, a.busAnsCap);
  if (s.hasBus && s.bus.collect && ans &&
      s.bus.collect(s.bus.ctx, a.busTicket, ans, a.busAnsCap, &len) == 0)
    return false;
  a.busTicket = -1;
  if (len < 0)
    a.words[1] = static_cast<uint32_t>(len);
  else
    a.words[3] = std::min<uint32_t>(static_cast<uint32_t>(len), a.busAnsCap);
  return true;
}

// Without counting a poll.
bool ReadyNow(const Answer& a, const timeval& now) {
  if (a.dropped || timercmp(&now, &a.readyAt, <)) return false;
  return a.pollsLeft == 0 || (a.hasDue && !timercmp(&now, &a.dueAt, <));
}

// One poll: counts down the poll delay while the answer is not ready.
bool Ready(Sim& s, Answer& a) {
  timeval now;
  Now(&now);
  if (BusSettled(s, a) && ReadyNow(a, now)) return true;
  if (!a.dropped && a.pollsLeft > 0) --a.pollsLeft;
  return false;
}

// Takes a command, logs it and queues its answer.
void Take(Sim& s, uint32_t code, const uint32_t* prm, int tag, uint32_t id, bool old) {
  SIM_BB_COMMAND c{};
  c.code = code;
  std::memcpy(c.prm, prm, sizeof c.prm);
  c.tag = tag;
  if (s.log.size() >= kSimBbCommandLogMax) s.log.erase(s.log.begin(), s.log.begin() + kSimBbCommandLogMax / 2);
  s.log.push_back(c);

  uint32_t res[6] = {};
  int32_t status;
  int busTicket = -1;
  SIM_BB_FAULTS& f = s.faults;
  // A command failed by injection has no effect on the board.
  if (f.forceStatus != 0 && (f.forceStatusCode == 0 || f.forceStatusCode == code)) {
    status = f.forceStatus;
    if (f.forceStatusCount > 0 && --f.forceStatusCount == 0) f.forceStatus = 0;
  } else {
    status = Execute(s, code, prm, res, &busTicket);
  }
  if (status == 0) return;
  Answer a{};
  a.id = id;
  a.old = old;
  a.dropped = f.dropAnswers != 0;
  a.pollsLeft = s.cfg.answerDelayPolls;
  timeval now;
  Now(&now);
  const timeval d = UsecToTimeval(s.cfg.answerDelayUsec);
  timeradd(&now, &d, &a.readyAt);
  a.hasDue = s.cfg.answerDueUsec != 0;
  const timeval due = UsecToTimeval(s.cfg.answerDueUsec);
  timeradd(&now, &due, &a.dueAt);
  a.words[0] = old ? (0x80000000u | (id << 24) | (code & 0xFFFFFF)) : (id | 0x80000000u);
  a.words[1] = static_cast<uint32_t>(status);
  std::memcpy(&a.words[2], res, sizeof res);
  a.busTicket = busTicket;
  a.busAnsAdr = prm[2];
  a.busAnsCap = prm[3];
  s.answers.push_back(a);
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// 4. driver requests

int simBbOpen() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  Sim& s = S();
  if (s.faults.failOpen) {
    errno = ENOENT;
    return -1;
  }
  EnsureLoaded(s);
  s.open = true;
  return 0;
}

int simBbClose() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  S().open = false;
  return 0;
}

int simBbIoctl(unsigned long request, void* arg) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  Sim& s = S();
  ++s.ioctlCounts[request];
  SIM_BB_FAULTS& f = s.faults;
  switch (request) {
    case KBB_IOCTL_GET_VERSION:
      if (f.failVersion) {
        errno = EIO;
        return -1;
      }
      std::memcpy(arg, s.cfg.driverVersion, 4);
      return 0;
    case KBB_IOCTL_START:
      return f.failStart ? -1 : 0;
    case KBB_IOCTL_SEND: {
      uint32_t* w = static_cast<uint32_t*>(arg);
      if (f.failSend) {
        w[0] = 0;
        return 0;
      }
      uint32_t id = s.nextId++ & 0x7FFFFFFF;
      Take(s, w[0] & 0xFFFF, &w[1], -1, id, false);
      w[0] = id | 0x80000000u;
      return 0;
    }
    case KBB_IOCTL_POLL: {
      uint32_t* w = static_cast<uint32_t*>(arg);
      if (f.failPollIoctl) {
        errno = EIO;
        return -1;
      }
      uint32_t id = w[0] & 0x7FFFFFFF;
      for (auto it = s.answers.begin(); it != s.answers.end(); ++it) {
        if (it->old || it->id != id) continue;
        if (!Ready(s, *it)) {
          w[0] = id;
          return 0;
        }
        std::memcpy(w, it->words, 32);
        s.answers.erase(it);
        return 0;
      }
      w[0] = id | 0x80000000u;
      w[1] = static_cast<uint32_t>(-14);  // no such command
      return 0;
    }
    case KBB_IOCTL_SHM_POSITION: {
      uint32_t adr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
      if (f.failShmPosition || adr >= kSimBbShmSize) {
        errno = EINVAL;
        return -1;
      }
      s.shmPos = adr;
      return 0;
    }
    case KBB_IOCTL_SRAM_WRITE:
    case KBB_IOCTL_SRAM_READ: {
      KBB_SRAM_XFER* x = static_cast<KBB_SRAM_XFER*>(arg);
      if (f.failSram) {
        errno = EIO;
        return -1;
      }
      if (!x || x->sramAdr > kSimBbSramSize || x->len > kSimBbSramSize - x->sramAdr || !x->buf) {
        errno = EINVAL;
        return -1;
      }
      uint8_t* buf = reinterpret_cast<uint8_t*>(x->buf);
      if (request == KBB_IOCTL_SRAM_WRITE) {
        if (!PutAndStore(kSimBbSramFile, s.sram, x->sramAdr, buf, x->len, LoadSram)) {
          errno = EIO;
          return -1;
        }
      } else {
        std::memcpy(buf, s.sram.data() + x->sramAdr, x->len);
      }
      return 0;
    }
    case KBB_IOCTL_OLD_HOST_STATE:
      *static_cast<int*>(arg) = f.hostAreaBusy ? -1 : 0;
      return 0;
    case KBB_IOCTL_OLD_SEND: {
      const uint32_t* w = static_cast<const uint32_t*>(arg);
      if (f.failSend) {
        errno = EIO;
        return -1;
      }
      uint32_t tag = (w[0] >> 24) & 0x7F;
      Take(s, w[0] & 0xFFFF, &w[1], static_cast<int>(tag), tag, true);
      return 0;
    }
    case KBB_IOCTL_OLD_RECV: {
      for (auto it = s.answers.begin(); it != s.answers.end(); ++it) {
        if (!it->old) continue;
        timeval now;
        Now(&now);
        if (!BusSettled(s, *it) || !ReadyNow(*it, now)) continue;
        std::memcpy(arg, it->words, 32);
        s.answers.erase(it);
        return 0;
      }
      errno = EAGAIN;
      return -1;
    }
    default:
      errno = ENOTTY;
      return -1;
  }
}

long simBbRead(void* buf, unsigned long len) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  Sim& s = S();
  unsigned long n = std::min<unsigned long>(len, kSimBbShmSize - s.shmPos);
  std::memcpy(buf, s.shm.data() + s.shmPos, n);
  return static_cast<long>(n);
}

long simBbWrite(const void* buf, unsigned long len) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  Sim& s = S();
  unsigned long n = std::min<unsigned long>(len, kSimBbShmSize - s.shmPos);
  std::memcpy(s.shm.data() + s.shmPos, buf, n);
  return static_cast<long>(n);
}

// Old interface: readable while an answer is ready. Each look counts as one poll of the delay.
int simBbReadable() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  for (Answer& a : S().answers) {
    if (a.old && Ready(S(), a)) {
      a.pollsLeft = 0;
      return 1;
    }
  }
  return 0;
}

// -------------------------------------------------------------------------------------------------
// 5. configuration, inspection, lifecycle

SIM_BB_CONFIG& simBbConfig() { return S().cfg; }

SIM_BB_FAULTS& simBbFaults() { return S().faults; }

const std::vector<SIM_BB_COMMAND>& simBbCommandLog() { return S().log; }

void simBbClearCommandLog() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  S().log.clear();
}

uint8_t* simBbShm() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  EnsureLoaded(S());
  return S().shm.data();
}

uint8_t* simBbSram() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  EnsureLoaded(S());
  return S().sram.data();
}

uint8_t* simBbSysSector() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  EnsureLoaded(S());
  return S().sys.data();
}

int simBbPendingAnswers() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  return static_cast<int>(S().answers.size());
}

int simBbIoctlCount(unsigned long request) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  auto it = S().ioctlCounts.find(request);
  return it == S().ioctlCounts.end() ? 0 : it->second;
}

void simBbReset() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  ResetState(S());
}

void simBbFlush() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  Sim& s = S();
  if (!s.loaded) return;
  StoreRange(kSimBbSramFile, s.sram, 0, s.sram.size(), LoadSram);
  StoreRange(kSimBbSysSectorFile, s.sys, 0, s.sys.size(), LoadSysSector);
}

void simBbSetJvsBus(const SIM_JVS_BUS* bus) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  Sim& s = S();
  s.hasBus = bus != nullptr;
  s.bus = bus ? *bus : SIM_JVS_BUS{};
}
