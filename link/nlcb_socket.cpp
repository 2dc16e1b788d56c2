// Link transport: the sockets and the receive thread.
//
//  1. opening and closing the sockets
//  2. the loss switch
//  3. choosing a slot for a datagram
//  4. the receive thread
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/nlcb.h"
#include "link/nlcb_internal.h"

namespace {

void RecvThread(NlCbContext* c);
void ArmLossSwitch(NlCbContext& c);

// ---- 1. opening and closing the sockets -------------------------------------------------------

sockaddr_in Address(uint32_t host_ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(host_ip);
  a.sin_port = htons(port);
  return a;
}

// Bound to the own address so every datagram carries its cabinet's source, also when several
// cabinets share one machine's loopback.
int OpenSendSocket(const NlCbContext& c, uint16_t port, sockaddr_in* to) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return -1;
  const int on = 1;
  sockaddr_in own = Address(c.rec.own_ip, 0);
  if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0 ||
      bind(s, reinterpret_cast<sockaddr*>(&own), sizeof own) < 0 ||
      fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK) < 0) {
    close(s);
    return -1;
  }
  *to = Address(c.rec.broadcast, port);
  return s;
}

// Address reuse lets several cabinets on one machine share the port; the time-out wakes the
// receive thread at least every 2 seconds without any signal.
int OpenReceiveSocket(uint16_t port) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return -1;
  const int on = 1;
  timeval tv{2, 0};
  sockaddr_in any = Address(INADDR_ANY, port);
  if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0 ||
      setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) < 0 ||
      bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) < 0) {
    close(s);
    return -1;
  }
  return s;
}

}  // namespace

void nlcb_internal::CloseSockets(NlCbContext& c) {
  if (c.tx_sock >= 0) close(c.tx_sock);
  if (c.rx_sock >= 0) close(c.rx_sock);
  c.tx_sock = c.rx_sock = -1;
}

int32_t commLink(NlCbContext& c, uint32_t port_field) {
  if (c.open.load()) return 1;
  if (c.memory) {
    c.open.store(true);
    return 1;
  }
  const uint16_t port = nlCbPortOf(port_field);
  c.tx_sock = OpenSendSocket(c, port, &c.tx_to);
  c.rx_sock = c.tx_sock < 0 ? -1 : OpenReceiveSocket(port);
  if (c.rx_sock < 0) {
    std::perror("commLink");
    nlcb_internal::CloseSockets(c);
    return 0;
  }
  ArmLossSwitch(c);
  c.open.store(true);
  if (!c.thread.joinable()) c.thread = std::thread(RecvThread, &c);
  return 1;
}

