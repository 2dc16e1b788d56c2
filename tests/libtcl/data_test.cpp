// Test-menu data records over the simulated board: current instances, record wrappers, OS facts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board/am.h"
#include "board/bc.h"
#include "libtcl/tcl.h"
#include "platform/board_root.h"
#include "platform/board/sim_baseboard.h"
#include "platform/board/sim_chipset.h"
#include "platform/board/sim_eeprom.h"
#include "platform/board/sim_os.h"
#include "platform/board/sim_storage.h"
#include "testsupport/cabinet_io.h"
#include "testsupport/temp_dir.h"

namespace {

// A fresh board root with the EEPROM and the baseboard's backup SRAM open.
class TclDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PowerOff();
    bcSetCommandTimeoutMs(300);
    bcSetCommandSleepMs(0);
  }
  void TearDown() override {
    amEepromExit();
    amBackupExit();
    PowerOff();
    bcSetCommandTimeoutMs(10000);
    bcSetCommandSleepMs(300);
  }
  void PowerOff() { testsupport::SimBoardPowerOff(); }
  void OpenStorage() {
    ASSERT_EQ(bcLibInit(), BC_TRUE);
    ASSERT_EQ(amEepromInit(), 0);
    ASSERT_EQ(amBackupInit(), 0);
  }
  // The stored bytes of one copy, CRC word included.
  static std::vector<uint8_t> Eeprom(uint32_t adr, uint32_t size) {
    const uint8_t* p = simEepromData() + adr;
    return std::vector<uint8_t>(p, p + size);
  }
  void WriteBoardFile(const std::string& boardPath, const std::string& text) {
    const std::string path = root_.Path(boardPath);
    ASSERT_TRUE(platform::MakeDirs(path.substr(0, path.rfind('/'))));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }

  testsupport::BoardRoot root_;
  AM_SYSDATAwH_STATIC st_{};
  AM_SYSDATAwH_NETWORK_TYPE type_{};
  AM_SYSDATAwH_NETWORK net_{};
};

TEST_F(TclDataTest, LastConstructedIsCurrentAndItsDestructionClearsIt) {
  auto* first = new TCL_DATA;
  EXPECT_EQ(TCL_DATA::m_this, first);
  {
    TCL_DATA second;
    EXPECT_EQ(TCL_DATA::m_this, &second);
    // Three network configurations: the last one constructed is current.
    EXPECT_EQ(TCL_NETWORK_CONFIG::m_this, &second.m_NetworkConfigDebug);
    EXPECT_EQ(TCL_STATIC_INFO::m_this, &second.m_StaticInfo);
    EXPECT_EQ(TCL_JVS_CONTEXT::m_this, &second.m_JvsContext);
    EXPECT_EQ(second.m_JvsContext.m_NodeCount, 0);
    EXPECT_EQ(second.m_NetworkConfigMain.m_pDevInfo, amSysDataRecord_Eth0);
    EXPECT_EQ(second.m_NetworkConfigExtended.m_pDevInfo, amSysDataRecord_Eth1);
    EXPECT_EQ(second.m_NetworkConfigDebug.m_pDevInfo, amSysDataRecord_Eth1);
    EXPECT_EQ(second.m_NetworkConfigDebug.m_ix, 2);
  }
  EXPECT_EQ(TCL_DATA::m_this, nullptr);
  EXPECT_EQ(TCL_NETWORK_CONFIG::m_this, nullptr);
  EXPECT_EQ(TCL_BACKUP_INFO::m_this, nullptr);
  delete first;
  EXPECT_EQ(TCL_DATA::m_this, nullptr);
}

