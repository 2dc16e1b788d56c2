// Stage and branch streaming: the machines' states frame by frame, what they load and free, the
// display matrices, the next stage's rise, and the visibility tables of both forms.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <string>
#include <vector>

#include "car/coli.h"
#include "core/clock.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/petty_autoscene.h"
#include "platform/kit/adxf.h"
#include "platform/testing.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/dx_matrix.h"
#include "render/scene_effect.h"
#include "render/xmtset.h"
#include "testsupport/area_table_writer.h"
#include "testsupport/car_work_clear.h"
#include "testsupport/coli_writer.h"
#include "testsupport/course_table_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/short_course.h"
#include "testsupport/sound_boot.h"
#include "testsupport/stalled_disk.h"
#include "testsupport/temp_dir.h"
#include "testsupport/xmt_writer.h"

namespace {

using testsupport::CourseTableDesc;

// A clock that moves on 1 ms at every reading: bounds in milliseconds pass in a known number of
// readings instead of in real time.
int64_t g_clock_usec = 0;
int64_t StepClock() { return g_clock_usec += 1000; }

class Area : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    testsupport::ResetGameForTest();
    old_root_ = kitfs::RootDir();
    testsupport::StartLoader(dir_.path());
    FileLoadRequestCancelAll();
    InitXmtset();
    for (LoadColiType slot = 0; slot < 4; ++slot) InitLoadCollision(slot);
    SetGameVer(0);
    SetGameMode(1);
    testsupport::ClearCarWork(evwork_car[0]);
    started_ = true;
  }
  void TearDown() override {
    if (!started_) return;
    SetPerformanceCounterSource(nullptr);
    platform::SetStopSignalForTest(0);
    Area_Dest(nullptr);
    FileLoadRequestCancelAll();
    ReadXmtsetCancelAll();
    FreeAreaTable();
    for (LoadColiType slot = 0; slot < 4; ++slot) FreeCollision(slot);
    testsupport::StopLoader(old_root_);
    SetGameMode(1);
  }

  // The course table in place, a race on it from place 0.
  void Start(const CourseTableDesc& table) {
    dir_.Write("media/csc_data_cvt.bin", testsupport::CourseTableBytes(table));
    MakeStageTable(0);
    InitNormalStartUpTable();
    InitStageStartUpDispMatrix();
    Area_Init(nullptr);
  }
  // One frame of the area task with the file loader served. A car left on the branch (Leave)
  // drives on onto the new stage once the stage is in (state 17 waits for that).
  void Frame() {
    SetFrameStartCpuTime();
    FileLoad_Ctrl(nullptr);
    Area_Ctrl(nullptr);
    if (GetStageLoadState() == 17 && evwork_car[0].place.road == 1) {
      evwork_car[0].place.road = 0;
      evwork_car[0].place.cslen = 10;
    }
  }
  // The car on `place`, just onto the branch after it, the referee allowing the next stage with
  // fork `fork` taken.
  void Leave(int32_t place, int32_t fork) {
    evwork_car[0].place.stage = uint32_t(place);
    evwork_car[0].place.road = 1;
    evwork_car[0].place.cslen = 100;
    SetBranchRecordForTest(fork);
    SetLoadStgOkForTest(1);
  }
  // Frames until the stage machine is idle; the distinct states seen at the end of each frame.
  std::vector<int32_t> RunStage(int limit = 2000) {
    std::vector<int32_t> seen;
    for (int i = 0; i < limit; ++i) {
      Frame();
      if (seen.empty() || seen.back() != GetStageLoadState()) seen.push_back(GetStageLoadState());
      if (GetStageLoadState() == 18) break;
    }
    return seen;
  }
  // One frame; how long it took on the game's clock, in ms.
  uint32_t TimedFrame() {
    const uint32_t t = timeGetTime();
    Frame();
    return timeGetTime() - t;
  }
  // A fresh start with the car at the stage's start and the next branch's load granted for one
  // frame: the branch machine is loading afterwards.
  void StartBranchLoad() {
    Start(testsupport::ShortCourseTable());
    evwork_car[0].place.road = 0;
    evwork_car[0].place.cslen = 0;
    SetLoadBraOkForTest(1);
    Frame();
    SetLoadBraOkForTest(0);
  }
  std::vector<int32_t> RunBranch(int limit = 2000) {
    SetLoadBraOkForTest(1);
    std::vector<int32_t> seen;
    for (int i = 0; i < limit; ++i) {
      Frame();
      if (seen.empty() || seen.back() != GetBranchLoadState()) seen.push_back(GetBranchLoadState());
      if (GetBranchLoadState() == 18) break;
    }
    SetLoadBraOkForTest(0);
    return seen;
  }

  testsupport::TempDir dir_;
  std::string old_root_;
  bool started_ = false;
};

