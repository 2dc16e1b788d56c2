// The transmission, course-set and shortcut screens on the headless server with the sample tree's
// selection sets loaded, read back by colour: the transmission's animation playing its idle loop,
// its move to manual and its decision, the other cabinets' marks at their voted places with their
// node ids, the course-set mask while the extra credit is missing, the shortcut's row of
// stored settings, and the route screen's map, goal plates and goal number.
// Pictures are kept below $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "cabinet/drive.h"
#include "cabinet/io.h"
#include "core/mode.h"
#include "link/link_exchange.h"
#include "link/link_startup.h"
#include "select/sel_mission.h"
#include "tests/select/sel_picture.h"
#include "tests/sprite/sprite_fixture.h"
#include "testsupport/boot_tree.h"
#include "testsupport/cabinet_io.h"
#include "testsupport/game_reset.h"
#include "testsupport/link_race.h"
#include "testsupport/sample_route_sprites.h"
#include "testsupport/sample_sel_words.h"

namespace {

using selpic::At;
using selpic::AtPoint;
using selpic::CaptionOption;
using selpic::CaptionShare;
using selpic::Digits;
using selpic::Near;
using selpic::Save;

class SelStepPicture : public spritetest::SpriteFiles {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    SpriteFiles::SetUp();
    started_ = true;
    Sprani_Init(nullptr);
    testsupport::ResetGameForTest();
    saved_drive_ = strCtl;
    saved_config_ = px2_config;
    saved_info_ = shortcutInfo;
    strCtl.boards = 0;
    SetGameMode(1);
    dir_.Write(testsupport::BootSpriteSetPath(kRouteSprites, 0),
               testsupport::BootSpriteSetFile(kRouteSprites));
    LoadXstsetSpriteRequestOpen(kRouteSprites, HMM_CS);
    for (int32_t set : {46, 69}) {
      for (int32_t country = 0; country < 3; ++country) {
        dir_.Write(testsupport::BootSpriteSetPath(set, country), testsupport::BootSpriteSetFile(set));
        dir_.Write(testsupport::BootAnimationPath(set, country), testsupport::BootAnimationFile(set));
      }
      LoadXstsetSpriteRequestOpen(set, HMM_CS);
      LoadSpraniRequestOpen(set, HMM_CS);
    }
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_NE(GetSprAnimScene(46, 95), nullptr);
    for (int32_t& h : sprani_idx_list) h = -1;
    col_chk_bk = 0;
    first_sel = 0;
    std::memset(&evwork_sel, 0, sizeof evwork_sel);
    evwork_sel.car = evwork_sel.mission = evwork_sel.game_mode = evwork_sel.ability = evwork_sel.bgm = -1;
    evwork_sel.course_ver = -1;
    LinkResetVotes(LinkDefault());
  }
  void TearDown() override {
    if (!started_) return;
    sprani_delete_all();
    for (int32_t& h : sprani_idx_list) h = -1;
    strCtl = saved_drive_;
    px2_config = saved_config_;
    shortcutInfo = saved_info_;
    SetGameMode(1);
    testsupport::SetLinkedEntrantsForTest(1);
    testsupport::ResetGameForTest();
    FreeSpraniData(46);
    FreeSpraniData(69);
    FreeSpriteData(46);
    FreeSpriteData(69);
    FreeSpriteData(kRouteSprites);
    SpriteFiles::TearDown();
  }
  // One frame of a step: its Ctrl, the animations, its Disp, the picture.
  void Step(void (*ctrl)(void*), void (*disp)(void*)) {
    ctrl(&evwork_sel);
    Sprani_Ctrl(nullptr);
    disp(&evwork_sel);
    Sprani_Disp(nullptr);
    spritetest::DrawFrame();
  }
  // The mode list of a one-driver game after a manual car 2, opened as the selector opens it.
  static void OpenModeList() {
    px2_config.ContinuousMode = 0;
    evwork_sel.car = 2;
    evwork_sel.mission = 1;
    evwork_sel.driver_count = 0;
    OpenSingle(7, SEL_MODESEL, Sel_ModeSel_Init);
  }
  // One frame of the mode list with the cabinet's inputs served.
  void ModeListFrame() {
    testsupport::CabinetIoFrame();
    Step(Sel_ModeSel_Ctrl, Sel_ModeSel_Disp);
  }
  // A grid-placed animation (two columns, six rows, scale 200): the frame its label shows, or
  // "none" when its colour is not there.
  static std::string OnGrid(uint32_t set, uint32_t n) {
    const float gx = 160.0f + 320.0f * float(n % 2), gy = 40.0f + 72.0f * float(n / 2 % 6);
    if (!Near(At(gx - 120.0f, gy - 28.0f), testsupport::BootSetColour(int32_t(set), int32_t(n)))) return "none";
    return Digits(gx - 24.0f, gy + 12.0f, 16, 3);
  }
  // Opens step `id` at `index` of the single cabinet's list as the selector does: its set-up, then
  // its Init.
  static void OpenSingle(int32_t index, int32_t id, void (*init)(void*)) {
    evwork_sel.step_list = gm_ac_sel_tbl;
    evwork_sel.index = index;
    evwork_sel.step_id = id;
    callModePreInit(gm_ac_sel_tbl, index);
    init(&evwork_sel);
  }
  // The words a grid-placed animation shows at the frame its label reads: every option named, the
  // highlighted one (and only it) on the yellow box.
  static void ExpectOptions(uint32_t set, uint32_t n, int highlight, const std::vector<std::string>& items) {
    const std::string shown = OnGrid(set, n);
    ASSERT_NE(shown, "none");
    const testsupport::SelCaption c = testsupport::SampleSelCaption(int32_t(set), int32_t(n), std::stoi(shown));
    EXPECT_EQ(c.items, items) << "frame " << shown;
    EXPECT_EQ(c.highlight, highlight) << "frame " << shown;
    const float left = 160.0f + 320.0f * float(n % 2) - 128.0f, top = 40.0f + 72.0f * float(n / 2 % 6) - 32.0f;  // 128 x 32 at 200 %
    for (int i = 0; i < int(items.size()); ++i) {
      const selpic::OptionShares o = CaptionOption(int32_t(set), int32_t(n), c, i, left, top);
      EXPECT_GT(o.match, 0.8) << items[size_t(i)] << "'s words at frame " << shown;
      if (i == highlight)
        EXPECT_GT(o.yellow, 0.3) << items[size_t(i)] << " highlighted at frame " << shown;
      else
        EXPECT_LT(o.yellow, 0.02) << items[size_t(i)] << " not highlighted at frame " << shown;
    }
  }
  bool started_ = false;
  DRIVE_CTRL saved_drive_{};
  PX2_CONFIG saved_config_{};
  sel_shortcut_info_t saved_info_{};
};

