// The game data record and GAME ASSIGNMENTS over the simulated EEPROM: time codes, defaults,
// what a visit saves and where, beside the game's own settings record, faults.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "cabinet/bookkeeping.h"
#include "tests/libtcl/game_data_fixture.h"

namespace {

using testsupport::GameDataDamage;
using testsupport::GameDataFields;

TEST(TclUserData, TimeCodesCountQuarterHoursFromSevenInTheEvening) {
  EXPECT_EQ(TCL_USER_DATA::EncodeTime(23, 45), 19);
  EXPECT_EQ(TCL_USER_DATA::EncodeTime(29, 0), 40);
  EXPECT_EQ(TCL_USER_DATA::EncodeTime(19, 0), 0);
  EXPECT_EQ(TCL_USER_DATA::EncodeTime(24, 0), 20);
  // Midnight written as 0 o'clock wraps to a code that decodes to hour 64.
  EXPECT_EQ(TCL_USER_DATA::EncodeTime(0, 0), 180);
  EXPECT_EQ(TCL_USER_DATA::DecodeTimeToHour(180), 64);
  EXPECT_EQ(TCL_USER_DATA::DecodeTimeToMinute(180), 0);
  // Decoding never wraps: the top code is 82:45.
  EXPECT_EQ(TCL_USER_DATA::DecodeTimeToHour(255), 82);
  EXPECT_EQ(TCL_USER_DATA::DecodeTimeToMinute(255), 45);

  std::set<int> minutes;
  for (int code = 0; code < 256; ++code) {
    const uint8_t c = static_cast<uint8_t>(code);
    minutes.insert(TCL_USER_DATA::DecodeTimeToMinute(c));
    EXPECT_EQ(TCL_USER_DATA::EncodeTime(TCL_USER_DATA::DecodeTimeToHour(c),
                                        TCL_USER_DATA::DecodeTimeToMinute(c)),
              c);
  }
  EXPECT_EQ(minutes, (std::set<int>{0, 15, 30, 45}));
  for (int q = 0; q <= 40; ++q) {
    const uint8_t hour = static_cast<uint8_t>(19 + q / 4), minute = static_cast<uint8_t>(q % 4 * 15);
    const uint8_t code = TCL_USER_DATA::EncodeTime(hour, minute);
    EXPECT_EQ(code, q);
    EXPECT_EQ(TCL_USER_DATA::DecodeTimeToHour(code), hour);
    EXPECT_EQ(TCL_USER_DATA::DecodeTimeToMinute(code), minute);
  }
}

TEST(TclUserData, NewRecordIsZeroAndDefaultsKeepTheCrcAndReserve) {
  TCL_USER_DATA u;
  const std::vector<uint8_t> zero(sizeof u.m_GameData, 0);
  EXPECT_EQ(std::memcmp(&u.m_GameData, zero.data(), zero.size()), 0);
  u.m_GameData.m_Crc = 0x12345678u;
  u.m_GameData.m_GameAssignments.m_Difficulty = 3;
  u.m_GameData.m_CloseSetting.m_Type = 2;
  u.m_GameData.Reserve[0] = 0x11;
  u.m_GameData.Reserve[112] = 0x22;
  u.Init();
  EXPECT_EQ(u.m_GameData.m_Crc, 0x12345678u);
  EXPECT_EQ(u.m_GameData.m_GameAssignments.m_Difficulty, 0);
  EXPECT_EQ(u.m_GameData.m_GameAssignments.m_AdSound, 0);
  EXPECT_EQ(u.m_GameData.m_CloseSetting.m_Type, 0);
  EXPECT_EQ(u.m_GameData.m_CloseSetting.m_EveryDay, 19);
  for (uint8_t code : u.m_GameData.m_CloseSetting.m_Week) EXPECT_EQ(code, 19);
  EXPECT_EQ(u.m_GameData.Reserve[0], 0x11);
  EXPECT_EQ(u.m_GameData.Reserve[112], 0x22);
}

TEST_F(GameDataTest, BlankEepromShowsNormalAndOnAndLeavingWritesNothing) {
  TCL_GAME_ASSIGNMENTS_MENU page;
  Enter(&page);
  EXPECT_EQ(d_.grid.Row(0), std::string(18, ' ') + "GAME ASSIGNMENTS") << d_.grid.Screen();
  EXPECT_EQ(d_.grid.Row(2), "  GAME DIFFICULTY        NORMAL");
  EXPECT_EQ(d_.grid.Row(3), "  ADVERTISE SOUND        ON");
  EXPECT_EQ(d_.grid.Row(4), "->EXIT");
  EXPECT_NE(d_.grid.Row(6).find("SELECT WITH SERVICE AND PRESS TEST"), std::string::npos);

  testing::internal::CaptureStdout();
  Test();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(d_.last, 0);
  EXPECT_EQ(out.find("save setting"), std::string::npos) << out;
  EXPECT_EQ(EepromWrites(), 0);
  EXPECT_EQ(File(testsupport::kGameDataAdr1, 0x100), std::vector<uint8_t>(0x100, 0xFF));
}

TEST_F(GameDataTest, DifficultyCyclesThroughItsNamesAndAFullCycleSavesNothing) {
  TCL_GAME_ASSIGNMENTS_MENU page;
  Enter(&page);
  Service();  // from EXIT round to GAME DIFFICULTY
  ASSERT_EQ(d_.grid.Row(2), "->GAME DIFFICULTY        NORMAL") << d_.grid.Screen();
  for (const char* name : {"HARD", "VERY HARD", "VERY EASY", "EASY", "NORMAL"}) {
    Test();
    EXPECT_EQ(d_.grid.Row(2), std::string("->GAME DIFFICULTY        ") + name);
  }
  Service(2);
  ASSERT_EQ(d_.grid.Row(4), "->EXIT");
  testing::internal::CaptureStdout();
  Test();
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("save setting"), std::string::npos);
  EXPECT_EQ(d_.last, 0);
  EXPECT_EQ(EepromWrites(), 0);
}

