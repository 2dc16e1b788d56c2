// The simulated chipset of the main board: I/O privilege, the LPC bridge's configuration space
// (whose words 0x40 and 0x58 give the power-management and GPIO bases) and a register file of
// 32-bit I/O ports, GPIO registers included. No real port is ever touched.
#pragma once

#include <cstdint>

constexpr uint16_t kSimChipsetPmBase = 0x1000;
constexpr uint16_t kSimChipsetGpioBase = 0x1180;

struct SIM_CHIPSET_FAULTS {
  int failIopl;         // iopl(3) refused
  int noConfigFile;     // the configuration-space file is missing
};
SIM_CHIPSET_FAULTS& simChipsetFaults();

// The 256-byte configuration space image served for "/proc/bus/pci/00/1f.0".
uint8_t* simChipsetConfig();
// Current I/O privilege level.
int simChipsetIoplLevel();
// The 32-bit register at an I/O port (byte and word accesses address parts of it).
uint32_t simChipsetPortRead32(uint16_t port);
void simChipsetPortWrite32(uint16_t port, uint32_t value);
// Count of writes to the diagnostic port 0x80.
int simChipsetPort80Writes();
// Back to power-on: default configuration space, registers cleared, privilege 0, faults off.
void simChipsetReset();

// Used by board_os.cpp.
int simChipsetIopl(int level);
uint32_t simChipsetIn(uint16_t port, int width);
void simChipsetOut(uint16_t port, uint32_t value, int width);
