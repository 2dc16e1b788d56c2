// JVS answers: a request of one of the shapes the board layer sends is built, and the input is
// taken apart as its answer: unescaping, length and sum, the report walk, and every answer parser
// of the request's commands.
//
// Input: a mode byte, five bytes that shape the request, then the answer. Mode bit 0x80 gives the
// answer unescaped and without its length and sum, which the target fills in and escapes, so the
// report walk and the parsers see answers that pass the packet checks.
#include <cstdint>
#include <cstring>

#include "board/am_jvs.h"

namespace {

int MakerUnique(const uint8_t* command, int commandRemain, const uint8_t* report, int reportRemain) {
  // A maker command whose report is as long as its second byte says, as a cabinet's parser would.
  if (commandRemain < 2 || reportRemain < 1) return -1;
  return 1 + command[1] % 8;
}

void ParseNodeInfo(const AM_JVS_REQ& req, const AM_JVS_ACK& ack) {
  AM_JVS_NODE_INFO info{};
  amJvspAckIoId(&req, &ack, info.IoId);
  amJvspAckNodeInfo(&req, &ack, &info);
}

void ParseInputs(const AM_JVS_REQ& req, const AM_JVS_ACK& ack, const uint8_t* shape) {
  uint8_t bytes[256];
  uint16_t word = 0;
  uint32_t pos = 0;
  for (uint8_t player = 0; player <= shape[0] % 4 + 1; ++player)
    amJvspAckSwInput(&req, &ack, player, shape[1] % 8, bytes);
  for (uint8_t slot = 0; slot <= shape[2] % 4 + 1; ++slot) amJvspAckCoinInput(&req, &ack, slot, &word);
  for (uint8_t ch = 0; ch <= shape[3] % 16 + 1; ++ch) {
    amJvspAckAnalogInput(&req, &ack, ch, &word);
    amJvspAckRotaryInput(&req, &ack, ch, &word);
  }
  amJvspAckKeyCodeInput(&req, &ack, bytes);
  amJvspAckDispPosInput(&req, &ack, &pos);
  amJvspAckGeneralSwInput(&req, &ack, shape[4] % 8, bytes);
  AM_JVS_PAYOUT_BALANCE balance{};
  amJvspAckPayoutBalance(&req, &ack, bytes, &balance);
}

void ParseOutputs(const AM_JVS_REQ& req, const AM_JVS_ACK& ack) {
  amJvspAckAddressSet(&req, &ack);
  amJvspAckMainId(&req, &ack);
  amJvspAckCoinDecrement(&req, &ack);
  amJvspAckPayoutIncrement(&req, &ack);
  amJvspAckGeneralOutput1(&req, &ack);
  amJvspAckAnalogOutput(&req, &ack);
  amJvspAckCharacterOutput(&req, &ack);
  amJvspAckCoinIncrement(&req, &ack);
  amJvspAckPayoutDecrement(&req, &ack);
  amJvspAckGeneralOutput2(&req, &ack);
  amJvspAckGeneralOutput3(&req, &ack);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const uint8_t mode = data[0];
  const uint8_t* shape = data + 1;
  const uint8_t* answer = data + 6;
  size_t answer_len = size - 6;
  amJvspAckSetMakerUnique(MakerUnique);

  AM_JVS_REQ req;
  amJvspClearPacket(&req, 1);
  const uint8_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  switch (mode & 3) {
    case 0:
      amJvspReqIoId(&req);
      amJvspReqNodeInfo(&req);
      break;
    case 1: {
      AM_JVS_NODE_FUNCTION_INFO f{};
      f.sw_in = {1, uint8_t(shape[0] % 4 + 1), uint8_t(shape[1] % 64)};
      f.coin_in = {1, uint8_t(shape[2] % 4)};
      f.analog_in = {1, uint8_t(shape[3] % 16), 10};
      f.rotary_in = {1, uint8_t(shape[4] % 8)};
      f.keycode_in = {shape[4] & 1};
      amJvspReqNodeInput(&req, &f);
      amJvspReqDispPosInput(&req, 1);
      amJvspReqGeneralSwInput(&req, uint8_t(shape[4] % 8));
      amJvspReqPayoutBalance(&req, 1);
      break;
    }
    case 2:
      amJvspReqMainId(&req, out, 4);
      amJvspReqCoinDecrement(&req, 1, 2);
      amJvspReqPayoutIncrement(&req, 1, 3);
      amJvspReqGeneralOutput1(&req, 2, out);
      amJvspReqAnalogOutput(&req, 2, out);
      amJvspReqCharacterOutput(&req, 4, out);
      amJvspReqCoinIncrement(&req, 2, 1);
      amJvspReqPayoutDecrement(&req, 2, 1);
      amJvspReqGeneralOutput2(&req, 0, 1);
      amJvspReqGeneralOutput3(&req, 1, 2);
      break;
    default:
      amJvspReqMakerUnique(&req, out, uint8_t(shape[0] % 6 + 2));
      amJvspReqCoinIncrement(&req, 1, 1);
      break;
  }

  // Mode 0x80: a whole packet around the given body (node, then status and reports).
  uint8_t wire[600];
  if (mode & 0x80) {
    uint8_t plain[256];
    if (answer_len > 251) answer_len = 251;
    plain[0] = AM_JVS_SYNC;
    plain[1] = answer_len ? answer[0] : 0;
    plain[2] = uint8_t(answer_len);  // the bytes after the length byte, the sum included
    if (answer_len) std::memcpy(plain + 3, answer + 1, answer_len - 1);
    const int n = int(answer_len) + 3;
    uint8_t sum = 0;
    for (int i = 1; i <= n - 2; ++i) sum = uint8_t(sum + plain[i]);
    plain[n - 1] = sum;
    const int len = amJvsEscape(plain, n, wire, int(sizeof wire));
    if (len < 0) return 0;
    answer = wire;
    answer_len = size_t(len);
  }

  AM_JVS_ACK ack;
  uint8_t unescaped[256];
  amJvsUnescape(answer, int(answer_len), unescaped, int(sizeof unescaped));
  if (amJvsTakeAcknowledge(&req, answer, uint32_t(answer_len), &ack) != AM_JVS_STATUS_OK) return 0;
  ParseNodeInfo(req, ack);
  ParseInputs(req, ack, shape);
  ParseOutputs(req, ack);
  return 0;
}
