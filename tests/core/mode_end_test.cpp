// Race end and game over modes over the sample tree, a frame at a time: the referee's end state
// set by the test, the start button, switches and coins on the simulated I/O board. Goals by game
// mode, the goal renditions, time up and the route map's ways on, the linked ends, the ranking
// and the password, a continue and its restart time, and a whole game back to the attract loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstddef>
#include <dirent.h>
#include <cstring>
#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "car/car_coli.h"
#include "car/car_work.h"
#include "core/event.h"
#include "core/testing.h"
#include "course/course.h"
#include "course/testing.h"
#include "platform/board/jvs_input.h"
#include "platform/board_root.h"
#include "race/race.h"
#include "race/testing.h"
#include "select/password.h"
#include "select/ranking_screen.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "tests/core/mode_flow_fixture.h"
#include "testsupport/course_table_writer.h"
#include "testsupport/name_entry_script.h"
#include "testsupport/password_decoder.h"
#include "traffic/traffic.h"

namespace {

constexpr uint8_t kStartBit = 0x80;   // board switch row 0: the start button (0x10 of the word)
constexpr uint8_t kViewBit = 0x10;    // row 0: switch 0x8000

class EndFlow : public RaceFlow {
 protected:
  void TearDown() override {
    SetGameOverState(0);
    if (oso_replaced_) SetEvFuncTableForTest(76, oso_row_);
    oso_replaced_ = false;
    RaceFlow::TearDown();
  }
  // From a coin-up over the sample tree to a running race in game mode `mode` on course set `ver`.
  void RaceIn(game_mode_t mode, game_ver_t ver) {
    HoldSelection();
    SampleTree();
    BootToInfo();
    CoinUp();
    ChooseRace(mode, ver);
    board_->sw[0][0] = 0;
    ASSERT_TRUE(RunUntilMode(MODE_GAME, 1200));
  }
  // A second entrant (node 1) in this cabinet's race, at the game-over point or not yet; the
  // fixture puts the single cabinet back.
  void OtherCabinetAtGameOver(bool there) {
    if (!testsupport::CurrentLinkRace()) testsupport::SetLinkedEntrantsForTest(2);
    testsupport::CurrentLinkRace()->Block(1).sync_state = there ? 3 : 0;
  }
  // Back into GAME (the test's own way round the modes in between), then the referee's end state.
  void EndAgain(OverState state) {
    SetGameOverState(0);
    RequestMode(MODE_GAME);
    Frame();
    ASSERT_EQ(GetCurrentMode(), MODE_GAME);
    testsupport::ResetGameForTest();
    sound::ClearRecords();
    SetGameOverState(state);
  }
  // Frames run until `m` is the mode (the frame that enters it counted), -1 past `limit`.
  int FramesUntil(MainMode m, int limit) {
    for (int i = 1; i <= limit; ++i) {
      Frame();
      if (GetCurrentMode() == m) return i;
    }
    return -1;
  }
  // Frames the current mode lasts (each frame after which it is still the mode), up to `limit`.
  int FramesIn(int limit) {
    const MainMode m = GetCurrentMode();
    int n = 0;
    while (n < limit) {
      Frame();
      if (GetCurrentMode() != m) break;
      ++n;
    }
    return n;
  }
  // One press of switch bits `bits` of board row `row`, five frames in all: inputs reach the
  // switch word two frames late.
  static constexpr int kPressFrames = 5;
  void Press(int row, uint8_t bits) {
    board_->sw[row][0] = bits;
    for (int i = 0; i < 3; ++i) Frame();
    board_->sw[row][0] = 0;
    for (int i = 3; i < kPressFrames; ++i) Frame();
  }
  // A pad reset ends the goal through its own Dest.
  void EndGoalByPadReset() {
    ASSERT_EQ(GetCurrentMode(), MODE_GOAL);
    SetReqPadReset(1);
    ASSERT_EQ(FramesUntil(MODE_GAMERESET, 3), 2);
  }
  // Runs until mode `m` (at most `limit` frames), pressing the start button every other frame
  // while the ranking screen runs: its waits and its name entry end early.
  bool RunUntilModeSkippingRanking(MainMode m, int limit) {
    int i = 0;
    const bool ok = RunUntil(
        [&] {
          board_->sw[0][0] = GetCurrentMode() == MODE_T_RANKING && (++i & 1) ? kStartBit : 0;
          return GetCurrentMode() == m;
        },
        limit);
    board_->sw[0][0] = 0;
    return ok;
  }
  bool Requested(uint32_t code) const {
    for (uint32_t c : sound::RequestedCodes())
      if (c == code) return true;
    return false;
  }

