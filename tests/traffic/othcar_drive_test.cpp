// The short course driven in the race harness with the area task streaming it: every stage and
// branch the car reaches loads all its lanes, and every sample lies on its own road.
#include <gtest/gtest.h>

#include <string>

#include "car/coli.h"
#include "core/event.h"
#include "course/course.h"
#include "race/race.h"
#include "race/testing.h"
#include "testsupport/game_reset.h"
#include "testsupport/race_harness.h"
#include "traffic/traffic.h"

namespace {

// Lanes a slot holds and every sample of them on the road of that slot: the ground lookup below
// the sample, placed by the slot's display matrix, answers from that slot with a road polygon.
constexpr float kLength = 480.0f;  // 120 course lengths a road
constexpr int32_t kSamples = 120;

void ExpectLanesOnTheirRoad(LoadColiType slot, const std::string& when) {
  SCOPED_TRACE(when);
  for (int32_t lane = 0; lane < 12; ++lane) {
    const int32_t want = slot == 1 || lane < 6 ? kSamples : 0;
    ASSERT_EQ(GetOthCar2SampleCount(slot, lane), want) << "lane " << lane;
    for (int32_t i = 0; i < want; ++i) {
      OthCar2SmpData_t s;
      ASSERT_EQ(GetOthCar2Data(slot, 0, lane, i, &s), 1) << "lane " << lane << " sample " << i;
      const _D3DVECTOR3 local{s.x, s.y + 1.0f, s.z};
      _D3DVECTOR3 world;
      D3DXVec3TransformCoord(&world, &local, GetAreaDispMatrix(slot));
      int32_t poly = -1, road_poly = -1;
      uint32_t mask = 0;
      const int32_t found = GetYPositionProg(kYPosPlane, &world, &poly, &road_poly, &mask);
      ASSERT_NE(mask, 1u) << "lane " << lane << " sample " << i << ": no road under it";
      ASSERT_EQ(found, slot) << "lane " << lane << " sample " << i;
    }
  }
}

class ShortCourseDrive : public testing::TestWithParam<int32_t> {
 protected:
  void TearDown() override {
    race_.Stop();
    SetBranchRecordForTest(2);
    testsupport::ResetGameForTest();
  }
  testsupport::RaceHarness race_;
};

TEST_P(ShortCourseDrive, EveryStageAndBranchLoadsItsLanesOnItsRoad) {
  testsupport::RaceSetup s;
  s.short_course = true;
  s.short_course_length = kLength;
  s.script = "0- 0 9=255\n";  // full throttle, straight on
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  SetBranchRecordForTest(GetParam());
  ExpectLanesOnTheirRoad(0, "the race start");
  // The referee gives the streamer its permissions from the roads' load points as the car drives
  // over them; the car's place names the stage it is on.
  uint32_t road = 0;
  int stages = 0, branches = 0;
  int32_t stage_state = GetStageLoadState(), branch_state = GetBranchLoadState();
  for (int f = 0; f < 6000 && branches < 5; ++f) {
    tagEVWORK_CAR& car = race_.car();
    if (car.place.road != road) {
      road = car.place.road;
      if (road == 0) evwork_car[0].place.stage = uint32_t(GetComingStageNum());
    }
    car.place.stage = uint32_t(int32_t(evwork_car[0].place.stage));
    race_.Frame();
    if (stage_state != 18 && GetStageLoadState() == 18) {
      ++stages;
      ExpectLanesOnTheirRoad(0, "stage place " + std::to_string(GetComingStageNum()));
    }
    if (branch_state != 18 && GetBranchLoadState() == 18) {
      ++branches;
      ExpectLanesOnTheirRoad(1, "branch of place " + std::to_string(int32_t(evwork_car[0].place.stage)));
    }
    stage_state = GetStageLoadState();
    branch_state = GetBranchLoadState();
    if (HasFatalFailure()) return;
  }
  // Five levels: four stage loads after the first stage, a branch load on each of the five.
  EXPECT_EQ(stages, 4);
  EXPECT_EQ(branches, 5);
  EXPECT_EQ(GetNowStageLevel(int32_t(evwork_car[0].place.stage)), 4);
}

// Fork 0 runs through contents 0, 1 and 6, fork 1 through 0, 3 and 6; both end on the goal road.
INSTANTIATE_TEST_SUITE_P(Forks, ShortCourseDrive, testing::Values(0, 1));

}  // namespace
