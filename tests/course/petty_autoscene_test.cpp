// The petty autoscenes: the start scene's sounds, music and car hand-overs frame by frame, the
// command table's timing rules, the curve drive and its end, and the stage-visibility reference
// by the car, by the camera and its nearest-polygon fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "car/car.h"
#include "car/car_coli.h"
#include "car/car_work.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/petty_autoscene.h"
#include "platform/kit/adxf.h"
#include "sound/sound.h"
#include "testsupport/coli_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/temp_dir.h"

namespace {

using testsupport::ColiSetDesc;
using testsupport::FlatQuad;

PETTY_AS_CMD Cmd(int16_t frame, uint32_t op, int32_t a1 = 0, int32_t a2 = 0) {
  PETTY_AS_CMD c{};
  c.op = op;
  c.a1 = a1;
  c.a2 = a2;
  c.frame = frame;
  return c;
}
PETTY_AS_CMD EndCmd() { return Cmd(-1, kPasTableEnd); }

class PettyAutoscene : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetGameForTest();
    InitEventControl();
    CarInit(&evwork_car[0]);
    sound::ClearRecords();
    kept_ = pa_table_list[kScratch];
  }
  void TearDown() override {
    // The test's own table is gone by now: the scene's row gets its own table back first.
    pa_table_list[kScratch] = kept_;
    StopPettyAutoScene();
    InitEventControl();
    testsupport::ResetGameForTest();
  }

  // Runs a table of the test's own in a scene without curves.
  void StartOwn(PETTY_AS_CMD* table) {
    pa_table_list[kScratch] = table;
    StartPettyAutoScene(kScratch);
  }
  static void Step() { PettyAutoscene_Ctrl(nullptr); }

  static constexpr int kScratch = 7;  // the restart: no curves
  PETTY_AS_CMD* kept_ = nullptr;
};

TEST_F(PettyAutoscene, TheStartSceneSoundsHandsTheCarOverAndEndsAtFrame300) {
  StartPettyAutoScene(0);
  EXPECT_EQ((evwork_car[0].crash_flags & kCrushKindMask) >> kCrushKindShift, uint32_t(kCrushNone));
  EXPECT_EQ(evwork_car[0].crash_flags & kCrushFlagActive, 0);
  std::vector<std::pair<uint32_t, int>> sounds;
  std::vector<std::pair<int, bool>> hand_overs;
  bool scripted = (evwork_car[0].coli_flags & 0x80u) != 0;
  int ended = -1;
  for (int f = 0; f <= 300 && ended < 0; ++f) {
    const size_t before = sound::RequestedCodes().size();
    ASSERT_EQ(GetPettyAutosceneFrame(), f);
    Step();
    for (size_t i = before; i < sound::RequestedCodes().size(); ++i) sounds.emplace_back(sound::RequestedCodes()[i], f);
    const bool now = (evwork_car[0].coli_flags & 0x80u) != 0;
    if (now != scripted) hand_overs.emplace_back(f, now);
    scripted = now;
    if (!GetPettyAutoSceneEnable()) ended = f;
  }
  const std::vector<std::pair<uint32_t, int>> want = {
      {0x1001E, 1},  {0x10022, 1},  {0x30002, 1},  {0x10053, 11}, {0x1001A, 60},
      {0x1001D, 80}, {0x10023, 81}, {0x1001A, 120}, {0x1001A, 180}, {0x1001B, 240}};
  EXPECT_EQ(sounds, want);
  EXPECT_EQ(hand_overs, (std::vector<std::pair<int, bool>>{{0, true}, {240, false}}));
  EXPECT_EQ(ended, 300);
  // The scene keeps its number until it is stopped; the music was all stopped, then the chosen
  // music started looped on stream 0.
  EXPECT_EQ(GetPettyAutoSceneList(), 0);
  EXPECT_TRUE(sound::MusicCalled("adxStopAll"));
  EXPECT_TRUE(sound::MusicCalled("adxPlay 0 " + std::to_string(GetSelBgmKind()) + " 1"));
  StopPettyAutoScene();
  EXPECT_EQ(GetPettyAutoSceneList(), 255);
  EXPECT_EQ(GetPettyAutosceneFrame(), 32767);
}

