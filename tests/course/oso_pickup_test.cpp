// Quest pickups: coins taken one after another, the coin effect's wait, the ring's gate and posts,
// the star's placement on the dual-way stage, the bomb's pulse, and which cars take a pickup and
// which play its sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "car/car.h"
#include "car/car_coli.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "course/course.h"
#include "course/oso.h"
#include "course/testing.h"
#include "race/race.h"
#include "race/testing.h"
#include "sound/sound.h"
#include "tests/course/oso_fixture.h"
#include "testsupport/car_work_clear.h"
#include "testsupport/coli_writer.h"
#include "testsupport/oso_writer.h"

using namespace testsupport;

namespace {

class OsoPickups : public OsoFixture {
 protected:
  void SetUp() override {
    OsoFixture::SetUp();
    RoadDesc r;
    r.lanes = 6;
    r.start = {0, 5.0f, 0};
    r.pieces = {{1600, 0, 0}};
    std::string why;
    ASSERT_TRUE(LoadRoadSlot0(dir_, BuildRoad(r), "road.bin", &why)) << why;
    old_ = SetEvFuncTableForTest(95, EVFUNC_TBL{});
    InitModeControl();
    for (int m = 0; m < MODE_COUNT; ++m)
      modes_.push_back(SetModeTableForTest(MainMode(m), MODE_TBL{nullptr, nullptr, nullptr, GetModeName(MainMode(m))}));
    RequestMode(MODE_GAME);
    ModeControl();
    EventOpen(EV_SOUND, 29);
    EventControl();
    sound::ClearRecords();
  }
  void TearDown() override {
    for (int32_t ev = EV_CAR01; ev <= EV_CAR24; ++ev) EventCloseImmediate(ev);
    EventCloseImmediate(EV_SOUND);
    while (sound::SndQueueLength() > 0) FlushSndQueue();
    sound::ClearRecords();
    for (int m = 0; m < MODE_COUNT; ++m) SetModeTableForTest(MainMode(m), modes_[size_t(m)]);
    InitModeControl();
    SetEvFuncTableForTest(95, old_);
    SetStageUniqueForTest(nullptr, 0);
    OsoFixture::TearDown();
  }
  // A running car of kind 1's box (2 x 4.4) at (x, 5, z) facing -z, having come `speed` along -z.
  tagEVWORK_CAR& Car(int32_t event, float x, float z, float speed, uint8_t flags) {
    if (CheckEventOpen(event) != 2) {
      EventOpen(event, 95);
      EventControl();
    }
    tagEVWORK_CAR& c = evwork_car[event - EV_CAR01];
    testsupport::ClearCarWork(c);
    c.kind = 1;
    c.flags = flags;
    InitCarCollision(&c);
    MoveCar(c, x, 5.0f, z, speed);
    return c;
  }
  static void MoveCar(tagEVWORK_CAR& c, float x, float y, float z, float speed) {
    mxGetUnitMatrix(&c.disp_matrix);
    c.disp_matrix._41 = c.pos[0] = c.old_pos[0] = x;
    c.disp_matrix._42 = c.pos[1] = c.old_pos[1] = y;
    c.disp_matrix._43 = c.pos[2] = z;
    c.old_pos[2] = z + speed;
    c.move[2] = -speed;
    c.speed = speed;
  }
  static int Count(uint32_t code) {
    const std::vector<uint32_t>& q = sound::QueuedCodes();
    return int(std::count(q.begin(), q.end(), code));
  }
  // Everything as the fixture starts it, the cars zeroed too.
  void ResetAll() {
    Reset();
    for (tagEVWORK_CAR& c : evwork_car) std::memset(static_cast<void*>(&c), 0, sizeof c);
  }
  template <typename T>
  T* W(int32_t event) {
    return reinterpret_cast<T*>(Work(event));
  }

