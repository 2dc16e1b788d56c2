// Traffic lane choice: leaving closed lanes, the lane a car wishes and when it stays, the spacing of
// the voluntary changes, the change that waits for the player, give-way and the boosted rival's
// push, the avoidance nudges, the drift after a hit and the change towards a touching car. The
// fixture road closes lanes 0, 1 and 3 from course length 200.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "othcar_rules.h"
#include "race/race.h"
#include "race/testing.h"
#include "testsupport/game_reset.h"

namespace {

using namespace trafficfx;

using TrafficLanes = TrafficRules;

bool Left(const tagEVWORK_CAR& car) { return (car.othcar_ctrl.ai_flags2 & kOthAi2ToLeft) != 0; }
bool Right(const tagEVWORK_CAR& car) { return (car.othcar_ctrl.ai_flags2 & kOthAi2ToRight) != 0; }
bool Changing(const tagEVWORK_CAR& car) { return Left(car) || Right(car); }

TEST_F(TrafficLanes, LanesOutsideTheRoadAndClosedLanesAreClosedAndTheNearestOpenLaneIsChosen) {
  tagEVWORK_CAR& pl = Player(190, 2, 300.0f);
  tagEVWORK_CAR& car = Put(0, 210, 2, 200.0f);
  const tagOthcarPercentTable* pct = Pct(car);
  ASSERT_EQ(pct->closed_lanes, kClosedLanes);
  struct Lane {
    int32_t lane;
    bool closed;
  };
  for (const Lane& l : {Lane{-1, true}, Lane{-100, true}, Lane{0, true}, Lane{1, true}, Lane{2, false},
                        Lane{3, true}, Lane{4, false}, Lane{5, false}, Lane{6, true}, Lane{40, true}}) {
    EXPECT_EQ(OthcarLaneClosed(&car, pct, l.lane), l.closed) << l.lane;
  }
  // The branch has 12 lanes; the closed-lane byte names 0 to 7.
  car.place.road = 1;
  EXPECT_FALSE(OthcarLaneClosed(&car, pct, 9));
  EXPECT_TRUE(OthcarLaneClosed(&car, pct, 12));
  car.place.road = 0;
  // From lane 1 (closed): 2 is the first open lane; from 3: 2 and 4 both, away from the player.
  struct Near {
    int8_t lane;
    float player_aside;  // the player's left-edge offset minus the car's
    int32_t want;
  };
  for (const Near& n : {Near{1, 0.0f, 2}, Near{0, 0.0f, 2}, Near{3, 4.0f, 2}, Near{3, -4.0f, 4}, Near{5, 0.0f, 4}}) {
    car.place.lane = n.lane;
    pl.ofs_left = car.ofs_left + n.player_aside;
    EXPECT_EQ(getNearOkLane(&car, Pct(car), 0, 5), n.want) << int(n.lane) << " " << n.player_aside;
  }
  // Nothing open in range: its own lane.
  car.place.lane = 1;
  EXPECT_EQ(getNearOkLane(&car, Pct(car), 0, 1), 1);
}

TEST_F(TrafficLanes, TheEmptierSideAndLanesOffTheCourseNeverIndexOutside) {
  struct Case {
    std::vector<int16_t> counts;
    signed char lane;
    int32_t side;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0}, 2, 1},    // even: right
      {{0, 0, 0, 6, 6, 6}, 2, -1},   // the right busier: left
      {{6, 6, 6, 0, 0, 0}, 2, 1},
      {{0, 0, 0, 0, 0, 9}, 5, -1},   // its own lane counts on both sides
      {{9, 0, 0, 0, 0, 0}, 0, 1},
      {{5, 5, 5, 5, 5, 5}, -1, 1},   // off the road's left: back right
      {{5, 5, 5, 5, 5, 5}, 6, -1},   // off its right: back left
      {{5, 5, 5, 5, 5, 5}, 100, -1},
  };
  for (const Case& c : cases) {
    for (int l = 0; l < 6; ++l) traffic_counter[l] = c.counts[size_t(l)];
    EXPECT_EQ(getLowdensitySide(c.lane), c.side) << int(c.lane);
  }
}