namespace {

// ---- 2. the loss switch -----------------------------------------------------------------------

// A whole number of digits alone at *p, at most max; *p is left after it.
bool ReadWhole(const char*& p, uint32_t max, uint32_t* out) {
  if (*p < '0' || *p > '9') return false;
  uint64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > max) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

// "percent" or "percent:seed": 0 to 100, and a 32-bit seed (1 when left out). Anything else is
// refused with a line, and nothing is dropped.
void ArmLossSwitch(NlCbContext& c) {
  c.loss_percent = 0;
  const char* env = std::getenv(kNlCbLossEnv);
  if (!env || !*env) return;
  const char* p = env;
  uint32_t percent = 0, seed = 1;
  if (!ReadWhole(p, 100, &percent) || (*p == ':' && !ReadWhole(++p, UINT32_MAX, &seed)) || *p) {
    std::printf("link: %s=%s is not <0-100> or <0-100>:<seed 0-4294967295>, no datagrams are dropped\n",
                kNlCbLossEnv, env);
    return;
  }
  c.loss_percent = percent;
  // Each cabinet draws its own sequence from the one seed.
  c.loss_rng.seed(seed * 2654435761u ^ c.rec.own_ip);
}

bool LossDrops(NlCbContext& c) {
  return c.loss_percent && c.loss_rng() % 100 < c.loss_percent;
}

// ---- 3. choosing a slot for a datagram --------------------------------------------------------

// During the start-up a datagram is a set-up record and its node id picks the slot. Records of
// another game code or version are taken, so that the master's check can refuse that cabinet.
//
// Each id belongs to one address, its holder (recv_IP_tbl), so that a cabinet that keeps sending
// keeps its id while a stray record (a replayed or damaged one, from any address of the subnet)
// takes none:
//  - the own id belongs to the own address (the own broadcast coming back), which claims no other;
//  - an id no address holds goes to the first that sends it;
//  - the holder keeps its id while it sends. Another address takes it with kNlCbClaimRecords
//    records, each at most kNlCbClaimGap of the claimer's own frames after its last (the handshake
//    timer of its records; another copy of the last one counts nothing): a lower address even
//    while the holder sends (of two cabinets set to one id the lower wins, alike on every cabinet),
//    a higher one only while the holder sends nothing, as each record of the holder starts its
//    count again (the holder was a stray record, or its cabinet was switched off).
// So a stray record, copies of one, or strays far apart never take a held id, and one that came
// before the cabinet's own first record holds the id only until that cabinet has sent
// kNlCbClaimRecords records. The claimer's pace is its own: a cabinet restarted on another address
// takes its id back in kNlCbClaimRecords of its frames, however much faster the others run.
// Called with c.lock held; the datagram holds at least a set-up record (the node size).
int SlotDuringStartUp(NlCbContext& c, const uint8_t* d, uint32_t src) {
  __nlcbstat__ peer;
  std::memcpy(&peer, d, sizeof peer);
  uint32_t timer;
  std::memcpy(&timer, d + offsetof(nlcb_setup_t, hs_timer), sizeof timer);
  if (peer.group != c.rec.stat.group) return -1;
  if (peer.nodeID < 0 || peer.nodeID > 3) return -1;
  const int id = peer.nodeID;
  if ((id == c.rec.stat.nodeID) != (src == c.rec.own_ip)) return -1;
  const uint32_t holder = ntohl(c.recv_IP_tbl[id]);
  if (holder != 0 && src == holder) {
    if (c.claim_from[id] > holder) c.claim_records[id] = 0;
    return id;
  }
  if (holder != 0) {
    if (c.claim_from[id] == src && timer == c.claim_last[id]) return -1;
    // A timer that went back (the claimer started again) is as far from the last as a gap.
    if (c.claim_from[id] != src || timer - c.claim_last[id] > kNlCbClaimGap) {
      c.claim_from[id] = src;
      c.claim_records[id] = 0;
    }
    c.claim_last[id] = timer;
    if (++c.claim_records[id] < kNlCbClaimRecords) return -1;
  }
  c.recv_IP_tbl[id] = htonl(src);
  c.claim_from[id] = 0;
  c.claim_records[id] = 0;
  return id;
}

}  // namespace

// Peers are not trusted: only the node size from the own subnet, then a known slot.
int nlcb_internal::PickSlot(NlCbContext& c, const uint8_t* d, size_t n, uint32_t src) {
  if (n != c.rec.stat.nodesize) return -1;
  if ((src & c.rec.mask) != (c.rec.own_ip & c.rec.mask)) return -1;
  if (c.ilm.load() != NLCB_ILM_END) return SlotDuringStartUp(c, d, src);
  const int32_t nodes = std::min<int32_t>(c.rec.stat.totalnode, 4);
  for (int32_t i = 0; i < nodes; ++i)
    if (c.nlcb_IP_tbl[i] == htonl(src)) return i;
  return -1;
}

void nlcb_internal::Arrive(NlCbContext& c, const uint8_t* d, size_t n, uint32_t src) {
  const int slot = PickSlot(c, d, n, src);
  if (slot < 0) return;
  std::memcpy(c.rx_back + SlotOffset(c, slot), d, std::min<size_t>(n, c.rec.stride));
  c.fresh |= 1u << slot;
  c.arrival.fetch_or(1u << slot);
  c.arrived.notify_all();
}

namespace {

// ---- 4. the receive thread --------------------------------------------------------------------

void RecvThread(NlCbContext* c) {
  uint8_t buf[kNlCbMaxDatagram];
  while (c->open.load()) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    // MSG_TRUNC reports an oversized datagram's true length, so it fails the size check.
    const ssize_t n = recvfrom(c->rx_sock, buf, sizeof buf, MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0) continue;
    const uint32_t src = ntohl(from.sin_addr.s_addr);
    // The loss stands for the network between the cabinets: the own broadcast's copy never
    // crosses it.
    if (src != c->rec.own_ip && LossDrops(*c)) continue;
    std::lock_guard<std::mutex> g(c->lock);
    nlcb_internal::Arrive(*c, buf, static_cast<size_t>(n), src);
  }
}

}  // namespace