TEST_F(Area, StageMachineRunsItsStatesInOrder) {
  Start(testsupport::ShortCourseTable());
  EXPECT_EQ(GetStageLoadState(), 18);
  EXPECT_EQ(AreaIsNowStageLoading(), 1);
  // No permission, or the car still on the level being driven: nothing starts.
  Frame();
  EXPECT_EQ(GetStageLoadState(), 18);
  Leave(0, 2);  // the fork is not decided yet: state 0 waits
  Frame();
  EXPECT_EQ(GetStageLoadState(), 0);
  EXPECT_EQ(AreaIsNowStageLoading(), 0);
  Frame();
  EXPECT_EQ(GetStageLoadState(), 0);
  SetBranchRecordForTest(0);
  testing::internal::CaptureStdout();
  std::vector<int32_t> seen = RunStage();
  const std::string said = testing::internal::GetCapturedStdout();
  // Every step ends its frame in the state it set, 3 to 7 in one frame; a step that loads may wait
  // over frames.
  const std::vector<int32_t> order = {2, 3, 7, 8, 9, 10, 16, 11, 12, 13, 14, 15, 17, 18};
  std::vector<int32_t> distinct;
  for (int32_t st : seen)
    if (distinct.empty() || distinct.back() != st) distinct.push_back(st);
  EXPECT_EQ(distinct, order) << said;
  EXPECT_EQ(GetComingStageNum(), 1);
  EXPECT_EQ(AreaIsNowStageLoading(), 1);
  // The same level again starts nothing: one stage load per level.
  Frame();
  EXPECT_EQ(GetStageLoadState(), 18);
}

TEST_F(Area, LoadedStageNumNamesTheStageBeingLeftUntilState9) {
  Start(testsupport::ShortCourseTable());
  Leave(0, 0);
  for (int i = 0; i < 2000 && GetStageLoadState() != 18; ++i) {
    Frame();
    const int32_t st = GetStageLoadState();
    SCOPED_TRACE(st);
    EXPECT_EQ(AreaIsNowStageLoading(), st == 18 ? 1 : 0);
    EXPECT_EQ(GetLoadedStageNum(), st < 9 ? 0 : 1);
    EXPECT_EQ(IsAreaInCanRunOthCar(0), st > 9 ? 1 : 0);
    if (i == 0 && st == 18) ADD_FAILURE() << "the load did not start";
  }
  EXPECT_EQ(GetStageLoadState(), 18);
  Area_Dest(nullptr);
  EXPECT_EQ(GetLoadedStageNum(), GetStartUpStagePlaceNum());
  EXPECT_EQ(GetComingStageNum(), 15);
}

// A route on fork 0 that drives content 6 on levels 2, 3 and 4, each stage with the same sky set:
// the stage after one with the same sky keeps it loaded, and a stage with another sky frees the
// one before.
TEST_F(Area, AStageWithThePreviousStagesSkyKeepsItLoaded) {
  for (int32_t set : testsupport::ShortCourseSkySets())
    dir_.Write(GetXmtFileName(set), testsupport::BuildXmtFile(testsupport::ShortCourseSkyModelSet()));
  CourseTableDesc table = testsupport::ShortCourseTable();
  for (auto& row : table.rows)
    for (testsupport::StageEntryDesc& e : row)
      if (e.place >= 3) e.course = 6;
  Start(table);
  const int32_t sky[2] = {int32_t(cs_info_tbl[1]->sky_set), int32_t(cs_info_tbl[6]->sky_set)};
  struct Step {
    int32_t from, to;  // places
    int32_t kept, freed;
  };
  const Step steps[] = {{0, 1, sky[0], -1}, {1, 3, sky[1], sky[0]}, {3, 6, sky[1], -1}, {6, 10, sky[1], -1}};
  for (const Step& st : steps) {
    SCOPED_TRACE("place " + std::to_string(st.from) + " to " + std::to_string(st.to));
    Leave(st.from, 0);
    RunStage();
    ASSERT_EQ(GetStageLoadState(), 18);
    ASSERT_EQ(GetComingStageNum(), st.to);
    EXPECT_EQ(GetXmtLoadCondition(st.kept), 1);
    if (st.freed >= 0) {
      EXPECT_NE(GetXmtLoadCondition(st.freed), 1);
    }
  }
}

