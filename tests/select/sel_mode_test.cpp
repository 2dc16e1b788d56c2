// The game-mode, driving-assist and music steps frame by frame without the mode machine, their
// input through the simulated I/O board: the mode list's entries by driver count and continuous
// setting (and the extra credit put in during the step), every case on both pages, the page flip,
// the credit spent for the consecutive sets; the assist step's record, preset and decision; the
// music list's previews with their silence, the sound balance under the brake and its engine
// preview, the stage tables, the linked wait; the steps no list reaches, opened directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "course/course.h"
#include "select/sel_mode.h"
#include "tests/select/sel_step_fixture.h"
#include "testsupport/frame_2d.h"

using seltest::Queued;
using seltest::SelStep;
using testsupport::Frame2D;
using testsupport::SpraniId;

namespace {

// The stage table MakeStageTable was asked for, read from its line about the missing file.
std::string AskedTable(const std::string& out) {
  // The searched text is 15 characters long with its opening quote, so the name starts at at + 15
  // and runs to the next quote. A line naming "media/csc_data_easy.bin" gives just that path;
  // without such a line the answer is "none".
  const size_t at = out.find("course table: \"");
  if (at == std::string::npos) return "none";
  return out.substr(at + 15, out.find('"', at + 15) - at - 15);
}

class SelMode : public SelStep {
 protected:
  // Gives the mode step what the steps before it would have stored: a car, a transmission and a
  // single driver. The -1 in decide_anim[0] lets a test tell that a decision has written there.
  void SetUp() override {
    SelStep::SetUp();
    evwork_sel.car = 0;
    evwork_sel.mission = 0;
    evwork_sel.driver_count = 0;
    evwork_sel.decide_anim[0] = -1;
    evwork_sel.bgm_visited = 0;
  }
  // ModeSel opened and run until it takes input.
  void OpenMode() {
    Open(SEL_MODESEL, Sel_ModeSel_Init);
    // Loading ends when first_sel falls to 0, which may take a few frames. The assertion after the
    // loop leaves just this helper when it fails; the calling test still goes on.
    for (int i = 0; i < 5 && first_sel; ++i) Frame(Sel_ModeSel_Ctrl);
    ASSERT_EQ(first_sel, 0);
    // The list takes input after its first ten frames.
    for (int i = 0; i < 10; ++i) Frame(Sel_ModeSel_Ctrl);
  }
  // Frames of `ctrl` until the list stands still at an item.
  void Settle(void (*ctrl)(void*)) {
    // Standing still takes four conditions together: no movement left, the list settled, and
    // neither direction held. The bound of 400 frames ends the wait if the list does not come to
    // rest.
    for (int i = 0; i < 400 && (selcur.move != 0.0f || !selcur.settled || selcur.hold_fwd || selcur.hold_back); ++i)
      Frame(ctrl);
  }
  // Steps the list `n` times with the shift-up lever.
  void StepsRight(void (*ctrl)(void*), int n) {
    // Each press waits for the list to stop before the next, so that n presses move it by n
    // entries and none is lost during the scrolling.
    for (int i = 0; i < n; ++i) {
      Press(ctrl, SW_SHIFT_UP);
      Settle(ctrl);
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Game mode
// ---------------------------------------------------------------------------------------------

TEST_F(SelMode, TheListHoldsItsEntriesByDriverCountAndContinuousSetting) {
  struct Case {
    int8_t drivers;
    uint8_t setting;
    int32_t entries;
    uint32_t list;
  };
  // Setting 1 without the credit has as many entries as setting 0. For one driver it has a list
  // picture of its own; for two it shares the picture of setting 2 but stops after one entry.
  const Case cases[] = {
      {0, 0, 3, SpraniId(46, 28)}, {0, 2, 5, SpraniId(46, 31)}, {0, 1, 3, SpraniId(46, 35)},
      {1, 0, 1, SpraniId(69, 0)},  {1, 2, 2, SpraniId(69, 3)},  {1, 1, 1, SpraniId(69, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.drivers) + " " + std::to_string(c.setting));
    px2_config.ContinuousMode = c.setting;
    Credit(0);
    evwork_sel.driver_count = c.drivers;
    OpenMode();
    EXPECT_EQ(selcur.count, c.entries);
    EXPECT_EQ(selcur.id, c.list);
    EXPECT_LT(evwork_sel.timer, 900) << "the limit counts down";
    // The limit starts at 900 and OpenMode runs at most 15 frames, so the value must lie between
    // the two bounds.
    EXPECT_GT(evwork_sel.timer, 880);
    // Pushing on as far as the list goes stops at its last entry.
    StepsRight(Sel_ModeSel_Ctrl, 6);
    EXPECT_EQ(evwork_sel.cursor, c.entries - 1);
  }
  // With the extra credit in, setting 1 gives the same counts as setting 2: five entries for one
  // driver and two for two.
  EXPECT_EQ(sel_ModeEntries(0, 1, true), 5);
  EXPECT_EQ(sel_ModeEntries(1, 1, true), 2);
}

TEST_F(SelMode, UnderSettingOneTheExtraCreditGrowsTheListAtOnce) {
  px2_config.ContinuousMode = 1;
  Credit(0);
  OpenMode();
  EXPECT_EQ(selcur.count, 3);
  // The value while the credit is still missing, taken before the coin goes in.
  EXPECT_EQ(mode_auth_type, 1);
  testsupport::CabinetIoSettle();
  simJvsBoardInsertCoin(io_.board(), 1, 1);
  // The coin passes through the simulated board and needs some frames to count. The list is not
  // opened again, so the longer one must come from the running step.
  for (int i = 0; i < 20; ++i) Frame(Sel_ModeSel_Ctrl);
  EXPECT_EQ(selcur.count, 5);
  EXPECT_EQ(selcur.id, SpraniId(46, 31));
  // A larger count alone would not show that the new entries can be used, so the cursor is also
  // moved to the last one.
  StepsRight(Sel_ModeSel_Ctrl, 6);
  EXPECT_EQ(evwork_sel.cursor, 4);
}

TEST_F(SelMode, EachCaseOnEachPageStoresItsModeAndCourseSetAndQueuesItsVoice) {
  struct Case {
    int8_t drivers;
    int32_t steps;
    int32_t page;
    int8_t mode, course;
    uint32_t voice;
    int32_t next;
  };
  // The page picks the course set: 0 or 1 for the plain entries and 3 or 4 for the consecutive
  // ones. With two drivers the list keeps just the two mode 1 entries, so one step right is
  // already the consecutive set, which is the fourth entry for one driver.
  const Case cases[] = {
      {0, 0, 0, 1, 0, 0x60010, SEL_BGM},        {0, 1, 0, 2, 0, 0x60011, SEL_BGM},
      {0, 2, 0, 0, 0, 0x60012, SEL_ABILITYSEL}, {0, 3, 0, 1, 3, 0x60010, SEL_BGM},
      {0, 4, 0, 0, 3, 0x60012, SEL_ABILITYSEL}, {0, 0, 1, 1, 1, 0x60010, SEL_BGM},
      {0, 1, 1, 2, 1, 0x60011, SEL_BGM},        {0, 2, 1, 0, 1, 0x60012, SEL_ABILITYSEL},
      {0, 3, 1, 1, 4, 0x60010, SEL_BGM},        {0, 4, 1, 0, 4, 0x60012, SEL_ABILITYSEL},
      {1, 0, 0, 1, 0, 0x60010, SEL_BGM},        {1, 1, 0, 1, 3, 0x60010, SEL_BGM},
      {1, 1, 1, 1, 4, 0x60010, SEL_BGM},
  };
  // Setting 2 opens the consecutive entries without the credit, so every case can be reached by
  // steps alone.
  px2_config.ContinuousMode = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.drivers) + " case at " + std::to_string(c.steps) + " page " +
                 std::to_string(c.page));
    evwork_sel.driver_count = c.drivers;
    // Mode and set are made invalid first, so that the values checked later must come from this
    // case's decision.
    evwork_sel.game_mode = -1;
    evwork_sel.course_ver = -1;
    OpenMode();
    if (c.page == 1) {
      Press(Sel_ModeSel_Ctrl, SW_VIEW_CHANGE);
      EXPECT_EQ(evwork_sel.step_area[1], 1) << "the page flag";
      // The flip takes a few frames. Its counter has to be back at 0 before the lever is used on
      // the new page.
      for (int i = 0; i < 3; ++i) Frame(Sel_ModeSel_Ctrl);
      EXPECT_EQ(selcur.page_change, 0);
    }
    StepsRight(Sel_ModeSel_Ctrl, c.steps);
    // Stops here if the list is on another entry, since every check below would then be about the
    // wrong case.
    ASSERT_EQ(evwork_sel.cursor, c.steps);
    sound::ClearRecords();
    // The capture also covers the frames up to the hand-over, so the line about the table is found
    // whichever of them asks for it.
    testing::internal::CaptureStdout();
    PressStart(Sel_ModeSel_Ctrl);
    for (int i = 0; i < 20 && !HandedOver(); ++i) Frame(Sel_ModeSel_Ctrl);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(HandedOver());
    EXPECT_EQ(evwork_sel.game_mode, c.mode);
    EXPECT_EQ(evwork_sel.course_ver, c.course);
    EXPECT_EQ(GetGameMode(), c.mode);
    EXPECT_EQ(GetGameVer(), game_ver_t(c.course));
    EXPECT_TRUE(Queued(c.voice));
    EXPECT_TRUE(Queued(0x10034));
    EXPECT_EQ(NextStep(), c.next);
    EXPECT_EQ(AskedTable(out), StageTableFileName(sel_SingleStageTable(c.course)));
    // The time-attack decision goes on in the assist step.
    if (c.mode == 0) {
      // The values passed on depend on the page, since the assist step continues the picture the
      // decision leaves behind. They are reset to -1 after the case so that the next one cannot
      // pass with old ones.
      EXPECT_EQ(evwork_sel.decide_anim[0], mode_sel_type[c.page][20]);
      EXPECT_EQ(uint32_t(evwork_sel.decide_anim[1]), mode_decide_type_japan[c.drivers ? 2 + 1 : 1][c.page]);
      EXPECT_EQ(uint32_t(evwork_sel.decide_anim[2]), mode_text_type[c.page]);
    }
    evwork_sel.decide_anim[0] = -1;
  }
  // Set 2 belongs to the versus race; a single game has no table for it.
  EXPECT_EQ(sel_SingleStageTable(2), -1);
}

TEST_F(SelMode, TheConsecutiveCasesUnderSettingOneSpendTheExtraCreditAfterTheDecision) {
  px2_config.ContinuousMode = 1;
  // Entry 2 is the control case: it is not a consecutive set and must leave the credit alone,
  // while entries 3 and 4 must take it.
  for (int32_t steps : {2, 3, 4}) {
    SCOPED_TRACE(steps);
    // Given afresh for each case, because a consecutive entry has used up the credit of the one
    // before. Status 2 confirms that it is there to be spent.
    Credit(1);
    ASSERT_EQ(getCreditStatus(CREDIT_SEQ_BUY1), 2u);
    OpenMode();
    StepsRight(Sel_ModeSel_Ctrl, steps);
    PressStart(Sel_ModeSel_Ctrl);
    for (int i = 0; i < 20 && !HandedOver(); ++i) Frame(Sel_ModeSel_Ctrl);
    ASSERT_TRUE(HandedOver());
    // The cabinet's own frames run on without the step, so that a credit spent at the decision is
    // taken off before the status is read.
    for (int i = 0; i < 5; ++i) testsupport::CabinetIoFrame();
    EXPECT_EQ(getCreditStatus(CREDIT_SEQ_BUY1) == 2u, steps == 2) << "cases 3 and 4 spent it";
  }
}

TEST_F(SelMode, ATimeOutDecidesTheHighlightedCaseAndTheCreditLineShowsOnlyWhileTheCreditIsMissing) {
  px2_config.ContinuousMode = 1;
  Credit(0);
  OpenMode();
  Frame2D out;
  out.Begin();
  // Drawn once before the time-out, while the credit is missing; after the decision the line's
  // switch must be 0.
  Sel_ModeSel_Disp(&evwork_sel);
  out.Capture();
  EXPECT_EQ(out.Of(SpraniId(46, 12)).size(), 3u) << "the credit line's marks and cost";
  // 920 frames are more than the limit of 900. The list has not been moved, so the decision falls
  // on its first entry, game mode 1.
  for (int i = 0; i < 920 && !HandedOver(); ++i) Frame(Sel_ModeSel_Ctrl);
  EXPECT_TRUE(HandedOver());
  EXPECT_EQ(evwork_sel.game_mode, 1);
  EXPECT_EQ(disp_mode_sel_credit_switch, 0);
}

// ---------------------------------------------------------------------------------------------
// Driving assist
// ---------------------------------------------------------------------------------------------

TEST_F(SelMode, TheAssistRecordFollowsTheCarAndTheSpeedometerAndTheWheelPresetsTheChoice) {
  struct Case {
    int8_t car;
    uint8_t speedo;
    int32_t steer;
    int32_t row;
    int8_t choice;
  };
  // The first record row depends on both car and speedometer setting: car 0 starts at 469, or at
  // 549 with the setting at 1, and car 9 starts at 525. The steering values test the preset in the
  // same run.
  for (const Case& c : {Case{0, 0, 0, 469, 0}, Case{0, 1, 110, 549, 1}, Case{9, 0, -110, 525, 0}}) {
    SCOPED_TRACE(c.row);
    px2_config.SpeedoMeter = c.speedo;
    evwork_sel.car = c.car;
    evwork_sel.game_mode = 0;
    Hold(0, 0, c.steer);
    Open(SEL_ABILITYSEL, Sel_AbilitySel_Init);
    EXPECT_EQ(sel_AbilityRow(0), c.row);
    // The argument is an offset from the first row, so 7 gives 476 for car 0 with the setting at
    // 0.
    EXPECT_EQ(sel_AbilityRow(7), c.row + 7);
    EXPECT_EQ(evwork_sel.cursor, c.choice);
    EXPECT_EQ(evwork_sel.timer, 600);
  }
  // A car outside the menu picks no record at all.
  evwork_sel.car = 12;
  // The init reports the missing record while it opens, so the capture has to begin before Open.
  // The row is then -1, not one left from the case before.
  testing::internal::CaptureStdout();
  Open(SEL_ABILITYSEL, Sel_AbilitySel_Init);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("no ability record"), std::string::npos);
  EXPECT_EQ(sel_AbilityRow(0), -1);
}

