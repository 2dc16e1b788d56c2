// Attract sequences: the loading pictures shown while the attract and selection screens load (a
// base picture and the cabinet's logo over it), the demo replays of the attract loop (behaviour
// 24 for attract kind 2, behaviour 25 for kinds 3 and 4, behaviour 23 with the attract movie),
// the operator's replay selection, the versus demo's ranking and the ranking page's game mode.
//
// Sections:
//   1. loading pictures
//   2. state and tables of the demos
//   3. ranking game mode, replay kind and replay selection
//   4. the versus demo's ranking
//   5. shared loading and opening steps
//   6. behaviour 24: the demo replay of attract kind 2
//   7. behaviour 25: the time-attack replay with the ranking pages, and the versus demo
//   8. behaviour 23: the attract movie with the versus banner
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cabinet/bookkeeping.h"
#include "cabinet/credit.h"
#include "cabinet/io.h"
#include "car/car.h"
#include "car/car_work.h"
#include "car/coli.h"
#include "car/coli_car.h"
#include "car/replay.h"
#include "chara/chara.h"
#include "core/attract_trace.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "course/oso.h"
#include "link/link.h"
#include "race/race.h"
#include "render/dx_fog.h"
#include "render/scnenv.h"
#include "render/sysD3DDevice8.h"
#include "render/xmtset.h"
#include "select/ranking_disp.h"
#include "sound/sound.h"
#include "sprite/sprani.h"
#include "sprite/sprite.h"
#include "sprite/sprset.h"
#include "traffic/traffic.h"

// ---------------------------------------------------------------------------------------------
// 1. Loading pictures
// ---------------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kLoadingBase = 0x330001;
// By cabinet index: cabinet type 2 gives 1, type 3 gives 2, others 0.
const uint32_t logo_2dauth[3] = {0x330000, 0x470000, 0x470001};

// Both are animation list numbers from sprani_add_list, -1 when nothing is remembered. A number
// alone does not prove the picture is still there, so it is checked together with the picture's id
// through StillShown.
long adv_loading_base = -1;
long adv_loading_logo = -1;
uint32_t adv_loading_logo_id = 0;
AdvLoadingType adv_loading_logo_type = 0;

int32_t LoadingCabinetIndex() {
  const int32_t type = asgGetCabinetType();
  return type == 2 ? 1 : type == 3 ? 2 : 0;
}

// A list slot still holding the picture. Other screens delete all animations at once, which
// frees the slot under a remembered id; a later picture may then stand in it.
bool StillShown(long list, uint32_t id) {
  // A list number packs priority and slot: the quotient by kSpraniSlots picks the row and the
  // remainder the slot. The range test has to come first, since -1 or a number past the table
  // would index outside sprani_list.
  if (list < 0 || list >= long(kSpraniPrio) * kSpraniSlots) return false;
  const TAG_sprani_node& n = sprani_list[list / kSpraniSlots][list % kSpraniSlots];
  return n.in_use && n.id == id;
}

// Deletes the animation only if the slot still holds this picture, so another screen's picture
// that took over the slot survives. The number is forgotten either way, which makes a second call
// harmless.
void Drop(long* list, uint32_t id) {
  if (StillShown(*list, id)) sprani_delete_list(*list);
  *list = -1;
}

}  // namespace

// May be called again while the pictures stand: it adds only what is missing. Types 1 and 2 put
// the logo over the base; another type leaves the base alone.
void AdvSetLoadingData(AdvLoadingType type) {
  // When the information mode is requested the pictures are taken down instead of put up, whatever
  // type the caller passes.
  if (GetRequestMode() == MODE_INFO) {
    AdvClearLoadingData();
    return;
  }
  if (!StillShown(adv_loading_base, kLoadingBase)) adv_loading_base = sprani_add_list(kLoadingBase, 1, SPRANI_LOOP);
  // A change of type drops the old logo first, so the test below finds none and picks the logo
  // afresh.
  if (adv_loading_logo_type != type) AdvClearLoadingLogoData();
  if ((type == 1 || type == 2) && !StillShown(adv_loading_logo, adv_loading_logo_id)) {
    // The id is stored along with the list number because it depends on the cabinet, and
    // StillShown and Drop need the id that was really added.
    adv_loading_logo_id = logo_2dauth[LoadingCabinetIndex()];
    adv_loading_logo = sprani_add_list(adv_loading_logo_id, 1, SPRANI_LOOP);
  }
  adv_loading_logo_type = type;
}

void AdvClearLoadingData() {
  AdvClearLoadingBaseData();
  AdvClearLoadingLogoData();
}

void AdvClearLoadingBaseData() { Drop(&adv_loading_base, kLoadingBase); }

void AdvClearLoadingLogoData() {
  Drop(&adv_loading_logo, adv_loading_logo_id);
  adv_loading_logo_type = 0;
}

// ---------------------------------------------------------------------------------------------
// 2. State and tables of the demos
// ---------------------------------------------------------------------------------------------

