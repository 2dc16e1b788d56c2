// The selection's spine without the mode machine: the time limit, the hand-over from step to step,
// the set-up of the next step, the Entry set-up, and what the last step stores for the race,
// including work values that do not fit the tables they index.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "core/game_main.h"
#include "core/mode.h"
#include "race/race.h"
#include "race/testing.h"
#include "select/sel_common.h"
#include "testsupport/game_reset.h"
#include "traffic/traffic.h"

namespace {

// Fixture that calls the selection's step functions directly on the global work evwork_sel, with
// no mode machine or frame loop. Tests seed globals, call one function and read back what it left
// in the work, the game's getters and shortcutInfo.
class SelSteps : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetGameForTest();
    // The tests change the cabinet settings, so the configuration is kept here and put back in
    // TearDown, where CabinetCtrl_InitWork() runs again on the restored values.
    saved_ = px2_config;
    px2_config.TotalMachine = 1;
    px2_config.CabinetType = 1;
    px2_config.SpeedoMeter = 0;
    px2_config.OperationType = 0;
    CabinetCtrl_InitWork();
    // The work starts as a 0x5A pattern, not zeros, so a field that a set-up leaves alone can be
    // told from one it cleared. The flags, list and index get real values because the steps read
    // them.
    std::memset(&evwork_sel, 0x5A, sizeof evwork_sel);
    evwork_sel.flags = 0;
    evwork_sel.step_list = gm_ac_sel_tbl;
    evwork_sel.index = 0;
    // Several tests use first_sel as proof that a set-up ran: it goes from 0 to 1, and stays 0
    // where nothing was set up.
    first_sel = 0;
    car_color_num = 0;
    car_sel_color_flg = 0;
    SetGameMode(1);
  }
  void TearDown() override {
    px2_config = saved_;
    CabinetCtrl_InitWork();
    testsupport::ResetGameForTest();
  }
  // A work as the steps before Finish leave it: a single game with car `car`.
  void Chosen(int8_t car, int8_t colour, int8_t game_mode = 1) {
    // Only the work is filled. The colour bar's row and its chosen flag are the globals
    // car_color_num and car_sel_color_flg, which a test sets itself when it needs them.
    evwork_sel.car = car;
    evwork_sel.colour = colour;
    evwork_sel.game_mode = game_mode;
    evwork_sel.entry_nodes = 1;
    evwork_sel.mission = 0;
    evwork_sel.ability = -1;
    evwork_sel.bgm = 1;
    evwork_sel.sound_balance = 1;
    evwork_sel.course_ver = 0;
    evwork_sel.main_driver = 0;
    evwork_sel.driver_count = 0;
    // Starting at the present frame gives a selection of zero frames; the select time test moves
    // this back or forward.
    evwork_sel.start_frame = GetVsyncTimer();
  }
  // Ends the selection and returns what it printed. The refusal test reads the text; elsewhere it
  // is dropped, which also keeps the test log quiet. gtest allows one stdout capture at a time, so
  // don't call this inside another.
  std::string Finish() {
    testing::internal::CaptureStdout();
    Sel_Finish_Init(&evwork_sel);
    return testing::internal::GetCapturedStdout();
  }
  PX2_CONFIG saved_{};
};

// Runs before any selection has ended in this process: the record's image before the first game.
TEST_F(SelSteps, TheLastGameRecordStartsWithItsInitialImage) {
  // Same order as `got`: car, mission, music, route number and game mode are -1, route and goal 0,
  // colour 1, ability -1, course version 0. gtest runs a suite's tests as defined unless shuffled,
  // so keep this one ahead of those that call Finish().
  const int8_t head[10] = {-1, -1, -1, -1, -1, 0, 0, 1, -1, 0};
  const int8_t got[10] = {shortcutInfo.car,   shortcutInfo.mission, shortcutInfo.bgm,    shortcutInfo.route_num,
                          shortcutInfo.game_mode, shortcutInfo.route, shortcutInfo.goal, shortcutInfo.colour,
                          shortcutInfo.ability, shortcutInfo.course_ver};
  EXPECT_EQ(std::vector<int8_t>(got, got + 10), std::vector<int8_t>(head, head + 10));
  EXPECT_EQ(shortcutInfo.color_index, 0);
  EXPECT_EQ(shortcutInfo.color_chosen, 0);
  EXPECT_EQ(shortcutInfo.main_driver, 0);
  EXPECT_EQ(shortcutInfo.driver_count, 0);
}

