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

}  // namespace

// Steps not built yet: each decides in its first frame with a fixed choice and hands over as its
// route says. The entry counts as closed with this cabinet alone.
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

// Set-up of the driver-count step: the guide and the first-frame hold only.
void pre_DriverNum_Init(evwork_sel_t*) {
  SetSndQueue(kSelEntrySound);
  sel_RestartGuide(0);
  first_sel = 1;
}

// The car list's animations by node id in a versus race: the single game's until the versus
// screens are built.
const uint32_t vs_auth_table[4] = {Ani(46, 25), Ani(46, 25), Ani(46, 25), Ani(46, 25)};
const uint32_t vs_auth_decide_table[4] = {Ani(46, 26), Ani(46, 26), Ani(46, 26), Ani(46, 26)};
