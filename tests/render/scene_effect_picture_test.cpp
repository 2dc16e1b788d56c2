// Scene effects on the screen of the scene test host: the sun's lens flare along the line through
// the screen centre and gone behind a wall, the head lights' pool on a road at night with a lit
// quad keeping its colour, no white where the head-light programs run with the lights off, and
// the cloud cover's shadows moving over a road by day.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/build_settings.h"
#include "core/event.h"
#include "course/course.h"
#include "render/draw_queue.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/glVertexShader.h"
#include "render/scene_effect.h"
#include "render/vs_const.h"
#include "render/xmt_format.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/scene_effect_textures.h"
#include "testsupport/scene_host.h"

using namespace testsupport;

namespace {

constexpr EventID kScnEfcSlot = 388;
constexpr EvFuncID kScnEfcBehaviour = 50;
constexpr float kPi = 3.14159265358979f;

bool g_wall = false;

// A wall of the shadow scene's ground, stood up across the view at z = -5.
void WallDisp(void*) {
  if (!g_wall) return;
  mxPushUnitMatrix();
  mxTranslate(0, 0, -5);
  mxRotateX(kPi / 2);
  DrawObject_Internal(xmtMakeId(kShadowSceneSet, kShadowGround), 1, nullptr, nullptr, 0, 0);
  mxRotateX(kPi);  // and its other face, whichever way the culling looks
  DrawObject_Internal(xmtMakeId(kShadowSceneSet, kShadowGround), 1, nullptr, nullptr, 0, 0);
  mxPopMatrix();
}

class ScenePicture : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    ASSERT_TRUE(host_.Start()) << host_.why();
    ASSERT_TRUE(host_.LoadModelSet(kShadowSceneSet, ShadowSceneModelSet())) << host_.why();
    EventOpen(kScnEfcSlot, kScnEfcBehaviour);
    evwork_scnefc.flags = 0;
    evwork_car[0].place.road = 0;
    evwork_car[0].crash_left = 0.0f;
    g_wall = false;
  }
  void TearDown() override {
    evwork_scnefc.flags = 0;
    g_wall = false;
    host_.Stop();
  }
  // Channel differences of two pictures at a window pixel.
  static int Diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x, int y, int ch) {
    const size_t i = (size_t(y) * kScreenWidth + size_t(x)) * 4 + size_t(ch);
    return int(a[i]) - int(b[i]);
  }
  static int MaxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int x, int y) {
    int m = 0;
    for (int ch = 0; ch < 3; ++ch) m = std::max(m, std::abs(Diff(a, b, x, y, ch)));
    return m;
  }
  SceneHost host_;
};

// ---------------------------------------------------------------------------------------------
// Lens flare
// ---------------------------------------------------------------------------------------------

class LensFlarePicture : public ScenePicture {
 protected:
  void SetUp() override {
    ScenePicture::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    host_.RunTask(100, {nullptr, nullptr, WallDisp, nullptr, nullptr}, 1u << 3);
    host_.PlaceCamera(eye_, {eye_.x, eye_.y, 0}, 50);
    evwork_camera.flare_factor = evwork_camera.flare_factor_start = 1.0f;
    AimSun(0.25f, 0.15f);
  }
  // The sun toward (x, y, -1) from the eye, 1000 away.
  void AimSun(float x, float y) {
    const float n = std::sqrt(x * x + y * y + 1);
    toward_ = {x / n, y / n, -1 / n};
    const _D3DVECTOR3 dir = {-toward_.x, -toward_.y, -toward_.z};
    float pitch = 0, yaw = 0;
    Vec2Rad(&pitch, &yaw, &dir);
    host_.PlaceSun(pitch, yaw);
    for (int env = 1; env <= 2; ++env) SetLightDistance(env, LIGHT_SUN, 0, 1000.0f);
    SetSunDirection();
    SetLensFlarePosition(1, LIGHT_SUN, 0, 0, 0, 0);
  }
  bool SunOnScreen(int* x, int* y) {
    return host_.Project({eye_.x + toward_.x * 1000, eye_.y + toward_.y * 1000, eye_.z + toward_.z * 1000}, x, y);
  }
  std::vector<uint8_t> Frames(uint32_t bits, int frames) {
    evwork_scnefc.flags = bits;
    host_.RunFrames(frames);
    return host_.Pixels();
  }
  _D3DVECTOR3 eye_ = {0, 2, 10};
  _D3DVECTOR3 toward_ = {0, 0, -1};
};