TEST_F(GameDataTest, HardIsSavedToBothCopiesKeepingTheReserveAndReadBackAfterARestart) {
  GameDataFields stored;
  stored.reservePattern = true;
  stored.type = 2;
  stored.week[3] = 30;
  WriteRecord(stored);

  {
    TCL_GAME_ASSIGNMENTS_MENU page;
    Enter(&page);
    Service();
    Test();
    Service(2);
    testing::internal::CaptureStdout();
    Test();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "TCL_GAME_ASSIGNMENTS_MENU::OnExit save setting\n");
  }
  GameDataFields want = stored;
  want.difficulty = 1;
  const std::vector<uint8_t> expect = testsupport::GameDataRecordBytes(want);
  for (uint32_t adr : {testsupport::kGameDataAdr1, testsupport::kGameDataAdr2}) {
    const std::vector<uint8_t> got = File(adr, testsupport::kGameDataSize);
    EXPECT_EQ(got[4], 1);
    uint32_t crc;
    std::memcpy(&crc, got.data(), 4);
    EXPECT_EQ(crc, testsupport::BackupRecordCrc(got)) << "copy at " << adr;
    EXPECT_EQ(got, expect) << "copy at " << adr;  // the Reserve pattern and the schedule survive
  }

  PowerOn();
  tcltest::Driver fresh;
  TCL_GAME_ASSIGNMENTS_MENU page;
  fresh.test.AddMenu(&page);
  fresh.Frame(0);
  EXPECT_EQ(fresh.grid.Row(2), "  GAME DIFFICULTY        HARD");
}

