// The JVS bus on a serial device, with a pseudo-terminal standing for the RS-485 adapter and a
// simulated board answering at its far end (echoing every request first, as such adapters do).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/board/jvs_serial.h"
#include "tests/board/jvs_fixture.h"
#include "testsupport/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The far end of the adapter: reads whole packets off the line and lets the simulated chain
// answer them.
class Peer {
 public:
  Peer() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) slave_ = ptsname(master_);
  }
  ~Peer() {
    Stop();
    if (master_ >= 0) close(master_);
  }
  const std::string& device() const { return slave_; }
  void Start() {
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int requests() const { return requests_; }

 private:
  // Length of the whole escaped packet at the front of `buf`, 0 when incomplete.
  static size_t Whole(const Bytes& buf) {
    int have = 0, need = -1;
    uint8_t len = 0;
    for (size_t j = 1; j < buf.size(); ++j) {
      uint8_t b = buf[j];
      if (b == 0xD0) {
        if (++j >= buf.size()) return 0;
        b = static_cast<uint8_t>(buf[j] + 1);
      }
      if (++have == 2) {
        len = b;
        need = 2 + len;
      }
      if (need >= 0 && have >= need) return j + 1;
    }
    return 0;
  }

  void Run() {
    Bytes buf;
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      uint8_t tmp[256];
      const ssize_t n = read(master_, tmp, sizeof tmp);
      if (n <= 0) continue;
      buf.insert(buf.end(), tmp, tmp + n);
      for (;;) {
        while (!buf.empty() && buf[0] != 0xE0) buf.erase(buf.begin());
        const size_t whole = Whole(buf);
        if (whole == 0) break;
        const Bytes req(buf.begin(), buf.begin() + whole);
        buf.erase(buf.begin(), buf.begin() + whole);
        ++requests_;
        if (write(master_, req.data(), req.size()) < 0) return;  // the adapter's echo
        uint8_t ans[256];
        const int m = simJvsBusUpdate(req.data(), static_cast<uint32_t>(req.size()), ans, sizeof ans);
        if (m > 0 && write(master_, ans, m) < 0) return;
      }
    }
  }

  int master_ = -1;
  std::string slave_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
};

class JvsSerial : public JvsTest {
 protected:
  void TearDown() override {
    unsetenv(kSimJvsDeviceEnv);
    simJvsSerialClose();
    JvsTest::TearDown();
  }
};

TEST_F(JvsSerial, SerialDeviceCarriesTheBusToAnIoBoard) {
  Peer peer;
  ASSERT_FALSE(peer.device().empty());
  simJvsBusSetup(1);  // the board at the far end of the adapter
  ASSERT_EQ(simJvsSerialOpen(peer.device().c_str()), 0);
  simJvsSerialPlug();
  EXPECT_EQ(simJvsSerialSense(), 3u);
  peer.Start();

  ASSERT_EQ(amLibInit(nullptr), 0);
  ASSERT_EQ(amJvsInit(), 0);
  EXPECT_EQ(amJvsGetNodes(), 1);
  EXPECT_EQ(simJvsSerialSense(), 1u);
  EXPECT_EQ(simJvsBusBoard(0)->address, 1);

  SIM_JVS_BOARD* b = simJvsBusBoard(0);
  b->system = 0x80;
  b->sw[0][0] = 0xE0;  // escaped on the way back
  b->coin[0] = 0x1D0;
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
  peer.Stop();
}

TEST_F(JvsSerial, SilentLineTimesOutAndReadsAsNoNode) {
  Peer peer;  // never started: nothing answers
  ASSERT_EQ(simJvsSerialOpen(peer.device().c_str()), 0);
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

  Peer peer;
  setenv(kSimJvsDeviceEnv, peer.device().c_str(), 1);
  EXPECT_EQ(simJvsPlugDefault(), 1);
  EXPECT_EQ(simJvsBusCount(), 0);
  EXPECT_EQ(simJvsSerialSense(), 3u);
}

}  // namespace
