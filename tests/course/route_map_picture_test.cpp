// The route map on screen: the route set's files as the sample tree holds them, the ROUTE task and
// the animation task run frame by frame, and the car's mark found in the picture by its colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "course/course.h"
#include "race/race.h"
#include "race/testing.h"
#include "tests/sprite/sprite_fixture.h"
#include "testsupport/boot_tree.h"
#include "testsupport/game_reset.h"

namespace {

constexpr int32_t kRouteSet = 52;

struct Spot {
  bool found;
  float x, y;  // design screen, y down
  int pixels;
};

class RouteMapPicture : public spritetest::SpriteFiles {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();  // before the sprite engine starts: its textures go to this context
    SpriteFiles::SetUp();
    started_ = true;
    Sprani_Init(nullptr);
    testsupport::ResetGameForTest();
    Route_Dest(nullptr);
    dir_.Write(testsupport::BootSpriteSetPath(kRouteSet, 0), testsupport::BootSpriteSetFile(kRouteSet));
    dir_.Write(testsupport::BootAnimationPath(kRouteSet, 0), testsupport::BootAnimationFile(kRouteSet));
    LoadXstsetSpriteRequestOpen(kRouteSet, HMM_CS);
    LoadSpraniRequestOpen(kRouteSet, HMM_CS);
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_NE(GetSprAnimScene(kRouteSet, 25), nullptr);
  }
  void TearDown() override {
    if (!started_) return;
    Route_Dest(nullptr);
    SetBranchRecordForTest(2);
    testsupport::ResetGameForTest();
    FreeSpraniData(kRouteSet);
    FreeSpriteData(kRouteSet);
    SpriteFiles::TearDown();
  }
  // One frame of the map: the task, the animations, the picture.
  void Step() {
    Route_Ctrl(nullptr);
    Sprani_Ctrl(nullptr);
    Sprani_Disp(nullptr);
    spritetest::DrawFrame();
    ++shown_;
  }
  // The middle of the pixels of the car's colour.
  static Spot FindCar() {
    const uint32_t c = testsupport::BootMarkColour(kRouteSet, 16);
    const int want[3] = {int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
    const std::vector<uint8_t> px = testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight);
    double sx = 0, sy = 0;
    int n = 0;
    for (int row = 0; row < kScreenHeight; ++row)
      for (int col = 0; col < kScreenWidth; ++col) {
        const uint8_t* p = &px[size_t(row * kScreenWidth + col) * 4];
        if (std::abs(p[0] - want[0]) < 24 && std::abs(p[1] - want[1]) < 24 && std::abs(p[2] - want[2]) < 24) {
          sx += col + 0.5, sy += (kScreenHeight - 1 - row) + 0.5;
          ++n;
        }
      }
    if (n == 0) return {false, 0, 0, 0};
    // Window pixel back to the design screen (spritetest::DesignToPixel the other way).
    return {true, float(sx / n) * 799.0f / float(kScreenWidth) - 80.5f, float(sy / n) * 479.0f / float(kScreenHeight) - 0.5f, n};
  }
  // The car's mark stands at map point (x, y up), within a few design units.
  static void ExpectCarAt(float x, float y, const std::string& what) {
    const Spot s = FindCar();
    ASSERT_TRUE(s.found) << what << ": no car in the picture";
    EXPECT_NEAR(s.x, 320.0f + x, 3.0f) << what;
    EXPECT_NEAR(s.y, 240.0f - y, 3.0f) << what;
  }
  static void Save(const std::string& name) {
    const char* keep = std::getenv("RACER_KEEP_PICTURES");
    if (keep == nullptr) return;
    testsupport::WritePPM(std::string(keep) + "/" + name,
                          testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight), kScreenWidth, kScreenHeight);
  }
  int shown_ = 0;
  bool started_ = false;
};

// Forks 1 then 0, the third undecided: the car drives place 0's road, turns down to place 2 (fork
// 1), up to place 4 (fork 0), and stops at the end of place 4's road. Each road and each link is
// 39 frames; the map ends in the frame after the fifth.
TEST_F(RouteMapPicture, TheCarFollowsTheForksTakenAndStopsAtTheUndecidedFork) {
  const int32_t forks[3] = {1, 0, 2};
  SetBranchRecordsForTest(forks, 3);
  Route_Init(nullptr);
  Step();
  Save("route_map_start.ppm");
  ExpectCarAt(-221, -13, "at the start");
  // The road ends and fork points, each reached at the end of its 39 frames.
  struct Point {
    int frame;
    float x, y;
    const char* what;
  };
  const Point points[] = {
      {39, -143.5f, -13, "end of the first road"},
      {59, -153.25f, -33, "halfway down the link of fork 1"},
      {78, -163, -53, "start of place 2's road"},
      {137, -73.5f, -33, "halfway up the link of fork 0"},
      {176, -24, -13, "halfway along place 4's road"},
  };
  for (const Point& p : points) {
    while (shown_ < p.frame) {
      ASSERT_EQ(is_end_route_event(), 0) << "frame " << shown_;
      Step();
    }
    Save(std::string("route_map_") + std::to_string(p.frame) + ".ppm");
    ExpectCarAt(p.x, p.y, p.what);
  }
  while (shown_ < 195) {
    ASSERT_EQ(is_end_route_event(), 0) << "frame " << shown_;
    Step();
  }
  EXPECT_EQ(is_end_route_event(), 0);
  Step();
  EXPECT_EQ(is_end_route_event(), 1) << "the map ends in frame 196";
  ExpectCarAt(15, -13, "the end of place 4's road");
  for (int i = 0; i < 30; ++i) Step();
  Save("route_map_end.ppm");
  ExpectCarAt(15, -13, "the car stays where the path ends");
}

// The run stopped halfway along the fork road after level 1 (segment 3): the car stops there, in
// the frame its segment reaches half its length, and stays.
TEST_F(RouteMapPicture, TheCarStopsWhereTheStopDataSays) {
  const int32_t forks[3] = {1, 0, 2};
  SetBranchRecordsForTest(forks, 3);
  set_route_data(1, 1, 0.5f);
  Route_Init(nullptr);
  int ended = -1;
  for (int i = 0; i < 400 && ended < 0; ++i) {
    Step();
    if (is_end_route_event()) ended = shown_;
  }
  // Three segments of 39 frames, then 20 of segment 3's 40 reach the rate; the end shows a frame
  // later.
  EXPECT_EQ(ended, 3 * 39 + 21);
  for (int i = 0; i < 60; ++i) Step();
  Save("route_map_stop.ppm");
  ExpectCarAt(-73.5f, -33, "halfway up the link of fork 0");
  EXPECT_EQ(is_end_route_event(), 1);
}

}  // namespace
