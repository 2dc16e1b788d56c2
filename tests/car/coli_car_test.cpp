// Cars against cars: the frame pass over test-double cars held in the car slots at chosen poses
// and moves, the reactions, sounds, speed exchange and hit sides, and the attract pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "car/car_coli.h"
#include "car/coli_car.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "link/link_startup.h"
#include "sound/sound.h"
#include "testsupport/car_doubles.h"
#include "testsupport/car_rig.h"
#include "testsupport/coli_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/link_race.h"
#include "testsupport/temp_dir.h"
#include "traffic/traffic.h"

using namespace testsupport;

namespace {

constexpr float kKmh = kKmhToUnits;

class CarPassTest : public testing::Test {
 protected:
  void SetUp() override {
    StartRoadServices(dir_);
    RoadDesc r;
    r.pieces.push_back(RoadPiece{600.0f, 0, 0});
    std::string why;
    ASSERT_TRUE(LoadRoadSlot0(dir_, BuildRoad(r), "road.bin", &why)) << why;
    testsupport::ResetGameForTest();
    InitEventControl();
    InitModeControl();
    // The modes without their handlers: the pass only asks which one runs.
    for (int m = 0; m < MODE_COUNT; ++m)
      modes_.push_back(SetModeTableForTest(MainMode(m), MODE_TBL{nullptr, nullptr, nullptr, GetModeName(MainMode(m))}));
    // The sound task runs in a race: only then does the queue take codes.
    EventOpen(EV_SOUND, 29);
    EventControl();
    ClearSounds();
    doubles_.Attach(false);
    Mode(MODE_GAME);
    SetGameMode(1);
  }
  void TearDown() override {
    doubles_.Detach();
    EventCloseImmediate(EV_SOUND);
    while (sound::SndQueueLength() > 0) FlushSndQueue();
    ClearSounds();
    for (int m = 0; m < MODE_COUNT; ++m) SetModeTableForTest(MainMode(m), modes_[size_t(m)]);
    InitEventControl();
    InitModeControl();
    SetGameMode(0);
    testsupport::ResetGameForTest();
    StopRoadServices();
  }
  void Mode(MainMode m) {
    RequestMode(m);
    ModeControl();
  }

  // A car in slot `slot` (0 the player's) at (x, z) heading along yaw, moving at kmh along its
  // heading (negative: backwards) and placed at course length `cslen`.
  tagEVWORK_CAR& Put(int slot, int kind, float x, float z, int16_t yaw, float kmh, int16_t cslen = 10) {
    return doubles_.Put(slot, kind, x, z, yaw, kmh, cslen);
  }
  // Every car a frame on by its move, then the pass.
  void Step() {
    doubles_.Move();
    ColiCar_CheckPl2Oth();
  }
  tagEVWORK_CAR& car(int slot) { return evwork_car[slot]; }
  static bool Pushed(const tagEVWORK_CAR& c) { return (c.coli_flags & (kCarColiCarPushed >> 16)) != 0; }
  static int Crash(const tagEVWORK_CAR& c) { return c.crash_left > 0.0f ? CrushKindOf(&c) : kCrushNone; }
  static std::vector<uint32_t> Sounds() { return sound::QueuedCodes(); }
  // The queue played out (it refuses a code it still holds) and its record emptied.
  static void ClearSounds() {
    while (sound::SndQueueLength() > 0) FlushSndQueue();
    sound::ClearRecords();
  }

  TempDir dir_;
  CarDoubles doubles_;
  std::vector<MODE_TBL> modes_;
};

const int16_t kAhead = 0;          // facing -z, along the road
const int16_t kBack = -32768;      // facing +z
const int16_t kLeftward = 16384;   // facing -x

}  // namespace

// ---------------------------------------------------------------------------------------------
// Which pairs are tested
// ---------------------------------------------------------------------------------------------

