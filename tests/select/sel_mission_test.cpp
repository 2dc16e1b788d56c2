// The transmission, course-set and shortcut steps frame by frame without the mode machine, their
// input through the simulated I/O board: the transmission's preset, moves and decision; the
// course-set vote over the scripted link (the cursor's reach by the continuous setting and the
// extra credit, the vote on a time-out, the stage tables, the other cabinets' marks and the votes
// or node ids no link has); the hidden shortcut command and its conditions, the shortcut step's
// two ways out; the route step opened directly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/am_credit.h"
#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "cabinet/credit.h"
#include "cabinet/drive.h"
#include "cabinet/io.h"
#include "core/event.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/course.h"
#include "link/link.h"
#include "link/link_exchange.h"
#include "link/link_startup.h"
#include "platform/board/jvs_ioboard.h"
#include "platform/kit/adxf.h"
#include "select/sel_car.h"
#include "select/sel_mission.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "tests/select/sel_step_fixture.h"
#include "testsupport/cabinet_io.h"
#include "testsupport/frame_2d.h"
#include "testsupport/game_reset.h"
#include "testsupport/link_race.h"
#include "testsupport/temp_dir.h"

using testsupport::Drawn2D;
using testsupport::Frame2D;
using testsupport::SpraniId;

using seltest::Queued;
using seltest::QueuedAt;
using seltest::SelStep;

