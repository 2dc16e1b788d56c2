// Simulated JVS I/O board.
//  1. set-up, reset, coins and faults
//  2. answering a request: one table of the commands, their parameter sizes and answers
#include "platform/board/jvs_ioboard.h"

#include <cstdio>
#include <cstring>

namespace {

// Report status bytes of the board's answers.
constexpr uint8_t kReportNormal = 1;
// Stands for three cases: a count or index the board cannot serve, parameters that run past the
// packet, and the injected report fault.
constexpr uint8_t kReportParamCount = 2;
// Overall status bytes.
constexpr uint8_t kStatusNormal = 1;
constexpr uint8_t kStatusUnknownCommand = 2;
constexpr uint8_t kStatusAckOverflow = 4;

// Rounds up to whole bytes: the default 6 outputs give (6 + 7) / 8 = 1. The cap keeps a larger
// `outputs` value within the `output` array.
int OutputBytes(const SIM_JVS_BOARD* b) {
  int n = (b->outputs + 7) / 8;
  return n > kSimJvsOutputBytes ? kSimJvsOutputBytes : n;
}

// Compares with the last logged entry only, so outputs going A, B, A make three entries. The first
// write is logged even when all its bytes are 0.
void LogOutput(SIM_JVS_BOARD* b) {
  if (b->outputLogCount > 0 &&
      std::memcmp(b->outputLog[b->outputLogCount - 1].bytes, b->output, kSimJvsOutputBytes) == 0)
    return;
  if (b->outputLogCount >= kSimJvsLogMax) {
    if (!b->outputLogOverflow)
      std::printf("simulated JVS board \"%s\": output log full, later changes not logged\n", b->id);
    b->outputLogOverflow = 1;
    return;
  }
  SIM_JVS_OUTPUT_LOG& e = b->outputLog[b->outputLogCount++];
  e.seq = b->outputWrites;
  std::memcpy(e.bytes, b->output, kSimJvsOutputBytes);
}

// Must run before the counter changes. `amount` is what the request asked for, which may be more
// than the counter held.
void LogCoin(SIM_JVS_BOARD* b, uint8_t slot, uint16_t amount, uint16_t before) {
  if (b->coinLogCount >= kSimJvsLogMax) {
    if (!b->coinLogOverflow)
      std::printf("simulated JVS board \"%s\": coin log full, later decrements not logged\n", b->id);
    b->coinLogOverflow = 1;
    return;
  }
  b->coinLog[b->coinLogCount++] = SIM_JVS_COIN_LOG{slot, amount, before};
}

// Builds the answer's data; every append is checked against the room left.
struct Answer {
  uint8_t* out;
  int cap;
  int len;
  bool overflow;
  bool Put(const uint8_t* p, int n) {
    // A failed append blocks all later ones, even those that would fit, so the data never has a
    // gap in the middle.
    if (overflow || len + n > cap) {
      overflow = true;
      return false;
    }
    std::memcpy(out + len, p, n);
    len += n;
    return true;
  }
  bool Put1(uint8_t v) { return Put(&v, 1); }
};

}  // namespace

// --- 1. set-up, reset, coins and faults -----------------------------------------------------

void simJvsBoardInit(SIM_JVS_BOARD* board, const char* id) {
  // Also clears the feed, the logs and the fault, so a feeder has to be attached after this call.
  std::memset(board, 0, sizeof(*board));
  std::snprintf(board->id, sizeof(board->id), "%s", id ? id : "");
  board->commandRevision = 0x13;
  board->jvRevision = 0x30;
  board->transVersion = 0x10;
  board->players = 2;
  board->buttons = 13;
  board->coinSlots = 2;
  board->analogChannels = 8;
  board->analogBits = 10;
  board->outputs = 6;
  // The high byte 0x80 is 128, the raw value simJvsInputRawAnalog gives for a centred wheel.
  for (int i = 0; i < kSimJvsAnalogMax; ++i) board->analog[i] = 0x8000;
}

