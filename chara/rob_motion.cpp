// The motion player: binding, motion switches and blends, frame stepping and one tick.
#include "chara/rob_motion.h"

#include <cmath>
#include <cstdio>

#include "chara/chara.h"
#include "core/clock.h"

// Steps a motion along its frames and has the zr4m functions pose the skeleton on each tick.
// SetBone fills the motion work, and a bind call then attaches a motion to it. From there Calc
// poses the frame chosen by the last step and lets SetFrame choose the next; while kRobMotBlending
// is set it moves a blend counter through SetConnectFrame instead, until that binds the target
// motion. Bind resets the loop count, so a caller sets loops after it.
RobMotion rob_motion[kRobMotionPlayers];

namespace {

// Bind clears only these bits; the rest of flag is the caller's and has to survive a change of
// motion.
constexpr uint8_t kOwnFlags =
    kRobMotMorePasses | kRobMotEnd | kRobMotWrapped | kRobMotBlending | kRobMotEvaluated;

float Finite(float f) { return std::isfinite(f) ? f : 0.0f; }

// The bound skeleton's kind: the bone file begins with one header per kind.
long KindOf(const ST_BoneData* set, const void* file) {
  return long((reinterpret_cast<const uint8_t*>(set) - static_cast<const uint8_t*>(file)) /
              long(sizeof(ST_BoneData)));
}

}  // namespace

RobMotion::RobMotion() = default;

RobMotion::~RobMotion() { UnsetBone(); }

void RobMotion::UnsetBone() {
  ZR4M_FreeMotionWork(&work);
  bone_set = nullptr;
}

void RobMotion::SetBoneID(int32_t id) { bone_id = static_cast<uint32_t>(id); }

int32_t RobMotion::SetBone(const ST_BoneData* set, void* bone_file, size_t bone_file_size) {
  UnsetBone();
  if (!set) return 0;
  if (!ZR4M_InitMotionWorkExOfs(&work, static_cast<int32_t>(bone_id), set, bone_file, bone_file_size))
    return 0;
  int32_t bone = 0;
  const char* why = "";
  if (!ZR4M_CheckChains(&work, &bone, &why)) {
    // Bad data must not end the program: the character is left out instead.
    std::printf("RobMotion::SetBone: skeleton kind %ld: bone %d: %s; the skeleton is not bound\n",
                KindOf(set, bone_file), bone, why);
    ZR4M_FreeMotionWork(&work);
    return 0;
  }
  bone_set = set;
  return 1;
}

void RobMotion::Bind(const ST_MotionData* motion, char* file, size_t size, const char* name) {
  ZR4M_InitMotionData(&work, motion, file, size);
  mot_name = name;
  flag &= uint8_t(~kOwnFlags);
  frame = next_frame = 0.0f;
  // last_frame comes first because SetFrameLimit clamps to it; passing the same value lifts any
  // limit left by the previous motion.
  last_frame = static_cast<float>(motion->frame_num);
  SetFrameLimit(last_frame);
  loop = 0;
}

int32_t RobMotion::SetMotion(uint32_t id) {
  ST_MotionData* motion = get_mot_address(id);
  char* file = get_motfile_address(id);
  const size_t size = get_motfile_size(id);
  if (!ZR4M_CheckMotion(motion, file, size)) return 0;
  mot_id = id;
  Bind(motion, file, size, get_mot_name(id));
  return 1;
}

int32_t RobMotion::SetMotionAddr(int32_t number, const void* file, size_t size) {
  if (number < 0) return 0;
  char* base = static_cast<char*>(const_cast<void*>(file));
  const uint64_t at = uint64_t(number) * sizeof(ST_MotionData);
  if (!base || at + sizeof(ST_MotionData) > size) return 0;
  const auto* motion = reinterpret_cast<const ST_MotionData*>(base + at);
  if (!ZR4M_CheckMotion(motion, base, size)) return 0;
  Bind(motion, base, size, nullptr);
  return 1;
}

int32_t RobMotion::SetMotionConnect(uint32_t id, float start, float length) {
  // Written as a negated test so that a NaN length also takes the plain switch.
  if (!(length >= 1.0f)) return SetMotion(id);
  ST_MotionData* motion = get_mot_address(id);
  char* file = get_motfile_address(id);
  const size_t size = get_motfile_size(id);
  if (!ZR4M_CheckMotion(motion, file, size)) return 0;
  connect_src_id = mot_id;
  connect_dst_id = id;
  // The pose must be saved while the old curves are still bound, since the next call replaces
  // them.
  ZR4M_MotionCalcSave(&work, frame);
  ZR4M_InitMotionData(&work, motion, file, size);
  mot_name = get_mot_name(id);
  start = Finite(start);
  frame = next_frame = connect_start_frame = start;
  flag |= kRobMotBlending;
  flag &= uint8_t(~(kRobMotMorePasses | kRobMotEnd | kRobMotWrapped | kRobMotEvaluated));
  connect_pos = connect_counter = 0.0f;
  connect_speed = speed;
  connect_length = length;
  for (float& f : connect_unused) f = 0.0f;
  mot_id = id;
  return 1;
}

