// The model viewer test in this process over the model-test tree (sets 0, 1 and the course set;
// every other set absent), driven through the simulated cabinet's switches: the camera's switches,
// the set stepping with its wrap and the absent-set line, single-object mode, the combinations it
// collects and the table file it writes. Its pictures are the runner's (tests/e2e).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "debug/test_programs.h"
#include "platform/kit/adxf.h"
#include "render/draw_queue.h"
#include "render/dx_matrix.h"
#include "render/xmtset.h"
#include "sprite/sprite.h"
#include "testsupport/cabinet_io.h"
#include "testsupport/gl_env.h"
#include "testsupport/model_test_tree.h"
#include "testsupport/plcar_xmt_writer.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"

namespace {

const char kAbsentLine[] = "$$$$$ ファイルが存在しない $$$$$\n";
const char kLoadLine[] = "-------------------------------------\n";

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> b = testsupport::ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

// ---- the table file ------------------------------------------------------------------------------

// Runs in a folder of its own, where "vs_table.txt" is written.
class CombineTable : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    s_combine_table.clear();
  }
  void TearDown() override {
    s_combine_table.clear();
    EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
  }
  testsupport::TempDir dir_;
  std::string old_cwd_;
};

TEST_F(CombineTable, LinesOfFieldNamesInAscendingOrderUnnamedValuesAsNumbersNoFileNoWrite) {
  {  // two codes, written in ascending order
    s_combine_table = {0x08000208u, 0x00000208u};
    ASSERT_EQ(outputCbCode(), 1);
    EXPECT_EQ(ReadText(dir_.File("vs_table.txt")),
              "VsCombine combine_table[] = {\n"
              "\t{ VSUPO_BASIS, VSUDI_VERTEX, VSULT_DOUBLE_LAMBERT, VSUTC_INDEX0, VSUTT_NULL, VSUTC_NULL, VSUTT_NULL, "
              "VSUTC_NULL, VSUTT_NULL, VSUE3_NULL },\n"
              "\t{ VSUPO_BASIS, VSUDI_VERTEX, VSULT_DOUBLE_LAMBERT, VSUTC_INDEX0, VSUTT_NULL, VSUTC_NULL, VSUTT_NULL, "
              "VSUTC_NULL, VSUTT_NULL, VSUE3_RENDERSHADOW },\n"
              "};\n\n");
  }
  {  // the empty table
    s_combine_table.clear();
    ASSERT_EQ(outputCbCode(), 1);
    EXPECT_EQ(ReadText(dir_.File("vs_table.txt")), "VsCombine combine_table[] = {\n};\n\n");

    // Each field at a value beyond its names: written as the number, nothing read past the list.
    struct Case {
      VsComboUnits units;
      const char* line;
    };
    const Case cases[] = {
        {{5, 0, 0, {0, 0, 14}, {0, 0, 0}, 0},
         "\t{ 5, VSUDI_MATERIAL, VSULT_DOUBLE_LAMBERT, VSUTC_NULL, VSUTT_NULL, VSUTC_NULL, VSUTT_NULL, 14, VSUTT_NULL, "
         "VSUE3_NULL },\n"},
        {{7, 3, 15, {14, 13, 0}, {3, 0, 0}, 3},
         "\t{ 7, 3, 15, 14, VSUTT_COUNT4, 13, VSUTT_NULL, VSUTC_NULL, VSUTT_NULL, 3 },\n"},
        {{4, 2, 8, {12, 0, 0}, {0, 0, 0}, 2},
         "\t{ VSUPO_BLEND4, VSUDI_TWEENING, 8, VSUTC_FRESNEL, VSUTT_NULL, VSUTC_NULL, VSUTT_NULL, VSUTC_NULL, "
         "VSUTT_NULL, VSUE3_HEADLIGHT },\n"},
    };
    for (const Case& c : cases) {
      s_combine_table = {vsPackCombine(c.units)};
      ASSERT_EQ(outputCbCode(), 1);
      EXPECT_EQ(ReadText(dir_.File("vs_table.txt")),
                std::string("VsCombine combine_table[] = {\n") + c.line + "};\n\n");
    }
  }
  {  // a folder in the file's place: nothing written
    ASSERT_EQ(std::remove("vs_table.txt"), 0);
    ASSERT_EQ(mkdir("vs_table.txt", 0755), 0);
    s_combine_table = {0x208u};
    EXPECT_EQ(outputCbCode(), 0);
  }
}

