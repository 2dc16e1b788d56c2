// Branch renditions: the grading of the stage just driven in time attack, the main race and
// versus, the checks on what the link reports, and the shows' sound schedules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "car/car_work.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "race/race.h"
#include "race/testing.h"
#include "sound/sound.h"
#include "testsupport/game_reset.h"
#include "testsupport/link_race.h"
#include "traffic/traffic.h"

namespace {

// A stored ghost of the car's stage (place 1, recorded as level 1's stage) on `fork`, sector 2 at `ms`.
void StoreGhostSector2(int32_t fork, int32_t ms) {
  ghost_car_rec_data[1].stage = 1;
  GhostCarStageData& r = ghost_car_play_data[1][fork];
  // Four bytes are copied, so the string's ending zero is not written into the magic. The record
  // counts for one fork alone; a comparison with both ghosts needs a call for fork 0 and one for
  // fork 1.
  std::memcpy(r.magic, "QHOT", 4);
  r.stage = 1;
  r.sector_time[2] = ms;
}

// The observation record and car 0 are globals shared with the code under test. The grading tests
// write the record's words directly and ask for the type; the observation tests set up the car and
// read back what one frame did to the words.
class BranchRend : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetGameForTest();
    // The record is saved before Clean() overwrites it, so that TearDown can put back what was
    // there.
    std::memcpy(saved_, GetBranchRenditionObservation(), sizeof saved_);
    Clean();
    std::memset(static_cast<void*>(&evwork_car[0]), 0, sizeof evwork_car[0]);
    evwork_car[0].place.stage = 1;  // a level-1 place
    sound::ClearRecords();
  }
  void TearDown() override {
    std::memcpy(GetBranchRenditionObservation(), saved_, sizeof saved_);
    std::memset(static_cast<void*>(&evwork_car[0]), 0, sizeof evwork_car[0]);
    SetGameMode(0);
    sound::ClearRecords();
    testsupport::ResetGameForTest();
    // The ghosts written by StoreGhostSector2 are global too, and are zeroed here so that a later
    // test does not race against them.
    std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
    std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
  }
  // A clean, fast stage: no crash, no contact, no curve slides missed, high speeds throughout.
  void Clean() {
    // All thirteen words are cleared first, so a word set by the previous case cannot decide the
    // next one.
    int32_t* w = GetBranchRenditionObservation();
    std::fill(w, w + 13, 0);
    W(7) = 300;
    W(8) = 100;
    W(9) = 1000;
    W(13) = 700;
  }
  // Words are numbered from 1 as in the case tables, so W(7) is element 6 of the array. It is
  // static because the cases' lambdas capture nothing and are stored as plain function pointers.
  static int32_t& W(int n) { return GetBranchRenditionObservation()[n - 1]; }

  int32_t saved_[13];
};

TEST_F(BranchRend, TimeAttackGrades) {
  SetGameMode(0);
  struct Case {
    const char* what;
    void (*set)();
    int32_t rend;
  };
  // The loop's base is a time of 500 against ghosts of 450 and 600, which beats only one of them
  // and grades 3. A row that changes one word and expects another type therefore also shows that
  // this word is decided ahead of the ghosts.
  const Case cases[] = {
      {"crash of kind 1", [] { W(1) = 3; }, 9},
      {"wall contact", [] { W(3) = 1; }, 0},
      {"a tenth of the stage sliding badly", [] { W(6) = 100; }, 0},
      {"no curve slides", [] { W(8) = 0; }, 4},
      {"slowest 259", [] { W(7) = 259; }, 5},
      {"slowest 274", [] { W(7) = 274; }, 8},
      {"not faster than both ghosts", [] { SetSectorTimeGCForTest(1, 2, 500); }, 3},
      {"faster than both ghosts", [] {
         SetSectorTimeGCForTest(1, 2, 400);
         StoreGhostSector2(0, 450);
         StoreGhostSector2(1, 450);
       }, 10},
  };
  for (const Case& c : cases) {
    Clean();
    // Times and ghosts are set again for each case, before c.set(), because the last row replaces
    // both; Clean() resets only the observation words.
    SetSectorTimeGCForTest(1, 2, 500);
    StoreGhostSector2(0, 450);
    StoreGhostSector2(1, 600);
    c.set();
    EXPECT_EQ(GetBranchRenditionType(), c.rend) << c.what;
  }
}

