// Tyre marks: strips open, join and close as the player's tyres move over the ground kinds, the
// ring queues wrap, a hidden body ends every strip, and on the headless server a strip laid along
// a path leaves a band that fades in at its start and out at its end.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/build_settings.h"
#include "render/particle.h"
#include "tests/render/particle_fixture.h"

using namespace testsupport;

namespace {

constexpr uint32_t kRoad = 1u << 1, kDirt = 1u << 2, kGrass = 1u << 3;

class TireMarks : public ParticleScene {
 protected:
  // Moves tyre 0 to (x, 0, z) on `kind`, requests road marks for it and runs the strip logic.
  void Step(float x, float z, uint32_t kind, bool request = true) {
    host_.MoveTyre(0, {x, 0, z}, kind);
    if (request) tiremark_req_flag |= 1u;
    tire_mark_req();
  }
  static const tEfcVtx& Vtx(int queue, int quad, int corner) { return tiremark_info[queue].vtx[4 * quad + corner]; }
};

TEST_F(TireMarks, QueuesTakeTheirTexturesFromTheEffectsSet) {
  for (int q = 0; q < kTireMarkQueues; ++q) {
    EXPECT_EQ(tiremark_info[q].tex, FxTexture(q)) << q;
    EXPECT_EQ(tiremark_info[q].max, 256);
  }
}

TEST_F(TireMarks, StandingTyreLaysNothingAndKeepsItsStripOpen) {
  Step(5, 0, kRoad);  // far from the record's edge: the strip starts, no quad
  EXPECT_EQ(tire_mark_info[0].drawing, 1);
  EXPECT_EQ(tiremark_info[0].next, 0);
  EXPECT_EQ(tiremark_req_flag, 0u) << "the requests are consumed";
  const float left[3] = {tire_mark_info[0].left[0], tire_mark_info[0].left[1], tire_mark_info[0].left[2]};
  for (int f = 0; f < 3; ++f) Step(5, 0, kRoad);
  EXPECT_EQ(tiremark_info[0].next, 0) << "nothing laid while standing";
  EXPECT_EQ(tire_mark_info[0].drawing, 1);
  Step(5.1f, 0, kRoad);  // 0.1: not yet
  EXPECT_EQ(tiremark_info[0].next, 0);
  Step(5.6f, 0, kRoad);
  ASSERT_EQ(tiremark_info[0].next, 1);
  // The quad joins the strip's old edge (at the far v) and fades in from it.
  EXPECT_FLOAT_EQ(Vtx(0, 0, 3).x, left[0]);
  EXPECT_FLOAT_EQ(Vtx(0, 0, 3).z, left[2]);
  EXPECT_FLOAT_EQ(Vtx(0, 0, 3).y, left[1] + 0.05f);
  EXPECT_EQ(Vtx(0, 0, 3).color[3], 0);
  EXPECT_EQ(Vtx(0, 0, 0).color[3], 127);
  EXPECT_FLOAT_EQ(Vtx(0, 0, 0).x, 5.6f);
  // Moving along x with the normal up, the edge lies across the way, the front tyre's width apart.
  EXPECT_NEAR(std::fabs(Vtx(0, 0, 0).z - Vtx(0, 0, 1).z), 0.245f, 1e-5f);
}

TEST_F(TireMarks, RoadToDirtEndsTheRoadStripThenStartsAndLaysDirt) {
  Step(0.5f, 0, kRoad);
  Step(1.0f, 0, kRoad);
  ASSERT_EQ(tiremark_info[TIRE_MARK_ROAD].next, 1);
  Step(1.5f, 0, kDirt);  // the road strip ends with a fading quad in the road queue
  EXPECT_EQ(tiremark_info[TIRE_MARK_ROAD].next, 2);
  EXPECT_EQ(Vtx(TIRE_MARK_ROAD, 1, 0).color[3], 0);
  EXPECT_EQ(Vtx(TIRE_MARK_ROAD, 1, 3).color[3], 127);
  EXPECT_EQ(tire_mark_info[0].drawing, 0);
  EXPECT_EQ(tire_mark_info[0].queue, TIRE_MARK_DIRT);
  EXPECT_EQ(tiremark_info[TIRE_MARK_DIRT].next, 0);
  Step(2.0f, 0, kDirt, false);  // dirt needs no request: the strip starts
  EXPECT_EQ(tire_mark_info[0].drawing, 1);
  EXPECT_EQ(tiremark_info[TIRE_MARK_DIRT].next, 0);
  Step(2.5f, 0, kDirt, false);
  EXPECT_EQ(tiremark_info[TIRE_MARK_DIRT].next, 1);
  EXPECT_EQ(Vtx(TIRE_MARK_DIRT, 0, 0).color[3], 127);
  EXPECT_EQ(Vtx(TIRE_MARK_DIRT, 0, 3).color[3], 0);
  EXPECT_EQ(tiremark_info[TIRE_MARK_ROAD].next, 2);
}

TEST_F(TireMarks, GroundKindChoosesTheQueueAndWhetherARequestIsNeeded) {
  // After a closing step, three steps on the kind: a road strip starts on the first and lays on
  // the next two; a dirt or grass strip first changes queue, then starts, then lays.
  const struct {
    uint32_t kind;
    bool request;
    int queue;
    int quads;
  } cases[] = {
      {kRoad, true, TIRE_MARK_ROAD, 2},      {kRoad, false, TIRE_MARK_ROAD, 0},   {1u << 10, true, TIRE_MARK_ROAD, 2},
      {1u << 15, false, TIRE_MARK_DIRT, 1},  {kDirt, true, TIRE_MARK_DIRT, 1},    {1u << 31, false, TIRE_MARK_ROAD, 0},
      {kGrass, false, TIRE_MARK_GRASS, 1},   {1u << 4, false, TIRE_MARK_GRASS, 1}, {kRoad | kDirt, false, TIRE_MARK_ROAD, 0},
      {1u << 0, true, TIRE_MARK_ROAD, 0},
  };
  float x = 0;
  for (const auto& c : cases) {
    Step(x += 1, 0, 1u << 0, false);
    const int before = tiremark_info[c.queue].next;
    for (int k = 0; k < 3; ++k) Step(x += 1, 0, c.kind, c.request);
    EXPECT_EQ(tiremark_info[c.queue].next - before, c.quads) << std::hex << c.kind;
    EXPECT_EQ(tire_mark_info[0].queue, c.queue) << std::hex << c.kind;
  }
}

TEST_F(TireMarks, QuadCarriesTheFractionalVAndLiesAboveTheGround) {
  const float a[2][3] = {{2, 1, 0}, {2, 1, 1}}, b[2][3] = {{0, 1, 0}, {0, 1, 1}};
  const float carry = tire_mark_req_sub(a, b, 0.8f, 0.5f, 0.0f, TIRE_MARK_GRASS);
  EXPECT_NEAR(carry, 0.8f, 1e-6f) << "0.8 + 2 x 0.5 = 1.8";
  const tEfcVtx& nl = Vtx(TIRE_MARK_GRASS, 0, 0);
  const tEfcVtx& nr = Vtx(TIRE_MARK_GRASS, 0, 1);
  const tEfcVtx& orr = Vtx(TIRE_MARK_GRASS, 0, 2);
  const tEfcVtx& ol = Vtx(TIRE_MARK_GRASS, 0, 3);
  EXPECT_FLOAT_EQ(nl.y, 1.05f);
  EXPECT_FLOAT_EQ(nl.v, 0.8f);
  EXPECT_FLOAT_EQ(ol.v, 1.8f);
  EXPECT_EQ(nl.u, 0.0f);
  EXPECT_EQ(nr.u, 1.0f);
  EXPECT_EQ(orr.u, 1.0f);
  EXPECT_FLOAT_EQ(orr.z, 1.0f);
  EXPECT_EQ(nr.color[0], 255);
  EXPECT_EQ(nr.color[3], 127);
  EXPECT_EQ(ol.color[3], 0);
}

TEST_F(TireMarks, The257thQuadOverwritesTheFirst) {
  for (int i = 0; i < 257; ++i) {
    tEfcVtx quad[4];
    for (tEfcVtx& v : quad) v.x = float(i);
    tire_mark_set_quere(quad, TIRE_MARK_DIRT);
  }
  EXPECT_EQ(tiremark_info[TIRE_MARK_DIRT].next, 1);
  EXPECT_EQ(Vtx(TIRE_MARK_DIRT, 0, 0).x, 256.0f);
  EXPECT_EQ(Vtx(TIRE_MARK_DIRT, 1, 0).x, 1.0f);
  EXPECT_EQ(Vtx(TIRE_MARK_DIRT, 255, 3).x, 255.0f);
}

TEST_F(TireMarks, HiddenBodyEndsEveryStrip) {
  for (int i = 0; i < 4; ++i) host_.MoveTyre(i, {float(i) * 2 + 1, 0, 0}, kRoad);
  tiremark_req_flag = 0xF;
  tire_mark_req();
  for (int i = 0; i < 4; ++i) host_.MoveTyre(i, {float(i) * 2 + 1, 0, 0.5f}, kRoad);
  tiremark_req_flag = 0xF;
  tire_mark_req();
  ASSERT_EQ(tiremark_info[0].next, 4);
  host_.Car().light_flags = 0x0F;  // lamps on, body hidden
  for (int i = 0; i < 4; ++i) host_.MoveTyre(i, {float(i) * 2 + 1, 0, 1.0f}, i == 3 ? kGrass : kRoad);
  tiremark_req_flag = 0xF;
  tire_mark_req();
  EXPECT_EQ(tiremark_info[0].next, 8) << "each strip ends with a fading quad";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tire_mark_info[i].drawing, 0) << i;
    EXPECT_EQ(Vtx(0, 4 + i, 0).color[3], 0) << i;
  }
  for (int i = 0; i < 4; ++i) host_.MoveTyre(i, {float(i) * 2 + 1, 0, 1.5f}, kRoad);
  tiremark_req_flag = 0xF;
  tire_mark_req();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tire_mark_info[i].drawing, 0) << "none starts again: " << i;
  // The rear tyres are the rear width apart.
  EXPECT_NEAR(std::fabs(Vtx(0, 2, 0).x - Vtx(0, 2, 1).x), 0.335f, 1e-5f);
}

