// The race owner's board and the race queries: the owner publishes the entrants, their ranks and
// passage ranks, the race's fork record, the common game timer and time stamp and the branch scenes
// in its node block; every cabinet reads them from the owner's block.
//
// Sections:
//   1. helpers
//   2. reading the owner's board
//   3. ranks, passage ranks and branch scenes (owner)
//   4. writing the owner's board
//   5. clearing a race, groups
//   6. queries on a given cabinet
//   7. the plain functions on the game's own cabinet
#include <algorithm>
#include <cstring>

#include "cabinet/bookkeeping.h"
#include "core/mode.h"
#include "link/link.h"
#include "link/link_exchange.h"
#include "link/link_exchange_internal.h"
#include "race/race.h"

namespace {

using namespace link_internal;

// ---- 1. helpers -------------------------------------------------------------------------------

int32_t Nodes(const LinkContext& c) {
  const int32_t n = c.nl.rec.stat.totalnode;
  return n < 0 ? 0 : (n > 4 ? 4 : n);
}

// Entrant loops index arrays of four, so the stored count is clamped before use.
int32_t EntrantCount(const LinkContext& c) {
  return c.link.entrants < 0 ? 0 : (c.link.entrants > 4 ? 4 : c.link.entrants);
}

// An entrant whose node no cabinet has reads as an empty datagram.
const LinkDatagram& EntrantDatagram(LinkContext& c, int32_t e) {
  // Static because the function returns a reference to it.
  static const LinkDatagram none{};
  const uint8_t node = c.link.entrant_node[e];
  return NodeOk(node, c) ? *Slot(c, node) : none;
}

bool AtGoal(LinkContext& c, int32_t e) {
  // Running out of time counts as an end of the race just as the goal does, so such a car can also
  // have its rank decided.
  return (EntrantDatagram(c, e).block.flags19 & (kLinkBitGoal | kLinkBitTimeUp)) != 0;
}

int32_t CarLevel(const LinkDatagram& d) { return GetNowStageLevel(int32_t(d.pl.place.stage)); }

bool GameOver(int32_t mode) {
  // Goal mode lies inside the range but is left out, because cars may still be racing then and
  // their ranks have to go on being sorted.
  return mode == MODE_GIVEUP || (mode >= MODE_TIMEUP && mode <= MODE_G_NAMEENTRY && mode != MODE_GOAL);
}

// ---- 2. reading the owner's board -------------------------------------------------------------

// The owner's entrant list, ranks and passage ranks, taken only when every value is in range.
bool TakeOwnerBoard(LinkContext& c) {
  // Checks the whole board before writing, so a refused one leaves the previous list and ranks in
  // place. With two entrants each rank must be 0 or 1. Two equal ranks pass this test;
  // SortRaceRank copes with them if this cabinet later sorts.
  LinkState& l = c.link;
  const LinkNodeBlock& o = *l.owner_block;
  if (o.frame == 0) return false;  // nothing from the owner yet
  const int32_t n = o.entrants;
  if (n < 1 || n > 4) return false;
  for (int32_t e = 0; e < n; ++e) {
    if (!NodeOk(o.entrant_node[e], c) || o.entrant_rank[e] >= n) return false;
    for (int32_t f = 0; f < e; ++f) {
      if (o.entrant_node[f] == o.entrant_node[e]) return false;
    }
  }
  l.entrants = n;
  LinkMatching& m = l.m;
  for (int32_t e = 0; e < 4; ++e) {
    const bool used = e < n;
    l.entrant_node[e] = used ? o.entrant_node[e] : 0;
    m.rank[e] = used ? o.entrant_rank[e] : 0;
    m.decided[e] = used && o.rank_decided[e] ? 1 : 0;
    for (int32_t level = 0; level < kLinkBranchLevels; ++level) {
      const int8_t r = o.passage_rank[e * kLinkBranchLevels + level];
      // A bad passage rank does not refuse the board; it only reads as -1, not known.
      m.passage[e][level] = used && r >= 0 && r < n ? r : -1;
    }
  }
  return true;
}

}  // namespace

// Ownership is decided by pointer identity, not by owner_id. Code that changes the owner therefore
// has to set owner_block, and to rx_block for the own node.
bool LinkIsOwner(const LinkContext& c) { return c.link.owner_block && c.link.owner_block == c.link.rx_block; }