// Every stage display matrix is the branch matrix before it, moved by the entry's origin and turned
// by its angles y, x, z.
TEST_F(Area, StageMatrixChainsOntoTheBranchBeforeIt) {
  CourseTableDesc t = testsupport::ShortCourseTable();
  t.initial.branch_angle[1] = 0.3f;
  t.rows[0][1].stage_origin[0] = 4.0f;
  t.rows[0][1].stage_angle[1] = -0.2f;
  t.rows[0][1].stage_angle[0] = 0.05f;
  Start(t);
  auto point = [](const _D3DMATRIX& m, float x, float y, float z) {
    return _D3DVECTOR3{x * m._11 + y * m._21 + z * m._31 + m._41, x * m._12 + y * m._22 + z * m._32 + m._42,
                       x * m._13 + y * m._23 + z * m._33 + m._43};
  };
  // The first branch: at (0, 0, -200), turned 0.3 about y.
  const _D3DMATRIX bra = *GetBranchDispMatrix();
  _D3DVECTOR3 o = point(bra, 0, 0, 0);
  EXPECT_NEAR(o.z, -200.0f, 1e-3f);
  _D3DVECTOR3 f = point(bra, 0, 0, -1);
  EXPECT_NEAR(f.x - o.x, -std::sin(0.3f), 1e-5f);
  EXPECT_NEAR(f.z - o.z, -std::cos(0.3f), 1e-5f);
  Leave(0, 1);
  RunStage();
  ASSERT_EQ(GetStageLoadState(), 18);
  // The stage of place 2 (fork 1): origin (4, 0, -200) in the branch frame.
  const _D3DMATRIX stg = *GetStageDispMatrix();
  const _D3DVECTOR3 so = point(stg, 0, 0, 0), expect = point(bra, 4.0f, 0.0f, -200.0f);
  EXPECT_NEAR(so.x, expect.x, 1e-3f);
  EXPECT_NEAR(so.z, expect.z, 1e-3f);
  const _D3DVECTOR3* a = GetStageDispAngle();
  EXPECT_NEAR(a->y, 0.3f - 0.2f, 1e-4f);
  EXPECT_NEAR(a->x, 0.05f, 1e-4f);
  EXPECT_NEAR(GetOldStageDispMatrix()->_41, 0.0f, 1e-6f);  // the first stage's matrix, the unit
  // The next branch hangs off the new stage.
  SetLoadStgOkForTest(0);
  RunBranch();
  const _D3DVECTOR3 bo = point(*GetBranchDispMatrix(), 0, 0, 0), be = point(stg, 0, 0, -200.0f);
  EXPECT_NEAR(bo.x, be.x, 1e-3f);
  EXPECT_NEAR(bo.z, be.z, 1e-3f);
}

TEST_F(Area, BranchMachineStatesAndTheStageWithoutABranch) {
  CourseTableDesc t = testsupport::ShortCourseTable();
  t.initial.branch = 45;  // the first stage has no branch
  Start(t);
  EXPECT_EQ(RunBranch(), (std::vector<int32_t>{1, 2, 3, 4, 18}));  // 4 ends it
  EXPECT_EQ(GetCollisionLoadState(1), 0);
  Start(testsupport::ShortCourseTable());
  testing::internal::CaptureStdout();
  const std::vector<int32_t> seen = RunBranch();
  const std::string said = testing::internal::GetCapturedStdout();
  std::vector<int32_t> distinct;
  for (int32_t st : seen)
    if (distinct.empty() || distinct.back() != st) distinct.push_back(st);
  // 14 runs in the frame 8 finishes and stays while the branch's lane paths load, a lane a frame.
  EXPECT_EQ(distinct, (std::vector<int32_t>{1, 2, 3, 4, 7, 11, 8, 14, 15, 18})) << said;
  // The branch collision is missing here: named once, and streaming still reached idle.
  const std::string line = "collision: \"data/coli_bk_palm_bin.gz\" cannot be read";
  EXPECT_EQ(said.find(line), said.rfind(line)) << said;
  EXPECT_NE(said.find(line), std::string::npos) << said;
  EXPECT_EQ(AreaIsNowBranchLoading(), 0);
}

