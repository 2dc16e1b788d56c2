// The play demo on the headless server: the sample tree's attract record ("media/gc_advctrl.rec")
// replayed on the short course in the race harness, behind the game camera, every frame drawn
// through the scene passes as the race draws them; seeked to a chosen frame, the replayed car
// stands where its record puts it and shows in its body colour. The picture is kept below
// $RACER_KEEP_PICTURES when that is set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>

#include "car/car.h"
#include "car/replay.h"
#include "car/testing.h"
#include "core/event.h"
#include "course/course.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "tests/car/plcar_checks.h"
#include "testsupport/game_reset.h"
#include "testsupport/ghost_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/plcar_xmt_writer.h"
#include "testsupport/race_harness.h"
#include "testsupport/temp_dir.h"
#include "traffic/traffic.h"

using namespace testsupport;

namespace {

constexpr int kSeek = 200;  // the chosen frame of the record

int Dominant(int r, int g, int b) { return r >= g && r >= b ? 0 : (g >= b ? 1 : 2); }

TEST(ReplayPicture, TheReplayedCarStandsOnTheSampleCourseWhereItsRecordPutsItAtTheChosenFrame) {
  RACER_REQUIRE_GL();
  RaceHarness race;
  RaceSetup s;
  s.short_course = true;
  s.camera = true;
  s.pictures = true;
  s.traffic_appears = false;
  s.script = "0- 0\n";
  s.kind = 1;
  s.files = ShortCourseGhostFiles(kShortStageLength);
  s.model_sets[GetPlCarXmtset(1)] = BuildXmtFile(PlCarModelSet(1));
  // Frame 0 opens the harness car, 1 to 10 the replay, 11 plays the chosen frame, 12 is drawn.
  s.shots = {12};
  ASSERT_TRUE(race.Start(s)) << race.why();

  // The attract's play demo takes the harness car's place.
  LoadGhostCarPlayDataFname(&replay_storage[0], (race.dir() + "/media/gc_advctrl.rec").c_str());
  ASSERT_EQ(std::memcmp(replay_storage[0].magic, "QHOT", 4), 0);
  const GhostCarStageData& rec = replay_storage[0];
  EventCloseImmediate(EV_CAR01);
  InitPlCarInitValTblPtr();
  EventOpenRepPlCar(rec.car_kind, int8_t(rec.colour));
  race.Frames(10);
  ASSERT_EQ(CheckEventOpen(EV_CAR01), 2);
  SetReplayFrame(EV_CAR01, kSeek);
  // The picture of the next frame: the car one frame on from the chosen one.
  race.Frame();
  const tagEVWORK_CAR& car = race.car();
  ASSERT_TRUE(AllFinite(car, car_work));
  EXPECT_EQ(replay_frame_count[0], uint32_t(kSeek + 2));

  // Where the record's samples around the frame put the car (the course road's frame).
  GhostCarPlayPosInfo a{}, b{};
  uint32_t off = 0;
  for (int k = 0; k <= (kSeek + 1) / 8 + 1; ++k) {
    a = b;
    const int32_t n = GetPosDataSub(rec.stream, rec.stream_len, off, &b, k ? &a : nullptr);
    ASSERT_GT(n, 0);
    off += uint32_t(n);
  }
  const float t = float((kSeek + 1) % 8) / 8.0f;
  _D3DVECTOR3 local{a.pos[0] + (b.pos[0] - a.pos[0]) * t, 0.0f, a.pos[2] + (b.pos[2] - a.pos[2]) * t}, want;
  D3DXVec3TransformCoord(&want, &local, GetAreaDispMatrix(0));
  EXPECT_NEAR(car.pos[0], want.x, 0.15f);
  EXPECT_NEAR(car.pos[2], want.z, 0.15f);

  // The roof, seen from the game camera, in the body colour.
  race.Frame();
  ASSERT_EQ(race.frame(), 13);
  _D3DVECTOR3 roof;
  const _D3DVECTOR3 at{0.0f, 1.1f, 0.8f};
  mxPushLoadMatrix(&car.disp_matrix);
  mxCalcPoint(&roof, &at);
  mxPopMatrix();
  int x = 0, y = 0;
  ASSERT_TRUE(race.Project(roof, &x, &y));
  ASSERT_GE(x, 0);
  ASSERT_GE(y, 0);
  const Rgb px = race.Pixel(x, y);
  const PlCarRgb paint = PlCarPaint(rec.colour);
  const std::string pic = race.ShotPath(12);
  // Lit by the scene, the paint keeps its leading channel well above the others (the road is
  // grey, the sky blue, a missing car or an undrawn frame black).
  const int ch[3] = {px.r, px.g, px.b};
  const int lead = Dominant(paint.r, paint.g, paint.b);
  EXPECT_EQ(Dominant(px.r, px.g, px.b), lead) << "roof pixel " << ch[0] << " " << ch[1] << " " << ch[2] << " (" << pic << ")";
  for (int i = 0; i < 3; ++i) {
    if (i != lead) {
      EXPECT_GT(ch[lead], ch[i] + 60) << "roof pixel " << ch[0] << " " << ch[1] << " " << ch[2] << " (" << pic << ")";
    }
  }
  race.Stop();
  ResetReplayStoreForTest();
  testsupport::ResetGameForTest();
}

}  // namespace
