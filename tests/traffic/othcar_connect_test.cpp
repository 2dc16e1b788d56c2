// The heart mode's links between cars and the hearts cars carry: when links form and go, what they
// leave in the cars, their levels, and the handing out of heart records, over test-double cars.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "car/car.h"
#include "core/event.h"
#include "core/mode.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/dx_matrix.h"
#include "testsupport/car_doubles.h"
#include "testsupport/game_reset.h"
#include "traffic/traffic.h"

namespace {

constexpr int32_t kNone = 401;
constexpr uint8_t kInView = 1u << 7;
constexpr uint8_t kLinkA = 1u << 7;    // second AI flags
constexpr uint8_t kCut = 1u << 0;      // third AI flags
constexpr uint8_t kHearts = 1u << 1;   // third AI flags

class CarLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetGameForTest();
    InitEventControl();
    doubles_.Attach(false);
    SetNowHeartCalcModeForTest(9);
    stretch_ = QuestCommand{0, 1000, 9, 0, 0};
    quest_work.command = &stretch_;
    InitConnectBetweenCars();
    InitAttachHeart();
    doubles_.Put(0, 1, 0.0f, 0.0f, 0, 0.0f, 10);
  }
  void TearDown() override {
    doubles_.Detach();
    InitEventControl();
    InitConnectBetweenCars();
    InitAttachHeart();
    testsupport::ResetGameForTest();
  }
  // A car in slot `slot` (event 9 + slot) at (x, z) on course length cslen.
  tagEVWORK_CAR& Put(int slot, float x, float z, int16_t cslen = 20, int kind = 13) {
    tagEVWORK_CAR& c = doubles_.Put(slot, kind, x, z, 0, 0.0f, cslen);
    c.info_b = GetOthcarInfoTable(kind)->body_layout;
    c.othcar_ctrl.ai_flags2 = c.othcar_ctrl.ai_flags3 = 0;
    return c;
  }
  // The chain of cars ahead of the player, nearest first.
  void Chain(std::initializer_list<int> slots) {
    tagEVWORK_CAR* prev = &evwork_car[0];
    for (int s : slots) {
      prev->lead_car = &evwork_car[s];
      prev = &evwork_car[s];
    }
    prev->lead_car = nullptr;
  }
  void Frame() {
    CalcCarDist();
    ConnectBetweenCars();
  }
  int Links() const {
    int n = 0;
    for (int i = 0; i < kConnectRecords; ++i) n += GetCbcTableAdr()[i].car_a != kNone;
    return n;
  }

  testsupport::CarDoubles doubles_;
  QuestCommand stretch_{};  // the running quest's row
};

TEST_F(CarLinks, ALinkFormsWithinReachAndStretchAndNamesCarB) {
  tagEVWORK_CAR& a = Put(1, 0.0f, -40.0f);
  tagEVWORK_CAR& b = Put(2, 3.0f, -100.0f);   // 60.07 from a
  Put(3, 0.0f, -200.0f);                      // 100 from b: no partner of anyone but too far
  Chain({1, 2, 3});
  Frame();
  ASSERT_EQ(Links(), 1);
  const tagConnectBetweenCars& r = GetCbcTableAdr()[0];
  EXPECT_EQ(r.car_a, a.event_id);
  EXPECT_EQ(r.car_b, b.event_id);
  EXPECT_TRUE(a.othcar_ctrl.ai_flags2 & kLinkA);
  EXPECT_FALSE(b.othcar_ctrl.ai_flags2 & kLinkA);
  EXPECT_NEAR(r.dist, std::sqrt(9.0f + 3600.0f), 1e-3f);
  EXPECT_FLOAT_EQ(r.pos_a.y, a.pos[1] + 1.0f);
  EXPECT_EQ(r.kind_level, 0);  // two ordinary cars
  EXPECT_EQ(r.dist_level, 0);
  EXPECT_NEAR(r.level, float(r.kind_level + r.dist_level + r.position_level) / 3.0f, 1e-6f);
  // Car B, next in the chain, is not linked back to A: the pair has one link.
  Frame();
  EXPECT_EQ(Links(), 1);
}

