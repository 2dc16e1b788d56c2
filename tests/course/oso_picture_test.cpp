// Course objects on the screen (testsupport/scene_host over the headless server): a flag, a pylon,
// a billboard and a standing dynamic object opened from a table and drawn through the scene
// passes, seen from two camera positions. Each stands where its record puts it, and the billboard
// turns to face the camera in both pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/event.h"
#include "core/file_load.h"
#include "course/course.h"
#include "course/oso.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/oso_writer.h"
#include "testsupport/scene_host.h"

using namespace testsupport;

namespace {

void ManagerCtrl(void*) { OsoManage(); }

bool Orange(const Rgb& c) { return c.r > 200 && c.g > 70 && c.g < 170 && c.b < 80; }
bool Red(const Rgb& c) { return c.r > 180 && c.g < 80 && c.b < 80; }
bool Yellow(const Rgb& c) { return c.r > 200 && c.g > 180 && c.b < 80; }
// The billboard's colour added to the background.
bool LightBlue(const Rgb& c) { return c.g > 200 && c.b > 200; }

std::string Str(const Rgb& c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

class OsoPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    ASSERT_TRUE(host_.Start()) << host_.why();
    started_ = true;
    // Heights away from 0 and 1000, so that the pylon keeps its record's height.
    std::vector<OsoRecordDesc> rows = {FlagRecord(-4, 0, -22), PylonRecord(-3, 0.5f, -10), BillboardRecord(0, 2, -16),
                                       DynamicRecord(4, 3, -24, 0)};
    host_.dir().Write("data/pic_objects.gz", SizedGzip(OsoTableBytes(rows)));
    InitOsoManage();
    InitLoadOsoTable(0);
    InitLoadOsoDynamics(0);
    for (int i = 0; i < 2000 && LoadOsoTable("pic_objects.gz", 0); ++i) FileLoad_Ctrl(nullptr);
    ASSERT_EQ(GetOsoTableRecordCount(0), 4);
    EventOpenOso(0);
    // The manager runs where the referee will run it: after the object tasks.
    host_.RunTask(EV_OBSERVER, {nullptr, ManagerCtrl, nullptr, nullptr, nullptr}, 0);
  }
  void TearDown() override {
    if (!started_) return;
    FreeOsoTable(0);
    host_.RunFrames(1);
    host_.Stop();
  }
  Rgb At(const _D3DVECTOR3& p) {
    int x = 0, y = 0;
    EXPECT_TRUE(host_.Project(p, &x, &y));
    return host_.Pixel(x, y);
  }

  SceneHost host_;
  bool started_ = false;
};

TEST_F(OsoPicture, ObjectsStandAtTheirRecordsAndTheBillboardFacesTheCameraFromTwoPlaces) {
  host_.PlaceCamera({0, 3, 12}, {0, 1, -10}, 50);
  host_.RunFrames(3);
  host_.SavePicture("oso_front.ppm");
  const Rgb pylon = At({-3, 0.8f + 0.5f, -10}), flag = At({-3.55f, 3.8f, -22}), board = At({0, 2, -16}),
            sign = At({4, 3, -24});
  EXPECT_TRUE(Orange(pylon)) << Str(pylon);
  EXPECT_TRUE(Red(flag)) << Str(flag);
  EXPECT_TRUE(LightBlue(board)) << Str(board);
  EXPECT_TRUE(LightBlue(At({1.0f, 2, -16}))) << "a unit right of its centre";
  EXPECT_TRUE(Yellow(sign)) << Str(sign);
  // Beside the billboard only the background.
  EXPECT_FALSE(LightBlue(At({2.2f, 2, -16})));

  // From the side: the billboard has turned, so a unit to its side (along z) is still covered.
  host_.PlaceCamera({16, 2.5f, -16}, {0, 2, -16}, 50);
  host_.RunFrames(3);
  host_.SavePicture("oso_side.ppm");
  const Rgb side = At({0, 2, -15});
  EXPECT_TRUE(LightBlue(side)) << Str(side);
  EXPECT_TRUE(LightBlue(At({0, 2, -17})));
  const Rgb pylon2 = At({-3, 1.3f, -10});
  EXPECT_TRUE(Orange(pylon2)) << Str(pylon2);
}

}  // namespace