TEST_F(SelStepPicture, TheTransmissionPlaysItsIdleLoopMovesToManualOnAShiftUpAndDecides) {
  testsupport::CabinetIo io;
  ASSERT_TRUE(io.Start());
  auto frame = [&] {
    testsupport::CabinetIoFrame();
    Step(Sel_Mission_Ctrl, Sel_Mission_Disp);
  };
  evwork_sel.car = 2;
  OpenSingle(6, SEL_MISSION, Sel_Mission_Init);
  frame();
  const std::string title = OnGrid(46, 79);
  EXPECT_GE(title, "000");
  EXPECT_LE(title, "002");
  for (int i = 0; i < 45; ++i) frame();
  Save("transmission.ppm");
  const std::string idle = OnGrid(46, 79);
  EXPECT_GE(idle, "030") << "automatic's idle loop";
  EXPECT_LE(idle, "089");
  EXPECT_EQ(first_sel, 0);
  ExpectOptions(46, 79, 0, {"AUTOMATIC", "MANUAL"});
  // A shift up: the move (90 to 119 at rate 3), then manual's idle loop (120 to 179).
  io.SetControls(0, 0, 0, SW_SHIFT_UP);
  std::string moving;
  for (int i = 0; i < 4 && evwork_sel.cursor == 0; ++i) {
    frame();
    moving = OnGrid(46, 79);
  }
  io.SetControls(0, 0, 0, 0);
  ASSERT_EQ(evwork_sel.cursor, 1);
  EXPECT_GE(moving, "090");
  EXPECT_LE(moving, "119");
  for (int i = 0; i < 20; ++i) frame();
  Save("transmission_manual.ppm");
  const std::string manual = OnGrid(46, 79);
  EXPECT_GE(manual, "120");
  EXPECT_LE(manual, "179");
  ExpectOptions(46, 79, 1, {"AUTOMATIC", "MANUAL"});
  // A time-out decides: manual's decision part (210 to 239).
  evwork_sel.timer = 0;
  for (int i = 0; i < 3; ++i) frame();
  const std::string decided = OnGrid(46, 79);
  EXPECT_GE(decided, "210");
  EXPECT_LE(decided, "239");
  EXPECT_EQ(evwork_sel.mission, 1);
  io.Stop();
}

