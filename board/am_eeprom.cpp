// Main-board EEPROM.
//  1. start-up, workarounds
//  2. SMBus primitives
//  3. operations of the part (with retries)
//  4. read, write, copy
#include "board/am_eeprom.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "board/am_internal.h"
#include "board/am_timer.h"
#include "platform/board/board_os.h"

// Reads, writes and copies EEPROM bytes through SMBus ioctls on an i2c-dev descriptor.
// amEepromInit opens the descriptor, checks the adapter and fills this context, which the read and
// write calls then use. A read loads the part's address counter once and fetches byte after byte,
// so no other access to the part may come between. A write goes out in pages or in single bytes,
// depending on m_EnablePageWrite, and amEepromCopy alternates the two through a buffer.
// Workarounds must be set after amEepromInit, because it resets them.
AM_EEPROM_CONTEXT amEepromContext = {0, -1, 0, 0, 1, 1};
int amEepromDebugLevel = 0;
const char* amEepromVersion = AM_VERSION_TEXT("amEeprom", "0.04");

namespace {

constexpr unsigned long kI2cSlave = 0x703, kI2cFuncs = 0x705, kI2cSmbus = 0x720, kBlkFlush = 0x1261;
// The adapter must offer the four transfers used below: byte read, byte-data write for the
// address, word write for one byte, and I2C block write for a page.
constexpr uint32_t kNeededFuncs = 0x00020000 | 0x00100000 | 0x00400000 | 0x08000000;
constexpr uint32_t kFuncReadI2cBlock = 0x04000000;
constexpr uint8_t kSlave = 0x57;

// Tries `op` until it succeeds or 10 ms have passed since the first try, then once more: the part
// does not acknowledge during its internal write cycle.
template <typename Op>
int Retry(Op op) {
  // The clock starts before the first try, so the time spent in the transfers themselves counts
  // towards the limit.
  timeval first, now;
  amTimerGet(&first);
  for (;;) {
    if (op() == 0) return 0;
    amTimerGet(&now);
    if (amTimerDiffUsec(&first, &now) > 9999) break;
  }
  // If the process was held up between a failed try and the clock check, the part may be ready by
  // now, so the last result decides.
  return op();
}

void SleepAfterWrite() {
  // The pause is in microseconds; 0, the value after start-up, skips it and leaves the waiting to
  // Retry in the next transfer.
  if (amEepromContext.m_I2cSleep) usleep(amEepromContext.m_I2cSleep);
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// 1. start-up, workarounds

int amEepromInit() {
  std::memset(&amEepromContext, 0, sizeof amEepromContext);
  // Descriptor 0 is valid, so -1 marks "not open" after the memset.
  amEepromContext.m_Device = -1;
  amEepromContext.m_I2cSleep = 0;
  amEepromContext.m_EnableFlush = 1;
  amEepromContext.m_EnablePageWrite = 1;

  int fd = bosOpen("/dev/i2c/0", O_RDWR);
  if (fd < 1) {
    AM_DEBUG(amEepromDebugLevel, "amEepromInit: open failed.\n");
    return AM_EEPROM_STATUS_ERR_ARG;
  }
  unsigned long funcs = 0;
  if (bosIoctl(fd, kI2cFuncs, &funcs) < 0) {
    AM_DEBUG(amEepromDebugLevel, "amEepromInit: ioctl(func) failed.\n");
    bosClose(fd);
    return AM_EEPROM_STATUS_ERR_SYS;
  }
  // Comparing with the whole mask demands all four functions; a plain non-zero test would accept
  // an adapter that has just one.
  if ((funcs & kNeededFuncs) != kNeededFuncs) {
    bosClose(fd);
    return AM_EEPROM_STATUS_ERR_SYS;
  }
  // The slave address stays with the descriptor, so later transfers do not name it. The ioctl
  // takes the number itself in place of a pointer.
  if (bosIoctl(fd, kI2cSlave, reinterpret_cast<void*>(static_cast<uintptr_t>(kSlave))) < 0) {
    AM_DEBUG(amEepromDebugLevel, "amEepromInit: ioctl(port) failed.\n");
    bosClose(fd);
    return AM_EEPROM_STATUS_ERR_SYS;
  }
  // The context receives the descriptor after every check has passed, so a failed start leaves
  // m_Device at -1 and m_bAvailable at 0.
  amEepromContext.m_Device = fd;
  amEepromContext.m_Funcs = static_cast<uint32_t>(funcs);
  amEepromContext.m_bAvailable = 1;
  // This replaces the default set above; the "enablepagewrite" workaround can override it
  // afterwards.
  amEepromContext.m_EnablePageWrite = (funcs & kFuncReadI2cBlock) ? 1 : 0;
  return AM_EEPROM_STATUS_OK;
}

int amEepromExit() {
  if (amEepromContext.m_Device >= 0) bosClose(amEepromContext.m_Device);
  std::memset(&amEepromContext, 0, sizeof amEepromContext);
  // With -1 stored, a second call closes nothing.
  amEepromContext.m_Device = -1;
  return AM_EEPROM_STATUS_OK;
}

// For "i2csleep" the value is a time in microseconds; for the other two keywords zero means off
// and anything else on. An unknown or null keyword prints a message and changes nothing.
void amEepromSetWorkaround(const char* keyword, uint32_t value) {
  if (keyword && std::strcmp(keyword, "i2csleep") == 0) {
    amEepromContext.m_I2cSleep = value;
  } else if (keyword && std::strcmp(keyword, "enableflush") == 0) {
    amEepromContext.m_EnableFlush = value;
  } else if (keyword && std::strcmp(keyword, "enablepagewrite") == 0) {
    amEepromContext.m_EnablePageWrite = value;
  } else {
    std::fprintf(stderr, "amEepromSetWorkaround: Invalid workaround keyword, %s.\n",
                 keyword ? keyword : "(null)");
  }
}

// -------------------------------------------------------------------------------------------------
// 2. SMBus primitives

int amEepromSmbusAccess(int fd, uint8_t access, uint8_t command, uint32_t type, AM_EEPROM_DATA* data) {
  // The same union carries data in both directions, and type tells the driver which member is
  // used. Any failure becomes ERR_FS; the cause appears only in the debug line.
  AM_EEPROM_SMBUS args{access, command, type, data};
  if (bosIoctl(fd, kI2cSmbus, &args) < 0) {
    AM_DEBUG(amEepromDebugLevel,
             "amEepromSmbusAccess: access error. (%s: access=%c, cmd=%02X, type=%08X)\n",
             std::strerror(errno), access ? 'r' : 'w', command, type);
    return AM_EEPROM_STATUS_ERR_FS;
  }
  return AM_EEPROM_STATUS_OK;
}

int amEepromReadByte(int fd, uint8_t* out) {
  AM_EEPROM_DATA d{};
  // This transfer sends no address: the part answers with the byte at its address counter and
  // moves the counter on. The output is written only on success.
  int r = amEepromSmbusAccess(fd, 1, 0, AM_EEPROM_SMBUS_BYTE, &d);
  if (r == 0 && out) *out = d.Byte;
  return r;
}

int amEepromWriteByte(int fd, uint8_t b) {
  AM_EEPROM_DATA d{};
  d.Byte = b;
  return amEepromSmbusAccess(fd, 0, 0, AM_EEPROM_SMBUS_BYTE, &d);
}

int amEepromReadByteData(int fd, uint8_t cmd, uint8_t* out) {
  AM_EEPROM_DATA d{};
  int r = amEepromSmbusAccess(fd, 1, cmd, AM_EEPROM_SMBUS_BYTE_DATA, &d);
  if (r == 0 && out) *out = d.Byte;
  return r;
}

int amEepromWriteByteData(int fd, uint8_t cmd, uint8_t b) {
  AM_EEPROM_DATA d{};
  d.Byte = b;
  return amEepromSmbusAccess(fd, 0, cmd, AM_EEPROM_SMBUS_BYTE_DATA, &d);
}

int amEepromReadWordData(int fd, uint8_t cmd, uint16_t* out) {
  AM_EEPROM_DATA d{};
  int r = amEepromSmbusAccess(fd, 1, cmd, AM_EEPROM_SMBUS_WORD_DATA, &d);
  if (r == 0 && out) *out = d.Word;
  return r;
}

int amEepromWriteWordData(int fd, uint8_t cmd, uint16_t w) {
  AM_EEPROM_DATA d{};
  d.Word = w;
  return amEepromSmbusAccess(fd, 0, cmd, AM_EEPROM_SMBUS_WORD_DATA, &d);
}

namespace {

// Returns the number of bytes received, or a negative status, so a caller must not take a positive
// result for an error. The output needs room for 32 bytes.
int ReadBlock(int fd, uint8_t cmd, uint32_t kind, void* out) {
  AM_EEPROM_DATA d{};
  // For an I2C block the length is set by the requester, whereas an SMBus block brings its own
  // length from the device.
  if (kind == AM_EEPROM_SMBUS_I2C_BLOCK) d.Block[0] = 32;
  int r = amEepromSmbusAccess(fd, 1, cmd, kind, &d);
  if (r != 0) return r;
  // The limit keeps the copy inside the union, whose 34 bytes hold the length, 32 data bytes and
  // one spare.
  int n = d.Block[0] > 32 ? 32 : d.Block[0];
  if (out) std::memcpy(out, d.Block + 1, n);
  return n;
}

int WriteBlock(int fd, uint8_t cmd, uint32_t kind, uint8_t len, const void* in) {
  // A null input is accepted only together with length 0.
  if (len > 32 || (!in && len)) return AM_EEPROM_STATUS_ERR_ARG;
  AM_EEPROM_DATA d{};
  d.Block[0] = len;
  if (len) std::memcpy(d.Block + 1, in, len);
  return amEepromSmbusAccess(fd, 0, cmd, kind, &d);
}

}  // namespace

int amEepromReadBlockData(int fd, uint8_t cmd, void* out) {
  return ReadBlock(fd, cmd, AM_EEPROM_SMBUS_BLOCK_DATA, out);
}
int amEepromWriteBlockData(int fd, uint8_t cmd, uint8_t len, const void* in) {
  return WriteBlock(fd, cmd, AM_EEPROM_SMBUS_BLOCK_DATA, len, in);
}
int amEepromReadI2cBlock(int fd, uint8_t cmd, void* out) {
  return ReadBlock(fd, cmd, AM_EEPROM_SMBUS_I2C_BLOCK, out);
}
int amEepromWriteI2cBlock(int fd, uint8_t cmd, uint8_t len, const void* in) {
  return WriteBlock(fd, cmd, AM_EEPROM_SMBUS_I2C_BLOCK, len, in);
}

// -------------------------------------------------------------------------------------------------
// 3. operations of the part

int amEepromM24CxxSetCurrentAddress(int fd, uint16_t adr) {
  // The part's dummy write: only loads its address counter.
  if (Retry([&] { return amEepromWriteByteData(fd, adr >> 8, adr & 0xFF); }) != 0) {
    AM_DEBUG(amEepromDebugLevel, "amEepromM24CxxSetCurrentAddress: error. (adr=%04X)\n", adr);
    return AM_EEPROM_STATUS_ERR_READ1;
  }
  return AM_EEPROM_STATUS_OK;
}

int amEepromM24CxxReadCurrentAddress(int fd, uint8_t* out) {
  // There is no retry here, because setting the address beforehand has already waited until the
  // part answers.
  if (amEepromReadByte(fd, out) != 0) {
    AM_DEBUG(amEepromDebugLevel, "amEepromM24CxxReadCurrentAddress: read error 2. (adr=??" "?)\n");
    return AM_EEPROM_STATUS_ERR_READ2;
  }
  return AM_EEPROM_STATUS_OK;
}

int amEepromM24CxxReadRandomAddress(int fd, uint16_t adr, uint8_t* out) {
  int r = amEepromM24CxxSetCurrentAddress(fd, adr);
  if (r != 0) return r;
  return amEepromM24CxxReadCurrentAddress(fd, out);
}

int amEepromM24CxxWriteByte(int fd, uint16_t adr, uint8_t b) {
  // SMBus sends the low byte of a word first, so the low address byte sits there and the data
  // above it. Writing 0xAB to 0x0123 uses command 0x01 and word 0xAB23, giving 01 23 AB on the
  // bus.
  uint16_t word = static_cast<uint16_t>((b << 8) | (adr & 0xFF));
  if (Retry([&] { return amEepromWriteWordData(fd, adr >> 8, word); }) != 0) {
    AM_DEBUG(amEepromDebugLevel, "amEepromM24CxxWriteByte: write error. (adr=%04X)\n", adr);
    return AM_EEPROM_STATUS_ERR_WRITE;
  }
  SleepAfterWrite();
  return AM_EEPROM_STATUS_OK;
}

int amEepromM24CxxWriteBytes(int fd, uint16_t adr, uint32_t len, const uint8_t* data) {
  for (uint32_t i = 0; i < len; ++i) {
    uint16_t a = static_cast<uint16_t>(adr + i);
    int r = amEepromM24CxxWriteByte(fd, a, data[i]);
    // The first failure ends the loop; bytes before it stay written.
    if (r != 0) {
      AM_DEBUG(amEepromDebugLevel, "amEepromM24CxxWriteBytes: write error. (adr=%04X)\n", a);
      return r;
    }
  }
  return AM_EEPROM_STATUS_OK;
}

int amEepromM24CxxWritePage(int fd, uint16_t adr, uint32_t n, const void* data) {
  // One page is the limit, and the range must not cross a page boundary, because the part wraps to
  // the start of the same page. amEepromM24CxxWritePages cuts the data accordingly.
  if (n > 16) return AM_EEPROM_STATUS_ERR_ARG;
  uint8_t block[17];
  block[0] = adr & 0xFF;
  if (n) std::memcpy(block + 1, data, n);
  // The low address byte leads the block, hence n + 1: 8 bytes for 0x0128 use command 0x01 and a
  // block of 9 that starts with 0x28.
  if (Retry([&] { return amEepromWriteI2cBlock(fd, adr >> 8, static_cast<uint8_t>(n + 1), block); }) != 0) {
    AM_DEBUG(amEepromDebugLevel, "amEepromM24CxxWritePage: write error. (adr=%04X)\n", adr);
    return AM_EEPROM_STATUS_ERR_WRITE;
  }
  SleepAfterWrite();
  return AM_EEPROM_STATUS_OK;
}

int amEepromM24CxxWritePages(int fd, uint16_t adr, uint32_t len, const void* data) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (len > 0) {
    // The first piece ends at the page boundary and later ones start on it: 30 bytes at 0x000A are
    // written as 6, 16 and 8, at 0x000A, 0x0010 and 0x0020.
    uint32_t piece = 16 - (adr % 16);
    if (piece > len) piece = len;
    int r = amEepromM24CxxWritePage(fd, adr, piece, p);
    if (r != 0) {
      AM_DEBUG(amEepromDebugLevel, "amEepromM24CxxWritePages: write error. (adr=%04X)\n", adr);
      return r;
    }
    adr = static_cast<uint16_t>(adr + piece);
    p += piece;
    len -= piece;
  }
  return AM_EEPROM_STATUS_OK;
}

// -------------------------------------------------------------------------------------------------
// 4. read, write, copy

int amEepromRead(uint32_t adr, uint8_t* buf, int len) {
  if (!buf) {
    AM_DEBUG(amEepromDebugLevel, "amEepromRead: argument error.\n");
    return AM_EEPROM_STATUS_ERR_ARG;
  }
  // A zero or negative length succeeds without touching the bus.
  if (len <= 0) return AM_EEPROM_STATUS_OK;
  int fd = amEepromContext.m_Device;
  // Just the low 16 bits of the address are used.
  int r = amEepromM24CxxSetCurrentAddress(fd, adr & 0xFFFF);
  if (r != 0) {
    AM_DEBUG(amEepromDebugLevel, "amEepromRead: seek error. (adr=%04X)\n", adr);
    return r;
  }
  for (int i = 0; i < len; ++i) {
    // The result is ignored, so a driver that rejects the flush does not stop the read.
    if (amEepromContext.m_EnableFlush) bosIoctl(fd, kBlkFlush, nullptr);
    // The counter advances by itself, so the address is not sent again. On an error the bytes
    // already read remain in buf.
    if (amEepromM24CxxReadCurrentAddress(fd, buf + i) != 0) {
      AM_DEBUG(amEepromDebugLevel, "amEepromRead: read error. (adr=%04X)\n", adr + i);
      return AM_EEPROM_STATUS_ERR_READ2;
    }
  }
  return AM_EEPROM_STATUS_OK;
}

int amEepromWrite(const uint8_t* buf, uint16_t adr, uint32_t len) {
  if (!buf) {
    AM_DEBUG(amEepromDebugLevel, "amEepromWrite: argument error.\n");
    return AM_EEPROM_STATUS_ERR_ARG;
  }
  int fd = amEepromContext.m_Device;
  // 32 bytes from a page boundary take 2 transfers by page but 32 by byte, each followed by the
  // optional pause.
  if (amEepromContext.m_EnablePageWrite) return amEepromM24CxxWritePages(fd, adr, len, buf);
  return amEepromM24CxxWriteBytes(fd, adr, len, buf);
}

// Copies from front to back in pieces: 600 bytes go as 256, 256 and 88. If the ranges overlap with
// the destination above the source, len must be at most 256, or later pieces would read bytes
// already overwritten. An error leaves earlier pieces copied.
int amEepromCopy(uint32_t srcAdr, uint32_t dstAdr, uint32_t len) {
  uint8_t piece[256];
  while (len > 0) {
    uint32_t n = len > sizeof piece ? sizeof piece : len;
    int r = amEepromRead(srcAdr, piece, static_cast<int>(n));
    if (r != 0) return r;
    r = amEepromWrite(piece, static_cast<uint16_t>(dstAdr), n);
    if (r != 0) return r;
    srcAdr += n;
    dstAdr += n;
    len -= n;
  }
  return AM_EEPROM_STATUS_OK;
}
