// Program selection on the headless server: the generated files in the build's shader/fs folder,
// preset binding, descriptions with and without a file, the HDR post-process, the constants'
// upload order and the normalisation cube map.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/memory.h"
#include "platform/gl/nvgl.h"
#include "render/dx_blend.h"
#include "render/ps_combiner.h"
#include "render/ps_compile.h"
#include "render/ps_select.h"
#include "render/vs_const.h"
#include "render/warmup_target.h"
#include "render/xstBrg.h"
#include "testsupport/gl_env.h"
#include "testsupport/temp_dir.h"

namespace {

// Runs the start-up in the build folder, where "./shader/fs/" was generated.
class PsSelect : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    while (glGetError() != GL_NO_ERROR) {
    }
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_ = buf;
    ASSERT_EQ(chdir(RACER_BUILD_DIR), 0);
    vsSetIntensityKind(0);
    testing::internal::CaptureStdout();
    psInitPixelShader();
    init_out_ = testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    if (old_.empty()) return;
    nvglDisable(GL_FRAGMENT_PROGRAM_NV);
    glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
    psReleasePixelShaders();
    nvglRecord(false);
    nvglClearCallLog();
    glColorMask(1, 1, 1, 1);
    EXPECT_EQ(chdir(old_.c_str()), 0);
  }
  GLint BoundFragmentProgram() {
    GLint bound = -1;
    glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &bound);
    return bound;
  }
  std::string old_;
  std::string init_out_;
};

TEST_F(PsSelect, StartUpLoadsEveryGeneratedFileAndThePresets) {
  EXPECT_EQ(init_out_, "");  // no file refused
  for (int id : {1, 2, 3, 5}) {
    EXPECT_NE(psGetHandle(id), 0u) << id;
    EXPECT_EQ(psGetHandle(id), psGetFileProgram(psHashDescription(psFixedDescription(id)))) << id;
  }
  EXPECT_EQ(psGetHandle(1), psGetFileProgram(0xE9F04BA4u));
  for (int id = 4; id < PS_PRESET_MAX; ++id)
    if (id != 5) {
      EXPECT_NE(psGetHandle(id), 0u) << id;
    }
  EXPECT_EQ(psGetHandle(0), 0u);
  EXPECT_EQ(psGetRuntimeCompileCount(), 0);
}

// While the warm-ups are held the game's first frame comes before the hash-keyed programs: the
// start-up loads the presets only, and the held load then gives ids 1, 2, 3 and 5 their files.
TEST_F(PsSelect, HeldStartUpLeavesTheHashKeyedProgramsToTheHeldLoad) {
  psReleasePixelShaders();
  WarmUpHold(true);
  psInitPixelShader();
  WarmUpHold(false);
  EXPECT_EQ(psGetFileProgram(0xE9F04BA4u), 0u);
  for (int id : {1, 2, 3, 5}) EXPECT_EQ(psGetHandle(id), 0u) << id;
  EXPECT_NE(psGetHandle(B_PS_BUMPDOTMAP), 0u);
  psLoadHeldPixelShaders();
  for (int id : {1, 2, 3, 5}) EXPECT_NE(psGetHandle(id), 0u) << id;
  EXPECT_EQ(psGetHandle(1), psGetFileProgram(0xE9F04BA4u));
  const unsigned first = psGetHandle(1);
  psLoadHeldPixelShaders();  // once only
  EXPECT_EQ(psGetHandle(1), first);
}

TEST_F(PsSelect, DescriptionWithAFileBindsItWithoutCompiling) {
  psSetTextureColorOp(0, D3DTOP_MODULATE);
  psSetTextureAlphaOp(0, D3DTOP_MODULATE);
  psSetTextureMode(0, 1);
  psSetPixelShaderRequest(0);
  psSetPixelShader();
  const uint32_t hash = psGetLastHash();
  ASSERT_NE(psGetFileProgram(hash), 0u) << std::hex << hash << " should be one of the generated files";
  EXPECT_EQ(BoundFragmentProgram(), static_cast<GLint>(psGetFileProgram(hash)));
  EXPECT_EQ(psGetRuntimeCompileCount(), 0);
  EXPECT_EQ(psGetConstructShader(), 0);
  EXPECT_EQ(psGetNowPresetPs(), 0);
}

