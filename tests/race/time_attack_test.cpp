// Time attack's panel: the comparison with the stored ghosts at each sector line, the gap panel,
// the sector splits, the lap list, the goal screen's part and the fastest ghost's banner. The
// referee's times and the stored ghost records are put in place by the test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "race/race.h"
#include "race/testing.h"
#include "tests/race/navi_pub_fixture.h"
#include "testsupport/frame_2d.h"
#include "traffic/traffic.h"

using testsupport::Drawn2D;
using testsupport::SpraniId;

namespace {

// Both ids name digit artwork of sprite set 44. The sign glyphs of the gap panel are frames of the
// first one too, so tests tell a sign from a digit by its position and frame.
constexpr uint32_t kSectorDigits = SpraniId(44, 195), kLapDigits = SpraniId(44, 193);

// Sector times are milliseconds from the start of the stage, so the fourth is the lap; a whole-run
// record counts from the start of the race instead. The name is four bare characters with no
// terminator, so copy it by length.
struct Ghost {
  int32_t sectors[4];
  int32_t kind = 1;
  int32_t colour = 2;
  char name[4] = {'A', 'B', 'C', 'D'};
};

// Keeps the ghost records, sector times and game info, which are globals, from leaking between
// tests: SetUp and TearDown both clear them. A test stores ghosts, sets the referee's times, calls
// Cross, then reads the state or draws.
class TimeAttackTest : public NaviPubTest {
 protected:
  void SetUp() override {
    NaviPubTest::SetUp();
    std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
    std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
    gcar_game_info.fastest_slot = -1;
    gcar_game_info.fastest_state = 0;
    gcar_game_info.fastest_car = nullptr;
    SetGameMode(0);
    SetGameVer(0);
    // Tests of crossings on a stage keep this 2; those on a fork road set 0 or 1, the fork taken.
    SetBranchRecordForTest(2);
    for (int32_t l = 0; l < 15; ++l) {
      SetKeepLapTimeForTest(l, 0);
      for (int32_t s = 0; s < 4; ++s) {
        // -1 marks a line not yet crossed, for the race's time here and the stage's time below.
        SetSectorTimeForTest(l, s, -1);
        SetSectorTimeGCForTest(l, s, -1);
      }
    }
    // Level -1 with sector 3 and a timer of 0 is the state before the first sector line of a race.
    SetLatestSectorForTest(-1, 3, 0);
    SetSelAbility(0);
    // Comes after the globals are in place and clears the comparison state, including the beaten
    // bytes.
    NaviPub_Init(nullptr);
  }
  void TearDown() override {
    SetLatestSectorForTest(-1, 3, 0);
    std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
    std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
    gcar_game_info.fastest_slot = -1;
    gcar_game_info.fastest_state = 0;
    gcar_game_info.fastest_car = nullptr;
    NaviPubTest::TearDown();
  }
  // A stored ghost of `place` and `fork`, compared at stage level `level`.
  static void Store(int32_t level, int32_t place, int32_t fork, const Ghost& g) {
    // Ties the level to the place driven there. On a fork road the player already stands on the
    // next place, while the ghosts compared are those of the level just finished: place 1 against
    // level 0's ghosts of place 0.
    ghost_car_rec_data[level].stage = uint8_t(place);
    GhostCarStageData& r = ghost_car_play_data[place][fork];
    // The tag a loaded record carries. It is four bytes without a terminator, and the cleared
    // records have none.
    std::memcpy(r.magic, "QHOT", 4);
    for (int i = 0; i < 4; ++i) r.sector_time[i] = g.sectors[i];
    r.car_kind = uint8_t(g.kind);
    r.colour = uint8_t(g.colour);
    std::memcpy(r.name, g.name, 4);
  }
  // The crossing of sector `s` whose latest level is `latest`, with the player on `place`.
  void Cross(int32_t place, int32_t latest, int32_t s) {
    pl_->place.stage = uint8_t(place);
    SetLatestSectorForTest(latest, s, 300);
    // Must come last, since it works from the place and the latest sector set above. The timer of
    // 300 also keeps the gap panel visible for a following draw.
    CalcDifferenceTime();
  }
  const TimeAttackState& St() const { return GetTimeAttackStateForTest(); }
  // Captures what one drawing function asks for. The result is a reference to the shared out_, so
  // the next Draw or Frame replaces what an earlier reference shows. The plain function pointer
  // takes only lambdas without captures, which is why callers reach the car through evwork_car.
  const testsupport::Frame2D& Draw(void (*f)()) {
    out_.Begin();
    f();
    out_.Capture();
    return out_;
  }
};

// ---------------------------------------------------------------------------------------------
// The comparison
// ---------------------------------------------------------------------------------------------

TEST_F(TimeAttackTest, ComparisonBySectorCrossed) {
  struct Case {
    const char* what;
    int32_t ver, place, latest, s, branch;
    // A sign of 1 means the player was faster, 0 slower: 30500 against 31000 gives 1, against
    // 30000 gives 0. The total is the race's time, or -1 on a fork road, where only the lap
    // counts.
    int32_t kind, ply, total, g0, g1, sign0, sign1;
    int32_t beaten_level;  // -1 none written
    int32_t beaten;
  };
  const Case cases[] = {
      // The fork road after level 0: the lap against both ghosts' lap; the fork taken says which.
      {"fork road, fork 1", 0, 1, 0, 3, 1, 2, 61000, -1, 60000, 62000, 0, 1, 0, 1},
      {"fork road, fork 0", 0, 1, 0, 3, 0, 1, 61000, -1, 60000, 62000, 0, 1, 0, 0},
      // A sector of a stage: both ghosts against the time in the stage.
      {"sector 1", 0, 1, 1, 1, 2, 3, 30500, 91500, 31000, 30000, 1, 0, -1, 0},
      // The last level: ghost 0 against the stage's time, ghost 1 (the whole run) the race's.
      {"last level sector 1", 0, 10, 4, 1, 2, 4, 20000, 250000, 21000, 249000, 1, 0, -1, 0},
      {"last level goal", 0, 10, 4, 2, 2, 4, 44000, 274000, 45000, 275000, 1, 1, 4, 1},
  };
  // Every case gets the same times and ghosts; place, latest level, sector and branch alone decide
  // which of them are compared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetGameVer(c.ver);
    // Clears the beaten bytes of the case before; otherwise the loop over the 15 levels below
    // would find them.
    NaviPub_Init(nullptr);
    SetBranchRecordForTest(c.branch);
    const int32_t level = c.latest;
    SetKeepLapTimeForTest(0, 61000);
    SetKeepLapTimeForTest(4, 44000);
    // Differs from the kept lap of 61000 on purpose of telling them apart: the fork-road cases
    // expect 61000, so they fail if this time is used for the lap.
    SetSectorTimeForTest(0, 3, 61500);
    // The race's time is the first lap plus the time in the stage: 61000 + 30500 = 91500. Likewise
    // the last level starts at 230000, giving 250000 and 274000 for 20000 and 44000.
    SetSectorTimeForTest(1, 1, 91500);
    SetSectorTimeGCForTest(1, 1, 30500);
    SetSectorTimeForTest(4, 1, 250000);
    SetSectorTimeGCForTest(4, 1, 20000);
    SetSectorTimeForTest(4, 2, 274000);
    Store(0, 0, 0, Ghost{{15000, 30000, 45000, 60000}});
    Store(0, 0, 1, Ghost{{15000, 30000, 45000, 62000}});
    Store(1, 1, 0, Ghost{{14000, 31000, 45000, 60000}});
    Store(1, 1, 1, Ghost{{14000, 30000, 45000, 60000}});
    Store(4, 10, 0, Ghost{{10000, 21000, 45000, 45000}});
    // The whole run's times count from the start of the race, so they are compared with the total:
    // 250000 against 249000 is a loss, 274000 against 275000 a win.
    Store(4, 10, 1, Ghost{{100000, 249000, 275000, 275000}});
    Cross(c.place, level, c.s);
    EXPECT_EQ(St().info.kind, c.kind);
    EXPECT_EQ(St().ply.time, c.ply);
    EXPECT_EQ(St().total.time, c.total);
    EXPECT_EQ(St().g[0].time, c.g0);
    EXPECT_EQ(St().g[1].time, c.g1);
    EXPECT_EQ(St().dif[0].sign, c.sign0);
    EXPECT_EQ(St().dif[1].sign, c.sign1);
    // The difference is stored without its sign, which dif.sign holds: 61000 against 60000 gives
    // 1000 and sign 0.
    EXPECT_EQ(St().dif[0].time, c.ply > c.g0 ? c.ply - c.g0 : c.g0 - c.ply);
    for (int32_t l = 0; l < 15; ++l) EXPECT_EQ(St().info.beaten[l], l == c.beaten_level ? c.beaten : 0) << l;
    EXPECT_EQ(GetTaLastBeaten(), c.beaten_level >= 0 ? c.beaten : 0);
  }
}

