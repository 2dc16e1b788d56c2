// DemoDraw and MyDrawText on the headless display: the text screen's offsets, colours, the drop
// shadow, line feeds, the caption option, and the lighting state around a text.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/gl_env.h"
#include "tools/demofw/demofw.h"

namespace {

// A rectangle of pixels, top-left origin (as the text screen), inclusive.
struct Box {
  // The empty box starts inside out: left and top are larger than any pixel position and right and
  // bottom are -1, so the first matching pixel sets all four edges through the min and max calls
  // in Find. A box that met no pixel keeps right at -1.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool Empty() const { return right < 0; }
};

// The GL window resized to w x h for one test, and back afterwards.
class DemoDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    old_w_ = glutGet(GLUT_WINDOW_WIDTH);
    old_h_ = glutGet(GLUT_WINDOW_HEIGHT);
  }
  void TearDown() override {
    // old_w_ is still 0 if SetUp ended before it read the window size, and then there is no size
    // to put back.
    if (old_w_ > 0) Resize(old_w_, old_h_);
    // The GL context outlives a test, so lighting or a light left on here would change the colours
    // the next test looks for.
    glDisable(GL_LIGHTING);
    for (int i = 0; i < 3; ++i) glDisable(GL_LIGHT0 + i);
  }

  void Resize(int w, int h) { testsupport::ResizeGLWindow(w, h); }

  void Clear() {
    // Blue is neither the black of the drop shadow nor a text colour used in these tests, so Find
    // cannot take the background for either.
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // Pixels of colour (r, g, b) within 8 in the top-left 640 x 480, top-left origin (beyond it a
  // freshly resized window may not have its new pixels yet).
  Box Find(uint8_t r, uint8_t g, uint8_t b, int max_x = 640, int max_y = 480) {
    const int w = glutGet(GLUT_WINDOW_WIDTH);
    const int h = glutGet(GLUT_WINDOW_HEIGHT);
    // The text has been drawn but not swapped to the front, so the drawing is finished first and
    // the back buffer is read.
    glFinish();
    glReadBuffer(GL_BACK);
    const std::vector<uint8_t> px = testsupport::ReadPixels(0, 0, w, h);
    Box box;
    // GL rows run from the bottom up, so the top max_y rows are the last ones. In a window 600
    // high with max_y 480, y runs from 120 to 599, and top, counted from the upper edge, from 479
    // down to 0.
    for (int y = std::max(0, h - max_y); y < h; ++y) {
      for (int x = 0; x < std::min(w, max_x); ++x) {
        const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
        if (std::abs(p[0] - r) > 8 || std::abs(p[1] - g) > 8 || std::abs(p[2] - b) > 8) continue;
        const int top = h - 1 - y;
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, top);
        box.bottom = std::max(box.bottom, top);
      }
    }
    return box;
  }

  int old_w_ = 0;
  int old_h_ = 0;
};

TEST_F(DemoDrawTest, InitCentresTheTextScreenInTheWindow) {
  struct Case {
    // Home is half of what the window has beyond 640 x 480: for 800 x 600 that is (800 - 640) / 2
    // = 80 and (600 - 480) / 2 = 60.
    int w, h, home_x, home_y;
  } cases[] = {{640, 480, 0, 0}, {800, 600, 80, 60}};
  for (const Case& c : cases) {
    Resize(c.w, c.h);
    DemoDraw draw;
    ::testing::internal::CaptureStdout();
    draw.Init();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "DemoDraw::Init Home " + std::to_string(c.home_x) + " " +
                       std::to_string(c.home_y) + "\n");
    EXPECT_EQ(draw.GetHomeX(), c.home_x);
    EXPECT_EQ(draw.GetHomeY(), c.home_y);
    EXPECT_EQ(draw.GetCharaSizeX(), 9);
    EXPECT_EQ(draw.GetCharaSizeY(), 20);
    // 640 / 9 gives 71 whole columns and 480 / 20 gives 24 rows. These and the cell positions
    // below are the same in both windows, so they do not include the home offset.
    EXPECT_EQ(draw.GetCharaScreenX(), 71);
    EXPECT_EQ(draw.GetCharaScreenY(), 24);
    EXPECT_EQ(draw.GetTextWidth("ABCD"), 36);
    EXPECT_EQ(draw.CharaPosXToScreenPosX(11), 99);
    EXPECT_EQ(draw.CharaPosYToScreenPosY(2), 40);
  }
}

