// Writer and reader of the service menus' game data record on the simulated EEPROM's file below a
// board root: 128 bytes at 0x1100 and again at 0x1180, a CRC word first (reflected CRC-32 over
// bytes 4 to 127, start 0xFFFFFFFF, no final inversion), computed here independently of the board
// library so that tests can check what the library stamps.
//
// Example: a stored WEEK schedule with copy 1 damaged and a pattern in the reserved bytes:
//   testsupport::GameDataFields f;
//   f.type = 2;
//   f.reservePattern = true;
//   testsupport::WriteGameDataRecord(root.path(), f, testsupport::GameDataDamage::kCopy1);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

constexpr uint32_t kGameDataAdr1 = 0x1100;
constexpr uint32_t kGameDataAdr2 = 0x1180;
// Where earlier builds kept the record, over the game's own settings record.
constexpr uint32_t kOldGameDataAdr1 = 0x1000;
constexpr uint32_t kOldGameDataAdr2 = 0x1080;
constexpr uint32_t kGameDataSize = 128;

struct GameDataFields {
  uint8_t difficulty = 0;
  uint8_t adSound = 0;
  uint8_t type = 0;
  uint8_t everyDay = 19;  // 23:45
  uint8_t week[7] = {19, 19, 19, 19, 19, 19, 19};
  bool reservePattern = false;  // Reserve byte i (record bytes 15-127) holds ReservePatternByte(i)
};

enum class GameDataDamage { kNone, kCopy1, kBoth };

uint8_t ReservePatternByte(uint32_t i);
// The reflected CRC-32 of the board's backup records over bytes[from, size).
uint32_t BackupRecordCrc(const std::vector<uint8_t>& bytes, size_t from = 4);
// One copy of the record, CRC stamped.
std::vector<uint8_t> GameDataRecordBytes(const GameDataFields& f);
// Puts both copies into the EEPROM file below `boardRoot` (created erased, all 0xFF, when missing);
// a damaged copy has one byte of its data flipped after stamping.
void WriteGameDataRecord(const std::string& boardRoot, const GameDataFields& f,
                         GameDataDamage damage = GameDataDamage::kNone);
// Both copies, intact, at the given places (an earlier build's board: kOldGameDataAdr1/2).
void WriteGameDataRecordAt(const std::string& boardRoot, const GameDataFields& f, uint32_t adr1,
                           uint32_t adr2);
// `size` bytes of the EEPROM file at `adr` (0xFF where the file is short or missing).
std::vector<uint8_t> ReadEepromBytes(const std::string& boardRoot, uint32_t adr, uint32_t size);

}  // namespace testsupport
