// GAME ASSIGNMENTS on a cabinet where the game has run: the service menu saves the operator's
// values beside the game's own settings record, a restart of the service menu reads them back, and
// the game's settings are left as the game wrote them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "testsupport/game_data_writer.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

// Input script of the service menu host: TEST at frame 90 opens the game test menu, SERVICE moves
// to GAME ASSIGNMENTS, TEST enters it; there SERVICE from EXIT to GAME DIFFICULTY, `difficulty`
// TEST presses, SERVICE to ADVERTISE SOUND, `adSound` TEST presses, SERVICE to EXIT and TEST (the
// page is left and saves); six SERVICE presses to the menu's EXIT and TEST end the program.
std::string ServiceMenuScript(int difficulty, int adSound) {
  std::string s = "0- 0\n";
  int f = 90;
  auto press = [&s, &f](const char* sw) {
    s += std::to_string(f) + "-" + std::to_string(f + 2) + " " + sw + "\n";
    f += 10;
  };
  press("0x4");
  press("0x8");
  press("0x4");
  press("0x8");
  for (int i = 0; i < difficulty; ++i) press("0x4");
  press("0x8");
  for (int i = 0; i < adSound; ++i) press("0x4");
  press("0x8");
  press("0x4");
  for (int i = 0; i < 6; ++i) press("0x8");
  press("0x4");
  return s;
}

bool CrcHolds(const std::vector<uint8_t>& copy) {
  uint32_t crc;
  std::memcpy(&crc, copy.data(), 4);
  return crc == testsupport::BackupRecordCrc(copy);
}

TEST(GameDataE2E, GameAssignmentsSavedAfterTheGameRanAreReadAfterARestartBesideTheGamesSettings) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string root = dir.path() + "/root";
  const std::string in = dir.Write("racer.txt", "0-59 0\n60- 0x44\n");
  testsupport::ProgramRun game =
      testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/racer", {},
                              {"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + in, "RACER_UNPACED=1"},
                              dir.File("racer.out"), WholeProgramTimeLeftMs());
  ASSERT_EQ(game.status, 0) << game.out;
  const uint32_t settingsSize = kSettingsAdr2 + sizeof(GameAssignData) - kSettingsAdr1;
  const std::vector<uint8_t> settings = testsupport::ReadEepromBytes(root, kSettingsAdr1, settingsSize);
  ASSERT_TRUE(CrcHolds(std::vector<uint8_t>(settings.begin(), settings.begin() + sizeof(GameAssignData))))
      << "the game left no settings record";

  // Each visit: the page's values as read are stepped, left and saved; the record then holds
  // what the page showed on entry plus the steps.
  struct Visit {
    int difficultyPresses, adSoundPresses;
    uint8_t difficulty, adSound;  // stored afterwards
  };
  // NORMAL/ON -> HARD/OFF; after the restart HARD -> VERY HARD, OFF kept.
  for (const Visit& v : {Visit{1, 1, 1, 1}, Visit{1, 0, 2, 1}}) {
    SCOPED_TRACE("visit stepping difficulty " + std::to_string(v.difficultyPresses) + " and sound " +
                 std::to_string(v.adSoundPresses));
    const std::string script = dir.Write("menu.txt", ServiceMenuScript(v.difficultyPresses, v.adSoundPresses));
    testsupport::ProgramRun menu =
        testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/demofw_host", {},
                                {"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + script, "RACER_UNPACED=1"},
                                dir.File("menu.out"), WholeProgramTimeLeftMs());
    ASSERT_EQ(menu.status, 0) << menu.out;
    EXPECT_NE(menu.out.find("TCL_GAME_ASSIGNMENTS_MENU::OnExit save setting\n"), std::string::npos) << menu.out;
    EXPECT_EQ(menu.out.find("save failed"), std::string::npos) << menu.out;
    EXPECT_NE(menu.out.find("MODECTRL::OnRender MD_EXIT\n"), std::string::npos) << menu.out;

    for (uint32_t adr : {testsupport::kGameDataAdr1, testsupport::kGameDataAdr2}) {
      const std::vector<uint8_t> copy = testsupport::ReadEepromBytes(root, adr, testsupport::kGameDataSize);
      EXPECT_TRUE(CrcHolds(copy)) << "copy at " << adr;
      EXPECT_EQ(copy[4], v.difficulty) << "copy at " << adr;
      EXPECT_EQ(copy[5], v.adSound) << "copy at " << adr;
    }
    EXPECT_EQ(testsupport::ReadEepromBytes(root, kSettingsAdr1, settingsSize), settings);
  }
}

}  // namespace
