// The player car's display on the screen of the scene test host: a fixture car (the test-support
// car model sets, every part in a colour of its own) standing at the origin on a grey ground, seen
// from fixed cameras; pixels at chosen world points show which parts were drawn and how.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "car/car.h"
#include "car/car_work.h"
#include "core/event.h"
#include "pending/pending_test.h"
#include "render/draw_queue.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/xmt_format.h"
#include "testsupport/coli_writer.h"
#include "testsupport/colour_near.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/plcar_xmt_writer.h"
#include "testsupport/scene_host.h"

using namespace testsupport;

namespace {

constexpr float kPi = 3.14159265358979f;

// What the test task draws each frame: the ground, then the car in one of the styles.
enum class Style { kGame, kSelectNoRecord };
Style g_style = Style::kGame;

void DrawCarTask(void*) {
  mxPushUnitMatrix();
  DrawObject_Internal(xmtMakeId(kShadowSceneSet, kShadowGround), 1, nullptr, nullptr, 0, 0);
  mxPopMatrix();
  tagEVWORK_CAR* car = &evwork_car[0];
  if (g_style == Style::kGame) {
    DispPlCar(car);
  } else {
    mxPushLoadMatrix(&car->disp_matrix);
    DispSelCarModel(car, car->kind, 1);  // no such record
    mxPopMatrix();
  }
}

bool Near(const Rgb& a, const PlCarRgb& b, int tol = 24) {
  return testsupport::ColourNear(a, b.r, b.g, b.b, tol);
}

std::string Show(const Rgb& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

class PlCarPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    ASSERT_TRUE(host_.Start()) << host_.why();
    ASSERT_TRUE(host_.LoadModelSet(kShadowSceneSet, ShadowSceneModelSet())) << host_.why();
    for (int kind : {0, 2, 5})
      ASSERT_TRUE(host_.LoadModelSet(GetPlCarXmtset(kind), PlCarModelSet(kind))) << "kind " << kind << ": " << host_.why();
    ColiSetDesc ground;
    ground.polys = {FlatQuad(-100, 100, -100, 100, 0.0f, 1)};
    ASSERT_TRUE(host_.LoadCollisionSet(0, ColiSetBytes(ground))) << host_.why();
    kept_car_ = evwork_car[0];
    kept_work_ = car_work;
    g_style = Style::kGame;
    host_.PlaceSun(-1.45f, 0.3f);  // nearly overhead: the volume's shadow stays under the body
    Chase();
    host_.RunTask(100, {nullptr, nullptr, DrawCarTask, nullptr, nullptr}, 1u << 6);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    ExitPlCarShadow(&host_.Car());
    evwork_car[0] = kept_car_;
    car_work = kept_work_;
    pending::ResetForTest();
    host_.Stop();
  }

  // The car of `kind` at the origin facing -z, exterior, standing still, lights off.
  tagEVWORK_CAR& Car(int kind, int colour = 1) {
    tagEVWORK_CAR& car = host_.Car();
    ExitPlCarShadow(&car);
    CarInit(&car);
    car.kind = int8_t(kind);
    car.colour = uint8_t(colour);
    car.flags = uint8_t(kCarPlayer | kCarInView);
    car.light_flags = uint8_t(kBodyExterior << 6);
    car.light_rate = 1.0f;
    car.body_alpha = 1.0f;
    car.brake = 0;
    car.kmh = 0;
    car.speed = 0.0f;
    car.flash_button = 0;
    car.flash_timer = 0;
    car.steer_disp = 0;
    car.part_angle = 0.0f;
    car.coli_flags = 0;
    car.branch_flags = 0;
    car.pos[0] = car.pos[1] = car.pos[2] = 0.0f;
    car.yaw = 0;
    mxGetUnitMatrix(&car.disp_matrix);
    mxGetUnitMatrix(&car.vibrate_matrix);
    for (int i = 0; i < 4; ++i) {
      const _D3DVECTOR3 w = GetTirePosition(&car, i);
      car.wheel_pos[i][0] = w.x;
      car.wheel_pos[i][1] = w.y;
      car.wheel_pos[i][2] = w.z;
      car.wheel_spin[i] = 0;
      car_work.tyres[i].steer = 0;
    }
    InitPlCarShadow(&car);
    return car;
  }
  void Chase() { host_.PlaceCamera({0.0f, 3.0f, 9.0f}, {0.0f, 0.8f, 0.0f}, 50.0f); }
  void Front() { host_.PlaceCamera({0.0f, 3.0f, -9.0f}, {0.0f, 0.8f, 0.0f}, 50.0f); }
  void Above() { host_.PlaceCamera({0.0f, 12.0f, 3.0f}, {0.0f, 0.0f, -0.5f}, 40.0f); }

