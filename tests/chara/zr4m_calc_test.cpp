// Skeletal evaluation: bone matrices from the curves, the aim and two-bone chains, blends from the
// saved pose, the save walk, and the rotation helpers under them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chara/zr4m.h"
#include "tests/chara/motion_rig.h"

using namespace testsupport;
using namespace charatest;

namespace {

// Checks evaluated poses against expected matrices that the tests multiply together themselves.
// Small builders describe skeletons and motions as data; a test binds the skeleton first, then
// sets a motion on the player, ticks once and reads the result through Bone(). The blend and save
// tests call the ZR4M_ functions on the player's work instead, because they need evaluating,
// saving and connecting as separate steps. Matrices use row vectors throughout: rows 0 to 2 are a
// bone's axes, row 3 is its position, and products apply from left to right.
constexpr float kPi = 3.14159265358979f;

// Sets only the kind, the links and the rest translation. Rest rotation, rest scale, ik_type and
// no_inherit_rot keep BoneSpec's defaults until a test assigns them.
BoneSpec Spec(uint8_t kind, std::vector<uint16_t> children, float tx = 0, float ty = 0, float tz = 0) {
  BoneSpec b;
  b.kind = kind;
  b.children = std::move(children);
  b.trans[0] = tx, b.trans[1] = ty, b.trans[2] = tz;
  return b;
}

// ---------------------------------------------------------------------------------------------
// Forward kinematics
// ---------------------------------------------------------------------------------------------

using Zr4mPose = MotionRig;

TEST_F(Zr4mPose, EveryBoneMatrixFollowsItsCurvesInTheirOrder) {
  BoneSetSpec s;
  s.bones = {
      Spec(0, {1, 5}),              // 0: all nine channels animated
      Spec(1, {2}, 0.5f, 0, 0),     // 1: rotation z animated, rest rotation and a real rest scale
      Spec(4, {3}, 0, 1.0f, 0),     // 2: translation fixed at rest even though animated
      Spec(0, {4}, 0.25f, 0, 0),    // 3: drops the rotation it inherits
      Spec(5, {}),                  // 4: its parent's matrix
      Spec(0, {}),                  // 5: a rotation curve between two keys
      Spec(0, {}, 7, 7, 7),         // 6: linked to nothing
  };
  s.bones[1].rot[0] = 0.25f, s.bones[1].rot[1] = -0.5f;
  s.bones[1].scale[0] = 2.0f;
  s.bones[3].no_inherit_rot = 1;
  s.bones[3].rot[2] = 1.0f;
  ASSERT_EQ(Bind({s}), 1);

  MotionSpec m;
  m.frame_num = 60;
  m.flags = kZr4mWideChannels;  // masks above 0xFF
  // Mask bits 0x038 select translation, 0x007 rotation and 0x1C0 scale, and the constants follow
  // in that order, whatever the bit order. Within the rotation group 0x004 is x, 0x002 is y and
  // 0x001 is z. So 0x022 | 0x100 on bone 2 reads 9 as a translation, 0.5 as rotation y and 1.005
  // as a scale.
  m.channels = {
      {0, 0x1FF, {Constant(1), Constant(2), Constant(3), Constant(0.25f), Constant(0.5f), Constant(-0.75f),
                  Constant(1.5f), Constant(1), Constant(0.5f)}},
      {1, 0x001, {Constant(-0.25f)}},
      {2, 0x022 | 0x100, {Constant(9), Constant(0.5f), Constant(1.005f)}},
      {3, 0x004, {Constant(0.5f)}},
      {5, 0x001, {Curve({{0, 1, 0.0f}, {60, 1, 1.0f}})}},
      {6, 0x020, {Constant(5)}},
  };
  files_.push_back(std::make_unique<ExactBlock>(MotionFile({m})));
  ASSERT_EQ(player_.SetMotionAddr(0, files_.back()->data.get(), files_.back()->size), 1);
  const _D3DMATRIX marker = ToD3D(Scaling(3, 3, 3));
  // Bone 6 has a channel in the motion but no parent links to it, so the walk from bone 0 must not
  // reach it. The marker would be overwritten if it did.
  Bone(6).matrix = marker;
  // Half way along bone 5's curve, which runs from 0 to 1 over 60 frames, so its z rotation is
  // expected to be 0.5.
  player_.SetFrame(30);
  Tick();

  // A local matrix is scale, then rotation, then translation, and the parent's matrix goes on the
  // right. Swapping any two factors changes the result, because this scale is not uniform and the
  // rotation uses three axes.
  const M4 m0 = Scaling(1.5f, 1, 0.5f) * RotZYX(0.25f, 0.5f, -0.75f) * Translation(1, 2, 3);
  // Channels without a curve fall back to the rest values: x 0.25 and y -0.5 come from the
  // skeleton, while the curve's -0.25 replaces the rest z.
  const M4 m1 = Scaling(2, 1, 1) * RotZYX(0.25f, -0.5f, -0.25f) * Translation(0.5f, 0, 0) * m0;
  const M4 m2 = RotZYX(0, 0.5f, 0) * Translation(0, 1, 0) * m1;  // 1.005 is within 0.01 of 1
  M4 t3 = Translation(0.25f, 0, 0) * m2;
  // Only the upper 3x3 is reset, so row 3 keeps the position worked out through bone 2. A bone
  // that drops its parent's rotation still moves with the parent, and loses the inherited scale as
  // well.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t3.m[r][c] = r == c ? 1.0f : 0.0f;
  // Rotation x is the curve's 0.5 and z the rest value 1.0, both applied on top of the cleared
  // axes.
  const M4 m3 = RotZYX(0.5f, 0, 1.0f) * t3;
  const M4 m5 = RotZ(0.5f) * m0;
  EXPECT_TRUE(Near(m0, Bone(0).matrix));
  EXPECT_TRUE(Near(m1, Bone(1).matrix));
  EXPECT_TRUE(Near(m2, Bone(2).matrix));
  EXPECT_TRUE(Near(m3, Bone(3).matrix));
  EXPECT_TRUE(Near(m3, Bone(4).matrix));
  EXPECT_TRUE(Near(m5, Bone(5).matrix));
  EXPECT_TRUE(Near(FromD3D(marker), Bone(6).matrix));
  EXPECT_EQ(player_.get_matrix(3), &Bone(3).matrix);
  // As an int16_t this index is negative. It must give null rather than have its top bit masked
  // off and return bone 3.
  EXPECT_EQ(player_.get_matrix(int16_t(0x8000 | 3)), nullptr);
  // The skeleton has bones 0 to 6, so 7 is the first index past the end.
  EXPECT_EQ(player_.get_matrix(7), nullptr);
  EXPECT_EQ(player_.get_matrix(-1), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Chains
// ---------------------------------------------------------------------------------------------

// Bone 0, chain bone 1 (its rest translation and rotation z given), upper 2, lower 3 of length 1,
// end 4 at length 1; the middle bone's bend side `side`.
BoneSetSpec TwoBoneArm(uint8_t side, float ty = 0, float rz = 0) {
  // The chain's root bone carries ik_type 2, while the bend side sits in the ik_type of the middle
  // bone. Both segments have length 1, so the limb reaches 2 from the root.
  BoneSetSpec s;
  s.bones = {Spec(0, {1}), Spec(2, {2}, 0, ty, 0), Spec(3, {3}), Spec(3, {4}, 1, 0, 0), Spec(5, {}, 1, 0, 0)};
  s.bones[1].ik_type = 2;
  s.bones[1].rot[2] = rz;
  s.bones[3].ik_type = side;
  return s;
}

// A chain's target is given as translation curves on its end bone. The flags choose the frame in
// which the three values are read.
MotionSpec TargetAt(uint16_t end, float x, float y, float z, uint16_t flags = 0) {
  MotionSpec m;
  m.flags = flags;
  m.channels = {{end, 0x038, {Constant(x), Constant(y), Constant(z)}}};
  return m;
}

// Holds directions, row 3 positions and target points alike.
struct Axis {
  float x, y, z;
};

::testing::AssertionResult Row(const _D3DMATRIX& m, int row, Axis want, float tol = 1e-5f) {
  const float* r = m.m[row];
  // Written as "within tolerance" rather than "outside it" so that a NaN fails: each comparison
  // with NaN is false, and control falls through to the failure.
  if (std::fabs(r[0] - want.x) <= tol && std::fabs(r[1] - want.y) <= tol && std::fabs(r[2] - want.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "row " << row << " is (" << r[0] << ", " << r[1] << ", " << r[2]
                                       << "), want (" << want.x << ", " << want.y << ", " << want.z << ")";
}

class Zr4mChain : public MotionRig {
 protected:
  // Binds `s` and plays motion 0 of a file of `motions` at frame 0 once.
  void Pose(const BoneSetSpec& s, const std::vector<MotionSpec>& motions, int number = 0) {
    ASSERT_EQ(Bind({s}), 1);
    Play(motions, number);
  }
  // Adds a motion to the skeleton already bound and evaluates it once. It returns void because
  // ASSERT_EQ needs a function without a return value.
  void Play(const std::vector<MotionSpec>& motions, int number = 0) {
    files_.push_back(std::make_unique<ExactBlock>(MotionFile(motions)));
    ASSERT_EQ(player_.SetMotionAddr(number, files_.back()->data.get(), files_.back()->size), 1);
    Tick();
  }
};

TEST_F(Zr4mChain, TwoBonesLieStraightAtOrBeyondReachAndBendByTheCosineRuleWithin) {
  // The sine of 60 degrees. With both segments and the distance equal to 1 the triangle is
  // equilateral: the cosine at the root is (1 + 1 - 1) / 2 = 0.5.
  const float h = std::sqrt(3.0f) / 2;
  const struct {
    float d;
    uint8_t side;
    Axis upper, lower_pos, lower;
  } cases[] = {
      {2, 1, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
      {3, 0, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
      {1000, 1, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
      // 60 degrees off the target line, the lower bone 120 degrees against it, on the named side.
      {1, 1, {0.5f, h, 0}, {0.5f, h, 0}, {0.5f, -h, 0}},
      {1, 0, {0.5f, -h, 0}, {0.5f, -h, 0}, {0.5f, h, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "distance " << c.d << ", side " << int(c.side));
    // Binds again for each case, since the bend side is part of the skeleton and not of the
    // motion.
    Pose(TwoBoneArm(c.side), {TargetAt(4, c.d, 0, 0)});
    EXPECT_TRUE(Row(Bone(2).matrix, 0, c.upper));
    EXPECT_TRUE(Row(Bone(2).matrix, 3, {0, 0, 0}));
    // The lower bone starts one unit along the upper bone's X axis. At distance 1, adding the
    // lower axis (0.5, -h) to (0.5, h) brings the end to the target (1, 0).
    EXPECT_TRUE(Row(Bone(3).matrix, 3, c.lower_pos));
    EXPECT_TRUE(Row(Bone(3).matrix, 0, c.lower));
    EXPECT_TRUE(Near(FromD3D(Bone(3).matrix), Bone(4).matrix));  // the end takes the lower bone's
  }
}

TEST_F(Zr4mChain, ATargetOnTheChainsRootOrOnItsZAxisGivesNoNaN) {
  // One target has no distance at all; the others have x and y both 0, so they give no heading in
  // the XY plane. Their distances 1, 2 and 2.5 lie within, exactly at and beyond the reach.
  for (Axis p : {Axis{0, 0, 0}, Axis{0, 0, 1}, Axis{0, 0, -2.5f}, Axis{0, 0, 2}}) {
    SCOPED_TRACE(testing::Message() << "target " << p.x << ", " << p.y << ", " << p.z);
    Pose(TwoBoneArm(1), {TargetAt(4, p.x, p.y, p.z)});
    for (int b = 0; b < 5; ++b) EXPECT_TRUE(AllFinite(Bone(b).matrix)) << "bone " << b;
  }
  // Along Z within reach the limb still bends and its end lands on the target.
  Pose(TwoBoneArm(1), {TargetAt(4, 0, 0, 1)});
  // Bone 4 copies the lower bone's matrix without its own offset, so the limb's tip has to be
  // computed by going one unit along the lower bone's X axis.
  M4 end = Translation(1, 0, 0) * FromD3D(Bone(3).matrix);
  EXPECT_NEAR(end.m[3][0], 0.0f, 1e-5f);
  EXPECT_NEAR(end.m[3][2], 1.0f, 1e-5f);
}

TEST_F(Zr4mChain, AnAimPointsItsBonesXAxisAtTheTarget) {
  BoneSetSpec s;
  s.bones = {Spec(0, {1}), Spec(2, {2}), Spec(3, {3}, 0.5f, 0, 0), Spec(5, {})};
  // An ik_type of 1 makes this the root of a chain with a single aiming bone, where 2 makes a
  // two-bone chain.
  s.bones[1].ik_type = 1;
  s.bones[2].scale[1] = 2.0f;
  MotionSpec m = TargetAt(3, 1.5f, 2, 2);
  // Inserted in front so that the channels stay in ascending bone order. Mask 0x080 is the y
  // scale, and its curve value 3 competes with the rest scale 2 set above.
  m.channels.insert(m.channels.begin(), {2, 0x080, {Constant(3)}});
  Pose(s, {m});
  // From the aim bone's root at (0.5, 0, 0) the target lies along (1, 2, 2), three away.
  EXPECT_TRUE(Row(Bone(2).matrix, 0, {1.0f / 3, 2.0f / 3, 2.0f / 3}));
  EXPECT_TRUE(Row(Bone(2).matrix, 3, {0.5f, 0, 0}));
  // Scale is the leftmost factor, so the y scale shows up as the length of row 1.
  const float len = std::sqrt(Bone(2).matrix._21 * Bone(2).matrix._21 + Bone(2).matrix._22 * Bone(2).matrix._22 +
                              Bone(2).matrix._23 * Bone(2).matrix._23);
  EXPECT_NEAR(len, 3.0f, 1e-5f);  // the scale curve, not the rest scale
}

TEST_F(Zr4mChain, WithoutTargetKeysTheChainBonesAreOrdinaryBones) {
  BoneSetSpec s = TwoBoneArm(1);
  MotionSpec m;
  // The end bone has no translation channel here, so there is nothing to solve for and bones 2 and
  // 3 take their own rotation curves.
  m.channels = {{2, 0x001, {Constant(0.5f)}}, {3, 0x001, {Constant(-0.25f)}}};
  Pose(s, {m});
  const M4 upper = RotZ(0.5f);
  EXPECT_TRUE(Near(upper, Bone(2).matrix));
  // The lower bone keeps its rest offset of one unit and hangs from the upper bone like any child.
  EXPECT_TRUE(Near(RotZ(-0.25f) * Translation(1, 0, 0) * upper, Bone(3).matrix));
}

TEST_F(Zr4mChain, ATargetInTheParentFrameGivesThePoseOfTheSamePointInTheCharactersFrame) {
  // Curves: the chain bone stands one up, so (1, 0, 0) of its frame is (1, 1, 0) of the character's.
  Pose(TwoBoneArm(1, 1.0f), {TargetAt(4, 1, 0, 0, kZr4mTargetsInParentFrame)});
  // Taken as copies, because the next Pose overwrites the bones' matrices.
  const _D3DMATRIX upper = Bone(2).matrix, lower = Bone(3).matrix;
  // The chain's root is at (0, 1, 0) and the target one unit from it, so the limb bends by 60
  // degrees just as in the distance 1 case.
  EXPECT_TRUE(Row(upper, 0, {0.5f, std::sqrt(3.0f) / 2, 0}));
  Pose(TwoBoneArm(1, 1.0f), {TargetAt(4, 1, 1, 0)});
  EXPECT_TRUE(Near(FromD3D(upper), Bone(2).matrix));
  EXPECT_TRUE(Near(FromD3D(lower), Bone(3).matrix));

  // A turned chain bone and positions given through SetLeaf.
  const _D3DVECTOR3 local{0.75f, 0.5f, 0.25f};
  // The chain bone's expected matrix: rest rotation z 0.5 and one unit up. Bone 0 adds nothing, so
  // this also maps points of the parent frame to the character's frame.
  const M4 root = RotZ(0.5f) * Translation(0, 1, 0);
  M4 p = Translation(local.x, local.y, local.z) * root;
  const _D3DVECTOR3 world{p.m[3][0], p.m[3][1], p.m[3][2]};
  ASSERT_EQ(Bind({TwoBoneArm(0, 1.0f, 0.5f)}), 1);
  // Two motions that differ only in the frame flag. Their curve target (9, 9, 9) is far out of
  // reach, so a position from SetLeaf that was ignored would show as a straight limb.
  files_.push_back(std::make_unique<ExactBlock>(
      MotionFile({TargetAt(4, 9, 9, 9, kZr4mTargetsInParentFrame), TargetAt(4, 9, 9, 9)})));
  ASSERT_EQ(player_.SetMotionAddr(0, files_.back()->data.get(), files_.back()->size), 1);
  player_.SetLeaf(4, &local);
  Tick();
  const _D3DMATRIX upper2 = Bone(2).matrix, lower2 = Bone(3).matrix;
  // After the evaluation leaf_pos holds the point in the character's frame, although it was given
  // in the parent's.
  EXPECT_NEAR(Bone(4).leaf_pos.x, world.x, 1e-6f);
  ASSERT_EQ(player_.SetMotionAddr(1, files_.back()->data.get(), files_.back()->size), 1);
  // Has to be given again, because an override serves a single evaluation.
  player_.SetLeaf(4, &world);
  Tick();
  EXPECT_TRUE(Near(FromD3D(upper2), Bone(2).matrix));
  EXPECT_TRUE(Near(FromD3D(lower2), Bone(3).matrix));
}

TEST_F(Zr4mChain, LeafOverridesLastOneEvaluation) {
  // Expected values go through Packed as well, so that they match what the curve yields after
  // storage in the motion file rather than the literal.
  const float y = Packed(0.3f);
  Pose(TwoBoneArm(1), {TargetAt(4, 1.5f, 0.3f, 0)});
  EXPECT_FLOAT_EQ(Bone(4).leaf_pos.y, y);

  // A height limit of 0 under a target at 0.3: this evaluation solves towards y 0 only.
  player_.SetLeafBellowY(4, 0.0f);
  Tick();
  EXPECT_EQ(Bone(4).leaf_pos.y, 0.0f);
  // The evaluation clears the mode, which is what limits an override to one tick.
  EXPECT_EQ(Bone(4).leaf_mode, 0u);
  M4 end = Translation(1, 0, 0) * FromD3D(Bone(3).matrix);
  // The height limit changes y alone; x still comes from the curve.
  EXPECT_NEAR(end.m[3][0], Packed(1.5f), 1e-5f);
  EXPECT_NEAR(end.m[3][1], 0.0f, 1e-5f);
  Tick();
  end = Translation(1, 0, 0) * FromD3D(Bone(3).matrix);
  EXPECT_NEAR(end.m[3][1], y, 1e-5f);
  EXPECT_FLOAT_EQ(Bone(4).leaf_pos.y, y);
  // A limit above the curve's target leaves it alone.
  player_.SetLeafBellowY(4, 1.0f);
  Tick();
  EXPECT_FLOAT_EQ(Bone(4).leaf_pos.y, y);

  // A given position replaces the curve's once.
  const _D3DVECTOR3 up{0, 2, 0};
  player_.SetLeaf(4, &up);
  Tick();
  EXPECT_TRUE(Row(Bone(2).matrix, 0, {0, 1, 0}));
  EXPECT_TRUE(Row(Bone(3).matrix, 3, {0, 1, 0}));
  Tick();
  EXPECT_FLOAT_EQ(Bone(4).leaf_pos.x, Packed(1.5f));

  // Bones the skeleton lacks are ignored.
  player_.SetLeaf(200, &up);
  player_.SetLeafBellowY(5, 0.0f);
  Tick();
  EXPECT_FLOAT_EQ(Bone(4).leaf_pos.y, y);
}

// ---------------------------------------------------------------------------------------------
// Blends and saving
// ---------------------------------------------------------------------------------------------

using Zr4mBlend = MotionRig;

// Takes the angles a bone stores and composes them in the order the forward kinematics tests
// expect.
M4 RotationOf(const _D3DVECTOR3& r) { return RotZYX(r.x, r.y, r.z); }

TEST_F(Zr4mBlend, AnimatedValuesMoveFromTheSavedOnesAtTheRateTheRootsHeightWithItsSquare) {
  BoneSetSpec s;
  s.bones = {Spec(0, {1}), Spec(0, {2}, 1, 0, 0), Spec(4, {}, 0, 1, 0)};
  ASSERT_EQ(Bind({s}), 1);
  MotionSpec a, b;
  a.flags = b.flags = kZr4mWideChannels;
  a.channels = {{0, 0x1FF,
                 {Constant(1), Constant(2), Constant(3), Constant(0.25f), Constant(0.5f), Constant(-0.75f),
                  Constant(1), Constant(2), Constant(1)}},
                {1, 0x03F, {Constant(0), Constant(1), Constant(0), Constant(1), Constant(0), Constant(0)}},
                {2, 0x007, {Constant(0.5f), Constant(0.5f), Constant(0.5f)}}};
  b.channels = {{0, 0x1FF,
                 {Constant(-1), Constant(4), Constant(3), Constant(-0.5f), Constant(0.25f), Constant(1.5f),
                  Constant(2), Constant(1), Constant(1)}},
                {1, 0x03F, {Constant(2), Constant(1), Constant(0), Constant(0), Constant(1), Constant(0)}},
                {2, 0x007, {Constant(-0.5f), Constant(0), Constant(1)}}};
  files_.push_back(std::make_unique<ExactBlock>(MotionFile({a, b})));
  ST_ZR4MWORK* w = player_.get_zr4mwork();
  char* file = files_.back()->chars();
  const size_t size = files_.back()->size;
  // Motion a is evaluated and saved first to become the pose to blend from. Motion b is then set
  // up and evaluated without blending, which gives the pose to blend to.
  ASSERT_EQ(ZR4M_InitMotionData(w, files_.back()->header(0), file, size), 1);
  ZR4M_MotionCalc(w, 0);
  ZR4M_MotionCalcSave(w, 123);
  for (int i = 0; i < 3; ++i) {
    // Twelve bytes are the three floats of a vector, so the saved copy must match bit for bit.
    EXPECT_EQ(std::memcmp(&Bone(i).save_rot, &Bone(i).rot, 12), 0);
    EXPECT_EQ(std::memcmp(&Bone(i).save_scale, &Bone(i).scale, 12), 0);
  }
  ASSERT_EQ(ZR4M_InitMotionData(w, files_.back()->header(1), file, size), 1);
  ZR4M_MotionCalc(w, 0);
  // Copies of the bones, because each connect call below overwrites their current values with
  // blended ones.
  std::vector<KinematicChain> target(3);
  for (int i = 0; i < 3; ++i) target[size_t(i)] = Bone(i);

  for (float r : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
    SCOPED_TRACE(testing::Message() << "rate " << r);
    // The blend works through the global info_stack and smth_flag. Each call must leave the depth
    // as it found it and the flag at 0, or it would affect later evaluations.
    const int depth = info_stack.depth;
    // Each rate starts from the saved pose and not from the previous rate's result, so the order
    // of the rates does not matter.
    ZR4M_MotionCalcConnect(w, 0, r);
    EXPECT_EQ(info_stack.depth, depth);
    EXPECT_EQ(smth_flag, 0);
    for (int i = 0; i < 3; ++i) {
      const KinematicChain& g = Bone(i);
      const KinematicChain& t = target[size_t(i)];
      const float* st = &g.save_trans.x;
      const float* tt = &t.trans.x;
      for (int k = 0; k < 3; ++k) {
        // Only the root's y uses the squared rate. At rate 0.5 it goes a quarter of the way from 2
        // to 4, giving 2.5, while x goes half way from 1 to -1, giving 0.
        const float rate = (i == 0 && k == 1) ? r * r : r;
        if (i < 2) {
          EXPECT_FLOAT_EQ((&g.trans.x)[k], st[k] + (tt[k] - st[k]) * rate) << "bone " << i;
        }
        EXPECT_FLOAT_EQ((&g.scale.x)[k], (&g.save_scale.x)[k] + ((&t.scale.x)[k] - (&g.save_scale.x)[k]) * r)
            << "bone " << i;
      }
      _D3DMATRIX want;
      const _D3DMATRIX ra = ToD3D(RotationOf(t.rot)), rb = ToD3D(RotationOf(g.save_rot));
      // The target is the first rotation and the saved one the second, as rate 0 returns the
      // second and rate 1 the first.
      rotate_smooth_mat(&want, &ra, &rb, r);
      // Compared as matrices, because different angle triples can describe the same rotation.
      EXPECT_TRUE(Near(FromD3D(want), ToD3D(RotationOf(g.rot)))) << "bone " << i;
    }
    EXPECT_EQ(Bone(2).trans.x, 0.0f);  // a fixed translation is not blended
  }
}

TEST_F(Zr4mBlend, SavingCopiesWhatEachKindAnimates) {
  BoneSetSpec s;
  // 0..5 one of each kind; 6 a two-bone chain below 2: upper 6, lower 7, end 8.
  s.bones = {Spec(0, {1, 2, 3, 4, 5}), Spec(1, {}), Spec(2, {6}), Spec(3, {}), Spec(4, {}), Spec(5, {}),
             Spec(3, {7}), Spec(3, {8}, 1, 0, 0), Spec(5, {}, 1, 0, 0)};
  // Turns bone 2 into a two-bone chain root. Bones 3 and 6 share a kind, but only bone 6 has a
  // chain above it, which is why their rows differ in the table below.
  s.bones[2].ik_type = 2;
  for (bool keys : {true, false}) {
    SCOPED_TRACE(keys ? "target keys" : "no target keys");
    ASSERT_EQ(Bind({s}), 1);
    if (keys) {
      files_.push_back(std::make_unique<ExactBlock>(MotionFile({TargetAt(8, 1, 0, 0)})));
      ASSERT_EQ(player_.SetMotionAddr(0, files_.back()->data.get(), files_.back()->size), 1);
    }
    // The two values differ in every component, so a copied field can be told from one left alone.
    // No evaluation runs here; the save walk works on these hand-written values.
    const _D3DVECTOR3 v{1, 2, 3}, old{-7, -7, -7};
    for (int i = 0; i < 9; ++i) {
      KinematicChain& b = Bone(i);
      b.trans = b.rot = b.scale = b.leaf_pos = v;
      b.save_trans = b.save_rot = b.save_scale = b.save_leaf_pos = old;
    }
    ZR4M_MotionCalcSave(player_.get_zr4mwork(), 0);
    EXPECT_EQ(smth_flag, 0);
    auto saved = [&](const _D3DVECTOR3& g) { return g.x == v.x && g.y == v.y && g.z == v.z; };
    // With target keys the chain is saved as its end's target, and its two bones save only their
    // scale. Without keys they save all three vectors like ordinary bones, and the end saves
    // nothing.
    const struct {
      int bone;
      bool trans, rot, scale, leaf;
    } want[] = {
        {0, true, true, true, false},  {1, true, true, true, false},   {2, true, true, true, false},
        {3, false, false, false, false}, {4, false, true, true, false}, {5, false, false, false, false},
        {6, !keys, !keys, true, false}, {7, !keys, !keys, true, false}, {8, false, false, false, keys},
    };
    for (const auto& w : want) {
      const KinematicChain& b = Bone(w.bone);
      EXPECT_EQ(saved(b.save_trans), w.trans) << "bone " << w.bone;
      EXPECT_EQ(saved(b.save_rot), w.rot) << "bone " << w.bone;
      EXPECT_EQ(saved(b.save_scale), w.scale) << "bone " << w.bone;
      EXPECT_EQ(saved(b.save_leaf_pos), w.leaf) << "bone " << w.bone;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Rotation helpers
// ---------------------------------------------------------------------------------------------

bool Orthonormal(const _D3DMATRIX& m) {
  const M4 a = FromD3D(m);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      float dot = 0;
      // Multiplies column i with column k: the sum must be 1 for a column with itself and 0 for
      // two different ones.
      for (int j = 0; j < 3; ++j) dot += a.m[j][i] * a.m[j][k];
      if (std::fabs(dot - (i == k ? 1.0f : 0.0f)) > 1e-5f) return false;
    }
  const float det = a.m[0][0] * (a.m[1][1] * a.m[2][2] - a.m[1][2] * a.m[2][1]) -
                    a.m[0][1] * (a.m[1][0] * a.m[2][2] - a.m[1][2] * a.m[2][0]) +
                    a.m[0][2] * (a.m[1][0] * a.m[2][1] - a.m[1][1] * a.m[2][0]);
  // Orthonormal columns also allow a mirrored matrix, whose determinant is -1. Requiring 1 leaves
  // only rotations.
  return std::fabs(det - 1.0f) < 1e-5f;
}

TEST(Zr4mRotation, SmoothingGivesBAtRateZeroAAtOneAndRotationsBetween) {
  const _D3DMATRIX a = ToD3D(RotZYX(0.3f, -1.1f, 2.0f)), b = ToD3D(RotZYX(-0.4f, 0.2f, 0.1f));
  _D3DMATRIX c;
  rotate_smooth_mat(&c, &a, &b, 0.0f);
  EXPECT_TRUE(Near(FromD3D(b), c));
  rotate_smooth_mat(&c, &a, &b, 1.0f);
  EXPECT_TRUE(Near(FromD3D(a), c));
  // Mixing two rotation matrices entry by entry shortens and skews the axes, so the rates in
  // between show whether the result is made a rotation again.
  for (float r : {0.1f, 0.3f, 0.5f, 0.7f, 0.95f}) {
    rotate_smooth_mat(&c, &a, &b, r);
    EXPECT_TRUE(Orthonormal(c)) << "rate " << r;
  }
}

TEST(Zr4mRotation, NearlyOppositeRotationsGiveTheNearerWhole) {
  // Half a turn apart about Z: half way, both blended columns vanish.
  const _D3DMATRIX a = ToD3D(RotZ(kPi)), b = ToD3D(Unit());
  // Slightly under half a turn: half way, the blended columns are not zero but only about 0.002
  // long, and the whole rotation is still expected.
  const _D3DMATRIX a2 = ToD3D(RotZ(kPi - 0.004f));
  const struct {
    const _D3DMATRIX* a;
    float rate;
    const _D3DMATRIX* want;
  } cases[] = {{&a, 0.5f, &a}, {&a, 0.499f, &b}, {&a, 0.501f, &a}, {&a2, 0.5f, &a2}};
  for (const auto& c : cases) {
    _D3DMATRIX out;
    rotate_smooth_mat(&out, c.a, &b, c.rate);
    EXPECT_TRUE(Near(FromD3D(*c.want), out)) << "rate " << c.rate;
    EXPECT_TRUE(Orthonormal(out)) << "rate " << c.rate;
  }
}

TEST(Zr4mRotation, SolvingRecoversTheAnglesOfARotation) {
  const float e = 1e-4f;
  const struct {
    float x, y, z;
  } angles[] = {{0, 0, 0},           {0.3f, -0.4f, 1.2f},        {-2.5f, 1.0f, -3.0f},
                {1.0f, kPi / 2 - e, 0.5f}, {-0.7f, -kPi / 2 + e, 2.0f}, {0.2f, 1.5707f, -1.0f},
                {1.4f, -1.5707f, 0.3f}};
  for (const auto& a : angles) {
    const _D3DMATRIX m = ToD3D(RotZYX(a.x, a.y, a.z));
    _D3DVECTOR3 got;
    utiSolveMatrixRotation(&m, &got);
    // The rebuilt matrix is compared first, since another angle triple may be an equally valid
    // answer.
    EXPECT_TRUE(Near(RotZYX(got.x, got.y, got.z), m, 2e-4f)) << a.x << " " << a.y << " " << a.z;
    // The angles themselves are compared only where x and y lie within a quarter turn. The triple
    // starting with -2.5 falls outside, so only its matrix counts.
    if (std::fabs(a.x) < kPi / 2 && std::fabs(a.y) < kPi / 2) {
      EXPECT_NEAR(got.x, a.x, 1e-3f);
      EXPECT_NEAR(got.y, a.y, 1e-3f);
    }
  }
  // Turned a quarter about Y exactly (no X): X and Z turns cannot be told apart; X is taken as 0.
  for (float sy : {1.0f, -1.0f}) {
    const float z = 0.6f, cz = std::cos(z), sz = std::sin(z);
    _D3DMATRIX m = ToD3D(Unit());
    // Entries are written by hand because the cosine of a float quarter turn is not exactly 0, and
    // this case needs exact zeros in _11, _12, _23 and _33.
    m._13 = -sy, m._21 = -sz, m._22 = cz, m._31 = sy * cz, m._32 = sy * sz, m._33 = 0, m._23 = 0;
    m._11 = 0, m._12 = 0;
    _D3DVECTOR3 got;
    utiSolveMatrixRotation(&m, &got);
    EXPECT_EQ(got.x, 0.0f);
    EXPECT_FLOAT_EQ(got.y, sy * kPi / 2);
    EXPECT_NEAR(got.z, z, 1e-6f);
  }
  // Turned a quarter about X exactly.
  {
    const float y = 0.4f, z = -1.1f;
    _D3DMATRIX m = ToD3D(Unit());
    // Here _33 is 0 as in the case above, but _23 is cos(0.4), so the x angle can still be
    // determined and must come out as a quarter turn rather than 0.
    m._11 = std::cos(y) * std::cos(z), m._12 = std::cos(y) * std::sin(z), m._13 = -std::sin(y);
    m._21 = std::sin(y) * std::cos(z), m._22 = std::sin(y) * std::sin(z), m._23 = std::cos(y);
    m._31 = std::sin(z), m._32 = -std::cos(z), m._33 = 0;
    _D3DVECTOR3 got;
    utiSolveMatrixRotation(&m, &got);
    EXPECT_FLOAT_EQ(got.x, kPi / 2);
    EXPECT_NEAR(got.y, y, 1e-6f);
    EXPECT_NEAR(got.z, z, 1e-6f);
  }
}

TEST(Zr4mRotation, CosineRuleAndAngleHelpers) {
  float s, c;
  zr4mCosineTheoremfSC(1, 1, 1, 1, &s, &c);
  EXPECT_FLOAT_EQ(c, 0.5f);
  EXPECT_FLOAT_EQ(s, std::sqrt(3.0f) / 2);
  // The fourth argument picks the sign of the sine and leaves the cosine alone; this is how the
  // bend side reaches the limb.
  zr4mCosineTheoremfSC(1, 1, 1, 0, &s, &c);
  EXPECT_FLOAT_EQ(s, -std::sqrt(3.0f) / 2);
  // Out of reach, folded, and sides of length 0: clamped, never NaN.
  const struct {
    float a, b, c, cos;
  } cases[] = {{1, 5, 1, 1}, {1, 1, 5, -1}, {1, 0, 1, 1}, {0, 0, 0, 1}, {0, 2, 1, 1}};
  for (const auto& k : cases) {
    zr4mCosineTheoremfSC(k.a, k.b, k.c, 1, &s, &c);
    EXPECT_EQ(c, k.cos) << k.a << " " << k.b << " " << k.c;
    EXPECT_EQ(s, 0.0f) << k.a << " " << k.b << " " << k.c;
  }

  EXPECT_FLOAT_EQ(utiCalcLinearFloat(2, 6, 0.25f), 3);
  _D3DVECTOR3 out, a{0, 1, 2}, b{4, 5, 6};
  utiCalcLinearVector3(&out, &a, &b, 0.5f);
  EXPECT_FLOAT_EQ(out.y, 3);
  const struct {
    float in, want;
  } radians[] = {{0, 0}, {1, 1}, {kPi, kPi}, {-kPi, kPi}, {-kPi + 5e-6f, kPi}, {3 * kPi, kPi},
                 {7, 7 - 2 * kPi}, {-7, 2 * kPi - 7}, {-3.0f, -3.0f}};
  for (const auto& r : radians) EXPECT_NEAR(utiNormalizeRadian(r.in), r.want, 1e-5f) << r.in;
  // Neighbouring floats at 1e30 are much further apart than a full turn, so no particular angle
  // can be expected. Subtracting turns one at a time would never change the value either; only the
  // range is checked.
  const float huge = utiNormalizeRadian(1e30f);
  EXPECT_TRUE(huge >= -kPi && huge <= kPi);
}

}  // namespace
