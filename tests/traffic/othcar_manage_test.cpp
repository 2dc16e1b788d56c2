// The traffic manager's frame: when it runs, the distance table, passes, the order along the
// road, the narrowest width, levels of detail and draw order, new cars' identities and the road
// measures, over test-double cars on the traffic fixture road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
#include "testsupport/car_doubles.h"
#include "testsupport/link_race.h"
#include "traffic_road.h"

namespace {

using namespace trafficfx;

// Bits of a car's flags byte. The level-of-detail tests set the in-view bit by hand because they
// call CalcLodPart1 directly; in the camera test EnemyManage works it out.
constexpr uint8_t kInView = 1u << 7, kRival = 1u << 5;

// Each test starts inside a racing frame: game mode 1, main mode MODE_GAME and the area task
// running, so EnemyManage does its work. A test that needs the manager idle has to break one of
// these three.
class TrafficManage : public TrafficRoad {
 protected:
  // The mode table is replaced before Mode() is first called, so that a mode change runs none of
  // the game's mode handlers. The cars' doubles are attached before the area task is switched on
  // through them.
  void SetUp() override {
    TrafficRoad::SetUp();
    InitEventControl();
    InitModeControl();
    // SetModeTableForTest hands back the entry it replaces. They are stored in mode order, so that
    // TearDown can put entry m back from modes_[m].
    for (int m = 0; m < MODE_COUNT; ++m)
      modes_.push_back(SetModeTableForTest(MainMode(m), MODE_TBL{nullptr, nullptr, nullptr, GetModeName(MainMode(m))}));
    doubles_.Attach(false);
    Mode(MODE_GAME);
    SetGameMode(1);
    doubles_.AreaTask(true);
    // CameraAtOrigin overwrites the global camera, so a copy is kept here for TearDown.
    camera_ = evwork_camera;
    InitEnemyManage();
    SetOthcarAppearFlag(0);
  }
  // The cars, camera, mode table, linked entrants and stage list are globals that would carry over
  // into the next test. The fixture's own changes are undone first and the road's base TearDown
  // runs last, the reverse of SetUp.
  void TearDown() override {
    evwork_camera = camera_;
    doubles_.Detach();
    for (int32_t ev = EV_CAR01; ev <= EV_CAR24; ++ev) EventCloseImmediate(ev);
    for (int m = 0; m < MODE_COUNT; ++m) SetModeTableForTest(MainMode(m), modes_[size_t(m)]);
    InitEventControl();
    InitModeControl();
    InitEnemyManage();
    testsupport::SetLinkedEntrantsForTest(1);
    SetStageUniqueForTest(nullptr, 0);
    TrafficRoad::TearDown();
  }
  // RequestMode is followed at once by ModeControl, so the request has been processed before the
  // caller's next line and a test needs no frame in between.
  void Mode(MainMode m) {
    RequestMode(m);
    ModeControl();
  }
  // A car in slot `slot` (0 the player's; event 9 + slot) at (x, z), heading towards -z, at course
  // length `cslen` of the course, its previous place the same.
  tagEVWORK_CAR& Put(int slot, float x, float z, int16_t cslen, int kind = 13) {
    tagEVWORK_CAR& c = doubles_.Put(slot, kind, x, z, 0, 0.0f, cslen);
    // Both places start equal, so a fresh car shows no movement between frames. A test that needs
    // a pass must write old_place.cslen after calling Put, since Put would overwrite it.
    c.place.road = c.old_place.road = 0;
    c.place.stage = c.old_place.stage = 0;
    // The speed class decides how many car lengths a vehicle counts for in getCarDistance. A kind
    // without an entry in the table keeps the info_c that the double gave it.
    if (GetOthcarInfoTable(kind)) c.info_c = GetOthcarInfoTable(kind)->speed_class;
    return c;
  }
  // The camera at the origin looking towards -z: view depth = the world z.
  static void CameraAtOrigin() {
    // The whole camera is cleared first, so everything but the fields below is zero and the view
    // matrix ends up as the identity. Cars in front have negative depths, and the nearer of two
    // has the larger value: -20 is nearer than -100.
    evwork_camera = tgaEvWorkCamera{};
    evwork_camera.view._11 = evwork_camera.view._22 = evwork_camera.view._33 = evwork_camera.view._44 = 1.0f;
    evwork_camera.proj_scale = 415.0f;
    evwork_camera.near_dist = 0.1f;
    evwork_camera.far_dist = 2000.0f;
  }

