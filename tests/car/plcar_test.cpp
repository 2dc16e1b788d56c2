// The player car's race frame and body step on the car rig over writer-made roads: set-up, the
// body's activity, the frame's checks, the rebound and the wreck move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "cabinet/io.h"
#include "car/car.h"
#include "car/car_body.h"
#include "car/car_coli.h"
#include "car/car_drive.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "link/link.h"
#include "link/testing.h"
#include "race/race.h"
#include "render/dx_matrix.h"
#include "sound/sound.h"
#include "tests/car/plcar_checks.h"
#include "testsupport/car_rig.h"
#include "testsupport/coli_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/link_race.h"

using namespace testsupport;

namespace {

// Headings are 16-bit integers with 32768 units to half a turn, so units * kPi / 32768 gives
// radians.
constexpr float kPi = 3.14159265358979f;

// A straight three-lane road (x from -6 to 6, running towards -z from z = 0) with wall strips from
// x = -8 to -6 and 6 to 8.
ColiSetDesc Road(float length = 1000.0f, int wall_kind = 5) {
  RoadDesc r;
  r.lanes = 3;
  r.wall_kind = wall_kind;
  // A single piece with no turn keeps the road heading at 0 and the centre line at x = 0, so the
  // tests can read pos[0] as the sideways offset and yaw as the heading error.
  r.pieces.push_back(RoadPiece{length, 0, 0});
  return BuildRoad(r);
}


// Fixture for tests that need the event, mode and sound machinery around a car. Start puts a car
// on a road, EnterMode fakes a game mode, and Frame runs one car frame plus the event pass. What
// these change is global, so TearDown puts it back even for tests that never call Start.
class PlCarTest : public testing::Test {
 protected:
  static void ResetRecords() {
    testsupport::ResetGameForTest();
    while (sound::SndQueueLength() > 0) FlushSndQueue();
    // Cleared after the queue is drained, so codes recorded while draining are not counted by the
    // next test.
    sound::ClearRecords();
  }
  void SetUp() override {
    ResetRecords();
    SetGameMode(1);
    // One entrant means an unlinked start. The link tests raise the number themselves after
    // calling Start.
    testsupport::SetLinkedEntrantsForTest(1);
    // Far above the last 60 counts, so the time-up handling, which cuts the throttle and brakes,
    // stays out of every test that does not set the timer itself.
    SetGameTimer(1 << 20);
    // Remembered so that TearDown can check that the test left info_stack as deep as it found it.
    depth_ = info_stack.depth;
  }
  void TearDown() override {
    // The close request is carried out by the event pass that follows, so the sound task ends
    // before the rig is stopped.
    EventClose(EV_SOUND);
    EventControl();
    rig_.Stop();
    // The saved rows go back before the switch to MODE_SYSTEM below, so that switch already runs
    // with the real table and no stub outlives the test.
    for (auto& [mode, row] : saved_modes_) SetModeTableForTest(mode, row);
    SetStartUpTimer(0);
    RequestMode(MODE_SYSTEM);
    ModeControl();
    ResetRecords();
    SetGameMode(0);
    EXPECT_EQ(info_stack.depth, depth_);
  }
  // The defaults place a kind 1 car at course length 20 with the automatic transmission;
  // transmission 1 is manual. A test may call this repeatedly to begin each case with a new car.
  void Start(const ColiSetDesc& road = Road(), int32_t cslen = 20, int32_t transmission = 0) {
    ASSERT_TRUE(rig_.Start(road, 1, transmission, cslen, RigBody::kFull)) << rig_.why();
    InitEventControl();
    // Opening only requests the task; the EventControl call after it brings the task up, so it is
    // running before the first frame.
    EventOpen(EV_SOUND, 29);
    EventControl();
  }
  tagEVWORK_CAR& car() { return rig_.car(); }
  tagCAR_WORK& cw() { return rig_.work(); }
  float P(int n) { return CarSpec(car().spec, n); }

  // Puts the mode machine into a mode whose handlers do nothing.
  void EnterMode(MainMode m) {
    // MODE_SYSTEM is stubbed along with the target because the machine passes from one to the
    // other. A row is saved only the first time its mode is seen; saving it again would keep the
    // stub in place of the real row, and TearDown would then restore the stub.
    for (MainMode x : {m, MODE_SYSTEM})
      if (!saved_modes_.count(x)) saved_modes_[x] = SetModeTableForTest(x, MODE_TBL{nullptr, nullptr, nullptr, "T"});
    RequestMode(m);
    // RequestMode only asks for the change; this call carries it out, so the mode is current when
    // EnterMode returns.
    ModeControl();
  }
  // One frame of the car, the sound task serving the queue as it does in a race.
  void Frame() {
    // The car runs first so that sounds it queues in this frame are served by the event pass of
    // the same frame.
    rig_.Frame();
    EventControl();
  }

  CarRig rig_;
  int depth_ = 0;
  // The real table rows by mode, filled by EnterMode and written back by TearDown.
  std::map<MainMode, MODE_TBL> saved_modes_;
};

}  // namespace


// ---------------------------------------------------------------------------------------------
// Driving
// ---------------------------------------------------------------------------------------------

TEST_F(PlCarTest, SettlesOnItsWheelsAndDrivesAlongTheRoadShiftingUp) {
  // Long enough for the whole drive: even at the 600 km/h limit the car covers 600 / 216.72 = 2.77
  // units a frame, about 1,940 units in 700 frames.
  Start(Road(3000.0f));
  rig_.Controls(0, 0, 0);
  // Standing frames let the suspension come to rest before the attitude is checked. The limit of
  // 200 units is about 1.1 degrees.
  rig_.Frames(30);
  ASSERT_TRUE(AllFinite(car(), cw()));
  EXPECT_LT(std::abs(car().pitch), 200);
  EXPECT_LT(std::abs(car().roll), 200);
  EXPECT_LT(car().kmh, 1);
  for (const tagTIRE_WORK& t : cw().tyres) {
    EXPECT_EQ(t.flags & 1u, 0u) << "every wheel on the ground";
    EXPECT_GT(t.load, 0.0f);
  }
  rig_.Controls(255, 0, 0);
  std::vector<int> shifts;
  // The frame at whose end the speed first passed the current gear's entry, or -1 while it has
  // not. If the speed passes at the end of frame 200, the shift has to show in frame 201, where
  // exceeded equals f - 1, and the search starts again for the next gear.
  int exceeded = -1;
  for (int f = 0; f < 700; ++f) {
    const int32_t gear = car().gear;
    // Gear and entry are read before the frame because the frame may change the gear, and the
    // speed has to be compared with the entry of the gear it was driven in.
    const float entry = car().shift_up[gear];
    Frame();
    ASSERT_TRUE(AllFinite(car(), cw())) << f;
    ASSERT_LE(car().kmh, 600) << f;
    ASSERT_EQ(car().out_side, 0u) << f;
    ASSERT_EQ(car().coli_flags & (kCarColiWall >> 16), 0) << f;
    // With the wheel straight on a straight road, a sideways drift of half a unit already means
    // the forces on the left and right do not balance.
    ASSERT_LT(std::fabs(car().pos[0]), 0.5f) << f;
    if (car().gear != gear) {
      // An up-shift comes the frame after the speed first passes the gear's entry.
      EXPECT_EQ(car().gear, gear + 1) << f;
      EXPECT_EQ(exceeded, f - 1) << "gear " << gear;
      shifts.push_back(f);
      exceeded = -1;
    } else if (exceeded < 0 && car().speed > entry) {
      exceeded = f;
    }
  }
  EXPECT_GE(car().gear, 3);
  EXPECT_GE(shifts.size(), 2u);
  EXPECT_GT(car().kmh, 250);
}

