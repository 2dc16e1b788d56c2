// Placeholder for the selection and records subsystem: the selection steps that are not built
// yet, the tables and statics of those steps that the built ones read, empty ranking and
// name-entry behaviours, and the answers of a selection that has nothing to show.
#include "select/select.h"
#include "pending/pending_test.h"

#include <cstring>

#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "core/mode.h"
#include "select/sel_car.h"
#include "select/sel_common.h"
#include "sound/sound.h"

namespace {

constexpr uint32_t Ani(uint32_t set, uint32_t n) { return set * 65536u + n; }

evwork_sel_t* Work(void* w) { return static_cast<evwork_sel_t*>(w); }
void ClearStepFlags(void* w) { Work(w)->flags &= uint8_t(~kSelFlagsStep); }
// True once, in the step's first frame: the step decides there.
bool Decide(evwork_sel_t* w) {
  if (w->flags & (kSelDecided | kSelHandOver)) return false;
  w->flags |= kSelDecided;
  return true;
}
bool Twin() { return CabinetCtrl_IsTwinSteer() != 0; }
bool Versus() { return GetGameMode() == 3; }
// Index and hand-over bit without a set-up, as NameEntry and CarRank leave.
void NextIndexOnly(evwork_sel_t* w) {
  w->index = int8_t(w->index + 1);
  w->flags |= kSelHandOver;
}

}  // namespace

// Steps not built yet: each decides in its first frame with a fixed choice and hands over as its
// route says. The entry counts as closed with this cabinet alone.
void Sel_AbilitySel_Init(void* w) { ClearStepFlags(w); }
void Sel_AbilitySel_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  if (!Decide(work)) return;
  work->ability = 0;
  sel_HandOverSearch(work, SEL_BGM);
}
void Sel_AbilitySel_Disp(void*) {}
void Sel_AbilitySel_Dest(void*) {}
void Sel_NameEntry_Init(void* w) { ClearStepFlags(w); }
void Sel_NameEntry_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  if (!Decide(work)) return;
  std::memcpy(work->name, "ABCD", 5);
  NextIndexOnly(work);
}
void Sel_NameEntry_Disp(void*) {}
void Sel_NameEntry_Dest(void*) {}
void Sel_ModeSel_Init(void* w) { ClearStepFlags(w); }
void Sel_ModeSel_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  if (!Decide(work)) return;
  work->game_mode = 1;
  work->course_ver = 0;
  sel_HandOverSearch(work, SEL_ABILITYSEL);
  SetGameMode(1);
  SetGameVer(0);
}
void Sel_ModeSel_Disp(void*) {}
void Sel_ModeSel_Dest(void*) {}
void Sel_CarRank_Init(void* w) { ClearStepFlags(w); }
void Sel_CarRank_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  if (!Decide(work)) return;
  work->car_rank = 0;
  NextIndexOnly(work);
}
void Sel_CarRank_Disp(void*) {}
void Sel_CarRank_Dest(void*) {}
void Sel_Bgm_Init(void* w) {
  ClearStepFlags(w);
  Work(w)->bgm_visited = 1;
}
void Sel_Bgm_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  SetSelSoundBalance(work->sound_balance);
  if (!Decide(work)) return;
  work->bgm = 1;
  if (work->course_ver >= 0) SetGameVer(game_ver_t(work->course_ver));
  sel_HandOverSearch(work, SEL_FINISH);
  adxPlay(0, 16, 1);
}
void Sel_Bgm_Disp(void*) {}
void Sel_Bgm_Dest(void*) {}
void Sel_Vol_Init(void* w) { ClearStepFlags(w); }
void Sel_Vol_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  if (!Decide(work)) return;
  sel_HandOverSearch(work, SEL_BGM);
}
void Sel_Vol_Disp(void*) {}
void Sel_Vol_Dest(void*) {}
void Sel_Entry_Init(void* w) { ClearStepFlags(w); }
void Sel_Entry_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  if (!Decide(work)) return;
  work->step_list = gm_ac_sel_tbl;
  car_sel_color = 0;
  refuse_fight_flag_after = 0;
  work->cursor_moved = 0;
  sel_HandOverSearch(work, Twin() ? SEL_MAINDRIVER : Versus() ? SEL_CONTINENTAL : SEL_CAR);
}
void Sel_Entry_Disp(void*) {}
void Sel_Entry_Dest(void*) {}
void Sel_VsGameMode_Init(void* w) { ClearStepFlags(w); }
void Sel_VsGameMode_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  if (!Decide(work)) return;
  work->cursor_moved = 0;
  sel_HandOverSearch(work, SEL_CAR);
}
void Sel_VsGameMode_Disp(void*) {}
void Sel_VsGameMode_Dest(void*) {}
void Sel_MainDriver_Init(void* w) { ClearStepFlags(w); }
void Sel_MainDriver_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  if (!Decide(work)) return;
  work->main_driver = 0;
  sel_HandOverSearch(work, SEL_DRIVERNUM);
}
void Sel_MainDriver_Disp(void*) {}
void Sel_MainDriver_Dest(void*) {}
void Sel_DriverNum_Init(void* w) { ClearStepFlags(w); }
void Sel_DriverNum_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  if (!Decide(work)) return;
  work->driver_count = 0;
  if (asgGetOperationType() != 0) sel_HandOverSearch(work, SEL_DRIVERNUMCONFIRM);
  else sel_HandOverSearch(work, Versus() ? SEL_CONTINENTAL : SEL_CAR);
}
void Sel_DriverNum_Disp(void*) {}
void Sel_DriverNum_Dest(void*) {}
void Sel_DriverNumConfirm_Init(void* w) { ClearStepFlags(w); }
void Sel_DriverNumConfirm_Ctrl(void* w) {
  evwork_sel_t* work = Work(w);
  if (!Decide(work)) return;
  sel_HandOverSearch(work, Versus() ? SEL_CONTINENTAL : SEL_CAR);
}
void Sel_DriverNumConfirm_Disp(void*) {}
void Sel_DriverNumConfirm_Dest(void*) {}