TEST_F(SelSteps, TheTimeLimitRunsOutInTheFrameAfterItsLastAndNeverDecides) {
  for (int16_t limit : {kSelLimitLong, kSelLimitShort}) {
    evwork_sel.flags = 0;
    evwork_sel.timer = limit;
    int out_at = 0;
    bool decided = false;
    // The five spare frames bound the loop: if the time-out bit never came, out_at would stay 0
    // and fail the check below instead of hanging.
    for (int frame = 1; frame <= limit + 5 && !out_at; ++frame) {
      sel_TimeLimit(&evwork_sel);
      decided = decided || (evwork_sel.flags & kSelDecided);
      if (evwork_sel.flags & kSelTimeOut) out_at = frame;
    }
    // With a limit of N the bit is still clear after N calls and appears on call N + 1.
    EXPECT_EQ(out_at, limit + 1) << limit;
    EXPECT_FALSE(decided) << limit;
  }
  // A decided step counts no more.
  evwork_sel.flags = kSelDecided;
  evwork_sel.timer = 0;
  sel_TimeLimit(&evwork_sel);
  // The whole word is compared, so a time-out bit set beside kSelDecided would fail as well.
  EXPECT_EQ(evwork_sel.flags, kSelDecided);
}

TEST_F(SelSteps, ASearchHandsOverToTheListedStepOrSetsTheRunningOneUpAgain) {
  // ModeSel is not in the linked list: nothing hands over, Mission is set up again.
  evwork_sel.step_list = gm_net_fight_tbl;
  // Position 6 of the linked list is Mission and position 7 is Bgm, the step found by the second
  // search.
  evwork_sel.index = 6;
  sel_HandOverSearch(&evwork_sel, SEL_MODESEL);
  EXPECT_EQ(evwork_sel.index, 6);
  EXPECT_EQ(evwork_sel.flags & kSelHandOver, 0);
  EXPECT_EQ(first_sel, 1) << "the running step's set-up ran again";
  // Bgm is: its index, the hand-over bit and its set-up.
  sel_HandOverSearch(&evwork_sel, SEL_BGM);
  EXPECT_EQ(evwork_sel.index, 7);
  EXPECT_NE(evwork_sel.flags & kSelHandOver, 0);
  EXPECT_EQ(mode_value_sousa, 1);
  // A list walked past its Finish finds nothing beyond it.
  static const int32_t kShort[] = {5, 10, 6};
  evwork_sel.step_list = kShort;
  evwork_sel.index = 0;
  evwork_sel.flags = 0;
  sel_HandOverSearch(&evwork_sel, SEL_MISSION);
  EXPECT_EQ(evwork_sel.index, 0);
  EXPECT_EQ(evwork_sel.flags & kSelHandOver, 0);
}

TEST_F(SelSteps, ASetUpOnARouteSelPositionSetsUpTheStepAfterIt) {
  // 1 is RouteSel, 8 the music step and 10 Finish: asking for position 0 must land on position 1.
  static const int32_t kList[] = {1, 8, 10};
  evwork_sel.step_list = kList;
  // These three start at values other than the ones expected below, so the checks prove that the
  // music set-up wrote them.
  last_player_chk = 0;
  col_chk_bk = 0;
  SetSelBgmKind(4);
  callModePreInit(kList, 0);
  EXPECT_EQ(evwork_sel.index, 1);
  EXPECT_NE(evwork_sel.flags & kSelHandOver, 0);
  // The music step's set-up.
  EXPECT_EQ(mode_value_sousa, 1);
  EXPECT_EQ(last_player_chk, 1);
  EXPECT_EQ(col_chk_bk, 12);
  EXPECT_EQ(GetSelBgmKind(), -1);
  EXPECT_EQ(first_sel, 1);
}

