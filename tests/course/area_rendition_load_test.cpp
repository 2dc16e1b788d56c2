// Branch renditions in the area task: the load machine against the stage streaming, the opening of
// the objects at their course length, their placement for each fork, their removal when the car
// leaves the branch, and the modes and levels that show nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "car/car_work.h"
#include "car/coli.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/oso.h"
#include "pending/pending_test.h"
#include "platform/kit/adxf.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "render/xmtset.h"
#include "testsupport/branch_rendition.h"
#include "testsupport/course_table_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/short_course.h"
#include "testsupport/sound_boot.h"
#include "testsupport/temp_dir.h"

namespace {

// Main race, grade 0 (a crash of kind 1): row 2 of the table, one object shown from course
// length 100.
constexpr int32_t kRow = 2;

class RendLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    pending::ResetForTest();
    old_root_ = kitfs::RootDir();
    testsupport::StartLoader(dir_.path());
    FileLoadRequestCancelAll();
    InitXmtset();
    for (LoadColiType slot = 0; slot < 4; ++slot) InitLoadCollision(slot);
    InitEventControl();
    InitOsoManage();
    for (int32_t t = 0; t < OSO_LOAD_TYPES; ++t) {
      InitLoadOsoTable(t);
      InitLoadOsoDynamics(t);
    }
    SetGameVer(0);
    SetGameMode(1);
    std::memset(static_cast<void*>(&evwork_car[0]), 0, sizeof evwork_car[0]);
    for (const auto& f : testsupport::BranchRenditionFiles()) dir_.Write(f.first, f.second);
    dir_.Write("media/csc_data_cvt.bin", testsupport::CourseTableBytes(testsupport::ShortCourseTable()));
    MakeStageTable(0);
    InitNormalStartUpTable();
    InitStageStartUpDispMatrix();
    Area_Init(nullptr);
    started_ = true;
  }
  void TearDown() override {
    if (!started_) return;
    Area_Dest(nullptr);
    EventCloseAll();
    EventControl();
    for (int32_t t = 0; t < OSO_LOAD_TYPES; ++t) {
      FreeOsoTable(t);
      FreeOsoDynamics(t);
    }
    FileLoadRequestCancelAll();
    ReadXmtsetCancelAll();
    FreeAreaTable();
    for (LoadColiType slot = 0; slot < 4; ++slot) FreeCollision(slot);
    testsupport::StopLoader(old_root_);
    std::memset(static_cast<void*>(&evwork_car[0]), 0, sizeof evwork_car[0]);
    SetGameMode(1);
    pending::ResetForTest();
  }

  static tagEVWORK_CAR& Car() { return evwork_car[0]; }
  // The car at a course length of a road of place `place`, where it was last frame on `was_road`.
  static void Put(uint32_t place, uint32_t road, int16_t cslen, uint32_t was_road) {
    Car().old_place = Car().place;
    Car().old_place.road = was_road;
    Car().place.stage = place;
    Car().place.road = road;
    Car().place.cslen = cslen;
  }
  // A stage with a crash of kind 1 in it.
  static void Crashed() {
    int32_t* w = GetBranchRenditionObservation();
    std::fill(w, w + 13, 0);
    w[0] = 4;
    w[6] = 300;
    w[8] = 1000;
  }
  // One frame as the race runs it: the object tasks, the manager, the file loader, the area task.
  void Frame() {
    SetFrameStartCpuTime();
    EventControl();
    OsoManage();
    FileLoad_Ctrl(nullptr);
    Area_Ctrl(nullptr);
  }
  // The car drives onto the branch of place 0 and stays near its start while the rendition loads
  // and the next stage streams in, until the stage machine has gone on past its state 7. Each
  // frame's (stage state, rendition state).
  std::vector<std::pair<int32_t, int32_t>> EnterAndLoad() {
    Put(0, 0, 240, 0);
    Frame();
    Crashed();
    Put(0, 1, 2, 0);
    std::vector<std::pair<int32_t, int32_t>> seen;
    for (int i = 0; i < 3000; ++i) {
      if (i == 5) {  // the referee lets the next stage in, the fork taken
        evwork_car[0].place.stage = 0;
        SetBranchRecordForTest(0);
        SetLoadStgOkForTest(1);
      }
      Frame();
      Put(0, 1, 2, 1);
      seen.emplace_back(GetStageLoadState(), GetBranchRenditionLoadState());
      if (GetStageLoadState() > 7 && GetStageLoadState() < 18 && GetBranchRenditionLoadState() == 15) break;
    }
    return seen;
  }
  // The rendition's objects out: the car past their course length, a frame to open them, one for
  // their tasks to start and be placed.
  void Appear() {
    Put(0, 1, 101, 1);
    Frame();
    Put(0, 1, 102, 1);
    Frame();
  }
  static tagOsoDynamicsWork* Work(int32_t event) {
    if (CheckEventOpen(event) != 2 || GetEventWorkSize(event) < sizeof(tagOsoDynamicsWork)) return nullptr;
    return static_cast<tagOsoDynamicsWork*>(GetEventWork(event));
  }

  testsupport::TempDir dir_;
  std::string old_root_;
  bool started_ = false;
};

