// Car, crowd and ambient sound over builder-made car works, a frame at a time as the sound task
// runs them in GAME, read where the channel changes reach the kit (its play log) and from the
// effect queue's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/memory.h"
#include "core/mode.h"
#include "course/course.h"
#include "pending/pending_test.h"
#include "platform/kit/adxf.h"
#include "platform/kit/cri_audio.h"
#include "race/race.h"
#include "render/xmtset.h"
#include "sound/car_sound.h"
#include "sound/sound.h"
#include "sprite/sprite.h"
#include "testsupport/car_rig.h"
#include "testsupport/coli_writer.h"
#include "testsupport/sound_boot.h"
#include "testsupport/sound_cars.h"
#include "testsupport/sound_pack_writer.h"
#include "testsupport/temp_dir.h"

namespace {

using testsupport::OtherSound;
using testsupport::PlayerSound;

constexpr EvFuncID kEvSound = 29;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void NoMode() {}

class CarSoundTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("RACER_AUDIO", "null", 1);
    testsupport::StartLoader(dir_.path());
    InitModeControl();
    InitEventControl();
    FileLoadRequestCancelAll();
    InitXmtset();
    init_sprite();
    pending::ResetForTest();
    for (int p = 0; p < testsupport::kSamplePacks; ++p)
      dir_.Write(testsupport::SamplePackFile(p), testsupport::WriteSamplePack(p));
    ASSERT_EQ(InitSound(), 1);
    ASSERT_GE(testsupport::LoadSoundPacks(), 0);
    SetNowLapTimeForTest(5000);
    const std::vector<int32_t> unique(15, 3);
    SetStageUniqueForTest(unique.data(), int32_t(unique.size()));
    EnterMode(MODE_GAME);
    cars_ = std::make_unique<testsupport::SoundCars>();
    // The task's start-up changes sent (55 changes, 16 a frame) with no car yet.
    EventOpen(EV_SOUND, kEvSound);
    for (int i = 0; i < 5; ++i) Frame();
    kitau::ClearPlayLog();
    sound::ClearRecords();
  }
  void TearDown() override {
    cars_.reset();
    EventCloseImmediate(EV_SOUND);
    FinishSound();
    FileLoadRequestCancelAll();
    ReadXmtsetCancelAll();
    finish_sprite();
    for (auto& [mode, row] : saved_) SetModeTableForTest(mode, row);
    SetStageUniqueForTest(nullptr, 0);
    SetNowLapTimeForTest(0);
    FreeCollision(0);
    kitau::ClearPlayLog();
    testsupport::StopLoader();
    unsetenv("RACER_AUDIO");
    pending::ResetForTest();
  }

  void Frame() {
    EventControl();
    SoundIdle();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  void EnterMode(MainMode m) {
    if (!saved_.count(m)) saved_[m] = SetModeTableForTest(m, MODE_TBL{NoMode, NoMode, NoMode, "T"});
    RequestMode(m);
    ModeControl();
    ASSERT_EQ(GetCurrentMode(), m);
  }
  // The engine master level's ramp run out (the volumes below are taken at its steady 0.37).
  void Warm() { Drive(PlayerSound{}, 72); }
  // The player's car as `p` says, then four frames: every channel refreshed once.
  void Drive(const PlayerSound& p, int frames = 4) {
    for (int i = 0; i < frames; ++i) {
      cars_->Player(p);
      cars_->Distances();
      Frame();
    }
  }

  static int32_t Player(int32_t channel) {
    CriAuPlayerObj* p = sound::ChannelPlayer(channel);
    return p ? kitau::PlayerNumber(p) : -2;
  }
  // What reached the kit on a channel since the log was cleared, oldest first.
  static std::vector<kitau::LogEntry> Sent(int32_t channel, kitau::Op op) {
    std::vector<kitau::LogEntry> out;
    for (const kitau::LogEntry& e : kitau::PlayLog())
      if (e.player == Player(channel) && e.op == op) out.push_back(e);
    return out;
  }
  static int32_t LastControl(int32_t channel) {
    const auto v = Sent(channel, kitau::Op::kControl);
    return v.empty() ? -1 : v.back().value;
  }
  static int32_t LastPitch(int32_t channel) {
    const auto v = Sent(channel, kitau::Op::kPitch);
    return v.empty() ? -99999 : v.back().value;
  }
  // A volume as the channel was given it (0 to 127), from the gain that reached the kit.
  static int32_t VolumeOf(int32_t channel, float gain) {
    for (int32_t n = 0; n <= 127; ++n)
      if (GetSoftwareVolumeICS(channel, n) == gain) return n;
    return -1;
  }
  static int32_t LastVolume(int32_t channel) {
    const auto v = Sent(channel, kitau::Op::kVolume);
    return v.empty() ? -1 : VolumeOf(channel, v.back().a);
  }
  static size_t Count(uint32_t code) {
    size_t n = 0;
    for (uint32_t c : sound::QueuedCodes()) n += c == code;
    return n;
  }

  testsupport::TempDir dir_;
  std::map<MainMode, MODE_TBL> saved_;
  std::unique_ptr<testsupport::SoundCars> cars_;
};

