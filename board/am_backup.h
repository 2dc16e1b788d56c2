// Backup records: CRC-protected images on the EEPROM and the baseboard's backup SRAM, most kept
// twice so that a damaged copy is repaired from the other.
#pragma once

#include <cstdint>

enum {
  AM_BACKUP_STATUS_OK = 0,
  AM_BACKUP_STATUS_ERR_DEVICE = -10,
  AM_BACKUP_STATUS_ERR_ARG = -11,
  AM_BACKUP_STATUS_ERR_SYS = -12,
  AM_BACKUP_STATUS_ERR_ALIGN = -13,
  AM_BACKUP_STATUS_ERR_CRC = -14,
  AM_BACKUP_STATUS_ERR_ID = -15,
  AM_BACKUP_STATUS_ERR_NOFUNC = -16,
};

// A storage device. Functions return 0 or a negative code; codes -1 to -9 mean the device itself
// failed. Any function may be missing.
struct AM_BACKUP_DEVINFO {
  uint32_t m_Size;
  uint32_t m_Align;
  int (*m_pfRead)(uint32_t adr, void* buf, uint32_t size);
  int (*m_pfWrite)(const void* buf, uint32_t adr, uint32_t size);
  int (*m_pfCopy)(uint32_t srcAdr, uint32_t dstAdr, uint32_t size);
};

// A record: its place, its size (the whole image) and whether it starts with a CRC and an id.
struct AM_BACKUP_RECORD {
  const AM_BACKUP_DEVINFO* m_pDevInfo;
  uint32_t m_StartAdr;
  uint32_t m_Size;
  int32_t m_bCrc;
  int32_t m_bUniqId;
  char m_strUniqId[8];
};

struct AM_BACKUP_CONTEXT {
  int32_t m_bAvailable;
  uint32_t m_CrcTable[256];
};

extern AM_BACKUP_CONTEXT amBackupContext;
extern int amBackupDebugLevel;
extern const char* amBackupVersion;
extern const AM_BACKUP_DEVINFO amBackupDevInfo_MbEeprom;
extern const AM_BACKUP_DEVINFO amBackupDevInfo_BbBuSram;
extern const AM_BACKUP_DEVINFO amBackupDevInfo_BbEeprom;

int amBackupInit();
int amBackupExit();
int amBackupIsValidAddress(const AM_BACKUP_DEVINFO* dev, uint32_t adr, uint32_t size);
int amBackupRead(const AM_BACKUP_DEVINFO* dev, uint32_t adr, void* buf, uint32_t size);
int amBackupWrite(const AM_BACKUP_DEVINFO* dev, const void* buf, uint32_t adr, uint32_t size);
int amBackupCopy(const AM_BACKUP_DEVINFO* dev, uint32_t srcAdr, uint32_t dstAdr, uint32_t size);

int amBackupRecordCheckValid(const AM_BACKUP_RECORD* rec, const void* image);
int amBackupRecordValidate(const AM_BACKUP_RECORD* rec, void* image);
int amBackupRecordRead(const AM_BACKUP_RECORD* rec, void* image);
int amBackupRecordWrite(void* image, const AM_BACKUP_RECORD* rec);
// Duplicated records: pair[0] is the first copy, pair[1] the second. A read that finds the first
// copy unreadable or damaged takes the second and repairs the first from it.
int amBackupRecordReadDup(const AM_BACKUP_RECORD pair[2], void* image);
int amBackupRecordReadDup_(const AM_BACKUP_RECORD pair[2], void* image);
int amBackupRecordWriteDup(void* image, const AM_BACKUP_RECORD pair[2]);
int amBackupRecordCopy(const AM_BACKUP_RECORD* from, const AM_BACKUP_RECORD* to);

int amBackupWrapper_BbBuSramRead(uint32_t adr, void* buf, uint32_t size);
int amBackupWrapper_BbBuSramWrite(const void* buf, uint32_t adr, uint32_t size);
