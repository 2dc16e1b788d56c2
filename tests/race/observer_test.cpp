// The race referee stepped frame by frame: the test sets the player's car record (road, course
// length, road flags, speed, position and place before and after the move) on a straight fixture
// road, runs the referee's Ctrl, and reads its verdicts through its queries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "car/car_work.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "course/course.h"
#include "course/testing.h"
#include "link/link.h"
#include "race/race.h"
#include "race/testing.h"
#include "testsupport/car_rig.h"
#include "testsupport/coli_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/link_race.h"
#include "testsupport/temp_dir.h"

namespace {

testsupport::LinkRaceScript& Race() { return *testsupport::CurrentLinkRace(); }


using testsupport::BuildRoad;
using testsupport::RoadDesc;
using testsupport::RoadPiece;

constexpr uint16_t kLoadPoint = 1u << 7;
constexpr uint16_t kStageLine = 1u << 4;
constexpr uint16_t kStageLine2 = 1u << 8;
constexpr uint16_t kFork0 = 1u << 10;
constexpr uint16_t kFork1 = 1u << 11;

TEST(RefereeTime, FramesBecomeMillisecondsInSinglePrecision) {
  struct Case {
    int32_t frames;
    float k;
    int32_t ms;
  };
  const Case cases[] = {
      {1, 0.0f, 16},     {60, 0.0f, 996},       {301, 0.0f, 5000},          {602, 0.0f, 10000},
      {602, -0.5f, 9991}, {359999, 0.0f, 5980049}, {0, 0.0f, 0},           {0, -0.5f, -8},
  };
  for (const Case& c : cases) EXPECT_EQ(ObserverFrameToMs(c.frames, c.k), c.ms) << c.frames << " " << c.k;
}

TEST(RefereeTables, LevelsNextPlacesAndForkRecords) {
  SetGameVer(0);
  const int32_t levels[15] = {0, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4};
  for (int32_t p = 0; p < 15; ++p) EXPECT_EQ(GetNowStageLevel(p), levels[p]) << p;
  struct Next {
    int32_t place, fork, next;
  };
  const Next next[] = {{0, 0, 1}, {0, 1, 2},  {1, 0, 3},  {2, 1, 5},   {3, 0, 6},   {5, 1, 9},
                       {6, 0, 10}, {9, 1, 14}, {10, 0, -1}, {14, 1, -1}, {15, 0, -1}, {-1, 0, -1}};
  for (const Next& n : next) EXPECT_EQ(GetNextStageNum(n.place, n.fork), n.next) << n.place << "/" << n.fork;
  SetGameVer(3);
  EXPECT_TRUE(CheckRenVer());
  for (int32_t p = 0; p < 15; ++p) EXPECT_EQ(GetNowStageLevel(p), p);
  EXPECT_EQ(GetNextStageNum(4, 1), 5);
  EXPECT_EQ(GetLastLevel(), 14);
  SetGameVer(0);
  EXPECT_EQ(GetLastLevel(), 4);

  // Packed forks: level i in bits 2i and 2i + 1; a 3 is no fork and reads as not decided.
  SetPackedBranchRecord(0x1u | (0x0u << 2) | (0x1u << 4) | (0x3u << 6) | 0xF0000000u);
  EXPECT_EQ(GetBranchRecord(0), 1);
  EXPECT_EQ(GetBranchRecord(1), 0);
  EXPECT_EQ(GetBranchRecord(2), 1);
  EXPECT_EQ(GetBranchRecord(3), 2);
  SetPackedBranchRecord(0xFFFFFFFFu);
  for (int32_t l = 0; l < 14; ++l) EXPECT_EQ(GetBranchRecord(l), 2) << l;
  EXPECT_EQ(GetBranchRecord(14), 2);
  EXPECT_EQ(GetBranchRecord(-1), 2);
  ObserverRaceBranchClear();
  EXPECT_EQ(GetPackedBranchRecord(), 0x0AAAAAAAu);
  // An undecided level ORs 2 shifted by the level into the route.
  SetPackedBranchRecord(0x1u | (0x0u << 2) | (0x2u << 4) | (0x1u << 6));
  EXPECT_EQ(ConvertBranchRecord2RouteNum(), 1 | (2 << 2) | (1 << 3));
}

TEST(RefereeTables, CalcFrame2TimeSplitsFramesAsWritten) {
  int16_t m = -1, s = -1, h = -1;
  EXPECT_EQ(CalcFrame2Time(3600 * 2 + 60 * 5 + 33, &m, &s, &h), 2);
  EXPECT_EQ(s, 5);
  EXPECT_EQ(h, (33 * 100 / 60) * 10 + 3);
  EXPECT_EQ(CalcFrame2Time(-5, &m, &s, &h), 0);
  EXPECT_EQ(m + s + h, 0);
}

void NoMode() {}

class Referee : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetGameForTest();
    testsupport::StartRoadServices(dir_);
    RoadDesc road;
    road.pieces = {RoadPiece{2400.0f, 0.0f, 0.0f}};
    std::string why;
    ASSERT_TRUE(testsupport::LoadRoadSlot0(dir_, BuildRoad(road), "referee_road.bin", &why)) << why;
    for (MainMode m : {MODE_GAME, MODE_GOAL, MODE_GIVEUP}) saved_.push_back({m, SetModeTableForTest(m, {NoMode, NoMode, NoMode, "T"})});
    InitModeControl();
    EnterMode(MODE_GAME);
    SetStartUpTimer(0);
    SetGameMode(1);
    SetGameVer(0);
    entries_[0].place = 0;
    SetAreaStageEntriesForTest(&entries_[0], nullptr);
    Observer_Init(nullptr);
    car_ = &evwork_car[0];
    car_->place = OnRoadPlace{};
    car_->node = 0;
    Put(0, 2, 0, 0.0f);
    Put(0, 2, 0, 0.0f);
    SetGameTimer(100000);  // far from time up unless a test says otherwise
  }
  void TearDown() override {
    Observer_Dest(nullptr);
    SetAreaStageEntriesForTest(nullptr, nullptr);
    testsupport::SetLinkedEntrantsForTest(1);
    for (auto& [m, row] : saved_) SetModeTableForTest(m, row);
    InitModeControl();
    SetStageUniqueForTest(nullptr, 0);
    testsupport::StopRoadServices();
    testsupport::ResetGameForTest();
  }

  void EnterMode(MainMode m) {
    RequestMode(m);
    ModeControl();
  }

  // The car's move of this frame: from where it was to `cslen` of `road` (at the middle of that
  // course length's cross-section), over polygons with `flags`.
  void Put(uint32_t road, int16_t cslen, uint16_t flags, float speed) {
    PutAt(road, cslen, flags, speed, -(4.0f * float(cslen) + 2.0f));
  }
  void PutAt(uint32_t road, int16_t cslen, uint16_t flags, float speed, float z) {
    car_->old_place = car_->place;
    std::copy(car_->pos, car_->pos + 3, car_->old_pos);
    car_->place.road = road;
    car_->place.cslen = cslen;
    car_->pos[0] = 0.0f;
    car_->pos[1] = 0.0f;
    car_->pos[2] = z;
    car_->road_pnum = cslen * 3 + 1;
    car_->road_attr = flags;
    car_->speed = speed;
  }
  void Step(uint32_t road, int16_t cslen, uint16_t flags = 0, float speed = 1.0f) {
    Put(road, cslen, flags, speed);
    Observer_Ctrl(nullptr);
  }
  // One whole stage-and-branch cycle from a stage's course road to the next stage: branch load
  // point, fork line, stage load point on the branch, stage line on the next course road.
  void DriveCycle(uint16_t fork_flag, int32_t next_place) {
    Step(0, 100, kLoadPoint);
    Step(1, 10, fork_flag);
    Step(1, 20, kLoadPoint);
    entries_[1].place = uint32_t(next_place);
    SetAreaStageEntriesForTest(&entries_[1], nullptr);
    Step(0, 1, kStageLine);
  }

  testsupport::TempDir dir_;
  std::vector<std::pair<MainMode, MODE_TBL>> saved_;
  TAG_stage_table entries_[2];
  tagEVWORK_CAR* car_ = nullptr;
};

