// Small shared helpers of the board: reflected CRC-32 and CRC-16, the MD5 digest, hex dumps, the
// board's serial-id texts and MAC addresses.
#pragma once

#include <cstdint>

struct AM_MD5SUM {
  uint32_t RegA, RegB, RegC, RegD;
  uint32_t Total[2];    // bytes digested, low word first
  uint32_t Remain;      // bytes waiting in Trailer
  uint8_t Trailer[128];
  uint8_t Result[16];
};

extern int amMiscDebugLevel;
extern const char* amMiscVersion;
// The maker's organisationally unique identifier: the first three bytes of every board MAC.
extern const uint8_t ZevoMacAddress[3];

// CRC-32, polynomial 0xEDB88320 reflected; the caller picks the start value, no final inversion.
void amCrc32RCreateTable(uint32_t table[256]);
uint32_t amCrc32RGet(const uint32_t* table, int len, const uint8_t* data, uint32_t crc);
// CRC-16, polynomial 0x8408 reflected; the result is in the low 16 bits.
void amCrc16RCreateTable(uint16_t table[256]);
uint32_t amCrc16RGet(const uint16_t* table, int len, const uint8_t* data, uint32_t crc);

// MD5. amMd5SumGet takes data of any length (a partial block waits in Trailer); a caller may also
// feed whole blocks and leave the last 0-63 bytes in Trailer/Remain itself before the result.
void amMd5SumCreate(AM_MD5SUM* md5);
void amMd5SumGet(AM_MD5SUM* md5, uint32_t len, const void* data);
void amMd5SumResult(AM_MD5SUM* md5);

void amDebugDump(const char* title, const uint8_t* data, uint32_t len);
void amDebugDumpEx(const char* title, const char* rowFormat, uint32_t base, const uint8_t* data,
                   uint32_t len);

// Serial ids: "XXXX-XXX########" (letters/digits, no I or O among the seven, then eight digits).
int amSerialIdIsValid(const char* id);
int amSerialIdIncrement(const char* in, char* out);
int amSerialIdAddTerm(const char* in, uint32_t year, int month, char* out);
int amSerialIdEncodeTerm(uint32_t year, int month, char* out);
int amSerialIdDecodeTerm(const char* term, uint32_t* year, uint32_t* month);
int amSerialIdConvert(const char* in, char out[12]);

int amMacAddressIsValid(const uint8_t mac[6]);
int amMacAddressIncrement(const uint8_t in[6], uint8_t out[6]);
