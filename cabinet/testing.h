// Test seams of the cabinet: states that tests put in place of ones driven to, and
// hooks they watch through. The game never calls them; they are defined beside the state they
// reach.
#pragma once

#include "cabinet/hardacu.h"
#include "platform/test_seam.h"

// The record as before hardacuInit: nothing known, the start-up not begun (tests).
RACER_TEST_SEAM void hardacuResetForTest();