// The game-mode list of a one-driver game names its three cases with the page's course set; the
// wheel moves the highlight from the main mode to time attack, the backdrop and its explanation
// follow it, the guide says what the controls do, and the summary column's transmission icon names
// the transmission chosen before.
TEST_F(SelStepPicture, TheModeListNamesItsCasesAndTheWheelMovesTheHighlight) {
  testsupport::CabinetIo io;
  ASSERT_TRUE(io.Start());
  OpenModeList();
  auto frame = [&] { ModeListFrame(); };
  for (int i = 0; i < 90; ++i) frame();
  Save("mode_list_first.ppm");
  EXPECT_EQ(first_sel, 0);
  const std::vector<std::string> cases = {"PRALIX", "QUEST", "T.ATTACK"};
  ExpectOptions(46, 28, 0, cases);
  EXPECT_EQ(testsupport::SampleSelCaption(46, 28, std::stoi(OnGrid(46, 28))).title, "MODE SET 1");
  // The backdrop names the case on show, its explanation says what the case offers, the guide
  // what the controls do.
  ExpectOptions(46, 34, 0, {"PRALIX"});
  ExpectOptions(46, 36, -1, {"STAGES AND FORKS"});
  ExpectOptions(46, 83, -1, {"VIEW:SET", "START/ACCEL"});
  // The icon column's transmission icon (46:22, frame 1) says manual.
  const testsupport::SelCaption shift = testsupport::SampleSelCaption(46, 22, 1);
  ASSERT_EQ(shift.items, std::vector<std::string>{"MANUAL"});
  // The third row on a twin cabinet (after the driver count and the car, 37 apart), else the second.
  const float shift_row = CabinetCtrl_IsTwinSteer() ? 164.0f : 136.0f;
  EXPECT_GT(CaptionOption(46, 22, shift, 0, kSelIconX, shift_row).match, 0.8);
  // Two steps of the wheel to the right, each released: the third case, time attack.
  for (int step = 1; step <= 2; ++step) {
    io.SetControls(0, 0, 90, 0);
    for (int i = 0; i < 10 && evwork_sel.cursor != step; ++i) frame();
    io.SetControls(0, 0, 0, 0);
    for (int i = 0; i < 10; ++i) frame();
  }
  ASSERT_EQ(evwork_sel.cursor, 2);
  std::string shown;
  for (int i = 0; i < 300; ++i) {
    frame();
    shown = OnGrid(46, 28);
    if (shown >= "495" && shown <= "675") break;  // the third item's idle part
  }
  Save("mode_list_third.ppm");
  ASSERT_GE(shown, "495");
  ASSERT_LE(shown, "675");
  ExpectOptions(46, 28, 2, cases);
  ExpectOptions(46, 34, 0, {"T.ATTACK"});
  ExpectOptions(46, 36, -1, {"BEAT THE GHOSTS"});
  io.Stop();
}

