// The screens after a race: the give-up question, the goal screen of the three single-cabinet
// game modes with its lap table and score, the time-up screen, the heart-mode rank screens, the
// continue count-down and the game-over banner. The mode, the control timer, the give-up state,
// the referee's records and the score are put in place by the test; each frame runs the task's
// Ctrl and Disp through the frame recorder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/testing.h"
#include "race/race.h"
#include "race/testing.h"
#include "tests/race/navi_pub_fixture.h"
#include "testsupport/frame_2d.h"
#include "traffic/traffic.h"

using testsupport::Drawn2D;
using testsupport::SpraniId;

namespace {

// The ids serve two kinds of lookup. `out_.Of(id)` gives what the captured frame drew, with frame
// number and position, while `Running(id)` gives animation nodes, whose matrix, priority and end
// flag can be read.
constexpr uint32_t kQuestion = 0x2C00BF, kGoalBanner = 0x2C0010, kTimeUpBanner = 0x2C0013;
constexpr uint32_t kGameOverBanner = 0x2C0012, kScorePanel = 0x2C00B5, kTimePanel = 0x2C00B6;
constexpr uint32_t kHeader = 0x2C0014, kPlate = 0x2C004E, kMark = 0x2C00BE;
constexpr uint32_t kBar = 0x3004A;

// The fixture drives the task one frame at a time against global state. Those globals outlive a
// test, so both SetUp and TearDown put them back; a further global changed by a test needs the
// same care unless the base fixture resets it.
class GADispPubTest : public NaviPubTest {
 protected:
  void SetUp() override {
    NaviPubTest::SetUp();
    // Zeroed ghost data carries no "QHOT" mark, so no level starts with a recorded or stored run
    // until a test calls GhostLevel.
    std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
    std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
    std::memset(quest_special_record, 0, sizeof quest_special_record);
    heart_value_calc = 0;
    SetStageClearFlagsForTest(0);
    for (int32_t l = 0; l < 15; ++l) {
      // With -1 in each of the fifteen levels, a test that wants a plate beside a lap row has to
      // set a stage record itself.
      SetStageRecordForTest(l, -1);
      SetKeepLapTimeForTest(l, 0);
    }
    SetGiveUpStateForTest(0, 0, 0);
    GADispPub_Init(nullptr);
  }
  void TearDown() override {
    GADispPub_Dest(nullptr);
    std::memset(quest_special_record, 0, sizeof quest_special_record);
    heart_value_calc = 0;
    SetStageClearFlagsForTest(0);
    SetGameOverState(0);
    SetGiveUpStateForTest(0, 0, 0);
    // Written before the base TearDown runs, while `pl_` is still the fixture's to use.
    pl_->stage_progress = 0.0f;
    NaviPubTest::TearDown();
  }
  // One frame of the task: Ctrl, then Disp, both between Begin and Capture so that their drawing
  // lands in the recorder. The sound queue is flushed last, so sounds asked for in this frame can
  // be counted right after the call. The result refers to `out_` itself, so the next call replaces
  // its contents.
  const testsupport::Frame2D& Screen() {
    out_.Begin();
    GADispPub_Ctrl(nullptr);
    GADispPub_Disp(nullptr);
    out_.Capture();
    FlushSndQueue();
    return out_;
  }
  // Frames until the lap table lets the control timer go (at most `limit`); answers how many.
  int ScreenWhileHeld(int limit) {
    // The timer is set to 1000 before each frame, so reading 180 afterwards proves that the table
    // wrote it in that very frame. The frame that breaks the loop has already run but is not
    // counted, and its screen stays in `out_` for the caller to inspect. If the hold never ends
    // the answer is `limit`.
    int n = 0;
    for (; n < limit; ++n) {
      SetCtrlTimer(1000);
      Screen();
      if (GetCtrlTimer() != 180) break;
    }
    return n;
  }
  // Counts all requests since the records were last cleared, which lets a test run several frames
  // and still prove that a sound was asked for once.
  static int Requested(uint32_t code) {
    int n = 0;
    for (uint32_t c : sound::RequestedCodes()) n += c == code ? 1 : 0;
    return n;
  }
  // In this row-vector matrix layout the translation is in the fourth row, so `_41` is x and `_42`
  // is y.
  static float RunningX(const TAG_sprani_node* n) { return n->matrix._41; }
  static float RunningY(const TAG_sprani_node* n) { return n->matrix._42; }
  // A level whose recorded run beat (or did not beat) the stored ghost of its stage.
  static void GhostLevel(int32_t level, int32_t lap, int32_t stored) {
    // Both entries need the mark and the stage number to be compared. The stored run goes in slot
    // 0, matching the recorded run's fork 0. A lap of 50000 against a stored 60000 counts as a
    // record; 50004 against 40000 does not.
    GhostCarStageData& r = ghost_car_rec_data[level];
    std::memcpy(r.magic, "QHOT", 4);
    r.stream_len = 16;
    r.stage = uint8_t(level);
    r.fork = 0;
    r.lap_time = lap;
    GhostCarStageData& s = ghost_car_play_data[level][0];
    std::memcpy(s.magic, "QHOT", 4);
    s.stage = uint8_t(level);
    s.lap_time = stored;
  }
};

// ---------------------------------------------------------------------------------------------
// The give-up question
// ---------------------------------------------------------------------------------------------

TEST_F(GADispPubTest, GiveUpQuestionFrameBySubModeAndAnswer) {
  Mode(MODE_GIVEUP);
  SetCtrlTimer(300);
  struct Case {
    int32_t yes;
    int8_t sub, timer;
    int32_t frame;  // -1 not drawn
    bool seconds;
  };
  // The answer shifts the frame by 30: at sub 2, timer 29, yes gives 209 and no gives 239. One
  // tick later, at timer 30, the yes picture moves on to 210 but the seconds are gone. Subs 4 and
  // -1 lie outside the question and draw neither picture nor seconds.
  const Case cases[] = {
      {0, 0, 5, 6, false},   {1, 1, 0, 31, true},  {0, 1, 10, 131, true}, {1, 2, 29, 209, true},
      {0, 2, 29, 239, true}, {1, 2, 30, 210, false}, {1, 3, 15, 90, false}, {0, 3, 15, 120, false},
      {0, 4, 3, -1, false},  {1, -1, 3, -1, false},
  };
  for (const Case& c : cases) {
    SetGiveUpStateForTest(c.yes, c.sub, c.timer);
    Screen();
    const std::vector<Drawn2D> q = out_.Of(kQuestion);
    bool at_550 = false;
    // The seconds are recognised by their place alone, whatever id they are drawn with. Exact
    // float comparison works here because 550 and 68 are represented exactly.
    for (const Drawn2D& d : out_.draws()) at_550 = at_550 || (d.x == 550.0f && d.y == 68.0f);
    EXPECT_EQ(at_550, c.seconds) << int(c.sub) << " " << int(c.timer);
    if (c.frame < 0) {
      EXPECT_TRUE(q.empty()) << int(c.sub);
      // Leaves before `q[0]` is touched, since the list is empty in these cases.
      continue;
    }
    ASSERT_EQ(q.size(), 1u) << int(c.sub) << " " << int(c.timer);
    EXPECT_EQ(q[0].frame, c.frame) << int(c.sub) << " " << int(c.timer);
    EXPECT_EQ(q[0].prio, 12);
  }
}

// ---------------------------------------------------------------------------------------------
// The sliding value
// ---------------------------------------------------------------------------------------------

TEST(GADispSliding, ScoreSlidesBouncesAndRestsOnItsTarget) {
  // The fields are position, range, velocity and phase. Each sliding step first multiplies the
  // velocity by 1.02 and then adds it: -20 becomes -20.4, so 520 goes to 499.6, then -20.808 takes
  // it to 478.792.
  vibration_status s = {520.0f, 3.0f, -20.0f, 0};
  std::vector<vibration_status> steps(1, s);
  for (int i = 0; i < 30; ++i) {
    ChangeFrequencyStatus(&s, 358.0f, 408.0f, 358.0f, 1.02f, 0.7f, 1.0f, 0.7f, 0.7f);
    steps.push_back(s);
  }
  EXPECT_NEAR(steps[1].position, 499.6f, 1e-3f);
  EXPECT_NEAR(steps[2].position, 478.792f, 1e-3f);
  EXPECT_EQ(steps[2].phase, 0);
  EXPECT_FLOAT_EQ(steps[2].velocity, -20.0f * 1.02f * 1.02f);
  EXPECT_EQ(steps[6].phase, 0);
  EXPECT_NEAR(steps[6].position, 391.31f, 0.01f);
  // Step 6, at 391.31, is the first position below 408; the phase turns to 1 on the call after
  // that.
  EXPECT_EQ(steps[7].phase, 1);
  EXPECT_NEAR(steps[9].position, 356.79f, 0.01f);
  EXPECT_NEAR(steps[10].position, 362.19f, 0.01f);
  // Each bounce shrinks the range by the factor 0.7: 3 becomes 2.1, then 1.47.
  EXPECT_NEAR(steps[10].range, 2.1f, 1e-4f);
  EXPECT_NEAR(steps[11].range, 1.47f, 1e-4f);
  for (int i : {9, 12, 13, 16, 17}) EXPECT_LT(steps[size_t(i)].position, 358.0f) << i;
  for (int i : {10, 11, 14, 15, 18}) EXPECT_GT(steps[size_t(i)].position, 358.0f) << i;
  // Exact equality is intended: the value must land on its target and stop, not merely come close.
  // A leftover velocity would keep the printed line trembling.
  for (size_t i = 19; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].position, 358.0f) << i;
    EXPECT_EQ(steps[i].velocity, 0.0f) << i;
  }
  // The second run is the time's slide. It is the score's moved 20 to the left, with the same 162
  // to travel and the same 50 between the second and third arguments, so it has to rest at the
  // same step, 19.
  vibration_status t = {500.0f, 3.0f, -20.0f, 0};
  for (int i = 1; i <= 30; ++i) {
    ChangeFrequencyStatus(&t, 338.0f, 388.0f, 338.0f, 1.02f, 0.7f, 1.0f, 0.7f, 0.7f);
    if (i >= 19) {
      EXPECT_EQ(t.position, 338.0f) << i;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The goal screen
// ---------------------------------------------------------------------------------------------

TEST_F(GADispPubTest, MainGoalBannerTableTimeAndScore) {
  SetGameMode(1);
  SetStageClearFlagsForTest(5);
  // 83456 milliseconds are 1 minute, 23 seconds and 456 thousandths, printed further down as
  // 1'23"456. The score is chosen above seven digits so that the cap at 9999999 shows.
  SetGoalTimeForTest(83456, 0);
  for (int32_t l = 0; l < 5; ++l) SetKeepLapTimeForTest(l, 61000 + l * 1111);
  AddScore(pl_, nullptr, 12345678, GB_TYPE_RESET);
  Mode(MODE_GOAL);
  SetCtrlTimer(1200);
  Screen();
  const auto banner = Running(kGoalBanner);
  ASSERT_EQ(banner.size(), 1u);
  EXPECT_EQ(banner[0]->prio, 2u);
  EXPECT_EQ(RunningX(banner[0]), 0.0f);
  EXPECT_EQ(RunningY(banner[0]), -130.0f);
  EXPECT_EQ(Sounds(0x10056), 1);
  EXPECT_EQ(GetNaviPubStateForTest().disp_flg, 1) << "the main race keeps its head-up display";
  // Nothing more above 1020; then the popups go off and the table holds the timer.
  SetCtrlTimer(1021);
  Screen();
  EXPECT_TRUE(out_.Of(kHeader).empty());
  EXPECT_EQ(GetNaviPubStateForTest().score_disp_flag, 1);
  SetCtrlTimer(1020);
  Screen();
  EXPECT_EQ(out_.Of(kHeader).size(), 1u);
  EXPECT_EQ(GetNaviPubStateForTest().score_disp_flag, 0);
  EXPECT_EQ(GetCtrlTimer(), 180);
  // The frame at timer 1020 was already the first held one, so 149 more make 150. The frame that
  // lets go is the 151st, which is why the table's own timer reads 151.
  EXPECT_EQ(ScreenWhileHeld(400), 149) << "five rows, 30 frames each, complete after 150";
  EXPECT_EQ(GetGADispPubViewForTest().lap_time_disp_timer, 151);
  // The table's rows show the kept lap times.
  for (int32_t l = 0; l < 5; ++l) {
    uint16_t h, m, s, ms;
    ChangeTime(&h, &m, &s, &ms, uint32_t(61000 + l * 1111));
    char want[32];
    // The minutes are padded with a blank, not a zero, so row 0 reads " 1'01"000" and row 4 reads
    // " 1'05"444", nine characters each.
    std::snprintf(want, sizeof want, "% 2d'%02d\"%03d", m, s, ms);
    EXPECT_EQ(Printed(338.0f, float(195 + 38 * l), 20, 9), want) << l;
  }
  // The frame the table completes shows the time and the score's first step from 520.
  EXPECT_EQ(out_.Of(kScorePanel).size(), 1u);
  EXPECT_EQ(Printed(338.0f, 385.0f, 20, 9), " 1'23\"456");
  // The score has made one step from 520 to 499.6 and is printed at the whole number below, 499.
  // The next frame, at 478.792, prints it at 478.
  EXPECT_EQ(Printed(499.0f, 428.0f, 20, 7), "9999999") << "capped";
  for (const testsupport::Text2D& t : out_.texts()) {
    if (t.y == 428.0f) {
      EXPECT_EQ(t.color, 0xFFFFFF00u);
    }
    if (t.y == 385.0f) {
      EXPECT_EQ(t.color, 0xFFFFFFFFu);
    }
  }
  // No sound yet, because ScreenWhileHeld left the control timer at 1000. It comes in the frame
  // where the timer stands at 179, just under the held value.
  EXPECT_EQ(Sounds(0x100A2), 0);
  SetCtrlTimer(179);
  sound::ClearRecords();
  Screen();
  EXPECT_EQ(Sounds(0x100A2), 1);
  EXPECT_EQ(Printed(478.0f, 428.0f, 20, 7), "9999999");
}

// The lap table holds the control timer at 180 in every frame until its last row is shown, while
// the goal mode counts it down: the timer's line is printed when the hold starts, not once a frame.
TEST_F(GADispPubTest, LapTableHoldPrintsTheTimersLineOnce) {
  SetGameMode(1);
  SetStageClearFlagsForTest(5);
  SetGoalTimeForTest(83456, 0);
  for (int32_t l = 0; l < 5; ++l) SetKeepLapTimeForTest(l, 61000 + l * 1111);
  Mode(MODE_GOAL);
  SetCtrlTimer(1021);
  // Capture starts after the timer has been set up, so a line printed by the test's own call
  // cannot be taken for the table's.
  testing::internal::CaptureStdout();
  int held = 0;
  // The first count brings 1021 to 1020 and starts the table, which writes 180. Each later held
  // frame counts to 179 and is put back to 180. Once released, the timer runs down to 170 and ends
  // the loop; the 400 stops a hold that never lets go.
  for (int frame = 0; frame < 400 && GetCtrlTimer() > 170; ++frame) {
    SubCtrlTimer(1);  // the goal mode's count
    Screen();
    held += GetCtrlTimer() == 180 ? 1 : 0;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(held, 150) << "five rows, 30 frames each";
  size_t lines = 0;
  for (size_t at = out.find("SetCtrlTimer 180\n"); at != std::string::npos;
       at = out.find("SetCtrlTimer 180\n", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u);
  // Both searches must meet at the same place, so no line with another timer value was printed
  // before the hold's line.
  EXPECT_EQ(out.find("SetCtrlTimer 180\n"), out.find("SetCtrlTimer")) << "the only line of the timer";
}

TEST_F(GADispPubTest, GoalSwitchesTheHeadUpDisplayOffInTimeAttackAndHeartMode) {
  for (int32_t mode : {0, 1, 2}) {
    GADispPub_Init(nullptr);
    NaviPub_Init(nullptr);
    SetGameMode(mode);
    Mode(MODE_GOAL);
    SetCtrlTimer(1200);
    Screen();
    EXPECT_EQ(GetNaviPubStateForTest().disp_flg, mode == 1 ? 1 : 0) << mode;
    // A frame in the game mode between passes, so that each pass enters the goal mode afresh and
    // not from the goal mode of the one before.
    Mode(MODE_GAME);
    Screen();
  }
}

TEST_F(GADispPubTest, TimeAttackGoalWaitsForTheComparisonThenSlidesTheTime) {
  SetGameMode(0);
  SetStageClearFlagsForTest(5);
  SetGoalTimeForTest(125007, 0);
  Mode(MODE_GOAL);
  SetCtrlTimer(1200);
  SetLatestSectorForTest(4, 2, 300);
  Screen();
  EXPECT_TRUE(out_.Of(kHeader).empty()) << "the comparison is still shown";
  SetLatestSectorForTest(4, 2, 119);
  // The full 150 this time: the frame before still showed the comparison and held nothing, so the
  // table starts inside the helper.
  EXPECT_EQ(ScreenWhileHeld(400), 150);
  EXPECT_EQ(out_.Of(kTimePanel).size(), 1u);
  EXPECT_EQ(Printed(479.0f, 385.0f, 20, 9), " 2'05\"007") << "slides from 500";
  for (const testsupport::Text2D& t : out_.texts()) {
    if (t.y == 385.0f) {
      EXPECT_EQ(t.color, 0xFFFFFF00u);
    }
  }
  // The slide needs 19 steps to come to rest, so forty frames are ample.
  for (int i = 0; i < 40; ++i) Screen();
  EXPECT_EQ(GetGADispPubViewForTest().time_position.position, 338.0f);
  EXPECT_EQ(Printed(338.0f, 385.0f, 20, 9), " 2'05\"007");
}

// ---------------------------------------------------------------------------------------------
// The lap table
// ---------------------------------------------------------------------------------------------

TEST_F(GADispPubTest, LapTableRevealsRowsAndStopsAtTheShareOfTheLastStage) {
  SetGameMode(1);
  SetStageClearFlagsForTest(3);
  pl_->stage_progress = 0.4f;
  Mode(MODE_TIMEUP);
  std::vector<int> starts, stops;
  int complete_at = -1;
  for (int f = 0; f < 200 && complete_at < 0; ++f) {
    sound::ClearRecords();
    out_.Begin();
    // Called directly, without Ctrl and Disp around it, so `f` counts the table's own frames from
    // 0.
    const int32_t done = DispResultLapTime();
    out_.Capture();
    FlushSndQueue();
    if (Sounds(0x101009F)) starts.push_back(f);
    if (Sounds(0x20100A0)) stops.push_back(f);
    if (done) complete_at = f;
    // Three cleared stages give three full rows of 30 frames; from frame 90 on, everything belongs
    // to the fourth, partial row.
    const int row = f / 30 < 3 ? f / 30 : 3;
    const int e = f - row * 30;
    const std::vector<Drawn2D> bars = out_.Of(kBar);
    if (row < 3 && e < 29) {
      ASSERT_FALSE(bars.empty()) << f;
      EXPECT_EQ(bars.back().x, 344.0f);
      EXPECT_EQ(bars.back().y, float(195 + 38 * row));
    }
    // A row grows by one thirtieth a frame, counting the first: frame 14 is the 15th and shows
    // 50%, frame 29 is the 30th and shows 100%.
    if (f == 29 + 30 * 0) {
      EXPECT_EQ(Printed(466.0f, 195.0f, 20, 4), "100%");
    }
    if (f == 14) {
      EXPECT_EQ(Printed(466.0f, 195.0f, 20, 3), "50%");
    }
  }
  EXPECT_EQ(starts, (std::vector<int>{0, 30, 60, 90}));
  // The last row stops at its share: 40% of 30 frames is 12, so it runs from 90 to 101.
  EXPECT_EQ(stops, (std::vector<int>{29, 59, 89, 101}));
  EXPECT_EQ(complete_at, 120) << "complete when its timer exceeds 120";
  EXPECT_EQ(Printed(466.0f, float(195 + 38 * 3), 20, 3), "40%");
}

TEST_F(GADispPubTest, LapTableShareIsKeptWithinTheStage) {
  // A progress past the stage's end or below its start (or not a number) sizes no bar beyond it.
  const struct {
    float progress;
    const char* shown;
  } cases[] = {{1.7f, "100%"}, {-0.5f, "00% "}, {0.0f / 0.0f, "00% "}};
  for (const auto& c : cases) {
    GADispPub_Init(nullptr);
    SetStageClearFlagsForTest(0);
    pl_->stage_progress = c.progress;
    // Forty frames are more than the 30 a full bar needs, so the text read afterwards is the final
    // share.
    for (int f = 0; f < 40; ++f) {
      out_.Begin();
      DispResultLapTime();
      out_.Capture();
    }
    EXPECT_EQ(Printed(466.0f, 195.0f, 20, 4), c.shown) << c.progress;
    EXPECT_EQ(out_.Of(kBar).size(), 1u) << "a race that ended on level 0 shows one row";
  }
}

TEST_F(GADispPubTest, LapTablePlatesByStageRecordAndVersion) {
  SetStageClearFlagsForTest(2);
  SetStageRecordForTest(0, 0);
  SetStageRecordForTest(1, 2);
  SetStageRecordForTest(2, 15);  // out of the table: no plate
  const struct {
    int32_t ver;
    int32_t add;
  } cases[] = {{0, 15}, {1, 0}, {2, 0}, {3, 15}, {4, 0}};
  // The version chooses between two sets of plates 15 frames apart: record 2 shows frame 17 in
  // versions 0 and 3, but frame 2 in versions 1, 2 and 4.
  for (const auto& c : cases) {
    SetGameVer(c.ver);
    GADispPub_Init(nullptr);
    for (int f = 0; f < 100; ++f) {
      out_.Begin();
      DispResultLapTime();
      out_.Capture();
    }
    const std::vector<Drawn2D> plates = out_.Of(kPlate);
    ASSERT_EQ(plates.size(), 2u) << c.ver;
    EXPECT_EQ(plates[0].frame, 0 + c.add);
    EXPECT_EQ(plates[1].frame, 2 + c.add);
    EXPECT_EQ(plates[1].x, 267.0f);
    EXPECT_EQ(plates[1].y, 244.0f);
  }
}

TEST_F(GADispPubTest, TimeAttackRecordsAreGreenWithAMarkThatScrollsAway) {
  SetGameMode(0);
  SetGameVer(3);
  SetStageClearFlagsForTest(6);
  for (int32_t l = 0; l < 7; ++l) SetKeepLapTimeForTest(l, 50000 + l);
  GhostLevel(0, 50000, 60000);  // a record, scrolls away at level 5
  GhostLevel(3, 50003, 60000);  // a record
  GhostLevel(4, 50004, 40000);  // slower than the stored one
  // Six cleared stages put levels 0 to 6 in the table, but five rows fit. Level 6 starts at frame
  // 180, so after 200 frames the window shows levels 2 to 6.
  for (int f = 0; f < 200; ++f) {
    sound::ClearRecords();
    out_.Begin();
    DispResultLapTime();
    out_.Capture();
    FlushSndQueue();
    // Row 0 fills during frames 0 to 29; its mark and sound come on the next frame.
    if (f == 30) {
      const auto marks = Running(kMark);
      ASSERT_EQ(marks.size(), 1u);
      EXPECT_EQ(RunningX(marks[0]), 556.0f);
      EXPECT_EQ(RunningY(marks[0]), 210.0f);
      EXPECT_EQ(marks[0]->prio, 0u);
      EXPECT_EQ(Sounds(0x100A1), 1);
      for (const testsupport::Text2D& t : out_.texts()) {
        // The limit on x leaves out the percentage column, which starts at 466.
        if (t.y == 195.0f && t.x < 466.0f) {
          EXPECT_EQ(t.color, 0xFF00FF00u);
        }
      }
    }
    if (f == 31) {
      EXPECT_EQ(Sounds(0x100A1), 0) << "the mark comes once";
    }
  }
  EXPECT_EQ(GetGADispPubViewForTest().disp_sprani_newr_index[0], -1) << "level 0 scrolled away";
  EXPECT_GE(GetGADispPubViewForTest().disp_sprani_newr_index[3], 0);
  EXPECT_EQ(GetGADispPubViewForTest().disp_sprani_newr_index[4], -1);
  const auto marks = Running(kMark);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(RunningY(marks[0]), float(210 + 38 * 1)) << "level 3 is the second row from level 2";
  // Rows from level 2: level 3 green, level 4 white.
  for (const testsupport::Text2D& t : out_.texts()) {
    if (t.x >= 466.0f) continue;
    if (t.y == 233.0f) {
      EXPECT_EQ(t.color, 0xFF00FF00u);
    }
    if (t.y == 271.0f) {
      EXPECT_EQ(t.color, 0xFFFFFFFFu);
    }
  }
  std::vector<uint32_t> labels;
  // The labels have one id per level, counted from 0x2C0015 for level 0, so the expected list is
  // levels 2 to 6 in drawing order.
  for (const Drawn2D& d : out_.draws())
    if (d.animation && d.id >= 0x2C0015 && d.id <= 0x2C0023) labels.push_back(d.id);
  EXPECT_EQ(labels, (std::vector<uint32_t>{0x2C0017, 0x2C0018, 0x2C0019, 0x2C001A, 0x2C001B}));
}

// ---------------------------------------------------------------------------------------------
// The time-up and heart-mode screens
// ---------------------------------------------------------------------------------------------

TEST_F(GADispPubTest, TimeUpBannerSoundAndHeldTable) {
  for (int32_t mode : {0, 1}) {
    GADispPub_Init(nullptr);
    // Removes the banner left by the previous pass, which would otherwise be found again and make
    // two.
    sprani_delete_all();
    sound::ClearRecords();
    SetGameMode(mode);
    Mode(MODE_TIMEUP);
    SetCtrlTimer(600);
    Screen();
    const auto banner = Running(kTimeUpBanner);
    ASSERT_EQ(banner.size(), 1u) << mode;
    EXPECT_EQ(banner[0]->prio, 0u);
    EXPECT_EQ(Requested(0x3001B), 1);
    // Unlike the goal screen, the table starts in the very first frame here, with no wait for a
    // timer value.
    EXPECT_EQ(GetCtrlTimer(), 180) << mode;
    Screen();
    EXPECT_EQ(Requested(0x3001B), 1) << "once";
    Mode(MODE_GAME);
    Screen();
  }
}

TEST_F(GADispPubTest, HeartGoalRowsRankBannerVoiceAndCount) {
  SetGameMode(2);
  const int32_t row_ranks[5] = {7, 5, 3, 0, 5};
  for (int32_t r = 0; r < 5; ++r) {
    // Sum and count are both doubled, so a row shows the right rank only if the sum is divided by
    // the number of quests.
    quest_special_record[r].rank_sum = row_ranks[r] * 2;
    quest_special_record[r].quest_num = 2;
  }
  heart_value_calc = 123 * GetOneHeartPoint();
  Mode(MODE_GOAL);
  SetCtrlTimer(1200);
  // Total rank: (7 + 5 + 3 + 0 + 5) / 5 = 4.
  for (int f = 0; f < 360; ++f) {
    // Cleared every frame, so a sound count below speaks of that one frame.
    sound::ClearRecords();
    Screen();
    if (f == 10) {
      const std::vector<Drawn2D> rows = out_.Of(0x2C0093);  // frame 10: (10 / 2) % 8 = 5 -> 0x2C0090
      EXPECT_TRUE(rows.empty());
      EXPECT_EQ(out_.Of(0x2C0090).size(), 5u) << "every row cycles before its moment";
    }
    if (f == 30) {
      EXPECT_EQ(Sounds(0x10058), 1) << "row 0 of rank 7";
    }
    if (f == 299) {
      const auto banner = Running(0x2B001A);
      // Banner and voice ids fall as the rank rises: rank 4 gives 0x2B001A and 0x40008, while rank
      // 2, in the time-up test, gives 0x2B001C and 0x4000A. The voice follows the banner by 45
      // frames.
      ASSERT_EQ(banner.size(), 1u);
      EXPECT_EQ(banner[0]->prio, 8u);
      EXPECT_EQ(Sounds(0x1005C), 1);
      EXPECT_TRUE(Running(kGoalBanner).empty());
    }
    if (f == 343) {
      EXPECT_EQ(Sounds(0x40008), 0);
    }
    if (f == 344) {
      EXPECT_EQ(Sounds(0x40008), 1);
    }
  }
  EXPECT_EQ(Printed(284.0f, 210.0f, 20, 4), "123 ");
}

TEST_F(GADispPubTest, HeartRankOutsideTheTableShowsNothing) {
  SetGameMode(2);
  // A corrupt record: a level's average rank of 40 makes the total 8.
  quest_special_record[0].rank_sum = 40;
  quest_special_record[0].quest_num = 1;
  heart_value_calc = 5 * GetOneHeartPoint();
  Mode(MODE_GOAL);
  SetCtrlTimer(1200);
  for (int f = 0; f < 360; ++f) {
    sound::ClearRecords();
    Screen();
    if (f == 30) {
      EXPECT_TRUE(Sounds(0x1005A) + Sounds(0x10059) + Sounds(0x10058) == 0) << "no rank sound for row 0";
    }
    // The whole range of voices is checked, so a rank of 8 cannot slip through as a neighbouring
    // rank's voice. The banners are swept the same way after the loop.
    if (f >= 299) {
      EXPECT_EQ(Sounds(0x1005C), 0) << f;
      for (uint32_t v = 0x40005; v <= 0x4000B; ++v) EXPECT_EQ(Sounds(v), 0) << f;
    }
  }
  for (uint32_t b = 0x2B0017; b <= 0x2B001D; ++b) EXPECT_TRUE(Running(b).empty());
  EXPECT_EQ(GetGADispPubViewForTest().disp_sprani_index[3], -1);
  // The heart count stays blank at both of its places, the time-up one and the goal one, although
  // there are five hearts to show.
  EXPECT_EQ(Printed(278.0f, 201.0f, 20, 4), "    ");
  EXPECT_EQ(Printed(284.0f, 210.0f, 20, 4), "    ");
}

TEST_F(GADispPubTest, HeartTimeUpReplacesTheBannerByTheRankOfTheLevelsDriven) {
  SetGameMode(2);
  // The sum for levels 0 and 1 is 14, and 14 / 5 rounds down to 2. Had level 2 been counted, 21 /
  // 5 would give 4 and another banner, so the ids below tell the two apart.
  pl_->place.stage = 3;  // level 2: the rank of levels 0 and 1
  quest_special_record[0].rank_sum = 7;
  quest_special_record[0].quest_num = 1;
  quest_special_record[1].rank_sum = 14;
  quest_special_record[1].quest_num = 2;  // (7 + 7) / 5 = 2
  quest_special_record[2].rank_sum = 7;
  quest_special_record[2].quest_num = 1;  // not counted
  heart_value_calc = 42 * GetOneHeartPoint();
  Mode(MODE_TIMEUP);
  SetCtrlTimer(600);
  for (int f = 0; f < 350; ++f) {
    sound::ClearRecords();
    Screen();
    if (f == 299) {
      EXPECT_TRUE(Running(kTimeUpBanner).empty());
      EXPECT_EQ(Running(0x2B001C).size(), 1u);
      EXPECT_EQ(Sounds(0x1005C), 1);
    }
    if (f == 344) {
      EXPECT_EQ(Sounds(0x4000A), 1);
    }
  }
  EXPECT_EQ(GetCtrlTimer(), 600) << "heart mode holds no timer";
  EXPECT_EQ(Printed(278.0f, 201.0f, 20, 4), "42  ");
}

// ---------------------------------------------------------------------------------------------
// Continue, game over, the task
// ---------------------------------------------------------------------------------------------

TEST_F(GADispPubTest, ContinuePrintsTheSecondsLeft) {
  Mode(MODE_CONTINUE);
  SetCtrlTimer(600);
  Screen();
  // Sixty timer counts make a second and the rest is dropped: 600 shows 10, while 119 shows 1,
  // with the second place blank.
  EXPECT_EQ(out_.Digits(SpraniId(44, 195), false, 284.0f, 280.0f, 55, 2), "10");
  SetCtrlTimer(119);
  Screen();
  EXPECT_EQ(out_.Digits(SpraniId(44, 195), false, 284.0f, 280.0f, 55, 2), "1 ");
}

TEST_F(GADispPubTest, GameOverBannerOnceAndHeadUpDisplayOff) {
  Mode(MODE_GAMEOVER);
  // Cleared once, before the loop and not inside it, so the count at the end covers all 240
  // frames.
  sound::ClearRecords();
  for (int f = 0; f < 240; ++f) {
    SetCtrlTimer(240 - f);
    Screen();
    if (f == 0) {
      const auto banner = Running(kGameOverBanner);
      ASSERT_EQ(banner.size(), 1u);
      EXPECT_EQ(banner[0]->prio, 0u);
    }
  }
  EXPECT_EQ(Requested(0x3001C), 1);
  EXPECT_EQ(GetNaviPubStateForTest().disp_flg, 0);
}

TEST_F(GADispPubTest, CtrlDeletesEndedBannersAndDestDeletesAll) {
  Mode(MODE_TIMEUP);
  SetGameMode(3);
  Screen();
  ASSERT_GE(GetGADispPubViewForTest().disp_sprani_index[4], 0);
  auto banner = Running(kTimeUpBanner);
  ASSERT_EQ(banner.size(), 1u);
  // Marks the animation as ended by hand instead of running it to its end. Ctrl must then delete
  // the node and reset its slot to -1, so `banner[0]` must not be used after the next call.
  const_cast<TAG_sprani_node*>(banner[0])->end_flag = 3;
  GADispPub_Ctrl(nullptr);
  EXPECT_EQ(GetGADispPubViewForTest().disp_sprani_index[4], -1);
  EXPECT_TRUE(Running(kTimeUpBanner).empty());
  // This banner is added by the test and its index is dropped, so the task has no slot for it.
  // Dest must still remove it, which shows that it clears more than its own slots.
  sprani_add_list(kGoalBanner, 3, SPRANI_LOOP);
  GADispPub_Dest(nullptr);
  EXPECT_TRUE(Running(kGoalBanner).empty());
}

TEST_F(GADispPubTest, LinkedScreensUseTheLinkedResults) {
  // A single cabinet: the linked results draw nothing, the 15-level one is done at once.
  Mode(MODE_RESULT);
  SetCtrlTimer(1199);
  Screen();
  EXPECT_TRUE(out_.draws().empty());
  EXPECT_EQ(GetCtrlTimer(), 1199);
  SetGameVer(3);
  Mode(MODE_LINK_TIMEUP);
  SetCtrlTimer(500);
  Screen();
  // A table still in progress would have pulled the timer to 180, as in the single-cabinet
  // time-up.
  EXPECT_EQ(GetCtrlTimer(), 500) << "the 15-level result is done";
  SetGameVer(0);
  Mode(MODE_GOAL);
  // With this game-over state the goal mode must not start the single-cabinet banner.
  SetGameOverState(3);
  Screen();
  EXPECT_TRUE(Running(kGoalBanner).empty());
}

}  // namespace
