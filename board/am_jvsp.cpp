// JVS packet functions: building requests and taking answers apart.
//  1. escaping
//  2. building a request: clearing, adding commands, report lengths
//  3. indexing an answer's reports, finding a command's report
//  4. request functions, one per command
//  5. answer functions, one per command
//  6. groups: node information and node input
//
// Every answer is read within its own length: a report that would end past the checksum makes the
// answer malformed rather than letting a parser read bytes the board never sent.
#include <cstring>
#include <initializer_list>

#include "board/am_jvs.h"

namespace {

// Report lengths that do not fit a byte cannot be met by any answer; keep them at the ceiling
// instead of letting them wrap to something small.
uint8_t Clamp8(int v) { return static_cast<uint8_t>(v > 255 ? 255 : v); }

// Report length can be worked out from the request alone. This must list the same codes that
// amJvspMakeReportLen gives a nonzero, non-variable length; a code left out here would fall
// through to the maker callback when the answer is indexed.
bool IsFixedReport(uint8_t code) {
  return (code >= 0x11 && code <= 0x13) || (code >= 0x20 && code <= 0x26) || code == 0x2E ||
         (code >= 0x30 && code <= 0x38) || code == 0xF1;
}

// Reports that run up to a 0 byte, so their length is only known once the answer is there.
bool IsVariableReport(uint8_t code) { return code == 0x10 || code == 0x14 || code == 0x15; }

// Commands that take no room in the answer: the report of the next command starts where theirs
// would have.
bool HasNoReport(uint8_t code) { return code == 0xF0 || code == 0xF2 || code == 0x2F; }

// Offset of the answer's checksum: reports must end before it.
int ReportEnd(const AM_JVS_ACK* ack) { return ack->PacketLen > 0 ? ack->PacketLen - 1 : 0; }

// Finds the report of `code` and checks that `need` bytes of it (its status byte included) lie
// within the answer.
int Report(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t code, int need, uint32_t* slot,
           uint32_t* at) {
  uint32_t s = 0, ri = 0;
  int r = amJvspCheckAcknowledge(req, ack, code, &s, &ri);
  if (r != AM_JVS_STATUS_OK) return r;
  // With ri = 4 and need = 2 the report fills bytes 4 and 5, so PacketLen must be at least 7: byte
  // 6 is then the checksum. slot and at stay unwritten on any failure.
  if (static_cast<int>(ri) + need > ReportEnd(ack)) return AM_JVS_STATUS_ERR_ACK;
  if (slot) *slot = s;
  if (at) *at = ri;
  return AM_JVS_STATUS_OK;
}

// Parameter byte `k` (1-based) of the request's command in `slot`.
uint8_t CommandByte(const AM_JVS_REQ* req, uint32_t slot, int k) {
  // An offset past the buffer reads as 0. Callers use the byte as a count, so this makes their
  // range checks refuse instead of indexing further.
  int at = req->CommandIndex[slot] + k;
  return at < 256 ? req->Packet[at] : 0;
}

// The lists passed in this file hold at most four bytes; cmd has room for 16 and the loop does not
// check, so a longer list needs a larger buffer.
int Add(AM_JVS_REQ* req, std::initializer_list<uint8_t> bytes) {
  if (!req) return AM_JVS_STATUS_ERR_PARAM;
  uint8_t cmd[16];
  int n = 0;
  for (uint8_t b : bytes) cmd[n++] = b;
  return amJvspAddCommand(req, cmd, static_cast<uint8_t>(n));
}

// A command followed by `n` caller bytes.
int AddWithData(AM_JVS_REQ* req, const uint8_t* head, int headLen, const uint8_t* data, int n) {
  if (!req || (n > 0 && !data)) return AM_JVS_STATUS_ERR_PARAM;
  // Keeps the later cast to a byte exact. 127 analog channels give 2 + 254 = 256 and stop here;
  // 126 give 254 and pass, but amJvspAddCommand then refuses them because the four framing bytes
  // no longer fit.
  if (headLen + n > 255) return AM_JVS_STATUS_ERR_OVERFLOW;
  uint8_t cmd[256];
  std::memcpy(cmd, head, headLen);
  if (n > 0) std::memcpy(cmd + headLen, data, n);
  return amJvspAddCommand(req, cmd, static_cast<uint8_t>(headLen + n));
}

// For commands whose whole report is the status byte: neither slot nor offset is needed, and any
// status other than 1 comes back as AM_JVS_STATUS_ERR_REPORT.
int StatusOnly(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t code) {
  return amJvspCheckAcknowledge(req, ack, code, nullptr, nullptr);
}

// The report is a status byte and one data byte, hence the need of 2. out is written only on
// success.
int OneByte(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t code, uint8_t* out) {
  if (!out) return AM_JVS_STATUS_ERR_PARAM;
  uint32_t ri = 0;
  int r = Report(req, ack, code, 2, nullptr, &ri);
  if (r != AM_JVS_STATUS_OK) return r;
  *out = ack->Packet[ri + 1];
  return AM_JVS_STATUS_OK;
}

}  // namespace

