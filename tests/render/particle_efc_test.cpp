// The particle-effect task's emitters and particles: the tyre smoke of the player's car and of
// the other cars, the per-tyre records, sparks, water spray, backfire, roadside puffs and the
// celebration particles, each with the car record, tyre work and camera set by the test and the
// system library's rand() seeded; and the emitters the task runs in each mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "car/car.h"
#include "car/car_work.h"
#include "core/event.h"
#include "core/mode.h"
#include "core/testing.h"
#include "course/course.h"
#include "course/testing.h"
#include "race/race.h"
#include "render/dx_light.h"
#include "render/dx_matrix.h"
#include "render/particle.h"
#include "render/sysD3DDevice8.h"
#include "sound/sound.h"
#include "tests/render/particle_fixture.h"
#include "testsupport/game_reset.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Fixture: the particle scene with every source of the task set up, the car standing at the
// origin with an identity display matrix, a white sun, the camera looking at the origin.
// ---------------------------------------------------------------------------------------------

class ParticleEfc : public ParticleScene {
 protected:
  // The order matters: the game is reset before the mode is entered, the car record is copied
  // before its fields are cleared, and the stage and camera are set before the sources. A fixed
  // random seed makes spreads and lives the same on every run.
  void SetUp() override {
    ParticleScene::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    testsupport::ResetGameForTest();
    before_ = GetCurrentMode();
    EnterMode(MODE_GAME);
    std::srand(1);
    tagEVWORK_CAR& car = host_.Car();
    // Kept before the fields below are overwritten, so TearDown can put the whole record back.
    kept_car_ = car;
    mxGetUnitMatrix(&car.disp_matrix);
    mxGetUnitMatrix(&car.vibrate_matrix);
    for (float& m : car.move) m = 0;
    for (float& p : car.pos) p = 0;
    car.kind = 0;
    car.crash_flags = 0;
    car.branch_flags = 0;
    car.place = OnRoadPlace{};
    car.old_place = OnRoadPlace{};
    car.wall_contact = 0;
    car.speed = 0;
    car.light_rate = 1.0f;
    std::memset(static_cast<void*>(&car.coli_box), 0, sizeof car.coli_box);
    std::memset(car_info, 0, sizeof car_info);
    for (int env = 1; env <= 2; ++env) {
      SetLightDiffuseColor(env, 0, 0, 1, 1, 1);
      SetAmbientColorU(env, 0, 0, 0);
    }
    // Stage 0 is unique stage 1, which has no effects of its own.
    static const int32_t kUnique[1] = {1};
    // The table maps a stage index to its unique stage; with one entry, index 0 gives 1.
    SetStageUniqueForTest(kUnique, 1);
    evwork_car[0].place.stage = 0;
    host_.PlaceCamera({0, 6, 12}, {0, 0, 0}, 50);
    ParticleEfc_Init(nullptr);
    // The first update fills the free lists of the sources that have one.
    nlParticleCtrl();
    // Each tyre starts level, standing and gripping, so only the tyre a test changes can emit.
    for (int i = 0; i < 4; ++i) Level(&host_.Tyre(i));
  }
  void TearDown() override {
    // After a skip the kept car and mode were never filled in and must not be written back.
    if (!IsSkipped()) {
      particle_efcSparkDest();
      host_.Car() = kept_car_;
      EnterMode(before_);
      SetStageUniqueForTest(nullptr, 0);
      testsupport::ResetGameForTest();
    }
    ParticleScene::TearDown();
  }
  // Both the mode being left and the one being entered get empty callbacks for the switch, so the
  // mode changes without running either one's real code. The former entries are put back
  // afterwards. Asking for the current mode does nothing.
  static void EnterMode(MainMode mode) {
    if (GetCurrentMode() == mode) return;
    const MainMode from = GetCurrentMode();
    const MODE_TBL a = SetModeTableForTest(from, MODE_TBL{nullptr, nullptr, nullptr, "TEST"});
    const MODE_TBL b = SetModeTableForTest(mode, MODE_TBL{nullptr, nullptr, nullptr, "TEST"});
    RequestMode(mode);
    ModeControl();
    SetModeTableForTest(from, a);
    SetModeTableForTest(mode, b);
  }
  // A tyre record on level ground at the origin, standing, gripping.
  static void Level(tagCarTireInfo* t) {
    // Clearing first also resets the scrape bits, slip and distance, which would otherwise carry
    // over from an earlier case.
    std::memset(t, 0, sizeof *t);
    t->normal[1] = 1.0f;
    t->fwd[2] = 1.0f;
    t->circle_rate = 1.0f;
    t->smoke_color = tire_kemu_color_tbl[0];
  }
  // The tyre moved from `from` to `to` this frame on ground of `kind`.
  static void Move(tagCarTireInfo* t, const float* from, const float* to, uint32_t kind) {
    for (int k = 0; k < 3; ++k) {
      t->old_pos[k] = from[k];
      t->pos[k] = to[k];
    }
    // The distance is derived here because the emitters read it as a field of its own; changing
    // the positions without it would leave the record inconsistent.
    t->dist = std::sqrt((to[0] - from[0]) * (to[0] - from[0]) + (to[1] - from[1]) * (to[1] - from[1]) +
                        (to[2] - from[2]) * (to[2] - from[2]));
    t->kind = kind;
  }
  // Sliding hard: the drive test passes.
  static void Slide(tagCarTireInfo* t) {
    // Full slip with half the grip lies well inside the limits that judge_kemu_drive is tested for
    // below.
    t->slip_ratio = 1.0f;
    t->circle_rate = 0.5f;
  }
  // The live records of a source, in record order.
  template <typename P>
  static std::vector<P*> Live(int n) {
    // The buffer is walked by the source's stride in bytes, so P has to be the record type that
    // source was set up with.
    std::vector<P*> out;
    const _NLpartsrc& s = nl_part_src[n];
    for (int32_t i = 0; i < s.num; ++i) {
      P* p = reinterpret_cast<P*>(static_cast<uint8_t*>(s.buff) + size_t(i) * size_t(s.stride));
      // A null callback marks a free or dead record; the draw flag alone does not tell, since a
      // live particle may be hidden.
      if (p->func) out.push_back(p);
    }
    return out;
  }
  // Makes the frame counter odd or even.
  static void FrameParity(bool odd) {
    // One wait is enough, as the next frame has the other parity.
    if (((GetPowerOnTimer() & 1u) != 0) != odd) WaitVSync();
  }
  // At most three waits bring the counter to a multiple of four, the frames in which water is
  // emitted.
  static void FrameMultipleOf4() {
    while (GetPowerOnTimer() % 4 != 0) WaitVSync();
  }

  MainMode before_ = MODE_ADVERTISE;
  tagEVWORK_CAR kept_car_;
};

// ---------------------------------------------------------------------------------------------
// Tyre smoke of the player's car
// ---------------------------------------------------------------------------------------------

