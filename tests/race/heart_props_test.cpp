// The slalom, soccer, bowling and bump quests over scripted frames on a straight test road: poles,
// ball and pins are physics props the test opens (their push reported in the hit word as a car's
// push reports it), gates are set in the gate table, bump targets are car events the test opens.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "car/car_coli.h"
#include "chara/chara.h"
#include "chara/rob_motion.h"
#include "core/memory.h"
#include "course/course.h"
#include "course/oso.h"
#include "heart_fixture.h"
#include "race/heart_props.h"
#include "render/dx_matrix.h"
#include "sprite/sprani.h"
#include "testsupport/car_rig.h"
#include "testsupport/coli_writer.h"
#include "testsupport/temp_dir.h"

using namespace testsupport;

namespace {

uint32_t g_info = 0;  // 0: a plain work
_D3DVECTOR3 g_pos{};

// A marker or a car (g_info 0): an open event whose work the test fills; else a physics prop of
// model-info index g_info standing at g_pos.
void ObjectInit(void*) {
  if (g_info == 0) {
    auto* m = static_cast<tagOsoWork*>(MallocNowEventWork(144, HMM_MAIN));
    if (m) std::memset(static_cast<void*>(m), 0, 144);
    return;
  }
  auto* w = static_cast<tagOsoPhysicsWork*>(MallocNowEventWork(kOsoPhysicsWorkSize, HMM_MAIN));
  if (!w) return;
  std::memset(static_cast<void*>(w), 0, kOsoPhysicsWorkSize);
  w->head.info = g_info;
  w->head.pos = g_pos;
  w->head.flags = OSO_FLAG_VISIBLE;
  OsoPhysics_InitSub(w);
  w->head.pos = {w->body.matrix._41, w->body.matrix._42, w->body.matrix._43};
}

bool Finite(const _D3DMATRIX& m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!std::isfinite(m.m[i][j])) return false;
  return true;
}

class PropQuests : public HeartRoadFixture {
 protected:
  PropQuests() : HeartRoadFixture(ObjectInit, 10) {}
  void SetUp() override {
    HeartRoadFixture::SetUp();
    InitHeartPropWorks();
    std::memset(hsd_tbl, 0, sizeof hsd_tbl);
    Car().flags = 1;
    evwork_camera = tgaEvWorkCamera{};
    mxGetUnitMatrix(&evwork_camera.view);
    evwork_camera.proj_scale = 240.0f;
    evwork_camera.near_dist = 1.0f;
    sprani_record_draws(true);
  }
  void TearDown() override {
    sprani_record_draws(false);
    InitHeartPropWorks();
    std::memset(hsd_tbl, 0, sizeof hsd_tbl);
    evwork_camera = tgaEvWorkCamera{};
    HeartRoadFixture::TearDown();
  }
  static tagOsoPhysicsWork* Prop(int32_t event, uint32_t info, float x, float z) {
    g_info = info;
    g_pos = {x, 0.0f, z};
    EventOpen(event, kTestObject);
    EventControl();
    return CheckEventOpen(event) == 2 ? static_cast<tagOsoPhysicsWork*>(GetEventWork(event)) : nullptr;
  }
  static tagOsoWork* Plain(int32_t event) {
    g_info = 0;
    EventOpen(event, kTestObject);
    EventControl();
    return CheckEventOpen(event) == 2 ? static_cast<tagOsoWork*>(GetEventWork(event)) : nullptr;
  }
  static void At(float x, float z, int cslen) {
    Car().pos[0] = x;
    Car().pos[1] = 0.0f;
    Car().pos[2] = z;
    Car().place.cslen = int16_t(cslen);
  }
  // A push by the player's car as the prop reports it in the frame of its first push.
  static void Push(tagOsoPhysicsWork* w, int32_t car = 9) {
    w->hit = 1;
    w->hit_car = car;
  }
  static void Release(tagOsoPhysicsWork* w) {
    w->hit = 0;
    w->hit_car = -1;
  }
  static int Draws(unsigned long id) {
    int n = 0;
    for (const SpraniDrawRecord& r : sprani_recorded_draws()) n += r.id == id;
    return n;
  }
};

// ---------------------------------------------------------------------------------------------
// Slalom
// ---------------------------------------------------------------------------------------------