TEST_F(TimeAttackTest, NoGhostComparesNothingAndNoSectorYetChangesNothing) {
  // No stored ghost: time 0, difference 0, sign 0.
  SetSectorTimeGCForTest(0, 0, 15500);
  Cross(0, 0, 0);
  EXPECT_EQ(St().info.kind, 3);
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(St().g[f].time, 0);
    EXPECT_EQ(St().dif[f].time, 0);
    EXPECT_EQ(St().dif[f].sign, 0);
  }
  // Before the first line the latest level is -1.
  NaviPub_Init(nullptr);
  // With no level crossed the comparison leaves the state as NaviPub_Init set it, so kind goes
  // from 3 back to 0.
  Cross(0, -1, 3);
  EXPECT_EQ(St().info.kind, 0);
  EXPECT_EQ(St().ply.time, 0);
  // A fork road with no level before it (level 0 on the fork road) writes no beaten byte.
  SetBranchRecordForTest(0);
  // The ghost's lap of 900 seconds is slower than the player's kept lap of 0, so the zeros
  // expected below do not come from a lost comparison.
  Store(0, 0, 0, Ghost{{1, 2, 3, 900000}});
  Cross(0, 0, 3);
  for (int32_t l = 0; l < 15; ++l) EXPECT_EQ(St().info.beaten[l], 0) << l;
  EXPECT_EQ(GetTaLastBeaten(), 0);
}

