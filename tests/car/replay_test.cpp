// Replays: choosing the play demo's record among the stored candidates, the attract ghosts' fade,
// a replay car opening late, seeking, the versus demo's slots, and end to end a drive recorded in
// the race harness (with a wall hit and a crash motion), saved, loaded back and replayed as the
// play demo, and an attract run with three ghost cars.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "car/car.h"
#include "car/car_coli.h"
#include "car/replay.h"
#include "car/testing.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "tests/car/plcar_checks.h"
#include "testsupport/coli_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/ghost_writer.h"
#include "testsupport/race_harness.h"
#include "testsupport/temp_dir.h"
#include "traffic/traffic.h"

using namespace testsupport;

namespace {

constexpr float kStep = 0.006644518f;
constexpr float kUnitsPerFrame = 1.0f / 216.72f;  // a km/h in units a frame

// A car driven straight down lane x from z0 at kmh, sampled every eighth frame.
GhostRecordDesc Drive(float x, float z0, float kmh, int samples, int kind = 1, int colour = 1) {
  GhostRecordDesc d;
  d.car_kind = uint8_t(kind);
  d.colour = uint8_t(colour);
  for (int k = 0; k < samples; ++k) d.samples.push_back(GhostSample::At(x, 0.0f, z0 - float(k) * 8.0f * kmh * kUnitsPerFrame));
  return d;
}

// Where a record puts its car on frame f (samples every eighth frame, straight lines between).
float DriveZ(float z0, float kmh, int f) { return z0 - float(f) * kmh * kUnitsPerFrame; }

std::vector<GhostCarPlayPosInfo> Decode(const GhostCarStageData& r) {
  std::vector<GhostCarPlayPosInfo> v;
  uint32_t off = 0;
  while (off < r.stream_len) {
    GhostCarPlayPosInfo s{};
    const int32_t n = GetPosDataSub(r.stream, r.stream_len, off, &s, v.empty() ? nullptr : &v.back());
    if (n <= 0) break;
    off += uint32_t(n);
    v.push_back(s);
  }
  return v;
}

_D3DVECTOR3 World(const GhostCarPlayPosInfo& s) {
  const _D3DVECTOR3 l{s.pos[0], s.pos[1], s.pos[2]};
  _D3DVECTOR3 w;
  D3DXVec3TransformCoord(&w, &l, GetAreaDispMatrix(LoadColiType(s.on_course ? 0 : 1)));
  return w;
}

// ---- choosing the play demo's record ------------------------------------------------------------

struct Candidate {
  int ability, mission, index;
  int32_t goal_time;
  int kind, colour;
  GhostBreak broken;
  bool is_default = false;  // the shipped default of the stage and index (in media/)
};

struct PreLoadCase {
  const char* what;
  std::vector<Candidate> candidates;
  int kind, colour;  // the answer
};

TEST(ReplayPreLoad, TheFastestValidCandidateWinsAndABrokenOneCountsAsNone) {
  const GhostBreak ok = GhostBreak::kNone, bad_crc = GhostBreak::kBadCrc, v305 = GhostBreak::kVersion305;
  const PreLoadCase cases[] = {
      {"the fastest of three", {{1, 1, 0, 50000, 2, 3, ok}, {1, 0, 1, 40000, 3, 4, ok}, {0, 0, 0, 45000, 4, 5, ok}}, 3, 4},
      {"the fastest with a bad CRC is skipped",
       {{1, 1, 0, 50000, 2, 3, ok}, {1, 0, 1, 40000, 3, 4, bad_crc}, {0, 0, 0, 45000, 4, 5, ok}}, 4, 5},
      {"a broken first candidate does not hold its place against a slower valid one",
       {{1, 1, 0, 30000, 2, 3, bad_crc}, {0, 1, 1, 70000, 6, 2, ok}}, 6, 2},
      {"the last candidate can win", {{1, 1, 1, 50000, 2, 3, ok}, {0, 0, 1, 49999, 7, 6, ok}}, 7, 6},
      {"a tie keeps the earlier", {{1, 0, 0, 50000, 2, 3, ok}, {0, 1, 0, 50000, 7, 6, ok}}, 2, 3},
      {"none valid", {{1, 1, 0, 30000, 2, 3, bad_crc}, {0, 0, 0, 30000, 2, 3, v305}}, 0, 1},
      {"a default stands in for a missing file", {{0, 0, 1, 30000, 5, 2, ok, true}}, 5, 2},
      {"a default of another version is no record", {{0, 0, 0, 30000, 5, 2, v305, true}}, 0, 1},
      {"no files at all", {}, 0, 1},
  };
  for (const PreLoadCase& c : cases) {
    BoardRoot root;
    TempDir work;  // the working directory: no default records in its media/
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(work.path().c_str()), 0);
    InitGhostCarGameInfo();
    for (const Candidate& k : c.candidates) {
      GhostRecordDesc d = Drive(0.0f, -4.0f, 150.0f, 4, k.kind, k.colour);
      d.goal_time = k.goal_time;
      d.ability = uint8_t(k.ability);
      d.transmission = uint8_t(k.mission);
      char path[512];
      mkGhostFileName(path, sizeof path, GetAdvStage(), k.ability, int8_t(k.mission), int8_t(k.index),
                      k.is_default ? 1 : 0);
      ASSERT_TRUE(WriteGhostRecordFile(path, d, k.broken)) << path;
    }
    replay_frame_count[0] = 99;
    uint8_t kind = 0xEE, colour = 0xEE;
    testing::internal::CaptureStdout();
    RepPlCar_PreLoad(EV_CAR01, &kind, &colour);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(kind, c.kind) << c.what;
    EXPECT_EQ(colour, c.colour) << c.what;
    EXPECT_EQ(replay_frame_count[0], 0u) << c.what;
    if (c.kind != 0) {
      EXPECT_EQ(std::memcmp(replay_storage[0].magic, "QHOT", 4), 0) << c.what;
      EXPECT_EQ(replay_storage[0].car_kind, c.kind) << c.what;
    }
    ASSERT_EQ(chdir(old_cwd), 0);
    ResetReplayStoreForTest();
  }
}

