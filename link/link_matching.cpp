// The entry matching: which linked cabinets race together and which of them owns the race.
//
// A player who starts opens an entry (960 frames); cabinets whose players start meanwhile join it;
// entries opened together merge into the one of the lowest node id (each block's byte 22 names the
// root of the entry its cabinet follows); the owner gathers its entrants and closes the entry. In
// operation mode the entry tower's switches open, cancel and close entries.
//
// Sections:
//   1. the cabinet's inputs (the game's own, or a test's)
//   2. blocks and small helpers
//   3. start
//   4. searches and checks
//   5. merging entries
//   6. cancels and being alone
//   7. waiting, frame by frame
#include <cstdio>
#include <cstdlib>

#include "cabinet/bookkeeping.h"
#include "cabinet/cabinet.h"
#include "cabinet/io.h"
#include "link/link.h"
#include "link/link_exchange.h"
#include "link/link_exchange_internal.h"
#include "race/race.h"

namespace {

using namespace link_internal;

// ---- 1. the cabinet's inputs ------------------------------------------------------------------

bool OperationMode(const LinkContext& c) { return c.board ? asgGetOperationMode() != 0 : c.input.operation_mode != 0; }

// The test input holds two towers, so a tower index outside 0 and 1 reads as off there instead of
// reading past the array.
bool TowerOn(const LinkContext& c, int32_t tower) {
  if (c.board) return hardacuGetTowerOperation(tower) != 0;
  return tower >= 0 && tower < 2 && c.input.tower_on[tower];
}

bool StartOn(const LinkContext& c) { return c.board ? SwitchOn(SW_START) != 0 : (c.input.sw_on & SW_START) != 0; }

// Switch bit 15 held with a brake of either driver side pressed past its middle.
bool DeclineHeld(const LinkContext& c) {
  const bool held = c.board ? SwitchNow(0x8000) != 0 : (c.input.sw_now & 0x8000) != 0;
  if (!held) return false;
  const int32_t a = c.board ? GetVolume(10) : c.input.brake[0];
  const int32_t b = c.board ? GetVolume(14) : c.input.brake[1];
  return a >= 129 || b >= 129;
}

uint32_t Random(const LinkContext& c) { return c.board ? uint32_t(std::rand()) : c.input.random; }

void ChangeEntryView(LinkContext& c, int32_t entered) {
  c.entry_view = entered;
  if (c.board) Sel_EntryWait_ChangeEntry(entered);
}

// ---- 2. blocks and small helpers --------------------------------------------------------------

LinkNodeBlock& Own(LinkContext& c) { return *c.link.tx_block; }

// The count the network reports is clamped to 0 to 4, because the loops below use it as the limit
// when they index the slots.
int32_t Nodes(const LinkContext& c) {
  const int32_t n = c.nl.rec.stat.totalnode;
  return n < 0 ? 0 : (n > 4 ? 4 : n);
}

// Node n's block of this frame (the own one as the network returned it).
const LinkNodeBlock& Block(LinkContext& c, int32_t n) { return Slot(c, n)->block; }

bool Active(const LinkContext& c) { return c.link_id != 0 && c.link.up && !c.link.dropped; }

// Both 0 and the -1 at which OwnerTimer holds count as not running.
bool TimerRuns(const LinkNodeBlock& b) { return b.entry_timer > 0; }

// Only the high four bits are replaced: 0x25 put on a group of 0x13 gives 0x23. The low four bits
// belong to the block and must survive.
void SetGroup(LinkNodeBlock& b, uint8_t group_bits) { b.group = uint8_t((group_bits & 0xF0) | (b.group & 0x0F)); }

// Publishes the new owner and root and takes over its group bits. LinkIsOwner compares pointers,
// so for the own node owner_block has to be rx_block itself. The local timer is left alone; an
// owner giving way must clear it.
void Follow(LinkContext& c, int32_t node) {
  LinkState& l = c.link;
  LinkNodeBlock& t = Own(c);
  t.owner_id = t.root_owner_id = uint8_t(node);
  SetGroup(t, Block(c, node).group);
  l.owner_id = node;
  l.owner_block = node == l.node_id ? l.rx_block : &Slot(c, node)->block;
}

// Leaves the root, the group and the timer to the caller. Initialize sets them afterwards for a
// new entry, ClientMerge for one it takes over.
void BecomeOwner(LinkContext& c) {
  LinkState& l = c.link;
  l.owner_id = l.node_id;
  l.owner_block = l.rx_block;
  Own(c).owner_id = uint8_t(l.node_id);
}

// On a client the list was copied from the owner's board, so this tells whether the owner has
// accepted a cabinet.
bool OwnerListHolds(const LinkContext& c, int32_t node) {
  for (int32_t e = 0; e < c.link.entrants && e < 4; ++e) {
    if (c.link.entrant_node[e] == node) return true;
  }
  return false;
}

// The cabinet races alone: its own root owner and only entrant.
void OwnRaceAlone(LinkContext& c) {
  LinkState& l = c.link;
  LinkNodeBlock& t = Own(c);
  const uint8_t own = uint8_t(l.node_id);
  t.owner_id = t.root_owner_id = own;
  t.entrants = 1;
  for (uint8_t& n : t.entrant_node) n = 0;
  t.entrant_node[0] = own;
  // Clearing the high bits gives the race group back: SearchUseGroup collects these bits from each
  // node's block.
  t.group &= 0x0F;
  t.flags18 = uint8_t((t.flags18 | kLinkBitVacant) & ~kLinkBitCancel);
  l.entrants = 1;
  for (uint8_t& n : l.entrant_node) n = 0;
  l.entrant_node[0] = own;
  l.m.pl_car_id = 0;
  l.owner_id = kLinkNoOwner;
  // With owner_block at rx_block LinkIsOwner holds although owner_id names no node, so
  // IntegrateRaceGroup takes the owner's path, where a timer of 0 ends the merge at once.
  l.owner_block = l.rx_block;
}

}  // namespace

