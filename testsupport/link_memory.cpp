/*
 * Puts each cabinet by hand into the state a finished start-up leaves, joins them all to one
 * in-memory network, and then drives the link exchange for all of them in step. The contexts hold
 * plain pointers to car arrays that the lab owns, and share its network object. Frame lets every
 * cabinet receive before the first one sends, so the order of the cabinets does not decide who
 * sees a block of the same frame.
 */
#include "testsupport/link_memory.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/build_settings.h"
#include "link/nlcb_internal.h"

namespace testsupport {

LinkMemoryLab::LinkMemoryLab(int cabinets) {
  for (int i = 0; i < cabinets; ++i) {
    auto c = std::make_unique<LinkContext>();
    LinkSettings& s = c->settings;
    s.total_machines = cabinets;
    // Link ids count from 1 and node ids from 0: the first cabinet has link_id 1 and nodeID 0.
    s.link_id = i + 1;
    s.group = 1;
    InitNetwork(*c);
    nlCbInit(c->nl);
    __nlcbstat__ stat{};
    stat.transmode = i == 0 ? 0 : 1;
    stat.totalnode = cabinets;
    stat.nodeID = i;
    stat.nodesize = kLinkNodeSize;
    std::memcpy(&stat.gameID, kProductCode, 4);
    stat.version = kLinkVersion;
    std::snprintf(stat.IP, sizeof stat.IP, "127.0.0.%d", (i & 3) + 1);
    std::snprintf(stat.SubnetMask, sizeof stat.SubnetMask, "255.0.0.0");
    nlCbPrepare(c->nl, &stat);
    nlCbJoinMemory(c->nl, net_);
    commLink(c->nl, stat.port);
    // Stored directly in place of stepping nlCbInitLoop; the transport counts as started from here
    // on.
    c->nl.ilm.store(NLCB_ILM_END);
    LinkBindBuffers(*c);
    c->link.up = 1;
    c->link.entrant_node[0] = uint8_t(i);
    cars_.push_back(std::make_unique<tagEVWORK_CAR[]>(24));
    // A borrowed pointer: the array stays where it is when cars_ grows, because the vector moves
    // only the owning pointers.
    c->cars = cars_.back().get();
    for (int k = 0; k < 24; ++k) {
      // The game's car works are static, so zero before their constructor clears the flag word;
      // these come from the heap, which promises nothing.
      std::memset(static_cast<void*>(&c->cars[k]), 0, sizeof c->cars[k]);
      // Events 9 to 32 for indexes 0 to 23, the same offset that Car() subtracts.
      c->cars[k].event_id = 9 + k;
      c->cars[k].link_bytes[0] = c->cars[k].link_bytes[1] = kLinkNoNode;
    }
    ctx_.push_back(std::move(c));
  }
}

LinkMemoryLab::~LinkMemoryLab() {
  // Runs before the members are destroyed, so net_ still exists while the transports that joined
  // it stop.
  for (auto& c : ctx_) nlCbStop(c->nl);
}

void LinkMemoryLab::SetRace(const std::vector<uint8_t>& entrants) {
  for (auto& c : ctx_) {
    c->link.entrants = int32_t(entrants.size());
    for (size_t e = 0; e < entrants.size() && e < 4; ++e) c->link.entrant_node[e] = entrants[e];
    // With no entrants, each cabinet owns its own race.
    c->link.owner_id = entrants.empty() ? c->link.node_id : entrants[0];
  }
}

void LinkMemoryLab::SetMode(int32_t mode) {
  for (auto& c : ctx_) c->mode = mode;
}

void LinkMemoryLab::ReceiveAll() {
  for (auto& c : ctx_) LinkControlReceive(*c);
}

void LinkMemoryLab::TransAll() {
  for (auto& c : ctx_) LinkControlTrans(*c);
}

void LinkMemoryLab::Frame(int frames) {
  for (int f = 0; f < frames; ++f) {
    ReceiveAll();
    TransAll();
  }
}

void DeliverDatagram(NlCbContext& to, const std::vector<uint8_t>& datagram, uint32_t src) {
  // Arrive is entered with the context's lock held.
  std::lock_guard<std::mutex> g(to.lock);
  nlcb_internal::Arrive(to, datagram.data(), datagram.size(), src);
}

}  // namespace testsupport