  EVFUNC_TBL oso_row_{};
  bool oso_replaced_ = false;
};

// ---------------------------------------------------------------------------------------------
// GOAL by game mode
// ---------------------------------------------------------------------------------------------

struct GoalCase {
  const char* name;
  game_mode_t mode;
  game_ver_t ver;
  int32_t place;       // the player's stage place
  int32_t goal_time;
  int scene_frames;    // GOAL frames the goal's short scene runs
  int32_t scene;       // the short scene started (255 none)
  const char* music;   // the goal music ("" none)
  int min_frames, max_frames;  // frames from the goal to ENDING
};

class GoalByMode : public EndFlow, public testing::WithParamInterface<GoalCase> {};

TEST_P(GoalByMode, PlaysItsSceneAndMusicAndEndsWhenItShould) {
  const GoalCase& c = GetParam();
  RaceIn(1, 0);
  EndAgain(0);
  SetGameMode(c.mode);
  SetGameVer(c.ver);
  evwork_car[0].place.stage = uint32_t(c.place);
  SetGoalTimeForTest(c.goal_time, 0);
  StopPettyAutoScene();
  SetGameOverState(1);
  ASSERT_EQ(FramesUntil(MODE_GOAL, 3), 2);  // GAME asks for it, GOAL starts the next frame
  EXPECT_EQ(GetPettyAutoSceneList(), c.scene) << c.name;
  // The scene is cut to the case's length.
  if (c.scene_frames == 0) StopPettyAutoScene();
  if (*c.music) {
    EXPECT_TRUE(sound::MusicCalled(c.music)) << c.name;
  } else {
    for (const std::string& l : sound::MusicCalls()) EXPECT_EQ(l.rfind("adxPlay 0 ", 0), std::string::npos) << l;
  }
  int frames = 0;
  for (; frames < c.scene_frames; ++frames) {
    Frame();
    ASSERT_EQ(GetCurrentMode(), MODE_GOAL) << "the scene still runs";
  }
  StopPettyAutoScene();
  const int more = FramesUntil(MODE_ENDING, 1300);
  ASSERT_GT(more, 0) << c.name;
  EXPECT_GE(frames + more, c.min_frames) << c.name;
  EXPECT_LE(frames + more, c.max_frames) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Goals, GoalByMode,
    testing::Values(
        // The heart mode's goal ends with its short scene, whatever the timer says.
        GoalCase{"HeartEndsWithItsScene", 2, 0, 1, 0, 40, 33, "adxPlay 0 34 0", 41, 42},
        // The ghosts hold no goal time (0), which no goal time is below: the ordinary goal music.
        GoalCase{"TimeAttackGhostTimeZero", 0, 0, 1, 5000, 0, 33, "adxPlay 0 33 0", 1201, 1202},
        GoalCase{"MainPlace12OfSet1", 1, 1, 12, 0, 0, 3, "adxPlay 0 33 0", 1201, 1202},
        GoalCase{"MainLastOfConsecutiveSet", 1, 3, 14, 0, 0, 35, "adxPlay 0 35 0", 1201, 1202},
        // A course set outside the goal tables picks nothing from them.
        GoalCase{"CourseSetOutsideTheTables", 1, 7, 1, 0, 0, 255, "", 1201, 1202}),
    [](const testing::TestParamInfo<GoalCase>& p) { return std::string(p.param.name); });

TEST_F(EndFlow, AVersusGoalPausesAtFrame590AndWaitsForTheOtherCabinets) {
  RaceIn(3, 0);
  EndAgain(1);
  OtherCabinetAtGameOver(false);
  ASSERT_EQ(FramesUntil(MODE_GOAL, 3), 2);
  while (GetGoalView().frame <= 590) {
    EXPECT_EQ(GetGoalView().paused, 0);
    Frame();
  }
  EXPECT_EQ(GetGoalView().paused, 1);
  EXPECT_EQ(sound::MovieCallCount("EfctMoviePauseMovie 1"), 1u);
  EXPECT_TRUE(CheckEventSuspend(EV_CAR01));
  EXPECT_TRUE(CheckEventSuspend(EV_SCN_ENV));
  EXPECT_TRUE(CheckEventSuspend(EV_PART_EFC));
  for (int i = 0; i < 1300; ++i) Frame();
  EXPECT_EQ(GetCurrentMode(), MODE_GOAL) << "no game over before every cabinet is there";
  EXPECT_FALSE(sound::MusicCalled("adxPlay 0 14 1"));
  OtherCabinetAtGameOver(true);
  EXPECT_EQ(FramesUntil(MODE_GAMEOVER, 3), 2);
  EXPECT_TRUE(sound::MusicCalled("adxPlay 0 14 1"));
  EXPECT_FALSE(CheckEventSuspend(EV_SCN_ENV)) << "the scene environment runs on";
}

// ---------------------------------------------------------------------------------------------
// Goal renditions
// ---------------------------------------------------------------------------------------------

// The shuttle's height by the rendition's table, worked here from its published steps.
double ExpectedShuttleY(int f) {
  static const double t[20] = {0,      0.172,  0.698,  1.585,  2.838,  4.465,  6.475,  8.873,  11.668, 14.867,
                               18.447, 22.506, 26.958, 31.845, 37.172, 42.946, 49.176, 55.867, 63.028, 66.787};
  const int k = f / 20, r = f % 20;
  const double h = k < 19 ? t[k] + (t[k + 1] - t[k]) * r / 20.0 : t[19] + (t[19] - t[18]) * (f - 360) / 20.0;
  return 70.0 + 13.0 * h;
}

// The player's stage (place 1) has unique number `unique`.
void GoalOnStage(int32_t unique) {
  evwork_car[0].place.stage = 1;
  const int32_t places[2] = {0, unique};
  SetStageUniqueForTest(places, 2);
}

TEST_F(EndFlow, TheShuttleRisesByItsTableWhileTheGoalMovieIsHeld) {
  RaceIn(1, 0);
  LoadXstsetSpriteRequestOpen(60, HMM_CS);
  LoadSpraniRequestOpen(60, HMM_CS);
  ASSERT_TRUE(RunUntil([] { return LoadXstsetSpriteRequestIsDoneAll() && LoadSpraniRequestIsDoneAll(); }, 100));
  long start = -1, end = -1;
  sprani_get_frame_by_anidef((60u << 16) | 0u, &start, &end);
  ASSERT_EQ(start, 0);
  ASSERT_GE(end, 190) << "the effect frame must reach 380";
  EndAgain(0);
  GoalOnStage(28);
  SetGameOverState(1);
  ASSERT_EQ(FramesUntil(MODE_GOAL, 3), 2);
  EXPECT_EQ(GetGoalView().rendition, 28);
  EXPECT_NE(CheckEventOpen(EV_EFCT_MOV), 0);
  // "data/em_flor_shut.sfd" through the effect movie: held from the first frame it has decoded after
  // its first through goal frame 240, paused on that frame; on again from 241.
  int32_t held = -1;
  while (GetGoalView().frame <= 240) {
    Frame();
    const int32_t decoded = EfctMovieGetDecFrame();
    ASSERT_GE(decoded, 0) << "goal frame " << GetGoalView().frame;
    if (held < 0 && decoded > 0) held = decoded;
    if (held >= 0) {
      EXPECT_EQ(decoded, held) << "goal frame " << GetGoalView().frame;
    }
    EXPECT_FALSE(Requested(0x10077)) << "released early, goal frame " << GetGoalView().frame;
  }
  EXPECT_GE(held, 1);
  EXPECT_LE(held, 3) << "held from the first frames";
  ASSERT_NE(sound::EffectMovie(), nullptr);
  EXPECT_EQ(sound::EffectMovie()->stat, MWE_PLY_STAT_PLAYING);
  EXPECT_NE(sound::EffectMovie()->texture, nullptr);
  EXPECT_EQ(sound::MovieCallCount("EfctMovieStartMovie 1 1"), 1u);
  EXPECT_EQ(sound::MovieCallCount("EfctMoviePauseMovie 1"), 1u);
  for (int i = 0; i < 6; ++i) Frame();
  EXPECT_TRUE(Requested(0x10077)) << "released at goal frame 241";
  EXPECT_GT(EfctMovieGetDecFrame(), held) << "the movie runs on";
  size_t released = 0;
  for (uint32_t c : sound::RequestedCodes()) released += c == 0x10077;
  EXPECT_EQ(released, 1u);
  // The shuttle under the identity stage matrix.
  const struct {
    int f;
    double y;
  } cases[] = {{30, 75.655}, {379, 70.0 + 13.0 * 66.59905}, {380, 987.098}};
  for (const auto& c : cases) {
    ASSERT_NEAR(ExpectedShuttleY(c.f), c.y, 1e-4) << "the table as worked by hand, f " << c.f;
    ASSERT_TRUE(RunUntil([&] { return GetGoalView().shuttle_frame == c.f; }, 700)) << "f " << c.f;
    const GoalView v = GetGoalView();
    EXPECT_NEAR(v.shuttle[0], -1000.0, 1e-4) << "f " << c.f;
    EXPECT_NEAR(v.shuttle[1], c.y, 1e-4) << "f " << c.f;
    EXPECT_NEAR(v.shuttle[2], -1990.0, 1e-4) << "f " << c.f;
  }
  EndGoalByPadReset();
  EXPECT_EQ(sound::MovieCallCount("EfctMovieQuitMovie"), 1u);
  EXPECT_EQ(CheckEventOpen(EV_EFCT_MOV), 0);
  EXPECT_EQ(sound::MovieTextureCount(), 0) << "the quit left a texture behind";
  EXPECT_EQ(kitmv::PlayerCount(), 0);
}

// The objects' work: 160 bytes for the first four slots, one word short of the 39th for the rest.
constexpr uint32_t kWordFill = 0xA5A5A5A5u;
void BigWorkInit(void*) {
  const EventID id = GetNowEventId();
  const unsigned size = id < 313 ? 160 : 152;
  auto* w = static_cast<uint32_t*>(MallocNowEventWork(size, HMM_MAIN));
  if (w)
    for (unsigned i = 0; i < size / 4; ++i) w[i] = kWordFill;
}

TEST_F(EndFlow, TheRisingObjectsOpenWithTheirRecordsAndLoseOneWordOfTheirWork) {
  RaceIn(1, 0);
  oso_row_ = SetEvFuncTableForTest(76, EVFUNC_TBL{BigWorkInit, nullptr, nullptr, nullptr, nullptr});
  oso_replaced_ = true;
  EndAgain(0);
  GoalOnStage(27);
  SetGameOverState(1);
  ASSERT_EQ(FramesUntil(MODE_GOAL, 3), 2);
  EXPECT_EQ(GetGoalView().rendition, 27);
  ASSERT_TRUE(RunUntil([] { return GetGoalView().frame == 150; }, 200));
  for (int k = 0; k < 9; ++k) EXPECT_EQ(CheckEventOpen(309 + k), 0);
  Frame();  // goal frame 150: the slots open
  for (int k = 0; k < 9; ++k) {
    const tagOsoHamEntry& r = oso_ham_tbl[k];
    // The referee's course-object manager takes each one up in the frame its Init ran.
    ASSERT_EQ(r.state, 2u) << k;
    uint32_t words[10];
    std::memcpy(words, &r.record, sizeof words);
    EXPECT_EQ(std::vector<uint32_t>(words, words + 10),
              (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, uint32_t(25 + k), 3, 2, uint32_t(k)}))
        << k;
    EXPECT_EQ(r.slot, 1) << k;
    EXPECT_EQ(r.func, 76) << k;
  }
  EXPECT_EQ(SetHamLoadOsoType(0), 0) << "the load type is put back after the call";
  EXPECT_EQ(oso_ham_tbl[9].state, 0u);
  Frame();  // the objects' Init; goal frame 151 clears the word
  for (int k = 0; k < 9; ++k) {
    const auto* w = static_cast<const uint32_t*>(GetEventWork(309 + k));
    ASSERT_NE(w, nullptr) << k;
    if (k < 4) {
      EXPECT_EQ(w[38], 0u) << k;
      EXPECT_EQ(w[37], kWordFill) << k;
    } else {
      // 38 words: the 39th is not theirs; the last one stays.
      EXPECT_EQ(w[37], kWordFill) << k;
    }
  }
  ASSERT_TRUE(RunUntil([] { return GetGoalView().frame == 221; }, 100));
  const std::vector<uint32_t>& codes = sound::RequestedCodes();
  std::vector<uint32_t> mine;
  for (uint32_t c : codes)
    if (c == 0x100A3 || c == 0x100A4) mine.push_back(c);
  EXPECT_EQ(mine, (std::vector<uint32_t>{0x100A3, 0x100A4, 0x100A4}));
  EndGoalByPadReset();
  for (int k = 0; k < 9; ++k) EXPECT_EQ(CheckEventOpen(309 + k), 0) << k;
}

