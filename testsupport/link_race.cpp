/*
 * Turns the process-wide default link context into one cabinet of a scripted race by overwriting
 * its state and receive buffer in place. The constructor saves what it replaces, builds a block
 * per node and sets the entrants; the setters then write either the matching state or a node's
 * block, and the destructor restores the saved values. As all scripts share that one context,
 * overlapping ones must end in reverse order of creation.
 */
#include "testsupport/link_race.h"

#include <cstring>

#include "link/link_exchange.h"

namespace testsupport {

// The context's values from before the script. The receive buffer is not among them: it is zeroed
// at both ends instead.
struct LinkRaceScript::Saved {
  int32_t link_id = 0;
  LinkState link;
  uint32_t stride = 0;
  int32_t totalnode = 0;
};

LinkRaceScript::LinkRaceScript(int32_t nodes, int32_t own, const std::vector<uint8_t>& entrants)
    : saved_(std::make_unique<Saved>()) {
  LinkContext& c = LinkDefault();
  saved_->link_id = c.link_id;
  saved_->link = c.link;
  saved_->stride = c.nl.rec.stride;
  saved_->totalnode = c.nl.rec.stat.totalnode;
  std::memset(c.nl.rx, 0, sizeof c.nl.rx);
  c.nl.rec.stride = 1536;
  c.nl.rec.stat.totalnode = nodes;
  // Node 0 gets link id 1 and any other node gets 2, also nodes 2 and 3.
  c.link_id = own == 0 ? 1 : 2;
  LinkState& l = c.link;
  l = LinkState{};
  l.node_id = own;
  l.total_nodes = nodes;
  l.tx_block = reinterpret_cast<LinkNodeBlock*>(nlCbpTx(c.nl));
  std::memset(l.tx_block, 0, sizeof(LinkNodeBlock));
  // The own slot and the echo are one block here.
  l.rx_block = l.echo_block = reinterpret_cast<LinkNodeBlock*>(nlCbpRx(c.nl, -1));
  // Block() compares with link.node_id, so it can be used only after that is set: when own is 0,
  // this is the cabinet's own slot.
  l.master_block = &Block(0);
  CommRaceClear(c);
  // Every block as a cabinet sends it between races.
  for (int32_t n = 0; n < nodes; ++n) {
    LinkNodeBlock& b = Block(n);
    // Copied after CommRaceClear has prepared the send block, and for the own node too, so its
    // echo starts out like the others. Each node then owns its own race.
    b = *l.tx_block;
    b.owner_id = b.root_owner_id = uint8_t(n);
    b.frame = 1;
  }
  SetEntrants(entrants);
}

LinkRaceScript::~LinkRaceScript() {
  LinkContext& c = LinkDefault();
  std::memset(c.nl.rx, 0, sizeof c.nl.rx);
  c.link = saved_->link;
  c.link_id = saved_->link_id;
  c.nl.rec.stride = saved_->stride;
  c.nl.rec.stat.totalnode = saved_->totalnode;
}

LinkContext& LinkRaceScript::ctx() { return LinkDefault(); }
LinkState& LinkRaceScript::state() { return LinkDefault().link; }
LinkMatching& LinkRaceScript::matching() { return LinkDefault().link.m; }

LinkNodeBlock& LinkRaceScript::Block(int32_t node) {
  LinkContext& c = LinkDefault();
  // The own block is reached through slot -1, the others by node number.
  const int32_t slot = node == c.link.node_id ? -1 : node;
  return *reinterpret_cast<LinkNodeBlock*>(nlCbpRx(c.nl, slot));
}

LinkNodeBlock& LinkRaceScript::Owner() { return *LinkDefault().link.owner_block; }
LinkNodeBlock& LinkRaceScript::Sent() { return *LinkDefault().link.tx_block; }

// For node 1 with entrants {0, 1, 2}, this gives ranks 0, 1, 2, pl_car_id 1 and owner 0. Unused
// entries get node 0 and rank 0. When this cabinet is not among the entrants, pl_car_id keeps its
// earlier value.
void LinkRaceScript::SetEntrants(const std::vector<uint8_t>& entrants) {
  LinkState& l = state();
  l.entrants = int32_t(entrants.size());
  for (int32_t e = 0; e < 4; ++e) {
    l.entrant_node[e] = e < l.entrants ? entrants[size_t(e)] : 0;
    l.m.rank[e] = uint8_t(e < l.entrants ? e : 0);
    if (e < l.entrants && entrants[size_t(e)] == l.node_id) l.m.pl_car_id = e;
  }
  SetOwner(entrants.empty() ? l.node_id : entrants[0]);
  l.m.completed = 1;
}

void LinkRaceScript::SetOwner(int32_t node) {
  LinkState& l = state();
  if (node < 0 || node > 3) node = l.node_id;  // an id no cabinet has: this cabinet's own race
  l.owner_id = node;
  // Points into the receive buffer, so later writes to that node's block show through Owner()
  // without another call.
  l.owner_block = node == l.node_id ? l.rx_block : &Block(node);
}

// The mask keeps the index within the four entries by wrapping: e = 5 writes entry 1. The other
// setters by entrant do the same.
void LinkRaceScript::SetRank(int32_t e, int32_t rank) { matching().rank[e & 3] = uint8_t(rank); }

void LinkRaceScript::SetGoal(int32_t e, bool on) {
  uint8_t& f = matching().flags19[e & 3];
  f = on ? uint8_t(f | kLinkBitGoal) : uint8_t(f & ~kLinkBitGoal);
}

void LinkRaceScript::SetTimeUp(int32_t e, bool on) {
  uint8_t& f = matching().flags19[e & 3];
  f = on ? uint8_t(f | kLinkBitTimeUp) : uint8_t(f & ~kLinkBitTimeUp);
}

void LinkRaceScript::SetRankDecided(int32_t e, bool on) { matching().decided[e & 3] = on ? 1u : 0u; }

// The signed value is kept as a byte, so -1 is stored as 0xFF.
void LinkRaceScript::SetMission(int32_t e, int32_t mission) { matching().sel[e & 3][3] = uint8_t(int8_t(mission)); }

// Goes into the current owner's block, not the matching state, so set the owner first. Levels out
// of range are ignored.
void LinkRaceScript::SetBranchLeader(int32_t level, int32_t e) {
  if (level >= 0 && level < kLinkForkLevels) Owner().fork_leader[level] = int8_t(e);
}

void LinkRaceScript::SetPassageRank(int32_t e, int32_t level, int32_t rank) {
  if (level >= 0 && level < kLinkBranchLevels) matching().passage[e & 3][level] = int8_t(rank);
}

void LinkRaceScript::SetCarKind(int32_t e, int32_t kind) { matching().sel[e & 3][1] = uint8_t(int8_t(kind)); }
void LinkRaceScript::SetCarColor(int32_t e, int32_t color) { matching().sel[e & 3][0] = uint8_t(int8_t(color)); }

void LinkRaceScript::SetAtGameOver(int32_t e, bool there) {
  constexpr uint8_t kGameOverStep = 3;  // the sync state a cabinet publishes at the game-over point
  // The entrant is turned into a node through entrant_node, so SetEntrants must already have named
  // it.
  Block(state().entrant_node[e & 3]).sync_state = there ? kGameOverStep : 0;
}

namespace {
std::unique_ptr<LinkRaceScript> s_race;
}  // namespace

void SetLinkedEntrantsForTest(int32_t nodes) {
  // The old script must be gone before a new one is built. Assigning over it would run its
  // destructor after the new constructor and wipe the new race.
  s_race.reset();
  if (nodes <= 1) return;
  // Counts above four are cut: 6 gives nodes 0 to 3.
  if (nodes > 4) nodes = 4;
  std::vector<uint8_t> entrants;
  for (int32_t n = 0; n < nodes; ++n) entrants.push_back(uint8_t(n));
  s_race = std::make_unique<LinkRaceScript>(nodes, 0, entrants);
}

LinkRaceScript* CurrentLinkRace() { return s_race.get(); }

}  // namespace testsupport
