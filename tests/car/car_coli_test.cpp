// The cars against the road: ground contact, collision shapes, crash motions, walls and the wreck
// recovery, on the car rig over writer-made roads with walls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "car/car.h"
#include "car/car_coli.h"
#include "car/car_drive.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/testing.h"
#include "link/link.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/dx_matrix.h"
#include "sound/sound.h"
#include "testsupport/car_rig.h"
#include "testsupport/coli_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/link_race.h"

using namespace testsupport;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180.0f;

// Every stage place of the course set is the unique stage n.
void UniqueStage(int32_t n) {
  // The same number goes into 15 stage places, so a test needn't care which place the car's record
  // names when a table is looked up by unique stage.
  const std::vector<int32_t> unique(15, n);
  SetStageUniqueForTest(unique.data(), int32_t(unique.size()));
}

// A straight three-lane road (x from -6 to 6, running towards -z from z = 0), optionally with wall
// strips of a kind from x = -8 to -6 and 6 to 8, or off-road verges before them.
ColiSetDesc Road(int wall_kind = 5, int verge_kind = 0, float length = 400.0f) {
  RoadDesc r;
  r.lanes = 3;
  r.verge_kind = verge_kind;
  r.wall_kind = wall_kind;
  r.pieces.push_back(RoadPiece{length, 0, 0});
  return BuildRoad(r);
}

// Puts one physics car on a built road through the rig and lets a test call single collision steps
// on its record and work. It also holds the matrix stack to account: the depth noted at the end of
// Start must be found again at the end of the test.
class CarColiTest : public testing::Test {
 protected:
  // The placeholders' records, and the sound queue emptied with the record of what it accepted.
  static void ResetRecords() {
    testsupport::ResetGameForTest();
    while (sound::SndQueueLength() > 0) FlushSndQueue();
    // The records are cleared after the queue has been drained, so nothing that draining might add
    // to them is counted by the next case.
    sound::ClearRecords();
  }
  void SetUp() override {
    ResetRecords();
    SetGameMode(1);
    testsupport::SetLinkedEntrantsForTest(1);
    SetBranchRecordForTest(2);
  }
  void TearDown() override {
    EventClose(EV_SOUND);
    // Opening or closing an event is followed by a run of EventControl, here so that the closed
    // sound task is dealt with before the rig stops and the records are reset.
    EventControl();
    rig_.Stop();
    ResetRecords();
    SetGameMode(0);
    EXPECT_EQ(StackDepth(), depth_);
  }
  void Start(const ColiSetDesc& road = Road(), int32_t cslen = 20) {
    // A failed ASSERT leaves this helper but not the calling test, so the rig's reason is printed
    // here, where it is known.
    ASSERT_TRUE(rig_.Start(road, 1, 0, cslen)) << rig_.why();
    // The sound task runs in a race (START opens it): only then does the queue take codes.
    InitEventControl();
    EventOpen(EV_SOUND, 29);
    EventControl();
    // Taken after the rig and the sound task are up, so the comparison in TearDown covers just
    // what the test body pushes. A test that starts the rig again takes a new depth.
    depth_ = StackDepth();
    car().event_id = 9;
    InitCarCollision(&car());
  }
  static int StackDepth() { return info_stack.depth; }
  tagEVWORK_CAR& car() { return rig_.car(); }
  tagCAR_WORK& cw() { return rig_.work(); }
  float P(int n) { return CarSpec(car().spec, n); }
  _D3DMATRIX& body() { return cw().body.matrix; }
  void SetBodyPos(float x, float y, float z) {
    body()._41 = x;
    body()._42 = y;
    body()._43 = z;
  }
  // One collision step with the body matrix loaded, as the body step runs it.
  template <typename F>
  void WithBody(F f) {
    // The collision steps read the body's pose from the top of the matrix stack. Inside f an
    // ASSERT returns from the lambda alone, so the pop below still runs and the stack stays
    // balanced.
    mxPushLoadMatrix(&body());
    f();
    mxPopMatrix();
  }

  CarRig rig_;
  int depth_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Ground contact
// ---------------------------------------------------------------------------------------------

TEST_F(CarColiTest, OverNoGroundTheCarKeepsItsPlaceAndItsWheelsAreInTheAir) {
  Start();
  // This first pass over the road sets the place and the polygons that the second pass, which
  // finds no ground, has to leave as they are.
  WithBody([&] { CalcGroundColiFace(&car(), &cw()); });
  const OnRoadPlace place = car().place;
  const int32_t poly = car().ground_poly, road_poly = car().road_pnum;
  ASSERT_GE(poly, 0);
  // x = 500 is far outside the road and its walls, which end at x = 8.
  SetBodyPos(500.0f, 2.0f, -50.0f);
  WithBody([&] {
    CalcGroundColiFace(&car(), &cw());
    CarSusColiCheck(&car(), &cw());
  });
  EXPECT_EQ(car().place.road, place.road);
  EXPECT_EQ(car().place.cslen, place.cslen);
  EXPECT_EQ(car().ground_poly, poly);
  EXPECT_EQ(car().road_pnum, road_poly);
  // With no face found the ground's push point becomes the body's own position, not the point left
  // from the pass before.
  EXPECT_FLOAT_EQ(cw().ground.push_pos.x, 500.0f);
  EXPECT_FLOAT_EQ(cw().ground.push_pos.y, 2.0f);
  EXPECT_FLOAT_EQ(cw().ground.push_pos.z, -50.0f);
  for (const tagTIRE_WORK& t : cw().tyres) {
    // A wheel without ground gets the fixed height -0.1, and bit 0 of its flags marks it as being
    // in the air.
    EXPECT_FLOAT_EQ(t.ground_y, -0.1f);
    EXPECT_EQ(t.flags & 1u, 1u);
  }
  EXPECT_TRUE(cw().wheel_state & kWheelAllInAir);
}

TEST_F(CarColiTest, OnItsRoofEveryWheelIsInTheAirEvenWhereItTouches) {
  Start();
  // Upside down about the forward axis, low enough for every contact point to lie 0.05 under
  // the ground.
  body()._22 = -1.0f;
  // Both x and y are negated so that the matrix stays a rotation, half a turn about z. Negating y
  // alone would mirror the body.
  body()._11 = -1.0f;
  // Turned over, contact points that lay P(8) below the body's origin lie P(8) above it, so an
  // origin at -P(8) - 0.05 brings them to y = -0.05.
  body()._42 = -P(8) - 0.05f;
  WithBody([&] {
    CalcGroundColiFace(&car(), &cw());
    CarSusColiCheck(&car(), &cw());
  });
  for (int i = 0; i < 4; ++i) {
    // The ground is found under each wheel at y = 0, so the air bit checked next comes from the
    // body's attitude and not from a missing face.
    EXPECT_NEAR(cw().tyres[i].ground_y, 0.0f, 1e-5f) << "wheel " << i;
    EXPECT_EQ(cw().tyres[i].flags & 1u, 1u) << "wheel " << i;
  }
  EXPECT_TRUE(cw().wheel_state & kWheelAllInAir);
}

// wheel_y is measured in the body's frame. When the body sinks by 0.02 and the ground stays, each
// wheel has to move up by 0.02 against the body to rest on the surface.
TEST_F(CarColiTest, AWheelTwoHundredthsUnderTheGroundRisesByThemAndTouches) {
  Start();
  body()._42 -= 0.02f;
  float before[4];
  for (int i = 0; i < 4; ++i) before[i] = cw().tyres[i].wheel_y;
  WithBody([&] {
    CalcGroundColiFace(&car(), &cw());
    CarSusColiCheck(&car(), &cw());
  });
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(cw().tyres[i].wheel_y - before[i], 0.02f, 1e-4f) << "wheel " << i;
    EXPECT_EQ(cw().tyres[i].flags & 1u, 0u);
    // The contact point lies one wheel radius under the wheel's centre: P(38) for the front pair,
    // P(39) for the rear pair, whose indices are 2 and 3.
    EXPECT_FLOAT_EQ(cw().tyres[i].contact_y, cw().tyres[i].wheel_y - P(i >= 2 ? 39 : 38));
  }
  EXPECT_TRUE(cw().wheel_state & kWheelAllOnGround);
  EXPECT_NEAR(cw().ground.normal.y, 1.0f, 1e-5f);
}

