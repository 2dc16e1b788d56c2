// The attract demos frame by frame in the attract loop over the boot tree (with the loading-car
// sets): behaviour 24's replay kinds, loading pictures, loading steps, tasks, timers and music;
// the operator's replay selection and its caption; behaviour 25's ranking pages, fade and credit
// caption (attract step 3) and the versus demo of four machines (step 4).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cabinet/credit.h"
#include "car/car_work.h"
#include "course/course.h"
#include "race/testing.h"
#include "select/ranking_disp.h"
#include "tests/core/mode_flow_fixture.h"

namespace {

class AdvFlow : public AttractFlow {
 protected:
  void TearDown() override {
    sprani_record_draws(false);
    AttractFlow::TearDown();
    ResetAdvForTest();
  }
  // A board past its notice, the boot tree with the loading-car sets, the loop up to the TITLE
  // screen before step 2.
  void Boot(int32_t cabinet) {
    ASSERT_TRUE(platform::TouchNoFollow(MarkerPath()));
    testsupport::BootTreeOptions tree;
    tree.extra_animation_sets = {62, 63, 64, 65, 66};
    Start(0, tree);
    px2_config.CabinetType = cabinet;
    ASSERT_TRUE(RunUntil([this] { return VisitOf(MODE_TITLE, 2); }, 5000));
  }
  // Until the demo of attract step `step` has opened its slot.
  bool RunUntilDemo(int32_t step, int limit = 12000) {
    return RunUntil([this, step] { return VisitOf(MODE_ADVERTISE, step) && CheckEventOpen(EV_ADV) == 2; }, limit);
  }
  bool RunUntilRunning(int limit = 2000) {
    return RunUntil([] { return GetAdvDemoViewForTest().progress == 22; }, limit);
  }
  // One frame with a switch of the shift levers (player byte 1) or the view button (player 0) held.
  void Press(int player, uint8_t bit) {
    board_->sw[player][0] = bit;
    Frame();
    board_->sw[player][0] = 0;
    Frame();
  }
  static std::vector<long> CaptionFrames() {
    std::vector<long> f;
    for (const SpraniDrawRecord& r : sprani_recorded_draws())
      if (r.id == 0x32000C) f.push_back(r.frame);
    return f;
  }
  static bool Listed(uint32_t id, uint32_t prio) {
    for (int s = 0; s < kSpraniSlots; ++s) {
      const TAG_sprani_node& n = sprani_list[prio][s];
      if (n.in_use && n.id == id) return true;
    }
    return false;
  }
};

TEST_F(AdvFlow, TheGhostReplayShowsItsLoadingPicturesThenRunsItsTasksFor4690FramesAndFadesItsMusic) {
  Boot(2);
  SetAdvSousaType(1);  // the next kind is the ghost replay
  ASSERT_TRUE(RunUntilDemo(2));
  AdvDemoView v = GetAdvDemoViewForTest();
  EXPECT_EQ(v.sousa_type, 2);
  EXPECT_EQ(GetGameMode(), 0);
  ASSERT_EQ(GetAdvLoad(), 0);
  EXPECT_EQ(v.picture, 0x420001u);  // loading_car_tbl row 0
  EXPECT_EQ(v.pictures_max, 1);
  int frames = 0, follow_up_at = -1;
  while (GetAdvDemoViewForTest().progress != 22 && frames < 1000) {
    Frame();
    ++frames;
    if (follow_up_at < 0 && GetAdvDemoViewForTest().picture == 0x420000u) follow_up_at = frames;
  }
  // Each sample picture plays 150 frames: the demo runs once the second one has ended.
  EXPECT_GE(follow_up_at, 149);
  EXPECT_LE(follow_up_at, 152);
  EXPECT_GE(frames, 299);
  EXPECT_LE(frames, 304);
  EXPECT_EQ(GetAdvDemoViewForTest().picture, 0u);
  EXPECT_GE(GetCtrlTimer(), 4688);
  EXPECT_LE(GetCtrlTimer(), 4690);
  for (EventID id : {EventID(EV_CAR01), EventID(EV_CAR01 + 3), EventID(EV_OBSERVER), EventID(EV_CAMERA),
                     EventID(EV_AREA), EventID(EV_SKY), EventID(EV_PART_EFC), EventID(EV_SCN_EFC),
                     EventID(EV_ROB01), EventID(363)})
    EXPECT_NE(CheckEventOpen(id), 0) << id;
  EXPECT_EQ(CheckEventOpen(364), 0);  // behaviour 24 opens no flag man
  EXPECT_EQ(GetPettyAutoSceneList(), 16);
  EXPECT_FALSE(Listed(0x330001, 1));  // the loading base is gone while the replay runs
  ASSERT_TRUE(RunUntil([] { return GetCtrlTimer() <= 119; }, 5000));
  EXPECT_TRUE(sound::MusicCalled("adxSetVolume 0 0.000 120"));
  ASSERT_TRUE(RunUntil([this] { return VisitOf(MODE_ADVERTISE, 3); }, 300));
  EXPECT_TRUE(sound::MusicCalled("adxStop 0"));
  EXPECT_EQ(GetADVData(), nullptr);
}

TEST_F(AdvFlow, AVersusReplayRuns2750FramesAndTheCarsAreRankedOnceTheyRun) {
  Boot(2);  // from the start kind 2 the next on this cabinet is the versus replay 3
  ASSERT_TRUE(RunUntilDemo(2));
  EXPECT_EQ(GetAdvDemoViewForTest().sousa_type, 3);
  EXPECT_EQ(GetGameMode(), 3);
  ASSERT_TRUE(RunUntilRunning());
  EXPECT_GE(GetCtrlTimer(), 2745);
  EXPECT_LE(GetCtrlTimer(), 2750);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(CheckEventOpen(EventID(EV_CAR01 + i)), 2) << i;
  EXPECT_EQ(GetPettyAutoSceneList(), 17);
}

// The first press of a shift lever only shows the caption; then the levers step the stage (wrapping
// and toggling the course set) and the view button the setting pair; the caption's five frames
// follow. The next demo takes the chosen stage and course set.
TEST_F(AdvFlow, TheReplaySelectionStepsOnTheLeversAndTheViewButtonAndTheNextDemoTakesIt) {
  Boot(0);
  ASSERT_TRUE(RunUntilDemo(2));
  ASSERT_TRUE(RunUntilRunning());
  sprani_record_draws(true);
  draw_ = true;  // the caption is drawn by the demo's Disp
  Frame();
  EXPECT_TRUE(CaptionFrames().empty());
  Press(1, 0x20);  // shift up: the caption only
  EXPECT_EQ(GetAdvDemoViewForTest().replay_disp, 1);
  EXPECT_EQ(AdvReplaySelectIsEnable(), 0);
  sprani_clear_recorded_draws();
  Frame();
  EXPECT_EQ(CaptionFrames(), (std::vector<long>{0, GetAdvStage() + 10, 25, 28, 30}));
  Press(1, 0x20);
  EXPECT_EQ(GetAdvReplaySelectStage(), 1);
  EXPECT_EQ(AdvReplaySelectIsEnable(), 1);
  for (int i = 0; i < 2; ++i) Press(1, 0x10);  // shift down twice: 0, then 14 of the other set
  AdvDemoView v = GetAdvDemoViewForTest();
  EXPECT_EQ(v.replay_stage, 14);
  EXPECT_EQ(v.replay_version, 1);
  Press(1, 0x20);  // back over the end: 0 of the first set
  EXPECT_EQ(GetAdvDemoViewForTest().replay_stage, 0);
  EXPECT_EQ(GetAdvDemoViewForTest().replay_version, 0);
  Press(1, 0x10);
  Press(0, 0x10);  // the view button: setting pair 3 wraps to 0
  EXPECT_EQ(GetAdvDemoViewForTest().replay_misset, 0);
  EXPECT_EQ(GetAdvReplaySelectMission(), 0);
  EXPECT_EQ(GetAdvReplaySelectSetting(), 0);
  sprani_clear_recorded_draws();
  Frame();
  EXPECT_EQ(CaptionFrames(), (std::vector<long>{0, 24, 26, 27, 29}));
  draw_ = false;
  // Step 3 replays the chosen stage of course set 1.
  ASSERT_TRUE(RunUntilDemo(3, 6000));
  EXPECT_EQ(GetGameVer(), 1u);
  EXPECT_EQ(GetWarpDestStage(), 14);
}

TEST_F(AdvFlow, TheTimeAttackReplayShowsItsRankingPagesFadesOutAndShowsTheCreditCostWhileLoading) {
  Boot(1);
  px2_config.OperationType = 0;
  px2_config.ContinuousMode = 1;
  InitAdvRankDispTbl();
  SetAdvRankingGameMode(0);  // a time-attack game was played: its page comes first
  ASSERT_TRUE(RunUntil([this] { return VisitOf(MODE_ADVERTISE, 3); }, 12000));
  sprani_record_draws(true);
  ASSERT_TRUE(RunUntil([] { return CheckEventOpen(EV_ADV) == 2 && GetAdvDemoViewForTest().pictures_shown == 1; }, 400));
  draw_ = true;
  Frame();
  draw_ = false;
  const int32_t cost = GetCreditOperation() == 1 ? 0 : GetCreditCost(0) + GetCreditCost(2);
  bool caption = false;
  for (const SpraniDrawRecord& r : sprani_recorded_draws()) caption |= r.id == 0x320001 && r.frame == cost;
  EXPECT_TRUE(caption);
  sprani_record_draws(false);
  ASSERT_TRUE(RunUntilRunning());
  ASSERT_TRUE(RunUntil([] { return GetCtrlTimer() == 2399; }, 400));
  EXPECT_EQ(rank_ctrl.game_mode, 0);  // row 2 of the table: time attack, course set 0
  EXPECT_EQ(rank_ctrl.goal, 0);
  Press(1, 0x20);
  EXPECT_EQ(GetAdvDemoViewForTest().goal_route, 1);
  for (int i = 0; i < 2; ++i) Press(1, 0x10);
  EXPECT_EQ(GetAdvDemoViewForTest().goal_route, 4);  // 1, 0, then round to 4
  Press(0, 0x10);
  EXPECT_EQ(GetAdvDemoViewForTest().ranking_row, 3);
  ASSERT_TRUE(RunUntil([] { return GetCtrlTimer() <= 59; }, 2500));
  EXPECT_TRUE(sound::MusicCalled("adxSetVolume 0 0.000 60"));
  ASSERT_TRUE(RunUntil([] { return GetCtrlTimer() <= 1; }, 100));
  EXPECT_NEAR(GetAdvDemoViewForTest().fade_alpha, 59.0f / 60.0f, 0.02f);
  ASSERT_TRUE(RunUntil([this] { return VisitOf(MODE_ADVERTISE, 4); }, 100));
  EXPECT_EQ(GetAdvDemoViewForTest().fade_alpha, 0.0f);
}

TEST_F(AdvFlow, TheVersusDemoOfFourMachinesRanksItsFourCarsAndShowsTheBannerAtT2400) {
  Boot(1);
  px2_config.TotalMachine = 4;
  px2_config.LinkId = 1;
  ASSERT_TRUE(RunUntil([this] { return VisitOf(MODE_ADVERTISE, 4) && CheckEventOpen(EV_ADV) == 2; }, 12000));
  const int32_t row = GetAdvRankingDispRow();
  ASSERT_TRUE(RunUntilRunning());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(CheckEventOpen(EventID(EV_CAR01 + i)), 2) << i;
  EXPECT_EQ(GetStartUpStagePlaceNum(), 1);
  EXPECT_EQ(CheckEventOpen(364), 0);  // the flag man stands only at start-up place 0
  // Every node has its rank, and a node not among the cars none.
  std::vector<int32_t> ranks;
  for (int32_t node = 0; node < 4; ++node) ranks.push_back(GetVsDemoRank(node));
  std::sort(ranks.begin(), ranks.end());
  EXPECT_EQ(ranks, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(GetVsDemoRank(9), 4);
  ASSERT_TRUE(RunUntil([] { return GetCtrlTimer() == 2399; }, 400));
  EXPECT_TRUE(Listed(0x320005, 9));
  ASSERT_TRUE(RunUntil([this] { return GetCurrentMode() == MODE_INFO; }, 2500));
  EXPECT_EQ(GetAdvRankingDispRow(), (row + 1) % 12);
}

}  // namespace
