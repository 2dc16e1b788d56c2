// Each screen-size build carries its own game-mode string, product code and serial devices, and the
// headless server can enter that game mode.
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/build_settings.h"
#include "debug/debug_font.h"
#include "platform/display.h"
#include "platform/gl_driver.h"
#include "testsupport/gl_env.h"

TEST(BuildSettings, FollowTheScreenSize) {
  EXPECT_EQ(kScreenWidth, EXPECT_W);
  EXPECT_EQ(kScreenHeight, EXPECT_H);
  std::string mode = std::to_string(EXPECT_W) + "x" + std::to_string(EXPECT_H) + ":32@60";
  EXPECT_EQ(std::string(kGameModeString), mode);
  if (EXPECT_W == 800) {
    EXPECT_STREQ(kProductCode, "TWNQ");
    EXPECT_STREQ(kSerialDevice0, "/dev/ttyS0");
    EXPECT_STREQ(kSerialDevice1, "/dev/ttyS1");
  } else {
    EXPECT_STREQ(kProductCode, "TWRR");
    EXPECT_STREQ(kSerialDevice0, "/dev/tts/0");
    EXPECT_STREQ(kSerialDevice1, "/dev/tts/1");
  }
}

// GLUT on the pinned driver, as the programs start it.
void StartGlut() {
  platform::PinGLDriver();
  int argc = 1;
  static char name[] = "racer-test";
  char* argv[] = {name, nullptr};
  glutInit(&argc, argv);
}

// Game mode needs a server that can switch modes: the dummy-driver Xorg of scripts/xserver.sh.
TEST(BuildSettings, GameModeClearsToTheStartUpColour) {
  RACER_REQUIRE_DISPLAY();
  StartGlut();
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutGameModeString(kGameModeString);
  ASSERT_TRUE(glutGameModeGet(GLUT_GAME_MODE_POSSIBLE)) << kGameModeString;
  glutEnterGameMode();
  ASSERT_TRUE(glutGameModeGet(GLUT_GAME_MODE_ACTIVE));
  glutDisplayFunc([] {});
  glutMainLoopEvent();
  EXPECT_EQ(glutGameModeGet(GLUT_GAME_MODE_WIDTH), EXPECT_W);
  EXPECT_EQ(glutGameModeGet(GLUT_GAME_MODE_HEIGHT), EXPECT_H);

  glViewport(0, 0, kScreenWidth, kScreenHeight);
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  glReadBuffer(GL_BACK);
  auto px = testsupport::ReadPixels(kScreenWidth / 2, kScreenHeight / 2, 1, 1);
  EXPECT_NEAR(px[0], 51, 1);
  EXPECT_NEAR(px[1], 102, 1);
  EXPECT_NEAR(px[2], 153, 1);
  glutLeaveGameMode();
}

// The programs' display: on a server whose screen keeps its size the game-mode window is resized
// to the mode's; the first frame, drawn right after, already has the window's own size, however
// late the server's answer would come on a busy machine.
TEST(BuildSettings, TheGameDisplayHasItsOwnSizeBeforeTheFirstFrame) {
  RACER_REQUIRE_DISPLAY();
  StartGlut();
  for (const auto& size : {std::make_pair(kScreenWidth, kScreenHeight), std::make_pair(640, 480)}) {
    const std::string mode = std::to_string(size.first) + "x" + std::to_string(size.second) + ":32@60";
    SCOPED_TRACE(mode);
    ASSERT_TRUE(platform::OpenGameDisplay(mode.c_str(), size.first, size.second, "racer-test"));
    EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), size.first);
    EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), size.second);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], size.first);
    EXPECT_EQ(viewport[3], size.second);
    platform::CloseGameDisplay();
  }
}

// The overlay's projection is the build's own screen: a bar is 9 pixels a character wide in every
// build and covers its text.
TEST(BuildSettings, OverlayBarIsNinePixelsACharacter) {
  RACER_REQUIRE_GL();
  glViewport(0, 0, kScreenWidth, kScreenHeight);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  debug_fontInit();
  debug_fontPrintf(2, 3, 0xFFFF0000, "HELLO");
  debug_fontFlush();
  glFinish();
  const auto px = testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight);
  int outside = 0, inside_black = 0, red = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint8_t* p = &px[(static_cast<size_t>(kScreenHeight - 1 - y) * kScreenWidth + x) * 4];
      const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
      const bool in_bar = x >= 18 && x < 63 && y >= 30 && y < 45;
      if (!in_bar && !black) ++outside;
      if (in_bar && black) ++inside_black;
      if (in_bar && p[0] > 200 && p[1] < 40) ++red;
    }
  EXPECT_EQ(outside, 0) << "bar or text outside columns 18 to 62, rows 30 to 44";
  EXPECT_EQ(inside_black, 0) << "bar narrower than its text";
  EXPECT_GT(red, 20);
}