TEST_F(ParticleEfc, ATyreCrossing1Point2UnitsEmitsThreePuffsAThirdApartFromThePreviousPoint) {
  const float from[3] = {0, 0, 0}, to[3] = {1.2f, 0, 0};
  // Snow: every frame's distance test, no drive test needed.
  Move(&host_.Tyre(2), from, to, 1u << 25);
  // 1.2 / 0.35 is 3.4, cut to three puffs, and 1.2 / 3 puts them 0.4 apart: at 0, -0.4 and -0.8.
  PcTireSmokeReq();
  const std::vector<_NLpart_quad*> puffs = Live<_NLpart_quad>(PTCL_SRC_SMOKE);
  ASSERT_EQ(puffs.size(), 3u);
  // Each a third of the way apart, from the previous point away from the current one; the spread
  // is 0.01 x 1.2 / 0.35 each way.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(puffs[i]->pos[0], -0.4f * float(i), 0.12f) << i;
    EXPECT_NEAR(puffs[i]->pos[2], 0.0f, 0.12f) << i;
  }
  EXPECT_EQ(host_.Tyre(2).smoke_kind, 4u);
  // Bit 3 of the car's branch flags says it smokes, bits 4 to 6 the kind for the other cabinets.
  EXPECT_EQ(host_.Car().branch_flags & 0x78, 8 | (4 << 4));
  // A tyre that crossed less than 0.35 emits one.
  nlParticleInit();
  // Clearing the particle sources also drops the smoke source's setup, so it is set up again
  // before the second request.
  PcTireSmokeInit();
  const float near_to[3] = {0.2f, 0, 0};
  Move(&host_.Tyre(2), from, near_to, 1u << 25);
  PcTireSmokeReq();
  EXPECT_EQ(Live<_NLpart_quad>(PTCL_SRC_SMOKE).size(), 1u);
}

TEST_F(ParticleEfc, OnTheRoadOnlyOddFramesMarkTheTyreItselfEvenFramesTheOtherOfItsAxle) {
  struct Case {
    int tyre;
    bool odd;
    uint32_t marked;
  };
  const float from[3] = {0, 0, 0}, to[3] = {0, 0, -0.5f};
  // The marked bit is the tyre's own in odd frames and that of tyre ^ 1 in even ones: tyre 2 in an
  // even frame marks tyre 3, which is 1 << 3 = 8.
  for (const Case& c : {Case{0, true, 1}, Case{0, false, 2}, Case{1, true, 2}, Case{1, false, 1}, Case{2, true, 4},
                        Case{2, false, 8}, Case{3, true, 8}, Case{3, false, 4}}) {
    // All four tyres are reset, or the tyre of the previous case would go on marking.
    for (int i = 0; i < 4; ++i) Level(&host_.Tyre(i));
    Move(&host_.Tyre(c.tyre), from, to, 2);
    Slide(&host_.Tyre(c.tyre));
    // Parity is set just before the request, because the emitter reads the frame counter itself.
    FrameParity(c.odd);
    tiremark_req_flag = 0;
    PcTireSmokeReq();
    EXPECT_EQ(tiremark_req_flag, c.marked) << "tyre " << c.tyre << (c.odd ? " odd" : " even");
  }
  // Without the slide, the road does not smoke.
  for (int i = 0; i < 4; ++i) Level(&host_.Tyre(i));
  Move(&host_.Tyre(0), from, to, 2);
  tiremark_req_flag = 0;
  PcTireSmokeReq();
  EXPECT_EQ(tiremark_req_flag, 0u);
}

TEST_F(ParticleEfc, ATyreMovingAlongItsOutwardDiagonalNeverSmokes) {
  const float from[3] = {0, 0, 0}, to[3] = {-0.5f, 0, -0.5f};
  // The rule is tried on the road as well as on four other surfaces, so it does not hang on one
  // surface's own smoke test.
  for (uint32_t kind : {2u, 1u << 23, 1u << 25, 1u << 4, 1u << 3}) {
    nlParticleInit();
    PcTireSmokeInit();
    Level(&host_.Tyre(0));
    Move(&host_.Tyre(0), from, to, kind);
    Slide(&host_.Tyre(0));
    // 0.8 is above cos 45 = 0.7071, meaning the tyre moves within 45 degrees of its outward
    // diagonal.
    host_.Tyre(0).diag_cos = 0.8f;
    // An odd frame, so that on the road tyre 0 emits for itself.
    FrameParity(true);
    PcTireSmokeReq();
    EXPECT_EQ(Live<_NLpart_quad>(PTCL_SRC_SMOKE).size(), 0u) << std::hex << kind;
    // Just at the diagonal's cosine it smokes.
    host_.Tyre(0).diag_cos = 0.70710677f;
    // The sources need no clearing here: the request before left no live puff, so any found now is
    // from this call.
    PcTireSmokeReq();
    EXPECT_GT(Live<_NLpart_quad>(PTCL_SRC_SMOKE).size(), 0u) << std::hex << kind;
  }
}

TEST_F(ParticleEfc, ASmokeParticleOfLife5FadesThrough204153102And51ThenDies) {
  const float from[3] = {0, 0, 0}, to[3] = {0.1f, 0, 0};
  Move(&host_.Tyre(0), from, to, 1u << 25);
  // The kind and colour are set by hand because the inner request is called directly, without
  // PcTireSmokeReq, which normally chooses them.
  host_.Tyre(0).smoke_kind = 4;
  host_.Tyre(0).smoke_color = tire_kemu_color_tbl[0];
  PcTireSmokeReq_Sub(&host_.Tyre(0), 1.0f);
  std::vector<_NLpart_quad*> puffs = Live<_NLpart_quad>(PTCL_SRC_SMOKE);
  ASSERT_EQ(puffs.size(), 1u);
  _NLpart_quad* p = puffs[0];
  EXPECT_GE(p->work[kKemuLife0].i, 5);
  EXPECT_LE(p->work[kKemuLife0].i, 89);
  EXPECT_EQ(p->work[kKemuAlpha0].i, 255);
  // Life and starting life are set together, since the alpha is their ratio: 255 x 4 / 5 = 204,
  // then 153, 102 and 51. The drawn life is random, from 5 to 89.
  p->work[kKemuLife].i = p->work[kKemuLife0].i = 5;
  std::vector<uint32_t> alphas;
  for (int f = 0; f < 5 && p->func; ++f) {
    nlParticleCtrl();
    // The fifth update clears the callback, so only four alphas are collected.
    if (p->func) alphas.push_back(p->color[0] >> 24);
  }
  EXPECT_EQ(alphas, (std::vector<uint32_t>{204, 153, 102, 51}));
  EXPECT_EQ(p->func, nullptr);
}