// Every command is tested every frame: one written after a later one still runs on its own frame,
// and commands of one frame run in table order, each once.
TEST_F(PettyAutoscene, CommandsRunOnTheirFrameInTableOrderOnce) {
  PETTY_AS_CMD table[] = {Cmd(5, kPasDrift, 5), Cmd(2, kPasDrift, 2), Cmd(5, kPasDrift, 6), Cmd(9, kPasEnd), EndCmd()};
  StartOwn(table);
  std::vector<int32_t> drift;
  for (int f = 0; f < 8; ++f) {
    Step();
    drift.push_back(GetPettyAutoSceneDrift());
  }
  EXPECT_EQ(drift, (std::vector<int32_t>{0, 0, 2, 2, 2, 6, 6, 6}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(table[i].pending, 0u) << i;
  EXPECT_EQ(table[3].pending, 1u);
}

// A table whose first command has a negative frame does nothing; a stop clears what was pending.
TEST_F(PettyAutoscene, AnEmptyTableDoesNothingAndAStopClearsThePendingCommands) {
  PETTY_AS_CMD empty[] = {EndCmd()};
  StartOwn(empty);
  for (int f = 0; f < 3; ++f) Step();
  EXPECT_EQ(GetPettyAutoSceneEnable(), 1);
  PETTY_AS_CMD table[] = {Cmd(50, kPasDrift, 1), EndCmd()};
  StartOwn(table);
  EXPECT_EQ(table[0].pending, 1u);
  StopPettyAutoScene();
  EXPECT_EQ(table[0].pending, 0u);
  EXPECT_EQ(GetPettyAutoSceneEnable(), 0);
}

TEST_F(PettyAutoscene, MusicStopOnStream3StopsEveryStream) {
  PETTY_AS_CMD table[] = {Cmd(0, kPasMusicStop, 1), Cmd(1, kPasMusicStop, 3), EndCmd()};
  StartOwn(table);
  Step();
  EXPECT_TRUE(sound::MusicCalled("adxStop 1"));
  EXPECT_FALSE(sound::MusicCalled("adxStopAll"));
  Step();
  EXPECT_TRUE(sound::MusicCalled("adxStopAll"));
}

// The curves drive the car and the camera until the time passes the end time (4 s), a minute
// before the scene's end command; the camera stops following them once the table turns the camera
// curves off.
TEST_F(PettyAutoscene, TheCurveDriveEndsWithTheEndTimeBeforeTheSceneEnds) {
  StartPettyAutoScene(0);
  Step();
  EXPECT_EQ(GetPettyAutoSceneCalcFcurv(), 1);
  const FCDATA* fc = GetPettyAsTbl(0);
  ASSERT_NE(fc, nullptr);
  EXPECT_FLOAT_EQ(evwork_car[0].crash_ofs[2], CalcFcSpline(&fc[kPasCurveCarX + 2], 0.0f));
  EXPECT_FLOAT_EQ(evwork_camera.local_eye[0], CalcFcSpline(&fc[kPasCurveEye], 0.0f));
  const float focal = CalcFcSpline(&fc[kPasCurveFocal], 0.0f);
  EXPECT_FLOAT_EQ(evwork_camera.fov, 2.0f * std::atan(0.70865f / (focal * 0.03937f)));
  int last_driven = -1;
  float eye_at_121 = 0.0f, eye_at_200 = 0.0f;
  for (int f = 1; f < 300; ++f) {
    Step();
    if (GetPettyAutoSceneCalcFcurv()) last_driven = f;
    if (f == 121) eye_at_121 = evwork_camera.local_eye[0];
    if (f == 200) {
      eye_at_200 = evwork_camera.local_eye[0];
      EXPECT_FLOAT_EQ(evwork_car[0].crash_ofs[2], CalcFcSpline(&fc[kPasCurveCarX + 2], 200.0f / 60.0f));
    }
  }
  EXPECT_EQ(last_driven, 240);  // 4.0 s is not past the end; 241 / 60 is
  EXPECT_EQ(GetPettyAutoSceneEnable(), 1) << "the end command comes at 300";
  EXPECT_EQ(eye_at_200, eye_at_121);
  EXPECT_EQ(GetPettyAsTbl(7), nullptr);
  EXPECT_EQ(GetPettyAsTbl(37), nullptr);
  EXPECT_EQ(GetPettyAsTbl(-1), nullptr);
  EXPECT_EQ(GetPettyAsTime(18), 4.0f);
}

// Every curve set holds its 20 curves with keys inside the scene's time, and every table ends.
TEST_F(PettyAutoscene, EveryCurveSetAndTableIsWhole) {
  for (int s = 0; s < kPettyScenes; ++s) {
    const PETTY_AS_CMD* t = pa_table_list[s];
    ASSERT_NE(t, nullptr) << s;
    int n = 0;
    while (!(t[n].op == kPasTableEnd && t[n].frame == -1)) ASSERT_LT(++n, 100) << s;
    EXPECT_EQ(t[n - 1].op, kPasEnd) << s;
    const FCDATA* fc = GetPettyAsTbl(static_cast<signed char>(s));
    if (!fc) continue;
    for (int c = 0; c < kPasCurves; ++c) {
      ASSERT_GT(fc[c].num, 0) << s << " " << c;
      EXPECT_LE(fc[c].keys[fc[c].num - 1].time, GetPettyAsTime(static_cast<signed char>(s))) << s << " " << c;
    }
  }
}

class PettyReference : public PettyAutoscene {
 protected:
  void SetUp() override {
    PettyAutoscene::SetUp();
    testsupport::OpenCollisionLoader(dir_.path());
  }
  void TearDown() override {
    testsupport::CloseCollisionLoader();
    PettyAutoscene::TearDown();
  }
  void LoadStage(const ColiSetDesc& set) {
    dir_.Write("data/stage.bin", testsupport::ColiSetBytes(set));
    int frames = 0;
    while (LoadCollision("stage.bin", 0)) {
      FileLoad_Ctrl(nullptr);
      ASSERT_LT(++frames, 2000);
    }
    ASSERT_EQ(GetCollisionLoadState(0), 3);
  }
  static void EyeAt(float x, float y, float z) {
    evwork_camera.eye[0] = x;
    evwork_camera.eye[1] = y;
    evwork_camera.eye[2] = z;
  }
  testsupport::TempDir dir_;
};

TEST_F(PettyReference, ByCarByCameraAndTheNearestPolygon) {
  // The scenes start with no reference: the callers use the car's own place.
  StartPettyAutoScene(7);
  EXPECT_EQ(GetPettyAutoSceneAreaReferenceCsLengthNum(), 65535);
  PETTY_AS_CMD table[] = {Cmd(0, kPasReference, 0), Cmd(1, kPasReference, 1), Cmd(2, kPasReference, 3, 0x12345),
                          Cmd(3, kPasReference, 2), EndCmd()};
  StartOwn(table);
  Step();
  evwork_car[0].place.road = 0;
  evwork_car[0].place.cslen = 31;
  EXPECT_EQ(GetPettyAutoSceneAreaReferenceCsLengthNum(), 31);  // kind 0 follows the car
  Step();
  EyeAt(2, 5, 2);
  EXPECT_EQ(GetPettyAutoSceneAreaReferenceCsLengthNum(), 65535) << "no stage collision loaded";
  ColiSetDesc set;
  set.polys = {FlatQuad(0, 4, 0, 4, 0), FlatQuad(0, 4, 100, 104, 0)};
  set.polys[0].cslen = 10;
  set.polys[1].cslen = 50;
  set.road_polys = 2;
  LoadStage(set);
  EXPECT_EQ(GetPettyAutoSceneAreaReferenceCsLengthNum(), 10) << "the polygon under the eye";
  EyeAt(2, 5, 90);
  EXPECT_EQ(GetPettyAutoSceneAreaReferenceCsLengthNum(), 50) << "off the road: the nearest centre";
  EyeAt(2, 5, 20);
  EXPECT_EQ(GetPettyAutoSceneAreaReferenceCsLengthNum(), 10);
  EyeAt(2, 0, 52);  // as far from both centres: the later polygon
  EXPECT_EQ(GetPettyAutoSceneAreaReferenceCsLengthNum(), 50);
  Step();
  EXPECT_EQ(GetPettyAutoSceneAreaReferenceCsLengthNum(), 0x2345) << "the fixed length, cut to 16 bits";
  Step();
  EXPECT_EQ(GetPettyAutoSceneAreaReferenceCsLengthNum(), 65535);
}

}  // namespace
