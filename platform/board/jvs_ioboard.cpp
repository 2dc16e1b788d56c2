// Simulated JVS I/O board.
//  1. set-up, reset, coins and faults
//  2. answering a request, command by command
#include "platform/board/jvs_ioboard.h"

#include <cstdio>
#include <cstring>

namespace {

// Report status bytes of the board's answers.
constexpr uint8_t kReportNormal = 1;
constexpr uint8_t kReportParamCount = 2;
// Overall status bytes.
constexpr uint8_t kStatusNormal = 1;
constexpr uint8_t kStatusUnknownCommand = 2;
constexpr uint8_t kStatusAckOverflow = 4;

int OutputBytes(const SIM_JVS_BOARD* b) {
  int n = (b->outputs + 7) / 8;
  return n > kSimJvsOutputBytes ? kSimJvsOutputBytes : n;
}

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
  for (int i = 0; i < kSimJvsAnalogMax; ++i) board->analog[i] = 0x8000;
}

void simJvsBoardReset(SIM_JVS_BOARD* board) {
  board->address = 0;
  std::memset(board->output, 0, sizeof(board->output));
}

void simJvsBoardInsertCoin(SIM_JVS_BOARD* board, int slot, int count) {
  if (slot < 1 || slot > kSimJvsCoinSlotsMax || count <= 0) return;
  int v = board->coin[slot - 1] + count;
  board->coin[slot - 1] = static_cast<uint16_t>(v > 0x3FFF ? 0x3FFF : v);
}

int simJvsBoardTakeFault(SIM_JVS_BOARD* board) {
  if (board->fault == SIM_JVS_FAULT_NONE || board->faultCount == 0) return SIM_JVS_FAULT_NONE;
  int f = board->fault;
  if (board->faultCount > 0 && --board->faultCount == 0) board->fault = SIM_JVS_FAULT_NONE;
  return f;
}

// --- 2. answering -----------------------------------------------------------------------------

