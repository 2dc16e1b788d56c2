// The cut-scene player on writer-made scenes: the camera track and its lens, the speed track, pause,
// camera cuts and the characters' swinging chains, node matrices, the end and the hold, the
// heroine's names, and every broken scene file failing cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "course/autoscene.h"
#include "course/course.h"
#include "platform/kit/adxf.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/dx_matrix.h"
#include "testsupport/game_reset.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/scene_writer.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace testsupport;

constexpr EvFuncID kEvAutoscene = 31;
constexpr long kScene = 19;  // "as_e_01_bin.gz"

class Autoscene : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetGameForTest();
    testsupport::StartLoader(dir_.path());
    FileLoadSetNoTimeLimitBgFlag(1);
    FileLoadRequestCancelAll();
    mxInitMatrix();
    InitEventControl();
    ClearAutosceneChainRebuilds();
    EventOpen(EV_AUTOSCENE, kEvAutoscene);
    Frame();
  }
  void TearDown() override {
    EventCloseImmediate(EV_AUTOSCENE);
    InitEventControl();
    FileLoadRequestCancelAll();
    FileLoadSetNoTimeLimitBgFlag(0);
    testsupport::StopLoader();
    SetGlobalTimeRatio(1.0f);
    testsupport::ResetGameForTest();
  }
  static void Frame() {
    EventControl();
    FileLoad_Ctrl(nullptr);
  }
  void Write(const std::vector<uint8_t>& bytes) { dir_.Write("data/as_e_01_bin.gz", SizedGzip(bytes)); }
  // Starts the scene and runs frames until it plays (the frame it was set up in included).
  bool Play(const SceneDesc& s) {
    Write(SceneBytes(s));
    StartAutoscene(kScene);
    for (int i = 0; i < 200; ++i) {
      Frame();
      if (GetAutosceneStatus() == kAsPlaying) return true;
      if (GetAutosceneStatus() == kAsIdle) return false;
    }
    return false;
  }
  static AUTOSCN& As() { return *GetAutosceneWork(); }

  TempDir dir_;
};

float Fov(float aperture, float focal) { return 2.0f * std::atan(0.5f * aperture / (focal * 0.03937f)); }

TEST_F(Autoscene, TheCameraFollowsItsTrackWithTheLensOfItsFocalLength) {
  SceneDesc s;
  s.frames = 120;
  s.tracks.push_back(SceneCameraTrack(36.0f, {{0, 1, 2, 10}, {2, 3, 2, 4}}, {{0, 0, 1, 0}, {2, 0, 1, -5}}, 35.0f));
  ASSERT_TRUE(Play(s));
  EXPECT_STREQ(GetAutosceneName(), "scene");
  EXPECT_EQ(GetAutosceneMaxFrame(), 120);
  EXPECT_EQ(CheckAutoscene(), kScene);
  const FCDATA* eye = As().camera->fc;
  for (int f = 0; f < 90; ++f) {
    const float t = As().time;
    EXPECT_FLOAT_EQ(evwork_camera.local_eye[0], CalcFcSpline(&eye[0], t)) << f;
    EXPECT_FLOAT_EQ(evwork_camera.local_eye[2], CalcFcSpline(&eye[2], t)) << f;
    EXPECT_FLOAT_EQ(evwork_camera.local_look[2], CalcFcSpline(&eye[5], t)) << f;
    EXPECT_FLOAT_EQ(evwork_camera.fov, Fov(36.0f, 35.0f)) << f;
    Frame();
  }
  // Frame 90 is 1.5 s in: the eye has gone three quarters of its way along x.
  EXPECT_EQ(GetAutosceneFrame(), 91);
  EXPECT_GT(evwork_camera.local_eye[0], 2.0f);
  EXPECT_LT(evwork_camera.local_eye[0], 3.0f);
}

TEST_F(Autoscene, TheSceneEndsAtItsLastFrameOrHoldsThereUntilCancelled) {
  SceneDesc s;
  s.frames = 30;
  s.rate = 30.0f;  // one second: 60 frames
  ASSERT_TRUE(Play(s));
  int frames = 1;
  while (GetAutosceneStatus() == kAsPlaying && frames < 200) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 61);  // the frame whose time passed one second ends it
  EXPECT_EQ(GetAutosceneStatus(), kAsFinishing);
  Frame();
  EXPECT_EQ(GetAutosceneStatus(), kAsIdle);
  EXPECT_EQ(CheckAutoscene(), 0);

  ASSERT_TRUE(Play(s));
  SetAutosceneEndStop(1);
  for (int i = 0; i < 100; ++i) Frame();
  EXPECT_EQ(GetAutosceneStatus(), kAsHeld);
  EXPECT_EQ(GetAutosceneFrame(), 61) << "the frame that passed the end stays";
  CancelAutoscene();
  Frame();
  EXPECT_EQ(GetAutosceneStatus(), kAsIdle);
  EXPECT_EQ(GetGlobalTimeRatio(), 1.0f);
}

