// Course-object fixtures: the object table (40-byte records and the end record) and the dynamics
// file (motion list, curve blocks, Hermite keys), whole or broken in the ways the loaders refuse.
//
//   std::vector<OsoRecordDesc> row = {Pylon(0, 0, -20), Pylon(3, 0, -20)};
//   dir.Write("data/oso_cs_palm.gz", SizedGzip(OsoTableBytes(row)));
//   OsoMotionDesc spin = TurningMotion(2.0f, 3.14159f);   // half a turn about y in 2 s
//   dir.Write("data/oso_dyn_cs_palm_bin.gz", SizedGzip(OsoDynamicsBytes({spin})));
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace testsupport {

// One object record: position and angles (radians) in the stage's own frame, the model-info
// index, the object kind, the work kind and the parameter (a motion number for work kind 2).
struct OsoRecordDesc {
  std::array<float, 3> pos = {0, 0, 0};
  std::array<float, 3> ang = {0, 0, 0};
  uint32_t info = 0;
  uint32_t kind = 9;
  uint32_t work_kind = 0;
  uint32_t param = 0;
};

// Records of the kinds the fixtures use.
OsoRecordDesc PylonRecord(float x, float y, float z);       // physics prop, model 87/26
OsoRecordDesc BoardRecord(float x, float y, float z);       // physics prop, model 0/0
OsoRecordDesc FlagRecord(float x, float y, float z);        // static object, model 87/34
OsoRecordDesc BillboardRecord(float x, float y, float z);   // billboard, model 87/39
OsoRecordDesc WingRecord(float x, float y, float z);        // wing, model 98/8
OsoRecordDesc DoveRecord(float x, float y, float z);        // dove, model 87/30
OsoRecordDesc DynamicRecord(float x, float y, float z, uint32_t motion);  // model 87/44
// The quest pickups: a coin (model-info 10, the player's car only, unless `info` says otherwise),
// a ring (87/40), a star (87/31) and a bomb (87/36).
OsoRecordDesc CoinRecord(float x, float y, float z, uint32_t info = 10);
OsoRecordDesc RingRecord(float x, float y, float z);
OsoRecordDesc StarRecord(float x, float y, float z);
OsoRecordDesc BombRecord(float x, float y, float z);

// The quest objects, each with the object kind of its behaviour and the model-info index the
// quests count: a ring to drive through (7 with 11; `size` its size value), a coin (6 with 10) or
// big coin (6 with 57), a star place (8 with 18; `pattern` its small-star pattern), a bomb (10 with
// `info`), a nitro item (a standing object with 16) and a slalom pole (a physics prop with 14, or
// 22 for the second pole of a pair).
OsoRecordDesc QuestRingRecord(float x, float y, float z, uint32_t size);
OsoRecordDesc QuestCoinRecord(float x, float y, float z, bool big = false);
OsoRecordDesc QuestStarRecord(float x, float y, float z, uint32_t pattern = 0);
OsoRecordDesc QuestBombRecord(float x, float y, float z, uint32_t info = 15);
OsoRecordDesc NitroRecord(float x, float y, float z);
OsoRecordDesc SlalomPoleRecord(float x, float y, float z, bool second = false);

// The table file: the records, then (unless `end` is false) an end record with y -20000.
std::vector<uint8_t> OsoTableBytes(const std::vector<OsoRecordDesc>& records, bool end = true);

// A key of a track: time (s), value, in-slope and out-slope (value a second).
struct OsoKeyDesc {
  float time, value, in_slope, out_slope;
};
struct OsoMotionDesc {
  float length = 1.0f;  // seconds
  std::array<std::vector<OsoKeyDesc>, 10> tracks;  // 0-2 position, 3-5 angles
};
// A motion that moves along x from 0 to `distance` over `length` seconds (linear keys).
OsoMotionDesc SlideMotion(float length, float distance);
// A motion that turns about y from 0 to `angle` over `length` seconds (linear keys).
OsoMotionDesc TurningMotion(float length, float angle);

// A motion along the straight line from `from` to `to` over `length` seconds (linear keys on the
// three position tracks).
OsoMotionDesc LineMotion(std::array<float, 3> from, std::array<float, 3> to, float length);

// The short course's objects (stage frame; its roads run from the origin towards -z, 24 wide):
// a row of pylons and boards along both edges, a flag, a billboard, a wing beside the road and a
// dynamic object that loops motion 0 of SampleObjectDynamics across the road.
std::vector<OsoRecordDesc> SampleCourseObjects();
// A branch's: a flag and a billboard.
std::vector<OsoRecordDesc> SampleBranchObjects();
std::vector<OsoMotionDesc> SampleObjectDynamics();

// The dynamics file: the motion list (and its end entry), one curve block per motion, the keys.
std::vector<uint8_t> OsoDynamicsBytes(const std::vector<OsoMotionDesc>& motions);

// Broken dynamics files, each from one motion of two keys on track 0.
enum class OsoDynBreak {
  kNoListEnd,        // the motion list runs to the end of the file
  kCurveOutside,     // a curve-block offset past the end
  kCurveOverList,    // a curve block over the motion list
  kCurvesOverlap,    // two motions' curve blocks overlap
  kKeysOutside,      // a key offset past the end
  kKeyCountTooBig,   // more keys than the file holds
  kCountWithoutKeys, // a key count with a zero key offset
  kTruncated,        // cut inside the keys
  kCurveMisaligned,  // a curve block two bytes off a 4-byte boundary
  kKeysMisaligned,   // a track's keys two bytes off a 4-byte boundary (still inside the file)
};
std::vector<uint8_t> BrokenOsoDynamics(OsoDynBreak how);

}  // namespace testsupport
