// Course-object behaviours: dynamic objects looping and holding, the wing's turn, the moon's fade,
// the billboard, the dove's take-off, and the physics props: where they start, which cars push
// them, coming to rest, leaving the road and their lifetime.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_coli.h"
#include "car/coli.h"
#include "core/event.h"
#include "core/testing.h"
#include "course/course.h"
#include "course/oso.h"
#include "course/testing.h"
#include "render/dx_matrix.h"
#include "tests/course/oso_fixture.h"
#include "testsupport/car_work_clear.h"
#include "testsupport/coli_writer.h"
#include "testsupport/oso_writer.h"

using namespace testsupport;

namespace {

// One full turn in radians. The wing test divides it by a spin per frame to get the frames in a
// turn.
constexpr float kTwoPi = 6.2831855f;

// ---- dynamic objects ----

TEST_F(OsoFixture, ADynamicObjectLoopsItsMotionAndHoldsItsLastPoseWithLoopingOff) {
  // The stage frame sits at z -40, so each expected z below is the record's own z minus 40.
  _D3DMATRIX stage;
  mxGetUnitMatrix(&stage);
  stage._43 = -40.0f;
  SetAreaDispMatrixForTest(0, &stage);
  // Half a second from x 0 to x 10: 31 steps of 1/60.2 s pass the length.
  ASSERT_TRUE(Load(0, OsoTableBytes({DynamicRecord(0, 0, 0, 0), DynamicRecord(5, 0, -3, 4)}),
                   OsoDynamicsBytes({SlideMotion(0.5f, 10.0f)})));
  EventOpenOso(0);
  Frames(1);
  auto* w = reinterpret_cast<tagOsoDynamicsWork*>(Work(33));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->length, 0.5f);
  EXPECT_EQ(w->loop, 1u);
  EXPECT_EQ(GetEventWorkSize(33), 224u);
  EXPECT_NEAR(w->head.pos.x, 0.0f, 1e-5f) << "the first frame shows the motion's start";
  EXPECT_NEAR(w->head.pos.z, -40.0f, 1e-5f) << "placed in the stage's frame";
  float most = 0.0f;
  int back_at_start = -1;
  // 30 steps of 1/60.2 s give 0.498 s, still inside the length of 0.5, and the 31st gives 0.515
  // and wraps. The f > 5 guard keeps the slow start near x 0 from being taken for the return.
  for (int f = 1; f < 40; ++f) {
    Frames(1);
    most = std::max(most, w->head.pos.x);
    if (back_at_start < 0 && f > 5 && std::fabs(w->head.pos.x) < 1e-4f) back_at_start = f;
  }
  EXPECT_GT(most, 9.0f);
  EXPECT_EQ(back_at_start, 31) << "after 31 steps the time passes the length and starts again";
  // Looping off: the time stops at the length, the pose holds.
  w->loop = 0;
  // The motion restarted at f 31 and has run 8 steps since. 40 more are well past the 31 it needs,
  // so the time must have stopped at exactly 0.5 by now.
  Frames(40);
  EXPECT_EQ(w->time, 0.5f);
  const float held = w->head.pos.x;
  EXPECT_NEAR(held, 10.0f, 1e-3f);
  Frames(5);
  EXPECT_EQ(w->head.pos.x, held);
  // A motion number past the list: length 0, the object stands at its record.
  auto* lost = reinterpret_cast<tagOsoDynamicsWork*>(Work(34));
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(lost->length, 0.0f);
  EXPECT_EQ(lost->motion, 4u);
  // The record stands at x 5, z -3, and the stage frame adds -40 to z, which makes -43.
  EXPECT_NEAR(lost->head.world._41, 5.0f, 1e-5f);
  EXPECT_NEAR(lost->head.world._43, -43.0f, 1e-5f);
}

// ---- wing ----

