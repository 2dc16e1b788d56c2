// Traffic speed control: one step of the speed, the maximum near the player, the cases of the
// traffic rule in their order with their targets and rates, the linked race's floor, the
// heart-mode rival's grade and the weaving quest car. Tuned rows: far 10, near 1, follow 50, slow
// 6, appear 100 km/h, cruise 250, top 400, 50 to 90 per cent of the player's speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "othcar_rules.h"
#include "race/race.h"
#include "race/testing.h"
#include "testsupport/game_reset.h"
#include "testsupport/link_race.h"

namespace {

using namespace trafficfx;

using TrafficSpeed = TrafficRules;

const OtherSpec& Class3() { return othcar_decide_speed_by_kind_tbl[3]; }

TEST_F(TrafficSpeed, OneStepAcceleratesStronglyFarBelowTheTargetAndBrakesStronglyOnlyWhenAskedOrFarAbove) {
  const OtherSpec& s = Class3();
  struct Case {
    const char* what;
    float v, target;
    uint8_t urgent, gentle;
    float rate;
    float want;
  };
  const Case cases[] = {
      {"target above 1.2 v: strong", 1.0f, 1.3f, 0, 0, 1.0f, 1.0f + s.strong_acc},
      {"strong, not beyond the target", 0.1f, 0.15f, 0, 0, 1.0f, 0.15f},
      {"strong, scaled by the rate", 1.0f, 1.3f, 0, 0, 0.5f, 1.0f + 0.5f * s.strong_acc},
      {"just above: gentle", 1.0f, 1.1f, 0, 0, 1.0f, 1.0f + s.acc},
      {"just above, urgent: strong, not beyond", 1.0f, 1.1f, 1, 0, 1.0f, 1.1f},
      {"a little below: gentle", 1.0f, 0.9f, 0, 0, 1.0f, 1.0f - s.dec},
      {"below 0.8 v: strong", 1.0f, 0.5f, 0, 0, 1.0f, 1.0f - s.strong_dec},
      {"below 0.8 v but gentle: gentle", 1.0f, 0.5f, 0, 1, 1.0f, 1.0f - s.dec},
      {"urgent: strong, not below the target", 1.0f, 0.99f, 1, 0, 1.0f, 0.99f},
      {"urgent beats gentle", 1.0f, 0.5f, 1, 1, 1.0f, 1.0f - s.strong_dec},
      {"at the target: stays", 1.0f, 1.0f, 0, 0, 1.0f, 1.0f},
  };
  tagEVWORK_CAR& car = Put(0, 30, 2, 100.0f);
  for (const Case& c : cases) {
    car.speed = c.v;
    SpdCtrl req{c.urgent, c.gentle, c.target};
    othcarCtrlSpeed(&car, &req, c.rate, &s);
    EXPECT_FLOAT_EQ(car.speed, c.want) << c.what;
  }
}

TEST_F(TrafficSpeed, TheMaximumFallsFromTheSlowToTheFarDistanceAndWithTheDistanceAside) {
  tagEVWORK_CAR& pl = Player(20, 2, 300.0f);
  tagEVWORK_CAR& car = Put(0, 30, 2, 100.0f);
  struct Case {
    long d;
    float aside;  // the car's left-edge offset minus the player's
    float kmh;
  };
  vel_.cruise_speed[3] = 100;  // below the player's blend, so that the blend shows
  const Case blend[] = {
      {0, 0.0f, 270.0f},                                  // r = 1, s = 1
      {8, 0.0f, (270.0f - 150.0f) * 0.55f + 150.0f},      // r = 0.5, s = 0.55
      {10, 0.0f, 100.0f},                                 // r = 0: the first cap, the cruise speed
      {12, 0.0f, 100.0f},
      {0, 6.0f, (270.0f - 150.0f) * 0.6f + 150.0f},       // 6 aside: s = 1.1 - 0.5
      {0, 14.0f, 150.0f},                                 // far aside: s = 0
      {0, -6.0f, (270.0f - 150.0f) * 0.6f + 150.0f},      // the other side alike
  };
  for (const Case& c : blend) {
    car.ofs_left = pl.ofs_left + c.aside;
    EXPECT_NEAR(Kmh(getMaxSpeed(&car, &pl, c.d, &vel_)), c.kmh, 0.05f) << "d " << c.d << " aside " << c.aside;
  }
  // The first cap: the class's top speed (plus the near offset for classes above 2) blended down to
  // its cruise speed, under a player fast enough not to cap it.
  pl.speed = 1000.0f * kKmh;
  car.ofs_left = pl.ofs_left;
  EXPECT_NEAR(Kmh(getMaxSpeed(&car, &pl, 0, &vel_)), 450.0f, 0.05f);
  EXPECT_NEAR(Kmh(getMaxSpeed(&car, &pl, 8, &vel_)), (425.0f - 100.0f) * 0.5f + 100.0f, 0.05f);
  car.info_c = 1;  // a truck: no near offset
  vel_.cruise_speed[1] = 100;
  EXPECT_NEAR(Kmh(getMaxSpeed(&car, &pl, 0, &vel_)), 400.0f, 0.05f);
}

TEST_F(TrafficSpeed, ARowWithoutASlopeOrWithoutDistancesGivesAWholeOrNoBlendAndNeverDividesByZero) {
  tagEVWORK_CAR& pl = Player(20, 2, 300.0f);
  tagEVWORK_CAR& car = Put(0, 30, 2, 100.0f);
  car.ofs_left = pl.ofs_left;
  testsupport::VelocityRowRecord(testsupport::FlatVelocityRow(), &vel_);  // slow 10 = far 10
  EXPECT_NEAR(Kmh(getMaxSpeed(&car, &pl, 10, &vel_)), 270.0f, 0.05f);
  EXPECT_NEAR(Kmh(getMaxSpeed(&car, &pl, 11, &vel_)), 250.0f, 0.05f);
  vel_.slow_distance = 14;  // beyond the far distance
  EXPECT_NEAR(Kmh(getMaxSpeed(&car, &pl, 12, &vel_)), 270.0f, 0.05f);
  // A row of zeros: every rule still gives a number.
  testsupport::VelocityRowRecord(testsupport::ZeroVelocityRow(), &vel_);
  for (long d : {-3L, 0L, 2L, 30L}) {
    EXPECT_TRUE(std::isfinite(getMaxSpeed(&car, &pl, d, &vel_))) << d;
    car.place.cslen = int16_t(pl.place.cslen + d);
    car.speed = 200.0f * kKmh;
    OthcarCalcPralixSpeed(&car, Pct(car), &vel_);
    EXPECT_TRUE(std::isfinite(car.speed)) << d;
    SpdCtrl req{0, 0, car.speed};
    ctrlFarAreaSpd(&car, d, &vel_, &req);
    EXPECT_TRUE(std::isfinite(req.target)) << d;
  }
}

// The traffic rule's cases in their order: each case's set-up, the km/h its target comes to (the
// rule run until the speed settles) and the first frame's step.
struct RuleCase {
  const char* name;
  std::function<void(tagEVWORK_CAR& car, tagEVWORK_CAR& pl)> setup;
  float target_kmh;
  float first_step;  // units a frame: the speed after one frame minus before
};

TEST_F(TrafficSpeed, TheTrafficRuleTakesTheFirstCaseThatHoldsWithItsTargetAndRate) {
  const OtherSpec& s3 = Class3();
  const float v200 = 200.0f * kKmh;
  auto at = [](tagEVWORK_CAR& car, const tagEVWORK_CAR& pl, int d, int lanes_aside) {
    car.place.cslen = int16_t(pl.place.cslen + d);
    car.ofs_left = pl.ofs_left + 4.0f * float(lanes_aside);
  };
  const std::vector<RuleCase> cases = {
      {"a. hit, drift over: stops gently at full rate",
       [&](tagEVWORK_CAR& car, tagEVWORK_CAR& pl) {
         at(car, pl, 5, 0);
         car.othcar_ctrl.hit_flag = 1;
         car.othcar_ctrl.drift_timer = 0;
         car.coli_flags = 1;  // also touching the player, but not a rival
         car.car_id4 = 9;
       },
       0.0f, -s3.dec},
      {"b. a rival touching the player: its top speed",
       [&](tagEVWORK_CAR& car, tagEVWORK_CAR& pl) {
         at(car, pl, 20, 0);
         car.flags |= 0x20;
         car.coli_flags = 1;
         car.car_id4 = 9;
         rvlcar_boost_id[0] = car.event_id;  // c. would hold too
       },
       400.0f, s3.strong_acc},
      {"c. a boosted rival: 20 above its top speed",
       [&](tagEVWORK_CAR& car, tagEVWORK_CAR& pl) {
         at(car, pl, 20, 0);
         car.flags |= 0x20;
         rvlcar_boost_id[1] = car.event_id;
         pl.follow_car = &car;  // d. would hold too
       },
       420.0f, s3.strong_acc},
      {"d. the player's car behind: the appearance speed",
       [&](tagEVWORK_CAR& car, tagEVWORK_CAR& pl) {
         at(car, pl, 0, 0);
         pl.follow_car = &car;
       },
       100.0f, -s3.dec * 0.05f},  // in the player's lane up to 3 ahead: the gentle 5 per cent
      {"d. behind the player: the appearance speed, the strong brake at a quarter",
       [&](tagEVWORK_CAR& car, tagEVWORK_CAR& pl) {
         at(car, pl, -1, 2);  // e. would hold but for d < 0
       },
       100.0f, -s3.strong_dec * 0.25f},
      {"e. near and two lanes aside: the appearance speed",
       [&](tagEVWORK_CAR& car, tagEVWORK_CAR& pl) {
         at(car, pl, 0, 2);
         pl.crash_flags |= 2;  // f. would hold too
       },
       100.0f, -s3.strong_dec * 0.25f},
      {"f. the player crashes: the top speed",
       [&](tagEVWORK_CAR& car, tagEVWORK_CAR& pl) {
         at(car, pl, 20, 0);
         pl.crash_flags |= 2;
       },
       400.0f, s3.strong_acc},
      {"g. far ahead: the far distance's share of the cruise speed",
       [&](tagEVWORK_CAR& car, tagEVWORK_CAR& pl) { at(car, pl, 20, 0); },
       125.0f, -s3.dec},
      {"g. far ahead of a player no faster than the cruise speed: the cruise speed",
       [&](tagEVWORK_CAR& car, tagEVWORK_CAR& pl) {
         at(car, pl, 20, 0);
         pl.speed = 240.0f * kKmh;
       },
       250.0f, s3.strong_acc},  // above 1.2 v
      {"h. near in the player's lane: 90 per cent of the player, the rate from the cruise speed",
       [&](tagEVWORK_CAR& car, tagEVWORK_CAR& pl) { at(car, pl, 5, 0); },
       270.0f, s3.strong_acc * (200.0f / 250.0f) * (200.0f / 250.0f) * (5.0f * 0.75f / 10.0f + 0.25f)},
      {"h. near, a lane aside: the player's blend aside, at least the cruise speed",
       [&](tagEVWORK_CAR& car, tagEVWORK_CAR& pl) { at(car, pl, 5, 1); },
       250.0f, s3.strong_acc * (200.0f / 250.0f) * (200.0f / 250.0f) * (5.0f * 0.75f / 10.0f + 0.25f)},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int run = 0; run < 2; ++run) {
      tagEVWORK_CAR& pl = Player(100, 2, 300.0f);
      tagEVWORK_CAR& car = Put(0, 110, 2, 200.0f);
      rvlcar_boost_id[0] = rvlcar_boost_id[1] = -1;
      c.setup(car, pl);
      car.speed = v200;
      OthcarCalcPralixSpeed(&car, Pct(car), &vel_);
      if (run == 0) {
        EXPECT_NEAR(car.speed - v200, c.first_step, 1e-5f);
        continue;
      }
      for (int f = 0; f < 3000; ++f) OthcarCalcPralixSpeed(&car, Pct(car), &vel_);
      EXPECT_NEAR(Kmh(car.speed), c.target_kmh, 0.1f);
    }
  }
}