// Speed 0 holds the scene's time at 0, but the commands of frame 0 still run; those of later
// frames never come.
TEST_F(Autoscene, SpeedZeroFreezesTimeWhileFrameZeroCommandsRun) {
  SceneDesc s;
  s.frames = 600;
  s.tracks.push_back(SceneSpeedTrack({{0, 0}}));
  SceneNodeDesc box = SceneNode(1, "BOX");
  box.curves = SceneNodeCurves();
  box.curves[1] = {{0, 0}, {1, 6}};
  SceneTrack obj = SceneObjectTrack(box);
  obj.commands = {{0, 10, {}, ""}};
  obj.no_commands = false;
  s.tracks.push_back(obj);
  s.tracks.push_back(SceneCommandTrack(3, {{5, 10, {}, ""}}));
  ASSERT_TRUE(Play(s));
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(As().time, 0.0f);
  EXPECT_EQ(GetAutosceneFrame(), 0);
  EXPECT_EQ(As().tracks[1].flags & kAsTrackActive, 0u) << "frame 0's command ran";
  EXPECT_NE(As().tracks[2].flags & kAsTrackActive, 0u) << "frame 5's did not";
  EXPECT_EQ(GetGlobalTimeRatio(), 0.0f);
}

// Paused, time stands and only the filter tracks run their commands; the others catch up once the
// pause ends.
TEST_F(Autoscene, PauseStopsEveryTrackButTheFilters) {
  SceneDesc s;
  s.frames = 600;
  SceneNodeDesc box = SceneNode(1, "BOX");
  box.curves = SceneNodeCurves();
  box.curves[0] = {{0, 0}, {10, 10}};
  SceneTrack obj = SceneObjectTrack(box);
  obj.commands = {{0, 10, {}, ""}};
  obj.no_commands = false;
  s.tracks.push_back(obj);
  SceneTrack filter = SceneCommandTrack(6, {{0, 10, {}, ""}});
  filter.filters.push_back({7, {SceneCurve{{0, 1}}, SceneCurve{{0, 2}}}});
  s.tracks.push_back(filter);
  Write(SceneBytes(s));
  StartAutoscene(kScene);
  EXPECT_EQ(PauseAutoscene(1), 0);
  for (int i = 0; i < 20; ++i) Frame();
  ASSERT_EQ(GetAutosceneStatus(), kAsPlaying);
  EXPECT_EQ(As().time, 0.0f);
  EXPECT_NE(As().tracks[0].flags & kAsTrackActive, 0u);
  EXPECT_EQ(As().tracks[1].flags & kAsTrackActive, 0u) << "the filter's command ran while paused";
  PauseAutoscene(0);
  Frame();
  EXPECT_EQ(As().tracks[0].flags & kAsTrackActive, 0u);
  EXPECT_GT(As().time, 0.0f);
}

// A camera key pair one frame apart is a cut: a character starting a motion there rebuilds its
// swinging chains, as it does whenever the motion changes, but not for the same motion elsewhere.
// The record of rebuilds is the playing scene's: played again, the scene starts a new one, so the
// attract loop's scenes do not add to it all day.
TEST_F(Autoscene, ACameraCutRebuildsTheChainsOfCharactersStartingAMotionThere) {
  SceneDesc s;
  s.frames = 200;
  SceneTrack cam = SceneCameraTrack(36.0f, {{0, 0, 2, 10}, {1, 0, 2, 5}, {61.0f / 60.0f, 8, 2, 5}, {3, 8, 2, 0}},
                                    {{0, 0, 1, 0}}, 35.0f);
  s.tracks.push_back(cam);
  SceneTrack chara = SceneCharaTrack(1, {SceneCharaNodeDesc{}});
  chara.commands = {SceneMotion(10, 0x00060001, 0, 30), SceneMotion(61, 0x00060001, 0, 30),
                    SceneMotion(90, 0x00060001, 0, 30)};
  chara.no_commands = false;
  s.tracks.push_back(chara);
  for (int play = 0; play < 2; ++play) {
    SCOPED_TRACE(play);
    ASSERT_TRUE(Play(s));
    auto* block = static_cast<AS_CHARA_BLOCK*>(*As().tracks[1].block_handle);
    ASSERT_NE(block->event, kEventNone);
    std::vector<int> at;
    size_t seen = AutosceneChainRebuilds().size();
    for (int f = 0; f < 120; ++f) {
      Frame();
      if (AutosceneChainRebuilds().size() != seen) at.push_back(GetAutosceneFrame());
      seen = AutosceneChainRebuilds().size();
    }
    EXPECT_EQ(at, (std::vector<int>{10, 61}));
    EXPECT_EQ(AutosceneChainRebuilds().size(), 2u);
    for (int32_t ev : AutosceneChainRebuilds()) EXPECT_EQ(ev, block->event);
    EXPECT_EQ(block->chrset, 13);
    CancelAutoscene();
    Frame();
    ASSERT_EQ(GetAutosceneStatus(), kAsIdle);
  }
}

