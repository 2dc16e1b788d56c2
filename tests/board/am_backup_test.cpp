// Backup records on the simulated EEPROM and SRAM: the image layout, checks, and what duplicated
// records do when a copy is damaged, a device fails, or the power goes in the middle of a save.
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/board/sim_storage.h"
#include "tests/board/board_fixture.h"

namespace {

// Two 0x40-byte copies on the EEPROM, with an id.
const AM_BACKUP_RECORD kPair[2] = {
    {&amBackupDevInfo_MbEeprom, 0x600, 0x40, 1, 1, "RECORD"},
    {&amBackupDevInfo_MbEeprom, 0x800, 0x40, 1, 1, "RECORD"},
};
const AM_BACKUP_RECORD kSramPair[2] = {
    {&amBackupDevInfo_BbBuSram, 0x4000, 0x60, 1, 0, ""},
    {&amBackupDevInfo_BbBuSram, 0x4080, 0x60, 1, 0, ""},
};

uint32_t Jamcrc(const uint8_t* p, size_t n) { return ~static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(n))); }

std::vector<uint8_t> Image(uint8_t seed, size_t size = 0x40) {
  std::vector<uint8_t> img(size, 0);
  for (size_t i = 12; i < size; ++i) img[i] = static_cast<uint8_t>(seed + i);
  return img;
}

class AmBackup : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    Start();
  }
  void TearDown() override {
    amBackupExit();
    BoardTest::TearDown();
  }
  void Start() {
    ASSERT_EQ(amEepromInit(), 0);
    OpenBaseboard();
    amBackupInit();
  }
  // Switches everything off and on again: what the next start of the program sees.
  void Restart() {
    PowerOff();
    Start();
  }
  std::vector<uint8_t> Stored(uint32_t adr, size_t n) {
    return std::vector<uint8_t>(simEepromData() + adr, simEepromData() + adr + n);
  }
  std::vector<uint8_t> Payload(const std::vector<uint8_t>& img) {
    return std::vector<uint8_t>(img.begin() + 12, img.end());
  }
};

TEST_F(AmBackup, ImageCarriesCrcThenIdThenData) {
  std::vector<uint8_t> img = Image(1);
  const AM_BACKUP_RECORD rec = {&amBackupDevInfo_MbEeprom, 0x600, 0x40, 1, 1, "ABCDEFG"};
  ASSERT_EQ(amBackupRecordValidate(&rec, img.data()), 0);
  EXPECT_EQ(std::memcmp(img.data() + 4, "ABCDEFG", 7), 0);
  EXPECT_EQ(img[11], 0);
  uint32_t crc;
  std::memcpy(&crc, img.data(), 4);
  EXPECT_EQ(crc, Jamcrc(img.data() + 4, 0x3C));
  EXPECT_EQ(amBackupRecordCheckValid(&rec, img.data()), 0);

  struct Case {
    int flip;    // byte to damage
    bool otherId;
    int result;
  } cases[] = {{20, false, AM_BACKUP_STATUS_ERR_CRC}, {-1, true, AM_BACKUP_STATUS_ERR_ID},
               {20, true, AM_BACKUP_STATUS_ERR_ID}, {0, false, AM_BACKUP_STATUS_ERR_CRC}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = img;
    if (c.flip >= 0) bad[c.flip] ^= 0x01;
    AM_BACKUP_RECORD r = rec;
    if (c.otherId) std::strcpy(r.m_strUniqId, "OTHER");
    EXPECT_EQ(amBackupRecordCheckValid(&r, bad.data()), c.result);
  }
  EXPECT_EQ(amBackupRecordCheckValid(nullptr, img.data()), AM_BACKUP_STATUS_ERR_ARG);
}