namespace {

// A row of the game-mode table: what the ranking page shows.
struct GameModeVer {
  // The four values go to the ranking page in this order through ChangeRanking.
  // SetAdvRankingGameMode searches on `mode` and takes the first match, so the order of the rows
  // matters.
  int32_t mode, version, transmission, assist;
};
const GameModeVer game_mode_ver_tbl_nml[12] = {
    {1, 0, 0, 0}, {2, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 1, 1},
    {1, 1, 0, 0}, {2, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 1}, {0, 1, 1, 0}, {0, 1, 1, 1},
};
// The first twelve rows equal those of the normal table, so a row number below 12 means the same
// page in both. The extra rows 12 and 13 are mode 1 with versions 3 and 4, which Adv03Ranking
// treats apart at time 900.
const GameModeVer game_mode_ver_tbl_ren[14] = {
    {1, 0, 0, 0}, {2, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 1, 1}, {1, 1, 0, 0},
    {2, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 1}, {0, 1, 1, 0}, {0, 1, 1, 1}, {1, 3, 0, 0}, {1, 4, 0, 0},
};

// By loading picture: the sprite set, its two animations, -1.
const int32_t loading_car_tbl[5][4] = {
    {66, 0x420001, 0x420000, -1}, {65, 0x410000, 0x410001, -1}, {64, 0x400001, 0x400000, -1},
    {63, 0x3F0000, 0x3F0001, -1}, {62, 0x3E0001, 0x3E0000, -1},
};
// The replay's camera scene by start-up place.
const int32_t replay_stage_camera_tbl[15] = {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 31};
// The versus banner by number of machines.
const uint32_t spr_vs_info_tbl[5] = {0x320003, 0x320003, 0x320003, 0x320004, 0x320005};
// (mission, setting) pairs of the replay selection.
const int32_t adv_misset_tbl[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};

constexpr uint32_t kAdv03FirstPicture = 0x320006;   // time-attack replay
constexpr uint32_t kAdv03VsPicture = 0x320002;      // versus demo
constexpr uint32_t kAdv03VsSelectPicture = 0x320007;
constexpr uint32_t kAdv03RenPicture = 0x320000;
constexpr uint32_t kCreditCaption = 0x320001;
constexpr uint32_t kReplayCaption = 0x32000C;
// The replay selection and the ranking pages step on the shift levers and the view button.
constexpr uint32_t kSwitchRight = SW_SHIFT_UP, kSwitchLeft = SW_SHIFT_DOWN, kSwitchStart = SW_VIEW_CHANGE;
// Control time at which the ranking pages are set up and the versus banner goes up. The control
// timer counts down, so the pages belong to times below this.
constexpr int32_t kRanking = 2400;
// Progress code of a demo that has finished loading. The Ctrl functions run the loader while the
// code is anything else.
constexpr int32_t kRunning = 22;
// Progress code of a versus demo whose events are open but whose four cars do not all run yet.
constexpr int32_t kWaitCars = 21;

// Behaviours the demos open.
constexpr EvFuncID kEvReferee = 48, kEvCamera = 19, kEvArea = 66, kEvSky = 26, kEvParticle = 33,
                   kEvScnEfc = 50, kEvDriver = 54, kEvHeroine = 56, kEvFlagMan = 57;

// The replay kind played last, not the next one: Adv02_Init steps it on before use. Starting from
// 2, the first demo is kind 3, or kind 0 on cabinet types 0 and 1, which skip the versus kinds.
int32_t adv_sousa_type = 2;
int32_t adv_start_progress_code = 0;
uint32_t adv_load_done = 0;  // which of a step's polled loads have finished
// List number and id of the current demo picture; they are valid only as a pair, because the slot
// can be reused after a delete-all.
long spr_info_adv_idx = -1;
uint32_t spr_info_adv_id = 0;
// Follow-on pictures started so far and how many there are to be. The first picture, shown by the
// Init functions, is not counted.
int32_t loading_data_idx = 0, loading_data_idx_max = 0;
int32_t loading_row = 0;
long vs_info_idx = -1;
int32_t adv_ranking_mode = 0, adv_ranking_disp_goal_route = 0, adv_ranking_disp_rank = 0,
        adv_ranking_switch_time = 0;
// Row of the game-mode table. It outlives a demo and ResetRankingState, so that successive ranking
// pages can go on through the table.
int8_t adv_ranking_disp_gmv = 0;
const GameModeVer* game_mode_ver_tbl = game_mode_ver_tbl_nml;
int32_t game_mode_ver_num = 12;
// `adv_replay_ctrl` becomes 1 once the operator has really changed the selection,
// `adv_replay_disp` as soon as the caption is called up. Adv03_Init follows the selection only
// when the first is set.
uint8_t adv_replay_ctrl = 0, adv_replay_stage = 0, adv_replay_version = 0, adv_replay_misset = 3,
        adv_replay_disp = 0;
D3DCOLOR adv_fade_color = 0xFFFFFFFFu;
int32_t adv_fade_frame = 0;
float adv_fade_alpha = 0.0f, adv_fade_alpha_add = 1.0f / 60.0f;
bool adv_fade_on = false;  // the linked cabinets agreed to end the replay
uint8_t vsdemo_rank_tbl[4] = {0, 1, 2, 3};
int32_t vsrank_wait_tmr = 0;
int32_t adv_kind = 0;            // the attract kind the open demo plays (2, 3 or 4)
int32_t adv_demo_car_kind = 0;   // the replay car's kind in the demo of kind 2
bool adv_selected_ver1 = false;  // a version-1 replay of the selection runs

// Turns link ids 1 to 4 into slots 0 to 3. An id outside that range gives slot 0, so the result
// can always index a four-car table.
int32_t LinkNode() {
  const int32_t node = asgGetLinkId() - 1;
  return node >= 0 && node <= 3 ? node : 0;
}

// A negative count becomes 0, so callers need to cap only the upper end before indexing
// spr_vs_info_tbl.
int32_t Machines() {
  const int32_t n = asgGetTotalMachine();
  return n < 0 ? 0 : n;
}

// A car kind from a stored record: one outside the player cars loads the first kind's sets.
int32_t CheckedCarKind(int32_t kind) { return kind >= 0 && kind <= 9 ? kind : 0; }

// Loads the stored versus records before asking for one. A slot without a record gives car kind 0,
// so the caller always has a kind to request models for.
int32_t VsReplayCarKind(int32_t slot) {
  RepVsCar_LoadGc();
  const GhostCarStageData* r = RepVsCar_GetGcData(slot);
  return r ? CheckedCarKind(r->car_kind) : 0;
}

void ResetFade() {
  adv_fade_color = 0xFFFFFFFFu;
  adv_fade_frame = 0;
  adv_fade_alpha = 0.0f;
  adv_fade_alpha_add = 1.0f / 60.0f;
  adv_fade_on = false;
}

void ResetRankingState() {
  adv_ranking_mode = 0;
  adv_ranking_disp_goal_route = 0;
  adv_ranking_disp_rank = 0;
  adv_ranking_switch_time = 0;
}

// The loading picture in the list, or nothing when its animation could not be shown.
bool PictureEnded() {
  // An animation that was refused or whose slot now holds another picture counts as ended.
  // Otherwise the loaders, which wait for PicturesDone, would wait for a picture that is no longer
  // there.
  if (spr_info_adv_idx < 0) return true;
  if (sprani_get_sprani(spr_info_adv_idx) != spr_info_adv_id) return true;
  return sprani_get_end_flag(spr_info_adv_idx) == 3;
}

// Replaces the current picture. The old one is deleted only if its slot still holds it, as the
// slot may have passed to another screen's animation.
void ShowPicture(uint32_t id) {
  if (spr_info_adv_idx >= 0 && sprani_get_sprani(spr_info_adv_idx) == spr_info_adv_id)
    sprani_delete_list(spr_info_adv_idx);
  spr_info_adv_id = id;
  spr_info_adv_idx = sprani_add_list(id, 4, SPRANI_ONCE);
}

void ClearPicture() {
  if (spr_info_adv_idx >= 0 && sprani_get_sprani(spr_info_adv_idx) == spr_info_adv_id)
    sprani_delete_list(spr_info_adv_idx);
  spr_info_adv_idx = -1;
  spr_info_adv_id = 0;
}

// True when all follow-on pictures have been started and the last one has ended. With a maximum of
// 0 just the first picture counts.
bool PicturesDone() { return loading_data_idx >= loading_data_idx_max && PictureEnded(); }

void InitDemoTables() {
  InitPlCarInitValTblPtr();
  InitWarpStartUpTable();
  InitStageStartUpDispMatrix();
  InitOthCarCtrlVariables();
  OthcarEditUtilInitInternal(0);
  OthcarEditUtilInitInternal(1);
}

// Returns the present row and, as a side effect, puts a row outside the current table back to 0.
// Adv03_Init calls it for that effect alone.
const GameModeVer& RankRow() {
  if (adv_ranking_disp_gmv < 0 || adv_ranking_disp_gmv >= game_mode_ver_num) adv_ranking_disp_gmv = 0;
  return game_mode_ver_tbl[adv_ranking_disp_gmv];
}

}  // namespace

