// The JVS bus through the simulated baseboard: start-up with reset and address assignment, the
// request slots, answers that are broken, late or missing, and the baseboard's error statuses.
#include <cstring>
#include <vector>

#include "tests/board/jvs_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A bus whose answers and sense line a test dictates.
struct CannedBus {
  uint32_t sense = 1;
  Bytes answer;
  int updates = 0;
  int addressSets = 0;
};
CannedBus g_canned;

uint32_t CannedSense(void*) { return g_canned.sense; }
int CannedUpdate(void*, const uint8_t* req, uint32_t len, uint8_t* ans, uint32_t cap) {
  ++g_canned.updates;
  if (len >= 4 && req[1] == 0xFF && req[3] == 0xF1) ++g_canned.addressSets;
  uint32_t n = static_cast<uint32_t>(g_canned.answer.size());
  if (n > cap) n = cap;
  if (n) std::memcpy(ans, g_canned.answer.data(), n);
  return static_cast<int>(n);
}

void PlugCanned(uint32_t sense, const Bytes& answer) {
  g_canned = CannedBus();
  g_canned.sense = sense;
  g_canned.answer = answer;
  SIM_JVS_BUS bus{};
  bus.sense = CannedSense;
  bus.update = CannedUpdate;
  simBbSetJvsBus(&bus);
}

AM_JVS_REQ DecrementRequest(uint8_t node) {
  AM_JVS_REQ req;
  amJvspClearPacket(&req, node);
  amJvspReqCoinDecrement(&req, 1, 1);
  return req;
}

AM_JVS_REQ SwitchCoinRequest(uint8_t node) {
  AM_JVS_REQ req;
  amJvspClearPacket(&req, node);
  amJvspReqSwInput(&req, 2, 2);
  amJvspReqCoinInput(&req, 2);
  return req;
}

TEST_F(JvsTest, TwoBoardsTakeNodesOneAndTwoFarthestFirst) {
  ASSERT_EQ(StartBus(2), 0);
  EXPECT_EQ(amJvsCheckInit(), 1);
  EXPECT_EQ(amJvsGetNodes(), 2);
  // The far end of the chain is addressed first.
  EXPECT_EQ(simJvsBusBoard(1)->address, 1);
  EXPECT_EQ(simJvsBusBoard(0)->address, 2);
  EXPECT_EQ(simJvsBusSense(), 1u);
  // Each node answers as itself.
  for (int node = 1; node <= 2; ++node) {
    AM_JVS_REQ req;
    AM_JVS_ACK ack;
    amJvspClearPacket(&req, static_cast<uint8_t>(node));
    amJvspReqIoId(&req);
    ASSERT_EQ(Exchange(req, ack), 0) << node;
    char id[256];
    ASSERT_EQ(amJvspAckIoId(&req, &ack, id), 0);
    EXPECT_STREQ(id, simJvsBusBoardAt(static_cast<uint8_t>(node))->id);
  }
  EXPECT_NE(std::string(simJvsBusBoard(0)->id), std::string(simJvsBusBoard(1)->id));
  EXPECT_EQ(amJvsExit(), 0);
  EXPECT_EQ(amJvsGetNodes(), AM_JVS_STATUS_ERR_NO_INIT);
}

class JvsChainLength : public JvsTest, public ::testing::WithParamInterface<int> {};

// Counts what goes over the simulated chain on its way through.
int g_resets = 0, g_addressSets = 0;
uint32_t CountingSense(void*) { return simJvsBusSense(); }
int CountingUpdate(void*, const uint8_t* req, uint32_t len, uint8_t* ans, uint32_t cap) {
  if (len >= 4 && req[1] == 0xFF && req[3] == 0xF0) ++g_resets;
  if (len >= 4 && req[1] == 0xFF && req[3] == 0xF1) ++g_addressSets;
  return simJvsBusUpdate(req, len, ans, cap);
}

TEST_P(JvsChainLength, StartupCountsEveryBoard) {
  const int boards = GetParam();
  simJvsBusSetup(boards);
  SIM_JVS_BUS bus{};
  bus.sense = CountingSense;
  bus.update = CountingUpdate;
  simBbSetJvsBus(&bus);
  g_resets = g_addressSets = 0;
  ASSERT_EQ(amLibInit(nullptr), 0);
  ASSERT_EQ(amJvsInit(), 0);
  EXPECT_EQ(amJvsGetNodes(), boards);
  for (int i = 0; i < boards; ++i) EXPECT_EQ(simJvsBusBoard(i)->address, boards - i);
  // Two resets went to every node, then one address set per board.
  EXPECT_EQ(g_resets, 2);
  EXPECT_EQ(g_addressSets, boards);
}
INSTANTIATE_TEST_SUITE_P(JvsBoards, JvsChainLength, ::testing::Values(0, 1, 3));