  Rgb At(const _D3DVECTOR3& p) const {
    int x = 0, y = 0;
    EXPECT_TRUE(host_.Project(p, &x, &y));
    return host_.Pixel(x, y);
  }
  Rgb Frame(const _D3DVECTOR3& p, int frames = 1) {
    host_.RunFrames(frames);
    return At(p);
  }

  SceneHost host_;
  tagEVWORK_CAR kept_car_;
  tagCAR_WORK kept_work_;
};

// Points on the fixture car (see testsupport/plcar_xmt_writer.h).
const _D3DVECTOR3 kRoof{0.0f, 1.1f, 1.2f};
const _D3DVECTOR3 kRearLamp{0.6f, 0.75f, 2.3f};
const _D3DVECTOR3 kFlashLamp{0.0f, 1.0f, 2.3f};
const _D3DVECTOR3 kHeadLamp{0.5f, 0.8f, -2.15f};

int Dominant(const Rgb& c) { return c.r >= c.g && c.r >= c.b ? 0 : (c.g >= c.b ? 1 : 2); }
int Dominant(const PlCarRgb& c) { return Dominant(Rgb{c.r, c.g, c.b}); }

TEST_F(PlCarPicture, TheBodyIsPaintedInTheColourItsTextureChangeTableGivesTheCar) {
  for (int colour : {1, 2, 4}) {
    Car(0, colour);
    const Rgb c = Frame(kRoof);
    EXPECT_EQ(Dominant(c), Dominant(PlCarPaint(colour))) << "colour " << colour << " " << Show(c);
    EXPECT_GT(std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}), 60) << "colour " << colour << " " << Show(c);
  }
  // A colour past the tables keeps the body as modelled (grey).
  Car(0, 200);
  const Rgb grey = Frame(kRoof);
  EXPECT_LT(std::max({grey.r, grey.g, grey.b}) - std::min({grey.r, grey.g, grey.b}), 12) << Show(grey);
  host_.SavePicture("plcar_body.ppm");
}

TEST_F(PlCarPicture, RearLampsShowBrakingOverLightsOverOff) {
  struct Case {
    const char* what;
    int32_t brake;
    uint8_t lights;  // light_flags bits 0 (head) and 1 (tail)
    PlCarPart lamp;
  } cases[] = {
      {"lights off", 0, 0, kPlCarRearOff},   {"tail lights", 0, 2, kPlCarRearTail},
      {"head lights", 0, 1, kPlCarRearTail}, {"braking", 120, 0, kPlCarRearBrake},
      {"braking with lights", 1, 3, kPlCarRearBrake},
  };
  for (const Case& k : cases) {
    tagEVWORK_CAR& car = Car(0);
    car.brake = k.brake;
    car.light_flags = uint8_t(car.light_flags | k.lights);
    const Rgb c = Frame(kRearLamp);
    EXPECT_TRUE(Near(c, PlCarPartColour(k.lamp))) << k.what << " " << Show(c);
  }
}

