// racer on the sample data tree as a new user races it: a coin, the start button, then the
// accelerator held down. The race reaches GAME with every file found and accepted, and the chase
// camera shows the short course's road ahead, straight down the middle of the screen where the
// camera's heading along the road puts it, under the sky; while the pedal stays down the car
// drives off the start line and the road's centre-line dashes move under the camera. TEST then
// ends the program in order. (The camera's views, blends and placement are checked frame by
// frame in tests/course/camera_test.cpp and tests/course/camera_race_test.cpp; the road and sky
// models themselves in tests/course/sample_course_picture_test.cpp.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/racer_run.h"
#include "testsupport/run_program.h"
#include "testsupport/screen_picture.h"
#include "testsupport/short_course.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr int kW = 800, kH = 480;

// The race runs the stage's glow filter, which adds a blurred, brightened copy of the scene: the
// sample course's colours come out lighter by an amount the stage chooses. So each surface is told
// by its hue, never far from the colour it was painted in, and a screen washed out to white or left
// black matches none of them.
bool Lighter(const uint8_t* p, const uint8_t* painted) {
  for (int c = 0; c < 3; ++c)
    if (int(p[c]) < int(painted[c]) - 12 || int(p[c]) > int(painted[c]) + 48) return false;
  return true;
}
bool Asphalt(const uint8_t* p) {
  return Lighter(p, testsupport::kShortRoadAsphalt) && std::abs(int(p[0]) - int(p[1])) <= 8 &&
         int(p[2]) - int(p[1]) >= -4 && int(p[2]) - int(p[1]) <= 12;
}
bool Sky(const uint8_t* p) { return Lighter(p, testsupport::kShortSkyBlue) && p[2] > p[1] + 40 && p[1] > p[0] + 25; }
bool Grass(const uint8_t* p) { return Lighter(p, testsupport::kShortGrassGreen) && p[1] > p[0] + 40 && p[1] > p[2] + 40; }
// The painted lines, also where the texture's filtering blends them into the asphalt.
bool Line(const uint8_t* p) { return p[0] > 160 && p[1] > 160 && p[2] > 160; }

// What one picture shows of the chase view.
struct ChaseView {
  int sky = 0;          // sky blue in the top quarter
  int road = 0;         // asphalt in the bottom quarter's middle half
  int grass_left = 0;   // grass just below the horizon at the sides
  int grass_right = 0;
  int centre_line = 0;  // line pixels in the lower half within 40 pixels of the middle
  int off_centre = 0;   // line pixels in the lower half's middle half, further out
  std::vector<bool> dashes;  // per row of the lower half: does the centre line show

  bool RoadAhead() const {
    return sky > kW * kH / 4 * 9 / 10 && road > kW / 2 * kH / 4 * 6 / 10 && grass_left > 0 && grass_right > 0 &&
           centre_line > 200 && centre_line > 4 * off_centre;
  }
};

ChaseView Look(const testsupport::PpmImage& pic) {
  ChaseView v;
  v.sky = testsupport::CountPixels(pic, 0, 0, kW, kH / 4, Sky);
  v.road = testsupport::CountPixels(pic, kW / 4, kH * 3 / 4, kW * 3 / 4, kH, Asphalt);
  v.grass_left = testsupport::CountPixels(pic, 0, kH / 2 + 8, 40, kH / 2 + 16, Grass);
  v.grass_right = testsupport::CountPixels(pic, kW - 40, kH / 2 + 8, kW, kH / 2 + 16, Grass);
  v.centre_line = testsupport::CountPixels(pic, kW / 2 - 40, kH / 2, kW / 2 + 40, kH, Line);
  v.off_centre = testsupport::CountPixels(pic, kW / 4, kH / 2, kW / 2 - 40, kH, Line) +
                 testsupport::CountPixels(pic, kW / 2 + 40, kH / 2, kW * 3 / 4, kH, Line);
  for (int y = kH / 2; y < kH; ++y) v.dashes.push_back(testsupport::CountPixels(pic, kW / 2 - 4, y, kW / 2 + 4, y + 1, Line) > 4);
  return v;
}

std::string Say(const ChaseView& v) {
  return "sky " + std::to_string(v.sky) + ", road " + std::to_string(v.road) + ", grass " +
         std::to_string(v.grass_left) + "/" + std::to_string(v.grass_right) + ", centre line " +
         std::to_string(v.centre_line) + " (elsewhere " + std::to_string(v.off_centre) + ")";
}

TEST(RaceDriveE2E, TheAcceleratorDrivesTheCarOffTheStartLineWithTheRoadAheadInTheChaseView) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  // A board that has shown its notice before: the boot goes straight to INFO.
  const std::string root = dir.path() + "/root";
  dir.Write("root/var/tmp/warning", std::string());
  // One coin, the start button held on INFO and through the selection, then the accelerator
  // (channel 9) held down to the end; TEST well after the race has begun. Paced, so that the
  // pictures below see the race at its own speed.
  const std::string script =
      dir.Write("in.txt", std::string("60 0 coin1=1\n80-300 0x10\n301- 0 9=255\n3600- 0x44\n"));
  testsupport::RunningProgram racer;
  ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {},
                          {"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + script, "RACER_UNPACED=0"},
                          dir.File("racer.log"), data));
  ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## GAME\n", 600000)) << racer.Output();

  // Pictures from the start of GAME. While the countdown holds the car on the start line, two
  // pictures in a row show the dashes in the same place; once it drives, each picture shows them
  // moved on (a change of view alone moves them once, then they stand again).
  testsupport::PpmImage pic;
  ChaseView last, prev;
  bool have_prev = false, at_start = false, moved = false;
  int shots = 0, moving = 0;
  while (!moved && racer.Output().find("##MODE DEST## GAME\n") == std::string::npos && shots < 600) {
    if (!testsupport::TakeScreenPicture(dir.File("race.ppm"), kW, kH, &pic)) break;
    ++shots;
    last = Look(pic);
    if (!last.RoadAhead()) {
      have_prev = false;
      continue;
    }
    if (have_prev && last.dashes == prev.dashes) {
      at_start = true;
      moving = 0;
    } else if (have_prev && at_start) {
      moved = ++moving >= 3;
    }
    prev = last;
    have_prev = true;
  }
  EXPECT_TRUE(at_start) << shots << " pictures; the last: " << Say(last);
  EXPECT_TRUE(moved) << shots << " pictures; the last: " << Say(last);

  testsupport::ProgramRun r = racer.Wait(300000);
  EXPECT_EQ(r.status, 0) << r.out;
  const std::vector<size_t> at =
      e2e::InOrder(r.out, e2e::ModeInits({"SYSTEM", "INFO", "ADVEXIT", "MENU", "SELECTOR", "SELEXIT", "START",
                                          "GAME"}));
  ASSERT_EQ(at.size(), 8u) << r.out;
  EXPECT_NE(at.back(), std::string::npos) << r.out;
  EXPECT_EQ(e2e::LoaderComplaint(r.out), "");
}

}  // namespace