TEST_F(CarColiTest, ATakeOffSetsBitSevenForOneFrameWhileBitTwoStays) {
  Start();
  // The rear grip bit is set before the first check, to show that CarSusColiCheck replaces the
  // contact bits and leaves this one alone.
  cw().wheel_state = kWheelRearGrip;
  // A millimetre-sized dip makes sure that the wheels touch, so the frame after the lift is a true
  // change from ground to air.
  body()._42 -= 0.001f;
  WithBody([&] {
    CalcGroundColiFace(&car(), &cw());
    CarSusColiCheck(&car(), &cw());
  });
  EXPECT_EQ(cw().wheel_state, kWheelAllOnGround | kWheelRearGrip);
  body()._42 += 1.5f;
  // The take-off bit belongs to the change and not to the state: the first airborne frame has it,
  // the second and third find the wheels already in the air and drop it.
  const uint32_t expect[3] = {kWheelAllInAir | kWheelTookOff, kWheelAllInAir, kWheelAllInAir};
  for (uint32_t e : expect) {
    WithBody([&] {
      CalcGroundColiFace(&car(), &cw());
      CarSusColiCheck(&car(), &cw());
    });
    EXPECT_EQ(cw().wheel_state, e | kWheelRearGrip);
  }
}

TEST_F(CarColiTest, ABottomedOutWheelPushesTheBodyOutAlongTheGround) {
  Start();
  // Mounts at their heights above the centre of gravity, as the body step places them.
  for (int i = 0; i < 4; ++i) cw().tyres[i].mount.y = P(i >= 2 ? 13 : 12) - cw().cg.y;
  WithBody([&] { CalcGroundColiFace(&car(), &cw()); });
  const float rest = body()._42;
  // The lowest point of a wheel lies (radius + bump allowance) below its mount.
  float reach = 0.0f;
  // The wheel that reaches lowest decides how far the body must rise, hence the maximum over the
  // four and not a mean.
  for (int i = 0; i < 4; ++i)
    reach = std::max(reach, P(i >= 2 ? 39 : 38) + P(i >= 2 ? 17 : 16) - cw().tyres[i].mount.y);
  // The body starts 0.05 lower than that reach allows, so the push has to lift it by 0.05.
  body()._42 = cw().ground.push_pos.y + reach - 0.05f;
  WithBody([&] {
    CarSusBumpPush(&car(), &cw());
    _D3DVECTOR3 t;
    mxGetTranslate(&t);
    // The push must move the loaded matrix together with the body's own. The top of the stack is a
    // separate copy, and a later step in the same frame would otherwise work from the old height.
    EXPECT_FLOAT_EQ(t.y, body()._42);
  });
  EXPECT_NEAR(body()._42, cw().ground.push_pos.y + reach, 1e-4f);
  // Resting at its ride height nothing moves.
  body()._42 = rest;
  WithBody([&] { CarSusBumpPush(&car(), &cw()); });
  EXPECT_FLOAT_EQ(body()._42, rest);
}

// On a verge no road polygon lies under the car, so the step must choose one. With split bit
// 0x0800 or 0x0400 on the ground polygon it keeps the one already known; with neither it takes the
// middle polygon of the car's row.
TEST_F(CarColiTest, ASplitRoadKeepsItsRoadPolygonAndTakesTheGroundsSplitBits) {
  struct Case {
    uint16_t verge_bits;
    bool keeps;
  };
  for (const Case c : {Case{0x0800, true}, Case{0x0400, true}, Case{0x0000, false}}) {
    ColiSetDesc road = Road(0, 2);
    // The polygons from road_polys on are those outside the road, so the split bits go on the
    // verges and the road's own attributes stay untouched.
    for (size_t i = size_t(road.road_polys); i < road.polys.size(); ++i) road.polys[i].attr = c.verge_bits;
    Start(road);
    // On the left verge, the road polygon known beforehand one that is not the row's middle.
    SetBodyPos(-8.0f, body()._42, -4.0f * 20 - 2.0f);
    // Polygon 63 is the first of row 21, while the car stands in row 20, whose middle is 61. The
    // kept and the newly chosen polygon can therefore not be confused.
    car().road_pnum = 3 * 21;
    WithBody([&] { CalcGroundColiFace(&car(), &cw()); });
    // Surface kinds are collected as a bit mask, so verge kind 2 alone reads as bit 2.
    EXPECT_EQ(car().body_kind, 1u << 2);
    EXPECT_EQ(car().road_attr, c.verge_bits);
    if (c.keeps) {
      EXPECT_EQ(car().road_pnum, 3 * 21) << c.verge_bits;
    } else {
      EXPECT_EQ(car().road_pnum, 3 * car().place.cslen + 1) << "the middle of the row";
    }
    rig_.Stop();
  }
}

TEST_F(CarColiTest, InitGroundFaceTakesThePlaceAndTheSlope) {
  RoadDesc r;
  r.lanes = 3;
  r.pieces.push_back(RoadPiece{200.0f, 0.0f, 25.0f});  // 1 in 8 climbing towards -z: y = -z / 8
  Start(BuildRoad(r));
  CalcGroundColiFaceInit(&car(), &cw());
  EXPECT_EQ(car().place.road, 0u);
  EXPECT_EQ(car().place.cslen, 0);
  EXPECT_GE(car().ground_poly, 0);
  EXPECT_NEAR(cw().ground.normal.x, 0.0f, 1e-4f);
  // For the surface y = -z / 8 the normal is along (0, 1, 1/8), which gives the ratio 0.125.
  EXPECT_NEAR(cw().ground.normal.z / cw().ground.normal.y, 0.125f, 0.01f);
  // The test point stands 0.01 off the push point along the normal, so its height differs by 0.01
  // times the normal's y.
  EXPECT_NEAR(cw().ground.test_pos.y - cw().ground.push_pos.y, 0.01f * cw().ground.normal.y, 1e-5f);
}