// The game's settings record (written as `racer` writes it) and the page's record live side by
// side: each save leaves the other intact, whichever is saved last.
TEST_F(GameDataTest, PageAndGameSettingsAreBothSavedAndKeptWhicheverIsSavedLast) {
  init_game_assign_data();
  testing::internal::CaptureStdout();
  save_config();
  testing::internal::GetCapturedStdout();
  const std::vector<uint8_t> settings = Chip(kSettingsAdr1, kSettingsAdr2 + 76 - kSettingsAdr1);

  TCL_GAME_ASSIGNMENTS_MENU page;
  Enter(&page);
  Service();
  Test();  // HARD
  Service(2);
  testing::internal::CaptureStdout();
  Test();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "TCL_GAME_ASSIGNMENTS_MENU::OnExit save setting\n");
  EXPECT_EQ(d_.last, 0);
  EXPECT_EQ(File(kSettingsAdr1, static_cast<uint32_t>(settings.size())), settings);
  const std::vector<uint8_t> record = File(testsupport::kGameDataAdr1, 128);
  EXPECT_EQ(record[4], 1);
  EXPECT_EQ(File(testsupport::kGameDataAdr2, 128), record);

  // The game saves its settings again (a restore of its defaults): the page's record stays.
  testing::internal::CaptureStdout();
  save_config();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(File(testsupport::kGameDataAdr1, 128), record);
  EXPECT_EQ(File(testsupport::kGameDataAdr2, 128), record);

  PowerOn();
  Enter(&page);
  EXPECT_EQ(d_.grid.Row(2), "  GAME DIFFICULTY        HARD");
  EXPECT_EQ(File(kSettingsAdr1, static_cast<uint32_t>(settings.size())), settings);
  for (uint32_t adr : {kSettingsAdr1, kSettingsAdr2}) {
    const std::vector<uint8_t> copy = File(adr, 76);
    uint32_t crc;
    std::memcpy(&crc, copy.data(), 4);
    EXPECT_EQ(crc, testsupport::BackupRecordCrc(copy)) << "settings copy at " << adr;
  }
}