TEST_F(OsoFixture, AWingTurnsOnceInSixToEightSecondsByItsPosition) {
  struct Case {
    float x, z;
    float seconds;  // trunc(x z) mod 100 x 0.01 + 7
  };
  // The products are 15, -49, 99.9, -99.9 and 0. The fraction is cut off and the sign kept, so
  // 99.9 adds 0.99 s and -99.9 takes 0.99 s away, close to the two ends of the range.
  const Case cases[] = {{3, 5, 7.15f}, {-7, 7, 6.51f}, {10, 9.99f, 7.99f}, {-10, 9.99f, 6.01f}, {0, 0, 7.0f}};
  std::vector<OsoRecordDesc> records;
  for (const Case& c : cases) records.push_back(WingRecord(c.x, 2.0f, c.z));
  ASSERT_TRUE(Load(0, OsoTableBytes(records)));
  EventOpenOso(0);
  Frames(1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto* g = reinterpret_cast<const tagOsoWingWork*>(Work(33 + int32_t(i)));
    ASSERT_NE(g, nullptr) << i;
    // The spin is radians a frame, so a whole turn divided by it gives frames, and by 60 again
    // gives seconds.
    EXPECT_NEAR(kTwoPi / g->spin / 60.0f, cases[i].seconds, 1e-3f) << i;
    EXPECT_EQ(g->event, 33 + int32_t(i));
    EXPECT_NEAR(g->head.pos.x, cases[i].x, 1e-5f) << "placed by itself at its record";
  }
  // One turn later the blade stands as it started.
  const auto* g = reinterpret_cast<const tagOsoWingWork*>(Work(33));
  const _D3DMATRIX start = g->head.world;
  const float z0 = g->head.ang.z;
  // 7.15 s are 429 frames. Running 428 leaves the blade one spin short of the turn, and the single
  // frame after that completes it, so an error of one frame either way shows.
  Frames(int(std::lround(7.15f * 60.0f)) - 1);
  EXPECT_NEAR(g->head.ang.z - z0, kTwoPi - g->spin, 1e-3f);
  Frames(1);
  EXPECT_NEAR(g->head.ang.z - z0, kTwoPi, 1e-3f);
  // Only the rotation rows are compared. The tolerance is wider than for the angle because the
  // matrix comes from 429 summed steps.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(g->head.world.m[r][c], start.m[r][c], 2e-3f) << r << c;
}

// ---- moon ----

TEST_F(OsoFixture, TheMoonFadesInOverThirtyFramesOnStage28sCourseRoadAndKeepsItsAlpha) {
  // All 15 entries name stage 28, so the stage number 0 given to the car below resolves to it.
  const std::vector<int32_t> unique(15, 28);
  SetStageUniqueForTest(unique.data(), 15);
  // The moon borrows a flag's record and changes its object kind and model info. Its work kind
  // stays the flag's.
  OsoRecordDesc moon = FlagRecord(0, 0, 0);
  moon.kind = 12;
  moon.info = 35;
  ASSERT_TRUE(Load(0, OsoTableBytes({moon})));
  tagEVWORK_CAR& car = evwork_car[0];
  // The moon is expected at x 1084 with the car at x 10, an offset of 1074. The car's height is 0,
  // so the 493 is the offset itself.
  car.pos[0] = 10.0f;
  car.place.stage = 0;
  car.place.road = 1;  // the branch road first: no fade
  EventOpenOso(0);
  Frames(5);
  auto* m = reinterpret_cast<tagOsoMoonWork*>(Work(33));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->alpha, 0.0f);
  EXPECT_EQ(m->fade, 0u);
  EXPECT_NEAR(m->head.pos.x, 1084.0f, 1e-2f) << "a fixed offset from the car";
  EXPECT_NEAR(m->head.pos.y, 493.0f, 1e-2f);
  car.place.road = 0;
  // The five frames on the branch road added nothing, so the count starts here: 29 steps reach
  // about 0.967, and the 30th must land on exactly 1.
  Frames(29);
  EXPECT_LT(m->alpha, 1.0f);
  EXPECT_NEAR(m->alpha, 29 * 0.033333335f, 1e-5f);
  Frames(1);
  EXPECT_EQ(m->alpha, 1.0f);
  EXPECT_EQ(m->fade, 1u);
  // Back on the branch road the fade flag drops to 0, but the alpha already reached has to stay.
  car.place.road = 1;
  Frames(10);
  EXPECT_EQ(m->fade, 0u);
  EXPECT_EQ(m->alpha, 1.0f) << "the alpha never falls";
  EXPECT_EQ(m->head.flags & OSO_FLAG_VISIBLE, OSO_FLAG_VISIBLE);
}