TEST_F(LensFlarePicture, ElementsLieOnTheLineThroughTheCentreAndAWallRemovesThem) {
  int sx = 0, sy = 0;
  ASSERT_TRUE(SunOnScreen(&sx, &sy));
  const int cx = kScreenWidth / 2, cy = kScreenHeight / 2;
  const std::vector<uint8_t> plain = Frames(0, 2);
  const std::vector<uint8_t> flare = Frames(SCNEFC_LENS_FLARE, 3);
  const std::string pic = host_.SavePicture("flare.ppm");
  EXPECT_GT(lens_flare_adj_alpha, 0.5f) << "the sun shows";

  // Along the line from the centre toward the sun and across it, at the same distances.
  const float lx = float(sx - cx), ly = float(sy - cy), len = std::sqrt(lx * lx + ly * ly);
  ASSERT_GT(len, 100.0f);
  auto at = [&](float along, float across, int* x, int* y) {
    *x = cx + int(std::lround(lx / len * along - ly / len * across));
    *y = cy + int(std::lround(ly / len * along + lx / len * across));
  };
  int on_line = 0;
  for (float d = 0; d <= 0.7f * len; d += 4) {
    int x, y;
    at(d, 0, &x, &y);
    if (MaxDiff(flare, plain, x, y) > 70) ++on_line;
    for (float side : {-1.0f, 1.0f}) {
      at(d, side * std::max(d, 40.0f), &x, &y);
      EXPECT_LT(MaxDiff(flare, plain, x, y), 50) << "beside the line at " << x << "," << y << " (" << pic << ")";
    }
  }
  EXPECT_GE(on_line, 6) << "elements on the line (" << pic << ")";
  // The sun disc itself.
  EXPECT_GT(MaxDiff(flare, plain, sx, sy), 100) << pic;

  // A wall between the eye and the sun: within two frames only the wall is left.
  g_wall = true;
  const std::vector<uint8_t> wall = Frames(0, 2);
  const std::vector<uint8_t> covered = Frames(SCNEFC_LENS_FLARE, 2);
  const std::string pic2 = host_.SavePicture("flare_wall.ppm");
  EXPECT_EQ(lens_flare_adj_alpha, 0.0f);
  int left = 0;
  for (int y = 0; y < kScreenHeight; y += 3)
    for (int x = 0; x < kScreenWidth; x += 3)
      if (MaxDiff(covered, wall, x, y) > 6) ++left;
  EXPECT_EQ(left, 0) << "flare pixels left behind the wall (" << pic2 << ")";
}

TEST_F(LensFlarePicture, NothingIsDrawnForASunFarOffTheScreen) {
  // About 600 units right of the centre on a 480-line screen.
  const float x = 600.0f / evwork_camera.proj_scale;
  AimSun(x, 0.0f);
  const std::vector<uint8_t> plain = Frames(0, 2);
  const std::vector<uint8_t> flare = Frames(SCNEFC_LENS_FLARE, 3);
  EXPECT_TRUE(plain == flare) << host_.SavePicture("flare_off.ppm");
  // At 400 it is drawn, faded toward the edge.
  AimSun(400.0f / evwork_camera.proj_scale, 0.0f);
  const std::vector<uint8_t> edge = Frames(SCNEFC_LENS_FLARE, 3);
  EXPECT_FALSE(plain == edge) << host_.SavePicture("flare_edge.ppm");
}

// ---------------------------------------------------------------------------------------------
// Head lights on a road at night
// ---------------------------------------------------------------------------------------------

constexpr int kRoadSet = 185;
enum { kRoad = 0, kRedQuad = 1 };
_D3DVECTOR3 g_red_at = {7, 0.01f, -3};

void RoadDisp(void*) {
  mxPushUnitMatrix();
  DrawObject_Internal(xmtMakeId(kRoadSet, kRoad), 1, nullptr, nullptr, 0, 0);
  mxTranslateV(&g_red_at);
  DrawObject_Internal(xmtMakeId(kRoadSet, kRedQuad), 1, nullptr, nullptr, 0, 0);
  mxPopMatrix();
}

