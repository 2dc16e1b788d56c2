// The player's car driven headless by an input script over a writer-made course: a straight, a
// long bend and a straight between hard walls, in the race harness (the car opened as the race
// start opens it, the frame loop's steps without the display).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cabinet/io.h"
#include "car/car.h"
#include "car/car_coli.h"
#include "car/coli.h"
#include "car/coli_car.h"
#include "core/mode.h"
#include "sound/sound.h"
#include "tests/car/plcar_checks.h"
#include "testsupport/car_doubles.h"
#include "testsupport/coli_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/race_harness.h"

using namespace testsupport;

namespace {

constexpr float kDepth = 4.0f;  // units of road a course length

// About 3,000 units: 1,000 straight, a 1,400-unit bend to the left through 0.9 radians (radius
// about 1,560), 600 straight; three lanes (x -6 to 6 at the start) between 2-unit walls.
ColiSetDesc Course(int lanes = 3) {
  RoadDesc r;
  r.lanes = lanes;
  r.wall_kind = 5;
  r.pieces.push_back(RoadPiece{1000.0f, 0.0f, 0.0f});
  r.pieces.push_back(RoadPiece{1400.0f, 0.9f, 0.0f});
  r.pieces.push_back(RoadPiece{600.0f, 0.0f, 0.0f});
  return BuildRoad(r);
}


class PlCarRace : public testing::Test {
 protected:
  void SetUp() override {
    while (sound::SndQueueLength() > 0) FlushSndQueue();
    sound::ClearRecords();
  }
  void TearDown() override {
    race_.Stop();
    sound::ClearRecords();
  }
  void Start(int32_t mission = 0, int32_t unique = -1, int lanes = 3) {
    RaceSetup s;
    s.stage_unique = unique;
    s.course = Course(lanes);
    s.kind = 1;
    s.mission = mission;
    s.script = "0- 0\n";
    ASSERT_TRUE(race_.Start(s)) << race_.why();
  }
  tagEVWORK_CAR& car() { return race_.car(); }

  // The driver: from the frame the board reads next on, these controls (a script line "N- ...").
  void Hold(int32_t accel, int32_t steer, uint32_t switches = 0, int32_t brake = 0) {
    char line[96];
    std::snprintf(line, sizeof line, "%u- 0x%x 8=%d 9=%d 10=%d\n", race_.script_frame(), switches, steer, accel,
                  brake);
    ASSERT_TRUE(race_.SetScript(line)) << race_.why();
  }
  // A driver holding the lane `lane` units right of the road's centre line: against the heading's
  // error to the road and the offset, the offset's change damping it.
  int32_t Steer(float lane) {
    const float ofs = car().ofs_center - lane;
    const float rate = (ofs - last_ofs_) * 60.0f;
    last_ofs_ = ofs;
    const float heading = float(int16_t(uint16_t(car().yaw - car().road_dir))) * 3.14159265f / 32768.0f;
    return int32_t(std::lround(std::clamp(150.0f * heading - 4.0f * ofs - 3.0f * rate, -127.0f, 127.0f)));
  }

  RaceHarness race_;
  float last_ofs_ = 0.0f;
};

}  // namespace

// Every frame of a drive: finite, never over 600 km/h, on the road between the walls.
#define EXPECT_ON_THE_ROAD(c, f)                                                          \
  do {                                                                                    \
    ASSERT_TRUE(AllFinite(c, car_work)) << "frame " << f;                                 \
    ASSERT_LE(c.kmh, 600) << "frame " << f;                                               \
    ASSERT_EQ(c.out_side, 0u) << "frame " << f;                                           \
    ASSERT_EQ(c.coli_flags & (kCarColiWall >> 16), 0) << "frame " << f;                   \
    for (int w = 0; w < 4; ++w)                                                           \
      ASSERT_NE(c.wheel_kind[w] & kColiRoadKindMask, 0u) << "wheel " << w << " frame " << f; \
  } while (0)

