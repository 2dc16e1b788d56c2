// Time attack end to end in the headless race on the short course: ghost records of places 0, 1
// and 3 (a slower ghost on fork 0, a faster one on fork 1) and a whole run of place 10 are written
// by the ghost writer and loaded as the race start loads them; the car drives the fork-0 route
// 0, 1, 3, 6, 10 past every sector line, and what the head-up display draws each frame is read
// through the frame recorder: the comparison panel at each sector line with the ghosts' icons,
// names and colours, the splits row by row, the lap list's rows, and at the last level the
// fastest ghost's banner and marker.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/testing.h"
#include "race/race.h"
#include "race/testing.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "testsupport/boot_tree.h"
#include "testsupport/frame_2d.h"
#include "testsupport/game_reset.h"
#include "testsupport/ghost_writer.h"
#include "testsupport/race_harness.h"
#include "testsupport/short_course.h"
#include "traffic/traffic.h"

using testsupport::Drawn2D;
using testsupport::SpraniId;

namespace {

constexpr float kUnit = 4.0f;  // course length to world units on the short course's straights
constexpr int kSections = int(testsupport::kShortSampleLength / 4.0f);
constexpr int32_t kUnique = 29;  // sector lines at course lengths 163 and 363
constexpr uint32_t kSign = SpraniId(44, 195);
constexpr uint32_t kGreen = 0xFF00FF00u, kRed = 0xFFFF0000u;

std::vector<testsupport::GhostSample> Samples() {
  std::vector<testsupport::GhostSample> v;
  for (int i = 0; i < 400; ++i) v.push_back(testsupport::GhostSample::At(0.0f, 0.0f, -16.0f - 4.0f * float(i)));
  return v;
}

std::string GhostPath(int place, int fork) {
  char b[64];
  std::snprintf(b, sizeof b, "media/gc_default_cvt_nml_%02d_%d.rec", place, fork);
  return b;
}

// Slot 0 (fork 0): ten minutes a sector, beaten everywhere; slot 1 (fork 1): a few ms, never.
void AddGhosts(testsupport::RaceSetup* s) {
  for (int place : {0, 1, 3}) {
    testsupport::GhostRecordDesc slow;
    slow.stage = uint8_t(place);
    slow.fork = 0;
    for (int i = 0; i < 4; ++i) slow.sector_time[i] = 600000 + 1000 * i;
    slow.lap_time = slow.sector_time[3];
    slow.car_kind = 4;
    slow.colour = 3;
    std::memcpy(slow.name, "SLOW", 4);
    slow.samples = Samples();
    s->files[GhostPath(place, 0)] = testsupport::GhostRecordFile(slow);
    testsupport::GhostRecordDesc fast = slow;
    fast.fork = 1;
    for (int i = 0; i < 4; ++i) fast.sector_time[i] = 10 + i;
    fast.lap_time = 13;
    fast.car_kind = 9;
    fast.colour = 1;
    std::memcpy(fast.name, "FAST", 4);
    s->files[GhostPath(place, 1)] = testsupport::GhostRecordFile(fast);
  }
  testsupport::GhostRecordDesc whole;
  whole.stage = 10;
  whole.fork = 1;
  whole.whole_run = 1;
  whole.last_level_frame = 1 << 30;  // set once this run's entry is near
  whole.sector_time[0] = 900000;
  whole.samples = Samples();
  std::memcpy(whole.name, "BEST", 4);
  s->files[GhostPath(10, 1)] = testsupport::GhostRecordFile(whole);
}

// What one frame showed.
struct Seen {
  int frame;
  int32_t place, latest_level, latest_sector, timer;
  bool gap0, gap1;          // the slots' labels
  uint32_t sign0, sign1;    // the sign glyphs' colours (0 none)
  int32_t split_rows;       // sector plates
  int32_t lap_rows;         // row frames of the lap list
  int32_t green_rows;
  bool banner, marker;
  float marker_alpha;
  bool icon0, icon1;        // kind 4 colour 3 at (70, 166), kind 9 colour 1 at (506, 166)
  std::string name0, name1;
  uint32_t clear_colour;    // of the stage-clear message's lap time (0 none)
  bool flash;
};

const Seen& At(const std::vector<Seen>& seen, int frame) {
  static const Seen none{};
  for (const Seen& x : seen)
    if (x.frame == frame) return x;
  return none;
}

class TimeAttackRace : public testing::Test {
 protected:
  void TearDown() override {
    EventCloseImmediate(EV_NAVI_PUB);
    sprani_delete_all();
    for (int32_t set : kSets) FreeSpraniData(set);
    race_.Stop();
    if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_cwd_;
    for (LoadColiType slot = 0; slot < 4; ++slot) SetAreaDispMatrixForTest(slot, nullptr);
    SetBranchRecordForTest(2);
    SetGameMode(1);
    testsupport::ResetGameForTest();
  }

