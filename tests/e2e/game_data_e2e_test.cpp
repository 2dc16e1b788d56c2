// The service pages' game data record shares the EEPROM area of the game's settings record: after
// GAME ASSIGNMENTS refused to save over the game's settings, racer still finds them.
#include <gtest/gtest.h>

#include <string>

#include "board/am.h"
#include "cabinet/bookkeeping.h"
#include "platform/board/sim_eeprom.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"
#include "tests/libtcl/tcl_driver.h"

TEST(GameDataE2E, RacerKeepsItsSettingsAfterTheServicePageRefusedToSaveOverThem) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::BoardRoot root;
  ASSERT_EQ(amEepromInit(), 0);
  ASSERT_EQ(amBackupInit(), 0);
  testing::internal::CaptureStdout();
  init_game_assign_data();
  save_config();
  testing::internal::GetCapturedStdout();
  // Only the settings' second copy intact.
  uint8_t b = simEepromData()[kSettingsAdr1 + 20] ^ 0x5A;
  ASSERT_EQ(amBackupWrite(&amBackupDevInfo_MbEeprom, &b, kSettingsAdr1 + 20, 1), 0);
  {
    TCL_GAME_ASSIGNMENTS_MENU page;
    tcltest::Driver d;
    d.test.AddMenu(&page);
    d.Frame(0);
    for (uint32_t sw : {tcltest::kService, tcltest::kTest, tcltest::kService, tcltest::kService}) d.Press(sw);
    testing::internal::CaptureStdout();
    d.Press(tcltest::kTest);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("save failed (-15)"), std::string::npos);
  }
  amEepromExit();
  amBackupExit();
  simEepromReset();

  testsupport::TempDir dir;
  const std::string in = dir.Write("in.txt", "0-59 0\n60- 0x44\n");
  testsupport::ProgramRun r =
      testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/racer", {},
                              {"RACER_BOARD_ROOT=" + root.path(), "RACER_INPUT_SCRIPT=" + in,
                               "RACER_UNPACED=1"},
                              dir.File("out.txt"));
  ASSERT_EQ(r.status, 0) << r.out;
  const size_t load = r.out.find("Load Game Assignment [");
  ASSERT_NE(load, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("AM_BACKUP_STATUS_OK", load), std::string::npos) << r.out.substr(load, 400);
  EXPECT_EQ(r.out.find("###### < Init Game Assign Data > #####"), std::string::npos);
}
