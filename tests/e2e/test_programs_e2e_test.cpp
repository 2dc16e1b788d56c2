// The game's test programs through their runner (`racer_test`) on the headless display: the
// teapot's picture and its ends, the movie test over the sample tree's four movies and with no
// player to be had, the sprite-animation browser's pictures on the sample tree, and the runner's
// answers to names it does not know.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/racer_run.h"
#include "testsupport/boot_tree.h"
#include "testsupport/movie_writer.h"
#include "testsupport/ppm_reader.h"
#include "testsupport/temp_dir.h"
#include "testsupport/test_program_run.h"

namespace {

using testsupport::CountPixels;
using testsupport::PpmImage;
using testsupport::RunTestProgram;
using testsupport::TestProgramOptions;
using testsupport::TestProgramRun;

const std::string kRunner = std::string(RACER_BIN_DIR) + "/racer_test";

bool Near(const uint8_t* p, uint32_t rgb, int tolerance) {
  const int r = int((rgb >> 16) & 0xFF), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
  return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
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
  testsupport::ProgramRun r = testsupport::RunProgram(kRunner, {"no_such_test"}, {}, dir.File("out.log"), 60000);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("racer_test: no test program named no_such_test\n"), std::string::npos) << r.out;
  r = testsupport::RunProgram(kRunner, {"testTemplete", "0"}, {}, dir.File("out2.log"), 60000);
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

}  // namespace
