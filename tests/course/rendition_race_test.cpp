// A branch rendition in the headless race on the short course: the player's stand-in drives a stage
// cleanly into its branch; the rendition is graded there, its models load while the next stage
// streams in, its object appears beside the car at its course length, its sounds play on their
// frames, and it is gone once the car has left the branch.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/oso.h"
#include "pending/pending_test.h"
#include "race/race.h"
#include "render/xmtset.h"
#include "sound/sound.h"
#include "testsupport/race_harness.h"

namespace {

constexpr float kLength = 480.0f;  // 120 course lengths a road
constexpr float kKmh = 150.0f;
// A clean main race with no slipstream: grade 4, the waiter (one object from course length 100).
constexpr int32_t kRow = 11;

class RenditionRace : public testing::Test {
 protected:
  void TearDown() override {
    race_.Stop();
    SetBranchRecordForTest(2);
    SetGameMode(1);
    sound::ClearRecords();
    pending::ResetForTest();
  }
  testsupport::RaceHarness race_;
};

struct FrameLog {
  uint32_t road;
  int16_t cslen;
  int32_t stage, rend;  // the two machines' states after the frame
  bool models;          // the row's model set loaded
  bool object;          // its object's task running
  int32_t playing;      // AreaGetBranchRenditionType
  size_t sounds;        // codes played so far
  float gap;            // the object's distance from the car (-1 without it)
};

TEST_F(RenditionRace, ARenditionIsGradedLoadedShownHeardAndRemoved) {
  SetGameMode(1);
  testsupport::RaceSetup s;
  s.short_course = true;
  s.short_course_length = kLength;
  s.stand_in.on = true;
  s.stand_in.lane = 2;
  s.stand_in.cslen = 2;
  bool go = false;
  s.stand_in.kmh = [&go](int) { return go ? kKmh : 0.0f; };
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  SetBranchRecordForTest(0);
  // The referee's part: the next branch once the player is on a stage, the next stage once it is
  // on the branch, each asked until its machine starts.
  testsupport::RoadLoads loads;
  loads.Begin();
  std::vector<FrameLog> log;
  auto frame = [&] {
    tagEVWORK_CAR& pl = race_.car();
    pl.meter_kmh = float(pl.kmh);
    race_.Frame(loads);
    FrameLog f{};
    f.road = pl.place.road;
    f.cslen = pl.place.cslen;
    f.stage = loads.stage_state();
    f.rend = GetBranchRenditionLoadState();
    f.models = GetXmtLoadCondition(brd_tbl[kRow].model_set) == 1;
    f.object = CheckEventOpen(kOsoRendFirst) == 2;
    f.playing = AreaGetBranchRenditionType();
    f.sounds = sound::RequestedCodes().size();
    f.gap = -1.0f;
    if (f.object && GetEventWorkSize(kOsoRendFirst) >= sizeof(tagOsoWork)) {
      const auto* w = static_cast<const tagOsoWork*>(GetEventWork(kOsoRendFirst));
      f.gap = std::hypot(w->pos.x - pl.pos[0], w->pos.z - pl.pos[2]);
    }
    log.push_back(f);
  };
  // The player waits at the start until the first branch is in, then drives off.
  for (int f = 0; f < 5000 && loads.FirstBranchPending(); ++f) frame();
  ASSERT_EQ(GetBranchLoadState(), 18);
  go = true;
  log.clear();
  sound::ClearRecords();
  // Through the stage, the branch and into the next stage.
  bool left = false;
  for (int f = 0; f < 4000; ++f) {
    frame();
    const size_t n = log.size();
    if (n > 1 && log[n - 2].road != 0 && log[n - 1].road == 0) left = true;
    if (left && log.size() > 1 && !log.back().object && log.back().rend == 18 && f > 0) {
      for (int k = 0; k < 3; ++k) frame();
      break;
    }
  }
  ASSERT_TRUE(left) << "the car never left the branch";
  // The frames: on the branch from `enter` to `leave`.
  size_t enter = 0, leave = 0;
  for (size_t i = 1; i < log.size(); ++i) {
    if (!enter && log[i].road != 0 && log[i - 1].road == 0) enter = i;
    if (enter && !leave && log[i].road == 0 && log[i - 1].road != 0) leave = i;
  }
  ASSERT_GT(enter, 0u);
  ASSERT_GT(leave, enter);
  EXPECT_EQ(log[enter].rend, 1) << "graded as the car enters the branch";
  // The models load while the next stage streams: requested with the stage machine at 7 and in
  // before it goes on.
  size_t loaded = 0, past7 = 0;
  for (size_t i = enter; i < leave; ++i) {
    if (!loaded && log[i].models) loaded = i;
    if (!past7 && log[i].stage > 7 && log[i].stage < 18) past7 = i;
  }
  ASSERT_GT(loaded, 0u);
  ASSERT_GT(past7, 0u);
  EXPECT_LE(loaded, past7);
  // The object comes out once the car is past course length 100 of the branch, beside the car.
  size_t shown = 0;
  for (size_t i = enter; i < leave; ++i)
    if (log[i].object) {
      shown = i;
      break;
    }
  ASSERT_GT(shown, 0u);
  EXPECT_GT(log[shown - 1].cslen, brd_tbl[kRow].appear);
  EXPECT_LE(log[shown - 1].cslen, brd_tbl[kRow].appear + 2);
  EXPECT_GT(log[shown + 1].gap, 0.0f);
  EXPECT_LT(log[shown + 1].gap, 60.0f) << "the object appears near the car";
  EXPECT_EQ(log[shown + 1].playing, kRow);
  // Its sounds, frame by frame from its first placement.
  const std::vector<uint32_t>& codes = sound::RequestedCodes();
  std::vector<std::pair<size_t, uint32_t>> heard;
  for (size_t i = enter; i < log.size(); ++i) {
    const size_t before = log[i - 1].sounds;
    for (size_t c = before; c < log[i].sounds && c < codes.size(); ++c) heard.emplace_back(i, codes[c]);
  }
  std::vector<std::pair<size_t, uint32_t>> ours;
  for (const auto& h : heard)
    if (h.second == 0x10081u || h.second == 0x10088u) ours.push_back(h);
  ASSERT_FALSE(ours.empty());
  const size_t t0 = ours[0].first;
  EXPECT_EQ(t0, shown) << "first heard in the frame its task first runs";
  std::vector<std::pair<size_t, uint32_t>> rel;
  for (const auto& h : ours)
    if (h.first < leave) rel.emplace_back(h.first - t0, h.second);
  const std::vector<std::pair<size_t, uint32_t>> want = {{0, 0x10081u}, {0, 0x10088u}, {100, 0x10081u},
                                                           {160, 0x10088u}, {200, 0x10081u}};
  std::vector<std::pair<size_t, uint32_t>> want_here;
  for (const auto& w : want)
    if (w.first < leave - t0) want_here.push_back(w);
  ASSERT_GE(want_here.size(), 3u) << "the car stays on the branch long enough to hear two beats";
  EXPECT_EQ(rel, want_here);
  // Gone once the car has left the branch.
  EXPECT_TRUE(log[leave - 1].object);
  EXPECT_FALSE(log.back().object);
  EXPECT_FALSE(log.back().models);
  EXPECT_EQ(log.back().playing, -1);
}

}  // namespace
