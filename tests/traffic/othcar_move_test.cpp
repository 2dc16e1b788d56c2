// Traffic movement along the lane paths on a fixture road: a six-lane course (a long straight, a
// left bend of radius 160 and a straight) and a six-lane branch after it, each with its lane paths;
// the next course is the course set down again at the branch's end, as the streaming sets down the
// next stage.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "course/testing.h"
#include "traffic_road.h"

namespace {

using namespace trafficfx;
using testsupport::LanePathDesc;
using testsupport::LanePathFile;

using TrafficMove = TrafficRoad;

TEST_F(TrafficMove, At100KmhTheTargetIsTheSampleThreeOn) {
  for (int16_t c : {20, 200}) {
    tagEVWORK_CAR& car = Car(c, 2, 100.0f);
    OnRoadPlace place;
    OthCar2SmpData_t target, ahead;
    ASSERT_EQ(OthcarMoveSearchNextTarget(&car, &place, &target, &ahead), 1);
    const _D3DVECTOR3 want = Sample(0, 2, c + 3);
    EXPECT_FLOAT_EQ(car.othcar_ctrl.target[0], want.x) << c;
    EXPECT_FLOAT_EQ(car.othcar_ctrl.target[2], want.z) << c;
    EXPECT_EQ(place.cslen, c + 2);
  }
}

TEST_F(TrafficMove, SixHundredFramesKeepTheLaneAndTheGroundFromStraightIntoTheBend) {
  tagEVWORK_CAR& car = Car(370, 1, 100.0f);
  HoldPace(car, 100.0f);
  int16_t last = car.place.cslen;
  for (int f = 0; f < 600; ++f) {
    GameOthCar_Ctrl(&car);
    ASSERT_FALSE(car.othcar_ctrl.ai_flags & kOthAiVanish) << "frame " << f;
    for (float v : car.pos) ASSERT_FALSE(std::isnan(v)) << "frame " << f;
    ASSERT_LT(OffLane(car), 0.6f) << "frame " << f << " at " << car.place.cslen;
    ASSERT_NEAR(car.pos[1], Ground(car), 0.05f) << "frame " << f;
    ASSERT_EQ(car.lane_hint, 1) << "frame " << f;
    ASSERT_GE(car.place.cslen, last) << "frame " << f;
    last = car.place.cslen;
  }
  EXPECT_GT(car.place.cslen, 430);  // well into the bend and beyond
  EXPECT_NEAR(car.kmh, 100, 1);
}

TEST_F(TrafficMove, OntoTheBranchAndTheNextCourseByTheJoinTable) {
  tagEVWORK_CAR& car = Car(kCourseLen - 12, 1, 200.0f);
  HoldPace(car, 200.0f);
  bool on_branch = false, next_course = false;
  for (int f = 0; f < 400 && !next_course; ++f) {
    const float before[3] = {car.pos[0], car.pos[1], car.pos[2]};
    GameOthCar_Ctrl(&car);
    ASSERT_FALSE(car.othcar_ctrl.ai_flags & kOthAiVanish) << "frame " << f << " road " << car.place.road << " at " << car.place.cslen << " lane " << int(car.place.lane);
    ASSERT_LT(std::hypot(car.pos[0] - before[0], car.pos[2] - before[2]), 1.5f * car.speed) << "frame " << f;
    if (!on_branch && car.place.road == 1) {
      on_branch = true;
      EXPECT_EQ(car.place.lane, 1);
      EXPECT_EQ(car.place.path_id, 100u);
      // The next stage set down at the end of the branch's left fork.
      const _D3DVECTOR3 far_edge{-12.0f, 0.0f, -4.0f * float(kBranchLen)};
      _D3DVECTOR3 end;
      D3DXVec3TransformCoord(&end, &far_edge, &branch_matrix_);
      const _D3DMATRIX next = PlaceAt({end.x, end.y, end.z}, end_heading_);
      SetAreaDispMatrixForTest(0, &next);
    }
    if (on_branch && car.place.road == 0) {
      next_course = true;
      EXPECT_EQ(car.place.lane, 4);  // fork 0 carries branch lanes 0 to 2 onto 3 to 5
      EXPECT_EQ(car.place.path_id, 0u);
      EXPECT_EQ(car.place.stage, uint32_t(GetLoadedStageNum()));
    }
  }
  EXPECT_TRUE(on_branch);
  EXPECT_TRUE(next_course);
  // A few frames on along the next course's lane.
  for (int f = 0; f < 30; ++f) {
    GameOthCar_Ctrl(&car);
    ASSERT_FALSE(car.othcar_ctrl.ai_flags & kOthAiVanish) << "frame " << f;
  }
  EXPECT_LT(OffLane(car), 0.6f);
}

TEST_F(TrafficMove, TheStepBlendsOnlyNearAPiecesEnds) {
  struct Case {
    int16_t cslen;
    bool blends;
  };
  const Case cases[] = {{9, true}, {10, false}, {kCourseLen - 1 - 5, true}, {kCourseLen - 1 - 6, false}};
  for (const Case& c : cases) {
    tagEVWORK_CAR& car = Car(c.cslen, 2, 100.0f);
    // Last frame's move half a turn off towards the right.
    car.move[0] = car.speed;
    car.move[1] = 0.0f;
    car.move[2] = 0.0f;
    OnRoadPlace place;
    OthCar2SmpData_t target, ahead;
    ASSERT_EQ(OthcarMoveSearchNextTarget(&car, &place, &target, &ahead), 1);
    const float from[3] = {car.pos[0], car.pos[1], car.pos[2]};
    OthcarMoveUpdatePosition(&car, &target, &ahead);
    const float to_target = std::atan2(target.x - from[0], target.z - from[2]);
    const float stepped = std::atan2(car.move[0], car.move[2]);
    if (c.blends) {
      EXPECT_GT(std::fabs(UnityRadian(stepped - to_target)), 0.05f) << c.cslen;
    } else {
      EXPECT_NEAR(UnityRadian(stepped - to_target), 0.0f, 1e-4f) << c.cslen;
    }
    EXPECT_NEAR(std::sqrt(car.move[0] * car.move[0] + car.move[1] * car.move[1] + car.move[2] * car.move[2]), car.speed,
                1e-4f)
        << c.cslen;
  }
}

TEST_F(TrafficMove, TheYawNeverTurnsMoreThanThreePointTwoDegreesAFrame) {
  tagEVWORK_CAR& car = Car(40, 2, 150.0f);
  car.yaw = int16_t(car.yaw + 16384);  // facing a quarter turn off its lane
  int max_turn = 0;
  for (int f = 0; f < 120; ++f) {
    const int16_t before = car.yaw;
    GameOthCar_Ctrl(&car);
    max_turn = std::max(max_turn, std::abs(int(int16_t(car.yaw - before))));
  }
  EXPECT_LE(max_turn, 583);  // 3.2 degrees
  EXPECT_GE(max_turn, 570);  // it did turn at the limit
  EXPECT_LT(std::abs(int(int16_t(car.yaw - int16_t(Float2Long(std::atan2(0.0f, 1.0f)))))), 400);
}

TEST_F(TrafficMove, TheRadiusIsRefreshedEveryFifthFrame) {
  tagEVWORK_CAR& car = Car(420, 2, 100.0f);  // in the bend (radius 160, turning left)
  car.othcar_ctrl.curve_r_refresh = 0;
  car.othcar_ctrl.curve_r = 12345.0f;
  othcarGetR(&car);
  const float r = car.othcar_ctrl.curve_r;
  EXPECT_NEAR(std::fabs(r), 160.0f, 8.0f);
  EXPECT_EQ(car.othcar_ctrl.curve_r_refresh, 4);
  car.place.cslen = 100;  // the straight: four calls keep the old radius, the fifth refreshes
  for (int i = 0; i < 4; ++i) {
    othcarGetR(&car);
    EXPECT_EQ(car.othcar_ctrl.curve_r, r) << i;
  }
  othcarGetR(&car);
  EXPECT_EQ(std::fabs(car.othcar_ctrl.curve_r), 100000.0f);
  // Past the road's end and outside 10 to 170 on the branch: a straight at once.
  for (const OnRoadPlace& p : {Place(0, kCourseLen - 3, 2), Place(1, 9, 2)}) {
    car.place = p;
    car.othcar_ctrl.curve_r_refresh = 0;
    car.othcar_ctrl.curve_r = 50.0f;
    othcarGetR(&car);
    EXPECT_EQ(car.othcar_ctrl.curve_r, 100000.0f) << p.road << " " << p.cslen;
  }
}

TEST(OthcarCalcR, SignedCircumradiusAndStraights) {
  struct Case {
    _D3DVECTOR3 a, b, c;
    float r;
  };
  const float s = std::sqrt(0.5f);
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, -5}, {0, 0, -10}, 100000.0f},        // collinear
      {{0, 0, -10}, {0, 0, -5}, {0, 0, 0}, 100000.0f},        // collinear, the other way
      {{1, 0, 1}, {1, 0, 1}, {4, 0, 4}, 100000.0f},           // two coincident points
      {{2, 5, 2}, {2, 7, 2}, {2, 9, 2}, 100000.0f},           // all three the same in x and z
      {{50, 0, 0}, {50 * s, 0, -50 * s}, {0, 0, -50}, -50.0f},  // a left bend of radius 50
      {{0, 0, -50}, {50 * s, 0, -50 * s}, {50, 0, 0}, 50.0f},   // the same bend driven the other way
  };
  for (const Case& c : cases) {
    _D3DVECTOR3 a = c.a, b = c.b, cc = c.c;
    const float r = othcarCalcR(&a, &b, &cc);
    if (std::fabs(c.r) == 100000.0f) {
      EXPECT_EQ(std::fabs(r), 100000.0f);
    } else {
      EXPECT_NEAR(r, c.r, 0.05f);
    }
    EXPECT_FALSE(std::isnan(r));
  }
}

