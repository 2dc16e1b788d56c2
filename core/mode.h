// Mode machine: the 30 main modes, requests, the modes' frame timer, the game mode and course set.
//
// Sections:
//   1. types
//   2. the machine
//   3. timer, game mode, course set, pad reset and pause
//   4. the mode handlers (boot and attract, race start and play, menu and selector, race end)
//   5. the selection store (kept with the menu and selector modes)
//   6. the attract state (kept with the boot and attract modes) and its link-play record
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// 1. Types
// ---------------------------------------------------------------------------------------------

enum MainMode : int32_t {
  MODE_SYSTEM = 0,
  MODE_WARNING,
  MODE_INFO,
  MODE_ADVERTISE,
  MODE_TITLE,
  MODE_RATING,
  MODE_ENTRY,
  MODE_ADVEXIT,
  MODE_ERROR,
  MODE_MENU,
  MODE_SELECTOR,
  MODE_SELEXIT,
  MODE_SELRESET,
  MODE_START,
  MODE_RESTART,
  MODE_GAME,
  MODE_GIVEUP,
  MODE_GOAL,
  MODE_TIMEUP,
  MODE_LINK_TIMEUP,
  MODE_RESULT,
  MODE_CONTINUE,
  MODE_ENDING,
  MODE_ROUTEMAP,
  MODE_T_RANKING,
  MODE_PASSWORD,
  MODE_GAMEOVER,
  MODE_GAMEEXIT,
  MODE_GAMERESET,
  MODE_G_NAMEENTRY,
  MODE_COUNT
};

typedef int32_t game_mode_t;   // 0 time attack, 1 main, 2 heart, 3 versus, -1 being chosen
typedef uint32_t game_ver_t;   // course set 0 to 4; 3 and 4 are the consecutive sets

typedef void (*ModeFunc)();

struct MODE_TBL {
  ModeFunc init;
  ModeFunc ctrl;
  ModeFunc dest;
  const char* name;
};

// ---------------------------------------------------------------------------------------------
// 2. The machine
// ---------------------------------------------------------------------------------------------

void InitModeControl();
void ModeControl();
void RequestMode(MainMode mode);
MainMode GetCurrentMode();
MainMode GetRequestMode();
MainMode GetOldMode();
const char* GetModeStr();
const char* GetModeName(MainMode mode);  // name of any mode; null outside the table

// ---------------------------------------------------------------------------------------------
// 3. Timer, game mode, course set, pad reset and pause
// ---------------------------------------------------------------------------------------------

void SetCtrlTimer(int32_t frames);
int32_t GetCtrlTimer();
void SubCtrlTimer(int32_t frames);
int32_t DecCtrlTimer();
void SetGameMode(game_mode_t mode);
game_mode_t GetGameMode();
void SetGameVer(game_ver_t ver);
game_ver_t GetGameVer();
int32_t CheckRenVer();
void SetReqPadReset(int32_t flag);
int32_t GetRequestPadReset();
void ExecPadReset(MainMode mode);
void CheckPause();
uint8_t GetPauseFlag();
// The pause flag as a pause would set it (tests of what holds while the game is paused).
void SetPauseFlagForTest(uint8_t flag);

// Replaces one row of the mode table (tests drive the machine with their own handlers); returns
// the previous row.
MODE_TBL SetModeTableForTest(MainMode mode, const MODE_TBL& row);

// ---------------------------------------------------------------------------------------------
// 4. Mode handlers
// ---------------------------------------------------------------------------------------------


void System_Init();
void System_Ctrl();
void System_Dest();
void Warning_Init();
void Warning_Ctrl();
void Warning_Dest();
void Info_Init();
void Info_Ctrl();
void Info_Dest();
void Advertise_Init();
void Advertise_Ctrl();
void Advertise_Dest();
void Title_Init();
void Title_Ctrl();
void Title_Dest();
void Rating_Init();
void Rating_Ctrl();
void Rating_Dest();
void Entry_Init();
void Entry_Ctrl();
void Entry_Dest();
void AdvExit_Init();
void AdvExit_Ctrl();
void AdvExit_Dest();
void Error_Init();
void Error_Ctrl();
void Error_Dest();
void Menu_Init();
void Menu_Ctrl();
void Menu_Dest();
void Selector_Init();
void Selector_Ctrl();
void Selector_Dest();
void SelExit_Init();
void SelExit_Ctrl();
void SelExit_Dest();
void SelReset_Init();
void SelReset_Ctrl();
void SelReset_Dest();
void Start_Init();
void Start_Ctrl();
void Start_Dest();
void ReStart_Init();
void ReStart_Ctrl();
void ReStart_Dest();
void Game_Init();
void Game_Ctrl();
void Game_Dest();
void GiveUp_Init();
void GiveUp_Ctrl();
void GiveUp_Dest();
void Goal_Init();
void Goal_Ctrl();
void Goal_Dest();
void TimeUp_Init();
void TimeUp_Ctrl();
void TimeUp_Dest();
void LinkTimeUp_Init();
void LinkTimeUp_Ctrl();
void LinkTimeUp_Dest();
void Result_Init();
void Result_Ctrl();
void Result_Dest();
void Continue_Init();
void Continue_Ctrl();
void Continue_Dest();
void Ending_Init();
void Ending_Ctrl();
void Ending_Dest();
void RouteMap_Init();
void RouteMap_Ctrl();
void RouteMap_Dest();
void TimeRanking_Init();
void TimeRanking_Ctrl();
void TimeRanking_Dest();
void Password_Init();
void Password_Ctrl();
void Password_Dest();
void GameOver_Init();
void GameOver_Ctrl();
void GameOver_Dest();
void GameExit_Init();
void GameExit_Ctrl();
void GameExit_Dest();
void GameReset_Init();
void GameReset_Ctrl();
void GameReset_Dest();
void GhostNameEntry_Init();
void GhostNameEntry_Ctrl();
void GhostNameEntry_Dest();