TEST_F(Referee, InitStartsTheRaceFromTheStartUpPlace) {
  Observer_Init(nullptr);
  EXPECT_EQ(GetGameTimer(), GetExtendedTime(1, 0, asgGetDifficulty()));
  EXPECT_EQ(GetStageRecord(0), 0);
  for (int32_t l = 1; l < 15; ++l) EXPECT_EQ(GetStageRecord(l), -1) << l;
  EXPECT_EQ(GetTopPlCarEventID(), 401);
  EXPECT_EQ(GetTopPlCarEventWork(), nullptr);
  EXPECT_EQ(GetTopPlCarStageNum(), 0);
  EXPECT_EQ(GetTopPlCarCourseLength(), 0);
  EXPECT_EQ(GetGoalTime(), 0);
  for (int32_t l = 0; l < 15; ++l) EXPECT_EQ(GetStageRank(l), -1) << l;
  Step(0, 3);
  EXPECT_EQ(GetTopPlCarEventID(), 9);
  EXPECT_EQ(GetTopPlCarEventWork(), car_);
  EXPECT_EQ(GetTopPlCarCourseLength(), 3);
}

TEST_F(Referee, TheStageAndBranchCycleGrantsEachLoadForOneFrame) {
  struct Frame {
    const char* what;
    uint32_t road;
    int16_t cslen;
    uint16_t flags;
    int32_t branch_ok, stage_ok, clear, extend, fork0;
  };
  const Frame frames[] = {
      {"course road, no flag", 0, 50, 0, 0, 0, 0, 0, 2},
      {"stage line while the stage is entered", 0, 51, kStageLine, 0, 0, 0, 0, 2},
      {"fork line before the branch may load", 0, 52, kFork1, 0, 0, 0, 0, 2},
      {"load point: the branch may load", 0, 100, kLoadPoint, 1, 0, 0, 0, 2},
      {"the next frame", 0, 101, kLoadPoint, 0, 0, 0, 0, 2},
      {"load point again before the fork", 0, 102, kLoadPoint, 0, 0, 0, 0, 2},
      {"fork 1 line", 1, 10, kFork1, 0, 0, 0, 0, 1},
      {"fork 0 line after the fork", 1, 11, kFork0, 0, 0, 0, 0, 1},
      {"load point on the branch: the stage may load", 1, 20, kLoadPoint, 0, 1, 0, 0, 1},
      {"the next frame", 1, 21, kLoadPoint, 0, 0, 0, 0, 1},
      {"stage line still on the branch", 1, 22, kStageLine, 0, 0, 0, 0, 1},
      {"stage line on the next course road", 0, 1, kStageLine2, 0, 0, 1, 1, 1},
      {"the next frame", 0, 2, kStageLine2, 0, 0, 0, 0, 1},
      {"load point on the new stage", 0, 100, kLoadPoint, 1, 0, 0, 0, 1},
  };
  entries_[1].place = 2;
  SetAreaStageEntriesForTest(&entries_[1], nullptr);
  for (const Frame& f : frames) {
    Step(f.road, f.cslen, f.flags);
    EXPECT_EQ(GetLoadBraOkFlag(), f.branch_ok) << f.what;
    EXPECT_EQ(GetLoadStgOkFlag(), f.stage_ok) << f.what;
    EXPECT_EQ(GetStageClearFlag(), f.clear) << f.what;
    EXPECT_EQ(GetTimeExtendFlag(), f.extend) << f.what;
    EXPECT_EQ(GetBranchRecord(0), f.fork0) << f.what;
  }
  EXPECT_EQ(car_->place.stage, 2u);
  EXPECT_EQ(GetTimeExtendCount(), 1);
}