TEST_F(EndFlow, TheHarbourGoalStartsItsMovieAtFrame240AndAStageOutsideTheTableHasNone) {
  RaceIn(1, 0);
  EndAgain(0);
  GoalOnStage(29);
  SetGameOverState(1);
  ASSERT_EQ(FramesUntil(MODE_GOAL, 3), 2);
  ASSERT_TRUE(RunUntil([] { return GetGoalView().frame == 242; }, 300));
  EXPECT_TRUE(Requested(0x10078));
  EXPECT_EQ(sound::MovieCallCount("EfctMovieStartMovie 0 1"), 1u);
  EXPECT_EQ(GetGoalView().movie_state, 3);
  for (int32_t unique : {30, -1, 1000}) {
    EndAgain(0);
    GoalOnStage(unique);
    SetGameOverState(1);
    testing::internal::CaptureStdout();
    const int n = FramesUntil(MODE_GOAL, 3);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(n, 2);
    EXPECT_EQ(GetGoalView().rendition, -1) << unique;
    EXPECT_NE(out.find("Goal_Init: unique stage " + std::to_string(unique) + " has no goal rendition row"),
              std::string::npos)
        << out;
  }
}

// ---------------------------------------------------------------------------------------------
// Time up, the route map and what follows
// ---------------------------------------------------------------------------------------------

