// Operator settings and bookkeeping: defaults, the fault table of the two records, clearing,
// accessors and counters.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/build_settings.h"
#include "platform/board/sim_eeprom.h"
#include "platform/board_root.h"
#include "tests/cabinet/cabinet_fixture.h"
#include "testsupport/temp_dir.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Drives the settings and bookkeeping code against simulated storage: the settings record sits in
// the EEPROM, the bookkeeping record in the baseboard's SRAM, and each is kept as two copies. The
// storage tests follow one path: StartStorage, records written or damaged, load_bookkeeping or
// CallClearData, then a comparison of pralix2_data, the stored records and the ranking directory.
// All of it goes through the globals ArcadeContext and pralix2_data, which the fixture zeroes
// before each test. A restart inside a test closes EEPROM, backup and library, then calls PowerOff
// and StartStorage. The last three tests need no storage and work on the globals alone.
std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

class SettingsTest : public CabinetTest {
 protected:
  // The two globals outlive a test, so they are zeroed here; otherwise the region, settings or
  // counters of one test would leak into the next.
  void SetUp() override {
    CabinetTest::SetUp();
    std::memset(&ArcadeContext, 0, sizeof ArcadeContext);
    std::memset(&pralix2_data, 0, sizeof pralix2_data);
    rankingDir_ = root_.Path("/home/disk1/rankingdata");
  }
  // The base TearDown closes the backup layer but not the EEPROM, so that happens here first. It
  // also runs after tests that already closed the EEPROM or never opened it, so amEepromExit has
  // to accept a repeated call.
  void TearDown() override {
    amEepromExit();
    CabinetTest::TearDown();
  }

  // A cabinet that was set up and played: settings with difficulty 4, bookkeeping with 7 coins,
  // a ranking file, a ghost record, a sub-directory and a link in the ranking directory.
  void WriteGoodStorage() {
    init_game_assign_data();
    // Difficulty 4 and 7 coins differ from the defaults 2 and 0, so a later check can tell a kept
    // record from one that was replaced.
    pralix2_data.ga.Difficulty = 4;
    ASSERT_EQ(PutRecord(SettingsRecordPair(), &pralix2_data.ga), 0);
    std::memset(&pralix2_data.bk, 0, sizeof pralix2_data.bk);
    pralix2_data.bk.Ver = PRALIX_DATA_VER;
    pralix2_data.bk.Coin = 7;
    ASSERT_EQ(PutRecord(BookkeepingRecordPair(), &pralix2_data.bk), 0);
    // Memory is wiped once the records are written, so whatever a test finds after
    // load_bookkeeping came from the storage and not from this helper.
    std::memset(&pralix2_data, 0, sizeof pralix2_data);
    ASSERT_TRUE(platform::MakeDirs(rankingDir_ + "/sub"));
    WriteFile(rankingDir_ + "/ranking_data.bin");
    WriteFile(rankingDir_ + "/ghost_0.bin");
    WriteFile(root_.Path("/elsewhere.bin"));
    // symlink fails when the name already exists, and the fault table calls this helper once per
    // case within one test, so a link from the previous case is removed first.
    unlink((rankingDir_ + "/link").c_str());
    ASSERT_EQ(symlink(root_.Path("/elsewhere.bin").c_str(), (rankingDir_ + "/link").c_str()), 0);
  }
  // Writes exactly one byte. That size is what later tells the operator's ranking file from the
  // 3504-byte file a clear saves.
  static void WriteFile(const std::string& path) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("x", f);
    fclose(f);
  }

  std::string rankingDir_;
};

// Flips four bits of one byte inside the copy that starts at adr. XOR with a nonzero value changes
// the byte whatever it held, but a second call on the same copy would restore it.
void CorruptEeprom(uint32_t adr) { simEepromData()[adr + 20] ^= 0x5A; }

}  // namespace

