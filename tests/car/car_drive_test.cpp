// The drivetrain and tyre model, the drift model and the driving assists: the pure steps against
// the car table's numbers (common variant 12), then sequences on the car rig, whose controls
// come through the cabinet's volumes and switches.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

#include "cabinet/io.h"
#include "car/car.h"
#include "car/car_drive.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/testing.h"
#include "link/link.h"
#include "race/race.h"
#include "race/testing.h"
#include "testsupport/car_rig.h"
#include "testsupport/coli_writer.h"
#include "testsupport/link_race.h"
#include "traffic/traffic.h"

using namespace testsupport;

namespace {

constexpr int kVariant = 12;

// A car record on the specification variant, its shift speeds built.
struct SpecCar {
  tagEVWORK_CAR ev;
  tagCAR_WORK cw;
  explicit SpecCar(int variant = kVariant) {
    CarInit(&ev);
    std::memset(static_cast<void*>(&cw), 0, sizeof cw);
    for (int i = 0; i < 4; ++i) cw.tyre[i] = &cw.tyres[i];
    ev.spec = &car_spec_source[variant];
    SetCarShiftTbl(&ev);
    for (tagTIRE_WORK& t : cw.tyres) t.load = t.static_load = 300.0f;
  }
  float P(int n) const { return CarSpec(ev.spec, n); }
};

// A straight three-lane road with 4-unit off-road verges (kind 2) each side.
ColiSetDesc RigRoad(float length = 2000.0f) {
  RoadDesc r;
  r.lanes = 3;
  r.verge_kind = 2;
  r.pieces.push_back(RoadPiece{length, 0, 0});
  return BuildRoad(r);
}

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const _D3DVECTOR3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

class CarRigTest : public testing::Test {
 protected:
  void SetUp() override {
    SetGameMode(1);
    testsupport::SetLinkedEntrantsForTest(1);
  }
  void TearDown() override {
    rig_.Stop();
    testsupport::SetLinkedEntrantsForTest(1);
    SetGameMode(0);
  }
  void Start(int32_t transmission, ColiSetDesc road = RigRoad()) {
    ASSERT_TRUE(rig_.Start(road, 1, transmission)) << rig_.why();
    ASSERT_EQ(rig_.car().spec, &car_spec_source[kVariant]);
  }
  float P(int n) { return CarSpec(rig_.car().spec, n); }
  // The speed (units a frame) at which the rear wheels turn the engine at w in gear g.
  float SpeedFor(float w, int g) { return w * P(39) / (GetGearRatio(&rig_.car(), g) * 60.2f); }