TEST_F(CarLinks, NoLinkOutsideTheStretchOrBeyond250FromThePlayer) {
  struct Case {
    const char* what;
    float z_a, z_b;
    int16_t len_a, len_b;
  } cases[] = {
      {"both beyond 250", -260.0f, -270.0f, 20, 20},
      {"A outside the stretch", -40.0f, -50.0f, 300, 20},
      {"B outside the stretch", -40.0f, -50.0f, 20, 300},
      {"B 81 away", -40.0f, -121.0f, 20, 20},
  };
  stretch_.end_len = 200;
  for (const Case& c : cases) {
    InitConnectBetweenCars();
    Put(1, 0.0f, c.z_a, c.len_a);
    Put(2, 0.0f, c.z_b, c.len_b);
    Chain({1, 2});
    Frame();
    EXPECT_EQ(Links(), 0) << c.what;
  }
}

TEST_F(CarLinks, LinkingAndFreeingLeaveTheInViewBitAsItWas) {
  for (uint8_t bit : {uint8_t(0), kInView}) {
    InitConnectBetweenCars();
    tagEVWORK_CAR& a = Put(1, 0.0f, -40.0f);
    tagEVWORK_CAR& b = Put(2, 0.0f, -60.0f);
    a.flags = uint8_t((a.flags & ~kInView) | bit);
    b.flags = uint8_t((b.flags & ~kInView) | bit);
    Chain({1, 2});
    Frame();
    ASSERT_EQ(Links(), 1);
    EXPECT_EQ(a.flags & kInView, bit);
    EXPECT_EQ(b.flags & kInView, bit);
    b.pos[2] = -200.0f;  // 160 apart
    Frame();
    EXPECT_EQ(Links(), 0);
    EXPECT_EQ(a.flags & kInView, bit);
    EXPECT_EQ(b.flags & kInView, bit);
  }
}

TEST_F(CarLinks, ALinkGoesTheFrameAfterItsCarsPart80AndMayFormAgain) {
  tagEVWORK_CAR& a = Put(1, 0.0f, -40.0f);
  tagEVWORK_CAR& b = Put(2, 0.0f, -60.0f);
  Chain({1, 2});
  Frame();
  ASSERT_EQ(Links(), 1);
  b.pos[2] = -120.0f;  // exactly 80: kept
  Frame();
  EXPECT_EQ(Links(), 1);
  b.pos[2] = -121.0f;
  // The upkeep reads the distance table of the frame before: one more frame.
  ConnectBetweenCars();
  EXPECT_EQ(Links(), 1);
  CalcCarDist();
  ConnectBetweenCars();
  // Freed, and formed again at once? Not within 80 any more: none.
  EXPECT_EQ(Links(), 0);
  EXPECT_FALSE(a.othcar_ctrl.ai_flags2 & kLinkA);
  b.pos[2] = -70.0f;
  Frame();
  EXPECT_EQ(Links(), 1);
}

TEST_F(CarLinks, ACutLinkNeverFormsAgainForItsCars) {
  tagEVWORK_CAR& a = Put(1, 0.0f, -40.0f);
  tagEVWORK_CAR& b = Put(2, 0.0f, -60.0f);
  Chain({1, 2});
  Frame();
  ASSERT_EQ(Links(), 1);
  DisonnectBetweenCars(0);
  EXPECT_EQ(Links(), 0);
  EXPECT_TRUE(a.othcar_ctrl.ai_flags3 & kCut);
  EXPECT_TRUE(b.othcar_ctrl.ai_flags3 & kCut);
  EXPECT_FALSE(a.othcar_ctrl.ai_flags2 & kLinkA);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(Links(), 0);
  // A third car comes near: it may link, but not with either cut car.
  tagEVWORK_CAR& c = Put(3, 2.0f, -50.0f);
  Chain({1, 3, 2});
  Frame();
  EXPECT_EQ(Links(), 0);
  (void)c;
}