void simJvsBoardReset(SIM_JVS_BOARD* board) {
  board->address = 0;
  // Cleared directly, so a reset neither counts as an output write nor makes a log entry.
  std::memset(board->output, 0, sizeof(board->output));
}

void simJvsBoardInsertCoin(SIM_JVS_BOARD* board, int slot, int count) {
  if (slot < 1 || slot > kSimJvsCoinSlotsMax || count <= 0) return;
  // Added as an int so that the sum cannot wrap at 16 bits before the limit: 0x3FFE + 5 = 0x4003
  // is stored as 0x3FFF.
  int v = board->coin[slot - 1] + count;
  board->coin[slot - 1] = static_cast<uint16_t>(v > 0x3FFF ? 0x3FFF : v);
}

int simJvsBoardTakeFault(SIM_JVS_BOARD* board) {
  if (board->fault == SIM_JVS_FAULT_NONE || board->faultCount == 0) return SIM_JVS_FAULT_NONE;
  int f = board->fault;
  // A negative count is never decremented, so that fault stays. With a count of 2, two calls
  // return the fault and the second one clears it.
  if (board->faultCount > 0 && --board->faultCount == 0) board->fault = SIM_JVS_FAULT_NONE;
  return f;
}

// --- 2. answering -----------------------------------------------------------------------------

namespace {

// One command of a request, its parameter bytes and the answer being built.
struct Command {
  SIM_JVS_BOARD* b;
  uint8_t code;
  const uint8_t* p;  // the parameter bytes
  int params;
  Answer* a;
  bool* fed;
  // The input feed runs once an answer, before the first command that reports inputs.
  void Feed() {
    // `fed` is shared by all commands of one answer. Switches, coins and analog values asked for
    // in one packet thus come from the same script frame, and the script moves on by one frame
    // only.
    if (!*fed && b->feed) b->feed(b, b->feedCtx);
    *fed = true;
  }
  void Bad() { a->Put1(kReportParamCount); }
  void Ok() { a->Put1(kReportNormal); }
  void OkByte(uint8_t v) {
    uint8_t r[2] = {kReportNormal, v};
    a->Put(r, 2);
  }
};

void AnsId(Command& c) {
  c.Ok();
  // The + 1 sends the text's closing NUL too.
  c.a->Put(reinterpret_cast<const uint8_t*>(c.b->id), static_cast<int>(std::strlen(c.b->id)) + 1);
}
void AnsCommandRevision(Command& c) { c.OkByte(c.b->commandRevision); }
void AnsJvRevision(Command& c) { c.OkByte(c.b->jvRevision); }
void AnsTransVersion(Command& c) { c.OkByte(c.b->transVersion); }

void AnsFeatures(Command& c) {
  const SIM_JVS_BOARD* b = c.b;
  c.Ok();
  // Each function takes four bytes, its code and three parameters, and is left out when its count
  // is 0; a single 0 ends the list. The default board sends 1 + 4 * 4 + 1 = 18 bytes.
  if (b->players) { uint8_t r[4] = {0x01, b->players, b->buttons, 0}; c.a->Put(r, 4); }
  if (b->coinSlots) { uint8_t r[4] = {0x02, b->coinSlots, 0, 0}; c.a->Put(r, 4); }
  if (b->analogChannels) { uint8_t r[4] = {0x03, b->analogChannels, b->analogBits, 0}; c.a->Put(r, 4); }
  if (b->outputs) { uint8_t r[4] = {0x12, b->outputs, 0, 0}; c.a->Put(r, 4); }
  c.a->Put1(0);
}

void AnsMainId(Command& c) {
  std::snprintf(c.b->mainId, sizeof(c.b->mainId), "%.*s", c.params, reinterpret_cast<const char*>(c.p));
  c.Ok();
}

void AnsSwitches(Command& c) {
  const int players = c.p[0], bytes = c.p[1];
  // `players` can be changed by tests, so the size of `sw` is checked as well. Refusing before
  // Feed means a bad request does not use up a script frame.
  if (players > c.b->players || players > kSimJvsPlayersMax) return c.Bad();
  c.Feed();
  c.Ok();
  c.a->Put1(c.b->system);
  // Bytes asked for beyond the two kept per player are sent as 0, so the answer has the length the
  // request implies.
  for (int pl = 0; pl < players; ++pl)
    for (int k = 0; k < bytes; ++k) c.a->Put1(k < kSimJvsPlayerBytes ? c.b->sw[pl][k] : 0);
}

void AnsCoins(Command& c) {
  const SIM_JVS_BOARD* b = c.b;
  const int slots = c.p[0];
  if (slots > b->coinSlots || slots > kSimJvsCoinSlotsMax) return c.Bad();
  c.Feed();
  c.Ok();
  for (int s = 0; s < slots; ++s) {
    // The condition goes into the top two bits, above bits 13 to 8 of the counter: condition 1
    // with counter 0x0123 gives 0x41, 0x23.
    uint8_t r[2] = {static_cast<uint8_t>(((b->coinCondition[s] & 3) << 6) | ((b->coin[s] >> 8) & 0x3F)),
                    static_cast<uint8_t>(b->coin[s] & 0xFF)};
    c.a->Put(r, 2);
  }
}

void AnsAnalog(Command& c) {
  const SIM_JVS_BOARD* b = c.b;
  const int ch = c.p[0];
  if (ch > b->analogChannels || ch > kSimJvsAnalogMax) return c.Bad();
  c.Feed();
  c.Ok();
  const int bits = b->analogBits > 16 ? 16 : b->analogBits;
  // The cast keeps the low 16 bits of the shifted value: 10 bits give 0x003FFFC0, so the mask is
  // 0xFFC0. Limiting `bits` to 16 keeps the shift below the width of the type.
  const uint16_t mask = static_cast<uint16_t>(0xFFFF0000u >> bits);
  for (int i = 0; i < ch; ++i) {
    uint16_t v = b->analog[i] & mask;
    uint8_t r[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xFF)};
    c.a->Put(r, 2);
  }
}

