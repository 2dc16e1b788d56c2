// The heart system's tests: heart mode in the GAME mode with the player's car (event 9) and the
// car records cleared, the sound task running so that queued codes are recorded, and the frame
// counter moved on past any voice's wait.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "car/car_work.h"
#include "core/event.h"
#include "core/mode.h"
#include "pending/pending_test.h"
#include "race/quest_traffic.h"
#include "race/race.h"
#include "render/sysD3DDevice8.h"
#include "sound/sound.h"

class HeartFixture : public testing::Test {
 protected:
  void SetUp() override {
    pending::ResetForTest();
    // The icon work's and the quest traffic's calls join the call log, in order with the stand-ins'
    // calls.
    SetIconCallRecorderForTest([](const char* line) { pending::LogCall("%s", line); });
    SetQuestTrafficRecorderForTest([](const char* line) { pending::LogCall("%s", line); });
    InitEventControl();
    InitModeControl();
    for (int m = 0; m < MODE_COUNT; ++m)
      modes_.push_back(SetModeTableForTest(MainMode(m), MODE_TBL{nullptr, nullptr, nullptr, GetModeName(MainMode(m))}));
    Mode(MODE_GAME);
    SetGameMode(2);
    SetGameVer(0);
    SetStageClearFlag(0);
    SetGoalFlag(0);
    EventOpen(EV_SOUND, 29);
    EventControl();
    for (tagEVWORK_CAR& c : evwork_car) std::memset(static_cast<void*>(&c), 0, sizeof c);
    for (int i = 0; i < 24; ++i) {
      evwork_car[i].event_id = 9 + i;
      evwork_car[i].car_id4 = 401;
    }
    Car().place.stage = 0;
    ResetHeartSystemForTest();
    Advance(200);
    sound::ClearRecords();
  }
  void TearDown() override {
    EventCloseImmediate(EV_SOUND);
    for (int m = 0; m < MODE_COUNT; ++m) SetModeTableForTest(MainMode(m), modes_[size_t(m)]);
    InitEventControl();
    InitModeControl();
    SetGameMode(0);
    SetStageClearFlag(0);
    SetGoalFlag(0);
    for (tagEVWORK_CAR& c : evwork_car) std::memset(static_cast<void*>(&c), 0, sizeof c);
    sound::ClearRecords();
    SetIconCallRecorderForTest(nullptr);
    SetQuestTrafficRecorderForTest(nullptr);
    pending::ResetForTest();
  }
  static void Mode(MainMode m) {
    RequestMode(m);
    ModeControl();
  }
  static tagEVWORK_CAR& Car(int event = 9) { return evwork_car[event - 9]; }
  static void Advance(int frames) {
    for (int i = 0; i < frames; ++i) WaitVSync();
  }
  // One heart frame: HeartCtrl, the sound task's service, then the frame counter moves on.
  static void Frame() {
    HeartCtrl();
    FlushSndQueue();
    WaitVSync();
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  static int Count(uint32_t code) {
    const std::vector<uint32_t>& q = sound::QueuedCodes();
    return int(std::count(q.begin(), q.end(), code));
  }
  // The crash-motion word of a crash of `kind` starting this frame (bit 0) or running (bit 1).
  static uint16_t CrashWord(int kind, bool starts) { return uint16_t(kind << 2 | (starts ? 1 : 2)); }

  std::vector<MODE_TBL> modes_;
};