TEST_F(BranchRend, MainRaceGradesAndAStageNeverObservedCountsNoShare) {
  SetGameMode(1);
  struct Case {
    const char* what;
    void (*set)();
    int32_t rend;
  };
  // Clean() alone grades 6 here, so each row shows what a single changed word does. Bad slides
  // count as a share of word 9: 5 of 1000 is enough for type 13.
  const Case cases[] = {
      {"crash of kind 2", [] { W(2) = 1; }, 2},
      {"wall contact", [] { W(3) = 4; }, 1},
      {"some bad slides", [] { W(6) = 5; }, 13},
      {"car contact", [] { W(4) = 1; }, 12},
      {"little slipstream", [] { W(13) = 599; }, 11},
      {"slowest 274", [] { W(7) = 274; }, 7},
      {"best", [] {}, 6},
      // Word 9 is 0 when the stage was never observed: the share is 0, not a division by zero.
      {"never observed", [] { W(9) = 0; W(6) = 3; }, 6},
  };
  for (const Case& c : cases) {
    Clean();
    c.set();
    EXPECT_EQ(GetBranchRenditionType(), c.rend) << c.what;
  }
}

TEST_F(BranchRend, VersusTakesTheLinksTypeAndRankAndChecksThem) {
  SetGameMode(3);
  W(1) = 5;  // a crash does not matter: the link decides
  struct Case {
    int32_t type, rank, rend;
  };
  // The owner's level bytes: the type in bits 0-1, the count (rank) in bits 2-4.
  const Case cases[] = {{1, 1, 9}, {2, 7, 6}, {3, 5, 10}, {3, 1, 9}, {0, 1, -1}, {1, 0, -1}, {0, 0, -1}};
  testsupport::LinkRaceScript race(2, 1, {0, 1});
  for (const Case& c : cases) {
    // Every level gets the same byte, so the result does not depend on which one is read. Type 2
    // with rank 7 is 2 | 7 << 2 = 30. Type 3 gives 10 at rank 5 but 9 at rank 1, and a zero in
    // either field gives -1.
    for (uint8_t& level : race.Owner().branch_scene) level = uint8_t(c.type | c.rank << 2);
    EXPECT_EQ(GetBranchRenditionType(), c.rend) << c.type << " " << c.rank;
  }
  SetGameMode(2);
  EXPECT_EQ(GetBranchRenditionType(), -1) << "no rendition in heart mode";
}

TEST_F(BranchRend, ThePegasusSoundsPlayOnTheirFrames) {
  for (long t = 0; t <= 700; ++t) SndReq_PEGA(t);
  const std::vector<uint32_t> want = {0x1010085, 0x10087, 0x10087, 0x10087, 0x10087, 0x2010086};
  EXPECT_EQ(sound::RequestedCodes(), want);
  sound::ClearRecords();
  std::vector<long> at;
  // The second pass finds the frames by watching the request list grow. A frame is noted once
  // however many codes it asks for: six codes come on five frames, so one frame asks for two.
  for (long t = 0; t <= 700; ++t) {
    const size_t before = sound::RequestedCodes().size();
    SndReq_PEGA(t);
    if (sound::RequestedCodes().size() != before) at.push_back(t);
  }
  EXPECT_EQ(at, (std::vector<long>{0, 200, 320, 400, 600}));
}

TEST_F(BranchRend, TheTableNamesEveryShowsFilesAndRecords) {
  for (int r = 0; r < kBranchRends; ++r) {
    EXPECT_EQ(brd_tbl[r].model_set, 310 + r);
    EXPECT_EQ(brd_tbl[r].table, nullptr);
    // Row 0 is the exception in the table: it has no dynamics file and its objects carry flags 0,
    // where the other rows have a file and flags 1.
    EXPECT_EQ(brd_tbl[r].dynamics == nullptr, r == 0) << r;
    for (int k = 0; k < brd_tbl[r].count; ++k) EXPECT_EQ(brd_tbl[r].objects[k].flags, r == 0 ? 0u : 1u) << r;
  }
  EXPECT_STREQ(brd_tbl[7].dynamics, "oso_dyn_bo_pega_bin.gz");
  EXPECT_EQ(brd_tbl[12].speed, 0.7407407f);
  brd_tbl[1].sound_off();
  brd_tbl[10].sound_off();
  EXPECT_EQ(sound::RequestedCodes(), (std::vector<uint32_t>{0x201008D, 0x201007F}));
}

