// A ghost car on the screen of the scene test host: a stored record, loaded by a fresh ghost state
// from its file under the board root, plays on ghost event 10 (behaviour 83's Init and Ctrl, the
// other-car Disp) over the short course's road. It shows where the record puts it, drawn through
// the see-through path at its fade's opacity, and the cabinet's start button, read through the
// simulated I/O board, hides it: the road is bare there again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cabinet/io.h"
#include "car/car.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "platform/board_root.h"
#include "race/race.h"
#include "render/draw_queue.h"
#include "render/dx_matrix.h"
#include "render/xmt_format.h"
#include "testsupport/cabinet_io.h"
#include "testsupport/coli_writer.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/ghost_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/scene_host.h"
#include "testsupport/short_course.h"
#include "traffic/traffic.h"

using namespace testsupport;

namespace {

constexpr int kRoadSet = 15;
constexpr int kRivalSet = 324;  // the player-car kinds' bodies when another car drives them
constexpr int kKind = 2;
constexpr float kGhostZ = -24.0f;

// The rival set with kind kKind's body a box of 1.8 x 1.2 x 4.4 in magenta (its material's diffuse
// and ambient colour, whose alpha a see-through draw sets); every other part a speck.
XmtModelSet GhostBodySet() {
  XmtModelSet set = EffectsModelSet();
  set.objects.clear();
  set.texture_names.clear();
  set.textures.clear();
  for (int i = 0; i <= 160; ++i) {
    MeshSpec spec;
    const bool body = i == kKind * 16;
    AddBox(&spec, 0.0f, body ? 0.6f : -50.0f, 0.0f, body ? 0.9f : 0.01f, body ? 0.6f : 0.01f, body ? 2.2f : 0.01f);
    spec.colour = LitColor(1.0f, 0.0f, 1.0f);
    set.objects.push_back(MeshObject(("part" + std::to_string(i)).c_str(), spec));
  }
  return set;
}

void RoadDisp(void*) {
  mxPushUnitMatrix();
  DrawObject_Internal(xmtMakeId(kRoadSet, 0), 0, nullptr, nullptr, -1, 0);
  mxPopMatrix();
}

std::string Say(const Rgb& c) { return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b); }

TEST(GhostPicture, TheGhostShowsBlendedWhereItsRecordPutsItAndTheStartButtonHidesIt) {
  RACER_REQUIRE_GL();
  CabinetIo io;
  ASSERT_TRUE(io.Start());
  SceneHost host;
  ASSERT_TRUE(host.Start()) << host.why();
  ASSERT_TRUE(host.LoadModelSet(kRoadSet, ShortCourseRoadModelSet())) << host.why();
  ASSERT_TRUE(host.LoadModelSet(kRivalSet, GhostBodySet())) << host.why();
  RoadDesc road;
  road.lanes = kShortCourseLanes;
  road.pieces = {RoadPiece{kShortStageLength, 0.0f, 0.0f}};
  ASSERT_TRUE(host.LoadCollisionSet(0, ColiSetBytes(BuildRoad(road)))) << host.why();
  std::vector<MODE_TBL> modes;
  for (int m = 0; m < MODE_COUNT; ++m)
    modes.push_back(SetModeTableForTest(MainMode(m), MODE_TBL{nullptr, nullptr, nullptr, GetModeName(MainMode(m))}));
  RequestMode(MODE_GAME);
  ModeControl();
  SetGameMode(0);
  SetGameVer(0);
  SetStartUpTimer(0);

  // The stored record: a car of kind kKind standing still in lane 3, 24 units down the road.
  GhostRecordDesc d;
  d.car_kind = kKind;
  d.colour = 1;
  for (int i = 0; i < 100; ++i) d.samples.push_back(GhostSample::At(2.0f, 0.0f, kGhostZ));
  char path[512];
  InitGhostCarGameInfo();
  mkGhostFileName(path, sizeof path, 0, 0, 0, 0, 0);
  ASSERT_TRUE(WriteGhostRecordFile(path, d));
  // A fresh ghost state loads it, and the race start's queue opens the ghost car.
  InitGhostCar(kKind, 0, 0);
  InitGhostCarInitValTblPtr();
  SetEvGhostCarInitValTbl(10, 1, 0, 0);
  tagEVWORK_CAR& player = host.Car();
  std::memset(static_cast<void*>(&player), 0, sizeof player);
  player.event_id = EV_CAR01;
  player.pos[2] = -2.0f;
  host.RunTask(10, {GameGhostCar_Init, GameGhostCar_Ctrl, GameOthCar_Disp, nullptr, nullptr}, 1u << 6);
  host.RunTask(101, {nullptr, nullptr, RoadDisp, nullptr, nullptr}, 1u << 3);
  host.PlaceCamera({0.0f, 4.0f, -6.0f}, {1.0f, 0.6f, kGhostZ}, 50.0f);
  auto frame = [&] {
    CabinetIoFrame();
    host.RunFrames(1);
    GhostCarExecServer();
  };
  frame();
  GhostCarSetPlayData(10, 0, 0, &ghost_car_play_data[0][0]);
  for (int f = 0; f < 150; ++f) frame();
  const tagEVWORK_CAR& ghost = evwork_car[1];
  ASSERT_EQ(GetGhostCarPlayStat(0), 2);
  EXPECT_NEAR(ghost.pos[0], 2.0f, 1e-4f);
  EXPECT_NEAR(ghost.pos[2], kGhostZ, 1e-4f);
  EXPECT_FLOAT_EQ(ghost.othcar_ctrl.ghost_alpha, 0.8f) << "well ahead of the player";
  int x = 0, y = 0;
  ASSERT_TRUE(host.Project({2.0f, 0.9f, kGhostZ + 1.0f}, &x, &y));
  const std::string shown_pic = host.SavePicture("ghost_shown.ppm");
  const Rgb shown = host.Pixel(x, y);

  // The start button: pressed for one frame, then released.
  io.SetControls(0, 0, 0, SW_START);
  for (int f = 0; f < 3; ++f) frame();
  io.SetControls(0, 0, 0, 0);
  for (int f = 0; f < 3; ++f) frame();
  EXPECT_EQ(ghost.othcar_ctrl.ai_flags2 & kOthAi2GhostShown, 0);
  const std::string hidden_pic = host.SavePicture("ghost_hidden.ppm");
  const Rgb bare = host.Pixel(x, y);

  const std::string pics = " (" + shown_pic + ", " + hidden_pic + ")";
  EXPECT_NEAR(bare.r, bare.g, 12) << "the bare road is grey: " << Say(bare) << pics;
  EXPECT_GT(shown.r, bare.r + 60) << "the ghost's magenta: " << Say(shown) << " over " << Say(bare) << pics;
  EXPECT_LT(shown.g, bare.g - 40) << Say(shown) << " over " << Say(bare) << pics;
  EXPECT_FLOAT_EQ(GetGhostCar_Transparency(&evwork_car[1]), 0.8f) << "drawn see-through";
  host.Stop();
  for (int m = 0; m < MODE_COUNT; ++m) SetModeTableForTest(MainMode(m), modes[size_t(m)]);
  InitModeControl();
  InitGhostCarGameInfo();
  SetGameMode(1);
  testsupport::ResetGameForTest();
}

}  // namespace
