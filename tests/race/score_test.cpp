// The race score: the bonus rules of the referee's frame (passes, distance, stage counters, the
// time bonus) over car doubles placed around the player's car, the score entries and stage
// scores, and the score line with its popups read back through the frame recorder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "car/car.h"
#include "core/clock.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "platform/kit/adxf.h"
#include "render/xmtset.h"
#include "sprite/sprani.h"
#include "car/car_coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "pending/pending_test.h"
#include "race/race.h"
#include "sound/sound.h"
#include "testsupport/boot_tree.h"
#include "testsupport/car_doubles.h"
#include "testsupport/frame_2d.h"
#include "testsupport/link_race.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"

using testsupport::Frame2D;
using testsupport::SpraniId;

namespace {

// Number set 193 of set 44 is the plain look of the score line. The slipstream and stopped states
// draw the same digits from 199 and 200, so a test that reads with this id finds its digits only
// in the plain state.
constexpr uint32_t kScoreDigits = SpraniId(44, 193);
constexpr uint32_t kPicture = SpraniId(43, 72);
// The car work keeps these collision bits in a single byte, coli_flags, so the word-sized flags
// are shifted down by 16 before they are stored or compared.
constexpr uint8_t kCarContact = uint8_t(kCarColiCarPushed >> 16);
constexpr uint8_t kKeptContact = uint8_t(kCarColiPushedOther >> 16);

// Fixture for the score tests: one frame of the rules is Bonus, or GameBonusManage directly when
// distance matters, and one frame of the display is DrawScore. The two advance independently, so a
// popup ages only when a test draws.
class ScoreTest : public testing::Test {
 protected:
  // The mode table is stubbed before the first mode change, and the bonus and score state is reset
  // before any car is placed. Each test starts in GAME, game mode 1, with the start timer at 0 and
  // an empty score.
  void SetUp() override {
    pending::ResetForTest();
    InitEventControl();
    InitModeControl();
    // Every mode gets an entry with null handlers that keeps its own name, so changing mode in a
    // test runs no game code. The call hands back the former entry, stored in mode order for
    // TearDown.
    for (int m = 0; m < MODE_COUNT; ++m)
      modes_.push_back(SetModeTableForTest(MainMode(m), MODE_TBL{nullptr, nullptr, nullptr, GetModeName(MainMode(m))}));
    Mode(MODE_GAME);
    SetGameMode(1);
    SetStartUpTimer(0);
    doubles_.Attach(false);
    InitGameBonus();
    InitNaviPubScore();
    SetStageClearFlag(0);
    sound::ClearRecords();
    evwork_camera.view_no = 0;
    // The player's car heads toward -z at 100 km/h, on the course, total course length 100.
    pl_ = &doubles_.Put(0, 1, 0.0f, 0.0f, 0, 100.0f, 50);
    OnCourse(pl_);
    // Reference for all the totals given to Traffic: with the player at 100, a rival needs 98 or
    // less to be passed, while other cars count up to 102.
    pl_->total_cslen = 100;
  }
  // The saved mode entries go back before the controls are initialised again, so later tests meet
  // the real table and no stubbed handlers.
  void TearDown() override {
    doubles_.Detach();
    for (int m = 0; m < MODE_COUNT; ++m) SetModeTableForTest(MainMode(m), modes_[size_t(m)]);
    InitEventControl();
    InitModeControl();
    SetGameMode(0);
    sound::ClearRecords();
    pending::ResetForTest();
  }
  // Requests the mode and runs the control once, so the new mode is already current when the
  // caller goes on.
  void Mode(MainMode m) {
    RequestMode(m);
    ModeControl();
  }
  static void OnCourse(tagEVWORK_CAR* c) {
    c->out_side = 0;
    c->ground_poly = 1;
  }
  // A traffic car (slot 4 is event 13) of speed class `cls` at (x, z), total course length `total`.
  tagEVWORK_CAR& Traffic(int slot, uint32_t cls, float x, float z, uint16_t total, int kind = 13) {
    // The car gets fine course length 50, the same as the player's, so a rival is level with the
    // player unless the test changes place.cslen.
    tagEVWORK_CAR& c = doubles_.Put(slot, kind, x, z, 0, 80.0f, 50);
    c.info_c = cls;
    c.total_cslen = total;
    c.colour = 1;
    return c;
  }
  // A frame of the bonus rules with the player's car standing still on its course length (no
  // distance points).
  void Bonus() {
    pl_->old_place.cslen = pl_->place.cslen;
    GameBonusManage();
  }
  // A frame of the score line, recorded.
  Frame2D DrawScore() {
    // Drawing is not a passive read: DispScore also takes one frame off each live popup's life and
    // moves the running digit. Call it once per frame meant to pass, and read a popup's life
    // before it to know which life was drawn.
    Frame2D out;
    out.Begin();
    DispScore(pl_);
    out.Capture();
    return out;
  }
  // Counts the requests for the ring's sound code since the last ClearRecords, so a test with
  // several cases has to clear the records between them.
  static int Rings() {
    int n = 0;
    for (uint32_t c : sound::RequestedCodes()) n += c == 0x10048 ? 1 : 0;
    return n;
  }

