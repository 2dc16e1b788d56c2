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
// The game's held warm-ups in a test's hands: `held`, as after the helpers' start with no helper
// (SYSTEM's start-up done when `system_ready`), the next RacerWarmUpStep counting as the second
// frame; not held, as in a game that started none.
RACER_TEST_SEAM void HoldWarmUpsForTest(bool held, bool system_ready);
// Steps of the test's own in place of the game's program loads and program draws (each takes at
// most the programs it is given and says how many it took); the game's own warm-ups kept for later
// (render/render.h) are taken between them as always. Both null restore the game's steps.
RACER_TEST_SEAM void SetHeldWarmUpsForTest(int (*load)(int most), int (*draw)(int most));
// A process of the test's counted as a running warm-up helper.
RACER_TEST_SEAM void AddWarmUpHelperForTest(int pid);
