// The quest traffic: the tables the scripts name, and the spawner on a fixture road whose course
// lanes have their lane paths (lane path n + 1 carries a row of lane n), the player on course
// length 100 of the course in heart mode.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../traffic/traffic_road.h"
#include "car/car.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/testing.h"
#include "race/quest_traffic.h"
#include "race/race.h"
#include "race/testing.h"
#include "testsupport/game_reset.h"

namespace {

using namespace trafficfx;

// Tests that need their own rows overwrite this table in the game's global array, so it must stay
// a number that the scripts do not use; the fixture puts the old rows back afterwards.
constexpr int kTestTable = 29;  // no script names it
constexpr uint8_t kQuestCar = 1u << 2, kQuestFigure = 1u << 3;

// ---------------------------------------------------------------------------------------------
// The tables
// ---------------------------------------------------------------------------------------------

bool EndRow(const HamOthcarTable& r) { return r.len < 0 || r.lane < 0; }

// Every quest led by its -14 command in a script: the table argument and the quest row.
struct TrafficQuest {
  std::string where;
  long arg;
  QuestCommand quest;
};
// Walks each script up to its first row with start_len 0. A row with end_len -14 carries the table
// argument in kind, and the next row with a positive end_len takes it. The argument is then reset
// to -1, so a later quest with no -14 row of its own is not listed; of two -14 rows in succession
// the last counts.
std::vector<TrafficQuest> TrafficQuests(const QuestCommand (*set)[kQuestRows], const char* name) {
  std::vector<TrafficQuest> out;
  for (int s = 0; s < kQuestScripts; ++s) {
    long arg = -1;
    for (int i = 0; i < kQuestRows && set[s][i].start_len != 0; ++i) {
      const QuestCommand& r = set[s][i];
      if (r.end_len == -14) arg = r.kind;
      if (r.end_len > 0 && arg >= 0) {
        out.push_back({std::string(name) + " script " + std::to_string(s), arg, r});
        arg = -1;
      }
    }
  }
  return out;
}

TEST(QuestTrafficTables, EveryTableIsSortedInLanesAndEndsAndEveryScriptedQuestFindsItsCars) {
  struct Set {
    const char* name;
    const QuestCommand (*scripts)[kQuestRows];
    HamOthcarTable (*tables)[kOthcarTableRows];
  };
  const Set sets[] = {{"quest_table", quest_table, ham_othcar_table},
                      {"quest_table_old", quest_table_old, ham_othcar_table_old}};
  std::map<std::string, std::vector<int>> named;
  for (const Set& set : sets) {
    for (int t = 0; t < kOthcarTables; ++t) {
      const HamOthcarTable* rows = set.tables[t];
      const std::string where = std::string(set.name) + " table " + std::to_string(t);
      int n = 0;
      while (n < kOthcarTableRows && !EndRow(rows[n])) ++n;
      // Stops the test before rows[n] is read, since without an end row n would be one past the
      // table.
      ASSERT_LT(n, kOthcarTableRows) << where << ": no end row";
      EXPECT_EQ(rows[n].car_class, 7) << where;
      EXPECT_EQ(rows[n].len, -1) << where;
      EXPECT_EQ(rows[n].lane, -1) << where;
      std::map<int, int> last_in_lane;
      for (int i = 0; i < n; ++i) {
        const HamOthcarTable& r = rows[i];
        const std::string at = where + " row " + std::to_string(i);
        EXPECT_GE(r.lane, 0) << at;
        EXPECT_LE(r.lane, 5) << at;
        EXPECT_GE(r.car_class, 0) << at;
        EXPECT_LE(r.car_class, 4) << at;  // the traffic's own classes: never the rival's 6
        if (i > 0) {
          EXPECT_GE(r.len, rows[i - 1].len) << at;
        }
        // Two cars in one lane need at least 8 course lengths between them: rows at 140 and 148
        // pass, 140 and 147 do not. Cars in different lanes may share a length.
        if (last_in_lane.count(r.lane)) {
          EXPECT_GE(r.len - last_in_lane[r.lane], 8) << at;
        }
        last_in_lane[r.lane] = r.len;
      }
    }
    for (const TrafficQuest& tq : TrafficQuests(set.scripts, set.name)) {
      const QuestCommand& q = tq.quest;
      // The argument holds the table number in its low bits and flags above them, so it is masked
      // here, while the cases below test the flags on the unmasked value.
      const long t = tq.arg & kOthcarTableMask;
      const std::string where = tq.where + " table " + std::to_string(t);
      ASSERT_LT(t, kOthcarTables) << where;
      named[set.name].push_back(int(t));
      // The cars standing in the quest's stretch; pairs: two at one length in neighbouring lanes.
      int cars = 0, pairs = 0;
      const HamOthcarTable* rows = set.tables[t];
      // The loop has no bound of its own: it relies on the pass above having found an end row in
      // every table of this set.
      for (int i = 0; !EndRow(rows[i]); ++i) {
        if (rows[i].len < q.start_len || rows[i].len > q.end_len) continue;
        ++cars;
        // A pair is counted at its second row, which must be one lane higher than the first. The
        // check on the row before those keeps a longer group from counting twice: lanes 1, 2 and 3
        // all at 140 give one pair, because at the third row the length two rows back is also 140.
        if (i > 0 && rows[i - 1].len == rows[i].len && rows[i].lane - rows[i - 1].lane == 1 &&
            (i < 2 || rows[i - 2].len != rows[i].len))
          ++pairs;
      }
      // Most kinds ask for spare cars beyond the quest's param2, so a kind 2 quest with param2 10
      // needs 13 cars in its stretch. Kind 25 wants exactly 20, which is as many as the events
      // from 13 to EV_CAR24 can hold at once.
      switch (q.kind) {
        case 2: EXPECT_GE(cars, q.param2 + 3) << where; break;
        case 25:
          EXPECT_EQ(cars, 20) << where;
          EXPECT_TRUE(tq.arg & kOthcarAtOnce) << where;
          break;
        case 9: EXPECT_GE(pairs, q.param2 + 2) << where; break;
        case 11: EXPECT_GE(cars, q.param2) << where; break;
        case 23:
          EXPECT_GE(cars, q.param2 + 2) << where;
          EXPECT_TRUE(tq.arg & kOthcarSecondFlag) << where;
          break;
        case 6: EXPECT_GE(cars, 9) << where; break;
        default: ADD_FAILURE() << where << ": kind " << q.kind << " brings no cars";
      }
    }
  }
  // Course set 0 names every table but 15 and 27; the older sets tables 0 to 13.
  std::vector<int> want_cvt, want_old;
  for (int t = 0; t <= 28; ++t)
    if (t != 15 && t != 27) want_cvt.push_back(t);
  for (int t = 0; t <= 13; ++t) want_old.push_back(t);
  for (auto& [name, v] : named) {
    // Several quests may name the same table; unique drops only neighbouring duplicates, so the
    // sort has to come first.
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  }
  EXPECT_EQ(named["quest_table"], want_cvt);
  EXPECT_EQ(named["quest_table_old"], want_old);
}

// ---------------------------------------------------------------------------------------------
// The spawner
// ---------------------------------------------------------------------------------------------

class QuestTraffic : public TrafficRoad {
 protected:
  void SetUp() override {
    TrafficRoad::SetUp();
    InitEventControl();
    SetGameMode(2);
    SetGameVer(0);
    // The copy has to be taken before a test calls Rows, as TearDown writes it back over the
    // table.
    std::memcpy(saved_, ham_othcar_table[kTestTable], sizeof saved_);
    tagEVWORK_CAR& pl = evwork_car[0];
    CarInit(&pl);
    pl.event_id = EV_CAR01;
    pl.place = Place(0, 100, 1, 0);
    // The total is the offset plus the course length, 1000 + 100. The offset differs from zero so
    // that a test can tell whether a placed car was counted from the player's base.
    pl.cslen_offset = 1000;
    pl.total_cslen = 1100;
    ResetHeartSystemForTest();
  }
  // The table, events, quest state, stage data and game version are all global, so each is put
  // back here before the base fixture's own teardown, or the next test would inherit them.
  void TearDown() override {
    std::memcpy(ham_othcar_table[kTestTable], saved_, sizeof saved_);
    for (int32_t ev = EV_CAR01; ev <= EV_CAR24; ++ev) EventCloseImmediate(ev);
    InitEventControl();
    InitQuestTraffic();
    quest_work.traffic_flags = quest_work.traffic_active = 0;
    SetStageUniqueForTest(nullptr, 0);
    SetGameVer(0);
    TrafficRoad::TearDown();
  }
  // The test table: its rows, then the end row.
  static void Rows(std::initializer_list<HamOthcarTable> rows) {
    // Nothing checks the size: the rows and the end row together must fit in kOthcarTableRows. Old
    // rows beyond the end row stay in memory.
    HamOthcarTable* t = ham_othcar_table[kTestTable];
    int i = 0;
    for (const HamOthcarTable& r : rows) t[i++] = r;
    t[i] = HamOthcarTable{7, -1, -1};
  }
  // Valid only for EV_CAR01 to EV_CAR24; the player holds index 0.
  static tagEVWORK_CAR& Car(int32_t ev) { return evwork_car[ev - EV_CAR01]; }
  static void AtLength(int16_t len) { evwork_car[0].place.cslen = len; }
  // The quest events opened (pending or running), by course length of their car's place.
  static std::vector<int> Placed() {
    // The order is that of the event numbers, not of the lengths, and events opened by Busy are
    // counted too.
    std::vector<int> lens;
    for (int32_t ev = 13; ev <= EV_CAR24; ++ev)
      if (CheckEventOpen(ev) != 0) lens.push_back(Car(ev).place.cslen);
    return lens;
  }
  // Events 13 up to (not including) `ev` taken by other cars.
  static void Busy(int32_t below) {
    for (int32_t ev = 13; ev < below; ++ev) EventOpen(ev, 84);
  }