TEST_F(RendLoad, TheModelsLoadWhileTheNextStageStreamsAndEachMachineWaitsForTheOther) {
  testing::internal::CaptureStdout();
  const std::vector<std::pair<int32_t, int32_t>> seen = EnterAndLoad();
  const std::string said = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(seen.empty());
  ASSERT_EQ(seen.back().second, 15) << said;
  std::vector<int32_t> states;
  for (const auto& s : seen)
    if (states.empty() || states.back() != s.second) states.push_back(s.second);
  EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 14, 15}));
  for (size_t i = 0; i < seen.size(); ++i) {
    const int32_t stage = seen[i].first, rend = seen[i].second;
    if (rend == 1 || rend == 2) {
      EXPECT_TRUE(stage == 18 || stage <= 7) << "frame " << i << " stage " << stage;
    }
    if (rend == 14) {
      EXPECT_EQ(stage, 7) << "frame " << i << ": the new stage waits for the rendition's models";
    }
    if (rend == 2 && i + 1 < seen.size() && seen[i + 1].second == 14) {
      EXPECT_EQ(seen[i + 1].first, 7);
    }
  }
  EXPECT_EQ(GetXmtLoadCondition(brd_tbl[kRow].model_set), 1);
  EXPECT_EQ(GetOsoDynamicsMotionCount(OSO_LOAD_REND), brd_tbl[kRow].count);
  // Nothing is out before the car passes the row's course length, and the car on the branch does
  // not count as a rendition playing while it loads.
  Put(0, 1, 100, 1);
  Frame();
  Frame();
  EXPECT_EQ(GetBranchRenditionLoadState(), 15);
  EXPECT_EQ(CheckEventOpen(kOsoRendFirst), 0);
  EXPECT_EQ(AreaIsBranchRenditionPlaying(), 0);
  EXPECT_EQ(AreaGetBranchRenditionType(), -1);
  Appear();
  EXPECT_EQ(GetBranchRenditionLoadState(), 18);
  EXPECT_EQ(CheckEventOpen(kOsoRendFirst), 2);
  EXPECT_EQ(CheckEventOpen(kOsoRendFirst + 1), 0);
  EXPECT_EQ(oso_rend_tbl[0].func, 76);
  EXPECT_EQ(oso_rend_tbl[0].slot, OSO_LOAD_REND);
  EXPECT_EQ(GetHamLoadOsoType(), 0) << "the load type goes back after the opening";
  ASSERT_NE(Work(kOsoRendFirst), nullptr);
  EXPECT_EQ(Work(kOsoRendFirst)->head.model, uint32_t(brd_tbl[kRow].model_set) << 16);
  EXPECT_EQ(AreaIsBranchRenditionPlaying(), 1);
  EXPECT_EQ(AreaGetBranchRenditionType(), kRow);
}