TEST_F(SelMode, TheAssistDecisionStoresTheLevelWithItsVoiceAndGoesOnToTheMusic) {
  evwork_sel.game_mode = 0;
  for (int32_t choice : {0, 1}) {
    SCOPED_TRACE(choice);
    // A centred wheel makes the preset 0, so choice 1 can come from the lever press alone.
    Hold(0);
    Open(SEL_ABILITYSEL, Sel_AbilitySel_Init);
    for (int i = 0; i < 3; ++i) Frame(Sel_AbilitySel_Ctrl);
    if (choice == 1) Press(Sel_AbilitySel_Ctrl, SW_SHIFT_UP);
    EXPECT_EQ(evwork_sel.cursor, choice);
    sound::ClearRecords();
    PressStart(Sel_AbilitySel_Ctrl);
    EXPECT_TRUE(HandedOver());
    EXPECT_EQ(evwork_sel.ability, choice);
    EXPECT_TRUE(Queued(choice ? 0x60039 : 0x60038));
    // The other level's voice must be absent too, or queuing both would pass.
    EXPECT_FALSE(Queued(choice ? 0x60038 : 0x60039));
    EXPECT_TRUE(Queued(0x10034));
    EXPECT_EQ(NextStep(), SEL_BGM);
  }
}

// ---------------------------------------------------------------------------------------------
// Music
// ---------------------------------------------------------------------------------------------