TEST(OthcarCalcDriftStep, LookAheadByRivalSpeedAndBend) {
  struct Case {
    float kmh, radius;
    int32_t step;
  };
  const Case cases[] = {{30, 150, 2}, {60, 150, 3}, {120, 150, 4}, {250, 150, 5}, {280, 150, 5},
                        {300.5f, 150, 9}, {300.5f, -150, 9}, {300.5f, 280, 5}, {300.5f, 100000, 5},
                        {300.5f, 230, 7}};
  for (const Case& c : cases) {
    tagEVWORK_CAR car;
    CarInit(&car);
    car.speed = c.kmh * kKmh;
    car.othcar_ctrl.curve_r = c.radius;
    EXPECT_EQ(OthcarCalcDriftStep(&car, &car.othcar_ctrl), c.step) << c.kmh << " km/h on " << c.radius;
  }
}

TEST_F(TrafficMove, AMissingNextSampleAsksToVanishWithoutMoving) {
  // Lane 3 loses the speed of every sample from 52 on.
  LanePathDesc lane = testsupport::RoadLane(CourseRoad(), 3);
  for (int i = 52; i < kCourseLen; ++i) lane.missing_speeds.push_back(i);
  dir_.Write(LaneFile(0, 3), LanePathFile(lane));
  InitLoadOthCar2Data(0);
  Run([] { return LoadOthCar2Data(0, 0); });
  struct Case {
    int8_t lane;
    int16_t cslen;
    uint32_t road;
  };
  // Course lane 7 and branch lanes beyond 11 hold no data: such a car cannot be driven.
  const Case cases[] = {{3, 49, 0}, {7, 20, 0}, {12, 10, 1}, {-1, 10, 1}};
  for (const Case& c : cases) {
    tagEVWORK_CAR& car = Car(40, 2, 100.0f);
    car.place.lane = c.lane;
    car.place.cslen = c.cslen;
    car.place.road = c.road;
    const float before[3] = {car.pos[0], car.pos[1], car.pos[2]};
    EXPECT_EQ(OthcarMove(&car), 0) << int(c.lane);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(car.pos[k], before[k]) << int(c.lane);
  }
  // The car's frame asks to vanish in that same frame.
  tagEVWORK_CAR& gap = Car(48, 3, 100.0f);
  gap.place.cslen = 49;
  const float before[3] = {gap.pos[0], gap.pos[1], gap.pos[2]};
  GameOthCar_Ctrl(&gap);
  EXPECT_TRUE(gap.othcar_ctrl.ai_flags & kOthAiVanish);
  EXPECT_TRUE(gap.othcar_ctrl.ai_flags & kOthAiNotMoved);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(gap.pos[k], before[k]);
  // One sample before the gap still drives.
  tagEVWORK_CAR& car = Car(40, 3, 100.0f);
  GameOthCar_Ctrl(&car);
  EXPECT_FALSE(car.othcar_ctrl.ai_flags & kOthAiVanish);
}