TEST_F(AmBackup, AddressChecks) {
  uint8_t buf[0x60];
  const AM_BACKUP_RECORD ok = {&amBackupDevInfo_BbBuSram, 0x4000, 0x60, 1, 0, ""};
  const AM_BACKUP_RECORD odd = {&amBackupDevInfo_BbBuSram, 0x4002, 0x60, 1, 0, ""};
  const AM_BACKUP_RECORD bbe = {&amBackupDevInfo_BbEeprom, 0x0000, 0x20, 1, 0, ""};
  const AM_BACKUP_RECORD past = {&amBackupDevInfo_MbEeprom, 0x1FF0, 0x20, 1, 0, ""};
  EXPECT_TRUE(amBackupIsValidAddress(&amBackupDevInfo_BbBuSram, 0x4000, 0x60));
  EXPECT_EQ(amBackupRecordRead(&odd, buf), AM_BACKUP_STATUS_ERR_ALIGN);
  EXPECT_EQ(amBackupRecordRead(&bbe, buf), AM_BACKUP_STATUS_ERR_NOFUNC);
  EXPECT_EQ(amBackupRecordWrite(buf, &bbe), AM_BACKUP_STATUS_ERR_NOFUNC);
  EXPECT_EQ(amBackupRecordRead(&past, buf), AM_BACKUP_STATUS_ERR_ALIGN);
  EXPECT_FALSE(amBackupIsValidAddress(&amBackupDevInfo_MbEeprom, 0xFFFFFFF0, 0x20));
  EXPECT_FALSE(amBackupIsValidAddress(nullptr, 0, 4));
  EXPECT_EQ(amBackupCopy(&amBackupDevInfo_BbBuSram, 0x4000, 0x5000, 0x60), AM_BACKUP_STATUS_ERR_NOFUNC);
  EXPECT_EQ(amBackupCopy(&amBackupDevInfo_MbEeprom, 0x1FF0, 0x0, 0x20), AM_BACKUP_STATUS_ERR_ALIGN);
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(amBackupRecordWrite(buf, &ok), 0);
  EXPECT_EQ(amBackupRecordRead(&ok, buf), 0);
}

TEST_F(AmBackup, WriteDupThenReadDup) {
  std::vector<uint8_t> img = Image(7);
  ASSERT_EQ(amBackupRecordWriteDup(img.data(), kPair), 0);
  EXPECT_EQ(Stored(0x600, 0x40), img);  // stamped in place
  EXPECT_EQ(Stored(0x800, 0x40), img);
  Restart();
  std::vector<uint8_t> back(0x40);
  EXPECT_EQ(amBackupRecordReadDup(kPair, back.data()), 0);
  EXPECT_EQ(back, img);
  // Copy from one place to the other with the device's copy function.
  EXPECT_EQ(amBackupRecordCopy(&kPair[0], &kSramPair[0]), AM_BACKUP_STATUS_ERR_NOFUNC);
  const AM_BACKUP_RECORD third = {&amBackupDevInfo_MbEeprom, 0xA00, 0x40, 1, 1, "RECORD"};
  EXPECT_EQ(amBackupRecordCopy(&kPair[0], &third), 0);
  EXPECT_EQ(Stored(0xA00, 0x40), img);
}