// Restores the starting values by assignment. It forgets list numbers without deleting their
// animations, so a test has to clear the sprite lists itself if pictures are up.
void ResetAdvForTest() {
  adv_sousa_type = 2;
  adv_start_progress_code = 0;
  adv_load_done = 0;
  spr_info_adv_idx = vs_info_idx = -1;
  spr_info_adv_id = 0;
  loading_data_idx = loading_data_idx_max = loading_row = 0;
  ResetRankingState();
  adv_ranking_disp_gmv = 0;
  game_mode_ver_tbl = game_mode_ver_tbl_nml;
  game_mode_ver_num = 12;
  AdvReplaySelectInit();
  ResetFade();
  for (uint8_t i = 0; i < 4; ++i) vsdemo_rank_tbl[i] = i;
  vsrank_wait_tmr = 0;
  adv_kind = adv_demo_car_kind = 0;
  adv_selected_ver1 = false;
  adv_loading_base = adv_loading_logo = -1;
  adv_loading_logo_id = 0;
  adv_loading_logo_type = 0;
  adv_data_init();
}

AdvDemoView GetAdvDemoViewForTest() {
  AdvDemoView v;
  v.progress = adv_start_progress_code;
  v.sousa_type = adv_sousa_type;
  v.picture = spr_info_adv_idx >= 0 && sprani_get_sprani(spr_info_adv_idx) == spr_info_adv_id ? spr_info_adv_id : 0;
  v.pictures_shown = loading_data_idx;
  v.pictures_max = loading_data_idx_max;
  v.ranking_row = adv_ranking_disp_gmv;
  v.ranking_rows = game_mode_ver_num;
  v.goal_route = adv_ranking_disp_goal_route;
  v.rank = adv_ranking_disp_rank;
  v.fade_alpha = adv_fade_alpha;
  std::memcpy(v.vs_rank, vsdemo_rank_tbl, sizeof v.vs_rank);
  v.replay_disp = adv_replay_disp;
  v.replay_stage = adv_replay_stage;
  v.replay_version = adv_replay_version;
  v.replay_misset = adv_replay_misset;
  return v;
}

// ---------------------------------------------------------------------------------------------
// 3. Ranking game mode, replay kind and replay selection
// ---------------------------------------------------------------------------------------------

void InitAdvRankDispTbl() {
  // Picks the 14-row table for any nonzero continuous mode. The row is kept if it still fits: row
  // 13 falls back to 0 when the 12-row table returns, while row 5 stays.
  if (asgGetContinuousMode()) {
    game_mode_ver_tbl = game_mode_ver_tbl_ren;
    game_mode_ver_num = 14;
  } else {
    game_mode_ver_tbl = game_mode_ver_tbl_nml;
    game_mode_ver_num = 12;
  }
  if (adv_ranking_disp_gmv < 0 || adv_ranking_disp_gmv >= game_mode_ver_num) adv_ranking_disp_gmv = 0;
}

// The selection hands over its game mode: the page shown next is the first row of that mode
// (the main game's, the heart mode's or time attack's ranking of the first course set); a mode
// without a ranking page shows the first row.
void SetAdvRankingGameMode(int32_t game_mode) {
  // The first match wins: mode 1 gives row 0, mode 2 row 1 and mode 0 row 2. An unknown mode
  // leaves the preset 0.
  int8_t row = 0;
  for (int32_t i = 0; i < game_mode_ver_num; ++i) {
    if (game_mode_ver_tbl[i].mode == game_mode) {
      row = int8_t(i);
      break;
    }
  }
  adv_ranking_disp_gmv = row;
  // Restarts the cycle of replay kinds as at start-up, since Adv02_Init advances from this value.
  adv_sousa_type = 2;
}

int32_t GetAdvRankingDispRow() { return adv_ranking_disp_gmv; }
void SetAdvRankingDispRowForTest(int32_t row) { adv_ranking_disp_gmv = int8_t(row); }

int32_t GetAdvSousaType() { return adv_sousa_type; }

// Also reached from another cabinet's attract record: an unknown kind keeps the present one.
void SetAdvSousaType(int32_t type) {
  if (type < 0 || type > 3) {
    std::printf("SetAdvSousaType: replay kind %d out of range, %d kept\n", type, adv_sousa_type);
    return;
  }
  // Adv02_Init advances from this value, so the next demo is the kind after it: 0 leads to 1, or
  // to 2 on cabinet types 0 and 1.
  adv_sousa_type = type;
}

// Pair 3 is mission 1, setting 1, the same pair the caption shows while nothing has been selected.
void AdvReplaySelectInit() {
  adv_replay_ctrl = 0;
  adv_replay_stage = 0;
  adv_replay_version = 0;
  adv_replay_misset = 3;
  adv_replay_disp = 0;
}

