// The glow filter: the rows CtrlGlowColor chooses by stage, along a branch, in the attract and
// heart modes and in the ending; the parameter words the renderer reads; and on the screen of the
// scene test host a white square on a dark ground that gains a halo fading with distance while
// the dark ground stays dark, a stage whose row switches the filter off, and a row without blur
// passes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "car/car_work.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "platform/gl/nvgl.h"
#include "course/course.h"
#include "pending/pending_test.h"
#include "platform/kit/adxf.h"
#include "race/race.h"
#include "render/glow_filter.h"
#include "render/scene_effect.h"
#include "testsupport/coli_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/glow_scene.h"
#include "testsupport/scene_host.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"

using namespace testsupport;

namespace {

// ---------------------------------------------------------------------------------------------
// The frame's parameters
// ---------------------------------------------------------------------------------------------

// Unique stage numbers of race stages 0 to 4 (stage 4 beyond the table wraps).
const int32_t kUnique[5] = {3, 7, 21, 28, 33};

class GlowColor : public ::testing::Test {
 protected:
  void SetUp() override {
    pending::ResetForTest();
    kept_ = glow_param;
    SetStageUniqueForTest(kUnique, 5);
    evwork_car[0].place = OnRoadPlace{};
    before_ = GetCurrentMode();
    testsupport::StartLoader(dir_.path());
    FileLoadSetNoTimeLimitBgFlag(1);
    for (int s = 0; s < kColiSlots; ++s) InitLoadCollision(s);
  }
  void TearDown() override {
    EnterMode(before_);
    SetGameMode(0);
    for (int s = 0; s < kColiSlots; ++s) FreeCollision(s);
    FileLoadRequestCancelAll();
    FileLoadSetNoTimeLimitBgFlag(0);
    testsupport::StopLoader();
    SetStageUniqueForTest(nullptr, 0);
    evwork_car[0].place = OnRoadPlace{};
    glow_param = kept_;
    pending::ResetForTest();
  }
  // Switches the mode machine to `mode` with do-nothing handlers.
  void EnterMode(MainMode mode) {
    if (GetCurrentMode() == mode) return;
    const MainMode from = GetCurrentMode();
    const MODE_TBL a = SetModeTableForTest(from, MODE_TBL{nullptr, nullptr, nullptr, "TEST"});
    const MODE_TBL b = SetModeTableForTest(mode, MODE_TBL{nullptr, nullptr, nullptr, "TEST"});
    RequestMode(mode);
    ModeControl();
    SetModeTableForTest(from, a);
    SetModeTableForTest(mode, b);
    ASSERT_EQ(GetCurrentMode(), mode);
  }
  // A branch of `sections` cross-sections in collision slot 1; answers its length.
  int32_t LoadBranch(int sections) {
    RoadDesc r;
    r.pieces.push_back(RoadPiece{4.0f * sections, 0, 0});
    dir_.Write("data/branch.bin", ColiSetBytes(BuildRoad(r)));
    for (int i = 0; i < 2000 && LoadCollision("branch.bin", 1); ++i) FileLoad_Ctrl(nullptr);
    EXPECT_EQ(GetCollisionLoadState(1), 3);
    return GetMaxCsLen(1);
  }
  // The frame's words are the row's (the two that swing along a branch within rounding).
  static void ExpectRow(int row, const std::string& why) {
    float p[17], r[17];
    std::memcpy(p, &glow_param, sizeof p);
    std::memcpy(r, &stage_glow_param[row], sizeof r);
    for (int w = 0; w < 17; ++w)
      if (w != 10 && w != 15 && w != 16) {
        EXPECT_NEAR(p[w], r[w], 1e-5f) << why << ": word " << w << " not row " << row << "'s";
      }
    const tagGlowParam& a = glow_param;
    const tagGlowParam& b = stage_glow_param[row];
    EXPECT_EQ(a.blur_count, b.blur_count) << why << ": row " << row;
    EXPECT_EQ(a.src_blend, b.src_blend) << why << ": row " << row;
    EXPECT_EQ(a.dst_blend, b.dst_blend) << why << ": row " << row;
  }
  TempDir dir_;
  MainMode before_ = MODE_ADVERTISE;
  tagGlowParam kept_{};
};

TEST_F(GlowColor, OnTheCourseTheRowOfTheCarsStage) {
  struct Case {
    int32_t stage;
    int row;
    bool filter;
  };
  // Stage 1 (unique 7) has no glow; unique 33 takes row 3.
  for (const Case& c : {Case{0, 3, true}, Case{1, 7, false}, Case{2, 21, true}, Case{4, 3, true}}) {
    evwork_car[0].place.stage = uint32_t(c.stage);
    CtrlGlowColor();
    ExpectRow(c.row, "stage " + std::to_string(c.stage));
    EXPECT_EQ(glow_param.blur_count != 0, c.filter) << c.stage;
  }
  for (int row : {7, 11, 22, 26}) EXPECT_EQ(stage_glow_param[row].blur_count, 0) << "row " << row << " glows";
  // A road of a split fork has no rows of its own: the stage's.
  evwork_car[0].place.road = 2;
  evwork_car[0].place.stage = 0;
  CtrlGlowColor();
  ExpectRow(3, "road 2");
}

TEST_F(GlowColor, AlongTheBranchTintGainAndScaleSwingToFourAtItsMiddle) {
  evwork_car[0].place.stage = 0;  // unique 3: w2 -1, w6 1
  // The area task has the entry of place 2 coming (unique 21: w2 -1.6094, w6 1).
  struct Coming {
    TAG_stage_table entry;
    Coming() {
      entry.place = 2;
      SetAreaStageEntriesForTest(&entry, nullptr);
    }
    ~Coming() { SetAreaStageEntriesForTest(nullptr, nullptr); }
  } coming;
  evwork_car[0].place.road = 1;
  // No branch loaded: the coming stage's row as it stands (nothing divided by a length of 0).
  evwork_car[0].place.cslen = 10;
  CtrlGlowColor();
  ExpectRow(21, "no branch loaded");

  const int32_t len = LoadBranch(41);
  ASSERT_GT(len, 8);
  ASSERT_EQ(len % 2, 0) << "a branch with a middle at a whole length";
  const float h = float(len) * 0.5f;
  struct Case {
    int16_t at;
    int row;
    float f;
  };
  const Case cases[] = {{0, 3, 1.0f}, {int16_t(len / 4), 3, 1.0f - float(len / 4) / h},
                        {int16_t(h), 21, 0.0f}, {int16_t(len), 21, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("at " + std::to_string(c.at) + " of " + std::to_string(len));
    evwork_car[0].place.cslen = c.at;
    CtrlGlowColor();
    const tagGlowParam& r = stage_glow_param[c.row];
    EXPECT_FLOAT_EQ(glow_param.tint_gain, (r.tint_gain - 4.0f) * c.f + 4.0f);
    EXPECT_FLOAT_EQ(glow_param.extract_scale, (r.extract_scale - 4.0f) * c.f + 4.0f);
    EXPECT_EQ(glow_param.tap_offset, r.tap_offset) << "the other words are the row's";
  }
  evwork_car[0].place.cslen = int16_t(h);
  CtrlGlowColor();
  EXPECT_FLOAT_EQ(glow_param.tint_gain, 4.0f);
  EXPECT_FLOAT_EQ(glow_param.extract_scale, 4.0f);
}

TEST_F(GlowColor, AttractAndHeartModeRaiseTheirStagesGlow) {
  EnterMode(MODE_ADVERTISE);
  evwork_car[0].place.stage = 2;  // unique 21
  CtrlGlowColor();
  EXPECT_FLOAT_EQ(glow_param.extract_scale, stage_glow_param[21].extract_scale + 50.0f);
  evwork_car[0].place.stage = 3;  // unique 28
  CtrlGlowColor();
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(glow_param.tint[i], stage_glow_param[28].tint[i] + 0.5f);
  // Unique 33 takes row 3, and nothing of the attract's changes.
  evwork_car[0].place.stage = 4;
  CtrlGlowColor();
  ExpectRow(3, "attract, unique 33");

  EnterMode(MODE_GAME);
  SetGameMode(2);
  evwork_car[0].place.stage = 2;
  CtrlGlowColor();
  EXPECT_FLOAT_EQ(glow_param.extract_scale, stage_glow_param[21].extract_scale + 30.0f);
  evwork_car[0].place.stage = 3;
  CtrlGlowColor();
  ExpectRow(28, "heart mode, unique 28");
  SetGameMode(1);
  evwork_car[0].place.stage = 2;
  CtrlGlowColor();
  ExpectRow(21, "main game");
}

TEST_F(GlowColor, TheEndingTakesItsEndStagesRow) {
  EnterMode(MODE_ENDING);
  evwork_car[0].place.road = 1;  // the car's road does not count in the ending
  const int rows[][2] = {{5, 29}, {6, 25}, {7, 27}, {8, 28}, {9, 26}, {4, 15}, {-1, 15}, {10, 15}};
  for (const auto& c : rows) {
    SetEndingForTest(16, c[0], 0);
    CtrlGlowColor();
    ExpectRow(c[1], "ending " + std::to_string(c[0]));
  }
}

TEST_F(GlowColor, AlphaWordsAreAQuarterOfTheirWords) {
  evwork_car[0].place.stage = 3;  // unique 28: w0 1.7969, w1 1.2031
  CtrlGlowColor();
  EXPECT_FLOAT_EQ(GetGrowParamAlpha(0), 0.25f * 1.7969f);
  EXPECT_FLOAT_EQ(GetGrowParamAlpha(1), 0.25f * 1.2031f);
  EXPECT_FLOAT_EQ(GetGrowParamAlpha(10), 1.0f) << "the pass count is a whole number (4)";
  EXPECT_EQ(GetGrowParamAlpha(17), 0.0f);
  EXPECT_EQ(GetGrowParamAlpha(-1), 0.0f);
}

// ---------------------------------------------------------------------------------------------
// On the screen
// ---------------------------------------------------------------------------------------------

class GlowPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    pending::ResetForTest();
    ASSERT_TRUE(host_.Start()) << host_.why();
    ASSERT_TRUE(scene_.Load()) << host_.why();
    ASSERT_TRUE(GetGlowFilterState().usable) << "the glow programs did not load";
    scene_.SetSquares({{0, 0, 0}});
  }
  void TearDown() override {
    host_.Stop();
    pending::ResetForTest();
  }
  // Grey level of the pixel `d` world units to the right of the square's centre.
  int Right(float d) const {
    int x = 0, y = 0;
    EXPECT_TRUE(host_.Project({d, 0, 0}, &x, &y));
    const Rgb c = host_.Pixel(x, y);
    return (c.r + c.g + c.b) / 3;
  }
  std::vector<int> Profile() const {
    std::vector<int> v;
    for (float d : kAt) v.push_back(Right(d));
    return v;
  }
  static std::string Say(const std::vector<int>& v) {
    std::string s;
    for (int x : v) s += std::to_string(x) + " ";
    return s;
  }
  // The centre, just outside the square's edge (at 1), further out, and far away.
  static constexpr float kAt[4] = {0.0f, 1.4f, 2.2f, 10.0f};
  SceneHost host_;
  GlowScene scene_{host_};
};