TEST_F(PsSelect, DescriptionWithoutAFileIsCompiledOnceAndDrawsCorrectly) {
  // Stage 0: T0 x C0 (+ nothing); a description no table produces.
  psSetCustomColorOp(0, 0x08010000, 0x100C0);
  psSetCustomAlphaOp(0, 0x18111010, 0xC0);
  psSetLocalConstant(0, 0xFF204080, 0);  // A 255, R 0x20, G 0x40, B 0x80
  psSetTextureMode(0, 1);
  psSetPixelShader();
  const uint32_t hash = psGetLastHash();
  EXPECT_EQ(psGetFileProgram(hash), 0u);
  EXPECT_EQ(psGetRuntimeCompileCount(), 1);
  const GLint prog = BoundFragmentProgram();
  EXPECT_NE(prog, 0);
  // The constant went up as (B, G, R, A) / 255.
  float c[4];
  glGetProgramLocalParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 8, c);
  EXPECT_NEAR(c[0], 0x80 / 255.0f, 1e-6);
  EXPECT_NEAR(c[1], 0x40 / 255.0f, 1e-6);
  EXPECT_NEAR(c[2], 0x20 / 255.0f, 1e-6);
  EXPECT_NEAR(c[3], 1.0f, 1e-6);

  // Draw: T0 = (200, 100, 50, 255) over a 4 x 4 target; 2 x T0 x C0 per channel.
  GLuint tex = 0, colour = 0, fbo = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  const uint8_t texel[4] = {200, 100, 50, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glBindTexture(GL_TEXTURE_2D, tex);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  glViewport(0, 0, 4, 4);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glFogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  nvglEnable(GL_FRAGMENT_PROGRAM_NV);
  glBegin(GL_QUADS);
  const float xy[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (auto& p : xy) {
    glColor4f(1, 1, 1, 1);
    glSecondaryColor3f(0, 0, 0);
    glFogCoordf(1.0f);
    glMultiTexCoord2f(GL_TEXTURE0, 0.5f, 0.5f);
    glVertex2f(p[0], p[1]);
  }
  glEnd();
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  uint8_t px[4];
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  glViewport(vp[0], vp[1], vp[2], vp[3]);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &colour);
  glDeleteTextures(1, &tex);
  EXPECT_NEAR(px[0], std::min(255.0, 2 * 200 * 0x20 / 255.0), 2);
  EXPECT_NEAR(px[1], 2 * 100 * 0x40 / 255.0, 2);
  EXPECT_NEAR(px[2], 2 * 50 * 0x80 / 255.0, 2);
  EXPECT_NEAR(px[3], 255, 2);  // fog factor 1: R0 alpha = T0 alpha x C0 alpha
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The same description again takes the kept program.
  psSetTextureMode(0, 0);
  psSetPixelShader();
  psSetTextureMode(0, 1);
  psSetPixelShader();
  EXPECT_EQ(BoundFragmentProgram(), prog);
  EXPECT_EQ(psGetRuntimeCompileCount(), 2);  // the mode-0 one was new, then nothing
}

TEST_F(PsSelect, SamePresetTwiceBindsOnceAndPresetsKeepTheGlowMask) {
  SetHDRPostProcessCombiner(1, WR_RGBA, 128);
  nvglClearCallLog();
  nvglRecord(true);
  psSetPixelShaderRequest(7);
  psSetPixelShader();
  psSetPixelShader();
  nvglRecord(false);
  int binds = 0;
  for (const std::string& l : nvglCallLog())
    if (l.rfind("glBindProgramNV(0x8870", 0) == 0) ++binds;
  EXPECT_EQ(binds, 1);
  EXPECT_EQ(BoundFragmentProgram(), static_cast<GLint>(psGetHandle(7)));
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_FALSE(mask[3]);  // presets leave the alpha channel (the glow mask) alone
  EXPECT_EQ(psGetConstructShader(), 1);

  // Back to the combiner state: alpha written again and tested against 1/255.
  psSetPixelShaderRequest(0);
  psSetPixelShader();
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[3]);
  GLfloat ref = 0;
  glGetFloatv(GL_ALPHA_TEST_REF, &ref);
  EXPECT_NEAR(ref, 1 / 255.0f, 1e-6);
  EXPECT_EQ(psGetNowPresetPs(), 0);
}