TEST_F(PlCarPicture, HeadLampsNeedTheLightsAndRaisedLamps) {
  Front();
  // Kind 0 has no retractable lamps: bit 3 is always set, the lamps follow the head lights.
  tagEVWORK_CAR& plain = Car(0);
  EXPECT_FALSE(Near(Frame(kHeadLamp), PlCarPartColour(kPlCarHeadLamp)));
  EXPECT_TRUE(plain.light_flags & 8u);
  plain.light_flags |= 1u;
  EXPECT_TRUE(Near(Frame(kHeadLamp), PlCarPartColour(kPlCarHeadLamp)));

  // Kind 2's unit rises over 60.2 frames to 0.96 radians; the lamps light once it is up.
  tagEVWORK_CAR& pop = Car(2);
  const _D3DVECTOR3 lid_up{0.0f, 1.1f + 0.04f * std::cos(0.96f) + 0.45f * std::sin(0.96f),
                           -1.6f + 0.04f * std::sin(0.96f) - 0.45f * std::cos(0.96f)};
  pop.light_flags |= 1u;
  const Rgb first = Frame(kHeadLamp);
  EXPECT_FALSE(pop.light_flags & 8u);
  EXPECT_FALSE(Near(first, PlCarPartColour(kPlCarHeadLamp))) << Show(first);
  EXPECT_FALSE(Near(At(lid_up), PlCarPartColour(kPlCarRetractable)));
  host_.RunFrames(58);
  EXPECT_FALSE(pop.light_flags & 8u) << "still rising after 59 frames";
  EXPECT_FALSE(Near(At(kHeadLamp), PlCarPartColour(kPlCarHeadLamp)));
  host_.RunFrames(2);
  EXPECT_NEAR(pop.part_angle, 0.96f, 1e-5f);
  EXPECT_TRUE(pop.light_flags & 8u);
  EXPECT_TRUE(Near(Frame(kHeadLamp), PlCarPartColour(kPlCarHeadLamp)));
  const Rgb lid = At(lid_up);
  EXPECT_TRUE(Near(lid, PlCarPartColour(kPlCarRetractable))) << Show(lid);
  host_.SavePicture("plcar_head_lamps.ppm");
  // Lights off: the lamps go out at once and the unit falls back.
  pop.light_flags &= uint8_t(~1u);
  EXPECT_FALSE(Near(Frame(kHeadLamp), PlCarPartColour(kPlCarHeadLamp)));
  host_.RunFrames(61);
  EXPECT_EQ(pop.part_angle, 0.0f);
  EXPECT_FALSE(Near(At(lid_up), PlCarPartColour(kPlCarRetractable)));
}

TEST_F(PlCarPicture, TheFlashLampShowsInFrames8To22OfTheTimerWhileTheButtonIsHeld) {
  struct Case {
    uint8_t button;
    uint16_t timer;
    bool shown;
  } cases[] = {{1, 30, false}, {1, 23, false}, {1, 22, true}, {1, 15, true},
               {1, 8, true},   {1, 7, false},  {0, 15, false}};
  for (const Case& k : cases) {
    tagEVWORK_CAR& car = Car(0);
    car.flash_button = k.button;
    car.flash_timer = k.timer;
    EXPECT_EQ(Near(Frame(kFlashLamp), PlCarPartColour(kPlCarRearFlash)), k.shown)
        << "button " << int(k.button) << " timer " << k.timer;
    EXPECT_EQ(car.flash_timer, k.timer - 1) << "the timer counts down as it is drawn";
  }
  // Held from a press: 8 frames dark, 15 lit, dark again; the timer stops at 0.
  tagEVWORK_CAR& car = Car(0);
  car.flash_button = 1;
  car.flash_timer = 30;
  int lit = 0, first = -1;
  for (int f = 0; f < 32; ++f) {
    if (Near(Frame(kFlashLamp), PlCarPartColour(kPlCarRearFlash))) {
      ++lit;
      if (first < 0) first = f;
    }
  }
  EXPECT_EQ(first, 8);
  EXPECT_EQ(lit, 15);
  EXPECT_EQ(car.flash_timer, 0);
}

TEST_F(PlCarPicture, FrontWheelsTurnByTheirSteer) {
  Above();
  // On the wheel's top face, outside the straight wheel (0.12 half width) beyond its outer side:
  // where the outer corners at the front (a) or at the back (b) reach when it turns 30 degrees.
  const _D3DVECTOR3 w = GetTirePosition(&Car(0), 0);
  const float s = std::sin(kPi / 6.0f), c = std::cos(kPi / 6.0f);
  const float dx = -0.1f * c - 0.29f * s, dz = 0.1f * s - 0.29f * c;
  const _D3DVECTOR3 a{w.x + dx, w.y + 0.3f, w.z + dz}, b{w.x + dx, w.y + 0.3f, w.z - dz};
  const PlCarRgb tyre = PlCarPartColour(kPlCarTyre);
  host_.RunFrames(1);
  EXPECT_FALSE(Near(At(a), tyre));
  EXPECT_FALSE(Near(At(b), tyre));
  for (int16_t steer : {int16_t(5461), int16_t(-5461)}) {
    Car(0);
    car_work.tyres[0].steer = steer;
    host_.RunFrames(1);
    EXPECT_NE(Near(At(a), tyre), Near(At(b), tyre)) << "steer " << steer;
  }
  host_.SavePicture("plcar_steer.ppm");
}

