// What a board leaves the factory with in its non-volatile memories: every system record the
// board's software reads, in both copies, holding the system's default contents with a valid CRC.
// The simulated memories program them when a record's two copies are still blank (a new board, or
// a new board root), so a new cabinet boots without a damaged record; a record damaged later is
// left as it is.
#pragma once

#include <cstdint>
#include <vector>

// The main-board EEPROM (blank bytes read 0xFF): static identity, network type, both Ethernet
// settings, credit configuration and boot-id CRCs.
void simFactoryProgramEeprom(std::vector<uint8_t>& mem);
// The baseboard's backup SRAM (blank bytes read 0): the credit data and coin bookkeeping.
void simFactoryProgramSram(std::vector<uint8_t>& sram);
