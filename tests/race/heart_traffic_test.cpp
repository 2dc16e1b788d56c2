// The quests played against traffic: pass cars (and the convoy), cut lines, car hearts and the
// rival pack: their points, sounds and valuations, over pass counts, links, hearts and cars the
// tests set.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "course/course.h"
#include "heart_fixture.h"
#include "race/testing.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "testsupport/car_doubles.h"
#include "traffic/traffic.h"

namespace {

int32_t g_passed = 0;
constexpr uint32_t kTarmac = 0x2u;

class TrafficQuests : public HeartFixture {
 protected:
  void SetUp() override {
    HeartFixture::SetUp();
    g_passed = 0;
    SetPassCountSourceForTest([] { return g_passed; });
    InitConnectBetweenCars();
    InitAttachHeart();
    for (uint32_t& w : Car().wheel_kind) w = kTarmac;  // on the road: no penalty
  }
  void TearDown() override {
    SetPassCountSourceForTest(nullptr);
    SetVelocityTbl(nullptr);
    InitConnectBetweenCars();
    InitAttachHeart();
    HeartFixture::TearDown();
  }
  // A quest of `kind` running (as the runner starts it, without its set-up).
  static void Running(HeartCalcMode kind) {
    quest_work.calc_mode = kind;
    temp_heart_mode = 1;
  }
  // The hearts a finish awards (no stage bonus: the stage's quest count is 0).
  template <typename Finish>
  static int32_t Awarded(Finish finish) {
    const int32_t before = heart_value_calc;
    finish(0);
    return (heart_value_calc - before) / 10000;
  }
};

// ---------------------------------------------------------------------------------------------
// Pass cars
// ---------------------------------------------------------------------------------------------

TEST_F(TrafficQuests, PassCarsPointsGrowWithEveryCarPassedBeyondTheTargetToo) {
  Running(2);
  g_passed = 5;
  HeartInit_othcar(90, 400, 15, 21);
  EXPECT_EQ(othcar_pass_othcar_start, 5);
  struct Case {
    int32_t passed, points;
  };
  for (const Case& c : {Case{5, 0}, Case{6, 53333}, Case{20, 800000}, Case{26, 1120000}}) {
    g_passed = c.passed;
    HeartCtrl_othcar();
    EXPECT_EQ(othcar_pass_work.points, c.points) << c.passed;
    EXPECT_EQ(disp_temp_heart_point, c.points) << c.passed;
  }
  quest_work.lost_heart = 150000;
  HeartCtrl_othcar();
  EXPECT_EQ(disp_temp_heart_point, 1120000 - 150000);
}

TEST_F(TrafficQuests, EachChangeOfThePassCountSoundsAndCallsAVoice) {
  for (HeartCalcMode kind : {2, 25}) {
    SCOPED_TRACE(kind);
    ResetHeartSystemForTest();
    SetPassCountSourceForTest([] { return g_passed; });
    Running(kind);
    g_passed = 0;
    HeartInit_othcar(100, 300, 9, 12);
    std::vector<uint32_t> voices;
    for (int f = 0; f < 6; ++f) {
      sound::ClearRecords();
      if (f == 1 || f == 4) ++g_passed;
      const int32_t count = heart_mode_count;
      HeartCtrl_othcar();
      EXPECT_EQ(heart_mode_count, count + 1);
      const bool changed = f == 1 || f == 4;
      EXPECT_EQ(heart_se_count, changed ? 10 : 0) << f;
      heart_se_count = 0;
      FlushSndQueue();
      EXPECT_EQ(Count(0x10005), changed ? 1 : 0) << f;
      EXPECT_EQ(Count(0x10066), changed && kind == 25 ? 1 : 0) << f;
      for (uint32_t v = 0x4002B; v <= 0x4002F; ++v)
        if (Count(v)) voices.push_back(v);
      Advance(61);
    }
    EXPECT_EQ(voices, (std::vector<uint32_t>{0x4002B + 1, 0x4002B + 4}));
  }
}

TEST_F(TrafficQuests, TheConvoyRunsItsTrafficAt300UntilItsEnd) {
  const tagRelativeVelocityTable own = *GetVelocityTbl(&Car().place);
  Running(25);
  HeartInit_othcar(140, 590, 14, 17);
  for (int16_t s : GetVelocityTbl(&Car().place)->cruise_speed) EXPECT_EQ(s, 300);
  EXPECT_EQ(GetVelocityTbl(&Car().place)->max_speed[3], own.max_speed[3]);
  HeartFinish_othcar(0);
  EXPECT_EQ(std::memcmp(GetVelocityTbl(&Car().place)->cruise_speed, own.cruise_speed, sizeof own.cruise_speed), 0);
  // The plain pass-cars quest leaves the speeds alone.
  Running(2);
  HeartInit_othcar(90, 400, 15, 21);
  EXPECT_EQ(std::memcmp(GetVelocityTbl(&Car().place)->cruise_speed, own.cruise_speed, sizeof own.cruise_speed), 0);
}

TEST_F(TrafficQuests, PassCarsRank7HeartsAddTheCleanDrivingAndTheCarsPassed) {
  struct Case {
    const char* what;
    int32_t passed;
    int32_t wall, contact;
    int32_t hearts;
  };
  const Case cases[] = {
      {"23 cars, two beyond full", 23, 0, 0, 80 + 25 + 25 + 30},
      {"18 cars, half the way from target to full", 18, 0, 0, 80 + 25 + 25 + 10},
      {"21 cars with a wall hit and a contact", 21, 1, 1, 80 + 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetHeartSystemForTest();
    SetPassCountSourceForTest([] { return g_passed; });
    Running(2);
    g_passed = 0;
    HeartInit_othcar(90, 400, 15, 21);
    g_passed = c.passed;
    HeartCtrl_othcar();
    quest_work.wall_count = c.wall;
    quest_work.contact_count = c.contact;
    EXPECT_EQ(Awarded(HeartFinish_othcar), c.hearts);
    EXPECT_EQ(rank_disp_rank, 7);
    EXPECT_EQ(heart_se_count, (80 + 40) * 10 / 7);
  }
  // Below rank 7 the whole hearts.
  ResetHeartSystemForTest();
  SetPassCountSourceForTest([] { return g_passed; });
  Running(2);
  g_passed = 0;
  HeartInit_othcar(90, 400, 15, 21);
  g_passed = 7;
  HeartCtrl_othcar();
  EXPECT_EQ(Awarded(HeartFinish_othcar), 37);  // 373333 points
}

// ---------------------------------------------------------------------------------------------
// Cut line
// ---------------------------------------------------------------------------------------------

class CutLine : public TrafficQuests {
 protected:
  void SetUp() override {
    TrafficQuests::SetUp();
    Running(9);
    const QuestCommand row{100, 350, 9, 9, 11};
    HeartSetup_cut_line(&row);
    tagEVWORK_CAR& pl = Car();
    pl.pos[0] = 100.0f;
    pl.pos[1] = 0.0f;
    pl.pos[2] = -200.0f;
    pl.coli_box.slot[0].shape.box = COLI_SHAPE_BOX{1.0f, 1.5f, 2.0f, -1.0f, 0.0f, -2.0f, 0.5f};
  }
  // Link n between cars a and b with its end points at the player's position plus (ax, az) and
  // (bx, bz).
  static void Link(int n, float ax, float az, float bx, float bz, int32_t a = 13, int32_t b = 14) {
    tagConnectBetweenCars& l = GetCbcTableAdr()[n];
    l.car_a = a;
    l.car_b = b;
    const float* p = Car().pos;
    l.pos_a = {p[0] + ax, p[1] + 1.0f, p[2] + az};
    l.pos_b = {p[0] + bx, p[1] + 1.0f, p[2] + bz};
  }
};

TEST_F(CutLine, ALinkWhoseSegmentCrossesTheCarsFirstBoxIsCutOnce) {
  struct Case {
    const char* what;
    int16_t yaw;
    float ax, az, bx, bz;
    int32_t a, b;
    bool cut;
  };
  const Case cases[] = {
      {"across the car", 0, -6.0f, 0.0f, 6.0f, 0.5f, 13, 14, true},
      {"beside the car", 0, 1.5f, -6.0f, 1.5f, 6.0f, 13, 14, false},
      {"beside it but the car turned across it", 16384, 1.5f, -6.0f, 1.5f, 6.0f, 13, 14, true},
      {"ahead of the car", 0, -6.0f, -3.0f, 6.0f, -3.0f, 13, 14, false},
      {"a link whose car is no car event", 0, -6.0f, 0.0f, 6.0f, 0.5f, 33, 14, false},
      {"a free link", 0, -6.0f, 0.0f, 6.0f, 0.5f, 401, 401, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitConnectBetweenCars();
    cut_line_work.cut = 0;
    Car().yaw = c.yaw;
    Link(4, c.ax, c.az, c.bx, c.bz, c.a, c.b);
    HeartCtrl_cut_line();
    EXPECT_EQ(cut_line_work.cut, c.cut ? 1 : 0);
    if (c.cut) {
      EXPECT_EQ(GetCbcTableAdr()[4].car_a, 401);
    }
    HeartCtrl_cut_line();
    EXPECT_EQ(cut_line_work.cut, c.cut ? 1 : 0);
  }
}

TEST_F(CutLine, ExactlyTheTargetScoresInFullAndOnlyACutBeyondItSounds) {
  cut_line_work.target = 2;
  struct Step {
    int32_t points;
    int sounds;
  };
  const Step steps[] = {{400000, 0}, {800000, 0}, {800000, 1}};
  for (const Step& s : steps) {
    sound::ClearRecords();
    Link(0, -6.0f, 0.0f, 6.0f, 0.0f);
    HeartCtrl_cut_line();
    FlushSndQueue();
    EXPECT_EQ(cut_line_work.points, s.points);
    EXPECT_EQ(disp_temp_heart_point, s.points);
    EXPECT_EQ(Count(0x10048), s.sounds);
  }
}

TEST_F(CutLine, Rank7AddsTheNoFaultPartAndTheCutsBeyondTheTarget) {
  struct Case {
    int16_t cut;
    int32_t contact;
    int32_t hearts;
  };
  // Target 9, full 11.
  for (const Case& c : {Case{9, 0, 120}, Case{10, 0, 135}, Case{12, 0, 155}, Case{11, 1, 110}}) {
    ResetHeartSystemForTest();
    Running(9);
    const QuestCommand row{100, 350, 9, 9, 11};
    HeartSetup_cut_line(&row);
    cut_line_work.cut = c.cut;
    quest_work.contact_count = c.contact;
    disp_temp_heart_point = 800000;
    EXPECT_EQ(Awarded(HeartFinish_cut_line), c.hearts) << c.cut;
    EXPECT_EQ(rank_disp_rank, 7);
  }
}

// ---------------------------------------------------------------------------------------------
// Car hearts
// ---------------------------------------------------------------------------------------------

TEST_F(TrafficQuests, AHeartWithin4UnitsAcrossTheGroundIsTakenAndScoresTowardsTheTarget) {
  Running(11);
  const QuestCommand row{90, 320, 11, 2, 4};
  HeartSetup_car_heart(&row);
  tagEVWORK_CAR& pl = Car();
  pl.pos[0] = 50.0f;
  pl.pos[1] = 0.0f;
  pl.pos[2] = -50.0f;
  tagAttachHeart* t = GetQuestAttachHeartTbl();
  auto put = [&](int i, int32_t ev, float dx0, float dz0, float dx1, float dz1) {
    t[i].event = ev;
    t[i].present[0] = t[i].present[1] = 1;
    t[i].world[0] = {pl.pos[0] + dx0, 9.0f, pl.pos[2] + dz0};
    t[i].world[1] = {pl.pos[0] + dx1, 9.0f, pl.pos[2] + dz1};
  };
  put(0, 13, 4.0f, 0.0f, 4.0f, 1.0f);     // 16: taken; 17: not
  put(5, 33, 0.0f, 0.0f, 0.0f, 0.0f);     // no car event: not read
  put(7, 401, 0.0f, 0.0f, 0.0f, 0.0f);    // a free record
  HeartCtrl_car_heart();
  EXPECT_EQ(car_heart_work.taken, 1);
  EXPECT_EQ(t[0].present[0], 0);
  EXPECT_EQ(t[0].present[1], 1);
  EXPECT_EQ(t[5].present[0], 1);
  EXPECT_EQ(car_heart_work.points, 400000);
  // Up to the target without the completion sound, beyond it with.
  struct Step {
    int32_t points;
    int sounds;
  };
  for (const Step& s : {Step{800000, 0}, Step{800000, 1}}) {
    sound::ClearRecords();
    put(1, 14, 0.0f, 3.0f, 40.0f, 0.0f);
    HeartCtrl_car_heart();
    FlushSndQueue();
    EXPECT_EQ(car_heart_work.points, s.points);
    EXPECT_EQ(Count(0x10048), s.sounds);
  }
  EXPECT_EQ(car_heart_work.taken, 3);
  // Rank 7 as the cut line's: target 2, full 4, three taken and no faults.
  disp_temp_heart_point = 800000;
  EXPECT_EQ(Awarded(HeartFinish_car_heart), 80 + 40 + 15);
}

// ---------------------------------------------------------------------------------------------
// Rival cars
// ---------------------------------------------------------------------------------------------

class RivalPack : public TrafficQuests {
 protected:
  void SetUp() override {
    TrafficQuests::SetUp();
    doubles_.Attach(false);
    Running(14);
    Car().total_cslen = 200;
  }
  void TearDown() override {
    doubles_.Detach();
    TrafficQuests::TearDown();
  }
  // A rival running in slot `slot` (event 9 + slot) `ahead` course lengths ahead of the player.
  tagEVWORK_CAR& Rival(int slot, int ahead) {
    tagEVWORK_CAR& c = doubles_.Put(slot, 2, 0.0f, -4.0f * float(ahead), 0, 0.0f, int16_t(100 + ahead));
    c.info_c = 6;
    c.place.stage = 0;
    c.total_cslen = uint16_t(200 + ahead);
    return c;
  }
  void Start() { HeartInit_rivalcar(100, 600, 0); }

  testsupport::CarDoubles doubles_;
};

TEST_F(RivalPack, ThePlaceFollowsThePackAndItsPointsThePlace) {
  for (int i = 0; i < 7; ++i) Rival(5 + i, 2 + 2 * i);
  doubles_.Put(3, 13, 4.0f, -40.0f, 0, 0.0f, 110).info_c = 3;  // traffic: not in the pack
  Start();
  EXPECT_EQ(rivalcar_quest_work.rival_count, 7);
  EXPECT_EQ(rivalcar_quest_work.place, 8);
  EXPECT_EQ(HAM_IsRivalcarActive(), 1);
  HeartCtrl_rivalcar();
  EXPECT_EQ(rivalcar_quest_work.place, 8);
  EXPECT_EQ(disp_temp_heart_point, 0);
  // Passing three: place 5, an overtaking.
  Car().total_cslen = 207;
  sound::ClearRecords();
  HeartCtrl_rivalcar();
  FlushSndQueue();
  EXPECT_EQ(rivalcar_quest_work.place, 5);
  EXPECT_EQ(rivalcar_quest_work.points, 200000);
  EXPECT_EQ(Count(0x10067), 1);
  EXPECT_EQ(rivalcar_quest_work.hold, 15);
  EXPECT_EQ(rivalcar_quest_work.order[4], 9);
  // Falling back within the hold keeps the place and the player's entry.
  Car().total_cslen = 203;
  for (int f = 0; f < 14; ++f) {
    HeartCtrl_rivalcar();
    ASSERT_EQ(rivalcar_quest_work.place, 5) << f;
    ASSERT_EQ(rivalcar_quest_work.order[4], 9) << f;
  }
  HeartCtrl_rivalcar();
  EXPECT_EQ(rivalcar_quest_work.place, 5);
  HeartCtrl_rivalcar();
  EXPECT_EQ(rivalcar_quest_work.place, 7);
  EXPECT_EQ(rivalcar_quest_work.points, 120000);
}

TEST_F(RivalPack, RivalsGoneOrOnTheNextStageCountAsAhead) {
  for (int i = 0; i < 4; ++i) Rival(5 + i, -2 - 2 * i);  // all behind
  Start();
  HeartCtrl_rivalcar();
  EXPECT_EQ(rivalcar_quest_work.place, 1);
  EXPECT_EQ(rivalcar_quest_work.points, 800000);
  EventCloseImmediate(14);
  evwork_car[6].place.stage = 1;
  rivalcar_quest_work.hold = 0;
  HeartCtrl_rivalcar();
  EXPECT_EQ(rivalcar_quest_work.gone, 2);
  EXPECT_EQ(rivalcar_quest_work.place, 3);
  EXPECT_EQ(rivalcar_quest_work.points, 450000);
}

// The markers the display was asked to draw (its sprite requests), each as its animation and the
// side of the screen it stands on, over a flat road seen by a camera 40 units behind the player
// looking down -z: a rival put 8 units right or left of the road's middle gets its marker on that
// side, one in the middle in the middle.
TEST_F(RivalPack, MarkersShowTheFirstThreeOfThePackAndRefreshEvery21Frames) {
  const tgaEvWorkCamera camera = evwork_camera;
  std::memset(&evwork_camera.view, 0, sizeof evwork_camera.view);
  evwork_camera.view._11 = evwork_camera.view._22 = evwork_camera.view._33 = evwork_camera.view._44 = 1.0f;
  evwork_camera.view._43 = -40.0f;
  evwork_camera.eye[0] = evwork_camera.eye[1] = 0.0f;
  evwork_camera.eye[2] = 40.0f;
  evwork_camera.proj_scale = 240.0f;
  SetMarkerGroundQueryForTest([](int32_t, _D3DVECTOR3* p, int32_t*, int32_t*, uint32_t* mask) {
    p->y = -10.0f;
    if (mask) *mask = 0x2u;  // road
    return int32_t(0);
  });
  using Mark = std::pair<unsigned long, char>;  // animation, 'L', 'M' or 'R'
  auto frame = [] {
    sprani_record_draws(true);
    HeartCtrl_rivalcar();
    std::vector<Mark> marks;
    for (const SpraniDrawRecord& d : sprani_recorded_draws())
      if ((d.id >> 16) == 43 && (d.id & 0xFFFF) >= 75 && (d.id & 0xFFFF) <= 77)
        marks.push_back({d.id, d.x < 310.0f ? 'L' : d.x > 330.0f ? 'R' : 'M'});
    sprani_record_draws(false);
    std::sort(marks.begin(), marks.end());
    return marks;
  };
  constexpr unsigned long kFirst = (43ul << 16) | 75, kSecond = kFirst + 1, kThird = kFirst + 2;
  // A rival `x` right of the road's middle, drawn where it stands.
  auto at = [](tagEVWORK_CAR& c, float x) {
    c.pos[0] = x;
    c.disp_matrix._41 = x;
    c.disp_matrix._42 = c.pos[1];
    c.disp_matrix._43 = c.pos[2];
  };
  at(Rival(5, 10), 8.0f);   // event 14, right
  at(Rival(6, 5), -8.0f);   // event 15, left
  at(Rival(7, -5), 0.0f);   // event 16, middle
  Start();
  // The pack 14, 15, the player, 16: the first two marked as first and second.
  EXPECT_EQ(frame(), (std::vector<Mark>{{kFirst, 'R'}, {kSecond, 'L'}}));
  EXPECT_EQ(rivalcar_quest_work.marker_wait, 20);
  evwork_car[5].total_cslen = 190;  // event 14 drops to last
  for (int f = 0; f < 19; ++f) frame();
  EXPECT_EQ(frame(), (std::vector<Mark>{{kFirst, 'R'}, {kSecond, 'L'}})) << "not refreshed yet";
  // 15, the player, 16, 14: 15 first, 16 third, 14 in fourth place unmarked.
  EXPECT_EQ(frame(), (std::vector<Mark>{{kFirst, 'L'}, {kThird, 'M'}}));
  SetMarkerGroundQueryForTest(nullptr);
  evwork_camera = camera;
}

TEST_F(RivalPack, TheListsStayInsideTheirArraysAndTheHoldsReinsertInsideTheOrder) {
  // More cars of the rival class than the list holds.
  for (int slot = 1; slot <= 23; ++slot) Rival(slot, slot);
  Start();
  EXPECT_EQ(rivalcar_quest_work.rival_count, kRivalEvents);
  HeartCtrl_rivalcar();
  EXPECT_EQ(rivalcar_quest_work.place, 11);  // ten in the order ahead, the player last of 11
  // Rivals leave during a hold: the index the hold would put the player at lies before the
  // order's start.
  rivalcar_quest_work.hold = 5;
  rivalcar_quest_work.place = 2;
  for (int32_t ev = 10; ev <= 25; ++ev) EventCloseImmediate(ev);
  HeartCtrl_rivalcar();
  EXPECT_EQ(rivalcar_quest_work.gone, 16);
  EXPECT_EQ(rivalcar_quest_work.place, 2);  // held, the player's entry left where it is
  EXPECT_EQ(rivalcar_quest_work.order[0], 9);
  EXPECT_EQ(rivalcar_quest_work.points, 600000);
  // A place beyond 8 scores nothing.
  rivalcar_quest_work.hold = 0;
  HeartCtrl_rivalcar();
  EXPECT_EQ(rivalcar_quest_work.place, 17);
  EXPECT_EQ(rivalcar_quest_work.points, 0);
}

TEST_F(RivalPack, Rank7WithoutFaultsValues150HeartsAndTheSpeedTypeIsTheKindsLowByte) {
  disp_temp_heart_point = 800000;
  EXPECT_EQ(Awarded(HeartFinish_rivalcar), 150);
  ResetHeartSystemForTest();
  Running(14);
  disp_temp_heart_point = 800000;
  quest_work.contact_count = 30;
  quest_work.wheel_out_count = 60;
  quest_work.fail_count = 0;
  EXPECT_EQ(Awarded(HeartFinish_rivalcar), 80 + 20 + 10);
  for (const auto& c : {std::pair<int16_t, int32_t>{1, 1}, {0x1FF, -1}, {0x180, -128}, {0x7F, 127}}) {
    const QuestCommand row{10, -19, c.first, 0, 0};
    EXPECT_EQ(exec_command(&row, 10, 0), 1);
    EXPECT_EQ(HAM_GetRivalCarMaxSpdType(), c.second) << c.first;
  }
}

TEST_F(RivalPack, ThePanelsShowThePlace) {
  Rival(5, 10);
  Start();
  HeartCtrl_rivalcar();
  sprani_record_draws(true);
  HeartDisp_rivalcar();
  const std::vector<SpraniDrawRecord> draws = sprani_recorded_draws();
  sprani_record_draws(false);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].id, kRivalPanel);
  EXPECT_EQ(draws[0].frame, 0);
  EXPECT_EQ(draws[1].id, kRivalPlace);
  EXPECT_EQ(draws[1].frame, 1);
}

}  // namespace
