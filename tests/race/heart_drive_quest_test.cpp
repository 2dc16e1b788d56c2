// The drift, no-hit, line and cone quests, frame by frame with the car's course length, drift
// value, speed and offsets set by the test, and their finishes; the drift's heat rate and the
// painted quest lines each script draws.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "chara/chara.h"
#include "core/memory.h"
#include "core/testing.h"
#include "course/oso.h"
#include "heart_fixture.h"
#include "race/testing.h"

namespace {

constexpr uint32_t kOnRoad = 0x2;  // a wheel surface of the road
constexpr uint32_t kDriftBegins = 0x4002B;
constexpr uint32_t kCheers[5] = {0x40030, 0x4002C, 0x4002D, 0x4002E, 0x4002F};

class DriveQuest : public HeartFixture {
 protected:
  void SetUp() override {
    HeartFixture::SetUp();
    for (uint32_t& w : Car().wheel_kind) w = kOnRoad;
    Heroine() = tagEvWorkRobot{};
    Heroine().req_multi = -1;
  }
  static tagEvWorkRobot& Heroine() { return evwork_rob[1]; }
  void Start(int16_t kind, int16_t start, int16_t end, int16_t p1 = 0, int16_t p2 = 0) {
    row_ = QuestCommand{start, end, kind, p1, p2};
    SetNowHeartCalcModeForTest(kind);
    HeartQuestStartSetup(&row_);
    Car().place.cslen = start;
  }
  // One frame of the running kind's control at course length `len`; every voice asked for may
  // play at once.
  static void Step(int len, bool drift = false) {
    Car().place.cslen = int16_t(len);
    Car().drift_timer = drift ? 5 : 0;
    voice_call_time = int32_t(GetPowerOnTimer()) - 1000;
    heart_kind_table[quest_work.calc_mode].ctrl();
    FlushSndQueue();
    WaitVSync();
  }
  // The speed (units a frame) whose speed figure is m.
  static float SpeedFor(int m) { return (float(m) + 0.5f) / (216.72f * 0.6129707f); }
  // The common finish's bookings: the hearts added and the rank shown.
  struct Booked {
    int32_t hearts, rank, ticks;
  };
  static Booked Finish() {
    const int32_t before = heart_value_calc;
    HeartQuestFinish(quest_work.calc_mode);
    return Booked{(heart_value_calc - before) / 10000, rank_disp_rank, heart_se_count};
  }

