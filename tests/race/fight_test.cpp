// The versus fight display: the fight state each frame gives the four cars of a linked race (car
// records set here, ranks and flags from the scripted link), the race gauge, the rank panel's rows
// and exclamations, and the heroine's panel, voice and in-car cheer. The camera sits at the origin
// looking down -z (identity view), so a point (x, y, z) ahead lands on the screen at
// (240 x / -z, 240 y / -z) from the centre.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "car/car_coli.h"
#include "course/course.h"
#include "course/testing.h"
#include "link/link_startup.h"
#include "race/race.h"
#include "race/testing.h"
#include "tests/race/navi_pub_fixture.h"
#include "testsupport/frame_2d.h"
#include "testsupport/link_race.h"

using testsupport::Drawn2D;
using testsupport::SpraniId;

namespace {

// Height the ground double gives at z = -25, halfway between the camera at z 0 and the cars at z
// -50. At -10 it matches the rest of the ground; a test raises it to 5 to put a ridge above the
// sight line at y 0. SetUp sets it back because it outlives a test.
float ground_height = -10.0f;
int32_t GroundDouble(int32_t, _D3DVECTOR3* p, int32_t*, int32_t*, uint32_t* mask) {
  p->y = std::fabs(p->z + 25.0f) < 0.1f ? ground_height : -10.0f;
  // The mask pointer may be null, so it is written just when one is given.
  if (mask) *mask = 0x2u;
  return 0;
}

// The first place of each stage level of the pyramid courses (sets 0 to 2).
constexpr int32_t kLevelPlace[5] = {0, 1, 3, 6, 10};
constexpr float kPi = 3.14159265358979f;

// Four entrants stand side by side at z -50 with x 0, 10, 20 and 30; index i is at once the
// entrant, the node, the car in car_ and the record in fight_param. Ranks start equal to the
// entrant numbers, and kind and colour are i + 1. Tests change link flags or car fields, run the
// display by hand and read fight_param or the recorded draws.
class FightTest : public NaviPubTest {
 protected:
  void SetUp() override {
    NaviPubTest::SetUp();
    SetGameMode(3);
    saved_camera_ = evwork_camera;
    std::memset(&evwork_camera.view, 0, sizeof evwork_camera.view);
    // Identity view with the eye at the origin makes camera space equal world space, so the
    // expected screen points can be worked out by hand, such as 240 * 20 / 50 = 96 for car 2.
    evwork_camera.view._11 = evwork_camera.view._22 = evwork_camera.view._33 = evwork_camera.view._44 = 1.0f;
    evwork_camera.eye[0] = evwork_camera.eye[1] = evwork_camera.eye[2] = 0.0f;
    evwork_camera.proj_scale = 240.0f;
    evwork_camera.view_no = 0;
    ground_height = -10.0f;
    SetMarkerGroundQueryForTest(GroundDouble);
    SetSelSoundBalance(1);
    race_ = std::make_unique<testsupport::LinkRaceScript>(4, 0, std::vector<uint8_t>{0, 1, 2, 3});
    car_[0] = pl_;
    for (int32_t i = 1; i < 4; ++i) car_[i] = &doubles_.Put(i, 1, float(10 * i), -50.0f, 0, 0.0f);
    for (int32_t i = 0; i < 4; ++i) {
      tagEVWORK_CAR* c = car_[i];
      c->node = uint8_t(i);
      c->kind = int8_t(i + 1);
      c->colour = uint8_t(i + 1);
      c->pos[0] = float(10 * i);
      c->pos[1] = 0.0f;
      c->pos[2] = -50.0f;
      c->place.road = 0;
      c->place.stage = 0;
      c->stage_progress = 0.0f;
      c->body_kind = 0;
      c->coli_flags = 0;
      c->branch_flags = 0;
      c->crash_flags = 0;
      // 401 lies outside the four car events from EV_CAR01 on, so no car starts in contact with
      // another and state 33 stays away.
      c->target_car = 401;
      c->slipstream_max = 0.0f;
      c->path_counters[0] = c->path_counters[1] = 0;
    }
    // Comes after the cars and the link are set, because it takes the current ranks as the old
    // ones. A test that changes a rank before its first frame runs it again; otherwise the next
    // Calc would report an overtaking.
    FightDisp2DInit();
  }
  void TearDown() override {
    // The script goes first, then the hooks, camera and sound balance are put back. They are
    // globals and would otherwise reach the next test.
    race_.reset();
    SetMarkerGroundQueryForTest(nullptr);
    SetAreaBranchRenditionForTest(-1);
    evwork_camera = saved_camera_;
    SetSelSoundBalance(-1);
    NaviPubTest::TearDown();
  }
  // Car i at a stage level of the current course set.
  void Level(int32_t i, int32_t level) {
    // In sets 0 to 2 level n holds n + 1 places, so level 3 starts at place 6 (1 + 2 + 3); from
    // set 3 on the place is the level itself. For the pyramid sets the level must be 0 to 4, the
    // size of the table.
    car_[i]->place.stage = uint32_t(GetGameVer() >= 3 ? level : kLevelPlace[level]);
  }
  // One frame of the state logic. It updates the records of all the entrants and returns the
  // player's state; for the others read fight_param after it. Most states last a single frame, so
  // a second call shows whether a state was given once.
  int32_t Calc() {
    FightDisp2DCalc(pl_);
    return fight_param[0].state;
  }
  // Returns a reference to the fixture's one recorder, so the next Draw overwrites what an earlier
  // result shows. Copy the draws out if they must outlast it.
  template <typename F>
  const testsupport::Frame2D& Draw(F f) {
    out_.Begin();
    f();
    out_.Capture();
    return out_;
  }
  // Record i's state set by hand, then one rank panel frame recorded.
  const testsupport::Frame2D& Rank() {
    // Draws without running Calc, so a state written into fight_param stays there until the test
    // clears it. Tests set it to 0 after the first frame so that the timers run down instead of
    // starting over.
    return Draw([&] { DispRank(pl_); });
  }

