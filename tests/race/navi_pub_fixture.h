// Fixture of the head-up display's tests: the NAVI_PUB task's Ctrl and Disp run frame by frame
// over a player car (a car double in slot 0), with the sample tree's animation sets 43, 44, 45 and
// 68 loaded, what each frame asked to draw read through the frame recorder, the animation list
// read for the running animations, and the effect queue's record for the sounds.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/course.h"
#include "pending/pending_test.h"
#include "platform/kit/adxf.h"
#include "race/race.h"
#include "render/xmtset.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "testsupport/boot_tree.h"
#include "testsupport/car_doubles.h"
#include "testsupport/frame_2d.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"

class NaviPubTest : public testing::Test {
 protected:
  static constexpr int32_t kSets[4] = {43, 44, 45, 68};

  void SetUp() override {
    pending::ResetForTest();
    InitEventControl();
    InitModeControl();
    for (int m = 0; m < MODE_COUNT; ++m)
      modes_.push_back(SetModeTableForTest(MainMode(m), MODE_TBL{nullptr, nullptr, nullptr, GetModeName(MainMode(m))}));
    Mode(MODE_GAME);
    SetGameMode(1);
    SetGameVer(0);
    SetGameTimer(60 * 60);
    SetGameOverState(0);
    SetStageClearFlag(0);
    SetTimeExtendFlag(0);
    SetGoalFlag(0);
    SetPauseFlagForTest(0);
    asgSetSpeedoMeter(0);
    SetLatestSectorForTest(-1, 3, 0);  // no sector line crossed: no comparison this frame
    EventOpen(EV_SOUND, 29);
    EventControl();
    sound::ClearRecords();
    doubles_.Attach(false);
    pl_ = &doubles_.Put(0, 1, 0.0f, 0.0f, 0, 100.0f, 50);
    pl_->place.road = 0;
    pl_->place.stage = 0;
    pl_->transmission = 0;
    pl_->gear = 3;
    pl_->rpm_disp = 3000;
    pl_->two_drivers = 0;
    pl_->shift_warn = 0;
    pl_->slipstream_max = 0.0f;
    pl_->stage_progress = 0.0f;
    for (CarSpecValue& v : spec_) v = CarSpecValue(0.0f);
    spec_[56] = CarSpecValue::Int(6);
    pl_->spec = spec_;

    for (int32_t set : kSets)
      for (int32_t country = 0; country < 3; ++country)
        dir_.Write(testsupport::BootAnimationPath(set, country), testsupport::BootAnimationFile(set));
    testsupport::StartLoader(dir_.path());
    FileLoadRequestCancelAll();
    InitXmtset();
    InitSpraniset();
    for (int32_t set : kSets) LoadSpraniRequestOpen(set, HMM_CS);
    for (int i = 0; i < 400 && !LoadSpraniRequestIsDoneAll(); ++i) {
      SetFrameStartCpuTime();
      FileLoad_Ctrl(nullptr);
    }
    ASSERT_TRUE(LoadSpraniRequestIsDoneAll());
    sprani_delete_all();
    NaviPub_Init(nullptr);
  }
  void TearDown() override {
    SetAreaStageEntriesForTest(nullptr, nullptr);
    sprani_delete_all();
    for (int32_t set : kSets) FreeSpraniData(set);
    FileLoadRequestCancelAll();
    testsupport::StopLoader();
    doubles_.Detach();
    EventCloseImmediate(EV_SOUND);
    for (int m = 0; m < MODE_COUNT; ++m) SetModeTableForTest(MainMode(m), modes_[size_t(m)]);
    InitEventControl();
    InitModeControl();
    SetGameMode(0);
    SetGameVer(0);
    SetPauseFlagForTest(0);
    asgSetSpeedoMeter(0);
    sound::ClearRecords();
    pending::ResetForTest();
  }
  void Mode(MainMode m) {
    RequestMode(m);
    ModeControl();
  }
  // One frame of the task: Ctrl, then Disp, recorded; the sound task then serves the queue.
  const testsupport::Frame2D& Frame() {
    out_.Begin();
    NaviPub_Ctrl(nullptr);
    NaviPub_Disp(nullptr);
    out_.Capture();
    FlushSndQueue();
    return out_;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  static std::vector<const TAG_sprani_node*> Running(uint32_t id) {
    std::vector<const TAG_sprani_node*> found;
    for (const auto& row : sprani_list)
      for (const TAG_sprani_node& n : row)
        if (n.in_use && n.id == id) found.push_back(&n);
    return found;
  }
  static int Sounds(uint32_t code) {
    int n = 0;
    for (uint32_t c : sound::QueuedCodes()) n += c == code ? 1 : 0;
    return n;
  }
  // The text printed character by character from (x, y), one every `step` pixels.
  std::string Printed(float x, float y, int step, int count) const {
    std::string s(size_t(count), ' ');
    for (const testsupport::Text2D& t : out_.texts()) {
      if (t.y != y || t.text.size() != 1) continue;
      const int i = int((t.x - x) / float(step));
      if (i >= 0 && i < count && t.x == x + float(i * step)) s[size_t(i)] = t.text[0];
    }
    return s;
  }

  std::vector<MODE_TBL> modes_;
  testsupport::CarDoubles doubles_;
  testsupport::TempDir dir_;
  tagEVWORK_CAR* pl_ = nullptr;
  CarSpecValue spec_[kCarSpecParams * kCarSpecVariants];  // room for every parameter of a variant
  testsupport::Frame2D out_;
};