// The attract records are read with their CRC checked; the replays take only those with the mark
// and this version.
TEST(ReplayStore, AnAttractRecordFailingItsCrcMarkOrVersionIsNoRecord) {
  TempDir work;
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(work.path().c_str()), 0);
  const GhostRecordDesc d = Drive(0.0f, -4.0f, 150.0f, 8);
  ASSERT_TRUE(WriteGhostRecordFile(replay_vs_file_name[0], d));
  ASSERT_TRUE(WriteGhostRecordFile(replay_vs_file_name[1], d, GhostBreak::kBadCrc));
  ASSERT_TRUE(WriteGhostRecordFile(replay_vs_file_name[2], d, GhostBreak::kVersion305));
  GhostCarStageData unmarked = BuildGhostRecord(d);
  std::memcpy(unmarked.magic, "QHOX", 4);
  SealGhostRecord(&unmarked);
  ASSERT_TRUE(WriteGhostRecordFile(replay_vs_file_name[3], unmarked));
  testing::internal::CaptureStdout();
  RepVsCar_LoadGc();
  const std::string out = testing::internal::GetCapturedStdout();
  const bool valid[4] = {true, false, false, false};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(std::memcmp(RepVsCar_GetGcData(s)->magic, "QHOT", 4) == 0, valid[s]) << s;
  }
  EXPECT_NE(out.find("not version 306"), std::string::npos) << out;
  ASSERT_EQ(chdir(old_cwd), 0);
  ResetReplayStoreForTest();
}