TEST_F(PsSelect, HdrUnitFollowsTheReferenceAndTheConstantIsClamped) {
  SetHDRPostProcessCombiner(1, WR_RGBA, 128);
  const PsCombinerUnit* u = psGetCombinerUnit(kPsHdrUnit);
  EXPECT_EQ(u->alpha_count, 1);
  EXPECT_EQ(u->slot[0].alpha_inputs, 0x10101230u);
  EXPECT_EQ(u->slot[0].alpha_output, 0x4C00u);
  EXPECT_EQ(psGetHdrState().mask_no_alpha, static_cast<uint32_t>(WR_RGB));
  EXPECT_NEAR(psGetHdrState().scale, 1.0f, 1e-6);  // the stand-in glow word is 1.0
  SetHDRPostProcessConstant(1.0f);
  EXPECT_EQ(u->slot[0].c1, 127u << 24);
  EXPECT_EQ(u->slot[0].c0, 0u);
  SetHDRPostProcessConstant(-1.0f);
  EXPECT_EQ(u->slot[0].c1, 1u << 24);
  SetHDRPostProcessConstant(-5.0f);  // negative values do not wrap into the byte
  EXPECT_EQ(u->slot[0].c1, 1u << 24);
  SetHDRPostProcessConstant(9.0f);
  EXPECT_EQ(u->slot[0].c1, 255u << 24);

  SetHDRPostProcessCombiner(1, WR_RGBA, 8);
  EXPECT_EQ(u->slot[0].alpha_inputs, 0x1C301010u);
  EXPECT_EQ(u->slot[0].alpha_output, 0xC0u);
  SetHDRPostProcessCombiner(0, WR_RGB, 8);
  EXPECT_EQ(u->alpha_count, 0);
}

TEST_F(PsSelect, ProjectedStageTakesTheShadowVariantWhenItsTextureCompares) {
  // The car's shadow on stage 3 over a modulated texture: a generated description.
  psSetTextureColorOp(0, D3DTOP_MODULATE);
  psSetTextureAlphaOp(0, D3DTOP_MODULATE);
  psSetTextureMode(0, 1);
  SetHDRPostProcessCombiner(0, WR_RGBA, 128);
  psSetCustomColorOp(3, 0x01200B20, 0xD00);
  psSetCustomAlphaOp(3, 0x11301B30, 0xD00);
  psAddCustomColorOp(3, 0x0C0D0000, 0xC0);
  psAddCustomAlphaOp(3, 0x1C301010, 0xC0);
  psSetTextureMode(3, 19);
  GLuint depth = 0;
  glGenTextures(1, &depth);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, depth);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 1, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
  glActiveTexture(GL_TEXTURE0);
  psSetPixelShader();
  const uint32_t hash = psGetLastHash();
  ASSERT_NE(psGetShadowFileProgram(hash), 0u) << std::hex << hash;
  EXPECT_EQ(BoundFragmentProgram(), static_cast<GLint>(psGetShadowFileProgram(hash)));
  // A plain colour texture there (the head-light pattern) takes the colour variant.
  glActiveTexture(GL_TEXTURE3);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
  glActiveTexture(GL_TEXTURE0);
  psSetConstructionRequest();
  psSetPixelShader();
  EXPECT_EQ(BoundFragmentProgram(), static_cast<GLint>(psGetFileProgram(hash)));
  EXPECT_EQ(psGetRuntimeCompileCount(), 0);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glDeleteTextures(1, &depth);
}

