// The race characters over scripted car states: the driver's motions from the steering, the door
// rest, crashes and spins, requests, branch renditions, time up, goal and time extends; the attract
// driver; the flag man's visibility, motion cycle and run-away; and bad values from data and link
// play. The sample tree's skeletons and motion files are loaded as the race loader leaves them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "car/car_coli.h"
#include "chara/chara.h"
#include "chara/cloth.h"
#include "chara/rob_motion.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "course/course.h"
#include "course/testing.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/dx_matrix.h"
#include "tests/chara/chara_fixture.h"
#include "tests/chara/rob_fixture.h"
#include "testsupport/game_reset.h"
#include "testsupport/link_race.h"
#include "traffic/traffic.h"

using namespace testsupport;
using namespace charatest;

namespace {

// Steps the driver in slot 0 and the flag man in slot 2 by calling their control functions
// directly, over a car struct the tests write by hand. The fixture loads the figure tables and
// motion files and swaps one behaviour row for empty callbacks, so that an event can count as open
// while doing nothing. A test sets car, timer, mode and referee flags, starts the character,
// changes an input, steps some frames, then reads the work and the motion player. These are
// globals, so TearDown puts them back for the next test.
constexpr int kNoOpBehaviour = 48;  // the referee's row, replaced by empty callbacks
constexpr int32_t kTimeAttack = 0, kMainMode = 1, kHeartMode = 2, kVersus = 3;

void Nothing(void*) {}

class RaceCharaTest : public CharaFiles {
 protected:
  void SetUp() override {
    CharaFiles::SetUp();
    mxInitMatrix();
    // The figure files and the motion table have to be on disk before LoadFigureTables reads them.
    WriteFigureFiles(dir_, {3, 4, 11, 12});
    Write("media/motdata_table.bin", SampleMotionTable());
    ASSERT_TRUE(LoadFigureTables());
    // The upper half of a motion id is its file number: 0x60046 lies in file 6, 0x200019 in file
    // 32, 0x210005 in file 33, 0x170002 in file 23. These six files cover the ids the tests
    // expect.
    for (int f : {4, 6, 23, 32, 33, 35}) Place(f);
    InitEventControl();
    // The call hands back the row it replaces, and TearDown puts that row in again.
    saved_row_ = SetEvFuncTableForTest(kNoOpBehaviour, EVFUNC_TBL{nullptr, Nothing, nullptr, nullptr, nullptr});
    saved_ver_ = GetGameVer();
    saved_mode_ = GetGameMode();
    saved_link_ = px2_config.LinkId;
    // Version, mode and link id are read above, before this reset, so that TearDown restores what
    // the test found.
    testsupport::ResetGameForTest();
    // Timer 0 means the countdown is over. StartDriver relies on it to reach the wheel in one
    // step.
    SetStartUpTimer(0);
    SetGameMode(kMainMode);
    ResetReferee();
    // Clearing the whole struct also zeroes its matrices, so the unit matrices must be written
    // after it and not before.
    std::memset(static_cast<void*>(&car()), 0, sizeof(tagEVWORK_CAR));
    mxGetUnitMatrix(&car().disp_matrix);
    mxGetUnitMatrix(&car().vibrate_matrix);
    car().kind = 0;
    SetBodyMode(1);
  }
  void TearDown() override {
    // A bound player reads motion data in place, so the slots are unbound before the pointers are
    // cleared and before files_ frees the blocks.
    for (int i = 0; i < kRobWorks; ++i) Rob_Dest(&evwork_rob[i]);
    flagman_cloth_dest();
    InitEventControl();
    SetEvFuncTableForTest(kNoOpBehaviour, saved_row_);
    for (int f : placed_) {
      mot_data[f] = nullptr;
      mot_data_size[f] = 0;
    }
    SetStageUniqueForTest(nullptr, 0);
    SetAreaBranchRenditionForTest(-1);
    ResetReferee();
    std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
    SetGameVer(saved_ver_);
    SetGameMode(saved_mode_);
    px2_config.LinkId = saved_link_;
    testsupport::ResetGameForTest();
    FreeObjectDataBase();
    CharaFiles::TearDown();
  }
  // Returns the ending flags to a race with nothing decided. Tests that loop over modes call it
  // between cases, because a flag left set would already be seen by the control step inside
  // StartDriver.
  static void ResetReferee() {
    SetGoalFlag(0);
    SetTimeUpFlag(0);
    SetGameOverState(0);
    SetTimeExtendFlag(0);
    SetRecentLapTimeForTest(0);
    SetBranchRecordForTest(2);
  }
  // The sample tree's motion file `file` as the loader leaves it.
  void Place(int file) {
    // files_ owns the block and mot_data only points into it. Growing the vector moves the
    // unique_ptrs but not the blocks, so pointers stored earlier stay good.
    files_.push_back(std::make_unique<ExactBlock>(SampleMotionFileBytes(file)));
    mot_data[file] = files_.back()->chars();
    mot_data_size[file] = uint32_t(files_.back()->size);
    placed_.push_back(file);
  }
  // Makes a placed file look as if it had not been loaded. The block stays in files_ and the
  // number in placed_, so TearDown just clears the same entries a second time.
  void Unload(int file) {
    mot_data[file] = nullptr;
    mot_data_size[file] = 0;
  }
  static tagEVWORK_CAR& car() { return evwork_car[0]; }
  // Replaces the body mode bits and leaves the car's other condition flags alone. The mode is not
  // masked, so a value too large for the field would spill into its neighbours.
  static void SetBodyMode(uint32_t mode) {
    SetCarCondFlag(&car(), (GetCarCondFlag(&car()) & ~kCarBodyModeMask) | (mode << kCarBodyModeShift));
  }
  // Opens an event with the empty callbacks and runs one control pass, so that it is open before a
  // character is stepped. The driver does not react to the time up flag while EV_OBSERVER is
  // closed.
  static void Open(EventID ev) {
    EventOpen(ev, kNoOpBehaviour);
    EventControl();
  }