TEST_F(ParticleEfc, SmokeDiesBehindTheCameraOrFarFromItsTarget) {
  const float from[3] = {0, 0, 0}, to[3] = {0.1f, 0, 0};
  Move(&host_.Tyre(0), from, to, 1u << 25);
  PcTireSmokeReq_Sub(&host_.Tyre(0), 1.0f);
  _NLpart_quad* p = Live<_NLpart_quad>(PTCL_SRC_SMOKE).at(0);
  // A long life makes sure the puff does not die of age in these two updates.
  p->work[kKemuLife].i = p->work[kKemuLife0].i = 50;
  nlParticleCtrl();
  EXPECT_NE(p->func, nullptr);
  // The eye moves to z = -12 and looks towards -z, which leaves the puff near the origin behind
  // it.
  host_.PlaceCamera({0, 6, -12}, {0, 6, -40}, 50);  // looking away
  nlParticleCtrl();
  EXPECT_EQ(p->func, nullptr);
}

TEST_F(ParticleEfc, SmokeBelowTheGroundIsPushedBackAlongTheNormal) {
  const float from[3] = {0, 0, 0}, to[3] = {0.1f, 0, 0};
  Move(&host_.Tyre(0), from, to, 1u << 25);
  PcTireSmokeReq_Sub(&host_.Tyre(0), 1.0f);
  _NLpart_quad* p = Live<_NLpart_quad>(PTCL_SRC_SMOKE).at(0);
  p->pos[1] = -1.0f;
  // Without a speed of its own, only the push out of the ground can move the puff.
  for (float& v : p->vero) v = 0;
  nlParticleCtrl();
  // Pushed up until its bottom (size x the source's size) touches the ground.
  EXPECT_NEAR(p->pos[1] - p->size * nl_part_src[PTCL_SRC_SMOKE].size_x, 0.0f, 1e-4f);
}

TEST_F(ParticleEfc, SmokeColoursFollowTheSurfaceAndTheSunAndKeepTheirAlpha) {
  struct Case {
    uint32_t kind;
    uint32_t smoke_kind;
  };
  const float from[3] = {0, 0, 0}, to[3] = {0.2f, 0, 0};
  // With a white sun and a light rate of 1 the table colours come through unscaled, so they can be
  // compared directly.
  for (const Case& c : {Case{1u << 25, 4}, Case{1u << 4, 1}, Case{1u << 3, 2}}) {
    Level(&host_.Tyre(1));
    Move(&host_.Tyre(1), from, to, c.kind);
    PcTireSmokeReq();
    EXPECT_EQ(host_.Tyre(1).smoke_kind, c.smoke_kind);
    EXPECT_EQ(host_.Tyre(1).smoke_color, tire_kemu_color_tbl[c.smoke_kind]);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(kemu_color_tbl[k], tire_kemu_color_tbl[c.smoke_kind][k]) << k;
  }
  // A sun at half strength and a dark car (light 0): b = 0.5, each channel x 0.25.
  SetLightDiffuseColor(2, 0, 0, 0.5f, 0.5f, 0.5f);
  // The dark car and the weaker sun each lower the brightness, which is why the factor falls below
  // the sun's 0.5.
  host_.Car().light_rate = 0.0f;
  Level(&host_.Tyre(1));
  Move(&host_.Tyre(1), from, to, 1u << 25);
  PcTireSmokeReq();
  // A full channel of 255 x 0.25 is 63.75, cut to 63 = 0x3F, while the alpha of 0x80 is not
  // scaled.
  EXPECT_EQ(kemu_color_tbl[0], 0x803F3F3Fu);
}

TEST_F(ParticleEfc, ACrashMotionOfASmokingKindSmokesEveryTyre) {
  // The motion kind sits from bit 2 upwards, beside the value 2 in the low bits. None of the tyres
  // has moved or slipped, so the crash alone makes them smoke.
  host_.Car().crash_flags = uint16_t(2u | (5u << 2));
  FrameParity(true);
  tiremark_req_flag = 0;
  PcTireSmokeReq();
  // 15 is the bits of all four tyres.
  EXPECT_EQ(tiremark_req_flag, 15u);
  host_.Car().crash_flags = uint16_t(2u | (3u << 2));  // a kind that does not smoke
  tiremark_req_flag = 0;
  PcTireSmokeReq();
  EXPECT_EQ(tiremark_req_flag, 0u);
}

TEST_F(ParticleEfc, TheDriveTestWeighsSlipAgainstTheGripLeft) {
  struct Case {
    float slip, circle;
    bool smokes;
  };
  // The cases lie on both sides of the limits: without slip a rate of 0.2 smokes and 0.26 does
  // not; at a rate of 0.5 a slip of 0.25 smokes only when negative; at 0.999 even full slip does
  // not.
  for (const Case& c : {Case{1.0f, 0.5f, true}, Case{0.25f, 0.5f, false}, Case{-0.25f, 0.5f, true},
                        Case{1.0f, 0.999f, false}, Case{0.0f, 0.2f, true}, Case{0.0f, 0.26f, false}}) {
    tagCarTireInfo t;
    Level(&t);
    t.slip_ratio = c.slip;
    t.circle_rate = c.circle;
    EXPECT_EQ(judge_kemu_drive(&t), c.smokes) << c.slip << " " << c.circle;
  }
}

// ---------------------------------------------------------------------------------------------
// Smoke of the other cars
// ---------------------------------------------------------------------------------------------

TEST_F(ParticleEfc, AnOtherCarsPuffOfSize1Lives31Frames) {
  // The first index is the car and the second the tyre; the inner request takes the record
  // directly, so car 1's task need not be open.
  tagCarTireInfo& t = car_tire_info[1][2];
  Level(&t);
  const float from[3] = {0, 0, 0}, to[3] = {0.1f, 0, 0};
  Move(&t, from, to, 2);
  t.smoke_color = tire_kemu_color_tbl[0];
  OcTireSmokeReq_Sub(&t, 1.0f);
  _NLpart_quad* p = Live<_NLpart_quad>(PTCL_SRC_SMOKE).at(0);
  EXPECT_GE(p->size, 0.2f);
  EXPECT_LT(p->size, 1.0f);
  // The size is drawn at random from 0.2 to 1 and the lifetime depends on it, so it is fixed
  // before counting.
  p->size = 1.0f;
  int frames = 0;
  // The limit of 100 keeps a particle that never dies from hanging the test. The update that kills
  // it is counted too.
  while (p->func && frames < 100) {
    nlParticleCtrl();
    ++frames;
  }
  EXPECT_EQ(frames, 31);
}

TEST_F(ParticleEfc, AnotherCarsSmokeKindFromItsRecordIsLimitedTo5) {
  tagEVWORK_CAR& other = evwork_car[3];
  const tagEVWORK_CAR kept = other;
  mxGetUnitMatrix(&other.disp_matrix);
  other.crash_flags = 0;
  // An empty task in the car's slot makes it count as present; the frame opens it and state 2
  // confirms that.
  host_.RunTask(EV_CAR01 + 3, {nullptr, nullptr, nullptr, nullptr, nullptr}, 0);
  host_.RunFrames(1);
  ASSERT_EQ(CheckEventOpen(EV_CAR01 + 3), 2);
  for (uint32_t carried : {7u, 6u, 3u}) {
    // This is the form in which a car's record carries its smoke: bit 3 says that it smokes and
    // bits 4 to 6 hold the kind. Kind 7 gives 0x78.
    other.branch_flags = uint8_t(8u | (carried << 4));
    for (int t = 0; t < 4; ++t) Level(&car_tire_info[3][t]);
    OcTireSmokeReq();
    // Three bits can carry 6 and 7, but the kind indexes the colour table, so both become 5.
    const uint32_t kind = carried > 5 ? 5 : carried;
    EXPECT_EQ(car_tire_info[3][2].smoke_kind, kind) << carried;
    EXPECT_EQ(car_tire_info[3][3].smoke_color, tire_kemu_color_tbl[kind]) << carried;
  }
  EventCloseImmediate(EV_CAR01 + 3);
  // The record belongs to the whole game, so it is put back once the task is closed.
  other = kept;
}