class Slalom : public PropQuests {
 protected:
  // Gates across the road every 3 cross-sections from 110, poles at x -4 and 4 (events 33 on),
  // the gates' markers on 309 on.
  void Gates(int n) {
    for (int g = 0; g < n; ++g) {
      const float z = Mid(110 + 3 * g);
      tagOsoPhysicsWork* a = Prop(33 + 2 * g, 14, -4.0f, z);
      tagOsoPhysicsWork* b = Prop(34 + 2 * g, 22, 4.0f, z);
      ASSERT_TRUE(a && b);
      HamSlalomGate& gate = hsd_tbl[g];
      gate.pole[0] = &a->head;
      gate.pole[1] = &b->head;
      gate.pole_xz[0][0] = -4.0f, gate.pole_xz[0][1] = z;
      gate.pole_xz[1][0] = 4.0f, gate.pole_xz[1][1] = z;
      gate.width = 8.0f;
      tagOsoWork* m = Plain(309 + g);
      ASSERT_NE(m, nullptr);
      m->pos = {0.0f, 1.5f, z};
    }
    ham_slalom_pole_count = 2 * n;
  }
  // The player drives from just before gate g to just beyond it.
  void Through(int g, float x = 0.0f) {
    At(x, Mid(110 + 3 * g) + 1.0f, 110 + 3 * g);
    Frame();
    At(x, Mid(110 + 3 * g) - 1.0f, 110 + 3 * g);
    Frame();
  }
};

TEST_F(Slalom, AGateDrivenThroughPassesAndItsMarkerDropsOutOfSight) {
  Gates(3);
  At(0.0f, Mid(105), 105);
  Start(17, 100, 150, 0, 0);
  Frame();
  EXPECT_EQ(hsd_tbl[0].state, 0u);
  Through(0);
  EXPECT_EQ(slalom_work.gates_passed, 1);
  // Passed, and the marker moved: the top bit is cleared.
  EXPECT_EQ(hsd_tbl[0].state, 2u);
  EXPECT_FLOAT_EQ(static_cast<tagOsoWork*>(GetEventWork(309))->pos.y, kHamOsoHidden);
  EXPECT_EQ(disp_temp_heart_point, 56000);
  // Outside the poles nothing passes.
  Through(1, 6.0f);
  EXPECT_EQ(hsd_tbl[1].state, 0u);
  // A gate whose marker is gone keeps its top bit.
  EventCloseImmediate(311);
  Through(2);
  EXPECT_EQ(hsd_tbl[2].state, 0x80000002u);
}

TEST_F(Slalom, AHitPoleCountsOnceFallsAndClosesItsGateAsMissed) {
  Gates(2);
  At(0.0f, Mid(105), 105);
  Start(17, 100, 150, 0, 0);
  auto* pole = static_cast<tagOsoPhysicsWork*>(GetEventWork(34));
  Push(pole, 10);  // another car's push counts nothing
  Frame();
  EXPECT_EQ(slalom_work.poles_hit, 0);
  Push(pole);
  Frame();
  Release(pole);
  Frames(3);
  EXPECT_EQ(slalom_work.poles_hit, 1);
  EXPECT_EQ(pole->frames, 780);
  EXPECT_EQ(hsd_tbl[0].state, 1u);
  EXPECT_EQ(hsd_tbl[1].state, 0u);
  EXPECT_EQ(disp_temp_heart_point, -28000);
  // The missed gate cannot be passed any more.
  Through(0);
  EXPECT_EQ(slalom_work.gates_passed, 0);
}

TEST_F(Slalom, SixGatesWithTwoPolesHitScore280000) {
  Gates(8);
  At(0.0f, Mid(105), 105);
  Start(17, 100, 150, 0, 0);
  for (int g = 0; g < 6; ++g) Through(g);
  for (int ev : {46, 48}) {  // a pole each of gates 7 and 8
    auto* p = static_cast<tagOsoPhysicsWork*>(GetEventWork(ev));
    Push(p);
    Frame();
    Release(p);
  }
  EXPECT_EQ(slalom_work.gates_passed, 6);
  EXPECT_EQ(slalom_work.poles_hit, 2);
  EXPECT_EQ(disp_temp_heart_point, 280000);
}