// Each long side of a box is an arc whose centre lies far off on the opposite side: for kind 0 the
// right side's centre is at x = -14.84 and the left side's at +14.84. The second half of the test
// checks the proportions of the shape tables themselves.
TEST(CarColiShapes, ArcCentresFollowTheShapeAndTruckShapesHaveTwoBoxes) {
  struct Case {
    int kind, box;
    float right_x, y, z;
  };
  const Case cases[] = {{0, 0, -14.8424f, 0.56f, -0.06f},
                        {11, 0, -23.1287f, 1.602f, 0.0f},
                        {19, 0, -18.4886f, 1.5875f, -0.2595f},
                        {19, 1, -18.1034f, 0.753f, 6.2675f}};
  for (const Case& c : cases) {
    tagEVWORK_CAR ev;
    CarInit(&ev);
    ev.kind = int8_t(c.kind);
    InitCarCollision(&ev);
    const tagCarColiBoxShape& s = ev.coli_box.slot[c.box].shape;
    EXPECT_EQ(ev.shape_index, c.kind);
    EXPECT_NEAR(s.arc_right[0], c.right_x, 1e-3f) << c.kind;
    EXPECT_NEAR(s.arc_left[0], -c.right_x, 1e-3f) << c.kind;
    EXPECT_NEAR(s.arc_right[1], c.y, 1e-5f);
    EXPECT_NEAR(s.arc_left[2], c.z, 1e-5f);
    // A fresh result holds edge -1 and no hit, so nothing reads as a collision before the first
    // check has run. Slot 0 of the edges is a real index and can't serve as the empty mark.
    EXPECT_EQ(ev.coli_box.slot[c.box].result[1].res[3].edge, -1);
    EXPECT_EQ(ev.coli_box.slot[c.box].result[1].any_hit, 0);
  }
  for (int k = 0; k < kCarKinds; ++k) {
    const COLI_SHAPE* s = GetColiShape(k);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, (k == 19 || k == 21 || k == 23) ? 2 : 1) << k;
    for (int b = 0; b < s->count; ++b) {
      const COLI_SHAPE_BOX& x = s->box[b];
      EXPECT_GT(x.right, x.left) << k;
      EXPECT_GT(x.top, x.bottom) << k;
      EXPECT_GT(x.front, x.back) << k;
      // A real arc through the side's two corners.
      EXPECT_GT(x.r, (x.front - x.back) / 2.0f) << k;
    }
  }
  // Kinds run from 0 to 23, so the first number on either side of that range has to give null.
  EXPECT_EQ(GetColiShape(-1), nullptr);
  EXPECT_EQ(GetColiShape(24), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Crash motions
// ---------------------------------------------------------------------------------------------

namespace {

// A bare car record without road, rig or body work, for the crash motion alone. Its cleared flags
// make it no physics car, so SetCrushMotion starts no wreck recovery for it.
struct CrashCar {
  tagEVWORK_CAR ev;
  CrashCar() {
    CarInit(&ev);
    ev.flags = 0;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) CalcCrushMotion(&ev);
  }
};

}  // namespace

// Each row asks for kind 1, the roll-over of 2.5 seconds. Inside a range listed for the unique
// stage it is replaced by kind 5, which lasts 2.0. Rows 95 and 96 of stage 8 show that a range
// includes its upper end.
TEST(CarCrash, TheRollOverBecomesTheMilderCrashInsideAProhibitedRange) {
  testsupport::ResetGameForTest();
  struct Case {
    int32_t stage, cslen;
    uint32_t road;
    int kind;
    float time;
  };
  const Case cases[] = {
      {8, 50, 0, 5, 2.0f},   {8, 100, 0, 1, 2.5f},  {8, 95, 0, 5, 2.0f},  {8, 96, 0, 1, 2.5f},
      {8, 50, 1, 1, 2.5f},   // only on the course road
      {22, 550, 0, 1, 2.5f},  // "590-510" never matches
      {12, 600, 0, 5, 2.0f},  // "510-639"
      {16, 612, 0, 5, 2.0f},  // duplicated ranges stay
      {31, 50, 0, 1, 2.5f},   // no such stage
  };
  for (const Case& c : cases) {
    UniqueStage(c.stage);
    CrashCar car;
    car.ev.place.road = c.road;
    car.ev.place.cslen = int16_t(c.cslen);
    SetCrushMotion(&car.ev, 1, 0, 0);
    EXPECT_EQ(CrushKindOf(&car.ev), c.kind) << c.stage << " " << c.cslen;
    EXPECT_FLOAT_EQ(car.ev.crash_left, c.time);
  }
  // The milder crash ends with its own stiff time.
  UniqueStage(8);
  CrashCar car;
  car.ev.place.cslen = 50;
  SetCrushMotion(&car.ev, 1, 0, 0);
  // At 60.2 frames a second 2.0 seconds are 120.4 frames, so frame 121 is the first on which the
  // time has run out.
  car.Frames(121);
  EXPECT_EQ(car.ev.crash_left, 0.0f);
  EXPECT_FLOAT_EQ(car.ev.stiff_left, 0.1f);
  testsupport::ResetGameForTest();
}

// A list ends at an entry that starts with -1 or, when it is full and has no such entry, after 16
// entries. Both ends of an entry belong to it.
TEST(CarCrash, RangeListsStopAtTheirEndOrAfterSixteenEntries) {
  CrushRange full[17];
  for (int i = 0; i < 16; ++i) full[i] = CrushRange{int16_t(10 * i), int16_t(10 * i + 5)};
  full[16] = CrushRange{500, 600};  // past the list: never read
  // Entry 15 covers 150 to 155, so 155 is in and 156 is out. 550 would match the seventeenth
  // entry, which a reader that overran the list would find.
  EXPECT_EQ(InCrushRangeList(full, 155), 1);
  EXPECT_EQ(InCrushRangeList(full, 156), 0);
  EXPECT_EQ(InCrushRangeList(full, 550), 0);
  const CrushRange ended[3] = {{10, 20}, {-1, 0}, {30, 40}};
  EXPECT_EQ(InCrushRangeList(ended, 20), 1);
  // 35 lies in the entry after the -1, so a match here would mean that the end mark was passed
  // over.
  EXPECT_EQ(InCrushRangeList(ended, 35), 0);
}

TEST(CarCrash, KindFourteenPlaysNothingAndKeepsItsActiveBit) {
  CrashCar car;
  SetCrushMotion(&car.ev, kCrushNone, 0, 0);
  EXPECT_EQ(car.ev.crash_left, 0.0f);
  car.Frames(300);
  // With no duration there is no last frame to clear the bit. The active bit alone therefore
  // doesn't tell that a motion is running; crash_left does.
  EXPECT_TRUE(car.ev.crash_flags & kCrushFlagActive);
  EXPECT_EQ(car.ev.stiff_left, 0.0f);
  EXPECT_EQ(car.ev.recover_frames, 0);
  // The flag constants number their bits in a 32-bit word of which branch_flags holds the top
  // byte, hence the shift by 24. For coli_flags the shift is 16.
  EXPECT_FALSE(car.ev.branch_flags & (kCarCrashRan >> 24));
  EXPECT_EQ(car.ev.crash_ang[1], 0.0f);
}

