// JVS packets without a bus: request bytes, escaping, report lengths, and answers taken apart
// within their own length.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/am.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes PacketOf(const AM_JVS_REQ& req) { return Bytes(req.Packet, req.Packet + req.PacketLen); }

// An answer as the bus delivers it (unescaped, sync first); the length byte and checksum are
// filled in here so each case lists only node, status and reports.
AM_JVS_ACK AnswerOf(const Bytes& reports) {
  AM_JVS_ACK ack;
  std::memset(&ack, 0, sizeof ack);
  Bytes p = {0xE0, 0x00, static_cast<uint8_t>(reports.size() + 2), 0x01};
  p.insert(p.end(), reports.begin(), reports.end());
  uint8_t sum = 0;
  for (size_t i = 1; i < p.size(); ++i) sum = static_cast<uint8_t>(sum + p[i]);
  p.push_back(sum);
  std::memcpy(ack.Packet, p.data(), p.size());
  ack.PacketLen = static_cast<uint8_t>(p.size());
  return ack;
}

AM_JVS_REQ SwitchCoinAnalogRequest() {
  AM_JVS_REQ req;
  amJvspClearPacket(&req, 1);
  EXPECT_EQ(amJvspReqSwInput(&req, 2, 2), 0);
  EXPECT_EQ(amJvspReqCoinInput(&req, 2), 0);
  EXPECT_EQ(amJvspReqAnalogInput(&req, 8), 0);
  return req;
}

TEST(JvsPacket, RequestBytesMatchTheWorkedExample) {
  AM_JVS_REQ req;
  ASSERT_EQ(amJvspClearPacket(&req, 1), 0);
  ASSERT_EQ(amJvspReqSwInput(&req, 2, 2), 0);
  ASSERT_EQ(amJvspReqCoinInput(&req, 2), 0);
  EXPECT_EQ(PacketOf(req), (Bytes{0xE0, 0x01, 0x06, 0x20, 0x02, 0x02, 0x21, 0x02, 0x4E}));
  EXPECT_EQ(req.CommandIndex[0], 3);
  EXPECT_EQ(req.CommandIndex[1], 6);
  EXPECT_EQ(req.CommandIndex[2], 0);
  EXPECT_EQ(req.ReportLen[0], 6);
  EXPECT_EQ(req.ReportLen[1], 5);

  // Amounts go out high byte first; reset and address set go to every node.
  AM_JVS_REQ dec;
  amJvspClearPacket(&dec, 2);
  ASSERT_EQ(amJvspReqCoinDecrement(&dec, 1, 0x0102), 0);
  EXPECT_EQ(PacketOf(dec), (Bytes{0xE0, 0x02, 0x05, 0x30, 0x01, 0x01, 0x02, 0x3B}));
  AM_JVS_REQ reset;
  amJvspClearPacket(&reset, 5);
  ASSERT_EQ(amJvspReqReset(&reset), 0);
  EXPECT_EQ(PacketOf(reset), (Bytes{0xE0, 0xFF, 0x03, 0xF0, 0xD9, 0xCB}));
  EXPECT_EQ(reset.Node, 0xFF);
  EXPECT_EQ(reset.ReportLen[0], 0);

  EXPECT_EQ(amJvspClearPacket(nullptr, 1), AM_JVS_STATUS_ERR_PARAM);
  EXPECT_EQ(amJvspReqIoId(nullptr), AM_JVS_STATUS_ERR_PARAM);
  EXPECT_EQ(amJvspReqMakerUnique(&req, req.Packet, 0), AM_JVS_STATUS_ERR_PARAM);
}