// ---- 3. start ---------------------------------------------------------------------------------

void CommMatching_Initialize(LinkContext& c) {
  if (!Active(c)) return;
  LinkState& l = c.link;
  LinkMatching& m = l.m;
  LinkNodeBlock& t = Own(c);
  t.flags18 &= uint8_t(~(kLinkBitVacant | kLinkBitSkip | kLinkBitStop | kLinkBitEnd | kLinkBitCancel));
  t.sync_state = 0;
  m.owner_cancel = m.client_cancel = 0;
  m.wait_new_entry = m.cancel_end = 0;
  m.owner_change = 0;
  m.refuse_after = 0;
  m.stop_count = 0;
  LinkResetVotes(c);
  // A player who declines from the start has a closed entry straight away: completed is already 1,
  // so the first CommMatching_WaitEntry returns 1.
  if (!OperationMode(c) && DeclineHeld(c)) {
    m.completed = 1;
    m.refuse_before = 1;
    m.timer = 0;
    OwnRaceAlone(c);
    return;
  }
  // A cabinet whose owner_block is still rx_block, as CommRaceClear leaves it, skips the search
  // and opens an entry of its own. To join one, the caller runs EntryCallSearch first, as
  // WaitNewEntry does, so that owner_block already points at another node.
  if (!LinkIsOwner(c) && EntryCallSearch(c)) {
    m.timer = 0;
    t.root_owner_id = l.echo_block->owner_id;
    SetGroup(t, l.owner_block->group);
  } else {
    BecomeOwner(c);
    m.timer = kLinkEntryFrames;
    t.root_owner_id = uint8_t(l.node_id);
    SetGroup(t, uint8_t((l.next_group & 0x0F) << 4));
  }
  m.completed = 0;
  m.refuse_before = 0;
  // A freshly opened entry can give way in this same call if a lower node's entry is running.
  IntegrateRaceGroup(c);
  // 0x40000000 is half of a 31-bit range: 0x3FFFFFFF still takes type_tbl_b, 0x40000000 takes
  // type_tbl_a.
  l.branch_table = Random(c) < 0x40000000u ? type_tbl_b : type_tbl_a;
  for (uint8_t& f : l.branch_flags) f = 0;
}

// ---- 4. searches and checks -------------------------------------------------------------------

int32_t EntryCallSearch(LinkContext& c) {
  if (!Active(c)) return 0;
  // Goes up from node 0, so the lowest node with a running entry wins, the own one included. A
  // find also changes the owner here and in the own block, though not the root; without a find
  // nothing changes.
  for (int32_t n = 0; n < Nodes(c); ++n) {
    if (!TimerRuns(Block(c, n))) continue;
    LinkState& l = c.link;
    l.owner_id = n;
    l.owner_block = n == l.node_id ? l.rx_block : &Slot(c, n)->block;
    Own(c).owner_id = uint8_t(n);
    return 1;
  }
  return 0;
}

