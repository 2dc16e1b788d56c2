// The head-up display on the headless server: the headless race on the short course with the
// sample tree's display sets loaded and the display's task (slot 389) and the animation player's
// (399) running as the race start opens them. Pictures in each of the four game modes show the
// speedometer's digits at the car's shown speed, the gear digit, the tachometer needle, the game
// timer's digits at its whole seconds and the mini map's current-place marker; after the stage
// clear onto place 1 in the main game, the stage-clear message with the level's lap time and the
// time-extend banner. Digits are read back by their tiles' colours, marks by theirs (the sample
// tree puts the display's pictures where it shows them). Pictures are kept below
// $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/clock.h"
#include "core/event.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/testing.h"
#include "race/race.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "testsupport/boot_tree.h"
#include "testsupport/colour_near.h"
#include "testsupport/frame_2d.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/race_harness.h"
#include "testsupport/short_course.h"

namespace {

constexpr int kScreenLeft = 80;  // design x 0 on the 800-wide screen
constexpr int kScreenH = 480;
constexpr float kUnit = 4.0f;  // course length to world units on the short course's straights
constexpr int kSections = int(testsupport::kShortSampleLength / 4.0f);

testsupport::Rgb At(const testsupport::RaceHarness& race, int x, int y) {
  return race.Pixel(kScreenLeft + x, kScreenH - 1 - y);
}

bool Near(const testsupport::Rgb& p, uint32_t argb) {
  return testsupport::ColourNear(p, argb, 39);
}

// Digits of a number set read by colour: two texels in from each tile's left edge, half way down.
std::string ReadDigits(const testsupport::RaceHarness& race, int x, int y, int advance, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    const testsupport::Rgb p = At(race, x + advance * i + 2, y + 8);
    const int32_t d = testsupport::SampleDigitOfColour(p.r, p.g, p.b);
    s += d < 0 ? '?' : char('0' + d);
  }
  return s;
}

std::string Say(const testsupport::Rgb& p) {
  char b[32];
  std::snprintf(b, sizeof b, "(%d, %d, %d)", p.r, p.g, p.b);
  return b;
}

