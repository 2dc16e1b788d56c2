// The debug drawing kit on the headless server: what each function lights, what it leaves
// untouched, and the counters.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/memory.h"
#include "debug/debug_draw.h"
#include "render/dx_matrix.h"
#include "tests/debug/overlay_fixture.h"

namespace {

using namespace overlayfx;

// Each drawing test clears the frame to black, calls one drawing function, reads the pixels back
// and probes the places where the shape must and must not be lit. The base fixture makes view and
// projection identity, so expected positions can be worked out in device coordinates and turned
// into pixels by one shared helper. The matrix it pushes stays current during the test, and the
// tests move or turn it to place a shape. The counter and mesh tests at the end use no fixture and
// read no frame.
constexpr D3DCOLOR kRed = 0xFFFF0000;

// Identity view and projection: world coordinates are normalised device coordinates.
class DebugDraw : public ::testing::Test {
 protected:
  // The transforms are taken from the current matrix, so they must be set while it is still the
  // unit matrix. What a test multiplies in later then acts as the world matrix alone.
  void SetUp() override {
    hmmInit();
    mxInitMatrix();
    mxPushUnitMatrix();
    mxSetD3DTransform(D3DTS_PROJECTION);
    mxSetD3DTransform(D3DTS_VIEW);
  }
  void TearDown() override {
    // Drops the matrix pushed in SetUp together with whatever the test multiplied into it.
    mxPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
  }

  // Window pixel (top-down) of a point in device coordinates.
  static void ToPixel(float nx, float ny, int* px, int* py) {
    *px = static_cast<int>(std::floor((nx + 1) * 0.5f * kScreenWidth));
    *py = kScreenHeight - 1 - static_cast<int>(std::floor((ny + 1) * 0.5f * kScreenHeight));
  }
  // Whether a red pixel lies within one pixel of the device point.
  static bool RedNear(const Frame& f, float nx, float ny) {
    // The 3 x 3 search and the loose colour limits absorb rounding in where a line is rasterised.
    int px, py;
    ToPixel(nx, ny, &px, &py);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = px + dx, y = py + dy;
        if (x < 0 || y < 0 || x >= f.w || y >= f.h) continue;
        const uint8_t* p = f.At(x, y);
        if (p[0] > 200 && p[1] < 40 && p[2] < 40) return true;
      }
    return false;
  }
  // An empty rectangle leaves nothing out, so the count covers the whole frame.
  static int Lit(const Frame& f) { return LitOutside(f, 0, 0, 0, 0); }
};