// --- 1. escaping ------------------------------------------------------------------------------

int amJvsEscape(const uint8_t* packet, int len, uint8_t* out, int cap) {
  if (!packet || !out || len < 1 || cap < 1) return -1;
  int o = 0;
  // The first byte goes out bare. Since every later 0xE0 is escaped, an unescaped 0xE0 can only be
  // the start of a packet.
  out[o++] = packet[0];
  for (int i = 1; i < len; ++i) {
    const uint8_t b = packet[i];
    // 0xE0 becomes D0 DF and 0xD0 becomes D0 CF, so the second byte of a pair is never itself a
    // sync or a mark. Room for both bytes is checked first, so a pair is never split at the end of
    // the buffer.
    if (b == AM_JVS_SYNC || b == AM_JVS_MARK) {
      if (o + 2 > cap) return -1;
      out[o++] = AM_JVS_MARK;
      out[o++] = static_cast<uint8_t>(b - 1);
    } else {
      if (o + 1 > cap) return -1;
      out[o++] = b;
    }
  }
  return o;
}

int amJvsUnescape(const uint8_t* in, int len, uint8_t* out, int cap) {
  if (!in || !out || len < 1 || cap < 1) return -1;
  int o = 0;
  out[o++] = in[0];
  for (int i = 1; i < len; ++i) {
    uint8_t b = in[i];
    if (b == AM_JVS_MARK) {
      // A mark as the last byte has lost its partner, so the packet is cut short and cannot be
      // restored.
      if (i + 1 >= len) return -1;
      // The pre-increment consumes the second byte of the pair here, so the loop does not look at
      // it again: D0 CF yields a single 0xD0.
      b = static_cast<uint8_t>(in[++i] + 1);
    }
    if (o >= cap) return -1;
    out[o++] = b;
  }
  return o;
}

// --- 2. building a request --------------------------------------------------------------------

int amJvspClearPacket(AM_JVS_REQ* req, uint8_t node) {
  if (!req) return AM_JVS_STATUS_ERR_PARAM;
  // The zeros carry meaning: PacketLen 0 makes the next amJvspAddCommand write a fresh header from
  // Node, and CommandIndex[0] = 0 is the empty command list. A request must pass through here
  // before its first command and before being reused.
  std::memset(req, 0, sizeof(*req));
  req->Node = node;
  return AM_JVS_STATUS_OK;
}

// Derives the report length from the command's own parameter bytes, status byte included, so the
// answer can later be split without any lengths in it.
int amJvspMakeReportLen(const uint8_t* cmd, int len, uint8_t* out) {
  if (!cmd || !out || len < 1) return AM_JVS_STATUS_ERR_PARAM;
  const uint8_t code = cmd[0];
  // Gives -1 for a parameter the command does not contain, to keep a missing count apart from a
  // count of 0.
  auto param = [&](int k) -> int { return k < len ? cmd[k] : -1; };
  int r = 0;
  switch (code) {
    case 0x10: case 0x14: case 0x15: r = AM_JVS_REPORT_VARIABLE; break;
    case 0x11: case 0x12: case 0x13: case 0x24: r = 2; break;
    case 0x20:
      if (param(1) < 0 || param(2) < 0) return AM_JVS_STATUS_ERR_PARAM;
      // Status byte, one byte common to all players, then the bytes of each player: 2 players of 2
      // bytes give 6. amJvspAckSwInput relies on this layout.
      r = param(1) * param(2) + 2;
      break;
    case 0x21: case 0x22: case 0x23:
      if (param(1) < 0) return AM_JVS_STATUS_ERR_PARAM;
      // Status byte and two bytes per slot or channel: 8 channels give 17.
      r = 2 * param(1) + 1;
      break;
    case 0x25: case 0x2E: r = 5; break;
    case 0x26:
      if (param(1) < 0) return AM_JVS_STATUS_ERR_PARAM;
      r = param(1) + 2;
      break;
    default:
      // Everything not listed gets 0, both the commands without a report and the maker-defined
      // ones, whose length comes from the registered parser when the answer is indexed.
      r = ((code >= 0x30 && code <= 0x38) || code == 0xF1) ? 1 : 0;
      break;
  }
  *out = Clamp8(r);
  return AM_JVS_STATUS_OK;
}

