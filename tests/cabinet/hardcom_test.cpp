// Serial ports on pseudo-terminal pairs the tests make: the device override, the terminal
// settings, the receive rings and their mend (a full ring leaves the rest in the port), and that
// nothing waits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cabinet/hardcom.h"
#include "platform/board/jvs_serial.h"
#include "platform/board/sim_drive_board.h"
#include "testsupport/serial_ports.h"

namespace {

// Two pseudo-terminals named as the ports' devices; the test holds their far ends.
class HardcomTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ports_.Open(2, &out_));
    for (int port = 0; port < kHardcomPorts; ++port) {
      far_[port] = ports_.far(port);
      slave_[port] = ports_.slave(port);
    }
  }

  // Writes to a port's far end and waits until the port holds all of it.
  void FarWrite(int port, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(write(far_[port], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    for (int tries = 0; tries < 1000; ++tries) {
      int waiting = 0;
      ASSERT_EQ(ioctl(scom_ctrl.fd[port], FIONREAD, &waiting), 0);
      if (waiting >= int(bytes.size())) return;
      pollfd p = {scom_ctrl.fd[port], POLLIN, 0};
      poll(&p, 1, 1);
    }
    FAIL() << "the port never held the bytes";
  }
  static std::vector<uint8_t> TakeAll(int port) {
    std::vector<uint8_t> got;
    while (hardcomGetRecSize(port) > 0) got.push_back(uint8_t(hardcomGetRecData(port)));
    return got;
  }

  testsupport::SerialPorts ports_;
  int far_[kHardcomPorts] = {-1, -1};
  std::string slave_[kHardcomPorts];
  std::string out_;
};

TEST_F(HardcomTest, EachPortOpensTheNamedDeviceAndSaysSoAtStartUp) {
  for (int port = 0; port < kHardcomPorts; ++port) {
    EXPECT_EQ(hardcomDeviceName(port), slave_[port]);
    EXPECT_NE(out_.find("port " + std::to_string(port) + " "), std::string::npos) << out_;
    EXPECT_NE(out_.find(" on " + slave_[port] + " (RACER_SERIAL" + std::to_string(port) + ")"), std::string::npos) << out_;
  }
  EXPECT_EQ(scom_ctrl.maxfd, std::max(scom_ctrl.fd[0], scom_ctrl.fd[1]) + 1);
  // What the game writes arrives at the far end as it stands.
  const uint8_t packet[4] = {0xFF, 0x00, 0x00, 0x7F};
  EXPECT_EQ(hardcomSend(0, packet, 4), 4);
  EXPECT_EQ(hardcomOut(1, 0x5A), 1);
  uint8_t got[8];
  EXPECT_EQ(read(far_[0], got, sizeof got), 4);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(packet, packet + 4));
  EXPECT_EQ(read(far_[1], got, sizeof got), 1);
  EXPECT_EQ(got[0], 0x5A);
}

TEST_F(HardcomTest, TerminalSettingsReadBackRawAtEachPortsSpeed) {
  const speed_t speed[kHardcomPorts] = {B38400, B115200};
  for (int port = 0; port < kHardcomPorts; ++port) {
    SCOPED_TRACE(port);
    termios t;
    ASSERT_EQ(tcgetattr(scom_ctrl.fd[port], &t), 0);
    EXPECT_EQ(t.c_iflag, tcflag_t(IGNPAR));
    EXPECT_EQ(t.c_oflag, tcflag_t(0));
    EXPECT_EQ(t.c_lflag, tcflag_t(0));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_EQ(cfgetispeed(&t), speed[port]);
    EXPECT_EQ(cfgetospeed(&t), speed[port]);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    const int flags = fcntl(scom_ctrl.fd[port], F_GETFL);
    EXPECT_TRUE(flags & O_NONBLOCK);
    EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
  }
}

// Nothing blocks: a silent far end, an empty ring, a take of more than waits.
TEST_F(HardcomTest, NothingWaitsForBytesThatAreNotThere) {
  hardcomRecChk();
  EXPECT_EQ(hardcomGetRecSize(0), 0u);
  EXPECT_EQ(hardcomGetRecData(0), 0);
  uint8_t buf[4] = {1, 2, 3, 4};
  EXPECT_EQ(hardcomGetRecBuf(0, buf, 1), 0);
  EXPECT_EQ(buf[0], 1);

  // Fewer bytes than asked: nothing is taken.
  FarWrite(0, {0x11, 0x22, 0x33});
  hardcomRecChk();
  ASSERT_EQ(hardcomGetRecSize(0), 3u);
  EXPECT_EQ(hardcomGetRecBuf(0, buf, 4), 0);
  EXPECT_EQ(hardcomGetRecSize(0), 3u);
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(hardcomGetRecBuf(0, buf, 2), 1);
  EXPECT_EQ(buf[0], 0x11);
  EXPECT_EQ(buf[1], 0x22);
  EXPECT_EQ(hardcomGetRecData(0), 0x33);
  EXPECT_EQ(hardcomGetRecData(0), 0);  // empty, the same as a received 0
  EXPECT_EQ(hardcomGetRecSize(1), 0u);  // the other port got nothing

  FarWrite(1, {0x00, 0x7F});
  hardcomRecChk();
  EXPECT_EQ(hardcomGetRecSize(1), 2u);
  hardcomClearRecBuf(1);
  EXPECT_EQ(hardcomGetRecSize(1), 0u);
}

