// Test seams of the game core: states that tests put in place of ones driven to, and
// hooks they watch through. The game never calls them; they are defined beside the state they
// reach.
#pragma once

#include "core/event.h"
#include "core/mode.h"
#include "platform/test_seam.h"

// Points a behaviour row at other callbacks (tests run their own behaviours through the real slots);
// returns the previous row.
RACER_TEST_SEAM EVFUNC_TBL SetEvFuncTableForTest(EvFuncID func, const EVFUNC_TBL& row);
// The pause flag as a pause would set it (tests of what holds while the game is paused).
RACER_TEST_SEAM void SetPauseFlagForTest(uint8_t flag);
// Replaces one row of the mode table (tests drive the machine with their own handlers); returns
// the previous row.
RACER_TEST_SEAM MODE_TBL SetModeTableForTest(MainMode mode, const MODE_TBL& row);
// The give-up menu's state as the menu would leave it (tests of the screens that read it).
RACER_TEST_SEAM void SetGiveUpStateForTest(int32_t flag, int8_t sub_mode, int8_t timer);
