// racer on the sample data tree as a new user races it: a coin, the start button, then the
// accelerator held down. The race reaches GAME with every file found and accepted, and the chase
// camera shows the player's car from behind on the short course's road, the road running ahead
// under the sky; while the pedal stays down the car drives off and the road's centre-line dashes
// between the horizon and the car's roof move under the camera, and the head-up display shows the
// speed rising and the game timer running down. TEST then ends the program in order. (The camera's
// views, blends and placement are checked frame by frame in tests/course/camera_test.cpp and
// tests/course/camera_race_test.cpp; the road and sky models in
// tests/course/sample_course_picture_test.cpp; the car's parts in tests/car/; the head-up display
// in tests/race/navi_pub_test.cpp and tests/race/navi_pub_picture_test.cpp.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/racer_run.h"
#include "testsupport/boot_tree.h"
#include "testsupport/colour_near.h"
#include "testsupport/run_program.h"
#include "testsupport/screen_picture.h"
#include "testsupport/short_course.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

constexpr int kW = 800, kH = 480;

using e2e::Asphalt;
using e2e::Grass;
using e2e::Sky;

// The player's car, lit and seen from behind: the sample's first car, its body in that car's own
// label colour (magenta) with its number in the chosen paint (red).
bool CarPaint(const uint8_t* p) {
  const bool red = p[0] > 90 && p[0] > p[1] + 50 && p[0] > p[2] + 50;
  const bool magenta = p[0] > 90 && p[2] > 90 && p[0] > p[1] + 50 && p[2] > p[1] + 50;
  return red || magenta;
}

// The centre line's dashes between the horizon and the car: far ahead the texture's smaller levels
// blend each dash with the asphalt around it, so a dash there is a grey clearly lighter than the
// asphalt (about 0x74 against 0x62 as the scene is lit) rather than the line's own white.
bool CentreDash(const uint8_t* p) { return p[0] > 0x6A && p[1] > 0x6A && p[2] > 0x6A; }

// The chase view puts the car's roof a little below the middle of the screen; the centre line is
// seen between the horizon and the roof, the asphalt beside the car and its shadow.
constexpr int kDashTop = kH / 2 + 4, kDashBottom = kH / 2 + 36;

// What one picture shows of the chase view.
struct ChaseView {
  int sky = 0;          // sky blue in the top quarter
  int road = 0;         // asphalt in the bottom quarter, left and right of the car and its shadow
  int grass_left = 0;   // grass just below the horizon at the sides
  int grass_right = 0;
  int car = 0;          // the car's paint in the bottom half's middle
  int centre_line = 0;  // line pixels between the horizon and the car within 30 pixels of the middle
  std::vector<bool> dashes;  // per row of that band: does the centre line show

  bool RoadAhead() const {
    return sky > kW * kH / 4 * 9 / 10 && road > 2 * (kW / 4 - 40) * kH / 4 * 6 / 10 && grass_left > 0 &&
           grass_right > 0 && car > 2000 && centre_line > 40;
  }
};

ChaseView Look(const testsupport::PpmImage& pic) {
  ChaseView v;
  v.sky = testsupport::CountPixels(pic, 0, 0, kW, kH / 4, Sky);
  v.road = testsupport::CountPixels(pic, 40, kH * 3 / 4, kW / 4, kH, Asphalt) +
           testsupport::CountPixels(pic, kW * 3 / 4, kH * 3 / 4, kW - 40, kH, Asphalt);
  v.grass_left = testsupport::CountPixels(pic, 0, kH / 2 + 8, 40, kH / 2 + 16, Grass);
  v.grass_right = testsupport::CountPixels(pic, kW - 40, kH / 2 + 8, kW, kH / 2 + 16, Grass);
  v.car = testsupport::CountPixels(pic, kW / 4, kH / 2, kW * 3 / 4, kH, CarPaint);
  v.centre_line = testsupport::CountPixels(pic, kW / 2 - 30, kDashTop, kW / 2 + 30, kDashBottom, CentreDash);
  for (int y = kDashTop; y < kDashBottom; ++y)
    v.dashes.push_back(testsupport::CountPixels(pic, kW / 2 - 30, y, kW / 2 + 30, y + 1, CentreDash) > 3);
  return v;
}

