// The heart system's frame: the shown heart value, the crash penalties while no quest runs, the
// voice ring, the heart-count tick, the level counts, the head-up display's gate and the quest
// line file.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <unistd.h>

#include "heart_fixture.h"
#include "race/testing.h"
#include "sprite/sprani.h"
#include "testsupport/heart_line_writer.h"
#include "testsupport/temp_dir.h"

namespace {

using HeartFrame = HeartFixture;

// ---------------------------------------------------------------------------------------------
// Shown value
// ---------------------------------------------------------------------------------------------

TEST_F(HeartFrame, ShownValueJumpsBelowTwoHeartsAndEasesAboveThem) {
  struct Case {
    int32_t from, to;
    int32_t shown;  // after one frame
    int32_t updown;
  };
  const Case cases[] = {
      {0, 19999, 19999, 1},          // 624 x 32 is below 20000: at once
      {0, 20000, 625, 1},            // 1/32 of the difference
      {0, 1000000, 31250, 1},
      {1000000, 1000000 - 19999, 1000000 - 19999, -1},
      {1000000, 0, 1000000 - 31250, -1},
      {500000, 500000, 500000, 0},
  };
  for (const Case& c : cases) {
    // The target and the shown value are set directly, so the one frame starts from a known gap. A
    // gap of 20000 gives a step of 20000 / 32 = 625, while 19999 / 32 cuts down to 624 and the
    // shown value lands on the target at once. The same limit holds on the way down, and the
    // direction is 0 only in the row where both values are equal.
    heart_value_disp = c.from;
    heart_value_calc = c.to;
    Frame();
    EXPECT_EQ(GetHeartValue(), c.shown) << c.from << " -> " << c.to;
    EXPECT_EQ(GetHeartUpDown(), c.updown) << c.from << " -> " << c.to;
    EXPECT_EQ(GetTrueHeartValue(), c.to);
  }
}

// A heavy crash takes 500000 points from a total of nothing. Both values end at 0, yet the
// direction reads -1, so it cannot be worked out after the frame by comparing the two.
TEST_F(HeartFrame, ALossBelowZeroShowsZeroInTheSameFrame) {
  Car().crash_flags = CrashWord(1, true);
  Frame();
  EXPECT_EQ(GetTrueHeartValue(), 0);
  EXPECT_EQ(GetHeartValue(), 0);
  EXPECT_EQ(GetHeartUpDown(), -1);
}

// ---------------------------------------------------------------------------------------------
// Penalties without a quest
// ---------------------------------------------------------------------------------------------

TEST_F(HeartFrame, HeavyCrashesCostFiftyHeartsInTheFrameTheyStart) {
  for (int kind : {1, 2, 5, 6, 12, 13, 14}) {
    ResetHeartSystemForTest();
    AddHeartPoint(1000000);
    Advance(100);
    sound::ClearRecords();
    Car().crash_flags = CrashWord(kind, true);
    Frame();
    EXPECT_EQ(GetTrueHeartValue(), 500000) << kind;
    // free_heart counts whole hearts, not points: 500000 / 10000 = 50, booked as a negative
    // number.
    EXPECT_EQ(quest_special_record[0].free_heart, -50) << kind;
    EXPECT_EQ(Count(0x30020), 1) << kind;
    // The motion plays on: nothing more.
    Car().crash_flags = CrashWord(kind, false);
    // 150 frames outlast the voice's 60-frame wait, so a penalty repeated by the continuing motion
    // would show both in the total and as a second voice.
    Frames(150);
    EXPECT_EQ(GetTrueHeartValue(), 500000) << kind;
    EXPECT_EQ(Count(0x30020), 1) << kind;
  }
  // Other kinds cost nothing, and a car-to-car impact of a heavy kind costs as a start does.
  ResetHeartSystemForTest();
  AddHeartPoint(1000000);
  // The light kinds share one total without a reset between them, so a cost from any of them would
  // show in the single check after the loop.
  for (int kind : {0, 8, 9, 10, 11, 15}) {
    Car().crash_flags = CrashWord(kind, true);
    Frame();
  }
  EXPECT_EQ(GetTrueHeartValue(), 1000000);
  // The start mark is off here, so only the collision bit 0x08 can cause the charge.
  Car().crash_flags = CrashWord(2, false);
  Car().coli_flags = 0x08;
  Frame();
  EXPECT_EQ(GetTrueHeartValue(), 500000);
}

// Points and voice follow separate rules. All three crashes are charged, 2000000 down to 500000,
// but the voice asked for in frame 30 is dropped because the one from frame 0 still holds the
// channel with the same priority. The crash in frame 61 comes just after that hold ends and is
// heard.
TEST_F(HeartFrame, ASecondCrashCostsAgainButItsVoiceWaitsForTheFirstOnesWait) {
  AddHeartPoint(2000000);
  Car().crash_flags = CrashWord(1, true);
  Frame();
  Car().crash_flags = 0;
  Frames(29);
  // 30 frames later: 5 does not beat the holding 5, and the ring is empty.
  Car().crash_flags = CrashWord(5, true);
  Frame();
  EXPECT_EQ(GetTrueHeartValue(), 1000000);
  EXPECT_EQ(quest_special_record[0].free_heart, -100);
  EXPECT_EQ(Count(0x30020), 1);
  // 61 frames after the first one's voice it is heard.
  Car().crash_flags = 0;
  Frames(30);
  Car().crash_flags = CrashWord(6, true);
  Frame();
  EXPECT_EQ(GetTrueHeartValue(), 500000);
  EXPECT_EQ(Count(0x30020), 2);
}

// A touched id counts as a car from 10 to 32; 401 stands for no touched car. For a car the cost
// depends on the speeds: 20 hearts when the player is faster, nothing when slower, and 30 when
// slower with the exchange bit set. The v26 column is 0 in every row, which checks that a crash
// does not also call the voice of a plain contact.
TEST_F(HeartFrame, CarCrashesCostByTheTouchedCarsSpeed) {
  struct Case {
    const char* what;
    int kind;
    int32_t touched;    // car_id4
    float own, other;   // speeds
    uint8_t exchanged;  // branch_flags bit 2
    int32_t lost;       // heart points
    int32_t free_heart;
    int v24, v26;       // voices heard
  };
  const Case cases[] = {
      {"no touched car", 3, 401, 2.0f, 1.0f, 0, 0, 0, 0, 0},
      {"no touched car, kind 4", 4, 401, 2.0f, 1.0f, 4, 0, 0, 0, 0},
      {"no touched car, kind 7", 7, 401, 2.0f, 1.0f, 4, 0, 0, 0, 0},
      {"faster than the touched car", 3, 14, 2.0f, 1.0f, 0, 200000, -20, 1, 0},
      {"faster, kind 7", 7, 20, 2.0f, 1.0f, 0, 200000, -20, 1, 0},
      {"slower than the touched car", 4, 14, 1.0f, 2.0f, 0, 0, 0, 0, 0},
      {"struck from behind, speeds exchanged", 3, 14, 1.0f, 2.0f, 4, 300000, -30, 1, 0},
      {"an event that is no car", 3, 40, 2.0f, 1.0f, 0, 0, 0, 0, 0},
      {"the player's own event", 3, 9, 2.0f, 1.0f, 0, 0, 0, 0, 0},
      {"a negative event", 3, -5, 2.0f, 1.0f, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetHeartSystemForTest();
    AddHeartPoint(1000000);
    Advance(100);
    sound::ClearRecords();
    tagEVWORK_CAR& car = Car();
    car.crash_flags = CrashWord(c.kind, true);
    car.car_id4 = c.touched;
    car.speed = c.own;
    car.branch_flags = c.exchanged;
    // Only ids in the car range have a record to receive the other speed; the rows with 401, 40, 9
    // and -5 must not be used as an index here.
    if (c.touched >= 10 && c.touched <= 32) Car(c.touched).speed = c.other;
    Frame();
    EXPECT_EQ(GetTrueHeartValue(), 1000000 - c.lost);
    EXPECT_EQ(quest_special_record[0].free_heart, c.free_heart);
    EXPECT_EQ(Count(0x30024), c.v24);
    EXPECT_EQ(Count(0x30026), c.v26);
    // The player's record is wiped so that the flags and speed of one row do not leak into the
    // next. Zero is not the value for no touched car, so 401 has to be put back after the wipe.
    std::memset(static_cast<void*>(&car), 0, sizeof car);
    car.car_id4 = 401;
  }
}

// The crash word stays unset, so the charge comes from the touched car and the exchange bit alone:
// 10 hearts and voice 0x30026, against 30 hearts and voice 0x30024 when the same contact is also a
// crash.
TEST_F(HeartFrame, AContactWithSpeedsExchangedCostsTenHeartsWithoutACrash) {
  AddHeartPoint(1000000);
  Car().car_id4 = 12;
  Car().branch_flags = 4;
  Car().speed = 1.0f;
  Car(12).speed = 1.5f;
  Frame();
  EXPECT_EQ(GetTrueHeartValue(), 900000);
  EXPECT_EQ(quest_special_record[0].free_heart, -10);
  EXPECT_EQ(Count(0x30026), 1);
}

TEST_F(HeartFrame, PenaltiesRunOnlyForThePlainKinds) {
  // The same kind 1 crash is used for each calculation kind, so the full 500000 loss shows that
  // the common penalty ran.
  for (HeartCalcMode kind : {3, 4, 5, 10, 12, 13, 29, 40}) {
    ResetHeartSystemForTest();
    AddHeartPoint(1000000);
    SetNowHeartCalcModeForTest(kind);
    Car().crash_flags = CrashWord(1, true);
    Frame();
    EXPECT_EQ(GetTrueHeartValue(), 500000) << kind;
  }
  // Kind 1 runs nothing; the others go to their own controls (the drift, pass-cars and no-hit
  // kinds take the crash from their own tables, the nitro quest books it as its own penalty).
  const struct {
    HeartCalcMode kind;
    int32_t left;
  } own[] = {{0, 1000000 - quest_fail_points[kFailDrift].crash},
             {1, 1000000},
             {2, 1000000 - quest_fail_points[kFailOthcar].crash},
             {6, 1000000 - quest_fail_points[kFailNoHit].crash},
             {18, 1000000}};
  // The expected totals are read from quest_fail_points, so a change of those table values does
  // not break the test. What is checked is which table entry each kind uses.
  for (const auto& c : own) {
    ResetHeartSystemForTest();
    AddHeartPoint(1000000);
    SetNowHeartCalcModeForTest(c.kind);
    Car().crash_flags = CrashWord(1, true);
    Frame();
    EXPECT_EQ(GetTrueHeartValue(), c.left) << c.kind;
    if (c.kind == 2) {
      EXPECT_EQ(heart_mode_count, 1);
    }
  }
  // This reads what the last row, kind 18, left behind: its total stayed at 1000000 and the crash
  // was booked as a penalty of 100000 instead. Keep that row last, since a row after it would run
  // another reset first.
  EXPECT_EQ(nos_work.penalty, 100000);
}

// ---------------------------------------------------------------------------------------------
// Voices
// ---------------------------------------------------------------------------------------------

TEST_F(HeartFrame, VoicesPlayQueueOrDropByWaitAndPriority) {
  // A (5) at frame t, B (9) at t + 10, C (9, no better than B) at t + 20, D (10) at t + 30.
  std::vector<std::pair<int, uint32_t>> heard;  // frame after t, code
  // A wait of 60 frees the channel in the 61st frame after, so B is heard at 61 and D at 61 + 61 =
  // 122. C is measured against the queued B, not the playing A: its 9 would beat 5 but does not
  // beat 9, so it is dropped. Running on to frame 200 leaves room for a wrongly kept C to be
  // heard.
  for (int f = 0; f <= 200; ++f) {
    sound::ClearRecords();
    if (f == 0) callHeartVoice(0xA, 60, 5);
    if (f == 10) callHeartVoice(0xB, 60, 9);
    if (f == 20) callHeartVoice(0xC, 60, 9);
    if (f == 30) callHeartVoice(0xD, 60, 10);
    Frame();
    for (uint32_t code : sound::QueuedCodes()) heard.push_back({f, code});
  }
  const std::vector<std::pair<int, uint32_t>> want = {{0, 0xA}, {61, 0xB}, {122, 0xD}};
  EXPECT_EQ(heard, want);
}

TEST_F(HeartFrame, AFullRingKeepsSevenWaitingVoicesAndReplacesTheNewest) {
  callHeartVoice(0x100, 60, 1);  // plays
  // The priorities climb from 2 to 9, so each voice beats the one queued before it and none is
  // dropped for its priority. Only the lack of room decides what happens to the eighth.
  for (int i = 1; i <= 8; ++i) callHeartVoice(0x100 + uint32_t(i), 60, short(1 + i));
  // The eighth waiting voice took the seventh's place.
  std::vector<uint32_t> heard;
  // The records are cleared before the first frame, so 0x100, already played, is not in the list.
  // Seven waiting voices at 61 frames each are done by about frame 427; the loop's 549 frames
  // would also reveal an eighth. Equal start and end indexes then mean the ring is empty.
  for (int f = 0; f < 61 * 9; ++f) {
    sound::ClearRecords();
    Frame();
    for (uint32_t code : sound::QueuedCodes()) heard.push_back(code);
  }
  const std::vector<uint32_t> want = {0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x108};
  EXPECT_EQ(heard, want);
  EXPECT_EQ(voice_use_index_start, voice_use_index_end);
}

TEST_F(HeartFrame, AVoiceOfNoCodeHoldsTheChannelSilently) {
  callHeartVoice(0xFFFFFFFFul, 60, 5);
  callHeartVoice(0x30020, 60, 5);  // loses: 5 does not beat 5
  // 70 frames run past the end of the silent hold, so the second voice would be heard by now if it
  // had been queued instead of dropped.
  Frames(70);
  EXPECT_TRUE(sound::QueuedCodes().empty());
}

// ---------------------------------------------------------------------------------------------
// Tick, counts, statistics
// ---------------------------------------------------------------------------------------------

TEST_F(HeartFrame, TheHeartCountTickPlaysEveryTenthCount) {
  heart_se_count = 20;
  std::vector<int> at;
  for (int f = 0; f < 30; ++f) {
    // The count is read before the frame because the frame lowers it. The last ten frames run at
    // 0, which is also a multiple of ten but must not tick.
    const int count = heart_se_count;
    sound::ClearRecords();
    Frame();
    if (Count(0x10045)) at.push_back(count);
  }
  EXPECT_EQ(at, (std::vector<int>{20, 10}));
  EXPECT_EQ(heart_se_count, 0);
}

TEST_F(HeartFrame, StageHeartsCountUpByThreeAndDropAtOnce) {
  heart_value_calc = heart_value_disp = 100000;  // 10 hearts in this stage
  std::vector<int32_t> shown;
  shown.push_back(GetNowStageHeartNum());
  for (int f = 0; f < 5; ++f) {
    Frame();
    shown.push_back(GetNowStageHeartNum());
  }
  EXPECT_EQ(shown, (std::vector<int32_t>{0, 3, 6, 9, 10, 10}));
  heart_value_calc = heart_value_disp = 40000;
  Frame();
  EXPECT_EQ(GetNowStageHeartNum(), 4);
  // Negative counts run down by 3.
  quest_work.heart_base = 10;
  // The target is now 4 - 10 = -6. The shown count goes 4, 1, -2, -5 and then -6, the last step
  // being cut short to land on the target, unlike the drop to 4 above, which took one frame.
  Frames(2);
  EXPECT_EQ(GetNowStageHeartNum(), -2);
  Frame();
  EXPECT_EQ(GetNowStageHeartNum(), -5);
  Frame();
  EXPECT_EQ(GetNowStageHeartNum(), -6);
}

TEST_F(HeartFrame, EarlierLevelsShownCountsFollowTheirHearts) {
  Car().place.stage = 3;  // level 2
  quest_work.stage_heart[0] = 7;
  quest_work.stage_heart[1] = -4;
  quest_work.stage_heart[2] = 9;  // the current level: not counted here
  // Earlier levels use the same step of 3 in both directions: 7 is shown as 3, 6, 7 and -4 as -3,
  // -4.
  Frames(2);
  EXPECT_EQ(GetStageHeartDispNum(0), 6);
  EXPECT_EQ(GetStageHeartDispNum(1), -4);
  EXPECT_EQ(GetStageHeartDispNum(2), 0);
  Frame();
  EXPECT_EQ(GetStageHeartDispNum(0), 7);
  // Levels outside the five read 0.
  for (int32_t lv : {-1, 5, 14, 100}) {
    EXPECT_EQ(GetStageHeartNum(lv), 0) << lv;
    EXPECT_EQ(GetStageHeartDispNum(lv), 0) << lv;
  }
}

TEST_F(HeartFrame, SpeedStatisticsRunWhileAQuestRuns) {
  Car().meter_kmh = 150.0f;
  Frame();
  EXPECT_EQ(quest_work.speed_samples, 0);
  SetNowHeartCalcModeForTest(6);
  // The minimum can only fall, so it needs a high starting value. The lowest speed comes second in
  // the list, so keeping the first or the last sample would fail; the average is 480 / 3 = 160.
  quest_work.min_speed = 400.0f;
  for (float s : {200.0f, 120.0f, 160.0f}) {
    Car().meter_kmh = s;
    Frame();
  }
  EXPECT_EQ(quest_work.speed_samples, 3);
  EXPECT_FLOAT_EQ(quest_work.speed_sum, 480.0f);
  EXPECT_FLOAT_EQ(quest_work.ave_speed, 160.0f);
  EXPECT_FLOAT_EQ(quest_work.min_speed, 120.0f);
}

TEST_F(HeartFrame, PlatesBobOnceInThirtyFrames) {
  Frames(15);
  EXPECT_NEAR(plate_trans_val, 0.0f, 1e-3f);
  Frames(15);
  EXPECT_NEAR(plate_trans_val, 0.0f, 1e-3f);
  Frame();
  // The bob is a sine that moves 12 degrees a frame: 180 degrees at frame 15 and 360 at frame 30
  // both give 0, and frame 31 gives sin 12 = 0.2079, the start of the next rise.
  EXPECT_NEAR(plate_trans_val, 0.2079f, 1e-3f);
}

TEST_F(HeartFrame, HeadUpDisplayRunsTheFrameOnlyInHeartModeDuringGame) {
  struct Case {
    game_mode_t mode;
    MainMode main;
    bool runs;
  };
  const Case cases[] = {{2, MODE_GAME, true}, {1, MODE_GAME, false}, {0, MODE_GAME, false},
                        {3, MODE_GAME, false}, {2, MODE_START, false}, {2, MODE_GOAL, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode) * 100 + int(c.main));
    SetGameMode(c.mode);
    Mode(c.main);
    NaviPub_Init(nullptr);  // HeartInit in every game mode
    // From the second row on, the total still holds the 1000000 set by the row before, so reading
    // 0 shows that the reset ran in this game mode too.
    EXPECT_EQ(GetTrueHeartValue(), 0);
    heart_value_calc = 1000000;
    heart_se_count = 10;
    NaviPub_Ctrl(nullptr);
    // One frame moves the shown value by 1000000 / 32 = 31250 and takes one from the tick count.
    // When the gate is shut neither may change.
    EXPECT_EQ(GetHeartValue(), c.runs ? 31250 : 0);
    EXPECT_EQ(heart_se_count, c.runs ? 9 : 10);
    const _D3DVECTOR2 from{0.0f, 0.0f}, to{10.0f, 10.0f};
    // A flying heart and a shown ring heart are planted so that the clean-up has something to
    // remove, also in the modes where no frame ran.
    addHeartGet2(&from, &to, 2, 0, 1.0f, 0);
    heart_drift_struct[0].shown = 1;
    NaviPub_Dest(nullptr);  // HeartDest in every game mode
    EXPECT_EQ(heart_fly_live_num, 0);
    EXPECT_EQ(heart_drift_struct[0].shown, 0);
  }
}

TEST_F(HeartFrame, DisplayByKindModeAndCourseSet) {
  // With no gates, cars or fallen pins: the stamp, and the bowling quest's pin chart.
  for (const auto& [kind, sprites] : {std::pair<HeartCalcMode, size_t>{17, 1}, {22, 2}, {23, 1}}) {
    SetNowHeartCalcModeForTest(kind);
    rank_disp_count = 50;
    sprani_record_draws(true);
    HeartDisp();
    EXPECT_EQ(sprani_recorded_draws().size(), sprites) << kind;
    sprani_record_draws(false);
  }
  // The rival quest's panels beside the stamp; the car hearts are models, no sprites.
  for (const auto& [kind, sprites] : {std::pair<HeartCalcMode, size_t>{14, 3}, {11, 1}}) {
    SetNowHeartCalcModeForTest(kind);
    rank_disp_count = 50;
    sprani_record_draws(true);
    HeartDisp();
    EXPECT_EQ(sprani_recorded_draws().size(), sprites) << kind;
    sprani_record_draws(false);
  }
  // No quest: the background kind's display; outside GAME no ring, stamp, panel or plates.
  static int extra = 0;
  SetNowHeartCalcModeForTest(3);
  // The counter is static, so the lambda can use it without a capture.
  quest_work.extra_disp = [] { ++extra; };
  Mode(MODE_GOAL);
  SetGameVer(1);
  rank_disp_count = 50;
  sprani_record_draws(true);
  HeartDisp();
  EXPECT_EQ(extra, 1);
  EXPECT_TRUE(sprani_recorded_draws().empty());  // no rank stamp
  sprani_record_draws(false);
  rank_disp_count = 0;
  SetGameVer(0);
}

TEST_F(HeartFrame, HeartInitStartsARaceAfresh) {
  // Fields are given values a fresh race would not have, because one already at its start value
  // would pass even if HeartInit skipped it.
  heart_value_calc = heart_value_disp = 123;
  updown_flag = 1;
  heart_se_count = 5;
  rank_disp_count = 9;
  temp_heart_mode = 2;
  disp_temp_heart_point = 77;
  voice_use_index_end = 3;
  quest_work.calc_mode = 6;
  quest_work.stage_heart[2] = 4;
  quest_work.quest_start_len = 50;
  quest_special_record[3].grade = 2;
  quest_special_record[3].rank[1] = 6;
  quest_special_record[3].rank_count[6] = 1;
  special_bonus_work.bonus = 30;
  HeartInit();
  EXPECT_EQ(GetTrueHeartValue(), 0);
  EXPECT_EQ(GetHeartValue(), 0);
  EXPECT_EQ(GetHeartUpDown(), 0);
  EXPECT_EQ(heart_se_count, 0);
  EXPECT_EQ(rank_disp_count, 0);
  EXPECT_EQ(temp_heart_mode, 0);
  EXPECT_EQ(disp_temp_heart_point, 0);
  EXPECT_EQ(voice_use_index_end, 0);
  // Not every start value is zero: kind 3 means no quest is running, and -1 marks a start length,
  // grade or rank that is not set yet.
  EXPECT_EQ(GetNowHeartCalcMode(), 3);
  EXPECT_EQ(quest_work.stage_heart[2], 0);
  EXPECT_EQ(quest_work.quest_start_len, -1);
  EXPECT_EQ(quest_special_record[3].grade, -1);
  EXPECT_EQ(quest_special_record[3].table_num, kQuestTableNone);
  EXPECT_EQ(quest_special_record[3].rank[1], -1);
  EXPECT_EQ(quest_special_record[3].rank_count[6], 0);
  EXPECT_EQ(special_bonus_work.bonus, 0);
  EXPECT_EQ(special_bonus_work.branch_start, -1);
}

// ---------------------------------------------------------------------------------------------
// Quest line file
// ---------------------------------------------------------------------------------------------

class HeartLineFile : public HeartFixture {
 protected:
  void SetUp() override {
    HeartFixture::SetUp();
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_ = buf;
    // The loader opens the line file by a relative path, so the working directory decides which
    // file it finds. Moving into the temporary directory makes it read the one written by the
    // test.
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    // The directory must be changed back before the load: inside the temporary one, the test's own
    // file would fill the shared table again.
    EXPECT_EQ(chdir(old_.c_str()), 0);
    HeartFileLoad();  // back to the cleared table (no file here)
    HeartFixture::TearDown();
  }
  // HeartFileLoad's standard output.
  std::string Load() {
    testing::internal::CaptureStdout();
    HeartFileLoad();
    return testing::internal::GetCapturedStdout();
  }
  testsupport::TempDir dir_;
  std::string old_;
};

TEST_F(HeartLineFile, AWholeFileDecodesRecordByRecord) {
  dir_.Write(kHeartLineFile, testsupport::SampleHeartLineFile());
  EXPECT_EQ(Load(), "");
  const auto lines = testsupport::SampleHeartLines();
  // Records lie in the file block after block, ten to a block, so record 137 is heart_line[13][7]
  // and 409, the last, is heart_line[40][9].
  for (size_t i : {size_t(0), size_t(1), size_t(137), size_t(409)}) {
    const HeartLineStruct& l = heart_line[i / 10][i % 10];
    EXPECT_EQ(l.searched, 1) << i;
    EXPECT_EQ(l.len, lines[i].len) << i;
    EXPECT_EQ(l.pos[0], lines[i].pos[0]) << i;
    EXPECT_EQ(l.pos[2], lines[i].pos[2]) << i;
    EXPECT_EQ(l.ang[1], lines[i].ang[1]) << i;
    EXPECT_EQ(l.model, lines[i].model) << i;
  }
}

TEST_F(HeartLineFile, AMissingFileLeavesTheTableClearedSilently) {
  dir_.Write(kHeartLineFile, testsupport::SampleHeartLineFile());
  // The table is filled first, so that the zeros below can only come from the second load clearing
  // it.
  Load();
  std::remove(kHeartLineFile);
  EXPECT_EQ(Load(), "");
  for (const auto& block : heart_line)
    for (const HeartLineStruct& l : block) {
      EXPECT_EQ(l.len, 0);
      EXPECT_EQ(l.model, 0u);
    }
}

TEST_F(HeartLineFile, ShortAndLongFilesAreTakenAsOneReadTakesThem) {
  struct Case {
    testsupport::HeartLineForm form;
    size_t size;
    size_t filled;  // whole records
  };
  // A record is 24600 / 410 = 60 bytes. With one byte missing, the last record has 59 and is left
  // cleared while the 409 before it are kept; with one byte too many, all 410 load and the extra
  // byte is ignored. Both sizes are reported, but neither stops the load.
  for (const Case& c : {Case{testsupport::HeartLineForm::kShortByOne, 24599, 409},
                        Case{testsupport::HeartLineForm::kLongByOne, 24601, 410}}) {
    dir_.Write(kHeartLineFile, testsupport::HeartLineFileBytes(testsupport::SampleHeartLines(), c.form));
    const std::string out = Load();
    EXPECT_EQ(out, "heart lines: media/heart_startend.bin is " + std::to_string(c.size) + " bytes, not 24600\n");
    // The sample length is 100 + 40 x entry + block, so entry 8 of block 40 has 460 and entry 9
    // has 500. Entry 8 is the last one that both files hold whole.
    EXPECT_EQ(heart_line[40][8].len, 100 + 40 * 8 + 40) << c.size;
    EXPECT_EQ(heart_line[40][9].len, c.filled == 410 ? 100 + 40 * 9 + 40 : 0) << c.size;
    EXPECT_EQ(heart_line[40][9].model, c.filled == 410 ? (87u << 16 | 33u) : 0u) << c.size;
  }
  // A race runs on either.
  AddHeartPoint(100000);
  Frames(3);
  EXPECT_EQ(GetTrueHeartValue(), 100000);
}

}  // namespace
