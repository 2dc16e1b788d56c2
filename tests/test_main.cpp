// main of every test program. Lines meant for the system log stay inside the test process.
#include <gtest/gtest.h>

#include "core/syslog.h"

namespace {
void DiscardOpen(const char*, int, int) {}
void DiscardWrite(int, const char*) {}
void DiscardClose() {}
const SyslogBackend kDiscard = {DiscardOpen, DiscardWrite, DiscardClose};
}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  sysSyslog_setBackend(&kDiscard);
  return RUN_ALL_TESTS();
}
