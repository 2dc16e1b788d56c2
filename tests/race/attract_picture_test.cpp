// The attract screens and the error screen as the player sees them: the boot tree's pictures
// drawn through the scene passes onto the window and read back at their places, each by the
// colour the tree gave it (tests/core/mode_attract_test.cpp does the same for INFO's credit line).
#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "car/car_work.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/dx_matrix.h"
#include "render/scene.h"
#include "render/sysD3DDevice8.h"
#include "tests/race/screen_fixture.h"
#include "testsupport/plcar_xmt_writer.h"

namespace {

class ScreenPicture : public ScreenTest {
 protected:
  void StartDrawing(int32_t country) {
    Start(country);
    InitSceneControl();
    mxInitMatrix();
  }
  void DrawnFrame() {
    draw_ = true;
    Frame();
    glFinish();
    glReadBuffer(GL_BACK);
  }
  // The window as a picture in $RACER_KEEP_PICTURES, when set.
  static void Keep(const std::string& name) {
    const char* keep = std::getenv("RACER_KEEP_PICTURES");
    if (keep && *keep)
      testsupport::WritePPM(std::string(keep) + "/" + name,
                            testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight), kScreenWidth, kScreenHeight);
  }
  // Labels are stored with four bits a channel.
  static uint32_t Stored(uint32_t argb) { return (argb & 0xF0F0F0u) | (argb & 0xF0F0F0u) >> 4; }
  static bool ColourAt(float x, float y, uint32_t argb) {
    const std::vector<uint8_t> p = spritetest::PixelAt(x, y);
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(p[size_t(c)]) - int(argb >> (16 - 8 * c) & 0xFF)) > 24) return false;
    return true;
  }
  static bool MarkAt(float x, float y, uint32_t rgb) {
    const std::vector<uint8_t> p = spritetest::PixelAt(x, y);
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(p[size_t(c)]) - int(rgb >> (16 - 8 * c) & 0xFF)) > 40) return false;
    return true;
  }
  // Each of the points shows the picture's colour.
  static std::string Missing(const std::vector<std::pair<float, float>>& points, uint32_t argb) {
    std::string missing;
    for (const auto& p : points)
      if (!ColourAt(p.first, p.second, Stored(argb)))
        missing += " (" + std::to_string(int(p.first)) + "," + std::to_string(int(p.second)) + ")";
    return missing;
  }
  // Inner corners of a label animation placed at (x, y) at `percent` of its 128 x 32 size.
  static std::vector<std::pair<float, float>> LabelCorners(float x, float y, float percent) {
    const float hw = 64 * percent / 100 - 8, hh = 16 * percent / 100 - 6;
    return {{x - hw, y - hh}, {x + hw, y - hh}, {x - hw, y + hh}, {x + hw, y + hh}};
  }
  // Lit pixels (any channel above 160) in a design-screen box.
  static int Lit(float x0, float y0, float x1, float y1) {
    int lit = 0;
    for (float y = y0; y < y1; y += 1)
      for (float x = x0; x < x1; x += 1) {
        const std::vector<uint8_t> p = spritetest::PixelAt(x, y);
        lit += (p[0] > 160 || p[1] > 160 || p[2] > 160) ? 1 : 0;
      }
    return lit;
  }
};

TEST_F(ScreenPicture, TheNoticeOnAFirstBootThenTheLogoThenTheTitle) {
  StartDrawing(0);
  ASSERT_TRUE(RunUntilScreen(MODE_WARNING, 500));
  DrawnFrame();
  // The notice stands at its own size from (-192, -16) and reaches past the design screen's
  // right and lower edges: its colour in every corner of the screen.
  Keep("warning.ppm");
  EXPECT_EQ(Missing({{-70, 4}, {300, 4}, {-70, 230}, {300, 230}, {20, 60}, {710, 4}, {-70, 474}, {710, 474}},
                    testsupport::BootSetColour(19, 0)),
            "");
  draw_ = false;

  ASSERT_TRUE(RunUntilScreen(MODE_INFO, 700));
  DrawnFrame();
  Keep("logo.ppm");
  EXPECT_EQ(Missing(LabelCorners(320, 200, 300), testsupport::BootSetColour(32, 0)), "");
  // The board-id lines are fading in: letters of font 8 on the white screen's clear colour.
  draw_ = false;

  px2_config.CabinetType = 0;  // the plain title set
  ASSERT_TRUE(RunUntilScreen(MODE_TITLE, 1600));
  DrawnFrame();
  Keep("title.ppm");
  EXPECT_EQ(Missing(LabelCorners(320, 200, 300), testsupport::BootSetColour(34, 0)), "");
}

