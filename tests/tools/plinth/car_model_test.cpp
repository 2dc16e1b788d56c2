// The viewer's car assembly: the car-model table, and the fixture car drawn by drawCarModel(0)
// seen from above (the boxes' top faces, drawn in the transparent pass, at each part's place) and
// from the side (the steering wheel's sides, drawn in the opaque pass, leaning by 21 degrees).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/memory.h"
#include "platform/gl/nvgl.h"
#include "testsupport/gl_env.h"
#include "testsupport/plinth_xmt_writer.h"
#include "tests/tools/plinth/viewer_set.h"
#include "tools/plinth/car_model.h"
#include "tools/plinth/xmt_draw.h"

namespace {

using namespace testsupport;
using plinth::CarModel;
using plinth::kNoPart;

constexpr uint32_t kBackground = 0x336699;

TEST(ViewerCarTable, SetOneRowAndTheSampleRows) {
  for (int k : {5, 11, 12}) EXPECT_EQ(plinth::model_table[k], nullptr) << k;
  const CarModel& c = *plinth::model_table[0];
  EXPECT_EQ(c.body, 0x10000u);
  EXPECT_EQ(c.cockpit, 0x10010u);
  EXPECT_EQ(c.shadowU, 0x1001Bu);
  EXPECT_EQ(c.door[0].door, 0x10011u);
  EXPECT_FLOAT_EQ(c.door[0].pos.x, -0.826f);
  EXPECT_FLOAT_EQ(c.door[0].pos.z, -0.842f);
  EXPECT_EQ(c.door[1].door, 0x10012u);
  EXPECT_FLOAT_EQ(c.door[1].pos.x, 0.826f);
  EXPECT_EQ(c.steering.wheel, 0x10016u);
  EXPECT_FLOAT_EQ(c.steering.xang, -0.3665192f);
  EXPECT_FLOAT_EQ(c.steering.pos.y, 0.627f);
  EXPECT_EQ(c.shift.lever, 0x10015u);
  EXPECT_FLOAT_EQ(c.shift.pos.z, -0.391f);
  EXPECT_EQ(c.lamp.head, 0x10014u);
  EXPECT_EQ(c.lamp.retractable, kNoPart);
  EXPECT_EQ(c.lamp.brake[0], 0x1000Du);
  EXPECT_EQ(c.lamp.brake[2], 0x1000Fu);
  const uint32_t tires[4] = {0x10017, 0x10018, 0x10019, 0x1001A};
  const float zang[4] = {0, 0, -0.02094395f, 0.02094395f};
  for (int w = 0; w < 4; ++w) {
    EXPECT_EQ(c.wheel[w].tire, tires[w]);
    EXPECT_EQ(c.wheel[w].brake_caliper, 0x10001u + w);
    EXPECT_EQ(c.wheel[w].brake_disk[0], 0x10005u + w);
    EXPECT_FLOAT_EQ(c.wheel[w].zang, zang[w]);
  }
  EXPECT_FLOAT_EQ(c.wheel[2].pos.z, 1.38f);
  // The other rows keep the layout under their own set number.
  for (int k = 1; k < plinth::kCarModelNum; ++k) {
    if (!plinth::model_table[k]) continue;
    const CarModel& r = *plinth::model_table[k];
    EXPECT_EQ(r.body >> 16, uint32_t(k + 1)) << k;
    EXPECT_EQ(r.wheel[3].tire, (uint32_t(k + 1) << 16) | 0x1A) << k;
    EXPECT_EQ(r.lamp.retractable, kNoPart) << k;
  }
}

class ViewerCar : public ::testing::Test {
 protected:
  static constexpr int kSide = 480;

  void SetUp() override {
    RACER_REQUIRE_GL();
    hmmInit();
    kept_.reset(new viewertest::KeptGlState);
    plinth::shadeFlag = 0;
    plinth::s_shader_context = nullptr;
    ASSERT_EQ(viewertest::LoadSet(dir_, 1, ViewerCarSet()), 1);
  }
  void TearDown() override {
    nvglRecord(false);
    nvglClearCallLog();
    plinth::FreeObjectData(0);
    kept_.reset();
  }

  // Draws car row 0 under an orthographic view of `half` around (cx, cy) on the screen, the eye at
  // `eye` looking at the origin, and returns the square picture.
  std::vector<uint8_t> Draw(const float eye[3], const float up[3], float cx, float cy, float half,
                            const char* dumpName) {
    glViewport(0, 0, kSide, kSide);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(cx - half, cx + half, cy - half, cy + half, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye[0], eye[1], eye[2], 0, 0, 0, up[0], up[1], up[2]);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.2f, 0.4f, 0.6f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    plinth::drawCarModel(0);
    std::vector<uint8_t> px = ReadPixels(0, 0, kSide, kSide);
    if (const char* dump = std::getenv("RACER_DUMP_DIR"))
      WritePPM(std::string(dump) + "/" + dumpName, px, kSide, kSide);
    cx_ = cx;
    cy_ = cy;
    half_ = half;
    return px;
  }

