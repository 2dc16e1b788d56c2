// System-data records: places, defaults, resolutions.
#include "board/am_sysdata.h"

#include <arpa/inet.h>
#include <cstring>

#include "board/am_internal.h"

// Lays out where the system-data records live and builds the default image of each. The place
// tables are constant pairs whose sizes match the packed structs in the header. The Init functions
// work on a caller's buffer alone: they clear it, put the placeholder in the CRC word and then
// fill in the non-zero defaults, so storing the image under a real CRC is left to the caller. The
// resolution lookup is independent of the records.
int amSysDataDebugLevel = 0;
const char* amSysDataVersion = AM_VERSION_TEXT("amSysData", "0.06");

// Both copies share device and size and differ only in address. For the static record the copies
// cover 0x000-0x01F and 0x200-0x21F.
#define AM_SYSDATA_PAIR(dev, adr1, adr2, size) \
  { {&(dev), (adr1), (size), 1, 0, ""}, {&(dev), (adr2), (size), 1, 0, ""} }

const AM_BACKUP_RECORD amSysDataRecord_Static[2] = AM_SYSDATA_PAIR(amBackupDevInfo_MbEeprom, 0x000, 0x200, 0x20);
const AM_BACKUP_RECORD amSysDataRecord_NetworkType[2] =
    AM_SYSDATA_PAIR(amBackupDevInfo_MbEeprom, 0x0A0, 0x2A0, 0x10);
const AM_BACKUP_RECORD amSysDataRecord_Eth0[2] = AM_SYSDATA_PAIR(amBackupDevInfo_MbEeprom, 0x0B0, 0x2B0, 0x20);
const AM_BACKUP_RECORD amSysDataRecord_Eth1[2] = AM_SYSDATA_PAIR(amBackupDevInfo_MbEeprom, 0x0D0, 0x2D0, 0x20);
// EEPROM records from here on are packed end to end: 0x100 + 0x40 = 0x140, then + 0x30 = 0x170. A
// record that grows would run into its neighbour, so later places must move with it.
const AM_BACKUP_RECORD amSysDataRecord_Credit[2] = AM_SYSDATA_PAIR(amBackupDevInfo_MbEeprom, 0x100, 0x300, 0x40);
const AM_BACKUP_RECORD amSysDataRecord_BootIdCrc[2] =
    AM_SYSDATA_PAIR(amBackupDevInfo_MbEeprom, 0x140, 0x340, 0x30);
const AM_BACKUP_RECORD amSysDataRecord_OrqaCardId[2] =
    AM_SYSDATA_PAIR(amBackupDevInfo_MbEeprom, 0x170, 0x370, 0x10);
const AM_BACKUP_RECORD amSysDataRecord_Backup[2] =
    AM_SYSDATA_PAIR(amBackupDevInfo_BbBuSram, 0x4000, 0x4080, 0x60);

namespace {

template <typename T>
void Clear(T* rec) {
  // Reserved bytes become zero too. The placeholder has to follow the memset, which would
  // otherwise wipe it.
  std::memset(rec, 0, sizeof *rec);
  rec->m_Crc = AM_SYSDATA_CRC_PLACEHOLDER;
}

void Network(AM_SYSDATAwH_NETWORK* rec, const char* ip) {
  if (!rec) return;
  Clear(rec);
  // Bit 0 selects DHCP, so the fixed address below is filled in but not selected by default.
  rec->m_Flag = 1;
  rec->m_IpAddress = inet_addr(ip);
  rec->m_SubnetMask = inet_addr("255.255.255.0");
  rec->m_Gateway = inet_addr("0.0.0.0");
  rec->m_PrimaryDns = inet_addr("0.0.0.0");
  rec->m_SecondaryDns = inet_addr("0.0.0.0");
}

}  // namespace

void amSysData_InitStatic(AM_SYSDATAwH_STATIC* rec) {
  if (!rec) return;
  Clear(rec);
  rec->m_ModelType = 0;
  rec->m_Region = 0;
  // Sixteen characters and the terminator fill the 17-byte field exactly; a longer default would
  // overrun the record.
  std::strcpy(rec->m_strSerialId, "KRTV-01A00009999");
}

void amSysData_InitNetworkType(AM_SYSDATAwH_NETWORK_TYPE* rec) {
  if (!rec) return;
  Clear(rec);
  rec->m_NetworkType = 0;
}

void amSysData_InitNetwork(AM_SYSDATAwH_NETWORK* rec) {
  if (!rec) return;
  Clear(rec);
  rec->m_Flag = 1;
}

void amSysData_InitNetwork0(AM_SYSDATAwH_NETWORK* rec) { Network(rec, "10.0.0.1"); }
void amSysData_InitNetwork1(AM_SYSDATAwH_NETWORK* rec) { Network(rec, "10.0.0.2"); }

void amSysData_InitCredit(AM_SYSDATAwH_CREDIT* rec) {
  if (!rec) return;
  Clear(rec);
  AM_CREDIT_CONFIG& c = rec->m_Config;
  c.MaxCredit = 99;
  c.MaxService = 9;
  c.Players = 4;
  c.ChuteType = AM_CREDIT_CHUTETYPE_COMMON;
  c.ServiceType = AM_CREDIT_SERVICETYPE_INDIVIDUAL;
  c.Rsv05 = 0;
  c.Preset = AM_CREDIT_PRESET_ON;
  c.Operation = AM_CREDIT_OPERATION_COIN;
  c.CoinRate[0] = 1;
  c.CoinRate[1] = 1;
  c.BonusAdder = 0;
  c.CreditRate = 1;
  for (uint8_t& cost : c.Cost) cost = 1;
}

void amSysData_InitBootIdCrc(AM_SYSDATAwH_BOOTID_CRC* rec) {
  if (!rec) return;
  Clear(rec);
}

int amSysData_InitOrqaCardId(AM_SYSDATAwH_ORQA_CARD_ID* rec) {
  if (!rec) return 0;
  Clear(rec);
  // Clear leaves zeros, which would read as a card id; "no card" is all 0xFF.
  std::memset(rec->m_CardId, 0xFF, sizeof rec->m_CardId);
  return 8;
}

void amSysData_InitBackup(AM_SYSDATAwH_BACKUP* rec) {
  if (!rec) return;
  Clear(rec);
  for (AM_CREDIT_PDATA& p : rec->m_CreditData.Player) p.Base = 1;
}

int amSysDataGetResolution(uint8_t index, uint32_t* width, uint32_t* height) {
  if (!width && !height) return -1;
  static const uint32_t sizes[8][2] = {{640, 480},  {800, 600},  {1024, 768}, {1280, 1024},
                                       {800, 480},  {1024, 600}, {1280, 768}, {1360, 768}};
  // An index of 8 or more falls back to entry 0 and still succeeds: 3 gives 1280x1024, 9 gives
  // 640x480.
  uint32_t i = index < 8 ? index : 0;
  if (width) *width = sizes[i][0];
  if (height) *height = sizes[i][1];
  return 0;
}
