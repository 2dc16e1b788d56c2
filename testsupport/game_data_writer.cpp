/*
 * Edits the simulated EEPROM's file as one whole image: a write loads it, lays two copies of one
 * stamped record over it and writes everything back, so bytes outside the copies survive. Damage
 * is applied after stamping, which leaves a damaged copy with a CRC that no longer matches its
 * data.
 */
#include "testsupport/game_data_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/board/sim_eeprom.h"
#include "testsupport/temp_dir.h"

namespace testsupport {

namespace {

std::string EepromFile(const std::string& boardRoot) { return boardRoot + kSimEepromFile; }

std::vector<uint8_t> EepromImage(const std::string& boardRoot) {
  // Starting from 0xFF makes a short file read as erased beyond its end; a longer one is cut to
  // the EEPROM's size.
  std::vector<uint8_t> mem(kSimEepromSize, 0xFF);
  const std::vector<uint8_t> file = ReadFileBytes(EepromFile(boardRoot));
  std::copy_n(file.begin(), std::min<size_t>(file.size(), mem.size()), mem.begin());
  return mem;
}

}  // namespace

uint8_t ReservePatternByte(uint32_t i) { return static_cast<uint8_t>(0xA5 ^ (i * 7)); }

// zlib's CRC-32 is the same polynomial and start with a final inversion, which the records omit.
uint32_t BackupRecordCrc(const std::vector<uint8_t>& bytes, size_t from) {
  // A start equal to the size is allowed and gives 0xFFFFFFFF, the CRC of no bytes.
  if (from > bytes.size()) return 0;
  const uLong c = crc32(0, bytes.data() + from, static_cast<uInt>(bytes.size() - from));
  return ~static_cast<uint32_t>(c);
}

std::vector<uint8_t> GameDataRecordBytes(const GameDataFields& f) {
  std::vector<uint8_t> b(kGameDataSize, 0);
  b[4] = f.difficulty;
  b[5] = f.adSound;
  b[6] = f.type;
  b[7] = f.everyDay;
  std::memcpy(&b[8], f.week, 7);
  if (f.reservePattern) {
    // Record byte 15 gets 0xA5, byte 16 gets 0xA2.
    for (uint32_t i = 0; i < kGameDataSize - 15; ++i) b[15 + i] = ReservePatternByte(i);
  }
  // The CRC covers bytes 4 onwards, so storing it in bytes 0 to 3 does not change what it was
  // computed over.
  const uint32_t crc = BackupRecordCrc(b);
  std::memcpy(b.data(), &crc, 4);
  return b;
}

static void WriteGameDataCopies(const std::string& boardRoot, const GameDataFields& f,
                                uint32_t adr1, uint32_t adr2, GameDataDamage damage) {
  std::vector<uint8_t> mem = EepromImage(boardRoot);
  const std::vector<uint8_t> rec = GameDataRecordBytes(f);
  std::copy(rec.begin(), rec.end(), mem.begin() + adr1);
  std::copy(rec.begin(), rec.end(), mem.begin() + adr2);
  // Byte 20 is in the reserved bytes, so the flip breaks the checksum but leaves the schedule
  // fields intact. Copy 1 is hit for kBoth as well.
  if (damage != GameDataDamage::kNone) mem[adr1 + 20] ^= 0x5A;
  if (damage == GameDataDamage::kBoth) mem[adr2 + 20] ^= 0x5A;
  const std::string path = EepromFile(boardRoot);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // The temporary stream closes at the end of this statement, so the file can be read back at
  // once.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(mem.data()), static_cast<std::streamsize>(mem.size()));
}

void WriteGameDataRecord(const std::string& boardRoot, const GameDataFields& f,
                         GameDataDamage damage) {
  WriteGameDataCopies(boardRoot, f, kGameDataAdr1, kGameDataAdr2, damage);
}

void WriteGameDataRecordAt(const std::string& boardRoot, const GameDataFields& f, uint32_t adr1,
                           uint32_t adr2) {
  WriteGameDataCopies(boardRoot, f, adr1, adr2, GameDataDamage::kNone);
}

std::vector<uint8_t> ReadEepromBytes(const std::string& boardRoot, uint32_t adr, uint32_t size) {
  const std::vector<uint8_t> mem = EepromImage(boardRoot);
  // Returning here also keeps the subtraction below from wrapping round.
  if (adr >= mem.size()) return std::vector<uint8_t>(size, 0xFF);
  std::vector<uint8_t> out(size, 0xFF);
  std::copy_n(mem.begin() + adr, std::min<size_t>(size, mem.size() - adr), out.begin());
  return out;
}

}  // namespace testsupport