// The main mode chosen with the start button: the step's opening shows no case before one is
// highlighted; the decided board names the chosen one on its yellow box under the page's course
// set counted from one, and once the decision has played out, up to the hand-over to the music,
// the board still standing names no other case; the summary column's mode icon says the mode and
// the set.
TEST_F(SelStepPicture, TheDecidedBoardNamesTheChosenModeAndNoOtherCase) {
  testsupport::CabinetIo io;
  ASSERT_TRUE(io.Start());
  OpenModeList();
  auto frame = [&] { ModeListFrame(); };
  // The highlight's yellow on the option line of a grid picture whose label's top left is given.
  auto yellow_options = [](float left, float top) {
    int yellow = 0;
    for (float y = top + 18.0f; y < top + 32.0f; y += 1.0f)
      for (float x = left + 10.0f; x < left + 200.0f; x += 1.0f) yellow += Near(At(x, y), testsupport::kSelHighlight);
    return yellow;
  };
  // The step's opening (the backdrop's first second): no case stands on the backdrop before one
  // is highlighted.
  for (int i = 0; i < 30; ++i) frame();
  ASSERT_NE(OnGrid(46, 34), "none");
  EXPECT_EQ(yellow_options(160.0f - 128.0f, 400.0f - 32.0f), 0) << "backdrop frame " << OnGrid(46, 34);
  for (int i = 0; i < 60; ++i) frame();
  ASSERT_EQ(evwork_sel.cursor, 0);
  io.SetControls(0, 0, 0, SW_START);
  for (int i = 0; i < 4 && !(evwork_sel.flags & kSelDecided); ++i) frame();
  io.SetControls(0, 0, 0, 0);
  ASSERT_NE(evwork_sel.flags & kSelDecided, 0);
  for (int i = 0; i < 4; ++i) frame();
  Save("mode_decided.ppm");
  ExpectOptions(46, 37, 0, {"PRALIX"});
  const float left = 480.0f - 128.0f, top = 40.0f - 32.0f;  // 46:37 on the grid, 128 x 32 at 200 %
  EXPECT_GT(CaptionShare(46, 37, testsupport::SelCaption{"SET 1 DECIDED", {"PRALIX"}, 0}, left, top), 0.95);
  // Played out to the hand-over: the music step's set-up has run, the decided text stands.
  for (int i = 0; i < 200 && !(evwork_sel.flags & kSelHandOver); ++i) frame();
  ASSERT_NE(evwork_sel.flags & kSelHandOver, 0);
  frame();
  Save("mode_decided_end.ppm");
  const std::string end = OnGrid(46, 37);
  ASSERT_NE(end, "none");
  const testsupport::SelCaption last = testsupport::SampleSelCaption(46, 37, std::stoi(end));
  EXPECT_TRUE(last.items.empty() || last.items == std::vector<std::string>{"PRALIX"}) << "frame " << end;
  EXPECT_GT(CaptionShare(46, 37, last, left, top), 0.95) << "frame " << end;
  // No other case's yellow box on the board's option line.
  EXPECT_EQ(yellow_options(left, top), 0) << "frame " << end;
  // The mode icon (46:18, frame 0: the main mode on the first page's set), third in the column.
  EXPECT_EQ(evwork_sel.game_mode, 1);
  const testsupport::SelCaption icon = testsupport::SampleSelCaption(46, 18, 0);
  ASSERT_EQ(icon.items, std::vector<std::string>{"PRALIX SET 1"});
  const float mode_row = CabinetCtrl_IsTwinSteer() ? 201.0f : 182.0f;
  EXPECT_GT(CaptionOption(46, 18, icon, 0, kSelIconX, mode_row).match, 0.9);
  io.Stop();
}

// The car list's title, before the list can be moved, names no car: "CAR LIST" over its label,
// where a number would have to count from one.
TEST_F(SelStepPicture, TheCarListsTitleNamesNoCarNumber) {
  OpenSingle(5, SEL_CAR, [](void*) {});
  for (int i = 0; i < 20; ++i) Step([](void*) {}, [](void* w) { draw_selector_world(static_cast<evwork_sel_t*>(w)); });
  Save("car_list_title.ppm");
  // The list's label at its place below the car (centred on (160, 400), twice its size).
  ASSERT_TRUE(Near(At(160.0f - 120.0f, 400.0f - 28.0f), testsupport::BootSetColour(46, 25)));
  const std::string shown = Digits(160.0f - 24.0f, 400.0f + 12.0f, 16, 3);
  ASSERT_LT(shown, "090") << "the title's frames";
  // The title line of the caption picture, over the label's upper rows.
  EXPECT_GT(CaptionShare(46, 25, testsupport::SelCaption{"CAR LIST", {}, -1}, 32.0f, 368.0f, 0, 9), 0.95);
}

