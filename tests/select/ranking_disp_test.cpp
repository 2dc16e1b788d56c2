// The ranking list display frame by frame: the plate slide, the attract pages under a host that
// plays the attract mode's ranking phase, list changes, the page fills, the route map, the rows
// and the unranked result, read through the frame recorder (no picture: the sets' animations are
// loaded, their textures are not).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "select/ranking_disp.h"
#include "tests/select/ranking_disp_fixture.h"

using rankingtest::AttractHost;
using rankingtest::HostInput;
using rankingtest::TableChoice;
using testsupport::Frame2D;

namespace {

// The version is below 3, so AttractHost's jump to page 5 at timer 900 applies to this choice.
constexpr TableChoice kMainV0 = {1, 0, 0, 0};

// Each test starts from loaded animation sets, default tables and a cleared rank_ctrl. Tests that
// need the attract control go through Step with a host; the others write rank_ctrl or its plates
// themselves and call Draw, which moves the animations but not the plate slide. What was drawn is
// then read from out_, which holds the last captured frame only.
class RankingDisp : public testing::Test {
 protected:
  // The order matters: the set files must exist before they are requested, and the heap and the
  // file loader must be set up before the requests that use them. Requests left from an earlier
  // test are cancelled first, so that Wait sees only this test's.
  void SetUp() override {
    sets_.Load(false);
    hmmInit();
    FileLoad_Init(nullptr);
    FileLoadRequestCancelAll();
    InitXmtset();
    sets_.Request(false);
    ASSERT_TRUE(rankingtest::RankingSets::Wait());
    // Finding one scene of set 54 shows that the load gave usable data; without it the tests would
    // fail later and less clearly.
    ASSERT_NE(GetSprAnimScene(54, 37), nullptr);
    sprani_delete_all();
    // The tables and rank_ctrl are globals, so both are put back here and again in TearDown;
    // scores or times written by one test would otherwise show in the next one's list.
    defaultrankingdata();
    rank_ctrl = RankCtrl();
  }
  void TearDown() override {
    rankingtest::RankingSets::Free();
    defaultrankingdata();
    rank_ctrl = RankCtrl();
  }
  // One frame: the host's control, the animations, the display.
  const Frame2D& Step(AttractHost& host, const HostInput& in = HostInput()) {
    // Control comes before drawing, so a page change made by this frame's input is already in the
    // frame returned.
    host.Ctrl(in);
    return Draw();
  }
  // The animations advance before the recording begins, and only what ranking_disp draws between
  // Begin and Capture is recorded. The result refers to out_, so the next call overwrites it.
  const Frame2D& Draw() {
    Sprani_Ctrl(nullptr);
    out_.Begin();
    ranking_disp();
    out_.Capture();
    return out_;
  }
  // Frames until the sub-heading has played: the list shows from then on.
  const Frame2D& DrawPastHeading() {
    // The bound is inclusive, which makes kRankSubHeadingEnd + 2 frames. The plate slide is not
    // run here, so callers settle the plates first.
    for (int f = 0; f <= kRankSubHeadingEnd + 1; ++f) Draw();
    return out_;
  }
  // Runs the slide alone until slide_step turns negative. No frame is drawn and no animation
  // advances, so the headings have not begun to play when this returns.
  static void Settle() {
    while (rank_ctrl.slide_step >= 0) ranking_anim_Ctrl();
  }
  // The font alone does not pick out a name, since the scores are drawn in font 12 too; the colour
  // tells them apart. Names come back in the order they were drawn.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const testsupport::Text2D& t : out_.texts())
      if (t.font == 12 && t.color == 0xFFFFFF00u) names.push_back(t.text);
    return names;
  }
  int Count(uint32_t id) const { return int(out_.Of(id).size()); }

  // A member, not a local of SetUp, because it owns the directory the file root points to until
  // TearDown sets the root back.
  rankingtest::RankingSets sets_;
  Frame2D out_;
};

