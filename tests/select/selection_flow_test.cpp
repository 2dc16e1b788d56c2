// The selection as the SELECTOR mode runs it, frame by frame after a coin-up: the steps it opens
// in order on a cabinet alone, on a twin cabinet and on a machine set up for linked play (the steps
// decide on the fixture's start press, the main driver on seat 0's accelerator, the entry once its
// greeting has played), what the first step leaves in the work, and the end.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cabinet/io.h"
#include "core/game_main.h"
#include "core/mode.h"
#include "core/testing.h"
#include "platform/board/jvs_input.h"
#include "race/race.h"
#include "select/sel_car.h"
#include "select/sel_common.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "tests/core/mode_flow_fixture.h"

namespace {

// Every step behaviour's Init records its step id, then runs.
std::vector<int32_t> opened;
EVFUNC_TBL saved_rows[kSelStepCount + 1];
// The steering state as the car step found it (the steps after it read the wheel themselves).
int32_t param_at_car = 0;
float asobi_at_car = 0.0f;
template <int Step>
void RecordingInit(void* work) {
  opened.push_back(Step);
  if (Step == SEL_CAR) {
    param_at_car = handle_param;
    asobi_at_car = handle_asobi_now;
  }
  saved_rows[Step + 1].init(work);
}
template <int... S>
void RecordSteps(std::integer_sequence<int, S...>) {
  ((saved_rows[S + 1] = SetEvFuncTableForTest(S + 1, EVFUNC_TBL{})), ...);
  ((SetEvFuncTableForTest(S + 1, EVFUNC_TBL{RecordingInit<S>, saved_rows[S + 1].ctrl, saved_rows[S + 1].disp,
                                             saved_rows[S + 1].shadow, saved_rows[S + 1].dest})),
   ...);
}
template <int... S>
void RestoreSteps(std::integer_sequence<int, S...>) {
  ((SetEvFuncTableForTest(S + 1, saved_rows[S + 1])), ...);
}

class SelectionFlow : public RaceFlow {
 protected:
  void TearDown() override {
    if (recording_) RestoreSteps(std::make_integer_sequence<int, kSelStepCount>());
    recording_ = false;
    px2_config.TotalMachine = 1;
    if (px2_config.CabinetType != 1) {
      px2_config.CabinetType = 1;
      CabinetCtrl_InitWork();
    }
    RaceFlow::TearDown();
  }
  // The steps opened from the coin-up until the selection asks for SELEXIT.
  std::vector<int32_t> WalkSelection() {
    opened.clear();
    RecordSteps(std::make_integer_sequence<int, kSelStepCount>());
    recording_ = true;
    CoinUp();
    RunUntil([] { return GetRequestMode() == MODE_SELEXIT; }, 2400);
    return opened;
  }
  bool recording_ = false;
};

struct Route {
  const char* what;
  int32_t machines, cabinet_type;
  std::vector<int32_t> steps;
};

class SelectionRoutes : public SelectionFlow, public testing::WithParamInterface<Route> {};

TEST_P(SelectionRoutes, TheStepsOpenInRouteOrderAndTheSelectionEndsFinished) {
  const Route& r = GetParam();
  BootToInfo();
  px2_config.TotalMachine = r.machines;
  px2_config.CabinetType = r.cabinet_type;
  CabinetCtrl_InitWork();
  // The versus requests and the steering state of an earlier selection.
  evwork_sel.no_handi_asked = evwork_sel.player_only_asked = 1;
  handle_param = -1;
  handle_asobi_now = 42.0f;
  sound::ClearRecords();
  const std::vector<int32_t> steps = WalkSelection();
  EXPECT_EQ(steps, r.steps);
  EXPECT_EQ(GetRequestMode(), MODE_SELEXIT);
  EXPECT_EQ(evwork_sel.step_id, SEL_FINISH);
  EXPECT_NE(evwork_sel.flags & kSelFinished, 0);
  EXPECT_TRUE(sound::MusicCalled("adxPlay 0 16 1"));
  // What the cursors showed at each step, stored by Finish: the first car, automatic, main mode on
  // course set 0, the first music entry (kind 2).
  EXPECT_EQ(GetSelCarKind(), 0);
  EXPECT_EQ(GetSelCarColor(), 1);
  EXPECT_EQ(GetSelMission(), 0);
  EXPECT_EQ(GetSelAbility(), -1);
  EXPECT_EQ(GetGameMode(), 1);
  EXPECT_EQ(GetGameVer(), 0u);
  EXPECT_EQ(GetSelBgmKind(), 2);
  EXPECT_EQ(GetSelSoundBalance(), 1);
  const bool alone = r.machines < 2;
  EXPECT_EQ(evwork_sel.no_handi_asked, alone ? 1 : 0);
  EXPECT_EQ(evwork_sel.player_only_asked, alone ? 1 : 0);
  // The steering state reaches the car step as it was unless the entry reset it or the driver
  // count read the wheel.
  const bool wheel_kept = alone && r.cabinet_type != 2;
  EXPECT_EQ(param_at_car, wheel_kept ? -1 : 0);
  EXPECT_EQ(asobi_at_car, wheel_kept ? 42.0f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cabinets, SelectionRoutes,
    testing::Values(Route{"alone", 1, 1, {0, 5, 6, 4, 8, 10}},
                    Route{"twin", 1, 2, {0, 15, 16, 5, 6, 4, 8, 10}},
                    Route{"linked", 2, 1, {0, 11, 5, 6, 4, 8, 10}}),
    [](const testing::TestParamInfo<Route>& i) { return std::string(i.param.what); });

TEST_F(SelectionFlow, StartResetsTheWorkForANewSelection) {
  BootToInfo();
  // The first step stays open: its Ctrl does not hand over.
  const EVFUNC_TBL start = SetEvFuncTableForTest(1, EVFUNC_TBL{Sel_Start_Init, nullptr, Sel_Start_Disp, nullptr,
                                                               Sel_Start_Dest});
  std::memset(&evwork_sel, 0x5A, sizeof evwork_sel);
  evwork_sel.flags = 0x3F;
  evwork_sel.step_list = nullptr;
  for (int32_t& h : sprani_idx_list) h = 0x1234;
  bgm_fade = {3, 4, 5};
  sel_arrow_flag = 0;
  SetSelCarKind(7);
  sound::ClearRecords();
  CoinUp();
  ASSERT_TRUE(RunUntilMode(MODE_SELECTOR, 400));
  SetSelCarKind(7);
  const bool open = RunUntil([] { return CheckEventOpen(EV_SEL) == 2; }, 400);
  SetEvFuncTableForTest(1, start);
  ASSERT_TRUE(open);
  const evwork_sel_t& w = evwork_sel;
  EXPECT_EQ(w.step_list, gm_ac_sel_tbl);
  EXPECT_EQ(w.step_id, 11);
  EXPECT_EQ(w.flags, 0x30) << "bits 0 to 3 cleared, the others kept";
  EXPECT_EQ(w.index, 0);
  EXPECT_EQ(w.timer, 0);
  EXPECT_EQ(w.post_wait, 0);
  EXPECT_EQ(w.start_frame, GetVsyncTimer());
  EXPECT_EQ(w.decide_anim[0], -1);
  EXPECT_EQ(w.decide_anim[1], 0x5A5A5A5A) << "only the first is reset";
  for (int8_t v : {w.car_rank, w.car, w.main_driver, w.driver_count, w.mission, w.bgm, w.game_mode, w.ability,
                   w.shortcut_choice, w.route_num})
    EXPECT_EQ(v, -1);
  EXPECT_EQ(std::vector<char>(w.name, w.name + 5), std::vector<char>(5, 0));
  EXPECT_EQ(w.colour, 1);
  EXPECT_EQ(w.sound_balance, 1);
  EXPECT_EQ(w.course_ver, 0x5A) << "set by the Entry set-up, not by Start";
  EXPECT_EQ(w.shortcut_allowed, 0x5A5A5A5A);
  for (int32_t h : sprani_idx_list) EXPECT_EQ(h, -1);
  EXPECT_EQ(bgm_fade.now, 16);
  EXPECT_EQ(bgm_fade.req, 16);
  EXPECT_EQ(bgm_fade.count, 0);
  EXPECT_EQ(sel_arrow_flag, 3);
  EXPECT_EQ(GetSelCarKind(), -1);
  EXPECT_TRUE(sound::MusicCalled("adxPlay 0 16 1"));
}

TEST_F(SelectionFlow, AnIndexPastTheListsFinishOpensNoStepAndEndsTheSelection) {
  HoldSelection();
  BootToInfo();
  CoinUp();
  ASSERT_TRUE(RunUntilMode(MODE_SELECTOR, 300));
  ASSERT_TRUE(RunUntil([] { return GetSelectorProgress() == 7; }, 300));
  static const int32_t kList[] = {6, 10, 5, 5, 5, 5};
  evwork_sel.step_list = kList;
  evwork_sel.index = 3;
  evwork_sel.flags |= kSelHandOver;
  testing::internal::CaptureStdout();
  Frame();
  const std::string out = testing::internal::GetCapturedStdout();
  evwork_sel.flags &= uint8_t(~kSelHandOver);
  EXPECT_NE(out.find("step -1 at index 3 is no selection step"), std::string::npos) << out;
  EXPECT_EQ(CheckEventOpen(EV_SEL), 0);
  EXPECT_TRUE(RunUntilMode(MODE_SELEXIT, 3));
}

}  // namespace

namespace {

// The car list as the SELECTOR mode runs it: the preview is queued only once the car stood 60
// frames, with the car under the cursor on show.
TEST_F(SelectionFlow, ThePreviewWaitsForTheDelayAndForTheCarUnderTheCursor) {
  choose_car_ = false;
  BootToInfo();
  CoinUp();
  ASSERT_TRUE(RunUntil([] { return evwork_sel.step_id == SEL_CAR && CheckEventOpen(EV_SEL) == 2 && sel_car_evt_init; },
                       600));
  int frames = 0;
  while (!sel_CarPreviewShown() && frames < 200) {
    EXPECT_NE(sel_car_disp_mode, 4) << "frame " << frames;
    Frame();
    ++frames;
  }
  EXPECT_GE(frames, 59) << "the delay of 60 frames from the car's opening";
  EXPECT_LE(frames, 61);
  ASSERT_TRUE(sel_CarPreviewShown());
  EXPECT_EQ(pre_car_model_kind, 0);
  EXPECT_EQ(sel_car_main_mode, 0);
}

}  // namespace

namespace {

// What a selection leaves for the race.
struct SelectionStore {
  int32_t kind, colour, mission, ability, balance, bgm, game_mode, ver;
  bool operator==(const SelectionStore& o) const {
    return kind == o.kind && colour == o.colour && mission == o.mission && ability == o.ability &&
           balance == o.balance && bgm == o.bgm && game_mode == o.game_mode && ver == o.ver;
  }
};
void PrintTo(const SelectionStore& s, std::ostream* os) {
  *os << "kind " << s.kind << " colour " << s.colour << " transmission " << s.mission << " assist " << s.ability
      << " balance " << s.balance << " music " << s.bgm << " mode " << s.game_mode << " set " << s.ver;
}
SelectionStore StoreNow() {
  return {GetSelCarKind(),  GetSelCarColor(), GetSelMission(), GetSelAbility(),
          GetSelSoundBalance(), GetSelBgmKind(), GetGameMode(),  int32_t(GetGameVer())};
}

class SelectionShortcut : public SelectionFlow {
 protected:
  // Switches of the switch word held (and the brake at full travel) from now on.
  void Hold(uint32_t switches, bool brake = false) {
    platform::InputFrame in;
    in.switches = switches;
    if (brake) {
      in.volume[10] = 255;
      in.channel_mask = 1u << 10;
    }
    simJvsInputApply(board_, in);
  }
  void Press(uint32_t switches) {
    Hold(switches);
    for (int i = 0; i < 3; ++i) Frame();
    Hold(0);
    for (int i = 0; i < 3; ++i) Frame();
  }
  bool RunUntilStep(int32_t step) {
    return RunUntil(
        [step] {
          return evwork_sel.step_id == step && CheckEventOpen(EV_SEL) == 2 && !first_sel &&
                 (step != SEL_CAR || sprani_idx_list[SEL_ANI_LIST] != -1);
        },
        1200);
  }
  // A coin-up and the car list, ready for input.
  void ToTheCarList() {
    CoinUp();  // the start button stays held until the list is up
    ASSERT_TRUE(RunUntilStep(SEL_CAR));
    Hold(0);
    for (int i = 0; i < 3; ++i) Frame();
  }
  // The steps after the transmission (game mode, assist, music) each take what their cursor
  // shows, up to the race start.
  bool StartThroughTheLaterSteps() {
    for (int i = 0; i < 8 && GetCurrentMode() != MODE_START; ++i) {
      const bool ready = RunUntil(
          [] {
            const bool later = evwork_sel.step_id == SEL_MODESEL || evwork_sel.step_id == SEL_ABILITYSEL ||
                               evwork_sel.step_id == SEL_BGM;
            return GetCurrentMode() == MODE_START ||
                   (later && CheckEventOpen(EV_SEL) == 2 && !first_sel && !(evwork_sel.flags & kSelDecided));
          },
          1200);
      if (!ready) return false;
      if (GetCurrentMode() != MODE_START) Press(SW_START);
    }
    return RunUntilMode(MODE_START, 1200);
  }
  // From the selection's end through a short race to the attract loop.
  void PlayToTheEnd() {
    ASSERT_TRUE(RunUntilMode(MODE_GAME, 1500));
    for (int i = 0; i < 100; ++i) Frame();
    SetGameOverState(2);
    ASSERT_TRUE(RunUntilMode(MODE_GAMEOVER, 1000));
    ASSERT_TRUE(RunUntilScreen(MODE_INFO, 3000));
  }
};

// Two games on one run of the program: the first chooses car kind 7 and manual; in the second the
// hidden command at the car list, a step left to the stored settings and the start button store
// the same selection again. A third leaves the offer alone: it chooses anew, lets go of what the
// pre-loading brought in, and the car list stands where it was.
TEST_F(SelectionShortcut, TheHiddenCommandTakesTheLastGamesSettingsOrLetsThePlayerChooseAnew) {
  choose_car_ = false;
  SampleTree();
  BootToInfo();

  ToTheCarList();
  evwork_sel.cursor = 2;  // kind 7
  selcur.pos = selcur.disp_pos = sel_CurRest(2);
  Press(SW_START);
  ASSERT_TRUE(RunUntilStep(SEL_MISSION));
  Press(SW_SHIFT_UP);
  Press(SW_START);
  ASSERT_TRUE(StartThroughTheLaterSteps());
  const SelectionStore first = StoreNow();
  EXPECT_EQ(first.kind, 7);
  EXPECT_EQ(first.mission, 1);
  PlayToTheEnd();

  ToTheCarList();
  Hold(SW_VIEW_CHANGE | SW_SHIFT_UP, true);
  ASSERT_TRUE(RunUntilStep(SEL_SHORTCUT));
  Hold(0);
  EXPECT_EQ(GetGameMode(), 1) << "the stored game pre-loads";
  Press(SW_SHIFT_DOWN);  // to "take the stored settings"
  Press(SW_START);
  ASSERT_TRUE(StartThroughTheLaterSteps());
  EXPECT_EQ(evwork_sel.shortcut_choice, 0);
  EXPECT_EQ(StoreNow(), first);
  PlayToTheEnd();

  ToTheCarList();
  const int8_t at = evwork_sel.cursor;
  const float shown = selcur.disp_pos;
  Hold(SW_VIEW_CHANGE | SW_SHIFT_UP, true);
  ASSERT_TRUE(RunUntil([] { return evwork_sel.step_id == SEL_SHORTCUT && CheckEventOpen(EV_SEL) == 2; }, 100));
  Hold(0);
  const std::vector<uint32_t> heaps = HeapUse();
  ASSERT_TRUE(RunUntil([] { return (evwork_sel.flags & kSelDecided) != 0; }, 700));
  EXPECT_EQ(evwork_sel.shortcut_choice, 1);
  EXPECT_EQ(HeapUse(), heaps) << "what the pre-loading brought in is let go";
  EXPECT_EQ(GetGameFileLoadLists().model_count, 0);
  EXPECT_EQ(GetGameMode(), -1);
  EXPECT_EQ(GetSelCarKind(), -1);
  ASSERT_TRUE(RunUntil([] { return evwork_sel.step_id == SEL_CAR && CheckEventOpen(EV_SEL) == 2; }, 200));
  EXPECT_EQ(evwork_sel.cursor, at);
  EXPECT_EQ(selcur.disp_pos, shown);
  EXPECT_EQ(evwork_sel.shortcut_allowed, 0);
}

}  // namespace
