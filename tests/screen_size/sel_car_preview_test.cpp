// The car step's preview on the screen of every build: passes 2 to 6 draw into the step's own
// target of the screen's size, and its one sprite of 800 x 480 units of the sprite layer shows
// that whole target over the whole screen (the sprite layer's units are the same in every build).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/build_settings.h"
#include "core/event.h"
#include "platform/gl/nvgl.h"
#include "render/scene.h"
#include "select/sel_car.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/scene_host.h"

using namespace testsupport;

namespace {

constexpr int kBox = 24;  // target pixels of each marked patch

// Marks the target's four corners and its centre, each in a colour of its own.
void MarkTarget(void*) {
  const int w = kScreenWidth, h = kScreenHeight;
  const struct {
    int x, y;
    float r, g, b;
  } patches[] = {{0, 0, 1, 0, 0},
                 {w - kBox, 0, 0, 1, 0},
                 {0, h - kBox, 0, 0, 1},
                 {w - kBox, h - kBox, 1, 1, 0},
                 {w / 2 - kBox / 2, h / 2 - kBox / 2, 1, 0, 1}};
  glEnable(GL_SCISSOR_TEST);
  for (const auto& p : patches) {
    glScissor(p.x, p.y, kBox, kBox);
    glClearColor(p.r, p.g, p.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
}

TEST(SelCarPreviewScreen, TheWholeTargetCoversTheWholeScreen) {
  RACER_REQUIRE_GL();
  testsupport::ResetGameForTest();
  SceneHost host;
  ASSERT_TRUE(host.Start()) << host.why();
  std::memset(&evwork_sel, 0, sizeof evwork_sel);
  evwork_sel.shortcut_allowed = 1;
  Sel_Car_Init(&evwork_sel);
  ASSERT_NE(sel_CarPreviewColour(), 0u);
  // The step's own filter waits for the selection; here the sprite is queued every frame.
  SetSceneFilterFunc(64, sel_CarPutPreview);
  host.RunTask(100, {nullptr, nullptr, MarkTarget, nullptr, nullptr}, 1u << 6);
  host.RunFrames(2);
  const std::string pic = host.SavePicture("sel_car_preview.ppm");
  const int w = kScreenWidth, h = kScreenHeight, m = kBox / 2;
  const struct {
    const char* what;
    int x, y;
    int r, g, b;
  } at[] = {{"bottom left", m, m, 255, 0, 0},
            {"bottom right", w - m, m, 0, 255, 0},
            {"top left", m, h - m, 0, 0, 255},
            {"top right", w - m, h - m, 255, 255, 0},
            {"centre", w / 2, h / 2, 255, 0, 255}};
  for (const auto& a : at) {
    const Rgb p = host.Pixel(a.x, a.y);
    EXPECT_TRUE(std::abs(p.r - a.r) < 40 && std::abs(p.g - a.g) < 40 && std::abs(p.b - a.b) < 40)
        << a.what << " at " << a.x << "," << a.y << ": " << p.r << " " << p.g << " " << p.b << " (" << pic << ")";
  }
  Sel_Car_Dest(&evwork_sel);
  EXPECT_EQ(GetSceneManage(6)->filter, nullptr);
  host.Stop();
  testsupport::ResetGameForTest();
}

}  // namespace
