// The ending's choice at the goal (scene kind, end stage, heroines) by game mode, course set, goal
// place and result, and the accessors the ending's tasks read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cabinet/bookkeeping.h"
#include "car/car_work.h"
#include "chara/chara.h"
#include "core/event.h"
#include "core/mode.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/vs_select.h"
#include "select/select.h"
#include "testsupport/car_work_clear.h"
#include "testsupport/game_reset.h"
#include "traffic/traffic.h"

namespace {

// Drives the choice made at the goal without running any of its loads. A case sets up game mode,
// course set, place and results, calls request_ending_data through Goal, and reads the scene kind,
// end stage and heroine back through the accessors. The state behind them is global, so Reset runs
// before and after each case, and the table-driven test also calls it between rows.
class EndingChoice : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // Goal's request_ending_data leaves more behind than Reset is relied on to clear: a motion
  // request and the static scene effect, which it switches on. Both are undone here so that they
  // do not reach the next suite.
  void TearDown() override {
    Reset();
    FreeMotionDataAll();
    vsSetStaticSceneEffect(0, 0);
  }
  // Puts back the inputs the choice depends on: no ghost record, no quest ranks, country 0, a main
  // race at course set 0, goal time 0 and the default ranking table. A case then sets just what it
  // varies.
  static void Reset() {
    testsupport::ResetGameForTest();
    std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
    std::memset(quest_special_record, 0, sizeof quest_special_record);
    px2_config.CountryCode = 0;
    testsupport::ClearCarWork(evwork_car[0]);
    SetGameMode(1);
    SetGameVer(0);
    SetGoalTimeForTest(0, 0);
    defaultrankingdata();
  }
  // Every level's quests at one rank: the total rank is that rank.
  static void HeartRank(int32_t rank) {
    // With one quest per level the sum and the mean are the same number, so a rank of 6 stays 6
    // without rounding.
    for (int level = 0; level < kHeartLevels; ++level) {
      quest_special_record[level].rank_sum = rank;
      quest_special_record[level].quest_num = 1;
    }
  }
  static void RenewedGhost() {
    // Fills record 0 alone. The mark is four bytes copied without a terminator, so it must not be
    // read as a C string.
    GhostCarStageData& r = ghost_car_rec_data[0];
    std::memcpy(r.magic, "QHOT", 4);
    r.stream_len = 8;
    r.lap_time = 1000;
  }
  // Mode, course set and place have to be in place before the request, because the choice is made
  // during that call. The car's kind is also taken then, so a case that needs one sets it before
  // calling Goal.
  static void Goal(int32_t mode, int32_t set, int32_t place) {
    SetGameMode(mode);
    SetGameVer(game_ver_t(set));
    evwork_car[0].place.stage = uint32_t(place);
    request_ending_data();
  }
};

