// The referee over a whole race in the headless harness: the sample tree's short course in the main
// game, the input script's car driving the fork-0 route from place 0 through places 1, 3 and 6 to
// place 10 and onto its goal road, the course streamer loading each stage and branch on the
// referee's permissions alone. The test moves the car past the long straight stretches between the
// places that matter (the load points, the sector lines, the fork line and the road's ends), so that
// the drive takes a few thousand frames rather than minutes of road.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "core/mode.h"
#include "course/course.h"
#include "race/race.h"
#include "testsupport/game_reset.h"
#include "testsupport/race_harness.h"
#include "testsupport/short_course.h"

namespace {

using testsupport::kShortSampleLength;

constexpr int kSections = int(kShortSampleLength / 4.0f);
// Where sectors 1 and 2 begin on the course roads of the contents the route drives (0, 1, 6, 8, 13).
constexpr int kSectorLines[5][2] = {{215, 468}, {230, 434}, {220, 455}, {270, 435}, {221, 416}};
constexpr int kRoute[5] = {0, 1, 3, 6, 10};
// A course length is 4 units of road; the roads run towards -z.
constexpr float kUnit = 4.0f;

struct Step {
  int frame;
  int32_t road, level, place;
};

class RefereeRoute : public testing::Test {
 protected:
  void TearDown() override {
    race_.Stop();
    testsupport::ResetGameForTest();
  }
  testsupport::RaceHarness race_;
};

TEST_F(RefereeRoute, TheForkZeroRouteRunsFromTheStartThroughFourStageClearsToTheGoal) {
  testsupport::RaceSetup s;
  s.short_course = true;
  s.short_course_length = kShortSampleLength;
  s.traffic_appears = false;  // the road to the player alone: a moved car lands on nothing
  s.game_timer = 6000;
  s.script = "0- 0 9=255\n";  // full throttle throughout
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  // Lane 1 (x -8 to -4), on the fork-0 half of every fork line.
  race_.MoveCar(-6.0f, 0.0f);

  std::vector<int> stage_grants, branch_grants, clears;
  int stage_loads_started = 0, branch_loads_started = 0;
  int goal_frame = -1;
  int32_t place = 0;
  for (int f = 0; f < 12000 && goal_frame < 0; ++f) {
    tagEVWORK_CAR& car = race_.car();
    const int32_t level = GetNowStageLevel(int32_t(car.place.stage));
    const int c = car.place.cslen;
    // The stretches to skip, each ending a few course lengths before the next place that matters;
    // a branch's end waits until the next stage's road is in.
    const int line1 = kSectorLines[level][0], line2 = kSectorLines[level][1];
    int to = -1;
    if (car.place.road == 0) {
      const int load_point = testsupport::ShortStageLoadPoint(kSections);
      if (c > 6 && c < 92) {
        to = 94;  // the streaming of a new stage ends past course length 100
      } else if (c >= load_point - 3 && c < load_point && GetStageLoadState() != 18) {
        to = 100;  // the branch may load only once the stage is in: round again
      } else if (c > load_point + 6 && c < line1 - 6) {
        to = line1 - 3;
      } else if (c > line1 + 2 && c < line2 - 6) {
        to = line2 - 3;
      } else if (c > line2 + 2 && c < kSections - 8) {
        to = kSections - 4;
      }
    } else if (level < 4 && GetStageLoadState() > 9) {
      const int load_point = testsupport::ShortBranchLoadPoint(kSections);
      if (c > load_point + 6 && c < kSections - 8) to = kSections - 4;
    }
    if (to >= 0) race_.MoveCar(0.0f, -kUnit * float(to - c));

    const int32_t timer = GetGameTimer(), extensions = GetTimeExtendCount();
    const int32_t stage_state = GetStageLoadState(), branch_state = GetBranchLoadState();
    race_.Frame();
    if (GetLoadStgOkFlag()) {
      stage_grants.push_back(f);
      // The streamer takes the permission in the frame the referee gives it.
      EXPECT_EQ(stage_state, 18) << f;
      EXPECT_NE(GetStageLoadState(), 18) << f;
    }
    if (GetLoadBraOkFlag()) {
      branch_grants.push_back(f);
      EXPECT_EQ(branch_state, 18) << f;
      EXPECT_NE(GetBranchLoadState(), 18) << f;
    }
    stage_loads_started += stage_state == 18 && GetStageLoadState() != 18;
    branch_loads_started += branch_state == 18 && GetBranchLoadState() != 18;
    if (GetStageClearFlag()) {
      clears.push_back(f);
      place = int32_t(race_.car().place.stage);
      ASSERT_LT(clears.size(), 5u);
      EXPECT_EQ(place, kRoute[clears.size()]) << f;
      EXPECT_EQ(GetTimeExtendCount(), extensions + 1) << f;
      EXPECT_EQ(GetGameTimer() - timer, GetExtendedTime(1, place, asgGetDifficulty()) - 1) << f;
    } else {
      EXPECT_EQ(GetTimeExtendCount(), extensions) << f;
    }
    if (GetGoalFlag()) goal_frame = f;
    ASSERT_EQ(GetTimeUpFlag(), 0) << f;
  }
  ASSERT_GE(goal_frame, 0) << "no goal; the car at place " << race_.car().place.stage << " road "
                           << race_.car().place.road << " course length " << race_.car().place.cslen;
  SCOPED_TRACE("goal at frame " + std::to_string(goal_frame));
  EXPECT_EQ(clears.size(), 4u);
  // One branch a level (the goal road the last), one stage a level after the first.
  EXPECT_EQ(branch_grants.size(), 5u);
  EXPECT_EQ(stage_grants.size(), 4u);
  EXPECT_EQ(branch_loads_started, 5);
  EXPECT_EQ(stage_loads_started, 4);
  for (int level = 0; level < 5; ++level) {
    EXPECT_EQ(GetStageRecord(level), kRoute[level]) << level;
    for (int sector = 0; sector < 4; ++sector) {
      if (level < 4 || sector < 3) {
        EXPECT_GT(GetSectorTime(level, sector), 0) << level << "/" << sector;
      } else {
        EXPECT_EQ(GetSectorTime(level, sector), -1) << "the goal road is not timed";
      }
    }
    if (level < 4) {
      EXPECT_EQ(GetBranchRecord(level), 0) << level;
    }
  }
  EXPECT_EQ(GetKeepLapTime(0), GetSectorTime(0, 3));
  int32_t laps = 0;
  for (int level = 0; level < 5; ++level) {
    EXPECT_GT(GetKeepLapTime(level), 0) << level;
    laps += GetKeepLapTime(level);
  }
  EXPECT_EQ(laps, GetGoalTime());
  EXPECT_EQ(GetGoalTime(), GetSectorTime(4, 2));
  EXPECT_EQ(ConvertBranchRecord2RouteNum(), 0);
  EXPECT_EQ(GetGameOverState(), 1);
  // GAME answers the goal in its next frame.
  race_.Frame();
  EXPECT_EQ(GetRequestMode(), MODE_GOAL);
}

}  // namespace
