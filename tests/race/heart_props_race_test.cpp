// The prop quests in the headless race, heart mode.
//
// The bump quest on the sample tree's short course: a warp to
// place 4 with level 2's grade set to 1 runs script 16, whose bump quest (120 to 480, target 18,
// full 23) brings quest traffic table 3 with the bump flag. The test puts the input-script car
// beside target after target and steers it into them; the quest's count, points, rank and booked
// hearts follow the bumped frames the run saw (a rammed target is handed to removal when hit
// and may close before its bumped motion ends, so the count can stay low).
//
// Rows of the test's own (script 5 replaced) on a writer-made straight whose stage places are all
// content 20: a slalom through writer-made poles, a soccer ball pushed along the stretch and a
// bowling rack hit at speed.
//
// On the headless server, the bump markers over the cars ahead (a bump quest row of the test's own
// on the short course, traffic cars the test opens).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "car/car_coli.h"
#include "car/car_work.h"
#include "core/build_settings.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/oso.h"
#include "race/heart_props.h"
#include "race/quest_traffic.h"
#include "race/race.h"
#include "race/testing.h"
#include "tests/race/content_course.h"
#include "testsupport/boot_tree.h"
#include "testsupport/coli_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/oso_writer.h"
#include "testsupport/race_harness.h"

namespace {

constexpr float kUnit = 4.0f;  // a course length; the roads run towards -z
constexpr HeartCalcMode kBump = 23;

class HeartPropsRace : public HeartRaceTest {
 protected:
  // About `kmh` on the meter, the throttle re-decided every 10 frames.
  void Pace(int frame, float kmh) {
    if (frame % 10 != 0) return;
    const int want = race_.car().meter_kmh < kmh ? 255 : 0;
    if (want == throttle_) return;
    throttle_ = want;
    ASSERT_TRUE(race_.SetScript(std::to_string(race_.script_frame()) + "- 0 9=" + std::to_string(want) + "\n"));
  }

  // Heart mode on a straight road of 6 lanes with the course objects `objects`, the game camera
  // running (it marks the objects in view, which alone feel a push), script 5 the given rows.
  bool Begin(const std::vector<QuestCommand>& rows, const std::vector<testsupport::OsoRecordDesc>& objects) {
    static QuestCommand scripts[kQuestScripts][kQuestRows] = {};
    for (auto& row : scripts[5]) row = QuestCommand{};
    for (size_t i = 0; i < rows.size() && i < size_t(kQuestRows); ++i) scripts[5][i] = rows[i];
    SetQuestScriptSetsForTest(scripts, scripts);
    testsupport::RaceSetup s = StraightHeartSetup(1200.0f, 20);
    s.camera = true;
    s.objects = testsupport::OsoTableBytes(objects);
    s.script = "0- 0 9=140\n";
    return race_.Start(s) && OpenHeartDisplay(race_) && GetLevelQuestTable(0) == 5;
  }
  // Whether every physics prop among the course objects has finite numbers in its body.
  static bool PropsFinite(size_t count) {
    for (size_t k = 0; k < count; ++k) {
      const int32_t ev = EV_CS_OSO01 + int32_t(k);
      if (CheckEventOpen(ev) != 2 || GetEventWorkSize(ev) < kOsoPhysicsWorkSize) continue;
      const auto* p = static_cast<const tagOsoPhysicsWork*>(GetEventWork(ev));
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
          if (!std::isfinite(p->body.matrix.m[i][j])) return false;
      const _D3DVECTOR3* v[] = {&p->body.vel, &p->body.ang_vel, &p->body.mom, &p->body.ang_mom};
      for (const _D3DVECTOR3* x : v)
        if (!std::isfinite(x->x) || !std::isfinite(x->y) || !std::isfinite(x->z)) return false;
    }
    return true;
  }