TEST_F(Slalom, CountsStopAt127AndNoGateBeyondTheTablesTwenty) {
  Gates(2);
  ham_slalom_pole_count = 100;  // more than the table holds: gates 20 on are never looked at
  At(0.0f, Mid(105), 105);
  Start(17, 100, 150, 0, 0);
  slalom_work.gates_passed = 127;
  slalom_work.poles_hit = 127;
  Through(0);
  auto* p = static_cast<tagOsoPhysicsWork*>(GetEventWork(36));
  Push(p);
  Frame();
  EXPECT_EQ(slalom_work.gates_passed, 127);
  EXPECT_EQ(slalom_work.poles_hit, 127);
  EXPECT_EQ(disp_temp_heart_point, int32_t(63.5f * 56000.0f));
  HeartDisp();
}

TEST_F(Slalom, APassedGatesAnimationShowsOverThePlayerAndStops) {
  Gates(1);
  At(0.0f, Mid(105), 105);
  Start(17, 100, 150, 0, 0);
  Through(0);
  At(0.0f, -10.0f, 110);
  sprani_clear_recorded_draws();
  HeartDisp();
  ASSERT_EQ(Draws(0x2C0004), 1);
  SpraniDrawRecord r{};
  for (const SpraniDrawRecord& d : sprani_recorded_draws())
    if (d.id == 0x2C0004) r = d;
  // (0, 1.5, -10) seen from the origin: 240 / 10 x 1.5 up, drawn at (x, -y).
  EXPECT_NEAR(r.x, 0.0f, 1e-4f);
  EXPECT_NEAR(r.y, -36.0f, 1e-3f);
  EXPECT_EQ(r.frame, 0);
  // With no frames beyond (the set is not loaded here) the animation has ended after one frame.
  sprani_clear_recorded_draws();
  HeartDisp();
  EXPECT_EQ(Draws(0x2C0004), 0);
  EXPECT_EQ(Draws(0x2C0003), 0);  // the open gates' markers draw themselves
}

TEST_F(Slalom, TheFinishBooksRankZeroWithoutHeartsOrTheirSound) {
  Gates(2);
  At(0.0f, Mid(105), 105);
  Start(17, 100, 150, 0, 0);
  Through(0);
  Through(1);
  const int32_t was = heart_value_calc;
  FlushSndQueue();
  sound::ClearRecords();
  HeartQuestFinish(17);
  Frames(60);
  EXPECT_EQ(rank_disp_rank, 0);
  EXPECT_EQ(heart_se_count, 0);
  EXPECT_EQ(heart_value_calc, was);
  EXPECT_EQ(Count(0x10048), 0);
}

