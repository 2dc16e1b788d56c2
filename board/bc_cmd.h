// Baseboard commands: request and answer functions by family, and the service functions over the
// baseboard's system sector and firmware information.
#pragma once

#include <cstdint>

// Command codes (family in bits 8-11, command in bits 4-7).
enum {
  BC_CMD_SYS_INIT = 0x110,
  BC_CMD_SYS_INFO_GET = 0x120,
  BC_CMD_SYS_FLASH_WRITE = 0x180,
  BC_CMD_JVS_SENSE = 0x210,
  BC_CMD_JVS_UPDATE = 0x220,
  BC_CMD_MEM_EEPROM_WRITE = 0x360,
  BC_CMD_MEM_EEPROM_READ = 0x370,
  BC_CMD_LOG_RESTORE_SECTOR = 0x810,
  BC_CMD_LOG_ERASE_USED_SECTOR = 0x820,
  BC_CMD_LOG_PUT_LOG = 0x830,
  BC_CMD_LOG_GET_LOG = 0x840,
  BC_CMD_LOG_GET_LOG_NUM = 0x850,
  BC_CMD_LOG_GET_FREE_LOG_NUM = 0x860,
  BC_CMD_LOG_GET_TOTAL_LOG_NUM = 0x870,
  BC_CMD_TEST_ETHER = 0xE30,
  BC_CMD_TEST_USB = 0xE40,
  BC_CMD_TEST_UART1 = 0xE50,
  BC_CMD_TEST_UART2 = 0xE60,
  BC_CMD_DEBUG_COMMAND = 0xF10,
  BC_CMD_DBG_MEM_COPY = 0xF60,
};

// Baseboard memory of the system functions.
constexpr uint32_t BC_SYS_SECTOR_ADR = 0xFFFF0000;
constexpr uint32_t BC_SYS_SECTOR_SIZE = 0x10000;
constexpr uint32_t BC_SYS_SECTOR_FLASH = 0x3F0000;
constexpr uint32_t BC_FIRM_NEW_ADR = 0xFFC10000;
constexpr uint32_t BC_FIRM_OLD_ADR = 0xFFF10000;

struct network_property {
  int dhcp;
  uint8_t pIp[4];
  uint8_t pSubnetMask[4];
  uint8_t pGateway[4];
  uint8_t pDns1[4];
  uint8_t pDns2[4];
};

struct baseboard_property {
  char strSerial[32];
  uint8_t pMac[6];
  uint8_t pVerNew[4];
  uint8_t pDateNew[4];
  uint8_t pVerOld[4];
  uint8_t pDateOld[4];
};

// The answer of command 0x120 (a hardware format).
struct baseboard_sysinfo {
  uint8_t pMagic[8];
  uint8_t pZero[4];
  int32_t bootArea;
  uint8_t rsv16[16];
  uint8_t pNewAreaVer[4];
  uint8_t pNewAreaDate[4];
  uint8_t pNewAreaUpdateDate[4];
  int32_t pNewAreaSize;
  uint8_t pNewAreaMD5[16];
  uint8_t pOldAreaVer[4];
  uint8_t pOldAreaDate[4];
  uint8_t pOldAreaUpdateDate[4];
  int32_t pOldAreaSize;
  uint8_t pOldAreaMD5[16];
  char strProductSerialNo[16];
  uint8_t rsv112[8];
  uint8_t rsv120[4];
  uint8_t rsv124[4];
  uint8_t pMac[8];
  uint8_t rsv136[4];
  int32_t dhcpEnable;
  uint8_t pIp[4];
  uint8_t pSubnetMask[4];
  uint8_t pGateway[4];
  uint8_t pDns1[4];
  uint8_t pDns2[4];
  uint8_t pIp2[4];
  uint8_t pSubnetMask2[4];
  uint8_t rsv172[4];
  uint8_t pRomIp[4];
  uint8_t pRomSubnetMask[4];
  uint8_t pRomGateway[4];
  uint8_t pRomDns1[4];
  uint8_t pRomDns2[4];
  uint8_t pRomIp2[4];
  uint8_t pRomSubnetMask2[4];
  uint8_t rsv204[4];
  int32_t sdramAdr;
  int32_t sdramSize;
  int32_t sramAdr;
  int32_t sramSize;
  int32_t flashAdr;
  int32_t flashSize;
  int32_t shareAdr;
  int32_t shareSize;
};
static_assert(sizeof(baseboard_sysinfo) == 240, "sysinfo answer is 240 bytes");

// --- system family ---
int bcCmdSysInitReq();
int bcCmdSysInitRet(int id, uint32_t* ack);
int bcCmdSysInfoGetReq(uint32_t shmAdr, uint32_t size);
int bcCmdSysInfoGet(baseboard_sysinfo* out);
int bcCmdSysFlashWrite(uint32_t flashAdr, uint32_t shmAdr, uint32_t size, uint32_t p4);