  testsupport::CarDoubles doubles_;
  std::vector<MODE_TBL> modes_;
  tgaEvWorkCamera camera_;
};

// ---------------------------------------------------------------------------------------------
// When the manager runs
// ---------------------------------------------------------------------------------------------

TEST_F(TrafficManage, OutsideARacingFrameTheManagerLeavesEveryValueAsItWas) {
  // Each row breaks one condition of the racing frame and leaves the other two as they should be,
  // so a row fails if its own check is dropped.
  struct Case {
    int game_mode;
    MainMode mode;
    bool area;
  } cases[] = {{0, MODE_GAME, true}, {1, MODE_GOAL, true}, {1, MODE_ADVERTISE, true}, {1, MODE_GAME, false}};
  for (const Case& c : cases) {
    Put(0, 0.0f, 0.0f, 10);
    tagEVWORK_CAR& a = Put(1, 30.0f, -40.0f, 20);
    // Marker values a working frame would replace: the two cars stand at (0, 0) and (30, -40), so
    // their real distance is 50, not 123. The table is indexed by slot, while GetCarDist takes
    // events, hence 9 and 10 below.
    car_dist[0][1] = car_dist[1][0] = 123.0f;
    a.near_dist = -77.0f;
    a.traffic_bytes[kTrafficByteDrawOrder] = 3;
    SetGameMode(c.game_mode);
    Mode(c.mode);
    doubles_.AreaTask(c.area);
    EnemyManage();
    EXPECT_FLOAT_EQ(GetCarDist(9, 10), 123.0f) << c.game_mode << " " << c.mode;
    EXPECT_FLOAT_EQ(a.near_dist, -77.0f);
    EXPECT_EQ(a.traffic_bytes[kTrafficByteDrawOrder], 3);
    // Switched back on so that the area task is off for its own row alone.
    doubles_.AreaTask(true);
  }
}

TEST_F(TrafficManage, DistancesAreHorizontalSymmetricAndZeroToItself) {
  Put(0, 0.0f, 0.0f, 10);
  tagEVWORK_CAR& a = Put(1, 3.0f, -40.0f, 20);
  // Car 1 is about 40.1 from the player on the ground; with the height counted it would be about
  // 64.1, far outside the tolerance below.
  a.pos[1] = 50.0f;  // height does not count
  Put(2, -4.0f, -30.0f, 17);
  Put(3, 8.0f, -100.0f, 35);
  EnemyManage();
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(GetCarDist(9 + i, 9 + i), 0.0f);
    for (int j = 0; j < 4; ++j) {
      const tagEVWORK_CAR& p = evwork_car[i];
      const tagEVWORK_CAR& q = evwork_car[j];
      EXPECT_FLOAT_EQ(GetCarDist(9 + i, 9 + j), GetCarDist(9 + j, 9 + i));
      EXPECT_NEAR(GetCarDist(9 + i, 9 + j), std::hypot(p.pos[0] - q.pos[0], p.pos[2] - q.pos[2]), 1e-3f);
    }
  }
  // Event 33 would be slot 24 and event 8 slot -1. Both lie off the table and are answered with
  // the far value 100000 instead of being read.
  EXPECT_FLOAT_EQ(GetCarDist(9, 33), 100000.0f);
  EXPECT_FLOAT_EQ(GetCarDist(8, 9), 100000.0f);
}

// ---------------------------------------------------------------------------------------------
// Passes
// ---------------------------------------------------------------------------------------------

