// Branch renditions: the grading of the stage just driven in time attack, the main race and
// versus, the checks on what the link reports, and the shows' sound schedules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "car/car_work.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "pending/pending_test.h"
#include "sound/sound.h"

namespace {

class BranchRend : public ::testing::Test {
 protected:
  void SetUp() override {
    pending::ResetForTest();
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
    pending::ResetForTest();
  }
  // A clean, fast stage: no crash, no contact, no curve slides missed, high speeds throughout.
  void Clean() {
    int32_t* w = GetBranchRenditionObservation();
    std::fill(w, w + 13, 0);
    W(7) = 300;
    W(8) = 100;
    W(9) = 1000;
    W(13) = 700;
  }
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
  const Case cases[] = {
      {"crash of kind 1", [] { W(1) = 3; }, 9},
      {"wall contact", [] { W(3) = 1; }, 0},
      {"a tenth of the stage sliding badly", [] { W(6) = 100; }, 0},
      {"no curve slides", [] { W(8) = 0; }, 4},
      {"slowest 259", [] { W(7) = 259; }, 5},
      {"slowest 274", [] { W(7) = 274; }, 8},
      {"not faster than both ghosts", [] { pending::Settings().sector_time = 500; }, 3},
      {"faster than both ghosts", [] {
         pending::Settings().sector_time = 400;
         pending::Settings().ghost_sector_time[0] = pending::Settings().ghost_sector_time[1] = 450;
       }, 10},
  };
  for (const Case& c : cases) {
    Clean();
    pending::Settings().sector_time = 500;
    pending::Settings().ghost_sector_time[0] = 450;
    pending::Settings().ghost_sector_time[1] = 600;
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
  const Case cases[] = {{1, 1, 9}, {2, 7, 6}, {4, 3, 13}, {6, 7, 3}, {0, 1, -1}, {1, 0, -1},
                        {7, 1, -1}, {1, 8, -1}, {-3, 2, -1}};
  for (const Case& c : cases) {
    pending::Settings().bra_rend_type = c.type;
    pending::Settings().bra_rend_rank = c.rank;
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
    EXPECT_EQ(brd_tbl[r].dynamics == nullptr, r == 0) << r;
    for (int k = 0; k < brd_tbl[r].count; ++k) EXPECT_EQ(brd_tbl[r].objects[k].flags, r == 0 ? 0u : 1u) << r;
  }
  EXPECT_STREQ(brd_tbl[7].dynamics, "oso_dyn_bo_pega_bin.gz");
  EXPECT_EQ(brd_tbl[12].speed, 0.7407407f);
  brd_tbl[1].sound_off();
  brd_tbl[10].sound_off();
  EXPECT_EQ(sound::RequestedCodes(), (std::vector<uint32_t>{0x201008D, 0x201007F}));
}

}  // namespace
