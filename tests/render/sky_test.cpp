// The sky task: its two halves taken from the stage entries, the change-over's fade phase by
// phase, a change-over too short to fade, the cloud-speed accessors while it runs or not, and on
// the screen of the scene test host: the sky centred on the camera and turned with its stage, a
// faint layer left out and a model both halves hold drawn once.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "car/car_work.h"
#include "core/build_settings.h"
#include "core/event.h"
#include "course/course.h"
#include "course/testing.h"
#include "render/dx_matrix.h"
#include "render/scene_effect.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/scene_host.h"

namespace {

constexpr EventID kSkySlot = 392;
constexpr EvFuncID kSkyBehaviour = 26;
constexpr uint32_t kNone = kSkyNoModel;

// The current (0) and previous (1) stage entries the sky reads, as the area task holds them: each
// with its course record's sky set, sky and cloud models, environment sky and change-over.
class StageSkies {
 public:
  StageSkies() {
    for (int k = 0; k < 2; ++k) {
      record_[k] = TAG_model_info{};
      record_[k].sky_set = 330;
      record_[k].sky_cloud = -1;
      for (int32_t& id : record_[k].sky_layer) id = -1;
      entry_[k].course = &record_[k];
    }
    SetAreaStageEntriesForTest(&entry_[0], &entry_[1]);
  }
  ~StageSkies() { SetAreaStageEntriesForTest(nullptr, nullptr); }
  // Sky, cloud and second cloud, then the environment sky.
  void Models(int k, int32_t set, const uint32_t (&models)[4]) {
    record_[k].sky_set = uint32_t(set);
    for (int n = 0; n < 3; ++n) record_[k].sky_layer[n] = int32_t(models[n]);
    record_[k].sky_cloud = int32_t(models[3]);
  }
  // The current stage's change point and change-over time in seconds.
  void Change(int16_t cslen, int8_t seconds) {
    change_ = tagSkyChange{cslen, uint8_t(seconds)};
    record_[0].sky_change = &change_;
  }

 private:
  tagSkyChange change_{};
  TAG_model_info record_[2];
  TAG_stage_table entry_[2];
};

class Sky : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetGameForTest();
    InitEventControl();
    for (EventID id = 0; id < kEventCount; ++id) EventCloseImmediate(id);
    // The entries' sky set counts as loaded: off the screen nothing is drawn from it.
    XMTSET* x = GetXmtset(kEntrySet);
    ASSERT_NE(x, nullptr);
    saved_ = *x;
    x->loaded = 1;
    x->state = 7;
    EventOpen(kSkySlot, kSkyBehaviour);
    evwork_car[0].place.cslen = 0;
    EventControl();  // the sky's Init and first Ctrl
    ASSERT_EQ(CheckEventOpen(kSkySlot), 2);
  }
  void TearDown() override {
    EventCloseImmediate(kSkySlot);
    *GetXmtset(kEntrySet) = saved_;
    testsupport::ResetGameForTest();
  }
  static constexpr int32_t kEntrySet = 80;
  StageSkies skies_;
  XMTSET saved_{};
  static tagSkyHalf& Cur() { return evwork_sky.half[0]; }
  static tagSkyHalf& Old() { return evwork_sky.half[1]; }
};

TEST_F(Sky, InitShowsTheCurrentSkysFirstLayerOnly) {
  EXPECT_EQ(Cur().shown[0], 1);
  EXPECT_EQ(Cur().shown[1], 0);
  EXPECT_EQ(Old().shown[0], 0);
  EXPECT_EQ(Old().shown[1], 0);
  EXPECT_EQ(fade_out_cloud_mode, 2);
  EXPECT_EQ(FadeOutCloud(), 0) << "idle";
}

