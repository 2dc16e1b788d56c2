// Menu, selector, race start and play modes over a boot tree, a frame at a time: a coin-up that
// runs into a race, the selection's step hand-over and pre-load, a cancelled link entry, a reset
// selection, the loaded lists and the race's end states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cabinet/bookkeeping.h"
#include "cabinet/io.h"
#include "car/car_work.h"
#include "car/coli.h"
#include "link/link.h"
#include "render/dx_fog.h"
#include "render/dx_light.h"
#include "select/select.h"
#include "course/course.h"
#include "testsupport/boot_tree.h"
#include "testsupport/course_table_writer.h"
#include "testsupport/gzip_writer.h"
#include "testsupport/link_race.h"
#include "testsupport/short_course.h"
#include "tests/core/mode_flow_fixture.h"

namespace {

bool RouteStopIs(int32_t type, int32_t stage, float rate) {
  int32_t t = 0, g = 0;
  float r = 0.0f;
  GetRouteStopData(&t, &g, &r);
  return t == type && g == stage && r == rate;
}

class CoinToRace : public RaceFlow, public testing::WithParamInterface<int32_t> {};

TEST_P(CoinToRace, ACoinUpChoosesLoadsStartsAndRunsTheRace) {
  const int32_t cabinets = GetParam();
  BootToInfo();
  set_route_data(0, 2, 0.5f);  // the last game's stop
  testsupport::SetLinkedEntrantsForTest(cabinets);
  CoinUp();
  ASSERT_TRUE(RunUntilMode(MODE_START, 1200));
  EXPECT_EQ(ModesFrom(MODE_ADVEXIT), (std::vector<MainMode>{MODE_ADVEXIT, MODE_MENU, MODE_SELECTOR,
                                                           MODE_SELEXIT, MODE_START}));
  EXPECT_TRUE(RouteStopIs(-1, -1, -1.0f)) << "a new game drives the whole route";
  // The common choice of the first step; two entrants race each other.
  const bool versus = cabinets > 1;
  EXPECT_EQ(GetSelCarKind(), 0);
  EXPECT_EQ(GetSelCarColor(), 1);
  EXPECT_EQ(GetGameMode(), versus ? 3 : 1);
  int start_frames = 0, countdown = 0, held = 0;
  while (GetCurrentMode() == MODE_START && start_frames < 1000) {
    // Linked, START waits at the race start until the other cabinet shows it has got there too.
    if (cabinets > 1 && GetGameStartProgress() == 53 && ++held == 30) {
      EXPECT_EQ(testsupport::CurrentLinkRace()->Sent().sync_state, 2);
      testsupport::CurrentLinkRace()->Block(1).sync_state = 2;
    }
    Frame();
    ++start_frames;
    if (GetCurrentMode() == MODE_START && GetGameStartProgress() == 58) ++countdown;
  }
  ASSERT_EQ(GetCurrentMode(), MODE_GAME);
  if (cabinets > 1) {
    EXPECT_EQ(held, 30);
  }
  EXPECT_GE(start_frames, 180 + 120);
  EXPECT_EQ(countdown, versus ? 180 : 120);
  EXPECT_EQ(GetStartUpTimer(), 178);  // 180 when GAME was asked for, less that frame and GAME's first

  // A main-mode race asked for exactly these (40: the first car's meters).
  const GameFileLoadLists& l = GetGameFileLoadLists();
  EXPECT_EQ(l.overflow, 0);
  // The sprite sets follow the game mode when the pre-load asks for them. Linked, the last step
  // makes the game versus, which the pre-load may or may not have seen by then: the entry step
  // that decides it first is a placeholder here.
  const std::vector<int32_t> main_sprites = {43, 40, 68}, versus_sprites = {43, 45, 74, 40, 68};
  for (const std::vector<int32_t>& got : {std::vector<int32_t>(l.sprite, l.sprite + l.sprite_count),
                                          std::vector<int32_t>(l.sprani, l.sprani + l.sprani_count)}) {
    if (versus) {
      EXPECT_TRUE(got == main_sprites || got == versus_sprites) << testing::PrintToString(got);
    } else {
      EXPECT_EQ(got, main_sprites);
    }
  }
  EXPECT_EQ(std::vector<int32_t>(l.model, l.model + l.model_count),
            (std::vector<int32_t>{1, 324, 186, 87, 190, 197, 187, 188, 200, 201, 14, 299}));
  EXPECT_EQ(std::vector<int32_t>(l.motion, l.motion + l.motion_count),
            (std::vector<int32_t>{6, 32, 35, 36, 37, 38, 39, 34, 33}));

  // The race's tasks: the heroine outside time attack, no race voices outside versus.
  for (EventID slot : std::vector<EventID>{EV_OBSERVER, EV_CAMERA, EV_AREA, EV_SKY, EV_PART_EFC, EV_NAVI_PUB, EV_GAD_PUB,
                       EV_SOUND, EV_SCN_EFC, EV_ROB01, 363, 364, EV_GAMEPLAYTIME})
    EXPECT_NE(CheckEventOpen(slot), 0) << "slot " << slot;
  EXPECT_EQ(CheckEventOpen(EV_VOICE_FIGHT) != 0, versus);
  EXPECT_EQ(GetPettyAutoSceneList(), cabinets == 1 ? 11 : 10);
  const int32_t played = Get_GamePlayTime();
  Frame();
  EXPECT_EQ(Get_GamePlayTime(), played + 1);

  FreeMemShortCut();
  EXPECT_EQ(GetGameFileLoadLists().model_count + GetGameFileLoadLists().sprite_count +
                GetGameFileLoadLists().sprani_count + GetGameFileLoadLists().motion_count,
            0);
}

INSTANTIATE_TEST_SUITE_P(Cabinets, CoinToRace, testing::Values(1, 2));

// The area task starts with the branch machine idle, which lets cars onto the branch road: the
// race start brings the first stage's branch road in with its stage road.
TEST_F(RaceFlow, TheRaceStartLoadsTheFirstStagesRoadAndItsBranchRoad) {
  BootToInfo();
  data_.Write("media/csc_data_cvt.bin", testsupport::CourseTableBytes(testsupport::ShortCourseTable()));
  for (const std::string& name : testsupport::SampleRaceFiles())
    data_.Write("data/" + name, testsupport::SampleRaceFile(name));
  MakeStageTable(0);
  CoinUp();
  ASSERT_TRUE(RunUntilMode(MODE_GAME, 1200));
  for (LoadColiType slot : {0, 1}) {
    EXPECT_EQ(GetCollisionLoadState(slot), 3) << "slot " << slot;
    EXPECT_NE(GetPolfm(slot, 0), nullptr) << "slot " << slot;
  }
  FreeMemShortCut();
  for (LoadColiType slot : {0, 1}) EXPECT_EQ(GetPolfm(slot, 0), nullptr) << "slot " << slot;
}

TEST_F(RaceFlow, TheRefereesEndStatesLeadToTheirModes) {
  BootToInfo();
  CoinUp();
  ASSERT_TRUE(RunUntilMode(MODE_GAME, 1200));
  const struct {
    OverState state;
    MainMode next;
  } cases[] = {{1, MODE_GOAL}, {2, MODE_TIMEUP}, {3, MODE_GOAL}, {4, MODE_RESULT}, {5, MODE_LINK_TIMEUP}};
  for (const auto& c : cases) {
    SetGameOverState(0);
    RequestMode(MODE_GAME);
    Frame();
    ASSERT_EQ(GetCurrentMode(), MODE_GAME);
    SetGameOverState(c.state);
    Frame();
    Frame();
    EXPECT_EQ(GetCurrentMode(), c.next) << "state " << c.state;
  }
  SetGameOverState(0);
}

TEST_F(RaceFlow, MenuFromAnyOtherModeGoesBackToAdvertise) {
  BootToInfo();
  set_route_data(0, 2, 0.5f);
  RequestMode(MODE_MENU);
  Frame();
  Frame();
  EXPECT_EQ(GetCurrentMode(), MODE_ADVERTISE);
  EXPECT_TRUE(RouteStopIs(0, 2, 0.5f)) << "no new game: the stop data stays";
}

// The selection's steps, walked by the test as each step would hand over.
class StepWalk : public RaceFlow, public testing::WithParamInterface<int32_t> {};

TEST_P(StepWalk, EachHandOverOpensTheListedStepAndPreLoadStartsOnlyInOperationModeZero) {
  const int32_t operation = GetParam();
  HoldSelection();
  BootToInfo();
  CoinUp();
  ASSERT_TRUE(RunUntil([] { return GetSelectorProgress() == 7; }, 300));
  px2_config.OperationType = operation;  // read at each hand-over
  static const int32_t kList[] = {5, 6, 8, 14, 10};
  evwork_sel.step_list = kList;
  for (int8_t i = 0; i < 4; ++i) {
    evwork_sel.index = i;
    evwork_sel.flags |= 0x04;
    Frame();
    evwork_sel.flags &= uint8_t(~0x04);
    EXPECT_EQ(evwork_sel.step_id, kList[i]);
    Frame();
    const bool preloading = operation == 0 && i >= 1;  // from step 6 on
    EXPECT_EQ(GetGameFileLoadProgress() != 4, preloading) << "step " << kList[i];
  }
  EXPECT_EQ(GetCurrentMode(), MODE_SELECTOR);
  // The selection is complete: on to the race.
  evwork_sel.flags |= 0x08;
  ASSERT_TRUE(RunUntilMode(MODE_START, 4));
  px2_config.OperationType = 0;
}

INSTANTIATE_TEST_SUITE_P(OperationModes, StepWalk, testing::Values(0, 1));

TEST_F(RaceFlow, AStepNumberOutsideTheTableEndsTheSelectionWithAMessage) {
  HoldSelection();
  BootToInfo();
  CoinUp();
  ASSERT_TRUE(RunUntil([] { return GetSelectorProgress() == 7; }, 300));
  static const int32_t kList[] = {40, 10};
  evwork_sel.step_list = kList;
  evwork_sel.index = 0;
  evwork_sel.flags |= 0x04;
  testing::internal::CaptureStdout();
  Frame();
  const std::string out = testing::internal::GetCapturedStdout();
  evwork_sel.flags &= uint8_t(~0x04);
  EXPECT_NE(out.find("step 40 at index 0 is no selection step"), std::string::npos) << out;
  EXPECT_TRUE(RunUntilMode(MODE_SELEXIT, 3));
}

TEST_F(RaceFlow, ACancelledLinkEntryLeadsToInfoAndSaysSo) {
  HoldSelection();
  BootToInfo();
  CoinUp();
  ASSERT_TRUE(RunUntil([] { return GetSelectorProgress() == 7; }, 300));
  // A linked cabinet whose entry was cancelled and ended.
  testsupport::LinkRaceScript race(2, 0, {0});
  race.state().up = 1;
  race.matching().completed = 0;
  race.matching().cancel_end = 1;
  testing::internal::CaptureStdout();
  const bool info = RunUntilMode(MODE_INFO, 5);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(info);
  EXPECT_EQ(Count(out, "#&# Selector_Dest load"), 1u) << out;
}

TEST_F(RaceFlow, AResetSelectionFreesEverythingAndReturnsToTheAttractLoop) {
  HoldSelection();
  BootToInfo();
  CoinUp();
  ASSERT_TRUE(RunUntil([] { return GetSelectorProgress() == 7; }, 300));
  static const int32_t kList[] = {6, 10};
  evwork_sel.step_list = kList;
  evwork_sel.index = 0;
  evwork_sel.flags |= 0x04;
  Frame();
  evwork_sel.flags &= uint8_t(~0x04);
  for (int i = 0; i < 30; ++i) Frame();  // pre-load under way
  SetReqPadReset(1);
  ASSERT_TRUE(RunUntilMode(MODE_RATING, 5));  // country 1
  EXPECT_EQ(ModesFrom(MODE_SELRESET),
            (std::vector<MainMode>{MODE_SELRESET, MODE_SELEXIT, MODE_RATING}));
  EXPECT_EQ(GetGameMode(), 1);
  EXPECT_EQ(GetSelCarKind(), -1);
  ASSERT_TRUE(RunUntilScreen(MODE_INFO, 3000));
  EXPECT_EQ(HeapUse(), attract_heaps_);
}

TEST(SelectionStore, ClearingKeepsTheColour) {
  SetSelCarKind(3);
  SetSelCarColor(5);
  SetSelMission(1);
  SetSelAbility(1);
  SetSelSoundBalance(2);
  SetSelBgmKind(2);
  ClrSelKind();
  EXPECT_EQ(GetSelCarKind(), -1);
  EXPECT_EQ(GetSelCarColor(), 5);
  EXPECT_EQ(GetSelMission(), -1);
  EXPECT_EQ(GetSelAbility(), -1);
  EXPECT_EQ(GetSelSoundBalance(), -1);
  EXPECT_EQ(GetSelBgmKind(), -1);
  EXPECT_EQ(SelExecFuncTable[0], 1);
  EXPECT_EQ(SelExecFuncTable[17], 18);
}

}  // namespace