  int throttle_ = -1;
};

// A bump target of the quest (a running traffic car with the bump flag).
const tagEVWORK_CAR* Target(int32_t ev) {
  if (ev < 13 || ev > 32 || CheckEventOpen(ev) != 2) return nullptr;
  const tagEVWORK_CAR& c = evwork_car[ev - 9];
  return (c.othcar_ctrl.ai_flags3 & kAi3QuestFigure) ? &c : nullptr;
}
bool Bumped(const tagEVWORK_CAR& c) { return c.othcar_ctrl.hit_flag && !(c.crash_flags & kCrushFlagActive); }

int Rank(int32_t h) { return h <= 11 ? 1 : h <= 19 ? 2 : h <= 29 ? 3 : h <= 44 ? 4 : h <= 59 ? 5 : h <= 79 ? 6 : 7; }

TEST_F(HeartPropsRace, AWarpToPlace4RunsTheBumpQuestAndBooksTheBumpedFrames) {
  ASSERT_TRUE(race_.Start(WarpedHeartSetup(4))) << race_.why();
  race_.MoveCar(-6.0f, -kUnit * 60.0f);  // lane 1
  ASSERT_TRUE(OpenHeartDisplay(race_));
  ASSERT_EQ(GetNowStageLevel(4), 2);
  quest_special_record[2].grade = 1;
  ASSERT_EQ(GetLevelQuestTable(4), 16);

  const int32_t one = GetOneHeartPoint();
  int32_t count = 0, booked = 0, rank = -1, slot = -1, num = -1, shown = 0;
  int quest_frames = 0, rams = 0, targets_seen = 0;
  std::set<int32_t> seen, rammed, hit;
  int32_t aim = -1, aim_frame = 0;
  bool ended = false;
  for (int frame = 0; frame < 6000 && !ended; ++frame) {
    tagEVWORK_CAR& car = race_.car();
    const bool in_quest = GetNowHeartCalcMode() == kBump;
    // Up to the quest at about 90 km/h; in it, put the car beside the next target ahead and steer
    // it into the target's side; after five, on to the quest's end.
    Pace(frame, in_quest ? 200.0f : 90.0f);
    if (in_quest && rams < 5 && (aim < 0 || frame - aim_frame > 90)) {
      aim = -1;
      int best = 1 << 30;
      for (int32_t ev = 13; ev <= 32; ++ev) {
        const tagEVWORK_CAR* t = Target(ev);
        const int d = t ? int(t->place.cslen) - int(car.place.cslen) : -1;
        if (t && !rammed.count(ev) && !Bumped(*t) && t->place.road == car.place.road && d > 2 && d < best) {
          best = d;
          aim = ev;
        }
      }
      if (aim >= 0) {
        const tagEVWORK_CAR& t = evwork_car[aim - 9];
        // Beside it on its right, a little behind, steering into its side.
        race_.MoveCar(t.pos[0] + 2.6f - car.pos[0], t.pos[2] - 1.0f - car.pos[2]);
        const uint32_t f0 = race_.script_frame();
        ASSERT_TRUE(race_.SetScript(std::to_string(f0) + "- 0 8=-50 9=255\n" + std::to_string(f0 + 8) + "- 0 8=30 9=255\n" + std::to_string(f0 + 14) + "- 0 9=255\n"));
        throttle_ = 255;
        rammed.insert(aim);
        aim_frame = frame;
        ++rams;
      }
    } else if (in_quest && rams >= 5 && (aim < 0 || frame - aim_frame > 90) && car.place.cslen < 470) {
      race_.MoveCar(0.0f, -kUnit * float(472 - car.place.cslen));
      aim = -1;
    }
    const int32_t value0 = GetTrueHeartValue();
    const int32_t slot0 = quest_work.quest_index, num0 = quest_special_record[2].quest_num;
    const size_t log0 = testsupport::CallLog().size();
    race_.Frame();
    for (size_t i = log0; i < testsupport::CallLog().size(); ++i) {
      const std::string& l = testsupport::CallLog()[i];
      if (in_quest && l.rfind("set_icon_rank ", 0) == 0) {
        rank = std::stoi(l.substr(14));
        booked = GetTrueHeartValue() - value0;
        slot = slot0;
        num = num0;
      }
    }
    if (!in_quest) continue;
    if (GetNowHeartCalcMode() != kBump) {
      ended = true;
      break;
    }
    ++quest_frames;
    // Targets the car rammed (hit, in their bumped motion).
    for (int32_t ev = 13; ev <= 32; ++ev)
      if (const tagEVWORK_CAR* t = Target(ev))
        if (t->othcar_ctrl.hit_flag) hit.insert(ev);
    // Every target in its bumped state counts this frame.
    const int32_t count0 = count;
    for (int32_t ev = 13; ev <= 32; ++ev) {
      const tagEVWORK_CAR* t = Target(ev);
      if (!t) continue;
      if (seen.insert(ev).second) ++targets_seen;
      if (Bumped(*t)) ++count;
    }
    ASSERT_EQ(bump_work.bumped, count) << "frame " << frame << " at " << car.place.cslen;
    if (count > count0) {
      EXPECT_EQ(disp_temp_heart_point, int32_t(float(count) / 18.0f * 800000.0f) - quest_work.lost_heart)
          << "frame " << frame;
    }
    shown = disp_temp_heart_point;
  }
  ASSERT_TRUE(ended) << "the bump quest never ended; the car at " << race_.car().place.cslen;
  EXPECT_GT(targets_seen, 5);
  EXPECT_FALSE(hit.empty()) << "the car rammed no target";
  // The finish books the rank of the whole hearts it showed and the hearts it added.
  ASSERT_GE(rank, 0);
  EXPECT_EQ(rank, Rank(std::max(shown, 0) / one));
  ASSERT_TRUE(slot >= 0 && slot < kQuestSlots && num >= 0 && num < kQuestSlots) << slot << " " << num;
  const QuestSpecialRecord& rec = quest_special_record[2];
  EXPECT_EQ(rec.rank[slot], rank);
  EXPECT_EQ(rec.heart[num] * one, booked);
  EXPECT_GT(quest_frames, 100);
}

// ---------------------------------------------------------------------------------------------
// Rows of the test's own on a writer-made straight (every stage place content 20, its plain
// script 5 replaced)
// ---------------------------------------------------------------------------------------------

float Mid(int len) { return -kUnit * float(len) - 2.0f; }

// A slalom from 40 to 120 through eight writer-made gates (poles of model-info 14 and 22) down the
// road's middle, where the input-script car drives: six gates 6 wide about its line, then two
// whose first pole stands on it. The car passes the six, knocks the two poles (their gates missed),
// and the finish books rank 0 and no hearts.
TEST_F(HeartPropsRace, ASlalomThroughWriterMadePolesCountsGatesAndHits) {
  RACER_REQUIRE_GL();
  std::vector<testsupport::OsoRecordDesc> poles;
  for (int g = 0; g < 8; ++g) {
    const float left = g < 6 ? -3.0f : -0.3f, z = Mid(50 + 8 * g);
    poles.push_back(testsupport::SlalomPoleRecord(left, 0.0f, z));
    poles.push_back(testsupport::SlalomPoleRecord(left + 6.0f, 0.0f, z, true));
  }
  const std::vector<QuestCommand> rows = {
      {20, -5, 40, 120, 0}, {20, -10, 17, 0, 0}, {22, -11, 17, 0, 0}, {40, 120, 17, 0, 0}, {121, -13, 17, 0, 0},
  };
  ASSERT_TRUE(Begin(rows, poles)) << race_.why();
  int32_t shown = 0;
  bool ran = false, finite = true;
  for (int f = 0; f < 3000 && quest_special_record[0].quest_num < 1; ++f) {
    const bool in_quest = GetNowHeartCalcMode() == 17;
    race_.Frame();
    finite = finite && PropsFinite(poles.size());
    if (in_quest && GetNowHeartCalcMode() == 17) {
      ran = true;
      shown = disp_temp_heart_point;
      EXPECT_EQ(shown, int32_t((float(slalom_work.gates_passed) - 0.5f * float(slalom_work.poles_hit)) * 56000.0f));
    }
  }
  ASSERT_TRUE(ran) << "the slalom never ran";
  EXPECT_TRUE(finite) << "a pole's body holds a NaN";
  ASSERT_EQ(ham_slalom_pole_count, 16);
  for (int g = 0; g < 8; ++g) EXPECT_EQ(hsd_tbl[g].state & 3u, g < 6 ? 2u : 1u) << "gate " << g;  // passed, missed
  EXPECT_EQ(slalom_work.gates_passed, 6);
  EXPECT_EQ(slalom_work.poles_hit, 2);
  EXPECT_EQ(shown, 280000);
  EXPECT_EQ(quest_special_record[0].rank[0], 0);
  EXPECT_EQ(quest_special_record[0].heart[0], 0);
}

// A bowling rack (pins of model-info 23 and 13 opened at 60 by the quest objects' command) in the
// car's path, the quest from 40 to 200: each pin the car pushes counts once (a strike counts all
// ten), the points are 56000 a pin, the finish adds no hearts, and no pin's body holds a NaN.
TEST_F(HeartPropsRace, ABowlingRackHitAtSpeedCountsThePinsTheCarPushes) {
  RACER_REQUIRE_GL();
  const std::vector<QuestCommand> rows = {
      {20, -5, 40, 200, 0}, {20, -10, 22, 60, 0}, {40, 200, 22, 100, 160}, {201, -13, 22, 0, 0},
  };
  ASSERT_TRUE(Begin(rows, {})) << race_.why();
  ASSERT_TRUE(race_.SetScript("0- 0 9=255\n"));
  int pushes = 0, pushed_frames = 0;
  bool ran = false, finite = true, strike = false;
  int32_t pins = 0;
  for (int f = 0; f < 3000 && quest_special_record[0].quest_num < 1; ++f) {
    const bool in_quest = GetNowHeartCalcMode() == 22;
    race_.Frame();
    if (!in_quest || GetNowHeartCalcMode() != 22) continue;
    ran = true;
    int now = 0;
    for (int32_t ev = kOsoHamFirst; ev < kOsoHamFirst + 10; ++ev) {
      if (CheckEventOpen(ev) != 2) continue;
      const auto* p = static_cast<const tagOsoPhysicsWork*>(GetEventWork(ev));
      // A pin the player's car pushed gets its fallen timer, 780, in that frame.
      now += p->frames == 780;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) finite = finite && std::isfinite(p->body.matrix.m[i][j]);
    }
    if (now > 0 && pushes == 0 && bowl_work.pins == 10) strike = true;
    pushes += now;
    pushed_frames += now > 0;
    pins = bowl_work.pins;
    EXPECT_EQ(disp_temp_heart_point, pins * 56000) << "frame " << f;
  }
  ASSERT_TRUE(ran) << "the bowling quest never ran";
  EXPECT_TRUE(finite) << "a pin's body holds a NaN";
  EXPECT_GT(pushes, 0) << "the car pushed no pin";
  EXPECT_EQ(pins, strike ? 10 : pushes) << pushed_frames << " frames with pushes";
  EXPECT_EQ(quest_special_record[0].heart[0], 0);
}

