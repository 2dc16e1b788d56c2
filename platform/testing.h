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

// Tests: the stop signal StopSignal answers, as if it had arrived now (0: none).
RACER_TEST_SEAM void SetStopSignalForTest(int sig);
// Tests: the clock the stop signals' handler reads (nanoseconds, monotonic, never 0; called in the
// handler, so it must be safe there); null restores the system's monotonic clock.
RACER_TEST_SEAM void SetStopClockForTest(long long (*ns)());

}  // namespace platform

// Tests: a busy machine holding back the threads that serve the simulated serial devices (the drive
// boards, the motion unit): for the next `ms` milliseconds they answer nothing, then take up what
// came meanwhile. 0 lets them go at once.
RACER_TEST_SEAM void simSerialHoldForTest(int ms);

namespace kitfs {

// Tests: a disk that has stopped answering. While held, the kit's server thread leaves the opens
// and reads queued for it where they are (a read already running still ends); released, it takes
// them up again. Synchronous mode, and a file system whose framework is not set up, still read at
// once.
RACER_TEST_SEAM void HoldServerForTest(bool hold);

}  // namespace kitfs
