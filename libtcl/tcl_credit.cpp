// Credit configuration save: also stores the credit engine's live data and bookkeeping.
#include "libtcl/tcl_data.h"

#include "board/am_credit.h"

// The engine keeps running on its old configuration; the saved one applies from the next start.
// The engine's modified flags are cleared only once its data is stored: until then the board
// layer's backup (or the next save) still sees unsaved data. The engine runs on this thread, so
// nothing changes it between the copy and the clear. The first failure is returned: the operator's
// configuration not stored is a failed save even when the backup record was.
int TCL_CREDIT_CONFIG::Save() {
  AM_SYSDATAwH_BACKUP* backup =
      TCL_DATA::m_this != nullptr ? TCL_DATA::m_this->m_BackupInfo.m_pBackupInfo : nullptr;
  if (backup != nullptr) {
    amCreditLoadData(&backup->m_CreditData);
    amCreditLoadBookkeeping(&backup->m_Bookkeeping);
  }
  const int config = amBackupRecordWriteDup(m_pCreditConfigSetting, amSysDataRecord_Credit);
  const int stored = amBackupRecordWriteDup(backup, amSysDataRecord_Backup);
  if (stored == AM_BACKUP_STATUS_OK) {
    amCreditIsModified(1);
    amCreditIsModified(2);
  }
  return config != AM_BACKUP_STATUS_OK ? config : stored;
}