struct EndCase {
  const char* name;
  game_mode_t mode;
  OverState state;
  int32_t new_record;
  std::vector<MainMode> path;  // modes from the end of the race to the last one checked
  int timeup_frames;           // frames of TIMEUP (0: not this way)
};

class EndWays : public EndFlow, public testing::WithParamInterface<EndCase> {};

TEST_P(EndWays, TheRaceEndLeadsOnByTheRules) {
  const EndCase& c = GetParam();
  RaceIn(c.mode, 0);
  EndAgain(c.state);
  // A new record: level 0's recording is a whole one and nothing is stored for its stage.
  std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
  std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
  if (c.new_record) {
    std::memcpy(ghost_car_rec_data[0].magic, "QHOT", 4);
    ghost_car_rec_data[0].stream_len = 20;
    ghost_car_rec_data[0].lap_time = 30000;
  }
  const size_t from = visits_.size();
  ASSERT_EQ(FramesUntil(c.path.front(), 3), 2);
  if (c.timeup_frames) {
    EXPECT_EQ(FramesIn(2000) + 1, c.timeup_frames);  // with the entering frame
  }
  ASSERT_TRUE(RunUntilModeSkippingRanking(c.path.back(), 4000)) << c.name;
  std::vector<MainMode> seen;
  for (size_t i = from; i < visits_.size(); ++i) seen.push_back(visits_[i].mode);
  EXPECT_EQ(seen, c.path) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndWays,
    testing::Values(
        EndCase{"MainTimeUp", 1, 2, 0, {MODE_TIMEUP, MODE_ROUTEMAP, MODE_GAMEOVER, MODE_GAMEEXIT}, 300},
        EndCase{"HeartTimeUp", 2, 2, 0, {MODE_TIMEUP, MODE_ROUTEMAP, MODE_GAMEOVER}, 600},
        EndCase{"TimeAttackNewRecord", 0, 2, 1, {MODE_TIMEUP, MODE_ROUTEMAP, MODE_G_NAMEENTRY}, 300},
        EndCase{"TimeAttackNoRecord", 0, 2, 0, {MODE_TIMEUP, MODE_ROUTEMAP, MODE_GAMEOVER}, 300},
        // The ending goes on to the route map; after a goal the ranking and the password follow.
        EndCase{"HeartGoal", 2, 1, 0, {MODE_GOAL, MODE_ENDING, MODE_ROUTEMAP, MODE_T_RANKING, MODE_PASSWORD}, 0},
        // A goal leads to the ranking even with a new ghost record.
        EndCase{"TimeAttackGoal", 0, 1, 1, {MODE_GOAL, MODE_ENDING, MODE_ROUTEMAP, MODE_T_RANKING, MODE_PASSWORD}, 0}),
    [](const testing::TestParamInfo<EndCase>& p) { return std::string(p.param.name); });

TEST_F(EndFlow, AStartPressSkipsTheRouteMap) {
  RaceIn(1, 0);
  const struct {
    bool press;
    int min_frames, max_frames;
  } cases[] = {{false, 181, 260}, {true, 1, 6}};
  for (const auto& c : cases) {
    EndAgain(0);
    RequestMode(MODE_ROUTEMAP);
    Frame();
    ASSERT_EQ(GetCurrentMode(), MODE_ROUTEMAP);
    if (c.press) board_->sw[0][0] = kStartBit;
    const int n = FramesUntil(MODE_GAMEOVER, 400);
    board_->sw[0][0] = 0;
    EXPECT_GE(n, c.min_frames) << "press " << c.press;
    EXPECT_LE(n, c.max_frames) << "press " << c.press;
    EXPECT_TRUE(sound::MusicCalled("adxPlay 0 14 1"));
  }
}

TEST_F(EndFlow, LinkedEndsWait1200FramesAndForEveryCabinet) {
  RaceIn(1, 0);
  const struct {
    OverState state;
    MainMode mode;
  } cases[] = {{4, MODE_RESULT}, {5, MODE_LINK_TIMEUP}};
  for (const auto& c : cases) {
    EndAgain(c.state);
    ASSERT_EQ(FramesUntil(c.mode, 3), 2);
    EXPECT_EQ(FramesIn(1200), 1199) << c.mode;  // the entering frame counted the first
    EXPECT_EQ(GetCurrentMode(), MODE_GAMEOVER) << c.mode;
    EndAgain(c.state);
    OtherCabinetAtGameOver(false);
    ASSERT_EQ(FramesUntil(c.mode, 3), 2);
    EXPECT_EQ(FramesIn(1500), 1500) << "waits for the other cabinets, mode " << c.mode;
    OtherCabinetAtGameOver(true);
    EXPECT_EQ(FramesUntil(MODE_GAMEOVER, 3), 2);
  }
}

TEST_F(EndFlow, TheRankingLeadsToThePasswordForTheSingleCabinetModes) {
  RaceIn(1, 0);
  const struct {
    game_mode_t mode;
    MainMode next;
  } cases[] = {{0, MODE_PASSWORD}, {1, MODE_PASSWORD}, {2, MODE_PASSWORD}, {3, MODE_GAMEOVER}, {-1, MODE_GAMEOVER}};
  for (const auto& c : cases) {
    EndAgain(0);
    SetGameMode(c.mode);
    RequestMode(MODE_T_RANKING);
    ASSERT_EQ(FramesUntil(MODE_T_RANKING, 2), 1);
    EXPECT_TRUE(RunUntilModeSkippingRanking(c.next, 600)) << "game mode " << c.mode;
    EXPECT_EQ(CheckEventOpen(EV_RANKING), 0);
  }
}