  QuestCommand row_{};
};

// ---------------------------------------------------------------------------------------------
// Drift
// ---------------------------------------------------------------------------------------------

TEST_F(DriveQuest, DriftBeginsWithItsVoiceAndAMotionByThePointsSoFar) {
  // Stretch 0 to 1000 (L 900): a first drift of d course lengths, then the drift ends and a
  // second one begins with the motion (best - lost) / 80000 asks for.
  const struct {
    int d;
    int32_t lost;
    QuestMultiMotID q;
  } cases[] = {{0, 0, 0},      {260, 0, 0},     {270, 0, 5}, {449, 0, 5},
               {450, 0, 3},    {540, 0, 4},     {900, 0, 4}, {0, 80000, 4}, {0, 79999, 0}};
  for (const auto& c : cases) {
    Start(0, 0, 1000);
    sound::ClearRecords();
    Step(0, true);
    EXPECT_EQ(Count(kDriftBegins), 1) << c.d;
    EXPECT_EQ(Heroine().req_multi, 0) << "a first drift without points";
    EXPECT_EQ(Heroine().multi_on, 1u);
    for (int l = 1; l <= c.d; ++l) Step(l, true);
    for (int i = 0; i < 61; ++i) Step(c.d);
    EXPECT_EQ(Heroine().multi_on, 0u) << c.d;
    quest_work.lost_heart = c.lost;
    sound::ClearRecords();
    Step(c.d, true);
    EXPECT_EQ(Count(kDriftBegins), 1) << c.d;
    EXPECT_EQ(Heroine().req_multi, c.q) << c.d << " " << c.lost;
    quest_work.lost_heart = 0;
  }
}

TEST_F(DriveQuest, ADriftEndsAfterSixtyFramesOffOrLessWhenItDriftedBetween) {
  const struct {
    const char* what;
    std::vector<int> off_on_off;  // frames off, on, off, ... after the drift began
    int ends_at;                  // the frame (from 1) of the last run that ends it, 0 never
  } cases[] = {
      {"60 frames off hold it", {60}, 0},
      {"the 61st ends it", {61}, 61},
      {"40 off, 1 on, 21 off hold it", {40, 1, 21}, 0},
      {"40 off, 1 on, 22 off end it", {40, 1, 22}, 22},
      {"each drifting frame takes a frame back", {30, 40, 51}, 51},
  };
  for (const auto& c : cases) {
    Start(0, 0, 1000);
    Step(0, true);
    bool on = false;
    int ended = 0;
    for (size_t run = 0; run < c.off_on_off.size(); ++run, on = !on) {
      for (int f = 1; f <= c.off_on_off[run]; ++f) {
        Step(0, on);
        if (!on && Heroine().multi_on == 0 && ended == 0) ended = run + 1 == c.off_on_off.size() ? f : -1;
      }
    }
    EXPECT_EQ(ended, c.ends_at) << c.what;
  }
}

TEST_F(DriveQuest, DriftPointsCountForwardDistanceOverNinetyPercentOfTheStretch) {
  Start(0, 535, 570);  // L = 31
  for (int l = 535; l <= 545; ++l) Step(l, true);
  // Rolling back adds nothing; forward again counts from the furthest point.
  for (int l = 544; l >= 540; --l) Step(l, true);
  for (int l = 541; l <= 555; ++l) Step(l, true);
  EXPECT_EQ(disp_temp_heart_point, 516129);  // 20 / 31 x 800000
  // A short break goes on counting; once the drift has ended nothing counts until the next one
  // begins.
  for (int i = 0; i < 61; ++i) Step(555);
  for (int l = 556; l <= 560; ++l) Step(l);
  EXPECT_EQ(disp_temp_heart_point, 516129);
  Step(560, true);
  for (int l = 561; l <= 571; ++l) Step(l, true);
  EXPECT_EQ(disp_temp_heart_point, 800000);  // 31 of 31
  // A penalty lowers the shown points, the best stays.
  quest_work.lost_heart = 250000;
  Step(571, true);
  EXPECT_EQ(disp_temp_heart_point, 800000 - 250000);
}

TEST_F(DriveQuest, DriftCheersFollowTheSpeedFigureAndTheDriftingFrameCount) {
  const struct {
    int m;
    int frames;
  } cases[] = {{241, 12}, {240, 200}, {201, 200}, {200, 200}, {151, 200}, {150, 200}};
  for (const auto& c : cases) {
    Start(0, 0, 1000);
    Car().speed = SpeedFor(c.m);
    sound::ClearRecords();
    std::map<uint32_t, int> want;
    for (int count = 1; count <= c.frames; ++count) {
      Step(0, true);
      // The cheer of the frame the drift begins gives way to the drift's own voice.
      const bool cheer = c.m > 240 || (c.m > 200 && count % 61 == 0) || (c.m > 150 && count % 189 == 0);
      if (cheer && count > 1) want[kCheers[count % 5]] += 1;
    }
    for (uint32_t code : kCheers) EXPECT_EQ(Count(code), want[code]) << c.m << " " << std::hex << code;
  }
  Car().speed = 0.0f;
}

TEST_F(DriveQuest, ATooShortStretchGivesNoDriftPoints) {
  Start(0, 100, 101);  // L = trunc(1 x 90 / 100) = 0
  for (int l = 100; l <= 103; ++l) Step(l, true);
  EXPECT_EQ(disp_temp_heart_point, 0);
  EXPECT_EQ(HeartGetHeatRate(), 0.0f);
}

TEST_F(DriveQuest, HeatRateIsAnEighthAHeartOfTheDriftPoints) {
  const struct {
    int d;  // of a stretch of 1000 (L 900)
    float rate;
  } cases[] = {{0, 0.0f}, {11, 0.0f}, {12, 0.125f}, {34, 0.375f}, {79, 0.875f}, {90, 1.0f}, {900, 1.0f}};
  for (const auto& c : cases) {
    Start(0, 0, 1000);
    Step(0, true);
    for (int l = 1; l <= c.d; ++l) Step(l, true);
    EXPECT_FLOAT_EQ(HeartGetHeatRate(), c.rate) << c.d;
  }
}

TEST_F(DriveQuest, DriftFinishAtRankSevenAddsTheStretchAndSpeedBonuses) {
  const struct {
    int d;        // of a stretch of 100 (L 90)
    float start;  // start speed; the speedometer shows 200
    Booked want;
  } cases[] = {
      // 888888 points: 800000 + 300000 + 400000.
      {100, 200.0f, {150, 7, (88 + 44) * 10 / 7}},
      // 90%: no stretch bonus; the speed rate (30 - 20) / 20 = 0.5.
      {90, 220.0f, {100, 7, (80 + 40) * 10 / 7}},
      // Below rank 7 the points alone.
      {50, 200.0f, {44, 4, (44 + 22) * 10 / 7}},
  };
  for (const auto& c : cases) {
    Start(0, 0, 100);
    quest_work.start_speed = c.start;
    Car().meter_kmh = 200.0f;
    Step(0, true);
    for (int l = 1; l <= c.d; ++l) Step(l, true);
    const Booked b = Finish();
    EXPECT_EQ(b.hearts, c.want.hearts) << c.d;
    EXPECT_EQ(b.rank, c.want.rank) << c.d;
    EXPECT_EQ(b.ticks, c.want.ticks) << c.d;
    EXPECT_EQ(quest_work.calc_mode, 3);
  }
  Car().meter_kmh = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// No hit
// ---------------------------------------------------------------------------------------------

TEST_F(DriveQuest, NoHitPointsGrowWithTheDistanceAndAPenaltyLowersThemOnly) {
  Start(6, 100, 200);
  for (int l = 100; l <= 150; ++l) Step(l);
  EXPECT_EQ(disp_temp_heart_point, 400000);
  EXPECT_EQ(Heroine().req_multi, 0);  // set and let go each clean frame
  EXPECT_EQ(Heroine().multi_on, 0u);
  // A touch (the car's places exchanged): 150000 off and voice 0x30021.
  sound::ClearRecords();
  Car().branch_flags = 0x04u;
  Step(151);
  Car().branch_flags = 0;
  EXPECT_EQ(Count(0x30021), 1);
  EXPECT_EQ(disp_temp_heart_point, 408000 - 150000);
  // Backwards keeps the best; forward to the end reaches the full score less the penalty.
  Step(120);
  EXPECT_EQ(disp_temp_heart_point, 408000 - 150000);
  for (int l = 152; l <= 200; ++l) Step(l);
  EXPECT_EQ(disp_temp_heart_point, 800000 - 150000);
  EXPECT_EQ(Count(0x30021), 1);
}

TEST_F(DriveQuest, NoHitOverAnEmptyStretchGivesNoPoints) {
  Start(6, 300, 300);
  Step(300);
  Step(301);
  EXPECT_EQ(disp_temp_heart_point, 0);
}

TEST_F(DriveQuest, NoHitFinishCutsToTheRankAndAddsCleanAndSpeedBonusesAtSeven) {
  const struct {
    const char* what;
    int32_t points, touch, contact, wheel_out, wall;
    float start, ave;
    Booked want;
  } cases[] = {
      {"65 hearts after a touch: rank 5, cut to 45", 650000, 1, 0, 0, 0, 200, 200, {45, 5, (45 + 22) * 10 / 7}},
      {"65 hearts clean: rank 6, cut to 60", 650000, 0, 0, 0, 0, 200, 200, {60, 6, (60 + 30) * 10 / 7}},
      {"clean rank 7", 800000, 0, 0, 0, 0, 200, 190, {150, 7, (80 + 40) * 10 / 7}},
      {"a wall contact", 800000, 0, 0, 0, 3, 200, 190, {110, 7, (80 + 40) * 10 / 7}},
      {"a car contact", 800000, 0, 2, 0, 0, 200, 200, {110, 7, (80 + 40) * 10 / 7}},
      {"a wheel off the road, slower", 800000, 0, 0, 1, 0, 200, 175, {87, 7, (80 + 40) * 10 / 7}},
      {"88 hearts at rank 7 count 80", 880000, 0, 0, 0, 0, 200, 140, {120, 7, (80 + 40) * 10 / 7}},
  };
  for (const auto& c : cases) {
    Start(6, 0, 100);
    disp_temp_heart_point = c.points;
    QuestInfoWork& q = quest_work;
    q.touch_count = c.touch;
    q.fail_count = c.touch;
    q.contact_count = c.contact;
    q.wheel_out_count = c.wheel_out;
    q.wall_count = c.wall;
    q.start_speed = c.start;
    q.ave_speed = c.ave;
    const Booked b = Finish();
    EXPECT_EQ(b.hearts, c.want.hearts) << c.what;
    EXPECT_EQ(b.rank, c.want.rank) << c.what;
    EXPECT_EQ(b.ticks, c.want.ticks) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------
// Line
// ---------------------------------------------------------------------------------------------

TEST_F(DriveQuest, OnTheLineByTheSideOfTheMiddleLineOnTheRoad) {
  const struct {
    const char* what;
    int16_t kind, side;
    float left, right, centre;
    bool drift, on;
  } cases[] = {
      {"right side", 8, 1, 6.0f, -18.0f, 2.0f, false, true},
      {"left side asked, right driven", 8, -1, 6.0f, -18.0f, 2.0f, false, false},
      {"left side", 8, -1, 14.0f, -10.0f, -2.0f, false, true},
      {"on the middle line", 8, 1, 12.0f, -12.0f, 0.0f, false, false},
      {"off the road", 8, 1, -2.0f, -26.0f, 10.0f, false, false},
      {"kind 26 without a drift", 26, 1, 6.0f, -18.0f, 2.0f, false, false},
      {"kind 26 drifting", 26, 1, 6.0f, -18.0f, 2.0f, true, true},
  };
  for (const auto& c : cases) {
    Start(c.kind, 400, 465, c.side);
    Car().ofs_left = c.left;
    Car().ofs_right = c.right;
    Car().ofs_center = c.centre;
    Step(400, c.drift);
    // The first frame on the line counts one unit: 1 / 58.5 x 800000.
    EXPECT_EQ(disp_temp_heart_point, c.on ? 13675 : 0) << c.what;
  }
}

TEST_F(DriveQuest, LineCountsNothingForTheStretchOffItAndFinishesByWholeHearts) {
  Start(8, 400, 465, 1);
  Car().ofs_left = 6.0f;
  Car().ofs_right = -18.0f;
  auto drive = [](int from, int to, float centre) {
    Car().ofs_center = centre;
    for (int l = from; l <= to; ++l) Step(l);
  };
  drive(400, 420, 2.0f);   // 21
  drive(421, 440, -2.0f);  // off
  drive(441, 449, 2.0f);   // 1 + 8
  drive(447, 449, 2.0f);   // back and forth: nothing
  EXPECT_EQ(disp_temp_heart_point, 410256);  // 30 / 58.5 x 800000
  EXPECT_EQ(Heroine().req_multi, 5);
  const Booked b = Finish();
  EXPECT_EQ(b.hearts, 41);
  EXPECT_EQ(b.rank, 4);
  EXPECT_EQ(b.ticks, (41 + 20) * 10 / 7);
}

TEST_F(DriveQuest, LineAtRankSevenIsEightyHeartsAndTheBonuses) {
  const struct {
    float start;
    int32_t hearts;
  } cases[] = {{200.0f, 150}, {215.0f, 140}, {240.0f, 110}};
  for (const auto& c : cases) {
    Start(26, 400, 465, 1);
    disp_temp_heart_point = 880000;
    quest_work.start_speed = c.start;
    Car().meter_kmh = 200.0f;
    const Booked b = Finish();
    EXPECT_EQ(b.hearts, c.hearts) << c.start;
    EXPECT_EQ(b.rank, 7);
    EXPECT_EQ(b.ticks, (80 + 40) * 10 / 7);
  }
  Car().meter_kmh = 0.0f;
}

TEST_F(DriveQuest, LineOverAnEmptyStretchGivesNoPoints) {
  Start(8, 400, 400, 1);
  Car().ofs_left = 6.0f;
  Car().ofs_right = -18.0f;
  Car().ofs_center = 2.0f;
  Step(400);
  Step(401);
  EXPECT_EQ(disp_temp_heart_point, 0);
}

// ---------------------------------------------------------------------------------------------
// Cones
// ---------------------------------------------------------------------------------------------

// A course object's work as the manager allocates it for a physics prop, its model-info entry
// set by the test.
uint32_t g_cone_info = 0;
void ConeInit(void*) {
  auto* w = static_cast<tagOsoPhysicsWork*>(MallocNowEventWork(kOsoPhysicsWorkSize, HMM_MAIN));
  if (!w) return;
  std::memset(static_cast<void*>(w), 0, kOsoPhysicsWorkSize);
  w->head.info = g_cone_info;
  w->hit_car = -1;
}

class ConeQuest : public DriveQuest {
 protected:
  static constexpr EvFuncID kCone = 3;
  void SetUp() override {
    DriveQuest::SetUp();
    hmmInit();
    old_ = SetEvFuncTableForTest(kCone, EVFUNC_TBL{ConeInit, nullptr, nullptr, nullptr, nullptr});
  }
  void TearDown() override {
    for (int32_t ev = 33; ev <= 308; ++ev) EventCloseImmediate(EventID(ev));
    SetEvFuncTableForTest(kCone, old_);
    DriveQuest::TearDown();
  }
  static tagOsoPhysicsWork* Open(int32_t ev, uint32_t info) {
    g_cone_info = info;
    EventOpen(EventID(ev), kCone);
    EventControl();
    return static_cast<tagOsoPhysicsWork*>(GetEventWork(EventID(ev)));
  }
  // A push of the cone by car `car` this frame: its first (the hit word set) or a later one.
  static void Push(tagOsoPhysicsWork* w, int32_t car, bool first) {
    w->hit = first ? 1 : 0;
    w->hit_car = car;
  }
  static void Rest(tagOsoPhysicsWork* w) {
    w->hit = 0;
    w->hit_car = -1;
  }
  EVFUNC_TBL old_{};
};

TEST_F(ConeQuest, EachRightConeCountsOnceAndAWrongOneCancelsThree) {
  Start(7, 100, 300, 9, 20);
  std::vector<tagOsoPhysicsWork*> right, wrong;
  for (int i = 0; i < 28; ++i) right.push_back(Open(40 + i, 9));
  for (int i = 0; i < 2; ++i) wrong.push_back(Open(290 + i, 6));
  tagOsoPhysicsWork* other = Open(100, 7);
  ASSERT_NE(other, nullptr);
  auto hit = [](const std::vector<tagOsoPhysicsWork*>& cones, int len) {
    for (tagOsoPhysicsWork* c : cones) Push(c, 9, true);
    Step(len);
    for (tagOsoPhysicsWork* c : cones) Rest(c);
  };
  // Cone 0 pushed for five frames: it counts on the first.
  for (int f = 0; f < 5; ++f) {
    Push(right[0], 9, f == 0);
    Step(110);
  }
  Rest(right[0]);
  EXPECT_EQ(disp_temp_heart_point, 40000);
  EXPECT_EQ(Heroine().req_multi, 3);
  // Another kind, and a right cone knocked by another car: nothing.
  Push(right[1], 14, true);
  hit({other}, 111);
  Rest(right[1]);
  EXPECT_EQ(disp_temp_heart_point, 40000);
  // Two at once count twice; a wrong cone takes three.
  hit({right[2], right[3]}, 112);
  EXPECT_EQ(disp_temp_heart_point, 120000);
  hit({wrong[0]}, 113);
  EXPECT_EQ(disp_temp_heart_point, 0);
  hit({wrong[1]}, 114);
  EXPECT_EQ(disp_temp_heart_point, -120000);
  // n = right - 3 x wrong: the full score from 20 on, and no more.
  for (int i = 4; i < 28; ++i) {
    hit({right[i]}, 115 + i);
    const int n = i - 6;
    EXPECT_EQ(disp_temp_heart_point, n >= 20 ? 800000 : n * 40000) << n;
  }
}

TEST_F(ConeQuest, KindTwentySevenCountsNeitherConeWhileNotDrifting) {
  Start(27, 100, 300, 9, 20);
  tagOsoPhysicsWork* right = Open(40, 9);
  tagOsoPhysicsWork* wrong = Open(41, 6);
  Push(right, 9, true);
  Push(wrong, 9, true);
  Step(110);
  EXPECT_EQ(disp_temp_heart_point, 0);
  EXPECT_EQ(Heroine().req_multi, -1);
  Push(right, 9, true);
  Step(111, true);
  EXPECT_EQ(disp_temp_heart_point, 40000 - 120000);
}

TEST_F(ConeQuest, CountersStopAtTheirByteAndATargetOfZeroGivesNoPoints) {
  Start(7, 100, 300, 9, 200);
  std::vector<tagOsoPhysicsWork*> cones;
  for (int i = 0; i < 130; ++i) cones.push_back(Open(40 + i, 9));
  for (tagOsoPhysicsWork* c : cones) Push(c, 9, true);
  Step(110);
  EXPECT_EQ(disp_temp_heart_point, 127 * 4000);
  Start(7, 100, 300, 9, 0);
  Step(111);
  EXPECT_EQ(disp_temp_heart_point, 0);
}

TEST_F(DriveQuest, ConeFinishAddsTheSpeedRateOfSevenHundredThousandAtRankSeven) {
  const struct {
    int32_t points;
    float start;
    Booked want;
  } cases[] = {
      {800000, 200.0f, {150, 7, 80 * 20 / 7}},
      {800000, 220.0f, {115, 7, 80 * 20 / 7}},
      {500000, 200.0f, {50, 5, 50 * 20 / 7}},
      {-120000, 200.0f, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    Start(7, 100, 300, 9, 20);
    disp_temp_heart_point = c.points;
    quest_work.start_speed = c.start;
    Car().meter_kmh = 200.0f;
    const Booked b = Finish();
    EXPECT_EQ(b.hearts, c.want.hearts) << c.points;
    EXPECT_EQ(b.rank, c.want.rank) << c.points;
    EXPECT_EQ(b.ticks, c.want.ticks) << c.points;
  }
  Car().meter_kmh = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Painted quest lines
// ---------------------------------------------------------------------------------------------

TEST(PaintedQuestLines, ByScriptOrForPlainScriptsOfCourseSetZeroByStage) {
  const struct {
    int32_t game_ver, table, unique;
    std::vector<uint32_t> models;
  } cases[] = {
      {0, 5, 20, {0xF40004}},
      {0, 10, 25, {0xFA0003}},
      {0, 14, 29, {0x1020008}},
      {0, 5, 21, {}},
      {0, 15, 20, {0xFB0003}},
      {0, 29, 3, {0x1010006, 0x1010007}},
      {0, 32, 3, {0xFA0006}},
      {0, 19, 3, {}},
      {0, 41, 20, {}},
      {1, 29, 3, {0x660005, 0x660006}},
      {1, 38, 3, {0x640001}},
      {1, 40, 3, {0x650008, 0x650009}},
      {1, 5, 20, {}},
      {1, 16, 3, {}},
      {2, 19, 3, {0x5A0008, 0x5A0005}},
  };
  for (const auto& c : cases) {
    const PaintedLines l = PaintedQuestLines(c.game_ver, c.table, c.unique);
    EXPECT_EQ(std::vector<uint32_t>(l.models, l.models + l.count), c.models) << c.game_ver << " " << c.table;
  }
}

}  // namespace
