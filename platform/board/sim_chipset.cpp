// Simulated chipset: privilege level, configuration space and a sparse I/O register file.
#include "platform/board/sim_chipset.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Keeps one simulated chipset in memory, built with its defaults on first use and shared by the
// functions here through K(). Port accesses of 1, 2 or 4 bytes map onto 32-bit registers, while
// simChipsetOut only counts writes to port 0x80. simChipsetReset restores the defaults.
struct Chipset {
  int iopl = 0;
  uint8_t config[256] = {};
  std::map<uint16_t, uint32_t> regs;  // keyed by 4-byte-aligned port
  int port80 = 0;
  SIM_CHIPSET_FAULTS faults{};
};

// Not recursive: code holding it must not call simChipsetPortRead32 or simChipsetPortWrite32,
// which lock it themselves.
std::mutex g_mutex;

void DefaultConfig(uint8_t* cfg) {
  std::memset(cfg, 0, 256);
  uint16_t pm = kSimChipsetPmBase | 1, gpio = kSimChipsetGpioBase | 1;  // bit 0: I/O space
  std::memcpy(cfg + 0x40, &pm, 2);
  std::memcpy(cfg + 0x58, &gpio, 2);
}

// A board at rest: every DIP and push switch open (a closed switch reads 0).
void DefaultRegs(Chipset& c) { c.regs[kSimChipsetGpioBase + 0x38] = 0xFFFFFFFFu; }

Chipset& K() {
  static Chipset k = [] {
    Chipset c;
    DefaultConfig(c.config);
    DefaultRegs(c);
    return c;
  }();
  return k;
}

}  // namespace

SIM_CHIPSET_FAULTS& simChipsetFaults() { return K().faults; }
uint8_t* simChipsetConfig() { return K().config; }
int simChipsetIoplLevel() { return K().iopl; }

uint32_t simChipsetPortRead32(uint16_t port) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Uses find, so reading a port with no register gives 0 without adding an entry.
  auto it = K().regs.find(port & ~3);
  return it == K().regs.end() ? 0 : it->second;
}

void simChipsetPortWrite32(uint16_t port, uint32_t value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  K().regs[port & ~3] = value;
}

int simChipsetPort80Writes() { return K().port80; }

void simChipsetReset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Assigned in place, so pointers and references handed out earlier stay valid. The defaults must
  // follow, because this zeroes config and empties regs.
  K() = Chipset();
  DefaultConfig(K().config);
  DefaultRegs(K());
}

int simChipsetIopl(int level) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Level 0 is granted even when failIopl is set.
  if (level < 0 || level > 3 || (level > 0 && K().faults.failIopl)) {
    errno = EPERM;
    return -1;
  }
  K().iopl = level;
  return 0;
}

uint32_t simChipsetIn(uint16_t port, int width) {
  uint32_t reg = simChipsetPortRead32(port);
  // A read at 0x11BA takes register 0x11B8 shifted right by 16.
  uint32_t v = reg >> ((port & 3) * 8);
  if (width == 1) return v & 0xFF;
  if (width == 2) return v & 0xFFFF;
  return v;
}

void simChipsetOut(uint16_t port, uint32_t value, int width) {
  if (port == 0x80) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++K().port80;
    return;
  }
  if (width == 4) {
    simChipsetPortWrite32(port, value);
    return;
  }
  int shift = (port & 3) * 8;
  uint32_t mask = (width == 1 ? 0xFFu : 0xFFFFu) << shift;
  uint32_t reg = simChipsetPortRead32(port);
  // Writing byte 0x12 to 0x11B9 gives shift 8 and mask 0xFF00, so 0xFFFFFFFF becomes 0xFFFF12FF.
  reg = (reg & ~mask) | ((value << shift) & mask);
  simChipsetPortWrite32(port, reg);
}
