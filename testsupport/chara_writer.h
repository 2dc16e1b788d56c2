// Writers of the character files: "media/chrset.bin", character files, "media/bone.bin",
// "media/motdata_table.bin" and motion files, and the sample skeletons and motions of the data
// tree. Every writer lays its file out the same way each time and reports where it put the parts a
// test may want to break (the layouts below).
//
//   testsupport::MotionSpec m;
//   m.channels = {{0, 0x004, {testsupport::Curve({{0, 1, 0.0f}, {60, 1, 1.0f}})}}};
//   std::vector<uint8_t> file = testsupport::MotionFile({m});
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// ---- packed floats ---------------------------------------------------------------------------

// The word the motion library reads back as exactly `v`; false when no word gives `v`.
bool HalfWord(float v, uint16_t* word);
// The word nearest to `v` (ties away from zero), clamped to the largest magnitude.
uint16_t ToHalf(float v);

// ---- motion files ----------------------------------------------------------------------------

struct KeySpec {
  uint16_t frame;
  int type;  // 0 to 3: value words that follow
  float value = 0.0f;
  float in = 0.0f;   // the slope of type 2, the in-slope of type 3
  float out = 0.0f;  // the out-slope of type 3
};

struct CurveSpec {
  bool constant = false;  // one 0x2000 key with `value`
  float value = 0.0f;
  std::vector<KeySpec> keys;
};
CurveSpec Curve(const std::vector<KeySpec>& keys);
CurveSpec Constant(float value);

// The curves of one bone: one per set mask bit, in stream order (translation x, y, z, rotation
// x, y, z, scale x, y, z).
struct BoneChannels {
  uint16_t bone;
  uint16_t mask;
  std::vector<CurveSpec> curves;
};

struct MotionSpec {
  uint16_t bone_id = 0;
  uint16_t flags = 0;  // bit 1: 16-bit channel pairs
  uint16_t frame_num = 60;
  std::vector<BoneChannels> channels;  // rising bone numbers
  bool end_marker = true;
  // Written as they stand instead of those built from `channels` when not empty.
  std::vector<uint8_t> raw_channels;
  std::vector<uint16_t> raw_stream;
  int32_t share_with = -1;  // >= 0: use the tables of that earlier motion
};

struct MotionFileLayout {
  std::vector<uint32_t> chan_ofs, key_ofs, key_end;  // per motion
};
std::vector<uint8_t> MotionFile(const std::vector<MotionSpec>& motions, MotionFileLayout* layout = nullptr);
// The key stream words of the curves, in order (no end marker).
std::vector<uint16_t> KeyWords(const std::vector<CurveSpec>& curves);

// ---- bone file -------------------------------------------------------------------------------

struct BoneSpec {
  uint8_t kind = 0, ik_type = 0, no_inherit_rot = 0;
  float trans[3] = {0, 0, 0};
  float rot[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
  std::vector<uint16_t> children;
  int64_t child_count = -1;  // >= 0: stored instead of the number of children
  uint32_t ref_ofs = 0;
};

struct BoneSetSpec {
  uint16_t id = 0;
  std::vector<BoneSpec> bones;
  int32_t bone_num = kKeepCount;  // any other value: stored instead of the number of bones
  static constexpr int32_t kKeepCount = INT32_MIN;
};

struct BoneFileLayout {
  std::vector<uint32_t> bones_ofs;                  // per set: its first bone record
  std::vector<std::vector<uint32_t>> children_ofs;  // per set and bone: its child list, 0 none
};
// The headers of `sets` (one per skeleton kind, in order), their bone records, their child lists.
std::vector<uint8_t> BoneFile(const std::vector<BoneSetSpec>& sets, BoneFileLayout* layout = nullptr);
// A set of `n` bones where bone i's parent is (i - 1) / `fan`, each 0.1 along its parent's X.
BoneSetSpec TreeBoneSet(uint16_t id, int n, int fan = 4);

// ---- motion table ----------------------------------------------------------------------------

struct MotTableEntry {
  std::string file;
  std::vector<std::string> names;
  bool name_table = true;  // false: no name table (offset 0)
  int64_t name_num = -1;   // >= 0: stored instead of the number of names
};
struct MotTableLayout {
  std::vector<uint32_t> names_ofs;  // per record, 0 none
};
std::vector<uint8_t> MotionTableFile(const std::vector<MotTableEntry>& files, bool end_record = true,
                                     MotTableLayout* layout = nullptr);

// ---- character sets and character files ------------------------------------------------------

struct ChrsetEntry {
  std::string file;
  uint32_t model_set;
};
std::vector<uint8_t> ChrsetFile(const std::vector<ChrsetEntry>& sets, bool end_record = true);

struct RigidPartSpec {
  uint16_t bone;
  uint16_t object;
};
struct SkinPartSpec {
  std::vector<int16_t> bones;  // the first `bones.size()` of six references
  uint16_t object;
  int32_t bone_num = -1;  // >= 0: stored instead of bones.size()
};
struct StrandSpec {
  uint32_t bone, coli_start, joints;
  float pos[3] = {0, 0, 0};
  float rot[3] = {0, 0, 0};
};
struct OsageSpec {
  std::vector<StrandSpec> strands;
  std::vector<float> joint_lengths;
  std::vector<uint32_t> coli_index;
  int64_t strand_num = -1;  // >= 0: stored instead of strands.size()
};
struct CharaFileSpec {
  std::vector<RigidPartSpec> rigid;
  std::vector<SkinPartSpec> skin;
  std::vector<int16_t> bone_refs;  // each with an identity inverse bind matrix scaled by its index
  std::vector<std::vector<float>> inv_bind;  // or these, 16 floats by rows, one per bone reference
  bool has_osage = false;
  OsageSpec osage;
};
struct CharaFileLayout {
  uint32_t rigid_ofs = 0, skin_ofs = 0, refs_ofs = 0, inv_ofs = 0, osage_ofs = 0;
  uint32_t roots_ofs = 0, joints_ofs = 0, coli_ofs = 0;
};
std::vector<uint8_t> CharaFile(const CharaFileSpec& spec, CharaFileLayout* layout = nullptr);

// ---- the sample tree's character files ------------------------------------------------------

// The motion files the sample tree holds (every file its motion table lists), and the headers of
// each: every motion number the characters play from it.
const std::vector<int32_t>& SampleMotionFiles();
int32_t SampleMotionCount(int32_t file);
// File name of a motion file as the table stores it (upper case) and its path in the tree.
std::string SampleMotionFileName(int32_t file);
std::string SampleMotionPath(int32_t file);  // "data/mot_NN.bin"
// Bones of every sample skeleton.
constexpr int kSampleSkeletonBones = 64;
std::vector<uint8_t> SampleBoneFile();
std::vector<uint8_t> SampleMotionTable();
std::vector<uint8_t> SampleMotionFileBytes(int32_t file);
// Motion numbers of a file that follow the steering (169 frames, the left arm moving with them).
const std::vector<int32_t>& SampleSteeringMotions(int32_t file);

}  // namespace testsupport
