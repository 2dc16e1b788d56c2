// Stencil shadow volumes: the edge build (neighbours by exact position, a third face on a shared
// edge, degenerate strip joints), the silhouette rule, a closed box under a slanted sun, and the
// refusals (no block, a broken shadow model, no program).
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/memory.h"
#include "render/dx_matrix.h"
#include "render/scene_effect.h"
#include "render/shadow.h"
#include "render/xmtset.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/scene_host.h"
#include "tests/render/shadow_fixture.h"

using namespace testsupport;

namespace {

// ---------------------------------------------------------------------------------------------
// The edge build on plain arrays
// ---------------------------------------------------------------------------------------------

// Vertices of 3 floats each; offsets in floats.
const float kVerts[] = {
    0, 0, 0,   // a
    1, 0, 0,   // b
    0, 0, -1,  // c
    1, 0, 1,   // d
    2, 0, 0,   // e
};
constexpr uint32_t A = 0, B = 3, C = 6, D = 9, E = 12;
const float kUp[3] = {0, 1, 0};

int32_t AddTriangle(PreShadowVolumeInfo* edges, int32_t count, uint32_t a, uint32_t b, uint32_t c) {
  count = AddEdge_Triangle(edges, 0, count, kVerts, a, b, kUp);
  count = AddEdge_Triangle(edges, 0, count, kVerts, b, c, kUp);
  return AddEdge_Triangle(edges, 0, count, kVerts, c, a, kUp);
}

int Shared(const PreShadowVolumeInfo* edges, int32_t count) {
  int n = 0;
  for (int32_t i = 0; i < count; ++i) n += edges[i].shared;
  return n;
}

TEST(ShadowEdges, TwoTrianglesWalkingOneEdgeBothWaysShareIt) {
  PreShadowVolumeInfo edges[9];
  int32_t count = AddTriangle(edges, 0, A, B, C);
  count = AddTriangle(edges, count, B, A, D);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(Shared(edges, count), 1);
  EXPECT_EQ(edges[0].vtx0, A);
  EXPECT_EQ(edges[0].vtx1, B);
  EXPECT_EQ(edges[0].shared, 1);

  // A third face on the shared edge, walking it as the second did: a record of its own.
  count = AddTriangle(edges, count, B, A, E);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(Shared(edges, count), 1);
  EXPECT_EQ(edges[5].vtx0, B);
  EXPECT_EQ(edges[5].vtx1, A);
  EXPECT_EQ(edges[5].shared, 0);
}

TEST(ShadowEdges, NeighboursAreFoundByPositionNotByVertexNumber) {
  // Vertex 5 repeats vertex 1's position exactly (a seam where the normals differ).
  const float verts[] = {0, 0, 0, 1, 0, 0, 0, 0, -1, 1, 0, 1, 9, 9, 9, 1, 0, 0};
  PreShadowVolumeInfo edges[6];
  int32_t n = AddEdge_Triangle(edges, 0, 0, verts, 0, 3, kUp);
  n = AddEdge_Triangle(edges, 0, n, verts, 15, 0, kUp);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(edges[0].shared, 1);
  // Edges before `first` belong to another mesh and are never matched.
  n = AddEdge_Triangle(edges, 1, n, verts, 3, 0, kUp);
  EXPECT_EQ(n, 2);
}

struct CastCase {
  const char* what;
  int8_t shared;
  float n0y, n1y;  // normals (0, y, 0)
  int casts;
  bool swapped;  // the quad starts at vtx1
};

TEST(ShadowEdges, SilhouetteRule) {
  const float verts[] = {0, 0, 0, 1, 0, 0};
  const _D3DVECTOR3 L = {0, 25, 0};  // the light above
  const CastCase cases[] = {
      {"open edge, face towards the light", 0, 1, 0, 1, false},
      {"open edge, face edge-on (dot 0)", 0, 0, 0, 1, false},
      {"open edge, face away", 0, -1, 0, 0, false},
      {"shared, both towards", 1, 1, 1, 0, false},
      {"shared, both away", 1, -1, -1, 0, false},
      {"shared, first towards", 1, 1, -1, 1, false},
      {"shared, second towards", 1, -1, 1, 1, true},
  };
  for (const CastCase& c : cases) {
    PreShadowVolumeInfo e{};
    e.vtx0 = 0;
    e.vtx1 = 3;
    e.normal0[1] = c.n0y;
    e.normal1[1] = c.n1y;
    e.shared = c.shared;
    float out[12] = {};
    EXPECT_EQ(CalcTriangle(verts, &e, &L, out), c.casts) << c.what;
    if (!c.casts) continue;
    const float first = c.swapped ? 1.0f : 0.0f, second = 1.0f - first;
    EXPECT_EQ(out[0], first) << c.what;
    EXPECT_EQ(out[3], second) << c.what;
    EXPECT_EQ(out[6], second) << c.what;
    EXPECT_EQ(out[7], -25.0f) << c.what << ": extruded away from the light";
    EXPECT_EQ(out[9], first) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------
// Volumes of loaded shadow models
// ---------------------------------------------------------------------------------------------

class ShadowVolume : public ShadowScene {
 protected:
  void TearDown() override {
    free_shadow_volume_work(&work_);
    ShadowScene::TearDown();
  }
  SHADOWWORK work_{};
};

TEST_F(ShadowVolume, ClosedBoxCastsTheHexagonOfItsSilhouette) {
  ASSERT_EQ(alocate_ShadowVolume(Id(kShadowBox), &work_, 4), SHADOW_OK);
  ASSERT_NE(work_.edges, nullptr);
  // Twelve edges of the box and six face diagonals, each walked by two faces.
  EXPECT_EQ(work_.ranges[0], 0);
  ASSERT_EQ(work_.ranges[1], 18);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(work_.edges[i].shared, 1) << "edge " << i;
  EXPECT_EQ(std::memcmp(work_.dark_vtx, def_shadow_vertex, sizeof(def_shadow_vertex)), 0);
  EXPECT_EQ(work_.period, 4);

  const _D3DVECTOR3 slanted = {10, 20, 5};
  Create_PrecalcShadowVolume(&work_, &slanted);
  EXPECT_EQ(work_.quad_vtx, 24) << "six silhouette edges; the face diagonals cast nothing";
  // Every quad starts on the box and ends 1 x L further from the light.
  for (int q = 0; q < work_.quad_vtx / 4; ++q) {
    const float* v = work_.quads + 12 * q;
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(v[9 + i], v[i] - (&slanted.x)[i]);
      EXPECT_FLOAT_EQ(v[6 + i], v[3 + i] - (&slanted.x)[i]);
    }
  }
  // Straight down the light: the four bottom edges (the sides are edge-on and count as lit).
  const _D3DVECTOR3 above = {0, 25, 0};
  Create_PrecalcShadowVolume(&work_, &above);
  EXPECT_EQ(work_.quad_vtx, 16);
}

TEST_F(ShadowVolume, RepeatedStripVertexAddsNoEdge) {
  ASSERT_EQ(alocate_ShadowVolume(Id(kShadowStrip), &work_, 1), SHADOW_OK);
  // Two quads of five edges each; the four degenerate joints add nothing.
  ASSERT_EQ(work_.ranges[1], 10);
  int shared = 0;
  for (int i = 0; i < 10; ++i) {
    EXPECT_NE(work_.edges[i].vtx0, work_.edges[i].vtx1);
    shared += work_.edges[i].shared;
  }
  EXPECT_EQ(shared, 2) << "one diagonal per quad";
}

TEST_F(ShadowVolume, MissingObjectAnswersZeroAndDrawsNothing) {
  EXPECT_EQ(alocate_ShadowVolume(Id(40), &work_, 1), SHADOW_NO_OBJECT);
  EXPECT_EQ(work_.object, nullptr);
  const _D3DVECTOR3 dir = {0, -1, 0};
  DrawShadowVolume_Stencil(&work_, &dir);
  EXPECT_EQ(work_.quad_vtx, 0);
}

TEST_F(ShadowVolume, FailedAllocationAnswers380AndLeavesNothingToDraw) {
  // Fill the main heap until no block of the box's size (about 3 KB) is left.
  std::vector<void**> fill;
  for (int i = 0; i < 64 && hmmMaxFreeSize(HMM_MAIN) >= 1024; ++i) {
    fill.push_back(nullptr);
    hmmAlloc(HMM_MAIN, &fill.back(), int32_t(hmmMaxFreeSize(HMM_MAIN)) - 512);
    if (!fill.back()) fill.pop_back();
  }
  ASSERT_LT(hmmMaxFreeSize(HMM_MAIN), 3072u);
  testing::internal::CaptureStdout();
  const int32_t answer = alocate_ShadowVolume(Id(kShadowBox), &work_, 1);
  const std::string said = testing::internal::GetCapturedStdout();
  for (void**& h : fill) hmmFreeH(&h);
  EXPECT_EQ(answer, SHADOW_NO_MEMORY);
  EXPECT_EQ(work_.object, nullptr) << "a volume without edges must not be drawn";
  EXPECT_EQ(work_.edges, nullptr);
  EXPECT_NE(said.find("alocate_ShadowVolume"), std::string::npos) << said;
  const _D3DVECTOR3 dir = {0.3f, -0.9f, 0.2f};
  DrawShadowVolume_Stencil(&work_, &dir);
  EXPECT_EQ(work_.quad_vtx, 0);
}

TEST_F(ShadowVolume, ModelWhosePrimitivesRunPastItsDataIsRefused) {
  XmtModelSet broken = ShadowSceneModelSet();
  broken.objects[kShadowBox].mat_groups[0].numof_primitives = 1 << 20;
  ASSERT_TRUE(host_.LoadModelSet(41, broken)) << "the draw path never reads that count";
  testing::internal::CaptureStdout();
  EXPECT_EQ(alocate_ShadowVolume(xmtMakeId(41, kShadowBox), &work_, 1), SHADOW_NO_OBJECT);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(work_.object, nullptr);
  EXPECT_NE(said.find("00290001"), std::string::npos) << "names the model: " << said;
}

TEST_F(ShadowVolume, MissingProgramTurnsVolumesOff) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  ASSERT_EQ(chdir(host_.dir().path().c_str()), 0);  // no shader/ here
  testing::internal::CaptureStdout();
  InitShadowVolume();
  const std::string said = testing::internal::GetCapturedStdout();
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(GetShadowVolumeProgram(), 0u);
  EXPECT_NE(said.find("vs_shadow.vp"), std::string::npos) << said;

  // The volume still builds; nothing reaches the stencil buffer.
  ASSERT_EQ(alocate_ShadowVolume(Id(kShadowBox), &work_, 1), SHADOW_OK);
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  mxPushUnitMatrix();
  const _D3DVECTOR3 dir = {0.3f, -0.9f, 0.2f};
  DrawShadowVolume_Stencil(&work_, &dir);
  mxPopMatrix();
  EXPECT_EQ(work_.quad_vtx, 24);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  InitShadowVolume();
  EXPECT_NE(GetShadowVolumeProgram(), 0u);
}

}  // namespace