  // evwork_camera is a global shared with other tests; this copy is what TearDown puts back.
  tgaEvWorkCamera saved_camera_;
  // Held by pointer so that a test can end the link race early with reset(), as the single entrant
  // and demo tests do.
  std::unique_ptr<testsupport::LinkRaceScript> race_;
  tagEVWORK_CAR* car_[4] = {};
};

// ---------------------------------------------------------------------------------------------
// Fight states
// ---------------------------------------------------------------------------------------------

TEST_F(FightTest, GaugeFollowsLevelAndProgressAndMarksEachNode) {
  // The gauge is 180 long in both course shapes. The pyramid sets have 5 levels of 36, so level 2
  // at 0.5 gives 2.5 * 36 = 90; sets 3 and 4 have 15 levels of 12, so level 14 at 0.5 gives 14.5 *
  // 12 = 174. The gauge picture changes with the shape, from 88 to 89.
  struct Case {
    game_ver_t set;
    int32_t level;
    float progress;
    float gauge;
    uint32_t anim;
  };
  for (const Case& c : {Case{0, 2, 0.5f, 90.0f, 88}, Case{2, 4, 1.0f, 180.0f, 88}, Case{1, 0, 0.25f, 9.0f, 88},
                        Case{3, 5, 0.25f, 63.0f, 89}, Case{4, 14, 0.5f, 174.0f, 89}}) {
    SCOPED_TRACE(c.set);
    SetGameVer(c.set);
    Level(2, c.level);
    car_[2]->stage_progress = c.progress;
    Calc();
    EXPECT_FLOAT_EQ(fight_param[2].gauge, c.gauge);
    Draw([&] { DispDistanceFight(pl_); });
    const auto gauge = out_.Of(SpraniId(45, c.anim));
    ASSERT_EQ(gauge.size(), 1u);
    EXPECT_EQ(gauge[0].prio, 1);
    for (int32_t node = 0; node < 4; ++node) {
      const auto mark = out_.Of(SpraniId(45, 106 + uint32_t(node)));
      ASSERT_EQ(mark.size(), 1u) << node;
      // The marker's animation frame is the gauge cut to a whole number, so the frame itself
      // carries the position.
      EXPECT_EQ(mark[0].frame, int32_t(fight_param[node].gauge)) << node;
      EXPECT_EQ(mark[0].prio, 4);
    }
  }
}

// With the link script gone the player is on its own. Level 2 would put the gauge at 72 and the
// wall flag is up, yet both the state and the gauge must stay 0 and the three draw calls must
// leave the frame empty.
TEST_F(FightTest, OneEntrantComputesAndDrawsNothing) {
  race_.reset();
  Level(0, 2);
  // coli_flags is a single byte holding bits 16 to 23 of the contact constants, hence the shift
  // before the cast.
  car_[0]->coli_flags = uint8_t(kCarColiWall >> 16);
  EXPECT_EQ(Calc(), 0);
  EXPECT_FLOAT_EQ(fight_param[0].gauge, 0.0f);
  Draw([&] {
    DispDistanceFight(pl_);
    DispRank(pl_);
    DispGirl(pl_);
  });
  EXPECT_TRUE(out_.draws().empty());
}

TEST_F(FightTest, LinkedCarWithoutColourTakesNoPart) {
  car_[3]->colour = 0;
  // Bit i of the mask stands for entrant i: with entrant 3 out, bits 0 to 2 remain, 0x7. Its gauge
  // marker would be animation 106 + 3 = 109.
  EXPECT_EQ(FightPresentMask(pl_), 0x7u);
  Draw([&] { DispDistanceFight(pl_); });
  EXPECT_TRUE(out_.Of(SpraniId(45, 109)).empty());
}

TEST_F(FightTest, CourseOutByContactAndRoadStatus) {
  // A road status alone gives state 31 with an icon chosen by the bit; wall contact on top of bit
  // 3 makes it 32 with icon 91. Bit 7 of the miss byte suppresses both state and icon, even with
  // wall contact. An icon of 0 in a row means that none of the five may be drawn.
  struct Case {
    const char* what;
    bool wall;
    uint32_t status;
    uint8_t miss;
    int32_t state;
    uint32_t icon;
  };
  const Case cases[] = {
      {"wall contact", true, 1u << 3, 0, 32, 91},  {"status bit 3", false, 1u << 3, 0, 31, 94},
      {"status bit 4", false, 1u << 4, 0, 31, 94}, {"status bit 2", false, 1u << 2, 0, 31, 92},
      {"status bit 7", false, 1u << 7, 0, 31, 93}, {"status bit 25", false, 1u << 25, 0, 31, 95},
      {"other bits", false, 0x2u, 0, 0, 0},        {"the miss byte's bit 7", true, 1u << 3, 0x80, 0, 0},
  };
  race_->SetRank(0, 2);
  race_->SetRank(2, 0);
  // The icon's frame is 19 minus the timer modulo 20; 3607 leaves 7, so frame 12 is expected.
  SetGameTimer(3607);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pl_->coli_flags = c.wall ? uint8_t(kCarColiWall >> 16) : 0;
    pl_->body_kind = c.status;
    pl_->branch_flags = c.miss;
    // The ranks were changed without a new init, so the old rank is set to match. Otherwise the
    // first case would see the player fall from row 0 to row 2 and report that instead.
    fight_param[0].old_rank = 2;
    // The course-out icon is drawn by the state calculation itself, not by the rank panel, so Calc
    // runs inside the recording.
    Draw([&] { Calc(); });
    EXPECT_EQ(fight_param[0].state, c.state);
    for (uint32_t icon : {91u, 92u, 93u, 94u, 95u}) {
      const auto drawn = out_.Of(SpraniId(45, icon));
      if (icon != c.icon) {
        EXPECT_TRUE(drawn.empty()) << icon;
        continue;
      }
      ASSERT_EQ(drawn.size(), 1u);
      EXPECT_EQ(drawn[0].x, 245.0f);
      EXPECT_EQ(drawn[0].y, 60.0f * 2 - 180.0f);
      EXPECT_EQ(drawn[0].frame, 19 - 7);
      EXPECT_EQ(drawn[0].prio, 6);
    }
  }
}