// Fault table: each case damages the stored copies or the device in its own way, then
// a fresh start reads the record. A record that one good copy held is never lost.
TEST_F(AmBackup, DuplicatedRecordFaultTable) {
  enum Damage { kNone, kCorrupt1, kCorrupt2, kCorruptBoth, kForeignId1, kWornArea1, kDeadBus, kBusy };
  struct Case {
    const char* name;
    Damage damage;
    int read;          // ReadDup's result
    bool gotGood;      // the buffer holds the good record
    bool copy1Fixed;   // copy 1 equals the good record afterwards
  } cases[] = {
      {"intact", kNone, 0, true, true},
      {"first copy corrupt", kCorrupt1, 0, true, true},
      {"second copy corrupt", kCorrupt2, 0, true, true},
      {"both corrupt", kCorruptBoth, AM_BACKUP_STATUS_ERR_CRC, false, false},
      {"first copy of another owner", kForeignId1, 0, true, true},
      {"first copy unreadable (device)", kWornArea1, 0, true, false},
      {"bus dead", kDeadBus, AM_EEPROM_STATUS_ERR_READ1, false, false},
      {"part busy after writes", kBusy, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    std::memset(simEepromData() + 0x600, 0xFF, 0x40);
    std::memset(simEepromData() + 0x800, 0xFF, 0x40);
    std::vector<uint8_t> good = Image(static_cast<uint8_t>(c.damage * 16));
    ASSERT_EQ(amBackupRecordWriteDup(good.data(), kPair), 0);
    Restart();
    uint8_t* mem = simEepromData();
    switch (c.damage) {
      case kCorrupt1: mem[0x600 + 30] ^= 0x80; break;
      case kCorrupt2: mem[0x800 + 30] ^= 0x80; break;
      case kCorruptBoth: mem[0x600 + 30] ^= 0x80; mem[0x800 + 31] ^= 0x01; break;
      case kForeignId1: mem[0x600 + 4] = 'X'; break;
      case kWornArea1: simEepromFaults().badFrom = 0x600; simEepromFaults().badTo = 0x640; break;
      case kDeadBus: simEepromFaults().failAll = 1; break;
      case kBusy: simEepromFaults().busyUsec = 3000; break;
      case kNone: break;
    }
    std::vector<uint8_t> back(0x40, 0);
    EXPECT_EQ(amBackupRecordReadDup(kPair, back.data()), c.read);
    if (c.gotGood) {
      EXPECT_EQ(back, good);
    }
    simEepromFaults().failAll = 0;
    simEepromFaults().badTo = 0;
    if (c.copy1Fixed) {
      EXPECT_EQ(Stored(0x600, 0x40), good);
    }
    // Whatever happened, a good copy that was there is still there.
    if (c.damage != kCorruptBoth && c.damage != kCorrupt2) {
      EXPECT_EQ(Stored(0x800, 0x40), good);
    }
  }
}

TEST_F(AmBackup, ForeignFirstCopyIsKeptByTheStrictRead) {
  std::vector<uint8_t> good = Image(3);
  ASSERT_EQ(amBackupRecordWriteDup(good.data(), kPair), 0);
  simEepromData()[0x600 + 4] = 'X';
  std::vector<uint8_t> before = Stored(0x600, 0x40);
  std::vector<uint8_t> back(0x40);
  EXPECT_EQ(amBackupRecordReadDup_(kPair, back.data()), AM_BACKUP_STATUS_ERR_ID);
  EXPECT_EQ(Stored(0x600, 0x40), before);
}

TEST_F(AmBackup, FailedSecondCopyWriteLeavesTheFirstAlone) {
  std::vector<uint8_t> old = Image(1), fresh = Image(2);
  ASSERT_EQ(amBackupRecordWriteDup(old.data(), kPair), 0);
  simEepromFaults().writesLeft = 0;
  EXPECT_EQ(amBackupRecordWriteDup(fresh.data(), kPair), AM_EEPROM_STATUS_ERR_WRITE);
  EXPECT_EQ(Stored(0x600, 0x40), old);
  EXPECT_EQ(Stored(0x800, 0x40), old);
}

// Power cut after each possible number of page writes of a save: the next start reads either the
// old record or the new one, never a mix, and never falls back to nothing.
TEST_F(AmBackup, PowerCutDuringASaveKeepsOldOrNew) {
  const int pagesPerCopy = 0x40 / 16;
  for (int cut = 0; cut <= 2 * pagesPerCopy; ++cut) {
    SCOPED_TRACE(cut);
    Restart();
    std::vector<uint8_t> old = Image(0x10), fresh = Image(0x90);
    ASSERT_EQ(amBackupRecordWriteDup(old.data(), kPair), 0);
    simEepromFaults().writesLeft = cut;
    int w = amBackupRecordWriteDup(fresh.data(), kPair);
    EXPECT_EQ(w == 0, cut >= 2 * pagesPerCopy);
    Restart();
    std::vector<uint8_t> back(0x40);
    ASSERT_EQ(amBackupRecordReadDup(kPair, back.data()), 0);
    if (cut < 2 * pagesPerCopy) {
      // Copy 2 goes first, so until copy 1 is whole again the old record is read, except once copy
      // 1 is torn: then the finished copy 2 holds the new one.
      EXPECT_EQ(back, cut <= pagesPerCopy ? old : fresh);
    } else {
      EXPECT_EQ(back, fresh);
    }
    // Both copies are whole again after the read.
    EXPECT_EQ(Stored(0x600, 0x40), back);
  }
}

TEST_F(AmBackup, SramRecordsRepairAndReportTransferFailures) {
  std::vector<uint8_t> good = Image(5, 0x60);
  ASSERT_EQ(amBackupRecordWriteDup(good.data(), kSramPair), 0);
  Restart();
  simBbSram()[0x4000 + 40] ^= 0xFF;
  std::vector<uint8_t> back(0x60);
  EXPECT_EQ(amBackupRecordReadDup(kSramPair, back.data()), 0);
  EXPECT_EQ(back, good);
  EXPECT_EQ(std::memcmp(simBbSram() + 0x4000, good.data(), 0x60), 0);
  simBbFaults().failSram = 1;
  EXPECT_EQ(amBackupRecordReadDup(kSramPair, back.data()), AM_BACKUP_STATUS_ERR_SYS);
  EXPECT_EQ(amBackupRecordWrite(back.data(), &kSramPair[0]), AM_BACKUP_STATUS_ERR_SYS);
}

// A store can fail at its write (nothing reaches the file), at its file's sync or at a new file's
// directory sync (the file holds the new bytes all the same). Whichever step failed, the save
// reports the failure, the device holds what its file holds, and a restart reads the record the
// game read before it. A file whose directory entry was never synced fails every later store until
// it is, so the second copy's write fails as the first did.
TEST_F(AmBackup, AFailedStoreLeavesTheDeviceHoldingWhatItsFileHoldsThroughARestart) {
  enum Reads { kOld, kNew, kNothing };
  struct Case {
    const char* name;
    bool sram;
    unsigned step;
    bool newFile;  // the device's file does not exist yet: the store creates it
    int code;      // the duplicated write's result
    Reads reads;   // what the duplicated read gives afterwards, before and after a restart
  } cases[] = {
      {"EEPROM, write", false, kSimStorageWrite, false, AM_EEPROM_STATUS_ERR_WRITE, kOld},
      // Copy 2 failed, copy 1 was never touched: the old record is read, copy 2's first page is new.
      {"EEPROM, file sync", false, kSimStorageFileSync, false, AM_EEPROM_STATUS_ERR_WRITE, kOld},
      {"EEPROM, directory sync", false, kSimStorageDirSync, true, AM_EEPROM_STATUS_ERR_WRITE, kNothing},
      {"SRAM, write", true, kSimStorageWrite, false, AM_BACKUP_STATUS_ERR_SYS, kOld},
      // Not a device failure: copy 1 is written after copy 2 failed, and both hold the new record.
      {"SRAM, file sync", true, kSimStorageFileSync, false, AM_BACKUP_STATUS_ERR_SYS, kNew},
      {"SRAM, directory sync", true, kSimStorageDirSync, true, AM_BACKUP_STATUS_ERR_SYS, kNew},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AM_BACKUP_RECORD* pair = c.sram ? kSramPair : kPair;
    const size_t size = c.sram ? 0x60 : 0x40;
    const std::string file = root_.Path(c.sram ? kSimBbSramFile : kSimEepromFile);
    auto memory = [&c] {
      const uint8_t* p = c.sram ? simBbSram() : simEepromData();
      return std::vector<uint8_t>(p, p + (c.sram ? kSimBbSramSize : kSimEepromSize));
    };
    auto read = [pair, size](int* code) {
      std::vector<uint8_t> image(size, 0);
      *code = amBackupRecordReadDup(pair, image.data());
      return image;
    };
    std::vector<uint8_t> old = Image(0x21, size), fresh = Image(0x47, size);
    ASSERT_EQ(amBackupRecordWriteDup(old.data(), pair), 0);
    if (c.newFile) {
      ASSERT_EQ(std::remove(file.c_str()), 0);
    }
    Restart();
    const std::vector<uint8_t> fileBefore = testsupport::ReadFileBytes(file);

    simStorageSetFailure(EIO, c.step);
    EXPECT_EQ(amBackupRecordWriteDup(fresh.data(), pair), c.code);
    const std::vector<uint8_t> fileAfter = testsupport::ReadFileBytes(file);
    EXPECT_EQ(fileAfter == fileBefore, c.step == kSimStorageWrite) << "the step failed is not the one set";
    EXPECT_TRUE(memory() == fileAfter) << "the device and its file differ after the failed store";
    int code;
    const std::vector<uint8_t> before = read(&code);
    EXPECT_EQ(code == 0, c.reads != kNothing) << code;
    if (c.reads != kNothing) {
      EXPECT_EQ(before, c.reads == kOld ? old : fresh);
    }

    Restart();  // clears the fault switch
    int codeAfter;
    EXPECT_EQ(read(&codeAfter), before) << "a restart reads another record";
    EXPECT_EQ(codeAfter, code);
  }
}

}  // namespace