TEST_F(Autoscene, NodeMatricesAreFoundByTrackAndId) {
  SceneDesc s;
  s.frames = 100;
  s.tracks.push_back(SceneCameraTrack(36.0f, {{0, 0, 0, 5}}, {{0, 0, 0, 0}}, 35.0f));
  SceneNodeDesc root = SceneNode(1, "ROOT", {1, 0, 0});
  SceneNodeDesc child = SceneNode(2, "KID", {0, 2, 0});
  child.slot = 0;
  child.children.push_back(SceneNode(3, "GRANDKID", {0, 0, -3}));
  root.children.push_back(child);
  root.children.push_back(SceneNode(4, "SECOND", {5, 0, 0}));
  s.tracks.push_back(SceneObjectTrack(root));
  ASSERT_TRUE(Play(s));
  _D3DMATRIX m;
  const AS_OBJ_DAT* n = GetObjectNodeMatrix((1u << 16) | 3u, &m);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->id, 3u);
  EXPECT_FLOAT_EQ(m._41, 1.0f);
  EXPECT_FLOAT_EQ(m._42, 2.0f);
  EXPECT_FLOAT_EQ(m._43, -3.0f);
  ASSERT_NE(GetObjectNodeMatrix((1u << 16) | 4u, &m), nullptr);
  EXPECT_FLOAT_EQ(m._41, 6.0f);
  EXPECT_EQ(GetObjectNodeMatrix((1u << 16) | 9u, &m), nullptr) << "no such node";
  EXPECT_EQ(GetObjectNodeMatrix((0u << 16) | 3u, &m), nullptr) << "the camera track";
  EXPECT_EQ(GetObjectNodeMatrix((7u << 16) | 3u, &m), nullptr) << "no such track";
  ASSERT_NE(CalcObjectMatrixByName(static_cast<const AS_OBJ_DAT*>(As().tracks[1].data), "KID", &m), nullptr);
  EXPECT_FLOAT_EQ(m._42, 2.0f);
  // The node with a matrix slot stores where it stands.
  ASSERT_EQ(As().matrix_count, 1);
  EXPECT_FLOAT_EQ(As().matrices[0]._41, 1.0f);
  EXPECT_FLOAT_EQ(As().matrices[0]._42, 2.0f);
  EXPECT_EQ(CloseAutosceneTrack(1), 1);
  EXPECT_EQ(CloseAutosceneTrack(2), 0);
}

// The heroine choice renames a heroine's face and hand models at characters 6 to 8; the country
// variant's set appends "_USA"; the driver's names stay; nothing is written past the buffer.
TEST_F(Autoscene, HeroineNamesFollowTheEndingsChoice) {
  struct Case {
    int32_t choice, chrset;
    const char* name;
    const char* want;  // null: refused
  };
  static const std::string kLong(70, 'X');
  const Case cases[] = {
      {2, 14, "F_HD_FAL_01", "F_HD_GAL_01"}, {1, 13, "F_HD_GAL_01", "F_HD_FAL_01"},
      {0, 13, "F_HD_FAL_01", "F_HD_FAL_01"}, {2, 16, "F_HD_MAL_01", "F_HD_MAL_01"},
      {3, 15, "F_HD_FAL_01", "F_HD_GAL_01_USA"}, {2, 14, "SHORT", "SHORT"},
      {0, 15, "HAND", "HAND_USA"}, {2, 14, kLong.c_str(), nullptr},
  };
  for (const Case& c : cases) {
    SetEndingForTest(16, 4, c.choice);
    char out[64];
    const bool ok = AsCharaPartName(c.name, c.chrset, out, sizeof out);
    if (!c.want) {
      EXPECT_FALSE(ok) << c.name;
      continue;
    }
    ASSERT_TRUE(ok) << c.name;
    EXPECT_STREQ(out, c.want) << c.choice << " " << c.chrset;
  }
  char tight[16];
  EXPECT_FALSE(AsCharaPartName("F_HD_FAL_01_X", 15, tight, sizeof tight)) << "no room for _USA";
  // The character sets the tracks' kinds give.
  const int32_t want[4][3] = {{16, 13, 14}, {16, 13, 13}, {16, 14, 14}, {16, 15, 15}};
  for (int choice = 0; choice < 4; ++choice) {
    SetEndingForTest(16, 4, choice);
    for (int kind = 0; kind < 3; ++kind) EXPECT_EQ(get_chrset(kind), want[choice][kind]) << choice << " " << kind;
  }
}

