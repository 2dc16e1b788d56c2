// The traffic's speed and lane rules in the headless race: the short course split into its forks'
// halves, the main game, lanes 0 and 5 of every stage closed from course length 60, and the
// player's stand-in at 300 km/h for 90 seconds, crossing to another lane every 4 seconds. No
// traffic car leaves the road, no lane change ends on a closed lane, a car just ahead in the
// player's lane slows below the player or makes way, and the contacts between traffic cars are
// counted (the figure is printed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "car/coli.h"
#include "core/event.h"
#include "course/course.h"
#include "race/race.h"
#include "race/testing.h"
#include "testsupport/game_reset.h"
#include "testsupport/race_harness.h"
#include "testsupport/traffic_writer.h"
#include "traffic/traffic.h"

namespace {

constexpr float kLength = 800.0f;  // 200 course lengths a road
constexpr int kFrames = 5418;      // 90 seconds
constexpr float kKmh = 300.0f;
constexpr uint8_t kClosed = 0x21;  // lanes 0 and 5
constexpr int16_t kClosedFrom = 60;

class TrafficRulesRace : public testing::Test {
 protected:
  void TearDown() override {
    race_.Stop();
    SetBranchRecordForTest(2);
    testsupport::ResetGameForTest();
  }
  testsupport::RaceHarness race_;
};

TEST_F(TrafficRulesRace, NinetySecondsAt300KmhAcrossLanesKeepTrafficOnTheRoadOffClosedLanesAndOutOfThePlayersWay) {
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
  int go_frame = 0;
  static const int8_t kLanes[] = {1, 3, 4, 2, 1, 4, 3, 2};
  // Lanes 0 to 2 lead onto the branch's left fork, the one taken: those from 140 on.
  s.stand_in.lane_at = [&go, &go_frame](int f) {
    const OnRoadPlace& at = evwork_car[0].place;
    const int8_t lane = go ? kLanes[((f - go_frame) / 241) % 8] : int8_t(1);
    return at.cslen >= 140 ? std::min<int8_t>(lane, 2) : lane;
  };
  const std::vector<uint8_t> percent =
      testsupport::ClosedLaneRoadFixture(6, 200, kClosed, kClosedFrom).percent;
  for (int32_t content : testsupport::kShortCourseContent)
    if (const char* name = cs_info_tbl[content]->percent_table) s.files[std::string("data/") + name] = percent;
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  SetBranchRecordForTest(0);
  testsupport::RoadLoads loads;
  loads.Begin();
  int frame_no = 0;
  auto frame = [&] {
    race_.Frame(loads);
    ++frame_no;
  };
  for (int f = 0; f < 5000 && loads.FirstBranchPending(); ++f) frame();
  ASSERT_GT(GetOthCar2SampleCount(1, 0), 0) << "the first branch's lanes";
  tagEVWORK_CAR& pl = race_.car();
  pl.traffic_bytes[kTrafficBytePassed] = 0;
  go = true;
  go_frame = frame_no;
  race_.TraceTraffic(true);

  struct Last {
    int frame;
    OnRoadPlace place;
    uint8_t ai_flags2;
  };
  std::map<int32_t, Last> last;
  std::map<int32_t, int> blocking;  // frames in a row a car sat just ahead in the player's lane, faster
  int changes_ended = 0, closed_ends = 0, off_road = 0, longest_block = 0, player_lanes_seen = 0;
  uint32_t lanes_seen = 0;
  std::map<std::pair<int32_t, int32_t>, int> contacts;  // traffic pairs touching: frames
  size_t read = 0;
  for (int f = 0; f < kFrames; ++f) {
    frame();
    lanes_seen |= pl.place.road == 0 && pl.lane_hint >= 0 ? 1u << pl.lane_hint : 0u;
    const std::vector<testsupport::TrafficTrace>& traces = race_.traces();
    for (; read < traces.size(); ++read) {
      const testsupport::TrafficTrace& t = traces[read];
      // Every running car on the road.
      if (t.lane_hint < 0 || t.ofs_left <= 0.0f || t.ofs_right >= 0.0f) {
        ++off_road;
        ADD_FAILURE() << "event " << t.event << " off the road, frame " << t.frame << " road " << t.place.road
                      << " at " << t.place.cslen << " lane " << int(t.place.lane);
      }
      // A change that ended this frame: the lane moved by one while a direction bit was set.
      auto it = last.find(t.event);
      if (it != last.end() && it->second.frame == t.frame - 1 && it->second.place.road == t.place.road &&
          (it->second.ai_flags2 & (kOthAi2ToLeft | kOthAi2ToRight)) &&
          !(t.ai_flags2 & (kOthAi2ToLeft | kOthAi2ToRight)) && t.place.lane != it->second.place.lane) {
        ++changes_ended;
        const tagOthcarPercentTable* pct = GetOthcarPercentTbl(&t.place);
        if (t.place.road == 0 && ((pct->closed_lanes >> t.place.lane) & 1u)) {
          ++closed_ends;
          ADD_FAILURE() << "event " << t.event << " ended a change on closed lane " << int(t.place.lane) << " at "
                        << t.place.cslen << ", frame " << t.frame;
        }
      }
      last[t.event] = Last{t.frame, t.place, t.ai_flags2};
      // Just ahead in the player's lane, and faster than it.
      const int32_t d = othcarCalcCsLenDiff(&t.place, &pl.place);
      const bool in_lane = int(std::fabs(t.ofs_left - pl.ofs_left) * 0.25f) == 0;
      int& b = blocking[t.event];
      b = (d >= 0 && d <= 3 && in_lane && t.speed > pl.speed) ? b + 1 : 0;
      if (b > longest_block) longest_block = b;
      // Contacts between two traffic cars.
      if ((t.coli_flags & 1u) && t.partner >= 13 && t.partner <= EV_CAR24) {
        ++contacts[{std::min(t.event, t.partner), std::max(t.event, t.partner)}];
      }
    }
    if (HasFailure()) break;
  }
  player_lanes_seen = __builtin_popcount(lanes_seen);
  int contact_frames = 0;
  for (const auto& c : contacts) contact_frames += c.second;
  std::printf("traffic rules race: %d lane changes ended, %zu traffic pairs touched (%d car-frames), "
              "%d cars passed, longest block %d frames\n",
              changes_ended, contacts.size(), contact_frames, int(pl.traffic_bytes[kTrafficBytePassed]), longest_block);
  RecordProperty("lane_changes_ended", changes_ended);
  RecordProperty("traffic_pairs_touching", int(contacts.size()));
  EXPECT_EQ(off_road, 0);
  EXPECT_EQ(closed_ends, 0);
  EXPECT_GT(changes_ended, 0) << "lanes are changed";
  EXPECT_GE(player_lanes_seen, 4) << "the player crossed the road";
  // A car just ahead in the player's lane slows below it or makes way within two seconds.
  EXPECT_LT(longest_block, 120);
  // Near the player a car runs up to 93 to 97 per cent of its speed but never below its cruise
  // speed (290 km/h for cars): at 300 km/h the player gains only slowly.
  EXPECT_GT(pl.traffic_bytes[kTrafficBytePassed], 0) << "the player passes the traffic";
}

}  // namespace
