// The player car's environment cube map on the scene test host: the faces renewed two a frame in
// order (three with the cockpit model), not while the car's task is closed or on the branch after
// the last stage; the scene target and the full viewport bound again after pass 0; the settings,
// their checked entries and the reflection factors on constant 109; the sun disc in the face that
// looks at the sun; and a red box on the car's +X side in the +X face.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "car/car_work.h"
#include "core/build_settings.h"
#include "core/event.h"
#include "platform/gl/nvgl.h"
#include "race/race.h"
#include "render/draw_queue.h"
#include "render/dx_light.h"
#include "render/dx_material.h"
#include "render/dx_matrix.h"
#include "render/envmap.h"
#include "render/scene_effect.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"
#include "render/xstBrg.h"
#include "testsupport/car_work_clear.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/scene_host.h"

using namespace testsupport;

namespace {

uint32_t Id(int object) { return xmtMakeId(kEnvmapSceneSet, object); }

_D3DVECTOR3 g_box_at = {4, -1, 0};
bool g_box = true;
bool g_sphere = false;

// The car's task: a white square at the car's place in pass 6, or the reflective sphere.
void CarDisp(void*) {
  mxPushUnitMatrix();
  DrawObject_Internal(Id(g_sphere ? kEnvmapSphere : kEnvmapCar), 1, nullptr, nullptr, 0, 0);
  mxPopMatrix();
}

// Something else's: a red box left in the deferred model queue, which the cube map draws.
void BoxCtrl(void*) {
  if (!g_box) return;
  mxPushUnitMatrix();
  mxTranslate(g_box_at.x, g_box_at.y, g_box_at.z);
  DrawObject_Internal(Id(kEnvmapRedBox), 0, nullptr, nullptr, 0, 0);
  mxPopMatrix();
}

struct Texel {
  int r, g, b;
};

std::vector<uint8_t> Face(int f) {
  std::vector<uint8_t> px(size_t(kEnvmapSize) * kEnvmapSize * 4);
  glBindTexture(GL_TEXTURE_CUBE_MAP, envmap.cube_texture);
  glGetTexImage(cubemap_target[f], 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  return px;
}

Texel At(const std::vector<uint8_t>& face, int x, int y) {
  const uint8_t* p = &face[(size_t(y) * kEnvmapSize + size_t(x)) * 4];
  return {p[0], p[1], p[2]};
}

int CountRed(const std::vector<uint8_t>& face) {
  int n = 0;
  for (size_t i = 0; i < face.size(); i += 4)
    if (face[i] > 200 && face[i + 1] < 60 && face[i + 2] < 60) ++n;
  return n;
}

std::string Say(const Texel& t) { return std::to_string(t.r) + " " + std::to_string(t.g) + " " + std::to_string(t.b); }

class Envmap : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    testsupport::ResetGameForTest();
    g_box = true;
    g_sphere = false;
    ASSERT_TRUE(host_.Start()) << host_.why();
    ASSERT_TRUE(host_.LoadModelSet(kEnvmapSceneSet, EnvmapSceneModelSet())) << host_.why();
    testsupport::ClearCarWork(host_.Car());
    mxGetUnitMatrix(&host_.Car().disp_matrix);
    host_.RunTask(100, {nullptr, BoxCtrl, nullptr, nullptr, nullptr}, 0);
    host_.RunTask(EV_CAR01, {nullptr, nullptr, CarDisp, nullptr, nullptr}, 1u << 6);
    host_.PlaceCamera({0, 0.5f, 6}, {0, 0, 0}, 50);
    ASSERT_EQ(envmap.next_face, 1) << "the first face after start-up";
  }
  void TearDown() override {
    evwork_scnefc.flags = 0;
    host_.Stop();
    testsupport::ResetGameForTest();
  }
  SceneHost host_;
};

