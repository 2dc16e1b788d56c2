// The heart ring, the rank stamp and the stage result panel on the headless server: heart mode in the
// headless race on the sample tree's short course with sets 43 and 44 loaded, place 0's script running
// its pass-cars quest (90 to 400) and its drift quest (535 to 570). The pass-cars kind is a double of
// this test's own: its control holds the quest's points at 300000 (30 hearts, rank 4) and its finish
// values them as every kind's finish does. Pictures: during the quest the balloon with icon 4 at its
// resting place, the base heart at the heroine's head point and seven small hearts on their circle (and
// no eighth); after the finish the rank stamp of rank 4; on the branch road after the stage clear the
// panel with the two quests' rank pictures (rank 4, then the drift quest's stand-in rank 0), each with
// its words, and no third. Colours are the sample tree's (testsupport/sample_heart_sprites.h), read at
// design-screen places converted to the 800-wide screen. Pictures are kept below $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/dx_math.h"
#include "sprite/sprani.h"
#include "testsupport/boot_tree.h"
#include "testsupport/colour_near.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/race_harness.h"
#include "testsupport/sample_heart_sprites.h"
#include "testsupport/short_course.h"

namespace {

constexpr int kScreenLeft = 80;  // design x 0 on the 800-wide screen
constexpr int kScreenW = 800, kScreenH = 480;
constexpr float kUnit = 4.0f;  // a course length; the roads run towards -z
constexpr float kLength = 2600.0f;
constexpr int kN = int(kLength / 4.0f);

// The pass-cars double: 300000 points while it runs, valued by the shared valuation at the end.
void PassCarsCtrl() { disp_temp_heart_point = 300000; }
void PassCarsFinish(long) { HeartValueQuest(2, QuestValuationRule{}); }

uint32_t Colour(int32_t set, int32_t n) { return testsupport::SampleHeartColour(set, n); }

std::string Say(const testsupport::Rgb& p) {
  char b[32];
  std::snprintf(b, sizeof b, "(%d, %d, %d)", p.r, p.g, p.b);
  return b;
}

bool Near(const testsupport::Rgb& p, uint32_t argb) {
  return testsupport::ColourNear(p, argb, 39);
}

class HeartPicture : public testing::Test {
 protected:
  void SetUp() override {
    entry_ = heart_kind_table[2];
    entry_.ctrl = PassCarsCtrl;
    entry_.finish = PassCarsFinish;
    entry_.finish_work = nullptr;
    SetHeartKindEntryForTest(2, &entry_);
  }
  void TearDown() override {
    SetHeartKindEntryForTest(2, nullptr);
    race_.Stop();
    SetGameVer(0);
    testsupport::ResetGameForTest();
  }
  // The design-screen pixel (x, y), y down.
  testsupport::Rgb At(float x, float y) const {
    return race_.Pixel(kScreenLeft + int(std::lround(x)), kScreenH - 1 - int(std::lround(y)));
  }
  void Expect(float x, float y, uint32_t argb, const std::string& what) const {
    const testsupport::Rgb p = At(x, y);
    EXPECT_TRUE(Near(p, argb)) << what << " at (" << x << ", " << y << "): " << Say(p) << ", " << shot_;
  }
  void ExpectNot(float x, float y, uint32_t argb, const std::string& what) const {
    const testsupport::Rgb p = At(x, y);
    EXPECT_FALSE(Near(p, argb)) << what << " at (" << x << ", " << y << "): " << Say(p) << ", " << shot_;
  }
  // Keeps the picture of the frame just drawn.
  void Keep() {
    shot_ = "picture " + race_.ShotPath(race_.frame() - 1);
    testsupport::WritePPM(race_.ShotPath(race_.frame() - 1), testsupport::ReadPixels(0, 0, kScreenW, kScreenH),
                          kScreenW, kScreenH);
  }
  // One frame at about 100 km/h (the throttle re-decided every 10 frames).
  void Drive() {
    if (race_.frame() % 10 == 0) {
      const int want = race_.car().meter_kmh < 100.0f ? 255 : 0;
      if (want != throttle_) {
        throttle_ = want;
        ASSERT_TRUE(race_.SetScript(std::to_string(race_.script_frame()) + "- 0 9=" + std::to_string(want) + "\n"));
      }
    }
    race_.Frame();
  }
  void JumpTo(int len) {
    race_.MoveCar(0.0f, -kUnit * float(len - race_.car().place.cslen));
    race_.Frame();
  }

