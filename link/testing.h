// Test seams of the link play: states that tests put in place of ones driven to, and
// hooks they watch through. The game never calls them; they are defined beside the state they
// reach.
#pragma once

#include "link/link.h"
#include "platform/test_seam.h"

// Tests stand in for an agreed vote with this.
RACER_TEST_SEAM void SetActualPerformanceModeForTest(int32_t mode);
RACER_TEST_SEAM void SetLinkCarRecordDoubleForTest(const LinkCarRecordDouble* d);