TEST_F(DebugDraw, LineLightsItsScreenRowInItsColour) {
  RACER_REQUIRE_GL();
  ClearBlack();
  _D3DVECTOR3 a = {-1, 0, 0}, b = {1, 0, 0};
  draw_line(&a, &b, kRed);
  const Frame f = ReadFrame();
  int missing = 0;
  for (int x = 1; x < f.w - 1; ++x) {
    // The line at y = 0 runs on the border between the two middle rows, so either may hold it. The
    // outermost columns are not checked.
    const uint8_t* up = f.At(x, f.h / 2 - 1);
    const uint8_t* down = f.At(x, f.h / 2);
    const bool red = (up[0] == 255 && up[1] == 0 && up[2] == 0) || (down[0] == 255 && down[1] == 0 && down[2] == 0);
    if (!red) ++missing;
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(LitOutside(f, 0, f.h / 2 - 1, f.w, f.h / 2 + 1), 0);
}

TEST_F(DebugDraw, LineTakesTheCurrentMatrixAsItsWorld) {
  RACER_REQUIRE_GL();
  ClearBlack();
  mxTranslate(0, 0.5f, 0);
  _D3DVECTOR3 a = {-0.5f, 0, 0}, b = {0.5f, 0, 0};
  draw_line(&a, &b, kRed);
  const Frame f = ReadFrame();
  // The same probe at the untranslated height must stay dark, which shows that the line moved and
  // was not drawn twice.
  EXPECT_TRUE(RedNear(f, 0, 0.5f));
  EXPECT_FALSE(RedNear(f, 0, 0));
}

TEST_F(DebugDraw, WireCubeLightsTheMidpointsOfItsTwelveEdges) {
  RACER_REQUIRE_GL();
  ClearBlack();
  mxScale(0.8f, 0.8f, 0.8f);
  mxRotateX(0.5f);
  mxRotateY(0.7f);
  utiDrawWireCube(kRed);
  const Frame f = ReadFrame();
  for (const auto& e : cube_line_list) {
    const _D3DVECTOR3& a = cube_vertex_list[e[0]];
    const _D3DVECTOR3& b = cube_vertex_list[e[1]];
    const _D3DVECTOR3 mid = {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
    _D3DVECTOR3 p;
    // The matrix used for drawing is still current, and with identity view and projection the
    // transformed x and y are already device coordinates.
    mxCalcPoint(&p, &mid);
    EXPECT_TRUE(RedNear(f, p.x, p.y)) << "edge " << e[0] << "-" << e[1];
  }
}

// A cone looked at down its axis: rings are polygons about the centre, apex lines are spokes.
class DebugCone : public DebugDraw {
 protected:
  // Device point at radius r (in ring units) and angle a, measured as the cone's first point:
  // straight down the screen, turning counter-clockwise.
  static void Polar(float r, float a, float* x, float* y) {
    *x = r * std::sin(a);
    *y = -r * std::cos(a);
  }
  static bool LitAt(const Frame& f, float r, float a) {
    float x, y;
    Polar(r, a, &x, &y);
    return RedNear(f, x, y);
  }
  // Opening angle whose ring at length 0.8 has radius 0.8.
  static float Angle() { return 2 * std::atan(1.0f); }
};

constexpr float kStep = static_cast<float>(M_PI / 8);

TEST_F(DebugCone, SixteenDivisionsAndTwoRingsCloseBothRingsWithSixteenSpokes) {
  RACER_REQUIRE_GL();
  ClearBlack();
  utiDrawWireCone(Angle(), 0.8f, 16, 2, kRed);
  const Frame f = ReadFrame();
  // A chord's midpoint lies at radius times cos(11.25 degrees), about 0.981, so the outer ring is
  // probed at about 0.785 and not at 0.8.
  const float mid = std::cos(kStep / 2);  // edge midpoints lie this far in
  for (int k = 0; k < 16; ++k) {
    const float a = k * kStep;
    EXPECT_TRUE(LitAt(f, 0.4f * mid, a + kStep / 2)) << "inner ring edge " << k;
    EXPECT_TRUE(LitAt(f, 0.8f * mid, a + kStep / 2)) << "outer ring edge " << k;
    // Radius 0.6 lies between the rings at 0.4 and 0.8, so only a spoke can light it. Half a step
    // to the side is dark for the same reason.
    EXPECT_TRUE(LitAt(f, 0.6f, a)) << "spoke " << k;
    EXPECT_FALSE(LitAt(f, 0.6f, a + kStep / 2)) << "between spokes " << k;
  }
}

TEST_F(DebugCone, EightDivisionsDrawHalfARing) {
  RACER_REQUIRE_GL();
  ClearBlack();
  utiDrawWireCone(Angle(), 0.8f, 8, 1, kRed);
  const Frame f = ReadFrame();
  const float mid = std::cos(kStep / 2);
  for (int k = 0; k < 8; ++k) {
    EXPECT_TRUE(LitAt(f, 0.8f * mid, k * kStep + kStep / 2)) << "edge " << k;
    // The angular step stays at a sixteenth of a turn whatever the division count, so eight edges
    // end straight up. Adding 8 steps probes the opposite half, which must be dark.
    EXPECT_FALSE(LitAt(f, 0.8f * mid, (k + 8) * kStep + kStep / 2)) << "other half " << k;
    // Probing from k + 1 includes the spoke at the far end of the half ring, at step 8.
    EXPECT_TRUE(LitAt(f, 0.5f, (k + 1) * kStep)) << "spoke " << k;
  }
}

TEST_F(DebugCone, RingCountOfZeroOrLessDrawsOneRingAndNoDivisionsNothing) {
  RACER_REQUIRE_GL();
  const float mid = std::cos(kStep / 2);
  for (long rings : {0L, -3L}) {
    ClearBlack();
    utiDrawWireCone(Angle(), 0.8f, 16, rings, kRed);
    const Frame f = ReadFrame();
    EXPECT_TRUE(LitAt(f, 0.8f * mid, kStep / 2)) << rings;
    // The probe sits midway between two spokes, so light there could only come from an inner ring.
    EXPECT_FALSE(LitAt(f, 0.4f * mid, kStep / 2)) << rings;
  }
  for (long divisions : {0L, -1L}) {
    ClearBlack();
    utiDrawWireCone(Angle(), 0.8f, divisions, 2, kRed);
    EXPECT_EQ(Lit(ReadFrame()), 0) << divisions;
  }
}

TEST_F(DebugDraw, StripNeedsTwoPointsAndDrawsOneSegmentForTwo) {
  RACER_REQUIRE_GL();
  _D3DVECTOR3 p[3] = {{-0.5f, 0.25f, 0}, {0.5f, 0.25f, 0}, {0.5f, -0.5f, 0}};
  ClearBlack();
  draw_lines(p, 1, kRed);
  draw_lines(p, 0, kRed);
  draw_lines(nullptr, 3, kRed);
  EXPECT_EQ(Lit(ReadFrame()), 0);
  // No clear is needed first, as the frame was just shown to be black.
  draw_lines(p, 2, kRed);
  Frame f = ReadFrame();
  EXPECT_TRUE(RedNear(f, 0, 0.25f));
  // This point lies on the second segment, from (0.5, 0.25) to (0.5, -0.5), so it lights only when
  // the third point is used.
  EXPECT_FALSE(RedNear(f, 0.5f, -0.25f));
  ClearBlack();
  draw_lines(p, 3, kRed);
  f = ReadFrame();
  EXPECT_TRUE(RedNear(f, 0.5f, -0.25f));
}

TEST_F(DebugDraw, VertexArrayDrawsTheColourAskedFor) {
  RACER_REQUIRE_GL();
  _D3DVECTOR3 tri[3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}};
  const struct {
    D3DCOLOR color;
    uint8_t r, g, b;
  } cases[] = {{0xFFFF0000, 255, 0, 0}, {0xFF00FF00, 0, 255, 0}, {0xFF0000FF, 0, 0, 255}, {0xFF123456, 0x12, 0x34, 0x56}};
  for (const auto& c : cases) {
    ClearBlack();
    draw_vertex_array(tri, 3, c.color, D3DPT_TRIANGLELIST);
    const Frame f = ReadFrame();
    // The screen centre is inside the triangle, which spans x from -0.25 to 0.25 at y = 0.
    const uint8_t* p = f.At(kScreenWidth / 2, kScreenHeight / 2);
    EXPECT_EQ(p[0], c.r) << std::hex << c.color;
    EXPECT_EQ(p[1], c.g) << std::hex << c.color;
    EXPECT_EQ(p[2], c.b) << std::hex << c.color;
  }
  ClearBlack();
  draw_vertex_array(tri, 0, kRed, D3DPT_TRIANGLELIST);
  draw_vertex_array(tri, -2, kRed, D3DPT_TRIANGLELIST);
  draw_vertex_array(nullptr, 3, kRed, D3DPT_TRIANGLELIST);
  EXPECT_EQ(Lit(ReadFrame()), 0);
}

TEST_F(DebugDraw, VertexArrayGivesItsTemporaryBlockBack) {
  RACER_REQUIRE_GL();
  _D3DVECTOR3 tri[3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}};
  // A block that was not released would leave less free space than was measured here.
  const uint32_t before = hmmMaxFreeSize(HMM_TEMP);
  draw_vertex_array(tri, 3, kRed, D3DPT_LINELOOP);
  EXPECT_EQ(hmmMaxFreeSize(HMM_TEMP), before);
  // More than the temporary heap holds: nothing is drawn and nothing breaks.
  ClearBlack();
  // The count times 20 always exceeds the free size: 100 bytes free would give 6 points, or 120
  // bytes. All points sit at the screen centre, where a draw would be seen.
  std::vector<_D3DVECTOR3> many(before / 20 + 1, _D3DVECTOR3{0, 0, 0});
  draw_vertex_array(many.data(), static_cast<long>(many.size()), kRed, D3DPT_POINTLIST);
  EXPECT_EQ(Lit(ReadFrame()), 0);
}