TEST_F(SettingsTest, DefaultSettingsImageMatchesTheRegionZeroRecord) {
  StartStorage();
  init_game_assign_data();
  ASSERT_EQ(amBackupRecordValidate(&SettingsRecordPair()[0], &pralix2_data.ga), 0);
  const std::vector<uint8_t> expect = {
      0x00, 0x00, 0x00, 0x00, 0x54, 0x57, 0x4e, 0x51, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x02, 0x02, 0x02, 0x02, 0x01,
      0x01, 0x01, 0x03, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
      0x01, 0xc0, 0x30, 0xa0, 0x20, 0x80, 0x01, 0xc0, 0x30, 0xa0, 0x20, 0x02, 0x02, 0x02, 0x02, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> got = Bytes(&pralix2_data.ga, sizeof pralix2_data.ga);
  ASSERT_EQ(got.size(), expect.size());
  // The expected checksum belongs to this one product code, so a build with another code skips the
  // check.
  if (std::string(kProductCode) == "TWNQ") {
    EXPECT_EQ(pralix2_data.ga.Crc, 0xD33D0223u);
  }
  // The first eight bytes are made equal to the table, since the checksum and the id depend on the
  // product code. The comparison then covers the rest of the image in every build.
  got[4] = 0x54, got[5] = 0x57, got[6] = 0x4e, got[7] = 0x51;  // id compared above by CRC
  std::memset(got.data(), 0, 4);
  EXPECT_EQ(got, expect);

  // Region-dependent defaults.
  ArcadeContext.m_Static.m_Region = 2;
  init_game_assign_data();
  EXPECT_EQ(pralix2_data.ga.TitleType, 1);
  EXPECT_EQ(pralix2_data.ga.Speedometer, 0);
  EXPECT_EQ(pralix2_data.ga.Language, 1);
  EXPECT_EQ(pralix2_data.ga.Country, 2);
  // Running the initialisation again has to overwrite what region 2 left: TitleType goes from 1
  // back to 0 and Speedometer from 0 to 1.
  ArcadeContext.m_Static.m_Region = 1;
  init_game_assign_data();
  EXPECT_EQ(pralix2_data.ga.Speedometer, 1);
  EXPECT_EQ(pralix2_data.ga.TitleType, 0);
}

TEST_F(SettingsTest, ClearedBookkeepingRecordHasVersionZerosAndAReservedTailOfOnes) {
  StartStorage();
  // A nonzero coin count makes the zero expected below the work of the clear and not of the
  // fixture.
  pralix2_data.bk.Coin = 9;
  CaptureStdout();
  CallClearData(CLEAR_BOOKKEEPING, 0);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("###### CallClearData(CLEAR_BOOKKEEPING) #####"), std::string::npos);
  ASSERT_EQ(amBackupRecordValidate(&BookkeepingRecordPair()[0], &pralix2_data.bk), 0);
  if (std::string(kProductCode) == "TWNQ") {
    EXPECT_EQ(pralix2_data.bk.Crc, 0xDEF4AD6Eu);
  }
  EXPECT_EQ(pralix2_data.bk.Ver, 23);
  EXPECT_EQ(pralix2_data.bk.Coin, 0u);
  for (uint8_t b : pralix2_data.bk.Reserved) EXPECT_EQ(b, 0xFF);
}

