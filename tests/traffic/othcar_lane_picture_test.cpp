// A lane change seen in the headless race on the headless server: the sample tree's short course,
// the main game, lane 2 of the first stage closed, the player's car standing behind the game
// camera, and a traffic car opened on lane 2 a few course lengths ahead. The lane rule moves it
// over at once, away from the player; the indicator lamp of that side is lit on the frames where
// its lane-change frame count modulo 30 is above 15 and dark on the others. Pictures of some of those frames are kept below
// $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_coli.h"
#include "car/coli.h"
#include "core/event.h"
#include "course/course.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/othcar_xmt_writer.h"
#include "testsupport/race_harness.h"
#include "testsupport/traffic_writer.h"
#include "traffic/traffic.h"

namespace {

using testsupport::Rgb;

constexpr int kFrames = 200;
constexpr int kScreenW = 800, kScreenH = 480;

class LaneChangePicture : public testing::Test {
 protected:
  void TearDown() override {
    race_.Stop();
    SetVelocityTbl(nullptr);
    testsupport::ResetGameForTest();
  }
  // Pixels of the indicator lamps' colour in the screen box round the car's body; -1 when the
  // box is not on the screen.
  int Winkers(const tagEVWORK_CAR& car) {
    const COLI_SHAPE_BOX& b = GetColiShape(car.kind)->box[0];
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);
    for (float x : {b.left - 0.3f, b.right + 0.3f})
      for (float y : {0.0f, b.top})
        for (float z : {-b.front, -b.back}) {
          _D3DVECTOR3 w;
          mxPushLoadMatrix(&car.disp_matrix);
          const _D3DVECTOR3 p{x, y, z};
          mxCalcPoint(&w, &p);
          mxPopMatrix();
          int sx = 0, sy = 0;
          if (!race_.Project(w, &sx, &sy)) return -1;
          x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy), y1 = std::max(y1, sy);
        }
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, kScreenW - 1), y1 = std::min(y1, kScreenH - 1);
    if (!(x0 < x1 && y0 < y1)) return -1;
    const testsupport::OthcarRgb c = testsupport::OthcarPartColour(testsupport::kOthcarWinker);
    const std::vector<uint8_t> px = testsupport::ReadPixels(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    int n = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4)
      n += std::abs(px[i] - c.r) <= 30 && std::abs(px[i + 1] - c.g) <= 30 && std::abs(px[i + 2] - c.b) <= 30;
    return n;
  }
  testsupport::RaceHarness race_;
};

TEST_F(LaneChangePicture, ACarLeavingAClosedLaneShowsItsIndicatorBlinking) {
  RACER_REQUIRE_GL();
  testsupport::RaceSetup s;
  s.short_course = true;
  s.game_mode = 1;
  s.camera = true;
  s.pictures = true;
  s.traffic_appears = false;
  const char* keep = std::getenv("RACER_KEEP_PICTURES");
  if (keep && *keep) s.shot_dir = keep;
  s.shots = {40, 50, 70, 80, 100, 110};
  const std::vector<uint8_t> percent = testsupport::ClosedLaneRoadFixture(6, 200, 1u << 2, 0).percent;
  for (int32_t content : testsupport::kShortCourseContent)
    if (const char* name = cs_info_tbl[content]->percent_table) s.files[std::string("data/") + name] = percent;
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  // A slow stretch, so that the car stays near the camera through its change.
  tagRelativeVelocityTable slow;
  SetDefaultRltvVlctyTbl(&slow);
  slow.appear_speed = 40;
  for (int c = 0; c < 7; ++c) slow.cruise_speed[c] = slow.max_speed[c] = 40;
  SetVelocityTbl(&slow);
  tagEVWORK_CAR& pl = race_.car();
  testsupport::TrafficCarDesc d;
  d.kind = 13;
  d.place = pl.place;
  d.place.lane = 2;
  d.place.cslen = int16_t(pl.place.cslen + 6);
  d.kmh = 40.0f;
  tagEVWORK_CAR* car = race_.OpenTraffic(0, d);
  ASSERT_NE(car, nullptr);
  int lit_frames = 0, lit_seen = 0, dark_frames = 0, dark_seen = 0, started = -1;
  bool to_left = false;
  std::vector<int> lit_shots;
  for (int f = 0; f < kFrames; ++f) {
    race_.Frame();
    if (CheckEventOpen(13) != 2) continue;
    const tagOthCarCtrlInfo& ai = car->othcar_ctrl;
    if (!(ai.ai_flags2 & (kOthAi2ToLeft | kOthAi2ToRight))) continue;
    if (started < 0) {
      started = f;
      // Lanes 1 and 3 are open: the one away from the player.
      to_left = pl.ofs_left > car->ofs_left;
    }
    EXPECT_EQ((ai.ai_flags2 & kOthAi2ToLeft) != 0, to_left) << f;
    if ((ai.blink_count & 1) || (ai.vanish_timer & 1)) continue;  // hidden while blinking in
    const int n = Winkers(*car);
    if (n < 0) continue;
    if (ai.lane_change_count % 30 > 15) {
      ++lit_frames;
      lit_seen += n > 0;
      for (int shot : s.shots)
        if (shot == race_.frame() - 1) lit_shots.push_back(shot);
    } else {
      ++dark_frames;
      dark_seen += n > 0;
    }
  }
  std::printf("lane change picture: change from frame %d, lit %d of %d frames, dark frames with lamp pixels %d of %d\n",
              started, lit_seen, lit_frames, dark_seen, dark_frames);
  for (int shot : lit_shots) std::printf("  indicator lit: %s\n", race_.ShotPath(shot).c_str());
  EXPECT_GE(started, 0) << "the car left its closed lane";
  EXPECT_LE(started, 5);
  EXPECT_GT(lit_frames, 30);
  EXPECT_EQ(lit_seen, lit_frames);
  EXPECT_GT(dark_frames, 30);
  EXPECT_EQ(dark_seen, 0);
}

}  // namespace
