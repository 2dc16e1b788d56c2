// Serial ports (see hardcom.h).
//
// Sections: state, opening the ports, writing, receiving, the rings.
#include "cabinet/hardcom.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/build_settings.h"
#include "platform/board/jvs_serial.h"
#include "platform/board/sim_actuator.h"
#include "platform/board/sim_drive_board.h"
#include "platform/display.h"

// ---------------------------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------------------------

// Not opened until hardcomInit: writes and polls of a port that is not open do nothing.
HARDCOM_CTRL scom_ctrl = {{-1, -1}, 0, {}, {}, {}};

const char* const kHardcomDeviceEnv[kHardcomPorts] = {"RACER_SERIAL0", "RACER_SERIAL1"};

namespace {

const speed_t kPortSpeed[kHardcomPorts] = {B38400, B115200};

std::string device_name[kHardcomPorts];
int far_end[kHardcomPorts] = {-1, -1};  // master sides of the pseudo-terminals this module made
bool no_device[kHardcomPorts] = {false, false};  // left without a device by hardcomInit
SIM_DRIVE_BOARD drive_board;
SIM_ACU_UNIT acu_unit;
// Unpaced runs are clocked by frames: the simulated devices step within the frame, before the
// poll, so that what they answer follows the frame (the motion unit's switches) rather than when a
// thread got to run. Paced, each serves its line from a thread of its own, as hardware would.
bool in_frame = false;
// A simulated device's answers never depend on how busy the machine is: its line is a
// pseudo-terminal whose bytes a kernel worker carries, and its thread, like the game, waits for the
// processor. So each frame's poll first takes every answer the device owes for what the game sent
// it, whatever that takes, up to this bound (a device that hangs).
constexpr int kSimulatedAnswerMs = 10000;
bool simulated[kHardcomPorts] = {false, false};
uint64_t sent[kHardcomPorts] = {0, 0};  // bytes written to the port
uint64_t got[kHardcomPorts] = {0, 0};   // bytes read from it
bool late_named[kHardcomPorts] = {false, false};

int RingCount(int port) {
  const int n = scom_ctrl.wp[port] - scom_ctrl.rp[port];
  return n < 0 ? n + kHardcomRingSize : n;
}

bool ValidPort(int port) { return port >= 0 && port < kHardcomPorts; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Opening the ports
// ---------------------------------------------------------------------------------------------

int hardcomOpenDevice(int port, const char* device) {
  if (!ValidPort(port)) {
    errno = EINVAL;
    return -1;
  }
  const int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios t;
  std::memset(&t, 0, sizeof t);
  t.c_iflag = IGNPAR;
  t.c_oflag = 0;
  t.c_cflag = CLOCAL | CREAD | CS8;
  t.c_lflag = 0;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, kPortSpeed[port]);
  cfsetospeed(&t, kPortSpeed[port]);
  tcflush(fd, TCIOFLUSH);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

namespace {

// Whether the port gets the simulated device: when the environment asks for it, or by default
// while the cabinet's JVS I/O board is the simulated one too. A real I/O board comes without the
// simulated devices, whose wheel and seat it would not follow.
bool Simulated(const char* named) {
  if (named && *named) return std::strcmp(named, kHardcomSimulated) == 0;
  return !simJvsSerialIsOpen();
}

// The device named by the environment, or the slave of a new pseudo-terminal pair whose master
// this module keeps. Empty when no pair could be made.
std::string PortDevice(int port) {
  const char* named = std::getenv(kHardcomDeviceEnv[port]);
  if (!Simulated(named)) return named;
  std::string slave;
  far_end[port] = simPtyOpen(&slave);
  return far_end[port] < 0 ? std::string() : slave;
}

void OpenPort(int port) {
  const char* named = std::getenv(kHardcomDeviceEnv[port]);
  if (!(named && *named) && !Simulated(named)) {
    // No device on this port: it stays closed, and its device's part runs as on a cabinet
    // without it.
    device_name[port].clear();
    no_device[port] = true;
    return;
  }
  const std::string device = PortDevice(port);
  const int fd = device.empty() ? -1 : hardcomOpenDevice(port, device.c_str());
  if (fd < 0) {
    const std::string shown = device.empty() ? "pseudo-terminal of port " + std::to_string(port) : device;
    std::fflush(stdout);
    std::perror(shown.c_str());
    // Straight out: the subsystems started before this one (file system, sound) keep threads
    // that static destruction would meet still running.
    std::fflush(nullptr);
    _exit(-1);
  }
  scom_ctrl.fd[port] = fd;
  device_name[port] = device;
}

}  // namespace

void hardcomInit() {
  hardcomClose();
  OpenPort(0);
  OpenPort(1);
  scom_ctrl.maxfd = (scom_ctrl.fd[0] > scom_ctrl.fd[1] ? scom_ctrl.fd[0] : scom_ctrl.fd[1]) + 1;
  for (int port = 0; port < kHardcomPorts; ++port) scom_ctrl.wp[port] = scom_ctrl.rp[port] = 0;

  in_frame = platform::Unpaced();
  if (far_end[0] >= 0) {
    simDriveInit(&drive_board, far_end[0]);
    far_end[0] = -1;  // the board owns it now
    simDriveFromEnv(&drive_board);
    simulated[0] = true;
    if (!in_frame) simDriveRun(&drive_board);
  }
  if (far_end[1] >= 0) {
    simAcuInit(&acu_unit, far_end[1]);
    far_end[1] = -1;  // the unit owns it now
    simAcuFromEnv(&acu_unit);
    simulated[1] = true;
    if (!in_frame) simAcuRun(&acu_unit);
  }
  // The cabinet's device name, then what stands in for it here.
  const char* const cabinet_name[kHardcomPorts] = {kSerialDevice0, kSerialDevice1};
  for (int port = 0; port < kHardcomPorts; ++port) {
    if (!hardcomHasDevice(port)) {
      std::printf("hardcomInit: port %d %s not connected (no %s)\n", port, cabinet_name[port],
                  port == 0 ? "drive board" : "actuator unit");
      continue;
    }
    const char* what = port == 0 ? (drive_board.fd >= 0 ? "simulated drive board" : kHardcomDeviceEnv[0])
                                 : (acu_unit.fd >= 0 ? "simulated actuator unit" : kHardcomDeviceEnv[1]);
    std::printf("hardcomInit: port %d %s on %s (%s)\n", port, cabinet_name[port], device_name[port].c_str(), what);
  }
  std::fflush(stdout);
}

void hardcomClose() {
  simDriveStop();
  simAcuStop();
  in_frame = false;
  simDriveClose(&drive_board);
  simAcuClose(&acu_unit);
  for (int port = 0; port < kHardcomPorts; ++port) {
    simulated[port] = false;
    sent[port] = got[port] = 0;
    late_named[port] = false;
    if (scom_ctrl.fd[port] >= 0) close(scom_ctrl.fd[port]);
    if (far_end[port] >= 0) close(far_end[port]);
    scom_ctrl.fd[port] = -1;
    far_end[port] = -1;
    scom_ctrl.wp[port] = scom_ctrl.rp[port] = 0;
    device_name[port].clear();
    no_device[port] = false;
  }
  scom_ctrl.maxfd = 0;
}

const char* hardcomDeviceName(int port) { return ValidPort(port) ? device_name[port].c_str() : ""; }

bool hardcomHasDevice(int port) { return ValidPort(port) && !no_device[port]; }

// ---------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------

int hardcomOut(int port, uint8_t byte) { return hardcomSend(port, &byte, 1); }

int hardcomSend(int port, const void* buffer, int length) {
  if (!ValidPort(port) || scom_ctrl.fd[port] < 0 || length < 0) return -1;
  const ssize_t n = write(scom_ctrl.fd[port], buffer, size_t(length));
  if (n > 0) sent[port] += uint64_t(n);
  return int(n);
}

// ---------------------------------------------------------------------------------------------
// Receiving
// ---------------------------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point end) {
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return ms <= 0 ? 0 : ms > kSimulatedAnswerMs ? kSimulatedAnswerMs : int(ms);
}

// Reads what the port holds into its ring, no more than the ring has room for (the rest waits in
// the port for the next frame rather than overwriting bytes not yet taken). False when the ring
// is full or the line failed.
bool ReadIntoRing(int port) {
  const int room = kHardcomRingSize - 1 - RingCount(port);
  if (room <= 0) return false;
  uint8_t buf[kHardcomRingSize];
  const ssize_t n = read(scom_ctrl.fd[port], buf, size_t(room));
  if (n > 0) {
    got[port] += uint64_t(n);
    scom_ctrl.setRecBuf(port, buf, int(n));
  }
  return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

// What the simulated device of `port` has done with everything the game sent it: stepped here
// (unpaced) until it has taken those bytes, or waited for on its thread.
bool DeviceHeard(int port, Clock::time_point end, SIM_SERIAL_TALLY* tally) {
  if (!in_frame) return simSerialHeard(port, sent[port], MsLeft(end), tally);
  const int far = port == 0 ? drive_board.fd : acu_unit.fd;
  for (;;) {
    if (port == 0) simDriveStep(&drive_board);
    else simAcuStep(&acu_unit);
    *tally = port == 0 ? drive_board.tally : acu_unit.tally;
    if (tally->heard >= sent[port]) return true;
    const int left = MsLeft(end);
    if (left <= 0) return false;
    pollfd p = {far, POLLIN, 0};
    poll(&p, 1, left);
  }
}

// Takes into the ring the answers the simulated device of `port` owes for what the game sent it:
// they are on their way, and a real device would have given them within the frame.
void TakeSimulatedAnswers(int port) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kSimulatedAnswerMs);
  SIM_SERIAL_TALLY tally;
  bool late = !DeviceHeard(port, end, &tally);
  while (!late && got[port] < tally.said && ReadIntoRing(port) && got[port] < tally.said) {
    pollfd p = {scom_ctrl.fd[port], POLLIN, 0};
    const int left = MsLeft(end);
    late = left <= 0;
    if (!late && (poll(&p, 1, left) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)))) break;
  }
  if (!late || late_named[port]) return;
  late_named[port] = true;
  std::printf("hardcomRecChk: port %d: the simulated %s has not answered within %d ms\n", port,
              port == 0 ? "drive board" : "actuator unit", kSimulatedAnswerMs);
  std::fflush(stdout);
}

}  // namespace

