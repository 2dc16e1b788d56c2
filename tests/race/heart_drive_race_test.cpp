// The line, drift and cone quests in the headless race, heart mode on a writer-made road whose
// stage places are content 20 of course set 0 (plain script 5): the scripted car keeps to the
// right of the middle line through the line quest (400 to 465, side 1) and drifts with brake taps
// through the drift quest (575 to 610); the points of every frame, the ranks and hearts booked
// follow from the frame trace by the quests' rules, and the heart ring follows the points. A row
// of writer-made cones (physics props of model-info 9, two of 6) counts each cone the car pushes
// once. On the headless server the painted line of the stage (object 4 of set 244) shows on the
// road where its model puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "car/car_work.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/oso.h"
#include "course/testing.h"
#include "race/race.h"
#include "race/testing.h"
#include "tests/race/content_course.h"
#include "testsupport/coli_writer.h"
#include "testsupport/game_reset.h"
#include "testsupport/gl_env.h"
#include "testsupport/oso_writer.h"
#include "testsupport/race_harness.h"
#include "testsupport/sample_quest_lines.h"
#include "testsupport/xmt_writer.h"

namespace {

constexpr float kUnit = 4.0f;  // world units a course length; the road runs towards -z

class HeartDriveRace : public testing::Test {
 protected:
  void SetUp() override { SetGameVer(0); }
  void TearDown() override {
    race_.Stop();
    SetQuestScriptSetsForTest(nullptr, nullptr);
    SetStageUniqueForTest(nullptr, 0);
    testsupport::ResetGameForTest();
  }
  // Heart mode on a straight road of 6 lanes, every stage place content 20.
  static testsupport::RaceSetup Setup(float length) { return StraightHeartSetup(length, 20); }
  bool Begin(const testsupport::RaceSetup& s) { return race_.Start(s) && OpenHeartDisplay(race_); }
  // Moves the car ahead to course length `len` (straight road).
  void SkipTo(int len) {
    const int c = race_.car().place.cslen;
    if (len > c) race_.MoveCar(0.0f, -kUnit * float(len - c));
    race_.Frame();
  }
  void Script(const std::string& lines) { ASSERT_TRUE(race_.SetScript(lines)) << race_.why(); }

