// The behaviours of the cars the cabinet's inputs do not drive: the Init table, the traffic
// car's frame, linked traffic, the hit reactions and their sounds, the trailer, the attract demo
// car and the turntable car.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "race/testing.h"
#include "sound/sound.h"
#include "testsupport/car_doubles.h"
#include "testsupport/traffic_car.h"
#include "traffic_road.h"

namespace {

using namespace trafficfx;

bool IsIdentity(const _D3DMATRIX& m) {
  const float* f = &m._11;
  for (int i = 0; i < 16; ++i)
    if (f[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
  return true;
}

class Behaviours : public TrafficRoad {
 protected:
  void SetUp() override {
    TrafficRoad::SetUp();
    InitEventControl();
    InitModeControl();
    // The modes without their handlers: the behaviours only ask which one runs.
    for (int m = 0; m < MODE_COUNT; ++m)
      modes_.push_back(SetModeTableForTest(MainMode(m), MODE_TBL{nullptr, nullptr, nullptr, GetModeName(MainMode(m))}));
    // The sound task runs in a race: only then does the queue take codes.
    EventOpen(EV_SOUND, 29);
    EventControl();
    ClearSounds();
    SetGameMode(1);
  }
  void TearDown() override {
    doubles_.Detach();
    link_.Detach();
    EventCloseImmediate(EV_SOUND);
    ClearSounds();
    for (int m = 0; m < MODE_COUNT; ++m) SetModeTableForTest(MainMode(m), modes_[size_t(m)]);
    InitEventControl();
    InitModeControl();
    SetGameTimer(0);
    TrafficRoad::TearDown();
  }
  static void GameMode() {
    RequestMode(MODE_GAME);
    ModeControl();
    ASSERT_EQ(GetCurrentMode(), MODE_GAME);
  }
  static std::vector<uint32_t> Sounds() { return sound::QueuedCodes(); }
  // The queue played out (it refuses a code it still holds) and its record emptied.
  static void ClearSounds() {
    while (sound::SndQueueLength() > 0) FlushSndQueue();
    sound::ClearRecords();
  }

  std::vector<MODE_TBL> modes_;
  testsupport::CarDoubles doubles_;
  testsupport::TrafficLinkDouble link_;
};

TEST_F(Behaviours, TheInitTable) {
  struct Case {
    const char* name;
    void (*init)(void*);
    uint8_t flags;
    bool ghost_shown;
    bool trailer_identity;
    M_SceneID scene;
    float lead;
  };
  const Case cases[] = {
      {"rival", GameRvlCar_Init, 0xA0, false, false, 16, 0.0f},
      {"ghost rival", GameGhostRvlCar_Init, 0xE0, true, false, 64, 0.0f},
      {"traffic", GameOthCar_Init, 0x80, false, true, 16, 0.0f},
      {"linked traffic", LinkOthCar_Init, 0x82, false, true, 16, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrafficCarDesc d;
    d.kind = 19;
    d.place = Place(0, 30, 2);
    tagEVWORK_CAR& car = evwork_car[4];
    ASSERT_TRUE(testsupport::BuildTrafficCar(&car, 13, d));
    // Left-overs of an earlier car in the same work.
    car.othcar_ctrl.traffic_state2 = 18;
    car.othcar_ctrl.hit_flag = 1;
    car.othcar_ctrl.hit_count = 3;
    car.othcar_ctrl.ai_flags |= kOthAiVanish;
    car.othcar_ctrl.vanish_timer = 7;
    car.crash_flags = 0xFFFF;
    car.disp_offset = 1.0f;
    car.trailer_matrix._41 = 5.0f;
    car.traffic_fields.trailer_matrix_old._42 = 5.0f;
    ChangeDispScene(13, 0);
    c.init(&car);
    EXPECT_EQ(car.flags, c.flags);
    EXPECT_EQ(car.othcar_ctrl.blink_count, 60);
    EXPECT_EQ(car.othcar_ctrl.vanish_timer, 0);
    EXPECT_EQ(car.othcar_ctrl.traffic_state2, 0);
    EXPECT_EQ(car.near_dist, -FLT_MAX);
    EXPECT_EQ(car.traffic_bytes[1], 127);
    EXPECT_EQ(car.crash_flags, 0xFC04) << "kind 1, bits 0, 1 and 7 to 9 clear, higher bits kept";
    EXPECT_EQ(car.crash_left, 0.0f);
    EXPECT_EQ(car.crash_elapsed, FLT_MAX);
    EXPECT_EQ(car.disp_offset, 0.0f);
    EXPECT_EQ(car.othcar_ctrl.curve_r, 100000.0f);
    EXPECT_EQ(car.othcar_ctrl.target[2], car.pos[2]);
    EXPECT_EQ(car.disp_pos[0], car.pos[0]);
    EXPECT_EQ((car.othcar_ctrl.ai_flags2 & kOthAi2GhostShown) != 0, c.ghost_shown);
    EXPECT_EQ(IsIdentity(car.trailer_matrix), c.trailer_identity);
    EXPECT_EQ(IsIdentity(car.traffic_fields.trailer_matrix_old), c.trailer_identity);
    EXPECT_EQ(GetEventDispScene(13), c.scene);
    EXPECT_EQ(car.car_id2, kEventNone);
    EXPECT_EQ(car.car_id4, kEventNone);
    EXPECT_EQ(car.lead_car, nullptr);
    if (c.trailer_identity) {
      EXPECT_EQ(car.othcar_ctrl.hit_flag, 0);
      EXPECT_EQ(car.othcar_ctrl.hit_count, 0);
      EXPECT_FALSE(car.othcar_ctrl.ai_flags & kOthAiVanish);
    }
    if (c.lead > 0.0f) {
      EXPECT_EQ(car.lead_target, c.lead);
      EXPECT_EQ(car.lead_time, c.lead);
      EXPECT_EQ(car.handi_speed, 1.0f);
    }
    // Just set up: no part in car collisions until the traffic manager's view test places it.
    EXPECT_LT(CarFallValue(&car), -130.0f);
    EXPECT_GT(CarEntryCounter(&car), 10);
  }
}

TEST_F(Behaviours, SetUpGivesTheModelsValuesAndAnIdentity) {
  TrafficCarDesc d;
  d.kind = 19;
  d.colour = 2;
  d.place = Place(0, 30, 5);
  d.kmh = 120.0f;
  d.total_len = 1030;
  tagEVWORK_CAR& car = evwork_car[4];
  ASSERT_TRUE(testsupport::BuildTrafficCar(&car, 13, d));
  EXPECT_EQ(car.event_id, 13);
  EXPECT_EQ(car.kind, 19);
  EXPECT_EQ(car.info_a, 2u);
  EXPECT_EQ(car.info_b, 1u);
  EXPECT_EQ(car.info_c, 0u);
  EXPECT_EQ(car.othcar_ctrl.ai_flags, kOthAiAhead);
  EXPECT_NEAR(car.kmh, 120, 1);  // 120 km/h in units a frame, truncated back
  EXPECT_EQ(car.total_cslen, 1030);
  EXPECT_EQ(car.cslen_offset, 1000);
  EXPECT_EQ(car.appear_lane, 5);
  EXPECT_EQ(car.box_count, 2);
  // This cabinet's node (its link id - 1), kind 19, colour 2, lane 5, appearance count 0.
  const uint32_t node = uint32_t(asgGetLinkId() - 1);
  EXPECT_EQ(car.link_half, uint16_t(node << 14 | 19 << 9 | 2 << 7 | 5 << 3));
  EXPECT_EQ(car.link_bytes[0], uint8_t(node));
  EXPECT_EQ(car.link_bytes[1], uint8_t(node));
  EXPECT_NEAR(std::sqrt(car.move[0] * car.move[0] + car.move[2] * car.move[2]), car.speed, 1e-5f);
  // The trailer 12 units behind, on the ground.
  const float dx = car.trailer_pos[0] - car.pos[0], dz = car.trailer_pos[2] - car.pos[2];
  EXPECT_NEAR(std::hypot(dx, dz), 12.0f, 0.05f);
  EXPECT_LT(dx * car.move[0] + dz * car.move[2], 0.0f);
  EXPECT_NEAR(car.trailer_pos[1], 0.0f, 0.01f);
}

TEST_F(Behaviours, ALinkedTrafficCarNeverRunsBelow200KmhUnlessStopped) {
  link_.Attach(2);
  struct Case {
    float kmh;
    int32_t want;
  };
  const Case cases[] = {{150.0f, 200}, {0.0f, 0}, {250.0f, 250}};
  for (const Case& c : cases) {
    TrafficCarDesc d;
    d.place = Place(0, 30, 2);
    tagEVWORK_CAR& car = evwork_car[4];
    ASSERT_TRUE(testsupport::BuildTrafficCar(&car, 13, d));
    LinkOthCar_Init(&car);
    testsupport::TrafficLinkDouble::Record& r = link_.Slot(0);
    r.alive = r.apply = true;
    for (int k = 0; k < 3; ++k) r.pos[k] = car.pos[k];
    r.move[0] = 0.0f;
    r.move[2] = -c.kmh * kKmh;
    LinkOthCar_Ctrl(&car);
    EXPECT_NEAR(car.kmh, c.want, 1) << c.kmh;
    EXPECT_NEAR(std::fabs(car.move[2]), c.want * kKmh, 1e-3f) << c.kmh;
    // Without a record the car runs on by its move (and the prediction).
    r.apply = false;
    const float z = car.pos[2];
    const float move = car.move[2];
    LinkOthCar_Ctrl(&car);
    if (c.want > 0) {
      EXPECT_LT(car.pos[2], z + 0.5f * move) << c.kmh;
    }
    EXPECT_EQ(car.path_blocks[2][29], move) << c.kmh;
    EXPECT_EQ(car.move[2], move) << c.kmh;
  }
  EXPECT_GE(link_.received(), 3);
}

TEST_F(Behaviours, TheCrashMotionOfABumpedCarByClosingSpeedAndClass) {
  struct Case {
    int32_t kind;
    float closing;  // units a frame
    int32_t want;
  };
  // Closing at exactly 80 km/h (0.3691399) along the line between the cars counts as a hard hit.
  const Case cases[] = {{13, 0.3691399f, 16}, {11, 0.3691399f, 19}, {19, 0.3691399f, 19}, {13, 0.369139f, 17},
                        {20, 0.369139f, 18}, {15, 0.7f, 16}, {13, -0.3691399f, 16}};
  for (const Case& c : cases) {
    tagEVWORK_CAR hitter, car;
    CarInit(&hitter);
    CarInit(&car);
    car.kind = int8_t(c.kind);
    car.info_c = GetOthcarInfoTable(c.kind)->speed_class;
    hitter.pos[2] = 0.0f;
    car.pos[2] = -10.0f;
    hitter.move[2] = -c.closing;
    // A sideways part of the move does not count.
    hitter.move[0] = 0.5f;
    EXPECT_EQ(OthCarGetBumpedMotion(&hitter, &car), c.want) << c.kind << " at " << c.closing;
  }
}

TEST_F(Behaviours, HitReactionsByModeAndQuest) {
  struct Case {
    const char* name;
    int32_t game_mode;
    HeartCalcMode quest;
    int32_t kind;
    int32_t crash;
    std::vector<uint32_t> sounds;
    bool vanish_request;
    int16_t vanish_timer;
  };
  SetGameTimer(101);
  const Case cases[] = {
      {"single cabinet", 1, 3, 16, 16, {0x10099}, true, 120},
      {"single cabinet, kind 17", 1, 3, 17, 17, {0x1009E}, true, 120},
      {"kind 18", 1, 3, 18, 18, {0x1009C}, true, 120},
      {"kind 19", 1, 3, 19, 19, {0x1009D}, true, 120},
      {"versus", 3, 3, 17, 17, {0x1009E}, false, 120},
      {"quest 23", 2, 23, 19, 16, {0x1006B, 0x1006D}, false, 0},
      {"quest 14", 2, 14, 17, 17, {0x1009E}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetGameMode(c.game_mode);
    SetNowHeartCalcModeForTest(c.quest);
    ClearSounds();
    tagEVWORK_CAR& car = Car(30, 2, 100.0f);
    tagEVWORK_CAR hitter;
    CarInit(&hitter);
    hitter.speed = 200.0f * kKmh;
    hitter.ofs_center = 1.0f;
    OthCarLaneChangeComm(&hitter, &car, c.kind);
    EXPECT_EQ(car.othcar_ctrl.hit_flag, 1);
    EXPECT_EQ(car.othcar_ctrl.hit_count, 1);
    EXPECT_EQ(car.othcar_ctrl.lane_change_reason, 11);
    EXPECT_EQ(car.othcar_ctrl.drift_timer, 120);
    EXPECT_FLOAT_EQ(car.speed, 1.5f * hitter.speed);
    EXPECT_EQ(CrushKindOf(&car), c.crash);
    EXPECT_TRUE(car.crash_flags & kCrushFlagActive);
    EXPECT_EQ(Sounds(), c.sounds);
    EXPECT_EQ((car.othcar_ctrl.ai_flags & kOthAiVanish) != 0, c.vanish_request);
    EXPECT_EQ(car.othcar_ctrl.vanish_timer, c.vanish_timer);
  }
  // An even game timer gives the other quest sound; the heart-mode rival keeps its speed.
  SetGameTimer(100);
  SetNowHeartCalcModeForTest(23);
  ClearSounds();
  tagEVWORK_CAR& car = Car(30, 2, 100.0f);
  car.info_c = 6;
  tagEVWORK_CAR hitter;
  CarInit(&hitter);
  hitter.speed = 1.0f;
  hitter.ofs_center = -1.0f;
  OthCarLaneChange(&hitter, &car);
  EXPECT_EQ(Sounds(), (std::vector<uint32_t>{0x1006B, 0x1006C}));
  EXPECT_FLOAT_EQ(car.speed, 100.0f * kKmh);
  EXPECT_EQ(car.othcar_ctrl.drift_timer, 0);
  EXPECT_EQ(car.othcar_ctrl.lane_change_reason, 12);
  SetNowHeartCalcModeForTest(3);
}

TEST_F(Behaviours, InVersusAHitReportedByALinkedCarIsPlayedOnceAndBadKindsAreIgnored) {
  GameMode();
  SetGameMode(3);
  doubles_.Attach(false);
  tagEVWORK_CAR& pl = doubles_.Put(1, 1, 0.0f, 0.0f, 0, 150.0f);
  struct Case {
    int32_t kind;
    bool reacts;
  };
  const Case cases[] = {{18, true}, {16, true}, {0, false}, {20, false}, {-3, false}};
  for (const Case& c : cases) {
    ClearSounds();
    tagEVWORK_CAR& car = Car(30, 2, 100.0f);
    testsupport::TrafficLinkDouble::ReportHit(&pl, 13, c.kind);
    GameOthCar_Ctrl(&car);
    EXPECT_EQ(car.othcar_ctrl.hit_flag, c.reacts ? 1 : 0) << c.kind;
    EXPECT_EQ(Sounds().empty(), !c.reacts) << c.kind;
    if (c.reacts) {
      EXPECT_EQ(CrushKindOf(&car), c.kind);
      // Both timers counted once in the same frame (the drift by the lane rule's drift step).
      EXPECT_EQ(car.othcar_ctrl.drift_timer, 119);
      EXPECT_EQ(car.othcar_ctrl.vanish_timer, 119);
      EXPECT_FALSE(car.othcar_ctrl.ai_flags & kOthAiVanish);
      // 1.5 times the hitter's speed, then one step of the speed rule at most.
      EXPECT_NEAR(car.speed, 1.5f * pl.speed, othcar_decide_speed_by_kind_tbl[3].strong_acc + 1e-6f);
    }
  }
  // A report for another car is not this car's.
  tagEVWORK_CAR& car = Car(30, 2, 100.0f);
  testsupport::TrafficLinkDouble::ReportHit(&pl, 14, 16);
  GameOthCar_Ctrl(&car);
  EXPECT_EQ(car.othcar_ctrl.hit_flag, 0);
}

TEST_F(Behaviours, LinkedRecordsReachTheCarEachFrame) {
  GameMode();
  link_.Attach(2);
  testsupport::TrafficLinkDouble::Record& r = link_.Slot(0);
  r.alive = true;
  r.identity = 0x4321;
  r.counter = 77;
  r.owner = 1;
  r.reason18 = true;
  tagEVWORK_CAR& car = Car(30, 2, 100.0f);
  GameOthCar_Ctrl(&car);
  EXPECT_EQ(car.link_half, 0x4321);
  EXPECT_EQ(car.link_word, 77u);
  EXPECT_EQ(car.link_bytes[0], 1);
  EXPECT_EQ(car.othcar_ctrl.lane_change_reason, 18);
  EXPECT_FALSE(car.othcar_ctrl.ai_flags & kOthAiVanish);
  r.alive = false;
  GameOthCar_Ctrl(&car);
  EXPECT_TRUE(car.othcar_ctrl.ai_flags & kOthAiVanish);
}

TEST_F(Behaviours, EngineRevsAndWheelsFollowTheSpeed) {
  struct Case {
    int32_t kind;
    float kmh;
    int32_t revs;
  };
  // Base revs at the class's reference speed (300 km/h), within 1500 to 10000.
  const Case cases[] = {{13, 150.0f, 2750}, {13, 30.0f, 1500}, {15, 299.0f, 6976}, {15, 500.0f, 10000},
                        {19, 150.0f, 1500}};
  for (const Case& c : cases) {
    tagEVWORK_CAR& car = Car(30, 2, c.kmh, c.kind);
    car.kmh = int32_t(c.kmh);
    const uint16_t spin = car.wheel_spin[0];
    GameOthCar_Ctrl(&car);
    EXPECT_NEAR(car.rpm, c.revs, 10) << c.kind << " at " << c.kmh;
    EXPECT_EQ(car.accel, 256);
    const float r = GetOthcarInfoTable(c.kind)->tyre_radius;
    EXPECT_EQ(uint16_t(car.wheel_spin[0] - spin), uint16_t(Float2Long(car.speed / r * 32768.0f / 3.14159265f)))
        << c.kind;
  }
  // A rival: accelerator 128 unless its second AI flags say otherwise.
  tagEVWORK_CAR& rival = Car(30, 2, 100.0f, 3);
  GameRvlCar_Init(&rival);
  GameOthCar_Ctrl(&rival);
  EXPECT_EQ(rival.accel, 128);
  rival.othcar_ctrl.ai_flags2 |= kOthAi2SlowRival;
  GameOthCar_Ctrl(&rival);
  EXPECT_EQ(rival.accel, 256);
}

TEST_F(Behaviours, ATrailerStaysTwelveBehindAndItsBoxBehindTheCabThroughTheBend) {
  tagEVWORK_CAR& car = Car(392, 3, 120.0f, 19);
  HoldPace(car, 120.0f);
  ASSERT_EQ(car.box_count, 2);
  for (int f = 0; f < 240; ++f) {
    GameOthCar_Ctrl(&car);
    ASSERT_FALSE(car.othcar_ctrl.ai_flags & kOthAiVanish) << f;
    const float dx = car.trailer_pos[0] - car.pos[0], dy = car.trailer_pos[1] - car.pos[1],
                dz = car.trailer_pos[2] - car.pos[2];
    ASSERT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 12.0f, 1e-3f) << f;
    // The trailer's box: every corner behind the cab's box along the car's heading.
    const COLI_SHAPE_BOX& cab = car.coli_box.slot[0].shape.box;
    const COLI_SHAPE_BOX& box = car.coli_box.slot[1].shape.box;
    for (float x : {box.left, box.right})
      for (float z : {box.back, box.front}) {
        const _D3DVECTOR3 corner{x, box.bottom, -z};
        _D3DVECTOR3 in_car;
        D3DXVec3TransformCoord(&in_car, &corner, &car.trailer_matrix);
        ASSERT_GT(in_car.z, -cab.back - 0.5f) << f;  // the cab's back lies at z = -back
        ASSERT_LT(in_car.z, 16.0f) << f;
      }
  }
  EXPECT_GT(car.place.cslen, 415);
  // In the bend the trailer has swung to the inside: its angle is not zero.
  EXPECT_GT(std::fabs(car.traffic_fields.trailer_ang[1]), 0.01f);
}

// The demo car's own climb is 0.6 km/h a frame (350 km/h after 584 frames); the speed rule of the
// traffic it drives as adds its own step on top, so the limit comes sooner, and holds.
TEST_F(Behaviours, TheAttractCarClimbsAtLeast0Point6KmhAFrameTo350KmhAndHoldsIt) {
  CommAdvSync sync{};
  sync.adv_mode = 1;
  sync.stage_idx = 3;
  SetAdvSyncData(&sync);
  ASSERT_EQ(GetAdvStage(), 3);
  SetStartUpTimer(0);
  tagEVWORK_CAR& car = Car(20, 2, 0.0f, 1);
  int reached = 0;
  for (int f = 1; f <= 585; ++f) {
    const float before = car.speed;
    AdvPlCar_Ctrl(&car);
    ASSERT_FALSE(car.othcar_ctrl.ai_flags & kOthAiVanish) << f;
    if (reached == 0) {
      ASSERT_GE(car.speed - before, 0.6f * kKmh - 1e-6f) << f;
      if (car.kmh >= 350) reached = f;
    } else {
      ASSERT_EQ(car.kmh, 350) << f;
    }
  }
  EXPECT_GT(reached, 0);
  EXPECT_LE(reached, 584);
  EXPECT_NEAR(car.speed, 1.6149871f, 1e-5f);
  EXPECT_EQ(car.light_flags >> 6, 1);
  // On stage 0 the limit is 320 km/h; while the start-up timer runs the car stands.
  sync.stage_idx = 0;
  SetAdvSyncData(&sync);
  tagEVWORK_CAR& slow = Car(20, 2, 319.0f, 1);
  for (int f = 0; f < 10; ++f) AdvPlCar_Ctrl(&slow);
  EXPECT_NEAR(slow.speed, 1.4765596f, 1e-5f);
  SetStartUpTimer(30);
  const float z = slow.pos[2];
  AdvPlCar_Ctrl(&slow);
  EXPECT_EQ(slow.pos[2], z);
  SetStartUpTimer(0);
}

TEST_F(Behaviours, TheTurntableCarTurns100UnitsAFrame) {
  tagEVWORK_CAR car;
  CarInit(&car);
  car.yaw = -31500;
  car.place.road = 1;
  for (int f = 0; f < 3; ++f) SelPlCar_Ctrl(&car);
  EXPECT_EQ(car.yaw, -31200);
  EXPECT_EQ(car.pos[0], 0.0f);
  EXPECT_EQ(car.pos[2], -11.0f);
  for (int f = 0; f < 700; ++f) SelPlCar_Ctrl(&car);
  EXPECT_EQ(car.yaw, int16_t(-31200 + 70000));  // wraps at the half turn
}

TEST_F(Behaviours, AScriptedSceneThatMovesThePlayersCarLeavesItsBodyStill) {
  // The scene's command tables 1 to 7 and from 15 on place the car themselves.
  tagEVWORK_CAR& car = Car(30, 2, 0.0f, 1);
  for (int32_t list : {3, 15}) {
    StartPettyAutoScene(list);
    car.coli_flags = 0;
    car.vibrate_matrix._41 = 3.0f;
    car.crash_ofs[1] = 2.0f;  // where the scene put the car
    car.crash_flags |= kCrushFlagActive;
    car.crash_left = 1.0f;
    PasPlCar_Ctrl(&car);
    EXPECT_TRUE(car.coli_flags & 0x80u) << list;
    EXPECT_TRUE(IsIdentity(car.vibrate_matrix)) << list;
    EXPECT_EQ(car.hist_yaw[0], car.yaw) << list;
  }
  StopPettyAutoScene();
}

TEST_F(Behaviours, TheCameraInsideABusMakesItHalfSeen) {
  tagEVWORK_CAR& bus = Car(30, 2, 0.0f, 11);
  SetNonStopTimerForTest(13);  // odd: the test runs for odd events
  for (int k = 0; k < 3; ++k) evwork_camera.eye[k] = bus.pos[k];
  evwork_camera.eye[1] += 1.0f;
  CheckCameraCollision(&bus);
  EXPECT_TRUE(bus.flags & 4u);
  EXPECT_EQ(GetEventDispScene(13), 64u);
  evwork_camera.eye[0] += 10.0f;
  SetNonStopTimerForTest(12);  // the other parity: not this frame
  CheckCameraCollision(&bus);
  EXPECT_TRUE(bus.flags & 4u);
  SetNonStopTimerForTest(15);
  CheckCameraCollision(&bus);
  EXPECT_FALSE(bus.flags & 4u);
  EXPECT_EQ(GetEventDispScene(13), 16u);
  // An ordinary car is never tested.
  tagEVWORK_CAR& saloon = Car(30, 2, 0.0f, 13);
  for (int k = 0; k < 3; ++k) evwork_camera.eye[k] = saloon.pos[k];
  CheckCameraCollision(&saloon);
  EXPECT_FALSE(saloon.flags & 4u);
  SetCameraFar();
}

}  // namespace