// Stage and version form one ring of 30 positions: stepping past either end of the 15 stages flips
// the version. Left and right in the same call cancel out, as the two steps undo each other.
void AdvReplaySelectCtrl() {
  const bool left = SwitchOn(kSwitchLeft) != 0, right = SwitchOn(kSwitchRight) != 0,
             start = SwitchOn(kSwitchStart) != 0;
  if (!left && !right && !start) return;
  // The first press only brings the caption up and changes nothing, so a stray touch does not
  // replace the demo's own stage.
  if (!adv_replay_disp) {
    adv_replay_disp = 1;
    return;
  }
  if (left) {
    if (adv_replay_stage == 0) {
      adv_replay_stage = 14;
      adv_replay_version ^= 1;
    } else {
      --adv_replay_stage;
    }
  }
  if (right) {
    if (adv_replay_stage >= 14) {
      adv_replay_stage = 0;
      adv_replay_version ^= 1;
    } else {
      ++adv_replay_stage;
    }
  }
  // Steps through the four pairs of adv_misset_tbl; from the initial 3 the first press gives 0.
  if (start) adv_replay_misset = uint8_t((adv_replay_misset + 1) % 4);
  adv_replay_ctrl = 1;
}

// Draws five frames of one caption animation over each other. The offsets are the first frame of
// each group: stages from 10, version from 25, setting from 27, mission from 29.
void AdvReplaySelectDisp() {
  if (!adv_replay_disp) return;
  D3DXMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  long frames[5];
  if (adv_replay_ctrl) {
    // Example: stage 4, version 1 and pair 2 (mission 1, setting 0) give frames 0, 14, 26, 27 and
    // 30.
    const int32_t* pair = adv_misset_tbl[adv_replay_misset & 3];
    frames[0] = 0;
    frames[1] = adv_replay_stage + 10;
    frames[2] = adv_replay_version + 25;
    frames[3] = pair[1] + 27;
    frames[4] = pair[0] + 29;
  } else {
    // Nothing selected yet: the caption shows the attract loop's own stage with version 0, setting
    // 1 and mission 1.
    frames[0] = 0;
    frames[1] = GetAdvStage() + 10;
    frames[2] = 25;
    frames[3] = 28;
    frames[4] = 30;
  }
  for (long f : frames) put_sprani_frame(kReplayCaption, 2, &m, f);
}

int32_t AdvReplaySelectIsEnable() { return adv_replay_ctrl; }
int32_t GetAdvReplaySelectStage() { return adv_replay_stage; }
int32_t GetAdvReplaySelectSetting() { return adv_misset_tbl[adv_replay_misset & 3][1]; }
int32_t GetAdvReplaySelectMission() { return adv_misset_tbl[adv_replay_misset & 3][0]; }

// ---------------------------------------------------------------------------------------------
// 4. The versus demo's ranking
// ---------------------------------------------------------------------------------------------

void MakeVsDemoRank() {
  // The demo calls this on each control step, but the order is worked out on every 31st call: one
  // sort, then 30 calls that count the timer down. This keeps the shown ranks from flickering when
  // cars are close.
  if (vsrank_wait_tmr > 0) {
    --vsrank_wait_tmr;
    return;
  }
  vsrank_wait_tmr = 30;
  int32_t order[4] = {0, 1, 2, 3};
  // Longest course length first; cars level with each other keep their slot order.
  std::stable_sort(order, order + 4, [](int32_t a, int32_t b) {
    // Compares the lengths as unsigned 16-bit values, so 40000 ranks ahead of 100 instead of
    // counting as negative.
    return uint16_t(evwork_car[a].total_cslen) > uint16_t(evwork_car[b].total_cslen);
  });
  // The table is indexed by rank and holds the car's node; GetVsDemoRank searches it the other way
  // round.
  for (int32_t i = 0; i < 4; ++i) vsdemo_rank_tbl[i] = evwork_car[order[i]].node;
}

// Returns 0 for the leader up to 3, and 4 for a node that is not in the table, so a caller must
// allow for five values.
int32_t GetVsDemoRank(int32_t node) {
  for (int32_t i = 0; i < 4; ++i)
    if (vsdemo_rank_tbl[i] == node) return i;
  return 4;
}

// Requests the sprite set of the picture Adv02_Init will show, and does nothing outside attract
// mode 2.
void LoadRequestLoadingCar() {
  if (GetAdvMode() != 2) return;
  const uint8_t row = GetAdvLoad();
  // The fallback to row 0 must match the one in Adv02_Init, or the picture shown would come from a
  // set that was not requested. Each animation id carries its set in the upper half: 0x420001
  // belongs to set 0x42, which is 66.
  const int32_t set = loading_car_tbl[row < 5 ? row : 0][0];
  LoadXstsetSpriteRequestOpen(set, HMM_CS);
  LoadSpraniRequestOpen(set, HMM_CS);
}

// ---------------------------------------------------------------------------------------------
// 5. Shared loading and opening steps
// ---------------------------------------------------------------------------------------------

