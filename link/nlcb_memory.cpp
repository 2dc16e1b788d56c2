// Link transport: the in-memory network that stands in for the sockets in tests and benchmarks.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "link/nlcb.h"
#include "link/nlcb_internal.h"

void nlCbJoinMemory(NlCbContext& c, NlCbMemoryNet& net) {
  if (net.count >= 4) return;
  net.members[net.count++] = &c;
  c.memory = &net;
}

namespace {

int MemberIndex(const NlCbMemoryNet& net, const NlCbContext& c) {
  for (int i = 0; i < net.count; ++i)
    if (net.members[i] == &c) return i;
  return -1;
}

// A damaged datagram reaches the other cabinets damaged; the sender's own copy comes back whole.
void Deliver(NlCbMemoryNet& net, int from, const NlCbMemoryNet::Pending& p, size_t n) {
  const uint32_t src = net.members[from]->rec.own_ip;
  for (int i = 0; i < net.count; ++i) {
    NlCbContext& to = *net.members[i];
    if (!to.open.load()) continue;
    const uint32_t loss = net.fault[from].loss_percent;
    if (i != from && loss && net.rng() % 100 < loss) continue;
    uint8_t d[kNlCbMaxNodeSize];
    std::memcpy(d, p.data, n);
    if (p.damaged && i != from) d[8] ^= 0x5A;  // a node-block word: its checksum no longer holds
    std::lock_guard<std::mutex> g(to.lock);
    nlcb_internal::Arrive(to, d, n, src);
  }
}

}  // namespace

void nlcb_internal::MemorySend(NlCbContext& c) {
  NlCbMemoryNet& net = *c.memory;
  const int i = MemberIndex(net, c);
  if (i < 0 || !c.open.load()) return;
  NlCbMemoryNet::Fault& f = net.fault[i];
  if (f.stopped) return;
  const size_t n = std::min<size_t>(c.rec.stat.nodesize, kNlCbMaxNodeSize);
  NlCbMemoryNet::Pending p;
  p.due = net.sends[i] + f.delay;
  std::memcpy(p.data, c.tx, n);
  p.damaged = f.corrupt > 0;
  if (f.corrupt) --f.corrupt;
  std::vector<NlCbMemoryNet::Pending>& q = net.delayed[i];
  q.push_back(p);
  size_t kept = 0;
  for (size_t k = 0; k < q.size(); ++k) {
    if (q[k].due <= net.sends[i]) {
      Deliver(net, i, q[k], n);
    } else {
      q[kept++] = q[k];
    }
  }
  q.resize(kept);
  ++net.sends[i];
}