TEST_F(Referee, ForcedLoadsSkipTheRoadFlagsAndOtherValuesAreIgnored) {
  SetForceLoad(7);
  SetForceLoad(-1);
  Step(0, 50);
  EXPECT_EQ(GetLoadBraOkFlag(), 0);
  SetForceLoad(0);  // the stage cannot load while the stage is just entered
  Step(0, 51);
  EXPECT_EQ(GetLoadStgOkFlag(), 0);
  SetForceLoad(1);
  Step(1, 5);  // even on the branch road
  EXPECT_EQ(GetLoadBraOkFlag(), 1);
  Step(1, 6, kFork0);
  EXPECT_EQ(GetBranchRecord(0), 0);
  Step(1, 7);
  EXPECT_EQ(GetLoadStgOkFlag(), 0);
  SetForceLoad(0);
  Step(1, 8);
  EXPECT_EQ(GetLoadStgOkFlag(), 1);
  Step(1, 9);
  EXPECT_EQ(GetLoadStgOkFlag(), 0);
}

// A test's permissions outlast the AND at the start of each frame, so the streamer (which runs
// after the referee) sees them, until the test takes them back.
TEST_F(Referee, ATestsLoadPermissionsHoldThroughTheFramesUntilTakenBack) {
  SetLoadStgOkForTest(1);
  SetLoadBraOkForTest(1);
  for (int i = 0; i < 3; ++i) {
    Step(0, int16_t(50 + i));
    EXPECT_EQ(GetLoadStgOkFlag(), 1) << i;
    EXPECT_EQ(GetLoadBraOkFlag(), 1) << i;
  }
  SetLoadStgOkForTest(0);
  SetLoadBraOkForTest(0);
  EXPECT_EQ(GetLoadStgOkFlag(), 0);
  Step(0, 53);
  EXPECT_EQ(GetLoadStgOkFlag(), 0);
  EXPECT_EQ(GetLoadBraOkFlag(), 0);
}

