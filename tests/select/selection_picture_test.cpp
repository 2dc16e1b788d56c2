// The selection's common screen on the headless server: the test step over a filled work with the
// sample tree's selection sets loaded, drawn frame by frame, and read back by colour: the
// countdown's digit tiles, the icon column's labels with the frame numbers they show, and the
// operation guide playing its start part and then its loop. Pictures are kept below
// $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "cabinet/drive.h"
#include "core/mode.h"
#include "select/sel_common.h"
#include "select/sel_mode.h"
#include "tests/select/sel_picture.h"
#include "tests/sprite/sprite_fixture.h"
#include "testsupport/boot_tree.h"
#include "testsupport/game_reset.h"
#include "testsupport/sel_test_step.h"

namespace {

using selpic::At;
using selpic::AtPoint;
using selpic::Digits;
using selpic::Near;
using selpic::Save;

class SelectionPicture : public spritetest::SpriteFiles {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();  // before the sprite engine starts: its textures go to this context
    SpriteFiles::SetUp();
    started_ = true;
    Sprani_Init(nullptr);
    testsupport::ResetGameForTest();
    saved_drive_ = strCtl;
    strCtl.boards = 0;
    SetGameMode(1);
    for (int32_t set : {46, 69}) {
      // In every country's folder: the country in force is whichever an earlier test left.
      for (int32_t country = 0; country < 3; ++country) {
        dir_.Write(testsupport::BootSpriteSetPath(set, country), testsupport::BootSpriteSetFile(set));
        dir_.Write(testsupport::BootAnimationPath(set, country), testsupport::BootAnimationFile(set));
      }
      LoadXstsetSpriteRequestOpen(set, HMM_CS);
      LoadSpraniRequestOpen(set, HMM_CS);
    }
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_NE(GetSprAnimScene(46, 81), nullptr);
    ASSERT_NE(GetSprAnimScene(69, 8), nullptr);
    for (int32_t& h : sprani_idx_list) h = -1;
    col_chk_bk = 0;
    testsupport::ClearSelTestWork();
  }
  void TearDown() override {
    if (!started_) return;
    testsupport::SelTestStep_Dest(nullptr);
    for (int32_t& h : sprani_idx_list) h = -1;
    strCtl = saved_drive_;
    testsupport::ResetGameForTest();
    FreeSpraniData(46);
    FreeSpraniData(69);
    FreeSpriteData(46);
    FreeSpriteData(69);
    SpriteFiles::TearDown();
  }
  // One frame of the step: its Ctrl, the animations, its Disp, the picture.
  void Step() {
    testsupport::SelTestStep_Ctrl(nullptr);
    Sprani_Ctrl(nullptr);
    testsupport::SelTestStep_Disp(nullptr);
    Sprani_Disp(nullptr);
    spritetest::DrawFrame();
  }
  // An icon of the column: its label's colour at its top left, and the frame it shows.
  static std::string Icon(uint32_t set, uint32_t n, float y) { return AtPoint(set, n, kSelIconX, y); }
  bool started_ = false;
  DRIVE_CTRL saved_drive_{};
};

