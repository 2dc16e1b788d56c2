// Fixture of the switch, volume, lamp and credit tests: the board layer over one simulated I/O
// board, default settings, and frames run in the game loop's order.
#pragma once

#include "race/race.h"
#include "tests/cabinet/cabinet_fixture.h"
#include "testsupport/cabinet_io.h"

class CabinetIoTest : public CabinetTest {
 protected:
  void SetUp() override {
    CabinetTest::SetUp();
    std::memset(&ArcadeContext, 0, sizeof ArcadeContext);
    init_game_assign_data();
    SetConfigWork();
    setErrorCode(0, 0);
  }
  // The board layer with `boards` boards; `prepare` may change the boards before the bus starts.
  void StartIo(int boards = 1) {
    ASSERT_EQ(Start(boards), 0);
    InitIO();
    board_ = simJvsBusBoard(0);
  }
  static void IoFrame() { testsupport::CabinetIoFrame(); }
  static void IoFrames(int n) {
    for (int i = 0; i < n; ++i) IoFrame();
  }
  static void Settle() { testsupport::CabinetIoSettle(); }

  SIM_JVS_BOARD* board_ = nullptr;
};
