// Scene passes: the off-screen target and its copy to the window, targets of their own attached
// and cleared once a frame, the clear rule while the sky task runs, environments applied once per
// change, filters, the tweening clock, and a screenshot of a model set lit by a sun and a point
// light with fog, drawn by a task through the passes.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/build_settings.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "platform/gl/nvgl.h"
#include "render/dx_fog.h"
#include "render/dx_light.h"
#include "render/glVertexShader.h"
#include "render/morph.h"
#include "render/scene.h"
#include "render/scene_effect.h"
#include "render/sysD3DDevice8.h"
#include "render/vs_const.h"
#include "tests/render/draw_fixture.h"

using namespace drawfx;

namespace {

constexpr EvFuncID kTestFunc = 1;  // a behaviour row the tests borrow
constexpr EventID kSlotA = 100, kSlotB = 101;
const int W = kScreenWidth, H = kScreenHeight;

struct Rgb {
  int r, g, b;
};
Rgb PixelOf(const std::vector<uint8_t>& px, int w, int x, int y) {
  const size_t i = (size_t(y) * w + x) * 4;
  return {px[i], px[i + 1], px[i + 2]};
}
Rgb WindowPixel(int x, int y) {
  const std::vector<uint8_t> px = ReadPixels(x, y, 1, 1);
  return {px[0], px[1], px[2]};
}

// What the borrowed behaviour does in each pass (set per test).
void (*g_disp)(int pass) = nullptr;
void TestDisp(void*) {
  if (g_disp) g_disp(GetNowSceneId());
}

void Paint(int x, int y, float r, float g, float b) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, 8, 8);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(r, g, b, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

GLint BoundColour() {
  GLint name = -1;
  glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                           GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &name);
  return name;
}

