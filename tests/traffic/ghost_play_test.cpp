// Ghost cars: the recorder's closing of a level's record, playback between samples and through a
// road piece's matrix, the end of a stream, binding by fork, the fastest whole run and the fade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "race/race.h"
#include "race/testing.h"
#include "testsupport/ghost_writer.h"
#include "traffic/traffic.h"
#include "traffic_road.h"

namespace {

using namespace trafficfx;
using testsupport::GhostRecordDesc;
using testsupport::GhostSample;

// Runs the recorder and the playback on the traffic test road with no game mode behind them. The
// ghost state lives in globals (the record and play tables, gcar_game_info, evwork_car), so SetUp
// clears it and TearDown resets modes, events and timers for the tests that follow. Most tests
// bind a record to a slot, then call PlayGhostCar with a frame number of their own, so no frame
// loop is needed.
class GhostPlay : public TrafficRoad {
 protected:
  void SetUp() override {
    TrafficRoad::SetUp();
    InitEventControl();
    InitModeControl();
    // Each mode's handlers are swapped for null ones before MODE_GAME is entered, so the switch
    // runs none of the game's own code. The returned entries are kept in mode order, because
    // TearDown puts them back by index.
    for (int m = 0; m < MODE_COUNT; ++m)
      modes_.push_back(SetModeTableForTest(MainMode(m), MODE_TBL{nullptr, nullptr, nullptr, GetModeName(MainMode(m))}));
    RequestMode(MODE_GAME);
    ModeControl();
    SetGameMode(0);
    SetGameVer(0);
    SetStartUpTimer(0);
    std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
    std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
    InitGhostCarGameInfo();
    InitGhostCarInitValTblPtr();
    // The work areas are cleared before the player's event_id is set, as the clearing would wipe
    // it.
    for (tagEVWORK_CAR& c : evwork_car) std::memset(static_cast<void*>(&c), 0, sizeof c);
    player().event_id = EV_CAR01;
    // 2 stands for a fork not yet decided; 0 and 1 are the two ways.
    SetBranchRecordForTest(2);
  }
  void TearDown() override {
    for (int m = 0; m < MODE_COUNT; ++m) SetModeTableForTest(MainMode(m), modes_[size_t(m)]);
    InitEventControl();
    InitModeControl();
    SetStartUpTimer(0);
    SetGameMode(1);
    InitGhostCarGameInfo();
    TrafficRoad::TearDown();
  }
  static tagEVWORK_CAR& player() { return evwork_car[0]; }
  // Event numbers run parallel to the work array, with the player at EV_CAR01 as index 0. The
  // ghosts' events start at 10, and event 10 + n goes with slot n.
  static tagEVWORK_CAR& car(EventID ev) { return evwork_car[ev - EV_CAR01]; }
  // The four ghost cars opened as the race start opens them.
  static void OpenGhosts() {
    // The open is only a request until EventControl runs, so both calls are needed before a test
    // looks at the ghosts' events.
    EventOpenGhostCar();
    EventControl();
  }
  // The stage written here matters beyond labelling: playback compares it with the player's stage
  // when a stage is cleared.
  static GhostCarStageData Record(int stage, int fork, std::vector<GhostSample> samples) {
    GhostRecordDesc d;
    d.stage = uint8_t(stage);
    d.fork = uint8_t(fork);
    d.samples = std::move(samples);
    return testsupport::BuildGhostRecord(d);
  }
  std::vector<MODE_TBL> modes_;
};

// The expected curve, worked out apart from the game: a quadratic Bezier from p0 to p2 whose
// control point follows the direction from the sample before, pp, to p2. With pp 0, p0 4 and p2 4
// the control point is 5, so half way gives 1 + 2.5 + 1 = 4.5, past both ends. The first stretch
// has no sample before it; its control point is the midpoint, which makes it a straight line.
float Quad(float pp, float p0, float p2, float t, bool first) {
  const float c = first ? (p0 + p2) / 2.0f : p0 + (p2 - pp) / 4.0f;
  return (1 - t) * (1 - t) * p0 + 2 * (1 - t) * t * c + t * t * p2;
}

TEST_F(GhostPlay, OnEveryEighthFrameAtItsSampleAndOnTheCurveBetween) {
  std::vector<GhostSample> s = {GhostSample::At(0, 0, 0), GhostSample::At(0, 0, 8), GhostSample::At(4, 1, 16),
                                GhostSample::At(4, 1, 30)};
  // As 16-bit angles, 0x7F00 and -0x7F00 (0x8100) lie only 0x200 apart across the half turn. Plain
  // signed interpolation would pass through 0 and turn the car almost all the way round.
  s[1].yaw = 0x7F00;
  s[2].yaw = -0x7F00;  // across the half turn: the short way, +0x200
  s[1].steer = 0x1000;
  s[2].steer = -0x1000;
  s[1].crash = s[2].crash = true;
  s[1].crash_value = 1.0f;
  s[2].crash_value = 0.125f;
  s[1].crash_ofs[1] = 0.5f;
  s[2].brake = true;
  GhostCarStageData rec = Record(0, 0, s);
  GhostCarSetPlayData(10, 0, 0, &rec);
  // The play state goes from 1 (bound, not yet played) to 2 (playing) to 3 (at the last sample); 0
  // is a slot with nothing to play.
  EXPECT_EQ(GetGhostCarPlayStat(0), 1);
  tagEVWORK_CAR& g = car(10);
  for (int f = 0; f <= 24; ++f) {
    PlayGhostCar(&g, 0, f);
    const int k = f / 8;
    // On a sample's own frame the values must match exactly, without tolerance. The brake is a
    // switch and is not blended: s[2]'s shows from frame 16, not before.
    if (f % 8 == 0) {
      EXPECT_EQ(g.pos[0], s[k].pos[0]) << f;
      EXPECT_EQ(g.pos[1], s[k].pos[1]) << f;
      EXPECT_EQ(g.pos[2], s[k].pos[2]) << f;
      EXPECT_EQ(g.yaw, s[k].yaw) << f;
      EXPECT_EQ(g.brake, s[k].brake ? 1 : 0) << f;
      EXPECT_EQ(g.crash_left, s[k].crash_value) << f;
    } else if (f % 8 == 4) {
      const bool first = k == 0;
      const GhostSample& pp = s[first ? 0 : k - 1];
      for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(g.pos[a], Quad(pp.pos[a], s[k].pos[a], s[k + 1].pos[a], 0.5f, first), 1e-5f) << f << " axis " << a;
      }
    }
    // Frame 12 is half way from sample 1 to sample 2. The crash value is linear, (1.0 + 0.125) / 2
    // = 0.5625, while the offset follows the curve: 0.25 * 0.5 + 0.5 * 0.5 + 0 = 0.375, where a
    // straight line would give 0.25.
    if (f == 12) {
      EXPECT_EQ(g.yaw, int16_t(-0x8000)) << "half of +0x200 from 0x7F00";
      EXPECT_EQ(g.steer_disp, 0) << "half way from 0x1000 to -0x1000";
      EXPECT_NEAR(g.crash_left, 0.5625f, 1e-6f);
      EXPECT_NEAR(g.crash_ofs[1], 0.375f, 1e-6f) << "on the curve: control point 0.5 + (0 - 0) / 4";
      EXPECT_EQ(g.brake, 0) << "the current sample's";
      EXPECT_EQ(GetGhostCarPlayStat(0), 2);
    }
  }
  EXPECT_EQ(GetGhostCarPlayStat(0), 3) << "the last sample is the current one";
  PlayGhostCar(&g, 0, 25);
  EXPECT_EQ(g.pos[2], 30.0f) << "it stays at its last sample";
}

