// The sample tree's short course in the headless race, seen by the game camera: at every stage the
// fork-0 route enters (places 1, 3, 6 and 10) the sky change-over leaves the sample's blue sky over
// the road all along, the old stage's sky fading into the new one's, never a frame without a sky.
// The car drives at full throttle on lane 1; the test moves it past the long straights outside the
// change-overs, so that the drive takes a few thousand frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "course/course.h"
#include "race/race.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/race_harness.h"
#include "testsupport/short_course.h"
#include "tests/e2e/racer_run.h"

namespace {

constexpr float kUnit = 4.0f;  // course length to world units on the short course's straights
constexpr int kSections = int(testsupport::kShortSampleLength / 4.0f);
constexpr int kW = 800, kH = 480;
// The frames watched after the car passes course length 94 of a new stage: the change-over starts
// at course length 100 and lasts a few seconds.
constexpr int kWatch = 360, kEvery = 6;

// Whether the upper quarter of the screen (above the horizon) is mostly the sample's sky blue.
bool ShowsTheSky() {
  const std::vector<uint8_t> px = testsupport::ReadPixels(0, kH * 3 / 4, kW, kH / 4 - 10);
  int sky = 0;
  for (size_t i = 0; i + 3 < px.size(); i += 4) sky += e2e::Sky(&px[i]);
  return sky > int(px.size() / 4) * 8 / 10;
}

TEST(StageSkyPicture, EveryStageOfTheRouteKeepsTheSkyThroughItsChangeOver) {
  RACER_REQUIRE_GL();
  testsupport::RaceHarness race;
  testsupport::RaceSetup s;
  s.short_course = true;
  s.short_course_length = testsupport::kShortSampleLength;
  s.traffic_appears = false;  // the road to the player alone: a moved car lands on nothing
  s.camera = true;
  s.pictures = true;
  s.game_timer = 60 * 600;
  s.script = "0- 0 9=255\n";
  ASSERT_TRUE(race.Start(s)) << race.why();
  race.MoveCar(-6.0f, 0.0f);  // lane 1, on the fork-0 half of every fork line

  struct Watch {
    int32_t place;
    int samples = 0;
    std::vector<int> skyless;  // frames after the watch's start
  };
  std::vector<Watch> watches;
  int32_t place = 0;
  int watch_start = -1;
  for (int f = 0; f < 12000; ++f) {
    tagEVWORK_CAR& car = race.car();
    const int c = car.place.cslen;
    if (car.place.road == 0 && int32_t(car.place.stage) != place) {
      place = int32_t(car.place.stage);
      watch_start = -1;
      watches.emplace_back();
      watches.back().place = place;
    }
    if (!watches.empty() && watches.back().place == place && watch_start < 0 && car.place.road == 0 && c >= 94)
      watch_start = f;
    const bool watching = watch_start >= 0 && f < watch_start + kWatch;
    if (!watches.empty() && watch_start >= 0 && f >= watch_start + kWatch && place == 10) break;
    const int to = watching ? -1 : testsupport::ShortCourseSkipTo(int32_t(car.place.road), c, kSections, GetStageLoadState());
    if (to >= 0) race.MoveCar(0.0f, -kUnit * float(to - c));
    race.Frame();
    if (watching && (f - watch_start) % kEvery == 0) {
      Watch& w = watches.back();
      ++w.samples;
      if (!ShowsTheSky()) w.skyless.push_back(f - watch_start);
    }
    ASSERT_EQ(GetTimeUpFlag(), 0) << f;
  }
  race.Stop();
  testsupport::ResetGameForTest();

  std::vector<int32_t> places;
  for (const Watch& w : watches) places.push_back(w.place);
  EXPECT_EQ(places, (std::vector<int32_t>{1, 3, 6, 10}));
  for (const Watch& w : watches) {
    std::string frames;
    for (int f : w.skyless) frames += " " + std::to_string(f);
    EXPECT_EQ(w.samples, kWatch / kEvery) << "place " << w.place;
    EXPECT_TRUE(w.skyless.empty()) << "place " << w.place << ": no sky at frames" << frames;
  }
}

}  // namespace
