// The result screens of a linked race: the five-level result by the mode's control timer and the
// fifteen-level result by its own counter. The linked cabinets' ranks, passage ranks, goal flags,
// cars and their arrival at the game-over point come from the scripted link; each frame runs the
// result task's Ctrl and Disp (the test counts the control timer down as the mode's Ctrl does) and
// reads the running animations and the sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "course/testing.h"
#include "race/race.h"
#include "race/testing.h"
#include "sound/car_sound.h"
#include "tests/race/navi_pub_fixture.h"
#include "testsupport/link_race.h"

namespace {

constexpr uint32_t kLinkTimeUpBanner = 0x2D0057, kGoalBanner = 0x2C0010;
constexpr uint32_t kRankNumber = 0x2D0031, kPlayerMark = 0x2D0040, kStopMark = 0x2D0041;
constexpr uint32_t kBackground = 0x2D0056;

class GADispResultTest : public NaviPubTest {
 protected:
  void SetUp() override {
    NaviPubTest::SetUp();
    for (int32_t country = 0; country < 3; ++country)
      dir_.Write(testsupport::BootAnimationPath(74, country), testsupport::BootAnimationFile(74));
    LoadSpraniRequestOpen(74, HMM_CS);
    for (int i = 0; i < 400 && !LoadSpraniRequestIsDoneAll(); ++i) {
      SetFrameStartCpuTime();
      FileLoad_Ctrl(nullptr);
    }
    ASSERT_TRUE(LoadSpraniRequestIsDoneAll());
    SetBranchRecordForTest(2);
    SetGameOverState(0);
    GADispPub_Init(nullptr);
    sound::ClearRecords();
  }
  void TearDown() override {
    testsupport::SetLinkedEntrantsForTest(1);
    GADispPub_Dest(nullptr);
    FreeSpraniData(74);
    SetBranchRecordForTest(2);
    SetGameOverState(0);
    SetGameVer(0);
    NaviPubTest::TearDown();
  }
  // `n` linked cabinets, this one entrant 0; every rank decided, everyone at the game-over point.
  testsupport::LinkRaceScript& Linked(int32_t n) {
    testsupport::SetLinkedEntrantsForTest(n);
    testsupport::LinkRaceScript& race = *testsupport::CurrentLinkRace();
    for (int32_t e = 0; e < n; ++e) {
      race.SetCarKind(e, 1 + e);
      race.SetCarColor(e, 1 + e);
      race.SetAtGameOver(e, true);
      race.SetRankDecided(e, true);
      for (int32_t l = 0; l < 15; ++l) race.SetPassageRank(e, l, -1);
    }
    return race;
  }
  // One frame: the mode's Ctrl counts the control timer down, then the task runs.
  int32_t Tick() {
    SubCtrlTimer(1);
    seen_ = GetCtrlTimer();
    out_.Begin();
    GADispPub_Ctrl(nullptr);
    GADispPub_Disp(nullptr);
    out_.Capture();
    FlushSndQueue();
    return seen_;
  }
  // Into a mode of the linked screens, its first frame drawn well before anything shows.
  void Enter(MainMode m) {
    Mode(m);
    SetCtrlTimer(2001);
    Tick();
  }
  // Frames until the task has drawn control timer t.
  void RunTo(int32_t t) {
    for (int i = 0; i < 1300 && seen_ != t; ++i) Tick();
    ASSERT_EQ(seen_, t);
  }
  static int Queued(uint32_t code) {
    int n = 0;
    for (uint32_t c : sound::QueuedCodes()) n += c == code ? 1 : 0;
    return n;
  }
  static int Requested(uint32_t code) {
    int n = 0;
    for (uint32_t c : sound::RequestedCodes()) n += c == code ? 1 : 0;
    return n;
  }
  static const TAG_sprani_node* One(uint32_t id) {
    const auto found = Running(id);
    return found.size() == 1 ? found[0] : nullptr;
  }
  static bool At(const TAG_sprani_node* n, float x, float y) {
    return n && std::fabs(n->matrix._41 - x) < 1e-3f && std::fabs(n->matrix._42 - y) < 1e-3f;
  }
  static bool AnyAt(uint32_t id, float x, float y) {
    for (const TAG_sprani_node* n : Running(id)) {
      if (At(n, x, y)) return true;
    }
    return false;
  }
  static int32_t AllRunning() {
    int32_t n = 0;
    for (const auto& row : sprani_list)
      for (const TAG_sprani_node& node : row) n += node.in_use ? 1 : 0;
    return n;
  }

