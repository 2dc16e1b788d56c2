// Model draw queues and culling: index counts, the sphere and detail tests, levels of detail, the
// depth sort, the capacities, material alphas, the detail stack, and a screenshot of the fixture
// set drawn from a fixed camera.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/draw_queue.h"
#include "render/xmt_format.h"
#include "tests/render/draw_fixture.h"

using namespace drawfx;

namespace {

TEST(DrawQueueTables, IndexCountsAndAttributeMapping) {
  struct Case {
    uint32_t mode, count, expect;
  } cases[] = {
      {GL_POINTS, 7, 7},         {GL_LINES, 7, 14},          {GL_LINE_LOOP, 7, 7},
      {GL_LINE_STRIP, 7, 8},     {GL_TRIANGLES, 7, 21},      {GL_TRIANGLE_STRIP, 10, 12},
      {GL_TRIANGLE_FAN, 10, 12}, {GL_QUADS, 3, 12},          {GL_QUAD_STRIP, 3, 8},
      {GL_POLYGON, 5, 0},        {10, 5, 0},                 {0xFFFF, 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(calcIndexCountGL(c.mode, c.count), c.expect) << std::hex << c.mode;
  // Direct3D primitive types 1-10 are the OpenGL modes 0-9.
  for (uint32_t t = 1; t <= 10; ++t) EXPECT_EQ(primitiveType[t - 1], t - 1);
  // Texture sets move to 8-11 and register 8 to 12, as the vertex programs read them.
  const uint8_t expect[16] = {0, 1, 2, 3, 4, 5, 6, 7, 12, 8, 9, 10, 11, 13, 14, 15};
  EXPECT_EQ(0, std::memcmp(convertRegNo, expect, 16));
}

class DrawQueue : public DrawFixture {
 protected:
  // A culling node of radius 1 at the origin of the current matrix.
  static CullingNode Node(uint32_t flags = M_CA_OPAQUE, int32_t offset_lod = 0) {
    CullingNode n;
    std::memset(&n, 0, sizeof(n));
    n.flags = flags;
    n.radius = 1;
    n.offset_lod = offset_lod;
    n.index_matrix = n.index_child = n.index_sibling = -1;
    return n;
  }
  // Culls `node` placed at view depth z; returns visibility and the level of detail.
  static int CullAt(const CullingNode& node, float x, float z, int32_t* lod) {
    mxPushMatrix();
    mxUnitMatrix();
    mxTranslate(x, 0, z);
    _D3DVECTOR3 vp;
    *lod = -1;
    const int r = CheckCulling(&node, &vp, lod);
    mxPopMatrix();
    return r;
  }
  // The view depth at which a radius-1 node projects to q of the half screen height.
  static float DepthFor(float q) { return -1.0f / (q * std::tan(25.0f * 3.14159265f / 180.0f)); }
};

TEST_F(DrawQueue, SphereAndDetailTests) {
  int32_t lod;
  // Projected radius just above 1/64 of the half height (level 6) is kept at the default level 7;
  // just above 1/128 (level 7) is culled.
  EXPECT_EQ(GetDetailCulling(), 7);
  EXPECT_EQ(CullAt(Node(), 0, DepthFor(1.01f / 64), &lod), 1);
  EXPECT_EQ(CullAt(Node(), 0, DepthFor(1.01f / 128), &lod), 0);
  // Straddling the near plane is kept; wholly before it, beyond the far plane or off to the side
  // is culled.
  EXPECT_EQ(CullAt(Node(), 0, -0.5f, &lod), 1);
  EXPECT_EQ(CullAt(Node(), 0, 1.5f, &lod), 0);
  EXPECT_EQ(CullAt(Node(), 0, -4002.0f, &lod), 0);
  EXPECT_EQ(CullAt(Node(), -100, -10, &lod), 0);
  EXPECT_EQ(CullAt(Node(), 6.5f, -10, &lod), 1);  // its sphere still reaches the right edge
  // A scaled matrix scales the radius: twice the size counts one level nearer.
  mxPushMatrix();
  mxUnitMatrix();
  mxTranslate(0, 0, DepthFor(1.01f / 128));
  mxScale(2, 2, 2);
  _D3DVECTOR3 vp;
  CullingNode n = Node();
  EXPECT_EQ(CheckCulling(&n, &vp, &lod), 1);
  mxPopMatrix();
}

TEST_F(DrawQueue, LevelOfDetailFromProjectedSize) {
  SetDetailCulling(9);
  struct Case {
    float q;  // projected radius over the half height
    int32_t lod;
  } cases[] = {{1.01f / 8, 0}, {1.01f / 32, 2}, {1.01f / 64, 3}, {1.01f / 128, 3}};
  for (const Case& c : cases) {
    int32_t lod;
    ASSERT_EQ(CullAt(Node(M_CA_OPAQUE | M_CA_LOD, 2), 0, DepthFor(c.q), &lod), 1) << c.q;
    EXPECT_EQ(lod, c.lod) << c.q;
    ASSERT_EQ(CullAt(Node(M_CA_OPAQUE, 2), 0, DepthFor(c.q), &lod), 1);
    EXPECT_EQ(lod, 0) << "without the LOD flag";
  }
  SetDetailCulling(7);

  // The fixture's two-level object queues its far model at distance.
  TDrawBuffer* q = GetAftDrawBuffer();
  XMTOBJECT* obj = GetXmtObject(Id(kLod));
  ASSERT_NE(obj, nullptr);
  DrawAt(kLod, 0, 0, -10);
  DrawAt(kLod, 0, 0, -40);
  ASSERT_EQ(q->count, 2);
  EXPECT_EQ(q->entries[0].model, &obj->models[0]);
  EXPECT_EQ(q->entries[1].model, &obj->models[1]);
  DrawStoredModel_Execute(nullptr);
  EXPECT_EQ(q->count, 0);
  EXPECT_EQ(q->matrix_count, 0);
}

TEST_F(DrawQueue, CullFarNodeUsesLevelSevenWhateverTheCaller) {
  TDrawBuffer* q = GetAftDrawBuffer();
  SetDetailCulling(9);
  const float z = DepthFor(1.01f / 256);  // level 8
  DrawAt(kRed, 0, 0, z);
  EXPECT_EQ(q->count, 1);
  ASSERT_EQ(RewriteCullingNodeFlags(Id(kRed), 0xFFFFFFFF, M_CA_CULL_FAR), 1);
  DrawAt(kRed, 0, 0, z);
  EXPECT_EQ(q->count, 1);
  EXPECT_EQ(GetDetailCulling(), 9) << "the walk restores the caller's level";
  EXPECT_EQ(CheckCullingNodeFlags(Id(kRed), M_CA_CULL_FAR | M_CA_TRANSPARENT), 1);
  RewriteCullingNodeFlags(Id(kRed), ~uint32_t(M_CA_CULL_FAR), 0);
  EXPECT_EQ(CheckCullingNodeFlags(Id(kRed), M_CA_CULL_FAR), 0);
  EXPECT_EQ(RewriteCullingNodeFlags(xmtMakeId(kSet, 99), 0, 0), 0);
  EXPECT_EQ(CheckCullingNodeFlags(xmtMakeId(kSet + 1, 0), ~0u), 0);
  SetDetailCulling(7);
  DrawStoredModel_Execute(nullptr);
}

TEST_F(DrawQueue, DeferredQueueSortsFarthestFirst) {
  TDrawBuffer* q = GetAftDrawBuffer();
  DrawAt(kBlue, 0, 0, -10);
  DrawAt(kYellow, 0, 0, -20);
  DrawAt(kRed, 0, 0, -15);
  ASSERT_EQ(q->count, 3);
  // Consecutive draws share nothing: each has its own matrix.
  EXPECT_EQ(q->matrix_count, 3);
  DrawStoredModel_Execute(nullptr);
  // The sort list stays as drawn: ascending depth, so the transparent pass (forward) draws the
  // one at -20 first and the opaque pass (backward) the nearest first.
  EXPECT_FLOAT_EQ(q->sort[0]->sort_key, -20);
  EXPECT_FLOAT_EQ(q->sort[1]->sort_key, -15);
  EXPECT_FLOAT_EQ(q->sort[2]->sort_key, -10);
  EXPECT_EQ(q->sort[0]->pass, 1);
  EXPECT_EQ(q->sort[1]->pass, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DrawQueue, VertexBlendedDrawKeepsItsBonesInTheQueue) {
  TDrawBuffer* q = GetAftDrawBuffer();
  _D3DMATRIX bones[3];
  for (int i = 0; i < 3; ++i) {
    std::memset(&bones[i], 0, sizeof(bones[i]));
    bones[i]._11 = bones[i]._22 = bones[i]._33 = bones[i]._44 = 1;
    bones[i]._43 = -10.0f - i;
  }
  DrawObjectVertexBlend_Internal(Id(kRed), 0, nullptr, 0, bones, 3);
  // The node has no matrix of its own: the entry points at the copied bones, all three kept.
  ASSERT_EQ(q->count, 1);
  EXPECT_EQ(q->matrix_count, 3);
  EXPECT_EQ(q->entries[0].matrices, &q->matrices[0]);
  EXPECT_EQ(q->entries[0].matrix_count, 3);
  EXPECT_FLOAT_EQ(q->matrices[2]._43, -12.0f);
  EXPECT_FLOAT_EQ(q->entries[0].sort_key, -10.0f);
  DrawStoredModel_Execute(nullptr);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Bones that do not fit the matrix area are not queued.
  std::vector<_D3DMATRIX> many(kAftDrawCapacity + 1, bones[0]);
  testing::internal::CaptureStdout();
  DrawObjectVertexBlend_Internal(Id(kRed), 0, nullptr, 0, many.data(), int32_t(many.size()));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(q->count, 0);
  EXPECT_EQ(q->matrix_count, 0);
  EXPECT_NE(out.find("matrix area full"), std::string::npos);
}

TEST_F(DrawQueue, CapacitiesDropTheExcessAndSaySoOnce) {
  TDrawBuffer* aft = GetAftDrawBuffer();
  TDrawBuffer* imm = GetImmDrawBuffer();
  testing::internal::CaptureStdout();
  for (int i = 0; i < kAftDrawCapacity + 50; ++i) DrawAt(kRed, 0, 0, -10);
  Begin_DrawObject();
  for (int i = 0; i < kImmDrawCapacity + 20; ++i) DrawAt(kRed, 0, 0, -10, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(aft->count, kAftDrawCapacity);
  EXPECT_EQ(aft->matrix_count, kAftDrawCapacity);
  EXPECT_EQ(imm->count, kImmDrawCapacity);
  auto count = [&](const std::string& s) {
    int n = 0;
    for (size_t p = out.find(s); p != std::string::npos; p = out.find(s, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("## draw queue deferred: entries full (2048)"), 1) << out;
  EXPECT_EQ(count("## draw queue immediate: entries full (384)"), 1) << out;
  End_DrawObject();
  EXPECT_EQ(imm->count, 0);
  DrawStoredModel_Execute(nullptr);
  EXPECT_EQ(aft->count, 0);

  // The detail stack keeps 16 levels; pushes past that are dropped, and every pop restores.
  testing::internal::CaptureStdout();
  for (int i = 0; i < 20; ++i) {
    PushDetailCulling();
    SetDetailCulling(100 + i);
  }
  for (int i = 0; i < 20; ++i) PopDetailCulling();
  const std::string stack = testing::internal::GetCapturedStdout();
  EXPECT_EQ(GetDetailCulling(), 7);
  EXPECT_NE(stack.find("detail-culling stack full"), std::string::npos);
  EXPECT_EQ(stack.find("detail-culling stack full"), stack.rfind("detail-culling stack full"));
}

TEST_F(DrawQueue, MaterialAlphasReturnWhenTheImmediateQueueIsDrawn) {
  XMTOBJECT* obj = GetXmtObject(Id(kBlue));
  ASSERT_NE(obj, nullptr);
  mxPushMatrix();
  mxUnitMatrix();
  mxTranslate(0, 0, -10);
  Begin_DrawObject();
  DrawObjectAlpha_Internal(Id(kBlue), 0.25f, nullptr, 0);
  DrawObjectAlpha_Internal(Id(kBlue), 0.75f, nullptr, 0);
  EXPECT_FLOAT_EQ(obj->mat_colors[0].diffuse[3], 0.75f);
  EXPECT_EQ(GetImmDrawBuffer()->count, 2);
  End_DrawObject();
  EXPECT_FLOAT_EQ(obj->mat_colors[0].diffuse[3], 0.5f) << "restored last saved first";
  // Outside a batch the draw restores at once.
  DrawObjectAlpha_Internal(Id(kBlue), 0.1f, nullptr, 0);
  EXPECT_FLOAT_EQ(obj->mat_colors[0].diffuse[3], 0.5f);
  EXPECT_EQ(GetImmDrawBuffer()->count, 0);
  mxPopMatrix();
  // A missing object queues nothing.
  DrawObject_Internal(xmtMakeId(kSet, 77), 0, nullptr, nullptr, 0, 0);
  DrawObject_Internal(xmtMakeId(kSet + 3, 0), 0, nullptr, nullptr, 0, 0);
  EXPECT_EQ(GetAftDrawBuffer()->count, 0);
  EXPECT_EQ(RewriteVertexShaderType(xmtMakeId(kSet, 77), 2), 0);
}

// Pixel of the window as RGB.
struct Rgb {
  int r, g, b;
};
Rgb At(const std::vector<uint8_t>& px, int x, int y) {
  const size_t i = (size_t(y) * kScreenWidth + x) * 4;
  return {px[i], px[i + 1], px[i + 2]};
}

TEST_F(DrawQueue, ScreenshotOfTheFixtureSet) {
  SetBackgroundColor(0);
  ClearBuffer(1);
  // Drawn through the deferred queue; the blended pair near first, so only the sort puts the far
  // one under the near one.
  DrawAt(kRed, -4, 2, -10);
  DrawAt(kGreenTested, 0, 2, -10);
  DrawAt(kBlue, 4, 2, -10);
  DrawAt(kYellow, 4.5f, 2, -12);
  DrawAt(kLod, -4, -2, -10);  // near: first model
  DrawAt(kLod, 0, -8, -40);   // far: second model
  // The same red object at a size below the detail level is culled.
  SetDetailCulling(5);
  DrawAt(kRed, 4, -8, -40);
  SetDetailCulling(7);
  // And one through the immediate queue, drawn at once.
  DrawAt(kRed, -4, -8, -40, 1);
  DrawStoredModel_Execute(nullptr);
  glFinish();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  const std::vector<uint8_t> px = ReadPixels(0, 0, kScreenWidth, kScreenHeight);
  WritePPM(dir_.path() + "/draw.ppm", px, kScreenWidth, kScreenHeight);

  int x, y;
  auto expect = [&](const char* what, float vx, float vy, float vz, auto check) {
    Project(vx, vy, vz, &x, &y);
    const Rgb c = At(px, x, y);
    EXPECT_TRUE(check(c)) << what << " at " << x << "," << y << ": " << c.r << " " << c.g << " " << c.b;
  };
  auto red = [](Rgb c) { return c.r > 100 && c.g < 40 && c.b < 40; };
  auto green = [](Rgb c) { return c.g > 100 && c.r < 40 && c.b < 40; };
  auto magenta = [](Rgb c) { return c.r > 100 && c.b > 100 && c.g < 40; };
  auto cyan = [](Rgb c) { return c.g > 100 && c.b > 100 && c.r < 40; };
  auto black = [](Rgb c) { return c.r < 10 && c.g < 10 && c.b < 10; };
  expect("opaque red", -4, 2, -10, red);
  expect("alpha-tested green, solid half", 0.5f, 2, -10, green);
  expect("alpha-tested green, transparent half", -0.5f, 2, -10, black);
  // Blue alone at half alpha.
  expect("blue alone", 4.9f, 2.9f, -10, [](Rgb c) { return c.r < 10 && c.g < 10 && c.b > 100 && c.b < 150; });
  // Blue over yellow: yellow first (far), then blue: (64, 64, 128); the other order gives blue
  // under yellow (128, 128, 64) or, with depth writes, blue alone.
  expect("blue over yellow", 4, 2, -10,
         [](Rgb c) { return c.r > 40 && c.r < 90 && c.g > 40 && c.g < 90 && c.b > 100 && c.b < 150; });
  expect("near level of detail", -4, -2, -10, magenta);
  expect("far level of detail", 0, -8, -40, cyan);
  expect("culled by the detail level", 4, -8, -40, black);
  expect("immediate queue", -4, -8, -40, red);
  expect("background", 0, 0, -10, black);
}

}  // namespace

