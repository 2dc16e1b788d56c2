// The warning notice of a first boot over the sample pictures of the boot tree, at the screen size
// of this build: the frame two seconds (120 frames) into WARNING, drawn through the scene passes
// as the game draws it, shows the notice's colour over the whole screen with its words in the
// middle (testsupport/notice_picture.h). Kept as $RACER_KEEP_PICTURES/notice_WxH.ppm when set.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/build_settings.h"
#include "render/dx_matrix.h"
#include "tests/race/screen_fixture.h"
#include "testsupport/gl_env.h"
#include "testsupport/notice_picture.h"

namespace {

using NoticePicture = ScreenTest;

TEST_F(NoticePicture, TwoSecondsIntoWarningTheNoticeCoversTheScreenWithItsWordsInTheMiddle) {
  Start(0);
  InitSceneControl();
  mxInitMatrix();
  // WARNING began in the last frame run: 119 more, then the one drawn.
  ASSERT_TRUE(RunUntilMode(MODE_WARNING, 500));
  for (int i = 1; i < 120; ++i) Frame();
  draw_ = true;
  Frame();
  glFinish();
  glReadBuffer(GL_BACK);
  const std::vector<uint8_t> rgba = testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight);
  ASSERT_EQ(GetCurrentMode(), MODE_WARNING);
  const std::string size = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight);
  if (const char* keep = std::getenv("RACER_KEEP_PICTURES"); keep && *keep)
    testsupport::WritePPM(std::string(keep) + "/notice_" + size + ".ppm", rgba, kScreenWidth, kScreenHeight);
  // The window's rows come bottom row first.
  testsupport::PpmImage pic;
  pic.w = kScreenWidth;
  pic.h = kScreenHeight;
  for (int y = kScreenHeight - 1; y >= 0; --y)
    for (int x = 0; x < kScreenWidth; ++x)
      for (int c = 0; c < 3; ++c) pic.rgb.push_back(rgba[(size_t(y) * size_t(kScreenWidth) + size_t(x)) * 4 + size_t(c)]);
  EXPECT_EQ(testsupport::NoticePictureFault(pic), "") << size;
}

}  // namespace
