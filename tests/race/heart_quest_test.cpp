// The quest scripts and their runner: the script sets as made at start-up, the runner frame by
// frame with the car's course length set by the test, the commands, and the finishes every kind
// shares.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "course/course.h"
#include "course/testing.h"
#include "heart_fixture.h"
#include "race/heart_props.h"
#include "race/testing.h"
#include "traffic/traffic.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Script sets
// ---------------------------------------------------------------------------------------------

struct Set {
  const char* name;
  // Points at an array of whole scripts, so rows[t] is script t and rows[t][i] its row i. The
  // stride is kQuestRows even when a script ends early.
  const QuestCommand (*rows)[kQuestRows];
};
const Set kSets[] = {{"quest_table", quest_table}, {"quest_table_old", quest_table_old}};

// Rows up to the script's end (the first row whose start is 0, or all 32).
int ScriptRows(const QuestCommand* s) {
  // The bound is tested before the row is read, so a script that fills its whole array never reads
  // the next script's first row.
  int n = 0;
  while (n < kQuestRows && s[n].start_len != 0) ++n;
  return n;
}

// A positive end length marks a quest row and a negative one a command, so only the quests add to
// the count. Script 0 has 12 rows, of which {90, 400, ...} and {535, 570, ...} count, giving 2.
int Quests(const QuestCommand* s) {
  int n = 0;
  for (int i = 0; i < ScriptRows(s); ++i) n += s[i].end_len > 0 ? 1 : 0;
  return n;
}

// Walks the rows up to each script's end and checks the fields by what the row is: the end
// length's sign separates quests from commands, then the quest kind or the command code decides
// which parameters have rules.
TEST(QuestScripts, EveryRowOfBothSetsIsOneTheRunnerAndTheKindsCanUse) {
  for (const Set& set : kSets) {
    for (int t = 0; t < kQuestScripts; ++t) {
      const QuestCommand* s = set.rows[t];
      const int n = ScriptRows(s);
      const std::string where = std::string(set.name) + " script " + std::to_string(t);
      ASSERT_GT(n, 0) << where;
      // A script must leave at least one row free for its end mark, so n stays below kQuestRows.
      EXPECT_LT(n, kQuestRows) << where << ": no end row";
      for (int i = 0; i < n; ++i) {
        const QuestCommand& r = s[i];
        const std::string at = where + " row " + std::to_string(i);
        EXPECT_GT(r.start_len, 0) << at;
        // The runner takes rows strictly in order, one command a frame, so a row with a smaller
        // start than the one before it would fire late, after its own length was passed.
        if (i > 0) {
          EXPECT_GE(r.start_len, s[i - 1].start_len) << at;
        }
        // A row with end length 0 stops the runner for good, though ScriptRows counts on past it;
        // the rows after it would look valid here and never fire.
        EXPECT_NE(r.end_len, 0) << at;
        if (r.end_len > 0) {
          EXPECT_GT(r.end_len, r.start_len) << at;
          EXPECT_GE(r.kind, 0) << at;
          // Kinds outside 0 to 28 run no behaviour and take the generic finish, as the runner's
          // cases below show.
          EXPECT_LE(r.kind, 28) << at;
          switch (r.kind) {
            case 2: case 9: case 11: case 20: case 23: case 25:  // target and full
              EXPECT_GT(r.param1, 0) << at;
              // Full has to lie above the target, not equal to it, so that there is a span between
              // the two to score over.
              EXPECT_GT(r.param2, r.param1) << at;
              break;
            case 7: case 15: case 16: case 27: case 28:  // target
              EXPECT_GT(r.param2, 0) << at;
              break;
            case 8: case 26:  // side
              // The announcement picks its voice by comparing the side with 1 and treats every
              // other value tried there like -1, so a stray value would pass unnoticed at run
              // time.
              EXPECT_TRUE(r.param1 == 1 || r.param1 == -1) << at;
              break;
            default:
              break;
          }
          continue;
        }
        EXPECT_GE(r.end_len, -19) << at;
        switch (r.end_len) {
          case -3: EXPECT_GE(r.kind, 1) << at; EXPECT_LE(r.kind, 34) << at; break;
          case -11: EXPECT_GE(r.param1, 0) << at; EXPECT_LE(r.param1, 14) << at; break;
          case -12: EXPECT_TRUE(r.kind == 0 || r.kind == 1) << at; break;
          // Only the low six bits are limited; higher bits may be set as well. 149, used in the
          // command test below, is 128 + 21, so its low part is 21.
          case -14: EXPECT_LT(r.kind & 63, 30) << at; break;
          // For this command the kind field holds the start length of the quest's lines and param1
          // the end length, as in {50, -5, 90, 400, 0}, so the stretch must not be empty.
          case -5: EXPECT_GT(r.param1, r.kind) << at; break;
          default: break;
        }
      }
    }
  }
}

