// Fixture of the cabinet tests: a fresh board root and a powered-off simulated board per test,
// the board layer started over a chain of simulated I/O boards, a frame driver and helpers that
// put records on the board's storage.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cabinet/cabinet.h"
#include "platform/board/jvs_simbus.h"
#include "tests/board/board_fixture.h"

class CabinetTest : public BoardTest {
 protected:
  void TearDown() override {
    ArcadeExit();
    amBackupExit();
    amCreditExit();
    simJvsBusUnplug();
    BoardTest::TearDown();
  }

  // The board layer over `boards` simulated I/O boards; ArcadeInit's result.
  int Start(int boards) {
    simJvsBusSetup(boards);
    return ArcadeInit();
  }

  // One frame of the loop's board steps.
  static void Frame() {
    ArcadeServer();
    ArcadeIdle();
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  // Only the storage, as the settings load sees it after ArcadeInit, without the JVS start-up.
  void StartStorage() {
    ASSERT_EQ(amLibInit(nullptr), 0);
    ArcadeContext.m_bBasebdAvailable = amLibIsBasebdAvailable() != 0;
    amEepromInit();
    ASSERT_EQ(amBackupInit(), 0);
  }

  // Writes a system-data or game record to both copies through the library.
  static int PutRecord(const AM_BACKUP_RECORD pair[2], void* image) {
    return amBackupRecordWriteDup(image, pair);
  }
};