TEST_F(SelectionPicture, TheCountdownTheIconColumnAndTheGuideShow) {
  evwork_sel_t& w = testsupport::SelTestWork();
  w.timer = 601;
  w.car = 3;
  w.mission = 1;
  w.game_mode = 0;
  w.course_ver = 0;
  w.ability = 2;
  w.bgm = 9;
  testsupport::SelTestStep_Init(nullptr);
  Step();
  Save("selection_common.ppm");
  // "10" in the numeral tiles at (560, 36), 42 apart.
  EXPECT_EQ(Digits(560, 36, 16, 1) + Digits(602, 36, 16, 1), "10");
  // Car, transmission, mode (time attack: frame 2), ability, music at x 580, 46 apart.
  EXPECT_EQ(Icon(46, 17, 90), "003");
  EXPECT_EQ(Icon(46, 22, 136), "001");
  EXPECT_EQ(Icon(46, 18, 182), "002");
  EXPECT_EQ(Icon(46, 21, 228), "002");
  EXPECT_EQ(Icon(46, 19, 274), "009");
  EXPECT_EQ(Icon(46, 19, 320), "none");
  // The guide's start part (46:81 from frame 1) at its place, its frame in the label.
  const float gx = 480.0f, gy = 40.0f + 72.0f * float(81 / 2 % 6);
  EXPECT_TRUE(Near(At(gx - 120.0f, gy - 28.0f), testsupport::BootSetColour(46, 81)));
  const std::string first = Digits(gx - 24.0f, gy + 12.0f, 16, 3);
  EXPECT_TRUE(first == "001" || first == "002") << first;
  // After its 30 frames the loop (31 to 150) follows.
  for (int i = 0; i < 40; ++i) Step();
  const std::string loop = Digits(gx - 24.0f, gy + 12.0f, 16, 3);
  EXPECT_GE(loop, "031");
  EXPECT_LE(loop, "150");
  EXPECT_NE(sprani_idx_list[SEL_ANI_GUIDE_LOOP], -1);
  // Its words: the wheel chooses, the start button or the accelerator decides.
  const testsupport::SelCaption words = testsupport::SampleSelCaption(46, 81, std::stoi(loop));
  EXPECT_EQ(words.title, "WHEEL CHOOSES");
  EXPECT_EQ(words.items, std::vector<std::string>{"START/ACCEL DECIDES"});
  EXPECT_GT(selpic::CaptionShare(46, 81, words, gx - 128.0f, gy - 32.0f), 0.95);
}

TEST_F(SelectionPicture, ATwinCabinetShowsTheDriverCountFirstWithRowsThirtySevenApart) {
  strCtl.boards = 2;
  evwork_sel_t& w = testsupport::SelTestWork();
  w.timer = 0;
  w.car = 5;
  w.mission = 0;
  w.driver_count = 1;
  w.game_mode = 1;
  w.course_ver = 0;
  w.bgm = 2;
  testsupport::SelTestStep_Init(nullptr);
  Step();
  Save("selection_common_twin.ppm");
  EXPECT_EQ(Icon(69, 8, 90), "000");
  EXPECT_EQ(Icon(46, 17, 127), "005");
  EXPECT_EQ(Icon(46, 22, 164), "000");
  EXPECT_EQ(Icon(46, 18, 201), "000");
  EXPECT_EQ(Icon(46, 19, 238), "002");
  // No countdown at 0.
  EXPECT_EQ(Digits(560, 36, 16, 2), "??");
}

}  // namespace

