// Traffic in the headless race on the short course: an ordinary car, a bus and a truck with its
// trailer opened a few course lengths ahead of the player's stand-in, on a stretch whose speed
// tuning holds them at the stand-in's pace (which the stand-in keeps so that the area task streams
// their roads in), drive through a stage, its branch and the next stage. The
// branch is split into the forks' halves, as the traffic reads a branch, and the next stage lies
// in line with the left fork's half.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "car/coli.h"
#include "core/event.h"
#include "course/course.h"
#include "pending/pending_test.h"
#include "race/race.h"
#include "testsupport/race_harness.h"
#include "traffic/traffic.h"

namespace {

constexpr float kLength = 480.0f;  // 120 course lengths a road
constexpr int kFrames = 1806;      // 30 seconds
constexpr float kKmh = 150.0f;

class TrafficRace : public testing::Test {
 protected:
  void TearDown() override {
    race_.Stop();
    SetBranchRecordForTest(2);
    pending::ResetForTest();
  }
  testsupport::RaceHarness race_;
};

TEST_F(TrafficRace, ACarABusAndATruckDriveThroughAStageItsBranchAndTheNextStage) {
  testsupport::RaceSetup s;
  s.short_course = true;
  s.short_course_length = kLength;
  s.short_course_forks = true;
  s.traffic_appears = false;  // only the three cars below
  s.stand_in.on = true;
  s.stand_in.lane = 1;
  s.stand_in.cslen = 2;
  bool go = false;
  s.stand_in.kmh = [&go](int) { return go ? kKmh : 0.0f; };
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  SetBranchRecordForTest(0);  // branch lanes 0 to 2 lead onto the next stage's lanes 3 to 5
  // The referee's part, as for the player's car: the next branch once the player is on a stage,
  // the next stage once it is on the branch, each asked until its machine starts.
  testsupport::RoadLoads loads;
  loads.Begin();
  auto frame = [&] { race_.Frame(loads); };
  // The player waits at the start until the first branch is in.
  for (int f = 0; f < 5000 && loads.FirstBranchPending(); ++f) frame();
  ASSERT_GT(GetOthCar2SampleCount(1, 0), 0) << "the first branch's lanes";
  // Lanes 0 to 2 (those the fork taken carries on), a few course lengths ahead, each long vehicle
  // more than its length allowance (40 units the bus, 60 the truck) ahead of the car behind it.
  const struct {
    int32_t kind;
    int8_t lane;
    int16_t cslen;
  } cars[] = {{13, 0, 8}, {11, 1, 22}, {19, 2, 40}};
  for (int i = 0; i < 3; ++i) {
    testsupport::TrafficCarDesc d;
    d.kind = cars[i].kind;
    d.place.lane = cars[i].lane;
    d.place.cslen = cars[i].cslen;
    d.place.stage = uint32_t(int32_t(evwork_car[0].place.stage));
    d.kmh = kKmh;
    ASSERT_NE(race_.OpenTraffic(i, d), nullptr) << cars[i].kind;
  }
  // A stretch tuned for the pace of the player: every class cruises and tops out at its speed, a
  // car ahead of the player may run its full speed, and no car is near enough ahead of it to shy
  // from it or to react to the car behind.
  tagRelativeVelocityTable pace;
  SetDefaultRltvVlctyTbl(&pace);
  pace.appear_speed = int16_t(kKmh);
  pace.far_distance = pace.near_distance = pace.follow_distance = 1;
  for (int c = 0; c < 7; ++c) {
    pace.cruise_speed[c] = pace.max_speed[c] = int16_t(kKmh);
    pace.min_rate[c] = pace.max_rate[c] = 100;
  }
  SetVelocityTbl(&pace);
  race_.TraceTraffic(true);
  go = true;
  for (int f = 0; f < kFrames; ++f) frame();
  SetVelocityTbl(nullptr);
  // Every car's trace: on its lane and on the ground, going on, never asked to vanish.
  std::map<int32_t, std::vector<testsupport::TrafficTrace>> by_car;
  for (const testsupport::TrafficTrace& t : race_.traces()) by_car[t.event].push_back(t);
  ASSERT_EQ(by_car.size(), 3u);
  for (const auto& entry : by_car) {
    SCOPED_TRACE("event " + std::to_string(entry.first));
    const std::vector<testsupport::TrafficTrace>& trace = entry.second;
    ASSERT_EQ(int(trace.size()), kFrames);
    std::vector<uint32_t> roads{trace.front().place.road};
    for (size_t i = 0; i < trace.size(); ++i) {
      const testsupport::TrafficTrace& t = trace[i];
      for (float v : t.pos) ASSERT_FALSE(std::isnan(v)) << "frame " << t.frame;
      ASSERT_FALSE(std::isnan(t.speed)) << "frame " << t.frame;
      ASSERT_FALSE(t.ai_flags & kOthAiVanish) << "frame " << t.frame << " road " << t.place.road << " at "
                                              << t.place.cslen;
      ASSERT_NEAR(t.pos[1], t.ground, 0.05f) << "frame " << t.frame;
      ASSERT_NEAR(t.speed, kKmh * 0.004614249f, 1e-4f) << "frame " << t.frame;
      // On its lane, but while it changes lanes on the branch: the lane rule counts lanes 0 to 5
      // from a road's left edge, and this branch has the next stage's outer lanes left of lane 0,
      // so its cars move over towards lane 0.
      if (!(t.ai_flags2 & (kOthAi2ToLeft | kOthAi2ToRight))) {
        ASSERT_LT(t.off_lane, 0.6f) << "frame " << t.frame << " road " << t.place.road << " at " << t.place.cslen;
      }
      if (roads.size() == 1) {
        ASSERT_FALSE(t.ai_flags2 & (kOthAi2ToLeft | kOthAi2ToRight)) << "frame " << t.frame;
      }
      if (i > 0) {
        ASSERT_LT(uint16_t(t.total_cslen - trace[i - 1].total_cslen), 3) << "frame " << t.frame;
      }
      if (t.place.road != roads.back()) roads.push_back(t.place.road);
    }
    EXPECT_EQ(roads, (std::vector<uint32_t>{0, 1, 0}));
    EXPECT_GT(uint16_t(trace.back().total_cslen - trace.front().total_cslen), 290);
    // Fork 0 carries branch lanes 0 to 2 on as the next stage's lanes 3 to 5.
    int8_t last_branch_lane = -1, first_next_lane = -1;
    for (const testsupport::TrafficTrace& t : trace) {
      if (t.place.road == 1) last_branch_lane = t.place.lane;
      if (t.place.road == 0 && last_branch_lane >= 0 && first_next_lane < 0) first_next_lane = t.place.lane;
    }
    ASSERT_GE(last_branch_lane, 0);
    EXPECT_LE(last_branch_lane, trace.front().place.lane);
    EXPECT_EQ(first_next_lane, last_branch_lane + 3);
  }
}

}  // namespace