TEST_F(TclDataTest, WrappersSaveAndLoadTheirRecordPairs) {
  OpenStorage();
  AM_SYSDATAwH_STATIC st;
  AM_SYSDATAwH_NETWORK_TYPE type;
  AM_SYSDATAwH_NETWORK eth0, eth1, debug;
  AM_SYSDATAwH_CREDIT credit;
  AM_SYSDATAwH_BACKUP backup;
  amSysData_InitStatic(&st);
  amSysData_InitNetworkType(&type);
  amSysData_InitNetwork0(&eth0);
  amSysData_InitNetwork1(&eth1);
  amSysData_InitNetwork(&debug);
  amSysData_InitCredit(&credit);
  amSysData_InitBackup(&backup);
  type.m_NetworkType = 3;
  debug.m_IpAddress = 0x0403020Au;
  credit.m_Config.MaxCredit = 42;
  backup.m_Bookkeeping.TotalCoin = 1234;

  uint8_t push = 0;
  TCL_DATA data(&st, &type, &eth0, &eth1, &debug, &credit, &backup, &push, nullptr, nullptr,
                nullptr);
  EXPECT_EQ(data.m_SwitchData.m_pPushSwData, &push);

  // Each wrapper writes its own place: copy 1 and copy 2 hold the image, CRC included.
  struct Case {
    const char* name;
    int (*save)(TCL_DATA&);
    int (*load)(TCL_DATA&);
    const void* image;
    uint32_t adr, size;
  } cases[] = {
      {"static", [](TCL_DATA& d) { return d.m_StaticInfo.Save(); },
       [](TCL_DATA& d) { return d.m_StaticInfo.Load(); }, &st, 0x000, 0x20},
      {"type", [](TCL_DATA& d) { return d.m_NetworkType.Save(); },
       [](TCL_DATA& d) { return d.m_NetworkType.Load(); }, &type, 0x0A0, 0x10},
      {"eth0", [](TCL_DATA& d) { return d.m_NetworkConfigMain.Save(); },
       [](TCL_DATA& d) { return d.m_NetworkConfigMain.Load(); }, &eth0, 0x0B0, 0x20},
      {"eth1", [](TCL_DATA& d) { return d.m_NetworkConfigExtended.Save(); },
       [](TCL_DATA& d) { return d.m_NetworkConfigExtended.Load(); }, &eth1, 0x0D0, 0x20},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.save(data), 0) << c.name;
    std::vector<uint8_t> want(static_cast<const uint8_t*>(c.image),
                              static_cast<const uint8_t*>(c.image) + c.size);
    EXPECT_EQ(Eeprom(c.adr, c.size), want) << c.name;
    EXPECT_EQ(Eeprom(c.adr + 0x200, c.size), want) << c.name;
  }

  // Loading brings the stored images back over changed working copies.
  const AM_SYSDATAwH_NETWORK_TYPE savedType = type;
  const AM_SYSDATAwH_NETWORK savedEth1 = eth1;
  std::memset(&type, 0xEE, sizeof type);
  std::memset(&eth1, 0xEE, sizeof eth1);
  EXPECT_EQ(data.m_NetworkType.Load(), 0);
  EXPECT_EQ(data.m_NetworkConfigExtended.Load(), 0);
  EXPECT_EQ(std::memcmp(&type, &savedType, sizeof type), 0);
  EXPECT_EQ(std::memcmp(&eth1, &savedEth1, sizeof eth1), 0);
  for (const Case& c : cases) EXPECT_EQ(c.load(data), 0) << c.name;

  // The credit record: saved through the record layer here (its wrapper's save also stores the
  // credit engine's data), loaded through the wrapper.
  ASSERT_EQ(amBackupRecordWriteDup(&credit, amSysDataRecord_Credit), 0);
  credit.m_Config.MaxCredit = 0;
  EXPECT_EQ(data.m_CreditConfig.Load(), 0);
  EXPECT_EQ(credit.m_Config.MaxCredit, 42);

  // The backup record lives in the baseboard's SRAM at 0x4000 and 0x4080.
  ASSERT_EQ(data.m_BackupInfo.Save(), 0);
  EXPECT_EQ(std::memcmp(simBbSram() + 0x4000, &backup, sizeof backup), 0);
  EXPECT_EQ(std::memcmp(simBbSram() + 0x4080, &backup, sizeof backup), 0);
  backup.m_Bookkeeping.TotalCoin = 0;
  EXPECT_EQ(data.m_BackupInfo.Load(), 0);
  EXPECT_EQ(backup.m_Bookkeeping.TotalCoin, 1234u);
}

