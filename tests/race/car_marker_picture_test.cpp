// The versus markers on the headless server: the headless race on the short course with a crest
// ahead as the markers' ground query sees it, the game camera behind the player's car, two linked
// cars as car doubles (one on the flat ahead, one past the crest's top) and the sample tree's set
// 44 loaded. On one chosen frame the display's marker
// pass runs: the car in sight gets its marker at its screen point, read back by the mark's colour
// in the picture; the car behind the crest gets none. The picture is kept below
// $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "car/coli.h"
#include "core/event.h"
#include "core/memory.h"
#include "course/course.h"
#include "race/race.h"
#include "race/testing.h"
#include "sprite/sprani.h"
#include "sprite/sprset.h"
#include "tests/race/short_course_picture.h"
#include "testsupport/boot_tree.h"
#include "testsupport/car_doubles.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/link_race.h"
#include "testsupport/race_harness.h"

namespace {

constexpr int kDrawFrame = 40;

TEST(CarMarkerPicture, TheLinkedCarInSightIsMarkedAndTheOneBehindTheCrestIsNot) {
  RACER_REQUIRE_GL();
  testsupport::RaceHarness race;
  testsupport::RaceSetup s = racepic::ShortCoursePicture(3, {44}, {kDrawFrame});
  s.game_timer = 6100;  // above the closing arrow's time still at the draw frame
  ASSERT_TRUE(race.Start(s)) << race.why();

  testsupport::LinkRaceScript link(3, 0, {0, 1, 2});
  testsupport::CarDoubles doubles;
  doubles.Attach(false);
  tagEVWORK_CAR* in_sight = &doubles.Put(1, 1, 4.0f, -36.0f, 0, 0.0f);
  tagEVWORK_CAR* past_crest = &doubles.Put(2, 1, 0.0f, -150.0f, 0, 0.0f);
  // A crest 60 units ahead of the start, as the ground query sees it (the road query over a real
  // crest has its own test): the short course's road, 50 units higher beyond z -60.
  SetMarkerGroundQueryForTest([](int32_t mode, _D3DVECTOR3* p, int32_t* poly, int32_t* road, uint32_t* mask) {
    const float z = p->z;
    const int32_t slot = GetYPositionProg(mode, p, poly, road, mask);
    if (z < -60.0f) p->y += 50.0f;
    return slot;
  });
  std::vector<SpraniDrawRecord> drawn;
  race.SetBeforeTraffic([&] {
    if (race.frame() != kDrawFrame) return;
    tagEVWORK_CAR& pl = race.car();
    pl.rank = 0;
    int node = 1;
    for (tagEVWORK_CAR* c : {in_sight, past_crest}) {
      c->node = uint8_t(node);
      c->rank = uint8_t(node);
      c->total_cslen = uint16_t(pl.total_cslen + 5);
      ++node;
    }
    sprani_record_draws(true);
    DispMarker_RIVALCAR(&pl);
    drawn = sprani_recorded_draws();
    sprani_record_draws(false);
  });
  while (race.frame() <= kDrawFrame) race.Frame();
  race.SetBeforeTraffic(nullptr);
  const std::string shot = "picture " + race.ShotPath(kDrawFrame);

  ASSERT_EQ(drawn.size(), 1u) << shot;
  EXPECT_EQ(drawn[0].id, (44ul << 16) | 220ul);
  // The mark's middle, 8 texels in from the point the display gave it.
  const int x = int(drawn[0].x) + 8, y = int(drawn[0].y) + 8;
  EXPECT_GT(x, 320) << "right of the middle, as the car is";
  racepic::ExpectColour(racepic::DesignPixel(race, x, y), testsupport::BootMarkColour(44, 220), shot);

  SetMarkerGroundQueryForTest(nullptr);
  doubles.Detach();
  race.Stop();
  testsupport::ResetGameForTest();
}

}  // namespace