TEST(QuestScripts, EachScriptHoldsItsQuests) {
  for (int t = 0; t < kQuestScripts; ++t) {
    // These counts are fixed expectations for the authored tables, so adding or removing a quest
    // row means changing them too. Script 19, for instance, has the single quest row {100, 600,
    // 14, 0, 0}.
    const int want = t == 19 || t == 22 || t == 24 || t == 25 || t == 39   ? 1
                     : t == 0 || t == 16 || t == 29 || t == 35 ? 2
                                                                : 3;
    EXPECT_EQ(Quests(quest_table[t]), want) << "quest_table script " << t;
    EXPECT_EQ(Quests(quest_table_old[t]), t <= 1 || t == 3 ? 2 : 3) << "quest_table_old script " << t;
  }
}

// Pins three scripts row by row, where the checks above accept whatever is within range.
TEST(QuestScripts, ThreeScriptsAreTheirAuthoredRows) {
  struct Script {
    int num;
    std::vector<QuestCommand> rows;
  };
  const Script scripts[] = {
      {0,
       {{50, -5, 90, 400, 0}, {50, -1, 0, 0, 0}, {50, -14, 0, 0, 0}, {50, -3, 4, 0, 0}, {50, -6, 2, 0, 0},
        {80, -17, 0, 0, 0}, {90, 400, 2, 15, 21}, {400, -2, 0, 0, 0}, {495, -5, 535, 570, 0},
        {495, -3, 1, 0, 0}, {495, -6, 0, 0, 0}, {535, 570, 0, 0, 0}}},
      {19,
       {{55, -1, 0, 0, 0}, {55, -12, 0, 100, 0}, {55, -19, 0, 0, 0}, {55, -5, 100, 600, 0}, {55, -3, 24, 0, 0},
        {55, -6, 14, 0, 0}, {90, -18, 0, 0, 0}, {100, 600, 14, 0, 0}, {600, -2, 0, 0, 0}}},
      {39,
       {{60, -1, 0, 0, 0}, {60, -5, 100, 555, 0}, {60, -3, 27, 0, 0}, {60, -10, 20, 100, 0}, {60, -6, 20, 0, 0},
        {70, -15, 20, 100, 555}, {100, 555, 20, 40, 50}, {555, -2, 0, 0, 0}, {555, -16, 0, 0, 0},
        {555, -13, 20, 0, 0}}},
  };
  for (const Script& sc : scripts) {
    const QuestCommand* s = quest_table[sc.num];
    // Asserted rather than expected: with differing lengths the comparison by row index below
    // would only report follow-on differences.
    ASSERT_EQ(ScriptRows(s), int(sc.rows.size())) << sc.num;
    for (size_t i = 0; i < sc.rows.size(); ++i)
      EXPECT_EQ(std::memcmp(&s[i], &sc.rows[i], sizeof(QuestCommand)), 0) << "script " << sc.num << " row " << i;
  }
}

// ---------------------------------------------------------------------------------------------
// The runner
// ---------------------------------------------------------------------------------------------

