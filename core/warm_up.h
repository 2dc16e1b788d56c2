// The program warm-ups on every core: helper processes fill the display driver's program cache
// while the game opens SYSTEM, and the game draws its own warm-ups once they are done
// (core/warm_up.cpp says how).
#pragma once

// In a helper process (started by RacerStartWarmUpHelpers with its share in the environment):
// runs the renderer's start-up with that share of the warm-ups and ends the process. Returns
// false at once in the game itself.
bool RacerWarmUpHelperMain();
// Starts one helper a core and holds the game's own warm-ups back until they are done (nothing
// is held when no helper could be started).
void RacerStartWarmUpHelpers();
// Once a frame: when the helpers are done, draws the held warm-ups (the vertex programs, then the
// preset and the hash-keyed fragment programs).
void RacerWarmUpStep();
// True while the game's warm-ups are held back; SYSTEM does not leave before they are drawn.
bool RacerWarmUpsHeld();
// True while a helper runs.
bool RacerWarmUpHelpersRunning();
