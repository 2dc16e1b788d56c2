// The motion player: frame stepping with loops, limits and speeds, motion switches and blends, and
// the data it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "chara/rob_motion.h"
#include "tests/chara/motion_rig.h"

using namespace testsupport;
using namespace charatest;

namespace {

// Bone 0 with bone 1 below it; motions move bone 1 along X by a constant.
BoneSetSpec TwoBones() {
  BoneSetSpec s = TreeBoneSet(0, 2, 1);
  return s;
}

// The channel holds a constant, so bone 1 sits at x on any frame. Its position therefore tells
// which motion is in control, and a value between two constants can only come from a blend.
MotionSpec Frames(uint16_t n, float x = 0) {
  MotionSpec m;
  m.frame_num = n;
  m.channels = {{1, 0x020, {Constant(x)}}};
  return m;
}

// File 1: motion 0 of 30 frames, motion 1 of none, motion 2 of 30 frames at another place.
class RobPlayer : public MotionRig {
 protected:
  void SetUp() override {
    MotionRig::SetUp();
    ASSERT_EQ(Bind({TwoBones()}), 1);
    Place(1, {Frames(30, 1), Frames(0), Frames(30, 3)});
  }
  // Returns the frame shown by each tick. The player shows first and steps afterwards, so a fresh
  // motion yields 0 first, and next_frame already holds the following position when Run returns.
  std::vector<float> Run(int steps) {
    std::vector<float> frames;
    for (int i = 0; i < steps; ++i) {
      Tick();
      frames.push_back(player_.frame);
    }
    return frames;
  }
};

// Frame 30 and frame 0 are the same point of the cycle. The first pass shows 0 to 30 in 31 ticks;
// stepping to 31 wraps to 1, so the second pass needs only 30 ticks and never shows 0. The wrap
// takes loop from 2 to 1, and the end flag waits until the last pass reaches 30.
TEST_F(RobPlayer, TwoPassesRunToTheEndWrapOnceAndStopWithTheEndFlag) {
  ASSERT_EQ(player_.SetMotion(MotionId(1, 0)), 1);
  EXPECT_EQ(player_.last_frame, 30.0f);
  player_.SetLoop(2);
  std::vector<float> want;
  for (int f = 0; f <= 30; ++f) want.push_back(float(f));
  EXPECT_EQ(Run(31), want);
  EXPECT_TRUE(player_.flag & kRobMotWrapped);
  EXPECT_EQ(player_.loop, 1u);
  EXPECT_FALSE(player_.IsMotionEnd());
  want.clear();
  for (int f = 1; f <= 29; ++f) want.push_back(float(f));
  EXPECT_EQ(Run(29), want);
  EXPECT_FALSE(player_.IsMotionEnd());
  EXPECT_EQ(Run(1), std::vector<float>{30});
  EXPECT_TRUE(player_.IsMotionEnd());
  // After the end the player stays on the last frame and goes on evaluating the pose.
  EXPECT_EQ(Run(3), (std::vector<float>{30, 30, 30}));
  EXPECT_TRUE(player_.flag & kRobMotEvaluated);
}

// Forward wraps take off whole lengths but land in 1 to 30 on whole steps: 65 gives 5, while 60
// gives 30 and not 0. However many lengths one step crosses, it uses up one pass. For the huge
// step, 3.0e9 is a multiple of 30 and the sum is exact as a float, which leaves 4096 - 136 * 30 =
// 16. Loop counts 0 and 1 both play once. With no frames, each tick with a nonzero step uses up a
// pass.
TEST_F(RobPlayer, StepsLoopsLimitsAndSpeedsAsATable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    int motion;
    uint32_t loop;
    float speed, ratio, limit;
    int steps;
    float next;  // next frame after the steps
    uint32_t loop_after;
    bool end, wrapped;
  } cases[] = {
      {"looping for ever", 0, kRobLoopForever, 1, 1, 0, 200, 200 - 6 * 30, kRobLoopForever, false, false},
      {"a step of 65 wraps twice, counts once", 0, 5, 65, 1, 0, 1, 5, 4, false, true},
      {"a step landing on a multiple", 0, 5, 60, 1, 0, 1, 30, 4, false, true},
      {"a huge step costs no loop", 0, 5, 3.0e9f + 4096, 1, 0, 1, 16, 4, false, true},
      {"backwards from 0 wraps to the end", 0, 5, -1, 1, 0, 1, 29, 4, false, true},
      {"backwards played once stops at 0", 0, 0, -1, 1, 0, 1, 0, 0, true, true},
      {"a frame limit stops without the end", 0, 0, 1, 1, 10, 50, 11, 0, false, false},
      {"a time ratio of a half halves the step", 0, 0, 1, 0.5f, 0, 3, 1.5f, 0, false, false},
      {"played once past the end", 0, 1, 7, 1, 0, 5, 30, 0, true, true},
      {"no frames played once ends at once", 1, 0, 1, 1, 0, 1, 0, 0, true, true},
      {"no frames, three passes: three steps", 1, 3, 1, 1, 0, 3, 0, 0, true, true},
      {"no frames, three passes: not after two", 1, 3, 1, 1, 0, 2, 0, 1, false, true},
      {"no frames looping for ever", 1, kRobLoopForever, 1, 1, 0, 50, 0, kRobLoopForever, false, true},
      {"no frames standing still counts nothing", 1, 3, 0, 1, 0, 5, 0, 3, false, false},
      {"a step that is not a number stands", 0, 5, nan, 1, 0, 3, 0, 5, false, false},
      {"an infinite step stands", 0, 5, inf, 1, 0, 3, 0, 5, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one player, so they rely on SetMotion to restart at frame 0, clear the
    // wrapped and end flags and drop the previous row's frame limit. Speed and the global time
    // ratio are set again for each row.
    ASSERT_EQ(player_.SetMotion(MotionId(1, c.motion)), 1);
    player_.SetLoop(c.loop);
    player_.SetSpeed(c.speed);
    time_ctrl_work.ratio = c.ratio;
    // This has to follow SetMotion, which puts the limit back to the last frame.
    if (c.limit > 0) player_.SetFrameLimit(c.limit);
    Run(c.steps);
    // With the limit of 10, frame holds at 10 while next_frame rests one step beyond it, at 11,
    // and loop and the end flag stay untouched.
    EXPECT_FLOAT_EQ(player_.next_frame, c.next);
    EXPECT_EQ(player_.loop, c.loop_after);
    EXPECT_EQ(player_.IsMotionEnd() != 0, c.end);
    EXPECT_EQ((player_.flag & kRobMotWrapped) != 0, c.wrapped);
    if (c.limit > 0) {
      EXPECT_EQ(player_.frame, c.limit);
    }
    // Whatever the step, even NaN or infinity, the next position must lie within the motion.
    EXPECT_GE(player_.next_frame, 0.0f);
    EXPECT_LE(player_.next_frame, player_.last_frame);
  }
}

TEST_F(RobPlayer, FrameLimitsBeyondTheMotionOrNotAboveZeroMeanItsLastFrame) {
  ASSERT_EQ(player_.SetMotion(MotionId(1, 0)), 1);
  // NaN compares false with everything, so a check written as f <= 0 would let it through, while
  // one that demands f > 0 turns it away.
  for (float f : {45.0f, 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
    player_.SetFrameLimit(f);
    EXPECT_EQ(player_.frame_limit, 30.0f) << f;
  }
  player_.SetFrameLimit(12.5f);
  EXPECT_EQ(player_.frame_limit, 12.5f);
}

// The blend starts at frame 5 of the target and lasts 10 ticks. Tick n mixes at (n - 1) / 10: tick
// 1 still shows the saved 1.0, tick 2 shows 1.2 and tick 10 shows 2.8. The blending flag drops on
// tick 10, and the pure target pose of 3.0 first appears on tick 11.
TEST_F(RobPlayer, ABlendRisesFromTheSavedPoseThenTheTargetPlaysFromItsStartFrame) {
  ASSERT_EQ(player_.SetMotion(MotionId(1, 0)), 1);
  player_.SetLoop(kRobLoopForever);
  Run(4);
  player_.flag |= 0x42;  // the caller's bits
  ASSERT_NE(player_.SetMotionConnect(MotionId(1, 2), 5, 10), 0);
  player_.SetLoop(3);  // for the target
  EXPECT_EQ(player_.GetMotNum(), MotionId(1, 2));
  EXPECT_EQ(player_.connect_src_id, MotionId(1, 0));
  // The old pose is saved during the call itself, before another tick runs.
  EXPECT_EQ(Bone(1).save_trans.x, 1.0f);
  for (int step = 1; step <= 10; ++step) {
    Tick();
    const float rate = float(step - 1) / 10;
    EXPECT_FLOAT_EQ(Bone(1).trans.x, 1.0f + (3.0f - 1.0f) * rate) << "step " << step;
    if (step < 10) {
      EXPECT_EQ(player_.frame, 5.0f);  // the target held at its start frame
    }
    EXPECT_EQ((player_.flag & kRobMotBlending) != 0, step < 10) << "step " << step;
  }
  EXPECT_EQ(player_.next_frame, 5.0f);
  // Ticks spent blending use up no passes of the target.
  EXPECT_EQ(player_.loop, 3u);
  EXPECT_EQ(player_.flag & 0x42, 0x42);
  EXPECT_EQ(Run(2), (std::vector<float>{5, 6}));
  EXPECT_EQ(Bone(1).trans.x, 3.0f);
}

// A length of 0.5 leaves no room for a mixed tick, so the call acts like SetMotion: the very first
// tick shows the target's 3.0 with nothing of the old pose.
TEST_F(RobPlayer, ABlendShorterThanAFrameIsAPlainSwitch) {
  ASSERT_EQ(player_.SetMotion(MotionId(1, 0)), 1);
  Run(7);
  ASSERT_EQ(player_.SetMotionConnect(MotionId(1, 2), 0, 0.5f), 1);
  EXPECT_FALSE(player_.flag & kRobMotBlending);
  EXPECT_EQ(player_.next_frame, 0.0f);
  EXPECT_EQ(player_.frame_limit, 30.0f);
  Tick();
  EXPECT_EQ(Bone(1).trans.x, 3.0f);
}

TEST_F(RobPlayer, MotionsThatAreNotThereAreRefusedAndTheOldOnePlaysOn) {
  // File 2: a header whose channel table lies past the end of its file.
  std::vector<uint8_t> broken = MotionFile({Frames(30)});
  const uint32_t past = uint32_t(broken.size()) + 8;
  std::memcpy(&broken[12], &past, 4);
  // Place receives a bare pointer here, so files_ keeps the block alive for as long as the player
  // may read it.
  files_.push_back(std::make_unique<ExactBlock>(broken));
  Place(2, files_.back().get());

  ASSERT_EQ(player_.SetMotion(MotionId(1, 0)), 1);
  player_.SetLoop(kRobLoopForever);
  Run(5);
  // The refusals come in the middle of a four-tick blend, where a call that changed state before
  // checking its motion would disturb the flags, the counter or the target.
  ASSERT_NE(player_.SetMotionConnect(MotionId(1, 2), 0, 4), 0);
  Run(2);
  const uint8_t flags = player_.flag;
  const struct {
    const char* what;
    uint32_t id;
  } cases[] = {
      {"a file not loaded", MotionId(3, 0)},
      {"a file number past the table", MotionId(0x7FFF, 0)},
      {"a header past the end of its file", MotionId(1, 0x7FFF)},
      {"tables outside the file", MotionId(2, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(player_.SetMotionConnect(c.id, 0, 10), 0);
    EXPECT_EQ(player_.SetMotion(c.id), 0);
    EXPECT_EQ(player_.GetMotNum(), MotionId(1, 2));
    EXPECT_EQ(player_.flag, flags);
    EXPECT_EQ(player_.connect_counter, 2.0f);
  }
  // The blend goes on and ends in its target.
  Run(3);
  // Ticks 3 and 4 finish the blend at rates 0.5 and 0.75; tick 5 is the first to show the target
  // alone.
  EXPECT_FALSE(player_.flag & kRobMotBlending);
  EXPECT_EQ(Bone(1).trans.x, 3.0f);
}

TEST_F(RobPlayer, MotionsGivenByAddressAreCheckedAgainstTheirFile) {
  // This is the file SetUp placed last, whose motion 2 has 30 frames.
  ExactBlock* f = files_.back().get();
  EXPECT_EQ(player_.SetMotionAddr(2, f->data.get(), f->size), 1);
  EXPECT_EQ(player_.last_frame, 30.0f);
  EXPECT_EQ(player_.SetMotionAddr(0x7FFF, f->data.get(), f->size), 0);
  EXPECT_EQ(player_.SetMotionAddr(-1, f->data.get(), f->size), 0);
  EXPECT_EQ(player_.SetMotionAddr(0, nullptr, 100), 0);
  // The data is whole and only the stated size is short, so the check must go by the size it is
  // given.
  EXPECT_EQ(player_.SetMotionAddr(0, f->data.get(), 20), 0);
}

TEST_F(RobPlayer, AnUnboundPlayerDoesNothing) {
  RobMotion idle;
  EXPECT_EQ(idle.flag, kRobMotMorePasses);
  EXPECT_EQ(idle.speed, 1.0f);
  EXPECT_EQ(idle.get_matrix(0), nullptr);
  // The stack is shared by the program, so calls on an unbound player must leave it at the depth
  // they found.
  const int depth = info_stack.depth;
  idle.Calc();
  idle.SetLeaf(0, nullptr);
  idle.SetLeafBellowY(0, 1);
  EXPECT_EQ(info_stack.depth, depth);
  EXPECT_EQ(idle.frame, 0.0f);
  EXPECT_FALSE(idle.flag & kRobMotEvaluated);
  EXPECT_EQ(idle.SetBone(nullptr, nullptr, 0), 0);
}

// ---------------------------------------------------------------------------------------------
// Skeletons the chain solver cannot walk
// ---------------------------------------------------------------------------------------------

TEST_F(MotionRig, ChainsTheSolverCannotWalkAreRefusedWhenBoundAndTheProgramGoesOn) {
  // Bone 0, chain bone 1 over a line of bones 2, 3, 4.
  auto chain = [](uint8_t type, int below) {
    // Two bones, the root and the chain bone, plus the requested number in a line below. An aim
    // (type 1) needs two levels below it and type 2 needs three. Types 0 and 3 get three levels,
    // so their refusal can only be due to the type.
    BoneSetSpec s = TreeBoneSet(0, 2 + below, 1);
    s.bones[1].kind = 2;
    s.bones[1].ik_type = type;
    return s;
  };
  const struct {
    const char* what;
    BoneSetSpec set;
    bool binds;
  } cases[] = {
      {"a chain of type 3", chain(3, 3), false},
      {"a chain of type 0", chain(0, 3), false},
      {"an aim with one level below", chain(1, 1), false},
      {"an aim with two levels", chain(1, 2), true},
      {"two bones with two levels below", chain(2, 2), false},
      {"two bones with three levels", chain(2, 3), true},
  };
  // Taken before the first bind and compared after the last unbind, so blocks left over from a
  // refused or replaced skeleton show up.
  const uint32_t used = UsedBlocks(HMM_MAIN);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The broken set is the second kind of its file.
    testing::internal::CaptureStdout();
    // The first set is sound and index 1 picks the second, which is why the message must name kind
    // 1.
    EXPECT_EQ(Bind({TreeBoneSet(0, 2, 1), c.set}, 1), c.binds ? 1 : 0);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.binds) {
      EXPECT_EQ(out, "");
      EXPECT_NE(player_.get_matrix(1), nullptr);
      continue;
    }
    // Position 0 means the message opens the output, and the single newline means the refusal is
    // reported once.
    EXPECT_EQ(out.find("RobMotion::SetBone: skeleton kind 1: bone 1: "), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    // A refusal must leave the player wholly unbound, even when an earlier row had bound it.
    EXPECT_EQ(player_.bone_set, nullptr);
    EXPECT_EQ(player_.get_zr4mwork()->chain, nullptr);
    EXPECT_EQ(player_.get_matrix(0), nullptr);
    Tick();  // draws and moves nothing
    EXPECT_EQ(player_.flag & kRobMotEvaluated, 0);
  }
  // The last row binds successfully, so its blocks have to be released before the count can match.
  player_.UnsetBone();
  EXPECT_EQ(UsedBlocks(HMM_MAIN), used);
}

}  // namespace
