// Backup records.
//  1. devices
//  2. device access with range checks
//  3. one copy: check, stamp, read, write
//  4. duplicated records
#include "board/am_backup.h"

#include <cstring>

#include "board/am_eeprom.h"
#include "board/am_internal.h"
#include "board/am_misc.h"
#include "board/bc_shm.h"

// Stores record images through tables of device functions, stamping a CRC and an id on the way out
// and checking them on the way back. Record calls go down through amBackupRead, amBackupWrite or
// amBackupCopy, which check pointers, range and alignment before they call the device. Paired
// records build on single ones, so a good second copy can replace a bad first. amBackupInit must
// run before a record with a CRC is used, because the CRC table lives in the shared
// amBackupContext.
AM_BACKUP_CONTEXT amBackupContext;
int amBackupDebugLevel = 0;
const char* amBackupVersion = AM_VERSION_TEXT("amBackup", "0.04");

// -------------------------------------------------------------------------------------------------
// 1. devices

namespace {

int MbEepromRead(uint32_t adr, void* buf, uint32_t size) {
  return amEepromRead(adr, static_cast<uint8_t*>(buf), static_cast<int>(size));
}
// The 16-bit address is wide enough because the device table limits addresses to below 0x2000, and
// amBackupWrite checks that first.
int MbEepromWrite(const void* buf, uint32_t adr, uint32_t size) {
  return amEepromWrite(static_cast<const uint8_t*>(buf), static_cast<uint16_t>(adr), size);
}
int MbEepromCopy(uint32_t src, uint32_t dst, uint32_t size) { return amEepromCopy(src, dst, size); }

}  // namespace

const AM_BACKUP_DEVINFO amBackupDevInfo_MbEeprom = {0x2000, 1, MbEepromRead, MbEepromWrite, MbEepromCopy};
// Addresses and sizes must be multiples of 4. With no copy function, a valid amBackupCopy request
// here ends in AM_BACKUP_STATUS_ERR_NOFUNC.
const AM_BACKUP_DEVINFO amBackupDevInfo_BbBuSram = {0x40000, 4, amBackupWrapper_BbBuSramRead,
                                                    amBackupWrapper_BbBuSramWrite, nullptr};
// Has a size but no functions, so even a request with a valid range gets
// AM_BACKUP_STATUS_ERR_NOFUNC.
const AM_BACKUP_DEVINFO amBackupDevInfo_BbEeprom = {0x2000, 1, nullptr, nullptr, nullptr};

// Folds any negative result into AM_BACKUP_STATUS_ERR_SYS. That is -12, outside the -1 to -9 range
// that DeviceFailure looks for.
int amBackupWrapper_BbBuSramRead(uint32_t adr, void* buf, uint32_t size) {
  return bcSramCopyFrom(buf, adr, size) < 0 ? AM_BACKUP_STATUS_ERR_SYS : AM_BACKUP_STATUS_OK;
}

int amBackupWrapper_BbBuSramWrite(const void* buf, uint32_t adr, uint32_t size) {
  return bcSramCopyTo(adr, buf, size) < 0 ? AM_BACKUP_STATUS_ERR_SYS : AM_BACKUP_STATUS_OK;
}

int amBackupInit() {
  std::memset(&amBackupContext, 0, sizeof amBackupContext);
  amCrc32RCreateTable(amBackupContext.m_CrcTable);
  amBackupContext.m_bAvailable = 1;
  return AM_BACKUP_STATUS_OK;
}

int amBackupExit() {
  std::memset(&amBackupContext, 0, sizeof amBackupContext);
  return AM_BACKUP_STATUS_OK;
}

// -------------------------------------------------------------------------------------------------
// 2. device access with range checks

int amBackupIsValidAddress(const AM_BACKUP_DEVINFO* dev, uint32_t adr, uint32_t size) {
  if (!dev) return 0;
  // The sum is taken in 64 bits because in 32 bits address 0xFFFFFFFC plus size 8 would wrap to 4
  // and pass.
  if (size > dev->m_Size || uint64_t(adr) + size > dev->m_Size) return 0;
  // The mask works for alignments that are powers of two. Alignment 4 gives mask 3, and or-ing
  // tests both values at once: address 8 with size 6 gives 14, and 14 & 3 = 2 is refused.
  uint32_t mask = dev->m_Align ? dev->m_Align - 1 : 0;
  if ((adr | size) & mask) return 0;
  return 1;
}