TEST_F(EndingChoice, EndStageIsTheGoalsPlaceAmongTheFive) {
  struct Case {
    int32_t place, set, stage;
  };
  // The expected stages fit the place modulo 5, plus 5 on course sets 0 and 3. Place 13 gives 3 on
  // set 1 and 3 + 5 = 8 on set 0; place 9 on set 0 gives 4 + 5 = 9.
  const Case cases[] = {{13, 1, 3}, {13, 0, 8}, {10, 0, 5}, {14, 3, 9}, {12, 2, 2}, {11, 4, 1},
                        // Places below 10 (a goal reported early) still name one of the five.
                        {0, 0, 5}, {9, 0, 9}, {6, 1, 1}, {1, 2, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(EndingStageOfPlace(c.place, c.set), c.stage) << "place " << c.place << " set " << c.set;
    Goal(1, c.set, c.place);
    EXPECT_EQ(GetEndingStage(), c.stage) << "place " << c.place << " set " << c.set;
    // The kind indexes the ending tables, so it has to stay in range even for the early places
    // below 10.
    EXPECT_GE(GetEndingSceneKind(), 0);
    EXPECT_LT(GetEndingSceneKind(), kEndingKinds);
  }
}

TEST_F(EndingChoice, KindAndHeroinesByGameModeAndResult) {
  struct Case {
    const char* what;
    int32_t mode, set, place, heart_rank, country;
    bool renewed_ghost, ranked_time;
    int32_t kind, heroine;
  };
  // Time attack gives kind 14, or 15 once a ghost is renewed or the time is ranked, and is the one
  // mode here with a nonzero heroine. That number goes by place: 2 at places 11 and 13, otherwise
  // 1, with country 1 turning FLOR's 2 into 3 but leaving 5-C at 1. In heart mode the rank picks
  // the kind: at FLOR 7 gives 30, 6 gives 22, 3 and 5 share 36, and 2 gives 33.
  const Case cases[] = {
      {"main race, 5-E", 1, 1, 13, 0, 0, false, false, 6, 0},
      {"main race, FLOR", 1, 0, 13, 0, 0, false, false, 18, 0},
      {"main race, 5-A", 1, 2, 10, 0, 0, false, false, 4, 0},
      {"time attack, nothing renewed, EAST", 0, 0, 10, 0, 0, false, false, 14, 1},
      {"time attack, renewed ghost, EAST", 0, 0, 10, 0, 0, true, false, 15, 1},
      {"time attack, ranked time, FLOR", 0, 0, 13, 0, 0, false, true, 15, 2},
      {"time attack, FLOR, country 1", 0, 0, 13, 0, 1, false, false, 14, 3},
      {"time attack, 5-B", 0, 1, 11, 0, 0, false, false, 14, 2},
      {"time attack, 5-C", 0, 1, 12, 0, 1, false, false, 14, 1},
      {"time attack, 5-D", 0, 1, 14, 0, 0, false, false, 14, 1},
      {"time attack, MAYA", 0, 0, 11, 0, 0, false, false, 14, 2},
      {"time attack, PRIN", 0, 0, 12, 0, 0, false, false, 14, 1},
      {"time attack, NEWY", 0, 0, 14, 0, 0, false, false, 14, 1},
      {"heart, FLOR, rank 7", 2, 0, 13, 7, 0, false, false, 30, 0},
      {"heart, FLOR, rank 6", 2, 0, 13, 6, 0, false, false, 22, 0},
      {"heart, FLOR, rank 3", 2, 0, 13, 3, 0, false, false, 36, 0},
      {"heart, FLOR, rank 5", 2, 0, 13, 5, 0, false, false, 36, 0},
      {"heart, FLOR, rank 2", 2, 0, 13, 2, 0, false, false, 33, 0},
      {"heart, course set 3, MAYA, rank 7", 2, 3, 11, 7, 0, false, false, 27, 0},
      {"heart, 5-E, rank 7", 2, 1, 13, 7, 0, false, false, 13, 0},
      {"heart, 5-E, rank 6", 2, 1, 13, 6, 0, false, false, 13, 0},
      {"heart, 5-E, rank 4", 2, 1, 13, 4, 0, false, false, 1, 0},
      {"heart, 5-E, rank 0", 2, 1, 13, 0, 0, false, false, 0, 0},
      {"versus takes the main race's row", 3, 0, 13, 0, 0, false, false, 18, 0},
  };
  for (const Case& c : cases) {
    // Clears the ghost and ranks of the row before; a ghost left over would turn a later time
    // attack row from kind 14 into 15.
    Reset();
    px2_config.CountryCode = c.country;
    HeartRank(c.heart_rank);
    if (c.renewed_ghost) RenewedGhost();
    // Time attack at course set 0 through route 0: a minute enters the table, an hour does not.
    SetBranchRecordForTest(0);
    // Times are in milliseconds: 60000 is one minute, 3599000 is 59 minutes 59 seconds.
    SetGoalTimeForTest(c.ranked_time ? 60000 : 3599000, 0);
    Goal(c.mode, c.set, c.place);
    EXPECT_EQ(GetEndingSceneKind(), c.kind) << c.what;
    EXPECT_EQ(ending_aut_tbl[size_t(c.kind)].scene, c.kind + 19) << c.what;
    EXPECT_EQ(GetEndingHeroineChoice(), c.heroine) << c.what;
  }
  EXPECT_EQ(ending_aut_tbl[15].scene, 34) << "a renewed time attack plays scene 34";
  EXPECT_EQ(ending_aut_tbl[18].scene, 37);
  EXPECT_EQ(ending_aut_tbl[6].scene, 25);
}

TEST_F(EndingChoice, TimeAttackClearNeedsARenewedGhostOrARankedTime) {
  SetGameMode(0);
  SetBranchRecordForTest(0);
  SetGoalTimeForTest(3599000, 0);
  EXPECT_EQ(ChkTamClearAuth(), 0);
  SetGoalTimeForTest(60000, 0);
  EXPECT_EQ(ChkTamClearAuth(), 1) << "a time that enters the ranking";
  // The slow time goes back in first, so that the ghost alone accounts for the second 1.
  SetGoalTimeForTest(3599000, 0);
  RenewedGhost();
  EXPECT_EQ(ChkTamClearAuth(), 1) << "a renewed ghost record";
}

TEST_F(EndingChoice, RowsAndTablesHoldTheirWords) {
  for (int32_t kind = 0; kind < kEndingKinds; ++kind) {
    const EndingAutRow& r = ending_aut_tbl[size_t(kind)];
    // The condition groups as (kind == 4 or kind >= 16), then 163, else 330. The word 330 names no
    // set to load, so kind 18 asks for set 163 and kind 14 for none.
    EXPECT_EQ(r.model_set, kind == 4 || kind >= 16 ? 163 : 330) << ending_aut_name[kind];
    for (int32_t s : r.sets) EXPECT_EQ(s, 330) << ending_aut_name[kind];
    EXPECT_EQ(r.show_car, 1);
    for (int32_t stage = 0; stage < kEndStages; ++stage) {
      // A null entry ends the test here, before the records are read through these pointers below.
      ASSERT_NE(ending_light_tbl[size_t(kind)][size_t(stage)], nullptr);
      ASSERT_NE(ending_fog_tbl[size_t(kind)][size_t(stage)], nullptr);
    }
  }
  EXPECT_STREQ(ending_aut_name[0], "E_01");
  EXPECT_STREQ(ending_aut_name[16], "SPE_S01");
  EXPECT_STREQ(ending_aut_name[37], "SPE_M22");
  // Kinds 0 and 15 fit kind + 7, but 16 has 42 and 26 has 49, so the motion has to come from the
  // row and cannot be computed from the kind.
  EXPECT_EQ(ending_aut_tbl[0].motion, 7);
  EXPECT_EQ(ending_aut_tbl[15].motion, 22);
  EXPECT_EQ(ending_aut_tbl[16].motion, 42);
  EXPECT_EQ(ending_aut_tbl[26].motion, 49);
  EXPECT_EQ(ending_aut_tbl[37].motion, 57);
  // The high half is the sprite set, 0x43 = 67, and the low half the animation within it: 0x430001
  // is animation 1 of set 67.
  EXPECT_EQ(ending_roll_sprani[6], 0x430001u);
  EXPECT_EQ(ending_roll_sprani[14], 0x430005u);
  EXPECT_EQ(ending_roll_sprani[23], 0x430002u);
  EXPECT_EQ(ending_roll_sprani[26], 0x430003u);
  EXPECT_EQ(ending_roll_sprani[37], 0x430000u);
  EXPECT_EQ(ending_roll_sprani[18], 0x430004u);
  // EAST's record, which time attack at EAST reads.
  const EndingLight* east = ending_light_tbl[14][5];
  // Row 14, column 5 is a plain time attack at place 10 of course set 0. Its light entries all
  // hold the same values, and the direction is not of unit length.
  for (const EndingSunLight& s : east->env) {
    EXPECT_FLOAT_EQ(s.diffuse[0], 1.0f);
    EXPECT_FLOAT_EQ(s.ambient_d[2], 1.0f);
    EXPECT_FLOAT_EQ(s.direction[0], -21.39f);
    EXPECT_FLOAT_EQ(s.direction[1], 152.2f);
    EXPECT_FLOAT_EQ(s.distance, 300.0f);
    EXPECT_FLOAT_EQ(s.intensity, 0.75f);
  }
  // Replacements by kind and end stage.
  EXPECT_NE(ending_light_tbl[18][8], ending_light_tbl[14][8]) << "kind 18 at FLOR has its own record";
  // These compare pointers, not contents: kinds 22 and 30 share one record at FLOR, so editing it
  // changes both.
  EXPECT_EQ(ending_light_tbl[22][8], ending_light_tbl[30][8]);
  EXPECT_NE(ending_light_tbl[33][5], ending_light_tbl[33][6]) << "kind 33: one record per newer stage";
  EXPECT_EQ(ending_light_tbl[33][0], ending_light_tbl[0][0]) << "older stages keep their own";
  EXPECT_EQ(ending_fog_tbl[0][5], ending_fog_tbl[37][5]);
  const EndingFog* fog = ending_fog_tbl[14][5];
  EXPECT_FLOAT_EQ(fog->env[0].density, 0.00015f);
  EXPECT_EQ(fog->env[0].red, 0xFF);
  EXPECT_FLOAT_EQ(fog->env[2].density, 0.0004f);
  EXPECT_EQ(fog->env[1].red, 0xA1);
  EXPECT_EQ(fog->env[1].green, 0xBA);
  EXPECT_EQ(fog->env[1].blue, 0xFF);
}

TEST_F(EndingChoice, AccessorsFollowTheEndStageAndTheCar) {
  // Before any ending: kind 16 at 5-D.
  EXPECT_EQ(GetEndingSceneKind(), 16);
  // Stage 4 is place 14 on an older course set. These defaults must be read before the first Goal,
  // which overwrites them.
  EXPECT_EQ(GetEndingStage(), 4);
  EXPECT_EQ(ChkEndingType(), -1);
  evwork_car[0].kind = 2;
  evwork_car[0].colour = 5;
  Goal(1, 0, 13);
  // The newer stages, 5 and up, come back as their own number; an older one such as stage 3 below
  // gives -1.
  EXPECT_EQ(ChkEndingType(), 8);
  // The high half is the object set, 0x11A = 282, one of the sets requested for a goal at FLOR.
  EXPECT_EQ(GetEndingSkyMdlNum(), 0x011A0002u);
  const float* at = GetEndingSkyDisp();
  EXPECT_FLOAT_EQ(at[0], 0.0f);
  EXPECT_FLOAT_EQ(at[1], -100.0f);
  EXPECT_FLOAT_EQ(at[2], 0.0f);
  EXPECT_FLOAT_EQ(GetEndingSkyAlpha(), 0.9f);
  EXPECT_EQ(GetEndingStageXmtsetNum(), 325);
  EXPECT_EQ(GetEndingStageObjname(), 2) << "a name the object database lacks";
  EXPECT_EQ(GetEndingCarKind(), 2);
  // Changed after the goal with no new request, which separates the kind copied at the goal from
  // the colour read live.
  evwork_car[0].kind = 4;
  evwork_car[0].colour = 7;
  EXPECT_EQ(GetEndingCarKind(), 2) << "kept at the goal";
  EXPECT_EQ(GetEndingCarColor(), 7) << "the car's colour now";
  Goal(1, 1, 13);
  EXPECT_EQ(ChkEndingType(), -1);
  EXPECT_FLOAT_EQ(GetEndingSkyAlpha(), 1.0f);
  EXPECT_EQ(GetEndingStageXmtsetNum(), 172);
  // A kind or end stage from outside the tables (a test's) reads row 0 rather than past the end.
  SetEndingForTest(99, 12, 0);
  // The stage comes back as it was stored, 12; the table lookup below is what falls back to row 0.
  EXPECT_EQ(ChkEndingType(), 12);
  EXPECT_EQ(GetEndingStageXmtsetNum(), 168);
}

TEST_F(EndingChoice, CheerStopsOnlyForKinds3_7And10) {
  for (int32_t kind = 0; kind < kEndingKinds; ++kind) {
    // The stage stays at 8 and the heroine at 0, so any difference in the result comes from the
    // kind.
    SetEndingForTest(kind, 8, 0);
    EXPECT_EQ(ending_cheer_stop_status(), kind == 3 || kind == 7 || kind == 10 ? 1 : 0) << kind;
  }
}

}  // namespace