class SelBgm : public SelMode {
 protected:
  void SetUp() override {
    SelMode::SetUp();
    evwork_sel.game_mode = 1;
    evwork_sel.course_ver = 0;
    // The fade starts from music 16, the one for the selection itself. The first entry's music,
    // 21, is then a change that the step has to start.
    bgm_fade = {16, 16, 0};
  }
  using SelStep::Frame;
  // Without the using-declaration this overload would hide the inherited Frame that takes a
  // control function. It also draws each frame, so the display code runs alongside the control
  // code as it would in play.
  void Frame() {
    SelStep::Frame(Sel_Bgm_Ctrl);
    Sel_Bgm_Disp(&evwork_sel);
  }
  void OpenBgm() {
    Open(SEL_BGM, Sel_Bgm_Init);
    for (int i = 0; i < 3 && first_sel; ++i) Frame();
    ASSERT_EQ(first_sel, 0);
    for (int i = 0; i < 10; ++i) Frame();
  }
  // A lever's press with the brake held.
  void Lever(uint32_t sw) {
    // The brake stays at 200 during the press and the release alike, so the balance display
    // remains open. The three released frames make the next press a new edge.
    io_.SetControls(0, 200, 0, sw);
    for (int f = 0; f < 3; ++f) Frame();
    io_.SetControls(0, 200, 0, 0);
    for (int f = 0; f < 3; ++f) Frame();
  }
  // The music calls made since the last clearing, as "adxPlay 0 21 1" lines only.
  static std::vector<std::string> Plays() {
    std::vector<std::string> v;
    // rfind with position 0 can match just at the start of the line, which makes it a test for the
    // prefix.
    for (const std::string& l : sound::MusicCalls()) {
      if (l.rfind("adxPlay", 0) == 0) v.push_back(l);
    }
    return v;
  }
};

