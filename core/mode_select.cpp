// Menu and selector modes: MENU decides where a coin-up leads, SELECTOR runs the selection steps
// as the behaviours of slot 4 and pre-loads the race while the player chooses, SELEXIT leads on
// to the race start and SELRESET abandons a selection. Also the selection store the race reads.
//
// Sections:
//   1. selection store
//   2. MENU
//   3. SELECTOR
//   4. SELEXIT and SELRESET
#include "core/mode.h"

#include <cstdio>

#include "cabinet/bookkeeping.h"
#include "car/car.h"
#include "core/event.h"
#include "core/file_load.h"
#include "course/course.h"
#include "chara/chara.h"
#include "link/link.h"
#include "race/race.h"
#include "render/xmtset.h"
#include "select/sel_common.h"
#include "select/select.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprset.h"

// ---------------------------------------------------------------------------------------------
// 1. Selection store
// ---------------------------------------------------------------------------------------------

namespace {

int32_t sel_car_kind_buf = -1;
int8_t sel_car_color_buf = 1;
int8_t sel_car_mission_buf = -1;
int8_t sel_car_ability_buf = -1;
int8_t sel_car_snd_balance_buf = -1;
int8_t sel_bgm_kind_buf = -1;

}  // namespace

void ClrSelKind() {
  sel_car_kind_buf = -1;
  sel_car_mission_buf = -1;
  sel_car_ability_buf = -1;
  sel_car_snd_balance_buf = -1;
  sel_bgm_kind_buf = -1;
}
int32_t GetSelCarKind() { return sel_car_kind_buf; }
void SetSelCarKind(int32_t kind) { sel_car_kind_buf = kind; }
int8_t GetSelCarColor() { return sel_car_color_buf; }
void SetSelCarColor(int8_t colour) { sel_car_color_buf = colour; }
int8_t GetSelMission() { return sel_car_mission_buf; }
void SetSelMission(int8_t mission) { sel_car_mission_buf = mission; }
int32_t GetSelAbility() { return sel_car_ability_buf; }
void SetSelAbility(int32_t ability) { sel_car_ability_buf = int8_t(ability); }
int8_t GetSelSoundBalance() { return sel_car_snd_balance_buf; }
void SetSelSoundBalance(int8_t balance) { sel_car_snd_balance_buf = balance; }
int8_t GetSelBgmKind() { return sel_bgm_kind_buf; }
void SetSelBgmKind(int8_t bgm) { sel_bgm_kind_buf = bgm; }

// ---------------------------------------------------------------------------------------------
// 2. MENU
// ---------------------------------------------------------------------------------------------

void Menu_Init() { AdvSetLoadingData(1); }

void Menu_Ctrl() {
  if (GetOldMode() == MODE_ADVEXIT) {
    SetGameMode(-1);
    set_route_data(-1, -1, -1.0f);
    RequestMode(MODE_SELECTOR);
  } else {
    RequestMode(MODE_ADVERTISE);
  }
}

void Menu_Dest() {}

// ---------------------------------------------------------------------------------------------
// 3. SELECTOR
// ---------------------------------------------------------------------------------------------

const int32_t SelExecFuncTable[kSelStepCount] = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                 10, 11, 12, 13, 14, 15, 16, 17, 18};

namespace {

constexpr EvFuncID kEvSound = 29;
constexpr uint8_t kSelStepEnded = 0x04;
constexpr uint8_t kSelComplete = 0x08;

int32_t selector_progress_code = 0;
uint32_t selector_frame = 0;
int32_t selector_pre_load = 0;
uint8_t entryCancel = 0;
int32_t selector_spranis_asked = 0;

const TAG_xstset_index kSelSprites[] = {46, 69, 18, 21, 47, 70, 73, 75};
const long kSelSpranis[] = {47, 46, 69, 70, 73, 75};

// Opens the next step of the list. A step number the list should never hold ends the selection
// instead: slot 4 stays closed, which the finish test reads as the end.
void SelectorNextStep() {
  EventCloseImmediate(EV_SEL);
  const int32_t index = evwork_sel.index;
  // An index past the list's Finish reads nothing: the selection ends as for a bad step number.
  const bool listed = index >= 0 && index < sel_ListLength(evwork_sel.step_list);
  const int32_t step = listed ? evwork_sel.step_list[index] : -1;
  if (step < 0 || step >= kSelStepCount) {
    std::printf("Selector_Ctrl: step %d at index %d is no selection step; the selection ends\n",
                step, index);
    return;
  }
  evwork_sel.step_id = step;
  EventOpen(EV_SEL, SelExecFuncTable[step]);
  if ((step == 6 || step == 14) && asgGetOperationMode() == 0) selector_pre_load = 1;
}

bool SelectionFinished() {
  const int32_t open = CheckEventOpen(EV_SEL);
  return open == 0 || (open != 1 && (evwork_sel.flags & kSelComplete));
}

}  // namespace