  Seen Frame() {
    SetBranchRecordForTest(0);
    race_.Frame();
    out_.Begin();
    NaviPub_Disp(nullptr);
    out_.Capture();
    Seen s{};
    s.frame = race_.frame();
    s.place = int32_t(race_.car().place.stage);
    GetLatestSectorIndex(&s.latest_level, &s.latest_sector);
    s.timer = GetSetSectorTimer();
    s.gap0 = !out_.Of(SpraniId(44, 53)).empty() || !out_.Of(SpraniId(44, 51)).empty();
    s.gap1 = !out_.Of(SpraniId(44, 54)).empty();
    for (const Drawn2D& d : out_.Of(kSign)) {
      if (d.y != 228.0f) continue;
      if (d.x == 63.0f) s.sign0 = d.color;
      if (d.x == 532.0f) s.sign1 = d.color;
    }
    s.split_rows = int32_t(out_.Of(SpraniId(44, 76)).size());
    for (const Drawn2D& d : out_.Of(SpraniId(44, 71))) {
      ++s.lap_rows;
      s.green_rows += d.color == kGreen ? 1 : 0;
    }
    for (const TAG_sprani_node* n : Running(SpraniId(44, 38))) s.banner = s.banner || n;
    for (const Drawn2D& d : out_.Of(SpraniId(44, 208)))
      s.icon0 = s.icon0 || (d.x == 70.0f && d.y == 166.0f && d.frame == 2);
    for (const Drawn2D& d : out_.Of(SpraniId(44, 215)))
      s.icon1 = s.icon1 || (d.x == 506.0f && d.y == 166.0f && d.frame == 0);
    for (const testsupport::Text2D& t : out_.texts()) {
      if (t.y == 159.0f && t.x >= 102.0f && t.x < 162.0f) s.name0 += t.text;
      if (t.y == 159.0f && t.x >= 541.0f && t.x < 601.0f) s.name1 += t.text;
      if (t.y == 173.0f) s.clear_colour = t.color;
    }
    s.flash = !Running(SpraniId(44, 190)).empty();
    const auto m = out_.Of(SpraniId(44, 36));
    s.marker = !m.empty();
    s.marker_alpha = m.empty() ? 0.0f : m[0].alpha;
    return s;
  }
  static std::vector<const TAG_sprani_node*> Running(uint32_t id) {
    std::vector<const TAG_sprani_node*> found;
    for (const auto& row : sprani_list)
      for (const TAG_sprani_node& n : row)
        if (n.in_use && n.id == id) found.push_back(&n);
    return found;
  }

