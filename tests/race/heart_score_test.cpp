// Quest valuation, the balloon icons and the flying hearts.
#include <cmath>

#include "chara/chara.h"
#include "course/course.h"
#include "heart_fixture.h"
#include "race/testing.h"
#include "sound/sound.h"

namespace {

class HeartScore : public HeartFixture {
 protected:
  void SetUp() override {
    HeartFixture::SetUp();
    quest_work.calc_mode = 2;
  }
};

TEST_F(HeartScore, ValuationTurnsPointsIntoRankHeartsAndTicks) {
  struct Case {
    const char* what;
    int32_t points;
    int32_t crash, touch;  // the quest's crash record
    QuestValuationRule rule;
    int32_t rank, hearts, ticks;
  };
  const Case cases[] = {
      {"negative points give nothing", -50000, 0, 0, {}, 1, 0, 0},
      {"12 hearts are rank 2", 129999, 0, 0, {}, 2, 12, 12 * 20 / 7},
      {"the value by whole hearts drops the rest", 129999, 0, 0, {true, 0, false, false}, 2, 12, 34},
      {"45 hearts, rule A", 450000, 0, 0, {}, -1, -1, 128},
      {"45 hearts, rule B", 450000, 0, 0, {false, 0, false, true}, -1, -1, 95},
      {"a touch caps 45 hearts at rank 5", 450000, 0, 1, {}, 5, -1, 128},
      {"a crash caps 45 hearts at rank 3", 450000, 1, 0, {}, 3, 45, 128},
      {"a crash and touch cap at rank 1", 300000, 1, 1, {}, 1, 30, 85},
      {"rank 7 counts as 80 for the ticks", 850000, 0, 0, {true, 200000, true, false}, 7, -1, 80 * 20 / 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetHeartSystemForTest();
    quest_work.calc_mode = 2;
    quest_work.crash_count = c.crash;
    quest_work.touch_count = c.touch;
    quest_work.fail_count = c.crash + c.touch;
    disp_temp_heart_point = c.points;
    const int32_t h = (c.points > 0 ? c.points : 0) / 10000;
    const int32_t r = GetRankByHeartNumCVT(h);
    int64_t v = c.rule.whole_hearts ? int64_t(h) * 10000 : (c.points > 0 ? c.points : 0);
    if (r == 7) v += c.rule.rank7_bonus;
    const int32_t want_a = CalcHeartSpecialRateCVT(short(r), long(v)) / 10000;
    const int32_t a = HeartValueQuest(2, c.rule);
    EXPECT_EQ(a, want_a);
    if (c.hearts >= 0) {
      EXPECT_EQ(a, c.hearts);
    }
    if (c.rank >= 0) {
      EXPECT_EQ(rank_disp_rank, c.rank);
    }
    EXPECT_EQ(heart_se_count, c.ticks);
    EXPECT_EQ(rank_disp_count, 120);
    EXPECT_EQ(temp_heart_mode, 2);
    EXPECT_EQ(heart_value_calc, a * 10000);
  }
}

TEST_F(HeartScore, HeartsByRank) {
  const int32_t want[] = {0, 0, 12, 20, 30, 45, 60, 80};
  for (int r = 0; r < 8; ++r) EXPECT_EQ(GetHeartNumByRankCVT(r), want[r]) << r;
  EXPECT_EQ(GetHeartNumByRankCVT(-1), 0);
  EXPECT_EQ(quest_fail_points[kFailConvoy].contact, 666);
  EXPECT_EQ(quest_fail_points[kFailStar].car_crash, 0);
}

// The balloon: pop-up matrices, the announcement, the rank icon and the slide.
TEST_F(HeartScore, BalloonPopsUpAndScalesAboutItsEdge) {
  const D3DXMATRIX m0 = IconPopUpMatrix(0, 176.0f, -18.0f);
  EXPECT_FLOAT_EQ(m0._11, 1.890625f);
  EXPECT_FLOAT_EQ(m0._22, 0.0f);
  EXPECT_FLOAT_EQ(m0._41, 176.0f);
  EXPECT_FLOAT_EQ(m0._42, 18.0f);  // the local point (0, 64) at (176, 18)
  const D3DXMATRIX m5 = IconPopUpMatrix(5, 176.0f, -18.0f);
  EXPECT_FLOAT_EQ(m5._11, 0.0f);
  EXPECT_FLOAT_EQ(m5._22, 1.890625f);
  EXPECT_FLOAT_EQ(m5._42 + 64.0f * m5._22, 18.0f);
  const D3DXMATRIX m10 = IconPopUpMatrix(10, 176.0f, -18.0f);
  EXPECT_FLOAT_EQ(m10._11, 1.0f);
  EXPECT_FLOAT_EQ(m10._22, 1.0f);
  EXPECT_FLOAT_EQ(m10._42 - 64.0f, -160.0f);  // the local point (0, -64) at (176, -160)
}

TEST_F(HeartScore, OutOfRangeIconsAndBalloonsPopUpNothing) {
  const struct {
    long icon;
    int32_t balloon;
  } bad[] = {{0, 0}, {35, 0}, {-1, 0}, {4, 3}, {4, -1}};
  for (const auto& b : bad) {
    InitIconWork();
    set_icon_work(1, b.icon, b.balloon, 0, 10);
    EXPECT_EQ(icon_work.icon, 0) << b.icon << " " << b.balloon;
    EXPECT_EQ(icon_work.shown, 0);
  }
  set_icon_work(0, 4, 2, 30, -1);
  EXPECT_EQ(icon_work.icon, 4);
  EXPECT_EQ(icon_work.balloon, 2);
}

TEST_F(HeartScore, RankIconsAndBalloonsByRank) {
  const int32_t icon[] = {11, 11, 10, 9, 8, 7, 6, 5};
  for (int r = 0; r < 8; ++r) {
    set_icon_rank(r);
    EXPECT_EQ(icon_work.icon, icon[r]) << r;
    EXPECT_EQ(icon_work.balloon, r <= 2 ? 1 : 0) << r;
    EXPECT_EQ(icon_work.disp_time, 120);
    EXPECT_EQ(icon_work.shown, 1);
  }
}

TEST_F(HeartScore, QuestStartSlideRestsBelowRight) {
  Car().place.road = 0;
  set_icon_work(1, 4, 0, -1, -1);
  icon_work.icon_anim = 0;  // counts as shown without the sprite set
  ArmIconSlide(10, 0, 1);
  for (int i = 0; i < 12; ++i) ctrl_icon_work();
  EXPECT_NEAR(icon_work.pos_x, 197.6f, 1e-3f);
  EXPECT_NEAR(icon_work.pos_y, 151.8f, 1e-3f);
  EXPECT_EQ(icon_work.slide_count, 0);
  icon_work.icon_anim = -1;
}

// Flying hearts.
TEST_F(HeartScore, SixteenFlyingHeartsAtMost) {
  InitHeartGetWork();
  const _D3DVECTOR2 a{0.0f, 0.0f}, b{100.0f, 50.0f};
  for (int i = 0; i < 17; ++i) addHeartGet2(&a, &b, 2, 9, 1.0f, 0);
  EXPECT_EQ(heart_fly_live_num, 16);
  for (const HeartGetWork& h : heart_work) EXPECT_EQ(h.level, 6);  // looks clamped
  heart_fly_live_num = 1000;  // a count out of step visits the 16 records only
  calcHeartGet();
  heart_fly_live_num = 16;
  DestHeartGetWork();
  EXPECT_EQ(heart_fly_live_num, 0);
}

TEST_F(HeartScore, FlyingHeartPaths) {
  InitHeartGetWork();
  const _D3DVECTOR2 a{0.0f, 0.0f}, b{100.0f, 50.0f};
  addHeartGet2(&a, &b, 2, 5, 1.0f, 0);
  addHeartGet2(&a, &b, 0, 5, 1.0f, 0);
  EXPECT_FLOAT_EQ(heart_work[1].pos[0], 280.0f);
  EXPECT_FLOAT_EQ(heart_work[1].pos[1], 0.0f);
  // States 0, 1 and 2 lead to the flight; the flight's frames count from 0.
  for (int i = 0; i < 3 + 6; ++i) calcHeartGet();
  EXPECT_EQ(heart_work[0].frame, 6);
  EXPECT_FLOAT_EQ(heart_work[0].pos[0], 33.0f);  // frame 5
  EXPECT_FLOAT_EQ(heart_work[0].pos[1], 16.0f);
  const float y = heart_work[1].pos[1];
  EXPECT_FLOAT_EQ(heart_work[1].pos[0], (y - 100.0f) * (y - 100.0f) * 0.008f + 200.0f);
  DestHeartGetWork();
}

// The heart ring, scripted frames with the running kind's points set here.
TEST_F(HeartScore, RingColourHeartsAndStamp) {
  const struct {
    int32_t points;
    D3DCOLOR colour;
  } colours[] = {{0, 0xFFFFFFFF}, {50000, 0xFFFFFFFF}, {-140000, 0xFF7F7FFF}, {-280000, 0xFF0000FF},
                 {-900000, 0xFF0000FF}};
  for (const auto& c : colours) {
    InitHeartDriftRing();
    temp_heart_mode = 1;
    disp_temp_heart_point = c.points;
    ctrlHeartDrift();
    EXPECT_EQ(icon_work.color, c.colour) << c.points;
  }
  const struct {
    int32_t touch, crash;
    int shown;
  } caps[] = {{0, 0, 19}, {1, 0, 13}, {0, 1, 8}};
  for (const auto& c : caps) {
    InitHeartDriftRing();
    quest_work.touch_count = c.touch;
    quest_work.crash_count = c.crash;
    quest_work.fail_count = c.touch + c.crash;
    temp_heart_mode = 1;
    disp_temp_heart_point = 800000;
    now_disp_heart_drift_point = 800000;
    FlushSndQueue();
    sound::ClearRecords();
    ctrlHeartDrift();
    FlushSndQueue();
    int shown = 0;
    for (int k = 1; k < kRingHearts; ++k) shown += heart_drift_struct[k].shown;
    EXPECT_EQ(shown, c.shown) << c.touch << " " << c.crash;
    EXPECT_EQ(Count(0x10049), 1) << c.touch << " " << c.crash;
  }
  // The small hearts stand on the circle of radius 64 about the balloon's point.
  for (int k = 1; k <= 8; ++k) {
    const float dx = heart_drift_struct[k].x - icon_work.pos_x, dy = heart_drift_struct[k].y + icon_work.pos_y;
    EXPECT_NEAR(dx * dx + dy * dy, 64.0f * 64.0f, 0.5f) << k;
  }
  // With no camera view above 1 the head point is fixed.
  EXPECT_FLOAT_EQ(girl_head_pos[0], 234.0f);
  EXPECT_FLOAT_EQ(girl_head_pos[1], 108.0f);
  // The finish: more than 6 hearts fly off, and the ring is idle the frame after.
  InitHeartGetWork();
  heart_drift_all_num = 9;
  temp_heart_mode = 2;
  ctrlHeartDrift();
  EXPECT_EQ(heart_fly_live_num, 9);  // the base heart and 8 small ones
  EXPECT_EQ(temp_heart_mode, 0);
  EXPECT_FLOAT_EQ(heart_work[0].speed, 20 * 0.3f + 0.5f);
  EXPECT_FLOAT_EQ(heart_work[0].target[0], 280.0f);
  EXPECT_EQ(heart_work[1].path, 2);
  DestHeartGetWork();
  // The stamp slides in over 30 frames.
  EXPECT_EQ(RankStampX(120), -156);
  EXPECT_EQ(RankStampX(91), 215);
  EXPECT_EQ(RankStampX(90), 228);
  EXPECT_EQ(RankStampX(1), 228);
  EXPECT_EQ(rank_dsp[0], rank_dsp[1]);
}

// Behind the first two camera views the head point is fixed; from the others it is the selected
// car kind's head place in the car's frame, seen by the camera (here the world's own axes, the car
// moved to (1, 0, -10), 400 design pixels a unit at depth 1).
TEST_F(HeartScore, TheHeadPointIsFixedOrTheCarKindsHeadPlaceProjected) {
  const tgaEvWorkCamera saved = evwork_camera;
  _D3DMATRIX unit{};
  unit._11 = unit._22 = unit._33 = unit._44 = 1.0f;
  evwork_camera.view = unit;
  evwork_camera.proj_scale = 400.0f;
  Car().disp_matrix = unit;
  Car().disp_matrix._41 = 1.0f;
  Car().disp_matrix._43 = -10.0f;
  const struct {
    int8_t view;
    int32_t kind;
    float x, y;
  } cases[] = {
      {0, 4, 234.0f, 108.0f},
      {1, 4, 234.0f, 108.0f},
      {2, 4, 1.345f * 400.0f / 9.554f, -1.376f * 400.0f / 9.554f},
      {5, 0, 1.345f * 400.0f / 9.93f, -1.29f * 400.0f / 9.93f},
      {2, -1, 234.0f, 108.0f},  // no car chosen yet
      {2, 10, 234.0f, 108.0f},  // outside the table
  };
  for (const auto& c : cases) {
    evwork_camera.view_no = c.view;
    SetSelCarKind(c.kind);
    ctrlHeartDrift();
    EXPECT_NEAR(girl_head_pos[0], c.x, 0.01f) << int(c.view) << " " << c.kind;
    EXPECT_NEAR(girl_head_pos[1], c.y, 0.01f) << int(c.view) << " " << c.kind;
  }
  SetSelCarKind(-1);
  evwork_camera = saved;
}

// The announcement's icon change asks the heroine for her look at the balloon, once.
TEST_F(HeartScore, TheQuestIconAsksTheHeroinesMotionOnce) {
  evwork_rob[1].req_mot = -1;
  set_icon_work(0, 4, 2, 30, -1);
  icon_work.icon_anim = 0;
  int asked_at = -1;
  for (int i = 0; i < 120; ++i) {
    ctrl_icon_work();
    if (evwork_rob[1].req_mot != -1) {
      EXPECT_EQ(asked_at, -1) << "asked again at frame " << i;
      EXPECT_EQ(evwork_rob[1].req_mot, 0x25000C);
      asked_at = i;
      evwork_rob[1].req_mot = -1;
    }
  }
  EXPECT_EQ(asked_at, 50);
  icon_work.icon_anim = -1;
}

TEST_F(HeartScore, NewWholeHeartQueuesTheGainSoundAndAFlyingHeart) {
  InitHeartDriftRing();
  InitHeartGetWork();
  temp_heart_mode = 1;
  disp_temp_heart_point = 0;
  ctrlHeartDrift();
  sound::ClearRecords();
  disp_temp_heart_point = 10000;
  ctrlHeartDrift();
  FlushSndQueue();
  EXPECT_EQ(Count(0x10048), 1);
  EXPECT_EQ(heart_fly_live_num, 1);
  EXPECT_FLOAT_EQ(heart_work[0].start[0], 234.0f);
  EXPECT_EQ(quest_work.heart_hold, 20);
  // A fall of less than a whole heart resets the base heart's look.
  disp_temp_heart_point = 5000;
  ctrlHeartDrift();
  EXPECT_EQ(heart_drift_struct[0].level, 1);
  DestHeartGetWork();
  DestHeartDriftRing();
}

TEST_F(HeartScore, ResultPanelRollsTheQuestRanksThenTheStageRank) {
  Car().place.stage = 0;
  Car().place.road = 1;
  const int32_t level = GetNowStageLevel(0);
  ASSERT_GE(level, 0);
  ASSERT_LT(level, 4);
  QuestSpecialRecord& r = quest_special_record[level];
  const struct {
    int32_t rank1;
    uint32_t second_sound;  // at 240; 0: none
  } cases[] = {{3, 0x10059}, {-1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rank1);
    r.rank[0] = 6;
    r.rank[1] = c.rank1;
    r.heart[0] = 45;
    r.heart[1] = 12;
    r.rank_sum = 9;
    r.quest_num = 2;
    quest_work.quest_index = 2;
    haert_result_disp_count = 0;
    std::vector<std::pair<int, uint32_t>> sounds;
    for (int n = 1; n <= 420; ++n) {
      sound::ClearRecords();
      dispHeartBKResult();
      FlushSndQueue();
      for (uint32_t code : sound::QueuedCodes()) sounds.push_back({n, code});
      Advance(1);
    }
    std::vector<std::pair<int, uint32_t>> want = {{120, 0x10057}, {180, 0x10058}};
    if (c.second_sound) want.push_back({240, c.second_sound});
    want.push_back({420, 0x10059});  // average rank 4
    EXPECT_EQ(sounds, want);
  }
  // No panel on the course road.
  Car().place.road = 0;
  haert_result_disp_count = 0;
  dispHeartBKResult();
  EXPECT_EQ(haert_result_disp_count, 0);
  EXPECT_EQ(isSpecialQuest(15), 0);
  EXPECT_EQ(isSpecialQuest(-1), 0);
}

TEST_F(HeartScore, LinePlatesWaitForBothLinesAndArePlacedOnFirstDraw) {
  HeartLineStruct start{}, end{};
  start.len = end.len = 10;
  start.ofs[1] = end.ofs[1] = 3.0f;
  quest_work.start_line = &start;
  quest_work.end_line = nullptr;
  draw_quest_section();
  EXPECT_EQ(start.searched, 0);  // one line unset: nothing placed or drawn
  quest_work.end_line = &end;
  draw_quest_section();
  EXPECT_EQ(start.searched, 1);
  EXPECT_EQ(end.searched, 1);
  EXPECT_FLOAT_EQ(start.ofs[1], 0.0f);
  quest_work.start_line = quest_work.end_line = nullptr;
}

// Without the sprite sets loaded the balloon's list ids are -1; a stand-in id keeps it running.
TEST_F(HeartScore, AnnouncementThenQuestIconAndRankIconLifetime) {
  set_icon_work(0, 4, 2, 30, -1);
  icon_work.icon_anim = 0;
  for (int i = 0; i < 50; ++i) ctrl_icon_work();
  EXPECT_EQ(icon_work.count, 50);
  EXPECT_EQ(icon_work.shown, 0);  // still the generic icon
  ctrl_icon_work();
  EXPECT_EQ(icon_work.shown, 1);
  EXPECT_EQ(icon_work.icon, 4);
  EXPECT_EQ(icon_work.count, 0);

  set_icon_rank(3);
  icon_work.icon_anim = 0;
  for (int i = 0; i < 11 + 119; ++i) ctrl_icon_work();
  EXPECT_EQ(icon_work.icon, 9);  // shown through the pop-up and 120 frames
  ctrl_icon_work();
  EXPECT_EQ(icon_work.icon, 0);  // then gone
  EXPECT_EQ(icon_work.icon_anim, -1);
}

}  // namespace