TEST_F(PlCarTest, ManualGearsChangeOnlyWhenTheLeverIsPulled) {
  Start(Road(3000.0f), 20, 1);
  std::vector<int> pulls = {120, 220, 300}, changes;
  for (int f = 0; f < 400; ++f) {
    // The lever is pulled for a single frame each time, while the throttle stays fully open
    // throughout.
    const bool pull = std::find(pulls.begin(), pulls.end(), f) != pulls.end();
    // The controls settle with the board's frames, so the car's frame follows at once.
    rig_.Controls(255, 0, 0, pull ? uint32_t(SW_SHIFT_UP) : 0u);
    const int32_t gear = car().gear;
    rig_.Step();
    if (car().gear != gear) {
      EXPECT_EQ(car().gear, gear + 1);
      changes.push_back(f);
    }
  }
  // Comparing the whole lists checks two things at once: each pull shifts in its own frame, and
  // full throttle without a pull changes no gear.
  EXPECT_EQ(changes, pulls);
}

TEST_F(PlCarTest, HeldOnTheGridUntilTheCountdownIsNearlyOver) {
  // MODE_START holds the car whatever the countdown says. MODE_GAME holds it above 60 and lets go
  // at 60, so 61 and 60 test both sides of the limit. The attract mode ignores the countdown.
  struct Case {
    MainMode mode;
    uint16_t countdown;
    bool held;
  } cases[] = {
      {MODE_START, 0, true}, {MODE_GAME, 300, true}, {MODE_GAME, 61, true},
      {MODE_GAME, 60, false}, {MODE_ADVERTISE, 300, false},
  };
  for (const Case& c : cases) {
    Start();
    EnterMode(c.mode);
    SetStartUpTimer(c.countdown);
    rig_.Controls(255, 0, 0);
    float pos[3];
    std::memcpy(pos, car().pos, sizeof pos);
    const int16_t yaw = car().yaw, pitch = car().pitch, roll = car().roll;
    // The rows at the limit rely on the countdown keeping its value over these 20 frames: with 61
    // the car must still be held and unmoved at the end.
    rig_.Frames(20);
    const std::string what = std::string(GetModeName(c.mode)) + " " + std::to_string(c.countdown);
    EXPECT_EQ((car().flags & kCarHeld) != 0, c.held) << what;
    if (c.held) {
      for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(car().pos[i], pos[i]) << what;
      EXPECT_EQ(car().yaw, yaw) << what;
      EXPECT_EQ(car().pitch, pitch) << what;
      EXPECT_EQ(car().roll, roll) << what;
      for (float m : car().move) EXPECT_EQ(m, 0.0f) << what;
    } else {
      // The car faces -z, so moving off makes pos[2] smaller.
      EXPECT_LT(car().pos[2], pos[2] - 0.1f) << what << ": the car moves off";
    }
  }
}

TEST_F(PlCarTest, TimeUpBrakesTheCarToRestWithTheWheelStraight) {
  Start(Road(2000.0f));
  // Speed is in units a frame, and 1.0 is 216.72 km/h.
  rig_.SetSpeed(1.0f);
  // Throttle and steering stay held for the whole test, so the zeros expected below can come only
  // from the time-up handling and not from the driver letting go.
  rig_.Controls(255, 0, 60);
  // One timer count a frame, 61 frames in all. The throttle is cut from the first of them, the
  // steering is zeroed from count 10 down, and the full brake is required at 0.
  for (int t = 60; t >= 0; --t) {
    SetGameTimer(t);
    Frame();
    ASSERT_TRUE(AllFinite(car(), cw())) << t;
    EXPECT_EQ(car().accel, 0) << t;
    if (t < 11) {
      EXPECT_EQ(car().steer_input, 0) << t;
    }
    if (t <= 0) {
      EXPECT_EQ(car().brake, 255);
    }
  }
  // The last frames' velocity cut is measured against the frame before's braking, which the tyres
  // do not repeat exactly: the car ends at a crawl and the full brake holds it from there.
  EXPECT_LT(car().speed, 0.05f) << "down from 217 km/h to a crawl when the timer ends";
  EXPECT_EQ(car().out_side, 0u);
  rig_.Frames(20);
  EXPECT_LT(car().speed, 0.001f);
}

TEST_F(PlCarTest, AWallHitAtSpeedReboundsOnceAndTheCarRunsOnAlongTheRoad) {
  Start(Road(2000.0f), 20);
  rig_.Controls(255, 0, 0);
  rig_.Frames(240);
  ASSERT_GT(car().kmh, 150);
  // A positive steer value turns right, towards the wall strip that begins at x = 6.
  rig_.Controls(255, 0, 40);
  int hit = -1;
  for (int f = 0; f < 80 && hit < 0; ++f) {
    Frame();
    if (car().rebound_frames > 0) hit = f;
  }
  ASSERT_GE(hit, 0) << "steered into the right-hand wall, the car rebounds";
  EXPECT_EQ(car().rebound_kind, 1);
  rig_.Controls(255, 0, 0);
  int back = -1;
  uint16_t last_cslen = car().total_cslen;
  for (int f = 0; f < 120; ++f) {
    Frame();
    ASSERT_TRUE(AllFinite(car(), cw())) << f;
    // The cast to int16_t wraps the difference into half a turn either way, so headings on both
    // sides of the wrap compare properly: a raw difference of 64000 becomes -1536. The limit of
    // 5461 used below is 30 degrees.
    const int32_t off = std::abs(int16_t(uint16_t(car().yaw - car().road_dir)));
    // All four conditions must hold in one frame: the rebound is over, the heading is near the
    // road's, the car is not outside, and the course length has just gone up. The last one rules
    // out a car that is standing still or sliding backwards.
    if (back < 0 && car().rebound_frames == 0 && off < 5461 && car().out_side == 0 &&
        car().total_cslen > last_cslen)
      back = f;
    last_cslen = car().total_cslen;
  }
  EXPECT_GE(back, 0) << "back on the road moving along it within 120 frames";
  // The records were cleared in SetUp and not since, so the count covers the hit and all 120
  // frames after it; a second rebound would raise it to 2.
  EXPECT_EQ(QueuedCount(0x10020), 1) << "the rebound sound once";
}