TEST_F(RankingDisp, PlatesSlideInFromAboveOntoTheirBasePositions) {
  ranking_disp_init(0);
  for (int s = 0; s <= kRankSlideSteps; ++s) {
    // Read before the call: ranking_anim_Ctrl places the plates for the current step and then
    // moves on to the next.
    ASSERT_EQ(rank_ctrl.slide_step, s);
    ranking_anim_Ctrl();
    // The offset shrinks evenly: 480 at step 0, 480 * (1 - 5/15) = 320 at step 5 and 0 at step 15.
    const float above = 480.0f * (1.0f - float(s) / 15.0f);
    for (int i = 0; i < kRankRows; ++i) {
      EXPECT_FLOAT_EQ(rank_ctrl.plate[i].pos[0], rank_basic_pos[i][0]);
      EXPECT_NEAR(rank_ctrl.plate[i].pos[1], rank_basic_pos[i][1] + above, 1e-3f) << "step " << s << " plate " << i;
    }
    if (s == 5) {
      EXPECT_NEAR(rank_ctrl.plate[0].pos[1], 105.0f + 320.0f, 1e-3f);  // a third of the way
    }
  }
  // -1 marks the slide as over; one more call must then leave the plates where they are.
  EXPECT_EQ(rank_ctrl.slide_step, -1);
  ranking_anim_Ctrl();
  EXPECT_FLOAT_EQ(rank_ctrl.plate[4].pos[1], -151.0f);
}

TEST_F(RankingDisp, PageChangeSlidesTheOldPlatesOutThenTheNewOnesIn) {
  ranking_disp_init(0);
  Settle();
  // A result of 1 means the change was taken. The new list is in plate at once, while the old one
  // is kept in out_plate for its way out.
  ASSERT_EQ(ranking_disp_change_init_param2(1, 0, 0, 0, 1, 0, 1), 1);
  EXPECT_EQ(rank_ctrl.slide_out, 0);
  EXPECT_STREQ(rank_ctrl.out_plate[0].name, "ZR4");  // goal 0's list goes out
  EXPECT_STREQ(rank_ctrl.plate[0].name, "PX2");      // goal 1's comes in
  for (int s = 0; s <= kRankSlideSteps; ++s) {
    ranking_anim_Ctrl();
    for (int i = 0; i < kRankRows; ++i) {
      // The old plates move 32 a step, so they are 15 * 32 = 480 away at step 15. The new ones
      // wait at +480 all that time.
      EXPECT_NEAR(rank_ctrl.out_plate[i].pos[1], rank_basic_pos[i][1] + 32.0f * float(s), 1e-3f);
      EXPECT_NEAR(rank_ctrl.plate[i].pos[1], rank_basic_pos[i][1] + 480.0f, 1e-3f);
    }
  }
  EXPECT_EQ(rank_ctrl.slide_out, -1);
  // The slide in resumes at step 1, not 0, because the new plates have been waiting at step 0's
  // position. Step 1 gives 480 * 14/15 = 448.
  EXPECT_EQ(rank_ctrl.slide_step, 1);
  ranking_anim_Ctrl();
  EXPECT_NEAR(rank_ctrl.plate[0].pos[1], 105.0f + 448.0f, 1e-3f);  // the new plates from step 1
  Settle();
  EXPECT_FLOAT_EQ(rank_ctrl.plate[0].pos[1], 105.0f);
}

TEST_F(RankingDisp, FiveStageAttractRunsPagesZeroToFiveThenShowsNothingUntilSetUpAgain) {
  // The timer starts far above the frames run, so it never reaches 900 and the pages advance by
  // themselves.
  AttractHost host({kMainV0}, 100000);
  host.Start();
  std::vector<int32_t> pages;
  for (int f = 0; f < 2300; ++f) {
    Step(host);
    // Notes a page only when it differs from the last one, so the list shows the order of pages
    // and not their lengths.
    if (pages.empty() || pages.back() != rank_ctrl.page) pages.push_back(rank_ctrl.page);
  }
  EXPECT_EQ(pages, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, -1}));
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(rank_ctrl.page_anim, -1);
  // Once the page is -1 the display stays empty until ranking_disp_init and a new table choice,
  // which Start does together.
  host.Start();
  EXPECT_EQ(rank_ctrl.page, 0);
  for (int f = 0; f < 100; ++f) Step(host);
  EXPECT_EQ(Names().size(), 5u);
}