TEST_F(Sky, CtrlTakesBothStageEntriesAndDrawsASharedModelOnce) {
  const uint32_t cur[4] = {0x500000, 0x500001, 0x500002, 0x500003};
  const uint32_t old[4] = {0x500000, 0x600001, 0x500002, 0x600003};  // sky and second cloud shared
  skies_.Models(0, kEntrySet, cur);
  skies_.Models(1, kEntrySet, old);
  Cur().speed[0] = 100.0f;
  const float scroll0 = Cur().scroll[0], scroll1 = Cur().scroll[1];
  EventControl();
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Cur().models[n], cur[n]) << n;
  EXPECT_EQ(Cur().env_model, cur[3]);
  EXPECT_EQ(Old().models[0], kNone);
  EXPECT_EQ(Old().models[1], old[1]);
  EXPECT_EQ(Old().models[2], kNone);
  EXPECT_EQ(Old().env_model, old[3]);
  // The entries give no cloud speeds: the layers stand still.
  EXPECT_EQ(Cur().speed[0], 0.0f);
  EXPECT_FLOAT_EQ(Cur().scroll[0], scroll0);
  EXPECT_FLOAT_EQ(Cur().scroll[1], scroll1);
  // A sky set not loaded names no models; with no entry at all, the sky and cloud name none.
  skies_.Models(1, kEntrySet + 1, old);
  EventControl();
  EXPECT_EQ(Old().models[1], kNone);
  EXPECT_EQ(Old().env_model, kNone);
  SetAreaStageEntriesForTest(nullptr, nullptr);
  EventControl();
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Cur().models[n], kNone) << n;
  EXPECT_EQ(Cur().env_model, kNone);
}

TEST_F(Sky, ChangeOverFadesTheOldSkyInThreePhases) {
  skies_.Change(100, 2);  // T = 120, t = 40
  InitFadeOutCloud();
  EXPECT_EQ(cloud_fade_max, 120);
  // Waits for the change point.
  evwork_car[0].place.cslen = 99;
  EXPECT_EQ(FadeOutCloud(), 1);
  EXPECT_EQ(fade_out_cloud_mode, 0);
  evwork_car[0].place.cslen = 100;

  struct Phase {
    const char* name;
    float* alpha;
  };
  const Phase phases[] = {{"old layer 0", &Old().alpha[0]}, {"old layer 1", &Old().alpha[1]}, {"new layer 1", &Cur().alpha[1]}};
  int frame = 0;
  for (const Phase& p : phases) {
    for (int i = 0; i < 40; ++i, ++frame) {
      SCOPED_TRACE(std::string(p.name) + " frame " + std::to_string(i));
      ASSERT_EQ(FadeOutCloud(), 1);
      EXPECT_EQ(fade_out_cloud_mode, 1);
      EXPECT_FLOAT_EQ(*p.alpha, float(40 - i) / 40.0f);
      // The old environment sky: linear over all 120 frames.
      EXPECT_FLOAT_EQ(Old().env_alpha, frame < 119 ? float(120 - frame) / 120.0f : 0.0f);
    }
    // What each phase's end shows.
    if (p.alpha == &Old().alpha[0]) {
      EXPECT_EQ(Old().shown[0], 1) << "still shown at 0.025";
      EXPECT_EQ(Cur().shown[1], 0);
    }
  }
  // The layers shown while the phases ran, then the end: the new sky's first layer alone.
  EXPECT_EQ(Cur().shown[0], 1);
  EXPECT_EQ(Cur().shown[1], 1);
  EXPECT_EQ(Old().shown[0], 0);
  EXPECT_EQ(Old().shown[1], 0);
  EXPECT_EQ(FadeOutCloud(), 0);
  EXPECT_EQ(fade_out_cloud_mode, 2);
  EXPECT_EQ(Cur().shown[0], 1);
  EXPECT_EQ(Cur().shown[1], 0);
  EXPECT_EQ(Old().env_alpha, 0.0f);
  EXPECT_EQ(FadeOutCloud(), 0);
}