TEST_F(Slalom, CommandFifteenArmsTheGatesDisplayBetweenQuests) {
  At(0.0f, Mid(105), 105);
  const QuestCommand rows[] = {{100, -15, 17, 90, 160}};
  slalom_work.gates_passed = 4;
  exec_command(&rows[0], 100, 0);
  EXPECT_EQ(quest_work.extra_disp, HeartDisp_slalom);
  EXPECT_EQ(slalom_work.start_len, 90);
  EXPECT_EQ(slalom_work.end_len, 160);
  EXPECT_EQ(slalom_work.gates_passed, 0);
  EXPECT_FLOAT_EQ(slalom_work.last_pos.z, Mid(105));
  EXPECT_FLOAT_EQ(heart_rot_y, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Soccer
// ---------------------------------------------------------------------------------------------

class Soccer : public PropQuests {
 protected:
  void SetUp() override {
    PropQuests::SetUp();
    At(0.0f, Mid(150), 150);
    ball_ = Prop(309, 17, 0.0f, Mid(160));
    ASSERT_NE(ball_, nullptr);
    Start(19, 100, 400, 17, 0);
  }
  void Kick(float speed) {
    Car().speed = speed;
    ball_->hit_car = 9;
    HeartCtrl_sccr();
    ball_->hit_car = -1;
  }
  tagOsoPhysicsWork* ball_ = nullptr;
};

TEST_F(Soccer, KicksAddStepsByTheSpeedFigureUpToTenSteps) {
  EXPECT_EQ(HAM_SCCR_LEN_MAX, 298);
  EXPECT_EQ(HAM_SCCR_LEN_DIV, 29);
  Kick(1.51f);  // figure 200
  EXPECT_EQ(sccr_work.score, 29);
  EXPECT_EQ(sccr_work.ball_len, 160);
  Kick(0.76f);  // figure 100: an eighth of a step
  EXPECT_EQ(sccr_work.score, 32);
  EXPECT_EQ(disp_temp_heart_point, 56000);
  for (int i = 0; i < 12; ++i) Kick(3.0f);
  EXPECT_EQ(sccr_work.score, 290);
  EXPECT_EQ(disp_temp_heart_point, 560000);
}

TEST_F(Soccer, ABallLeftBehindIsPutBackAheadAndBlinks) {
  ball_->body.vel = {0.0f, 0.0f, -3.0f};
  At(0.0f, Mid(170), 170);
  HeartCtrl_sccr();
  EXPECT_EQ(sccr_work.ball_len, 200);
  EXPECT_EQ(sccr_work.blink, 59);
  EXPECT_NEAR(ball_->head.pos.z, Mid(200), 0.5f);
  EXPECT_NEAR(ball_->head.pos.y, 2.0f, 1e-3f);  // the line's point (4 above the road) lowered by 2
  EXPECT_FLOAT_EQ(ball_->body.vel.z, 0.0f);
  EXPECT_EQ(ball_->frames, 0);
  // Blinking for 60 frames, then shown.
  int hidden = 0;
  for (int i = 0; i < 70; ++i) {
    hidden += (ball_->head.flags & OSO_FLAG_HIDDEN) != 0;
    HeartCtrl_sccr();
  }
  EXPECT_EQ(hidden, 30);
  EXPECT_EQ(ball_->head.flags & OSO_FLAG_HIDDEN, 0u);
  // Never beyond the stretch's end.
  At(0.0f, Mid(390), 390);
  HeartCtrl_sccr();
  EXPECT_EQ(sccr_work.ball_len, 398);
}

TEST_F(Soccer, TheFinishRanksTheTableHeartsAndReleasesTheBall) {
  sccr_work.score = 290;
  quest_work.min_speed = 300.0f;
  HeartQuestFinish(19);
  EXPECT_EQ(rank_disp_rank, 7);
  EXPECT_EQ(heart_se_count, 160);
  EXPECT_EQ(ball_->lifetime, 1u);
  EXPECT_EQ(ball_->frames, 840);
  EXPECT_EQ(ball_->body.active, 1);
  Start(19, 100, 400, 17, 0);
  sccr_work.score = 4 * 29 + 5;
  HeartQuestFinish(19);
  EXPECT_EQ(rank_disp_rank, 5);
  EXPECT_EQ(heart_se_count, 40 * 20 / 7);
}

TEST_F(Soccer, AShortStretchStillHasStepsOfOne) {
  Start(19, 100, 108, 17, 0);
  EXPECT_EQ(HAM_SCCR_LEN_MAX, 6);
  EXPECT_EQ(HAM_SCCR_LEN_DIV, 1);
  Kick(3.0f);
  EXPECT_EQ(sccr_work.score, 1);
  EXPECT_EQ(disp_temp_heart_point, 56000);
  HeartQuestFinish(19);
  EXPECT_EQ(rank_disp_rank, 2);
}

TEST_F(Soccer, NoBallSkipsToThePoints) {
  EventCloseImmediate(309);
  sccr_work.score = 58;
  HeartCtrl_sccr();
  EXPECT_EQ(disp_temp_heart_point, 112000);
}

// ---------------------------------------------------------------------------------------------
// Bowling
// ---------------------------------------------------------------------------------------------

class Bowling : public PropQuests {
 protected:
  void SetUp() override {
    PropQuests::SetUp();
    At(0.0f, Mid(55), 55);
    for (int i = 0; i < 10; ++i) {
      pins_[i] = Prop(309 + i, i == 0 ? 23 : 13, ham_pin_pos[i][0], Mid(60) + ham_pin_pos[i][2]);
      ASSERT_NE(pins_[i], nullptr);
    }
    Start(22, 50, 300, 120, 200);
  }
  void Hit(int i, float speed) {
    Car().speed = speed;
    Push(pins_[i]);
    Frame();
    Release(pins_[i]);
  }
  tagOsoPhysicsWork* pins_[10] = {};
};

TEST_F(Bowling, AFastFirstHitOnAnUntouchedRackIsAStrike) {
  EXPECT_EQ(pins_[0]->lifetime, 0u);  // pins stay until the quest closes them
  Hit(0, 1.74f);  // figure 231
  EXPECT_EQ(bowl_work.pins, 10);
  EXPECT_EQ(bowl_work.rack_status[0], 1);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(pins_[i]->frames >= 780, true) << i;
    EXPECT_TRUE(Finite(pins_[i]->body.matrix)) << i;
  }
  EXPECT_EQ(disp_temp_heart_point, 560000);
}

TEST_F(Bowling, TheStrikeCallPlaysWithItsVoice) {
  Car().speed = 1.74f;
  Push(pins_[0]);
  HeartCtrl_bowl();
  EXPECT_EQ(bowl_work.status, 1);
  HeartDisp_bowl();
  FlushSndQueue();
  EXPECT_EQ(Count(0x40038), 1);
}

TEST_F(Bowling, ASlowHitCountsOnePinAndKnocksNoOther) {
  Hit(0, 1.72f);  // figure 228
  EXPECT_EQ(bowl_work.pins, 1);
  EXPECT_EQ(bowl_work.status, 0);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(pins_[i]->frames, 0) << i;
}

TEST_F(Bowling, TenPinsOneByOneCallOnlyAfterTheRackMoved) {
  // All ten in rack 0: the tenth gives the strike call however they fell.
  for (int i = 0; i < 10; ++i) Hit(i, 1.0f);
  EXPECT_EQ(bowl_work.pins, 10);
  EXPECT_EQ(bowl_work.rack_status[0], 1);
  // The tenth falling after the rack moved on: call 4.
  Start(22, 50, 300, 120, 200);
  for (tagOsoPhysicsWork* p : pins_) p->frames = 0;
  for (int i = 0; i < 9; ++i) Hit(i, 1.0f);
  At(0.0f, Mid(71), 71);
  Frame();
  EXPECT_EQ(bowl_work.rack, 1);
  Hit(9, 1.0f);
  EXPECT_EQ(bowl_work.pins, 10);
  EXPECT_EQ(bowl_work.rack_status[1], 4);
  EXPECT_EQ(bowl_work.rack_status[0], 0);
}

TEST_F(Bowling, AFallingPinKnocksAStandingOneNearIt) {
  // Pin 1 stands 1.0 beside pin 0.
  pins_[1]->body.matrix = pins_[0]->body.matrix;
  pins_[1]->body.matrix._41 += 1.0f;
  pins_[1]->head.pos = {pins_[0]->head.pos.x + 1.0f, pins_[0]->head.pos.y, pins_[0]->head.pos.z};
  pins_[0]->frames = 1;
  pins_[0]->body.vel = {0.5f, 0.0f, -0.5f};  // force 212: too weak
  HeartCtrl_bowl();
  EXPECT_EQ(pins_[1]->frames, 0);
  pins_[0]->body.vel = {2.0f, 0.0f, -2.0f};
  HeartCtrl_bowl();
  EXPECT_EQ(pins_[1]->frames, 780);
  EXPECT_EQ(bowl_work.pins, 1);
  EXPECT_TRUE(Finite(pins_[1]->body.matrix));
  // Pins far off are left standing; a lying pin at rest knocks nothing (and makes no NaN).
  for (int i = 2; i < 10; ++i) EXPECT_EQ(pins_[i]->frames, 0) << i;
  pins_[0]->body.vel = {0.0f, 0.0f, 0.0f};
  HeartCtrl_bowl();
  EXPECT_EQ(bowl_work.pins, 1);
}

TEST_F(Bowling, RacksChangePastTheStartAndTheThirdNeedsTenPins) {
  Hit(0, 1.0f);
  Hit(1, 1.0f);
  const _D3DVECTOR3 lying = pins_[0]->head.pos;
  At(0.0f, Mid(70), 70);
  Frame();
  EXPECT_EQ(bowl_work.rack, 0);
  At(0.0f, Mid(71), 71);
  Frame();
  EXPECT_EQ(bowl_work.rack, 1);
  // Only the standing pins moved to rack 1 (at 120); the fallen stay where they lie.
  EXPECT_NEAR(std::fabs(pins_[5]->head.pos.z - Mid(120)), 4.0f, 0.6f);
  EXPECT_FLOAT_EQ(pins_[0]->head.pos.z, lying.z);
  EXPECT_EQ(pins_[0]->frames, 780);
  // 81 past the start with 2 pins down: no third rack.
  At(0.0f, Mid(131), 131);
  Frame();
  EXPECT_EQ(bowl_work.rack, 2);
  EXPECT_NEAR(std::fabs(pins_[5]->head.pos.z - Mid(120)), 4.0f, 0.6f);
}

TEST_F(Bowling, EveryPinSetUpAgainWhenTheEarlierRacksAreDown) {
  Hit(0, 1.74f);
  ASSERT_EQ(bowl_work.pins, 10);
  At(0.0f, Mid(71), 71);
  Frame();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(pins_[i]->frames, 0) << i;
    EXPECT_EQ(CheckEventOpen(309 + i), 2) << i;
    EXPECT_NEAR(std::fabs(pins_[i]->head.pos.z - Mid(120)), std::fabs(ham_pin_pos[i][2]), 0.6f) << i;
  }
  // A strike on rack 1 too.
  Hit(3, 1.74f);
  EXPECT_EQ(bowl_work.pins, 20);
  EXPECT_EQ(bowl_work.rack_status[1], 2);
}

