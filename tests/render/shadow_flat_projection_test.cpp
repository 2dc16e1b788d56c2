// Flat drop shadows (every vertex dropped onto a fixture collision set's ground, lifted by ground kind, bent
// over a kerb; the 64-index limit) and the projected shadow map (the roll of the light's
// projection, the game's light camera, the depth a shadow pass leaves).
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "car/car_work.h"
#include "render/draw_queue.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/shadow.h"
#include "render/vs_const.h"
#include "render/xmtset.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/scene_host.h"
#include "tests/render/shadow_fixture.h"

using namespace testsupport;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180.0f;

using ShadowHost = ShadowScene;

// ---------------------------------------------------------------------------------------------
// Flat drop shadows
// ---------------------------------------------------------------------------------------------

constexpr float kCarX = 5, kCarY = 3, kCarZ = -3;

// The flat shadow of the fixture (x in -1 .. 1, z = -2 or 2) under a car at (kCarX, kCarY, kCarZ)
// whose reference height is base_y; answers the ten vertices' heights.
std::vector<float> DropShadow(uint32_t id, int32_t mode, float base_y) {
  mxPushUnitMatrix();
  mxTranslate(kCarX, kCarY, kCarZ);
  const _D3DVECTOR3 base = {0, base_y, 0};
  CalcPeraShadow(id, &base, mode, 0.7f);
  mxPopMatrix();
  std::vector<float> y;
  for (int k = 0; k < 10; ++k) y.push_back(pera_shadow_vertex[k][1]);
  return y;
}

struct KindCase {
  int32_t mode;
  uint8_t kind;
  float lift;
};

TEST_F(ShadowHost, FlatShadowLiesAboveAFlatRoadByGroundKind) {
  const KindCase cases[] = {
      {0, 0, 0.08f}, {0, 1, 0.08f}, {1, 3, 0.10f}, {0, 15, 0.10f},
      {0, 2, 0.12f}, {1, 8, 0.12f}, {0, 19, 0.08f},
  };
  for (const KindCase& c : cases) {
    SetGround({FlatQuad(-100, 100, -100, 100, kCarY, c.kind)});
    const std::vector<float> y = DropShadow(Id(kShadowFlat), c.mode, kCarY);
    for (int k = 0; k < 10; ++k)
      EXPECT_NEAR(y[k], c.lift, 1e-5f) << "mode " << c.mode << " kind " << int(c.kind) << " vertex " << k;
  }
  // The texture coordinates and x, z come from the model's vertices.
  EXPECT_FLOAT_EQ(pera_shadow_vertex[0][0], -1.0f);
  EXPECT_FLOAT_EQ(pera_shadow_vertex[0][2], -2.0f);
  EXPECT_FLOAT_EQ(pera_shadow_vertex[1][2], 2.0f);
  EXPECT_FLOAT_EQ(pera_shadow_vertex[9][3], 1.0f);
  EXPECT_FLOAT_EQ(pera_shadow_vertex[9][4], 1.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShadowHost, FlatShadowBendsOverAKerb) {
  // The kerb (0.2 higher, kind 8) under the car's right half: world x from 5.25.
  SetGround({FlatQuad(-100, kCarX + 0.25f, -100, 100, kCarY, 1),
             FlatQuad(kCarX + 0.25f, 100, -100, 100, kCarY + 0.2f, 8)});
  const std::vector<float> y = DropShadow(Id(kShadowFlat), 0, kCarY);
  for (int k = 0; k < 10; ++k) {
    const float x = pera_shadow_vertex[k][0];
    EXPECT_NEAR(y[k], x > 0.25f ? 0.2f + 0.12f : 0.08f, 1e-5f) << "vertex " << k << " at x " << x;
  }
}

TEST_F(ShadowHost, FlatShadowOpenModes) {
  SetGround({FlatQuad(-100, 100, -100, 100, 7.0f, 8)});
  // Mode 2: the reference height is the ground, of kind 0; the collision set is not asked.
  for (float y : DropShadow(Id(kShadowFlat), 2, kCarY - 1)) EXPECT_NEAR(y, 0.08f, 1e-5f);
  // Other modes keep the car's own height (1 above the reference here).
  for (float y : DropShadow(Id(kShadowFlat), 5, kCarY - 1)) EXPECT_NEAR(y, 1.08f, 1e-5f);
  // No ground at all: the lookup's -0.1.
  FreeCollision(0);
  for (float y : DropShadow(Id(kShadowFlat), 0, kCarY)) EXPECT_NEAR(y, -0.1f - kCarY + 0.08f, 1e-5f);
}

TEST_F(ShadowHost, LongFlatShadowMeshDrawsItsFirst64AndSaysSoOnce) {
  SetGround({FlatQuad(-100, 100, -100, 100, kCarY, 1)});
  for (auto& v : pera_shadow_vertex) v[1] = -7;
  testing::internal::CaptureStdout();
  DropShadow(Id(kShadowFlatLong), 0, kCarY);
  DropShadow(Id(kShadowFlatLong), 0, kCarY);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("70 indices"), std::string::npos) << said;
  EXPECT_EQ(said.find("70 indices"), said.rfind("70 indices")) << "told once: " << said;
  for (int k = 0; k < kPeraShadowVertices; ++k) EXPECT_NEAR(pera_shadow_vertex[k][1], 0.08f, 1e-5f) << k;
  // An object that is not loaded draws nothing.
  pera_shadow_vertex[0][1] = -7;
  DropShadow(xmtMakeId(45, 0), 0, kCarY);
  EXPECT_EQ(pera_shadow_vertex[0][1], -7);
}

