// System-data records: default images built again from the layout tables, their CRCs once
// stamped, the places of the records, and a default credit record through the duplicated write.
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "testsupport/byte_builder.h"
#include "testsupport/temp_dir.h"
#include "tests/board/board_fixture.h"

namespace {

using testsupport::ByteBuilder;

// Copies the object's raw bytes, padding included, so comparing the result with a built image
// checks the layout of T as well as its field values.
template <typename T>
std::vector<uint8_t> Bytes(const T& rec) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&rec);
  return std::vector<uint8_t>(p, p + sizeof rec);
}

// The default image as the tables give it, and its CRC once stamped.
struct DefaultCase {
  const char* name;
  std::vector<uint8_t> image;        // from the tables, CRC word = placeholder
  std::vector<uint8_t> initialised;  // from the initialiser
  const AM_BACKUP_RECORD* pair;
  uint32_t crc;                      // the value the reading notes derived
};

// Each block writes the expected bytes by hand and runs the initialiser on an uninitialised local,
// so a byte the initialiser leaves unset can show up as a difference. Neither side is stamped yet:
// both are expected to hold the placeholder in the first word.
std::vector<DefaultCase> Defaults() {
  std::vector<DefaultCase> out;
  const uint32_t ph = AM_SYSDATA_CRC_PLACEHOLDER;
  {
    ByteBuilder b;
    // The fields add up to 4 + 9 + 1 + 1 + 17 = 32 bytes, the 0x20 that Places expects. The serial
    // has 16 characters, which leaves one byte of its field for the terminator.
    b.U32(ph).Zeros(9).U8(0).U8(0).Fixed("KRTV-01A00009999", 17);
    AM_SYSDATAwH_STATIC r;
    amSysData_InitStatic(&r);
    out.push_back({"static", b.bytes(), Bytes(r), amSysDataRecord_Static, 0x78B8FF61});
  }
  {
    ByteBuilder b;
    b.U32(ph).Zeros(8).U32(0);
    AM_SYSDATAwH_NETWORK_TYPE r;
    amSysData_InitNetworkType(&r);
    out.push_back({"network type", b.bytes(), Bytes(r), amSysDataRecord_NetworkType, 0x842A3990});
  }
  for (int n = 0; n < 2; ++n) {
    ByteBuilder b;
    b.U32(ph).Zeros(4).U32(1);
    // The last address byte, 1 for eth0 and 2 for eth1, is the sole difference between the two
    // images, yet it changes the whole CRC.
    b.U8(10).U8(0).U8(0).U8(n + 1);  // address, first dotted number in the lowest byte
    b.U8(255).U8(255).U8(255).U8(0);
    b.Zeros(12);
    AM_SYSDATAwH_NETWORK r;
    if (n == 0) amSysData_InitNetwork0(&r); else amSysData_InitNetwork1(&r);
    out.push_back({n == 0 ? "eth0" : "eth1", b.bytes(), Bytes(r), n == 0 ? amSysDataRecord_Eth0 : amSysDataRecord_Eth1,
                   n == 0 ? 0x00B3BE40u : 0x5329E5C4u});
  }
  {
    ByteBuilder b;
    // 4 + 28 + 12 + 8 + 12 = 64 bytes, the 0x40 of the credit record; a value added to or dropped
    // from these lines makes the size check fail.
    b.U32(ph).Zeros(28);
    b.U8(99).U8(9).U8(4).U8(0).U8(1).U8(0).U8(1).U8(0).U8(1).U8(1).U8(0).U8(1);
    for (int i = 0; i < 8; ++i) b.U8(1);
    b.Zeros(12);
    AM_SYSDATAwH_CREDIT r;
    amSysData_InitCredit(&r);
    out.push_back({"credit", b.bytes(), Bytes(r), amSysDataRecord_Credit, 0x1B21D996});
  }
  {
    ByteBuilder b;
    b.U32(ph).Zeros(8);
    // Four players of five bytes each, so the image is 4 + 8 + 20 + 64 = 96 bytes, or 0x60.
    for (int p = 0; p < 4; ++p) b.U8(0).U8(0).U8(1).U8(0).U8(0);
    b.Zeros(64);
    AM_SYSDATAwH_BACKUP r;
    amSysData_InitBackup(&r);
    out.push_back({"backup", b.bytes(), Bytes(r), amSysDataRecord_Backup, 0x168ED08B});
  }
  return out;
}

using AmSysData = BoardTest;

