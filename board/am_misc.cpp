// Checksums, digests, dumps, serial ids and MAC addresses.
//  1. CRC tables and updates
//  2. MD5
//  3. dumps
//  4. serial ids
//  5. MAC addresses
#include "board/am_misc.h"

#include <cstdio>
#include <cstring>

#include "board/am_internal.h"

// Self-contained helpers that compute checksums and MD5 digests, print hex dumps, and check or
// advance serial ids and MAC addresses. The CRC routines need a table filled once by the matching
// create call. An MD5 digest keeps its state in the caller's AM_MD5SUM and runs create, then any
// number of gets, then result. The id and address routines validate their input before writing
// output, and report the new number or -1.
int amMiscDebugLevel = 0;
const char* amMiscVersion = AM_VERSION_TEXT("amMisc", "0.03");
const uint8_t ZevoMacAddress[3] = {0x02, 0x00, 0x5A};

// -------------------------------------------------------------------------------------------------
// 1. CRC tables and updates

void amCrc32RCreateTable(uint32_t table[256]) {
  if (!table) return;
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Works off one bit per pass, lowest bit first, so the entry is the CRC effect of one whole
    // byte. For i = 128, seven plain shifts leave 1 and the eighth gives 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
}

uint32_t amCrc32RGet(const uint32_t* table, int len, const uint8_t* data, uint32_t crc) {
  if (!table || !data || len < 1) return crc;
  // The returned value can be passed in again as crc, so data in several pieces gives the same
  // result as one call over the whole.
  for (int i = 0; i < len; ++i) crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFF];
  return crc;
}

void amCrc16RCreateTable(uint16_t table[256]) {
  if (!table) return;
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x8408u : c >> 1;
    table[i] = static_cast<uint16_t>(c);
  }
}

uint32_t amCrc16RGet(const uint16_t* table, int len, const uint8_t* data, uint32_t crc) {
  // Clearing the upper half first keeps the running value within 16 bits, because the shift and
  // the 16-bit table entries cannot set higher bits.
  crc &= 0xFFFF;
  if (!table || !data || len < 1) return crc;
  for (int i = 0; i < len; ++i) crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFF];
  return crc & 0xFFFF;
}

// -------------------------------------------------------------------------------------------------
// 2. MD5

namespace {

// n must be 1 to 31, as a shift by 32 is undefined; the amounts in kS run from 4 to 23.
inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

const uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
const int kS[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

void Compress(AM_MD5SUM* m, const uint8_t* block) {
  uint32_t x[16];
  // Words are assembled byte by byte, low byte first, so the digest does not depend on the host's
  // byte order or on the alignment of block.
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
           uint32_t(block[i * 4 + 3]) << 24;
  uint32_t a = m->RegA, b = m->RegB, c = m->RegC, d = m->RegD;
  // Four rounds of 16 steps, each with its own mixing function f and its own order g of reading
  // the words. In the second round i = 16 reads word 81 & 15 = 1 and i = 17 reads word 6.
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    uint32_t t = d;
    d = c;
    c = b;
    b = b + Rol(a + f + kT[i] + x[g], kS[i]);
    a = t;
  }
  // The block's outcome is added to the previous registers, which chains the blocks together;
  // blocks must therefore arrive in order.
  m->RegA += a;
  m->RegB += b;
  m->RegC += c;
  m->RegD += d;
}

void AddTotal(AM_MD5SUM* m, uint32_t n) {
  uint32_t lo = m->Total[0] + n;
  // An unsigned sum smaller than its operand has wrapped, so the carry goes to the high word:
  // 0xFFFFFFF0 + 64 gives 0x30 and a carry.
  if (lo < m->Total[0]) ++m->Total[1];
  m->Total[0] = lo;
}

}  // namespace

void amMd5SumCreate(AM_MD5SUM* m) {
  if (!m) return;
  std::memset(m, 0, sizeof *m);
  m->RegA = 0x67452301;
  m->RegB = 0xefcdab89;
  m->RegC = 0x98badcfe;
  m->RegD = 0x10325476;
}