// The player's car at course lengths the test sets, on stage place 0 (script 0 of the set the
// test gives); every frame the voices play at once (the voice wait has passed), and what the frame
// did is traced as lines "len what".
class QuestRunner : public HeartFixture {
 protected:
  void SetUp() override {
    HeartFixture::SetUp();
    // A row of zeros has start length 0, which ends a script, so each script of the test's own set
    // is empty until rows are written into it.
    std::memset(rows_, 0, sizeof rows_);
    // With null sets the runner reads the authored tables, which the script zero test relies on.
    SetQuestScriptSetsForTest(nullptr, nullptr);
    // Starts from 1 so that the first command switching placement off shows up as a change in the
    // trace.
    SetOthcarAppearFlag(1);
    // Comes after the choice of script sets, because the reset state includes the stage's quest
    // count, which is taken from the script.
    ResetHeartSystemForTest();
  }
  void TearDown() override {
    // The set pointers may still refer to rows_, which dies with the fixture, so they are dropped
    // before anything else runs; the stage list and velocity table may likewise point at a test's
    // own data.
    SetQuestScriptSetsForTest(nullptr, nullptr);
    SetStageUniqueForTest(nullptr, 0);
    SetVelocityTbl(nullptr);
    HeartFixture::TearDown();
  }
  // Script 0 of a set of the test's own.
  void Use(std::initializer_list<QuestCommand> rows) {
    // Writes over the front of script 0 only and relies on SetUp's zeros for the end row, so a
    // list needs fewer than kQuestRows entries. Both sets get the same rows, so it doesn't matter
    // which one the stage selects. The reset afterwards puts the runner back on row 0 and counts
    // the quests anew.
    int i = 0;
    for (const QuestCommand& r : rows) rows_[0][i++] = r;
    SetQuestScriptSetsForTest(rows_, rows_);
    ResetHeartSystemForTest();
  }
  static int32_t AppearFlag() {
    // The setter returns the previous value, so the flag is read by setting it and then putting
    // the old value back.
    const int32_t f = SetOthcarAppearFlag(1);
    SetOthcarAppearFlag(f);
    return f;
  }
  // One frame at course length `len`, its happenings added to the trace.
  void At(int len, uint32_t road = 0) {
    Car().place.cslen = int16_t(len);
    Car().place.road = road;
    // The state before the frame is kept here, and what differs afterwards becomes the trace. The
    // lines come out grouped as quest lines, appear flag, logged calls, voices and mode, which is
    // not necessarily the order in which they happened within the frame.
    const size_t log0 = testsupport::CallLog().size();
    const int32_t appear0 = AppearFlag();
    const HeartCalcMode mode0 = quest_work.calc_mode;
    const HeartLineStruct* line0 = quest_work.start_line;
    sound::ClearRecords();
    HeartCtrl();
    FlushSndQueue();
    // Runs the time past the voice wait, so that a voice in this frame cannot hold back the one of
    // the next.
    Advance(61);
    const std::string at = std::to_string(len) + " ";
    // Only a newly set pair is traced. A finish clears the pointers, and the null test keeps that
    // out of the trace and guards the reads of len.
    if (quest_work.start_line != line0 && quest_work.start_line)
      trace_.push_back(at + "lines " + std::to_string(quest_work.start_line->len) + " " +
                       std::to_string(quest_work.end_line->len));
    if (AppearFlag() != appear0) trace_.push_back(at + "appear " + std::to_string(AppearFlag()));
    for (size_t i = log0; i < testsupport::CallLog().size(); ++i) trace_.push_back(at + testsupport::CallLog()[i]);
    for (uint32_t code : sound::QueuedCodes()) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%X", code);
      trace_.push_back(at + "voice " + hex);
    }
    if (quest_work.calc_mode != mode0) trace_.push_back(at + "mode " + std::to_string(quest_work.calc_mode));
  }
  // One frame per course length, both ends included. Rows sharing a length therefore fire at
  // successive lengths: script 0's five rows at 50 show up at 50, 51, 52, 53 and 54.
  void Drive(int from, int to) {
    for (int len = from; len <= to; ++len) At(len);
  }
  // Swapping leaves trace_ empty, so each check sees only what happened since the last one.
  std::vector<std::string> Take() {
    std::vector<std::string> t;
    t.swap(trace_);
    return t;
  }

  QuestCommand rows_[kQuestScripts][kQuestRows];
  std::vector<std::string> trace_;
};

TEST_F(QuestRunner, ScriptZeroRunsItsTwoQuestsAlongTheStage) {
  EXPECT_EQ(CountStageQuestNum(), 2);
  // Begins before the first row at 50 and goes on past the last quest's end at 570. At 400 the
  // finish and the command row {400, -2} fall in the same frame, since commands are not held up by
  // a quest.
  Drive(40, 600);
  const std::vector<std::string> want = {
      "50 lines 90 400",
      "51 appear 0",
      "52 SetOthcarHAM 0",
      "53 set_icon_work 0 4 2 30 -1",
      "54 voice 4000E",
      "80 ActivateOthcarHAM",
      "90 HeartInit_othcar 90 400 15 21",
      "90 ArmIconSlide 10 0 1",
      "90 voice 4000F",
      "90 mode 2",
      "400 appear 1",
      "400 FinishOthcarHAM",
      "400 HeartFinish_othcar",
      "400 ReleaseIconWork",
      "400 set_icon_rank 1",
      "400 voice 3001E",
      "400 mode 3",
      "495 lines 535 570",
      "496 set_icon_work 0 1 2 30 -1",
      "497 voice 4000C",
      "535 ArmIconSlide 10 0 1",
      "535 voice 4000F",
      "535 mode 0",
      "570 FinishOthcarHAM",
      "570 ReleaseIconWork",
      "570 set_icon_rank 1",
      "570 voice 3001D",
      "570 mode 3",
  };
  EXPECT_EQ(Take(), want);
  EXPECT_EQ(quest_special_record[0].quest_num, 2);
  EXPECT_EQ(quest_special_record[0].rank[0], 1);  // no car passed
  EXPECT_EQ(quest_special_record[0].rank[1], 1);  // a drift quest without a drift
  EXPECT_EQ(quest_work.quest_index, 2);
  // 310 frames, one less than the 311 lengths driven from 90 to 400 inclusive, so only one of the
  // start and finish frames counts.
  EXPECT_EQ(heart_mode_count, 400 - 90);  // the pass-cars control counts its frames
}