// The branch waits for the stage: no branch load while the stage machine runs.
TEST_F(Area, BranchWaitsForTheStageMachine) {
  Start(testsupport::ShortCourseTable());
  Leave(0, 0);
  SetLoadBraOkForTest(1);
  Frame();
  ASSERT_NE(GetStageLoadState(), 18);
  for (int i = 0; i < 2000 && GetStageLoadState() != 18; ++i) {
    EXPECT_EQ(GetBranchLoadState(), 18);
    Frame();
  }
  Frame();
  EXPECT_NE(GetBranchLoadState(), 18);
}

// The referee grants the next branch's load for one frame, as the car crosses the stage's load
// point. Granted while the stage machine (or the last branch's load) still runs, it is kept until
// the branch machine is free, and taken once: without it the car would find no road past the end
// of the stage.
TEST_F(Area, ABranchLoadGrantedWhileTheStageLoadsStartsOnceTheStageIsIn) {
  Start(testsupport::ShortCourseTable());
  Leave(0, 0);
  Frame();
  SetLoadStgOkForTest(0);
  ASSERT_NE(GetStageLoadState(), 18);
  SetLoadBraOkForTest(1);
  Frame();
  SetLoadBraOkForTest(0);
  for (int i = 0; i < 2000 && GetStageLoadState() != 18; ++i) {
    EXPECT_EQ(GetBranchLoadState(), 18);
    Frame();
  }
  ASSERT_EQ(GetStageLoadState(), 18);
  std::vector<int32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    Frame();
    if (seen.empty() || seen.back() != GetBranchLoadState()) seen.push_back(GetBranchLoadState());
    if (GetBranchLoadState() == 18) break;
  }
  ASSERT_GT(seen.size(), 1u) << "the granted branch load never started";
  EXPECT_EQ(seen.back(), 18);
  // Taken once: no second load without a new grant.
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(GetBranchLoadState(), 18);
}

// Versus: three branch collisions below the last level, one at it.
TEST_F(Area, VersusLoadsThreeBranchCollisionsBelowTheLastLevel) {
  struct Case {
    int32_t place;  // of the current entry (its level decides)
    bool three;
  } cases[] = {{0, true}, {3, true}, {6, true}, {10, false}, {14, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    CourseTableDesc t = testsupport::ShortCourseTable();
    SetGameMode(3);
    SetWarpDestStage(c.place);
    dir_.Write("media/csc_data_cvt.bin", testsupport::CourseTableBytes(t));
    MakeStageTable(0);
    InitWarpStartUpTable();
    InitStageStartUpDispMatrix();
    Area_Init(nullptr);
    evwork_car[0].place.stage = uint32_t(c.place);
    for (LoadColiType slot = 1; slot < 4; ++slot) InitLoadCollision(slot);
    testing::internal::CaptureStdout();
    RunBranch();
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(GetBranchLoadState(), 18);
    EXPECT_EQ(said.find("coli_lrbk_palm_bin.gz") != std::string::npos, c.three) << said;
    EXPECT_EQ(GetCollisionLoadState(2) == 3, c.three);
    EXPECT_EQ(GetCollisionLoadState(3) == 3, c.three);
    EXPECT_EQ(GetCollisionLoadState(1), 3);
  }
}

// The next stage rises over the branch's course lengths 132 to 240 by the trip meter.
TEST_F(Area, NextStageRisesOverTheEndOfTheBranch) {
  Start(testsupport::ShortCourseTable());
  tagEVWORK_CAR& car = evwork_car[0];
  struct Case {
    uint32_t road;
    int16_t cslen;
    float trip;
    float scale;
    int32_t growing;
  } cases[] = {
      {1, 100, 5.0f, 0.0f, 1},   // at 132 or less: flat, base reset
      {1, 133, 5.0f, 0.0f, 1},   // the base is taken here
      {1, 150, 5.1f, 0.5f, 1},
      {1, 200, 5.25f, 1.0f, 0},  // beyond 1: full height
      {1, 240, 5.0f, 1.0f, 0},   // the end of the branch
      {0, 10, 5.0f, 1.0f, 0},    // on the stage road
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cslen);
    car.place.road = c.road;
    car.place.cslen = c.cslen;
    car.trip = c.trip;
    EXPECT_EQ(CalcStageDispScale(), c.growing);
    EXPECT_NEAR(GetStageDispScale(), c.scale, 1e-4f);
  }
}