  int32_t seen_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Car icons and the route's progress
// ---------------------------------------------------------------------------------------------

TEST(GADispResultIcons, IconAndColourByKindAndPaint) {
  struct Case {
    int32_t kind, paint;
    int32_t result;
    uint32_t icon;
    int32_t colour;
    uint32_t route_car;  // the player's car on the route
  };
  const uint32_t car = kPlayerCarIconFirst;
  const Case cases[] = {
      {7, 8, 1, 0x4A0002, 0, 0x4A0000},      {0, 8, 1, 0x4A0003, 0, 0x4A0001},
      {3, 5, 0, 0x2D0035, 3, car + 12 + 3},  {3, 2, 0, 0x2D0035, 1, car + 12 + 1},
      {3, 4, 0, 0x2D0035, 3, car + 12 + 3},  {9, 6, 0, 0x2D0032, 5, car + 36 + 3},
      {0, 1, 0, 0x2D003A, 0, car + 0},       {9, 8, 0, 0x2D0032, 7, car + 36 + 3},
      {12, 2, -1, 0, 0, 0},                  {3, 0, -1, 0, 0, 0},
      {3, 9, -1, 0, 0, 0},                   {-1, 3, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t icon = 0xDEAD;
    int32_t colour = -5;
    EXPECT_EQ(CarIconOf(c.kind, c.paint, &icon, &colour), c.result) << c.kind << " " << c.paint;
    EXPECT_EQ(icon, c.icon) << c.kind << " " << c.paint;
    EXPECT_EQ(colour, c.colour) << c.kind << " " << c.paint;
    EXPECT_EQ(PlayerCarIcon(c.kind, c.paint), c.route_car) << c.kind << " " << c.paint;
  }
  // The same through the link: a linked cabinet's kind and colour.
  testsupport::SetLinkedEntrantsForTest(3);
  testsupport::CurrentLinkRace()->SetCarKind(2, 7);
  testsupport::CurrentLinkRace()->SetCarColor(2, 8);
  uint32_t icon = 0;
  int32_t colour = 3;
  EXPECT_EQ(getCarIconColor(2, &icon, &colour), 1);
  EXPECT_EQ(icon, 0x4A0002u);
  EXPECT_EQ(colour, 0);
  testsupport::SetLinkedEntrantsForTest(1);
}

TEST(GADispResultIcons, RouteProgress) {
  struct Case {
    int32_t ranks[5];
    float covered;
    int32_t length;
    int32_t progress;
  };
  const Case cases[] = {
      {{0, 1, 2, 3, 1}, 0.0f, 100, 294},  {{0, 1, -1, -1, -1}, 500.0f, 1000, 150},
      {{0, 1, 2, 3, -1}, 999.0f, 1000, 279}, {{0, 1, 2, 3, -1}, 1500.0f, 1000, 279},
      {{-1, -1, -1, -1, -1}, 250.0f, 1000, 15}, {{0, -1, -1, -1, -1}, 300.0f, 0, 60},
      {{0, -1, -1, -1, -1}, 300.0f, -5, 60},   {{0, 2, -1, -1, -1}, -40.0f, 1000, 120},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinkedResultProgress(c.ranks, c.covered, c.length), c.progress) << c.covered << " " << c.length;
  }
}

// ---------------------------------------------------------------------------------------------
// The five-level result
// ---------------------------------------------------------------------------------------------

TEST_F(GADispResultTest, FirstHalfBannerRankAnimationAndTheWaitForEveryCabinet) {
  testsupport::LinkRaceScript& race = Linked(3);
  race.SetRank(0, 1);
  race.SetRank(1, 0);
  for (int32_t e = 0; e < 3; ++e) race.SetRankDecided(e, false);
  setCheerVolume(80);
  Mode(MODE_LINK_TIMEUP);
  SetCtrlTimer(1200);
  Tick();
  const TAG_sprani_node* banner = One(kLinkTimeUpBanner);
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->prio, 5u);
  EXPECT_EQ(Requested(0x3001B), 1);
  EXPECT_EQ(GetNaviPubStateForTest().loss_disp_flg, 1);
  for (int32_t e = 0; e < 3; ++e) race.SetRankDecided(e, true);
  Tick();
  EXPECT_EQ(GetNaviPubStateForTest().loss_disp_flg, 0) << "every rank decided";
  EXPECT_EQ(GetNaviPubStateForTest().node_disp_flg, 0);
  // Second place: three seconds of rank animation from 1019, its loop from (17 - 3) x 60 - 1.
  RunTo(1019);
  const TAG_sprani_node* rank = One(0x2D002E);
  ASSERT_NE(rank, nullptr);
  EXPECT_EQ(rank->start, 0.0f);
  EXPECT_EQ(rank->end, 179.0f);
  EXPECT_EQ(rank->prio, 5u);
  EXPECT_EQ(getCheerVolume(), 0);
  EXPECT_EQ(sound::EffectFactor(), 1.0f);
  EXPECT_TRUE(sound::MusicCalled("adxSetVolume 0 0.500 0"));
  EXPECT_EQ(Queued(0x10075), 1);
  EXPECT_EQ(Queued(0x1010071), 0);
  RunTo(839);
  rank = One(0x2D002E);
  ASSERT_NE(rank, nullptr);
  EXPECT_EQ(rank->start, 180.0f);
  EXPECT_EQ(rank->end, 239.0f);
  EXPECT_EQ(rank->type, uint32_t(SPRANI_LOOP));
  // Cabinet 2 is late: the clock stays where the loop began.
  race.SetAtGameOver(2, false);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(Tick(), 838);
  }
  EXPECT_EQ(result_sync_flag, 0u);
  race.SetAtGameOver(2, true);
  Tick();
  EXPECT_EQ(GetCtrlTimer(), 700);
  EXPECT_EQ(result_sync_flag, 1u);
  EXPECT_EQ(Tick(), 699);
  rank = One(0x2D002E);
  ASSERT_NE(rank, nullptr);
  EXPECT_EQ(rank->start, 240.0f) << "the loop gave way to the ending frames";
  EXPECT_EQ(rank->end, 339.0f);
  EXPECT_EQ(Queued(0x10076), 1);
  EXPECT_EQ(Queued(0x2010072), 0);
}