TEST_F(SelSteps, TheAbilitySetUpOutsideTimeAttackSetsUpTheMusicStepInstead) {
  struct Case {
    int8_t game_mode;
    int32_t speedo;
    int8_t index;  // where the hand-over points afterwards
    int32_t ability_record;
  };
  // Game mode 0 is Time Attack: it stays at position 8 and loads the car's record, 509 or 589 by
  // the speedometer's unit. The other modes, -1 (none chosen) included, move to position 9 and
  // leave the record at its seeded -2.
  const Case cases[] = {
      {1, 0, 9, -2}, {2, 0, 9, -2}, {-1, 0, 9, -2},
      {0, 0, 8, 509},  // menu id 3, km/h
      {0, 1, 8, 589},  // mph
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.game_mode));
    evwork_sel.flags = 0;
    evwork_sel.index = 8;
    evwork_sel.game_mode = c.game_mode;
    evwork_sel.car = 3;
    px2_config.SpeedoMeter = uint8_t(c.speedo);
    mode_value_sousa = 0;
    car_ability = -2;
    callModePreInit(gm_ac_sel_tbl, 8);
    EXPECT_EQ(evwork_sel.index, c.index);
    EXPECT_EQ((evwork_sel.flags & kSelHandOver) != 0, c.index == 9);
    EXPECT_EQ(mode_value_sousa, c.index == 9 ? 1 : 0);
    EXPECT_EQ(car_ability, c.ability_record);
  }
}

TEST_F(SelSteps, ASetUpOutsideTheListSetsNothingUpAndSaysSo) {
  // One index below the list and two beyond it. The output is compared whole, so a second line
  // would fail too.
  for (int32_t index : {-1, 12, 40}) {
    first_sel = 0;
    testing::internal::CaptureStdout();
    callModePreInit(gm_ac_sel_tbl, index);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "callModePreInit: index " + std::to_string(index) +
                       " is outside the step list; nothing is set up\n");
    EXPECT_EQ(first_sel, 0);
  }
}