TEST_F(PlCarTest, AWreckMovesInEqualStepsAndEndsOnTheRoad) {
  // Without a turn the body's steps are equal; with one the heading turns in equal steps too (the
  // car's reference point then swings a little about the centre of gravity).
  for (int16_t turn : {int16_t(0), int16_t(2000)}) {
    Start(Road(1000.0f), 20);
    rig_.Controls(0, 0, 0);
    rig_.Frames(10);
    tagEVWORK_CAR& c = car();
    const float from[3] = {c.pos[0], c.pos[1], c.pos[2]};
    c.wreck_frames = c.wreck_total = 61;  // a 60-frame wreck, as the wall check starts one
    c.wreck_pos[0] = from[0] + 3.0f;
    c.wreck_pos[1] = from[1];
    c.wreck_pos[2] = from[2] - 30.0f;
    c.wreck_yaw = turn;
    c.wreck_place = c.place;
    // A reference, so _41 and _43 give the body's current position after each frame. The body is
    // measured rather than pos because pos swings about the centre of gravity while the car turns.
    const _D3DMATRIX& b = cw().body.matrix;
    float last_x = b._41, last_z = b._43;
    int16_t last_yaw = c.yaw;
    for (int f = 0; f < 60; ++f) {
      Frame();
      const float tol = turn == 0 ? 2e-4f : 5e-3f;
      // The target is 3 units to the right and 30 ahead, so each of the 60 frames must move the
      // body by 0.05 in x and -0.5 in z.
      EXPECT_NEAR(b._41 - last_x, 3.0f / 60.0f, tol) << turn << " frame " << f;
      EXPECT_NEAR(b._43 - last_z, -30.0f / 60.0f, tol) << turn << " frame " << f;
      // A turn of 2000 over 60 frames is 33.3 units a frame. The heading is an integer, so single
      // steps come out as 33 or 34 and need the tolerance.
      EXPECT_NEAR(c.yaw - last_yaw, turn / 60.0f, 1.5f) << turn << " frame " << f;
      last_x = b._41;
      last_z = b._43;
      last_yaw = c.yaw;
      // The counter starts at 61 and reads 60 after the first frame and 1 after the last of these,
      // which leaves one more frame to finish the wreck.
      EXPECT_EQ(c.wreck_frames, 60 - f);
    }
    EXPECT_NEAR(c.pos[0], from[0] + 3.0f, 1e-3f);
    EXPECT_NEAR(c.pos[2], from[2] - 30.0f, 1e-3f);
    EXPECT_NEAR(c.yaw, turn, 2);
    // The last frame finishes the wreck: on its cross-section's centre, facing along the road.
    Frame();
    EXPECT_EQ(c.wreck_frames, 0);
    // The moves ended 3 units right of the centre line, and in the second round 2000 units off the
    // road's heading, so x = 0 and yaw = 0 can only come from the finishing frame.
    EXPECT_NEAR(c.pos[0], 0.0f, 1e-3f) << turn;
    EXPECT_EQ(c.yaw, 0) << turn;
  }
}

// ---------------------------------------------------------------------------------------------
// Set-up and per-frame checks
// ---------------------------------------------------------------------------------------------

TEST_F(PlCarTest, StartPositionsByLinkRank) {
  // The grid alternates sides with 5 units between ranks, and rank 0 is furthest ahead because the
  // cars face -z: rank 0 at (2, -20), rank 1 at (-2, -15), rank 3 at (-2, -5). A lone entrant, or
  // a rank outside the grid, gets the single start at (0, -16).
  struct Case {
    int32_t nodes, rank;
    float x, z;
  } cases[] = {
      {1, 3, 0.0f, -16.0f}, {2, 0, 2.0f, -20.0f}, {2, 3, -2.0f, -5.0f}, {3, 1, -2.0f, -15.0f},
      {2, 9, 0.0f, -16.0f},  // a rank off the grid from a peer
      {2, -1, 0.0f, -16.0f},
  };
  Start();
  for (const Case& c : cases) {
    testsupport::SetLinkedEntrantsForTest(c.nodes);
    if (testsupport::LinkRaceScript* race = testsupport::CurrentLinkRace()) {
      // The rank is stored as an unsigned byte, so the -1 row arrives as 255 and tests the upper
      // bound again rather than a negative index.
      race->matching().rank[0] = uint8_t(c.rank);
    }
    // Rewinds the table for each case. It holds four rows and there are six cases, so without this
    // the later ones would have their rows refused.
    InitPlCarInitValTblPtr();
    SetEvPlCarInitValTbl(EV_CAR01, 0, 1, 2, kCarPlayer);
    tagEVWORK_CAR ev;
    GamePlCar_Init(&ev);
    EXPECT_FLOAT_EQ(ev.pos[0], c.x) << c.nodes << " " << c.rank;
    EXPECT_FLOAT_EQ(ev.pos[1], 0.0f);
    EXPECT_FLOAT_EQ(ev.pos[2], c.z) << c.nodes << " " << c.rank;
    EXPECT_FLOAT_EQ(ev.disp_pos[2], c.z);
    EXPECT_EQ(ev.kind, 1);
    EXPECT_EQ(ev.colour, 2);
    EXPECT_EQ(ev.event_id, EV_CAR01);
  }
}

TEST_F(PlCarTest, TheInitTableTakesFourRowsAndALateRowGivesTheDefaults) {
  InitPlCarInitValTblPtr();
  // The arguments are event, node, kind, colour and flags. Node and kind follow i while the colour
  // is i + 1, so a mix-up of colour with either of them shows in the checks below.
  for (int i = 0; i < 5; ++i) SetEvPlCarInitValTbl(EV_CAR01 + i, uint8_t(i), i, uint8_t(i + 1), kCarPlayer);
  for (int i = 0; i < 5; ++i) {
    tagEVWORK_CAR ev;
    // Each call takes the next unread row, so the cars come out in the order the rows were
    // written.
    CommonPlCarInit(&ev);
    if (i < 4) {
      EXPECT_EQ(ev.event_id, EV_CAR01 + i);
      EXPECT_EQ(ev.kind, i);
      EXPECT_EQ(ev.colour, i + 1);
      EXPECT_EQ(ev.node, i);
      EXPECT_TRUE(ev.flags & kCarPlayer);
      ASSERT_NE(ev.spec, nullptr);
      EXPECT_EQ(ev.gear, 1);
      EXPECT_EQ(ev.rpm, int32_t(CarSpec(ev.spec, 74) * 9.549296f));
      EXPECT_EQ(ev.crash_frames, 0x7FFFFFFF);
      EXPECT_EQ(CrushKindOf(&ev), 1);
    } else {
      // The fifth row was refused: this car keeps what CarInit gives.
      EXPECT_EQ(ev.event_id, 0) << "row " << i;
      EXPECT_EQ(ev.kind, 0);
      EXPECT_EQ(ev.flags & kCarPlayer, 0);
    }
  }
}

TEST_F(PlCarTest, ControlsTable) {
  Start();
  struct Case {
    const char* what;
    // More than 120 frames facing back cuts the throttle and applies the full brake, so 120 and
    // 121 test the limit. Remaining stiffness also brakes fully but leaves the throttle as the
    // driver has it.
    int16_t reverse_frames;
    float stiff;
    bool button;
    uint16_t flash_before;
    int32_t accel, brake;
    uint16_t flash_after;
  } cases[] = {
      {"driving", 0, 0.0f, false, 0, 255, 0, 0},
      {"facing back 120 frames", 120, 0.0f, false, 0, 255, 0, 0},
      {"facing back 121 frames", 121, 0.0f, false, 0, 0, 255, 0},
      {"stiff after a crash", 0, 0.5f, false, 0, 255, 255, 0},
      {"button pressed", 0, 0.0f, true, 0, 255, 0, 30},
      {"button held", 0, 0.0f, true, 12, 255, 0, 12},
  };
  // The rows share one car and depend on their order: when "button held" runs, flash_button is
  // already 1 from "button pressed". A new press starts the timer at 30, while a held button
  // leaves the running timer at 12.
  for (const Case& c : cases) {
    // The pedals read back exactly at their ends.
    rig_.Controls(255, 0, 50, c.button ? uint32_t(SW_START) : 0u);
    tagEVWORK_CAR& ev = car();
    ev.reverse_frames = c.reverse_frames;
    ev.stiff_left = c.stiff;
    ev.flash_timer = c.flash_before;
    OperationInput(&ev);
    EXPECT_EQ(ev.accel, c.accel) << c.what;
    EXPECT_EQ(ev.brake, c.brake) << c.what;
    EXPECT_EQ(ev.flash_timer, c.flash_after) << c.what;
    EXPECT_EQ(ev.flash_button, c.button ? 1 : 0) << c.what;
    if (c.reverse_frames < 121) {
      // The steering value is scaled by 256, so 50 becomes 12800. The row facing back is left out,
      // as the driver's steering is not what this test expects there.
      EXPECT_EQ(ev.steer_input, 50 * 256) << c.what;
    }
  }
  // The throttle, steering and button of the last row are still held here, yet the start mode must
  // report every control as zero and also clear the running flash timer.
  EnterMode(MODE_START);
  car().flash_timer = 9;
  OperationInput(&car());
  EXPECT_EQ(car().accel, 0);
  EXPECT_EQ(car().brake, 0);
  EXPECT_EQ(car().steer_input, 0);
  EXPECT_EQ(car().flash_timer, 0);
}