TEST_F(TclDataTest, DebugNetworkSharesTheEth1Record) {
  OpenStorage();
  AM_SYSDATAwH_NETWORK eth0, debug;
  amSysData_InitNetwork0(&eth0);
  ASSERT_EQ(amBackupRecordWriteDup(&eth0, amSysDataRecord_Eth0), 0);
  const std::vector<uint8_t> eth0Bytes = Eeprom(0x0B0, 0x20);

  amSysData_InitNetwork(&debug);
  debug.m_IpAddress = 0x6401A8C0u;  // 192.168.1.100
  TCL_NETWORK_CONFIG config(2, &debug);
  ASSERT_EQ(config.Save(), 0);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&debug);
  EXPECT_EQ(Eeprom(0x0D0, 0x20), std::vector<uint8_t>(p, p + 0x20));
  EXPECT_EQ(Eeprom(0x2D0, 0x20), std::vector<uint8_t>(p, p + 0x20));
  EXPECT_EQ(Eeprom(0x0B0, 0x20), eth0Bytes);

  // Selecting again moves the same wrapper to the eth0 pair.
  config.SelectDevice(0);
  AM_SYSDATAwH_NETWORK read{};
  config.m_pNetworkSetting = &read;
  ASSERT_EQ(config.Load(), 0);
  EXPECT_EQ(std::memcmp(&read, &eth0, sizeof read), 0);
}

TEST_F(TclDataTest, WrappersWithoutImagesReportAnArgumentError) {
  OpenStorage();
  TCL_DATA data;
  EXPECT_EQ(data.m_StaticInfo.Load(), AM_BACKUP_STATUS_ERR_ARG);
  EXPECT_EQ(data.m_NetworkConfigMain.Save(), AM_BACKUP_STATUS_ERR_ARG);
  EXPECT_EQ(data.m_BackupInfo.Save(), AM_BACKUP_STATUS_ERR_ARG);
  EXPECT_EQ(data.m_CreditConfig.Load(), AM_BACKUP_STATUS_ERR_ARG);
}

TEST_F(TclDataTest, CreditSaveStoresTheEnginesDataAndBookkeeping) {
  OpenStorage();
  AM_SYSDATAwH_CREDIT credit;
  AM_SYSDATAwH_BACKUP backup;
  amSysData_InitCredit(&credit);
  amSysData_InitBackup(&backup);
  credit.m_Config.CoinRate[0] = 2;  // two coins a credit: one coin leaves a remainder
  ASSERT_EQ(amCreditInit(&credit.m_Config, &backup.m_CreditData, &backup.m_Bookkeeping), 0);
  TCL_DATA data(&st_, &type_, &net_, &net_, &net_, &credit, &backup);

  // Three coins in chute 1 (a coin counts when its switch is released).
  for (int coin = 0; coin < 3; ++coin) {
    amCreditUpdate(0, 0, nullptr, 0x1);
    amCreditUpdate(0, 0, nullptr, 0x0);
  }
  AM_CREDIT_DATA live;
  AM_CREDIT_BOOKKEEPING book;
  ASSERT_EQ(amCreditLoadData(&live), 0);
  ASSERT_EQ(amCreditLoadBookkeeping(&book), 0);
  ASSERT_EQ(book.TotalCoin, 3u);

  ASSERT_EQ(data.m_CreditConfig.Save(), 0);
  EXPECT_EQ(amCreditIsModified(1), 0);
  EXPECT_EQ(amCreditIsModified(2), 0);
  EXPECT_EQ(std::memcmp(&backup.m_CreditData, &live, sizeof live), 0);
  EXPECT_EQ(std::memcmp(&backup.m_Bookkeeping, &book, sizeof book), 0);

  // Both records are stored: the backup record in the SRAM, the credit record in the EEPROM.
  AM_SYSDATAwH_BACKUP stored{};
  ASSERT_EQ(amBackupRecordReadDup(amSysDataRecord_Backup, &stored), 0);
  EXPECT_EQ(std::memcmp(&stored.m_CreditData, &live, sizeof live), 0);
  EXPECT_EQ(stored.m_Bookkeeping.TotalCoin, 3u);
  AM_SYSDATAwH_CREDIT storedCredit{};
  ASSERT_EQ(amBackupRecordReadDup(amSysDataRecord_Credit, &storedCredit), 0);
  EXPECT_EQ(storedCredit.m_Config.CoinRate[0], 2);
  amCreditExit();
}