TEST_F(TireMarks, StripLeavesABandThatFadesInAndOut) {
  host_.PlaceCamera({0, 8, 0.01f}, {0, 0, 0}, 60);
  host_.SetTyreWidths(0.4f, 0.4f);
  // From x = -4.5 to x = 4 along z = 0, half a unit a frame (coming from x = -5); then the tyre
  // leaves the road.
  host_.MoveTyre(0, {-5, 0, 0}, kRoad);
  for (float x = -4.5f; x <= 4.01f; x += 0.5f) Step(x, 0, kRoad);
  Step(4.5f, 0, kRoad, false);
  host_.RunFrames(2);
  const std::string pic = host_.SavePicture("tire_marks.ppm");
  // The road texture's grey at alpha 0.5 over the ground, and what a quarter alpha gives.
  const int band = (kGround + 40) / 2, quarter = kGround - (kGround - 40) / 4;
  const struct {
    float x, z;
    int grey;
    const char* what;
  } cases[] = {
      {-4.25f, 0, quarter, "fading in"},   {-2.0f, 0, band, "the band"}, {0.3f, 0, band, "the band"},
      {3.0f, 0, band, "the band"},         {4.25f, 0, quarter, "fading out"},
      {-4.8f, 0, kGround, "before it"},    {0, 0.5f, kGround, "beside it"},
      {4.8f, 0, kGround, "after it"},
  };
  for (const auto& c : cases) {
    int x = 0, y = 0;
    ASSERT_TRUE(host_.Project({c.x, 0, c.z}, &x, &y));
    const Rgb p = host_.Pixel(x, y);
    EXPECT_NEAR(p.r, c.grey, 6) << c.what << " at " << c.x << ": " << Describe(x, y) << " (" << pic << ")";
    EXPECT_NEAR(p.g, p.r, 2) << Describe(x, y);
  }
}

