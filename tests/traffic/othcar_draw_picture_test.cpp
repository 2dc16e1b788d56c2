// Other cars on the screen of the scene test host: fixture cars (the test-support traffic, rival
// and figure model sets, every part in a colour of its own) standing at the origin on a grey
// ground, drawn by the other cars' display callback in a traffic slot and seen from fixed
// cameras; pixels at chosen world points show which parts were drawn and how.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "car/car_coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/prj_math.h"
#include "link/link.h"
#include "pending/pending_test.h"
#include "race/race.h"
#include "render/draw_queue.h"
#include "render/dx_matrix.h"
#include "render/xmt_format.h"
#include "testsupport/colour_near.h"
#include "testsupport/effects_xmt_writer.h"
#include "testsupport/gl_env.h"
#include "testsupport/link_race.h"
#include "testsupport/othcar_xmt_writer.h"
#include "testsupport/scene_host.h"
#include "traffic/traffic.h"

using namespace testsupport;

namespace {

// Checks what the other cars' callbacks put on the screen by comparing rendered pixels with the
// colours the test models give their parts. SetUp loads the model sets and starts a ground task
// and a car task. Put then rebuilds the car under test with a unit display matrix, so points taken
// from model records and collision boxes serve directly as world points. A test sets fields after
// Put, runs frames, in which CtrlTask steps the timers before the draw, and reads pixels. The car
// slots, game mode, country code and CtrlTask's switches are globals, so SetUp and TearDown set
// and restore them.
constexpr float kPi = 3.14159265358979f;
constexpr EventID kSlot = 14;  // an even event: the camera test runs on even frames of the timer
constexpr uint8_t kInView = 1u << 7, kRival = 1u << 5, kCameraInside = 1u << 2;

// Events count from EV_CAR01 while evwork_car counts from 0: with the player's car at event 9,
// event 14 is element 5.
tagEVWORK_CAR& Car() { return evwork_car[kSlot - EV_CAR01]; }

// The test Ctrl: what the traffic car's own Ctrl does for the display (blink and vanish timers,
// the crash motion's frame count, the camera-inside test when asked).
bool g_camera_test = false;
// CtrlTask receives only the car, so tests turn its optional steps on through these two globals.
// They outlive a test, which is why both SetUp and TearDown clear them.
bool g_crash_running = false;
// The timers step before the display callback draws, so a count set to 60 is seen as 59 by the
// first draw. The blink tests' expected strings depend on this order. Both timers stop at 0 and
// never go negative.
void CtrlTask(void* work) {
  auto* car = static_cast<tagEVWORK_CAR*>(work);
  tagOthCarCtrlInfo& ai = car->othcar_ctrl;
  if (g_camera_test) CheckCameraCollision(car);
  if (g_crash_running) ++car->crash_frames;
  if (ai.blink_count > 0) --ai.blink_count;
  if (ai.vanish_timer > 0) --ai.vanish_timer;
}

// Pushes a unit matrix so the ground lies in world space whatever the stack held, and pops it
// again to leave the stack balanced for the tasks that follow.
void GroundTask(void*) {
  mxPushUnitMatrix();
  DrawObject_Internal(xmtMakeId(kShadowSceneSet, kShadowGround), 1, nullptr, nullptr, 0, 0);
  mxPopMatrix();
}

bool Near(const Rgb& a, const OthcarRgb& b, int tol = 24) {
  return testsupport::ColourNear(a, b.r, b.g, b.b, tol);
}
std::string Show(const Rgb& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}
// Gives 0, 1 or 2 for red, green or blue. A tie goes to the earlier channel, so (80, 80, 10) gives
// 0; on a grey the answer carries no meaning.
int Dominant(const Rgb& c) { return c.r >= c.g && c.r >= c.b ? 0 : (c.g >= c.b ? 1 : 2); }
// Measures how far a colour is from grey: (153, 153, 153) gives 0 and (200, 60, 40) gives 160.
// Brightness alone does not raise it, which lets tests tell paint from the grey ground.
int Spread(const Rgb& c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

class OthcarPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    pending::ResetForTest();
    XmtModelSet fx = EffectsModelSet();
    AddQuestObjects(&fx);
    ASSERT_TRUE(host_.Start(fx)) << host_.why();
    ASSERT_TRUE(host_.LoadModelSet(kShadowSceneSet, ShadowSceneModelSet())) << host_.why();
    ASSERT_TRUE(host_.LoadModelSet(kTrafficModelSet, TrafficModelSet())) << host_.why();
    ASSERT_TRUE(host_.LoadModelSet(kRivalModelSet, RivalModelSet())) << host_.why();
    for (int set : {kFigureModelSet, kGalModelSet1, kGalModelSet2})
      ASSERT_TRUE(host_.LoadModelSet(set, FigureModelSet(set))) << set << ": " << host_.why();
    // The tests overwrite the player's car and the slot under test in the global table, so both
    // are kept whole here and put back by TearDown.
    kept_player_ = evwork_car[0];
    kept_car_ = Car();
    country_ = px2_config.CountryCode;
    SetGameMode(1);
    g_camera_test = g_crash_running = false;
    host_.PlaceSun(-1.2f, 0.3f);
    Above();
    tagEVWORK_CAR& pl = host_.Car();
    // The player stands at course length 20. Put copies this place, so a fresh car is 0 ahead of
    // the player and inside the range in which cars are drawn.
    pl.place = OnRoadPlace{0, 0, 20, 1, 0, 0};
    pl.total_cslen = 20;
    host_.RunTask(100, {nullptr, nullptr, GroundTask, nullptr, nullptr}, 1u << 3);
    // The car starts in pass 4 and the ground above in pass 3. The camera test can move the car's
    // event to another pass, and Put brings it back.
    host_.RunTask(kSlot, {nullptr, CtrlTask, GameOthCar_Disp, GameOthCar_Shadow, nullptr}, 1u << 4);
  }
  void TearDown() override {
    // A skipped SetUp leaves before the cars and the country code are saved, so restoring here
    // would copy unset members over the globals.
    if (IsSkipped()) return;
    g_camera_test = g_crash_running = false;
    evwork_car[0] = kept_player_;
    Car() = kept_car_;
    px2_config.CountryCode = country_;
    testsupport::SetLinkedEntrantsForTest(1);
    SetGameMode(1);
    pending::ResetForTest();
    host_.Stop();
  }