  HamOthcarTable saved_[kOthcarTableRows];
};

TEST_F(QuestTraffic, RowsArePlacedBetween30And50AheadOfThePlayerAndPassedOverWhenCloser) {
  // With the player at 100 the four rows lie 29, 30, 50 and 51 ahead, one on each side of both
  // limits. The row at 129 is consumed without a car, so the index reaches 3 with only two cars
  // placed.
  Rows({{3, 129, 1}, {3, 130, 1}, {3, 150, 2}, {3, 151, 3}});
  SetOthcarHAM(kTestTable);
  ExecOthcarHAM();
  EXPECT_EQ(Placed(), (std::vector<int>{130, 150}));
  EXPECT_EQ(quest_work.traffic_index, 3);
  ExecOthcarHAM();
  EXPECT_EQ(Placed().size(), 2u) << "the row at 151 waits";
  AtLength(101);
  ExecOthcarHAM();
  EXPECT_EQ(Placed(), (std::vector<int>{130, 150, 151}));
  EXPECT_EQ(quest_work.traffic_index, 4);
}

TEST_F(QuestTraffic, WithEveryCarEventBusyTheRowWaitsForTheNextFrame) {
  Rows({{3, 140, 1}, {4, 145, 2}});
  Busy(EV_CAR24 + 1);
  SetOthcarHAM(kTestTable);
  ExecOthcarHAM();
  EXPECT_EQ(quest_work.traffic_index, 0);
  // One freed event lets one row through: the car at 140 takes event 20, and the row at 145 waits
  // although it is in range.
  EventCloseImmediate(20);
  ExecOthcarHAM();
  EXPECT_EQ(quest_work.traffic_index, 1);
  EXPECT_EQ(Car(20).place.cslen, 140);
}

TEST_F(QuestTraffic, AtOnceTheWholeTableIsPlacedInOneCallAndTheRestGivenUpAtTheFirstFailure) {
  Rows({{3, 160, 0}, {3, 300, 1}, {3, 400, 2}});
  SetOthcarHAM(kTestTable | kOthcarAtOnce);
  // The cars stand 60, 200 and 300 ahead, outside the usual window, and SetOthcarHAM has placed
  // them without a call to ExecOthcarHAM.
  EXPECT_EQ(Placed(), (std::vector<int>{160, 300, 400}));
  for (int32_t ev = 13; ev <= EV_CAR24; ++ev) EventCloseImmediate(ev);
  // Takes the 18 events 13 to 30 and leaves 31 and 32. The rows at 160 and 300 get those, the one
  // at 400 fails, and 18 + 2 makes the 20 expected below.
  Busy(31);
  SetOthcarHAM(kTestTable | kOthcarAtOnce);
  EXPECT_EQ(Placed().size(), 20u);
  EXPECT_EQ(Car(31).place.cslen, 160);
  EXPECT_EQ(Car(32).place.cslen, 300);
  EventCloseImmediate(13);
  ExecOthcarHAM();  // the table is not spawned again
  EXPECT_EQ(Placed().size(), 19u);
}

TEST_F(QuestTraffic, ARowWithoutALaneSampleIsConsumedAndATableBeyondTheLastSetsNothing) {
  Rows({{3, 135, 5}, {3, 140, 1}});  // lane 5 stands on lane path 6, which the course lacks
  SetOthcarHAM(kTestTable);
  ExecOthcarHAM();
  EXPECT_EQ(Placed(), (std::vector<int>{140}));
  EXPECT_EQ(quest_work.traffic_index, 2);
  // The car placed at 140 stays open throughout, hence the count of 1 after each refused table
  // number.
  for (long n : {30L, 63L, 30L | kOthcarAtOnce}) {
    SetOthcarHAM(n);
    EXPECT_EQ(GetQuestTrafficTable(), nullptr) << n;
    ExecOthcarHAM();
    EXPECT_EQ(Placed().size(), 1u) << n;
  }
  // Bits above 7 do not pick a table: 29 + 64 is table 29 with the figure flag.
  SetOthcarHAM(kTestTable + 256);
  EXPECT_EQ(GetQuestTrafficTable(), ham_othcar_table[kTestTable]);
}

TEST_F(QuestTraffic, APlacedCarStandsAsAQuestCarOfItsRowsClass) {
  Rows({{2, 140, 2}});
  SetOthcarHAM(kTestTable | kOthcarSecondFlag);
  ExecOthcarHAM();
  const tagEVWORK_CAR& car = Car(13);
  // The event is still pending, as EventControl has not run; the values below are therefore set at
  // placement.
  ASSERT_EQ(CheckEventOpen(13), 1);
  EXPECT_EQ(car.speed, 0.0f);
  EXPECT_EQ(car.kmh, 0);
  EXPECT_EQ(GetQuestCarCounters(13).wait[0], 18);
  EXPECT_EQ(GetQuestCarCounters(13).wait[1], 18);
  EXPECT_EQ(car.othcar_ctrl.blink_count, 60);
  EXPECT_EQ(car.othcar_ctrl.ai_flags3 & (kQuestCar | kQuestFigure), kQuestCar | kQuestFigure);
  EXPECT_EQ(car.info_c, 2u);
  EXPECT_EQ(GetQuestCarCounters(13).number, 13 * 37);
  // The row's lane 2 becomes lane path 3, the same path that the sample below is read from.
  EXPECT_EQ(car.place.lane, 3);
  EXPECT_EQ(car.place.road, 0u);
  // Counted from the player's course-length base, so that the player can pass it.
  EXPECT_EQ(car.total_cslen, 1140);
  const _D3DVECTOR3 s = Sample(0, 3, 140);
  EXPECT_NEAR(car.pos[0], s.x, 1e-3f);
  EXPECT_NEAR(car.pos[2], s.z, 1e-3f);
  // Without bit 6 no figure.
  Rows({{3, 141, 0}});
  // The first car still holds event 13, so this one lands on 14.
  SetOthcarHAM(kTestTable);
  ExecOthcarHAM();
  EXPECT_EQ(Car(14).othcar_ctrl.ai_flags3 & (kQuestCar | kQuestFigure), kQuestCar);
}

TEST_F(QuestTraffic, ModelsAndColoursFollowTheClassTheEventTheCourseSetAndTheStage) {
  struct Case {
    int32_t car_class, event;
    long flags;
    int game_ver, unique;
    int model, colour;
  };
  // The first and third cases differ only in the at-once flag, which changes the colour from 1 to
  // 2 but not the model. The last uses class 5, which the table test above does not allow in a
  // table but the generator accepts.
  const Case cases[] = {
      {0, 13, 0, 0, 0, 23, 1},   {1, 14, 0, 0, 0, 23, 0}, {0, 13, kOthcarAtOnce, 0, 0, 23, 2},
      {2, 14, 0, 0, 0, 11, 2},   {3, 15, 0, 0, 0, 14, 0}, {4, 20, 0, 0, 0, 18, 0},
      {3, 20, 0, 1, 0, 10, 2},   {3, 20, 0, 0, 26, 17, 2}, {5, 16, 0, 0, 0, 24, 1},
  };
  for (const Case& c : cases) {
    // Every event is freed and those below c.event are then taken, so that the generator's first
    // free event is the one the case asks for.
    for (int32_t ev = 13; ev <= EV_CAR24; ++ev) EventCloseImmediate(ev);
    SetGameVer(game_ver_t(c.game_ver));
    const std::vector<int32_t> u(15, c.unique);
    SetStageUniqueForTest(u.data(), int32_t(u.size()));
    // Set directly because GenerateOthcarHAM is called here without SetOthcarHAM, which would
    // otherwise supply the flags.
    quest_work.traffic_flags = int32_t(c.flags);
    Busy(c.event);
    HamOthcarTable row{c.car_class, 140, 1};
    EXPECT_EQ(GenerateOthcarHAM(&row), 1);
    EXPECT_EQ(Car(c.event).kind, c.model) << c.car_class << " on " << c.event;
    EXPECT_EQ(Car(c.event).colour, c.colour) << c.car_class << " on " << c.event;
  }
}

TEST_F(QuestTraffic, TheStartSetsTheQuestCarsGoingAndTheEndHandsThemToTheTrafficManager) {
  Rows({{3, 140, 1}, {4, 145, 2}});
  SetOthcarHAM(kTestTable);
  ExecOthcarHAM();
  EventOpen(20, 84);  // a car of the stage's traffic
  // Moves the opened events from pending (1) to running (2).
  EventControl();
  ASSERT_EQ(CheckEventOpen(13), 2);
  // Without the quest bit this car stands for ordinary traffic, which FinishOthcarHAM must leave
  // alone.
  Car(20).othcar_ctrl.ai_flags3 = 0;
  EXPECT_EQ(IsActivateOthcarHAM(), 0);
  ActivateOthcarHAM();
  EXPECT_EQ(IsActivateOthcarHAM(), 1);
  for (int32_t ev : {13, 14}) {
    OthCar2SmpData_t s{};
    // The expected speed comes from the road sample at the car's own lane and length; kmh is the
    // scaled speed with its fraction cut off.
    ASSERT_EQ(GetOthCar2Data(0, 0, Car(ev).place.lane, Car(ev).place.cslen, &s), 1);
    EXPECT_FLOAT_EQ(Car(ev).speed, s.speed) << ev;
    EXPECT_EQ(Car(ev).kmh, int32_t(s.speed * 216.72f)) << ev;
    EXPECT_EQ(GetQuestCarCounters(ev).wait[0], 0) << ev;
  }
  // A new table keeps the cars placed.
  Rows({{3, 147, 3}});
  SetOthcarHAM(kTestTable);
  EXPECT_EQ(CheckEventOpen(13), 2);
  EXPECT_EQ(IsActivateOthcarHAM(), 0);
  FinishOthcarHAM();
  for (int32_t ev : {13, 14}) {
    const tagOthCarCtrlInfo& ai = Car(ev).othcar_ctrl;
    EXPECT_TRUE(ai.ai_flags & kOthAiVanish) << ev;
    EXPECT_EQ(ai.vanish_timer, 60) << ev;
    EXPECT_FALSE(ai.ai_flags3 & kQuestCar) << ev;
  }
  EXPECT_FALSE(Car(20).othcar_ctrl.ai_flags & kOthAiVanish);
  EXPECT_EQ(GetQuestTrafficTable(), nullptr);
  EXPECT_EQ(quest_work.traffic_index, 0);
  ExecOthcarHAM();
  // The three are events 13, 14 and 20. The row at 147 is in range but gets no car, since
  // finishing cleared the table.
  EXPECT_EQ(Placed().size(), 3u);
}

}  // namespace
