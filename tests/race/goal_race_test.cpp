// The goal end to end in the headless race on the short course, main game mode: the car drives
// the fork-0 route 0, 1, 3, 6, 10 to the goal; the GOAL mode's screen (the result task on its
// slot, drawn each frame through the frame recorder) shows the banner, switches the score popups
// off at control timer 1020, reveals the lap table's five rows with the control timer held at 180,
// then the goal time and the score; GOAL then goes on to the ending. The same run in time attack,
// with stored ghost records slower than the run on two levels, shows those rows green with their
// record marks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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

namespace {

constexpr float kUnit = 4.0f;
constexpr int kSections = int(testsupport::kShortSampleLength / 4.0f);
constexpr int32_t kUnique = 29;

class GoalRace : public testing::Test {
 protected:
  void SetUp() override {
    SetGameOverState(0);
    SetGoalFlag(0);
    SetTimeUpFlag(0);
    SetStageClearFlag(0);
  }
  void TearDown() override {
    EventCloseImmediate(EV_GAD_PUB);
    EventCloseImmediate(EV_NAVI_PUB);
    sprani_delete_all();
    race_.Stop();
    // The goal's race state outlives the harness: the next race starts from none.
    SetGameOverState(0);
    SetGoalFlag(0);
    SetTimeUpFlag(0);
    SetStageClearFlag(0);
    if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_cwd_;
    for (LoadColiType slot = 0; slot < 4; ++slot) SetAreaDispMatrixForTest(slot, nullptr);
    SetBranchRecordForTest(2);
    SetGameMode(1);
    testsupport::ResetGameForTest();
  }
  // Moves the car past the stretches it need not drive, as far as the streamer lets it.
  void Hop() {
    tagEVWORK_CAR& car = race_.car();
    const int c = car.place.cslen;
    int to = -1;
    if (car.place.road == 0) {
      const int load_point = testsupport::ShortStageLoadPoint(kSections);
      if (c >= load_point - 3 && c < load_point && GetStageLoadState() != 18) to = 100;
      else if (c > 6 && c < load_point - 3) to = load_point - 2;
      else if (c > load_point + 6 && c < kSections - 8) to = kSections - 4;
    } else if (GetStageLoadState() > 9) {
      const int load_point = testsupport::ShortBranchLoadPoint(kSections);
      if (c > load_point + 6 && c < kSections - 8) to = kSections - 4;
    }
    if (to >= 0) race_.MoveCar(0.0f, -kUnit * float(to - c));
  }

  struct Seen {
    int goal = -1, popups_off = -1, complete = -1, ending = -1, endings = 0, held = 0;
    int32_t timer_at_ending = 0;
    std::vector<std::string> rows;  // the table's lap times when it completed
    std::vector<uint32_t> row_colours;
    std::string score;              // the score's digits a few frames later
    int32_t score_value = 0;
    int marks = 0;
  };
  // The text printed from (x, y), one character every 20 pixels.
  std::string Printed(float x, float y, int count) const {
    std::string s(size_t(count), ' ');
    for (const testsupport::Text2D& t : out_.texts()) {
      if (t.y != y || t.text.size() != 1) continue;
      const int i = int((t.x - x) / 20.0f);
      if (i >= 0 && i < count && t.x == x + float(i * 20)) s[size_t(i)] = t.text[0];
    }
    return s;
  }
  uint32_t ColourAt(float x, float y) const {
    for (const testsupport::Text2D& t : out_.texts())
      if (t.x == x && t.y == y) return t.color;
    return 0;
  }
  Seen Drive(int32_t game_mode, const std::map<std::string, std::vector<uint8_t>>& files);

