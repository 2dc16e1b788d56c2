/*
 * Builds the bytes of course object tables and of their motion files, along with sample contents
 * and deliberately damaged motion files. Small helpers fill record and motion descriptions, and
 * two serialisers turn lists of these into bytes. A record refers to a motion by number through
 * its param, so a table and a motion list used together must agree on the order of motions. The
 * damaged files start from a well-formed one and get a single change, except the endless list,
 * which is built by hand.
 */
#include "testsupport/oso_writer.h"

#include <cstring>

#include "testsupport/byte_builder.h"

namespace testsupport {

namespace {

OsoRecordDesc Record(float x, float y, float z, uint32_t info, uint32_t kind, uint32_t work_kind) {
  OsoRecordDesc r;
  r.pos = {x, y, z};
  r.info = info;
  r.kind = kind;
  r.work_kind = work_kind;
  return r;
}

void PutRecord(ByteBuilder* b, const OsoRecordDesc& r) {
  for (float v : r.pos) b->F32(v);
  for (float v : r.ang) b->F32(v);
  b->U32(r.info).U32(r.kind).U32(r.work_kind).U32(r.param);
}

// Two keys joined by a straight line from (0, 0) to (t, v).
std::vector<OsoKeyDesc> Line(float t, float v) {
  // Both slopes of both keys equal the line's own slope: Line(3, 6) gives 2 throughout. A length
  // of zero or less gives slope 0 and avoids the division.
  const float slope = t > 0 ? v / t : 0.0f;
  return {{0.0f, 0.0f, slope, slope}, {t, v, slope, slope}};
}

}  // namespace

OsoRecordDesc PylonRecord(float x, float y, float z) { return Record(x, y, z, 2, 2, 1); }
OsoRecordDesc BoardRecord(float x, float y, float z) { return Record(x, y, z, 0, 2, 1); }
OsoRecordDesc FlagRecord(float x, float y, float z) { return Record(x, y, z, 14, 9, 0); }
OsoRecordDesc BillboardRecord(float x, float y, float z) { return Record(x, y, z, 20, 1, 0); }
OsoRecordDesc WingRecord(float x, float y, float z) { return Record(x, y, z, 3, 5, 5); }
OsoRecordDesc DoveRecord(float x, float y, float z) { return Record(x, y, z, 57, 4, 4); }
OsoRecordDesc CoinRecord(float x, float y, float z, uint32_t info) { return Record(x, y, z, info, 6, 6); }
OsoRecordDesc RingRecord(float x, float y, float z) { return Record(x, y, z, 12, 7, 7); }
OsoRecordDesc StarRecord(float x, float y, float z) { return Record(x, y, z, 7, 8, 8); }
OsoRecordDesc BombRecord(float x, float y, float z) { return Record(x, y, z, 15, 10, 0); }
OsoRecordDesc DynamicRecord(float x, float y, float z, uint32_t motion) {
  OsoRecordDesc r = Record(x, y, z, 19, 3, 2);
  // The motion's index in the list passed to OsoDynamicsBytes, counted from 0.
  r.param = motion;
  return r;
}

OsoRecordDesc QuestRingRecord(float x, float y, float z, uint32_t size) {
  OsoRecordDesc r = Record(x, y, z, 11, 7, 7);
  r.param = size;
  return r;
}
OsoRecordDesc QuestCoinRecord(float x, float y, float z, bool big) { return Record(x, y, z, big ? 57 : 10, 6, 6); }
OsoRecordDesc QuestStarRecord(float x, float y, float z, uint32_t pattern) {
  OsoRecordDesc r = Record(x, y, z, 18, 8, 8);
  r.param = pattern;
  return r;
}
OsoRecordDesc QuestBombRecord(float x, float y, float z, uint32_t info) { return Record(x, y, z, info, 10, 0); }
OsoRecordDesc NitroRecord(float x, float y, float z) { return Record(x, y, z, 16, 9, 0); }
OsoRecordDesc SlalomPoleRecord(float x, float y, float z, bool second) {
  return Record(x, y, z, second ? 22 : 14, 2, 1);
}

std::vector<uint8_t> OsoTableBytes(const std::vector<OsoRecordDesc>& records, bool end) {
  ByteBuilder b;
  for (const OsoRecordDesc& r : records) PutRecord(&b, r);
  // The end record is all zero but for its height of -20000. With end false the table simply stops
  // after the last record.
  if (end) PutRecord(&b, Record(0, -20000.0f, 0, 0, 0, 0));
  return b.bytes();
}

OsoMotionDesc SlideMotion(float length, float distance) {
  OsoMotionDesc m;
  m.length = length;
  // Track 0 is movement along x, as LineMotion fills tracks 0 to 2 from the x, y and z of its
  // points.
  m.tracks[0] = Line(length, distance);
  return m;
}

OsoMotionDesc TurningMotion(float length, float angle) {
  OsoMotionDesc m;
  m.length = length;
  m.tracks[4] = Line(length, angle);
  return m;
}

OsoMotionDesc LineMotion(std::array<float, 3> from, std::array<float, 3> to, float length) {
  OsoMotionDesc m;
  m.length = length;
  for (int a = 0; a < 3; ++a) {
    // Units per unit of time: going from -8 to 8 in 3 gives 16 / 3, about 5.33, and an axis that
    // does not move gets 0.
    const float slope = length > 0 ? (to[a] - from[a]) / length : 0.0f;
    m.tracks[a] = {{0.0f, from[a], slope, slope}, {length, to[a], slope, slope}};
  }
  return m;
}

std::vector<OsoRecordDesc> SampleCourseObjects() {
  std::vector<OsoRecordDesc> r;
  for (int k = 0; k < 6; ++k) {
    // Pylons stand on the left from z -40 to -100 in steps of 12, and each board is on the right,
    // 6 further on.
    const float z = -40.0f - 12.0f * float(k);
    r.push_back(PylonRecord(-10.5f, 0.0f, z));
    r.push_back(BoardRecord(10.5f, 0.0f, z - 6.0f));
  }
  r.push_back(FlagRecord(-11.0f, 0.0f, -20.0f));
  r.push_back(BillboardRecord(11.0f, 3.0f, -30.0f));
  OsoRecordDesc wing = WingRecord(-24.0f, 0.0f, -120.0f);
  wing.ang = {0.0f, 0.0f, 0.0f};
  r.push_back(wing);
  // Placed half way along motion 0 of SampleObjectDynamics, which runs from x -8 to 8 at the same
  // height and z. Change both together.
  r.push_back(DynamicRecord(0.0f, 6.0f, -150.0f, 0));
  return r;
}

std::vector<OsoRecordDesc> SampleBranchObjects() {
  return {FlagRecord(-11.0f, 0.0f, -20.0f), BillboardRecord(11.0f, 3.0f, -40.0f)};
}

std::vector<OsoMotionDesc> SampleObjectDynamics() {
  return {LineMotion({-8.0f, 6.0f, -150.0f}, {8.0f, 6.0f, -150.0f}, 3.0f)};
}

// The file is a list of 8-byte entries with an end entry, then one 80-byte curve block per motion,
// then the keys. For one motion the block starts at 16 and the keys at 96. A block is ten tracks
// of 8 bytes; another number of tracks would make these offsets wrong.
std::vector<uint8_t> OsoDynamicsBytes(const std::vector<OsoMotionDesc>& motions) {
  const uint32_t list = uint32_t(motions.size() + 1) * 8;
  uint32_t keys_at = list + uint32_t(motions.size()) * 80;
  ByteBuilder b;
  for (size_t m = 0; m < motions.size(); ++m) b.U32(list + uint32_t(m) * 80).F32(motions[m].length);
  b.U32(0).F32(0);
  // Keys are gathered apart because they follow the last block; keys_at plus the size so far is
  // the place the next track's keys will have in the file.
  ByteBuilder keys;
  for (const OsoMotionDesc& m : motions)
    for (const std::vector<OsoKeyDesc>& t : m.tracks) {
      // A track without keys stores count 0 and offset 0.
      b.U16(uint16_t(t.size())).U16(0).U32(t.empty() ? 0 : keys_at + uint32_t(keys.size()));
      for (const OsoKeyDesc& k : t) keys.F32(k.time).F32(k.value).F32(k.in_slope).F32(k.out_slope);
    }
  b.Bytes(keys.bytes());
  return b.bytes();
}

std::vector<uint8_t> BrokenOsoDynamics(OsoDynBreak how) {
  std::vector<OsoMotionDesc> motions = {SlideMotion(1.0f, 4.0f)};
  if (how == OsoDynBreak::kCurvesOverlap) motions.push_back(SlideMotion(1.0f, 2.0f));
  ByteBuilder b;
  b.Bytes(OsoDynamicsBytes(motions));
  // With one motion the end entry is at 8 and the first block at 16; with two they are at 16 and
  // 24.
  const uint32_t list_end = uint32_t(motions.size()) * 8;  // the end entry
  const uint32_t curve = list_end + 8;                     // first curve block
  switch (how) {
    case OsoDynBreak::kNoListEnd: {
      // Every entry names the first curve block: the list never ends.
      std::vector<uint8_t> f(64, 0);
      for (size_t at = 0; at < f.size(); at += 8) {
        const uint32_t off = 8;
        std::memcpy(&f[at], &off, 4);
      }
      return f;
    }
    case OsoDynBreak::kCurveOutside: b.PatchU32(0, uint32_t(b.size()) + 64); break;
    // Offset 4 lies inside the first list entry itself.
    case OsoDynBreak::kCurveOverList: b.PatchU32(0, 4); break;
    // Byte 8 is the second entry's offset; it now points to the middle of the first 80-byte block.
    case OsoDynBreak::kCurvesOverlap: b.PatchU32(8, curve + 40); break;
    case OsoDynBreak::kKeysOutside: b.PatchU32(curve + 4, uint32_t(b.size()) + 16); break;
    // At 16 bytes a key, 500 keys would take 8000 bytes, far more than the file has.
    case OsoDynBreak::kKeyCountTooBig: b.PatchU16(curve, 500); break;
    case OsoDynBreak::kCountWithoutKeys: b.PatchU32(curve + 4, 0); break;
    // Takes away the last key and 4 bytes of the one before it, while counts and offsets stay as
    // they were.
    case OsoDynBreak::kTruncated: b.bytes().resize(b.size() - 20); break;
    case OsoDynBreak::kCurveMisaligned: b.PatchU32(0, curve + 2); break;
    case OsoDynBreak::kKeysMisaligned: {
      uint32_t keys = 0;
      std::memcpy(&keys, &b.bytes()[curve + 4], 4);
      // Moves the offset back, from 96 to 94, so that the keys still end inside the file and it is
      // the alignment that fails.
      b.PatchU32(curve + 4, keys - 2);
      break;
    }
  }
  return b.bytes();
}

}  // namespace testsupport
