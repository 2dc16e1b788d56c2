// main of every test program. Lines meant for the system log stay inside the test process.
//
// Skips: a program whose cases all skipped ends with status 77, which ctest shows as skipped
// instead of passed. With RACER_NO_SKIP=1 (scripts/test.sh, CI) any skipped case fails the program:
// there every display, namespace and tool a test may ask for is there, so a skip hides a fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/syslog.h"
#include "testsupport/tree_cache.h"

namespace {
void DiscardOpen(const char*, int, int) {}
void DiscardWrite(int, const char*) {}
void DiscardClose() {}
const SyslogBackend kDiscard = {DiscardOpen, DiscardWrite, DiscardClose};

constexpr int kAllSkipped = 77;  // SKIP_RETURN_CODE of the ctest entries (tests/cmake/suite_tests.cmake)

}  // namespace

// The leak checker's record of the thread-local blocks of libraries opened at run time (the display
// and audio drivers') can hold a stale entry, which its check at the program's end reads through
// and crashes on while the software renderer's threads exit: it leaves those blocks alone.
// ASAN_OPTIONS of the environment come after these and win.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

bool NoSkip() {
  const char* v = std::getenv("RACER_NO_SKIP");
  return v && std::strcmp(v, "1") == 0;
}
}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Generated data trees are kept in the build folder between test processes.
  testsupport::UseTreeCache(RACER_BUILD_DIR "/tree-cache");
  sysSyslog_setBackend(&kDiscard);
  const int failed = RUN_ALL_TESTS();
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  if (failed != 0 || run.skipped_test_count() == 0) return failed;
  if (NoSkip()) {
    std::printf("RACER_NO_SKIP=1: %d skipped test%s (listed above) count as failed\n", run.skipped_test_count(),
                run.skipped_test_count() == 1 ? "" : "s");
    return 1;
  }
  return run.successful_test_count() == 0 ? kAllSkipped : 0;
}