TEST_F(TimeAttackTest, SplitsAndTheStagesGhostsReadAtItsFirstSector) {
  // The second and fourth characters are unprintable. The other ghost's name is four zero bytes,
  // which shows as dashes.
  Ghost named{{15000, 30000, 45000, 60000}, 3, 2, {'R', '\x01', 'N', '\x7f'}};
  Ghost unnamed{{15000, 30000, 45000, 60000}, 12, 0, {0, 0, 0, 0}};
  Store(2, 3, 0, named);
  Store(2, 3, 1, unnamed);
  // These times add up along the stage; the splits are their differences: 31000 - 15500 = 15.500 s
  // and 47250 - 31000 = 16.250 s.
  SetSectorTimeGCForTest(2, 0, 15500);
  SetSectorTimeGCForTest(2, 1, 31000);
  SetSectorTimeGCForTest(2, 2, 47250);
  // Crossing the first sector is what reads the kind, colour and name of the stage's ghosts; a
  // test that checks icons or names has to make this crossing.
  Cross(3, 2, 0);
  EXPECT_EQ(St().blk[0].time, 15500);
  EXPECT_EQ(St().ghost[0].kind, 3);
  EXPECT_EQ(St().ghost[0].color, 2);
  EXPECT_STREQ(St().ghost[0].name, "R N ");  // unprintable bytes show as blanks
  EXPECT_STREQ(St().ghost[1].name, "----");
  Cross(3, 2, 1);
  Cross(3, 2, 2);
  // The time stays the running one, while seconds and milliseconds hold the split since the
  // previous line.
  EXPECT_EQ(St().blk[1].time, 31000);
  EXPECT_EQ(St().blk[1].seconds, 15);
  EXPECT_EQ(St().blk[1].milliseconds, 500);
  EXPECT_EQ(St().blk[2].seconds, 16);
  EXPECT_EQ(St().blk[2].milliseconds, 250);
  // The splits grow row by row under their labels.
  const auto& out = Draw([] { DispMultiSectorTime(&evwork_car[0]); });
  // Reads six cells, 10 apart, from the left edge; a cell without a digit reads as a blank. The
  // rows lie 17 apart.
  EXPECT_EQ(out.Digits(kSectorDigits, false, 564, 407, 10, 6), "15 500");
  EXPECT_EQ(out.Digits(kSectorDigits, false, 564, 424, 10, 6), "15 500");
  EXPECT_EQ(out.Digits(kSectorDigits, false, 564, 441, 10, 6), "16 250");
  EXPECT_EQ(out.Of(SpraniId(44, 76)).size(), 3u);
  for (uint32_t label : {75u, 72u, 73u}) EXPECT_EQ(out.Of(SpraniId(44, label)).size(), 1u) << label;
  EXPECT_TRUE(out.Of(SpraniId(44, 74)).empty());
}

