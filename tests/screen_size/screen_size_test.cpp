// Each screen-size build carries its own game-mode string, product code and serial devices, and the
// headless server can enter that game mode.
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "core/build_settings.h"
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

// Game mode needs a server that can switch modes: the dummy-driver Xorg of scripts/xserver.sh.
TEST(BuildSettings, GameModeClearsToTheStartUpColour) {
  if (!std::getenv("DISPLAY")) {
    if (testsupport::GLRequired()) FAIL() << "no display";
    GTEST_SKIP() << "no display";
  }
  platform::PinGLDriver();
  int argc = 1;
  char name[] = "racer-test";
  char* argv[] = {name, nullptr};
  glutInit(&argc, argv);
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