  tagEvWorkRobot* driver() { return &evwork_rob[0]; }
  RobMotion& dm() { return rob_motion[0]; }
  // The model goes into the car before the set-up, since the driver's motion list depends on it.
  // With a timer of 200 the single step would leave him waiting, so tests that use this keep the
  // timer at 0.
  void StartDriver(int model) {
    car().kind = int8_t(model);
    RobDriver_Init(driver());
    RobDriver_Ctrl(driver());  // waiting for the start becomes the wheel
  }
  void Drive(int frames) {
    for (int i = 0; i < frames; ++i) RobDriver_Ctrl(driver());
  }
  // Frames until the driver's state is `state`; false after `limit`.
  bool DriveUntil(uint32_t state, int limit = 400) {
    // The state is looked at before each step, so a state already reached costs no frame, and once
    // more after the loop, so one reached on the last step still counts.
    for (int i = 0; i < limit; ++i) {
      if (driver_work.state == state) return true;
      RobDriver_Ctrl(driver());
    }
    return driver_work.state == state;
  }

  // A character's work and its motion player share one index. As event 370 is slot 8, slot 2 is
  // event 364.
  tagEvWorkRobot* flagman() { return &evwork_rob[2]; }
  RobMotion& fm() { return rob_motion[2]; }
  void Camera(const _D3DVECTOR3& eye, const _D3DVECTOR3& look) {
    evwork_camera.eye[0] = eye.x, evwork_camera.eye[1] = eye.y, evwork_camera.eye[2] = eye.z;
    evwork_camera.look[0] = look.x, evwork_camera.look[1] = look.y, evwork_camera.look[2] = look.z;
  }
  // The camera 10 units behind the start place looking at it.
  void CameraOnFlagMan() { Camera({4.5f, 1.5f, -11.0f}, {4.5f, 1.0f, -21.0f}); }
  // The version has to be set first, because the set-up picks his place, character set and motion
  // list from it. The timer is left to the caller.
  void StartFlagMan(game_ver_t ver) {
    SetGameVer(ver);
    RobFlagMan_Init(flagman());
  }
  void Wave(int frames) {
    for (int i = 0; i < frames; ++i) RobFlagMan_Ctrl(flagman());
  }
  // The player's car at `pos`, facing -z turned by `yaw` (radians about y).
  void PlaceCar(const _D3DVECTOR3& pos, float yaw) {
    // Push and pop leave the caller's current matrix as it was. The position is stored in the
    // matrix and again in pos, so that the two agree whichever one is read.
    mxPushUnitMatrix();
    mxTranslate(pos.x, pos.y, pos.z);
    mxRotateY(yaw);
    mxGetMatrix(&car().disp_matrix);
    mxPopMatrix();
    car().pos[0] = pos.x, car().pos[1] = pos.y, car().pos[2] = pos.z;
  }