uint32_t GetSelectorFrame() { return selector_frame; }
void StopPreLoadSelector() { selector_pre_load = 0; }
int32_t GetSelectorProgress() { return selector_progress_code; }

void Selector_Init() {
  ClrSelKind();
  selector_progress_code = 0;
  adxStopAll();
  InitPlCarInitValTblPtr();
  selector_pre_load = 0;
  selector_frame = 0;
  ClrSelKind();
  CommMatching_Initialize();
  entryCancel = 0;
  selector_spranis_asked = 0;
}

void Selector_Ctrl() {
  ++selector_frame;
  // The entry runs on while the selection's data loads: other cabinets see its countdown move.
  const int32_t entered = CommMatching_WaitEntry();
  switch (selector_progress_code) {
    case 0:
      for (TAG_xstset_index s : kSelSprites) LoadXstsetSpriteRequestOpen(s, HMM_SEL);
      selector_progress_code = 1;
      [[fallthrough]];
    case 1:
      if (!LoadXstsetSpriteRequestIsDoneAll()) break;
      // The animations are asked for once: a set whose file is missing is free again after its
      // failed load, and asking each frame would retry (and complain) for ever.
      if (!selector_spranis_asked) {
        for (long s : kSelSpranis) LoadSpraniRequestOpen(s, HMM_SEL);
        selector_spranis_asked = 1;
      }
      if (!LoadSpraniRequestIsDoneAll()) break;
      selector_progress_code = 2;
      [[fallthrough]];
    case 2: {
      const int32_t car_set = GetPlCarXmtset(0);
      if (car_set >= 0) LoadXmtsetHoldObjectRequestOpen(car_set, HMM_MAIN);
      LoadXmtsetHoldObjectRequestOpen(kXmtVShadow, HMM_MAIN);
      LoadXmtsetObjectRequestOpen(kXmtPcColor, HMM_MAIN);
      selector_progress_code = 3;
      [[fallthrough]];
    }
    case 3:
      if (!LoadXmtsetObjectRequestIsDoneAll()) break;
      [[fallthrough]];
    case 4:
    case 5:
    case 6:
      EventOpen(EV_SEL, SelExecFuncTable[0]);
      if (!CheckEventOpen(EV_SOUND)) EventOpen(EV_SOUND, kEvSound);
      InitGameFileLoad();
      InitNormalStartUpTable();
      AdvClearLoadingData();
      selector_progress_code = 7;
      CommRaceBranchClear();
      [[fallthrough]];
    case 7: {
      if (selector_pre_load) CtrlGameFileLoad();
      if (CheckEventOpen(EV_SEL) == 2 && (evwork_sel.flags & kSelStepEnded)) SelectorNextStep();
      const int32_t e = entered;
      if (e == 0 && CommMatching_IsEntryCancelEnd()) {
        selector_progress_code = 10;
        break;
      }
      if (SelectionFinished() && e != 0) {
        selector_progress_code = 9;
        RequestMode(MODE_SELEXIT);
      }
      break;
    }
    case 8:
      selector_progress_code = 9;
      RequestMode(MODE_SELEXIT);
      break;
    case 9:
      RequestMode(MODE_SELEXIT);
      break;
    case 10:
      RequestMode(MODE_INFO);
      entryCancel = 1;
      break;
    default:
      break;
  }
  if (GetRequestPadReset()) ExecPadReset(MODE_SELRESET);
}

void Selector_Dest() {
  sprani_delete_all();
  EventCloseSerialEv(EV_SEL, 1);
  EventClose(EV_MOVIE);
  for (long s : {46L, 69L, 75L}) FreeSpraniData(s);
  for (TAG_xstset_index s : {46, 69, 75, 18}) FreeSpriteData(s);
  if (entryCancel) std::printf("#&# Selector_Dest load\n");
}

// ---------------------------------------------------------------------------------------------
// 4. SELEXIT and SELRESET
// ---------------------------------------------------------------------------------------------

void SelExit_Init() {}

void SelExit_Ctrl() {
  if (GetOldMode() == MODE_SELRESET) {
    RequestMode(asgGetCountryCode() == 1 ? MODE_RATING : MODE_INFO);
  } else {
    RequestMode(MODE_START);
  }
}

void SelExit_Dest() {}

void SelReset_Init() {
  adxStop(0);
  ClearAllSound();
  EventClose(EV_SOUND);
  EventClose(EV_CAMERA);
  EventCloseSerialEv(EV_CAR01, 24);
}

void SelReset_Ctrl() { RequestMode(MODE_SELEXIT); }

void SelReset_Dest() {
  sprani_delete_all();
  FileLoadRequestCancelAll();
  ReadXmtsetCancelAll();
  FileLoadAnnounceMode(0);
  FreeObjectDataAll();
  FreeMotionDataAll();
  FreeSpriteDataAll();
  FreeSpraniDataAll();
  SetGameMode(1);
  ClrSelKind();
  CommRaceClear();
}