TEST(JvsPacket, EscapingRoundTripsEveryByteValue) {
  for (int v = 0; v < 256; ++v) {
    const uint8_t b = static_cast<uint8_t>(v);
    const Bytes plain = {0xE0, b, 0x03, b, b, static_cast<uint8_t>(b * 3 + 3)};
    uint8_t wire[16], back[16];
    const int n = amJvsEscape(plain.data(), static_cast<int>(plain.size()), wire, sizeof wire);
    ASSERT_GT(n, 0);
    // After the sync byte no 0xE0 may appear on the wire, and each escape is 0xD0, byte - 1.
    for (int i = 1; i < n; ++i) EXPECT_NE(wire[i], 0xE0) << "byte " << v;
    if (b == 0xE0 || b == 0xD0) {
      EXPECT_EQ(wire[1], 0xD0);
      EXPECT_EQ(wire[2], static_cast<uint8_t>(b - 1));
    } else {
      EXPECT_EQ(wire[1], b);
    }
    const int m = amJvsUnescape(wire, n, back, sizeof back);
    ASSERT_EQ(m, static_cast<int>(plain.size())) << "byte " << v;
    EXPECT_EQ(Bytes(back, back + m), plain) << "byte " << v;
  }
  // A request to node 0xE0 goes out as E0 D0 DF ...
  AM_JVS_REQ req;
  amJvspClearPacket(&req, 0xE0);
  ASSERT_EQ(amJvspReqIoId(&req), 0);
  uint8_t wire[16];
  const int n = amJvsEscape(req.Packet, req.PacketLen, wire, sizeof wire);
  ASSERT_GE(n, 3);
  EXPECT_EQ(wire[0], 0xE0);
  EXPECT_EQ(wire[1], 0xD0);
  EXPECT_EQ(wire[2], 0xDF);
  // A packet cut inside an escape cannot be read, nor one that does not fit.
  const uint8_t cut[] = {0xE0, 0x00, 0xD0};
  uint8_t out[4];
  EXPECT_EQ(amJvsUnescape(cut, 3, out, sizeof out), -1);
  EXPECT_EQ(amJvsEscape(req.Packet, req.PacketLen, out, 2), -1);
}

TEST(JvsPacket, AddCommandRefusesWhatWouldOverflowOnceEscaped) {
  // 125 bytes of 0xD0 make a 129-byte packet with 125 escapes: 254 on the wire, it fits.
  Bytes cmd(125, 0xD0);
  AM_JVS_REQ req;
  amJvspClearPacket(&req, 1);
  ASSERT_EQ(amJvspAddCommand(&req, cmd.data(), static_cast<uint8_t>(cmd.size())), 0);
  EXPECT_EQ(req.PacketLen, 129);
  // One more: 130 bytes, 126 escapes and a checksum of 0xE0, past 255 on the wire.
  cmd.push_back(0xD0);
  amJvspClearPacket(&req, 1);
  EXPECT_EQ(amJvspAddCommand(&req, cmd.data(), static_cast<uint8_t>(cmd.size())),
            AM_JVS_STATUS_ERR_OVERFLOW);
  EXPECT_EQ(req.PacketLen, 0);
  EXPECT_EQ(req.CommandIndex[0], 0);

  // A refused command leaves an existing request as it was.
  AM_JVS_REQ full = SwitchCoinAnalogRequest();
  const AM_JVS_REQ before = full;
  Bytes big(250, 0x70);
  EXPECT_EQ(amJvspAddCommand(&full, big.data(), static_cast<uint8_t>(big.size())),
            AM_JVS_STATUS_ERR_OVERFLOW);
  EXPECT_EQ(std::memcmp(&full, &before, sizeof full), 0);
}

TEST(JvsPacket, ReportLengthsFollowTheCommandCode) {
  struct Case {
    Bytes cmd;
    int len;
  } cases[] = {
      {{0x10}, 255},       {{0x14}, 255},       {{0x15, 'a', 0}, 255}, {{0x11}, 2},
      {{0x12}, 2},         {{0x13}, 2},         {{0x20, 2, 2}, 6},     {{0x20, 2, 13}, 28},
      {{0x21, 2}, 5},      {{0x22, 8}, 17},     {{0x23, 1}, 3},        {{0x24}, 2},
      {{0x25, 1}, 5},      {{0x2E, 1}, 5},      {{0x26, 4}, 6},        {{0x30, 1, 0, 1}, 1},
      {{0x32, 1, 0}, 1},   {{0x38, 1, 1}, 1},   {{0xF1, 1}, 1},        {{0xF0, 0xD9}, 0},
      {{0x2F}, 0},         {{0x70, 1}, 0},
      {{0x20, 0xFF, 0xFF}, 255},  // more than a packet can carry: held at the ceiling
      {{0x22, 200}, 255},
  };
  for (const Case& c : cases) {
    uint8_t out = 0xAA;
    ASSERT_EQ(amJvspMakeReportLen(c.cmd.data(), static_cast<int>(c.cmd.size()), &out), 0);
    EXPECT_EQ(out, c.len) << "command " << std::hex << int(c.cmd[0]);
  }
  // A counted command without its count cannot be sized.
  const uint8_t bare[] = {0x20, 2};
  uint8_t out = 0;
  EXPECT_EQ(amJvspMakeReportLen(bare, 2, &out), AM_JVS_STATUS_ERR_PARAM);
}

