// Link play's per-frame exchange of node blocks.
//
// Sections:
//   1. the cabinet's side: mode, cars and events (the game's own, or a test's)
//   2. frame start: drop check, wait, checksum repair, clock, group, owner, traffic, driver change
//   3. frame end: the own block written and sent, or the program ended, or a race alone
//   4. the program-end line
//   5. the plain functions on the game's own cabinet
#include "link/link_exchange.h"

#include <cstdio>
#include <cstring>

#include "car/car.h"
#include "core/event.h"
#include "core/game_main.h"
#include "core/mode.h"
#include "link/link.h"
#include "link/link_exchange_internal.h"
#include "race/race.h"

// ---- 1. the cabinet's side --------------------------------------------------------------------

int32_t link_internal::Mode(const LinkContext& c) { return c.board ? GetCurrentMode() : c.mode; }

tagEVWORK_CAR* link_internal::Car(LinkContext& c, int32_t ev) {
  if (ev < EV_CAR01 || ev > EV_CAR24) return nullptr;
  if (c.board) return &evwork_car[ev - EV_CAR01];
  return c.cars ? &c.cars[ev - EV_CAR01] : nullptr;
}

int32_t link_internal::EventState(const LinkContext& c, int32_t ev) {
  if (ev < EV_CAR01 || ev > EV_CAR24) return 0;
  return c.board ? CheckEventOpen(ev) : c.event_state[ev - EV_CAR01];
}

LinkDatagram* link_internal::Slot(LinkContext& c, int32_t node) {
  return reinterpret_cast<LinkDatagram*>(nlCbpRx(c.nl, node == c.link.node_id ? -1 : node));
}

LinkDatagram* link_internal::Tx(LinkContext& c) { return reinterpret_cast<LinkDatagram*>(nlCbpTx(c.nl)); }

bool link_internal::RaceMode(int32_t mode) {
  return mode == MODE_START || mode == MODE_GAME || mode == MODE_GOAL;
}

bool link_internal::NodeOk(uint32_t node, const LinkContext& c) {
  return node < 4 && int32_t(node) < c.nl.rec.stat.totalnode;
}

int32_t link_internal::Entrants(const LinkContext& c) {
  return c.link.entrants >= 1 && c.link.entrants <= 4 ? c.link.entrants : 1;
}

namespace {

using namespace link_internal;

bool Running(const LinkContext& c) { return c.link_id != 0 && c.link.up; }

// ---- 2. frame start ---------------------------------------------------------------------------

void TakeGroup(LinkContext& c) {
  if (c.link.node_id == 0) {
    c.link.next_group = SearchUseGroup(c) & 0x0F;
  } else {
    // One bit of four, or the master's byte is not taken.
    const uint32_t g = c.link.master_block->group & 0x0F;
    if (g == 1 || g == 2 || g == 4 || g == 8) c.link.next_group = g;
  }
}

}  // namespace

void CheckSumData(LinkContext& c) {
  LinkState& l = c.link;
  l.checksum_error = 0;
  l.history_pos = (l.history_pos + 4) % 5;
  const int32_t nodes = c.nl.rec.stat.totalnode;
  for (int32_t n = 0; n < nodes && n < 4; ++n) {
    auto* block = reinterpret_cast<LinkNodeBlock*>(Slot(c, n));
    LinkNodeBlock& now = l.history[(l.history_pos + uint32_t(n)) % 5];
    now = *block;
    if (LinkBlockSum(now) == now.checksum) continue;
    // The repair leaves the drop check a whole block to look at: it learns of the damage here.
    ++l.damaged[n];
    now = l.history[(l.history_pos + uint32_t(n) + 1) % 5];
    *block = now;
    ++l.checksum_errors;
    l.checksum_error = 1;
  }
}