// The main driver's guide says what decides it: the accelerator of the player's own seat (no
// other control takes the step). It stands at its grid place with both its lines.
TEST_F(SelStepPicture, TheMainDriversGuideNamesTheSeatsAccelerator) {
  strCtl.boards = 2;
  OpenSingle(1, SEL_MAINDRIVER, Sel_MainDriver_Init);
  for (int i = 0; i < 60; ++i) Step(Sel_MainDriver_Ctrl, Sel_MainDriver_Disp);
  Save("main_driver.ppm");
  ASSERT_EQ(evwork_sel.flags & kSelDecided, 0);
  const std::string shown = OnGrid(69, 16);
  ASSERT_NE(shown, "none") << "no guide";
  ExpectOptions(69, 16, -1, {"OF YOUR SEAT DECIDES"});
  const testsupport::SelCaption guide = testsupport::SampleSelCaption(69, 16, std::stoi(shown));
  EXPECT_EQ(guide.title, "ACCEL PEDAL");
  EXPECT_GT(CaptionShare(69, 16, guide, 160.0f - 128.0f, 184.0f - 32.0f), 0.95);
}

TEST_F(SelStepPicture, TheCourseSetScreenShowsTheOtherCabinetsVotesAndTheMaskWithoutTheExtraCredit) {
  px2_config.ContinuousMode = 1;
  SetGameMode(3);
  testsupport::LinkRaceScript race(3, 1, {0, 1, 2});
  for (int32_t node : {0, 2}) {
    race.Block(node).course_vote = int8_t(node == 0 ? 3 : 0);  // sets 3 and 0
    race.Block(node).flags19 = uint8_t(race.Block(node).flags19 | 0x04);
  }
  evwork_sel.step_list = gm_net_fight_tbl;
  evwork_sel.index = 4;
  evwork_sel.step_id = SEL_CONTINENTAL;
  callModePreInit(gm_net_fight_tbl, 4);
  Sel_Continental_Init(&evwork_sel);
  for (int i = 0; i < 20; ++i) Step(Sel_Continental_Ctrl, Sel_Continental_Disp);
  Save("course_set.ppm");
  ASSERT_EQ(disp_support_2d_switch, 1);
  // Type 1 (continuous setting 1): set 3 at (481, 265), node 0; set 0 at (321, 265), node 2 with
  // one smaller other node (0): 19 to the right.
  EXPECT_EQ(AtPoint(46, 86, 481, 265), "000");
  EXPECT_EQ(AtPoint(46, 86, 340, 265), "002");
  // The mask (46:90) stands while the extra credit is missing, and says so.
  ExpectOptions(46, 90, -1, {"EXTRA CREDIT"});
}

TEST_F(SelStepPicture, TheShortcutShowsTheStoredSettingsAsARowOfIcons) {
  shortcutInfo = {7, 1, 9, 0, 0, 0, 0, 5, 2, 1, 3, 1, 0, 0};  // time attack, assist 2, course set 1
  evwork_sel.step_list = gm_ac_sel_tbl;
  evwork_sel.index = 4;
  evwork_sel.step_id = SEL_SHORTCUT;
  callModePreInit(gm_ac_sel_tbl, 4);
  Sel_ShortCut_Init(&evwork_sel);
  Step(Sel_ShortCut_Ctrl, Sel_ShortCut_Disp);
  Save("shortcut.ppm");
  // From x 197 (a stored time-attack game), 80 apart: car, transmission, game mode (time attack on
  // set 1: 2 + 3), assist, music.
  EXPECT_EQ(AtPoint(46, 17, 197, 229), "007");
  EXPECT_EQ(AtPoint(46, 22, 277, 229), "001");
  EXPECT_EQ(AtPoint(46, 18, 357, 229), "005");
  EXPECT_EQ(AtPoint(46, 21, 437, 229), "002");
  EXPECT_EQ(AtPoint(46, 19, 517, 229), "009");
}