// Appends one command and renews length byte and checksum. All work happens on a copy, and req is
// written only after the last check, so a refused command leaves the request as it was and still
// sendable.
int amJvspAddCommand(AM_JVS_REQ* req, const uint8_t* cmd, uint8_t len) {
  if (!req || !cmd || len == 0) return AM_JVS_STATUS_ERR_PARAM;
  uint8_t reportLen = 0;
  if (amJvspMakeReportLen(cmd, len, &reportLen) != AM_JVS_STATUS_OK) return AM_JVS_STATUS_ERR_PARAM;

  uint8_t work[256 + 256];
  int oldLen = req->PacketLen;
  // An empty request starts as sync, node, length and checksum. The last two are placeholders that
  // are overwritten below; they are there so that the first command can be appended just like
  // later ones.
  if (oldLen == 0) {
    work[0] = AM_JVS_SYNC;
    work[1] = req->Node;
    work[2] = 1;
    work[3] = 0;
    oldLen = 4;
  } else {
    std::memcpy(work, req->Packet, oldLen);
  }
  const int newLen = oldLen + len;
  if (newLen > 255) return AM_JVS_STATUS_ERR_OVERFLOW;
  // The new command starts on top of the old checksum, which always sits at oldLen - 1.
  std::memcpy(work + oldLen - 1, cmd, len);
  // The length byte counts what follows it, checksum included. Adding {0x10} to an empty request
  // for node 1 gives newLen 5 and the packet E0 01 02 10 13.
  work[2] = static_cast<uint8_t>(newLen - 3);
  uint8_t sum = 0;
  // The sum runs from the node byte to the last command byte; sync and the checksum itself stay
  // out. In the example 01 + 02 + 10 = 13 (hex).
  for (int i = 1; i <= newLen - 2; ++i) sum = static_cast<uint8_t>(sum + work[i]);
  work[newLen - 1] = sum;
  // Counted after the checksum is in place, because the checksum may need escaping too. Each
  // escape adds one byte on the wire, so a packet that fits unescaped can still be refused.
  int escapes = 0;
  for (int i = 1; i < newLen; ++i)
    if (work[i] == AM_JVS_SYNC || work[i] == AM_JVS_MARK) ++escapes;
  if (escapes + newLen > 255) return AM_JVS_STATUS_ERR_OVERFLOW;

  // The first zero entry is the free slot. A command never starts below offset 3, so 0 cannot be a
  // real index.
  int slot = 0;
  while (slot < 256 && req->CommandIndex[slot] != 0) ++slot;
  if (slot >= 256) return AM_JVS_STATUS_ERR_OVERFLOW;
  std::memcpy(req->Packet, work, newLen);
  req->PacketLen = static_cast<uint8_t>(newLen);
  // Offset of the command's code byte: 3 for the first command, then the place of each former
  // checksum.
  req->CommandIndex[slot] = static_cast<uint8_t>(oldLen - 1);
  // Shares the slot number with CommandIndex; amJvspMakeReportIndex uses the same number for the
  // answer's ReportIndex.
  req->ReportLen[slot] = reportLen;
  return AM_JVS_STATUS_OK;
}

// --- 3. indexing an answer --------------------------------------------------------------------

int amJvspCheckCommand(const AM_JVS_REQ* req, uint8_t code) {
  if (!req) return AM_JVS_STATUS_ERR_PARAM;
  // Returns the slot, not the packet offset. When a code was added more than once, the first one
  // is found.
  for (int i = 0; i < 256 && req->CommandIndex[i] != 0; ++i)
    if (req->Packet[req->CommandIndex[i]] == code) return i;
  return AM_JVS_STATUS_ERR_NO_COMMAND;
}

int amJvspCheckAcknowledge(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t code,
                           uint32_t* slot, uint32_t* reportIndex) {
  if (!req || !ack) return AM_JVS_STATUS_ERR_PARAM;
  const int s = amJvspCheckCommand(req, code);
  if (s < 0) return s;
  // Request and answer are matched by slot number only, so ack must have been indexed with this
  // same req. Offsets below 4 lie in the answer's header and cannot be a report.
  const int ri = ack->ReportIndex[s];
  // An answer that was never indexed, or whose report for this command is missing.
  if (ri < 4 || ri >= ReportEnd(ack)) return AM_JVS_STATUS_ERR_ACK;
  // Both outputs are set before the status is judged, so a caller that gets
  // AM_JVS_STATUS_ERR_REPORT still has the position of the report.
  if (slot) *slot = static_cast<uint32_t>(s);
  if (reportIndex) *reportIndex = static_cast<uint32_t>(ri);
  return ack->Packet[ri] == 1 ? AM_JVS_STATUS_OK : AM_JVS_STATUS_ERR_REPORT;
}