  // A car of `kind` at the origin facing -z, at level of detail `level`, in view, lamps off.
  tagEVWORK_CAR& Put(int kind, int colour = 0, int level = 0) {
    tagEVWORK_CAR& car = Car();
    // Starts from a cleared car on each call, so a loop can call Put per case without flags or
    // timers of the case before leaking in. Fields a test needs must therefore be set after Put.
    CarInit(&car);
    car.kind = int8_t(kind);
    car.event_id = kSlot;
    othcarInitializeCommonWork(&car);
    car.colour = uint8_t(colour);
    car.flags = kInView;
    car.info_a = GetOthcarInfoTable(kind)->body_type;
    car.info_b = GetOthcarInfoTable(kind)->body_layout;
    car.info_c = GetOthcarInfoTable(kind)->speed_class;
    // The origin and the unit matrices below make the car's own frame equal to the world's, so a
    // wheel position read from a body record is already the point to look at.
    car.pos[0] = car.pos[1] = car.pos[2] = 0.0f;
    car.yaw = car.pitch = car.roll = 0;
    car.place = host_.Car().place;
    car.total_cslen = host_.Car().total_cslen;
    car.brake = 0;
    car.steer_angle = 0;
    car.flash_button = 0;
    car.flash_timer = 0;
    for (uint16_t& w : car.wheel_spin) w = 0;
    // CtrlTask does not choose a level of detail itself, so the level written here stays in force
    // for the frames that follow.
    car.traffic_bytes[kTrafficByteLod] = uint8_t(level);
    mxGetUnitMatrix(&car.disp_matrix);
    mxGetUnitMatrix(&car.vibrate_matrix);
    // The trailer straight behind: at the hitch, turned half round.
    mxPushUnitMatrix();
    // Kinds without a trailer have no record here; they skip the move to the hitch and just get
    // the half turn.
    if (const CarModelOthcarContCmn* t = GetOthcarTrailerRecord(kind)) mxTranslate(t->hitch[0], t->hitch[1], t->hitch[2]);
    // The half turn flips the trailer's z: a box front of 3 lies 3 beyond the hitch, and a wheel
    // at z 3 lies 3 before it. The truck test's signs follow from this.
    mxRotateY(kPi);
    mxGetMatrix(&car.trailer_matrix);
    mxPopMatrix();
    InitCarCollision(&car);
    // Undoes the pass change left by a frame with the camera inside the car, so the next case
    // starts opaque.
    ChangeDispScene(kSlot, 1u << 4);
    return car;
  }

  void Above() { host_.PlaceCamera({0.0f, 16.0f, 0.5f}, {0.0f, 0.0f, 0.0f}, 40.0f); }
  void Front() { host_.PlaceCamera({0.0f, 2.0f, -9.0f}, {0.0f, 0.8f, 0.0f}, 50.0f); }
  void Behind(float z = 9.0f) { host_.PlaceCamera({0.0f, 2.0f, z}, {0.0f, 0.8f, 0.0f}, 50.0f); }