TEST_F(CarLinks, DisconnectingALinkPastTheTableDoesNothing) {
  Put(1, 0.0f, -40.0f);
  Put(2, 0.0f, -60.0f);
  Chain({1, 2});
  Frame();
  for (unsigned n : {10u, 11u, 200u, 255u}) DisonnectBetweenCars(static_cast<unsigned char>(n));
  EXPECT_EQ(Links(), 1);
}

TEST_F(CarLinks, OutsideTheLinkQuestLinksAreFreedAndNoneForm) {
  Put(1, 0.0f, -40.0f);
  Put(2, 0.0f, -60.0f);
  Chain({1, 2});
  Frame();
  ASSERT_EQ(Links(), 1);
  SetNowHeartCalcModeForTest(11);
  Frame();
  EXPECT_EQ(Links(), 0);
}

TEST_F(CarLinks, TheLinkLevelMovesAtMostATenthAFrame) {
  tagEVWORK_CAR& a = Put(1, 0.0f, -40.0f, 20, 19);  // truck with trailer
  tagEVWORK_CAR& b = Put(2, 0.0f, -70.0f, 20, 19);
  Chain({1, 2});
  Frame();
  ASSERT_EQ(Links(), 1);
  tagConnectBetweenCars& r = GetCbcTableAdr()[0];
  EXPECT_EQ(r.kind_level, 6);
  const float start = r.level;
  // Closer: the distance level climbs to 6, the target by 2.
  b.pos[2] = -42.0f;
  float last = start;
  for (int i = 0; i < 30; ++i) {
    Frame();
    EXPECT_LE(r.level - last, 0.1f + 1e-5f);
    last = r.level;
  }
  EXPECT_NEAR(r.level, float(r.kind_level + r.dist_level + r.position_level) / 3.0f, 1e-5f);
  EXPECT_GT(r.level, start + 1.0f);
  (void)a;
}

TEST_F(CarLinks, DistanceAndPositionLevelsChangeAtTheirThresholds) {
  struct D {
    float d;
    int level;
  } dists[] = {{0.0f, 6},  {4.0f, 6},  {4.01f, 5}, {6.4f, 5},  {6.41f, 4}, {8.8f, 4}, {8.81f, 3},
               {11.2f, 3}, {11.3f, 2}, {13.6f, 2}, {13.7f, 1}, {16.0f, 1}, {16.01f, 0}, {80.0f, 0}};
  for (const D& c : dists) EXPECT_EQ(GetCbcDistLevel(c.d), c.level) << c.d;

  tagEVWORK_CAR& pl = evwork_car[0];
  pl.travel_yaw = 0;
  struct P {
    float degrees;
    int level;
  } angles[] = {{0.0f, 6},   {7.4f, 6},   {7.6f, 5},   {14.9f, 5},  {15.1f, 4},  {22.4f, 4},
                {22.6f, 3},  {29.9f, 3},  {30.1f, 2},  {37.4f, 2},  {37.6f, 1},  {44.9f, 1},
                {45.1f, 0},  {90.0f, 0},  {-30.1f, 2}, {170.0f, 5}, {-179.0f, 6}};
  for (const P& c : angles) {
    _D3DVECTOR3 a{0.0f, c.degrees * 3.14159265f / 180.0f, 0.0f};
    EXPECT_EQ(GetCbcPositionLevel(&pl, &a), c.level) << c.degrees;
  }
  // The player's heading counts, not the link's alone.
  pl.travel_yaw = 16384;  // a quarter turn
  _D3DVECTOR3 a{0.0f, 3.14159265f / 2.0f, 0.0f};
  EXPECT_EQ(GetCbcPositionLevel(&pl, &a), 6);
}

