// Test seams of the selection: states that tests put in place of ones driven to, and
// hooks they watch through. The game never calls them; they are defined beside the state they
// reach.
#pragma once

#include "platform/test_seam.h"
#include "select/sel_common.h"

// The entrants' source sel_EntrantsOfEntry reads in place of link play's (null: link play's again).
RACER_TEST_SEAM void sel_SetEntryNodesSourceForTest(int32_t (*source)());