TEST_F(TrafficSpeed, ACarJustAheadInThePlayersLaneSlowsAtFivePerCentUpToThreeAheadOnly) {
  const OtherSpec& s3 = Class3();
  const float v = 350.0f * kKmh;
  // The target 270 km/h lies below 0.8 v: at 3 ahead the gentle brake at 5 per cent, at 5 the
  // gentle brake (case h asks gently) at the rate of the distance: 5 x 0.75 / 10 + 0.25.
  struct Case {
    int d;
    float step;
  };
  const Case cases[] = {{0, -s3.dec * 0.05f}, {3, -s3.dec * 0.05f}, {5, -s3.dec * 0.625f}};
  for (const Case& c : cases) {
    tagEVWORK_CAR& pl = Player(100, 2, 300.0f);
    tagEVWORK_CAR& car = Put(0, int16_t(100 + c.d), 2, 350.0f);
    car.ofs_left = pl.ofs_left;
    car.speed = v;
    OthcarCalcPralixSpeed(&car, Pct(car), &vel_);
    EXPECT_NEAR(car.speed - v, c.step, 1e-6f) << "d " << c.d;
  }
}

TEST_F(TrafficSpeed, WhenThePlayerCrashesBothFreeBoostSlotsTakeTheSameRival) {
  tagEVWORK_CAR& pl = Player(100, 2, 300.0f);
  pl.crash_flags |= 2;
  tagEVWORK_CAR& rival = Put(0, 120, 1, 300.0f, 3);
  ASSERT_TRUE(rival.flags & 0x20);
  OthcarCalcPralixSpeed(&rival, Pct(rival), &vel_);
  EXPECT_EQ(rvlcar_boost_id[0], 13);
  EXPECT_EQ(rvlcar_boost_id[1], 13);
  // A second rival finds no free slot; traffic is never entered.
  tagEVWORK_CAR& other = Put(1, 125, 3, 300.0f, 4);
  tagEVWORK_CAR& traffic = Put(2, 130, 4, 300.0f);
  OthcarCalcPralixSpeed(&other, Pct(other), &vel_);
  OthcarCalcPralixSpeed(&traffic, Pct(traffic), &vel_);
  EXPECT_EQ(rvlcar_boost_id[0], 13);
  EXPECT_EQ(rvlcar_boost_id[1], 13);
  // With one slot free, a new rival takes only that one.
  rvlcar_boost_id[1] = -1;
  OthcarCalcPralixSpeed(&other, Pct(other), &vel_);
  EXPECT_EQ(rvlcar_boost_id[0], 13);
  EXPECT_EQ(rvlcar_boost_id[1], 14);
}