TEST_F(CarPassTest, PairsAreTestedWithinMinusTwoTo59CourseLengthsAndTakingPart) {
  struct Case {
    const char* what;
    int16_t other_cslen;
    void (*tweak)(tagEVWORK_CAR*);
    bool tested;
  } cases[] = {
      {"59 ahead", 69, nullptr, true},
      {"60 ahead", 70, nullptr, false},
      {"2 behind", 8, nullptr, true},
      {"3 behind", 7, nullptr, false},
      {"view depth -130", 10, [](tagEVWORK_CAR* c) { c->near_dist = -130.0f; }, true},
      {"view depth below -130", 10, [](tagEVWORK_CAR* c) { c->near_dist = -130.5f; }, false},
      {"draw order 10", 10, [](tagEVWORK_CAR* c) { c->traffic_bytes[kTrafficByteDrawOrder] = 10; }, true},
      {"draw order above 10", 10, [](tagEVWORK_CAR* c) { c->traffic_bytes[kTrafficByteDrawOrder] = 11; }, false},
      {"vanish timer running", 10, [](tagEVWORK_CAR* c) { CarHoldCounter(c) = 1; }, false},
      {"a ghost", 10, [](tagEVWORK_CAR* c) { c->flags |= kCarGhost; }, false},
      {"a scripted remote player", 10, [](tagEVWORK_CAR* c) {
         SetCarCondFlag(c, GetCarCondFlag(c) | kCarPlayer | kCarRemote | kCarColiScripted);
       }, false},
  };
  Mode(MODE_SYSTEM);  // contacts only: the reactions would change the cars between cases
  for (const Case& c : cases) {
    // Side by side and one drifting into the other.
    Put(1, 13, 0.0f, -40.0f, kAhead, 0.0f);
    tagEVWORK_CAR& b = Put(2, 13, 2.5f, -40.0f, kAhead, 0.0f, c.other_cslen);
    b.move[0] = -0.8f;
    if (c.tweak) c.tweak(&b);
    Step();
    EXPECT_EQ(Pushed(car(1)), c.tested) << c.what;
    EXPECT_EQ(Pushed(b), c.tested) << c.what;
    EXPECT_EQ(car(1).car_id4, c.tested ? EV_CAR01 + 2 : 401) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------
// The swept test and the push-out
// ---------------------------------------------------------------------------------------------

TEST_F(CarPassTest, FastAndDeepContactsAreFoundAndPushedApart) {
  struct Case {
    const char* what;
    float bx, bz;
    int16_t byaw;
    float bkmh;
    float bold_dx;  // extra sideways start offset of B's previous position
  } cases[] = {
      // B ends the frame with its front already inside A and was inside before it too.
      {"inside before and after", 0.3f, -44.0f, kAhead, 10.0f, 0.0f},
      {"head-on at 600 km/h", 0.5f, -44.2f, kBack, 600.0f, 0.0f},
      {"side-swipe at 600 km/h", 2.8f, -40.0f, kLeftward, 600.0f, 0.0f},
  };
  Mode(MODE_SYSTEM);
  for (const Case& c : cases) {
    tagEVWORK_CAR& a = Put(1, 13, 0.0f, -40.0f, kAhead, 0.0f);
    tagEVWORK_CAR& b = Put(2, 13, c.bx, c.bz, c.byaw, c.bkmh);
    // The case gives B's pose at the frame's end.
    for (int i = 0; i < 3; ++i) {
      b.pos[i] -= b.move[i];
      b.old_pos[i] -= b.move[i];
    }
    b.old_pos[0] += c.bold_dx;
    Step();
    EXPECT_TRUE(Pushed(a)) << c.what;
    EXPECT_TRUE(Pushed(b)) << c.what;
    EXPECT_FALSE(CarDoubles::CornerInside(a, b)) << c.what;
    EXPECT_FALSE(CarDoubles::CornerInside(b, a)) << c.what;
    for (const tagEVWORK_CAR* x : {&a, &b})
      for (float v : x->pos) EXPECT_TRUE(std::isfinite(v)) << c.what;
  }
}

TEST_F(CarPassTest, TwoTouchingStandingCarsStayFinite) {
  tagEVWORK_CAR& a = Put(1, 13, 0.0f, -40.0f, kAhead, 0.0f);
  tagEVWORK_CAR& b = Put(2, 13, 1.5f, -40.0f, kAhead, 0.0f);
  // B was put there (its previous place beside A): a contact with no speed on either side.
  b.old_pos[0] = 2.5f;
  ColiCar_CheckPl2Oth();
  EXPECT_TRUE(Pushed(a));
  for (const tagEVWORK_CAR* x : {&a, &b}) {
    for (float v : x->pos) EXPECT_TRUE(std::isfinite(v));
    for (float v : x->move) EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(x->speed));
  }
  // Standing cars split the push by the table: half each for equal speed types.
  EXPECT_NEAR(a.pos[0], -(b.pos[0] - 1.5f), 1e-4f);
}

TEST_F(CarPassTest, EdgeTestsNeverDivideByAMoveAlongTheEdge) {
  const COLI_SHAPE_BOX box{1.0f, 1.0f, 2.0f, -1.0f, 0.0f, -2.0f, 16.0f};
  struct Case {
    _D3DVECTOR3 p0, p1, n;
    int32_t edge;
  } cases[] = {
      {{0.5f, 0, 3.0f}, {0.5f, 0, 1.5f}, {1, 1, -1}, kEdgeFront},
      {{0.5f, 0, -3.0f}, {0.5f, 0, -1.5f}, {1, 1, 1}, kEdgeBack},
      {{-2.0f, 0, 0.5f}, {-0.5f, 0, 0.5f}, {1, 1, 1}, kEdgeLeft},
      {{2.0f, 0, 0.5f}, {0.5f, 0, 0.5f}, {-1, 1, 1}, kEdgeRight},
      // Moving along an edge's line only: that edge is never crossed.
      {{0.5f, 0, 1.5f}, {0.5f, 0, 1.5f}, {1, 1, 1}, kEdgeNone},
      {{-0.5f, 0, 1.0f}, {-0.5f, 0, 0.5f}, {1, 1, 1}, kEdgeNone},
  };
  for (const Case& c : cases) {
    for (int inside = 0; inside < 2; ++inside) {
      COLI_SHAPE_COLI_RES r{};
      coli_line_to_square(&r, &c.p0, &c.p1, &c.n, &box, inside, inside);
      if (!inside) {
        EXPECT_EQ(r.edge, c.edge);
      }
      if (r.edge != kEdgeNone) {
        EXPECT_TRUE(std::isfinite(r.ratio));
        EXPECT_GE(r.ratio, 0.0f);
        EXPECT_LE(r.ratio, 1.0f);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The player's reactions
// ---------------------------------------------------------------------------------------------

TEST_F(CarPassTest, ThePlayersFrontIntoASaloonCrashesTheSaloonNotThePlayer) {
  tagEVWORK_CAR& p = Put(0, 1, 0.0f, -40.0f, kAhead, 150.0f);
  tagEVWORK_CAR& s = Put(1, 13, 0.0f, -44.9f, kAhead, 0.0f);
  const float pz = p.move[2];
  Step();
  ASSERT_TRUE(Pushed(p));
  EXPECT_EQ(p.car_id4, EV_CAR01 + 1);
  EXPECT_EQ(s.car_id4, EV_CAR01);
  EXPECT_EQ(Crash(p), kCrushNone);
  EXPECT_EQ(Crash(s), 2);
  EXPECT_EQ(Sounds(), (std::vector<uint32_t>{se_list[4]}));
  EXPECT_NEAR(s.move[2], 0.63f * pz, 1e-4f);
  EXPECT_TRUE(s.branch_flags & (kCarSpeedExchanged >> 24));
  EXPECT_EQ(testsupport::DriverChangeLevels(), std::vector<int32_t>{1});
}

TEST_F(CarPassTest, StruckFromBehindAtSpeedByABusOrShortTruckThePlayerCrashes) {
  struct Case {
    int kind;
    float player_kmh, hitter_kmh;
    int crash;
    uint32_t sound;
  } cases[] = {
      {11, 100.0f, 200.0f, 7, 0x1000F},  // the bus, column 2
      {11, 80.0f, 85.0f, 7, 0x1000F},    // whatever the impact speed
      {20, 100.0f, 110.0f, 7, 0x1000C},  // short trailer truck, column 1
      {19, 100.0f, 200.0f, kCrushNone, 0},  // truck with trailer: stopped by the back-edge rule
      {13, 100.0f, 110.0f, kCrushNone, 0x10021},  // a car: the impact speed counts, and it is 0
  };
  for (const Case& c : cases) {
    ClearSounds();
    tagEVWORK_CAR& p = Put(0, 1, 0.0f, -60.0f, kAhead, c.player_kmh);
    tagEVWORK_CAR& h = Put(1, c.kind, 0.0f, 0.0f, kAhead, c.hitter_kmh);
    // The hitter's front a little into the player's back by the frame's end.
    const COLI_SHAPE* ps = GetColiShape(1);
    const COLI_SHAPE* hs = GetColiShape(c.kind);
    h.pos[2] = p.pos[2] - ps->box[0].back + hs->box[0].front - 0.1f;
    for (int i = 0; i < 3; ++i) h.old_pos[i] = h.pos[i] - h.move[i];
    for (int i = 0; i < 3; ++i) p.old_pos[i] = p.pos[i] - p.move[i];
    ColiCar_CheckPl2Oth();
    EXPECT_EQ(Crash(p), c.crash) << c.kind;
    EXPECT_EQ((p.coli_flags & (kCarColiCrashed >> 16)) != 0, c.crash == 7) << c.kind;
    EXPECT_EQ(p.bump_request, 0) << c.kind;
    if (c.sound) {
      ASSERT_FALSE(Sounds().empty()) << c.kind;
      EXPECT_EQ(Sounds()[0], c.sound) << c.kind;
    }
  }
}

TEST_F(CarPassTest, ReversingSlowlyIntoACarGivesOnlyABumpedMotionRequest) {
  tagEVWORK_CAR& p = Put(0, 1, 0.0f, -40.0f, kAhead, -50.0f);
  // The bus stands behind the player's car facing it, its front just clear of the car's back.
  tagEVWORK_CAR& b = Put(1, 11, 0.0f, 0.0f, kAhead, 0.0f);
  b.pos[2] = b.old_pos[2] = p.pos[2] - GetColiShape(1)->box[0].back + GetColiShape(11)->box[0].front + 0.1f;
  Step();
  ASSERT_TRUE(Pushed(p));
  EXPECT_EQ(Crash(p), kCrushNone);
  EXPECT_EQ(p.bump_request, 18);  // a slow hit on a bus
  EXPECT_EQ(p.bump_partner, EV_CAR01 + 1);
}

TEST_F(CarPassTest, APlayerInCrashMotionSevenLeavesAnExchangeAtMost300) {
  tagEVWORK_CAR& p = Put(0, 1, 0.0f, -40.0f, kAhead, 100.0f);
  tagEVWORK_CAR& o = Put(1, 13, 0.0f, -36.0f, kAhead, 600.0f);
  SetCrushMotion(&p, 7, 0, 0);
  SetCollisionExchangeSpeed(&p, &o);
  EXPECT_LE(p.speed, 300.0f * kKmh * 1.0001f);
  EXPECT_NEAR(std::sqrt(p.move[0] * p.move[0] + p.move[1] * p.move[1] + p.move[2] * p.move[2]), p.speed, 1e-5f);
  // Without the crash motion the same exchange leaves it faster.
  tagEVWORK_CAR& q = Put(0, 1, 0.0f, -40.0f, kAhead, 100.0f);
  Put(1, 13, 0.0f, -36.0f, kAhead, 600.0f);
  SetCollisionExchangeSpeed(&q, &o);
  EXPECT_GT(q.speed, 300.0f * kKmh);
}

TEST_F(CarPassTest, AnExchangeBetweenEqualMovesAddsNothing) {
  tagEVWORK_CAR& a = Put(1, 13, 0.0f, -40.0f, kAhead, 50.0f);
  tagEVWORK_CAR& b = Put(2, 13, 2.0f, -40.0f, kAhead, 50.0f);
  const float z = a.move[2];
  SetCollisionExchangeSpeed(&a, &b);
  EXPECT_FLOAT_EQ(a.move[2], z);
  EXPECT_FLOAT_EQ(b.move[2], z);
  EXPECT_FLOAT_EQ(a.move[0], 0.0f);
}

// Another cabinet's car: the driver-change request goes to its cabinet (unless the versus setting
// lets player cars collide) and the speeds are exchanged by the linked factors.
TEST_F(CarPassTest, RunningIntoAnotherCabinetsCar) {
  const int32_t setting = asgGetVsCarCollide();
  for (int collide : {0, 1}) {
    testsupport::ResetGameForTest();
    asgSetVsCarCollide(collide);
    // This cabinet is node 0 of a race of three: the request goes out in its next blocks.
    testsupport::SetLinkedEntrantsForTest(3);
    const LinkState& link = testsupport::CurrentLinkRace()->state();
    tagEVWORK_CAR& p = Put(0, 1, 0.0f, -40.0f, kAhead, 150.0f);
    tagEVWORK_CAR& o = Put(1, 2, 0.0f, -44.9f, kAhead, 0.0f);
    o.flags = uint8_t(kCarPlayer | kCarRemote | kCarRacer);
    o.node = 2;
    const float pz = p.move[2];
    Step();
    ASSERT_TRUE(Pushed(p)) << collide;
    if (collide) {
      EXPECT_TRUE(testsupport::DriverChangeLevels().empty());
      EXPECT_EQ(link.dc_blocks_left, 0) << "no request";
    } else {
      EXPECT_EQ(testsupport::DriverChangeLevels(), std::vector<int32_t>{1});
      // Its back edge struck (1); our front corner 0 touched (10); near its right end, at the back (8 | 1).
      EXPECT_EQ(link.dc_blocks_left, 3);
      EXPECT_EQ(link.dc_target, 2);
      EXPECT_EQ(link.dc_hit, 1);
      EXPECT_EQ(link.dc_oth_hit, 10);
      EXPECT_EQ(link.dc_effect, 9);
    }
    // Half the closing move each way above 80 km/h.
    EXPECT_NEAR(p.move[2], 0.5f * pz, 1e-4f) << collide;
    EXPECT_NEAR(o.move[2], 0.5f * pz, 1e-4f) << collide;
    EXPECT_TRUE(o.branch_flags & (kCarSpeedExchanged >> 24));
    EXPECT_EQ(Crash(p), kCrushNone);
    EXPECT_EQ(Crash(o), kCrushNone);
  }
  asgSetVsCarCollide(setting);
  testsupport::SetLinkedEntrantsForTest(1);
}

TEST_F(CarPassTest, ASegmentEntersABoxThroughAnEdge) {
  const COLI_SHAPE_BOX box{1.0f, 1.0f, 2.0f, -1.0f, 0.0f, -2.0f, 16.0f};
  struct Case {
    const char* what;
    _D3DVECTOR3 a, b;
    int32_t enters;
  } cases[] = {
      {"through the right edge", {3, 0, 0}, {0, 0, 0}, 1},
      {"through the front edge", {0.5f, 0, 4}, {0.5f, 0, 1}, 1},
      {"across the whole box", {-3, 0, 1}, {3, 0, 1}, 1},
      {"inside throughout", {0, 0, 0}, {0.5f, 0, 1}, 0},
      {"leaving only", {0, 0, 0}, {3, 0, 0}, 0},
      {"passing the corner", {3, 0, 1}, {1, 0, 3}, 0},
      {"short of the edge", {4, 0, 0}, {2, 0, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ColiLineToSquareSimple(&c.a, &c.b, &box), c.enters) << c.what;
}

// ---------------------------------------------------------------------------------------------
// Traffic against traffic
// ---------------------------------------------------------------------------------------------

TEST_F(CarPassTest, RearEndedTrafficReactsByItsSpeedTypeAndTheImpactSpeed) {
  struct Case {
    const char* what;
    int kind;             // the car struck from behind
    float hitter_kmh;     // its own speed is 20 km/h
    float player_dist;    // how far the player's car is
    bool partnered;
    int crash;
    uint32_t sound;
  } cases[] = {
      {"ordinary car above 80", 13, 150.0f, 500.0f, false, 2, 0x10020},
      {"ordinary car above 80 near the player", 13, 150.0f, 50.0f, false, 10, 0x10021},
      {"bus above 80", 11, 150.0f, 500.0f, false, kCrushNone, 0x10020},
      {"short truck above 80 near the player", 20, 150.0f, 50.0f, false, kCrushNone, 0x10021},
      {"ordinary car below 80", 13, 70.0f, 500.0f, false, kCrushNone, 0x1001F},
      {"partnered below 80", 13, 70.0f, 500.0f, true, 0, 0x10020},
  };
  for (const Case& c : cases) {
    ClearSounds();
    // The player's car stands off the road's end of the pass (60 course lengths on).
    tagEVWORK_CAR& p = Put(0, 1, 0.0f, -40.0f - c.player_dist, kAhead, 0.0f, 200);
    (void)p;
    tagEVWORK_CAR& s = Put(1, c.kind, 0.0f, -40.0f, kAhead, 20.0f);
    tagEVWORK_CAR& h = Put(2, 13, 0.0f, 0.0f, kAhead, c.hitter_kmh);
    h.pos[2] = s.pos[2] - GetColiShape(c.kind)->box[0].back + GetColiShape(13)->box[0].front - 0.1f;
    for (int i = 0; i < 3; ++i) h.old_pos[i] = h.pos[i] - h.move[i];
    // The distance table as the traffic manager left it after the last frame.
    CalcCarDist();
    if (c.partnered) {
      // Partnered this frame: a contact with the player's car while the timer ran. The pass finds
      // the contact, then the reaction runs with the partner set.
      Mode(MODE_SYSTEM);
      ColiCar_CheckPl2Oth();
      Mode(MODE_GAME);
      s.pl_partner = EV_CAR01;
      s.pl_partner_timer = 30;
      SetCollisionImpactOthcar(&s, &h);
    } else {
      ColiCar_CheckPl2Oth();
    }
    EXPECT_TRUE(Pushed(s)) << c.what;
    EXPECT_EQ(Crash(s), c.crash) << c.what;
    const std::vector<uint32_t> sounds = Sounds();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), c.sound), sounds.end()) << c.what;
  }
}

TEST_F(CarPassTest, ACarFarBelowTheViewPlaysNoImpactSound) {
  for (float depth : {-99.0f, -101.0f}) {
    ClearSounds();
    tagEVWORK_CAR& s = Put(1, 13, 0.0f, -40.0f, kAhead, 20.0f);
    s.near_dist = depth;
    tagEVWORK_CAR& h = Put(2, 13, 0.0f, 0.0f, kAhead, 70.0f);
    h.near_dist = 0.0f;
    h.skid_timer = 60;  // the hitter's own sound is spent
    h.pos[2] = s.pos[2] - GetColiShape(13)->box[0].back + GetColiShape(13)->box[0].front - 0.1f;
    for (int i = 0; i < 3; ++i) h.old_pos[i] = h.pos[i] - h.move[i];
    ColiCar_CheckPl2Oth();
    EXPECT_TRUE(Pushed(s));
    EXPECT_EQ(Sounds().size(), depth > -100.0f ? 1u : 0u) << depth;
  }
}

// ---------------------------------------------------------------------------------------------
// Sounds and hit sides
// ---------------------------------------------------------------------------------------------

TEST_F(CarPassTest, ImpactSoundsByLevelAndColumnWithTheirCooldown) {
  struct Case {
    int other_kind, level;
    uint32_t code;
  } cases[] = {
      {13, 0, 0x1001F}, {11, 0, 0x1000D}, {19, 0, 0x1000A}, {23, 1, 0x1000B},
      {13, 2, 0x10020}, {11, 3, 0x1000F}, {20, 3, 0x1000C}, {10, 3, 0x10021},
  };
  for (const Case& c : cases) {
    ClearSounds();
    tagEVWORK_CAR& p = Put(0, 1, 0.0f, -40.0f, kAhead, 0.0f);
    tagEVWORK_CAR& o = Put(1, c.other_kind, 0.0f, -60.0f, kAhead, 0.0f);
    SetCollisionSEPlcar(&p, &o, c.level);
    EXPECT_EQ(p.skid_timer, 60);
    SetCollisionSEPlcar(&p, &o, c.level);  // within the cooldown
    EXPECT_EQ(Sounds(), std::vector<uint32_t>{c.code}) << c.other_kind << " " << c.level;
  }
  ClearSounds();
  tagEVWORK_CAR& t = Put(1, 13, 0.0f, -60.0f, kAhead, 0.0f);
  SetCollisionSEOthcar(&t, 3);
  SetCollisionSEOthcar(&t, 3);
  t.skid_timer = 0;
  SetCollisionSEOthcar(&t, 1);
  EXPECT_EQ(Sounds(), (std::vector<uint32_t>{0x10021, 0x10020}));
}

TEST_F(CarPassTest, HitSideCodesOfStruckCornersAndEdges) {
  struct Case {
    const char* what;
    int corner;          // this car's touched corner, -1 none
    int edge;            // a hit on this car's edge, -1 none
    float ratio;
    int side, fb, end, code;
  } cases[] = {
      {"nothing", -1, -1, 0.0f, 0, 1, 1, 6},
      {"corner 0", 0, -1, 0.0f, -1, -1, 1, 10},
      {"corner 1", 1, -1, 0.0f, -1, -1, -1, 9},
      {"corner 2", 2, -1, 0.0f, 1, 1, -1, 5},
      {"corner 3", 3, -1, 0.0f, 1, 1, 1, 6},
      {"right edge near the front", -1, kEdgeRight, 0.2f, -1, -1, 1, 8},
      {"right edge near the back", -1, kEdgeRight, 0.8f, -1, -1, -1, 8},
      {"left edge", -1, kEdgeLeft, 0.4f, 1, 1, 1, 4},
      {"front edge on the right", -1, kEdgeFront, 0.3f, 0, -1, 1, 2},
      {"back edge on the left", -1, kEdgeBack, 0.7f, 0, 1, -1, 1},
  };
  for (const Case& c : cases) {
    tagEVWORK_CAR& a = Put(1, 13, 0.0f, -40.0f, kAhead, 0.0f);
    ColiCar_CheckPl2Oth();  // a frame's clean results
    if (c.corner >= 0) a.coli_box.slot[0].corner_hit[c.corner] = 1;
    if (c.edge >= 0) {
      COLI_SHAPE_COLI_RES& r = a.coli_box.slot[0].result[0].res[2];
      r.hit = 1;
      r.edge = c.edge;
      r.ratio = c.ratio;
    }
    int32_t side = 9, fb = 9, end = 9;
    CheckWhichSideColiHappen(&a, &side, &fb, &end);
    EXPECT_EQ(side, c.side) << c.what;
    EXPECT_EQ(fb, c.fb) << c.what;
    EXPECT_EQ(end, c.end) << c.what;
    EXPECT_EQ(CheckWhichSideColiHappen2(&a), c.code) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------
// The attract pass and how the pass starts
// ---------------------------------------------------------------------------------------------

TEST_F(CarPassTest, TheAttractPassRecordsContactsAndMovesNothing) {
  tagEVWORK_CAR& a = Put(1, 13, 0.0f, -40.0f, kAhead, 0.0f);
  tagEVWORK_CAR& b = Put(2, 13, 1.5f, -40.0f, kAhead, 0.0f, 500);  // far on by course length
  b.old_pos[0] = 2.5f;
  const float ax = a.pos[0], bx = b.pos[0];
  ColiCar_CheckVsAdv();
  EXPECT_EQ(a.pl_partner, EV_CAR01 + 2);
  EXPECT_TRUE(a.coli_box.slot[0].result[0].any_hit);
  EXPECT_FLOAT_EQ(a.pos[0], ax);
  EXPECT_FLOAT_EQ(b.pos[0], bx);
  EXPECT_FALSE(Pushed(a));
  EXPECT_TRUE(Sounds().empty());
}

TEST_F(CarPassTest, TheTrafficManagerRunsThePassWhileTheAreaTaskRunsInAGame) {
  struct Case {
    bool area;
    int game_mode;
    MainMode mode;
    bool runs;
  } cases[] = {
      {true, 1, MODE_GAME, true},   {false, 1, MODE_GAME, false},    {true, 0, MODE_GAME, false},
      {true, 1, MODE_GOAL, false},  {true, 1, MODE_ADVERTISE, false}, {true, 2, MODE_TIMEUP, true},
  };
  for (const Case& c : cases) {
    doubles_.AreaTask(c.area);
    SetGameMode(c.game_mode);
    Mode(c.mode);
    tagEVWORK_CAR& a = Put(1, 13, 0.0f, -40.0f, kAhead, 0.0f);
    tagEVWORK_CAR& b = Put(2, 13, 1.5f, -40.0f, kAhead, 0.0f);
    b.old_pos[0] = 2.5f;
    EnemyManage();
    EXPECT_EQ(Pushed(a), c.runs) << c.area << " " << c.game_mode << " " << c.mode;
  }
}