// The ring holds 255 unread bytes; what does not fit stays in the port for the next frame instead
// of overwriting bytes not yet taken.
TEST_F(HardcomTest, ThreeHundredBytesArriveCompleteAndInOrderOverTwoFrames) {
  std::vector<uint8_t> sent(300);
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = uint8_t(i * 7 + 3);
  FarWrite(0, sent);
  hardcomRecChk();
  EXPECT_EQ(hardcomGetRecSize(0), uint32_t(kHardcomRingSize - 1));
  std::vector<uint8_t> got = TakeAll(0);
  hardcomRecChk();
  EXPECT_EQ(hardcomGetRecSize(0), 300u - (kHardcomRingSize - 1));
  std::vector<uint8_t> rest = TakeAll(0);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, sent);

  // The same across the ring's wrap, with bytes still unread from the frame before.
  std::vector<uint8_t> more(300);
  for (size_t i = 0; i < more.size(); ++i) more[i] = uint8_t(i * 11 + 5);
  FarWrite(0, std::vector<uint8_t>(sent.begin(), sent.begin() + 200));
  hardcomRecChk();
  ASSERT_EQ(hardcomGetRecSize(0), 200u);
  got.clear();
  for (int i = 0; i < 100; ++i) got.push_back(uint8_t(hardcomGetRecData(0)));
  FarWrite(0, more);
  hardcomRecChk();
  EXPECT_EQ(hardcomGetRecSize(0), uint32_t(kHardcomRingSize - 1));
  rest = TakeAll(0);
  got.insert(got.end(), rest.begin(), rest.end());
  hardcomRecChk();
  EXPECT_EQ(hardcomGetRecSize(0), 145u);
  rest = TakeAll(0);
  got.insert(got.end(), rest.begin(), rest.end());
  std::vector<uint8_t> expected(sent.begin(), sent.begin() + 200);
  expected.insert(expected.end(), more.begin(), more.end());
  EXPECT_EQ(got, expected);
}

TEST(HardcomRing, AppendingTakesOnlyWhatFitsAndNothingBelowOneByte) {
  for (int port = 0; port < kHardcomPorts; ++port) hardcomClearRecBuf(port);
  const uint8_t one = 9;
  EXPECT_EQ(scom_ctrl.setRecBuf(0, &one, 0), 0);
  EXPECT_EQ(scom_ctrl.setRecBuf(0, &one, -5), 0);
  EXPECT_EQ(scom_ctrl.setRecBuf(2, &one, 1), 0);  // no such port
  EXPECT_EQ(hardcomGetRecSize(0), 0u);
  std::vector<uint8_t> bytes(300);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
  EXPECT_EQ(scom_ctrl.setRecBuf(0, bytes.data(), 300), kHardcomRingSize - 1);
  EXPECT_EQ(hardcomGetRecSize(0), uint32_t(kHardcomRingSize - 1));
  EXPECT_EQ(hardcomGetRecData(0), 0);  // the oldest byte is still there
  EXPECT_EQ(hardcomGetRecData(0), 1);
  hardcomClearRecBuf(0);
  EXPECT_EQ(hardcomGetRecSize(0), 0u);
  // Ports that were never opened write nothing and poll nothing.
  EXPECT_EQ(hardcomSend(0, bytes.data(), 4), -1);
  hardcomRecChk();
  EXPECT_EQ(hardcomGetRecSize(0), 0u);
}

// Which ports get a device: the simulated drive board and motion unit come with the simulated I/O
// board, or when asked for by name; beside a real I/O board an unnamed port stays without one.
TEST(HardcomDevices, BesideARealIoBoardAPortHasADeviceOnlyWhenNamed) {
  std::string jvs, named;
  const int jvsFar = simPtyOpen(&jvs);
  const int namedFar = simPtyOpen(&named);
  ASSERT_GE(jvsFar, 0);
  ASSERT_GE(namedFar, 0);
  struct Case {
    bool realIoBoard;
    const char* port0;  // null: not named
    bool has;
    const char* said;
  };
  const Case cases[] = {
      {false, nullptr, true, "(simulated drive board)"},
      {true, nullptr, false, "port 0 /dev/"},
      {true, "simulated", true, "(simulated drive board)"},
      {true, "named", true, "(RACER_SERIAL0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.realIoBoard ? "real" : "simulated") + " I/O board, port 0 " +
                 (c.port0 ? c.port0 : "not named"));
    if (c.realIoBoard) {
      ASSERT_EQ(simJvsSerialOpen(jvs.c_str()), 0);
    }
    if (c.port0) setenv(kHardcomDeviceEnv[0], std::string(c.port0) == "named" ? named.c_str() : c.port0, 1);
    testing::internal::CaptureStdout();
    hardcomInit();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(hardcomHasDevice(0), c.has);
    EXPECT_EQ(hardcomHasDevice(1), !c.realIoBoard);
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    if (!c.has) {
      EXPECT_NE(out.find(" not connected (no drive board)\n"), std::string::npos) << out;
      EXPECT_STREQ(hardcomDeviceName(0), "");
      EXPECT_EQ(hardcomSend(0, "x", 1), -1);
    }
    hardcomClose();
    simJvsSerialClose();
    unsetenv(kHardcomDeviceEnv[0]);
  }
  close(jvsFar);
  close(namedFar);
}

// A device that cannot be opened ends the program at start-up, naming the device.
TEST(HardcomDeathTest, ADeviceThatCannotBeOpenedEndsTheProgramNamingIt) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  setenv(kHardcomDeviceEnv[0], "/nonexistent/serial-port-0", 1);
  EXPECT_EXIT(hardcomInit(), testing::ExitedWithCode(255), "/nonexistent/serial-port-0: No such file or directory");
  unsetenv(kHardcomDeviceEnv[0]);
  setenv(kHardcomDeviceEnv[1], "/nonexistent/serial-port-1", 1);
  EXPECT_EXIT(hardcomInit(), testing::ExitedWithCode(255), "/nonexistent/serial-port-1: No such file or directory");
  unsetenv(kHardcomDeviceEnv[1]);
}

}  // namespace
