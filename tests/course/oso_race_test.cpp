// Course objects in a headless race (testsupport/race_harness): the scripted car drives through a
// row of pylons and boards with the game camera running; each one it pushes plays its hit sound,
// then either leaves the road and closes at its next step, or comes to rest, blinks through its
// last 60 frames and closes 900 frames after its first push. No body ever holds a NaN.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/event.h"
#include "course/course.h"
#include "course/oso.h"
#include "sound/sound.h"
#include "testsupport/coli_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/oso_writer.h"
#include "testsupport/race_harness.h"

using namespace testsupport;

namespace {

struct PropTrack {
  int first_push = -1;  // frame of the first push
  int closed = -1;      // the frame its Dest ran
  int rest = -1;        // first frame it lay still after the push
  int off_road = -1;    // the frame its step found no ground (frame count set to 900)
  int hidden = 0;       // frames drawn hidden
  int last_frames = 0;  // its frame count the frame before
  bool nan = false;
};

bool Finite(const RIGID_BODY& b) {
  for (float v : {b.matrix._41, b.matrix._42, b.matrix._43, b.matrix._11, b.matrix._22, b.matrix._33, b.vel.x,
                  b.vel.y, b.vel.z, b.ang_vel.x, b.ang_vel.y, b.ang_vel.z})
    if (!std::isfinite(v)) return false;
  return true;
}

TEST(OsoRace, TheCarDrivesThroughARowOfPylonsAndBoards) {
  RACER_REQUIRE_GL();
  RaceHarness race;
  RaceSetup s;
  RoadDesc r;
  r.lanes = 10;  // 40 wide: a prop that is not shoved far stays on the road
  r.pieces = {{2000, 0, 0}};
  s.course = BuildRoad(r);
  s.camera = true;
  s.script = "0- 0 9=255\n110- 0 9=0\n";  // full throttle, then rolling through the row
  std::vector<OsoRecordDesc> row;
  for (int k = 0; k < 6; ++k) {
    const float z = -50.0f - 12.0f * float(k);
    row.push_back(k % 2 == 0 ? PylonRecord(0.3f, 0.0f, z) : BoardRecord(-0.3f, 0.0f, z));
  }
  s.objects = OsoTableBytes(row);
  ASSERT_TRUE(race.Start(s)) << race.why();
  sound::ClearRecords();
  std::vector<PropTrack> track(row.size());
  for (int f = 1; f < 1800; ++f) {
    race.Frame();
    bool open = false;
    for (size_t k = 0; k < row.size(); ++k) {
      PropTrack& t = track[k];
      const int32_t ev = EV_CS_OSO01 + int32_t(k);
      const auto* p = static_cast<const tagOsoPhysicsWork*>(GetEventWork(ev));
      if (CheckEventDestructing(ev)) {
        // Closed during this frame's step; its Dest runs in the next.
        if (t.off_road < 0 && p && p->frames >= 900 && t.last_frames < 899) t.off_road = f;
        open = true;
        continue;
      }
      if (CheckEventOpen(ev) != 2) {
        if (t.closed < 0) t.closed = f;
        continue;
      }
      open = true;
      ASSERT_NE(p, nullptr);
      if (!Finite(p->body)) t.nan = true;
      if (t.first_push < 0 && p->frames > 0) t.first_push = f;
      if (t.first_push >= 0 && t.rest < 0 && !p->body.active) t.rest = f;
      if (p->head.flags & OSO_FLAG_HIDDEN) ++t.hidden;
      t.last_frames = p->frames;
    }
    if (!open) break;
  }
  const std::vector<uint32_t>& codes = sound::QueuedCodes();
  for (size_t k = 0; k < row.size(); ++k) {
    const PropTrack& t = track[k];
    SCOPED_TRACE("prop " + std::to_string(k));
    EXPECT_FALSE(t.nan);
    ASSERT_GE(t.first_push, 0) << "every prop in the car's path is pushed";
    ASSERT_GE(t.closed, 0) << "and closes";
    if (t.off_road >= 0) {
      EXPECT_EQ(t.closed, t.off_road + 1) << "off the road it closes at its next step";
    } else {
      EXPECT_GE(t.rest, 0) << "on the road it comes to rest";
      EXPECT_EQ(t.hidden, 30) << "it blinks (every other frame) through its last 60";
      EXPECT_EQ(t.closed, t.first_push + 900);
    }
  }
  EXPECT_NE(std::find(codes.begin(), codes.end(), 0x10044u), codes.end()) << "a pylon's hit sound";
  EXPECT_NE(std::find(codes.begin(), codes.end(), 0x10001u), codes.end()) << "a board's hit sound";
}

}  // namespace