TEST(PlCarFrame, ReverseThresholdNarrowsFromTheFirstFrame) {
  // The allowed angle starts at 14336 and shrinks by 32 for each frame already counted, down to
  // 10240: after 127 frames it is 14336 - 127 * 32 = 10272, after 128 it is 10240, and after 400
  // it is still 10240. An angle equal to the limit resets the count to 0; one unit more adds a
  // frame.
  struct Case {
    int16_t frames_before;
    int32_t off;  // travel direction less road direction
    int16_t frames_after;
  } cases[] = {
      {0, 14336, 0}, {0, 14337, 1}, {0, -14337, 1}, {127, 10272, 0}, {127, 10273, 128},
      {128, 10240, 0}, {128, 10241, 129}, {400, 10241, 401}, {400, -10240, 0},
  };
  for (const Case& c : cases) {
    tagEVWORK_CAR ev;
    CarInit(&ev);
    tagCAR_WORK cw;
    // A road direction other than 0 makes sure that the difference is tested and not the travel
    // direction alone. The sum in travel_yaw may wrap: 3000 - 14337 is stored as 54199.
    ev.road_dir = 3000;
    ev.travel_yaw = uint16_t(3000 + c.off);
    ev.yaw = 3000;
    ev.reverse_frames = c.frames_before;
    CheckReverseCar(&ev, &cw);
    EXPECT_EQ(ev.reverse_frames, c.frames_after) << c.frames_before << " " << c.off;
  }
}

TEST(PlCarFrame, FacingBackTheCarIsNudgedAlongTheRoadAndItsHeadingHeld) {
  tagEVWORK_CAR ev;
  CarInit(&ev);
  tagCAR_WORK cw;
  mxInitMatrix();
  ev.rot._11 = ev.rot._22 = ev.rot._33 = ev.rot._44 = 1.0f;
  ev.road_dir = 0;
  ev.yaw = 0;
  // Travelling backwards down the road with the body turned round.
  ev.travel_yaw = 32768;
  ev.move[2] = 0.5f;
  ev.yaw = -32000;
  // The rotation matrix is built from the same heading as yaw, because the check turns both and
  // they have to agree beforehand for the result to agree afterwards.
  const float y0 = -32000 * kPi / 32768.0f;
  ev.rot._11 = ev.rot._33 = std::cos(y0);
  ev.rot._13 = -std::sin(y0);
  ev.rot._31 = std::sin(y0);
  CheckReverseCar(&ev, &cw);
  // In heading units this is 16384 - 2048 / 4 = 15872, about 87.2 degrees. Its cosine is about
  // 0.049, so the backward move of 0.5 must be replaced by about -0.049, a slow move in the road's
  // direction.
  const float theta = (16384 - (16384 - 14336) / 4) * kPi / 32768.0f;
  EXPECT_NEAR(ev.move[2], -std::cos(theta), 1e-5f) << "a small push along the road";
  EXPECT_NEAR(ev.move[0], 0.0f, 1e-6f);
  // The heading held 14336 from the road, on the side it was.
  EXPECT_EQ(ev.yaw, -14336);
  const float a = -14336 * kPi / 32768.0f;
  // The matrix must have been turned along with yaw: _31 and _33 are again the sine and cosine of
  // the heading, as in the set-up above.
  EXPECT_NEAR(-ev.rot._31, -std::sin(a), 1e-4f);
  EXPECT_NEAR(-ev.rot._33, -std::cos(a), 1e-4f);
}

TEST(PlCarFrame, HistoriesTakeTheNewestFirstAndDropItAfter21Frames) {
  tagEVWORK_CAR ev;
  CarInit(&ev);
  // The 22nd entry is the first that has to push one out. After three entries hist_yaw starts 3,
  // 2, 1; after 21 the 1 stands at index 20, and after 22 it is gone.
  for (int n = 1; n <= 22; ++n) {
    ev.slip_yaw = int16_t(n * 10);
    ev.yaw = int16_t(n);
    ev.crash_ang[1] = float(n);
    SetOldParamBuffer(&ev);
    EXPECT_EQ(ev.hist_slip_yaw[0], n * 10);
    EXPECT_EQ(ev.hist_yaw[0], n);
    EXPECT_EQ(ev.hist_crash_ang[0][1], float(n));
    if (n <= 21) {
      EXPECT_EQ(ev.hist_yaw[n - 1], 1) << n;
    }
  }
  for (int16_t v : ev.hist_yaw) EXPECT_NE(v, 1) << "the first entry left after 21 more";
  // 21 equal samples replace everything the first loop left behind, so the average must be 1000
  // but for rounding.
  for (int n = 0; n < 21; ++n) {
    ev.slip_yaw = 1000;
    SetOldParamBuffer(&ev);
  }
  EXPECT_NEAR(ev.slip_yaw_avg, 1000, 1);
}

TEST_F(PlCarTest, TotalCourseLengthRunsOnAcrossTheBranchJoin) {
  Start(Road(1000.0f));
  const int32_t l0 = GetMaxCsLen(0);
  ASSERT_GT(l0, 100);
  tagEVWORK_CAR ev;
  CarInit(&ev);
  std::vector<std::pair<uint32_t, int16_t>> path;
  // The path covers the last lengths of road 0, up to and including l0, then the first six of road
  // 1. Length 0 of road 1 must therefore count as l0 + 1, without a repeated or skipped number at
  // the join.
  for (int32_t c = l0 - 5; c <= l0; ++c) path.push_back({0u, int16_t(c)});
  for (int16_t c = 0; c < 6; ++c) path.push_back({1u, c});
  ev.place.road = 0;
  ev.place.cslen = int16_t(l0 - 6);
  // Seeded one behind the place, so the first call already has a step to make and must bring the
  // total level with the course length on road 0.
  ev.total_cslen = uint16_t(l0 - 7);
  CarCalcTotalCsLen(&ev);
  uint16_t last = ev.total_cslen;
  EXPECT_EQ(last, l0 - 6);
  for (const auto& [road, cslen] : path) {
    ev.place.road = road;
    ev.place.cslen = cslen;
    CarCalcTotalCsLen(&ev);
    EXPECT_EQ(ev.total_cslen, uint16_t(last + 1)) << road << " " << cslen;
    EXPECT_EQ(ev.old_total_cslen, last);
    last = ev.total_cslen;
  }
}

TEST_F(PlCarTest, StageProgressReachesOneAtTheStagesEnd) {
  Start(Road(1000.0f));
  const int32_t l0 = GetMaxCsLen(0);
  struct Case {
    int32_t stage;  // place; levels 0 and 4 (the last on this version)
    int32_t end;    // where the progress is 1.0
  } cases[] = {{0, l0 + 243}, {10, l0}, {3, l0 + 243}};
  for (const Case& c : cases) {
    tagEVWORK_CAR ev;
    CarInit(&ev);
    ev.place.stage = uint32_t(c.stage);
    ev.total_cslen = 0;
    CarCalcCurrentStageProgress(&ev);
    EXPECT_FLOAT_EQ(ev.stage_progress, 0.0f);
    ev.total_cslen = uint16_t(c.end / 2);
    CarCalcCurrentStageProgress(&ev);
    // The expected value repeats the integer division instead of using 0.5, because an odd end
    // gives slightly less than half: 493 / 2 is 246, a progress of 0.499.
    EXPECT_NEAR(ev.stage_progress, float(c.end / 2) / float(c.end), 1e-6f);
    ev.total_cslen = uint16_t(c.end);
    CarCalcCurrentStageProgress(&ev);
    EXPECT_FLOAT_EQ(ev.stage_progress, 1.0f) << c.stage;
  }
}