TEST_F(TrafficManage, PassesAndOvertakesCountAndNearAForkOnlyOnThePlayersOwnFork) {
  // A branch of 180 course lengths (0 to 179).
  testsupport::RoadDesc branch = BranchRoad();
  // A course length is 4 units here, so a piece of 720 units gives 180 of them.
  branch.pieces = {{4.0f * 180.0f, 0.0f, 0.0f}};
  Load(1, branch, "long_branch.bin");
  // The rows near the branch's end are measured from 179: a player now at 174 is 5 before it and
  // still in the window, one at 175 is 4 before it and out of it.
  ASSERT_EQ(GetMaxCsLen(1), 179);
  struct Case {
    const char* what;
    int32_t event;
    uint32_t road;
    int16_t pl_before, pl_now, car_before, car_now;
    uint32_t pl_path, car_path;
    bool car_ahead;
    int passed;  // the player's passed count after, from 3
  } cases[] = {
      {"a pass on the course", 10, 0, 10, 14, 12, 13, 0, 0, true, 4},
      {"level is not past", 10, 0, 10, 13, 12, 13, 0, 0, true, 3},
      {"overtaken by the car", 10, 0, 14, 15, 13, 16, 0, 0, false, 2},
      {"a pass by event 28", 28, 0, 10, 14, 12, 13, 0, 0, true, 4},
      {"event 29 is not counted", 29, 0, 10, 14, 12, 13, 0, 0, true, 3},
      {"branch before the window", 10, 1, 56, 60, 58, 59, 100, 101, true, 4},
      {"other fork in the window", 10, 1, 58, 62, 60, 61, 100, 101, true, 3},
      {"own fork in the window", 10, 1, 58, 62, 60, 61, 101, 101, true, 4},
      {"other fork at 5 before the end", 10, 1, 170, 174, 172, 173, 100, 101, true, 3},
      {"other fork at 4 before the end", 10, 1, 171, 175, 173, 174, 100, 101, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Closes the car of the previous row. The rows use events 10, 28 and 29, so a car left open on
    // another event would be counted as well.
    InitEventControl();
    tagEVWORK_CAR& pl = Put(0, 0.0f, 0.0f, c.pl_now);
    tagEVWORK_CAR& car = Put(c.event - 9, 0.0f, -10.0f, c.car_now);
    pl.traffic_bytes[kTrafficBytePassed] = 3;
    pl.traffic_bytes[kTrafficBytePassedRival] = 0;
    pl.place.road = pl.old_place.road = car.place.road = car.old_place.road = c.road;
    // In the first row the player goes from 10 to 14 and the car from 12 to 13: 2 behind becomes 1
    // ahead, and the count goes from 3 to 4. In the second both end at 13, which leaves it at 3.
    pl.old_place.cslen = c.pl_before;
    car.old_place.cslen = c.car_before;
    pl.place.path_id = pl.old_place.path_id = c.pl_path;
    car.place.path_id = car.old_place.path_id = c.car_path;
    // The flag holds which side of the player the car was last counted on. A pass clears it and
    // sets kOthAiPassed; being overtaken sets it again.
    car.othcar_ctrl.ai_flags = c.car_ahead ? kOthAiAhead : 0;
    CountOthcarGain();
    EXPECT_EQ(pl.traffic_bytes[kTrafficBytePassed], c.passed);
    const bool passed = c.passed == 4;
    EXPECT_EQ((car.othcar_ctrl.ai_flags & kOthAiPassed) != 0, passed);
    // This second counter rises with a counted pass too, and being overtaken leaves it at its
    // starting 0.
    EXPECT_EQ(pl.traffic_bytes[kTrafficBytePassedRival], passed ? 1 : 0);
    if (c.passed == 2) {
      EXPECT_TRUE(car.othcar_ctrl.ai_flags & kOthAiAhead);
    }
    if (passed) {
      EXPECT_FALSE(car.othcar_ctrl.ai_flags & kOthAiAhead);
    }
  }
}

TEST_F(TrafficManage, ThePassedCountStopsAt255AndNotBelow0) {
  tagEVWORK_CAR& pl = Put(0, 0.0f, 0.0f, 14);
  tagEVWORK_CAR& car = Put(1, 0.0f, -10.0f, 13);
  pl.old_place.cslen = 10;
  car.old_place.cslen = 12;
  car.othcar_ctrl.ai_flags = kOthAiAhead;
  // The two counters stop at different values, 255 and 127. A plain increment would wrap the first
  // to 0.
  pl.traffic_bytes[kTrafficBytePassed] = 255;
  pl.traffic_bytes[kTrafficBytePassedRival] = 127;
  CountOthcarGain();
  EXPECT_EQ(pl.traffic_bytes[kTrafficBytePassed], 255);
  EXPECT_EQ(pl.traffic_bytes[kTrafficBytePassedRival], 127);
  // Overtaken with nothing passed.
  pl.traffic_bytes[kTrafficBytePassed] = 0;
  pl.old_place.cslen = 14;
  car.old_place.cslen = 13;
  pl.place.cslen = 15;
  car.place.cslen = 16;
  // The car must count as behind before it can overtake: it goes from 13 to 16 while the player
  // goes from 14 to 15. Taking 1 from a count of 0 would wrap the byte to 255.
  car.othcar_ctrl.ai_flags = 0;
  CountOthcarGain();
  EXPECT_EQ(pl.traffic_bytes[kTrafficBytePassed], 0);
}

// ---------------------------------------------------------------------------------------------
// Order along the road, the narrowest width
// ---------------------------------------------------------------------------------------------

TEST_F(TrafficManage, OneRunningCarHasNoCarAheadOrBehind) {
  tagEVWORK_CAR& pl = Put(0, 0.0f, 0.0f, 10);
  // Stale pointers are planted so that the test sees SetFbcar clear them, not merely leave null
  // pointers as they were.
  pl.lead_car = pl.follow_car = &evwork_car[5];
  SetFbcar();
  EXPECT_EQ(pl.lead_car, nullptr);
  EXPECT_EQ(pl.follow_car, nullptr);
}

TEST_F(TrafficManage, CarsAheadAndBehindFollowTheRoadAndOnEqualCourseLengthsTheHeading) {
  tagEVWORK_CAR& pl = Put(0, 0.0f, -30.0f, 7);
  tagEVWORK_CAR& a = Put(1, 0.0f, -80.0f, 20);   // equal course lengths: b is further along
  tagEVWORK_CAR& b = Put(2, 4.0f, -90.0f, 20);
  tagEVWORK_CAR& c = Put(3, 0.0f, -200.0f, 50);
  tagEVWORK_CAR& d = Put(4, 0.0f, 0.0f, 6);
  EnemyManage();
  // From the car furthest along to the last: course lengths 50, 20, 20, 7 and 6. The two at 20 are
  // split by position along the heading -z, where z = -90 is ahead of z = -80.
  const std::vector<tagEVWORK_CAR*> order = {&c, &b, &a, &pl, &d};
  for (size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(order[i]->lead_car, i > 0 ? order[i - 1] : nullptr);
    EXPECT_EQ(order[i]->follow_car, i + 1 < order.size() ? order[i + 1] : nullptr);
  }
  // The list holds the cars ahead of the player, nearest first, and ends with a null pointer. Car
  // d, behind the player, is not in it.
  EXPECT_EQ(rvcf_list[0], &a);
  EXPECT_EQ(rvcf_list[1], &b);
  EXPECT_EQ(rvcf_list[2], &c);
  EXPECT_EQ(rvcf_list[3], nullptr);
}

TEST_F(TrafficManage, TheNarrowestWidthAheadOfThePlayer) {
  // The course narrows from 24 units to 18 at course lengths 30 to 34 and to 12 at 70 to 74.
  testsupport::ColiSetDesc set = testsupport::BuildRoad(CourseRoad());
  // Scaling x about the road's centre narrows the road without moving it: 24 * 0.75 = 18 and 24 *
  // 0.5 = 12. The other coordinates stay, so course lengths keep their places.
  for (testsupport::ColiPolyDesc& p : set.polys) {
    const float s = p.cslen >= 70 && p.cslen <= 74 ? 0.5f : p.cslen >= 30 && p.cslen <= 34 ? 0.75f : 1.0f;
    for (testsupport::Vec3f& v : p.p) v[0] *= s;
  }
  dir_.Write("data/narrow.bin", testsupport::ColiSetBytes(set));
  InitLoadCollision(0);
  Run([] { return LoadCollision("narrow.bin", 0); });
  // The rows bracket how far ahead the search looks: from 25 the narrowing at 70, 45 lengths on,
  // is found, while from 0 it is not and 18 is the answer. Where the road has no cross-section the
  // full 24 is given.
  struct Case {
    const char* what;
    uint32_t road;
    int16_t cslen;
    float width;
  } cases[] = {
      {"a straight course", 0, 100, 24.0f},     {"18 in reach", 0, 0, 18.0f},
      {"18 and 12 in reach", 0, 30, 12.0f},     {"12 at the reach's end", 0, 25, 12.0f},
      {"past the narrowing", 0, 75, 24.0f},     {"no cross-section", 0, 2000, 24.0f},
      {"the branch's middle", 1, 20, 12.0f},    {"the branch's start", 1, 0, 12.0f},
  };
  for (const Case& c : cases) {
    tagEVWORK_CAR& pl = evwork_car[0];
    pl.place.road = c.road;
    pl.place.cslen = c.cslen;
    pl.place.stage = 0;
    pl.road_pnum = -1;
    // Zero is the expected width of no row, so a call that wrote nothing would fail. road_pnum is
    // reset above for the same reason: no row starts from a value left by the one before.
    narrowest_width = 0.0f;
    CalcNarrowestWidth();
    EXPECT_FLOAT_EQ(narrowest_width, c.width) << c.what;
  }
}

TEST_F(TrafficManage, TheBranchCountsTwelveUnitsFromCourseLength8To173) {
  testsupport::RoadDesc branch = BranchRoad();
  // 200 course lengths, so that 174 and 190 are still on the branch and the change after 173
  // cannot be put down to its end.
  branch.pieces = {{4.0f * 200.0f, 0.0f, 0.0f}};
  Load(1, branch, "long_branch.bin");
  tagEVWORK_CAR& pl = evwork_car[0];
  pl.place.road = 1;
  pl.place.stage = 0;
  // The width is not reset between calls here. This loop leaves 24 behind, so the first call of
  // the next loop, at 124, has to bring it down to 12 itself.
  for (int16_t cslen : {int16_t(174), int16_t(190)}) {
    pl.place.cslen = cslen;
    CalcNarrowestWidth();
    EXPECT_FLOAT_EQ(narrowest_width, 24.0f) << cslen;
  }
  for (int16_t cslen : {int16_t(124), int16_t(173), int16_t(8)}) {
    pl.place.cslen = cslen;
    CalcNarrowestWidth();
    EXPECT_FLOAT_EQ(narrowest_width, 12.0f) << cslen;
  }
}

// ---------------------------------------------------------------------------------------------
// Level of detail and draw order
// ---------------------------------------------------------------------------------------------

TEST_F(TrafficManage, LevelsOfDetailFollowTheViewDepthWithTheLongVehiclesAllowances) {
  // The table fits an allowance taken off the depth before the level is chosen: 35 for kinds 11
  // and 19, 25 for kind 20, none for 21. Thus 165 - 35 and 155 - 25 both give 130, where level 4
  // begins for kind 13. A car up to 5 behind the camera keeps level 0; at 6 it drops to 4.
  struct Case {
    int kind;
    float z;
    int level;
  } cases[] = {
      {13, -20.0f, 0},  {13, -40.0f, 1},  {13, -45.0f, 1},   {13, -50.0f, 2},  {13, -70.0f, 2},
      {13, -85.0f, 3},  {13, -129.0f, 3}, {13, -130.0f, 4},  {13, 5.0f, 0},    {13, 6.0f, 4},
      {11, -70.0f, 0},  {19, -70.0f, 0},  {11, -75.0f, 1},   {19, -165.0f, 4}, {20, -70.0f, 1},
      {20, -75.0f, 2},  {20, -155.0f, 4}, {21, -70.0f, 2},
  };
  Put(0, 0.0f, 0.0f, 10);
  for (const Case& c : cases) {
    tagEVWORK_CAR& car = Put(1, 0.0f, -10.0f, 10, c.kind);
    // EnemyManage is not run, so the view bit and the depth it would supply are written by hand.
    // The player's car is running too, but the count of 1 below shows that it is not listed.
    car.flags = kInView;
    car.near_dist = c.z;
    tagEVWORK_CAR* list[24];
    int32_t sum = 0;
    ASSERT_EQ(CalcLodPart1(list, &sum), 1);
    EXPECT_EQ(car.traffic_bytes[kTrafficByteLod], c.level) << c.kind << " at " << c.z;
    // With one car listed, the sum must equal the table's cost for that kind and level.
    EXPECT_EQ(sum, GetOthcarLodPolygons(GetOthcarInfoTable(c.kind), c.level, false));
  }
}

TEST_F(TrafficManage, OverTheBudgetTheFarthestCarsAreLoweredFirstAndTheNearestSpared) {
  // The player's display variant 1 leaves the other cars 5000 polygons and the stage's offset.
  tagEVWORK_CAR& pl = Put(0, 0.0f, 0.0f, 10);
  // Bits 6 and up of the player's light_flags hold the display variant: 1 << 6 is variant 1 with
  // 5000 polygons for the others, 0 is variant 0 with 17000.
  pl.light_flags = 1u << 6;
  const int32_t budget = 5000 + GetLodOffSetForEveryStage();
  EXPECT_EQ(GetOthcarPolygonBudget(), budget);
  pl.light_flags = 0;
  EXPECT_EQ(GetOthcarPolygonBudget(), 17000 + GetLodOffSetForEveryStage());
  pl.light_flags = 1u << 6;

  // A truck with its trailer costs 6168 polygons at level 0 with its head lamps, 1968 at level 1,
  // 624 at level 2; a rival 2376, 792 and 216.
  struct Case {
    const char* what;
    uint8_t variant;            // the player's display variant
    int kind;
    std::vector<float> depths;  // head lamps on
    std::vector<int> levels;
  } cases[] = {
      {"the nearer of two over the budget is spared in pass 1", 1, 19, {-20.0f, -30.0f}, {0, 1}},
      {"pass by pass the farthest first, the nearest spared", 1, 19, {-20.0f, -30.0f, -35.0f}, {0, 1, 2}},
      {"within the budget nothing is lowered", 0, 1, {-20.0f, -45.0f, -60.0f}, {0, 1, 2}},
  };
  // In the second row three trucks start at level 0 with 18504 polygons. Pass 1 spares the nearest
  // and lowers two, leaving 10104; pass 2 spares two and lowers the farthest again, leaving 8760
  // and levels 0, 1, 2. The rivals of the third row cost 2376 + 792 + 216 = 3384, well under
  // variant 0's 17000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pl.light_flags = uint8_t(c.variant << 6);
    // Closes all cars but the player's, so that those of an earlier row add nothing to the list or
    // the sum.
    for (int32_t ev = 10; ev <= EV_CAR24; ++ev) EventCloseImmediate(ev);
    std::vector<tagEVWORK_CAR*> cars;
    for (float z : c.depths) {
      tagEVWORK_CAR& car = Put(int(cars.size()) + 1, 0.0f, z, 10, c.kind);
      car.flags = kInView;
      car.light_flags = 1;
      car.near_dist = z;
      cars.push_back(&car);
    }
    tagEVWORK_CAR* list[24];
    int32_t sum = 0;
    // The order of the three calls matters: part 1 fills the list and the sum with levels taken
    // from depth alone, the sort puts the farthest first, and part 2 relies on that order to
    // decide which cars to lower and which to spare.
    const int32_t n = CalcLodPart1(list, &sum);
    OthcarSortCars(list, n, DispSortZDistCompare);
    CalcLodPart2(list, n, sum);
    for (size_t i = 0; i < cars.size(); ++i) EXPECT_EQ(cars[i]->traffic_bytes[kTrafficByteLod], c.levels[i]) << i;
  }
  // Six rivals at level 0 far over the budget, lowered pass by pass.
  pl.light_flags = 1u << 6;
  for (int32_t ev = 10; ev <= EV_CAR24; ++ev) EventCloseImmediate(ev);
  std::vector<tagEVWORK_CAR*> cars;
  for (int i = 0; i < 6; ++i) {
    tagEVWORK_CAR& car = Put(i + 1, 0.0f, -10.0f, 10, 1);
    car.flags = kInView;
    car.light_flags = 1;
    // Six rivals at 2376 polygons each make 14256, against 5000 and the stage's offset. Depths
    // from -5 to -10 keep them in a known order without changing the level.
    car.near_dist = -5.0f - float(i);  // all at level 0, the last the farthest
    cars.push_back(&car);
  }
  tagEVWORK_CAR* list[24];
  int32_t sum = 0;
  const int32_t n = CalcLodPart1(list, &sum);
  OthcarSortCars(list, n, DispSortZDistCompare);
  EXPECT_EQ(list[0], cars[5]);
  CalcLodPart2(list, n, sum);
  // Pass L spares the L nearest: the nearest stays at 0, the next reaches at most 1, and so on.
  for (int i = 0; i < 6; ++i) {
    // An upper bound, not an exact level, because lowering may stop early once the sum fits the
    // budget, and the budget includes the stage's offset. Level 4 is the coarsest, hence the cap.
    EXPECT_LE(cars[size_t(i)]->traffic_bytes[kTrafficByteLod], std::min(i, 4)) << i;
  }
  EXPECT_EQ(cars[0]->traffic_bytes[kTrafficByteLod], 0);
  EXPECT_GT(cars[5]->traffic_bytes[kTrafficByteLod], 0);
}