TEST(JvsPacket, AnswerReportsAreIndexedInRequestOrder) {
  AM_JVS_REQ req = SwitchCoinAnalogRequest();
  AM_JVS_ACK ack = AnswerOf({
      0x01, 0x80, 0x90, 0x08, 0x20, 0x01,                // switches: system, p1 x2, p2 x2
      0x01, 0x00, 0x05, 0x40, 0x02,                      // coins: slot 1 = 5, slot 2 jammed 2
      0x01, 0x80, 0x00, 0x12, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xC0,  // analog
  });
  ASSERT_EQ(amJvspMakeReportIndex(&req, &ack), 0);
  EXPECT_EQ(ack.ReportIndex[0], 4);
  EXPECT_EQ(ack.ReportIndex[1], 10);
  EXPECT_EQ(ack.ReportIndex[2], 15);

  uint8_t sw[4];
  ASSERT_EQ(amJvspAckSwInput(&req, &ack, 0xFF, sizeof sw, sw), 0);
  EXPECT_EQ(sw[0], 0x80);
  EXPECT_EQ(sw[1], 0);  // cleared beyond what was copied
  ASSERT_EQ(amJvspAckSwInput(&req, &ack, 0, 2, sw), 0);
  EXPECT_EQ(sw[0], 0x90);
  EXPECT_EQ(sw[1], 0x08);
  ASSERT_EQ(amJvspAckSwInput(&req, &ack, 1, 1, sw), 0);  // fewer bytes than the node sends
  EXPECT_EQ(sw[0], 0x20);
  EXPECT_EQ(amJvspAckSwInput(&req, &ack, 2, 2, sw), AM_JVS_STATUS_ERR_PARAM);

  // Counters and channels come back as their two bytes stand in the answer.
  uint16_t v = 0;
  const auto asStand = [](uint8_t hi, uint8_t lo) {
    uint16_t w;
    const uint8_t b[2] = {hi, lo};
    std::memcpy(&w, b, 2);
    return w;
  };
  ASSERT_EQ(amJvspAckCoinInput(&req, &ack, 1, &v), 0);
  EXPECT_EQ(v, asStand(0x00, 0x05));
  ASSERT_EQ(amJvspAckCoinInput(&req, &ack, 2, &v), 0);
  EXPECT_EQ(v, asStand(0x40, 0x02));
  EXPECT_EQ(amJvspAckCoinInput(&req, &ack, 0, &v), AM_JVS_STATUS_ERR_PARAM);
  EXPECT_EQ(amJvspAckCoinInput(&req, &ack, 3, &v), AM_JVS_STATUS_ERR_PARAM);
  ASSERT_EQ(amJvspAckAnalogInput(&req, &ack, 0, &v), 0);
  EXPECT_EQ(v, asStand(0x80, 0x00));
  ASSERT_EQ(amJvspAckAnalogInput(&req, &ack, 7, &v), 0);
  EXPECT_EQ(v, asStand(0xFF, 0xC0));
  EXPECT_EQ(amJvspAckAnalogInput(&req, &ack, 8, &v), AM_JVS_STATUS_ERR_PARAM);
  EXPECT_EQ(amJvspAckRotaryInput(&req, &ack, 0, &v), AM_JVS_STATUS_ERR_NO_COMMAND);
  EXPECT_EQ(amJvspCheckAcknowledge(&req, &ack, 0x32, nullptr, nullptr), AM_JVS_STATUS_ERR_NO_COMMAND);
}