// --- JVS family: the JVS module's way to the bus ---
// Sense: the answer's one word is the bus's sense line (1 all addressed, 2 none, 3 unaddressed).
int bcCmdJvsSenseReq();
int bcCmdJvsSenseRet(int id, uint32_t* sense);
int bcCmdJvsSense(uint32_t* sense);
// Update: sends sendLen escaped request bytes at shared-memory sendAdr; the answer (escaped, sync
// first) is written at recvAdr, at most recvSize bytes; the answer function gives its address and
// length. Both answer functions poll once.
int bcCmdJvsUpdateReq(uint32_t sendAdr, uint32_t sendLen, uint32_t recvAdr, uint32_t recvSize);
int bcCmdJvsUpdateRet(int id, uint32_t* adr, uint32_t* len);

// --- baseboard EEPROM family ---
int bcCmdMemEepromWriteReq(uint32_t p0, uint32_t p1, uint32_t p2);
int bcCmdMemEepromWriteRet(int id);
int bcCmdMemEepromWrite(uint32_t p0, uint32_t p1, uint32_t p2);
int bcCmdMemEepromReadReq(uint32_t p0, uint32_t p1, uint32_t p2);
int bcCmdMemEepromReadRet(int id);
int bcCmdMemEepromRead(uint32_t p0, uint32_t p1, uint32_t p2);

// --- log family ---
int bcCmdLogRestoreSectorReq(uint32_t p0, uint32_t p1, uint32_t p2, const uint32_t p3[2], uint32_t p4);
int bcCmdLogRestoreSectorRet(int id, uint32_t* ack);
int bcCmdLogEraseUsedSectorReq(uint32_t p0, uint32_t p1, uint32_t p2, const uint32_t p3[2], uint32_t p4);
int bcCmdLogEraseUsedSectorRet(int id, uint32_t* ack);
int bcCmdLogPutLogReq(uint32_t p0, uint32_t p1, uint32_t p2, const uint32_t p3[2], uint32_t p4);
int bcCmdLogPutLogRet(int id, uint32_t* ack);
int bcCmdLogGetLogReq(uint32_t p0, uint32_t p1, uint32_t p2, const uint32_t p3[2], uint32_t p4, uint32_t p5);
int bcCmdLogGetLogRet(int id, uint32_t* a, uint32_t* b);
int bcCmdLogGetLogNumReq(uint32_t p0, uint32_t p1, uint32_t p2, const uint32_t p3[2]);
int bcCmdLogGetLogNumRet(int id, uint32_t* a, uint32_t* b);
int bcCmdLogGetFreeLogNumReq(uint32_t p0, uint32_t p1, uint32_t p2, const uint32_t p3[2]);
int bcCmdLogGetFreeLogNumRet(int id, uint32_t* a, uint32_t* b);
int bcCmdLogGetTotalLogNumReq(uint32_t p0, uint32_t p1, uint32_t p2, const uint32_t p3[2]);
int bcCmdLogGetTotalLogNumRet(int id, uint32_t* a, uint32_t* b);

// --- test family ---
int bcCmdTestEtherReq();
int bcCmdTestEtherRet(int id);
int bcCmdTestEther();
int bcCmdTestUsbReq();
int bcCmdTestUsbRet(int id);
int bcCmdTestUsb();
int bcCmdTestUart1Req();
int bcCmdTestUart1Ret(int id);
int bcCmdTestUart1();
int bcCmdTestUart2Req();
int bcCmdTestUart2Ret(int id);
int bcCmdTestUart2();
int bcCmdTestSdramSetup();
int bcCmdTestSdramResult();

// --- debug family ---
int bcCmdDebugCommandReq(uint32_t a, uint32_t b);
int bcCmdDbgMemCopyReq(uint32_t dst, uint32_t src, uint32_t size);
int bcCmdDbgMemCopyRet(int id, uint32_t* x, uint32_t* y, uint32_t* z);
int bcCmdMemReadReq(uint32_t shmAdr, uint32_t bbAdr, uint32_t size);
int bcCmdMemReadRet(int id);

// --- system sector and firmware information (service use; each blocks until answered) ---
int bcCmdSysNetworkPropertyWrite(const network_property* prop);
int bcCmdSysNetworkPropertyRead(network_property* out);
int bcCmdSysMacWrite(const uint8_t mac[6]);
int bcCmdSysProductSerialWrite(const char* serial);
int bcCmdSysBaseboardPropertyRead(baseboard_property* out);

// The boot line's login, a setting of the cabinet: user name and password of the boot host
// (both "tamblen" unless changed here or by RACER_BB_BOOT_USER / RACER_BB_BOOT_PASSWORD).
// Null keeps the current value. The line is never logged.
void bcSetBootLogin(const char* user, const char* password);