TEST_F(Referee, AStageClearRecordsTheLevelJustLeft) {
  car_->trip = 123.0f;
  Step(0, 40, 0, 2.0f);
  Step(0, 41, 0, 4.0f);
  const float avg = 3.0f * 216.72f;
  EXPECT_NEAR(GetNowAveSpeed(), avg, 0.01f);
  DriveCycle(kFork0, 1);
  EXPECT_EQ(car_->place.stage, 1u);
  EXPECT_EQ(car_->trip, 0.0f);
  EXPECT_EQ(GetStageRecord(1), 1);
  EXPECT_EQ(GetStageClearFlag(0), 1);
  EXPECT_EQ(GetStageClearFlag(1), 0);
  EXPECT_EQ(GetStageRank(0), 0);
  EXPECT_EQ(GetStageRank(1), -1);
  EXPECT_EQ(GetNowLapTime(), 1);  // counted again from the clear
  EXPECT_GT(GetKeepAveSpeed(0), 0.0f);
  EXPECT_FLOAT_EQ(GetKeepAveSpeed(0), GetRecentAveSpeed());
}

TEST_F(Referee, TheTimerRunsOnlyInTheRaceAfterTheCountdown) {
  SetGameTimer(100);
  SetStartUpTimer(61);
  Step(0, 3);
  EXPECT_EQ(GetGameTimer(), 100);
  EXPECT_EQ(GetTotalTime(), 0);
  EXPECT_EQ(GetNowAveSpeed(), 0.0f);
  SetStartUpTimer(60);
  Step(0, 4);
  EXPECT_EQ(GetGameTimer(), 99);
  EnterMode(MODE_GIVEUP);
  Step(0, 5);
  EXPECT_EQ(GetGameTimer(), 99);
  EnterMode(MODE_GOAL);
  Step(0, 6);
  EXPECT_EQ(GetGameTimer(), 98);
  EXPECT_EQ(GetTotalTime(), 2);
  // The display pass counts through pauses too.
  for (int i = 0; i < 3; ++i) Observer_Disp(nullptr);
  EXPECT_EQ(GetNonStopTimer(), 3);
}

TEST_F(Referee, TimeUpAtZeroBooksThePlaceOnceAndTheTimerRunsOn) {
  SetGameTimer(2);
  Step(0, 300);
  EXPECT_EQ(GetTimeUpFlag(), 0);
  EXPECT_EQ(GetGameOverState(), 0);
  Step(0, 600);
  EXPECT_EQ(GetTimeUpFlag(), 1);
  EXPECT_EQ(GetGameOverState(), 2);
  uint16_t stage = 99;
  int32_t on_course = -1;
  float f = -1.0f;
  Get_timeover_place(&stage, &on_course, &f);
  EXPECT_EQ(stage, 0);
  EXPECT_EQ(on_course, 1);
  EXPECT_NEAR(f, 600.0f / float(GetMaxCsLen(0)), 1e-6f);
  Step(1, 20);
  EXPECT_EQ(GetGameTimer(), -1);
  Get_timeover_place(&stage, &on_course, &f);
  EXPECT_EQ(on_course, 1);  // still the first frame's
  EXPECT_NEAR(f, 600.0f / float(GetMaxCsLen(0)), 1e-6f);
  // Giving up sets -100: time is up at once.
  SetTimeUpFlag(0);
  SetGameOverState(0);
  SetGameTimer(-100);
  Step(1, 21);
  EXPECT_EQ(GetGameOverState(), 2);
}

