// Test seams of the player car: states that tests put in place of ones driven to, and
// hooks they watch through. The game never calls them; they are defined beside the state they
// reach.
#pragma once

#include "car/car.h"
#include "car/replay.h"
#include "platform/test_seam.h"

// Tests of the occasions: called with every level EventOpenDriverChange is asked for, whether or
// not it opens a change (null: nothing is called).
RACER_TEST_SEAM void SetDriverChangeOccasionHookForTest(void (*hook)(DRIVERCHANGE_LEVEL level));
// Clears the store, its frame counters and init frames.
RACER_TEST_SEAM void ResetReplayStoreForTest();
