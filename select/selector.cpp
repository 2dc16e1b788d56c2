// The selection's spine: the step lists, the hand-over from step to step, the set-up of the next
// step, the time limit, and the first and last steps. The last step writes everything the race
// reads back: the selection store, the game mode and the last game's record.
//
// Sections:
//   1. the work, the lists, hand-over and time limit
//   2. set-up of the next step
//   3. Start
//   4. Finish
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cabinet/bookkeeping.h"
#include "core/game_main.h"
#include "core/mode.h"
#include "link/link.h"
#include "race/race.h"
#include "render/sysD3DDevice8.h"
#include "select/sel_common.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "traffic/traffic.h"

// ---------------------------------------------------------------------------------------------
// 1. The work, the lists, hand-over and time limit
// ---------------------------------------------------------------------------------------------

evwork_sel_t evwork_sel;

// Entries are step numbers in playing order, and work->index is a position in this table, not a
// step number. SEL_FINISH has to stand within the first kListMax entries, or sel_ListLength gives
// 0 and callModePreInit refuses every index.
const int32_t gm_ac_sel_tbl[12] = {11, 15, 16, 17, 14, 5, 6, 4, 2, 8, 9, 10};
const int32_t gm_net_fight_tbl[10] = {11, 15, 16, 17, 13, 5, 6, 8, 9, 10};

namespace {

constexpr int32_t kListMax = 32;  // no list is longer; a list without Finish within it has none

}  // namespace

// The count includes Finish itself, so Finish at position 11 gives 12. A null list gives 0, which
// makes every index invalid for the callers.
int32_t sel_ListLength(const int32_t* step_list) {
  if (!step_list) return 0;
  for (int32_t i = 0; i < kListMax; ++i)
    if (step_list[i] == SEL_FINISH) return i + 1;
  return 0;
}

// Jumps to a named step instead of the next one. The scan starts at the front, so the first match
// wins even when it lies before the current index; without a match neither the index nor the
// hand-over flag changes.
void sel_HandOverSearch(evwork_sel_t* work, int32_t step) {
  if (!work) return;
  const int32_t n = sel_ListLength(work->step_list);
  for (int32_t i = 0; i < n; ++i) {
    if (work->step_list[i] == step) {
      work->flags |= kSelHandOver;
      work->index = int8_t(i);
      break;
    }
    if (work->step_list[i] == SEL_FINISH) break;
  }
  callModePreInit(work->step_list, work->index);
}

void sel_HandOverNext(evwork_sel_t* work) {
  if (!work) return;
  // The index moves before the set-up because callModePreInit prepares the step the index names.
  // Past the end of the list it only prints a message, with the index and flag already changed.
  work->index = int8_t(work->index + 1);
  work->flags |= kSelHandOver;
  callModePreInit(work->step_list, work->index);
}

void sel_TimeLimit(evwork_sel_t* work) {
  if (!work || (work->flags & (kSelTimeOut | kSelDecided))) return;
  // Zero is tested before counting down, so a timer of 2 goes to 1, then 0, and times out on the
  // third call. Once a time-out or a decision is flagged, the timer stands still.
  if (work->timer <= 0) work->flags |= kSelTimeOut;
  else --work->timer;
}

// ---------------------------------------------------------------------------------------------
// 2. Set-up of the next step
// ---------------------------------------------------------------------------------------------