void RobMotion::SetFrame(float f) {
  f = Finite(f);
  next_frame = f;
  flag &= uint8_t(~(kRobMotMorePasses | kRobMotWrapped));
  if (loop > 1) flag |= kRobMotMorePasses;
  if (loop <= 1) {
    if (f > last_frame) {
      next_frame = last_frame;
      flag |= kRobMotEnd | kRobMotWrapped;
    } else if (f < 0.0f) {
      next_frame = 0.0f;
      flag |= kRobMotEnd | kRobMotWrapped;
    }
  } else if (last_frame <= 0.0f) {
    // A motion of no frames stands at frame 0; each step that moves counts as one pass.
    next_frame = 0.0f;
    if (f != 0.0f) flag |= kRobMotWrapped;
  } else if (f > last_frame) {
    // The remainder is what taking whole passes off one at a time leaves (exact for whole frame
    // counts), except that a frame landing on a multiple stays at the last frame.
    const float r = std::fmod(f, last_frame);
    next_frame = r == 0.0f ? last_frame : r;
    flag |= kRobMotWrapped;
  } else if (f < 0.0f) {
    // Playing backwards with last_frame 60, -1.5 becomes 58.5. An exact multiple can come out of
    // fmod as -0.0, which is stored as plain 0.
    float r = std::fmod(f, last_frame);
    if (r < 0.0f) r += last_frame;
    next_frame = r == 0.0f ? 0.0f : r;
    flag |= kRobMotWrapped;
  }
  // kRobLoopForever is -1 as a signed number, so it is not counted down. A loop of 3 wraps to 2,
  // then to 1, and the third run past the end stops at last_frame with kRobMotEnd set.
  if ((flag & kRobMotWrapped) && static_cast<int32_t>(loop) > 0) --loop;
}

void RobMotion::SetFrameLimit(float f) {
  f = Finite(f);
  frame_limit = f > last_frame ? last_frame : f;
  if (frame_limit <= 0.0f) frame_limit = last_frame;
}

void RobMotion::SetConnectFrame(float f) {
  f = Finite(f);
  connect_counter = f;
  flag &= uint8_t(~(kRobMotMorePasses | kRobMotWrapped));
  if (loop != 0) flag |= kRobMotMorePasses;
  if (f < connect_length) return;
  flag &= uint8_t(~(kRobMotMorePasses | kRobMotWrapped | kRobMotBlending));
  if (loop != 0) flag |= kRobMotMorePasses;
  // Bind sets loop to 0, so the count is carried across by hand. It goes back after SetFrame so
  // that a start frame past the end cannot use up a pass.
  const uint32_t held = loop;
  SetMotion(connect_dst_id);
  SetFrame(connect_start_frame);
  SetLoop(held);
}

_D3DMATRIX* RobMotion::get_matrix(int16_t bone) {
  if (bone < 0 || !work.chain) return nullptr;
  const int n = bone & 0x7FFF;
  // The pointer leads into the chain block and dies with it at the next SetBone or UnsetBone.
  return n < work.bone_num ? &work.chain[n].matrix : nullptr;
}

void RobMotion::SetLeaf(uint8_t bone, const _D3DVECTOR3* pos) {
  if (!work.chain || bone >= work.bone_num || !pos) return;
  work.chain[bone].leaf_mode = 1;
  work.chain[bone].leaf_given = *pos;
}

void RobMotion::SetLeafBellowY(uint8_t bone, float y) {
  if (!work.chain || bone >= work.bone_num) return;
  work.chain[bone].leaf_mode = 2;
  work.chain[bone].leaf_given.y = y;
}

void RobMotion::Calc() {
  if (!bone_set) return;
  const float step = Finite(GetGlobalTimeRatio() * speed);
  if (flag & kRobMotBlending) {
    connect_pos = connect_counter;
    // With a length of 10 and steps of 1 the weights run from 0 through 0.1 up to 0.9; the step to
    // 10 ends the blend, and the next tick shows the start frame unblended.
    ZR4M_MotionCalcConnect(&work, frame, connect_pos / connect_length);
    SetConnectFrame(step + connect_pos);
  } else {
    // A limit of 30 in a 60-frame motion holds the pose at 30: with steps of 1, each tick moves to
    // 31 and is pulled back here.
    if (next_frame > frame_limit) next_frame = frame_limit;
    frame = next_frame;
    ZR4M_MotionCalc(&work, frame);
    SetFrame(step + frame);
  }
  flag |= kRobMotEvaluated;
}