// Walks the commands in request order and adds up report lengths, since reports follow each other
// without naming their command. One wrong length would shift every report after it. Must run
// before any answer function; entries written before an error stay in ack.
int amJvspMakeReportIndex(const AM_JVS_REQ* req, AM_JVS_ACK* ack) {
  if (!req || !ack) return AM_JVS_STATUS_ERR_PARAM;
  const int end = ReportEnd(ack);
  int off = 4;
  for (int i = 0; i < 256 && req->CommandIndex[i] != 0; ++i) {
    if (off > 255) return AM_JVS_STATUS_ERR_ACK;
    ack->ReportIndex[i] = static_cast<uint8_t>(off);
    const uint8_t code = req->Packet[req->CommandIndex[i]];
    int adv = 0;
    if (HasNoReport(code)) {
      adv = 0;
    } else if (IsFixedReport(code)) {
      if (off >= end) return AM_JVS_STATUS_ERR_ACK;
      // A refused command answers with its status byte alone. For command 0x11 at offset 4, status
      // 1 puts the next report at 6, any other status puts it at 5.
      adv = ack->Packet[off] == 1 ? req->ReportLen[i] : 1;
    } else if (IsVariableReport(code)) {
      if (off >= end) return AM_JVS_STATUS_ERR_ACK;
      if (ack->Packet[off] != 1) {
        adv = 1;
      } else if (off + 1 >= end) {
        adv = 1;  // the answer ends with this report's status: it carries no data
      } else if (ack->Packet[off + 1] == 0) {
        // Status byte followed at once by the terminator: an empty text or list.
        adv = 2;
      } else {
        // Function records are four bytes and their parameters may be 0, so only the code byte of
        // each record is tested. For 01 | 01 02 0D 00 | 00 from offset 4, p goes from 5 to 9 and
        // adv is 6. Stepping by 1 would stop at the parameter in byte 8.
        const int step = code == 0x14 ? 4 : 1;
        int p = off + 1;
        while (p < end && ack->Packet[p] != 0) p += step;
        if (p >= end) return AM_JVS_STATUS_ERR_ACK;  // no terminator inside the answer
        adv = p + 1 - off;
      }
    } else {
      // Every code outside the three groups above needs the registered parser, as nothing else
      // tells where its report ends.
      AM_JVSP_MAKER_UNIQUE_CALLBACK cb = amJvsContext.m_pfJvspMakerUniqueCallback;
      if (!cb) return AM_JVS_STATUS_ERR_MAKER_UNIQUE;
      const int c = req->CommandIndex[i];
      // The count of answer bytes handed over includes the checksum, so a parser must not take the
      // last one for report data.
      const int r = cb(&req->Packet[c], ack->PacketLen - c, &ack->Packet[off], ack->PacketLen - off);
      // A negative result is treated like a refused command, one status byte, and the walk goes
      // on.
      adv = r < 0 ? 1 : r;
    }
    off += adv;
    // off equal to end is fine: the last report then stops right before the checksum.
    if (off > end) return AM_JVS_STATUS_ERR_ACK;
  }
  return AM_JVS_STATUS_OK;
}

// --- 4. request functions ---------------------------------------------------------------------

// Reset and address set go to every node: the request's destination becomes the broadcast one.
static void SetBroadcast(AM_JVS_REQ* req) {
  // Node is enough for a request still without a header, because amJvspAddCommand copies it in.
  // Once a header exists, the node byte in the packet has to be changed as well.
  req->Node = AM_JVS_NODE_BROADCAST;
  if (req->PacketLen < 4) return;
  req->Packet[1] = AM_JVS_NODE_BROADCAST;
  // The node byte is part of the sum. Adding a command sums again, but if that is refused the
  // packet must still carry a matching checksum. The destination stays broadcast for all commands
  // already in the request.
  uint8_t sum = 0;
  for (int i = 1; i <= req->PacketLen - 2; ++i) sum = static_cast<uint8_t>(sum + req->Packet[i]);
  req->Packet[req->PacketLen - 1] = sum;
}

int amJvspReqReset(AM_JVS_REQ* req) {
  if (!req) return AM_JVS_STATUS_ERR_PARAM;
  SetBroadcast(req);
  // This command has no report, so indexing an answer advances by nothing for it.
  return Add(req, {0xF0, 0xD9});
}

int amJvspReqAddressSet(AM_JVS_REQ* req, uint8_t addr) {
  if (!req) return AM_JVS_STATUS_ERR_PARAM;
  SetBroadcast(req);
  return Add(req, {0xF1, addr});
}