  CarRig rig_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pure steps
// ---------------------------------------------------------------------------------------------

TEST(CarDrive, ShiftSpeedsAndTopSpeed) {
  SpecCar c;
  const float up[7] = {-9999.0f, 0.748307f, 1.044102f, 1.337388f, 1.682369f, 9999.0f, 9999.0f};
  for (int g = 0; g < 7; ++g) EXPECT_NEAR(c.ev.shift_up[g], up[g], 2e-6f) << g;
  EXPECT_NEAR(c.ev.top_speed, 2.159835f, 2e-6f);
  EXPECT_NEAR(c.ev.top_speed * 60.2f * 3.6f, 468.0f, 0.1f);
  // Down-shift speeds: the first gear never, gear 2 at P66, the top gear at P68, braking at P69.
  const float k = c.P(39) / (c.P(65) * c.P(57) * 60.2f);
  EXPECT_EQ(c.ev.shift_down[1], -9999.0f);
  EXPECT_NEAR(c.ev.shift_down[2], k / c.P(59) * c.P(66), 1e-6f);
  EXPECT_NEAR(c.ev.shift_down[3], k / c.P(60) * c.P(67), 1e-6f);
  EXPECT_NEAR(c.ev.shift_down[5], k / c.P(62) * c.P(68), 1e-6f);
  EXPECT_NEAR(c.ev.shift_down_brake[3], k / c.P(60) * c.P(69), 1e-6f);
  EXPECT_EQ(c.ev.shift_down[6], 9999.0f);
}

TEST(CarDrive, BrakeShareAndTorques) {
  SpecCar c;
  EXPECT_NEAR(GetRearBrakeShare(&c.ev, 0.0f), 0.5f, 1e-6f);
  EXPECT_NEAR(GetRearBrakeShare(&c.ev, 1.0f), 0.3f, 1e-4f);
}

TEST(CarDrive, RoadFrictionByKindAndGrip) {
  struct Case {
    uint32_t mask;
    float mu;
  };
  const Case cases[] = {{4, 0.7f}, {8, 0.7f}, {16, 0.7f}, {32768, 0.7f}, {1, 0.0f}, {2, 1.0f}, {1u << 20, 1.0f}};
  for (const Case& k : cases) {
    SpecCar c;
    for (tagTIRE_WORK& t : c.cw.tyres) t.kind_mask = k.mask;
    GetRoadMu(&c.cw);
    CalcTireGrip(&c.ev, &c.cw);
    for (const tagTIRE_WORK& t : c.cw.tyres) {
      EXPECT_FLOAT_EQ(t.mu, k.mu) << k.mask;
      // At static load the friction coefficient is P50 (P51 at the rear), 5 in this variant.
      EXPECT_NEAR(t.grip, 300.0f * 5.0f * k.mu, 1e-3f) << k.mask;
    }
  }
  // The front wheels are matched to the rear's slide; the rear takes at least the front's.
  SpecCar c;
  const uint32_t masks[4] = {4, 2, 1, 1};
  for (int i = 0; i < 4; ++i) c.cw.tyres[i].kind_mask = masks[i];
  c.cw.tyres[2].slip_angle = -100;
  GetRoadMu(&c.cw);
  EXPECT_FLOAT_EQ(c.cw.tyres[1].mu, 0.7f);
  EXPECT_FLOAT_EQ(c.cw.tyres[2].mu, 0.7f);
  EXPECT_FLOAT_EQ(c.cw.tyres[3].mu, 0.7f);
  // A rebound leaves no grip.
  c.ev.rebound_frames = 2;
  CalcTireGrip(&c.ev, &c.cw);
  for (const tagTIRE_WORK& t : c.cw.tyres) EXPECT_EQ(t.grip, 0.0f);
}

TEST(CarDrive, SlipRatioSigns) {
  struct Case {
    float wheel_factor;  // wheel speed as a share of the ground's
    int sign;
  };
  for (const Case& k : {Case{1.0f, 0}, Case{0.5f, 1}, Case{2.0f, -1}, Case{0.0f, 1}}) {
    SpecCar c;
    for (int i = 0; i < 4; ++i) {
      tagTIRE_WORK& t = c.cw.tyres[i];
      t.ground_speed = 30.0f;
      t.wheel_speed = 30.0f / c.P(i < 2 ? 38 : 39) * k.wheel_factor;
    }
    CalcSlipRatio(&c.ev, &c.cw);
    for (const tagTIRE_WORK& t : c.cw.tyres) {
      if (k.sign == 0) {
        EXPECT_NEAR(t.slip_ratio, 0.0f, 1e-6f);
      } else if (k.sign > 0) {
        EXPECT_GT(t.slip_ratio, 0.0f);
      } else {
        EXPECT_LT(t.slip_ratio, 0.0f);
      }
    }
  }
  // Standing still with the wheels still: 0, not NaN.
  SpecCar c;
  CalcSlipRatio(&c.ev, &c.cw);
  EXPECT_EQ(c.cw.tyres[0].slip_ratio, 0.0f);
}

TEST(CarDrive, ApproximateGripPower) {
  struct Case {
    float grip, force, want;
  };
  const Case cases[] = {{1, 1, 0.616f},  {1, 2, 0.886222f}, {1, 4, 1},   {1, 0.25f, 1},
                        {1, 10, 1},      {0, 5, 0},          {2, 2, 1.232f},
                        {1, 0.26f, 0.256f}};  // the jump just above a quarter, kept as it stands
  for (const Case& k : cases) EXPECT_NEAR(CalcApproximateGripPower(k.grip, k.force), k.want, 2e-3f) << k.force;
}

TEST(CarDrive, EngineFrictionIdleBoostAndTheTorqueIndexAtTheTopSpeed) {
  SpecCar c;
  c.ev.transmission = 0;
  EXPECT_NEAR(CalcEngineFriction(&c.ev, c.P(74)), 21.4503f, 1e-3f);
  c.ev.engine_speed = c.P(74);
  c.ev.gear = 1;
  CalcEngineTorque(&c.ev);
  EXPECT_NEAR(c.ev.idle_boost, 42.9005f, 2e-3f);
  // Above the idle speed no boost; friction stays at its rev-limit value beyond P75.
  c.ev.engine_speed = 400.0f;
  CalcEngineTorque(&c.ev);
  EXPECT_EQ(c.ev.idle_boost, 0.0f);
  EXPECT_FLOAT_EQ(CalcEngineFriction(&c.ev, 2000.0f), CalcEngineFriction(&c.ev, c.P(75)));
  // A manual car spun to P76 after a down-shift at speed: the index stays on the curve.
  SpecCar m;
  m.ev.transmission = 1;
  m.ev.engine_speed = m.P(76);
  m.ev.accel = 255;
  m.ev.rev_limiter = 1.0f;
  m.ev.gear = 3;
  CalcEngineTorque(&m.ev);
  // The curve is 0 there: the open throttle just carries the friction.
  EXPECT_TRUE(std::isfinite(m.ev.engine_torque));
  EXPECT_NEAR(m.ev.engine_torque, 0.0f, 1e-3f);
}

TEST(CarDrive, ShiftWarningSwitchesToAutomaticAndAShiftSwitchBack) {
  // The accelerator and brake come from the cabinet; without a board they read 0, so the warning
  // condition is tested on the rig below. Here: the timer's bounds and the reset by an up-shift.
  SpecCar c;
  c.ev.transmission = 1;
  c.ev.shift_warn_timer = 400;
  c.ev.shift_state = 0;
  CheckShiftWarning(&c.ev);
  EXPECT_EQ(c.ev.shift_warn_timer, 180);  // falling: capped at 180
  EXPECT_EQ(c.ev.shift_warn, 1);
  c.ev.shift_state = 1;
  CheckShiftWarning(&c.ev);
  EXPECT_EQ(c.ev.shift_warn_timer, 0);
  EXPECT_EQ(c.ev.shift_warn, 0);
}

// ---------------------------------------------------------------------------------------------
// Drift model
// ---------------------------------------------------------------------------------------------

TEST(CarDrift, ReboundClearsYawCorrectionAndSlip) {
  SpecCar c;
  c.ev.speed = 1.0f;
  c.ev.kmh = 216;
  c.ev.slip_angle = 5000;
  c.ev.steer_angle = -2000;
  c.ev.rebound_frames = 3;
  c.cw.ground.normal = _D3DVECTOR3{0, 1, 0};
  c.cw.body.matrix._11 = c.cw.body.matrix._22 = c.cw.body.matrix._33 = c.cw.body.matrix._44 = 1.0f;
  SlipAngleCtrl(&c.ev, &c.cw);
  EXPECT_EQ(c.ev.yaw_correct, 0);
  EXPECT_EQ(c.ev.slip_angle, 0);
}

TEST(CarDrift, SlipAngleBoundsOverATableOfStates) {
  struct State {
    int16_t slip, rate, curve, steer;
    float speed, yaw_rate;
    int8_t drift;
  };
  const State states[] = {
      {13000, 512, 16383, 5000, 2.2f, 6.0f, 20},    {-13000, -512, -16383, -5000, 2.2f, -6.0f, 20},
      {13300, 512, -16383, -5000, 0.5f, 6.0f, 0},   {0, 0, 0, 0, 0.0f, 0.0f, 0},
      {8000, -300, 4000, 3000, 1.5f, -3.0f, 80},    {-8000, 300, -4000, -3000, 0.1f, 3.0f, 12},
      {-13312, -512, 16383, 5000, 2.2f, -6.0f, 80}, {100, 0, 0, -5000, 1.0f, 0.5f, 1},
  };
  for (const State& st : states) {
    SpecCar c;
    c.cw.ground.normal = _D3DVECTOR3{0, 1, 0};
    c.cw.body.matrix._11 = c.cw.body.matrix._22 = c.cw.body.matrix._33 = c.cw.body.matrix._44 = 1.0f;
    c.cw.body.ang_vel = _D3DVECTOR3{0, st.yaw_rate, 0};
    c.ev.slip_angle = st.slip;
    c.ev.slip_rate = st.rate;
    c.ev.road_curve = st.curve;
    c.ev.steer_angle = st.steer;
    c.ev.steer_input = int16_t(st.steer * 6);
    c.ev.speed = st.speed;
    c.ev.drift_timer = st.drift;
    c.ev.rear_grip = 0.3f;
    for (int f = 0; f < 30; ++f) {
      const int last = c.ev.slip_angle;
      SlipAngleCtrl(&c.ev, &c.cw);
      ASSERT_LE(std::abs(int(c.ev.slip_angle)), 13312) << st.slip << " frame " << f;
      ASSERT_LE(std::abs(int(c.ev.slip_angle) - last), 512) << st.slip << " frame " << f;
      ASSERT_LE(std::abs(int(c.ev.slip_rate)), 512);
      ASSERT_TRUE(std::isfinite(c.ev.counter_steer));
    }
  }
}

TEST(CarDrift, StandingCarKeepsItsConstantAccelerations) {
  SpecCar c;
  c.cw.body.accel = _D3DVECTOR3{1, 2, 3};
  c.cw.body.ang_accel = _D3DVECTOR3{4, 5, 6};
  CorneringCtrl(&c.ev, &c.cw);
  EXPECT_EQ(c.cw.body.accel.y, 2.0f);
  EXPECT_EQ(c.cw.body.ang_accel.z, 6.0f);
}

TEST(CarDrift, CorneringOnAStraightLineThroughTheCentreStaysFinite) {
  // c = d: the arc's centre angle is 0 and the radius would be 0; the car then does not turn.
  SpecCar c;
  c.ev.kmh = 100;
  c.ev.steer_angle = 0;
  c.ev.yaw_correct = 0;
  c.ev.slip_angle = 0;
  c.cw.ground.normal = _D3DVECTOR3{0, 1, 0};
  for (RIGID_BODY* b : {&c.cw.body, &c.cw.predict}) {
    b->matrix._11 = b->matrix._22 = b->matrix._33 = b->matrix._44 = 1.0f;
    b->vel = _D3DVECTOR3{0, 0, -25};
  }
  c.cw.contact = c.cw.body.matrix;
  for (int16_t steer : {int16_t(0), int16_t(3000), int16_t(-3000)}) {
    c.ev.steer_angle = steer;
    CorneringCtrl(&c.ev, &c.cw);
    EXPECT_TRUE(Finite(c.cw.body.accel)) << steer;
    EXPECT_TRUE(Finite(c.cw.body.ang_accel)) << steer;
  }
}

// ---------------------------------------------------------------------------------------------
// Assists
// ---------------------------------------------------------------------------------------------

TEST(CarAssist, SlopeForceAndPressDown) {
  SpecCar c;
  InitRigidBody(&c.cw.body);
  c.cw.body.mass = 1290.0f;
  c.cw.body.vel = _D3DVECTOR3{0, 0, -20};
  c.cw.ground.normal = _D3DVECTOR3{0, 1, 0};
  assCancelInclineResistance(&c.cw);
  EXPECT_EQ(c.cw.body.force.x, 0.0f);
  EXPECT_EQ(c.cw.body.force.y, 0.0f);
  EXPECT_EQ(c.cw.body.force.z, 0.0f);
  // Uphill toward -z: the slope's pull backwards is cancelled by a push forwards.
  const float s = std::sin(0.1f), co = std::cos(0.1f);
  c.cw.ground.normal = _D3DVECTOR3{0, co, s};
  assCancelInclineResistance(&c.cw);
  EXPECT_LT(c.cw.body.force.z, 0.0f);
  EXPECT_EQ(assGetPressDown(), 5.0f);
  c.cw.body.force = _D3DVECTOR3{0, 0, 0};
  c.cw.ground.normal = _D3DVECTOR3{0, 1, 0};
  assPressDownAgainstRoad(&c.cw);
  EXPECT_FLOAT_EQ(c.cw.body.force.y, -1290.0f * 5.0f);
}

TEST(CarAssist, TyreLoadCorrections) {
  SpecCar c;
  const float statics[4] = {271.109f, 271.109f, 373.891f, 373.891f};
  for (int i = 0; i < 4; ++i) c.cw.tyres[i].load = c.cw.tyres[i].static_load = statics[i];
  c.ev.steer_input = 20000;
  assSpecificAmountOfTireLoad(&c.cw);
  assDiagonalTireLoad(&c.ev, &c.cw);
  assSuppressLoadShift(&c.ev, &c.cw);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.cw.tyres[i].load, statics[i], 1e-3f) << i;
  // An excess is taken back in proportion to the static loads; no load goes below 0.
  for (int i = 0; i < 4; ++i) c.cw.tyres[i].load = statics[i] + 100.0f;
  assSpecificAmountOfTireLoad(&c.cw);
  float sum = 0;
  for (const tagTIRE_WORK& t : c.cw.tyres) sum += t.load;
  EXPECT_NEAR(sum, 2.0f * (271.109f + 373.891f), 1e-2f);
  c.cw.tyres[0].load = 2000.0f;
  assDiagonalTireLoad(&c.ev, &c.cw);
  for (const tagTIRE_WORK& t : c.cw.tyres) EXPECT_GE(t.load, 0.0f);
}

TEST(CarAssist, AccidentsOverlappingCountOnceAndSingleCabinetGetsNoHelp) {
  SpecCar c;
  testsupport::SetLinkedEntrantsForTest(2);
  SetSkillCheckTimer(&c.ev, 0);
  for (int f = 0; f < 50; ++f) CheckDrivingSkill(&c.ev);
  SetSkillCheckTimer(&c.ev, 1);
  for (int f = 0; f < 400; ++f) CheckDrivingSkill(&c.ev);
  EXPECT_EQ(c.ev.accidents, 1);
  EXPECT_EQ(c.ev.unskill_level, 1);  // one accident on level 0 reaches the first table entry
  SetSkillCheckTimer(&c.ev, 2);
  EXPECT_EQ(c.ev.accident_timer, 120);
  // Linked: help when the handicap and the driving ask for it.
  c.ev.handi_rate = 0.6f;
  c.ev.unskill_level = 4;
  CheckDrivingSkill(&c.ev);
  EXPECT_EQ(c.ev.needs_help, 1);
  // A single cabinet: no help, no handicap, no boost.
  testsupport::SetLinkedEntrantsForTest(1);
  c.ev.speed = 1.0f;
  c.ev.chicken_rate = 1.0f;
  c.ev.chicken_boost = 0.5f;
  CheckDrivingSkill(&c.ev);
  AssistChickenDriver(&c.ev);
  EXPECT_EQ(c.ev.needs_help, 0);
  EXPECT_EQ(c.ev.handi_rate, 0.0f);
  EXPECT_EQ(c.ev.chicken_boost, 0.0f);
}

TEST(CarAssist, ComingBackExactlyAtAnEdgeGivesNoHelpAndNoNaN) {
  SpecCar c;
  InitRigidBody(&c.cw.body);
  c.cw.ground.normal = _D3DVECTOR3{0, 1, 0};
  c.cw.body.vel = _D3DVECTOR3{5, 0, -20};
  c.ev.wandering = 0;
  c.ev.wander_timer = 100;
  c.ev.wander_len = 120;
  c.ev.return_time = 0.0f;
  c.ev.road_dir = 0;
  c.ev.travel_yaw = 60000;
  AssistWanderer(&c.ev, &c.cw);
  EXPECT_TRUE(Finite(c.cw.body.vel));
  EXPECT_EQ(c.cw.body.vel.x, 5.0f);
  // With time to cross, the velocity turns toward the road.
  c.ev.return_time = 20.0f;
  AssistWanderer(&c.ev, &c.cw);
  EXPECT_TRUE(Finite(c.cw.body.vel));
  EXPECT_LT(c.cw.body.vel.x, 5.0f);
  EXPECT_NEAR(std::sqrt(c.cw.body.vel.x * c.cw.body.vel.x + c.cw.body.vel.z * c.cw.body.vel.z),
              std::sqrt(25.0f + 400.0f), 1e-3f);
}

// ---------------------------------------------------------------------------------------------
// Sequences on the rig
// ---------------------------------------------------------------------------------------------

TEST_F(CarRigTest, ControlsArriveThroughTheCabinet) {
  Start(0);
  rig_.Controls(200, 30, -64);
  rig_.ReadControls();
  // The pedals report in steps of a few units.
  EXPECT_NEAR(rig_.car().accel, 200, 5);
  EXPECT_NEAR(rig_.car().brake, 30, 5);
  EXPECT_EQ(rig_.car().steer_input, -64 * 256);
}

TEST_F(CarRigTest, RevLimiterClosesWithinTwoFramesAtTheRevLimit) {
  Start(1);
  tagEVWORK_CAR& car = rig_.car();
  car.gear = 2;
  car.clutch = 255;
  car.clutch_state = 0;
  rig_.SetSpeed(SpeedFor(P(75) * 1.01f, 2));
  car.engine_speed = P(75) * 1.01f;
  rig_.Controls(255, 0, 0);
  rig_.Frames(2);
  EXPECT_LE(car.rev_limiter, 0.2f + 1e-5f);
  EXPECT_LT(car.accel, 255);  // the throttle is cut
  rig_.Frame();
  EXPECT_EQ(car.rev_limiter, 0.0f);
}

TEST_F(CarRigTest, OverRevvingDownShiftStartsADriftAndNoBlip) {
  struct Case {
    float rev_share;  // new-gear engine speed as a share of the rev limit P75
    int32_t accel, brake;
    int8_t drift;
    uint8_t state;
    bool blip;
  };
  const Case cases[] = {
      {1.02f, 200, 0, 80, 0, false},  // over-revs: the rear breaks loose instead
      {0.6f, 200, 0, 0, 3, true},     // below the limit: an ordinary blipped down-shift
      {1.02f, 200, 255, 0, 3, true},  // braking hard
      {1.02f, 0, 0, 0, 3, true},      // off the throttle
  };
  for (const Case& c : cases) {
    Start(1);
    tagEVWORK_CAR& car = rig_.car();
    car.gear = 3;
    car.clutch = 255;
    rig_.SetSpeed(SpeedFor(P(75) * c.rev_share, 2));
    rig_.Controls(c.accel, c.brake, 0, SW_SHIFT_DOWN);
    rig_.ReadControls();
    DrivingControl(&car, &rig_.work());
    EXPECT_EQ(car.gear, 2);
    EXPECT_EQ(car.drift_timer, c.drift) << c.rev_share << " " << c.accel << " " << c.brake;
    EXPECT_EQ(car.shift_state, c.state) << c.rev_share << " " << c.accel << " " << c.brake;
    EXPECT_EQ(car.accel == 237, c.blip) << c.rev_share << " " << c.accel << " " << c.brake;
    EXPECT_EQ(car.overrev_timer, c.drift ? 180 : 0);
    EXPECT_EQ(car.overrev_sound, c.drift ? 60 : 0);
  }
}

TEST_F(CarRigTest, StandingBrakedCarKeepsTheClutchOut) {
  Start(0);
  rig_.Controls(0, 100, 0);
  for (int f = 0; f < 30; ++f) {
    rig_.Frame();
    EXPECT_EQ(rig_.car().clutch, 0) << f;
  }
}

TEST_F(CarRigTest, IgnoredUpShiftWarningSwitchesToAutomaticAndAShiftSwitchBack) {
  Start(1);
  tagEVWORK_CAR& car = rig_.car();
  rig_.Controls(255, 0, 0);
  car.gear = 2;
  car.clutch = 255;
  car.speed = car.shift_up[2] + 0.05f;
  ASSERT_EQ(GetVolume(9), 255);
  ASSERT_EQ(GetVolume(10), 0);
  for (int f = 1; f < 480; ++f) {
    CheckShiftWarning(&car);
    ASSERT_EQ(car.shift_warn_timer, f);
    ASSERT_EQ(car.shift_warn, f >= 180 ? 1 : 0) << f;
  }
  EXPECT_EQ(car.auto_shift, 0);
  CheckShiftWarning(&car);
  EXPECT_EQ(car.auto_shift, 1);
  EXPECT_EQ(car.shift_warn_timer, 0);
  EXPECT_EQ(car.shift_warn, 0);
  // Shifting by itself now; one press of a shift switch gives it back to the driver.
  rig_.Controls(255, 0, 0, SW_SHIFT_UP);
  rig_.ReadControls();
  ManuTransmission(&car, &rig_.work());
  EXPECT_EQ(car.auto_shift, 0);
}

TEST_F(CarRigTest, BrakeTapStartsADriftOnlyOffFullThrottle) {
  struct Case {
    int32_t accel;
    int8_t drift;
  };
  for (const Case& c : {Case{200, 40}, Case{255, 0}}) {
    Start(0);
    rig_.Controls(c.accel, 0, 0);
    rig_.Controls(c.accel, 60, 0);
    RearGripCtrl(&rig_.car(), &rig_.work());
    EXPECT_EQ(rig_.car().drift_timer, c.drift) << c.accel;
  }
  // The drift lasts 40 frames.
  Start(0);
  rig_.Controls(200, 0, 0);
  rig_.Controls(200, 60, 0);
  RearGripCtrl(&rig_.car(), &rig_.work());
  rig_.Frames(39);
  EXPECT_EQ(rig_.car().drift_timer, 1);
  rig_.Frame();
  EXPECT_EQ(rig_.car().drift_timer, 0);
  // Lifting off full throttle while braking starts one too.
  Start(0);
  rig_.Controls(255, 30, 0);
  rig_.Controls(100, 30, 0);
  RearGripCtrl(&rig_.car(), &rig_.work());
  EXPECT_EQ(rig_.car().drift_timer, 40);
}

TEST_F(CarRigTest, SlipAngleStaysBoundedOverATableOfInputs) {
  struct Case {
    int32_t steer, accel, brake;
  };
  const Case cases[] = {{127, 255, 0}, {-127, 255, 0}, {127, 180, 40}, {-90, 0, 255}, {60, 255, 0}, {0, 255, 0}};
  for (const Case& c : cases) {
    Start(0);
    rig_.SetSpeed(1.2f);
    rig_.work().body.ang_vel = _D3DVECTOR3{0, 3.0f, 0};
    rig_.Controls(c.accel, c.brake, c.steer);
    int16_t last = rig_.car().slip_angle;
    for (int f = 0; f < 240; ++f) {
      if (f == 20) rig_.Controls(c.accel, 0, c.steer);  // a brake tap's release
      rig_.Frame();
      const int16_t s = rig_.car().slip_angle;
      ASSERT_LE(std::abs(int(s)), 13312) << c.steer << " frame " << f;
      ASSERT_LE(std::abs(int(s) - int(last)), 512) << c.steer << " frame " << f;
      last = s;
    }
  }
}

TEST_F(CarRigTest, FullThrottleSpeedsUpAndShiftsUp) {
  Start(0);
  rig_.Controls(255, 0, 0);
  rig_.Frames(600);
  EXPECT_GT(rig_.car().kmh, 60);
  EXPECT_GE(rig_.car().gear, 2);
  EXPECT_LT(std::fabs(rig_.car().ofs_center), 4.0f);  // still on the road, going straight
}

TEST_F(CarRigTest, SixtyFramesOffTheRoadThenTheTurnBack) {
  Start(0);
  tagCAR_WORK& cw = rig_.work();
  // Onto the right verge (x 6 to 10), all four wheels on kind 2; the wheels' kinds of a frame are
  // read by the next one.
  cw.body.matrix._41 = 8.0f;
  rig_.Frame();
  EXPECT_EQ(rig_.car().wheel_kinds, 1u << 2);
  for (int f = 0; f < 59; ++f) rig_.Frame();
  EXPECT_EQ(rig_.car().wander_timer, 118);
  rig_.Frame();
  EXPECT_EQ(rig_.car().wandering, 1);
  EXPECT_EQ(rig_.car().wander_timer, 120);
  EXPECT_NEAR(rig_.car().wander_ofs, 8.0f, 0.01f);
  // Back on the road, drifting across it: the time to cross is known and the help turns the
  // velocity along the road.
  cw.body.matrix._41 = 4.0f;
  cw.body.vel = _D3DVECTOR3{-3.0f, 0.0f, -20.0f};
  rig_.car().road_dir = 0;
  rig_.Frames(2);
  EXPECT_EQ(rig_.car().wandering, 0);
  EXPECT_GT(rig_.car().return_time, 0.0f);
  EXPECT_LT(rig_.car().return_time, FLT_MAX);
  EXPECT_GT(rig_.car().wander_timer, 0);
}

TEST_F(CarRigTest, RandomInputsKeepEverythingFinite) {
  Start(1);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> pedal(0, 255), steer(-127, 127), sw(0, 9);
  for (int f = 0; f < 10000; ++f) {
    if (f % 25 == 0) {
      const int s = sw(rng);
      rig_.Controls(pedal(rng), pedal(rng) < 200 ? 0 : pedal(rng), steer(rng),
                    s == 0 ? uint32_t(SW_SHIFT_UP) : (s == 1 ? uint32_t(SW_SHIFT_DOWN) : 0u));
    }
    rig_.Frame();
    const tagEVWORK_CAR& car = rig_.car();
    ASSERT_TRUE(Finite(car.engine_speed) && Finite(car.engine_torque) && Finite(car.speed)) << f;
    for (const tagTIRE_WORK& t : rig_.work().tyres) {
      ASSERT_TRUE(Finite(t.wheel_speed) && Finite(t.drive_force) && Finite(t.side_force)) << f;
      ASSERT_TRUE(Finite(t.drive_vec) && Finite(t.side_vec) && Finite(t.side_fix_vec) && Finite(t.offroad_vec)) << f;
    }
    ASSERT_TRUE(Finite(rig_.work().body.vel)) << f;
    ASSERT_LE(std::abs(int(car.slip_angle)), 13312);
  }
}

TEST_F(CarRigTest, RoadFollowingReadsTheBendAhead) {
  RoadDesc r;
  r.lanes = 3;
  r.pieces.push_back(RoadPiece{40, 0, 0});
  r.pieces.push_back(RoadPiece{120, 1.2f, 0});  // a left bend
  Start(0, BuildRoad(r));
  tagEVWORK_CAR& car = rig_.car();
  rig_.SetSpeed(1.0f);
  assCompulsiveMove(&car, &rig_.work());
  // On the straight the road runs along the car; sixteen ahead it has turned left.
  EXPECT_LT(std::abs(int(int16_t(car.road_dir))), 64);
  EXPECT_GT(int(int16_t(car.road_dir_ahead)), 1024);
  EXPECT_NEAR(car.road_center[0], 0.0f, 0.01f);
  // The bend value follows -5 times the turn ahead, at most 256 a frame.
  int last = car.road_curve;
  EXPECT_LT(last, 0);
  EXPECT_GE(last, -256);
  for (int f = 0; f < 100; ++f) {
    assCompulsiveMove(&car, &rig_.work());
    ASSERT_LE(std::abs(car.road_curve - last), 256);
    last = car.road_curve;
  }
  const int want = std::max(-16383, -5 * int(int16_t(car.road_dir_ahead - car.road_dir)));
  EXPECT_NEAR(car.road_curve, want, 10);
}

TEST_F(CarRigTest, PlacesAdvanceAlongTheRoadAndAcrossTheJoins) {
  Start(0, RigRoad(40.0f));  // course lengths 0 to 9; no branch loaded
  // Both machines idle, as after the race start, which loads the start-up stage and its branch.
  EXPECT_EQ(IsAreaInCanRunOthCar(0), 1);
  EXPECT_EQ(IsAreaInCanRunOthCar(1), 1);
  // The branch still loading: cars are held off it.
  struct BranchLoading {
    BranchLoading() { SetBranchLoadStateForTest(8); }
    ~BranchLoading() { SetBranchLoadStateForTest(18); }
  } loading;
  EXPECT_EQ(IsAreaInCanRunOthCar(1), 0);
  OnRoadPlace p{};
  p.cslen = 3;
  p.lane = 7;
  EXPECT_EQ(CheckNextPlace(&p, 6), 1);
  EXPECT_EQ(p.cslen, 9);
  EXPECT_EQ(p.road, 0u);
  // Onto the branch: the first level's branch is the loaded one, so the step answers 1; the road
  // assists ask whether the branch road can be driven themselves.
  EXPECT_EQ(CheckNextPlace(&p, 3), 1);
  EXPECT_EQ(p.road, 1u);
  EXPECT_EQ(p.cslen, 2);
  EXPECT_EQ(p.lane, 1);
  EXPECT_EQ(IsAreaInCanRunOthCar(int32_t(p.road)), 0);
  EXPECT_EQ(CheckNextPlace(&p, -10), 1);  // never below 0
  EXPECT_EQ(p.cslen, 0);
  // From the branch back onto the course: the lane by the fork taken.
  struct Case {
    int8_t lane;
    int32_t fork;
    int32_t result;
    int8_t new_lane;
  };
  const Case cases[] = {{1, 0, 1, 4}, {4, 1, 1, 1}, {7, 0, 1, 1}, {10, 1, 1, 4}, {4, 0, 0, 4}, {1, 1, 0, 1}};
  for (const Case& c : cases) {
    SetBranchRecordForTest(c.fork);
    OnRoadPlace b{};
    b.road = 1;
    b.lane = c.lane;
    EXPECT_EQ(CheckNextPlace(&b, 1), c.result) << int(c.lane) << " fork " << c.fork;
    EXPECT_EQ(b.road, 0u);
    EXPECT_EQ(b.cslen, 0);
    EXPECT_EQ(b.lane, c.new_lane) << int(c.lane);
  }
  SetBranchRecordForTest(2);
}
