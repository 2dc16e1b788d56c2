// Heart mode in the headless race on the sample tree's short course (course set 0): the head-up
// display task runs the heart system. With 100 hearts, two hard crashes outside any quest (crash
// motions of kind 2, started as a wall hit starts them) cost 50 hearts each in the frame they
// start and nothing while they play on, the shown value following the frame's steps down to 0;
// the first stage clear (onto place 1, by the referee) books level 0 with the special bonus that
// the drive's trace gives. The test moves the car past the long straight stretches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_coli.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "race/quest_traffic.h"
#include "race/race.h"
#include "race/testing.h"
#include "sound/sound.h"
#include "tests/race/content_course.h"
#include "testsupport/boot_tree.h"
#include "testsupport/game_reset.h"
#include "testsupport/race_harness.h"
#include "testsupport/short_course.h"

namespace {

using testsupport::kShortSampleLength;

constexpr int kSections = int(kShortSampleLength / 4.0f);
constexpr float kUnit = 4.0f;  // a course length; the roads run towards -z

class HeartRace : public HeartRaceTest {};

// What the special bonus reads of the player's car in one frame.
struct Sample {
  uint32_t road;
  uint16_t total;
  int8_t drift;
  uint8_t coli, flags;
  uint32_t wheels, ground;
};

// The drift and clean lengths over a trace, by the special bonus's rules.
struct Lengths {
  int32_t branch_start = -1, drift = 0, drift_mark = 0, clean = 0, clean_mark = 0;
  void Add(const Sample& s) {
    if (s.flags & 0x08u) return;
    if (s.road != 1) return;
    const int32_t c = int16_t(s.total);
    if (branch_start == -1) branch_start = c;
    if (s.drift > 0) {
      if (drift_mark > 0 && c > drift_mark) drift += c - drift_mark;
      if (drift_mark <= 0 || c > drift_mark) drift_mark = c;
    } else {
      drift_mark = -1;
    }
    if (!(s.coli & 0x08u) && (s.wheels & 0x3B00u) && !(s.ground & 0x010F407Cu)) {
      if (clean_mark > 0 && c <= clean_mark) return;
      if (clean_mark > 0) clean += c - clean_mark;
      clean_mark = c;
    } else {
      clean_mark = -1;
    }
  }
};

// The quest cars (traffic events 13 to 32 with the quest flag) of a race, watched after each frame:
// how many appeared, how often they stood before the quest's start (-17 at 249 to 252) and moved
// after it, and from the quest's end that every car it had was handed to removal and when each
// closed.
class QuestCarWatch {
 public:
  static bool QuestCar(int32_t ev) {
    return ev >= 13 && ev <= 32 && CheckEventOpen(ev) == 2 && (evwork_car[ev - 9].othcar_ctrl.ai_flags3 & 4u) != 0;
  }
  // After a frame, the player's car at course length `len`; `first_seen` checks a car the frame it
  // appears.
  void Scan(int len, const std::function<void(int32_t, const tagEVWORK_CAR&)>& first_seen) {
    now_.clear();
    for (int32_t ev = 13; ev <= 32; ++ev) {
      if (!QuestCar(ev)) continue;
      now_.push_back(ev);
      const tagEVWORK_CAR& q = evwork_car[ev - 9];
      if (!seen_[ev]) {
        seen_[ev] = true;
        ++appeared;
        first_seen(ev, q);
      }
      if (len < 249) standing += q.speed == 0.0f ? 1 : -1000;
      if (len > 252 && q.speed > 0.0f) ++moving;
    }
  }
  // Then, `ended` true from the frame the quest ended on: true once every car it had has closed.
  bool Closed(int frame, bool ended) {
    if (ended && end_frame < 0) {
      end_frame = frame;
      at_end = before_end_;
      EXPECT_TRUE(now_.empty()) << "no car keeps its quest flag after the quest";
      for (int32_t ev : at_end) EXPECT_TRUE(evwork_car[ev - 9].othcar_ctrl.ai_flags & kOthAiVanish) << ev;
    }
    before_end_ = now_;
    if (end_frame < 0) return false;
    for (int32_t ev : at_end)
      if (!closed_after.count(ev) && CheckEventOpen(ev) == 0) closed_after[ev] = frame - end_frame;
    return closed_after.size() == at_end.size();
  }