TEST_F(GhostPlay, CrashValuesBetweenSamples) {
  std::vector<GhostSample> s = {GhostSample::At(0, 0, 0), GhostSample::At(0, 0, 1), GhostSample::At(0, 0, 2)};
  s[1].crash = true;
  s[1].crash_value = 0.4f;
  s[1].crash_ang[2] = 0.5f;
  GhostCarStageData rec = Record(0, 0, s);
  GhostCarSetPlayData(10, 0, 0, &rec);
  tagEVWORK_CAR& g = car(10);
  struct Case {
    int frame;
    float value;
  };
  // Linear between the samples, and 0 below 0.1.
  const Case cases[] = {{0, 0.0f}, {1, 0.0f}, {4, 0.2f}, {8, 0.4f}, {12, 0.2f}, {15, 0.0f}};
  for (int f = 0; f <= 15; ++f) {
    PlayGhostCar(&g, 0, f);
    for (const Case& c : cases) {
      if (c.frame == f) {
        EXPECT_NEAR(g.crash_left, c.value, 1e-5f) << f;
      }
    }
    if (f == 8) {
      // 0.5 radians is about 0x145F in 16-bit angle units, but only the high byte survives in the
      // record, so the angle comes back as 0x1400, about 0.491.
      EXPECT_NEAR(g.crash_ang[2], float(0x1400) * kPi / 32768.0f, 1e-6f);
      EXPECT_NE(g.branch_flags & 0x80, 0) << "the crash-motion bit while the value is above 0";
    }
  }
}