// The Part's engine volumes, in the floats the game uses.
int32_t EngineVolume(bool load, int32_t k, float t, float avg, int32_t gear, int32_t top, bool manual, float rpm,
                     float speed, float extra, float master) {
  const float a = std::fmin((k * 0.4f + 80.0f) / 127.0f, 1.0f);
  float level = load ? std::fmax(a, 0.4f) : std::fmax(a, 0.8f);
  if (speed > 10.0f && rpm > 8400.0f && gear == top) t = 1.0f;
  level *= load ? std::pow(t, 0.3f) : std::pow(1.0f - t, 0.25f);
  float b = (avg < 0 ? std::sqrt(-avg) : avg * avg) * 0.06f;
  if (gear < 2) b *= 1.43f;
  b += 1.0f;
  if (manual && rpm > 8500.0f && gear < top) b *= 2.0f;
  else if (extra > 0.0f) b *= extra + 1.0f;
  return std::min(int32_t(level * master * b * 103.0f * 0.5f), 127);
}

// ---- engine ----

TEST_F(CarSoundTest, EngineControlFollowsTheRevolutionsTable) {
  struct Case {
    int32_t rpm, control;
  } cases[] = {
      {2000, 299},    // k = 38 exactly on a step
      {9900, 1000},   // the sentinel step: k = 127
      {500, 11},      // (1 + 500 / 1100) x 1000 / 127
      {0, 7},         // k = 1
      {1510, 145},    // (18 + 10 / 20) x 1000 / 127
      {200000, 2},    // beyond the sentinel: no step, raised to 2
  };
  for (const Case& c : cases) {
    PlayerSound p;
    p.rpm = c.rpm;
    Drive(p);
    EXPECT_EQ(LastControl(0), c.control) << c.rpm;
    EXPECT_EQ(LastControl(1), c.control) << c.rpm;
  }
}

TEST_F(CarSoundTest, EngineLoadAndOffLoadVolumesFollowThrottleGearAndAcceleration) {
  Warm();
  const int32_t top = sound::PlayerCarSound().top_gear;
  ASSERT_GT(top, 3);
  struct Case {
    int32_t accel, gear;  // gear 0: the top gear
    uint8_t manual;
    float avg;
    int32_t rpm;
    float speed;  // units a frame
    float extra;
  } cases[] = {
      {128, 3, 0, 0.0f, 2000, 0.5f, 0.0f},   // half throttle
      {255, 1, 0, 2.0f, 3000, 0.2f, 0.0f},   // first gear boosts more
      {0, 3, 0, -4.0f, 4000, 0.5f, 0.0f},    // lifting off, slowing down
      {200, 2, 1, 1.5f, 8700, 0.5f, 0.0f},   // manual above 8500 below top gear: boost doubled
      {200, 2, 0, 1.5f, 8700, 0.5f, 0.0f},   // the same automatic: not doubled
      {200, 0, 1, 1.5f, 8700, 0.5f, 0.0f},   // manual in top gear: not doubled
      {200, 3, 0, 1.0f, 5000, 0.5f, 0.5f},   // slip stream
      {64, 0, 0, 0.0f, 9000, 0.5f, 0.0f},    // top gear, fast, high revs: full load
  };
  for (const Case& c : cases) {
    const int32_t gear = c.gear ? c.gear : top;
    PlayerSound p;
    p.accel = c.accel;
    p.gear = gear;
    p.transmission = c.manual;
    p.accel_avg = c.avg;
    p.rpm = c.rpm;
    p.move[2] = -c.speed;
    p.slipstream = c.extra;
    Drive(p);
    int32_t k = 1;
    while (k < 128 && rev_sound_tbl[k] <= float(c.rpm)) ++k;
    const float master = sound::EngineMaster();
    const float t = float(c.accel) / 256.0f;
    EXPECT_EQ(LastVolume(0), EngineVolume(true, k, t, c.avg, gear, top, c.manual, float(c.rpm), c.speed * 60.0f,
                                          c.extra, master))
        << c.accel << " " << gear << " " << c.rpm;
    EXPECT_EQ(LastVolume(1), EngineVolume(false, k, t, c.avg, gear, top, c.manual, float(c.rpm),
                                          c.speed * 60.0f, c.extra, master))
        << c.accel << " " << gear << " " << c.rpm;
  }
}

TEST_F(CarSoundTest, TheEngineMasterLevelRampsUpOverSeventyFrames) {
  // The task's start-up frames ran without a car: the ramp has not begun.
  EXPECT_FLOAT_EQ(sound::EngineMaster(), 0.09f);
  PlayerSound p;
  for (int i = 1; i <= 75; ++i) {
    Drive(p, 1);
    EXPECT_NEAR(sound::EngineMaster(), 0.09f + 0.004f * float(std::min(i, 70)), 1e-5f) << i;
  }
}

// ---- skid ----