// A car that reaches the next stage, or the point of the branch where it rises, before the stage's
// load has ended, or the branch while the branch still loads, finds the road drawn in that very
// frame: the frame finishes the load instead of leaving the car on bare ground.
TEST_F(Area, ACarThatReachesARoadStillLoadingFindsItInThatFrame) {
  struct Case {
    const char* what;
    uint32_t road;
    int16_t cslen;
  } cases[] = {{"on the new stage", 0, 10}, {"where the stage rises", 1, 150}};
  tagEVWORK_CAR& car = evwork_car[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(testsupport::ShortCourseTable());
    Leave(0, 0);
    Frame();
    Frame();
    ASSERT_LT(GetStageLoadState(), 12);
    car.place.road = c.road;
    car.place.cslen = c.cslen;
    Frame();
    EXPECT_GE(GetStageLoadState(), 13);
    EXPECT_LE(GetStageLoadState(), 18);
    if (c.road == 0) {
      EXPECT_EQ(GetStageDispScale(), 1.0f);
    }
    RunStage();
    SetLoadStgOkForTest(0);
  }
  // The branch: its load started, the car drives onto it.
  StartBranchLoad();
  ASSERT_NE(GetBranchLoadState(), 18);
  car.place.road = 1;
  car.place.cslen = 10;
  Frame();
  EXPECT_EQ(GetBranchLoadState(), 18);
}

// The frame that finishes the loads the car has reached runs the loads alone, however many rounds
// they take: the sky's change-over takes its one step of the frame (once the car is past the
// change point: on the branch where the stage rises), and the branch rendition's observation of
// the driving (here a frame with wall contact, on the stage) counts the frame once.
TEST_F(Area, AFrameThatCatchesUpOnLoadsStepsNothingElseMoreThanOnce) {
  struct Case {
    const char* what;
    uint32_t road;
    int16_t cslen;
    int fade_steps;
    int wall_frames;
  } cases[] = {{"on the new stage", 0, 10, 0, 1}, {"where the stage rises", 1, 150, 1, 0}};
  tagEVWORK_CAR& car = evwork_car[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(testsupport::ShortCourseTable());
    Leave(0, 0);
    Frame();
    Frame();
    ASSERT_LT(GetStageLoadState(), 12);
    ASSERT_GE(150, GetSkyChangeCsLen());
    car.place.road = car.old_place.road = c.road;
    car.place.cslen = car.old_place.cslen = c.cslen;
    car.coli_flags = 1u << 1;  // wall contact
    const int16_t fade = evwork_sky.half[1].counter[2];
    const int32_t wall = GetBranchRenditionObservation()[2];
    Frame();
    ASSERT_GE(GetStageLoadState(), 13) << "the frame did not finish the stage's load";
    EXPECT_EQ(fade - evwork_sky.half[1].counter[2], c.fade_steps) << "steps of the sky's change-over";
    EXPECT_EQ(GetBranchRenditionObservation()[2] - wall, c.wall_frames) << "frames of wall contact counted";
    car.coli_flags = 0;
    RunStage();
    SetLoadStgOkForTest(0);
  }
}

