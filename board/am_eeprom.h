// Main-board EEPROM: an 8 KB part with two address bytes and 16-byte pages on the chipset's SMBus,
// reached through the i2c-dev node with SMBus transfers. Each transfer is retried while the chip is
// busy with its internal write cycle.
#pragma once

#include <cstdint>

enum {
  AM_EEPROM_STATUS_OK = 0,
  AM_EEPROM_STATUS_ERR_ARG = -1,
  AM_EEPROM_STATUS_ERR_SYS = -2,
  AM_EEPROM_STATUS_ERR_READ1 = -3,
  AM_EEPROM_STATUS_ERR_READ2 = -4,
  AM_EEPROM_STATUS_ERR_WRITE = -5,
  AM_EEPROM_STATUS_ERR_FS = -6,
  AM_EEPROM_STATUS_ERR_READ3 = -7,
};

// SMBus transfer kinds.
enum {
  AM_EEPROM_SMBUS_BYTE = 1,
  AM_EEPROM_SMBUS_BYTE_DATA = 2,
  AM_EEPROM_SMBUS_WORD_DATA = 3,
  AM_EEPROM_SMBUS_BLOCK_DATA = 5,
  AM_EEPROM_SMBUS_I2C_BLOCK = 6,
};

struct AM_EEPROM_CONTEXT {
  int32_t m_bAvailable;
  int m_Device;
  uint32_t m_Funcs;
  uint32_t m_I2cSleep;
  uint32_t m_EnableFlush;
  uint32_t m_EnablePageWrite;
};

// The kernel's SMBus data union and transfer argument.
union AM_EEPROM_DATA {
  uint8_t Byte;
  uint16_t Word;
  uint8_t Block[34];
};
struct AM_EEPROM_SMBUS {
  uint8_t Access;     // 1 read, 0 write
  uint8_t Command;
  uint32_t Type;
  AM_EEPROM_DATA* pData;
};

extern AM_EEPROM_CONTEXT amEepromContext;
extern int amEepromDebugLevel;
extern const char* amEepromVersion;

int amEepromInit();
int amEepromExit();
int amEepromRead(uint32_t adr, uint8_t* buf, int len);
int amEepromWrite(const uint8_t* buf, uint16_t adr, uint32_t len);
int amEepromCopy(uint32_t srcAdr, uint32_t dstAdr, uint32_t len);
void amEepromSetWorkaround(const char* keyword, uint32_t value);

// SMBus primitives.
int amEepromSmbusAccess(int fd, uint8_t access, uint8_t command, uint32_t type, AM_EEPROM_DATA* data);
int amEepromReadByte(int fd, uint8_t* out);
int amEepromWriteByte(int fd, uint8_t b);
int amEepromReadByteData(int fd, uint8_t cmd, uint8_t* out);
int amEepromWriteByteData(int fd, uint8_t cmd, uint8_t b);
int amEepromReadWordData(int fd, uint8_t cmd, uint16_t* out);
int amEepromWriteWordData(int fd, uint8_t cmd, uint16_t w);
int amEepromReadBlockData(int fd, uint8_t cmd, void* out);
int amEepromWriteBlockData(int fd, uint8_t cmd, uint8_t len, const void* in);
int amEepromReadI2cBlock(int fd, uint8_t cmd, void* out);
int amEepromWriteI2cBlock(int fd, uint8_t cmd, uint8_t len, const void* in);

// Operations of the part.
int amEepromM24CxxSetCurrentAddress(int fd, uint16_t adr);
int amEepromM24CxxReadCurrentAddress(int fd, uint8_t* out);
int amEepromM24CxxReadRandomAddress(int fd, uint16_t adr, uint8_t* out);
int amEepromM24CxxWriteByte(int fd, uint16_t adr, uint8_t b);
int amEepromM24CxxWriteBytes(int fd, uint16_t adr, uint32_t len, const uint8_t* data);
int amEepromM24CxxWritePage(int fd, uint16_t adr, uint32_t n, const void* data);
int amEepromM24CxxWritePages(int fd, uint16_t adr, uint32_t len, const void* data);