// The play-time task (behaviour 34) of the race modes.
void GamePlayTime_Init(void* work);
void GamePlayTime_Ctrl(void* work);
void GamePlayTime_Disp(void* work);
void GamePlayTime_Dest(void* work);

// The race start-up countdown.
int16_t GetStartUpTimer();
void SetStartUpTimer(uint16_t frames);
void DecStartUpTimer(uint16_t frames);
int32_t Get_GamePlayTime();
int16_t Get_ContinueCount();

// START's pieces: the entry plates, the loading screen and its captions, the race-file loading
// that the selection begins and START finishes, and the throw-away of what it loaded.
void Start_disp();
void Disp_load_scene();
void DispLoadSceneFont();
// The names the loading screen prints: a car kind's display name and a music kind's title; null
// for a kind that has none.
const char* CarDisplayName(int32_t kind);
const char* MusicTitle(int32_t kind);
void InitGameFileLoad();
int32_t CtrlGameFileLoad();  // 1 when everything is loaded and the mode is not SELECTOR
void FreeMemShortCut();

// The give-up menu, read by the head-up display.
int32_t GetGiveUpFlag();
int8_t GetGiveUpSubMode();
int8_t GetGiveUpSubModeTimer();
// The give-up menu's state as the menu would leave it (tests of the screens that read it).
void SetGiveUpStateForTest(int32_t flag, int8_t sub_mode, int8_t timer);

// One step of the goal movie of a goal rendition (the goal work's frame against its start frame).
void GoalRenditionMovieCtrl();

// The goal as tests read it: the rendition row in use (-1 none), the goal frame, the pause flag,
// the goal movie's state, and the effect frame and point (after the stage's display matrix) of the
// last shuttle the rising-shuttle rendition drew (frame -1: none yet).
struct GoalView {
  int32_t rendition;
  int32_t frame;
  int32_t paused;
  int32_t movie_state;
  int32_t shuttle_frame;
  float shuttle[3];
};
GoalView GetGoalView();
int32_t GetRouteProgress();

// What the race-file loading asked for, in request order (tests and the bench read it).
struct GameFileLoadLists {
  static constexpr int kSprites = 20, kSpranis = 20, kMotions = 30, kModels = 50;
  int32_t sprite[kSprites];
  int32_t sprani[kSpranis];
  int32_t motion[kMotions];
  int32_t model[kModels];
  int32_t sprite_count, sprani_count, motion_count, model_count, sound_count;
  int32_t overflow;  // a request found its list full (said once)
};
const GameFileLoadLists& GetGameFileLoadLists();
int32_t GetGameFileLoadProgress();
int32_t GetGameStartProgress();

// ---------------------------------------------------------------------------------------------
// 5. Selection store
// ---------------------------------------------------------------------------------------------

int32_t GetSelCarKind();   // -1 when none is chosen
int8_t GetSelCarColor();
void SetSelCarKind(int32_t kind);
void SetSelCarColor(int8_t colour);
int32_t GetSelAbility();  // 1 the tuned car; -1 when none is chosen
void SetSelAbility(int32_t ability);
int8_t GetSelMission();
void SetSelMission(int8_t mission);
int8_t GetSelSoundBalance();
void SetSelSoundBalance(int8_t balance);
int8_t GetSelBgmKind();
void SetSelBgmKind(int8_t bgm);
// Car kind, mission, ability, sound balance and music back to -1; the colour is kept.
void ClrSelKind();
uint32_t GetSelectorFrame();
void StopPreLoadSelector();
// Step k of the selection runs behaviour k + 1.
constexpr int kSelStepCount = 18;
extern const int32_t SelExecFuncTable[kSelStepCount];
int32_t GetSelectorProgress();

// ---------------------------------------------------------------------------------------------
// 6. Attract state
// ---------------------------------------------------------------------------------------------

// The attract state as link play carries it from the master cabinet, byte for byte.
struct CommAdvSync {
  uint8_t adv_mode;    // attract step 1 to 4
  uint8_t bgm_idx;     // index into the music table (6 entries)
  uint8_t stage_idx;   // index into the stage table (15 entries)
  uint8_t load_idx;    // index into the loading-screen table (5 entries)
  uint8_t sousa_type;  // the demo's operation type, 0 to 3
};
static_assert(sizeof(CommAdvSync) == 5, "the attract record is 5 bytes");

// Attract step: 1 logo and title, 2 versus demo, 3 and 4 play demos.
int32_t GetAdvMode();
// The next demo's stage, music and loading screen.
uint8_t GetAdvStage();
uint8_t GetAdvBgmKind();
uint8_t GetAdvLoad();
uint8_t GetAdvPlCarKind();
uint8_t GetAdvPlCarColor();
void SetAdvPlCarKind(uint8_t kind);
void SetAdvPlCarColor(uint8_t colour);
void GetAdvSyncData(CommAdvSync* out);
// Adopts the master's record; a record with any value outside its range is refused with a line
// and the local state kept.
void SetAdvSyncData(const CommAdvSync* in);
void SetADV02EndFlag(int32_t flag);