// Does not ask whether the link is up, only that there is a link and a block to send.
bool LinkRaceLinked(const LinkContext& c) { return c.link_id != 0 && c.link.tx_block != nullptr; }

// Renews owner_block from owner_id, then takes the owner's board and gathers the entrants' choices
// and flags. An owner skips the board, since its own list is the source. If a client refuses the
// board, unsettled keeps ClientWait from closing the entry.
void ReadOwnerBuffer(LinkContext& c) {
  LinkState& l = c.link;
  if (NodeOk(uint32_t(l.owner_id), c)) {
    l.owner_block = l.owner_id == l.node_id ? l.rx_block : &Slot(c, l.owner_id)->block;
  } else {
    l.owner_block = l.rx_block;  // alone: its own race
  }
  LinkMatching& m = l.m;
  m.unsettled = 0;
  if (!LinkIsOwner(c) && !TakeOwnerBoard(c)) {
    m.unsettled = 1;
    // A block with frame 0 has not arrived yet and is no refusal.
    if (l.owner_block->frame != 0) ++l.refused;
  }
  // This is a position in the entrant list, not a node. It stays 0 when the cabinet is not listed,
  // so CommRace_IsEntry has to tell that case apart.
  m.pl_car_id = 0;
  for (int32_t e = 0; e < EntrantCount(c); ++e) {
    if (l.entrant_node[e] == l.node_id) m.pl_car_id = e;
    if (!NodeOk(l.entrant_node[e], c)) continue;
    const LinkNodeBlock& b = Slot(c, l.entrant_node[e])->block;
    // The four places are read back by number through Sel, so this order must match the getters at
    // the end.
    m.sel[e][0] = b.car_colour;
    m.sel[e][1] = b.car_kind;
    m.sel[e][2] = b.music;
    m.sel[e][3] = b.mission;
    m.flags19[e] = b.flags19;
  }
}

// ---- 3. ranks, passage ranks and branch scenes ------------------------------------------------

void SortRaceRank(LinkContext& c) {
  // Sorts the entrants by course length, longest first, starting from last frame's order. order
  // maps a rank to an entrant, the reverse of m.rank. A single entrant needs no sort and keeps its
  // rank and decided mark.
  const int32_t n = EntrantCount(c);
  if (n < 2) return;
  LinkMatching& m = c.link.m;
  int32_t order[4] = {-1, -1, -1, -1};
  bool duplicate = false;
  for (int32_t e = 0; e < n; ++e) {
    // Ranks that are out of range or used twice would leave a hole of -1 in order, which is later
    // used as an index. The list order replaces them.
    if (m.rank[e] >= n || order[m.rank[e]] >= 0) duplicate = true;
    else order[m.rank[e]] = e;
  }
  if (duplicate) {
    for (int32_t e = 0; e < n; ++e) order[e] = e;
  }
  uint32_t key[4];
  for (int32_t e = 0; e < n; ++e) {
    // An entrant whose rank is decided gets one large key, so a car still driving does not pass
    // it. Several decided ones tie and keep their order.
    key[e] = m.decided[e] ? 0x7FFFFFFFu : EntrantDatagram(c, e).pl.total_cslen;
  }
  for (int32_t pass = 0; pass < n - 1; ++pass) {
    for (int32_t p = 0; p + 1 < n - pass; ++p) {
      // The strict comparison leaves equal lengths as they were, so cars side by side do not swap
      // ranks from frame to frame.
      if (key[order[p]] < key[order[p + 1]]) std::swap(order[p], order[p + 1]);
    }
  }
  bool decided = true;
  for (int32_t p = 0; p < n; ++p) {
    const int32_t e = order[p];
    // A rank is decided only if every rank ahead of it is: a car in second place that has reached
    // the goal stays undecided while the leader still drives.
    decided = decided && AtGoal(c, e);
    m.decided[e] = decided ? 1 : 0;
    m.rank[e] = uint8_t(p);
  }
}

// Records the rank with which a car left each level. A car on level 2 fills place 1; once it has
// the goal bit it fills place 2, as no further level follows. Ranks have to be sorted before this
// runs.
void SetPassageRank(LinkContext& c) {
  LinkMatching& m = c.link.m;
  for (int32_t e = 0; e < EntrantCount(c); ++e) {
    const LinkDatagram& d = EntrantDatagram(c, e);
    const int32_t level = CarLevel(d);
    if (level <= 0) continue;
    const int32_t at = (d.block.flags19 & kLinkBitGoal) ? level : level - 1;
    if (at < 0 || at >= kLinkBranchLevels) continue;
    // Only the first rank seen is kept; CommRaceClear sets the places back to -1.
    if (m.passage[e][at] < 0) m.passage[e][at] = int8_t(m.rank[e]);
  }
}

