// The motion library: packed floats, curve evaluation, unfolding bone sets and motions, and files
// that would make it read outside them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chara/zr4m.h"
#include "core/memory.h"
#include "testsupport/chara_writer.h"
#include "tests/chara/chara_fixture.h"

using namespace testsupport;

namespace {

using charatest::ExactBlock;

// Rest values of bone i: translation (i, 10 + i, 20 + i), rotation (0.1 i, ...), scale (1, 2, 3).
BoneSetSpec RestSet(int bones) {
  // TreeBoneSet supplies the set id and the child links, and the loop overwrites only the rest
  // values. Within translation, rotation and scale the three axes differ, so a loader that mixed
  // up axes would be caught.
  BoneSetSpec s = TreeBoneSet(7, bones, 2);
  for (int i = 0; i < bones; ++i) {
    BoneSpec& b = s.bones[size_t(i)];
    for (int a = 0; a < 3; ++a) {
      b.trans[a] = float(i + 10 * a);
      b.rot[a] = 0.1f * float(i) + float(a);
      b.scale[a] = float(a + 1);
    }
  }
  return s;
}

// Returns what RestSet stored for one curve: 0 to 2 are translation, 3 to 5 rotation, 6 to 8
// scale. Rest(2, 4) is 0.1 * 2 + 1 = 1.2 and Rest(3, 7) is 2. Keep the float arithmetic the same
// as in RestSet, because the tests compare the results exactly.
float Rest(int bone, int curve) {
  if (curve < 3) return float(bone + 10 * curve);
  if (curve < 6) return 0.1f * float(bone) + float(curve - 3);
  return float(curve - 6 + 1);
}

// Each test starts with a five-bone skeleton at rest in work_. Bind then lays a motion over it and
// Value reads single curves back, so a curve the motion does not drive must still give its Rest
// value.
class Zr4mCurves : public ::testing::Test {
 protected:
  void SetUp() override {
    hmmInit();
    bones_ = std::make_unique<ExactBlock>(BoneFile({RestSet(5)}));
    ASSERT_EQ(ZR4M_InitMotionWorkExOfs(&work_, 3, Set(), bones_->chars(), bones_->size), 1);
  }
  void TearDown() override { ZR4M_FreeMotionWork(&work_); }
  const ST_BoneData* Set() { return reinterpret_cast<const ST_BoneData*>(bones_->data.get()); }
  // Binds motion 0 of a file made of `motions`.
  int Bind(const std::vector<MotionSpec>& motions, size_t cut = SIZE_MAX) {
    // The file lives in a member because Value evaluates the curves after Bind has returned. The
    // default cut leaves the file whole.
    motion_ = std::make_unique<ExactBlock>(MotionFile(motions), cut);
    return ZR4M_InitMotionData(&work_, motion_->header(0), motion_->chars(), motion_->size);
  }
  float Value(int bone, int curve, float t) {
    ZR4Mfcvkey& c = work_.chain[bone].fcv[curve];
    // A curve without keys is not evaluated at all; its rest value stands in. The evaluator gets a
    // pointer to the curve itself, so repeated calls work on the same curve state.
    return c.key_num ? ZR4M_FcurveCalc(&c, t) : c.def_value;
  }

  std::unique_ptr<ExactBlock> bones_, motion_;
  ST_ZR4MWORK work_{};
};

// `curves` needs one entry per set bit of `mask`. As the tests below use it, 0x030 drives curves 0
// and 1, 0x004 drives curve 3, 0x002 curve 4 and 0x001 curve 5.
MotionSpec OneBone(uint16_t bone, uint16_t mask, const std::vector<CurveSpec>& curves) {
  MotionSpec m;
  m.channels = {{bone, mask, curves}};
  return m;
}

}  // namespace