TEST_F(TrafficManage, ViewDepthsAndDrawOrderFromTheCamera) {
  CameraAtOrigin();
  tagEVWORK_CAR& pl = Put(0, 0.0f, -8.0f, 10);
  // A marker that no listed car receives, so that the last check can tell the player's byte was
  // left alone.
  pl.traffic_bytes[kTrafficByteDrawOrder] = uint8_t(-1);
  tagEVWORK_CAR& near = Put(1, 0.0f, -20.0f, 13);
  tagEVWORK_CAR& mid = Put(2, 2.0f, -60.0f, 23);
  tagEVWORK_CAR& far = Put(3, -2.0f, -100.0f, 33);
  tagEVWORK_CAR& behind = Put(4, 0.0f, 50.0f, 1);
  // Puts the car one length behind the player's 10. Both places are changed together, so it has
  // not moved between frames.
  behind.place.cslen = behind.old_place.cslen = 9;
  tagEVWORK_CAR& rival = Put(5, 4.0f, -30.0f, 15, 2);
  rival.flags = kRival;
  EnemyManage();
  EXPECT_FLOAT_EQ(near.near_dist, -20.0f);
  EXPECT_FLOAT_EQ(far.near_dist, -100.0f);
  // The camera alone would give -30, behind the car at -20. The value 5 makes this rival the
  // nearest of all, which is why its draw order below is 0 and that of the car at -20 is 1.
  EXPECT_FLOAT_EQ(rival.near_dist, 5.0f);  // the nearest rival in view, nearer than 40
  EXPECT_TRUE(near.flags & kInView);
  EXPECT_FALSE(behind.flags & kInView);
  // A car out of view gets 127 in place of a position in the list, and the four cars in view are
  // numbered 3 to 0 without it.
  EXPECT_EQ(behind.traffic_bytes[kTrafficByteDrawOrder], 127);
  // Farthest drawn first: draw order n - 1 down to 0 from the farthest to the nearest.
  EXPECT_EQ(far.traffic_bytes[kTrafficByteDrawOrder], 3);
  EXPECT_EQ(mid.traffic_bytes[kTrafficByteDrawOrder], 2);
  EXPECT_EQ(near.traffic_bytes[kTrafficByteDrawOrder], 1);
  EXPECT_EQ(rival.traffic_bytes[kTrafficByteDrawOrder], 0);
  EXPECT_EQ(pl.traffic_bytes[kTrafficByteDrawOrder], uint8_t(-1));  // the player's own car is not listed
}

