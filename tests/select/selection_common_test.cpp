// The selection screens' common parts without the mode machine: the countdown and the icon column
// read back through the frame recorder, the steering auto-repeat and the list cursor over the
// simulated I/O board, the music preview's calls, the credit line, the voice table and the link
// values that place marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/am_credit.h"
#include "cabinet/arcade.h"
#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "cabinet/credit.h"
#include "cabinet/drive.h"
#include "cabinet/io.h"
#include "core/event.h"
#include "core/mode.h"
#include "platform/board/jvs_ioboard.h"
#include "select/sel_common.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "tests/select/sel_step_fixture.h"
#include "testsupport/cabinet_io.h"
#include "testsupport/frame_2d.h"
#include "testsupport/game_reset.h"
#include "testsupport/link_race.h"

using testsupport::Drawn2D;
using testsupport::Frame2D;
using testsupport::SpraniId;

namespace {

class SelCommon : public testing::Test {
 protected:
  // The sound task running, so that the effect queue takes codes (nothing plays them).
  static void SetUpTestSuite() { seltest::OpenSoundEvent(); }
  static void TearDownTestSuite() { seltest::CloseSoundEvent(); }
  void SetUp() override {
    testsupport::ResetGameForTest();
    saved_ = px2_config;
    px2_config.TotalMachine = 1;
    // One seat: no drive board (a test sets two for a twin cabinet).
    saved_drive_ = strCtl;
    strCtl.boards = 0;
    SetGameMode(1);
    sprInitPrint();
    saved_work_ = evwork_sel;
    std::memset(&evwork_sel, 0, sizeof evwork_sel);
    evwork_sel.step_list = gm_ac_sel_tbl;
    evwork_sel.step_id = SEL_MISSION;
    evwork_sel.car = evwork_sel.mission = evwork_sel.game_mode = evwork_sel.ability = evwork_sel.bgm = -1;
    evwork_sel.course_ver = -1;
    evwork_sel.main_driver = evwork_sel.driver_count = -1;
    FlushQueue();
    sound::ClearRecords();
  }
  void TearDown() override {
    evwork_sel = saved_work_;
    px2_config = saved_;
    strCtl = saved_drive_;
    SetGameMode(1);
    reset_sprite_buffer();
    sprani_delete_all();
    for (int32_t& h : sprani_idx_list) h = -1;
    testsupport::ResetGameForTest();
  }
  static void FlushQueue() {
    for (int i = 0; i < 40 && sound::SndQueueLength() > 0; ++i) FlushSndQueue();
  }
  // What draw_selector_world asked to draw in one frame.
  Frame2D Draw() {
    Frame2D out;
    out.Begin();
    draw_selector_world(&evwork_sel);
    out.Capture();
    return out;
  }
  PX2_CONFIG saved_{};
  evwork_sel_t saved_work_{};
  DRIVE_CTRL saved_drive_{};
};

TEST_F(SelCommon, TheCountdownShowsItsSecondsBlinksAndTicks) {
  struct Case {
    int16_t timer;
    const char* digits;  // as read at (560, 36), "" nothing
    bool tick;
  };
  const Case cases[] = {
      {601, "10", false}, {600, "", false},  {599, "09", true},  {548, "09", false}, {547, "", false},
      {360, "", false},   {359, "05", true}, {351, "05", false}, {350, "", false},   {241, "", false},
      {240, "", false},   {239, "03", true}, {236, "03", false}, {235, "", false},   {120, "", false},
      {119, "01", true},  {118, "01", false}, {117, "", false},  {1, "", false},     {0, "", false},
  };
  for (const Case& c : cases) {
    FlushQueue();
    sound::ClearRecords();
    evwork_sel.timer = c.timer;
    const Frame2D out = Draw();
    std::string read = out.Digits(SpraniId(46, 13), false, 560, 36, 42, 2);
    while (!read.empty() && read.back() == ' ') read.pop_back();
    EXPECT_EQ(read, c.digits) << c.timer;
    const bool ticked = !sound::QueuedCodes().empty() && sound::QueuedCodes().back() == kSelTickSound;
    EXPECT_EQ(ticked, c.tick) << c.timer;
    for (const Drawn2D& d : out.Of(SpraniId(46, 13))) EXPECT_EQ(d.prio, 13) << c.timer;
  }
}

TEST_F(SelCommon, TheLastSixSecondsTickOnceAPeriodOfTwentyTenAndSix) {
  std::vector<int> ticks;
  for (int16_t t = 359; t >= 0; --t) {
    FlushQueue();
    sound::ClearRecords();
    evwork_sel.timer = t;
    Draw();
    if (!sound::QueuedCodes().empty()) ticks.push_back(t);
  }
  // 359 .. 241 every 20, 240 .. 121 every 10, 120 .. 0 every 6.
  std::vector<int> want;
  for (int t = 359; t >= 0; --t) {
    const int f = t % 60, p = t <= 120 ? 6 : t <= 240 ? 10 : 20;
    if (f % p == p - 1) want.push_back(t);
  }
  EXPECT_EQ(ticks, want);
  EXPECT_EQ(ticks.size(), 6u + 12u + 20u);
}

TEST_F(SelCommon, TheCarStepOfAVersusRaceWithoutCarChoiceShowsNoCountdown) {
  evwork_sel.timer = 900;
  evwork_sel.step_id = SEL_CAR;
  SetGameMode(3);
  px2_config.VsCarSelect = 0;
  EXPECT_TRUE(Draw().Of(SpraniId(46, 13)).empty());
  px2_config.VsCarSelect = 1;
  EXPECT_EQ(Draw().Of(SpraniId(46, 13)).size(), 2u);
}

struct Icon {
  uint32_t id;
  int32_t frame;
  float y;
};
std::vector<Icon> Column(const Frame2D& out) {
  std::vector<Icon> icons;
  for (const Drawn2D& d : out.draws())
    if (d.animation && d.x == kSelIconX) {
      EXPECT_EQ(d.prio, 5);
      icons.push_back({d.id, d.frame, d.y});
    }
  return icons;
}
bool operator==(const Icon& a, const Icon& b) { return a.id == b.id && a.frame == b.frame && a.y == b.y; }
void PrintTo(const Icon& i, std::ostream* os) { *os << (i.id >> 16) << ":" << (i.id & 0xFFFF) << " f" << i.frame << " y" << i.y; }

TEST_F(SelCommon, TheIconColumnSumsUpTheChoicesForOneSeatAndForATwinCabinet) {
  evwork_sel.timer = 0;
  evwork_sel.car = 3;
  evwork_sel.mission = 1;
  evwork_sel.game_mode = 0;
  evwork_sel.course_ver = 1;
  evwork_sel.ability = 2;
  evwork_sel.bgm = 9;
  evwork_sel.driver_count = 1;
  const std::vector<Icon> one = {{SpraniId(46, 17), 3, 90},
                                 {SpraniId(46, 22), 1, 136},
                                 {SpraniId(46, 18), 5, 182},
                                 {SpraniId(46, 21), 2, 228},
                                 {SpraniId(46, 19), 9, 274}};
  EXPECT_EQ(Column(Draw()), one);
  strCtl.boards = 2;
  const std::vector<Icon> twin = {{SpraniId(69, 8), 0, 90},    {SpraniId(46, 17), 3, 127},
                                  {SpraniId(46, 22), 1, 164},  {SpraniId(46, 18), 5, 201},
                                  {SpraniId(46, 21), 2, 238},  {SpraniId(46, 19), 9, 275}};
  EXPECT_EQ(Column(Draw()), twin);
  // Mode frames: main mode 0, heart mode 1, time attack 2, plus 3 for course set 1; without the
  // transmission no car or driver-count icon yet.
  strCtl.boards = 0;
  evwork_sel.mission = -1;
  evwork_sel.ability = evwork_sel.bgm = -1;
  evwork_sel.course_ver = 0;
  const int32_t frames[3] = {2, 0, 1};
  for (int8_t mode = 0; mode < 3; ++mode) {
    evwork_sel.game_mode = mode;
    EXPECT_EQ(Column(Draw()), (std::vector<Icon>{{SpraniId(46, 18), frames[mode], 90}})) << int(mode);
  }
  // Versus: no mode icon in the column.
  evwork_sel.game_mode = 3;
  EXPECT_TRUE(Column(Draw()).empty());
}

TEST_F(SelCommon, VersusMarksFollowTheVotesAndANodeIdOutsideTheLinkDrawsNothing) {
  testsupport::LinkRaceScript race(3, 0, {0, 1, 2});
  LinkMatching& m = race.matching();
  auto marks = [&] {
    Frame2D out;
    out.Begin();
    DispPoNhIconInSelector();
    out.Capture();
    std::vector<Icon> v;
    for (const Drawn2D& d : out.draws()) {
      EXPECT_EQ(d.x, 8.0f);
      v.push_back({d.id, d.frame, d.y});
    }
    return v;
  };
  // While some entrant still chooses its car: each entrant's own votes.
  m.flags19[0] = 0x01 | 0x08;
  m.flags19[1] = 0x02;
  m.flags19[2] = 0x08;
  EXPECT_EQ(marks(), (std::vector<Icon>{{SpraniId(44, 226), 0, 81}, {SpraniId(44, 227), 1, 117}}));
  // All chosen: a mark for everyone only where everyone voted for it.
  m.flags19[0] = m.flags19[1] = m.flags19[2] = 0x08 | 0x02;
  m.flags19[1] |= 0x01;
  EXPECT_EQ(marks(), (std::vector<Icon>{{SpraniId(44, 227), 0, 93}, {SpraniId(44, 227), 1, 117},
                                        {SpraniId(44, 227), 2, 141}}));
  // A node id outside 0 to 3 places nothing for that entrant.
  race.state().entrant_node[1] = 9;
  EXPECT_EQ(marks(), (std::vector<Icon>{{SpraniId(44, 227), 0, 93}, {SpraniId(44, 227), 2, 141}}));
}

TEST_F(SelCommon, TheLinkMarkShowsOnlyForALinkIdOfTheTable) {
  testsupport::SetLinkedEntrantsForTest(2);
  struct Case {
    int32_t link_id;
    int32_t frame;  // -1 no mark
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{4, 3}, Case{5, -1}, Case{-1, -1}}) {
    px2_config.LinkId = c.link_id;
    Frame2D out;
    out.Begin();
    calc_anim_background();
    out.Capture();
    const std::vector<Drawn2D> mark = out.Of(SpraniId(46, 73));
    if (c.frame < 0) {
      EXPECT_TRUE(mark.empty()) << c.link_id;
    } else {
      ASSERT_EQ(mark.size(), 1u) << c.link_id;
      EXPECT_EQ(mark[0].frame, c.frame);
    }
  }
  testsupport::SetLinkedEntrantsForTest(1);
  px2_config.LinkId = 2;
  Frame2D out;
  out.Begin();
  calc_anim_background();
  out.Capture();
  EXPECT_TRUE(out.Of(SpraniId(46, 73)).empty()) << "a single game has no link mark";
}