// ---------------------------------------------------------------------------------------------
// The projected shadow map
// ---------------------------------------------------------------------------------------------

void SunAt(float pitch, float yaw) {
  SetLightDirection(1, LIGHT_SUN, 0, pitch, yaw);
}

struct RollCase {
  const char* what;
  float pitch_deg, yaw_deg;
  uint16_t car_yaw;
  float roll;
};

TEST_F(ShadowHost, RollOfTheLightsProjection) {
  const RollCase cases[] = {
      {"yaw 30, level sun: bent 30 further", 0, 30, 0, 60},
      {"the car's yaw comes off", 0, 30, 0x2000, 15},
      {"yaw 60: trunc(60/45) odd, b = 45 - 15", 0, 60, 0, 90},
      {"yaw -30: bent the other way", 0, -30, 0, -60},
      {"yaw 120: past a quarter turn, bent back", 0, 120, 0, 90},
      {"a high sun bends less: h = log10(1 + 4)", -40, 30, 0, 30 + (1 - std::log10(5.0f)) * 30},
  };
  tgaRenderShadowWork work{};
  for (const RollCase& c : cases) {
    SunAt(c.pitch_deg * kDeg, c.yaw_deg * kDeg);
    SHADOWPRJ_PARAM p = shadowprj_param_game;
    p.yaw = c.car_yaw;
    SetShadowProjection_Directional(&work, &p);
    EXPECT_NEAR(fAngZ, c.roll, 1e-3f) << c.what;
  }
  // The sun overhead: h = log10(10) = 1, no bend at all.
  const _D3DVECTOR3 down = {-0.5e-4f, -1.0f, -0.8660254e-4f};
  SetLightDirectionVec(1, LIGHT_SUN, 0, &down);
  SHADOWPRJ_PARAM p = shadowprj_param_game;
  SetShadowProjection_Directional(&work, &p);
  EXPECT_NEAR(fAngZ, 30.0f, 1e-2f);
}

_D3DVECTOR4 Through(const _D3DMATRIX& m, float x, float y, float z) {
  const _D3DVECTOR4 v = {x, y, z, 1};
  _D3DVECTOR4 out;
  D3DXVec4Transform(&out, &v, &m);
  return out;
}

