// The ranking screen's start on its own: the plate row of the last stage (a stage number outside
// the tables takes row 0), the renewed stages and their branch marks, the plate kinds, the heart
// mode's hearts and a versus result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/mode.h"
#include "course/course.h"
#include "course/testing.h"
#include "race/race.h"
#include "race/testing.h"
#include "select/ranking_screen.h"
#include "sprite/sprani.h"
#include "testsupport/game_reset.h"
#include "traffic/traffic.h"

namespace {

// Route 5 (forks 1, 0, 1, 0) passes stage places 0, 2, 4, 8, 12: goal 2.
constexpr int32_t kRoute5Places[5] = {0, 2, 4, 8, 12};

class RankingScreen : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetGameForTest();
    defaultrankingdata();
    rank_ctrl = RankCtrl();
    std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
    std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
    SetGameMode(0);
    SetGameVer(0);
    SetGoalTimeForTest(200000, 0x11);
    for (int32_t l = 0; l < 5; ++l) SetStageRecordForTest(l, kRoute5Places[l]);
    evwork_sel.mission = 1;
    evwork_sel.ability = 0;
    Unique(3);
  }
  void TearDown() override {
    Ranking_Dest(nullptr);
    SetStageUniqueForTest(nullptr, 0);
    std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
    rank_ctrl = RankCtrl();
    defaultrankingdata();
    testsupport::ResetGameForTest();
  }
  // Every stage place's unique number `u`, place 12 (the goal) `last`.
  void Unique(int32_t u, int32_t last = -100) {
    unique_.assign(15, u);
    if (last != -100) unique_[12] = last;
    SetStageUniqueForTest(unique_.data(), int32_t(unique_.size()));
  }
  // A new ghost record of level `level` that nothing stored beats.
  static void Renewed(int32_t level) {
    GhostCarStageData& r = ghost_car_rec_data[level];
    std::memcpy(r.magic, "QHOT", 4);
    r.stream_len = 20;
    r.lap_time = 30000;
    r.stage = uint8_t(kRoute5Places[level]);
  }
  std::string Init() {
    testing::internal::CaptureStdout();
    Ranking_Init(nullptr);
    return testing::internal::GetCapturedStdout();
  }
  std::vector<int32_t> unique_;
};