  static constexpr int32_t kSets[4] = {43, 44, 45, 68};
  testsupport::RaceHarness race_;
  testsupport::Frame2D out_;
  std::string old_cwd_;
};
constexpr int32_t TimeAttackRace::kSets[4];

TEST_F(TimeAttackRace, GhostComparisonAlongTheForkZeroRouteToTheFastestGhost) {
  testsupport::RaceSetup s;
  s.short_course = true;
  s.short_course_length = testsupport::kShortSampleLength;
  s.stage_unique = kUnique;
  s.game_mode = 0;
  s.ghosts = true;
  s.traffic_appears = false;
  s.game_timer = 60 * 600;
  s.script = "0- 0 9=255\n";
  for (int32_t set : kSets)
    for (int32_t country = 0; country < 3; ++country)
      s.files[testsupport::BootAnimationPath(set, country)] = testsupport::BootAnimationFile(set);
  AddGhosts(&s);
  // The default ghost records are read from "media" of the working folder, as racer reads them.
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  old_cwd_ = cwd;
  ASSERT_EQ(chdir(race_.dir().c_str()), 0);
  ASSERT_TRUE(race_.Start(s)) << race_.why();
  ASSERT_EQ(std::string(ghost_car_play_data[0][0].magic, 4), "QHOT");
  InitSpraniset();  // the headless harness starts no sprite engine
  for (int32_t set : kSets) LoadSpraniRequestOpen(set, HMM_CS);
  auto done = [] {
    for (int32_t set : kSets)
      if (!LoadSpraniRequestIsDone(set)) return false;
    return true;
  };
  // The model sets the headless race asks for keep the loader's first servers busy: the sets are
  // stepped here as the loader would step them.
  for (int i = 0; i < 2000 && !done(); ++i) {
    SetFrameStartCpuTime();
    LoadSpraniRequesExecServer();
    FileLoad_Ctrl(nullptr);
  }
  for (int32_t set : kSets) ASSERT_TRUE(LoadSpraniRequestIsDone(set)) << set;
  EventOpen(EV_NAVI_PUB, 20);
  sound::ClearRecords();

  std::vector<Seen> seen;
  std::map<int32_t, int> clears;  // place reached by a stage clear -> frame
  int entry_10 = -1;
  for (int f = 0; f < 9000; ++f) {
    tagEVWORK_CAR& car = race_.car();
    const int c = car.place.cslen;
    const int place = int(car.place.stage);
    int to = -1;
    if (car.place.road == 0) {
      const int load_point = testsupport::ShortStageLoadPoint(kSections);
      // Over each sector line on a frame of its own, then on past the load point.
      if (c > 6 && c < 92) to = 94;
      else if (c >= load_point - 3 && c < load_point && GetStageLoadState() != 18) to = 100;
      else if (c > load_point + 6 && c < 160) to = 165;
      else if (c > 170 && c < 360) to = 365;
      else if (c > 370 && c < kSections - 8) to = kSections - 4;
    } else if (GetStageLoadState() > 9) {
      const int load_point = testsupport::ShortBranchLoadPoint(kSections);
      if (c > load_point + 6 && c < kSections - 8) to = kSections - 4;
    }
    if (to >= 0) race_.MoveCar(0.0f, -kUnit * float(to - c));
    // The whole run of place 10 entered the last level three seconds after this run will.
    if (place == 6 && car.place.road != 0 && ghost_car_play_data[10][1].last_level_frame == (1 << 30))
      ghost_car_play_data[10][1].last_level_frame = int32_t(gcar_game_info.game_frame) + 240;
    seen.push_back(Frame());
    const Seen& now = seen.back();
    if (GetStageClearFlag() && !clears.count(now.place)) clears[now.place] = now.frame;
    if (now.place == 10 && entry_10 < 0) entry_10 = now.frame;
    if (entry_10 >= 0 && now.frame > entry_10 + 400) break;
  }
  ASSERT_GE(entry_10, 0) << "the run never reached place 10; at place " << race_.car().place.stage << " course length "
                         << race_.car().place.cslen << " road " << race_.car().place.road;
  for (int32_t p : {1, 3, 6, 10}) EXPECT_EQ(clears.count(p), 1u) << "no stage clear onto " << p;

  // Each sector line crossed on places 0, 1 and 3 shows both ghosts: the slower in green, the
  // faster in red; place 6 has no ghost, its splits show all the same.
  int panels = 0, place6_lines = 0;
  for (const Seen& x : seen) {
    if (x.timer != 300) continue;
    SCOPED_TRACE(testing::Message() << "frame " << x.frame << " place " << x.place << " sector " << x.latest_sector);
    const bool recorded = x.latest_level < 3;  // levels 0 to 2: places 0, 1 and 3
    if (x.latest_sector != 3) {
      EXPECT_EQ(x.split_rows, x.latest_sector + 1);
    }
    if (x.latest_level == 3 && x.latest_sector != 3) {
      ++place6_lines;
      EXPECT_FALSE(x.gap0);
      EXPECT_FALSE(x.gap1);
      continue;
    }
    if (!recorded) continue;
    ++panels;
    EXPECT_TRUE(x.gap0);
    EXPECT_EQ(x.sign0, kGreen);
    EXPECT_TRUE(x.icon0);
    EXPECT_EQ(x.name0, "SLOW");
    if (x.latest_sector != 3) {
      EXPECT_TRUE(x.gap1);
      EXPECT_EQ(x.sign1, kRed);
      EXPECT_TRUE(x.icon1);
      EXPECT_EQ(x.name1, "FAST");
    }
  }
  EXPECT_GE(panels, 9);  // three lines on each of the three stages at least
  EXPECT_GE(place6_lines, 3);
  // The lap list gains a row at each clear; the beaten levels' rows are green.
  for (int32_t p : {1, 3, 6, 10}) {
    if (!clears.count(p)) continue;
    const Seen& x = At(seen, clears[p] + 1);
    const int32_t level = GetNowStageLevel(p);
    EXPECT_EQ(x.lap_rows, level + 1) << p;
    EXPECT_EQ(x.green_rows, p == 10 ? 3 : level) << p;  // place 6's level has no ghost to beat
    // The lap just driven prints green with the flash after a beaten ghost.
    const bool beaten = p != 10;
    EXPECT_EQ(x.clear_colour, beaten ? kGreen : 0xFFFFFFFFu) << p;
    EXPECT_EQ(x.flash, beaten) << p;
  }
  // The banner 30 frames after the clear onto place 10, with its sound, and the marker from the
  // whole run's entry on, fading in.
  ASSERT_EQ(clears.count(10), 1u);
  const int clear10 = clears[10];
  int banner_frame = -1, marker_frame = -1;
  for (const Seen& x : seen) {
    if (x.banner && banner_frame < 0) banner_frame = x.frame;
    if (x.marker && marker_frame < 0) marker_frame = x.frame;
  }
  EXPECT_EQ(banner_frame, clear10 + 31);
  EXPECT_GT(marker_frame, banner_frame);
  int fastest_sounds = 0;
  for (uint32_t code : sound::QueuedCodes()) fastest_sounds += code == 0x1005b ? 1 : 0;
  EXPECT_EQ(fastest_sounds, 1);
  if (marker_frame >= 0) {
    const Seen& first = At(seen, marker_frame);
    EXPECT_LE(first.marker_alpha, 0.05f + 1e-5f);
  }
}

}  // namespace
