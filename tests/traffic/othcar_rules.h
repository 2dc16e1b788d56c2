// What the speed and lane rules' tests stand on: the fixture road with a percent table whose lanes
// close from course length 200, cars set up on its lanes by hand (the player in slot 9, traffic in
// slots 13 on) and the tuned velocity rows. The rules are called one by one, so the cars stay
// where they are put.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "link/link.h"
#include "testsupport/link_race.h"
#include "traffic_road.h"
#include "testsupport/car_work_clear.h"

namespace trafficfx {

inline constexpr int16_t kClosedFrom = 200;
inline constexpr uint8_t kClosedLanes = 0x0B;  // lanes 0, 1 and 3 from course length 200

class TrafficRules : public TrafficRoad {
 protected:
  void SetUp() override {
    TrafficRoad::SetUp();
    const testsupport::ClosedLaneRoad road = testsupport::ClosedLaneRoadFixture(6, kCourseLen, kClosedLanes, kClosedFrom);
    dir_.Write("data/closed_percent.tgt", road.percent);
    InitLoadOthcarPercentTbl(0);
    Run([] { return LoadOthcarPercentTbl("closed_percent.tgt", 0); });
    testsupport::VelocityRowRecord(testsupport::TunedVelocityRow(), &vel_);
    othcar_near_velocity_offset = 50.0f;
    othcar_lane_timer = 0;
    rvlcar_boost_id[0] = rvlcar_boost_id[1] = -1;
    narrowest_width = 24.0f;
    for (int16_t& n : traffic_counter) n = 0;
    for (tagEVWORK_CAR*& e : rvcf_list) e = nullptr;
    testsupport::SetLinkedEntrantsForTest(1);
  }
  void TearDown() override {
    testsupport::SetLinkedEntrantsForTest(1);
    rvlcar_boost_id[0] = rvlcar_boost_id[1] = -1;
    testsupport::ClearCarWork(evwork_car[0]);
    TrafficRoad::TearDown();
  }

  // A car of traffic slot `slot` (event 13 + slot) on `lane` of the course at `cslen`, set up as
  // traffic (a rival for model kinds 0 to 9), alone: no car ahead or behind.
  tagEVWORK_CAR& Put(int slot, int16_t cslen, int8_t lane, float kmh, int32_t kind = 13) {
    testsupport::TrafficCarDesc d;
    d.kind = kind;
    d.place = Place(0, cslen, lane);
    d.kmh = kmh;
    tagEVWORK_CAR& car = evwork_car[4 + slot];
    EXPECT_TRUE(testsupport::BuildTrafficCar(&car, 13 + slot, d));
    if (kind < 10) {
      GameRvlCar_Init(&car);
    } else {
      GameOthCar_Init(&car);
    }
    car.lane_hint = lane;
    car.lead_car = car.follow_car = nullptr;
    return car;
  }
  // The player's car (event 9), a cabinet's own player car.
  tagEVWORK_CAR& Player(int16_t cslen, int8_t lane, float kmh) {
    testsupport::TrafficCarDesc d;
    d.kind = 1;
    d.place = Place(0, cslen, lane);
    d.kmh = kmh;
    tagEVWORK_CAR& pl = evwork_car[0];
    EXPECT_TRUE(testsupport::BuildTrafficCar(&pl, 9, d));
    pl.flags = 1;
    pl.lane_hint = lane;
    pl.accel = 0;
    pl.lead_car = pl.follow_car = nullptr;
    return pl;
  }
  // `behind` follows `ahead` in the chain of cars.
  static void Chain(tagEVWORK_CAR& ahead, tagEVWORK_CAR& behind) {
    ahead.follow_car = &behind;
    behind.lead_car = &ahead;
  }
  tagOthcarPercentTable* Pct(const tagEVWORK_CAR& car) { return GetOthcarPercentTbl(&car.place); }

  tagRelativeVelocityTable vel_{};
};

inline float Kmh(float units) { return units * 216.72f; }

}  // namespace trafficfx