class NightRoad : public ScenePicture {
 protected:
  void SetUp() override {
    ScenePicture::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(LoadRoad(0.6f, kHeadLightPatternSet, HeadLightPatternSetFile()));
    host_.PlaceCamera({0, 5, 9}, {0, 0, -6}, 50);
    mxGetUnitMatrix(&evwork_car[0].disp_matrix);  // the car at the origin, facing -z
    for (int env = 0; env <= 2; ++env) {
      SetLightDiffuseColor(env, LIGHT_SUN, 0, 0, 0, 0);
      SetLightSpecularColor(env, LIGHT_SUN, 0, 0, 0, 0);
      SetLightAmbientColor(env, LIGHT_SUN, 0, 0, 0, 0);
      SetAmbientColorU(env, 0.15f, 0.15f, 0.15f);
      SetAmbientColorD(env, 0.15f, 0.15f, 0.15f);
    }
  }
  // The road of a grey and the red quad drawn in pass 3, and the effect's sprite set.
  void LoadRoad(float grey, int sprite_set, const std::vector<uint8_t>& sprites) {
    XmtModelSet road;
    road.objects = {LitSquareObject(20, 20, LitColor(grey, grey, grey)), LitSquareObject(1.5f, 3, LitColor(0.8f, 0.1f, 0.1f))};
    ASSERT_TRUE(host_.LoadModelSet(kRoadSet, road)) << host_.why();
    ASSERT_TRUE(host_.LoadSpriteSet(sprite_set, sprites)) << host_.why();
    host_.RunTask(100, {nullptr, nullptr, RoadDisp, nullptr, nullptr}, 1u << 3);
  }
  Rgb At(const std::vector<uint8_t>& px, const _D3DVECTOR3& p) {
    int x = 0, y = 0;
    const bool seen = host_.Project(p, &x, &y) && x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
    EXPECT_TRUE(seen) << p.x << ", " << p.y << ", " << p.z << " at " << x << "," << y;
    if (!seen) return {-1, -1, -1};
    const size_t i = (size_t(y) * kScreenWidth + size_t(x)) * 4;
    return {px[i], px[i + 1], px[i + 2]};
  }
  static std::string Say(const Rgb& c) {
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
  }
};

TEST_F(NightRoad, HeadLightsLightTheRoadAheadAndALitQuadKeepsItsColour) {
  host_.RunFrames(2);
  const std::vector<uint8_t> dark = host_.Pixels();
  evwork_scnefc.flags = SCNEFC_HEAD_LIGHT;
  host_.RunFrames(2);
  const std::vector<uint8_t> lit = host_.Pixels();
  const std::string pic = host_.SavePicture("head_lights.ppm");
  for (float z : {-5.0f, -8.0f, -12.0f}) {
    const Rgb before = At(dark, {0, 0, z}), after = At(lit, {0, 0, z});
    EXPECT_GT(after.r, before.r + 30) << "road " << -z << " ahead: " << Say(before) << " -> " << Say(after) << " (" << pic << ")";
  }
  const Rgb behind0 = At(dark, {0, 0, 3}), behind = At(lit, {0, 0, 3});
  EXPECT_NEAR(behind.r, behind0.r, 12) << "behind the car: " << Say(behind0) << " -> " << Say(behind) << " (" << pic << ")";
  const Rgb red0 = At(dark, g_red_at), red = At(lit, g_red_at);
  EXPECT_GT(red.r, red.g + 15) << "the red quad stays red: " << Say(red) << " (" << pic << ")";
  EXPECT_NEAR(red.g, red0.g, 12) << Say(red0) << " -> " << Say(red) << " (" << pic << ")";
  EXPECT_NEAR(red.r, red0.r, 12) << Say(red0) << " -> " << Say(red) << " (" << pic << ")";
}

// After the scene-effect task's Ctrl has placed them: both head lights out again.
void LightsOutCtrl(void*) {
  for (int env = 1; env <= 2; ++env)
    for (int n = 0; n < 2; ++n) SetLightEnable(env, LIGHT_HEAD, n, 0);
}