namespace {

// The guide's and the background's animations at their places on the sample sets' grid: 46:81
// (the guide of most steps) and 46:69 (the backgrounds) share one place, the guide above.
constexpr float kGridX = 480.0f, kGridY = 40.0f + 72.0f * 4.0f;

TEST_F(SelectionPicture, TheGuideEndsOnADecisionAndLoopsAgainAfterItsEndPart) {
  testsupport::SelTestStep_Init(nullptr);
  for (int i = 0; i < 40; ++i) Step();
  sel_EndGuide();
  Step();
  const std::string end = Digits(kGridX - 24.0f, kGridY + 12.0f, 16, 3);
  EXPECT_GE(end, "151");
  EXPECT_LE(end, "153");
  for (int i = 0; i < 40; ++i) Step();
  const std::string again = Digits(kGridX - 24.0f, kGridY + 12.0f, 16, 3);
  EXPECT_GE(again, "031") << "the loop once the end part has ended";
  EXPECT_LE(again, "150");
}

TEST_F(SelectionPicture, TheBackgroundRestartsWhileItsRequestStandsAndLoopsOnceItIsWithdrawn) {
  // Background 12 (46:69 frames 601 to 659) asked for: every frame starts it again.
  col_chk_bk = 12;
  col_chk_bk_old = 0;
  for (int i = 0; i < 5; ++i) {
    Step();
    const std::string f = Digits(kGridX - 24.0f, kGridY + 12.0f, 16, 3);
    EXPECT_TRUE(f == "601" || f == "602") << i << ": " << f;
  }
  // Withdrawn: the transition plays out, then the loop of background 9 (row 437: 480 to 539).
  col_chk_bk = 0;
  for (int i = 0; i < 70; ++i) Step();
  EXPECT_EQ(sprani_idx_list[SEL_ANI_BG_TRANS], -1);
  ASSERT_NE(sprani_idx_list[SEL_ANI_BG_LOOP], -1);
  const std::string loop = Digits(kGridX - 24.0f, kGridY + 12.0f, 16, 3);
  EXPECT_GE(loop, "480");
  EXPECT_LE(loop, "539");
}

// The background covers the whole screen, the wide screen's sides too, in its own colour: the
// clear colour (white once the car step has ended) shows nowhere round the selection's pictures.
TEST_F(SelectionPicture, TheBackgroundFillsTheScreenToItsEdges) {
  col_chk_bk = 12;
  col_chk_bk_old = 0;
  Step();
  Step();
  const uint32_t field = testsupport::BootSetColour(46, 69);
  const float points[][2] = {{-75, 5}, {715, 5}, {-75, 475}, {715, 475}, {320, 5}, {20, 240}, {620, 240}};
  for (const auto& p : points) {
    const selpic::Rgb c = At(p[0], p[1]);
    EXPECT_TRUE(Near(c, field)) << p[0] << ", " << p[1] << ": " << c.r << " " << c.g << " " << c.b;
  }
  Save("selection_background.ppm");
}

// The game-mode and music lists: each opened as the selector opens it, its first item idling
// once its title has played, read from the labels' colours and frame digits.
TEST_F(SelectionPicture, TheModeAndMusicListsShowTheirFirstItemIdlingOverTheirBackdrop) {
  evwork_sel_t& w = evwork_sel;
  std::memset(&w, 0, sizeof w);
  w.step_list = gm_ac_sel_tbl;
  w.car = w.mission = w.driver_count = 0;
  w.game_mode = w.ability = w.bgm = w.course_ver = -1;
  const uint8_t saved_setting = px2_config.ContinuousMode;
  px2_config.ContinuousMode = 0;
  auto frame = [&](void (*ctrl)(void*), void (*disp)(void*)) {
    ctrl(&w);
    Sprani_Ctrl(nullptr);
    disp(&w);
    Sprani_Disp(nullptr);
    spritetest::DrawFrame();
  };
  // A label's colour at its top left and the frame it shows, at its place in the grid.
  auto label = [](int32_t n) {
    const float x = 160.0f + 320.0f * float(n % 2), y = 40.0f + 72.0f * float(n / 2 % 6);
    if (!Near(At(x - 120.0f, y - 28.0f), testsupport::BootSetColour(46, n))) return std::string("none");
    return Digits(x - 24.0f, y + 12.0f, 16, 3);
  };
  w.index = 7;
  w.step_id = SEL_MODESEL;
  callModePreInit(w.step_list, w.index);
  Sel_ModeSel_Init(&w);
  for (int i = 0; i < 90; ++i) frame(Sel_ModeSel_Ctrl, Sel_ModeSel_Disp);
  Save("selection_mode.ppm");
  EXPECT_EQ(first_sel, 0);
  // The list (46:28, three entries) idles through its first item, frames 75 to 255; the backdrop
  // 46:34 loops the first case's frames 60 to 71.
  const std::string list = label(28);
  EXPECT_GE(list, "075");
  EXPECT_LE(list, "255");
  const std::string back = label(34);
  EXPECT_GE(back, "060");
  EXPECT_LE(back, "071");
  Sel_ModeSel_Dest(&w);
  for (int32_t& h : sprani_idx_list) h = -1;
  sprani_delete_all();

  w.index = 9;
  w.step_id = SEL_BGM;
  callModePreInit(w.step_list, w.index);
  Sel_Bgm_Init(&w);
  for (int i = 0; i < 80; ++i) frame(Sel_Bgm_Ctrl, Sel_Bgm_Disp);
  Save("selection_music.ppm");
  // The music list (46:40) idles through its first entry, frames 75 to 135, its frame 46:39
  // loops that entry's frames 3 to 6.
  const std::string music = label(40);
  EXPECT_GE(music, "075");
  EXPECT_LE(music, "135");
  const std::string frame39 = label(39);
  EXPECT_GE(frame39, "003");
  EXPECT_LE(frame39, "006");
  Sel_Bgm_Dest(&w);
  px2_config.ContinuousMode = saved_setting;
}

}  // namespace
