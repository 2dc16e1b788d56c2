// The test step of the selection's common screen.
#include "testsupport/sel_test_step.h"

#include <cstring>
#include <initializer_list>

#include "select/sel_common.h"

namespace testsupport {

int SelTestGuide = 0;

namespace {

evwork_sel_t g_work;

// A null work falls back to the shared record, so direct calls and the event slot can use the same
// callbacks.
evwork_sel_t* WorkOf(void* w) { return w ? static_cast<evwork_sel_t*>(w) : &g_work; }

}  // namespace

evwork_sel_t& SelTestWork() { return g_work; }

void ClearSelTestWork() {
  // Zeroing comes first; the -1 fields then mark what is not chosen, since 0 is a real choice, as
  // in game_mode 0.
  std::memset(&g_work, 0, sizeof g_work);
  g_work.step_list = gm_ac_sel_tbl;
  g_work.step_id = SEL_BGM;
  g_work.car = g_work.mission = g_work.game_mode = g_work.ability = g_work.bgm = -1;
  g_work.course_ver = g_work.route_num = g_work.shortcut_choice = -1;
  g_work.main_driver = g_work.driver_count = g_work.car_rank = -1;
  g_work.colour = g_work.sound_balance = 1;
}

void SelTestStep_Init(void* w) {
  // Only the kSelFlagsStep bits go; the work's other flags survive a restart of the step.
  WorkOf(w)->flags &= uint8_t(~kSelFlagsStep);
  sel_RestartGuide(SelTestGuide);
}

void SelTestStep_Ctrl(void*) {
  calc_anim_background();
  sel_CalcGuide();
}

void SelTestStep_Disp(void* w) { draw_selector_world(WorkOf(w)); }

void SelTestStep_Dest(void*) {
  // These animations are found by role rather than through the work, so the argument is not
  // needed.
  for (int32_t role : {SEL_ANI_GUIDE_LOOP, SEL_ANI_GUIDE_EDGE, SEL_ANI_BG_LOOP, SEL_ANI_BG_TRANS})
    sel_DeleteHandle(role);
}

EVFUNC_TBL SelTestStepBehaviour() {
  return EVFUNC_TBL{SelTestStep_Init, SelTestStep_Ctrl, SelTestStep_Disp, nullptr, SelTestStep_Dest};
}

}  // namespace testsupport