// Automatic transmission, held at about 270 km/h in the middle lane from the start through the
// straight and the whole bend onto the last straight.
TEST_F(PlCarRace, AutomaticDriveThroughTheStraightAndTheBend) {
  Start();
  tagEVWORK_CAR& c = car();
  // The shift table of kind 1's common variant: up to second, third and fourth.
  EXPECT_NEAR(c.shift_up[1] * 216.72f, 162.0f, 1.0f);
  EXPECT_NEAR(c.shift_up[2] * 216.72f, 226.0f, 1.0f);
  EXPECT_NEAR(c.shift_up[3] * 216.72f, 290.0f, 1.0f);
  const uint16_t start_cslen = c.total_cslen;
  const float end_z = 1000.0f;  // where the bend begins
  float driven = 0.0f, last_progress = c.stage_progress;
  float last_pos[3] = {c.pos[0], c.pos[1], c.pos[2]};
  uint16_t cslen_30 = c.total_cslen;
  int exceeded = -1, shifts = 0, frames = 0;
  bool third_on_straight = false;
  for (int f = 0; c.total_cslen < 640 && f < 2600; ++f, ++frames) {
    Hold(c.kmh < 270 ? 255 : 0, Steer(0.0f));
    const int32_t gear = c.gear;
    const float entry = c.shift_up[gear];
    race_.Frame();
    EXPECT_ON_THE_ROAD(c, f);
    if (c.gear != gear) {
      // An up-shift comes the frame after the speed first passes the gear's entry.
      EXPECT_EQ(c.gear, gear + 1) << "frame " << f;
      EXPECT_EQ(exceeded, f - 1) << "gear " << gear;
      ++shifts;
      exceeded = -1;
    } else if (exceeded < 0 && c.speed > entry) {
      exceeded = f;
    }
    if (c.gear >= 3 && -c.pos[2] < end_z) third_on_straight = true;
    driven += std::hypot(c.pos[0] - last_pos[0], c.pos[2] - last_pos[2]);
    std::copy(c.pos, c.pos + 3, last_pos);
    // The course length follows the distance driven along the road, within a cross-section.
    ASSERT_NEAR(float(uint16_t(c.total_cslen - start_cslen)) * kDepth, driven, kDepth + 1.0f) << "frame " << f;
    ASSERT_GE(c.stage_progress, last_progress) << "frame " << f;
    ASSERT_GE(c.stage_progress, 0.0f);
    ASSERT_LE(c.stage_progress, 1.0f);
    last_progress = c.stage_progress;
    if (f % 30 == 29) {
      if (f > 60) {
        EXPECT_GT(c.total_cslen, cslen_30) << "frame " << f;
      }
      cslen_30 = c.total_cslen;
    }
  }
  EXPECT_GE(c.total_cslen, 640) << "onto the last straight in " << frames << " frames";
  EXPECT_TRUE(third_on_straight);
  EXPECT_EQ(shifts, 2);
  EXPECT_GT(c.stage_progress, 0.5f);
}

// Manual transmission: the gear goes up on the frames the script pulls the shift-up lever, a fixed
// two frames of the board's answer later, and never otherwise.
TEST_F(PlCarRace, ManualGearsFollowTheScriptsLever) {
  Start(1);
  const uint32_t at = race_.script_frame();
  const std::vector<uint32_t> pulls = {at + 120, at + 220, at + 330};
  std::string script = std::to_string(at) + "- 0 9=255\n";
  for (uint32_t p : pulls) script += std::to_string(p) + " 0x8000000 9=255\n";
  ASSERT_TRUE(race_.SetScript(script)) << race_.why();
  tagEVWORK_CAR& c = car();
  std::vector<uint32_t> changes;
  for (int f = 0; f < 450; ++f) {
    const uint32_t read = race_.script_frame();
    const int32_t gear = c.gear;
    race_.Frame();
    EXPECT_ON_THE_ROAD(c, f);
    if (c.gear != gear) {
      EXPECT_EQ(c.gear, gear + 1) << "frame " << f;
      changes.push_back(read);
    }
  }
  ASSERT_EQ(changes.size(), pulls.size());
  const uint32_t lag = changes[0] - pulls[0];
  EXPECT_LE(lag, 3u);
  for (size_t i = 0; i < pulls.size(); ++i) EXPECT_EQ(changes[i], pulls[i] + lag) << i;
}

