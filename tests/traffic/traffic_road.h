// A fixture road for the traffic behaviours and movement: a six-lane course (a long straight, a
// left bend of radius 160 and a straight) and a six-lane branch after it, each with its lane
// paths, the branch set down at the course's end. A test that drives on past the branch sets the
// course down again at the branch's end, as the streaming sets down the next stage.
#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "car/car_coli.h"
#include "core/event.h"
#include "core/prj_math.h"
#include "course/testing.h"
#include "race/race.h"
#include "race/testing.h"
#include "testsupport/course_table_writer.h"
#include "testsupport/short_course.h"
#include "testsupport/traffic_car.h"
#include "traffic_fixture.h"

namespace trafficfx {

using testsupport::LanePathDesc;
using testsupport::LanePathFile;
using testsupport::TrafficCarDesc;

inline constexpr float kKmh = 0.004614249f;
inline constexpr float kPi = 3.14159265358979f;
inline constexpr int kCourseLen = 480;  // course lengths 0 to 479
inline constexpr int kBranchLen = 40;

inline testsupport::RoadDesc CourseRoad() {
  testsupport::RoadDesc r;
  r.lanes = 6;
  r.pieces = {{1600.0f, 0.0f, 0.0f}, {160.0f, 1.0f, 0.0f}, {160.0f, 0.0f, 0.0f}};
  return r;
}
// Twelve lanes wide: the left fork's half (x <= 0 in its frame) and the right fork's.
inline testsupport::RoadDesc BranchRoad() {
  testsupport::RoadDesc r;
  r.lanes = 12;
  r.pieces = {{4.0f * kBranchLen, 0.0f, 0.0f}};
  return r;
}

inline std::string LaneFile(int32_t road, int32_t lane) {
  char name[64];
  EXPECT_NE(MakeOthcarPathFileName(name, sizeof name, 0, road, 0, 0, lane), nullptr);
  return name;
}

// Branch lane L straight along the branch: lanes 0 to 2 where course lanes 0 to 2 end and 3 to 5
// where 3 to 5 end; 6 to 8 outside 0 to 2 on the left fork's half, 9 to 11 outside 3 to 5 on the
// right's. The next course after fork 0 lies 12 units to the left of the branch's middle (its
// lanes 0 to 5 continue branch lanes 6 to 8 and 0 to 2), after fork 1 12 units to the right.
inline LanePathDesc BranchLane(int lane) {
  const float x = lane < 6 ? -10.0f + 4.0f * float(lane) : (lane < 9 ? -22.0f + 4.0f * float(lane - 6) : 14.0f + 4.0f * float(lane - 9));
  LanePathDesc d;
  d.points = {{x, 0.0f, -2.0f}, {x, 0.0f, -(4.0f * float(kBranchLen - 1) + 2.0f)}};
  d.samples = kBranchLen;
  return d;
}

// The matrix that sets a piece's own frame down at `at`, heading `h`.
inline _D3DMATRIX PlaceAt(const testsupport::Vec3f& at, float h) {
  _D3DMATRIX m;
  D3DXMatrixRotationY(&m, h);
  m._41 = at[0];
  m._42 = at[1];
  m._43 = at[2];
  return m;
}

class TrafficRoad : public TrafficData {
 protected:
  void SetUp() override {
    TrafficData::SetUp();
    dir_.Write("media/csc_data_cvt.bin", testsupport::CourseTableBytes(testsupport::ShortCourseTable()));
    MakeStageTable(0);
    InitWarpDestStage();
    InitWarpStartUpTable();
    SetAreaDispMatrixForTest(0, nullptr);
    Load(0, CourseRoad(), "course.bin");
    Load(1, BranchRoad(), "branch.bin");
    ASSERT_EQ(GetMaxCsLen(0), kCourseLen - 1);
    ASSERT_EQ(GetMaxCsLen(1), kBranchLen - 1);
    for (int lane = 0; lane < 6; ++lane) dir_.Write(LaneFile(0, lane), LanePathFile(testsupport::RoadLane(CourseRoad(), lane)));
    for (int lane = 0; lane < 12; ++lane) dir_.Write(LaneFile(1, lane), LanePathFile(BranchLane(lane)));
    for (int32_t road : {0, 1}) {
      InitLoadOthCar2Data(road);
      Run([road] { return LoadOthCar2Data(road, 0); });
    }
    // The branch continues the course.
    std::vector<float> heading;
    const std::vector<testsupport::Vec3f> centre = testsupport::RoadCentreLine(CourseRoad(), &heading);
    end_heading_ = heading.back();
    branch_matrix_ = PlaceAt(centre.back(), end_heading_);
    SetAreaDispMatrixForTest(1, &branch_matrix_);
    SetBranchRecordForTest(0);
    SetCameraFar();
  }
  void TearDown() override {
    evwork_car[0].lead_car = evwork_car[0].follow_car = nullptr;
    SetAreaDispMatrixForTest(0, nullptr);
    SetAreaDispMatrixForTest(1, nullptr);
    InitWarpDestStage();
    InitWarpStartUpTable();
    TrafficData::TearDown();
  }