// The head-light programs also run while no head light is on: in the first frame before the
// lights are placed, or when a pass's environment has none. Lights that are off then add nothing,
// even where their registers were never written.
TEST_F(NightRoad, HeadLightProgramsWithTheLightsOffAddNothing) {
  host_.RunFrames(2);
  const std::vector<uint8_t> dark = host_.Pixels();
  host_.RunTask(399, {nullptr, LightsOutCtrl, nullptr, nullptr, nullptr}, 0);
  for (int reg = VSC_LIGHT_ATTEN + VSL_SPOT0; reg <= VSC_LIGHT_ATTEN + VSL_POINT1; ++reg)
    GlVertexShader_setConstant4(reg, 0, 0, 0, 0);  // as a fresh program start leaves them
  evwork_scnefc.flags = SCNEFC_HEAD_LIGHT;
  host_.RunFrames(2);
  const std::vector<uint8_t> off = host_.Pixels();
  const std::string pic = host_.SavePicture("head_lights_off.ppm");
  // Beside and behind the car: as dark as before.
  for (const _D3DVECTOR3& p : {g_red_at, _D3DVECTOR3{-6, 0, 2}, _D3DVECTOR3{0, 0, 3}}) {
    const Rgb a = At(dark, p), b = At(off, p);
    EXPECT_NEAR(b.r, a.r, 3) << p.x << "," << p.z << ": " << Say(a) << " -> " << Say(b) << " (" << pic << ")";
    EXPECT_NEAR(b.g, a.g, 3) << p.x << "," << p.z << ": " << Say(a) << " -> " << Say(b) << " (" << pic << ")";
  }
  // Ahead, only the projected pattern: its warm colour, far from white.
  for (float z : {-5.0f, -12.0f}) {
    const Rgb b = At(off, {0, 0, z});
    EXPECT_LT(b.r, 200) << "road " << -z << " ahead: " << Say(b) << " (" << pic << ")";
    EXPECT_LT(b.b, b.r) << "road " << -z << " ahead: " << Say(b) << " (" << pic << ")";
  }
}

// ---------------------------------------------------------------------------------------------
// Cloud cover on a road by day
// ---------------------------------------------------------------------------------------------

class CloudCoverPicture : public NightRoad {
 protected:
  void SetUp() override {
    ScenePicture::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(LoadRoad(0.35f, kCloudSet, CloudSetFile()));
    host_.PlaceCamera({0, 12, 8}, {0, 0, -2}, 50);
  }
  // Brightness of the road at a grid of points in front of the camera.
  std::vector<int> Road(const std::vector<uint8_t>& px) {
    std::vector<int> out;
    for (float z = -8; z <= 4; z += 1)
      for (float x = -6; x <= 5; x += 1) {
        const Rgb c = At(px, {x, 0, z});
        out.push_back(c.r + c.g + c.b);
      }
    return out;
  }
};

TEST_F(CloudCoverPicture, CloudShadowsLieOnTheRoadAndMoveFromFrameToFrame) {
  host_.RunFrames(2);
  const std::vector<int> plain = Road(host_.Pixels());
  const auto [plain_lo, plain_hi] = std::minmax_element(plain.begin(), plain.end());
  ASSERT_LT(*plain_hi - *plain_lo, 12) << "the road alone is even";
  ASSERT_GT(*plain_lo, 3 * 80) << "and lit";

  // Tiles of 8 units moving half a unit a frame, so that the road shows whole cloud shadows.
  evwork_scnefc.cloud.scale = {8, 8, 8};
  evwork_scnefc.cloud.velocity = {0.5f, 0, 0};
  Set_CloudCoverTexture(0);
  evwork_scnefc.flags = SCNEFC_CLOUD_COVER;
  host_.RunFrames(1);
  const std::vector<int> first = Road(host_.Pixels());
  const std::string pic = host_.SavePicture("cloud_cover.ppm");
  host_.RunFrames(1);
  const std::vector<int> second = Road(host_.Pixels());
  const std::string pic2 = host_.SavePicture("cloud_cover2.ppm");

  // Half cover, half road: clear sky lightens the road, the shadows darken it well below.
  int darker = 0, lighter = 0, moved = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (first[i] < plain[i] - 3 * 25) ++darker;
    if (first[i] > plain[i] + 3 * 15) ++lighter;
    if (std::abs(second[i] - first[i]) > 3 * 6) ++moved;
  }
  const size_t n = plain.size();
  EXPECT_GT(darker, int(n / 20)) << "cloud shadows on the road (" << pic << ")";
  EXPECT_GT(lighter, int(n / 5)) << "clear sky between them (" << pic << ")";
  EXPECT_GT(moved, int(n / 20)) << "the cover moves between two frames (" << pic << ", " << pic2 << ")";

  // Switched off, the road is as before.
  evwork_scnefc.flags = 0;
  host_.RunFrames(1);
  const std::vector<int> after = Road(host_.Pixels());
  for (size_t i = 0; i < n; ++i) EXPECT_NEAR(after[i], plain[i], 3) << "point " << i;
}