TEST(CarCrash, AccessorsReadAnyOtherKindAsNoMotion) {
  // The accessors take a char, so the list has the values just outside the table and both ends of
  // a signed char.
  for (int k : {-1, 20, 31, 127, -128}) {
    EXPECT_EQ(GetCrushMotionTbl(char(k)), nullptr) << k;
    EXPECT_EQ(GetCrushMotionTime(char(k)), 0.0f);
    EXPECT_EQ(GetCrushStiffTime(char(k)), 0.0f);
    EXPECT_EQ(GetCrushSpeed(char(k)), 0.0f);
    EXPECT_EQ(GetCrushPriority(char(k)), 0);
  }
  CrashCar car;
  // An unknown kind is stored as kCrushNone and not as 25, so code that reads the kind back gets a
  // number with a defined meaning.
  SetCrushMotion(&car.ev, 25, 0, 0);
  EXPECT_EQ(CrushKindOf(&car.ev), kCrushNone);
  EXPECT_EQ(GetCrushPriority(1), 127);
  EXPECT_FLOAT_EQ(GetCrushSpeed(1), 0.1846f);
  EXPECT_FLOAT_EQ(GetCrushStiffTime(13), 1.5f);
  // Kinds 15 and 7 have no curves of their own and share those of 1 and 4. A change to one set
  // changes both motions.
  EXPECT_EQ(GetCrushMotionTbl(15), GetCrushMotionTbl(1));
  EXPECT_EQ(GetCrushMotionTbl(7), GetCrushMotionTbl(4));
}

// A set has one duration for its curves: each starts at 0, ends at the kind's time and has rising
// key times. So a time within the motion always falls between two keys, and no span between keys
// has zero length to divide by.
TEST(CarCrash, EveryCurveSetLastsItsKindsDurationAndKindZeroIsFlat) {
  for (int k = 0; k < kCrushKinds; ++k) {
    const FCDATA* set = GetCrushMotionTbl(char(k));
    if (k == kCrushNone) {
      EXPECT_EQ(set, nullptr);
      continue;
    }
    ASSERT_NE(set, nullptr) << k;
    const int n = GetCrushMotionCurves(char(k));
    EXPECT_TRUE(n == 6 || ((k == 18 || k == 19) && n == 10)) << k << " has " << n;
    for (int c = 0; c < n; ++c) {
      ASSERT_GE(set[c].num, 2) << k;
      ASSERT_LE(set[c].num, 62) << k;
      const FCKEY* keys = set[c].keys.Get();
      EXPECT_EQ(keys[0].time, 0.0f);
      EXPECT_FLOAT_EQ(keys[set[c].num - 1].time, GetCrushMotionTime(char(k))) << k << " curve " << c;
      for (int i = 1; i < set[c].num; ++i) EXPECT_GT(keys[i].time, keys[i - 1].time);
      if (k == 0) {
        for (int i = 0; i < set[c].num; ++i) EXPECT_EQ(keys[i].value, 0.0f);
      }
    }
  }
  // The sports-car spin's sway has twelve keys.
  EXPECT_EQ(GetCrushMotionTbl(17)[0].num, 12);
}

TEST(CarCrash, TheSpinTurnsOnceInASecondAndAHalfAndTheMirrorTurnsItTheOtherWay) {
  CrashCar plain, mirrored;
  SetCrushMotion(&plain.ev, 12, 0, 0);
  SetCrushMotion(&mirrored.ev, 12, 1, 0);
  float last = 0.0f;
  // The motion of 1.5 seconds is 90.3 frames long, so the loop stops at 89, while the angle still
  // grows and has not been reset by the end.
  for (int f = 1; f <= 89; ++f) {
    plain.Frames(1);
    mirrored.Frames(1);
    EXPECT_FLOAT_EQ(mirrored.ev.crash_ang[1], -plain.ev.crash_ang[1]);
    EXPECT_GT(plain.ev.crash_ang[1], last);
    last = plain.ev.crash_ang[1];
  }
  // Steady: after 89 frames the time is 90 frames' worth less the first frame's.
  EXPECT_NEAR(plain.ev.crash_ang[1], 2.0f * kPi * plain.ev.crash_elapsed / 1.5f, 1e-3f);
  // At a steady rate 1.9 pi is reached after 1.425 seconds, close to frame 86, so frame 89 has to
  // be past it.
  EXPECT_GT(plain.ev.crash_ang[1], 1.9f * kPi);
  // Mirror code 2 negates x and y, leaving z.
  CrashCar two;
  SetCrushMotion(&two.ev, 1, 2, 0);
  CrashCar one;
  SetCrushMotion(&one.ev, 1, 0, 0);
  two.Frames(40);
  one.Frames(40);
  EXPECT_FLOAT_EQ(two.ev.crash_ang[0], -one.ev.crash_ang[0]);
  EXPECT_FLOAT_EQ(two.ev.crash_ang[2], one.ev.crash_ang[2]);
  // Without this the comparison of the z angles could pass with both at zero and show nothing
  // about the mirror.
  EXPECT_NE(one.ev.crash_ang[2], 0.0f);
}

TEST(CarCrash, AMotionOfTwoAndAHalfSecondsEndsAfter151Frames) {
  CrashCar car;
  car.ev.vel_yaw = 1234;
  SetCrushMotion(&car.ev, 1, 1, 0);
  // The direction of travel is copied when the motion starts, so it is still known if the car's
  // own value changes during the crash.
  EXPECT_EQ(car.ev.crash_vel_yaw, 1234);
  // In the packed word 1u << 2 is mirror code 1 and 1u << 7 is kind 1. The mask keeps the low ten
  // bits, enough for this small kind.
  EXPECT_EQ(car.ev.crash_flags & 0x3FFu, kCrushFlagStart | kCrushFlagActive | (1u << 2) | (1u << 7));
  car.Frames(1);
  EXPECT_TRUE(car.ev.crash_flags & kCrushFlagStart);
  car.Frames(1);
  EXPECT_FALSE(car.ev.crash_flags & kCrushFlagStart);
  // That makes 150 frames, or 2.492 seconds of 2.5, so a little time is left and the next frame
  // ends the motion.
  car.Frames(148);
  EXPECT_GT(car.ev.crash_left, 0.0f);
  EXPECT_TRUE(car.ev.branch_flags & (kCarCrashRan >> 24));
  car.Frames(1);
  EXPECT_EQ(car.ev.crash_frames, 151);
  EXPECT_EQ(car.ev.crash_left, 0.0f);
  EXPECT_EQ(car.ev.recover_frames, 60);
  EXPECT_FLOAT_EQ(car.ev.stiff_left, 0.1f);
  EXPECT_EQ(car.ev.crash_flags & (kCrushFlagActive | kCrushMirrorMask), 0u);
  // The kind outlives the motion while the active and mirror bits are cleared. The recovery of a
  // wrecked car still reads it to choose its speed.
  EXPECT_EQ(CrushKindOf(&car.ev), 1);
  EXPECT_TRUE(car.ev.branch_flags & (kCarCrashRan >> 24));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(car.ev.crash_ang[i], 0.0f);
  car.Frames(1);
  // The flag for a crash that ran stays up through the frame in which the motion ends and falls on
  // the one after it.
  EXPECT_FALSE(car.ev.branch_flags & (kCarCrashRan >> 24));
  EXPECT_FLOAT_EQ(car.ev.stiff_left, 0.1f - delta_time);
  // The stiff time of 0.1 second is about 6 frames, so eleven frames after the end it is used up.
  // crash_frames stands still meanwhile.
  car.Frames(10);
  EXPECT_LE(car.ev.stiff_left, 0.0f);
  EXPECT_EQ(car.ev.crash_frames, 151);
}