namespace {

// A car's branch-scene state byte: bits 2-3 its scene type, bits 4-6 its count, bit 7 the high bit
// (set once the count reaches 5; while set, another car's scene takes one count back).
constexpr uint8_t kSceneType = 0x0C;
constexpr uint8_t kSceneCount = 0x70;
constexpr uint8_t kSceneHigh = 0x80;

int32_t StateCount(uint8_t s) { return (s & kSceneCount) >> 4; }
// The mask of 7 keeps the count out of bit 7: 0x94 with a count of 2 becomes 0xA4.
uint8_t WithCount(uint8_t s, int32_t n) { return uint8_t((s & ~kSceneCount) | ((n & 7) << 4)); }

}  // namespace

// Works on m.branch, where byte 1 + level holds a level's scene (type in bits 0-1, count in bits
// 2-4) and byte 15 + node a car's state. The leading car's count goes up at a fork or on a new
// level and is written into that level's byte.
void SetBranchScene(LinkContext& c) {
  LinkState& l = c.link;
  LinkMatching& m = l.m;
  int32_t lead = -1;
  for (int32_t e = 0; e < EntrantCount(c); ++e) {
    if (m.rank[e] == 0) lead = e;
  }
  if (lead < 0) return;
  const int32_t node = l.entrant_node[lead];
  if (!NodeOk(uint32_t(node), c)) return;
  const LinkDatagram& d = *Slot(c, node);
  const int32_t level = CarLevel(d);
  // Level 13 lands on byte 14, the last one before the car states at 15, so the limit also
  // protects those.
  if (level < 0 || level >= (CheckRenVer() ? 14 : 4)) return;
  uint8_t& lv = m.branch[1 + level];
  // Holds once per level, because the count written below is at least 1 and fills the bits tested
  // here.
  const bool at_fork = d.pl.place.road != 0 && ((lv >> 2) & 7) == 0;
  // Level 0 has nothing before it to pass. branch_flags lets this happen once per level, until
  // CommMatching_Initialize clears the flags.
  const bool passed = !at_fork && level > 0 && !l.branch_flags[level];
  if (!at_fork && !passed) return;
  uint8_t& st = m.branch[15 + node];
  int32_t count = StateCount(st);
  // Stops at 7, the most that three bits hold.
  if (count < 7) ++count;
  st = WithCount(st, count);
  if (count == 5 && !(st & kSceneHigh)) st |= kSceneHigh;
  lv = uint8_t((lv & ~0x1C) | (count << 2));
  // Counts the entrants that already have a scene type, the leader included. The result picks the
  // leader's entry in branch_table if it has no type yet.
  int32_t typed = 0;
  for (int32_t e = 0; e < EntrantCount(c); ++e) {
    const int32_t other = l.entrant_node[e] & 3;
    uint8_t& os = m.branch[15 + other];
    if (os & kSceneType) ++typed;
    if (other == node || !(os & kSceneHigh) || StateCount(os) == 0) continue;
    // Pays for the leader's new scene: a car with the high bit and a count of 5 goes to 4, and at
    // 0 it stays there.
    os = WithCount(os, StateCount(os) - 1);
  }
  // A level keeps the type it got first, and a car keeps its own once it has one. With one typed
  // entrant and a table value of 2, the car's state gets 0x08 and the level byte a type of 2.
  if ((lv & 3) == 0) {
    if ((st & kSceneType) == 0) st = uint8_t(st | (l.branch_table[typed & 3] & 3) << 2);
    lv = uint8_t((lv & ~3) | ((st & kSceneType) >> 2));
  }
  if (passed) l.branch_flags[level] = 1;
}

// ---- 4. writing the owner's board -------------------------------------------------------------

