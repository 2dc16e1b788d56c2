// The cabinet's JVS bus behind the simulated baseboard.
//  1. the wire: escaping and checksums as the I/O boards see them
//  2. the simulated chain: sense, broadcasts, addressed requests
//  3. plugging the cabinet's bus in
#include "platform/board/jvs_simbus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/board/jvs_bus.h"
#include "platform/board/jvs_input.h"
#include "platform/board/jvs_serial.h"

namespace {

constexpr uint8_t kSync = 0xE0;
constexpr uint8_t kMark = 0xD0;
constexpr uint8_t kBroadcast = 0xFF;
constexpr uint8_t kMaster = 0x00;

// Boards are kept by pointer: tests hold on to them while the chain answers.
std::vector<std::unique_ptr<SIM_JVS_BOARD>> g_boards;

// --- 1. the wire ------------------------------------------------------------------------------

// The packet without escapes. -1 when it does not start with the sync byte or ends inside an
// escape, or does not fit.
int Unescape(const uint8_t* in, uint32_t n, uint8_t* out, int cap) {
  if (n < 1 || in[0] != kSync || cap < 1) return -1;
  int len = 0;
  out[len++] = kSync;
  for (uint32_t i = 1; i < n; ++i) {
    uint8_t b = in[i];
    if (b == kMark) {
      if (++i >= n) return -1;
      b = static_cast<uint8_t>(in[i] + 1);
    }
    if (len >= cap) return -1;
    out[len++] = b;
  }
  return len;
}

// Frames an answer's data for the master: sync, node 0, length, data, checksum, escaped.
// Returns the escaped length, or -1 when it does not fit `cap`.
int Frame(const uint8_t* data, int n, uint8_t* out, uint32_t cap, int fault) {
  uint8_t raw[260];
  if (n + 1 > 255) return -1;
  int len = 0;
  raw[len++] = kSync;
  raw[len++] = kMaster;
  raw[len++] = static_cast<uint8_t>(n + 1);
  std::memcpy(raw + len, data, n);
  len += n;
  uint8_t sum = 0;
  for (int i = 1; i < len; ++i) sum = static_cast<uint8_t>(sum + raw[i]);
  if (fault == SIM_JVS_FAULT_BAD_SUM) ++sum;
  raw[len++] = sum;

  uint32_t o = 0;
  if (cap < 1) return -1;
  out[o++] = kSync;
  for (int i = 1; i < len; ++i) {
    if (raw[i] == kSync || raw[i] == kMark) {
      if (o + 2 > cap) return -1;
      out[o++] = kMark;
      out[o++] = static_cast<uint8_t>(raw[i] - 1);
    } else {
      if (o + 1 > cap) return -1;
      out[o++] = raw[i];
    }
  }
  if (fault == SIM_JVS_FAULT_SHORT) o = o > 2 ? o - 2 : 0;
  return static_cast<int>(o);
}

// Answers through one board, applying its injected faults.
int BoardReply(SIM_JVS_BOARD* b, const uint8_t* data, int n, uint8_t* ans, uint32_t cap) {
  const int fault = simJvsBoardTakeFault(b);
  if (fault == SIM_JVS_FAULT_SILENT) return 0;
  uint8_t body[254];
  int m = simJvsBoardAnswer(b, data, n, body, static_cast<int>(sizeof body), fault);
  int r = Frame(body, m, ans, cap, fault);
  if (r < 0) {
    // Escapes made the answer outgrow the master's buffer: say so instead.
    const uint8_t overflow = 4;
    r = Frame(&overflow, 1, ans, cap, SIM_JVS_FAULT_NONE);
  }
  return r < 0 ? 0 : r;
}

uint32_t SenseCb(void*) { return simJvsBusSense(); }
int UpdateCb(void*, const uint8_t* req, uint32_t reqLen, uint8_t* ans, uint32_t ansCap) {
  return simJvsBusUpdate(req, reqLen, ans, ansCap);
}

}  // namespace

// --- 2. the simulated chain -------------------------------------------------------------------

void simJvsBusSetup(int count) {
  if (count < 0) count = 0;
  if (count > kSimJvsBoardsMax) count = kSimJvsBoardsMax;
  g_boards.clear();
  for (int i = 0; i < count; ++i) {
    auto b = std::make_unique<SIM_JVS_BOARD>();
    char id[64];
    std::snprintf(id, sizeof id, "RACER PC;SIMULATED I/O BOARD %d;Ver1.00;JVS", i + 1);
    simJvsBoardInit(b.get(), id);
    g_boards.push_back(std::move(b));
  }
  SIM_JVS_BUS bus{};
  bus.ctx = nullptr;
  bus.sense = SenseCb;
  bus.update = UpdateCb;
  simBbSetJvsBus(&bus);
}