int amJvspReqIoId(AM_JVS_REQ* req) { return Add(req, {0x10}); }
int amJvspReqCommandRevision(AM_JVS_REQ* req) { return Add(req, {0x11}); }
int amJvspReqJvRevision(AM_JVS_REQ* req) { return Add(req, {0x12}); }
int amJvspReqTransVersion(AM_JVS_REQ* req) { return Add(req, {0x13}); }
int amJvspReqNodeFunctionInfo(AM_JVS_REQ* req) { return Add(req, {0x14}); }

// The n bytes are sent as they stand with nothing appended, so a terminator has to be among them.
// The code byte counts towards the 255 limit, which rules out n = 255.
int amJvspReqMainId(AM_JVS_REQ* req, const uint8_t* id, uint8_t n) {
  const uint8_t head[1] = {0x15};
  return AddWithData(req, head, 1, id, n);
}

// Both parameters are read back from the request when the answer is parsed, so the same req must
// be kept until then.
int amJvspReqSwInput(AM_JVS_REQ* req, uint8_t players, uint8_t bytes) {
  return Add(req, {0x20, players, bytes});
}
int amJvspReqCoinInput(AM_JVS_REQ* req, uint8_t slots) { return Add(req, {0x21, slots}); }
int amJvspReqAnalogInput(AM_JVS_REQ* req, uint8_t channels) { return Add(req, {0x22, channels}); }
int amJvspReqRotaryInput(AM_JVS_REQ* req, uint8_t channels) { return Add(req, {0x23, channels}); }
int amJvspReqKeyCodeInput(AM_JVS_REQ* req) { return Add(req, {0x24}); }
// The parameter selects one channel, it is not a count: the report is five bytes whatever its
// value.
int amJvspReqDispPosInput(AM_JVS_REQ* req, uint8_t channel) { return Add(req, {0x25, channel}); }
int amJvspReqGeneralSwInput(AM_JVS_REQ* req, uint8_t n) { return Add(req, {0x26, n}); }
int amJvspReqPayoutBalance(AM_JVS_REQ* req, uint8_t slot) { return Add(req, {0x2E, slot}); }

// The amount goes out high byte first: 300 = 0x012C is sent as 01 2C.
static int AddAmount(AM_JVS_REQ* req, uint8_t code, uint8_t slot, uint16_t amount) {
  return Add(req, {code, slot, static_cast<uint8_t>(amount >> 8), static_cast<uint8_t>(amount & 0xFF)});
}
int amJvspReqCoinDecrement(AM_JVS_REQ* req, uint8_t slot, uint16_t amount) {
  return AddAmount(req, 0x30, slot, amount);
}
int amJvspReqPayoutIncrement(AM_JVS_REQ* req, uint8_t slot, uint16_t amount) {
  return AddAmount(req, 0x31, slot, amount);
}
int amJvspReqCoinIncrement(AM_JVS_REQ* req, uint8_t slot, uint16_t amount) {
  return AddAmount(req, 0x35, slot, amount);
}
int amJvspReqPayoutDecrement(AM_JVS_REQ* req, uint8_t slot, uint16_t amount) {
  return AddAmount(req, 0x36, slot, amount);
}

int amJvspReqGeneralOutput1(AM_JVS_REQ* req, uint8_t n, const uint8_t* bytes) {
  const uint8_t head[2] = {0x32, n};
  return AddWithData(req, head, 2, bytes, n);
}
int amJvspReqAnalogOutput(AM_JVS_REQ* req, uint8_t channels, const uint8_t* data) {
  const uint8_t head[2] = {0x33, channels};
  // Two data bytes per channel: 3 channels read 6 bytes from data and make a command of 8.
  return AddWithData(req, head, 2, data, 2 * channels);
}
int amJvspReqCharacterOutput(AM_JVS_REQ* req, uint8_t n, const uint8_t* data) {
  const uint8_t head[2] = {0x34, n};
  return AddWithData(req, head, 2, data, n);
}
int amJvspReqGeneralOutput2(AM_JVS_REQ* req, uint8_t a, uint8_t b) { return Add(req, {0x37, a, b}); }
int amJvspReqGeneralOutput3(AM_JVS_REQ* req, uint8_t a, uint8_t b) { return Add(req, {0x38, a, b}); }

// The first byte is the command code. A code known to amJvspMakeReportLen is handled as that
// standard command; for others a parser must be registered before the answer is indexed.
int amJvspReqMakerUnique(AM_JVS_REQ* req, const uint8_t* bytes, uint8_t n) {
  if (!req || !bytes || n < 1) return AM_JVS_STATUS_ERR_PARAM;
  return amJvspAddCommand(req, bytes, n);
}