TEST_F(JvsTest, NotStartedRefusesTrafficAndFailedStartupKeepsNoSharedMemory) {
  AM_JVS_REQ req = SwitchCoinRequest(1);
  EXPECT_EQ(amJvsGetNodes(), AM_JVS_STATUS_ERR_NO_INIT);
  EXPECT_EQ(amJvsExit(), AM_JVS_STATUS_ERR_NO_INIT);
  EXPECT_EQ(amJvsSendRequest(&req), AM_JVS_STATUS_ERR_NO_INIT);
  EXPECT_EQ(amJvsCheckInit(), 0);

  // No baseboard: the start-up fails.
  simJvsBusSetup(1);
  EXPECT_EQ(amJvsInit(), AM_JVS_STATUS_NG);

  // A baseboard whose sense command fails: the start-up fails and gives its memory back.
  ASSERT_EQ(amLibInit(nullptr), 0);
  simBbFaults().forceStatus = BC_ACK_ERR_FIRM;
  simBbFaults().forceStatusCode = 0x210;
  simBbFaults().forceStatusCount = -1;
  EXPECT_EQ(amJvsInit(), AM_JVS_STATUS_NG);
  EXPECT_EQ(amJvsCheckInit(), 0);
  const sml* list = bcShmList();
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->pHead, nullptr);
  EXPECT_EQ(list->pHead->bAlloc, 0);
  EXPECT_EQ(list->pHead->adr, BC_SHM_FIRST_ADR);
  EXPECT_EQ(list->pHead->size, BC_SHM_FIRST_SIZE);
}

TEST_F(JvsTest, StartupEndsWhenTheSenseLineNeverSettles) {
  ASSERT_EQ(amLibInit(nullptr), 0);
  // Every address set is answered, yet a node without address stays on the line.
  PlugCanned(3, {0xE0, 0x00, 0x03, 0x01, 0x01, 0x05});
  EXPECT_EQ(amJvsInit(), AM_JVS_STATUS_NG);
  EXPECT_EQ(g_canned.addressSets, 31);

  // All nodes addressed right after a reset cannot be: the start-up fails at once.
  PlugCanned(1, {});
  EXPECT_EQ(amJvsInit(), AM_JVS_STATUS_NG);
  EXPECT_EQ(g_canned.addressSets, 0);
}

TEST_F(JvsTest, RequestGoesOnTheWireEscapedAndChecksummed) {
  ASSERT_EQ(StartBus(1), 0);
  AM_JVS_REQ req = SwitchCoinRequest(1);
  ASSERT_EQ(amJvsSendRequest(&req), 0);
  EXPECT_EQ(LastWire(), (Bytes{0xE0, 0x01, 0x06, 0x20, 0x02, 0x02, 0x21, 0x02, 0x4E}));
  AM_JVS_ACK ack;
  ASSERT_EQ(Poll(req, ack), 0);

  // A request whose bytes need escaping: node 0xE0 and a checksum of 0xD0.
  AM_JVS_REQ odd;
  amJvspClearPacket(&odd, 0xE0);
  const uint8_t maker[] = {0x70, 0xD0, 0xE0};
  ASSERT_EQ(amJvspReqMakerUnique(&odd, maker, 3), 0);
  ASSERT_EQ(amJvsSendRequest(&odd), 0);
  const Bytes wire = LastWire();
  ASSERT_GE(wire.size(), 3u);
  EXPECT_EQ((Bytes{wire[0], wire[1], wire[2]}), (Bytes{0xE0, 0xD0, 0xDF}));
  uint8_t back[300];
  const int n = amJvsUnescape(wire.data(), static_cast<int>(wire.size()), back, sizeof back);
  EXPECT_EQ(Bytes(back, back + n), Packet(odd));
  // Nobody has node 0xE0: the answer carries no bytes.
  EXPECT_EQ(Poll(odd, ack), AM_JVS_STATUS_ERR_ACK);
}

TEST_F(JvsTest, CannedAnswersAreCheckedWithinTheirOwnLength) {
  ASSERT_EQ(StartBus(1), 0);
  struct Case {
    const char* what;
    Bytes answer;
    int result;
  } cases[] = {
      {"good", {0xE0, 0x00, 0x03, 0x01, 0x01, 0x05}, 0},
      {"checksum off", {0xE0, 0x00, 0x03, 0x01, 0x01, 0x06}, -3},
      {"overall status 2", {0xE0, 0x00, 0x03, 0x02, 0x01, 0x06}, -3},
      {"no sync", {0x00, 0x00, 0x03, 0x01, 0x01, 0x05}, -3},
      {"no answer", {}, -3},
      {"cut inside an escape", {0xE0, 0x00, 0x03, 0x01, 0x01, 0xD0}, -3},
      // Its last byte happens to be the sum of what came, but the length byte wants two more.
      {"short with matching sum", {0xE0, 0x00, 0x05, 0x01, 0x01, 0x07}, -3},
      {"escaped checksum", {0xE0, 0x00, 0x03, 0x01, 0xDC, 0xD0, 0xDF}, 0},
  };
  for (const Case& c : cases) {
    PlugCanned(1, c.answer);
    AM_JVS_REQ req = DecrementRequest(1);
    AM_JVS_ACK ack;
    ASSERT_EQ(amJvsSendRequest(&req), 0) << c.what;
    EXPECT_EQ(Poll(req, ack), c.result) << c.what;
    // Whatever came, the slot is free again.
    EXPECT_EQ(amJvsRecvAcknowledge(&req, &ack), AM_JVS_STATUS_ERR_NO_REQUEST) << c.what;
  }
}