TEST_F(FightTest, CrashesByKindAndLinkContact) {
  // Kinds fall into three groups giving states 28, 29 and 30; kind 0 and kinds 14 to 19 give none.
  for (int32_t kind = 0; kind < 20; ++kind) {
    int32_t want = 0;
    if (kind == 1 || kind == 6 || kind == 10 || kind == 11) want = 30;
    if (kind == 2 || kind == 5 || kind == 12 || kind == 13) want = 29;
    if (kind == 3 || kind == 4 || kind == 7 || kind == 8 || kind == 9) want = 28;
    car_[1]->crash_flags = uint16_t(kCrushFlagStart | kCrushFlagActive | (kind << kCrushKindShift));
    // A leftover angle of 33 proves that states 29 and 30 restart the icon's spin from 0.
    fight_param[1].icon_angle = 33.0f;
    Calc();
    EXPECT_EQ(fight_param[1].state, want) << kind;
    if (want == 29 || want == 30) {
      EXPECT_EQ(fight_param[1].icon_angle, 0.0f) << kind;
    }
    // The motion going on after its first frame gives nothing more.
    car_[1]->crash_flags = uint16_t(kCrushFlagActive | (kind << kCrushKindShift));
    Calc();
    EXPECT_EQ(fight_param[1].state, 0) << kind;
  }
  car_[1]->crash_flags = 0;
  struct Case {
    int32_t target;
    int32_t state;
  };
  // A target from EV_CAR01 to EV_CAR01 + 3 is one of the four linked cars and gives the contact
  // state; the next number up is already outside.
  for (const Case& c : {Case{EV_CAR01, 33}, Case{EV_CAR01 + 3, 33}, Case{EV_CAR01 + 4, 0}, Case{401, 0}}) {
    car_[1]->target_car = c.target;
    Calc();
    EXPECT_EQ(fight_param[1].state, c.state) << c.target;
  }
}