TEST_F(CarSoundTest, SkidIsSilentWhenSlowOrInASmokelessCrashAndPansTowardTheSlidingSide) {
  Warm();
  PlayerSound p;
  for (uint32_t& a : p.tyre_attr) a = 0x400;
  p.slip[0] = p.slip[2] = 0.1f;
  p.slip[1] = p.slip[3] = 0.3f;
  for (float& g : p.grip) g = 0.8f;
  p.move[2] = -0.5f;
  Drive(p);
  // s = slip x 0.6 + 0.2; the sides 0.26 (left) and 0.38 (right); four tyres on the surface.
  const float master = sound::EngineMaster();
  EXPECT_EQ(LastVolume(3), int32_t(std::sqrt(0.4f + 0.6f) * master * 126.0f * 1.2f));
  EXPECT_EQ(LastControl(3), int32_t(0.38f * 126.0f * 1000.0f / 127.0f));
  EXPECT_EQ(sound::IcsCached(3, ICS_PAN), int32_t((2.0f * 0.76f / 1.28f - 1.0f) * 62.0f));

  struct Case {
    const char* what;
    float speed;
    uint16_t crash_flags;
    bool silent;
  } cases[] = {
      {"below speed 0.2", 0.19f / 60.0f, 0, true},
      {"crash kind 1: no smoke", 0.5f, uint16_t(2 | (1 << 2)), true},
      {"crash kind 2 smokes", 0.5f, uint16_t(2 | (2 << 2)), false},
      {"at speed 0.2", 0.21f / 60.0f, 0, false},
  };
  for (const Case& c : cases) {
    PlayerSound q = p;
    q.move[2] = -c.speed;
    q.crash_flags = c.crash_flags;
    q.crash_frames = 10;
    Drive(q);
    EXPECT_EQ(LastVolume(3) == 0 && LastControl(3) == 0, c.silent) << c.what;
  }
}

// ---- road surface ----

TEST_F(CarSoundTest, ANewSurfaceRestartsTheSidesCueFromSilence) {
  Warm();
  PlayerSound p;
  p.move[2] = -0.4f;
  p.tyre_attr[0] = 0x2800;  // left: cue 0x100A5
  p.tyre_attr[1] = 0x80;    // right: cue 0x100A7
  Drive(p);
  EXPECT_EQ(sound::IcsCached(5, ICS_CUE), 0x100A5);
  EXPECT_EQ(sound::IcsCached(4, ICS_CUE), 0x100A7);
  EXPECT_EQ(sound::IcsCached(5, ICS_PAN), -36);
  EXPECT_EQ(sound::IcsCached(4, ICS_PAN), 36);
  const int32_t f = int32_t(std::fmin(0.4f * 60.0f * 0.04f, 1.0f) * 120.0f * 1000.0f / 127.0f);
  EXPECT_EQ(LastControl(5), f);
  EXPECT_EQ(LastVolume(5), int32_t(std::sqrt(0.8f) * sound::EngineMaster() * 110.0f * 1.3f));

  // The next refresh finds the left tyre on gravel (0x200: cue 0x100A9): silence first.
  kitau::ClearPlayLog();
  p.tyre_attr[0] = 0x200;
  Drive(p, 2);
  const auto vols = Sent(5, kitau::Op::kVolume);
  const auto ctrls = Sent(5, kitau::Op::kControl);
  ASSERT_EQ(vols.size(), 2u);
  ASSERT_EQ(ctrls.size(), 2u);
  EXPECT_EQ(VolumeOf(5, vols[0].a), 0);
  EXPECT_EQ(ctrls[0].value, 0);
  EXPECT_EQ(VolumeOf(5, vols[1].a), int32_t(std::sqrt(0.8f) * sound::EngineMaster() * 110.0f * 1.3f));
  EXPECT_EQ(ctrls[1].value, f);
  EXPECT_EQ(sound::IcsCached(5, ICS_CUE), 0x100A9);
  // The right side stayed on its surface: nothing new reached it.
  EXPECT_TRUE(Sent(4, kitau::Op::kControl).empty());

  // Off every surface of the table: silent.
  p.tyre_attr[0] = 0x1;
  Drive(p);
  EXPECT_EQ(LastVolume(5), 0);
  EXPECT_EQ(LastControl(5), 0);
}

// ---- wall ----

TEST_F(CarSoundTest, ASingleWallHitFadesOutInTwentyStepsOverAboutEightyFrames) {
  PlayerSound p;
  p.move[2] = -0.5f;
  Drive(p);
  p.wall_attr = 0x20000;  // cue 0x100AE
  p.wall_side = 1;
  int hit = 0;
  // One frame of contact, on a frame the wall is looked at.
  while (sound::CurrentWallSound().cue < 0 && hit < 4) {
    Drive(p, 1);
    ++hit;
  }
  ASSERT_EQ(sound::CurrentWallSound().cue, 0x100AE);
  EXPECT_EQ(sound::IcsCached(6, ICS_CUE), 0x100AE);
  EXPECT_EQ(LastControl(6), 1000);
  EXPECT_EQ(LastVolume(6), int32_t(127.0f * 0.56f));
  EXPECT_EQ(sound::IcsCached(6, ICS_PAN), int32_t(63.0f * -0.6f));
  p.wall_attr = 0;
  kitau::ClearPlayLog();
  int frames = 0;
  while (sound::CurrentWallSound().cue >= 0 && frames < 200) {
    Drive(p, 1);
    ++frames;
  }
  EXPECT_GE(frames, 76);
  EXPECT_LE(frames, 84);
  const auto ctrls = Sent(6, kitau::Op::kControl);
  ASSERT_GE(ctrls.size(), 19u);
  for (size_t i = 1; i < ctrls.size(); ++i) EXPECT_LT(ctrls[i].value, ctrls[i - 1].value) << i;
  EXPECT_EQ(ctrls.back().value, 0);
}

