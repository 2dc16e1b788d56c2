// The traffic manager fills the road in the headless race: the short course split into its forks'
// halves, the main game, the player's stand-in at 340 km/h for a minute. New cars appear 50
// course lengths ahead (35 on the branch's middle stretch), the percent rule never exceeds its
// cap, cars out of range leave at once and free their events, and the player's passed count
// follows the overtakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "car/car.h"
#include "car/coli.h"
#include "core/event.h"
#include "course/course.h"
#include "pending/pending_test.h"
#include "race/race.h"
#include "testsupport/race_harness.h"
#include "traffic/traffic.h"

namespace {

constexpr float kLength = 800.0f;  // 200 course lengths a road
constexpr int kFrames = 3612;      // a minute
constexpr float kKmh = 340.0f;  // above the cruise speeds of the traffic (up to 310 km/h)

class TrafficFill : public testing::Test {
 protected:
  void TearDown() override {
    race_.Stop();
    SetBranchRecordForTest(2);
    pending::ResetForTest();
  }
  testsupport::RaceHarness race_;
};

TEST_F(TrafficFill, TrafficFillsTheRoadAheadOfThePlayerAndLeavesBehindIt) {
  testsupport::RaceSetup s;
  s.short_course = true;
  s.short_course_length = kLength;
  s.short_course_forks = true;
  s.game_mode = 1;
  s.stand_in.on = true;
  s.stand_in.lane = 1;
  s.stand_in.cslen = 2;
  bool go = false;
  s.stand_in.kmh = [&go](int) { return go ? kKmh : 0.0f; };
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  SetBranchRecordForTest(0);
  // The referee's part: the next branch once the player is on a stage, the next stage once it is
  // on the branch, each asked until its machine starts.
  testsupport::RoadLoads loads;
  loads.Begin();
  auto frame = [&] { race_.Frame(loads); };
  for (int f = 0; f < 5000 && loads.FirstBranchPending(); ++f) frame();
  ASSERT_GT(GetOthCar2SampleCount(1, 0), 0) << "the first branch's lanes";
  tagEVWORK_CAR& pl = race_.car();
  pl.traffic_bytes[kTrafficBytePassed] = 0;
  go = true;

  int appeared = 0, appeared_on_stretch = 0, removed = 0, overtakes = 0;
  // The removal's view, just before the manager runs (its car pass moves cars after the removal):
  // frames in a row each running car was out of its range.
  std::map<int32_t, int> outside;
  int frame_no = 0;
  OnRoadPlace player_before{};  // the player's place as the manager sees it
  race_.SetBeforeTraffic([&] {
    player_before = pl.place;
    for (int32_t ev = 13; ev <= EV_CAR24; ++ev) {
      const tagEVWORK_CAR& car = evwork_car[ev - EV_CAR01];
      if (CheckEventOpen(ev) != 2) {
        outside.erase(ev);
        continue;
      }
      const int32_t d = othcarCalcCsLenDiff(&car.place, &pl.place);
      const int32_t lo = (car.flags & 0x20) ? -4 : -2;
      if (d < lo || d > 60) {
        EXPECT_LE(++outside[ev], 1) << "event " << ev << " frame " << frame_no << " at " << d;
      } else {
        outside.erase(ev);
      }
    }
  });
  std::vector<OnRoadPlace> player_places;
  std::map<int32_t, OnRoadPlace> last_place;  // of each running car, the frame before
  std::map<int32_t, bool> ahead;              // each car ahead of the player or passed
  uint32_t roads_seen = 0;
  for (int f = 0; f < kFrames; ++f) {
    frame_no = f;
    std::vector<bool> was_open(33, false);
    for (int32_t ev = 13; ev <= EV_CAR24; ++ev) was_open[size_t(ev)] = CheckEventOpen(ev) != 0;
    frame();
    roads_seen |= 1u << pl.place.road;
    const int32_t max_branch = GetMaxCsLen(1);
    for (int32_t ev = 13; ev <= EV_CAR24; ++ev) {
      const tagEVWORK_CAR& car = evwork_car[ev - EV_CAR01];
      const int32_t state = CheckEventOpen(ev);
      if (state == 1) {
        // New this frame (in a slot freed this frame, or free before): the step ahead of the player.
        if (was_open[size_t(ev)]) ++removed;
        ++appeared;
        ahead[ev] = true;
        const OnRoadPlace& at = player_before;
        const bool stretch = at.road == 1 && at.cslen >= 120 && at.cslen <= max_branch - 15;
        appeared_on_stretch += stretch;
        EXPECT_EQ(othcarCalcCsLenDiff(&car.place, &at), stretch ? 35 : 50)
            << "frame " << f << " player " << at.road << "/" << at.cslen;
        // The percent rule's cap: the traffic counted this frame stays below it.
        const tagOthcarPercentTable* pct = GetOthcarPercentTbl(&at);
        const int32_t cap = std::min<int32_t>(pct->traffic_max, 20);
        EXPECT_LT(othcar_appear.traffic_count, std::max(cap, 1)) << "frame " << f;
      }
      if (was_open[size_t(ev)] && state == 0) ++removed;
      if (state != 2) {
        last_place.erase(ev);
        continue;
      }
      // Overtakes of the traffic events the pass counter looks at (13 to 28).
      if (ev <= 28 && last_place.count(ev) && !player_places.empty()) {
        const int32_t now = othcarCalcCsLenDiff(&pl.place, &car.place);
        const int32_t before = othcarCalcCsLenDiff(&player_places.back(), &last_place[ev]);
        // Before a fork's end only a car on the player's own fork is passed.
        const bool fork_end = pl.place.road == 1 && pl.place.cslen > 60 && pl.place.cslen <= max_branch - 5;
        const bool own_fork = (pl.place.path_id == 100 || pl.place.path_id == 101) && car.place.path_id == pl.place.path_id;
        // A car counts once a pass: it is ahead until passed, and ahead again when it overtakes.
        bool& is_ahead = ahead[ev];
        if (is_ahead && before <= 0 && now > 0 && (!fork_end || own_fork)) {
          ++overtakes;
          is_ahead = false;
        } else if (!is_ahead && before >= 0 && now < 0) {
          --overtakes;
          is_ahead = true;
        }
      }
      last_place[ev] = car.place;
    }
    player_places.push_back(pl.place);
    if (HasFailure()) break;
  }
  EXPECT_EQ(roads_seen, 3u) << "the player drove the course and the branch";
  EXPECT_GT(appeared, 20) << "more cars than slots over the minute";
  EXPECT_GT(appeared_on_stretch, 0);
  EXPECT_GT(removed, appeared - 21);
  // No slot leaks: every traffic event either runs or is free again.
  for (int32_t ev = 13; ev <= EV_CAR24; ++ev) {
    const tagEVWORK_CAR& car = evwork_car[ev - EV_CAR01];
    if (CheckEventOpen(ev) == 0) {
      EXPECT_EQ(car.othcar_ctrl.ai_flags & kOthAiVanish, 0) << ev;
      EXPECT_EQ(car.othcar_ctrl.ai_flags2 & kOthAi2LinkPending, 0) << ev;
    }
  }
  EXPECT_EQ(pl.traffic_bytes[kTrafficBytePassed], std::max(0, overtakes));
  EXPECT_GT(overtakes, 0);
}

}  // namespace