TEST_F(EndFlow, ThePasswordLasts1800FramesOrUntilTheStartButton) {
  RaceIn(1, 0);
  for (bool press : {false, true}) {
    EndAgain(0);
    RequestMode(MODE_PASSWORD);
    ASSERT_EQ(FramesUntil(MODE_PASSWORD, 2), 1);
    // The password shows once its sets are loaded.
    ASSERT_TRUE(RunUntil([] { return GetCtrlTimer() == 1800; }, 100));
    if (press) {
      Press(0, kViewBit);  // switches the display, does not end it
      EXPECT_EQ(GetCurrentMode(), MODE_PASSWORD);
      board_->sw[0][0] = kStartBit;
      const int n = FramesUntil(MODE_GAMEOVER, 10);
      board_->sw[0][0] = 0;
      EXPECT_GT(n, 0);
      EXPECT_LE(n, 5);
    } else {
      EXPECT_EQ(FramesIn(2000), 1800);
      EXPECT_EQ(GetCurrentMode(), MODE_GAMEOVER);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// CONTINUE and RESTART
// ---------------------------------------------------------------------------------------------

TEST_F(EndFlow, AContinueCountsDownFasterOnPressesAndACoinWindsItBack) {
  RaceIn(1, 0);
  EndAgain(0);
  RequestMode(MODE_CONTINUE);
  ASSERT_EQ(FramesUntil(MODE_CONTINUE, 2), 1);
  EXPECT_TRUE(sound::MusicCalled("adxSetVolume 0 0.000 120"));
  EXPECT_TRUE(sound::MusicCalled("adxPlay 1 14 0"));
  // At 421 and above a press takes nothing off.
  int before = GetCtrlTimer();
  Press(0, kViewBit);
  EXPECT_EQ(GetCtrlTimer(), before - kPressFrames);
  ASSERT_TRUE(RunUntil([] { return GetCtrlTimer() < 400; }, 300));
  const struct {
    const char* what;
    int row;
    uint8_t bits;
  } presses[] = {{"switch 0x8000", 0, 0x10}, {"switch 0x4000000", 1, 0x10}, {"switch 0x8000000", 1, 0x20}};
  for (const auto& p : presses) {
    before = GetCtrlTimer();
    Press(p.row, p.bits);
    EXPECT_EQ(GetCtrlTimer(), before - kPressFrames - 60) << p.what;
  }
  simJvsBoardInsertCoin(board_, 1, 1);
  ASSERT_TRUE(RunUntil([] { return GetCtrlTimer() >= 590; }, 10)) << "a coin sets it back to 600";
  EXPECT_EQ(FramesUntil(MODE_ROUTEMAP, 700), GetCtrlTimer() + 1);
}

// The sample tree's course table: place 1 is a 676 course with a 194 branch (870 in all), place
// 10 a 580 course and no branch length. Every extension table entry is `table` frames; place 1 and 10
// add nothing to it for their course and 60 for their level.
struct RestartCase {
  const char* name;
  uint32_t stage, road;
  int16_t cslen;
  int16_t table;        // each entry of the extension table file
  int32_t extension;    // what the stage's extension then comes to
  int32_t timer;        // game timer after RESTART
  int32_t addition;     // the frames the referee takes back at the next extension
};

class RestartTime : public EndFlow, public testing::WithParamInterface<RestartCase> {};

TEST_P(RestartTime, TheContinueGivesTheTimeStillToEarn) {
  const RestartCase& c = GetParam();
  RaceIn(1, 0);
  EndAgain(0);
  auto* car = static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01));
  ASSERT_NE(car, nullptr);
  car->place.stage = c.stage;
  car->place.road = c.road;
  car->place.cslen = c.cslen;
  data_.Write("media/ext_time_tbl.tgt",
              testsupport::ExtendTableBytes(std::vector<int16_t>(kExtendTableEntries, c.table)));
  MakeStageTable(0);
  ASSERT_EQ(GetExtendedTime(GetGameMode(), int32_t(c.stage), asgGetDifficulty()), c.extension) << c.name;
  const int16_t continues = Get_ContinueCount();
  AddScore(car, nullptr, 4321, GB_TYPE_DISTANCE);
  SetGameOverState(2);
  RequestMode(MODE_RESTART);
  ASSERT_EQ(FramesUntil(MODE_RESTART, 2), 1);
  EXPECT_EQ(get_score(car), 0) << c.name;
  EXPECT_LE(GetScorePopup(0).life, 0) << c.name;  // a reset makes no popup
  EXPECT_EQ(GetGameTimer(), c.timer) << c.name;
  EXPECT_EQ(GetReStartAdditionGameTimeForTest(), c.addition) << c.name;
  EXPECT_EQ(GetGameOverState(), 0);
  EXPECT_EQ(Get_ContinueCount(), continues + 1);
  EXPECT_EQ(GetStartUpTimer(), 299);
  EXPECT_EQ(GetPettyAutoSceneList(), 7);
  EXPECT_TRUE(sound::MusicCalled("adxStop 1"));
  EXPECT_EQ(FramesIn(400), 239);
  EXPECT_EQ(GetCurrentMode(), MODE_GAME);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestartTime,
    testing::Values(
        // A fifth of the stage driven: four fifths of 2061 frames, plus 60.
        RestartCase{"OnTheCourse", 1, 0, 174, 2001, 2061, 1648 + 60 + 600, 0},
        // On the branch the course lies behind: 676 + 20 of 870 driven, a fifth left.
        RestartCase{"OnTheBranch", 1, 1, 20, 2001, 2061, 1200 + 600, 728},
        // Half of 580 driven on a last-level stage (its road and the goal road after it).
        RestartCase{"LastLevel", 10, 0, 290, 2001, 2061, 1030 + 660 + 600, 0},
        RestartCase{"RaisedTo1200", 1, 0, 435, 1001, 1061, 1200 + 600, 610},
        // A place outside the table has no lengths at all: all of its time is still to earn rather
        // than a division by zero (its extension is the last place's, 150 less for the course).
        RestartCase{"ZeroCourseTotal", 15, 0, 250, 2001, 1911, 1911 + 60 + 600, 0},
        RestartCase{"PastTheEnd", 1, 1, 281, 2001, 2061, 1200 + 600, 1140}),
    [](const testing::TestParamInfo<RestartCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------------------------
// A whole game
// ---------------------------------------------------------------------------------------------

// The bookkeeping record as the board's storage holds it.
BookkeepingData StoredBookkeeping() {
  BookkeepingData bk{};
  EXPECT_EQ(amBackupRecordReadDup(BookkeepingRecordPair(), &bk), AM_BACKUP_STATUS_OK);
  return bk;
}

TEST_F(EndFlow, AWholeGameEndsInTheAttractLoopAndIsBookedOnTheBoard) {
  SampleTree();
  BootToInfo();
  const BookkeepingData before = StoredBookkeeping();
  CoinUp();
  ASSERT_TRUE(RunUntilMode(MODE_GAME, 1200));
  board_->sw[0][0] = 0;
  for (int i = 0; i < 100; ++i) Frame();
  SetGameOverState(2);
  ASSERT_TRUE(RunUntilMode(MODE_GAMEOVER, 1000));
  ASSERT_TRUE(RunUntilMode(MODE_INFO, 1000));
  // GAMEOVER books the play-time task's frames (it runs until GAMEOVER ends) and the selection's.
  const uint32_t played = uint32_t(Get_GamePlayTime()) + GetSelectorFrame();
  EXPECT_GT(Get_GamePlayTime(), 100 + 300);
  std::vector<MainMode> tail = ModesFrom(MODE_GAME);
  EXPECT_EQ(tail, (std::vector<MainMode>{MODE_GAME, MODE_TIMEUP, MODE_ROUTEMAP, MODE_GAMEOVER, MODE_GAMEEXIT,
                                         MODE_RATING, MODE_INFO}));
  EXPECT_EQ(GetGameMode(), 1);
  EXPECT_EQ(GetSelCarKind(), -1);
  EXPECT_EQ(GetGameOverState(), 0);
  ASSERT_TRUE(RunUntilScreen(MODE_INFO, 3000));
  EXPECT_EQ(HeapUse(), attract_heaps_);
  // What the board keeps for the next start of the program.
  const BookkeepingData after = StoredBookkeeping();
  EXPECT_EQ(after.PlayTime, before.PlayTime + played);
  EXPECT_EQ(after.Play[0] + after.Play[1], before.Play[0] + before.Play[1] + 1);
}

}  // namespace

namespace {

TEST_F(EndFlow, TheNameEntryHoldsTheGameUntilItsTaskHasEnded) {
  RaceIn(0, 0);
  EndAgain(0);
  // A renewed record of level 0: the entry has a name to take.
  std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
  std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
  std::memcpy(ghost_car_rec_data[0].magic, "QHOT", 4);
  ghost_car_rec_data[0].stream_len = 20;
  ghost_car_rec_data[0].lap_time = 30000;
  RequestMode(MODE_G_NAMEENTRY);
  ASSERT_TRUE(RunUntil([] { return CheckEventOpen(EV_G_NAMEENTRY) != 0; }, 100));
  EXPECT_NE(CheckEventOpen(EV_SOUND), 0);
  for (int i = 0; i < 300; ++i) Frame();
  EXPECT_EQ(GetCurrentMode(), MODE_G_NAMEENTRY);
  EventClose(EV_G_NAMEENTRY);
  EXPECT_EQ(FramesUntil(MODE_GAMEOVER, 3), 2);
  EXPECT_EQ(CheckEventOpen(EV_SOUND), 0);
}

}  // namespace

namespace {

// The characters stop with the race only while the player's car is in a crash motion.
TEST_F(EndFlow, TheRaceFreezeStopsTheCharactersOnlyInACrash) {
  RaceIn(1, 0);
  auto* car = static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01));
  ASSERT_NE(car, nullptr);
  for (bool crash : {false, true}) {
    EndAgain(2);
    Frame();  // GAME asks for TIMEUP
    car->crash_flags = crash ? kCrushFlagActive : 0;
    Frame();
    ASSERT_EQ(GetCurrentMode(), MODE_TIMEUP);
    EXPECT_NE(CheckEventSuspend(EV_CAR01), 0) << crash;
    EXPECT_NE(CheckEventSuspend(EV_SKY), 0) << crash;
    EXPECT_NE(CheckEventSuspend(EV_CS_OSO01), 0) << crash;
    EXPECT_EQ(CheckEventSuspend(EV_ROB01) != 0, crash);
    EXPECT_EQ(CheckEventSuspend(EV_ROB21) != 0, crash);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The ranking screen and the name entry over T_RANKING
// ---------------------------------------------------------------------------------------------

namespace {

std::vector<uint8_t> FileBytes(const char* name) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(platform::BoardPath(std::string("/home/disk1/rankingdata/") + name).c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  return bytes;
}

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                  uint32_t(b[at + 3]) << 24
                            : 0u;
}

class RankingScreenFlow : public EndFlow {
 protected:
  const char* kFiles[3] = {"ranking_data.bin", "ranking_quest_data.bin", "ranking_time_data.bin"};

  // Default tables saved; the three files as they stand.
  void DefaultFiles() {
    defaultrankingdata();
    save_ranking_data();
    for (int i = 0; i < 3; ++i) before_[i] = FileBytes(kFiles[i]);
    ASSERT_EQ(before_[2].size(), 14004u);
  }
  // Frames until the mode is `m`, with `script` put on the board from the frame the plate's intro
  // has ended; codes played at once are booked with their frame.
  // With `start_in_intro` the start button is pressed every other frame while the plate's intro
  // plays.
  int RunEntry(MainMode m, const std::string& script, int limit, bool start_in_intro = false) {
    platform::InputScript s;
    EXPECT_TRUE(s.Parse(script.empty() ? "0 0\n" : script, nullptr));
    int entry_from = -1;
    size_t seen = 0;
    for (int i = 1; i <= limit; ++i) {
      if (entry_from < 0 && name_progress == 3) entry_from = i;  // from the plate's loop
      platform::InputFrame in = s.At(entry_from < 0 ? 0xFFFFFFF0u : uint32_t(i - entry_from));
      if (start_in_intro && name_progress == 2 && (i & 1)) in.switches |= SW_START;
      simJvsInputApply(board_, in);
      Frame();
      const std::vector<uint32_t>& r = sound::RequestedCodes();
      for (; seen < r.size(); ++seen) played_.push_back({r[seen], i});
      if (name_entry.timer == 1800 && setup_at_ < 0) setup_at_ = i;
      if (setup_at_ >= 0 && name_entry.timer == 1500 && timer1500_at_ < 0) timer1500_at_ = i;
      if (GetCurrentMode() == m) return i;
    }
    return -1;
  }
  int PlayedAt(uint32_t code) const {
    for (const auto& p : played_)
      if (p.first == code) return p.second;
    return -1;
  }

  std::vector<uint8_t> before_[3];
  std::vector<std::pair<uint32_t, int>> played_;
  int setup_at_ = -1, timer1500_at_ = -1;
};

TEST_F(RankingScreenFlow, ATimeAttackGoalTakesPlace0AndSavesTheEnteredNameAndTheGhost) {
  RaceIn(0, 0);
  EndAgain(0);
  DefaultFiles();
  // Route 5 (forks 1, 0, 1, 0) reaches stage place 12: goal 2.
  SetGoalTimeForTest(200000, 0x11);
  evwork_sel.mission = 1;
  evwork_sel.ability = 0;
  // Level 0's recording is a whole one and nothing is stored for its stage: renewed.
  std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
  std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
  std::memcpy(ghost_car_rec_data[0].magic, "QHOT", 4);
  ghost_car_rec_data[0].stream_len = 20;
  ghost_car_rec_data[0].lap_time = 30000;
  ghost_car_rec_data[0].transmission = 1;
  RequestMode(MODE_T_RANKING);
  ASSERT_EQ(FramesUntil(MODE_T_RANKING, 2), 1);
  const int n = RunEntry(MODE_PASSWORD, testsupport::EnterName("ACE", 0).text, 3000);
  ASSERT_GT(n, 0);
  EXPECT_EQ(rank_ctrl.new_place, 0);
  EXPECT_EQ(rank_ctrl.plate_kind, 0);
  EXPECT_EQ(rank_ctrl.goal, 2);

  // Sounds: the start, then by the plate's intro frame (frame 0 is the frame after the entry's start).
  const int start = PlayedAt(0x30016), entry = PlayedAt(0x30019);
  ASSERT_GT(start, 0);
  ASSERT_GT(entry, start);
  EXPECT_EQ(PlayedAt(0x10079) - entry, 1 + 25);
  EXPECT_EQ(setup_at_ - entry, 1 + 150);
  EXPECT_EQ(PlayedAt(0x101007A) - entry, 1 + 269);
  const int stop = PlayedAt(0x201007B);
  ASSERT_GT(stop, 0);
  EXPECT_LE(stop, timer1500_at_ < 0 ? stop : timer1500_at_);
  EXPECT_LE(stop - setup_at_, 300);

  // The files: only the new entry of the time table changed.
  const std::vector<uint8_t> time = FileBytes(kFiles[2]);
  ASSERT_EQ(time.size(), 14004u);
  EXPECT_EQ(U32At(time, 1688), 200000u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&time[1702]), 5), std::string("ACE \0", 5));
  std::vector<uint8_t> expected = before_[2];
  std::memcpy(&expected[1684 + 28], &before_[2][1684], 4 * 28);  // the old places move down
  std::memcpy(&expected[1684], &time[1684], 28);
  EXPECT_EQ(time, expected);
  EXPECT_EQ(FileBytes(kFiles[0]), before_[0]);
  EXPECT_EQ(FileBytes(kFiles[1]), before_[1]);
  EXPECT_EQ(std::string(save_name_data), "ACE ");

  // The renewed ghost record is saved under the name.
  EXPECT_EQ(std::string(ghost_car_rec_data[0].name, 4), "ACE ");
  std::vector<std::string> names;
  const std::string dir = platform::BoardPath("/home/disk1/rankingdata");
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strncmp(e->d_name, "gc_", 3) != 0) continue;
      const std::string file = std::string("/home/disk1/rankingdata/") + e->d_name;
      std::vector<uint8_t> bytes;
      if (FILE* f = std::fopen(platform::BoardPath(file).c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
        std::fclose(f);
      }
      const size_t at = offsetof(GhostCarStageData, name);
      if (bytes.size() >= at + 4) names.emplace_back(reinterpret_cast<const char*>(&bytes[at]), 4);
    }
    closedir(d);
  }
  EXPECT_EQ(names, std::vector<std::string>{"ACE "});
}