// ---- other cars ----

TEST_F(CarSoundTest, OtherCarsWithinTwentyUnitsAreHeardNearerLouder) {
  struct Case {
    float dist;
    int32_t volume;  // with revolutions 3000 (control 58) and full throttle
  } cases[] = {
      {10.0f, int32_t(0.55f * 0.55f * (58.0f / 127.0f * 0.4f + 0.6f) * 127.0f)},
      {20.0f, 0},  // still served, but w = 0
      {2.0f, int32_t(0.99f * 0.99f * (58.0f / 127.0f * 0.4f + 0.6f) * 127.0f)},
  };
  for (const Case& c : cases) {
    PlayerSound p;
    cars_->Player(p);
    OtherSound o;
    o.pos[2] = -c.dist;
    cars_->Other(10, o);
    Drive(p);
    EXPECT_EQ(LastControl(8), 58) << c.dist;
    EXPECT_EQ(LastVolume(8), c.volume) << c.dist;
    EXPECT_EQ(sound::PlayerCarSound().encar[0][0].car, &evwork_car[1]) << c.dist;
  }
  // Beyond the range: silent and the slot let go.
  OtherSound o;
  o.pos[2] = -20.5f;
  cars_->Other(10, o);
  Drive(PlayerSound{});
  EXPECT_EQ(LastVolume(8), 0);
  EXPECT_EQ(LastControl(8), 0);
}

TEST_F(CarSoundTest, TheTwoNearestOfTheLinkedCarsKeepTheirSlots) {
  PlayerSound p;
  cars_->Player(p);
  const float at[] = {8.0f, 4.0f, 12.0f, 6.0f};
  for (int i = 0; i < 4; ++i) {
    OtherSound o;
    o.pos[0] = at[i];
    cars_->Other(10 + i, o);
  }
  OtherSound traffic;  // nearest of all, but traffic: no engine of its own here
  traffic.pos[0] = 1.0f;
  traffic.player = false;
  cars_->Other(20, traffic);
  OtherSound other_kind;
  other_kind.pos[0] = 2.0f;
  other_kind.sound_kind = 2;
  cars_->Other(21, other_kind);
  Drive(p);
  const CarSound& cs = sound::PlayerCarSound();
  EXPECT_EQ(cs.encar[0][0].car, &evwork_car[11 - 9]);  // 4 units
  EXPECT_EQ(cs.encar[0][1].car, &evwork_car[13 - 9]);  // 6 units
  // The car in slot 1 drops back; the one at 8 units comes in, slot 0 keeps its car.
  OtherSound o;
  o.pos[0] = 15.0f;
  cars_->Other(13, o);
  Drive(p);
  EXPECT_EQ(cs.encar[0][0].car, &evwork_car[11 - 9]);
  EXPECT_EQ(cs.encar[0][1].car, &evwork_car[10 - 9]);
  // A car whose event closed is let go at the next refresh.
  cars_->Close(11);
  Drive(p);
  EXPECT_NE(cs.encar[0][0].car, &evwork_car[11 - 9]);
  EXPECT_NE(cs.encar[0][1].car, &evwork_car[11 - 9]);
}