  // Reads the picture of the last frame run, so several points can be checked on one frame without
  // moving the timers. A point off the screen fails the test through Project.
  Rgb At(const _D3DVECTOR3& p) const {
    int x = 0, y = 0;
    EXPECT_TRUE(host_.Project(p, &x, &y));
    return host_.Pixel(x, y);
  }
  // Runs the frames first and looks only at the last one. Each call steps the blink, vanish and
  // passing-lamp counts, so an extra call shifts every later result.
  Rgb Frame(const _D3DVECTOR3& p, int frames = 1) {
    host_.RunFrames(frames);
    return At(p);
  }
  // The body's box (first collision box from y 0.35 up).
  static float Top(int kind) { return GetColiShape(kind)->box[0].top; }
  // The car faces -z while its box counts forwards as positive, so a box front of 2 lies at z -2.
  // BackZ flips the sign in the same way.
  static float FrontZ(int kind) { return -GetColiShape(kind)->box[0].front; }
  static float BackZ(int kind) { return -GetColiShape(kind)->box[0].back; }
  // Dereferences the record unchecked, so the kind must be one that has a body record.
  static const CarModelOthcarBodyCmnLv1& Body(int kind) { return *GetOthcarBodyRecord(kind); }

  // The limit of 40 lies well above the 12 that Ground allows. Spreads from 12 to 40 count as
  // neither, and shaded ground is not Ground either, since its red falls too far below 153, which
  // is 0.6 of 255.
  bool Painted(const Rgb& c) const { return Spread(c) > 40; }
  // The bare ground (grey 0.6).
  bool Ground(const Rgb& c) const { return Spread(c) < 12 && std::abs(c.r - 153) < 12; }