TEST_F(PlCarTest, SlipStreamFactorsOverATableOfCarsAhead) {
  Start();
  const EvFuncID kStill = 95;  // a behaviour that leaves its car where the test puts it
  // With every handler null the event pass does not touch evwork_car[1], so the values written in
  // the loop are exactly what CheckSlipStream sees.
  const EVFUNC_TBL saved = SetEvFuncTableForTest(kStill, EVFUNC_TBL{nullptr, nullptr, nullptr, nullptr, nullptr});
  EventOpen(EV_CAR01 + 1, kStill);
  EventControl();
  ASSERT_EQ(CheckEventOpen(EV_CAR01 + 1), 2);
  const float deg = kPi / 180.0f;
  // Between 5 and 20 degrees off the line the strength falls evenly in the cosine, not in the
  // angle. At 12.5 degrees this gives (0.9763 - 0.9397) / (0.9962 - 0.9397), about 0.65 rather
  // than 0.5.
  const float ahead125 = (std::cos(12.5f * deg) - std::cos(20.0f * deg)) / (std::cos(5.0f * deg) - std::cos(20.0f * deg));
  struct Case {
    const char* what;
    // The factors seen here: distance is full up to 10 and fades to none at 50, so 30 gives 0.5;
    // speed counts as kmh / 300, capped at 1; heading counts by its cosine. The 60-degree row sets
    // turn and side alike, which keeps us straight behind the other car's travel, so only the
    // heading's 0.5 remains.
    float dist, kmh, turn, side;  // the other car: distance, speed, heading and bearing off ours (degrees)
    bool ghost;
    float strength;
  } cases[] = {
      {"close behind a fast car", 10.0f, 300.0f, 0.0f, 0.0f, false, 1.0f},
      {"closer still", 4.0f, 300.0f, 0.0f, 0.0f, false, 1.0f},
      {"30 away", 30.0f, 300.0f, 0.0f, 0.0f, false, 0.5f},
      {"beyond 50", 60.0f, 300.0f, 0.0f, 0.0f, false, 0.0f},
      {"half speed", 10.0f, 150.0f, 0.0f, 0.0f, false, 0.5f},
      {"faster than 300", 10.0f, 450.0f, 0.0f, 0.0f, false, 1.0f},
      {"running at 60 degrees", 10.0f, 300.0f, 60.0f, 60.0f, false, 0.5f},
      {"12.5 degrees off to the side", 10.0f, 300.0f, 0.0f, 12.5f, false, ahead125},
      {"25 degrees off", 10.0f, 300.0f, 0.0f, 25.0f, false, 0.0f},
      {"a ghost", 10.0f, 300.0f, 0.0f, 0.0f, true, 0.0f},
  };
  for (const Case& c : cases) {
    tagEVWORK_CAR me;
    CarInit(&me);
    me.move[2] = -1.0f;
    me.accel = 255;
    tagEVWORK_CAR& o = evwork_car[1];
    CarInit(&o);
    o.flags = c.ghost ? uint8_t(kCarGhost) : 0;
    o.kmh = int32_t(c.kmh);
    // At a bearing of 0 the other car stands at (0, -dist), straight ahead, since our car moves
    // towards -z.
    o.pos[0] = -std::sin(c.side * deg) * c.dist;
    o.pos[2] = -std::cos(c.side * deg) * c.dist;
    o.move[0] = -std::sin(c.turn * deg);
    o.move[2] = -std::cos(c.turn * deg);
    CheckSlipStream(&me);
    EXPECT_NEAR(me.slipstream_max, c.strength, 1e-4f) << c.what;
    EXPECT_EQ(me.slipstream_car, c.strength > 0.0f ? EV_CAR01 + 1 : -1) << c.what;
    // The car ahead is marked only when the strength is above 0.18. Every row with any strength
    // here is well over that, so each of them leaves the full mark of 180.
    EXPECT_EQ(o.slipstream_mark, c.strength > 0.18f ? 180 : 0) << c.what;
    // The effect builds up over the frames: a 180th of the strength the first frame.
    EXPECT_NEAR(me.slipstream, c.strength / 180.0f, 1e-6f) << c.what;
  }
  // Closed before the row is restored, so the real behaviour 95 does not get to run on this test's
  // car.
  EventCloseImmediate(EV_CAR01 + 1);
  SetEvFuncTableForTest(kStill, saved);
}

TEST_F(PlCarTest, DisplayValuesLightRateAndSteeringMean) {
  RoadDesc r;
  r.lanes = 3;
  r.pieces.push_back(RoadPiece{400.0f, 0, 0});
  // The dark stretch is given in course lengths of 4 units, so 10 to 30 is z from -40 to -120. The
  // test position at z = -80 lies in its middle.
  r.dark_from = 10;
  r.dark_to = 30;
  Start(BuildRoad(r), 60);
  struct Case {
    int32_t kmh;
    bool ground;
    float rate;
  } cases[] = {{0, true, 0.72f}, {200, true, 0.72f}, {201, true, 0.3f}, {300, true, 0.3f}, {100, false, 1.0f}};
  for (const Case& c : cases) {
    tagEVWORK_CAR ev;
    CarInit(&ev);
    ev.pos[2] = -80.0f;  // inside the dark stretch
    _D3DVECTOR3 p{0.0f, 0.0f, -80.0f};
    int32_t pn = -1;
    GetYPositionProg(kYPosPlane, &p, &pn, nullptr, nullptr);
    ASSERT_GE(pn, 0);
    // The light rate comes from the polygon under the car. With no ground, -1, it must stay at the
    // 1.0 set below even though the position is inside the dark stretch.
    ev.ground_poly = c.ground ? pn : -1;
    ev.light_rate = 1.0f;
    ev.kmh = c.kmh;
    CalcLightRate(&ev);
    EXPECT_NEAR(ev.light_rate, c.rate, 1e-5f) << c.kmh;
  }
  // The steering wheel shows the mean of the last 30 samples: six times the road wheels' angle
  // outside the race, at most 30 degrees of it.
  tagEVWORK_CAR ev;
  CarInit(&ev);
  // The samples live outside the car, so a new car alone does not clear them; this empties them
  // before counting starts.
  InitSteeringAngleBuffer();
  ev.steer_angle = -1000;
  for (int n = 1; n <= 31; ++n) {
    CalcDispSteeringAngle(&ev);
    // The empty samples count as 0, so the display climbs to its value: -1000 is shown as 6000,
    // which gives 200 after one sample, 3000 after 15 and 6000 from the 30th on.
    EXPECT_EQ(ev.steer_disp, 6000 * std::min(n, 30) / 30) << n;
  }
  ev.steer_angle = 9000;
  for (int n = 0; n < 30; ++n) CalcDispSteeringAngle(&ev);
  // 9000 is cut to 5461, which is 30 degrees, before the factor of -6. The result of -32766 just
  // fits a signed 16-bit angle; without the cut it would be -54000.
  EXPECT_EQ(ev.steer_disp, -5461 * 6);
  // In the race the driver's own input is shown.
  EnterMode(MODE_GAME);
  ev.steer_input = 12800;
  for (int n = 0; n < 30; ++n) CalcDispSteeringAngle(&ev);
  EXPECT_EQ(ev.steer_disp, 12800);
}