// Any length is digested: a partial block waits in Trailer for the next call or the result, so no
// caller gets a wrong digest for a length that is not a multiple of 64.
void amMd5SumGet(AM_MD5SUM* m, uint32_t len, const void* data) {
  if (!m || (!data && len)) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Keeps 64 - Remain at 1 or more, so the subtraction below cannot wrap when the caller has set
  // Remain itself.
  if (m->Remain > 63) m->Remain = 63;
  if (m->Remain > 0) {
    // Tops up the waiting block first. With 10 bytes waiting and 100 arriving, 54 complete the
    // block and the other 46 wait in Trailer.
    uint32_t take = 64 - m->Remain < len ? 64 - m->Remain : len;
    std::memcpy(m->Trailer + m->Remain, p, take);
    m->Remain += take;
    p += take;
    len -= take;
    if (m->Remain < 64) return;
    Compress(m, m->Trailer);
    AddTotal(m, 64);
    m->Remain = 0;
  }
  while (len >= 64) {
    Compress(m, p);
    AddTotal(m, 64);
    p += 64;
    len -= 64;
  }
  if (len) {
    std::memcpy(m->Trailer, p, len);
    m->Remain = len;
  }
}

void amMd5SumResult(AM_MD5SUM* m) {
  if (!m) return;
  // A caller-filled count beyond one block is taken as whole blocks first.
  if (m->Remain > 128) m->Remain = 128;
  while (m->Remain >= 64) {
    Compress(m, m->Trailer);
    AddTotal(m, 64);
    std::memmove(m->Trailer, m->Trailer + 64, m->Remain - 64);
    m->Remain -= 64;
  }
  uint32_t r = m->Remain;
  // Total has so far counted compressed blocks only; the waiting bytes must be added before the
  // bit length is computed.
  AddTotal(m, r);
  // The 0x80 mark and the 8 length bytes must fit behind the data. With r = 55 the mark sits at 55
  // and the length at 56 to 63; with r = 56 a second block is needed and the length goes to 120.
  uint32_t padTo = r >= 56 ? 120 : 56;
  m->Trailer[r] = 0x80;
  std::memset(m->Trailer + r + 1, 0, padTo - r - 1);
  uint64_t bits = (uint64_t(m->Total[1]) << 32 | m->Total[0]) * 8;
  for (int i = 0; i < 8; ++i) m->Trailer[padTo + i] = static_cast<uint8_t>(bits >> (8 * i));
  Compress(m, m->Trailer);
  if (padTo == 120) Compress(m, m->Trailer + 64);
  // The padding has now gone through the registers, so another digest has to start with
  // amMd5SumCreate.
  m->Remain = 0;
  uint32_t regs[4] = {m->RegA, m->RegB, m->RegC, m->RegD};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) m->Result[i * 4 + k] = static_cast<uint8_t>(regs[i] >> (8 * k));
}

// -------------------------------------------------------------------------------------------------
// 3. dumps

void amDebugDumpEx(const char* title, const char* rowFormat, uint32_t base, const uint8_t* data,
                   uint32_t len) {
  if (title) std::fputs(title, stderr);
  if (!data) return;
  for (uint32_t i = 0; i < len; ++i) {
    // rowFormat is used as a printf format and gets one argument, the row's 32-bit offset.
    // amDebugDump passes plain blanks, which leave that argument unused.
    if (i % 16 == 0 && rowFormat) std::fprintf(stderr, rowFormat, base + i);
    std::fprintf(stderr, "%02X ", data[i]);
    if (i % 16 == 15) std::fputc('\n', stderr);
  }
  if (len % 16) std::fputc('\n', stderr);
}

void amDebugDump(const char* title, const uint8_t* data, uint32_t len) {
  amDebugDumpEx(title, "  ", 0, data, len);
}

// -------------------------------------------------------------------------------------------------
// 4. serial ids