TEST_F(Bowling, ThePinCountStopsAt127) {
  bowl_work.pins = 127;
  Hit(2, 1.0f);
  EXPECT_EQ(bowl_work.pins, 127);
  EXPECT_EQ(disp_temp_heart_point, 127 * 56000);
}

TEST_F(Bowling, TheChartMarksEachFallenPin) {
  Hit(4, 1.0f);
  sprani_clear_recorded_draws();
  HeartDisp_bowl();
  EXPECT_EQ(Draws(0x2C0008), 1);
  ASSERT_EQ(Draws(0x2C0009), 1);
  for (const SpraniDrawRecord& r : sprani_recorded_draws())
    if (r.id == 0x2C0009) {
      EXPECT_FLOAT_EQ(r.x, 580.0f);
      EXPECT_FLOAT_EQ(r.y, 122.0f);
    }
}

TEST_F(Bowling, PointsPassTenPinsWhileTheFinishCountsTen) {
  bowl_work.pins = 14;
  HeartCtrl_bowl();
  EXPECT_EQ(disp_temp_heart_point, 14 * 56000);
  const struct {
    int8_t pins;
    int32_t rank, se;
  } cases[] = {{5, 4, 102}, {14, 7, 160}, {0, 0, 0}};
  for (const auto& c : cases) {
    Start(22, 50, 300, 120, 200);
    bowl_work.pins = c.pins;
    const int32_t was = heart_value_calc;
    HeartQuestFinish(22);
    EXPECT_EQ(rank_disp_rank, c.rank) << int(c.pins);
    EXPECT_EQ(heart_se_count, c.se) << int(c.pins);
    EXPECT_EQ(heart_value_calc, was);
  }
}