  // The colour at screen-plane point (sx, sy) of the last view.
  uint32_t At(const std::vector<uint8_t>& px, float sx, float sy) const {
    int x = int((sx - cx_ + half_) / (2 * half_) * kSide);
    int y = int((sy - cy_ + half_) / (2 * half_) * kSide);
    const uint8_t* c = &px[(size_t(y) * kSide + size_t(x)) * 4];
    return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
  }

  TempDir dir_;
  std::unique_ptr<viewertest::KeptGlState> kept_;
  float cx_ = 0, cy_ = 0, half_ = 1;
};

void ExpectColour(uint32_t got, uint32_t want, const std::string& what) {
  for (int shift : {16, 8, 0}) {
    int g = int((got >> shift) & 0xFF), w = int((want >> shift) & 0xFF);
    EXPECT_NEAR(g, w, 2) << what << std::hex << ": got " << got << " want " << want;
  }
}

// From above (screen x = world x, screen y = -world z): every part's top face at its place.
TEST_F(ViewerCar, PartsSitAtTheirPlacesSeenFromAbove) {
  const float eye[3] = {0, 5, 0}, up[3] = {0, 0, -1};
  const std::vector<uint8_t> px = Draw(eye, up, 0, 0, 1.6f, "viewer_car_top.ppm");
  const CarModel& c = *plinth::model_table[0];
  auto at = [&](float x, float z) { return At(px, x, -z); };
  auto colour = [](uint32_t id) { return ViewerCarPartColour(int(id & 0xFFFF)); };

  ExpectColour(at(c.door[0].pos.x, c.door[0].pos.z), colour(c.door[0].door), "door 0");
  ExpectColour(at(c.door[1].pos.x, c.door[1].pos.z), colour(c.door[1].door), "door 1");
  ExpectColour(at(c.shift.pos.x, c.shift.pos.z), colour(c.shift.lever), "shift lever");
  ExpectColour(at(c.steering.pos.x, c.steering.pos.z), colour(c.steering.wheel), "steering wheel");
  // The parts at the origin, as rings from the smallest and highest outwards.
  const uint32_t rings[] = {c.lamp.brake[0], c.lamp.head, c.shadowU, c.cockpit, c.body};
  for (int i = 0; i < 5; ++i)
    ExpectColour(at(0.025f + 0.05f * i, 0), colour(rings[i]), "ring " + std::to_string(i));
  for (int w = 0; w < 4; ++w) {
    const plinth::WheelModel& wh = c.wheel[w];
    const std::string name = "wheel " + std::to_string(w);
    ExpectColour(at(wh.pos.x, wh.pos.z), colour(wh.brake_disk[0]), name + " disk");
    ExpectColour(at(wh.pos.x + 0.048f, wh.pos.z), colour(wh.brake_caliper), name + " caliper");
    ExpectColour(at(wh.pos.x + 0.083f, wh.pos.z), colour(wh.tire), name + " tire");
    ExpectColour(at(wh.pos.x + 0.15f, wh.pos.z), kBackground, name + " outside");
  }
  // No retractable lamp: its place stays empty.
  ExpectColour(at(c.lamp.pos.x, c.lamp.pos.z), kBackground, "retractable lamp");
  ExpectColour(at(1.4f, 0.5f), kBackground, "beside the car");
}

// From the left (screen x = world z, screen y = world y), zoomed on the steering wheel: the plate
// leans back at its top by 21 degrees about x.
TEST_F(ViewerCar, SteeringWheelLeansBy21Degrees) {
  const CarModel& c = *plinth::model_table[0];
  const float eye[3] = {-5, 0, 0}, up[3] = {0, 1, 0};
  const std::vector<uint8_t> px =
      Draw(eye, up, c.steering.pos.z, c.steering.pos.y, 0.4f, "viewer_car_steering.ppm");
  const uint32_t wheel = ViewerCarPartColour(int(c.steering.wheel & 0xFFFF));
  const float a = 0.12f, s = std::sin(c.steering.xang), k = std::cos(c.steering.xang);
  EXPECT_NEAR(c.steering.xang * 180 / 3.14159265f, -21.0f, 0.01f);
  for (float d : {a, -a}) {
    const float y = c.steering.pos.y + d * k, z = c.steering.pos.z + d * s;
    ExpectColour(At(px, z, y), wheel, "along the leaning plate " + std::to_string(d));
    const float zm = c.steering.pos.z - d * s;
    ExpectColour(At(px, zm, y), kBackground, "mirrored " + std::to_string(d));
  }
}

// Both passes draw every present part once: two tracking calls per part and pass.
TEST_F(ViewerCar, BothPassesDrawEveryPresentPart) {
  nvglClearCallLog();
  nvglRecord(true);
  plinth::drawCarModel(0);
  nvglRecord(false);
  // Doors 2, rear shadow, body, cockpit, steering wheel, shift lever, head and brake lamp 9, four
  // wheels of three parts 12: 21 parts.
  int tracking = 0;
  for (const std::string& l : nvglCallLog()) tracking += l.rfind("glTrackMatrixNV(", 0) == 0;
  EXPECT_EQ(tracking, 2 * 21 * 2);

  for (int kind : {5, 11, 12, 13, -1}) {
    nvglClearCallLog();
    nvglRecord(true);
    plinth::drawCarModel(kind);
    nvglRecord(false);
    EXPECT_TRUE(nvglCallLog().empty()) << kind;
  }
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
}

}  // namespace