TEST_F(Referee, TimeUpWinsOverAGoalInTheSameFrame) {
  struct Case {
    game_mode_t mode;
    OverState goal_alone, time_up, both;
  };
  for (const Case& c : {Case{1, 1, 2, 2}, Case{0, 1, 2, 2}, Case{3, 3, 5, 5}}) {
    SetGameMode(c.mode);
    Observer_Init(nullptr);
    car_->place.stage = 10;  // the last level
    SetGameTimer(1000);
    Step(0, 500);
    Step(1, 5);
    EXPECT_EQ(GetGoalFlag(), 1) << c.mode;
    EXPECT_EQ(GetGameOverState(), c.goal_alone) << c.mode;
    EXPECT_EQ(GetStageClearFlag(4), 1) << c.mode;
    // Time runs out on the last frame before the goal road; the goal follows while it is up.
    Observer_Init(nullptr);
    car_->place.stage = 10;
    SetGameTimer(1);
    Step(0, 500);
    EXPECT_EQ(GetGameOverState(), c.time_up) << c.mode;
    Step(1, 6);
    EXPECT_EQ(GetGoalFlag(), 1) << c.mode;
    EXPECT_EQ(GetTimeUpFlag(), 1) << c.mode;
    EXPECT_EQ(GetGameOverState(), c.both) << c.mode;
  }
}

TEST_F(Referee, AnExtensionAddsTheNewPlacesTimeLessTheRestartAddition) {
  SetGameTimer(1000);
  SetReStartAdditionGameTime(250);
  Step(0, 50);
  const int32_t before = GetGameTimer();
  car_->event_id = EV_CAR01;
  InitNaviPubScore();
  DriveCycle(kFork1, 2);
  // Three frames of the cycle before the clear, then the clear's frame with its tick.
  EXPECT_EQ(GetGameTimer(), before - 4 + GetExtendedTime(1, 2, asgGetDifficulty()) - 250);
  // The time bonus of a stage of 0 whole seconds: 60000 for the time and more for a clean stage.
  EXPECT_EQ(GetScorePopup(0).type, GB_TYPE_TIME);
  EXPECT_GE(GetScorePopup(0).points, 60010);
  EXPECT_EQ(GetScorePopup(0).points % 10, 0);
  DriveCycle(kFork0, 5);
  EXPECT_EQ(GetTimeExtendCount(), 2);
  const int32_t t = GetGameTimer();
  Step(0, 2);
  EXPECT_EQ(GetGameTimer(), t - 1);
}

TEST_F(Referee, RaceAndLapTimesStopAt359999AndTheAverageWithThem) {
  SetGameTimer(1 << 30);
  for (int i = 0; i < 359998; ++i) Step(0, 2, 0, 1.0f);
  EXPECT_EQ(GetTotalTime(), 359998);
  Step(0, 2, 0, 1.0f);
  Step(0, 2, 0, 1.0f);
  EXPECT_EQ(GetTotalTime(), 359999);
  EXPECT_EQ(GetNowLapTime(), 359999);
  const float avg = GetNowAveSpeed();
  Step(0, 2, 0, 50.0f);
  EXPECT_EQ(GetNowAveSpeed(), avg);
  EXPECT_EQ(GetTotalTime(), 359999);
}

TEST_F(Referee, LinkedTheOwnerGrantsLossTimeAndTheFlagFollowsItsByte) {
  testsupport::SetLinkedEntrantsForTest(2);
  Race().SetOwner(0);
  Race().Owner().game_timer = 50;  // as this cabinet's block came back
  SetGameTimer(50);
  Step(0, 3);
  EXPECT_EQ(GetGameTimer(), 49);
  EXPECT_EQ(GetLossTimeFlag(), 0);
  Race().Block(1).loss_time = 1;  // entrant 1 asks
  Step(0, 4);
  EXPECT_EQ(GetGameTimer(), 600);
  EXPECT_EQ(Race().Sent().loss_time, 1) << "the owner raises its byte";
  Race().Block(0).loss_time = 1;  // as its block comes back
  Step(0, 5);
  EXPECT_EQ(GetLossTimeFlag(), 1);
  Step(0, 6);
  EXPECT_EQ(GetGameTimer(), 599);  // granted no more

  // A cabinet that is not the owner takes the owner's timer and byte.
  Observer_Init(nullptr);
  Race().Block(1).loss_time = 0;
  Race().SetOwner(1);
  Race().Owner().game_timer = 700;
  Step(0, 6);
  EXPECT_EQ(GetGameTimer(), 700);
  EXPECT_EQ(GetLossTimeFlag(), 0);
  Race().Owner().loss_time = 1;
  Step(0, 7);
  EXPECT_EQ(GetLossTimeFlag(), 1);
  Race().Owner().game_timer = 0;
  Step(0, 8);
  EXPECT_EQ(GetTimeUpFlag(), 1);
}