TEST_F(DemoDrawTest, NothingIsDrawnBeforeInit) {
  Resize(640, 480);
  DemoDraw draw;
  Clear();
  draw.DrawText(100, 100, 0xFFFFFFFFu, "TEXT");
  draw.DrawText(TCL_LOCATOR(5, 5), "TEXT", 0xFFFFFFFFu, TCL_TEXT_ALIGN_LEFT, 0);
  // Both colours are looked for, as a shadow without its text would also be drawing.
  EXPECT_TRUE(Find(255, 255, 255).Empty());
  EXPECT_TRUE(Find(0, 0, 0).Empty());
}

TEST_F(DemoDrawTest, ColoursAndTheDropShadowOnePixelRightAndDown) {
  Resize(640, 480);
  DemoDraw draw;
  draw.Init();
  struct Case {
    // The colour is read as RRGGBBAA here, unlike MyDrawText's AARRGGBB. The last case has an
    // alpha byte of 0 and still has to come out as full red.
    uint32_t color;
    uint8_t r, g, b;
  } cases[] = {{0x808080FFu, 128, 128, 128}, {0xFFFFFFFFu, 255, 255, 255}, {0xFF000000u, 255, 0, 0}};
  for (const Case& c : cases) {
    Clear();
    draw.DrawText(100, 100, c.color, "WWWW");
    const Box text = Find(c.r, c.g, c.b);
    const Box shadow = Find(0, 0, 0);
    ASSERT_FALSE(text.Empty()) << std::hex << c.color;
    ASSERT_FALSE(shadow.Empty()) << std::hex << c.color;
    // Only the right and bottom edges are compared: there the shadow reaches outside the text's
    // own box, so no text pixel can cover it.
    EXPECT_EQ(shadow.right, text.right + 1) << std::hex << c.color;
    EXPECT_EQ(shadow.bottom, text.bottom + 1) << std::hex << c.color;
    EXPECT_GE(text.left, 100);
    EXPECT_LE(text.left, 102);
    EXPECT_LE(text.bottom, 100 + 3);  // the baseline, and the font's descent
    EXPECT_GE(text.bottom, 100 - 1);
  }
}

TEST_F(DemoDrawTest, LineFeedContinuesSixteenPixelsLowerAtTheSameColumn) {
  Resize(640, 480);
  DemoDraw draw;
  draw.Init();
  Clear();
  draw.DrawTextA(50, 50, 0xFFFFFFFFu, "H");
  const Box one = Find(255, 255, 255);
  Clear();
  draw.DrawTextA(50, 50, 0xFFFFFFFFu, "H\nH");
  const Box two = Find(255, 255, 255);
  ASSERT_FALSE(one.Empty());
  // The second H widens the box only downwards. An unchanged left and right edge shows that the
  // line feed went back to column 50 instead of carrying on after the first H.
  EXPECT_EQ(two.left, one.left);
  EXPECT_EQ(two.right, one.right);
  EXPECT_EQ(two.top, one.top);
  EXPECT_EQ(two.bottom, one.bottom + 16);

  Clear();
  MyDrawText(50, 50, "H\nH", 0xFFFFFFFFu);
  const Box mine = Find(255, 255, 255);
  // For MyDrawText only the column and the total height are compared, and the height already
  // contains the 16-pixel line step.
  EXPECT_EQ(mine.left, one.left);
  EXPECT_EQ(mine.bottom - mine.top, two.bottom - two.top);
}

TEST_F(DemoDrawTest, CaptionOptionBitZeroMovesTheCaptionTwoPixelsDown) {
  Resize(640, 480);
  DemoDraw draw;
  draw.Init();
  // Indexed by the option value, so at[1] is the caption with bit 0 set.
  Box at[2];
  for (uint32_t option : {0u, 1u}) {
    Clear();
    draw.DrawText(TCL_LOCATOR(11, 2), "GAME TEST MENU", 0xFFFFFFFFu, TCL_TEXT_ALIGN_LEFT, option);
    at[option] = Find(255, 255, 255);
    ASSERT_FALSE(at[option].Empty());
  }
  EXPECT_GE(at[0].left, 99);  // column 11 of 9-pixel cells, and the glyph's bearing
  EXPECT_LE(at[0].left, 101);
  EXPECT_EQ(at[1].left, at[0].left);
  EXPECT_EQ(at[1].top, at[0].top + 2);
  // Rows are 20 pixels apart.
  Clear();
  draw.DrawText(TCL_LOCATOR(11, 3), "GAME TEST MENU", 0xFFFFFFFFu, TCL_TEXT_ALIGN_LEFT, 0);
  EXPECT_EQ(Find(255, 255, 255).top, at[0].top + 20);
}