TEST_F(QuestRunner, RowsFireOneAFrameAndQuestsWaitTheirTurn) {
  struct Case {
    const char* what;
    std::vector<QuestCommand> rows;
    std::vector<int> lens;
    std::vector<std::string> want;
  };
  // Each case is a script, the course lengths driven one frame each, and the full trace expected.
  // A length may be repeated to let the car stand still while further rows fire.
  const Case cases[] = {
      {"two commands at one length fire on consecutive frames",
       {{10, -17, 0, 0, 0}, {10, -18, 0, 0, 0}},
       {9, 10, 10, 10},
       {"10 ActivateOthcarHAM", "10 ActivateRivalcar"}},
      {"a command fires on the first frame at or past its length",
       {{10, -17, 0, 0, 0}},
       {5, 12},
       {"12 ActivateOthcarHAM"}},
      {"a quest row reached while a quest runs starts the frame after it ends",
       {{10, 30, 1, 0, 0}, {20, 40, 2, 5, 9}},
       {10, 25, 29, 30, 31},
       {"10 ArmIconSlide 10 0 1", "10 voice 4000F", "10 mode 1", "30 FinishOthcarHAM", "30 ReleaseIconWork",
        "30 set_icon_rank 0", "30 voice 3001E", "30 mode 3", "31 HeartInit_othcar 20 40 5 9",
        "31 ArmIconSlide 10 0 1", "31 voice 4000F", "31 mode 2"}},
      {"commands go on firing while a quest runs",
       {{10, 30, 1, 0, 0}, {15, -17, 0, 0, 0}},
       {10, 15},
       {"10 ArmIconSlide 10 0 1", "10 voice 4000F", "10 mode 1", "15 ActivateOthcarHAM"}},
      {"a row whose end length is 0 stops the script",
       {{10, 0, 0, 0, 0}, {20, -17, 0, 0, 0}},
       {10, 20, 30, 40},
       {}},
      {"on the branch road no row fires",
       {{10, -17, 0, 0, 0}},
       {-1, 11},  // -1: length 10 on the branch road
       {"11 ActivateOthcarHAM"}},
      {"a quest running onto the branch road still ends at its length",
       {{10, 30, 1, 0, 0}},
       {10, -2, 31},  // -2: length 30 on the branch road
       {"10 ArmIconSlide 10 0 1", "10 voice 4000F", "10 mode 1", "30 FinishOthcarHAM", "30 ReleaseIconWork",
        "30 set_icon_rank 0", "30 voice 3001E", "30 mode 3"}},
      {"a quest kind outside 0 to 28 runs nothing and takes the generic finish",
       {{10, 20, 40, 0, 0}, {30, 40, -2, 0, 0}},
       {10, 20, 30, 40},
       {"10 ArmIconSlide 10 0 1", "10 voice 4000F", "10 mode 40", "20 FinishOthcarHAM", "20 ReleaseIconWork",
        "20 set_icon_rank 0", "20 voice 3001E", "20 mode 3", "30 ArmIconSlide 10 0 1", "30 voice 4000F",
        "30 mode -2", "40 FinishOthcarHAM", "40 ReleaseIconWork", "40 set_icon_rank 0", "40 voice 3001E",
        "40 mode 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases share one fixture, so the game state, the rows and the runner are all renewed. The
    // rows are cleared because a shorter script would otherwise run on into rows of the case
    // before.
    testsupport::ResetGameForTest();
    std::memset(rows_, 0, sizeof rows_);
    int i = 0;
    for (const QuestCommand& r : c.rows) rows_[0][i++] = r;
    SetQuestScriptSetsForTest(rows_, rows_);
    ResetHeartSystemForTest();
    for (int len : c.lens) {
      // Negative entries stand for frames on the branch road, as a plain length cannot carry the
      // road number.
      if (len == -1) {
        At(10, 1);
      } else if (len == -2) {
        At(30, 1);
      } else {
        At(len);
      }
    }
    EXPECT_EQ(Take(), c.want);
  }
}

TEST_F(QuestRunner, APlaceholderRowTakesAQuestSlotAndEndsNothing) {
  // The kinds are 3, 1, 29 and -1. The stage's count takes the first two, so the placeholder is
  // included in it although it never books a result.
  Use({{10, 20, 3, 0, 0}, {30, 40, 1, 0, 0}, {50, 60, 29, 0, 0}, {70, 80, -1, 0, 0}});
  // Kinds above 28 (read unsigned) are no quests of the stage's count.
  EXPECT_EQ(CountStageQuestNum(), 2);
  EXPECT_EQ(quest_work.stage_quest_num, 2);
  // The start shows its icon slide and voice and uses up slot 0, but no mode line is traced: 3 is
  // also the mode left by a finish, so no quest is seen as running and none ends at 20.
  At(10);
  EXPECT_EQ(Take(), (std::vector<std::string>{"10 ArmIconSlide 10 0 1", "10 voice 4000F"}));
  EXPECT_EQ(quest_work.quest_index, 1);
  EXPECT_EQ(quest_work.start_line, nullptr);
  EXPECT_EQ(quest_work.command_index, 1);
  At(20);
  At(30);
  At(40);
  // Only the second quest is booked, in slot 1; slot 0 stays unplayed.
  EXPECT_EQ(quest_special_record[0].rank[0], -1);
  EXPECT_EQ(quest_special_record[0].rank[1], 0);
  EXPECT_EQ(quest_special_record[0].quest_num, 1);
  EXPECT_EQ(quest_work.quest_index, 2);
}

TEST_F(QuestRunner, AScriptWithoutAnEndRowEndsAfterItsLastRow) {
  // Fills all the rows, starting at 10 to 41, with a command that only counts, so any call in the
  // trace would have to come from beyond the script.
  for (int i = 0; i < kQuestRows; ++i) rows_[0][i] = QuestCommand{int16_t(10 + i), -7, 0, 0, 0};
  // The row after script 0 in memory is script 1's first.
  rows_[1][0] = QuestCommand{1, -17, 0, 0, 0};
  SetQuestScriptSetsForTest(rows_, rows_);
  ResetHeartSystemForTest();
  // The last row fires at 41, which leaves 19 frames in which reading on into script 1 would log
  // its command, whose start length 1 is long passed.
  Drive(10, 60);
  EXPECT_EQ(quest_work.command_index, kQuestRows);
  EXPECT_TRUE(Take().empty());
}

TEST_F(QuestRunner, AStageWithoutAScriptRunsNothing) {
  const int32_t unique[1] = {40};  // no stage pair of the scripts
  SetStageUniqueForTest(unique, 1);
  ResetHeartSystemForTest();
  EXPECT_EQ(CountStageQuestNum(), 0);
  Drive(40, 120);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(quest_work.command_index, 0);
}

TEST_F(QuestRunner, AStageClearStartsTheNewStagesScriptAtItsFirstRow) {
  Use({{10, -17, 0, 0, 0}, {20, -18, 0, 0, 0}});
  At(10);
  At(20);
  EXPECT_EQ(quest_work.command_index, 2);
  SetStageClearFlag(1);
  // Length 5 lies before the first row, so the index checked below is the restarted one, with no
  // row fired since.
  At(5);
  SetStageClearFlag(0);
  EXPECT_EQ(quest_work.command_index, 0);
  Take();
  At(10);
  EXPECT_EQ(Take(), (std::vector<std::string>{"10 ActivateOthcarHAM"}));
}

TEST_F(QuestRunner, TheRunningQuestsStretchAndLinesAreAskedFromItsRow) {
  Use({{10, -5, 20, 60, 0}, {20, 60, 6, 0, 0}});
  EXPECT_EQ(getCurrentHeartStartLineStruct(), nullptr);
  At(10);
  ASSERT_NE(getCurrentHeartStartLineStruct(), nullptr);
  EXPECT_EQ(getCurrentHeartStartLineStruct()->len, 20);
  EXPECT_EQ(getCurrentHeartEndLineStruct()->len, 60);
  EXPECT_EQ(getCurrentHeartStartLineStruct()->model, 0u) << "no road here: no plate";
  // The -5 row has already set the lines at 10, before the quest starts; the mode and its stretch
  // can only be asked for from here on.
  At(20);
  EXPECT_EQ(GetNowHeartCalcMode(), 6);
  EXPECT_EQ(GetNowHeartCalcModeStartLen(), 20);
  EXPECT_EQ(GetNowHeartCalcModeEndLen(), 60);
  At(60);
  EXPECT_EQ(GetNowHeartCalcMode(), 3);
  EXPECT_EQ(getCurrentHeartStartLineStruct(), nullptr);
  EXPECT_EQ(getCurrentHeartEndLineStruct(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

TEST_F(QuestRunner, AnnouncementVoicesByKind) {
  struct Case {
    int16_t kind, side;
    uint32_t voice;  // 0 none
  };
  const Case cases[] = {
      {0, 0, 0x4000C},  {2, 0, 0x4000E},  {6, 0, 0x4000D},  {7, 0, 0x40010},  {27, 0, 0x40010},
      {8, 1, 0x40012},  {8, -1, 0x40011}, {8, 0, 0x40011},  {26, 1, 0x40012}, {26, 5, 0x40011},
      {9, 0, 0x40031},  {11, 0, 0x40013}, {14, 0, 0x40036}, {15, 0, 0x40033}, {16, 0, 0x4003C},
      {28, 0, 0x4003C}, {20, 0, 0x40034}, {23, 0, 0x4003D}, {25, 0, 0x40032}, {1, 0, 0},
      {17, 0, 0},       {24, 0, 0},       {29, 0, 0},       {-1, 0, 0},
  };
  for (const Case& c : cases) {
    sound::ClearRecords();
    // The side travels in param1, the same field that holds the target for other kinds.
    const QuestCommand row{10, -6, c.kind, c.side, 0};
    EXPECT_EQ(exec_command(&row, 10, 0), 1);
    FlushSndQueue();
    Advance(61);
    // A kind without an announcement queues nothing, yet its command still returns 1, so the
    // runner moves on.
    const std::vector<uint32_t> want = c.voice ? std::vector<uint32_t>{c.voice} : std::vector<uint32_t>{};
    EXPECT_EQ(sound::QueuedCodes(), want) << c.kind << " " << c.side;
  }
}

TEST_F(QuestRunner, CommandsFireOnlyWhenReachedAndEveryCodeCounts) {
  const QuestCommand quest{10, 40, 0, 0, 0};
  const QuestCommand nothing{10, 0, 0, 0, 0};
  const QuestCommand end{0, -17, 0, 0, 0};
  const QuestCommand cmd{10, -17, 0, 0, 0};
  // A return of 0 means the row did not fire: a quest row, a row with end length 0, a start length
  // of 0 even though length 10 is past it, a length not yet reached, or no row at all.
  EXPECT_EQ(exec_command(&quest, 10, 0), 0);
  EXPECT_EQ(exec_command(&nothing, 10, 0), 0);
  EXPECT_EQ(exec_command(&end, 10, 0), 0);
  EXPECT_EQ(exec_command(&cmd, 9, 0), 0);
  EXPECT_EQ(exec_command(nullptr, 10, 0), 0);
  testsupport::ResetGameForTest();
  // Codes without an action return 1 as well, so that the runner steps over them instead of
  // waiting there forever.
  for (int16_t code : {-7, -8, -9, -20, -100, -32768}) {
    const QuestCommand row{10, code, 5, 6, 7};
    EXPECT_EQ(exec_command(&row, 10, 0), 1) << code;
  }
  EXPECT_TRUE(testsupport::CallLog().empty());
  // The other codes hand their fields on.
  struct Case {
    QuestCommand row;
    const char* call;
  };
  const Case cases[] = {
      {{10, -3, 4, 0, 0}, "set_icon_work 0 4 2 30 -1"},    {{10, -4, 9, 0, 0}, "set_icon_work 1 9 2 -1 120"},
      {{10, -12, 1, 100, 0}, "SetRivalcarHAM 1 100"},
      {{10, -14, 149, 0, 0}, "SetOthcarHAM 149"},         {{10, -17, 0, 0, 0}, "ActivateOthcarHAM"},
      {{10, -18, 0, 0, 0}, "ActivateRivalcar"},
  };
  for (const Case& c : cases) {
    // Empties the call log, so the comparison proves that the row made exactly this one call.
    // Length 12 against a start of 10 also covers a row fired late.
    testsupport::ResetGameForTest();
    EXPECT_EQ(exec_command(&c.row, 12, 0), 1);
    EXPECT_EQ(testsupport::CallLog(), std::vector<std::string>{c.call}) << c.call;
  }
  // -1 and -2 switch the stage's traffic placement.
  const QuestCommand off{10, -1, 0, 0, 0}, on{10, -2, 0, 0, 0};
  exec_command(&off, 10, 0);
  EXPECT_EQ(AppearFlag(), 0);
  exec_command(&on, 10, 0);
  EXPECT_EQ(AppearFlag(), 1);
  // -19 hands the low byte of its kind on.
  const QuestCommand speed{10, -19, 0x101, 0, 0};
  exec_command(&speed, 10, 0);
  EXPECT_EQ(HAM_GetRivalCarMaxSpdType(), 1);
}

TEST_F(QuestRunner, BackgroundKindsRunUntilCleared) {
  const QuestCommand slalom{10, -15, 17, 100, 200}, star{10, -15, 20, 100, 555}, other{10, -15, 16, 1, 2};
  const QuestCommand clear{10, -16, 0, 0, 0};
  // Kind 16 has no background behaviour: the command counts but arms neither pointer.
  EXPECT_EQ(exec_command(&other, 10, 0), 1);
  EXPECT_EQ(quest_work.extra_disp, nullptr);
  EXPECT_EQ(quest_work.extra_ctrl, nullptr);
  EXPECT_TRUE(testsupport::CallLog().empty());
  exec_command(&slalom, 10, 0);
  EXPECT_EQ(quest_work.extra_disp, &HeartDisp_slalom);
  // The slalom arms a display and the star a control, so the two occupy different pointers, and
  // the slalom's stretch is still in place afterwards.
  exec_command(&star, 10, 0);
  EXPECT_EQ(quest_work.extra_ctrl, &HeartCtrl_star);
  EXPECT_EQ(slalom_work.start_len, 100);
  EXPECT_EQ(slalom_work.end_len, 200);
  EXPECT_EQ(star_work.start_len, 100);
  EXPECT_EQ(star_work.end_len, 555);
  // The row's fields are taken up by the kind and the stretch, so target and full do not come from
  // it.
  EXPECT_EQ(star_work.target, 40);
  EXPECT_EQ(star_work.full, 50);
  // They run while no quest runs: the star behaviour values the big stars taken.
  star_work.stars = 2;
  HeartCtrl();
  HeartDisp();
  // Two stars are worth 40000 before the lost hearts are taken off.
  EXPECT_EQ(disp_temp_heart_point, 40000 - quest_work.lost_heart);
  EXPECT_GT(quest_work.lost_heart, 0);  // its penalty rules run too (the wheels are off the road)
  exec_command(&clear, 10, 0);
  EXPECT_EQ(quest_work.extra_disp, nullptr);
  EXPECT_EQ(quest_work.extra_ctrl, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Start set-ups and finishes
// ---------------------------------------------------------------------------------------------

TEST_F(QuestRunner, StartSetUpsClearTheRingSaveForTheKindsWithTheirOwnInit) {
  struct Case {
    int16_t kind;
    bool clears;
    int32_t mode;  // temp_heart_mode after
    bool own_init;  // the kind's own start clears the points, not the minus flag
  };
  const Case cases[] = {{0, true, 1, false},  {2, false, 1, true},  {25, false, 1, true}, {14, false, 1, true},
                        {23, true, 1, false}, {24, true, 1, false}, {1, false, 7, false}, {13, false, 7, false},
                        {3, false, 7, false}, {40, false, 7, false}};
  for (const Case& c : cases) {
    // 5 and 7 are values no set-up writes here, so a variable that still holds its number was left
    // alone. Kind 0 clears all three and sets mode 1, kind 2 keeps the minus flag at 5, and kind 1
    // changes nothing.
    disp_temp_heart_point = now_disp_heart_drift_point = minus_temp_heart_flag = 5;
    temp_heart_mode = 7;
    const QuestCommand row{10, 20, c.kind, 0, 0};
    HeartQuestStartSetup(&row);
    EXPECT_EQ(disp_temp_heart_point, c.clears || c.own_init ? 0 : 5) << c.kind;
    EXPECT_EQ(now_disp_heart_drift_point, c.clears || c.own_init ? 0 : 5) << c.kind;
    EXPECT_EQ(minus_temp_heart_flag, c.clears ? 0 : 5) << c.kind;
    EXPECT_EQ(temp_heart_mode, c.mode) << c.kind;
  }
}

TEST_F(QuestRunner, TheCutLineQuestRunsItsTrafficAtItsOwnSpeedUntilItEnds) {
  Use({{10, 20, 9, 9, 11}});
  At(10);
  ASSERT_EQ(GetNowHeartCalcMode(), 9);
  // The quest puts its own table in place of the usual one, so the address is compared as well as
  // the speeds. The finish has to take it out again, or traffic would keep the quest's speed.
  const tagRelativeVelocityTable* v = GetVelocityTbl(&Car().place);
  EXPECT_EQ(v, &quest_work.velocity_tbl);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(v->cruise_speed[i], 280) << i;
  At(20);
  EXPECT_NE(GetVelocityTbl(&Car().place), &quest_work.velocity_tbl);
}

TEST_F(QuestRunner, TheCommonFinishBooksTheRankAndHearts) {
  // The finish voice depends on the kind as well as the rank, so the cone kind is set before the
  // call.
  SetNowHeartCalcModeForTest(7);
  // The slot and the number of quests booked differ on purpose: the rank goes by quest_index into
  // rank[2], while the hearts go by quest_num into heart[1]. Equal values would hide a mix-up of
  // the two.
  quest_work.quest_index = 2;
  quest_work.lost_heart = 9;
  quest_work.crash_count = quest_work.wall_count = 1;
  quest_work.start_line = quest_work.end_line = GetHeartLine2(0);
  quest_special_record[0].quest_num = 1;
  heart_value_calc = 50000;
  SetVelocityTbl(&quest_work.velocity_tbl);
  const size_t changes = testsupport::DriverChangeLevels().size();
  HeartFinishCommon(7, 5, 12);
  FlushSndQueue();
  EXPECT_EQ(testsupport::CallLog(), (std::vector<std::string>{"ReleaseIconWork", "set_icon_rank 5"}));
  EXPECT_EQ(sound::QueuedCodes(), std::vector<uint32_t>{0x40021});  // the cone kind's rank-5 voice
  const QuestSpecialRecord& r = quest_special_record[0];
  EXPECT_EQ(r.rank_count[5], 1);
  EXPECT_EQ(r.rank_sum, 5);
  EXPECT_EQ(r.rank[2], 5);
  EXPECT_EQ(r.heart[1], 12);
  EXPECT_EQ(r.quest_num, 2);
  // Hearts are kept in units of 10000, so 12 hearts add 120000 to the 50000 already there.
  EXPECT_EQ(heart_value_calc, 50000 + 120000);
  EXPECT_EQ(rank_disp_rank, 5);
  const QuestInfoWork& q = quest_work;
  EXPECT_EQ(q.calc_mode, 3);
  EXPECT_EQ(q.frame_count, 0);
  EXPECT_EQ(q.lost_heart, 0);
  EXPECT_EQ(q.min_speed, 400.0f);
  EXPECT_EQ(q.crash_count + q.wall_count, 0);
  EXPECT_EQ(q.quest_index, 3);
  EXPECT_EQ(q.start_line, nullptr);
  EXPECT_EQ(q.end_line, nullptr);
  EXPECT_EQ(temp_heart_mode, 2);
  ASSERT_EQ(testsupport::DriverChangeLevels().size(), changes + 1);
  EXPECT_EQ(testsupport::DriverChangeLevels().back(), 5);
  EXPECT_NE(GetVelocityTbl(&Car().place), &quest_work.velocity_tbl);
}

TEST_F(QuestRunner, TheGenericNitroAndAvoidConeFinishes) {
  // Generic: rank 0, no hearts, the stamp and ticks left alone.
  SetNowHeartCalcModeForTest(12);
  // Arbitrary values that must survive, showing that the generic finish starts neither the rank
  // stamp nor the ticks.
  rank_disp_count = 33;
  heart_se_count = 44;
  HeartQuestFinish(12);
  EXPECT_EQ(quest_special_record[0].rank[0], 0);
  EXPECT_EQ(quest_special_record[0].heart[0], 0);
  EXPECT_EQ(rank_disp_count, 33);
  EXPECT_EQ(heart_se_count, 44);

  // Nitro, 57 temporary hearts: rank 7, no hearts.
  ResetHeartSystemForTest();
  SetNowHeartCalcModeForTest(18);
  disp_temp_heart_point = 570000;
  HeartQuestFinish(18);
  EXPECT_EQ(quest_special_record[0].rank[0], 7);
  EXPECT_EQ(quest_special_record[0].heart[0], 0);
  EXPECT_EQ(heart_value_calc, 0);
  EXPECT_EQ(rank_disp_count, 120);
  // Ticks are whole hearts x 20 / 7, cut down: 57 x 20 / 7 is 162.8, so 162.
  EXPECT_EQ(heart_se_count, 162);

  // Avoid cones: rank h / 8 even after a crash, hearts at the special rate (two quests: x 1.5).
  struct Case {
    int32_t points;
    int32_t rank, hearts, ticks;
  };
  // 79999 shows where rounding happens. Rank and ticks use whole hearts, 7: 7 / 8 gives rank 0 and
  // 7 x 20 / 7 gives 20 ticks. The hearts apply the rate to the points first: 79999 x 1.5 is
  // 119998, which is 11 hearts, not 10. Negative points give zero throughout.
  const Case cases[] = {{-50000, 0, 0, 0}, {79999, 0, 11, 20}, {320000, 4, 48, 91}, {560000, 7, 84, 160}};
  for (const Case& c : cases) {
    // Without the reset each finish would book into the next slot and add to the earlier hearts.
    // The quest count is set after it, as the reset would overwrite it.
    ResetHeartSystemForTest();
    quest_work.stage_quest_num = 2;
    quest_work.crash_count = 1;
    SetNowHeartCalcModeForTest(24);
    disp_temp_heart_point = c.points;
    HeartQuestFinish(24);
    EXPECT_EQ(quest_special_record[0].rank[0], c.rank) << c.points;
    EXPECT_EQ(quest_special_record[0].heart[0], c.hearts) << c.points;
    EXPECT_EQ(heart_value_calc, c.hearts * 10000) << c.points;
    EXPECT_EQ(heart_se_count, c.ticks) << c.points;
    EXPECT_EQ(rank_disp_count, 120) << c.points;
  }
}

}  // namespace