TEST_F(SelBgm, TheFirstEntryPreviewsItsMusicAndAMoveIsSilentTwentyFramesBeforeTheNext) {
  sound::ClearRecords();
  OpenBgm();
  EXPECT_LT(evwork_sel.timer, 1200);
  EXPECT_GT(evwork_sel.timer, 1180);
  for (int i = 0; i < 25; ++i) Frame();
  // One play call in all these frames: the preview starts once and is not restarted while the list
  // stands still.
  EXPECT_EQ(Plays(), std::vector<std::string>{"adxPlay 0 21 1"});
  sound::ClearRecords();
  Hold(0, SW_SHIFT_UP);
  // From the move on, every frame leaves stream 0 silent until music 19 starts.
  int silent = 0;
  bool moved = false;
  for (int frames = 0; frames < 60 && Plays().empty(); ++frames) {
    Frame();
    // The lever is let go after three frames, so that holding it does not scroll the list on to a
    // further entry.
    if (frames == 2) Hold(0);
    // The frame of the move itself still plays the old music.
    const bool now = evwork_sel.cursor == 1;
    // Leaves out three kinds of frame: those before the move, the frame of the move itself, which
    // sets moved, and the one where the new music starts. What remains is the silence, expected to
    // be 20 frames.
    if (!moved || !now || !Plays().empty()) {
      moved = moved || now;
      continue;
    }
    EXPECT_EQ(sound::MusicCalls().back(), "adxSetVolume 0 0.000 0");
    ++silent;
  }
  EXPECT_EQ(Plays(), std::vector<std::string>{"adxPlay 0 19 1"});
  EXPECT_TRUE(Queued(0x10032));
  EXPECT_EQ(silent, 20);
}