TEST_F(DebugDraw, BackRectFillsTheWindowBarBlended) {
  RACER_REQUIRE_GL();
  ClearBlack();
  // The bar starts one cell past the given column and row, is one row taller than the window's 2,
  // and reaches 3 pixels further on each side.
  TAGwins_wp wp = {2, 3, 10, 2};
  draw_back_rect(&wp, 9, 15);
  // x from 3 x 9 - 3 = 24, 96 wide; y from 4 x 15 - 3 = 57, 3 x 15 + 6 = 51 high.
  const Frame f = ReadFrame();
  EXPECT_EQ(LitOutside(f, 24, 57, 120, 108), 0);
  int wrong = 0;
  for (int y = 57; y < 108; ++y)
    for (int x = 24; x < 120; ++x) {
      const uint8_t* p = f.At(x, y);
      if (p[0] != 0 || p[1] != 0 || std::abs(p[2] - 96) > 2) ++wrong;  // 0x80 blue at 0xC0 over black
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(DebugDraw, DrawingHandsBackStatesAndTheStackDepth) {
  RACER_REQUIRE_GL();
  // Blending, lighting, alpha test, depth mask and matrix mode are set away from the GL defaults,
  // so a function that resets them instead of restoring them is caught.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_LIGHTING);
  glDepthMask(GL_FALSE);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.25f);
  glMatrixMode(GL_TEXTURE);
  const int depth = info_stack.depth;
  GLint src = 0, mode = 0;
  GLfloat ref = 0;
  _D3DVECTOR3 a = {-1, 0, 0}, b = {1, 0, 0};
  TAGwins_wp wp = {0, 0, 4, 1};
  draw_line(&a, &b, kRed);
  utiDrawWireCube(kRed);
  utiDrawWireCone(1, 1, 16, 2, kRed);
  draw_back_rect(&wp, 9, 15);
  draw_vertex_array(&a, 1, kRed, D3DPT_POINTLIST);
  EXPECT_EQ(info_stack.depth, depth);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  // Starts as GL_TRUE so that the check cannot pass unless the query really writes GL_FALSE.
  GLboolean mask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  EXPECT_FALSE(mask);
  glGetIntegerv(GL_BLEND_SRC, &src);
  EXPECT_EQ(src, GL_ONE);
  glGetFloatv(GL_ALPHA_TEST_REF, &ref);
  EXPECT_FLOAT_EQ(ref, 0.25f);
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_TEXTURE);
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glDisable(GL_ALPHA_TEST);
  glDepthMask(GL_TRUE);
  glMatrixMode(GL_MODELVIEW);
}

