// Writers of the character files and the sample tree's skeletons and motions.
#include "testsupport/chara_writer.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "race/race.h"
#include "testsupport/byte_builder.h"
#include "testsupport/chara_figure_writer.h"

namespace testsupport {

// ---- packed floats ---------------------------------------------------------------------------

bool HalfWord(float v, uint16_t* word) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  if (bits == 0) {
    *word = 0;
    return true;
  }
  // A word keeps the sign, five exponent bits and ten mantissa bits, with 0x38000000 (2^-15) as
  // the lowest magnitude. A value has an exact word only if the 13 mantissa bits dropped are zero.
  // For 1.0, 0x3F800000 less 0x38000000 is 0x07800000, and shifted down by 13 that gives 0x3C00.
  // Negative zero fails here, its magnitude being below the lowest.
  const uint32_t mag = bits & 0x7FFFFFFFu;
  if (mag < 0x38000000u || (mag & 0x1FFFu)) return false;
  const uint32_t w = (mag - 0x38000000u) >> 13;
  if (w > 0x7FFFu) return false;
  const uint16_t out = static_cast<uint16_t>(((bits >> 16) & 0x8000u) | w);
  if (out == 0) return false;  // +2^-15 has no word: 0x0000 reads as 0.0
  *word = out;
  return true;
}

// Rounds where HalfWord refuses. 0.1 (0x3DCCCCCD) gives 0x2E66, which stands for about 0.09998.
// Infinities and anything above 131008 end at 0x7FFF plus the sign.
uint16_t ToHalf(float v) {
  // Catches negative zero too, which would otherwise come out as 0x8000, the word for -2^-15.
  if (v == 0.0f) return 0;
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  const uint32_t mag = bits & 0x7FFFFFFFu;
  if (mag < 0x38000000u) return sign ? 0x8000 : 0x0001;  // the smallest magnitude there is
  // Adding 0x1000, half of the last kept bit, before the shift rounds to the nearest word.
  uint64_t w = (uint64_t(mag - 0x38000000u) + 0x1000u) >> 13;
  if (w > 0x7FFFu) w = 0x7FFFu;
  // A positive value that rounds down to 2^-15 would give word 0, which reads as 0.0, so it moves
  // up to the next word. The negative one keeps 0x8000, which is not zero.
  if (w == 0 && !sign) w = 1;
  return static_cast<uint16_t>(sign | w);
}

// ---- motion files ----------------------------------------------------------------------------

CurveSpec Curve(const std::vector<KeySpec>& keys) {
  CurveSpec c;
  c.keys = keys;
  return c;
}

CurveSpec Constant(float value) {
  CurveSpec c;
  c.constant = true;
  c.value = value;
  return c;
}

// Curves follow one another without a count or separator, so a curve without keys leaves no trace
// in the stream and the later ones move up.
std::vector<uint16_t> KeyWords(const std::vector<CurveSpec>& curves) {
  std::vector<uint16_t> w;
  for (const CurveSpec& c : curves) {
    if (c.constant) {
      w.push_back(0x2000);
      w.push_back(ToHalf(c.value));
      continue;
    }
    for (const KeySpec& k : c.keys) {
      // The frame takes the low 13 bits and the type the top two: type 2 at frame 60 is 0x803C,
      // followed by value and slope. Masking the frame keeps bit 13 clear, so an ordinary key
      // cannot look like the constant's 0x2000; frame 8192 would wrap to 0.
      w.push_back(static_cast<uint16_t>((k.frame & 0x1FFF) | (uint16_t(k.type & 3) << 14)));
      if (k.type >= 1) w.push_back(ToHalf(k.value));
      if (k.type == 2) w.push_back(ToHalf(k.in));
      if (k.type == 3) {
        w.push_back(ToHalf(k.in));
        w.push_back(ToHalf(k.out));
      }
    }
  }
  return w;
}

