// The game's test programs through their runner (`racer_test`) on the headless display: the
// teapot's picture and its ends, the movie test over the sample tree's four movies and with no
// player to be had, the sprite-animation browser's pictures on the sample tree, the model viewer
// over the model-test tree, and the runner's answers to names it does not know.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/racer_run.h"
#include "render/dx_math.h"
#include "render/vs_combo.h"
#include "testsupport/boot_tree.h"
#include "testsupport/colour_near.h"
#include "testsupport/model_test_tree.h"
#include "testsupport/plcar_xmt_writer.h"
#include "testsupport/movie_writer.h"
#include "testsupport/ppm_reader.h"
#include "testsupport/temp_dir.h"
#include "testsupport/test_program_run.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

using testsupport::CountPixels;
using testsupport::PpmImage;
using testsupport::RunTestProgram;
using testsupport::TestProgramOptions;
using testsupport::TestProgramRun;

const std::string kRunner = std::string(RACER_BIN_DIR) + "/racer_test";

bool Near(const uint8_t* p, uint32_t rgb, int tolerance) {
  return testsupport::ColourNear(p, rgb, tolerance);
}

// Pixels that differ between two pictures of the same size.
int Differing(const PpmImage& a, const PpmImage& b) {
  if (a.w != b.w || a.h != b.h) return -1;
  int n = 0;
  for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
    n += (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) ? 1 : 0;
  return n;
}

bool SanitizerQuiet(const std::string& out) {
  return out.find("AddressSanitizer") == std::string::npos && out.find("LeakSanitizer") == std::string::npos &&
         out.find("runtime error:") == std::string::npos;
}

// The game's clear colour (0.2, 0.4, 0.6).
bool ClearColour(const uint8_t* p) { return Near(p, 0x336699, 2); }

TEST(TestProgramsE2E, TeapotTurnsLitInTheMiddleAndEndsOnPush7) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  TestProgramOptions opt;
  opt.frames = 61;
  opt.shots = {30, 60};
  TestProgramRun r = RunTestProgram(kRunner, "testTemplete", dir, opt);
  ASSERT_EQ(r.run.status, 0) << r.run.out;
  EXPECT_NE(r.run.out.find("racer_test: testTemplete stopped after 61 frames\n"), std::string::npos) << r.run.out;
  EXPECT_TRUE(SanitizerQuiet(r.run.out)) << r.run.out;
  ASSERT_EQ(r.shots.size(), 2u);
  for (const PpmImage& pic : r.shots) {
    ASSERT_GT(pic.w, 0);
    const int cx = pic.w / 2, cy = pic.h / 2;
    // The teapot covers the middle; the corners show the clear colour.
    EXPECT_EQ(CountPixels(pic, cx - 20, cy - 20, cx + 20, cy + 20, ClearColour), 0) << pic.frame;
    EXPECT_EQ(CountPixels(pic, 0, 0, 20, 20, ClearColour), 400) << pic.frame;
    EXPECT_EQ(CountPixels(pic, pic.w - 20, pic.h - 20, pic.w, pic.h, ClearColour), 400) << pic.frame;
  }
  EXPECT_EQ(r.shots[0].frame, 30);
  EXPECT_EQ(r.shots[1].frame, 60);
  EXPECT_GT(Differing(r.shots[0], r.shots[1]), 1000);  // it turned

  testsupport::TempDir dir2;
  opt = TestProgramOptions{};
  opt.input_script = "0-39 0\n40 0x4000\n";
  r = RunTestProgram(kRunner, "testTemplete", dir2, opt);
  ASSERT_EQ(r.run.status, 0) << r.run.out;
  EXPECT_NE(r.run.out.find("racer_test: testTemplete ended in frame 40\n"), std::string::npos) << r.run.out;
}

TEST(TestProgramsE2E, UnknownNameAnswers1) {
  testsupport::TempDir dir;
  testsupport::ProgramRun r =
      testsupport::RunProgram(kRunner, {"no_such_test"}, {}, dir.File("out.log"), WholeProgramTimeLeftMs());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("racer_test: no test program named no_such_test\n"), std::string::npos) << r.out;
  r = testsupport::RunProgram(kRunner, {"testTemplete", "0"}, {}, dir.File("out2.log"), WholeProgramTimeLeftMs());
  EXPECT_EQ(r.status, 2) << r.out;
}

