// What the traffic data tests stand on: a data tree of their own read through the game's file
// loader (synchronous, or served only every few calls), and the collision sets whose lengths the
// road steps read.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "car/coli.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/testing.h"
#include "platform/kit/adxf.h"
#include "race/race.h"
#include "race/testing.h"
#include "testsupport/car_rig.h"
#include "testsupport/coli_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/temp_dir.h"
#include "traffic/traffic.h"

namespace trafficfx {

class TrafficData : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetGameForTest();
    testsupport::StartRoadServices(dir_);
    FileLoadRequestCancelAll();
    SetGameMode(1);
    SetVelocityTbl(nullptr);
    SetStageLoadStateForTest(18);
    for (int32_t road : {0, 1}) {
      InitLoadOthCar2Data(road);
      InitLoadOthcarPercentTbl(road);
      OthcarEditUtilInitInternal(road);
    }
    InitLoadOthcarRelativeVelocityTbl();
    LoadOthcarRelativeVelocityTbl(nullptr);
  }
  void TearDown() override {
    for (int32_t road : {0, 1}) InitLoadOthCar2Data(road);
    FreeCollision(1);
    testsupport::StopRoadServices();
    SetGameMode(1);
    SetVelocityTbl(nullptr);
    SetBranchRecordForTest(2);
    SetStageLoadStateForTest(18);
    testsupport::ResetGameForTest();
  }

  // Steps a loader to its end, the file loader served between steps; the steps taken.
  template <typename Step>
  int Run(Step step, int limit = 500) {
    for (int i = 1; i <= limit; ++i) {
      if (step() == 0) return i;
      FileLoad_Ctrl(nullptr);
    }
    ADD_FAILURE() << "the loader did not finish";
    return limit;
  }

  // A straight road of `sections` course lengths (0 to sections - 1) in collision slot `slot`.
  void LoadRoad(LoadColiType slot, int sections) {
    testsupport::RoadDesc road;
    road.lanes = 6;
    road.pieces = {testsupport::RoadPiece{4.0f * float(sections), 0.0f, 0.0f}};
    const std::string name = "road" + std::to_string(slot) + ".bin";
    dir_.Write("data/" + name, testsupport::ColiSetBytes(testsupport::BuildRoad(road)));
    InitLoadCollision(slot);
    Run([&] { return LoadCollision(name.c_str(), slot); });
    ASSERT_EQ(GetMaxCsLen(slot), sections - 1);
  }

  testsupport::TempDir dir_;
};

inline std::vector<uint8_t> BytesOf(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

inline OnRoadPlace Place(uint32_t road, int16_t cslen, int8_t lane = 0, uint32_t stage = 0) {
  OnRoadPlace p{};
  p.road = road;
  p.cslen = cslen;
  p.lane = lane;
  p.stage = stage;
  return p;
}

}  // namespace trafficfx