TEST_F(PlCarPicture, TheCockpitFadesWithTheBodyAlpha) {
  tagEVWORK_CAR& car = Car(0);
  car.light_flags = uint8_t(kBodyHidden << 6);
  const Rgb ground = Frame(kRoof);
  car.light_flags = uint8_t(kBodyCockpit << 6);
  car.body_alpha = 1.0f;
  const PlCarRgb cockpit = PlCarPartColour(kPlCarCockpit);
  const Rgb solid = Frame(kRoof);
  EXPECT_TRUE(Near(solid, cockpit)) << Show(solid);
  car.body_alpha = 0.5f;
  const Rgb half = Frame(kRoof);
  const PlCarRgb mix{uint8_t((ground.r + cockpit.r) / 2), uint8_t((ground.g + cockpit.g) / 2),
                     uint8_t((ground.b + cockpit.b) / 2)};
  EXPECT_TRUE(Near(half, mix, 20)) << Show(half) << " between " << Show(ground) << " and the cockpit";
  host_.SavePicture("plcar_cockpit.ppm");
  // The body's own lamps and wheels are not drawn in the cockpit mode.
  car.brake = 100;
  EXPECT_FALSE(Near(Frame(kRearLamp), PlCarPartColour(kPlCarRearBrake)));
}

TEST_F(PlCarPicture, TheDropShadowLiesUnderTheCar) {
  Car(0);
  const _D3DVECTOR3 beside{1.1f, 0.0f, 0.0f}, away{2.5f, 0.0f, 0.0f};
  host_.RunFrames(1);
  const Rgb shadow = At(beside), open = At(away);
  EXPECT_LT(shadow.r + 30, open.r) << Show(shadow) << " against " << Show(open);
  ASSERT_NE(host_.Car().shadow_work, nullptr);
  EXPECT_EQ(host_.Car().shadow2_work, nullptr) << "no second volume on this car";
  // Without its object the flat shadow draws nothing and says so.
  EXPECT_EQ(DrawCarFlatShadow(nullptr, &host_.Car()), 0);
  host_.SavePicture("plcar_shadow.ppm");
}

TEST_F(PlCarPicture, TheRoadsLightRateDarkensTheBodyAndTheLightIsPutBack) {
  Light* light = GetLightWorkAddress(2, LIGHT_SUN, 0);
  ASSERT_NE(light, nullptr);
  tagEVWORK_CAR& car = Car(0, 6);  // a dark paint: the fixture's sun does not saturate it
  const Rgb full = Frame(kRoof);
  float before[3];
  std::memcpy(before, light->diffuse, sizeof before);
  car.light_rate = 0.5f;
  const Rgb dim = Frame(kRoof);
  EXPECT_LT(dim.r + dim.g + dim.b + 15, full.r + full.g + full.b) << Show(dim) << " against " << Show(full);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(light->diffuse[i], before[i]) << i;
}

TEST_F(PlCarPicture, WithoutARecordTheSelectionDrawShowsTheBareExterior) {
  g_style = Style::kSelectNoRecord;
  tagEVWORK_CAR& car = Car(0, 2);
  car.brake = 200;           // no brake lamp without a record
  car.light_flags |= 3u;     // nor tail lights
  for (auto& w : car.wheel_pos) w[0] = w[1] = w[2] = 0.0f;  // the model's positions are used
  const Rgb lamp = Frame(kRearLamp);
  EXPECT_TRUE(Near(lamp, PlCarPartColour(kPlCarRearOff))) << Show(lamp);
  const Rgb body = At(kRoof);
  EXPECT_LT(std::max({body.r, body.g, body.b}) - std::min({body.r, body.g, body.b}), 12)
      << "unpainted " << Show(body);
  Above();
  const _D3DVECTOR3 w = GetTirePosition(&car, 0);
  const Rgb tyre = Frame({w.x - 0.08f, w.y + 0.31f, w.z});
  EXPECT_TRUE(Near(tyre, PlCarPartColour(kPlCarTyre))) << Show(tyre);
  host_.SavePicture("plcar_select_bare.ppm");
}

TEST_F(PlCarPicture, Kind5sPartTiltsWithSpeedAndLevelsAgainFrom350) {
  struct Case {
    float x;
    float angle;
  } cases[] = {{0.0f, 0.0f}, {150.0f, -0.15271631f}, {300.0f, -0.30543262f},
               {325.0f, -0.15271631f}, {350.0f, 0.0f}, {400.0f, 0.0f}};
  for (const Case& k : cases) {
    tagEVWORK_CAR& car = Car(5);
    car.speed = k.x / (216.72f * 0.7291667f);
    host_.RunFrames(1);
    EXPECT_NEAR(car.part_angle, k.angle, 2e-5f) << "x " << k.x;
  }
}

}  // namespace