  // Owns the blocks that mot_data points into, so they have to live until TearDown has cleared
  // those pointers.
  std::vector<std::unique_ptr<ExactBlock>> files_;
  std::vector<int> placed_;
  EVFUNC_TBL saved_row_{};
  game_ver_t saved_ver_ = 0;
  game_mode_t saved_mode_ = 1;
  uint8_t saved_link_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The driver
// ---------------------------------------------------------------------------------------------

TEST_F(RaceCharaTest, WheelMotionFrameFollowsTheSteering) {
  // The expected frames fit (steering + 32767) / 65535 * 168: steering 0 gives 83.9987, and 16384
  // gives about 125.999, inside the 0.01 tolerance. The value -32768 lies one beyond the symmetric
  // range and must still end at frame 0.
  struct Case {
    int32_t steering;
    float frame;
  } cases[] = {{0, 83.9987f}, {-32767, 0.0f}, {32767, 168.0f}, {-32768, 0.0f}, {16384, 126.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steering);
    // Set before the start, so the first frame at the wheel already has to show the steering,
    // without a run-in.
    car().steer_disp = int16_t(c.steering);
    StartDriver(0);
    EXPECT_EQ(driver_work.state, kDriverWheel);
    EXPECT_EQ(dm().GetMotNum(), 0x60046u);
    EXPECT_NEAR(dm().frame, c.frame, 0.01f);
    Drive(30);
    EXPECT_NEAR(dm().frame, c.frame, 0.01f) << "held while the wheel is";
  }
}

TEST_F(RaceCharaTest, WaitsForTheCountdownBeforeTakingTheWheel) {
  // At 200 he is still held back and at 119 he is let go, so he takes the wheel before the
  // countdown has reached 0. The test only places the limit somewhere between the two.
  SetStartUpTimer(200);
  car().kind = 0;
  RobDriver_Init(driver());
  Drive(5);
  EXPECT_EQ(driver_work.state, kDriverWaitStart);
  SetStartUpTimer(119);
  Drive(1);
  EXPECT_EQ(driver_work.state, kDriverWheel);
}

TEST_F(RaceCharaTest, CentredWheelRestsTheArmOnTheDoorAndTakesItBack) {
  StartDriver(0);
  // The steering is still 0 from SetUp, so these frames count as centred. After 121 he keeps the
  // wheel, and step 122 starts the arm towards the door.
  Drive(121);
  EXPECT_EQ(driver_work.state, kDriverWheel) << "121 centre frames counted";
  Drive(1);
  EXPECT_EQ(driver_work.state, kDriverToDoor);
  EXPECT_EQ(dm().GetMotNum(), 0x6000Du);
  ASSERT_TRUE(DriveUntil(kDriverDoorRest));
  EXPECT_EQ(dm().GetMotNum(), 0x60007u);
  // Door-rest steering follows the wheel.
  car().steer_disp = 32767;
  Drive(15);
  EXPECT_NEAR(dm().frame, 168.0f, 0.01f);
  // Back at centre, a single step has to bring the frame from 168 to 84.
  car().steer_disp = 0;
  Drive(1);
  EXPECT_NEAR(dm().frame, 84.0f, 0.01f);
  // The rest is limited: with the wheel held at centre he must take the arm back by himself within
  // 130 steps.
  ASSERT_TRUE(DriveUntil(kDriverArmBack, 130));
  EXPECT_EQ(dm().GetMotNum(), 0x60072u);
  ASSERT_TRUE(DriveUntil(kDriverWheel));
  EXPECT_EQ(dm().GetMotNum(), 0x60046u);
}

TEST_F(RaceCharaTest, RoofModelsNeverRestTheArmOnTheDoor) {
  // 400 steps go far beyond the 122 after which model 0 starts for the door, so a roofed model
  // that did the same would be caught.
  for (int model : {2, 3, 5, 8, 9}) {
    SCOPED_TRACE(model);
    StartDriver(model);
    Drive(400);
    EXPECT_EQ(driver_work.state, kDriverWheel);
    EXPECT_EQ(dm().GetMotNum(), uint32_t(driver_handle_mot_list[model]));
  }
}

TEST_F(RaceCharaTest, CrashesAndSpinsPickTheirListByModeAndRoof) {
  // Kind 2 gives a spin, kinds 4 and 15 a crash, and mode and roof then pick the motion. 0x6005A
  // is both the main mode spin and the roofed time attack crash, so the state is checked as well
  // as the motion.
  struct Case {
    int32_t mode, kind, model;
    uint32_t state, motion;
  } cases[] = {
      {kHeartMode, 4, 0, kDriverCrash, 0x230002}, {kHeartMode, 4, 2, kDriverCrash, 0x60011},
      {kMainMode, 4, 0, kDriverCrash, 0x60013},   {kMainMode, 2, 0, kDriverSpin, 0x6005A},
      {kHeartMode, 2, 0, kDriverSpin, 0x60035},   {kMainMode, 2, 2, kDriverSpin, 0x6005A},
      {kTimeAttack, 4, 2, kDriverCrash, 0x6005A}, {kMainMode, 15, 0, kDriverCrash, 0x60013},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " kind " << c.kind << " model " << c.model);
    SetGameMode(c.mode);
    StartDriver(c.model);
    // Set after StartDriver, so that the crash takes him from the wheel and not from his waiting
    // state.
    car().crash_left = 40.0f;
    car().crash_flags = uint16_t(c.kind << kCrushKindShift);
    Drive(1);
    EXPECT_EQ(driver_work.state, c.state);
    EXPECT_EQ(dm().GetMotNum(), c.motion);
    // With nothing left of the crash he returns to the wheel. How long that takes varies with the
    // motion, so the test waits for the state and does not count frames.
    car().crash_left = 0.0f;
    ASSERT_TRUE(DriveUntil(kDriverWheel));
    EXPECT_EQ(dm().GetMotNum(), uint32_t(driver_handle_mot_list[c.model]));
  }
}

TEST_F(RaceCharaTest, RequestedMotionBlendsInAndReportsItsEnd) {
  StartDriver(0);
  // req_mot goes through three stages: the motion id when it is asked for, -2 once the player has
  // taken it, and -1 when it has ended. This motion ends somewhere between 41 and 101 steps after
  // the request.
  SetRobMotion(0, 0x60057);
  Drive(1);
  EXPECT_EQ(dm().GetMotNum(), 0x60057u);
  EXPECT_EQ(driver()->req_mot, -2);
  EXPECT_TRUE(dm().flag & kRobMotBlending);
  EXPECT_FLOAT_EQ(dm().connect_length, 20.0f);
  Drive(40);
  EXPECT_EQ(driver()->req_mot, -2) << "still playing";
  EXPECT_EQ(dm().GetMotNum(), 0x60057u);
  Drive(60);
  EXPECT_EQ(driver()->req_mot, -1);
  EXPECT_EQ(dm().GetMotNum(), 0x60046u) << "back at the wheel";
}

TEST_F(RaceCharaTest, BranchRenditionPlaysUntilTheCarLeavesTheBranch) {
  // Mode matters as well as type: type 3 plays 0x200004 in the main mode but 0x200019 in time
  // attack. Type 4 plays nothing for the roofed model 2, and types 0, 14 and 99 play nothing for
  // model 0.
  struct Case {
    int32_t mode, type, model;
    int32_t motion;  // -1 none
  } cases[] = {
      {kMainMode, 4, 0, 0x200019}, {kMainMode, 3, 0, 0x200004}, {kMainMode, 0, 0, -1},
      {kMainMode, 4, 2, -1},       {kTimeAttack, 3, 0, 0x200019}, {kMainMode, 14, 0, -1},
      {kMainMode, 99, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " model " << c.model);
    SetGameMode(c.mode);
    // He starts on the main road, so the step in StartDriver cannot begin a rendition left over
    // from the previous case.
    car().place.road = car().old_place.road = 0;
    StartDriver(c.model);
    car().place.road = car().old_place.road = 1;
    SetAreaBranchRenditionForTest(c.type);
    Drive(1);
    if (c.motion < 0) {
      EXPECT_EQ(driver_work.state, kDriverWheel);
      EXPECT_EQ(dm().GetMotNum(), uint32_t(driver_handle_mot_list[c.model]));
      continue;
    }
    EXPECT_EQ(driver_work.state, kDriverRendition);
    EXPECT_EQ(dm().GetMotNum(), uint32_t(c.motion));
    Drive(5);
    // Only the current place leaves the branch while old_place still says road 1. One step must
    // cut the rendition short and return him to the wheel.
    car().place.road = 0;
    Drive(1);
    EXPECT_EQ(driver_work.state, kDriverWheel);
    EXPECT_EQ(dm().GetMotNum(), 0x60046u);
  }
}

TEST_F(RaceCharaTest, TimeUpInVersusByRankAndLinkId) {
  // Rank, link id and roof all count: rank 2 gives 0x6001F with link id 2 but 0x60044 with link id
  // 1, and rank 0 with link id 2 differs between models 0 and 2. Ranks 9 and 255 stand for values
  // no table holds and must still give a motion.
  struct Case {
    int32_t rank, link, model;
    uint32_t motion;
  } cases[] = {
      {2, 2, 0, 0x6001F}, {2, 1, 0, 0x60044}, {0, 2, 0, 0x6004F}, {0, 2, 2, 0x60021},
      {3, 4, 0, 0x60000}, {1, 3, 2, 0x60050}, {255, 2, 0, 0x6003C}, {9, 1, 0, 0x60000},
  };
  SetGameMode(kVersus);
  Open(EV_OBSERVER);
  // Lives for the whole loop, since each case writes its rank into the matching data that this
  // object hands out.
  testsupport::LinkRaceScript race(4, 0, {0, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rank " << c.rank << " link " << c.link);
    race.matching().rank[0] = uint8_t(c.rank);
    px2_config.LinkId = uint8_t(c.link);
    // Cleared before StartDriver, whose own step would otherwise see the flag and skip the wheel.
    SetTimeUpFlag(0);
    StartDriver(c.model);
    SetTimeUpFlag(1);
    Drive(1);
    EXPECT_EQ(driver_work.state, kDriverTimeUp);
    EXPECT_EQ(dm().GetMotNum(), c.motion);
    EXPECT_EQ(dm().loop, kRobLoopForever);
  }
}

TEST_F(RaceCharaTest, TimeUpOrGameOverByMode) {
  // Time attack gets here through the game over state instead of the time up flag, yet ends in the
  // same driver state.
  struct Case {
    int32_t mode;
    bool game_over;
    uint32_t motion;
  } cases[] = {{kMainMode, false, 0x60000}, {kHeartMode, false, 0x6003C}, {kTimeAttack, true, 0x60044}};
  Open(EV_OBSERVER);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SetGameMode(c.mode);
    ResetReferee();
    StartDriver(0);
    if (c.game_over) {
      SetGameOverState(4);
    } else {
      SetTimeUpFlag(1);
    }
    Drive(1);
    EXPECT_EQ(driver_work.state, kDriverTimeUp);
    EXPECT_EQ(dm().GetMotNum(), c.motion);
    // Final: a crash changes nothing.
    car().crash_left = 30.0f;
    Drive(5);
    car().crash_left = 0.0f;
    EXPECT_EQ(driver_work.state, kDriverTimeUp);
  }
}

TEST_F(RaceCharaTest, WithoutTheRefereeTimeUpIsNotSeen) {
  // EV_OBSERVER is not opened here, so the flag is set but nobody is there to vouch for it, and he
  // stays at the wheel.
  StartDriver(0);
  SetTimeUpFlag(1);
  Drive(3);
  EXPECT_EQ(driver_work.state, kDriverWheel);
}

TEST_F(RaceCharaTest, GoalOnStage27LoopsBothPartsThenHolds) {
  // All 15 entries name stage 27, so the lookup gives 27 whichever of them the car's place
  // selects.
  const std::vector<int32_t> unique(15, 27);
  SetStageUniqueForTest(unique.data(), int32_t(unique.size()));
  Open(EV_OBSERVER);
  StartDriver(0);
  SetGoalFlag(1);
  Drive(1);
  EXPECT_EQ(driver_work.state, kDriverGoal);
  EXPECT_EQ(dm().GetMotNum(), 0x60057u);
  // Counted from the goal, the checks fall on steps 236, 246, 596 and 616. The first loop ends at
  // about 240 and both together at about 240 + 360 = 600, so each change lies between two checks.
  Drive(235);
  EXPECT_EQ(dm().GetMotNum(), 0x60057u) << "the first part's loop runs 240 frames";
  Drive(10);
  EXPECT_EQ(dm().GetMotNum(), 0x200016u);
  Drive(350);
  EXPECT_EQ(dm().GetMotNum(), 0x200016u) << "the second part's loop runs 360 frames";
  Drive(20);
  EXPECT_EQ(driver_work.goal_step, 8u);
  Drive(100);
  EXPECT_EQ(dm().GetMotNum(), 0x200016u) << "and holds";
  EXPECT_EQ(driver_work.state, kDriverGoal);
}

TEST_F(RaceCharaTest, GoalPairByStage) {
  // Stages 26 and 27 start with the same motion, while on stage 3 the model decides. The row with
  // model 3 has to stay last, because the checks after the loop go on with the driver it leaves
  // behind.
  struct Case {
    int32_t unique, model;
    uint32_t first;
  } cases[] = {{27, 0, 0x60057}, {26, 0, 0x60057}, {3, 5, 0x6001C}, {3, 3, 0x200015}};
  Open(EV_OBSERVER);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "stage " << c.unique << " model " << c.model);
    const std::vector<int32_t> unique(15, c.unique);
    SetStageUniqueForTest(unique.data(), int32_t(unique.size()));
    // Cleared before the next driver starts, so that the goal reaches him at the wheel as a new
    // event.
    SetGoalFlag(0);
    StartDriver(c.model);
    SetGoalFlag(1);
    Drive(1);
    EXPECT_EQ(dm().GetMotNum(), c.first);
  }
  // Model 3 has no first part: its wheel motion plays out, then the second part begins.
  EXPECT_EQ(driver_work.goal->part[0], nullptr);
  // The second part's opening motion 0x200014 may come and go at any of these steps, so each one
  // is looked at. Its loop motion must be the one playing at the end.
  bool first_seen = false;
  for (int i = 0; i < 250; ++i) {
    Drive(1);
    first_seen = first_seen || dm().GetMotNum() == 0x200014u;
  }
  EXPECT_TRUE(first_seen);
  EXPECT_EQ(dm().GetMotNum(), 0x200001u) << "then its loop";
}