TEST_F(Referee, LinkedExtensionsFollowTheOwnersCountWithItsStage) {
  testsupport::SetLinkedEntrantsForTest(2);
  Race().SetOwner(1);
  Race().Owner().game_timer = 5000;
  Step(0, 3);
  // The owner extends on place 2 while this cabinet is still on level 0.
  Race().Owner().max_time_extend = 1;
  Race().Owner().lead_stage = 2;
  Race().Owner().game_timer = 5000 + GetExtendedTime(1, 2, asgGetDifficulty());
  Step(0, 4);
  EXPECT_EQ(GetTimeExtendFlag(), 1);
  EXPECT_EQ(GetTimeExtendCount(), 1);
  // This cabinet's own clear now runs ahead of the owner's count: it waits.
  DriveCycle(kFork0, 1);
  EXPECT_EQ(GetStageClearFlag(), 1);
  EXPECT_EQ(GetTimeExtendFlag(), 0);
  EXPECT_EQ(GetTimeExtendCount(), 1);
  // Forks come from the owner's packed record; the own choice is kept apart.
  EXPECT_EQ(GetBranchRecord(0), 2);
  EXPECT_EQ(GetPackedBranchRecord() & 3u, 0u);
  Race().Owner().race_fork = 0x0AAAAAA9u;
  Step(0, 5);
  EXPECT_EQ(GetBranchRecord(0), 1);
}

TEST_F(Referee, RanksFromTheOwnerIndexOnlyTheirFourPlaces) {
  testsupport::SetLinkedEntrantsForTest(2);
  Race().SetOwner(1);
  Race().Owner().game_timer = 5000;
  EventOpen(EV_CAR01, 0);
  EventControl();
  ASSERT_EQ(CheckEventOpen(EV_CAR01), 2);
  struct Case {
    int32_t rank;
    EventID top;
  };
  for (const Case& c : {Case{1, 401}, Case{4, 401}, Case{255, 401}, Case{-1, 401}, Case{0, 9}}) {
    Race().matching().rank[0] = uint8_t(c.rank);
    Step(0, 3);
    EXPECT_EQ(GetTopPlCarEventID(), c.top) << c.rank;
  }
  EventCloseImmediate(EV_CAR01);
}

TEST_F(Referee, AnOwnersStageOutsideThePyramidExtendsWithTheOwnStage) {
  testsupport::SetLinkedEntrantsForTest(2);
  Race().SetOwner(1);
  Race().Owner().game_timer = 5000;
  car_->place.stage = 3;
  Race().Owner().max_time_extend = 1;
  Race().Owner().lead_stage = 20;
  car_->event_id = EV_CAR01;
  InitNaviPubScore();
  Step(0, 3);
  EXPECT_EQ(GetTimeExtendCount(), 1);
  // The extension books its time bonus.
  EXPECT_EQ(GetScorePopup(0).type, GB_TYPE_TIME);
  // The linked timer is the owner's; the extension's sum is what this cabinet computed.
  Race().SetOwner(0);
  Race().Owner().game_timer = 1000;
  Race().Owner().max_time_extend = 1;  // as the owner's own block came back
  Race().Owner().lead_stage = 20;
  Observer_Init(nullptr);
  car_->place.stage = 3;
  SetGameTimer(1000);
  Step(0, 4);
  EXPECT_EQ(GetGameTimer(), 1000 - 1 + GetExtendedTime(1, 3, asgGetDifficulty()));
}