TEST_F(SelSteps, TheEntrySetUpSkipsEntryOnAMachineAloneAndKeepsTheVersusState) {
  struct Case {
    const char* what;
    uint8_t machines;
    bool twin;
    int8_t index;  // -1: no hand-over (Entry opens next)
  };
  const Case cases[] = {
      {"one seat, alone", 1, false, 5}, {"twin, alone", 1, true, 1}, {"linked", 2, false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    px2_config.TotalMachine = c.machines;
    px2_config.CabinetType = c.twin ? 2 : 1;
    // Must follow the two configuration writes, as in SetUp, so that the cabinet's state matches
    // the case.
    CabinetCtrl_InitWork();
    std::memset(&evwork_sel, 0x5A, sizeof evwork_sel);
    evwork_sel.flags = 0;
    // Starting from the linked list makes the change to gm_ac_sel_tbl visible on a machine alone.
    evwork_sel.step_list = gm_net_fight_tbl;
    evwork_sel.index = 0;
    // Values that a reset would change: the linked case must clear them, while a machine alone
    // must keep them.
    evwork_sel.no_handi_asked = evwork_sel.player_only_asked = 1;
    handle_param = 1;
    handle_asobi_now = 55.0f;
    old_mode_num = 7;
    pre_Entry_Init(&evwork_sel);
    EXPECT_EQ(evwork_sel.shortcut_allowed, 1);
    EXPECT_EQ(evwork_sel.bgm_visited, 0);
    EXPECT_EQ(evwork_sel.vs_perf, 1);
    EXPECT_EQ(evwork_sel.course_ver, -1);
    // 0x5A is the fill pattern: the set-up does not touch the driver fields on a twin, and zeroes
    // them on a one-seat cabinet.
    EXPECT_EQ(evwork_sel.main_driver, c.twin ? 0x5A : 0);
    EXPECT_EQ(evwork_sel.driver_count, c.twin ? 0x5A : 0);
    EXPECT_EQ(col_chk_bk, 12);
    EXPECT_EQ(col_chk_bk_old, 0);
    if (c.index >= 0) {
      EXPECT_EQ(evwork_sel.step_list, gm_ac_sel_tbl);
      EXPECT_EQ(evwork_sel.index, c.index);
      EXPECT_NE(evwork_sel.flags & kSelHandOver, 0);
      EXPECT_EQ(car_sel_color, 0);
      // Not reset on a machine alone.
      EXPECT_EQ(evwork_sel.no_handi_asked, 1);
      EXPECT_EQ(evwork_sel.player_only_asked, 1);
      EXPECT_EQ(handle_param, 1);
      EXPECT_EQ(handle_asobi_now, 55.0f);
      EXPECT_EQ(old_mode_num, 7);
    } else {
      EXPECT_EQ(evwork_sel.index, 0);
      EXPECT_EQ(evwork_sel.flags & kSelHandOver, 0);
      EXPECT_EQ(evwork_sel.no_handi_asked, 0);
      EXPECT_EQ(evwork_sel.player_only_asked, 0);
      EXPECT_EQ(handle_param, 0);
      EXPECT_EQ(handle_asobi_now, 0.0f);
      EXPECT_EQ(old_mode_num, -1);
      EXPECT_EQ(refuse_fight_flag_before, 0);
    }
  }
}

TEST_F(SelSteps, FinishStoresTheColourByTheBarAndGivesFiveForTheCarsWithoutFour) {
  struct Case {
    int8_t menu_id;  // car kind in brackets
    int8_t colour;
    int32_t bar_chosen, bar_row;
    uint8_t entrants;
    int8_t stored;
  };
  // With the bar unused, colour 4 (white) becomes 5 (silver) for kinds 3, 5, 6 and 9 and stays 4
  // for kinds 0 and 4. With the bar used, its row picks from the car's own colour table and
  // overrides the work's colour, except in a versus race.
  const Case cases[] = {
      {6, 4, 0, 0, 1, 5},  // kind 3
      {1, 4, 0, 0, 1, 5},  // kind 5
      {4, 4, 0, 0, 1, 5},  // kind 6
      {9, 4, 0, 0, 1, 5},  // kind 9
      {0, 4, 0, 0, 1, 4},  // kind 0 has white
      {8, 4, 0, 0, 1, 4},  // kind 4
      {2, 1, 1, 0, 1, 5},  // the bar's first row of kind 7 is silver
      {7, 1, 1, 5, 1, 1},  // kind 1, row 5: red
      {0, 1, 1, 3, 1, 4},  // kind 0, row 3: white
      {0, 3, 1, 3, 2, 3},  // a versus race keeps the colour its link id gave
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "menu id " << int(c.menu_id) << " bar row " << c.bar_row);
    Chosen(c.menu_id, c.colour);
    evwork_sel.entry_nodes = c.entrants;
    car_sel_color_flg = c.bar_chosen;
    car_color_num = c.bar_row;
    Finish();
    // The menu id is a position, not the car kind: id 6 is kind 3, so the kind is looked up in
    // car_info.
    EXPECT_EQ(GetSelCarKind(), sel::car_info[c.menu_id][0]);
    EXPECT_EQ(GetSelCarColor(), c.stored);
    EXPECT_EQ(shortcutInfo.colour, c.stored);
    // The record takes the bar's row and flag as they are, even in the versus case where the bar
    // does not decide the colour.
    EXPECT_EQ(shortcutInfo.color_index, c.bar_row);
    EXPECT_EQ(shortcutInfo.color_chosen, c.bar_chosen);
  }
}

TEST_F(SelSteps, FinishPicksTheRandomMusicEntriesFromTheirPage) {
  for (unsigned seed : {1u, 7u, 42u, 1234u, 99999u}) {
    for (int8_t entry : {int8_t(7), int8_t(15)}) {
      std::srand(seed);
      // Predicts the draw, then the same seed is set again so that Finish() repeats it. This holds
      // as long as the music draw is the first std::rand() call in Finish().
      const int r = std::rand() % 7;
      Chosen(0, 1);
      evwork_sel.bgm = entry;
      std::srand(seed);
      Finish();
      // Entry 7 draws from rows 0 to 6 and entry 15 from rows 8 to 14: a draw of 3 gives row 3 or
      // row 11. The record below keeps the entry itself, not the music drawn.
      EXPECT_EQ(GetSelBgmKind(), bgm_info[entry == 7 ? r : 8 + r][0]) << seed << " " << int(entry);
      EXPECT_EQ(shortcutInfo.bgm, entry);
    }
  }
  Chosen(0, 1);
  evwork_sel.bgm = 3;
  Finish();
  EXPECT_EQ(GetSelBgmKind(), 3);
}