// An effects set of one texture: the road queue has its texture, dirt and grass have none.
class TireMarksOneTexture : public TireMarks {
 protected:
  void SetUp() override {
    XmtModelSet fx = EffectsModelSet();
    fx.textures.resize(1);
    fx.texture_names.resize(1);
    StartWith(fx);
  }
};

TEST_F(TireMarksOneTexture, QueueWithoutItsTextureIsNotDrawn) {
  EXPECT_NE(tiremark_info[TIRE_MARK_ROAD].tex, nullptr);
  EXPECT_EQ(tiremark_info[TIRE_MARK_DIRT].tex, nullptr);
  host_.PlaceCamera({0, 8, 0.01f}, {0, 0, 0}, 60);
  host_.SetTyreWidths(0.8f, 0.8f);
  for (float x = -3.0f; x <= 3.01f; x += 0.5f) Step(x, 0, kDirt, false);
  ASSERT_GT(tiremark_info[TIRE_MARK_DIRT].next, 5);
  testing::internal::CaptureStdout();
  host_.RunFrames(2);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("570001 is not loaded"), std::string::npos) << said;
  const std::string pic = host_.SavePicture("tire_marks_untextured.ppm");
  int x = 0, y = 0;
  ASSERT_TRUE(host_.Project({0, 0, 0}, &x, &y));
  EXPECT_NEAR(host_.Pixel(x, y).r, kGround, 3) << Describe(x, y) << " (" << pic << ")";
}

}  // namespace