// ---------------------------------------------------------------------------------------------
// The gap panel
// ---------------------------------------------------------------------------------------------

TEST_F(TimeAttackTest, GapPanelShowsEachStoredGhostWithIconNameAndColouredDifference) {
  // The names are only text: the ghost called FAST needs 32000 and loses to the player's 30500,
  // and SLOW wins with 29000.
  Store(1, 1, 0, Ghost{{14000, 32000, 0, 0}, 4, 3, {'F', 'A', 'S', 'T'}});
  Store(1, 1, 1, Ghost{{14000, 29000, 0, 0}, 9, 1, {'S', 'L', 'O', 'W'}});
  SetSectorTimeGCForTest(1, 0, 14500);
  SetSectorTimeGCForTest(1, 1, 30500);
  Cross(1, 1, 0);  // the stage's first sector reads its ghosts
  Cross(1, 1, 1);
  const auto& out = Draw(DispGhostGap);
  // Slot 0: 1.5 s ahead, green; slot 1: 1.5 s behind, red.
  const auto label0 = out.Of(SpraniId(44, 53)), label1 = out.Of(SpraniId(44, 54));
  // Stops the test here when a label is missing, since its first entry is read below.
  ASSERT_EQ(label0.size(), 1u);
  ASSERT_EQ(label1.size(), 1u);
  EXPECT_EQ(label0[0].prio, 4);
  const auto icon0 = out.Of(SpraniId(44, 208)), icon1 = out.Of(SpraniId(44, 215));
  ASSERT_EQ(icon0.size(), 1u);
  ASSERT_EQ(icon1.size(), 1u);
  EXPECT_EQ(icon0[0].x, 70.0f);
  EXPECT_EQ(icon0[0].y, 166.0f);
  // The frame is the colour less one: colour 3 shows frame 2, colour 1 frame 0. The kind picks the
  // animation, but not in sequence: kinds 4, 7 and 9 go with 208, 207 and 215.
  EXPECT_EQ(icon0[0].frame, 2);
  EXPECT_EQ(icon1[0].x, 506.0f);
  EXPECT_EQ(icon1[0].frame, 0);
  EXPECT_EQ(Printed(102, 159, 15, 4), "FAST");
  EXPECT_EQ(Printed(541, 159, 15, 4), "SLOW");
  for (const testsupport::Text2D& t : out.texts()) {
    EXPECT_EQ(t.font, 11);
    EXPECT_EQ(t.prio, 5);
  }
  // The cells read minutes, seconds and milliseconds: 32000 - 30500 = 1500 is "0 01 500". The rows
  // above hold the ghost's time and the player's, with a ninth cell for tens of minutes.
  EXPECT_EQ(out.Digits(kSectorDigits, false, 78, 228, 10, 8), "0 01 500");
  EXPECT_EQ(out.Digits(kSectorDigits, false, 68, 188, 10, 9), " 0 32 000");
  EXPECT_EQ(out.Digits(kSectorDigits, false, 68, 208, 10, 9), " 0 30 500");
  EXPECT_EQ(out.Digits(kSectorDigits, false, 547, 228, 10, 8), "0 01 500");
  struct Glyph {
    float x;
    int32_t frame;
    uint32_t color;
  };
  // Frame 11 in green marks the player ahead, frame 10 in red behind.
  for (const Glyph& g : {Glyph{63, 11, 0xFF00FF00u}, Glyph{532, 10, 0xFFFF0000u}}) {
    // Without this flag the loop would pass when no glyph was drawn at that place.
    bool seen = false;
    for (const Drawn2D& d : out.Of(kSectorDigits)) {
      if (d.x != g.x || d.y != 228.0f) continue;
      seen = true;
      EXPECT_EQ(d.frame, g.frame);
      EXPECT_EQ(d.color, g.color);
      EXPECT_EQ(d.prio, 9);
    }
    EXPECT_TRUE(seen) << g.x;
  }
  // Three of these belong to each ghost shown, so two ghosts make six.
  EXPECT_EQ(out.Of(SpraniId(44, 52)).size(), 6u);
  // The panel goes once the sector timer has run out.
  SetLatestSectorForTest(1, 1, 0);
  EXPECT_TRUE(Draw(DispGhostGap).draws().empty());
}