TEST_F(SelSteps, FinishTakesNoGameModeAsTheMainModeAndGhostCarsOnlyForTimeAttack) {
  struct Case {
    int8_t chosen;
    int32_t stored;
    int32_t ghosts;
    int8_t ability_kept;
    int32_t ranking_row;
  };
  // Mode -1 is stored as 1, in the work too. Ability 1 reaches the game in each case, but the
  // record keeps it only for mode 0 and holds -1 otherwise. The ranking rows are 0, 1 and 2 for
  // modes 1, 2 and 0.
  const Case cases[] = {{-1, 1, 0, -1, 0}, {1, 1, 0, -1, 0}, {2, 2, 0, -1, 1}, {0, 0, 1, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.chosen));
    testsupport::ResetGameForTest();
    Chosen(2, 1, c.chosen);
    evwork_sel.ability = 1;
    // Neither 0 nor 1, so both outcomes show that Finish() wrote the field.
    gcar_game_info.use_state = 7;
    Finish();
    EXPECT_EQ(GetGameMode(), c.stored);
    EXPECT_EQ(evwork_sel.game_mode, c.stored);
    EXPECT_EQ(gcar_game_info.use_state, c.ghosts);
    // The attract's ranking page follows the game: the first row of the game's mode.
    EXPECT_EQ(GetAdvRankingDispRow(), c.ranking_row);
    EXPECT_EQ(GetSelAbility(), 1);
    EXPECT_EQ(shortcutInfo.ability, c.ability_kept);
    EXPECT_EQ(shortcutInfo.game_mode, c.stored);
  }
}

TEST_F(SelSteps, FinishAddsTheSelectionsFramesToTheSelectTimeHoweverTheCounterWrapped) {
  // No game of this mode was counted yet: the average is the one selection.
  for (int32_t since : {1234, -500}) {
    Chosen(0, 1, 2);
    evwork_sel.course_ver = 1;
    // For -500 the unsigned subtraction puts the start 500 frames ahead of the counter. The time
    // booked is the distance without its sign, 500, not a huge wrapped number.
    evwork_sel.start_frame = GetVsyncTimer() - uint32_t(since);
    Finish();
    Book_add_select_time(2, 0);
    EXPECT_EQ(book_get_select_time(2, Tmp_get_play_num()), uint32_t(std::abs(since)));
    EXPECT_EQ(Tmp_get_play_mode(), 2);
    EXPECT_EQ(Tmp_get_play_ver(), 1);
  }
}

TEST_F(SelSteps, FinishFillsTheLastGameRecord) {
  Chosen(5, 2, 0);
  evwork_sel.mission = 1;
  evwork_sel.ability = 0;
  evwork_sel.bgm = 12;
  evwork_sel.route_num = 3;
  evwork_sel.route = 2;
  evwork_sel.goal = 1;
  evwork_sel.course_ver = 4;
  evwork_sel.main_driver = 1;
  evwork_sel.driver_count = 1;
  // The bar's row is set but its chosen flag is still 0: the row is recorded as 2 and the colour
  // stays the work's own 2.
  car_color_num = 2;
  Finish();
  const sel_shortcut_info_t& s = shortcutInfo;
  EXPECT_EQ(std::vector<int>({s.car, s.mission, s.bgm, s.route_num, s.game_mode, s.route, s.goal, s.colour,
                              s.ability, s.course_ver, s.color_index, s.color_chosen, s.main_driver,
                              s.driver_count}),
            std::vector<int>({5, 1, 12, 3, 0, 2, 1, 2, 0, 4, 2, 0, 1, 1}));
}