TEST_F(GlowPicture, ABrightSquareGainsAHaloThatFadesWhileTheDarkStaysDark) {
  host_.RunFrames(2);
  const std::vector<int> off = Profile();
  const std::string before = host_.SavePicture("glow_off.ppm");
  ASSERT_GT(off[0], 240) << "the square: " << Say(off) << "(" << before << ")";
  ASSERT_LT(off[1], 35) << "the ground beside it: " << Say(off) << "(" << before << ")";

  scene_.StartGlow();  // stage of unique 0: five blur passes
  host_.RunFrames(2);
  const std::vector<int> on = Profile();
  const std::string after = host_.SavePicture("glow_on.ppm");
  EXPECT_GT(on[0], 240) << Say(on) << "(" << after << ")";
  EXPECT_GT(on[1], off[1] + 40) << "a halo beside the square: " << Say(off) << "-> " << Say(on) << "(" << after << ")";
  EXPECT_GT(on[2], off[2] + 5) << "fainter further out: " << Say(on) << "(" << after << ")";
  EXPECT_GT(on[1], on[2]) << "fading with distance: " << Say(on);
  EXPECT_NEAR(on[3], off[3], 3) << "the dark ground far away stays dark: " << Say(on) << "(" << after << ")";
  const GlowFilterState s = GetGlowFilterState();
  EXPECT_EQ(s.clear_acc_buffer, 0) << "the accumulation image is cleared once and then left";
  EXPECT_EQ(s.latest, s.step3[1]) << "five passes end in the second image";
}

