// The glow filter on the screen of every build: white squares near the four corners gain their
// halos where they stand, so the glow image covers the whole screen (the 640x480 build draws it
// in the 800 x 480 space its viewport squeezes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/build_settings.h"
#include "render/glow_filter.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/glow_scene.h"
#include "testsupport/scene_host.h"

using namespace testsupport;

namespace {

TEST(GlowScreen, HalosStandBesideSquaresInEveryCorner) {
  RACER_REQUIRE_GL();
  testsupport::ResetGameForTest();
  SceneHost host;
  ASSERT_TRUE(host.Start()) << host.why();
  GlowScene scene(host);
  ASSERT_TRUE(scene.Load()) << host.why();
  ASSERT_TRUE(GetGlowFilterState().usable);
  const float X = scene.HalfWidthSeen() * 0.8f, Z = scene.HalfHeightSeen() * 0.75f;
  const std::vector<_D3DVECTOR3> squares = {{-X, 0, -Z}, {X, 0, -Z}, {X, 0, Z}, {-X, 0, Z}};
  scene.SetSquares(squares);
  // Beside each square on the side of the screen's centre, just past its edge (half side 1).
  auto beside = [&](const _D3DVECTOR3& c) {
    const _D3DVECTOR3 p = {c.x > 0 ? c.x - 1.3f : c.x + 1.3f, 0, c.z};
    int x = 0, y = 0;
    EXPECT_TRUE(host.Project(p, &x, &y));
    const Rgb px = host.Pixel(x, y);
    return (px.r + px.g + px.b) / 3;
  };
  host.RunFrames(2);
  std::vector<int> off;
  for (const _D3DVECTOR3& c : squares) off.push_back(beside(c));
  scene.StartGlow();
  host.RunFrames(2);
  const std::string pic = host.SavePicture("glow_corners.ppm");
  for (size_t i = 0; i < squares.size(); ++i) {
    int x = 0, y = 0;
    ASSERT_TRUE(host.Project(squares[i], &x, &y));
    EXPECT_GT(host.Pixel(x, y).g, 240) << "square " << i << " at " << x << "," << y << " (" << pic << ")";
    EXPECT_GT(beside(squares[i]), off[i] + 25) << "no halo beside square " << i << " at " << x << "," << y << " ("
                                                << pic << ")";
  }
  host.Stop();
  testsupport::ResetGameForTest();
}

}  // namespace