int32_t SearchVacantMachine(LinkContext& c) {
  if (!Active(c)) return 0;
  int32_t vacant = 0;
  for (int32_t n = 0; n < Nodes(c); ++n) {
    if (n != c.link.node_id && (Block(c, n).flags18 & kLinkBitVacant)) ++vacant;
  }
  return vacant;
}

// Rebuilds the entrant list in two passes: entrants already listed keep their order, then
// newcomers follow in node order. With own node 2, a list of 2, 3 and node 1 joining, the result
// is 2, 3, 1. The order matters, because InitRank ranks by position and ownerEntryCancel hands the
// entry to position 1.
int32_t CheckEntrant(LinkContext& c) {
  LinkState& l = c.link;
  const uint8_t own = uint8_t(l.node_id);
  auto joins = [&](int32_t n) {
    if (n == own || n >= Nodes(c)) return false;
    const LinkNodeBlock& b = Block(c, n);
    // A cabinet that cancels may still name this one as its root, so its cancel bit has to keep it
    // out.
    return b.root_owner_id == own && !(b.flags18 & kLinkBitCancel);
  };
  uint8_t list[4] = {own, 0, 0, 0};
  int32_t count = 1;
  auto listed = [&](int32_t n) {
    for (int32_t i = 0; i < count; ++i) {
      if (list[i] == n) return true;
    }
    return false;
  };
  for (int32_t e = 1; e < l.entrants && e < 4; ++e) {
    if (joins(l.entrant_node[e]) && !listed(l.entrant_node[e])) list[count++] = l.entrant_node[e];
  }
  for (int32_t n = 0; n < Nodes(c) && count < 4; ++n) {
    if (joins(n) && !listed(n)) list[count++] = uint8_t(n);
  }
  l.entrants = count;
  for (int32_t e = 0; e < 4; ++e) l.entrant_node[e] = list[e];
  // Positions may have shifted, so ranks set for the old list no longer fit.
  CommMatching_InitRank(c);
  return count;
}

void CommMatching_InitRank(LinkContext& c) {
  LinkMatching& m = c.link.m;
  for (int32_t e = 0; e < 4; ++e) {
    m.rank[e] = uint8_t(e < c.link.entrants ? e : 0);
    m.decided[e] = 0;
  }
}

// Counts the cabinets still on their way here: their owner already follows this cabinet, but they
// do not yet. If node 1 has given way to node 0 and node 2 still shows owner 1 and root 1, node 0
// counts node 2 and OwnerWait keeps the entry open until node 2's root is 0.
int32_t CheckExitEntryWait(LinkContext& c) {
  if (!Active(c)) return 0;
  const int32_t own = c.link.node_id;
  int32_t moving = 0;
  for (int32_t n = 0; n < Nodes(c); ++n) {
    if (n == own) continue;
    const LinkNodeBlock& b = Block(c, n);
    // A vacant cabinet only watches the entry from the attract modes (it follows the owner there
    // too): counting it would hold the entry open for a cabinet that never joins.
    if (b.flags18 & kLinkBitVacant) continue;
    // The range test comes first because owner_id is a received value and indexes a slot on the
    // next line.
    if (b.owner_id >= Nodes(c) || b.root_owner_id == own) continue;
    if (Block(c, b.owner_id).root_owner_id == own) ++moving;
  }
  return moving;
}

// Finds a running entry that is its own root and so has not merged yet. Once the own timer has run
// out it reports none, so the entry can close without waiting for a merge.
int32_t CheckOtherRaceOwner(LinkContext& c) {
  if (!Active(c) || c.link.m.timer <= 0) return 0;
  for (int32_t n = 0; n < Nodes(c); ++n) {
    if (n == c.link.owner_id) continue;
    const LinkNodeBlock& b = Block(c, n);
    if (TimerRuns(b) && b.root_owner_id == n) return 1;
  }
  return 0;
}

// Raises the own ready mark and returns how many entrants have not shown theirs; 0 means all are
// ready. The own mark is read from the returned block as well, so it counts only after it has gone
// round the network.
int32_t CheckReadyToStart(LinkContext& c) {
  if (!Active(c)) return 0;
  Own(c).sync_state = 1;
  int32_t waiting = 0;
  for (int32_t e = 0; e < c.link.entrants && e < 4; ++e) {
    const int32_t n = c.link.entrant_node[e];
    if (n >= Nodes(c) || Block(c, n).sync_state != 1) ++waiting;
  }
  return waiting;
}