TEST_F(GADispResultTest, RankDecidesTheAnimationItsLoopAndTheSounds) {
  struct Case {
    int32_t rank;
    uint32_t anim;  // 0 none
    int32_t loop_at;
    uint32_t start_sound, end_sound, stop_sound;  // 0 none
  };
  const Case cases[] = {
      {0, 0x2D002D, 779, 0x1010071, 0x10074, 0x2010072},
      {3, 0x2D0030, 959, 0x10075, 0x10076, 0},
      {7, 0, 959, 0, 0, 0},  // a rank no place has: last place's timing, nothing shown or heard
  };
  for (const Case& c : cases) {
    GADispPub_Init(nullptr);
    sprani_delete_all();
    sound::ClearRecords();
    seen_ = 0;
    testsupport::LinkRaceScript& race = Linked(2);
    race.SetRank(0, c.rank);
    Mode(MODE_GOAL);
    SetGameOverState(3);
    SetCtrlTimer(1200);
    Tick();
    EXPECT_NE(One(kGoalBanner), nullptr) << c.rank;
    EXPECT_EQ(Queued(0x10056), 1) << c.rank;
    race.SetAtGameOver(1, false);
    RunTo(1019);
    if (c.anim) {
      ASSERT_NE(One(c.anim), nullptr) << c.rank;
      EXPECT_EQ(One(c.anim)->end, float((4 - c.rank) * 60 - 1)) << c.rank;
    }
    EXPECT_EQ(AllRunning(), c.anim ? 2 : 1) << c.rank;
    RunTo(c.loop_at);
    if (c.anim) {
      ASSERT_NE(One(c.anim), nullptr);
      EXPECT_EQ(One(c.anim)->start, float((4 - c.rank) * 60)) << c.rank;
    }
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Tick(), c.loop_at - 1) << c.rank;
    }
    race.SetAtGameOver(1, true);
    Tick();
    EXPECT_EQ(Tick(), 699);
    for (uint32_t code : {c.start_sound, c.end_sound, c.stop_sound}) {
      if (code) {
        EXPECT_EQ(Queued(code), 1) << std::hex << code;
      }
    }
    if (!c.anim) {
      for (uint32_t code : {0x10075u, 0x1010071u, 0x10076u, 0x10074u, 0x2010072u}) {
        EXPECT_EQ(Queued(code), 0) << std::hex << code;
      }
    }
  }
}

