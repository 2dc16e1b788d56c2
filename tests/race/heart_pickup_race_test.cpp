// The ring and coin quests in the headless race, heart mode on a writer-made road whose stage
// places are content 18 of course set 0 (plain script 3: rings 100 to 150 on ring-size row 1 with
// target 20, then coins 245 to 350 with target 50). The quest-object file "oso_qt_lasv.gz" is
// written by the object-table writer: a line of rings and a line of coins and big coins down the
// middle of the road, where the input-script car drives, and a few of each off its line. The
// rings, coins and big coins the quests count, their points every frame and the ranks and hearts
// their finishes book follow from the pickups' states in the frame trace. On the headless server
// the first ring stands at its sized scale where its record puts it, and once the car has driven
// through the coins the taken ones are gone while the missed ones still show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "car/car_work.h"
#include "core/build_settings.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/oso.h"
#include "course/testing.h"
#include "race/race.h"
#include "tests/race/content_course.h"
#include "testsupport/coli_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/oso_writer.h"
#include "testsupport/race_harness.h"

namespace {

constexpr float kUnit = 4.0f;       // world units a course length; the road runs towards -z
// The car keeps to x = 0; the rings and coins off its line stand at these x.
constexpr float kRingOffLine = -9.0f;
constexpr float kCoinOffLine = -6.0f;
constexpr uint32_t kRingSize = 4;   // the rings' size value: scale 0.374 x 4 on row 1
constexpr float kRingScale = 0.374f * float(kRingSize);
constexpr int kRingQuest = 16, kCoinQuest = 15, kNoQuest = 3;

// The middle of course length `len` on the straight road.
float Mid(int len) { return -kUnit * float(len) - 2.0f; }

// What the quest-object file holds, record k on course object event 33 + k.
struct Placed {
  testsupport::OsoRecordDesc record;
  bool on_line;  // in the car's path
};

std::vector<Placed> QuestObjects() {
  std::vector<Placed> v;
  for (int len = 110; len <= 130; len += 5) v.push_back({testsupport::QuestRingRecord(0.0f, 0.0f, Mid(len), kRingSize), true});
  v.push_back({testsupport::QuestRingRecord(kRingOffLine, 0.0f, Mid(122), kRingSize), false});
  for (int len = 250; len <= 290; len += 2) v.push_back({testsupport::QuestCoinRecord(0.0f, 0.0f, Mid(len)), true});
  for (int len : {261, 281}) v.push_back({testsupport::QuestCoinRecord(0.0f, 0.0f, Mid(len), true), true});
  for (int len : {262, 272, 284}) v.push_back({testsupport::QuestCoinRecord(kCoinOffLine, 0.0f, Mid(len)), false});
  v.push_back({testsupport::QuestCoinRecord(kCoinOffLine, 0.0f, Mid(276), true), false});
  return v;
}

class HeartPickupRace : public testing::Test {
 protected:
  void SetUp() override { SetGameVer(0); }
  void TearDown() override {
    race_.Stop();
    SetStageUniqueForTest(nullptr, 0);
    testsupport::ResetGameForTest();
  }
  // Moves the car ahead to course length `len` (straight road).
  void SkipTo(int len) {
    const int c = race_.car().place.cslen;
    race_.MoveCar(0.0f, -kUnit * float(len - c));
  }
  // The picture on screen, kept under $RACER_KEEP_PICTURES (else in the race's folder).
  void Keep(const std::string& name) {
    const char* keep = std::getenv("RACER_KEEP_PICTURES");
    const std::string dir = keep && *keep ? std::string(keep) : race_.dir();
    testsupport::WritePPM(dir + "/" + name, testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight), kScreenWidth,
                          kScreenHeight);
  }
  // The colour at a world point under the camera, false when it is not on screen.
  bool ColourAt(const _D3DVECTOR3& p, testsupport::Rgb* c) const {
    int x = 0, y = 0;
    if (!race_.Project(p, &x, &y) || x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return false;
    *c = race_.Pixel(x, y);
    return true;
  }
  // Whether any pixel within 2 of a world point's place on screen passes `is` (a far coin seen
  // edge-on is narrower than a pixel); false also when the point is off screen.
  template <typename Is>
  bool AnyNear(const _D3DVECTOR3& p, Is is, bool* on_screen) const {
    int x = 0, y = 0;
    *on_screen = race_.Project(p, &x, &y) && x >= 2 && y >= 2 && x < kScreenWidth - 2 && y < kScreenHeight - 2;
    if (!*on_screen) return false;
    const std::vector<uint8_t> px = testsupport::ReadPixels(x - 2, y - 2, 5, 5);
    for (size_t i = 0; i + 3 < px.size(); i += 4)
      if (is(testsupport::Rgb{px[i], px[i + 1], px[i + 2]})) return true;
    return false;
  }

  testsupport::RaceHarness race_;
};

bool Green(const testsupport::Rgb& c) { return c.g > 150 && c.g > c.r + 60 && c.g > c.b + 60; }
bool Gold(const testsupport::Rgb& c) { return c.r > 170 && c.g > 110 && c.b < 110 && c.r > c.b + 100; }

// A quest's counts as the trace gives them, and its finish as the frame showed it.
struct QuestTrace {
  int rings = 0, coins = 0, big_coins = 0;
  int32_t points = 0;    // the shown points of its last running frame
  int32_t booked = -1;   // hearts the finish added
};

TEST_F(HeartPickupRace, RingsAndCoinsOfPlainScriptThreeCountAndBookWhatTheTraceGives) {
  RACER_REQUIRE_GL();
  const std::vector<Placed> placed = QuestObjects();
  std::vector<testsupport::OsoRecordDesc> records;
  for (const Placed& p : placed) records.push_back(p.record);

  testsupport::RaceSetup s = StraightHeartSetup(1600.0f, 18);
  s.camera = true;
  s.pictures = true;
  s.objects = testsupport::OsoTableBytes(records);
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  // The table went in under the quest-object file's name, as the race start loads it.
  ASSERT_STREQ(getQuestOsoFileName(0), "oso_qt_lasv.gz");
  ASSERT_TRUE(std::ifstream(race_.dir() + "/data/oso_qt_lasv.gz").good());
  ASSERT_EQ(GetOsoTableRecordCount(0), int32_t(placed.size()));
  EventOpen(EV_NAVI_PUB, 20);  // the head-up display runs the heart system
  race_.Frame();
  ASSERT_EQ(CheckEventOpen(EV_NAVI_PUB), 2);
  ASSERT_EQ(GetLevelQuestTable(0), 3);

  const int32_t one = GetOneHeartPoint();
  QuestTrace ring, coin;
  std::vector<bool> taken(placed.size(), false);
  bool ring_shot = false;
  // One frame, and what it left behind: the pickups that reported a take, checked against the
  // quest that ran.
  auto frame = [&] {
    const HeartCalcMode before = quest_work.calc_mode;
    const int32_t value0 = GetTrueHeartValue();
    race_.Frame();
    const HeartCalcMode ran = quest_work.calc_mode == kNoQuest ? before : quest_work.calc_mode;
    for (size_t k = 0; k < placed.size(); ++k) {
      const int32_t ev = EV_CS_OSO01 + int32_t(k);
      if (CheckEventOpen(ev) != 2) continue;
      const auto* h = static_cast<const tagOsoWork*>(GetEventWork(ev));
      if (h->info == 11) {
        const auto* r = static_cast<const tagOsoRingWork*>(GetEventWork(ev));
        if (r->hit == 3) {
          EXPECT_FALSE(taken[k]) << "ring " << k << " reported twice";
          taken[k] = true;
          if (ran == kRingQuest) ++ring.rings;
        }
      } else {
        const auto* c = static_cast<const tagOsoPickupWork*>(GetEventWork(ev));
        if (c->hit == 1 && c->hit_car == EV_CAR01) {
          EXPECT_FALSE(taken[k]) << "coin " << k << " reported twice";
          taken[k] = true;
          if (ran == kCoinQuest) ++(h->info == 57 ? coin.big_coins : coin.coins);
        }
      }
    }
    if (ran == kRingQuest) {
      if (quest_work.calc_mode == kRingQuest) {
        EXPECT_EQ(get_work.got, ring.rings);
        EXPECT_EQ(disp_temp_heart_point, int32_t(float(ring.rings) * 40000.0f) - quest_work.lost_heart);
        ring.points = disp_temp_heart_point;
      } else {
        ring.booked = GetTrueHeartValue() - value0;
      }
    }
    if (ran == kCoinQuest) {
      if (quest_work.calc_mode == kCoinQuest) {
        EXPECT_EQ(coin_work.coins, coin.coins);
        EXPECT_EQ(coin_work.big_coins, coin.big_coins);
        EXPECT_EQ(disp_temp_heart_point, int32_t(float(coin.coins + coin.big_coins) * 16000.0f) - quest_work.lost_heart);
        coin.points = disp_temp_heart_point;
      } else {
        coin.booked = GetTrueHeartValue() - value0;
      }
    }
  };

  // Up to speed, through the ring quest's rows at 60 (the rings sized), then the quest.
  for (int f = 0; f < 180; ++f) frame();
  SkipTo(56);
  while (race_.car().place.cslen < 66) frame();
  ASSERT_NE(quest_work.start_line, nullptr);
  SkipTo(97);
  while (quest_work.quest_index < 1 && race_.car().place.cslen < 160) {
    const int len = race_.car().place.cslen;
    if (!ring_shot && quest_work.calc_mode == kRingQuest && len >= 103) {
      // The first ring, 7 lengths ahead: green at its posts and bar as its scale puts them, and
      // nothing green just outside them (the rings behind it show smaller, inside it).
      ring_shot = true;
      Keep("pickup_race_first_ring.ppm");
      const auto* r = static_cast<const tagOsoRingWork*>(GetEventWork(EV_CS_OSO01));
      ASSERT_NE(r, nullptr);
      EXPECT_NEAR(r->head.scale, kRingScale, 1e-4f);
      const _D3DVECTOR3 at = r->head.pos;
      EXPECT_NEAR(at.x, 0.0f, 1e-3f);
      EXPECT_NEAR(at.z, Mid(110), 1e-3f);
      const float h = 3.0f * kRingScale;
      testsupport::Rgb c{};
      for (float side : {-1.0f, 1.0f}) {
        ASSERT_TRUE(ColourAt({at.x + side * h, at.y + 0.5f * h, at.z}, &c));
        EXPECT_TRUE(Green(c)) << "post " << side << ": " << c.r << "," << c.g << "," << c.b;
        ASSERT_TRUE(ColourAt({at.x + side * (h + 0.8f), at.y + 0.5f * h, at.z}, &c));
        EXPECT_FALSE(Green(c)) << "outside post " << side << ": " << c.r << "," << c.g << "," << c.b;
      }
      ASSERT_TRUE(ColourAt({at.x + 0.5f * h, at.y + h, at.z}, &c));
      EXPECT_TRUE(Green(c)) << "bar: " << c.r << "," << c.g << "," << c.b;
      // Its gate spans the sized width.
      EXPECT_NEAR(std::fabs(r->gate[0] - r->gate[2]), 2.0f * h, 1e-3f);
    }
    frame();
    if (len > 133 && len < 145) SkipTo(146);  // no rings past 130
  }
  ASSERT_TRUE(ring_shot);
  ASSERT_EQ(quest_work.quest_index, 1) << "the ring quest ended";

  // The coin quest: through the coins, back to look at where they stood, then to its end.
  // The coins up to 285 in view: gold where each stands (1.2 above the road, a big one 1.0),
  // or not; answers how many of those on the car's line and off it were in view.
  auto look_at_coins = [&](bool on_line_gold, const char* what) {
    int on = 0, off = 0;
    for (size_t k = 0; k < placed.size(); ++k) {
      const testsupport::OsoRecordDesc& rec = placed[k].record;
      if ((rec.info != 10 && rec.info != 57) || rec.pos[2] < Mid(285)) continue;
      bool seen = false;
      const bool gold = AnyNear({rec.pos[0], rec.pos[1] + (rec.info == 57 ? 1.0f : 1.2f), rec.pos[2]}, Gold, &seen);
      if (!seen) continue;
      EXPECT_EQ(gold, placed[k].on_line ? on_line_gold : true) << what << " coin " << k;
      ++(placed[k].on_line ? on : off);
    }
    return std::make_pair(on, off);
  };
  SkipTo(240);
  for (int f = 0; f < 12; ++f) frame();  // the camera settles behind the car
  Keep("pickup_race_coins_ahead.ppm");
  EXPECT_GE(look_at_coins(true, "ahead").first, 10);
  while (race_.car().place.cslen < 294) frame();
  ASSERT_EQ(quest_work.calc_mode, kCoinQuest);
  race_.MoveCar(0.0f, kUnit * float(race_.car().place.cslen - 240));
  // The camera settles, and the last taken coins end their fly-up over the car.
  auto flying = [&] {
    for (size_t k = 0; k < placed.size(); ++k) {
      const int32_t ev = EV_CS_OSO01 + int32_t(k);
      if (placed[k].record.info == 11 || CheckEventOpen(ev) != 2) continue;
      if (static_cast<const tagOsoPickupWork*>(GetEventWork(ev))->available && placed[k].on_line) return true;
    }
    return false;
  };
  for (int f = 0; f < 12 || (flying() && f < 90); ++f) frame();
  ASSERT_FALSE(flying());
  Keep("pickup_race_coins_taken.ppm");
  const auto [gone, shown] = look_at_coins(false, "taken");
  EXPECT_GE(gone, 10);
  EXPECT_EQ(shown, 4);
  SkipTo(342);  // no coins past 290
  while (quest_work.quest_index < 2 && race_.car().place.cslen < 360) frame();
  ASSERT_EQ(quest_work.quest_index, 2) << "the coin quest ended";

  // Every pickup on the car's line was taken once, none off it.
  for (size_t k = 0; k < placed.size(); ++k) EXPECT_EQ(taken[k], placed[k].on_line) << "object " << k;
  EXPECT_EQ(ring.rings, 5);
  EXPECT_EQ(coin.coins, 21);
  EXPECT_EQ(coin.big_coins, 2);
  EXPECT_EQ(coin_work.coin_total, 24);  // every coin of the stretch, taken or not

  // The finishes: whole hearts of the points, the rank by them (below 7 here, where no bonus
  // applies); three quests on the stage and no grade bonus on place 0 book the value as it stands.
  const QuestSpecialRecord& rec = quest_special_record[0];
  {
    const int32_t p = ring.rings * 40000, h = p / 10000, r = GetRankByHeartNumCVT(h);
    EXPECT_EQ(ring.points, p);
    ASSERT_LT(r, 7);
    EXPECT_EQ(rec.rank[0], r);
    EXPECT_EQ(rec.heart[0], p / 10000);
    EXPECT_EQ(ring.booked, rec.heart[0] * one);
  }
  {
    const int32_t p = (coin.coins + coin.big_coins) * 16000, h = p / 10000, r = GetRankByHeartNumCVT(h);
    EXPECT_EQ(coin.points, p);
    ASSERT_LT(r, 7);
    EXPECT_EQ(rec.rank[1], r);
    EXPECT_EQ(rec.heart[1], h);
    EXPECT_EQ(coin.booked, rec.heart[1] * one);
  }
}

}  // namespace
