// Traffic data fixtures: the relative-velocity and percent table files, and lane-path files (one
// lane of one road piece, sampled from a polyline in the piece's own frame).
//
// Example: a velocity table whose row 0 covers lengths 0 to 99 and row 1 everything from 100 on,
// and a straight lane 50 samples long at 1.5 units a frame:
//   VelocityTableDesc v;
//   v.course = {VelocityRowDesc{}, VelocityRowDesc{}};
//   v.course[1].start_len = 100;
//   write("data/rvt_cs_1a.tgt", VelocityTableBytes(v));
//   LanePathDesc lane;
//   lane.points = {{6, 0, -2}, {6, 0, -198}};
//   lane.samples = 50;
//   lane.speed = 1.5f;
//   write("data/ocp_old_stg_1a_othcar_01_tgt.gz", LanePathFile(lane));
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testsupport/coli_writer.h"
#include "testsupport/short_course.h"

struct tagRelativeVelocityTable;

namespace testsupport {

// One velocity row; the defaults are the game's built-in row.
struct VelocityRowDesc {
  uint16_t start_len = 0;
  uint8_t ahead_count = 2;
  uint8_t density_count = 2;
  int16_t far_distance = 10;
  int16_t near_distance = 1;
  int16_t follow_distance = 50;
  int16_t slow_distance = 6;
  int16_t appear_speed = 100;
  std::array<int16_t, 7> cruise_speed = {250, 250, 250, 250, 250, 250, 300};
  std::array<int16_t, 7> max_speed = {320, 350, 380, 430, 430, 430, 520};
  std::array<int16_t, 7> min_rate = {70, 75, 80, 85, 90, 95, 95};
  std::array<int16_t, 7> max_rate = {75, 80, 85, 90, 95, 98, 98};
};

constexpr uint16_t kTrafficSkipKey = 0xFFFE;
constexpr uint16_t kTrafficEndKey = 0xFFFF;

// The 29-row table (2030 bytes): the course rows from row 0 (their keys as given, skip and end keys
// included), skip rows (the skip key, zeros) up to row 27, and the branch row as row 28 with the end
// key.
struct VelocityTableDesc {
  std::vector<VelocityRowDesc> course;  // at most 28
  VelocityRowDesc branch;
};
std::vector<uint8_t> VelocityTableBytes(const VelocityTableDesc& table);

// The row as a table lookup hands it out (the speed and lane rules take it so), from its
// description: a stand-in for an override row of the quests.
void VelocityRowRecord(const VelocityRowDesc& d, tagRelativeVelocityTable* out);

// Rows tuned for the speed and lane rules' tests, their figures chosen so that each rule's result
// is a round number: far 10, near 1, follow 50, slow 6, appear 100 km/h; every class cruises at
// 250 km/h and tops out at 400; 50 to 90 per cent of the player's speed.
VelocityRowDesc TunedVelocityRow();
// Broken tunings an override row may carry: slow_distance not below far_distance, and a row of
// zeros (no far distance, no cruise speed).
VelocityRowDesc FlatVelocityRow();
VelocityRowDesc ZeroVelocityRow();

// One percent row; the defaults are the game's built-in row.
struct PercentRowDesc {
  uint16_t start_len = 0;
  int8_t rival_max = 3;
  int8_t rival_interval = 5;
  int8_t traffic_max = 20;
  int8_t appear_gap = 15;
  std::array<int8_t, 5> kind_percent = {5, 5, 5, 5, 80};
  uint8_t closed_lanes = 0;
};

constexpr int kPercentCourseTableRows = 100;  // 1200 bytes
constexpr int kPercentBranchTableRows = 2;    // 24 bytes

// A percent table of `rows` rows: the given rows from row 0, then the game's filler rows (skip key,
// bytes 0, 127, 0, 127, 0, 0, 0, 0, 0, 63), the last one with the end key.
std::vector<uint8_t> PercentTableBytes(const std::vector<PercentRowDesc>& given, int rows);

// One lane of one road piece: `samples` samples, one per course length, spread evenly along the
// polyline (in the piece's own frame) by distance, every one at `speed` units a frame except those
// listed as missing (speed 0). The file is the 4-byte head (the marker, then 0) and the samples.
struct LanePathDesc {
  std::vector<std::array<float, 3>> points;
  int samples = 0;
  float speed = 1.0f;
  std::vector<int> missing_speeds;
  uint32_t word = 0;
  uint16_t marker = 0x4F53;
  // One sample at each point instead (`samples` ignored).
  bool at_points = false;
};
std::vector<uint8_t> LanePathBytes(const LanePathDesc& lane);  // unpacked
std::vector<uint8_t> LanePathFile(const LanePathDesc& lane);   // sized gzip

// A multi-lane road with closed lanes: a straight course road of `lanes` lanes (at most 6) and
// `length` course lengths, its lane paths (lane n centred 4n + 2 from the left edge), and its percent
// table, whose row from course length `closed_from` closes the lanes of the `closed` bits (the
// rows before it close none).
struct ClosedLaneRoad {
  RoadDesc road;
  std::vector<LanePathDesc> lanes;
  std::vector<uint8_t> percent;  // 1200 bytes
};
ClosedLaneRoad ClosedLaneRoadFixture(int lanes, int length, uint8_t closed, uint16_t closed_from);

// One course content's (0 to 29) traffic files, by path below the data tree: its 6 course lanes
// (as the short course's), its stage's two tables and its branch's percent table (none for
// another content; none either without `branch`, for a content whose places lead onto another
// branch record). `closed_lanes`: course lanes (bit n lane n) that take no traffic, and with them
// the branch lanes that cross from or onto them.
std::map<std::string, std::vector<uint8_t>> ContentTrafficFiles(int32_t content, float length = kShortStageLength,
                                                                uint8_t closed_lanes = 0, bool branch = true);

// The short course's traffic files, by path below the data tree: for each of its stages the 6
// course lanes (lane n centred 4n + 2 from the left edge of its 24-unit road) and its two tables,
// for each of its branches the branch percent table, and the 12 lanes of the ordinary branch road
// and of the last level's goal road (each lane crossing to the course lane the join carries it
// onto).
std::map<std::string, std::vector<uint8_t>> ShortCourseTrafficFiles(float length = kShortStageLength,
                                                                    uint8_t closed_lanes = 0);

}  // namespace testsupport