TEST_F(GhostPlay, BranchSamplesStandOnTheBranchThroughItsMatrix) {
  GhostSample b = GhostSample::At(2.0f, 0.0f, -20.0f);
  // Off the course, the sample's position and yaw are relative to the branch, so playback has to
  // move them into the world and mark the car as standing on road 1.
  b.on_course = false;
  b.yaw = 0x1000;
  GhostCarStageData rec = Record(0, 0, {b});
  GhostCarSetPlayData(10, 0, 0, &rec);
  tagEVWORK_CAR& g = car(10);
  PlayGhostCar(&g, 0, 0);
  _D3DVECTOR3 local{2.0f, 0.0f, -20.0f}, want;
  D3DXVec3TransformCoord(&want, &local, &branch_matrix_);
  EXPECT_NEAR(g.pos[0], want.x, 1e-3f);
  EXPECT_NEAR(g.pos[2], want.z, 1e-3f);
  EXPECT_EQ(g.place.road, 1u);
  const int16_t heading = int16_t(std::lround(end_heading_ * 32768.0f / kPi));
  // The difference is taken in 16 bits and read as signed, so a heading near the half turn cannot
  // show as a large error. The 4 units allow for rounding.
  EXPECT_NEAR(int16_t(uint16_t(g.yaw) - uint16_t(heading + 0x1000)), 0, 4) << "turned by the branch's heading";
}

TEST_F(GhostPlay, AnEmptyStreamLeavesItsCarWhereItWas) {
  OpenGhosts();
  GhostCarStageData rec = Record(0, 0, {});
  ASSERT_EQ(rec.stream_len, 0u);
  GhostCarSetPlayData(10, 0, 0, &rec);
  tagEVWORK_CAR& g = car(10);
  // Nonzero marks, so that a car wrongly moved to the origin would be noticed.
  g.pos[0] = 7.0f;
  g.pos[2] = 9.0f;
  for (int f = 0; f < 20; ++f) EventControl();
  EXPECT_EQ(g.pos[0], 7.0f);
  EXPECT_EQ(g.pos[2], 9.0f);
  EXPECT_EQ(GetGhostCarPlayStat(0), 0);
  EXPECT_EQ(CheckEventOpen(10), 2) << "not closed";
}

TEST_F(GhostPlay, ACraftedStreamEndsPlaybackAtItsLength) {
  GhostCarStageData rec = Record(0, 0, {GhostSample::At(1, 0, 1), GhostSample::At(2, 0, 2), GhostSample::At(3, 0, 3)});
  // The third sample is due at frame 16, but its bytes now run past the stated length. Playback
  // must stop at the second one instead of reading on, although the frames asked for go up to 40.
  rec.stream_len -= 6;  // the last sample cut through its coordinates
  GhostCarSetPlayData(10, 0, 0, &rec);
  tagEVWORK_CAR& g = car(10);
  for (int f = 0; f <= 40; ++f) PlayGhostCar(&g, 0, f);
  EXPECT_EQ(GetGhostCarPlayStat(0), 3);
  EXPECT_EQ(g.pos[0], 2.0f) << "the last whole sample";
}