TEST(JvsPacket, AFailedReportAdvancesByOneAndFailsOnlyItsCommand) {
  AM_JVS_REQ req = SwitchCoinAnalogRequest();
  Bytes reports = {0x02};                                  // switch report: status 2, no data
  const Bytes coins = {0x01, 0x00, 0x03, 0x00, 0x00};
  reports.insert(reports.end(), coins.begin(), coins.end());
  reports.push_back(0x01);
  reports.insert(reports.end(), 16, 0x11);
  AM_JVS_ACK ack = AnswerOf(reports);
  ASSERT_EQ(amJvspMakeReportIndex(&req, &ack), 0);
  EXPECT_EQ(ack.ReportIndex[1], 5);
  uint8_t sw[2];
  EXPECT_EQ(amJvspAckSwInput(&req, &ack, 0, 2, sw), AM_JVS_STATUS_ERR_REPORT);
  uint16_t v = 0;
  ASSERT_EQ(amJvspAckCoinInput(&req, &ack, 1, &v), 0);
  EXPECT_EQ(v >> 8, 0x03);
  ASSERT_EQ(amJvspAckAnalogInput(&req, &ack, 3, &v), 0);
  EXPECT_EQ(v, 0x1111);
}

TEST(JvsPacket, ReportsThatRunPastTheAnswerMakeItMalformed) {
  // The answer's own length byte is right, but the reports it carries are fewer than asked for.
  AM_JVS_REQ req = SwitchCoinAnalogRequest();
  AM_JVS_ACK shortAck = AnswerOf({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00});
  EXPECT_EQ(amJvspMakeReportIndex(&req, &shortAck), AM_JVS_STATUS_ERR_ACK);

  struct Case {
    uint8_t code;
    Bytes reports;
  } cases[] = {
      {0x10, {0x01, 'I', 'O', 'B'}},                       // identity without its NUL
      {0x14, {0x01, 0x01, 0x02, 0x0D, 0x00, 0x02}},        // function list without code 0
      {0x15, {0x01, 0x05}},                                // main id answer without its NUL
  };
  for (const Case& c : cases) {
    AM_JVS_REQ r;
    amJvspClearPacket(&r, 1);
    ASSERT_EQ(amJvspAddCommand(&r, &c.code, 1), 0);
    AM_JVS_ACK ack = AnswerOf(c.reports);
    EXPECT_EQ(amJvspMakeReportIndex(&r, &ack), AM_JVS_STATUS_ERR_ACK) << std::hex << int(c.code);
  }

  // Parsers stay inside the answer even when called on one that was never indexed.
  AM_JVS_ACK blank;
  std::memset(&blank, 0, sizeof blank);
  uint8_t sw[2];
  EXPECT_EQ(amJvspAckSwInput(&req, &blank, 0, 2, sw), AM_JVS_STATUS_ERR_ACK);
  char id[256];
  AM_JVS_REQ idReq;
  amJvspClearPacket(&idReq, 1);
  amJvspReqIoId(&idReq);
  EXPECT_EQ(amJvspAckIoId(&idReq, &blank, id), AM_JVS_STATUS_ERR_ACK);
}

