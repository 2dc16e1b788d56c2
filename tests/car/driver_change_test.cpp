// The driver change of a two-driver game in the headless race harness: which occasions open it in
// which game, the seat-change animation's sections and the switch of the driver at the end of the
// first one, the loop held on a branch road, the blink of the driver display, and the close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cabinet/io.h"
#include "car/car.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "platform/board_root.h"
#include "race/race.h"
#include "select/select.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "tests/car/plcar_checks.h"
#include "testsupport/coli_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/race_harness.h"
#include "testsupport/sprani_writer.h"

using namespace testsupport;

namespace {

constexpr int32_t kAnimSet = 0x44;
constexpr uint32_t kChangeSound = 0x80007;
constexpr int kMain = 1, kHeart = 2, kTimeAttack = 0;

// A straight between hard walls, three lanes.
ColiSetDesc Course() {
  RoadDesc r;
  r.lanes = 3;
  r.wall_kind = 5;
  r.pieces.push_back(RoadPiece{3000.0f, 0.0f, 0.0f});
  return BuildRoad(r);
}

// The seat-change animations, one a driver: 352 frames at 60 a second (one frame a game frame).
void WriteAnimations(const std::string& dir) {
  AetSceneW scene;
  AetFootageW f;
  f.w = f.h = 16;
  f.rate = 1;
  f.entries = {{uint32_t(kAnimSet) << 16, 0, 0, 16, 16}};
  scene.footages = {f};
  AetCompW root;
  root.w = 640, root.h = 480, root.start = 0, root.end = 352, root.fps = 60;
  AetLayerW l;
  l.source = 0;
  root.layers = {l};
  scene.comps = {root};
  const std::string name = SpraniSetName(kAnimSet);
  platform::MakeDirs(dir + "/data");
  auto write = [](const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  write(dir + "/data/ani_sprani_" + name + ".gz", BuildAetFile({scene, scene}));
}

class DriverChange : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetGameForTest();
    while (sound::SndQueueLength() > 0) FlushSndQueue();
    sound::ClearRecords();
    kept_sel_ = evwork_sel;
    kept_game_ = GetGameMode();
    DriverChange_setLevel(0);
    DriverChange_setAnimNo(0);
  }
  void TearDown() override {
    race_.Stop();
    sprani_delete_all();
    FreeSpraniData(kAnimSet);
    evwork_sel = kept_sel_;
    SetGameMode(kept_game_);
    testsupport::ResetGameForTest();
    sound::ClearRecords();
  }
  // A race for two drivers (the selection's driver count 1), the first driving, in game mode
  // `game`, with the seat-change animations loaded.
  void Start(int game) {
    evwork_sel.driver_count = 1;
    evwork_sel.main_driver = 0;
    RaceSetup s;
    s.course = Course();
    s.kind = 1;
    s.script = "0- 0\n";
    ASSERT_TRUE(race_.Start(s)) << race_.why();
    SetGameMode(game);
    ASSERT_EQ(race_.car().two_drivers, 1);
    ASSERT_EQ(race_.car().driver, 0);
    // The animations only (their sprites are drawn by no one here).
    WriteAnimations(race_.dir());
    InitSpraniset();
    LoadSpraniRequestOpen(kAnimSet, HMM_CS);
    for (int i = 0; i < 2000 && !LoadSpraniRequestIsDoneAll(); ++i) {
      LoadSpraniRequesExecServer();
      FileLoad_Ctrl(nullptr);
    }
    ASSERT_TRUE(LoadSpraniRequestIsDone(kAnimSet));
  }
  void Hold(int32_t accel, int32_t steer) {
    char line[64];
    std::snprintf(line, sizeof line, "%u- 0 8=%d 9=%d\n", race_.script_frame(), steer, accel);
    ASSERT_TRUE(race_.SetScript(line)) << race_.why();
  }
  // Up to speed in the middle, then steered into the right-hand wall until it touches.
  void HitTheWall() {
    for (int f = 0; f < 240; ++f) {
      Hold(255, 0);
      race_.Frame();
    }
    ASSERT_GT(race_.car().kmh, 150);
    for (int f = 0; f < 120 && race_.car().rebound_frames == 0; ++f) {
      Hold(255, 50);
      race_.Frame();
    }
    ASSERT_GT(race_.car().rebound_frames, 0) << "the car hits the wall";
  }
  static bool Asked(int level) {
    const std::vector<int32_t>& l = testsupport::DriverChangeLevels();
    return std::find(l.begin(), l.end(), level) != l.end();
  }
  static int32_t Open() { return CheckEventOpen(EV_DRIVER_CHANGE); }