  testsupport::CarDoubles doubles_;
  // The real mode entries, indexed by mode number.
  std::vector<MODE_TBL> modes_;
  tagEVWORK_CAR* pl_ = nullptr;
};

// The speed class sets the base: 25000 for class 5, 7500 for classes 0 to 2 and 1500 for the rest.
// A touched car gives half and a slipstreamed one double, so class 5 yields 12500, 25000 or 50000.
// Popup type and number set are checked along with the points.
TEST_F(ScoreTest, PassPointsByKindAndHowTheCarWasPassed) {
  enum How { kTouched, kClean, kSlipstreamed };
  struct Case {
    uint32_t cls;
    How how;
    int32_t points, type, num_set;
  };
  const Case cases[] = {
      {5, kTouched, 12500, 3, 15},  {5, kClean, 25000, 3, 17},  {5, kSlipstreamed, 50000, 3, 14},
      {0, kTouched, 3750, 2, 13},   {1, kClean, 7500, 2, 1},    {2, kSlipstreamed, 15000, 2, 12},
      {3, kTouched, 750, 1, 13},    {4, kClean, 1500, 1, 1},    {6, kSlipstreamed, 3000, 1, 12},
  };
  for (const Case& c : cases) {
    InitNaviPubScore();
    InitGameBonus();
    pl_->coli_flags = 0;
    // A rival counts once the player is level on the fine course length and 2 ahead in total.
    tagEVWORK_CAR& car = Traffic(4, c.cls, 0.0f, 10.0f, c.cls == 5 ? 98 : 100);
    // The contact bit alone does not say which car was hit; car_id4 has to name this car's event
    // for the pass to count as touched.
    if (c.how == kTouched) {
      pl_->coli_flags = kCarContact;
      pl_->car_id4 = car.event_id;
    }
    if (c.how == kSlipstreamed) car.slipstream_mark = 100;
    Bonus();
    EXPECT_EQ(get_score(pl_), c.points) << c.cls << " " << c.how;
    EXPECT_EQ(GetScorePopup(0).type, c.type) << c.cls << " " << c.how;
    EXPECT_EQ(GetScorePopup(0).num_set, c.num_set) << c.cls << " " << c.how;
    EXPECT_EQ(GetScorePopup(0).car_kind, 13);
    EXPECT_EQ(GetScorePopup(0).car_color, 1);
    EXPECT_EQ(GetPlayerPassOthcar(), 1);
    // The player's own byte reports the pass of this frame: bit 0 for a pass and the class from
    // bit 4 up, so passing a class 5 car gives 0x51.
    EXPECT_EQ(pl_->traffic_bytes[kTrafficByteScore], uint8_t(1 | (c.cls << 4)));
  }
}

// The player heads toward -z, so a positive z is behind. Slots 4, 7 and 8 count at once, slot 6 is
// skipped for its total of 103, and slot 5 counts only after it is moved behind.
TEST_F(ScoreTest, PassRulesOfPlaceCrashAndOnce) {
  // Beside counts (the dot product is 0), ahead does not, more than 2 ahead in total is skipped.
  Traffic(4, 3, 4.0f, 0.0f, 100);
  Traffic(5, 3, 0.0f, -10.0f, 100);
  Traffic(6, 3, 0.0f, 10.0f, 103);
  tagEVWORK_CAR& edge = Traffic(7, 3, 0.0f, 10.0f, 102);
  // Crashed into: the player's contact with the kept-contact bit.
  tagEVWORK_CAR& crashed = Traffic(8, 3, -4.0f, 5.0f, 100);
  // Both bits are needed for a crash. With the contact bit alone the car would be merely touched
  // and still give half its points.
  pl_->coli_flags = kCarContact | kKeptContact;
  pl_->car_id4 = crashed.event_id;
  Bonus();
  EXPECT_EQ(GetPlayerPassOthcar(), 3);
  // Three passes but only two scores: the crashed car is counted as passed and gives nothing.
  EXPECT_EQ(get_score(pl_), 2 * 1500);
  EXPECT_TRUE(edge.traffic_bytes[kTrafficByteScore] & kScorePassed);
  EXPECT_EQ(crashed.traffic_bytes[kTrafficByteScore], kScorePassed | kScoreCrashedInto);
  // Each car counts once; the one ahead counts when it falls behind.
  pl_->coli_flags = 0;
  Bonus();
  EXPECT_EQ(GetPlayerPassOthcar(), 3);
  // The player's pass byte lasts one frame; a frame without a new pass clears it.
  EXPECT_EQ(pl_->traffic_bytes[kTrafficByteScore], 0);
  evwork_car[5].pos[2] = 3.0f;
  Bonus();
  EXPECT_EQ(GetPlayerPassOthcar(), 4);
  EXPECT_EQ(get_score(pl_), 3 * 1500);
}

// The car stands 10 behind in every case, so only the course lengths decide. A total of 98 against
// 100 is enough and 99 is not; a fine length one short (49 against 50) still counts as level,
// while 48 does not.
TEST_F(ScoreTest, RivalCountsOnlyWhenClearlyAheadInTotal) {
  struct Case {
    int16_t pl_fine, car_fine;
    uint16_t car_total;
    bool counts;
  };
  // The player: fine 50, total 100.
  const Case cases[] = {{50, 50, 98, true}, {50, 50, 99, false}, {50, 48, 98, false}, {50, 49, 90, true}};
  for (const Case& c : cases) {
    InitGameBonus();
    tagEVWORK_CAR& r = Traffic(4, 5, 0.0f, 10.0f, c.car_total);
    r.place.cslen = c.car_fine;
    pl_->place.cslen = c.pl_fine;
    Bonus();
    EXPECT_EQ(GetPlayerPassOthcar(), c.counts ? 1 : 0) << c.car_fine << " " << c.car_total;
  }
}

// The car moves 3 course lengths, worth 10 each, or 110 each when it is faster than its top speed
// in a slipstream: 30 or 330. A held, crashing, scripted or wrecked car earns nothing, nor does
// any car outside GAME.
TEST_F(ScoreTest, DistancePointsAndWhatStopsThem) {
  struct Case {
    const char* what;
    float slip;
    bool fast;
    MainMode mode;
    int32_t points;
  };
  const Case cases[] = {
      {"plain", 0.0f, false, MODE_GAME, 30},       {"slipstream", 0.5f, true, MODE_GAME, 330},
      {"weak slipstream", 0.18f, true, MODE_GAME, 30}, {"slow in slipstream", 0.5f, false, MODE_GAME, 30},
      {"held", 0.0f, false, MODE_GAME, 0},         {"crash", 0.0f, false, MODE_GAME, 0},
      {"scripted", 0.0f, false, MODE_GAME, 0},     {"wreck", 0.0f, false, MODE_GAME, 0},
      {"start", 0.0f, false, MODE_START, 0},
  };
  for (const Case& c : cases) {
    InitNaviPubScore();
    InitGameBonus();
    Mode(c.mode);
    const std::string w = c.what;
    // Every stopping condition is written in every case, cleared where it does not apply, so none
    // carries over from the case before.
    pl_->flags = w == "held" ? uint8_t(kCarPlayer | kCarHeld) : uint8_t(kCarPlayer);
    pl_->crash_flags = w == "crash" ? kCrushFlagActive : 0;
    pl_->coli_flags = w == "scripted" ? uint8_t(kCarColiScripted >> 16) : 0;
    pl_->wreck_frames = w == "wreck" ? 10 : 0;
    pl_->slipstream_max = c.slip;
    // 1499 is just inside the yaw limit of the slipstream; the stage counter test shows that 1500
    // is outside it.
    pl_->slip_yaw = 1499;
    pl_->top_speed = c.fast ? pl_->speed - 0.1f : pl_->speed + 0.1f;
    pl_->old_place.cslen = 53;
    pl_->place.cslen = 50;
    GameBonusManage();
    EXPECT_EQ(get_score(pl_), c.points) << c.what;
    // Distance points go straight into the score without a popup; a life of -1 marks an entry that
    // was never used.
    EXPECT_EQ(GetScorePopup(0).life, -1) << c.what;
  }
  // After the goal nothing more: the goal's frame books the last stage's time bonus instead.
  Mode(MODE_GOAL);
  GameBonusManage();
  const int32_t after_goal = get_score(pl_);
  Mode(MODE_GAME);
  // A difference of 10 course lengths would be worth 100 points in GAME, so an unchanged score
  // shows that the goal has closed the scoring.
  pl_->old_place.cslen = 60;
  GameBonusManage();
  EXPECT_EQ(get_score(pl_), after_goal);
}

// The bonus adds 1000 for each second below 60, a sum for each of the first six counters still at
// zero (32500 for all six), and the last counter times 1000 / 60. The total is cut to a multiple
// of ten, then 10 is added. For 45 seconds: 15000 + 27500 + 983 = 43483, cut to 43480, giving
// 43490. From 60 seconds up the time part is zero, not negative.
TEST_F(ScoreTest, TimeBonusOfAStage) {
  struct Case {
    int32_t seconds;
    int32_t counters[kGameBonusCounters];
    int32_t points;
  };
  const Case cases[] = {
      {30, {0, 0, 0, 0, 0, 0, 120}, 64510},     // 30000 + 32500 + 2000, plus 10
      {60, {1, 1, 1, 1, 1, 1, 0}, 10},
      {75, {1, 1, 1, 1, 1, 1, 0}, 10},
      {59, {1, 1, 1, 1, 1, 1, 7}, 1120},        // 1000 + 116, cut to 1110, plus 10
      {0, {0, 0, 0, 0, 0, 0, 0}, 92510},
      {45, {0, 3, 0, 0, 2, 0, 59}, 43490},      // 15000 + 27500 + 983, cut, plus 10
  };
  SetGameVer(0);
  pl_->place.stage = 1;  // level 1: the bonus books level 0
  for (const Case& c : cases) {
    InitNaviPubScore();
    AddScore(pl_, nullptr, 1234, GB_TYPE_DISTANCE);
    // Books the 1234 points first. The bonus then books level 0 again, and since a booking holds
    // only the points gained since the last one, the level ends up with the bonus alone.
    SetStageScore(pl_);
    SetPlayerCarStatusCountersForTest(c.counters);
    add_extend_time_point(c.seconds);
    EXPECT_EQ(get_score(pl_), 1234 + c.points) << c.seconds;
    EXPECT_EQ(GetScorePopup(0).points, c.points) << c.seconds;
    EXPECT_EQ(GetScorePopup(0).type, GB_TYPE_TIME);
    EXPECT_EQ(c.points % 10, 0);
    EXPECT_EQ(GetStageScore(pl_, 0), c.points) << c.seconds;
  }
}

// The bits come from comparing this frame's rank with the last one, a smaller rank being better.
// They stay for one frame and are cleared when the rank holds.
TEST_F(ScoreTest, VersusRankChangesSetTheRankBitsForAFrame) {
  constexpr uint8_t kUp = uint8_t(kCarRankUp >> 8), kDown = uint8_t(kCarRankDown >> 8);
  testsupport::LinkRaceScript link(2, 0, {0, 1});  // this cabinet is entrant 0, its car's node
  SetGameMode(3);
  SetStartUpTimer(100);  // during the countdown the ranks are only taken
  link.matching().rank[0] = 2;
  Bonus();
  link.matching().rank[0] = 1;
  Bonus();
  EXPECT_EQ(pl_->light_flags & (kUp | kDown), 0);
  // The rank of 1 taken during the countdown is now the base of comparison, so the first step,
  // again rank 1, sets no bit.
  SetStartUpTimer(60);
  struct Step {
    int32_t rank;
    uint8_t bits;
  };
  const Step steps[] = {{1, 0}, {0, kUp}, {0, 0}, {2, kDown}, {1, kUp}};
  for (const Step& s : steps) {
    link.matching().rank[0] = uint8_t(s.rank);
    Bonus();
    EXPECT_EQ(pl_->light_flags & (kUp | kDown), s.bits) << s.rank;
  }
  // Outside the versus race the bits are left alone.
  SetGameMode(1);
  // Going from 1 to 3 would be a drop in the versus race. Here the up bit left by the last step
  // has to survive untouched.
  link.matching().rank[0] = 3;
  Bonus();
  EXPECT_EQ(pl_->light_flags & (kUp | kDown), kUp);
}

// Two frames with different conditions must together raise each of the seven counters exactly
// once. One that counted in both frames would read 2, and one that missed its condition 0.
TEST_F(ScoreTest, StageCountersOfTheFrame) {
  pl_->place.cslen = pl_->old_place.cslen = 50;
  pl_->coli_flags = kCarContact | uint8_t(kCarColiWall >> 16) | uint8_t(kCarColiCrashed >> 16);
  pl_->crash_flags = uint16_t(2 << kCrushKindShift);
  pl_->out_side = 1;
  pl_->slipstream_max = 0.5f;
  // A yaw of -1499 counts as slipstream and the -1500 of the second frame does not, so the limit
  // holds for both signs and that counter stays at 1.
  pl_->slip_yaw = -1499;
  GameBonusManage();
  pl_->coli_flags = uint8_t(kCarColiHitExamined >> 16);
  pl_->crash_flags = uint16_t(kCrushFlagStart | (1 << kCrushKindShift));
  pl_->out_side = 0;
  pl_->slip_yaw = -1500;
  GameBonusManage();
  // The pointer is used again after the last frame, so it has to show the live counters.
  const int32_t* c = GetPlayerCarStatusCounters();
  const int32_t want[kGameBonusCounters] = {1, 1, 1, 1, 1, 1, 1};
  for (int i = 0; i < kGameBonusCounters; ++i) EXPECT_EQ(c[i], want[i]) << i;
  // Outside GAME nothing counts.
  Mode(MODE_START);
  GameBonusManage();
  for (int i = 0; i < kGameBonusCounters; ++i) EXPECT_EQ(c[i], want[i]) << i;
}

// Slot 4 lies beyond the four race cars, so its entry is dropped without score or popup, and a
// null car is ignored too. A reset is an ordinary entry of minus the current score, which also
// opens no popup.
TEST_F(ScoreTest, ScoreEntriesTakeOnlyTheFourRaceCars) {
  tagEVWORK_CAR& other = Traffic(4, 3, 0.0f, 10.0f, 100);
  AddScore(&other, nullptr, 5000, GB_TYPE_OTHCAR);
  EXPECT_EQ(get_score(&other), 0);
  EXPECT_EQ(GetScorePopup(0).life, -1);
  AddScore(nullptr, nullptr, 5000, GB_TYPE_OTHCAR);
  AddScore(pl_, nullptr, 700, GB_TYPE_DISTANCE);
  AddScore(pl_, nullptr, -get_score(pl_), GB_TYPE_RESET);
  EXPECT_EQ(get_score(pl_), 0);
  EXPECT_EQ(GetScorePopup(0).life, -1);
}

// In GAME a booking goes to the level just left, one below that of the current place; at the goal
// it goes to the current level. Place 4 therefore books level 1 in GAME and level 2 in GOAL.
TEST_F(ScoreTest, StageScoreLevels) {
  SetGameVer(0);
  struct Case {
    int32_t place;
    MainMode mode;
    int32_t level;  // -1: booked nowhere
  };
  // Places 1 and 2 are level 1, 3 to 5 level 2; place 0 is level 0 (a cabinet still on the
  // first stage when the race owner extends).
  const Case cases[] = {{1, MODE_GAME, 0}, {4, MODE_GAME, 1}, {4, MODE_GOAL, 2}, {0, MODE_GAME, -1}};
  int32_t total = 0;
  for (const Case& c : cases) {
    Mode(c.mode);
    pl_->place.stage = uint32_t(c.place);
    // The amount depends on the place, so a level that also held earlier points would show a
    // different number: after the first booking of 101, place 4 must read 104, not 205.
    AddScore(pl_, nullptr, 100 + c.place, GB_TYPE_DISTANCE);
    total += 100 + c.place;
    SetStageScore(pl_);
    if (c.level >= 0) {
      EXPECT_EQ(GetStageScore(pl_, c.level), 100 + c.place) << c.place;
    }
  }
  // The unbooked points stay in the score, and the next booking starts after them.
  EXPECT_EQ(get_score(pl_), total);
  pl_->place.stage = 6;
  Mode(MODE_GAME);
  AddScore(pl_, nullptr, 9, GB_TYPE_DISTANCE);
  SetStageScore(pl_);
  // Level 2 held 104 from the goal case. The new booking replaces it with 9, without the 100
  // points that place 0 left unbooked.
  EXPECT_EQ(GetStageScore(pl_, 2), 9);
  // A level outside the table reads as 0.
  EXPECT_EQ(GetStageScore(pl_, -1), 0);
  EXPECT_EQ(GetStageScore(pl_, 15), 0);
}

// Rows are 26 apart, and each later popup of the same frame lives one frame longer than the one
// before, so that they end one after another.
TEST_F(ScoreTest, PopupsTakeRowsAndTenAtMost) {
  Traffic(4, 3, 0.0f, 10.0f, 100);
  Traffic(5, 3, 3.0f, 12.0f, 100);
  Bonus();
  EXPECT_EQ(GetScorePopup(0).life, 140);
  EXPECT_EQ(GetScorePopup(0).y, 26);
  EXPECT_EQ(GetScorePopup(1).life, 141);
  EXPECT_EQ(GetScorePopup(1).y, 52);
  EXPECT_EQ(GetScorePopup(1).order, 1);
  // Eight more entries fill all ten popups; the tenth, index 9, gets life 149.
  for (int i = 0; i < 8; ++i) AddScore(pl_, nullptr, 10, GB_TYPE_OTHCAR);
  EXPECT_EQ(GetScorePopup(9).life, 140 + 9);
  // With every popup taken, the points still reach the score and only the display of them is lost.
  AddScore(pl_, nullptr, 777, GB_TYPE_OTHCAR);
  EXPECT_EQ(get_score(pl_), 3000 + 80 + 777);
  for (int i = 0; i < kScorePopups; ++i) EXPECT_NE(GetScorePopup(i).points, 777) << i;
}

// The line shows the score plus a running digit fed by the meter speed, less the points of popups
// still alive. At 3.66 a frame the digit reads 3, then 7 (7.32), both cut down.
TEST_F(ScoreTest, ScoreLineShowsScorePlusRunningDigitLessLivePopups) {
  AddScore(pl_, nullptr, 123450, GB_TYPE_DISTANCE);
  pl_->meter_kmh = 400.0f;  // 3.66 a frame
  pl_->total_cslen = 0;     // pre_total_length is 0 after the reset
  Frame2D f = DrawScore();
  EXPECT_EQ(f.Digits(kScoreDigits, false, 501, 53, 16, 7), "0123453");
  f = DrawScore();
  EXPECT_EQ(f.Digits(kScoreDigits, false, 501, 53, 16, 7), "0123457");
  // Standing, the digit stays; a step of the total course length drops it.
  pl_->meter_kmh = 0.0f;
  EXPECT_EQ(DrawScore().Digits(kScoreDigits, false, 501, 53, 16, 7), "0123457");
  pl_->total_cslen = 1;
  EXPECT_EQ(DrawScore().Digits(kScoreDigits, false, 501, 53, 16, 7), "0123450");
  // A live popup's points are not shown yet.
  AddScore(pl_, nullptr, 1500, GB_TYPE_OTHCAR);
  // The score is now 124950, and taking off the live popup's 1500 leaves the old 123450.
  EXPECT_EQ(DrawScore().Digits(kScoreDigits, false, 501, 53, 16, 7), "0123450");
  // Outside GAME no running digit.
  Mode(MODE_GOAL);
  AddScore(pl_, nullptr, 9, GB_TYPE_DISTANCE);
  EXPECT_EQ(DrawScore().Digits(kScoreDigits, false, 501, 53, 16, 7), "0123459");
}

// Scores above seven digits are shown as 9999999. The car's state changes only the number set, not
// the digits.
TEST_F(ScoreTest, ScoreLineNumberSetCapAndSign) {
  struct Case {
    int32_t score;
    const char* state;
    uint32_t anim;
    const char* digits;
  };
  const Case cases[] = {
      {10000000, "plain", SpraniId(44, 193), "9999999"},
      {-42, "plain", SpraniId(44, 193), " 000042"},  // "-000042": the sign draws nothing
      {77, "slipstream", SpraniId(44, 199), "0000077"},
      {77, "stopped", SpraniId(44, 200), "0000077"},
  };
  // GOAL keeps the running digit out of the line, so the digits are exactly the score.
  Mode(MODE_GOAL);
  for (const Case& c : cases) {
    InitNaviPubScore();
    AddScore(pl_, nullptr, c.score, GB_TYPE_DISTANCE);
    const std::string s = c.state;
    pl_->slipstream_max = s == "slipstream" ? 0.5f : 0.0f;
    pl_->slip_yaw = 0;
    // The car is above its top speed in every case, so slipstream_max alone decides whether the
    // slipstream set is used.
    pl_->top_speed = pl_->speed - 0.1f;
    pl_->wreck_frames = s == "stopped" ? 5 : 0;
    EXPECT_EQ(DrawScore().Digits(c.anim, false, 501, 53, 16, 7), c.digits) << c.score << " " << c.state;
  }
}

// Follows one popup through all its 140 draws. Its picture plays for the first 90; the number
// fades in by 0.1 a frame from life 59, is full from 50 to 10, then fades by 0.2 while it moves up
// to the score line.
TEST_F(ScoreTest, PopupFallsInFadesAndFliesIntoTheScore) {
  tagEVWORK_CAR& car = Traffic(4, 3, 0.0f, 10.0f, 100, 13);
  Bonus();  // kind 13 colour 1: its picture starts at frame 4680
  struct Seen {
    int32_t life, y;
    float alpha;
    bool picture;
    int32_t frame;
  };
  std::vector<Seen> seen;
  for (int i = 0; i < 140; ++i) {
    // Taken before the draw, which lowers it, so entry i of seen belongs to life 140 - i.
    const int32_t life = GetScorePopup(0).life;
    Frame2D f = DrawScore();
    const tagAddScoreData& p = GetScorePopup(0);
    Seen s{life, p.y, p.alpha, false, -1};
    for (const testsupport::Drawn2D& d : f.Of(kPicture)) {
      s.picture = true;
      s.frame = d.frame;
      EXPECT_EQ(d.y, float(p.y - 18));
      EXPECT_EQ(d.prio, 5);
    }
    // The popup's "%7d" with number set 1 on its own row (until it reaches the score line).
    if (p.y > 0) {
      EXPECT_EQ(f.Digits(kScoreDigits, false, 501, float(53 + p.y), 16, 7), "   1500") << life;
    }
    seen.push_back(s);
  }
  EXPECT_EQ(car.traffic_bytes[kTrafficByteScore] & kScorePassed, kScorePassed);
  EXPECT_EQ(seen[0].frame, 4680);
  EXPECT_EQ(seen[89].frame, 4680 + 89);
  EXPECT_FALSE(seen[90].picture);
  EXPECT_EQ(seen[0].y, 26);
  EXPECT_FLOAT_EQ(seen[0].alpha, 0.0f);
  EXPECT_NEAR(seen[140 - 59].alpha, 0.1f, 1e-5f);   // life 59
  EXPECT_NEAR(seen[140 - 50].alpha, 1.0f, 1e-5f);   // life 50
  EXPECT_NEAR(seen[140 - 10].alpha, 1.0f, 1e-5f);   // life 10
  EXPECT_NEAR(seen[140 - 9].alpha, 0.8f, 1e-5f);    // life 9
  EXPECT_EQ(seen[140 - 10].y, 26);
  EXPECT_EQ(seen[140 - 9].y, 17);
  EXPECT_EQ(seen[140 - 8].y, 11);
  EXPECT_EQ(GetScorePopup(0).life, 0);
  // Only rival passes ring; this car is of class 3.
  EXPECT_EQ(Rings(), 0);
}

// The first popup has 100 frames left when the second is added. Once it is gone, the second
// popup's distance to row 26 shrinks to two thirds each frame, cut to a whole number: 26, 17, 11,
// 7, 4, 2, 1.
TEST_F(ScoreTest, ALaterPopupClosesUpWhenTheOneAboveGoes) {
  AddScore(pl_, nullptr, 100, GB_TYPE_OTHCAR);
  for (int i = 0; i < 40; ++i) DrawScore();
  AddScore(pl_, nullptr, 200, GB_TYPE_OTHCAR);
  EXPECT_EQ(GetScorePopup(1).y, 52);
  std::vector<int32_t> ys;
  for (int i = 0; i < 106; ++i) {
    DrawScore();
    ys.push_back(GetScorePopup(1).y);
  }
  EXPECT_EQ(ys[98], 52);  // the first popup's last frame
  const std::vector<int32_t> closing = {43, 37, 33, 30, 28, 27};
  for (size_t i = 0; i < closing.size(); ++i) EXPECT_EQ(ys[99 + i], closing[i]) << i;
}

// One ring for a touched rival, two for a clean pass and three for a slipstreamed one. All 140
// draws are needed, as the rings are requested while the popup runs down.
TEST_F(ScoreTest, RivalPassesRingAtTheirLives) {
  struct Case {
    const char* how;
    int rings;
  };
  const Case cases[] = {{"touched", 1}, {"clean", 2}, {"slipstreamed", 3}};
  for (const Case& c : cases) {
    InitNaviPubScore();
    InitGameBonus();
    sound::ClearRecords();
    const std::string how = c.how;
    tagEVWORK_CAR& r = Traffic(4, 5, 0.0f, 10.0f, 98, 3);
    pl_->coli_flags = how == "touched" ? kCarContact : 0;
    // Set in every case, but without the contact bit it has no effect on how the pass is judged.
    pl_->car_id4 = r.event_id;
    r.slipstream_mark = how == "slipstreamed" ? 90 : 0;
    Bonus();
    for (int i = 0; i < 140; ++i) DrawScore();
    EXPECT_EQ(Rings(), c.rings) << c.how;
  }
}

// A kind without a picture still scores and gets its popup; only the picture is left out. The time
// bonus has no car at all and uses a fixed frame of the same animation.
TEST_F(ScoreTest, PopupOfAnUnknownKindShowsNoPicture) {
  Traffic(4, 3, 0.0f, 10.0f, 100).kind = 40;
  Bonus();
  EXPECT_EQ(get_score(pl_), 1500);
  EXPECT_TRUE(DrawScore().Of(kPicture).empty());
  InitNaviPubScore();
  add_extend_time_point(70);
  const auto pics = DrawScore().Of(kPicture);
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_EQ(pics[0].frame, kScoreTimeBonusFrame);
}

// With the sample tree's animation set 43 loaded: the heroine's cheer 43:74.
class ScoreCheer : public ScoreTest {
 protected:
  // The animation files are written for all three countries before the loader starts on the
  // directory, and old requests are cancelled before set 43 is asked for.
  void SetUp() override {
    ScoreTest::SetUp();
    for (int32_t country = 0; country < 3; ++country)
      dir_.Write(testsupport::BootAnimationPath(43, country), testsupport::BootAnimationFile(43));
    testsupport::StartLoader(dir_.path());
    FileLoadRequestCancelAll();
    InitXmtset();  // no model set waiting: the sprite server gets its turn
    InitSpraniset();
    LoadSpraniRequestOpen(43, HMM_CS);
    // Loading is spread over several turns of the file control. The limit of 200 turns makes a
    // failed load end in the assertion below and not in an endless loop.
    for (int i = 0; i < 200 && !LoadSpraniRequestIsDone(43); ++i) {
      SetFrameStartCpuTime();
      FileLoad_Ctrl(nullptr);
    }
    ASSERT_TRUE(LoadSpraniRequestIsDone(43));
  }
  // The live nodes are deleted before the animation data they use is freed, and the loader stops
  // before the base fixture is taken down.
  void TearDown() override {
    sprani_delete_all();
    FreeSpraniData(43);
    FileLoadRequestCancelAll();
    testsupport::StopLoader();
    ScoreTest::TearDown();
  }
  // Looks through every row of the sprite list for nodes in use with the cheer's id. The pointers
  // lead into that list, so they are good only until the nodes are deleted.
  static std::vector<const TAG_sprani_node*> Cheers() {
    std::vector<const TAG_sprani_node*> found;
    for (const auto& row : sprani_list)
      for (const TAG_sprani_node& n : row)
        if (n.in_use && n.id == SpraniId(43, 74)) found.push_back(&n);
    return found;
  }
  testsupport::TempDir dir_;
};

// A cheer needs a rival pass, view 2 and GAME at the moment the popup reaches life 5. Each of the
// last three cases breaks one of these and expects none.
TEST_F(ScoreCheer, ARivalPassCheersAtLifeFiveInTheEyeViewOfTheRace) {
  struct Case {
    int32_t view;
    MainMode mode;
    uint32_t cls;
    size_t cheers;
  };
  const Case cases[] = {{2, MODE_GAME, 5, 1}, {1, MODE_GAME, 5, 0}, {2, MODE_GOAL, 5, 0}, {2, MODE_GAME, 3, 0}};
  for (const Case& c : cases) {
    // Removes the cheer of the case before, which would otherwise be counted again.
    sprani_delete_all();
    InitNaviPubScore();
    InitGameBonus();
    Mode(MODE_GAME);
    Traffic(4, c.cls, 0.0f, 10.0f, 98, 3).slipstream_mark = 90;
    Bonus();
    // The mode changes only after the pass is booked, since passes count in GAME alone; the GOAL
    // case thus tests the condition at drawing time.
    Mode(c.mode);
    evwork_camera.view_no = int8_t(c.view);
    for (int i = 0; i < 135; ++i) DrawScore();  // lives 140 to 6
    EXPECT_TRUE(Cheers().empty()) << "before life 5";
    DrawScore();  // life 5
    const std::vector<const TAG_sprani_node*> cheers = Cheers();
    ASSERT_EQ(cheers.size(), c.cheers) << c.view << " " << c.mode << " " << c.cls;
    if (c.cheers == 0) continue;
    EXPECT_EQ(cheers[0]->prio, 0u);
    EXPECT_EQ(cheers[0]->type, uint32_t(SPRANI_ONCE_FREE));
    EXPECT_FLOAT_EQ(cheers[0]->matrix._41, 60.0f);
    EXPECT_FLOAT_EQ(cheers[0]->matrix._42, 50.0f);
  }
}

// The starts are multiples of 90, the number of frames a popup plays its picture, so each section
// is 90 frames long: 360 is the fifth. Kinds outside 0 to 23 and a colour of 3 give -1, which
// means no picture.
TEST(ScorePictureTable, FirstFramesOfTheCarPictures) {
  EXPECT_EQ(GetCarScoreSpraniFrame(0, 0), 2430);
  EXPECT_EQ(GetCarScoreSpraniFrame(13, 1), 4680);
  EXPECT_EQ(GetCarScoreSpraniFrame(19, 2), 0);
  EXPECT_EQ(GetCarScoreSpraniFrame(23, 2), 360);
  EXPECT_EQ(GetCarScoreSpraniFrame(24, 0), -1);
  EXPECT_EQ(GetCarScoreSpraniFrame(-1, 0), -1);
  EXPECT_EQ(GetCarScoreSpraniFrame(3, 3), -1);
}

}  // namespace