// ---------------------------------------------------------------------------------------------
// Walls
// ---------------------------------------------------------------------------------------------

namespace {

// Adds the wall cases' tools: a car that can be put back to its placed state, an aim into the left
// wall, and readers for what a check left behind in rebounds, crashes, driver change levels and
// sound codes.
class CarWallTest : public CarColiTest {
 protected:
  // The rig started once for a table of cases: each case starts from the car as placed, with no
  // crash, rebound, wreck or cooldown and nothing recorded.
  void StartOnce() {
    Start();
    placed_ = cw();
    place_ = car().place;
  }
  // Without this a table row would inherit the timers, crash flags and pushed-out position of the
  // row before. It also resets the game through ResetRecords, so a case sets its stage and aim
  // after calling it.
  void Fresh() {
    cw() = placed_;
    // The assignment copies the tyre pointers as plain values, so they are set again to point at
    // this work's own tyres.
    for (int i = 0; i < 4; ++i) cw().tyre[i] = &cw().tyres[i];
    tagEVWORK_CAR& c = car();
    c.place = place_;
    c.crash_flags = 0;
    c.crash_left = c.stiff_left = 0.0f;
    c.rebound_frames = 0;
    c.rebound_cooldown = c.wall_resist = 0;
    c.hit_timer = 0;
    c.wreck_frames = c.wreck_total = 0;
    c.coli_flags = 0;
    c.needs_help = 0;
    c.handi_rate = 0.0f;
    c.pitch = c.yaw = c.roll = 0;
    c.old_pitch = c.old_yaw = c.old_roll = 0;
    ResetRecords();
  }

  // The car heading along the road with its left corners 0.3 into the left wall, moving at `kmh`
  // at `deg` degrees towards the wall. Stage place `stage` (its stage level is the place's).
  void Aim(int32_t kmh, float deg, int32_t stage = 1, int16_t bend = 0, float ofs_center = -4.0f) {
    const float left = cw().coli.pos[0].x;
    // The corner's x is relative to the body, so subtracting it puts the corner itself at -6.3,
    // which is 0.3 past the wall's face at -6.
    SetBodyPos(-6.3f - left, body()._42, body()._43);
    const float v = float(kmh) / 3.6f;
    // The body keeps facing down the road and the angle is in the velocity alone. 100 km/h at 30
    // degrees is 27.78 units a second: -13.89 in x, towards the wall, and -24.06 in z.
    cw().body.vel = _D3DVECTOR3{-std::sin(deg * kDeg) * v, 0.0f, -std::cos(deg * kDeg) * v};
    car().kmh = kmh;
    // The body's velocity is in units a second but speed is in units a frame, at 60.2 frames a
    // second: 100 km/h gives 0.461.
    car().speed = v / 60.2f;
    car().place.stage = uint32_t(stage);
    car().road_dir = 0;
    // The road's own direction is 0, so this value is the whole bend ahead.
    car().road_dir_ahead = uint16_t(bend);
    car().ofs_center = ofs_center;
    // Angles are 16-bit with 65536 to the turn; 30 degrees is 5461.
    car().travel_yaw = uint16_t(int32_t(deg * 65536.0f / 360.0f));
    car().yaw = 0;
  }
  // A rebound starts at 30 frames, so exactly 30 means that it began in the check just made. One
  // still running from earlier, set to 5 by a case, doesn't count.
  bool Rebounded() { return car().rebound_frames == 30; }
  tagCAR_WORK placed_;
  OnRoadPlace place_{};
  bool Crashed() { return (car().crash_flags & kCrushFlagActive) != 0; }
  // Looks through the whole record, since one hit can ask for several levels: a crash asks for
  // level 1 as well as 3.
  bool Asked(int level) {
    const std::vector<int32_t>& l = testsupport::DriverChangeLevels();
    return std::find(l.begin(), l.end(), level) != l.end();
  }
  int Count(uint32_t code) {
    const std::vector<uint32_t>& q = sound::QueuedCodes();
    return int(std::count(q.begin(), q.end(), code));
  }
};

}  // namespace

// The limits are tested in pairs just below and just above, such as 398 and 399 km/h or 4.5 and
// 5.5 degrees. A rebound needs a steep enough angle for the speed and bend; a crash needs speed as
// well, and a steeper angle.
TEST_F(CarWallTest, ReboundAndCrashBySpeedIncidenceBendAndStageLevel) {
  struct Case {
    int32_t kmh;
    float deg;
    int32_t stage;
    int16_t bend;
    float ofs;
    bool rebound, crash;
    int kind;
    bool rebounding = false;  // a rebound still runs: 25 degrees to rebound again
  };
  const Case cases[] = {
      {49, 25.5f, 1, 0, -4.0f, true, false, 0},   // slow: 25 degrees
      {49, 24.0f, 1, 0, -4.0f, false, false, 0},
      {100, 5.5f, 1, 0, -4.0f, true, false, 0},   // a straight: 5 degrees
      {100, 4.5f, 1, 0, -4.0f, false, false, 0},
      {100, 5.5f, 1, 3000, -4.0f, false, false, 0},  // a bend away from the car's side: 10 degrees
      {100, 10.5f, 1, 3000, -4.0f, true, false, 0},
      {100, 5.5f, 1, 3000, 4.0f, true, false, 0},    // the same bend on the other side: 5 degrees
      {420, 44.0f, 0, 0, -4.0f, true, false, 0},     // stage level 0: no crash below 45 degrees
      {420, 46.0f, 0, 0, -4.0f, true, true, 5},
      {398, 30.0f, 1, 0, -4.0f, true, false, 0},     // variant 12: no crash up to 398 km/h
      {399, 30.0f, 1, 0, -4.0f, true, true, 5},
      {448, 30.0f, 1, 0, -4.0f, true, true, 5},
      {449, 30.0f, 1, 0, -4.0f, true, true, 1},      // the roll-over above 448 km/h
      {449, 24.0f, 1, 0, -4.0f, true, false, 0},     // below the straight's 25 degrees
      {449, 24.0f, 1, 4000, -4.0f, true, true, 1},   // a sharp bend: 18 degrees
      {449, 20.0f, 1, 4000, -4.0f, true, true, 1, true},  // crash first, then the rebound
  };
  StartOnce();
  for (const Case& c : cases) {
    Fresh();
    Aim(c.kmh, c.deg, c.stage, c.bend, c.ofs);
    car().rebound_frames = c.rebounding ? 5 : 0;
    CarBodyWallColiCheck(&car(), &cw());
    const std::string what = std::to_string(c.kmh) + " km/h at " + std::to_string(c.deg);
    EXPECT_TRUE(car().coli_flags & (kCarColiWall >> 16)) << what;
    EXPECT_TRUE(cw().coli_state & kColiWallPushed) << what;
    EXPECT_EQ(Rebounded(), c.rebound) << what;
    EXPECT_EQ(Crashed(), c.crash) << what;
    // Level 2 goes with a new rebound from rest. In the case where an earlier rebound still runs,
    // the car rebounds again but level 2 is not asked for.
    EXPECT_EQ(Asked(2), c.rebound && !c.rebounding) << what;
    EXPECT_EQ(Asked(3), c.crash) << what;
    EXPECT_TRUE(Asked(1)) << what;
    if (c.crash) {
      EXPECT_EQ(CrushKindOf(&car()), c.kind) << what;
      // The left corners were pushed: the motion is mirrored, and a wreck recovery aimed ahead.
      EXPECT_EQ((car().crash_flags & kCrushMirrorMask) >> kCrushMirrorShift, 1);
      EXPECT_GT(car().wreck_frames, 0);
      EXPECT_EQ(Count(se_list_player[c.kind]), 1);
      // Whichever comes first, the rebound or the crash's material sound, holds the other off.
      EXPECT_EQ(Count(WallMaterialSound(0, c.kind)), c.rebounding ? 1 : 0) << what;
      EXPECT_EQ(Count(kWallReboundSound), c.rebounding ? 0 : 1) << what;
    }
    if (!c.rebound && !c.crash) { EXPECT_TRUE(cw().coli_state & kColiWallFriction) << what; }
    // Pushed out: the left corners no longer lie inside the wall.
    EXPECT_NEAR(body()._41 + cw().coli.pos[0].x, -6.0f, 0.02f) << what;
    EXPECT_EQ(car().wall_hit, cw().coli.pos[0].z + cw().coli.pos[2].z > 0 ? 0 : 1) << what;
  }
}

