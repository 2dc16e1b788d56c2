// The Entry step frame by frame with the link double: the versus race of two entered cabinets, the
// single game of a lone entrant, the refusals, a cancelled entry and entrant counts no link can
// have; and the versus-mode vote opened directly.
#include <gtest/gtest.h>

#include <string>

#include "board/am_backup.h"
#include "race/race.h"
#include "render/sysD3DDevice8.h"
#include "select/testing.h"
#include "tests/select/sel_step_fixture.h"

using seltest::Queued;
using seltest::SelStep;

namespace {

// Drives the Entry step and the versus-mode vote one frame at a time and checks what each frame
// leaves in evwork_sel, the game mode, the sound records and the bookkeeping counters. A case
// scripts the link state, opens the step, runs its Ctrl until the entry closes, then counts frames
// to the hand-over and reads the next step. Sound records accumulate, so they are cleared just
// before the frame whose sounds matter. The game state is global and outlives a case, which is why
// SetUp sets known values and several tests put the mode or cabinet back at the end.
class SelEntry : public SelStep {
 protected:
  void SetUp() override {
    SelStep::SetUp();
    px2_config.TotalMachine = 2;
    px2_config.LinkId = 2;
    refuse_fight_flag_before = refuse_fight_flag_after = 0;
    car_sel_color = 0;
    // The overlay's music of an earlier case is stopped.
    testing::internal::CaptureStdout();
    // Runs before the records are cleared, so whatever it does to the music is not counted in the
    // case that follows; its printed line is swallowed.
    Sel_EntryWait_Dest();
    testing::internal::GetCapturedStdout();
    sound::ClearRecords();
  }
  void TearDown() override {
    // Drops a replaced entrant count source, so the next case reads the link again.
    sel_SetEntryNodesSourceForTest(nullptr);
    SelStep::TearDown();
  }
  // Entry opened as the selection's first step; `out` gets what the frames printed.
  void OpenEntry() {
    evwork_sel.step_list = gm_ac_sel_tbl;
    Open(SEL_ENTRY, Sel_Entry_Init);
  }
  // Frames until the step hands over; the count of them (limit + 1 when it does not).
  int FramesToHandOver(int limit) {
    // Counts from one, so a hand-over in the very next frame gives 1. The limit + 1 result cannot
    // be mistaken for a hand-over in the last allowed frame.
    for (int i = 1; i <= limit; ++i) {
      Frame(Sel_Entry_Ctrl);
      if (HandedOver()) return i;
    }
    return limit + 1;
  }
  // The overlay draws: its music starts in its first drawn frame.
  bool OverlayDrawn() {
    // Wipes everything recorded so far, so a sound check on an earlier frame has to come before
    // this call.
    sound::ClearRecords();
    Sel_Entry_Disp(&evwork_sel);
    return sound::MusicCalled("adxPlay 0 17 1");
  }
};

TEST_F(SelEntry, TwoCabinetsEnteredMakeAVersusRaceBookedAndGreetedThenTheCourseSetVote) {
  // Both passes expect the same race, booking and greeting; only the step after the greeting
  // depends on the cabinet.
  for (bool twin : {false, true}) {
    SCOPED_TRACE(twin ? "twin" : "one seat");
    px2_config.CabinetType = twin ? 2 : 1;
    strCtl.boards = twin ? 2 : 0;
    testsupport::LinkRaceScript race(2, 0, {0, 1});
    race.matching().completed = 0;
    // Starts from zero so that the value read back from the record must be exactly this pass's one
    // play.
    pralix2_data.bk.VsPlay[1] = 0;
    SetGameMode(1);
    OpenEntry();
    EXPECT_TRUE(OverlayDrawn());
    Frame(Sel_Entry_Ctrl);
    EXPECT_EQ(sel_EntryPhase(&evwork_sel), 0) << "the entry is still open";
    // Completing the matching between two frames shows that the phase change comes from it and not
    // from elapsed frames.
    race.matching().completed = 1;
    sound::ClearRecords();
    Frame(Sel_Entry_Ctrl);
    EXPECT_EQ(sel_EntryPhase(&evwork_sel), 1);
    EXPECT_EQ(evwork_sel.step_list, gm_net_fight_tbl);
    EXPECT_EQ(evwork_sel.game_mode, 3);
    EXPECT_EQ(GetGameMode(), 3);
    EXPECT_EQ(evwork_sel.vs_perf, 0);
    EXPECT_EQ(car_sel_color, 2) << "the link id";
    EXPECT_TRUE(Queued(0x60001));
    EXPECT_FALSE(Queued(0x60002));
    // One versus play at index 1, kept by the bookkeeping record.
    testing::internal::CaptureStdout();
    save_bookkeeping();
    testing::internal::GetCapturedStdout();
    // Reads the record pair rather than the live counters, so the count is shown to have been
    // written out.
    BookkeepingData stored{};
    ASSERT_EQ(amBackupRecordReadDup(BookkeepingRecordPair(), &stored), AM_BACKUP_STATUS_OK);
    EXPECT_EQ(stored.VsPlay[1], 1u);
    // The greeting's 121st frame hands over.
    testing::internal::CaptureStdout();
    // The frame that closed the entry has already run and is not counted; the 121 frames are those
    // spent in phase 1.
    const int frames = FramesToHandOver(200);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(frames, 121);
    EXPECT_NE(out.find("#&# Sel_EntryWait_Dest"), std::string::npos) << "the overlay is removed";
    EXPECT_EQ(NextStep(), twin ? SEL_MAINDRIVER : SEL_CONTINENTAL);
    EXPECT_EQ(sel_EntryPhase(&evwork_sel), 2);
    // Closing the step must leave the versus step list in place, since the rest of the selection
    // follows it.
    Sel_Entry_Dest(&evwork_sel);
    EXPECT_EQ(evwork_sel.step_list, gm_net_fight_tbl);
    SetGameMode(1);
  }
  // The second pass leaves the twin settings behind, so the one-seat ones are put back.
  px2_config.CabinetType = 1;
  strCtl.boards = 0;
}

TEST_F(SelEntry, ALoneEntrantIsGreetedForASingleGameUnlessItDeclined) {
  struct Case {
    const char* what;
    bool before, after;
    bool overlay, greeting;
    // 121 with the greeting, as in the versus race; 1 when a refusal skips it, so the step leaves
    // in the frame after the entry closed.
    int frames;  // to the hand-over after the entry closed
  };
  const Case cases[] = {
      {"no refusals", false, false, true, true, 121},
      {"declined waiting", false, true, true, false, 1},
      {"declined the versus race", true, false, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::LinkRaceScript race(2, 0, {0});
    race.matching().completed = 1;
    race.matching().refuse_after = c.after;
    race.matching().refuse_before = c.before;
    pralix2_data.bk.VsPlay[0] = 0;
    // A value other than the expected 0, so the check below proves that the step wrote it.
    car_sel_color = 3;
    // The set-up is called directly here, so the refusal flag can be checked before Init uses it;
    // the flags of the previous case are cleared by hand for the same reason.
    pre_Entry_Init(&evwork_sel);
    EXPECT_EQ(refuse_fight_flag_before, c.before ? 1 : 0);
    evwork_sel.flags = 0;
    Sel_Entry_Init(&evwork_sel);
    EXPECT_EQ(OverlayDrawn(), c.overlay);
    sound::ClearRecords();
    Frame(Sel_Entry_Ctrl);
    EXPECT_EQ(sel_EntryPhase(&evwork_sel), 1);
    EXPECT_EQ(evwork_sel.step_list, gm_ac_sel_tbl);
    EXPECT_EQ(car_sel_color, 0);
    EXPECT_EQ(Queued(0x60002), c.greeting);
    EXPECT_FALSE(Queued(0x60001));
    EXPECT_EQ(pralix2_data.bk.VsPlay[0], 0u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(FramesToHandOver(200), c.frames);
    const std::string out = testing::internal::GetCapturedStdout();
    // The removal line must appear exactly when the overlay was drawn: an earlier refusal never
    // showed one, so there is nothing to remove.
    EXPECT_EQ(out.find("#&# Sel_EntryWait_Dest") != std::string::npos, c.overlay);
    EXPECT_EQ(NextStep(), SEL_CAR);
  }
}

TEST_F(SelEntry, ACancelledEntryRemovesTheOverlayOnce) {
  testsupport::LinkRaceScript race(2, 0, {0});
  race.matching().completed = 0;
  OpenEntry();
  // Set only after the step is open, so the cancellation meets an overlay that exists.
  race.matching().cancel_end = 1;
  SetBackgroundColor(0);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) Frame(Sel_Entry_Ctrl);
  const std::string out = testing::internal::GetCapturedStdout();
  // Equal first and last positions mean at most one removal over three frames. They are also equal
  // when the line is absent, so the next check is needed to make it exactly one.
  EXPECT_EQ(out.find("#&# Sel_EntryWait_Dest"), out.rfind("#&# Sel_EntryWait_Dest")) << out;
  EXPECT_NE(out.find("#&# Sel_EntryWait_Dest"), std::string::npos) << out;
  EXPECT_EQ(GetBackgroundColor(), 0xFFFFFFFFu);
  EXPECT_FALSE(OverlayDrawn());
  EXPECT_EQ(sel_EntryPhase(&evwork_sel), 0);
  EXPECT_FALSE(HandedOver());
  SetBackgroundColor(0);
}

TEST_F(SelEntry, AnEntrantCountNoLinkHasIsASingleGameWithOneLine) {
  for (int32_t count : {0, 7, -1}) {
    SCOPED_TRACE(count);
    // Static so that the lambda can read it without a capture and stay convertible to a plain
    // function pointer.
    static int32_t reported;
    reported = count;
    sel_SetEntryNodesSourceForTest([] { return reported; });
    // The counters are compared with a snapshot, as none of these counts may book a versus play,
    // whatever earlier cases left there.
    const uint32_t before[4] = {pralix2_data.bk.VsPlay[0], pralix2_data.bk.VsPlay[1], pralix2_data.bk.VsPlay[2],
                                pralix2_data.bk.VsPlay[3]};
    OpenEntry();
    sound::ClearRecords();
    testing::internal::CaptureStdout();
    Frame(Sel_Entry_Ctrl);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Sel_Entry: link play reports " + std::to_string(count) +
                       " entrants; the game is a single game\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(evwork_sel.step_list, gm_ac_sel_tbl);
    EXPECT_NE(evwork_sel.game_mode, 3);
    EXPECT_EQ(car_sel_color, 0);
    EXPECT_TRUE(Queued(0x60002));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pralix2_data.bk.VsPlay[i], before[i]) << i;
  }
}

TEST_F(SelEntry, ALinkIdOutsideOneToFourPicksNoColourRow) {
  testsupport::LinkRaceScript race(2, 0, {0, 1});
  race.matching().completed = 1;
  // 0 and 5 lie just outside the valid range on either side, and -3 covers a negative id. The race
  // itself goes ahead; only the colour falls back to 0, from the 7 set below.
  for (int32_t id : {0, 5, -3}) {
    SCOPED_TRACE(id);
    px2_config.LinkId = id;
    car_sel_color = 7;
    OpenEntry();
    testing::internal::CaptureStdout();
    Frame(Sel_Entry_Ctrl);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(evwork_sel.step_list, gm_net_fight_tbl) << "still a versus race";
    EXPECT_EQ(car_sel_color, 0);
    EXPECT_NE(out.find("Sel_Entry: link id " + std::to_string(id) + " picks no colour row"), std::string::npos)
        << out;
  }
  SetGameMode(1);
}

// ---------------------------------------------------------------------------------------------
// Versus mode
// ---------------------------------------------------------------------------------------------

using SelVsGameMode = SelStep;

TEST_F(SelVsGameMode, TheVoteFlipsDecidesWaitsForTheOthersAndHandsOverWithTheDecidedMode) {
  for (int8_t other : {1, 0}) {
    SCOPED_TRACE(int(other));
    testsupport::LinkRaceScript race(2, 0, {0, 1});
    race.matching().completed = 1;
    // -1 stands for a vote not yet cast, which is what keeps this cabinet waiting later on.
    race.Block(1).perf_vote = -1;
    SetGameMode(3);
    evwork_sel.step_list = gm_net_fight_tbl;
    Open(SEL_VSGAMEMODE, Sel_VsGameMode_Init);
    EXPECT_EQ(evwork_sel.vs_perf, 0);
    EXPECT_EQ(evwork_sel.timer, 600);
    Frame(Sel_VsGameMode_Ctrl);
    EXPECT_EQ(first_sel, 0);
    sound::ClearRecords();
    // The choice opens at 0, so only the pass that votes 1 needs the shift; the other confirms the
    // opening choice.
    if (other == 1) {
      Press(Sel_VsGameMode_Ctrl, SW_SHIFT_UP);
      EXPECT_EQ(evwork_sel.vs_perf, 1);
      EXPECT_TRUE(Queued(0x10004));
    }
    PressStart(Sel_VsGameMode_Ctrl);
    EXPECT_TRUE(Queued(0x10034));
    EXPECT_EQ(race.ctx().link.v.perf, other) << "the own vote";
    for (int i = 0; i < 10; ++i) Frame(Sel_VsGameMode_Ctrl);
    EXPECT_EQ(sel_VsGameModePhase(&evwork_sel), 3) << "waiting for the others' votes";
    // The other cabinet votes as this one did, so the result is unanimous and vs_perf must end as
    // that value.
    race.Block(1).perf_vote = other;
    // The start press already queued 0x10034; clearing here makes the later check see the second
    // one, played for the common decision.
    sound::ClearRecords();
    Frame(Sel_VsGameMode_Ctrl);
    EXPECT_EQ(sel_VsGameModePhase(&evwork_sel), 4);
    Frame(Sel_VsGameMode_Ctrl);
    EXPECT_EQ(sel_VsGameModePhase(&evwork_sel), 5);
    EXPECT_TRUE(Queued(0x10034));
    for (int i = 0; i < 3 && !HandedOver(); ++i) Frame(Sel_VsGameMode_Ctrl);
    ASSERT_TRUE(HandedOver());
    EXPECT_EQ(NextStep(), SEL_CAR);
    EXPECT_EQ(evwork_sel.vs_perf, other);
  }
  SetGameMode(1);
}

TEST_F(SelVsGameMode, AShiftDownAtTheFirstChoiceAndATimeOutDecideTheRacePerformance) {
  Open(SEL_VSGAMEMODE, Sel_VsGameMode_Init);
  Frame(Sel_VsGameMode_Ctrl);
  sound::ClearRecords();
  Press(Sel_VsGameMode_Ctrl, SW_SHIFT_DOWN);
  EXPECT_EQ(evwork_sel.vs_perf, 0);
  EXPECT_FALSE(Queued(0x10004));
  // Forces the time-out instead of running the 600 frames down. The shift down before it had no
  // lower choice to go to, so it changed nothing and made no sound.
  evwork_sel.timer = 0;
  Frame(Sel_VsGameMode_Ctrl);
  Frame(Sel_VsGameMode_Ctrl);
  EXPECT_GE(sel_VsGameModePhase(&evwork_sel), 1);
  EXPECT_TRUE(Queued(0x10034));
}

}  // namespace