// Reserves a 24-byte header per motion, then appends each motion's channel list and key stream and
// patches their offsets into the header at 12 and 20. Id, flags and frame count are written for
// every motion, also for one that shares its tables.
std::vector<uint8_t> MotionFile(const std::vector<MotionSpec>& motions, MotionFileLayout* layout) {
  ByteBuilder b;
  b.Zeros(24 * motions.size());
  MotionFileLayout l;
  for (size_t i = 0; i < motions.size(); ++i) {
    const MotionSpec& m = motions[i];
    const size_t h = 24 * i;
    b.PatchU16(h, m.bone_id);
    b.PatchU16(h + 2, m.flags);
    b.PatchU16(h + 4, m.frame_num);
    // Only an earlier motion has offsets to copy; a number that names the motion itself or a later
    // one is passed over and the motion gets tables of its own. Since resolved offsets are copied,
    // sharing with a motion that itself shares works.
    if (m.share_with >= 0 && size_t(m.share_with) < i) {
      l.chan_ofs.push_back(l.chan_ofs[m.share_with]);
      l.key_ofs.push_back(l.key_ofs[m.share_with]);
      l.key_end.push_back(l.key_end[m.share_with]);
    } else {
      const bool wide = (m.flags & 2) != 0;
      b.Align(4);
      l.chan_ofs.push_back(uint32_t(b.size()));
      if (!m.raw_channels.empty()) {
        b.Bytes(m.raw_channels);
      } else {
        for (const BoneChannels& c : m.channels) {
          if (wide) {
            b.U16(c.bone).U16(c.mask);
          } else {
            // Narrow pairs keep only the low 8 bits of bone and mask, so mask bit 8 or a bone
            // above 255 needs flag bit 1.
            b.U8(uint8_t(c.bone)).U8(uint8_t(c.mask));
          }
        }
      }
      // The list may end off a 4-byte boundary, as three narrow pairs take 6 bytes; the key stream
      // starts at the next one.
      b.Align(4);
      l.key_ofs.push_back(uint32_t(b.size()));
      if (!m.raw_stream.empty()) {
        for (uint16_t w : m.raw_stream) b.U16(w);
      } else {
        for (const BoneChannels& c : m.channels)
          for (uint16_t w : KeyWords(c.curves)) b.U16(w);
        if (m.end_marker) b.U16(0x2001);
      }
      // Taken before the next motion's alignment, so it is the exact end of the stream, end marker
      // included.
      l.key_end.push_back(uint32_t(b.size()));
    }
    b.PatchU32(h + 12, l.chan_ofs.back());
    b.PatchU32(h + 20, l.key_ofs.back());
  }
  if (layout) *layout = l;
  return b.bytes();
}

// ---- bone file -------------------------------------------------------------------------------

std::vector<uint8_t> BoneFile(const std::vector<BoneSetSpec>& sets, BoneFileLayout* layout) {
  ByteBuilder b;
  b.Zeros(16 * sets.size());
  BoneFileLayout l;
  for (size_t s = 0; s < sets.size(); ++s) {
    const BoneSetSpec& set = sets[s];
    b.Align(4);
    const uint32_t first = uint32_t(b.size());
    l.bones_ofs.push_back(first);
    b.PatchU16(16 * s, set.id);
    // The marker is INT32_MIN and not -1 so that negative counts can be stored as well: -1 is
    // written as 0xFFFF. The records written still follow the real number of bones.
    b.PatchU16(16 * s + 2, uint16_t(set.bone_num != BoneSetSpec::kKeepCount ? set.bone_num : int32_t(set.bones.size())));
    b.PatchU32(16 * s + 8, first);
    for (const BoneSpec& bone : set.bones) {
      b.U32(bone.ref_ofs).U8(bone.kind).U8(0).U8(bone.ik_type).U8(bone.no_inherit_rot).U32(0);
      for (float v : bone.trans) b.F32(v);
      for (float v : bone.rot) b.F32(v);
      for (float v : bone.scale) b.F32(v);
      b.U32(bone.child_count >= 0 ? uint32_t(bone.child_count) : uint32_t(bone.children.size()));
      b.U32(0);  // child list, patched below
    }
    std::vector<uint32_t> children;
    for (size_t i = 0; i < set.bones.size(); ++i) {
      const BoneSpec& bone = set.bones[i];
      if (bone.children.empty()) {
        // Childless bones get an entry too, so that the list can be indexed by bone number.
        children.push_back(0);
        continue;
      }
      children.push_back(uint32_t(b.size()));
      // With records from offset 64, bone 2's field is at 64 + 112 + 52 = 228.
      b.PatchU32(first + 56 * i + 52, uint32_t(b.size()));
      for (uint16_t c : bone.children) b.U16(c);
    }
    l.children_ofs.push_back(children);
  }
  b.Align(4);
  if (layout) *layout = l;
  return b.bytes();
}

