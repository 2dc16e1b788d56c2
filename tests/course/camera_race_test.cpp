// The game camera in a headless race (testsupport/race_harness) over a writer-made road with a
// crest and a dip: the start countdown, the view button pressed through the input script, the
// lamp on the simulated I/O board, the eye over the ground, the chase eye's tilt and the car body's
// display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cabinet/io.h"
#include "car/car.h"
#include "car/coli.h"
#include "core/mode.h"
#include "course/camera.h"
#include "course/course.h"
#include "testsupport/coli_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/race_harness.h"

using namespace testsupport;

namespace {

constexpr float kDegree = 3.1415927f / 180.0f;

// 60 straight, a crest (up 5 over 60, down again over 60), a dip (down 4 over 60, up over 60),
// then a long straight; three lanes between walls.
ColiSetDesc CrestAndDip() {
  RoadDesc r;
  r.wall_kind = 5;
  r.pieces = {{60, 0, 0}, {60, 0, 5}, {60, 0, -5}, {60, 0, -4}, {60, 0, 4}, {2000, 0, 0}};
  return BuildRoad(r);
}

struct Frame {
  int view;
  int blend_left;
  int countdown;
  bool lamp;  // what the frame lit, as the board showed it a frame later
  uint32_t body;
  float eye_y, ground_y;
  float chase_tilt;  // the chase eye's slope angle (radians)
  float car_z;
};

TEST(CameraRace, TheScriptCyclesTheViewsAndTheEyeRidesOverTheCrestAndTheDip) {
  RACER_REQUIRE_GL();
  RaceHarness race;
  RaceSetup s;
  s.course = CrestAndDip();
  s.camera = true;
  // Full throttle; the view button at three frames once the countdown is over.
  const int presses[3] = {320, 440, 560};
  s.script = "0- 0 9=255\n";
  for (int p : presses) s.script += std::to_string(p) + " 0x8000 9=255\n";
  ASSERT_TRUE(race.Start(s)) << race.why();
  // The start countdown as the race start leaves it on entering its last 300 frames.
  SetStartUpTimer(300);

  std::vector<Frame> frames;
  for (int f = 0; f < 1500; ++f) {
    race.Frame();
    const tgaEvWorkCamera& cam = evwork_camera;
    if (!frames.empty()) frames.back().lamp = (race.board()->output[0] & LAMP_VIEW_CHANGE) != 0;
    _D3DVECTOR3 under{cam.eye[0], cam.eye[1], cam.eye[2]};
    const float ground = GetBelowYpos(&under);
    frames.push_back(Frame{cam.view_no, cam.view_change_left, GetStartUpTimer(), false,
                           uint32_t((race.car().light_flags >> 6) & 3u), cam.eye[1], ground,
                           std::atan2(cam.local_eye[1] - 2.05f, cam.local_eye[2]), race.car().pos[2]});
  }
  frames.pop_back();  // its lamp is not known

  // The start view gives way to view 2 at countdown 299, then the presses: 1, 0, 2.
  EXPECT_EQ(frames[0].countdown, 299);
  std::vector<int> views;
  for (const Frame& fr : frames)
    if (views.empty() || views.back() != fr.view) views.push_back(fr.view);
  EXPECT_EQ(views, (std::vector<int>{2, 1, 0, 2}));

  float lowest = 1e9f, highest = -1e9f;
  int tilted = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame& fr = frames[i];
    // The button is live from countdown 180 on (no crash on this road), and only then lit.
    EXPECT_EQ(fr.lamp, fr.countdown <= 180) << "frame " << i;
    EXPECT_GE(fr.eye_y, fr.ground_y + 0.75f - 1e-4f) << "frame " << i;
    // Settled in the chase view (the blend's last frame still carries 1/30 of the view left).
    const bool chase = fr.view == 2 && fr.countdown <= 180 && i > 0 && frames[i - 1].view == 2 &&
                       frames[i - 1].blend_left == 0;
    if (chase) {
      lowest = std::min(lowest, fr.chase_tilt);
      highest = std::max(highest, fr.chase_tilt);
      tilted += std::fabs(fr.chase_tilt) > 0.5f * kDegree;
    }
    // Settled in the driver's eye the cockpit shows; in view 0, once faded, nothing.
    const bool settled = i >= 40 && frames[i - 40].view == fr.view;
    if (settled && fr.view == 1) {
      EXPECT_EQ(fr.body, kBodyCockpit) << "frame " << i;
    }
    if (settled && fr.view == 0) {
      EXPECT_EQ(fr.body, kBodyHidden) << "frame " << i;
    }
    if (chase) {
      EXPECT_EQ(fr.body, kBodyExterior) << "frame " << i;
    }
  }
  // Kind 1's chase record: gain 2 within 16 and -1 degrees; the crest and the dip tilt it both ways.
  EXPECT_LE(highest, 16.0f * kDegree + 1e-4f);
  EXPECT_GE(lowest, -1.0f * kDegree - 1e-4f);
  EXPECT_GT(highest, 2.0f * kDegree);
  EXPECT_LT(lowest, -0.5f * kDegree);
  EXPECT_GT(tilted, 30);
  EXPECT_LT(frames.back().car_z, -400.0f) << "the car drove over the crest and the dip";
}

}  // namespace