TEST_F(TrafficManage, SortsStayInsideTheListWhateverTheComparatorSays) {
  // Equal depths (never "equal" to the comparator) and a comparator that answers both ways.
  std::vector<tagEVWORK_CAR> cars(24);
  tagEVWORK_CAR* list[24];
  for (int i = 0; i < 24; ++i) {
    // Nine cars share the depth -10: the eight with i divisible by 3, and i = 10.
    cars[size_t(i)].near_dist = i % 3 == 0 ? -10.0f : -float(i);
    list[i] = &cars[size_t(i)];
  }
  OthcarSortCars(list, 24, DispSortZDistCompare);
  for (int i = 1; i < 24; ++i) EXPECT_LE(list[i - 1]->near_dist, list[i]->near_dist);
  // A comparator that always answers 1 describes no order, so a sort that trusted it to stop could
  // run past either end of the list. No order can be expected afterwards, just that the list still
  // holds the same cars.
  OthcarSortCars(list, 24, [](const void*, const void*) { return 1; });
  std::vector<tagEVWORK_CAR*> seen(list, list + 24);
  // Sorted by address, the pointers must match the vector's elements one for one; a lost or
  // doubled car shows up as a mismatch.
  std::sort(seen.begin(), seen.end());
  for (int i = 0; i < 24; ++i) EXPECT_EQ(seen[size_t(i)], &cars[size_t(i)]);
}

