// The versus rank panel on the headless server: the headless race on the short course in the
// versus mode with a crest ahead as the cover test sees it, the game camera behind the player's
// car, three entrants from the scripted link (the player third, the car in sight first, the car
// behind the crest second) and the sample tree's sets 44 and 45 loaded. Each frame the display's
// versus parts run as the head-up display runs them (the fight states, then the gauge, the rank
// rows and the heroine); the heroine was given a look at the start, and on the picture's frame
// both linked cars crash. The picture shows the rows in rank order with their icons, numbers and
// faces, the heroine's panel in, the gauge's node markers at their gauge positions; the crash
// exclamation goes over the car in sight only. The picture is kept below $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "car/car_coli.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/memory.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/dx_matrix.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprset.h"
#include "tests/race/short_course_picture.h"
#include "testsupport/boot_tree.h"
#include "testsupport/car_doubles.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/link_race.h"
#include "testsupport/race_harness.h"
#include "testsupport/sample_fight.h"

namespace {

constexpr int kDrawFrame = 80;
using racepic::DesignPixel;
using racepic::ExpectColour;

TEST(FightPicture, RowsInRankOrderHeroineInGaugeMarkersAndTheExclamationOverTheCarInSight) {
  RACER_REQUIRE_GL();
  testsupport::RaceHarness race;
  testsupport::RaceSetup s = racepic::ShortCoursePicture(3, {44, 45}, {kDrawFrame});
  s.game_timer = 6100;
  ASSERT_TRUE(race.Start(s)) << race.why();

  testsupport::LinkRaceScript link(3, 0, {0, 1, 2});
  link.Owner().game_timer = 6000;  // the owner's clock: no link time-up
  link.SetRank(0, 2);
  link.SetRank(1, 0);
  link.SetRank(2, 1);
  SetSelSoundBalance(1);
  testsupport::CarDoubles doubles;
  doubles.Attach(false);
  tagEVWORK_CAR* in_sight = &doubles.Put(1, 1, 4.0f, -36.0f, 0, 0.0f);
  tagEVWORK_CAR* past_crest = &doubles.Put(2, 1, 0.0f, -150.0f, 0, 0.0f);
  const int8_t kinds[3] = {0, 4, 0};  // icons 44:208 (yellow) and 44:212 (green)
  int node = 1;
  for (tagEVWORK_CAR* c : {in_sight, past_crest}) {
    c->node = uint8_t(node);
    c->kind = kinds[node];
    c->colour = uint8_t(node);
    c->place.stage = 0;
    c->stage_progress = 0.25f * float(3 - node);  // gauge 18 and 9
    ++node;
  }
  // The crest 60 units ahead of the start, as the ground query sees it.
  SetMarkerGroundQueryForTest([](int32_t mode, _D3DVECTOR3* p, int32_t* poly, int32_t* road, uint32_t* mask) {
    const float z = p->z;
    const int32_t slot = GetYPositionProg(mode, p, poly, road, mask);
    if (z < -60.0f) p->y += 50.0f;
    return slot;
  });
  const int first = race.frame();
  _D3DVECTOR3 in_sight_point{};
  sound::ClearRecords();
  race.SetBeforeTraffic([&] {
    tagEVWORK_CAR& pl = race.car();
    if (race.frame() == first) FightDisp2DInit();
    if (race.frame() == kDrawFrame)
      for (tagEVWORK_CAR* c : {in_sight, past_crest}) c->crash_flags = uint16_t(kCrushFlagStart | (1 << kCrushKindShift));
    FightDisp2DCalc(&pl);
    if (race.frame() == first) fight_param[0].state = 4;  // the heroine comments on a fork led
    DispDistanceFight(&pl);
    DispRank(&pl);
    DispGirl(&pl);
    if (race.frame() != kDrawFrame) return;
    const _D3DVECTOR3 p = {in_sight->pos[0], in_sight->pos[1], in_sight->pos[2]};
    mxPushLoadMatrix(&evwork_camera.view);
    Calc3D2D(evwork_camera.proj_scale, &p, &in_sight_point);
    mxPopMatrix();
  });
  while (race.frame() <= kDrawFrame) race.Frame();
  race.SetBeforeTraffic(nullptr);
  const std::string shot = "picture " + race.ShotPath(kDrawFrame);

  // The rows: icon, rank number and face, one row a rank (the player third).
  struct Row {
    const char* what;
    int32_t rank;
    uint32_t icon, number;
  };
  for (const Row& r : {Row{"player", 2, 209, 105}, Row{"in sight", 0, 208, 104}, Row{"past the crest", 1, 212, 104}}) {
    const int y = 60 * r.rank + 60 + 8;
    ExpectColour(DesignPixel(race, 560 + 8, y), testsupport::BootMarkColour(44, int32_t(r.icon)),
                 std::string(r.what) + " icon, " + shot);
    ExpectColour(DesignPixel(race, 540 + 8, y),
                 testsupport::BootMarkColour(45, int32_t(r.number)), std::string(r.what) + " number, " + shot);
    ExpectColour(DesignPixel(race, 580 + 8, y), testsupport::BootMarkColour(45, 102),
                 std::string(r.what) + " face, " + shot);
  }
  // The fourth row stays empty: no icon there.
  const testsupport::Rgb empty = DesignPixel(race, 568, 240 + 8);
  EXPECT_FALSE(empty.r > 200 && empty.g > 200) << shot;
  // The heroine's panel in, her look's picture at its place.
  EXPECT_EQ(GetHeroineStateForTest().panel_pos, 0.0f);
  ExpectColour(DesignPixel(race, 48, 308), testsupport::BootMarkColour(45, 97),
               "heroine, " + shot);
  // The node markers at (level + progress) x 36.
  for (int32_t i = 0; i < 3; ++i) {
    const int x = int(testsupport::kSampleGaugeX) + int(fight_param[i].gauge) + 8;
    const int y = int(testsupport::kSampleGaugeY) + 16 * i + 8;
    ExpectColour(DesignPixel(race, x, y), testsupport::BootMarkColour(45, 106 + i),
                 "node " + std::to_string(i) + ", " + shot);
  }
  EXPECT_FLOAT_EQ(fight_param[1].gauge, 18.0f);
  EXPECT_FLOAT_EQ(fight_param[2].gauge, 9.0f);
  // Both crashed; the exclamation only over the car in sight, at its screen point lifted by 40.
  EXPECT_EQ(fight_param[1].state, 30);
  EXPECT_EQ(fight_param[2].state, 30);
  int live1 = 0, live2 = 0;
  for (const FightExclamation& e : fight_param[1].exclaim) live1 += e.timer > 0 ? 1 : 0;
  for (const FightExclamation& e : fight_param[2].exclaim) live2 += e.timer > 0 ? 1 : 0;
  EXPECT_EQ(live1, 1);
  EXPECT_EQ(live2, 0);
  EXPECT_GT(fight_param[1].exclaim[0].x, 0) << "right of the middle, as the car is";
  EXPECT_EQ(fight_param[1].exclaim[0].x, int32_t(in_sight_point.x));
  EXPECT_EQ(fight_param[1].exclaim[0].y, int32_t(in_sight_point.y + 40.0f));
  // The heroine's voice for the fork led, once.
  int voices = 0;
  for (uint32_t c : sound::QueuedCodes()) voices += c == 0x40048u ? 1 : 0;
  EXPECT_EQ(voices, 1);

  SetMarkerGroundQueryForTest(nullptr);
  SetSelSoundBalance(-1);
  doubles.Detach();
  race.Stop();
  testsupport::ResetGameForTest();
}

}  // namespace