TEST_F(RaceCharaTest, TimeExtendBelowTheGhostLapPlaysANewRecord) {
  SetGameMode(kTimeAttack);
  // Level 1 entered from level 0 (place 0), whose stored ghost lapped in 50 s.
  ghost_car_rec_data[0].stage = 0;
  // The magic marks the entry as a stored ghost. TearDown clears the whole array, so later tests
  // find none.
  std::memcpy(ghost_car_play_data[0][0].magic, "QHOT", 4);
  ghost_car_play_data[0][0].sector_time[3] = 50000;
  // A record has to be strictly faster: 49999 beats the stored 50000, and an equal time does not.
  struct Case {
    int32_t lap;
    bool record;
  } cases[] = {{49999, true}, {50000, false}, {60000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lap);
    SetTimeExtendFlag(0);
    car().place.stage = 0;
    StartDriver(0);
    car().place.stage = 1;
    SetRecentLapTimeForTest(c.lap);
    SetTimeExtendFlag(1);
    Drive(1);
    if (c.record) {
      EXPECT_EQ(driver_work.state, kDriverNewRecord);
      // Either of two motions is accepted, because the test does not control which one is chosen.
      EXPECT_TRUE(dm().GetMotNum() == 0x20000Au || dm().GetMotNum() == 0x20000Du) << std::hex << dm().GetMotNum();
    } else {
      EXPECT_EQ(driver_work.state, kDriverWheel);
      EXPECT_EQ(dm().GetMotNum(), 0x60046u);
    }
  }
}