  HeartKindEntry entry_{};
  testsupport::RaceHarness race_;
  int throttle_ = -1;
  std::string shot_;
};

TEST_F(HeartPicture, TheRingDuringTheQuestTheStampAfterItAndThePanelOnTheBranch) {
  RACER_REQUIRE_GL();
  SetGameVer(0);
  testsupport::RaceSetup s;
  s.game_mode = 2;
  s.short_course = true;
  s.short_course_length = kLength;
  s.traffic_appears = false;
  s.camera = true;
  s.pictures = true;
  s.script = "0- 0 9=255\n";
  s.sprite_sets = {43, 44};
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  race_.MoveCar(-6.0f, 0.0f);  // lane 1
  if (!CheckEventOpen(EV_SPRANI)) EventOpen(EV_SPRANI, 32);
  EventOpen(EV_NAVI_PUB, 20);
  race_.Frame();
  ASSERT_EQ(CheckEventOpen(EV_NAVI_PUB), 2);
  tagEVWORK_CAR& car = race_.car();

  // To the quest's start, its announcement on the way.
  if (car.place.cslen < 80) JumpTo(80);
  int guard = 0;
  while (quest_work.calc_mode != 2 && ++guard < 2000) Drive();
  ASSERT_EQ(quest_work.calc_mode, 2) << "the pass-cars quest never started";
  ASSERT_EQ(icon_work.icon, 4);
  float head_x = 0.0f, head_y = 0.0f;
  // The balloon glides for 10 frames; the small hearts play their appearance.
  for (int i = 0; i < 50; ++i) Drive();
  ASSERT_EQ(quest_work.calc_mode, 2);
  Keep();
  {
    SCOPED_TRACE("during the quest");
    EXPECT_NEAR(icon_work.pos_x, 197.6f, 1e-3f);
    EXPECT_NEAR(icon_work.pos_y, 151.8f, 1e-3f);
    EXPECT_EQ(heart_drift_all_num, 31);
    // The balloon (128 x 128) and its icon (64 x 32) about (320 + pos_x, 240 - pos_y).
    const float bx = 320.0f + icon_work.pos_x, by = 240.0f - icon_work.pos_y;
    Expect(bx - 50.0f, by + 50.0f, Colour(43, 32), "the balloon");
    Expect(bx - 28.0f, by + 12.0f, Colour(43, 59), "icon 4");
    // The base heart of look 31 % 7 at the head point: the fixed one behind the first two views,
    // else the heroine's head place in the car seen by the camera.
    if (evwork_camera.view_no <= 1) {
      EXPECT_EQ(girl_head_pos[0], 234.0f);
      EXPECT_EQ(girl_head_pos[1], 108.0f);
    }
    head_x = 320.0f + girl_head_pos[0];
    head_y = 240.0f + girl_head_pos[1];
    ASSERT_TRUE(head_x > 8.0f && head_x < 632.0f && head_y > 8.0f && head_y < 472.0f) << head_x << " " << head_y;
    Expect(head_x, head_y, Colour(43, 18), "the base heart");
    // Seven small hearts on the circle of radius 64, the eighth's place showing the balloon.
    for (int k = 1; k <= 8; ++k) {
      const float a = float(k - 1) * 0.3306939f;
      const float x = bx + 64.0f * std::cos(a), y = by - 64.0f * std::sin(a);
      if (k <= 7) {
        Expect(x, y, Colour(43, 21), "small heart " + std::to_string(k));
      } else {
        ExpectNot(x, y, Colour(43, 21), "no small heart 8");
        Expect(x, y, Colour(43, 32), "the balloon where heart 8 is not");
      }
    }
    // No stamp yet.
    ExpectNot(232.0f, 121.0f, Colour(44, 132), "no stamp during the quest");
  }

  // Hold before the next stage's streaming is done, then on to the quest's end.
  guard = 0;
  while (GetStageLoadState() != 18 && ++guard < 3000) {
    if (car.place.cslen >= 117) JumpTo(100);
    else Drive();
  }
  ASSERT_EQ(GetStageLoadState(), 18);
  // The end line's plate ahead: drawn at its place raised by the frame's bob (a frame high in the
  // swing shows it clear of where it stands unraised).
  JumpTo(392);
  const HeartLineStruct* end = quest_work.end_line;
  ASSERT_NE(end, nullptr);
  ASSERT_EQ(end->len, 400);
  bool plate_seen = false;
  for (int i = 0; i < 40 && quest_work.calc_mode == 2 && !plate_seen; ++i) {
    Drive();
    if (plate_trans_val < 0.9f) continue;
    plate_seen = true;
    Keep();
    SCOPED_TRACE("the end line's plate");
    EXPECT_EQ(end->searched, 1);
    const _D3DMATRIX* stage = GetStageDispMatrix();
    const _D3DVECTOR3 at{end->pos[0], end->pos[1] + plate_trans_val, end->pos[2]};
    const _D3DVECTOR3 below{end->pos[0], end->pos[1] + plate_trans_val - 1.2f, end->pos[2]};
    int x = 0, y = 0;
    _D3DVECTOR3 w{};
    D3DXVec3TransformCoord(&w, &at, stage);
    ASSERT_TRUE(race_.Project(w, &x, &y));
    const testsupport::Rgb p = race_.Pixel(x, y);
    EXPECT_TRUE(Near(p, 0xFFFF4DB3u)) << "the plate at (" << x << ", " << y << "): " << Say(p) << ", " << shot_;
    D3DXVec3TransformCoord(&w, &below, stage);
    ASSERT_TRUE(race_.Project(w, &x, &y));
    const testsupport::Rgb q = race_.Pixel(x, y);
    EXPECT_FALSE(Near(q, 0xFFFF4DB3u)) << "below the plate at (" << x << ", " << y << "): " << Say(q) << ", " << shot_;
  }
  EXPECT_TRUE(plate_seen);
  guard = 0;
  while (quest_work.calc_mode == 2 && ++guard < 600) Drive();
  ASSERT_EQ(quest_work.calc_mode, 3) << "the quest never ended";
  EXPECT_EQ(quest_special_record[0].rank[0], 4);
  for (int i = 0; i < 35; ++i) Drive();
  Keep();
  {
    SCOPED_TRACE("after the finish");
    ASSERT_GT(rank_disp_count, 0);
    ASSERT_LE(rank_disp_count, 90);
    // The stamp of rank 4 (128 x 32) with its top left at (228, 93).
    Expect(232.0f, 121.0f, Colour(44, 132), "the stamp");
    Expect(350.0f, 121.0f, Colour(44, 132), "the stamp");
    ExpectNot(224.0f, 121.0f, Colour(44, 132), "left of the stamp");
    // The ring is gone: no base heart at the head point.
    ExpectNot(head_x, head_y, Colour(43, 18), "no base heart after the finish");
  }

  // The drift quest (its stand-in books rank 0), then the stage's end and the branch road.
  JumpTo(530);
  guard = 0;
  while (quest_work.calc_mode != 0 && ++guard < 600) Drive();
  ASSERT_EQ(quest_work.calc_mode, 0);
  JumpTo(569);
  guard = 0;
  while (quest_work.calc_mode == 0 && ++guard < 600) Drive();
  ASSERT_EQ(quest_special_record[0].quest_num, 2);
  JumpTo(kN - 4);
  guard = 0;
  while (!(car.place.road == 1 && haert_result_disp_count >= 300) && ++guard < 3000) Drive();
  ASSERT_EQ(car.place.road, 1u);
  ASSERT_EQ(haert_result_disp_count, 300);
  Keep();
  {
    SCOPED_TRACE("on the branch road");
    // The level's panel (128 x 64) at the top left, the rank pictures (128 x 32) from x 276.
    Expect(4.0f, 60.0f, Colour(44, 154), "the level's panel");
    Expect(280.0f, 124.0f + 28.0f, Colour(44, 147), "rank 4's picture");
    Expect(280.0f, 156.0f + 28.0f, Colour(44, 150), "rank 0's picture");
    for (int32_t n = 144; n <= 150; ++n) ExpectNot(280.0f, 188.0f + 28.0f, Colour(44, n), "no third slot");
    // Below each rank picture's id, its words ("QUEST RANK 4", "QUEST RANK 1") in small letters:
    // pixels of neither the picture's colour nor the road's behind it.
    const struct {
      float y;
      int32_t n;
    } slots[] = {{124.0f, 147}, {156.0f, 150}};
    for (const auto& slot : slots) {
      int letters = 0, picture = 0;
      for (int y = int(slot.y) + 19; y < int(slot.y) + 29; ++y)
        for (int x = 276 + 24; x < 276 + 104; ++x) {
          const testsupport::Rgb p = At(float(x), float(y));
          const bool own = Near(p, Colour(44, slot.n));
          picture += own;
          letters += !own && ((p.r > 220 && p.g > 220 && p.b > 220) || (p.r < 30 && p.g < 30 && p.b < 30));
        }
      EXPECT_GT(picture, 200) << "rank picture 44:" << slot.n << ", " << shot_;
      EXPECT_GT(letters, 60) << "the words of 44:" << slot.n << ", " << shot_;
    }
  }
}

}  // namespace