TEST_F(SelCommon, VoiceEntriesOutsideTheTableQueueNothing) {
  EXPECT_EQ(isSelectorVoiceWoman(), 1);
  EXPECT_EQ(sel_sound_pack_woman[0], 0x60003u);
  EXPECT_EQ(sel_sound_pack_woman[25], 0x60017u);
  EXPECT_EQ(sel_sound_pack_woman[45], 0x6002Au);
  EXPECT_EQ(sel_sound_pack_woman[58], 0x60037u);
  EXPECT_EQ(sel_sound_pack_woman[60], 0x60002u);
  sel_QueueVoice(60);
  ASSERT_EQ(sound::QueuedCodes(), std::vector<uint32_t>{0x60002u});
  for (int32_t bad : {61, -1, 1000}) {
    testing::internal::CaptureStdout();
    sel_QueueVoice(bad);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << bad;
  }
  EXPECT_EQ(sound::QueuedCodes().size(), 1u);
  EXPECT_FLOAT_EQ(sel_CalcDelayFloat(2.0f, 6.0f, 0.25f), 3.0f);
}

TEST_F(SelCommon, ThePreviewIsSilentTwentyFramesBeforeTheNextStreamStarts) {
  bgm_fade = {16, 16, 0};
  calc_bgm_ctrl();
  EXPECT_TRUE(sound::MusicCalls().empty()) << "the playing stream stays";
  bgm_fade.req = 21;
  for (int i = 0; i < 25; ++i) calc_bgm_ctrl();
  std::vector<std::string> want(20, "adxSetVolume 0 0.000 0");
  want.push_back("adxPlay 0 21 1");
  char vol[64];
  std::snprintf(vol, sizeof vol, "adxSetVolume 0 %.3f 0", GetSoftwareVolumeBGM(21));
  want.push_back(vol);
  EXPECT_EQ(sound::MusicCalls(), want);
  EXPECT_EQ(bgm_fade.now, 21);
  // Silence asked for: 20 silent frames, then nothing more; a stream asked for after that starts
  // at once.
  sound::ClearRecords();
  bgm_fade.req = -1;
  for (int i = 0; i < 30; ++i) calc_bgm_ctrl();
  EXPECT_EQ(sound::MusicCalls(), std::vector<std::string>(20, "adxSetVolume 0 0.000 0"));
  sound::ClearRecords();
  bgm_fade.req = 22;
  calc_bgm_ctrl();
  ASSERT_FALSE(sound::MusicCalls().empty());
  EXPECT_EQ(sound::MusicCalls()[0], "adxPlay 0 22 1");
}