TEST_F(RaceCharaTest, AttractDriverFollowsTheWheelWithItsOwnList) {
  // The mode has to change before the set-up, which then gives him set 12 and a motion from file 4
  // in place of the race list in file 6.
  EnterMode(MODE_ADVERTISE);
  car().kind = 1;
  RobDriver_Init(driver());
  EXPECT_EQ(driver()->chara, 12);
  EXPECT_EQ(dm().GetMotNum(), 0x40001u);
  car().steer_disp = -32767;
  for (int i = 0; i < 3; ++i) RobPasDriver_Ctrl(driver());
  EXPECT_EQ(driver_work.state, kDriverWheel);
  EXPECT_NEAR(dm().frame, 0.0f, 0.01f);
  car().steer_disp = 32767;
  RobPasDriver_Ctrl(driver());
  EXPECT_NEAR(dm().frame, 168.0f, 0.01f);
  // The fixture keeps no copy of this mode, so the test switches back itself.
  EnterMode(MODE_GAME);
}

TEST_F(RaceCharaTest, DrawnOnlyWhileTheCarShowsItsExterior) {
  StartDriver(0);
  // A character set with no file: a draw that is tried says so (once), and needs no GL.
  driver()->chara = 47;
  // The silent modes come first because the message appears once per set. Had mode 1 drawn
  // already, the message would be used up and these checks would pass whatever happened.
  for (uint32_t mode : {0u, 2u, 3u}) {
    SetBodyMode(mode);
    EXPECT_EQ(Printed([&] { RobDriver_Disp(driver()); }), "") << "body mode " << mode;
  }
  SetBodyMode(1);
  EXPECT_NE(Printed([&] { RobDriver_Disp(driver()); }).find("character set 47 has no usable character file"),
            std::string::npos)
      << "the exterior body draws the driver";
}