TEST_F(TclDataTest, CreditSaveWithoutABackupImageKeepsTheEngineDirty) {
  OpenStorage();
  AM_SYSDATAwH_CREDIT credit;
  amSysData_InitCredit(&credit);
  ASSERT_EQ(amCreditInit(&credit.m_Config, nullptr, nullptr), 0);
  amCreditUpdate(0, 0, nullptr, 0x1);
  amCreditUpdate(0, 0, nullptr, 0x0);

  // No aggregate at all, then an aggregate without a backup record: the engine's data has
  // nowhere to go, so the save fails and the engine still reports unsaved data.
  TCL_CREDIT_CONFIG alone(&credit);
  EXPECT_EQ(alone.Save(), AM_BACKUP_STATUS_ERR_ARG);
  {
    TCL_DATA data(&st_, &type_, &net_, &net_, &net_, &credit, nullptr);
    EXPECT_EQ(data.m_CreditConfig.Save(), AM_BACKUP_STATUS_ERR_ARG);
  }
  EXPECT_EQ(amCreditIsModified(1), 1);
  EXPECT_EQ(amCreditIsModified(2), 1);
  amCreditExit();
}

// A save that did not store the engine's data leaves the engine's modified flags set, so the
// board layer's backup still writes the data; a failed credit record fails the save even when the
// backup record was stored.
TEST_F(TclDataTest, CreditSaveKeepsTheEngineDirtyUntilItsDataIsStoredAndReportsAnyFailedRecord) {
  struct Case {
    const char* name;
    void (*fail)(bool on);
    int code;
    bool stored;  // the backup record reached the SRAM
  } cases[] = {
      {"disk failing", [](bool on) { simStorageSetFailure(on ? EIO : 0); }, AM_EEPROM_STATUS_ERR_WRITE,
       false},
      {"SRAM transfers failing", [](bool on) { simBbFaults().failSram = on; }, AM_BACKUP_STATUS_ERR_SYS,
       false},
      {"EEPROM failing", [](bool on) { simEepromFaults().failAll = on; }, AM_EEPROM_STATUS_ERR_WRITE,
       true},
  };
  OpenStorage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AM_SYSDATAwH_CREDIT credit;
    AM_SYSDATAwH_BACKUP backup;
    amSysData_InitCredit(&credit);
    amSysData_InitBackup(&backup);
    ASSERT_EQ(amCreditInit(&credit.m_Config, &backup.m_CreditData, &backup.m_Bookkeeping), 0);
    TCL_DATA data(&st_, &type_, &net_, &net_, &net_, &credit, &backup);
    amCreditIsModified(1);
    amCreditIsModified(2);
    amCreditUpdate(0, 0, nullptr, 0x1);  // one coin in chute 1
    amCreditUpdate(0, 0, nullptr, 0x0);

    c.fail(true);
    EXPECT_EQ(data.m_CreditConfig.Save(), c.code);
    c.fail(false);
    EXPECT_EQ(amCreditIsModified(1), c.stored ? 0 : 1);
    EXPECT_EQ(amCreditIsModified(2), c.stored ? 0 : 1);
    AM_SYSDATAwH_BACKUP onBoard{};
    const int read = amBackupRecordReadDup(amSysDataRecord_Backup, &onBoard);
    EXPECT_EQ(read == 0 && onBoard.m_Bookkeeping.TotalCoin == 1u, c.stored);
    amCreditExit();
    // The record of the next case starts from the defaults again.
    AM_SYSDATAwH_BACKUP fresh;
    amSysData_InitBackup(&fresh);
    ASSERT_EQ(amBackupRecordWriteDup(&fresh, amSysDataRecord_Backup), 0);
  }
}