// The scene passes over the fixture set's renderer start-up, with the event system holding only
// the scene-environment task, the deferred-queue task and the tests' slots.
class ScenePass : public DrawFixture {
 protected:
  void SetUp() override {
    // The renderer's start-up reads the generated programs from "./shader/".
    ASSERT_EQ(chdir(RACER_BUILD_DIR), 0);
    DrawFixture::SetUp();
    if (!loaded_) return;
    saved_ = SetEvFuncTableForTest(kTestFunc, EVFUNC_TBL{nullptr, nullptr, TestDisp, nullptr, nullptr});
    InitEventControl();
    for (EventID id = 0; id < kEventCount; ++id)
      if (id != EV_SCN_ENV && id != EV_EXEC_DRAW) EventCloseImmediate(id);
    EventOpen(kSlotA, kTestFunc);
    EventOpen(kSlotB, kTestFunc);
    EventControl();  // SCN_ENV's Init and first Ctrl
    ASSERT_EQ(CheckEventOpen(EV_SCN_ENV), 2);
    ChangeDispScene(kSlotA, 0x7C);
    ChangeDispScene(kSlotB, 0);
    InitSceneControl();
    SetBackgroundColor(0);
    g_disp = nullptr;
  }
  void TearDown() override {
    g_disp = nullptr;
    if (loaded_) {
      SetSceneRenderTarget(0x7C, 0, 0);
      SetSceneFilterFunc(0x7F, nullptr);
      SetEvFuncTableForTest(kTestFunc, saved_);
      glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
      // Leave the shared context as the drawing tests expect it: the material path leaves its
      // programs, fog and write masks set for the next draw.
      glDisable(GL_FOG);
      glDisable(GL_VERTEX_PROGRAM_ARB);
      nvglDisable(GL_FRAGMENT_PROGRAM_NV);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glDepthMask(GL_TRUE);
      for (int unit = 3; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
      }
    }
    DrawFixture::TearDown();
  }
  // A colour texture and a packed depth-stencil texture of the screen size.
  static void MakeTarget(GLuint* colour, GLuint* depth) {
    glGenTextures(1, colour);
    glBindTexture(GL_TEXTURE_2D, *colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glGenTextures(1, depth);
    glBindTexture(GL_TEXTURE_2D, *depth);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8_EXT, W, H, 0, GL_DEPTH_STENCIL_EXT, GL_UNSIGNED_INT_24_8_EXT,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  static std::vector<uint8_t> TexturePixels(GLuint tex) {
    std::vector<uint8_t> px(size_t(W) * H * 4);
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return px;
  }
  // The sky task on its slot, its own drawing left out (the tests paint for it); with `model` its
  // current half shows the fixture set's object 0 as an opaque sky, without it the task has
  // nothing to draw (no sky for the stage, or its set not in memory).
  static void OpenSky(bool on, bool model = true) {
    if (on) {
      static EVFUNC_TBL saved;
      saved = SetEvFuncTableForTest(kSkyFunc, EVFUNC_TBL{Sky_Init, nullptr, nullptr, nullptr, nullptr});
      EventOpen(EV_SKY, kSkyFunc);
      EventControl();
      SetEvFuncTableForTest(kSkyFunc, saved);
      ASSERT_EQ(CheckEventOpen(EV_SKY), 2);
      evwork_sky.half[0].models[0] = model ? Id(0) : kSkyNoModel;
      ASSERT_EQ(SkyCoversScreen(), model);
    } else {
      EventCloseImmediate(EV_SKY);
    }
  }
  static constexpr int32_t kSkyFunc = 26;
  EVFUNC_TBL saved_;
};

TEST_F(ScenePass, TargetIsCompleteAndIsCopiedUprightToTheWindow) {
  EXPECT_EQ(GetSceneFramebufferStatus(), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
  GLint w = 0, format = 0;
  glBindTexture(GL_TEXTURE_2D, GetDefaultDepthBuffer());
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(w, W);
  EXPECT_EQ(format, GL_DEPTH24_STENCIL8_EXT);

  static GLint bound[7];
  g_disp = [](int pass) {
    bound[pass] = BoundColour();
    if (pass == 3) Paint(20, 30, 0, 1, 0);  // lower left in the target
  };
  SceneControl();
  EXPECT_EQ(bound[3], GLint(GetDefaultColorBuffer())) << "the passes draw off-screen";
  GLint fb = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &fb);
  EXPECT_EQ(fb, 0) << "the window is bound after the frame";
  const Rgb in = WindowPixel(23, 33), out = WindowPixel(40, 33), top = WindowPixel(23, H - 34);
  EXPECT_TRUE(in.g > 250 && in.r < 5) << in.r << " " << in.g << " " << in.b;
  EXPECT_TRUE(out.g < 5 && top.g < 5) << "copied upright, nothing else painted";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ScenePass, OwnTargetIsAttachedAtPassTwoAndClearedOnlyThere) {
  GLuint c, d;
  MakeTarget(&c, &d);
  SetSceneRenderTarget(0x7F, c, d);  // bits 0 and 1 are ignored
  EXPECT_EQ(GetSceneManage(0)->colour, 0u);
  EXPECT_EQ(GetSceneManage(1)->depth, 0u);
  EXPECT_EQ(GetSceneManage(2)->colour, c);
  static GLint bound[7];
  static Rgb seen_in_pass3;
  static bool paint;
  paint = true;
  g_disp = [](int pass) {
    bound[pass] = BoundColour();
    if (pass == 2 && paint) Paint(100, 100, 1, 0, 0);
    if (pass == 3) seen_in_pass3 = WindowPixel(103, 103);  // reads the bound target
  };
  static GLint filter_bound[7];
  static int filter_order[7], filter_count;
  filter_count = 0;
  SetSceneFilterFunc(0x13, [] {  // passes 0, 1 and 4
    filter_bound[GetNowSceneId()] = BoundColour();
    if (filter_count < 7) filter_order[filter_count++] = GetNowSceneId();
  });
  SceneControl();
  EXPECT_EQ(filter_bound[0], GLint(GetDefaultColorBuffer())) << "pass 0 keeps the default target";
  EXPECT_EQ(filter_bound[1], GLint(GetDefaultColorBuffer()));
  EXPECT_EQ(filter_count, 3);
  EXPECT_EQ(filter_order[2], 4);
  EXPECT_EQ(filter_bound[4], GLint(c));
  for (int p = 2; p < 7; ++p) EXPECT_EQ(bound[p], GLint(c)) << p;
  EXPECT_GT(seen_in_pass3.r, 250) << "not cleared again in pass 3";
  EXPECT_LT(WindowPixel(103, 103).r, 5) << "the window shows the default target";
  EXPECT_GT(PixelOf(TexturePixels(c), W, 103, 103).r, 250);

  // The next frame clears the own target again at pass 2, unless the sky task runs.
  paint = false;
  SceneControl();
  EXPECT_LT(seen_in_pass3.r, 5);
  paint = true;
  SceneControl();
  OpenSky(true);
  paint = false;
  SceneControl();
  EXPECT_GT(seen_in_pass3.r, 250) << "sky running: colour kept at pass 2";
  OpenSky(false);
  glDeleteTextures(1, &c);
  glDeleteTextures(1, &d);
}

TEST_F(ScenePass, DefaultTargetKeepsItsColourWhileTheSkyTaskRuns) {
  static bool paint;
  g_disp = [](int pass) {
    if (pass == 3 && paint) Paint(200, 200, 0, 0, 1);
  };
  paint = true;
  SceneControl();
  paint = false;
  SceneControl();
  EXPECT_LT(WindowPixel(203, 203).b, 5) << "cleared when the sky is closed";
  paint = true;
  SceneControl();
  OpenSky(true);
  paint = false;
  SceneControl();
  EXPECT_GT(WindowPixel(203, 203).b, 250) << "the sky redraws the background: no colour clear";
  OpenSky(false);
  // A sky task with nothing to draw covers nothing: last frame's picture must not show through.
  paint = true;
  SceneControl();
  OpenSky(true, false);
  paint = false;
  SceneControl();
  EXPECT_LT(WindowPixel(203, 203).b, 5) << "a sky without a model to draw: the colour is cleared";
  OpenSky(false);
}

TEST_F(ScenePass, EnvironmentsAreAppliedOncePerChangeAndTheClockPauses) {
  for (int e = 0; e < 3; ++e) {
    SetFogEnable(e, 1);
    SetFogMode(e, 3, 10.0f + e, 100.0f, 0.0f);
  }
  static float fog_start[7];
  g_disp = [](int pass) {
    float p[4];
    glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, VSC_FOG_PARAM, p);
    fog_start[pass] = -p[1];
    // A change made in pass 5 survives into pass 6: environment 2 is not applied again.
    if (pass == 5) GlVertexShader_setConstant4(VSC_FOG_PARAM, 0, -77.0f, 0, 0);
  };
  const uint32_t t0 = app_time;
  SceneControl();
  EXPECT_EQ(app_time, t0 + 1);
  EXPECT_FLOAT_EQ(fog_start[2], 10.0f);
  EXPECT_FLOAT_EQ(fog_start[3], 11.0f);
  EXPECT_FLOAT_EQ(fog_start[4], 12.0f);
  EXPECT_FLOAT_EQ(fog_start[5], 12.0f);
  EXPECT_FLOAT_EQ(fog_start[6], 77.0f);
  PauseTweening(1);
  SceneControl();
  EXPECT_EQ(app_time, t0 + 1) << "paused clock, frame still drawn";
  EXPECT_FLOAT_EQ(fog_start[3], 11.0f);
  PauseTweening(0);
  SceneControl();
  EXPECT_EQ(app_time, t0 + 2);
}

// ---------------------------------------------------------------------------------------------
// The screenshot: quads lit by the sun of environment 1 (red), one facing away from it, and two
// far quads in linear fog (blue) from 20 to 40, drawn by a task in pass 3. Environment 1 also
// holds a stage point light; the combined fixed programs of the material path light with the
// sun, the hemisphere and the head-light spots only, so the point light is checked in the
// registers the pass hands to the programs.
// ---------------------------------------------------------------------------------------------

XmtObject LitQuad(const char* name, float nz) {
  XmtColor white;
  for (int i = 0; i < 4; ++i) {
    white.diffuse[i] = 1;
    white.ambient[i] = 1;
    white.emissive[i] = i == 3 ? 1.0f : 0.0f;
    white.specular[i] = i == 3 ? 1.0f : 0.0f;
  }
  XmtObject o = QuadObject(name, false, {white});
  for (XmtVertex& v : o.formats[0].streams[0]) {
    v.diffuse = 0xFFFFFFFF;
    v.normal[2] = nz;
  }
  return o;
}

class SceneScreenshot : public ScenePass {};

TEST_F(SceneScreenshot, FixtureSetLitAndFoggedThroughThePasses) {
  // The lit set replaces the emissive fixture in the same slot.
  FreeObjectData(kSet);
  XmtModelSet s;
  s.objects.push_back(LitQuad("FRONT", 1));
  s.objects.push_back(LitQuad("AWAY", -1));
  dir_.Write(GetXmtFileName(kSet), BuildXmtFile(s));
  LoadXmtsetObjectRequestOpen(kSet, HMM_CS);
  for (int i = 0; i < 2000 && !LoadXmtsetObjectRequestIsDoneAll(); ++i) {
    SetFrameStartCpuTime();
    FileLoad_Ctrl(nullptr);
  }
  ASSERT_EQ(GetXmtLoadCondition(kSet), 1);

  // Environment 1 (pass 3): a red sun shining down -z, a green point light just in front of the
  // right quad, no ambient light, blue linear fog from 20 to 40.
  SetLightDirection(1, LIGHT_SUN, 0, 0, 0);
  SetLightDiffuseColor(1, LIGHT_SUN, 0, 1, 0, 0);
  SetLightSpecularColor(1, LIGHT_SUN, 0, 0, 0, 0);
  SetLightAmbientColor(1, LIGHT_SUN, 0, 0, 0, 0);
  SetLightIntensity(1, LIGHT_SUN, 0, 2.0f);
  SetAmbientColorU(1, 0, 0, 0);
  SetAmbientColorD(1, 0, 0, 0);
  SetLightEnable(1, LIGHT_POINT, 0, 1);
  SetLightDiffuseColor(1, LIGHT_POINT, 0, 0, 0.5f, 1);
  SetLightPosition(1, LIGHT_POINT, 0, 4, 1, -9);
  SetLightRange(1, LIGHT_POINT, 0, 3);
  SetLightAttenuation(1, LIGHT_POINT, 0, 0, 0, 1);
  SetFogEnable(1, 1);
  SetFogMode(1, 3, 20.0f, 40.0f, 0.0f);
  SetFogColor(1, 0, 0, 255);
  static float point_diffuse[4], point_atten[4];
  g_disp = [](int pass) {
    if (pass != 3) return;
    glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, VSC_LIGHT_DIFFUSE + VSL_POINT0, point_diffuse);
    glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, VSC_LIGHT_ATTEN + VSL_POINT0, point_atten);
    DrawAt(0, -4, 0, -10, 1);   // the sun only
    DrawAt(1, 0, 0, -10, 1);    // normals away: unlit
    DrawAt(0, -6, 6, -30, 1);   // half fogged
    DrawAt(0, 8, 10, -60, 1);   // beyond the fog's end
  };
  SceneControl();
  glFinish();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const std::vector<uint8_t> px = ReadPixels(0, 0, W, H);
  WritePPM(dir_.path() + "/scene.ppm", px, W, H);
  int x, y;
  auto at = [&](float vx, float vy, float vz) {
    Project(vx, vy, vz, &x, &y);
    return PixelOf(px, W, x, y);
  };
  auto show = [](Rgb c) { return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b); };
  const Rgb sun = at(-4, 0, -10), away = at(0, 0, -10);
  const Rgb half = at(-6, 6, -30), fogged = at(8, 10, -60), none = at(4, 2.5f, -10);
  EXPECT_TRUE(sun.r > 200 && sun.g < 40 && sun.b < 40) << "sun-lit: " << show(sun);
  EXPECT_TRUE(away.r < 30 && away.g < 30 && away.b < 30) << "unlit: " << show(away);
  EXPECT_TRUE(half.r > 90 && half.r < 165 && half.b > 90 && half.b < 165 && half.g < 30)
      << "half fogged: " << show(half);
  EXPECT_TRUE(fogged.b > 230 && fogged.r < 25 && fogged.g < 25) << "fogged: " << show(fogged);
  EXPECT_TRUE(none.r < 5 && none.g < 5 && none.b < 5) << "background: " << show(none);
  // The stage point light reached its registers in pass 3.
  EXPECT_FLOAT_EQ(point_diffuse[1], 0.5f);
  EXPECT_FLOAT_EQ(point_diffuse[2], 1.0f);
  EXPECT_FLOAT_EQ(point_atten[2], 1.0f);
  EXPECT_FLOAT_EQ(point_atten[3], 3.0f);
}

}  // namespace