// The player leads by 30800 - 30500 = 300 ms. White as a tint leaves the artwork's own colours as
// they are.
TEST_F(TimeAttackTest, DifferenceBelowOneSecondIsWhiteWithTheSignGlyphsOwnArtwork) {
  Store(1, 1, 0, Ghost{{14000, 30800, 0, 0}});
  SetSectorTimeGCForTest(1, 1, 30500);
  Cross(1, 1, 1);
  const auto& out = Draw(DispGhostGap);
  for (const Drawn2D& d : out.Of(kSectorDigits)) {
    // Only the row of the difference and its sign is checked.
    if (d.y == 228.0f) {
      EXPECT_EQ(d.color, 0xFFFFFFFFu) << d.x;
    }
  }
  bool glyph = false;
  for (const Drawn2D& d : out.Of(kSectorDigits)) glyph = glyph || (d.x == 63.0f && d.y == 228.0f && d.frame == 11);
  EXPECT_TRUE(glyph);
  // No ghost of fork 1: its half of the panel stays hidden.
  EXPECT_TRUE(out.Of(SpraniId(44, 54)).empty());
  EXPECT_EQ(out.Of(SpraniId(44, 52)).size(), 3u);
}

TEST_F(TimeAttackTest, LastLevelShowsTheFastestGhostOnlyOnceAnnounced) {
  Store(4, 10, 0, Ghost{{10000, 21000, 0, 0}, 0, 1, {'O', 'N', 'E', ' '}});
  Store(4, 10, 1, Ghost{{100000, 249000, 0, 0}, 7, 8, {'B', 'E', 'S', 'T'}});
  SetSectorTimeForTest(4, 0, 229000);
  SetSectorTimeGCForTest(4, 0, 9000);
  SetSectorTimeForTest(4, 1, 250000);
  SetSectorTimeGCForTest(4, 1, 20000);
  Cross(10, 4, 0);
  Cross(10, 4, 1);
  EXPECT_EQ(Draw(DispGhostGap).Of(SpraniId(44, 51)).size(), 1u);
  // The whole run's record is stored already, yet its half stays hidden until the fastest ghost is
  // announced.
  EXPECT_TRUE(out_.Of(SpraniId(44, 55)).empty());
  gcar_game_info.fastest_slot = 1;
  pl_->place.stage = 10;
  // Announces the ghost in the slot chosen above, and depends on the player's place being one with
  // a banner.
  setGoalFastGhostInfo();
  const auto& out = Draw(DispGhostGap);
  EXPECT_EQ(out.Of(SpraniId(44, 55)).size(), 1u);
  const auto icon = out.Of(SpraniId(44, 207));
  ASSERT_EQ(icon.size(), 1u);
  // On the last level this half sits 21 further right than on other stages: the icon at 527
  // instead of 506, the name at 562 instead of 541.
  EXPECT_EQ(icon[0].x, 527.0f);
  EXPECT_EQ(icon[0].frame, 7);
  EXPECT_EQ(Printed(562, 159, 15, 4), "BEST");
  // Against the race's time: 250.000 against 249.000.
  EXPECT_EQ(out.Digits(kSectorDigits, false, 537, 208, 10, 9), " 4 10 000");
}