TEST_F(ParticleEfc, AnOtherCarsTyrePointsComeFromItsModelRecordsAndAnOutOfRangeKindGetsNone) {
  float points[4][3] = {};
  // One below, one just above and one far above the valid kinds; the function reports failure
  // rather than reading a record.
  for (long kind : {-1L, 24L, 99L}) EXPECT_FALSE(GetOthcarTyrePoints(kind, points)) << kind;
  tagEVWORK_CAR& other = evwork_car[5];
  const tagEVWORK_CAR kept = other;
  mxGetUnitMatrix(&other.disp_matrix);
  // Far outside the model table: the tyre must keep its place, with no distance covered, as if
  // gripping the road.
  other.kind = 120;
  host_.RunTask(EV_CAR01 + 5, {nullptr, nullptr, nullptr, nullptr, nullptr}, 0);
  host_.RunFrames(1);
  tagCarTireInfo& t = car_tire_info[5][0];
  Level(&t);
  // A position that no update would produce by chance; it also serves as the previous position for
  // the distance below.
  t.pos[0] = 3.0f;
  MakeOccarParam();
  EXPECT_EQ(t.pos[0], 3.0f);
  EXPECT_EQ(t.dist, 0.0f);
  EXPECT_EQ(t.kind, 2u);
  EXPECT_EQ(t.circle_rate, 1.0f);
  // A traffic kind with its model records: the level-0 wheel places through the display matrix.
  const CarModelOthcarBodyCmnLv1* body = GetOthcarBodyRecord(12);
  ASSERT_NE(body, nullptr);
  other.kind = 12;
  // A shift along x shows that the wheel places pass through the display matrix.
  other.disp_matrix._41 = 5.0f;
  MakeOccarParam();
  ASSERT_TRUE(GetOthcarTyrePoints(12, points));
  for (int w = 0; w < 4; ++w) {
    EXPECT_FLOAT_EQ(car_tire_info[5][w].pos[0], body->wheel[w].pos[0] + 5.0f) << w;
    EXPECT_FLOAT_EQ(car_tire_info[5][w].pos[2], body->wheel[w].pos[2]) << w;
  }
  // The way from the kept position (3, 0, 0) to the wheel's new place, 5 further along x than in
  // the model.
  const float d[3] = {body->wheel[0].pos[0] + 5.0f - 3.0f, body->wheel[0].pos[1], body->wheel[0].pos[2]};
  EXPECT_NEAR(t.dist, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1e-4f);
  EventCloseImmediate(EV_CAR01 + 5);
  other = kept;
}

// ---------------------------------------------------------------------------------------------
// The player's tyre records
// ---------------------------------------------------------------------------------------------

TEST_F(ParticleEfc, ThePlayersTyreRecordsComeFromTheCarAndItsTyreWork) {
  tagEVWORK_CAR& car = host_.Car();
  host_.RunTask(EV_CAR01, {nullptr, nullptr, nullptr, nullptr, nullptr}, 0);
  host_.RunFrames(1);
  tagCAR_WORK kept = car_work;
  for (int i = 0; i < 4; ++i) {
    // The update reaches the tyre work through these pointers, so each one is directed at its own
    // record.
    car_work.tyre[i] = &car_work.tyres[i];
    car_work.tyres[i].ground_y = 0.25f;
    car_work.tyres[i].slip_ratio = 0.1f * float(i);
    car_work.tyres[i].circle_rate = 0.9f;
    car_work.tyres[i].normal = {0, 1, 0};
    // Odd tyres are on the right and tyres 0 and 1 in front, the car facing -z.
    car.wheel_pos[i][0] = i & 1 ? 0.8f : -0.8f;
    car.wheel_pos[i][1] = 0.3f;
    car.wheel_pos[i][2] = i < 2 ? -1.3f : 1.3f;
    // A different bit for each tyre shows mixed-up indices: tyre 3 gets 2 << 3 = 16.
    car.wheel_kind[i] = 2u << i;
  }
  // Tyre 1 then lies at 10 + 0.8 along x. Its height comes from the ground, 0.25, while the
  // wheel's own 0.3 goes to wheel_y.
  car.disp_matrix._41 = 10.0f;
  car.accel = 255;
  car.rpm = 7000;
  car.shift_state = 1;
  car.slip_yaw = 0;
  car.overrev_sound = 0;
  car_work.coli_state = 1u << 30;  // tyre 1 scrapes
  MakePlcarParam();
  const tagCarTireInfo& t1 = host_.Tyre(1);
  EXPECT_FLOAT_EQ(t1.pos[0], 10.8f);
  EXPECT_FLOAT_EQ(t1.pos[1], 0.25f);
  EXPECT_FLOAT_EQ(t1.wheel_y, 0.3f);
  EXPECT_FLOAT_EQ(t1.slip_ratio, 0.1f);
  EXPECT_NE(t1.scrape, 0u);
  EXPECT_EQ(host_.Tyre(0).scrape, 0u);
  EXPECT_EQ(host_.Tyre(3).kind, 16u);
  EXPECT_EQ(car_info[0].accel, 255);
  EXPECT_EQ(car_info[0].rpm, 7000);
  // Straight ahead: the front tyres' diagonals lie 45 degrees off the travel, the rear ones behind.
  EXPECT_NEAR(host_.Tyre(0).diag_cos, 0.70710677f, 1e-5f);
  EXPECT_NEAR(host_.Tyre(3).diag_cos, -0.70710677f, 1e-5f);
  // The next frame: the last position becomes the old one and the way between them the distance.
  car.disp_matrix._41 = 10.5f;
  car.accel = 0;
  // This second call shifts the stored values: positions become old positions and the accelerator
  // of 255 becomes old_accel before the new 0 is taken.
  MakePlcarParam();
  EXPECT_FLOAT_EQ(t1.old_pos[0], 10.8f);
  EXPECT_NEAR(t1.dist, 0.5f, 1e-5f);
  EXPECT_EQ(car_info[0].old_accel, 255);
  // Over-revving: the rear tyres lose grip.
  car.overrev_sound = 30;
  MakePlcarParam();
  // 30 / 60.2 is 0.498, leaving a circle rate of about 0.402; the slip is then raised to the rest,
  // about 0.598.
  EXPECT_NEAR(host_.Tyre(2).circle_rate, 0.9f - 30.0f / 60.2f, 1e-5f);
  EXPECT_NEAR(host_.Tyre(3).slip_ratio, 1.0f - host_.Tyre(3).circle_rate, 1e-6f);
  // The pointers set above go back with the rest of the tyre work.
  car_work = kept;
  EventCloseImmediate(EV_CAR01);
}