TEST_F(SelCommon, TheModeStepsCreditLineShowsUntilTheExtraCreditIsIn) {
  auto line = [] {
    Frame2D out;
    out.Begin();
    disp_mode_sel_credit();
    out.Capture();
    return out;
  };
  px2_config.ContinuousMode = 1;
  disp_mode_sel_credit_switch = 0;
  EXPECT_TRUE(line().draws().empty()) << "switch off";
  disp_mode_sel_credit_switch = 1;
  ASSERT_NE(getCreditStatus(CREDIT_SEQ_BUY1), 2u);
  const int32_t cost = GetCreditCost(CREDIT_SEQ_BUY1);
  ASSERT_GE(cost, 0);
  ASSERT_LE(cost, 9);
  const Frame2D out = line();
  const std::vector<Drawn2D> marks = out.Of(SpraniId(46, 12));
  std::vector<std::pair<float, int32_t>> got;
  for (const Drawn2D& d : marks) got.push_back({d.x, d.frame});
  // The two marks (frames 10 and 11) and the cost's one digit at 485 between them.
  EXPECT_EQ(got, (std::vector<std::pair<float, int32_t>>{{473.0f, 10}, {485.0f, cost}, {530.0f, 11}}));
  ASSERT_EQ(out.texts().size(), 1u);
  EXPECT_EQ(out.texts()[0].text, GetCreditString());
  EXPECT_EQ(out.texts()[0].x, 450.0f);
  EXPECT_EQ(out.texts()[0].y, 345.0f);
  EXPECT_EQ(out.texts()[0].font, 6);
  EXPECT_EQ(out.texts()[0].prio, 8);
  px2_config.ContinuousMode = 0;
  EXPECT_TRUE(line().draws().empty()) << "continuous setting 0";
  disp_mode_sel_credit_switch = 0;

  // The driver-count step's line, the same further left, while its mask is set.
  auto driver_line = [] {
    Frame2D o;
    o.Begin();
    disp_driver_num_credit();
    o.Capture();
    return o;
  };
  maskIndex = 0;
  EXPECT_TRUE(driver_line().draws().empty());
  maskIndex = 9;
  const Frame2D d = driver_line();
  const int32_t cost3 = GetCreditCost(CREDIT_SEQ_BUY2);
  std::vector<std::pair<float, int32_t>> at;
  for (const Drawn2D& m : d.Of(SpraniId(46, 12))) at.push_back({m.x, m.frame});
  EXPECT_EQ(at, (std::vector<std::pair<float, int32_t>>{{353.0f, 10}, {365.0f, cost3}, {410.0f, 11}}));
  ASSERT_EQ(d.texts().size(), 1u);
  EXPECT_EQ(d.texts()[0].x, 330.0f);
  maskIndex = -1;
}

