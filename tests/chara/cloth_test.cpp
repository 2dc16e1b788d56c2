// The flag cloth: its grid, one point's step, the mesh, the normals and a long run under a pole
// held still; the flag man's four calls.
#include "chara/cloth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/dx_matrix.h"

namespace {

constexpr float kHalfPi = 1.57079632679f;

float Dist(const _D3DVECTOR3& a, const _D3DVECTOR3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
bool Finite(const _D3DVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Each test starts from a reset matrix stack and must leave it at depth 0, so a push without its
// pop fails here even when the test's own checks pass. TearDown frees the global flag after tests
// that never made one and after the last test, which has already freed it, so flagman_cloth_dest
// has to stand being called with no flag.
class Cloth : public ::testing::Test {
 protected:
  void SetUp() override { mxInitMatrix(); }
  void TearDown() override {
    flagman_cloth_dest();
    EXPECT_EQ(info_stack.depth, 0);
  }
};

TEST_F(Cloth, ANewFlagHasItsFirstRowOnThePoleAndTheRestAtItsFirstPoint) {
  // The pole vector is (0.3, 0.4, 0), length 0.5. Five points leave four gaps, so the spacing is
  // 0.5 / 4 = 0.125 along the unit vector (0.6, 0.8, 0).
  const _D3DVECTOR3 a{1, 2, 3}, b{1.3f, 2.4f, 3};  // 0.5 apart
  CCheckerFlag f(5, 7, &a, &b);
  ASSERT_EQ(f.vertex.size(), 35u);
  const _D3DVECTOR3 u{0.6f, 0.8f, 0};
  for (int l = 0; l < 5; ++l) {
    const CLOTH_VERTEX& v = f.vertex[size_t(l)];
    EXPECT_NEAR(v.pos.x, a.x + 0.125f * float(l) * u.x, 1e-6f);
    EXPECT_NEAR(v.pos.y, a.y + 0.125f * float(l) * u.y, 1e-6f);
    EXPECT_FLOAT_EQ(v.fixed.x, v.pos.x);
  }
  EXPECT_NEAR(f.vertex[4].pos.y, b.y, 1e-6f);
  // The six lower rows start collapsed onto the first point; only later steps spread them out.
  // Their rest length is already the pole's spacing.
  for (size_t i = 5; i < 35; ++i) {
    EXPECT_FLOAT_EQ(f.vertex[i].pos.x, a.x);
    EXPECT_FLOAT_EQ(f.vertex[i].pos.y, a.y);
    EXPECT_NEAR(f.vertex[i].length, 0.125f, 1e-6f);
  }
  // Points are numbered row * 5 + column: 0 is the first corner, 12 is row 2, column 2 with all
  // four neighbours, and 34 is the last corner.
  EXPECT_EQ(f.vertex[0].neighbours, kClothBelow | kClothRight);
  EXPECT_EQ(f.vertex[12].neighbours, kClothAbove | kClothBelow | kClothLeft | kClothRight);
  EXPECT_EQ(f.vertex[34].neighbours, kClothAbove | kClothLeft);
}

TEST_F(Cloth, APointWithNeighboursWithinReachMovesByItsVelocityAndThePullOnly) {
  const _D3DVECTOR3 a{0, 0, 0}, b{0.2f, 0, 0};
  CCheckerFlag f(3, 3, &a, &b);  // spacing 0.1
  // A flat grid, slightly squeezed, with the middle point's neighbours at different heights.
  for (int i = 0; i < 3; ++i)
    for (int l = 0; l < 3; ++l) f.vertex[size_t(i * 3 + l)].pos = {0.09f * float(l), -0.09f * float(i), 0};
  f.vertex[7].pos.z = 0.02f;  // below
  f.vertex[3].pos.y -= 0.01f;  // left
  CLOTH_VERTEX& m = f.vertex[4];
  m.vel = {0.001f, -0.002f, 0};
  // The expected step is worked out by hand here, from positions that calc_cloth_vec has not
  // touched yet.
  const float L = m.length, k = 0.002722f / L;
  _D3DVECTOR3 want{m.pos.x + m.vel.x, m.pos.y + m.vel.y, m.pos.z + m.vel.z};
  for (int n : {7, 3, 5, 1}) {
    const _D3DVECTOR3 e{f.vertex[size_t(n)].pos.x - m.pos.x, f.vertex[size_t(n)].pos.y - m.pos.y,
                        f.vertex[size_t(n)].pos.z - m.pos.z};
    // Each neighbour's offset is weighted by how far it lies below the point. The one above, at
    // +0.09, pushes the point down, the one below pulls it down, and the right one, at equal
    // height, adds nothing.
    want.x += e.x * -e.y * k, want.y += e.y * -e.y * k, want.z += e.z * -e.y * k;
    ASSERT_LT(Dist(want, f.vertex[size_t(n)].pos), L);  // the limits do not act
  }
  _D3DVECTOR3 q;
  calc_cloth_vec(&m, &q, 3);
  // The result is the new position, not a displacement: the expected value starts from the old
  // position plus the velocity.
  EXPECT_NEAR(q.x, want.x, 1e-7f);
  EXPECT_NEAR(q.y, want.y, 1e-7f);
  EXPECT_NEAR(q.z, want.z, 1e-7f);
}

TEST_F(Cloth, MeshIndicesJoinTheBandsIntoOneStrip) {
  std::vector<tClothVtx> v;
  std::vector<unsigned short> idx;
  cloth_mesh_init(v, idx, 5, 7);
  // Six bands of 12 indices: five pairs of upper and lower points, then two joining indices. The
  // last band has nothing to join, so 70 are drawn.
  ASSERT_EQ(idx.size(), 72u);
  EXPECT_EQ(ClothDrawCount(5, 7), 70);
  // The repeated 9, and the 5 that also opens the next band, make triangles without area, which
  // carry the strip to the next row unseen.
  const std::vector<unsigned short> band0 = {0, 5, 1, 6, 2, 7, 3, 8, 4, 9, 9, 5};
  EXPECT_EQ(std::vector<unsigned short>(idx.begin(), idx.begin() + 12), band0);
  EXPECT_EQ(idx[12], 5);
  EXPECT_EQ(idx[71], 30);
  ASSERT_EQ(v.size(), 35u);
  const tClothVtx& last = v[34];
  EXPECT_FLOAT_EQ(last.pos.x, 2.0f);
  EXPECT_FLOAT_EQ(last.pos.z, 3.0f);
  EXPECT_FLOAT_EQ(last.normal.y, 1.0f);
  EXPECT_EQ(last.colour, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(v[7].uv[0], 1.0f / 6.0f);  // row 1
  EXPECT_FLOAT_EQ(v[7].uv[1], 0.5f);         // column 2
}

TEST_F(Cloth, AFlatGridHasTheGridsNormalAndCoincidentPointsKeepTheirs) {
  const _D3DVECTOR3 a{0, 0, 0}, b{0.5f, 0, 0};
  CCheckerFlag f(5, 7, &a, &b);
  for (int i = 0; i < 7; ++i)
    for (int l = 0; l < 5; ++l) f.vertex[size_t(i * 5 + l)].pos = {0.125f * float(l), 0, 0.125f * float(i)};
  std::vector<tClothVtx> v;
  std::vector<unsigned short> idx;
  cloth_mesh_init(v, idx, 5, 7);
  // An impossible normal is planted first, so the check passes only if modify really writes each
  // one.
  for (tClothVtx& t : v) t.normal = {9, 9, 9};
  f.modify(v);
  for (size_t i = 0; i < 35; ++i) {
    EXPECT_FLOAT_EQ(v[i].pos.z, f.vertex[i].pos.z);
    EXPECT_NEAR(v[i].normal.x, 0.0f, 1e-6f) << i;
    EXPECT_NEAR(v[i].normal.y, 1.0f, 1e-6f) << i;
    EXPECT_NEAR(v[i].normal.z, 0.0f, 1e-6f) << i;
  }
  // Every point at one place: no normal can be made, the last good one stays.
  for (CLOTH_VERTEX& p : f.vertex) p.pos = a;
  f.modify(v);
  for (const tClothVtx& t : v) EXPECT_FLOAT_EQ(t.normal.y, 1.0f);
}

TEST_F(Cloth, UnderAPoleHeldStillTheFlagHangsBelowIt) {
  flagman_cloth_init();
  ASSERT_NE(pFlagCloth, nullptr);
  EXPECT_EQ(flagman_cloth_vertex.size(), 35u);
  EXPECT_EQ(flagman_cloth_index.size(), 72u);
  // The hand holds the pole level, along +X, a metre up.
  mxPushUnitMatrix();
  mxTranslate(0, 1, 0);
  mxRotateZ(-kHalfPi);
  // The pole's place comes from the current matrix, so the steps must run before the pop.
  for (int step = 0; step < 300; ++step) flagman_cloth_ctrl();
  mxPopMatrix();
  const CCheckerFlag& f = *pFlagCloth;
  // Starts above any height so that row 0 passes; after that each row's mean must be lower than
  // the one before.
  float above = 1e9f;
  for (int i = 0; i < 7; ++i) {
    float mean = 0;
    for (int l = 0; l < 5; ++l) mean += f.vertex[size_t(i * 5 + l)].pos.y / 5.0f;
    EXPECT_LT(mean, above) << "row " << i;
    above = mean;
  }
  const float L = f.vertex[0].length;
  for (int i = 0; i < 7; ++i) {
    for (int l = 0; l < 5; ++l) {
      const CLOTH_VERTEX& v = f.vertex[size_t(i * 5 + l)];
      ASSERT_TRUE(Finite(v.pos) && Finite(v.vel));
      ASSERT_TRUE(Finite(flagman_cloth_vertex[size_t(i * 5 + l)].normal));
      if (l < 4) {
        // Neighbours may stretch to twice the spacing, no further; the last column and the last
        // row have no next point to measure to.
        EXPECT_LE(Dist(v.pos, f.vertex[size_t(i * 5 + l + 1)].pos), 2 * L) << i << "," << l;
      }
      if (i < 6) {
        EXPECT_LE(Dist(v.pos, f.vertex[size_t(i * 5 + l + 5)].pos), 2 * L) << i << "," << l;
      }
    }
  }
  // Point 20 is row 4, column 0: the mesh must hold the positions of the latest step.
  EXPECT_FLOAT_EQ(flagman_cloth_vertex[20].pos.y, f.vertex[20].pos.y);
  flagman_cloth_dest();
  EXPECT_EQ(pFlagCloth, nullptr);
  EXPECT_TRUE(flagman_cloth_vertex.empty());
  EXPECT_TRUE(flagman_cloth_index.empty());
  flagman_cloth_ctrl();  // nothing without a flag
}

}  // namespace