TEST_F(TrafficMove, ABranchCarSeesItsForkFromTheBranchFrame) {
  struct Case {
    float x;  // in the branch's frame
    int8_t lane;
    uint32_t path;
    uint8_t side;
    int8_t new_lane;
  };
  const Case cases[] = {{0.0f, 1, 100, 0, 1},  {0.0f, 4, 100, 0, 2},  {-3.0f, 10, 100, 0, 2},
                        {0.5f, 4, 101, 1, 4},  {0.5f, 1, 101, 1, 3},  {6.0f, 10, 101, 1, 10}};
  for (const Case& c : cases) {
    tagEVWORK_CAR& car = Car(20, 1, 100.0f, 13, 1);
    const _D3DVECTOR3 local{c.x, 0.0f, -80.0f};
    _D3DVECTOR3 w;
    D3DXVec3TransformCoord(&w, &local, &branch_matrix_);
    car.pos[0] = w.x;
    car.pos[1] = w.y;
    car.pos[2] = w.z;
    car.place.lane = c.lane;
    car.othcar_ctrl.lane_ofs = 1.0f;
    OthcarCheckRid(&car);
    EXPECT_EQ(car.place.path_id, c.path) << c.x << " lane " << int(c.lane);
    EXPECT_EQ(car.branch_flags & 3, c.side) << c.x;
    EXPECT_EQ(car.place.lane, c.new_lane) << c.x << " lane " << int(c.lane);
    EXPECT_EQ(car.othcar_ctrl.lane_ofs, c.new_lane == c.lane ? 1.0f : 0.0f);
  }
  // On the course, or early on the branch in its lane, the fork is not decided.
  tagEVWORK_CAR& car = Car(20, 1, 100.0f);
  OthcarCheckRid(&car);
  EXPECT_EQ(car.branch_flags & 3, 2);
}