void SearchDriverChg(LinkContext& c) {
  LinkState& l = c.link;
  // Requests pass between the entrants of one race only.
  const int32_t entrants = Entrants(c) >= 2 ? Entrants(c) : 0;
  l.dc_seen = 0;
  l.dc_received = 0;
  for (int32_t e = 0; e < entrants; ++e) {
    const uint8_t node = l.entrant_node[e];
    if (node == l.node_id) continue;
    if (!NodeOk(node, c)) {
      ++l.refused;
      continue;
    }
    const LinkNodeBlock& b = Slot(c, node)->block;
    if (b.frame == 0) continue;  // nothing from that cabinet yet
    const uint8_t target = b.flags18 & kLinkDriverChgMask;
    if (target != l.node_id) continue;
    l.dc_in_hit = uint8_t(b.extend_hit >> 4);
    l.dc_in_oth_hit = uint8_t(b.hit_effect & 0x0F);
    l.dc_in_effect = uint8_t(b.hit_effect >> 4);
    l.dc_seen = 1;
    // A request stands in three blocks running: the change opens on its first.
    if (l.dc_in_from != node) {
      l.dc_in_from = node;
      l.dc_received = 1;
      ++l.driver_changes;
      if (c.board) EventOpenDriverChange(1);
    }
    return;
  }
  l.dc_in_from = kLinkNoNode;
}

namespace {

// In lockstep each cabinet holds its frame for the others' next blocks. A cabinet that lost a
// peer's block takes that peer's following one instead, a frame ahead, and would then hold its
// next frame for a block the peer sends only after this cabinet's own: two such cabinets would
// wait on each other until the wait ran out. A block that came a frame ahead stands for the next
// wait as well.
uint32_t LockstepNodes(LinkContext& c) {
  LinkState& l = c.link;
  uint32_t nodes = c.nl.all_nodes;
  for (int32_t n = 0; n < l.total_nodes && n < 4; ++n) {
    if (n == l.node_id || !l.lockstep_ahead[n]) continue;
    nodes &= ~(1u << n);
    l.lockstep_ahead[n] = 0;
  }
  return nodes;
}

void LockstepNote(LinkContext& c) {
  LinkState& l = c.link;
  for (int32_t n = 0; n < l.total_nodes && n < 4; ++n) {
    if (n == l.node_id) continue;
    const uint32_t frame = Slot(c, n)->block.frame;
    const uint32_t moved = frame - l.lockstep_frame[n];
    if (l.lockstep_frame[n] != 0 && moved >= 2 && moved < 0x80000000u) l.lockstep_ahead[n] = 1;
    l.lockstep_frame[n] = frame;
  }
}

}  // namespace

void LinkControlReceive(LinkContext& c) {
  ++c.frame_count;
  LinkState& l = c.link;
  if (!Running(c) || l.dropped) {
    l.clock = c.frame_count;
    return;
  }
  if (!CheckNetFrame(c)) {
    // The cause: the cabinet's blocks kept arriving damaged, or none arrived.
    if (l.drop_damaged) {
      std::printf("link dropped: cabinet %d's blocks failed their check for %u frames\n",
                  l.drop_node + 1, kLinkStallChecks + 1);
    } else {
      std::printf("link dropped: a cabinet stopped sending for %u frames\n", kLinkStallChecks + 1);
    }
  }
  const bool lockstep = c.wait_ms > kLinkFrameWaitMs;
  nlCbSyncRxNodes(c.nl, c.wait_ms, lockstep ? LockstepNodes(c) : c.nl.all_nodes);
  ++l.waits;
  if (c.nl.rec.flags & kNlCbFlagRxTimeout) ++l.wait_timeouts;
  CheckSumData(c);
  if (lockstep) LockstepNote(c);
  l.clock = l.master_block->frame;
  TakeGroup(c);
  ReadOwnerBuffer(c);
  ReceiveOthCarDataArray(c);
  SearchDriverChg(c);
  ++l.frames;
}

// ---- 3. frame end -----------------------------------------------------------------------------

