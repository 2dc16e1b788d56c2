// Credit configuration save: also stores the credit engine's live data and bookkeeping.
#include "libtcl/tcl_data.h"

#include "board/am_credit.h"

// The engine keeps running on its old configuration; the saved one applies from the next start.
int TCL_CREDIT_CONFIG::Save() {
  AM_SYSDATAwH_BACKUP* backup =
      TCL_DATA::m_this != nullptr ? TCL_DATA::m_this->m_BackupInfo.m_pBackupInfo : nullptr;
  // Without a backup image the engine's data has nowhere to go: its modified flags stay set so
  // that whoever saves next still sees unsaved data.
  if (backup != nullptr) {
    amCreditLoadData(&backup->m_CreditData);
    amCreditIsModified(1);
    amCreditLoadBookkeeping(&backup->m_Bookkeeping);
    amCreditIsModified(2);
  }
  amBackupRecordWriteDup(m_pCreditConfigSetting, amSysDataRecord_Credit);
  return amBackupRecordWriteDup(backup, amSysDataRecord_Backup);
}

