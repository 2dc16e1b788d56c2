// The rival quest's place panel on the headless server: the headless race in heart mode on the
// short course with the sample tree's set 43 loaded, the rival quest running with two rivals
// already gone (so the player is third). The panel shows the picture of place 3, read back by its
// colour; the picture is kept below $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include "core/event.h"
#include "pending/pending_test.h"
#include "race/quest_traffic.h"
#include "race/race.h"
#include "testsupport/gl_env.h"
#include "testsupport/race_harness.h"
#include "testsupport/sample_rival_panel.h"

namespace {

constexpr int kDrawFrame = 40;
constexpr int kScreenLeft = 80;  // design x 0 on the 800-wide screen
constexpr int kScreenH = 480;

TEST(RivalPanelPicture, ThePanelShowsThePlayersPlaceInThePack) {
  RACER_REQUIRE_GL();
  testsupport::RaceHarness race;
  testsupport::RaceSetup s;
  s.short_course = true;
  s.camera = true;
  s.pictures = true;
  s.traffic_appears = false;
  s.game_mode = 2;
  s.script = "";
  s.shots = {kDrawFrame};
  s.sprite_sets = {43};
  ASSERT_TRUE(race.Start(s)) << race.why();
  EventOpen(EV_NAVI_PUB, 20);  // the head-up display task, which runs the heart system
  race.SetBeforeTraffic([&] {
    // The quest runs from frame 1; its two rivals (events 31 and 32, never opened) count as gone.
    SetNowHeartCalcModeForTest(14);
    rivalcar_quest_work.rival_count = 2;
    rivalcar_quest_work.rival_event[0] = 31;
    rivalcar_quest_work.rival_event[1] = 32;
  });
  while (race.frame() <= kDrawFrame) race.Frame();
  race.SetBeforeTraffic(nullptr);
  const std::string shot = "picture " + race.ShotPath(kDrawFrame);
  EXPECT_EQ(rivalcar_quest_work.place, 3);
  // Inside the picture, clear of its words.
  for (const int dx : {4, testsupport::kSampleRivalPlaceW - 5}) {
    const int x = testsupport::kSampleRivalPlaceX + dx, y = testsupport::kSampleRivalPlaceY + 4;
    const testsupport::Rgb p = race.Pixel(kScreenLeft + x, kScreenH - 1 - y);
    const uint32_t want = testsupport::SampleRivalPlaceColour(3);
    EXPECT_NEAR(p.r, int((want >> 16) & 0xFF), 40) << shot << " at " << x;
    EXPECT_NEAR(p.g, int((want >> 8) & 0xFF), 40) << shot << " at " << x;
    EXPECT_NEAR(p.b, int(want & 0xFF), 40) << shot << " at " << x;
  }
  SetNowHeartCalcModeForTest(3);
  race.Stop();
  pending::ResetForTest();
}

}  // namespace