// ---------------------------------------------------------------------------------------------
// New cars, events, linked cabinets
// ---------------------------------------------------------------------------------------------

TEST_F(TrafficManage, ANewCarsIdentityCarriesNodeKindColourLaneAndAppearanceCount) {
  const int32_t id = px2_config.LinkId;
  px2_config.LinkId = 4;
  // The appearance count is kept by kind, so it is set at index 23, the kind built below.
  othcar_appear.appear_count[23] = 9;
  TrafficCarDesc d;
  d.kind = 23;
  d.colour = 2;
  d.place = Place(1, 10, 11);
  // Slot 4 and event 13 are the same car, since events are 9 + slot; the two arguments of
  // BuildTrafficCar have to agree.
  tagEVWORK_CAR& car = evwork_car[4];
  ASSERT_TRUE(testsupport::BuildTrafficCar(&car, 13, d));
  EXPECT_EQ(car.link_half, 0xEF59);
  EXPECT_EQ(car.link_bytes[0], 3);
  EXPECT_EQ(car.link_bytes[1], 3);
  px2_config.LinkId = id;
}

TEST_F(TrafficManage, TheFirstFreeTrafficEventAndInALinkedRaceOnlyOneWithoutLinkData) {
  // The search starts at 13: events 9 to 12 are free here as well but are not offered.
  EXPECT_EQ(CheckUsableOthCarEvent(), 13);
  Put(4, 0.0f, -20.0f, 15);
  Put(5, 0.0f, -30.0f, 16);
  EXPECT_EQ(CheckUsableOthCarEvent(), 15);
  testsupport::TrafficLinkDouble link;
  link.Attach(2);
  // Link slots count from event 13, so slot 2 is event 15. Together with the two flags below, each
  // of the events 15, 16 and 17 is refused for a different reason, and 18 is the first left.
  link.Slot(2).present = true;           // event 15
  evwork_car[7].othcar_ctrl.ai_flags2 = kOthAi2LinkPending;  // event 16
  evwork_car[8].othcar_ctrl.ai_flags = kOthAiVanish;         // event 17
  EXPECT_EQ(CheckUsableOthCarEvent(), 18);
  link.Detach();
  // Without the link the three reasons no longer apply and an event just has to be closed, so the
  // answer is 15 again.
  EXPECT_EQ(CheckUsableOthCarEvent(), 15);
  for (int32_t ev = 13; ev <= EV_CAR24; ++ev) EventOpen(ev, 95);
  // 401 is the answer when no traffic event is free; it is not an event to open.
  EXPECT_EQ(CheckUsableOthCarEvent(), 401);
  evwork_car[7].othcar_ctrl.ai_flags2 = 0;
  evwork_car[8].othcar_ctrl.ai_flags = 0;
}