TEST(ReplayFade, AnAttractGhostFadesInBeyondTwoCourseLengthsAheadAndOutToFourTenthsOtherwise) {
  struct Case {
    float now;
    int32_t ahead;
    float next;
  } cases[] = {
      {0.0f, 3, kStep},          {0.5f, 3, 0.5f + kStep},  {0.798f, 3, 0.8f}, {0.8f, 50, 0.8f},
      {0.95f, 3, 0.8f},          // beyond the upper bound: set to it
      {0.6f, 2, 0.6f - kStep},   {0.402f, 0, 0.4f},        {0.4f, -7, 0.4f},
      {0.0f, 2, 0.4f},           // beyond the lower bound: set to it
      {0.1f, -30, 0.4f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(RepGhostTransparencyStep(c.now, c.ahead), c.next) << c.now << " at " << c.ahead;
  }
}

// ---- replay cars in the race harness -------------------------------------------------------------

// A straight of 1,500 units, three lanes (x -6 to 6) between hard walls.
ColiSetDesc Straight() {
  RoadDesc r;
  r.lanes = 3;
  r.wall_kind = 5;
  r.pieces.push_back(RoadPiece{1500.0f, 0.0f, 0.0f});
  return BuildRoad(r);
}

class Replay : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr); }
  void TearDown() override {
    race_.Stop();
    if (chdir(old_cwd_) != 0) ADD_FAILURE() << "cannot go back to " << old_cwd_;
    ResetReplayStoreForTest();
    SetGameMode(1);
    testsupport::ResetGameForTest();
  }
  // The harness with its own player's car; the replays' files are read from its folder.
  void Start(int32_t game_mode = 1, int16_t countdown = 0, const std::string& script = "0- 0\n") {
    // A race under way: no goal or stage clear left over from an earlier one.
    SetGoalFlag(0);
    SetStageClearFlag(0);
    RaceSetup s;
    s.course = Straight();
    s.kind = 1;
    s.game_mode = game_mode;
    s.start_countdown = countdown;
    s.traffic_appears = false;
    s.script = script;
    ASSERT_TRUE(race_.Start(s)) << race_.why();
    ASSERT_EQ(chdir(race_.dir().c_str()), 0);
  }
  // The harness's car gives way to replay cars opened by `open`.
  void Reopen(void (*open)()) {
    for (EventID ev = EV_CAR01; ev <= EV_CAR01 + 3; ++ev) EventCloseImmediate(ev);
    InitPlCarInitValTblPtr();
    InitGhostCarInitValTblPtr();
    open();
  }
  void Write(const std::string& name, const GhostRecordDesc& d) {
    ASSERT_TRUE(WriteGhostRecordFile(race_.dir() + "/" + name, d)) << name;
  }
  static tagEVWORK_CAR& Car(EventID ev) { return *static_cast<tagEVWORK_CAR*>(GetEventWork(ev)); }

  RaceHarness race_;
  char old_cwd_[4096];
};

TEST_F(Replay, ACarWithInitFramesOpensThatFarIntoItsRecordAndTheValueIsThenCleared) {
  Start();
  Write("media/gc_advctrl.rec", Drive(0.0f, -4.0f, 150.0f, 40));
  SetReplayInitFrame(0, 120);
  Reopen([] { EventOpenRepPlCarAdvCtrl(1, 1); });
  race_.Frame();
  ASSERT_EQ(CheckEventOpen(EV_CAR01), 2);
  // The Init plays frame 0, runs frames 1 to 120 at once, and the first Ctrl plays frame 121.
  EXPECT_EQ(replay_frame_count[0], 122u);
  EXPECT_EQ(replay_init_frame[0], 0u);
  const tagEVWORK_CAR& c = Car(EV_CAR01);
  EXPECT_NEAR(c.pos[2], DriveZ(-4.0f, 150.0f, 121), 0.1f);
  EXPECT_NEAR(c.pos[0], 0.0f, 0.1f);
  race_.Frame();
  EXPECT_EQ(replay_frame_count[0], 123u) << "one frame a frame afterwards";
  EXPECT_TRUE(AllFinite(c, car_work));
}

