// Mode machine.
//
// Sections:
//   1. the mode table
//   2. state
//   3. the per-frame step and requests
//   4. timer, game mode, course set, pad reset and pause
#include "core/mode.h"

#include <cstdio>

#include "core/event.h"
#include "core/testing.h"

// ---------------------------------------------------------------------------------------------
// 1. The mode table, in MainMode order
// ---------------------------------------------------------------------------------------------

namespace {

// Pastes the stem into the three handler names: System gives System_Init, System_Ctrl and
// System_Dest.
#define MODE_ROW(stem, name) {stem##_Init, stem##_Ctrl, stem##_Dest, name}

// A row's position is its mode number. The array size rejects surplus rows but not swapped or
// missing ones, so a new mode needs its row at the same place as in the enum. The table is
// writable because SetModeTableForTest replaces rows.
MODE_TBL mode_tbl[MODE_COUNT] = {
    MODE_ROW(System, "SYSTEM"),
    MODE_ROW(Warning, "WARNING"),
    MODE_ROW(Info, "INFO"),
    MODE_ROW(Advertise, "ADVERTISE"),
    MODE_ROW(Title, "TITLE"),
    MODE_ROW(Rating, "RATING"),
    MODE_ROW(Entry, "ENTRY"),
    MODE_ROW(AdvExit, "ADVEXIT"),
    MODE_ROW(Error, "ERROR"),
    MODE_ROW(Menu, "MENU"),
    MODE_ROW(Selector, "SELECTOR"),
    MODE_ROW(SelExit, "SELEXIT"),
    MODE_ROW(SelReset, "SELRESET"),
    MODE_ROW(Start, "START"),
    MODE_ROW(ReStart, "RESTART"),
    MODE_ROW(Game, "GAME"),
    MODE_ROW(GiveUp, "GIVEUP"),
    MODE_ROW(Goal, "GOAL"),
    MODE_ROW(TimeUp, "TIMEUP"),
    MODE_ROW(LinkTimeUp, "LINK_TIMEUP"),
    MODE_ROW(Result, "RESULT"),
    MODE_ROW(Continue, "CONTINUE"),
    MODE_ROW(Ending, "ENDING"),
    MODE_ROW(RouteMap, "ROUTEMAP"),
    MODE_ROW(TimeRanking, "T_RANKING"),
    MODE_ROW(Password, "PASSWORD"),
    MODE_ROW(GameOver, "GAMEOVER"),
    MODE_ROW(GameExit, "GAMEEXIT"),
    MODE_ROW(GameReset, "GAMERESET"),
    MODE_ROW(GhostNameEntry, "G_NAMEENTRY"),
};

#undef MODE_ROW

// ---------------------------------------------------------------------------------------------
// 2. State
// ---------------------------------------------------------------------------------------------

int32_t request_mode_flag = 1;
// As the request flag starts at 1, the first ModeControl call enters this mode through its Init.
MainMode request_mode = MODE_SYSTEM;
MainMode current_mode = MODE_SYSTEM;
MainMode old_mode = MODE_SYSTEM;
int32_t ctrl_timer = 0;
// The value the timer's line last said in the current mode: a screen that holds the timer sets the
// same value every frame, which is said once (a new mode says its first setting again).
int32_t ctrl_timer_said = 0;
bool ctrl_timer_said_valid = false;
game_mode_t game_mode = 1;
game_ver_t game_ver = 0;
int32_t req_pad_reset = 0;
// Copy of req_pad_reset taken once at the top of each ModeControl call, so all handlers in one
// frame read the same answer.
int32_t request_padreset_ok = 0;
uint8_t pause_flag = 0;
uint8_t pause_keep_flag = 0;

inline bool ValidMode(int32_t m) { return m >= 0 && m < MODE_COUNT; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// 3. The per-frame step and requests
// ---------------------------------------------------------------------------------------------

void InitModeControl() {
  request_mode_flag = 1;
  request_mode = MODE_SYSTEM;
  current_mode = MODE_SYSTEM;
  old_mode = MODE_SYSTEM;
  game_mode = 1;
  game_ver = 0;
  req_pad_reset = 0;
  request_padreset_ok = 0;
  pause_flag = 0;
  pause_keep_flag = 0;
  ctrl_timer_said_valid = false;
}

void ModeControl() {
  // A flag raised by a handler during this call is seen through GetRequestPadReset only from the
  // next call on.
  request_padreset_ok = req_pad_reset;
  CheckPause();
  if (request_mode_flag) {
    // Cleared before Init runs, so that the check at the end sees only requests made by this
    // call's Init or Ctrl.
    request_mode_flag = 0;
    // Requesting the mode already running is a full restart: its Dest and Init both run, and
    // old_mode then equals current_mode.
    old_mode = current_mode;
    current_mode = request_mode;
    ctrl_timer_said_valid = false;
    if (mode_tbl[current_mode].init) mode_tbl[current_mode].init();
    printf("##MODE INIT## %s\n", mode_tbl[current_mode].name);
  }
  // Ctrl runs in the same frame as Init, even when Init has already requested another mode.
  if (mode_tbl[current_mode].ctrl) mode_tbl[current_mode].ctrl();
  // If Title_Ctrl requests ENTRY, Title_Dest runs in this frame while GetCurrentMode still says
  // TITLE, and the next frame runs Entry_Init and Entry_Ctrl. Dest depends on the request coming
  // from Init or Ctrl: one made between two calls goes straight to the new mode's Init.
  if (request_mode_flag) {
    // Requested during this call's Init or Ctrl: the mode ends now, the next one starts next frame.
    if (mode_tbl[current_mode].dest) mode_tbl[current_mode].dest();
    printf("##MODE DEST## %s\n", mode_tbl[current_mode].name);
  }
}

// The last valid request before the switch wins. An out-of-range mode is refused and leaves a
// pending request as it was.
void RequestMode(MainMode mode) {
  if (!ValidMode(mode)) {
    printf("RequestMode: mode %d out of range\n", static_cast<int>(mode));
    return;
  }
  request_mode_flag = 1;
  request_mode = mode;
}

MainMode GetCurrentMode() { return current_mode; }
// Keeps its value after the switch, so it does not tell whether a request is still pending.
MainMode GetRequestMode() { return request_mode; }
MainMode GetOldMode() { return old_mode; }
const char* GetModeStr() { return mode_tbl[current_mode].name; }
const char* GetModeName(MainMode mode) { return ValidMode(mode) ? mode_tbl[mode].name : nullptr; }

// The returned row lets a test put the original back. For a mode outside the table nothing is
// replaced and an empty row comes back.
MODE_TBL SetModeTableForTest(MainMode mode, const MODE_TBL& row) {
  MODE_TBL old{};
  if (!ValidMode(mode)) return old;
  old = mode_tbl[mode];
  mode_tbl[mode] = row;
  return old;
}

// ---------------------------------------------------------------------------------------------
// 4. Timer, game mode, course set, pad reset and pause
// ---------------------------------------------------------------------------------------------

void SetCtrlTimer(int32_t frames) {
  // The timer is set even when the line is not printed. The comparison uses the last printed
  // value, not the running timer, which may have counted down since: 60 set on every frame prints
  // once, while 60, 30, 60 prints three times.
  ctrl_timer = frames;
  if (ctrl_timer_said_valid && ctrl_timer_said == frames) return;
  ctrl_timer_said = frames;
  ctrl_timer_said_valid = true;
  printf("SetCtrlTimer %d\n", frames);
}

int32_t GetCtrlTimer() { return ctrl_timer; }
// There is no floor at zero; the timer may go negative, which DecCtrlTimer also reports as run
// out.
void SubCtrlTimer(int32_t frames) { ctrl_timer -= frames; }

// Counts down first, then tests: a timer set to 3 gives 0, 0, 1 on successive calls, and goes on
// giving 1 until it is set again.
int32_t DecCtrlTimer() {
  ctrl_timer -= 1;
  return ctrl_timer < 1 ? 1 : 0;
}

void SetGameMode(game_mode_t mode) { game_mode = mode; }
game_mode_t GetGameMode() { return game_mode; }
void SetGameVer(game_ver_t ver) { game_ver = ver; }
game_ver_t GetGameVer() { return game_ver; }
int32_t CheckRenVer() { return (game_ver == 3 || game_ver == 4) ? 1 : 0; }
void SetReqPadReset(int32_t flag) { req_pad_reset = flag; }
int32_t GetRequestPadReset() { return request_padreset_ok; }

// The copy read by GetRequestPadReset keeps its value until the next ModeControl call. The flags
// are cleared even if RequestMode then refuses the mode.
void ExecPadReset(MainMode mode) {
  req_pad_reset = 0;
  pause_flag = 0;
  pause_keep_flag = 0;
  ClrEvPauseFlag();
  RequestMode(mode);
}

void CheckPause() {}
uint8_t GetPauseFlag() { return pause_flag; }
void SetPauseFlagForTest(uint8_t flag) { pause_flag = flag; }
