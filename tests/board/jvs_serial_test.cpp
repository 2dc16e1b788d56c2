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

// Polls the request's answer until the line has given it (the serial layer gives every request
// its answer, or none, within its answer window).
int AwaitAnswer(const AM_JVS_REQ& req, AM_JVS_ACK& ack) {
  int r;
  while ((r = amJvsRecvAcknowledge(&req, &ack)) == AM_JVS_STATUS_NOT_YET) usleep(200);  // poll interval
  return r;
}
int ExchangeOverLine(const AM_JVS_REQ& req, AM_JVS_ACK& ack) {
  const int r = amJvsSendRequest(&req);
  return r != AM_JVS_STATUS_OK ? r : AwaitAnswer(req, ack);
}

void SwitchRequest(AM_JVS_REQ* req) {
  amJvspClearPacket(req, 1);
  amJvspReqSwInput(req, 2, 2);
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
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
  ASSERT_EQ(ExchangeOverLine(req, ack), 0);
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

// The board's answer takes its time on the line: the baseboard takes the request at once and its
// answer is there when the board's has come, so the frame that sent it never waits for the line.
TEST_F(JvsSerial, TheBaseboardTakesARequestAtOnceAndAnswersItWhenTheBoardHas) {
  testsupport::TempDir dir;
  SimJvsPtyBoard board(dir.path() + "/jvs", SIM_JVS_PTY_OPTIONS{});
  ASSERT_EQ(StartOverSerial(board), 0);
  simBbConfig().answerDelayPolls = 0;  // the baseboard's own answer delay out of the way
  board.WithBoard([](SIM_JVS_BOARD* b) { b->system = 0x80; });
  AM_JVS_REQ req;
  AM_JVS_ACK ack;
  SwitchRequest(&req);
  board.Hold(true);
  ASSERT_EQ(amJvsSendRequest(&req), AM_JVS_STATUS_OK);
  EXPECT_EQ(amJvsRecvAcknowledge(&req, &ack), AM_JVS_STATUS_NOT_YET);
  EXPECT_EQ(amJvsRecvAcknowledge(&req, &ack), AM_JVS_STATUS_NOT_YET);
  board.Hold(false);
  ASSERT_EQ(AwaitAnswer(req, ack), AM_JVS_STATUS_OK);
  uint8_t sw[1];
  ASSERT_EQ(amJvspAckSwInput(&req, &ack, 0xFF, 1, sw), 0);
  EXPECT_EQ(sw[0], 0x80);
  // Requests sent one after another are answered in their order.
  board.WithBoard([](SIM_JVS_BOARD* b) { b->system = 0x00; });
  ASSERT_EQ(ExchangeOverLine(req, ack), AM_JVS_STATUS_OK);
  ASSERT_EQ(amJvspAckSwInput(&req, &ack, 0xFF, 1, sw), 0);
  EXPECT_EQ(sw[0], 0x00);
}

// An adapter unplugged: the line hangs up, every request fails without an answer, and the device
// is named once on a line of its own, not once a request.
TEST_F(JvsSerial, ADeviceThatFailsIsNamedOnce) {
  testsupport::TempDir dir;
  SimJvsPtyBoard board(dir.path() + "/jvs", SIM_JVS_PTY_OPTIONS{});
  ASSERT_EQ(StartOverSerial(board), 0);
  board.Stop();
  AM_JVS_REQ req;
  AM_JVS_ACK ack;
  SwitchRequest(&req);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ExchangeOverLine(req, ack), AM_JVS_STATUS_ERR_ACK) << i;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Count(out, "JVS: " + board.link() + ": "), 1u) << out;
  EXPECT_EQ(Count(out, "\n"), 1u) << out;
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