TEST_F(RankingDisp, PausedFiveStageDisplayHoldsItsPageAndJumpsToPageFiveAtTimer900) {
  AttractHost host({kMainV0}, 1300);
  host.Start();
  HostInput up;
  up.shift_up = true;
  // The lever moves the goal from 0 to 1 with pause 1, and it is this pause that the jump at 900
  // requires.
  Step(host, up);
  EXPECT_EQ(rank_ctrl.page, 1);
  EXPECT_EQ(ranking_disp_is_pause(), 1);
  // Stops with the timer at exactly 900. The host tests the timer before counting it down, so the
  // jump falls in the next Step.
  while (host.timer() > 900) {
    Step(host);
    ASSERT_EQ(rank_ctrl.page, 1) << "timer " << host.timer();
  }
  EXPECT_EQ(sprani_get_end_flag(rank_ctrl.page_anim), 3);  // held at its end
  Step(host);
  EXPECT_EQ(rank_ctrl.page, 5);
  // Runs well past the jump to show that page 5, also set with pause 1, does not move on.
  for (int f = 0; f < 400; ++f) Step(host);
  EXPECT_EQ(rank_ctrl.page, 5);
  EXPECT_EQ(Names().size(), 5u);  // one row a goal
  // On page 5 the levers change nothing.
  EXPECT_EQ(ranking_disp_change_init_param2(1, 0, 0, 0, 2, 0, 1), 0);
}