// The game's held warm-ups take the same programs a few at a time: each call draws at most what it
// is given, and the calls together bind every program the whole warm-ups bind, in the same order.
TEST_F(PsSelect, HeldWarmUpsGoAFewAtATimeThroughTheSamePrograms) {
  hmmInit();
  auto binds = [] {
    std::vector<std::string> b;
    for (const std::string& l : nvglCallLog())
      if (l.rfind("glBindProgramNV(0x8870", 0) == 0) b.push_back(l);
    return b;
  };
  nvglClearCallLog();
  nvglRecord(true);
  psPredrawPresetShader();
  psPredrawPsdShader();
  const std::vector<std::string> whole = binds();
  nvglClearCallLog();
  int total = 0, calls = 0;
  for (int n; (n = psPredrawHeldShaders(3)) > 0 && calls < 100; ++calls) {
    EXPECT_LE(n, 3);
    total += n;
    EXPECT_EQ(static_cast<int>(binds().size()), total);
  }
  nvglRecord(false);
  EXPECT_GT(whole.size(), 10u);
  EXPECT_EQ(binds(), whole);
  EXPECT_EQ(calls, (total + 2) / 3);
  EXPECT_EQ(psPredrawHeldShaders(3), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PsSelect, WarmUpsDrawEveryProgramWithoutErrors) {
  hmmInit();  // the cube map's scratch block comes from the temporary heap
  testing::internal::CaptureStdout();
  psPredrawPresetShader();
  psPredrawPsdShader();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLint fbo = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
  EXPECT_EQ(fbo, 0);

  // Started while the caller draws into its own target, the warm-ups give that target back (the
  // window's frame buffer would refuse the caller's draw buffer when the attributes come back).
  GLuint colour = 0, caller = 0;
  glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &caller);
  glBindFramebuffer(GL_FRAMEBUFFER, caller);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  testing::internal::CaptureStdout();
  psPredrawPresetShader();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
  EXPECT_EQ(fbo, static_cast<GLint>(caller));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDrawBuffer(GL_BACK);
  glDeleteFramebuffers(1, &caller);
  glDeleteTextures(1, &colour);
}

TEST(PsSelectFiles, MissingFolderAndBadNamesAreReported) {
  RACER_REQUIRE_GL();
  testsupport::TempDir dir;
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  const std::string old = buf;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  testing::internal::CaptureStdout();
  CreatePresetPsdPixelShader();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "##CreatePresetPsdPixelShader opendir() was failed\n");
  dir.Write("shader/fs/psd/notes.fp", "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n");
  dir.Write("shader/fs/psd/0000abcd.fp", "!!ARBfp1.0\nMOV result.color, nothing;\nEND\n");
  dir.Write("shader/fs/psd/0000abce.fp", "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n");
  testing::internal::CaptureStdout();
  CreatePresetPsdPixelShader();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("##CreatePresetPsdPixelShader (notes.fp) ERROR hash zero\n"), std::string::npos) << out;
  EXPECT_NE(out.find("##CreatePresetPsdPixelShader (0000abcd.fp) ERROR create failed.\n"), std::string::npos) << out;
  EXPECT_NE(psGetFileProgram(0xABCE), 0u);
  EXPECT_EQ(psGetFileProgram(0xABCD), 0u);
  // The working directory is where it was.
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(std::string(buf), dir.path());
  psReleasePixelShaders();
  EXPECT_EQ(chdir(old.c_str()), 0);
  while (glGetError() != GL_NO_ERROR) {
  }
}

TEST(PsNormalCubeMap, TexelsPointAlongTheFaceDirections) {
  RACER_REQUIRE_GL();
  D3DTexture t{};
  t.Format = 0x3u | 0xF0000u;
  ASSERT_EQ(psCreateNormalCubeMap(4, &t), 1);
  EXPECT_NE(t.Lock, 0u);
  EXPECT_EQ(t.Format & 0x7u, 0x5u);  // cube, parameters to apply
  EXPECT_EQ((t.Format >> 16) & 0xF, 1u);
  glBindTexture(GL_TEXTURE_CUBE_MAP, t.Lock);
  std::vector<uint8_t> px(4 * 4 * 4);
  // +Z face, row 0 column 0: s = t = -1 -> (-1, 1, 1) / sqrt 3.
  glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  const float c = 1.0f / std::sqrt(3.0f);
  EXPECT_EQ(px[0], static_cast<uint8_t>((-c + 1) * 0.5f * 255));
  EXPECT_EQ(px[1], static_cast<uint8_t>((c + 1) * 0.5f * 255));
  EXPECT_EQ(px[2], static_cast<uint8_t>((c + 1) * 0.5f * 255));
  EXPECT_EQ(px[3], 255);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  GLuint name = t.Lock;
  glDeleteTextures(1, &name);
  D3DTexture small{};
  EXPECT_EQ(psCreateNormalCubeMap(1, &small), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
