// The rival quest's place panel on the headless server: the headless race in heart mode on the
// short course with the sample tree's set 43 loaded, the rival quest running with two rivals
// already gone (so the player is third). The panel shows the picture of place 3, read back by its
// colour; the picture is kept below $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include "core/event.h"
#include "race/quest_traffic.h"
#include "race/race.h"
#include "race/testing.h"
#include "tests/race/short_course_picture.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/race_harness.h"
#include "testsupport/sample_rival_panel.h"

namespace {

constexpr int kDrawFrame = 40;

TEST(RivalPanelPicture, ThePanelShowsThePlayersPlaceInThePack) {
  RACER_REQUIRE_GL();
  testsupport::RaceHarness race;
  ASSERT_TRUE(race.Start(racepic::ShortCoursePicture(2, {43}, {kDrawFrame}))) << race.why();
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
    racepic::ExpectColour(racepic::DesignPixel(race, x, y), testsupport::SampleRivalPlaceColour(3),
                          shot + " at " + std::to_string(x));
  }
  SetNowHeartCalcModeForTest(3);
  race.Stop();
  testsupport::ResetGameForTest();
}

}  // namespace