// ---- the viewer ----------------------------------------------------------------------------------

class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    ASSERT_TRUE(testsupport::WriteModelTestTree(dir_.path()));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    testsupport::StartLoader(dir_.path());
    mxInitMatrix();
    InitVisibilityTest();
    FileLoadSetNoTimeLimitBgFlag(1);
    InitXmtset();
    init_sprite();
    ASSERT_TRUE(io_.Start(1, false));
    started_ = true;
    testprog::ResetViewer();
    ASSERT_EQ(testViewer_init(), 0);
    ASSERT_TRUE(Settle());
  }
  void TearDown() override {
    if (!started_) return;
    testViewer_exit();
    testprog::ResetViewer();
    io_.Stop();
    finish_sprite();
    FileLoadSetNoTimeLimitBgFlag(0);
    testsupport::StopLoader();
    EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
  }
  // One frame of the viewer with the switches `sw` held.
  int Frame(uint32_t sw = 0) {
    io_.SetControls(0, 0, 0, sw);
    testsupport::CabinetIoSettle();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetFrameStartCpuTime();
    return testViewer_main();
  }
  int Press(uint32_t sw) {
    const int r = Frame(sw);
    return r | Frame(0);
  }
  // Frames until the shown set is loaded (false when it is not within the limit).
  bool Settle(int limit = 400) {
    for (int i = 0; i < limit; ++i) {
      Frame(0);
      const testprog::ViewerState& v = testprog::Viewer();
      if (!v.chgMdlFlag && LoadXmtsetObjectRequestIsDoneAll() && GetXmtLoadCondition(v.xmtKind) == 1) return true;
    }
    return false;
  }

  testsupport::TempDir dir_;
  testsupport::CabinetIo io_;
  std::string old_cwd_;
  bool started_ = false;
};