namespace {

// ---------------------------------------------------------------------------------------------
// Transmission
// ---------------------------------------------------------------------------------------------

using SelMission = SelStep;

// Controls are held before Open because the init reads them once to choose the preset. The wheel
// at 110 or a held shift-up alone gives choice 1; centred controls or the wheel at -110 give 0.
TEST_F(SelMission, TheWheelBeforeTheStepOpensPresetsTheChoice) {
  struct Case {
    int32_t steer;
    uint32_t switches;
    int8_t choice;
  };
  // The order matters: the two cases giving 1 come before the two giving 0, so the 0 must be
  // written by the init and cannot be a value left from an earlier opening.
  for (const Case& c : {Case{110, 0, 1}, Case{0, SW_SHIFT_UP, 1}, Case{0, 0, 0}, Case{-110, 0, 0}}) {
    SCOPED_TRACE(c.steer);
    Hold(0, c.switches, c.steer);
    Open(SEL_MISSION, Sel_Mission_Init);
    EXPECT_EQ(evwork_sel.cursor, c.choice);
    EXPECT_EQ(evwork_sel.prev_cursor, c.choice);
    EXPECT_EQ(evwork_sel.step_area[1], uint8_t(c.choice));
    // The full 600 frames are still there because no control frame has run since the opening; this
    // test calls the init alone.
    EXPECT_EQ(evwork_sel.timer, 600);
  }
}

// Follows one choice from the preset to the hand-over. The highlighted choice and the stored one
// are separate: cursor moves with the lever, while mission keeps -1 until start is pressed.
TEST_F(SelMission, AShiftUpMovesToManualAndTheDecisionStoresItWithItsVoice) {
  evwork_sel.car = 7;
  Open(SEL_MISSION, Sel_Mission_Init);
  ASSERT_EQ(evwork_sel.cursor, 0);
  Frame(Sel_Mission_Ctrl);
  Frame(Sel_Mission_Ctrl);
  ASSERT_EQ(first_sel, 0) << "the title and intro are not loaded: the idle loop follows at once";
  // A shift-down towards the current choice does nothing.
  sound::ClearRecords();
  // The choice is already at 0, the low end, so the press must neither move it nor queue the move
  // sound.
  Press(Sel_Mission_Ctrl, SW_SHIFT_DOWN);
  EXPECT_EQ(evwork_sel.cursor, 0);
  EXPECT_FALSE(Queued(0x10004));
  // A shift-up edge: manual, the move sound.
  Press(Sel_Mission_Ctrl, SW_SHIFT_UP);
  EXPECT_EQ(evwork_sel.cursor, 1);
  // prev_cursor keeps the place the move came from, so it reads 0 while cursor reads 1.
  EXPECT_EQ(evwork_sel.prev_cursor, 0);
  EXPECT_TRUE(Queued(0x10004));
  EXPECT_EQ(evwork_sel.mission, -1);
  // Cleared again so that the voice and the decision sound found below can come from the start
  // press alone. The other choice's voice, 0x6000D, must stay out.
  sound::ClearRecords();
  PressStart(Sel_Mission_Ctrl);
  EXPECT_EQ(evwork_sel.mission, 1);
  EXPECT_TRUE(Queued(0x6000E));
  EXPECT_FALSE(Queued(0x6000D));
  EXPECT_TRUE(Queued(0x10034));
  EXPECT_TRUE(HandedOver());
  EXPECT_EQ(NextStep(), SEL_MODESEL);
}

TEST_F(SelMission, ATimeOutTakesTheChoiceShownAndAVersusRaceGoesOnToTheMusic) {
  struct Case {
    bool versus;
    int8_t course_ver;
    int32_t next;
  };
  // The single game leaves the course table for the mode step, so no file is asked for here. The
  // versus race already has its course set, 2, and goes past the mode step, so its table is asked
  // for within this step.
  for (const Case& c : {Case{false, 0, SEL_MODESEL}, Case{true, 2, SEL_BGM}}) {
    SCOPED_TRACE(c.versus);
    // Game mode 3 is the versus race and 1 the single game. The step list is switched along with
    // it, because the same hand-over has to lead to a different following step in each list.
    SetGameMode(c.versus ? 3 : 1);
    evwork_sel.step_list = c.versus ? gm_net_fight_tbl : gm_ac_sel_tbl;
    evwork_sel.course_ver = c.course_ver;
    evwork_sel.car = 0;
    sound::ClearRecords();
    testing::internal::CaptureStdout();
    Open(SEL_MISSION, Sel_Mission_Init);
    // No control is touched. 610 frames cover the limit of 600 with ten to spare, and the bound
    // ends the loop if the step does not hand over.
    for (int i = 0; i < 610 && !HandedOver(); ++i) Frame(Sel_Mission_Ctrl);
    const std::string out = testing::internal::GetCapturedStdout();
    // No course table files here: a versus race's table (set 2: the easy one) is named.
    EXPECT_EQ(out.find("course table: \"media/csc_data_easy.bin\" cannot be opened") != std::string::npos, c.versus)
        << out;
    EXPECT_TRUE(HandedOver());
    EXPECT_EQ(evwork_sel.mission, 0);
    EXPECT_TRUE(Queued(0x6000D));
    EXPECT_EQ(NextStep(), c.next);
  }
  // The versus table numbers do not run in the order of the sets: 0 to 4 give 3, 4, 2, 5 and 6.
  // Set 5 is past the end and gives -1 instead of a table.
  EXPECT_EQ(sel_VersusStageTable(0), 3);
  EXPECT_EQ(sel_VersusStageTable(1), 4);
  EXPECT_EQ(sel_VersusStageTable(2), 2);
  EXPECT_EQ(sel_VersusStageTable(3), 5);
  EXPECT_EQ(sel_VersusStageTable(4), 6);
  EXPECT_EQ(sel_VersusStageTable(5), -1);
}

// ---------------------------------------------------------------------------------------------
// Course-set vote
// ---------------------------------------------------------------------------------------------

class SelContinental : public SelStep {
 protected:
  // The vote belongs to the versus race, so mode 3 and the versus step list are in place before a
  // test opens the step.
  void SetUp() override {
    SelStep::SetUp();
    SetGameMode(3);
    evwork_sel.step_list = gm_net_fight_tbl;
  }
  // Steers right step by step until the position stays; the position reached.
  int32_t PushRight() {
    // Positions run from 0 to 4, so six presses are more than the longest way. Where the cursor
    // ends is therefore the highest position the current setting and credit allow.
    for (int i = 0; i < 6; ++i) Press(Sel_Continental_Ctrl, SW_SHIFT_UP);
    return sel_ContinentalPosition(&evwork_sel);
  }
};

TEST_F(SelContinental, TheCursorReachesTheConsecutiveSetsOnlyWhenTheSettingOrTheExtraCreditAllows) {
  struct Case {
    const char* what;
    uint8_t setting;
    int coins;
    // A position on the screen, not a course set number; positions 3 and 4 hold the two
    // consecutive sets.
    int32_t highest;
    // Whether the mask and the credit line show. That is so under setting 1 while the credit is
    // missing; setting 0 closes the same two positions without either.
    bool mask;
  };
  const Case cases[] = {
      {"setting 0", 0, 0, 2, false},
      {"setting 1 without the credit", 1, 0, 2, true},
      {"setting 1 with the credit", 1, 1, 4, false},
      {"setting 2", 2, 0, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    px2_config.ContinuousMode = c.setting;
    Credit(c.coins);
    Open(SEL_CONTINENTAL, Sel_Continental_Init);
    Frame(Sel_Continental_Ctrl);
    EXPECT_EQ(PushRight(), c.highest);
    // Begin and Capture enclose a single display call, so the draws examined belong to the state
    // reached after pushing right.
    Frame2D out;
    out.Begin();
    Sel_Continental_Disp(&evwork_sel);
    out.Capture();
    EXPECT_EQ(out.Of(SpraniId(46, 90)).size(), c.mask ? 1u : 0u);
    // The credit line at y 200: its two marks (frames 10 and 11).
    std::vector<std::pair<float, int32_t>> marks;
    // The same sprite may be drawn elsewhere, so the height picks out the credit line. From left
    // to right it has the opening mark at 500, the cost (frame 1) at 514 and the closing mark at
    // 554.
    for (const Drawn2D& d : out.Of(SpraniId(46, 12))) {
      if (d.y == 200.0f) marks.push_back({d.x, d.frame});
    }
    if (c.mask) {
      EXPECT_EQ(marks, (std::vector<std::pair<float, int32_t>>{{500.0f, 10}, {514.0f, 1}, {554.0f, 11}}));
    } else {
      EXPECT_TRUE(marks.empty());
    }
    // Back down to 0 step by step.
    for (int i = 0; i < 6; ++i) Press(Sel_Continental_Ctrl, SW_SHIFT_DOWN);
    // Six presses are again more than enough, which shows that the low end holds at 0 and does not
    // wrap round to the top.
    EXPECT_EQ(sel_ContinentalPosition(&evwork_sel), 0);
  }
}

TEST_F(SelContinental, ACreditPutInDuringTheStepOpensTheConsecutiveSets) {
  px2_config.ContinuousMode = 1;
  Credit(0);
  Open(SEL_CONTINENTAL, Sel_Continental_Init);
  Frame(Sel_Continental_Ctrl);
  // The reach is measured before the coin goes in, so that the second measurement has something to
  // differ from.
  EXPECT_EQ(PushRight(), 2);
  testsupport::CabinetIoSettle();
  simJvsBoardInsertCoin(io_.board(), 1, 1);
  // The coin goes in at the simulated board and needs some frames to be counted as a credit, so
  // the step is kept running meanwhile.
  for (int i = 0; i < 20; ++i) Frame(Sel_Continental_Ctrl);
  // This push starts from position 2, where the first one stopped, and gains two more. The limit
  // is thus worked out again while the step runs, not just when it opens.
  EXPECT_EQ(PushRight(), 4);
}

TEST_F(SelContinental, TheDecidedSetPicksItsStageTableAndOnlyTheConsecutiveSetsTakeTheCredit) {
  // Alone on the link the own vote is decided; a time-out votes the position under the cursor.
  struct Case {
    int32_t steps;  // right steps before the decision (0: left alone until the time-out)
    int32_t set;
    int32_t table;
    bool credit;
  };
  // Position, set and table are three different numberings. The positions from left to right hold
  // sets 2, 0, 1, 3 and 4; two steps right, for example, reach set 1, whose table is 4.
  const Case cases[] = {{0, 2, 2, false}, {1, 0, 3, false}, {2, 1, 4, false}, {3, 3, 5, true}, {4, 4, 6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    // Votes live in the link's state and outlast the step, so the last case's vote is removed
    // before the next opening.
    LinkResetVotes(LinkDefault());
    // Setting 2 makes all five positions reachable whatever the credit, yet the consecutive sets
    // are still expected to take one. The three credits make that visible.
    px2_config.ContinuousMode = 2;
    Credit(3);
    const uint32_t before = getCreditStatus(CREDIT_SEQ_BUY1);
    ASSERT_EQ(before, 2u);
    Open(SEL_CONTINENTAL, Sel_Continental_Init);
    Frame(Sel_Continental_Ctrl);
    for (int i = 0; i < c.steps; ++i) Press(Sel_Continental_Ctrl, SW_SHIFT_UP);
    // Read after the moves and before the decision, so the difference at the end is what the
    // decision took.
    const uint8_t credits = amCreditInfo.Data.Player[0].Credit;
    testing::internal::CaptureStdout();
    // The case without steps does not press start either. 700 frames let the limit run out, and
    // the vote is then the position where the cursor began, set 2.
    if (c.steps == 0) {
      for (int i = 0; i < 700 && !HandedOver(); ++i) Frame(Sel_Continental_Ctrl);
    } else {
      PressStart(Sel_Continental_Ctrl);
      // The vote has to pass through the link before the step can close, so the hand-over comes
      // some frames after the button.
      for (int i = 0; i < 50 && !HandedOver(); ++i) Frame(Sel_Continental_Ctrl);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(HandedOver());
    // No course table files here: the one asked for is named.
    EXPECT_NE(out.find(std::string("course table: \"") + StageTableFileName(c.table) + "\" cannot be opened"),
              std::string::npos)
        << out;
    EXPECT_EQ(evwork_sel.course_ver, c.set);
    EXPECT_EQ(GetGameVer(), game_ver_t(c.set));
    EXPECT_EQ(sel_ContinentalStageTable(c.set), c.table);
    EXPECT_EQ(NextStep(), SEL_CAR);
    // Sets 3 and 4 take exactly one credit and the others none. The count is compared because a
    // status value could stay the same with several credits in.
    EXPECT_EQ(amCreditInfo.Data.Player[0].Credit, c.credit ? credits - 1 : credits);
  }
}

TEST_F(SelContinental, OtherCabinetsVotesShowAsMarksAndVotesOrNodesNoLinkHasDrawNothing) {
  // This cabinet is node 1 of four; entrants 0, 1, 2, 3 on nodes 0 to 3.
  testsupport::LinkRaceScript race(4, 1, {0, 1, 2, 3});
  // Makes sure the script's four entrants are seen by the game; with fewer, missing marks would
  // say nothing about the votes.
  ASSERT_EQ(CommRace_GetEntryNodes(), 4);
  px2_config.ContinuousMode = 0;
  Open(SEL_CONTINENTAL, Sel_Continental_Init);
  Frame(Sel_Continental_Ctrl);
  ASSERT_EQ(disp_support_2d_switch, 1);
  // Stands in for another cabinet's vote arriving over the link: the set goes into that node's
  // block along with bit 0x04 of flags19, and the other bits are kept.
  auto vote = [&](int32_t node, int8_t set) {
    race.Block(node).course_vote = set;
    race.Block(node).flags19 = uint8_t(race.Block(node).flags19 | 0x04);
  };
  // Calls the drawing function alone and returns x, y, frame and priority for each mark. Frame and
  // priority become floats so that one vector comparison covers all four.
  auto marks = [] {
    Frame2D out;
    out.Begin();
    disp_other_select_stage();
    out.Capture();
    std::vector<std::vector<float>> got;
    for (const Drawn2D& d : out.Of(SpraniId(46, 86))) got.push_back({d.x, d.y, float(d.frame), float(d.prio)});
    return got;
  };
  EXPECT_TRUE(marks().empty()) << "nobody voted";
  vote(0, 1);  // set 1: (491, 290), node 0: no smaller other node
  vote(3, 1);  // set 1 too: two other entrants (nodes 0 and 2) have smaller node ids
  // The frame is the node id, and x moves right by the number of other entrants with smaller ids,
  // here 38 for two. Node 2 has not voted yet and still counts, so a cabinet's place does not
  // shift as votes come in.
  const std::vector<std::vector<float>> want = {{491.0f, 290.0f, 0.0f, 8.0f}, {491.0f + 38.0f, 290.0f, 3.0f, 8.0f}};
  EXPECT_EQ(marks(), want);
  // A vote of 7 places nothing; nor does a node id of 9.
  vote(2, 7);
  EXPECT_EQ(marks(), want);
  // Node 2's entrant gets an id past the table, then a vote for set 0, which is valid. The id
  // alone must therefore be what keeps a third mark away.
  race.ctx().link.entrant_node[2] = 9;
  vote(2, 0);
  EXPECT_EQ(marks().size(), 2u);
}

TEST_F(SelContinental, ADecidedSetOutsideTheFiveTakesTheOwnVote) {
  // This cabinet owns a race of two; the other entrant votes set 2 as well.
  testsupport::LinkRaceScript race(2, 0, {0, 1});
  // The other entrant agrees with this cabinet, whose cursor stays on its first position, also set
  // 2. The decision can then be reached without any cursor move.
  race.Block(1).course_vote = 2;
  race.Block(1).flags19 = uint8_t(race.Block(1).flags19 | 0x04);
  Open(SEL_CONTINENTAL, Sel_Continental_Init);
  Frame(Sel_Continental_Ctrl);
  // Start is held directly and not pressed through the fixture's helper, so that the loop can stop
  // on the very frame where the phase reaches 3.
  io_.SetControls(0, 0, 0, SW_START);
  for (int i = 0; i < 20 && sel_ContinentalPhase(&evwork_sel) < 3; ++i) Frame(Sel_Continental_Ctrl);
  ASSERT_EQ(sel_ContinentalPhase(&evwork_sel), 3);
  // The decided byte broken after the decision.
  race.ctx().link.v.course = 9;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 20 && !HandedOver(); ++i) Frame(Sel_Continental_Ctrl);
  const std::string out = testing::internal::GetCapturedStdout();
  // Set 9 is outside 0 to 4. The step reports it with the vote it takes instead, and goes on to
  // hand over with set 2 as if the link had decided that.
  EXPECT_NE(out.find("Sel_Continental: link play decided course set 9, which is none; this cabinet's vote 2 is "
                     "taken\n"),
            std::string::npos)
      << out;
  ASSERT_TRUE(HandedOver());
  EXPECT_EQ(evwork_sel.course_ver, 2);
  EXPECT_EQ(GetGameVer(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Shortcut
// ---------------------------------------------------------------------------------------------

class SelShortcut : public SelStep {
 protected:
  void SetUp() override {
    SelStep::SetUp();
    // A stored game that passes every check, its first value being car 2. The tests spoil one
    // thing at a time against it or use it as it stands.
    shortcutInfo = {2, 1, 4, 0, 1, 0, 0, 3, -1, 0, 2, 1, 0, 0};
  }
};

TEST_F(SelShortcut, TheHiddenCommandNeedsEveryConditionAndWorksOncePerSelection) {
  struct Case {
    const char* what;
    uint32_t switches;
    int32_t brake;
    int8_t game_mode, course_ver, driver_count, car;
    bool fires;
  };
  // The lever and button half of the command; the brake has to be down as well.
  const uint32_t both = SW_VIEW_CHANGE | SW_SHIFT_UP;
  // The passing case has the brake at 50 and the refused one at 30, so the threshold lies between
  // them. The other refused cases use 200, which rules the brake out as their reason. A
  // driver_count of 1 means two drivers.
  const Case cases[] = {
      {"all", both, 50, 1, 0, 0, 2, true},
      {"no view button", SW_SHIFT_UP, 200, 1, 0, 0, 2, false},
      {"no shift up", SW_VIEW_CHANGE, 200, 1, 0, 0, 2, false},
      {"brake at 30", both, 30, 1, 0, 0, 2, false},
      {"no stored game", both, 200, -1, 0, 0, 2, false},
      {"a stored versus game", both, 200, 3, 0, 0, 2, false},
      {"a consecutive set", both, 200, 1, 3, 0, 2, false},
      {"the other consecutive set", both, 200, 1, 4, 0, 2, false},
      {"two drivers", both, 200, 1, 0, 1, 2, false},
      {"a stored car no menu has", both, 200, 1, 0, 0, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A case that fires uses up the permission, raises the hand-over flag and changes the step
    // index, so all three are set again for each case.
    evwork_sel.shortcut_allowed = 1;
    evwork_sel.flags = 0;
    evwork_sel.index = 5;
    shortcutInfo.game_mode = c.game_mode;
    shortcutInfo.course_ver = c.course_ver;
    shortcutInfo.driver_count = c.driver_count;
    shortcutInfo.car = c.car;
    Hold(c.brake, c.switches);
    EXPECT_EQ(_Sel_checkShortcut(&evwork_sel), c.fires ? 1 : 0) << GetVolume(10);
    EXPECT_EQ(HandedOver(), c.fires);
    if (c.fires) {
      EXPECT_EQ(NextStep(), SEL_SHORTCUT);
      EXPECT_EQ(evwork_sel.shortcut_allowed, 0);
      // The controls are still held and the hand-over flag is cleared, which leaves the used-up
      // permission as the reason for the second refusal.
      evwork_sel.flags = 0;
      EXPECT_EQ(_Sel_checkShortcut(&evwork_sel), 0) << "once per selection";
    }
  }
  // Fewer than two entrants.
  testsupport::LinkRaceScript race(2, 0, {0, 1});
  evwork_sel.shortcut_allowed = 1;
  // The last case left car 12 in the record. A good one is put back so that the linked race is
  // what refuses the command.
  shortcutInfo = {2, 1, 4, 0, 1, 0, 0, 3, -1, 0, 2, 1, 0, 0};
  Hold(200, both);
  EXPECT_EQ(_Sel_checkShortcut(&evwork_sel), 0);
}

TEST_F(SelShortcut, StoredValuesOutsideTheirTablesAreNotOffered) {
  const sel_shortcut_info_t good = {2, 1, 4, 0, 1, 0, 0, 3, -1, 0, 2, 1, 0, 0};
  // The unspoilt record must pass first; otherwise the refusals below could have some other cause.
  EXPECT_EQ(sel_ShortcutRecordUsable(good), 1);
  struct Case {
    const char* what;
    void (*spoil)(sel_shortcut_info_t&);
  };
  // Each field is tried just outside its range at one or both ends. The lambdas capture nothing,
  // so they convert to the plain function pointer in Case.
  const Case cases[] = {
      {"car -1", [](sel_shortcut_info_t& s) { s.car = -1; }},
      {"car 10", [](sel_shortcut_info_t& s) { s.car = 10; }},
      {"transmission 2", [](sel_shortcut_info_t& s) { s.mission = 2; }},
      {"transmission -1", [](sel_shortcut_info_t& s) { s.mission = -1; }},
      {"music 16", [](sel_shortcut_info_t& s) { s.bgm = 16; }},
      {"music -1", [](sel_shortcut_info_t& s) { s.bgm = -1; }},
      {"course set 5", [](sel_shortcut_info_t& s) { s.course_ver = 5; }},
      {"course set -1", [](sel_shortcut_info_t& s) { s.course_ver = -1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sel_shortcut_info_t s = good;
    c.spoil(s);
    EXPECT_EQ(sel_ShortcutRecordUsable(s), 0);
    // The same record then goes through the command itself, with the controls and the permission
    // in order, to show that the check is really applied there.
    shortcutInfo = s;
    evwork_sel.shortcut_allowed = 1;
    Hold(200, SW_VIEW_CHANGE | SW_SHIFT_UP);
    EXPECT_EQ(_Sel_checkShortcut(&evwork_sel), 0);
  }
}

TEST_F(SelShortcut, LeftAloneItChoosesAnewStopsThePreLoadingAndGoesBackToTheCarList) {
  // These stand for the place left in the car list. The step has a choice of its own to make and
  // must give both values back when it leads there again.
  evwork_sel.cursor = 4;
  evwork_sel.prev_cursor = 3;
  Open(SEL_SHORTCUT, Sel_ShortCut_Init);
  // Opening the step already sets the stored game's mode and car, before the player has agreed to
  // them, so that pre-loading can begin.
  EXPECT_EQ(GetGameMode(), 1);
  EXPECT_EQ(GetSelCarKind(), sel::car_info[2][0]);
  for (int i = 0; i < 700 && !HandedOver(); ++i) Frame(Sel_ShortCut_Ctrl);
  ASSERT_TRUE(HandedOver());
  // Choice 1 is to choose anew and 0 to take the stored settings. The time-out ends on 1, and the
  // mode and car set at the opening then go back to -1.
  EXPECT_EQ(evwork_sel.shortcut_choice, 1);
  EXPECT_EQ(NextStep(), SEL_CAR);
  EXPECT_EQ(GetGameMode(), -1);
  EXPECT_EQ(GetSelCarKind(), -1);
  EXPECT_EQ(evwork_sel.cursor, 4) << "the car list's place";
  EXPECT_EQ(evwork_sel.prev_cursor, 3);
  EXPECT_EQ(GetGameFileLoadLists().model_count, 0) << "what the pre-loading asked for is let go";
}

TEST_F(SelShortcut, TakingTheStoredSettingsGoesStraightToFinishWhichStoresThemAgain) {
  shortcutInfo = {7, 1, 9, 0, 0, 0, 0, 5, 1, 1, 3, 1, 0, 0};  // colour row 3 of car 7 is colour 5
  // Kept as a copy because the finish step writes into shortcutInfo itself.
  const sel_shortcut_info_t stored = shortcutInfo;
  evwork_sel.cursor = 2;
  Open(SEL_SHORTCUT, Sel_ShortCut_Init);
  EXPECT_EQ(evwork_sel.step_area[1], 1) << "the time-attack variant";
  Frame(Sel_ShortCut_Ctrl);
  Press(Sel_ShortCut_Ctrl, 0, -110);  // the wheel to the left: take the stored settings
  EXPECT_EQ(evwork_sel.step_area[0], 0);
  EXPECT_TRUE(Queued(0x10004));
  PressStart(Sel_ShortCut_Ctrl);
  for (int i = 0; i < 20 && !HandedOver(); ++i) Frame(Sel_ShortCut_Ctrl);
  ASSERT_TRUE(HandedOver());
  EXPECT_EQ(NextStep(), SEL_FINISH);
  EXPECT_EQ(evwork_sel.shortcut_choice, 0);
  EXPECT_EQ(evwork_sel.car, 7);
  EXPECT_EQ(evwork_sel.mission, 1);
  // This is the row in the car's colour list, 3, and not the colour found there, 5.
  EXPECT_EQ(car_color_num, 3);
  EXPECT_EQ(car_sel_color_flg, 1);
  EXPECT_EQ(GetGameVer(), 1u);
  evwork_sel.entry_nodes = 1;
  testing::internal::CaptureStdout();
  // The finish step is called directly, and its output is captured merely to keep it out of the
  // test log. Comparing the whole record afterwards covers every stored field at once.
  Sel_Finish_Init(&evwork_sel);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::memcmp(&shortcutInfo, &stored, sizeof stored), 0);
}

TEST_F(SelShortcut, TheStoredSettingsShowAsARowOfIcons) {
  struct Case {
    const char* what;
    int32_t boards;
    int8_t game_mode, ability;
    std::vector<std::pair<uint32_t, float>> icons;
  };
  // One seat has four icons 80 apart from x 240. Time attack puts a fifth, (46, 21), before the
  // last and starts further left at 197. The twin cabinet adds (69, 7) in front and closes the
  // spacing to 62.
  const Case cases[] = {
      {"one seat", 0, 1, -1, {{SpraniId(46, 17), 240}, {SpraniId(46, 22), 320}, {SpraniId(46, 18), 400}, {SpraniId(46, 19), 480}}},
      {"time attack", 0, 0, 2,
       {{SpraniId(46, 17), 197}, {SpraniId(46, 22), 277}, {SpraniId(46, 18), 357}, {SpraniId(46, 21), 437},
        {SpraniId(46, 19), 517}}},
      {"twin", 2, 1, -1,
       {{SpraniId(69, 7), 230}, {SpraniId(46, 17), 292}, {SpraniId(46, 22), 354}, {SpraniId(46, 18), 416},
        {SpraniId(46, 19), 478}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    px2_config.CabinetType = c.boards == 2 ? 2 : 1;
    // Run after the cabinet type is changed, so that the cabinet's working state matches the type
    // before the step opens.
    CabinetCtrl_InitWork();
    shortcutInfo.game_mode = c.game_mode;
    shortcutInfo.ability = c.ability;
    Open(SEL_SHORTCUT, Sel_ShortCut_Init);
    Frame2D out;
    out.Begin();
    Sel_ShortCut_Ctrl(&evwork_sel);
    out.Capture();
    std::vector<std::pair<uint32_t, float>> got;
    for (const Drawn2D& d : out.draws()) {
      // The height and priority pick the icon row out of everything the frame draws. The order of
      // drawing is kept, so the icons must also come from left to right.
      if (d.animation && d.y == 229.0f && d.prio == 11) got.push_back({d.id, d.x});
    }
    EXPECT_EQ(got, c.icons);
  }
}

// ---------------------------------------------------------------------------------------------
// Route and goal
// ---------------------------------------------------------------------------------------------

using SelRoute = SelStep;

TEST_F(SelRoute, ARouteAndAGoalGiveTheGamesRouteNumberWithTheirVoices) {
  Sel_RouteSel_Init(&evwork_sel);
  Frame(Sel_RouteSel_Ctrl);
  Press(Sel_RouteSel_Ctrl, SW_SHIFT_UP);
  Press(Sel_RouteSel_Ctrl, SW_SHIFT_UP);
  EXPECT_EQ(evwork_sel.route, 2);
  PressStart(Sel_RouteSel_Ctrl);
  EXPECT_TRUE(Queued(0x60016));
  // The goal is chosen in the same step after the route. These frames let the change between the
  // two parts pass before the next press.
  for (int i = 0; i < 60; ++i) Frame(Sel_RouteSel_Ctrl);
  Press(Sel_RouteSel_Ctrl, SW_SHIFT_UP);
  EXPECT_EQ(evwork_sel.goal, 1);
  PressStart(Sel_RouteSel_Ctrl);
  EXPECT_EQ(evwork_sel.route_num, 10);
  // QueuedAt gives the queue's size for a code it does not find. A missing goal voice would
  // therefore still count as later, which is why the next line rules that value out.
  EXPECT_LT(QueuedAt(0x60016), QueuedAt(0x6001F));
  EXPECT_NE(QueuedAt(0x6001F), sound::QueuedCodes().size());
  // Routes 0 and 4 have one goal: their decision finishes.
  for (int32_t route : {0, 4}) {
    SCOPED_TRACE(route);
    // The step's own area still holds the finished route and goal. Together with the flags and the
    // index it is cleared, so each route starts like a first opening.
    std::memset(evwork_sel.step_area, 0, sizeof evwork_sel.step_area);
    evwork_sel.flags = 0;
    evwork_sel.index = 0;
    Sel_RouteSel_Init(&evwork_sel);
    for (int i = 0; i < route; ++i) Press(Sel_RouteSel_Ctrl, SW_SHIFT_UP);
    PressStart(Sel_RouteSel_Ctrl);
    EXPECT_TRUE(HandedOver());
    // The two ends of the numbering: route 0 gives 0 and route 4 gives 15, without a goal having
    // been chosen.
    EXPECT_EQ(evwork_sel.route_num, route == 0 ? 0 : 15);
  }
}

}  // namespace
