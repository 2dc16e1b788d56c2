// Traffic tables: the built-in defaults, the stepped loaders and their refusals, and the two
// lookups with their fixed overrides and fallbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "course/testing.h"
#include "race/race.h"
#include "race/testing.h"
#include "testsupport/traffic_writer.h"
#include "traffic_fixture.h"

namespace {

using testsupport::PercentRowDesc;
using testsupport::PercentTableBytes;
using testsupport::VelocityRowDesc;
using testsupport::VelocityTableBytes;
using testsupport::VelocityTableDesc;
using trafficfx::BytesOf;
using trafficfx::Place;

// The course table is 100 rows of 12 bytes and the branch table 2 rows, which gives the 1200 and
// 24 bytes that PercentBytes reads back.
constexpr int kCourseRows = testsupport::kPercentCourseTableRows;
constexpr int kBranchRows = testsupport::kPercentBranchTableRows;

// Each load helper calls the Init first, because a loader that has finished keeps returning 0 and
// would ignore a new name. Names are passed without a folder although the tests write under
// "data/", since the loader adds that part itself. Run also has to reach the end for a refused
// file: a refusal still finishes with 0.
class TrafficTables : public trafficfx::TrafficData {
 protected:
  void LoadVelocity(const std::string& file) {
    InitLoadOthcarRelativeVelocityTbl();
    Run([&] { return LoadOthcarRelativeVelocityTbl(file.c_str()); });
  }
  void LoadPercent(const std::string& file, int32_t road) {
    InitLoadOthcarPercentTbl(road);
    Run([&] { return LoadOthcarPercentTbl(file.c_str(), road); });
  }
  // 2030 bytes are 29 rows of 70: course rows 0 to 27, then the branch row at index 28.
  std::vector<uint8_t> VelocityBytes() { return BytesOf(GetOthcarVelocityTable(), 2030); }
  std::vector<uint8_t> PercentBytes(int32_t road) {
    return BytesOf(GetOthcarPercentTable(road), road == 0 ? 1200 : 24);
  }
};

std::vector<uint8_t> DefaultVelocityBytes() { return VelocityTableBytes(VelocityTableDesc{{VelocityRowDesc{}}, {}}); }
// Only course row 0 of the default table, its first 70 bytes, for comparing with a single row.
std::vector<uint8_t> DefaultVelocityRowBytes() {
  std::vector<uint8_t> b = DefaultVelocityBytes();
  b.resize(70);
  return b;
}

TEST_F(TrafficTables, DefaultsAreTheBuiltInTablesByteForByte) {
  // The writer's rows default to the built-in row; the filler and end rows are its own.
  EXPECT_EQ(VelocityBytes(), DefaultVelocityBytes());
  // One row is described and the writer fills up the rest, so this also pins the rows after row 0,
  // not just the built-in one.
  EXPECT_EQ(PercentBytes(0), PercentTableBytes({PercentRowDesc{}}, kCourseRows));
  EXPECT_EQ(PercentBytes(1), PercentTableBytes({PercentRowDesc{}}, kBranchRows));
  // Row 1, bytes 12 to 23. Its first two bytes are the start_len key, low byte first, so 0xFE,
  // 0xFF reads as 0xFFFE, one below the 0xFFFF that ends a search.
  const std::vector<uint8_t> filler = {0xFE, 0xFF, 0, 127, 0, 127, 0, 0, 0, 0, 0, 63};
  const std::vector<uint8_t> course = PercentBytes(0);
  EXPECT_EQ(std::vector<uint8_t>(course.begin() + 12, course.begin() + 24), filler);
  EXPECT_EQ(PercentBytes(0)[99 * 12 + 1], 0xFF);  // row 99 ends the table
  // Zeroed first, so a byte that SetDefaultRltvVlctyTbl leaves alone compares as 0 and not as
  // whatever was on the stack.
  tagRelativeVelocityTable row{};
  SetDefaultRltvVlctyTbl(&row);
  EXPECT_EQ(BytesOf(&row, sizeof row), DefaultVelocityRowBytes());
  EXPECT_EQ(GetOthcarVelocityTable()[28].start_len, 0xFFFF);  // the branch row ends the course search
  // A null name gives the defaults at once, over whatever a file left.
  dir_.Write("data/p.tgt", PercentTableBytes({PercentRowDesc{0, 1, 1, 1, 1, {1, 1, 1, 1, 1}, 1}}, kCourseRows));
  LoadPercent("p.tgt", 0);
  // Without this the last check would prove nothing: the table has to differ from the defaults
  // before the null name can be seen to restore them.
  ASSERT_NE(PercentBytes(0), PercentTableBytes({PercentRowDesc{}}, kCourseRows));
  InitLoadOthcarPercentTbl(0);
  // Returning 0 on the very first call means that no file request was made and no further steps
  // are needed.
  EXPECT_EQ(LoadOthcarPercentTbl(nullptr, 0), 0);
  EXPECT_EQ(PercentBytes(0), PercentTableBytes({PercentRowDesc{}}, kCourseRows));
}

TEST_F(TrafficTables, FilesLoadWhatTheWriterWrote) {
  VelocityTableDesc v{{VelocityRowDesc{}, VelocityRowDesc{}}, {}};
  v.course[1].start_len = 300;
  v.course[1].follow_distance = 77;
  v.branch.appear_speed = 123;
  dir_.Write("data/rvt_cs_1a.tgt", VelocityTableBytes(v));
  // Row 0 stays at the writer's default and only row 1 differs. The same two rows fill the branch
  // table completely, while the course table gets 98 more rows from the writer.
  std::vector<PercentRowDesc> rows(2);
  rows[1].start_len = 200;
  rows[1].closed_lanes = 5;
  dir_.Write("data/oce_percent_old_cs_1a.tgt", PercentTableBytes(rows, kCourseRows));
  dir_.Write("data/oce_percent_old_bk_1a.tgt", PercentTableBytes(rows, kBranchRows));
  InitLoadOthcarRelativeVelocityTbl();
  EXPECT_EQ(LoadOthcarRelativeVelocityTbl("rvt_cs_1a.tgt"), 1);  // the request goes out first
  // Carries on the load begun on the line above, with no Init between, so the request already made
  // is the one that gets served.
  Run([&] { return LoadOthcarRelativeVelocityTbl("rvt_cs_1a.tgt"); });
  EXPECT_EQ(LoadOthcarRelativeVelocityTbl("rvt_cs_1a.tgt"), 0);  // done stays done
  LoadPercent("oce_percent_old_cs_1a.tgt", 0);
  LoadPercent("oce_percent_old_bk_1a.tgt", 1);
  EXPECT_EQ(VelocityBytes(), VelocityTableBytes(v));
  EXPECT_EQ(PercentBytes(0), PercentTableBytes(rows, kCourseRows));
  EXPECT_EQ(PercentBytes(1), PercentTableBytes(rows, kBranchRows));
}

TEST_F(TrafficTables, BadFilesAreRefusedAndTheDefaultsStand) {
  // An earlier file in every table first.
  VelocityTableDesc v{{VelocityRowDesc{}}, {}};
  // 99 here and the 3 below differ from the built-in values, so a refused load that merely left
  // the earlier table in place would fail the comparison with the defaults.
  v.course[0].follow_distance = 99;
  std::vector<PercentRowDesc> rows(1);
  rows[0].traffic_max = 3;
  dir_.Write("data/v.tgt", VelocityTableBytes(v));
  dir_.Write("data/c.tgt", PercentTableBytes(rows, kCourseRows));
  dir_.Write("data/b.tgt", PercentTableBytes(rows, kBranchRows));
  struct Case {
    const char* name;
    std::vector<uint8_t> velocity, course, branch;  // empty: no file
    const char* said;
  };
  // Takes its bytes by value, so the good tables stay whole. It also lengthens: 2049 on the
  // 2030-byte velocity table appends 19 zero bytes.
  auto cut = [](std::vector<uint8_t> b, size_t n) { b.resize(n); return b; };
  const std::vector<uint8_t> v2 = VelocityTableBytes(v), c2 = PercentTableBytes(rows, kCourseRows),
                             b2 = PercentTableBytes(rows, kBranchRows);
  // The short sizes are one byte under for velocity (2029 of 2030) and branch (23 of 24), and one
  // whole 12-byte row under for the course (1188 of 1200). The long ones go past the read buffer,
  // not just past the table; a file merely longer than its table is accepted, as the end of this
  // test shows.
  const Case cases[] = {
      {"missing", {}, {}, {}, "cannot be read"},
      {"short", cut(v2, 2029), cut(c2, 1188), cut(b2, 23), "is shorter than its table"},
      {"too long", cut(v2, 2049), cut(c2, 2049), cut(b2, 4096), "is longer than the read buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The good files are loaded again for every case, because the case before has left the
    // defaults in all three tables.
    LoadVelocity("v.tgt");
    LoadPercent("c.tgt", 0);
    LoadPercent("b.tgt", 1);
    ASSERT_EQ(VelocityBytes(), v2);
    // The first letters m, s and t keep the cases' file names apart, so the "missing" case cannot
    // pick up a file written for another.
    const std::string stem = std::string("bad_") + c.name[0];
    if (!c.velocity.empty()) dir_.Write("data/" + stem + "v.tgt", c.velocity);
    if (!c.course.empty()) dir_.Write("data/" + stem + "c.tgt", c.course);
    if (!c.branch.empty()) dir_.Write("data/" + stem + "b.tgt", c.branch);
    // Capturing starts after the good loads, so the text holds only what the three refused ones
    // print.
    testing::internal::CaptureStdout();
    LoadVelocity(stem + "v.tgt");
    LoadPercent(stem + "c.tgt", 0);
    LoadPercent(stem + "b.tgt", 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(VelocityBytes(), DefaultVelocityBytes());
    EXPECT_EQ(PercentBytes(0), PercentTableBytes({PercentRowDesc{}}, kCourseRows));
    EXPECT_EQ(PercentBytes(1), PercentTableBytes({PercentRowDesc{}}, kBranchRows));
    for (const char* kind : {"v", "c", "b"}) {
      const std::string line = "traffic table: \"data/" + stem + kind + ".tgt\" " + c.said;
      EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
  }
  // A longer file that fits the buffer keeps its first bytes.
  std::vector<uint8_t> longer = PercentTableBytes(rows, kBranchRows);
  // 24 bytes of table and 76 of 0xEE. If the loader copied from the wrong place the 0xEE would
  // show in the table, and the empty output below shows that the extra length isn't reported.
  longer.resize(100, 0xEE);
  dir_.Write("data/long.tgt", longer);
  testing::internal::CaptureStdout();
  LoadPercent("long.tgt", 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(PercentBytes(1), PercentTableBytes(rows, kBranchRows));
}

TEST_F(TrafficTables, RowsAreFoundByCourseLength) {
  VelocityTableDesc v{{VelocityRowDesc{}, VelocityRowDesc{}, VelocityRowDesc{}}, {}};
  v.course[0].start_len = 50;
  v.course[0].follow_distance = 10;
  v.course[1].start_len = 100;
  v.course[1].follow_distance = 11;
  v.course[2].start_len = testsupport::kTrafficSkipKey;
  v.branch.follow_distance = 28;
  dir_.Write("data/v.tgt", VelocityTableBytes(v));
  LoadVelocity("v.tgt");
  // Below the first key: row 0 all the same; keys 100 then the skip key cover 100 up.
  const struct {
    // Lengths on both sides of each key: 49 and 50 both give row 0, 99 is its last length and 100
    // the first of row 1. The -5 counts as below the first key, so it gives 10, not the last row's
    // answer.
    int16_t len;
    int16_t follow;
  } velocity[] = {{0, 10}, {49, 10}, {50, 10}, {99, 10}, {100, 11}, {5000, 11}, {32767, 11}, {-5, 10}};
  for (const auto& c : velocity) {
    const OnRoadPlace p = Place(0, c.len);
    EXPECT_EQ(GetVelocityTbl(&p)->follow_distance, c.follow) << c.len;
  }
  const OnRoadPlace branch = Place(1, 5);
  EXPECT_EQ(GetVelocityTbl(&branch)->follow_distance, 28);

  // Percent: below the first key, or past the end marker, the previous answer stands.
  std::vector<PercentRowDesc> rows(4);
  rows[0].start_len = 50;
  rows[0].traffic_max = 5;
  rows[1].start_len = 100;
  rows[1].traffic_max = 6;
  rows[2].start_len = testsupport::kTrafficEndKey;
  rows[3].start_len = 0;  // past the end marker: never read
  rows[3].traffic_max = 7;
  dir_.Write("data/c.tgt", PercentTableBytes(rows, kCourseRows));
  LoadPercent("c.tgt", 0);
  // The order matters, since a miss repeats the answer before it. 60 finds 5 and 10 keeps it; 150
  // finds 6 and 0 keeps that; 99 finds 5 again and 3 keeps it. Shuffling the entries would change
  // the expected values. 40000 - 65536 is -25536, the 16-bit value with the bits of 40000.
  const struct {
    int16_t len;
    int8_t traffic;
  } percent[] = {{60, 5}, {10, 5}, {150, 6}, {40000 - 65536, 6}, {0, 6}, {99, 5}, {3, 5}};
  for (const auto& c : percent) {
    const OnRoadPlace p = Place(0, c.len);
    EXPECT_EQ(GetOthcarPercentTbl(&p)->traffic_max, c.traffic) << c.len;
  }
  // 100 rows passed without a match (every key above the length): the previous answer stands.
  std::vector<PercentRowDesc> high(kCourseRows);
  for (PercentRowDesc& r : high) {
    r.start_len = 500;
    r.traffic_max = 1;
  }
  dir_.Write("data/h.tgt", PercentTableBytes(high, kCourseRows));
  LoadPercent("h.tgt", 0);
  const OnRoadPlace p = Place(0, 10);
  // The 5 was found in the earlier file, and each row of the table now says 1. The kept answer
  // therefore survives a reload and doesn't follow the table's new contents.
  EXPECT_EQ(GetOthcarPercentTbl(&p)->traffic_max, 5);
}

TEST_F(TrafficTables, VelocityLookupOverwritesItsFixedFields) {
  VelocityTableDesc v{{VelocityRowDesc{}}, {}};
  v.course[0].ahead_count = 4;
  v.course[0].near_distance = 9;
  // Seven entries in each list: the lookup replaces the first six, whatever the file holds, and
  // lets the seventh through. That is why 333, 555, 44 and 66 come back below.
  v.course[0].cruise_speed = {1, 2, 3, 4, 5, 6, 333};
  v.course[0].max_speed = {1, 2, 3, 4, 5, 6, 555};
  v.course[0].min_rate = {1, 2, 3, 4, 5, 6, 44};
  v.course[0].max_rate = {1, 2, 3, 4, 5, 6, 66};
  dir_.Write("data/v.tgt", VelocityTableBytes(v));
  LoadVelocity("v.tgt");
  std::vector<PercentRowDesc> rows(1);
  rows[0].traffic_max = 10;
  dir_.Write("data/c.tgt", PercentTableBytes(rows, kCourseRows));
  LoadPercent("c.tgt", 0);
  const OnRoadPlace p = Place(0, 5);
  const struct {
    int32_t mode;
    // Mode 3 gives four fifths of the mode 1 speeds, rounded down: 270 becomes 216, 309 becomes
    // 247 (from 247.2) and 387 becomes 309 (from 309.6). The file's 555 isn't scaled.
    std::vector<int16_t> max;
  } modes[] = {{1, {270, 309, 309, 387, 408, 473, 555}}, {3, {216, 247, 247, 309, 326, 378, 555}}};
  for (const auto& m : modes) {
    SetGameMode(m.mode);
    const tagRelativeVelocityTable& r = *GetVelocityTbl(&p);
    EXPECT_EQ(std::vector<int16_t>(r.max_speed, r.max_speed + 7), m.max) << m.mode;
    EXPECT_EQ(std::vector<int16_t>(r.cruise_speed, r.cruise_speed + 7), (std::vector<int16_t>{250, 250, 250, 290, 290, 310, 333}));
    EXPECT_EQ(std::vector<int16_t>(r.min_rate, r.min_rate + 7), (std::vector<int16_t>{35, 40, 35, 50, 60, 94, 44}));
    EXPECT_EQ(std::vector<int16_t>(r.max_rate, r.max_rate + 7), (std::vector<int16_t>{70, 75, 75, 93, 95, 97, 66}));
    // The file's 9 is replaced by 1, while ahead_count keeps the file's 4 in these two modes.
    EXPECT_EQ(r.near_distance, 1);
    EXPECT_EQ(r.far_distance, 7);  // traffic_max 10
    EXPECT_EQ(r.ahead_count, 4);
  }
  SetGameMode(1);
  // One less than the 10 above moves far_distance from 7 to 10. No percent lookup is made in
  // between, so the velocity lookup reads the percent table for itself.
  rows[0].traffic_max = 9;
  dir_.Write("data/c9.tgt", PercentTableBytes(rows, kCourseRows));
  LoadPercent("c9.tgt", 0);
  EXPECT_EQ(GetVelocityTbl(&p)->far_distance, 10);
  // Heart mode: counts 10, far distance 8; with heart calculation 14 the plain default row.
  SetGameMode(2);
  EXPECT_EQ(GetVelocityTbl(&p)->ahead_count, 10);
  EXPECT_EQ(GetVelocityTbl(&p)->density_count, 10);
  EXPECT_EQ(GetVelocityTbl(&p)->far_distance, 8);
  SetNowHeartCalcModeForTest(14);
  EXPECT_EQ(BytesOf(GetVelocityTbl(&p), 70), DefaultVelocityRowBytes());
  // The override row comes back unchanged, whatever the mode, until it is cleared.
  tagRelativeVelocityTable mine{};
  mine.max_speed[0] = 1234;
  SetVelocityTbl(&mine);
  // Heart calculation 14 is still set, so the pass in mode 2 also shows that the override row goes
  // before the plain default row.
  for (int32_t mode : {1, 2, 3}) {
    SetGameMode(mode);
    EXPECT_EQ(GetVelocityTbl(&p), &mine);
    EXPECT_EQ(mine.max_speed[0], 1234);
    EXPECT_EQ(mine.near_distance, 0);
  }
  // The lookup hands back the address of `mine` itself, so the override has to be cleared before
  // that local goes out of scope.
  SetVelocityTbl(nullptr);
  SetGameMode(1);
  EXPECT_EQ(GetVelocityTbl(&p)->max_speed[0], 270);
}

TEST_F(TrafficTables, BranchEndReadsCourseRowZeroWhileTheNextStageLoads) {
  VelocityTableDesc v{{VelocityRowDesc{}}, {}};
  v.course[0].follow_distance = 1;
  v.branch.follow_distance = 2;
  dir_.Write("data/v.tgt", VelocityTableBytes(v));
  LoadVelocity("v.tgt");
  std::vector<PercentRowDesc> course(1), branch(1);
  // The course rows carry 1 and the branch rows 2 in both tables, so the number returned names the
  // row that was read.
  course[0].appear_gap = 1;
  branch[0].appear_gap = 2;
  dir_.Write("data/c.tgt", PercentTableBytes(course, kCourseRows));
  dir_.Write("data/b.tgt", PercentTableBytes(branch, kBranchRows));
  LoadPercent("c.tgt", 0);
  LoadPercent("b.tgt", 1);
  // Both conditions are needed for the course row: a branch length of 120 or more and a stage load
  // state other than 18. So 120 with state 18 stays on the branch row, as does 119 with state 15,
  // and 120 with state 15 changes over. -1 counts as a short length, not a large unsigned one.
  const struct {
    int16_t len;
    int32_t stage_state;
    int16_t row;  // 1 course row 0, 2 the branch row
  } cases[] = {{119, 18, 2}, {120, 18, 2}, {119, 15, 2}, {120, 15, 1}, {200, 0, 1}, {-1, 0, 2}};
  for (const auto& c : cases) {
    SetStageLoadStateForTest(c.stage_state);
    const OnRoadPlace p = Place(1, c.len);
    EXPECT_EQ(GetVelocityTbl(&p)->follow_distance, c.row) << c.len << " " << c.stage_state;
    EXPECT_EQ(GetOthcarPercentTbl(&p)->appear_gap, c.row) << c.len << " " << c.stage_state;
  }
}

TEST_F(TrafficTables, PercentLookupAlwaysGivesNoRivalsAndKindFour) {
  std::vector<PercentRowDesc> rows(1);
  rows[0].rival_max = 9;
  rows[0].rival_interval = 8;
  // An even split that differs from the fixed answer in all five places, so a value let through
  // from the file would be seen. The lookup puts the whole 100 in the last entry, index 4.
  rows[0].kind_percent = {20, 20, 20, 20, 20};
  dir_.Write("data/c.tgt", PercentTableBytes(rows, kCourseRows));
  dir_.Write("data/b.tgt", PercentTableBytes(rows, kBranchRows));
  LoadPercent("c.tgt", 0);
  LoadPercent("b.tgt", 1);
  // Both roads are checked because each has its own table, and the fixed values have to be applied
  // whichever one the row came from.
  for (uint32_t road : {0u, 1u}) {
    const OnRoadPlace p = Place(road, 3);
    const tagOthcarPercentTable& r = *GetOthcarPercentTbl(&p);
    EXPECT_EQ(r.rival_max, 0);
    EXPECT_EQ(r.rival_interval, 0);
    EXPECT_EQ(std::vector<int8_t>(r.kind_percent, r.kind_percent + 5), (std::vector<int8_t>{0, 0, 0, 0, 100}));
  }
}

}  // namespace