// What each fault of the two records keeps, what takes defaults and what the operator is told.
TEST_F(SettingsTest, FaultTableOfTheSettingsAndBookkeepingRecords) {
  // One row per fault. The three flags are independent, because losing one record must not take
  // the other one or the ranking with it unless the row says so.
  struct Case {
    const char* name;
    std::function<void(SettingsTest*)> fault;  // applied to a good storage before the load
    bool settingsKept;
    bool bookkeepingKept;
    bool rankingKept;
    const char* told;  // a line the load prints
  };
  const Case cases[] = {
      {"intact", [](SettingsTest*) {}, true, true, true, "AM_BACKUP_STATUS_OK"},
      {"settings copy 1 broken", [](SettingsTest*) { CorruptEeprom(kSettingsAdr1); }, true, true, true,
       "ga_data->ver:10"},
      {"settings both copies broken",
       [](SettingsTest*) {
         // With both copies gone there are no settings to fall back on. This is the only row where
         // the ranking is cleared too: ghost_0.bin disappears and ranking_data.bin becomes the
         // default file.
         CorruptEeprom(kSettingsAdr1);
         CorruptEeprom(kSettingsAdr2);
       },
       false, true, false, "###### CallClearData(CLEAR_RANKING) #####"},
      {"settings out of range",
       [](SettingsTest*) {
         // PutRecord writes the record through the library, so both copies are well formed and
         // only the range check on the value can reject them. The whole record then falls back to
         // defaults, while the ranking stays.
         init_game_assign_data();
         pralix2_data.ga.LinkId = 0;
         PutRecord(SettingsRecordPair(), &pralix2_data.ga);
       },
       false, true, true, "######## link_id = FALSE"},
      {"settings game continue 1",
       [](SettingsTest*) {
         init_game_assign_data();
         pralix2_data.ga.GameContinue = 1;
         PutRecord(SettingsRecordPair(), &pralix2_data.ga);
       },
       false, true, true, "######## game_continue = FALSE"},
      {"settings outdated",
       [](SettingsTest*) {
         init_game_assign_data();
         // The current settings version is 16, so 15 is one behind. Difficulty 4 is stored with it
         // to show that an outdated record is replaced and not converted: the load must end with
         // 2.
         pralix2_data.ga.Ver = 15;
         pralix2_data.ga.Difficulty = 4;
         PutRecord(SettingsRecordPair(), &pralix2_data.ga);
       },
       false, true, true, "CONFIG_DATA_VER_ERR"},
      {"bookkeeping broken",
       [](SettingsTest*) {
         // A single flipped bit in each SRAM copy is enough to lose the counters; with only one
         // copy hit, the other could still serve.
         simBbSram()[kBookkeepingAdr1 + 20] ^= 1;
         simBbSram()[kBookkeepingAdr2 + 20] ^= 1;
       },
       true, false, true, "BACKUP_DATA_ERROR_FAIL"},
      {"bookkeeping outdated",
       [](SettingsTest*) {
         std::memset(&pralix2_data.bk, 0, sizeof pralix2_data.bk);
         // The current version is 23. The 7 coins in this otherwise sound record must not be
         // carried over from version 22.
         pralix2_data.bk.Ver = 22;
         pralix2_data.bk.Coin = 7;
         PutRecord(BookkeepingRecordPair(), &pralix2_data.bk);
       },
       true, false, true, "PRALIX_DATA_VER_ERR"},
      {"wrong product code in both ids",
       [](SettingsTest*) {
         // The descriptors are copied so that the id can be changed without touching the shared
         // ones. The addresses stay the same, so the records land where the load looks, with good
         // contents (difficulty 4, 7 coins) and only the id wrong.
         AM_BACKUP_RECORD s[2] = {SettingsRecordPair()[0], SettingsRecordPair()[1]};
         AM_BACKUP_RECORD b[2] = {BookkeepingRecordPair()[0], BookkeepingRecordPair()[1]};
         for (AM_BACKUP_RECORD* r : {&s[0], &s[1], &b[0], &b[1]}) std::strcpy(r->m_strUniqId, "ZZZZ");
         init_game_assign_data();
         pralix2_data.ga.Difficulty = 4;
         PutRecord(s, &pralix2_data.ga);
         std::memset(&pralix2_data.bk, 0, sizeof pralix2_data.bk);
         pralix2_data.bk.Ver = PRALIX_DATA_VER;
         pralix2_data.bk.Coin = 7;
         PutRecord(b, &pralix2_data.bk);
       },
       false, false, true, "state:-15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case restarts the board and rewrites the good storage, so damage from one row cannot
    // reach the next.
    PowerOff();
    StartStorage();
    WriteGoodStorage();
    c.fault(this);
    // Several faults build their record in pralix2_data. Without this wipe, their difficulty 4 or
    // 7 coins could pass for loaded values.
    std::memset(&pralix2_data, 0, sizeof pralix2_data);
    CaptureStdout();
    load_bookkeeping();
    const std::string out = GetCapturedStdout();
    EXPECT_NE(out.find(c.told), std::string::npos) << out;
    EXPECT_EQ(asgGetDifficulty(), c.settingsKept ? 4 : 2);
    EXPECT_EQ(pralix2_data.bk.Coin, c.bookkeepingKept ? 7u : 0u);
    // Kept: the operator's file; cleared: the file the clear saved with the default tables.
    EXPECT_EQ(testsupport::ReadFileBytes(rankingDir_ + "/ranking_data.bin").size(), c.rankingKept ? 1u : 3504u);
    EXPECT_EQ(testsupport::FileExists(rankingDir_ + "/ghost_0.bin"), c.rankingKept);
    // Removal never leaves the directory or follows a link.
    EXPECT_TRUE(testsupport::FileExists(root_.Path("/elsewhere.bin")));
    struct stat st;
    EXPECT_EQ(stat((rankingDir_ + "/sub").c_str(), &st), 0);
    // Whatever was loaded is on the storage afterwards: both records read back as the game uses them.
    GameAssignData ga;
    BookkeepingData bk;
    // Reads into fresh locals, past the game's own copy, so it proves that a load which fell back
    // to defaults also wrote them to the storage.
    ASSERT_EQ(amBackupRecordReadDup(SettingsRecordPair(), &ga), 0);
    ASSERT_EQ(amBackupRecordReadDup(BookkeepingRecordPair(), &bk), 0);
    EXPECT_EQ(ga.Difficulty, c.settingsKept ? 4 : 2);
    EXPECT_EQ(bk.Coin, c.bookkeepingKept ? 7u : 0u);
    // The loop starts the library again for the next row, so everything opened by StartStorage is
    // closed here.
    amEepromExit();
    amBackupExit();
    amLibExit();
  }
}

TEST_F(SettingsTest, MissingStorageClearsNothingAndWritesNothing) {
  StartStorage();
  WriteGoodStorage();
  amEepromExit();
  amBackupExit();
  amLibExit();

  // No baseboard (no SRAM): bookkeeping in memory only, the settings and the ranking stay.
  PowerOff();
  // The fault has to be set between PowerOff and StartStorage, because StartStorage does the
  // opening. No later step resets it by hand; the following phases count on PowerOff for that.
  simBbFaults().failOpen = 1;
  StartStorage();
  CaptureStdout();
  load_bookkeeping();
  std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("bookkeeping kept in memory only"), std::string::npos) << out;
  EXPECT_EQ(asgGetDifficulty(), 4);
  EXPECT_EQ(pralix2_data.bk.Coin, 0u);
  EXPECT_TRUE(testsupport::FileExists(rankingDir_ + "/ranking_data.bin"));
  amEepromExit();
  amBackupExit();
  amLibExit();

  // No EEPROM: settings defaults in memory only, the bookkeeping and the ranking stay.
  PowerOff();
  simEepromFaults().failOpen = 1;
  StartStorage();
  CaptureStdout();
  load_bookkeeping();
  out = GetCapturedStdout();
  EXPECT_NE(out.find("settings kept in memory only"), std::string::npos) << out;
  // The previous phase ended with difficulty 4 and 0 coins, so 2 and 7 can only come from this
  // load: defaults for the settings, the SRAM record for the counters.
  EXPECT_EQ(asgGetDifficulty(), 2);
  EXPECT_EQ(pralix2_data.bk.Coin, 7u);
  EXPECT_TRUE(testsupport::FileExists(rankingDir_ + "/ranking_data.bin"));
  amEepromExit();
  amBackupExit();
  amLibExit();

  // Both back: the stored records were never touched.
  PowerOff();
  StartStorage();
  load_bookkeeping();
  EXPECT_EQ(asgGetDifficulty(), 4);
  EXPECT_EQ(pralix2_data.bk.Coin, 7u);
}