// A soccer ball (model-info 17, opened at 50 by the quest objects' command) pushed along the
// stretch 40 to 200 by the car: each frame the car pushes it the score grows by a step (29 on this
// stretch) at speed figure 200 or more, else by the step's share of the figure over 800, up to ten
// steps; a ball left behind is put back ahead (and scores nothing that frame); the points are 56000
// a whole step; no body holds a NaN.
TEST_F(HeartPropsRace, ASoccerBallPushedAlongTheStretchScoresByTheCarsSpeed) {
  RACER_REQUIRE_GL();
  const std::vector<QuestCommand> rows = {
      {20, -5, 40, 200, 0}, {20, -10, 19, 50, 0}, {40, 200, 19, 17, 0}, {201, -13, 19, 0, 0},
  };
  ASSERT_TRUE(Begin(rows, {})) << race_.why();
  ASSERT_TRUE(race_.SetScript("0- 0 9=255\n"));
  int pushes = 0;
  bool ran = false, finite = true;
  for (int f = 0; f < 3000 && quest_special_record[0].quest_num < 1; ++f) {
    const bool in_quest = GetNowHeartCalcMode() == 19;
    const int32_t score0 = sccr_work.score;
    race_.Frame();
    if (!in_quest || GetNowHeartCalcMode() != 19) continue;
    ran = true;
    ASSERT_EQ(HAM_SCCR_LEN_DIV, 15);  // (200 - 40 - 2) / 10
    const int32_t div = HAM_SCCR_LEN_DIV;
    if (CheckEventOpen(kOsoHamFirst) != 2) continue;
    const auto* ball = static_cast<const tagOsoPhysicsWork*>(GetEventWork(kOsoHamFirst));
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) finite = finite && std::isfinite(ball->body.matrix.m[i][j]);
    const bool put_back = sccr_work.blink == 60;
    const bool pushed = ball->hit_car == 9 && !put_back;
    pushes += pushed;
    const int32_t k = int32_t(216.72f * 0.6129707f * race_.car().speed);
    const int32_t want = std::min(score0 + (pushed ? (k >= 200 ? div : div * k / 800) : 0), 10 * div);
    EXPECT_EQ(sccr_work.score, want) << "frame " << f << " figure " << k;
    EXPECT_EQ(disp_temp_heart_point, sccr_work.score / div * 56000 - quest_work.lost_heart) << "frame " << f;
  }
  ASSERT_TRUE(ran) << "the soccer quest never ran";
  EXPECT_TRUE(finite) << "the ball's body holds a NaN";
  EXPECT_GT(pushes, 0) << "the car never pushed the ball";
}