TEST_F(TrafficManage, ACabinetDroppingOutLeavesItsCarAsALocalRivalOnLane3) {
  testsupport::SetLinkedEntrantsForTest(3);
  // Run again after the entrant count is set, so that the manager starts from 3 and the first
  // CheckNetworkStatus sees no change.
  InitEnemyManage();
  SetOthcarAppearFlag(0);
  Put(0, 0.0f, 0.0f, 10);
  tagEVWORK_CAR& other = Put(1, 4.0f, -20.0f, 12, 1);
  other.flags = 0x03;  // a cabinet's own car, driven by link data
  other.place.lane = 0;
  tagEVWORK_CAR& traffic = Put(4, -4.0f, -30.0f, 14);
  traffic.flags = 0x02;
  CheckNetworkStatus();
  EXPECT_EQ(other.flags, 0x03) << "no change while the count holds";
  // The drop from 3 to 2 is what sets off the change. The cabinet's car loses both low bits and
  // becomes a rival; the ordinary traffic car loses its 0x02 and does not.
  testsupport::SetLinkedEntrantsForTest(2);
  CheckNetworkStatus();
  EXPECT_EQ(other.flags, kRival);
  EXPECT_EQ(other.place.lane, 3);
  EXPECT_EQ(traffic.flags, 0x00);
}

// ---------------------------------------------------------------------------------------------
// Road measures
// ---------------------------------------------------------------------------------------------