  testsupport::RaceHarness race_;
  testsupport::Frame2D out_;
  std::string old_cwd_;
};

GoalRace::Seen GoalRace::Drive(int32_t game_mode, const std::map<std::string, std::vector<uint8_t>>& files) {
  Seen seen;
  testsupport::RaceSetup s;
  s.short_course = true;
  s.short_course_length = testsupport::kShortSampleLength;
  s.stage_unique = kUnique;
  s.game_mode = game_mode;
  s.ghosts = game_mode == 0;
  s.traffic_appears = false;
  s.game_timer = 60 * 600;
  s.script = "0- 0 9=255\n";
  s.files = files;
  for (int32_t set : {43, 44})
    for (int32_t country = 0; country < 3; ++country)
      s.files[testsupport::BootAnimationPath(set, country)] = testsupport::BootAnimationFile(set);
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return seen;
  old_cwd_ = cwd;
  // Ghost records are read from "media" of the working folder, as racer reads them.
  if (chdir(race_.dir().c_str()) != 0) return seen;
  if (!race_.Start(s)) {
    ADD_FAILURE() << race_.why();
    return seen;
  }
  InitSpraniset();  // the headless harness starts no sprite engine
  for (int32_t set : {43, 44}) LoadSpraniRequestOpen(set, HMM_CS);
  for (int i = 0; i < 2000 && !LoadSpraniRequestIsDoneAll(); ++i) {
    SetFrameStartCpuTime();
    LoadSpraniRequesExecServer();
    FileLoad_Ctrl(nullptr);
  }
  EXPECT_TRUE(LoadSpraniRequestIsDone(44));
  EventOpen(EV_NAVI_PUB, 20);
  EventOpen(EV_GAD_PUB, 21);
  int score_frame = -1;
  for (int f = 0; f < 12000 && seen.ending < 0; ++f) {
    SetBranchRecordForTest(0);
    if (GetCurrentMode() == MODE_GAME) Hop();
    race_.Frame();
    const int32_t before = GetCtrlTimer();
    out_.Begin();
    GADispPub_Disp(nullptr);
    out_.Capture();
    const MainMode mode = GetCurrentMode();
    if (mode == MODE_GOAL && seen.goal < 0) {
      seen.goal = race_.frame();
      bool banner = false;
      for (const auto& row : sprani_list)
        for (const TAG_sprani_node& n : row) banner = banner || (n.in_use && n.id == 0x2C0010u);
      EXPECT_TRUE(banner);
    }
    if (mode == MODE_GOAL) {
      if (seen.popups_off < 0 && GetNaviPubStateForTest().score_disp_flag == 0) seen.popups_off = before;
      if (GetCtrlTimer() == 180) ++seen.held;
      if (seen.complete < 0 && GetGADispPubViewForTest().lap_time_disp_timer > 150) {
        seen.complete = race_.frame();
        score_frame = seen.complete + 30;
        for (int i = 0; i < 5; ++i) {
          seen.rows.push_back(Printed(338.0f, float(195 + 38 * i), 9));
          seen.row_colours.push_back(ColourAt(338.0f, float(195 + 38 * i)));
        }
        for (const auto& row : sprani_list)
          for (const TAG_sprani_node& n : row) seen.marks += n.in_use && n.id == 0x2C00BEu ? 1 : 0;
      }
      if (race_.frame() == score_frame) {
        seen.score_value = get_score(&race_.car());
        seen.score = Printed(358.0f, 428.0f, 7);
        if (game_mode == 0) seen.score = Printed(338.0f, 385.0f, 9);
      }
    }
    if (GetRequestMode() == MODE_ENDING) {
      ++seen.endings;
      seen.ending = race_.frame();
      seen.timer_at_ending = GetCtrlTimer();
    }
  }
  return seen;
}

std::string LapText(int32_t ms) {
  uint16_t h, m, sec, milli;
  ChangeTime(&h, &m, &sec, &milli, uint32_t(ms));
  char b[32];
  std::snprintf(b, sizeof b, "% 2d'%02d\"%03d", m, sec, milli);
  return b;
}

TEST_F(GoalRace, MainGameGoalShowsTheTableTimeAndScoreThenTheEnding) {
  const Seen seen = Drive(1, {});
  ASSERT_GE(seen.goal, 0) << "no goal; at place " << race_.car().place.stage << " course length "
                          << race_.car().place.cslen;
  EXPECT_EQ(seen.popups_off, 1020);
  EXPECT_EQ(seen.held, 150) << "five rows of 30 frames";
  ASSERT_EQ(seen.rows.size(), 5u);
  for (int32_t l = 0; l < 5; ++l) {
    EXPECT_EQ(seen.rows[size_t(l)], LapText(GetKeepLapTime(l))) << l;
    EXPECT_EQ(seen.row_colours[size_t(l)], 0xFFFFFFFFu) << l;
  }
  char score[16];
  std::snprintf(score, sizeof score, "%07d", seen.score_value > 9999999 ? 9999999 : seen.score_value);
  EXPECT_EQ(seen.score, score) << "the score has come to rest at 358";
  EXPECT_GT(seen.ending, seen.complete);
  EXPECT_EQ(seen.endings, 1);
  EXPECT_LT(seen.timer_at_ending, 0);
}

TEST_F(GoalRace, TimeAttackRecordsOverSlowerGhostsAreGreenWithMarks) {
  // Ten-minute ghosts at places 1 and 6, the run beats them; ghosts of a few ms elsewhere.
  std::map<std::string, std::vector<uint8_t>> files;
  for (int place : {0, 1, 3, 6, 10}) {
    const bool slow = place == 1 || place == 6;
    testsupport::GhostRecordDesc g;
    g.stage = uint8_t(place);
    for (int i = 0; i < 4; ++i) g.sector_time[i] = slow ? 600000 + 1000 * i : 10 + i;
    g.lap_time = g.sector_time[3];
    g.samples = {testsupport::GhostSample::At(0.0f, 0.0f, -16.0f), testsupport::GhostSample::At(0.0f, 0.0f, -20.0f)};
    for (int fork = 0; fork < 2; ++fork) {
      g.fork = uint8_t(fork);
      char path[64];
      std::snprintf(path, sizeof path, "media/gc_default_cvt_nml_%02d_%d.rec", place, fork);
      files[path] = testsupport::GhostRecordFile(g);
    }
  }
  const Seen seen = Drive(0, files);
  ASSERT_GE(seen.goal, 0);
  ASSERT_EQ(seen.rows.size(), 5u);
  // Places 1 and 6 are levels 1 and 3 of the fork-0 route.
  for (int32_t l = 0; l < 5; ++l) {
    EXPECT_EQ(seen.row_colours[size_t(l)], l == 1 || l == 3 ? 0xFF00FF00u : 0xFFFFFFFFu) << l;
    EXPECT_EQ(seen.rows[size_t(l)], LapText(GetKeepLapTime(l))) << l;
  }
  EXPECT_EQ(seen.marks, 2);
  EXPECT_EQ(seen.score, LapText(GetGoalTime())) << "the goal time at rest at 338";
}

}  // namespace
