// A selection step for tests: the screen every step shares (background, operation guide and
// draw_selector_world) over a work record the test fills, with none of a real step's input or
// hand-over. Run it as a behaviour of the SEL slot (SetEvFuncTableForTest) or call it frame by
// frame; each callback takes the work it is given, or SelTestWork() when given none.
//
//   evwork_sel_t& w = testsupport::SelTestWork();
//   w.timer = 601;  w.car = 3;  w.mission = 1;  w.game_mode = 0;  w.ability = 2;  w.bgm = 9;
//   testsupport::SelTestStep_Init(nullptr);
//   for (...) { testsupport::SelTestStep_Ctrl(nullptr); Sprani_Ctrl(nullptr);
//               testsupport::SelTestStep_Disp(nullptr); Sprani_Disp(nullptr); ... }
#pragma once

#include "core/event.h"
#include "core/testing.h"
#include "select/select.h"

namespace testsupport {

// The work the step shows when given none: nothing chosen, no time limit, the Bgm step's id.
evwork_sel_t& SelTestWork();
void ClearSelTestWork();

// Init: the step flags cleared and the guide's start part (variant `SelTestGuide`).
void SelTestStep_Init(void* work);
// Ctrl: the background and the guide.
void SelTestStep_Ctrl(void* work);
// Disp: draw_selector_world.
void SelTestStep_Disp(void* work);
// Dest: the guide's and the background's animations deleted.
void SelTestStep_Dest(void* work);
EVFUNC_TBL SelTestStepBehaviour();
// The guide variant the next Init starts (0 to 3).
extern int SelTestGuide;

}  // namespace testsupport