TEST_F(GhostPlay, BindingBeforeTheStartAndByFork) {
  OpenGhosts();
  for (int stage = 0; stage < 15; ++stage)
    for (int fork : {0, 1}) ghost_car_play_data[stage][fork] = Record(stage, fork, {GhostSample::At(0, 0, float(stage))});
  // Before the start: stage 0's two records on events 10 and 11.
  SetStartUpTimer(100);
  GhostCarPlayManage();
  EXPECT_EQ(gcar_game_info.slot[0].rec, &ghost_car_play_data[0][0]);
  EXPECT_EQ(gcar_game_info.slot[1].rec, &ghost_car_play_data[0][1]);
  // Bits 0x30 of ai_flags3 tell which of the two records the car plays: 0x10 for the first, 0x20
  // for the second, and 0 once it is unbound.
  EXPECT_EQ(car(10).othcar_ctrl.ai_flags3 & 0x30, 0x10);
  EXPECT_EQ(car(11).othcar_ctrl.ai_flags3 & 0x30, 0x20);
  EXPECT_EQ(gcar_game_info.slot[2].rec, nullptr);
  SetStartUpTimer(0);
  struct Case {
    const char* what;
    uint32_t stage;
    int32_t fork;
    int next;
    int bound;  // next-stage records bound
  };
  // Stages are numbered level by level, each level one wider than the last, so the next stage is
  // stage + level + 1 + fork: stage 3 on level 2 with fork 0 leads to 6, and stage 6 on level 3
  // with fork 1 leads to 11. A last-level stage binds one record only; the fastest-run test keeps
  // its whole run in the second place.
  const Case cases[] = {
      {"level 0, fork 1", 0, 1, 2, 2},
      {"level 2, fork 0", 3, 0, 6, 2},
      {"the level before the last: one", 6, 1, 11, 1},
      {"the last level: none", 12, 0, -1, 0},
  };
  for (const Case& c : cases) {
    // Slots are emptied first, or a record left from the case before would be counted as bound by
    // this one.
    for (int s = 0; s < 4; ++s) GhostCarSetPlayData(10 + s, s, 0, nullptr);
    player().place.stage = c.stage;
    // Binding happens on the change from undecided to decided, so one call must see the 2 before
    // the next call sees the fork.
    SetBranchRecordForTest(2);
    GhostCarPlayManage();
    SetBranchRecordForTest(c.fork);
    GhostCarPlayManage();
    int bound = 0;
    for (int s = 0; s < 4; ++s) {
      if (gcar_game_info.slot[s].rec) {
        EXPECT_EQ(gcar_game_info.slot[s].rec->stage, c.next) << c.what;
        ++bound;
      }
    }
    EXPECT_EQ(bound, c.bound) << c.what;
    if (c.bound > 0) {
      EXPECT_EQ(gcar_game_info.slot[0].rec, &ghost_car_play_data[c.next][0]) << c.what << ": fork 0's first";
    }
    EXPECT_EQ(ghost_car_rec_data[GetNowStageLevel(int32_t(c.stage))].fork, c.fork) << c.what;
    // Only the change from undecided binds.
    GhostCarPlayManage();
    int again = 0;
    for (int s = 0; s < 4; ++s) again += gcar_game_info.slot[s].rec ? 1 : 0;
    EXPECT_EQ(again, c.bound) << c.what;
  }
}

TEST_F(GhostPlay, AnotherStagesRecordIsUnboundWhenAStageIsCleared) {
  GhostCarStageData rec = Record(0, 0, {GhostSample::At(0, 0, 0), GhostSample::At(0, 0, 1)});
  OpenGhosts();
  GhostCarSetPlayData(10, 0, 0, &rec);
  player().place.stage = 1;
  PlayGhostCar(&car(10), 0, 0);
  EXPECT_EQ(gcar_game_info.slot[0].rec, &rec) << "no stage clear this frame";
  SetStageClearFlag(1);
  // The record is of stage 0 and the player is on stage 1, yet the mismatch counts only on a frame
  // with the stage clear flag set.
  PlayGhostCar(&car(10), 0, 1);
  EXPECT_EQ(gcar_game_info.slot[0].rec, nullptr);
  EXPECT_EQ(car(10).othcar_ctrl.ai_flags3 & 0x30, 0);
}

