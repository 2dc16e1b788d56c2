// Link transport over loopback: cabinets on 127.0.0.N in one process, each test on a free port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "link/nlcb.h"
#include "testsupport/link_lab.h"
#include "testsupport/link_setup_writer.h"

namespace {

using testsupport::LinkCabinet;
using testsupport::LinkLab;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

uint32_t Addr(const char* dotted) { return inet_addr(dotted); }

// Frames enough for a start-up: the master's 300-frame sync delay and a margin for lost frames.
constexpr int kStartUpFrames = 3000;

// Whether every cabinet's last wait was complete and every slot holds the datagram of the frame
// just sent.
bool WholeFrameIn(LinkLab& lab) {
  for (size_t i = 0; i < lab.size(); ++i) {
    if (lab[i].rec.flags & kNlCbFlagRxTimeout) return false;
    for (size_t j = 0; j < lab.size(); ++j) {
      int32_t from = -1;
      uint32_t frame = 0;
      std::memcpy(&from, nlCbpRx(lab[i], static_cast<int32_t>(j)), 4);
      std::memcpy(&frame, nlCbpRx(lab[i], static_cast<int32_t>(j)) + 4, 4);
      if (from != static_cast<int32_t>(j) || frame != lab.play_frame()) return false;
    }
  }
  return true;
}

// After the start-up, set-up records may still be on their way (a loaded machine holds them back):
// one of them arriving in a frame of play stands for its sender's datagram. Frames of play are
// exchanged until one comes in whole at every cabinet: each cabinet then has read every datagram
// sent before it (a socket hands one sender's datagrams over in order), and the arrival words are
// clear.
void Settle(LinkLab& lab) {
  for (int round = 0; round < 200; ++round) {
    lab.SendAll();
    lab.WaitAll(100);
    if (WholeFrameIn(lab)) return;
  }
  ADD_FAILURE() << "no frame of play came in whole at every cabinet";
}

TEST(LinkLoopback, TwoThreeAndFourCabinetsAgreeOnOneAddressTable) {
  for (int n = 2; n <= 4; ++n) {
    // Slaves switched on later than the master still end up counting its frames.
    std::vector<LinkCabinet> cabs = LinkLab::Cabinets(n);
    for (int i = 1; i < n; ++i) cabs[i].start_frame = 40 * i;
    LinkLab lab(cabs);
    ASSERT_TRUE(lab.StartUp(kStartUpFrames)) << n << " cabinets";
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j)
        EXPECT_EQ(lab[i].nlcb_IP_tbl[j], Addr(("127.0.0." + std::to_string(j + 1)).c_str()))
            << n << " cabinets, cabinet " << i << " entry " << j;
      EXPECT_EQ(lab[i].rec.stat.cts, 0u);
      EXPECT_EQ(lab[i].rec.stat.transcnt, 0u);
      // The slaves count frames from the master's timer, so all come up together.
      EXPECT_NEAR(lab.UpFrame(i), lab.UpFrame(0), 3) << n << " cabinets, cabinet " << i;
    }
    EXPECT_GE(lab[0].frame, kNlCbSyncDelay);

    Settle(lab);
    lab.SendAll();
    lab.WaitAll(5000);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(lab[i].rec.flags & kNlCbFlagRxTimeout, 0) << n << " cabinets, cabinet " << i;
      for (int j = 0; j < n; ++j) {
        int32_t from = -1;
        std::memcpy(&from, nlCbpRx(lab[i], j), 4);
        EXPECT_EQ(from, j) << n << " cabinets, cabinet " << i << " slot " << j;
      }
      EXPECT_EQ(std::memcmp(nlCbpRx(lab[i], -1), nlCbpRx(lab[i], i), 1248), 0);
    }
  }
}

