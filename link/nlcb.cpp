// Link transport: checksum, settings check, buffers, the per-frame send and wait, stop.
//
//  1. checksum and port
//  2. init and the settings check
//  3. transmit buffer and receive slots
//  4. send and wait
//  5. stop and status
//  6. the default context
#include "link/nlcb.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "link/nlcb_internal.h"

// ---- 1. checksum and port ---------------------------------------------------------------------

uint16_t nlcb::CalcCheckSum(const void* words, int32_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(words);
  uint32_t sum = 0;
  int32_t i = 0;
  // Bytes pair up low byte first, whatever the alignment of the buffer. Bytes 01 02 03 add 0x0201,
  // then the odd 0x03, giving 0x0204 and a result of 0xFDFB.
  for (; i + 1 < length; i += 2) {
    sum += static_cast<uint32_t>(p[i] | (p[i + 1] << 8));
    // Each step adds at most 0xFFFF, so folding once bit 31 is set keeps the 32-bit sum from
    // wrapping and losing a carry.
    if (sum & 0x80000000u) sum = (sum & 0xFFFF) + (sum >> 16);
  }
  if (i < length) sum += p[i];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  // A folded sum of 0xFFFF would invert to 0, so it is returned as it is; a sum of 0, as from a
  // length of 0, also gives 0xFFFF.
  return sum == 0xFFFF ? 0xFFFF : static_cast<uint16_t>(~sum);
}

uint32_t nlCbPortField(uint16_t port) {
  return static_cast<uint32_t>(((port & 0xFF) << 8) | (port >> 8));
}

// Undoes nlCbPortField and ignores the upper 16 bits: port 8080 (0x1F90) is stored as 0x901F and
// comes back as 0x1F90.
uint16_t nlCbPortOf(uint32_t port_field) {
  return static_cast<uint16_t>(((port_field & 0xFF) << 8) | ((port_field >> 8) & 0xFF));
}

// ---- 2. init and the settings check -----------------------------------------------------------

NlCbContext::~NlCbContext() { nlCbStop(*this); }

int32_t nlCbInit(NlCbContext& c) {
  // A running link would keep writing into what is cleared here.
  nlCbStop(c);
  std::memset(c.tx, 0, sizeof c.tx);
  std::memset(c.rx, 0, sizeof c.rx);
  {
    // The back buffers, the fresh bits and the arrival word belong together, so they are cleared
    // under the lock that Arrive's callers hold.
    std::lock_guard<std::mutex> g(c.lock);
    std::memset(c.rx_back, 0, sizeof c.rx_back);
    c.fresh = 0;
    c.arrival.store(0);
  }
  // With nodesize and stride back at 0, nlCbTx and nlCbTx2 copy nothing until nlCbPrepare has
  // filled the record again.
  c.rec = nlcb_setup_t{};
  c.ilm.store(NLCB_ILM_INITB);
  // A limit set with nlCbSetTimeOut before this call is lost, so it has to be set afterwards.
  c.time_limit = kNlCbDefaultTimeLimit;
  return 1;
}

namespace {

// The first failing check sets its bit; the order is the settings screen's.
uint32_t FirstBadSetting(const __nlcbstat__& s) {
  if (s.nodesize < kNlCbMinNodeSize || s.nodesize > kNlCbMaxNodeSize) return kNlCbCtsNodeSize;
  if (s.totalnode < 2 || s.totalnode > 4) return kNlCbCtsNodes;
  // Relies on totalnode having passed the check above, which keeps an accepted nodeID within 0 to
  // 3 and so inside the four-entry tables.
  if (s.nodeID < 0 || s.nodeID >= s.totalnode) return kNlCbCtsNodeId;
  if (s.group > 1) return kNlCbCtsGroup;
  return 0;
}

// Host-order value of a dotted text field that may fill all 16 bytes.
uint32_t DottedToHost(const char (&text)[16]) {
  char buf[17];
  std::memcpy(buf, text, 16);
  buf[16] = 0;
  return ntohl(inet_addr(buf));
}

bool MaskAllowed(uint32_t mask) {
  return mask == 0 || mask == 0xFF000000u || mask == 0xFFFF0000u || mask == 0xFFFFFF00u ||
         mask == 0xFFFFFFFFu;
}

}  // namespace