  RaceHarness race_;
  evwork_sel_t kept_sel_;
  int kept_game_ = 0;
};

TEST_F(DriverChange, AHardWallHitOpensItInTheMainGameAndQueuesItsSound) {
  Start(kMain);
  HitTheWall();
  EXPECT_TRUE(Asked(1)) << "a hard wall asks at level 1";
  EXPECT_NE(Open(), 0);
  race_.Frame();
  EXPECT_EQ(Open(), 2);
  EXPECT_EQ(QueuedCount(kChangeSound), 1);
  EXPECT_EQ(race_.car().driver, 0) << "the driver changes at the end of the first section";
}

TEST_F(DriverChange, InHeartModeOnlyLevel5Opens) {
  Start(kHeart);
  HitTheWall();
  EXPECT_TRUE(Asked(1));
  race_.Frame();
  EXPECT_EQ(Open(), 0);
  for (int level : {0, 3, 4}) {
    EventOpenDriverChange(level);
    EXPECT_EQ(Open(), 0) << level;
  }
  EventOpenDriverChange(5);
  EXPECT_NE(Open(), 0);
}

TEST_F(DriverChange, OccasionsBelowTheLevelOrOutsideAGameForTwoDoNotOpen) {
  Start(kMain);
  DriverChange_setLevel(3);
  EventOpenDriverChange(2);
  EXPECT_EQ(Open(), 0) << "below the trigger level";
  // Levels of 6 and above and animation rows other than 0 are refused.
  DriverChange_setLevel(6);
  EXPECT_EQ(DriverChange_getLevel(), 3);
  DriverChange_setAnimNo(1);
  EXPECT_EQ(DriverChange_getAnimNo(), 0);
  SetGameMode(kTimeAttack);
  EventOpenDriverChange(5);
  EXPECT_EQ(Open(), 0) << "time attack";
  SetGameMode(kMain);
  race_.car().two_drivers = 0;
  EventOpenDriverChange(5);
  EXPECT_EQ(Open(), 0) << "one driver";
  race_.car().two_drivers = 1;
  SetGoalFlag(1);
  EventOpenDriverChange(5);
  EXPECT_EQ(Open(), 0) << "after the goal";
  SetGoalFlag(0);
  EventOpenDriverChange(3);
  EXPECT_NE(Open(), 0) << "at the trigger level";
}