// ---------------------------------------------------------------------------------------------
// Bad values from data and link play
// ---------------------------------------------------------------------------------------------

TEST_F(RaceCharaTest, CarModelOutsideTheTableTakesModelZerosEntries) {
  // Both lookups must fall back to model 0: the wheel motion 0x60046, and the roof test, which
  // lets him go to the door after the usual 122 centred frames.
  StartDriver(12);
  EXPECT_EQ(dm().GetMotNum(), 0x60046u);
  Drive(122);
  EXPECT_EQ(driver_work.state, kDriverToDoor);
  EXPECT_EQ(dm().GetMotNum(), 0x6000Du);
}

TEST_F(RaceCharaTest, UnloadedRenditionMotionLeavesTheDriverAtTheWheel) {
  Unload(32);
  car().place.road = car().old_place.road = 0;
  StartDriver(0);
  car().place.road = car().old_place.road = 1;
  SetAreaBranchRenditionForTest(4);
  // The first step on the branch tries the motion, names its id in the output and keeps the wheel
  // motion.
  const std::string out = Printed([&] { Drive(1); });
  EXPECT_NE(out.find("0x200019"), std::string::npos) << out;
  EXPECT_EQ(dm().GetMotNum(), 0x60046u);
  const std::string later = Printed([&] { Drive(3); });
  EXPECT_EQ(driver_work.state, kDriverWheel);
  EXPECT_EQ(dm().GetMotNum(), 0x60046u);
  EXPECT_NEAR(dm().frame, 84.0f, 0.01f) << "and follows the wheel again";
  // A second branch reports nothing new.
  car().place.road = 0;
  Drive(1);
  car().place.road = 1;
  const std::string again = Printed([&] { Drive(3); });
  // Neither the later frames on this branch nor the second branch may print, so a missing file
  // cannot fill the log frame by frame.
  EXPECT_EQ(later + again, "");
}