// --- 5. answer functions ----------------------------------------------------------------------

int amJvspAckAddressSet(const AM_JVS_REQ* req, const AM_JVS_ACK* ack) { return StatusOnly(req, ack, 0xF1); }

// Copies the text with its closing 0. No size is passed: out must have room for up to 249
// characters, the most an answer can hold between the first status byte and the checksum.
int amJvspAckIoId(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, char* out) {
  if (!out) return AM_JVS_STATUS_ERR_PARAM;
  uint32_t ri = 0;
  int r = Report(req, ack, 0x10, 1, nullptr, &ri);
  if (r != AM_JVS_STATUS_OK) return r;
  const int end = ReportEnd(ack);
  int n = 0;
  for (int p = static_cast<int>(ri) + 1;; ++p) {
    // Also met when the answer ended right after the status byte, which indexing accepts. out then
    // has no terminator and must not be used as a string.
    if (p >= end || p > 255) return AM_JVS_STATUS_ERR_SYS;  // the text runs past the answer
    out[n++] = static_cast<char>(ack->Packet[p]);
    if (ack->Packet[p] == 0) return AM_JVS_STATUS_OK;
  }
}

int amJvspAckCommandRevision(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t* out) {
  return OneByte(req, ack, 0x11, out);
}
int amJvspAckJvRevision(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t* out) {
  return OneByte(req, ack, 0x12, out);
}
int amJvspAckTransVersion(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t* out) {
  return OneByte(req, ack, 0x13, out);
}
int amJvspAckKeyCodeInput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t* out) {
  return OneByte(req, ack, 0x24, out);
}

int amJvspAckNodeFunctionInfo(const AM_JVS_REQ* req, const AM_JVS_ACK* ack,
                              AM_JVS_NODE_FUNCTION_INFO* out) {
  if (!out) return AM_JVS_STATUS_ERR_PARAM;
  // Cleared before the answer is looked at, so functions that are not reported read as
  // unavailable. An error further down the list leaves the entries parsed so far in place.
  std::memset(out, 0, sizeof(*out));
  uint32_t ri = 0;
  int r = Report(req, ack, 0x14, 1, nullptr, &ri);
  if (r != AM_JVS_STATUS_OK) return r;
  const int end = ReportEnd(ack);
  for (int p = static_cast<int>(ri) + 1; p < 256; p += 4) {
    if (p >= end) return AM_JVS_STATUS_ERR_ACK;  // the list ran out without its 0 code
    const uint8_t code = ack->Packet[p];
    if (code == 0) return AM_JVS_STATUS_OK;
    // All four bytes of a record must lie before the checksum, even if its function uses none of
    // the parameters.
    if (p + 3 >= end) return AM_JVS_STATUS_ERR_ACK;
    const uint8_t a = ack->Packet[p + 1], b = ack->Packet[p + 2], c = ack->Packet[p + 3];
    // The record 01 02 0D 00 sets Player 2 and Button 13. A code listed twice keeps the later
    // record, and an unknown code ends the parse with an error.
    switch (code) {
      case 0x01: out->sw_in = {1, a, b}; break;
      case 0x02: out->coin_in = {1, a}; break;
      case 0x03: out->analog_in = {1, a, b}; break;
      case 0x04: out->rotary_in = {1, a}; break;
      case 0x05: out->keycode_in = {1}; break;
      case 0x06: out->disp_pos_in = {1, a, b, c}; break;
      case 0x07: out->general_sw_in = {1, a, b}; break;
      case 0x10: out->card_sys = {1, a}; break;
      case 0x11: out->medal_hop = {1, a}; break;
      case 0x12: out->general_driver = {1, a}; break;
      case 0x13: out->analog_out = {1, a}; break;
      case 0x14: out->character_out = {1, a, b, c}; break;
      case 0x15: out->backup = {1}; break;
      default: return AM_JVS_STATUS_ERR_SYS;
    }
  }
  return AM_JVS_STATUS_OK;
}

int amJvspAckMainId(const AM_JVS_REQ* req, const AM_JVS_ACK* ack) { return StatusOnly(req, ack, 0x15); }