// Steered into the right-hand wall at speed the car rebounds once and is soon back on the road,
// moving along it.
TEST_F(PlCarRace, SteeredIntoTheRightWallTheCarReboundsAndDrivesOn) {
  Start();
  tagEVWORK_CAR& c = car();
  for (int f = 0; f < 260; ++f) {
    Hold(255, Steer(0.0f));
    race_.Frame();
  }
  ASSERT_GT(c.kmh, 180);
  int hit = -1;
  for (int f = 0; f < 90 && hit < 0; ++f) {
    Hold(255, 40);
    race_.Frame();
    if (c.rebound_frames > 0) hit = f;
  }
  ASSERT_GE(hit, 0) << "the car touches the wall and rebounds";
  EXPECT_NE(c.coli_flags & (kCarColiWall >> 16), 0);
  int back = -1;
  uint16_t last = c.total_cslen;
  last_ofs_ = c.ofs_center;
  for (int f = 0; f < 120; ++f) {
    Hold(200, Steer(0.0f));
    race_.Frame();
    ASSERT_TRUE(AllFinite(c, car_work)) << f;
    const int32_t off = std::abs(int16_t(uint16_t(c.yaw - c.road_dir)));
    if (back < 0 && c.rebound_frames == 0 && off < 5461 && c.out_side == 0 && c.total_cslen > last) back = f;
    last = c.total_cslen;
  }
  EXPECT_GE(back, 0) << "back on the road moving along it within 120 frames";
  EXPECT_EQ(QueuedCount(0x10020), 1) << "the rebound sound once";
}

// A hard hit inside a crash-entrapment range (stage 9's 195 to 227) sets off a crash motion and a
// wreck recovery, which puts the car on a cross-section's centre about ten course lengths on,
// facing along the road; it drives on from there. Five lanes give the angle of a hard hit.
TEST_F(PlCarRace, AHardHitInAnEntrapmentRangeWrecksTheCarOntoTheRoadAhead) {
  Start(0, 9, 5);
  tagEVWORK_CAR& c = car();
  // A stage of level 2, as the stage streaming would have it: walls crash the car from a
  // 25-degree hit (the first stage's need 45).
  c.place.stage = 3;
  for (int f = 0; c.total_cslen < 180 && f < 1200; ++f) {
    Hold(c.kmh < 330 ? 255 : 0, Steer(-8.0f));
    race_.Frame();
    EXPECT_ON_THE_ROAD(c, f);
  }
  ASSERT_GE(c.total_cslen, 180);
  ASSERT_GT(c.kmh, 300);
  int16_t crash_cslen = -1;
  for (int f = 0; f < 90 && crash_cslen < 0; ++f) {
    Hold(255, 127);
    race_.Frame();
    ASSERT_TRUE(AllFinite(c, car_work)) << f;
    if (c.crash_left > 0.0f) crash_cslen = c.place.cslen;
  }
  ASSERT_GE(crash_cslen, 0) << "the hit starts a crash motion";
  EXPECT_NE(CheckCrushEntrapmentLength(&c, crash_cslen), 0) << crash_cslen;
  ASSERT_GT(c.wreck_frames, 0) << "and a wreck recovery";
  int f = 0;
  for (; c.wreck_frames > 0 && f < 300; ++f) {
    Hold(0, 0);
    race_.Frame();
    ASSERT_TRUE(AllFinite(c, car_work)) << f;
  }
  ASSERT_EQ(c.wreck_frames, 0) << "the wreck ends";
  EXPECT_LT(std::fabs(c.ofs_center), 0.25f) << "on the cross-section's centre";
  EXPECT_LE(std::abs(int16_t(uint16_t(c.yaw - c.road_dir))), 182) << "facing along the road";
  EXPECT_GE(c.place.cslen - crash_cslen, 8);
  EXPECT_LE(c.place.cslen - crash_cslen, 12);
  const uint16_t resumed = c.total_cslen;
  last_ofs_ = c.ofs_center;
  for (int g = 0; g < 300; ++g) {
    Hold(255, Steer(0.0f));
    race_.Frame();
    ASSERT_TRUE(AllFinite(c, car_work)) << g;
    ASSERT_LE(c.kmh, 600);
  }
  EXPECT_GT(c.kmh, 150) << "and drives on";
  EXPECT_GT(c.total_cslen, resumed + 20);
  EXPECT_EQ(c.out_side, 0u);
}