TEST_F(SelBgm, EntrySevenPreviewsTheSelectionMusicAndFinishStoresAKindOfTheFirstSeven) {
  OpenBgm();
  StepsRight(Sel_Bgm_Ctrl, 7);
  ASSERT_EQ(sel_BgmEntry(&evwork_sel), 7);
  // Entry 7 has no single piece of its own to preview, so the request is 16 again, the selection
  // music.
  EXPECT_EQ(bgm_fade.req, 16);
  PressStart(Sel_Bgm_Ctrl);
  EXPECT_EQ(evwork_sel.bgm, 7);
  for (int i = 0; i < 10 && !HandedOver(); ++i) Frame();
  ASSERT_TRUE(HandedOver());
  EXPECT_EQ(NextStep(), SEL_FINISH);
  EXPECT_TRUE(sound::MusicCalled("adxPlay 0 16 1"));
  // The finish step replaces entry 7 by a drawn one, so several seeds are tried. Each time the
  // kind must be found in the first column of the first seven rows of bgm_info.
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    std::srand(seed);
    Sel_Finish_Init(&evwork_sel);
    const int32_t kind = GetSelBgmKind();
    bool first_seven = false;
    for (int e = 0; e < 7; ++e) first_seven = first_seven || bgm_info[e][0] == kind;
    EXPECT_TRUE(first_seven) << kind;
  }
}