TEST_F(Viewer, HeldSwitchesMoveTheCameraEveryFrameAndStartResetsAllButTheDistance) {
  testprog::ViewerState& v = testprog::Viewer();
  EXPECT_EQ(v.xmtKind, 0);
  EXPECT_FLOAT_EQ(v.cam.elevation, 0.2f);
  EXPECT_FLOAT_EQ(v.cam.distance, 5.0f);
  EXPECT_FLOAT_EQ(v.cam.fov, 40.0f);
  EXPECT_EQ(v.pauseFlag, 1);

  // Switch, and the change of one frame held: elevation, azimuth, distance, look y, field of view.
  struct Case {
    uint32_t sw;
    float de, da, dd, dy, dfov;
  };
  const float s = 0.06283186f, f = 0.03141593f;
  const Case cases[] = {
      {SW_P1_DOWN, -s, 0, 0, 0, 0},   {SW_P1_UP, s, 0, 0, 0, 0},       {SW_P1_RIGHT, 0, -s, 0, 0, 0},
      {SW_P1_LEFT, 0, s, 0, 0, 0},    {SW_P1_PUSH3, 0, 0, -0.5f, 0, 0}, {SW_P1_PUSH4, 0, 0, 0.5f, 0, 0},
      {SW_P1_PUSH5, 0, 0, 0, 0.1f, 0}, {SW_P1_PUSH6, 0, 0, 0, -0.1f, 0}, {SW_P2_PUSH1, 0, 0, 0, -0.5f, 0},
      {SW_P2_PUSH2, 0, 0, 0, 0.5f, 0}, {SW_P2_RIGHT, 0, -f, 0, 0, 0},    {SW_P2_LEFT, 0, f, 0, 0, 0},
      {SW_P2_PUSH6, 0, 0, 0, 0, 0.2f}, {SW_P2_PUSH3, 0, 0, 0, 0, -0.2f},
  };
  for (const Case& c : cases) {
    const testprog::ViewerCamera before = v.cam;
    Frame(c.sw);
    Frame(c.sw);
    EXPECT_NEAR(v.cam.elevation - before.elevation, 2 * c.de, 1e-5f) << std::hex << c.sw;
    EXPECT_NEAR(v.cam.azimuth - before.azimuth, 2 * c.da, 1e-5f) << std::hex << c.sw;
    EXPECT_NEAR(v.cam.distance - before.distance, 2 * c.dd, 1e-5f) << std::hex << c.sw;
    EXPECT_NEAR(v.cam.look.y - before.look.y, 2 * c.dy, 1e-5f) << std::hex << c.sw;
    EXPECT_NEAR(v.cam.fov - before.fov, 2 * c.dfov, 1e-4f) << std::hex << c.sw;
  }
  Frame(0);

  // Player 1 push 7: one unit along the line of sight each frame.
  v.cam.elevation = 0.3f;
  v.cam.azimuth = 0.5f;
  v.cam.look = {1, 2, 3};
  Frame(SW_P1_PUSH7);
  EXPECT_NEAR(v.cam.look.x, 1 - std::sin(0.5f) * std::cos(0.3f), 1e-5f);
  EXPECT_NEAR(v.cam.look.y, 2 - std::sin(0.3f), 1e-5f);
  EXPECT_NEAR(v.cam.look.z, 3 - std::cos(0.5f) * std::cos(0.3f), 1e-5f);
  Frame(0);

  // The field of view stops at 90 and at 15.
  v.cam.fov = 89.9f;
  Frame(SW_P2_PUSH6);
  EXPECT_FLOAT_EQ(v.cam.fov, 90.0f);
  Frame(SW_P2_PUSH6);
  EXPECT_FLOAT_EQ(v.cam.fov, 90.0f);
  v.cam.fov = 15.1f;
  Frame(SW_P2_PUSH3);
  EXPECT_FLOAT_EQ(v.cam.fov, 15.0f);
  Frame(SW_P2_PUSH3);
  EXPECT_FLOAT_EQ(v.cam.fov, 15.0f);
  Frame(0);

  for (uint32_t start : {SW_P1_START, SW_P2_START}) {
    v.cam = {1.0f, 2.0f, 3.0f, {4, 5, 6}, 9.0f, 70.0f};
    Press(start);
    EXPECT_FLOAT_EQ(v.cam.elevation, 0.2f) << start;
    EXPECT_FLOAT_EQ(v.cam.azimuth, 0.0f) << start;
    EXPECT_FLOAT_EQ(v.cam.third, 0.0f) << start;
    EXPECT_FLOAT_EQ(v.cam.look.x, 0.0f) << start;
    EXPECT_FLOAT_EQ(v.cam.look.y, 1.0f) << start;
    EXPECT_FLOAT_EQ(v.cam.look.z, 0.0f) << start;
    EXPECT_FLOAT_EQ(v.cam.fov, 40.0f) << start;
    EXPECT_FLOAT_EQ(v.cam.distance, 9.0f) << start;
  }
  // A pressed switch acts in the frame it goes down, not while it is held.
  Frame(SW_P1_START);
  v.cam.fov = 70.0f;
  Frame(SW_P1_START);
  EXPECT_FLOAT_EQ(v.cam.fov, 70.0f);
}