// A board written by an earlier build holds the page's record at 0x1000/0x1080, where the game's
// settings live: it is not read, the page shows its defaults and changes nothing there.
TEST_F(GameDataTest, ARecordAtTheEarlierPlaceReadsAsNoRecordAndIsLeftAlone) {
  GameDataFields old;
  old.difficulty = 3;
  old.adSound = 1;
  testsupport::WriteGameDataRecordAt(root_.path(), old, testsupport::kOldGameDataAdr1,
                                     testsupport::kOldGameDataAdr2);
  PowerOn();
  const std::vector<uint8_t> before = File(testsupport::kOldGameDataAdr1, 0x100);
  {
    TCL_GAME_ASSIGNMENTS_MENU page;
    Enter(&page);
    EXPECT_EQ(d_.grid.Row(2), "  GAME DIFFICULTY        NORMAL");
    EXPECT_EQ(d_.grid.Row(3), "  ADVERTISE SOUND        ON");
    Service();
    Test();  // HARD, saved at the new place only
    Service(2);
    testing::internal::CaptureStdout();
    Test();
    testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(File(testsupport::kOldGameDataAdr1, 0x100), before);
  EXPECT_EQ(File(testsupport::kGameDataAdr1, 128)[4], 1);
}

TEST_F(GameDataTest, AStoredGameDataRecordIsNotTakenForTheGamesSettings) {
  TCL_USER_DATA u;
  u.Init();
  u.m_GameData.m_GameAssignments.m_Difficulty = 2;
  ASSERT_EQ(u.Save(), 0);
  u.m_GameData.m_GameAssignments.m_Difficulty = 4;
  ASSERT_EQ(u.Save(), 0);
  TCL_USER_DATA back;
  ASSERT_EQ(back.Load(), 0);
  EXPECT_EQ(back.m_GameData.m_GameAssignments.m_Difficulty, 4);
}

TEST_F(GameDataTest, DamagedCopiesAreRepairedOrReplacedByDefaultsWithoutWriting) {
  GameDataFields stored;
  stored.difficulty = 4;
  stored.adSound = 1;
  stored.type = 1;
  stored.everyDay = 8;  // 21:00
  stored.reservePattern = true;

  // Copy 1 broken: read from copy 2, copy 1 rewritten equal to it.
  WriteRecord(stored, GameDataDamage::kCopy1);
  {
    TCL_GAME_ASSIGNMENTS_MENU page;
    Enter(&page);
    EXPECT_EQ(d_.grid.Row(2), "  GAME DIFFICULTY        EASY");
    EXPECT_EQ(d_.grid.Row(3), "  ADVERTISE SOUND        OFF");
    EXPECT_EQ(File(testsupport::kGameDataAdr1, 128), testsupport::GameDataRecordBytes(stored));
    Test();
  }

  // Both broken: the defaults on both pages, and nothing written when nothing changes.
  WriteRecord(stored, GameDataDamage::kBoth);
  const std::vector<uint8_t> before = File(testsupport::kGameDataAdr1, 0x100);
  {
    TCL_GAME_ASSIGNMENTS_MENU page;
    Enter(&page);
    EXPECT_EQ(d_.grid.Row(2), "  GAME DIFFICULTY        NORMAL");
    EXPECT_EQ(d_.grid.Row(3), "  ADVERTISE SOUND        ON");
    Test();
  }
  {
    TCL_CLOSE_SETTING_MENU page;
    Enter(&page);
    EXPECT_EQ(d_.grid.Row(2), "  SCHEDULE TYPE        OFF") << d_.grid.Screen();
    EXPECT_EQ(page.m_EveryDay.m_Hour, 23);
    EXPECT_EQ(page.m_EveryDay.m_Minute, 45);
    EXPECT_EQ(page.m_SaturDay.m_Hour, 23);
    EXPECT_EQ(page.m_SaturDay.m_Minute, 45);
    Service();
    Test();  // EVERY DAY: the default time shows
    EXPECT_EQ(d_.grid.Row(5), "          23:45") << d_.grid.Screen();
    Test(2);  // back to OFF
    Service();
    Test();
  }
  EXPECT_EQ(d_.last, 0);
  EXPECT_EQ(EepromWrites(), 0);
  EXPECT_EQ(File(testsupport::kGameDataAdr1, 0x100), before);
}

// A failed save keeps the page on the screen with the failure on its guide line; the next TEST
// leaves without trying again, and the stored values stay.
TEST_F(GameDataTest, FailedSaveStaysOnThePageAndSaysSoThenTestLeaves) {
  GameDataFields stored;
  stored.difficulty = 3;
  WriteRecord(stored);
  TCL_GAME_ASSIGNMENTS_MENU page;
  Enter(&page);
  EXPECT_EQ(d_.grid.Row(2), "  GAME DIFFICULTY        VERY EASY");
  Service();
  Test();
  Service(2);
  simEepromFaults().failAll = 1;
  testing::internal::CaptureStdout();
  Test();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("TCL_GAME_ASSIGNMENTS_MENU::OnExit save setting\n"), std::string::npos);
  EXPECT_NE(out.find("TCL_GAME_ASSIGNMENTS_MENU::OnExit save failed (-"), std::string::npos) << out;
  EXPECT_EQ(d_.last, 1);  // still on the page
  EXPECT_NE(d_.grid.Row(6).find("SAVE FAILED - PRESS TEST TO EXIT"), std::string::npos)
      << d_.grid.Screen();
  EXPECT_EQ(d_.grid.Row(2), "  GAME DIFFICULTY        EASY");  // the operator's value, unsaved

  const size_t tries = simEepromLog().size();
  testing::internal::CaptureStdout();
  Test();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(d_.last, 0);
  EXPECT_EQ(simEepromLog().size(), tries);  // no second attempt

  simEepromFaults().failAll = 0;
  Enter(&page);
  EXPECT_EQ(d_.grid.Row(2), "  GAME DIFFICULTY        VERY EASY");
  EXPECT_NE(d_.grid.Row(6).find("SELECT WITH SERVICE AND PRESS TEST"), std::string::npos);
  EXPECT_EQ(File(testsupport::kGameDataAdr1, 128), testsupport::GameDataRecordBytes(stored));
}

TEST_F(GameDataTest, ValuesBeyondTheNamesShowTheLastNameAndStepToTheFirst) {
  GameDataFields stored;
  stored.difficulty = 200;
  stored.adSound = 7;
  stored.type = 9;
  WriteRecord(stored);
  {
    TCL_GAME_ASSIGNMENTS_MENU page;
    Enter(&page);
    EXPECT_EQ(d_.grid.Row(2), "  GAME DIFFICULTY        EASY");
    EXPECT_EQ(d_.grid.Row(3), "  ADVERTISE SOUND        OFF");
    Service();
    Test();
    EXPECT_EQ(d_.grid.Row(2), "->GAME DIFFICULTY        NORMAL");
    Service(2);
    Test();
  }
  TCL_CLOSE_SETTING_MENU page;
  Enter(&page);
  // An unknown schedule type shows the last name and no time rows.
  EXPECT_EQ(d_.grid.Row(2), "  SCHEDULE TYPE        WEEK") << d_.grid.Screen();
  EXPECT_EQ(d_.grid.Row(4), "");
  EXPECT_EQ(d_.grid.Row(5), "->EXIT");
}

}  // namespace