TEST(Zr4mPackedFloat, WordsReadAsRebiasedHalvesWithoutSpecialCases) {
  // The layout is one sign bit, five exponent bits with bias 15 and ten fraction bits. Only 0x0000
  // reads as zero: 0x8000 has exponent field 0 and gives -2^-15. Exponent field 31 is an ordinary
  // number too, so 0x7FFF is 2^16 * (1 + 1023/1024) = 131008 where an IEEE half would hold a NaN.
  const struct {
    uint16_t word;
    float value;
  } cases[] = {{0x0000, 0.0f}, {0x3C00, 1.0f}, {0xBC00, -1.0f}, {0x8000, -std::ldexp(1.0f, -15)},
               {0x3800, 0.5f}, {0x0001, std::ldexp(1.0f, -15) * (1.0f + 1.0f / 1024)},
               {0x7C00, 65536.0f}, {0x7FFF, 131008.0f}};
  for (const auto& c : cases) EXPECT_EQ(fw2fl(short(c.word)), c.value) << std::hex << c.word;
}

TEST(Zr4mPackedFloat, TheEncoderRoundTripsEveryWordItCanEncode) {
  // The counter is wider than the word on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
  // the loop would not end.
  for (uint32_t w = 0; w <= 0xFFFF; ++w) {
    const float f = fw2fl(short(w));
    // The start value shows up as a mismatch for nearly every word if HalfWord reports success
    // without writing its result.
    uint16_t back = 0xDEAD;
    ASSERT_TRUE(HalfWord(f, &back)) << std::hex << w;
    ASSERT_EQ(back, w) << std::hex << w;
    ASSERT_EQ(ToHalf(f), w) << std::hex << w;
  }
  uint16_t none;
  // 0.1 is 1.6 * 2^-4, and 0.6 * 1024 = 614.4 is not a whole fraction, so HalfWord must refuse it
  // instead of rounding.
  EXPECT_FALSE(HalfWord(0.1f, &none));  // between two words
  EXPECT_FALSE(HalfWord(std::ldexp(1.0f, -15), &none));  // the word for it reads as 0.0
}

TEST_F(Zr4mCurves, AConstantKeyHoldsAtEveryTimeAndTheNextCurveStartsAfterItsValue) {
  ASSERT_EQ(Bind({OneBone(0, 0x030, {Constant(1.0f), Curve({{0, 1, 0.0f}, {60, 1, 1.0f}})})}), 1);
  const ZR4Mfcvkey& tx = work_.chain[0].fcv[0];
  const ZR4Mfcvkey& ty = work_.chain[0].fcv[1];
  EXPECT_EQ(tx.key_num, 1);
  // The second curve begins 4 elements after the first. A wrong length for the constant key would
  // shift the start of each curve behind it in the stream.
  EXPECT_EQ(ty.keys, tx.keys + 4);
  EXPECT_EQ(ty.key_num, 2);
  for (float t : {-1.0f, 0.0f, 0.25f, 1.0f, 100.0f}) EXPECT_EQ(Value(0, 0, t), 1.0f) << t;
  EXPECT_FLOAT_EQ(Value(0, 1, 0.5f), 0.5f);
}