TEST_F(SelBgm, TheSecondPageReadsItsEntriesAndPreviewsTheirMusic) {
  OpenBgm();
  Press(Sel_Bgm_Ctrl, SW_VIEW_CHANGE);
  // The second page begins at entry 8, so the entry is 8 plus the place in the list. Two steps
  // right give 10, and the requested music goes from 26 to 28.
  EXPECT_EQ(sel_BgmEntry(&evwork_sel), 8);
  EXPECT_EQ(bgm_fade.req, 26);
  for (int i = 0; i < 10; ++i) Frame();  // the page's input wait
  StepsRight(Sel_Bgm_Ctrl, 2);
  EXPECT_EQ(sel_BgmEntry(&evwork_sel), 10);
  EXPECT_EQ(bgm_fade.req, 28);
  sound::ClearRecords();
  PressStart(Sel_Bgm_Ctrl);
  EXPECT_EQ(evwork_sel.bgm, 10);
  EXPECT_TRUE(Queued(0x6002A)) << "entry 10's voice";
}

TEST_F(SelBgm, HoldingTheBrakeShowsTheBalanceAndTheLeversCycleItWhileTheListStaysPut) {
  OpenBgm();
  EXPECT_EQ(sound_balance_type, 2);
  Hold(200);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(sound_balance_flag, 1);
  // Down from 2: 1, 3, 2, 1; then up: 2, 3, 1.
  std::vector<int32_t> types;
  for (int i = 0; i < 4; ++i) {
    Lever(SW_SHIFT_DOWN);
    types.push_back(sound_balance_type);
  }
  for (int i = 0; i < 3; ++i) {
    Lever(SW_SHIFT_UP);
    types.push_back(sound_balance_type);
  }
  EXPECT_EQ(types, (std::vector<int32_t>{1, 3, 2, 1, 2, 3, 1}));
  // The stored balance counts from 0 and the shown type from 1, so ending on type 1 stores 0.
  EXPECT_EQ(evwork_sel.sound_balance, 0);
  EXPECT_EQ(evwork_sel.cursor, 0) << "the list stays put";
  Frame2D out;
  out.Begin();
  Sel_Bgm_Disp(&evwork_sel);
  out.Capture();
  ASSERT_EQ(out.Of(SpraniId(46, 80)).size(), 1u);
  EXPECT_EQ(out.Of(SpraniId(46, 80))[0].frame, 1);
  Hold(0);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(sound_balance_flag, 0);
}

TEST_F(SelBgm, TheEnginePreviewRunsWhileTheBrakeIsHeldAndGoesSilentWhenItIsLetGo) {
  OpenBgm();
  // Sends out what opening the step has queued, so that the values read later come from the brake
  // and the frames after it.
  FlushIcsQueue();
  struct Seen {
    int32_t control0;
    float volume0;
    int32_t control1;
    float volume1;
    bool operator==(const Seen& o) const {
      return control0 == o.control0 && volume0 == o.volume0 && control1 == o.control1 && volume1 == o.volume1;
    }
  };
  auto seen = [] {
    // Commands wait in the queue until it is flushed. The cached values would lag behind the step
    // without this.
    FlushIcsQueue();
    return Seen{sound::IcsCached(0, ICS_CONTROL), sound::IcsCachedVolume(0), sound::IcsCached(1, ICS_CONTROL),
                sound::IcsCachedVolume(1)};
  };
  Hold(200);
  std::vector<int32_t> controls;
  for (int i = 0; i < 4; ++i) {
    Frame();
    const Seen s = seen();
    // Notes a control value only when it changes, so four frames shrink to the sequence 10, then
    // 900, whatever the frame on which the change falls.
    if (controls.empty() || controls.back() != s.control0) controls.push_back(s.control0);
  }
  EXPECT_EQ(controls, (std::vector<int32_t>{10, 900}));
  EXPECT_TRUE((seen() == Seen{900, GetSoftwareVolumeICS(0, 19), 900, GetSoftwareVolumeICS(1, 2)}));
  Hold(0);
  for (int i = 0; i < 3; ++i) Frame();
  // Letting the brake go must bring both channels to control 0 and to the volume for level 0; a
  // stopped control with the volume left up would not pass.
  EXPECT_TRUE((seen() == Seen{0, GetSoftwareVolumeICS(0, 0), 0, GetSoftwareVolumeICS(1, 0)}));
  Sel_Bgm_Dest(&evwork_sel);
}