TEST_F(GADispResultTest, SecondHalfRouteIconsRanksAndMarks) {
  testsupport::LinkRaceScript& race = Linked(3);
  // This cabinet: ranks 1, 0, 0, 1 and second at the goal; cabinet 1 first; cabinet 2 stops at
  // level 2, third.
  const int32_t passage[3][4] = {{1, 0, 0, 1}, {0, 1, 1, 0}, {2, 2, -1, -1}};
  for (int32_t e = 0; e < 3; ++e)
    for (int32_t l = 0; l < 4; ++l) race.SetPassageRank(e, l, passage[e][l]);
  race.SetRank(0, 1);
  race.SetRank(1, 0);
  race.SetRank(2, 2);
  race.SetGoal(0, true);
  race.SetGoal(1, true);
  race.SetCarKind(0, 2);
  race.SetCarColor(0, 3);
  race.SetCarKind(1, 5);
  race.SetCarColor(1, 1);
  race.SetCarKind(2, 9);
  race.SetCarColor(2, 7);
  const int32_t forks[4] = {1, 0, 1, 1};
  SetBranchRecordsForTest(forks, 4);
  Enter(MODE_RESULT);
  result_sync_flag = 1;
  SetCtrlTimer(700);
  RunTo(599);
  EXPECT_TRUE(sound::MusicCalled("adxPlay 0 14 1"));
  EXPECT_EQ(GetNaviPubStateForTest().rank_disp_flg, 0);
  EXPECT_NE(One(0x2D0051), nullptr) << "forks 1, 0, 1, 1";
  // The player's car: kind 2, colour 3; straight, turning up and turning down.
  RunTo(545);
  const uint32_t car = PlayerCarIcon(2, 3);
  const auto cars = Running(car);
  ASSERT_EQ(cars.size(), 3u);
  const TAG_sprani_node* straight = nullptr;
  const TAG_sprani_node* down = nullptr;
  for (const TAG_sprani_node* n : cars) {
    EXPECT_TRUE(At(n, -184.0f, -77.0f));
    if (n->start == 90.0f) straight = n;
    if (n->start == 180.0f) down = n;
  }
  ASSERT_NE(straight, nullptr);
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(straight->end, 149.0f);
  EXPECT_EQ(straight->visible, 1u);
  // The plate, every cabinet's icon by its level-0 rank and the player's mark.
  RunTo(539);
  EXPECT_TRUE(At(One(0x2D0043), 140.0f, 154.0f));
  const TAG_sprani_node* icon0 = One(0x2D0033);  // kind 2, colour 3: frames 60 to 79
  const TAG_sprani_node* icon1 = One(0x2D0038);  // kind 5, colour 1
  const TAG_sprani_node* icon2 = One(0x2D0032);  // kind 9, colour 7: frames 180 to 199
  ASSERT_TRUE(icon0 && icon1 && icon2);
  EXPECT_EQ(icon0->start, 60.0f);
  EXPECT_EQ(icon2->start, 180.0f);
  EXPECT_TRUE(At(icon0, 10.0f, 349.0f + 26.0f));
  EXPECT_TRUE(At(icon1, 10.0f, 349.0f));
  EXPECT_TRUE(At(icon2, 10.0f, 349.0f + 52.0f));
  EXPECT_TRUE(At(One(kPlayerMark), -5.0f, 380.0f));
  // x + 1.95 for 40 frames, then the turn down towards fork 1, then x + 1.75.
  RunTo(505);
  EXPECT_TRUE(At(straight, -184.0f + 40 * 1.95f, -77.0f));
  RunTo(504);
  EXPECT_TRUE(At(down, -184.0f + 78.0f - 0.35f, -76.0f));
  EXPECT_EQ(down->visible, 1u);
  EXPECT_EQ(straight->visible, 0u);
  // Level 0: rank numbers in the first column, the plate down the fork-1 way, the player's sound.
  sound::ClearRecords();
  RunTo(479);
  EXPECT_EQ(Running(kRankNumber).size(), 3u);
  for (int32_t r : {0, 1, 2}) {
    EXPECT_TRUE(AnyAt(kRankNumber, 120.0f, 349.0f + 26.0f * float(r))) << r;
  }
  EXPECT_TRUE(At(One(0x2D0043), 203.0f, 174.0f));
  EXPECT_EQ(Queued(0x1005F), 1);
  // 50 frames later each icon stands one column on, on its next rank's row.
  RunTo(429);
  EXPECT_TRUE(At(icon0, 120.0f, 349.0f));
  EXPECT_TRUE(At(icon1, 120.0f, 375.0f));
  EXPECT_TRUE(At(icon2, 120.0f, 401.0f));
  EXPECT_TRUE(At(One(kPlayerMark), 105.0f, 354.0f));
  // Level 2: cabinet 2 has no rank, after 1.1 a frame towards its total rank: the stop mark.
  RunTo(359);
  EXPECT_TRUE(At(One(kStopMark), 175.0f, 401.0f));
  EXPECT_EQ(Running(kRankNumber).size(), 3u + 3u + 2u);
  // The player's car drove all 294 frames: it stands still from 251 on.
  RunTo(251);
  const float x = straight->matrix._41, y = straight->matrix._42;
  // Level 4: final ranks 40 left of the finishers' icons, the player's result sound once.
  sound::ClearRecords();
  RunTo(239);
  EXPECT_TRUE(At(One(0x2D003D), 410.0f, 375.0f));
  EXPECT_TRUE(At(One(0x2D003C), 410.0f, 349.0f));
  EXPECT_EQ(One(0x2D003E), nullptr) << "cabinet 2 did not finish";
  EXPECT_EQ(Queued(0x1005A), 1);
  RunTo(2);
  EXPECT_TRUE(At(straight, x, y));
  EXPECT_EQ(Queued(0x1005A), 1);
  EXPECT_EQ(GetCtrlTimer(), 2) << "never held in the second half";
}