namespace {

// The give-up menu opens only for a lone cabinet's stopped car away from the start with both
// switches and the brake held; choosing give-up ends the race by time.
TEST_F(RaceFlow, GiveUpOpensInOneCaseOnlyAndChoosingItEndsTheRaceByTime) {
  BootToInfo();
  CoinUp();
  ASSERT_TRUE(RunUntilMode(MODE_GAME, 1200));
  board_->sw[0][0] = 0;
  auto* car = static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01));
  ASSERT_NE(car, nullptr);
  // The cases set the car's speed and place themselves: its own frame must not drive it meanwhile.
  ChangeCtrlFunc(EV_CAR01, [](void*) {});
  struct Case {
    const char* what;
    int32_t cabinets, kmh, stage, cslen;
    bool sw_a, sw_b, brake, opens;
  };
  const Case cases[] = {
      {"linked race", 2, 0, 1, 50, true, true, true, false},
      {"11 km/h", 1, 11, 1, 50, true, true, true, false},
      {"at the start", 1, 0, 0, 10, true, true, true, false},
      {"first switch missing", 1, 0, 1, 50, false, true, true, false},
      {"second switch missing", 1, 0, 1, 50, true, false, true, false},
      {"brake missing", 1, 0, 1, 50, true, true, false, false},
      {"stopped away from the start", 1, 10, 0, 11, true, true, true, true},
  };
  for (const Case& c : cases) {
    // Inputs reach the switch word two frames late: the car moves while they settle.
    car->kmh = 100;
    board_->sw[0][0] = c.sw_a ? 0x10 : 0;  // 0x8000
    board_->sw[1][0] = c.sw_b ? 0x20 : 0;  // 0x8000000
    board_->analog[2] = uint16_t((c.brake ? 250 : 0) << 8);
    for (int i = 0; i < 3; ++i) Frame();
    testsupport::SetLinkedEntrantsForTest(c.cabinets);
    car->kmh = c.kmh;
    car->place.stage = uint32_t(c.stage);
    car->place.road = 0;
    car->place.cslen = int16_t(c.cslen);
    for (int i = 0; i < 2; ++i) Frame();
    if (c.brake) {
      ASSERT_GT(GetVolume(10), 40);
    }
    EXPECT_EQ(GetCurrentMode() == MODE_GIVEUP, c.opens) << c.what;
  }
  ASSERT_EQ(GetCurrentMode(), MODE_GIVEUP);
  board_->sw[0][0] = board_->sw[1][0] = 0;
  board_->analog[2] = 0;
  board_->sw[1][0] = 0x10;  // 0x4000000: give up
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_EQ(GetGiveUpFlag(), 1);
  board_->sw[1][0] = 0;
  ASSERT_TRUE(RunUntilMode(MODE_GAME, 600));
  EXPECT_EQ(GetGameTimer(), -100);
  // Once a race: the same inputs do not open it again.
  board_->sw[0][0] = 0x10;
  board_->sw[1][0] = 0x20;
  board_->analog[2] = 250 << 8;
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(GetCurrentMode(), MODE_GAME);
  board_->sw[0][0] = board_->sw[1][0] = 0;
  board_->analog[2] = 0;
}

}  // namespace

