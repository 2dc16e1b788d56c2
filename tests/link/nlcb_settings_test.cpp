// Link transport without a peer: checksum, settings check, derived addresses, buffers and the
// start-up's own datagram and time limit.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "link/nlcb.h"
#include "testsupport/link_lab.h"
#include "testsupport/link_setup_writer.h"

namespace {

using testsupport::LinkCabinet;
using testsupport::LinkStatusFor;

// The 16-bit words are summed, the carry is added back in and the result inverted, with 0 given as
// 0xFFFF. For 01 02 03 the words are 0x0201 and 0x0003, the sum is 0x0204 and the result 0xFDFB.
TEST(LinkChecksum, OnesComplementOfLittleEndianWordsNeverZero) {
  struct Case {
    std::vector<uint8_t> head;
    size_t length;
    uint16_t expect;
  };
  const Case cases[] = {
      {{}, 1196, 0xFFFF},                         // all zeros
      {{0xFF, 0xFF}, 1196, 0xFFFF},               // one word 0xFFFF: folded sum 0xFFFF stays
      {{0x01, 0x00}, 1196, 0xFFFE},
      {{0x01, 0x02, 0x03}, 3, 0xFDFB},            // odd last byte is the word 0x0003
      {{0xFF, 0xFF, 0xFF, 0xFF}, 4, 0xFFFF},      // carry folded back in
      {{0x02, 0x00, 0xFF, 0xFF}, 4, 0xFFFD},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> d = k.head;
    d.resize(k.length, 0);
    EXPECT_EQ(nlcb::CalcCheckSum(d.data(), static_cast<int32_t>(d.size())), k.expect)
        << "case of " << k.head.size() << " leading bytes";
    EXPECT_EQ(testsupport::LinkRecordChecksum(d), k.expect);
  }
}

TEST(LinkChecksum, FoldsCarriesOfALongRunOfFullWords) {
  std::vector<uint8_t> d(70000 * 2, 0xFF);  // far past bit 31 without the running fold
  // 70000 words near 0xFFFF add up to about 4.59 billion, more than 32 bits hold. With the first
  // word 0xFFFE the folded sum is 0xFFFE and the result 0x0001, so a lost carry would show.
  d[0] = 0xFE;
  EXPECT_EQ(nlcb::CalcCheckSum(d.data(), static_cast<int32_t>(d.size())),
            testsupport::LinkRecordChecksum(d));
}

// 26665 is 0x6829; its two bytes swapped give 0x2968, which is 10600.
TEST(LinkSettings, PortFieldHoldsThePortByteSwapped) {
  EXPECT_EQ(nlCbPortOf(26665), 10600);
  EXPECT_EQ(testsupport::LinkPortField(10600), 26665u);
}

// Settings that nlCbPrepare accepts, so a test can spoil one field and know what caused the
// refusal. Node 1 at .21 puts node 0 at .20.
__nlcbstat__ GoodStatus() {
  LinkCabinet cab;
  cab.address = 21;
  cab.node_id = 1;
  cab.total_nodes = 3;
  __nlcbstat__ s = LinkStatusFor(cab, 10600);
  std::strcpy(s.IP, "192.168.0.21");
  std::strcpy(s.SubnetMask, "255.255.255.0");
  return s;
}

TEST(LinkSettings, StrideIsTheNodeSizeRoundedUpTo512AndOutOfRangeSizesAreRefused) {
  struct Case {
    uint32_t node_size;
    int32_t ok;
    uint32_t stride;
  };
  // The accepted sizes run from 1196 to 1536, and all of them round up to three blocks of 512, or
  // 1536 bytes. The sizes one step outside are refused and leave the stride at 0.
  for (const Case& k : {Case{1248, 1, 1536}, Case{1536, 1, 1536}, Case{1196, 1, 1536},
                        Case{1195, 0, 0}, Case{1537, 0, 0}}) {
    NlCbContext c;
    nlCbInit(c);
    __nlcbstat__ s = GoodStatus();
    s.nodesize = k.node_size;
    EXPECT_EQ(nlCbPrepare(c, &s), k.ok) << k.node_size;
    EXPECT_EQ(c.rec.stat.cts, k.ok ? 0u : kNlCbCtsNodeSize) << k.node_size;
    EXPECT_EQ(c.rec.stride, k.stride) << k.node_size;
  }
}

TEST(LinkSettings, ChecksRunInOrderAndSetOnlyTheFirstFailingBit) {
  struct Case {
    const char* what;
    uint32_t node_size;
    int32_t total, node;
    uint32_t group;
    const char* mask;
    uint32_t cts;
  };
  // The rows with several bad fields are repaired one field at a time, so each shows which check
  // comes next. "one node" and "negative node id" have a single bad field each. With three nodes
  // the ids are 0 to 2, so 3 is already refused.
  const Case cases[] = {
      {"everything bad", 100, 5, 7, 2, "255.255.240.0", kNlCbCtsNodeSize},
      {"nodes first of the rest", 1248, 5, 7, 2, "255.255.240.0", kNlCbCtsNodes},
      {"one node", 1248, 1, 0, 0, "255.0.0.0", kNlCbCtsNodes},
      {"node id next", 1248, 3, 3, 2, "255.255.240.0", kNlCbCtsNodeId},
      {"negative node id", 1248, 3, -1, 0, "255.0.0.0", kNlCbCtsNodeId},
      {"group next", 1248, 3, 2, 2, "255.255.240.0", kNlCbCtsGroup},
      {"mask last", 1248, 3, 2, 1, "255.255.240.0", kNlCbCtsMask},
  };
  for (const Case& k : cases) {
    NlCbContext c;
    nlCbInit(c);
    __nlcbstat__ s = GoodStatus();
    s.nodesize = k.node_size;
    s.totalnode = k.total;
    s.nodeID = k.node;
    s.group = k.group;
    std::strcpy(s.SubnetMask, k.mask);
    EXPECT_EQ(nlCbPrepare(c, &s), 0) << k.what;
    EXPECT_EQ(c.rec.stat.cts, k.cts) << k.what;
  }
}

TEST(LinkSettings, OnlyWholeOctetMasksPass) {
  struct Case {
    const char* mask;
    int32_t ok;
  };
  for (const Case& k : {Case{"0.0.0.0", 1}, Case{"255.0.0.0", 1}, Case{"255.255.0.0", 1},
                        Case{"255.255.255.0", 1}, Case{"255.255.255.255", 1},
                        Case{"255.255.240.0", 0}}) {
    NlCbContext c;
    nlCbInit(c);
    __nlcbstat__ s = GoodStatus();
    std::strcpy(s.SubnetMask, k.mask);
    EXPECT_EQ(nlCbPrepare(c, &s), k.ok) << k.mask;
    EXPECT_EQ(c.rec.stat.cts, k.ok ? 0u : kNlCbCtsMask) << k.mask;
  }
}

TEST(LinkSettings, NodeAddressesFollowTheOwnAddressNodeIdAndGroup) {
  struct Case {
    uint32_t group;
    const char* expect[3];
  };
  // Node i gets the own last octet minus the own node id, plus i, plus 10 times the group: node 2
  // in group 1 is 21 - 1 + 2 + 10 = 32.
  for (const Case& k : {Case{0, {"192.168.0.20", "192.168.0.21", "192.168.0.22"}},
                        Case{1, {"192.168.0.30", "192.168.0.31", "192.168.0.32"}}}) {
    NlCbContext c;
    nlCbInit(c);
    __nlcbstat__ s = GoodStatus();
    s.group = k.group;
    ASSERT_EQ(nlCbPrepare(c, &s), 1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_STREQ(c.nlcb_IP_txt[i], k.expect[i]) << "group " << k.group << " node " << i;
      EXPECT_EQ(c.nlcb_IP_tbl[i], inet_addr(k.expect[i]));
    }
    EXPECT_EQ(c.all_nodes, 0x7u);
    // Broadcast and own address are plain numbers with the first octet on top, unlike the table,
    // which holds inet_addr's network byte order. The own address stays .21 (0x15) in group 1,
    // though the table lists node 1 as .31.
    EXPECT_EQ(c.rec.broadcast, 0xC0A800FFu);
    EXPECT_EQ(c.rec.own_ip, 0xC0A80015u);
  }
}

// With all sixteen bytes in use a plain string read would run on into the members behind the
// field, so the reader has to stop at the field's size.
TEST(LinkSettings, AddressTextsFillingAllSixteenBytesAreReadSafely) {
  NlCbContext c;
  nlCbInit(c);
  __nlcbstat__ s = GoodStatus();
  std::memset(s.IP, '9', sizeof s.IP);  // no terminator
  EXPECT_EQ(nlCbPrepare(c, &s), 1);      // an unreadable address is not a settings error
}

TEST(LinkBuffers, SlotsTransmitCopiesAndTheFifthSlot) {
  NlCbContext c;
  nlCbInit(c);
  __nlcbstat__ s = GoodStatus();
  ASSERT_EQ(nlCbPrepare(c, &s), 1);
  // Slot -1 is another name for slot 4, the fifth one. The slots lie one stride apart, and the
  // indices just outside -1 to 4 give null.
  EXPECT_EQ(nlCbpRx(c, -1), nlCbpRx(c, 4));
  EXPECT_EQ(nlCbpRx(c, 4) - nlCbpRx(c, 0), 4 * 1536);
  EXPECT_EQ(nlCbpRx(c, 5), nullptr);
  EXPECT_EQ(nlCbpRx(c, -2), nullptr);

  std::vector<uint8_t> big(4000, 0xAB);
  nlCbTx2(c, big.data(), static_cast<int32_t>(big.size()));
  EXPECT_EQ(c.tx[1535], 0xAB);
  EXPECT_EQ(c.tx[1536], 0);  // at most one stride
  // The shorter copy goes over the longer one, so the old 0xAB marks where it stopped. The vector
  // is a temporary that dies with this statement, so nlCbTx has to copy before it returns.
  nlCbTx(c, std::vector<uint8_t>(1248, 0x11).data());
  EXPECT_EQ(c.tx[1247], 0x11);
  EXPECT_EQ(c.tx[1248], 0xAB);  // nodesize bytes only

  nlCbpRx(c, 2)[0] = 0x42;
  std::vector<uint8_t> out(3000, 0x77);
  nlCbRxR(c, out.data(), 3000, 2);
  EXPECT_EQ(out[0], 0x42);
  EXPECT_EQ(out[1536], 0x77);  // at most one stride
  nlCbRxR(c, out.data(), 10, 9);  // no such slot: nothing copied
  EXPECT_EQ(out[0], 0x42);
}

TEST(LinkDefaultContext, RestartWithoutSocketsDoesNothing) {
  nlCbRestart();
  nlCbStop();
  EXPECT_EQ(nlCbIntr(), 1);
  EXPECT_EQ(nlCbpStat(), &nlCbDefault().rec.stat);
  EXPECT_FALSE(nlCbDefault().open.load());
}

// Steps one cabinet alone on loopback into its handshake.
struct LoneMaster {
  explicit LoneMaster(uint32_t limit = kNlCbDefaultTimeLimit) {
    nlCbInit(c);
    nlCbSetTimeOut(c, limit);
    LinkCabinet cab;
    cab.address = 61;
    __nlcbstat__ s = LinkStatusFor(cab, testsupport::FreeUdpPort());
    EXPECT_EQ(nlCbPrepare(c, &s), 1);
  }
  ~LoneMaster() { nlCbStop(c); }
  NlCbContext c;
};

TEST(LinkStartUp, HandshakeDatagramIsTheRecordFollowedByZeros) {
  LoneMaster m;
  uint32_t st = 0;
  const uint32_t reports[] = {NLCB_ILM_INITB, NLCB_ILM_INIT, NLCB_ILM_SYNC_INIT, NLCB_ILM_SYNC,
                              NLCB_ILM_LOOPBACK, NLCB_ILM_LOOPBACK};
  // The sixth step still reports LOOPBACK although it has already moved ilm on to LOOPBACK_MASTER,
  // so the report can lag behind the state.
  for (uint32_t expect : reports) {
    ASSERT_EQ(nlCbInitLoop(m.c, &st), 1);
    EXPECT_EQ(st, expect);
  }
  EXPECT_EQ(m.c.ilm.load(), NLCB_ILM_LOOPBACK_MASTER);
  EXPECT_EQ(m.c.rec.rx_size, 2u * 1536);
  EXPECT_EQ(m.c.rec.own_offset, 0u);
  std::vector<uint8_t> sent(m.c.tx, m.c.tx + 1248);
  std::vector<uint8_t> record(sent.begin(), sent.begin() + 1196);
  EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 1196, sent.end()), std::vector<uint8_t>(52, 0));
  const uint16_t stored = static_cast<uint16_t>(record[1192] | record[1193] << 8);
  // The checksum is taken with its own field, bytes 1192 and 1193, at zero. The field therefore
  // has to be read out first and cleared before summing again.
  record[1192] = record[1193] = 0;
  EXPECT_EQ(stored, testsupport::LinkRecordChecksum(record));
  // From byte 40 the record is an image of the status block starting at its IP member; the compare
  // runs on over the members behind IP up to byte 1108.
  EXPECT_EQ(std::memcmp(record.data() + 40, m.c.rec.stat.IP, 1108 - 40), 0);
  EXPECT_EQ(m.c.rec.stat.transcnt, 1u);  // counted after the record went out
}

TEST(LinkStartUp, StepAtTheTimeLimitFailsWithTheTimeoutBits) {
  LoneMaster m(12);
  uint32_t st = 0;
  int steps = 0;
  while (nlCbInitLoop(m.c, &st) == 1 && steps < 100) ++steps;
  EXPECT_EQ(steps, 12);  // frames 0 to 11 pass; the step that finds the count at 12 fails
  EXPECT_EQ(st, uint32_t{NLCB_ILM_ERR});
  EXPECT_EQ(m.c.rec.stat.cts, kNlCbCtsTimeout);
  EXPECT_EQ(nlCbInitLoop(m.c, &st), 0);  // stays failed
}

TEST(LinkStartUp, InitInstallsNoAlarmHandler) {
  struct sigaction before {};
  // With a null second argument sigaction only reads the handler. It is read before LoneMaster
  // exists, so nlCbInit and nlCbPrepare are covered as well as the six steps.
  sigaction(SIGALRM, nullptr, &before);
  LoneMaster m;
  uint32_t st = 0;
  for (int i = 0; i < 6; ++i) nlCbInitLoop(m.c, &st);
  struct sigaction after {};
  sigaction(SIGALRM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
