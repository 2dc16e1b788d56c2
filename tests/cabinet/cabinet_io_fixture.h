// Fixture of the switch, volume, lamp and credit tests: the board layer over one simulated I/O
// board, default settings, and frames run in the game loop's order.
#pragma once

#include "race/race.h"
#include "tests/cabinet/cabinet_fixture.h"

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
  // One frame of the loop: switch service, coin check, send, (game), answers.
  static void IoFrame() {
    ReadIO();
    CheckCredit();
    ArcadeServer();
    ArcadeIdle();
  }
  static void IoFrames(int n) {
    for (int i = 0; i < n; ++i) IoFrame();
  }
  // Inputs set on the board reach the switch word two frames later (answer, then ReadIO).
  static void Settle() { IoFrames(2); }

  SIM_JVS_BOARD* board_ = nullptr;
};