// ---------------------------------------------------------------------------------------------
// The other screens' cars
// ---------------------------------------------------------------------------------------------

TEST_F(PlCarTest, SelectionAndAttractCarsStandWhereTheScreenShowsThem) {
  Start();
  struct Case {
    MainMode mode;
    uint8_t step, stage_idx;
    float x, z;
  } cases[] = {
      {MODE_SELECTOR, 1, 0, 0.0f, 0.0f},   {MODE_ADVERTISE, 1, 3, 0.0f, 0.0f},
      {MODE_ADVERTISE, 2, 0, 0.0f, -8.0f}, {MODE_ADVERTISE, 3, 3, 2.0f, -8.0f},
      {MODE_ADVERTISE, 4, 0, 0.0f, -8.0f},
  };
  for (const Case& c : cases) {
    const CommAdvSync sync{c.step, 0, c.stage_idx, 0, 0};
    // The attract step and stage index are set before the cars are initialised, because the init
    // functions choose the standing position from them.
    SetAdvSyncData(&sync);
    EnterMode(c.mode);
    for (int behaviour : {42, 38}) {
      InitPlCarInitValTblPtr();
      // The flags passed here are deliberately different from those expected below: these screens
      // replace the low byte with player, racer and in view, so a ghost or remote flag must not
      // survive.
      SetEvPlCarInitValTbl(EV_CAR01, 0, 4, 3, kCarCondOwn | kCarGhost | kCarRemote);
      tagEVWORK_CAR ev;
      // Stale position values, so that an init function which fails to set one of them is caught.
      ev.pos[0] = ev.pos[1] = ev.pos[2] = 50.0f;
      ev.crash_ofs[1] = 0.25f;  // the attract scene's pose, kept through the set-up
      ev.crash_ang[0] = 0.5f;
      // Written again for each behaviour, since the tyre work is shared and the selection set-up,
      // which runs first, is not required to keep it. Only the attract set-up has to.
      cw().tyres[0].steer = 300;
      cw().tyres[1].steer = 310;
      (behaviour == 42 ? SelPlCar_Init : AdvPlCar_Init)(&ev);
      const std::string what = std::to_string(int(c.mode)) + " step " + std::to_string(c.step) + " behaviour " +
                               std::to_string(behaviour);
      EXPECT_EQ(ev.kind, 4) << what;
      EXPECT_EQ(ev.colour, 3) << what;
      EXPECT_FLOAT_EQ(ev.pos[0], c.x) << what;
      EXPECT_FLOAT_EQ(ev.pos[1], 0.0f) << what;
      EXPECT_FLOAT_EQ(ev.pos[2], c.z) << what;
      EXPECT_FLOAT_EQ(ev.disp_pos[2], c.z) << what;
      EXPECT_FLOAT_EQ(ev.near_dist, 10000.0f) << what;
      EXPECT_EQ(GetCarCondFlag(&ev) & 0xFFu, kCarPlayer | kCarRacer | kCarInView) << what;
      EXPECT_EQ(ev.traffic_bytes[kTrafficByteDrawOrder], 0xFF) << what;
      EXPECT_EQ(ev.slip_yaw, 0) << what;
      EXPECT_EQ(ev.place.lane, 3) << what;
      if (behaviour == 42) {
        EXPECT_EQ(ev.place.road, 1u) << what;
        EXPECT_EQ(ev.place.stage, 14u) << what;
        EXPECT_EQ(ev.yaw, -31500) << what;
        // The same heading as yaw in unsigned form: 65536 - 31500 = 34036.
        EXPECT_EQ(ev.travel_yaw, 34036) << what;
      } else {
        EXPECT_EQ(ev.place.road, 0u) << what;
        EXPECT_EQ(ev.yaw, 0) << what;
        EXPECT_EQ(ev.travel_yaw, 0) << what;
        EXPECT_FLOAT_EQ(ev.crash_ofs[1], 0.25f) << what;
        EXPECT_FLOAT_EQ(ev.crash_ang[0], 0.5f) << what;
        EXPECT_EQ(cw().tyres[0].steer, 300) << what;
        EXPECT_EQ(cw().tyres[1].steer, 310) << what;
      }
    }
  }
}

TEST_F(PlCarTest, TheEndingCarTakesTheEndingsKindAndStandsAtTheOrigin) {
  tagEVWORK_CAR ev;
  CarInit(&ev);
  // This and the values below are leftovers the ending must overwrite. The matrix entry m[3][0] is
  // the x translation, which has to return to 0 along with the rest of an identity matrix.
  ev.kind = 7;
  ev.pos[2] = 40.0f;
  ev.speed = 2.0f;
  ev.yaw = 1000;
  ev.door_angle[1] = 500;
  SetCarCondFlag(&ev, kCarRemote | kCarGhost);
  ev.disp_matrix.m[3][0] = 9.0f;
  AutoscenePlCar_Init(&ev);
  EXPECT_EQ(ev.kind, GetEndingCarKind());
  EXPECT_EQ(ev.colour, GetEndingCarColor());
  EXPECT_EQ(ev.pos[2], 0.0f);
  EXPECT_EQ(ev.speed, 0.0f);
  EXPECT_EQ(ev.yaw, 0);
  EXPECT_EQ(ev.door_angle[1], 0);
  EXPECT_EQ(GetCarCondFlag(&ev) & 0xFFu, kCarPlayer);
  EXPECT_FLOAT_EQ(ev.vib_amp, 0.01f);
  EXPECT_EQ(ev.disp_matrix.m[3][0], 0.0f);
  EXPECT_EQ(ev.disp_matrix.m[0][0], 1.0f);
  EXPECT_EQ(ev.vibrate_matrix.m[1][1], 1.0f);
}

namespace {

// What the linked cabinet sends: a place and a move.
OnRoadPlace sent_place;
float sent_move[3];
void SendEntryCar(tagEVWORK_CAR* car) {
  // This overwrites the car's place directly, out-of-range values included, so LinkPlCar_Ctrl can
  // return to the last good place only from a copy of its own.
  car->place = sent_place;
  std::memcpy(car->move, sent_move, sizeof sent_move);
}

}  // namespace