// With a fan of 4, bones 1 to 4 hang on bone 0 and bone 5 on bone 1. A parent's number is always
// below its child's, and the root keeps a zero translation. `fan` must not be 0.
BoneSetSpec TreeBoneSet(uint16_t id, int n, int fan) {
  BoneSetSpec s;
  s.id = id;
  s.bones.resize(size_t(n));
  for (int i = 1; i < n; ++i) {
    s.bones[size_t((i - 1) / fan)].children.push_back(uint16_t(i));
    s.bones[size_t(i)].trans[0] = 0.1f;
  }
  return s;
}

// ---- motion table ----------------------------------------------------------------------------

std::vector<uint8_t> MotionTableFile(const std::vector<MotTableEntry>& files, bool end_record,
                                     MotTableLayout* layout) {
  ByteBuilder b;
  b.Zeros(16 * (files.size() + (end_record ? 1 : 0)));
  MotTableLayout l;
  std::vector<std::vector<size_t>> entry_at(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const MotTableEntry& f = files[i];
    b.PatchU32(16 * i + 8, uint32_t(f.name_num >= 0 ? f.name_num : int64_t(f.names.size())));
    // The name count is already stored, so a file without a table keeps its count beside offset 0,
    // and the second pass writes none of its names.
    if (!f.name_table) {
      l.names_ofs.push_back(0);
      continue;
    }
    b.Align(4);
    l.names_ofs.push_back(uint32_t(b.size()));
    b.PatchU32(16 * i + 4, uint32_t(b.size()));
    for (size_t k = 0; k < f.names.size(); ++k) {
      entry_at[i].push_back(b.size());
      b.U32(0);
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    b.PatchU32(16 * i, uint32_t(b.size()));
    b.Str(files[i].file).U8(0);
    for (size_t k = 0; k < entry_at[i].size(); ++k) {
      b.PatchU32(entry_at[i][k], uint32_t(b.size()));
      b.Str(files[i].names[k]).U8(0);
    }
  }
  b.Align(4);
  if (layout) *layout = l;
  return b.bytes();
}

// ---- character sets and character files ------------------------------------------------------

std::vector<uint8_t> ChrsetFile(const std::vector<ChrsetEntry>& sets, bool end_record) {
  ByteBuilder b;
  b.Zeros(16 * (sets.size() + (end_record ? 1 : 0)));
  for (size_t i = 0; i < sets.size(); ++i) {
    b.PatchU32(16 * i, uint32_t(b.size()));
    b.PatchU32(16 * i + 8, sets[i].model_set);
    b.PatchU32(16 * i + 12, uint32_t(b.size()));  // any offset inside: only its being 0 counts
    b.Str(sets[i].file).U8(0);
  }
  b.Align(4);
  return b.bytes();
}

// The header is filled last, from the offsets noted in the layout on the way; a part that is empty
// keeps offset 0 in both.
std::vector<uint8_t> CharaFile(const CharaFileSpec& spec, CharaFileLayout* layout) {
  ByteBuilder b;
  CharaFileLayout l;
  b.Zeros(32);
  b.PatchU16(2, uint16_t(spec.rigid.size()));
  b.PatchU16(4, uint16_t(spec.skin.size()));
  b.PatchU16(6, uint16_t(spec.bone_refs.size()));
  if (!spec.rigid.empty()) l.rigid_ofs = uint32_t(b.size());
  for (const RigidPartSpec& p : spec.rigid) b.U16(p.bone).U16(0).U16(p.object).U16(0xFFFF);
  if (!spec.skin.empty()) l.skin_ofs = uint32_t(b.size());
  for (const SkinPartSpec& p : spec.skin) {
    b.U16(0).I16(int16_t(p.bone_num >= 0 ? p.bone_num : int32_t(p.bones.size())));
    // A skin part has six reference slots. Unused ones are written as 0, and references past the
    // sixth are dropped, though the count before them still includes them.
    for (size_t k = 0; k < 6; ++k) b.I16(k < p.bones.size() ? p.bones[k] : 0);
    b.U16(p.object).U16(0xFFFF);
  }
  if (!spec.bone_refs.empty()) l.refs_ofs = uint32_t(b.size());
  for (int16_t r : spec.bone_refs) b.I16(r);
  b.Align(4);
  const uint32_t spare = uint32_t(b.size());  // the header's unread offset points here
  b.U32(0);
  if (!spec.bone_refs.empty()) l.inv_ofs = uint32_t(b.size());
  for (size_t i = 0; i < spec.bone_refs.size(); ++i) {
    const bool given = i < spec.inv_bind.size() && spec.inv_bind[i].size() == 16;
    // The default is the identity with the reference's index in element 12, so reference 3 ends in
    // the row 3, 0, 0, 1 and the matrices can be told apart.
    for (int k = 0; k < 16; ++k)
      b.F32(given ? spec.inv_bind[i][size_t(k)] : k % 5 == 0 ? 1.0f : (k == 12 ? float(i) : 0.0f));
  }
  if (spec.has_osage) {
    const OsageSpec& o = spec.osage;
    l.osage_ofs = uint32_t(b.size());
    b.U32(uint32_t(o.strand_num >= 0 ? o.strand_num : int64_t(o.strands.size()))).U32(0);
    b.U32(0).U32(0).U32(0);
    if (!o.strands.empty()) l.roots_ofs = uint32_t(b.size());
    for (const StrandSpec& s : o.strands) {
      b.U32(s.bone).U32(s.coli_start).U32(s.joints);
      for (float v : s.pos) b.F32(v);
      for (float v : s.rot) b.F32(v);
    }
    if (!o.joint_lengths.empty()) l.joints_ofs = uint32_t(b.size());
    for (float v : o.joint_lengths) b.U32(0).F32(v);
    if (!o.coli_index.empty()) l.coli_ofs = uint32_t(b.size());
    for (uint32_t v : o.coli_index) b.U32(v);
    // The block's three table offsets count from the start of the file, not of the block, and stay
    // 0 for an empty table.
    b.PatchU32(l.osage_ofs + 8, l.roots_ofs);
    b.PatchU32(l.osage_ofs + 12, l.joints_ofs);
    b.PatchU32(l.osage_ofs + 16, l.coli_ofs);
  }
  b.PatchU32(8, l.rigid_ofs);
  b.PatchU32(12, l.skin_ofs);
  b.PatchU32(16, l.refs_ofs);
  b.PatchU32(20, spare);
  b.PatchU32(24, l.inv_ofs);
  b.PatchU32(28, l.osage_ofs);
  if (layout) *layout = l;
  return b.bytes();
}

// ---- the sample tree's character files ------------------------------------------------------

namespace {

// The highest motion number the characters play from each file (the driver's and heroine's
// lists, the attract driver's file 4, the race's files 23 and 32 to 39); other files of the table
// hold a few motions.
int32_t HighestMotion(int32_t file) {
  // SampleMotionFileBytes indexes its motions by the steering numbers, so a file's highest number
  // must not be below any in SampleSteeringMotions: file 6 has 0x75 here and 0x74 there.
  switch (file) {
    case 4: return 0x18;
    case 6: return 0x75;
    case 23: return 0x05;
    case 32: return 0x1B;
    case 33: return 0x06;
    case 34: return 0x11;
    case 35: return 0x04;
    case 36: return 0x01;
    case 37: return 0x0E;
    case 38: return 0x13;
    case 39: return 0x03;
    default: return 3;
  }
}

// The race's files go up to 39; the endings' scene rows name files up to 59.
int32_t SampleMotionFileCount() {
  int32_t n = 40;
  for (const EndingAutRow& row : ending_aut_tbl) n = std::max(n, row.motion + 1);
  return n;
}

}  // namespace

// The list is built on the first call and then kept, so the reference stays valid. It runs from 0
// without gaps, which makes a file's number also its position in the motion table.
const std::vector<int32_t>& SampleMotionFiles() {
  static const std::vector<int32_t> files = [] {
    std::vector<int32_t> f;
    for (int32_t i = 0; i < SampleMotionFileCount(); ++i) f.push_back(i);
    return f;
  }();
  return files;
}

int32_t SampleMotionCount(int32_t file) { return HighestMotion(file) + 1; }

std::string SampleMotionFileName(int32_t file) {
  char name[32];
  std::snprintf(name, sizeof name, "MOT_%02d.BIN", file);
  return name;
}

std::string SampleMotionPath(int32_t file) {
  std::string name = SampleMotionFileName(file);
  for (char& c : name) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return "data/" + name;
}

std::vector<uint8_t> SampleBoneFile() {
  static_assert(kSampleSkeletonBones == kFigureBones, "the sample skeletons are the figures'");
  return BoneFile(FigureBoneSets());
}

std::vector<uint8_t> SampleMotionTable() {
  std::vector<MotTableEntry> files;
  for (int32_t f : SampleMotionFiles()) {
    MotTableEntry e;
    e.file = SampleMotionFileName(f);
    // Names and motion headers both go by SampleMotionCount, so each header has its name: file 6
    // ends with mot_06_117, which is 0x75.
    for (int32_t n = 0; n < SampleMotionCount(f); ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "mot_%02d_%03d", f, n);
      e.names.push_back(name);
    }
    files.push_back(e);
  }
  return MotionTableFile(files);
}

