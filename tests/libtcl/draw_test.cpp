// Drawing interface: text services, the current drawing object, locators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libtcl/tcl.h"
#include "testsupport/tcl_grid.h"

namespace {

using testsupport::TclGrid;

// Centring halves the grid and the text: 53 columns with 15 characters give 26 - 7 = 19. Vertical
// mode measures against the 24 rows instead, RIGHT treats the column as the end just past the text
// (10 - 4 = 6), and MAX behaves like LEFT.
TEST(TclDraw, TextLocatorAlignsOnTheWholeGrid) {
  struct Case {
    int32_t cols, rows, vertical;
    TCL_TEXT_ALIGN align;
    int32_t column;
    const char* text;
    int32_t want;
  } cases[] = {
      {53, 24, 0, TCL_TEXT_ALIGN_SCREEN_CENTER, 0, "123456789012345", 19},
      {71, 24, 0, TCL_TEXT_ALIGN_SCREEN_CENTER, 0, "123456789012345", 28},
      {71, 24, 0, TCL_TEXT_ALIGN_CENTER, 40, "123456789012345", 28},  // column ignored
      {53, 24, 1, TCL_TEXT_ALIGN_CENTER, 0, "1234", 10},              // 24 / 2 - 2
      {53, 24, 0, TCL_TEXT_ALIGN_RIGHT, 10, "ABCD", 6},
      {53, 24, 0, TCL_TEXT_ALIGN_LEFT, 7, "ABCD", 7},
      {53, 24, 0, TCL_TEXT_ALIGN_MAX, 7, "ABCD", 7},
      {53, 24, 0, TCL_TEXT_ALIGN_CENTER, 3, "", 26},
  };
  for (const Case& c : cases) {
    TclGrid grid(c.cols, c.rows);
    grid.SetVertical(c.vertical);
    const TCL_LOCATOR at = grid.GetTextLocator(TCL_LOCATOR(c.column, 5), c.text, c.align);
    EXPECT_EQ(at.m_PosX, c.want) << c.text << " align " << c.align << " cols " << c.cols;
    EXPECT_EQ(at.m_PosY, 5);
  }
}

// Each tab toggles a stretch and is itself dropped. While blinking, characters inside a stretch
// become spaces, so the width holds; an unclosed stretch runs to the end of the caption.
TEST(TclDraw, TextStringBlanksTabStretchesOnlyWhileBlinking) {
  struct Case {
    const char* caption;
    const char* off;
    const char* on;
  } cases[] = {
      {"A\tB\tC", "ABC", "A C"},
      {"\tCLEARED\t", "CLEARED", "       "},
      {"AB\tCD", "ABCD", "AB  "},
      {"\t\t", "", ""},
      {"", "", ""},
  };
  TclGrid grid;
  for (const Case& c : cases) {
    // Dropping tabs never lengthens the text, so caption length plus a terminator is enough. The
    // 'x' fill keeps a zeroed buffer from hiding a missing terminator.
    std::vector<char> out(std::string(c.caption).size() + 1, 'x');
    grid.SetBlink(0);
    grid.GetTextString(out.data(), c.caption);
    EXPECT_STREQ(out.data(), c.off) << "blink off: " << c.caption;
    grid.SetBlink(1);
    grid.GetTextString(out.data(), c.caption);
    EXPECT_STREQ(out.data(), c.on) << "blink on: " << c.caption;
  }
}

TEST(TclDraw, LastConstructedIsCurrentAndAnyDestructionClearsIt) {
  EXPECT_EQ(TCL_DRAW::m_this, nullptr);
  auto* first = new TclGrid;
  EXPECT_EQ(TCL_DRAW::m_this, first);
  {
    TclGrid second;
    EXPECT_EQ(TCL_DRAW::m_this, &second);
    // The pointer is cleared even though `second` is alive and was the current one.
    delete first;
    EXPECT_EQ(TCL_DRAW::m_this, nullptr);
  }
  EXPECT_EQ(TCL_DRAW::m_this, nullptr);

  // The base sets the 53 x 24 grid and nothing else.
  TCL_DRAW plain;
  EXPECT_EQ(plain.GetCharaScreenX(), 53);
  EXPECT_EQ(plain.GetCharaScreenY(), 24);
  EXPECT_EQ(plain.GetScreenX(), 0);
  EXPECT_EQ(plain.IsVertical(), 0);
}

TEST(TclDraw, MagnificationFollowsTheLongSide) {
  struct Host : TCL_DRAW {
    Host(int32_t x, int32_t y, int32_t v) {
      m_ScreenX = x;
      m_ScreenY = y;
      m_bVertical = v;
    }
  };
  EXPECT_EQ(Host(640, 480, 0).GetScreenMagnification(), 1);
  EXPECT_EQ(Host(1280, 960, 0).GetScreenMagnification(), 2);
  // Fractions are dropped: 800 / 640 is 1.25 and stays 1.
  EXPECT_EQ(Host(800, 480, 0).GetScreenMagnification(), 1);
  // 1440 / 480 gives 3, whereas dividing by 640 would truncate to 2.
  EXPECT_EQ(Host(480, 1440, 1).GetScreenMagnification(), 3);
}

TEST(TclLocator, PlusAndMinusChangeTheLeftHandSide) {
  TCL_LOCATOR a(3, 4);
  const TCL_LOCATOR b(10, 20);
  TCL_LOCATOR& r = a + b;
  EXPECT_EQ(&r, &a);
  EXPECT_EQ(a.m_PosX, 13);
  EXPECT_EQ(a.m_PosY, 24);
  // Chaining works because each step returns `a` itself: 13 - 10 - 10 = -7 and 24 - 20 - 20 = -16.
  a - b - b;
  EXPECT_EQ(a.m_PosX, -7);
  EXPECT_EQ(a.m_PosY, -16);
  // Locate replaces the position, while Move adds to it: (1 + 5, 2 - 1).
  a.Locate(1, 2);
  a.Move(5, -1);
  EXPECT_EQ(a.m_PosX, 6);
  EXPECT_EQ(a.m_PosY, 1);
  EXPECT_EQ(b.m_PosX, 10);
}

}  // namespace