// ---------------------------------------------------------------------------------------------
// Sparks
// ---------------------------------------------------------------------------------------------

TEST_F(ParticleEfc, AScrapingTyreThrowsThirtySparksAFrameForFifteenFramesWithoutAFlashOutsideView2) {
  tagEVWORK_CAR& car = host_.Car();
  // The scrape bit of the tyre and this wall contact are set together, as for a car rubbing along
  // a wall.
  car.wall_contact = 0x20;
  tagCarTireInfo& t = host_.Tyre(1);
  const float from[3] = {0, 0, 0}, to[3] = {0, 0, -0.3f};
  Move(&t, from, to, 2);
  t.scrape = 1u << 30;
  std::vector<int> births;
  // Births are counted between the request and the update, so particles dying in the same frame do
  // not hide new ones.
  auto frame = [&births]() {
    const size_t before = Live<_NLpart_rect>(PTCL_SRC_SPARK).size();
    PtclSparkReq();
    births.push_back(int(Live<_NLpart_rect>(PTCL_SRC_SPARK).size() - before));
    nlParticleCtrl();
  };
  // Neither view starts the flash, whose handle stays at -1, though sparks are thrown in both.
  for (int view : {0, 3}) {
    evwork_camera.view_no = int8_t(view);
    frame();
    EXPECT_EQ(spark_sprani[1], -1) << view;
  }
  // Each scraping frame sets the counter to 15 again and uses one, so 14 are left after the
  // second.
  EXPECT_EQ(spark_counter[1], 14);
  t.scrape = 0;
  for (int f = 0; f < 16; ++f) frame();
  EXPECT_EQ(spark_counter[1], 0);
  std::vector<int> expected(18, 0);
  // Two scraping frames and the 14 left on the counter make 16 frames with sparks; the last two of
  // the 18 have none.
  for (size_t f = 0; f < 16; ++f) expected[f] = 30;
  EXPECT_EQ(births, expected);
  for (_NLpart_rect* p : Live<_NLpart_rect>(PTCL_SRC_SPARK)) {
    ASSERT_GE(p->work[kSparkLife].i, 1);
    ASSERT_LE(p->work[kSparkLife].i, 60);
  }
  // A tyre that has not moved throws none, though its counter runs.
  t.scrape = 1u << 30;
  const float still[3] = {0, 0, -0.3f};
  Move(&t, still, still, 2);
  births.clear();
  frame();
  EXPECT_EQ(births, std::vector<int>{0});
  EXPECT_EQ(spark_counter[1], 14);
}

TEST_F(ParticleEfc, ADriverChangeHitRequestsSparksOfOneAxle) {
  struct Case {
    uint32_t flags;
    int tyres[4];
  };
  const float from[3] = {0, 0, 0}, to[3] = {0, 0, -0.3f};
  // The flags are read in pairs: 1 with 4 is tyre 0, 1 with 8 is tyre 1, 4 with 8 is both rear
  // tyres, and 1 alone selects none.
  for (const Case& c : {Case{1 | 4, {1, 0, 0, 0}}, Case{1 | 8, {0, 1, 0, 0}}, Case{4 | 8, {0, 0, 1, 1}},
                        Case{1, {0, 0, 0, 0}}}) {
    for (int i = 0; i < 4; ++i) {
      Move(&host_.Tyre(i), from, to, 2);
      // The counters still run from the case before and would look like a new request.
      spark_counter[i] = 0;
    }
    ParticleEfc_setHitSpark(c.flags);
    PtclSparkReq();
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(spark_counter[i], c.tyres[i] ? 14 : 0) << c.flags << " tyre " << i;
      // The request is used up by one call, so a single hit does not restart the counter in every
      // frame.
      EXPECT_EQ(spark_drvchghit[i], 0);
    }
  }
}

TEST_F(ParticleEfc, SparksBounceOffTheGroundAndFallUnderGravity) {
  _NLpartsrc& s = nl_part_src[PTCL_SRC_SPARK];
  _NLpart_rect* p = static_cast<_NLpart_rect*>(nlParticleGetWork(PTCL_SRC_SPARK));
  ASSERT_NE(p, nullptr);
  // The birth callback takes its tyre from the source's user data, so that is set before it runs.
  nlParticleSetUserData(PTCL_SRC_SPARK, &host_.Tyre(0));
  efptl_init_spark(p, &s);
  p->work[kSparkLife].i = 20;
  p->pos[1] = 0.01f;
  // The step from 0.01 by -0.05 ends below the ground: the speed turns to +0.05 without loss and
  // gravity is then taken off. The second step is above the ground and only gravity acts.
  p->vero[1] = -0.05f;
  efptl_ctrl_spark(p, &s);
  EXPECT_NEAR(p->vero[1], 0.05f - ptcl_gravity, 1e-6f);
  efptl_ctrl_spark(p, &s);
  EXPECT_NEAR(p->vero[1], 0.05f - 2 * ptcl_gravity, 1e-6f);
}

TEST_F(ParticleEfc, AGrassBladeNearTheCarAndAboveTheGroundLivesOnAndGravelCountsItsLifeDown) {
  _NLpartsrc& s = nl_part_src[PTCL_SRC_GRASS];
  _NLpart_rect* p = static_cast<_NLpart_rect*>(nlParticleGetWork(PTCL_SRC_GRASS));
  ASSERT_NE(p, nullptr);
  nlParticleSetUserData(PTCL_SRC_GRASS, &host_.Tyre(0));
  efptl_init_grass(p, &s);
  EXPECT_GE(p->work[kDebrisLife].i, 90);
  EXPECT_LT(p->work[kDebrisLife].i, 120);
  // Below the car's height a blade is thrown up again each frame: it hovers, its life untouched.
  const int32_t life0 = p->work[kDebrisLife].i;
  host_.Car().pos[1] = 1.0f;
  p->pos[1] = 0.5f;
  // 500 steps are far more than the longest life of 119, so a blade that counted its life down
  // would have died.
  for (int f = 0; f < 500 && p->func; ++f) efptl_ctrl_grass(p, &s);
  ASSERT_NE(p->func, nullptr);
  EXPECT_GT(p->pos[1], 0.0f);
  EXPECT_EQ(p->work[kDebrisLife].i, life0);
  // Too far to the side of the car, which stands at x = 0, the blade dies at the next step
  // whatever life it has left.
  p->pos[0] = 10.5f;
  efptl_ctrl_grass(p, &s);
  EXPECT_EQ(p->func, nullptr);

  // The car is put back on the ground so its height does not affect the gravel.
  host_.Car().pos[1] = 0.0f;
  _NLpartsrc& g = nl_part_src[PTCL_SRC_GRAVEL];
  _NLpart_rect* q = static_cast<_NLpart_rect*>(nlParticleGetWork(PTCL_SRC_GRAVEL));
  ASSERT_NE(q, nullptr);
  nlParticleSetUserData(PTCL_SRC_GRAVEL, &host_.Tyre(0));
  efptl_init_gravel(q, &g);
  const int32_t life = q->work[kDebrisLife].i;
  EXPECT_GE(life, 90);
  EXPECT_LT(life, 120);
  // One cell of the 4 x 4 atlas, mirrored.
  EXPECT_FLOAT_EQ(q->tu0 - q->tu1, 0.25f);
  EXPECT_FLOAT_EQ(q->tv0 - q->tv1, 0.25f);
  q->pos[1] = 0.5f;
  int frames = 0;
  // Gravel loses one life a step and its callback is cleared on the last one, so the number of
  // steps equals the life drawn.
  while (q->func && frames < 500) {
    efptl_ctrl_gravel(q, &g);
    ++frames;
  }
  EXPECT_EQ(frames, life);
}