TEST(TestProgramsE2E, MovieTestShowsTheFourMoviesInTurnAndFailsCleanlyWithoutAPlayer) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  // Each movie lasts 3 seconds (180 frames); a picture in the middle of each.
  TestProgramOptions opt;
  opt.frames = 700;
  opt.shots = {90, 280, 470, 660};
  opt.data_dir = data;
  TestProgramRun r = RunTestProgram(kRunner, "wd_test", dir, opt);
  ASSERT_EQ(r.run.status, 0) << r.run.out;
  EXPECT_NE(r.run.out.find("racer_test: wd_test stopped after 700 frames\n"), std::string::npos) << r.run.out;
  EXPECT_TRUE(SanitizerQuiet(r.run.out)) << r.run.out;
  const std::vector<std::string>& files = testsupport::SampleMovieFiles();
  const char* const order[] = {"data/auth_tit_sky01.sfd", "data/auth_tit_sky02.sfd", "data/em_east_hunka.sfd",
                               "data/em_flor_shut.sfd"};
  ASSERT_EQ(r.shots.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const PpmImage& pic = r.shots[size_t(i)];
    ASSERT_GT(pic.w, 0) << i;
    bool listed = false;
    for (const std::string& f : files) listed = listed || f == order[i];
    ASSERT_TRUE(listed) << order[i];
    // Halfway through its second second, the movie's second colour fills its lower-left corner.
    const uint32_t colour = testsupport::MovieFrameColour(testsupport::SampleMovieSpec(order[i]), 45);
    auto movie = [colour](const uint8_t* p) { return Near(p, colour, 40); };
    EXPECT_GT(CountPixels(pic, 10, pic.h - 40, 200, pic.h - 5, movie), 6000) << order[i];
    for (int j = 0; j < i; ++j) EXPECT_GT(Differing(r.shots[size_t(j)], pic), 1000) << j << " " << i;
  }

  // No player to be had: init answers 1, the runner names the test and ends with 1, cleanly.
  testsupport::TempDir dir2;
  opt = TestProgramOptions{};
  opt.frames = 10;
  opt.data_dir = data;
  opt.env = {"RACER_TEST_KIT_FAULT=create"};
  r = RunTestProgram(kRunner, "wd_test", dir2, opt);
  EXPECT_EQ(r.run.status, 1) << r.run.out;
  EXPECT_NE(r.run.out.find("racer_test: wd_test did not start (its init answered 1)\n"), std::string::npos)
      << r.run.out;
  EXPECT_EQ(r.run.out.find("racer_test: wd_test running"), std::string::npos) << r.run.out;
  EXPECT_TRUE(SanitizerQuiet(r.run.out)) << r.run.out;
}

TEST(TestProgramsE2E, AnimationBrowserShowsTheSampleTreesPicturesAndEndsOnPush7) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  TestProgramOptions opt;
  // Loading takes some frames: push 1 (next entry) at 300, push 7 at 500.
  opt.input_script = "300 0x100\n500 0x4000\n";
  opt.shots = {280, 480};
  opt.frames = 1000;
  opt.data_dir = data;
  TestProgramRun r = RunTestProgram(kRunner, "test2DAuth", dir, opt);
  ASSERT_EQ(r.run.status, 0) << r.run.out;
  EXPECT_NE(r.run.out.find("racer_test: test2DAuth ended in frame 500\n"), std::string::npos) << r.run.out;
  EXPECT_NE(r.run.out.find("-------------------------------------\n"), std::string::npos) << r.run.out;
  EXPECT_EQ(e2e::LoaderComplaint(r.run.out), "");
  EXPECT_TRUE(SanitizerQuiet(r.run.out)) << r.run.out;
  ASSERT_EQ(r.shots.size(), 2u);
  const uint32_t c32 = testsupport::BootSetColour(32, 0) & 0xFFFFFF, c33 = testsupport::BootSetColour(33, 0) & 0xFFFFFF;
  // The label textures keep fewer bits a channel than the colour word.
  auto of32 = [c32](const uint8_t* p) { return Near(p, c32, 12); };
  auto of33 = [c33](const uint8_t* p) { return Near(p, c33, 12); };
  const PpmImage& first = r.shots[0];
  const PpmImage& second = r.shots[1];
  ASSERT_GT(first.w, 0);
  ASSERT_GT(second.w, 0);
  EXPECT_GT(CountPixels(first, 0, 0, first.w, first.h, of32), 3000);
  EXPECT_EQ(CountPixels(first, 0, 0, first.w, first.h, of33), 0);
  EXPECT_GT(CountPixels(second, 0, 0, second.w, second.h, of33), 3000);
  EXPECT_EQ(CountPixels(second, 0, 0, second.w, second.h, of32), 0);
}

// Where the viewer's start camera (look point (0, 1, 0), distance 5, elevation 0.2, field of view
// 40 degrees, aspect 1.6666666) puts a world point in a picture (y downwards).
void ViewerPixel(const PpmImage& pic, const _D3DVECTOR3& p, int* x, int* y) {
  const _D3DVECTOR3 look = {0, 1, 0}, up = {0, 1, 0};
  const _D3DVECTOR3 eye = {0, 1 + 5 * std::sin(0.2f), 5 * std::cos(0.2f)};
  _D3DMATRIX view, proj;
  D3DXMatrixLookAtRH(&view, &eye, &look, &up);
  D3DXMatrixPerspectiveFovRH(&proj, 40.0f * float(M_PI) / 180.0f, 1.6666666f, 1.0f, 2000.0f);
  _D3DVECTOR3 v, c;
  D3DXVec3TransformCoord(&v, &p, &view);
  D3DXVec3TransformCoord(&c, &v, &proj);
  *x = int((c.x + 1) * 0.5f * float(pic.w));
  *y = int((1 - c.y) * 0.5f * float(pic.h));
}