TEST(NaviPubPicture, MetersTimerAndMapInEveryGameModeThenTheStageClearMessage) {
  RACER_REQUIRE_GL();
  testsupport::RaceHarness race;
  testsupport::RaceSetup s;
  s.short_course = true;
  s.short_course_length = testsupport::kShortSampleLength;
  s.traffic_appears = false;
  s.camera = true;
  s.pictures = true;
  s.game_timer = 60 * 150;
  s.script = "0- 0 9=255\n";
  const int32_t meter = GetMeterXst(s.kind);
  s.sprite_sets = {43, 44, 45, 68, meter};
  s.files[testsupport::BootSpriteSetPath(0, 0)] = testsupport::BootSpriteSetFile(0);  // the print fonts
  ASSERT_TRUE(race.Start(s)) << race.why();
  LoadXstsetSpriteRequestOpen(0, HMM_MAIN);
  for (int i = 0; i < 60 && !LoadXstsetSpriteRequestIsDone(0); ++i) race.Frame();
  ASSERT_TRUE(LoadXstsetSpriteRequestIsDone(0));
  sprInitPrint();
  if (!CheckEventOpen(EV_SPRANI)) EventOpen(EV_SPRANI, 32);
  EventOpen(EV_NAVI_PUB, 20);
  race.Frames(30);

  // The four game modes, a picture each.
  for (game_mode_t mode : {1, 0, 2, 3}) {
    SetGameMode(mode);
    race.Frames(4);
    race.Frame();
    SCOPED_TRACE(testing::Message() << "game mode " << mode << ", frame " << race.frame());
    const tagEVWORK_CAR& car = race.car();
    char speed[16];
    std::snprintf(speed, sizeof speed, "%03d", int32_t(car.meter_kmh));
    EXPECT_EQ(ReadDigits(race, 85, 423, 25, 3), speed);
    char timer[16];
    std::snprintf(timer, sizeof timer, "%03d", GetGameTimer() / 60);
    EXPECT_EQ(ReadDigits(race, 276, 69, 44, 3), timer);
    const int32_t gear = car.gear < 1 ? 1 : car.gear > 6 ? 6 : car.gear;
    const testsupport::Rgb g = At(race, 150, 400);
    EXPECT_TRUE(Near(g, testsupport::BootMarkColour(44, uint32_t(163 + gear)))) << "gear " << gear << Say(g);
    const int needle = std::min(179, int(std::floor(float(car.rpm_disp) / 10000.0f * 180.0f)));
    const testsupport::Rgb n = At(race, 100 + needle, 380);
    EXPECT_TRUE(Near(n, testsupport::BootMarkColour(meter, 0))) << "needle frame " << needle << Say(n);
    const int place = int(car.place.stage);
    const testsupport::Rgb m = At(race, 60 + 18 * place, 150);
    EXPECT_TRUE(Near(m, testsupport::BootMarkColour(44, 119))) << "place " << place << Say(m);
    const uint32_t panel = mode == 0 ? 50 : mode == 2 ? 49 : mode == 3 ? 77 : 47;
    const testsupport::Rgb p = At(race, 600, 150);
    EXPECT_TRUE(Near(p, testsupport::BootMarkColour(44, panel)) ||
                (mode == 1 && Near(p, testsupport::BootMarkColour(44, 48))))
        << "panel " << panel << Say(p);
  }

  // The main game on to the stage clear: past the straights as the score's race test goes.
  SetGameMode(1);
  int clear_frame = -1;
  for (int f = 0; f < 4000 && clear_frame < 0; ++f) {
    tagEVWORK_CAR& car = race.car();
    const int c = car.place.cslen;
    const int to = testsupport::ShortCourseSkipTo(int32_t(car.place.road), c, kSections, GetStageLoadState());
    if (to >= 0) race.MoveCar(0.0f, -kUnit * float(to - c));
    race.Frame();
    if (GetStageClearFlag()) clear_frame = race.frame();
  }
  ASSERT_GE(clear_frame, 0) << "no stage clear; the car at place " << race.car().place.stage << " course length "
                             << race.car().place.cslen << " road " << race.car().place.road << ", timer "
                             << GetGameTimer() << ", frame " << race.frame();
  race.Frames(5);
  // The lap time in white letters along its line, and the message's frame and the banner.
  int letters = 0;
  for (int y = 173; y < 173 + 16; ++y)
    for (int x = 218; x < 218 + 9 * 20; ++x) {
      const testsupport::Rgb p = At(race, x, y);
      letters += p.r > 230 && p.g > 230 && p.b > 230 ? 1 : 0;
    }
  EXPECT_GT(letters, 60);
  const testsupport::Rgb frame = At(race, 320, 170);
  EXPECT_TRUE(Near(frame, testsupport::BootMarkColour(44, 189))) << Say(frame);
  const testsupport::Rgb banner = At(race, 320, 330);
  EXPECT_TRUE(Near(banner, testsupport::BootMarkColour(44, 179))) << Say(banner);
  // The text is the level's lap time, as the message prints it.
  testsupport::Frame2D out;
  out.Begin();
  DispStageClearWork work{};
  DispClearLap(1, &work);
  out.Capture();
  uint16_t h = 0, mi = 0, sec = 0, ms = 0;
  ASSERT_GT(GetRecentLapTime(), 0);
  ChangeTime(&h, &mi, &sec, &ms, uint32_t(GetRecentLapTime()));
  checkCounter(1, &h, &mi, &sec, &ms);
  char lap[32];
  std::snprintf(lap, sizeof lap, "% 2d %02d %03d", mi, sec, ms);
  std::string printed;
  for (const testsupport::Text2D& t : out.texts())
    if (t.y == 173.0f && t.text.size() == 1) printed += t.text;
  EXPECT_EQ(printed, lap);
  // The map: the place of level 1 now, place 0 passed.
  const int place = int(race.car().place.stage);
  EXPECT_EQ(GetNowStageLevel(place), 1);
  const testsupport::Rgb m = At(race, 60 + 18 * place, 150);
  EXPECT_TRUE(Near(m, testsupport::BootMarkColour(44, 119))) << place << Say(m);
  const testsupport::Rgb passed = At(race, 60, 170);
  EXPECT_TRUE(Near(passed, testsupport::BootMarkColour(44, 118))) << Say(passed);
  // What this test loaded and opened beside the harness's own goes with it.
  EventCloseImmediate(EV_NAVI_PUB);
  FreeSpriteData(0);
  race.Stop();  // frees the sprite sets and their animations
  // The drive streamed the stage after a branch in: its roads' display matrices go back too.
  for (LoadColiType slot = 0; slot < 4; ++slot) SetAreaDispMatrixForTest(slot, nullptr);
  testsupport::ResetGameForTest();
}

}  // namespace