TEST_F(GlowPicture, AStageWithoutGlowAndARowWithoutBlurPasses) {
  host_.RunFrames(2);
  const std::vector<int> off = Profile();
  scene_.Stage(7);
  scene_.StartGlow();
  host_.RunFrames(2);
  const std::vector<int> seven = Profile();
  for (size_t i = 0; i < off.size(); ++i)
    EXPECT_NEAR(seven[i], off[i], 2) << "row 7 has no glow: " << Say(off) << "-> " << Say(seven);

  // A row of one pass count: extracted and drawn without spreading.
  EventCloseImmediate(EV_PART_EFC);
  host_.RunTask(EV_PART_EFC, {nullptr, nullptr, nullptr, nullptr, nullptr}, 0);
  glow_param = stage_glow_param[0];
  glow_param.blur_count = 1;
  host_.RunFrames(1);
  const GlowFilterState s = GetGlowFilterState();
  EXPECT_EQ(s.latest, s.step3[0]);
  const std::vector<int> unspread = Profile();
  EXPECT_LT(unspread[2], off[2] + 10) << "no spread without passes: " << Say(unspread) << "("
                                      << host_.SavePicture("glow_unspread.ppm") << ")";
}

TEST_F(GlowPicture, TheExtractsConstantsGoToTheExtractProgramAfterItIsBound) {
  scene_.StartGlow();  // unique 0: w2 -1, weights (1, 1, 1), gain 1, tint (0.98635, 0.98635, 0.9727)
  // From the glow's start: a later frame leaves out constants the program already holds.
  nvglClearCallLog();
  nvglRecord(true);
  host_.RunFrames(2);
  nvglRecord(false);
  const std::vector<std::string>& log = nvglCallLog();
  const std::string bind = "glBindProgramNV(0x8870, " + std::to_string(filterFpHandleTbl[0]) + ")";
  size_t at = 0;
  while (at < log.size() && log[at] != bind) ++at;
  ASSERT_LT(at, log.size()) << "the extract program was never bound";
  char want[3][160];
  std::snprintf(want[0], sizeof want[0], "glProgramLocalParameter4fARB(0x8804, 4, %g, %g, %g, %g)", 0.375f, 0.375f,
                0.375f, 1.0f);
  const float n = 0.5f + 0.57735026f / 2;
  std::snprintf(want[1], sizeof want[1], "glProgramLocalParameter4fARB(0x8804, 5, %g, %g, %g, %g)", n, n, n, 1.0f);
  std::snprintf(want[2], sizeof want[2], "glProgramLocalParameter4fARB(0x8804, 6, %g, %g, %g, %g)", 0.25f * 0.98635f,
                0.25f * 0.98635f, 0.25f * 0.9727f, 0.0f);
  // Between this bind and the next one: its three constants in order.
  std::vector<std::string> set;
  for (size_t i = at + 1; i < log.size() && log[i].rfind("glBindProgramNV(0x8870", 0) != 0; ++i)
    if (log[i].rfind("glProgramLocalParameter4fARB", 0) == 0) set.push_back(log[i]);
  ASSERT_EQ(set.size(), 3u) << "constants of the extract program";
  for (int k = 0; k < 3; ++k) EXPECT_EQ(set[size_t(k)], want[k]);
}

TEST_F(GlowPicture, AMissingProgramFileTurnsTheFilterOffAndSaysWhichOne) {
  // A shader folder without the blur program.
  TempDir shaders;
  for (int i : {0, 2, 3}) {
    std::ifstream in(filterFpFilenameTbl[i]);
    std::stringstream text;
    text << in.rdbuf();
    shaders.Write(filterFpFilenameTbl[i] + 2, text.str());
  }
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(shaders.path().c_str()), 0);
  testing::internal::CaptureStdout();
  InitFilter();
  const std::string said = testing::internal::GetCapturedStdout();
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_NE(said.find("[./shader/fs/ps_glow_burring.fp]"), std::string::npos) << said;
  EXPECT_EQ(said.find("ps_glow_extract"), std::string::npos) << said;
  EXPECT_FALSE(GetGlowFilterState().usable);

  host_.RunFrames(2);
  const std::vector<int> off = Profile();
  scene_.StartGlow();
  host_.RunFrames(2);
  const std::vector<int> on = Profile();
  EXPECT_NEAR(on[1], off[1], 2) << "no glow: " << Say(off) << "-> " << Say(on);
  InitFilter();
  EXPECT_TRUE(GetGlowFilterState().usable) << "the programs are back";
}

}  // namespace