TEST_F(GADispResultTest, RouteTakesUndecidedForksAsZeroAndStopsShortOfAMissingLevel) {
  testsupport::LinkRaceScript& race = Linked(2);
  for (int32_t l = 0; l < 2; ++l) race.SetPassageRank(0, l, 0);
  race.SetPassageRank(1, 0, 1);
  race.SetCarKind(0, 0);
  race.SetCarColor(0, 1);
  const int32_t forks[4] = {1, 2, 0, 0};
  SetBranchRecordsForTest(forks, 4);
  const int32_t unique[1] = {3};
  SetStageUniqueForTest(unique, 1);
  pl_->place.stage = 0;
  pl_->total_cslen = uint16_t(GetTotalCourseLength(0) / 2);
  Enter(MODE_RESULT);
  result_sync_flag = 1;
  SetCtrlTimer(700);
  RunTo(599);
  EXPECT_NE(One(0x2D004E), nullptr) << "forks 1, 2, 0, 0 read as 1, 0, 0, 0";
  // Level 2 is the first without a rank, half driven: 150 frames of driving.
  RunTo(396);
  const TAG_sprani_node* straight = nullptr;
  for (const TAG_sprani_node* n : Running(PlayerCarIcon(0, 1)))
    if (n->start == 90.0f) straight = n;
  ASSERT_NE(straight, nullptr);
  const float x = straight->matrix._41;
  RunTo(395);
  EXPECT_GT(straight->matrix._41, x);
  const float stop = straight->matrix._41;
  RunTo(300);
  EXPECT_EQ(straight->matrix._41, stop);
  // This cabinet's first missing level (2) plays its result sound (first place's), once.
  EXPECT_EQ(Queued(0x100A2), 1);
  SetStageUniqueForTest(nullptr, 0);
}

TEST_F(GADispResultTest, RanksKindsAndColoursOutOfRangeDrawNothingForThatCabinet) {
  testsupport::LinkRaceScript& race = Linked(3);
  race.SetPassageRank(0, 0, 0);
  race.SetPassageRank(1, 0, 9);  // no such place
  race.SetPassageRank(2, 0, 1);
  race.SetRank(2, 200);
  race.SetCarKind(2, 12);  // no such car
  race.SetRank(0, 6);
  Enter(MODE_RESULT);
  result_sync_flag = 1;
  SetCtrlTimer(700);
  RunTo(539);
  EXPECT_EQ(One(0x2D0032), nullptr);
  RunTo(479);
  EXPECT_EQ(Running(kRankNumber).size(), 2u) << "cabinet 1's rank 9 shows nothing";
  RunTo(1);
  EXPECT_EQ(Running(0x2D003C).size() + Running(0x2D003D).size() + Running(0x2D003E).size() +
                Running(0x2D003F).size(),
            0u);
}