TEST_F(Replay, SeekingResetsTheCarAndRunsItsReplayFramePlusOneTimes) {
  Start();
  Write("media/gc_advctrl.rec", Drive(1.0f, -2.0f, 150.0f, 40));
  Reopen([] { EventOpenRepPlCarAdvCtrl(1, 1); });
  race_.Frames(30);
  const tagEVWORK_CAR& c = Car(EV_CAR01);
  for (uint32_t n : {0u, 8u, 40u, 100u, 17u}) {
    SetReplayFrame(EV_CAR01, n);
    EXPECT_EQ(replay_frame_count[0], n + 1) << n;
    EXPECT_NEAR(c.pos[2], DriveZ(-2.0f, 150.0f, int(n)), 0.1f) << n;
    EXPECT_NEAR(c.pos[0], 1.0f, 0.1f) << n;
    EXPECT_TRUE(AllFinite(c, car_work)) << n;
  }
  // Only the replay cars 9 to 12 seek.
  testing::internal::CaptureStdout();
  SetReplayFrame(EV_CAR01 + 4, 5);
  SetReplayFrame(400, 5);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("not a replay car"), std::string::npos);
  EXPECT_EQ(replay_frame_count[0], 18u);
}

TEST_F(Replay, TheVersusDemoPlaysEveryCarsNodeSlotAndRefusesANodeOutsideTheStore) {
  Start();
  const float lane[4] = {-4.0f, -1.5f, 1.5f, 4.0f};
  const float start[4] = {-4.0f, -12.0f, -20.0f, -28.0f};
  for (int s = 0; s < 4; ++s) Write(replay_vs_file_name[s], Drive(lane[s], start[s], 150.0f + 10.0f * s, 40, s + 1, s + 1));
  RepVsCar_LoadGc();
  for (int s = 0; s < 4; ++s) {
    ASSERT_EQ(std::memcmp(RepVsCar_GetGcData(s)->magic, "QHOT", 4), 0) << s;
  }
  EXPECT_EQ(RepVsCar_GetGcData(7), nullptr);
  EXPECT_EQ(RepVsCar_GetGcData(-1), nullptr);
  // Node 2: car 9 plays slot 2, car 11 slot 0, cars 10 and 12 their own.
  Reopen([] { EventOpenRepVsCar(2); });
  race_.Frame();
  const int slot_of[4] = {2, 1, 0, 3};
  for (int i = 0; i < 4; ++i) {
    const tagEVWORK_CAR& c = Car(EV_CAR01 + i);
    const int s = slot_of[i];
    ASSERT_EQ(CheckEventOpen(EV_CAR01 + i), 2) << i;
    EXPECT_EQ(c.node, s) << i;
    // Opened 60 frames into their records; the player's car plays its first sample in its Init.
    const uint32_t played = replay_frame_count[s];
    EXPECT_EQ(played, i == 0 ? 62u : 61u) << i;
    EXPECT_NEAR(c.pos[0], lane[s], 0.1f) << i;
    EXPECT_NEAR(c.pos[2], DriveZ(start[s], 150.0f + 10.0f * s, int(played) - 1), 0.1f) << i;
    EXPECT_EQ(replay_init_frame[i], 0u) << i;
  }
  race_.Frames(20);
  EXPECT_EQ(replay_frame_count[2], 82u);
  EXPECT_TRUE(AllFinite(Car(EV_CAR01), car_work));

  // A node from link or replay data outside 0..3: refused, nothing plays.
  for (EventID ev : {EventID(EV_CAR01), EventID(EV_CAR01 + 1)}) {
    uint32_t counts[4];
    std::memcpy(counts, replay_frame_count, sizeof counts);
    testing::internal::CaptureStdout();
    for (EventID e = EV_CAR01; e <= EV_CAR01 + 3; ++e) EventCloseImmediate(e);
    InitPlCarInitValTblPtr();
    SetEvPlCarInitValTbl(ev, 7, 0, 0, kCarCondOwn);
    EventOpen(ev, 86);
    race_.Frames(3);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("out of range"), std::string::npos) << ev << ": " << out;
    EXPECT_EQ(std::memcmp(counts, replay_frame_count, sizeof counts), 0) << ev;
    EXPECT_EQ(Car(ev).node, 7) << ev;
  }
  testing::internal::CaptureStdout();
  SetReplayInitFrame(7, 30);
  SetReplayInitFrame(-1, 30);
  ResetReplayData(EV_CAR01, 4);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("SetReplayInitFrame: replay slot 7 out of range"), std::string::npos) << out;
  EXPECT_NE(out.find("ResetReplayData: replay slot 4 out of range"), std::string::npos) << out;
  for (uint32_t v : replay_init_frame) EXPECT_EQ(v, 0u);
}