TEST_F(FightTest, ForksLedOrFollowedTakeTheirMarkOnce) {
  // A mark of 1 means the player led at that fork, 2 that it followed. Leading gives 3, or 4 if
  // the fork before was led too; following gives 6, or 7 if the fork before was led. The last
  // fork, level 3, gives 5 or 8 in place of these. Level 4 has no fork, and without a leader the
  // mark stays 0.
  struct Case {
    const char* what;
    int32_t level;
    int32_t leader;  // entrant
    int32_t prev_mark;
    int32_t state;
    int32_t mark;
  };
  const Case cases[] = {
      {"leads the first fork", 0, 0, 0, 3, 1},         {"leads the last fork", 3, 0, 1, 5, 1},
      {"leads after leading", 2, 0, 1, 4, 1},          {"leads after following", 2, 0, 2, 3, 1},
      {"follows at the first fork", 0, 2, 0, 6, 2},    {"follows at the last fork", 3, 1, 2, 8, 2},
      {"follows after leading", 2, 3, 1, 7, 2},        {"follows after following", 1, 3, 2, 6, 2},
      {"no leader yet", 2, -1, 1, 0, 0},               {"on the last level", 4, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FightDisp2DInit();
    Level(0, c.level);
    pl_->place.road = 1;
    // Init leaves the check level at 0, so without this line a case on a higher level would also
    // pass a check point and give its state.
    fight_param[0].check_level = c.level;  // no check point this frame
    fight_param[0].last_road = 1;
    if (c.level > 0) fight_param[0].fork_mark[c.level - 1] = c.prev_mark;
    race_->SetBranchLeader(c.level, c.leader);
    EXPECT_EQ(Calc(), c.state);
    EXPECT_EQ(fight_param[0].fork_mark[c.level], c.mark);
    EXPECT_EQ(Calc(), 0) << "the mark is taken once";
    race_->SetBranchLeader(c.level, -1);
  }
  // On the course road no fork is marked.
  FightDisp2DInit();
  Level(0, 0);
  pl_->place.road = 0;
  race_->SetBranchLeader(0, 0);
  EXPECT_EQ(Calc(), 0);
  EXPECT_EQ(fight_param[0].fork_mark[0], 0);
}

TEST_F(FightTest, CheckPointsByRankAndThePreviousOne) {
  // First gives 11, or 12 when the previous check point was passed first as well; not first gives
  // 14, or 15 when the previous one was passed first. On the last level the states are 13 and 16
  // whatever the previous rank was.
  struct Case {
    const char* what;
    int32_t level;
    int32_t rank;
    int32_t prev_rank;
    int32_t state;
  };
  const Case cases[] = {
      {"first at level 1", 1, 0, -1, 11},         {"first at the last level", 4, 0, 1, 13},
      {"first again", 2, 0, 0, 12},               {"first after not", 3, 0, 2, 11},
      {"not first at level 1", 1, 2, -1, 14},     {"not first at the last level", 4, 1, 0, 16},
      {"not first after first", 2, 3, 0, 15},     {"still not first", 3, 1, 1, 14},
      {"back at level 0: no previous level", 0, 0, -1, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rank is set before the init so that it counts as the old rank; a rank change in the same
    // frame would take the state from the check point.
    race_->SetRank(0, c.rank);
    FightDisp2DInit();
    // A check point is a change of level, and a fresh record already stands at level 0. Starting
    // from 1 makes the return to 0 count, with no previous level to compare ranks against.
    if (c.level == 0) fight_param[0].check_level = 1;
    if (c.level > 0) fight_param[0].check_rank[c.level - 1] = c.prev_rank;
    Level(0, c.level);
    EXPECT_EQ(Calc(), c.state);
    EXPECT_EQ(fight_param[0].check_rank[c.level], c.rank);
    EXPECT_EQ(fight_param[0].check_level, c.level);
    EXPECT_EQ(Calc(), 0);
  }
  // Levels outside the records are not written.
  FightParam rec = fight_param[0];
  // Level 15 lies beyond the per-level records. The check level still follows it, but the array of
  // ranks must stay byte for byte the same.
  rec.stage_level = 15;
  DispVsCheckPoint(pl_, &rec);
  CheckVsBranch(pl_, &rec);
  EXPECT_EQ(rec.check_level, 15);
  EXPECT_EQ(std::memcmp(rec.check_rank, fight_param[0].check_rank, sizeof rec.check_rank), 0);
}

TEST_F(FightTest, NearGoalOnceOnTheLastLevel) {
  Level(0, 4);
  fight_param[0].check_level = 4;
  pl_->stage_progress = 0.67f;
  EXPECT_EQ(Calc(), 0);
  // The threshold lies between 0.67 and 0.68 of the last level's progress. The third Calc at the
  // same progress gives 0, so the state comes on crossing it and not for as long as the car is
  // past it.
  pl_->stage_progress = 0.68f;
  EXPECT_EQ(Calc(), 17);
  EXPECT_EQ(Calc(), 0);
  Level(1, 3);
  fight_param[1].check_level = 3;
  car_[1]->stage_progress = 0.9f;
  Calc();
  EXPECT_EQ(fight_param[1].state, 0);
}

TEST_F(FightTest, RankChangesStartTheSlideAndOutweighACheckPoint) {
  struct Case {
    const char* what;
    int32_t from, to, level;
    int32_t state;
  };
  const Case cases[] = {
      {"lead on the last level", 1, 0, 4, 23}, {"lead elsewhere", 2, 0, 2, 24},
      {"a place gained", 3, 1, 1, 25},         {"a place lost", 0, 2, 3, 26},
      {"no change", 1, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    race_->SetRank(1, c.from);
    FightDisp2DInit();
    Level(1, c.level);
    fight_param[1].check_level = c.level;
    // Values unlike the starting ones of a slide, 60 and -45, so the checks can tell a slide that
    // was started from one left alone.
    fight_param[1].slide_x = 0.0f;
    fight_param[1].slide_angle = 30.0f;
    race_->SetRank(1, c.to);
    Calc();
    EXPECT_EQ(fight_param[1].state, c.state);
    EXPECT_EQ(fight_param[1].old_rank, c.to);
    EXPECT_EQ(fight_param[1].slide_x, c.from != c.to ? 60.0f : 0.0f);
    EXPECT_EQ(fight_param[1].slide_angle, c.from != c.to ? -45.0f : 30.0f);
  }
  // A check point in the same frame: the overtaking stands, the check point is still recorded.
  race_->SetRank(0, 1);
  FightDisp2DInit();
  Level(0, 3);
  fight_param[0].check_level = 3;
  Calc();
  // Reaching level 4 in first place would give 13 by itself; the lead taken in the same frame
  // gives 23 and wins, while the rank at the check point is still written.
  Level(0, 4);
  race_->SetRank(0, 0);
  EXPECT_EQ(Calc(), 23);
  EXPECT_EQ(fight_param[0].check_rank[4], 0);
}

TEST_F(FightTest, RankOutsideTheRowsMovesNothing) {
  // Rows exist for ranks 0 to 3. Rank 7 leaves the old rank at 2 and the car undrawn, so coming
  // back at rank 1 is compared with 2 and counts as a place gained.
  race_->SetRank(2, 7);
  Calc();
  EXPECT_EQ(fight_param[2].state, 0);
  EXPECT_EQ(fight_param[2].old_rank, 2);
  Rank();
  // Three rows: the player's own number and two others.
  EXPECT_EQ(out_.Of(SpraniId(45, 104)).size(), 2u);
  EXPECT_EQ(out_.Of(SpraniId(45, 105)).size(), 1u);
  EXPECT_EQ(out_.Of(SpraniId(44, 214)).size(), 0u) << "kind 3's icon";
  // Back in the rows: the change from the last good rank counts.
  race_->SetRank(2, 1);
  Calc();
  EXPECT_EQ(fight_param[2].state, 25);
}

TEST_F(FightTest, SecondInTheLeadersSlipstreamAndTheForkRendition) {
  race_->SetRank(0, 1);
  race_->SetRank(1, 0);
  FightDisp2DInit();
  pl_->slipstream_max = 0.5f;
  pl_->slip_yaw = 0;
  pl_->slipstream_car = EV_CAR01 + 1;
  // The state needs more than 300 frames in a row behind the leader: frames 1 to 300 give nothing
  // and frame 301 gives 27.
  for (int32_t f = 1; f <= 300; ++f) ASSERT_EQ(Calc(), 0) << f;
  EXPECT_EQ(Calc(), 27);
  // Out of the slipstream the count starts again.
  pl_->slipstream_max = 0.0f;
  EXPECT_EQ(Calc(), 0);
  EXPECT_EQ(fight_param[0].slip_frames, 0);
  // Frames in second place are counted apart from slipstream frames. The 301 frames above and the
  // one outside the slipstream make 302, while the slipstream count has gone back to 0.
  EXPECT_EQ(fight_param[0].second_frames, 302);
  // The slipstream of a car not leading does not count.
  pl_->slipstream_max = 0.5f;
  pl_->slipstream_car = EV_CAR01 + 2;
  Calc();
  EXPECT_EQ(fight_param[0].slip_frames, 0);

  // The fork rendition: its length set on entering the branch road, the state once it plays there.
  for (int32_t rank : {0, 2}) {
    SCOPED_TRACE(rank);
    race_->SetRank(0, rank);
    FightDisp2DInit();
    SetAreaBranchRenditionForTest(1);
    pl_->total_cslen = 1000;
    pl_->place.road = pl_->old_place.road = 1;
    // The last level has no fork to mark, so no fork state can cover the rendition's.
    Level(0, 4);
    fight_param[0].check_level = 4;
    EXPECT_EQ(Calc(), 0);
    // The rendition is placed 100 beyond the course length at which the car entered the branch
    // road: 1000 + 100. At 1099 nothing happens; at 1100 the state comes once, 9 for the first car
    // and 10 for another.
    EXPECT_EQ(fight_param[0].rendition_len, 1100);
    pl_->total_cslen = 1099;
    EXPECT_EQ(Calc(), 0);
    pl_->total_cslen = 1100;
    EXPECT_EQ(Calc(), rank == 0 ? 9 : 10);
    pl_->total_cslen = 1200;
    EXPECT_EQ(Calc(), 0);
    pl_->place.road = pl_->old_place.road = 0;
    Calc();
    EXPECT_EQ(fight_param[0].rendition_flag, 0);
    pl_->place.road = 0;
  }
}

TEST_F(FightTest, MissionFrameGoalAndTimeUp) {
  race_->SetMission(0, 1);
  race_->SetMission(1, 0);
  SetGameTimer(5940);
  Calc();
  // The state is the scripted mission value plus one: 1 gives 2, and 0 gives 1. The timer still
  // stands at 5940 for the second Calc, which must give nothing.
  EXPECT_EQ(fight_param[0].state, 2);
  EXPECT_EQ(fight_param[1].state, 1);
  EXPECT_EQ(Calc(), 0) << "once";
  SetGameTimer(3000);

  // Entrant 2 reaches the goal first: everyone else 22 in that frame, 18 for it once decided.
  race_->SetRank(2, 0);
  race_->SetRank(0, 2);
  FightDisp2DInit();
  race_->SetGoal(2, true);
  Calc();
  EXPECT_EQ(GetTopGoalCar(), 2);
  // In the frame of the first goal the one who reached it has no state yet, because its own result
  // waits until the rank is decided.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(fight_param[i].state, i == 2 ? 0 : 22) << i;
  Calc();
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(fight_param[i].state, 0) << i;
  race_->SetRankDecided(2, true);
  Calc();
  EXPECT_EQ(fight_param[2].state, 18);
  EXPECT_EQ(fight_param[2].final_rank, 0);
  // Another goal is not the first; a time up, decided, in any main mode.
  race_->SetGoal(3, true);
  race_->SetRankDecided(3, true);
  race_->SetTimeUp(0, true);
  race_->SetRankDecided(0, true);
  Mode(MODE_GOAL);
  Calc();
  EXPECT_EQ(GetTopGoalCar(), 2);
  // A decided goal gives 18 for rank 0 and 19 for a lower place; a decided time-up gives 20 and 21
  // in the same way. Entrant 3 is fourth and entrant 0 third, hence 19 and 21.
  EXPECT_EQ(fight_param[3].state, 19);
  EXPECT_EQ(fight_param[0].state, 21);
  EXPECT_EQ(fight_param[1].state, 0);
  race_->SetTimeUp(1, true);
  race_->SetRankDecided(1, true);
  race_->SetRank(1, 0);
  FightDisp2DInit();
  Calc();
  EXPECT_EQ(fight_param[1].state, 20);
}

TEST_F(FightTest, BranchRenditionBitsOffTheLastLevel) {
  struct Case {
    uint8_t now, before;
    int32_t level;
    int32_t state;
  };
  // Going from 0x10 to 0x20 gives 34 and from 0x30 to 0x10 gives 35. From 0x20 to 0x2F just the
  // low four bits change, which gives nothing, and on level 4 even the first change is ignored.
  for (const Case& c : {Case{0x20, 0x10, 1, 34}, Case{0x10, 0x30, 2, 35}, Case{0x2F, 0x20, 2, 0},
                        Case{0x20, 0x10, 4, 0}}) {
    Level(3, c.level);
    fight_param[3].check_level = c.level;
    car_[3]->path_counters[0] = c.now;
    car_[3]->path_counters[1] = c.before;
    Calc();
    EXPECT_EQ(fight_param[3].state, c.state) << int(c.now) << " " << int(c.before);
  }
}

TEST_F(FightTest, VersusDemoRanksByNodeAndMissesOnce) {
  race_.reset();  // the demo runs without link play
  Mode(MODE_ADVERTISE);
  car_[2]->colour = 0;  // all four take part in the demo
  NaviPubInitVsDemo();
  // In link play a car without a colour is left out; in the demo all four bits stay set.
  EXPECT_EQ(FightPresentMask(pl_), 0xFu);
  car_[1]->branch_flags = 0x80;
  Draw([&] { NaviPubDispVsDemo(); });
  EXPECT_EQ(fight_param[1].state, 30);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(fight_param[i].rank, i) << i;
  EXPECT_EQ(out_.Of(SpraniId(45, 88)).size(), 1u);
  Draw([&] { NaviPubDispVsDemo(); });
  EXPECT_EQ(fight_param[1].state, 0) << "once while the bit stays";
  EXPECT_EQ(fight_param[1].demo_miss, 1);
  // The rows drawn from the demo's ranks: the crashed car's exclamation is up.
  EXPECT_EQ(out_.Of(SpraniId(45, 104)).size(), 3u);
  // The cry started in the first frame is still up in the second: 11 characters, each recorded as
  // a text of its own.
  EXPECT_EQ(out_.texts().size(), 11u);
  EXPECT_EQ(GetVsDemoTimer(), 2);
  // demo_miss holds the miss for as long as bit 7 stays up. One frame with the bit down releases
  // it, and the next rise counts as a new miss.
  car_[1]->branch_flags = 0;
  NaviPubDispVsDemo();
  car_[1]->branch_flags = 0x80;
  NaviPubDispVsDemo();
  EXPECT_EQ(fight_param[1].state, 30) << "a new miss";
  // A node beyond the four gets rank 4, one past the last row.
  EXPECT_EQ(GetVsDemoRank(7), 4);
}

TEST(FightSort, DescendingCompare) {
  // Sorts larger values first: 1 when the first value is the smaller, -1 when it is the larger.
  // Equal values also give -1, not 0.
  const uint32_t a = 1, b = 2;
  EXPECT_EQ(aquad_qsort_cmp2(&a, &b), 1);
  EXPECT_EQ(aquad_qsort_cmp2(&b, &a), -1);
  EXPECT_EQ(aquad_qsort_cmp2(&a, &a), -1);
}

// ---------------------------------------------------------------------------------------------
// The rank panel
// ---------------------------------------------------------------------------------------------

TEST_F(FightTest, RowsInRankOrderWithIconNumberFaceAndMarker) {
  const int32_t ranks[4] = {2, 0, 1, 3};
  for (int32_t i = 0; i < 4; ++i) race_->SetRank(i, ranks[i]);
  FightDisp2DInit();
  Rank();
  const uint32_t icons[4] = {209, 213, 214, 208};  // car kinds 1 to 4
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const float y0 = 60.0f * float(ranks[i]);
    const auto icon = out_.Of(SpraniId(44, icons[i]));
    ASSERT_EQ(icon.size(), 1u);
    EXPECT_EQ(icon[0].x, 560.0f);
    EXPECT_EQ(icon[0].y, y0 + 60.0f);
    EXPECT_EQ(icon[0].frame, i);  // colour i + 1
    EXPECT_EQ(icon[0].prio, 4);
  }
  const auto own = out_.Of(SpraniId(45, 105));
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].frame, 2);
  EXPECT_EQ(own[0].x, 230.0f);
  EXPECT_EQ(own[0].y, 120.0f - 195.0f);
  std::vector<int32_t> others;
  for (const Drawn2D& d : out_.Of(SpraniId(45, 104))) {
    // A number's frame is its car's rank, so the frame alone tells which row it must stand in, 60
    // apart.
    EXPECT_EQ(d.y, 60.0f * float(d.frame) - 195.0f);
    others.push_back(d.frame);
  }
  EXPECT_EQ(others, (std::vector<int32_t>{0, 1, 3}));
  // The first frame already advances the wobble by one step: 4 * sin(2.3 degrees), about 0.16.
  const float wobble = 4.0f * std::sin(2.3f * kPi / 180.0f);
  const auto faces = out_.Of(SpraniId(45, 102));
  ASSERT_EQ(faces.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    // Faces come out in entrant order, not in row order, so face i is checked against entrant i's
    // rank. The leader has face 4 and the others the plain face 3.
    EXPECT_EQ(faces[i].frame, ranks[i] == 0 ? 4 : 3);
    EXPECT_NEAR(faces[i].y, 60.0f * float(ranks[i]) - 195.0f + wobble, 1e-4f);
  }
  const auto marker = out_.Of(SpraniId(44, 15));
  ASSERT_EQ(marker.size(), 1u);
  EXPECT_EQ(marker[0].x, 590.0f);
  EXPECT_NEAR(marker[0].y, 120.0f + 20.0f + wobble, 1e-4f);
  EXPECT_TRUE(out_.Of(SpraniId(45, 103)).empty()) << "no text without a state";
}