TEST_F(Zr4mCurves, TwoLinearKeysGiveTheirValuesAtAndBeyondTheEndsAndTheMiddleBetween) {
  // Frame 60 is one second, so the times below lie before, on, between and after the two keys. At
  // the middle a cubic with flat ends also gives 0.5, from 3 * 0.25 - 2 * 0.125.
  const MotionSpec m = OneBone(0, 0x004, {Curve({{0, 1, 0.0f}, {60, 1, 1.0f}})});
  const struct {
    float t, want;
  } cases[] = {{-0.5f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {2.0f, 1.0f}};
  // Binding again for each case means every time is looked up on a fresh curve, with nothing left
  // over from an earlier evaluation.
  for (const auto& c : cases) {
    ASSERT_EQ(Bind({m}), 1);
    EXPECT_FLOAT_EQ(Value(0, 3, c.t), c.want) << c.t;
  }
  // The same times one after the other on one curve.
  ASSERT_EQ(Bind({m}), 1);
  // This pass keeps one binding, so it also covers whatever position the curve carries from one
  // call to the next.
  for (const auto& c : cases) EXPECT_FLOAT_EQ(Value(0, 3, c.t), c.want) << c.t;
}

TEST_F(Zr4mCurves, AnEarlierTimeRewindsToTheFirstSegment) {
  const MotionSpec m = OneBone(0, 0x002, {Curve({{0, 1, 0.0f}, {30, 1, 1.0f}, {60, 1, 0.25f}})});
  ASSERT_EQ(Bind({m}), 1);
  // A quarter second lies halfway through the first segment, frames 0 to 30. The value from a
  // fresh curve is the reference for the same time asked after a later one.
  const float fresh = Value(0, 4, 0.25f);
  ASSERT_EQ(Bind({m}), 1);
  EXPECT_FLOAT_EQ(Value(0, 4, 2.0f), 0.25f);
  // The evaluation at 2.0 has gone past the last key. Going back must find the first segment again
  // and give exactly the same float.
  EXPECT_EQ(Value(0, 4, 0.25f), fresh);
  // The first key holds 0.0, so a nonzero value shows that the curve was really interpolated and
  // not just held at its start.
  EXPECT_NE(fresh, 0.0f);
}

TEST_F(Zr4mCurves, SlopedKeysFollowTheCubicHermiteBasis) {
  // Exactly encodable values, so the expectation uses what the stream holds.
  const std::vector<KeySpec> keys = {{0, 3, 0.5f, 0.25f, 2.0f}, {60, 2, 1.5f, -1.0f}, {90, 3, -0.75f, 4.0f, 0.5f},
                                     {150, 1, 0.125f}};
  ASSERT_EQ(Bind({OneBone(0, 0x001, {Curve(keys)})}), 1);
  // An independent evaluation to compare with. Slopes are per second, so they are scaled by the
  // segment length d. At t = 2.0 the segment runs from 1.5 to 2.5 with u = 0.5: the values give
  // -0.375 + 0.0625, the outgoing slope adds 0.125 * 0.5, and the result is -0.25.
  auto hermite = [&](float t) {
    // The search stops at the last pair of keys, and a time exactly on a key belongs to the
    // segment that starts there.
    size_t i = 0;
    while (i + 2 < keys.size() && t >= keys[i + 1].frame * kZr4mSecondsPerFrame) ++i;
    const KeySpec &a = keys[i], &b = keys[i + 1];
    const float t0 = a.frame * kZr4mSecondsPerFrame, t1 = b.frame * kZr4mSecondsPerFrame;
    // A type 3 key has separate incoming and outgoing slopes, a type 2 key uses its single slope
    // for both sides, and the remaining types count as flat.
    const float out0 = a.type == 3 ? a.out : (a.type == 2 ? a.in : 0.0f);
    const float in1 = b.type >= 2 ? b.in : 0.0f;
    const float d = t1 - t0, u = (t - t0) / d;
    return (2 * u * u * u - 3 * u * u + 1) * a.value + (-2 * u * u * u + 3 * u * u) * b.value +
           (u * u * u - 2 * u * u + u) * d * out0 + (u * u * u - u * u) * d * in1;
  };
  // The times reach all three segments: four in the first, two in the second and two in the third.
  // The tolerance allows for a different order of float operations.
  for (float t : {0.1f, 0.3f, 0.7f, 0.9f, 1.2f, 1.45f, 2.0f, 2.4f}) EXPECT_NEAR(Value(0, 5, t), hermite(t), 1e-5f) << t;
  EXPECT_FLOAT_EQ(Value(0, 5, 3.0f), 0.125f);
}

TEST_F(Zr4mCurves, BonesAndChannelsWithoutCurvesAndEverythingAfterTheEndMarkerKeepTheirRest) {
  const CurveSpec ramp = Curve({{0, 1, 0.0f}, {60, 1, 1.0f}});
  MotionSpec m;
  m.flags = kZr4mWideChannels;  // a scale x mask bit needs 16-bit pairs
  m.channels = {{0, 0x004, {ramp}}, {2, 0x1FF, std::vector<CurveSpec>(9, ramp)}};
  ASSERT_EQ(Bind({m}), 1);
  for (int c = 0; c < 9; ++c) {
    // Curve 3 is the one that mask 0x004 drives on bone 0, so it is the only one of that bone not
    // expected at rest.
    if (c != 3) {
      EXPECT_EQ(Value(0, c, 0.5f), Rest(0, c)) << "bone 0 curve " << c;
    }
    EXPECT_EQ(Value(1, c, 0.5f), Rest(1, c)) << "bone 1 curve " << c;
    EXPECT_FLOAT_EQ(Value(2, c, 0.5f), 0.5f) << "bone 2 curve " << c;
  }
  // The end marker right after bone 0's curve: every curve of bone 2 is empty.
  m.flags = 0;
  // Written as raw byte pairs of bone and mask so that the table and the stream can disagree: bone
  // 2 asks for eight curves while the stream holds a single one, for bone 0.
  m.raw_channels = {0, 0x04, 2, 0xFF, 0, 0};
  m.raw_stream = KeyWords({ramp});
  m.raw_stream.push_back(0x2001);
  m.raw_stream.push_back(0x0000);
  ASSERT_EQ(Bind({m}), 1);
  EXPECT_FLOAT_EQ(Value(0, 3, 0.5f), 0.5f);
  for (int c = 0; c < 9; ++c) {
    // The binding before this one gave all nine curves of bone 2 keys, so a count of 0 also shows
    // that a new motion clears the old curves.
    EXPECT_EQ(work_.chain[2].fcv[c].key_num, 0) << c;
    EXPECT_EQ(Value(2, c, 0.5f), Rest(2, c)) << c;
  }
}

TEST_F(Zr4mCurves, ALoneKeyHoldsItsOwnValue) {
  // The second curve's key is of type 0 and carries no value; it must read as 0.0. The rest value
  // of that curve is 1.1, so falling back to rest would be noticed.
  ASSERT_EQ(Bind({OneBone(1, 0x006, {Curve({{0, 1, 0.75f}}), Curve({{0, 0}})})}), 1);
  for (float t : {0.0f, 0.5f, 9.0f}) {
    EXPECT_EQ(Value(1, 3, t), 0.75f) << t;
    EXPECT_EQ(Value(1, 4, t), 0.0f) << t;
  }
}

TEST_F(Zr4mCurves, AStreamThatEndsWithoutItsMarkerStopsAtTheEndOfTheFile) {
  // Bone 0's two curves, then bone 1's three with the last key of the second cut off.
  MotionSpec m;
  const CurveSpec ramp = Curve({{0, 1, 0.0f}, {60, 1, 1.0f}});
  m.channels = {{0, 0x030, {ramp, ramp}}, {1, 0x038, {ramp, Curve({{0, 1, 0.0f}, {60, 3, 1.0f, 0.0f, 0.0f}}), ramp}}};
  m.end_marker = false;
  MotionFileLayout l;
  const std::vector<uint8_t> whole = MotionFile({m}, &l);
  // The third curve has two keys of two 16-bit words each, 8 bytes together. Taking 2 more bytes
  // removes the last slope word of the type 3 key before it.
  const size_t cut = whole.size() - 2 * 4 - 2;  // inside bone 1's second curve's last key
  motion_ = std::make_unique<ExactBlock>(whole, cut);
  ASSERT_EQ(ZR4M_InitMotionData(&work_, motion_->header(0), motion_->chars(), cut), 1);
  EXPECT_FLOAT_EQ(Value(0, 0, 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(Value(1, 0, 0.5f), 0.5f);
  // A key that is only partly present is dropped, which leaves a lone key holding 0.0 where the
  // rest value would be 11. The curve after it gets no keys and stays at its rest value of 21.
  EXPECT_EQ(work_.chain[1].fcv[1].key_num, 1);  // the whole first key only
  EXPECT_EQ(Value(1, 1, 0.5f), 0.0f);
  EXPECT_EQ(work_.chain[1].fcv[2].key_num, 0);
  EXPECT_EQ(Value(1, 2, 0.5f), Rest(1, 2));
}

TEST_F(Zr4mCurves, ChannelPairsOfBonesTheSkeletonLacksAreSkipped) {
  const CurveSpec ramp = Curve({{0, 1, 0.0f}, {60, 1, 1.0f}});
  for (uint16_t flags : {0, 2}) {
    SCOPED_TRACE(flags);
    MotionSpec m;
    m.flags = flags;
    // Bones 9 and 300 are both outside the five-bone skeleton. 300 does not fit in a byte, and its
    // low byte, 44, is outside as well, so both flag values expect the same result.
    m.channels = {{0, 0x004, {ramp}}, {9, 0x004, {ramp}}, {300, 0x004, {ramp}}};
    ASSERT_EQ(Bind({m}), 1);
    EXPECT_FLOAT_EQ(Value(0, 3, 0.5f), 0.5f);
    for (int b = 1; b < 5; ++b) EXPECT_EQ(Value(b, 3, 0.5f), Rest(b, 3)) << b;
  }
}

TEST_F(Zr4mCurves, AMotionWhoseTablesDoNotStartInsideItsFileKeepsEveryRestValue) {
  MotionSpec m = OneBone(0, 0x004, {Curve({{0, 1, 0.0f}, {60, 1, 1.0f}})});
  std::vector<uint8_t> file = MotionFile({m});
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {{"channel table past the end", 12, 0x7FFFFFF0}, {"key stream past the end", 20, uint32_t(file.size())}};
  for (const auto& c : cases) {
    // A good motion goes in first so that a refusal has something to clear. If its curves stayed
    // bound, curve 3 would read 0.5 here and not its rest value of 0.
    ASSERT_EQ(Bind({m}), 1);  // a motion bound before
    std::vector<uint8_t> broken = file;
    std::memcpy(&broken[c.at], &c.value, 4);
    ExactBlock b(broken);
    EXPECT_EQ(ZR4M_InitMotionData(&work_, b.header(0), b.chars(), b.size), 0) << c.what;
    EXPECT_EQ(Value(0, 3, 0.5f), Rest(0, 3)) << c.what;
  }
  // A header that lies past the end of its file.
  ExactBlock b(file);
  EXPECT_EQ(ZR4M_InitMotionData(&work_, b.header(1), b.chars(), b.size), 0);
}

TEST_F(Zr4mCurves, EveryTruncationOfAMotionFileReadsOnlyInsideIt) {
  // The curves mix the four key types, so the cuts fall inside keys of different lengths. Both
  // motions share the same channels, one with wide pairs and one with narrow ones.
  MotionSpec a = OneBone(0, 0x1FF, std::vector<CurveSpec>(9, Curve({{0, 3, 0.5f, 1.0f, 2.0f}, {20, 2, 1.0f, 0.5f},
                                                                      {40, 0}, {60, 1, 0.25f}})));
  a.channels.push_back({3, 0x111, {Constant(2.0f), Curve({{0, 1, 0.0f}, {60, 1, 1.0f}}), Constant(-1.0f)}});
  a.flags = kZr4mWideChannels;
  MotionSpec b = a;
  b.flags = 0;
  const std::vector<uint8_t> whole = MotionFile({a, b});
  for (size_t n = 0; n <= whole.size(); ++n) {
    // The block holds just the first n bytes. Nothing is expected of the results, since broken
    // motions may be refused or partly bound; what counts is that no read leaves the block.
    ExactBlock cut(whole, n);
    // The header is 24 bytes long and the caller must pass one that is wholly present, so a motion
    // is tried only once its header fits in n bytes.
    for (size_t h = 0; 24 * (h + 1) <= n && h < 2; ++h) {
      ZR4M_InitMotionData(&work_, cut.header(h), cut.chars(), n);
      for (int bone = 0; bone < 5; ++bone)
        for (float t : {0.0f, 0.2f, 0.5f, 0.9f, 1.5f, 0.1f}) {
          // GetValue fills three floats from three neighbouring curves, hence the steps of 3. The
          // last time in the list jumps back, so rewinding runs on truncated curves too.
          float out[3];
          for (int c = 0; c < 9; c += 3) ZR4M_GetValue(&work_.chain[bone].fcv[c], out, t);
        }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Bone sets
// ---------------------------------------------------------------------------------------------

namespace {

// Here the tests bind the skeleton themselves, since many of them expect a refusal. The heap is
// set up anew each time, and TearDown may meet a work that holds nothing.
class Zr4mBones : public ::testing::Test {
 protected:
  void SetUp() override { hmmInit(); }
  void TearDown() override { ZR4M_FreeMotionWork(&work_); }
  int Bind(const std::vector<uint8_t>& file) {
    file_ = std::make_unique<ExactBlock>(file);
    return ZR4M_InitMotionWorkExOfs(&work_, 1, reinterpret_cast<const ST_BoneData*>(file_->data.get()),
                                    file_->chars(), file_->size);
  }
  std::unique_ptr<ExactBlock> file_;
  ST_ZR4MWORK work_{};
};

// The tree is 0 to {1, 2} and 1 to {3, 4}. Each special field is set on a different bone, so a
// value read from the wrong record is noticed.
BoneSetSpec FiveBones() {
  BoneSetSpec s = RestSet(5);
  for (BoneSpec& b : s.bones) b.children.clear();
  s.bones[0].children = {1, 2};
  s.bones[1].children = {3, 4};
  s.bones[1].kind = 2;
  s.bones[3].ik_type = 1;
  s.bones[4].no_inherit_rot = 1;
  return s;
}

}  // namespace

TEST_F(Zr4mBones, UnfoldingLinksTheChildrenEachListNamesInOneBlock) {
  ASSERT_EQ(Bind(BoneFile({FiveBones()})), 1);
  ASSERT_EQ(work_.bone_num, 5);
  EXPECT_EQ(work_.bone_id, 7);
  EXPECT_EQ(work_.owner_id, 1u);
  KinematicChain* c = work_.chain;
  // The child pointers follow the last bone in the same allocation, in bone order: bone 0 owns
  // slots 0 and 1, bone 1 owns slots 2 and 3. One free therefore releases everything.
  auto** slots = reinterpret_cast<KinematicChain**>(c + 5);
  EXPECT_EQ(hmmGetSize(work_.chain_handle), 5 * sizeof(KinematicChain) + 4 * sizeof(void*));
  EXPECT_EQ(c[0].child, slots);
  EXPECT_EQ(c[1].child, slots + 2);
  const struct {
    int bone, slot;
    int child;
  } links[] = {{0, 0, 1}, {0, 1, 2}, {1, 0, 3}, {1, 1, 4}};
  for (const auto& l : links) EXPECT_EQ(c[l.bone].child[l.slot], &c[l.child]) << l.bone << " " << l.slot;
  for (int b : {2, 3, 4}) {
    EXPECT_EQ(c[b].child, nullptr) << b;
    EXPECT_EQ(c[b].child_num, 0) << b;
  }
  for (int b = 0; b < 5; ++b) {
    EXPECT_EQ(c[b].node_id, uint32_t(b));
    for (int k = 0; k < 9; ++k) EXPECT_EQ(c[b].fcv[k].def_value, Rest(b, k)) << b << " " << k;
  }
  EXPECT_EQ(c[1].kind, 2);
  EXPECT_EQ(c[3].ik_type, 1);
  EXPECT_EQ(c[4].no_inherit_rot, 1);
}

TEST_F(Zr4mBones, FreeingTwiceIsHarmlessAndGivesTheHeapBack) {
  const uint32_t used = charatest::UsedBlocks(HMM_MAIN), largest = hmmMaxFreeSize(HMM_MAIN);
  ASSERT_EQ(Bind(BoneFile({FiveBones()})), 1);
  EXPECT_EQ(charatest::UsedBlocks(HMM_MAIN), used + 1);
  EXPECT_EQ(ZR4M_FreeMotionWork(&work_), 1);
  EXPECT_EQ(ZR4M_FreeMotionWork(&work_), 1);
  EXPECT_EQ(charatest::UsedBlocks(HMM_MAIN), used);
  EXPECT_EQ(hmmMaxFreeSize(HMM_MAIN), largest);
  const ST_ZR4MWORK zero{};
  EXPECT_EQ(std::memcmp(&work_, &zero, sizeof zero), 0);
  // Binding again over a bound work keeps one block.
  ASSERT_EQ(Bind(BoneFile({FiveBones()})), 1);
  // The second bind has to release the block of the first; otherwise the count below would be used
  // + 2.
  ASSERT_EQ(Bind(BoneFile({FiveBones()})), 1);
  EXPECT_EQ(charatest::UsedBlocks(HMM_MAIN), used + 1);
}

TEST_F(Zr4mBones, SwitchingMotionsAllocatesNothing) {
  ASSERT_EQ(Bind(BoneFile({FiveBones()})), 1);
  const uint32_t used = charatest::UsedBlocks(HMM_MAIN), largest = hmmMaxFreeSize(HMM_MAIN);
  MotionSpec a = OneBone(0, 0x004, {Curve({{0, 1, 0.0f}, {60, 1, 1.0f}})});
  MotionSpec b = OneBone(4, 0x1FF, std::vector<CurveSpec>(9, Constant(3.0f)));
  ExactBlock file(MotionFile({a, b}));
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(ZR4M_InitMotionData(&work_, file.header(i % 2), file.chars(), file.size), 1);
    // Even rounds bind the motion for bone 0 and odd rounds the constants for bone 4. Each switch
    // must also empty the curves that only the previous motion drove.
    EXPECT_EQ(work_.chain[0].fcv[3].key_num, i % 2 ? 0 : 2);
    EXPECT_EQ(work_.chain[4].fcv[8].key_num, i % 2 ? 1 : 0);
  }
  EXPECT_EQ(charatest::UsedBlocks(HMM_MAIN), used);
  EXPECT_EQ(hmmMaxFreeSize(HMM_MAIN), largest);
}

TEST_F(Zr4mBones, BrokenBoneSetsBindNoBones) {
  const struct {
    const char* what;
    // `change` edits the description before the file is written. `patch` edits the finished bytes,
    // for offsets that the writer works out itself. Each case uses one and leaves the other null.
    void (*change)(BoneSetSpec*);
    void (*patch)(std::vector<uint8_t>*, const BoneFileLayout&);
  } cases[] = {
      {"no bones", [](BoneSetSpec* s) { s->bone_num = 0; }, nullptr},
      {"a negative bone count", [](BoneSetSpec* s) { s->bone_num = -3; }, nullptr},
      {"more bones than records", [](BoneSetSpec* s) { s->bone_num = 6; }, nullptr},
      {"a child outside the set", [](BoneSetSpec* s) { s->bones[1].children = {3, 5}; }, nullptr},
      {"a negative child count", [](BoneSetSpec* s) { s->bones[0].child_count = 0xFE; }, nullptr},
      {"child counts too large to hold", [](BoneSetSpec* s) { s->bones[2].child_count = 0x7FFFFF00; }, nullptr},
      // Evaluation walks the children recursively from bone 0: it must meet a tree.
      {"a loop back to bone 0", [](BoneSetSpec* s) { s->bones[3].children = {0}; }, nullptr},
      {"a bone under two parents", [](BoneSetSpec* s) { s->bones[2].children = {4}; }, nullptr},
      {"a bone its own child", [](BoneSetSpec* s) { s->bones[2].children = {2}; }, nullptr},
      {"a tree deeper than the matrix stack",
       [](BoneSetSpec* s) {
         *s = TreeBoneSet(7, kZr4mDepthMax + 1, 1);
       },
       nullptr},
      {"a rest value that is not a number", [](BoneSetSpec* s) { s->bones[2].rot[1] = NAN; }, nullptr},
      {"an infinite rest scale", [](BoneSetSpec* s) { s->bones[4].scale[0] = INFINITY; }, nullptr},
      {"bone records past the end",
       nullptr, [](std::vector<uint8_t>* f, const BoneFileLayout&) { uint32_t v = uint32_t(f->size()) - 40; std::memcpy(&(*f)[8], &v, 4); }},
      {"a child list past the end",
       nullptr,
       [](std::vector<uint8_t>* f, const BoneFileLayout& l) {
         uint32_t v = uint32_t(f->size()) - 2;
         // Bone records are 56 bytes long and the child list offset sits at byte 52. Bone 1 is
         // patched because it has children, and its list would start 2 bytes before the end of the
         // file.
         std::memcpy(&(*f)[l.bones_ofs[0] + 56 * 1 + 52], &v, 4);
       }},
  };
  const uint32_t used = charatest::UsedBlocks(HMM_MAIN);
  for (const auto& c : cases) {
    BoneSetSpec s = FiveBones();
    if (c.change) c.change(&s);
    BoneFileLayout l;
    std::vector<uint8_t> f = BoneFile({s}, &l);
    if (c.patch) c.patch(&f, l);
    // The refusal is reported on standard output, so capturing has to start before Bind runs.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Bind(f), 0) << c.what;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ZR4M_InitMotionWorkExOfs: bone set refused"), std::string::npos) << c.what;
    EXPECT_EQ(work_.bone_num, 0) << c.what;
    EXPECT_EQ(work_.chain, nullptr) << c.what;
    // A refused set must leave no block behind, whichever check turned it down.
    EXPECT_EQ(charatest::UsedBlocks(HMM_MAIN), used) << c.what;
  }
}

TEST_F(Zr4mBones, ATreeAsDeepAsTheStackAllowsAndBonesOutsideItBind) {
  // One bone more in the same single-child chain is refused in the test above, so the two cases
  // together fix the limit exactly.
  EXPECT_EQ(Bind(BoneFile({TreeBoneSet(7, kZr4mDepthMax, 1)})), 1);
  // Bones nothing links to bone 0 are never walked; their lists need not form a tree with it.
  BoneSetSpec s = FiveBones();
  s.bones[0].children = {1};
  EXPECT_EQ(Bind(BoneFile({s})), 1);
}

TEST_F(Zr4mBones, AThirtyTwoBitChildCountAboveItsLowByteIsOrdinaryData) {
  BoneSetSpec s = FiveBones();
  s.bones[1].child_count = 0x102;  // links two, reserves 258 slots
  ASSERT_EQ(Bind(BoneFile({s})), 1);
  EXPECT_EQ(work_.chain[1].child_num, 2);
  EXPECT_EQ(work_.chain[1].child[1], &work_.chain[4]);
  // The low byte of 0x102 gives the 2 linked children, but the full value, 258, sizes the block.
  // With bone 0's 2 slots that makes 260.
  EXPECT_EQ(hmmGetSize(work_.chain_handle), 5 * sizeof(KinematicChain) + 260 * sizeof(void*));
}
