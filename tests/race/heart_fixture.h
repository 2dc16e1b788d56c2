// The heart system's tests: heart mode in the GAME mode with the player's car (event 9) and the
// car records cleared, the sound task running so that queued codes are recorded, and the frame
// counter moved on past any voice's wait.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <string>

#include "car/car_work.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "race/quest_traffic.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/sysD3DDevice8.h"
#include "sound/sound.h"
#include "testsupport/car_rig.h"
#include "testsupport/coli_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/temp_dir.h"

class HeartFixture : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetGameForTest();
    // The icon work's and the quest traffic's calls join the call log, in order with the stand-ins'
    // calls.
    SetIconCallRecorderForTest([](const char* line) { testsupport::LogCall("%s", line); });
    SetQuestTrafficRecorderForTest([](const char* line) { testsupport::LogCall("%s", line); });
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
    testsupport::ResetGameForTest();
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

// The quests over course objects: a straight six-lane road 1600 long in road slot 0 (from the
// origin towards -z), the player's car on it with all four wheels on the road, and the test's own
// course-object behaviour `init` on function kTestObject. TearDown closes the events from
// `first_event` to the last quest object's.
class HeartRoadFixture : public HeartFixture {
 protected:
  static constexpr EvFuncID kTestObject = 95;
  HeartRoadFixture(void (*init)(void*), int32_t first_event) : init_(init), first_event_(first_event) {}

  void SetUp() override {
    HeartFixture::SetUp();
    testsupport::StartRoadServices(dir_);
    testsupport::RoadDesc r;
    r.lanes = 6;
    r.pieces = {{1600.0f, 0.0f, 0.0f}};
    std::string why;
    ASSERT_TRUE(testsupport::LoadRoadSlot0(dir_, testsupport::BuildRoad(r), "road.bin", &why)) << why;
    old_ = SetEvFuncTableForTest(kTestObject, EVFUNC_TBL{init_, nullptr, nullptr, nullptr, nullptr});
    Car().place.road = 1;  // the stage's own script rows stay still
    for (uint32_t& w : Car().wheel_kind) w = 1u << 1;
  }
  void TearDown() override {
    for (int32_t ev = first_event_; ev <= 348; ++ev) EventCloseImmediate(ev);
    SetEvFuncTableForTest(kTestObject, old_);
    testsupport::StopRoadServices();
    HeartFixture::TearDown();
  }
  // The middle of cross-section k of the road.
  static float Mid(int k) { return -4.0f * float(k) - 2.0f; }
  // Starts a quest of `kind` from a row as the runner does.
  static void Start(int16_t kind, int16_t start, int16_t end, int16_t p1, int16_t p2) {
    Row() = QuestCommand{start, end, kind, p1, p2};
    SetNowHeartCalcModeForTest(kind);
    quest_work.command = &Row();
    quest_work.quest_start_len = start;
    HeartQuestStartSetup(&Row());
  }
  // The row of the quest started last.
  static QuestCommand& Row() {
    static QuestCommand row;
    return row;
  }

  testsupport::TempDir dir_;

 private:
  void (*init_)(void*);
  int32_t first_event_;
  EVFUNC_TBL old_{};
};