// ---------------------------------------------------------------------------------------------
// Steering and the list cursor over the simulated board
// ---------------------------------------------------------------------------------------------

class SelInput : public SelCommon {
 protected:
  void SetUp() override {
    SelCommon::SetUp();
    ASSERT_TRUE(io_.Start());
    sel_ResetHandleState();
    Hold(0);
  }
  void TearDown() override {
    io_.Stop();
    SelCommon::TearDown();
  }
  // The wheel (and switches) held from now on, read back by the game's volumes.
  void Hold(int32_t steer, uint32_t switches = 0) {
    io_.SetControls(0, 0, steer, switches);
    testsupport::CabinetIoSettle();
  }
  // handleInputScan over `frames` frames at the held input: the frames (from 1) that stepped.
  std::vector<int> Scan(int frames, int32_t repeat, std::vector<int>* dirs = nullptr) {
    std::vector<int> at;
    for (int f = 1; f <= frames; ++f) {
      testsupport::CabinetIoFrame();
      const int32_t r = handleInputScan(8, repeat);
      if (r != 0) {
        at.push_back(f);
        if (dirs) dirs->push_back(r);
      }
    }
    return at;
  }
  testsupport::CabinetIo io_;
};

TEST_F(SelInput, AHeldWheelRepeatsAfterFortyOneFramesBeyondSeventyNineAndEightyOneAtTheThreshold) {
  Hold(90);
  EXPECT_EQ(Scan(130, 1), (std::vector<int>{1, 42, 83, 124}));
  // Back to rest long enough for the thresholds to reset, then a right step and 60 held.
  Hold(0);
  Scan(60, 1);
  Hold(90);
  EXPECT_EQ(Scan(1, 1), std::vector<int>{1});
  Hold(60);
  EXPECT_EQ(Scan(100, 1), std::vector<int>{81});
}