TEST_F(JvsTest, BoardFaultsGiveTheirCodes) {
  ASSERT_EQ(StartBus(1), 0);
  SIM_JVS_BOARD* board = simJvsBusBoard(0);
  struct Case {
    const char* what;
    int fault;
    int result;
  } cases[] = {
      {"bad checksum", SIM_JVS_FAULT_BAD_SUM, -3},
      {"short answer", SIM_JVS_FAULT_SHORT, -3},
      {"no answer", SIM_JVS_FAULT_SILENT, -3},
      {"unknown command", SIM_JVS_FAULT_OVERALL_STATUS, -3},
      {"healthy again", SIM_JVS_FAULT_NONE, 0},
  };
  for (const Case& c : cases) {
    board->fault = c.fault;
    board->faultCount = 1;
    AM_JVS_REQ req = SwitchCoinRequest(1);
    AM_JVS_ACK ack;
    EXPECT_EQ(Exchange(req, ack), c.result) << c.what;
  }

  // A failed report spoils only its own command.
  board->fault = SIM_JVS_FAULT_REPORT_STATUS;
  board->faultCode = 0x20;
  board->faultCount = 1;
  board->coin[1] = 7;
  AM_JVS_REQ req = SwitchCoinRequest(1);
  AM_JVS_ACK ack;
  ASSERT_EQ(Exchange(req, ack), 0);
  uint8_t sw[2];
  EXPECT_EQ(amJvspAckSwInput(&req, &ack, 0, 2, sw), AM_JVS_STATUS_ERR_REPORT);
  uint16_t coin = 0;
  ASSERT_EQ(amJvspAckCoinInput(&req, &ack, 2, &coin), 0);
  EXPECT_EQ(coin >> 8, 7);
}

TEST_F(JvsTest, LateAnswersArePendingUntilTheyArrive) {
  ASSERT_EQ(StartBus(1), 0);
  simBbConfig().answerDelayPolls = 5;
  simBbConfig().answerDueUsec = 0;  // the polls alone count, however slow the machine
  AM_JVS_REQ req = SwitchCoinRequest(1);
  AM_JVS_ACK ack;
  ASSERT_EQ(amJvsSendRequest(&req), 0);
  int pending = 0;
  EXPECT_EQ(Poll(req, ack, 100, &pending), 0);
  EXPECT_EQ(pending, 5);

  // An answer that never comes keeps its slot: pending every time, never a wrong answer.
  simBbConfig().answerDelayPolls = 0;
  simBbFaults().dropAnswers = 1;
  ASSERT_EQ(amJvsSendRequest(&req), 0);
  EXPECT_EQ(Poll(req, ack, 50), AM_JVS_STATUS_NOT_YET);
}

TEST_F(JvsTest, BaseboardStatusesMapToJvsCodes) {
  ASSERT_EQ(StartBus(1), 0);
  struct Case {
    int32_t status;
    int result;
  } cases[] = {
      {BC_ACK_ERR_FIRM, -8},       {-9, -8},  {BC_ACK_ERR_DRIVER, -9},     {-19, -9},
      {BC_ACK_ERR_LIB, -7},        {-29, -7}, {-30, -2}, {BC_ACK_UNKNOWN_ERROR, -2},
  };
  for (const Case& c : cases) {
    simBbFaults().forceStatus = c.status;
    simBbFaults().forceStatusCode = 0x220;
    simBbFaults().forceStatusCount = 1;
    AM_JVS_REQ req = SwitchCoinRequest(1);
    AM_JVS_ACK ack;
    EXPECT_EQ(Exchange(req, ack), c.result) << c.status;
    EXPECT_EQ(amJvsRecvAcknowledge(&req, &ack), AM_JVS_STATUS_ERR_NO_REQUEST) << c.status;
  }
}

TEST_F(JvsTest, SixtyFifthOutstandingRequestFindsNoSlot) {
  ASSERT_EQ(StartBus(1), 0);
  AM_JVS_REQ req = SwitchCoinRequest(1);
  for (int i = 0; i < AM_JVS_SLOTS; ++i) ASSERT_EQ(amJvsSendRequest(&req), 0) << i;
  EXPECT_EQ(amJvsSendRequest(&req), AM_JVS_STATUS_ERR_SYS);
  AM_JVS_REQ other = SwitchCoinRequest(5);
  AM_JVS_ACK ack;
  EXPECT_EQ(amJvsRecvAcknowledge(&other, &ack), AM_JVS_STATUS_ERR_NO_REQUEST);
  // Collecting one answer frees one slot.
  ASSERT_EQ(Poll(req, ack), 0);
  EXPECT_EQ(amJvsSendRequest(&req), 0);
  EXPECT_EQ(amJvsSendRequest(&req), AM_JVS_STATUS_ERR_SYS);
}

}  // namespace
