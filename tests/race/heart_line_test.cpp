// The quest lines of command -5 on writer-made roads: where the plates stand, how they follow the
// road's frame, their doubles on the other road of a dual-way section, and roads without a usable
// cross-section.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "car/car.h"
#include "car/coli.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/prj_math.h"
#include "course/course.h"
#include "course/testing.h"
#include "heart_fixture.h"
#include "platform/kit/adxf.h"
#include "render/dx_math.h"
#include "testsupport/coli_writer.h"
#include "testsupport/temp_dir.h"

using namespace testsupport;

namespace {

class QuestLines : public HeartFixture {
 protected:
  void SetUp() override {
    HeartFixture::SetUp();
    testsupport::OpenCollisionLoader(dir_.path());
  }
  void TearDown() override {
    SetStageUniqueForTest(nullptr, 0);
    testsupport::CloseCollisionLoader();
    HeartFixture::TearDown();
  }
  void Load(const ColiSetDesc& set) {
    dir_.Write("data/road.bin", ColiSetBytes(set));
    FreeCollision(0);
    InitLoadCollision(0);
    int frames = 0;
    while (LoadCollision("road.bin", 0)) {
      FileLoad_Ctrl(nullptr);
      ASSERT_LT(++frames, 4000);
    }
    ASSERT_EQ(GetCollisionLoadState(0), 3);
  }
  // Command -5 for a quest from `start` to `end`.
  static void Lines(int16_t start, int16_t end) {
    const QuestCommand row{10, -5, start, end, 0};
    ASSERT_EQ(exec_command(&row, 10, 0), 1);
  }
  // The Y-X-Z angles of the frame with rows x (across the road), z x x and z (along it).
  static _D3DVECTOR3 FrameAngles(_D3DVECTOR3 x, _D3DVECTOR3 z) {
    mxUnitVector(&x);
    mxUnitVector(&z);
    _D3DVECTOR3 y;
    mxOuterProduct(&y, &z, &x);
    _D3DMATRIX m{};
    m._11 = x.x, m._12 = x.y, m._13 = x.z;
    m._21 = y.x, m._22 = y.y, m._23 = y.z;
    m._31 = z.x, m._32 = z.y, m._33 = z.z;
    m._44 = 1.0f;
    _D3DVECTOR3 a;
    SolveMatrixYXZ(&a, &m);
    return a;
  }
  static void ExpectLine(const HeartLineStruct* l, const float (&pos)[3], const _D3DVECTOR3& ang, const std::string& why) {
    ASSERT_NE(l, nullptr) << why;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(l->pos[i], pos[i], 1e-3f) << why << " pos " << i;
    EXPECT_NEAR(l->ang[0], ang.x, 1e-4f) << why;
    EXPECT_NEAR(l->ang[1], ang.y, 1e-4f) << why;
    EXPECT_NEAR(l->ang[2], ang.z, 1e-4f) << why;
  }