namespace {

// Combines the entrants' datagrams into the race's common values: the lowest fork record, the
// highest extend count, the stage of the furthest car and the longest course length.
void BoardRace(LinkContext& c, LinkNodeBlock& t) {
  LinkState& l = c.link;
  LinkMatching& m = l.m;
  uint32_t race = m.race_fork;
  uint8_t extend = 0;
  int32_t top_level = -1;
  uint32_t length = 0;
  for (int32_t e = 0; e < EntrantCount(c); ++e) {
    const LinkDatagram& d = EntrantDatagram(c, e);
    if (d.block.frame == 0) continue;  // nothing from that cabinet yet
    const int32_t level = CarLevel(d);
    // Starts from the stored record, so within a race the masked value can only fall. The entrant
    // that lowers it is noted as fork leader for the level it is on.
    if ((d.block.fork & kLinkNoForks) < (race & kLinkNoForks)) {
      race = d.block.fork;
      if (level >= 0 && level < kLinkForkLevels) m.fork_leader[level] = int8_t(e);
    }
    extend = std::max<uint8_t>(extend, d.block.extend_hit & 0x0F);
    // The strict comparison gives lead_stage to the first listed of several cars on the same
    // level.
    if (level > top_level) {
      top_level = level;
      t.lead_stage = uint8_t(d.pl.place.stage);
    }
    length = std::max<uint32_t>(length, d.pl.total_cslen);
  }
  m.race_fork = race;
  m.max_course_length = length;
  t.max_time_extend = extend;
  t.course_length = length;
  t.game_timer = uint32_t(c.board ? GetGameTimer() : c.input.game_timer);
  // The block gets the value from before the increment, so the first stamp after CommRaceClear is
  // 1.
  t.time_stamp = l.time_stamp++;
}

}  // namespace

// Publishes the race from the owner alone. Ranks are sorted first because the passage ranks and
// branch scenes read them, and the copy into the block comes last so that all of it belongs to the
// same frame.
void RaceOwnerBoard(LinkContext& c) {
  if (!LinkIsOwner(c)) return;
  LinkState& l = c.link;
  LinkMatching& m = l.m;
  LinkNodeBlock& t = *l.tx_block;
  const int32_t mode = Mode(c);
  if (RaceMode(mode)) BoardRace(c, t);
  if (mode == MODE_GAME || mode == MODE_GOAL) {
    SortRaceRank(c);
    SetPassageRank(c);
    if (mode == MODE_GAME) SetBranchScene(c);
  } else if (GameOver(mode)) {
    // After the race no more sorting takes place, so the last ranks become final even for cars
    // that never reached the goal.
    for (int32_t e = 0; e < EntrantCount(c); ++e) m.decided[e] = 1;
  }
  // Copied in each mode, not just while racing: during the entry this is how clients learn that
  // they are listed.
  t.entrants = uint8_t(EntrantCount(c));
  for (int32_t e = 0; e < 4; ++e) {
    t.entrant_node[e] = l.entrant_node[e];
    t.entrant_rank[e] = m.rank[e];
    t.rank_decided[e] = m.decided[e];
    std::memcpy(&t.passage_rank[e * kLinkBranchLevels], m.passage[e], kLinkBranchLevels);
  }
  t.race_fork = m.race_fork;
  std::memcpy(t.fork_leader, m.fork_leader, sizeof t.fork_leader);
  // One copy covers the scene and state bytes, so the members from reserved148 on must lie as
  // m.branch is indexed: branch_scene from byte 1 and branch_state from byte 15.
  std::memcpy(&t.reserved148, m.branch, kLinkBranchBlock);
}

// ---- 5. clearing a race, groups ---------------------------------------------------------------

void CommRaceBranchClear(LinkContext& c) {
  // The stored record and the one in the block are cleared together; otherwise RaceOwnerBoard
  // would go on from the old race's lowest value.
  LinkMatching& m = c.link.m;
  m.race_fork = kLinkNoForks;
  std::memset(m.fork_leader, -1, sizeof m.fork_leader);
  if (c.link.tx_block) {
    c.link.tx_block->fork = c.link.tx_block->race_fork = kLinkNoForks;
    std::memset(c.link.tx_block->fork_leader, -1, sizeof c.link.tx_block->fork_leader);
  }
  if (c.board) ObserverRaceBranchClear();
}