// Works on the context's own copy of the record, so a failure's bits show up in nlCbGetCommErr and
// not in the caller's struct. On failure it returns before the addresses, the node mask and the
// stride are derived, leaving those as they were.
int32_t nlCbPrepare(NlCbContext& c, const __nlcbstat__* stat) {
  c.rec.stat = *stat;
  __nlcbstat__& s = c.rec.stat;
  if (uint32_t bad = FirstBadSetting(s)) {
    s.cts |= bad;
    return 0;
  }
  const uint32_t mask = DottedToHost(s.SubnetMask);
  const uint32_t own = DottedToHost(s.IP);
  if (!MaskAllowed(mask)) {
    s.cts |= kNlCbCtsMask;
    return 0;
  }
  const uint32_t network = own & mask;
  c.rec.own_ip = own;
  c.rec.mask = mask;
  c.rec.broadcast = network | ~mask;
  const uint32_t first = network + 10 * s.group + ((own & 0xFF) - static_cast<uint32_t>(s.nodeID));
  for (int32_t i = 0; i < s.totalnode; ++i) {
    c.nlcb_IP_tbl[i] = htonl(first + static_cast<uint32_t>(i));
    in_addr a{c.nlcb_IP_tbl[i]};
    inet_ntop(AF_INET, &a, c.nlcb_IP_txt[i], sizeof c.nlcb_IP_txt[i]);
  }
  c.all_nodes = (1u << s.totalnode) - 1;
  // Rounds up to a multiple of 512: 1196 + 511 = 1707, which masks to 1536. Every accepted
  // nodesize gives 1536, so five slots take 7680 of the 8192 receive bytes.
  c.rec.stride = (s.nodesize + 511) & ~511u;
  return 1;
}

// ---- 3. transmit buffer and receive slots -----------------------------------------------------

uint8_t* nlCbpTx(NlCbContext& c) { return c.tx; }

void nlCbTx(NlCbContext& c, const void* src) {
  std::memcpy(c.tx, src, std::min<size_t>(c.rec.stat.nodesize, sizeof c.tx));
}

void nlCbTx2(NlCbContext& c, const void* src, int32_t len) {
  if (len <= 0) return;
  // A shorter copy leaves the rest of the buffer with its earlier bytes, and a send still
  // transmits nodesize bytes.
  const size_t n = std::min<size_t>({static_cast<size_t>(len), c.rec.stride, sizeof c.tx});
  std::memcpy(c.tx, src, n);
}

uint8_t* nlCbpRx(NlCbContext& c, int32_t i) {
  if (i == -1) i = kNlCbOwnEchoSlot;
  if (i < 0 || i > kNlCbOwnEchoSlot) return nullptr;
  return c.rx + nlcb_internal::SlotOffset(c, i);
}

void nlCbRxR(NlCbContext& c, void* dst, int32_t len, int32_t i) {
  const uint8_t* slot = nlCbpRx(c, i);
  if (!slot || len <= 0) return;
  std::memcpy(dst, slot, std::min<size_t>(static_cast<size_t>(len), c.rec.stride));
}

void nlcb_internal::PublishLocked(NlCbContext& c) {
  for (int i = 0; i < kNlCbOwnEchoSlot; ++i) {
    // A slot without a new datagram keeps its last published contents, so readers see old data
    // there, not zeros.
    if (!(c.fresh & (1u << i))) continue;
    const size_t at = SlotOffset(c, i);
    std::memcpy(c.rx + at, c.rx_back + at, c.rec.stride);
  }
  c.fresh = 0;
}

// Takes the non-recursive lock itself; code that already holds it, such as nlCbSyncRxNodes, must
// call PublishLocked.
void nlcb_internal::Publish(NlCbContext& c) {
  std::lock_guard<std::mutex> g(c.lock);
  PublishLocked(c);
}

// Reads the published slot, not the back buffer, so it has to run after a publish to pick up the
// latest own datagram.
void nlcb_internal::CopyOwnToEcho(NlCbContext& c) {
  const int32_t id = c.rec.stat.nodeID;
  if (id < 0 || id > 3) return;
  std::memmove(nlCbpRx(c, kNlCbOwnEchoSlot), nlCbpRx(c, id),
               std::min<size_t>(c.rec.stat.nodesize, c.rec.stride));
}

// ---- 4. send and wait -------------------------------------------------------------------------

void nlCbSyncTx(NlCbContext& c) {
  ++c.rec.stat.transcnt;
  if (c.memory) {
    // Delivery locks each open member's context, this one included, so c.lock must not be held
    // here.
    nlcb_internal::MemorySend(c);
    return;
  }
  if (c.tx_sock < 0) return;
  // Non-blocking: a full send queue loses this frame's datagram, as a lost packet would.
  sendto(c.tx_sock, c.tx, std::min<size_t>(c.rec.stat.nodesize, sizeof c.tx), 0,
         reinterpret_cast<const sockaddr*>(&c.tx_to), sizeof c.tx_to);
}

// Sends and publishes whatever has arrived without waiting; the arrival bits stay set.
void nlCbSync(NlCbContext& c) {
  nlCbSyncTx(c);
  nlcb_internal::Publish(c);
  nlcb_internal::CopyOwnToEcho(c);
}

