// Simulated I2C EEPROM.
//  1. state and persistence
//  2. i2c-dev requests and SMBus transfers
#include "platform/board/sim_eeprom.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <sys/time.h>

#include "platform/board/sim_factory.h"
#include "platform/board/sim_storage.h"

namespace {

// ---------------------------------------------------------------------------------------------
// 1. state and persistence

constexpr unsigned long kI2cSlave = 0x703, kI2cFuncs = 0x705, kI2cSmbus = 0x720, kBlkFlush = 0x1261;
constexpr unsigned long kAdapterFuncs = 0x00020000 | 0x00100000 | 0x00400000 | 0x08000000 |
                                        0x04000000 | 0x00080000 | 0x00040000;

struct SmbusArg {  // the kernel's i2c_smbus_ioctl_data
  uint8_t readWrite;
  uint8_t command;
  uint32_t size;
  uint8_t* data;   // union i2c_smbus_data: byte, word or block[34]
};

struct Chip {
  bool loaded = false;
  std::vector<uint8_t> mem;
  uint16_t pointer = 0;
  int slave = -1;
  timeval busyUntil{};
  SIM_EEPROM_FAULTS faults{};
  std::vector<SIM_EEPROM_XFER> log;
};

std::recursive_mutex g_mutex;

SIM_EEPROM_FAULTS DefaultFaults() {
  SIM_EEPROM_FAULTS f{};
  f.writesLeft = -1;
  return f;
}

Chip& C() {
  static Chip chip = [] {
    Chip c;
    c.faults = DefaultFaults();
    return c;
  }();
  return chip;
}

// The chip's memory as its file holds it, as at power-on.
void Load(Chip& c) {
  c.mem.resize(kSimEepromSize);
  simStorageLoad(kSimEepromFile, c.mem.data(), c.mem.size(), 0xFF);  // an erased part reads all ones
  simFactoryProgramEeprom(c.mem);
}

void EnsureLoaded(Chip& c) {
  if (c.loaded) return;
  Load(c);
  c.loaded = true;
}

// A write cycle the chip has finished is kept through a power cut: synced before the transfer
// returns. A range that did not reach the disk fails the transfer; the file may hold the new bytes
// all the same (only a sync failed), so the chip then holds what the file holds, which is what the
// next start reads, whatever the game was told.
bool Store(Chip& c, size_t off, size_t len) {
  if (simStorageStore(kSimEepromFile, c.mem.data(), c.mem.size(), off, len)) return true;
  Load(c);
  return false;
}

// ---------------------------------------------------------------------------------------------
// 2. i2c-dev requests and SMBus transfers

bool Busy(const Chip& c) {
  timeval now;
  gettimeofday(&now, nullptr);
  return timercmp(&now, &c.busyUntil, <);
}

void StartWriteCycle(Chip& c) {
  gettimeofday(&c.busyUntil, nullptr);
  timeval d{static_cast<time_t>(c.faults.busyUsec / 1000000),
            static_cast<suseconds_t>(c.faults.busyUsec % 1000000)};
  timeradd(&c.busyUntil, &d, &c.busyUntil);
}

int Transfer(Chip& c, SmbusArg* a) {
  SIM_EEPROM_XFER x{};
  x.readWrite = a->readWrite;
  x.command = a->command;
  x.kind = a->size;
  uint8_t* d = a->data;
  if (a->readWrite == 0 && d) {
    if (a->size == 1 || a->size == 2) x.data.push_back(d[0]);
    if (a->size == 3) {
      x.data.push_back(d[0]);
      x.data.push_back(d[1]);
    }
    if (a->size == 5 || a->size == 6) x.data.assign(d + 1, d + 1 + std::min<int>(d[0], 32));
  }
  bool isWrite = a->readWrite == 0 && (a->size == 1 || a->size == 3 || a->size == 6);
  bool ok = c.slave == kSimEepromSlave && !c.faults.failAll && !Busy(c) && d;
  if (ok && isWrite && c.faults.writesLeft == 0) ok = false;
  if (ok && a->readWrite == 1 && c.faults.failReads) ok = false;
  if (ok && a->readWrite == 1 && c.faults.badFrom <= c.pointer && c.pointer < c.faults.badTo) ok = false;
  if (ok) {
    EnsureLoaded(c);
    uint16_t mask = kSimEepromSize - 1;
    if (a->readWrite == 1 && a->size == 1) {
      d[0] = c.mem[c.pointer & mask];
      c.pointer = (c.pointer + 1) & mask;
    } else if (a->readWrite == 0 && a->size == 2) {
      c.pointer = ((a->command << 8) | d[0]) & mask;
    } else if (a->readWrite == 0 && a->size == 3) {
      uint16_t word;
      std::memcpy(&word, d, 2);
      uint16_t adr = ((a->command << 8) | (word & 0xFF)) & mask;
      c.mem[adr] = static_cast<uint8_t>(word >> 8);
      c.pointer = (adr + 1) & mask;
      ok = Store(c, adr, 1);
    } else if (a->readWrite == 0 && a->size == 6 && d[0] >= 1 && d[0] <= 32) {
      uint16_t adr = ((a->command << 8) | d[1]) & mask;
      uint16_t page = adr & ~15u;
      int n = d[0] - 1;
      // Within one page the chip's address counter wraps, as the real part's does.
      for (int i = 0; i < n; ++i) c.mem[page + ((adr + i) & 15)] = d[2 + i];
      c.pointer = (page + ((adr + n) & 15)) & mask;
      ok = Store(c, page, 16);
    } else if (a->readWrite == 0 && a->size == 1) {
      // A bare byte with no address is not a write the part supports: ignored.
    } else {
      ok = false;
    }
    if (ok && isWrite) {
      if (c.faults.writesLeft > 0) --c.faults.writesLeft;
      StartWriteCycle(c);
    }
  }
  x.acked = ok;
  c.log.push_back(std::move(x));
  if (!ok) {
    errno = EIO;
    return -1;
  }
  return 0;
}

}  // namespace

SIM_EEPROM_FAULTS& simEepromFaults() { return C().faults; }

const std::vector<SIM_EEPROM_XFER>& simEepromLog() { return C().log; }

void simEepromClearLog() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  C().log.clear();
}

uint8_t* simEepromData() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  EnsureLoaded(C());
  return C().mem.data();
}

void simEepromReset() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  C() = Chip();
  C().faults = DefaultFaults();
}

int simEepromOpen() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (C().faults.failOpen) {
    errno = ENOENT;
    return -1;
  }
  EnsureLoaded(C());
  return 0;
}

int simEepromClose() { return 0; }

int simEepromIoctl(unsigned long request, void* arg) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  Chip& c = C();
  switch (request) {
    case kI2cFuncs:
      if (c.faults.failFuncs || !arg) {
        errno = EIO;
        return -1;
      }
      *static_cast<unsigned long*>(arg) = kAdapterFuncs & ~static_cast<unsigned long>(c.faults.clearFuncs);
      return 0;
    case kI2cSlave:
      if (c.faults.failSlave) {
        errno = EBUSY;
        return -1;
      }
      c.slave = static_cast<int>(reinterpret_cast<uintptr_t>(arg));
      return 0;
    case kBlkFlush:
      return 0;
    case kI2cSmbus:
      if (!arg) {
        errno = EFAULT;
        return -1;
      }
      return Transfer(c, static_cast<SmbusArg*>(arg));
    default:
      errno = ENOTTY;
      return -1;
  }
}