// On the headless server: with the bump quest running (a row of the test's own on the short
// course's place 0), the markers (animation 6 of set 44) stand over the cars less than 10 ahead and
// over none farther.
TEST_F(HeartPropsRace, BumpMarkersStandOverTheCarsAhead) {
  RACER_REQUIRE_GL();
  static QuestCommand scripts[kQuestScripts][kQuestRows] = {};
  scripts[0][0] = QuestCommand{22, 600, 23, 18, 23};
  SetQuestScriptSetsForTest(scripts, scripts);
  testsupport::RaceSetup s;
  s.game_mode = 2;
  s.short_course = true;
  s.camera = true;
  s.pictures = true;
  s.traffic_appears = false;
  s.sprite_sets = {44};
  s.script = "";
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  race_.MoveCar(0.0f, -kUnit * 26.0f);
  EventOpen(EV_NAVI_PUB, 20);
  for (int f = 0; f < 5 && GetNowHeartCalcMode() != kBump; ++f) race_.Frame();
  ASSERT_EQ(GetNowHeartCalcMode(), kBump) << "at " << race_.car().place.cslen;
  const int len = race_.car().place.cslen;
  const struct {
    int8_t lane;
    int ahead;
    bool marked;
  } cars[] = {{1, 5, true}, {4, 8, true}, {0, 14, false}};
  std::vector<tagEVWORK_CAR*> traffic;
  for (int i = 0; i < 3; ++i) {
    testsupport::TrafficCarDesc d;
    d.place = race_.car().place;
    d.place.lane = cars[i].lane;
    d.place.cslen = int16_t(len + cars[i].ahead);
    d.kmh = 0.0f;
    traffic.push_back(race_.OpenTraffic(i, d));
    ASSERT_NE(traffic.back(), nullptr) << i;
  }
  for (int f = 0; f < 4; ++f) race_.Frame();
  const char* keep = std::getenv("RACER_KEEP_PICTURES");
  const std::string dir = keep && *keep ? std::string(keep) : race_.dir();
  testsupport::WritePPM(dir + "/bump_markers.ppm", testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight),
                        kScreenWidth, kScreenHeight);
  const uint32_t want = testsupport::BootSetColour(44, 6);
  for (int i = 0; i < 3; ++i) {
    const tagEVWORK_CAR& c = *traffic[size_t(i)];
    int x = 0, y = 0;
    ASSERT_TRUE(race_.Project(_D3DVECTOR3{c.pos[0], c.pos[1], c.pos[2]}, &x, &y)) << i;
    // The marker stands centred on the car: a window round it for those marked, the car's own
    // place for the one farther ahead (the nearer markers spread close to it on the screen).
    int near = 0;
    const int r = cars[i].marked ? 12 : 1;
    const std::vector<uint8_t> px = testsupport::ReadPixels(x - r, y - r, 2 * r + 1, 2 * r + 1);
    for (size_t k = 0; k + 3 < px.size(); k += 4)
      near += std::abs(int(px[k]) - int((want >> 16) & 0xFF)) <= 40 && std::abs(int(px[k + 1]) - int((want >> 8) & 0xFF)) <= 40 &&
              std::abs(int(px[k + 2]) - int(want & 0xFF)) <= 40;
    if (cars[i].marked) {
      EXPECT_GT(near, 20) << "no marker over car " << i << " at " << x << ", " << y;
    } else {
      EXPECT_EQ(near, 0) << "a marker over car " << i << ", " << cars[i].ahead << " ahead";
    }
  }
}

}  // namespace