std::vector<uint8_t> SampleMotionFileBytes(int32_t file) {
  // One plain movement shared by every header of the file: the root turns a little about Y and
  // back, the first bones nod, over one second.
  MotionSpec m;
  m.frame_num = 60;
  // Lets neighbouring files be told apart by the root's turn: file 6 peaks at 0.31. Files eight
  // apart have the same turn.
  const float turn = 0.25f + 0.01f * float(file % 8);
  m.channels = {
      {0, 0x002, {Curve({{0, 1, 0.0f}, {30, 1, turn}, {60, 1, 0.0f}})}},
      {1, 0x004, {Curve({{0, 2, 0.0f, 0.5f}, {60, 2, 0.5f, 0.5f}})}},
      {2, 0x001, {Constant(0.125f)}},
  };
  std::vector<MotionSpec> motions(size_t(SampleMotionCount(file)), m);
  for (size_t i = 1; i < motions.size(); ++i) motions[i].share_with = 0;
  // The driver's steering motions (wheel and door-rest) span the wheel's 169 frames: frame 0 full
  // left, 168 full right; the left arm's hand goes from low to high along them, over the file's
  // movement of the first 60 frames.
  const std::vector<int32_t>& steer = SampleSteeringMotions(file);
  if (!steer.empty()) {
    MotionSpec w;
    w.frame_num = 168;
    // Low is (0.32, 0.65, 0.2) and high (0.32, 1.1, 0.2), about 0.38 and 0.35 from the shoulder.
    // Both are within the arm's reach of 0.4, so it stays bent all the way.
    const float low[3] = {kFigShoulder[0] + 0.2f, kFigShoulder[1] - 0.25f, 0.2f};
    const float high[3] = {kFigShoulder[0] + 0.2f, kFigShoulder[1] + 0.2f, 0.2f};
    std::vector<CurveSpec> curves;
    for (int i = 0; i < 3; ++i) curves.push_back(Curve({{0, 1, low[i]}, {168, 1, high[i]}}));
    // The file's shared movement as well (its checks read the root's turn), then the arm.
    w.channels = m.channels;
    // Bone 6 goes last because the channels must be in rising bone order after 0, 1 and 2.
    w.channels.push_back({kFigArmEnd, 0x038, curves});
    // A shared motion names an earlier one: the lowest number holds the tables.
    const int32_t owner = *std::min_element(steer.begin(), steer.end());
    for (int32_t n : steer) {
      // Assigning `w` also sets share_with back to -1, which the owner needs to get tables of its
      // own. Motion 0 is in none of the steering lists, so the other motions can go on sharing
      // with it.
      motions[size_t(n)] = w;
      if (n != owner) motions[size_t(n)].share_with = owner;
    }
  }
  return MotionFile(motions);
}

const std::vector<int32_t>& SampleSteeringMotions(int32_t file) {
  static const std::vector<int32_t> none;
  static const std::vector<int32_t> race = {0x46, 0x43, 0x66, 0x41, 0x6A, 0x3B, 0x1D, 0x2D,
                                            0x07, 0x53, 0x0B, 0x74, 0x68};
  static const std::vector<int32_t> attract = {0x14, 0x01, 0x08, 0x0E, 0x18, 0x07};
  static const std::vector<int32_t> shared = {0x15, 0x02};
  switch (file) {
    case 4: return attract;
    case 6: return race;
    case 32: return shared;
    default: return none;
  }
}

}  // namespace testsupport