TEST_F(FightTest, FaceWobbleTurnsBeyondNinetyDegrees) {
  float angle = 0.0f, step = 2.3f;
  for (int f = 0; f < 200; ++f) {
    Rank();
    angle += step;
    // The step turns after the limit is passed, not at it: 39 steps reach 89.7, the 40th reaches
    // 92, and the 41st comes back to 89.7.
    if (angle > 90.0f || angle < -90.0f) step = -step;
    ASSERT_NEAR(GetHeroineStateForTest().wobble_angle[0], angle, 1e-3f) << f;
    ASSERT_EQ(GetHeroineStateForTest().wobble_step[0], step) << f;
  }
}

TEST_F(FightTest, SlideFollowsTheArcAndRestartsOnASecondDrop) {
  race_->SetRank(1, 2);
  FightDisp2DInit();
  race_->SetRank(1, 1);
  Calc();
  ASSERT_EQ(fight_param[1].state, 25);
  const float c = std::cos(kPi / 4), n = std::sin(kPi / 4);
  for (int32_t f = 0; f <= 30; ++f) {
    SCOPED_TRACE(f);
    Rank();
    fight_param[1].state = 0;
    // The angle runs from -45 to 45 degrees in 3 degree steps, 31 frames. The sideways bulge is 0
    // at both ends and largest at 0 degrees, (1 - cos 45) * 130, about 38. Over the same frames g
    // grows from 0 to 60, so slide_y falls from 60, the old row below, to 0.
    const float a = (-45.0f + 3.0f * float(f)) * kPi / 180.0f;
    const float bulge = (std::cos(a) - c) * 130.0f, g = (n + std::sin(a)) * 60.0f / (2.0f * n);
    EXPECT_NEAR(fight_param[1].slide_x, bulge, 1e-3f);
    EXPECT_NEAR(fight_param[1].slide_y, 60.0f - g, 1e-3f);
    const auto number = out_.Of(SpraniId(45, 104));
    bool found = false;
    for (const Drawn2D& d : number) {
      if (d.frame == 1) {
        found = true;
        EXPECT_NEAR(d.x, 230.0f + bulge, 1e-3f);
        EXPECT_NEAR(d.y, 60.0f - 195.0f + 60.0f - g, 1e-3f);
      }
    }
    EXPECT_TRUE(found);
  }
  Rank();
  EXPECT_EQ(fight_param[1].slide_x, 0.0f);
  EXPECT_EQ(fight_param[1].slide_y, 0.0f);

  // Upward-in for a lost place; a second drop in the next frame starts it again.
  race_->SetRank(1, 2);
  Calc();
  Rank();
  Calc();
  Rank();
  race_->SetRank(1, 3);
  Calc();
  ASSERT_EQ(fight_param[1].state, 26);
  Rank();
  // Two frames of the earlier slide had moved the angle to -39. Reading -42, one step from -45,
  // with the timer at 299 shows that the slide began anew. slide_y is -60 because the car comes
  // from the row above.
  EXPECT_EQ(fight_param[1].slide_angle, -42.0f);
  EXPECT_EQ(fight_param[1].slide_timer, 299);
  EXPECT_NEAR(fight_param[1].slide_y, -60.0f, 1e-3f);
  EXPECT_NEAR(fight_param[1].slide_x, 0.0f, 1e-3f);
}