  testsupport::RaceHarness race_;
};

// What one frame left behind, and the quest kind that ran in it.
struct Sample {
  HeartCalcMode ran;  // kind running before the frame (its control ran), 3 none
  int len;
  int8_t drift;
  float left, right, centre, speed, meter, start;
  int32_t disp, lost, all, hold;
  uint32_t colour;
};

// The line quest's points by its rules over the frames it ran.
int32_t LinePoints(const std::vector<Sample>& t, int start, int end, int side) {
  int32_t best = 0, last = -1, distance = 0;
  for (const Sample& s : t) {
    if (s.ran != 8) continue;
    if (float(side) * s.centre > 0.0f && s.left * s.right < 0.0f) {
      if (last < 0) last = s.len - 1;
      if (s.len > last) distance += s.len - last, last = s.len;
    } else {
      last = -1;
    }
    best = std::max(best, int32_t(float(distance) / (float(end - start) * 0.9f) * 800000.0f));
    EXPECT_EQ(s.disp, best - s.lost) << "line quest at " << s.len;
  }
  return best;
}

// The drift quest's points and distance by its rules.
struct DriftResult {
  int32_t best = 0, distance = 0, drifts = 0;
};
DriftResult DriftPoints(const std::vector<Sample>& t, int start, int end) {
  DriftResult r;
  int state = 1, grace = 0, last = 0;
  for (const Sample& s : t) {
    if (s.ran != 0) continue;
    const bool drifting = s.drift > 0;
    if (state == 2) {
      if (drifting) grace = std::max(grace - 1, 0);
      else if (grace >= 120) state = 1, last = 0;
      else grace += 2;
    } else if (drifting) {
      state = 2, grace = 0, last = s.len, r.drifts += 1;
    }
    if (state == 2) {
      if (s.len > last) r.distance += s.len - last, last = s.len;
      r.best = std::max(r.best, int32_t(float(r.distance) / float((end - start) * 90 / 100) * 800000.0f));
    }
    EXPECT_EQ(s.disp, r.best - s.lost) << "drift quest at " << s.len;
  }
  return r;
}

int Rank(int32_t h) { return h <= 11 ? 1 : h <= 19 ? 2 : h <= 29 ? 3 : h <= 44 ? 4 : h <= 59 ? 5 : h <= 79 ? 6 : 7; }
float SpeedRate(float a, float b) {
  const float d = a - b;
  return d < 10.0f ? 1.0f : d < 30.0f ? (30.0f - d) / 20.0f : 0.0f;
}

TEST_F(HeartDriveRace, LineAndDriftQuestsOfPlainScriptFiveBookWhatTheTraceGives) {
  RACER_REQUIRE_GL();
  testsupport::RaceSetup s = Setup(2600.0f);
  s.camera = true;
  ASSERT_TRUE(Begin(s)) << race_.why();
  ASSERT_EQ(GetLevelQuestTable(0), 5);
  race_.MoveCar(6.0f, 0.0f);  // lane 4, right of the middle line
  std::vector<Sample> trace;
  auto frame = [&] {
    const HeartCalcMode ran = quest_work.calc_mode;
    race_.Frame();
    const tagEVWORK_CAR& c = race_.car();
    trace.push_back(Sample{ran, c.place.cslen, c.drift_timer, c.ofs_left, c.ofs_right, c.ofs_center, c.speed,
                           c.meter_kmh, quest_work.start_speed, disp_temp_heart_point, quest_work.lost_heart,
                           heart_drift_all_num,
                           quest_work.heart_hold, icon_work.color});
  };
  // Up to speed, then past the pass-cars quest (its finish a stand-in) to the line quest.
  for (int f = 0; f < 240; ++f) frame();
  SkipTo(95);
  while (quest_work.calc_mode != 2 && race_.car().place.cslen < 130) frame();
  ASSERT_EQ(quest_work.calc_mode, 2) << "the pass-cars quest started";
  SkipTo(312);
  while (quest_work.calc_mode != 3 && race_.car().place.cslen < 330) frame();
  ASSERT_EQ(quest_work.quest_index, 1);
  SkipTo(385);
  Script(std::to_string(race_.script_frame()) + "- 0 9=200\n");
  ASSERT_GT(race_.car().ofs_center, 0.0f);
  while (quest_work.quest_index < 2 && race_.car().place.cslen < 480) frame();
  ASSERT_EQ(quest_work.quest_index, 2) << "the line quest ended";
  const int32_t line_points = LinePoints(trace, 400, 465, 1);
  EXPECT_GT(line_points, 0);

  // The drift quest: a brake tap every 30 frames while the throttle is not flat out.
  SkipTo(565);
  {
    std::string taps;
    const uint32_t f0 = race_.script_frame();
    for (uint32_t k = 0; k < 60; ++k) {
      taps += std::to_string(f0 + 30 * k) + "- 0 9=200 10=80\n";
      taps += std::to_string(f0 + 30 * k + 1) + "- 0 9=200 10=0\n";
    }
    Script(taps);
  }
  while (quest_work.quest_index < 3 && race_.car().place.cslen < 640) frame();
  ASSERT_EQ(quest_work.quest_index, 3) << "the drift quest ended";
  const DriftResult drift = DriftPoints(trace, 575, 610);
  EXPECT_GE(drift.drifts, 1);
  EXPECT_GT(drift.best, 0);

  // No penalty on the straight: the points are the best.
  for (const Sample& x : trace) ASSERT_EQ(x.lost, 0) << x.len;
  // The finishes' bookings: the line by whole hearts, the drift by its points.
  const QuestSpecialRecord& rec = quest_special_record[0];
  const Sample* line_end = nullptr;
  const Sample* drift_end = nullptr;
  for (const Sample& x : trace) {
    if (x.ran == 8) line_end = &x;
    if (x.ran == 0) drift_end = &x;
  }
  ASSERT_TRUE(line_end && drift_end);
  // Three quests on the stage and no grade bonus on place 0: the value as it stands.
  {
    const int32_t h = line_points / 10000, r = Rank(h);
    const int32_t v = r == 7 ? 1100000 + int32_t(SpeedRate(line_end->start, line_end->meter) * 400000.0f) : h * 10000;
    EXPECT_EQ(rec.rank[1], r);
    EXPECT_EQ(rec.heart[1], v / 10000);
  }
  {
    const int32_t h = drift.best / 10000, r = Rank(h);
    const float ratio = float(drift.distance) / float(610 - 575);
    const int32_t v = r == 7 ? 800000 + (ratio >= 0.9f ? int32_t((ratio - 0.9f) / 0.1f * 300000.0f) : 0) +
                                   int32_t(SpeedRate(drift_end->start, drift_end->meter) * 400000.0f)
                             : drift.best;
    EXPECT_EQ(rec.rank[2], r);
    EXPECT_EQ(rec.heart[2], v / 10000);
  }
  // The ring: the whole temporary hearts plus one while a quest runs; white while not negative.
  for (const Sample& x : trace) {
    if (x.ran != 8 && x.ran != 0) continue;
    EXPECT_EQ(x.all, std::max(x.disp / 10000 + 1, 0)) << x.len;
    if (x.disp >= 0) {
      EXPECT_EQ(x.colour, 0xFFFFFFFFu) << x.len;
    }
  }
}

TEST_F(HeartDriveRace, EachConeTheCarPushesCountsOnceTheWrongOnesAgainst) {
  RACER_REQUIRE_GL();
  testsupport::RaceSetup s = Setup(1200.0f);
  s.camera = true;
  // Script 5 of the test's own: a cone quest over 20 to 200, cone kind 9, target 20.
  static QuestCommand rows[kQuestScripts][kQuestRows] = {};
  rows[5][0] = QuestCommand{20, 200, 7, 9, 20};
  SetQuestScriptSetsForTest(rows, rows);
  // Ten cones (model-info 9) then two wrong ones (6) down the middle of the road.
  std::vector<testsupport::OsoRecordDesc> row;
  for (int k = 0; k < 12; ++k) {
    testsupport::OsoRecordDesc r = testsupport::PylonRecord(0.0f, 0.0f, -kUnit * float(40 + 6 * k));
    r.info = k < 10 ? 9 : 6;
    row.push_back(r);
  }
  s.objects = testsupport::OsoTableBytes(row);
  s.script = "0- 0 9=160\n";
  ASSERT_TRUE(Begin(s)) << race_.why();
  std::vector<int> first_push(row.size(), -1);
  for (int f = 0; f < 3000 && quest_work.quest_index < 1; ++f) {
    race_.Frame();
    for (size_t k = 0; k < row.size(); ++k) {
      const int32_t ev = EV_CS_OSO01 + int32_t(k);
      const auto* p = CheckEventOpen(ev) == 2 ? static_cast<const tagOsoPhysicsWork*>(GetEventWork(ev)) : nullptr;
      if (p && p->frames > 0 && first_push[k] < 0) first_push[k] = f;
    }
  }
  ASSERT_EQ(quest_work.quest_index, 1) << "the cone quest ended";
  int right = 0, wrong = 0;
  for (size_t k = 0; k < row.size(); ++k)
    if (first_push[k] >= 0) (k < 10 ? right : wrong) += 1;
  EXPECT_EQ(right, 10);
  EXPECT_EQ(wrong, 2);
  // n = 10 - 3 x 2 = 4 of 20: 160000 points, rank 2; a stage of one quest triples the value.
  EXPECT_EQ(disp_temp_heart_point, 160000);
  EXPECT_EQ(quest_special_record[0].rank[0], 2);
  EXPECT_EQ(quest_special_record[0].heart[0], 48);
}

TEST_F(HeartDriveRace, ThePaintedLineOfContentTwentyShowsOnTheRoad) {
  RACER_REQUIRE_GL();
  // The sample tree's short course draws its road; every place answers content 20.
  testsupport::RaceSetup s = Setup(2600.0f);
  s.short_course = true;
  s.short_course_length = 2600.0f;
  s.camera = true;
  s.pictures = true;
  s.shots = {5};
  const testsupport::PaintedLineDesc line = testsupport::Content20Line();
  s.model_sets[244] = testsupport::BuildXmtFile(testsupport::WithPaintedLines(
      testsupport::SampleXmtModelSet(), {{testsupport::kContent20LineObject, line}}));
  ASSERT_TRUE(Begin(s)) << race_.why();
  race_.MoveCar(6.0f, 0.0f);
  SkipTo(line.from - 12);
  for (int f = 0; f < 3; ++f) race_.Frame();
  // Points along the line ahead of the car, raised by 0.1 as the line is drawn.
  int seen = 0, looked = 0;
  for (int l = line.from + 2; l < line.from + 12; l += 2) {
    int x = 0, y = 0;
    if (!race_.Project(_D3DVECTOR3{0.0f, 0.1f, -kUnit * float(l)}, &x, &y)) continue;
    ++looked;
    const testsupport::Rgb p = race_.Pixel(x, y);
    const auto near = [](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= 40; };
    if (near(p.r, testsupport::kPaintedLineColour[0]) && near(p.g, testsupport::kPaintedLineColour[1]) &&
        near(p.b, testsupport::kPaintedLineColour[2]))
      ++seen;
  }
  ASSERT_GT(looked, 0) << "the line's points are in view";
  EXPECT_EQ(seen, looked);
  // Beside the line, the road's side is not painted.
  int x = 0, y = 0;
  ASSERT_TRUE(race_.Project(_D3DVECTOR3{8.0f, 0.1f, -kUnit * float(line.from + 6)}, &x, &y));
  const testsupport::Rgb q = race_.Pixel(x, y);
  EXPECT_FALSE(q.r > 200 && q.g > 160 && q.b < 90);
}

}  // namespace