TEST_F(TrafficLanes, ACarOnAClosedLaneStartsAtOnceTowardsTheNearestOpenLane) {
  tagEVWORK_CAR& pl = Player(150, 4, 300.0f);
  struct Case {
    int8_t lane;
    float lane_ofs;  // pointing the other way
    bool right;
  };
  for (const Case& c : {Case{1, -2.0f, true}, Case{3, 2.0f, false}, Case{0, -3.0f, true}}) {
    tagEVWORK_CAR& car = Put(0, 220, c.lane, 200.0f);
    car.othcar_ctrl.lane_ofs = c.lane_ofs;
    pl.ofs_left = car.ofs_left + 8.0f;  // the player to the right: from 3 the left lane wins
    OthcarThinkLane(&car, Pct(car), &vel_);
    EXPECT_EQ(Right(car), c.right) << int(c.lane);
    EXPECT_EQ(Left(car), !c.right) << int(c.lane);
    EXPECT_EQ(car.othcar_ctrl.lane_change_timer, 180);
    EXPECT_EQ(othcar_lane_timer, 0);
  }
}

TEST_F(TrafficLanes, ACarWithinFourUnitsOfItsWishedLaneStaysAndDensityChangesComeAtLeast61FramesApart) {
  tagEVWORK_CAR& pl = Player(20, 2, 300.0f);
  tagEVWORK_CAR& a = Put(0, 60, 2, 200.0f);
  tagEVWORK_CAR& b = Put(1, 80, 4, 200.0f);
  a.follow_car = &pl;  // the player behind each: a density change may follow
  b.follow_car = &pl;
  // The left side busier: lane + 1, 2 units from the car's place: it stays.
  for (int l = 0; l < 6; ++l) traffic_counter[l] = int16_t(l < 3 ? 6 : 0);
  othcar_lane_timer = 100;
  OthcarThinkLane(&a, Pct(a), &vel_);
  EXPECT_FALSE(Changing(a)) << "within 4 units of lane 3's position";
  // The right side busier: each wishes one lane left, 6 units from where it runs.
  for (int l = 0; l < 6; ++l) traffic_counter[l] = int16_t(l >= 3 ? 6 : 0);
  othcar_lane_timer = 0;
  std::vector<int> starts;
  for (int f = 0; f < 400; ++f) {
    ++othcar_lane_timer;  // the manager's count
    for (tagEVWORK_CAR* car : {&a, &b}) {
      const bool was = Changing(*car);
      const int8_t lane = car->place.lane;
      OthcarClacLane(car, Pct(*car), &vel_);
      if (!was && Changing(*car)) starts.push_back(f);
      car->place.lane = lane;  // not moved: keep each wishing
      car->othcar_ctrl.lane_ofs = 0.0f;
    }
  }
  ASSERT_GE(starts.size(), 2u);
  EXPECT_EQ(starts[0], 60);
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], 61) << i;
}

TEST_F(TrafficLanes, AChangeStandsStillWhileThePlayerIsCloseBehindOnItsSide) {
  tagEVWORK_CAR& car = Put(0, 100, 2, 200.0f);
  tagEVWORK_CAR& pl = Player(97, 3, 300.0f);  // 12 units behind, in the lane the car moves to
  pl.ofs_left = car.ofs_left + 4.0f;
  car.othcar_ctrl.ai_flags2 = kOthAi2ToRight;
  car.othcar_ctrl.lane_change_timer = 150;
  const float g = getCarDistance(&car, &pl);
  ASSERT_GT(g, 4.0f);
  ASSERT_LT(g, 50.0f);
  EXPECT_EQ(IsLanechgPlayerOk(&car, 3, &vel_), 0);
  for (int f = 0; f < 30; ++f) OthcarChangeLane(&car, Pct(car), &vel_);
  EXPECT_EQ(car.othcar_ctrl.lane_change_timer, 150);
  EXPECT_EQ(car.othcar_ctrl.lane_change_count, 30);  // the lamps still blink
  EXPECT_TRUE(Right(car));
  // The player two lanes off, or far behind, or on the far side: the change runs on.
  struct Away {
    float aside;
    int16_t cslen;
  };
  for (const Away& w : {Away{12.0f, 97}, Away{4.0f, 80}, Away{-4.0f, 97}}) {
    Player(w.cslen, 3, 300.0f);
    pl.ofs_left = car.ofs_left + w.aside;
    const int32_t before = car.othcar_ctrl.lane_change_timer;
    OthcarChangeLane(&car, Pct(car), &vel_);
    EXPECT_EQ(car.othcar_ctrl.lane_change_timer, before - 1) << w.aside << " " << w.cslen;
  }
  // Off the road, the player is no obstacle.
  Player(97, 3, 300.0f);
  pl.ofs_left = car.ofs_left + 4.0f;
  pl.place.lane = -1;
  EXPECT_EQ(IsLanechgPlayerOk(&car, 3, &vel_), 1);
}