// ---------------------------------------------------------------------------------------------
// Bump
// ---------------------------------------------------------------------------------------------

class Bump : public PropQuests {
 protected:
  void SetUp() override {
    PropQuests::SetUp();
    At(0.0f, Mid(150), 150);
    Start(23, 120, 480, 18, 23);
  }
  tagEVWORK_CAR* Target(int32_t ev, int cslen, bool target = true) {
    Plain(ev);
    tagEVWORK_CAR& c = Car(ev);
    c.place.cslen = int16_t(cslen);
    c.pos[2] = Mid(cslen);
    if (target) c.othcar_ctrl.ai_flags3 |= kAi3QuestFigure;
    return &c;
  }
};

TEST_F(Bump, ATargetSevenAheadIsNearAndCallsAVoiceAtMostEverySixtyFrames) {
  Target(13, 157);
  Frames(200);
  int voices = 0;
  for (uint32_t v : vce_list) voices += Count(v);
  EXPECT_EQ(voices, 3);  // every 61st frame from the 61st
  sound::ClearRecords();
  Car(13).place.cslen = 158;
  Frames(100);
  voices = 0;
  for (uint32_t v : vce_list) voices += Count(v);
  EXPECT_EQ(voices, 0);
}

TEST_F(Bump, TheVoiceIndexStaysInsideTheListWhenTheTimerIsNegative) {
  Target(13, 157);
  bump_work.voice_wait = 60;
  SetGameTimer(-7);
  HeartCtrl_bump();
  FlushSndQueue();
  EXPECT_EQ(Count(vce_list[2]), 1);  // -7 leaves 2
}