TEST_F(RankingScreenFlow, AnUnrankedMainResultRunsTheEntryOnPlate5AndSavesNothing) {
  RaceIn(1, 0);
  EndAgain(0);
  DefaultFiles();
  SetGoalTimeForTest(200000, 0x11);
  auto* car = static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01));
  ASSERT_NE(car, nullptr);
  AddScore(car, nullptr, 100000 - get_score(car), 0);
  ASSERT_EQ(get_score(car), 100000);
  RequestMode(MODE_T_RANKING);
  ASSERT_EQ(FramesUntil(MODE_T_RANKING, 2), 1);
  ASSERT_GT(RunEntry(MODE_PASSWORD, testsupport::EnterName("JO", 0).text, 3000), 0);
  EXPECT_EQ(rank_ctrl.new_place, -1);
  EXPECT_EQ(rank_ctrl.plate_kind, 4);
  EXPECT_EQ(std::string(rank_ctrl.plate[5].name, 4), "JO  ");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FileBytes(kFiles[i]), before_[i]) << kFiles[i];
  const char expect[] = "JO  ";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Get_EntryName(i), expect[i]);
  EXPECT_EQ(PlayedAt(0x101007A), -1) << "no looping effect on an unranked plate";
}

// The password after a main-mode game named "ACE": the code reads back to the result's record, the
// code and the name print where they belong, the clock, the view button and the start button.
TEST_F(RankingScreenFlow, ThePasswordShowsTheCodeOfTheResultAndEndsOnTheStartButton) {
  RaceIn(1, 0);
  EndAgain(0);
  DefaultFiles();
  SetGoalTimeForTest(200000, 0x11);
  auto* car = static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01));
  ASSERT_NE(car, nullptr);
  AddScore(car, nullptr, 1234567 - get_score(car), 0);
  RequestMode(MODE_T_RANKING);
  ASSERT_EQ(FramesUntil(MODE_T_RANKING, 2), 1);
  ASSERT_GT(RunEntry(MODE_PASSWORD, testsupport::EnterName("ACE", 0).text, 3000), 0);
  ASSERT_TRUE(RunUntil([] { return GetCtrlTimer() == 1800; }, 100));

  // The code is the record of the result.
  uint8_t record[kPasswordBufferBytes] = {};
  ASSERT_EQ(generatePassword(record), 8);
  EXPECT_EQ(password_info.score, 123456u);
  EXPECT_EQ(std::string(password_info.name_char, 4), "ACE ");
  const testsupport::DecodedPassword d = testsupport::DecodePassword(password_str);
  ASSERT_TRUE(d.Valid()) << password_str;
  EXPECT_EQ(std::memcmp(d.record.data(), record, 8), 0) << password_str;

  // One frame's texts: the 16 characters in print font 7 at their group positions, the name in
  // print font 13 from x 140; the clock shows 30.
  EXPECT_EQ(password_disp_timer / 60, 30);
  reset_sprite_buffer();
  Password_Disp();
  const SprFrameLog& log = sprGetFrameLog();
  std::string code(16, '?'), name(4, '?');
  for (int i = 0; i < log.text_count; ++i) {
    const SprLogText& t = log.texts[i];
    if (t.font == 7) {
      const int group = (t.x >= 339 ? 1 : 0) + (t.y == 366.0f ? 2 : 0), col = (int(t.x) - (group & 1 ? 339 : 112)) / 49;
      if ((t.y == 318.0f || t.y == 366.0f) && col >= 0 && col < 4 && (int(t.x) - (group & 1 ? 339 : 112)) % 49 == 0)
        code[size_t(group * 4 + col)] = t.text[0];
    } else if (t.font == 13 && t.y == 161.0f && int(t.x) >= 140 && (int(t.x) - 140) % 20 == 0 && t.x < 220) {
      name[size_t((int(t.x) - 140) / 20)] = t.text[0];
    }
  }
  EXPECT_EQ(code, std::string(password_str));
  EXPECT_EQ(name, "ACE ");

  // The clock stops at 00.
  const int32_t keep = password_disp_timer;
  password_disp_timer = 1;
  Password_Disp();
  Password_Disp();
  EXPECT_EQ(password_disp_timer, 0);
  password_disp_timer = keep;

  // The view button starts the window's animation; a second press while it runs starts none.
  ASSERT_EQ(pw_dsp.window_anim, -1);
  Press(0, kViewBit);
  const int32_t anim = pw_dsp.window_anim;
  ASSERT_GE(anim, 0);
  EXPECT_EQ(sprani_get_sprani(anim), kPwWindowAnim[0]);
  Press(0, kViewBit);
  EXPECT_EQ(pw_dsp.window_anim, anim);
  EXPECT_EQ(pw_dsp.window_flag, 0);

  board_->sw[0][0] = kStartBit;
  const int n = FramesUntil(MODE_GAMEOVER, 10);
  board_->sw[0][0] = 0;
  EXPECT_GT(n, 0);
  EXPECT_EQ(pw_dsp.window_anim, -1) << "removed when the mode ends";
}