// Work values that would index past a table: each takes "none" and says so once.
TEST_F(SelSteps, FinishRefusesMenuValuesOutsideTheirTables) {
  struct Case {
    const char* what;
    int8_t car, bgm;
    int32_t bar_row;
    int32_t kind, music;
    int8_t colour;
    const char* line;
  };
  // Car 10 and music entry 16 are the first values past menus that end at 9 and 15. A refused car
  // or music is stored as -1 and a refused row keeps colour 1, while the other choices still go
  // through: music entry 1 stores kind 0 beside a refused car.
  const Case cases[] = {
      {"no car", -1, 1, 0, -1, 0, 1, "Sel_Finish: car -1 is no menu entry; no car is stored\n"},
      {"car past the menu", 10, 1, 0, -1, 0, 1, "Sel_Finish: car 10 is no menu entry; no car is stored\n"},
      {"no music", 0, -1, 0, 0, -1, 1, "Sel_Finish: music entry -1 is not in the menu; no music is stored\n"},
      {"music past the menu", 0, 16, 0, 0, -1, 1,
       "Sel_Finish: music entry 16 is not in the menu; no music is stored\n"},
      {"bar row on the end row", 1, 1, 4, 5, 0, 1,
       "Sel_Finish: colour row 4 is not in car 1's table; the colour stays 1\n"},
      {"bar row below", 0, 1, -1, 0, 0, 1, "Sel_Finish: colour row -1 is not in car 0's table; the colour stays 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Chosen(c.car, 1);
    evwork_sel.bgm = c.bgm;
    // The bar counts as chosen in each case, so its row is looked up; the car and music cases use
    // row 0.
    car_sel_color_flg = 1;
    car_color_num = c.bar_row;
    const std::string out = Finish();
    EXPECT_EQ(GetSelCarKind(), c.kind);
    EXPECT_EQ(GetSelBgmKind(), c.music);
    EXPECT_EQ(GetSelCarColor(), c.colour);
    EXPECT_EQ(out.find(c.line), 0u) << out;
    // Looks for a second message after the first. Either there is none, and both searches give
    // npos, or it is the one about the car kind; a repeated refusal fails.
    EXPECT_EQ(out.find("Sel_Finish:", 1), out.find("Sel_Finish: car kind")) << out;
  }
}

TEST_F(SelSteps, OnlyALinkCountOfTwoToFourMakesAVersusGame) {
  // Covers both ends of the range 2 to 4, the values next to it, and 255, the largest the byte
  // holds.
  for (int entrants : {0, 1, 2, 4, 5, 9, 255}) {
    SCOPED_TRACE(entrants);
    testsupport::ResetGameForTest();
    Chosen(0, 1, 1);
    evwork_sel.entry_nodes = uint8_t(entrants);
    // A page that no single game here would select, so a row still at 5 shows it was left alone,
    // while mode 1 moves it to 0.
    SetAdvRankingDispRowForTest(5);
    Finish();
    const bool versus = entrants >= 2 && entrants <= 4;
    EXPECT_EQ(GetGameMode(), versus ? 3 : 1);
    // A versus game leaves the attract's ranking page as it was.
    EXPECT_EQ(GetAdvRankingDispRow(), versus ? 5 : 0);
  }
}

TEST(SelSections, TheTableHoldsTheScreensRows) {
  // Splits the packed id into its upper and lower 16 bits, followed by the first and last frame. A
  // row with no section gives an empty vector, so a null pointer is never read.
  auto row = [](int r) {
    const sel_section_t* s = sel_Section(r);
    return s ? std::vector<uint32_t>{s->id >> 16, s->id & 0xFFFFu, uint32_t(s->first), uint32_t(s->last)}
             : std::vector<uint32_t>{};
  };
  EXPECT_EQ(row(36), (std::vector<uint32_t>{46, 23, 0, 89}));
  EXPECT_EQ(row(24), (std::vector<uint32_t>{46, 81, 1, 30}));
  EXPECT_EQ(row(34), (std::vector<uint32_t>{69, 16, 31, 150}));
  EXPECT_EQ(row(428), (std::vector<uint32_t>{46, 69, 0, 59}));
  EXPECT_EQ(row(437), (std::vector<uint32_t>{46, 69, 480, 539}));
  EXPECT_EQ(row(440), (std::vector<uint32_t>{46, 69, 601, 659}));
  EXPECT_EQ(row(441), (std::vector<uint32_t>{46, 80, 0, 13}));
  EXPECT_EQ(row(151), (std::vector<uint32_t>{69, 15, 195, 225}));
  EXPECT_EQ(row(300), (std::vector<uint32_t>{46, 95, 80, 89}));
  // Rows outside the table, above and below, must give null and not a neighbouring entry.
  EXPECT_TRUE(row(613).empty());
  EXPECT_TRUE(row(-1).empty());
}

}  // namespace