TEST_F(SelInput, AfterARightStepASmallLeftTurnWaitsForTheWheelToRestFiftyFrames) {
  Hold(90);
  ASSERT_EQ(Scan(1, 0), std::vector<int>{1});
  Hold(0);
  Scan(20, 0);
  // Twenty frames of rest are not enough: -50 lies between the thresholds -90 and 30.
  Hold(-50);
  std::vector<int> dirs;
  const std::vector<int> at = Scan(40, 0, &dirs);
  // It counts as rest too: once more than 50 frames have passed between the thresholds they
  // reset to -40 and 40, and -50 steps left.
  ASSERT_FALSE(at.empty());
  EXPECT_GT(at[0] + 20 + 2, 50);
  EXPECT_EQ(dirs[0], -1);
  // Resting a full 51 frames first lets the left turn step at once.
  Hold(90);
  Scan(1, 0);
  Hold(0);
  Scan(55, 0);
  Hold(-50);
  EXPECT_EQ(Scan(1, 0), std::vector<int>{1});
}

TEST_F(SelInput, TheListCursorStopsAtItsEndsAndPausesOnlyForALightSteer) {
  sel_CurInit(&evwork_sel, 5, 0.0f, 10.0f, 0.0f, SpraniId(46, 28), 7);
  const float span = 2.0f * (10.0f + 15.0f);
  EXPECT_EQ(selcur.pos, sel_CurRest(0));
  int held = 0;  // frames an extended move held at an item it passed
  auto frames_to = [&](int32_t item, int limit) {
    held = 0;
    for (int f = 1; f <= limit; ++f) {
      testsupport::CabinetIoFrame();
      sel_CurMove(&evwork_sel, 0, 0);
      held += selcur.hold_fwd || selcur.hold_back ? 1 : 0;
      if (evwork_sel.cursor == item && selcur.move == 0.0f && selcur.pos == sel_CurRest(item)) return f;
    }
    return -1;
  };
  // The shift lever held: item after item without a pause, to the last, and no further.
  Hold(0, SW_SHIFT_UP);
  const int lever = frames_to(4, 400);
  ASSERT_GT(lever, 0);
  EXPECT_LE(held, 3) << "no pause at the three items passed";
  EXPECT_LT(lever, 4 * 20);
  for (int f = 0; f < 60; ++f) {
    testsupport::CabinetIoFrame();
    sel_CurMove(&evwork_sel, 0, 0);
  }
  EXPECT_EQ(evwork_sel.cursor, 4) << "the list does not wrap";
  EXPECT_EQ(selcur.pos, sel_CurRest(4));
  EXPECT_LE(selcur.pos, 4 * span + span);
  // Back to the first with a light steer: about 40 frames held at each item passed (3 of them).
  Hold(0);
  for (int f = 0; f < 5; ++f) {
    testsupport::CabinetIoFrame();
    sel_CurMove(&evwork_sel, 0, 0);
  }
  Hold(-50);
  const int light = frames_to(0, 800);
  ASSERT_GT(light, 0);
  EXPECT_GE(held, 3 * 40);
  EXPECT_LE(held, 3 * 42);
  EXPECT_LE(light, held + 4 * 20);
  EXPECT_EQ(evwork_sel.cursor, 0);
  // At the first item a push back starts nothing.
  for (int f = 0; f < 30; ++f) {
    testsupport::CabinetIoFrame();
    sel_CurMove(&evwork_sel, 0, 0);
    EXPECT_EQ(evwork_sel.cursor, 0);
    EXPECT_GE(selcur.pos, sel_CurRest(0));
  }
}