TEST_F(Viewer, SetsStepWithWrapAbsentAndBrokenSetsArePassedOverAndCollectedSetsWalkOnlyTheirLists) {
  {  // stepping, the absent set and what was collected
    testprog::ViewerState& v = testprog::Viewer();
    // The first set is not collected: nothing asked for it.
    EXPECT_TRUE(s_combine_table.empty());

    testing::internal::CaptureStdout();
    Press(SW_P1_PUSH2);
    EXPECT_EQ(v.xmtKind, 1);
    ASSERT_TRUE(Settle());
    // From set 0 back to 329, which is absent: one line, then on to set 0.
    Press(SW_P1_PUSH1);
    Press(SW_P1_PUSH1);
    ASSERT_TRUE(Settle());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(v.xmtKind, 0);
    EXPECT_EQ(Occurrences(out, kAbsentLine), 1) << out;
    EXPECT_EQ(Occurrences(out, kLoadLine), 4) << out;  // 1, 0, 329, 0
    EXPECT_EQ(GetXmtLoadCondition(1), 0);            // the old set went

    // Sets 1 and 0 were collected (0 after the absent set asked for it).
    std::set<uint32_t> want = testsupport::ModelSetCombinations(testsupport::ModelTestCommonSet());
    const std::set<uint32_t> car = testsupport::ModelSetCombinations(testsupport::PlCarModelSet(0));
    want.insert(car.begin(), car.end());
    EXPECT_EQ(s_combine_table, want);

    // From 329 the next set is 0.
    v.xmtKind = 329;
    Press(SW_P1_PUSH2);
    EXPECT_EQ(v.xmtKind, 0);
  }
  {  // a set whose file is there but broken does not load: it counts as absent
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{'p', 'x', '2', ' ', '9', '9', ' ', 0x1F, 0x8B, 8, 0}, std::vector<uint8_t>(20, 0xFF)}) {
      dir_.Write(GetXmtFileName(329), bytes);
      testing::internal::CaptureStdout();
      Press(SW_P1_PUSH1);
      ASSERT_TRUE(Settle());
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(testprog::Viewer().xmtKind, 0);
      EXPECT_EQ(Occurrences(out, kAbsentLine), 1) << out;
    }
  }
  {  // the walk itself
    s_combine_table.clear();
    EXPECT_EQ(analyzeXmtSet(2), 0);    // absent
    EXPECT_EQ(analyzeXmtSet(-1), 0);   // no such set
    EXPECT_EQ(analyzeXmtSet(330), 0);
    EXPECT_TRUE(s_combine_table.empty());
    EXPECT_EQ(analyzeXmtSet(0), 1);
    EXPECT_EQ(s_combine_table, testsupport::ModelSetCombinations(testsupport::ModelTestCommonSet()));
  }
}

TEST_F(Viewer, SingleObjectModeWrapsThroughTheObjectsAndPlayer2Push7WritesTheTableAndEnds) {
  {  // player 2 push 4, down and up on set 0's three objects
    testprog::ViewerState& v = testprog::Viewer();
    ASSERT_EQ(GetXmtset(0)->object_count, 3);
    Press(SW_P2_PUSH4);
    EXPECT_EQ(v.partsFlag, 1);
    EXPECT_EQ(v.partsNo, 0);
    std::vector<int32_t> seen;
    for (int i = 0; i < 4; ++i) {
      Press(SW_P2_DOWN);
      seen.push_back(v.partsNo);
    }
    Press(SW_P2_UP);
    seen.push_back(v.partsNo);
    Press(SW_P2_UP);
    seen.push_back(v.partsNo);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 0, 1, 0, 2}));
    // An object number beyond the set is never drawn (the address sanitizer watches).
    v.partsNo = 7;
    Frame(0);
    Press(SW_P2_PUSH4);
    EXPECT_EQ(v.partsFlag, 0);
    EXPECT_EQ(v.partsNo, 0);
  }
  {  // on set 1 (the only one collected), player 2 push 7
    Press(SW_P1_PUSH2);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Frame(0), 0);
    EXPECT_EQ(Frame(SW_P2_PUSH7), 1);
    const std::string text = ReadText(dir_.File("vs_table.txt"));
    const std::set<uint32_t> want = testsupport::ModelSetCombinations(testsupport::PlCarModelSet(0));
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(Occurrences(text, "\t{ "), int(want.size())) << text;

    // Without a file to write to the test still ends.
    ASSERT_EQ(std::remove("vs_table.txt"), 0);
    ASSERT_EQ(mkdir("vs_table.txt", 0755), 0);
    Frame(0);
    testprog::Viewer().end = 0;
    EXPECT_EQ(Frame(SW_P2_PUSH7), 1);
  }
}

}  // namespace