namespace {

bool IdChar(char c) { return ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) && c != 'I' && c != 'O'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int amSerialIdIsValid(const char* id) {
  if (!id) return 0;
  for (int i = 0; i < 16; ++i) {
    // A string that is too short fails at its NUL, which none of the position checks accept, so
    // nothing behind the terminator is read.
    char c = id[i];
    if (i == 4) {
      if (c != '-') return 0;
    } else if (i < 8) {
      if (!IdChar(c)) return 0;
    } else if (!Digit(c)) {
      return 0;
    }
  }
  return id[16] == '\0' ? 1 : 0;
}

int amSerialIdIncrement(const char* in, char* out) {
  if (!amSerialIdIsValid(in) || !out) return -1;
  // Refused before out is touched, since the four-digit number cannot grow.
  if (std::strncmp(in + 8, "9999", 4) == 0) return -1;
  std::memcpy(out, in, 17);
  // Adds one with a carry from right to left: 0199 becomes 0200 and 200 is returned. The last four
  // digits stay as they were.
  for (int i = 11; i >= 8; --i) {
    if (out[i] != '9') {
      ++out[i];
      break;
    }
    out[i] = '0';
  }
  return (out[8] - '0') * 1000 + (out[9] - '0') * 100 + (out[10] - '0') * 10 + (out[11] - '0');
}

int amSerialIdEncodeTerm(uint32_t year, int month, char* out) {
  if (!out) return 0;
  // The counted year starts in April, so January to March belong to the year before. May 2005
  // gives 48, half 0, month 2, hence "4802"; February 2006 gives "4815".
  int y = static_cast<int>(year) - (month > 3 ? 1957 : 1958);
  int half = (month >= 10 || month <= 3) ? 1 : 0;
  int m = ((month + 2) % 6 + 6) % 6 + 1;
  char tmp[32];
  // A counted year above 99 widens the text: April 2057 gives 100 and five characters, which is
  // refused below.
  int n = std::snprintf(tmp, sizeof tmp, "%2d%1d%1d", y, half, m);
  // The code takes exactly the four places of the number it replaces.
  if (n != 4) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, tmp, 5);
  return n;
}

int amSerialIdAddTerm(const char* in, uint32_t year, int month, char* out) {
  if (!amSerialIdIsValid(in) || !out) return -1;
  char term[5];
  if (amSerialIdEncodeTerm(year, month, term) != 4) return -1;
  // Copies 17 bytes although the result ends after 12 characters, so out needs room for the full
  // id. The shortened text no longer passes amSerialIdIsValid.
  std::memcpy(out, in, 17);
  std::memcpy(out + 8, term, 4);
  out[12] = '\0';
  return 0;
}

int amSerialIdDecodeTerm(const char* term, uint32_t* year, uint32_t* month) {
  if (!term) return -1;
  for (int i = 0; i < 4; ++i)
    if (!Digit(term[i])) return -1;
  uint32_t yy = (term[0] - '0') * 10 + (term[1] - '0');
  uint32_t half = term[2] - '0';
  uint32_t m = term[3] - '0';
  // Reverses amSerialIdEncodeTerm: months 4 to 6 of half 1 are January to March of the next
  // calendar year. "4815" gives 2006 and (6 + 5 + 2) % 12 + 1 = 2.
  uint32_t y = yy + 1957 + ((half == 1 && m > 3) ? 1 : 0);
  uint32_t mo = (half * 6 + m + 2) % 12 + 1;
  if (year) *year = y;
  if (month) *month = mo;
  return static_cast<int>(mo);
}

int amSerialIdConvert(const char* in, char out[12]) {
  if (!in || !out) return -1;
  if (std::strlen(in) < 12 || !amSerialIdIsValid(in)) return -1;
  std::memset(out, 0, 12);
  std::memcpy(out, in, 4);
  // Skips the dash and drops the last four digits; the 11 characters leave the twelfth byte as
  // NUL.
  std::memcpy(out + 4, in + 5, 7);
  return 0;
}

// -------------------------------------------------------------------------------------------------
// 5. MAC addresses

int amMacAddressIsValid(const uint8_t mac[6]) {
  if (!mac) return 0;
  return std::memcmp(mac, ZevoMacAddress, 3) == 0 ? 1 : 0;
}

int amMacAddressIncrement(const uint8_t in[6], uint8_t out[6]) {
  if (!amMacAddressIsValid(in) || !out) return -1;
  // With the last three bytes used up, a carry would have to run into the maker's prefix, so this
  // is refused.
  if (in[3] == 0xFF && in[4] == 0xFF && in[5] == 0xFF) return -1;
  std::memcpy(out, in, 6);
  // Only the lower three bytes count up: 00 01 FF becomes 00 02 00, returned as 512.
  for (int i = 5; i >= 3; --i) {
    if (out[i] != 0xFF) {
      ++out[i];
      break;
    }
    out[i] = 0;
  }
  return out[3] * 65536 + out[4] * 256 + out[5];
}