void simJvsBusUnplug() {
  simBbSetJvsBus(nullptr);
  simJvsSerialClose();
  g_boards.clear();
}

int simJvsBusCount() { return static_cast<int>(g_boards.size()); }

SIM_JVS_BOARD* simJvsBusBoard(int index) {
  if (index < 0 || index >= simJvsBusCount()) return nullptr;
  return g_boards[index].get();
}

SIM_JVS_BOARD* simJvsBusBoardAt(uint8_t address) {
  if (address == 0) return nullptr;
  for (auto& b : g_boards)
    if (b->address == address) return b.get();
  return nullptr;
}

uint32_t simJvsBusSense() {
  if (g_boards.empty()) return 2;
  for (auto& b : g_boards)
    if (b->address == 0) return 3;
  return 1;
}

int simJvsBusUpdate(const uint8_t* req, uint32_t reqLen, uint8_t* ans, uint32_t ansCap) {
  std::vector<SIM_JVS_BOARD*> chain;
  for (auto& b : g_boards) chain.push_back(b.get());
  return simJvsChainUpdate(chain.data(), static_cast<int>(chain.size()), req, reqLen, ans, ansCap);
}

int simJvsChainUpdate(SIM_JVS_BOARD* const* chain, int count, const uint8_t* req, uint32_t reqLen, uint8_t* ans,
                      uint32_t ansCap) {
  uint8_t pkt[300];
  const int n = Unescape(req, reqLen, pkt, static_cast<int>(sizeof pkt));
  // Noise on the wire: no board recognises a packet in it.
  if (n < 4 || pkt[2] < 1 || n != pkt[2] + 3) return 0;
  const uint8_t node = pkt[1];
  uint8_t sum = 0;
  for (int i = 1; i < n - 1; ++i) sum = static_cast<uint8_t>(sum + pkt[i]);
  const uint8_t* data = pkt + 3;
  const int dataLen = n - 4;

  if (node == kBroadcast) {
    if (sum != pkt[n - 1] || dataLen < 2) return 0;
    if (data[0] == 0xF0 && data[1] == 0xD9) {
      for (int i = 0; i < count; ++i) simJvsBoardReset(chain[i]);
      return 0;  // nobody answers a reset
    }
    if (data[0] == 0xF1 && data[1] >= 1 && data[1] <= kSimJvsBoardsMax) {
      // The board at the far end of the chain that has no address yet is the one whose sense
      // input is released, so it alone takes the address.
      for (int i = count - 1; i >= 0; --i) {
        SIM_JVS_BOARD* b = chain[i];
        if (b->address != 0) continue;
        const int fault = simJvsBoardTakeFault(b);
        if (fault == SIM_JVS_FAULT_SILENT) return 0;
        b->address = data[1];
        const uint8_t body[2] = {1, 1};
        const int r = Frame(body, 2, ans, ansCap, fault);
        return r < 0 ? 0 : r;
      }
    }
    return 0;
  }

  SIM_JVS_BOARD* b = nullptr;
  for (int i = 0; i < count && node != 0 && !b; ++i)
    if (chain[i]->address == node) b = chain[i];
  if (!b) return 0;
  if (sum != pkt[n - 1]) {
    const uint8_t sumError = 3;
    int r = Frame(&sumError, 1, ans, ansCap, SIM_JVS_FAULT_NONE);
    return r < 0 ? 0 : r;
  }
  return BoardReply(b, data, dataLen, ans, ansCap);
}

// --- 3. plugging the cabinet's bus in ---------------------------------------------------------

int simJvsPlugDefault() {
  const char* dev = std::getenv(kSimJvsDeviceEnv);
  if (dev && *dev) {
    if (simJvsSerialOpen(dev) == 0) {
      g_boards.clear();
      simJvsSerialPlug();
      return 1;
    }
    std::printf("JVS: cannot use %s=%s, the simulated I/O board stands in\n", kSimJvsDeviceEnv, dev);
  }
  int boards = 1;
  const char* count = std::getenv(kSimJvsBoardsEnv);
  if (count && *count) {
    char* end = nullptr;
    long n = std::strtol(count, &end, 10);
    if (*end == '\0' && n >= 0 && n <= kSimJvsBoardsMax) boards = int(n);
    else std::printf("JVS: %s=%s is not 0 to %d, one I/O board stands in\n", kSimJvsBoardsEnv, count, kSimJvsBoardsMax);
  }
  simJvsBusSetup(boards);
  if (boards > 0) simJvsInputAttach(simJvsBusBoard(0));
  return 0;
}