TEST_F(RankingDisp, ConsecutiveSetGoesStraightToItsOverviewWhichStopsAtStateFive) {
  AttractHost host({{1, 3, 0, 0}}, 100000);
  host.Start();
  std::vector<int32_t> pages, states;
  bool row_outside = false, mixed_checked = false;
  for (int f = 0; f < 2400; ++f) {
    Step(host);
    if (pages.empty() || pages.back() != rank_ctrl.page) pages.push_back(rank_ctrl.page);
    if (states.empty() || states.back() != rank_ctrl.overview) states.push_back(rank_ctrl.overview);
    // -1 stands for no page animation; as it lies below the first row's appear frame, a name drawn
    // in such a frame counts as outside too.
    const int32_t frame = rank_ctrl.page_anim >= 0 ? int32_t(sprani_get_frame(rank_ctrl.page_anim)) : -1;
    if (!Names().empty() && (frame < rank_disp_frame_top1[0].appear || frame >= 780)) row_outside = true;
    // In states 1 to 3 the page animation must be within frames 230 to 779, which agrees with the
    // rows being gone from 780 on.
    if (rank_ctrl.overview >= 1 && rank_ctrl.overview <= 3) {
      EXPECT_GE(frame, 230);
      EXPECT_LE(frame, 779);
    }
    // Looks only at the first frame of state 2. The flag is checked after the loop, so the test
    // cannot pass without having reached this block.
    if (rank_ctrl.overview == 2 && !mixed_checked) {
      mixed_checked = true;
      // The first row a main-mode plate (score), the others time-attack plates (time bars).
      EXPECT_EQ(Names().size(), 5u);
      EXPECT_EQ(Count(kRankTimeBar), 4);
      int scores = 0;
      // The leading space belongs to the text: scores are padded to seven places.
      for (const testsupport::Text2D& t : out_.texts()) scores += t.text == " 100000";
      EXPECT_EQ(scores, 1);
    }
  }
  EXPECT_EQ(pages, (std::vector<int32_t>{6}));
  EXPECT_EQ(states, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(row_outside);
  EXPECT_TRUE(mixed_checked);
  EXPECT_TRUE(Names().empty());
}

TEST_F(RankingDisp, FiveStageSetsNeverEnterTheOverviewPage) {
  AttractHost host({{1, 3, 0, 0}, kMainV0}, 100000);
  host.Start();
  Step(host);
  EXPECT_EQ(rank_ctrl.page, 6);
  HostInput view;
  view.view = true;
  // The view button moves from the version 3 choice to the version 0 one with the goal still 0, so
  // the page goes from 6 to 0.
  Step(host, view);
  EXPECT_EQ(rank_ctrl.page, 0);
  for (int f = 0; f < 2000; ++f) {
    Step(host);
    ASSERT_NE(rank_ctrl.page, 6);
  }
}

TEST_F(RankingDisp, ChangesThatPickNoListChangeNothing) {
  AttractHost host({kMainV0}, 100000);
  // Starts on goal 2, while the cases whose goal is valid ask for 3; a change taken by mistake
  // would therefore alter rank_ctrl.
  host.Start(0, 2);
  for (int f = 0; f < 50; ++f) Step(host);
  struct Case {
    int32_t mode, version, transmission, assist, goal, first;
  };
  // Each case has one value out of range and the others valid, so a refusal can only come from
  // that value.
  const Case cases[] = {
      {1, 0, 0, 0, 3, -1},                                          // negative first
      {3, 0, 0, 0, 3, 0},  {-1, 0, 0, 0, 3, 0},                     // no versus list
      {1, 5, 0, 0, 3, 0},  {1, -1, 0, 0, 3, 0},                     // version
      {1, 0, 0, 0, 6, 0},  {1, 0, 0, 0, -1, 0},                     // goal
      {0, 0, 2, 0, 3, 0},  {0, 0, 0, 2, 3, 0}, {1, 0, -1, 0, 3, 0},  // transmission, assist
  };
  RankCtrl before;
  // Copied as bytes rather than assigned, because memcmp also compares padding, which an
  // assignment need not copy.
  std::memcpy(&before, &rank_ctrl, sizeof before);
  for (const Case& c : cases) {
    EXPECT_EQ(ranking_disp_change_init_param2(c.mode, c.version, c.transmission, c.assist, c.goal, c.first, 1), 0);
    EXPECT_EQ(std::memcmp(&before, &rank_ctrl, sizeof before), 0)
        << c.mode << " " << c.version << " " << c.transmission << " " << c.assist << " " << c.goal;
  }
  // Page 5: nothing changes and the result is 0.
  ASSERT_EQ(ranking_disp_change_init_param2(1, 0, 0, 0, 5, 0, 1), 1);
  std::memcpy(&before, &rank_ctrl, sizeof before);
  // Every value here is valid and would be taken on another page; it is page 5 that refuses it.
  EXPECT_EQ(ranking_disp_change_init_param2(0, 1, 1, 1, 2, 0, 0), 0);
  EXPECT_EQ(std::memcmp(&before, &rank_ctrl, sizeof before), 0);
}

TEST_F(RankingDisp, GoalChangeKeepsTheHeadingRunningAndVersionChangeRestartsIt) {
  AttractHost host({kMainV0, {1, 1, 0, 0}}, 100000);
  host.Start();
  for (int f = 0; f < 10; ++f) Step(host);
  const int32_t heading = rank_ctrl.head_anim;
  ASSERT_GE(heading, 0);
  EXPECT_EQ(sprani_get_sprani(heading), rank_disp_data_tbl[0][4].heading);
  const float frame = sprani_get_frame(heading);
  HostInput up;
  up.shift_up = true;
  Step(host, up);
  // The same animation index with a later frame shows that the heading went on playing and was not
  // started anew.
  EXPECT_EQ(rank_ctrl.head_anim, heading);
  EXPECT_GT(sprani_get_frame(heading), frame);
  EXPECT_EQ(rank_ctrl.page, 1);
  HostInput view;
  view.view = true;
  // Control and drawing are split here to see the state between them: the version change drops the
  // heading, and the next Draw starts the new version's.
  host.Ctrl(view);
  EXPECT_EQ(rank_ctrl.head_anim, -1);
  Draw();
  ASSERT_GE(rank_ctrl.head_anim, 0);
  EXPECT_EQ(sprani_get_sprani(rank_ctrl.head_anim), rank_disp_data_tbl[1][4].heading);
  EXPECT_LE(sprani_get_frame(rank_ctrl.head_anim), 1.0f);
  EXPECT_EQ(rank_ctrl.page, 1);  // the goal is kept
}

TEST_F(RankingDisp, BestOfGoalsAndOverviewPagesTakeTheFirstPlaces) {
  for (int32_t g = 0; g < kRankGoals; ++g) {
    RankNode n = get_pralixmode_ranking_data(0, g, 0);
    // Each goal gets its own score, so plate g can hold 200000 + g only if it was filled from goal
    // g.
    n.score = 200000u + uint32_t(g);
    set_pralixmode_ranking_data(0, g, 0, n);
  }
  RankNode best = get_pralixmode_ranking_data(3, 0, 0);
  best.score = 777;
  set_pralixmode_ranking_data(3, 0, 0, best);
  for (int32_t k = 0; k < 4; ++k) {
    // The low bit of k is the transmission and the next one the assist: k = 2 is transmission 0
    // with assist 1 and gets time 1002.
    RankNode n = get_timeattackmode_ranking_data(3, k & 1, k >> 1, 0, 0);
    n.time = 1000u + uint32_t(k);
    set_timeattackmode_ranking_data(3, k & 1, k >> 1, 0, 0, n);
  }
  ranking_disp_init(0);
  ranking_disp_get_5_ranking_data(1, 5, 0);
  for (int32_t g = 0; g < kRankGoals; ++g) {
    EXPECT_EQ(rank_ctrl.plate[g].active, 1u);
    EXPECT_EQ(rank_ctrl.plate[g].score, 200000u + uint32_t(g));
    EXPECT_EQ(rank_ctrl.plate[g].game_mode, 1u);
  }
  // Set by hand because the function takes no version; the expected values of page 6 are those
  // written to the version 3 tables above.
  rank_ctrl.version = 3;
  ranking_disp_get_5_ranking_data(1, 6, 0);
  EXPECT_EQ(rank_ctrl.plate[0].score, 777u);
  EXPECT_EQ(rank_ctrl.plate[0].game_mode, 1u);
  for (int32_t k = 0; k < 4; ++k) {  // transmission and assist (0, 0), (1, 0), (0, 1), (1, 1)
    EXPECT_EQ(rank_ctrl.plate[k + 1].time, 1000u + uint32_t(k));
    EXPECT_EQ(rank_ctrl.plate[k + 1].transmission, uint8_t(k & 1));
    EXPECT_EQ(rank_ctrl.plate[k + 1].assist, uint8_t(k >> 1));
    EXPECT_EQ(rank_ctrl.plate[k + 1].game_mode, 0u);
  }
  ranking_disp_get_5_ranking_data(1, 0, 7);  // past the list's five places
  for (int32_t i = 0; i < kRankRows; ++i) EXPECT_EQ(rank_ctrl.plate[i].active, 0u);
}

TEST_F(RankingDisp, RouteMapHighlightsTheStagesOfTheRoute) {
  struct Case {
    int32_t route;
    uint32_t map;
    std::vector<int32_t> highlights;
  };
  // The stages form rows of one to five, numbered from frame 32: 32, 33-34, 35-37, 38-41, 42-46.
  // The expected frames follow the route's four bits, lowest first, where a 1 moves one place
  // along the next row. Route 5 reads 1, 0, 1, 0, so the places are 0, 1, 1, 2, 2 and the frames
  // 32, 34, 36, 40, 44. Route 16 does not fit in four bits.
  const Case cases[] = {
      {5, kRankRouteMap, {32, 34, 36, 40, 44}},
      {15, kRankRouteMap, {32, 34, 37, 41, 46}},
      {0, kRankRouteMap, {32, 33, 35, 38, 42}},
      {16, kRankRouteMap, {}},  // no route of the pyramid
      {-1, kRankRouteMap, {}},
      {5, kRankRouteMapRen[0], {}},
      {5, kRankRouteMapRen[1], {}},
  };
  for (const Case& c : cases) {
    out_.Begin();
    disp_route_map(100, 200, 6, c.route, c.map);
    out_.Capture();
    std::vector<int32_t> highlights;
    int maps = 0;
    for (const testsupport::Drawn2D& d : out_.Of(c.map)) {
      EXPECT_FLOAT_EQ(d.x, 100.0f);
      EXPECT_FLOAT_EQ(d.y, 200.0f);
      // The highlights lie one priority above the map, which was asked for at 6, and share its
      // position; the priority is what tells the two apart.
      if (d.prio == 7) highlights.push_back(d.frame);
      maps += d.prio == 6 && d.frame == 0;
    }
    // Sorted so that the order in which the stages are drawn does not matter.
    std::sort(highlights.begin(), highlights.end());
    EXPECT_EQ(highlights, c.highlights) << "route " << c.route;
    EXPECT_EQ(maps, 1);
  }
}

TEST_F(RankingDisp, RowsShowNamesIconsScoresAndTimes) {
  AttractHost host({kMainV0}, 100000);
  host.Start();
  for (int f = 0; f < 120; ++f) Step(host);
  ASSERT_EQ(rank_ctrl.page, 0);
  const char* names[5] = {"ZR4", "PX2", "R&D", "ZR4", "PX2"};
  const int32_t cars[5] = {0, 1, 4, 6, 0};
  for (int32_t i = 0; i < kRankRows; ++i) {
    const RankRowLayout& l = rank_disp_frame_normal[i];
    bool name = false, score = false;
    for (const testsupport::Text2D& t : out_.texts()) {
      // Texts are matched to a row by exact position, so a right name drawn in the wrong place
      // fails.
      if (t.x == float(l.name_x) && t.y == float(l.name_y))
        name = t.text == names[i] && t.font == 12 && t.color == 0xFFFFFF00u;
      if (t.x == float(l.value_x) && t.y == float(l.value_y)) score = t.text == " 100000" && t.font == 12;
    }
    EXPECT_TRUE(name) << "row " << i;
    EXPECT_TRUE(score) << "row " << i;
    const uint32_t digits = kRankNumeralAnim[2];
    // The time stands 28 below the score, its minutes, seconds and thousandths each at their own
    // offset. The default 4:50.000 shows as " 4", "50" and "000".
    const int32_t ty = l.value_y + 28;
    EXPECT_EQ(out_.Digits(digits, false, float(l.value_x + 51), float(ty), 14, 2), " 4");
    EXPECT_EQ(out_.Digits(digits, false, float(l.value_x + 85), float(ty), 14, 2), "50");
    EXPECT_EQ(out_.Digits(digits, false, float(l.value_x + 124), float(ty), 14, 3), "000");
    bool car = false, trans = false;
    for (const testsupport::Drawn2D& d : out_.Of(kRankCarIcon))
      car = car || (d.x == float(l.car_x) && d.y == float(l.car_y) && d.frame == cars[i]);
    for (const testsupport::Drawn2D& d : out_.Of(kRankTransIcon))
      trans = trans || (d.x == float(l.trans_x) && d.y == float(l.trans_y) && d.frame == (i == 0 || i == 3 ? 1 : 0));
    EXPECT_TRUE(car) << "row " << i;
    EXPECT_TRUE(trans) << "row " << i;
  }
}

TEST_F(RankingDisp, PlateValuesOutsideTheirRangesPickNoFrameOrHighlight) {
  ranking_disp_init(0);
  Settle();
  // Leaves the attract mode, so the list is drawn as a result screen's with the first place as the
  // new entry.
  rank_ctrl.attract = 0;
  rank_ctrl.new_place = 0;
  RankingPlate& p = rank_ctrl.plate[0];
  // The values go in after the set-up, which fills the plates and would overwrite them.
  p.car_kind = 200;
  p.transmission = 9;
  p.assist = 7;
  p.route = 99;
  // Mode 0 makes this the one row with an assist icon, hence the count of 1 below.
  p.game_mode = 0;
  DrawPastHeading();
  const RankRowLayout& l = rank_disp_frame_normal[0];
  for (const testsupport::Drawn2D& d : out_.Of(kRankCarIcon)) {
    if (d.y == float(l.car_y)) {
      EXPECT_EQ(d.frame, 0);
    }
  }
  for (const testsupport::Drawn2D& d : out_.Of(kRankTransIcon)) {
    if (d.y == float(l.trans_y)) {
      EXPECT_EQ(d.frame, 0);
    }
  }
  ASSERT_EQ(Count(kRankAssistIcon), 1);
  EXPECT_EQ(out_.Of(kRankAssistIcon)[0].frame, 0);
  for (const testsupport::Drawn2D& d : out_.Of(kRankRouteMap)) {
    if (d.y == float(l.map_y)) {
      EXPECT_EQ(d.frame, 0);
    }
  }
  EXPECT_EQ(Count(kRankRouteMap), 1 + 4 * 6);  // the bad row's map alone, the others highlighted
}

TEST_F(RankingDisp, ResultScreenTitlesItsListAndHighlightsTheNewEntryOnce) {
  struct Case {
    int32_t version, goal, new_place;
    uint32_t title;
  };
  const Case cases[] = {
      {0, 2, 2, rank_disp_data_tbl[0][4].title[2]},
      {1, 4, 0, rank_disp_data_tbl[1][4].title[4]},
      {4, 0, 4, rank_disp_data_tbl[4][4].title[6]},  // a consecutive set: its own title
  };
  for (const Case& c : cases) {
    // Removes the previous case's animations, whose highlight would otherwise be counted with this
    // one's.
    sprani_delete_all();
    ranking_disp_init(0);
    Settle();
    rank_ctrl.attract = 0;
    rank_ctrl.version = c.version;
    rank_ctrl.goal = c.goal;
    // Matches the second index, 4, of the titles expected above.
    rank_ctrl.disp_type = 4;
    rank_ctrl.new_place = c.new_place;
    DrawPastHeading();
    ASSERT_GE(rank_ctrl.title_anim, 0);
    EXPECT_EQ(sprani_get_sprani(rank_ctrl.title_anim), c.title);
    const int32_t highlight = rank_ctrl.highlight_anim;
    ASSERT_GE(highlight, 0);
    EXPECT_EQ(sprani_get_sprani(highlight), kRankRowHighlight);
    // _42 is the matrix's vertical translation, so the highlight must lie at the height of the new
    // entry's plate.
    EXPECT_FLOAT_EQ(sprani_get_matrix(highlight)->_42, float(rank_disp_plate_ypos_normal[c.new_place]));
    for (int f = 0; f < 10; ++f) Draw();
    EXPECT_EQ(rank_ctrl.highlight_anim, highlight);
    int highlights = 0;
    // Searches every slot of every priority: a second highlight started on a later frame would not
    // show in highlight_anim alone.
    for (int p = 0; p < kSpraniPrio; ++p)
      for (int i = 0; i < kSpraniSlots; ++i)
        highlights += sprani_list[p][i].in_use && sprani_list[p][i].id == kRankRowHighlight;
    EXPECT_EQ(highlights, 1);
    EXPECT_EQ(Names().size(), 5u);
  }
}

TEST_F(RankingDisp, UnrankedResultShowsItsLabelAndValueBelowTheList) {
  struct Case {
    int32_t mode;
    const char* label;
  };
  const Case cases[] = {{0, "YOUR TIME"}, {1, "YOUR SCORE"}, {2, "YOUR HEART"}};
  for (const Case& c : cases) {
    ranking_disp_init(0);
    Settle();
    rank_ctrl.attract = 0;
    // -1 means the result took no place; its values are then read from plate 5, the one after the
    // five rows.
    rank_ctrl.new_place = -1;
    rank_ctrl.game_mode = c.mode;
    RankingPlate& p = rank_ctrl.plate[5];
    std::memset(&p, 0, sizeof p);
    p.active = 1;
    // All three values are set in each case, so the mode alone decides which is shown.
    p.score = 123456;
    p.time = 61234;
    p.hearts = 42;
    p.game_mode = uint32_t(c.mode);
    DrawPastHeading();
    bool label = false;
    for (const testsupport::Text2D& t : out_.texts())
      label = label || (t.text == c.label && t.font == 3 && t.x == 42.0f && t.y == 435.0f);
    EXPECT_TRUE(label) << c.label;
    ASSERT_EQ(Count(kRankUnrankedBar), 1);
    EXPECT_FLOAT_EQ(out_.Of(kRankUnrankedBar)[0].y, 419.0f);
    if (c.mode == 0) {
      // 61234 ms is 1 minute, 1 second and 234 thousandths. Minutes are padded with a space,
      // seconds with a zero.
      EXPECT_EQ(out_.Digits(kRankNumeralAnim[3], false, 324, 435, 22, 2), " 1");
      EXPECT_EQ(out_.Digits(kRankNumeralAnim[3], false, 374, 435, 22, 2), "01");
      EXPECT_EQ(out_.Digits(kRankNumeralAnim[3], false, 430, 435, 22, 3), "234");
    } else if (c.mode == 1) {
      bool score = false;
      for (const testsupport::Text2D& t : out_.texts()) score = score || (t.text == " 123456" && t.x == 324.0f);
      EXPECT_TRUE(score);
    } else {
      EXPECT_EQ(out_.Digits(kRankNumeralAnim[1], false, 324, 435, 26, 2), "42");
    }
  }
  // A ranked result draws no bar.
  rank_ctrl.new_place = 2;
  // Only new_place has changed since the last case, so a single frame is enough to see the bar go.
  Draw();
  EXPECT_EQ(Count(kRankUnrankedBar), 0);
}

TEST_F(RankingDisp, ScoresAboveSevenDigitsAndLongTimesStopAtTheirLargestShownValue) {
  RankingPlate p{};
  // 0x80000000 is 2147483648, far more than seven digits hold, and would be negative if read as
  // signed.
  p.score = 0x80000000u;
  out_.Begin();
  disp_ranking_pralixmode_plate2(&p, 10, 20);
  out_.Capture();
  ASSERT_FALSE(out_.texts().empty());
  EXPECT_EQ(out_.texts()[0].text, "9999999");
  // The time is still 0 here, and the space that pads its minutes draws nothing, so " 0" counts as
  // one numeral.
  EXPECT_EQ(out_.Of(kRankNumeralAnim[2]).size(), 1u + 2u + 3u + 2u);  // " 0", "00", "000", two marks
  // Times beyond the minutes' two digits stop at 99:59.999.
  p.time = 0xFFFFFFFFu;
  out_.Begin();
  disp_ranking_pralixmode_plate2(&p, 10, 20);
  out_.Capture();
  EXPECT_EQ(out_.Digits(kRankNumeralAnim[2], false, 61, 48, 14, 2), "99");
  EXPECT_EQ(out_.Digits(kRankNumeralAnim[2], false, 95, 48, 14, 2), "59");
  EXPECT_EQ(out_.Digits(kRankNumeralAnim[2], false, 134, 48, 14, 3), "999");
}

TEST_F(RankingDisp, NumeralsAdvanceByTheirFontAndLeaveGapsForOtherCharacters) {
  for (int32_t font = 0; font < 5; ++font) {
    out_.Begin();
    PutNumScrRanking(font, 10, 20, "1:2", 5);
    out_.Capture();
    const std::vector<testsupport::Drawn2D> d = out_.Of(kRankNumeralAnim[font]);
    // The colon draws nothing but still takes up one advance, so the 2 lies two advances from the
    // start.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].frame, 1);
    EXPECT_FLOAT_EQ(d[0].x, 10.0f);
    EXPECT_EQ(d[1].frame, 2);
    EXPECT_FLOAT_EQ(d[1].x, 10.0f + 2.0f * float(kRankNumeralAdvance[font]));
  }
  out_.Begin();
  // The fonts run from 0 to 4; the values just outside, 5 and -1, must draw nothing.
  PutNumScrRanking(5, 10, 20, "12", 5);
  PutNumScrRanking(-1, 10, 20, "12", 5);
  out_.Capture();
  EXPECT_TRUE(out_.draws().empty());
}

}  // namespace