// ---- billboard and dove ----

TEST_F(OsoFixture, ABillboardTurnsToTheCameraEye) {
  ASSERT_TRUE(Load(0, OsoTableBytes({BillboardRecord(0, 0, -20)})));
  EventOpenOso(0);
  // Tasks run before the manager within a frame, so what the manager decides in the first frame
  // reaches the object's task in the second.
  Frames(2);
  const tagOsoWork* w = Work(33);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->flags & OSO_FLAG_VISIBLE);
  // Its local +z points at the eye (the origin).
  EXPECT_NEAR(w->world._31, 0.0f, 1e-5f);
  EXPECT_NEAR(w->world._33, 1.0f, 1e-5f);
  // The eye moves to x 20 at the billboard's own depth, so the direction to it turns from +z to +x
  // and the matrix's third row must follow.
  evwork_camera.eye[0] = 20.0f;
  evwork_camera.eye[2] = -20.0f;
  Frames(1);
  EXPECT_NEAR(w->world._31, 1.0f, 1e-5f);
  EXPECT_NEAR(w->world._33, 0.0f, 1e-5f);
}

TEST_F(OsoFixture, ADoveTakesOffWhenThePlayersCarComesNearAndStands) {
  // Event function 95 is emptied so that the car event opens without running any car code. The
  // test then writes the car's work by hand, and the old entry goes back at the end.
  const EVFUNC_TBL old = SetEvFuncTableForTest(95, EVFUNC_TBL{});
  OsoRecordDesc dove = FlagRecord(0, 0, -30);
  dove.kind = 4;
  dove.work_kind = 4;
  ASSERT_TRUE(Load(0, OsoTableBytes({dove})));
  EventOpenOso(0);
  EventOpen(EV_CAR01, 95);
  // The car starts 25 units from the dove at z -30, too far to startle it. The later step to z -11
  // leaves 19 units, so the take-off distance lies between the two.
  evwork_car[0].flags = 1;
  evwork_car[0].pos[2] = -5.0f;
  Frames(2);
  auto* d = reinterpret_cast<tagOsoDoveWork*>(Work(33));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->head.ang.x, 0.0f);
  evwork_car[0].pos[2] = -11.0f;  // 19 units away
  Frames(1);
  // The pitch is an eighth of a turn, 45 degrees. The speed of 0.13842747 a frame is then split by
  // its cosine along -z and by its sine upwards.
  EXPECT_NEAR(d->head.ang.x, 0.7853982f, 1e-6f);
  EXPECT_NEAR(d->velocity.z, -0.13842747f * std::cos(0.7853982f), 1e-6f);
  EXPECT_NEAR(d->velocity.y, 0.13842747f * std::sin(0.7853982f), 1e-6f);
  const _D3DMATRIX stood = d->head.world;
  Frames(10);
  EXPECT_EQ(std::memcmp(&stood, &d->head.world, sizeof stood), 0) << "the dove stands after its take-off";
  EventCloseImmediate(EV_CAR01);
  SetEvFuncTableForTest(95, old);
}

// ---- physics props ----