TEST_F(RankingScreen, TheLastStagePicksThePlateRowAndANumberOutsideTheTablesRow0) {
  const struct {
    int32_t last;
    uint32_t plate_set;
    bool line;
  } cases[] = {{3, 55, false}, {12, 57, false}, {28, 59, false}, {29, 55, false}, {30, 55, true},
               {-1, 55, true}, {1000000, 55, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    defaultrankingdata();
    Unique(3, c.last);
    const std::string out = Init();
    EXPECT_EQ(rank_ctrl.last_stage, c.last);
    EXPECT_EQ(rank_ctrl.plate_kind, 0);
    EXPECT_EQ(uint32_t(rank_ctrl.plate_anim), RankAni(c.plate_set, 1));
    EXPECT_EQ(out.find("outside 0-29") != std::string::npos, c.line) << out;
    Ranking_Dest(nullptr);
  }
}

TEST_F(RankingScreen, RenewedStagesGetTheirBranchMarksAndANumberOutsideTheTablesIsLeftOut) {
  // Levels 1 and 4 renewed: the fork after level 1 led to the lower place (mark 1), level 4 is the
  // last (mark 2).
  Unique(7);
  Renewed(1);
  Renewed(4);
  Init();
  ASSERT_EQ(rank_ctrl.renewed_count, 2);
  EXPECT_EQ(rank_ctrl.renewed_stage[0], 7);
  EXPECT_EQ(rank_ctrl.renewed_mark[0], 1);
  EXPECT_EQ(rank_ctrl.renewed_stage[1], 7);
  EXPECT_EQ(rank_ctrl.renewed_mark[1], 2);
  EXPECT_EQ(rank_ctrl.ghost_result[1], 0);
  EXPECT_EQ(rank_ctrl.ghost_result[0], 2);
  Ranking_Dest(nullptr);

  // Level 0 renewed (the fork after it led higher: mark 0); a stage numbered 40 is left out.
  std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
  defaultrankingdata();
  unique_.assign(15, 7);
  unique_[kRoute5Places[2]] = 40;
  SetStageUniqueForTest(unique_.data(), 15);
  Renewed(0);
  Renewed(2);
  Init();
  ASSERT_EQ(rank_ctrl.renewed_count, 1);
  EXPECT_EQ(rank_ctrl.renewed_stage[0], 7);
  EXPECT_EQ(rank_ctrl.renewed_mark[0], 0);
}

TEST_F(RankingScreen, PlateKindsByPlaceAndUnrankedResults) {
  const struct {
    int32_t goal_time;
    bool renewed;
    int32_t place, kind;
  } cases[] = {
      {200000, false, 0, 0},        // better than every default entry
      {290000, false, -1, 4},       // equal to the defaults: not ranked
      {290000, true, -1, 5},        // not ranked, but a ghost record renewed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.goal_time);
    defaultrankingdata();
    std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
    if (c.renewed) Renewed(0);
    SetGoalTimeForTest(c.goal_time, 0x11);
    Init();
    EXPECT_EQ(rank_ctrl.new_place, c.place);
    EXPECT_EQ(rank_ctrl.plate_kind, c.kind);
    const RankingPlate& mine = ranking_player_plate();
    EXPECT_EQ(&mine == &rank_ctrl.plate[5], c.place < 0);
    EXPECT_EQ(std::string(mine.name), "     ");
    EXPECT_EQ(mine.time, uint32_t(c.goal_time));
    EXPECT_EQ(mine.transmission, 1);
    EXPECT_EQ(std::string(save_name_data), "0000");
    Ranking_Dest(nullptr);
  }
  // Places 3 and 4 share kind 3: three entries better than the defaults go first.
  defaultrankingdata();
  RankNode better{};
  better.time = 100000;
  better.route = 5;
  int32_t place = -1;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(insert_ranking_new_data(1, &better, &place, 0, 0, 2, 1, 0), 0);
  SetGoalTimeForTest(200000, 0x11);
  Init();
  EXPECT_EQ(rank_ctrl.new_place, 3);
  EXPECT_EQ(rank_ctrl.plate_kind, 3);
}

TEST_F(RankingScreen, HeartModeTakesWholeHeartsAndAVersusResultShowsNothing) {
  SetGameMode(2);
  AddHeartPoint(-GetTrueHeartValue() + 3019999);  // 301 hearts and a part of one
  Init();
  EXPECT_EQ(rank_ctrl.new_place, 0);
  EXPECT_EQ(rank_ctrl.plate[0].hearts, 301);
  EXPECT_EQ(rank_ctrl.disp_type, 5);
  EXPECT_EQ(get_questmode_ranking_data(0, 2, 0).hearts, 301);
  EXPECT_EQ(is_end_ranking_event(), 0);
  AddHeartPoint(-GetTrueHeartValue());
  Ranking_Dest(nullptr);

  // Versus: nothing inserted, finished at once.
  defaultrankingdata();
  SetGameMode(3);
  Init();
  EXPECT_EQ(is_end_ranking_event(), 1);
  EXPECT_EQ(rank_ctrl.new_place, -1);
  EXPECT_EQ(get_pralixmode_ranking_data(0, 2, 0).score, 100000u);
  Ranking_Ctrl(nullptr);
  EXPECT_EQ(name_progress, 0);
}

// The entry's drawing, by the frame recorder: a move scrolls the wheel through four frames
// before it rests on 5 i; entered characters (a blank not drawn) at their places; the seconds
// left at (560, 36).
TEST_F(RankingScreen, TheEntryDrawsTheWheelScrollTheCharactersAndTheSecondsLeft) {
  rank_ctrl.plate_kind = 4;
  std::memset(&name_entry, 0, sizeof name_entry);
  name_entry.active = 1;
  name_entry.timer = 1799;
  name_entry.chars[0] = 25;  // "Z"
  name_entry.chars[1] = kEntryBlank;
  name_entry.count = 2;
  name_entry.cur = 0;  // moved back from "B" to "A"
  name_entry.scroll = 4;
  name_entry.scroll_dir = -1;
  name_entry.cursor_anim = name_entry.marker_anim = name_entry.guide_anim = -1;
  sprani_record_draws(true);
  std::vector<long> wheel;
  for (int f = 0; f < 6; ++f) {
    sprani_clear_recorded_draws();
    disp_name_entry();
    for (const SpraniDrawRecord& r : sprani_recorded_draws())
      if (r.id == kNameWheel) wheel.push_back(r.frame);
  }
  EXPECT_EQ(wheel, (std::vector<long>{4, 3, 2, 1, 0, 0}));
  std::vector<std::vector<float>> letters, seconds;
  for (const SpraniDrawRecord& r : sprani_recorded_draws()) {
    if (r.id == kNameLetter) letters.push_back({r.x, r.y, float(r.frame)});
    if (r.id == RankAni(44, 193)) seconds.push_back({r.x, r.y, float(r.frame)});
  }
  sprani_record_draws(false);
  EXPECT_EQ(letters, (std::vector<std::vector<float>>{{93, 256, 25}}));
  ASSERT_EQ(seconds.size(), 2u);
  EXPECT_EQ(seconds[0], (std::vector<float>{560, 36, 2}));
  EXPECT_EQ(seconds[1], (std::vector<float>{576, 36, 9}));
  // Wrapping forward past the end mark: from "~" (frame 245) to "A".
  name_entry.cur = 0;
  name_entry.scroll = 4;
  name_entry.scroll_dir = 1;
  sprani_record_draws(true);
  disp_name_entry();
  long first = -1;
  for (const SpraniDrawRecord& r : sprani_recorded_draws())
    if (r.id == kNameWheel) first = r.frame;
  sprani_record_draws(false);
  EXPECT_EQ(first, 246);
  name_entry.active = 0;
}

}  // namespace