namespace {

const char* Name(int32_t n) { return GetStartUpStageFileName(n); }

// Takes a loader's return value, where nonzero means still busy. When it is 0 the step's bit is
// set, so that Done can spare the loader another call while its neighbours are still at work.
bool Polled(int bit, int32_t busy) {
  if (busy) return false;
  adv_load_done |= 1u << bit;
  return true;
}
bool Done(int bit) { return (adv_load_done >> bit) & 1u; }

// Every change of progress code goes through here in play, because the bits must be cleared with
// it: each step numbers its loads from 0 again. Starting and reaching kRunning are also traced.
void Step(int32_t code) {
  adv_start_progress_code = code;
  adv_load_done = 0;
  if (code == 0 || code == kRunning) AttractTraceDemo(code == kRunning, GetAdvMode(), GetAdvStage());
}

// A set number of 0 or less means there is no model to load, so callers may pass look-up results
// unchecked.
void ReqModel(int32_t set) {
  if (set > 0) LoadXmtsetObjectRequestOpen(set, HMM_MAIN);
}

void ReqStageModels(std::initializer_list<int32_t> kinds) {
  for (int32_t k : kinds) {
    const int32_t set = GetStartUpStageXmtset(k);
    if (set > 0) LoadXmtsetObjectRequestOpen(set, HMM_CS);
  }
}

void ReqDemoMotions() {
  for (int32_t m : {6, 4, 35, 36, 37, 38, 39, 34, 32}) ReadMotionDataRequestOpen(m, HMM_CS);
}

// A set that failed to load is idle again, so it counts as done.
bool RequestsDone() {
  return LoadXmtsetObjectRequestIsDoneAll() && ReadMotionDataRequestIsDoneAll() &&
         LoadXstsetSpriteRequestIsDoneAll() && LoadSpraniRequestIsDoneAll();
}

// Polls one road's file; a road without that file has nothing to load.
bool PollFile(int bit, const char* name, int32_t (*load)(const char*, int32_t), int32_t road) {
  // The finished test comes before the load call, so a file that is through is not started again
  // while others in the same step are still busy.
  if (Done(bit)) return true;
  if (!name) return Polled(bit, 0);
  return Polled(bit, load(name, road));
}

// Course collision, scene environment and area tables: steps 2 to 4; true when through.
bool LoadCourseFiles(bool branch) {
  // Moves on by at most one step per call. Each step prepares the next loader before changing the
  // code, so the next call can start polling at once.
  switch (adv_start_progress_code) {
    case 2: {
      const bool stage = PollFile(0, Name(0), [](const char* n, int32_t r) { return LoadCollision(n, LoadColiType(r)); }, 0);
      // Polled whether or not the course file is through, so both roads' files make progress in
      // the same call. Without a branch this part counts as done.
      const bool br = !branch || PollFile(1, Name(1), [](const char* n, int32_t r) { return LoadCollision(n, LoadColiType(r)); }, 1);
      if (!stage || !br) return false;
      InitLoadScnEnvTable();
      Step(3);
      return false;
    }
    case 3:
      if (!Polled(0, LoadScnEnvTable(Name(5), Name(6), Name(7)))) return false;
      InitLoadAreaTable();
      Step(4);
      return false;
    case 4:
      if (!PollFile(0, Name(4), LoadAreaTable, 0)) return false;
      // Reached only after the first area table is through; on later calls the first PollFile
      // returns at once from its bit.
      if (!PollFile(1, Name(12), LoadAreaTable, 1)) return false;
      Step(5);
      return true;
    default:
      return true;
  }
}

// Opens the tasks both replay behaviours share. The callers open the cars first and add their own
// extras.
void OpenSceneTasks() {
  EventOpen(EV_OBSERVER, kEvReferee);
  EventOpen(EV_CAMERA, kEvCamera);
  EventOpen(EV_AREA, kEvArea);
  EventOpen(EV_SKY, kEvSky);
  EventOpen(EV_PART_EFC, kEvParticle);
  EventOpen(EV_SCN_EFC, kEvScnEfc);
  EventOpen(EV_ROB01, kEvDriver);
  EventOpen(EV_ROB02, kEvHeroine);
}

// All four car events must be in state 2 before the versus demo may rank them.
bool DemoCarsRun() {
  for (EventID id = EV_CAR01; id < EV_CAR01 + 4; ++id)
    if (CheckEventOpen(id) != 2) return false;
  return true;
}

// The versus demo's cars run: rank them and set the versus display up.
bool WaitDemoCars() {
  if (!DemoCarsRun()) return false;
  // Clearing the wait makes the call below sort at once, so the versus display starts from real
  // ranks and not from the previous demo's.
  vsrank_wait_tmr = 0;
  MakeVsDemoRank();
  NaviPubInitVsDemo();
  Step(kRunning);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 6. Behaviour 24: the demo replay of attract kind 2
// ---------------------------------------------------------------------------------------------

namespace {

bool Adv02Versus() { return adv_sousa_type == 1 || adv_sousa_type == 3; }

// Called once per control step until the code is kRunning. It requests models and motions, waits
// for them, loads course, traffic and skeleton data in steps 2 to 7, and opens the events in step
// 8. Waiting is done by returning without changing the code.
void Adv02Load() {
  const bool vs = Adv02Versus();
  switch (adv_start_progress_code) {
    case 0:
      ReqModel(GetPlCarXmtset(adv_demo_car_kind));
      for (int32_t set : {kXmtRcAll, kXmtVShadow, kXmtCourseObjCommon}) ReqModel(set);
      ReqModel(GetCharXmtset(0));
      ReqModel(GetCharXmtset(1));
      ReqModel(kXmtPcColor);
      ReqStageModels({0, 2, 6, 10});
      if (vs) {
        ReqModel(kXmtDriverRival);
        ReqModel(kXmtDriverGal);
      }
      ReqDemoMotions();
      Step(1);
      return;
    case 1:
      if (!RequestsDone()) return;
      InitLoadCollision(0);
      InitLoadCollision(1);
      Step(2);
      return;
    case 2:
    case 3:
    case 4:
      LoadCourseFiles(true);
      return;
    case 5:
      // Both roads' tables are prepared here, although the next step loads files only for road 0.
      for (int32_t road : {0, 1}) {
        InitLoadOsoTable(road);
        InitLoadOsoDynamics(road);
        InitLoadOthCar2Data(road);
        InitLoadOthcarPercentTbl(road);
      }
      InitLoadOthcarRelativeVelocityTbl();
      Step(6);
      return;
    case 6: {
      // The course road's tables; the branch road's come with its stage as the branches stream.
      const bool oso = PollFile(0, Name(8), LoadOsoTable, 0);
      const bool dyn = PollFile(1, Name(10), LoadOsoDynamics, 0);
      const bool path = Done(2) || Polled(2, LoadOthCar2Data(0, GetStartUpStageXmtset(11)));
      const bool pct = PollFile(3, Name(13), LoadOthcarPercentTbl, 0);
      const bool rvt = Done(4) || Polled(4, Name(15) ? LoadOthcarRelativeVelocityTbl(Name(15)) : 0);
      // All five loads are polled before this test, so they advance side by side; a finished one
      // is remembered by its own bit.
      if (!oso || !dyn || !path || !pct || !rvt) return;
      InitReadSkeltonData();
      Step(7);
      return;
    }
    case 7:
      if (!Polled(0, ReadSkeletonData())) return;
      Step(8);
      return;
    case 8:
      // The data may be ready long before the picture animations have played out; the demo opens
      // when both are through.
      if (!PicturesDone()) return;
      // The ghost replay runs for 4690 control steps and the versus kinds for 2750. The versus
      // kinds also open the course objects of both roads.
      switch (adv_sousa_type) {
        case 0:
          EventOpenRepPlCarAdvCtrl(0, 1);
          break;
        case 2:
          InitGhostCarInitValTblPtr();
          InitGhostCarGameInfo();
          EventOpenRepCarAdvCtrl(0);
          SetCtrlTimer(4690);
          break;
        default:
          EventOpenRepVsCar(0);
          EventOpenOso(0);
          EventOpenOso(1);
          SetCtrlTimer(2750);
          break;
      }
      OpenSceneTasks();
      EnableAllFog();
      StartPettyAutoScene(uint8_t(adv_sousa_type == 0 ? 15 : adv_sousa_type == 2 ? 16 : 17));
      // The demo picture and the loading screen go only now, with the scene's events opened, since
      // they would otherwise lie over the replay.
      ClearPicture();
      AdvClearLoadingData();
      // A versus demo has four cars to wait for; the single-car kinds run from the next control
      // step.
      Step(vs ? kWaitCars : kRunning);
      return;
    case kWaitCars:
      WaitDemoCars();
      return;
    default:
      return;
  }
}

}  // namespace

void Adv02_Init(void*) {
  adv_kind = 2;
  SetBackgroundColor(0xFFFFFFFFu);
  const int32_t cabinet = asgGetCabinetType();
  int32_t t = adv_sousa_type;
  // Steps to the next kind, wrapping from 3 to 0. Cabinet types 0 and 1 skip the versus kinds and
  // so alternate between 0 and 2. The loop ends because 0 and 2 are accepted on every cabinet.
  for (;;) {
    if (++t > 3) t = 0;
    if ((cabinet == 0 || cabinet == 1) && (t == 1 || t == 3)) continue;
    break;
  }
  adv_sousa_type = t;
  if (t == 0 || t == 2) {
    SetGameMode(0);
    SetWarpDestStage(0);
  } else {
    SetGameMode(3);
    SetWarpDestStage(1);
  }
  InitDemoTables();
  // Kind 0 loads the first car's models; the other kinds take the car from stored versus record 0.
  // This must be known before step 0 requests the models.
  adv_demo_car_kind = t == 0 ? 0 : VsReplayCarKind(0);
  SetStartUpTimer(60);
  Step(0);
  adv_data_init();
  const uint8_t row = GetAdvLoad();
  loading_row = row < 5 ? row : 0;
  // Column 1 is shown here and column 2 later by Adv02_Ctrl. With the maximum of 1 set below, the
  // -1 in the last column is not reached.
  ShowPicture(uint32_t(loading_car_tbl[loading_row][1]));
  loading_data_idx = 0;
  loading_data_idx_max = 1;
  ResetRankingState();
  AdvReplaySelectInit();
}

void Adv02_Ctrl(void*) {
  if (adv_start_progress_code != kRunning) {
    if (PictureEnded() && loading_data_idx < loading_data_idx_max) {
      // Counted up before use, so the first follow-on picture reads column 2 of the row.
      ++loading_data_idx;
      ShowPicture(uint32_t(loading_car_tbl[loading_row][1 + loading_data_idx]));
    }
    // Loading goes on while the pictures play; only step 8 waits for them.
    Adv02Load();
    return;
  }
  // Time runs down only once the demo runs, so a slow load does not shorten the replay. The step
  // of one lets the equality test below catch 120 exactly once.
  SubCtrlTimer(1);
  if (GetCtrlTimer() == 120) adxSetVolume(0, 0.0f, 120);
  if (GetStartUpTimer() > 0) DecStartUpTimer(1);
  if (Adv02Versus()) ColiCar_CheckVsAdv();
  AdvReplaySelectCtrl();
}

void Adv02_Disp(void*) {
  if (adv_start_progress_code == kRunning) AdvReplaySelectDisp();
}

// Leaves the operator's selection alone, so one made during this demo is still there when
// Adv03_Init looks for it.
void Adv02_Dest(void*) {
  sprani_delete_all();
  spr_info_adv_idx = -1;
  adxStop(0);
  FreeADVData();
  StopPettyAutoScene();
  adv_data_init();
  // Must follow sprani_delete_all, which would otherwise take the new loading pictures down as
  // well.
  AdvSetLoadingData(1);
}

// ---------------------------------------------------------------------------------------------
// 7. Behaviour 25: the time-attack replay with the ranking pages (kind 3), the versus demo (4)
// ---------------------------------------------------------------------------------------------

namespace {

bool SingleMachine() { return Machines() <= 1; }

// Starts the next picture once the current one has ended. It is called before the loader on each
// control step, so step 8 does not see the pictures as done while one is still to come.
void Adv03Pictures() {
  if (!PictureEnded() || loading_data_idx >= loading_data_idx_max) return;
  ++loading_data_idx;
  if (adv_kind == 4) {
    if (Machines() > 1 && asgGetVsCarSelect()) {
      ShowPicture(kAdv03VsSelectPicture);
      AdvClearLoadingLogoData();
    } else {
      ShowPicture(kAdv03VsPicture);
    }
  } else if (asgGetContinuousMode()) {
    ShowPicture(kAdv03RenPicture);
    // Adv03_Init took the logo down for the time-attack replay; the picture for continuous mode
    // brings it back.
    AdvSetLoadingData(2);
  } else {
    ShowPicture(kAdv03FirstPicture);
  }
}

void Adv03Open() {
  // The unsigned cast turns a negative place such as -1 into 255, which fails both place tests
  // below.
  const uint8_t place = uint8_t(GetStartUpStagePlaceNum());
  if (adv_kind == 4) {
    EventOpenRepVsCar(int8_t(LinkNode()));
  } else {
    EventOpenRepPlCar(GetAdvPlCarKind(), int8_t(GetAdvPlCarColor()));
  }
  EventOpenOso(0);
  EventOpenOso(1);
  OpenSceneTasks();
  // Only place 0 has this figure. Step 0 of Adv03Load requests its model and motions under the
  // same condition, so the two tests must stay alike.
  if (place == 0) EventOpen(EV_ROB03, kEvFlagMan);
  EnableAllFog();
  // The loading screen goes with the last loading picture, as in behaviour 24: left standing, its
  // base and logo would cover the running demo.
  ClearPicture();
  AdvClearLoadingData();
  // A selected version-1 replay starts without the automatic camera scene. Adv03Running then
  // counts the start-up timer down, as it does whenever no such scene is on.
  if (adv_selected_ver1) {
    Step(kRunning);
    return;
  }
  if (adv_kind == 4) {
    Step(kWaitCars);
    return;
  }
  // Places 1 to 14 have a camera scene, place 0 starts without one. The last two entries are not
  // in sequence: place 13 uses scene 32 and place 14 scene 31.
  if (place > 0 && place < 15) StartPettyAutoScene(uint8_t(replay_stage_camera_tbl[place]));
  Step(kRunning);
}

// Follows the same plan as Adv02Load but loads no branch collision, traffic or skeleton data. It
// therefore goes from step 6 straight to 8.
void Adv03Load() {
  switch (adv_start_progress_code) {
    case 0: {
      // Music plays only with attract sound switched on and a race board count of 0.
      if (asgGetAtractSound() && CommRace_GetTotalRaceBoard() == 0) {
        const int32_t bgm = GetAdvBgmKind();
        adxPlay(0, bgm, 1);
        adxSetVolume(0, GetSoftwareVolumeBGM(bgm), 0);
      }
      // These are the values kept if the preload does not write them: kind 0, colour 1. They are
      // stored before any model is requested, as Adv03Open needs them too.
      uint8_t kind = 0, colour = 1;
      RepPlCar_PreLoad(9, &kind, &colour);
      SetAdvPlCarKind(kind);
      SetAdvPlCarColor(colour);
      if (adv_kind == 4) {
        // Each linked cabinet loads the car of its own slot, the same slot Adv03Open passes to
        // EventOpenRepVsCar.
        ReqModel(GetPlCarXmtset(VsReplayCarKind(LinkNode())));
        ReqModel(kXmtRcAll);
      } else {
        ReqModel(GetPlCarXmtset(CheckedCarKind(kind)));
      }
      for (int32_t set : {kXmtVShadow, kXmtCourseObjCommon}) ReqModel(set);
      ReqModel(GetCharXmtset(0));
      ReqModel(GetCharXmtset(1));
      ReqModel(kXmtPcColor);
      ReqStageModels({0, 2, 6, 10, 1, 3, 7});
      if (adv_kind == 4) {
        ReqModel(kXmtDriverRival);
        ReqModel(kXmtDriverGal);
        for (int32_t set : {45, 43}) {
          LoadXstsetSpriteRequestOpen(set, HMM_CS);
          LoadSpraniRequestOpen(set, HMM_CS);
        }
      }
      if (GetStartUpStagePlaceNum() == 0) {
        const game_ver_t ver = GetGameVer();
        ReqModel(ver == 1 || ver == 4 ? kXmtChrDrM05 : kXmtChrAut04Cvt);
        ReadMotionDataRequestOpen(23, HMM_CS);
        ReadMotionDataRequestOpen(33, HMM_CS);
      }
      ReqDemoMotions();
      Step(1);
      return;
    }
    case 1:
      if (!RequestsDone()) return;
      InitLoadCollision(0);
      Step(2);
      return;
    case 2:
    case 3:
    case 4:
      LoadCourseFiles(false);
      return;
    case 5:
      InitLoadOsoTable(0);
      InitLoadOsoDynamics(0);
      Step(6);
      return;
    case 6: {
      const bool oso = PollFile(0, Name(8), LoadOsoTable, 0);
      const bool dyn = PollFile(1, Name(10), LoadOsoDynamics, 0);
      if (!oso || !dyn) return;
      Step(8);
      return;
    }
    case 8:
      if (!PicturesDone()) return;
      Adv03Open();
      return;
    case kWaitCars:
      WaitDemoCars();
      return;
    default:
      return;
  }
}

// Shows the current row with the given goal route. The route is a parameter because the change at
// time 900 asks for 5, a value outside the 0 to 4 the levers step through.
void ChangeRanking(int32_t goal, int32_t pause) {
  const GameModeVer& r = RankRow();
  ranking_disp_change_init_param2(r.mode, r.version, r.transmission, r.assist, goal, adv_ranking_disp_rank, pause);
}

// `t` counts down. Above 2400 only the animation is driven, at 2400 the page is set up, and below
// it the switches are read.
void Adv03Ranking(int32_t t) {
  if (t == kRanking) {
    ranking_disp_init(0);
    ChangeRanking(adv_ranking_disp_goal_route, 0);
  } else if (t < kRanking) {
    bool changed = false;
    if (SwitchOn(kSwitchRight)) {
      adv_ranking_disp_goal_route = (adv_ranking_disp_goal_route + 1) % 5;
      changed = true;
    }
    if (SwitchOn(kSwitchLeft)) {
      // Adding 4 modulo 5 is one step back without going negative: route 0 gives 4, route 3 gives
      // 2.
      adv_ranking_disp_goal_route = (adv_ranking_disp_goal_route + 4) % 5;
      changed = true;
    }
    if (SwitchOn(kSwitchStart)) {
      adv_ranking_disp_gmv = int8_t((adv_ranking_disp_gmv + 1) % game_mode_ver_num);
      adv_ranking_switch_time = t;
      changed = true;
    }
    // One request covers all switches pressed in this call, so a lever and the view button
    // together change the page once.
    if (changed) ChangeRanking(adv_ranking_disp_goal_route, 1);
    // A page still paused at time 900 moves to route 5, except for versions 3 and 4. The stored
    // route is left as it is, so a later lever press steps on from the operator's last choice.
    if (t == 900 && ranking_disp_is_pause()) {
      const int32_t ver = RankRow().version;
      if (ver != 3 && ver != 4) ChangeRanking(5, 1);
    }
  }
  ranking_anim_Ctrl();
}

// The end of the replay: the linked cabinets agree once a car nears its road's end.
bool NearRoadEnd() {
  const tagEVWORK_CAR& car = evwork_car[0];
  const uint32_t road = car.place.road;
  // Rejects a road outside 0 to 3 before it is used to look up a length.
  if (road >= 4) return false;
  // True with 30 or less to go: on a length of 5000, position 4970 counts and 4969 does not. A car
  // past the end gives a negative rest and also counts.
  return GetMaxCsLen(LoadColiType(road)) - int32_t(car.place.cslen) <= 30;
}

void Adv03Running() {
  // Read once and counted down at the end of the function, so every test in this call sees the
  // same time.
  const int32_t t = GetCtrlTimer();
  if (t == kRanking && adv_kind == 4 && Machines() >= 2) {
    // The banner table has entries up to 4, so a larger count is capped.
    const int32_t n = Machines() > 4 ? 4 : Machines();
    vs_info_idx = sprani_add_list(spr_vs_info_tbl[n], 9, SPRANI_HOLD);
  }
  if (adv_kind == 4) {
    MakeVsDemoRank();
    ColiCar_CheckVsAdv();
  } else {
    Adv03Ranking(t);
  }
  // The start-up timer stands still while the automatic camera scene is on.
  if (!GetPettyAutoSceneEnable() && GetStartUpTimer() > 0) DecStartUpTimer(1);
  // Asks on every step until the cabinets agree, passing 1 once this car is near its road's end.
  // In the last 60 steps the fade runs anyway, so there is nothing left to agree on.
  if (CheckEventOpen(EV_CAR01) == 2 && t > 59 && !adv_fade_on) {
    if (CommSyncExitReplay(NearRoadEnd() ? 1 : 0)) adv_fade_on = true;
  }
  if (adv_fade_on || t <= 59) {
    adv_fade_alpha += adv_fade_alpha_add;
    // Steps of 1/60 would reach full cover after 60 calls; the cap keeps the filter just short of
    // it.
    if (adv_fade_alpha > 0.99f) adv_fade_alpha = 0.99f;
    ++adv_fade_frame;
  }
  if (t == 60) adxSetVolume(0, 0.0f, 60);
  SubCtrlTimer(1);
}

}  // namespace

void Adv03_Init(void*) {
  adv_kind = GetAdvMode() == 4 ? 4 : 3;
  SetBackgroundColor(0xFFFFFFFFu);
  adv_selected_ver1 = false;
  if (adv_kind == 4) {
    SetGameMode(3);
    SetWarpDestStage(1);
  } else {
    SetGameMode(0);
    if (AdvReplaySelectIsEnable()) {
      // Version 1 is put in force before the stage is set and the demo tables are built, so both
      // follow the selected version.
      if (adv_replay_version == 1) {
        SetGameVer(1);
        MakeStageTable(1);
        adv_selected_ver1 = true;
      }
      SetWarpDestStage(GetAdvReplaySelectStage());
    } else {
      SetWarpDestStage(GetAdvStage());
    }
  }
  InitDemoTables();
  SetStartUpTimer(60);
  adxStopAll();
  Step(0);
  adv_data_init();
  ShowPicture(adv_kind == 3 ? kAdv03FirstPicture : kAdv03VsPicture);
  if (adv_kind == 3) AdvClearLoadingLogoData();
  RankRow();
  loading_data_idx = 0;
  // The time-attack replay has one more picture, and so has a versus demo on linked machines. A
  // single machine gets none, so PicturesDone turns true as soon as the first picture ends.
  loading_data_idx_max = adv_kind == 3 ? 1 : (SingleMachine() ? 0 : 1);
  ResetFade();
}

void Adv03_Ctrl(void*) {
  if (adv_start_progress_code != kRunning) {
    Adv03Pictures();
    // A versus demo needs linked machines. Alone, the cabinet plays the first picture, loads
    // nothing, and then sets the control timer to 0.
    if (adv_kind == 4 && SingleMachine()) {
      if (PicturesDone()) SetCtrlTimer(0);
      return;
    }
    Adv03Load();
    return;
  }
  Adv03Running();
}

void Adv03_Disp(void*) {
  if (adv_start_progress_code == kRunning) {
    if (adv_fade_alpha > 0.0f) {
      // The fade becomes the alpha byte over the colour's lower 24 bits: 0.5 gives 127, so the
      // filter is 0x7FFFFFFF. The cap of 0.99 gives 252.
      const uint32_t a = uint32_t(255.0f * adv_fade_alpha);
      put_screen_filter(0, D3DCOLOR((a << 24) | (adv_fade_color & 0xFFFFFFu)), 0);
    }
    // The page is set up in the control step at 2400, which then counts to 2399. The strict test
    // thus keeps it from being drawn before it is set up.
    if (adv_kind == 3 && GetCtrlTimer() < kRanking) ranking_disp();
    if (adv_kind == 4) NaviPubDispVsDemo();
    return;
  }
  // The price caption belongs to the picture for continuous mode, so it waits until that follow-on
  // picture has been started.
  if (adv_kind == 3 && asgGetContinuousMode() && loading_data_idx >= 1 && asgGetOperationMode() != 1) {
    int32_t cost;
    if (GetCreditOperation() == 1) {
      cost = 0;
    } else if (asgGetContinuousMode() == 2) {
      cost = GetCreditCost(0);
    } else {
      cost = GetCreditCost(0) + GetCreditCost(2);
    }
    D3DXMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    // The price itself is the frame number: costs of 1 and 2 added together show frame 3, and free
    // operation shows frame 0.
    put_sprani_frame(kCreditCaption, 4, &m, cost);
  }
}

void Adv03_Dest(void*) {
  // Reports this cabinet as ready to end wherever its car is, since the demo may close before the
  // car nears the road's end.
  CommSyncExitReplay(1);
  // Each versus demo moves the ranking on by one row, so the next time-attack replay shows another
  // page; the last row leads back to 0.
  if (adv_kind == 4) adv_ranking_disp_gmv = int8_t((adv_ranking_disp_gmv + 1) % game_mode_ver_num);
  sprani_delete_all();
  spr_info_adv_idx = vs_info_idx = -1;
  adxStop(0);
  FreeADVData();
  StopPettyAutoScene();
  adv_data_init();
  // The operator's selection holds for one replay; after it the attract loop goes back to its own
  // stages.
  AdvReplaySelectInit();
  ResetFade();
  // Comes after sprani_delete_all, so the pictures for the next load survive.
  AdvSetLoadingData(adv_kind == 4 ? 2 : 1);
}

// ---------------------------------------------------------------------------------------------
// 8. Behaviour 23: the attract movie with the versus banner between control times 1800 and 300
// ---------------------------------------------------------------------------------------------

void Adv01_Init(void*) {
  SetBackgroundColor(0xFFFFFFFFu);
  StartMovie(0, 1);
  // Marks that no banner is up, so the removal at time 300 is skipped if the demo started below
  // 1800.
  vs_info_idx = -1;
}

void Adv01_Ctrl(void*) {
  const int32_t t = GetCtrlTimer();
  if (t == 1800) {
    // Counts 0 to 2 share one banner, 3 and 4 have their own, and larger counts use the one for 4.
    const int32_t n = Machines() > 4 ? 4 : Machines();
    vs_info_idx = sprani_add_list(spr_vs_info_tbl[n], 9, SPRANI_HOLD);
  } else if (t == 300 && vs_info_idx >= 0) {
    // The number is dropped with the animation, so the slot cannot be deleted again after
    // something else has taken it.
    sprani_delete_list(vs_info_idx);
    vs_info_idx = -1;
  }
  SubCtrlTimer(1);
}

void Adv01_Disp(void*) {}

void Adv01_Dest(void*) {
  QuitMovie();
  sprani_delete_all();
  vs_info_idx = -1;
}