TEST(JvsPacket, IdentityAndFunctionReportAreRead) {
  AM_JVS_REQ req;
  amJvspClearPacket(&req, 1);
  ASSERT_EQ(amJvspReqIoId(&req), 0);
  ASSERT_EQ(amJvspReqNodeInfo(&req), 0);
  EXPECT_EQ(PacketOf(req), (Bytes{0xE0, 0x01, 0x06, 0x10, 0x11, 0x12, 0x13, 0x14, 0x61}));
  AM_JVS_ACK ack = AnswerOf({
      0x01, 'I', '/', 'O', 0x00,
      0x01, 0x13, 0x01, 0x30, 0x01, 0x10,
      0x01, 0x01, 0x02, 0x0D, 0x00, 0x02, 0x02, 0x00, 0x00, 0x03, 0x08, 0x0A, 0x00,
      0x06, 0x0A, 0x0B, 0x02, 0x14, 0x10, 0x02, 0x01, 0x12, 0x06, 0x00, 0x00, 0x00,
  });
  ASSERT_EQ(amJvspMakeReportIndex(&req, &ack), 0);
  char id[256];
  ASSERT_EQ(amJvspAckIoId(&req, &ack, id), 0);
  EXPECT_STREQ(id, "I/O");
  AM_JVS_NODE_INFO info;
  std::memset(&info, 0xAA, sizeof info);
  ASSERT_EQ(amJvspAckNodeInfo(&req, &ack, &info), 0);
  EXPECT_EQ(info.CommandRevision, 0x13);
  EXPECT_EQ(info.JvRevision, 0x30);
  EXPECT_EQ(info.TransVersion, 0x10);
  const AM_JVS_NODE_FUNCTION_INFO& f = info.NodeFunctionInfo;
  EXPECT_TRUE(f.sw_in.bAvailable);
  EXPECT_EQ(f.sw_in.Player, 2);
  EXPECT_EQ(f.sw_in.Button, 13);
  EXPECT_EQ(f.coin_in.Slot, 2);
  EXPECT_EQ(f.analog_in.Channel, 8);
  EXPECT_EQ(f.analog_in.Bit, 10);
  EXPECT_EQ(f.disp_pos_in.Xbit, 0x0A);
  EXPECT_EQ(f.disp_pos_in.Ybit, 0x0B);
  EXPECT_EQ(f.disp_pos_in.Channel, 0x02);
  EXPECT_EQ(f.character_out.Character, 0x10);
  EXPECT_EQ(f.character_out.Line, 0x02);
  EXPECT_EQ(f.general_driver.Slot, 6);
  EXPECT_FALSE(f.rotary_in.bAvailable);
  EXPECT_FALSE(f.backup.bAvailable);

  // The input request built from that report.
  AM_JVS_REQ in;
  amJvspClearPacket(&in, 1);
  ASSERT_EQ(amJvspReqNodeInput(&in, &f), 0);
  EXPECT_EQ(PacketOf(in), (Bytes{0xE0, 0x01, 0x08, 0x20, 0x02, 0x02, 0x21, 0x02, 0x22, 0x08, 0x7A}));

  // Unknown function codes stop the list; what came before stays.
  for (uint8_t bad : {uint8_t{0x08}, uint8_t{0x0F}, uint8_t{0x16}}) {
    AM_JVS_REQ fr;
    amJvspClearPacket(&fr, 1);
    amJvspReqNodeFunctionInfo(&fr);
    AM_JVS_ACK fa = AnswerOf({0x01, 0x02, 0x02, 0x00, 0x00, bad, 0x01, 0x00, 0x00, 0x00});
    ASSERT_EQ(amJvspMakeReportIndex(&fr, &fa), 0);
    AM_JVS_NODE_FUNCTION_INFO out;
    EXPECT_EQ(amJvspAckNodeFunctionInfo(&fr, &fa, &out), AM_JVS_STATUS_ERR_SYS);
    EXPECT_EQ(out.coin_in.Slot, 2);
  }
}

int g_makerCalls = 0;
int MakerParser(const uint8_t* command, int, const uint8_t* report, int) {
  ++g_makerCalls;
  return command[0] == 0x70 && report[0] == 1 ? 3 : -1;
}

TEST(JvsPacket, MakerDefinedCommandsNeedAParser) {
  AM_JVS_REQ req;
  amJvspClearPacket(&req, 1);
  const uint8_t maker[] = {0x70, 0x01};
  ASSERT_EQ(amJvspReqMakerUnique(&req, maker, 2), 0);
  ASSERT_EQ(amJvspReqCoinInput(&req, 1), 0);
  AM_JVS_ACK ack = AnswerOf({0x01, 0xAA, 0xBB, 0x01, 0x00, 0x07});
  amJvsContext.m_pfJvspMakerUniqueCallback = nullptr;
  EXPECT_EQ(amJvspMakeReportIndex(&req, &ack), AM_JVS_STATUS_ERR_MAKER_UNIQUE);
  EXPECT_EQ(amJvspAckSetMakerUnique(nullptr), AM_JVS_STATUS_ERR_PARAM);
  ASSERT_EQ(amJvspAckSetMakerUnique(MakerParser), 0);
  ASSERT_EQ(amJvspMakeReportIndex(&req, &ack), 0);
  EXPECT_EQ(g_makerCalls, 1);
  EXPECT_EQ(ack.ReportIndex[1], 7);
  uint16_t v = 0;
  ASSERT_EQ(amJvspAckCoinInput(&req, &ack, 1, &v), 0);
  EXPECT_EQ(v >> 8, 0x07);
  amJvsContext.m_pfJvspMakerUniqueCallback = nullptr;
}

}  // namespace