TEST_F(PlCarTest, ALinkedCabinetsCarStartsByRankAndFollowsWhatItSends) {
  Start();
  testsupport::SetLinkedEntrantsForTest(4);
  // The rank is looked up by the node in the table row: node 2 holds rank 3, hence the start at
  // (-2, -5). Node 9 has no place on the grid and falls back to the single start.
  testsupport::CurrentLinkRace()->matching().rank[2] = 3;
  InitPlCarInitValTblPtr();
  SetEvPlCarInitValTbl(EV_CAR01 + 1, 2, 5, 4, kCarCondLink);
  SetEvPlCarInitValTbl(EV_CAR01 + 2, 9, 5, 4, kCarCondLink);  // a node off the grid
  tagEVWORK_CAR ev, stray;
  LinkPlCar_Init(&ev);
  LinkPlCar_Init(&stray);
  EXPECT_FLOAT_EQ(ev.pos[0], -2.0f);
  EXPECT_FLOAT_EQ(ev.pos[2], -5.0f);
  EXPECT_FLOAT_EQ(stray.pos[2], -16.0f);
  EXPECT_FLOAT_EQ(ev.lead_time, 1.5f);
  EXPECT_EQ(ev.kind, 5);

  // Each frame the received move gives the speed and the velocity's angles, and the position is
  // carried ahead along it.
  LinkCarRecordDouble link{};
  link.receive_entry_car = SendEntryCar;
  SetLinkCarRecordDoubleForTest(&link);
  // The guard takes the double out again however the test ends. It is declared after link and so
  // destroyed before it, which means the installed pointer does not outlive the object it points
  // to.
  struct Detach {
    ~Detach() { SetLinkCarRecordDoubleForTest(nullptr); }
  } detach;
  sent_place = ev.place;
  sent_place.cslen = 30;
  sent_move[0] = 0.0f;
  sent_move[1] = 0.0f;
  sent_move[2] = -1.0f;  // 216.72 km/h toward -z
  ev.handi_speed = 1.0f;
  const float z0 = ev.pos[2];
  LinkPlCar_Ctrl(&ev);
  EXPECT_FLOAT_EQ(ev.speed, 1.0f);
  // The speed of 216.72 km/h is truncated, not rounded.
  EXPECT_EQ(ev.kmh, 216);
  EXPECT_EQ(ev.vel_yaw, 0);  // the angles of -move: facing +z is yaw 0
  EXPECT_EQ(ev.place.cslen, 30);
  EXPECT_LT(ev.pos[2], z0);
  EXPECT_FLOAT_EQ(ev.old_pos[2], z0);
  EXPECT_TRUE(std::isfinite(ev.disp_matrix.m[3][2]));
  EXPECT_FLOAT_EQ(ev.disp_matrix.m[3][2], ev.pos[2]);

  // A place whose road or stage is out of range keeps the last good one.
  for (auto bad : {std::make_pair(4u, 0u), std::make_pair(0u, 16u), std::make_pair(0xFFFFFFFFu, 3u)}) {
    sent_place.road = bad.first;
    sent_place.stage = bad.second;
    // A changed course length shows that the whole place is refused and not just its bad field:
    // the car must keep 30 instead of taking 99.
    sent_place.cslen = 99;
    LinkPlCar_Ctrl(&ev);
    EXPECT_EQ(ev.place.road, 0u) << bad.first;
    EXPECT_EQ(ev.place.stage, 0u) << bad.second;
    EXPECT_EQ(ev.place.cslen, 30) << bad.first;
  }
}

// ---------------------------------------------------------------------------------------------
// The model records
// ---------------------------------------------------------------------------------------------

TEST(PlCarModel, WheelsSitUnderTheSuspensionMountsOfEveryKind) {
  for (int kind = 0; kind < kPlCarKinds; ++kind) {
    tagEVWORK_CAR ev;
    CarInit(&ev);
    ev.kind = int8_t(kind);
    SetCarSpecTbl(&ev);
    ASSERT_NE(ev.spec, nullptr);
    tagCAR_WORK cw;
    // The pointer table has to lead to this local work's own tyres, since their mounts are read
    // back below.
    for (int i = 0; i < 4; ++i) cw.tyre[i] = &cw.tyres[i];
    // An arbitrary centre of gravity. The mounts are relative to it, so adding it back must give
    // the wheel positions of the model record whatever values are used here.
    cw.cg = _D3DVECTOR3{0.0f, 0.3f, 0.1f};
    CalcSusPosition(&ev, &cw);
    for (int i = 0; i < 4; ++i) {
      const _D3DVECTOR3 w = GetTirePosition(&ev, i);
      EXPECT_NEAR(w.x, cw.tyres[i].mount.x + cw.cg.x, 1e-5f) << kind << " " << i;
      EXPECT_NEAR(w.z, cw.tyres[i].mount.z + cw.cg.z, 1e-5f) << kind << " " << i;
      EXPECT_NEAR(w.y, CarSpec(ev.spec, i < 2 ? 38 : 39), 1e-6f) << kind << " " << i;  // a radius up
    }
    // Tyre 0 is the front left: left of the centre line and ahead (the car faces -z).
    EXPECT_LT(GetTirePosition(&ev, 0).x, 0.0f);
    EXPECT_LT(GetTirePosition(&ev, 0).z, GetTirePosition(&ev, 2).z);
  }
  tagEVWORK_CAR traffic;
  CarInit(&traffic);
  // Kind 12 is no player kind and has no model record, so the lookups return zeros. The same holds
  // further down for a valid kind with a wheel index of 4 or a leg index of 2, each one past the
  // end.
  traffic.kind = 12;
  EXPECT_EQ(GetTirePosition(&traffic, 0).x, 0.0f);
  EXPECT_EQ(GetCharPosition(&traffic, 0).y, 0.0f);
  traffic.kind = 1;
  EXPECT_EQ(GetTirePosition(&traffic, 4).x, 0.0f);
  EXPECT_EQ(GetLegPosition(&traffic, 2), 0.0f);
}

TEST(PlCarModel, KindsDifferInLampsDiscsLeverAndUnderBody) {
  struct Kind {
    uint8_t colour;
    float lamp_angle;  // 0: no retractable lamps
    bool discs, lever, under_body;
  } kinds[kPlCarKinds] = {
      {1, 0.0f, true, true, true},    {2, 0.0f, false, true, false}, {1, 0.96f, true, true, false},
      {1, 0.785f, true, true, false}, {3, 0.611f, true, true, false}, {1, 0.0f, true, true, false},
      {1, 0.873f, true, true, false}, {1, 0.0f, true, false, false}, {1, 0.524f, true, true, true},
      {1, 0.0f, false, true, false},
  };
  std::vector<int32_t> sets;
  for (int k = 0; k < kPlCarKinds; ++k) {
    const tagCarModel* m = model_table[k][PLCAR_MODEL_PLAY];
    const Kind& want = kinds[k];
    const int32_t set = GetPlCarXmtset(k);
    sets.push_back(set);
    EXPECT_EQ(GetDefaultColor(char(k)), want.colour) << k;
    EXPECT_EQ(m->lamp.retractable != kCarModelNone, want.lamp_angle > 0.0f) << k;
    EXPECT_FLOAT_EQ(m->lamp.angle, want.lamp_angle) << k;
    if (want.lamp_angle > 0.0f) {
      EXPECT_FLOAT_EQ(m->lamp.time, 60.2f) << k;
    }
    for (const auto& w : m->wheel) {
      EXPECT_EQ(w.brake_disk[0] != kCarModelNone, want.discs) << k;
      EXPECT_EQ(w.brake_disk[1] != kCarModelNone, want.discs) << k;
    }
    EXPECT_EQ(m->shift.id != kCarModelNone, want.lever) << k;
    EXPECT_EQ(m->shadowU != kCarModelNone, want.under_body) << k;
    // Every part of a kind lies in the kind's own model set.
    EXPECT_EQ(int32_t(m->body >> 16), set) << k;
    EXPECT_EQ(int32_t(m->wheel[3].tire >> 16), set) << k;
  }
  // Ten sets among 1 to 11, set 6 holding no car; kind 5's braking part is addressed in set 4.
  std::vector<int32_t> sorted = sets;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int32_t>{1, 2, 3, 4, 5, 7, 8, 9, 10, 11}));
  EXPECT_EQ(GetPlCarXmtset(5), 4);
  // A kind outside 0 to 9 gives no set, -1, while its default colour falls back to 1.
  EXPECT_EQ(GetPlCarXmtset(-1), -1);
  EXPECT_EQ(GetPlCarXmtset(10), -1);
  EXPECT_EQ(GetDefaultColor(10), 1);
  EXPECT_EQ(GetDefaultColor(-3), 1);
}