TEST_F(ScreenPicture, ACoinAndTheStartButtonShowTheLoadingPictureWithItsLogo) {
  ASSERT_TRUE(platform::TouchNoFollow(MarkerPath()));
  StartDrawing(0);
  px2_config.CabinetType = 0;  // the plain loading logo
  ASSERT_TRUE(RunUntilScreen(MODE_INFO, 500));
  board_->sw[0][0] = 0x80;  // player 1's start switch held, then the coin that makes the credit
  for (int i = 0; i < 3; ++i) Frame();
  simJvsBoardInsertCoin(board_, 1, 1);
  ASSERT_TRUE(RunUntilMode(MODE_ADVEXIT, 6));
  board_->sw[0][0] = 0;
  DrawnFrame();
  Keep("loading.ppm");
  // The base picture 51:1 and the logo 51:0 over it, where the tree places them.
  EXPECT_EQ(Missing(LabelCorners(320, 260, 400), testsupport::BootSetColour(51, 1)), "");
  EXPECT_EQ(Missing(LabelCorners(320, 100, 200), testsupport::BootSetColour(51, 0)), "");
}

TEST_F(ScreenPicture, WithoutAnIOBoardTheBootEndsOnTheErrorScreenAndStaysThere) {
  io_boards_ = 0;
  testing::internal::CaptureStdout();
  StartDrawing(0);
  bool in_error = RunUntilMode(MODE_ERROR, 500);
  for (int i = 0; i < 100; ++i) Frame();
  DrawnFrame();
  Keep("error.ppm");
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(in_error) << out;
  EXPECT_EQ(GetErrorCode(), 2);
  EXPECT_EQ(GetCurrentMode(), MODE_ERROR);
  // "Error 11:" from column 3 of row 20 (12-pixel cells), the second line below it; nothing left
  // of column 3, nothing of the attract screens.
  // Letters: a few lit pixels a cell, far from a filled box.
  const int first = Lit(36, 240, 36 + 9 * 12, 252), second = Lit(36, 252, 36 + 45 * 12, 264);
  EXPECT_GT(first, 8 * 5) << out;
  EXPECT_LT(first, 9 * 12 * 12 / 2);
  EXPECT_GT(second, 36 * 5);
  EXPECT_LT(second, 45 * 12 * 12 / 2);
  EXPECT_EQ(Lit(-80, 230, 34, 270), 0);
  EXPECT_EQ(Lit(-80, 0, 719, 220), 0);
  EXPECT_EQ(Missing(LabelCorners(320, 200, 300), testsupport::BootSetColour(32, 0)).size() > 0, true);
}

