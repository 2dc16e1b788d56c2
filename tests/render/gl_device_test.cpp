// Device facade: start-up, clearing with the background colour, the frame counter and the
// device object's stored stream state.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <vector>

#include "render/dx_draw.h"
#include "render/sysD3DDevice8.h"
#include "testsupport/gl_env.h"

namespace {

// Runs the device facade and then checks the result from outside, through GL state queries and
// single pixels read back from colour, depth and stencil. Tests that touch GL start with
// RACER_REQUIRE_GL, while the frame counter and stream tests do without it. The background colour
// outlives a test, so those that set it put it back to 0 at the end.
std::array<int, 3> Rgb(int x, int y) {
  std::vector<uint8_t> p = testsupport::ReadPixels(x, y, 1, 1);
  return {p[0], p[1], p[2]};
}

// Starts at -1, outside the 0 to 1 depth range, so a read that fails cannot pass for a real depth.
float DepthAt(int x, int y) {
  float d = -1;
  glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
  return d;
}

int StencilAt(int x, int y) {
  GLubyte s = 0;
  // Packs rows without padding for the one-byte read. The setting stays in the context after the
  // call.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
  return s;
}

TEST(GlDevice, InitDirectXSetsUpTheDeviceAndClearsToTransparentBlackAfterwards) {
  RACER_REQUIRE_GL();
  // Sets a value other than the expected 7, so the later check proves that InitDirectX wrote it.
  SetDetailCulling(3);
  EXPECT_EQ(InitDirectX(), 1);
  EXPECT_NE(g_pd3dDevice, nullptr);
  EXPECT_EQ(GetD3DDevice(), g_pd3dDevice);
  EXPECT_EQ(GetDetailCulling(), 7);
  // Starts from zeros, so the ones checked below must have come from GetGammaAdjust.
  tagGammaAdjust g = {0, 0, 0, 0};
  GetGammaAdjust(&g);
  EXPECT_EQ(g.gamma, 1.0f);
  EXPECT_EQ(g.red, 1.0f);
  EXPECT_EQ(g.green, 1.0f);
  EXPECT_EQ(g.blue, 1.0f);
  EXPECT_NE(GetPresentParameters(), nullptr);

  ClearBuffer(1);
  GLfloat cc[4] = {-1, -1, -1, -1};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, cc);
  EXPECT_EQ(cc[0], 0.0f);
  EXPECT_EQ(cc[3], 0.0f);
  EXPECT_EQ(Rgb(3, 3), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlDevice, ClearBufferWithBackgroundColourClearsEverything) {
  RACER_REQUIRE_GL();
  SetBackgroundColor(0xFF102030u);
  glClearDepth(1.0);
  glClearStencil(0);
  ClearBuffer(1);
  GLfloat cc[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, cc);
  // The colour is packed as alpha, red, green, blue from the high byte down: 0xFF102030 gives
  // alpha 255, red 16, green 32 and blue 48, each divided by 255 for GL.
  EXPECT_FLOAT_EQ(cc[0], 16 / 255.0f);
  EXPECT_FLOAT_EQ(cc[1], 32 / 255.0f);
  EXPECT_FLOAT_EQ(cc[2], 48 / 255.0f);
  EXPECT_FLOAT_EQ(cc[3], 1.0f);
  EXPECT_EQ(Rgb(5, 5), (std::array<int, 3>{16, 32, 48}));
  EXPECT_EQ(DepthAt(5, 5), 1.0f);
  EXPECT_EQ(StencilAt(5, 5), 0);
  // Stencil test off again; masks stay as the clear set them.
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  EXPECT_TRUE(glIsEnabled(GL_DITHER));
  GLint mask = 0, func = 0, fail = 0;
  glGetIntegerv(GL_STENCIL_WRITEMASK, &mask);
  glGetIntegerv(GL_STENCIL_FUNC, &func);
  glGetIntegerv(GL_STENCIL_FAIL, &fail);
  EXPECT_EQ(mask, 255);
  EXPECT_EQ(func, GL_ALWAYS);
  EXPECT_EQ(fail, GL_ZERO);
  // Starting from false means that a query which writes nothing fails the checks.
  GLboolean depth_mask = GL_FALSE, color_mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
  glGetBooleanv(GL_COLOR_WRITEMASK, color_mask);
  EXPECT_TRUE(depth_mask);
  EXPECT_TRUE(color_mask[0] && color_mask[1] && color_mask[2] && color_mask[3]);
  SetBackgroundColor(0);
}

TEST(GlDevice, ClearBufferZeroKeepsColourAndClearsDepthAndStencil) {
  RACER_REQUIRE_GL();
  glClearColor(1, 0, 0, 1);
  glClearDepth(0.25);
  glClearStencil(9);
  // Fills the buffers with values ClearBuffer(0) must treat differently: red has to stay, while
  // depth 0.25 and stencil 9 have to go.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // Stops the test if the fill did not arrive. Without a working stencil buffer, the later check
  // for 0 would prove nothing.
  ASSERT_EQ(StencilAt(7, 7), 9);
  ASSERT_NEAR(DepthAt(7, 7), 0.25f, 1e-6);
  // Moves the GL clear values away from the fill, so a depth of 1 and a stencil of 0 can only come
  // from the clear that follows.
  glClearDepth(1.0);
  glClearStencil(0);
  // Green would show up at once if the colour buffer were cleared after all; the pixel must still
  // be red.
  SetBackgroundColor(0xFF00FF00u);
  ClearBuffer(0);
  EXPECT_EQ(Rgb(7, 7), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(DepthAt(7, 7), 1.0f);
  EXPECT_EQ(StencilAt(7, 7), 0);
  SetBackgroundColor(0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlDevice, PowerOnTimerCountsOneCallBeforeTheLoopAndOnePerFrame) {
  uint32_t start = GetPowerOnTimer();
  WaitVSync();  // before the frame loop
  const int frames = 5;
  for (int i = 0; i < frames; ++i) WaitVSync();  // end of each frame
  // One call before the loop and five inside it make 6. Unsigned subtraction keeps the difference
  // right even if the counter wraps.
  EXPECT_EQ(GetPowerOnTimer() - start, static_cast<uint32_t>(frames + 1));
}

TEST(GlDevice, StreamSourcesAndIndicesAreStoredForStreamsZeroAndOne) {
  // Value initialization leaves the pointers null and the strides zero, so the index buffer can be
  // checked as empty before SetIndices. The object stands alone and needs no InitDirectX.
  IDirect3DDevice8 dev{};
  D3DVertexBuffer vb0{}, vb1{}, vb2{};
  D3DIndexBuffer ib{};
  EXPECT_EQ(dev.SetStreamSource(0, &vb0, 24), 1);
  EXPECT_EQ(dev.SetStreamSource(1, &vb1, 12), 1);
  EXPECT_EQ(dev.SetStreamSource(2, &vb2, 48), 1);  // no third stream: nothing written past the two
  EXPECT_EQ(dev.stream_buffer[0], &vb0);
  EXPECT_EQ(dev.stream_buffer[1], &vb1);
  EXPECT_EQ(dev.stream_stride[0], 24u);
  EXPECT_EQ(dev.stream_stride[1], 12u);
  EXPECT_EQ(dev.index_buffer, nullptr);
  EXPECT_EQ(dev.SetIndices(&ib, 100), 1);
  EXPECT_EQ(dev.index_buffer, &ib);
  EXPECT_EQ(dev.base_vertex_index, 100u);
  EXPECT_EQ(dev.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), 1);

  // Getters leave their outputs as they were.
  int state = 42;
  dev.GetRenderState(7, &state);
  EXPECT_EQ(state, 42);
  D3DTexture tex{};
  void* surface = nullptr;
  EXPECT_EQ(tex.GetSurfaceLevel(0, &surface), 1);
  EXPECT_EQ(surface, nullptr);
  EXPECT_EQ(tex.IsBusy(), 1);
  D3DSURFACE_DESC desc{};
  desc.Width = 5;
  D3DSurface s{};
  s.GetDesc(&desc);
  EXPECT_EQ(desc.Width, 5u);
}

}  // namespace