TEST_F(RankingScreenFlow, TheGhostNameEntryEndsAtOnceWithoutARenewalElseNamesTheRecord) {
  RaceIn(0, 0);
  EndAgain(0);
  std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
  std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
  RequestMode(MODE_G_NAMEENTRY);
  ASSERT_EQ(FramesUntil(MODE_G_NAMEENTRY, 2), 1);
  int shown = 0;
  int opened_at = -1, i = 0;
  for (; i < 300 && GetCurrentMode() == MODE_G_NAMEENTRY; ++i) {
    if (opened_at < 0 && CheckEventOpen(EV_G_NAMEENTRY)) opened_at = i;
    Frame();
    shown += name_entry.active;
  }
  EXPECT_EQ(GetCurrentMode(), MODE_GAMEOVER);
  ASSERT_GE(opened_at, 0);
  EXPECT_LE(i - opened_at, 3) << "over once the task has started";
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(PlayedAt(0x30016), -1);

  // One renewed stage: only plate 5; the start button during the plate's intro is not taken.
  EndAgain(0);
  std::memset(ghost_car_rec_data, 0, sizeof ghost_car_rec_data);
  std::memset(ghost_car_play_data, 0, sizeof ghost_car_play_data);
  std::memcpy(ghost_car_rec_data[0].magic, "QHOT", 4);
  ghost_car_rec_data[0].stream_len = 20;
  ghost_car_rec_data[0].lap_time = 30000;
  RequestMode(MODE_G_NAMEENTRY);
  ASSERT_EQ(FramesUntil(MODE_G_NAMEENTRY, 2), 1);
  ASSERT_GT(RunEntry(MODE_GAMEOVER, testsupport::EnterName("BO", 0).text, 3000, true), 0);
  EXPECT_EQ(rank_ctrl.plate_kind, 5);
  EXPECT_EQ(rank_ctrl.renewed_count, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rank_ctrl.plate[i].active, 0u) << i;
  EXPECT_EQ(rank_ctrl.plate[5].active, 1u);
  EXPECT_EQ(std::string(rank_ctrl.plate[5].name, 4), "BO  ");
  EXPECT_EQ(std::string(ghost_car_rec_data[0].name, 4), "BO  ");
  EXPECT_GT(PlayedAt(0x30016), 0);
  EXPECT_EQ(PlayedAt(0x30019), -1) << "the ghost entry has no entry-start sound";
}

TEST_F(RankingScreenFlow, AVersusResultFinishesAtOnce) {
  RaceIn(1, 0);
  EndAgain(0);
  SetGameMode(3);
  RequestMode(MODE_T_RANKING);
  ASSERT_EQ(FramesUntil(MODE_T_RANKING, 2), 1);
  const int n = FramesUntil(MODE_GAMEOVER, 100);
  EXPECT_GT(n, 0);
  EXPECT_EQ(name_entry.active, 0);
}

}  // namespace