namespace {

struct ModeCase {
  const char* name;
  game_mode_t game_mode;
  std::vector<int32_t> sprites, models, motions;
  int countdown;
  bool heroine, voices;
};

class RaceByMode : public RaceFlow, public testing::WithParamInterface<ModeCase> {};

// Time attack skips the rivals' and the heroine's files; versus adds its sprite sets, its voice
// task and a longer countdown. 40: the first car's meters.
TEST_P(RaceByMode, LoadsExactlyItsFilesAndCountsItsStartDown) {
  const ModeCase& c = GetParam();
  HoldSelection();
  BootToInfo();
  CoinUp();
  ChooseRace(c.game_mode, 0);
  ASSERT_TRUE(RunUntilMode(MODE_START, 4));
  int countdown = 0;
  for (int i = 0; i < 1000 && GetCurrentMode() == MODE_START; ++i) {
    Frame();
    if (GetCurrentMode() == MODE_START && GetGameStartProgress() == 58) ++countdown;
  }
  ASSERT_EQ(GetCurrentMode(), MODE_GAME);
  EXPECT_EQ(countdown, c.countdown);
  const GameFileLoadLists& l = GetGameFileLoadLists();
  EXPECT_EQ(std::vector<int32_t>(l.sprite, l.sprite + l.sprite_count), c.sprites);
  EXPECT_EQ(std::vector<int32_t>(l.sprani, l.sprani + l.sprani_count), c.sprites);
  EXPECT_EQ(std::vector<int32_t>(l.model, l.model + l.model_count), c.models);
  EXPECT_EQ(std::vector<int32_t>(l.motion, l.motion + l.motion_count), c.motions);
  EXPECT_EQ(CheckEventOpen(363) != 0, c.heroine);
  EXPECT_EQ(CheckEventOpen(EV_VOICE_FIGHT) != 0, c.voices);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RaceByMode,
    testing::Values(ModeCase{"TimeAttack", 0, {43, 40, 68}, {1, 324, 186, 87, 190, 197, 187, 299},
                             {6, 32, 33}, 120, false, false},
                    ModeCase{"Versus", 3, {43, 45, 74, 40, 68},
                             {1, 324, 186, 87, 190, 197, 187, 188, 200, 201, 14, 299},
                             {6, 32, 35, 36, 37, 38, 39, 34, 33}, 180, true, true}),
    [](const testing::TestParamInfo<ModeCase>& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// The race start on the sample tree, whose first course's race files are there to be broken.
class RaceFiles : public RaceFlow {
 protected:
  // From a coin-up to GAME, with what was printed on the way.
  std::string CoinUpToGame() {
    CoinUp();
    EXPECT_TRUE(RunUntilMode(MODE_START, 1200));
    testing::internal::CaptureStdout();
    const bool game = RunUntilMode(MODE_GAME, 1000);
    for (int i = 0; i < 30; ++i) Frame();  // the race runs on what did load
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(game) << out;
    EXPECT_EQ(GetCurrentMode(), MODE_GAME) << out;
    return out;
  }
};

// Lines of `out` that begin with `prefix`.
std::vector<std::string> LinesOf(const std::string& out, const std::string& prefix) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < out.size();) {
    const size_t end = std::min(out.find('\n', at), out.size());
    if (out.compare(at, prefix.size(), prefix) == 0) lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

struct BrokenRaceFiles {
  const char* name;
  const char* missing;  // below "data/"
  const char* corrupt;
  std::vector<uint8_t> corrupt_bytes;
  std::vector<std::string> collision_lines, scene_lines;  // what each loader says, in full
  bool fog_loaded;
};

class RaceFileFaults : public RaceFiles, public testing::WithParamInterface<BrokenRaceFiles> {};

// Each bad file is named once by its loader; the others load, and the race starts without it.
TEST_P(RaceFileFaults, EachIsNamedOnceAndTheRaceStartsAnyway) {
  const BrokenRaceFiles& c = GetParam();
  SampleTree();
  ASSERT_EQ(std::remove(data_.File(std::string("data/") + c.missing).c_str()), 0);
  data_.Write(std::string("data/") + c.corrupt, c.corrupt_bytes);
  BootToInfo();
  const std::string out = CoinUpToGame();
  EXPECT_EQ(LinesOf(out, "collision: "), c.collision_lines) << out;
  EXPECT_EQ(LinesOf(out, "scene environment: "), c.scene_lines) << out;
  EXPECT_EQ(GetMaxPnum(0), 0);  // both trees break the collision set
  EXPECT_EQ(*GetScnFogTblAdr(0) != nullptr, c.fog_loaded);
  EXPECT_NE(*GetScnSunTblAdr(0), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, RaceFileFaults,
    testing::Values(
        BrokenRaceFiles{"CollisionMissingFogCorrupt", "coli_cs_palm_bin.gz", "scn_env_fog_palm_bin.gz",
                        testsupport::SizedGzip(std::vector<uint8_t>(8, 0xFF)),
                        {"collision: \"data/coli_cs_palm_bin.gz\" cannot be read"},
                        {"scene environment: fog table \"data/scn_env_fog_palm_bin.gz\" has no list offsets"},
                        false},
        BrokenRaceFiles{"LightMissingCollisionCorrupt", "maya_spl_palm_bin.gz", "coli_cs_palm_bin.gz",
                        testsupport::SizedGzip(std::vector<uint8_t>(64, 0x7F)),
                        {"collision: \"data/coli_cs_palm_bin.gz\" is broken"},
                        {"scene environment: point-light table \"data/maya_spl_palm_bin.gz\" cannot be read"},
                        true}),
    [](const testing::TestParamInfo<BrokenRaceFiles>& p) { return std::string(p.param.name); });

TEST_F(RaceFiles, TheWholeFirstCourseLoadsWithoutAWord) {
  SampleTree();
  BootToInfo();
  const std::string out = CoinUpToGame();
  EXPECT_TRUE(LinesOf(out, "collision: ").empty()) << out;
  EXPECT_TRUE(LinesOf(out, "scene environment: ").empty()) << out;
  EXPECT_TRUE(LinesOf(out, "FileLoad: ").empty()) << out;
  EXPECT_GT(GetMaxPnum(0), 0);
}

// Plates of linked cabinets: an entry with any value outside what can be drawn is left out, and
// never more than four plates, whatever the entry count says.
TEST_F(RaceFiles, PlatesLeaveOutEntriesWithValuesOutOfRange) {
  SampleTree();
  BootToInfo();
  testsupport::SetLinkedEntrantsForTest(9);
  CoinUp();
  ASSERT_TRUE(RunUntil([] { return GetCurrentMode() == MODE_START && GetGameStartProgress() == 4; }, 1500));
  // Each entry as the link reports it: car kind, colour, mission, rank; and its node.
  struct LinkEntry {
    int32_t kind, colour, mission, rank;
  };
  static LinkEntry e[4];
  static int32_t node[4];
  for (int i = 0; i < 4; ++i) {
    e[i] = {i, i + 1, i & 1, 3 - i};
    node[i] = i;
  }
  auto drawn = [] {  // sprites queued by one call
    LinkState& l = testsupport::CurrentLinkRace()->state();
    for (int i = 0; i < 4; ++i) {
      l.m.sel[i][0] = uint8_t(e[i].colour);
      l.m.sel[i][1] = uint8_t(e[i].kind);
      l.m.sel[i][3] = uint8_t(e[i].mission);
      l.m.rank[i] = uint8_t(e[i].rank);
      l.entrant_node[i] = uint8_t(node[i]);
    }
    reset_sprite_buffer();
    Start_disp();
    reset_sprite_buffer();
    return spriteGetEntry();
  };
  const int32_t all = drawn();
  // An empty entry (mission -1) draws nothing: with all four empty nothing is drawn, so the
  // entries past the fourth, which answer valid values, are never read.
  LinkEntry kept[4];
  std::copy(e, e + 4, kept);
  for (int i = 0; i < 4; ++i) e[i].mission = -1;
  EXPECT_EQ(drawn(), 0);
  std::copy(kept, kept + 4, e);
  e[2].mission = -1;
  const int32_t plate = all - drawn();  // what entry 2 adds
  e[2] = kept[2];
  ASSERT_GT(plate, 0) << all;

  struct Bad {
    const char* what;
    void (*set)(LinkEntry*);
    int32_t node = 0;  // of entry 2; 0 keeps it
  };
  const Bad cases[] = {
      {"rank -1", [](LinkEntry* x) { x->rank = -1; }},
      {"rank 4", [](LinkEntry* x) { x->rank = 4; }},
      {"node -1", [](LinkEntry*) {}, -1},
      {"node 4", [](LinkEntry*) {}, 4},
      {"car kind -1", [](LinkEntry* x) { x->kind = -1; }},
      {"car kind 10", [](LinkEntry* x) { x->kind = 10; }},
      {"colour 0", [](LinkEntry* x) { x->colour = 0; }},
      {"colour 9", [](LinkEntry* x) { x->colour = 9; }},
      {"mission 2", [](LinkEntry* x) { x->mission = 2; }},
      {"rank 0x7fffffff", [](LinkEntry* x) { x->rank = 0x7fffffff; }},
  };
  for (const Bad& b : cases) {
    const LinkEntry keep = e[2];
    b.set(&e[2]);
    if (b.node) node[2] = b.node;
    EXPECT_EQ(drawn(), all - plate) << b.what;
    e[2] = keep;
    node[2] = 2;
  }
  // The special liveries (colour 8 on car kinds 7 and 0) are drawn like any other plate.
  e[1].kind = 7;
  e[1].colour = 8;
  EXPECT_EQ(drawn(), all) << "colour 8";
}

}  // namespace