// Opened once, the change runs its three sections: the first (frames 75 to 128) ends with the
// switch of the driver, the second (129 to 173) starts the blink, the loop holds 180 frames (held
// on a branch road) before the task closes.
TEST_F(DriverChange, TheDriverSwitchesAfterTheFirstSectionAndTheLoopRunsItsFrames) {
  Start(kMain);
  EventOpenDriverChange(1);
  race_.Frame();
  ASSERT_EQ(Open(), 2);
  ASSERT_GE(evwork_driverchange.anim, 0);
  EXPECT_EQ(sprani_get_sprani(evwork_driverchange.anim), 0x440001u) << "toward driver 1";
  EXPECT_FLOAT_EQ(sprani_get_frame(evwork_driverchange.anim), 76.0f) << "started at 75, one frame played";
  const int32_t anim = evwork_driverchange.anim;
  // A second occasion while it runs changes nothing.
  EventOpenDriverChange(5);
  race_.Frame();
  EXPECT_EQ(evwork_driverchange.anim, anim);
  EXPECT_EQ(QueuedCount(kChangeSound), 1);

  int switched = -1;
  for (int f = 2; f < 80 && switched < 0; ++f) {
    race_.Frame();
    if (race_.car().driver == 1) switched = f;
  }
  // 53 frames from 75 to 128, the end seen one frame later.
  EXPECT_GE(switched, 53);
  EXPECT_LE(switched, 56);
  EXPECT_EQ(hardioGetDriverId(), 1);
  EXPECT_EQ(evwork_driverchange.state, 1);
  EXPECT_FLOAT_EQ(sprani_get_frame(evwork_driverchange.anim), 130.0f) << "started at 129, one frame played";
  EXPECT_EQ(DriverChange_getTransparency(), 1.0f);

  // The blink: t += 32 degrees a frame from the second section on.
  for (int k = 1; k <= 12; ++k) {
    race_.Frame();
    const float t = 32.0f * float(k) * 3.14159265f / 180.0f;
    EXPECT_NEAR(DriverChange_getTransparency(), std::cos(t) * 0.499999f + 0.5f, 1e-4f) << k;
  }
  int looped = -1;
  for (int f = 0; f < 60 && looped < 0; ++f) {
    race_.Frame();
    if (evwork_driverchange.state == 2) looped = f;
  }
  ASSERT_GE(looped, 0);
  EXPECT_EQ(evwork_driverchange.counter, 180);
  EXPECT_EQ(sprani_get_play_type(evwork_driverchange.anim), SPRANI_LOOP);

  // On a branch road the loop holds (the task runs before the car sets its place again).
  for (int f = 0; f < 300; ++f) {
    race_.car().place.road = 1;
    race_.Frame();
    ASSERT_EQ(Open(), 2) << f;
    ASSERT_EQ(evwork_driverchange.counter, 0);
  }
  // Back on the course the count goes on: 0 is still open, below 0 it closes.
  race_.Frame();
  EXPECT_EQ(evwork_driverchange.counter, -1);
  race_.Frame();
  EXPECT_EQ(Open(), 0);
  EXPECT_EQ(DriverChange_getTransparency(), 1.0f);
  EXPECT_EQ(race_.car().driver, 1) << "the new driver stays";
}

TEST_F(DriverChange, TheLoopCountsDown180FramesOnTheCourse) {
  Start(kMain);
  EventOpenDriverChange(0);
  race_.Frame();
  int frames = 0;
  while (Open() == 2 && evwork_driverchange.state != 2 && frames < 200) {
    race_.Frame();
    ++frames;
  }
  ASSERT_EQ(evwork_driverchange.state, 2);
  int loop = 0;
  while (Open() == 2 && loop < 400) {
    race_.Frame();
    ++loop;
  }
  EXPECT_EQ(loop, 181) << "180 frames down to 0, the next one below 0 closes it";
}

TEST_F(DriverChange, TheGoalClosesTheChangeAndTheBlinkGoesBackTo1) {
  Start(kMain);
  EventOpenDriverChange(1);
  for (int f = 0; f < 70; ++f) race_.Frame();
  ASSERT_EQ(evwork_driverchange.state, 1);
  ASSERT_LT(DriverChange_getTransparency(), 1.0f);
  SetGoalFlag(1);
  race_.Frame();
  race_.Frame();
  EXPECT_EQ(Open(), 0);
  EXPECT_EQ(DriverChange_getTransparency(), 1.0f);
}

TEST_F(DriverChange, TheBranchObserverAsksForLevel4Beyond120CourseLengthsIntoABranch) {
  Start(kMain);
  tagEVWORK_CAR& car = race_.car();
  struct Case {
    uint32_t road;
    int16_t cslen;
    bool asked;
  } cases[] = {{0, 500, false}, {1, 120, false}, {1, 121, true}, {2, 300, true}};
  for (const Case& c : cases) {
    testsupport::ResetGameForTest();
    car.place.road = c.road;
    car.place.cslen = c.cslen;
    DriverChange_BranchObserver();
    EXPECT_EQ(Asked(4), c.asked) << "road " << c.road << " course length " << c.cslen;
  }
  EXPECT_NE(Open(), 0);
}

}  // namespace
