// Test seams of the sound system: states that tests put in place of ones driven to, and
// hooks they watch through. The game never calls them; they are defined beside the state they
// reach.
#pragma once

#include "platform/test_seam.h"
#include "sound/sound.h"

namespace sound {

// Replaces the game's pause flag for the sound system (null: the game's own).
RACER_TEST_SEAM void SetPauseFlagSourceForTest(uint8_t (*source)());
// The 48 MB block of the kit heap, smaller for tests (0: the game's size).
RACER_TEST_SEAM void SetHeapBytesForTest(int32_t bytes);

}  // namespace sound
