/*
 * Turns row, lane and road descriptions into the bytes of traffic tables and lane paths, and
 * gathers those bytes into maps from file path to contents. The row helpers append fixed-size rows
 * to a ByteBuilder, and the table functions pad the given rows to a fixed count with skip and end
 * keys. Lane paths are resampled from a polyline and stored as 16-bit fixed point.
 * ShortCourseTrafficFiles sits on top: it merges ContentTrafficFiles for each content, then adds
 * the goal road's tables and the branch lanes.
 */
#include "testsupport/traffic_writer.h"

#include <cmath>

#include "course/course.h"
#include "testsupport/traffic_car.h"
#include "traffic/traffic.h"
#include "testsupport/byte_builder.h"
#include "testsupport/gzip_writer.h"

namespace testsupport {

namespace {

constexpr int kVelocityTableRows = 29;

// Appends 70 bytes: 4 of key and counts, 10 of distances and speed, then four whole arrays of 7
// values. The key is a parameter because skip and branch rows are stored under one that is not
// their start_len.
void VelocityRow(ByteBuilder& b, const VelocityRowDesc& r, uint16_t key) {
  b.U16(key).U8(r.ahead_count).U8(r.density_count);
  b.I16(r.far_distance).I16(r.near_distance).I16(r.follow_distance).I16(r.slow_distance).I16(r.appear_speed);
  for (const auto* a : {&r.cruise_speed, &r.max_speed, &r.min_rate, &r.max_rate})
    for (int16_t v : *a) b.I16(v);
}

// Appends 12 bytes, so 100 rows make the 1200 bytes of a course table.
void PercentRow(ByteBuilder& b, const PercentRowDesc& r) {
  b.U16(r.start_len).U8(uint8_t(r.rival_max)).U8(uint8_t(r.rival_interval));
  b.U8(uint8_t(r.traffic_max)).U8(uint8_t(r.appear_gap));
  for (int8_t k : r.kind_percent) b.U8(uint8_t(k));
  b.U8(r.closed_lanes);
}

// Fixed point with 4096 steps to `scale`, rounded to nearest: 1.5 at scale 1 gives 6144. The
// result fits 16 bits only while v stays within about 8 times the scale.
int16_t Fixed(float v, float scale) { return int16_t(std::lround(v * 4096.0f / scale)); }

}  // namespace

void VelocityRowRecord(const VelocityRowDesc& d, tagRelativeVelocityTable* out) {
  out->start_len = d.start_len;
  out->ahead_count = d.ahead_count;
  out->density_count = d.density_count;
  out->far_distance = d.far_distance;
  out->near_distance = d.near_distance;
  out->follow_distance = d.follow_distance;
  out->slow_distance = d.slow_distance;
  out->appear_speed = d.appear_speed;
  for (int c = 0; c < 7; ++c) {
    out->cruise_speed[c] = d.cruise_speed[size_t(c)];
    out->max_speed[c] = d.max_speed[size_t(c)];
    out->min_rate[c] = d.min_rate[size_t(c)];
    out->max_rate[c] = d.max_rate[size_t(c)];
  }
}

VelocityRowDesc TunedVelocityRow() {
  VelocityRowDesc r;
  r.far_distance = 10;
  r.near_distance = 1;
  r.follow_distance = 50;
  r.slow_distance = 6;
  r.appear_speed = 100;
  // fill sets all seven classes alike, so a test's result does not depend on the car's class.
  r.cruise_speed.fill(250);
  r.max_speed.fill(400);
  r.min_rate.fill(50);
  r.max_rate.fill(90);
  return r;
}

VelocityRowDesc FlatVelocityRow() {
  VelocityRowDesc r = TunedVelocityRow();
  // Both become 10, which leaves a span of zero between the slow and far distances.
  r.slow_distance = r.far_distance;
  return r;
}

VelocityRowDesc ZeroVelocityRow() {
  VelocityRowDesc r;
  r.ahead_count = r.density_count = 0;
  r.far_distance = r.near_distance = r.follow_distance = r.slow_distance = r.appear_speed = 0;
  r.cruise_speed = r.max_speed = r.min_rate = r.max_rate = {};
  return r;
}

ClosedLaneRoad ClosedLaneRoadFixture(int lanes, int length, uint8_t closed, uint16_t closed_from) {
  ClosedLaneRoad r;
  r.road.lanes = lanes;
  r.road.pieces = {RoadPiece{4.0f * float(length), 0.0f, 0.0f}};
  for (int lane = 0; lane < lanes; ++lane) r.lanes.push_back(RoadLane(r.road, lane));
  // With closed_from 10 the table needs a default row from 0 that closes nothing, then the closing
  // row from 10. With closed_from 0 the closing row is the only one, and back() reaches it in both
  // cases.
  std::vector<PercentRowDesc> rows(closed_from > 0 ? 2 : 1);
  rows.back().start_len = closed_from;
  rows.back().closed_lanes = closed;
  r.percent = PercentTableBytes(rows, kPercentCourseTableRows);
  return r;
}

std::vector<uint8_t> VelocityTableBytes(const VelocityTableDesc& table) {
  ByteBuilder b;
  // Skip rows hold nothing but their key.
  VelocityRowDesc skip;
  skip.ahead_count = skip.density_count = 0;
  skip.far_distance = skip.near_distance = skip.follow_distance = skip.slow_distance = skip.appear_speed = 0;
  skip.cruise_speed = skip.max_speed = skip.min_rate = skip.max_rate = {};
  // Stops one short of the table size, so the branch row lands on row 28 however many course rows
  // are given; course rows past the 28th are left out.
  for (int r = 0; r < kVelocityTableRows - 1; ++r) {
    const bool given = r < int(table.course.size());
    VelocityRow(b, given ? table.course[size_t(r)] : skip, given ? table.course[size_t(r)].start_len : kTrafficSkipKey);
  }
  // The end key takes the place of the branch row's own start_len, which is not stored.
  VelocityRow(b, table.branch, kTrafficEndKey);
  return b.bytes();
}

std::vector<uint8_t> PercentTableBytes(const std::vector<PercentRowDesc>& given, int rows) {
  ByteBuilder b;
  PercentRowDesc filler;
  filler.rival_max = 0;
  filler.rival_interval = 127;
  filler.traffic_max = 0;
  filler.appear_gap = 127;
  filler.kind_percent = {0, 0, 0, 0, 0};
  filler.closed_lanes = 63;
  for (int r = 0; r < rows; ++r) {
    if (r < int(given.size())) {
      PercentRow(b, given[size_t(r)]);
      continue;
    }
    // Two rows with one given yield the given row and an end-key filler. When the given rows fill
    // the table, no filler and so no end key is added.
    filler.start_len = r == rows - 1 ? kTrafficEndKey : kTrafficSkipKey;
    PercentRow(b, filler);
  }
  return b.bytes();
}

// Writes a 4-byte head and 12 bytes a sample, so 50 samples take 604 bytes. Distances along the
// polyline are summed first; each sample then finds the segment holding its distance and
// interpolates inside it.
std::vector<uint8_t> LanePathBytes(const LanePathDesc& lane) {
  ByteBuilder b;
  b.U16(lane.marker).U16(0);
  // Distances along the polyline at each of its points.
  std::vector<float> at{0.0f};
  for (size_t i = 1; i < lane.points.size(); ++i) {
    float d = 0.0f;
    for (int k = 0; k < 3; ++k) d += (lane.points[i][k] - lane.points[i - 1][k]) * (lane.points[i][k] - lane.points[i - 1][k]);
    at.push_back(at.back() + std::sqrt(d));
  }
  const int samples = lane.at_points ? int(lane.points.size()) : lane.samples;
  for (int n = 0; n < samples; ++n) {
    std::array<float, 3> p = lane.points.empty() ? std::array<float, 3>{0, 0, 0} : lane.points[0];
    // Dividing by samples - 1 puts the first and last samples on the end points: 50 samples over
    // 196 units lie 4 apart. A single sample takes the start, which avoids a division by zero.
    const float want = samples > 1 ? at.back() * float(n) / float(samples - 1) : 0.0f;
    if (lane.at_points) p = lane.points[size_t(n)];
    for (size_t i = 1; i < lane.points.size() && !lane.at_points; ++i) {
      // The last segment is accepted even if rounding puts `want` slightly past its end; the clamp
      // below then holds the sample at the end point.
      if (want > at[i] && i + 1 < lane.points.size()) continue;
      const float span = at[i] - at[i - 1];
      // Repeated points give a span of zero; t = 0 then takes the segment's start instead of
      // dividing by it.
      const float t = span > 0.0f ? std::fmin(1.0f, std::fmax(0.0f, (want - at[i - 1]) / span)) : 0.0f;
      for (int k = 0; k < 3; ++k) p[size_t(k)] = lane.points[i - 1][k] + t * (lane.points[i][k] - lane.points[i - 1][k]);
      break;
    }
    bool missing = false;
    for (int m : lane.missing_speeds) missing = missing || m == n;
    // Positions are stored in thousands of units: z = -198 becomes -811.
    b.I16(Fixed(p[0], 1000.0f)).I16(Fixed(p[1], 1000.0f)).I16(Fixed(p[2], 1000.0f));
    b.I16(missing ? 0 : Fixed(lane.speed, 1.0f)).U32(lane.word);
  }
  return b.bytes();
}

std::vector<uint8_t> LanePathFile(const LanePathDesc& lane) { return SizedGzip(LanePathBytes(lane)); }

namespace {

constexpr int kRoadLanes = kShortCourseLanes;
constexpr float kLaneSpeed = 1.2f;    // units a frame, about 260 km/h

// Centres the road on x = 0: with six lanes, lane 0 lies at -10 and lane 5 at 10.
float LaneX(int course_lane) { return -2.0f * kRoadLanes + 4.0f * float(course_lane) + 2.0f; }

// One sample a course length of 4 units, at the middle of its cross-section.
LanePathDesc Lane(int from_lane, int to_lane, float length) {
  // A length of 200 gives 50 samples with z from -2 to -198. x and z are interpolated together, so
  // a crossing lane also advances 4 units in z a sample; a remainder of the length below 4 is
  // dropped.
  const int samples = int(length / 4.0f);
  LanePathDesc d;
  d.points = {{LaneX(from_lane), 0.0f, -2.0f}, {LaneX(to_lane), 0.0f, -(4.0f * float(samples - 1) + 2.0f)}};
  d.samples = samples;
  d.speed = kLaneSpeed;
  return d;
}

// Branch lane `lane`: entered from course lane `lane` (6 to 11: lane - 6), left onto the course
// lane the join carries it to.
LanePathDesc BranchLane(int lane, float length) {
  // Lane 1 runs from course lane 1 to 4, lane 4 from 4 back to 1, and lane 8 straight along 2.
  if (lane < 3) return Lane(lane, lane + 3, length);
  if (lane < 6) return Lane(lane, lane - 3, length);
  return Lane(lane - 6, lane - 6, length);
}

// The branch lanes to close with course lanes `closed_lanes`: the crossing lanes (0 to 5) that
// start or end on one of them. The straight ones (6 to 11) are entered only from their own course
// lane, which takes no traffic.
uint8_t CrossingBranchLanes(uint8_t closed_lanes) {
  // Closing course lane 0 (bits 1) gives 9: branch lane 0 starts on it and branch lane 3 ends on
  // it.
  uint8_t bits = 0;
  for (int lane = 0; lane < kRoadLanes; ++lane) {
    const int to = lane < 3 ? lane + 3 : lane - 3;
    if ((closed_lanes >> lane & 1u) || (closed_lanes >> to & 1u)) bits = uint8_t(bits | 1u << lane);
  }
  return bits;
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> ContentTrafficFiles(int32_t content, float length, uint8_t closed_lanes,
                                                                bool branch) {
  std::map<std::string, std::vector<uint8_t>> files;
  // Must come before cs_info_tbl and br_info_tbl are indexed with the content; out of range gives
  // an empty map.
  if (content < 0 || content > 29) return files;
  char name[64];
  // Table names get the "data/" prefix here, and a null name adds no file. Lane names go into the
  // map exactly as MakeOthcarPathFileName writes them.
  auto table = [&files](const char* n, const std::vector<uint8_t>& bytes) {
    if (n) files[std::string("data/") + n] = bytes;
  };
  const std::vector<uint8_t> velocity = VelocityTableBytes(VelocityTableDesc{{VelocityRowDesc{}}, {}});
  PercentRowDesc course_row, branch_row;
  course_row.closed_lanes = closed_lanes;
  branch_row.closed_lanes = CrossingBranchLanes(closed_lanes);
  const std::vector<uint8_t> course_percent = PercentTableBytes({course_row}, kPercentCourseTableRows);
  const std::vector<uint8_t> branch_percent = PercentTableBytes({branch_row}, kPercentBranchTableRows);
  for (int lane = 0; lane < kRoadLanes; ++lane)
    if (MakeOthcarPathFileName(name, sizeof name, 0, 0, content, 0, lane)) files[name] = LanePathFile(Lane(lane, lane, length));
  const TAG_model_info* c = cs_info_tbl[content];
  const TAG_model_info* b = br_info_tbl[content];
  table(c->percent_table, course_percent);
  table(c->rvt_table, velocity);
  // The four heart variants share the bytes of the main tables, so whichever of them is read gives
  // the same traffic.
  for (int g = 0; g < 4; ++g) {
    table(c->heart_percent[g], course_percent);
    table(c->heart_rvt[g], velocity);
    if (branch) table(b->heart_percent[g], branch_percent);
  }
  if (branch) table(b->percent_table, branch_percent);
  return files;
}

std::map<std::string, std::vector<uint8_t>> ShortCourseTrafficFiles(float length, uint8_t closed_lanes) {
  std::map<std::string, std::vector<uint8_t>> files;
  char name[64];
  auto table = [&files](const char* n, const std::vector<uint8_t>& bytes) {
    if (n) files[std::string("data/") + n] = bytes;
  };
  PercentRowDesc branch_row;
  branch_row.closed_lanes = CrossingBranchLanes(closed_lanes);
  const std::vector<uint8_t> branch_percent = PercentTableBytes({branch_row}, kPercentBranchTableRows);
  // The last level's content leads onto the goal road: its own branch record's tables are not read.
  for (int32_t content : kShortCourseContent) {
    const bool branch = content != ShortPlaceContent(14);
    // Where two contents produce the same path, the later one's bytes replace the earlier.
    for (auto& file : ContentTrafficFiles(content, length, closed_lanes, branch)) files[file.first] = std::move(file.second);
  }
  // The goal road's.
  const TAG_model_info* goal = br_info_tbl[kShortGoalBranch];
  // Added after the loop, so these bytes win over any entry of the same name.
  table(goal->percent_table, branch_percent);
  for (int g = 0; g < 4; ++g) table(goal->heart_percent[g], branch_percent);
  // The ordinary branch road (stage argument 0) and the last level's goal road (10).
  for (int32_t stage : {0, 10})
    for (int lane = 0; lane < 12; ++lane)
      if (MakeOthcarPathFileName(name, sizeof name, 0, 1, stage, 0, lane)) files[name] = LanePathFile(BranchLane(lane, length));
  return files;
}

}  // namespace testsupport
