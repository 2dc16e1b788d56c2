// Test seams of the platform: states that tests put in place of ones driven to, and
// hooks they watch through. The game never calls them; they are defined beside the state they
// reach.
#pragma once

#include "platform/board_root.h"
#include "platform/test_seam.h"

namespace platform {

// Tests make one step of WriteRecordFile fail (`cut` false: it reports the failure and cleans up)
// or stop dead after it, as a power cut would (`cut` true). Step 0 none, 1 open, 2 write, 3 file
// sync, 4 rename, 5 directory sync. The fault hits every write while it is set, or with `only` 0
// or more just that write (0 the next one).
RACER_TEST_SEAM void SetRecordSaveFaultForTest(int32_t step, bool cut, int32_t only = -1);

}  // namespace platform