TEST_F(GhostPlay, TheFastestRunAppearsNeverAtOnceOrAtItsEntryFrame) {
  constexpr int32_t kEntry = 1000;
  struct Case {
    const char* what;
    uint32_t reached;  // game frame at which the player reaches the last level
    int32_t state;     // right after
    uint32_t frame;    // the whole run's own frame counter then
    float z;           // where it then stands
  };
  // A run may be joined up to 60 frames late, and then starts that far in so that it stays in time
  // with the player: frame 60 is 60 / 8 = 7.5 samples along, and z equals the sample number. One
  // frame later it is given up for good, state 2.
  const Case cases[] = {
      {"61 frames late: never", kEntry + 61, 2, 0, 0.0f},
      // Half way between samples 7 and 8, on the curve from sample 6.
      {"60 frames late: at once, 60 frames into its run", kEntry + 60, 1, 60, 7.5f},
      {"on its frame", kEntry, 1, 0, 0.0f},
      {"early: waits", kEntry - 30, 0, 0, 0.0f},
  };
  std::vector<GhostSample> samples;
  for (int i = 0; i < 20; ++i) samples.push_back(GhostSample::At(0, 0, float(i)));
  for (const Case& c : cases) {
    // The fastest run's state carries over between calls, so each case starts afresh. This reset
    // comes before game_frame is set, and the events are cleared before the ghosts are opened
    // again.
    InitGhostCarGameInfo();
    InitEventControl();
    InitGhostCarInitValTblPtr();
    OpenGhosts();
    GhostRecordDesc d;
    d.stage = 12;
    d.fork = 0;
    d.whole_run = 1;
    d.last_level_frame = kEntry;
    d.samples = samples;
    ghost_car_play_data[12][1] = testsupport::BuildGhostRecord(d);
    player().place.stage = 12;
    gcar_game_info.game_frame = c.reached;
    FastestGcCtrl();
    EXPECT_EQ(gcar_game_info.fastest_state, c.state) << c.what;
    EXPECT_EQ(GetGhostCarFastestStartFlag(), c.state == 2 ? 0 : 1) << c.what;
    if (c.state == 1) {
      EXPECT_EQ(GetFastestGhostCarWork(), &car(10)) << c.what;
      EXPECT_EQ(GhostCarGetFrameNo(0), c.frame) << c.what;
      PlayGhostCar(&car(10), 0, int32_t(GhostCarGetFrameNo(0)));
      EXPECT_NEAR(car(10).pos[2], c.z, 1e-5f) << c.what << ": where the run was then";
    }
    if (c.state == 0) {
      EXPECT_EQ(GetFastestGhostCarWork(), nullptr);
      int waited = 0;
      // The wait must end exactly on the entry frame, 30 steps on. The limit of 100 keeps a run
      // that does not start from hanging the test.
      while (gcar_game_info.fastest_state == 0 && waited < 100) {
        gcar_game_info.game_frame += 1;
        FastestGcCtrl();
        ++waited;
      }
      EXPECT_EQ(gcar_game_info.game_frame, uint32_t(kEntry)) << c.what;
      EXPECT_EQ(GetFastestGhostCarWork(), &car(10)) << c.what;
    }
  }
}