void CommRaceClear(LinkContext& c) {
  LinkState& l = c.link;
  const uint8_t own = uint8_t(l.node_id);
  // Comes first because it wipes everything in l.m. The passage ranks and fork leaders need -1,
  // not 0, for "none", and are set after it.
  l.m = LinkMatching{};
  LinkResetVotes(c);
  std::memset(l.m.passage, -1, sizeof l.m.passage);
  CommRaceBranchClear(c);
  l.entrants = 0;
  for (uint8_t& n : l.entrant_node) n = 0;
  l.owner_id = l.node_id;
  l.owner_block = l.rx_block;
  l.time_stamp = 1;
  for (LinkOthCarRecord& r : l.table) r = LinkOthCarRecord{};
  // The local state above is cleared even without a block to send.
  if (!l.tx_block) return;
  LinkNodeBlock& t = *l.tx_block;
  t.entrants = 0;
  t.group &= 0x0F;
  // Only the low four bits, which BoardRace reads as the extend count, are cleared.
  t.extend_hit &= 0xF0;
  t.max_time_extend = t.lead_stage = 0;
  t.sync_state = 0;
  t.flags18 &= uint8_t(~kLinkBitSkip);
  t.flags19 &= uint8_t(~(kLinkBitGoal | kLinkBitTimeUp));
  t.loss_time = 0;
  // Naming itself as root takes the cabinet out of other owners' entrant counts.
  t.owner_id = t.root_owner_id = own;
  t.entry_timer = 0;
  std::memset(t.entrant_node, 0, sizeof t.entrant_node);
  std::memset(t.entrant_rank, 0, sizeof t.entrant_rank);
  std::memset(t.rank_decided, 0, sizeof t.rank_decided);
  std::memset(t.passage_rank, -1, sizeof t.passage_rank);
  std::memset(&t.reserved148, 0, kLinkBranchBlock);
}

// Each group is one bit, and the search goes round from next_group: with 1 and 2 in use and a
// start at 1 it returns 4. If all four are in use, four steps lead back to the start value, which
// is returned.
uint32_t SearchUseGroup(LinkContext& c) {
  uint32_t used = 0;
  for (int32_t n = 0; n < Nodes(c); ++n) used |= Slot(c, n)->block.group >> 4;
  uint32_t g = c.link.next_group;
  if (g != 1 && g != 2 && g != 4 && g != 8) g = 1;
  for (int32_t step = 0; step < 4 && (g & used); ++step) g = g == 8 ? 1 : g << 1;
  return g;
}

// ---- 6. queries on a given cabinet ------------------------------------------------------------

namespace {

// Guards the entrant index for the getters: an unlinked cabinet or a number outside the list gets
// their default value.
bool EntrantOk(const LinkContext& c, int32_t n) { return LinkRaceLinked(c) && n >= 0 && n < EntrantCount(c); }
bool LevelOk(int32_t level) { return level >= 0 && level < kLinkForkLevels; }
const LinkNodeBlock* OwnerBlock(const LinkContext& c) { return LinkRaceLinked(c) ? c.link.owner_block : nullptr; }

}  // namespace

int32_t CommRace_GetEntryNodes(LinkContext& c) {
  // A cabinet without a link, or with an empty list, still counts as one car.
  return LinkRaceLinked(c) && EntrantCount(c) > 1 ? EntrantCount(c) : 1;
}

int32_t CommRace_GetRank(LinkContext& c, int32_t n) { return EntrantOk(c, n) ? c.link.m.rank[n] : 0; }
int32_t CommRace_GetPlayerRank(LinkContext& c) { return CommRace_GetRank(c, c.link.m.pl_car_id); }

int32_t CommRace_IsEntry(LinkContext& c) {
  if (!LinkRaceLinked(c)) return 0;
  for (int32_t e = 0; e < EntrantCount(c); ++e) {
    if (c.link.entrant_node[e] == c.link.node_id) return 1;
  }
  return 0;
}

int32_t CommRace_GetAcuRaceStat(LinkContext& c) {
  if (!CommRace_IsEntry(c)) return 0;
  // The group stays in the high four bits and the rank becomes one bit below: group 0x20 with rank
  // 1 gives 0x22.
  return (c.link.tx_block->group & 0xF0) + (1 << (CommRace_GetPlayerRank(c) & 3));
}

int16_t CommRace_GetEntryTimer(LinkContext& c) {
  const LinkNodeBlock* o = OwnerBlock(c);
  if (!o) return 0;
  const bool operation = c.board ? asgGetOperationMode() != 0 : c.input.operation_mode != 0;
  // In operation mode an owner that is cancelling shows a stopped timer instead of the count in
  // its block.
  if (operation && (o->flags18 & kLinkBitCancel)) return kLinkEntryStopped;
  return o->entry_timer;
}