TEST_F(SettingsTest, SavedCountersSurviveAPowerCycle) {
  StartStorage();
  load_bookkeeping();  // blank board: defaults
  Book_add_all_time(600);
  Book_inc_play(1);
  Book_add_play_time(1234);
  save_bookkeeping();
  amEepromExit();
  amBackupExit();
  amLibExit();
  PowerOff();
  StartStorage();
  // PowerOff acts on the simulated board, not on the program's globals, so the counters in memory
  // are cleared by hand before the reload.
  std::memset(&pralix2_data, 0, sizeof pralix2_data);
  load_bookkeeping();
  EXPECT_EQ(asgGetTotalTime(), 600u);
  EXPECT_EQ(asgGetPlayNum(1), 1u);
  EXPECT_EQ(asgGetPlayTime(), 1234u);
}

TEST_F(SettingsTest, ClearingBookkeepingWithCreditsKeepsTheRankingFiles) {
  StartStorage();
  WriteGoodStorage();
  AM_SYSDATAwH_CREDIT cr;
  amSysData_InitCredit(&cr);
  AM_CREDIT_DATA data = {};
  // Three credits give the clear something to remove; the check below expects 0.
  data.Player[0].Credit = 3;
  data.Player[0].Base = 1;
  ASSERT_EQ(amCreditInit(&cr.m_Config, &data, nullptr), 0);
  // Loads the 7 coins first, so that the 0 after the clear is a real change.
  load_bookkeeping();
  // The second argument is 1 here and 0 in the earlier clear test; with 1 the credits in the
  // engine are expected to be gone as well.
  CallClearData(CLEAR_BOOKKEEPING, 1);
  EXPECT_EQ(pralix2_data.bk.Ver, 23);
  EXPECT_EQ(pralix2_data.bk.Coin, 0u);
  EXPECT_EQ(pralix2_data.bk.Reserved[127], 0xFF);
  EXPECT_EQ(amCreditInfo.Data.Player[0].Credit, 0);
  EXPECT_TRUE(testsupport::FileExists(rankingDir_ + "/ranking_data.bin"));
}