TEST_F(AmSysData, DefaultImagesAndTheirCrcs) {
  amBackupInit();
  // The reference is not const because amBackupRecordValidate stamps the CRC into the case's own
  // initialised bytes.
  for (DefaultCase& c : Defaults()) {
    SCOPED_TRACE(c.name);
    // This comparison has to come before the stamping below, which replaces the placeholder in the
    // first word.
    EXPECT_EQ(c.initialised, c.image);
    ASSERT_EQ(c.image.size(), c.pair[0].m_Size);
    ASSERT_EQ(amBackupRecordValidate(&c.pair[0], c.initialised.data()), 0);
    uint32_t crc;
    std::memcpy(&crc, c.initialised.data(), 4);
    // The CRC covers the bytes after its own word. zlib inverts its result at the end, and the
    // complement here undoes that, so the stored value is the CRC without the final inversion.
    EXPECT_EQ(crc, ~static_cast<uint32_t>(crc32(0, c.image.data() + 4, static_cast<uInt>(c.image.size() - 4))));
    EXPECT_EQ(crc, c.crc);
    EXPECT_EQ(amBackupRecordCheckValid(&c.pair[0], c.initialised.data()), 0);
    // The table image still holds the placeholder, so the same payload that just passed is refused
    // on its CRC word alone.
    EXPECT_EQ(amBackupRecordCheckValid(&c.pair[0], c.image.data()), AM_BACKUP_STATUS_ERR_CRC);
  }
}

TEST_F(AmSysData, OtherDefaults) {
  AM_SYSDATAwH_NETWORK net;
  // The general network default, unlike those for eth0 and eth1, leaves the address at zero; the
  // flag is 1 in all three.
  amSysData_InitNetwork(&net);
  EXPECT_EQ(net.m_Crc, AM_SYSDATA_CRC_PLACEHOLDER);
  EXPECT_EQ(net.m_Flag, 1u);
  EXPECT_EQ(net.m_IpAddress, 0u);
  AM_SYSDATAwH_BOOTID_CRC boot;
  amSysData_InitBootIdCrc(&boot);
  for (uint32_t v : boot.m_BootIdCrc) EXPECT_EQ(v, 0u);
  AM_SYSDATAwH_ORQA_CARD_ID card;
  EXPECT_EQ(amSysData_InitOrqaCardId(&card), 8);
  for (uint8_t v : card.m_CardId) EXPECT_EQ(v, 0xFF);
  AM_SYSDATAwH_STATIC st;
  amSysData_InitStatic(&st);
  EXPECT_TRUE(amSerialIdIsValid(st.m_strSerialId));
  amSysData_InitStatic(nullptr);  // nothing happens
}

// In the EEPROM the second copy lies 0x200 above the first, in the SRAM 0x80. Neighbours must not
// overlap when a record grows: credit at 0x100 with size 0x40 ends at 0x140, just where the boot
// id CRCs begin.
TEST_F(AmSysData, Places) {
  struct Case {
    const AM_BACKUP_RECORD* pair;
    const AM_BACKUP_DEVINFO* dev;
    uint32_t first, second, size;
  } cases[] = {
      {amSysDataRecord_Static, &amBackupDevInfo_MbEeprom, 0x000, 0x200, 0x20},
      {amSysDataRecord_NetworkType, &amBackupDevInfo_MbEeprom, 0x0A0, 0x2A0, 0x10},
      {amSysDataRecord_Eth0, &amBackupDevInfo_MbEeprom, 0x0B0, 0x2B0, 0x20},
      {amSysDataRecord_Eth1, &amBackupDevInfo_MbEeprom, 0x0D0, 0x2D0, 0x20},
      {amSysDataRecord_Credit, &amBackupDevInfo_MbEeprom, 0x100, 0x300, 0x40},
      {amSysDataRecord_BootIdCrc, &amBackupDevInfo_MbEeprom, 0x140, 0x340, 0x30},
      {amSysDataRecord_OrqaCardId, &amBackupDevInfo_MbEeprom, 0x170, 0x370, 0x10},
      {amSysDataRecord_Backup, &amBackupDevInfo_BbBuSram, 0x4000, 0x4080, 0x60},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(c.pair[i].m_pDevInfo, c.dev);
      EXPECT_EQ(c.pair[i].m_StartAdr, i == 0 ? c.first : c.second);
      EXPECT_EQ(c.pair[i].m_Size, c.size);
      EXPECT_TRUE(c.pair[i].m_bCrc);
      EXPECT_FALSE(c.pair[i].m_bUniqId);
    }
  }
}