TEST_F(TrafficManage, CourseLengthDifferencesOnOneRoadAcrossAJoinAndLevelsApart) {
  // Stage places 0 (level 0), 1 and 2 (level 1), 3 (level 2); the course ends at 479, the branch at 39.
  struct Case {
    const char* what;
    // The difference is a's place minus b's, so it is positive when a is further along.
    OnRoadPlace a, b;
    int32_t diff;
  } cases[] = {
      {"ahead on one road", Place(0, 30, 0, 0), Place(0, 10, 0, 0), 20},
      {"behind on one road", Place(0, 10, 0, 0), Place(0, 30, 0, 0), -20},
      {"on the branch past the course's end", Place(1, 5, 0, 0), Place(0, 470, 0, 0), 5 + 479 - 470 + 1},
      {"on the course before the branch", Place(0, 470, 0, 0), Place(1, 5, 0, 0), 470 - (5 + 479) - 1},
      {"the next stage after the branch", Place(0, 3, 0, 1), Place(1, 30, 0, 0), 3 + 39 - 30 + 1},
      {"two levels ahead", Place(0, 3, 0, 3), Place(0, 400, 0, 0), 100000},
      {"two levels behind", Place(0, 400, 0, 0), Place(0, 3, 0, 3), -100000},
      {"one road, the stage a level on", Place(0, 3, 0, 1), Place(0, 400, 0, 0), 100000},
      {"one road, the stage a level back", Place(0, 400, 0, 0), Place(0, 3, 0, 1), -100000},
      {"one road, two stages of one level", Place(0, 3, 0, 2), Place(0, 400, 0, 1), -100000},
  };
  // Across a join the rest of the earlier road, one step over the join and the length on the later
  // road add up: from 470 on a course ending at 479 to 5 on the branch is 9 + 1 + 5 = 15, and -15
  // the other way. Where no such sum applies, the result is 100000 with the sign of the direction.
  for (const Case& c : cases) EXPECT_EQ(othcarCalcCsLenDiff(&c.a, &c.b), c.diff) << c.what;
}

TEST_F(TrafficManage, TheDistanceAlongTheHeadingCountsLongVehiclesAsSeveralLengths) {
  struct Case {
    int kind;  // 19: a truck of speed class 0 (four car lengths)
    // How far b lies behind a; a negative value puts it in front. For the truck 50 comes out as 50
    // - 60 = -10, while 70 is returned unchanged. The ordinary car gets its plain distance back.
    float behind;
    float diff;
  } cases[] = {{19, 50.0f, -10.0f}, {19, 70.0f, 70.0f}, {13, 50.0f, 50.0f}, {13, -30.0f, -30.0f}, {13, 0.05f, 0.05f}};
  for (const Case& c : cases) {
    tagEVWORK_CAR a, b;
    CarInit(&a);
    CarInit(&b);
    a.info_c = GetOthcarInfoTable(c.kind)->speed_class;
    // Angles run to 65536 for a full turn, so 16384 is a quarter. Facing -x, a has b behind it
    // when b's x is the larger.
    a.yaw = 16384;  // a quarter turn left: forward is -x
    a.pos[0] = 100.0f;
    b.pos[0] = 100.0f + c.behind;
    EXPECT_NEAR(getCarDistance(&a, &b), c.diff, 1e-3f) << c.kind << " " << c.behind;
  }
}

TEST_F(TrafficManage, LaneRangesOnABranchsTwoPathsAndOnASplitCourse) {
  const std::vector<int32_t> unique(15, 28);
  // TearDown sets this list back to null, so the split applies to this test alone.
  SetStageUniqueForTest(unique.data(), int32_t(unique.size()));
  struct Case {
    const char* what;
    uint32_t road, path;
    int16_t cslen;
    int8_t lane;
    int8_t min, max;
    int32_t poly;
  } cases[] = {
      {"branch path 100", 1, 100, 10, 1, 0, 2, -1},
      {"branch path 101", 1, 101, 10, 4, 3, 5, -1},
      {"branch path 102", 1, 102, 10, 7, 3, 5, -1},
      {"split course, left side", 0, 0, 96, 2, 0, 2, 1275},
      {"split course, right side", 0, 0, 574, 3, 3, 5, 1275},
      {"past the split", 0, 0, 575, 1, 0, 5, -1},
  };
  for (const Case& c : cases) {
    tagEVWORK_CAR car;
    CarInit(&car);
    car.place = Place(c.road, c.cslen, c.lane);
    car.place.path_id = c.path;
    // -9 is in none of the expected ranges, so both outputs must have been written for a row to
    // pass.
    signed char lo = -9, hi = -9;
    const int32_t poly = getLaneMinMax(&car, &lo, &hi);
    EXPECT_EQ(lo, c.min) << c.what;
    EXPECT_EQ(hi, c.max) << c.what;
    // The returned polygon is compared on the course alone; the -1 in the branch rows is not
    // checked.
    if (c.road == 0) {
      EXPECT_EQ(poly, c.poly) << c.what;
    }
  }
}

}  // namespace