// A load that never ends (a disk that has stopped answering) holds the frames in which the car has
// reached it for the catch-up's bound once per stage or branch load: then the road is late, that
// is said once, and the frames go on at their own pace while the load goes on. A stop signal ends
// the catch-up at once, so that the frame loop can end the game.
TEST_F(Area, AStuckLoadSpendsTheCatchUpBoundOncePerLoad) {
  SetPerformanceCounterSource(StepClock);
  tagEVWORK_CAR& car = evwork_car[0];
  const std::string late = "the road is late";
  auto count = [&late](const std::string& said) {
    int n = 0;
    for (size_t at = said.find(late); at != std::string::npos; at = said.find(late, at + 1)) ++n;
    return n;
  };
  Start(testsupport::ShortCourseTable());
  Leave(0, 0);
  Frame();
  Frame();
  ASSERT_LT(GetStageLoadState(), 8) << "the stage's loads have not begun";
  // From here the kit's server thread reads, and it stops answering.
  kitfs::SetSyncMode(false);
  InitFileSystem();
  struct Load {
    const char* what;
    uint32_t road;  // where the car meets it
    int32_t (*state)();
  } loads[] = {{"the stage", 0, GetStageLoadState}, {"the branch", 1, GetBranchLoadState}};
  for (const Load& l : loads) {
    SCOPED_TRACE(l.what);
    if (l.road == 1) {
      // The next branch starts loading while the car is still on the stage.
      car.place.road = 0;
      car.place.cslen = 0;
      SetLoadStgOkForTest(0);
      SetLoadBraOkForTest(1);
      Frame();
      SetLoadBraOkForTest(0);
      ASSERT_NE(GetBranchLoadState(), 18);
    }
    testsupport::StalledDisk disk;
    car.place.road = l.road;
    car.place.cslen = 10;
    testing::internal::CaptureStdout();
    platform::SetStopSignalForTest(SIGTERM);
    EXPECT_LT(TimedFrame(), 100u) << "the catch-up went on with a stop signal pending";
    platform::SetStopSignalForTest(0);
    uint32_t ms = 0;
    EXPECT_TRUE(disk.Run([&] { ms = TimedFrame(); })) << "the frame waited on the stalled disk";
    EXPECT_GE(ms, 4900u) << "the catch-up gave up on a load still running";
    EXPECT_LT(ms, 5200u);
    for (int i = 0; i < 5; ++i) EXPECT_LT(TimedFrame(), 100u) << "frame " << i << " after the bound";
    // The disk answers again, and the car drives on past the sky's change point: the load ends at
    // the frames' pace.
    disk.Release();
    car.place.cslen = 120;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (l.state() != 18 && std::chrono::steady_clock::now() < deadline) Frame();
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(l.state(), 18) << said;
    EXPECT_EQ(count(said), 1) << said;
    EXPECT_NE(said.find(late + ": " + l.what), std::string::npos) << said;
  }
  FileLoadRequestCancelAll();
  FinishFileSystem();
}

// Each machine's load has a catch-up bound of its own: a branch load still stuck when the next
// stage's load starts keeps what it has spent (the frame does not wait on it again), while the
// stage's load is given its whole bound.
TEST_F(Area, EachMachinesLoadKeepsItsOwnCatchUpBound) {
  SetPerformanceCounterSource(StepClock);
  tagEVWORK_CAR& car = evwork_car[0];
  // The next branch starts loading while the car is on the stage.
  StartBranchLoad();
  ASSERT_NE(GetBranchLoadState(), 18);
  kitfs::SetSyncMode(false);
  InitFileSystem();
  {
    testsupport::StalledDisk disk;
    testing::internal::CaptureStdout();
    // The car drives onto the branch, whose load is stuck: the frame spends the branch's bound.
    car.place.road = 1;
    car.place.cslen = 10;
    uint32_t ms = 0;
    EXPECT_TRUE(disk.Run([&] { ms = TimedFrame(); })) << "the frame waited on the stalled disk";
    EXPECT_GE(ms, 4900u) << "the catch-up gave up on the branch early";
    // The next stage's load starts (the branch still stuck): the branch has nothing left to spend.
    Leave(0, 0);
    EXPECT_TRUE(disk.Run([&] { ms = TimedFrame(); })) << "the frame waited on the stalled disk";
    EXPECT_LT(ms, 100u) << "the branch still loading was given its bound again when the stage's load started";
    ASSERT_NE(GetStageLoadState(), 18);
    ASSERT_NE(GetBranchLoadState(), 18);
    // The car reaches the point where the stage rises: the stage's own load spends its whole bound.
    car.place.cslen = 150;
    EXPECT_TRUE(disk.Run([&] { ms = TimedFrame(); })) << "the frame waited on the stalled disk";
    EXPECT_GE(ms, 4900u) << "the stage's load was not given its own bound";
    EXPECT_LT(ms, 5200u);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("the road is late: the branch"), std::string::npos) << said;
    EXPECT_NE(said.find("the road is late: the stage"), std::string::npos) << said;
    SetLoadStgOkForTest(0);
    disk.Release();
  }
  FileLoadRequestCancelAll();
  FinishFileSystem();
}

