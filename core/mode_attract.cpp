// Boot and attract modes: SYSTEM loads what the whole game keeps and waits for the cabinet's
// devices, WARNING shows the one-time notice, INFO, ADVERTISE, TITLE and RATING make the attract
// loop, ENTRY answers a linked cabinet's call, ERROR stops the game for good and ADVEXIT leaves
// the loop for a game. Also the attract state that link play keeps in step between cabinets.
//
// Sections:
//   1. attract state and tables
//   2. attract-state interfaces and the link record
//   3. shared steps: loading requests, waits, leaving a screen, freeing
//   4. SYSTEM
//   5. WARNING and its marker file
//   6. INFO
//   7. ADVERTISE
//   8. TITLE
//   9. RATING
//  10. ENTRY
//  11. ERROR and ADVEXIT
#include "core/mode.h"
#include "core/warm_up.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "cabinet/cabinet.h"
#include "car/car.h"
#include "chara/chara.h"
#include "core/attract_trace.h"
#include "core/event.h"
#include "core/file_load.h"
#include "course/course.h"
#include "link/link.h"
#include "platform/board/jvs_input.h"
#include "platform/board_root.h"
#include "platform/system_heap.h"
#include "race/race.h"
#include "render/morph.h"
#include "render/scnenv.h"
#include "render/sysD3DDevice8.h"
#include "render/xmtset.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "traffic/traffic.h"

// ---------------------------------------------------------------------------------------------
// 1. Attract state and tables
// ---------------------------------------------------------------------------------------------