TEST(LinkLoopback, MasterRefusesAnotherGameCodeOrVersionAndThatSlaveFailsAtOnce) {
  struct Case {
    const char* what;
    uint32_t game_id, version, cts;
  };
  const Case cases[] = {
      {"game code", testsupport::LinkGameId("TWRR"), 3, kNlCbCtsGameId},
      {"version", testsupport::LinkGameId("TWNQ"), 4, kNlCbCtsVersion},
  };
  for (const Case& k : cases) {
    std::vector<LinkCabinet> cabs = LinkLab::Cabinets(2);
    cabs[1].game_id = k.game_id;
    cabs[1].version = k.version;
    LinkLab lab(cabs);
    EXPECT_FALSE(lab.StartUp(400)) << k.what;
    ASSERT_TRUE(lab.Failed(1)) << k.what;
    EXPECT_LT(lab.FailFrame(1), 40) << k.what;  // not after the 18000-frame limit
    EXPECT_TRUE(lab[0].rec.stat.cts & k.cts) << k.what;
    EXPECT_TRUE(lab[0].rec.ack[1] & kNlCbAckRefused) << k.what;
    // The master gives up after more than 60 refusals.
    EXPECT_TRUE(lab.Failed(0)) << k.what;
    EXPECT_GT(lab[0].errors, kNlCbMaxErrors) << k.what;
  }
}

// A third cabinet beside a master and its slave that must not join them: one of another group, and
// one claiming the slave's node id from a higher address.
TEST(LinkLoopback, ThirdCabinetOfAnotherGroupOrWithTheSlavesNodeIdIsLeftOut) {
  struct Case {
    const char* what;
    uint32_t group;
  };
  for (const Case& k : {Case{"another group", 1}, Case{"same node id", 0}}) {
    std::vector<LinkCabinet> cabs = LinkLab::Cabinets(2);
    LinkCabinet third = cabs[1];
    third.address = 3;
    third.group = k.group;
    cabs.push_back(third);
    LinkLab lab(cabs);
    lab.StartUp(700);
    EXPECT_TRUE(lab.Up(0)) << k.what;
    EXPECT_TRUE(lab.Up(1)) << k.what;
    EXPECT_FALSE(lab.Up(2)) << k.what;
    EXPECT_FALSE(lab.Failed(2)) << k.what;  // still waiting, not refused
    EXPECT_EQ(lab[0].nlcb_IP_tbl[1], Addr("127.0.0.2")) << k.what;
    if (k.group == 0) continue;
    for (int i = 0; i < 2; ++i) {
      std::lock_guard<std::mutex> g(lab[i].lock);
      for (uint32_t a : lab[i].recv_IP_tbl)
        EXPECT_NE(a, Addr("127.0.0.3")) << k.what << ", cabinet " << i;
    }
  }
}

// Sets an environment variable for the lifetime of a test.
struct ScopedEnv {
  ScopedEnv(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedEnv() { unsetenv(name_); }
  const char* name_;
};

TEST(LinkLoopback, CabinetsConnectWithThirtyPercentLoss) {
  ScopedEnv loss(kNlCbLossEnv, "30:7");
  LinkLab lab(LinkLab::Cabinets(3));
  ASSERT_TRUE(lab.StartUp(kStartUpFrames));
  for (size_t i = 0; i < lab.size(); ++i) EXPECT_EQ(lab[i].loss_percent, 30u);

  // A third of the other cabinets' datagrams vanish: some waits time out, none hangs. The own
  // broadcast's copy never crosses the network, so it comes back every frame.
  Settle(lab);
  int timeouts = 0, own_back = 0;
  for (int f = 0; f < 40; ++f) {
    lab.SendAll();
    nlCbSyncRx(lab[0], 100);
    timeouts += (lab[0].rec.flags & kNlCbFlagRxTimeout) ? 1 : 0;
    uint32_t frame = 0;
    std::memcpy(&frame, nlCbpRx(lab[0], 0) + 4, 4);
    own_back += frame == lab.play_frame() ? 1 : 0;
  }
  EXPECT_GT(timeouts, 5);
  EXPECT_LT(timeouts, 40);
  EXPECT_EQ(own_back, 40);
}

// The loss switch takes a whole percentage up to 100 and, after a colon, a whole 32-bit seed;
// anything else is refused with a line naming the setting, and nothing is dropped. (A sign, a
// trailing letter or a number too large used to pass for some share: "-5" dropped every datagram.)
TEST(LinkLoopback, LossSwitchTakesOnlyWholeNumbersInRange) {
  struct Case {
    const char* text;
    uint32_t percent;
    bool refused;
  } cases[] = {
      {"30:7", 30, false}, {"100", 100, false}, {"0", 0, false}, {"5:4294967295", 5, false},
      {"-5", 0, true},     {"10x", 0, true},    {"4294967296", 0, true},  {"101", 0, true},
      {"30:", 0, true},    {":7", 0, true},     {"30:-1", 0, true},       {"30:4294967296", 0, true},
      {"30:7:1", 0, true}, {" 30", 0, true},    {"+30", 0, true},
  };
  LinkCabinet cab;
  cab.address = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    ScopedEnv loss(kNlCbLossEnv, k.text);
    NlCbContext c;
    nlCbInit(c);
    __nlcbstat__ s = testsupport::LinkStatusFor(cab, testsupport::FreeUdpPort());
    ASSERT_EQ(nlCbPrepare(c, &s), 1);
    testing::internal::CaptureStdout();
    const int32_t opened = commLink(c, s.port);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(c.loss_percent, k.percent);
    const std::string line = std::string("link: RACER_LINK_LOSS=") + k.text + " is not ";
    EXPECT_EQ(out.find(line) != std::string::npos, k.refused) << out;
    nlCbStop(c);
  }
}