// The versus demo of attract step 4 on a cabinet set for four machines over the sample tree: the
// replay car the camera follows on the road, the loading pictures gone, and over it the versus
// display: a rank row for each of the four replay cars (its rank number and the face).
TEST_F(ScreenPicture, TheVersusDemoShowsTheReplayCarOnTheRoadAndARankRowForEachOfItsFourCars) {
  ASSERT_TRUE(platform::TouchNoFollow(MarkerPath()));
  testsupport::BootTreeOptions tree;
  tree.extra_animation_sets = {62, 63, 64, 65, 66};
  ASSERT_TRUE(testsupport::BuildSampleTree(data_.path()));  // the demos' courses, cars and replays
  StartRenderer(0, tree);
  if (HasFatalFailure()) return;
  mxInitMatrix();
  px2_config.CabinetType = 1;
  px2_config.TotalMachine = 4;
  px2_config.LinkId = 1;
  ASSERT_TRUE(RunUntil([this] { return VisitOf(MODE_ADVERTISE, 4) && CheckEventOpen(EV_ADV) == 2; }, 12000));
  ASSERT_TRUE(RunUntil([] { return GetAdvDemoViewForTest().progress == 22; }, 2000));
  for (int i = 0; i < 4; ++i) ASSERT_EQ(CheckEventOpen(EventID(EV_CAR01 + i)), 2) << i;
  // Some frames into the run: the cars under way, the rows slid in.
  for (int i = 0; i < 60; ++i) Frame();
  DrawnFrame();
  Keep("versus_demo.ppm");
  // Where each car's body stands on the screen, from the camera the frame was drawn with.
  struct Body {
    float x, y;
    bool in_view;
  };
  std::vector<Body> bodies;
  std::string where;
  for (int i = 0; i < 4; ++i) {
    const tagEVWORK_CAR& car = evwork_car[i];
    const _D3DVECTOR3 p = {car.pos[0], car.pos[1] + 0.7f, car.pos[2]};
    _D3DVECTOR3 sp{};
    mxPushLoadMatrix(&evwork_camera.view);
    Calc3D2D(evwork_camera.proj_scale, &p, &sp);
    mxPopMatrix();
    const float x = sp.x + 320.0f, y = 240.0f - sp.y;
    const bool in_view = DispMarkerCheck(&evwork_camera, &car) != 0 && x > -70 && x < 710 && y > 10 && y < 470;
    bodies.push_back({x, y, in_view});
    where += " car " + std::to_string(i) + " (" + std::to_string(int(x)) + "," + std::to_string(int(y)) + ")" +
             (in_view ? "" : " out of view");
  }
  // The loading screen's base picture no longer stands over the running demo.
  EXPECT_FALSE(ColourAt(320, 260, Stored(testsupport::BootSetColour(51, 1))));
  // The rows, one for each car by its rank.
  std::vector<int32_t> ranks;
  for (int i = 0; i < 4; ++i) {
    const tagEVWORK_CAR& car = evwork_car[i];
    const int32_t rank = GetVsDemoRank(int32_t(car.node));
    ranks.push_back(rank);
    ASSERT_GE(rank, 0);
    ASSERT_LE(rank, 3);
    const float y = 60.0f * float(rank) + 68.0f;
    EXPECT_TRUE(MarkAt(548, y, testsupport::BootMarkColour(45, i == 0 ? 105 : 104))) << "rank number of car " << i;
    EXPECT_TRUE(MarkAt(588, y, testsupport::BootMarkColour(45, 102))) << "face of car " << i;
  }
  std::sort(ranks.begin(), ranks.end());
  EXPECT_EQ(ranks, (std::vector<int32_t>{0, 1, 2, 3}));
  // The replay car the camera follows stands on the road in front of it, its lamps (parts in
  // colours of their own) lit round its body's place.
  ASSERT_TRUE(bodies[0].in_view) << where;
  int lamp_pixels = 0;
  for (testsupport::PlCarPart part : {testsupport::kPlCarRearOff, testsupport::kPlCarRearTail,
                                      testsupport::kPlCarRearBrake, testsupport::kPlCarRearFlash}) {
    const testsupport::PlCarRgb c = testsupport::PlCarPartColour(part);
    const uint32_t rgb = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    for (float y = bodies[0].y - 40.0f; y < bodies[0].y + 140.0f && y < 479.0f; y += 2.0f)
      for (float x = bodies[0].x - 100.0f; x < bodies[0].x + 100.0f; x += 2.0f) lamp_pixels += MarkAt(x, y, rgb) ? 1 : 0;
  }
  EXPECT_GT(lamp_pixels, 40) << where;
}

}  // namespace