TEST(OthcarLanes, ASixLaneCountMapsOntoARoadsLanes) {
  const int32_t want[6][6] = {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 2, 2}, {1, 1, 1, 2, 3, 3},
                              {1, 1, 2, 3, 4, 4}, {1, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}};
  for (int lanes = 1; lanes <= 6; ++lanes)
    for (int lane = 1; lane <= 6; ++lane) EXPECT_EQ(othcarConvertNowLane2RealLane(lanes, lane), want[lanes - 1][lane - 1]);
  EXPECT_EQ(othcarConvertNowLane2RealLane(0, 3), -1);
  EXPECT_EQ(othcarConvertNowLane2RealLane(7, 3), -1);
  EXPECT_EQ(othcarConvertNowLane2RealLane(3, 0), 1);
  EXPECT_EQ(othcarConvertNowLane2RealLane(3, 9), 3);
  EXPECT_EQ(othcarConvertNowLane2RealLane(6, 9), 9);
  tagEVWORK_CAR car;
  CarInit(&car);
  const struct {
    float left;
    uint32_t out;
    int8_t lane;
  } lanes[] = {{0.5f, 0, 0}, {4.0f, 0, 1}, {23.9f, 0, 5}, {-3.9f, 0, 0}, {10.0f, 1, -1}};
  for (const auto& l : lanes) {
    car.ofs_left = l.left;
    car.out_side = l.out;
    CalcOfsLeftLane(&car);
    EXPECT_EQ(car.lane_hint, l.lane) << l.left;
  }
}

}  // namespace