int simJvsBoardAnswer(SIM_JVS_BOARD* b, const uint8_t* data, int len, uint8_t* out, int cap,
                      int fault) {
  ++b->requests;
  Answer a{out, cap, 0, false};
  if (cap < 1) return 0;
  if (fault == SIM_JVS_FAULT_OVERALL_STATUS) {
    out[0] = kStatusUnknownCommand;
    return 1;
  }
  a.Put1(kStatusNormal);
  bool fed = false;
  auto feed = [&] {
    if (!fed && b->feed) b->feed(b, b->feedCtx);
    fed = true;
  };

  int i = 0;
  while (i < len && !a.overflow) {
    const uint8_t code = data[i];
    const int left = len - i - 1;  // parameter bytes available after the code
    // Parameter count of the fixed-size commands; variable ones are sized below.
    int params = 0;
    switch (code) {
      case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: params = 0; break;
      case 0x20: case 0x37: case 0x38: params = 2; break;
      case 0x21: case 0x22: params = 1; break;
      case 0x30: case 0x35: params = 3; break;
      case 0x15: {
        const void* nul = std::memchr(data + i + 1, 0, left);
        params = nul ? static_cast<int>(static_cast<const uint8_t*>(nul) - (data + i + 1)) + 1 : -1;
        break;
      }
      case 0x32: params = left >= 1 ? 1 + data[i + 1] : -1; break;
      default:
        // A command this board does not know: the whole answer says so and nothing else.
        out[0] = kStatusUnknownCommand;
        return 1;
    }
    if (params < 0 || params > left) {
      a.Put1(kReportParamCount);
      break;  // the rest of the packet cannot be told apart from this command's parameters
    }
    const uint8_t* p = data + i + 1;
    i += 1 + params;

    if (fault == SIM_JVS_FAULT_REPORT_STATUS && code == b->faultCode) {
      a.Put1(kReportParamCount);
      continue;
    }

    switch (code) {
      case 0x10:
        a.Put1(kReportNormal);
        a.Put(reinterpret_cast<const uint8_t*>(b->id), static_cast<int>(std::strlen(b->id)) + 1);
        break;
      case 0x11: { uint8_t r[2] = {kReportNormal, b->commandRevision}; a.Put(r, 2); break; }
      case 0x12: { uint8_t r[2] = {kReportNormal, b->jvRevision}; a.Put(r, 2); break; }
      case 0x13: { uint8_t r[2] = {kReportNormal, b->transVersion}; a.Put(r, 2); break; }
      case 0x14: {
        a.Put1(kReportNormal);
        if (b->players) { uint8_t r[4] = {0x01, b->players, b->buttons, 0}; a.Put(r, 4); }
        if (b->coinSlots) { uint8_t r[4] = {0x02, b->coinSlots, 0, 0}; a.Put(r, 4); }
        if (b->analogChannels) { uint8_t r[4] = {0x03, b->analogChannels, b->analogBits, 0}; a.Put(r, 4); }
        if (b->outputs) { uint8_t r[4] = {0x12, b->outputs, 0, 0}; a.Put(r, 4); }
        a.Put1(0);
        break;
      }
      case 0x15:
        std::snprintf(b->mainId, sizeof(b->mainId), "%.*s", params, reinterpret_cast<const char*>(p));
        a.Put1(kReportNormal);
        break;
      case 0x20: {
        const int players = p[0], bytes = p[1];
        if (players > b->players || players > kSimJvsPlayersMax) {
          a.Put1(kReportParamCount);
          break;
        }
        feed();
        a.Put1(kReportNormal);
        a.Put1(b->system);
        for (int pl = 0; pl < players; ++pl)
          for (int k = 0; k < bytes; ++k) a.Put1(k < kSimJvsPlayerBytes ? b->sw[pl][k] : 0);
        break;
      }
      case 0x21: {
        const int slots = p[0];
        if (slots > b->coinSlots || slots > kSimJvsCoinSlotsMax) {
          a.Put1(kReportParamCount);
          break;
        }
        feed();
        a.Put1(kReportNormal);
        for (int s = 0; s < slots; ++s) {
          uint8_t r[2] = {static_cast<uint8_t>(((b->coinCondition[s] & 3) << 6) | ((b->coin[s] >> 8) & 0x3F)),
                          static_cast<uint8_t>(b->coin[s] & 0xFF)};
          a.Put(r, 2);
        }
        break;
      }
      case 0x22: {
        const int ch = p[0];
        if (ch > b->analogChannels || ch > kSimJvsAnalogMax) {
          a.Put1(kReportParamCount);
          break;
        }
        feed();
        a.Put1(kReportNormal);
        const int bits = b->analogBits > 16 ? 16 : b->analogBits;
        const uint16_t mask = static_cast<uint16_t>(0xFFFF0000u >> bits);
        for (int c = 0; c < ch; ++c) {
          uint16_t v = b->analog[c] & mask;
          uint8_t r[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xFF)};
          a.Put(r, 2);
        }
        break;
      }
      case 0x30:
      case 0x35: {
        const int slot = p[0];
        const uint16_t amount = static_cast<uint16_t>((p[1] << 8) | p[2]);
        if (slot < 1 || slot > b->coinSlots || slot > kSimJvsCoinSlotsMax) {
          a.Put1(kReportParamCount);
          break;
        }
        uint16_t& c = b->coin[slot - 1];
        if (code == 0x30) {
          LogCoin(b, static_cast<uint8_t>(slot), amount, c);
          c = amount > c ? 0 : static_cast<uint16_t>(c - amount);
        } else {
          int v = c + amount;
          c = static_cast<uint16_t>(v > 0x3FFF ? 0x3FFF : v);
        }
        a.Put1(kReportNormal);
        break;
      }
      case 0x32: {
        const int n = p[0];
        if (n > OutputBytes(b)) {
          a.Put1(kReportParamCount);
          break;
        }
        std::memcpy(b->output, p + 1, n);
        ++b->outputWrites;
        LogOutput(b);
        a.Put1(kReportNormal);
        break;
      }
      case 0x37: {
        if (p[0] >= OutputBytes(b)) {
          a.Put1(kReportParamCount);
          break;
        }
        b->output[p[0]] = p[1];
        ++b->outputWrites;
        LogOutput(b);
        a.Put1(kReportNormal);
        break;
      }
      case 0x38: {
        if (p[0] >= b->outputs || p[0] >= kSimJvsOutputBytes * 8) {
          a.Put1(kReportParamCount);
          break;
        }
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (p[0] % 8));
        if (p[1] & 1)
          b->output[p[0] / 8] |= bit;
        else
          b->output[p[0] / 8] &= static_cast<uint8_t>(~bit);
        ++b->outputWrites;
        LogOutput(b);
        a.Put1(kReportNormal);
        break;
      }
    }
  }
  if (a.overflow) {
    out[0] = kStatusAckOverflow;
    return 1;
  }
  return a.len;
}