// The range is judged before the function pointer, so a bad address reports
// AM_BACKUP_STATUS_ERR_ALIGN even on a device that cannot read.
int amBackupRead(const AM_BACKUP_DEVINFO* dev, uint32_t adr, void* buf, uint32_t size) {
  if (!dev || !buf) return AM_BACKUP_STATUS_ERR_ARG;
  if (!amBackupIsValidAddress(dev, adr, size)) {
    AM_DEBUG(amBackupDebugLevel, "amBackupRead: invalid address.\n");
    return AM_BACKUP_STATUS_ERR_ALIGN;
  }
  if (!dev->m_pfRead) return AM_BACKUP_STATUS_ERR_NOFUNC;
  return dev->m_pfRead(adr, buf, size);
}

int amBackupWrite(const AM_BACKUP_DEVINFO* dev, const void* buf, uint32_t adr, uint32_t size) {
  if (!dev || !buf) return AM_BACKUP_STATUS_ERR_ARG;
  if (!amBackupIsValidAddress(dev, adr, size)) {
    AM_DEBUG(amBackupDebugLevel, "amBackupWrite: invalid address.\n");
    return AM_BACKUP_STATUS_ERR_ALIGN;
  }
  if (!dev->m_pfWrite) return AM_BACKUP_STATUS_ERR_NOFUNC;
  return dev->m_pfWrite(buf, adr, size);
}

int amBackupCopy(const AM_BACKUP_DEVINFO* dev, uint32_t srcAdr, uint32_t dstAdr, uint32_t size) {
  if (!dev) return AM_BACKUP_STATUS_ERR_ARG;
  if (!amBackupIsValidAddress(dev, srcAdr, size) || !amBackupIsValidAddress(dev, dstAdr, size)) {
    AM_DEBUG(amBackupDebugLevel, "amBackupCopy: invalid address.\n");
    return AM_BACKUP_STATUS_ERR_ALIGN;
  }
  if (!dev->m_pfCopy) return AM_BACKUP_STATUS_ERR_NOFUNC;
  return dev->m_pfCopy(srcAdr, dstAdr, size);
}

// -------------------------------------------------------------------------------------------------
// 3. one copy

namespace {

// A descriptor too small for its own header fields cannot describe an image.
bool Fits(const AM_BACKUP_RECORD* rec) {
  uint32_t header = (rec->m_bCrc ? 4 : 0) + (rec->m_bUniqId ? 8 : 0);
  return rec->m_Size >= header;
}

// Covers everything after the 4-byte CRC field, the id included. Callers run Fits first, so m_Size
// - 4 cannot go below zero.
uint32_t ImageCrc(const AM_BACKUP_RECORD* rec, const uint8_t* image) {
  return amCrc32RGet(amBackupContext.m_CrcTable, static_cast<int>(rec->m_Size - 4), image + 4, 0xFFFFFFFFu);
}

bool DeviceFailure(int code) { return code <= -1 && code >= -9; }

}  // namespace

int amBackupRecordCheckValid(const AM_BACKUP_RECORD* rec, const void* image) {
  if (!rec || !image || !Fits(rec)) return AM_BACKUP_STATUS_ERR_ARG;
  const uint8_t* img = static_cast<const uint8_t*>(image);
  int result = AM_BACKUP_STATUS_OK;
  uint32_t idAt = 0;
  if (rec->m_bCrc) {
    uint32_t stored;
    std::memcpy(&stored, img, 4);
    uint32_t crc = ImageCrc(rec, img);
    if (crc != stored) {
      AM_DEBUG(amBackupDebugLevel, "amBackupRecordCheckValid: crc error. NewCrc=%08X OrgCrc=%08X\n", crc,
               stored);
      // The mismatch is only noted here, because a wrong id found below takes precedence over a
      // bad CRC. ReadDup depends on that to recognise a foreign record.
      result = AM_BACKUP_STATUS_ERR_CRC;
    }
    idAt = 4;
  }
  if (rec->m_bUniqId) {
    char stored[9] = {};
    std::memcpy(stored, img + idAt, 8);
    char want[9] = {};
    std::memcpy(want, rec->m_strUniqId, 8);
    // Only seven characters of the id count. All eight stored bytes are compared, so a stored id
    // with a non-zero eighth byte does not match.
    want[7] = '\0';
    if (std::strcmp(want, stored) != 0) {
      AM_DEBUG(amBackupDebugLevel, "amBackupRecordCheckValid: id error. NewId=%s OrgId=%s\n", want, stored);
      return AM_BACKUP_STATUS_ERR_ID;
    }
  }
  return result;
}