// One frame of observation on a level-1 stage from a clean car: straight road, moving forward one
// unit at 150 km/h; each case changes the car and says which words move.
TEST_F(BranchRend, TheObservationCountsEachFrame) {
  struct Case {
    const char* what;
    void (*set)(tagEVWORK_CAR&);
    std::vector<std::pair<int, int32_t>> words;  // word, value after the frame (else as the base)
  };
  // Word 9 is expected to be the stage's length in the course table, not a count of frames, so one
  // frame already sets it in full.
  const int32_t count = GetMaxCsLenByTbl(1, 0);
  const Case cases[] = {
      {"straight road", [](tagEVWORK_CAR&) {}, {}},
      {"forward in a curve", [](tagEVWORK_CAR& c) { c.othcar_ctrl.curve_r = 399.0f; }, {{10, 1}}},
      {"a wide bend is no curve", [](tagEVWORK_CAR& c) { c.othcar_ctrl.curve_r = 400.0f; }, {}},
      {"a curve off the road",
       [](tagEVWORK_CAR& c) {
         // The curve test goes by the size of the radius, so a bend of -300 counts like one of
         // 300; the limit lies between 399 and 400.
         c.othcar_ctrl.curve_r = -300.0f;
         c.body_kind = 1u << 3;
       },
       {{10, 1}, {6, 1}}},
      {"a curve off the road sliding sideways at speed",
       [](tagEVWORK_CAR& c) {
         // Same kind of curve frame as above, but at 100 km/h with a rear slip of -6145 word 6
         // stays 0, while word 10 still counts.
         c.othcar_ctrl.curve_r = 300.0f;
         c.body_kind = 1u << 7;
         c.kmh = 100;
         c.rear_slip = -6145;
       },
       {{10, 1}}},
      {"standing in a curve off the road",
       [](tagEVWORK_CAR& c) {
         c.othcar_ctrl.curve_r = 300.0f;
         c.body_kind = 1u << 2;
         // With equal course lengths the car has not moved forward, so neither the frame (word 11)
         // nor the curve and off-road words count.
         c.old_place.cslen = c.place.cslen;
       },
       {{11, 0}}},
      {"slower than before", [](tagEVWORK_CAR& c) { c.meter_kmh = 80.9f; }, {{7, 80}}},
      {"a crash of kind 1", [](tagEVWORK_CAR& c) { c.crash_flags = 1u | 1u << 2; }, {{1, 1}}},
      {"an impact with crash kind 13 set", [](tagEVWORK_CAR& c) {
         // Bit 0 of crash_flags marks a crash going on and the kind starts at bit 2. Here bit 0 is
         // clear: the impact bit in coli_flags is what makes kind 13 count, as the next row shows
         // without it.
         c.coli_flags = 1u << 3;
         c.crash_flags = 13u << 2;
       }, {{2, 1}}},
      {"crash kind 13 with no crash going on", [](tagEVWORK_CAR& c) { c.crash_flags = 13u << 2; }, {}},
      {"a crash of kind 3", [](tagEVWORK_CAR& c) { c.crash_flags = 1u | 3u << 2; }, {}},
      {"wall, car and hard contact",
       [](tagEVWORK_CAR& c) { c.coli_flags = 1u << 0 | 1u << 1 | 1u << 6; },
       {{3, 1}, {4, 1}, {5, 1}}},
      {"a curve slide into the bend",
       [](tagEVWORK_CAR& c) {
         // A slide counts in word 8 when the slip angle has the sign of the curve radius: 300 with
         // 500 counts, 300 with -500 in the next case does not.
         c.othcar_ctrl.curve_r = 300.0f;
         c.wheel_kind[2] = 1u << 9;
         c.slip_angle = 500;
       },
       {{10, 1}, {8, 1}}},
      {"a curve slide against the bend",
       [](tagEVWORK_CAR& c) {
         c.othcar_ctrl.curve_r = 300.0f;
         c.wheel_kind[2] = 1u << 9;
         c.slip_angle = -500;
       },
       {{10, 1}}},
      {"a curve slide along a wall",
       [](tagEVWORK_CAR& c) {
         c.othcar_ctrl.curve_r = -300.0f;
         c.wheel_kind[0] = 1u << 25;
         c.slip_angle = -500;
         // Radius and slip are both negative, so the slide is into the bend, yet with this wall
         // contact bit set word 8 stays 0.
         c.wall_contact = 1u << 16;
       },
       {{10, 1}}},
      {"in a slipstream", [](tagEVWORK_CAR& c) {
         c.slipstream = 0.19f;
         // The yaw limit applies to both sides: -1499 still counts and 1500 does not.
         c.slip_yaw = -1499;
       }, {{13, 1}}},
      {"in a slipstream at an angle", [](tagEVWORK_CAR& c) {
         c.slipstream = 0.19f;
         c.slip_yaw = 1500;
       }, {}},
      {"the first stage's start",
       [](tagEVWORK_CAR& c) {
         c.place.stage = c.old_place.stage = 0;
         // At 159 on the first stage the speed and the curve are not taken, though word 11 still
         // counts the frame. Word 9 is the stage's length less 160.
         c.place.cslen = 159;
         c.old_place.cslen = 158;
         c.meter_kmh = 10.0f;
         c.othcar_ctrl.curve_r = 300.0f;
       },
       {{9, GetMaxCsLenByTbl(0, 0) - 160}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t* w = GetBranchRenditionObservation();
    std::fill(w, w + 13, 0);
    // Word 7 keeps the lowest speed, so it starts high for the frame's 150 to replace it. The
    // speed is cut to a whole number: 80.9 gives 80.
    W(7) = 1000;
    tagEVWORK_CAR& car = evwork_car[0];
    std::memset(static_cast<void*>(&car), 0, sizeof car);
    car.place.stage = car.old_place.stage = 1;
    car.place.cslen = 200;
    car.old_place.cslen = 199;
    car.meter_kmh = 150.0f;
    car.othcar_ctrl.curve_r = 100000.0f;
    c.set(car);
    std::vector<int32_t> want(13, 0);
    want[6] = 150;
    want[8] = count;
    want[10] = 1;
    // The slow 10 km/h of the first stage's start must not become the lowest speed, so the
    // starting 1000 stays.
    if (car.place.stage == 0) want[6] = 1000;
    for (const auto& p : c.words) want[size_t(p.first - 1)] = p.second;
    ObserveBranchRendition();
    EXPECT_EQ(std::vector<int32_t>(w, w + 13), want);
  }
}

TEST_F(BranchRend, OnTheBranchOnlyTheStageClearResetsTheRecord) {
  tagEVWORK_CAR& car = evwork_car[0];
  // The crash and the wall contact set below would raise words 1 and 3 on the stage road; on the
  // branch the record must stay as it was for the grading.
  car.place.road = car.old_place.road = 1;
  car.place.cslen = 50;
  car.crash_flags = 1u | 1u << 2;
  car.coli_flags = 1u << 1;
  W(1) = 5;
  ObserveBranchRendition();
  EXPECT_EQ(W(1), 5);
  EXPECT_EQ(W(3), 0);
  EXPECT_EQ(W(9), 1000);
  EXPECT_EQ(W(11), 0);
  SetStageClearFlag(1);
  ObserveBranchRendition();
  std::vector<int32_t> want(13, 0);
  // The cleared record is all zeros except word 7, which goes back to 1000 so that the next
  // stage's first lower speed replaces it.
  want[6] = 1000;
  EXPECT_EQ(std::vector<int32_t>(GetBranchRenditionObservation(), GetBranchRenditionObservation() + 13), want);
}

}  // namespace
