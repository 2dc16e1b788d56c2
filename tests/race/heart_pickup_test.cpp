// The coin, ring, star, bomb and nitro quests over scripted frames: course objects whose works the
// test fills (model-info index, pickup state, taker, position), the states set and cleared as the
// pickups report them (one frame per take), the points, the finishes and the boost.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cabinet/io.h"
#include "car/car.h"
#include "car/car_coli.h"
#include "car/coli.h"
#include "core/memory.h"
#include "course/course.h"
#include "course/oso.h"
#include "heart_fixture.h"
#include "race/testing.h"
#include "testsupport/cabinet_io.h"
#include "testsupport/car_rig.h"
#include "testsupport/coli_writer.h"
#include "testsupport/temp_dir.h"

using namespace testsupport;

namespace {

uint32_t g_info = 0;

// A course object's work as large as any pickup's, its model-info index from g_info.
void ObjectInit(void*) {
  constexpr uint32_t kSize = 1040;
  auto* w = static_cast<uint8_t*>(MallocNowEventWork(kSize, HMM_MAIN));
  if (!w) return;
  std::memset(w, 0, kSize);
  auto* p = reinterpret_cast<tagOsoPickupWork*>(w);
  p->head.info = g_info;
  p->head.scale = 1.0f;
  p->hit_car = -1;
}

class PickupQuest : public HeartRoadFixture {
 protected:
  PickupQuest() : HeartRoadFixture(ObjectInit, 33) {}
  void SetUp() override {
    HeartRoadFixture::SetUp();
    InitHeartPickupWorks();
  }
  void TearDown() override {
    InitHeartPickupWorks();
    HeartRoadFixture::TearDown();
  }
  // Opens a course object of model-info index `info` at (x, y, z) on `event`.
  template <typename W = tagOsoPickupWork>
  W* Object(int32_t event, uint32_t info, float x, float y, float z) {
    g_info = info;
    EventOpen(event, kTestObject);
    EventControl();
    auto* w = static_cast<W*>(GetEventWork(event));
    if (w) reinterpret_cast<tagOsoWork*>(w)->pos = {x, y, z};
    return w;
  }
  // The frame a pickup reports a take, then the frame after it (the state cleared).
  template <typename W>
  void Take(W* w, int32_t state = 1, int32_t taker = 9) {
    w->hit = state;
    w->hit_car = taker;
    Frame();
    w->hit = state == 1 ? 2 : 0;
    w->hit_car = -1;
  }
};

// ---------------------------------------------------------------------------------------------
// Coins
// ---------------------------------------------------------------------------------------------

TEST_F(PickupQuest, CoinsCountOncePerTakeAndScoreWithoutCap) {
  std::vector<tagOsoPickupWork*> coins;
  for (int i = 0; i < 60; ++i) coins.push_back(Object(33 + i, 10, 0, 0, Mid(250 + i)));
  tagOsoPickupWork* big = Object(100, 57, 0, 0, Mid(300));
  tagOsoPickupWork* other = Object(101, 34, 0, 0, Mid(301));
  Object(102, 10, 0, 0, Mid(400));  // outside the stretch
  Start(15, 245, 350, 0, 50);
  EXPECT_EQ(coin_work.coin_total, 60);
  EXPECT_EQ(coin_work.target, 50);
  Take(coins[0]);
  Frames(3);
  EXPECT_EQ(coin_work.coins, 1);
  EXPECT_EQ(disp_temp_heart_point, 16000);
  // Another car's take, and a coin model the quest does not count, count nothing.
  Take(coins[1], 1, 10);
  Take(other);
  EXPECT_EQ(coin_work.coins, 1);
  Take(big);
  EXPECT_EQ(coin_work.big_coins, 1);
  for (int i = 2; i < 51; ++i) Take(coins[size_t(i)]);
  EXPECT_EQ(coin_work.coins, 50);
  EXPECT_EQ(disp_temp_heart_point, 51 * 16000);
  // Several in one frame.
  for (int i = 51; i < 54; ++i) coins[size_t(i)]->hit = 1, coins[size_t(i)]->hit_car = 9;
  Frame();
  EXPECT_EQ(coin_work.coins, 53);
}

TEST_F(PickupQuest, CoinFinishCapsTheHeartsAndAddsTheRankSevenTerms) {
  Start(15, 245, 350, 0, 50);
  coin_work.coin_total = 52;
  coin_work.coins = 52;
  disp_temp_heart_point = 52 * 16000;
  const int32_t before = heart_value_calc;
  HeartQuestFinish(15);
  const int32_t want = CalcHeartSpecialRateCVT(7, 800000 + 700000 + 10000) / 10000;
  EXPECT_EQ(heart_value_calc - before, want * 10000);
  EXPECT_EQ(heart_se_count, 228);
  EXPECT_EQ(rank_disp_rank, 7);
  // Of the terms: half the coins taken, and no coin in the stretch at all.
  struct Case {
    int8_t coins, big, total;
    int32_t bonus;
  };
  const Case cases[] = {{26, 30, 52, 350000 + 30000}, {0, 55, 0, 700000 + 20000}, {51, 0, 0, 700000}};
  for (const Case& c : cases) {
    Start(15, 245, 350, 0, 50);
    coin_work.coins = c.coins;
    coin_work.big_coins = c.big;
    coin_work.coin_total = c.total;
    disp_temp_heart_point = 800000;
    const int32_t was = heart_value_calc;
    HeartQuestFinish(15);
    EXPECT_EQ(heart_value_calc - was, CalcHeartSpecialRateCVT(7, 800000 + c.bonus) / 10000 * 10000) << int(c.coins);
  }
}

TEST_F(PickupQuest, ZeroTargetsAndFullCountsStaySafe) {
  tagOsoPickupWork* coin = Object(33, 10, 0, 0, Mid(250));
  Start(15, 245, 350, 0, 0);
  Take(coin);
  EXPECT_EQ(coin_work.coins, 1);
  EXPECT_EQ(disp_temp_heart_point, 0);
  coin_work.coins = 127;
  Take(coin);
  EXPECT_EQ(coin_work.coins, 127);
  auto* ring = Object<tagOsoRingWork>(34, 11, 0, 0, Mid(120));
  Start(16, 100, 150, 11, 0);
  Take(ring, 3);
  EXPECT_EQ(get_work.got, 1);
  EXPECT_EQ(disp_temp_heart_point, 0);
  get_work.got = 127;
  Take(ring, 3);
  EXPECT_EQ(get_work.got, 127);
  Start(20, 100, 555, 0, 50);
  star_work.stars = 3;
  Frame();
  EXPECT_EQ(disp_temp_heart_point, 0);
  // A star full equal to its target.
  star_work = StarQuestWork{};
  star_work.target = star_work.full = 40;
  star_work.stars = 39;
  disp_temp_heart_point = 800000;
  HeartQuestFinish(20);
  EXPECT_EQ(rank_disp_rank, 7);
}

// ---------------------------------------------------------------------------------------------
// Rings
// ---------------------------------------------------------------------------------------------

TEST_F(PickupQuest, RingsScoreByTheirShareAndFullAtTheTarget) {
  std::vector<tagOsoRingWork*> rings;
  for (int i = 0; i < 21; ++i) rings.push_back(Object<tagOsoRingWork>(33 + i, 11, 0, 0, Mid(100 + 2 * i)));
  Start(16, 100, 150, 11, 20);
  for (int i = 0; i < 19; ++i) Take(rings[size_t(i)], 3);
  // A post hit (1 or 2) is no pass.
  Take(rings[19], 1);
  EXPECT_EQ(get_work.got, 19);
  EXPECT_EQ(disp_temp_heart_point, 760000);
  Take(rings[20], 3);
  EXPECT_EQ(disp_temp_heart_point, 800000);
}

TEST_F(PickupQuest, TheDriftRingQuestCountsOnlyRingsPassedWhileDrifting) {
  auto* a = Object<tagOsoRingWork>(33, 11, 0, 0, Mid(110));
  auto* b = Object<tagOsoRingWork>(34, 11, 0, 0, Mid(120));
  Start(28, 100, 150, 11, 20);
  Car().drift_timer = 0;
  Take(a, 3);
  EXPECT_EQ(get_work.got, 0);
  Car().drift_timer = 5;
  Take(b, 3);
  EXPECT_EQ(get_work.got, 1);
}

TEST_F(PickupQuest, RingFinishAddsTheSpeedShareAtRankSeven) {
  const struct {
    float start, now;
    int32_t bonus;
  } cases[] = {{200.0f, 200.0f, 700000}, {200.0f, 180.0f, 350000}, {200.0f, 150.0f, 0}};
  for (const auto& c : cases) {
    Start(16, 100, 150, 11, 20);
    quest_work.start_speed = c.start;
    Car().meter_kmh = c.now;
    disp_temp_heart_point = 800000;
    const int32_t was = heart_value_calc;
    HeartQuestFinish(16);
    EXPECT_EQ(heart_value_calc - was, CalcHeartSpecialRateCVT(7, 800000 + c.bonus) / 10000 * 10000) << c.now;
  }
  // Below rank 7 the points, never below 0.
  Start(16, 100, 150, 11, 20);
  disp_temp_heart_point = -5000;
  const int32_t was = heart_value_calc;
  HeartQuestFinish(16);
  EXPECT_EQ(heart_value_calc, was);
}

// ---------------------------------------------------------------------------------------------
// Stars
// ---------------------------------------------------------------------------------------------

class StarQuest : public PickupQuest {
 protected:
  // A big star on event `ev` whose ground point is on the road at cross-section k, sliding in.
  tagOsoStarWork* Star(int32_t ev, int k) {
    auto* s = Object<tagOsoStarWork>(ev, 18, 0.0f, 30.0f, Mid(k) + 30.0f);
    s->ground = {0.0f, 0.0f, Mid(k)};
    s->cslen = int16_t(k);
    s->trail = {0.0f, -3.0f, -3.0f};
    s->draw_own = 1;
    s->p.available = 1;
    return s;
  }
  // The forty quest objects the small stars go to.
  void SmallStars() {
    for (int k = 0; k < 40; ++k) {
      auto* s = Object<tagOsoStarWork>(309 + k, 18, -99999.9f, -99999.9f, -99999.9f);
      s->ground = s->p.head.pos;
    }
  }
};

TEST_F(StarQuest, StarsAreReleasedNearTheCarThenSlideFallAndScatter) {
  tagOsoStarWork* s = Star(33, 150);
  tagOsoStarWork* far = Star(34, 300);
  SmallStars();
  Start(20, 100, 555, 40, 50);
  EXPECT_EQ(star_work.star_total, 2);
  Car().place.cslen = 109;
  Frame();
  EXPECT_EQ(s->falling, 0u);
  Car().place.cslen = 110;  // 40 short of the star
  Frame();
  EXPECT_EQ(s->falling, 1u);
  EXPECT_EQ(far->falling, 0u);
  EXPECT_EQ(star_work.released, 1);
  // Slides by its vector until at the ground, then rises from its ground point.
  Frames(9);
  EXPECT_FLOAT_EQ(s->p.head.pos.y, 3.0f);
  Frame();  // 0 high: back to the ground point, 0.05 up
  Frame();
  EXPECT_EQ(s->draw_own, 0u);
  EXPECT_NEAR(s->p.head.pos.z, Mid(150), 1e-4f);
  EXPECT_NEAR(s->p.head.pos.y, 0.05f, 1e-4f);
  // The fall: 0.25 above the ground after 0.5 s.
  Frames(30);
  EXPECT_NEAR(s->p.head.pos.y, 0.25f, 1e-3f);
  for (int i = 0; i < 60 && s->p.head.pos.y > 0.0f; ++i) Frame();
  EXPECT_FLOAT_EQ(s->p.head.pos.y, 0.0f);
  EXPECT_EQ(star_work.next_slot, 5);
  const float offsets[5][3] = {{0, 0, 2}, {1.4f, 0, 1.4f}, {0, 0, -2}, {1.4f, 0, -1.4f}, {2, 0, 0}};
  for (int k = 0; k < 5; ++k) {
    auto* q = static_cast<tagOsoStarWork*>(GetEventWork(309 + k));
    EXPECT_NEAR(q->ground.x, offsets[k][0], 1e-4f) << k;
    EXPECT_NEAR(q->ground.z, Mid(150) + offsets[k][2], 1e-4f) << k;
    EXPECT_NEAR(q->ground.y, 0.0f, 1e-3f) << k;
    EXPECT_FLOAT_EQ(q->p.head.scale, 0.3f);
    EXPECT_EQ(q->falling, 1u);
    EXPECT_EQ(q->p.hit, 0);
  }
  // A small star taken by the player counts; the next landing takes the next five slots.
  auto* q = static_cast<tagOsoStarWork*>(GetEventWork(311));
  Take(&q->p);
  EXPECT_EQ(star_work.small_stars, 1);
}

TEST_F(StarQuest, SmallStarSlotsWrapRoundTheFortyQuestObjects) {
  tagOsoStarWork* s = Star(33, 150);
  SmallStars();
  Start(20, 100, 555, 40, 50);
  star_work.next_slot = 38;
  s->falling = 1;
  s->draw_own = 0;
  s->p.head.pos = {0.0f, 0.0f, Mid(150)};
  s->p.head.pos.y = 0.01f;
  s->p.time = 0.51f;
  Frame();  // lands
  EXPECT_EQ(star_work.next_slot, 43);
  for (int ev : {347, 348, 309, 310, 311}) EXPECT_FLOAT_EQ(static_cast<tagOsoStarWork*>(GetEventWork(ev))->p.head.scale, 0.3f) << ev;
  // Above 39 the next landing starts again at slot 0.
  s->p.head.pos.y = 0.01f;
  s->p.time = 0.51f;
  Frame();
  EXPECT_EQ(star_work.next_slot, 5);
}

TEST_F(StarQuest, BigStarsScoreAndTheFinishValuesTheSmallOnes) {
  tagOsoStarWork* s = Star(33, 150);
  Start(20, 100, 555, 40, 50);
  Take(&s->p);
  EXPECT_EQ(star_work.stars, 1);
  EXPECT_EQ(disp_temp_heart_point, 20000);
  // Rank 7: 45 stars of full 50 add 35, and each small star 1000.
  star_work.stars = 45;
  star_work.small_stars = 7;
  disp_temp_heart_point = 45 * 20000;
  int32_t was = heart_value_calc;
  HeartQuestFinish(20);
  EXPECT_EQ(heart_value_calc - was, CalcHeartSpecialRateCVT(7, 800000 + 35 + 7000) / 10000 * 10000);
  EXPECT_EQ(heart_se_count, 80 * 20 / 7);
  // Beyond full: 10000 a star and 70.
  Start(20, 100, 555, 40, 50);
  star_work.stars = 52;
  disp_temp_heart_point = 52 * 20000;
  was = heart_value_calc;
  HeartQuestFinish(20);
  EXPECT_EQ(heart_value_calc - was, CalcHeartSpecialRateCVT(7, 800000 + 20070) / 10000 * 10000);
  // Below rank 7 the hearts are cut to the rank's number: 25 hearts rank 3, 20 hearts.
  Start(20, 100, 555, 40, 50);
  disp_temp_heart_point = 250000;
  was = heart_value_calc;
  HeartQuestFinish(20);
  EXPECT_EQ(rank_disp_rank, 3);
  EXPECT_EQ(heart_value_calc - was, CalcHeartSpecialRateCVT(3, 200000) / 10000 * 10000);
}

// ---------------------------------------------------------------------------------------------
// Bombs
// ---------------------------------------------------------------------------------------------

TEST_F(PickupQuest, ABombSetOffCostsAtOnceAndStopsTheCar) {
  std::vector<tagOsoPickupWork*> bombs;
  for (int i = 0; i < 16; ++i) bombs.push_back(Object(33 + i, 15, 0, 0, Mid(100 + 5 * i)));
  Start(21, 90, 200, 15, 0);
  AddHeartPoint(1000000);
  Car().speed = 2.0f;
  Car().move[2] = -2.0f;
  car_work.body.vel = {0.0f, 0.0f, -120.0f};
  Car().place.cslen = 98;
  Take(bombs[0]);
  EXPECT_EQ(get_work.got, 1);
  EXPECT_EQ(GetTrueHeartValue(), 700000);
  EXPECT_EQ((Car().crash_flags & kCrushKindMask) >> kCrushKindShift, 15);
  EXPECT_EQ((Car().crash_flags & kCrushMirrorMask) >> kCrushMirrorShift, 2);
  EXPECT_FLOAT_EQ(Car().speed, 0.0f);
  EXPECT_FLOAT_EQ(Car().move[2], 0.0f);
  EXPECT_FLOAT_EQ(car_work.body.vel.z, 0.0f);
  // Passed bombs: 15 give 560000.
  Car().place.cslen = 178;
  Frame();
  EXPECT_EQ(disp_temp_heart_point, 560000);
  EXPECT_EQ(GetTrueHeartValue(), 700000);
}

TEST_F(PickupQuest, TheBombFinishBooksItsTableRankAndNoHearts) {
  const struct {
    int8_t got;
    int32_t rank, hearts;
  } cases[] = {{0, 7, 56}, {3, 6, 48}, {15, 0, 0}, {100, 0, 0}, {-3, 7, 56}};
  for (const auto& c : cases) {
    Start(21, 90, 200, 15, 0);
    get_work.got = c.got;
    const int32_t was = heart_value_calc;
    HeartQuestFinish(21);
    EXPECT_EQ(rank_disp_rank, c.rank) << int(c.got);
    EXPECT_EQ(heart_se_count, c.hearts * 20 / 7) << int(c.got);
    EXPECT_EQ(heart_value_calc, was);
  }
}

// ---------------------------------------------------------------------------------------------
// Nitro
// ---------------------------------------------------------------------------------------------

TEST_F(PickupQuest, TheBoostRisesHoldsAndFalls) {
  Object<tagOsoWork>(33, 16, 1.0f, 0.0f, Mid(110));
  Start(18, 100, 200, 0, 0);
  Car().pos[0] = 0.0f, Car().pos[1] = 0.0f, Car().pos[2] = Mid(110) + 2.5f;  // too far
  Frame();
  EXPECT_EQ(nos_work.boost_state, 0);
  Car().pos[2] = Mid(110) + 1.5f;  // 1.8 away
  Frame();
  EXPECT_EQ(nos_work.boost_state, 1);
  Car().pos[2] = 0.0f;
  Frames(9);
  EXPECT_LT(HAM_NosGetLevel(), 1.0f);
  Frame();
  EXPECT_FLOAT_EQ(HAM_NosGetLevel(), 1.0f);
  Frames(121);
  EXPECT_FLOAT_EQ(HAM_NosGetLevel(), 1.0f);
  Frame();
  EXPECT_NEAR(HAM_NosGetLevel(), 0.98f, 1e-5f);
  Frames(48);
  EXPECT_NEAR(HAM_NosGetLevel(), 0.02f, 1e-4f);
  Frames(2);
  EXPECT_FLOAT_EQ(HAM_NosGetLevel(), 0.0f);
  EXPECT_EQ(nos_work.boost_state, 0);
  // A crash ends a boost.
  HAM_NosEnable(1);
  Frames(3);
  Car().crash_flags = CrashWord(1, true);
  Frame();
  EXPECT_EQ(nos_work.boost_state, 3);
}

TEST_F(PickupQuest, NitroPointsGrowOverTheStretchAboveHalfBoost) {
  Start(18, 100, 200, 0, 0);
  Row().end_len = 1000;  // the runner leaves the quest running past its stretch
  Car().place.cslen = 100;
  Frame();
  Car().place.cslen = 140;  // no boost: no distance
  Frame();
  EXPECT_EQ(nos_work.distance, 0);
  nos_work.boost_state = 2;
  nos_work.hold_timer = 1000;
  nos_work.boost_level = 1.0f;
  for (int len = 141; len <= 240; ++len) {
    Car().place.cslen = int16_t(len);
    Frame();
  }
  EXPECT_EQ(nos_work.distance, 100);
  EXPECT_EQ(nos_work.points, 560000);
  EXPECT_EQ(disp_temp_heart_point, 560000);
  nos_work = NosQuestWork{};
  nos_work.start_len = 100, nos_work.end_len = 200, nos_work.last_len = 100;
  nos_work.boost_level = 1.0f, nos_work.boost_state = 2, nos_work.hold_timer = 1000;
  for (int len = 101; len <= 141; ++len) {
    Car().place.cslen = int16_t(len);
    Frame();
  }
  EXPECT_EQ(nos_work.points, 280000);  // 40 of the 80 covered before the last frame
}

// The brake ends a boost, however lightly pressed; the accelerator does not.
TEST_F(PickupQuest, TheBrakeEndsTheBoost) {
  CabinetIo io;
  ASSERT_TRUE(io.Start());
  Start(18, 100, 200, 0, 0);
  const struct {
    int32_t accel, brake;
    int16_t state;  // the boost's state after the frame
  } cases[] = {{0, 0, 2}, {255, 0, 2}, {0, 40, 3}, {255, 255, 3}};
  for (const auto& c : cases) {
    io.SetControls(c.accel, c.brake, 0);
    CabinetIoSettle();
    ASSERT_EQ(GetVolume(10) != 0, c.brake != 0) << c.brake;
    nos_work.boost_state = 2;
    nos_work.boost_level = 1.0f;
    nos_work.hold_timer = 100;
    Frame();
    EXPECT_EQ(nos_work.boost_state, c.state) << c.accel << " " << c.brake;
  }
  // A falling boost keeps falling under the brake, to its end.
  Frames(60);
  EXPECT_EQ(nos_work.boost_state, 0);
  EXPECT_FLOAT_EQ(HAM_NosGetLevel(), 0.0f);
}

TEST_F(PickupQuest, NitroPenalties) {
  Start(18, 100, 200, 0, 0);
  AddHeartPoint(1000000);
  Car().coli_flags = 0x02;  // at a wall
  Frame();
  EXPECT_EQ(nos_work.penalty, 2500);
  Car().coli_flags = 0x10;  // in contact with car 10, the faster
  Car().car_id4 = 10;
  Car().speed = 2.0f;
  Car(10).speed = 1.0f;
  Frame();
  EXPECT_EQ(nos_work.penalty, 2500 + 3333);
  Car().branch_flags = 0x04;  // after a speed exchange, the other car faster
  Car(10).speed = 3.0f;
  FlushSndQueue();
  Frame();
  EXPECT_EQ(nos_work.penalty, 2500 + 3333 + 30000);
  EXPECT_EQ(GetTrueHeartValue(), 900000);
  EXPECT_GE(Count(0x30027), 1);
  Car().coli_flags = 0;
  Car().branch_flags = 0;
  Car().crash_flags = CrashWord(2, false);
  Frames(2);
  EXPECT_EQ(nos_work.penalty, 2500 + 3333 + 30000 + 200000);
  EXPECT_EQ(disp_temp_heart_point, -nos_work.penalty);
}

// The player's car while the nitro quest runs: its own race frame on the car rig.
class NitroFloor : public HeartFixture {
 protected:
  void SetUp() override {
    HeartFixture::SetUp();
    RoadDesc r;
    r.lanes = 3;
    r.pieces = {{1000.0f, 0.0f, 0.0f}};
    ASSERT_TRUE(rig_.Start(BuildRoad(r), 1, 0, 20, RigBody::kFull)) << rig_.why();
    InitHeartPickupWorks();
    SetGameTimer(1 << 20);
  }
  void TearDown() override {
    InitHeartPickupWorks();
    rig_.Stop();
    HeartFixture::TearDown();
  }
  CarRig rig_;
};

// While kind 18 runs the car goes at least the boost level x 2.7685494 units a frame, along its
// heading; under another kind the boost level moves nothing.
TEST_F(NitroFloor, TheBoostHoldsTheCarAtItsFloorSpeed) {
  constexpr float kFloor = 2.7685494f;
  rig_.Controls(0, 0, 0);
  rig_.Frames(5);  // settled on its wheels, standing
  ASSERT_LT(rig_.car().speed, 0.05f);
  const struct {
    HeartCalcMode kind;
    float level;
    bool floor;
  } cases[] = {{18, 0.25f, true}, {18, 0.5f, true}, {18, 1.0f, true}, {16, 1.0f, false}, {18, 0.0f, false}};
  for (const auto& c : cases) {
    SetNowHeartCalcModeForTest(c.kind);
    nos_work.boost_level = c.level;
    rig_.Frame();
    const tagEVWORK_CAR& car = rig_.car();
    const float moved = std::sqrt(car.move[0] * car.move[0] + car.move[1] * car.move[1] + car.move[2] * car.move[2]);
    if (c.floor) {
      EXPECT_GE(car.speed, c.level * kFloor) << c.level;
      EXPECT_NEAR(moved, car.speed, 1e-4f) << c.level;
      // Along the road (towards -z), not across it.
      EXPECT_LT(car.move[2], 0.0f);
      EXPECT_LT(std::fabs(car.move[0]), 0.01f * moved);
    } else {
      EXPECT_LT(car.speed, 0.25f * kFloor) << int(c.kind) << " " << c.level;
    }
    // Standing again for the next case.
    SetNowHeartCalcModeForTest(0);
    nos_work.boost_level = 0.0f;
    rig_.SetSpeed(0.0f);
    rig_.Frames(2);
    ASSERT_LT(rig_.car().speed, 0.05f);
  }
}

}  // namespace