TEST_F(Referee, SectorsAreTimedWithTheirSubFrameCorrection) {
  SetGameTimer(1 << 20);
  int32_t level = 0, sector = 0;
  Step(0, 10);
  GetLatestSectorIndex(&level, &sector);
  EXPECT_EQ(level, -1);
  EXPECT_EQ(sector, 3);
  for (int32_t l = 0; l < 15; ++l) {
    for (int32_t s = 0; s < 4; ++s) EXPECT_EQ(GetSectorTime(l, s), -1);
  }
  for (int i = 0; i < 98; ++i) Step(0, 11);
  // Unique stage 0: sector 1 from course length 215 (z = -860). One unit before the line, then
  // three past it: the line was crossed three quarters of a frame ago.
  PutAt(0, 214, 0, 1.0f, -859.0f);
  Observer_Ctrl(nullptr);
  EXPECT_EQ(GetRecordSectorTimeFlag(), 0);
  const int32_t total = GetTotalTime();
  PutAt(0, 215, 0, 1.0f, -863.0f);
  Observer_Ctrl(nullptr);
  EXPECT_EQ(GetSectorTime(0, 0), ObserverFrameToMs(total + 1, -0.75f));
  EXPECT_EQ(GetSectorTimeGC(0, 0), ObserverFrameToMs(total + 1, -0.75f));
  EXPECT_EQ(GetRecordSectorTimeFlag(), 1);
  EXPECT_EQ(GetSetSectorTimer(), 300);
  EXPECT_EQ(GetRecentSectorTime(), GetSectorTime(0, 0));
  GetLatestSectorIndex(&level, &sector);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(sector, 0);
  // Taken once.
  PutAt(0, 216, 0, 1.0f, -866.0f);
  Observer_Ctrl(nullptr);
  EXPECT_EQ(GetRecordSectorTimeFlag(), 0);
  EXPECT_EQ(GetSetSectorTimer(), 299);
  EXPECT_EQ(GetSectorTime(0, 0), ObserverFrameToMs(total + 1, -0.75f));

  // A crossing far ahead of the old place is limited to two frames back.
  PutAt(0, 467, 0, 1.0f, -1871.9f);
  Observer_Ctrl(nullptr);
  const int32_t t2 = GetTotalTime();
  PutAt(0, 468, 0, 1.0f, -1872.0f - 3.5f);
  car_->old_pos[2] = -1872.0f + 0.1f;
  Observer_Ctrl(nullptr);
  const float k = 3.5f / (-0.1f - 3.5f);
  EXPECT_EQ(GetSectorTime(0, 1), ObserverFrameToMs(t2 + 1, k));
  PutAt(1, 3, 0, 1.0f, -2000.0f);
  car_->old_pos[2] = car_->pos[2];
  Observer_Ctrl(nullptr);
  EXPECT_NE(GetSectorTime(0, 2), -1);
  EXPECT_EQ(GetRecordLapTimeFlag(), 0);  // the branch road closes level 0's lap
}

TEST_F(Referee, LapTimesAddUpToTheSectorTimesAtTheirEndsAndTheGoalIsLevelFoursSectorTwo) {
  SetGameTimer(1 << 20);
  const int32_t route[5] = {0, 1, 3, 6, 10};
  for (int32_t level = 0; level < 5; ++level) {
    for (int i = 0; i < 20; ++i) Step(0, int16_t(10 + i));
    for (int16_t c : {int16_t(300), int16_t(500)}) {
      for (int i = 0; i < 20; ++i) Step(0, c);
    }
    if (level == 4) {
      EXPECT_EQ(GetGoalTime(), 0);
      EXPECT_EQ(GetGoalTimeFlag(), 0);
      Step(1, 2);
      EXPECT_EQ(GetGoalFlag(), 1);
      EXPECT_EQ(GetRecordLapTimeFlag(), 1);
      EXPECT_EQ(GetGoalTimeFlag(), 1);
      break;
    }
    Step(0, 520, kLoadPoint);
    Step(1, 5, kFork0);
    for (int i = 0; i < 20; ++i) Step(1, 6);
    Step(1, 20, kLoadPoint);
    entries_[1].place = uint32_t(route[level + 1]);
    SetAreaStageEntriesForTest(&entries_[1], nullptr);
    Step(0, 1, kStageLine);
    EXPECT_EQ(GetRecordLapTimeFlag(), 1) << level;
    EXPECT_EQ(GetRecentLapTime(), GetKeepLapTime(level)) << level;
  }
  int32_t sum = 0;
  for (int32_t level = 0; level < 5; ++level) {
    sum += GetKeepLapTime(level);
    EXPECT_EQ(sum, GetSectorTime(level, level == 4 ? 2 : 3)) << level;
  }
  EXPECT_EQ(GetKeepLapTime(0), GetSectorTime(0, 3));
  EXPECT_EQ(GetGoalTime(), GetSectorTime(4, 2));
  EXPECT_EQ(GetSectorTime(4, 3), -1);
  EXPECT_EQ(ConvertBranchRecord2RouteNum(), 0);
  for (int32_t level = 0; level < 5; ++level) EXPECT_EQ(GetStageRecord(level), route[level]);
}