// Inside the range the window starts above 180 km/h: kind 5 up to 350 and kind 1 above. At 300
// km/h the shallow incidence 0.1 gives kind 2 instead. A handicap of 0.5 raises the lower limit by
// 85, from 180 to 265, and the upper one too.
TEST_F(CarWallTest, CrashWindowsOfAnEntrapmentRangeAndTheSpinningKind) {
  struct Case {
    int32_t stage_unique, cslen, kmh;
    float incidence;
    float handicap;
    int kind;  // -1 none
  };
  const Case cases[] = {
      {2, 300, 180, 0.5f, 0.0f, -1}, {2, 300, 181, 0.5f, 0.0f, 5}, {2, 300, 350, 0.5f, 0.0f, 5},
      {2, 300, 351, 0.5f, 0.0f, 1},  {2, 300, 351, 0.1f, 0.0f, 1}, {2, 300, 300, 0.1f, 0.0f, 2},
      {2, 250, 300, 0.5f, 0.0f, -1},  // outside the range: the car's own window
      {2, 300, 265, 0.5f, 0.5f, -1},  // handicap 0.5: from 265 km/h
      {2, 300, 266, 0.5f, 0.5f, 5},   {2, 300, 416, 0.5f, 0.5f, 1},
  };
  StartOnce();
  for (const Case& c : cases) {
    Fresh();
    UniqueStage(c.stage_unique);
    car().place.cslen = int16_t(c.cslen);
    car().kmh = c.kmh;
    car().handi_rate = c.handicap;
    tagCBW_GETY_WORK look[4] = {};
    // Called directly, without the contact check, so the incidence is exactly the table's and
    // doesn't depend on how the car touches the wall.
    const int32_t hit = CwCrushStatus(&car(), &cw(), c.incidence, look);
    EXPECT_EQ(hit, c.kind >= 0 ? 1 : 0) << c.kmh;
    if (c.kind >= 0) { EXPECT_EQ(CrushKindOf(&car()), c.kind) << c.kmh; }
  }
  // No crash during a crash motion, stiff time or the wall assist.
  Fresh();
  car().kmh = 460;
  tagCBW_GETY_WORK look[4] = {};
  car().stiff_left = 0.05f;
  // 460 km/h is above the limits, so a zero here comes from the stiff time alone. The blocks are
  // set one at a time and cleared again for the same reason.
  EXPECT_EQ(CwCrushStatus(&car(), &cw(), 0.5f, look), 0);
  car().stiff_left = 0.0f;
  car().needs_help = 1;
  EXPECT_EQ(CwCrushStatus(&car(), &cw(), 0.5f, look), 0);
  car().needs_help = 0;
  EXPECT_EQ(CwCrushStatus(&car(), &cw(), 0.5f, look), 1);
  // The call before this one started a motion, and that motion is what refuses the second crash.
  EXPECT_EQ(CwCrushStatus(&car(), &cw(), 0.5f, look), 0);
}

TEST_F(CarWallTest, TheReboundSoundPlaysAtMostOnceInSixtyFrames) {
  Start();
  int played = 0;
  for (int frame = 0; frame < 130; ++frame) {
    Aim(100, 30.0f);
    // With both rebound counters cleared the car rebounds on each frame, which leaves hit_timer as
    // the one thing that limits the sound.
    car().rebound_cooldown = 0;
    car().rebound_frames = 0;
    CarBodyWallColiCheck(&car(), &cw());
    ASSERT_TRUE(Rebounded());
    if (car().hit_timer > 0) --car().hit_timer;  // the car's frame counts it down
    EventControl();  // the sound task serves its queue once a frame
    played = Count(kWallReboundSound);
    if (frame < 60) { EXPECT_EQ(played, 1) << frame; }
  }
  // The timer is set to 60 on frame 0 and reaches 0 after frame 59, so the sound plays on frames
  // 0, 60 and 120.
  EXPECT_EQ(played, 3);
}

// wall_contact is a mask of the kinds touched, and a hit can touch two. A silent kind wins over a
// sounding one, as bit 6 does over bit 19, and of bits 5 and 16 the sound of bit 5 is played.
TEST_F(CarWallTest, FenceKeepAndWireMeshAreSilent) {
  struct Case {
    uint32_t kinds;
    uint32_t sound;
  };
  const Case cases[] = {{1u << 6, 0},           {1u << 14, 0},        {1u << 24, 0},
                        {1u << 5, 0x10015},     {1u << 16, 0x1002F},  {1u << 17, 0x10029},
                        {1u << 18, 0x1002C},    {1u << 19, 0x10026},  {(1u << 6) | (1u << 19), 0},
                        {(1u << 5) | (1u << 16), 0x10015}};
  Start();
  for (const Case& c : cases) {
    ResetRecords();
    // The sound is held off while this timer runs, so each case has to start from zero.
    car().hit_timer = 0;
    car().wall_contact = c.kinds;
    SetWallCollisionSound(&car(), &cw(), nullptr, 1);
    EXPECT_EQ(sound::QueuedCodes().size(), c.sound ? 1u : 0u) << std::hex << c.kinds;
    if (c.sound) { EXPECT_EQ(sound::QueuedCodes()[0], c.sound); }
    // Silent kinds start the 60 frames too, so the timer tells of a hit and not of a sound played.
    EXPECT_EQ(car().hit_timer, 60);
  }
  // A hit on a fence makes no material sound at all through the whole check.
  rig_.Stop();
  Start(Road(6));
  ResetRecords();
  Aim(449, 30.0f);
  CarBodyWallColiCheck(&car(), &cw());
  EXPECT_TRUE(car().coli_flags & (kCarColiWall >> 16));
  EXPECT_FALSE(Rebounded()) << "a fence is no hard wall";
  EXPECT_TRUE(Asked(0));
  EXPECT_TRUE(sound::QueuedCodes().empty());
}