TEST_F(TimeAttackTest, GhostIconOnlyForAKnownKindAndColour) {
  struct Case {
    int32_t kind, colour;
    bool icon;
  };
  // Kind 9 is accepted and 10 is not; colours count from 1, so 0 has no icon.
  const Case cases[] = {{9, 1, true}, {10, 1, false}, {255, 1, false}, {2, 0, false}, {2, 255, false}};
  for (const Case& c : cases) {
    std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
    Store(1, 1, 0, Ghost{{14000, 30000, 0, 0}, c.kind, c.colour});
    SetSectorTimeGCForTest(1, 0, 14500);
    Cross(1, 1, 0);
    size_t icons = 0;
    // Counts whatever is drawn at slot 0's icon position, whatever its animation, so a wrong icon
    // for an unknown kind is caught too.
    for (const Drawn2D& d : Draw(DispGhostGap).draws()) icons += d.x == 70.0f && d.y == 166.0f ? 1 : 0;
    EXPECT_EQ(icons, c.icon ? 1u : 0u) << c.kind << " " << c.colour;
  }
}

// ---------------------------------------------------------------------------------------------
// Lap list, badges, the goal screen's part, the banner
// ---------------------------------------------------------------------------------------------

TEST_F(TimeAttackTest, LapListOfFiveRowsWithBeatenLevelsGreen) {
  SetGameVer(3);
  pl_->place.stage = 6;
  // Level l gets 60 + l seconds, so each row's time tells its level.
  for (int32_t l = 0; l < 6; ++l) SetKeepLapTimeForTest(l, 60000 + 1000 * l);
  SetBranchRecordForTest(0);
  Store(3, 3, 0, Ghost{{1, 2, 3, 70000}});
  SetLatestSectorForTest(3, 3, 300);
  pl_->place.stage = 4;
  // Level 3's lap of 63000 beats 70000. The list shows levels 2 to 6, which puts level 3 in the
  // second row, the green one.
  CalcDifferenceTime();  // level 3's lap beat its ghost
  pl_->place.stage = 6;
  // Feeds the last row, the lap still being driven; the rows above it show kept laps.
  SetNowLapTimeForTest(602);
  SetLatestSectorForTest(5, 3, 0);
  Frame();
  const auto frames = out_.Of(SpraniId(44, 71));
  ASSERT_EQ(frames.size(), 5u);
  for (size_t r = 0; r < 5; ++r) {
    EXPECT_EQ(frames[r].y, float(21 * r));
    EXPECT_EQ(frames[r].color, r == 1 ? 0xFF00FF00u : 0xFFFFFFFFu) << r;
  }
  struct Label {
    uint32_t anim;
    float y;
  };
  // Rows are 21 apart. The first three labels are moved up two rows, to -42, as the list has
  // scrolled by two levels; the last two stand at rows 3 and 4, 63 and 84.
  for (const Label& l : {Label{64, -42}, Label{65, -42}, Label{66, -42}, Label{67, 63}, Label{68, 84}}) {
    const auto d = out_.Of(SpraniId(44, l.anim));
    ASSERT_EQ(d.size(), 1u) << l.anim;
    EXPECT_EQ(d[0].y, l.y) << l.anim;
  }
  EXPECT_TRUE(out_.Of(SpraniId(44, 63)).empty());
  EXPECT_EQ(out_.Digits(kLapDigits, false, 501, 53, 16, 8), "1 02 000");
  EXPECT_EQ(out_.Digits(kLapDigits, false, 501, 53 + 21 * 3, 16, 8), "1 05 000");
  EXPECT_EQ(out_.Digits(kLapDigits, false, 501, 53 + 21 * 4, 16, 8), "0 10 000");
}