  TempDir dir_;
};

// One straight 4-unit cross-section per course length, `lanes` lanes, on heading `heading`.
RoadDesc Straight(int sections, float heading = 0.0f, float rise = 0.0f, int lanes = 3) {
  RoadDesc r;
  r.lanes = lanes;
  r.heading = heading;
  r.pieces.push_back(RoadPiece{4.0f * sections, 0, rise});
  return r;
}

TEST_F(QuestLines, ALineStandsAtTheRoadsCentreAndFollowsItsFrame) {
  struct Case {
    const char* what;
    float heading, rise, bank;  // bank: the right edge raised by this much
  };
  const Case cases[] = {
      {"straight and level", 0.0f, 0.0f, 0.0f},
      {"a quarter turn", 1.5707964f, 0.0f, 0.0f},
      {"sloped", 0.0f, 40.0f, 0.0f},
      {"banked", 0.0f, 0.0f, 3.0f},
      {"turned, sloped and banked", 0.7f, -30.0f, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColiSetDesc set = BuildRoad(Straight(200, c.heading, c.rise));
    const float h = c.heading;
    // Across the road, left to right; along it, from the far edge back.
    const _D3DVECTOR3 right{std::cos(h), 0.0f, -std::sin(h)};
    for (ColiPolyDesc& p : set.polys) {
      for (Vec3f& v : p.p) {
        const float across = v[0] * right.x + v[2] * right.z;  // -6 to 6
        v[1] += c.bank * (across + 6.0f) / 12.0f;
      }
    }
    Load(set);
    Lines(50, 120);
    const HeartLineStruct* start = getCurrentHeartStartLineStruct();
    // Section 50: the 3-lane row's corners.
    const ColiPolyDesc& a = set.polys[50 * 3];
    const ColiPolyDesc& b = set.polys[50 * 3 + 2];
    float centre[3];
    for (int i = 0; i < 3; ++i) centre[i] = (a.p[0][i] + b.p[1][i] + a.p[3][i] + b.p[2][i]) * 0.25f;
    centre[1] += 4.0f;
    const _D3DVECTOR3 x{(b.p[1][0] + b.p[2][0] - a.p[0][0] - a.p[3][0]) * 0.5f,
                        (b.p[1][1] + b.p[2][1] - a.p[0][1] - a.p[3][1]) * 0.5f,
                        (b.p[1][2] + b.p[2][2] - a.p[0][2] - a.p[3][2]) * 0.5f};
    const _D3DVECTOR3 z{(a.p[3][0] + b.p[2][0] - a.p[0][0] - b.p[1][0]) * 0.5f,
                        (a.p[3][1] + b.p[2][1] - a.p[0][1] - b.p[1][1]) * 0.5f,
                        (a.p[3][2] + b.p[2][2] - a.p[0][2] - b.p[1][2]) * 0.5f};
    ExpectLine(start, centre, FrameAngles(x, z), "start");
    EXPECT_EQ(start->model, kHeartStartLineModel);
    EXPECT_EQ(getCurrentHeartEndLineStruct()->model, kHeartEndLineModel);
    EXPECT_EQ(getCurrentHeartEndLineStruct()->len, 120);
    if (c.heading > 1.5f) {
      EXPECT_NEAR(std::fabs(start->ang[1]), 1.5707964f, 1e-4f);
    }
    if (c.heading == 0.0f && c.rise == 0.0f && c.bank == 0.0f) {
      // Straight and level along z, across from -x to +x: no turn at all.
      EXPECT_NEAR(start->pos[1], 4.0f, 1e-5f);
      EXPECT_NEAR(start->pos[0], 0.0f, 1e-4f);
      for (float g : start->ang) EXPECT_NEAR(g, 0.0f, 1e-6f);
    }
    EXPECT_EQ(quest_work.dual_start_line, nullptr);
    EXPECT_EQ(quest_work.dual_end_line, nullptr);
  }
}

TEST_F(QuestLines, LinesWithoutAUsableCrossSectionAreNotDrawn) {
  // Past the road's end there is no cross-section; on a section squashed to a point nothing is
  // across or along the road.
  ColiSetDesc set = BuildRoad(Straight(100));
  for (int j = 0; j < 3; ++j)
    for (Vec3f& v : set.polys[size_t(60 * 3 + j)].p) v = {1.0f, 0.0f, -240.0f};
  Load(set);
  Lines(60, 400);
  const HeartLineStruct* s = getCurrentHeartStartLineStruct();
  const HeartLineStruct* e = getCurrentHeartEndLineStruct();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(e, nullptr);
  for (const HeartLineStruct* l : {s, e}) {
    EXPECT_EQ(l->model, 0u);
    for (float g : l->ang) EXPECT_EQ(g, 0.0f);
  }
  // A usable one is placed again.
  Lines(20, 80);
  EXPECT_EQ(getCurrentHeartStartLineStruct()->model, kHeartStartLineModel);
  EXPECT_EQ(getCurrentHeartEndLineStruct()->model, kHeartEndLineModel);
}

TEST_F(QuestLines, DualWayLinesStandOnTheOtherRoad) {
  // Content 28: a two-lane road of 636 course lengths (polygons 0 to 1271), then the other road
  // 100 units to its right, one lane from course length 97, so that its course length 100 is
  // polygon 1275.
  ColiSetDesc main = BuildRoad(Straight(636, 0.0f, 0.0f, 2));  // polygons 0 to 1271
  ASSERT_EQ(main.road_polys, 1272);
  RoadDesc other_road = Straight(600, 0.0f, 0.0f, 1);
  other_road.start = {100.0f, 0.0f, -97.0f * 4.0f};
  ColiSetDesc other = BuildRoad(other_road);
  ColiSetDesc set;
  set.polys = main.polys;
  for (size_t i = 0; i + 97 < 700 && i < other.polys.size(); ++i) {
    ColiPolyDesc p = other.polys[i];
    p.cslen = uint16_t(97 + i);
    set.polys.push_back(p);
  }
  set.road_polys = int(set.polys.size());
  ASSERT_EQ(set.polys[1275].cslen, 100);
  Load(set);
  const int32_t unique[1] = {28};
  SetStageUniqueForTest(unique, 1);
  struct Case {
    int16_t start, end;
    bool dual_start, dual_end;
  };
  const Case cases[] = {{100, 600, true, false}, {100, 400, true, true}, {50, 90, false, false}};
  for (const Case& c : cases) {
    Lines(c.start, c.end);
    const std::string why = std::to_string(c.start) + "-" + std::to_string(c.end);
    ASSERT_EQ(quest_work.dual_start_line != nullptr, c.dual_start) << why;
    ASSERT_EQ(quest_work.dual_end_line != nullptr, c.dual_end) << why;
    // The main lines stand on the main road, the doubles on the other one (x 100).
    EXPECT_NEAR(quest_work.start_line->pos[0], 0.0f, 1e-3f) << why;
    if (c.dual_start) {
      const HeartLineStruct* d = quest_work.dual_start_line;
      EXPECT_EQ(d->searched, 1);
      EXPECT_EQ(d->len, uint16_t(c.start));
      EXPECT_EQ(d->model, kHeartStartLineModel);
      EXPECT_NEAR(d->pos[0], 100.0f, 1e-3f) << why;
      EXPECT_NEAR(d->pos[2], quest_work.start_line->pos[2], 1e-3f) << why;
    }
    if (c.dual_end) {
      const HeartLineStruct* d = quest_work.dual_end_line;
      EXPECT_EQ(d->len, uint16_t(c.end));
      EXPECT_EQ(d->model, kHeartEndLineModel);
      EXPECT_NEAR(d->pos[0], 100.0f, 1e-3f) << why;
      EXPECT_NEAR(d->pos[2], quest_work.end_line->pos[2], 1e-3f) << why;
    }
  }
}

}  // namespace