TEST_F(AmSysData, DefaultCreditAndBackupRecordsRoundTrip) {
  ASSERT_EQ(amEepromInit(), 0);
  OpenBaseboard();
  amBackupInit();
  AM_SYSDATAwH_CREDIT credit;
  amSysData_InitCredit(&credit);
  // The write stamps the CRC in the caller's record too, so the compares below can match that
  // record against both stored copies, CRC word included.
  ASSERT_EQ(amBackupRecordWriteDup(&credit, amSysDataRecord_Credit), 0);
  EXPECT_EQ(credit.m_Crc, 0x1B21D996u);
  EXPECT_EQ(std::memcmp(simEepromData() + 0x100, &credit, 0x40), 0);
  EXPECT_EQ(std::memcmp(simEepromData() + 0x300, &credit, 0x40), 0);

  AM_SYSDATAwH_BACKUP backup;
  amSysData_InitBackup(&backup);
  // Two values that differ from the defaults, so a read that handed back a fresh default record
  // would be noticed.
  backup.m_CreditData.Player[1].Credit = 7;
  backup.m_Bookkeeping.TotalCoin = 1234;
  ASSERT_EQ(amBackupRecordWriteDup(&backup, amSysDataRecord_Backup), 0);

  PowerOff();
  ASSERT_EQ(amEepromInit(), 0);
  OpenBaseboard();
  amBackupInit();
  // Zeroed before the read, so a match has to come from the stored copies and not from what was
  // left in memory.
  AM_SYSDATAwH_CREDIT c2{};
  EXPECT_EQ(amBackupRecordReadDup(amSysDataRecord_Credit, &c2), 0);
  EXPECT_EQ(std::memcmp(&c2, &credit, sizeof c2), 0);
  AM_SYSDATAwH_BACKUP b2{};
  EXPECT_EQ(amBackupRecordReadDup(amSysDataRecord_Backup, &b2), 0);
  EXPECT_EQ(b2.m_CreditData.Player[1].Credit, 7);
  EXPECT_EQ(b2.m_Bookkeeping.TotalCoin, 1234u);
  amBackupExit();
}

// The factory programs the static record into every board (with the other system records; the
// board layer's tests read them all). A new board root, and a chip whose two static copies are
// still blank, read it as valid; a static record written since is never put back to the factory's.
TEST_F(AmSysData, TheSimulatedChipCarriesTheFactoryStaticRecord) {
  AM_SYSDATAwH_STATIC factory;
  amSysData_InitStatic(&factory);
  // The initialiser leaves the placeholder in the CRC word, while a record read from the chip
  // carries the stamped value, the one Defaults lists for the static record.
  factory.m_Crc = 0x78B8FF61u;
  const std::string file = root_.Path(kSimEepromFile);
  struct Case {
    const char* board;
    std::vector<uint8_t> file;  // empty: no file yet
  };
  std::vector<uint8_t> blank(kSimEepromSize, 0xFF);
  std::vector<uint8_t> used = blank;  // settings written, the static area never
  // Offset 0x1000 lies outside both static copies (0x000 and 0x200, 0x20 bytes each), so this byte
  // shows whether filling them disturbs the rest of the chip.
  used[0x1000] = 0x12;
  const Case cases[] = {{"new board root", {}}, {"blank static area", used}};
  for (const Case& c : cases) {
    // The power goes off before the chip's file is removed or replaced, so amEepromInit starts
    // from this case's contents.
    PowerOff();
    unlink(file.c_str());
    if (!c.file.empty()) {
      ASSERT_TRUE(testsupport::WriteFileBytes(file, c.file));
    }
    ASSERT_EQ(amEepromInit(), 0);
    amBackupInit();
    AM_SYSDATAwH_STATIC st{};
    EXPECT_EQ(amBackupRecordReadDup(amSysDataRecord_Static, &st), 0) << c.board;
    EXPECT_EQ(std::memcmp(&st, &factory, sizeof st), 0) << c.board;
    if (!c.file.empty()) {
      EXPECT_EQ(simEepromData()[0x1000], 0x12) << c.board;
    }
    amBackupExit();
  }

  // The service menu changes the region: the next power-on keeps it.
  ASSERT_EQ(amEepromInit(), 0);
  amBackupInit();
  // The copy still has the factory CRC when the region changes; the duplicated write has to stamp
  // a new one, or the read after the power cycle would not return 0. The factory region is 0, so 2
  // tells the two records apart.
  AM_SYSDATAwH_STATIC mine = factory;
  mine.m_Region = 2;
  ASSERT_EQ(amBackupRecordWriteDup(&mine, amSysDataRecord_Static), 0);
  amBackupExit();
  PowerOff();
  ASSERT_EQ(amEepromInit(), 0);
  amBackupInit();
  AM_SYSDATAwH_STATIC st{};
  EXPECT_EQ(amBackupRecordReadDup(amSysDataRecord_Static, &st), 0);
  EXPECT_EQ(st.m_Region, 2);
  amBackupExit();
}

TEST_F(AmSysData, Resolutions) {
  struct Case {
    uint8_t index;
    uint32_t w, h;
  } cases[] = {{0, 640, 480},  {1, 800, 600},  {2, 1024, 768}, {3, 1280, 1024}, {4, 800, 480},
               {5, 1024, 600}, {6, 1280, 768}, {7, 1360, 768}, {8, 640, 480},   {255, 640, 480}};
  // Indexes past the table, such as 8 and 255, fall back to 640 by 480 and still return 0, so the
  // return value does not tell a caller that the index was unknown.
  for (const Case& c : cases) {
    uint32_t w = 0, h = 0;
    EXPECT_EQ(amSysDataGetResolution(c.index, &w, &h), 0);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
  // Either output may be left out, but with both null there is nothing to fill and the call
  // returns -1.
  uint32_t w = 0;
  EXPECT_EQ(amSysDataGetResolution(0, &w, nullptr), 0);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(amSysDataGetResolution(4, nullptr, nullptr), -1);
}

}  // namespace