TEST_F(CarWallTest, BodyPointsAllOnTheRoadMakeNoWallCheckEvenBesideAWall) {
  Start();
  Aim(300, 40.0f);
  // The corner is 0.05 on the road side of the wall's face, so steep and fast travel alone must
  // not count as a hit.
  SetBodyPos(-5.95f - cw().coli.pos[0].x, body()._42, body()._43);
  // The mask and the wall flag are filled with stale values, to show that the early way out clears
  // them and doesn't leave the last frame's contact standing.
  cw().wall_push_mask = 0xFFFFFFFFu;
  car().coli_flags |= uint8_t(kCarColiWall >> 16);
  const float x = body()._41;
  CarBodyWallColiCheck(&car(), &cw());
  EXPECT_EQ(cw().wall_push_mask, 0u);
  EXPECT_FALSE(car().coli_flags & (kCarColiWall >> 16));
  EXPECT_EQ(car().wall_contact, 1u << 1);
  EXPECT_TRUE(testsupport::DriverChangeLevels().empty());
  EXPECT_FALSE(Rebounded());
  EXPECT_EQ(body()._41, x);
}

TEST_F(CarWallTest, FrictionRubsAlongTheWallAndSlowsTheCarBySpeed) {
  Start();
  // At 3 degrees the hit is below the 5 that a rebound needs on a straight, so the friction branch
  // is taken.
  Aim(200, 3.0f);
  CarBodyWallColiCheck(&car(), &cw());
  EXPECT_TRUE(cw().coli_state & kColiWallFriction);
  EXPECT_FALSE(cw().coli_state & kColiEntrapment);
  // 200 >> 7 is 1 frame of resistance. Within the entrapment ranges the shift is 3, which gives
  // 25.
  EXPECT_EQ(car().wall_resist, 200 >> 7);
  // The velocity now runs along the wall.
  EXPECT_NEAR(cw().body.vel.x, 0.0f, 1e-3f);
  // The velocity is turned and not projected: it keeps the full 55.56 units a second. Dropping the
  // x part alone would leave 55.48, outside the tolerance.
  EXPECT_NEAR(std::fabs(cw().body.vel.z), 200.0f / 3.6f, 1e-2f);
  // Inside both entrapment ranges (unique stage 26) the walls rub hardest.
  UniqueStage(26);
  car().place.cslen = 350;
  car().wall_resist = 0;
  car().kmh = 200;
  CalcFrictionStatus(&car(), &cw(), 0.0f);
  EXPECT_TRUE(cw().coli_state & kColiEntrapment);
  EXPECT_EQ(car().wall_resist, 200 >> 3);
}

TEST_F(CarWallTest, WallFacesOfAQuadLookOutOfThePointsSide) {
  const _D3DVECTOR3 c0{-8, 0, -10}, c1{-6, 0, -10}, c2{-6, 0, 0}, c3{-8, 0, 0};
  FACE_WORK f;
  // x = -6.3 is nearer to the quad's edge at -6 and -7.7 nearer to the one at -8, and the face is
  // laid on the nearer edge. The normal points to +x both times.
  CalcColiWallFace(-6.3f, -5.0f, &c1, &c0, &c3, &c2, &f);
  EXPECT_FLOAT_EQ(f.push_pos.x, -6.0f);
  EXPECT_NEAR(f.normal.x, 1.0f, 1e-6f);
  EXPECT_NEAR(f.test_pos.x, -5.99f, 1e-5f);
  CalcColiWallFace(-7.7f, -5.0f, &c1, &c0, &c3, &c2, &f);
  EXPECT_FLOAT_EQ(f.push_pos.x, -8.0f);
  EXPECT_NEAR(f.normal.x, 1.0f, 1e-6f);
  // No points: one point is tested; no contact point without a masked point behind the face.
  Start();
  COLI_POINT none;
  std::memset(static_cast<void*>(&none), 0, sizeof none);
  // A count below one still tests the first point. The second lies 100 further behind the face, so
  // a depth of 1 and not 101 shows that it was left out.
  none.count = -3;
  none.pos[0] = _D3DVECTOR3{0, 0, 0};
  none.pos[1] = _D3DVECTOR3{-100, 0, 0};
  FACE_WORK wall;
  wall.normal = _D3DVECTOR3{1, 0, 0};
  wall.push_pos = _D3DVECTOR3{body()._41 + 1.0f, 0, 0};
  wall.test_pos = _D3DVECTOR3{body()._41 + 1.01f, 0, 0};
  uint32_t mask = 0;
  float depth = 0;
  WithBody([&] {
    // Points are numbered from the top bit down, so bit 31 stands for point 0.
    EXPECT_EQ(PushOutposMatObsolete(&cw(), &wall, &none, &mask, &depth), 1u << 31);
    EXPECT_NEAR(depth, 1.0f, 1e-4f);
    // Filled with nines so that the zeros below must have been written by the call, which clears
    // the output even when it returns 0.
    _D3DVECTOR3 at{9, 9, 9};
    EXPECT_EQ(ColiSetObsolete(&cw(), &wall, &none, 1u << 31, &at), 0);
    EXPECT_EQ(at.x, 0.0f);
    EXPECT_EQ(at.y, 0.0f);
  });
}

// A traffic car has no body work. Its place comes from pos and its corners from the shape box, so
// the setup puts the box's left side at -6.3 by hand.
TEST_F(CarWallTest, ATrafficCarIsPushedOffTheWall) {
  Start();
  tagEVWORK_CAR other;
  CarInit(&other);
  other.kind = 10;
  other.flags = 0;
  InitCarCollision(&other);
  other.pos[0] = -6.3f - other.coli_box.slot[0].shape.box.left;
  other.pos[1] = 0.0f;
  other.pos[2] = -100.0f;
  other.ofs_left = 0.0f;
  other.ofs_right = -12.0f;
  OthcarBodyWallColiCheck(&other);
  EXPECT_TRUE(other.coli_flags & (kCarColiWall >> 16));
  // More than 0.2 of the 0.3 that the box lay inside the wall must be gone after one check.
  EXPECT_GT(other.pos[0], -6.3f - other.coli_box.slot[0].shape.box.left + 0.2f);
  EXPECT_TRUE(testsupport::DriverChangeLevels().empty());
  // Well inside the road edges nothing is looked at.
  tagEVWORK_CAR inside = other;
  // The copy carries the wall flag from the hit, so it is cleared first. The edge offsets of 2 on
  // both sides then end the check early.
  inside.coli_flags = 0;
  inside.ofs_left = 2.0f;
  inside.ofs_right = -2.0f;
  OthcarBodyWallColiCheck(&inside);
  EXPECT_FALSE(inside.coli_flags & (kCarColiWall >> 16));
}

// ---------------------------------------------------------------------------------------------
// Wreck recovery
// ---------------------------------------------------------------------------------------------