TEST_F(DemoDrawTest, OverlongCaptionIsCutToTheBuffer) {
  Resize(640, 480);
  DemoDraw draw;
  draw.Init();
  std::string caption(600, 'X');
  for (size_t i = 0; i < caption.size(); i += 7) caption[i] = '\t';
  // These draws have no expectation on their pixels; the test needs only that they return, with
  // tabs in the text, centred, and in both blink states.
  for (int blink : {0, 1}) {
    draw.SetBlink(blink);
    Clear();
    draw.DrawText(TCL_LOCATOR(0, 5), caption.c_str(), 0xFFFFFFFFu, TCL_TEXT_ALIGN_CENTER, 6);
  }
  Clear();
  draw.DrawText(TCL_LOCATOR(0, 5), caption.c_str(), 0xFFFFFFFFu, TCL_TEXT_ALIGN_LEFT, 0);
  EXPECT_FALSE(Find(255, 255, 255).Empty());
}

TEST_F(DemoDrawTest, MyDrawTextReadsAarrggbbAndLeavesLightingOff) {
  Resize(640, 480);
  struct Case {
    // In the yellow case the order of the bytes matters: read as RRGGBBAA, 0xFFFFFF00 would be
    // white. The last case shows that an alpha of 0 does not hide the text.
    uint32_t color;
    uint8_t r, g, b;
  } cases[] = {{0xFFFF0000u, 255, 0, 0}, {0xFFFFFF00u, 255, 255, 0}, {0x00FFFFFFu, 255, 255, 255}};
  for (const Case& c : cases) {
    Clear();
    // Lighting is switched on first so that the check after the call can see MyDrawText turn it
    // off. DrawText with a locator behaves differently and puts lighting back.
    glEnable(GL_LIGHTING);
    MyDrawText(20, 20, "Press TEST", c.color);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    const Box box = Find(c.r, c.g, c.b);
    ASSERT_FALSE(box.Empty()) << std::hex << c.color;
    EXPECT_GE(box.left, 20);
    EXPECT_LE(box.left, 22);
    EXPECT_LE(box.bottom, 23);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
  }
}

TEST_F(DemoDrawTest, LightingStateIsKeptAroundAMenuText) {
  Resize(640, 480);
  DemoDraw draw;
  draw.Init();
  // Indexed by light, then by kind in the order of kinds, then by RGBA component. Lights 0 and 2
  // share no colour, so values restored to the wrong light or kind would show.
  const GLfloat colours[3][3][4] = {
      {{0.1f, 0.2f, 0.3f, 1.0f}, {0.4f, 0.5f, 0.6f, 1.0f}, {0.7f, 0.8f, 0.9f, 1.0f}},
      {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
      {{0.9f, 0.1f, 0.2f, 1.0f}, {0.3f, 0.9f, 0.4f, 1.0f}, {0.5f, 0.6f, 0.9f, 1.0f}},
  };
  const GLenum kinds[3] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) glLightfv(GL_LIGHT0 + i, kinds[k], colours[i][k]);

  // Lighting on with lights 0 and 2.
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glDisable(GL_LIGHT1);
  glEnable(GL_LIGHT2);
  Clear();
  draw.DrawText(TCL_LOCATOR(11, 2), "GAME TEST MENU", 0xFFFFFFFFu, TCL_TEXT_ALIGN_LEFT, 0);
  EXPECT_FALSE(Find(255, 255, 255).Empty()) << "text drawn unlit";
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
  // Colours are compared for the two lights that were on during the draw.
  for (int i : {0, 2}) {
    for (int k = 0; k < 3; ++k) {
      GLfloat v[4];
      glGetLightfv(GL_LIGHT0 + i, kinds[k], v);
      for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(v[j], colours[i][k][j]) << i << " " << k;
    }
  }

  // Lighting off: no light is switched.
  glDisable(GL_LIGHTING);
  // All three lights are now enabled while lighting itself is off, so a light switched off by the
  // draw would show below.
  glEnable(GL_LIGHT1);
  draw.DrawText(TCL_LOCATOR(11, 3), "EXIT", 0xFFFFFFFFu, TCL_TEXT_ALIGN_LEFT, 0);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
}

}  // namespace