namespace {

const uint8_t adv_stage_tbl[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
const uint8_t adv_bgm_tbl[6] = {0, 2, 3, 4, 5, 6};
const uint8_t adv_load_tbl[5] = {0, 1, 2, 3, 4};
// The demos take their stages from the first ten entries only.
constexpr uint8_t kAdvStageUsed = 10;

int32_t adv_mode = 1;
uint8_t adv_stage_idx = 0, adv_bgm_idx = 0, adv_load_idx = 0;
uint8_t adv_stage = 0, adv_bgm = 0, adv_load = 0;
uint8_t adv_plcar = 0, adv_color = 1;
int32_t adv02_end_flag = 0;
MainMode next_seq_of_rating = MODE_INFO;

int32_t system_progress_code = 0;
bool system_anims_requested = false;
int32_t entry_sqn = 0;
int32_t warning_step = 0, info_step = 0, advertise_step = 0, title_step = 0, rating_step = 0;

constexpr int32_t kWarningFrames = 600;
constexpr int32_t kInfoFrames = 1440;
constexpr int32_t kInfoSyncFrames = 180;  // below this the linked cabinets may cut INFO short
constexpr int32_t kDemoFrames = 2700;
constexpr int32_t kTitleFrames = 900;
constexpr int32_t kRatingFrames = 180;

// Behaviours the modes open in the screen slots.
enum : EvFuncID {
  kEvEntryWait = 22,
  kEvVersusDemo = 24,
  kEvPlayDemo = 25,
  kEvSound = 29,
  kEvMovie = 30,
  kEvWarning = 44,
  kEvLogo = 45,
  kEvTitle = 46,
  kEvRating = 47,
  kEvErrorMessage = 72,
};

void LookUpAdvTables() {
  adv_stage = adv_stage_tbl[adv_stage_idx];
  adv_bgm = adv_bgm_tbl[adv_bgm_idx];
  adv_load = adv_load_tbl[adv_load_idx];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Attract-state interfaces and the link record
// ---------------------------------------------------------------------------------------------

int32_t GetAdvMode() { return adv_mode; }
uint8_t GetAdvStage() { return adv_stage; }
uint8_t GetAdvBgmKind() { return adv_bgm; }
uint8_t GetAdvLoad() { return adv_load; }
uint8_t GetAdvPlCarKind() { return adv_plcar; }
uint8_t GetAdvPlCarColor() { return adv_color; }
void SetAdvPlCarKind(uint8_t kind) { adv_plcar = kind; }
void SetAdvPlCarColor(uint8_t colour) { adv_color = colour; }
void SetADV02EndFlag(int32_t flag) { adv02_end_flag = flag; }

void GetAdvSyncData(CommAdvSync* out) {
  if (!out) return;
  out->adv_mode = static_cast<uint8_t>(adv_mode);
  out->bgm_idx = adv_bgm_idx;
  out->stage_idx = adv_stage_idx;
  out->load_idx = adv_load_idx;
  out->sousa_type = static_cast<uint8_t>(GetAdvSousaType());
}

void SetAdvSyncData(const CommAdvSync* in) {
  if (!in) return;
  // The record comes from another cabinet: every value indexes a table or picks a screen.
  if (in->adv_mode < 1 || in->adv_mode > 4 || in->bgm_idx >= sizeof adv_bgm_tbl ||
      in->stage_idx >= sizeof adv_stage_tbl || in->load_idx >= sizeof adv_load_tbl ||
      in->sousa_type > 3) {
    printf("SetAdvSyncData: record out of range (step %u, music %u, stage %u, loading %u, "
           "type %u) ignored\n",
           in->adv_mode, in->bgm_idx, in->stage_idx, in->load_idx, in->sousa_type);
    return;
  }
  adv_mode = in->adv_mode;
  adv_bgm_idx = in->bgm_idx;
  adv_stage_idx = in->stage_idx;
  adv_load_idx = in->load_idx;
  SetAdvSousaType(in->sousa_type);
  LookUpAdvTables();
}

// ---------------------------------------------------------------------------------------------
// 3. Shared steps
// ---------------------------------------------------------------------------------------------

namespace {

void RequestSetAndAnim(long set, hmmHeapType heap) {
  LoadXstsetSpriteRequestOpen(set, heap);
  LoadSpraniRequestOpen(set, heap);
}

int LogoSet() { return asgGetCountryCode() != 0 ? 33 : 32; }

constexpr long kTitleSet = 72;  // the title screen's own set

// The logo, title-screen and attract-screen sets that INFO, ADVERTISE and TITLE share.
void RequestAttractScreens() {
  RequestSetAndAnim(LogoSet(), HMM_CS);
  RequestSetAndAnim(34, HMM_CS);
  RequestSetAndAnim(50, HMM_CS);
  RequestSetAndAnim(76, HMM_CS);
}

// The logo step's clean-up before TITLE: every sprite set and animation goes but the resident ones
// and those TITLE shows. Freed, they would load again in TITLE's first frames (some eight frames a
// set), with no screen open and only the background to see.
void FreeAllButTitleScreens() {
  const long keep[] = {LogoSet(), 34, kTitleSet, 50, 76};
  for (long set = 0; set < kXstsetCount; ++set) {
    if (IsResidentSpriteSet(set) || std::find(std::begin(keep), std::end(keep), set) != std::end(keep)) continue;
    FreeSpriteData(TAG_xstset_index(set));
    if (set >= kSpraniFirstSet) FreeSpraniData(set);
  }
}

// A set that failed to load is free and idle again, so it counts as done: a missing file never
// holds a screen.
bool SpritesLoaded() { return LoadXstsetSpriteRequestIsDoneAll() && LoadSpraniRequestIsDoneAll(); }
bool EverythingLoaded() { return SpritesLoaded() && LoadXmtsetObjectRequestIsDoneAll(); }

MainMode RestartMode() { return asgGetCountryCode() == 1 ? MODE_RATING : MODE_INFO; }

// The ways out of a showing attract screen: a game start (ADVEXIT is already requested), a linked
// cabinet's entry call, a restart of the linked loop. True when one was taken.
bool LeaveAttractScreen(int32_t* step) {
  if (CheckStartButton(MODE_ADVEXIT, 0)) {
    *step = 0;
    AdvSetLoadingData(1);
    return true;
  }
  if (EntryCallSearch()) {
    RequestMode(MODE_ENTRY);
    *step = 0;
    AdvSetLoadingData(1);
    return true;
  }
  if (CommAdvLoopRestart()) {
    RequestMode(RestartMode());
    *step = 0;
    return true;
  }
  return false;
}

void CancelLoads() {
  FileLoadRequestCancelAll();
  ReadXmtsetCancelAll();
}

// Everything but the resident sets (model set 0, sprite sets 0, 3, 44, 51, 71).
void FreeAttractData() {
  FreeObjectDataAll();
  FreeSpriteDataAll();
  FreeSpraniDataAll();
  FreeADVData();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 4. SYSTEM
// ---------------------------------------------------------------------------------------------

namespace {

bool WarningMarkerExists();

// The boot's end: the notice once per installation where the country code asks for it.
void SystemFinish() {
  MakeStageTable(0);
  if (!CheckEventOpen(EV_SOUND)) EventOpen(EV_SOUND, kEvSound);
  MakeRobDataTable2();
  if (asgGetCountryCode() == 0) {
    RequestMode(WarningMarkerExists() ? MODE_INFO : MODE_WARNING);
  } else {
    RequestMode(MODE_INFO);
  }
}

// Codes 8 to 10: a device that is not ready yet holds the boot; an error raised meanwhile ends it.
bool SystemWaitDevice(int32_t (*ready)()) {
  if (GetErrorCode()) {
    system_progress_code = 12;
    return true;
  }
  if (!ready()) return false;
  ++system_progress_code;
  return true;
}

}  // namespace

void System_Init() {
  adv_mode = 1;
  adv_stage_idx = adv_bgm_idx = adv_load_idx = 0;
  adv_stage = adv_bgm = adv_load = 0;
  adv_plcar = 0;
  adv_color = 1;
  next_seq_of_rating = MODE_INFO;
  system_progress_code = 0;
  system_anims_requested = false;
  warning_step = info_step = advertise_step = title_step = rating_step = 0;
  InitAdvRankDispTbl();
  AdvReplaySelectInit();
}

void System_Ctrl() {
  for (;;) {
    switch (system_progress_code) {
      case 0:
        if (!IsSoundReady()) {
          printf("%s:%d:SetErrorCode(%d : %s)\n", "System_Ctrl", __LINE__, 1, ErrorCodeString(1));
          setErrorCode(1, 0);
          system_progress_code = 2;
        } else {
          InitLoadSoundPack();
          system_progress_code = 1;
        }
        break;
      case 1:
        for (int32_t pack = 0; pack < 9; ++pack)
          if (LoadSoundPack(pack)) return;
        system_progress_code = 2;
        break;
      case 2:
        LoadXstsetSpriteRequestOpen(0, HMM_MAIN);
        LoadXstsetSpriteRequestOpen(51, HMM_MAIN);
        LoadXstsetSpriteRequestOpen(3, HMM_MAIN);
        LoadXstsetSpriteRequestOpen(44, HMM_MAIN);
        LoadXstsetSpriteRequestOpen(71, HMM_MAIN);
        LoadXstsetSpriteRequestOpen(34, HMM_CS);
        system_progress_code = 3;
        break;
      case 3:
        // The animations are asked for once: a set whose file failed is free again and would
        // start over at every request.
        if (!system_anims_requested) {
          if (!LoadXstsetSpriteRequestIsDoneAll()) return;
          if (GetErrorCode()) {
            system_progress_code = 12;
            break;
          }
          LoadSpraniRequestOpen(44, HMM_MAIN);
          LoadSpraniRequestOpen(51, HMM_MAIN);
          LoadSpraniRequestOpen(34, HMM_CS);
          LoadSpraniRequestOpen(71, HMM_MAIN);
          system_anims_requested = true;
        }
        if (!LoadSpraniRequestIsDoneAll()) return;
        system_progress_code = 4;
        break;
      case 4:
        LoadXmtsetObjectRequestOpen(kXmtCommon, HMM_MAIN);
        system_progress_code = 5;
        break;
      case 5:
        if (!LoadXmtsetObjectRequestIsDoneAll()) return;
        InitLoadObjectDataBase();
        system_progress_code = 6;
        break;
      case 6:
        if (LoadObjectDataBase()) return;
        system_progress_code = 7;
        break;
      case 7:
        LoadMorphData();
        sprInitPrint();
        system_progress_code = 8;
        break;
      case 8:
        if (!SystemWaitDevice(CabinetCtrl_InitDriver)) return;
        break;
      case 9:
        if (!SystemWaitDevice(hardacuIsInitEnd)) return;
        break;
      case 10:
        if (!SystemWaitDevice(CheckNetwork)) return;
        break;
      case 11:
        // The programs are loaded before any screen that draws models; their warm-up draws go on
        // a few a frame in the screens after.
        RacerWarmUpSystemReady();
        if (RacerWarmUpLoadsHeld()) return;
        SystemFinish();
        return;
      case 12:
        RequestMode(MODE_ERROR);
        return;
      default:
        return;
    }
  }
}

void System_Dest() {}

// ---------------------------------------------------------------------------------------------
// 5. WARNING and its marker file
// ---------------------------------------------------------------------------------------------

namespace {

std::string WarningMarkerPath() { return platform::BoardPath("/var/tmp/warning"); }

bool WarningMarkerExists() {
  // Read-only and non-blocking: whatever stands at that place is only looked at.
  int fd = open(WarningMarkerPath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

void LeaveWarningMarker() {
  static bool said = false;
  std::string path = WarningMarkerPath();
  if (platform::TouchNoFollow(path) || said) return;
  said = true;
  printf("cannot create %s: the notice shows again at the next boot\n", path.c_str());
}

}  // namespace

void Warning_Init() {
  LoadXstsetSpriteRequestOpen(19, HMM_CS);
  SetVacant();
  warning_step = 0;
}

void Warning_Ctrl() {
  if (warning_step == 0) {
    if (!LoadXstsetSpriteRequestIsDone(19)) return;
    SetCtrlTimer(kWarningFrames);
    EventOpen(EV_ADV, kEvWarning);
    warning_step = 1;
    return;
  }
  if (!DecCtrlTimer()) return;
  RequestMode(MODE_INFO);
  warning_step = 0;
  LeaveWarningMarker();
}

void Warning_Dest() {
  FreeSpriteData(19);
  EventClose(EV_ADV);
}

// ---------------------------------------------------------------------------------------------
// 6. INFO
// ---------------------------------------------------------------------------------------------

void Info_Init() {
  // Every attract cycle and every game comes back here with the demo's or the race's data freed:
  // the C heap's free pages go back to the system, or a cabinet left running all day would hold
  // more resident memory with every cycle.
  platform::ReleaseFreeHeapPages();
  RequestAttractScreens();
  Book_add_all_time(GetPowerOnTimer());
  save_bookkeeping();
  CommRaceClear();
  AdvReplaySelectInit();
  adxStopAll();
  adv_mode = 1;
  info_step = 0;
  AttractTraceInfoHeap();
  simJvsInputInfoShown();  // an input script counting from INFO starts here
}

void Info_Ctrl() {
  DispCreditMess(0);
  if (info_step == 0) {
    if (CheckStartButton(MODE_ADVEXIT, 0)) {
      AdvClearLoadingData();
      AdvSetLoadingData(1);
    } else if (SpritesLoaded()) {
      SetCtrlTimer(kInfoFrames);
      EventOpen(EV_ADV, kEvLogo);
      // The title's own set loads while INFO shows, so TITLE opens its screen at once.
      RequestSetAndAnim(kTitleSet, HMM_CS);
      info_step = 1;
      AdvClearLoadingData();
    }
    return;
  }
  if (LeaveAttractScreen(&info_step)) return;
  if (GetCtrlTimer() < kInfoSyncFrames && CommAdvLoopSync()) SetCtrlTimer(0);
  if (DecCtrlTimer()) {
    RequestMode(MODE_ADVERTISE);
    info_step = 0;
  }
}

void Info_Dest() { EventClose(EV_ADV); }

// ---------------------------------------------------------------------------------------------
// 7. ADVERTISE
// ---------------------------------------------------------------------------------------------

namespace {

// What a demo race left behind: its tasks, loads, course, cars, characters and screens.
void AdvDemoCleanUp() {
  EventCloseSerialEv(EV_CAR01, EV_CAR24 - EV_CAR01 + 1);
  EventCloseSerialEv(EV_ROB01, EV_ROB21 - EV_ROB01 + 1);
  for (EventID id : {EV_OBSERVER, EV_CAMERA, EV_AREA, EV_SKY, EV_PART_EFC, EV_SCN_EFC})
    EventClose(id);
  CancelLoads();
  FileLoadAnnounceMode(0);
  FreeObjectDataAll();
  FreeAreaTable();
  FreeScnEnvTable();
  for (int32_t slot = 0; slot < 4; ++slot) FreeCollision(slot);
  for (int32_t type = 0; type < 3; ++type) {
    FreeOsoTable(type);
    FreeOsoDynamics(type);
  }
  InitLoadOthCar2Data(0);
  InitLoadOthCar2Data(1);
  FreeMotionDataAll();
  FreeSpraniDataAll();
  FreeSpriteDataAll();
  if (++adv_load_idx >= sizeof adv_load_tbl) adv_load_idx = 0;
  LookUpAdvTables();
  adv_mode = adv_mode >= 4 ? 1 : adv_mode + 1;
}

}  // namespace

void Advertise_Init() {
  if (adv_mode != 1) {
    SetGameVer(0);
    MakeStageTable(0);
  }
  RequestAttractScreens();
  if (adv_mode != 1) {
    RequestSetAndAnim(61, HMM_CS);
    RequestSetAndAnim(54, HMM_CS);
    LoadXstsetSpriteRequestOpen(20, HMM_CS);
    LoadXstsetSpriteRequestOpen(21, HMM_BR);
    LoadRequestLoadingCar();
    AdvSetLoadingData(adv_mode == 4 ? 2 : 1);
  }
  advertise_step = 0;
}

void Advertise_Ctrl() {
  DispCreditMess(0);
  if (advertise_step == 0) {
    if (CheckStartButton(MODE_ADVEXIT, 0)) {
      AdvSetLoadingData(1);
      return;
    }
    if (!EverythingLoaded()) return;
    if (adv_mode == 1) {
      SetCtrlTimer(0);
    } else {
      // The demo tasks count the timer down.
      SetCtrlTimer(kDemoFrames);
      EventOpen(EV_ADV, adv_mode == 2 ? kEvVersusDemo : kEvPlayDemo);
      SetADV02EndFlag(0);
    }
    advertise_step = 1;
    return;
  }
  if (LeaveAttractScreen(&advertise_step)) return;
  if (GetCtrlTimer() > 0) return;
  switch (adv_mode) {
    case 1:
      RequestMode(MODE_TITLE);
      break;
    case 4:
      RequestMode(MODE_INFO);
      break;
    default:
      RequestMode(MODE_ADVERTISE);
      break;
  }
  advertise_step = 0;
}

void Advertise_Dest() {
  EventClose(EV_SOUND);
  EventClose(EV_ADV);
  switch (adv_mode) {
    case 1:
      FreeAllButTitleScreens();
      adv_mode = 2;
      break;
    case 3:
    case 4:
      adxStop(0);
      if (++adv_stage_idx >= kAdvStageUsed) adv_stage_idx = 0;
      if (++adv_bgm_idx >= sizeof adv_bgm_tbl) adv_bgm_idx = 0;
      LookUpAdvTables();
      AdvDemoCleanUp();
      break;
    default:
      AdvDemoCleanUp();
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// 8. TITLE
// ---------------------------------------------------------------------------------------------

namespace {

// The title music, when the operator lets the attract loop make sound and no linked race runs.
void TitleMusic(int32_t t) {
  if (!asgGetAtractSound() || CommRace_GetTotalRaceBoard() != 0) return;
  if (t == 60) {
    adxPlay(1, 18, 0);
    adxSetVolume(1, GetSoftwareVolumeBGM(18), 0);
  } else if (t == 480) {
    adxPlay(0, 1, 1);
    adxSetVolume(0, GetSoftwareVolumeBGM(1), 0);
  }
}

}  // namespace

void Title_Init() {
  RequestSetAndAnim(LogoSet(), HMM_CS);
  RequestSetAndAnim(34, HMM_CS);
  RequestSetAndAnim(kTitleSet, HMM_CS);
  RequestSetAndAnim(50, HMM_CS);
  RequestSetAndAnim(76, HMM_CS);
  title_step = 0;
}

void Title_Ctrl() {
  DispCreditMess(0);
  if (title_step == 0) {
    if (CheckStartButton(MODE_ADVEXIT, 0)) {
      AdvSetLoadingData(1);
    } else if (SpritesLoaded()) {
      title_step = 1;
      SetCtrlTimer(kTitleFrames);
      EventOpen(EV_ADV, kEvTitle);
      EventOpen(EV_MOVIE, kEvMovie);
    }
    return;
  }
  if (LeaveAttractScreen(&title_step)) return;
  TitleMusic(kTitleFrames - GetCtrlTimer());
  if (!DecCtrlTimer()) return;
  if (asgGetCountryCode() == 1) {
    RequestMode(MODE_RATING);
    next_seq_of_rating = MODE_ADVERTISE;
  } else {
    RequestMode(MODE_ADVERTISE);
  }
  title_step = 0;
}

void Title_Dest() {
  if (CheckEventOpen(EV_MOVIE)) QuitMovie();
  EventClose(EV_MOVIE);
  EventClose(EV_ADV);
  FreeSpriteData(kTitleSet);
  FreeSpraniData(kTitleSet);
}

// ---------------------------------------------------------------------------------------------
// 9. RATING
// ---------------------------------------------------------------------------------------------

void Rating_Init() {
  LoadXstsetSpriteRequestOpen(19, HMM_CS);
  rating_step = 0;
}

void Rating_Ctrl() {
  if (rating_step == 0) {
    if (!LoadXstsetSpriteRequestIsDone(19)) return;
    SetCtrlTimer(kRatingFrames);
    EventOpen(EV_ADV, kEvRating);
    rating_step = 1;
    return;
  }
  if (CheckStartButton(MODE_ADVEXIT, 0)) {
    rating_step = 0;
    AdvSetLoadingData(1);
  } else if (EntryCallSearch()) {
    RequestMode(MODE_ENTRY);
    rating_step = 0;
    AdvSetLoadingData(1);
  } else if (CommAdvLoopRestart()) {
    next_seq_of_rating = MODE_INFO;
    SetCtrlTimer(kRatingFrames);
  } else if (DecCtrlTimer() || CheckInsertCoin()) {
    RequestMode(next_seq_of_rating);
    rating_step = 0;
  }
}

void Rating_Dest() {
  next_seq_of_rating = MODE_INFO;
  FreeSpriteData(19);
  EventClose(EV_ADV);
}

// ---------------------------------------------------------------------------------------------
// 10. ENTRY
// ---------------------------------------------------------------------------------------------

namespace {

void FreeEntryScreen() {
  sprani_delete_all();
  FreeSpraniData(46);
  FreeSpraniData(75);
  FreeSpriteData(46);
  FreeSpriteData(75);
  FreeSpriteData(18);
}

}  // namespace

void Entry_Init() {
  CancelLoads();
  FreeAttractData();
  StopPettyAutoScene();
  SetBackgroundColor(0xFFFFFFFFu);
  entry_sqn = 0;
  AdvSetLoadingData(1);
  printf("#&# Entry_Init\n");
}

void Entry_Ctrl() {
  switch (entry_sqn) {
    case 0:
      LoadXstsetSpriteRequestOpen(18, HMM_SEL);
      RequestSetAndAnim(46, HMM_SEL);
      RequestSetAndAnim(75, HMM_SEL);
      entry_sqn = 1;
      break;
    case 1:
      if (SpritesLoaded()) {
        EventOpen(EV_ENTRY, kEvEntryWait);
        entry_sqn = 2;
      }
      break;
    case 2:
      PrjSndRequest(0x60000);
      entry_sqn = 3;
      break;
    default:
      EntryCallSearch();
      if (CommRace_GetEntryTimer() > 0) break;
      RequestMode(MODE_INFO);
      FreeEntryScreen();
      break;
  }
  CheckStartButton(MODE_ADVEXIT, 0);
}

void Entry_Dest() {
  entry_sqn = 0;
  sprani_delete_all();
  EventClose(EV_ENTRY);
  AdvClearLoadingData();
  AdvSetLoadingData(1);
  printf("#&# Entry_Dest\n");
}

// ---------------------------------------------------------------------------------------------
// 11. ERROR and ADVEXIT
// ---------------------------------------------------------------------------------------------

void Error_Init() {
  if (CheckEventOpen(EV_MOVIE)) QuitMovie();
  sprani_delete_all();
  CancelLoads();
  EventCloseAll();
  FreeAttractData();
  StopPettyAutoScene();
  CabinetCtrl_Off();
  CabinetLampOff(255);
  adxStopAll();
  ClearAllSound();
  SetBackgroundColor(0);
  EventClose(EV_ADV);
  EventOpen(EV_ADV, kEvErrorMessage);
}

// The error stays on screen until the program ends.
void Error_Ctrl() {}

void Error_Dest() { EventClose(EV_ADV); }

void AdvExit_Init() {}
void AdvExit_Ctrl() { RequestMode(MODE_MENU); }

void AdvExit_Dest() {
  CancelLoads();
  FreeAttractData();
  StopPettyAutoScene();
  AdvReplaySelectInit();
}