TEST_F(TrafficLanes, AChangeRunsTheCurveFor180FramesThenMovesTheLaneAndMeasuresTheOffsetAgain) {
  Player(20, 2, 300.0f);
  tagEVWORK_CAR& car = Put(0, 100, 2, 200.0f);
  car.othcar_ctrl.ai_flags2 = kOthAi2ToRight;
  car.othcar_ctrl.lane_change_timer = 180;
  float last = 0.0f;
  for (int f = 0; f < 179; ++f) {
    OthcarChangeLane(&car, Pct(car), &vel_);
    ASSERT_GE(car.othcar_ctrl.lane_ofs, last) << f;
    last = car.othcar_ctrl.lane_ofs;
  }
  EXPECT_EQ(car.place.lane, 2);
  EXPECT_GT(last, 4.0f);
  OthcarChangeLane(&car, Pct(car), &vel_);
  EXPECT_EQ(car.place.lane, 3);
  EXPECT_FALSE(Changing(car));
  EXPECT_EQ(car.othcar_ctrl.lane_change_timer, 0);
  // The car itself never moved here: about 4 units left of lane 3's path (its place lies a little
  // past the sample, on the road's slight turn).
  EXPECT_NEAR(car.othcar_ctrl.lane_ofs, -4.0f, 0.15f);
  // The weaving quest car crosses closed lanes, but not the road's edge.
  SetGameMode(2);
  SetNowHeartCalcModeForTest(23);
  struct Weave {
    int16_t cslen;
    int8_t lane;
    uint8_t dir;
    int8_t want;
  };
  for (const Weave& w : {Weave{220, 2, kOthAi2ToLeft, 1}, Weave{100, 0, kOthAi2ToLeft, 0}, Weave{100, 5, kOthAi2ToRight, 5}}) {
    tagEVWORK_CAR& weave = Put(2, w.cslen, w.lane, 200.0f);
    weave.othcar_ctrl.ai_flags2 = w.dir;
    weave.othcar_ctrl.lane_change_timer = 1;
    OthcarChangeLane(&weave, Pct(weave), &vel_);
    EXPECT_EQ(weave.place.lane, w.want) << w.cslen << " " << int(w.lane);
  }
  SetNowHeartCalcModeForTest(3);
  SetGameMode(1);
  // Into a closed lane (lane 3 from 200), the change is cancelled and the lane kept.
  tagEVWORK_CAR& c2 = Put(1, 220, 2, 200.0f);
  c2.othcar_ctrl.ai_flags2 = kOthAi2ToRight;
  c2.othcar_ctrl.lane_change_timer = 120;
  OthcarChangeLane(&c2, Pct(c2), &vel_);
  EXPECT_FALSE(Changing(c2));
  EXPECT_EQ(c2.place.lane, 2);
}

TEST_F(TrafficLanes, AChangeTowardsACarItIsTouchingIsCancelled) {
  Player(20, 2, 300.0f);
  struct Case {
    uint8_t dir;
    float partner_aside;
    bool cancelled;
  };
  const Case cases[] = {{kOthAi2ToRight, 3.0f, true},
                        {kOthAi2ToRight, -3.0f, false},
                        {kOthAi2ToLeft, -3.0f, true},
                        {kOthAi2ToLeft, 3.0f, false}};
  for (const Case& c : cases) {
    tagEVWORK_CAR& car = Put(0, 100, 2, 200.0f);
    tagEVWORK_CAR& partner = Put(1, 101, 2, 200.0f);
    partner.ofs_left = car.ofs_left + c.partner_aside;
    car.coli_flags = 1;
    car.car_id4 = partner.event_id;
    car.othcar_ctrl.ai_flags2 = c.dir;
    car.othcar_ctrl.lane_change_timer = 100;
    OthcarChangeLane(&car, Pct(car), &vel_);
    EXPECT_EQ(!Changing(car), c.cancelled) << int(c.dir) << " " << c.partner_aside;
  }
  // A partner outside the car events is no partner.
  tagEVWORK_CAR& car = Put(0, 100, 2, 200.0f);
  car.coli_flags = 1;
  car.car_id4 = 401;
  car.othcar_ctrl.ai_flags2 = kOthAi2ToRight;
  car.othcar_ctrl.lane_change_timer = 100;
  OthcarChangeLane(&car, Pct(car), &vel_);
  EXPECT_TRUE(Changing(car));
}