// A clock of 1 ms a reading that also runs 1 us for every byte the inflater has put out of the file
// it is inflating when read (a machine on which a megabyte takes a second to inflate).
int64_t g_inflated = 0;
uLong g_inflate_seen = 0;
int64_t InflateClock() {
  const uLong out = current_ufile.gz.stream.total_out;
  if (out > g_inflate_seen) g_inflated += int64_t(out - g_inflate_seen);
  g_inflate_seen = out;  // a new file starts from 0
  g_clock_usec += 1000;
  return g_clock_usec + g_inflated;
}

// The catch-up's round runs the file loader with its slices unlimited; a stage file that takes
// longer to inflate than the bound still ends the round at the bound, between the inflater's
// steps, rather than the frame lasting the whole file.
TEST_F(Area, ACatchUpRoundInflatingALargeFileEndsAtTheBound) {
  Start(testsupport::ShortCourseTable());
  // Every stage's collision file unpacks to 8 MB: 8 s on this clock.
  const std::vector<uint8_t> big(8u << 20, 0);
  const std::vector<uint8_t> packed = testsupport::SizedGzip(big);
  for (int32_t content : testsupport::kShortCourseContent)
    if (cs_info_tbl[content] && cs_info_tbl[content]->coli)
      dir_.Write(std::string("data/") + cs_info_tbl[content]->coli, packed);
  Leave(0, 0);
  Frame();
  Frame();
  ASSERT_LT(GetStageLoadState(), 8) << "the stage's loads have begun";
  g_inflated = 0;
  g_inflate_seen = 0;
  SetPerformanceCounterSource(InflateClock);
  tagEVWORK_CAR& car = evwork_car[0];
  car.place.road = 0;
  car.place.cslen = 10;
  testing::internal::CaptureStdout();
  const uint32_t t = timeGetTime();
  Frame();
  const uint32_t ms = timeGetTime() - t;
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_LT(ms, 5100u) << "the catch-up outlasted its bound";
  EXPECT_GE(ms, 4900u) << "the catch-up ended before its bound";
  // The file is still open, part inflated: the rest comes at the frames' pace.
  EXPECT_TRUE(current_ufile.in_use && current_ufile.gz.stream.total_out < big.size())
      << "the whole file was inflated in the frame";
  EXPECT_LT(GetStageLoadState(), 13);
  EXPECT_NE(said.find("the road is late: the stage"), std::string::npos) << said;
  SetLoadStgOkForTest(0);
}

