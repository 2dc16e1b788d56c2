// The quest cars' attached hearts on the headless server: heart mode in the headless race on a
// writer-made course whose place 0 is content 19 of course set 0 (its plain script runs the
// car-heart quest from 260 over quest traffic table 20), the game camera behind the input-script
// car at full throttle in lane 0 from 240, moved once up behind the quest cars, which set off
// before the quest starts. On the first frame with a heart 10 to 40 units ahead of the car on the
// screen, the picture shows the heart model's colour at both hearts of that car (inside the model
// whatever its bob and turn) and the scene, not a heart, well above each. The picture is kept
// below $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "pending/pending_test.h"
#include "race/quest_traffic.h"
#include "race/race.h"
#include "testsupport/colour_near.h"
#include "testsupport/gl_env.h"
#include "testsupport/othcar_xmt_writer.h"
#include "testsupport/race_harness.h"
#include "testsupport/short_course.h"
#include "testsupport/xmt_writer.h"
#include "tests/race/content_course.h"
#include "tests/race/short_course_picture.h"
#include "traffic/traffic.h"

namespace {

constexpr float kUnit = 4.0f;  // a course length; the roads run towards -z

bool Near(const testsupport::Rgb& p, const testsupport::OthcarRgb& c) {
  return testsupport::ColourNear(p, c.r, c.g, c.b, 40);
}
std::string Say(const testsupport::Rgb& p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

TEST(TrafficHeartPicture, TheQuestCarsAheadShowTheirHeartsAtTheirPlaces) {
  RACER_REQUIRE_GL();
  SetGameVer(0);
  testsupport::RaceHarness race;
  testsupport::RaceSetup s = ContentCourseSetup(19, 2600.0f);
  s.script = "0- 0 9=255\n";
  s.traffic_appears = false;  // the quest's cars only
  s.camera = true;
  s.pictures = true;
  // Content 19's road and sky: the short course's own models under its sets.
  s.model_sets[int(cs_info_tbl[19]->objects_set)] = testsupport::BuildXmtFile(testsupport::ShortCourseRoadModelSet(2600.0f));
  s.model_sets[int(cs_info_tbl[19]->sky_set)] = testsupport::BuildXmtFile(testsupport::ShortCourseSkyModelSet());
  ASSERT_TRUE(race.Start(s)) << race.why();
  race.MoveCar(-10.0f, -kUnit * 240.0f);  // lane 0, short of the quest
  EventOpen(EV_NAVI_PUB, 20);
  race.Frame();
  ASSERT_EQ(CheckEventOpen(EV_NAVI_PUB), 2);
  ASSERT_EQ(GetLevelQuestTable(0), 4);

  const tagEVWORK_CAR& car = race.car();
  // The record of the nearest present heart between 10 and `within` units ahead of the car (clear
  // of the player's car) on the screen, -1 none.
  const tagAttachHeart* hearts = GetQuestAttachHeartTbl();
  auto nearest = [&](float within) {
    int record = -1;
    for (int i = 0; i < kAttachHeartRecords; ++i)
      for (int k = 0; k < 2; ++k) {
        const tagAttachHeart& h = hearts[i];
        if (h.event < 13 || h.event > 32 || !h.present[k]) continue;
        const float ahead = car.pos[2] - h.world[k].z;
        int x = 0, y = 0;
        if (ahead < 10.0f || ahead > within || !race.Project(h.world[k], &x, &y)) continue;
        if (x < 40 || x > 760 || y < 40 || y > 400) continue;
        within = ahead;
        record = i;
      }
    return record;
  };
  int record = -1;
  bool moved = false;
  for (int frame = 0; frame < 1500 && record < 0; ++frame) {
    race.Frame();
    if (GetNowHeartCalcMode() != 11) continue;
    // The quest's cars set off before it starts and draw away: once, the player's car is moved up
    // to 25 units behind the nearest heart, and the camera is given frames to follow.
    if (!moved) {
      const int r = nearest(1000.0f);
      if (r < 0) continue;
      moved = true;
      race.MoveCar(0.0f, -(car.pos[2] - hearts[r].world[0].z - 25.0f));
      continue;
    }
    record = nearest(40.0f);
  }
  ASSERT_GE(record, 0) << "no heart came into sight during the quest";
  const std::string shot = "picture " + racepic::Keep("traffic_heart.ppm");
  // Both hearts of that car, one each side. The model's middle bobs between 0.5 and 1.5 above
  // the heart's place: 1.0 up is inside it whatever the bob, 4.0 up clear of it.
  const tagAttachHeart& h = hearts[record];
  const testsupport::OthcarRgb colour = testsupport::OthcarPartColour(testsupport::kOthcarHeart);
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(h.present[k]) << "heart " << k << " of event " << h.event << " is taken";
    const _D3DVECTOR3& w = h.world[k];
    int x = 0, y = 0;
    ASSERT_TRUE(race.Project({w.x, w.y + 1.0f, w.z}, &x, &y));
    const testsupport::Rgb at = race.Pixel(x, y);
    EXPECT_TRUE(Near(at, colour)) << "heart " << k << " of event " << h.event << " at (" << x << ", " << y
                                  << "): " << Say(at) << ", " << shot;
    ASSERT_TRUE(race.Project({w.x, w.y + 4.0f, w.z}, &x, &y));
    const testsupport::Rgb above = race.Pixel(x, y);
    EXPECT_FALSE(Near(above, colour)) << "above heart " << k << " at (" << x << ", " << y << "): " << Say(above)
                                      << ", " << shot;
  }

  race.Stop();
  SetGameVer(0);
  pending::ResetForTest();
}

}  // namespace