class OsoProps : public OsoFixture {
 protected:
  // The base set-up comes first because it resets the game and starts the services the road is
  // loaded with. The road starts at height 5, the ground height behind the expected body heights
  // in these tests.
  void SetUp() override {
    OsoFixture::SetUp();
    RoadDesc r;
    r.start = {0, 5.0f, 0};
    r.pieces = {{400, 0, 0}};
    std::string why;
    ASSERT_TRUE(LoadRoadSlot0(dir_, BuildRoad(r), "road.bin", &why)) << why;
    old_ = SetEvFuncTableForTest(95, EVFUNC_TBL{});
  }
  // The cars are closed before entry 95 gets its old functions back, so no test car is left open
  // on the restored entry.
  void TearDown() override {
    for (int32_t ev = EV_CAR01; ev <= EV_CAR24; ++ev) EventCloseImmediate(ev);
    SetEvFuncTableForTest(95, old_);
    OsoFixture::TearDown();
  }
  // A running car of kind 1's box (2 x 4.4) at (x, 5, z) facing -z, moving at `speed` a frame.
  tagEVWORK_CAR& Car(int32_t event, float x, float z, float speed, uint8_t flags) {
    // EventControl starts the car's event, but it also steps the props that are already open. That
    // happens before the car's fields are written below.
    EventOpen(event, 95);
    EventControl();
    tagEVWORK_CAR& c = evwork_car[event - EV_CAR01];
    testsupport::ClearCarWork(c);
    // The kind has to be in place before the collision set-up, since the box wanted is that of
    // kind 1.
    c.kind = 1;
    c.flags = flags;
    InitCarCollision(&c);
    mxGetUnitMatrix(&c.disp_matrix);
    c.disp_matrix._41 = c.pos[0] = c.old_pos[0] = x;
    c.disp_matrix._42 = c.pos[1] = c.old_pos[1] = 5.0f;
    c.disp_matrix._43 = c.pos[2] = z;
    // The car drives towards -z, so its last position lies at a larger z. With z -17.6 and speed
    // 0.5 it was at -17.1 and its move is -0.5.
    c.old_pos[2] = z + speed;
    c.move[2] = -speed;
    c.speed = speed;
    return c;
  }
  tagOsoPhysicsWork* Prop(int32_t event) { return reinterpret_cast<tagOsoPhysicsWork*>(Work(event)); }
  // Checks position, velocity and spin for NaN and infinity. The rotation part of the matrix is
  // not looked at.
  static bool Finite(const RIGID_BODY& b) {
    for (float v : {b.matrix._41, b.matrix._42, b.matrix._43, b.vel.x, b.vel.y, b.vel.z, b.ang_vel.x, b.ang_vel.y,
                    b.ang_vel.z})
      if (!std::isfinite(v)) return false;
    return true;
  }

  EVFUNC_TBL old_{};
};

TEST_F(OsoProps, APropPlacedAtHeight0Or1000StartsOnTheGround) {
  struct Case {
    OsoRecordDesc record;
    float body_y;
  };
  // A pylon's body centre is 0.3 above its foot and a board's 0.45. Heights 0 and 1000 are
  // replaced by the ground's 5, giving 5.3 and 5.45, while 2 and 7.5 are kept and give 2.3 and
  // 7.95.
  const Case cases[] = {
      {PylonRecord(0, 0.0f, -20), 5.3f},    {PylonRecord(1, 1000.0f, -20), 5.3f},
      {PylonRecord(2, 2.0f, -20), 2.3f},    {BoardRecord(-1, 0.0f, -20), 5.45f},
      {BoardRecord(-2, 7.5f, -20), 7.95f},
  };
  std::vector<OsoRecordDesc> records;
  for (const Case& c : cases) records.push_back(c.record);
  ASSERT_TRUE(Load(0, OsoTableBytes(records)));
  EventOpenOso(0);
  Frames(1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const tagOsoPhysicsWork* p = Prop(33 + int32_t(i));
    ASSERT_NE(p, nullptr) << i;
    EXPECT_NEAR(p->body.matrix._42, cases[i].body_y, 1e-4f) << i;
    // A placed prop starts inactive, with no car noted as having hit it, until something pushes
    // it.
    EXPECT_EQ(p->body.active, 0) << i;
    EXPECT_EQ(p->lifetime, 1u);
    EXPECT_EQ(p->hit_car, -1);
  }
  EXPECT_EQ(Prop(33)->sound, 0x10044u);
  EXPECT_EQ(Prop(33)->head.shadow, int32_t(87u << 16 | 26u));
  // Event 36 belongs to the fourth record, the first of the boards.
  EXPECT_EQ(Prop(36)->sound, 0x10001u);
  EXPECT_EQ(Prop(36)->head.shadow, -1);
  EXPECT_EQ(Prop(36)->points.count, 8);
  EXPECT_EQ(GetEventWorkSize(33), 1040u);
}