// Visibility tables of both forms: the list of the unit, and nothing from a broken table.
TEST_F(Area, VisibilityTablesOfBothForms) {
  const testsupport::UnitLists single = {{0, 1}, {2}, {3, 4, 5}};
  const std::vector<testsupport::UnitLists> per_object = {{{7}, {8, 9}}, {{1}, {}}};
  auto load = [&](const std::vector<uint8_t>& bytes, const char* name, int32_t slot) {
    dir_.Write(std::string("data/") + name, testsupport::SizedGzip(bytes));
    for (int i = 0; i < 2000 && LoadAreaTable(name, slot); ++i) {
      SetFrameStartCpuTime();
      FileLoad_Ctrl(nullptr);
    }
  };
  auto list = [](int32_t slot, int32_t object, int32_t unit) {
    std::vector<int32_t> out;
    const int32_t* l = GetAreaTableCullList(slot, object, unit);
    if (!l) return std::vector<int32_t>{-2};
    for (; *l != -1; ++l) out.push_back(*l);
    return out;
  };
  InitLoadAreaTable();
  load(testsupport::SingleAreaTable(single), "cs_cs_test_bin.gz", 0);
  load(testsupport::PerObjectAreaTable(per_object), "cs_env_test_bin.gz", 1);
  ASSERT_EQ(IsAreaTableLoaded(0), 1);
  ASSERT_EQ(IsAreaTableLoaded(1), 1);
  EXPECT_EQ(GetAreaTableForm(0), 0);
  EXPECT_EQ(GetAreaTableForm(1), 1);
  struct Case {
    int32_t slot, object, unit;
    std::vector<int32_t> expect;  // {-2}: no list
  } cases[] = {
      {0, -1, 0, {0, 1}}, {0, -1, 2, {3, 4, 5}}, {0, -1, 3, {-2}}, {0, -1, -1, {-2}}, {0, 0, 0, {-2}},
      {1, 0, 1, {8, 9}},  {1, 1, 0, {1}},        {1, 1, 1, {}},    {1, 0, 2, {-2}},   {1, -1, 0, {-2}},
      {1, 5, 0, {-2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slot << " " << c.object << " " << c.unit);
    EXPECT_EQ(list(c.slot, c.object, c.unit), c.expect);
  }
  // Broken tables: offsets past the block, a list without its end, an array past the block.
  struct Broken {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t object, unit;
  };
  std::vector<uint8_t> past = testsupport::SingleAreaTable(single);
  past[4] = 0xF0;  // unit 1's offset far past the end
  std::vector<uint8_t> open = testsupport::SingleAreaTable({{1, 2}});
  open.resize(open.size() - 4);  // the -1 cut off
  std::vector<uint8_t> array = testsupport::PerObjectAreaTable(per_object);
  array[8] = 0xFF;
  array[9] = 0xFF;  // object 0's array past the end
  std::vector<uint8_t> odd = testsupport::SingleAreaTable(single);
  odd[0] = 13;  // unit 0's list not on a word
  const Broken broken[] = {{"offset past", past, -1, 1}, {"no end", open, -1, 0}, {"array past", array, 0, 0},
                           {"unaligned", odd, -1, 0}};
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.what);
    FreeAreaTable();
    load(b.bytes, "cs_cs_broken_bin.gz", 0);
    ASSERT_EQ(IsAreaTableLoaded(0), 1);
    EXPECT_EQ(GetAreaTableCullList(0, b.object, b.unit), nullptr);
  }
  FreeAreaTable();
  EXPECT_EQ(IsAreaTableLoaded(0), 0);
  // A missing table is named once and the slot ends empty.
  testing::internal::CaptureStdout();
  for (int i = 0; i < 2000 && LoadAreaTable("cs_cs_gone_bin.gz", 0); ++i) {
    SetFrameStartCpuTime();
    FileLoad_Ctrl(nullptr);
  }
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("area table: \"data/cs_cs_gone_bin.gz\" cannot be read"), std::string::npos) << said;
  EXPECT_EQ(IsAreaTableLoaded(0), 0);
}

// The unit that picks the lists: the car's course length on the stage road, a running scene's
// reference unless it is 65535, and on the branch 0 or the stage's length.
TEST_F(Area, VisibilityUnit) {
  Start(testsupport::ShortCourseTable());
  tagEVWORK_CAR& car = evwork_car[0];
  car.place.road = 0;
  car.place.cslen = 77;
  EXPECT_EQ(GetAreaReferenceUnit(&car), 77);
  // A scene without a reference of its own (the restart) follows the car; one fixed at a course
  // length gives that length.
  StartPettyAutoScene(7);
  EXPECT_EQ(GetAreaReferenceUnit(&car), 77);
  PETTY_AS_CMD fixed[2] = {};
  fixed[0].op = kPasReference;
  fixed[0].a1 = 3;
  fixed[0].a2 = 12;
  fixed[1].op = kPasTableEnd;
  fixed[1].frame = -1;
  PETTY_AS_CMD* const kept = pa_table_list[7];
  pa_table_list[7] = fixed;
  StartPettyAutoScene(7);
  PettyAutoscene_Ctrl(nullptr);
  EXPECT_EQ(GetAreaReferenceUnit(&car), 12);
  StopPettyAutoScene();
  pa_table_list[7] = kept;
  car.place.road = 1;
  EXPECT_EQ(GetAreaReferenceUnit(&car), GetMaxCsLen(0));
}

}  // namespace