// ---------------------------------------------------------------------------------------------
// The flag man
// ---------------------------------------------------------------------------------------------

TEST_F(RaceCharaTest, FlagManFarAwayIsNeitherMovedNorDrawn) {
  StartFlagMan(0);
  SetStartUpTimer(0);
  Camera({4.5f, 1.5f, 30.0f}, {4.5f, 1.0f, 0.0f});  // about 51 from him
  // The timer is 0, so without the distance ten steps would have moved this frame on.
  const float frame = fm().frame;
  Wave(10);
  EXPECT_FALSE(flagman()->flags & kRobVisible);
  EXPECT_EQ(fm().frame, frame);
}

TEST_F(RaceCharaTest, FlagManBehindTheCameraIsDrawnButNotMoved) {
  StartFlagMan(0);
  SetStartUpTimer(0);
  // The eye is only about 10 units from him, so distance cannot be what stops him here.
  Camera({4.5f, 1.5f, -11.0f}, {4.5f, 1.0f, 0.0f});  // looking away from him
  const float frame = fm().frame;
  Wave(10);
  EXPECT_TRUE(flagman()->flags & kRobVisible);
  EXPECT_EQ(fm().frame, frame);
}

TEST_F(RaceCharaTest, FlagManHoldsHisFirstFrameDuringTheCountdown) {
  SetStartUpTimer(300);
  StartFlagMan(0);
  // In view and close by, so that only the countdown is left as a reason for a motion that stands
  // still.
  CameraOnFlagMan();
  Wave(90);
  EXPECT_EQ(fm().GetMotNum(), 0x210005u);
  EXPECT_EQ(fm().frame, 0.0f);
}

TEST_F(RaceCharaTest, FlagManCyclesHisListFromHisNormalPlace) {
  SetStartUpTimer(0);
  StartFlagMan(0);
  CameraOnFlagMan();
  // The waiting pose has a place of its own, about 0.28 to the side of the normal 4.5. The first
  // switch moves him there, which is why it must not blend.
  EXPECT_FLOAT_EQ(flagman()->base_mat._41, 4.776123f);
  int frames = 0;
  while (fm().GetMotNum() == 0x210005u && frames < 200) Wave(1), ++frames;
  EXPECT_EQ(fm().GetMotNum(), 0x210001u);
  EXPECT_FALSE(fm().flag & kRobMotBlending) << "the first switch is immediate";
  EXPECT_FLOAT_EQ(flagman()->base_mat._41, 4.5f);
  EXPECT_FLOAT_EQ(flagman()->base_mat._43, -21.0f);
  // The cycle returns to 0x210001 after each of the others, so the list is 4, 1, 6, 1, 0, 1 in the
  // lower digits.
  for (uint32_t next : {0x210004u, 0x210001u, 0x210006u, 0x210001u, 0x210000u, 0x210001u}) {
    frames = 0;
    const uint32_t now = fm().GetMotNum();
    // The switch is recognised by the counter and not by the id. The limit of 200 ends the wait if
    // no switch comes.
    const int32_t count = flagman_work.counter;
    while (flagman_work.counter == count && frames < 200) Wave(1), ++frames;
    SCOPED_TRACE(::testing::Message() << std::hex << now << " to " << next);
    EXPECT_EQ(fm().GetMotNum(), next);
    EXPECT_TRUE(fm().flag & kRobMotBlending);
    EXPECT_FLOAT_EQ(fm().connect_length, 20.0f);
  }
}