TEST_F(Envmap, FacesAreRenewedTwoAFrameInOrderAndThreeWithTheCockpitModel) {
  struct Step {
    const char* what;
    uint8_t light_flags;
    uint32_t road;
    int32_t stage;
    int next;
  };
  // Faces 1, 2 -> 3, 4 -> 5, 0; with the cockpit model 1, 2, 3 -> 4, 5, 0; on the branch of a
  // stage of level 4 (race stage 10 and later) nothing, on an earlier branch as ever.
  const Step steps[] = {
      {"first frame", 0, 0, 0, 3},      {"second", 0, 0, 0, 5},         {"third", 0, 0, 0, 1},
      {"cockpit", 2 << 6, 0, 0, 4},     {"cockpit again", 2 << 6, 0, 0, 1}, {"last branch", 0, 1, 12, 1},
      {"earlier branch", 0, 1, 9, 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    host_.Car().light_flags = s.light_flags;
    host_.Car().place.road = s.road;
    evwork_car[0].place.stage = uint32_t(s.stage);
    host_.RunFrames(1);
    ASSERT_EQ(CheckEventOpen(EV_CAR01), 2);
    EXPECT_EQ(envmap.next_face, s.next);
  }
  // Without the car's task the map keeps its faces.
  EventCloseImmediate(EV_CAR01);
  host_.RunFrames(1);
  EXPECT_EQ(envmap.next_face, 3);
}

TEST_F(Envmap, AfterTheFacesTheSceneTargetAndTheFullViewportAreBoundAgain) {
  host_.RunFrames(1);
  ASSERT_EQ(CheckEventOpen(EV_CAR01), 2);
  GLuint fbo = 0, colour = 0;
  glGenFramebuffersEXT(1, &fbo);
  glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kScreenWidth, kScreenHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, colour, 0);
  glViewport(10, 20, 30, 40);
  const int before = envmap.next_face;
  Envmap_RenderToCubeMap();
  EXPECT_NE(envmap.next_face, before) << "faces were drawn";
  GLint bound = 0, viewport[4] = {}, front = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_FRONT_FACE, &front);
  EXPECT_EQ(GLuint(bound), fbo);
  EXPECT_EQ(viewport[0], 0);
  EXPECT_EQ(viewport[1], 0);
  EXPECT_EQ(viewport[2], kScreenWidth);
  EXPECT_EQ(viewport[3], kScreenHeight);
  EXPECT_EQ(front, GL_CCW);
  EXPECT_EQ(envmap.flags, uint32_t(ENVMAP_CREATED));
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glDeleteFramebuffersEXT(1, &fbo);
  glDeleteTextures(1, &colour);
}

TEST_F(Envmap, SettingsTheirCheckedEntriesAndTheReflectionFactors) {
  float a = 0, b = 0, c = 0;
  Envmap_GetReflectFactor(2, &a, &b, &c);
  EXPECT_FLOAT_EQ(a, 7.0f);
  EXPECT_FLOAT_EQ(b, 4.0f);
  EXPECT_FLOAT_EQ(c, -0.35f);
  Envmap_SetReflectFactor(2, 9.0f, 8.0f, 7.0f);
  Envmap_SetReflectFactorToShader(2);
  float v[4] = {};
  glGetProgramParameterfvNV(GL_VERTEX_PROGRAM_NV, 109, GL_PROGRAM_PARAMETER_NV, v);
  EXPECT_FLOAT_EQ(v[0], 8.0f);
  EXPECT_FLOAT_EQ(v[1], 0.0f) << "component 1 stays";
  EXPECT_FLOAT_EQ(v[2], 7.0f);
  EXPECT_FLOAT_EQ(v[3], 9.0f);
  // Kinds past the table change and answer nothing; nor does the constant move.
  Envmap_SetReflectFactor(4, 1, 1, 1);
  Envmap_SetReflectFactor(-1, 1, 1, 1);
  Envmap_SetReflectFactorToShader(7);
  glGetProgramParameterfvNV(GL_VERTEX_PROGRAM_NV, 109, GL_PROGRAM_PARAMETER_NV, v);
  EXPECT_FLOAT_EQ(v[0], 8.0f);
  a = b = c = -5;
  Envmap_GetReflectFactor(4, &a, &b, &c);
  EXPECT_EQ(a, -5.0f);
  for (int n = 0; n < 4; ++n) {
    Envmap_GetReflectFactor(n, &a, &b, &c);
    EXPECT_NE(a, 1.0f) << n;
  }
  Envmap_GetIntensity(1, &a, &b);
  EXPECT_FLOAT_EQ(a, 0.65f);
  EXPECT_FLOAT_EQ(b, 0.25f);
  Envmap_SetIntensity(3, 5, 5);
  Envmap_GetIntensity(3, &a, &b);
  EXPECT_FLOAT_EQ(a, 0.65f) << "entry 3 answers nothing";
  Envmap_GetFlare(&a, &b);
  EXPECT_FLOAT_EQ(a, 400.0f);
  EXPECT_FLOAT_EQ(b, 90.0f);
  Envmap_GetEyePosition(&a, &b, &c);
  EXPECT_FLOAT_EQ(b, 2.0f);
  EXPECT_FLOAT_EQ(c, 1.5f);
  const D3DTexture* t = Envmap_GetCubeMap();
  EXPECT_EQ(t->Lock, envmap.cube_texture);
  EXPECT_EQ(t->Format & 0xF0007u, 4u) << "a cube map of one level";
}