void WriteSysBuffer(LinkContext& c) {
  LinkState& l = c.link;
  LinkNodeBlock& b = Tx(c)->block;
  b.frame = c.frame_count;
  b.entry_timer = l.m.timer;
  b.mode = uint8_t(Mode(c));
  b.group = uint8_t((b.group & 0xF0) | (l.next_group & 0x0F));
  if (c.board) {
    b.extend_hit = uint8_t((b.extend_hit & 0xF0) | (GetTimeExtendCount() & 0x0F));
    b.car_colour = uint8_t(GetSelCarColor());
    b.car_kind = uint8_t(GetSelCarKind());
    b.music = uint8_t(GetSelBgmKind());
    b.mission = uint8_t(GetSelMission());
    b.fork = GetPackedBranchRecord();
    b.flags19 = uint8_t(b.flags19 & ~(kLinkBitGoal | kLinkBitTimeUp));
    if (GetGoalFlag()) b.flags19 |= kLinkBitGoal;
    if (GetTimeUpFlag()) b.flags19 |= kLinkBitTimeUp;
  }
  b.flags18 = uint8_t(b.flags18 & ~kLinkDriverChgMask);
  if (l.dc_blocks_left > 0 && l.dc_target < 4) {
    --l.dc_blocks_left;
    b.flags18 |= l.dc_target;
    b.extend_hit = uint8_t((b.extend_hit & 0x0F) | (l.dc_hit << 4));
    b.hit_effect = uint8_t((l.dc_oth_hit & 0x0F) | (l.dc_effect << 4));
  } else {
    b.flags18 |= kLinkNoNode;
    b.extend_hit &= 0x0F;
    b.hit_effect = 0;
  }
  LinkWriteVotes(c, b);
  RaceOwnerBoard(c);
  b.checksum = LinkBlockSum(b);
}

namespace {

bool AttractMode(int32_t mode) {
  return mode == MODE_WARNING || mode == MODE_INFO || mode == MODE_ADVERTISE || mode == MODE_TITLE ||
         mode == MODE_RATING || mode == MODE_ENTRY;
}

// What is left of a linked race after the others dropped: this cabinet alone.
void RaceAlone(LinkContext& c) {
  LinkState& l = c.link;
  l.owner_id = l.node_id;
  l.owner_block = l.rx_block;
  l.entrants = 1;
  l.entrant_node[0] = uint8_t(l.node_id);
  l.m.pl_car_id = 0;
  l.m.rank[0] = 0;
  l.next_group = 0;
  LinkNodeBlock& b = Tx(c)->block;
  b.root_owner_id = uint8_t(l.node_id);
  b.owner_id = uint8_t(l.node_id);
  b.entrants = 1;
  b.entrant_node[0] = uint8_t(l.node_id);
  b.group = 0;
}

}  // namespace

void LinkControlTrans(LinkContext& c) {
  if (!Running(c)) return;
  const int32_t mode = Mode(c);
  if (mode == MODE_ERROR) return;
  LinkState& l = c.link;
  if (!l.dropped) {
    WriteSysBuffer(c);
    TransPlCarData(c);
    TransOthCarData(c);
    nlCbSyncTx(c.nl);
    return;
  }
  if (AttractMode(mode)) {
    if (l.launch_requests++ == 0) std::printf("link dropped: the program ends\n");
    if (c.board) RequestLaunchProgram(0);
    return;
  }
  RaceAlone(c);
  WriteSysBuffer(c);
}

// ---- 4. the program-end line ------------------------------------------------------------------

void LinkPrintSummary(LinkContext& c) {
  LinkState& l = c.link;
  if (!Running(c) || l.summary_printed) return;
  l.summary_printed = true;
  std::printf("link: %u frames exchanged, %u checksum repairs, %u records refused, %u of %u waits timed out\n",
              l.frames, l.checksum_errors, l.refused, l.wait_timeouts, l.waits);
}

LinkOthCarRecord LinkFillerRecord() {
  LinkOthCarRecord r{};
  r.identity = 255;
  r.bits = 0xF839;  // bytes 4 and 5: 39 F8
  r.state = 0x1E;
  r.flags = 0x1E;
  return r;
}

// ---- 5. the plain functions on the game's own cabinet -----------------------------------------

void LinkControlReceive() { LinkControlReceive(LinkDefault()); }
void LinkControlTrans(void*) { LinkControlTrans(LinkDefault()); }
void WriteSysBuffer() { WriteSysBuffer(LinkDefault()); }
void CheckSumData() { CheckSumData(LinkDefault()); }
void SearchDriverChg() { SearchDriverChg(LinkDefault()); }
uint32_t LinkGetCommonClock() { return LinkDefault().link.clock; }
uint32_t CommRace_GetTimeStampTimer() { return CommRace_GetTimeStampTimer(LinkDefault()); }