TEST(DebugCounters, SetStartsAFreshCountAndEachAddIsOneDrawCall) {
  // The counters outlive a single test, so the count starts from a known value.
  debug_setPrimitiveCount(0);
  debug_addPrimitiveCount(5);
  debug_addPrimitiveCount(5);
  EXPECT_EQ(debug_getPrimitiveCount(), 10u);
  EXPECT_EQ(debug_getDrawCount(), 2u);
  // Setting replaces the primitive total with 7 and also returns the draw count from 2 to 0.
  debug_setPrimitiveCount(7);
  EXPECT_EQ(debug_getPrimitiveCount(), 7u);
  EXPECT_EQ(debug_getDrawCount(), 0u);
}

TEST(DebugMeshes, SlotsStayEmptyAndDrawingAnyKindDoesNothing) {
  EXPECT_EQ(debug_init(), 1);
  for (ID3DXMesh* m : pMeshs) EXPECT_EQ(m, nullptr);
  // With all slots null, the test asks only that each call returns, for negative and large kinds
  // as well.
  for (int kind : {-1, 0, 6, 7, 100}) draw_debug_mesh(kind, 0xFFFFFFFF);
  EXPECT_EQ(release_debug_meshs(), 1);
  EXPECT_EQ(get_cpu_time(), 0.0f);
}

}  // namespace