// The drive: full throttle down the middle lane, into the right-hand wall and along it, back off
// it, and a crash motion set off later (a level-0 stage crashes only on a steep hit), then braking.
const char* kDrive =
    "0-      0 9=255\n"
    "130-250 0 8=50 9=255\n"
    "251-280 0 8=-60 9=255\n"
    "281-    0 8=0 9=255\n"
    "330-360 0 10=255\n";
constexpr int kCrashFrame = 260;
constexpr int kDriveFrames = 400;

TEST_F(Replay, ARecordedDriveReplaysAsThePlayDemoSampleForSampleWhereNoWallPushesIt) {
  // ---- recorded in time attack, as the ghost recorder records the player's car.
  Start(0, 62, kDrive);
  tagEVWORK_CAR& pl = race_.car();
  bool wall = false;
  for (int f = 0; f < kDriveFrames; ++f) {
    if (f == kCrashFrame) SetCrushMotion(&pl, 2, 0, 0);
    race_.Frame();
    wall = wall || (pl.coli_flags & (kCarColiWall >> 16)) != 0;
  }
  ASSERT_TRUE(wall) << "the drive touched a wall";
  GhostCarStageData rec = ghost_car_rec_data[0];
  ASSERT_TRUE(gcar_game_info.rec_on);
  std::memcpy(rec.magic, "QHOT", 4);
  rec.stream_len = gcar_game_info.enc.bytes;
  rec.lap_time = rec.goal_time = 12345;
  ASSERT_EQ(SaveGhostCarData(0, 0, &rec, 0), 0);
  // ---- loaded back by the game's loader and replayed as the play demo.
  ResetReplayStoreForTest();
  LoadGhostCarPlayDataOne(&replay_storage[0], 0, 0, 0, 0);
  ASSERT_EQ(std::memcmp(replay_storage[0].magic, "QHOT", 4), 0) << "the saved record loads";
  const std::vector<GhostCarPlayPosInfo> samples = Decode(replay_storage[0]);
  ASSERT_GE(samples.size(), size_t(kDriveFrames / 8 - 10));
  int crash_samples = 0;
  for (const GhostCarPlayPosInfo& s : samples) crash_samples += s.crash_value > 0.0f ? 1 : 0;
  ASSERT_GT(crash_samples, 2) << "the crash motion is in the record";

  SetGameMode(1);
  InitGhostCarGameInfo();
  Reopen([] { EventOpenRepPlCar(1, 1); });
  const tagEVWORK_CAR& c = Car(EV_CAR01);
  int compared = 0, pushed = 0, crashed = 0;
  float worst = 0.0f;
  for (int f = 0; f < kDriveFrames; ++f) {
    race_.Frame();
    ASSERT_TRUE(AllFinite(c, car_work)) << f;
    const uint32_t played = replay_frame_count[0] - 1;
    if (played % 8 != 0 || played / 8 >= samples.size()) continue;
    const GhostCarPlayPosInfo& s = samples[played / 8];
    const _D3DVECTOR3 w = World(s);
    const float d = std::hypot(c.pos[0] - w.x, c.pos[2] - w.z);
    if (c.coli_flags & (kCarColiWall >> 16)) {
      ++pushed;
      EXPECT_EQ(c.out_side, 0u) << "frame " << played << ": on the road side of the wall, " << c.ofs_left << " "
                                << c.ofs_right;
    } else {
      ++compared;
      worst = std::max(worst, d);
      EXPECT_LE(d, 0.1f) << "frame " << played << " at " << c.pos[0] << " " << c.pos[2] << ", recorded " << w.x << " "
                         << w.z;
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(car_work.tyres[i].flags & 1u, 0u) << "frame " << played << ": wheel " << i << " off the ground";
    }
    if (s.crash_value > 0.0f) {
      ++crashed;
      EXPECT_NE(c.branch_flags & uint8_t(kCarCrashRan >> 24), 0) << "frame " << played << ": the crash motion plays";
      EXPECT_GT(c.crash_left + 1.0f / 60.0f, 0.0f);
    }
  }
  EXPECT_GT(compared, int(samples.size()) / 2) << "worst " << worst << ", pushed " << pushed;
  EXPECT_GT(pushed, 0) << "the drive along the wall touches it on sample frames too";
  EXPECT_EQ(crashed, crash_samples);
}