int32_t CommRace_CheckRankDecided(LinkContext& c, int32_t n) { return EntrantOk(c, n) && c.link.m.decided[n] ? 1 : 0; }

int32_t CommRace_GetPassageRank(LinkContext& c, int32_t n, int32_t level) {
  if (!EntrantOk(c, n) || level < 0 || level >= kLinkBranchLevels) return -1;
  return c.link.m.passage[n][level];
}

uint32_t CommRace_GetPackedBranchRecord(LinkContext& c) {
  const LinkNodeBlock* o = OwnerBlock(c);
  return o ? o->race_fork : kLinkNoForks;
}

int32_t CommRace_GetBranchLeader(LinkContext& c, int32_t level) {
  const LinkNodeBlock* o = OwnerBlock(c);
  return o && LevelOk(level) ? o->fork_leader[level] : -1;
}

int32_t CommRace_GetBraRendType(LinkContext& c, int32_t level) {
  const LinkNodeBlock* o = OwnerBlock(c);
  // The scene byte holds the type in bits 0-1 and the count in bits 2-4: 0x16 is type 2 with a
  // count of 5, which CommRace_GetBraRendRank returns.
  return o && LevelOk(level) ? o->branch_scene[level] & 3 : 0;
}

int32_t CommRace_GetBraRendRank(LinkContext& c, int32_t level) {
  const LinkNodeBlock* o = OwnerBlock(c);
  return o && LevelOk(level) ? (o->branch_scene[level] >> 2) & 7 : 0;
}

int32_t CommRace_GetBraRendStat(LinkContext& c, int32_t node) {
  const LinkNodeBlock* o = OwnerBlock(c);
  return o && node >= 0 && node < 4 ? o->branch_state[node] : 0;
}

// ---- 7. the plain functions on the game's own cabinet -----------------------------------------

namespace {

LinkContext& D() { return LinkDefault(); }
bool DefaultLinked() { return LinkRaceLinked(LinkDefault()); }
// Signed: 0xFF is an entrant's "not chosen yet" (-1).
int32_t Sel(int32_t n, int k) { return EntrantOk(D(), n) ? int8_t(D().link.m.sel[n][k]) : 0; }
int32_t Flag19(int32_t n, uint8_t bit) { return EntrantOk(D(), n) && (D().link.m.flags19[n] & bit) ? 1 : 0; }

}  // namespace

void CommMatching_Initialize() { CommMatching_Initialize(D()); }
int32_t CommMatching_WaitEntry() { return CommMatching_WaitEntry(D()); }
int32_t CommMatching_Completion() { return CommMatching_Completion(D()); }
// An unlinked cabinet reads as completed, so a caller waiting for the entry to close does not wait
// for ever.
int32_t CommMatching_GetEntryStatus() { return DefaultLinked() ? D().link.m.completed : 1; }
int32_t CommMatching_GetRefuseFightBefore() { return DefaultLinked() ? D().link.m.refuse_before : 0; }
int32_t CommMatching_GetRefuseFightAfter() { return DefaultLinked() ? D().link.m.refuse_after : 0; }
int32_t CommMatching_IsEntryCancelEnd() { return DefaultLinked() ? D().link.m.cancel_end : 0; }
void CommMatching_ClrEntryCancelEnd() { D().link.m.cancel_end = 0; }
void CommMatching_InitRank() {
  // A client's ranks come from the owner's board, so only the owner may reset them.
  if (DefaultLinked() && LinkIsOwner(D())) CommMatching_InitRank(D());
}
int32_t IsRaceOwner() { return DefaultLinked() && LinkIsOwner(D()) ? 1 : 0; }
int32_t EntryCallSearch() { return EntryCallSearch(D()); }
int32_t SearchVacantMachine() { return SearchVacantMachine(D()); }
void SetVacant() { SetVacant(D()); }
void ClearVacant() { ClearVacant(D()); }
void CommRaceClear() {
  if (DefaultLinked()) CommRaceClear(D());
}
void CommRaceBranchClear() { CommRaceBranchClear(D()); }