// Rows of the dash band that differ between two pictures.
int Moved(const ChaseView& a, const ChaseView& b) {
  int n = 0;
  for (size_t i = 0; i < a.dashes.size() && i < b.dashes.size(); ++i) n += a.dashes[i] != b.dashes[i];
  return n;
}

// The head-up display's parts read from a picture (design screen 640 x 480 in the middle of the
// 800-wide window): digits by their tiles' colours, the main game's panel and the gear digit by the
// colours of their marks (testsupport/boot_tree.h).
struct Hud {
  bool panel = false;
  bool gear = false;
  int speed = -1;
  int timer = -1;      // seconds
  int race_time = -1;  // milliseconds, the running race time at the top left
};
bool NearColour(const uint8_t* p, uint32_t argb) {
  return testsupport::ColourNear(p, argb, 39);
}
int ReadNumber(const testsupport::PpmImage& pic, int x, int y, int advance, int count) {
  int v = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* p = pic.At(80 + x + advance * i + 2, y + 8);
    const int d = testsupport::SampleDigitOfColour(p[0], p[1], p[2]);
    if (d < 0) return -1;
    v = v * 10 + d;
  }
  return v;
}
Hud ReadHud(const testsupport::PpmImage& pic) {
  Hud h;
  const uint8_t* panel = pic.At(80 + 600, 150);
  h.panel = NearColour(panel, testsupport::BootMarkColour(44, 47)) || NearColour(panel, testsupport::BootMarkColour(44, 48));
  for (uint32_t g = 164; g <= 169; ++g) h.gear = h.gear || NearColour(pic.At(80 + 150, 400), testsupport::BootMarkColour(44, g));
  h.speed = ReadNumber(pic, 85, 423, 25, 3);
  h.timer = ReadNumber(pic, 276, 69, 44, 3);
  if (h.timer < 0) h.timer = ReadNumber(pic, 301, 69, 44, 2);
  // " M SS mmm" in 16-texel steps from (40, 53).
  const int m = ReadNumber(pic, 40 + 16, 53, 16, 1), sec = ReadNumber(pic, 40 + 48, 53, 16, 2),
            ms = ReadNumber(pic, 40 + 96, 53, 16, 3);
  if (m >= 0 && sec >= 0 && ms >= 0) h.race_time = (m * 60 + sec) * 1000 + ms;
  return h;
}
std::string SayHud(const Hud& h) {
  return std::string("panel ") + (h.panel ? "yes" : "no") + ", gear " + (h.gear ? "yes" : "no") + ", speed " +
         std::to_string(h.speed) + ", timer " + std::to_string(h.timer) + ", race time " +
         std::to_string(h.race_time) + " ms";
}

std::string Say(const ChaseView& v) {
  return "sky " + std::to_string(v.sky) + ", road " + std::to_string(v.road) + ", grass " +
         std::to_string(v.grass_left) + "/" + std::to_string(v.grass_right) + ", car " + std::to_string(v.car) +
         ", centre line " + std::to_string(v.centre_line);
}