TEST_F(Replay, AnAttractRunPlaysThreeGhostCarsFadingByTheirDistanceToTheReplayedCar) {
  Start(1, 62);
  // The replayed car in the middle lane; one ghost pulls away from beside it, one runs well ahead
  // all along, one behind.
  Write(replay_adv_file_name[0], Drive(0.0f, -4.0f, 150.0f, 60));
  Write(replay_adv_file_name[1], Drive(-4.0f, -4.0f, 190.0f, 60, 2, 3));
  Write(replay_adv_file_name[2], Drive(4.0f, -40.0f, 150.0f, 60, 3, 4));
  Write(replay_adv_file_name[3], Drive(4.0f, -4.0f, 120.0f, 60, 4, 5));
  Reopen([] { EventOpenRepCarAdvCtrl(1); });
  race_.Frame();
  for (EventID ev = EV_CAR01; ev <= EV_CAR01 + 3; ++ev) ASSERT_EQ(CheckEventOpen(ev), 2) << ev;
  const tagEVWORK_CAR& pl = Car(EV_CAR01);
  float alpha[4] = {0, 0, 0, 0};
  bool ramped_up[4] = {false, false, false, false};
  for (int f = 0; f < 300; ++f) {
    for (int g = 1; g < 4; ++g) alpha[g] = Car(EV_CAR01 + g).othcar_ctrl.ghost_alpha;
    const int16_t countdown = GetStartUpTimer();
    race_.Frame();
    ASSERT_TRUE(AllFinite(pl, car_work)) << f;
    for (int g = 1; g < 4; ++g) {
      const tagEVWORK_CAR& gc = Car(EV_CAR01 + g);
      const float a = gc.othcar_ctrl.ghost_alpha;
      if (countdown >= 61) {
        EXPECT_EQ(a, 0.0f) << "ghost " << g << " before the start";
        EXPECT_EQ(gc.othcar_ctrl.ai_flags2 & kOthAi2GhostShown, 0) << g;
        continue;
      }
      EXPECT_NE(gc.othcar_ctrl.ai_flags2 & kOthAi2GhostShown, 0) << g;
      const int32_t ahead = int16_t(uint16_t(gc.total_cslen - pl.total_cslen));
      if (ahead > 2) {
        EXPECT_NEAR(a, std::min(alpha[g] + kStep, 0.8f), 1e-6f) << "ghost " << g << " frame " << f;
        ramped_up[g] = ramped_up[g] || a > alpha[g];
      } else {
        EXPECT_NEAR(a, alpha[g] < 0.4f ? 0.4f : std::max(alpha[g] - kStep, 0.4f), 1e-6f) << "ghost " << g << " frame " << f;
      }
    }
  }
  // Each ghost where its record puts it, the replayed car where its own does.
  const uint32_t played = replay_frame_count[0] - 1;
  EXPECT_NEAR(pl.pos[2], DriveZ(-4.0f, 150.0f, int(played)), 0.1f);
  EXPECT_NEAR(Car(EV_CAR01 + 1).pos[2], DriveZ(-4.0f, 190.0f, int(replay_frame_count[1] - 1)), 0.05f);
  EXPECT_NEAR(Car(EV_CAR01 + 2).pos[2], DriveZ(-40.0f, 150.0f, int(replay_frame_count[2] - 1)), 0.05f);
  EXPECT_TRUE(ramped_up[1]) << "the ghost pulling away fades in";
  EXPECT_FLOAT_EQ(Car(EV_CAR01 + 2).othcar_ctrl.ghost_alpha, 0.8f) << "the ghost well ahead";
  EXPECT_FLOAT_EQ(Car(EV_CAR01 + 3).othcar_ctrl.ghost_alpha, 0.4f) << "the ghost behind";
}

}  // namespace
