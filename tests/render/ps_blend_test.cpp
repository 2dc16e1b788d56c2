// Alpha classes and blend tables.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include "render/dx_blend.h"
#include "render/ps_select.h"
#include "render/scene.h"
#include "testsupport/gl_env.h"

namespace {

// The arguments after the class are blend, HDR, alpha reference and write bits. The Z bit is split
// off into depth_write, the colour bits stay in write_mask, and a class with neither is not valid.
// The pointer fetched first is read again after the second call, so GetAlphaState has to hand out
// the live entry.
TEST(AlphaState, SetAlphaStateDerivesValidityDepthAndMask) {
  SetAlphaState(AC_TRANSPARENT, 1, 0, 0x1FF, WR_RGBZ);
  const AlphaState* a = GetAlphaState(AC_TRANSPARENT);
  EXPECT_EQ(a->valid, 1u);
  EXPECT_EQ(a->blend_enable, 1u);
  EXPECT_EQ(a->depth_write, 1u);
  // 0x1FF does not fit the byte that holds the reference; 0xFF is kept.
  EXPECT_EQ(a->alpha_ref, 0xFF);
  EXPECT_EQ(a->write_mask, static_cast<uint32_t>(WR_RGB));
  SetAlphaState(AC_TRANSPARENT, 1, 0, 8, WR_DISABLE);
  EXPECT_EQ(a->valid, 0u);
  EXPECT_EQ(ApplyAlphaRenderState(AC_TRANSPARENT), 0);  // not drawn: nothing sent
  SetAlphaState(AC_OPAQUE, 0, 1, 128, WR_Z);
  EXPECT_EQ(GetAlphaState(AC_OPAQUE)->valid, 1u);  // depth only still draws
  EXPECT_EQ(GetAlphaState(AC_OPAQUE)->write_mask, 0u);
  EXPECT_EQ(GetAlphaState(2), nullptr);
}

TEST(AlphaState, SaveAndRestoreKeepOneLevel) {
  SetAlphaState(AC_OPAQUE, 0, 1, 128, WR_RGBAZ);
  SaveAlphaState(AC_OPAQUE);
  SetAlphaState(AC_OPAQUE, 1, 0, 3, WR_A);
  RestoreAlphaState(AC_OPAQUE);
  EXPECT_EQ(GetAlphaState(AC_OPAQUE)->alpha_ref, 128);
  EXPECT_EQ(GetAlphaState(AC_OPAQUE)->write_mask, static_cast<uint32_t>(WR_RGBA));
}

TEST(AlphaState, PassDefaults) {
  // {valid, blend, hdr, depth write, ref, mask} of the opaque and the transparent class by pass.
  struct Want {
    uint32_t valid, blend, hdr, depth;
    uint8_t ref;
    uint32_t mask;
  };
  const Want env[2] = {{1, 0, 0, 1, 128, WR_RGBA}, {1, 1, 0, 0, 8, WR_RGBA}};
  // In the shadow pass the transparent class writes neither colour nor depth, so it is not valid.
  const Want shadow[2] = {{1, 0, 0, 1, 128, 0}, {0, 1, 0, 0, 8, 0}};
  const Want main_pass[2] = {{1, 0, 1, 1, 128, WR_RGBA}, {1, 1, 0, 0, 8, WR_RGB}};
  const int pass = GetNowSceneId();  // outside a frame: the pass last drawn (0 before any)
  // The test does not choose the pass, so one run checks one of the three tables, depending on
  // what was drawn before.
  const Want* want = pass == 0 ? env : pass == 1 ? shadow : main_pass;
  // Reference 1 and mask WR_A occur in none of the tables, so a reference or mask that
  // SetDefaultAlphaState left alone would show.
  SetAlphaState(AC_OPAQUE, 1, 1, 1, WR_A);
  SetAlphaState(AC_TRANSPARENT, 0, 1, 1, WR_A);
  SetDefaultAlphaState();
  for (int c = 0; c < 2; ++c) {
    const AlphaState* a = GetAlphaState(c);
    EXPECT_EQ(a->valid, want[c].valid) << c;
    EXPECT_EQ(a->blend_enable, want[c].blend) << c;
    EXPECT_EQ(a->hdr, want[c].hdr) << c;
    EXPECT_EQ(a->depth_write, want[c].depth) << c;
    EXPECT_EQ(a->alpha_ref, want[c].ref) << c;
    EXPECT_EQ(a->write_mask, want[c].mask) << c;
  }
}

TEST(BlendTables, CodesToOpenGl) {
  EXPECT_EQ(convDx2GlBlendingRate(D3DBLEND_INVSRCALPHA), static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
  // A code without a conversion gives 0x0501, the same answer as an index outside the table.
  EXPECT_EQ(convDx2GlBlendingRate(D3DBLEND_CONSTANTCOLOR), 0x0501u);
  EXPECT_EQ(convDx2GlBlendingRate(D3DBLEND_ZERO), static_cast<uint32_t>(GL_ZERO));
  EXPECT_EQ(convDx2GlBlendingRate(D3DBLEND_SRCALPHASAT), static_cast<uint32_t>(GL_SRC_ALPHA_SATURATE));
  // The Direct3D codes from 0x300 are the OpenGL factors themselves.
  for (int i = 2; i < 11; ++i) EXPECT_EQ(getGlBlendingRate(i), 0x300u + (i - 2)) << i;
  EXPECT_EQ(getGlBlendingEquation(3), static_cast<uint32_t>(GL_MIN));
  EXPECT_EQ(getGlBlendingRate(11), 0x0501u);  // outside the table
  EXPECT_EQ(getGlBlendingEquation(-1), 0x0501u);
}

TEST(BlendTables, ApplyingAClassSetsTheGlStateAndTheHdrUnit) {
  RACER_REQUIRE_GL();
  // glGetError clears what it reports, so after this loop the check at the end sees errors raised
  // by this test.
  while (glGetError() != GL_NO_ERROR) {
  }
  // Table indices, not Direct3D codes: 4 gives 0x300 + 2 = GL_SRC_ALPHA and 5 gives 0x303 =
  // GL_ONE_MINUS_SRC_ALPHA.
  SetAlphaBlendState(4, 5, 0);
  GLint src = 0, dst = 0, eq = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  glGetIntegerv(GL_BLEND_DST_RGB, &dst);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &eq);
  EXPECT_EQ(src, GL_SRC_ALPHA);
  EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(eq, GL_FUNC_ADD);

  // WR_RGBZ leaves alpha out, so mask[3] stays off although depth is written. With HDR on, the
  // reference also reaches the HDR state and the preset program becomes kPsForceSelect.
  SetAlphaState(AC_TRANSPARENT, 1, 1, 200, WR_RGBZ);
  ASSERT_EQ(ApplyAlphaRenderState(AC_TRANSPARENT), 1);
  GLboolean mask[4], depth = 0;
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
  EXPECT_TRUE(mask[0] && mask[1] && mask[2]);
  EXPECT_FALSE(mask[3]);
  EXPECT_TRUE(depth);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLfloat ref = 0;
  glGetFloatv(GL_ALPHA_TEST_REF, &ref);
  EXPECT_NEAR(ref, 200 / 255.0f, 1e-6);
  EXPECT_EQ(psGetHdrState().active, 1u);
  EXPECT_EQ(psGetHdrState().ref, 200);
  EXPECT_EQ(psGetNowPresetPs(), kPsForceSelect);

  // GL state outlives the test, so blending is switched off again and the colour mask is opened
  // below.
  SetAlphaState(AC_OPAQUE, 0, 0, 128, WR_RGBAZ);
  ApplyAlphaRenderState(AC_OPAQUE);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  glColorMask(1, 1, 1, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