TEST_F(SelBgm, TheDecisionMapsTheCourseSetToItsStageTable) {
  struct Case {
    bool versus;
    int8_t course;
    int32_t table;
  };
  // The versus race and the single game part ways on the same set: set 3 gives table 8 in the one
  // and 5 in the other, and set 2 has a table in the versus race alone. Set -1 stands for none
  // chosen.
  const Case cases[] = {{true, 0, 3},  {true, 1, 4},  {true, 2, 2},  {true, 3, 8},  {true, 4, 9},
                        {false, 0, 0}, {false, 1, 1}, {false, 3, 5}, {false, 4, 6}, {false, 2, -1},
                        {false, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.versus) + " " + std::to_string(c.course));
    EXPECT_EQ(sel_BgmStageTable(c.course, c.versus), c.table);
    SetGameMode(c.versus ? 3 : 1);
    evwork_sel.step_list = c.versus ? gm_net_fight_tbl : gm_ac_sel_tbl;
    evwork_sel.course_ver = c.course;
    evwork_sel.bgm_visited = 0;
    OpenBgm();
    // The capture encloses the decision press alone, so the table is asked for at the decision and
    // not when the step opens.
    testing::internal::CaptureStdout();
    PressStart(Sel_Bgm_Ctrl);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(evwork_sel.bgm, 0);
    if (c.table >= 0) {
      EXPECT_EQ(AskedTable(out), StageTableFileName(c.table));
    } else {
      // Without a table no file is asked for and the step prints a line naming the set instead.
      // The music entry is stored all the same.
      EXPECT_EQ(AskedTable(out), "none");
      EXPECT_NE(out.find("Sel_Bgm: course set " + std::to_string(c.course) + " has no stage table"),
                std::string::npos)
          << out;
    }
  }
}

TEST_F(SelBgm, InALinkedRaceTheLastToChooseWaitsOnlyForCompletion) {
  for (bool last : {false, true}) {
    SCOPED_TRACE(last);
    testsupport::LinkRaceScript race(3, 1, {0, 1, 2});
    SetGameMode(3);
    evwork_sel.step_list = gm_net_fight_tbl;
    evwork_sel.bgm_visited = 0;
    // Entrant 1 is this cabinet and has a choice in both runs. The others have one only in the
    // second; 0xFF marks an entrant still choosing.
    for (int32_t e = 0; e < 3; ++e) race.matching().sel[e][2] = uint8_t(e == 1 || last ? 3 : 0xFF);
    race.state().up = 1;
    // Holding completion back keeps the step waiting, so the order of its phases can be watched
    // for as long as needed.
    race.matching().completed = 0;
    OpenBgm();
    // From the closing part's end to the wait for the link: the waiting mark's 30 frames first,
    // unless every other cabinet has chosen.
    io_.SetControls(0, 0, 0, SW_START);
    int closed = -1, waiting = -1;
    for (int i = 0; i < 120; ++i) {
      Frame();
      if (i == 3) io_.SetControls(0, 0, 0, 0);
      // Both numbers keep the first frame on which their phase was seen. Their difference is the
      // time between closing and waiting: none if this cabinet chose last, 30 frames or more
      // otherwise.
      if (closed < 0 && sel_BgmLeavingPhase(&evwork_sel) >= 2) closed = i;
      if (waiting < 0 && sel_BgmWaitPhase(&evwork_sel) == 2) waiting = i;
    }
    ASSERT_GE(closed, 0);
    ASSERT_GE(waiting, 0);
    if (last) {
      EXPECT_EQ(waiting, closed);
    } else {
      EXPECT_GE(waiting - closed, 30);
    }
    EXPECT_EQ(GetSelBgmKind(), 0) << "the entry, for link play to publish";
    EXPECT_FALSE(HandedOver()) << "waiting for the link";
    race.matching().completed = 1;
    // Completion is followed by every node reporting sync state 1, and the step must then hand
    // over within 40 frames.
    for (int32_t n = 0; n < 3; ++n) race.Block(n).sync_state = 1;
    for (int i = 0; i < 40 && !HandedOver(); ++i) Frame();
    EXPECT_TRUE(HandedOver());
    EXPECT_EQ(NextStep(), SEL_FINISH);
  }
}