namespace {

// Packs the set into the upper 16 bits and the number into the lower: Ani(46, 25) is 46 * 65536 +
// 25 = 3014681. n has to stay below 65536 or it would spill into the set.
constexpr uint32_t Ani(uint32_t set, uint32_t n) { return set * 65536u + n; }

void StepEntered() {
  SetSndQueue(kSelEntrySound);
  first_sel = 1;
}

// The car list's animation: in a versus race the one of this cabinet's node.
uint32_t CarListAnimation() {
  if (GetGameMode() != 3) return Ani(46, 25);
  const int32_t node = CommRace_GetNodeID(CommRace_GetPlayerCarID());
  return node >= 0 && node < 4 ? vs_auth_table[node] : Ani(46, 25);
}

void SetUpAbility(evwork_sel_t* work) {
  // Only game mode 0 has an assist to choose. Other modes jump on to the music step, and the
  // search re-enters callModePreInit, so the music set-up is already complete on return.
  if (work->game_mode != 0) {
    sel_HandOverSearch(work, SEL_BGM);
    return;
  }
  // work->car indexes the ability tables, so it is checked first. -1 marks that there is no
  // record; the title is then left out but the step is still entered.
  if (work->car < 0 || work->car >= kSelCars) {
    std::printf("callModePreInit: car %d is no menu entry; no ability record\n", work->car);
    car_ability = -1;
  } else {
    // The speedometer setting picks the table, and the record found there doubles as the section
    // row of the title.
    car_ability = asgGetSpeedoMeter() ? car_abili_disp_mph[work->car] : car_abili_disp[work->car];
    sel_PlaySection(SEL_ANI_ABILITY_TITLE, car_ability, 12, SPRANI_ONCE);
  }
  StepEntered();
}

void SetUpCar() {
  first_sel = 1;
  sel_car_evt_init = 0;
  sel_car_col_chg = 0;
  sel_PlaySectionAs(SEL_ANI_LIST, CarListAnimation(), 36, 7, SPRANI_ONCE);
  sel_PlaySection(SEL_ANI_FRAME, 36, 3, SPRANI_ONCE);
  col_chk_bk = 12;
  sel_RestartGuide(0);
  // Starts a new delay on each entry to the car step, together with the cleared event and
  // colour-change marks above.
  dispSelCarDelay = 60;
}

void SetUpBgm() {
  sel_PlaySectionAs(SEL_ANI_LIST, Ani(46, 40), 357, 7, SPRANI_ONCE);
  sel_PlaySection(SEL_ANI_FRAME, 357, 4, SPRANI_ONCE);
  col_chk_bk = 12;
  sel_RestartGuide(1);
  first_sel = 1;
  std::memset(store_bgm, 0, sizeof store_bgm);
  std::memset(store_vol, 0, sizeof store_vol);
  // Has to follow the memset, which would otherwise wipe these two marks again.
  store_vol[0] = store_vol[1] = 1;
  // Drops any stored music on entry; StoreBgm writes the final choice at Finish.
  SetSelBgmKind(-1);
  last_player_chk = 1;
}

void SetUpContinental() {
  continuous_mode = asgGetContinuousMode();
  // Settings 1 and 2 share type 1 and any other value gives type 0. The type is also the row of
  // stage_sel_type, so it is set before the title is played.
  continental_auth_type = continuous_mode == 1 || continuous_mode == 2 ? 1 : 0;
  sel_PlaySection(SEL_ANI_COURSE_TITLE, stage_sel_type[continental_auth_type][0], 5, SPRANI_ONCE);
  disp_support_2d_switch = 0;
  first_sel = 1;
}

void SetUpConfirm(const evwork_sel_t* work) {
  int32_t row;
  // The operation type picks the pair of rows and driver_count the row within it. Only 0 gives 188
  // or 170; any other value, including the -1 stored by Start, gives 191 or 179.
  if (asgGetOperationType() == 1) row = work->driver_count ? 191 : 188;
  else row = work->driver_count ? 179 : 170;
  sel_PlaySection(SEL_ANI_CONFIRM_TITLE, row, 4, SPRANI_ONCE);
  StepEntered();
}

}  // namespace