TEST_F(GADispResultTest, SingleCabinetDrawsNoLinkedResultAndNeverHoldsTheClock) {
  Mode(MODE_RESULT);
  SetCtrlTimer(1200);
  for (int32_t t = 1199; t > 0; --t) {
    ASSERT_EQ(Tick(), t);
    ASSERT_TRUE(out_.draws().empty());
  }
  EXPECT_EQ(AllRunning(), 0);
  EXPECT_TRUE(sound::QueuedCodes().empty());
  SetGameVer(3);
  Mode(MODE_LINK_TIMEUP);
  EXPECT_EQ(DispVSResult15(), 1);
  SetCtrlTimer(500);
  Tick();
  EXPECT_EQ(GetCtrlTimer(), 499) << "the fifteen-level result is done at once";
  EXPECT_EQ(AllRunning(), 0);
}

// ---------------------------------------------------------------------------------------------
// The fifteen-level result
// ---------------------------------------------------------------------------------------------

class VSResult15Test : public GADispResultTest {
 protected:
  void SetUp() override {
    GADispResultTest::SetUp();
    SetGameVer(3);
  }
  // Calls until the counter (or the phase) moves on to T in the given phase; answers the last result.
  int32_t Until(uint32_t sync, uint32_t route, uint32_t T) {
    int32_t done = 0;
    for (int i = 0; i < 2000; ++i) {
      if (result_sync_flag == sync && vs_result_15_route_flag == route && vs_result_15_disp_timer == T) break;
      done = DispVSResult15();
      if (done) break;
    }
    return done;
  }
  // Runs the screen's frame at T of the track phase; answers its result.
  int32_t TrackFrame(uint32_t T) {
    Until(1, 1, T);
    EXPECT_EQ(vs_result_15_disp_timer, T);
    return DispVSResult15();
  }
  // Ranks by level for a cabinet: `ranks` then -1.
  static void Ranks(testsupport::LinkRaceScript& race, int32_t e, const std::vector<int32_t>& ranks) {
    for (int32_t l = 0; l < 15; ++l) race.SetPassageRank(e, l, l < int32_t(ranks.size()) ? ranks[size_t(l)] : -1);
  }
};