int amJvspAckSwInput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t player, uint32_t size,
                     uint8_t* out) {
  if (!out) return AM_JVS_STATUS_ERR_PARAM;
  // Cleared up front, so after an error, or past the bytes the board sends, the caller reads zeros
  // and not old switch states.
  std::memset(out, 0, size);
  uint32_t slot = 0, ri = 0;
  int r = Report(req, ack, 0x20, 1, &slot, &ri);
  if (r != AM_JVS_STATUS_OK) return r;
  // The layout comes from the request, because the report does not repeat the counts.
  const int players = CommandByte(req, slot, 1), bytes = CommandByte(req, slot, 2);
  int at = 0, n = 0;
  // Player 0xFF selects the byte common to all players, which stands between the status byte and
  // the first player's data.
  if (player == 0xFF) {
    at = static_cast<int>(ri) + 1;
    n = size < 1 ? static_cast<int>(size) : 1;
  } else if (player < players) {
    // With ri = 4 and 2 bytes per player, player 1 starts at 4 + 2 + 2 = 8.
    at = static_cast<int>(ri) + 2 + player * bytes;
    n = static_cast<int>(size) < bytes ? static_cast<int>(size) : bytes;
  } else {
    return AM_JVS_STATUS_ERR_PARAM;
  }
  if (at + n > ReportEnd(ack)) return AM_JVS_STATUS_ERR_ACK;
  std::memcpy(out, ack->Packet + at, n);
  return AM_JVS_STATUS_OK;
}

// Two bytes of channel `index` (0-based) of a counted input report, as they stand.
static int TwoBytes(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t code, int index,
                    int outOfRange, uint16_t* out) {
  if (!out) return AM_JVS_STATUS_ERR_PARAM;
  uint32_t slot = 0, ri = 0;
  int r = Report(req, ack, code, 1, &slot, &ri);
  if (r != AM_JVS_STATUS_OK) return r;
  // The count asked for in the request is the limit. The code returned for an index beyond it is
  // chosen by the caller, since rotary input differs from the others.
  if (index < 0 || index >= CommandByte(req, slot, 1)) return outOfRange;
  // Skips the status byte and two bytes per earlier channel: with ri = 4, index 2 is at 9.
  const int at = static_cast<int>(ri) + 1 + 2 * index;
  if (at + 2 > ReportEnd(ack)) return AM_JVS_STATUS_ERR_ACK;
  // No byte order conversion takes place, so the number seen in *out depends on the host.
  std::memcpy(out, ack->Packet + at, 2);
  return AM_JVS_STATUS_OK;
}

int amJvspAckCoinInput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t slot, uint16_t* out) {
  // Coin slots count from 1. Slot 0 becomes index -1 and is refused as out of range, which needs
  // the signed index.
  return TwoBytes(req, ack, 0x21, static_cast<int>(slot) - 1, AM_JVS_STATUS_ERR_PARAM, out);
}
int amJvspAckAnalogInput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t channel,
                         uint16_t* out) {
  // Channels count from 0 here, unlike coin slots.
  return TwoBytes(req, ack, 0x22, channel, AM_JVS_STATUS_ERR_PARAM, out);
}
int amJvspAckRotaryInput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t channel,
                         uint16_t* out) {
  return TwoBytes(req, ack, 0x23, channel, AM_JVS_STATUS_ERR_SYS, out);
}

int amJvspAckDispPosInput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint32_t* out) {
  if (!out) return AM_JVS_STATUS_ERR_PARAM;
  uint32_t ri = 0;
  int r = Report(req, ack, 0x25, 5, nullptr, &ri);
  if (r != AM_JVS_STATUS_OK) return r;
  // The four bytes after the status are copied in bus order, without splitting or swapping them.
  std::memcpy(out, ack->Packet + ri + 1, 4);
  return AM_JVS_STATUS_OK;
}

int amJvspAckGeneralSwInput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint32_t size,
                            uint8_t* out) {
  if (!out) return AM_JVS_STATUS_ERR_PARAM;
  std::memset(out, 0, size);
  uint32_t slot = 0, ri = 0;
  int r = Report(req, ack, 0x26, 1, &slot, &ri);
  if (r != AM_JVS_STATUS_OK) return r;
  const uint32_t n = CommandByte(req, slot, 1);
  // Takes the smaller of the count requested and the caller's buffer; a larger buffer keeps its
  // zeros at the end.
  const int take = static_cast<int>(n < size ? n : size);
  const int at = static_cast<int>(ri) + 2;
  if (at + take > ReportEnd(ack)) return AM_JVS_STATUS_ERR_ACK;
  std::memcpy(out, ack->Packet + at, take);
  return AM_JVS_STATUS_OK;
}