TEST_F(FightTest, IconSpinsAndFlashes) {
  struct Case {
    int32_t state;
    float step;
  };
  // A full turn takes 360 / 14.4 = 25 frames in state 29 and 360 / 24 = 15 frames in state 30.
  for (const Case& c : {Case{29, 14.4f}, Case{30, 24.0f}}) {
    SCOPED_TRACE(c.state);
    FightDisp2DInit();
    fight_param[2].state = c.state;
    fight_param[2].icon_angle = 0.0f;
    Rank();
    fight_param[2].state = 0;
    EXPECT_EQ(fight_param[2].icon_timer, 299);
    EXPECT_FLOAT_EQ(fight_param[2].icon_angle, c.step);
    auto flash = out_.Of(SpraniId(45, 90));
    ASSERT_EQ(flash.size(), 1u);
    EXPECT_EQ(flash[0].x, 245.0f);
    EXPECT_EQ(flash[0].y, 120.0f - 180.0f);
    EXPECT_EQ(flash[0].frame, 19 - 299 % 20);
    EXPECT_EQ(flash[0].prio, 0);
    // The first frame left the timer at 299 and these 298 frames bring it to 1. The next Rank
    // still draws the flash and reaches 0, so the flash shows in 300 frames.
    for (int f = 1; f < 299; ++f) Rank();
    EXPECT_EQ(Rank().Of(SpraniId(45, 90)).size(), 1u);
    EXPECT_EQ(fight_param[2].icon_timer, 0);
    EXPECT_TRUE(Rank().Of(SpraniId(45, 90)).empty());
    EXPECT_EQ(out_.Of(SpraniId(44, 214)).size(), 1u) << "the icon stays";
  }
}