// ---------------------------------------------------------------------------------------------
// The car's shadow from the shadow map on a receiver
// ---------------------------------------------------------------------------------------------

// The box casts in the shadow pass only, so the camera sees nothing but its shadow. It floats:
// the shadow pass draws the casters' back faces, so a box standing on the ground would shadow
// only the strip beyond its own foot.
constexpr float kBoxHeight = 3.0f;

void GroundDisp(void*) {
  mxPushUnitMatrix();
  DrawObject_Internal(xmtMakeId(kShadowSceneSet, kShadowGround), 1, nullptr, nullptr, 0, 0);
  mxPopMatrix();
}
void BoxShadow(void*) {
  mxPushUnitMatrix();
  mxTranslate(0, kBoxHeight, 0);
  DrawObject_Internal(xmtMakeId(kShadowSceneSet, kShadowBox), 1, nullptr, nullptr, 0, 0);
  mxPopMatrix();
}

class ShadowReceiver : public NightRoad {
 protected:
  void SetUp() override {
    ScenePicture::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    host_.RunTask(100, {nullptr, nullptr, GroundDisp, BoxShadow, nullptr}, 1u << 3);
    host_.PlaceCamera({0, 24, 6}, {0, 0, 0}, 50);
    host_.PlaceSun(-1.2f, 0.5f);
    tagEVWORK_CAR& car = host_.Car();
    car.pos[0] = car.pos[1] = 0;
    car.pos[2] = 24;  // the light's camera looks 24 ahead of the car: at the box
    car.pitch = car.yaw = car.roll = 0;
  }
};

TEST_F(ShadowReceiver, GroundShowsTheFloatingBoxsShadowWhereTheSunCastsIt) {
  evwork_scnefc.flags = SCNEFC_SHADOW;
  host_.RunFrames(2);
  const std::vector<uint8_t> px = host_.Pixels();
  const std::string pic = host_.SavePicture("shadow_receiver.ppm");
  // The ground's own grey 0.6, and under the shadow that times the shadow's constant 0xA0.
  constexpr int kLit = 153, kShadowed = kLit * 0xA0 / 0xFF;

  // Where the sun's ray through the box's middle meets the ground: the shadow's middle.
  const float* d = GetLightWorkAddress(1, LIGHT_SUN, 0)->direction;
  ASSERT_LT(d[1], -0.5f) << "the sun shines down";
  const float t = (kBoxHeight + 1.0f) / -d[1];
  const _D3DVECTOR3 middle = {t * d[0], 0, t * d[2]};
  struct Point {
    float dx, dz;
    int grey;
  };
  const Point points[] = {
      // the shadow, filled: its middle and a square of half a unit around it
      {0, 0, kShadowed}, {0.5f, 0.5f, kShadowed}, {-0.5f, 0.5f, kShadowed}, {0.5f, -0.5f, kShadowed},
      {-0.5f, -0.5f, kShadowed},
      // the lit ground around it, as bright as without the effect
      {4, 0, kLit}, {-4, 0, kLit}, {0, 4, kLit}, {0, -4, kLit},
  };
  for (const Point& p : points) {
    const Rgb c = At(px, {middle.x + p.dx, 0, middle.z + p.dz});
    EXPECT_NEAR(c.r, p.grey, 6) << "at " << p.dx << "," << p.dz << " from the shadow's middle: " << Say(c) << " ("
                                << pic << ")";
    EXPECT_NEAR(c.g, c.r, 2) << Say(c);
  }
}

// The ground lies at the unit world that the emulation already holds from start-up, when its
// registers were made under another camera: without the shadow pass setting some other world
// first, it must still be drawn from this camera in the very first frame.
TEST_F(ShadowReceiver, GroundAtTheUnitWorldShowsInTheFirstFrameWithoutTheEffect) {
  constexpr int kLit = 153;
  host_.RunFrames(1);
  const Rgb first = At(host_.Pixels(), {4, 0, 4});
  EXPECT_NEAR(first.r, kLit, 3) << Say(first) << " (" << host_.SavePicture("ground_first.ppm") << ")";
}

}  // namespace
