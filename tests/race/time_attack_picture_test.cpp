// Time attack's comparison panel on the headless server: the headless race on the short course
// with the sample tree's set 44 loaded, a sector line's comparison against a slower ghost (0.3 s
// ahead) and a faster one (1.5 s behind) drawn on one chosen frame, and read back where the panel
// puts it: the sign glyphs' squares (green under a white difference below one second, red under
// a red one), the times' digits by their tiles' colours, the red difference's tinted tiles, and
// the sector split. The picture is kept below $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "core/memory.h"
#include "pending/pending_test.h"
#include "race/race.h"
#include "sprite/sprani.h"
#include "sprite/sprset.h"
#include "testsupport/boot_tree.h"
#include "testsupport/colour_near.h"
#include "testsupport/gl_env.h"
#include "testsupport/race_harness.h"
#include "testsupport/sample_time_attack.h"
#include "traffic/traffic.h"

namespace {

constexpr int kDrawFrame = 40;
constexpr int kScreenLeft = 80;  // design x 0 on the 800-wide screen
constexpr int kScreenH = 480;
constexpr int kTile = 10;        // number set 9's tiles: 16 texels at 62.5 %

testsupport::Rgb At(const testsupport::RaceHarness& race, int x, int y) {
  return race.Pixel(kScreenLeft + x, kScreenH - 1 - y);
}

bool Near(const testsupport::Rgb& p, uint32_t argb) {
  return testsupport::ColourNear(p, argb, 39);
}

// The digit of the tile at (x, y): the sample colour most of its pixels show ('?' none, ' ' when
// the tile's place shows no digit colour at all).
char TileDigit(const testsupport::RaceHarness& race, int x, int y) {
  std::map<int32_t, int> votes;
  // The tile's inner part: the rasteriser may put its edge a pixel over into the next tile.
  for (int dy = 1; dy < kTile - 1; ++dy)
    for (int dx = 2; dx < kTile - 1; ++dx) {
      const testsupport::Rgb p = At(race, x + dx, y + dy);
      const int32_t d = testsupport::SampleDigitOfColour(p.r, p.g, p.b);
      if (d >= 0) ++votes[d];
    }
  int best = -1, most = 0;
  for (const auto& v : votes)
    if (v.second > most) best = v.first, most = v.second;
  return most >= 4 ? char('0' + best) : ' ';
}

std::string Digits(const testsupport::RaceHarness& race, int x, int y, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += TileDigit(race, x + kTile * i, y);
  return s;
}

TEST(TimeAttackPicture, ComparisonPanelColoursAndDigitsReadBack) {
  RACER_REQUIRE_GL();
  testsupport::RaceHarness race;
  testsupport::RaceSetup s;
  s.short_course = true;
  s.traffic_appears = false;
  s.camera = true;
  s.pictures = true;
  s.game_mode = 0;
  s.script = "0- 0 9=255\n";
  s.shots = {kDrawFrame};
  s.sprite_sets = {44};
  ASSERT_TRUE(race.Start(s)) << race.why();

  // Place 0's ghosts; the player crossed the first sector line 30.500 s into the stage.
  InitTimeAttackDisp();
  std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
  std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
  const int32_t ghost_ms[2] = {30800, 29000};
  for (int fork = 0; fork < 2; ++fork) {
    GhostCarStageData& r = ghost_car_play_data[0][fork];
    std::memcpy(r.magic, "QHOT", 4);
    r.sector_time[0] = ghost_ms[fork];
    r.car_kind = 1;
    r.colour = 1;
  }
  race.SetBeforeTraffic([&] {
    if (race.frame() != kDrawFrame) return;
    race.car().place.stage = 0;
    SetSectorTimeGCForTest(0, 0, 30500);
    SetLatestSectorForTest(0, 0, 300);
    CalcDifferenceTime();
    DispGhostGap();
    DispMultiSectorTime(&race.car());
  });
  while (race.frame() <= kDrawFrame) race.Frame();
  race.SetBeforeTraffic(nullptr);
  const std::string shot = "picture " + race.ShotPath(kDrawFrame);

  // Slot 0: 0.300 s ahead, below a second: white digits, the glyph's own green square.
  EXPECT_TRUE(Near(At(race, 63 + 5, 228 + 5), testsupport::kSampleSignGreen)) << shot;
  EXPECT_EQ(Digits(race, 78, 228, 8), "0 00 300") << shot;
  EXPECT_EQ(Digits(race, 68, 188, 9), " 0 30 800") << shot;
  EXPECT_EQ(Digits(race, 68, 208, 9), " 0 30 500") << shot;
  // Slot 1: 1.5 s behind: the glyph and the difference tinted red.
  EXPECT_TRUE(Near(At(race, 532 + 5, 228 + 5), testsupport::kSampleSignRed)) << shot;
  // The scene shows between the digits (sky or grass, by where the camera stands): only white or
  // green ink would be a digit drawn in another colour.
  int red = 0, other = 0;
  for (int y = 228; y < 228 + kTile; ++y)
    for (int x = 547; x < 547 + 8 * kTile; ++x) {
      const testsupport::Rgb p = At(race, x, y);
      if (p.r > 60 && p.g < 40 && p.b < 40) ++red;
      else if ((p.g > 160 && p.r < 100) || (p.r > 200 && p.g > 200 && p.b > 200)) ++other;
    }
  EXPECT_GT(red, 100) << shot;
  EXPECT_EQ(other, 0) << shot;
  EXPECT_EQ(Digits(race, 537, 188, 9), " 0 29 000") << shot;
  // The first sector's split.
  EXPECT_EQ(Digits(race, 564, 407, 6), "30 500") << shot;

  std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
  InitTimeAttackDisp();
  SetLatestSectorForTest(-1, 3, 0);
  race.Stop();
  pending::ResetForTest();
}

}  // namespace