// The route screen: the map with the highlighted route's road lit, that route's goal plates dimmed
// beside it; once the route is decided, the caption and the chosen goal's number, its plate lit.
TEST_F(SelStepPicture, TheRouteScreenShowsTheMapWithTheRouteLitAndItsGoals) {
  testsupport::CabinetIo io;
  ASSERT_TRUE(io.Start());
  auto frame = [&] {
    testsupport::CabinetIoFrame();
    Step(Sel_RouteSel_Ctrl, Sel_RouteSel_Disp);
  };
  auto shift_up = [&] {
    const int32_t route = evwork_sel.route, goal = evwork_sel.goal;
    io.SetControls(0, 0, 0, SW_SHIFT_UP);
    for (int i = 0; i < 4 && evwork_sel.route == route && evwork_sel.goal == goal; ++i) frame();
    io.SetControls(0, 0, 0, 0);
    frame();
  };
  auto dim = [](uint32_t argb) {
    auto c = [&](int shift) { return ((argb >> shift & 0xFF) * (kRouteGoalDim >> shift & 0xFF) / 255) << shift; };
    return 0xFF000000u | c(16) | c(8) | c(0);
  };
  // Road r's square on the map: lit or showing the map under it.
  auto road = [](int32_t r) {
    return At(float(kRouteMapX + testsupport::SampleRouteRoadX(r) + testsupport::kRouteRoadSize / 2),
              float(kRouteMapY + testsupport::SampleRouteRoadY + testsupport::kRouteRoadSize / 2));
  };
  auto plate = [](int32_t row) { return At(float(kRouteGoalX + 3), float(kRouteGoalY + row * kRouteGoalRow + 28)); };
  auto plate_colour = [&](int32_t route, int32_t g) {
    return testsupport::SampleRouteGoalColour(route_num_table[route][g]);
  };
  const float cap_x = float(kRouteCaptionX + 3), cap_y = float(kRouteCaptionY + 28);
  const uint32_t caption = testsupport::SampleRouteCaptionColour();

  Sel_RouteSel_Init(&evwork_sel);
  frame();
  EXPECT_TRUE(Near(At(float(kRouteMapX + 240), float(kRouteMapY + 120)), testsupport::SampleRouteMapColour()));
  EXPECT_TRUE(Near(road(0), testsupport::SampleRouteRoadColour(0)));
  EXPECT_TRUE(Near(road(2), testsupport::SampleRouteMapColour()));
  EXPECT_TRUE(Near(plate(0), dim(plate_colour(0, 0)))) << "route 0's one goal, not yet chosen";
  EXPECT_FALSE(Near(plate(1), dim(plate_colour(1, 1))));
  EXPECT_FALSE(Near(At(cap_x, cap_y), caption)) << "no caption while the route is chosen";

  shift_up();
  shift_up();
  ASSERT_EQ(evwork_sel.route, 2);
  Save("route_2.ppm");
  EXPECT_TRUE(Near(road(2), testsupport::SampleRouteRoadColour(2)));
  EXPECT_TRUE(Near(road(0), testsupport::SampleRouteMapColour()));
  for (int32_t g = 0; g < route_num[2]; ++g) EXPECT_TRUE(Near(plate(g), dim(plate_colour(2, g)))) << g;
  EXPECT_TRUE(Near(plate(route_num[2]), 0xFF000000u)) << "six plates, no seventh";

  // A time-out decides the route; its first goal is lit and numbered.
  evwork_sel.timer = 0;
  frame();
  frame();
  ASSERT_EQ(evwork_sel.step_area[0], 1);
  EXPECT_TRUE(Near(At(cap_x, cap_y), caption));
  EXPECT_EQ(Digits(float(kRouteNumberX), float(kRouteNumberY), 12, 2), "06");
  EXPECT_TRUE(Near(plate(0), plate_colour(2, 0)));
  EXPECT_TRUE(Near(plate(1), dim(plate_colour(2, 1))));
  EXPECT_TRUE(Near(road(2), testsupport::SampleRouteRoadColour(2)));

  shift_up();
  ASSERT_EQ(evwork_sel.goal, 1);
  Save("route_2_goal_7.ppm");
  EXPECT_EQ(Digits(float(kRouteNumberX), float(kRouteNumberY), 12, 2), "07");
  EXPECT_TRUE(Near(plate(0), dim(plate_colour(2, 0))));
  EXPECT_TRUE(Near(plate(1), plate_colour(2, 1)));
  io.Stop();
}

}  // namespace