  EVFUNC_TBL old_{};
  std::vector<MODE_TBL> modes_;
};

// ---- coins ----

TEST_F(OsoPickups, ACoinStartsWithItsRadiusSoundAndWork) {
  ASSERT_TRUE(Load(0, OsoTableBytes({CoinRecord(0, 5, -20), CoinRecord(4, 5, -20, 34)})));
  EventOpenOso(0);
  Frames(1);
  auto* big = W<tagOsoCoinWork>(33);
  auto* small = W<tagOsoCoinWork>(34);
  ASSERT_NE(big, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(big->p.hit_radius, 3.0f) << "model-info 10";
  EXPECT_EQ(small->p.hit_radius, 1.0f);
  EXPECT_EQ(big->p.sound, 0x10046u);
  EXPECT_EQ(big->p.hit_car, -1);
  EXPECT_EQ(big->p.available, 1u);
  EXPECT_EQ(big->p.head.shadow, -1);
  EXPECT_GE(GetEventWorkSize(33), 180u);
  EXPECT_NEAR(big->p.head.world._42, 5.0f + 1.2f, 1e-4f) << "it hovers 1.2 above its place";
}

// Two coins taken in consecutive frames: while the first one's effect runs, the second only
// vanishes, unless six frames have passed since the first effect began.
TEST_F(OsoPickups, ASecondCoinWithinSixFramesOfAnEffectOnlyVanishes) {
  SetNowHeartCalcModeForTest(15);
  struct Case {
    int gap;        // frames between the two takes
    bool effect;    // the second coin flies up too
  };
  for (const Case c : {Case{1, false}, Case{5, false}, Case{6, true}, Case{8, true}}) {
    ResetAll();
    ASSERT_TRUE(Load(0, OsoTableBytes({CoinRecord(0, 5, -20, 34), CoinRecord(0, 5, -60, 34)})));
    EventOpenOso(0);
    Frames(2);
    Car(EV_CAR01, 0, -20.5f, 0.5f, 1);
    Frames(1);
    auto* first = W<tagOsoCoinWork>(33);
    auto* second = W<tagOsoCoinWork>(34);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(first->effect, 1u) << c.gap;
    EXPECT_EQ(first->p.hit_pos.z, -20.5f);
    MoveCar(evwork_car[0], 0, 5, -40, 0.5f);
    Frames(c.gap - 1);
    MoveCar(evwork_car[0], 0, 5, -60.5f, 0.5f);
    Frames(1);
    EXPECT_EQ(second->p.hit, 1) << c.gap;
    EXPECT_EQ(second->effect, c.effect ? 1u : 0u) << c.gap;
    EXPECT_EQ(second->p.available, c.effect ? 1u : 0u) << c.gap;
    EXPECT_EQ(second->p.head.scale, c.effect ? 0.3f : 0.0f) << c.gap;
    EXPECT_EQ(first->p.available, 1u) << "the first coin flies on";
  }
}

TEST_F(OsoPickups, ATakenCoinFliesUpFromTheCarAndEndsInQuestMode15Only) {
  SetNowHeartCalcModeForTest(15);
  ASSERT_TRUE(Load(0, OsoTableBytes({CoinRecord(0, 5, -20, 34)})));
  EventOpenOso(0);
  Frames(2);
  Car(EV_CAR01, 0, -20.5f, 0.5f, 1);
  Frames(1);
  auto* c = W<tagOsoCoinWork>(33);
  ASSERT_NE(c, nullptr);
  float top = 0.0f;
  int frames = 0;
  while (c->p.available && frames < 200) {
    Frames(1);
    top = std::max(top, c->p.head.pos.y - 5.0f);
    ++frames;
  }
  EXPECT_EQ(c->p.available, 0u);
  // Up to 25 t - 39.2 t^2 = 3.99 at t = 0.319 s, then 0.3 / 0.015 = 20 frames of shrinking.
  EXPECT_NEAR(top, 3.986f, 0.01f);
  EXPECT_EQ(frames, 20 + 20);
  EXPECT_EQ(c->p.head.scale, 0.0f);
  // Outside mode 15 a taken coin stands still.
  ResetAll();
  SetNowHeartCalcModeForTest(16);
  ASSERT_TRUE(Load(0, OsoTableBytes({CoinRecord(0, 5, -20, 34)})));
  EventOpenOso(0);
  Frames(2);
  Car(EV_CAR01, 0, -20.5f, 0.5f, 1);
  Frames(10);
  c = W<tagOsoCoinWork>(33);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->p.hit, 1);
  EXPECT_EQ(c->p.time, 0.0f);
}

// Every car may take a coin whose model is not kept for the player, but only the player's car
// plays the hit sound.
TEST_F(OsoPickups, ATrafficCarTakesACoinButOnlyThePlayersCarPlaysTheSound) {
  ASSERT_TRUE(Load(0, OsoTableBytes({CoinRecord(0, 5, -20, 2), CoinRecord(0, 5, -60, 34), CoinRecord(0, 5, -100, 2)})));
  EventOpenOso(0);
  Frames(2);
  Car(EV_CAR01 + 3, 0, -20.5f, 0.5f, 0);
  Car(EV_CAR01 + 4, 0, -60.5f, 0.5f, 0);
  Frames(1);
  EXPECT_EQ(W<tagOsoCoinWork>(33)->p.hit, 1) << "taken by the traffic car";
  EXPECT_EQ(W<tagOsoCoinWork>(33)->p.hit_car, EV_CAR01 + 3);
  EXPECT_EQ(W<tagOsoCoinWork>(34)->p.hit, 0) << "a player-only coin";
  EXPECT_EQ(Count(0x10046), 0);
  Car(EV_CAR01, 0, -100.5f, 0.5f, 1);
  Frames(1);
  EXPECT_EQ(W<tagOsoCoinWork>(35)->p.hit_car, EV_CAR01);
  EXPECT_EQ(Count(0x10046), 1);
}

TEST_F(OsoPickups, IsHitCarTestsTheBoxWithTheHitRadiusAndNotTheHeight) {
  Car(EV_CAR01, 0, -20, 0.5f, 1);
  tagOsoPickupWork p{};
  p.head.model = 87u << 16 | 30u;
  p.hit_radius = 0.5f;
  p.hit_car = -1;
  struct Case {
    float x, y, z;
    int32_t hit;
  };
  // Half box 1 x 2.2; the reach is 3 from the box centre.
  const Case cases[] = {{1.4f, 5, -20, 1}, {1.6f, 5, -20, 0}, {0, 5, -22.6f, 1}, {0, 5, -22.8f, 0},
                        {0, 7.5f, -20, 1}, {0, 8.1f, -20, 0}};
  for (const Case& c : cases) {
    p.head.pos = {c.x, c.y, c.z};
    EXPECT_EQ(IsHitCar(&p), c.hit) << c.x << " " << c.y << " " << c.z;
  }
  // The player-only models ignore other cars.
  EventCloseImmediate(EV_CAR01);
  Car(EV_CAR01 + 1, 0, -20, 0.5f, 0);
  p.head.pos = {0, 5, -20};
  EXPECT_EQ(IsHitCar(&p), 0);
  p.head.model = 87u << 16 | 26u;
  EXPECT_EQ(IsHitCar(&p), 1);
  EXPECT_EQ(p.hit_car, EV_CAR01 + 1);
}

// ---- rings ----

class OsoRings : public OsoPickups {
 protected:
  tagOsoRingWork* Ring() {
    EventOpenOso(0);
    Frames(2);
    return W<tagOsoRingWork>(33);
  }
};

TEST_F(OsoRings, ARingKnowsItsGateAndLanes) {
  ASSERT_TRUE(Load(0, OsoTableBytes({RingRecord(2, 5, -40)})));
  tagOsoRingWork* r = Ring();
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(r->gate[0], 5.0f, 1e-5f);
  EXPECT_NEAR(r->gate[1], -40.0f, 1e-5f);
  EXPECT_NEAR(r->gate[2], -1.0f, 1e-5f);
  EXPECT_EQ(r->lanes, 6);
  EXPECT_EQ(r->active, 1u);
  EXPECT_EQ(r->hit_car, -1);
}

TEST_F(OsoRings, DrivingThroughTouchingAPostOrJumpingOverGiveTheirKinds) {
  SetNowHeartCalcModeForTest(16);
  struct Case {
    const char* what;
    float x, y;  // the car's path crosses z -40 at x, height y
    int32_t kind;
    float spin;
  };
  const Case cases[] = {
      {"through", 0.0f, 5.0f, 3, 0.0f},
      {"post at -3", -3.9f, 5.0f, 1, -0.2f},
      {"post at +3", 3.9f, 5.0f, 2, 0.2f},
      {"jumped over the gate (top 8), onto the -3 post", -2.5f, 8.1f, 1, -0.2f},
  };
  for (const Case& c : cases) {
    ResetAll();
    ASSERT_TRUE(Load(0, OsoTableBytes({RingRecord(0, 5, -40)})));
    tagOsoRingWork* r = Ring();
    ASSERT_NE(r, nullptr) << c.what;
    // Far off first, then across the gate's line in one frame (the posts are tested only when the
    // car does not pass below the top).
    Car(EV_CAR01, c.x, -80.0f, 0.0f, 1);
    Frames(1);
    ASSERT_EQ(r->hit, 0) << c.what;
    MoveCar(evwork_car[0], c.x, c.y, -40.5f, 1.0f);
    EventControl();  // the ring's test
    EXPECT_EQ(r->hit, c.kind) << c.what;
    OsoManage();
    Frames(1);  // its Ctrl
    EXPECT_EQ(r->spin, c.spin) << c.what;
    EXPECT_EQ(r->hit, 0) << c.what;
  }
}

TEST_F(OsoRings, InMode28ACleanPassWithoutDriftingCountsAsKind1) {
  SetNowHeartCalcModeForTest(28);
  for (int32_t drift : {0, 1}) {
    ResetAll();
    ASSERT_TRUE(Load(0, OsoTableBytes({RingRecord(0, 5, -40)})));
    tagOsoRingWork* r = Ring();
    ASSERT_NE(r, nullptr);
    Car(EV_CAR01, 0, -40.5f, 1.0f, 1).drift_timer = int8_t(drift);
    EventControl();
    EXPECT_EQ(r->hit, drift ? 3 : 1) << drift;
    OsoManage();
    Frames(1);
    EXPECT_EQ(r->spin, drift ? 0.0f : -0.2f) << drift;
  }
}

TEST_F(OsoRings, AHitRingBlinksInItsLastSecondAndClosesAfterThree) {
  SetNowHeartCalcModeForTest(16);
  ASSERT_TRUE(Load(0, OsoTableBytes({RingRecord(0, 5, -40)})));
  tagOsoRingWork* r = Ring();
  ASSERT_NE(r, nullptr);
  Car(EV_CAR01, -3.9f, -40, 0.0f, 1);
  Frames(1);
  ASSERT_EQ(r->spin, 0.0f);
  Frames(1);
  ASSERT_EQ(r->spin, -0.2f);
  int hidden = 0, frames = 1;
  while (CheckEventOpen(33) == 2 && frames < 400) {
    hidden += (r->head.flags & OSO_FLAG_HIDDEN) ? 1 : 0;
    Frames(1);
    ++frames;
  }
  EXPECT_EQ(CheckEventOpen(33), 0);
  EXPECT_NEAR(frames, 180, 2);
  EXPECT_NEAR(hidden, 30, 2) << "every other frame of the last second";
}

// ---- stars ----

TEST_F(OsoPickups, AStarOnStage28sOppositeCarriagewayFallsFromTheOtherDirection) {
  const int32_t unique[15] = {28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28};
  SetStageUniqueForTest(unique, 15);
  // Course length 100 lies on the polygons below 1275, course length 300 on the far ones.
  _D3DVECTOR3 near_pos{0, 5, -400.0f}, far_pos{0, 5, -1200.0f};
  const int32_t near_cs = GetCsLenByPos(&near_pos), far_cs = GetCsLenByPos(&far_pos);
  ASSERT_TRUE(near_cs >= 96 && near_cs <= 574) << near_cs;
  ASSERT_TRUE(far_cs >= 96 && far_cs <= 574) << far_cs;
  ASSERT_LT(GetPolyNumByPos(&near_pos), 1275);
  ASSERT_GE(GetPolyNumByPos(&far_pos), 1275);
  ASSERT_TRUE(Load(0, OsoTableBytes({StarRecord(0, 5, -400), StarRecord(0, 5, -1200)})));
  EventOpenOso(0);
  Frames(1);
  auto* kept = W<tagOsoStarWork>(33);
  auto* reversed = W<tagOsoStarWork>(34);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(reversed, nullptr);
  EXPECT_EQ(kept->kept, 1u);
  EXPECT_EQ(reversed->kept, 0u);
  // The road runs towards -z: the kept star starts behind (+z) and high above its place and falls
  // along the road; the reversed one starts ahead and falls back.
  EXPECT_LT(kept->trail.z, 0.0f);
  EXPECT_GT(reversed->trail.z, 0.0f);
  EXPECT_LT(kept->trail.y, -2.9f);  // 6 x a unit vector tipped down by at least 0.5
  EXPECT_GT(kept->p.head.pos.z, -400.0f);
  EXPECT_LT(reversed->p.head.pos.z, -1200.0f);
  EXPECT_GT(kept->p.head.pos.y, 100.0f);
  EXPECT_EQ(kept->ground.y, 5.0f);
  // The star quest lets them fall: each plays its own fall sound on its first trail frame.
  for (auto* s : {kept, reversed}) {
    s->falling = 1;
    s->p.head.pos = {s->ground.x, s->ground.y + 10.0f, s->ground.z};
    s->p.frame = s->p.first_frame;
  }
  evwork_camera.view._43 = 0;
  mxGetUnitMatrix(&evwork_camera.view);
  evwork_camera.view._43 = 400.0f - 20.0f;
  Frames(1);
  evwork_camera.view._43 = 1200.0f - 20.0f;
  Frames(1);
  EXPECT_EQ(Count(0x10068), 1);
  EXPECT_EQ(Count(0x10069), 1);
}

TEST_F(OsoPickups, AQuestStarIsPlacedByTheRoadAndStartedByTheManager) {
  tgaOsoTable rec{{0, 5, -200}, {0, 0, 0}, 7, 8, 8, 0};
  EventOpenOsoHam(kOsoHamFirst, 92, &rec);
  Frames(2);
  auto* s = W<tagOsoStarWork>(kOsoHamFirst);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(GetEventWorkSize(kOsoHamFirst), 224u);
  // A straight road bends neither way (its radius is -100000): the star keeps the road's direction.
  EXPECT_EQ(s->kept, 1u);
  EXPECT_LT(s->trail.z, 0.0f);
  EXPECT_EQ(s->ground.z, -200.0f);
  EXPECT_NEAR(std::sqrt(s->trail.x * s->trail.x + s->trail.y * s->trail.y + s->trail.z * s->trail.z), 3.0f, 1e-4f);
  EXPECT_NEAR(s->p.head.pos.z, -200.0f - 100.0f * s->trail.z / 3.0f, 1e-3f);
  EXPECT_EQ(s->p.hit_radius, 1.5f);
  EXPECT_EQ(s->p.available, 1u);
  EXPECT_EQ(s->trail_on, 1u);
  EXPECT_EQ(s->draw_own, 1u);
}

TEST_F(OsoPickups, ATakenStarTurnsToState2AndFliesUp) {
  ASSERT_TRUE(Load(0, OsoTableBytes({StarRecord(0, 5, -20)})));
  EventOpenOso(0);
  Frames(1);
  auto* s = W<tagOsoStarWork>(33);
  ASSERT_NE(s, nullptr);
  s->p.head.pos = {0, 5, -20};
  Frames(1);
  Car(EV_CAR01, 0, -20.5f, 0.5f, 1);
  Frames(1);
  EXPECT_EQ(s->p.hit, 1);
  EXPECT_NEAR(s->p.head.scale, 0.7f, 1e-6f);
  Frames(1);
  EXPECT_EQ(s->p.hit, 2);
  EXPECT_EQ(s->p.hit_car, -1);
}

// ---- bombs ----

TEST_F(OsoPickups, ABombPulsesBetweenThreeQuartersAndOneAndVanishesWhenHit) {
  ASSERT_TRUE(Load(0, OsoTableBytes({BombRecord(0, 5, -20)})));
  EventOpenOso(0);
  Frames(1);
  auto* b = W<tagOsoPickupWork>(33);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->head.pos.y, 6.5f);
  EXPECT_EQ(b->sound, 0x1004Eu);
  float lo = 2.0f, hi = 0.0f;
  for (int i = 0; i < 200; ++i) {
    Frames(1);
    lo = std::min(lo, b->hit_radius);
    hi = std::max(hi, b->hit_radius);
  }
  EXPECT_NEAR(lo, 0.75f, 0.0079f);
  EXPECT_NEAR(hi, 1.0f, 0.0079f);
  EXPECT_GE(lo, 0.742f);
  EXPECT_LE(hi, 1.0079f);
  Car(EV_CAR01, 0, -20.5f, 0.5f, 1);
  Frames(1);
  EXPECT_EQ(b->hit, 1);
  EXPECT_EQ(b->hit_radius, 0.0f);
  EXPECT_EQ(b->head.world._11, 0.0f) << "scaled to nothing";
  Frames(1);
  EXPECT_EQ(b->hit, 2);
  EXPECT_EQ(Count(0x1004E), 1);
}

TEST_F(OsoPickups, ANitroBottlesWorkStartsWithItsFirstWordAtOne) {
  tgaOsoTable rec{{0, 5, -20}, {0, 0, 0}, 18, 0, 0, 0};
  EventOpenOsoHam(kOsoHamFirst + 1, 77, &rec);
  Frames(2);
  const auto* w = static_cast<const uint8_t*>(GetEventWork(kOsoHamFirst + 1));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(GetEventWorkSize(kOsoHamFirst + 1), 144u);
  float first = 0.0f;
  std::memcpy(&first, w + sizeof(tagOsoWork), sizeof first);
  EXPECT_EQ(first, 1.0f);
}

}  // namespace