// 0x30 takes coins off a slot's counter, 0x35 adds them.
void AnsCoinChange(Command& c) {
  const int slot = c.p[0];
  const uint16_t amount = static_cast<uint16_t>((c.p[1] << 8) | c.p[2]);
  if (slot < 1 || slot > c.b->coinSlots || slot > kSimJvsCoinSlotsMax) return c.Bad();
  uint16_t& coin = c.b->coin[slot - 1];
  if (c.code == 0x30) {
    LogCoin(c.b, static_cast<uint8_t>(slot), amount, coin);
    // Stops at 0 instead of wrapping: taking 5 from a counter of 3 leaves 0.
    coin = amount > coin ? 0 : static_cast<uint16_t>(coin - amount);
  } else {
    int v = coin + amount;
    coin = static_cast<uint16_t>(v > 0x3FFF ? 0x3FFF : v);
  }
  c.Ok();
}

// Call this after changing `output`, because LogOutput compares the new bytes. The count goes up
// first, so the first write is logged as number 1.
void OutputWritten(Command& c) {
  ++c.b->outputWrites;
  LogOutput(c.b);
  c.Ok();
}

void AnsOutputs(Command& c) {
  const int n = c.p[0];
  if (n > OutputBytes(c.b)) return c.Bad();
  // ParamCount has already checked that the `n` bytes lie within the packet. Output bytes past `n`
  // keep their values.
  std::memcpy(c.b->output, c.p + 1, n);
  OutputWritten(c);
}

void AnsOutputByte(Command& c) {
  if (c.p[0] >= OutputBytes(c.b)) return c.Bad();
  c.b->output[c.p[0]] = c.p[1];
  OutputWritten(c);
}

void AnsOutputBit(Command& c) {
  // Checked against the number of outputs, not whole bytes: with 6 outputs, index 5 is accepted
  // and 6 is refused.
  if (c.p[0] >= c.b->outputs || c.p[0] >= kSimJvsOutputBytes * 8) return c.Bad();
  // Output 0 is the top bit of the first byte, so index 9 is bit 0x40 of byte 1.
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (c.p[0] % 8));
  if (c.p[1] & 1)
    c.b->output[c.p[0] / 8] |= bit;
  else
    c.b->output[c.p[0] / 8] &= static_cast<uint8_t>(~bit);
  OutputWritten(c);
}

