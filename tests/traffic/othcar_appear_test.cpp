// Traffic appearance and removal on the traffic fixture road: the scripted table, the percent
// rule's caps, gap, lanes, models and colours, the removal windows and the closing of vanished
// cars, and a linked race's pending cars, leader and hand-over.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "course/course.h"
#include "course/testing.h"
#include "link/link.h"
#include "race/race.h"
#include "race/testing.h"
#include "testsupport/car_doubles.h"
#include "testsupport/game_reset.h"
#include "traffic_road.h"

namespace {

using namespace trafficfx;

// Drives the rules that put traffic on the road and take it off, with cars written straight into
// the shared evwork_car work. Slot n belongs to event 9 + n: the player is slot 0, and the first
// traffic car lands in slot 4, event 13. The tests set the player's place and the counters in
// othcar_appear, call one rule, then read back the event state and the car's fields. Those globals
// outlive a test, so set-up and tear-down reset the events, modes and enemy state, and
// table-driven tests clear the traffic before a case that opens cars.
class TrafficAppear : public TrafficRoad {
 protected:
  void SetUp() override {
    TrafficRoad::SetUp();
    InitEventControl();
    InitModeControl();
    // The handlers are nulled so that switching to MODE_GAME runs no game code; the mode's name is
    // kept. The old tables are pushed in mode order because TearDown puts them back by index.
    for (int m = 0; m < MODE_COUNT; ++m)
      modes_.push_back(SetModeTableForTest(MainMode(m), MODE_TBL{nullptr, nullptr, nullptr, GetModeName(MainMode(m))}));
    doubles_.Attach(false);
    Mode(MODE_GAME);
    SetGameMode(1);
    SetGameVer(0);
    InitEnemyManage();
    // The player on lane 1 of the course at 200 km/h.
    tagEVWORK_CAR& pl = Player();
    CarInit(&pl);
    pl.event_id = EV_CAR01;
    pl.flags = 1;
    pl.place = Place(0, 100, 1, 0);
    pl.old_place = pl.place;
    pl.speed = 200.0f * kKmh;
    pl.total_cslen = 100;
    pl.branch_flags = 2;
    // A copy by value, so a test can change caps, gap and closed lanes without touching the
    // course's own table. The defaults set here take the gap and closed lanes out of play and
    // allow 20 cars. They count just for calls that are handed &pct_; OthCarManageForVS is not.
    pct_ = *GetOthcarPercentTbl(&pl.place);
    pct_.appear_gap = 0;
    pct_.traffic_max = 20;
    pct_.closed_lanes = 0;
  }
  // Undoes SetUp in roughly the reverse order: car doubles first, then the car events, then the
  // mode tables, with the base fixture last. The AI flags are cleared by hand because a left-over
  // pending flag would keep an event from counting as free in the next test.
  void TearDown() override {
    doubles_.Detach();
    for (int32_t ev = EV_CAR01; ev <= EV_CAR24; ++ev) EventCloseImmediate(ev);
    for (int m = 0; m < MODE_COUNT; ++m) SetModeTableForTest(MainMode(m), modes_[size_t(m)]);
    InitEventControl();
    InitModeControl();
    InitEnemyManage();
    for (tagEVWORK_CAR& c : evwork_car) c.othcar_ctrl.ai_flags = c.othcar_ctrl.ai_flags2 = 0;
    SetStageUniqueForTest(nullptr, 0);
    SetGameVer(0);
    TrafficRoad::TearDown();
  }
  void Mode(MainMode m) {
    RequestMode(m);
    ModeControl();
  }
  static tagEVWORK_CAR& Player() { return evwork_car[0]; }
  static void StageUnique(int32_t unique) {
    // Fifteen equal entries, so the scripted table sees the same stage number whichever of these
    // positions the race is on.
    const std::vector<int32_t> u(15, unique);
    SetStageUniqueForTest(u.data(), int32_t(u.size()));
  }
  // Closes every traffic event and forgets the cars (as at a race start).
  static void ClearTraffic() {
    // Starts at 10 to spare event 9, the player's car. The counters in othcar_appear are left
    // alone, so a test that needs a known traffic_count or last_len sets it after this call.
    for (int32_t ev = 10; ev <= EV_CAR24; ++ev) EventCloseImmediate(ev);
    for (int32_t ev = 10; ev <= EV_CAR24; ++ev) {
      evwork_car[ev - EV_CAR01].othcar_ctrl.ai_flags = 0;
      evwork_car[ev - EV_CAR01].othcar_ctrl.ai_flags2 = 0;
    }
  }
  static int OpenTrafficEvents() {
    int n = 0;
    // CheckEventOpen gives 1 for an event just opened and 2 for a running one, so the comparison
    // with 0 makes either count as one car.
    for (int32_t ev = 13; ev <= EV_CAR24; ++ev) n += CheckEventOpen(ev) != 0;
    return n;
  }
  // A traffic double running in event 9 + slot at course length `cslen` of the course.
  tagEVWORK_CAR& Running(int slot, int16_t cslen, uint8_t flags = 0) {
    // One course length is 4 units along -z, so course length 150 lies at z = -600. Place and old
    // place are made equal, so the car has not crossed any border in this frame unless a test
    // changes old_place.
    tagEVWORK_CAR& c = doubles_.Put(slot, 13, 0.0f, -4.0f * cslen, 0, 0.0f, cslen);
    c.place = c.old_place = Place(0, cslen, 1, 0);
    c.flags = flags;
    c.info_c = 3;
    return c;
  }

