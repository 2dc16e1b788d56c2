// The heart system's benchmarks run in the GAME mode (events run only in a mode) with no mode
// work of its own, game mode 2 (heart mode); the mode table is put back when it goes.
#pragma once

#include <vector>

#include "core/mode.h"
#include "core/testing.h"
#include "race/race.h"

class HeartGameMode {
 public:
  HeartGameMode() {
    InitModeControl();
    for (int m = 0; m < MODE_COUNT; ++m)
      modes_.push_back(SetModeTableForTest(MainMode(m), MODE_TBL{nullptr, nullptr, nullptr, GetModeName(MainMode(m))}));
    RequestMode(MODE_GAME);
    ModeControl();
    SetGameMode(2);
  }
  ~HeartGameMode() {
    for (int m = 0; m < MODE_COUNT; ++m) SetModeTableForTest(MainMode(m), modes_[size_t(m)]);
    SetGameMode(0);
  }
  HeartGameMode(const HeartGameMode&) = delete;
  HeartGameMode& operator=(const HeartGameMode&) = delete;

 private:
  std::vector<MODE_TBL> modes_;
};