TEST(PlCarModel, HandsGripTheWheelAt18And162DegreesAndTurnWithIt) {
  tagEVWORK_CAR ev;
  CarInit(&ev);
  ev.kind = 2;
  const tagCarModel* m = model_table[2][PLCAR_MODEL_PLAY];
  const float r = 0.04f + m->steering.radius;
  const float cx = m->steering.pos[0], cy = m->steering.pos[1], cz = m->steering.pos[2] + 0.05f;
  // In the wheel's own plane (the tilt about x undone), each hand's angle from the wheel's x axis.
  auto plane_angle = [&](const _D3DVECTOR3& p) {
    // Turning the point back by the wheel's tilt about x leaves it in the wheel's plane, so pz
    // must be 0 and the distance from the hub must equal the grip radius before the angle means
    // anything.
    const float y = p.y - cy, z = p.z - cz;
    const float c = std::cos(m->steering.xang), s = std::sin(m->steering.xang);
    const float py = y * c + z * s, pz = -y * s + z * c;
    EXPECT_NEAR(pz, 0.0f, 1e-5f);
    EXPECT_NEAR(std::hypot(p.x - cx, py), r, 1e-5f);
    return std::atan2(py, p.x - cx) * 180.0f / kPi;
  };
  struct Case {
    // The angles come from atan2 and lie within -180 to 180, so the right hand after a 90-degree
    // turn, at 162 + 90 = 252, is expected as -108.
    float turn_deg, left_deg, right_deg;
  } cases[] = {{0.0f, 18.0f, 162.0f}, {90.0f, 108.0f, -108.0f}, {-30.0f, -12.0f, 132.0f}};
  for (const Case& c : cases) {
    _D3DVECTOR3 l, g;
    GetHandleGripPositionLocal(&ev, c.turn_deg * kPi / 180.0f, &l, &g);
    EXPECT_NEAR(plane_angle(l), c.left_deg, 1e-3f) << c.turn_deg;
    EXPECT_NEAR(plane_angle(g), c.right_deg, 1e-3f) << c.turn_deg;
  }
  // In the world the body's display matrix carries them; the lever's hand likewise.
  mxPushUnitMatrix();
  mxTranslate(10.0f, 1.0f, -20.0f);
  // Half a turn about y negates local x and z and keeps y, so a local point (x, y, z) must end up
  // at (10 - x, 1 + y, -20 - z).
  mxRotateY(kPi);
  mxGetMatrix(&ev.disp_matrix);
  mxPopMatrix();
  _D3DVECTOR3 l, g, lw, gw, lever;
  GetHandleGripPositionLocal(&ev, 0.0f, &l, &g);
  GetHandleGripPosition(&ev, 0.0f, &lw, &gw);
  EXPECT_NEAR(lw.x, 10.0f - l.x, 1e-4f);
  EXPECT_NEAR(lw.y, 1.0f + l.y, 1e-4f);
  EXPECT_NEAR(gw.z, -20.0f - g.z, 1e-4f);
  GetShiftGripPosition(&ev, &lever);
  EXPECT_NEAR(lever.x, 10.0f - m->shift.pos[0], 1e-4f);
  EXPECT_NEAR(lever.z, -20.0f - m->shift.pos[2], 1e-4f);
}

TEST_F(PlCarTest, BodyDisplayModeFollowsTheCameraView) {
  InitEventControl();
  const EvFuncID kStill = 95;  // a camera that leaves its work as the test writes it
  // The empty behaviour keeps the event pass from changing evwork_camera, while the camera still
  // counts as open for CheckDispBodyParts.
  const EVFUNC_TBL saved = SetEvFuncTableForTest(kStill, EVFUNC_TBL{nullptr, nullptr, nullptr, nullptr, nullptr});
  struct Case {
    MainMode mode;
    bool camera;
    int view, change, count;
    bool cockpit_flag;
    // The fade before the call is in frames. From alpha 1.0 with 4 frames left, one call takes off
    // a quarter and leaves 3 frames at 0.75. A view change of 8 frames starts the fade at 8, and
    // the same call takes the first step to 7; a change of 30 is limited to 10.
    int16_t fade;  // body_fade before
    uint32_t want_mode;
    int16_t want_fade;
    float want_alpha;
  } cases[] = {
      // The driver's view, settled: the cockpit fades out frame by frame, then the body is hidden.
      {MODE_GAME, true, 0, 0, 0, false, 4, kBodyCockpit, 3, 0.75f},
      {MODE_GAME, true, 0, 0, 0, false, 1, kBodyCockpit, 0, 0.0f},
      {MODE_GAME, true, 0, 0, 0, false, 0, kBodyHidden, 0, 1.0f},
      // Switching into the driver's view: the fade starts from the frames of the change.
      {MODE_GAME, true, 0, 8, 0, true, 0, kBodyCockpit, 7, 1.0f - 1.0f / 8.0f},
      {MODE_GAME, true, 0, 8, 2, true, 0, kBodyExterior, 8, 1.0f},  // a second change under way
      {MODE_GAME, true, 0, 30, 0, false, 0, kBodyExterior, 10, 1.0f},
      // The second in-car view and the exterior views.
      {MODE_GAME, true, 1, 0, 0, false, 5, kBodyCockpit, 0, 1.0f},
      {MODE_GAME, true, 2, 0, 0, true, 5, kBodyExterior, 0, 1.0f},
      {MODE_GAME, true, 3, 4, 0, true, 0, kBodyCockpit, 0, 1.0f},
      {MODE_ADVERTISE, true, 1, 0, 0, false, 0, kBodyCockpit, 0, 1.0f},
      {MODE_GAMEOVER, true, 0, 0, 0, false, 0, kBodyHidden, 0, 1.0f},
      // Other modes, or no camera: the exterior model.
      {MODE_SELECTOR, true, 0, 0, 0, false, 0, kBodyExterior, 0, 1.0f},
      {MODE_GOAL, true, 1, 0, 0, false, 0, kBodyExterior, 0, 1.0f},
      {MODE_GAME, false, 0, 0, 0, false, 0, kBodyExterior, 0, 1.0f},
  };
  for (const Case& c : cases) {
    EnterMode(c.mode);
    if (c.camera) {
      EventOpen(EV_CAMERA, kStill);
    } else {
      EventCloseImmediate(EV_CAMERA);
    }
    // Carries out the opening before the camera's values are written, so that nothing done while
    // opening can replace them.
    EventControl();
    evwork_camera.view_no = uint8_t(c.view);
    evwork_camera.view_change_left = int16_t(c.change);
    evwork_camera.view_change_count = uint16_t(c.count);
    tagEVWORK_CAR ev;
    CarInit(&ev);
    ev.slip_yaw = 0;
    ev.body_fade = c.fade;
    // Rows without a fade begin at 0.5, so an expected 1.0 proves that the alpha is set again and
    // not merely left alone.
    ev.body_alpha = c.fade > 0 ? 1.0f : 0.5f;
    if (c.cockpit_flag) ev.flags |= kCarCockpitView;
    CheckDispBodyParts(&ev);
    const std::string what = std::to_string(int(c.mode)) + " view " + std::to_string(c.view) + " change " +
                             std::to_string(c.change) + " fade " + std::to_string(c.fade);
    EXPECT_EQ((GetCarCondFlag(&ev) & kCarBodyModeMask) >> kCarBodyModeShift, c.want_mode) << what;
    EXPECT_EQ(ev.body_fade, c.want_fade) << what;
    EXPECT_NEAR(ev.body_alpha, c.want_alpha, 1e-6f) << what;
  }
  // The camera is closed while its behaviour is still the empty one; only then does the real row
  // go back.
  EventCloseImmediate(EV_CAMERA);
  SetEvFuncTableForTest(kStill, saved);
}