TEST_F(Bump, BumpedFramesScoreAndTheFinishAddsBeyondTheTarget) {
  tagEVWORK_CAR* t = Target(13, 160);
  t->othcar_ctrl.hit_flag = 1;
  t->crash_flags = kCrushFlagActive;  // in its crash motion: not yet counted
  Frames(3);
  EXPECT_EQ(bump_work.bumped, 0);
  t->crash_flags = 0;
  Frames(9);
  EXPECT_EQ(bump_work.bumped, 9);
  EXPECT_EQ(disp_temp_heart_point, 400000);
  const struct {
    int16_t bumped;
    int32_t more;  // the points beyond 800000 at rank 7
  } cases[] = {{20, 280000}, {25, 800000}, {18, 0}};
  for (const auto& c : cases) {
    Start(23, 120, 480, 18, 23);
    bump_work.bumped = c.bumped;
    disp_temp_heart_point = c.bumped * 800000 / 18;
    const int32_t was = heart_value_calc;
    HeartQuestFinish(23);
    EXPECT_EQ(rank_disp_rank, 7) << c.bumped;
    EXPECT_EQ(heart_value_calc - was, CalcHeartSpecialRateCVT(7, 800000 + c.more) / 10000 * 10000) << c.bumped;
  }
}

TEST_F(Bump, AnEqualTargetAndFullGiveNoMiddleTerm) {
  Start(23, 120, 480, 0, 0);
  Target(13, 160)->othcar_ctrl.hit_flag = 1;
  Frame();
  EXPECT_EQ(disp_temp_heart_point, 0);
  Start(23, 120, 480, 10, 10);
  bump_work.bumped = 10;
  disp_temp_heart_point = 800000;
  const int32_t was = heart_value_calc;
  HeartQuestFinish(23);
  EXPECT_EQ(heart_value_calc - was, CalcHeartSpecialRateCVT(7, 800000) / 10000 * 10000);
}

TEST_F(Bump, MarkersStandOverUnbumpedCarsLessThanTenAhead) {
  Target(13, 155);
  Target(14, 159, false);  // any car the player does not drive
  Target(15, 160);         // ten ahead: none
  Target(16, 152)->othcar_ctrl.hit_flag = 1;
  Target(17, 153)->crash_flags = kCrushFlagActive;
  bump_work.marker_frames = 100;
  sprani_clear_recorded_draws();
  HeartDisp_bump();
  EXPECT_EQ(BumpMarkerFrame(13), 1);
  EXPECT_EQ(BumpMarkerFrame(14), 1);
  EXPECT_EQ(BumpMarkerFrame(15), 0);
  EXPECT_EQ(BumpMarkerFrame(16), 0);
  EXPECT_EQ(BumpMarkerFrame(17), 0);
  // The counter holds one frame before the end.
  for (int i = 0; i < 200; ++i) HeartDisp_bump();
  EXPECT_EQ(BumpMarkerFrame(13), 99);
}

// The heroine: after a bump 0x260007, near a target when her motion has ended 0x60025, else with a
// target behind when it has ended 0x250003; the first two never under a roof (car kinds 2, 3, 5, 8
// and 9).
TEST_F(Bump, TheHeroineMovesByTheTargetsUnlessUnderARoof) {
  tagEVWORK_CAR* t = Target(13, 157);
  const uint8_t flag = rob_motion[1].flag;
  const struct {
    bool bumped, near, behind, ended;
    int32_t open, roof;  // the motion asked for in an open car and under a roof (-1 none)
  } cases[] = {
      {true, true, true, false, 0x260007, -1},      {true, true, true, true, 0x260007, 0x250003},
      {false, true, true, true, 0x60025, 0x250003}, {false, true, false, false, -1, -1},
      {false, false, true, true, 0x250003, 0x250003}, {false, false, true, false, -1, -1},
  };
  for (int32_t kind = 0; kind <= 9; ++kind) {
    const bool roof = kind == 2 || kind == 3 || kind == 5 || kind == 8 || kind == 9;
    SetSelCarKind(kind);
    for (const auto& c : cases) {
      t->othcar_ctrl.hit_flag = c.bumped;
      t->place.cslen = int16_t(c.near ? 157 : 158);
      if (!c.behind) EventCloseImmediate(14);
      else if (CheckEventOpen(14) != 2) Target(14, 140);
      rob_motion[1].flag = uint8_t(c.ended ? flag | kRobMotEnd : flag & ~kRobMotEnd);
      evwork_rob[1].req_mot = -1;
      HeartCtrl_bump();
      EXPECT_EQ(evwork_rob[1].req_mot, roof ? c.roof : c.open)
          << "kind " << kind << " bumped " << c.bumped << " near " << c.near << " behind " << c.behind
          << " ended " << c.ended;
    }
  }
  SetSelCarKind(-1);
  rob_motion[1].flag = flag;
  evwork_rob[1].req_mot = -1;
}

}  // namespace