TEST_F(RaceCharaTest, FlagManRunsFromACarComingAtHim) {
  // He runs only if the car is near, heads for him, would not pass beside him and the countdown is
  // over. The four rows where he stays each break one of these. In the last row the car stands at
  // z -30, behind him, and the turn by pi points it at him.
  struct Case {
    game_ver_t ver;
    _D3DVECTOR3 car;
    float yaw;
    int16_t countdown;
    uint32_t motion;  // 0: he stays
  } cases[] = {
      {0, {4.5f, 0.0f, -10.0f}, 0.0f, 0, 0x210003},     // straight at him, 10.6 away
      {1, {-4.5f, 0.0f, -10.0f}, 0.0f, 0, 0x170002},    // course set 1's place
      {0, {4.5f, 0.0f, -10.0f}, 1.0f, 0, 0},            // turned away from him
      {0, {0.5f, 0.0f, -10.0f}, 0.0f, 0, 0},            // passing 4 units beside him
      {0, {4.5f, 0.0f, -7.0f}, 0.0f, 0, 0},             // 13.6 away
      {0, {4.5f, 0.0f, -10.0f}, 0.0f, 10, 0},           // the countdown still runs
      {0, {4.5f, 0.0f, -30.0f}, 3.14159265f, 0, 0x210003},  // coming from beyond
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "course set " << c.ver << " car " << c.car.x << ", " << c.car.z);
    SetStartUpTimer(uint16_t(c.countdown));
    StartFlagMan(c.ver);
    // The car event is closed and opened afresh for each case, and the car is placed only after
    // that.
    EventCloseImmediate(EV_CAR01);
    Open(EV_CAR01);
    PlaceCar(c.car, c.yaw);
    // The flag man of course set 1 stands on the other side of the road, so the camera moves with
    // him to keep him in view.
    const float eye_x = c.ver == 1 ? -4.5f : 4.5f;
    Camera({eye_x, 1.5f, -11.0f}, {eye_x, 1.0f, -21.0f});
    Wave(1);
    if (c.motion) {
      EXPECT_EQ(flagman_work.runaway, 1u);
      EXPECT_EQ(fm().GetMotNum(), c.motion);
      // The run-away blends in over 4 frames, where the changes in his normal cycle take 20.
      EXPECT_FLOAT_EQ(fm().connect_length, 4.0f);
    } else {
      EXPECT_EQ(flagman_work.runaway, 0u);
      EXPECT_EQ(fm().GetMotNum(), uint32_t(flagman_hatafuri_mot_list_tbl[c.ver]));
    }
  }
}

TEST_F(RaceCharaTest, FlagManOfCourseSetOneAndHisFlagAfterTheRunAway) {
  SetStartUpTimer(0);
  StartFlagMan(1);
  EXPECT_EQ(flagman()->chara, 3);
  EXPECT_EQ(flagman_work.course_set, 1);
  EXPECT_NEAR(flagman()->base_mat._41, -4.5f, 1e-5f);
  EXPECT_NEAR(flagman()->base_mat._43, -21.0f, 1e-5f);
  EXPECT_NEAR(flagman()->base_mat._11, -1.0f, 1e-5f) << "turned by pi";
  EXPECT_NEAR(flagman()->base_mat._33, -1.0f, 1e-5f);
  Open(EV_CAR01);
  PlaceCar({-4.5f, 0.0f, -10.0f}, 0.0f);
  Camera({-4.5f, 1.5f, -11.0f}, {-4.5f, 1.0f, -21.0f});
  Wave(1);
  ASSERT_EQ(flagman_work.runaway, 1u);
  // 60 more steps must not return him to the flag waving cycle.
  Wave(60);
  EXPECT_EQ(fm().GetMotNum(), 0x170002u) << "the run-away motion stays";
  // The pole's first point rides on hand bone 17.
  const _D3DMATRIX* hand = fm().get_matrix(17);
  ASSERT_NE(hand, nullptr);
  _D3DMATRIX world;
  // The bone matrix is relative to the character, so multiplying it by the base matrix gives world
  // space. The sums below treat the point as a row vector, with the translation taken from the
  // fourth row.
  mxMultiMatrix3op(&world, hand, &flagman()->base_mat);
  const _D3DVECTOR3& a = flag_pos[0];
  const float x = a.x * world._11 + a.y * world._21 + a.z * world._31 + world._41;
  const float z = a.x * world._13 + a.y * world._23 + a.z * world._33 + world._43;
  ASSERT_NE(pFlagCloth, nullptr);
  EXPECT_NEAR(pFlagCloth->vertex[0].pos.x, x, 1e-4f);
  EXPECT_NEAR(pFlagCloth->vertex[0].pos.z, z, 1e-4f);
  // The hanging rows swing below the pole.
  EXPECT_LT(pFlagCloth->vertex[30].pos.y, pFlagCloth->vertex[0].pos.y);
}

TEST_F(RaceCharaTest, CourseSetOutsideTheTablesTakesCourseSetZerosFlagMan) {
  StartFlagMan(7);
  EXPECT_EQ(flagman_work.course_set, 0);
  EXPECT_EQ(flagman()->chara, 4);
  EXPECT_EQ(fm().GetMotNum(), 0x210005u);
  // TearDown ends this slot and destroys the cloth once more, so both calls have to cope with a
  // flag man who is already gone.
  RobFlagMan_Dest(flagman());
  EXPECT_EQ(pFlagCloth, nullptr) << "his end destroys the flag";
}

}  // namespace