  SceneHost host_;
  tagEVWORK_CAR kept_player_, kept_car_;
  uint8_t country_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Levels of detail, paint, wheels
// ---------------------------------------------------------------------------------------------

TEST_F(OthcarPicture, TheBodyIsPaintedByItsKindsListAndAColourPastTheListTakesTheFirstRecord) {
  // The third number is the paint expected from OthcarPaint. Colours 5 and 200 lie past their
  // kinds' lists and must both come out as paint 0.
  struct Case {
    int kind, colour, paint;
  } cases[] = {{13, 1, 4}, {18, 3, 11}, {18, 2, 10}, {15, 2, 6}, {13, 5, 0}, {18, 200, 0}};
  for (const Case& c : cases) {
    Put(c.kind, c.colour);
    const Rgb roof = Frame({0.0f, Top(c.kind), 0.3f});
    const OthcarRgb want = OthcarPaint(c.paint);
    // Paint 0 is nearly grey, so its dominant channel would be decided by chance; a small spread
    // is checked instead. For other paints the dominant channel alone is compared, which leaves
    // room for shading.
    if (c.paint == 0) {
      EXPECT_LT(Spread(roof), 14) << "kind " << c.kind << " colour " << c.colour << " " << Show(roof);
    } else {
      EXPECT_EQ(Dominant(roof), Dominant(Rgb{want.r, want.g, want.b})) << "kind " << c.kind << " colour " << c.colour
                                                                         << " " << Show(roof);
    }
  }
  host_.SavePicture("othcar_paint.ppm");
}

TEST_F(OthcarPicture, Level0WheelsTurnWithTheSteeringAndLowerLevelsDrawNoWheelsOrExtras) {
  const int kind = 17;  // the taxi: its roof sign is an extra part
  const OthcarModelPart& fl = Body(kind).wheel[0];
  // A wheel standing on the ground has its centre one radius up, so twice that height is the top
  // of the tyre.
  const float top = fl.pos[1] * 2.0f;
  const _D3DVECTOR3 tyre{fl.pos[0], top, fl.pos[2]};
  // Two points off the tyre's straight outline, on either diagonal through its centre.
  const _D3DVECTOR3 diag1{fl.pos[0] - 0.2f, top, fl.pos[2] - 0.2f}, diag2{fl.pos[0] - 0.2f, top, fl.pos[2] + 0.2f};
  const _D3DVECTOR3 sign = {Body(kind).extra[0].pos[0], Body(kind).extra[0].pos[1] + 0.1f, Body(kind).extra[0].pos[2]};
  const OthcarRgb green = OthcarPartColour(kOthcarTyre), extra = OthcarPartColour(kOthcarExtra);

  Put(kind, 1, 0);
  EXPECT_TRUE(Near(Frame(tyre), green)) << Show(At(tyre));
  EXPECT_FALSE(Near(At(diag1), green));
  EXPECT_FALSE(Near(At(diag2), green));
  EXPECT_TRUE(Near(At(sign), extra)) << Show(At(sign));
  host_.SavePicture("othcar_level0.ppm");

  Put(kind, 1, 0).steer_angle = 8192;  // 45 degrees
  host_.RunFrames(1);
  // Demands that exactly one diagonal point is covered by the turned tyre. This proves that the
  // wheel steers without fixing which way a positive angle turns it.
  EXPECT_NE(Near(At(diag1), green), Near(At(diag2), green)) << Show(At(diag1)) << " " << Show(At(diag2));
  host_.SavePicture("othcar_steered.ppm");

  for (int level : {1, 2, 3, 4}) {
    Put(kind, 1, level);
    const Rgb roof = Frame({0.0f, Top(kind), 0.3f});
    EXPECT_TRUE(Painted(roof)) << "level " << level << " " << Show(roof);
    // Comparing with level == 1 checks both ways: level 1 must still show the tyre and the sign,
    // as level 0 did above, and levels 2 to 4 must not.
    EXPECT_EQ(Near(At(tyre), green), level == 1) << "level " << level;
    EXPECT_EQ(Near(At(sign), extra), level == 1) << "level " << level;
  }
}

TEST_F(OthcarPicture, ANullLevelRecordDrawsNothingNotEvenTheDropShadow) {
  // Rivals have no record at level 4; at level 3 the body and its drop shadow show.
  const int kind = 2;
  // The box's right edge is half the car's width, so the shadow point 0.2 further out sees ground
  // that the body does not cover.
  const float side = GetColiShape(kind)->box[0].right;
  const _D3DVECTOR3 roof{0.0f, Top(kind), 0.3f}, shadow{side + 0.2f, 0.0f, 0.0f};
  Put(kind, 0, 4);
  // Level 4 draws nothing, so this pixel is the unshaded ground against which the level 3 shadow
  // is measured.
  const Rgb bare = Frame(shadow);
  EXPECT_TRUE(Ground(At(roof))) << Show(At(roof));
  Put(kind, 0, 3);
  EXPECT_FALSE(Ground(Frame(roof))) << Show(At(roof));
  const Rgb shaded = At(shadow);
  EXPECT_LT(shaded.r + 20, bare.r) << Show(shaded) << " " << Show(bare);
}

TEST_F(OthcarPicture, AKindOutsideTheTableDrawsNothing) {
  Put(13, 1);
  // The kind is changed only after Put, which looks up the info, trailer and collision records of
  // the kind it is given. The value outside the table thus reaches just the callbacks.
  Car().kind = 24;
  EXPECT_TRUE(Ground(Frame({0.0f, Top(13), 0.3f})));
  Car().kind = -1;
  EXPECT_TRUE(Ground(Frame({0.0f, Top(13), 0.3f})));
}

// ---------------------------------------------------------------------------------------------
// Lamps and indicators
// ---------------------------------------------------------------------------------------------

TEST_F(OthcarPicture, HeadLampsWithBit0AndRearLampsByBrakeAndLamps) {
  const int kind = 13;
  Front();
  // The point lies 0.1 ahead of the nose, where the lamp part is seen in front of the body.
  const _D3DVECTOR3 head{0.5f, 0.7f, FrontZ(kind) - 0.1f};
  Put(kind);
  EXPECT_FALSE(Near(Frame(head), OthcarPartColour(kOthcarHeadLamp))) << Show(At(head));
  Put(kind).light_flags = 1;
  EXPECT_TRUE(Near(Frame(head), OthcarPartColour(kOthcarHeadLamp))) << Show(At(head));
  Put(kind).light_flags = 2;  // tail lamps alone: no head lamps
  EXPECT_FALSE(Near(Frame(head), OthcarPartColour(kOthcarHeadLamp)));

  Behind();
  const _D3DVECTOR3 rear{0.5f, 0.7f, BackZ(kind) + 0.1f};
  // Braking wins over the lamps, and either lamp bit lights the tail lamps. The brake must be
  // above 0 to count, so -5 looks the same as 0.
  struct Case {
    const char* what;
    int32_t brake;
    uint8_t lamps;
    OthcarPart part;
  } cases[] = {{"lamps off", 0, 0, kOthcarTailOff}, {"tail lamps", 0, 2, kOthcarTailOn},
               {"head lamps", 0, 1, kOthcarTailOn}, {"braking", 1, 0, kOthcarBrake},
               {"braking with lamps", 200, 3, kOthcarBrake}, {"brake below 0", -5, 0, kOthcarTailOff}};
  for (const Case& c : cases) {
    tagEVWORK_CAR& car = Put(kind);
    car.brake = c.brake;
    car.light_flags = c.lamps;
    const Rgb px = Frame(rear);
    EXPECT_TRUE(Near(px, OthcarPartColour(c.part))) << c.what << " " << Show(px);
  }
}

TEST_F(OthcarPicture, ThePassingLampShowsOnCounts8To22OfEach30) {
  const int kind = 13;
  Front();
  const _D3DVECTOR3 lamp{0.0f, 0.95f, FrontZ(kind) - 0.1f};
  tagEVWORK_CAR& car = Put(kind);
  car.flash_button = 1;
  std::string seen;
  // Each character stands for one drawn frame, so a position in the string is the number of draws
  // since the button went down.
  for (int f = 0; f < 62; ++f) seen += Near(Frame(lamp), OthcarPartColour(kOthcarPassing)) ? '#' : '.';
  // Count 30 at the first draw, shown while 22 down to 8, 0 again after 30 draws.
  const std::string period = std::string(8, '.') + std::string(15, '#') + std::string(7, '.');
  // Counts 30 to 23 give the 8 dots, 22 to 8 the 15 marks and 7 to 1 the last 7 dots, 30 draws in
  // all. Two whole periods are compared.
  EXPECT_EQ(seen.substr(0, 60), period + period);
  car.flash_button = 0;
  // After 62 draws the count stands at 29. Had it kept running with the button up, the twelfth
  // further draw would be at 17, inside the lit range, so a dark lamp here shows that the button
  // matters.
  EXPECT_FALSE(Near(Frame(lamp, 12), OthcarPartColour(kOthcarPassing)));
}

TEST_F(OthcarPicture, IndicatorsBlinkOnTheirSideWhenTheLaneChangeCountModulo30IsAbove15) {
  const int kind = 13;
  const float side = GetColiShape(kind)->box[0].right + 0.08f;
  const _D3DVECTOR3 left{-side, 0.58f, FrontZ(kind) + 0.2f}, right{side, 0.58f, FrontZ(kind) + 0.2f};
  const OthcarRgb orange = OthcarPartColour(kOthcarWinker);
  // The cases sit on both sides of the limit and the wrap: 15 is dark and 16 lit, 30 wraps to 0
  // and is dark, 46 wraps to 16 and is lit. CtrlTask leaves this count alone, so it holds for the
  // draw.
  struct Case {
    uint8_t dir;
    int16_t count;
    bool left, right;
  } cases[] = {{kOthAi2ToLeft, 16, true, false}, {kOthAi2ToLeft, 15, false, false}, {kOthAi2ToLeft, 29, true, false},
               {kOthAi2ToLeft, 30, false, false}, {kOthAi2ToLeft, 46, true, false}, {kOthAi2ToRight, 20, false, true},
               {0, 20, false, false}};
  for (const Case& c : cases) {
    tagEVWORK_CAR& car = Put(kind);
    car.othcar_ctrl.ai_flags2 = c.dir;
    car.othcar_ctrl.lane_change_count = c.count;
    host_.RunFrames(1);
    EXPECT_EQ(Near(At(left), orange), c.left) << int(c.dir) << " " << c.count << " " << Show(At(left));
    EXPECT_EQ(Near(At(right), orange), c.right) << int(c.dir) << " " << c.count << " " << Show(At(right));
  }
}

// ---------------------------------------------------------------------------------------------
// Trucks and transparency
// ---------------------------------------------------------------------------------------------

TEST_F(OthcarPicture, ATruckDrawsItsTrailerWithWheelsAndLampsBehindTheCab) {
  const int kind = 19;
  host_.PlaceCamera({0.0f, 30.0f, 6.5f}, {0.0f, 0.0f, 6.0f}, 50.0f);
  Put(kind, 3).light_flags = 2;  // teal, beside the green tyres
  const CarModelOthcarContCmn& t = *GetOthcarTrailerRecord(kind);
  const COLI_SHAPE_BOX& box = GetColiShape(kind)->box[1];
  // The trailer's roof, halfway along it, in the car's frame.
  const float mid = t.hitch[2] + (box.front + box.back) * 0.5f;
  const Rgb roof = Frame({0.0f, t.hitch[1] + box.top, mid});
  EXPECT_TRUE(Painted(roof)) << Show(roof);
  // Its wheels stick out at its sides.
  const float wz = t.hitch[2] - t.wheel[0].pos[2];
  const Rgb wheel = At({-(std::fabs(t.wheel[0].pos[0]) + 0.06f), t.hitch[1] + t.wheel[0].pos[1] + 0.45f, wz});
  EXPECT_TRUE(Near(wheel, OthcarPartColour(kOthcarTyre))) << Show(wheel);
  host_.SavePicture("othcar_truck.ppm");
  // Its tail lamps at its far end, seen from behind.
  Behind(t.hitch[2] + box.front + 8.0f);
  const Rgb lamp = Frame({0.6f, t.hitch[1] + box.bottom + 0.8f, t.hitch[2] + box.front + 0.1f});
  EXPECT_TRUE(Near(lamp, OthcarPartColour(kOthcarTailOn))) << Show(lamp);
}

TEST_F(OthcarPicture, ATruckTheCameraIsInsideIsHalfTransparentInPass6AndOpaqueInPass4Again) {
  const int kind = 19;
  const CarModelOthcarContCmn& t = *GetOthcarTrailerRecord(kind);
  const COLI_SHAPE_BOX& cab = GetColiShape(kind)->box[0];
  // From high inside the trailer, looking forward and down at the cab's roof.
  const _D3DVECTOR3 eye{0.0f, 4.0f, t.hitch[2] + 2.5f}, look{0.0f, cab.top, 0.0f};
  // A point on the cab's roof 0.5 forward of its back edge, in view from inside the trailer.
  const _D3DVECTOR3 cab_back{0.3f, cab.top, -cab.back - 0.5f};
  host_.PlaceCamera(eye, look, 60.0f);
  // The cab as an opaque car draws it.
  Put(kind, 2);
  // Drawn with the camera test still off, so the truck stays opaque even though the camera is
  // inside it; this is the reference for the blended pixel.
  const Rgb opaque = Frame(cab_back);
  EXPECT_TRUE(Painted(opaque)) << Show(opaque);

  g_camera_test = true;
  Put(kind, 2);
  // The camera test runs on even frames for this event, so two frames take in one test whichever
  // parity the timer has. The two frames run after the camera steps out serve the same end.
  const Rgb seen = Frame(cab_back, 2);
  EXPECT_TRUE(Car().flags & kCameraInside);
  EXPECT_EQ(GetEventDispScene(kSlot), M_SceneID(1u << 6));
  EXPECT_GT(std::abs(seen.r - opaque.r) + std::abs(seen.g - opaque.g) + std::abs(seen.b - opaque.b), 40)
      << Show(seen) << " " << Show(opaque);
  // Blended, not gone: the paint still shows.
  EXPECT_TRUE(Painted(seen) || Dominant(seen) == Dominant(opaque)) << Show(seen);
  host_.SavePicture("othcar_inside.ppm");
  // Not a ghost for good: its ghost bit and transparency are as they were.
  EXPECT_FALSE(Car().flags & (1u << 6));
  EXPECT_EQ(Car().othcar_ctrl.ghost_alpha, 0.0f);

  // The camera steps out behind the trailer: the next test puts it back in pass 4, opaque.
  host_.PlaceCamera({0.0f, 1.6f, 30.0f}, {0.0f, 1.6f, 0.0f}, 60.0f);
  host_.RunFrames(2);
  EXPECT_FALSE(Car().flags & kCameraInside);
  EXPECT_EQ(GetEventDispScene(kSlot), M_SceneID(1u << 4));
}

TEST_F(OthcarPicture, AGhostBelowFullOpacityIsBlendedAndAtFullOpacityDrawnPlainly) {
  const int kind = 13;
  const _D3DVECTOR3 roof{0.0f, Top(kind), 0.3f};
  Put(kind, 1);
  const Rgb opaque = Frame(roof);
  for (float alpha : {1.0f, 0.3f}) {
    tagEVWORK_CAR& car = Put(kind, 1);
    car.flags |= 1u << 6;
    car.othcar_ctrl.ai_flags2 |= kOthAi2GhostShown;
    car.othcar_ctrl.ghost_alpha = alpha;
    EXPECT_FLOAT_EQ(GetGhostCar_Transparency(&car), alpha);
    const Rgb px = Frame(roof);
    const int diff = std::abs(px.r - opaque.r) + std::abs(px.g - opaque.g) + std::abs(px.b - opaque.b);
    if (alpha < 1.0f) {
      EXPECT_GT(diff, 40) << Show(px);
    } else {
      EXPECT_LT(diff, 12) << Show(px);
    }
  }
  // Without its shown bit a ghost is not drawn.
  tagEVWORK_CAR& hidden = Put(kind, 1);
  // The opacity is set to full, so the missing shown bit is the one thing that can keep this ghost
  // off the screen.
  hidden.flags |= 1u << 6;
  hidden.othcar_ctrl.ghost_alpha = 1.0f;
  EXPECT_TRUE(Ground(Frame(roof)));
}

// ---------------------------------------------------------------------------------------------
// Blinking, distance, goal
// ---------------------------------------------------------------------------------------------

TEST_F(OthcarPicture, ANewCarBlinksFor60FramesAndAHitCarFor120ExceptEarlyInItsCrashMotion) {
  const int kind = 13;
  const _D3DVECTOR3 roof{0.0f, Top(kind), 0.3f};
  // Runs and samples one frame per character, so each character also stands for one step of the
  // timers.
  auto shown = [&](int frames) {
    std::string s;
    for (int f = 0; f < frames; ++f) s += Painted(Frame(roof)) ? '#' : '.';
    return s;
  };
  std::string alternate;
  for (int i = 0; i < 30; ++i) alternate += "#.";

  // New: the Ctrl counts 60 down before each draw; hidden on odd counts.
  Put(kind, 1).othcar_ctrl.blink_count = 60;
  const std::string fresh = shown(64);
  // The first draw sees 59, which is odd and hidden, the next 58, which is shown, and the 60th
  // sees 0 and is shown. So the string starts with a dot and ends with a mark.
  EXPECT_EQ(fresh.substr(0, 60), alternate.substr(1) + "#");
  EXPECT_EQ(fresh.substr(60), "####");

  // The crash motion holds off blinking for the first 30 draws in game mode 1, but not in mode 3.
  // Without a crash motion the car blinks from the first draw.
  struct Case {
    const char* what;
    int game_mode;
    bool crash;
    std::string first30;
  } cases[] = {
      {"hit, in its crash motion", 1, true, std::string(30, '#')},
      {"hit, in a versus race", 3, true, alternate.substr(1, 29) + "#"},
      {"vanishing without a crash motion", 1, false, alternate.substr(1, 29) + "#"},
  };
  for (const Case& c : cases) {
    SetGameMode(c.game_mode);
    tagEVWORK_CAR& car = Put(kind, 1);
    car.othcar_ctrl.vanish_timer = 120;
    car.othcar_ctrl.hit_flag = 1;
    if (c.crash) car.crash_flags |= kCrushFlagActive;
    // With the crash motion running, the first draw sees frame 0 and the 30th sees frame 29.
    car.crash_frames = -1;  // counted up before the first draw
    g_crash_running = c.crash;
    const std::string s = shown(122);
    EXPECT_EQ(s.substr(0, 30), c.first30) << c.what;
    // The vanish timer is at 89 on the 31st draw, so this stretch starts hidden in each case, and
    // it ends shown on the 120th draw with the timer at 0.
    EXPECT_EQ(s.substr(30, 90), (alternate + alternate).substr(1, 89) + "#") << c.what;
    EXPECT_EQ(s.substr(120), "##") << c.what;
  }
}

TEST_F(OthcarPicture, OnlyCarsFrom2BehindTo59AheadOfThePlayerAndNoneAfterTheGoal) {
  const int kind = 13;
  const _D3DVECTOR3 roof{0.0f, Top(kind), 0.3f};
  struct Case {
    int ahead;
    bool drawn;
  } cases[] = {{0, true}, {59, true}, {60, false}, {-2, true}, {-3, false}};
  for (const Case& c : cases) {
    // Changes just the course length. The car is still drawn at the origin, so the same roof point
    // answers for each distance.
    Put(kind, 1).place.cslen = int16_t(20 + c.ahead);
    EXPECT_EQ(Painted(Frame(roof)), c.drawn) << c.ahead;
  }
  // Puts the car back beside the player, so that the goal flag alone accounts for its absence.
  Put(kind, 1);
  SetGoalFlag(1);
  EXPECT_TRUE(Ground(Frame(roof)));
}

// ---------------------------------------------------------------------------------------------
// Figures
// ---------------------------------------------------------------------------------------------

TEST_F(OthcarPicture, ARivalsPassengerRidesInVersusRacesByTheCountryCode) {
  const int kind = 3;
  const CarModelOthcarBodyCmnLv1& b = Body(kind);
  const _D3DVECTOR3 navi{b.navi[0], b.navi[1] + 1.0f, b.navi[2]};
  // A passenger needs both game mode 3 and the rival bit. Country code 1 takes the second figure
  // set, while 0 and 2 take the first.
  struct Case {
    int game_mode;
    int country;
    bool rival;
    int set;  // 0: none
  } cases[] = {{3, 0, true, kGalModelSet1}, {3, 1, true, kGalModelSet2}, {3, 2, true, kGalModelSet1},
               {1, 0, true, 0},             {2, 1, true, 0},             {3, 0, false, 0}};
  for (const Case& c : cases) {
    SetGameMode(c.game_mode);
    px2_config.CountryCode = uint8_t(c.country);
    // Replaces all the flags Put set, so the in-view bit has to be given again along with the
    // rival bit.
    Put(kind, 0).flags = uint8_t(kInView | (c.rival ? kRival : 0));
    const Rgb px = Frame(navi);
    if (c.set) {
      EXPECT_TRUE(Near(px, OthcarFigureColour(c.set, 0))) << c.game_mode << " " << c.country << " " << Show(px);
    } else {
      // Both passenger sets are ruled out, so a figure from the wrong set cannot pass as no
      // passenger.
      EXPECT_FALSE(Near(px, OthcarFigureColour(kGalModelSet1, 0)) || Near(px, OthcarFigureColour(kGalModelSet2, 0)))
          << c.game_mode << " " << c.country << " " << Show(px);
    }
  }
  host_.SavePicture("othcar_passenger.ppm");
}

TEST_F(OthcarPicture, ARivalsDriverFollowsTheLinkedCabinetsOutsideVersusAndRow1InVersus) {
  const int kind = 3;
  const CarModelOthcarBodyCmnLv1& b = Body(kind);
  const _D3DVECTOR3 driver{b.driver[0], b.driver[1] + 1.0f, b.driver[2]};
  // In mode 1 the cabinets decide: 0 or 1 gives object 0, 2 gives 5, 3 gives 6, and 4 or 9 gives
  // 7, at whatever level. In mode 3 the level decides: 0, 1 and 3 give 5, 6 and 7, so four
  // cabinets at level 0 give 5 and not 7.
  struct Case {
    int game_mode, cabinets, level, object;
  } cases[] = {{1, 1, 0, 0}, {1, 0, 2, 0}, {1, 4, 0, 7}, {1, 4, 1, 7}, {1, 4, 3, 7}, {1, 9, 2, 7},
               {1, 2, 0, 5}, {1, 3, 0, 6}, {3, 4, 0, 5}, {3, 4, 1, 6}, {3, 1, 3, 7}};
  for (const Case& c : cases) {
    SetGameMode(c.game_mode);
    testsupport::SetLinkedEntrantsForTest(c.cabinets);
    Put(kind, 1, c.level).flags = kInView | kRival;
    const Rgb px = Frame(driver);
    EXPECT_TRUE(Near(px, OthcarFigureColour(kFigureModelSet, c.object)))
        << "mode " << c.game_mode << " cabinets " << c.cabinets << " level " << c.level << " " << Show(px);
  }
  // Traffic carries no driver.
  testsupport::SetLinkedEntrantsForTest(1);
  SetGameMode(1);
  // The same car and viewpoint without the rival bit, so the bit alone decides whether a driver is
  // drawn.
  Put(kind, 1).flags = kInView;
  EXPECT_FALSE(Near(Frame(driver), OthcarFigureColour(kFigureModelSet, 0)));
}

void LinksTask(void*) { DispConnectBetweenCars(); }

TEST_F(OthcarPicture, ALinkIsABandFromCarAToCarBWithAHeartAboveItsMiddle) {
  // Empties the table first, so the record filled in below is the one link there is to draw.
  InitConnectBetweenCars();
  tagConnectBetweenCars& r = GetCbcTableAdr()[3];
  r.car_a = 20;
  r.car_b = 21;
  r.pos_a = {-5.0f, 1.0f, 0.0f};
  r.pos_b = {5.0f, 1.0f, 0.0f};
  // The vector runs from B to A, -5 minus 5 along x, and its length must agree with the dist of 10
  // set below.
  const _D3DVECTOR3 d{-10.0f, 0.0f, 0.0f};
  VectorToAngleYXZ(&r.angle, &d);
  r.dist = 10.0f;
  r.level = 3.0f;  // the heart at full size: scaled by 1
  host_.RunTask(101, {nullptr, nullptr, LinksTask, nullptr, nullptr}, 1u << 3);
  // The band spans x -5 to 5 at height 1. The first point lies on it away from the heart, the
  // second 1 past car A's end, and the third 1.7 above its middle.
  const _D3DVECTOR3 band{-2.5f, 1.1f, 0.0f}, beyond{-6.0f, 1.1f, 0.0f}, heart{0.0f, 2.7f, 0.0f};
  // Outside the link quest nothing is drawn.
  EXPECT_FALSE(Near(Frame(band), OthcarPartColour(kOthcarBand)));
  SetNowHeartCalcModeForTest(9);
  EXPECT_TRUE(Near(Frame(band), OthcarPartColour(kOthcarBand))) << Show(At(band));
  EXPECT_TRUE(Ground(At(beyond))) << Show(At(beyond));
  EXPECT_TRUE(Near(At(heart), OthcarPartColour(kOthcarHeart))) << Show(At(heart));
  host_.SavePicture("othcar_link.ppm");
  DisonnectBetweenCars(3);
  EXPECT_FALSE(Near(Frame(band), OthcarPartColour(kOthcarBand)));
  InitConnectBetweenCars();
}

TEST_F(OthcarPicture, InTheHeartModeAQuestCarFloatsAsTheQuestFigure) {
  const int kind = 13;
  SetGameMode(2);
  tagEVWORK_CAR& car = Put(kind, 1);
  car.othcar_ctrl.ai_flags3 |= 1u << 3;
  car.othcar_ctrl.sway_frames = 25;  // lifted 3.5
  // The lift of 3.5 puts this point 0.8 above the figure's raised base.
  EXPECT_TRUE(Near(Frame({0.0f, 4.3f, 0.0f}), OthcarPartColour(kOthcarQuestFigure))) << Show(At({0.0f, 4.3f, 0.0f}));
  // An active crash swaps the floating figure for its crash version at the same height.
  car.crash_flags |= kCrushFlagActive;
  EXPECT_TRUE(Near(Frame({0.0f, 4.3f, 0.0f}), OthcarPartColour(kOthcarQuestFigureCrash)));
  host_.SavePicture("othcar_quest_figure.ppm");
}

}  // namespace
