// System-data records: the board-wide settings every program on the board shares (identity,
// network, coin and credit configuration, boot-image CRCs, card id) and, in the backup SRAM, the
// live credit data with its coin bookkeeping. Each record begins with its CRC word and lives twice.
#pragma once

#include <cstdint>

#include "board/am_backup.h"

// --- credit records (the credit engine's storage formats) ---
enum { AM_CREDIT_CHUTETYPE_COMMON = 0, AM_CREDIT_CHUTETYPE_INDIVIDUAL = 1 };
enum { AM_CREDIT_SERVICETYPE_COMMON = 0, AM_CREDIT_SERVICETYPE_INDIVIDUAL = 1 };
enum { AM_CREDIT_PRESET_OFF = 0, AM_CREDIT_PRESET_ON = 1 };
enum { AM_CREDIT_OPERATION_COIN = 0, AM_CREDIT_OPERATION_FREEPLAY = 1 };
enum {
  AM_CREDIT_COST0, AM_CREDIT_COST1, AM_CREDIT_COST2, AM_CREDIT_COST3,
  AM_CREDIT_COST4, AM_CREDIT_COST5, AM_CREDIT_COST6, AM_CREDIT_COST7,
};

struct AM_CREDIT_CONFIG {
  uint8_t MaxCredit;
  uint8_t MaxService;
  uint8_t Players;
  uint8_t ChuteType;
  uint8_t ServiceType;
  uint8_t Rsv05;
  uint8_t Preset;
  uint8_t Operation;
  uint8_t CoinRate[2];
  uint8_t BonusAdder;
  uint8_t CreditRate;
  uint8_t Cost[8];
  uint8_t Rsv14[12];
};
static_assert(sizeof(AM_CREDIT_CONFIG) == 32, "credit configuration is 32 bytes");

struct AM_CREDIT_PDATA {
  uint8_t Credit;
  uint8_t Remain;
  uint8_t Base;
  uint8_t CoinsInRow;
  uint8_t ServicesInRow;
};
struct AM_CREDIT_DATA {
  AM_CREDIT_PDATA Player[4];
};
static_assert(sizeof(AM_CREDIT_DATA) == 20, "credit data is 20 bytes");

struct AM_CREDIT_BOOKKEEPING {
  uint32_t CoinChute[4];
  uint32_t TotalCoin;
  uint32_t CoinCredit;
  uint32_t ServiceCredit;
  uint32_t TotalCredit;
  uint8_t Rsv20[32];
};
static_assert(sizeof(AM_CREDIT_BOOKKEEPING) == 64, "credit bookkeeping is 64 bytes");

// --- record layouts ---
#pragma pack(push, 1)
struct AM_SYSDATAwH_STATIC {
  uint32_t m_Crc;
  uint8_t Rsv04[9];
  uint8_t m_ModelType;
  uint8_t m_Region;
  char m_strSerialId[17];
};
struct AM_SYSDATAwH_NETWORK_TYPE {
  uint32_t m_Crc;
  uint8_t Rsv04[8];
  uint32_t m_NetworkType;
};
struct AM_SYSDATAwH_NETWORK {
  uint32_t m_Crc;
  uint8_t Rsv04[4];
  uint32_t m_Flag;           // bit 0: take the setting by DHCP
  uint32_t m_IpAddress;      // network byte order, as inet_addr gives it
  uint32_t m_SubnetMask;
  uint32_t m_Gateway;
  uint32_t m_PrimaryDns;
  uint32_t m_SecondaryDns;
};
struct AM_SYSDATAwH_CREDIT {
  uint32_t m_Crc;
  uint8_t Rsv04[28];
  AM_CREDIT_CONFIG m_Config;
};
struct AM_SYSDATAwH_BOOTID_CRC {
  uint32_t m_Crc;
  uint8_t Rsv04[4];
  uint32_t m_BootIdCrc[10];
};
struct AM_SYSDATAwH_ORQA_CARD_ID {
  uint32_t m_Crc;
  uint8_t Rsv04[4];
  uint8_t m_CardId[8];       // all 0xFF: no card
};
struct AM_SYSDATAwH_BACKUP {
  uint32_t m_Crc;
  uint8_t Rsv04[8];
  AM_CREDIT_DATA m_CreditData;
  AM_CREDIT_BOOKKEEPING m_Bookkeeping;
};
#pragma pack(pop)
typedef AM_SYSDATAwH_NETWORK AM_SYSDATAwH_NETWORK0;
typedef AM_SYSDATAwH_NETWORK AM_SYSDATAwH_NETWORK1;
typedef AM_SYSDATAwH_NETWORK AM_SYSDATAwH_NETWORK2;

static_assert(sizeof(AM_SYSDATAwH_STATIC) == 0x20, "static record");
static_assert(sizeof(AM_SYSDATAwH_NETWORK_TYPE) == 0x10, "network type record");
static_assert(sizeof(AM_SYSDATAwH_NETWORK) == 0x20, "network record");
static_assert(sizeof(AM_SYSDATAwH_CREDIT) == 0x40, "credit record");
static_assert(sizeof(AM_SYSDATAwH_BOOTID_CRC) == 0x30, "boot id record");
static_assert(sizeof(AM_SYSDATAwH_ORQA_CARD_ID) == 0x10, "card id record");
static_assert(sizeof(AM_SYSDATAwH_BACKUP) == 0x60, "backup record");

// --- places (copy 1, copy 2) ---
extern const AM_BACKUP_RECORD amSysDataRecord_Static[2];
extern const AM_BACKUP_RECORD amSysDataRecord_NetworkType[2];
extern const AM_BACKUP_RECORD amSysDataRecord_Eth0[2];
extern const AM_BACKUP_RECORD amSysDataRecord_Eth1[2];
extern const AM_BACKUP_RECORD amSysDataRecord_Credit[2];
extern const AM_BACKUP_RECORD amSysDataRecord_BootIdCrc[2];
extern const AM_BACKUP_RECORD amSysDataRecord_OrqaCardId[2];
extern const AM_BACKUP_RECORD amSysDataRecord_Backup[2];

extern int amSysDataDebugLevel;
extern const char* amSysDataVersion;

// CRC word of a default image that has not been written yet.
constexpr uint32_t AM_SYSDATA_CRC_PLACEHOLDER = 0x5555AAAA;

// --- defaults ---
void amSysData_InitStatic(AM_SYSDATAwH_STATIC* rec);
void amSysData_InitNetworkType(AM_SYSDATAwH_NETWORK_TYPE* rec);
void amSysData_InitNetwork(AM_SYSDATAwH_NETWORK* rec);
void amSysData_InitNetwork0(AM_SYSDATAwH_NETWORK* rec);
void amSysData_InitNetwork1(AM_SYSDATAwH_NETWORK* rec);
void amSysData_InitCredit(AM_SYSDATAwH_CREDIT* rec);
void amSysData_InitBootIdCrc(AM_SYSDATAwH_BOOTID_CRC* rec);
int amSysData_InitOrqaCardId(AM_SYSDATAwH_ORQA_CARD_ID* rec);
void amSysData_InitBackup(AM_SYSDATAwH_BACKUP* rec);

// Screen size by resolution index; either pointer may be null. -1 when both are.
int amSysDataGetResolution(uint8_t index, uint32_t* width, uint32_t* height);