TEST_F(TrafficSpeed, InALinkedVersusRaceNoTrafficCarRunsBelow200Kmh) {
  SetGameMode(3);
  testsupport::SetLinkedEntrantsForTest(2);
  for (int d : {-5, 0, 3, 5, 30}) {
    for (float kmh : {0.0f, 50.0f, 150.0f}) {
      tagEVWORK_CAR& pl = Player(100, 2, 300.0f);
      tagEVWORK_CAR& car = Put(0, int16_t(100 + d), 2, kmh);
      car.othcar_ctrl.hit_flag = 1;  // a stopping hit car too
      OthcarCalcPralixSpeed(&car, Pct(car), &vel_);
      EXPECT_GE(car.speed, 0.9228498f) << d << " " << kmh;
      (void)pl;
    }
  }
  // Alone, the same hit car stops.
  testsupport::SetLinkedEntrantsForTest(1);
  SetGameMode(1);
  Player(100, 2, 300.0f);
  tagEVWORK_CAR& car = Put(0, 105, 2, 10.0f);
  car.othcar_ctrl.hit_flag = 1;
  for (int f = 0; f < 100; ++f) OthcarCalcPralixSpeed(&car, Pct(car), &vel_);
  EXPECT_EQ(car.speed, 0.0f);
}

TEST_F(TrafficSpeed, TheHeartModeRivalsGradeIs2OutsideTheLengthQuestAndByCourseLengthInside) {
  HeartLineStruct start{};
  start.len = 100;
  tagEVWORK_CAR& car = Put(0, 150, 2, 300.0f);
  car.othcar_ctrl.quest_rival = 3;  // (50, 80)
  struct Case {
    int32_t mode;
    bool line;
    uint8_t index;
    int16_t cslen;
    int32_t grade;
  };
  const Case cases[] = {
      {3, true, 3, 190, 2},    // no quest
      {13, true, 3, 190, 2},   // another quest
      {14, true, 3, 150, 2},   // 50 from the line: up to low
      {14, true, 3, 151, 1},   // above low
      {14, true, 3, 180, 1},   // up to high
      {14, true, 3, 181, 0},   // beyond high
      {14, true, 0, 100, 2},   // (0, 0) at the line
      {14, true, 0, 101, 0},
      {14, true, 15, 229, 2},  // (130, 240)
      {14, true, 15, 341, 0},
      {14, true, 16, 341, 2},  // an index outside the table
      {14, true, 255, 341, 2},
      {14, false, 3, 190, 2},  // no start line
      {14, true, 3, 90, 0},    // behind the line: as an unsigned length, far beyond
  };
  for (const Case& c : cases) {
    SetNowHeartCalcModeForTest(c.mode);
    quest_work.start_line = c.line ? &start : nullptr;
    car.othcar_ctrl.quest_rival = c.index;
    car.place.cslen = c.cslen;
    EXPECT_EQ(GetHamRivalSpd(&car), c.grade) << c.mode << " " << int(c.index) << " " << c.cslen;
  }
  quest_work.start_line = nullptr;
  SetNowHeartCalcModeForTest(3);
}

