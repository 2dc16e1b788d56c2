// The stencil shadow on the screen of every build: a box over a ground quad under a slanted sun
// darkens the ground where its shadow falls and nowhere else, and the darkening fades out over the
// lowest 40 of 480 units of the screen.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/build_settings.h"
#include "render/draw_queue.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/shadow.h"
#include "render/xmtset.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/scene_host.h"

using namespace testsupport;

namespace {

constexpr float kDeg = 3.14159265358979f / 180.0f;
// Ground grey 0.6 (153) and the same under black at alpha 0x5F.
constexpr int kLit = 153;
constexpr int kShadowed = 153 * (255 - 0x5F) / 255;

uint32_t Id(int object) { return xmtMakeId(kShadowSceneSet, object); }

SHADOWWORK g_volume;
bool g_stencil_everywhere = false;

void DrawAt(int object) {
  mxPushUnitMatrix();
  DrawObject_Internal(Id(object), 1, nullptr, nullptr, 0, 0);
  mxPopMatrix();
}

// The course: the ground in pass 3.
void GroundDisp(void*) { DrawAt(kShadowGround); }

// The car display's order: volume into the stencil, the body drawn while clearing the stencil
// where it shows, then the darkening.
void CarDisp(void*) {
  if (g_stencil_everywhere) {
    glStencilMask(0xFF);
    glClearStencil(1);
    glClear(GL_STENCIL_BUFFER_BIT);
    glClearStencil(0);
    DrawShadowVolume_Color(&g_volume);
    return;
  }
  mxPushUnitMatrix();
  const Light* sun = GetLightWorkAddress(1, LIGHT_SUN, 0);
  const _D3DVECTOR3 dir = {sun->direction[0], sun->direction[1], sun->direction[2]};
  DrawShadowVolume_Stencil(&g_volume, &dir);
  DrawShadowStencil_eraseBegin();
  DrawObject_Internal(Id(kShadowBox), 1, nullptr, nullptr, 0, 0);
  DrawShadowStencil_eraseEnd();
  DrawShadowVolume_Color(&g_volume);
  mxPopMatrix();
}

class ShadowPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    ASSERT_TRUE(host_.Start()) << host_.why();
    ASSERT_TRUE(host_.LoadModelSet(kShadowSceneSet, ShadowSceneModelSet())) << host_.why();
    ASSERT_EQ(alocate_ShadowVolume(Id(kShadowBox), &g_volume, 60), SHADOW_OK);
    host_.PlaceCamera({0, 16, 14}, {0, 0, 0}, 50);
    host_.PlaceSun(-35 * kDeg, -60 * kDeg);
    host_.RunTask(100, {nullptr, nullptr, GroundDisp, nullptr, nullptr}, 1u << 3);
    host_.RunTask(101, {nullptr, nullptr, CarDisp, nullptr, nullptr}, 1u << 6);
  }
  void TearDown() override {
    g_stencil_everywhere = false;
    free_shadow_volume_work(&g_volume);
    host_.Stop();
  }
  int GreyAt(const _D3DVECTOR3& p, std::string* where) {
    int x = 0, y = 0;
    EXPECT_TRUE(host_.Project(p, &x, &y));
    const Rgb c = host_.Pixel(x, y);
    *where = "(" + std::to_string(p.x) + ", " + std::to_string(p.z) + ") at pixel " + std::to_string(x) + "," +
             std::to_string(y) + ": " + std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
    EXPECT_NEAR(c.r, c.g, 2) << *where << " is grey";
    return c.r;
  }
  SceneHost host_;
};

TEST_F(ShadowPicture, BoxDarkensTheGroundWhereItsShadowFalls) {
  host_.RunFrames(2);
  const std::string pic = host_.SavePicture("shadow_" + std::to_string(kScreenWidth) + ".ppm");
  const Light* sun = GetLightWorkAddress(1, LIGHT_SUN, 0);
  const float dx = sun->direction[0], dy = sun->direction[1], dz = sun->direction[2];
  ASSERT_LT(dy, -0.1f);
  ASSERT_GT(std::fabs(dx), 0.1f);
  ASSERT_GT(std::fabs(dz), 0.1f);
  // Where the shadow of the box's top centre falls, and along that line: s units from the centre.
  const float len = std::sqrt(dx * dx + dz * dz);
  const float reach = 2.0f * len / -dy;  // the top centre's shadow
  auto along = [&](float s) { return _D3DVECTOR3{dx / len * s, 0.0f, dz / len * s}; };
  std::string where;
  for (float s : {reach - 0.5f, reach, reach + 0.5f})
    EXPECT_NEAR(GreyAt(along(s), &where), kShadowed, 6) << "in the shadow " << where << " (" << pic << ")";
  for (float s : {reach + 2.5f, -3.0f, -6.0f})
    EXPECT_NEAR(GreyAt(along(s), &where), kLit, 4) << "lit ground " << where << " (" << pic << ")";
  // Across the shadow's line, beyond the box's width: lit.
  const _D3DVECTOR3 side = {-dz / len * 3.0f + dx / len * reach, 0, dx / len * 3.0f + dz / len * reach};
  EXPECT_NEAR(GreyAt(side, &where), kLit, 4) << "beside the shadow " << where << " (" << pic << ")";
  // The box itself keeps its colour where it shows.
  int x = 0, y = 0;
  ASSERT_TRUE(host_.Project({-dx / len * 0.9f, 1.8f, -dz / len * 0.9f}, &x, &y));
  const Rgb box = host_.Pixel(x, y);
  EXPECT_GT(box.r, 240) << "the box is not shadowed by itself at " << x << "," << y << " (" << pic << ")";
}

TEST_F(ShadowPicture, DarkeningFadesOutOverTheLowest40Units) {
  g_stencil_everywhere = true;
  host_.PlaceCamera({0, 20, 4}, {0, 0, 0}, 50);  // the ground fills the screen
  host_.RunFrames(2);
  const std::string pic = host_.SavePicture("strip_" + std::to_string(kScreenWidth) + ".ppm");
  const int x = kScreenWidth / 3;
  auto row = [&](float units) { return int(std::lround(units * kScreenHeight / 480.0f)); };
  EXPECT_NEAR(host_.Pixel(x, kScreenHeight - 2).r, kShadowed, 3) << "top (" << pic << ")";
  EXPECT_NEAR(host_.Pixel(x, row(60)).r, kShadowed, 3) << "above the fade (" << pic << ")";
  EXPECT_NEAR(host_.Pixel(x, row(20)).r, (kShadowed + kLit) / 2, 6) << "half way (" << pic << ")";
  EXPECT_NEAR(host_.Pixel(x, 0).r, kLit, 5) << "bottom row (" << pic << ")";
  EXPECT_NEAR(host_.Pixel(kScreenWidth - 2, kScreenHeight / 2).r, kShadowed, 3) << "right edge (" << pic << ")";
}

}  // namespace
