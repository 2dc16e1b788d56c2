// A fixture for the course objects: the file system in a temporary folder, the heap, the file
// loader, the matrix stack and the event system, the display matrices at the identity, a camera at
// the origin looking down -z, and helpers that load a slot's files and step frames as the race
// does (the object tasks, then the manager).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "car/car_work.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/file_load.h"
#include "course/course.h"
#include "course/oso.h"
#include "course/testing.h"
#include "render/dx_matrix.h"
#include "testsupport/car_rig.h"
#include "testsupport/game_reset.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/temp_dir.h"

class OsoFixture : public ::testing::Test {
 public:
  static tgaEvWorkCamera TestCamera() {
    tgaEvWorkCamera cam{};
    mxGetUnitMatrix(&cam.view);
    cam.proj_scale = 240.0f;
    cam.near_dist = 1.0f;
    cam.far_dist = 1000.0f;
    cam.aspect = 4.0f / 3.0f;
    return cam;
  }

 protected:
  void SetUp() override {
    testsupport::ResetGameForTest();
    testsupport::StartRoadServices(dir_);
    for (tagEVWORK_CAR& c : evwork_car) std::memset(static_cast<void*>(&c), 0, sizeof c);
    Reset();
  }
  void TearDown() override {
    Clear();
    testsupport::StopRoadServices();
    SetAreaDispMatrixForTest(0, nullptr);
    SetAreaDispMatrixForTest(1, nullptr);
    evwork_camera = tgaEvWorkCamera{};
    for (tagEVWORK_CAR& c : evwork_car) std::memset(static_cast<void*>(&c), 0, sizeof c);
    testsupport::ResetGameForTest();
  }

  // Everything closed and freed, the slots idle.
  void Clear() {
    for (int32_t t = 0; t < OSO_LOAD_TYPES; ++t) {
      FreeOsoTable(t);
      FreeOsoDynamics(t);
    }
    EventCloseAll();
    EventControl();
  }
  void Reset() {
    Clear();
    InitEventControl();
    InitOsoManage();
    for (int32_t t = 0; t < OSO_LOAD_TYPES; ++t) {
      InitLoadOsoTable(t);
      InitLoadOsoDynamics(t);
    }
    SetAreaDispMatrixForTest(0, nullptr);
    SetAreaDispMatrixForTest(1, nullptr);
    evwork_camera = TestCamera();
  }

  // Steps a polled loader with the file loader served until it answers 0.
  template <typename F>
  bool Step(F f) {
    for (int i = 0; i < 2000; ++i) {
      if (f() == 0) return true;
      FileLoad_Ctrl(nullptr);
    }
    return false;
  }
  // Writes "data/oso_t<type>.gz" (and "data/oso_d<type>.gz" when `dyn` is not empty) as sized
  // gzip files and loads them into the slot.
  bool Load(int32_t type, const std::vector<uint8_t>& table, const std::vector<uint8_t>& dyn = {}) {
    const std::string t = "oso_t" + std::to_string(type) + ".gz";
    const std::string d = "oso_d" + std::to_string(type) + ".gz";
    dir_.Write("data/" + t, testsupport::SizedGzip(table));
    if (!dyn.empty()) dir_.Write("data/" + d, testsupport::SizedGzip(dyn));
    FreeOsoTable(type);
    FreeOsoDynamics(type);
    InitLoadOsoTable(type);
    InitLoadOsoDynamics(type);
    const char* dn = dyn.empty() ? nullptr : d.c_str();
    return Step([&] { return LoadOsoTable(t.c_str(), type) | LoadOsoDynamics(dn, type); });
  }

  // A frame as the race runs it: the tasks, then the manager.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      EventControl();
      OsoManage();
    }
  }
  static tagOsoWork* Work(int32_t event) {
    return CheckEventOpen(event) == 2 ? static_cast<tagOsoWork*>(GetEventWork(event)) : nullptr;
  }

  testsupport::TempDir dir_;
};
