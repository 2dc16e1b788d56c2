// A writer-made cut scene on the screen (testsupport/scene_host over the headless server): a red
// box slides along the ground while the scene's camera moves; at two frames the box stands where
// its track puts it, seen from the camera the camera track gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/event.h"
#include "core/file_load.h"
#include "course/autoscene.h"
#include "course/course.h"
#include "render/xmtset.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/object_db_writer.h"
#include "testsupport/scene_host.h"
#include "testsupport/scene_writer.h"

using namespace testsupport;

namespace {

bool Red(const Rgb& c) { return c.r > 180 && c.g < 80 && c.b < 80; }
std::string Str(const Rgb& c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

class AutoscenePicture : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    ASSERT_TRUE(host_.Start()) << host_.why();
    started_ = true;
    ASSERT_TRUE(host_.LoadModelSet(kShadowSceneSet, ShadowSceneModelSet()));
    host_.dir().Write("data/object_db_bin.gz",
                      BuildObjectDbFile({{"GROUND", (kShadowSceneSet << 16) | kShadowGround},
                                         {"RED_BOX", (kShadowSceneSet << 16) | kShadowBox}}));
    InitLoadObjectDataBase();
    for (int i = 0; i < 2000 && LoadObjectDataBase(); ++i) FileLoad_Ctrl(nullptr);
    ASSERT_EQ(GetObjId_map("RED_BOX"), int32_t((kShadowSceneSet << 16) | kShadowBox));
  }
  void TearDown() override {
    if (!started_) return;
    EventCloseImmediate(EV_AUTOSCENE);
    host_.RunFrames(1);
    host_.Stop();
  }
  // Frames of the game loop: the scene's step, then the camera it gives and the picture.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      host_.RunFrames(1);
      FileLoad_Ctrl(nullptr);
    }
  }
  // Holds the scene where it is and looks through its camera.
  void LookThroughScene() {
    PauseAutoscene(1);
    const AUTOSCN& as = *GetAutosceneWork();
    host_.PlaceCamera({as.eye[0], as.eye[1], as.eye[2]}, {as.look[0], as.look[1], as.look[2]},
                      as.fov * 180.0f / 3.1415927f);
    Frames(2);
  }
  _D3DVECTOR3 BoxCentre() {
    _D3DMATRIX m;
    EXPECT_NE(GetObjectNodeMatrix((1u << 16) | 2u, &m), nullptr);
    return {m._41, m._42 + 1.0f, m._43};
  }
  Rgb At(const _D3DVECTOR3& p) {
    int x = 0, y = 0;
    EXPECT_TRUE(host_.Project(p, &x, &y));
    return host_.Pixel(x, y);
  }

  SceneHost host_;
  bool started_ = false;
};

TEST_F(AutoscenePicture, TheBoxStandsWhereItsTrackPutsItSeenFromTheScenesCamera) {
  SceneDesc s;
  s.frames = 240;
  // The camera swings from the left front to the right front, looking at the middle.
  s.tracks.push_back(SceneCameraTrack(36.0f, {{0, -6, 5, 14}, {4, 6, 4, 12}}, {{0, 0, 1, 0}, {4, 0, 1, 0}}, 30.0f));
  SceneNodeDesc ground = SceneNode(1, "GROUND");
  SceneNodeDesc box = SceneNode(2, "RED_BOX");
  box.curves = SceneNodeCurves();
  box.curves[0] = {{0, -5}, {4, 5}};  // x from -5 to 5 over four seconds
  ground.children.push_back(box);
  s.tracks.push_back(SceneObjectTrack(ground));
  host_.dir().Write("data/as_e_01_bin.gz", SizedGzip(SceneBytes(s)));
  EventOpen(EV_AUTOSCENE, 31);
  Frames(1);
  StartAutoscene(19);
  for (int i = 0; i < 100 && GetAutosceneStatus() != kAsPlaying; ++i) Frames(1);
  ASSERT_EQ(GetAutosceneStatus(), kAsPlaying);
  Frames(20);
  LookThroughScene();
  host_.SavePicture("autoscene_early.ppm");
  const _D3DVECTOR3 early = BoxCentre();
  EXPECT_LT(early.x, -3.0f);
  const Rgb a = At(early);
  EXPECT_TRUE(Red(a)) << Str(a);
  // Where the box will be later there is ground only.
  const Rgb later_spot = At({4.0f, 1.0f, 0.0f});
  EXPECT_FALSE(Red(later_spot)) << Str(later_spot);

  PauseAutoscene(0);
  Frames(190);
  LookThroughScene();
  host_.SavePicture("autoscene_late.ppm");
  const _D3DVECTOR3 late = BoxCentre();
  EXPECT_GT(late.x, 3.0f);
  const Rgb b = At(late);
  EXPECT_TRUE(Red(b)) << Str(b);
  const Rgb old_spot = At(early);
  EXPECT_FALSE(Red(old_spot)) << Str(old_spot);
}

}  // namespace