TEST_F(TrafficSpeed, TheWeavingCarRuns253KmhSwaysBy614AFrameAndTurnsEvery180Frames) {
  SetGameMode(2);
  SetNowHeartCalcModeForTest(23);
  Player(10, 2, 300.0f);
  tagEVWORK_CAR& car = Put(0, 100, 5, 100.0f);  // at the right edge
  car.othcar_ctrl.sway_frames = 0;
  std::vector<int> starts;
  int16_t sway_before = car.othcar_ctrl.sway_angle;
  int16_t lowest = 0;
  for (int f = 0; f < 540; ++f) {
    const int32_t timer = car.othcar_ctrl.lane_change_timer;
    // The car stays put here: its lane and edges as at the start.
    car.place.lane = 5;
    car.othcar_ctrl.lane_ofs = 0.0f;
    OthcarGetObakeAction(&car, Pct(car), &vel_);
    ASSERT_FLOAT_EQ(car.speed, 1.1666666f) << f;
    if (car.othcar_ctrl.lane_change_timer > timer) {
      starts.push_back(f);
      EXPECT_TRUE(car.othcar_ctrl.ai_flags2 & kOthAi2ToLeft) << f;  // away from the right edge
      EXPECT_EQ(car.othcar_ctrl.lane_change_reason, 20) << f;
      EXPECT_EQ(othcar_lane_timer, 0);
    }
    const int step = car.othcar_ctrl.sway_angle - sway_before;
    EXPECT_TRUE(step == 0 || std::abs(step) == 614 || car.othcar_ctrl.sway_angle == 0) << f << " step " << step;
    lowest = std::min(lowest, car.othcar_ctrl.sway_angle);
    sway_before = car.othcar_ctrl.sway_angle;
  }
  EXPECT_EQ(starts, (std::vector<int>{0, 180, 360}));
  EXPECT_LE(lowest, -16384);
  EXPECT_GT(lowest, -16384 - 614);
  // In a crash motion it keeps its speed.
  car.crash_left = 1.0f;
  car.speed = 0.5f;
  OthcarGetObakeAction(&car, Pct(car), &vel_);
  EXPECT_EQ(car.speed, 0.5f);
  SetNowHeartCalcModeForTest(3);
}

}  // namespace

