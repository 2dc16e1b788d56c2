// The route map: the path built from the fork records, the car's turning sections, where the stop
// data stops it, and the fifteen-level car's run length.
#include <gtest/gtest.h>

#include <cmath>

#include "course/course.h"
#include "race/race.h"
#include "race/testing.h"
#include "testsupport/game_reset.h"

namespace {

class RouteMap : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetGameForTest();
    SetBranchRecordForTest(0);
    Route_Dest(nullptr);
  }
  void TearDown() override {
    Route_Dest(nullptr);
    SetBranchRecordForTest(2);
    testsupport::ResetGameForTest();
  }
  void Forks(std::initializer_list<int32_t> f) { SetBranchRecordsForTest(f.begin(), int32_t(f.size())); }
  // Frames until the map ends; the frame (from 1) it ended in, -1 when it did not within `most`.
  static int RunToEnd(int most = 1000) {
    for (int i = 1; i <= most; ++i) {
      Route_Ctrl(nullptr);
      if (is_end_route_event()) return i;
    }
    return -1;
  }
  static const RouteCar& Car() { return GetRouteCar(); }
};

TEST_F(RouteMap, ThePathFollowsTheForksAndAnUndecidedForkStopsItAtThatRoadsEnd) {
  Forks({1, 0, 2});
  Route_Init(nullptr);
  const RouteCar& c = Car();
  EXPECT_EQ(c.turn[1], 2);
  EXPECT_EQ(c.turn[3], 1);
  EXPECT_EQ(c.turn[5], -1);
  // Place 0, fork 1 to place 2 (map points 4 and 8), fork 0 to place 4 (points 7 and 13).
  const float want[7][2] = {{-221, -13}, {-221, -13}, {-143.5f, -13}, {-163, -53}, {-84, -53}, {-63, -13}, {15, -13}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(c.point[i][0], want[i][0]) << i;
    EXPECT_EQ(c.point[i][1], want[i][1]) << i;
  }
  EXPECT_LT(c.point[7][0], -9000.0f);
  EXPECT_EQ(is_end_route_event(), 0);
  // Five roads of 39 frames, then the end at the undecided fork.
  EXPECT_EQ(RunToEnd(), 5 * 39 + 1);
  EXPECT_EQ(c.x, 15.0f);
  EXPECT_EQ(c.y, -13.0f);
  const float x = c.x;
  for (int i = 0; i < 10; ++i) Route_Ctrl(nullptr);
  EXPECT_EQ(c.x, x) << "the car stays";
}

TEST_F(RouteMap, AFullRouteEndsAtTheLastLevelsRoad) {
  Forks({1, 1, 1, 1});
  Route_Init(nullptr);
  EXPECT_EQ(RunToEnd(), 9 * 39 + 1);
  // Place 0 -> 2 -> 5 -> 9 -> 14: the road of place 14 ends at map point 30.
  EXPECT_EQ(Car().x, 93.0f);
  EXPECT_EQ(Car().y, -173.0f);
}

TEST_F(RouteMap, TheCarTurnsBeforeEachForkAndStraightensAfterIt) {
  Forks({1, 0, 2});
  Route_Init(nullptr);
  const RouteCar& c = Car();
  EXPECT_EQ(c.loop_start, 91);
  EXPECT_EQ(c.loop_end, 150);
  struct Step {
    int frames;  // run so far
    int32_t start, end;
    float rate;
  };
  const Step steps[] = {
      {27, 151, 165, 1.0f},   // 14 frames before the end of road 0: towards fork 1
      {39, 181, 240, 1.0f},   // on the fork-1 road
      {39 + 27, 151, 165, -1.0f},  // back to straight after a fork-1 road
      {2 * 39, 91, 149, 1.0f},
      {2 * 39 + 27, 61, 75, -1.0f},  // towards fork 0
      {3 * 39, 1, 60, 1.0f},
      {3 * 39 + 27, 61, 75, 1.0f},  // back from fork 0
  };
  int done = 0;
  for (const Step& s : steps) {
    for (; done < s.frames; ++done) Route_Ctrl(nullptr);
    EXPECT_EQ(c.loop_start, s.start) << s.frames;
    EXPECT_EQ(c.loop_end, s.end) << s.frames;
    EXPECT_EQ(c.loop_rate, s.rate) << s.frames;
  }
}