TEST_F(Autoscene, CarPartsAndEyesMapToTheirObjects) {
  EXPECT_EQ(GetAutoSceneCarObjname("CAR_BODY"), int32_t((189u << 16) | 0));
  EXPECT_EQ(GetAutoSceneCarObjname("CAR01_TIRE_RR"), int32_t((189u << 16) | 20));
  EXPECT_EQ(GetAutoSceneCarObjname("CAR_RTRA_BRCL_FL"), int32_t((189u << 16) | 26)) << "tested in table order";
  EXPECT_EQ(GetAutoSceneCarObjname("BUS_BODY"), -1);
  EXPECT_EQ(GetAutoSceneCharEyeObjname("EYE_GAL_R"), int32_t((189u << 16) | 31));
  EXPECT_EQ(GetAutoSceneCharEyeObjname("EYE_MAL_L"), int32_t((189u << 16) | 28));
  EXPECT_EQ(GetAutoSceneCharEyeObjname("EYE"), -1);
}

// Every broken file ends the scene with one line naming it, and nothing is left running.
TEST_F(Autoscene, EveryBrokenSceneFileFailsCleanly) {
  SceneDesc s;
  s.frames = 100;
  s.tracks.push_back(SceneCameraTrack(36.0f, {{0, 0, 0, 5}, {1, 1, 0, 5}}, {{0, 0, 0, 0}}, 35.0f));
  SceneNodeDesc root = SceneNode(1, "ROOT");
  root.children.push_back(SceneNode(2, "KID"));
  s.tracks.push_back(SceneObjectTrack(root));
  s.tracks.push_back(SceneCharaTrack(0, {SceneCharaNodeDesc{}}));
  SceneTrack cmds = SceneCommandTrack(3, {{0, 2, {0x10001}, ""}});
  cmds.no_data = true;
  s.tracks.push_back(cmds);
  const SceneBreak faults[] = {
      SceneBreak::kTruncated,     SceneBreak::kHeaderOnly,      SceneBreak::kTrackTableOutside,
      SceneBreak::kTrackCountHuge, SceneBreak::kKeysOutside,    SceneBreak::kNodeCycle,
      SceneBreak::kChildCountHuge, SceneBreak::kNameUnended,    SceneBreak::kCommandSizeZero,
      SceneBreak::kCommandUnended, SceneBreak::kMisaligned,     SceneBreak::kZeroRate,
      SceneBreak::kCharaLoop,
  };
  ASSERT_TRUE(Play(s)) << "the whole scene plays";
  CancelAutoscene();
  Frame();
  for (SceneBreak f : faults) {
    Write(BrokenSceneBytes(s, f));
    testing::internal::CaptureStdout();
    StartAutoscene(kScene);
    for (int i = 0; i < 20; ++i) Frame();
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(GetAutosceneStatus(), kAsIdle) << int(f);
    EXPECT_EQ(CheckAutoscene(), 0) << int(f);
    size_t lines = 0;
    for (size_t at = said.find("autoscene:"); at != std::string::npos; at = said.find("autoscene:", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << int(f) << ": " << said;
    EXPECT_NE(said.find("\"data/as_e_01_bin.gz\""), std::string::npos) << int(f) << ": " << said;
  }
  // A missing file too.
  std::remove((dir_.path() + "/data/as_e_01_bin.gz").c_str());
  testing::internal::CaptureStdout();
  StartAutoscene(kScene);
  for (int i = 0; i < 20; ++i) Frame();
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(GetAutosceneStatus(), kAsIdle);
  EXPECT_NE(said.find("\"data/as_e_01_bin.gz\" cannot be read"), std::string::npos) << said;
}

TEST_F(Autoscene, StartsAreIgnoredWithoutATaskForSceneZeroAndWhileOneRuns) {
  StartAutoscene(0);
  EXPECT_EQ(GetAutosceneStatus(), kAsIdle);
  StartAutoscene(kAsScenes);
  EXPECT_EQ(GetAutosceneStatus(), kAsIdle);
  SceneDesc s;
  ASSERT_TRUE(Play(s));
  StartAutoscene(20);
  EXPECT_EQ(CheckAutoscene(), kScene);
  EventCloseImmediate(EV_AUTOSCENE);
  EXPECT_EQ(GetAutosceneStatus(), 0);
  EXPECT_EQ(PauseAutoscene(1), -1);
  StartAutoscene(kScene);  // no task: nothing happens
}

}  // namespace