TEST_F(Referee, ADivisorOfZeroOrANumberThatIsNoneGivesNoCorrection) {
  SetGameTimer(1 << 20);
  for (int i = 0; i < 10; ++i) Step(0, 100);
  struct Case {
    const char* what;
    float old_z, new_z;
    int32_t level, sector;
  };
  // The old place's front edge and the new place's back edge are the same line: equal distances
  // make the divisor 0; an infinite position makes the quotient no number.
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {{"no move across the line", -860.0f, -860.0f, 0, 0},
                        {"position not finite", -859.0f, -inf, 0, 1}};
  for (const Case& c : cases) {
    const int16_t from = c.sector == 0 ? 214 : 467;
    PutAt(0, from, 0, 1.0f, c.old_z + (c.sector == 0 ? 0.0f : -1012.0f));
    Observer_Ctrl(nullptr);
    const int32_t total = GetTotalTime();
    PutAt(0, int16_t(from + 1), 0, 1.0f, c.new_z + (c.sector == 0 ? 0.0f : -1012.0f));
    Observer_Ctrl(nullptr);
    EXPECT_EQ(GetSectorTime(c.level, c.sector), ObserverFrameToMs(total + 1, 0.0f)) << c.what;
  }
}

TEST_F(Referee, OutOfRangeLevelsAnswerNone) {
  for (int32_t level : {-1, 15, 100}) {
    EXPECT_EQ(GetStageRecord(level), -1) << level;
    EXPECT_EQ(GetKeepLapTime(level), 0) << level;
    EXPECT_EQ(GetKeepAveSpeed(level), 0.0f) << level;
    EXPECT_EQ(GetSectorTime(level, 0), -1) << level;
    EXPECT_EQ(GetSectorTimeGC(level, 0), -1) << level;
    EXPECT_EQ(GetStageClearFlag(level), 0) << level;
    EXPECT_EQ(GetStageRank(level), -1) << level;
  }
  for (int32_t sector : {-1, 4}) EXPECT_EQ(GetSectorTime(0, sector), -1) << sector;
  EXPECT_EQ(GetBranchRecord(14), 2);
  EXPECT_EQ(GetNowStageNum(401), 0);
  EXPECT_EQ(GetNowCourseLength(3), 0);
}

TEST_F(Referee, AStagePlaceTheStreamerCannotHaveLoadedIsNotStored) {
  Step(0, 50);
  DriveCycle(kFork0, 15);
  EXPECT_EQ(GetStageClearFlag(), 1);
  EXPECT_EQ(car_->place.stage, 0u);
  for (int32_t l = 1; l < 15; ++l) EXPECT_EQ(GetStageRecord(l), -1) << l;
}

TEST_F(Referee, TimeUpWithNoRoadLoadedCoversNothing) {
  FreeCollision(0);
  ASSERT_EQ(GetMaxCsLen(0), 0);
  SetGameTimer(1);
  Step(0, 40);
  ASSERT_EQ(GetTimeUpFlag(), 1);
  float f = -1.0f;
  Get_timeover_place(nullptr, nullptr, &f);
  EXPECT_EQ(f, 0.0f);
}

TEST_F(Referee, AUniqueStageWithoutSectorLengthsCountsItsRoadAsSectorZero) {
  const int32_t unique[15] = {31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31};
  SetStageUniqueForTest(unique, 15);
  testing::internal::CaptureStdout();
  for (int16_t c : {int16_t(10), int16_t(300), int16_t(600)}) Step(0, c);
  const std::string out = testing::internal::GetCapturedStdout();
  for (int32_t s = 0; s < 4; ++s) EXPECT_EQ(GetSectorTime(0, s), -1) << s;
  EXPECT_EQ(out, "Observer: unique stage 31 has no sector lengths; its road is sector 0\n");
}

}  // namespace
