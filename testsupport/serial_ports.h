// The cabinet's serial ports on pseudo-terminals a test makes: each port's device is named through
// the environment, as a user names a real adapter, and the test holds the far ends (to serve a
// simulated drive board, write bytes as a device would, or stay silent).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Bytes as a frame log shows them: "ff 00 00 7f".
std::string HexBytes(const std::vector<uint8_t>& bytes);

class SerialPorts {
 public:
  SerialPorts() = default;
  ~SerialPorts();
  SerialPorts(const SerialPorts&) = delete;
  SerialPorts& operator=(const SerialPorts&) = delete;

  // Makes the pseudo-terminals of ports 0 to `ports` - 1 and names them for the game; a port not
  // made here gets the game's own. Then opens the ports (hardcomInit; its start-up lines are taken
  // into `said` when given, else printed). False when a pseudo-terminal could not be made.
  bool Open(int ports = 2, std::string* said = nullptr);
  // Closes the ports, the far ends still held, and forgets the names.
  void Close();
  // Hands a far end over (the caller closes it); -1 afterwards.
  int TakeFar(int port);

  int far(int port) const { return far_[port]; }
  const std::string& slave(int port) const { return slave_[port]; }

 private:
  int far_[2] = {-1, -1};
  std::string slave_[2];
  bool open_ = false;
};

}  // namespace testsupport