int amBackupRecordValidate(const AM_BACKUP_RECORD* rec, void* image) {
  if (!rec || !image || !Fits(rec)) return AM_BACKUP_STATUS_ERR_ARG;
  uint8_t* img = static_cast<uint8_t*>(image);
  // The id goes in before the CRC is computed, since the CRC covers it. In the other order the
  // image would fail its own check.
  if (rec->m_bUniqId) {
    uint8_t* id = img + (rec->m_bCrc ? 4 : 0);
    std::memset(id, 0, 8);
    std::memcpy(id, rec->m_strUniqId, strnlen(rec->m_strUniqId, 7));
  }
  if (rec->m_bCrc) {
    uint32_t crc = ImageCrc(rec, img);
    std::memcpy(img, &crc, 4);
  }
  return AM_BACKUP_STATUS_OK;
}

// The image buffer is filled before it is checked, so after a CRC or id error it holds the
// rejected data.
int amBackupRecordRead(const AM_BACKUP_RECORD* rec, void* image) {
  if (!rec || !image) return AM_BACKUP_STATUS_ERR_ARG;
  int r = amBackupRead(rec->m_pDevInfo, rec->m_StartAdr, image, rec->m_Size);
  if (r < 0) return r;
  return amBackupRecordCheckValid(rec, image);
}

// Stamps the id and CRC into the caller's own buffer, which is why image is not const.
int amBackupRecordWrite(void* image, const AM_BACKUP_RECORD* rec) {
  int r = amBackupRecordValidate(rec, image);
  if (r != 0) return r;
  return amBackupWrite(rec->m_pDevInfo, image, rec->m_StartAdr, rec->m_Size);
}

// -------------------------------------------------------------------------------------------------
// 4. duplicated records

namespace {

int ReadDup(const AM_BACKUP_RECORD pair[2], void* image, bool keepForeign) {
  if (!pair || !image) return AM_BACKUP_STATUS_ERR_ARG;
  int first = amBackupRecordRead(&pair[0], image);
  if (first == 0) return 0;
  // Returns at once on a foreign id, leaving the second copy unread and the first unrepaired.
  // Without keepForeign a wrong id is handled like any other bad copy.
  if (keepForeign && first == AM_BACKUP_STATUS_ERR_ID) return first;
  // A device failure on the first copy still tries the second: giving up here made the caller
  // write defaults over both copies and lose a good second copy.
  int second = amBackupRecordRead(&pair[1], image);
  // With both copies bad, the caller sees the code of the second one.
  if (second != 0) return second;
  int repair = amBackupRecordWrite(image, &pair[0]);
  if (repair != 0) {
    // The image in hand is good; reporting the failed repair would make the caller replace both
    // copies with defaults.
    AM_DEBUG(amBackupDebugLevel, "amBackupRecordReadDup: repair of copy 1 failed (%d).\n", repair);
  }
  return 0;
}

}  // namespace

int amBackupRecordReadDup(const AM_BACKUP_RECORD pair[2], void* image) { return ReadDup(pair, image, false); }

int amBackupRecordReadDup_(const AM_BACKUP_RECORD pair[2], void* image) { return ReadDup(pair, image, true); }

// Writes the second copy first. If the device fails there, the first copy has not been touched;
// otherwise the result is that of writing the first copy.
int amBackupRecordWriteDup(void* image, const AM_BACKUP_RECORD pair[2]) {
  if (!pair || !image) return AM_BACKUP_STATUS_ERR_ARG;
  int second = amBackupRecordWrite(image, &pair[1]);
  if (DeviceFailure(second)) return second;
  return amBackupRecordWrite(image, &pair[0]);
}

// Only the address is taken from the source record; device and size come from the target, so both
// records must lie on the same device.
int amBackupRecordCopy(const AM_BACKUP_RECORD* from, const AM_BACKUP_RECORD* to) {
  if (!from || !to) return AM_BACKUP_STATUS_ERR_ARG;
  return amBackupCopy(to->m_pDevInfo, from->m_StartAdr, to->m_StartAdr, to->m_Size);
}