TEST(LinkLoopback, WaitWithASilentNodeTimesOutAfterItsLimit) {
  LinkLab lab(LinkLab::Cabinets(3));
  ASSERT_TRUE(lab.StartUp(kStartUpFrames));
  Settle(lab);
  const uint32_t errors = lab[0].rec.stat.err_recicnt;
  lab.SendAll(/*silent=*/2);
  const Clock::time_point t0 = Clock::now();
  nlCbSyncRx(lab[0], 2);
  const double ms = MsSince(t0);
  EXPECT_GE(ms, 1.9);
  EXPECT_LT(ms, 100.0);
  EXPECT_TRUE(lab[0].rec.flags & kNlCbFlagRxTimeout);
  EXPECT_EQ(lab[0].rec.stat.err_recicnt, errors + 1);
  EXPECT_EQ(lab[0].arrival.load(), 0u);
}

TEST(LinkLoopback, WaitReturnsAsSoonAsTheLastDatagramIsIn) {
  LinkLab lab(LinkLab::Cabinets(3));
  ASSERT_TRUE(lab.StartUp(kStartUpFrames));
  Settle(lab);
  lab[0].rec.stat.err_recicnt = 5;
  lab.SendAll(/*silent=*/2);
  std::thread late([&lab] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    lab.Send(2);
  });
  const Clock::time_point t0 = Clock::now();
  nlCbSyncRx(lab[0], 5000);
  const double ms = MsSince(t0);
  late.join();
  EXPECT_GE(ms, 25.0);
  EXPECT_LT(ms, 1000.0);
  EXPECT_EQ(lab[0].rec.flags & kNlCbFlagRxTimeout, 0);
  EXPECT_EQ(lab[0].rec.stat.err_recicnt, 0u);
  int32_t from = -1;
  std::memcpy(&from, nlCbpRx(lab[0], 2), 4);
  EXPECT_EQ(from, 2);
}

TEST(LinkLoopback, StopJoinsTheReceiveThreadWhileNothingArrives) {
  LinkLab lab(LinkLab::Cabinets(2));
  ASSERT_TRUE(lab.StartUp(kStartUpFrames));
  timeval tv{};
  socklen_t len = sizeof tv;
  ASSERT_EQ(getsockopt(lab[0].rx_sock, SOL_SOCKET, SO_RCVTIMEO, &tv, &len), 0);
  EXPECT_EQ(tv.tv_sec, 2);  // the thread looks at its flag at least every 2 seconds
  const Clock::time_point t0 = Clock::now();
  nlCbStop(lab[0]);
  EXPECT_LT(MsSince(t0), 2000.0);
  EXPECT_FALSE(lab[0].open.load());
  EXPECT_FALSE(lab[0].thread.joinable());
  EXPECT_EQ(lab[0].rx_sock, -1);
  EXPECT_EQ(lab[0].ilm.load(), uint32_t{NLCB_ILM_INITB});
  nlCbStop(lab[0]);  // a second stop does nothing
}