void nlCbSyncRx(NlCbContext& c, int32_t ms) { nlCbSyncRxNodes(c, ms, c.all_nodes); }

void nlCbSyncRxNodes(NlCbContext& c, int32_t ms, uint32_t nodes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  const int32_t own = c.rec.stat.nodeID;
  if (own >= 0 && own < 4) nodes |= 1u << own;
  // Drops nodes outside the configured set, whose bits might never arrive and would hold up the
  // wait. Asking for 0b1010 as node 0 of three waits for 0b011.
  nodes &= c.all_nodes;
  bool complete;
  {
    std::unique_lock<std::mutex> g(c.lock);
    auto all_in = [&c, nodes] { return (c.arrival.load() & nodes) == nodes; };
    // Zero means no time limit: the wait ends only when every requested node has arrived.
    if (ms == 0) {
      c.arrived.wait(g, all_in);
      complete = true;
    } else {
      complete = c.arrived.wait_until(g, deadline, all_in);
    }
    nlcb_internal::PublishLocked(c);
    // Cleared under the same lock as the publish, so a datagram that comes in afterwards counts
    // for the next wait.
    c.arrival.store(0);
  }
  if (complete) {
    c.rec.stat.err_recicnt = 0;
    c.rec.flags &= static_cast<uint16_t>(~kNlCbFlagRxTimeout);
    nlcb_internal::CopyOwnToEcho(c);
  } else {
    // What did arrive has been published all the same, but the echo slot keeps its previous
    // contents.
    c.rec.flags |= kNlCbFlagRxTimeout;
    ++c.rec.stat.err_recicnt;
  }
}

// ---- 5. stop and status -----------------------------------------------------------------------

void nlCbStop(NlCbContext& c) {
  if (!c.open.load()) return;
  // Must come before the shutdown, or the woken receive loop would find the flag still set and
  // carry on.
  c.open.store(false);
  // Wakes the receive at once; its 2-second time-out would see the cleared flag as well.
  if (c.rx_sock >= 0) shutdown(c.rx_sock, SHUT_RDWR);
  // The thread has to end before the sockets close, since it still reads rx_sock. For that reason
  // the receive thread itself must not call this.
  if (c.thread.joinable()) c.thread.join();
  nlcb_internal::CloseSockets(c);
  c.ilm.store(NLCB_ILM_INITB);
}

void nlCbGetStat(NlCbContext& c, __nlcbstat__* dst) { *dst = c.rec.stat; }

void nlCbSetTimeOut(NlCbContext& c, uint32_t frames) { c.time_limit = frames; }

// ---- 6. the default context -------------------------------------------------------------------

NlCbContext& nlCbDefault() {
  // Built on first use; its destructor stops the link at program exit.
  static NlCbContext c;
  return c;
}

int32_t nlCbInit() { return nlCbInit(nlCbDefault()); }
int32_t nlCbPrepare(__nlcbstat__* stat) { return nlCbPrepare(nlCbDefault(), stat); }
int32_t nlCbInitLoop(uint32_t* state) { return nlCbInitLoop(nlCbDefault(), state); }
void nlCbSyncTx() { nlCbSyncTx(nlCbDefault()); }
void nlCbSyncRx(int32_t ms) { nlCbSyncRx(nlCbDefault(), ms); }
void nlCbSync() { nlCbSync(nlCbDefault()); }
uint8_t* nlCbpTx() { return nlCbpTx(nlCbDefault()); }
void nlCbTx(const void* src) { nlCbTx(nlCbDefault(), src); }
void nlCbTx2(const void* src, int32_t len) { nlCbTx2(nlCbDefault(), src, len); }
uint8_t* nlCbpRx(int32_t i) { return nlCbpRx(nlCbDefault(), i); }
uint8_t* nlCbpRxR(int32_t i) { return nlCbpRx(nlCbDefault(), i); }
void nlCbRxR(void* dst, int32_t len, int32_t i) { nlCbRxR(nlCbDefault(), dst, len, i); }
void nlCbStop() { nlCbStop(nlCbDefault()); }
// Only stops the link; commLink has to be called to open it again.
void nlCbRestart() { nlCbStop(nlCbDefault()); }
void nlCbGetStat(__nlcbstat__* dst) { nlCbGetStat(nlCbDefault(), dst); }
// Points at the live record, which nlCbInit and nlCbPrepare overwrite in place; nlCbGetStat gives
// a copy instead.
__nlcbstat__* nlCbpStat() { return &nlCbDefault().rec.stat; }
uint32_t nlCbGetCommErr() { return nlCbDefault().rec.stat.cts; }
void nlCbSetTimeOut(uint32_t frames) { nlCbSetTimeOut(nlCbDefault(), frames); }
int32_t nlCbIntr() { return 1; }
int32_t commLink(uint32_t port) { return commLink(nlCbDefault(), port); }
