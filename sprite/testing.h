// Test seams of the sprite engine: what the draw pass did, for tests to watch. The game never
// calls them; they are defined beside the state they read.
#pragma once

#include <cstdint>

#include "platform/test_seam.h"

// How many times the last draw pass changed the texture on unit 0 (the first bind counted).
RACER_TEST_SEAM int32_t GetSpriteTextureChangesForTest();
// How many draw calls the last draw pass made: quads of one texture and state that follow each
// other in the pass share one.
RACER_TEST_SEAM int32_t GetSpriteDrawCallsForTest();
