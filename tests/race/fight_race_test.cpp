// The versus fight display end to end in the headless race on the short course: three entrants
// from the scripted link, two linked cars as car doubles, the head-up display's task running its
// Ctrl in the frame and its Disp after each frame (read through the frame recorder). The player
// drives off at full throttle; the link moves the player into the lead and back, and the fork of
// level 0 is led by another entrant, so the player following onto the branch road gets that
// state. With sound balance 1 the queued sounds are the states' voices in order; with any other
// balance none of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/clock.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/mode.h"
#include "race/race.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "testsupport/car_doubles.h"
#include "testsupport/frame_2d.h"
#include "testsupport/game_reset.h"
#include "testsupport/link_race.h"
#include "testsupport/race_harness.h"

using testsupport::SpraniId;

namespace {

bool FightVoice(uint32_t c) { return (c & 0xFFFF0000u) == 0x40000u && c >= 0x4003fu && c <= 0x40067u; }

struct FightRun {
  std::vector<int32_t> states;     // the player's non-zero states in order
  std::vector<int> frames;         // and their frames
  std::vector<uint32_t> voices;    // fight voices queued, in order
  int rows_checked = 0;            // frames whose rows stood in rank order
  bool followed_fork = false;
};

FightRun Race(int8_t balance) {
  FightRun out;
  testsupport::RaceHarness race;
  testsupport::RaceSetup s;
  s.short_course = true;
  s.game_mode = 3;
  s.traffic_appears = false;
  s.game_timer = 60 * 600;
  s.script = "0- 0 9=255\n";
  EXPECT_TRUE(race.Start(s)) << race.why();
  InitSpraniset();  // the headless harness starts no sprite engine
  testsupport::LinkRaceScript link(3, 0, {0, 1, 2});
  link.Owner().game_timer = 60 * 600;
  link.SetRank(0, 1);
  link.SetRank(1, 0);
  link.SetRank(2, 2);
  link.SetBranchLeader(0, 2);
  SetSelSoundBalance(balance);
  testsupport::CarDoubles doubles;
  doubles.Attach(false);
  for (int i = 1; i <= 2; ++i) {
    tagEVWORK_CAR& c = doubles.Put(i, 1, 4.0f * float(i), -30.0f, 0, 0.0f);
    c.node = uint8_t(i);
    c.colour = uint8_t(i);
    c.place.stage = 0;
  }
  EventOpen(EV_NAVI_PUB, 20);
  sound::ClearRecords();
  testsupport::Frame2D rec;
  // The car stops at the first stage's end (no branch is streamed in here): from frame 400 the
  // display sees it on the branch road, as it would past the fork.
  int f = 0;
  race.SetBeforeTraffic([&] {
    if (f < 400) return;
    race.car().place.road = race.car().old_place.road = 1;
  });
  for (f = 0; f < 900; ++f) {
    if (f == 30) {  // the player takes the lead
      link.SetRank(0, 0);
      link.SetRank(1, 1);
    }
    if (f == 700) {  // and loses it again
      link.SetRank(0, 1);
      link.SetRank(1, 0);
    }
    race.Frame();
    rec.Begin();
    NaviPub_Disp(nullptr);
    rec.Capture();
    if (fight_param[0].state != 0) {
      out.states.push_back(fight_param[0].state);
      out.frames.push_back(f);
    }
    out.followed_fork = out.followed_fork || fight_param[0].fork_mark[0] == 2;
    // The own number on the player's row, the others' on theirs.
    const auto own = rec.Of(SpraniId(45, 105));
    if (own.size() == 1 && own[0].frame == fight_param[0].rank && rec.Of(SpraniId(45, 104)).size() == 2u)
      ++out.rows_checked;
  }
  race.SetBeforeTraffic(nullptr);
  for (uint32_t c : sound::QueuedCodes())
    if (FightVoice(c)) out.voices.push_back(c);
  EventCloseImmediate(EV_NAVI_PUB);
  SetSelSoundBalance(-1);
  doubles.Detach();
  race.Stop();
  sprani_delete_all();
  testsupport::ResetGameForTest();
  return out;
}

TEST(FightRace, LeadTakenForkFollowedAndLostWithTheVoicesInOrder) {
  const FightRun on = Race(1);
  // Lead taken on level 0 (24), the fork led by another entrant (6), the lead lost (26).
  ASSERT_GE(on.states.size(), 3u);
  EXPECT_EQ(on.states[0], 24);
  EXPECT_TRUE(on.followed_fork);
  std::vector<int32_t> key;
  for (int32_t st : on.states)
    if (st == 24 || st == 6 || st == 26) key.push_back(st);
  EXPECT_EQ(key, (std::vector<int32_t>{24, 6, 26}));
  EXPECT_EQ(on.rows_checked, 900);
  // A voice starts only while none runs (300 frames): the states' voices in order, as they fall.
  std::vector<uint32_t> want;
  int busy_until = -1;
  for (size_t i = 0; i < on.states.size(); ++i) {
    const int32_t st = on.states[i];
    const uint32_t v = st == 24 ? 0x40044u : st == 6 ? 0x4005bu : 0u;
    if (!v || on.frames[i] < busy_until) continue;
    want.push_back(v);
    busy_until = on.frames[i] + 301;
  }
  EXPECT_EQ(on.voices, want);
  const FightRun off = Race(0);
  EXPECT_EQ(off.states, on.states);
  EXPECT_TRUE(off.voices.empty());
}

}  // namespace
