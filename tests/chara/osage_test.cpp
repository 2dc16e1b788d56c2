// Swinging strands: the strand's step against hand-computed cases, the collision push-out, the
// segment matrices, and the game side over a writer-made character file and a bound skeleton.
#include "chara/osage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chara/cloth.h"
#include "render/dx_matrix.h"
#include "render/sysD3DDevice8.h"
#include "tests/chara/motion_rig.h"

namespace {

using charatest::ExactBlock;

// The tests work on two levels. Those on `Osage` build a `Strand` straight over the matrix stack,
// step it with `Calc` and compare nodes, velocities and segment matrices with numbers worked out
// by hand. Those on `RobOsage` go through the game's own path: `Load` puts a character file in
// `rd_chara_tbl`, `Robot` makes a character that names it, `rob_osage_init` builds the strands and
// `rob_osage_ctrl` steps them, with the results read from `rob_osage_info` and the matrix slots.
// Flags, wind and the matrix stack are globals shared by the tests, so each change has to be
// undone by a fixture or by the test itself.
constexpr float kG = kOsageGravity;
constexpr float kHalfPi = 1.57079632679f;

bool Finite(const _D3DVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
float Dist(const _D3DVECTOR3& a, const _D3DVECTOR3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// A strand of `n` joints of one length, built under the current matrix.
struct Strand {
  // `rot_z` sets the rest direction, which starts along +X: `kHalfPi` stands the strand up,
  // `-kHalfPi` lets it hang, 0 lays it flat. The matrix pointer is shared by the class and must be
  // set before `Init`, because the nodes take their slots from it there. The nodes then point into
  // this object's `matrices`, so a `Strand` must not be copied or moved.
  Strand(int n, float length, float rot_z, float pos_y = 0.0f) {
    root.bone = 0, root.coli_start = 0, root.joint_num = uint32_t(n);
    root.pos[0] = 0, root.pos[1] = pos_y, root.pos[2] = 0;
    root.rot[0] = 0, root.rot[1] = 0, root.rot[2] = rot_z;
    joints.resize(size_t(n));
    for (auto& j : joints) j.length = length;
    OSAGE::SetMatrixPtr(matrices);
    o.Init(&root, joints.data());
  }
  TAGosg_root root{};
  std::vector<TAGosg_joint> joints;
  // Node k writes slot k - 1 and the root has no slot. The longest strand built here has 4 joints,
  // well inside the 32.
  _D3DMATRIX matrices[32];
  OSAGE o;
};

class Osage : public ::testing::Test {
 protected:
  // Tests translate and rotate the top matrix without a push, so the stack starts over for each of
  // them.
  void SetUp() override { mxInitMatrix(); }
  // A push left without its pop, in the strand code or in a test, shows up here as a depth other
  // than 0.
  void TearDown() override { EXPECT_EQ(info_stack.depth, 0); }
};

// The last case has an anchor away from the origin: the point is (3, 4, 0) from it, a distance of
// 5, and a limit of 2.5 halves that offset, giving (1.5, 2, 1). The case at length 0 has distance
// 0 as well, where scaling by length over distance would give NaN.
TEST_F(Osage, LengthLimitPutsAFarPointBackAndLeavesOthers) {
  struct Case {
    _D3DVECTOR3 p, anchor;
    float length;
    _D3DVECTOR3 want;
  } cases[] = {
      {{0, -3, 0}, {0, 0, 0}, 1.0f, {0, -1, 0}},          // farther: on the sphere
      {{0, -1, 0}, {0, 0, 0}, 1.0f, {0, -1, 0}},          // exactly the length: unchanged
      {{0.5f, 0, 0}, {0, 0, 0}, 1.0f, {0.5f, 0, 0}},      // nearer: unchanged
      {{1, 1, 1}, {1, 1, 1}, 0.0f, {1, 1, 1}},            // coincident at length 0
      {{3, 4, 1}, {0, 0, 1}, 2.5f, {1.5f, 2.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    // The limit moves the point in place, so it works on a copy and the table stays as written.
    _D3DVECTOR3 p = c.p;
    length_limit(&p, &c.anchor, c.length);
    EXPECT_FLOAT_EQ(p.x, c.want.x);
    EXPECT_FLOAT_EQ(p.y, c.want.y);
    EXPECT_FLOAT_EQ(p.z, c.want.z);
  }
}

TEST_F(Osage, AStandingStrandFallsByFourGInsideAndTwoGAtTheEnd) {
  // Standing up, a joint moves towards its parent, so the length limit leaves the first alone;
  // the joints above follow it down.
  Strand s(3, 0.1f, kHalfPi);
  // Before any step the nodes lie 0.1, 0.2 and 0.3 above the root. Gravity tilts the rest
  // direction, but for a strand pointing straight up it only shortens the vector before it is
  // normalised, so the spacing is kept.
  for (int k = 1; k <= 3; ++k) {
    EXPECT_NEAR(s.o.node[size_t(k)].pos.y, 0.1f * float(k), 1e-6f);
    EXPECT_NEAR(s.o.node[size_t(k)].pos.x, 0.0f, 1e-6f);
  }
  s.o.Calc();
  // Joint 1 has joints beyond it and so gains 4g in one step. It ends at 0.1 - 4g, nearer to the
  // root than its length, so the limit does not hide the movement.
  EXPECT_NEAR(s.o.node[1].vel.y, -4 * kG, 1e-6f);
  EXPECT_NEAR(s.o.node[1].pos.y, 0.1f - 4 * kG, 1e-6f);
  // A single joint is the last one: 2g.
  Strand one(1, 0.1f, kHalfPi);
  one.o.Calc();
  EXPECT_NEAR(one.o.node[1].vel.y, -2 * kG, 1e-6f);
  EXPECT_NEAR(one.o.node[1].vel.x, 0.0f, 1e-7f);
}

// Gravity acts along the hanging segments and the length limit takes the whole movement back. The
// velocity must count what the limit undid: if it did not, it would grow with each of the 50
// steps. From a root at 0.5, joint 4 rests at 0.5 - 0.4 = 0.1.
TEST_F(Osage, AHangingStrandWithoutPullKeepsItsShapeAndZeroVelocity) {
  Strand s(4, 0.1f, -kHalfPi, 0.5f);
  for (int step = 0; step < 50; ++step) s.o.Calc();
  for (int k = 1; k <= 4; ++k) {
    const JOINT_NODE& n = s.o.node[size_t(k)];
    EXPECT_NEAR(n.pos.x, 0.0f, 1e-6f);
    EXPECT_NEAR(n.pos.y, 0.5f - 0.1f * float(k), 1e-5f);
    EXPECT_NEAR(n.pos.z, 0.0f, 1e-6f);
    EXPECT_NEAR(n.vel.y, 0.0f, 1e-6f);
  }
}

TEST_F(Osage, PosInitLaysTheStrandAlongItsRestDirectionTiltedByG) {
  // The translation has to come before the strand is built, since the nodes are laid out under the
  // matrix that is current at that moment.
  mxTranslate(1, 2, 3);
  Strand s(3, 0.2f, 0.0f);
  // The rest direction is (1, 0, 0) with g taken off its y, that is (1, -g, 0), whose length is
  // sqrt(1 + g * g). Dividing by it keeps the joints 0.2 apart along the tilted line.
  const float len = std::sqrt(1 + kG * kG);
  for (int k = 0; k <= 3; ++k) {
    const JOINT_NODE& n = s.o.node[size_t(k)];
    EXPECT_NEAR(n.pos.x, 1 + 0.2f * float(k) / len, 1e-5f);
    EXPECT_NEAR(n.pos.y, 2 - 0.2f * float(k) * kG / len, 1e-5f);
    EXPECT_NEAR(n.pos.z, 3, 1e-6f);
    EXPECT_FLOAT_EQ(n.vel.x, 0.0f);
    EXPECT_FLOAT_EQ(n.vel.y, 0.0f);
  }
}

TEST_F(Osage, SphereThenLengthLimit) {
  // A list carries no count, so the end entry is what stops the walk. The nodes keep the pointer,
  // which is why both lists are declared ahead of the strands that use them.
  const OSG_COLI near_sphere[] = {{kOsgColiSphere, {0, -0.15f, 0}, 0.2f, {0, 0}}, {kOsgColiEnd, {}, 0, {0, 0}}};
  const OSG_COLI big_sphere[] = {{kOsgColiSphere, {0, -0.1f, 0}, 0.5f, {0, 0}}, {kOsgColiEnd, {}, 0, {0, 0}}};
  {
    // Pushed out onto the sphere, which leaves it nearer to the root than its length.
    Strand s(1, 0.1f, -kHalfPi);
    s.o.node[1].coli = near_sphere;
    s.o.Calc();
    EXPECT_NEAR(Dist(s.o.node[1].pos, near_sphere[0].centre), 0.2f, 1e-5f);
    // The sphere's top is at -0.15 + 0.2 = 0.05, above the root. That is 0.05 from the root and
    // within the length of 0.1, so the limit leaves the joint there.
    EXPECT_NEAR(s.o.node[1].pos.y, 0.05f, 1e-5f);
  }
  {
    // Both cannot hold: the length limit wins.
    Strand s(1, 0.1f, -kHalfPi);
    // The centre is 0.1 from the root and the radius is 0.5, so the surface is nowhere nearer to
    // the root than 0.4. A joint of length 0.1 cannot reach it and ends inside the sphere.
    s.o.node[1].coli = big_sphere;
    s.o.Calc();
    EXPECT_NEAR(Dist(s.o.node[1].pos, s.o.node[0].pos), 0.1f, 1e-5f);
    EXPECT_LT(Dist(s.o.node[1].pos, big_sphere[0].centre), 0.5f);
  }
}

// The first point is 0.1 from the centre along +X and goes out to the radius, 1.0 + 0.2 = 1.2. The
// entry of type 7 has radius 5 and would catch every point in the table if it were not skipped.
// `down` is 3 long, yet the point at the centre moves by 0.2 only, so the rest direction has to be
// normalised first.
TEST_F(Osage, CollisionPushOut) {
  const OSG_COLI list[] = {{kOsgColiSphere, {1, 1, 1}, 0.2f, {0, 0}},
                           {7, {1, 1, 1}, 5.0f, {0, 0}},  // other types are skipped
                           {kOsgColiEnd, {}, 0, {0, 0}}};
  const _D3DVECTOR3 down{0, -3, 0};
  struct Case {
    _D3DVECTOR3 p;
    const _D3DVECTOR3* rest;
    _D3DVECTOR3 want;
  } cases[] = {
      {{1.1f, 1, 1}, nullptr, {1.2f, 1, 1}},  // inside: onto the surface along the line from the centre
      {{1.3f, 1, 1}, nullptr, {1.3f, 1, 1}},  // outside: unchanged
      {{1, 1, 1}, &down, {1, 0.8f, 1}},       // at the centre: out along the rest direction
      {{1, 1, 1}, nullptr, {1, 1, 1}},        // at the centre, no direction: unchanged
  };
  for (const Case& c : cases) {
    _D3DVECTOR3 p = c.p;
    osage_coli(&p, list, c.rest);
    EXPECT_NEAR(p.x, c.want.x, 1e-6f);
    EXPECT_NEAR(p.y, c.want.y, 1e-6f);
    EXPECT_NEAR(p.z, c.want.z, 1e-6f);
  }
}

// Joints of length 0 put all nodes on one point, where each segment direction and each distance
// would divide by zero.
TEST_F(Osage, ZeroLengthsAndASphereAtTheJointStayFinite) {
  Strand s(3, 0.0f, -kHalfPi);
  const OSG_COLI at_root[] = {{kOsgColiSphere, {0, 0, 0}, 0.2f, {0, 0}}, {kOsgColiEnd, {}, 0, {0, 0}}};
  for (int step = 0; step < 20; ++step) {
    s.o.Calc();
    // The sphere arrives after six steps, so both kinds of step are run. The vector of list
    // pointers is a temporary that dies at the end of this statement: `SetColi` has to hand each
    // node its own list, not keep the array.
    if (step == 5) s.o.SetColi(std::vector<const OSG_COLI*>(3, at_root).data());
  }
  for (const JOINT_NODE& n : s.o.node) {
    EXPECT_TRUE(Finite(n.pos));
    EXPECT_TRUE(Finite(n.vel));
  }
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(charatest::AllFinite(s.matrices[k]));
}

TEST_F(Osage, SegmentMatrixKStartsAtNodeKMinusOneAlongTheSegment) {
  mxTranslate(0.5f, 1.0f, 0.0f);
  mxRotateY(0.3f);
  Strand s(3, 0.25f, -1.0f);
  s.root.rot[0] = 0.4f;
  // Ten steps let the strand bend under the turned and shifted matrix, so the segments are checked
  // away from their starting layout.
  for (int step = 0; step < 10; ++step) s.o.Calc();
  // The slots are in the character's frame composed with nothing more: the stack held the bone.
  for (int k = 1; k <= 3; ++k) {
    const _D3DMATRIX& m = s.matrices[k - 1];
    const _D3DVECTOR3& a = s.o.node[size_t(k - 1)].pos;
    const _D3DVECTOR3& b = s.o.node[size_t(k)].pos;
    EXPECT_NEAR(m._41, a.x, 1e-4f);
    EXPECT_NEAR(m._42, a.y, 1e-4f);
    EXPECT_NEAR(m._43, a.z, 1e-4f);
    const float d = Dist(a, b);
    ASSERT_GT(d, 0.0f);
    // Row 1 of a segment matrix is where its X axis goes. It is divided by its own length so that
    // only the direction is compared, whatever scale the row carries.
    const float ax = std::sqrt(m._11 * m._11 + m._12 * m._12 + m._13 * m._13);
    EXPECT_NEAR(m._11 / ax, (b.x - a.x) / d, 1e-3f);
    EXPECT_NEAR(m._12 / ax, (b.y - a.y) / d, 1e-3f);
    EXPECT_NEAR(m._13 / ax, (b.z - a.z) / d, 1e-3f);
  }
}

TEST_F(Osage, SetForceSetColiAndDest) {
  Strand s(3, 0.1f, 0.0f);
  const float pull[] = {0.1f, 0.2f, 0.3f};
  s.o.SetForce(pull);
  // The array starts at joint 1: `pull[0]` goes to node 1 and `pull[1]` to node 2, while node 0,
  // the root, keeps 0.
  EXPECT_FLOAT_EQ(s.o.node[2].force, 0.2f);
  EXPECT_FLOAT_EQ(s.o.node[0].force, 0.0f);
  s.o.SetForce(static_cast<const float*>(nullptr));
  // A null array clears the pulls; node 3 held 0.3 from the call before.
  EXPECT_FLOAT_EQ(s.o.node[3].force, 0.0f);
  s.o.SetForce(0.002f);
  EXPECT_FLOAT_EQ(s.o.node[1].force, 0.002f);
  EXPECT_EQ(s.o.node[1].matrix, &s.matrices[0]);
  EXPECT_EQ(s.o.node[3].matrix, &s.matrices[2]);
  EXPECT_EQ(s.o.node[0].matrix, nullptr);
  s.o.Dest();
  // With no nodes left there is not even a root to read, so the two calls below must return before
  // they index the list.
  EXPECT_TRUE(s.o.node.empty());
  s.o.PosInit();
  s.o.Calc();  // nothing on an empty strand
}

TEST_F(Osage, MakeAxisMatrixTurnsXTowardsTheVector) {
  const _D3DVECTOR3 vs[] = {{1, 2, 3}, {-1, 0.5f, -2}, {0, -1, 0}, {0, 0, 0}};
  for (int type : {0, 1}) {
    for (const _D3DVECTOR3& v : vs) {
      // The axis matrix is applied to the top of the stack, so a unit matrix is pushed to see it
      // alone and popped before the next vector.
      mxPushUnitMatrix();
      make_axis_matrix(type, &v);
      _D3DVECTOR3 x{1, 0, 0}, got;
      mxCalcVector(&got, &x);
      mxPopMatrix();
      const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      if (len == 0) {
        // A zero vector gives no direction to turn to, so any finite result is accepted. This also
        // keeps the division by `len` below from being reached with 0.
        EXPECT_TRUE(Finite(got));
        continue;
      }
      EXPECT_NEAR(got.x, v.x / len, 1e-5f) << type;
      EXPECT_NEAR(got.y, v.y / len, 1e-5f) << type;
      EXPECT_NEAR(got.z, v.z / len, 1e-5f) << type;
    }
  }
}

// ---- the game side ----------------------------------------------------------------------------

class RobOsage : public charatest::MotionRig {
 protected:
  // The base `SetUp` starts the heap and the matrix stack and must run before the skeleton is
  // bound. The skeleton has bones 0 to 109, so the tests use 200 and 500 as bones it lacks. With
  // unit matrices on all bones, a root lies at the origin until a test moves its bone.
  void SetUp() override {
    MotionRig::SetUp();
    std::vector<testsupport::BoneSetSpec> sets(1);
    sets[0].bones.resize(110);
    ASSERT_EQ(Bind(sets), 1);
    for (int b = 0; b < 110; ++b) *player_.get_matrix(int16_t(b)) = charatest::ToD3D(charatest::Unit());
    osage_pos_init_flag = 0;
  }
  // The strands go first, while the character files are still in place. The table entries are
  // cleared next, because `files_` frees the blocks they point to after this method, and the
  // skeleton is unbound last.
  void TearDown() override {
    for (auto& r : robots_) rob_osage_dest(r.get());
    for (int set : sets_) rd_chara_tbl[set] = nullptr;
    osage_pos_init_flag = 0;
    EXPECT_EQ(info_stack.depth, 0);
    MotionRig::TearDown();
  }
  // A character file with `spec` as its swing record, loaded as set `set`.
  const TAGosg_header* Load(int set, const testsupport::OsageSpec& spec) {
    testsupport::CharaFileSpec c;
    c.has_osage = true;
    c.osage = spec;
    // `files_` owns the block until the test object is destroyed, so the table entry and the
    // returned record stay valid for the whole test.
    files_.push_back(std::make_unique<ExactBlock>(testsupport::CharaFile(c)));
    auto* tbl = reinterpret_cast<ST_Rd_chara_tbl*>(files_.back()->data.get());
    // The function returns null when it accepts the file. The check is an `EXPECT` because an
    // `ASSERT` can only be used in a function that returns nothing.
    EXPECT_EQ(add_offset_chara_tbl(tbl, uint32_t(files_.back()->size), set), nullptr);
    rd_chara_tbl[set] = tbl;
    sets_.push_back(set);
    return tbl->osage.Get();
  }
  tagEvWorkRobot* Robot(int index, int set) {
    // The robots are held by pointer so that their addresses survive when the vector grows.
    // `index` picks the row of strands and matrices, `chara` the character file.
    robots_.push_back(std::make_unique<tagEvWorkRobot>());
    tagEvWorkRobot* r = robots_.back().get();
    r->index = uint32_t(index);
    r->chara = set;
    return r;
  }
  // The strand hangs straight down from `bone`, with one length and one collision index for each
  // joint.
  static testsupport::OsageSpec OneStrand(uint32_t bone, uint32_t joints, float length) {
    testsupport::OsageSpec o;
    testsupport::StrandSpec s{bone, 0, joints};
    s.rot[2] = -kHalfPi;
    o.strands.push_back(s);
    o.joint_lengths.assign(joints, length);
    o.coli_index.assign(joints, 0);
    return o;
  }
  std::vector<std::unique_ptr<tagEvWorkRobot>> robots_;
  std::vector<int> sets_;
};

TEST_F(RobOsage, FirstStepStartsAtRestThenSteps) {
  Load(10, OneStrand(3, 2, 0.1f));
  *player_.get_matrix(3) = charatest::ToD3D(charatest::Translation(0, 1, 0));
  tagEvWorkRobot* r = Robot(1, 10);
  rob_osage_init(r, player_);
  // Each character has its own bit: index 1 sets 1 << 1 = 2, which asks for a layout at the next
  // step.
  EXPECT_EQ(osage_pos_init_flag, 2u);
  // Move the bone: the first step lays the strand at rest under the bone, then steps once.
  *player_.get_matrix(3) = charatest::ToD3D(charatest::Translation(0.5f, 2, 0));
  // A velocity this large would throw the joint far from its rest place. The first step has to
  // clear it when it lays the strand out again.
  rob_osage_info[1][0].node[1].vel = {1, 1, 1};
  rob_osage_ctrl(r, player_);
  EXPECT_EQ(osage_pos_init_flag, 0u);
  const OSAGE& o = rob_osage_info[1][0];
  EXPECT_NEAR(o.node[0].pos.x, 0.5f, 1e-6f);
  EXPECT_NEAR(o.node[1].pos.x, 0.5f, 1e-4f);
  EXPECT_NEAR(o.node[1].pos.y, 1.9f, 1e-4f);
  EXPECT_NEAR(o.node[2].pos.y, 1.8f, 1e-4f);
  // Set 10 has no tables: the pull stays at 0.002 and there are no spheres.
  EXPECT_FLOAT_EQ(o.node[1].force, 0.002f);
  EXPECT_EQ(o.node[1].coli, nullptr);
  EXPECT_EQ(o.node[1].matrix, &get_rob_osage_mat(r)[0]);
  // Slot 1 is the second segment, which starts at node 1: 2 - 0.1 = 1.9.
  EXPECT_NEAR(get_rob_osage_mat(r)[1]._42, 1.9f, 1e-4f);
}

TEST_F(RobOsage, NoSwingRecordAndBonesOutOfRange) {
  testsupport::CharaFileSpec c;
  files_.push_back(std::make_unique<ExactBlock>(testsupport::CharaFile(c)));
  auto* tbl = reinterpret_cast<ST_Rd_chara_tbl*>(files_.back()->data.get());
  ASSERT_EQ(add_offset_chara_tbl(tbl, uint32_t(files_.back()->size), 11), nullptr);
  rd_chara_tbl[11] = tbl;
  sets_.push_back(11);
  tagEvWorkRobot* r = Robot(2, 11);
  rob_osage_init(r, player_);
  // Without a swing record nothing is built, so no layout is asked for, and the step below has to
  // cope with a character that has no strands.
  EXPECT_EQ(osage_pos_init_flag, 0u);
  rob_osage_ctrl(r, player_);

  // A root bone the skeleton lacks: the unit matrix at set-up, left alone during steps.
  Load(12, OneStrand(500, 2, 0.1f));
  tagEvWorkRobot* q = Robot(3, 12);
  rob_osage_init(q, player_);
  const _D3DVECTOR3 before = rob_osage_info[3][0].node[2].pos;
  // Under the unit matrix the root is at the origin, and two joints of 0.1 hang down to -0.2.
  EXPECT_NEAR(before.y, -0.2f, 1e-3f);
  rob_osage_ctrl(q, player_);
  EXPECT_EQ(rob_osage_info[3][0].node[2].pos.y, before.y);
}

TEST_F(RobOsage, MakeColiData) {
  *player_.get_matrix(34) = charatest::ToD3D(charatest::Translation(1, 2, 3));
  const tagROB_OSAGE_COLI src[] = {
      {-1, kOsgColiSphere, 0.25f, {0, 0.26f, 0.37f}, {7, 8}},
      {34, kOsgColiSphere, 0.15f, {0.02f, 0, 0.08f}, {0, 0}},
      {200, kOsgColiSphere, 0.3f, {0, 0, 0}, {0, 0}},  // ends the list
      {34, kOsgColiSphere, 0.1f, {0, 0, 0}, {0, 0}},
      {0, kOsgColiEnd, 0, {0, 0, 0}, {0, 0}},
  };
  // One entry more than the spheres, for the end mark.
  OSG_COLI out[kOsageColiSpheres + 1];
  make_coli_data(player_, src, out);
  EXPECT_EQ(out[0].type, kOsgColiSphere);
  // Bone -1 means no bone: the centre is copied as it stands. For bone 34 the offset goes through
  // the bone's matrix, so x is 1 + 0.02 = 1.02 and z is 3 + 0.08 = 3.08.
  EXPECT_FLOAT_EQ(out[0].centre.y, 0.26f);
  EXPECT_FLOAT_EQ(out[0].radius, 0.25f);
  EXPECT_EQ(out[0].extra[0], 7u);
  EXPECT_FLOAT_EQ(out[1].centre.x, 1.02f);
  EXPECT_FLOAT_EQ(out[1].centre.z, 3.08f);
  // Bone 200 is not in the skeleton and closes the list, so the entry after it is dropped although
  // its bone exists.
  EXPECT_EQ(out[2].type, kOsgColiEnd);
  make_coli_data(player_, nullptr, out);
  EXPECT_EQ(out[0].type, kOsgColiEnd);
}

TEST_F(RobOsage, CollisionAndPullTablesBySet) {
  // Set 14: entries 4, 5 of the pull table for joints 1 and 2, spheres of entries 1 and 6.
  testsupport::OsageSpec spec = OneStrand(3, 2, 0.1f);
  spec.coli_index = {4, 0};
  Load(14, spec);
  tagEvWorkRobot* r = Robot(0, 14);
  rob_osage_init(r, player_);
  rob_osage_ctrl(r, player_);
  const OSAGE& o = rob_osage_info[0][0];
  // Both pulls differ from the 0.002 that a set without tables keeps, which shows that the table
  // was read.
  EXPECT_FLOAT_EQ(o.node[1].force, 0.01f);
  EXPECT_FLOAT_EQ(o.node[2].force, 0.01f);
  ASSERT_NE(o.node[1].coli, nullptr);
  EXPECT_FLOAT_EQ(o.node[1].coli[0].radius, 0.21f);
  EXPECT_FLOAT_EQ(o.node[2].coli[0].radius, 0.2f);
  EXPECT_EQ(o.node[2].coli[1].type, kOsgColiEnd);
}

TEST_F(RobOsage, DataBeyondTheLimitsIsNotBuilt) {
  // 17 strands (the loader refuses more than 16, so the count is raised in memory) and 40 joints.
  testsupport::OsageSpec spec;
  for (int s = 0; s < 17; ++s) spec.strands.push_back({3, 0, s < 2 ? 20u : 1u});
  // The file itself declares 16 strands, the most the loader takes, although 17 are written.
  spec.strand_num = 16;
  spec.joint_lengths.assign(20, 0.05f);
  spec.coli_index.assign(20, 31);  // pull index 31 + joint - 1 runs past the table
  TAGosg_header* h = const_cast<TAGosg_header*>(Load(13, spec));
  h->strand_num = 17;
  h->coli_index[3] = 99;
  tagEvWorkRobot* r = Robot(8, 13);  // slot 370
  testing::internal::CaptureStdout();
  rob_osage_init(r, player_);
  const std::string out = testing::internal::GetCapturedStdout();
  // Both excesses are reported together, in a single line.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_NE(out.find("17 strands"), std::string::npos) << out;
  EXPECT_NE(out.find("joints"), std::string::npos) << out;
  // A character has 32 matrix slots. Strand 0 takes 20 of them, which makes 21 nodes with its
  // root; strand 1 gets the 12 that are left, so 13 nodes, and its last joint holds slot 31. The
  // strands after that get nothing.
  EXPECT_EQ(rob_osage_info[8][0].node.size(), 21u);
  EXPECT_EQ(rob_osage_info[8][1].node.size(), 13u);
  for (int s = 2; s < kOsageStrands; ++s) EXPECT_TRUE(rob_osage_info[8][s].node.empty()) << s;
  EXPECT_EQ(rob_osage_info[8][1].node[12].matrix, &rob_osage_matrix[8][31]);
  for (int step = 0; step < 5; ++step) rob_osage_ctrl(r, player_);
  for (int s = 0; s < 2; ++s)
    for (const JOINT_NODE& n : rob_osage_info[8][s].node) EXPECT_TRUE(Finite(n.pos));
  // Joint 1 reads pull 31 + 0 = 31, which the table still has. Joint 2 would read 32, past its
  // end, and gets 0.
  EXPECT_FLOAT_EQ(rob_osage_info[8][0].node[1].force, osg_fal_force[31]);
  EXPECT_FLOAT_EQ(rob_osage_info[8][0].node[2].force, 0.0f);
  // The entry out of the table has an empty list; the 32 built joints have the 32 lists.
  EXPECT_EQ(rob_osage_info[8][0].node[4].coli[0].type, kOsgColiEnd);
  ASSERT_NE(rob_osage_info[8][1].node[12].coli, nullptr);
  EXPECT_EQ(rob_osage_info[8][1].node[12].coli[0].type, kOsgColiEnd);
}

TEST_F(RobOsage, TheDebugFlagStepsOnlyItsCharacter) {
  Load(10, OneStrand(3, 2, 0.1f));
  tagEvWorkRobot* a = Robot(0, 10);
  tagEvWorkRobot* b = Robot(1, 10);
  rob_osage_init(a, player_);
  rob_osage_init(b, player_);
  *player_.get_matrix(3) = charatest::ToD3D(charatest::Translation(0.3f, 0, 0));
  osage_debug_flag = 2;  // character 1 only
  rob_osage_ctrl(a, player_);
  rob_osage_ctrl(b, player_);
  // The fixture does not reset this flag, so it is put back here; the other tests rely on 0, which
  // steps every character.
  osage_debug_flag = 0;
  // Character 0 still has its root where `rob_osage_init` put it, although the bone has moved. Its
  // bit also stays set: 3 after both set-ups, less 2 for character 1, leaves 1.
  EXPECT_FLOAT_EQ(rob_osage_info[0][0].node[0].pos.x, 0.0f);
  EXPECT_FLOAT_EQ(rob_osage_info[1][0].node[0].pos.x, 0.3f);
  EXPECT_EQ(osage_pos_init_flag, 1u);
}

TEST_F(RobOsage, ACharacterOnSlot370Swings) {
  Load(10, OneStrand(3, 2, 0.1f));
  tagEvWorkRobot* r = Robot(8, 10);
  rob_osage_init(r, player_);
  *player_.get_matrix(3) = charatest::ToD3D(charatest::Translation(0.3f, 0, 0));
  rob_osage_ctrl(r, player_);
  rob_osage_ctrl(r, player_);
  // The strand was built at x = 0 and the bone moved afterwards, so a positive x can only come
  // from the steps.
  EXPECT_GT(rob_osage_info[8][0].node[2].pos.x, 0.0f);
  EXPECT_NE(get_rob_osage_mat(r)[1]._41, 0.0f);
}

}  // namespace

namespace {

// The sum make_wind_force scales the wind by, from the power-on timer.
float WindSum() {
  // Angles are 16-bit, with 65536 for a full turn, so the base angle repeats every 64 timer
  // counts. At timer 16 it is 16384, a quarter turn; the second multiple is a half turn and the
  // fourth wraps to 0. The timer is read afresh here, so the sum matches the code under test only
  // while the timer stands still between the two calls.
  const uint32_t a = (GetPowerOnTimer() * 1024u) & 0xFFFFu;
  float sum = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    const float angle = float((a * (i + 1)) & 0xFFFFu) * 3.14159265358979f / 32768.0f;
    sum += std::sin(angle) * wind_s_param[i] + 0.26f + std::cos(angle) * wind_c_param[i];
  }
  return sum;
}

TEST_F(Osage, WindFromTheMovementInTheCharactersFrame) {
  tagEvWorkRobot r{};
  r.base_mat = charatest::ToD3D(charatest::RotY(kHalfPi) * charatest::Translation(5, 0, 0));
  r.old_pos = {5, 0, 0};
  r.pos = {5, 0, 2};  // moved 2 along world +Z, which is the character's -X... turned back
  make_wind_force(&r);
  // The wind blows against the movement as long as the sum is positive, hence the minus sign.
  const float k = -WindSum() * 0.0026f;
  _D3DVECTOR3 local;
  mxPushLoadMatrix(&r.base_mat);
  const _D3DVECTOR3 moved{0, 0, 2};
  // Only the rotation of the frame matters for a vector, so the 5 units of translation in
  // `base_mat` do not show in `local`.
  mxCalcInvertVector(&local, &moved);
  mxPopMatrix();
  EXPECT_NEAR(std::fabs(local.x), 2.0f, 1e-5f);  // a turn about Y takes world Z onto local X
  EXPECT_NEAR(osage_wind.x, local.x * k, 1e-6f);
  EXPECT_NEAR(osage_wind.z, 0.0f, 1e-6f);
  wind_flag = 1;
  r.base_mat = charatest::ToD3D(charatest::Unit());
  make_wind_force(&r);
  // The character has still moved by 2, yet the wind is k and not 2k: with `wind_flag` at 1 a
  // fixed vector of length 1 along Z stands in for the movement.
  EXPECT_NEAR(osage_wind.z, k, 1e-6f);
  // Neither global is reset by the fixture, so both are cleared here for the tests that follow.
  wind_flag = 0;
  osage_wind = {0, 0, 0};
}

}  // namespace