// How a command's parameters are sized: a fixed count, a string up to its NUL, or a count byte
// followed by that many bytes.
enum ParamSize : int { kNulTerminated = -1, kCountPrefixed = -2 };

struct CommandRow {
  uint8_t code;
  int params;
  void (*answer)(Command&);
};

// An answer function may read all its parameter bytes unchecked, since simJvsBoardAnswer runs it
// only when they are all in the packet.
const CommandRow kCommands[] = {
    {0x10, 0, AnsId},
    {0x11, 0, AnsCommandRevision},
    {0x12, 0, AnsJvRevision},
    {0x13, 0, AnsTransVersion},
    {0x14, 0, AnsFeatures},
    {0x15, kNulTerminated, AnsMainId},
    {0x20, 2, AnsSwitches},
    {0x21, 1, AnsCoins},
    {0x22, 1, AnsAnalog},
    {0x30, 3, AnsCoinChange},
    {0x32, kCountPrefixed, AnsOutputs},
    {0x35, 3, AnsCoinChange},
    {0x37, 2, AnsOutputByte},
    {0x38, 2, AnsOutputBit},
};

const CommandRow* FindCommand(uint8_t code) {
  for (const CommandRow& r : kCommands)
    if (r.code == code) return &r;
  return nullptr;
}

// The parameter bytes the command takes from the `left` bytes after its code; -1 when they run
// past the packet.
int ParamCount(const CommandRow& row, const uint8_t* p, int left) {
  switch (row.params) {
    case kNulTerminated: {
      const void* nul = std::memchr(p, 0, left);
      // The count includes the NUL, so "AB" takes 3 bytes.
      return nul ? static_cast<int>(static_cast<const uint8_t*>(nul) - p) + 1 : -1;
    }
    case kCountPrefixed:
      // Counts the count byte itself. The result may exceed `left`; the caller compares the two,
      // as it does for fixed sizes.
      return left >= 1 ? 1 + p[0] : -1;
    default:
      return row.params;
  }
}

}  // namespace

int simJvsBoardAnswer(SIM_JVS_BOARD* b, const uint8_t* data, int len, uint8_t* out, int cap,
                      int fault) {
  ++b->requests;
  Answer a{out, cap, 0, false};
  // Has to come before anything is written, as every path below stores at least the status byte.
  if (cap < 1) return 0;
  if (fault == SIM_JVS_FAULT_OVERALL_STATUS) {
    out[0] = kStatusUnknownCommand;
    return 1;
  }
  a.Put1(kStatusNormal);
  bool fed = false;

  int i = 0;
  while (i < len && !a.overflow) {
    const uint8_t code = data[i];
    const CommandRow* row = FindCommand(code);
    if (!row) {
      // A command this board does not know: the whole answer says so and nothing else.
      out[0] = kStatusUnknownCommand;
      // Commands earlier in the packet have already been carried out; only their reports are
      // dropped.
      return 1;
    }
    const int left = len - i - 1;  // parameter bytes available after the code
    const int params = ParamCount(*row, data + i + 1, left);
    if (params < 0 || params > left) {
      a.Put1(kReportParamCount);
      break;  // the rest of the packet cannot be told apart from this command's parameters
    }
    Command c{b, code, data + i + 1, params, &a, &fed};
    // Moves past the command before the fault check, so that its `continue` also goes on to the
    // next command.
    i += 1 + params;
    // The faulted command is not carried out: a failed 0x30 leaves the coin counter as it was.
    if (fault == SIM_JVS_FAULT_REPORT_STATUS && code == b->faultCode) {
      c.Bad();
      continue;
    }
    row->answer(c);
  }
  if (a.overflow) {
    // Overwrites the normal status written at the start and drops the reports, so the master gets
    // one byte instead of a cut-off answer.
    out[0] = kStatusAckOverflow;
    return 1;
  }
  return a.len;
}