TEST_F(SettingsTest, TimeAdjustReadsSignedValuesAndNeverPastTheRecord) {
  init_game_assign_data();
  // Each byte holds its own index, so a result shows which byte was read. The index is first
  // argument * 5 + second: (1, 2) reads byte 7. Values above 10 come back as 10 minus the value,
  // so byte 22 gives -12.
  for (int i = 0; i < 23; ++i) pralix2_data.ga.TimeAdjust[i] = static_cast<int8_t>(i);
  EXPECT_EQ(book_get_time_adjust(0, 0), 0);
  EXPECT_EQ(book_get_time_adjust(1, 2), 7);
  EXPECT_EQ(book_get_time_adjust(2, 1), 10 - 11);   // 11 reads as -1
  EXPECT_EQ(book_get_time_adjust(4, 2), 10 - 22);   // the last byte
  EXPECT_EQ(book_get_time_adjust(4, 3), 0);         // would be byte 23: outside
  // Offset 5 would still lie inside the record and hold 5. The 0 shows that the second argument is
  // bounded by itself, not just the final offset.
  EXPECT_EQ(book_get_time_adjust(0, 5), 0);
  EXPECT_EQ(book_get_time_adjust(-1, 0), 0);
  EXPECT_EQ(book_get_time_adjust(9, 0), 0);
}

TEST_F(SettingsTest, RunningSettingsAndDerivedAccessors) {
  ArcadeContext.m_Static.m_Region = 5;
  init_game_assign_data();
  pralix2_data.ga.OperationType = 2;
  pralix2_data.ga.ContinuousMode = 1;
  // Copies the stored settings into the running ones that the asgGet accessors read; edits to
  // pralix2_data.ga made after this call would not show there.
  SetConfigWork();
  EXPECT_EQ(asgGetCountryCode(), 3);  // regions beyond 2 read as 3
  EXPECT_EQ(asgGetOperationMode(), 1);
  EXPECT_EQ(asgGetContinuousMode(), 2);
  EXPECT_EQ(asgGetTicketType(), 1);
  // The continuous mode is derived at the time of the call: with operation type 2 it read 2
  // although 1 is stored, and with type 0 the stored 1 comes through.
  asgSetOperationType(0);
  EXPECT_EQ(asgGetContinuousMode(), 1);
  asgSetDifficulty(0);
  EXPECT_EQ(book_get_difficulty(), 2);  // link play's setters do not reach the stored record
  EXPECT_EQ(asgGetCenterOfSteer(1), 128);
  EXPECT_EQ(asgGetCenterOfSteer(2), 0);
}

TEST_F(SettingsTest, CountersAndAverages) {
  std::memset(&pralix2_data.bk, 0, sizeof pralix2_data.bk);
  // Power-on time only grows.
  Book_add_all_time(0);
  Book_add_all_time(100);
  // The argument is a running total, not an increment: 50 is below the stored 100 and is ignored,
  // and 130 later replaces 100 instead of making 230.
  Book_add_all_time(50);
  EXPECT_EQ(asgGetTotalTime(), 100u);
  Book_add_all_time(130);
  EXPECT_EQ(asgGetTotalTime(), 130u);

  // The Tmp_ calls collect the values of the current play and the Book_ calls then take them into
  // the record, so the Tmp_ call has to come first. Book_add_select_time gets no time of its own
  // here; the 900 comes from Tmp_add_select_time.
  Tmp_inc_play_num(1);
  Tmp_inc_play_mode(1, 2);
  Book_inc_play_mode(1, 2);
  Tmp_add_select_time(1, 900);
  Book_add_select_time(1, 0);
  EXPECT_EQ(book_get_play_mode(1, 2, 1), 1u);
  EXPECT_EQ(book_get_select_time(1, 1), 900u);  // one play: the new time itself
  Tmp_inc_play_mode(1, 2);
  Book_inc_play_mode(1, 2);
  Tmp_add_select_time(1, 601);
  Book_add_select_time(1, 0);
  EXPECT_EQ(book_get_select_time(1, 1), 750u);  // (900 + 601) / 2 truncated

  Tmp_inc_goal_player(0, 4);
  Book_inc_goal_player(0, 4);
  Tmp_add_goal_time(0, 4, 5000);
  Book_add_goal_time(0, 4);
  EXPECT_EQ(book_get_goal_player(0, 4, 1), 1u);
  EXPECT_EQ(book_get_goal_time(0, 4, 1), 5000u);

  Book_inc_vs_play(5);
  // The argument 5 is counted in slot 1, so it is not used as an index directly.
  EXPECT_EQ(pralix2_data.bk.VsPlay[1], 1u);
  // Indexes from outside are bounded.
  Book_inc_play_mode(7, 9);
  Book_inc_play(3);
  EXPECT_EQ(book_get_play_mode(7, 9, 0), 0u);
}
