// Serial ports on pseudo-terminals for tests (see serial_ports.h).
#include "testsupport/serial_ports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "cabinet/hardcom.h"
#include "platform/board/sim_drive_board.h"

namespace testsupport {

std::string HexBytes(const std::vector<uint8_t>& bytes) {
  std::string s;
  // Holds a space, two digits and the terminator exactly. The first byte goes without the space,
  // so 0xff, 0x00 gives "ff 00".
  char b[4];
  for (uint8_t c : bytes) {
    std::snprintf(b, sizeof b, s.empty() ? "%02x" : " %02x", c);
    s += b;
  }
  return s;
}

SerialPorts::~SerialPorts() { Close(); }

bool SerialPorts::Open(int ports, std::string* said) {
  Close();
  // Set before the first pseudo-terminal is made, so that Close also cleans up after an Open that
  // fails halfway.
  open_ = true;
  for (int port = 0; port < ports && port < kHardcomPorts; ++port) {
    far_[port] = simPtyOpen(&slave_[port]);
    if (far_[port] < 0) return false;
    // hardcomInit looks the devices up by these names, so they must be set before it runs.
    setenv(kHardcomDeviceEnv[port], slave_[port].c_str(), 1);
  }
  if (!said) {
    hardcomInit();
    return true;
  }
  testing::internal::CaptureStdout();
  hardcomInit();
  *said = testing::internal::GetCapturedStdout();
  return true;
}

void SerialPorts::Close() {
  if (!open_) return;
  hardcomClose();
  for (int port = 0; port < kHardcomPorts; ++port) {
    unsetenv(kHardcomDeviceEnv[port]);
    // A far end handed over by TakeFar is -1 here and stays open for its new owner.
    if (far_[port] >= 0) close(far_[port]);
    far_[port] = -1;
    slave_[port].clear();
  }
  open_ = false;
}

int SerialPorts::TakeFar(int port) {
  const int fd = far_[port];
  far_[port] = -1;
  return fd;
}

}  // namespace testsupport
