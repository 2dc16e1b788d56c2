// main of every test program. Lines meant for the system log stay inside the test process.
#include <gtest/gtest.h>

#include "core/syslog.h"
#include "testsupport/tree_cache.h"

namespace {
void DiscardOpen(const char*, int, int) {}
void DiscardWrite(int, const char*) {}
void DiscardClose() {}
const SyslogBackend kDiscard = {DiscardOpen, DiscardWrite, DiscardClose};
}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Generated data trees are kept in the build folder between test processes.
  testsupport::UseTreeCache(RACER_BUILD_DIR "/tree-cache");
  sysSyslog_setBackend(&kDiscard);
  return RUN_ALL_TESTS();
}