// ---------------------------------------------------------------------------------------------
// The steps no list reaches
// ---------------------------------------------------------------------------------------------

TEST_F(SelMode, VolPresetsItsCursorFromTheWheelAndHandsBackToTheMusic) {
  struct Case {
    int32_t steer;
    int8_t cursor;
  };
  // The cursor starts in the middle, at 1, with the wheel centred. Turning right gives 2 and
  // turning left 0.
  for (const Case& c : {Case{0, 1}, Case{110, 2}, Case{-110, 0}}) {
    SCOPED_TRACE(c.steer);
    Hold(0, 0, c.steer);
    Open(SEL_VOL, Sel_Vol_Init);
    EXPECT_EQ(evwork_sel.cursor, c.cursor);
    // The wheel goes back to the centre before control frames run, so it cannot move the preset
    // cursor any further.
    Hold(0);
    for (int i = 0; i < 3; ++i) Frame(Sel_Vol_Ctrl);
    PressStart(Sel_Vol_Ctrl);
    for (int i = 0; i < 10 && !HandedOver(); ++i) Frame(Sel_Vol_Ctrl);
    ASSERT_TRUE(HandedOver());
    EXPECT_EQ(NextStep(), SEL_BGM);
    EXPECT_EQ(evwork_sel.sound_balance, c.cursor);
  }
}

TEST_F(SelMode, NameEntryAndCarRankHandOverToTheNextIndexAfterTheirWait) {
  struct Case {
    int32_t step;
    void (*init)(void*);
    void (*ctrl)(void*);
  };
  for (const Case& c : {Case{SEL_NAMEENTRY, Sel_NameEntry_Init, Sel_NameEntry_Ctrl},
                        Case{SEL_CARRANK, Sel_CarRank_Init, Sel_CarRank_Ctrl}}) {
    SCOPED_TRACE(c.step);
    // Static because step_list keeps a pointer to it after the loop body has ended. The two steps
    // stand next to each other, so moving on by one index always finds another valid step.
    static const int32_t kList[] = {SEL_NAMEENTRY, SEL_CARRANK, SEL_FINISH};
    evwork_sel.step_list = kList;
    evwork_sel.car_rank = -1;
    // Name and rank are emptied first, so "ABCD" and 0 at the end must have been written by the
    // steps.
    std::memset(evwork_sel.name, 0, sizeof evwork_sel.name);
    Open(c.step, c.init);
    // Read after Open, which puts the index on the step's place in the list; the hand-over is
    // measured from there.
    const int8_t index = evwork_sel.index;
    PressStart(c.ctrl);
    EXPECT_NE(evwork_sel.flags & kSelDecided, 0);
    int frames = 0;
    // The decision does not hand over at once. The count must reach 50 before it does, and the
    // bound of 100 stops a step that would wait for ever.
    for (; frames < 100 && !HandedOver(); ++frames) Frame(c.ctrl);
    EXPECT_GE(frames, 50) << "the wait after the decision";
    ASSERT_TRUE(HandedOver());
    EXPECT_EQ(evwork_sel.index, index + 1);
    if (c.step == SEL_NAMEENTRY) {
      EXPECT_STREQ(evwork_sel.name, "ABCD");
    } else {
      EXPECT_EQ(evwork_sel.car_rank, 0);
    }
  }
}

}  // namespace