TEST_F(FightTest, IconFrameByKindAndColour) {
  struct Case {
    int8_t kind;
    uint8_t colour;
    uint32_t anim;
    int32_t frame;  // -1 no icon
  };
  // The frame is the colour less one, held at 3 for colours above 4. Kinds 0 and 7 have a frame 7
  // for colour 8, while their other high colours stay at 3, as kind 7 with colour 6 shows. Kinds
  // -1 and 10 have no icon, nor has colour 0.
  const Case cases[] = {
      {1, 1, 209, 0}, {1, 4, 209, 3}, {1, 5, 209, 3}, {1, 8, 209, 3}, {0, 8, 212, 7},
      {7, 8, 207, 7}, {7, 6, 207, 3}, {9, 2, 215, 1}, {10, 1, 0, -1}, {-1, 1, 0, -1}, {1, 0, 209, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.colour));
    pl_->kind = c.kind;
    pl_->colour = c.colour;
    Rank();
    std::vector<Drawn2D> icons;
    // The player is first, so its icon stands at y 60; the height and the range of ids keep out
    // the other cars' icons and the panel's other pictures.
    for (const Drawn2D& d : out_.draws())
      if (d.animation && (d.id >> 16) == 44 && (d.id & 0xFFFF) >= 207 && (d.id & 0xFFFF) <= 216 && d.y == 60.0f)
        icons.push_back(d);
    if (c.frame < 0) {
      EXPECT_TRUE(icons.empty());
      continue;
    }
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].id, SpraniId(44, c.anim));
    EXPECT_EQ(icons[0].frame, c.frame);
  }
}

TEST_F(FightTest, FacesAndTextsHoldForTheirTime) {
  struct Case {
    int32_t state;
    int32_t face, text;
    int32_t frames;
  };
  for (const Case& c : {Case{11, 5, 2, 300}, Case{29, 1, 7, 300}, Case{18, 6, 4, 6000}, Case{21, 1, 6, 6000}}) {
    SCOPED_TRACE(c.state);
    FightDisp2DInit();
    fight_param[1].state = c.state;
    Rank();
    fight_param[1].state = 0;
    // Finds the face in a row. The wobble moves a face by at most 4, so a window of 5 catches it
    // without reaching the next row 60 away. It gives -1 when the row has no face at x 230.
    auto face_of = [&](int32_t rank) {
      for (const Drawn2D& d : out_.Of(SpraniId(45, 102)))
        if (std::fabs(d.y - (60.0f * float(rank) - 195.0f)) < 5.0f && d.x == 230.0f) return d.frame;
      return -1;
    };
    EXPECT_EQ(face_of(1), c.face);
    const auto bubble = out_.Of(SpraniId(45, 103));
    ASSERT_EQ(bubble.size(), 1u);
    EXPECT_EQ(bubble[0].frame, c.text);
    EXPECT_EQ(bubble[0].x, 138.0f);
    EXPECT_EQ(bubble[0].y, 60.0f - 195.0f);
    // With 300 frames the loop draws frames 2 to 298. The checks then see the text in frame 299,
    // none in frame 300, and the plain face by frame 301.
    for (int f = 2; f < c.frames - 1; ++f) Rank();  // frames 2 to the last but two
    EXPECT_EQ(Rank().Of(SpraniId(45, 103)).size(), 1u);
    EXPECT_EQ(face_of(1), c.face);
    EXPECT_TRUE(Rank().Of(SpraniId(45, 103)).empty());
    Rank();
    EXPECT_EQ(face_of(1), 3) << "back to the plain face";
  }
}