TEST_F(Sky, PhasesHandOverTheLayersInOrder) {
  skies_.Change(100, 1);  // T = 60, t = 20
  InitFadeOutCloud();
  evwork_car[0].place.cslen = 200;
  struct Seen {
    int old0, old1, cur0, cur1;
  };
  // After frames 1, 20 (last of phase A), 21 (A's end, B's first), 41 (B's end, C's first).
  const std::pair<int, Seen> expect[] = {
      {1, {1, 1, 0, 0}}, {20, {1, 1, 0, 0}}, {21, {0, 1, 0, 1}}, {41, {0, 0, 1, 1}}, {60, {0, 0, 1, 1}}, {61, {0, 0, 1, 0}},
  };
  int frame = 0;
  for (const auto& [at, s] : expect) {
    while (frame < at) {
      FadeOutCloud();
      ++frame;
    }
    SCOPED_TRACE("after frame " + std::to_string(at));
    EXPECT_EQ(Old().shown[0] != 0, s.old0 != 0);
    EXPECT_EQ(Old().shown[1] != 0, s.old1 != 0);
    EXPECT_EQ(Cur().shown[0] != 0, s.cur0 != 0);
    EXPECT_EQ(Cur().shown[1] != 0, s.cur1 != 0);
  }
  EXPECT_EQ(fade_out_cloud_mode, 2);
}

// Shorter than three frames (left open): the new sky at once, once the change point is reached.
TEST_F(Sky, ChangeOverTooShortToFadeEndsAtOnce) {
  for (int8_t seconds : {int8_t(0), int8_t(-3)}) {
    SCOPED_TRACE(int(seconds));
    skies_.Change(100, seconds);
    InitFadeOutCloud();
    evwork_car[0].place.cslen = 0;
    EXPECT_EQ(FadeOutCloud(), 1) << "waits for the change point";
    evwork_car[0].place.cslen = 100;
    EXPECT_EQ(FadeOutCloud(), 0);
    EXPECT_EQ(fade_out_cloud_mode, 2);
    EXPECT_EQ(Cur().shown[0], 1);
    EXPECT_EQ(Cur().shown[1], 0);
    EXPECT_EQ(Old().shown[0], 0);
    EXPECT_EQ(Old().shown[1], 0);
    EXPECT_EQ(Old().env_alpha, 0.0f);
  }
}

TEST_F(Sky, CloudSpeedsOnlyWhileTheTaskRuns) {
  float v = 7.0f, got = 0.0f;
  struct Case {
    int32_t layer;
    int32_t answer;
  };
  for (const Case& c : {Case{0, 1}, Case{2, 1}, Case{3, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.layer);
    EXPECT_EQ(Set_CloudSpeed(c.layer, &v), c.answer);
    EXPECT_EQ(Get_CloudSpeed(c.layer, &got), c.answer);
    if (c.answer) {
      EXPECT_EQ(got, 7.0f);
    }
  }
  Cur().scroll[1] = 3.0f;
  Reset_CloudSpeed();
  Reset_CloudTrans();
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(Cur().speed[n], 0.0f);
    EXPECT_EQ(Cur().scroll[n], 0.0f);
  }
  EventCloseImmediate(kSkySlot);
  v = 9.0f;
  EXPECT_EQ(Set_CloudSpeed(0, &v), 0);
  EXPECT_EQ(Cur().speed[0], 0.0f) << "unchanged while closed";
  EXPECT_EQ(Get_CloudSpeed(0, &got), 0);
  Cur().scroll[0] = 2.0f;
  Reset_CloudTrans();
  EXPECT_EQ(Cur().scroll[0], 2.0f);
}

// ---------------------------------------------------------------------------------------------
// On the screen
// ---------------------------------------------------------------------------------------------

using testsupport::Rgb;

constexpr int kSkySet = 190;
enum { kDome = 0, kCloud = 1, kHigh = 2 };

class SkyPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    testsupport::ResetGameForTest();
    ASSERT_TRUE(host_.Start()) << host_.why();
    testsupport::XmtModelSet set;
    // A dark blue backdrop, a white cloud panel in front of it, a red panel for the second layer.
    set.objects = {testsupport::SkyPanelObject("DOME", 80, 400, testsupport::EmissiveColor(0, 0, 0.4f), 0),
                   testsupport::SkyPanelObject("CLOUD", 50, 8, testsupport::EmissiveColor(1, 1, 1), 0),
                   testsupport::SkyPanelObject("HIGH", 40, 3, testsupport::EmissiveColor(1, 0, 0), 1)};
    ASSERT_TRUE(host_.LoadModelSet(kSkySet, set)) << host_.why();
    skies_.Models(0, kSkySet, {Id(kDome), Id(kCloud), Id(kHigh), kNone});
    EventOpen(kSkySlot, kSkyBehaviour);
    host_.PlaceCamera(eye_, {eye_.x, eye_.y, eye_.z - 10}, 50);
    host_.RunFrames(1);
    ASSERT_EQ(CheckEventOpen(kSkySlot), 2);
  }
  void TearDown() override {
    host_.Stop();
    testsupport::ResetGameForTest();
  }
  static uint32_t Id(int object) { return xmtMakeId(kSkySet, object); }
  Rgb Centre() const { return host_.Pixel(kScreenWidth / 2, kScreenHeight / 2); }
  static std::string Say(const Rgb& c) {
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
  }
  testsupport::SceneHost host_;
  StageSkies skies_;
  _D3DVECTOR3 eye_ = {0, 2, 10};
};

