// Power cuts at every sync point of a run that inserts coins, changes the operator's settings and
// saves the bookkeeping: the next boot reads every record as it was before the save under way or
// as that save left it, never a mix, and the coin counter never falls behind a completed save.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "libtcl/tcl_game_data.h"
#include "tests/cabinet/cabinet_fixture.h"
#include "testsupport/power_cut.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

struct Record {
  const char* name;
  const AM_BACKUP_RECORD* pair;
  size_t size;
};

class PowerCutTest : public CabinetTest {
 protected:
  static std::vector<Record> Records() {
    return {{"credit backup", amSysDataRecord_Backup, sizeof(AM_SYSDATAwH_BACKUP)},
            {"game settings", SettingsRecordPair(), sizeof(GameAssignData)},
            {"service page record", tclUserDataRecord_GameSetting, sizeof(TCL_GAME_DATA)},
            {"bookkeeping", BookkeepingRecordPair(), sizeof(BookkeepingData)}};
  }
  // The record as a boot reads it (the duplicated read, which repairs a broken first copy).
  static std::vector<uint8_t> Read(const Record& r, int* code) {
    std::vector<uint8_t> image(r.size);
    *code = amBackupRecordReadDup(r.pair, image.data());
    return image;
  }

  void Coin(testsupport::PowerCutLog& log) {
    log.Begin("credit backup");
    simJvsBoardInsertCoin(simJvsBusBoard(0), 1, 1);
    Frames(2);
    log.End("credit backup", Bytes(&ArcadeContext.m_Backup, sizeof ArcadeContext.m_Backup));
  }
};

TEST_F(PowerCutTest, EveryCutPointLeavesEachRecordOldOrNewAndNoCompletedCoinLost) {
  CaptureStdout();
  ASSERT_EQ(Start(1), 0);
  load_bookkeeping();
  TCL_USER_DATA page;
  page.Init();
  ASSERT_EQ(page.Save(), 0);
  Frames(2);  // the first counter reading only sets the reference
  GetCapturedStdout();

  testsupport::PowerCutLog log({kSimEepromFile, kSimBbSramFile});
  for (const Record& r : Records()) {
    int code;
    const std::vector<uint8_t> image = Read(r, &code);
    ASSERT_EQ(code, 0) << r.name;
    log.Start(r.name, image);
  }

  CaptureStdout();
  Coin(log);
  Coin(log);
  book_set_difficulty(4);
  log.Begin("game settings");
  save_config();
  log.End("game settings", Bytes(&pralix2_data.ga, sizeof pralix2_data.ga));
  page.m_GameData.m_GameAssignments.m_Difficulty = 1;
  log.Begin("service page record");
  ASSERT_EQ(page.Save(), 0);
  log.End("service page record", Bytes(&page.m_GameData, sizeof page.m_GameData));
  Coin(log);
  Book_inc_play(0);
  log.Begin("bookkeeping");
  save_bookkeeping();
  log.End("bookkeeping", Bytes(&pralix2_data.bk, sizeof pralix2_data.bk));
  Coin(log);
  GetCapturedStdout();
  log.Stop();
  ASSERT_EQ(ArcadeContext.m_Backup.m_Bookkeeping.TotalCoin, 4u);

  // Every save was on the disk when its call returned.
  EXPECT_EQ(log.UnsyncedSaves(), 0);
  std::printf("power cut points: %zu\n", log.CutPoints());
  RecordProperty("cut_points", static_cast<int>(log.CutPoints()));

  int readOld = 0, readNew = 0;  // cuts inside a save that read the old and the new image
  for (size_t cut = 0; cut < log.CutPoints(); ++cut) {
    SCOPED_TRACE("cut point " + std::to_string(cut));
    PowerOff();
    log.PutFilesAt(cut);
    StartStorage();
    for (const Record& r : Records()) {
      int code;
      const std::vector<uint8_t> image = Read(r, &code);
      EXPECT_EQ(code, 0) << r.name;
      const std::vector<std::vector<uint8_t>> allowed = log.Allowed(r.name, cut);
      const bool old = image == allowed[0], now = allowed.size() > 1 && image == allowed[1];
      EXPECT_TRUE(old || now) << r.name << " reads as neither the saved nor the saving image";
      if (allowed.size() > 1) (old ? readOld : readNew) += old || now;
    }
    AM_SYSDATAwH_BACKUP backup;
    ASSERT_EQ(amBackupRecordReadDup(amSysDataRecord_Backup, &backup), 0);
    EXPECT_GE(backup.m_Bookkeeping.TotalCoin,
              static_cast<uint32_t>(log.SavesBefore("credit backup", cut)));
  }
  // The cuts fell inside saves both before and after a first copy was whole.
  EXPECT_GT(readOld, 0);
  EXPECT_GT(readNew, 0);
}

}  // namespace
