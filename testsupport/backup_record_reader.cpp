/*
 * Cuts both copies of the backup record out of the SRAM file and checks each CRC; the accessors
 * then decode fields from the first copy, whether or not its CRC matched.
 */
#include "testsupport/backup_record_reader.h"

#include <cstring>

#include "platform/board/sim_baseboard.h"
#include "testsupport/game_data_writer.h"
#include "testsupport/temp_dir.h"

namespace testsupport {

namespace {
// 4 CRC bytes and 8 reserved ones come first; four players of 5 bytes put the counters at 32.
constexpr size_t kCreditAt = 12;
constexpr size_t kCountersAt = kCreditAt + 20;
}  // namespace

uint8_t BackupRecord::Credit(int player) const {
  if (player < 0 || player > 3) return 0;
  return copies[0][kCreditAt + static_cast<size_t>(player) * 5];
}

uint32_t BackupRecord::Counter(int i) const {
  if (i < 0 || i > 7) return 0;
  uint32_t v = 0;
  std::memcpy(&v, copies[0].data() + kCountersAt + static_cast<size_t>(i) * 4, 4);
  return v;
}

BackupRecord ReadBackupRecord(const std::string& boardRoot) {
  const std::vector<uint8_t> sram = ReadFileBytes(boardRoot + kSimBbSramFile);
  BackupRecord rec;
  for (int c = 0; c < 2; ++c) {
    std::vector<uint8_t>& copy = rec.copies[c];
    // Keeps the copy at full size when the file is short or empty, so the fixed offsets stay in
    // range.
    copy.assign(kBackupRecordSize, 0xFF);
    for (uint32_t i = 0; i < kBackupRecordSize && kBackupRecordAdr[c] + i < sram.size(); ++i) {
      copy[i] = sram[kBackupRecordAdr[c] + i];
    }
    uint32_t stored = 0;
    std::memcpy(&stored, copy.data(), 4);
    rec.copyValid[c] = stored == BackupRecordCrc(copy);
  }
  return rec;
}

}  // namespace testsupport
