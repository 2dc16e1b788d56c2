// The fixed screens of the attract loop (warning, logo, title, rating) and the application error
// codes with their screen. All of them run on event slot 3; each screen's clock is the mode's
// control timer, counting down.
//
// Sections:
//   1. state and tables
//   2. application errors
//   3. the screens' event work
//   4. warning and rating screens
//   5. logo screen
//   6. title screen
//   7. error screen
#include <cstdio>
#include <cstring>

#include "board/am_osinfo.h"
#include "cabinet/arcade.h"
#include "cabinet/bookkeeping.h"
#include "core/event.h"
#include "core/mode.h"
#include "race/race.h"
#include "race/testing.h"
#include "render/sysD3DDevice8.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"

// ---------------------------------------------------------------------------------------------
// 1. State and tables
// ---------------------------------------------------------------------------------------------

namespace {

tagAppErrorCode error_code = 0;
int32_t error_drvboard_id = 0;
D3DCOLOR serial_color = 0;
int32_t title_type = 0;
long sprani_index = -1;

const char* const err_mess_str[] = {
    "General error. An error occurred.",
    "Error 08:Sound Card Not Found.",
    "Error 11:\nJVS I/O board is not connected to main board.",
    "Error 12:\nJVS I/O board does not fulfill the game spec.",
    "Drive board is not connected to main board.",
    "Drive board : (%d) Original point error",
    "Drive board : (%d) Centering error",
    "          DRIVE BOARD FAULT DETECTED\n\n              (%d) ENCODER ALARM",
    "          DRIVE BOARD FAULT DETECTED\n\n            (%d) OVERCURRENT ALARM",
    "          DRIVE BOARD FAULT DETECTED\n\n         (%d) OVERHEAT/OVERLOAD ALARM",
    "Media board : Can't access.",
};
constexpr tagAppErrorCode kErrorRows = sizeof err_mess_str / sizeof err_mess_str[0];

constexpr EvFuncID kEvErrorMessage = 72;

// The logo screen's board ids, read once when it opens. The static record's id is 17 bytes and
// the baseboard's answer fills 17: both copies keep one byte more for a terminator of their own.
constexpr size_t kBoardIdBytes = 17;
char main_bd_id[kBoardIdBytes + 1];
char base_bd_id[kBoardIdBytes + 1];

const int32_t title_movie[2] = {1, 2};
// By title type + 2 x cabinet index (cabinet type 2 gives 1, type 3 gives 2, others 0).
const uint32_t title_2dauth[6] = {0x220000, 0x220001, 0x480000, 0x480002, 0x480001, 0x480003};
constexpr uint32_t kTitleSecondLogo = 0x480004;
constexpr int32_t kTitleFrames = 900;

int32_t CabinetIndex() {
  switch (asgGetCabinetType()) {
    case 2:
      return 1;
    case 3:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Application errors
// ---------------------------------------------------------------------------------------------

void setErrorCode(tagAppErrorCode code, int32_t drive_board) {
  if (GetCurrentMode() == MODE_ERROR) return;
  error_code = (code < 0 || code >= kErrorRows) ? 0 : code;
  error_drvboard_id = drive_board;
  // While the game is still starting the error shows at once; the mode follows at the next request.
  if (GetRequestMode() == MODE_SYSTEM) {
    EventClose(EV_ADV);
    EventOpen(EV_ADV, kEvErrorMessage);
  } else {
    RequestMode(MODE_ERROR);
  }
}

tagAppErrorCode GetErrorCode() { return error_code; }

const char* ErrorCodeString(tagAppErrorCode code) {
  return (code < 0 || code >= kErrorRows) ? "===" : err_mess_str[code];
}

void ResetAdvOthersForTest() {
  error_code = 0;
  error_drvboard_id = 0;
  serial_color = 0;
  title_type = 0;
  sprani_index = -1;
}

// ---------------------------------------------------------------------------------------------
// 3. The screens' event work: one word, a fade value on the logo screen
// ---------------------------------------------------------------------------------------------

namespace {

// Without its word a screen still draws (with a fade of 0) and has nothing to free.
void* AllocScreenWord() {
  void* w = MallocNowEventWork(4, HMM_MAIN);
  if (w) std::memset(w, 0, 4);
  return w;
}

void FreeScreenWord(void* work) {
  if (work) FreeNowEventWork();
}

float Fade(const void* work) {
  float f = 0.0f;
  if (work) std::memcpy(&f, work, sizeof f);
  return f;
}

void SetFade(void* work, float f) {
  if (work) std::memcpy(work, &f, sizeof f);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 4. Warning and rating screens
// ---------------------------------------------------------------------------------------------

void AdvOthers_Init(void*) {
  SetBackgroundColor(0xFFFFFFFFu);
  AllocScreenWord();
}

void AdvOthers_Dest(void* work) { FreeScreenWord(work); }
void AdvOthersWarning_Ctrl(void*) {}
void AdvOthersRating_Ctrl(void*) {}
void AdvOthersWarning_Disp(void*) { put_sprite(0x130000, -192, -16, 4.0f); }
void AdvOthersRating_Disp(void*) { put_sprite(0x130001, -192, -16, 4.0f); }

// ---------------------------------------------------------------------------------------------
// 5. Logo screen
// ---------------------------------------------------------------------------------------------

namespace {

// The fade step by control time, from the first row whose lower bound t reaches: in for 30
// frames, held, out for 30 and in again, four times over; nothing below 240.
struct FadeRow {
  int32_t from;
  float step;
};
constexpr float kIn = 8.5f, kOut = -8.5f, kFull = 255.0f;
const FadeRow kLogoFade[] = {
    {1410, kIn}, {1230, kFull}, {1200, kOut}, {1170, kIn}, {990, kFull}, {960, kOut},
    {930, kIn},  {750, kFull},  {720, kOut},  {690, kIn},  {510, kFull}, {480, kOut},
    {450, kIn},  {270, kFull},  {240, kOut},
};

float LogoFadeStep(int32_t t) {
  for (const FadeRow& r : kLogoFade)
    if (t >= r.from) return r.step;
  return 0.0f;
}

void CopyBounded(char* to, const char* from, size_t bytes) {
  std::memset(to, 0, bytes + 1);
  std::memcpy(to, from, bytes);
}

void PrintBoardId(const char* label, const char* id, int y) {
  sprLocateP(248 - 6 * int(std::strlen(id)), y);
  sprPrintf("%s %s", label, id);
}

}  // namespace

void AdvOthersLogo_Init(void*) {
  SetBackgroundColor(0xFFFFFFFFu);
  AllocScreenWord();
  sprani_index = sprani_add_list(asgGetCountryCode() != 0 ? 0x210000 : 0x200000, 0, SPRANI_ONCE);
  CopyBounded(main_bd_id, ArcadeContext.m_Static.m_strSerialId, sizeof ArcadeContext.m_Static.m_strSerialId);
  char answer[kBoardIdBytes] = {};
  if (amOsinfoGetBaseBoardSerialId(answer) != 0) std::memset(answer, 0, sizeof answer);
  CopyBounded(base_bd_id, answer, sizeof answer);
}

void AdvOthersLogo_Ctrl(void* work) {
  const int32_t t = GetCtrlTimer();
  float fade = 0.0f;  // without its work word the screen keeps a fade of 0
  if (work) {
    fade = Fade(work) + LogoFadeStep(t);
    if (fade < 0.0f) fade = 0.0f;
    if (fade > 254.0f) fade = 254.0f;
    SetFade(work, fade);
  }
  if (t >= 1410 || (t >= 720 && t <= 749)) serial_color = D3DCOLOR(uint32_t(fade) << 24);
}

void AdvOthersLogo_Disp(void*) {
  sprSetPrintFont(8);
  sprSetFontPriority(8);
  sprSetFontColor(serial_color);
  PrintBoardId("MAIN BD ID", main_bd_id, 396);
  PrintBoardId("BASE BD ID", base_bd_id, 408);
}

void AdvOthersLogo_Dest(void* work) {
  sprani_delete_list(sprani_index);
  sprani_index = -1;
  FreeScreenWord(work);
}

// ---------------------------------------------------------------------------------------------
// 6. Title screen
// ---------------------------------------------------------------------------------------------

void AdvOthersTitle_Init(void*) {
  SetBackgroundColor(0xFFFFFFFFu);
  AllocScreenWord();
  int32_t setting = asgGetTitleType();
  if (setting < 0 || setting > 2) setting = 0;  // an unknown setting shows the first title
  if (setting == 2) {
    const int32_t country = asgGetCountryCode();
    title_type = (country == 0 || country == 1) ? 0 : 1;
  } else {
    title_type = setting;
  }
  StartMovieLoop(title_movie[title_type], 1);
}

void AdvOthersTitle_Ctrl(void*) {
  const int32_t e = kTitleFrames - GetCtrlTimer();
  const uint32_t logo = title_2dauth[title_type + 2 * CabinetIndex()];
  if (e < 12) sprani_play_ae_auth(logo, 0.0f, 0.0f, 1, 0);
  if (e == 12) sprani_add_list(logo, 1, SPRANI_ONCE);
  if (e == 240) sprani_add_list(kTitleSecondLogo, 1, SPRANI_ONCE);
}

void AdvOthersTitle_Disp(void*) {
  D3DTexture* movie = GetMovieTexture();
  if (!movie) return;
  tagSPRARGS2 q;
  q.texture = movie;
  q.attr = 0x45;  // ordinary alpha blending
  const float pos[4][3] = {{-80, 0, 0}, {-80, 480, 0}, {720, 0, 0}, {720, 480, 0}};
  // The whole picture over the whole screen: the texture holds it in its top-left part (v = 1 is
  // the top row), and a movie smaller than the screen is stretched to fill it.
  float u = 1, v = 1;
  GetMovieExtent(&u, &v);
  // Corner i takes uv[uv_index[i]]: top left, bottom left, top right, bottom right.
  const float uv[4][2] = {{u, 1}, {u, 1 - v}, {0, 1 - v}, {0, 1}};
  std::memcpy(q.pos, pos, sizeof pos);
  std::memcpy(q.uv, uv, sizeof uv);
  put_sprite_ex2(&q, 0.0f);
}

void AdvOthersTitle_Dest(void* work) {
  adxStop(1);
  QuitMovie();
  sprani_delete_all();
  FreeScreenWord(work);
  AdvClearLoadingData();
  AdvSetLoadingData(1);
}

// ---------------------------------------------------------------------------------------------
// 7. Error screen
// ---------------------------------------------------------------------------------------------

void ErrorMessage_Ctrl(void*) {
  // Start-up runs on under the error; its first request of another mode becomes ERROR.
  if (GetCurrentMode() != MODE_ERROR && GetRequestMode() != MODE_SYSTEM) RequestMode(MODE_ERROR);
}

void ErrorMessage_Disp(void*) {
  const char* text = ErrorCodeString(error_code);
  const int32_t column = 25 - int32_t(std::strlen(text)) / 2;
  sprSetPrintFont(0);
  sprSetFontPriority(14);
  sprLocateC(column < 3 ? 3 : column, 20);
  sprPrintf(text, error_drvboard_id);
}
