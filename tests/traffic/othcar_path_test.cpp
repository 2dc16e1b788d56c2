// Lane paths: the stepped load of a slot's lanes at any pace of the file loader, the sample
// lookups and their bounds, and the road step across the joins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/prj_math.h"
#include "course/testing.h"
#include "race/testing.h"
#include "testsupport/course_table_writer.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/short_course.h"
#include "testsupport/traffic_writer.h"
#include "traffic_fixture.h"

namespace {

using testsupport::LanePathDesc;
using testsupport::LanePathFile;
using trafficfx::Place;

std::string LaneFile(int32_t road, int32_t stage, int32_t lane) {
  char name[64];
  EXPECT_NE(MakeOthcarPathFileName(name, sizeof name, 0, road, stage, 0, lane), nullptr);
  return name;
}

// A lane along -z at x, `samples` long, 1000 units of x per 4096.
LanePathDesc Straight(float x, int samples, float speed = 1.0f) {
  LanePathDesc d;
  d.points = {{x, 0.0f, 0.0f}, {x, 0.0f, -4.0f * float(samples - 1)}};
  d.samples = samples;
  d.speed = speed;
  return d;
}

class LanePaths : public trafficfx::TrafficData {
 protected:
  // Every lane file of a slot, lane n at x = 125 n (a whole number of the file's steps).
  void WriteSlot(int32_t road, int32_t stage, int samples = 20) {
    for (int lane = 0; lane < 12; ++lane)
      dir_.Write(LaneFile(road, stage, lane), LanePathFile(Straight(125.0f * float(lane), samples)));
  }
  void Load(int32_t road, int32_t stage) {
    InitLoadOthCar2Data(road);
    Run([&] { return LoadOthCar2Data(road, stage); });
  }
};

// The lane requests open in the file loader now.
std::vector<const TAG_fld_node*> OpenLaneRequests() {
  std::vector<const TAG_fld_node*> open;
  for (const TAG_fld_node& n : request_vector_fld_work)
    if (n.in_use && n.fname && std::strstr(n.fname, "data/ocp_")) open.push_back(&n);
  return open;
}

TEST_F(LanePaths, ASlotLoadsItsLanesOneRequestAtATimeWhateverTheLoadersPace) {
  WriteSlot(0, 3);
  WriteSlot(1, 0);
  std::remove((dir_.path() + "/" + LaneFile(1, 0, 6)).c_str());  // one branch lane missing
  for (int pace : {1, 3}) {
    for (int32_t road : {0, 1}) {
      SCOPED_TRACE("file loader every " + std::to_string(pace) + (road ? " call, branch" : " call, course"));
      const int32_t stage = road == 0 ? 3 : 0;
      InitLoadOthCar2Data(road);
      std::vector<std::string> asked;
      int last_unfinished = 0, zero_at = 0;
      for (int call = 1; call <= 1000 && zero_at == 0; ++call) {
        const int32_t r = LoadOthCar2Data(road, stage);
        const std::vector<const TAG_fld_node*> open = OpenLaneRequests();
        ASSERT_LE(open.size(), 1u);
        for (const TAG_fld_node* n : open)
          if (asked.empty() || asked.back() != n->fname) asked.push_back(n->fname);
        const bool unfinished = !open.empty() && !FileLoadRequestIsDone(const_cast<TAG_fld_node*>(open[0]));
        if (r == 0) {
          ASSERT_FALSE(unfinished);
          zero_at = call;
        }
        if (unfinished) last_unfinished = call;
        if (call % pace == 0) FileLoad_Ctrl(nullptr);
      }
      ASSERT_GT(zero_at, 0);
      EXPECT_GE(zero_at, 13);  // a call a lane and one more
      // The finish is seen on the call after the last unfinished one; the course's six lanes that
      // are never loaded and the end follow.
      EXPECT_LE(zero_at - last_unfinished, 8);
      for (int i = 0; i < 5; ++i) EXPECT_EQ(LoadOthCar2Data(road, stage), 0);
      EXPECT_TRUE(OpenLaneRequests().empty());
      std::vector<std::string> want;
      for (int lane = 0; lane < (road == 0 ? 6 : 12); ++lane) want.push_back(LaneFile(road, stage, lane));
      EXPECT_EQ(asked, want);
      // The missing branch lane is empty; the others hold their samples.
      for (int lane = 0; lane < 12; ++lane) {
        OthCar2SmpData_t s;
        const bool held = road == 0 ? lane < 6 : lane != 6;
        EXPECT_EQ(GetOthCar2Data(road, 0, lane, 19, &s), held ? 1 : 0) << lane;
        if (held) {
          EXPECT_EQ(s.x, 125.0f * float(lane)) << lane;
        }
      }
    }
  }
}

TEST_F(LanePaths, SamplesAreScaledAndBounded) {
  LanePathDesc lane = Straight(1000.0f, 10, 2.0f);
  lane.points[0][1] = -1000.0f;
  lane.points[1][1] = -1000.0f;
  lane.word = 0xA1B2C3D4u;
  lane.missing_speeds = {3};
  dir_.Write(LaneFile(0, 0, 0), LanePathFile(lane));
  LanePathDesc slow = Straight(0.0f, 10, 0.0f);
  slow.speed = 1.0f / 4096.0f;  // the smallest stored speed is above the threshold
  dir_.Write(LaneFile(0, 0, 1), LanePathFile(slow));
  LanePathDesc backwards = Straight(0.0f, 10, -1.0f);
  dir_.Write(LaneFile(0, 0, 2), LanePathFile(backwards));
  for (int l = 6; l < 12; ++l) dir_.Write(LaneFile(0, 0, l), LanePathFile(Straight(0.0f, 10)));
  Load(0, 0);
  OthCar2SmpData_t s{};
  ASSERT_EQ(GetOthCar2Data(0, 0, 0, 0, &s), 1);
  EXPECT_EQ(s.x, 1000.0f);  // 4096 reads as 1000.0
  EXPECT_EQ(s.y, -1000.0f);
  EXPECT_EQ(s.speed, 2.0f);
  EXPECT_EQ(s.word, 0xA1B2C3D4u);
  // A missing speed: 0, `out` filled all the same.
  s = OthCar2SmpData_t{};
  EXPECT_EQ(GetOthCar2Data(0, 0, 0, 3, &s), 0);
  EXPECT_EQ(s.x, 1000.0f);
  EXPECT_NEAR(s.z, -12.0f, 0.05f);
  EXPECT_EQ(s.speed, 0.0f);
  EXPECT_EQ(GetOthCar2Data(0, 0, 1, 5, &s), 1);
  EXPECT_GT(s.speed, 1.1920929e-7f);
  EXPECT_EQ(GetOthCar2Data(0, 0, 2, 5, &s), 0);
  // Indices, slots, kinds and lanes outside the data read as missing.
  const struct {
    int32_t road, kind, lane, index;
  } outside[] = {{0, 0, 0, 10}, {0, 0, 0, -1}, {0, 0, 0, 689}, {0, 0, 0, 100000}, {2, 0, 0, 0}, {3, 0, 0, 0},
                 {-1, 0, 0, 0}, {1, 1, 0, 0},  {0, 0, 12, 0},   {0, 0, -1, 0},     {0, 0, 7, 0}, {0, 0, 11, 5}};
  for (const auto& c : outside)
    EXPECT_EQ(GetOthCar2Data(c.road, c.kind, c.lane, c.index, &s), 0) << c.road << " " << c.kind << " " << c.lane << " " << c.index;
  // Kind 1 reads the next slot: the branch.
  dir_.Write(LaneFile(1, 0, 0), LanePathFile(Straight(375.0f, 10)));
  Load(1, 0);
  ASSERT_EQ(GetOthCar2Data(0, 1, 0, 2, &s), 1);
  EXPECT_EQ(s.x, 375.0f);
}

TEST_F(LanePaths, BadOrShorterFilesNeverShowAnEarlierFilesSamples) {
  dir_.Write(LaneFile(1, 0, 0), LanePathFile(Straight(1.0f, 690)));  // 8284 bytes: the most that fits
  dir_.Write(LaneFile(1, 0, 1), LanePathFile(Straight(1.0f, 50)));
  dir_.Write(LaneFile(1, 0, 2), LanePathFile(Straight(1.0f, 50)));
  Load(1, 0);
  OthCar2SmpData_t s;
  ASSERT_EQ(GetOthCar2Data(1, 0, 0, 689, &s), 1);
  ASSERT_EQ(GetOthCar2Data(1, 0, 1, 49, &s), 1);
  // Next time: lane 0 one sample too long, lane 1 shorter, lane 2 corrupt, lane 3 no marker.
  dir_.Write(LaneFile(1, 0, 0), LanePathFile(Straight(1.0f, 691)));
  dir_.Write(LaneFile(1, 0, 1), LanePathFile(Straight(250.0f, 10)));
  std::vector<uint8_t> corrupt = LanePathFile(Straight(1.0f, 50));
  corrupt.resize(corrupt.size() / 2);  // the deflate data ends early
  dir_.Write(LaneFile(1, 0, 2), corrupt);
  LanePathDesc unmarked = Straight(1.0f, 50);
  unmarked.marker = 0x1234;
  dir_.Write(LaneFile(1, 0, 3), LanePathFile(unmarked));
  testing::internal::CaptureStdout();
  Load(1, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  for (int lane : {0, 2})
    EXPECT_NE(out.find("lane path: \"" + LaneFile(1, 0, lane) + "\" cannot be read"), std::string::npos) << out;
  for (int lane : {0, 2, 3}) {
    EXPECT_EQ(GetOthCar2SampleCount(1, lane), 0) << lane;
    for (int index : {0, 9, 10, 49, 689}) EXPECT_EQ(GetOthCar2Data(1, 0, lane, index, &s), 0) << lane;
  }
  EXPECT_EQ(GetOthCar2Data(1, 0, 1, 9, &s), 1);
  EXPECT_EQ(s.x, 250.0f);
  for (int index : {10, 11, 49}) EXPECT_EQ(GetOthCar2Data(1, 0, 1, index, &s), 0) << index;
  // Clearing a slot empties it at once.
  Load(1, 0);
  InitLoadOthCar2Data(1);
  EXPECT_EQ(GetOthCar2Data(1, 0, 1, 0, &s), 0);
}

TEST_F(LanePaths, PathIdsFollowTheBranchLaneGroups) {
  for (int8_t lane = 0; lane < 12; ++lane) {
    EXPECT_EQ(othcar2GetRoadPathID(0, lane), 0);
    EXPECT_EQ(othcar2GetRoadPathID(1, lane), 100 + lane / 3) << int(lane);
  }
}

class RoadSteps : public LanePaths {
 protected:
  void SetUp() override {
    LanePaths::SetUp();
    dir_.Write("media/csc_data_cvt.bin", testsupport::CourseTableBytes(testsupport::ShortCourseTable()));
    MakeStageTable(0);
    InitWarpDestStage();
    InitWarpStartUpTable();
    LoadRoad(0, 10);  // course lengths 0 to 9
    LoadRoad(1, 5);   // 0 to 4
  }
  void TearDown() override {
    InitWarpDestStage();
    InitWarpStartUpTable();
    LanePaths::TearDown();
  }
};

TEST_F(RoadSteps, APlaceMovesAlongItsRoadAndAcrossTheJoins) {
  OnRoadPlace p = Place(0, 3, 7);
  p.path_id = 55;
  EXPECT_EQ(CheckNextPlace(&p, 6), 1);  // exactly on max: stays
  EXPECT_EQ(p.road, 0u);
  EXPECT_EQ(p.cslen, 9);
  EXPECT_EQ(CheckNextPlace(&p, 1), 1);  // one more: the branch, from 0; its level is loaded
  EXPECT_EQ(p.road, 1u);
  EXPECT_EQ(p.cslen, 0);
  EXPECT_EQ(p.lane, 1);
  EXPECT_EQ(p.path_id, 55u);  // path ids are the mover's
  EXPECT_EQ(CheckNextPlace(&p, -10), 1);  // never below 0, on the same road
  EXPECT_EQ(p.road, 1u);
  EXPECT_EQ(p.cslen, 0);
  OnRoadPlace far = Place(0, 9);
  EXPECT_EQ(CheckNextPlace(&far, 3), 1);
  EXPECT_EQ(far.cslen, 2);  // the overshoot counted from 0
  // Started at place 3 (level 2) while the loaded branch is the first level's: not there yet.
  SetWarpDestStage(3);
  InitWarpStartUpTable();
  OnRoadPlace later = Place(0, 9, 2);
  EXPECT_EQ(CheckNextPlace(&later, 1), 0);
  EXPECT_EQ(later.road, 1u);
  EXPECT_EQ(later.cslen, 0);
}

TEST_F(RoadSteps, TheJoinTableMapsBranchLanesOntoTheCourse) {
  struct Case {
    int8_t lane;
    int32_t fork;
    int32_t result;
    int8_t new_lane;
  };
  const Case cases[] = {{0, 0, 1, 3}, {2, 0, 1, 5}, {3, 1, 1, 0}, {5, 1, 1, 2}, {6, 0, 1, 0}, {8, 0, 1, 2},
                        {9, 1, 1, 3}, {11, 1, 1, 5}, {4, 0, 0, 4}, {1, 1, 0, 1}, {7, 1, 0, 7}, {10, 0, 0, 10},
                        {12, 0, 0, 12}, {-1, 1, 0, -1}};
  for (const Case& c : cases) {
    SetBranchRecordForTest(c.fork);
    OnRoadPlace b = Place(1, 4, c.lane, 2);
    EXPECT_EQ(CheckNextPlace(&b, 1), c.result) << int(c.lane) << " fork " << c.fork;
    EXPECT_EQ(b.road, 0u);
    EXPECT_EQ(b.cslen, 0);
    EXPECT_EQ(b.lane, c.new_lane) << int(c.lane);
    EXPECT_EQ(b.stage, uint32_t(GetLoadedStageNum()));
  }
  // The next course not yet far enough loaded: the lane is mapped, the place cannot be driven.
  SetBranchRecordForTest(0);
  SetStageLoadStateForTest(9);
  OnRoadPlace b = Place(1, 4, 0);
  EXPECT_EQ(CheckNextPlace(&b, 1), 0);
  EXPECT_EQ(b.lane, 3);
}

TEST_F(RoadSteps, SamplingFacesFromOneSampleToTheNextAcrossAJoin) {
  // The course lane runs along -z at x = 2; the branch, turned a quarter left and moved, starts
  // where the course ends.
  LanePathDesc course = Straight(2.0f, 10);
  course.speed = 1.5f;
  for (int l = 0; l < 12; ++l) dir_.Write(LaneFile(0, 0, l), LanePathFile(course));
  LanePathDesc branch = Straight(2.0f, 5);
  for (int l = 0; l < 12; ++l) dir_.Write(LaneFile(1, 0, l), LanePathFile(branch));
  Load(0, 0);
  Load(1, 0);
  SetAreaDispMatrixForTest(0, nullptr);
  _D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  m._41 = 10.0f;
  m._43 = -40.0f;
  SetAreaDispMatrixForTest(1, &m);
  _D3DVECTOR3 pos, angle;
  float speed = 0.0f;
  // The samples as stored (a step of the file is 1000 / 4096 units).
  auto sample = [](int32_t road, int32_t index) {
    OthCar2SmpData_t s{};
    EXPECT_EQ(GetOthCar2Data(road, 0, 1, index, &s), 1) << road << " " << index;
    return s;
  };
  const OnRoadPlace on = Place(0, 4, 1);
  ASSERT_EQ(GetSamplingData(&on, 0, &pos, &angle, &speed), 1);
  const OthCar2SmpData_t a4 = sample(0, 4), a5 = sample(0, 5);
  EXPECT_EQ(pos.x, a4.x);
  EXPECT_EQ(pos.z, a4.z);
  EXPECT_NEAR(pos.z, -16.0f, 0.25f);
  EXPECT_FLOAT_EQ(speed, 1.5f);
  _D3DVECTOR3 ahead;
  const _D3DVECTOR3 a_minus_b{a4.x - a5.x, a4.y - a5.y, a4.z - a5.z};  // the lane runs towards -z
  VectorToAngleYXZ(&ahead, &a_minus_b);
  EXPECT_NEAR(angle.y, ahead.y, 1e-5f);
  EXPECT_NEAR(angle.x, ahead.x, 1e-5f);
  // The last course sample towards the branch's first, which the branch matrix moves to
  // (10 + x, -40 + z): turned right.
  const OnRoadPlace last = Place(0, 9, 1);
  ASSERT_EQ(GetSamplingData(&last, 0, &pos, &angle, &speed), 1);
  const OthCar2SmpData_t a9 = sample(0, 9), b0 = sample(1, 0);
  _D3DVECTOR3 want;
  const _D3DVECTOR3 back{a9.x - (b0.x + 10.0f), a9.y - b0.y, a9.z - (b0.z - 40.0f)};
  VectorToAngleYXZ(&want, &back);
  EXPECT_NEAR(angle.x, want.x, 1e-5f);
  EXPECT_NEAR(angle.y, want.y, 1e-5f);
  EXPECT_LT(angle.y, ahead.y - 1.0f);
  EXPECT_EQ(pos.z, a9.z);
  // A missing sample at either end: nothing.
  const OnRoadPlace missing = Place(0, 9, 7);
  EXPECT_EQ(GetSamplingData(&missing, 0, &pos, &angle, &speed), 0);
  SetAreaDispMatrixForTest(1, nullptr);
}

}  // namespace
