// Race start and play modes: START finishes the race-file loading the selection began, shows the
// loading screen and the linked cabinets' plates, opens the race tasks and counts the start down;
// GAME watches for the race's end and offers the give-up menu; GIVEUP is that menu; RESTART
// continues a timed-out game with the time it has earned. Also the start-up countdown the race
// reads and the play-time task.
//
// Sections:
//   1. state and tables
//   2. countdown, play time and small interfaces
//   3. race-file loading and its lists
//   4. START: plates, loading screen, steps
//   5. GAME
//   6. GIVEUP
//   7. RESTART
#include "core/mode.h"

#include <cstdio>

#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "cabinet/io.h"
#include "car/car.h"
#include "car/car_work.h"
#include "car/coli.h"
#include "chara/chara.h"
#include "core/event.h"
#include "core/file_load.h"
#include "core/game_main.h"
#include "course/course.h"
#include "link/link.h"
#include "race/race.h"
#include "render/dx_fog.h"
#include "render/particle.h"
#include "render/scnenv.h"
#include "render/vs_select.h"
#include "render/xmtset.h"
#include "select/select.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "traffic/traffic.h"

// ---------------------------------------------------------------------------------------------
// 1. State and tables
// ---------------------------------------------------------------------------------------------

namespace {

// Event function numbers, passed to EventOpen beside the event slot they are to run in; the slots
// themselves are the EV_ names.
enum : EvFuncID {
  kEvObserver = 48,
  kEvCamera = 19,
  kEvArea = 66,
  kEvSky = 26,
  kEvParticle = 33,
  kEvNavi = 20,
  kEvResultDisp = 21,
  kEvSound = 29,
  kEvScnEfc = 50,
  kEvDriver = 53,
  kEvHeroine = 55,
  kEvVoiceFight = 58,
  kEvFlagMan = 57,
  kEvPlayTime = 34,
};

constexpr game_mode_t kTimeAttack = 0, kHeartMode = 2, kVersus = 3;
// Start_Ctrl raises start_wait before testing it against this, so the loading step lasts at least
// 180 calls even when the files are ready sooner.
constexpr int32_t kLoadMinFrames = 180;

// Packs a set number into the upper 16 bits and an entry into the lower 16: Anim(47, 8) is
// 0x2F0008. An entry above 0xFFFF would spill into the set number.
uint32_t Anim(uint32_t set, uint32_t n) { return (set << 16) | n; }

// Screen x and y of a plate, indexed by race rank 0 to 3, so a plate's place follows the rank and
// not the cabinet number.
const float kPlatePos[4][2] = {{498.0f, 193.5f}, {458.0f, 266.0f}, {416.0f, 337.5f}, {376.0f, 410.0f}};
// Car-name animations by car kind; then the two special liveries.
const uint32_t kCarNameAnim[12] = {Anim(47, 8),  Anim(47, 5), Anim(47, 9), Anim(47, 3),
                                   Anim(47, 4),  Anim(47, 6), Anim(47, 10), Anim(47, 2),
                                   Anim(47, 7),  Anim(47, 1), Anim(73, 0), Anim(73, 1)};
// Start scene by car kind, for a race with one entry; a race with more entries uses
// kStartSceneLinked whatever the car.
const int32_t kStartSceneSingle[10] = {11, 12, 14, 11, 13, 14, 13, 12, 11, 11};
constexpr int32_t kStartSceneLinked = 10;

// What the loading screen prints: one table of display names and music titles.
const char* const kCarDisplayName[10] = {"ROADSTER", "COUPE",   "SPEEDSTER", "SEDAN",   "SPORT",
                                         "HATCH",    "TOURER",  "SPIDER",    "CRUISER", "CLASSIC"};
const char* const kMusicTitle[3] = {"SUNSET DRIVE", "OPEN ROAD", "NIGHT CRUISE"};

// Step of Start_Ctrl. It runs 0, 1, 2, 4, 53, 54, 57, 58; the first two are passed over when the
// cabinet has no twin steering.
int32_t game_start_progress_code = 0;
// Frames left of the countdown. START, GAME and RESTART each count it down in their own control
// function, so it carries on across a mode change.
int16_t start_up_timer = 0;
int32_t give_up_enable = 0;
int16_t continue_count = 0;
int32_t entry_cnt = 1;
int32_t start_wait = 0;
// Handle of the twin-steering notice while it plays; negative means there is none to wait for or
// delete.
long twin_notice = -1;

int32_t file_load_progress_code = 0;
uint32_t file_load_done = 0;  // which of a step's polled loads have finished
GameFileLoadLists lists{};

int32_t give_up_flag = 0;
// Step of the give-up menu: 0 opening, 1 choosing, 3 the short hold after the choice changed, 2
// closing.
int8_t give_up_sub_mode = 0;
int8_t give_up_sub_mode_timer = 0;

uint32_t game_play_all_timer = 0;

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Countdown, play time and small interfaces
// ---------------------------------------------------------------------------------------------

int16_t GetStartUpTimer() { return start_up_timer; }
void SetStartUpTimer(uint16_t frames) { start_up_timer = int16_t(frames); }
// There is no floor here: taking off more than is left makes the countdown negative, while
// Game_Ctrl stops its own decrement at zero.
void DecStartUpTimer(uint16_t frames) { start_up_timer = int16_t(start_up_timer - frames); }
int32_t Get_GamePlayTime() { return int32_t(game_play_all_timer); }
int16_t Get_ContinueCount() { return continue_count; }
int32_t GetGiveUpFlag() { return give_up_flag; }
int8_t GetGiveUpSubMode() { return give_up_sub_mode; }
int8_t GetGiveUpSubModeTimer() { return give_up_sub_mode_timer; }
// Writes the three menu values directly, without the timer and sound requests that GiveUp_Init and
// GiveUpConfirm make along with them.
void SetGiveUpStateForTest(int32_t flag, int8_t sub_mode, int8_t timer) {
  give_up_flag = flag;
  give_up_sub_mode = sub_mode;
  give_up_sub_mode_timer = timer;
}
int32_t GetGameStartProgress() { return game_start_progress_code; }

void GamePlayTime_Init(void*) { game_play_all_timer = 0; }
// Counts calls of the play-time task, which Start_Init opens, so the loading screen's frames are
// counted as well as the driving.
void GamePlayTime_Ctrl(void*) { ++game_play_all_timer; }
void GamePlayTime_Disp(void*) {}
void GamePlayTime_Dest(void*) {}

// ---------------------------------------------------------------------------------------------
// 3. Race-file loading
// ---------------------------------------------------------------------------------------------

namespace {

// Appends to a loaded list; a full list drops the id and says so once a loading.
bool Remember(int32_t* list, int32_t* count, int32_t capacity, int32_t id, const char* what) {
  // The callers open the load request before coming here, and FreeMemShortCut frees sets and
  // motions by these lists alone. The capacities in GameFileLoadLists must therefore cover the
  // requests one race can make. Duplicates are not filtered: an id asked for twice takes two
  // places.
  if (*count >= capacity) {
    if (!lists.overflow)
      std::printf("CtrlGameFileLoad: the %s list is full (%d); %d is not remembered\n", what,
                  capacity, id);
    lists.overflow = 1;
    return false;
  }
  list[(*count)++] = id;
  return true;
}

// Set 0 of sprites and of models is resident from the boot; a 0 or a negative number from a
// table means nothing to load, and must never be freed with the race's files.
void ReqSprite(int32_t set, hmmHeapType heap) {
  if (set < 1) return;
  LoadXstsetSpriteRequestOpen(set, heap);
  Remember(lists.sprite, &lists.sprite_count, GameFileLoadLists::kSprites, set, "sprite set");
}
void ReqSprani(int32_t set, hmmHeapType heap) {
  if (set < 1) return;
  LoadSpraniRequestOpen(set, heap);
  Remember(lists.sprani, &lists.sprani_count, GameFileLoadLists::kSpranis, set, "animation");
}
// hold only changes which request is opened. Both kinds go into the same list, are waited for
// through ModelsDone and are freed by the same call.
void ReqModel(int32_t set, hmmHeapType heap, bool hold = false) {
  if (set < 1) return;
  if (hold) {
    LoadXmtsetHoldObjectRequestOpen(set, heap);
  } else {
    LoadXmtsetObjectRequestOpen(set, heap);
  }
  Remember(lists.model, &lists.model_count, GameFileLoadLists::kModels, set, "model set");
}
// Unlike the set requests this has no check for numbers below 1; the callers pass fixed motion
// numbers from 6 to 39.
void ReqMotion(int32_t n, hmmHeapType heap) {
  ReadMotionDataRequestOpen(n, heap);
  Remember(lists.motion, &lists.motion_count, GameFileLoadLists::kMotions, n, "motion");
}

// These four ask about the outstanding requests of a whole kind, so a step that waits on one also
// waits for requests opened in earlier steps.
bool SpritesDone() { return LoadXstsetSpriteRequestIsDoneAll() != 0; }
bool SpranisDone() { return LoadSpraniRequestIsDoneAll() != 0; }
bool ModelsDone() { return LoadXmtsetObjectRequestIsDoneAll() != 0; }
bool MotionsDone() { return ReadMotionDataRequestIsDoneAll() != 0; }

const char* Name(int32_t n) { return GetStartUpStageFileName(n); }

// Polls one of a step's loads until it reports done (0), then never again; bit picks its flag.
bool Polled(int bit, int32_t busy) {
  if (busy) return false;
  file_load_done |= 1u << bit;
  return true;
}
bool Done(int bit) { return (file_load_done >> bit) & 1u; }

// The flags are cleared with the step change because the steps reuse the same bits: bit 0 is the
// stage collision in step 5 and the course-object table in step 13.
void Advance(int32_t code) {
  file_load_progress_code = code;
  file_load_done = 0;
}

// One step of the race's loads: kAgain goes straight on to the next step in the same frame;
// otherwise the step has been taken and the value is what CtrlGameFileLoad returns.
constexpr int32_t kAgain = -1;

// Progress 20 to 27: the race's driver and traffic model sets, one a step with a wait between.
int32_t StepRaceModels(int32_t p, bool ta) {
  static const int32_t kRaceModels[4] = {kXmtDriverRival, kXmtDriverGal, kXmtDriverGalUsa, kXmtOthCar};
  // Even steps request, odd steps wait: 20, 22, 24 and 26 give indexes 0 to 3, and 27 hands over
  // to the motions at 28. Time attack walks through the same steps without requesting, since it
  // has neither rival nor traffic.
  if ((p & 1) == 0) {
    if (!ta) ReqModel(kRaceModels[(p - 20) / 2], HMM_MAIN);
  } else if (!ModelsDone() || !MotionsDone()) {
    return 0;
  }
  Advance(p + 1);
  return 0;
}

// Progress 28 to 41: the race's motions, one a step with a wait between.
int32_t StepRaceMotions(int32_t p, bool ta) {
  static const int32_t kRaceMotions[6] = {35, 36, 37, 38, 39, 34};
  // Steps 28 to 38 request indexes 0 to 5 on the even numbers and wait on the odd ones. Steps 40
  // and 41 have nothing to do and pass in one frame each, which brings the progress to 42 for the
  // stage models.
  if (p <= 39 && (p & 1) == 0) {
    if (!ta) ReqMotion(kRaceMotions[(p - 28) / 2], HMM_CS);
  } else if (p <= 39 && !MotionsDone()) {
    return 0;
  }
  Advance(p + 1);
  return 0;
}

// Progress 4, 55, 56 and 16 to 19: the sprites of the race screens, the chosen car and the
// model sets every race shares.
int32_t StepSelectionLoads(int32_t p, bool vs) {
  switch (p) {
    case 4:
      // Stays on for the whole loading; Start_Ctrl switches it off once the race is open and its
      // progress is 58.
      FileLoadBlindMode(1);
      InitLoadCollision(0);
      InitLoadCollision(1);
      Advance(55);
      // The one step that returns kAgain, so step 55 opens its first requests in the same call.
      return kAgain;
    case 55:
      ReqSprite(kXstGameCvt, HMM_CS);
      if (vs) {
        ReqSprite(kXstFight, HMM_CS);
        ReqSprite(kXstMatchupCar6, HMM_CS);
      }
      Advance(56);
      return 0;
    case 56:
      // The animation sets are requested after their sprite sets have finished; until then the
      // step repeats without opening anything.
      if (!SpritesDone()) return 0;
      ReqSprani(kXstGameCvt, HMM_CS);
      if (vs) {
        ReqSprani(kXstFight, HMM_CS);
        ReqSprani(kXstMatchupCar6, HMM_CS);
      }
      Advance(16);
      return 0;
    case 16: {
      // The car kind is read here, so the choice of car must be settled before the loading gets
      // this far. A meter or car table entry below 1 is skipped by the request helpers.
      const int32_t k = GetSelCarKind();
      const int32_t meter = GetMeterXst(k);
      ReqSprite(meter, HMM_CS);
      ReqSprani(meter, HMM_CS);
      ReqModel(GetPlCarXmtset(k), HMM_MAIN, true);
      ReqSprite(kXstDriverChange, HMM_CS);
      ReqSprani(kXstDriverChange, HMM_CS);
      Advance(17);
      return 0;
    }
    case 17:
      if (!SpritesDone() || !SpranisDone() || !ModelsDone()) return 0;
      Advance(18);
      return 0;
    case 18:
      if (!SpranisDone()) return 0;
      // The effect remains set until step 44 has seen the models finish, so the model requests
      // from here through step 43 are processed with it on.
      vsSetDynamicSceneEffect(1, uint32_t(GetStartUpSceneEfc()));
      ReqModel(kXmtRcAll, HMM_MAIN);
      ReqModel(kXmtVShadow, HMM_MAIN, true);
      for (int32_t s : {kXmtCourseObjCommon, kXmtChrDrM00, kXmtChrDrM07, kXmtPcColor}) ReqModel(s, HMM_MAIN);
      ReqMotion(6, HMM_MAIN);
      ReqMotion(32, HMM_MAIN);
      Advance(19);
      return 0;
    case 19:
      if (!ModelsDone() || !MotionsDone()) return 0;
      Advance(20);
      return 0;
    default:
      return 0;
  }
}

// Progress 42 to 46: the character and start-up stage model sets.
int32_t StepStageModels(int32_t p, game_mode_t g, bool ta) {
  switch (p) {
    case 42: {
      // With no game mode chosen yet the progress stays at 42, because the mode decides whether a
      // companion's model is needed.
      if (g < 0) return 0;
      if (!ta) {
        const int32_t c = GetCharXmtset(1);
        ReqModel(c, HMM_MAIN);
        // Some characters need a second model set. The number from the table is compared, not the
        // character, so a changed table entry must keep its pair here.
        if (c == kXmtChrDrM01) ReqModel(kXmtChrDrM08, HMM_MAIN);
        if (c == kXmtChrDrM06) ReqModel(kXmtChrDrGh00, HMM_MAIN);
        if (c == kXmtChrDrG00Usa) ReqModel(kXmtChrDrG01Usa, HMM_MAIN);
      }
      Advance(43);
      return 0;
    }
    case 43:
      if (!ModelsDone()) return 0;
      ReqModel(GetStartUpStageXmtset(10), HMM_CS);
      Advance(44);
      return 0;
    case 44:
      if (!ModelsDone()) return 0;
      // Ends the bracket opened in step 18; moving it ahead of the wait above would change the
      // effect while models are still loading.
      vsSetDynamicSceneEffect(0, 0);
      Advance(45);
      return 0;
    case 45: {
      // Loading begun during the selection stops here until the selector mode has ended. The
      // start-up stage number, scene effect and game version are read after that.
      if (GetCurrentMode() == MODE_SELECTOR) return 0;
      const uint32_t efc = uint32_t(GetStartUpSceneEfc());
      vsSetStaticSceneEffect(1, efc);
      vsSetDynamicSceneEffect(1, efc);
      for (int32_t n : {0, 2, 6}) ReqModel(GetStartUpStageXmtset(n), HMM_CS);
      const game_ver_t ver = GetGameVer();
      // Versions 1 and 4 take one character set with motion 23; the other versions take a
      // different set with motion 33. The model and its motion must be changed together.
      if (ver != 1 && ver != 4) {
        ReqModel(kXmtChrAut04Cvt, HMM_CS);
        ReqMotion(33, HMM_CS);
      } else {
        ReqModel(kXmtChrDrM05, HMM_CS);
        ReqMotion(23, HMM_CS);
      }
      if (GetStartUpStageUniqueNum() == 28) {
        ReqSprite(kXstEfctFlor, HMM_CS);
        ReqSprani(kXstEfctFlor, HMM_CS);
      }
      Advance(46);
      return 0;
    }
    case 46:
      // The sprites and animations are waited for too, because stage 28 requests them in step 45.
      // The two effects are cleared only when nothing requested under them is pending.
      if (!ModelsDone() || !MotionsDone() || !SpritesDone() || !SpranisDone()) return 0;
      vsSetStaticSceneEffect(0, 0);
      vsSetDynamicSceneEffect(0, 0);
      Advance(5);
      return 0;
    default:
      return 0;
  }
}

// Progress 5 to 13: the course's collision, environment, area, course-object and traffic files.
int32_t StepCourseFiles(int32_t p, game_mode_t g, bool ta) {
  switch (p) {
    case 5: {
      // The start-up place's branch road comes with its stage: the area task starts with the
      // branch machine idle, which lets cars onto the branch before its first branch load.
      const bool stage = Done(0) || Polled(0, Name(0) ? LoadCollision(Name(0), 0) : 0);
      const bool branch = Done(1) || Polled(1, Name(1) ? LoadCollision(Name(1), 1) : 0);
      if (!stage || !branch) return 0;
      InitLoadScnEnvTable();
      Advance(9);
      return 0;
    }
    case 9:
      // No Done test is needed with a single load: the frame that finishes it also leaves the
      // step.
      if (!Polled(0, LoadScnEnvTable(Name(5), Name(6), Name(7)))) return 0;
      InitLoadAreaTable();
      Advance(11);
      return 0;
    case 11:
      // The two area tables load one after the other: the second is not touched until bit 0 is
      // set, and Done(0) then keeps the first from being called again.
      if (!Done(0) && !Polled(0, LoadAreaTable(Name(4), 0))) return 0;
      if (!Polled(1, LoadAreaTable(Name(12), 1))) return 0;
      Advance(12);
      return 0;
    case 12:
      // The tables of both roads are initialised before step 13 polls its loaders, and that step
      // fills road 0. Time attack leaves out the traffic tables here and in the polling alike.
      InitLoadOsoTable(0);
      InitLoadOsoDynamics(0);
      if (!ta) {
        InitLoadOthCar2Data(0);
        InitLoadOthcarPercentTbl(0);
        InitLoadOthcarRelativeVelocityTbl();
      }
      InitLoadOsoTable(1);
      InitLoadOsoDynamics(1);
      if (!ta) {
        InitLoadOthCar2Data(1);
        InitLoadOthcarPercentTbl(1);
      }
      Advance(13);
      return 0;
    case 13: {
      // Heart mode may have its own course-object table for the start-up place; a null answer
      // falls back to the stage's usual one.
      const char* quest = g == kHeartMode ? getQuestOsoFileName(GetStartUpStagePlaceNum()) : nullptr;
      const char* table = quest ? quest : Name(8);
      if (!Done(0)) Polled(0, LoadOsoTable(table, 0));
      if (!Done(1)) Polled(1, LoadOsoDynamics(Name(10), 0));
      if (!ta) {
        if (!Done(2)) Polled(2, LoadOthCar2Data(0, GetStartUpStageXmtset(11)));
        if (!Done(3)) Polled(3, LoadOthcarPercentTbl(Name(13), 0));
        if (!Done(4)) Polled(4, LoadOthcarRelativeVelocityTbl(Name(15)));
      }
      // Bits 0 and 1 are the course objects, bits 2 to 4 the traffic, which time attack never
      // polls. With flags 0x17 against 0x1F, bit 3 is missing and the step repeats; testing for
      // 0x1F in time attack would wait forever.
      const uint32_t need = ta ? 0x3u : 0x1Fu;
      if ((file_load_done & need) != need) return 0;
      LoadImminentLimitTbl(Name(16),
                           static_cast<const tagImminentLimitTbl*>(GetStartUpStageImmLmtTblAdr()));
      FileLoadAnnounceMode(0);
      // Must come before step 48, which polls the skeleton read prepared here.
      InitReadSkeltonData();
      Advance(48);
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace

const GameFileLoadLists& GetGameFileLoadLists() { return lists; }
int32_t GetGameFileLoadProgress() { return file_load_progress_code; }

// Empties the lists without freeing what they name, so files of an earlier race have to be
// released through FreeMemShortCut first.
void InitGameFileLoad() {
  lists = GameFileLoadLists{};
  Advance(4);
}

namespace {

int32_t GameFileLoadStep(int32_t p) {
  const game_mode_t g = GetGameMode();
  const bool ta = g == kTimeAttack;
  if (p >= 20 && p <= 27) return StepRaceModels(p, ta);
  if (p >= 28 && p <= 41) return StepRaceMotions(p, ta);
  switch (p) {
    case 4: case 55: case 56: case 16: case 17: case 18: case 19:
      return StepSelectionLoads(p, g == kVersus);
    case 42: case 43: case 44: case 45: case 46:
      return StepStageModels(p, g, ta);
    case 5: case 9: case 11: case 12: case 13:
      return StepCourseFiles(p, g, ta);
    case 48:
      if (!Polled(0, ReadSkeletonData())) return 0;
      Tmp_init_goal_time(g, int32_t(GetGameVer()));
      Tmp_init_goal_player(g, int32_t(GetGameVer()));
      Advance(50);
      return 0;
    case 50:
      // The end of the loading. The progress is not advanced, so later calls go on answering 1
      // while Start_Ctrl waits out its minimum time. During the selector it answers 0 even though
      // the files are in.
      return GetCurrentMode() != MODE_SELECTOR ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace

// Call once a frame until it returns nonzero. A call takes one step and never blocks on a load;
// the loop exists for kAgain alone.
int32_t CtrlGameFileLoad() {
  for (;;) {
    const int32_t r = GameFileLoadStep(file_load_progress_code);
    if (r != kAgain) return r;
  }
}

void FreeMemShortCut() {
  // Requests are cancelled before the frees, so that a load still queued does not arrive for a set
  // that has just been released.
  FileLoadRequestCancelAll();
  ReadXmtsetCancelAll();
  for (int32_t i = 0; i < lists.sprite_count; ++i) FreeSpriteData(lists.sprite[i]);
  for (int32_t i = 0; i < lists.sprani_count; ++i) FreeSpraniData(lists.sprani[i]);
  for (int32_t i = 0; i < lists.motion_count; ++i) FreeMotionData(lists.motion[i]);
  for (int32_t i = 0; i < lists.model_count; ++i) FreeObjectData(lists.model[i]);
  FreeCollision(0);
  FreeCollision(1);
  FreeScnEnvTable();
  FreeAreaTable();
  for (int32_t road : {0, 1}) {
    FreeOsoTable(road);
    FreeOsoDynamics(road);
  }
  // With the lists empty, a second call has no sets or motions left to free. The progress code is
  // left alone, so a new loading has to begin with InitGameFileLoad.
  lists = GameFileLoadLists{};
}

// ---------------------------------------------------------------------------------------------
// 4. START
// ---------------------------------------------------------------------------------------------

namespace {

// Plates show only what can be drawn: every value from another cabinet is checked before it
// picks a position, an animation or a frame, and an entry with any value out of range is left out.
void PutPlate(int32_t i) {
  const int32_t mission = CommRace_GetSelMission(i);
  // A negative mission leaves the entry without a plate before its other values are read.
  if (mission < 0) return;
  const int32_t rank = CommRace_GetRank(i);
  const int32_t node = CommRace_GetNodeID(i);
  const int32_t kind = CommRace_GetCarKind(i);
  int32_t colour = CommRace_GetCarColor(i);
  // These limits match the tables and frames used below: four positions, ten ordinary car names,
  // colours 1 to 8. Widening one means extending its table first.
  if (rank < 0 || rank > 3 || node < 0 || node > 3 || kind < 0 || kind > 9 || colour < 1 ||
      colour > 8 || mission > 1) {
    return;
  }
  // Colours 4 and 5 share a name frame: both come out as frame 3 after the subtraction below.
  if (colour == 5) colour = 4;
  D3DXMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  m._41 = kPlatePos[rank][0];
  m._42 = kPlatePos[rank][1];
  put_sprani_frame(Anim(47, 0), 5, &m, 0);
  // Colour 8 on kinds 7 and 0 selects a special name animation with a single frame. Other kinds in
  // colour 8 use frame 7 of their ordinary name.
  if (colour == 8 && kind == 7) {
    put_sprani_frame(kCarNameAnim[10], 5, &m, 0);
  } else if (colour == 8 && kind == 0) {
    put_sprani_frame(kCarNameAnim[11], 5, &m, 0);
  } else {
    put_sprani_frame(kCarNameAnim[kind], 5, &m, colour - 1);
  }
  if (i == CommRace_GetPlayerCarID()) put_sprani_frame(Anim(44, 15), 5, &m, 0);
  put_sprani_frame(Anim(47, 11), 5, &m, node);
  put_sprani_frame(Anim(47, 12), 5, &m, mission);
}

// A count of 0 or less becomes 1, which gives StartOpenRace the single-car scene.
int32_t ClampEntries(int32_t n) { return n < 1 ? 1 : (n > 4 ? 4 : n); }

void StartOpenRace() {
  const game_mode_t g = GetGameMode();
  EventOpenPlCar();
  if (g == kTimeAttack) EventOpenGhostCar();
  EventOpenOso(0);
  EventOpenOso(1);
  EventOpen(EV_OBSERVER, kEvObserver);
  EventOpen(EV_CAMERA, kEvCamera);
  EventOpen(EV_AREA, kEvArea);
  EventOpen(EV_SKY, kEvSky);
  EventOpen(EV_PART_EFC, kEvParticle);
  EventOpen(EV_NAVI_PUB, kEvNavi);
  EventOpen(EV_GAD_PUB, kEvResultDisp);
  // Start_Ctrl closes the sound event when loading ends; the check avoids opening it a second time
  // if it is still open.
  if (!CheckEventOpen(EV_SOUND)) EventOpen(EV_SOUND, kEvSound);
  EventOpen(EV_SCN_EFC, kEvScnEfc);
  EventOpen(EV_ROB01, kEvDriver);
  if (g != kTimeAttack) EventOpen(EV_ROB02, kEvHeroine);
  if (g == kVersus) EventOpen(EV_VOICE_FIGHT, kEvVoiceFight);
  EventOpen(EV_ROB03, kEvFlagMan);
  EnableAllFog();
  const int32_t n = ClampEntries(entry_cnt);
  if (n > 1) {
    StartPettyAutoScene(kStartSceneLinked);
  } else {
    const int32_t kind = GetSelCarKind();
    // The kind indexes a ten-entry table. Outside it the start scene is skipped with a message,
    // and the race still opens.
    if (kind >= 0 && kind < 10) {
      StartPettyAutoScene(kStartSceneSingle[kind]);
    } else {
      std::printf("Start_Ctrl: car kind %d has no start scene\n", kind);
    }
  }
}

}  // namespace

void Start_disp() {
  // A single entry draws neither plates nor the link icon. A count of 0 or less draws no plate but
  // still reaches the icon, and a count above 4 is cut to the four plates there is room for.
  if (entry_cnt == 1) return;
  const int32_t n = entry_cnt < 0 ? 0 : (entry_cnt > 4 ? 4 : entry_cnt);
  for (int32_t i = 0; i < n; ++i) PutPlate(i);
  DispPoNhIcon();
}

void Disp_load_scene() {
  const game_mode_t g = GetGameMode();
  const game_ver_t ver = GetGameVer();
  int32_t n = -1;
  if (g >= 0 && g <= 2) {
    // Indexed by game version; -1 means no loading picture. Mode 2 with version 0 gives animation
    // 15, and version 2 in these modes draws nothing.
    static const int32_t kByVer[5] = {15, 16, -1, 13, 14};
    if (ver < 5) n = kByVer[ver];
  } else {
    static const int32_t kByVer[5] = {19, 20, 21, 17, 18};
    if (ver < 5) n = kByVer[ver];
  }
  if (n < 0) return;
  // Added once, in step 2 of Start_Ctrl, and looped over frames 0 to 119, so it keeps running
  // through the wait without being added again.
  sprani_add_list_section(Anim(47, uint32_t(n)), 2, SPRANI_LOOP, 0, 119);
}

// Returns null outside the table. Callers must check before printing, as a null string is not
// valid for %s.
const char* CarDisplayName(int32_t kind) { return kind >= 0 && kind < 10 ? kCarDisplayName[kind] : nullptr; }
const char* MusicTitle(int32_t kind) { return kind >= 0 && kind < 3 ? kMusicTitle[kind] : nullptr; }

void DispLoadSceneFont() {
  if (GetCurrentMode() != MODE_START) return;
  const int32_t kind = GetSelCarKind();
  const int32_t bgm = GetSelBgmKind();
  const game_mode_t g = GetGameMode();
  sprSetPrintFont(6);
  sprSetFontPriority(4);
  sprLocateP(30, 45);
  sprPrintf("CAR:%s", CarDisplayName(kind) ? CarDisplayName(kind) : "");
  sprLocateP(30, 65);
  sprPrintf("SHIFT:%s", evwork_sel.mission == 1 ? "MANUAL" : "AUTOMATIC");
  sprLocateP(30, 85);
  sprPrintf("MUSIC:%s", MusicTitle(bgm) ? MusicTitle(bgm) : "");
  sprLocateP(30, 105);
  sprPrintf("MODE:%s", g == 0 ? "TIME ATTACK MODE" : (g == 2 ? "QUEST MODE" : "PRALIX MODE"));
}

void Start_Init() {
  const game_mode_t g = GetGameMode();
  InitPlCarInitValTblPtr();
  InitGhostCarInitValTblPtr();
  InitNormalStartUpTable();
  InitStageStartUpDispMatrix();
  InitOthCarCtrlVariables();
  OthcarEditUtilInitInternal(0);
  OthcarEditUtilInitInternal(1);
  if (g == kTimeAttack) InitGhostCar(GetSelCarKind(), GetSelAbility(), GetSelMission());
  // Frames between the opening of the race and the change to GAME. The timer is set here but first
  // counted down at progress 57, so loading time does not use it up.
  SetCtrlTimer(g == kVersus ? 180 : 120);
  continue_count = 0;
  start_up_timer = 360;
  // A twin-steering cabinet begins with its notice; others go straight to the loading screen.
  game_start_progress_code = CabinetCtrl_IsTwinSteer() ? 0 : 2;
  start_wait = 0;
  twin_notice = -1;
  EventOpen(EV_GAMEPLAYTIME, kEvPlayTime);
  // Taken once for the whole of START: plates, link icon and start scene go by this copy and not
  // by a later change in the link.
  entry_cnt = CommRace_GetEntryNodes();
}

void Start_Ctrl() {
  switch (game_start_progress_code) {
    case 0:
      twin_notice = sprani_add_list(Anim(70, 0), 4, SPRANI_ONCE);
      game_start_progress_code = 1;
      [[fallthrough]];
    case 1:
      // Loading goes on behind the notice, so the time it takes is not lost. End flag 3 lets the
      // sequence move on; a negative handle skips the wait.
      if (twin_notice >= 0 && sprani_get_end_flag(twin_notice) != 3) {
        CtrlGameFileLoad();
        break;
      }
      if (twin_notice >= 0) sprani_delete_list(twin_notice);
      twin_notice = -1;
      game_start_progress_code = 2;
      [[fallthrough]];
    case 2:
      Disp_load_scene();
      Start_disp();
      game_start_progress_code = 4;
      start_wait = 0;
      break;
    case 4: {
      Start_disp();
      ++start_wait;
      const int32_t loaded = CtrlGameFileLoad();
      // Both conditions are needed: the files must be in, and the loading screen must have been up
      // for its minimum time.
      if (loaded && start_wait >= kLoadMinFrames) {
        EventClose(EV_SOUND);
        game_start_progress_code = 53;
      }
      break;
    }
    case 53:
      Start_disp();
      // Holds here until the link reports the start as agreed, so linked cabinets open their races
      // together. Plates and text are still drawn while waiting.
      if (!CommRace_SyncRaceStart()) break;
      game_start_progress_code = 54;
      [[fallthrough]];
    case 54:
      StartOpenRace();
      game_start_progress_code = 57;
      break;
    case 57:
      // Set before the clean-up so that this runs once, and one call after the race was opened.
      // The animations are deleted before their sprite and animation data are freed, since a
      // listed animation still refers to them. Control then falls through to the first countdown
      // frame.
      game_start_progress_code = 58;
      sprani_delete_all();
      FreeSpriteData(21);
      for (int32_t s : {47, 70, 73}) {
        FreeSpriteData(s);
        FreeSpraniData(s);
      }
      [[fallthrough]];
    default:
      if (DecCtrlTimer()) {
        RequestMode(MODE_GAME);
        give_up_enable = 1;
        // Brings the countdown to a fixed value for GAME whatever was left of the 360. The
        // decrement below still applies, so this call ends with 179.
        start_up_timer = 180;
      }
      start_up_timer = int16_t(start_up_timer - 1);
      break;
  }
  // Tested after the switch, so it uses the new step: the text shows from the call that handles
  // step 2 and is gone in the call that passes the link wait.
  if (game_start_progress_code >= 2 && game_start_progress_code <= 53) DispLoadSceneFont();
  if (game_start_progress_code == 58) FileLoadBlindMode(0);
  if (GetRequestPadReset()) RequestMode(MODE_GAMERESET);
}

void Start_Dest() {}

// ---------------------------------------------------------------------------------------------
// 5. GAME
// ---------------------------------------------------------------------------------------------

namespace {

// The give-up menu is offered to a lone cabinet's driver who has stopped after leaving the start
// and holds both switches with the brake down.
bool GiveUpWanted() {
  // give_up_enable is set when START ends and cleared when the menu closes, so the menu comes once
  // per start; continuing does not bring it back. Two or more entries rule it out, as the menu
  // pauses the race.
  if (!give_up_enable || CommRace_GetEntryNodes() >= 2) return false;
  const auto* car = static_cast<const tagEVWORK_CAR*>(GetEventWork(EV_CAR01));
  if (!car || car->kmh >= 11) return false;
  // Within the first 11 units of the main road of stage 0 the car counts as not yet started, so
  // standing on the grid cannot open the menu.
  const bool at_start = car->place.stage == 0 && car->place.road == 0 && car->place.cslen < 11;
  if (at_start) return false;
  return SwitchNow(0x8000) && SwitchNow(0x8000000) && GetVolume(10) > 40;
}

}  // namespace

void Game_Init() {
  // RESTART comes back to suspended tasks, which are resumed one by one. GIVEUP needs none of
  // this, because it lifts the pause flag itself before returning.
  if (GetOldMode() == MODE_RESTART) {
    ResumeSound();
    EventResume(EV_CAR01, 24);
    EventResume(EV_PART_EFC, 1);
    EventResume(EV_AREA, 1);
    EventResume(EV_SKY, 1);
    EventResume(EV_SCN_ENV, 1);
    EventResume(EV_CS_OSO01, 250);
    EventResume(EV_BR_OSO01, 26);
    EventResume(EV_ROB01, 21);
  }
  PrjSndRequest(GetGameMode() == kHeartMode ? 0x40000 : 0x50000);
  // Returning from the menu belongs to the same drive, so the measuring and the frame check carry
  // on instead of starting anew.
  if (GetOldMode() != MODE_GIVEUP) {
    ClrMeasureTimeCounter();
    InitFrameFault();
  }
}

void Game_Ctrl() {
  // Stops at zero, so the countdown begun in START or RESTART finishes here and stays finished.
  if (start_up_timer > 0) start_up_timer = int16_t(start_up_timer - 1);
  switch (GetGameOverState()) {
    case 1:
    case 3:
      RequestMode(MODE_GOAL);
      break;
    case 2:
      RequestMode(MODE_TIMEUP);
      break;
    case 4:
      RequestMode(MODE_RESULT);
      break;
    case 5:
      RequestMode(MODE_LINK_TIMEUP);
      break;
    default:
      // Looked at only when no known end state is reported, so a finished race goes to its end
      // mode even with the switches held.
      if (GiveUpWanted()) {
        RequestMode(MODE_GIVEUP);
        SetEvPauseFlag();
      }
      break;
  }
  if (GetRequestPadReset()) ExecPadReset(MODE_GAMERESET);
  CheckFrameFault();
}

void Game_Dest() {
  // The race resumes after the menu, so its animations must survive this change of mode.
  if (GetRequestMode() == MODE_GIVEUP) return;
  if (GetGameMode() == kVersus) {
    particle_efcSparkDest();
  } else {
    sprani_delete_all();
  }
}

// ---------------------------------------------------------------------------------------------
// 6. GIVEUP
// ---------------------------------------------------------------------------------------------

namespace {

// Length of the menu. It is also what a hurried driver takes off the timer, enough to use up a
// full menu at any moment.
constexpr int32_t kGiveUpFrames = 480;

// Shared by the two steps that can see the timer run out. The flag is left as it stands, so the
// current choice is the one confirmed.
void GiveUpConfirm() {
  SetCtrlTimer(0);
  SetSndQueue(0x10034);
  give_up_sub_mode = 2;
  give_up_sub_mode_timer = 0;
}

bool GiveUpHurried() { return SwitchOn(16) || VolumeSwitch(9); }

}  // namespace

void GiveUp_Init() {
  give_up_sub_mode_timer = 0;
  // The menu opens on not giving up, so a driver who does nothing goes on with the race when the
  // timer ends.
  give_up_flag = 0;
  give_up_sub_mode = 0;
  SetCtrlTimer(kGiveUpFrames);
  SetSndQueue(0x10033);
}

void GiveUp_Ctrl() {
  switch (give_up_sub_mode) {
    case 0:
      // The 29th call ends the opening; the choice cannot be changed or the timer run before then.
      if (++give_up_sub_mode_timer >= 29) {
        give_up_sub_mode = 1;
        give_up_sub_mode_timer = 0;
      }
      break;
    case 1: {
      const int32_t before = give_up_flag;
      const int32_t wheel = GetVolume(8);
      // A wheel value from -64 to 64 keeps the present choice, so a centred wheel does not undo
      // it. With both switches down giving up wins, as it is tested first.
      if (wheel < -64 || SwitchNow(0x4000000)) {
        give_up_flag = 1;
      } else if (wheel >= 65 || SwitchNow(0x8000000)) {
        give_up_flag = 0;
      }
      if (give_up_flag != before) {
        give_up_sub_mode = 3;
        give_up_sub_mode_timer = 0;
        break;
      }
      // Runs from 0 to 58 and starts over, which also keeps it within int8_t.
      give_up_sub_mode_timer = int8_t((give_up_sub_mode_timer + 1) % 59);
      if (GiveUpHurried()) SubCtrlTimer(kGiveUpFrames);
      if (DecCtrlTimer()) GiveUpConfirm();
      break;
    }
    // After a change the choice is held for 15 calls, so the selection cannot flicker. The menu
    // timer still runs, and it can confirm from here. The step timer is not reset on the way back,
    // so choosing resumes at 15.
    case 3:
      ++give_up_sub_mode_timer;
      if (GiveUpHurried()) SubCtrlTimer(kGiveUpFrames);
      if (DecCtrlTimer()) {
        GiveUpConfirm();
      } else if (give_up_sub_mode_timer == 15) {
        SetSndQueue(0x10004);
        give_up_sub_mode = 1;
      }
      break;
    case 2:
      if (++give_up_sub_mode_timer >= 29) {
        // Both answers lead back to GAME. Giving up puts the game timer below zero first, and no
        // end mode is requested from here.
        if (give_up_flag == 1) SetGameTimer(-100);
        RequestMode(MODE_GAME);
        ClrEvPauseFlag();
        give_up_enable = 0;
      }
      break;
    default:
      break;
  }
  if (GetRequestPadReset()) ExecPadReset(MODE_GAMERESET);
}

void GiveUp_Dest() {}

// ---------------------------------------------------------------------------------------------
// 7. RESTART
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int32_t kRestartMinFrames = 1200;

// The time a continue gives: the stage's time extension for the part of the stage still to
// drive, at least kRestartMinFrames (the difference is booked as the restart addition).
int32_t RestartTime(tagEVWORK_CAR* car) {
  // Without a car the sum is made for the very start of stage 0, which gives the full extension.
  const int32_t stage = car ? int32_t(car->place.stage) : 0;
  const int32_t course = GetMaxCsLenByTbl(stage, 0);
  const int32_t total = course + GetMaxCsLenByTbl(stage, 1);
  int32_t position = car ? car->place.cslen : 0;
  // Distances on the branch count from after the main road: 200 along it with a main road of 3000
  // is position 3200.
  if (car && car->place.road != 0) position += course;
  // A stage whose lengths add up to nothing has all of its time still to earn.
  float ratio = total > 0 ? 1.0f - float(position) / float(total) : 1.0f;
  // A position beyond the summed length would otherwise take time away.
  if (ratio < 0.0f) ratio = 0.0f;
  const int32_t extension = int32_t(float(GetExtendedTime(GetGameMode(), stage, asgGetDifficulty())) * ratio);
  // Example: total 4000, position 1000 and an extension of 2400 give 2400 * 0.75 + 60 = 1860, with
  // no addition. At position 3000 it is 600 + 60 = 660, raised to 1200 with 540 booked as the
  // addition. Stage level 4 adds 660 in place of 60.
  int32_t t = extension + (GetNowStageLevel(stage) == 4 ? 660 : 60);
  if (t < kRestartMinFrames) {
    SetReStartAdditionGameTime(kRestartMinFrames - t);
    t = kRestartMinFrames;
  } else {
    SetReStartAdditionGameTime(0);
  }
  return t;
}

}  // namespace

void ReStart_Init() {
  auto* car = static_cast<tagEVWORK_CAR*>(GetEventWork(EV_CAR01));
  // Adds the negative of the present score, which brings it to zero for the continued game.
  if (car) AddScore(car, nullptr, -get_score(car), GB_TYPE_RESET);
  // The extra 600 comes on top of the minimum, so a continue starts with at least 1800 on the
  // timer. It is not part of the booked addition.
  SetGameTimer(RestartTime(car) + 600);
  SetTimeUpFlag(0);
  SetStageClearFlag(0);
  SetTimeExtendFlag(0);
  SetGoalFlag(0);
  // Game_Ctrl chooses its next mode by this state; left uncleared, it would leave GAME again at
  // once.
  SetGameOverState(0);
  SetCtrlTimer(240);
  // 60 more than the mode's own 240 frames, so the countdown is still running when GAME takes over
  // and finishes there.
  start_up_timer = 300;
  ++continue_count;
  adxSetVolume(0, adxGetDefaultVolume(0), 60);
  adxStop(1);
  ClearDispContinue();
  StartPettyAutoScene(7);
}

void ReStart_Ctrl() {
  if (DecCtrlTimer()) RequestMode(MODE_GAME);
  // No floor is needed: the mode's timer ends well before the 300 frames set in ReStart_Init are
  // used up.
  start_up_timer = int16_t(start_up_timer - 1);
  if (GetRequestPadReset()) ExecPadReset(MODE_GAMERESET);
}

void ReStart_Dest() {}
