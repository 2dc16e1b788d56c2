// The JVS bus on a serial device, with a pseudo-terminal standing for the RS-485 adapter and a
// simulated board answering at its far end.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/board/jvs_pty_board.h"
#include "platform/board/jvs_serial.h"
#include "platform/board/sim_drive_board.h"
#include "tests/board/jvs_fixture.h"
#include "testsupport/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

class JvsSerial : public JvsTest {
 protected:
  void TearDown() override {
    unsetenv(kSimJvsDeviceEnv);
    simJvsSerialClose();
    JvsTest::TearDown();
  }
};

// Starts the library and the bus over the serial device `board` serves; amJvsInit's result.
int StartOverSerial(SimJvsPtyBoard& board) {
  if (!board.Start() || simJvsSerialOpen(board.link().c_str()) != 0) return -100;
  simJvsSerialPlug();
  if (amLibInit(nullptr) != 0) return -101;
  return amJvsInit();
}

TEST_F(JvsSerial, SerialDeviceCarriesTheBusToAnIoBoard) {
  testsupport::TempDir dir;
  SIM_JVS_PTY_OPTIONS echoing;
  echoing.echo = true;  // as RS-485 adapters do
  SimJvsPtyBoard board(dir.path() + "/jvs", echoing);
  ASSERT_EQ(StartOverSerial(board), 0);
  EXPECT_EQ(amJvsGetNodes(), 1);
  EXPECT_EQ(simJvsSerialSense(), 1u);

  board.WithBoard([](SIM_JVS_BOARD* b) {
    EXPECT_EQ(b->address, 1);
    b->system = 0x80;
    b->sw[0][0] = 0xE0;  // escaped on the way back
    b->coin[0] = 0x1D0;
  });
  AM_JVS_REQ req;
  AM_JVS_ACK ack;
  amJvspClearPacket(&req, 1);
  amJvspReqSwInput(&req, 2, 2);
  amJvspReqCoinInput(&req, 2);
  ASSERT_EQ(Exchange(req, ack), 0);
  uint8_t sw[2];
  ASSERT_EQ(amJvspAckSwInput(&req, &ack, 0xFF, 1, sw), 0);
  EXPECT_EQ(sw[0], 0x80);
  ASSERT_EQ(amJvspAckSwInput(&req, &ack, 0, 2, sw), 0);
  EXPECT_EQ(sw[0], 0xE0);
  uint16_t coin = 0;
  ASSERT_EQ(amJvspAckCoinInput(&req, &ack, 1, &coin), 0);
  const uint8_t* cb = reinterpret_cast<const uint8_t*>(&coin);
  EXPECT_EQ((cb[0] << 8) | cb[1], 0x1D0);
}

// Real boards re-initialise after a reset, deaf to the line for a while, and may answer late on
// a loaded PC. Without a sense line the bus cannot see when a reset has taken, so it keeps the
// whole second between the two resets and after the second: nothing reaches a deaf board, and
// the start-up takes its two seconds.
TEST_F(JvsSerial, ABoardThatReinitialisesAfterAResetAndAnswersLateStarts) {
  struct Case {
    int quietMs, delayMs;
  };
  for (const Case c : {Case{50, 0}, Case{50, 100}, Case{900, 0}}) {
    SCOPED_TRACE(testing::Message() << "deaf " << c.quietMs << " ms, late " << c.delayMs << " ms");
    testsupport::TempDir dir;
    SimJvsPtyBoard board(dir.path() + "/jvs", SIM_JVS_PTY_OPTIONS{c.quietMs, c.delayMs, false});
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(StartOverSerial(board), 0);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(amJvsGetNodes(), 1);
    EXPECT_EQ(board.dropped(), 0);
    EXPECT_EQ(board.packets(), 3);  // two resets and the address
    EXPECT_GE(ms, 2 * kSimJvsSerialResetMs);
    board.WithBoard([](SIM_JVS_BOARD* b) { EXPECT_EQ(b->address, 1); });
    amJvsExit();
    amLibExit();
    simJvsSerialClose();
  }
}

TEST_F(JvsSerial, SilentLineTimesOutAndReadsAsNoNode) {
  std::string line;
  const int far = simPtyOpen(&line);  // nothing answers at its far end
  ASSERT_GE(far, 0);
  ASSERT_EQ(simJvsSerialOpen(line.c_str()), 0);
  const uint8_t addressSet[] = {0xE0, 0xFF, 0x03, 0xF1, 0x01, 0xF4};
  uint8_t ans[256];
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(simJvsSerialUpdate(addressSet, sizeof addressSet, ans, sizeof ans), 0);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(ms, kSimJvsSerialAnswerMs - 5);
  EXPECT_LT(ms, 1000);
  EXPECT_EQ(simJvsSerialSense(), 2u);
  const uint8_t reset[] = {0xE0, 0xFF, 0x03, 0xF0, 0xD9, 0xCB};
  EXPECT_EQ(simJvsSerialUpdate(reset, sizeof reset, ans, sizeof ans), 0);
  EXPECT_EQ(simJvsSerialSense(), 3u);
  simJvsSerialClose();
  EXPECT_EQ(simJvsSerialSense(), 2u);
  close(far);
}

TEST_F(JvsSerial, DefaultBusOpensNoDeviceUnlessNamed) {
  unsetenv(kSimJvsDeviceEnv);
  EXPECT_EQ(simJvsPlugDefault(), 0);
  ASSERT_EQ(simJvsBusCount(), 1);
  EXPECT_NE(simJvsBusBoard(0)->feed, nullptr);

  // A name that is no serial device leaves the simulated board in place.
  testsupport::TempDir dir;
  const std::string notTty = dir.Write("plain.bin", std::string("x"));
  for (const std::string& name : {std::string("/nonexistent/ttyJVS"), notTty}) {
    setenv(kSimJvsDeviceEnv, name.c_str(), 1);
    EXPECT_EQ(simJvsPlugDefault(), 0) << name;
    EXPECT_EQ(simJvsBusCount(), 1) << name;
  }

  std::string line;
  const int far = simPtyOpen(&line);
  ASSERT_GE(far, 0);
  setenv(kSimJvsDeviceEnv, line.c_str(), 1);
  EXPECT_EQ(simJvsPlugDefault(), 1);
  EXPECT_EQ(simJvsBusCount(), 0);
  EXPECT_EQ(simJvsSerialSense(), 3u);
  close(far);
}

}  // namespace