TEST_F(TrafficLanes, AFasterCarCloseBehindIsGivenWayAndTheBoostedRivalPushesTheOtherWay) {
  Player(20, 2, 300.0f);
  tagEVWORK_CAR& car = Put(0, 100, 2, 200.0f);
  tagEVWORK_CAR& rival = Put(1, 95, 2, 300.0f, 3);  // 20 units behind in the same lane
  Chain(car, rival);
  rival.ofs_left = car.ofs_left;
  const float e = getCarDistance(&car, &rival);
  ASSERT_GT(e, 4.0f);
  ASSERT_LT(e, 50.0f);
  // The car matches the rival's pace over the gap, then makes way; the player (event 9) to its
  // left, so it goes right.
  evwork_car[0].ofs_left = car.ofs_left - 8.0f;
  rvlcar_boost_id[0] = rival.event_id;
  SpdCtrl req{0, 0, car.speed};
  const float before = car.speed;
  ctrlDistance(&car, &rival, 80, Pct(car), &vel_, &req);
  EXPECT_GT(car.speed, before);
  EXPECT_TRUE(Right(car));
  EXPECT_TRUE(Left(rival)) << "the boosted rival pushes the other way";
  EXPECT_EQ(rival.othcar_ctrl.lane_change_timer, 180);
  // Unboosted, the rival keeps its lane.
  tagEVWORK_CAR& c2 = Put(0, 100, 2, 200.0f);
  tagEVWORK_CAR& r2 = Put(1, 95, 2, 300.0f, 3);
  Chain(c2, r2);
  r2.ofs_left = c2.ofs_left;
  rvlcar_boost_id[0] = -1;
  c2.speed = 390.0f * kKmh;  // fast enough to give way: above 0.7 of its maximum
  r2.speed = 400.0f * kKmh;
  req = SpdCtrl{0, 0, c2.speed};
  ctrlDistance(&c2, &r2, 80, Pct(c2), &vel_, &req);
  EXPECT_TRUE(Right(c2));
  EXPECT_FALSE(Changing(r2));
  // The lane it gives way into: right of the player.
  EXPECT_EQ(getGiveLane(&c2, &r2, 0, 5), 3);
}

TEST_F(TrafficLanes, GiveLaneIsAsideOfTheOtherCarOrAwayFromThePlayer) {
  tagEVWORK_CAR& pl = Player(20, 2, 300.0f);
  tagEVWORK_CAR& car = Put(0, 100, 2, 200.0f);
  tagEVWORK_CAR& other = Put(1, 95, 2, 300.0f);
  struct Case {
    float other_aside, player_aside;
    int8_t lane;
    int32_t want;
  };
  const Case cases[] = {
      {4.5f, 0.0f, 2, 1},    // the other car to the right: left
      {-4.5f, 0.0f, 2, 3},   // to the left: right
      {4.5f, 0.0f, 0, 0},    // at the left end: stays
      {-4.5f, 0.0f, 5, 5},
      {0.0f, -4.5f, 2, 3},   // same lane, the player left: right
      {0.0f, 4.5f, 2, 1},    // the player right: left
      {0.0f, 4.5f, 0, 1},    // at the left end: right after all
      {0.0f, 0.0f, 2, 3},    // with the player too: towards the middle
      {0.0f, 0.0f, 3, 2},
  };
  for (const Case& c : cases) {
    car.place.lane = c.lane;
    other.ofs_left = car.ofs_left + c.other_aside;
    pl.ofs_left = car.ofs_left + c.player_aside;
    EXPECT_EQ(getGiveLane(&car, &other, 0, 5), c.want) << c.other_aside << " " << c.player_aside << " " << int(c.lane);
  }
}