TEST_F(VSResult15Test, PhasesBeforeTheTrack) {
  testsupport::LinkRaceScript& race = Linked(3);
  race.SetRank(0, 1);
  race.SetRank(1, 0);
  for (int32_t e = 0; e < 3; ++e) race.SetRankDecided(e, false);
  Ranks(race, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3});
  race.SetGoal(0, true);
  race.SetRank(2, 2);
  Ranks(race, 2, {2, 2, 2});
  Mode(MODE_LINK_TIMEUP);
  EXPECT_EQ(DispVSResult15(), 0);
  const TAG_sprani_node* banner = One(kLinkTimeUpBanner);
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->prio, 0u);
  EXPECT_EQ(banner->type, uint32_t(SPRANI_ONCE_FREE));
  EXPECT_EQ(GetNaviPubStateForTest().loss_disp_flg, 1);
  for (int32_t e = 0; e < 3; ++e) race.SetRankDecided(e, true);
  Until(0, 0, 180);
  EXPECT_EQ(GetNaviPubStateForTest().loss_disp_flg, 0);
  DispVSResult15();
  const TAG_sprani_node* rank = One(0x2D002E);
  ASSERT_NE(rank, nullptr);
  EXPECT_EQ(rank->end, 179.0f);
  EXPECT_EQ(rank->type, uint32_t(SPRANI_ONCE_FREE));
  EXPECT_EQ(Queued(0x10075), 1);
  Until(0, 0, 360);
  DispVSResult15();
  rank = One(0x2D002E);
  ASSERT_NE(rank, nullptr);
  EXPECT_EQ(rank->start, 180.0f);
  EXPECT_EQ(rank->end, 239.0f);
  // Cabinet 1 is late.
  race.SetAtGameOver(1, false);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(DispVSResult15(), 0);
  EXPECT_EQ(result_sync_flag, 0u);
  race.SetAtGameOver(1, true);
  DispVSResult15();
  EXPECT_EQ(result_sync_flag, 1u);
  EXPECT_EQ(vs_result_15_disp_timer, 0u);
  // Phase 2: the records filled, then the music and the track's background.
  DispVSResult15();
  rank = One(0x2D002E);
  ASSERT_NE(rank, nullptr);
  EXPECT_EQ(rank->start, 240.0f);
  EXPECT_EQ(rank->end, 339.0f);
  const CarStatus15& s0 = car_status_15[0];
  const CarStatus15& s2 = car_status_15[2];
  EXPECT_EQ(s0.rank[13], 1);
  EXPECT_EQ(s0.rank[14], 1) << "the goal's rank is the race rank";
  EXPECT_EQ(s0.total_rank, 1);
  EXPECT_EQ(s2.rank[2], 2);
  EXPECT_EQ(s2.rank[3], -1);
  EXPECT_EQ(s2.total_rank, 2);
  EXPECT_EQ(car_status_15[3].rank[0], -1);
  EXPECT_EQ(car_status_15[3].dx, 0.0f);
  Until(1, 0, 100);
  DispVSResult15();
  EXPECT_TRUE(sound::MusicCalled("adxPlay 0 14 1"));
  EXPECT_EQ(GetNaviPubStateForTest().rank_disp_flg, 0);
  ASSERT_NE(One(kBackground), nullptr);
  EXPECT_EQ(One(kBackground)->prio, 1u);
  Until(1, 0, 160);
  DispVSResult15();
  EXPECT_EQ(vs_result_15_route_flag, 1u);
  EXPECT_EQ(vs_result_15_disp_timer, 0u);
}

TEST_F(VSResult15Test, TrackColumnsRowsMarksAndTheEnd) {
  testsupport::LinkRaceScript& race = Linked(3);
  // Cabinet 0 (this one) second, cabinet 1 first, both to the goal; cabinet 2 stops at level 7.
  Ranks(race, 0, {1, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1});
  Ranks(race, 1, {0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0});
  Ranks(race, 2, {2, 2, 2, 2, 2, 2, 2});
  race.SetRank(0, 1);
  race.SetRank(1, 0);
  race.SetRank(2, 2);
  race.SetGoal(0, true);
  race.SetGoal(1, true);
  Enter(MODE_LINK_TIMEUP);
  EXPECT_EQ(TrackFrame(0), 0);
  const CarStatus15* s = car_status_15;
  EXPECT_EQ(s[0].x, 0.0f);
  EXPECT_EQ(s[0].y, 60.0f + 26.0f);
  EXPECT_EQ(s[0].dx, 2.0f);
  EXPECT_EQ(s[2].y, 60.0f + 52.0f);
  ASSERT_NE(One(kPlayerMark), nullptr);
  EXPECT_EQ(One(kPlayerMark)->end, 19.0f);
  // Motion only in frames 10 to 59 of each 60.
  TrackFrame(9);
  EXPECT_EQ(s[0].x, 0.0f);
  TrackFrame(10);
  EXPECT_EQ(s[0].x, 2.0f);
  TrackFrame(60);
  EXPECT_FLOAT_EQ(s[0].x, 100.0f);
  EXPECT_FLOAT_EQ(s[0].dx, 2.2f);
  EXPECT_FLOAT_EQ(s[0].dy, 26.0f * (0 - 1) / 50.0f);
  EXPECT_TRUE(AnyAt(kRankNumber, 100.0f, 86.0f));
  EXPECT_EQ(Running(kRankNumber).size(), 3u);
  // The turn at 300 and the second row from 330, right to left.
  TrackFrame(300);
  EXPECT_FLOAT_EQ(s[0].dx, 3.0f);
  EXPECT_FLOAT_EQ(s[0].dy, 26.0f * (1 - 0) / 20.0f);
  EXPECT_EQ(sprani_get_play_rate(sprani_you_id), -1.0f);
  TrackFrame(330);
  EXPECT_EQ(s[0].x, 600.0f);
  EXPECT_EQ(s[0].y, 211.0f + 26.0f);
  EXPECT_EQ(s[0].dx, -2.0f);
  EXPECT_EQ(sprani_get_play_rate(sprani_you_id), 1.0f);
  const TAG_sprani_node* you = One(kPlayerMark);
  ASSERT_NE(you, nullptr);
  EXPECT_TRUE(At(you, s[0].x + 15.0f, s[0].y + 5.0f)) << "to the icon's right in the second row";
  // Cabinet 2 heads slower for its total rank at 420 and gets its marks for column 7 there.
  TrackFrame(420);
  EXPECT_FLOAT_EQ(s[2].dx, -1.1f);
  const float x2 = s[2].x, y2 = s[2].y;
  EXPECT_TRUE(At(One(0x2D003E), x2 + 40.0f, y2));
  EXPECT_TRUE(At(One(kStopMark), x2 - 55.0f, y2));
  TrackFrame(480);
  EXPECT_EQ(s[2].dx, 0.0f);
  EXPECT_NEAR(s[2].x, x2 - 55.0f, 1e-3f);
  TrackFrame(600);
  EXPECT_FLOAT_EQ(s[0].dx, -3.0f);
  TrackFrame(630);
  EXPECT_EQ(s[0].x, 40.0f);
  EXPECT_EQ(s[0].y, 362.0f);
  EXPECT_EQ(s[0].dx, 2.0f);
  TrackFrame(660);
  EXPECT_FLOAT_EQ(s[1].dx, 2.2f);
  // Every icon stops at 900: the finishers' final ranks beside them, the screen done.
  sound::ClearRecords();
  EXPECT_EQ(TrackFrame(900), 1);
  EXPECT_TRUE(At(One(0x2D003D), s[0].x - 40.0f, s[0].y));
  EXPECT_TRUE(At(One(0x2D003C), s[1].x - 40.0f, s[1].y));
  FlushSndQueue();
  EXPECT_EQ(Queued(0x1005A), 1);
  EXPECT_EQ(DispVSResult15(), 1);
}