TEST_F(CarSoundTest, DopplerShiftsTheOtherCarsPitch) {
  struct Case {
    const char* what;
    float car_move_z;     // units a frame (x 60.2 a second), the car at z = -10
    float player_move_z;  // units a frame (x 60 a second)
    int32_t pitch;
  } cases[] = {
      {"coming at a standing player at 10 a second", 10.0f / 60.2f, 0.0f, 129},
      {"leaving at 10 a second", -10.0f / 60.2f, 0.0f, int32_t(std::log2(340.0f / 350.0f) * 3000.0f)},
      {"the player closing at 10 a second", 0.0f, -10.0f / 60.0f, int32_t(std::log2(350.0f / 340.0f) * 3000.0f)},
      {"both standing", 0.0f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    PlayerSound p;
    p.move[2] = c.player_move_z;
    cars_->Player(p);
    OtherSound o;
    o.pos[2] = -10.0f;
    o.move[2] = c.car_move_z;
    cars_->Other(10, o);
    Drive(p);
    EXPECT_EQ(sound::IcsCached(8, ICS_PITCH), c.pitch) << c.what;
  }
}

// Degenerate cars leave the channel as it was, or bounded; the sanitizers watch the conversions.
TEST_F(CarSoundTest, DegenerateCarsLeaveTheChannelsUnchangedOrBounded) {
  PlayerSound p;
  cars_->Player(p);
  OtherSound o;
  o.pos[2] = -10.0f;
  o.move[2] = 10.0f / 60.2f;
  cars_->Other(10, o);
  Drive(p);
  ASSERT_EQ(sound::IcsCached(8, ICS_PITCH), 129);
  const int32_t volume = LastVolume(8);
  ASSERT_GT(volume, 0);

  struct Case {
    const char* what;
    float player_pos_x, car_pos_z, car_move_z, player_move_z;
    bool keeps_all;    // nothing at all is sent on the channel
    bool keeps_pitch;  // the pitch stays (the rest is refreshed)
  } cases[] = {
      {"the player's position NaN", kNaN, -10.0f, 10.0f / 60.2f, 0.0f, true, true},
      {"the car's movement NaN", 0.0f, -10.0f, kNaN, 0.0f, true, true},
      {"the car on the player's position", 0.0f, 0.0f, 10.0f / 60.2f, 0.0f, true, true},
      {"closing at the speed of sound", 0.0f, -10.0f, 340.0f / 60.2f, 0.0f, false, true},
      {"closing faster than sound", 0.0f, -10.0f, 400.0f / 60.2f, 0.0f, false, true},
      {"the player leaving faster than sound", 0.0f, -10.0f, 0.0f, 400.0f / 60.0f, false, true},
  };
  for (const Case& c : cases) {
    // Back to the pitch of 129 first.
    cars_->Player(p);
    cars_->Other(10, o);
    Drive(p);
    ASSERT_EQ(sound::IcsCached(8, ICS_PITCH), 129) << c.what;
    kitau::ClearPlayLog();
    PlayerSound q = p;
    q.pos[0] = c.player_pos_x;
    q.move[2] = c.player_move_z;
    OtherSound r = o;
    r.pos[2] = c.car_pos_z;
    r.move[2] = c.car_move_z;
    cars_->Other(10, r);
    Drive(q);
    EXPECT_TRUE(Sent(8, kitau::Op::kPitch).empty()) << c.what;
    EXPECT_EQ(sound::IcsCached(8, ICS_PITCH), 129) << c.what;
    if (c.keeps_all) {
      EXPECT_TRUE(Sent(8, kitau::Op::kVolume).empty()) << c.what;
      EXPECT_TRUE(Sent(8, kitau::Op::kControl).empty()) << c.what;
    }
  }

  // Far beyond any real value: bounded.
  PlayerSound wild = p;
  wild.rpm = 2147483647;
  wild.accel = 2147483647;
  wild.accel_avg = 1e30f;
  wild.slipstream = 1e30f;
  wild.move[2] = -1e30f;
  for (float& s : wild.slip) s = -1e30f;
  for (uint32_t& a : wild.tyre_attr) a = 0xFFFFFFFFu;
  wild.wall_attr = 0xFFFFFFFFu;
  wild.wall_side = 200;
  OtherSound fast = o;
  fast.rpm = -5;
  fast.accel = -1000;
  fast.move[2] = -1e30f;
  cars_->Other(10, fast);
  kitau::ClearPlayLog();
  Drive(wild);
  for (const kitau::LogEntry& e : kitau::PlayLog()) {
    if (e.op == kitau::Op::kControl) {
      EXPECT_GE(e.value, 0);
      EXPECT_LE(e.value, 1000);
    }
    if (e.op == kitau::Op::kPitch) {
      EXPECT_GE(e.value, -12000);
      EXPECT_LE(e.value, 12000);
    }
    if (e.op == kitau::Op::kVolume) {
      EXPECT_GE(e.a, 0.0f);
      EXPECT_LE(e.a, 1.0f);
    }
  }
  for (int ch = 0; ch < kIcsChannels; ++ch) {
    const int32_t pan = sound::IcsCached(ch, ICS_PAN);
    EXPECT_GE(pan, -64) << ch;
    EXPECT_LE(pan, 63) << ch;
  }
}

// ---- pass-by and crash effects ----

TEST_F(CarSoundTest, APassedCarPlaysItsPassByEffectOnceUntilItWasAheadAgain) {
  PlayerSound p;
  p.move[2] = -0.5f;
  p.total_cslen = p.old_total_cslen = 100;
  OtherSound truck;  // traffic of sound kind 1, right of the player
  truck.player = false;
  truck.sound_kind = 1;
  truck.pos[0] = 2.0f;
  truck.pos[2] = -10.0f;
  truck.total_cslen = truck.old_total_cslen = 110;
  cars_->Other(20, truck);
  Drive(p);
  EXPECT_TRUE(sound::QueuedCodes().empty());
  // The player goes by.
  p.pos[2] = -15.0f;
  p.old_total_cslen = 100;
  p.total_cslen = 115;
  Drive(p, 8);
  EXPECT_EQ(Count(0x10097), 1u);
  EXPECT_EQ(sound::QueuedCodes().size(), 1u);
  EXPECT_TRUE(sound::PassFlag(20));
  // Just 2 ahead again is not enough; more than 2 is.
  truck.pos[2] = -20.0f;
  truck.total_cslen = 117;
  cars_->Other(20, truck);
  Drive(p);
  EXPECT_TRUE(sound::PassFlag(20));
  truck.total_cslen = 118;
  cars_->Other(20, truck);
  Drive(p);
  EXPECT_FALSE(sound::PassFlag(20));
  truck.pos[2] = -10.0f;
  truck.total_cslen = 110;
  cars_->Other(20, truck);
  Drive(p, 4);
  EXPECT_EQ(Count(0x10097), 2u);

  // Kind 0 only when the player has just gone 2 ahead of it; on the left the left effect.
  OtherSound car;
  car.player = false;
  car.pos[0] = -2.0f;
  car.pos[2] = -10.0f;
  car.total_cslen = car.old_total_cslen = 114;
  cars_->Other(21, car);
  Drive(p);
  EXPECT_EQ(Count(0x10090), 0u);
  car.old_total_cslen = 114;
  car.total_cslen = 113;
  cars_->Other(21, car);
  p.old_total_cslen = 115;
  p.total_cslen = 116;
  cars_->Player(p);
  cars_->Distances();
  Frame();
  EXPECT_EQ(Count(0x10090), 1u);
}

TEST_F(CarSoundTest, NoPassByForAStandingPlayerGhostsCrashingCarsOrUnknownKinds) {
  PlayerSound p;  // standing
  p.total_cslen = p.old_total_cslen = 100;
  OtherSound o;
  o.player = false;
  o.sound_kind = 3;
  o.pos[2] = -10.0f;
  o.total_cslen = o.old_total_cslen = 110;
  cars_->Other(15, o);
  OtherSound ghost = o;
  ghost.ghost = true;
  ghost.pos[2] = 10.0f;
  ghost.total_cslen = ghost.old_total_cslen = 90;
  cars_->Other(16, ghost);
  OtherSound wreck = ghost;
  wreck.ghost = false;
  wreck.crash_flags = 2;
  cars_->Other(17, wreck);
  OtherSound odd = ghost;
  odd.ghost = false;
  odd.sound_kind = 7;
  cars_->Other(18, odd);
  Drive(p, 8);
  p.move[2] = -0.5f;
  Drive(p, 8);
  EXPECT_TRUE(sound::QueuedCodes().empty());
}

TEST_F(CarSoundTest, CrashMotionsQueueTheirOneShotsAtTheirFrames) {
  struct Case {
    uint16_t kind;
    int32_t frame;
    uint32_t code;
  } cases[] = {
      {1, 112, 0x10051}, {2, 1, 0x1001C}, {3, 41, 0x10051}, {5, 45, 0x10052}, {7, 47, 0x10051},
  };
  PlayerSound p;
  p.move[2] = -0.5f;
  for (const Case& c : cases) {
    sound::ClearRecords();
    p.crash_flags = uint16_t(2 | (c.kind << 2));
    for (int32_t f = c.frame - 2; f <= c.frame + 2; ++f) {
      p.crash_frames = f;
      Drive(p, 1);
    }
    EXPECT_EQ(sound::QueuedCodes(), std::vector<uint32_t>{c.code}) << c.kind;
  }
  // Other kinds and frames, or the motion not running, play nothing.
  sound::ClearRecords();
  for (uint16_t flags : {uint16_t(2 | (4 << 2)), uint16_t(1 << 2), uint16_t(2 | (31 << 2))}) {
    p.crash_flags = flags;
    for (int32_t f : {1, 41, 45, 47, 112}) {
      p.crash_frames = f;
      Drive(p, 1);
    }
  }
  EXPECT_TRUE(sound::QueuedCodes().empty());
}

// ---- ambience ----

TEST_F(CarSoundTest, StageAmbienceRampsWithTheCourseLength) {
  struct Case {
    int32_t unique;
    int16_t cslen;
    int32_t control;
    uint32_t cue;
  } cases[] = {
      {17, 100, 30, 0x100B2}, {17, 286, 30, 0x100B2}, {17, 386, 64, 0x100B2}, {17, 486, 99, 0x100B2},
      {17, 600, 30, 0x100B2}, {17, 900, 0, 0x100B2},  {22, 170, 63, 0x100B1}, {22, 200, 95, 0x100B1},
      {22, 100, 0, 0x100B1},  {22, 240, 0, 0x100B1},
  };
  for (const Case& c : cases) {
    const std::vector<int32_t> unique(15, c.unique);
    SetStageUniqueForTest(unique.data(), int32_t(unique.size()));
    PlayerSound p;
    p.cslen = c.cslen;
    kitau::ClearPlayLog();
    Drive(p, 1);
    EXPECT_EQ(sound::IcsCached(10, ICS_CONTROL), c.control) << c.unique << " " << c.cslen;
    EXPECT_EQ(sound::IcsCached(10, ICS_CUE), int32_t(c.cue)) << c.unique << " " << c.cslen;
    EXPECT_FLOAT_EQ(sound::IcsCachedVolume(10), GetSoftwareVolumeICS(10, 127));
  }
  // A ramp, not steps: one unit of course length moves the control by at most one.
  std::vector<int32_t> unique(15, 17);
  SetStageUniqueForTest(unique.data(), int32_t(unique.size()));
  int32_t last = -1;
  for (int16_t s = 287; s <= 486; ++s) {
    PlayerSound p;
    p.cslen = s;
    Drive(p, 1);
    const int32_t now = sound::IcsCached(10, ICS_CONTROL);
    if (last >= 0) {
      EXPECT_GE(now, last) << s;
      EXPECT_LE(now - last, 1) << s;
    }
    last = now;
  }
  // The order that reaches the kit: control before volume.
  unique.assign(15, 22);
  SetStageUniqueForTest(unique.data(), int32_t(unique.size()));
  PlayerSound p;
  p.cslen = 100;
  Drive(p, 1);
  kitau::ClearPlayLog();
  p.cslen = 160;
  Drive(p, 1);
  ASSERT_EQ(kitau::PlayLog().empty(), false);
  std::vector<kitau::Op> ops;
  for (const kitau::LogEntry& e : kitau::PlayLog())
    if (e.player == Player(10)) ops.push_back(e.op);
  ASSERT_GE(ops.size(), 1u);
  EXPECT_EQ(ops[0], kitau::Op::kControl);
  // Other stages and the branch road change nothing.
  for (int32_t u : {3, 21}) {
    unique.assign(15, u);
    SetStageUniqueForTest(unique.data(), int32_t(unique.size()));
    kitau::ClearPlayLog();
    Drive(p, 1);
    EXPECT_TRUE(Sent(10, kitau::Op::kControl).empty()) << u;
  }
  unique.assign(15, 22);
  SetStageUniqueForTest(unique.data(), int32_t(unique.size()));
  p.road = 1;
  p.cslen = 200;
  kitau::ClearPlayLog();
  Drive(p, 1);
  EXPECT_TRUE(Sent(10, kitau::Op::kControl).empty());
}

// ---- the crowd ----

TEST_F(CarSoundTest, TheCrowdCheersAtTheStartOfTheFirstLevelAndFadesWithTheLapTimer) {
  setCheerVolume(80);
  struct Case {
    int16_t cslen;
    int32_t lap;
    int32_t param;
  } cases[] = {
      {40, 0, 63}, {40, 1200, 63}, {40, 1201, 62}, {40, 1350, 31}, {40, 1499, 0},
      {40, 1500, 0}, {0, 0, 127}, {79, 0, 1}, {80, 0, 0},
  };
  for (const Case& c : cases) {
    PlayerSound p;
    p.cslen = c.cslen;
    SetNowLapTimeForTest(c.lap);
    Drive(p, 1);
    EXPECT_EQ(sound::CheerParam(), c.param) << c.cslen << " " << c.lap;
  }
  // What is sent every fourth frame: the parameter and volume with their wobble.
  PlayerSound p;
  p.cslen = 40;
  SetNowLapTimeForTest(0);
  for (int i = 0; i < 8; ++i) {
    kitau::ClearPlayLog();
    Drive(p, 1);
    if (Sent(2, kitau::Op::kControl).empty() && Sent(2, kitau::Op::kVolume).empty()) continue;
    const float ph = sound::CheerPhase();
    const int32_t param = std::clamp(int32_t(63.0f + std::sin(ph + 3.14159265f) * 8.0f), 0, 127);
    EXPECT_EQ(sound::IcsCached(2, ICS_CONTROL), param * 1000 / 127);
    EXPECT_FLOAT_EQ(sound::IcsCachedVolume(2),
                    GetSoftwareVolumeICS(2, std::clamp(int32_t(80.0f + std::sin(ph) * 10.0f), 0, 127)));
  }
}

TEST_F(CarSoundTest, TheCrowdRisesOverTheLastFiftyUnitsOfTheLastLevel) {
  testsupport::RoadDesc road;
  road.pieces.push_back(testsupport::RoadPiece{400.0f, 0.0f, 0.0f});
  std::string why;
  ASSERT_TRUE(testsupport::LoadRoadSlot0(dir_, testsupport::BuildRoad(road), "crowd_road.bin", &why)) << why;
  const int32_t end = GetMaxCsLen(0);
  ASSERT_GT(end, 60);
  struct Case {
    uint32_t place;  // 12 on the last level, 5 on a middle one
    int32_t unique;
    int32_t cslen;
    int32_t param;   // -1: left as it was
  } cases[] = {
      {12, 3, end - 60, 0},  {12, 3, end - 50, 0},          {12, 3, end - 25, 63},
      {12, 3, end, 127},     {12, 12, end, -1},             {12, 25, end - 10, -1},
      {5, 3, end, -1},       {12, 3, end - 49, 127 / 50},
  };
  for (const Case& c : cases) {
    const std::vector<int32_t> unique(15, c.unique);
    SetStageUniqueForTest(unique.data(), int32_t(unique.size()));
    setCheerParam(9);
    PlayerSound p;
    p.stage = c.place;
    p.cslen = int16_t(c.cslen);
    Drive(p, 1);
    EXPECT_EQ(sound::CheerParam(), c.param < 0 ? 9 : c.param) << c.place << " " << c.unique << " " << c.cslen;
  }
  FreeCollision(0);
}

TEST_F(CarSoundTest, StartGoalAndEndingSetTheCrowdOncePerSoundTask) {
  PlayerSound p;
  cars_->Player(p);
  struct Case {
    MainMode mode;
    int32_t unique;
    int32_t param, volume;
  } cases[] = {
      {MODE_START, 3, 127, 80}, {MODE_GOAL, 3, 127, 80},  {MODE_GOAL, 12, 0, 0},  {MODE_GOAL, 25, 0, 0},
      {MODE_ENDING, 3, 63, 80}, {MODE_ENDING, 28, 0, 0}, {MODE_ENDING, 29, 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<int32_t> unique(15, c.unique);
    SetStageUniqueForTest(unique.data(), int32_t(unique.size()));
    // A fresh sound task: the one-time flags cleared.
    EventCloseImmediate(EV_SOUND);
    EnterMode(c.mode);
    EventOpen(EV_SOUND, kEvSound);
    Frame();
    EXPECT_EQ(sound::CheerParam(), c.param) << c.mode << " " << c.unique;
    EXPECT_EQ(sound::CheerVolume(), c.volume) << c.mode << " " << c.unique;
    // Once: the race flow's own setting holds afterwards.
    setCheerParam(5);
    setCheerVolume(6);
    Frames(3);
    EXPECT_EQ(sound::CheerParam(), 5);
    EXPECT_EQ(sound::CheerVolume(), 6);
  }
}

// ---- the schedule and the channel budget ----

TEST_F(CarSoundTest, FourFramesRefreshTheChannelsInTurn) {
  PlayerSound p;
  p.move[2] = -0.2f;
  for (uint32_t& a : p.tyre_attr) a = 0x400 | 0x80;
  OtherSound a, b;
  a.pos[2] = -5.0f;
  b.pos[2] = -8.0f;
  cars_->Other(10, a);
  cars_->Other(11, b);
  // Values that change every frame, so that the cache lets every refresh through.
  std::vector<std::vector<int>> heard;
  for (int f = 0; f < 12; ++f) {
    p.rpm = 2000 + 97 * f;
    for (float& s : p.slip) s = 0.05f * float(f % 5 + 1);
    for (float& g : p.grip) g = 0.9f - 0.01f * float(f);
    a.rpm = b.rpm = 3000 + 300 * f;
    cars_->Other(10, a);
    cars_->Other(11, b);
    kitau::ClearPlayLog();
    Drive(p, 1);
    std::vector<int> chs;
    for (int ch : {0, 1, 3, 4, 5, 8, 9})
      if (!Sent(ch, kitau::Op::kControl).empty()) chs.push_back(ch);
    heard.push_back(chs);
  }
  // Find the engine frames; the rest follows from them.
  int first_engine = -1;
  for (int f = 0; f < 4 && first_engine < 0; ++f)
    if (!heard[f].empty() && heard[f][0] == 0) first_engine = f;
  ASSERT_GE(first_engine, 0);
  for (int f = 0; f < 12; ++f) {
    const int phase = (f - first_engine + 1 + 4) % 4;  // the counter modulo 4
    std::vector<int> want;
    if (phase == 1) want = {0, 1, 8};
    if (phase == 3) want = {0, 1, 9};
    if (phase == 0 || phase == 2) want = {3, 4, 5};
    EXPECT_EQ(heard[f], want) << "frame " << f;
  }
}

TEST_F(CarSoundTest, ASteadyDriveAmongTwentyThreeCarsSendsEveryChangeInItsOwnFrame) {
  const std::vector<int32_t> unique(15, 17);
  SetStageUniqueForTest(unique.data(), int32_t(unique.size()));
  setCheerVolume(80);
  SetNowLapTimeForTest(0);
  PlayerSound p;
  p.move[2] = -1.0f;
  p.accel = 200;
  p.gear = 3;
  for (uint32_t& a : p.tyre_attr) a = 0x2800;
  for (float& g : p.grip) g = 0.95f;
  for (int32_t ev = 10; ev <= 32; ++ev) {
    OtherSound o;
    o.pos[0] = float(ev - 21) * 1.5f;
    o.pos[2] = -3.0f;
    o.player = ev < 13;  // linked cabinets' cars; the rest traffic of every kind
    o.sound_kind = uint32_t(ev % 4);
    cars_->Other(ev, o);
  }
  int worst = 0;
  for (int f = 0; f < 120; ++f) {
    p.rpm = 3000 + 40 * f;
    p.cslen = int16_t(f);
    p.pos[2] = -float(f);
    for (float& s : p.slip) s = 0.02f * float(f % 7);
    cars_->Player(p);
    for (int32_t ev = 10; ev <= 12; ++ev) {
      evwork_car[ev - 9].pos[2] = -3.0f - float(f);
      evwork_car[ev - 9].rpm = 3000 + 25 * f;
    }
    cars_->Distances();
    kitau::ClearPlayLog();
    EventControl();
    SoundIdle();
    int changes = 0;
    for (const kitau::LogEntry& e : kitau::PlayLog())
      changes += e.op == kitau::Op::kVolume || e.op == kitau::Op::kPan || e.op == kitau::Op::kControl ||
                 e.op == kitau::Op::kPitch;
    worst = std::max(worst, changes);
    EXPECT_EQ(sound::IcsQueueLength(), 0) << "frame " << f;
  }
  EXPECT_LE(worst, 16);
  EXPECT_GT(worst, 4);
}

}  // namespace
