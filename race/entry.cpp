// The link entry-wait screens: which linked cabinets have entered and how long the entry stays
// open. The ENTRY task (slot 5) shows it to a cabinet called into a game from the attract loop;
// the selection's entry step shows it, with this cabinet's own icon, to the cabinet whose player
// pressed start.
//
// Sections:
//   1. state and tables
//   2. shared parts: entered nodes, views, messages, digits and icons
//   3. the ENTRY task
//   4. the selection's entry wait
#include <cstdio>

#include "cabinet/bookkeeping.h"
#include "cabinet/credit.h"
#include "link/link.h"
#include "race/race.h"
#include "render/dx_math.h"
#include "sound/sound.h"
#include "sprite/sprani.h"

// ---------------------------------------------------------------------------------------------
// 1. State and tables
// ---------------------------------------------------------------------------------------------

namespace {

int32_t local_timer = 0;
long sprani_index_background = -1;
long sprani_index_message = -1;
long sprani_index_icon = -1;
int32_t bgm = -1;
int32_t message_check = 0;
int32_t entry_check[4] = {};
int32_t condition = 0;
int32_t operation_mode = 0;
int32_t entry_cancel = 0;
int32_t entry_view = 0;

// Icon x by the number of linked cabinets, 2 to 4 (row n - 2).
const int32_t car_pos_x[3][4] = {{230, 414, 0, 0}, {186, 322, 458, 0}, {166, 270, 374, 478}};
constexpr int32_t kIconY = 340;

constexpr uint32_t kBackground = 0x2E0046;
constexpr uint32_t kDigits = 0x2E000D;
constexpr uint32_t kIconEntered = 0x2E0047;
constexpr uint32_t kIconWaiting = 0x2E0048;
constexpr uint32_t kOwnIcon = 0x2E004A;
// Messages by view (0 waiting, 1 own entry) and operation mode.
const uint32_t kMessage[2][2] = {{0x2E0055, 0x4B0001}, {0x2E0054, 0x4B0000}};
constexpr int32_t kEntryMusic = 17;
constexpr int32_t kQuietFrames = 10;

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Shared parts
// ---------------------------------------------------------------------------------------------

uint32_t Entry_CheckEntryPlayer() {
  uint32_t mask = 0;
  const int32_t nodes = CommRace_GetEntryNodes();
  // The ids come from other cabinets: only nodes 0 to 15 have a bit.
  for (int32_t i = 0; i < nodes && i < 16; ++i) {
    const int32_t id = CommRace_GetNodeID(i);
    if (id >= 0 && id < 16) mask |= 1u << id;
  }
  return mask;
}

namespace {

// A message of the current view: view 1 loops frames 30 to 59 until a second cabinet has entered,
// then holds frame 0; view 0 plays frames 0 to 10.
void ShowMessage() {
  sprani_delete_list(sprani_index_message);
  const uint32_t id = kMessage[entry_view][operation_mode == 1 ? 1 : 0];
  if (entry_view == 0) sprani_index_message = sprani_add_list_section(id, 3, SPRANI_ONCE, 0, 10);
  else if (message_check == 0) sprani_index_message = sprani_add_list_LOOP(id, 3, 30, 59);
  else sprani_index_message = sprani_add_list_section(id, 3, SPRANI_HOLD, 0, 0);
}

// The owner stopped the entry timer: the message says so once.
void EntryTimerStopped(bool waiting_view) {
  if (operation_mode == 1) return;
  operation_mode = 1;
  if (!waiting_view) {
    ShowMessage();
    return;
  }
  sprani_delete_list(sprani_index_message);
  sprani_index_message = sprani_add_list_section(kMessage[0][1], 3, SPRANI_HOLD, 10, 10);
}

void UpdateEntryCheck() {
  const uint32_t mask = Entry_CheckEntryPlayer();
  for (int32_t i = 0; i < 4; ++i) entry_check[i] = (mask >> i) & 1;
}

void StartMusicOnce() {
  if (local_timer != 0 || bgm >= 0) return;
  adxPlay(0, kEntryMusic, 1);
  bgm = kEntryMusic;
}

void DrawDigits(int32_t e) {
  sprani_play_ae_auth(kDigits, 300.0f, 231.0f, 5, e / 600 % 10);
  sprani_play_ae_auth(kDigits, 345.0f, 231.0f, 5, e / 60 % 10);
}

// The row of icons for n linked cabinets; fewer than two or more than four show none.
void DrawIcons(int32_t n, int32_t own) {
  if (n < 2 || n > 4) return;
  for (int32_t i = 0; i < n; ++i) {
    if (i == own) continue;
    const float x = float(car_pos_x[n - 2][i]);
    if (entry_check[i]) sprani_play_ae_auth(kIconEntered, x, kIconY, 5, local_timer % 60 + 60 * i);
    else sprani_play_ae_auth(kIconWaiting, x, kIconY, 5, i);
  }
}

void ShowBackground() { sprani_index_background = sprani_add_list_LOOP(kBackground, 2, 0, 0); }

void DeleteBackgroundAndMessage() {
  sprani_delete_list(sprani_index_background);
  sprani_delete_list(sprani_index_message);
  sprani_index_background = sprani_index_message = -1;
}

// This cabinet's icon at its place, when its link id names one of the linked cabinets.
void ShowOwnIcon() {
  sprani_delete_list(sprani_index_icon);
  sprani_index_icon = -1;
  const int32_t k = asgGetLinkId() - 1;
  const int32_t n = CommRace_GetTotalNodes();
  if (n < 2 || n > 4 || k < 0 || k >= n) return;
  sprani_index_icon = sprani_add_list_LOOP(kOwnIcon, 6, 60 * k, 60 * k + 59);
  D3DXMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  m._41 = float(car_pos_x[n - 2][k]);
  m._42 = float(kIconY);
  sprani_set_matrix(sprani_index_icon, &m);
}

// The ENTRY task's drawing, also the selection's while its entry is withdrawn.
void DispWaiting() {
  UpdateEntryCheck();
  DispCreditMess(0);
  StartMusicOnce();
  if (condition == 0) {
    if (local_timer + 1 >= kQuietFrames) condition = 1;
    ++local_timer;
    return;
  }
  const int32_t e = CommRace_GetEntryTimer();
  if (!CommRace_IsStopEntryTimer()) {
    if (e >= 0) DrawDigits(e);
  } else {
    EntryTimerStopped(true);
  }
  DrawIcons(CommRace_GetTotalNodes(), -1);
  ++local_timer;
}

}  // namespace

void setEntryView(int32_t view) {
  if (view == 0 || view == 1) {
    entry_view = view;
    message_check = 0;
    ShowMessage();
  }
  message_check = 0;
  local_timer = 0;
  if (bgm != kEntryMusic) bgm = -1;
}

// ---------------------------------------------------------------------------------------------
// 3. The ENTRY task (behaviour 22)
// ---------------------------------------------------------------------------------------------

void EntryWait_Init(void*) {
  ShowBackground();
  operation_mode = asgGetOperationMode();
  condition = 0;
  for (int32_t& c : entry_check) c = 0;
  bgm = -1;
  setEntryView(0);
  AdvClearLoadingData();
}

void EntryWait_Ctrl(void*) {}

void EntryWait_Disp(void*) { DispWaiting(); }

void EntryWait_Dest(void*) {
  DeleteBackgroundAndMessage();
  bgm = -1;  // the music plays on
  printf("#&# EntryWait_Dest\n");
}

// ---------------------------------------------------------------------------------------------
// 4. The selection's entry wait
// ---------------------------------------------------------------------------------------------

void Sel_EntryWait_Init() {
  ShowBackground();
  operation_mode = asgGetOperationMode();
  for (int32_t& c : entry_check) c = 0;
  setEntryView(1);
  ShowOwnIcon();
  entry_cancel = 0;
}

void Sel_EntryWait_Disp() {
  if (entry_cancel) {
    condition = 1;  // the withdrawn cabinet has waited already
    DispWaiting();
    return;
  }
  UpdateEntryCheck();
  StartMusicOnce();
  const int32_t e = CommRace_GetEntryTimer();
  if (!CommRace_IsStopEntryTimer()) DrawDigits(e < 0 ? 0 : e);
  else EntryTimerStopped(false);
  if (message_check == 0 && CommRace_GetEntryNodes() > 1) {
    message_check = 1;
    ShowMessage();
  }
  const int32_t own = asgGetLinkId() - 1;
  DrawIcons(CommRace_GetTotalNodes(), own >= 0 && own < 4 && entry_check[own] ? own : -1);
  ++local_timer;
}

void Sel_EntryWait_Dest() {
  DeleteBackgroundAndMessage();
  if (!entry_cancel) sprani_delete_list(sprani_index_icon);
  sprani_index_icon = -1;
  if (bgm >= 0) adxStop(0);
  bgm = -1;
  printf("#&# Sel_EntryWait_Dest\n");
}

void Sel_EntryWait_ChangeEntry(long entered) {
  if (!entered && !entry_cancel) {
    sprani_delete_list(sprani_index_message);
    sprani_delete_list(sprani_index_icon);
    sprani_index_message = sprani_index_icon = -1;
    setEntryView(0);
    entry_cancel = 1;
  } else if (entered && entry_cancel) {
    sprani_delete_list(sprani_index_message);
    sprani_index_message = -1;
    setEntryView(1);
    ShowOwnIcon();
    entry_cancel = 0;
  }
}

int32_t Sel_EntryWait_IsEntry() { return entry_cancel ? 0 : 1; }