TEST_F(RouteMap, TimeUpOnTheForkRoadAfterLevel1AtHalfStopsTheCarHalfwayAlongSegment3) {
  set_route_data(1, 1, 0.5f);
  Route_Init(nullptr);
  const int end = RunToEnd();
  EXPECT_EQ(end, 3 * 39 + 20 + 1);
  const RouteCar& c = Car();
  EXPECT_EQ(c.segment, 3);
  // Segment 3 runs from path point 4 to 5; the last frame drawn is 19 of 40.
  const float t = (c.x - c.point[4][0]) / (c.point[5][0] - c.point[4][0]);
  EXPECT_NEAR(t, 19.0f / 40.0f, 1e-5f);
}

TEST_F(RouteMap, AStopRateOf0OnACourseRoadStopsAtThatSegmentsStartInTheFrameItBegins) {
  set_route_data(0, 2, 0.0f);
  Route_Init(nullptr);
  for (int i = 0; i < 4 * 39; ++i) Route_Ctrl(nullptr);
  EXPECT_EQ(Car().segment, 4);
  EXPECT_EQ(Car().frame, 0);
  EXPECT_EQ(is_end_route_event(), 0);
  Route_Ctrl(nullptr);
  EXPECT_EQ(is_end_route_event(), 1);
  EXPECT_EQ(Car().x, Car().point[5][0]);
  EXPECT_EQ(Car().y, Car().point[5][1]);
}

TEST_F(RouteMap, AForkRecordThatIsNeither0Nor1IsUndecided) {
  Forks({0, 7});
  Route_Init(nullptr);
  EXPECT_EQ(Car().turn[1], 1);
  EXPECT_EQ(Car().turn[3], -1);
  EXPECT_LT(Car().point[5][0], -9000.0f);
  EXPECT_GT(RunToEnd(), 0);
}

TEST_F(RouteMap, TheEndClearsTheStopData) {
  set_route_data(1, 3, 0.25f);
  Route_Init(nullptr);
  Route_Dest(nullptr);
  int32_t type = 0, stage = 0;
  float rate = 0.0f;
  GetRouteStopData(&type, &stage, &rate);
  EXPECT_EQ(type, -1);
  EXPECT_EQ(stage, -1);
  EXPECT_EQ(rate, -1.0f);
  EXPECT_EQ(is_end_route_event(), 0);
}

TEST_F(RouteMap, TheFifteenLevelCarsLastFrame) {
  struct Case {
    int32_t type, stage;
    float rate;
    int32_t clear;
    int32_t frames;
  };
  const Case cases[] = {
      {-1, -1, -1.0f, 1, 510},  // the last level cleared
      {0, 4, 0.5f, 0, 143},     // 4 x 30 + 0.5 x 46
      {1, 4, 0.5f, 0, 173},     // 4 x 30 + 46 + 0.5 x 14
      {-1, -1, -1.0f, 0, 16},   // stop data reset: 23 - 7
      {0, 6, 0.0f, 0, 210},     // 5 x 30 + 60
      {0, 14, 1.0f, 0, 510},    // 12 x 30 + 2 x 60 + 30
  };
  for (const Case& c : cases) {
    set_route_data(c.type, c.stage, c.rate);
    SetStageClearFlag(c.clear);
    EXPECT_EQ(Route15LastFrame(), c.frames) << c.type << " " << c.stage << " " << c.rate;
  }
}

TEST_F(RouteMap, AFifteenLevelMapWithoutItsCarAnimationEndsAtOnce) {
  Route15_Init(nullptr);
  EXPECT_EQ(is_end_route_event(), 1);
  Route15_Dest(nullptr);
  EXPECT_EQ(is_end_route_event(), 0);
}

}  // namespace