  void Load(LoadColiType slot, const testsupport::RoadDesc& road, const std::string& name) {
    dir_.Write("data/" + name, testsupport::ColiSetBytes(testsupport::BuildRoad(road)));
    InitLoadCollision(slot);
    Run([&] { return LoadCollision(name.c_str(), slot); });
  }

  // The camera far off, so the camera-inside test never finds it.
  static void SetCameraFar() {
    evwork_camera.eye[0] = evwork_camera.eye[1] = evwork_camera.eye[2] = 1.0e6f;
  }

  // A car of traffic slot 0 (event 13) set up and initialised as traffic (behaviour 84's Init).
  tagEVWORK_CAR& Car(int16_t cslen, int8_t lane, float kmh, int32_t kind = 13, uint32_t road = 0) {
    TrafficCarDesc d;
    d.kind = kind;
    d.place = Place(road, cslen, lane);
    d.kmh = kmh;
    tagEVWORK_CAR& car = evwork_car[4];
    EXPECT_TRUE(testsupport::BuildTrafficCar(&car, 13, d)) << "no sample at " << cslen;
    GameOthCar_Init(&car);
    return car;
  }

  // Leaves the movement alone to the test: the speed and lane rules keep the car at `kmh` in its
  // lane. The player waits at the course's start with this car as its car behind (the speed rule
  // then asks for the appearance speed, here `kmh`); the car is far enough ahead that it does not
  // shy from the player; there is no car about it; and a heart-mode quest that holds traffic in its
  // lanes runs (the fixture's branch has outer lanes left of lane 0, which the lane rule, counting
  // lanes from the road's left edge, would leave).
  void HoldPace(tagEVWORK_CAR& car, float kmh) {
    SetGameMode(2);
    SetNowHeartCalcModeForTest(2);
    SetDefaultRltvVlctyTbl(&hold_row_);
    hold_row_.appear_speed = int16_t(kmh);
    SetVelocityTbl(&hold_row_);
    tagEVWORK_CAR& pl = evwork_car[0];
    pl.place = Place(0, 0, 1);
    pl.follow_car = &car;
    pl.speed = 0.0f;
    car.lead_car = car.follow_car = nullptr;
  }

  // The lane sample of the car's place in the world.
  static _D3DVECTOR3 Sample(uint32_t road, int8_t lane, int32_t index) {
    OthCar2SmpData_t s{};
    EXPECT_EQ(GetOthCar2Data(int32_t(road), 0, lane, index, &s), 1) << road << " " << int(lane) << " " << index;
    const _D3DVECTOR3 local{s.x, s.y, s.z};
    _D3DVECTOR3 w;
    D3DXVec3TransformCoord(&w, &local, GetAreaDispMatrix(LoadColiType(road)));
    return w;
  }

  // The car's sideways distance from its lane: from the nearest stretch between two of the samples
  // about its place, seen from above.
  static float OffLane(const tagEVWORK_CAR& car) {
    return testsupport::LaneDistance(car.place, car.pos);
  }

  static float Ground(const tagEVWORK_CAR& car) {
    _D3DVECTOR3 p{car.pos[0], car.pos[1] + 5.0f, car.pos[2]};
    GetYPositionProg(kYPosPlane, &p, nullptr, nullptr, nullptr);
    return p.y;
  }

  _D3DMATRIX branch_matrix_;
  float end_heading_ = 0.0f;
  tagRelativeVelocityTable hold_row_{};
};

}  // namespace trafficfx