namespace {

bool AnyEntrantBit(LinkContext& c, uint8_t bit) {
  for (int32_t e = 0; e < c.link.entrants && e < 4; ++e) {
    const int32_t n = c.link.entrant_node[e];
    if (n < Nodes(c) && (Block(c, n).flags18 & bit)) return true;
  }
  return false;
}

}  // namespace

int32_t CheckEntryTimerSkipRequest(LinkContext& c) { return AnyEntrantBit(c, kLinkBitSkip) ? 1 : 0; }
int32_t CheckEntryTimerStopRequest(LinkContext& c) { return AnyEntrantBit(c, kLinkBitStop) ? 1 : 0; }
int32_t CheckEntryEndRequest(LinkContext& c) { return AnyEntrantBit(c, kLinkBitEnd) ? 1 : 0; }

// Turns this frame's switches into requests the owner reads from the block. The first use of tower
// switch 0 asks for a stop; from a stop_count of 60 it asks for the end. Between 1 and 59 it asks
// for nothing, so the use that stopped the timer does not also end the entry.
void CheckEntryTowerOperation(LinkContext& c) {
  LinkNodeBlock& t = Own(c);
  const LinkMatching& m = c.link.m;
  t.flags18 &= uint8_t(~(kLinkBitSkip | kLinkBitStop | kLinkBitEnd));
  if (StartOn(c)) t.flags18 |= kLinkBitSkip;
  if (!TowerOn(c, 0)) return;
  if (m.stop_count == 0) {
    t.flags18 |= kLinkBitStop;
  } else if (m.stop_count > 59) {
    t.flags18 |= kLinkBitEnd;
  }
}

// ---- 5. merging entries -----------------------------------------------------------------------

namespace {

// The owner of a running entry gives way to a lower node's running entry.
void OwnerMerge(LinkContext& c) {
  LinkState& l = c.link;
  if (l.m.timer <= 0 || l.node_id <= 0) return;
  for (int32_t n = 0; n < l.node_id && n < Nodes(c); ++n) {
    const LinkNodeBlock& b = Block(c, n);
    // A lower node that already follows someone else is passed over; only an entry that is its own
    // root can be joined.
    if (!TimerRuns(b) || b.root_owner_id != n) continue;
    Follow(c, n);
    // Ends this cabinet's own entry. Its former clients see the new root in its block and move on
    // through ClientMerge.
    l.m.timer = 0;
    return;
  }
}

// The chain of roots from `node`, followed for at most four steps: peers whose roots form a loop
// would otherwise keep it going for ever. -1 when no root is found.
int32_t ChainRoot(LinkContext& c, int32_t node) {
  // Four steps are just enough for four nodes: with the roots 3 to 2, 2 to 1 and 1 to 0, the
  // fourth step finds that 0 is its own root.
  for (int32_t step = 0; step < 4; ++step) {
    if (node < 0 || node >= Nodes(c)) return -1;
    const int32_t next = Block(c, node).root_owner_id;
    if (next == node) return node;
    node = next;
  }
  return -1;
}

// Compares the root the owner publishes with the own one and follows a change: take the entry
// over, move to the new root, or, if that root is itself moving, put the decision off to the next
// call.
void ClientMerge(LinkContext& c) {
  LinkState& l = c.link;
  LinkMatching& m = l.m;
  if (m.owner_change) {
    m.owner_change = 0;
    const int32_t root = ChainRoot(c, m.change_to);
    if (root >= 0 && TimerRuns(Block(c, root))) Follow(c, root);
    return;
  }
  if (!l.owner_block) return;
  const int32_t root = l.owner_block->root_owner_id;
  if (root == Own(c).root_owner_id) return;
  // The owner has named this cabinet, as ownerEntryCancel does when it hands over. The timer is
  // read first because BecomeOwner points owner_block elsewhere.
  if (root == l.node_id) {
    const int16_t timer = l.owner_block->entry_timer;
    Own(c).root_owner_id = uint8_t(l.node_id);
    SetGroup(Own(c), l.rx_block->group);
    BecomeOwner(c);
    m.timer = timer;
    return;
  }
  if (root >= Nodes(c)) return;  // a root no cabinet has: nothing to follow
  const LinkNodeBlock& r = Block(c, root);
  if (TimerRuns(r) && r.root_owner_id == root) {
    Follow(c, root);
    return;
  }
  m.owner_change = 1;
  m.change_to = root;
}

}  // namespace