// ---------------------------------------------------------------------------------------------
// Water spray
// ---------------------------------------------------------------------------------------------

TEST_F(ParticleEfc, WaterSprayComesEveryFourthFrameAndForThreeEmittingFramesAfterTheWater) {
  tagCarTireInfo& t = host_.Tyre(3);
  // This lines frame 0 of the loop up with an emitting frame; otherwise all the expected frames
  // would shift.
  FrameMultipleOf4();
  std::vector<int> births;
  float z = 0;
  for (int f = 0; f < 28; ++f) {
    // The tyre keeps moving 0.4 a frame, also on the road, so the end of the spray comes from
    // leaving the water and not from standing still.
    const float from[3] = {0.8f, 0, z}, to[3] = {0.8f, 0, z - 0.4f};
    z -= 0.4f;
    Move(&t, from, to, f < 8 ? 0x80u : 2u);  // in the water for 8 frames
    const size_t before = Live<_NLpart_quad>(PTCL_SRC_WATER).size();
    PtclWaterReq();
    births.push_back(int(Live<_NLpart_quad>(PTCL_SRC_WATER).size() - before));
    WaitVSync();
  }
  std::vector<int> expected(28, 0);
  // Frames 0 and 4 are in the water; 8, 12 and 16 are the three emitting frames after it, and 20
  // and 24 give nothing. Each birth is five puffs.
  for (int f : {0, 4, 8, 12, 16}) expected[size_t(f)] = 5;
  EXPECT_EQ(births, expected);
}

// ---------------------------------------------------------------------------------------------
// Backfire
// ---------------------------------------------------------------------------------------------

class Backfire : public ParticleEfc {
 protected:
  void SetUp() override {
    ParticleEfc::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The car's spec is a flat array with the variants of one parameter side by side, so parameter
    // 75 starts at kCarSpecVariants * 75.
    spec_.assign(size_t(kCarSpecParams) * kCarSpecVariants, CarSpecValue());
    // 890.118 radians a second is 8500 turns a minute; less 1000 that gives the 7500 which the
    // cases below test from both sides.
    spec_[size_t(kCarSpecVariants) * 75].f = 890.118f;
    host_.Car().spec = spec_.data();
    // The backfire's sound request is queued, so a sound task is opened and the records cleared
    // before a test counts codes.
    host_.RunTask(EV_SOUND, {nullptr, nullptr, nullptr, nullptr, nullptr}, 0);
    host_.RunFrames(1);
    sound::ClearRecords();
  }
  // The queue is emptied before its task closes. The base TearDown then puts the kept car back,
  // which also removes the pointer to spec_ before that vector is destroyed.
  void TearDown() override {
    if (!IsSkipped()) {
      while (sound::SndQueueLength() > 0) FlushSndQueue();
      EventCloseImmediate(EV_SOUND);
    }
    ParticleEfc::TearDown();
  }
  static int Sounds() {
    int n = 0;
    for (uint32_t c : sound::QueuedCodes()) n += c == 0x10064u;
    return n;
  }
  std::vector<CarSpecValue> spec_;
};

TEST_F(Backfire, OnlyAFullThrottleUpShiftAboveTheRevLimitLessThousandFires) {
  struct Case {
    int kind;
    uint8_t shift;
    int32_t old_accel;
    int32_t rpm;
    bool fires;
  };
  // Each failing case breaks one condition: revs of exactly 7500, a shift state other than 1, an
  // accelerator one below full, or a car kind outside 0 to 9.
  for (const Case& c : {Case{0, 1, 255, 7501, true}, Case{0, 1, 255, 7500, false}, Case{0, 2, 255, 7501, false},
                        Case{0, 0, 255, 9000, false}, Case{0, 1, 254, 9000, false}, Case{9, 1, 255, 7501, true},
                        Case{10, 1, 255, 9000, false}, Case{23, 1, 255, 9000, false}, Case{-1, 1, 255, 9000, false}}) {
    // Everything is cleared and set up again, so flames and sounds of the previous case are not
    // counted.
    nlParticleInit();
    ParticleEfc_Init(nullptr);
    while (sound::SndQueueLength() > 0) FlushSndQueue();
    sound::ClearRecords();
    host_.Car().kind = int8_t(c.kind);
    car_info[0].shift_state = c.shift;
    car_info[0].old_accel = c.old_accel;
    car_info[0].rpm = c.rpm;
    PtclBackfireReq();
    const size_t flames = Live<_NLpart_quad>(PTCL_SRC_BACKFIRE).size();
    EXPECT_EQ(flames, c.fires ? 8u : 0u) << "kind " << c.kind << " shift " << int(c.shift) << " accel " << c.old_accel
                                         << " rpm " << c.rpm;
    EXPECT_EQ(Sounds(), c.fires ? 1 : 0) << c.kind;
  }
}