int amJvspAckPayoutBalance(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, uint8_t* a,
                           AM_JVS_PAYOUT_BALANCE* b) {
  if (!a || !b) return AM_JVS_STATUS_ERR_PARAM;
  uint32_t ri = 0;
  // Five bytes: status, the byte for a, two count bytes, and a further status byte that is passed
  // on unjudged in b.
  int r = Report(req, ack, 0x2E, 5, nullptr, &ri);
  if (r != AM_JVS_STATUS_OK) return r;
  *a = ack->Packet[ri + 1];
  std::memcpy(&b->Remain, ack->Packet + ri + 2, 2);
  b->Status = ack->Packet[ri + 4];
  return AM_JVS_STATUS_OK;
}

int amJvspAckCoinDecrement(const AM_JVS_REQ* req, const AM_JVS_ACK* ack) { return StatusOnly(req, ack, 0x30); }
int amJvspAckPayoutIncrement(const AM_JVS_REQ* req, const AM_JVS_ACK* ack) { return StatusOnly(req, ack, 0x31); }
int amJvspAckGeneralOutput1(const AM_JVS_REQ* req, const AM_JVS_ACK* ack) { return StatusOnly(req, ack, 0x32); }
int amJvspAckAnalogOutput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack) { return StatusOnly(req, ack, 0x33); }
int amJvspAckCharacterOutput(const AM_JVS_REQ* req, const AM_JVS_ACK* ack) { return StatusOnly(req, ack, 0x34); }
int amJvspAckCoinIncrement(const AM_JVS_REQ* req, const AM_JVS_ACK* ack) { return StatusOnly(req, ack, 0x35); }
int amJvspAckPayoutDecrement(const AM_JVS_REQ* req, const AM_JVS_ACK* ack) { return StatusOnly(req, ack, 0x36); }
int amJvspAckGeneralOutput2(const AM_JVS_REQ* req, const AM_JVS_ACK* ack) { return StatusOnly(req, ack, 0x37); }
int amJvspAckGeneralOutput3(const AM_JVS_REQ* req, const AM_JVS_ACK* ack) { return StatusOnly(req, ack, 0x38); }

// --- 6. groups --------------------------------------------------------------------------------

int amJvspReqNodeInfo(AM_JVS_REQ* req) {
  int r = amJvspReqCommandRevision(req);
  if (r == AM_JVS_STATUS_OK) r = amJvspReqJvRevision(req);
  if (r == AM_JVS_STATUS_OK) r = amJvspReqTransVersion(req);
  if (r == AM_JVS_STATUS_OK) r = amJvspReqNodeFunctionInfo(req);
  return r;
}

// Each value is found by its command code, so other commands may share the request. IoId is left
// untouched; amJvspAckIoId fills it. On an error the fields already read keep their new values.
int amJvspAckNodeInfo(const AM_JVS_REQ* req, const AM_JVS_ACK* ack, AM_JVS_NODE_INFO* out) {
  if (!out) return AM_JVS_STATUS_ERR_PARAM;
  int r = amJvspAckCommandRevision(req, ack, &out->CommandRevision);
  if (r == AM_JVS_STATUS_OK) r = amJvspAckJvRevision(req, ack, &out->JvRevision);
  if (r == AM_JVS_STATUS_OK) r = amJvspAckTransVersion(req, ack, &out->TransVersion);
  if (r == AM_JVS_STATUS_OK) r = amJvspAckNodeFunctionInfo(req, ack, &out->NodeFunctionInfo);
  return r;
}

int amJvspReqNodeInput(AM_JVS_REQ* req, const AM_JVS_NODE_FUNCTION_INFO* info) {
  if (!req || !info) return AM_JVS_STATUS_ERR_PARAM;
  int r = AM_JVS_STATUS_OK;
  // A function reported with a count of 0 is left out. Buttons are rounded up to whole bytes: 13
  // buttons give (13 + 7) / 8 = 2.
  if (info->sw_in.bAvailable && info->sw_in.Player)
    r = amJvspReqSwInput(req, info->sw_in.Player, static_cast<uint8_t>((info->sw_in.Button + 7) / 8));
  if (r == AM_JVS_STATUS_OK && info->coin_in.bAvailable && info->coin_in.Slot)
    r = amJvspReqCoinInput(req, info->coin_in.Slot);
  if (r == AM_JVS_STATUS_OK && info->analog_in.bAvailable && info->analog_in.Channel)
    r = amJvspReqAnalogInput(req, info->analog_in.Channel);
  if (r == AM_JVS_STATUS_OK && info->rotary_in.bAvailable && info->rotary_in.Channel)
    r = amJvspReqRotaryInput(req, info->rotary_in.Channel);
  // Key codes have no count to check. If none of these inputs is available the result is still OK
  // and the request is unchanged, so PacketLen may still be 0.
  if (r == AM_JVS_STATUS_OK && info->keycode_in.bAvailable) r = amJvspReqKeyCodeInput(req);
  return r;
}