void IntegrateRaceGroup(LinkContext& c) {
  if (!Active(c)) return;
  if (LinkIsOwner(c)) {
    OwnerMerge(c);
  } else if (c.link.owner_id != kLinkNoOwner) {
    ClientMerge(c);
  }
}

// ---- 6. cancels and being alone ---------------------------------------------------------------

namespace {

// Unlike a refusal at the start this leaves completed at 0 and sets wait_new_entry, so
// CommMatching_WaitEntry goes on to look for another entry to join.
void BeAlone(LinkContext& c) {
  LinkMatching& m = c.link.m;
  m.completed = 0;
  m.refuse_before = 1;
  m.timer = 0;
  OwnRaceAlone(c);
  m.owner_cancel = m.client_cancel = 0;
  ChangeEntryView(c, 0);
  m.wait_new_entry = 1;
}

}  // namespace

// Hands the entry to the second entrant and drops this cabinet from the front: 0, 2, 3 becomes 2,
// 3 with node 2 as owner. The cancel bit stops the new owner from listing this cabinet again. With
// nobody to hand over to, the cabinet is alone and the cancel is finished.
void ownerEntryCancel(LinkContext& c) {
  LinkState& l = c.link;
  if (l.entrants <= 1) {
    BeAlone(c);
    l.m.cancel_end = 1;
    return;
  }
  const int32_t next = l.entrant_node[1];
  for (int32_t e = 0; e < 3; ++e) l.entrant_node[e] = l.entrant_node[e + 1];
  l.entrant_node[3] = 0;
  --l.entrants;
  l.m.next_owner = next;
  LinkNodeBlock& t = Own(c);
  t.owner_id = t.root_owner_id = uint8_t(next);
  t.flags18 |= kLinkBitCancel;
  l.owner_id = next;
  l.owner_block = &Slot(c, next)->block;
  l.m.owner_cancel = 1;
}

// ---- 7. waiting -------------------------------------------------------------------------------

namespace {

// Rebuilds the list as a side effect, so OwnerWait has to test this first in its conditions. A
// join or leave holds the entry open until echo_block carries the new count.
bool Settled(LinkContext& c) {
  const int32_t count = CheckEntrant(c);
  return count == c.link.echo_block->entrants;
}

// Clients count too, from the owner's published timer, so their tower switch passes from stop to
// end as the owner's does. The cap of 61 lies just above the 60 that the end request needs.
void CountStop(LinkContext& c) {
  LinkMatching& m = c.link.m;
  if (c.link.owner_block && c.link.owner_block->entry_timer == kLinkEntryStopped && m.stop_count < 61) {
    ++m.stop_count;
  }
}

int32_t WaitNewEntry(LinkContext& c) {
  if (EntryCallSearch(c)) {
    if (TowerOn(c, 1)) {
      CommMatching_Initialize(c);
      ChangeEntryView(c, 1);
    }
  } else {
    c.link.m.cancel_end = 1;
  }
  return 0;
}

// Three cases: the next owner is cancelling too, so the entry is passed on again; it has become
// its own root, so this cabinet can leave; otherwise the handover is published again until it
// does.
void AfterOwnerCancel(LinkContext& c) {
  LinkState& l = c.link;
  if (l.owner_block->flags18 & kLinkBitCancel) {
    ownerEntryCancel(c);
  } else if (l.m.next_owner == l.owner_block->root_owner_id) {
    BeAlone(c);
  } else {
    Own(c).owner_id = Own(c).root_owner_id = uint8_t(l.m.next_owner);
  }
}

int32_t ClientWait(LinkContext& c) {
  LinkState& l = c.link;
  if (OperationMode(c) && TowerOn(c, 1)) {
    // The cabinet does not leave yet: CommMatching_WaitEntry makes it alone once the owner's list
    // no longer holds it.
    Own(c).flags18 |= kLinkBitCancel;
    l.m.client_cancel = 1;
    return 0;
  }
  // A timer at its end is not enough: the owner's board must have been accepted and must list this
  // cabinet.
  if (l.owner_block->entry_timer <= 0 && !l.m.unsettled && OwnerListHolds(c, l.node_id)) l.m.completed = 1;
  return l.m.completed;
}

// At most one thing happens per call. A stopped entry waits for an end request; a stop goes before
// a skip, and a skip before the normal count.
void OwnerTimer(LinkContext& c) {
  LinkMatching& m = c.link.m;
  if (m.stop_count > 0) {
    if (CheckEntryEndRequest(c)) m.timer = 0;
  } else if (CheckEntryTimerStopRequest(c)) {
    m.stop_count = 1;
    m.timer = kLinkEntryStopped;
  } else if (m.timer >= 60 && CheckEntryTimerSkipRequest(c)) {
    // The integer division drops the remainder, so 959 becomes 900.
    m.timer = int16_t(m.timer / 60 * 60);
  } else if (m.timer > -1) {
    --m.timer;  // held at -1: a 16-bit count would come round to a running timer again
  }
}

int32_t OwnerWait(LinkContext& c) {
  LinkState& l = c.link;
  LinkMatching& m = l.m;
  if (OperationMode(c)) {
    if (TowerOn(c, 1)) {
      ownerEntryCancel(c);
      return 0;
    }
    if (Settled(c) && !CheckOtherRaceOwner(c) && TowerOn(c, 0)) {
      m.timer = 0;
      m.completed = 1;
    }
    return m.completed;
  }
  OwnerTimer(c);
  if (l.entrants <= 1 && DeclineHeld(c)) {
    m.refuse_after = 1;
    if (m.timer > 5) m.timer = 5;
  }
  // The entry closes early when no vacant cabinet is left that could join. Even with the timer
  // out, it waits for an agreed count and for cabinets still moving here.
  if (Settled(c) && !CheckOtherRaceOwner(c) && CheckExitEntryWait(c) == 0 &&
      (m.timer <= 0 || SearchVacantMachine(c) == 0)) {
    m.timer = 0;
    m.completed = 1;
  }
  return m.completed;
}

}  // namespace