TEST_F(TimeAttackTest, AbilityAndTransmissionBadges) {
  struct Case {
    int32_t ability;
    uint8_t transmission;
    uint32_t ability_badge, gear_badge;
  };
  // The ability badges do not follow the value in order: -1, 0 and 1 show 173, 174 and 172.
  for (const Case& c : {Case{0, 0, 174, 170}, Case{1, 1, 172, 171}, Case{-1, 0, 173, 170}}) {
    SetSelAbility(c.ability);
    pl_->transmission = c.transmission;
    Frame();
    const auto a = out_.Of(SpraniId(44, c.ability_badge)), g = out_.Of(SpraniId(44, c.gear_badge));
    ASSERT_EQ(a.size(), 1u) << c.ability;
    ASSERT_EQ(g.size(), 1u) << c.ability;
    EXPECT_EQ(a[0].prio, 5);
    EXPECT_EQ(g[0].prio, 5);
  }
}

TEST_F(TimeAttackTest, GoalScreensPartWaitsForTheSectorTimer) {
  Store(0, 0, 0, Ghost{{14000, 30000, 0, 0}});
  SetSectorTimeGCForTest(0, 0, 14500);
  Cross(0, 0, 0);
  // The values lie on both sides of the limit: at 119 nothing is drawn and 0 is returned, from 120
  // on the panel and splits appear with a return of 1.
  for (int32_t t : {0, 119, 120, 300}) {
    // Changes only the timer; the comparison made by Cross above stays valid for each draw.
    SetLatestSectorForTest(0, 0, t);
    out_.Begin();
    const int32_t done = NaviPub_DispTimeAttackGoal();
    out_.Capture();
    EXPECT_EQ(done, t >= 120 ? 1 : 0) << t;
    EXPECT_EQ(out_.Of(SpraniId(44, 53)).size(), t >= 120 ? 1u : 0u) << t;
    EXPECT_EQ(out_.Digits(kSectorDigits, false, 564, 407, 10, 6), t >= 120 ? "14 500" : "      ") << t;
  }
}

TEST_F(TimeAttackTest, FastestGhostBannerByPlaceOnceItStarted) {
  struct Case {
    int32_t ver, place, started;
    uint32_t banner;  // 0 none
  };
  const Case cases[] = {{0, 10, 1, 38}, {0, 14, 1, 42}, {3, 14, 1, 37}, {0, 9, 1, 0}, {0, 10, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ver << " " << c.place << " " << c.started);
    // Removes the banner left running by the case before, which would be counted again below.
    sprani_delete_all();
    SetGameVer(c.ver);
    NaviPub_Init(nullptr);
    pl_->place.stage = uint8_t(c.place);
    gcar_game_info.fastest_slot = c.started ? 1 : -1;
    sound::ClearRecords();
    setGoalFastGhostInfo();
    // A second call must change nothing: one banner and one sound are expected after both.
    setGoalFastGhostInfo();
    FlushSndQueue();
    EXPECT_EQ(St().info.fastest_ghost, c.banner ? 1 : 0);
    EXPECT_EQ(Sounds(0x1005b), c.banner ? 1 : 0);
    // Checks the whole range of banner ids, so a banner of another place or version is noticed.
    for (uint32_t a = 37; a <= 42; ++a) EXPECT_EQ(Running(SpraniId(44, a)).size(), a == c.banner ? 1u : 0u) << a;
  }
}

TEST_F(TimeAttackTest, StageClearMessageAnnouncesTheFastestGhostThirtyFramesOn) {
  pl_->place.stage = 10;
  gcar_game_info.fastest_slot = 1;
  SetStageClearFlag(1);
  Frame();
  // The flag is up for a single frame; the message counts on by itself from there.
  SetStageClearFlag(0);
  sound::ClearRecords();
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(St().info.fastest_ghost, 0);
  // The announcement falls on the 31st frame after the one that saw the flag.
  Frame();
  EXPECT_EQ(St().info.fastest_ghost, 1);
  EXPECT_EQ(Sounds(0x1005b), 1);
  EXPECT_EQ(Running(SpraniId(44, 38)).size(), 1u);
}

}  // namespace