TEST_F(Backfire, FlamesShowInTheirLastEightFramesAtTheExhaustsMirroredOnTheirOwnSide) {
  host_.Car().kind = 5;
  host_.Car().disp_matrix._41 = 2.0f;
  // Both accelerator values are full, the revs are above the limit and the shift state is 1, so
  // the request fires.
  car_info[0] = {{0, 0, 0}, 255, 255, 9000, 1};
  PtclBackfireReq();
  std::vector<_NLpart_quad*> flames = Live<_NLpart_quad>(PTCL_SRC_BACKFIRE);
  ASSERT_EQ(flames.size(), 8u);
  for (int f = 0; f < 20; ++f) {
    nlParticleCtrl();
    for (_NLpart_quad* p : flames) {
      // Flames end at different times within the 20 frames, and a dead record's fields say
      // nothing.
      if (!p->func) continue;
      const int32_t life = p->work[kBackfireLife].i + 1;  // the life it was drawn with
      EXPECT_EQ((p->flag & kNLPartOn) != 0, life <= 8);
      const float* e = backfire_pos[5][p->work[kBackfireExhaust].i];
      // The exhaust place is shifted by the display matrix's 2; a mirrored flame negates only the
      // place's x before that.
      EXPECT_FLOAT_EQ(p->pos[0], 2.0f + (p->work[kBackfireMirror].i ? -e[0] : e[0]));
      EXPECT_FLOAT_EQ(p->pos[2], e[2]);
      // The texture column follows the life, moving from 8/8 down to 1/8 over the eight visible
      // frames.
      EXPECT_FLOAT_EQ(p->tu0, float(life) / 8.0f);
    }
  }
  EXPECT_EQ(Live<_NLpart_quad>(PTCL_SRC_BACKFIRE).size(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Roadside puffs
// ---------------------------------------------------------------------------------------------

TEST_F(ParticleEfc, ARoadsidePuffFartherThanAtItsBirthIsHidden) {
  _NLpartsrc& s = nl_part_src[PTCL_SRC_MISC];
  _NLpart_quad* p = static_cast<_NLpart_quad*>(nlParticleGetWork(PTCL_SRC_MISC));
  ASSERT_NE(p, nullptr);
  // The position is set before the birth callback, because that stores the distance to the eye as
  // the reference for the later fading.
  p->pos[0] = 0;
  p->pos[1] = 0;
  p->pos[2] = -60.0f;  // 72 from the eye, ahead
  efptl_init_misc(p, &s);
  EXPECT_EQ(p->work[kMiscLife].i, p->work[kMiscLife0].i);
  EXPECT_GE(p->work[kMiscLife0].i, 6000);
  // From the eye at (0, 6, 12) the puff is 6 below and 72 ahead.
  EXPECT_NEAR(p->work[kMiscDist0].f, std::sqrt(36.0f + 72.0f * 72.0f), 1e-3f);
  EXPECT_EQ(p->color[0] & 0xFFFFFFu, 0xC0C0C0u);
  // Nearer than at its birth: it shows, at most 0.2.
  p->pos[2] = -50.0f;
  efptl_ctrl_misc(p, &s);
  EXPECT_EQ(p->color[0] >> 24, uint32_t(0.2f * 255.0f));
  // Farther: the factor would be negative; the puff is hidden, not wrapped round into the byte.
  p->pos[2] = -90.0f;
  efptl_ctrl_misc(p, &s);
  ASSERT_NE(p->func, nullptr);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(p->color[c] >> 24, 0u) << c;
}

TEST_F(ParticleEfc, RoadsidePuffsOnlyOnUniqueStage7AndAStageOutsideTheTableIsNoStage) {
  const int32_t unique[3] = {7, 12, 45};
  // Stage index 2 leads to unique stage 45, which is outside the table of stages and is reported
  // as -1.
  SetStageUniqueForTest(unique, 3);
  evwork_car[0].place.stage = 0;
  EXPECT_EQ(PtclUniqueStage(), 7);
  evwork_car[0].place.stage = 2;
  EXPECT_EQ(PtclUniqueStage(), -1);
  // Without a course loaded the puffs have no cross-section: nothing is emitted.
  evwork_car[0].place.stage = 0;
  evwork_car[0].place.cslen = 40;
  PtclMiscReq();
  EXPECT_EQ(Live<_NLpart_quad>(PTCL_SRC_MISC).size(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Celebration particles
// ---------------------------------------------------------------------------------------------

TEST_F(ParticleEfc, AConfettiBornAtIndex29ShowsIndex5ThenCyclesItsOwnGroup) {
  // The third draw of the birth decides the index: find a seed that gives 29.
  unsigned seed = 1;
  // The search repeats the birth's own draws: two are thrown away and the third is scaled to 0 to
  // 35.
  for (;; ++seed) {
    std::srand(seed);
    std::rand();
    std::rand();
    if (int(double(std::rand()) / 2147483648.0 * 36.0) == 29) break;
  }
  // The same seed again, so the birth callback makes exactly the draws found above.
  std::srand(seed);
  _NLpartsrc& s = nl_part_src[PTCL_SRC_CONFETTI];
  _NLpart_texchg* p = static_cast<_NLpart_texchg*>(nlParticleGetWork(PTCL_SRC_CONFETTI));
  ASSERT_NE(p, nullptr);
  efptl_init_confetti(p, &s);
  EXPECT_GE(p->life, 130);
  EXPECT_GE(p->step, 4);
  std::vector<int> shown = {p->tex_idx};
  // One frame a texture, so every update shows the next index.
  p->step = 1;
  p->pos[1] = 10.0f;  // above the car
  for (int f = 0; f < 7; ++f) {
    efptl_ctrl_confetti(p, &s);
    shown.push_back(p->tex_idx);
  }
  // 29 is cut to 29 % 6 = 5, and the index then runs round within the group 0 to 5.
  EXPECT_EQ(shown, (std::vector<int>{5, 0, 1, 2, 3, 4, 5, 0}));
  // Index 11 of the second group wraps to 6.
  p->tex_idx = 11;
  efptl_ctrl_confetti(p, &s);
  EXPECT_EQ(p->tex_idx, 6);
}

TEST_F(ParticleEfc, FlowersAndGoldLeafStepThroughSixTexturesAndDieBelowTheCar) {
  _NLpartsrc& s = nl_part_src[PTCL_SRC_FLOWER];
  _NLpart_texchg* p = static_cast<_NLpart_texchg*>(nlParticleGetWork(PTCL_SRC_FLOWER));
  efptl_init_flower(p, &s);
  p->pos[1] = 5.0f;
  p->life = 12;
  p->step = 2;
  std::vector<int> shown;
  for (int f = 0; f < 8; ++f) {
    efptl_ctrl_flower(p, &s);
    shown.push_back(p->tex_idx);
  }
  // A step of 2 keeps each texture for two frames, so a life of 12 is enough for six textures.
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4}));
  // The car's height from car_info is raised above the flower, which ends it before its life is
  // used up.
  car_info[0].pos[1] = 6.0f;
  efptl_ctrl_flower(p, &s);
  EXPECT_EQ(p->func, nullptr);

  _NLpart_texchg g = {};
  efptl_init_goldleaf(&g, &s);
  EXPECT_GE(g.step, 1);
  EXPECT_LE(g.step, 2);
  // A step of 4 added modulo 6 to index 0 gives 4, 2, 0 and 4 again.
  g.step = 4;
  g.life = 100;
  g.pos[1] = 10.0f;
  std::vector<int> leaf;
  for (int f = 0; f < 4; ++f) {
    efptl_ctrl_goldleaf(&g, &s);
    leaf.push_back(g.tex_idx);
  }
  EXPECT_EQ(leaf, (std::vector<int>{4, 2, 0, 4}));
}

TEST_F(ParticleEfc, FlowersFallOnStage27InTheGoalAndTheirTableIsClearedElsewhere) {
  const int32_t unique[1] = {27};
  SetStageUniqueForTest(unique, 1);
  evwork_car[0].place.stage = 0;
  // The flower textures come from this model set, so it is loaded before the goal's request looks
  // them up.
  ASSERT_TRUE(host_.LoadModelSet(testsupport::kFlowerSet, testsupport::CelebrationModelSet(testsupport::kFlowerSet)));
  PtclFlowerReq();  // not the goal
  EXPECT_EQ(Live<_NLpart_texchg>(PTCL_SRC_FLOWER).size(), 0u);
  EnterMode(MODE_GOAL);
  PtclFlowerReq();
  EXPECT_EQ(Live<_NLpart_texchg>(PTCL_SRC_FLOWER).size(), 12u);
  for (int i = 0; i < 6; ++i) EXPECT_NE(flower_texadr_tbl[i], nullptr) << i;
  EXPECT_EQ(nl_part_src[PTCL_SRC_FLOWER].tex_tbl, flower_texadr_tbl);
  // In front of the camera, 3.5 along its view.
  for (_NLpart_texchg* p : Live<_NLpart_texchg>(PTCL_SRC_FLOWER)) {
    // The product with the view direction (0, -6, -12) from the eye; a positive value means in
    // front of the camera.
    const float ahead = (p->pos[1] - 6) * -6.0f + (p->pos[2] - 12) * -12.0f;
    EXPECT_GT(ahead, 0.0f);
    EXPECT_LT(p->vero[1], 0.0f);
  }
  PtclConfettiReq();  // stage 26's
  EXPECT_EQ(Live<_NLpart_texchg>(PTCL_SRC_CONFETTI).size(), 0u);
  EnterMode(MODE_GAME);
  // A call outside the goal emits nothing and empties the table, so no texture pointer outlives
  // the scene it belongs to.
  PtclFlowerReq();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(flower_texadr_tbl[i], nullptr) << i;
}

// ---------------------------------------------------------------------------------------------
// The task
// ---------------------------------------------------------------------------------------------

TEST_F(ParticleEfc, TheEmittersOfEachModeInOrder) {
  struct Case {
    MainMode mode;
    bool suspended;
    std::vector<PtclEmitter> list;
  };
  const std::vector<PtclEmitter> race = {PtclSparkReq,  PtclGravelReq,   PtclGrassReq,   PtclWaterReq, PtclMiscReq,
                                         PtclBackfireReq, PcTireSmokeReq, OcTireSmokeReq, tire_mark_req};
  std::vector<PtclEmitter> goal = {PtclFlowerReq, PtclConfettiReq};
  // The goal runs the two celebration emitters ahead of the race list, and they are the only ones
  // left when the car is suspended.
  goal.insert(goal.end(), race.begin(), race.end());
  const std::vector<PtclEmitter> attract = {PcTireSmokeReq, OcTireSmokeReq, PtclSparkReq, PtclGravelReq,
                                            PtclGrassReq,   PtclWaterReq,   tire_mark_req};
  for (const Case& c : {Case{MODE_ADVERTISE, false, attract}, Case{MODE_ADVERTISE, true, {}},
                        Case{MODE_GOAL, false, goal}, Case{MODE_GOAL, true, {PtclFlowerReq, PtclConfettiReq}},
                        Case{MODE_ENDING, false, {}}, Case{MODE_GAME, false, race}, Case{MODE_GAME, true, {}},
                        Case{MODE_START, false, race}, Case{MODE_TIMEUP, false, race}}) {
    // The buffer has room for the longest list; the returned count says how much of it is filled.
    PtclEmitter out[kPtclEmittersMax];
    const int32_t n = ParticleEfcEmitters(c.mode, c.suspended, out);
    EXPECT_EQ(std::vector<PtclEmitter>(out, out + n), c.list) << GetModeName(c.mode) << " " << c.suspended;
  }
}

TEST_F(ParticleEfc, WithThePlayersCarSuspendedNoEmitterRunsButLiveParticlesKeepMoving) {
  host_.RunTask(EV_CAR01, {nullptr, nullptr, nullptr, nullptr, nullptr}, 0);
  // The car's task has to be open before it can be suspended.
  host_.RunFrames(1);
  const float from[3] = {0, 0, 0}, to[3] = {0.2f, 0, 0};
  Move(&host_.Tyre(0), from, to, 1u << 25);
  PcTireSmokeReq();
  _NLpart_quad* p = Live<_NLpart_quad>(PTCL_SRC_SMOKE).at(0);
  // A known life makes the three updates readable as 50 - 3 = 47.
  p->work[kKemuLife].i = p->work[kKemuLife0].i = 50;
  p->vero[1] = 0.05f;
  const float y0 = p->pos[1];
  EventSuspend(EV_CAR01, 1);
  ASSERT_TRUE(CheckEventSuspend(EV_CAR01));
  for (int f = 0; f < 3; ++f) {
    // The tyre moves on snow in each frame, so an emitter that still ran would add puffs.
    Move(&host_.Tyre(0), from, to, 1u << 25);
    ParticleEfc_Ctrl(nullptr);
  }
  EXPECT_EQ(Live<_NLpart_quad>(PTCL_SRC_SMOKE).size(), 1u);
  EXPECT_GT(p->pos[1], y0);
  EXPECT_EQ(p->work[kKemuLife].i, 47);
  // The suspension is lifted before the task is closed, so it does not stay on the slot.
  EventResume(EV_CAR01, 1);
  EventCloseImmediate(EV_CAR01);
}

TEST_F(ParticleEfc, TheEndingSetsUpOnlyTheSmokeAndTheGoldLeaf) {
  EnterMode(MODE_ENDING);
  // The setup looks at the current mode, so it is run again after entering the ending and replaces
  // the sources set up in SetUp.
  ParticleEfc_Init(nullptr);
  for (int n = 0; n < kNLPartSources; ++n)
    EXPECT_EQ((nl_part_src[n].flag & kNLPartOn) != 0, n == PTCL_SRC_SMOKE || n == PTCL_SRC_GOLDLEAF) << n;
  const float at[3] = {1, 2, 3};
  EndingSmokeReq(10, at, 0x80FF0000u);
  std::vector<_NLpart_quad*> puffs = Live<_NLpart_quad>(PTCL_SRC_SMOKE);
  ASSERT_EQ(puffs.size(), 10u);
  _NLpart_quad* p = puffs[0];
  EXPECT_NEAR(p->pos[0], 1.0f, 0.05f);
  EXPECT_EQ(p->color[2], 0x80FF0000u);
  // After one update the life is 3 of 4, and the alpha starts from the colour's own 0x80 = 128
  // rather than 255: 128 x 3 / 4 is about 96.
  p->work[kKemuLife].i = p->work[kKemuLife0].i = 4;
  nlParticleCtrl();
  EXPECT_EQ(p->color[0] >> 24, uint32_t(3.0f * (128.0f / 255.0f) / 4.0f * 255.0f));
  // The gold leaf falls in the ending only while the task runs.
  host_.RunFrames(1);
  ASSERT_EQ(CheckEventOpen(EV_PART_EFC), 2);
  PtclGoldleafReq();
  EXPECT_EQ(Live<_NLpart_texchg>(PTCL_SRC_GOLDLEAF).size(), 12u);
}

}  // namespace