TEST(RaceDriveE2E, TheAcceleratorDrivesTheCarOffTheStartLineWithTheRoadAheadInTheChaseView) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  // A board that has shown its notice before: the boot goes straight to INFO.
  const std::string root = dir.path() + "/root";
  dir.Write("root/var/tmp/warning", std::string());
  // One coin, the start button held on INFO, presses of the accelerator (channel 9) at the car
  // list, then the accelerator held down to the end; TEST well after the race has begun. Paced, so
  // that the pictures below see the race at its own speed.
  const std::string script = dir.Write("in.txt", "60 0 coin1=1\n80-300 0x10\n" + e2e::CarChoicePresses(301, 900) +
                                                     "901- 0 9=255\n2600- 0x44\n");
  testsupport::RunningProgram racer;
  ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {},
                          {"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + script, "RACER_UNPACED=0"},
                          dir.File("racer.log"), data));
  ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## GAME\n", WholeProgramTimeLeftMs())) << racer.Output();

  // Pictures from the start of GAME (the start's tyre smoke may veil the first ones): the car is
  // seen on the road with the road ahead, then, driving, three pictures in a row each show the
  // dashes between the horizon and the car moved on from the picture before. (The race's start
  // scene hands the car over already rolling, so the countdown's standstill is not pictured.)
  testsupport::PpmImage pic;
  ChaseView last, prev;
  bool have_prev = false, seen = false, moved = false;
  int shots = 0, moving = 0;
  while (!moved && racer.Running() && racer.Output().find("##MODE DEST## GAME\n") == std::string::npos &&
         shots < 600) {
    if (!testsupport::TakeScreenPicture(dir.File("race.ppm"), kW, kH, &pic)) break;
    ++shots;
    last = Look(pic);
    if (!last.RoadAhead()) {
      have_prev = false;
      moving = 0;
      continue;
    }
    seen = true;
    if (have_prev) moving = Moved(prev, last) >= 3 ? moving + 1 : 0;
    moved = moving >= 3;
    prev = last;
    have_prev = true;
  }
  EXPECT_TRUE(seen) << shots << " pictures; the last: " << Say(last);
  EXPECT_TRUE(moved) << shots << " pictures; the last: " << Say(last);

  // The head-up display as the player reads it, in two pictures some seconds of the race apart
  // (by the race time the display shows; the program may run slower than the wall clock) while
  // the pedal stays down: the main game's panel, the speed rising, a gear digit, and the game
  // timer lower by the seconds between them (within one).
  Hud first, later;
  double apart = 0.0;
  for (int i = 0; moved && i < 50 && first.race_time < 0; ++i)
    if (testsupport::TakeScreenPicture(dir.File("hud.ppm"), kW, kH, &pic)) first = ReadHud(pic);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WholeProgramTimeLeftMs());
  while (first.race_time >= 0 && racer.Running() && racer.Output().find("##MODE DEST## GAME\n") == std::string::npos &&
         std::chrono::steady_clock::now() < until &&
         testsupport::TakeScreenPicture(dir.File("hud.ppm"), kW, kH, &pic)) {
    const Hud h = ReadHud(pic);
    if (h.race_time < 0) continue;
    later = h;
    apart = double(later.race_time - first.race_time) / 1000.0;
    if (apart >= 3.0) break;
  }
  EXPECT_GE(apart, 3.0) << SayHud(first) << " / " << SayHud(later);
  EXPECT_TRUE(first.panel && later.panel) << SayHud(first) << " / " << SayHud(later);
  EXPECT_TRUE(first.gear && later.gear) << SayHud(first) << " / " << SayHud(later);
  EXPECT_GE(first.speed, 0) << SayHud(first);
  EXPECT_GT(later.speed, first.speed) << SayHud(first) << " / " << SayHud(later);
  ASSERT_GE(first.timer, 0) << SayHud(first);
  ASSERT_GE(later.timer, 0) << SayHud(later);
  EXPECT_NEAR(double(first.timer - later.timer), apart, 1.5) << SayHud(first) << " / " << SayHud(later);

  testsupport::ProgramRun r = racer.Wait(WholeProgramTimeLeftMs());
  EXPECT_EQ(r.status, 0) << r.out;
  const std::vector<size_t> at =
      e2e::InOrder(r.out, e2e::ModeInits({"SYSTEM", "INFO", "ADVEXIT", "MENU", "SELECTOR", "SELEXIT", "START",
                                          "GAME"}));
  ASSERT_EQ(at.size(), 8u) << r.out;
  EXPECT_NE(at.back(), std::string::npos) << r.out;
  EXPECT_EQ(e2e::LoaderComplaint(r.out), "");
}

}  // namespace
