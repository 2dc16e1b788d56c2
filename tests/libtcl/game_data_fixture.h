// Fixture of the service-page tests over the game data record: a fresh board root with the
// simulated EEPROM open through the board library, a frame driver drawing into a character grid,
// and helpers that read the EEPROM's transfer log and stored bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/am.h"
#include "platform/board/sim_eeprom.h"
#include "testsupport/game_data_writer.h"
#include "testsupport/temp_dir.h"
#include "tests/libtcl/tcl_driver.h"

class GameDataTest : public ::testing::Test {
 protected:
  void SetUp() override { PowerOn(); }
  void TearDown() override { PowerOff(); }

  void PowerOn() {
    PowerOff();
    ASSERT_EQ(amEepromInit(), 0);
    ASSERT_EQ(amBackupInit(), 0);
    simEepromClearLog();
  }
  // Ends the library and forgets the chip's state; the EEPROM file stays.
  static void PowerOff() {
    amEepromExit();
    amBackupExit();
    simEepromReset();
  }

  // Write transfers (byte or block writes) the chip was sent since the last clear of the log.
  static int EepromWrites() {
    int n = 0;
    for (const SIM_EEPROM_XFER& x : simEepromLog()) n += x.readWrite == 0 && (x.kind == 3 || x.kind == 6);
    return n;
  }
  // The chip's bytes as the board library sees them.
  static std::vector<uint8_t> Chip(uint32_t adr, uint32_t size) {
    const uint8_t* p = simEepromData() + adr;
    return std::vector<uint8_t>(p, p + size);
  }
  // Flips one stored byte through the library, so that the chip's file holds the damage too.
  static void BreakByte(uint32_t adr) {
    uint8_t b = simEepromData()[adr] ^ 0x5A;
    ASSERT_EQ(amBackupWrite(&amBackupDevInfo_MbEeprom, &b, adr, 1), 0);
  }
  std::vector<uint8_t> File(uint32_t adr, uint32_t size) const {
    return testsupport::ReadEepromBytes(root_.path(), adr, size);
  }
  void WriteRecord(const testsupport::GameDataFields& f,
                   testsupport::GameDataDamage damage = testsupport::GameDataDamage::kNone) {
    testsupport::WriteGameDataRecord(root_.path(), f, damage);
    PowerOn();  // the chip reads its file again
  }

  // Shows `menu` as the only page and runs its entering frame.
  void Enter(TCL_MENU* menu) {
    d_.test.AddMenu(menu);
    d_.Frame(0);
  }
  // SERVICE presses, then TEST presses, each a press and a release frame.
  void Service(int n = 1) {
    for (int i = 0; i < n; ++i) d_.Press(tcltest::kService);
  }
  void Test(int n = 1) {
    for (int i = 0; i < n; ++i) d_.Press(tcltest::kTest);
  }

  testsupport::BoardRoot root_;
  tcltest::Driver d_;
};