TEST_F(SkyPicture, StaysCentredOnAMovingCameraAndTurnsWithItsStage) {
  host_.RunFrames(1);
  const std::string pic = host_.SavePicture("sky.ppm");
  const Rgb a = Centre();
  EXPECT_GT(a.r, 230) << "the cloud in front of the camera: " << Say(a) << " (" << pic << ")";
  EXPECT_GT(a.b, 230) << Say(a);
  // Far away and higher up: the same sky in the same place.
  eye_ = {300, 40, -900};
  host_.PlaceCamera(eye_, {eye_.x, eye_.y, eye_.z - 10}, 50);
  host_.RunFrames(1);
  const Rgb b = Centre();
  EXPECT_GT(b.r, 230) << "after the camera moved: " << Say(b) << " (" << host_.SavePicture("sky_moved.ppm") << ")";
  // The stage turned by 30 degrees: the cloud leaves the centre for the backdrop.
  mxPushUnitMatrix();
  mxRotateY(0.5235988f);
  mxGetMatrix(&evwork_sky.half[0].placement);
  mxPopMatrix();
  host_.RunFrames(1);
  const std::string turned = host_.SavePicture("sky_turned.ppm");
  const Rgb c = Centre();
  EXPECT_LT(c.r, 40) << "the backdrop at the centre: " << Say(c) << " (" << turned << ")";
  EXPECT_GT(c.b, 80) << Say(c) << " (" << turned << ")";
  // It lies where the turn takes it: 50 ahead turned 30 degrees to the left.
  int x = 0, y = 0;
  ASSERT_TRUE(host_.Project({eye_.x - 25.0f, eye_.y, eye_.z - 43.30127f}, &x, &y));
  EXPECT_LT(x, kScreenWidth / 3);
  const Rgb d = host_.Pixel(x, y);
  EXPECT_GT(d.g, 230) << "the cloud at " << x << "," << y << ": " << Say(d) << " (" << turned << ")";
}

TEST_F(SkyPicture, FaintLayerIsLeftOutAndASharedModelDrawnOnce) {
  // The second layer's red panel over the cloud, at alphas around the limit.
  evwork_sky.half[0].shown[1] = 1;
  struct Case {
    float alpha;
    bool drawn;
  };
  for (const Case& c : {Case{0.1f, false}, Case{0.5f, true}}) {
    SCOPED_TRACE(c.alpha);
    evwork_sky.half[0].alpha[1] = c.alpha;
    host_.RunFrames(1);
    const Rgb px = Centre();
    if (c.drawn)
      EXPECT_NEAR(px.g, 128, 12) << "half red over white: " << Say(px);
    else
      EXPECT_GT(px.g, 240) << "the cloud alone: " << Say(px);
  }
  // The previous stage's entry holds the same second cloud, shown at half alpha as well: drawn
  // once, the picture is the same.
  skies_.Models(1, kSkySet, {Id(kDome), Id(kCloud), Id(kHigh), kNone});
  evwork_sky.half[1].shown[1] = 1;
  evwork_sky.half[1].alpha[1] = 0.5f;
  host_.RunFrames(1);
  const Rgb once = Centre();
  EXPECT_NEAR(once.g, 128, 12) << "not a second time: " << Say(once) << " (" << host_.SavePicture("sky_once.ppm") << ")";
}

}  // namespace