TEST_F(TrafficLanes, AvoidanceNudgesTheOffsetBy005AwayFromANeighbourAndFromThePlayer) {
  tagEVWORK_CAR& pl = Player(97, 2, 300.0f);
  tagEVWORK_CAR& car = Put(0, 100, 2, 200.0f);
  tagEVWORK_CAR& ahead = Put(1, 100, 2, 200.0f);
  Chain(ahead, car);
  // Side by side, 1 unit apart: away from it.
  ahead.ofs_left = car.ofs_left - 1.0f;
  EXPECT_EQ(OthcarAvoidCollision(&car), 1);
  EXPECT_FLOAT_EQ(car.othcar_ctrl.lane_ofs, 0.05f);
  ahead.ofs_left = car.ofs_left + 1.0f;
  EXPECT_EQ(OthcarAvoidCollision(&car), 1);
  EXPECT_NEAR(car.othcar_ctrl.lane_ofs, 0.0f, 1e-6f);
  // Held at 1 unit.
  car.othcar_ctrl.lane_ofs = -1.0f;
  EXPECT_EQ(OthcarAvoidCollision(&car), 1);
  EXPECT_FLOAT_EQ(car.othcar_ctrl.lane_ofs, -1.0f);
  // 2 units aside or more: nothing.
  ahead.ofs_left = car.ofs_left + 2.5f;
  car.othcar_ctrl.lane_ofs = 0.0f;
  EXPECT_EQ(OthcarAvoidCollision(&car), 0);
  EXPECT_EQ(car.othcar_ctrl.lane_ofs, 0.0f);
  // The player close behind, a lane to its left: the car edges right, 0.05 a frame.
  car.lead_car = nullptr;
  pl.ofs_left = car.ofs_left - 4.0f;
  OthcarAvoidPlayer(&car, &pl, &vel_);
  EXPECT_FLOAT_EQ(car.othcar_ctrl.lane_ofs, 0.05f);
  OthcarAvoidPlayer(&car, &pl, &vel_);
  EXPECT_FLOAT_EQ(car.othcar_ctrl.lane_ofs, 0.1f);
  // Far ahead of the player: left to return.
  car.place.cslen = 130;
  car.othcar_ctrl.lane_ofs = 0.5f;
  OthcarAvoidPlayer(&car, &pl, &vel_);
  EXPECT_FLOAT_EQ(car.othcar_ctrl.lane_ofs, 0.5f);
}

TEST_F(TrafficLanes, AHitBusDrifts02AFrameFor120FramesThenMovesTruncatedOffsetOver4Lanes) {
  Player(20, 2, 300.0f);
  tagEVWORK_CAR& bus = Put(0, 100, 1, 200.0f, 11);
  bus.othcar_ctrl.hit_flag = 1;
  bus.othcar_ctrl.lane_change_reason = 12;
  bus.othcar_ctrl.drift_timer = 120;
  for (int f = 1; f <= 120; ++f) {
    bus.ofs_right = -10.0f;  // still short of the right edge
    const float before = bus.othcar_ctrl.lane_ofs;
    OthcarCrushLaneChange(&bus);
    if (f < 120) {
      // 0.2 a frame while below 12 units.
      ASSERT_NEAR(bus.othcar_ctrl.lane_ofs - before, before < 12.0f ? 0.2f : 0.0f, 1e-4f) << f;
      ASSERT_LT(bus.othcar_ctrl.lane_ofs, 12.2f + 1e-3f) << f;
      ASSERT_EQ(bus.place.lane, 1) << f;
    }
  }
  EXPECT_EQ(bus.place.lane, 4);  // 1 + truncate(12 / 4)
  EXPECT_EQ(bus.othcar_ctrl.drift_timer, 0);
  EXPECT_EQ(bus.othcar_ctrl.lane_change_reason, 0);
  EXPECT_NEAR(bus.othcar_ctrl.lane_ofs, -4.0f, 1e-3f);  // 12 units left of lane 4, limited
  // Drifting left, stopped by the left edge, a bus moves truncate(-7.9 / 4) = -1 lanes; a car of
  // class 3 alone keeps its lane; a truck less than a lane off keeps it too.
  struct Case {
    int32_t kind;
    int32_t reason;
    float lane_ofs;
    int8_t want;
  };
  for (const Case& c : {Case{11, 11, -7.9f, 1}, Case{13, 12, 12.0f, 2}, Case{19, 12, 3.9f, 2}}) {
    tagEVWORK_CAR& car = Put(0, 100, 2, 200.0f, c.kind);
    car.othcar_ctrl.lane_change_reason = c.reason;
    car.othcar_ctrl.lane_ofs = c.lane_ofs;
    car.othcar_ctrl.drift_timer = 1;
    car.ofs_left = 0.0f;  // at the left edge: no further left
    car.ofs_right = 0.0f;  // nor right
    OthcarCrushLaneChange(&car);
    EXPECT_EQ(car.place.lane, c.want) << c.kind << " " << c.lane_ofs;
  }
}

}  // namespace