  int appeared = 0, standing = 0, moving = 0, end_frame = -1;
  std::vector<int32_t> at_end;          // the quest cars of the frame before the end
  std::map<int32_t, int> closed_after;  // event -> frames after the end at which it closed

 private:
  bool seen_[33] = {};
  std::vector<int32_t> now_, before_end_;
};

TEST_F(HeartRace, CrashesCostHeartsOnceAndTheStageClearBooksTheLevel) {
  SetGameVer(0);
  testsupport::RaceSetup s;
  s.game_mode = 2;
  s.short_course = true;
  s.short_course_length = kShortSampleLength;
  s.traffic_appears = false;
  s.game_timer = 6000;
  s.script = "0- 0 9=255\n";  // full throttle throughout
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  race_.MoveCar(-6.0f, 0.0f);  // lane 1
  // The head-up display, as the race start opens it; its Init starts the heart system.
  EventOpen(EV_NAVI_PUB, 20);
  race_.Frame();
  ASSERT_EQ(CheckEventOpen(EV_NAVI_PUB), 2);
  AddHeartPoint(100 * GetOneHeartPoint());

  // Crash motions started in the cars' frame, as a hard wall hit starts them.
  int crash_at = -1;
  int frame = 0;
  race_.SetBeforeTraffic([&] {
    if (frame != crash_at) return;
    tagEVWORK_CAR& car = race_.car();
    SetCrushMotion(&car, 2, 0, 0);
    CalcCrushMotion(&car);
  });

  std::vector<int32_t> calc, shown;
  Lengths lengths;
  int crash_frames[2] = {-1, -1};
  int crashes = 0, clear_frame = -1;
  int32_t calc_before_clear = 0;
  for (; frame < 6000 && clear_frame < 0; ++frame) {
    tagEVWORK_CAR& car = race_.car();
    const int c = car.place.cslen;
    // Two crashes on the first course road, the second once the first motion has ended.
    if (crashes == 0 && c >= 20) crash_at = frame;
    if (crashes == 1 && frame > crash_frames[0] + 10 && !(car.crash_flags & 0x3u)) crash_at = frame;
    int to = -1;
    if (crashes == 2 && car.place.road == 0) {
      const int load_point = testsupport::ShortStageLoadPoint(kSections);
      if (c > 6 && c < 92) to = 94;
      else if (c >= load_point - 3 && c < load_point && GetStageLoadState() != 18) to = 100;
      else if (c > load_point + 6 && c < kSections - 8) to = kSections - 4;
    } else if (crashes == 2 && GetStageLoadState() > 9) {
      const int load_point = testsupport::ShortBranchLoadPoint(kSections);
      if (c > load_point + 6 && c < kSections - 30) to = kSections - 26;
    }
    if (to >= 0) race_.MoveCar(0.0f, -kUnit * float(to - c));

    const int32_t before = GetTrueHeartValue();
    const int32_t shown_before = GetHeartValue();
    race_.Frame();
    if (frame == crash_at) {
      crash_frames[crashes++] = frame;
      crash_at = -1;
    }
    if (GetStageClearFlag()) {
      clear_frame = frame;
      calc_before_clear = before;
      break;
    }
    const Sample smp{car.place.road,          car.total_cslen, car.drift_timer, car.coli_flags,
                     car.flags,               car.wheel_kinds, car.body_kind};
    lengths.Add(smp);
    // The heart value moves only by heavy crashes, in their first frame (or a car-to-car impact).
    const int kind = CrushKindOf(&car);
    const bool heavy = kind == 1 || kind == 2 || kind == 5 || kind == 6 || kind == 12 || kind == 13 || kind == 14;
    const bool starts = heavy && ((car.crash_flags & 0x1u) || (car.coli_flags & 0x08u));
    const int32_t lost = starts ? 500000 : 0;
    const int32_t want = before - lost < 0 ? 0 : before - lost;
    EXPECT_EQ(GetTrueHeartValue(), want) << frame;
    // The shown value: 1/32 of the difference a frame from 2 hearts' worth, else at once; 0 below 0.
    int32_t d = shown_before;
    const int32_t e = (before - lost - d) / 32;
    if (std::abs(e) * 32 >= 20000) {
      d += e;
    } else {
      d = before - lost;
    }
    if (d < 0) d = 0;
    EXPECT_EQ(GetHeartValue(), d) << frame;
    calc.push_back(GetTrueHeartValue());
    shown.push_back(GetHeartValue());
  }
  ASSERT_EQ(crashes, 2);
  ASSERT_GE(clear_frame, 0) << "no stage clear; the car at place " << race_.car().place.stage << " road "
                            << race_.car().place.road << " course length " << race_.car().place.cslen;
  EXPECT_EQ(int32_t(race_.car().place.stage), 1);
  // 50 hearts each, in the crash frames only.
  EXPECT_EQ(calc[size_t(crash_frames[0] - 0)], 500000);
  EXPECT_EQ(calc[size_t(crash_frames[1])], 0);
  EXPECT_EQ(shown.back(), 0);
  EXPECT_EQ(calc_before_clear, 0);

  // Level 0's booking: no quests, so every heart of the level is free and the bonus applies.
  const tagEVWORK_CAR& car = race_.car();
  ASSERT_NE(car.spec, nullptr);
  int32_t bonus = 0;
  const int32_t d = int16_t(car.total_cslen) - lengths.branch_start;
  EXPECT_GE(lengths.branch_start, 0) << "the car never reached the branch road";
  if (lengths.branch_start != -1 && d > 0) {
    const int32_t a = std::min(int32_t(std::trunc(float(lengths.drift) / (float(d) * 0.7f / 5.0f))), 5);
    const int32_t b = std::min(int32_t(std::trunc(float(lengths.clean) / (float(d) * 0.8f / 5.0f))), 5);
    bonus += 10 * std::max(a, b);
  }
  const float meter = GetKeepAveSpeed(0) * CarSpec(car.spec, 122);
  if (meter > 250.0f) bonus += int32_t(std::trunc(meter - 250.0f)) * 2;
  SCOPED_TRACE("clear at frame " + std::to_string(clear_frame) + ", drift " + std::to_string(lengths.drift) +
               ", clean " + std::to_string(lengths.clean) + ", average on the meter " + std::to_string(meter));
  // The shown level hearts start from the hearts without the bonus (0) and count up by 3.
  EXPECT_EQ(GetStageHeartDispNum(0), std::min(bonus, 3));
  EXPECT_EQ(GetStageHeartNum(0), bonus);
  EXPECT_EQ(quest_special_record[0].free_heart, bonus);
  EXPECT_EQ(quest_work.heart_base, bonus);
  EXPECT_EQ(GetTrueHeartValue(), bonus * GetOneHeartPoint());
  EXPECT_EQ(quest_work.level_stage[1], 1);
  EXPECT_EQ(GetNowHeartCalcMode(), 3);
}

// Heart mode's quest script on place 0 (script 0) driven at about 100 km/h: each command fires on
// its frame, the stage's traffic stays away from 51 to 400 (only the quest's own cars appear) and
// comes back after, both quests start and end at their lengths, nothing fires on the branch road,
// and place 1's script (script 1) starts at its first row.
TEST_F(HeartRace, TheQuestScriptRunsAlongTheStageAndTheNextStageStartsItsOwn) {
  SetGameVer(0);
  constexpr float kLength = 2600.0f;  // 650 course lengths
  constexpr int kN = int(kLength / 4.0f);
  testsupport::RaceSetup s;
  s.game_mode = 2;
  s.short_course = true;
  s.short_course_length = kLength;
  s.script = "0- 0 9=255\n";
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  race_.MoveCar(-6.0f, 0.0f);  // lane 1
  EventOpen(EV_NAVI_PUB, 20);
  race_.Frame();
  ASSERT_EQ(CheckEventOpen(EV_NAVI_PUB), 2);

  struct Event {
    int frame;
    uint32_t stage, road;
    int len;
    std::string what;
  };
  std::vector<Event> events;
  std::map<int, int> first_frame;  // place 0's course length -> first frame at or past it
  int new_cars_quiet = 0, new_cars_after = 0, throttle = -1;
  bool running[20] = {};
  const char* const kNames[] = {"set_icon_work", "SetOthcarHAM", "ActivateOthcarHAM", "HeartInit_othcar",
                                "HeartSetup_drift2", "FinishOthcarHAM", "HeartFinish_", "set_icon_rank"};
  int frame = 0;
  for (; frame < 20000; ++frame) {
    tagEVWORK_CAR& car = race_.car();
    const int c = car.place.cslen;
    const uint32_t stage = car.place.stage, road = car.place.road;
    if (stage == 1 && road == 0 && c >= 70) break;
    // About 100 km/h, re-decided every 10 frames.
    if (frame % 10 == 0) {
      const int want = car.meter_kmh < 100.0f ? 255 : 0;
      if (want != throttle) {
        throttle = want;
        ASSERT_TRUE(race_.SetScript(std::to_string(race_.script_frame()) + "- 0 9=" + std::to_string(want) + "\n"));
      }
    }
    // Past the stretches with nothing to see.
    int to = -1;
    if (stage == 0 && road == 0) {
      if (c >= 117 && c < 120 && GetStageLoadState() != 18) to = 100;
      else if (c > 610 && c < kN - 8) to = kN - 4;
    } else if (road != 0 && GetStageLoadState() > 9) {
      const int load_point = testsupport::ShortBranchLoadPoint(kN);
      if (c > load_point + 6 && c < kN - 30) to = kN - 26;
    } else if (stage == 1 && road == 0 && c > 6 && c < 40) {
      to = 45;
    }
    if (to >= 0) {
      race_.MoveCar(0.0f, -kUnit * float(to - c));
      race_.Frame();
      continue;
    }
    const size_t log0 = testsupport::CallLog().size();
    const int32_t appear0 = SetOthcarAppearFlag(1);
    SetOthcarAppearFlag(appear0);
    const HeartCalcMode mode0 = quest_work.calc_mode;
    const HeartLineStruct* line0 = quest_work.start_line;
    race_.Frame();
    const int len = car.place.cslen;
    const uint32_t st = car.place.stage, rd = car.place.road;
    if (st == 0 && rd == 0)
      for (int l = 0; l <= len; ++l) first_frame.emplace(l, frame);
    auto add = [&](const std::string& what) { events.push_back(Event{frame, st, rd, len, what}); };
    if (quest_work.start_line != line0 && quest_work.start_line)
      add("lines " + std::to_string(quest_work.start_line->len) + " " + std::to_string(quest_work.end_line->len));
    const int32_t appear = SetOthcarAppearFlag(1);
    SetOthcarAppearFlag(appear);
    if (appear != appear0) add("appear " + std::to_string(appear));
    for (size_t i = log0; i < testsupport::CallLog().size(); ++i) {
      const std::string& l = testsupport::CallLog()[i];
      for (const char* n : kNames)
        if (l.rfind(n, 0) == 0) add(l);
    }
    if (quest_work.calc_mode != mode0) add("mode " + std::to_string(quest_work.calc_mode));
    // Traffic cars that appear ahead of the player.
    for (int i = 0; i < 20; ++i) {
      const bool now = CheckEventOpen(EventID(13 + i)) == 2;
      const tagEVWORK_CAR& t = evwork_car[13 + i - 9];
      const bool quest_car = (t.othcar_ctrl.ai_flags3 & 4u) != 0;
      if (now && !running[i] && !quest_car && st == 0 && rd == 0 && t.place.road == 0 && t.place.cslen > len) {
        if (len > 51 && len < 400) ++new_cars_quiet;
        if (len > 400) ++new_cars_after;
      }
      running[i] = now;
    }
  }
  ASSERT_LT(frame, 20000) << "the car never reached place 1";

  // Place 0's events: (start length, frames after the first frame there, event).
  struct Want {
    int at, after;
    const char* what;
  };
  const Want want0[] = {
      {50, 0, "lines 90 400"},
      {50, 1, "appear 0"},
      {50, 2, "SetOthcarHAM 0"},
      {50, 3, "set_icon_work 0 4 2 30 -1"},
      {80, 0, "ActivateOthcarHAM"},
      {90, 0, "HeartInit_othcar 90 400 15 21"},
      {90, 0, "mode 2"},
      {400, 0, "appear 1"},
      {400, 0, "FinishOthcarHAM"},
      {400, 0, "HeartFinish_othcar"},
      {400, 0, "set_icon_rank 1"},
      {400, 0, "mode 3"},
      {495, 0, "lines 535 570"},
      {495, 1, "set_icon_work 0 1 2 30 -1"},
      {535, 0, "mode 0"},
      {570, 0, "FinishOthcarHAM"},
      {570, 0, "set_icon_rank 1"},
      {570, 0, "mode 3"},
  };
  std::vector<std::string> got0, want_names;
  for (const Want& w : want0) want_names.push_back(w.what);
  size_t k = 0;
  for (const Event& e : events) {
    if (e.stage != 0) continue;
    EXPECT_EQ(e.road, 0u) << "on the branch road: " << e.what;
    got0.push_back(e.what);
    if (k < std::size(want0) && e.what == want0[k].what) {
      EXPECT_EQ(e.frame, first_frame[want0[k].at] + want0[k].after) << e.what << " at length " << e.len;
      ++k;
    }
  }
  EXPECT_EQ(got0, want_names);
  EXPECT_EQ(new_cars_quiet, 0);
  EXPECT_GT(new_cars_after, 0);
  // The pass-cars quest, in which the car passed too few cars, and the drift quest, driven
  // without a drift, booked rank 1 on level 0.
  EXPECT_EQ(quest_special_record[0].quest_num, 2);
  EXPECT_EQ(quest_special_record[0].rank[0], 1);
  EXPECT_EQ(quest_special_record[0].rank[1], 1);
  // Place 1 runs script 1 from its first row: its first quest's lines at 60.
  std::vector<std::string> got1;
  for (const Event& e : events)
    if (e.stage == 1) got1.push_back(std::to_string(e.len) + " " + e.what);
  ASSERT_FALSE(got1.empty());
  EXPECT_EQ(got1[0], "60 lines 100 175");
  EXPECT_EQ(quest_work.quest_index, 0);
}

// A car-heart quest with quest traffic table 20 on place 0 (script 0 replaced), driven at about
// 100 km/h from course length 190: the table's cars appear 30 to 50 lengths ahead of the player,
// standing until command -17 sets them going; while the quest runs they carry hearts; at its end
// they are handed to the traffic manager and gone within its 60 frames and a few more.
TEST_F(HeartRace, QuestCarsStandUntilSetGoingCarryHeartsAndLeaveAfterTheQuest) {
  SetGameVer(0);
  static QuestCommand rows[kQuestScripts][kQuestRows] = {};
  const QuestCommand script[] = {{200, -1, 0, 0, 0}, {200, -14, 20, 0, 0}, {250, -17, 0, 0, 0},
                                 {260, 455, 11, 6, 8}, {455, -2, 0, 0, 0}};
  for (size_t i = 0; i < std::size(script); ++i) rows[0][i] = script[i];
  SetQuestScriptSetsForTest(rows, rows);
  testsupport::RaceSetup s;
  s.game_mode = 2;
  s.short_course = true;
  s.short_course_length = 2600.0f;
  s.script = "0- 0 9=255\n";
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  race_.MoveCar(-6.0f, -kUnit * 190.0f);
  EventOpen(EV_NAVI_PUB, 20);
  race_.Frame();
  ASSERT_EQ(CheckEventOpen(EV_NAVI_PUB), 2);
  QuestCarWatch cars;
  int with_hearts = 0, throttle = -1;
  for (int frame = 0; frame < 8000; ++frame) {
    tagEVWORK_CAR& car = race_.car();
    if (frame % 10 == 0) {
      const int want = car.meter_kmh < 100.0f ? 255 : 0;
      if (want != throttle) {
        throttle = want;
        ASSERT_TRUE(race_.SetScript(std::to_string(race_.script_frame()) + "- 0 9=" + std::to_string(want) + "\n"));
      }
    }
    race_.Frame();
    const int len = car.place.cslen;
    cars.Scan(len, [&](int32_t ev, const tagEVWORK_CAR& q) {
      const int ahead = q.place.cslen - len;
      EXPECT_GE(ahead, 29) << "event " << ev << " at " << len;
      EXPECT_LE(ahead, 51) << "event " << ev << " at " << len;
    });
    if (GetNowHeartCalcMode() == 11)
      for (int i = 0; i < kAttachHeartRecords; ++i)
        with_hearts += QuestCarWatch::QuestCar(GetQuestAttachHeartTbl()[i].event);
    if (cars.Closed(frame, len >= 455)) break;
  }
  EXPECT_GE(cars.appeared, 8);
  EXPECT_GT(cars.standing, 0);
  EXPECT_GT(cars.moving, 0);
  EXPECT_GT(with_hearts, 0);
  ASSERT_GE(cars.end_frame, 0) << "the car never reached the quest's end";
  // Those behind the player the traffic manager closes at once, the others after its countdown.
  EXPECT_FALSE(cars.at_end.empty());
  for (const auto& [ev, after] : cars.closed_after) EXPECT_LE(after, 70) << ev;
  EXPECT_EQ(quest_special_record[0].quest_num, 1);
  SetQuestScriptSetsForTest(nullptr, nullptr);
}

// Place 0 of a writer-made course set to content 19 of course set 0, whose plain script (4) runs
// a car-heart quest (6 of 8, from 260 to 455) over quest traffic table 20. The input-script car
// drives at full throttle from course length 205 in lane 0, beside the table's lane-1 cars: the
// cars appear ahead standing, move from -17 on with their hearts, and the hearts on the player's
// side are taken as the car passes them. The quest's count, points, rank and booked hearts follow
// the hearts the run saw taken; the quest cars leave after the quest.
TEST_F(HeartRace, ThePlainScriptOfContent19TakesHeartsFromTheQuestCarsItPasses) {
  SetGameVer(0);
  constexpr float kLength = 2600.0f;
  testsupport::RaceSetup s = ContentCourseSetup(19, kLength);
  s.script = "0- 0 9=255\n";
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  ASSERT_EQ(GetStageUniqueNum(0), 19);
  race_.MoveCar(-10.0f, -kUnit * 205.0f);  // lane 0
  EventOpen(EV_NAVI_PUB, 20);
  race_.Frame();
  ASSERT_EQ(CheckEventOpen(EV_NAVI_PUB), 2);
  ASSERT_EQ(GetLevelQuestTable(0), 4);
  const int32_t one = GetOneHeartPoint();
  QuestCarWatch cars;
  int taken = 0, rank = -1;
  int32_t booked = 0, slot = -1, num = -1;
  for (int frame = 0; frame < 6000; ++frame) {
    const tagEVWORK_CAR& car = race_.car();
    // The hearts present before the frame, and where the player's car was.
    tagAttachHeart hearts[kAttachHeartRecords];
    std::copy(GetQuestAttachHeartTbl(), GetQuestAttachHeartTbl() + kAttachHeartRecords, hearts);
    const bool in_quest = GetNowHeartCalcMode() == 11;
    const int32_t value0 = GetTrueHeartValue();
    const int32_t slot0 = quest_work.quest_index, num0 = quest_special_record[0].quest_num;
    const size_t log0 = testsupport::CallLog().size();
    race_.Frame();
    const int len = car.place.cslen;
    cars.Scan(len, [&](int32_t ev, const tagEVWORK_CAR& q) {
      EXPECT_GT(q.place.cslen, len) << "event " << ev << " appears ahead";
      if (len < 249) {
        EXPECT_EQ(q.speed, 0.0f) << "event " << ev << " appears standing";
      }
    });
    // A heart that went in this frame, near the player's car, was taken.
    if (in_quest && GetNowHeartCalcMode() == 11) {
      const tagAttachHeart* after = GetQuestAttachHeartTbl();
      for (int i = 0; i < kAttachHeartRecords; ++i)
        for (int k = 0; k < 2; ++k)
          if (hearts[i].event == after[i].event && hearts[i].present[k] && !after[i].present[k]) {
            const float dx = after[i].world[k].x - car.pos[0], dz = after[i].world[k].z - car.pos[2];
            EXPECT_LE(dx * dx + dz * dz, 16.0f + 8.0f) << "a heart went far from the car at " << len;
            ++taken;
          }
      EXPECT_EQ(car_heart_work.taken, taken) << len;
      // The quest's full score, 800000, for 6 hearts; a share of it below.
      EXPECT_EQ(car_heart_work.points, taken >= 6 ? 800000 : int32_t(double(taken) / 6.0 * 800000.0)) << len;
    }
    for (size_t i = log0; i < testsupport::CallLog().size(); ++i) {
      const std::string& l = testsupport::CallLog()[i];
      if (in_quest && l.rfind("set_icon_rank ", 0) == 0) {
        rank = std::stoi(l.substr(14));
        booked = GetTrueHeartValue() - value0;
        slot = slot0;
        num = num0;
      }
    }
    if (cars.Closed(frame, in_quest && GetNowHeartCalcMode() != 11)) break;
  }
  ASSERT_GE(cars.end_frame, 0) << "the quest never ended";
  EXPECT_GE(cars.appeared, 8);
  EXPECT_GT(cars.standing, 0);
  EXPECT_GT(cars.moving, 0);
  EXPECT_GT(taken, 0) << "the car took no heart";
  // The finish booked the rank it showed and the hearts it added, in the quest's slots.
  ASSERT_GE(rank, 0);
  ASSERT_TRUE(slot >= 0 && slot < kQuestSlots && num >= 0 && num < kQuestSlots) << slot << " " << num;
  const QuestSpecialRecord& rec = quest_special_record[0];
  EXPECT_EQ(rec.rank[slot], rank);
  EXPECT_EQ(rec.heart[num] * one, booked);
  EXPECT_EQ(rank == 0, taken == 0);
  // Every quest car was handed to the traffic manager at the end and closed by it (those beside
  // the player once their countdown has run out of view).
  EXPECT_FALSE(cars.at_end.empty());
  EXPECT_EQ(cars.closed_after.size(), cars.at_end.size());
}

// A warp to place 7 with level 3's grade set to 1 runs script 19: the seven rivals of table 0 stand
// from 102, set off at -18 and race the player through quest 14 (100 to 600). Each frame of the
// quest the place is one more than the rivals ahead of the player (gone ones counting as ahead),
// except that for the frames after an overtaking it cannot get worse. The test moves the player's
// car into the pack once, so that the place changes.
TEST_F(HeartRace, AWarpToPlace7RacesSevenRivalsAndThePlaceFollowsThePack) {
  SetGameVer(0);
  ASSERT_TRUE(race_.Start(WarpedHeartSetup(7))) << race_.why();
  race_.MoveCar(-6.0f, -kUnit * 20.0f);  // lane 1
  ASSERT_TRUE(OpenHeartDisplay(race_));
  ASSERT_EQ(GetNowStageLevel(7), 3);
  quest_special_record[3].grade = 1;
  ASSERT_EQ(GetLevelQuestTable(7), 19);
  const RivalcarQuestWork& w = rivalcar_quest_work;
  int quest_frames = 0, moving = 0, changes = 0, moved_in = 0;
  std::set<int32_t> rivals;
  bool ended = false;
  for (int frame = 0; frame < 8000 && !ended; ++frame) {
    tagEVWORK_CAR& car = race_.car();
    const bool in_quest = GetNowHeartCalcMode() == 14;
    const int16_t hold0 = w.hold, place0 = w.place;
    race_.Frame();
    if (!in_quest || GetNowHeartCalcMode() != 14) {
      ended = in_quest;
      continue;
    }
    ++quest_frames;
    // The pack as the trace sees it.
    int ahead = 0;
    bool tie = false;
    for (int i = 0; i < w.rival_count && i < kRivalEvents; ++i) {
      const int32_t ev = w.rival_event[i];
      rivals.insert(ev);
      if (CheckEventOpen(ev) != 2 || evwork_car[ev - 9].place.stage != car.place.stage) {
        ++ahead;
        continue;
      }
      const tagEVWORK_CAR& r = evwork_car[ev - 9];
      if (r.speed > 0.0f) ++moving;
      if (r.total_cslen > car.total_cslen) ++ahead;
      tie = tie || r.total_cslen == car.total_cslen;
    }
    if (!tie) {
      const int want = hold0 > 0 ? std::min(ahead + 1, int(place0)) : ahead + 1;
      EXPECT_EQ(w.place, want) << "frame " << frame << " at " << car.place.cslen << " hold " << hold0;
    }
    if (w.place != place0) ++changes;
    // Once the pack has set off, the car is put among it, behind its third car.
    if (moved_in == 0 && car.place.cslen > 150 && w.order[2] >= 10) {
      const tagEVWORK_CAR& third = evwork_car[w.order[2] - 9];
      if (third.place.cslen > car.place.cslen + 10) {
        race_.MoveCar(0.0f, -kUnit * float(third.place.cslen - 3 - car.place.cslen));
        moved_in = frame;
      }
    }
  }
  EXPECT_TRUE(ended) << "the rival quest never ended";
  EXPECT_GT(quest_frames, 100);
  EXPECT_EQ(rivals.size(), 7u);
  EXPECT_GT(moving, 0);
  EXPECT_GT(changes, 0) << "the place never changed";
  SetWarpDestStage(0);
}

}  // namespace