  testsupport::CarDoubles doubles_;
  std::vector<MODE_TBL> modes_;
  tagOthcarPercentTable pct_;
};

// ---------------------------------------------------------------------------------------------
// The scripted table
// ---------------------------------------------------------------------------------------------

TEST_F(TrafficAppear, TheTableHolds159RecordsAndAnEndAndRaceStartClearsTheirDoneFlags) {
  const tagOthcarAppearTable* t = GetAppearTbl();
  int n = 0;
  while (t[n].stage < 30) ++n;
  EXPECT_EQ(n, 159);
  // The constant includes the end record: 159 records plus the one whose stage is 30 or more.
  EXPECT_EQ(n + 1, kOthcarAppearRecords);
  EXPECT_EQ(t[0].stage, 15);
  EXPECT_EQ(t[0].cslen, 130);
  EXPECT_EQ(t[158].stage, 13);
  EXPECT_EQ(t[158].cslen, 182);
  EXPECT_EQ(t[158].model, 8);
  // GetAppearTbl hands out the live table, so this write is what a fired record leaves behind, and
  // InitAppearTbl has to undo it.
  GetAppearTbl()[5].done = 1;
  InitAppearTbl();
  EXPECT_EQ(GetAppearTbl()[5].done, 0);
}

TEST_F(TrafficAppear, AScriptedRecordFiresOnceAndOnlyOnItsExactCourseLength) {
  StageUnique(0);  // stage 0: 170/5/11/0, 390/3/10/0, 400/1/0/1
  tagEVWORK_CAR& pl = Player();
  pl.place.cslen = 169;
  EXPECT_EQ(CheckAppearTbl(&pl), 0);
  pl.place.cslen = 170;
  // The total length is moved along with the place because the new car's own total is built from
  // it: 170 + 50 = 220. The player's length also becomes last_len, from which the percent rule
  // measures its gap.
  pl.total_cslen = 170;
  ASSERT_EQ(CheckAppearTbl(&pl), 1);
  const tagEVWORK_CAR& car = evwork_car[4];
  EXPECT_EQ(CheckEventOpen(13), 1);
  EXPECT_EQ(car.kind, 11);
  EXPECT_EQ(car.colour, 0);
  EXPECT_EQ(car.place.cslen, 220) << "50 ahead of the player";
  EXPECT_EQ(car.place.lane, 5);
  EXPECT_EQ(car.total_cslen, 220);
  EXPECT_NEAR(car.speed, 100.0f * kKmh, 1e-5f) << "the velocity row's appearance speed";
  EXPECT_EQ(othcar_appear.lane_counter[5], 1);
  EXPECT_EQ(othcar_appear.appear_count[11], 1);
  EXPECT_EQ(othcar_appear.last_len, 170);
  // Once only.
  EXPECT_EQ(CheckAppearTbl(&pl), 0);
  // Course length 390 skipped over: that record never fires this race.
  pl.place.cslen = 389;
  EXPECT_EQ(CheckAppearTbl(&pl), 0);
  pl.place.cslen = 391;
  EXPECT_EQ(CheckAppearTbl(&pl), 0);
  const tagOthcarAppearTable* skipped = GetAppearTbl();
  while (!(skipped->stage == 0 && skipped->cslen == 390)) ++skipped;
  EXPECT_EQ(skipped->done, 0);
  // The rival of course length 400 opens as a rival (behaviour 81).
  pl.place.cslen = 400;
  ASSERT_EQ(CheckAppearTbl(&pl), 1);
  // Slot 5, since the car from course length 170 still holds slot 4 and event 13.
  EXPECT_EQ(evwork_car[5].kind, 0);
  EXPECT_EQ(evwork_car[5].place.lane, 1);
}

TEST_F(TrafficAppear, HeartModeSkipsTheLongVehiclesAndRivalsAndTheRecordStays) {
  struct Case {
    int32_t unique;
    int16_t cslen;
    int game_mode;
    int32_t fires;
  } cases[] = {
      {3, 10, 2, 0},   // kind 21 in heart mode
      {3, 10, 1, 1},   // kind 21 in the main game
      {3, 90, 2, 0},   // rival kind 2 in heart mode
      {3, 70, 2, 1},   // kind 11 in heart mode
  };
  // The first two cases use the same record at course length 10, so the done flags are reset
  // before each case; the different result then comes from the game mode alone.
  for (const Case& c : cases) {
    ClearTraffic();
    InitAppearTbl();
    StageUnique(c.unique);
    SetGameMode(c.game_mode);
    Player().place.cslen = c.cslen;
    EXPECT_EQ(CheckAppearTbl(&Player()), c.fires) << c.cslen << " in game mode " << c.game_mode;
  }
}

// ---------------------------------------------------------------------------------------------
// The percent rule
// ---------------------------------------------------------------------------------------------

TEST_F(TrafficAppear, TheTrafficMaxCapsTheCountOfCars) {
  struct Case {
    int8_t traffic_max;
    int32_t present;
    bool appears;
  } cases[] = {{0, 0, false}, {1, 0, true}, {1, 1, false}, {5, 4, true}, {5, 5, false},
               {20, 19, true}, {20, 20, false}, {30, 19, true}, {-3, 0, false}};
  for (const Case& c : cases) {
    ClearTraffic();
    othcar_appear.traffic_count = c.present;
    // With the player at 100 this makes 200 course lengths since the last appearance, far over any
    // gap, so the cap alone decides. The count is written by hand instead of opening that many
    // cars; a negative cap such as -3 behaves like 0.
    othcar_appear.last_len = -100;
    pct_.traffic_max = c.traffic_max;
    CheckAppearOthcar(&Player(), &pct_);
    EXPECT_EQ(OpenTrafficEvents(), c.appears ? 1 : 0) << int(c.traffic_max) << " with " << c.present;
  }
}

TEST_F(TrafficAppear, TheGapSinceTheLastAppearanceCountsUpTo3) {
  struct Case {
    int8_t gap;
    int16_t covered;
    bool appears;
  } cases[] = {{2, 1, false}, {2, 2, true}, {15, 2, false}, {15, 3, true}, {0, 0, true}};
  for (const Case& c : cases) {
    ClearTraffic();
    othcar_appear.traffic_count = 0;
    // Places the last appearance the wanted distance behind the player: 3 covered gives 100 - 3 =
    // 97. A gap of 15 is already met there, because the rule limits the required gap to 3.
    othcar_appear.last_len = int16_t(Player().place.cslen - c.covered);
    pct_.appear_gap = c.gap;
    CheckAppearOthcar(&Player(), &pct_);
    EXPECT_EQ(OpenTrafficEvents(), c.appears ? 1 : 0) << int(c.gap) << " after " << c.covered;
  }
}

TEST_F(TrafficAppear, TheLeastLoadedLaneAwayFromTheBusiestOne) {
  struct Case {
    const char* what;
    int16_t load[6];
    int32_t counters[6];
    uint8_t closed;
    int32_t lane;
  } cases[] = {
      {"the emptiest lanes, the first of them", {1, 0, 0, 1, 1, 1}, {0, 0, 0, 0, 0, 0}, 0, 1},
      {"not next to the busiest lane", {0, 0, 0, 0, 0, 0}, {0, 3, 0, 0, 1, 0}, 0, 3},
      {"the fewest appearances", {0, 0, 0, 0, 0, 0}, {2, 5, 2, 2, 1, 2}, 0, 4},
      {"next to the busiest when nothing else", {2, 2, 0, 0, 2, 2}, {0, 0, 4, 1, 0, 0}, 0, 3},
      {"closed lanes are full", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0x07, 3},
      {"every lane too full", {300, 300, 300, 300, 300, 300}, {0, 0, 0, 0, 0, 0}, 0, -1},
  };
  // Loads and appearance counts are written directly, with no cars on the road. Loads narrow the
  // choice first, then the busiest lane and its neighbours drop out if others remain, then the
  // fewest appearances win, the lowest lane on a tie. With counts {0, 3, 0, 0, 1, 0} lane 1 is
  // busiest, so 0 and 2 drop out too; 3 and 5 tie at 0 and lane 3 is taken.
  for (const Case& c : cases) {
    for (int l = 0; l < 6; ++l) {
      traffic_counter[l] = c.load[l];
      othcar_appear.lane_counter[l] = c.counters[l];
    }
    pct_.closed_lanes = c.closed;
    OnRoadPlace place = Place(0, 150, 0, 0);
    EXPECT_EQ(CalcTrafficOnPlace(&place, &pct_), c.lane) << c.what;
  }
}

TEST_F(TrafficAppear, TrafficPerLaneWeighsLongVehiclesAsSeveralCars) {
  Running(4, 120).info_c = 0;   // a truck of class 0 on lane 1
  Running(5, 130).info_c = 3;
  tagEVWORK_CAR& bus = Running(6, 140);
  bus.info_c = 1;
  bus.place.lane = 4;
  Running(7, 150).place.road = 1;  // on the branch: not counted
  CalcTrafficForEveryLane();
  // The weight follows info_c: class 0 counts as 4 cars, class 1 as 2 and class 3 as 1. Lane 1
  // therefore holds 4 + 1 and lane 4 holds the bus alone.
  EXPECT_EQ(traffic_counter[1], 4 + 1);
  EXPECT_EQ(traffic_counter[4], 2);
  EXPECT_EQ(traffic_counter[0] + traffic_counter[2] + traffic_counter[3] + traffic_counter[5], 0);
}

TEST_F(TrafficAppear, ALaneWithoutLanePathsGivesWayToTheLaneSixOn) {
  // A branch whose lanes 7 and, in the second case, 1 have no lane paths.
  struct Case {
    std::vector<int> missing;
    int32_t ok;
    int8_t lane;
  } cases[] = {{{7}, 1, 1}, {{7, 1}, 0, -1}, {{}, 1, 7}};
  tagEVWORK_CAR& pl = Player();
  pl.place = Place(1, 5, 1, 0);
  pl.place.path_id = 100;
  for (const Case& c : cases) {
    // All twelve lane files are written again for each case, as the case before may have removed
    // some. The data is then initialised and loaded anew so that the lane paths in memory match
    // the files.
    for (int lane = 0; lane < 12; ++lane) dir_.Write(LaneFile(1, lane), LanePathFile(BranchLane(lane)));
    for (int lane : c.missing) std::remove(dir_.File(LaneFile(1, lane)).c_str());
    InitLoadOthCar2Data(1);
    Run([] { return LoadOthCar2Data(1, 0); });
    othcar_appear.branch_lane = 1;  // lane 1 on path 100: lane 7 of the left fork's outer group
    othcar_appear.branch_counter = 0;
    OnRoadPlace place = Place(1, 55, 0, 0);
    // Six lanes on wraps at 12: from lane 7 it is (7 + 6) % 12 = 1. When lane 1 has no paths
    // either, the call returns 0 and the lane is -1.
    EXPECT_EQ(GetAppearLane(&pl, &place, 4, &pct_), c.ok) << c.missing.size();
    EXPECT_EQ(place.lane, c.lane) << c.missing.size();
  }
}

TEST_F(TrafficAppear, BranchLanesFollowThePlayersForkAndItsClosedLanes) {
  struct Case {
    uint32_t path;
    int32_t cursor;
    uint8_t counter;  // before the step
    uint8_t closed;
    int8_t lane;
  } cases[] = {
      {100, 4, 0, 0, 7},      // 4 -> 1 -> 7
      {100, 4, 13, 0, 1},     // counter 14: stays on the inner group
      {100, 7, 0, 1 << 4, -1},  // lane 7 closed by bit 4
      {101, 1, 0, 0, 10},     // 1 -> 4 -> 10
      {101, 10, 0, 1 << 4, -1},
      {102, 1, 0, 0, -1},     // on neither fork
  };
  tagEVWORK_CAR& pl = Player();
  for (const Case& c : cases) {
    pl.place = Place(1, 5, 1, 0);
    pl.place.path_id = c.path;
    othcar_appear.branch_lane = c.cursor;
    othcar_appear.branch_counter = c.counter;
    // The closed bits are shared by both forks' outer groups: bit 4 closes lane 7 on path 100 and
    // lane 10 on path 101, that is, the lane number less 3 or less 6.
    pct_.closed_lanes = c.closed;
    OnRoadPlace place = Place(1, 55, 0, 0);
    GetAppearLane(&pl, &place, 4, &pct_);
    EXPECT_EQ(place.lane, c.lane) << c.path << " " << c.cursor;
    // The cursor moves on by one from its old value, not from the lane chosen, and does so even
    // when the answer is -1. A closed lane thus cannot hold up later draws: cursor 10 gives no
    // lane but still becomes 11.
    EXPECT_EQ(othcar_appear.branch_lane, (c.cursor + 1) % 12);
  }
}

TEST_F(TrafficAppear, ModelsCycleByCourseSetAndOnStage26) {
  struct Case {
    uint32_t set;
    int32_t unique;
    std::vector<int32_t> models;
  } cases[] = {
      {1, 0, {12, 13, 14, 15, 16, 10, 12}},
      {4, 0, {12, 13, 14, 15, 16, 10, 12}},
      {0, 0, {12, 13, 14, 15, 16, 18, 10, 12}},
      {3, 26, {17, 13, 17, 17, 14, 17, 17, 15, 17, 17}},
  };
  for (const Case& c : cases) {
    SetGameVer(c.set);
    StageUnique(c.unique);
    // Each draw advances this counter itself, so it is zeroed once per case. On stage 26 an
    // ordinary model comes at draws 1, 4 and 7 and model 17 fills the rest; elsewhere the cycle
    // returns to 12 after model 10.
    othcar_appear.kind4_counter = 0;
    for (size_t i = 0; i < c.models.size(); ++i)
      EXPECT_EQ(DecideOthcarAppearKind(&pct_), c.models[i]) << "set " << c.set << " draw " << i;
  }
}

TEST_F(TrafficAppear, TheCamperAlternatesTwoColoursAndOtherModelsThree) {
  for (int32_t model : {18, 12}) {
    std::vector<int> colours;
    for (int i = 0; i < 4; ++i) {
      ClearTraffic();
      othcar_appear.traffic_count = 0;
      othcar_appear.last_len = -100;
      SetGameVer(0);
      // Setting the counter before each appearance pins the model, while nothing here resets the
      // colour choice, so it carries over from car to car. Model 12 starts at colour 0 again after
      // four campers, so the two models do not share one running colour.
      othcar_appear.kind4_counter = model == 18 ? 5 : 0;  // the next draw: 18, or 12
      CheckAppearOthcar(&Player(), &pct_);
      ASSERT_EQ(OpenTrafficEvents(), 1);
      EXPECT_EQ(evwork_car[4].kind, model);
      colours.push_back(evwork_car[4].colour);
    }
    EXPECT_EQ(colours, model == 18 ? (std::vector<int>{0, 1, 0, 1}) : (std::vector<int>{0, 1, 2, 0}));
  }
}

TEST_F(TrafficAppear, OnTheBranchStretchCarsAppear35AheadElse50) {
  testsupport::RoadDesc branch = BranchRoad();
  // 180 course lengths of 4 units, so that the furthest case still lands on the road: 130 + 35 =
  // 165, and 119 + 50 = 169. The lane paths are stretched to match, one sample per course length,
  // ending in the middle of the last one.
  branch.pieces = {{4.0f * 180.0f, 0.0f, 0.0f}};
  Load(1, branch, "long_branch.bin");
  for (int lane = 0; lane < 12; ++lane) {
    LanePathDesc d = BranchLane(lane);
    d.points[1][2] = -(4.0f * 179.0f + 2.0f);
    d.samples = 180;
    dir_.Write(LaneFile(1, lane), LanePathFile(d));
  }
  InitLoadOthCar2Data(1);
  Run([] { return LoadOthCar2Data(1, 0); });
  tagEVWORK_CAR& pl = Player();
  for (int16_t from : {int16_t(100), int16_t(119), int16_t(120), int16_t(130)}) {
    ClearTraffic();
    pl.place = Place(1, from, 1, 0);
    pl.place.path_id = 100;
    pl.old_place = pl.place;
    othcar_appear.traffic_count = 0;
    othcar_appear.last_len = -100;
    othcar_appear.branch_lane = 0;
    othcar_appear.branch_counter = 0;
    CheckAppearOthcar(&pl, &pct_);
    ASSERT_EQ(OpenTrafficEvents(), 1) << from;
    // The shorter distance starts exactly at 120: a player at 119 gets a car at 169, one at 120
    // gets it at 155.
    EXPECT_EQ(evwork_car[4].place.cslen, from + (from >= 120 ? 35 : 50)) << from;
  }
}

// ---------------------------------------------------------------------------------------------
// Removal
// ---------------------------------------------------------------------------------------------

TEST_F(TrafficAppear, RemovalWindowsByKindOfCar) {
  struct Case {
    const char* what;
    uint8_t flags;
    uint8_t ai3;
    int game_mode;
    int32_t heart;
    int16_t d;
    bool vanish;
  } cases[] = {
      {"traffic 2 behind", 0, 0, 1, 3, -2, false},     {"traffic 3 behind", 0, 0, 1, 3, -3, true},
      {"traffic 60 ahead", 0, 0, 1, 3, 60, false},     {"traffic 61 ahead", 0, 0, 1, 3, 61, true},
      {"rival 4 behind", 0x20, 0, 1, 3, -4, false},    {"rival 5 behind", 0x20, 0, 1, 3, -5, true},
      {"rival 61 ahead", 0x20, 0, 1, 3, 61, true},     {"quest car far ahead", 0, 4, 2, 3, 9999, false},
      {"quest car 3 behind", 0, 4, 2, 3, -3, true},    {"hunt: 10 behind", 0, 0, 2, 9, -10, false},
      {"hunt: 11 behind", 0, 0, 2, 9, -11, true},      {"the player's own car", 1, 0, 1, 3, -50, false},
  };
  for (const Case& c : cases) {
    ClearTraffic();
    SetGameMode(c.game_mode);
    SetNowHeartCalcModeForTest(c.heart);
    tagEVWORK_CAR& car = Running(4, int16_t(Player().place.cslen + c.d), c.flags);
    car.othcar_ctrl.ai_flags3 = c.ai3;
    // A value other than 0, so the later check proves that removal by distance resets the timer.
    // With 0 the car is closed at the next vanish pass without a wait.
    car.othcar_ctrl.vanish_timer = 30;
    CloseOthcarEventByDistance(&Player().place);
    EXPECT_EQ((car.othcar_ctrl.ai_flags & kOthAiVanish) != 0, c.vanish) << c.what;
    if (c.vanish) {
      EXPECT_EQ(car.othcar_ctrl.vanish_timer, 0) << c.what;
    }
  }
}

TEST_F(TrafficAppear, NearTheForksEndACarOnTheOtherForkIsRemoved) {
  testsupport::RoadDesc branch = BranchRoad();
  branch.pieces = {{4.0f * 180.0f, 0.0f, 0.0f}};
  Load(1, branch, "long_branch.bin");  // ends at 179: the window is 118 to 128
  struct Case {
    int16_t player;
    uint32_t car_path;
    bool vanish;
  } cases[] = {{117, 101, false}, {118, 101, true}, {128, 101, true}, {129, 101, false}, {120, 100, false}};
  for (const Case& c : cases) {
    ClearTraffic();
    Player().place = Place(1, c.player, 1, 0);
    Player().place.path_id = 100;
    tagEVWORK_CAR& car = Running(4, 0);
    // Ten ahead is well inside the ordinary window of 60, so distance cannot be the reason for a
    // removal; the car's path and the player's place decide. The window of 118 to 128 lies 61 to
    // 51 course lengths before the end at 179.
    car.place = Place(1, int16_t(c.player + 10), 4, 0);
    car.place.path_id = c.car_path;
    CloseOthcarEventByDistance(&Player().place);
    EXPECT_EQ((car.othcar_ctrl.ai_flags & kOthAiVanish) != 0, c.vanish) << c.player << " " << c.car_path;
  }
}

TEST_F(TrafficAppear, AVanishedCarClosesOnceItsTimerIsBelow1AndFreesItsEvent) {
  tagEVWORK_CAR& waiting = Running(4, 110);
  waiting.othcar_ctrl.ai_flags = kOthAiVanish;
  waiting.othcar_ctrl.vanish_timer = 1;
  tagEVWORK_CAR& done = Running(5, 120, 0x20);  // a rival
  done.othcar_ctrl.ai_flags = kOthAiVanish;
  done.othcar_ctrl.vanish_timer = 0;
  rvlcar_boost_id[1] = 14;
  Running(6, 130);
  Running(7, 140, 0x20);
  CloseOthcarEventByVanishReq();
  EXPECT_EQ(CheckEventOpen(13), 2);
  EXPECT_EQ(CheckEventDestructing(14), 1);
  EXPECT_EQ(done.othcar_ctrl.ai_flags & kOthAiVanish, 0);
  EXPECT_EQ(rvlcar_boost_id[1], -1);
  // Two traffic cars are still open, but the count is 1: the one asked to vanish no longer takes
  // up a place under the cap, even while its timer runs.
  EXPECT_EQ(othcar_appear.traffic_count, 1);
  EXPECT_EQ(othcar_appear.rival_count, 1);
  // Closing takes two steps: the request marks event 14 as destructing, and EventControl then
  // frees it. Event 13 is still in use, so 14 becomes the first usable event.
  EventControl();
  EXPECT_EQ(CheckEventOpen(14), 0);
  EXPECT_EQ(CheckUsableOthCarEvent(), 14);
}

TEST_F(TrafficAppear, HeartQuestStretchAndAppearanceOffSendCarsAway) {
  SetGameMode(2);
  SetNowHeartCalcModeForTest(2);
  // Static because quest_work keeps the pointer, which still has to be valid after the test
  // returns. The stretch runs from 100 to 200, so a step from 200 to 201 leaves it, while 149 to
  // 150 stays inside.
  static const QuestCommand stretch{100, 200, 2, 0, 0};
  quest_work.command = &stretch;
  tagEVWORK_CAR& left = Running(4, 201);
  left.old_place.cslen = 200;
  tagEVWORK_CAR& inside = Running(5, 150);
  inside.old_place.cslen = 149;
  CloseHeartAttackMode(&Player().place);
  EXPECT_TRUE(left.othcar_ctrl.ai_flags & kOthAiVanish);
  // Cars sent away here get 60 on the timer, unlike removal by distance, which sets 0.
  EXPECT_EQ(left.othcar_ctrl.vanish_timer, 60);
  EXPECT_FALSE(inside.othcar_ctrl.ai_flags & kOthAiVanish);
  SetOthcarAppearFlag(0);
  CloseHeartAttackMode(&Player().place);
  EXPECT_TRUE(inside.othcar_ctrl.ai_flags & kOthAiVanish);
  EXPECT_EQ(inside.othcar_ctrl.vanish_timer, 60);
}

// ---------------------------------------------------------------------------------------------
// A linked race
// ---------------------------------------------------------------------------------------------

TEST_F(TrafficAppear, LinkedANewCarIsPendingUntilTheLinkReportsIt) {
  testsupport::TrafficLinkDouble link;
  link.Attach(2);
  othcar_appear.last_len = -100;
  // In a linked race this fills in the car's work and marks it pending but opens no event.
  // CheckAppearOthcarForVS opens it once a record is present, taking kind, colour, place and move
  // from that record.
  CheckAppearOthcar(&Player(), &pct_);
  tagEVWORK_CAR& car = evwork_car[4];
  EXPECT_EQ(CheckEventOpen(13), 0);
  EXPECT_TRUE(car.othcar_ctrl.ai_flags2 & kOthAi2LinkPending);
  EXPECT_EQ(CheckUsableOthCarEvent(), 14) << "a pending car's event is not free";
  // The link reports the car (every cabinet opens it from the record).
  testsupport::TrafficLinkDouble::Record& r = link.Slot(0);
  r.present = true;
  // The record carries the pending car's own identity, so it is recognised as the car asked for
  // above. The speed checked later is the length of the record's move, 0.5.
  r.identity = car.link_half;
  r.owner = 0;
  r.kind = 14;
  r.colour = 2;
  r.place = Place(0, 150, 2, 0);
  r.total_cslen = 150;
  r.move[2] = -0.5f;
  CheckAppearOthcarForVS();
  EXPECT_EQ(CheckEventOpen(13), 1);
  EXPECT_EQ(car.othcar_ctrl.ai_flags2 & kOthAi2LinkPending, 0);
  EXPECT_EQ(car.kind, 14);
  EXPECT_NEAR(car.speed, 0.5f, 1e-6f);
  EXPECT_EQ(car.link_bytes[1], 0);
  EXPECT_TRUE(car.othcar_ctrl.ai_flags & kOthAiAhead);
}

TEST_F(TrafficAppear, LinkedRecordsOutsideTheTablesLeaveTheSlotWithoutACar) {
  struct Case {
    const char* what;
    int8_t kind;
    uint8_t colour;
    uint32_t road;
    int8_t lane;
    bool opens;
  } cases[] = {
      {"a sound record", 13, 2, 0, 5, true},     {"kind 24", 24, 0, 0, 1, false},
      {"kind -1", -1, 0, 0, 1, false},           {"the camper's colour 2", 18, 2, 0, 1, false},
      {"colour 3", 13, 3, 0, 1, false},          {"course lane 6", 13, 0, 0, 6, false},
      {"branch lane 11", 13, 0, 1, 11, true},    {"branch lane 12", 13, 0, 1, 12, false},
      {"road 2", 13, 0, 2, 1, false},
  };
  testsupport::TrafficLinkDouble link;
  link.Attach(2);
  for (const Case& c : cases) {
    ClearTraffic();
    // Record 3 feeds event 13 + 3 = 16. The cases test both sides of the limits: the camper has
    // colours 0 and 1, the other model tried goes up to 2, and lanes end at 5 on the course and 11
    // on the branch.
    testsupport::TrafficLinkDouble::Record& r = link.Slot(3);
    r.present = true;
    r.kind = c.kind;
    r.colour = c.colour;
    r.place = Place(c.road, 20, c.lane, 0);
    CheckAppearOthcarForVS();
    EXPECT_EQ(CheckEventOpen(16) != 0, c.opens) << c.what;
  }
}

TEST_F(TrafficAppear, ALinkedCabinetCreatesCarsOnlyFourFramesAfterTakingTheLead) {
  testsupport::TrafficLinkDouble link;
  link.Attach(2);
  tagEVWORK_CAR& pl = Player();
  link.SetLeader(10);
  othcar_appear.last_len = -100;
  // The pending flag is the sign of a creation here, since event 13 would not open before the link
  // reports the car. Four calls after taking the lead must leave it clear; the fifth sets it.
  OthCarManageForVS(&pl);
  EXPECT_EQ(evwork_car[4].othcar_ctrl.ai_flags2 & kOthAi2LinkPending, 0) << "another cabinet leads";
  link.SetLeader(EV_CAR01);
  for (int f = 0; f < 4; ++f) {
    OthCarManageForVS(&pl);
    EXPECT_EQ(evwork_car[4].othcar_ctrl.ai_flags2 & kOthAi2LinkPending, 0) << "frame " << f;
  }
  OthCarManageForVS(&pl);
  EXPECT_TRUE(evwork_car[4].othcar_ctrl.ai_flags2 & kOthAi2LinkPending);
  // A player-only vote: no cars.
  ClearTraffic();
  link.SetPlayerOnly(true);
  OthCarManageForVS(&pl);
  EXPECT_EQ(evwork_car[4].othcar_ctrl.ai_flags2 & kOthAi2LinkPending, 0);
}

TEST_F(TrafficAppear, ALinkedCarLeavesWithItsRecordAndIsHandedToACabinetThatHasItInRange) {
  testsupport::TrafficLinkDouble link;
  link.Attach(3);
  link.SetNodeId(1, 6);
  tagEVWORK_CAR& car = Running(4, 180);  // 80 ahead of the player: out of range here
  car.link_bytes[0] = car.link_bytes[1] = 0;
  link.Slot(0).present = true;
  tagEVWORK_CAR& other = doubles_.Put(1, 1, 0.0f, -600.0f, 0, 0.0f, 150);  // a linked cabinet's car
  other.place = Place(0, 150, 1, 0);
  // Ties this car to the node whose id was set to 6 above; that id is what ends up in
  // link_bytes[1], the driving node. At 150 it is 30 behind the traffic car and in range, at 50 it
  // is 130 behind and out of range.
  other.node = 1;
  CloseOthcarEventByDistanceForVS();
  EXPECT_EQ(car.link_bytes[1], 6) << "driven by the cabinet of node id 6 now";
  EXPECT_FALSE(car.othcar_ctrl.ai_flags & kOthAiVanish);
  // Nobody has it in range: asked to vanish.
  other.place.cslen = 50;
  car.link_bytes[1] = 0;
  CloseOthcarEventByDistanceForVS();
  EXPECT_TRUE(car.othcar_ctrl.ai_flags & kOthAiVanish);
  // The link stops reporting it: closed, no control node.
  link.Slot(0).present = false;
  CloseOthcarEventByDistanceForVS();
  EXPECT_EQ(CheckEventDestructing(13), 1);
  // 7 stands for no driving node. Unlike a car merely out of range, one whose record is gone is
  // closed in the same call, without waiting for a vanish pass.
  EXPECT_EQ(car.link_bytes[1], 7);
}

}  // namespace
