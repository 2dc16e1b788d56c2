// Heart ranks and records: the crash rules of a running quest and the rank caps, the rank by
// hearts, the special and speed rates, finish voices and motions, the special grades and
// scripts, the stage-clear and goal bookings, the special bonus and the total rank.
#include <cstring>

#include "car/car.h"
#include "chara/chara.h"
#include "core/memory.h"
#include "core/testing.h"
#include "course/course.h"
#include "course/oso.h"
#include "course/testing.h"
#include "heart_fixture.h"
#include "race/testing.h"

namespace {

// Runs the heart and rank rules against globals that the fixture resets: quest_work,
// quest_special_record, special_bonus_work, the two heart values and the car work. A test sets
// these directly, calls one rule or runs whole frames, then reads the same globals back. Because
// the rules add to counters and records, tests that loop over cases call ResetHeartSystemForTest
// between them whenever an earlier case would leak into the next. Hearts are kept at 10000 units
// each, so 455000 counts as 45 hearts.
class HeartRecord : public HeartFixture {
 protected:
  void SetUp() override {
    HeartFixture::SetUp();
    // The stage places' unique stages: place p is stage p (plain script p).
    int32_t unique[15];
    // The identity mapping lets the script tests expect the place number itself wherever the plain
    // script applies.
    for (int32_t p = 0; p < 15; ++p) unique[p] = p;
    SetStageUniqueForTest(unique, 15);
    // Bit 0x2 lies in the road mask 0x2F03F82, so no wheel counts as off the road unless a test
    // changes it. Otherwise the crash cases would collect extra lost points.
    for (uint32_t& w : Car().wheel_kind) w = 0x2;  // on the road
  }
  void TearDown() override {
    // The stage mapping is removed before the base teardown, so it does not outlive this test.
    SetStageUniqueForTest(nullptr, 0);
    HeartFixture::TearDown();
  }
  // Books quests of the given ranks at a level.
  static void Book(int32_t level, std::initializer_list<int32_t> ranks) {
    quest_work.quest_index = 0;
    for (int32_t r : ranks) {
      BookQuestSpecialRecord(level, r, 0);
      ++quest_work.quest_index;
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Crash rules and caps
// ---------------------------------------------------------------------------------------------

TEST_F(HeartRecord, CrashRecordCapsTheRank) {
  // The three counts act as yes or no conditions here, and the rows go through their eight
  // combinations. A touch alone caps at 5, a car hit at 4 and a crash at 3; combinations cap
  // lower, down to 0.
  struct Case {
    int touch, car, crash;
    int32_t cap;
  };
  const Case cases[] = {{0, 0, 0, 7}, {1, 0, 0, 5}, {0, 1, 0, 4}, {0, 0, 1, 3}, {1, 1, 0, 2},
                        {1, 0, 1, 1}, {0, 1, 1, 0}, {1, 1, 1, 0}};
  for (const Case& c : cases) {
    quest_work.touch_count = c.touch;
    quest_work.car_hit_count = c.car;
    quest_work.crash_count = c.crash;
    // Asking with the top rank 7 returns the cap itself.
    EXPECT_EQ(GetMaxRankByCrushRecordCVT(7), c.cap) << c.touch << c.car << c.crash;
    // A rank under the cap passes unchanged: 2 stays 2 until the cap falls to 1 or 0.
    EXPECT_EQ(GetMaxRankByCrushRecordCVT(2), c.cap < 2 ? c.cap : 2);
    // A negative rank is raised to 0 whatever the crash record says.
    EXPECT_EQ(GetMaxRankByCrushRecordCVT(-3), 0);
  }
}

TEST_F(HeartRecord, HeartsGiveRanks) {
  // The pairs sit on both sides of each step: ranks 2 to 7 begin at 12, 20, 30, 45, 60 and 80
  // hearts. Zero hearts still give rank 1, and 500 stay at 7.
  const int32_t cases[][2] = {{0, 1},  {11, 1}, {12, 2}, {19, 2}, {20, 3}, {29, 3}, {30, 4},
                              {44, 4}, {45, 5}, {59, 5}, {60, 6}, {79, 6}, {80, 7}, {500, 7}};
  for (const auto& c : cases) EXPECT_EQ(GetRankByHeartNumCVT(c[0]), c[1]) << c[0];
  // The crash cap applies on top of the hearts: 80 hearts earn 7, but one touch brings the result
  // down to 5.
  quest_work.touch_count = 1;
  EXPECT_EQ(GetRankByHeartNumCVT(80), 5);
}

TEST_F(HeartRecord, CrashRulesPenaliseAndCount) {
  // The amounts all differ, so the sum taken tells which rule fired: 50000 for a crash, 40000 for
  // a car crash, 20000 for a light contact, 7000 for a contact bit. The 3000 and 1000 belong to
  // walls and wheels.
  const tagFailPointInfo t{50000, 40000, 3000, 20000, 1000, 7000};
  struct Case {
    const char* what;
    // The crash kind sits above the two low bits: 13 << 2 | 1 is kind 13 with low bits 1, and 2 <<
    // 2 | 2 is kind 2 with low bits 2.
    uint16_t crash_flags;
    uint8_t coli_flags, branch_flags;
    int32_t touched;
    float own, other;
    // A result of 1 does not imply a loss. A car crash charges the faster car, so the slower one
    // returns 1 with nothing taken or counted. Bit 4 of branch_flags reverses that: the slower car
    // then pays 40000. A touched car of 401 means there is none, and again nothing is charged.
    int32_t result, taken;
    int crash, car_hit, touch, contact, fail;
    uint32_t voice;
  };
  const Case cases[] = {
      {"nothing", 0, 0, 0, 401, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {"light contact", 0, 0, 4, 401, 1, 1, 1, 20000, 0, 0, 1, 0, 1, 0},
      {"contact bit 4", 0, 0x10, 0, 401, 1, 1, 1, 7000, 0, 0, 0, 1, 0, 0},
      {"contact bit 6", 0, 0x40, 0, 401, 1, 1, 1, 7000, 0, 0, 0, 1, 0, 0},
      {"crash kind 1", 1 << 2 | 1, 0, 0, 401, 1, 1, 1, 50000, 1, 0, 0, 0, 1, 0x30023},
      {"crash kind 13", 13 << 2 | 1, 0, 0, 401, 1, 1, 1, 50000, 1, 0, 0, 0, 1, 0x30022},
      {"impact of kind 2", 2 << 2 | 2, 0x08, 0, 401, 1, 1, 1, 50000, 1, 0, 0, 0, 1, 0x30022},
      {"car crash, faster", 3 << 2 | 1, 0, 0, 15, 2, 1, 1, 40000, 0, 1, 0, 0, 1, 0x30028},
      {"car crash, slower", 7 << 2 | 1, 0, 0, 15, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0},
      {"car crash, no touched car", 4 << 2 | 1, 0, 0, 401, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0},
      {"car crash, exchanged and slower", 4 << 2 | 1, 0, 4, 15, 1, 2, 1, 40000, 0, 1, 0, 0, 1, 0x30028},
      {"other kind", 9 << 2 | 1, 0, 0, 401, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetHeartSystemForTest();
    FlushSndQueue();
    sound::ClearRecords();
    // The true and shown values start apart so that the check below can tell whether the shown one
    // was moved.
    heart_value_calc = 1000000;
    heart_value_disp = 990000;
    tagEVWORK_CAR& car = Car();
    car.crash_flags = c.crash_flags;
    car.coli_flags = c.coli_flags;
    car.branch_flags = c.branch_flags;
    car.car_id4 = c.touched;
    car.speed = c.own;
    Car(15).speed = c.other;
    EXPECT_EQ(Heart_calc_crush_cvt(&t), c.result);
    EXPECT_EQ(GetTrueHeartValue(), 1000000 - c.taken);
    // A loss first brings the shown value to the true value from before the loss, here 1000000,
    // and leaves the deduction to be shown later. Without a loss it stays at 990000.
    EXPECT_EQ(GetHeartValue(), c.taken ? 1000000 : 990000);
    EXPECT_EQ(quest_work.lost_heart, c.taken);
    EXPECT_EQ(quest_work.crash_count, c.crash);
    EXPECT_EQ(quest_work.car_hit_count, c.car_hit);
    EXPECT_EQ(quest_work.touch_count, c.touch);
    EXPECT_EQ(quest_work.contact_count, c.contact);
    EXPECT_EQ(quest_work.fail_count, c.fail);
    if (c.voice) {
      EXPECT_EQ(Count(c.voice), 1);
    }
  }
}

TEST_F(HeartRecord, WheelsOffTheRoadAndWallsAddLostPointsOnly) {
  // The crash and contact amounts are zero, which leaves just the 3000 for a wall and the 1000 for
  // each wheel.
  const tagFailPointInfo t{0, 0, 3000, 0, 1000, 0};
  heart_value_calc = 500000;
  Car().wheel_kind[0] = 0x80;             // a road bit
  Car().wheel_kind[1] = 0x01;             // none of 0x2F03F82
  Car().wheel_kind[2] = 0x10000;          // none either
  Car().wheel_kind[3] = 0x2000000;        // a road bit
  Car().coli_flags = 0x02;                // against a wall
  EXPECT_EQ(Heart_calc_crush_cvt(&t), 0);
  EXPECT_EQ(quest_work.wheel_out_count, 2);
  EXPECT_EQ(quest_work.wall_count, 1);
  // Two wheels at 1000 and one wall at 3000 make 5000 lost points. They are booked in lost_heart
  // alone: the true value below keeps its 500000, and the call returns 0.
  EXPECT_EQ(quest_work.lost_heart, 2 * 1000 + 3000);
  EXPECT_EQ(GetTrueHeartValue(), 500000);
}

TEST_F(HeartRecord, ACrashEmptiesTheVoiceQueueFirst) {
  const tagFailPointInfo t{50000, 0, 0, 0, 0, 0};
  callHeartVoice(0x1, 60, 5);  // plays and holds
  callHeartVoice(0x2, 60, 9);  // waits
  Car().crash_flags = 2 << 2 | 1;
  Heart_calc_crush_cvt(&t);
  // Equal start and end indices mean an empty queue, so the waiting voice is gone as soon as the
  // crash is handled.
  EXPECT_EQ(voice_use_index_start, voice_use_index_end);
  // Running on for 200 frames shows that the waiting voice was dropped and not merely delayed.
  Frames(200);
  EXPECT_EQ(Count(0x2), 0);
}

// ---------------------------------------------------------------------------------------------
// Rates
// ---------------------------------------------------------------------------------------------

TEST_F(HeartRecord, SpecialRateByQuestCountRankPlaceAndGrade) {
  // With B as (place bonus + grade bonus) x 30000, three quests give v + B / 3, two give 1.5v + 2B
  // / 3 and one gives 3v + B. For v = 20000 and B = 4500000 that is 1520000, 3030000 and 4560000.
  // The rows with a bonus have rank 5 or more.
  struct Case {
    int32_t quests, place, grade;
    short rank;
    int32_t v, out;
  };
  const Case cases[] = {
      {3, 14, 3, 5, 0, 1500000},                      // (50 + 100) x 30000 / 3
      {3, 14, 3, 5, 20000, 1520000},
      {1, 14, 3, 5, 20000, 20000 * 3 + 4500000},
      {2, 14, 3, 5, 20000, 30000 + (4500000 / 3) * 2},
      {4, 14, 3, 7, 20000, 20000},                    // other counts: the value alone
      {3, 14, 3, 4, 20000, 20000},                    // rank 4: no bonus
      {3, 14, -1, 5, 0, 50 * 30000 / 3},              // undecided grade: no grade bonus
      {3, 0, 2, 6, 0, 50 * 30000 / 3},                // place 0: no place bonus
      {1, 8, 1, 6, 1, 3 + (20 + 20) * 30000},
  };
  for (const Case& c : cases) {
    quest_work.stage_quest_num = c.quests;
    Car().place.stage = uint32_t(c.place);
    // The function takes just the rank and the value; it finds the place in the car work and the
    // grade in the record of that place's level, so both must be set before the call.
    quest_special_record[GetNowStageLevel(c.place)].grade = int8_t(c.grade);
    EXPECT_EQ(CalcHeartSpecialRateCVT(c.rank, c.v), c.out) << c.quests << " " << c.place << " " << c.grade;
  }
  // A place outside the pyramid takes no place bonus.
  Car().place.stage = 40;
  quest_work.stage_quest_num = 1;
  // The place 0 case above left grade 2 in this record. Clearing it keeps a grade bonus out of the
  // result.
  quest_special_record[0].grade = 0;
  EXPECT_EQ(CalcHeartSpecialRateCVT(6, 0), 0);
}

TEST_F(HeartRecord, SpeedBonusRate) {
  // The rate depends on how far the second speed is below the first. Up to 10 below gives 1, then
  // it falls in a straight line to 0 at 30: a gap of 25 gives 1 - 15 / 20 = 0.25. Being faster
  // also gives 1.
  const float cases[][3] = {{100, 91, 1.0f}, {100, 90, 0.5f + 0.5f}, {100, 80, 0.5f}, {100, 75, 0.25f},
                            {100, 70, 0.0f}, {100, 0, 0.0f},       {0, 100, 1.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(GetSpeedBonusRate(c[0], c[1]), c[2]) << c[0] - c[1];
}

// ---------------------------------------------------------------------------------------------
// Finish voices and motions
// ---------------------------------------------------------------------------------------------

TEST_F(HeartRecord, FinishVoicesByKindAndRank) {
  struct Case {
    short kind;
    long rank;
    uint32_t code;
  };
  const Case cases[] = {{0, 3, 0x40017},  {0, 7, 0x40027},  {2, 6, 0x40024},  {9, 0, 0x3001E}, {25, 5, 0x40020},
                        {7, 3, 0x4001A},  {27, 7, 0x4002C}, {15, 4, 0x4001E}, {28, 2, 0x3001F}, {6, 3, 0x40019},
                        {11, 7, 0x40029}, {29, 5, 0x4001F}, {40, 6, 0x40025}};
  for (const Case& c : cases) {
    ResetHeartSystemForTest();
    FlushSndQueue();
    sound::ClearRecords();
    ExecFinishVoiceSub(c.kind, c.rank);
    // Comparing the whole queue also proves that one call queues a single voice.
    EXPECT_EQ(sound::QueuedCodes(), std::vector<uint32_t>{c.code}) << c.kind << " " << c.rank;
  }
  // Out-of-range ranks play nothing.
  ResetHeartSystemForTest();
  sound::ClearRecords();
  ExecFinishVoiceSub(0, 8);
  ExecFinishVoiceSub(0, -1);
  EXPECT_TRUE(sound::QueuedCodes().empty());
}

TEST_F(HeartRecord, FinishMotionsBySelectedCarAndRank) {
  // Both the selected car and the rank choose the motion. Kind 9 at rank 5 does nothing at all,
  // while kind 1 at rank 0 requests no motion yet still ends the multi-motion, so the two effects
  // are checked separately.
  struct Case {
    int32_t car_kind;
    long rank;
    int32_t motion;  // -1 no request
    bool multi_ended;
  };
  const Case cases[] = {
      {9, 5, -1, false},      // nothing at all
      {9, 6, 0x260009, true}, // roof table
      {2, 7, 0x260009, true}, {3, 6, 0x260009, true}, {5, 3, 0x260009, true}, {8, 7, 0x260009, true},
      {1, 7, 0x26000D, true}, // open table
      {0, 6, 0x260003, true}, {4, 5, 0x6003F, true},  {1, 1, 0x60048, true},
      {1, 0, -1, true},       // rank 0 only ends the multi-motion
  };
  for (const Case& c : cases) {
    SetSelCarKind(c.car_kind);
    // Presetting -1 makes a missing request visible, and multi_on = 1 gives the call something to
    // end.
    evwork_rob[1].req_mot = -1;
    evwork_rob[1].multi_on = 1;
    ExecFinishMotionSub(0, c.rank);
    EXPECT_EQ(evwork_rob[1].req_mot, c.motion) << c.car_kind << " " << c.rank;
    EXPECT_EQ(evwork_rob[1].multi_on, c.multi_ended ? 0u : 1u) << c.car_kind << " " << c.rank;
  }
  // The selected car and the figure's work are globals, so they are put back by hand.
  SetSelCarKind(-1);
  evwork_rob[1].req_mot = -1;
  evwork_rob[1].multi_on = 0;
}

// ---------------------------------------------------------------------------------------------
// Grades and scripts
// ---------------------------------------------------------------------------------------------

TEST_F(HeartRecord, GradesFollowThePreviousLevelsRanks) {
  // The lowest rank of the previous level and that level's own grade decide together. For level 4,
  // ranks 6 and 7 after grade 2 give 3, but the same ranks after grade 1 give 2; a lowest rank of
  // 4 gives 1 and a 3 gives 0. Level 2 looks at levels 0 and 1 and needs 5 or more throughout.
  struct Case {
    const char* what;
    std::vector<std::vector<int32_t>> ranks;  // levels 0, 1, 2, 3
    // The marker is -2 because -1 is already the record's own value for an undecided grade.
    int8_t g2, g3;                            // grades given to levels 2 and 3 beforehand (-2: decide)
    int32_t place;                            // of the level asked
    int8_t grade;
  };
  const Case cases[] = {
      {"level 2 after clean levels", {{5, 7}, {6}}, -2, -2, 3, 1},
      {"level 2 after a 4", {{5, 4}, {6}}, -2, -2, 3, 0},
      {"level 2 after a 4 at level 1", {{5}, {4, 7}}, -2, -2, 4, 0},
      {"level 0 and 1 keep 0", {{7}, {7}}, -2, -2, 0, 0},
      {"level 1 keeps 0", {{7}, {7}}, -2, -2, 1, 0},
      {"level 3: grade 2", {{}, {}, {5, 6}}, 1, -2, 6, 2},
      {"level 3: plain level 2 at 5", {{}, {}, {5, 6}}, 0, -2, 6, 1},
      {"level 3: grade 1 at 4", {{}, {}, {4, 6}}, 1, -2, 6, 1},
      {"level 3: 0 at a 3", {{}, {}, {3, 7}}, 1, -2, 6, 0},
      {"level 4: grade 3", {{}, {}, {}, {6, 7}}, 0, 2, 10, 3},
      {"level 4: grade 2 below 6", {{}, {}, {}, {5, 7}}, 0, 2, 10, 2},
      {"level 4: grade 2 after grade 1", {{}, {}, {}, {6, 7}}, 0, 1, 10, 2},
      {"level 4: grade 1", {{}, {}, {}, {4, 7}}, 0, 2, 10, 1},
      {"level 4: grade 1 after plain", {{}, {}, {}, {5}}, 0, 0, 10, 1},
      {"level 4: 0", {{}, {}, {}, {3, 7}}, 0, 2, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetHeartSystemForTest();
    for (size_t lv = 0; lv < c.ranks.size(); ++lv)
      for (int32_t r : c.ranks[lv]) {
        // Every quest goes into slot 0, so a later rank overwrites an earlier one there. Ranks 4
        // and 7 leave 7 in the slot but must still give grade 0, which means the grade has to come
        // from the totals per rank.
        quest_work.quest_index = 0;
        BookQuestSpecialRecord(int32_t(lv), r, 0);
      }
    // Preset grades are written after the booking and before the query, since the query relies on
    // the previous level's grade.
    if (c.g2 != -2) quest_special_record[2].grade = c.g2;
    if (c.g3 != -2) quest_special_record[3].grade = c.g3;
    const int32_t level = GetNowStageLevel(c.place);
    // This call is a query with a side effect: it decides the level's grade and stores both grade
    // and script in the record.
    const QuestCtrlTableNum t = getSpecialQuestCVT(c.place);
    EXPECT_EQ(quest_special_record[level].grade, c.grade);
    EXPECT_EQ(quest_special_record[level].table_num, t);
    EXPECT_EQ(t, getQuestTableByLevel(c.grade, c.place));
  }
}

TEST_F(HeartRecord, ScriptsByGradeAndPlace) {
  // Each row is grade, place, script. Grade 1 adds 12 to places 3 to 9 and 16 from place 10 on;
  // grade 2 adds 16 in places 6 to 9 and 21 at place 14; grade 3 adds 26 from place 10. A grade
  // that a place has no script for falls back to the plain one, as with grade 2 at place 3.
  const int32_t cases[][3] = {{1, 7, 19},  {2, 7, 23}, {1, 12, 28}, {3, 12, 38}, {2, 3, 3},  {0, 12, 12},
                              {1, 3, 15},  {1, 9, 21}, {1, 10, 26}, {2, 6, 22},  {2, 14, 35}, {3, 10, 36},
                              {3, 9, 9},   {1, 2, 2},  {4, 12, 12}, {-1, 5, 5}};
  for (const auto& c : cases) EXPECT_EQ(getQuestTableByLevel(int8_t(c[0]), c[1]), c[2]) << c[0] << " " << c[1];
  // Unique stages 15 to 29 share the plain scripts of 0 to 14.
  int32_t unique[15];
  for (int32_t p = 0; p < 15; ++p) unique[p] = 15 + p;
  SetStageUniqueForTest(unique, 15);
  EXPECT_EQ(getQuestTableByLevel(0, 4), 4);
  EXPECT_EQ(getQuestTableByLevel(3, 11), 37);
}

TEST_F(HeartRecord, AStageOutsideTheUniqueStagesHasNoScript) {
  int32_t unique[15];
  // The two bad values sit just outside the valid range of 0 to 29, one at each end.
  for (int32_t p = 0; p < 15; ++p) unique[p] = p == 7 ? 30 : p == 8 ? -1 : p;
  SetStageUniqueForTest(unique, 15);
  for (int32_t place : {7, 8}) {
    testing::internal::CaptureStdout();
    // Grade 1 at place 7 would normally give script 19, so the bad stage takes precedence over the
    // grade.
    EXPECT_EQ(getQuestTableByLevel(1, place), kQuestTableNone);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("no quest script"), std::string::npos);
  }
  EXPECT_EQ(isSpecialQuest(7), 0);
}

TEST_F(HeartRecord, SpecialQuestGradeOfAPlacesScript) {
  // The result is the grade, but only when the place really has a script for it. Grade 2 at place
  // 3 falls back to the plain script and therefore reports 0.
  struct Case {
    int8_t grade;  // of the place's level, decided beforehand
    int32_t place;
    int32_t special;
  };
  const Case cases[] = {{1, 3, 1},  {1, 9, 1},  {1, 10, 1}, {1, 14, 1}, {2, 6, 2}, {2, 9, 2},
                        {2, 10, 2}, {2, 14, 2}, {3, 10, 3}, {3, 14, 3}, {0, 12, 0}, {2, 3, 0}};
  for (const Case& c : cases) {
    ResetHeartSystemForTest();
    quest_special_record[GetNowStageLevel(c.place)].grade = c.grade;
    EXPECT_EQ(isSpecialQuest(c.place), c.special) << int(c.grade) << " " << c.place;
  }
  // An undecided level decides its grade: level 2 after clean levels 0 and 1 gets grade 1.
  ResetHeartSystemForTest();
  Book(0, {7});
  Book(1, {6});
  // Merely asking decides the grade and stores it. Place 5 at grade 1 gives script 5 + 12 = 17.
  EXPECT_EQ(isSpecialQuest(5), 1);
  EXPECT_EQ(quest_special_record[2].grade, 1);
  EXPECT_EQ(quest_special_record[2].table_num, 17);
}

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

TEST_F(HeartRecord, BookingWritesOnlyTheFiveSlotsAndClampsTheRank) {
  quest_work.quest_index = 0;
  // Six bookings meet five slots. Ranks 9 and -2 are clamped to 7 and 0, while their hearts, 19
  // and 8, are stored as given.
  for (int32_t r : {3, 9, -2, 6, 7, 5}) {
    BookQuestSpecialRecord(1, r, 10 + r);
    ++quest_work.quest_index;
  }
  const QuestSpecialRecord& rec = quest_special_record[1];
  // The sixth quest has no slot of its own but still enters the count, the rank sum and the count
  // per rank, so averages cover it.
  EXPECT_EQ(rec.quest_num, 6);
  EXPECT_EQ(rec.rank_sum, 3 + 7 + 0 + 6 + 7 + 5);
  EXPECT_EQ(rec.rank_count[7], 2);
  EXPECT_EQ(rec.rank_count[0], 1);
  EXPECT_EQ(rec.rank_count[5], 1);
  const int32_t ranks[5] = {3, 7, 0, 6, 7};
  const int32_t hearts[5] = {13, 19, 8, 16, 17};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rec.rank[i], ranks[i]) << i;
    EXPECT_EQ(rec.heart[i], hearts[i]) << i;
  }
  // The next level's record is untouched, and levels outside the records write nothing.
  EXPECT_EQ(quest_special_record[2].rank[0], -1);
  EXPECT_EQ(quest_special_record[2].quest_num, 0);
  BookQuestSpecialRecord(-1, 5, 5);
  BookQuestSpecialRecord(16, 5, 5);
  EXPECT_EQ(GetQuestSpecialRecordNum(1), 6);
  EXPECT_EQ(GetQuestSpecialRecordNum(16), 0);
  EXPECT_EQ(GetQuestSpecialRecordNum(-1), 0);
}

TEST_F(HeartRecord, StageClearBooksTheLevelJustLeft) {
  Car().place.stage = 1;  // level 1: level 0 just cleared
  // These are 45 whole hearts, the half being cut off. Less the 10 held when the level began, the
  // level earned 35.
  heart_value_calc = 455000;
  quest_work.heart_base = 10;
  quest_work.quest_index = 0;
  BookQuestSpecialRecord(0, 5, 20);
  quest_work.quest_index = 1;
  BookQuestSpecialRecord(0, 3, 5);
  // The next three fields get leftover values so that the booking can be seen to clear them for
  // the new level.
  quest_work.now_heart_disp = 30;
  quest_work.command_index = 4;
  evwork_rob[1].multi_on = 1;
  HeartStageClearBooking();
  EXPECT_EQ(GetStageHeartDispNum(0), 35);
  EXPECT_EQ(GetStageHeartNum(0), 35);
  // Free hearts are those not earned in quests: 35 - (20 + 5) = 10.
  EXPECT_EQ(quest_special_record[0].free_heart, 10);
  // The base moves up to the hearts held now, so the next level counts from there.
  EXPECT_EQ(quest_work.heart_base, 45);
  EXPECT_EQ(quest_work.now_heart_disp, 0);
  EXPECT_EQ(quest_work.quest_index, 0);
  EXPECT_EQ(quest_work.command_index, 0);
  EXPECT_EQ(quest_work.level_stage[1], 1);
  // A quest of rank 5 or below rules out the special bonus, so the value is unchanged.
  EXPECT_EQ(GetHeartValue(), 455000);
  EXPECT_EQ(evwork_rob[1].multi_on, 0u);
  evwork_rob[1].multi_on = 0;
}

TEST_F(HeartRecord, StageClearAddsTheSpecialBonus) {
  Car().place.stage = 1;
  Car().total_cslen = 300;
  heart_value_calc = 455000;
  quest_work.heart_base = 10;
  // Ranks 6 and 7 keep the special bonus open. Book stores 0 hearts, hence the direct writes that
  // follow.
  Book(0, {6, 7});
  quest_special_record[0].heart[0] = 20;
  quest_special_record[0].heart[1] = 5;
  special_bonus_work.bonus = 12;  // bonus objects hit
  HeartStageClearBooking();
  EXPECT_EQ(GetStageHeartDispNum(0), 35);
  // The 12 bonus hearts enter the level's number at once, 35 + 12 = 47, while the displayed number
  // still starts from 35. The heart value grows by 12 x 10000, the free hearts become 47 - 25 = 22
  // and the base 45 + 12 = 57.
  EXPECT_EQ(GetStageHeartNum(0), 47);
  EXPECT_EQ(GetTrueHeartValue(), 455000 + 120000);
  EXPECT_EQ(GetHeartValue(), 575000);
  EXPECT_EQ(quest_special_record[0].free_heart, 22);
  EXPECT_EQ(quest_work.heart_base, 57);
  // The bonus work is emptied after being paid, so the next level does not receive it again.
  EXPECT_EQ(special_bonus_work.bonus, 0);
  EXPECT_EQ(special_bonus_work.branch_start, -1);
  // The shown level hearts count from 35 up to 47 once the next level runs.
  Frames(4);
  EXPECT_EQ(GetStageHeartDispNum(0), 47);
}

TEST_F(HeartRecord, StageClearAtTheFirstLevelWritesNoLevelBelow) {
  Car().place.stage = 0;
  heart_value_calc = 50000;
  HeartStageClearBooking();
  // At level 0 there is no finished level to write to, but the base is still renewed, here to 5
  // hearts.
  for (int32_t lv = 0; lv < kHeartLevels; ++lv) EXPECT_EQ(GetStageHeartNum(lv), 0) << lv;
  EXPECT_EQ(quest_work.heart_base, 5);
}

TEST_F(HeartRecord, TheRunnerBooksTheClearOnItsFrameAndTheGoalOnce) {
  Car().place.stage = 1;
  heart_value_calc = heart_value_disp = 200000;
  SetStageClearFlag(1);
  Frame();
  SetStageClearFlag(0);
  EXPECT_EQ(GetStageHeartNum(0), 20);
  EXPECT_EQ(quest_work.heart_base, 20);
  // With the flag lowered, further frames must not book the level again.
  Frames(2);
  EXPECT_EQ(quest_work.heart_base, 20);
  // The goal at level 4 after fewer levels: booked once, with level 4's average rank.
  Car().place.stage = 10;
  heart_value_calc = 300000;
  SetGoalFlag(1);
  Frame();
  EXPECT_EQ(quest_work.goal_done, 1);
  // The goal books the running level as 30 - 20 = 10 hearts.
  EXPECT_EQ(quest_work.now_heart_disp, 10);
  // The goal flag is still up for the second frame, now with a higher value.
  heart_value_calc = 600000;
  Frame();
  EXPECT_EQ(quest_work.goal_done, 1);
  // The goal keeps its hearts in now_heart_disp and leaves the level's own number at 0.
  EXPECT_EQ(GetStageHeartNum(4), 0);
  SetGoalFlag(0);
}

TEST_F(HeartRecord, GoalBookingBooksTheLastLevelsHearts) {
  struct Case {
    std::vector<int32_t> ranks;  // level 4's
    int32_t average;
  };
  const Case cases[] = {{{}, 0}, {{7, 6}, 6}, {{5, 6, 7}, 6}, {{1}, 1}};
  for (const Case& c : cases) {
    ResetHeartSystemForTest();
    Car().place.stage = 12;
    quest_work.quest_index = 0;
    for (int32_t r : c.ranks) {
      BookQuestSpecialRecord(4, r, 10);
      ++quest_work.quest_index;
    }
    heart_value_calc = 800000;
    quest_work.heart_base = 50;
    HeartGoalBooking();
    EXPECT_EQ(quest_work.goal_done, 1);
    EXPECT_EQ(quest_work.now_heart_disp, 30);
    // The level earned 80 - 50 = 30 hearts and each quest accounts for 10, so three quests leave
    // none free.
    EXPECT_EQ(quest_special_record[4].free_heart, 30 - 10 * int32_t(c.ranks.size()));
    // The other four levels are empty and count as 0, so the total is this level's average over 5.
    // Ranks 7 and 6 average 6 in whole numbers, giving 6 / 5 = 1.
    EXPECT_EQ(getHeartTotalRank(4), c.average / 5);
    EXPECT_EQ(GetHeartValue(), 800000);
  }
}

// ---------------------------------------------------------------------------------------------
// Special bonus
// ---------------------------------------------------------------------------------------------

TEST_F(HeartRecord, DriftAndCleanLengthsCountForwardOnTheBranchRoad) {
  tagEVWORK_CAR& car = Car();
  car.place.road = 0;
  car.total_cslen = 90;
  HAM_CalcSpecialBonus();
  // Off the branch road no start is recorded, and -1 stands for that.
  EXPECT_EQ(special_bonus_work.branch_start, -1);
  car.place.road = 1;
  car.wheel_kinds = 0x100;  // a clean surface
  car.drift_timer = 5;
  struct Step {
    uint16_t c;
    bool drift, clean;
  };
  // Forward while drifting and clean; back, a stop, a break in each.
  const Step steps[] = {{100, true, true}, {104, true, true}, {102, true, true}, {110, true, true},
                        {115, false, true}, {120, true, false}, {125, true, true}, {130, true, true}};
  for (const Step& s : steps) {
    car.total_cslen = s.c;
    car.drift_timer = s.drift ? 5 : 0;
    car.body_kind = s.clean ? 0 : 0x4000;  // off the road
    HAM_CalcSpecialBonus();
  }
  EXPECT_EQ(special_bonus_work.branch_start, 100);
  EXPECT_EQ(special_bonus_work.drift_len, 4 + 6 + 5 + 5);  // 100-104, 104-110, 120-125, 125-130
  EXPECT_EQ(special_bonus_work.clean_len, 4 + 6 + 5 + 5);  // 100-104, 104-110, 110-115, 125-130
  // Nothing counts while the countdown holds the car, nor outside GAME.
  const SpecialBonusWork before = special_bonus_work;
  car.flags = 0x08;
  // The jump from 130 to 200 would add 70 if either condition below were ignored.
  car.total_cslen = 200;
  HAM_CalcSpecialBonus();
  car.flags = 0;
  Mode(MODE_GOAL);
  HAM_CalcSpecialBonus();
  EXPECT_EQ(std::memcmp(&before, &special_bonus_work, sizeof before), 0);
}

TEST_F(HeartRecord, SpecialBonusFromLengthsAndAverageSpeed) {
  tagEVWORK_CAR& car = Car();
  car.spec = &car_spec_source[0];  // speedometer factor 0.6276
  // With d as the distance since branch_start, here 200, each full 28 of drift and each full 32 of
  // clean running is worth 10 hearts, up to 50 apiece. Average speed above 250 on the meter pays 2
  // for each whole unit.
  struct Case {
    int16_t branch_start;
    uint16_t c;
    int16_t drift_len, clean_len;
    float meter_speed;  // the level's average on the speedometer
    int32_t bonus;
  };
  const Case cases[] = {
      {100, 300, 140, 0, 0.0f, 50},      // d = 200: 140 / 28 = 5
      {100, 300, 28, 0, 0.0f, 10},
      {100, 300, 0, 64, 0.0f, 20},       // 64 / 32 = 2
      {100, 300, 0, 600, 0.0f, 50},      // capped at 5
      {100, 300, 0, 0, 263.6f, 26},      // trunc(13.6) x 2
      {100, 300, 0, 0, 250.0f, 0},
      {-1, 300, 140, 140, 0.0f, 0},      // never on the branch road
      {300, 300, 140, 140, 0.0f, 0},     // d = 0: no division
      {300, 200, 140, 140, 0.0f, 0},     // d below 0
  };
  for (const Case& c : cases) {
    // No quests are booked in these cases, and an empty level does not block the bonus.
    HAM_InitSpecialBonus();
    special_bonus_work.branch_start = c.branch_start;
    special_bonus_work.drift_len = c.drift_len;
    special_bonus_work.clean_len = c.clean_len;
    car.total_cslen = c.c;
    // The referee keeps the level's average in km/h; the speedometer shows km/h x P122.
    SetKeepAveSpeedForTest(0, c.meter_speed / 0.6276f);
    EXPECT_EQ(HAM_GetSpecialBonus(0), c.bonus) << c.drift_len << " " << c.clean_len << " " << c.meter_speed;
  }
  // A level with any quest of rank 0 to 5 gets nothing.
  for (int32_t r = 0; r <= 7; ++r) {
    ResetHeartSystemForTest();
    // One rank 7 does not make up for a low one: the second quest must also reach 6 for the 8
    // hearts to be paid.
    Book(0, {7, r});
    special_bonus_work.bonus = 8;
    EXPECT_EQ(HAM_GetSpecialBonus(0), r >= 6 ? 8 : 0) << r;
  }
  SetKeepAveSpeedForTest(0, 0.0f);
}

// A course object's work as the manager allocates it, its model-info entry and hit fields set by
// the test.
uint32_t g_prop_info = 0;
void PropInit(void*) {
  auto* w = static_cast<tagOsoPhysicsWork*>(MallocNowEventWork(sizeof(tagOsoPhysicsWork), HMM_MAIN));
  if (!w) return;
  std::memset(static_cast<void*>(w), 0, sizeof *w);
  w->head.info = g_prop_info;
  // Zero would be a valid car number, so no car is marked by -1 after the clearing.
  w->hit_car = -1;
}

TEST_F(HeartRecord, BonusObjectsHitByThePlayerAddByTheMeter) {
  constexpr EvFuncID kProp = 3;
  // The heap must exist before the init callback allocates the objects' works from it.
  hmmInit();
  const EVFUNC_TBL old = SetEvFuncTableForTest(kProp, EVFUNC_TBL{PropInit, nullptr, nullptr, nullptr, nullptr});
  const struct {
    int32_t ev;
    uint32_t info;
  } objects[] = {{33, 4}, {34, 2}, {200, 4}, {308, 4}, {309, 4}};
  for (const auto& o : objects) {
    g_prop_info = o.info;
    EventOpen(o.ev, kProp);
    // The control pass runs inside the loop so that PropInit sees this object's entry. Opening all
    // five first would give them the last value of g_prop_info.
    EventControl();
  }
  auto prop = [](int32_t ev) { return static_cast<tagOsoPhysicsWork*>(GetEventWork(ev)); };
  for (const auto& o : objects) ASSERT_NE(prop(o.ev), nullptr) << o.ev;
  // The meter picks the hearts per hit: 290 gives 10, 250 gives 8, 200 gives 4 and 199 gives 2,
  // for a running total of 10, 18, 22 and 24.
  const struct {
    float meter;
    int32_t add;
  } cases[] = {{290.0f, 10}, {250.0f, 8}, {200.0f, 4}, {199.0f, 2}};
  int32_t bonus = 0;
  for (const auto& c : cases) {
    Car().meter_kmh = c.meter;
    prop(33)->hit = 1;
    prop(33)->hit_car = 9;
    HAM_CalcSpecialBonus();
    bonus += c.add;
    EXPECT_EQ(special_bonus_work.bonus, bonus) << c.meter;
    // Clearing the hit matters after the last case, where object 33 would otherwise be counted
    // again by the later calls.
    prop(33)->hit = 0;
  }
  EXPECT_EQ(special_bonus_work.hit_count, 4);
  // Not hit this frame, another entry, hit by another car, or a quest object: nothing.
  prop(34)->hit = 1;
  prop(34)->hit_car = 9;
  prop(200)->hit = 1;
  prop(200)->hit_car = 12;
  prop(309)->hit = 1;
  prop(309)->hit_car = 9;
  HAM_CalcSpecialBonus();
  EXPECT_EQ(special_bonus_work.bonus, bonus);
  // Two at once count twice.
  prop(200)->hit_car = 9;
  prop(308)->hit = 1;
  prop(308)->hit_car = 9;
  HAM_CalcSpecialBonus();
  // Objects 200 and 308 raise the count from 4 to 6. Objects 34 and 309 are still marked as hit
  // and still do not count.
  EXPECT_EQ(special_bonus_work.hit_count, 6);
  // The objects are closed while their callbacks are still installed; the old table entry returns
  // last.
  EventCloseAll();
  EventControl();
  SetEvFuncTableForTest(kProp, old);
}

TEST_F(HeartRecord, TotalRankIsTheMeanOfTheLevelAverages) {
  Book(0, {7, 7});
  Book(1, {6, 7, 5});  // 18 / 3 = 6
  Book(2, {5});
  Book(4, {7, 7, 7});
  // The divisor is 5 even with empty levels: level 3 adds 0, and 25 / 5 = 5.
  EXPECT_EQ(getHeartTotalRank(4), (7 + 6 + 5 + 0 + 7) / 5);
  // Stopping at level 1 sums two levels but still divides by 5, so 13 / 5 gives 2.
  EXPECT_EQ(getHeartTotalRank(1), (7 + 6) / 5);
  EXPECT_EQ(getHeartTotalRank(-1), 0);
  // A level past the last one gives the same total as level 4.
  EXPECT_EQ(getHeartTotalRank(14), 5);
}

}  // namespace