// A record's work kind may name a smaller work than its object kind's behaviour needs: the work
// is never smaller than the behaviour's fields.
TEST_F(OsoProps, AWorkKindTooSmallForItsBehaviourStillGetsTheBehavioursWork) {
  OsoRecordDesc pylon = PylonRecord(0, 0, -20), dynamic = DynamicRecord(0, 0, -30, 0), wing = WingRecord(0, 0, -40);
  pylon.work_kind = dynamic.work_kind = wing.work_kind = 0;  // 144 bytes
  ASSERT_TRUE(Load(0, OsoTableBytes({pylon, dynamic, wing})));
  EventOpenOso(0);
  Frames(2);
  EXPECT_EQ(GetEventWorkSize(33), 1040u);
  EXPECT_EQ(GetEventWorkSize(34), 224u);
  EXPECT_EQ(GetEventWorkSize(35), 192u);
  ASSERT_NE(Prop(33), nullptr);
  EXPECT_NEAR(Prop(33)->body.matrix._42, 5.3f, 1e-4f);
}

// Both pylons stand at the same spot and differ only in their model info, so a different answer to
// the same car can come only from that. The force function is called directly, without stepping
// frames.
TEST_F(OsoProps, PlayerOnlyModelsIgnoreOtherCars) {
  OsoRecordDesc player_only = PylonRecord(0, 0, -20);
  player_only.info = 5;  // 87/31
  ASSERT_TRUE(Load(0, OsoTableBytes({PylonRecord(0, 0, -20), player_only})));
  EventOpenOso(0);
  Frames(1);
  // A traffic car whose front (2.2 ahead) touches both.
  Car(EV_CAR01 + 5, 0, -17.6f, 0.5f, 0);
  // The car's front is at z -17.6 - 2.2 = -19.8, within 0.2 of the pylons' centre at -20.
  EXPECT_EQ(GetForceFromCar(Prop(33)), 1);
  EXPECT_EQ(Prop(33)->hit_car, EV_CAR01 + 5);
  EXPECT_EQ(Prop(33)->body.active, 1);
  EXPECT_EQ(GetForceFromCar(Prop(34)), 0);
  EXPECT_EQ(Prop(34)->body.active, 0);
  // The player's car pushes both.
  EventCloseImmediate(EV_CAR01 + 5);
  Car(EV_CAR01, 0, -17.6f, 0.5f, 1);
  EXPECT_EQ(GetForceFromCar(Prop(34)), 1);
  EXPECT_EQ(Prop(34)->hit_car, EV_CAR01);
  // A car out of reach pushes nothing.
  evwork_car[0].disp_matrix._41 = 3.5f;
  // The car is 2 wide, so at x 3.5 it covers 2.5 to 4.5, clear of the pylon at 0. Only its display
  // matrix was moved, so the reach has to be judged by that matrix.
  EXPECT_EQ(GetForceFromCar(Prop(33)), 0);
}

// Either outcome of the push is accepted. What must hold is that the numbers stay finite, and that
// a prop still on the road rests, blinks and closes at frame 900.
TEST_F(OsoProps, APushedPropEitherComesToRestOrLeavesTheRoadAndClosesAfterItsLifetime) {
  ASSERT_TRUE(Load(0, OsoTableBytes({PylonRecord(0, 0, -20)})));
  EventOpenOso(0);
  Frames(1);
  Car(EV_CAR01, 0, -17.6f, 0.2f, 1);
  Frames(1);
  tagOsoPhysicsWork* p = Prop(33);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->hit, 1u);
  EXPECT_EQ(p->frames, 1);
  EventCloseImmediate(EV_CAR01);  // the car goes: the prop moves alone from here
  int hidden_frames = 0, rest = -1;
  // f keeps step with the prop's own frame count, which is 1 here. The work is looked up again
  // after each frame because p points into it and must not be read once the event has closed.
  for (int f = 2; f <= 899 && Work(33); ++f) {
    Frames(1);
    if (!Work(33)) break;
    ASSERT_TRUE(Finite(p->body)) << f;
    if (rest < 0 && !p->body.active) rest = f;
    if (p->head.flags & OSO_FLAG_HIDDEN) ++hidden_frames;
  }
  if (Work(33)) {
    EXPECT_GE(rest, 0) << "a prop that stays on the road comes to rest";
    EXPECT_EQ(hidden_frames, 30) << "it blinks through its last second";
    const float y = p->body.matrix._42;
    // The body may settle in another attitude than it started in, so its height only has to be
    // near the 5.3 of a standing pylon.
    EXPECT_NEAR(y, 5.3f, 0.5f);
    Frames(1);  // frame 900: it closes itself
    EXPECT_EQ(CheckEventOpen(33), 0);
  }
}