TEST_F(FightTest, ExclamationsOverOtherCarsInSight) {
  // Car 1 at (10, 0, -50): on the screen at (48, 0) from the centre.
  fight_param[1].state = 28;
  fight_param[0].state = 30;
  Rank();
  std::vector<testsupport::Text2D> texts = out_.texts();
  ASSERT_EQ(texts.size(), 7u) << "only the other car's";
  // Seven characters, 20 wide at scale 0.7, take 98, so half of that, 49, is taken off the car's
  // point: 48 - 49 + 320 = 319. The following letters stand 9.8 apart, each cut to a whole pixel.
  const float x0 = 48.0f - 0.7f * 20.0f * 7.0f / 2.0f + 320.0f;
  std::string s;
  for (size_t k = 0; k < texts.size(); ++k) {
    s += texts[k].text;
    EXPECT_EQ(texts[k].x, float(int(x0 + float(k) * 14.0f * 0.7f)));
    EXPECT_EQ(texts[k].y, 240.0f - 40.0f);
    EXPECT_EQ(texts[k].color, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(texts[k].scale_x, 0.7f);
    EXPECT_EQ(texts[k].prio, 13);
    EXPECT_EQ(texts[k].font, 3);
  }
  EXPECT_EQ(s, "Ooooops");
  // The longer cries are centred on 11 characters; a car behind the camera or under a ridge gets
  // none.
  fight_param[1].state = 0;
  // A cry lasts 100 frames, so after this many more no letter of the earlier one is left to
  // disturb the count of the next.
  for (int f = 0; f < 100; ++f) Rank();
  EXPECT_TRUE(out_.texts().empty());
  fight_param[2].state = 29;
  Rank();
  fight_param[2].state = 0;
  ASSERT_EQ(out_.texts().size(), 11u);
  EXPECT_EQ(out_.texts()[0].x, float(int(96.0f - 0.7f * 20.0f * 11.0f / 2.0f + 320.0f)));
  for (int f = 0; f < 100; ++f) Rank();
  car_[3]->pos[2] = 50.0f;
  fight_param[3].state = 30;
  EXPECT_TRUE(Rank().texts().empty());
  car_[3]->pos[2] = -50.0f;
  // The ground halfway to the car now stands at 5, above the sight line at y 0, so the car is
  // hidden although it is in front of the camera again.
  ground_height = 5.0f;
  fight_param[3].state = 30;
  EXPECT_TRUE(Rank().texts().empty());
}

TEST_F(FightTest, SeventeenthExclamationIsDropped) {
  // Each frame with a state takes one of the record's 16 places. The oldest cry still has 84 of
  // its 100 frames to go after the loop, so none has come free.
  for (int f = 0; f < 16; ++f) {
    fight_param[1].state = 28;
    Rank();
  }
  for (const FightExclamation& e : fight_param[1].exclaim) EXPECT_GT(e.timer, 0);
  fight_param[1].state = 29;
  Rank();
  for (const FightExclamation& e : fight_param[1].exclaim) {
    EXPECT_EQ(e.kind, 0);
    // A cry begun in this frame would stand at 99; the youngest of the sixteen has come down to
    // 98, so this shows that none was replaced.
    EXPECT_LT(e.timer, 99);
  }
  EXPECT_EQ(out_.texts().size(), 16u * 7u);
}

// ---------------------------------------------------------------------------------------------
// The heroine
// ---------------------------------------------------------------------------------------------

TEST_F(FightTest, HeroinePanelSlidesInAndOut) {
  fight_param[0].state = 4;
  auto girl = [&] { return Draw([&] { DispGirl(pl_); }); };
  girl();
  fight_param[0].state = 0;
  EXPECT_EQ(GetHeroineStateForTest().panel_timer, 299);
  auto panel = out_.Of(SpraniId(45, 97));
  ASSERT_EQ(panel.size(), 1u);
  EXPECT_EQ(panel[0].frame, 0);
  // After the first frame the panel is still 196 away from its place, and it is drawn at 1.5 times
  // that distance, 294.
  EXPECT_EQ(panel[0].x, 1.5f * 196.0f);
  EXPECT_EQ(panel[0].prio, 4);
  ASSERT_EQ(out_.Of(SpraniId(45, 100)).size(), 1u);
  EXPECT_EQ(out_.Of(SpraniId(45, 100))[0].frame, 3);
  // These 149 frames take the timer from 299 to 150, the last frame in which the panel stands in
  // full. From 149 on it moves out by 4 a frame.
  for (int f = 1; f < 150; ++f) girl();
  EXPECT_EQ(GetHeroineStateForTest().panel_pos, 0.0f);
  girl();  // timer 149: sliding out
  EXPECT_EQ(GetHeroineStateForTest().panel_pos, 4.0f);
  for (int f = 0; f < 148; ++f) girl();
  EXPECT_EQ(GetHeroineStateForTest().panel_timer, 1);
  // At timer 0 the panel is no longer drawn, and one frame later the timer rests at -1, which
  // marks the panel as free for the next look.
  girl();
  EXPECT_TRUE(out_.Of(SpraniId(45, 97)).empty());
  girl();
  EXPECT_EQ(GetHeroineStateForTest().panel_timer, -1);
  // A look while the panel shows waits; the goal's look comes at once, for 6000 frames.
  fight_param[0].state = 6;
  girl();
  fight_param[0].state = 3;
  girl();
  EXPECT_EQ(GetHeroineStateForTest().look, 1);
  // A final result does not wait for the running look: it replaces it at once and sets the timer
  // to 6000, which reads 5999 after this frame.
  fight_param[0].state = 21;
  girl();
  EXPECT_EQ(GetHeroineStateForTest().panel_timer, 5999);
  EXPECT_EQ(GetHeroineStateForTest().text, 20);
}

TEST_F(FightTest, VoicesOnlyWithSoundBalanceOne) {
  for (int8_t balance : {1, 0, 2}) {
    SCOPED_TRACE(int(balance));
    SetSelSoundBalance(balance);
    FightDisp2DInit();
    sound::ClearRecords();
    for (int32_t s : {11, 0, 0}) {
      fight_param[0].state = s;
      DispGirl(pl_);
    }
    // Together with the three frames before, this outlasts the 300 frames of the first voice.
    // State 14 at frame 100 falls inside that time and is dropped, not kept for later, so the next
    // code queued is that of state 32.
    for (int f = 0; f < 300; ++f) {
      fight_param[0].state = f == 100 ? 14 : 0;  // a voice while one runs is not taken
      DispGirl(pl_);
    }
    fight_param[0].state = 32;
    DispGirl(pl_);
    FlushSndQueue();
    const std::vector<uint32_t> want = balance == 1 ? std::vector<uint32_t>{0x4004d, 0x40067} : std::vector<uint32_t>{};
    EXPECT_EQ(sound::QueuedCodes(), want);
  }
}

TEST_F(FightTest, InCarCheerOnlyInTheDriversView) {
  struct Case {
    int32_t view;
    int32_t state;
    uint32_t anim;
    size_t running;
  };
  // View 2 is the driver's view. State 34 starts animation 74 and state 35 starts 73; in views 0
  // and 1 neither may start.
  for (const Case& c : {Case{2, 34, 74, 1}, Case{2, 35, 73, 1}, Case{0, 34, 74, 0}, Case{1, 35, 73, 0}}) {
    SCOPED_TRACE(c.state);
    // Clears what the case before left running, so the count below holds this case's animation
    // alone.
    sprani_delete_all();
    FightDisp2DInit();
    evwork_camera.view_no = c.view;
    fight_param[0].state = c.state;
    DispGirl(pl_);
    fight_param[0].state = c.state;
    DispGirl(pl_);  // running: not started again
    const auto found = Running(SpraniId(43, c.anim));
    ASSERT_EQ(found.size(), c.running);
    if (c.running) {
      EXPECT_EQ(found[0]->matrix._41, 60.0f);
      EXPECT_EQ(found[0]->matrix._42, 50.0f);
    }
  }
}

}  // namespace
