// Traffic seen in the headless race on the headless server: the sample tree's short course split
// into its forks' halves, the main game, the player's car driven by the input script at full
// throttle for a minute behind the game camera, every frame drawn. The traffic manager fills the
// road ahead; the pictures show the new cars blinking in and the cars with their wheels and lamps
// where the cars stand. Pictures of every fifth second are kept below $RACER_KEEP_PICTURES.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_coli.h"
#include "car/coli.h"
#include "core/event.h"
#include "course/course.h"
#include "pending/pending_test.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "testsupport/colour_near.h"
#include "testsupport/gl_env.h"
#include "testsupport/othcar_xmt_writer.h"
#include "testsupport/race_harness.h"
#include "traffic/traffic.h"

namespace {

using testsupport::OthcarPartColour;
using testsupport::Rgb;

constexpr float kLength = 800.0f;  // 200 course lengths a road
constexpr int kFrames = 3612;      // a minute

bool Near(const Rgb& a, const testsupport::OthcarRgb& b, int tol = 30) {
  return testsupport::ColourNear(a, b.r, b.g, b.b, tol);
}

class TrafficPictures : public testing::Test {
 protected:
  void TearDown() override {
    race_.Stop();
    SetBranchRecordForTest(2);
    pending::ResetForTest();
  }
  // How many pixels of a colour lie in the screen box round a car (its level-0 body's corners
  // projected), and whether the box is on the screen at all.
  int Count(const tagEVWORK_CAR& car, const testsupport::OthcarRgb& colour, bool* on_screen) {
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
          if (!race_.Project(w, &sx, &sy)) {
            *on_screen = false;
            return 0;
          }
          x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy), y1 = std::max(y1, sy);
        }
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, kScreenW - 1), y1 = std::min(y1, kScreenH - 1);
    *on_screen = x0 < x1 && y0 < y1;
    if (!*on_screen) return 0;
    const std::vector<uint8_t> px = testsupport::ReadPixels(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    int n = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4) n += Near(Rgb{px[i], px[i + 1], px[i + 2]}, colour);
    return n;
  }
  static constexpr int kScreenW = 800, kScreenH = 480;
  testsupport::RaceHarness race_;
};

TEST_F(TrafficPictures, TrafficAppearsAheadBlinkingInWithWheelsAndLamps) {
  RACER_REQUIRE_GL();
  testsupport::RaceSetup s;
  s.short_course = true;
  s.short_course_length = kLength;
  s.short_course_forks = true;
  s.game_mode = 1;
  s.camera = true;
  s.pictures = true;
  s.script = "0- 0 9=255\n";  // full throttle throughout
  const char* keep = std::getenv("RACER_KEEP_PICTURES");
  if (keep && *keep) s.shot_dir = keep;
  for (int f = 0; f < kFrames; f += 300) s.shots.push_back(f);
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  SetBranchRecordForTest(0);
  // The referee's part: the next branch once the player is on a stage, the next stage once it is
  // on the branch, each asked until its machine starts.
  testsupport::RoadLoads loads;
  loads.Begin();
  tagEVWORK_CAR& pl = race_.car();
  // A car appearing 8 course lengths ahead on the player's lane as the race starts: its first 60
  // frames blink.
  testsupport::TrafficCarDesc fresh;
  fresh.place = pl.place;
  fresh.place.cslen = int16_t(pl.place.cslen + 8);
  fresh.kmh = 60.0f;
  tagEVWORK_CAR* first = race_.OpenTraffic(0, fresh);
  ASSERT_NE(first, nullptr);
  int blink_seen = 0, blink_hidden = 0, blink_empty = 0, parts_seen = 0, cars_checked = 0, appeared = 0;
  for (int f = 0; f < kFrames; ++f) {
    race_.Frame(loads);
    // The first car while it blinks: hidden on odd counts, its wheels and lamps on even ones.
    if (f < 62 && CheckEventOpen(13) == 2 && first->othcar_ctrl.blink_count > 0) {
      bool on = false;
      const int parts = Count(*first, OthcarPartColour(testsupport::kOthcarTyre), &on) +
                        Count(*first, OthcarPartColour(testsupport::kOthcarTailOff), &on);
      if (on && (first->othcar_ctrl.blink_count & 1)) {
        ++blink_hidden;
        blink_empty += parts == 0;
      } else if (on) {
        blink_seen += parts > 0;
      }
    }
    // Every tenth frame, the traffic on the screen.
    for (int32_t ev = 13; ev <= EV_CAR24; ++ev) {
      if (CheckEventOpen(ev) == 1) ++appeared;
      if (f % 10 != 0 || CheckEventOpen(ev) != 2) continue;
      const tagEVWORK_CAR& car = evwork_car[ev - EV_CAR01];
      const int32_t ahead = othcarCalcCsLenDiff(&car.place, &pl.place);
      if (!(car.flags & 0x80) || ahead < 3 || ahead > 59 || car.traffic_bytes[kTrafficByteLod] > 1) continue;
      bool on = false;
      const int tyres = Count(car, OthcarPartColour(testsupport::kOthcarTyre), &on);
      if (!on) continue;
      const int lamps = Count(car, OthcarPartColour(testsupport::kOthcarTailOff), &on) +
                        Count(car, OthcarPartColour(testsupport::kOthcarTailOn), &on) +
                        Count(car, OthcarPartColour(testsupport::kOthcarBrake), &on);
      const tagOthCarCtrlInfo& ai = car.othcar_ctrl;
      if ((ai.blink_count & 1) || (ai.vanish_timer & 1)) continue;  // blinking
      ++cars_checked;
      if (tyres > 0 && lamps > 0) ++parts_seen;
    }
  }
  race_.Stop();
  std::printf("traffic pictures: %d appeared, %d cars checked, %d with wheels and lamps, %d hidden by blinking (%d empty), "
              "%d shown while blinking\n",
              appeared, cars_checked, parts_seen, blink_hidden, blink_empty, blink_seen);
  EXPECT_GT(appeared, 10);
  EXPECT_GT(cars_checked, 20);
  // The first car blinked on screen: every hidden frame without its parts, shown frames with.
  EXPECT_GT(blink_hidden, 20);
  EXPECT_EQ(blink_empty, blink_hidden);
  EXPECT_GT(blink_seen, 20);
  EXPECT_GT(blink_seen, 0);
  // Most cars show both (a car right beside another may hide its parts).
  EXPECT_GT(parts_seen * 10, cars_checked * 7) << parts_seen << " of " << cars_checked;
}

}  // namespace
