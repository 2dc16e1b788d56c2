// Serial ports: port 0 the steering drive board (38400 baud), port 1 the motion actuator unit
// (115200 baud). Both are opened and set up at start-up; once a frame both are polled without
// waiting and what arrived goes into one 256-byte receive ring per port, from which the two device
// parts take bytes or whole frames.
//
// PC build: a port's device is the build's name only when the environment names it
// (kHardcomDeviceEnv, a real adapter or a pseudo-terminal served by another program). The name
// kHardcomSimulated, or no name while the JVS I/O board is the simulated one, gives the port a
// pseudo-terminal pair: the game opens its slave side like any device and the simulated device
// serves the far end (the drive boards on port 0, the actuator unit on port 1). No name beside a
// real I/O board (RACER_JVS_DEVICE) leaves the port without a device: it is not opened, and the
// drive board and actuator parts run as on a cabinet without them (hardcomHasDevice).
// This machine's own serial ports are never opened by default.
// A simulated device answers as a real one on its own hardware would, however busy this machine
// is: each frame's poll takes every answer it owes for what the game sent it, waiting for the
// pseudo-terminal and the device's thread as long as they take (within a bound for a device that
// hangs). A named device keeps a real line's timing: what has not come by the poll waits for a
// later frame.
//
// Sections: the control record, the cabinet's interface, PC-build additions.
#pragma once

#include <cstdint>

// --- the control record -----------------------------------------------------------------------
constexpr int kHardcomPorts = 2;
constexpr int kHardcomRingSize = 256;

struct HARDCOM_CTRL {
  int fd[kHardcomPorts];
  int maxfd;  // the highest descriptor plus one, for the readiness poll
  uint8_t rec_buf[kHardcomPorts][kHardcomRingSize];
  int wp[kHardcomPorts];  // write position
  int rp[kHardcomPorts];  // read position

  // Appends received bytes to a port's ring, never more than it has room for (the caller keeps
  // the rest in the port); nothing for a length below 1. The number of bytes taken.
  int setRecBuf(int port, const uint8_t* data, int length);
};
extern HARDCOM_CTRL scom_ctrl;

// --- the cabinet's interface ------------------------------------------------------------------
// Opens and sets up both ports; a port that cannot be opened ends the program with status -1
// after the system error and the device's name.
void hardcomInit();
int hardcomOut(int port, uint8_t byte);
int hardcomSend(int port, const void* buffer, int length);
// Once a frame: takes what waits on either port, at most the ring's free space a port.
void hardcomRecChk();
uint32_t hardcomGetRecSize(int port);
// The next byte (0 to 255), or 0 when the ring is empty.
int hardcomGetRecData(int port);
// 1 and exactly `length` bytes when that many wait; otherwise 0 and the ring untouched.
int hardcomGetRecBuf(int port, void* buffer, int length);
void hardcomClearRecBuf(int port);

// --- PC-build additions -----------------------------------------------------------------------
// RACER_SERIAL0 and RACER_SERIAL1: the device of each port.
extern const char* const kHardcomDeviceEnv[kHardcomPorts];
// The device name that asks for the simulated device.
constexpr const char* kHardcomSimulated = "simulated";

// Opens one port's device as the cabinet does (read and write, not the controlling terminal,
// non-blocking; both queues flushed, then raw 8N1 at the port's speed with VMIN and VTIME 0).
// The descriptor, or -1 with errno set.
int hardcomOpenDevice(int port, const char* device);
// The device each port was opened on ("" before hardcomInit and for a port without a device).
const char* hardcomDeviceName(int port);
// False for a port that hardcomInit left without a device (see above); true otherwise.
bool hardcomHasDevice(int port);
// Closes both ports and stops the simulated devices: tests start the ports again this way.
void hardcomClose();