// A socket of our own on a loopback address, sending straight to a cabinet's port.
struct Injector {
  explicit Injector(const char* from) {
    s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Addr(from);
    const int on = 1;
    bound = s >= 0 && setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
            bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Injector() {
    if (s >= 0) close(s);
  }
  void Send(const std::vector<uint8_t>& d, const char* to, uint16_t port) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Addr(to);
    a.sin_port = htons(port);
    sendto(s, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  int s = -1;
  bool bound = false;
};

bool WaitForArrival(NlCbContext& c, uint32_t bits) {
  for (int i = 0; i < 2000 && (c.arrival.load() & bits) != bits; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return (c.arrival.load() & bits) == bits;
}

TEST(LinkLoopback, UntrustedStartUpDatagramsChangeNoSlot) {
  LinkCabinet cab;
  cab.address = 1;
  cab.mask = "255.255.255.0";
  const uint16_t port = testsupport::FreeUdpPort();
  NlCbContext c;
  nlCbInit(c);
  __nlcbstat__ s = testsupport::LinkStatusFor(cab, port);
  ASSERT_EQ(nlCbPrepare(c, &s), 1);
  uint32_t st = 0;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(nlCbInitLoop(c, &st), 1);  // sockets open, nothing sent
  ASSERT_EQ(c.ilm.load(), uint32_t{NLCB_ILM_LOOPBACK_MASTER});

  auto record = [](int32_t node, uint32_t group) {
    testsupport::LinkSetupFields f;
    f.node_id = node;
    f.group = group;
    return testsupport::WriteLinkSetupRecord(f);
  };
  struct Case {
    const char* what;
    const char* from;
    std::vector<uint8_t> datagram;
  };
  const Case bad[] = {
      {"1247 bytes", "127.0.0.2", testsupport::LinkHandshakeDatagram(record(1, 0), 1247)},
      {"1249 bytes", "127.0.0.2", testsupport::LinkHandshakeDatagram(record(1, 0), 1249)},
      {"3000 bytes", "127.0.0.2", testsupport::LinkHandshakeDatagram(record(1, 0), 3000)},
      {"node id 9", "127.0.0.2", testsupport::LinkHandshakeDatagram(record(9, 0), 1248)},
      {"node id -1", "127.0.0.2", testsupport::LinkHandshakeDatagram(record(-1, 0), 1248)},
      {"own node id from another address", "127.0.0.2",
       testsupport::LinkHandshakeDatagram(record(0, 0), 1248)},
      {"another group", "127.0.0.2", testsupport::LinkHandshakeDatagram(record(1, 1), 1248)},
      {"another subnet", "127.0.1.2", testsupport::LinkHandshakeDatagram(record(2, 0), 1248)},
  };
  for (const Case& k : bad) {
    Injector inj(k.from);
    ASSERT_TRUE(inj.bound) << k.what;
    inj.Send(k.datagram, "127.0.0.1", port);
  }
  // A good one last: once it is in, every bad one before it has been looked at.
  Injector good("127.0.0.2");
  good.Send(testsupport::LinkHandshakeDatagram(record(1, 0), 1248), "127.0.0.1", port);
  ASSERT_TRUE(WaitForArrival(c, 0x2));
  {
    std::lock_guard<std::mutex> g(c.lock);
    EXPECT_EQ(c.arrival.load(), 0x2u);
    EXPECT_EQ(c.recv_IP_tbl[0], 0u);
    EXPECT_EQ(c.recv_IP_tbl[1], Addr("127.0.0.2"));
    EXPECT_EQ(c.recv_IP_tbl[2], 0u);
    EXPECT_EQ(c.recv_IP_tbl[3], 0u);
    const std::vector<uint8_t> zeros(1536, 0);
    for (int slot : {0, 2, 3})
      EXPECT_EQ(std::memcmp(c.rx_back + slot * 1536, zeros.data(), 1536), 0) << "slot " << slot;
    EXPECT_EQ(c.rx_back[1536 + 8], 1);  // node id of the good record
  }
  nlCbStop(c);
}

TEST(LinkLoopback, OnceUpOnlyKnownSourcesFillSlots) {
  LinkLab lab(LinkLab::Cabinets(2));
  ASSERT_TRUE(lab.StartUp(kStartUpFrames));
  Settle(lab);
  std::vector<uint8_t> d(1248, 0);
  d[0] = 7;
  Injector stranger("127.0.0.9");
  // Broadcast: every cabinet's receive socket shares the port, so only a broadcast reaches all.
  stranger.Send(d, "127.255.255.255", lab.port());
  d[0] = 1;
  Injector known("127.0.0.2");
  known.Send(d, "127.255.255.255", lab.port());
  ASSERT_TRUE(WaitForArrival(lab[0], 0x2));
  EXPECT_EQ(lab[0].arrival.load(), 0x2u);
  nlCbSyncRx(lab[0], 1);
  EXPECT_EQ(nlCbpRx(lab[0], 1)[0], 1);
}

}  // namespace