TEST_F(TclDataTest, OsFactsComeFromBoardFilesAndTools) {
  // No board files at all: the first source is missing and nothing is filled.
  {
    TCL_OS_INFO info;
    EXPECT_EQ(info.Load(), 0);
    EXPECT_STREQ(info.m_OsSetting.m_strKernel, "");
  }
  const std::string audio =
      "02:01.0 Multimedia audio controller: Creative Labs SB Audigy Platinum eX (rev 03) [1102]";
  WriteBoardFile("/proc/sys/kernel/osrelease", "2.4.21-arcade\n");
  WriteBoardFile("/proc/meminfo", "MemTotal:       515836 kB\nMemFree:         12000 kB\n");
  WriteBoardFile("/proc/pci",
                 "PCI devices found:\n"
                 "  Bus  0, device   0, function  0:\n"
                 "    Host bridge: Intel Corp. (rev 2).\n"
                 "  Bus  1, device   0, function  0:\n"
                 "    VGA compatible controller: NV25GL Quadro4 (rev 163).\n");
  WriteBoardFile("/proc/ide/hdb/capacity", "78165360\n");
  WriteBoardFile("/proc/ide/hdb/model", "IC35L040AVVN07-0\n");
  simOsState().lspci = "01:00.0 VGA compatible controller: Graphics\n" + audio + "\n";

  TCL_OS_INFO info;
  EXPECT_EQ(info.Load(), 1);
  const AM_SYSDATA_OS& os = info.m_OsSetting;
  EXPECT_STREQ(os.m_strKernel, "2.4.21-arcade");
  EXPECT_EQ(os.m_MemorySize, 515836u / 1024);
  EXPECT_STREQ(os.m_strVideoModel, "Quadro4");  // field 6 of "5-    VGA compatible ..."
  EXPECT_EQ(std::string(os.m_strSoundModel), audio.substr(0, 63));  // 64 bytes read, last dropped
  EXPECT_EQ(os.m_StorageSize, 78165360u / 2048);
  EXPECT_STREQ(os.m_strStorageModel, "IC35L040AVVN07-0");
  // Only lspci ran, from an argument vector.
  EXPECT_EQ(simOsLog(), std::vector<std::string>({"lspci", "lspci"}));

  // A sound line marked with "%Creative" is cut at the percent signs.
  simOsState().lspci = "02:01.0 Multimedia audio controller: %Creative%EMU10K1 rev 7%x\n";
  info.Load();
  EXPECT_STREQ(os.m_strSoundModel, "EMU10K1 rev 7");

  // A release text longer than the field keeps 15 characters and its terminator.
  WriteBoardFile("/proc/sys/kernel/osrelease", "2.6.32-very-long-release\n");
  info.Load();
  EXPECT_STREQ(os.m_strKernel, "2.6.32-very-lon");

  // Empty sources leave their facts as they were and write nothing beside them.
  const AM_SYSDATA_OS before = os;
  WriteBoardFile("/proc/sys/kernel/osrelease", "");
  WriteBoardFile("/proc/meminfo", "");
  WriteBoardFile("/proc/pci", "");
  WriteBoardFile("/proc/ide/hdb/capacity", "");
  WriteBoardFile("/proc/ide/hdb/model", "");
  simOsState().lspci = "";
  EXPECT_EQ(info.Load(), 1);
  EXPECT_EQ(std::memcmp(&os, &before, sizeof os), 0);

  // A missing file ends the reading there: the facts before it are read, those after it are not.
  WriteBoardFile("/proc/meminfo", "MemTotal: 2048 kB\n");
  WriteBoardFile("/proc/ide/hdb/model", "OTHER DISK\n");
  ASSERT_EQ(std::remove(root_.Path("/proc/ide/hdb/capacity").c_str()), 0);
  EXPECT_EQ(info.Load(), 0);
  EXPECT_EQ(os.m_MemorySize, 2u);
  EXPECT_STREQ(os.m_strStorageModel, "IC35L040AVVN07-0");
}

}  // namespace