TEST_F(SelInput, OneStepOfTheWheelMovesOneItemAndTheAnimationIdlesThere) {
  sel_CurInit(&evwork_sel, 5, 100.0f, 10.0f, 0.0f, SpraniId(46, 28), 7);
  for (int f = 0; f < 12; ++f) {
    testsupport::CabinetIoFrame();
    sel_CurMove(&evwork_sel, 0, 0);
  }
  Hold(90);
  testsupport::CabinetIoFrame();
  sel_CurMove(&evwork_sel, 0, 0);
  Hold(0);
  int moved = 0;
  for (int f = 0; f < 60; ++f) {
    testsupport::CabinetIoFrame();
    sel_CurMove(&evwork_sel, 0, 0);
    if (evwork_sel.cursor_moved == 1) ++moved;
  }
  EXPECT_EQ(evwork_sel.cursor, 1);
  EXPECT_EQ(evwork_sel.prev_cursor, 0);
  EXPECT_LE(moved, 1);
  EXPECT_EQ(selcur.pos, sel_CurRest(1));
  // The shown frame loops through item 1's idle part (frames 50 + 15 to 50 + 35 of the list).
  for (int f = 0; f < 40; ++f) {
    testsupport::CabinetIoFrame();
    sel_CurMove(&evwork_sel, 0, 0);
    EXPECT_GE(selcur.disp_pos, 50.0f + 15.0f);
    EXPECT_LE(selcur.disp_pos, 50.0f + 35.0f);
  }
}

TEST_F(SelInput, TheModeStepsCreditLineGoesOnceTheExtraCreditIsInAndMakesRoomForTwoDigits) {
  // A cost of 12 for the extra credit of a consecutive course set (the credit engine takes 9 at
  // most; the line has room for two digits): the marks move apart.
  AM_CREDIT_CONFIG cfg = amCreditInfo.Config;
  ArcadeContext.m_Credit.m_Config = cfg;
  ArcadeContext.m_Credit.m_Config.Cost[1] = 12;
  ASSERT_EQ(GetCreditCost(CREDIT_SEQ_BUY1), 12);
  px2_config.ContinuousMode = 1;
  disp_mode_sel_credit_switch = 1;
  auto line = [] {
    Frame2D out;
    out.Begin();
    disp_mode_sel_credit();
    out.Capture();
    std::vector<std::pair<float, int32_t>> got;
    for (const Drawn2D& d : out.Of(SpraniId(46, 12))) got.push_back({d.x, d.frame});
    return got;
  };
  EXPECT_EQ(line(), (std::vector<std::pair<float, int32_t>>{{467.0f, 10}, {479.0f, 1}, {491.0f, 2}, {536.0f, 11}}));
  // At a cost of 1, one coin puts the extra credit in: the line goes.
  cfg.Cost[1] = 1;
  ASSERT_EQ(amCreditInit(&cfg, nullptr, nullptr), 0);
  amCreditSetDistribution(AM_CREDIT_DISTRIBUTIONTYPE_ALLP1, 0);
  ArcadeContext.m_Credit.m_Config = cfg;
  EXPECT_EQ(line().size(), 3u);
  testsupport::CabinetIoSettle();
  simJvsBoardInsertCoin(io_.board(), 1, 1);
  for (int i = 0; i < 20; ++i) testsupport::CabinetIoFrame();
  ASSERT_EQ(getCreditStatus(CREDIT_SEQ_BUY1), 2u) << GetCreditString() << " " << getCreditStatus(0);
  EXPECT_TRUE(line().empty());
  disp_mode_sel_credit_switch = 0;
}

TEST_F(SelInput, TheWheelOrALeverGivesTheDirectionOfATwoWayChoice) {
  // Beyond 100 either way, or a lever held (the simulated wheel reads a little wide near its ends).
  struct Case {
    int32_t steer;
    uint32_t switches;
    int32_t want;
  };
  const Case cases[] = {
      {110, 0, 1}, {95, 0, 0}, {-95, 0, 0}, {-110, 0, -1}, {0, SW_SHIFT_UP, 1}, {0, SW_SHIFT_DOWN, -1}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    Hold(c.steer, c.switches);
    EXPECT_EQ(handle_volume(), c.want) << c.steer << " " << c.switches << " read " << GetVolume(8);
  }
}

}  // namespace
