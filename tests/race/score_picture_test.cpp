// The score line on the headless server: the headless race on the short course with the sample
// tree's number sets loaded, the score line drawn on one chosen frame (as the head-up display will
// draw it), and its seven digits read back by their tiles' colours where the printer put them.
// The picture is kept below $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/memory.h"
#include "race/race.h"
#include "sprite/sprani.h"
#include "sprite/sprset.h"
#include "testsupport/boot_tree.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/race_harness.h"

namespace {

constexpr int kDrawFrame = 40;
constexpr int kScreenLeft = 80;  // design x 0 on the 800-wide screen
constexpr int kScreenH = 480;

TEST(ScorePicture, TheSevenDigitsOfTheScoreLineReadBackByColour) {
  RACER_REQUIRE_GL();
  testsupport::RaceHarness race;
  testsupport::RaceSetup s;
  s.short_course = true;
  s.traffic_appears = false;
  s.camera = true;
  s.pictures = true;
  s.script = "0- 0 9=255\n";
  s.shots = {kDrawFrame};
  s.sprite_sets = {44};
  ASSERT_TRUE(race.Start(s)) << race.why();

  InitNaviPubScore();
  tagEVWORK_CAR& car = race.car();
  AddScore(&car, nullptr, 4083150, GB_TYPE_DISTANCE);
  AddScore(&car, nullptr, 7500, GB_TYPE_HEAVY);  // a live popup: not in the line yet
  int32_t expected = -1;
  race.SetBeforeTraffic([&] {
    if (race.frame() != kDrawFrame) return;
    const int32_t score = get_score(&car);
    int32_t popups = 0;
    for (int i = 0; i < kScorePopups; ++i)
      if (GetScorePopup(i).life > 0) popups += GetScorePopup(i).points;
    DispScore(&car);
    expected = score + GetScoreRunningDigit() - popups;
  });
  while (race.frame() <= kDrawFrame) race.Frame();
  race.SetBeforeTraffic(nullptr);
  ASSERT_GE(expected, 0);

  char want[16];
  std::snprintf(want, sizeof want, "%07d", expected);
  std::string read;
  for (int i = 0; i < 7; ++i) {
    // Two texels in from the tile's left edge, half way down: the digit's background.
    const int x = kScreenLeft + 501 + 16 * i + 2, y = kScreenH - 1 - (53 + 8);
    const testsupport::Rgb p = race.Pixel(x, y);
    const int32_t d = testsupport::SampleDigitOfColour(p.r, p.g, p.b);
    read += d < 0 ? '?' : char('0' + d);
  }
  EXPECT_EQ(read, want) << "picture " << race.ShotPath(kDrawFrame);
  race.Stop();
  testsupport::ResetGameForTest();
}

}  // namespace
