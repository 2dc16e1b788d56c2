// The linked result screens on the headless server: the headless race on the short course in the
// versus mode with three entrants from the scripted link (this cabinet second, one cabinet late to
// the game-over point), the sample tree's sets 44, 45 and 74 loaded and the result task open. The
// race ends in a versus goal (course set 0): GOAL shows the five-level result, which holds the
// mode's clock until the late cabinet arrives, and GAMEOVER follows only after its second half
// and the game-over sync; the pictures at t = 1000 (the
// rank animation) and t = 300 (the route, the three icons on their ranks' rows, the player's plate)
// are read at those places. Then LINK_TIMEUP on course set 3: the fifteen-level track, whose
// picture at T = 900 shows the icons in their three rows with the final ranks and the stop mark;
// the mode ends 300 frames after the screen reports done. Pictures are kept below
// $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/event.h"
#include "core/memory.h"
#include "core/mode.h"
#include "race/race.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprset.h"
#include "tests/race/short_course_picture.h"
#include "testsupport/boot_tree.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/link_race.h"
#include "testsupport/race_harness.h"

namespace {

using racepic::ExpectColour;
using racepic::Keep;

// The middle of a 16-texel mark whose top left stands at design point (x, y).
testsupport::Rgb MarkAt(const testsupport::RaceHarness& race, float x, float y) {
  return racepic::DesignPixel(race, int(x) + 8, int(y) + 8);
}

TEST(LinkedResultPicture, FiveLevelRouteHeldForTheLateCabinetThenTheFifteenLevelTrack) {
  RACER_REQUIRE_GL();
  testsupport::RaceHarness race;
  ASSERT_TRUE(race.Start(racepic::ShortCoursePicture(3, {44, 45, 74}))) << race.why();

  testsupport::LinkRaceScript link(3, 0, {0, 1, 2});
  link.Owner().game_timer = 6000;
  const int32_t passage[3][4] = {{1, 0, 0, 1}, {0, 1, 1, 0}, {2, 2, -1, -1}};
  const int32_t kinds[3][2] = {{2, 3}, {5, 1}, {9, 7}};  // kind, colour
  for (int32_t e = 0; e < 3; ++e) {
    for (int32_t l = 0; l < 15; ++l) link.SetPassageRank(e, l, l < 4 ? passage[e][l] : -1);
    link.SetRankDecided(e, true);
    link.SetCarKind(e, kinds[e][0]);
    link.SetCarColor(e, kinds[e][1]);
    link.SetAtGameOver(e, true);
  }
  link.SetRank(0, 1);
  link.SetRank(1, 0);
  link.SetRank(2, 2);
  link.SetGoal(0, true);
  link.SetGoal(1, true);
  link.SetAtGameOver(2, false);  // cabinet 2 is late
  // The race owner's forks (1, 0, 1, 1 at levels 0 to 3, none after), which the referee of a
  // linked race takes as its own.
  link.Owner().race_fork = (0x0AAAAAAAu & ~0xFFu) | 1u | (0u << 2) | (1u << 4) | (1u << 6);
  EventOpen(EV_GAD_PUB, 21);

  // A versus goal on course set 0: the referee's goal leads into GOAL.
  SetGameVer(0);
  SetGoalFlag(1);
  for (int i = 0; i < 10 && GetCurrentMode() != MODE_GOAL; ++i) race.Frame();
  ASSERT_EQ(GetCurrentMode(), MODE_GOAL);
  EXPECT_EQ(GetGameOverState(), 3);
  // The harness's sky draws nothing: without it the scene's colour is cleared each frame.
  EventClose(EV_SKY);
  for (int i = 0; i < 300 && GetCtrlTimer() != 1000; ++i) race.Frame();
  ASSERT_EQ(GetCurrentMode(), MODE_GOAL);
  ASSERT_EQ(GetCtrlTimer(), 1000);
  std::string shot = "picture at t 1000 " + Keep("linked_result_t1000.ppm");
  ExpectColour(racepic::DesignPixel(race, 320, 240), testsupport::BootMarkColour(45, 46),
               "second place's rank animation, " + shot);
  // Held where the rank loop began until cabinet 2 arrives.
  for (int i = 0; i < 240; ++i) race.Frame();  // 161 frames to the loop, then held
  EXPECT_EQ(GetCurrentMode(), MODE_GOAL);
  EXPECT_EQ(GetCtrlTimer(), (17 - 3) * 60 - 1) << "the clock waits";
  EXPECT_EQ(result_sync_flag, 0u);
  link.SetAtGameOver(2, true);
  for (int i = 0; i < 800 && GetCtrlTimer() != 300; ++i) race.Frame();
  ASSERT_EQ(GetCtrlTimer(), 300);
  shot = "picture at t 300 " + Keep("linked_result_t300.ppm");
  // The icons one column on from level 2 (x 340), on their level-3 rows; the plate after three
  // steps (fork 1, 0, 1 from (140, 154)) showing the player's level-2 rank.
  const uint32_t icons[3] = {0x33, 0x38, 0x32};
  ExpectColour(MarkAt(race, 340.0f, 349.0f + 26.0f * 1), testsupport::BootMarkColour(45, int32_t(icons[0])),
               "this cabinet's icon, " + shot);
  ExpectColour(MarkAt(race, 340.0f, 349.0f + 26.0f * 0), testsupport::BootMarkColour(45, int32_t(icons[1])),
               "cabinet 1's icon, " + shot);
  ExpectColour(MarkAt(race, 10.0f + 110.0f + 55.0f, 349.0f + 26.0f * 2), testsupport::BootMarkColour(45, 0x41),
               "cabinet 2's stop mark over its icon, " + shot);
  ExpectColour(MarkAt(race, 343.0f, 174.0f), testsupport::BootMarkColour(45, 0x42 + 0), "the player's plate, " + shot);
  ExpectColour(MarkAt(race, 120.0f + 110.0f, 349.0f), testsupport::BootMarkColour(45, 0x31),
               "this cabinet's level-1 rank number, " + shot);
  // GAMEOVER only once the second half has run out.
  int frames = 0;
  while (GetCurrentMode() == MODE_GOAL && frames < 400) {
    race.Frame();
    ++frames;
  }
  EXPECT_EQ(GetCurrentMode(), MODE_GAMEOVER);
  EXPECT_GE(frames, 299);

  // LINK_TIMEUP on course set 3: fifteen levels; cabinet 2 stops at level 7.
  const int32_t ranks15[3][15] = {{1, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1},
                                  {0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0},
                                  {2, 2, 2, 2, 2, 2, 2, -1, -1, -1, -1, -1, -1, -1, -1}};
  for (int32_t e = 0; e < 3; ++e)
    for (int32_t l = 0; l < 15; ++l) link.SetPassageRank(e, l, ranks15[e][l]);
  if (CheckEventOpen(EV_GAD_PUB) != 2) EventOpen(EV_GAD_PUB, 21);
  SetGameVer(3);
  RequestMode(MODE_LINK_TIMEUP);
  race.Frame();
  ASSERT_EQ(GetCurrentMode(), MODE_LINK_TIMEUP);
  for (int i = 0; i < 1600 && !(vs_result_15_route_flag == 1 && vs_result_15_disp_timer == 901); ++i) race.Frame();
  ASSERT_EQ(vs_result_15_disp_timer, 901u);
  shot = "picture at T 900 " + Keep("vs_result_15_T900.ppm");
  const CarStatus15* st = car_status_15;
  EXPECT_NEAR(st[0].y, 362.0f + 26.0f * 1, 1e-3f) << "third row";
  ExpectColour(MarkAt(race, st[0].x, st[0].y), testsupport::BootMarkColour(45, int32_t(icons[0])),
               "this cabinet's icon, " + shot);
  ExpectColour(MarkAt(race, st[1].x, st[1].y), testsupport::BootMarkColour(45, int32_t(icons[1])),
               "cabinet 1's icon, " + shot);
  ExpectColour(MarkAt(race, st[0].x - 40.0f, st[0].y), testsupport::BootMarkColour(45, 0x3D),
               "this cabinet's final rank, " + shot);
  ExpectColour(MarkAt(race, st[1].x - 40.0f, st[1].y), testsupport::BootMarkColour(45, 0x3C),
               "cabinet 1's final rank, " + shot);
  EXPECT_GT(st[2].y, 200.0f) << "second row";
  EXPECT_LT(st[2].y, 300.0f);
  ExpectColour(MarkAt(race, st[2].x, st[2].y), testsupport::BootMarkColour(45, 0x41), "cabinet 2's stop mark, " + shot);
  ExpectColour(MarkAt(race, st[2].x + 55.0f + 40.0f, st[2].y), testsupport::BootMarkColour(45, 0x3E),
               "cabinet 2's final rank, " + shot);
  // Done at T = 900: the mode's clock runs down from 300.
  frames = 0;
  while (GetCurrentMode() == MODE_LINK_TIMEUP && frames < 400) {
    race.Frame();
    ++frames;
  }
  EXPECT_EQ(GetCurrentMode(), MODE_GAMEOVER);
  EXPECT_NEAR(frames, 300, 1);

  SetGameVer(0);
  race.Stop();
  testsupport::ResetGameForTest();
}

}  // namespace