// Meant for one call per frame, since the timer and the stop count advance by calls. The states
// are tested from the most final down, and each one that returns early keeps the later steps from
// touching an entry that is closed or being left.
int32_t CommMatching_WaitEntry(LinkContext& c) {
  if (!Active(c)) return 1;
  LinkState& l = c.link;
  LinkMatching& m = l.m;
  if (m.completed) return 1;
  if (m.cancel_end) return 0;
  if (m.wait_new_entry) return WaitNewEntry(c);
  CountStop(c);
  if (m.owner_cancel) {
    AfterOwnerCancel(c);
    return 0;
  }
  IntegrateRaceGroup(c);
  if (m.client_cancel) {
    if (!OwnerListHolds(c, l.node_id)) BeAlone(c);
    return 0;
  }
  // The owner closed its entry without this cabinet, so it starts over with another running entry
  // or one of its own.
  if (!LinkIsOwner(c) && !OwnerListHolds(c, l.node_id) && l.owner_block->entry_timer <= 0) {
    EntryCallSearch(c);
    CommMatching_Initialize(c);
    return 0;
  }
  if (!OperationMode(c)) CheckEntryTowerOperation(c);
  // Asked again here because IntegrateRaceGroup may just have changed who the owner is.
  const int32_t entered = LinkIsOwner(c) ? OwnerWait(c) : ClientWait(c);
  if (entered && c.board) {
    std::printf("link entry closed: %d entrants, this cabinet node %d%s\n", l.entrants, l.node_id,
                LinkIsOwner(c) ? " (owner)" : "");
  }
  return entered;
}

int32_t CommMatching_Completion(LinkContext& c) {
  if (!Active(c)) return 1;
  if (!c.link.m.completed) return 0;
  if (CheckReadyToStart(c) != 0) return 0;
  // Both votes are counted every frame: each converges on the owner's result.
  const int32_t no_handi = DecideNoHandiMode(c);
  const int32_t player_only = DecidePlayerOnlyMode(c);
  return no_handi && player_only ? 1 : 0;
}

void SetVacant(LinkContext& c) {
  // Needs only a block to write to, not a running link, so the mark can be set before the link is
  // up.
  if (c.link_id && c.link.tx_block) Own(c).flags18 |= kLinkBitVacant;
}

void ClearVacant(LinkContext& c) {
  if (c.link_id && c.link.tx_block) Own(c).flags18 &= uint8_t(~kLinkBitVacant);
}