TEST_F(ShadowHost, GameLightCameraLooks24AheadAndCovers32By96) {
  SunAt(-40 * kDeg, 20 * kDeg);
  tgaRenderShadowWork work{};
  for (uint16_t yaw : {uint16_t(0), uint16_t(0x8000)}) {
    SHADOWPRJ_PARAM p = shadowprj_param_game;
    p.target[0] = 10;
    p.target[1] = 1;
    p.target[2] = -20;
    p.yaw = yaw;
    SetShadowProjection_Directional(&work, &p);
    const float ahead = yaw ? 24.0f : -24.0f;  // the car's own -z axis
    const _D3DVECTOR4 c = Through(work.matrix, 10, 1, -20 + ahead);
    EXPECT_NEAR(c.x, 0, 1e-4f) << "yaw " << yaw;
    EXPECT_NEAR(c.y, 0, 1e-4f) << "yaw " << yaw;
    EXPECT_NEAR(c.z, (92.0f - 0.001f) / (2000.0f - 0.001f), 1e-4f) << "the eye 92 units towards the sun";
    // Orthographic: a unit step in the world moves clip x by at most 1/16 and clip y by 1/48.
    const _D3DMATRIX& m = work.matrix;
    EXPECT_NEAR(std::sqrt(m._11 * m._11 + m._21 * m._21 + m._31 * m._31), 1.0f / 16, 1e-5f);
    EXPECT_NEAR(std::sqrt(m._12 * m._12 + m._22 * m._22 + m._32 * m._32), 1.0f / 48, 1e-5f);
  }
}

TEST_F(ShadowHost, ShadowPassLeavesTheCastersDepth) {
  ASSERT_EQ(GetShadowProjectionStatus(), GLenum(GL_FRAMEBUFFER_COMPLETE));
  ASSERT_NE(ShadowProjectionDepthBuffer(), 0u);
  host_.PlaceCamera({0, 10, 20}, {0, 0, 0}, 50);
  host_.PlaceSun(-50 * kDeg, 30 * kDeg);
  host_.RunFrames(1);
  tagEVWORK_CAR& car = host_.Car();
  car.pos[0] = 0;
  car.pos[1] = 0;
  car.pos[2] = 24;  // the camera looks 24 ahead: at the box
  car.pitch = car.yaw = car.roll = 0;
  GLint before = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &before);
  tgaRenderShadowWork work{};
  SetShadowProjection(&work, 0);
  EXPECT_EQ(work.param.target[2], 24.0f);
  // The box's world is the one drawn last: its registers must follow the light's camera.
  mxPushUnitMatrix();
  DrawObject_Internal(Id(kShadowBox), 1, nullptr, nullptr, 0, 0);
  mxPopMatrix();
  ExitShadowProjection();
  GLint after = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &after);
  EXPECT_EQ(after, before);

  std::vector<uint32_t> depth(kShadowMapWidth * kShadowMapHeight);
  glBindTexture(GL_TEXTURE_2D, ShadowProjectionDepthBuffer());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, depth.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  auto at = [&](int x, int y) { return depth[size_t(y) * kShadowMapWidth + x] >> 8; };
  const uint32_t far = 0xFFFFFF;
  // The box (2 units of a 32 x 96 map) under the middle; the far value all round.
  const uint32_t mid = at(kShadowMapWidth / 2, kShadowMapHeight / 2);
  // The light matrix gives clip z 0.0456 at the looked-at point (92 of 2000 units); the emulation
  // hands that to OpenGL as is, so the depth there is (z + 1) / 2. The box is nearer the light.
  const _D3DVECTOR4 c = Through(work.matrix, 0, 0, 0);
  const double target_depth = (c.z + 1.0) / 2.0;
  // The box is a few units deep along the light; the polygon offset pushes steep faces back a little.
  EXPECT_NEAR(mid / double(far), target_depth, 0.002) << "the box's depth under the middle";
  for (int x : {4, kShadowMapWidth / 2, kShadowMapWidth - 5})
    for (int y : {4, kShadowMapHeight - 5}) EXPECT_EQ(at(x, y), far) << x << "," << y;
  EXPECT_EQ(at(4, kShadowMapHeight / 2), far);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