// Set-ups of the mode and driver-count steps: the guide and the first-frame hold only.
void pre_ModeSel_Init(evwork_sel_t*) {
  sel_RestartGuide(2);
  first_sel = 1;
}
void pre_DriverNum_Init(evwork_sel_t*) {
  SetSndQueue(kSelEntrySound);
  sel_RestartGuide(0);
  first_sel = 1;
}

// The car list's animations by node id in a versus race: the single game's until the versus
// screens are built.
const uint32_t vs_auth_table[4] = {Ani(46, 25), Ani(46, 25), Ani(46, 25), Ani(46, 25)};
const uint32_t vs_auth_decide_table[4] = {Ani(46, 26), Ani(46, 26), Ani(46, 26), Ani(46, 26)};


// Tables and statics of the music and ability steps.
const int32_t bgm_info[kSelBgms][7] = {
    {2, 21, 358, 359, 408, 360, 0},  {0, 19, 361, 362, 409, 363, 0},  {1, 20, 364, 365, 410, 366, 0},
    {3, 22, 367, 368, 411, 369, 0},  {4, 23, 370, 371, 412, 372, 0},  {5, 24, 373, 374, 413, 375, 0},
    {6, 25, 376, 377, 414, 378, 0},  {6, 16, 379, 380, 415, 381, 0},  {7, 26, 382, 383, 417, 384, 0},
    {8, 27, 385, 386, 418, 387, 0},  {9, 28, 388, 389, 419, 390, 0},  {10, 29, 391, 392, 420, 393, 0},
    {11, 30, 394, 395, 421, 396, 0}, {12, 31, 397, 398, 422, 399, 0}, {13, 32, 400, 401, 423, 402, 0},
    {13, 16, 403, 404, 424, 405, 0},
};
uint8_t store_bgm[20];
uint8_t store_vol[20];
int32_t last_player_chk = 0;
const int32_t car_abili_disp[kSelCars] = {469, 501, 477, 509, 485, 493, 517, 453, 461, 525};
const int32_t car_abili_disp_mph[kSelCars] = {549, 581, 557, 589, 565, 573, 597, 533, 541, 605};
int32_t car_ability = -1;