// Pixels near a point that are not the clear colour.
int DrawnNear(const PpmImage& pic, int x, int y) { return 25 - CountPixels(pic, x - 2, y - 2, x + 3, y + 3, ClearColour); }

TEST(TestProgramsE2E, ModelViewerShowsTheSetsStepsPastAnAbsentOneAndWritesItsTable) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = dir.path() + "/tree";
  ASSERT_TRUE(testsupport::WriteModelTestTree(data));
  ASSERT_EQ(symlink(RACER_BUILD_DIR "/shader", (data + "/shader").c_str()), 0);
  TestProgramOptions opt;
  // Sets load in the background as the kit's reads arrive, so each is given a few hundred frames:
  // push 1 at 260 (set 0 to 329, absent, on to 0), push 2 at 320 (set 1, the car), player 2 push 7
  // at 720 (the table, the end).
  opt.input_script = "260 0x100\n320 0x200\n720 0x2000000\n";
  opt.shots = {250, 710};
  opt.frames = 900;
  opt.data_dir = data;
  TestProgramRun r = RunTestProgram(kRunner, "testViewer", dir, opt);
  ASSERT_EQ(r.run.status, 0) << r.run.out;
  EXPECT_NE(r.run.out.find("racer_test: testViewer ended in frame 720\n"), std::string::npos) << r.run.out;
  EXPECT_TRUE(SanitizerQuiet(r.run.out)) << r.run.out;
  auto count = [&](const std::string& what) {
    int n = 0;
    for (size_t at = r.run.out.find(what); at != std::string::npos; at = r.run.out.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("$$$$$ \xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x81\x8C\xE5\xAD\x98"
                  "\xE5\x9C\xA8\xE3\x81\x97\xE3\x81\xAA\xE3\x81\x84 $$$$$\n"),
            1)
      << r.run.out;
  EXPECT_EQ(count("\n-------------------------------------\n"), 4) << r.run.out;  // 0, 329, 0, 1

  // Set 0: its three boxes where the camera puts them; set 1: the car's body in the middle.
  ASSERT_EQ(r.shots.size(), 2u);
  const PpmImage& boxes = r.shots[0];
  const PpmImage& car = r.shots[1];
  ASSERT_GT(boxes.w, 0);
  ASSERT_GT(car.w, 0);
  for (float bx : {-1.5f, 0.0f, 1.5f}) {
    int x, y;
    ViewerPixel(boxes, {bx, 1.0f, 0.0f}, &x, &y);
    EXPECT_EQ(DrawnNear(boxes, x, y), 25) << bx;
  }
  int x, y;
  ViewerPixel(boxes, {-0.75f, 1.0f, 0.0f}, &x, &y);  // between the boxes
  EXPECT_EQ(DrawnNear(boxes, x, y), 0);
  ViewerPixel(car, {0.0f, 0.7f, 0.0f}, &x, &y);
  EXPECT_EQ(DrawnNear(car, x, y), 25) << x << " " << y;
  EXPECT_GT(Differing(boxes, car), 1000);
  // The body is lit by the viewer's light: its paint's grey, not black.
  const testsupport::PlCarRgb paint = testsupport::PlCarPaint(0);
  const int lit = CountPixels(car, x - 2, y - 2, x + 3, y + 3, [&](const uint8_t* p) {
    return std::abs(p[0] - p[1]) <= 4 && std::abs(p[1] - p[2]) <= 4 && p[0] >= paint.r / 2 && p[0] <= paint.r * 3 / 2;
  });
  EXPECT_EQ(lit, 25) << "body at " << x << " " << y << ": " << int(car.At(x, y)[0]);
  // Every pair's program is one of its own.
  EXPECT_EQ(r.run.out.find("NOT FOUND VERTEXSHADER"), std::string::npos) << r.run.out;

  // The table holds the combinations of sets 0 and 1 (set 0 was collected when the absent set
  // moved on to it; the first set shown is not).
  std::set<uint32_t> codes = testsupport::ModelSetCombinations(testsupport::ModelTestCommonSet());
  for (uint32_t c : testsupport::ModelSetCombinations(testsupport::PlCarModelSet(0))) codes.insert(c);
  std::string want = "VsCombine combine_table[] = {\n";
  for (uint32_t c : codes) {
    char line[512];
    want += std::string("\t") + vsVertexShaderCodeToString(c, line, sizeof line) + "\n";
  }
  want += "};\n\n";
  const std::vector<uint8_t> table = testsupport::ReadFileBytes(data + "/vs_table.txt");
  EXPECT_EQ(std::string(table.begin(), table.end()), want);
}

}  // namespace