int32_t CommRace_GetEntryNodes() { return CommRace_GetEntryNodes(D()); }
int32_t CommRace_GetNodeID(int32_t n) { return EntrantOk(D(), n) ? D().link.entrant_node[n] : 0; }
int32_t CommRace_GetPlayerCarID() { return DefaultLinked() ? D().link.m.pl_car_id : 0; }
int32_t CommRace_IsEntry() { return CommRace_IsEntry(D()); }
int32_t CommRace_GetTotalNodes() { return DefaultLinked() ? D().link.total_nodes : 1; }
int16_t CommRace_GetEntryTimer() { return CommRace_GetEntryTimer(D()); }
int32_t CommRace_IsStopEntryTimer() {
  if (!DefaultLinked()) return 0;
  // In operation mode the timer counts as stopped even with a stop_count of 0, since OwnerWait
  // does not count it down there.
  return asgGetOperationMode() != 0 || D().link.m.stop_count > 0 ? 1 : 0;
}
int32_t CommRace_GetRank(int32_t n) { return CommRace_GetRank(D(), n); }
int32_t CommRace_GetPlayerRank() { return CommRace_GetPlayerRank(D()); }
int32_t CommRace_CheckRankDecided(int32_t n) { return CommRace_CheckRankDecided(D(), n); }
int32_t CommRace_GetPassageRank(int32_t n, int32_t level) { return CommRace_GetPassageRank(D(), n, level); }

// Clients take the owner's timer so that all cabinets show one time; the owner, or a cabinet
// without a link, gets its own value back.
int32_t CommRace_GetGameTimer(int32_t own) {
  const LinkNodeBlock* o = OwnerBlock(D());
  return !o || LinkIsOwner(D()) ? own : int32_t(o->game_timer);
}

int32_t CommRace_CheckGameTimer() {
  const LinkNodeBlock* o = OwnerBlock(D());
  if (!o) return GetGameTimer() < 1 ? 1 : 0;
  // The owner tests the timer in echo_block, not its live GetGameTimer.
  if (LinkIsOwner(D())) o = D().link.echo_block;
  // The block carries the timer unsigned; the cast makes a timer below zero, such as 0xFFFFFFFF
  // for -1, count as run out.
  return int32_t(o->game_timer) < 1 ? 1 : 0;
}

int32_t CommRace_GetTimeExtendCount() {
  const LinkNodeBlock* o = OwnerBlock(D());
  return o ? o->max_time_extend : 0;
}

int32_t CommRace_GetTopStageNum() {
  const LinkNodeBlock* o = OwnerBlock(D());
  return o ? o->lead_stage : 0;
}

uint32_t CommRace_GetPackedBranchRecord() { return CommRace_GetPackedBranchRecord(D()); }
int32_t CommRace_GetBranchLeader(int32_t level) { return CommRace_GetBranchLeader(D(), level); }
int32_t CommRace_GetBraRendType(int32_t level) { return CommRace_GetBraRendType(D(), level); }
int32_t CommRace_GetBraRendRank(int32_t level) { return CommRace_GetBraRendRank(D(), level); }
int32_t CommRace_GetBraRendStat(int32_t node) { return CommRace_GetBraRendStat(D(), node); }
int32_t CommRace_GetCarColor(int32_t n) { return Sel(n, 0); }
int32_t CommRace_GetCarKind(int32_t n) { return Sel(n, 1); }
int32_t CommRace_GetSelBGM(int32_t n) { return Sel(n, 2); }
int32_t CommRace_GetSelMission(int32_t n) { return Sel(n, 3); }
int32_t CommRace_GetNoHandiFlag(int32_t n) { return Flag19(n, 0x01); }
int32_t CommRace_GetPlayerOnlyFlag(int32_t n) { return Flag19(n, 0x02); }
int32_t CommRace_GetSelCarEndFlag(int32_t n) { return Flag19(n, 0x08); }
int32_t CommRace_GetGoalFlag(int32_t n) { return Flag19(n, kLinkBitGoal); }
int32_t CommRace_GetTimeUpFlag(int32_t n) { return Flag19(n, kLinkBitTimeUp); }
int32_t CommRace_GetAcuRaceStat() { return CommRace_GetAcuRaceStat(D()); }

uint32_t CommRace_GetTimeStampTimer(LinkContext& c) {
  const LinkState& l = c.link;
  // The owner reads its own counter, a client the stamp in the owner's last block; without an
  // owner block the local counter serves.
  return LinkIsOwner(c) || !l.owner_block ? l.time_stamp : l.owner_block->time_stamp;
}