TEST_F(CarLinks, HeartRecordsAreHandedOutUntil32AreInUseSearchingOnFromTheLast) {
  tagAttachHeart* table = GetQuestAttachHeartTbl();
  // From the start the search begins after record 0 and wraps round to it last.
  for (int i = 1; i <= kAttachHeartRecords; ++i) {
    tagAttachHeart* h = get_attach_heart_work();
    ASSERT_EQ(h, &table[i % kAttachHeartRecords]) << i;
    h->event = EV_CAR01;  // the player's car runs: kept by the upkeep
    h->present[0] = 1;
  }
  EXPECT_EQ(get_attach_heart_work(), nullptr);
  // Records 20 and 5 belong to cars that no longer run: the upkeep frees them.
  table[20].event = 30;
  table[5].event = 31;
  SetNowHeartCalcModeForTest(11);
  AttachHeart();
  EXPECT_EQ(table[5].event, kNone);
  EXPECT_EQ(table[20].event, kNone);
  // The search goes on after the last record found (0): 5, then 20, then none.
  EXPECT_EQ(get_attach_heart_work(), &table[5]);
  table[5].event = EV_CAR01;
  EXPECT_EQ(get_attach_heart_work(), &table[20]);
  table[20].event = EV_CAR01;
  EXPECT_EQ(get_attach_heart_work(), nullptr);
}

TEST_F(CarLinks, EveryRunningCarGetsTwoHeartsUntilTheRecordsRunOut) {
  SetNowHeartCalcModeForTest(11);
  tagEVWORK_CAR& a = Put(1, 0.0f, -40.0f);
  mxGetUnitMatrix(&a.disp_matrix);
  a.disp_matrix._41 = 5.0f;  // at x 5
  AttachHeart();
  EXPECT_TRUE(a.othcar_ctrl.ai_flags3 & kHearts);
  const tagAttachHeart* h = nullptr;
  for (int i = 0; i < kAttachHeartRecords; ++i)
    if (GetQuestAttachHeartTbl()[i].event == a.event_id) h = &GetQuestAttachHeartTbl()[i];
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->present[0], 1);
  EXPECT_EQ(h->present[1], 1);
  EXPECT_FLOAT_EQ(h->world[0].x, 7.6f);
  EXPECT_FLOAT_EQ(h->world[1].x, 2.4f);
  EXPECT_FLOAT_EQ(h->world[0].y, 1.0f);
  // Both hearts taken: the record is freed, the car keeps its hearts bit (none again).
  tagAttachHeart* w = const_cast<tagAttachHeart*>(h);
  w->present[0] = w->present[1] = 0;
  AttachHeart();
  EXPECT_EQ(h->event, kNone);
  AttachHeart();
  int held = 0;
  for (int i = 0; i < kAttachHeartRecords; ++i) held += GetQuestAttachHeartTbl()[i].event == a.event_id;
  EXPECT_EQ(held, 0);
}

TEST_F(CarLinks, WithEveryRecordInUseANewCarWaitsForOne) {
  SetNowHeartCalcModeForTest(11);
  tagAttachHeart* table = GetQuestAttachHeartTbl();
  // 32 records held by the player's car (it runs), then a traffic car appears.
  for (int i = 0; i < kAttachHeartRecords; ++i) {
    tagAttachHeart* h = get_attach_heart_work();
    ASSERT_NE(h, nullptr);
    h->event = EV_CAR01;
    h->present[0] = 1;
  }
  tagEVWORK_CAR& a = Put(1, 0.0f, -40.0f);
  AttachHeart();
  EXPECT_FALSE(a.othcar_ctrl.ai_flags3 & kHearts);
  table[7].present[0] = 0;  // its heart taken: freed by the upkeep
  AttachHeart();
  AttachHeart();
  EXPECT_TRUE(a.othcar_ctrl.ai_flags3 & kHearts);
  EXPECT_EQ(table[7].event, a.event_id);
}

}  // namespace
