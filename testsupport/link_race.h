// The game's own cabinet as one of two to four linked cabinets in a race, without a network: the
// test writes the node blocks the cabinet has "received" and the matching state, and the link's
// queries (link/link.h) answer from them as from a running link. The exchange itself does not run
// (the link is not up), so game frames leave the blocks as the test wrote them. The destructor puts
// the single cabinet back.
//
//   testsupport::LinkRaceScript race(3, 1, {0, 1, 2});  // node 1 of 3, entrants 0, 1, 2; owner 0
//   race.Owner().game_timer = 700;
//   race.matching().rank[1] = 2;                       // entrant 1 (this cabinet) third
//   EXPECT_EQ(CommRace_GetPlayerRank(), 2);
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "link/link_startup.h"

namespace testsupport {

class LinkRaceScript {
 public:
  LinkRaceScript(int32_t nodes, int32_t own, const std::vector<uint8_t>& entrants);
  ~LinkRaceScript();
  LinkRaceScript(const LinkRaceScript&) = delete;
  LinkRaceScript& operator=(const LinkRaceScript&) = delete;

  LinkContext& ctx();
  LinkState& state();
  LinkMatching& matching();
  // Node n's block as received (this cabinet's own: as the network returned it).
  LinkNodeBlock& Block(int32_t node);
  LinkNodeBlock& Owner();  // the owner's block
  LinkNodeBlock& Sent();   // the block this cabinet sends
  // Entrants in entry order (the first owns the race); ranks 0, 1, ... in that order.
  void SetEntrants(const std::vector<uint8_t>& entrants);
  void SetOwner(int32_t node);
  // Entrant e's standing as the race owner publishes it: rank (0 first), goal and time-up flags,
  // rank decided, chosen mission (-1 not chosen); the entrant that led at a level's fork (-1
  // none).
  void SetRank(int32_t e, int32_t rank);
  void SetGoal(int32_t e, bool on);
  void SetTimeUp(int32_t e, bool on);
  void SetRankDecided(int32_t e, bool on);
  void SetMission(int32_t e, int32_t mission);
  void SetBranchLeader(int32_t level, int32_t e);
  // Entrant e's rank on passing a level (-1 not passed), its car kind and paint colour.
  void SetPassageRank(int32_t e, int32_t level, int32_t rank);
  void SetCarKind(int32_t e, int32_t kind);
  void SetCarColor(int32_t e, int32_t color);
  // Whether entrant e (another cabinet) shows that it reached the game-over point; a test holds a
  // cabinet back with false.
  void SetAtGameOver(int32_t e, bool there);

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// The game's own cabinet as node 0 and owner of a race of `nodes` entrants (nodes 0, 1, ...), its
// entry closed; 1 (or less) puts the single cabinet back. CurrentLinkRace() is the script while one
// stands (null otherwise).
void SetLinkedEntrantsForTest(int32_t nodes);
LinkRaceScript* CurrentLinkRace();

}  // namespace testsupport