TEST_F(RendLoad, ObjectsArePlacedOnceTheForkIsDecidedAndMirroredForTheSecond) {
  EnterAndLoad();
  SetBranchRecordForTest(2);  // undecided
  Appear();
  tagOsoDynamicsWork* w = Work(kOsoRendFirst);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->own_base, 0u);
  EXPECT_EQ(brd_tbl[kRow].objects[0].placed, 0u);
  Car().pos[0] = 1.5f;
  Car().pos[2] = -110.0f;
  for (int32_t fork : {0, 1}) {
    SCOPED_TRACE(fork);
    SetBranchRecordForTest(fork);
    Put(0, 1, 103, 1);
    Frame();
    ASSERT_EQ(w, Work(kOsoRendFirst));
    const tagBranchRendObject& o = brd_tbl[kRow].objects[0];
    EXPECT_EQ(o.placed, 1u);
    EXPECT_EQ(w->own_base, 1u);
    EXPECT_EQ(w->draw_flag, fork == 1 ? 1u : 0u) << "mirrored flag";
    // Placed at the car's place across the branch (its x in the branch's frame), x mirrored for
    // the second fork.
    _D3DVECTOR3 local;
    const _D3DVECTOR3 pos{Car().pos[0], Car().pos[1], Car().pos[2]};
    mxPushLoadMatrix(GetBranchDispMatrix());
    mxCalcInvertPoint(&local, &pos);
    mxTranslate(local.x, 0.0f, 0.0f);
    mxScale(fork == 1 ? -1.0f : 1.0f, 1.0f, 1.0f);
    _D3DMATRIX want;
    mxGetMatrix(&want);
    mxPopMatrix();
    EXPECT_NEAR(o.pos[0], local.x, 1e-4f);
    const float* a = &w->base._11;
    const float* b = &want._11;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 1e-4f) << i;
  }
}

TEST_F(RendLoad, LeavingTheBranchRemovesTheObjectsAndFreesTheirData) {
  EnterAndLoad();
  Appear();
  ASSERT_EQ(CheckEventOpen(kOsoRendFirst), 2);
  Put(0, 1, 230, 1);
  Frame();
  EXPECT_EQ(CheckEventOpen(kOsoRendFirst), 2) << "still on the branch";
  Put(1, 0, 1, 1);
  Frame();
  EXPECT_EQ(AreaIsBranchRenditionPlaying(), 0);
  EventControl();
  EXPECT_EQ(CheckEventOpen(kOsoRendFirst), 0);
  EXPECT_EQ(GetOsoDynamicsMotionCount(OSO_LOAD_REND), 0);
  EXPECT_NE(GetXmtLoadCondition(brd_tbl[kRow].model_set), 1);
  EXPECT_EQ(GetBranchRenditionLoadState(), 18);
}

TEST_F(RendLoad, NothingIsGradedOrShownInHeartModeOrAtTheLastLevel) {
  struct Case {
    const char* what;
    int32_t mode;
    uint32_t place;  // 10: a level-4 place
  };
  for (const Case& c : {Case{"heart mode", 2, 0}, Case{"last level", 1, 10}}) {
    SCOPED_TRACE(c.what);
    SetGameMode(c.mode);
    Put(c.place, 0, 240, 0);
    Frame();
    Crashed();
    Car().crash_flags = 1u | 1u << 2;  // a crash of kind 1 going on
    Put(c.place, 1, 2, 0);
    for (int i = 0; i < 5; ++i) {
      Frame();
      Put(c.place, 1, int16_t(3 + i), 1);
    }
    EXPECT_EQ(GetBranchRenditionLoadState(), 18);
    EXPECT_EQ(AreaGetBranchRenditionType(), -1);
    if (c.mode == 2) {
      EXPECT_EQ(GetBranchRenditionObservation()[0], 4) << "the observation is left alone";
    }
    Car().crash_flags = 0;
  }
}

}  // namespace