TEST_F(GhostPlay, TheFadeMovesOneStepAFrameTowardsItsTarget) {
  constexpr float kStep = 0.006644518f;
  struct Case {
    const char* what;
    float now;
    bool playing;
    int32_t ahead;
    float want;
  };
  // The lead picks the target: 3 or more ahead gives 0.8, less gives 0.4, and not playing gives
  // 0.25. A step that would pass the target lands on it: 0.798 + 0.0066 would be 0.8046, so the
  // result is 0.8. The full way from 0.25 to 0.8 takes 83 frames.
  const Case cases[] = {
      {"not playing: towards 0.25", 0.5f, false, 10, 0.5f - kStep},
      {"playing, 2 ahead: towards 0.4", 0.5f, true, 2, 0.5f - kStep},
      {"playing, 3 ahead: towards 0.8", 0.5f, true, 3, 0.5f + kStep},
      {"playing, behind: 0.4", 0.3f, true, -5, 0.3f + kStep},
      {"snaps at the target", 0.798f, true, 3, 0.8f},
      {"snaps from above", 0.253f, false, 0, 0.25f},
      {"stays at the target", 0.4f, true, 0, 0.4f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(GhostTransparencyStep(c.now, c.playing, c.ahead), c.want) << c.what;
}

TEST_F(GhostPlay, RecordingClosesALevelAtTheStageClearAndTheGoal) {
  ASSERT_EQ(GetLastLevel(), 4);
  player().kind = 3;
  player().colour = 5;
  player().transmission = 1;
  gcar_game_info.ability = 2;
  // While the start timer runs, the recorder fills in the car's details for every level and the
  // frame count stays at 0.
  SetStartUpTimer(100);
  RecordGhostCar(&player());
  EXPECT_EQ(ghost_car_rec_data[4].version, 306);
  EXPECT_EQ(ghost_car_rec_data[4].car_kind, 3);
  EXPECT_EQ(ghost_car_rec_data[2].colour, 5);
  EXPECT_EQ(ghost_car_rec_data[0].ability, 2);
  EXPECT_EQ(ghost_car_rec_data[0].interval, 8);
  SetStartUpTimer(0);
  // The test moves the two counters itself, after the call, so the first call records frame 0.
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      player().pos[2] += 1.0f;
      RecordGhostCar(&player());
      gcar_game_info.rec_frame += 1;
      gcar_game_info.game_frame += 1;
    }
  };
  frames(17);  // samples at 0, 8 and 16
  // Taken before the closing call. That call comes at frame 17, which is no sample frame, so the
  // closed stream must have exactly this length.
  const uint32_t bytes = gcar_game_info.enc.bytes;
  EXPECT_GT(bytes, 0u);
  SetKeepLapTimeForTest(0, 41000);
  // All four sector times are set to 9000, yet the fourth is expected as 41000: closing a level
  // writes the lap time over its last sector.
  for (int32_t sector = 0; sector < 4; ++sector) SetSectorTimeGCForTest(0, sector, 9000);
  player().place.stage = 2;
  SetStageClearFlag(1);
  frames(1);
  SetStageClearFlag(0);
  const GhostCarStageData& r0 = ghost_car_rec_data[0];
  EXPECT_EQ(std::memcmp(r0.magic, "QHOT", 4), 0);
  EXPECT_EQ(r0.stream_len, bytes);
  EXPECT_EQ(r0.lap_time, 41000);
  EXPECT_EQ(r0.sector_time[0], 9000);
  EXPECT_EQ(r0.sector_time[3], 41000);
  EXPECT_EQ(ghost_car_rec_data[1].stage, 2);
  EXPECT_EQ(gcar_game_info.rec_frame, 1u) << "restarted on that frame";
  EXPECT_EQ(gcar_game_info.enc.bytes, 17u) << "the new level's first sample taken at its frame 0";
  frames(9);
  EXPECT_GT(gcar_game_info.enc.bytes, 0u);
  // The last level: its entry frame, then the goal closes it with the goal time.
  player().place.stage = 12;
  SetStageClearFlag(1);
  frames(1);
  SetStageClearFlag(0);
  // One less, because the counter moved on after the call that noted the entry frame.
  EXPECT_EQ(ghost_car_rec_data[4].last_level_frame, int32_t(gcar_game_info.game_frame - 1));
  EXPECT_EQ(ghost_car_rec_data[4].stage, 12);
  frames(30);
  SetKeepLapTimeForTest(4, 50000);
  SetGoalTimeForTest(180000, 0);
  SetGoalFlag(1);
  frames(3);
  const GhostCarStageData& r4 = ghost_car_rec_data[4];
  EXPECT_EQ(std::memcmp(r4.magic, "QHOT", 4), 0);
  EXPECT_EQ(r4.goal_time, 180000);
  EXPECT_EQ(r4.lap_time, 50000);
  EXPECT_EQ(r4.sector_time[2], 50000) << "the last level's third time is the lap time too";
  EXPECT_GT(r4.stream_len, 0u) << "closed once, not again while the goal flag stays";
}

}  // namespace