TEST_F(Envmap, TheSunDiscShowsInTheFaceThatLooksAtTheSun) {
  g_box = false;
  // The sun straight above: its light runs down.
  const _D3DVECTOR3 down = {0, -1, 0};
  float pitch = 0, yaw = 0;
  Vec2Rad(&pitch, &yaw, &down);
  host_.PlaceSun(pitch, yaw);
  evwork_scnefc.flags = SCNEFC_LENS_FLARE;
  evwork_scnefc.flare.alpha = 1.0f;
  host_.RunFrames(3);  // all six faces
  const int c = kEnvmapSize / 2;
  const Texel up = At(Face(2), c, c), below = At(Face(3), c, c), side = At(Face(0), c, c);
  EXPECT_GT(up.r, 230) << "+Y: " << Say(up);
  EXPECT_GT(up.b, 190) << "+Y: " << Say(up);
  EXPECT_NEAR(below.r, 128, 8) << "-Y shows the clear grey: " << Say(below);
  EXPECT_NEAR(side.r, 128, 8) << "+X: " << Say(side);
  evwork_scnefc.flags = 0;
  host_.RunFrames(3);
  const Texel off = At(Face(2), c, c);
  EXPECT_NEAR(off.r, 128, 8) << "no disc without the flare: " << Say(off);
}

TEST_F(Envmap, ABoxOnTheCarsPlusXSideShowsInThePlusXFace) {
  // The deferred queue holds the box; the first face of a frame draws (and empties) it.
  Envmap_SetEyePosition(0, 0, 0);
  host_.RunFrames(1);
  envmap.next_face = 0;
  host_.RunFrames(1);
  EXPECT_EQ(envmap.next_face, 2);
  const char* keep = std::getenv("RACER_KEEP_PICTURES");
  const std::string pic = (keep && *keep ? std::string(keep) : host_.dir().path()) + "/envmap_face0.ppm";
  WritePPM(pic, Face(0), kEnvmapSize, kEnvmapSize);
  EXPECT_GT(CountRed(Face(0)), 50) << "the box in face +X (" << pic << ")";
  EXPECT_EQ(CountRed(Face(1)), 0) << "nothing red in face -X";
  // The car turned half round moves the eye, not the faces: they keep the world's axes.
  mxPushUnitMatrix();
  mxRotateY(3.14159265f);
  mxGetMatrix(&host_.Car().disp_matrix);
  mxPopMatrix();
  envmap.next_face = 0;
  host_.RunFrames(1);
  EXPECT_GT(CountRed(Face(0)), 50) << "still in face +X";
}

}  // namespace

namespace {

// The sphere's stage 0 blends the cube map over the material (black here) by the faces' alpha:
// the clear alpha, intensity entry 0's second value, since the faces' opaque objects write no
// alpha. Seen from +Z, its right side reflects the world's +X: the red box is there, not on the
// left, at that alpha's share of its colour; the rest shows the faces' clear grey at that share.
TEST_F(Envmap, AReflectiveSphereShowsARedObjectOnTheCarsPlusXSideOnThatSide) {
  g_sphere = true;
  set_model_texture(xmtMakeId(kEnvmapSceneSet, kEnvmapCubeTexture), Envmap_GetCubeMap());
  Envmap_SetEyePosition(0, 0, 0);
  host_.PlaceCamera({0, 0, 6}, {0, 0, 0}, 30);
  auto at = [&](float x, float y) {
    int sx = 0, sy = 0;
    EXPECT_TRUE(host_.Project({x, y, std::sqrt(1 - x * x - y * y)}, &sx, &sy));
    return host_.Pixel(sx, sy);
  };
  for (float alpha : {0.1f, 1.0f}) {
    SCOPED_TRACE("face alpha " + std::to_string(alpha));
    Envmap_SetIntensity(0, 0.1f, alpha);
    host_.RunFrames(3);  // all six faces cleared with the new alpha
    envmap.next_face = 0;  // the box is queued for the first face of a frame only
    host_.RunFrames(1);
    const std::string pic = host_.SavePicture("envmap_sphere_" + std::to_string(int(alpha * 10)) + ".ppm");
    const int red = int(255 * alpha), grey = int(128 * alpha);
    // On the equator where the normal lies half-way between the eye and +X or -X.
    const Rgb right = at(0.68f, 0), left = at(-0.68f, 0), top = at(0, 0.68f), middle = at(0, 0);
    EXPECT_NEAR(right.r, red, 6) << "+X side: " << Say({right.r, right.g, right.b}) << " (" << pic << ")";
    EXPECT_LE(right.g, 6) << pic;
    EXPECT_LE(right.b, 6) << pic;
    for (const Rgb& c : {left, top, middle}) {
      EXPECT_NEAR(c.r, grey, 6) << Say({c.r, c.g, c.b}) << " (" << pic << ")";
      EXPECT_NEAR(c.g, c.r, 2) << pic;
    }
  }
}

}  // namespace
