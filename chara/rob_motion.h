// The motion player of one character: a skeleton and one motion at a time on a motion work, the
// motion advanced frame by frame (speed, frame limit, loop count) and switched at once or blended
// from the pose last shown.
//
//   RobMotion& m = rob_motion[robot->index];
//   m.SetBoneID(robot->index);
//   m.SetBone(get_bone_set(kind), bonedata, get_bone_file_size());
//   m.SetMotion(id);   // then once a frame:
//   m.Calc();          // bone matrices through m.get_matrix(bone)
//
// The bone file and the bound motion's file must stay loaded while the player refers to them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chara/zr4m.h"
#include "render/dx_math.h"

enum : uint8_t {
  kRobMotMorePasses = 0x01,  // more than one pass left to play
  kRobMotEnd = 0x04,         // the end reached (played once)
  kRobMotWrapped = 0x08,     // the frame passed an end during the last step
  kRobMotBlending = 0x10,
  kRobMotEvaluated = 0x20,   // evaluated at least once since the motion was bound
};

constexpr uint32_t kRobLoopForever = 0xFFFFFFFFu;

class RobMotion {
 public:
  RobMotion();
  ~RobMotion();
  RobMotion(const RobMotion&) = delete;
  RobMotion& operator=(const RobMotion&) = delete;

  void UnsetBone();
  void SetBoneID(int32_t id);
  // Binds the bone set `set` of a bone file (frees the work first); 0 when the set is null, does
  // not fit its file, or holds a chain its solver cannot walk (one line then: the player stays
  // unbound and does nothing).
  int32_t SetBone(const ST_BoneData* set, void* bone_file, size_t bone_file_size);

  // 0, and the current motion and any blend go on, when the id's file is not loaded or its header
  // or tables lie outside it.
  int32_t SetMotion(uint32_t id);
  // Blends from the pose last shown into motion id held at `start` for `length` frames of steps,
  // then plays it from `start`; a length below 1 is SetMotion(id). Refuses as SetMotion does.
  int32_t SetMotionConnect(uint32_t id, float start, float length);
  // Motion `number` of a motion file given by its address and size.
  int32_t SetMotionAddr(int32_t number, const void* file, size_t file_size);

  void SetFrame(float f);
  void SetConnectFrame(float f);
  void SetFrameLimit(float f);
  void SetSpeed(float s) { speed = s; }
  void SetLoop(uint32_t n) { loop = n; }
  int32_t IsMotionEnd() const { return (flag & kRobMotEnd) != 0; }
  uint32_t GetMotNum() const { return mot_id; }
  const char* GetMotName() const { return mot_name; }
  ST_ZR4MWORK* get_zr4mwork() { return &work; }
  // Null for a negative bone number or one the skeleton lacks.
  _D3DMATRIX* get_matrix(int16_t bone);
  // Chain targets for the next evaluation only; nothing for a bone the skeleton lacks.
  void SetLeaf(uint8_t bone, const _D3DVECTOR3* pos);
  void SetLeafBellowY(uint8_t bone, float y);

  // One tick: evaluates the skeleton at the current frame (or the blend) and steps the frame.
  void Calc();

  uint32_t bone_id = 0;
  uint32_t mot_id = 0;
  uint8_t flag = kRobMotMorePasses;  // 0x02, 0x40 and 0x80 belong to the caller
  float frame = 0.0f;
  float next_frame = 0.0f;
  float last_frame = 0.0f;
  float speed = 1.0f;
  float frame_limit = 0.0f;
  uint32_t connect_src_id = 0;
  uint32_t connect_dst_id = 0;
  float connect_pos = 0.0f;
  float connect_counter = 0.0f;
  float connect_start_frame = 0.0f;
  float connect_speed = 0.0f;
  float connect_length = 0.0f;
  float connect_unused[6] = {};
  const ST_BoneData* bone_set = nullptr;
  ST_ZR4MWORK work{};
  uint32_t loop = 0;  // 0 or 1 once; n passes; kRobLoopForever for ever
  const char* mot_name = nullptr;

 private:
  // Binds a header already checked against its file, as SetMotion does after its checks.
  void Bind(const ST_MotionData* motion, char* file, size_t size, const char* name);
};

// One player per character work, indexed by the work's index.
constexpr int kRobMotionPlayers = 21;
extern RobMotion rob_motion[kRobMotionPlayers];
