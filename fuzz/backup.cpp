// Backup records on the board's storage: the EEPROM and the backup SRAM filled from the input, then
// read as the cabinet starts: every system-data record pair, the credit state from them, the
// bookkeeping and the operator settings, and the bookkeeping file.
//
// Input: a mode byte, then three pieces (fuzz_support.h): the EEPROM image, the SRAM image and the
// bookkeeping file. Mode bit 1 seals every record first (a right CRC and id over whatever the
// input put there), so the checks behind the CRC see the input's values.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "board/am.h"
#include "board/bc_lib.h"
#include "cabinet/arcade.h"
#include "cabinet/bookkeeping.h"
#include "fuzz/fuzz_support.h"
#include "platform/board/sim_baseboard.h"
#include "platform/board/sim_eeprom.h"
#include "testsupport/temp_dir.h"

namespace {

const AM_BACKUP_RECORD* Pairs(int i) {
  switch (i) {
    case 0: return amSysDataRecord_Static;
    case 1: return amSysDataRecord_NetworkType;
    case 2: return amSysDataRecord_Eth0;
    case 3: return amSysDataRecord_Eth1;
    case 4: return amSysDataRecord_BootIdCrc;
    case 5: return amSysDataRecord_Credit;
    case 6: return amSysDataRecord_Backup;
    case 7: return SettingsRecordPair();
    case 8: return BookkeepingRecordPair();
    default: return nullptr;
  }
}

void Seal(const AM_BACKUP_RECORD& rec) {
  std::vector<uint8_t> image(rec.m_Size);
  if (amBackupRead(rec.m_pDevInfo, rec.m_StartAdr, image.data(), rec.m_Size) < 0) return;
  amBackupRecordValidate(&rec, image.data());
  amBackupWrite(rec.m_pDevInfo, image.data(), rec.m_StartAdr, rec.m_Size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testsupport::BoardRoot* root = nullptr;
  if (!root) {
    root = &fuzz::ProcessFolder<testsupport::BoardRoot>();
    if (chdir(root->path().c_str()) != 0) return 0;  // the bookkeeping file lies in the current folder
    bcSetCommandTimeoutMs(300);
    bcSetCommandSleepMs(0);
    amLibInit(nullptr);
    ArcadeContext.m_bBasebdAvailable = amLibIsBasebdAvailable() != 0;
    amEepromInit();
    amBackupInit();
  }
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  auto p = fuzz::Pieces(data + 1, size - 1, 3);
  std::memset(simEepromData(), 0, kSimEepromSize);
  std::copy_n(p[0].begin(), std::min<size_t>(p[0].size(), kSimEepromSize), simEepromData());
  std::memset(simBbSram(), 0, kSimBbSramSize);
  std::copy_n(p[1].begin(), std::min<size_t>(p[1].size(), kSimBbSramSize), simBbSram());
  if (mode & 1)
    for (int i = 0; Pairs(i); ++i) {
      Seal(Pairs(i)[0]);
      Seal(Pairs(i)[1]);
    }

  ARCADE_CONTEXT& c = ArcadeContext;
  amBackupRecordReadDup(amSysDataRecord_Static, &c.m_Static);
  amBackupRecordReadDup(amSysDataRecord_NetworkType, &c.m_NetworkType);
  amBackupRecordReadDup(amSysDataRecord_Eth0, &c.m_Eth0);
  amBackupRecordReadDup(amSysDataRecord_Eth1, &c.m_Eth1);
  amBackupRecordReadDup(amSysDataRecord_BootIdCrc, &c.m_BootIdCrc);
  amBackupRecordReadDup(amSysDataRecord_Credit, &c.m_Credit);
  amBackupRecordReadDup(amSysDataRecord_Backup, &c.m_Backup);
  amCreditInit(&c.m_Credit.m_Config, &c.m_Backup.m_CreditData, &c.m_Backup.m_Bookkeeping);
  amCreditExit();
  load_bookkeeping();

  FILE* f = std::fopen("bookkeep.bin", "wb");
  if (f) {
    if (!p[2].empty()) std::fwrite(p[2].data(), 1, p[2].size(), f);
    std::fclose(f);
  }
  load_disk_bookkeep_data();
  return 0;
}