namespace {

bool Queued(uint32_t code) {
  const std::vector<uint32_t>& q = sound::QueuedCodes();
  return std::find(q.begin(), q.end(), code) != q.end();
}
bool AnyImpactSound() {
  for (uint32_t code : se_list)
    if (Queued(code)) return true;
  return false;
}
int Crash(const tagEVWORK_CAR& c) { return c.crash_left > 0.0f ? CrushKindOf(&c) : kCrushNone; }

}  // namespace

// Traffic doubles on the course with the traffic manager's car pass: a parked saloon run into at
// about 150 km/h, a bus running into the car's back, a car scraping along its side.
TEST_F(PlCarRace, CarsAgainstTheCarRearEndsAndAScrape) {
  Start();
  CarDoubles doubles;
  doubles.Attach(true);
  doubles.AreaTask(true);
  SetGameMode(1);
  tagEVWORK_CAR& c = car();
  float before[3] = {};
  race_.SetBeforeTraffic([&] { std::copy(c.move, c.move + 3, before); });
  const tagEVWORK_CAR* other = &evwork_car[1];
  // Every frame: after the pass no corner of either car is inside the other's box.
  auto frame = [&](int f, const char* phase) {
    race_.Frame();
    ASSERT_TRUE(AllFinite(c, car_work)) << phase << " frame " << f;
    ASSERT_FALSE(CarDoubles::CornerInside(c, *other, 0.01f)) << phase << " frame " << f;
    ASSERT_FALSE(CarDoubles::CornerInside(*other, c, 0.01f)) << phase << " frame " << f;
  };
  // Holds the car at `kmh` in the lane's centre.
  auto drive = [&](float kmh) { Hold(float(c.kmh) < kmh ? 255 : 0, Steer(0.0f)); };
  const auto pushed = [](const tagEVWORK_CAR& x) { return (x.coli_flags & (kCarColiCarPushed >> 16)) != 0; };

  for (int f = 0; f < 400 && c.kmh < 150; ++f) {
    drive(150.0f);
    race_.Frame();
  }
  ASSERT_GE(c.kmh, 150);

  // 1. The parked saloon 20 units ahead.
  tagEVWORK_CAR& saloon = doubles.Put(1, 13, c.pos[0], c.pos[2] - 20.0f, 0, 0.0f, int16_t(c.place.cslen + 5));
  int hit = -1;
  for (int f = 0; f < 90 && hit < 0; ++f) {
    Hold(255, 0);
    while (sound::SndQueueLength() > 0) FlushSndQueue();
    sound::ClearRecords();
    frame(f, "saloon");
    if (!pushed(c)) continue;
    hit = f;
    EXPECT_EQ(c.car_id4, EV_CAR01 + 1);
    EXPECT_EQ(saloon.car_id4, EV_CAR01);
    EXPECT_EQ(Crash(c), kCrushNone) << "its front made the contact";
    EXPECT_EQ(Crash(saloon), 2);
    EXPECT_TRUE(Queued(0x10020));
    // The saloon takes 0.63 of the player's move: exchange factor 0.9 above 80 km/h, share 0.7.
    for (int i : {0, 2}) EXPECT_NEAR(saloon.move[i], 0.63f * before[i], 1e-4f) << i;
    EXPECT_TRUE(saloon.branch_flags & (kCarSpeedExchanged >> 24));
  }
  ASSERT_GE(hit, 0) << "the car reaches the saloon";
  for (int f = 0; f < 60; ++f) {
    while (sound::SndQueueLength() > 0) FlushSndQueue();
    sound::ClearRecords();
    drive(100.0f);
    frame(f, "after the saloon");
    EXPECT_FALSE(Queued(0x10020)) << "the saloon's sound waits 60 frames; frame " << f;
  }

  // 2. A bus at 200 km/h runs into the back of the car at 100 km/h.
  for (int f = 0; f < 600 && (std::abs(c.kmh - 100) > 3 || f < 200); ++f) {
    drive(100.0f);
    frame(f, "to 100 km/h");
  }
  tagEVWORK_CAR& bus = doubles.Put(1, 11, c.pos[0], c.pos[2] + 25.0f, c.yaw, 200.0f, c.place.cslen);
  bus.info_c = 6;  // a speed class the traffic manager's removal leaves alone, behind the player too
  const size_t changes = testsupport::DriverChangeLevels().size();
  hit = -1;
  for (int f = 0; f < 90 && hit < 0; ++f) {
    drive(100.0f);
    while (sound::SndQueueLength() > 0) FlushSndQueue();
    sound::ClearRecords();
    frame(f, "bus");
    if (!pushed(c)) continue;
    hit = f;
    EXPECT_GE(c.kmh, 80);
    EXPECT_EQ(Crash(c), 7);
    EXPECT_TRUE(Queued(0x1000F)) << "level 3, the bus column";
    ASSERT_EQ(testsupport::DriverChangeLevels().size(), changes + 1);
    EXPECT_EQ(testsupport::DriverChangeLevels().back(), 1);
    EXPECT_EQ(Crash(bus), kCrushNone);
    EXPECT_TRUE(Queued(0x1000E)) << "the bus's own level-1 sound, its sound class's column";
  }
  ASSERT_GE(hit, 0) << "the bus reaches the car";

  // 3. Side by side at 100 km/h, a car drifting into the car's right side.
  for (int f = 0; f < 900 && (f < 240 || std::abs(c.kmh - 100) > 3 || std::abs(c.ofs_center) > 0.3f); ++f) {
    drive(100.0f);
    race_.Frame();
  }
  tagEVWORK_CAR& side = doubles.Put(1, 13, c.pos[0] + 2.3f, c.pos[2], c.yaw, float(c.kmh), c.place.cslen);
  side.move[0] -= 0.05f;
  hit = -1;
  for (int f = 0; f < 60 && hit < 0; ++f) {
    drive(100.0f);
    while (sound::SndQueueLength() > 0) FlushSndQueue();
    sound::ClearRecords();
    const float gap = side.pos[0] - c.pos[0];
    frame(f, "scrape");
    if (!pushed(c)) continue;
    hit = f;
    EXPECT_GT(side.pos[0] - c.pos[0], gap - 0.05f - 0.1f) << "pushed apart";
    EXPECT_EQ(Crash(c), kCrushNone);
    EXPECT_EQ(Crash(side), kCrushNone);
    EXPECT_FALSE(AnyImpactSound());
    EXPECT_TRUE(c.coli_flags & (kCarColiHitExamined >> 16));
    EXPECT_TRUE(side.coli_flags & (kCarColiHitExamined >> 16));
    EXPECT_FALSE(c.branch_flags & (kCarSpeedExchanged >> 24));
    EXPECT_FALSE(side.branch_flags & (kCarSpeedExchanged >> 24));
  }
  ASSERT_GE(hit, 0) << "the side car touches";
  race_.SetBeforeTraffic(nullptr);
  doubles.Detach();
  SetGameMode(0);
}
