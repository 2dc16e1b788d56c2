// The simulated 8 KB I2C EEPROM behind "/dev/i2c/0" (slave 0x57, two address bytes, 16-byte pages),
// reached with the i2c-dev requests (functions 0x705, slave 0x703, SMBus transfer 0x720) and kept in
// a file below the board root, each finished write cycle synced to disk before the transfer
// returns (sim_storage.h). After every write cycle the chip does not acknowledge for a while,
// as the real part does; faults cover the adapter, the bus and a power cut in the middle of a save.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t kSimEepromSize = 0x2000;
constexpr uint8_t kSimEepromSlave = 0x57;
constexpr const char* kSimEepromFile = "/var/mainbd/eeprom.bin";
// The static system record's two copies. The chip leaves the factory with every system record
// (sim_factory.h), programmed on first use where both copies are blank.
constexpr uint32_t kSimEepromStaticAt[2] = {0x000, 0x200};
constexpr uint32_t kSimEepromStaticSize = 0x20;

struct SIM_EEPROM_FAULTS {
  int failOpen;          // node missing
  int failFuncs;         // request 0x705 fails
  uint32_t clearFuncs;   // function bits the adapter lacks (e.g. 0x04000000: no I2C block read)
  int failSlave;         // request 0x703 fails
  uint32_t busyUsec;     // after each write cycle the chip ignores transfers this long
  int failAll;           // every transfer fails (a dead bus)
  int failReads;         // byte reads fail
  uint32_t badFrom, badTo;  // byte reads of addresses in [badFrom, badTo) fail (a worn area)
  int writesLeft;        // >= 0: only this many more write transfers reach the chip (power cut);
                         // -1: no limit
};
SIM_EEPROM_FAULTS& simEepromFaults();

struct SIM_EEPROM_XFER {
  uint8_t readWrite;     // 1 read, 0 write
  uint8_t command;
  uint32_t kind;         // SMBus transfer kind
  std::vector<uint8_t> data;  // the data bytes on the wire after the command byte
  bool acked;            // false when the chip or bus refused it
};
// Every transfer the adapter carried, oldest first.
const std::vector<SIM_EEPROM_XFER>& simEepromLog();
void simEepromClearLog();
// The chip's memory (loaded from its file on first use).
uint8_t* simEepromData();
// Power cycle: forgets the in-memory copy, faults and log; the file is read again on next use.
void simEepromReset();

// Used by board_os.cpp.
int simEepromOpen();
int simEepromClose();
int simEepromIoctl(unsigned long request, void* arg);