void hardcomRecChk() {
  for (int port = 0; port < kHardcomPorts; ++port)
    if (simulated[port] && scom_ctrl.fd[port] >= 0) TakeSimulatedAnswers(port);
  fd_set ready;
  FD_ZERO(&ready);
  bool any = false;
  for (int port = 0; port < kHardcomPorts; ++port) {
    if (scom_ctrl.fd[port] < 0 || scom_ctrl.fd[port] >= FD_SETSIZE) continue;
    FD_SET(scom_ctrl.fd[port], &ready);
    any = true;
  }
  if (!any) return;
  timeval none = {0, 0};
  if (select(scom_ctrl.maxfd, &ready, nullptr, nullptr, &none) <= 0) return;
  for (int port = 0; port < kHardcomPorts; ++port) {
    const int fd = scom_ctrl.fd[port];
    if (fd < 0 || fd >= FD_SETSIZE || !FD_ISSET(fd, &ready)) continue;
    ReadIntoRing(port);
  }
}

// ---------------------------------------------------------------------------------------------
// The rings
// ---------------------------------------------------------------------------------------------

int HARDCOM_CTRL::setRecBuf(int port, const uint8_t* data, int length) {
  if (!ValidPort(port) || length < 1) return 0;
  int taken = 0;
  while (taken < length && RingCount(port) < kHardcomRingSize - 1) {
    rec_buf[port][wp[port]] = data[taken++];
    wp[port] = (wp[port] + 1) % kHardcomRingSize;
  }
  return taken;
}

uint32_t hardcomGetRecSize(int port) { return ValidPort(port) ? uint32_t(RingCount(port)) : 0; }

int hardcomGetRecData(int port) {
  if (!ValidPort(port) || RingCount(port) == 0) return 0;
  const int c = scom_ctrl.rec_buf[port][scom_ctrl.rp[port]];
  scom_ctrl.rp[port] = (scom_ctrl.rp[port] + 1) % kHardcomRingSize;
  return c;
}

int hardcomGetRecBuf(int port, void* buffer, int length) {
  if (!ValidPort(port) || length < 0 || RingCount(port) < length) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  for (int i = 0; i < length; ++i) out[i] = uint8_t(hardcomGetRecData(port));
  return 1;
}

void hardcomClearRecBuf(int port) {
  if (ValidPort(port)) scom_ctrl.rp[port] = scom_ctrl.wp[port];
}