TEST_F(OsoProps, APropAtRestWithThreePointsOnTheGroundStopsIntegrating) {
  ASSERT_TRUE(Load(0, OsoTableBytes({PylonRecord(0, 0, -20)})));
  EventOpenOso(0);
  Frames(1);
  tagOsoPhysicsWork* p = Prop(33);
  ASSERT_NE(p, nullptr);
  // The body is woken by hand, with no push, so only its own weight and the ground act on it.
  p->body.active = 1;
  int frames = 0;
  // CalcPhysics is called directly here, so the test advances the prop's frame count itself. The
  // limit of 60 ends the loop if the prop never comes to rest.
  while (p->body.active && frames < 60) {
    CalcPhysics(p);
    ++p->frames;
    ++frames;
  }
  EXPECT_EQ(p->body.active, 0);
  EXPECT_LT(frames, 60);
  const _D3DMATRIX still = p->body.matrix;
  // From here the event runs the real physics task. An inactive body must keep its matrix bit for
  // bit, hence the memcmp.
  ChangeCtrlFunc(33, ExecPhysics);
  Frames(20);
  EXPECT_EQ(std::memcmp(&still, &p->body.matrix, sizeof still), 0);
  // Two points on the ground and a small spin keep it moving.
  RIGID_BODY b{};
  b.active = 1;
  // The mask has one bit for each point on the ground, out of 5 points. 0x3 sets two, which is too
  // few even for a body with no speed or spin.
  DecreaseForce(&b, 0x3, 5);
  EXPECT_EQ(b.active, 1);
  b.ang_vel = {0.6f, 0, 0};
  DecreaseForce(&b, 0xF, 5);
  EXPECT_EQ(b.active, 1) << "too much spin";
  b.ang_vel = {0.5f, 0, 0};
  b.vel = {1, 2, 3};
  // 0x1E sets four bits and leaves out the first, so the number of points counts and not which
  // they are. A spin of 0.5 is still slow enough where 0.6 was not, and coming to rest clears the
  // velocity.
  DecreaseForce(&b, 0x1E, 5);
  EXPECT_EQ(b.active, 0);
  EXPECT_EQ(b.vel.y, 0.0f);
}

TEST_F(OsoProps, APropOffTheRoadClosesAtItsNextStep) {
  ASSERT_TRUE(Load(0, OsoTableBytes({PylonRecord(0, 0, -20)})));
  EventOpenOso(0);
  Frames(1);
  tagOsoPhysicsWork* p = Prop(33);
  ASSERT_NE(p, nullptr);
  p->body.matrix._41 = 50.0f;  // beside the road: no ground below
  p->body.active = 1;
  ChangeCtrlFunc(33, ExecPhysics);
  Frames(1);
  // Finding no ground moves the frame count straight to 900, the end of the lifetime, and the
  // following frame closes the event.
  EXPECT_EQ(p->frames, 900);
  Frames(1);
  EXPECT_EQ(CheckEventOpen(33), 0);
  FACE_WORK f;
  const _D3DVECTOR3 off{50, 10, -20}, on{0, 10, -20};
  // The lookup answers 0 where no road lies below the point and 1 where it does. From height 10 it
  // finds the road at 5, and the push position lies 0.01 under that.
  EXPECT_EQ(GetYposNormal(&off, &f), 0);
  ASSERT_EQ(GetYposNormal(&on, &f), 1);
  EXPECT_NEAR(f.normal.y, 1.0f, 1e-5f);
  EXPECT_NEAR(f.test_pos.y, 5.0f, 1e-4f);
  EXPECT_NEAR(f.push_pos.y, 4.99f, 1e-4f);
}

}  // namespace
