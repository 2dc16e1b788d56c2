// Fixture of the board tests: a fresh board root and a powered-off simulated board per test, with
// the channel's time-out and firmware sleeps shortened.
#pragma once

#include <gtest/gtest.h>

#include "board/am.h"
#include "board/bc.h"
#include "platform/board/sim_baseboard.h"
#include "platform/board/sim_chipset.h"
#include "platform/board/sim_eeprom.h"
#include "platform/board/sim_os.h"
#include "testsupport/cabinet_io.h"
#include "testsupport/temp_dir.h"

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PowerOff();
    bcSetCommandTimeoutMs(300);
    bcSetCommandSleepMs(0);
  }
  void TearDown() override {
    PowerOff();
    bcSetCommandTimeoutMs(10000);
    bcSetCommandSleepMs(300);
  }
  // Ends the library and switches the simulated board off; stored memories stay in their files.
  void PowerOff() { testsupport::SimBoardPowerOff(); }
  // Opens the baseboard library on the simulated board.
  void OpenBaseboard() { ASSERT_EQ(bcLibInit(), BC_TRUE); }

  testsupport::BoardRoot root_;
};