namespace {

using namespace trafficfx;

// The heart-mode rival at its lowest grade (beyond the length of its quest rival index): its
// cruise speed, 1.2 times that when more than 50 behind the player, and held to 0.95 of the
// player's speed while close behind in its lane and faster than that (back at its cruise speed's
// strong pull once below, so it swings about 285 km/h rather than closing at 400).
TEST_F(TrafficSpeed, TheHeartModeRivalCatchesUpFromFarBehindAndIsHeldCloseBehindThePlayer) {
  SetGameMode(2);
  HeartLineStruct start{};
  start.len = 0;
  SetNowHeartCalcModeForTest(14);
  quest_work.start_line = &start;
  vel_.cruise_speed[6] = 400;
  struct Case {
    int16_t behind;  // course lengths behind the player
    float aside;     // left-edge offset against the player's
    float lo_kmh, hi_kmh;  // the mean speed over the last 300 frames
    float top_kmh;         // and the highest
  };
  const Case cases[] = {
      {15, 0.0f, 479.0f, 481.0f, 481.0f},  // 60 units behind: 1.2 x 400
      {3, 0.0f, 280.0f, 305.0f, 325.0f},   // 12 behind in its lane: about 0.95 x 300
      {3, 8.0f, 399.0f, 401.0f, 401.0f},   // 12 behind two lanes aside: its cruise speed
  };
  for (const Case& c : cases) {
    tagEVWORK_CAR& pl = Player(100, 2, 300.0f);
    tagEVWORK_CAR& car = Put(0, int16_t(100 - c.behind), 2, 300.0f);
    car.info_c = 6;
    car.othcar_ctrl.quest_rival = 1;  // (0, 10): beyond it, grade 0
    car.othcar_ctrl.curve_r = 100000.0f;
    car.ofs_left = pl.ofs_left + c.aside;
    ASSERT_EQ(GetHamRivalSpd(&car), 0);
    float sum = 0.0f, top = 0.0f;
    for (int f = 0; f < 900; ++f) {
      OthcarCalcHamRivalSpeed(&car, Pct(car), &vel_);
      if (f >= 600) {
        sum += Kmh(car.speed);
        top = std::max(top, Kmh(car.speed));
      }
    }
    const float mean = sum / 300.0f;
    EXPECT_GE(mean, c.lo_kmh) << c.behind << " " << c.aside;
    EXPECT_LE(mean, c.hi_kmh) << c.behind << " " << c.aside;
    EXPECT_LE(top, c.top_kmh) << c.behind << " " << c.aside;
  }
  quest_work.start_line = nullptr;
  SetNowHeartCalcModeForTest(3);
}

}  // namespace
