// Reader of the board's backup record (credit data and coin/credit bookkeeping) in the simulated
// backup SRAM file below a board root: two copies of 0x60 bytes at 0x4000 and 0x4080, each a CRC
// word (reflected CRC-32 over bytes 4 to 0x5F, start 0xFFFFFFFF, no final inversion), eight
// reserved bytes, four players' credit data (5 bytes each: credit, remain, base, coins in a row,
// services in a row) and the bookkeeping block (coin chutes 1-4, total coins, coin credits, service
// credits, total credits as little-endian words, then 32 reserved bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

constexpr uint32_t kBackupRecordAdr[2] = {0x4000, 0x4080};
constexpr uint32_t kBackupRecordSize = 0x60;

struct BackupRecord {
  std::vector<uint8_t> copies[2];  // kBackupRecordSize bytes each (0xFF past a short file)
  bool copyValid[2] = {false, false};  // CRC matches

  // From copy 1.
  uint8_t Credit(int player) const;
  // Counter i: 0-3 coin chutes, 4 total coins, 5 coin credits, 6 service credits, 7 total credits.
  uint32_t Counter(int i) const;
};

BackupRecord ReadBackupRecord(const std::string& boardRoot);

}  // namespace testsupport