TEST_F(VSResult15Test, EveryCabinetStoppingInTheFirstRowEndsTheScreenThere) {
  testsupport::LinkRaceScript& race = Linked(2);
  Ranks(race, 0, {0, 0});
  Ranks(race, 1, {1, 1});
  race.SetRank(1, 1);
  Enter(MODE_LINK_TIMEUP);
  EXPECT_EQ(TrackFrame(120), 0);
  EXPECT_EQ(car_status_15[0].dx, 1.1f);
  EXPECT_EQ(Running(kStopMark).size(), 2u);
  EXPECT_EQ(TrackFrame(180), 1);
  // The task holds the mode's clock at 300 no longer.
  SetCtrlTimer(250);
  Tick();
  EXPECT_EQ(GetCtrlTimer(), 249);
}

TEST_F(VSResult15Test, RanksOutOfRangeStopThatCabinetQuietly) {
  testsupport::LinkRaceScript& race = Linked(2);
  Ranks(race, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  race.SetGoal(0, true);
  Ranks(race, 1, {1, 40});
  race.SetRank(1, 90);
  race.SetRank(0, 0);
  Enter(MODE_LINK_TIMEUP);
  TrackFrame(60);
  EXPECT_EQ(car_status_15[1].dx, 2.2f * 0 + 1.1f) << "no next rank in range: towards the total";
  TrackFrame(120);
  EXPECT_EQ(car_status_15[1].dx, 0.0f);
  EXPECT_EQ(Running(kRankNumber).size(), 3u) << "level 1's rank 40 shows no number";
  EXPECT_EQ(TrackFrame(900), 1);
}

TEST_F(VSResult15Test, AnOwnIndexWithoutARecordIsSkipped) {
  testsupport::LinkRaceScript& race = Linked(2);
  Ranks(race, 0, {0, 0});
  Ranks(race, 1, {1, 1});
  race.matching().pl_car_id = 6;  // no entrant has it
  Enter(MODE_LINK_TIMEUP);
  EXPECT_EQ(TrackFrame(120), 0);
  EXPECT_EQ(TrackFrame(180), 1);
  EXPECT_EQ(Queued(0x10058) + Queued(0x1005F) + Queued(0x100A2) + Queued(0x1005A), 0) << "no player, no rank sound";
}

}  // namespace