TEST_F(CarWallTest, ACarThatLostTheGroundIsPutBackOnTheRoadsCentre) {
  struct Case {
    int kind;
    float speed, handicap, expect;
  };
  // Kinds 2 and 5 keep 0.67 of the speed: 0.5 becomes 0.335, while 2.0 would give 1.34 and is held
  // to 160 / 3.6 / 60.2 = 0.738. Kinds 0 and 1 restart from standstill. The handicap blends this
  // with the old speed, so 0.5 gives half of 0.738 plus half of 2.0.
  const Case cases[] = {
      {2, 0.5f, 0.0f, 0.335f},          {5, 0.5f, 0.0f, 0.335f},
      {5, 2.0f, 0.0f, 0.7382798f},      // 160 km/h at most
      {1, 1.0f, 0.0f, 0.0f},            {0, 1.0f, 0.0f, 0.0f},
      {1, 1.0f, 1.0f, 1.0f},            // full handicap keeps the speed
      {2, 2.0f, 0.5f, 0.5f * 0.7382798f + 1.0f},
  };
  Start(Road(), 30);
  placed_ = cw();
  place_ = car().place;
  for (const Case& c : cases) {
    Fresh();
    // Just the kind is set, without the active bit: the recovery reads which crash came last, not
    // whether one is running.
    car().crash_flags = uint16_t(c.kind << kCrushKindShift);
    car().speed = c.speed;
    car().handi_rate = c.handicap;
    car().pitch = 100;
    car().yaw = 5000;
    // Far from any polygon, so the wall check finds no ground under the car. The row to return to
    // comes from the place that Fresh has restored.
    SetBodyPos(300.0f, 5.0f, 300.0f);
    car().pos[0] = 300.0f;
    car().pos[2] = 300.0f;
    CarBodyWallColiCheck(&car(), &cw());
    EXPECT_NEAR(car().speed, c.expect, 1e-5f) << c.kind;
    EXPECT_FLOAT_EQ(car().old_speed, car().speed);
    EXPECT_NEAR(car().pos[0], 0.0f, 1e-4f);
    EXPECT_NEAR(car().pos[2], -4.0f * 30 - 2.0f, 1e-3f);
    EXPECT_EQ(car().yaw, 0);
    EXPECT_EQ(car().pitch, -100);
    EXPECT_NEAR(body()._42, P(8), 1e-4f);
    EXPECT_NEAR(body()._41, 0.0f, 1e-4f);
    EXPECT_NEAR(cw().body.vel.z, -car().speed * 60.2f, 1e-3f);
    EXPECT_NEAR(car().move[2], -car().speed, 1e-6f);
    EXPECT_FLOAT_EQ(car().engine_speed, P(74));
    for (int i = 0; i < 4; ++i) {
      // The wheel's centre is one radius above the contact point, and that point is the height of
      // the centre of gravity below the body's origin, so the car is put down with its wheels on
      // the road.
      EXPECT_FLOAT_EQ(cw().tyres[i].wheel_y, P(i >= 2 ? 39 : 38) - cw().cg.y);
      EXPECT_FLOAT_EQ(cw().tyres[i].contact_y, -cw().cg.y);
    }
  }
}

// The last argument asks for a wreck recovery. It takes a target on the road's centre line and a
// frame count that matches the motion's length: 2.5 * 60.2 is 150.5, cut to 150, plus 1.
TEST_F(CarWallTest, ACrashWithTheWreckFlagAimsTenCourseLengthsAhead) {
  Start(Road(), 12);
  car().place.cslen = 12;
  car().speed = 1.0f;
  SetCrushMotion(&car(), 1, 0, 1);
  EXPECT_EQ(car().wreck_place.cslen, 22);
  EXPECT_EQ(car().wreck_frames, int16_t(2.5f * 60.2f) + 1);
  EXPECT_EQ(car().wreck_total, car().wreck_frames);
  EXPECT_NEAR(car().wreck_pos[0], 0.0f, 1e-4f);
  // Row 12 plus 10 is 22, whose middle is at z = -22 * 4 - 2 = -90.
  EXPECT_NEAR(car().wreck_pos[2], -22.0f * 4.0f - 2.0f, 1e-3f);
  EXPECT_EQ(car().wreck_yaw, 0);
  // A motion of no length starts no wreck.
  car().wreck_frames = car().wreck_total = 0;
  SetCrushMotion(&car(), kCrushNone, 0, 1);
  EXPECT_EQ(car().wreck_frames, 0);
  // With no frames left to run the recovery step must leave the car alone, its speed included.
  PlWrecker(&car(), &cw(), 0);
  EXPECT_EQ(car().wreck_frames, 0);
  EXPECT_FLOAT_EQ(car().speed, 1.0f);
  // Only a physics car starts one.
  car().flags = 0;
  SetCrushMotion(&car(), 1, 0, 1);
  EXPECT_EQ(car().wreck_frames, 0);
}

TEST_F(CarWallTest, ColiCarRunsGroundWheelsBumpAndWallsInThatOrder) {
  Start();
  Aim(100, 30.0f);
  // Sinking the body by 0.02 while it is aimed into the wall gives both the wheel check and the
  // wall check something to do in a single call.
  body()._42 -= 0.02f;
  WithBody([&] { ColiCar(&car(), &cw()); });
  EXPECT_TRUE(cw().wheel_state & kWheelAllOnGround);
  EXPECT_TRUE(Rebounded());
  EXPECT_TRUE(car().coli_flags & (kCarColiWall >> 16));
}

TEST_F(CarWallTest, DrivenIntoTheWallTheCarStaysOnTheRoadSide) {
  // Held on full lock the car swings round against the walls; the rig has no rebound, so the car
  // keeps pressing into them frame after frame.
  Start(Road(5, 0, 2000.0f), 100);
  rig_.SetSpeed(1.0f);
  rig_.Controls(255, 0, -60);
  int touched = 0;
  for (int frame = 0; frame < 400; ++frame) {
    rig_.Frame();
    CarBodyWallColiCheck(&car(), &cw());
    // The rig's frame doesn't go through the car's own countdown, so the timer is counted down
    // here as in the sound test above.
    if (car().hit_timer > 0) --car().hit_timer;
    if (car().coli_flags & (kCarColiWall >> 16)) ++touched;
    for (int i = 0; i < 4; ++i) {
      _D3DVECTOR3 w;
      mxPushLoadMatrix(&body());
      // The corners are kept relative to the body, so they are taken through its matrix to compare
      // them with the walls at x = -6 and 6.
      mxCalcPoint(&w, &cw().coli.pos[i]);
      mxPopMatrix();
      ASSERT_TRUE(std::isfinite(w.x) && std::isfinite(w.z)) << frame;
      // Never through a wall: a corner may reach a little into it within a frame's travel.
      ASSERT_GT(w.x, -6.0f - 2.0f * car().speed - 0.05f) << "frame " << frame << " corner " << i;
      // The room grows with the speed because a corner can go in during a frame before the check
      // pushes it out. At 1.0 unit a frame the limit is 6 + 2 + 0.05 = 8.05.
      ASSERT_LT(w.x, 6.0f + 2.0f * car().speed + 0.05f) << "frame " << frame << " corner " << i;
    }
  }
  // Makes sure that the car did press into the walls; a run that never reached them would pass the
  // limits above without testing anything.
  EXPECT_GT(touched, 10);
  EXPECT_GT(car().kmh, 0);
}
