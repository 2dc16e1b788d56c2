// The flag on the headless server: the checkered texture on the cloth where it hangs, nothing
// where it cannot be, and the renderer's state given back for the model drawn after it.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <string>

#include "chara/cloth.h"
#include "core/mode.h"
#include "render/draw_queue.h"
#include "render/dx_material.h"
#include "render/dx_matrix.h"
#include "render/xmtset.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/flag_texture_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/scene_host.h"

using namespace testsupport;

namespace {

constexpr float kHalfPi = 1.57079632679f;
constexpr FlagColour kWhite{255, 255, 255}, kRed{220, 30, 30};

// What each frame's Disp saw around the flag.
struct Seen {
  bool fog_before = false, fog_after = false, alpha_after = false;
  GLenum error = GL_NO_ERROR;
};
bool draw_flag = true;
Seen seen;

// The hand holds the pole level along +X, about 0.85 up.
void HandMatrix() {
  mxTranslate(0, 1, 0);
  mxRotateZ(-kHalfPi);
}

void FlagCtrl(void*) {
  mxPushUnitMatrix();
  HandMatrix();
  flagman_cloth_ctrl();
  mxPopMatrix();
}

void FlagDisp(void*) {
  while (glGetError() != GL_NO_ERROR) {
  }
  glEnable(GL_FOG);
  seen.fog_before = glIsEnabled(GL_FOG);
  if (draw_flag) flagman_cloth_disp();
  seen.fog_after = glIsEnabled(GL_FOG);
  seen.alpha_after = glIsEnabled(GL_ALPHA_TEST);
  seen.error = glGetError();
  glDisable(GL_FOG);
  // A model through the renderer right after the flag.
  mxPushUnitMatrix();
  mxTranslate(0, -0.3f, 0);
  DrawObject_Internal(xmtMakeId(kShadowSceneSet, kShadowGround), 1, nullptr, nullptr, 0, 0);
  mxPopMatrix();
}

class FlagPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    ASSERT_TRUE(host_.Start()) << host_.why();
    ASSERT_TRUE(host_.LoadModelSet(kShadowSceneSet, ShadowSceneModelSet())) << host_.why();
    ASSERT_TRUE(host_.LoadModelSet(299, WithFlagTexture(ShadowSceneModelSet(), kWhite, kRed))) << host_.why();
    saved_ver_ = GetGameVer();
    SetGameVer(0);  // the flag's texture from set 299
    host_.PlaceCamera({0.43f, 0.47f, 2.5f}, {0.43f, 0.47f, 0.0f}, 40);
    flagman_cloth_init();
    mxPushUnitMatrix();
    HandMatrix();
    for (int step = 0; step < 118; ++step) flagman_cloth_ctrl();
    mxPopMatrix();
    host_.RunTask(365, {nullptr, FlagCtrl, FlagDisp, nullptr, nullptr}, 1u << 5);
  }
  void TearDown() override {
    flagman_cloth_dest();
    draw_flag = true;
    SetGameVer(saved_ver_);
    host_.Stop();
  }
  Rgb At(const _D3DVECTOR3& p, int* x = nullptr, int* y = nullptr) {
    int px = 0, py = 0;
    EXPECT_TRUE(host_.Project(p, &px, &py));
    if (x) *x = px;
    if (y) *y = py;
    return host_.Pixel(px, py);
  }
  // The middle of cell (row i, column l): on the strip's diagonal, where both triangles agree.
  static _D3DVECTOR3 CellMiddle(int i, int l) {
    const _D3DVECTOR3& a = pFlagCloth->vertex[size_t((i + 1) * 5 + l)].pos;
    const _D3DVECTOR3& b = pFlagCloth->vertex[size_t(i * 5 + l + 1)].pos;
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
  }
  static std::string Describe(const Rgb& c) {
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
  }
  SceneHost host_;
  game_ver_t saved_ver_ = 0;
};

TEST_F(FlagPicture, BothCheckerColoursOnTheClothAndTheStateGivenBack) {
  host_.RunFrames(2);  // steps 119 and 120
  const std::string picture = host_.SavePicture("flag.ppm");
  // Cell rows 0, 2, 3, 5 lie inside one texture square each (squares change every 1.5 rows).
  int white = 0, red = 0;
  for (int i : {0, 2, 3, 5}) {
    for (int l = 0; l < 4; ++l) {
      const int square = (i == 0 ? 0 : i == 5 ? 3 : i - 1) + l;
      const Rgb c = At(CellMiddle(i, l));
      if (square % 2 == 0) {
        EXPECT_GT(c.r, 120) << i << "," << l << ": " << Describe(c) << " " << picture;
        EXPECT_GT(c.g, 120) << i << "," << l << ": " << Describe(c);
        white += c.g > 120;
      } else {
        EXPECT_GT(c.r, 2 * c.g + 30) << i << "," << l << ": " << Describe(c) << " " << picture;
        red += c.r > 2 * c.g + 30;
      }
    }
  }
  EXPECT_GT(white, 0);
  EXPECT_GT(red, 0);
  // Above the pole, where no cloth can be: the background.
  const Rgb sky = At({0.43f, 1.2f, 0.0f});
  EXPECT_LT(sky.r + sky.g + sky.b, 30) << Describe(sky);
  EXPECT_TRUE(seen.fog_before);
  EXPECT_TRUE(seen.fog_after);
  EXPECT_TRUE(seen.alpha_after);
  EXPECT_EQ(seen.error, GLenum(GL_NO_ERROR));

  // The ground drawn after the flag is the same with and without the flag before it.
  const std::vector<_D3DVECTOR3> ground = {{-0.8f, -0.3f, 0.0f}, {1.6f, -0.3f, 0.0f}, {-0.5f, -0.3f, -2.0f}};
  std::vector<Rgb> with;
  for (const _D3DVECTOR3& p : ground) with.push_back(At(p));
  draw_flag = false;
  host_.RunFrames(1);
  for (size_t k = 0; k < ground.size(); ++k) {
    const Rgb c = At(ground[k]);
    EXPECT_GT(c.r, 40) << "the ground is drawn";
    EXPECT_EQ(c.r, with[k].r) << k;
    EXPECT_EQ(c.g, with[k].g) << k;
    EXPECT_EQ(c.b, with[k].b) << k;
  }
  EXPECT_EQ(seen.error, GLenum(GL_NO_ERROR));
}

}  // namespace