// Prepares the animations and shared state of the step about to open, as part of the hand-over.
// The list comes from the caller, but the state changed is always the global evwork_sel.
void callModePreInit(const int32_t* step_list, int32_t index) {
  evwork_sel_t* work = &evwork_sel;
  // A null list or one without Finish has length 0, so this test refuses those as well.
  if (index < 0 || index >= sel_ListLength(step_list)) {
    std::printf("callModePreInit: index %d is outside the step list; nothing is set up\n", index);
    return;
  }
  switch (step_list[index]) {
    case SEL_ROUTESEL:  // never shown: on to the next step
      // Raises the index and calls back into this function for the following step. The recursion
      // ends because the index grows each time and the range test stops it at the end of the list.
      sel_HandOverNext(work);
      break;
    case SEL_ABILITYSEL:
      SetUpAbility(work);
      break;
    case SEL_MODESEL:
      pre_ModeSel_Init(work);
      break;
    case SEL_CAR:
      SetUpCar();
      break;
    case SEL_MISSION:
      sel_PlaySection(SEL_ANI_MISSION_TITLE, 111, 8, SPRANI_ONCE);
      // SetUpCar restarts this guide for the car step. With versus car select off the cars are
      // fixed by the link, so the guide is restarted here.
      if (GetGameMode() == 3 && asgGetVsCarSelect() == 0) sel_RestartGuide(0);
      StepEntered();
      break;
    case SEL_BGM:
      SetUpBgm();
      break;
    case SEL_VOL:
      sel_PlaySection(SEL_ANI_VOL_TITLE, 441, 9, SPRANI_ONCE);
      sel_RestartGuide(0);
      break;
    case SEL_ENTRY:
      pre_Entry_Init(work);
      break;
    case SEL_VSGAMEMODE:
      sel_PlaySection(SEL_ANI_VS_TITLE, 240, 5, SPRANI_ONCE);
      // The old loop goes first, since the next line overwrites the slot that holds its handle.
      sel_DeleteHandle(SEL_ANI_VS_BACKDROP);
      sprani_idx_list[SEL_ANI_VS_BACKDROP] = int32_t(sprani_add_list_LOOP(Ani(46, 70), 3, 481, 719));
      first_sel = 1;
      break;
    case SEL_CONTINENTAL:
      SetUpContinental();
      break;
    case SEL_SHORTCUT:
      // Reads the last finished game's record, not the current work. Finish keeps an ability there
      // only for game mode 0, so row 1 needs such a game with an assist chosen.
      sel_PlaySection(SEL_ANI_SHORTCUT_TITLE, sel_short_anim_no[shortcutInfo.ability != -1 ? 1 : 0][0], 9,
                      SPRANI_ONCE);
      StepEntered();
      break;
    case SEL_MAINDRIVER:
      sel_PlaySection(SEL_ANI_MAINDRIVER_TITLE, 148, 4, SPRANI_ONCE);
      SetSndQueue(kSelEntrySound);
      sel_RestartGuide(3);
      first_sel = 1;
      break;
    case SEL_DRIVERNUM:
      pre_DriverNum_Init(work);
      break;
    case SEL_DRIVERNUMCONFIRM:
      SetUpConfirm(work);
      break;
    default:  // Start, NameEntry, CarRank and Finish need nothing
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// 3. Start
// ---------------------------------------------------------------------------------------------

void Sel_Start_Init(void* w) {
  evwork_sel_t* work = static_cast<evwork_sel_t*>(w);
  SetBackgroundColor(0);
  sel_input_count = 0;
  work->decide_anim[0] = -1;
  // -1 means not chosen yet, and Finish relies on it: car -1 stores no car and game mode -1
  // becomes 1. Colour and sound balance start at a usable 1 instead.
  work->car_rank = work->car = work->main_driver = work->driver_count = -1;
  work->mission = work->bgm = work->game_mode = work->ability = -1;
  work->shortcut_choice = work->route_num = -1;
  std::memset(work->name, 0, sizeof work->name);
  work->colour = 1;
  work->sound_balance = 1;
  work->step_list = gm_ac_sel_tbl;
  work->flags &= uint8_t(~kSelFlagsStep);
  // Base for the selection time that Finish books.
  work->start_frame = GetVsyncTimer();
  work->index = 0;
  work->timer = 0;
  work->post_wait = 0;
  // Reads through step_list, so the list has to be assigned before this.
  work->step_id = work->step_list[0];
  for (int32_t& h : sprani_idx_list) h = -1;
  sprSetFontPriority(4);
  bgm_fade = {16, 16, 0};
  adxPlay(0, 16, 1);
  sel_arrow_flag = 3;
  SetSelCarKind(-1);
}

void Sel_Start_Ctrl(void* w) {
  evwork_sel_t* work = static_cast<evwork_sel_t*>(w);
  if (work->flags & kSelHandOver) return;  // handed over: the selector opens the next step
  // Unlike sel_HandOverNext, this leaves the index at 0, so the list's first entry is the step set
  // up. The flag also keeps the set-up from running again on later frames.
  work->flags |= kSelHandOver;
  callModePreInit(work->step_list, work->index);
}

void Sel_Start_Disp(void*) { SetBackgroundColor(0); }
void Sel_Start_Dest(void*) {}

// ---------------------------------------------------------------------------------------------
// 4. Finish
// ---------------------------------------------------------------------------------------------

sel_shortcut_info_t shortcutInfo = {-1, -1, -1, -1, -1, 0, 0, 1, -1, 0, 0, 0, 0, 0};

// Counts rows up to the first with bar 0, at most 16; bars 3, 7, 0 give 2, so rows 0 and 1 are
// valid. A car outside the menu or without a table gives 0.
int32_t sel_ColorRows(int32_t menu_id) {
  if (menu_id < 0 || menu_id >= kSelCars || !car_color_info_tbl[menu_id]) return 0;
  int32_t n = 0;
  while (n < 16 && car_color_info_tbl[menu_id][n].bar != 0) ++n;
  return n;
}

namespace {

// The entrants of a linked race: a count outside what a link can have is a single game.
bool Versus(const evwork_sel_t* work) { return work->entry_nodes >= 2 && work->entry_nodes <= 4; }

// The cars without colour 4 take 5 instead.
bool HasNoColour4(int32_t kind) { return kind == 3 || kind == 5 || kind == 6 || kind == 9; }

// Returns the car kind, or -1 when none is stored. The colour is only resolved into work->colour
// here; Sel_Finish_Init stores it after its own correction.
int32_t StoreCar(evwork_sel_t* work) {
  if (work->car < 0 || work->car >= kSelCars) {
    std::printf("Sel_Finish: car %d is no menu entry; no car is stored\n", work->car);
    SetSelCarKind(-1);
    return -1;
  }
  const int32_t kind = sel::car_info[work->car][0];
  SetSelCarKind(kind);
  // In a single game, or a versus race with car select off, the picked table row is translated to
  // a model colour. In other versus races work->colour is taken as it stands.
  const bool fixed_colour = !Versus(work) || (work->game_mode == 3 && asgGetVsCarSelect() == 0);
  if (fixed_colour && car_sel_color_flg) {
    if (car_color_num >= 0 && car_color_num < sel_ColorRows(work->car))
      work->colour = int8_t(car_color_info_tbl[work->car][car_color_num].model_colour);
    else
      std::printf("Sel_Finish: colour row %d is not in car %d's table; the colour stays %d\n", car_color_num,
                  work->car, work->colour);
  }
  return kind;
}

void StoreBgm(const evwork_sel_t* work) {
  // Entries 7 and 15 are the random choices of the two pages. With r = 4 they become 4 and 12;
  // since r is 0 to 6, neither can draw itself. work->bgm keeps 7 or 15, so shortcutInfo records
  // the random choice, not the draw.
  const int32_t r = std::rand() % 7;
  int32_t entry = work->bgm;
  if (entry == 7) entry = r;
  else if (entry == 15) entry = 8 + r;
  if (entry < 0 || entry >= kSelBgms) {
    std::printf("Sel_Finish: music entry %d is not in the menu; no music is stored\n", work->bgm);
    SetSelBgmKind(-1);
    return;
  }
  SetSelBgmKind(int8_t(bgm_info[entry][0]));
}

}  // namespace

void Sel_Finish_Init(void* w) {
  evwork_sel_t* work = static_cast<evwork_sel_t*>(w);
  work->flags &= uint8_t(~kSelFlagsStep);
  const int32_t kind = StoreCar(work);
  // Runs after StoreCar, which may have just set colour 4 from the table, and before the colour is
  // stored.
  if (kind >= 0 && HasNoColour4(kind) && work->colour == 4) work->colour = 5;
  SetSelCarColor(work->colour);
  SetSelMission(work->mission);
  SetSelAbility(work->ability);
  SetSelSoundBalance(work->sound_balance);
  StoreBgm(work);

  // Settled before the ghost state, the bookkeeping and shortcutInfo read it.
  if (work->game_mode == -1) work->game_mode = 1;
  SetUseGhostCarState(work->game_mode == 0 ? 1 : 0);
  // A linked race always runs as mode 3, whatever work->game_mode holds, and leaves the ranking
  // display's mode alone. The bookkeeping below still uses work->game_mode.
  if (Versus(work)) {
    SetGameMode(3);
  } else {
    SetGameMode(work->game_mode);
    SetAdvRankingGameMode(work->game_mode);
  }

  // The frames since Start, however the counter wrapped in between.
  const int32_t frames = int32_t(GetVsyncTimer() - work->start_frame);
  // The unsigned difference survives a wrap: start 0xFFFFFFF0 and now 0x10 give 32. A negative
  // result is turned positive, except INT32_MIN, which has no positive counterpart and is capped.
  const int32_t spent = frames == INT32_MIN ? INT32_MAX : frames < 0 ? -frames : frames;
  Tmp_save_play_mode(work->game_mode, work->course_ver);
  Tmp_inc_play_mode(work->game_mode, work->course_ver);
  Tmp_add_select_time(work->game_mode, spent);

  shortcutInfo.car = work->car;
  shortcutInfo.mission = work->mission;
  shortcutInfo.bgm = work->bgm;
  shortcutInfo.route_num = work->route_num;
  shortcutInfo.game_mode = work->game_mode;
  shortcutInfo.ability = work->game_mode == 0 ? work->ability : -1;
  shortcutInfo.route = work->route;
  shortcutInfo.goal = work->goal;
  shortcutInfo.course_ver = work->course_ver;
  shortcutInfo.colour = work->colour;
  // The colour is kept twice: as the model colour above and here as the row in the car's colour
  // table.
  shortcutInfo.color_index = car_color_num;
  shortcutInfo.color_chosen = car_sel_color_flg;
  shortcutInfo.main_driver = work->main_driver;
  shortcutInfo.driver_count = work->driver_count;

  std::printf("Sel_Finish: car kind %d colour %d transmission %d assist %d game mode %d course set %d "
              "music %d balance %d\n",
              GetSelCarKind(), GetSelCarColor(), GetSelMission(), GetSelAbility(), GetGameMode(),
              int32_t(GetGameVer()), GetSelBgmKind(), GetSelSoundBalance());
}

// Raised only here, after Init has written the whole store, so the selection does not count as
// finished before its results are in place.
void Sel_Finish_Ctrl(void* w) { static_cast<evwork_sel_t*>(w)->flags |= kSelFinished; }
void Sel_Finish_Disp(void*) {}
void Sel_Finish_Dest(void*) {}
