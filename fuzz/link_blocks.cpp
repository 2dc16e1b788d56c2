// Node blocks from other cabinets: a cabinet in the entry matching and then in a race takes the
// other cabinets' blocks of each frame as they arrived (entry timers, groups, owners and roots, the
// owner's entrant list, ranks, passage ranks, forks and branch scenes) and answers the race queries
// from them.
//
// Input: one byte for the cabinets (2 to 4), then for each frame one block of 176 bytes for every
// other cabinet, as cabinet 0 receives it (a short last block is filled with zeros).
#include <cstdint>
#include <cstring>

#include "link/link_exchange.h"
#include "testsupport/link_memory.h"

namespace {

constexpr size_t kBlock = sizeof(LinkNodeBlock);

void Queries(LinkContext& c) {
  CommRace_GetEntryNodes(c);
  CommRace_GetPlayerRank(c);
  CommRace_IsEntry(c);
  CommRace_GetAcuRaceStat(c);
  CommRace_GetEntryTimer(c);
  CommRace_GetPackedBranchRecord(c);
  CommRace_GetTimeStampTimer(c);
  SearchUseGroup(c);
  for (int32_t n = -1; n <= 4; ++n) {
    CommRace_GetRank(c, n);
    CommRace_CheckRankDecided(c, n);
    CommRace_GetBraRendStat(c, n);
  }
  for (int32_t level = -1; level <= 15; ++level) {
    CommRace_GetBranchLeader(c, level);
    CommRace_GetBraRendType(c, level);
    CommRace_GetBraRendRank(c, level);
    for (int32_t n = 0; n < 4; ++n) CommRace_GetPassageRank(c, n, level);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int cabinets = 2 + data[0] % 3;
  ++data;
  --size;
  testsupport::LinkMemoryLab lab(cabinets);
  for (int i = 0; i < cabinets; ++i) {
    CommRaceClear(lab[i]);
    SetVacant(lab[i]);
  }
  lab.Frame(2);
  // A player starts on cabinet 0, which opens an entry or joins one the blocks say is running.
  EntryCallSearch(lab[0]);
  CommMatching_Initialize(lab[0]);
  LinkContext& c = lab[0];
  while (size > 0) {
    lab.ReceiveAll();
    for (int n = 0; n < cabinets; ++n) {
      if (n == c.link.node_id) continue;
      uint8_t block[kBlock] = {};
      const size_t take = size < kBlock ? size : kBlock;
      std::memcpy(block, data, take);
      data += take;
      size -= take;
      std::memcpy(nlCbpRx(c.nl, n), block, kBlock);
    }
    CommMatching_WaitEntry(c);
    IntegrateRaceGroup(c);
    CheckOtherRaceOwner(c);
    CheckReadyToStart(c);
    ReadOwnerBuffer(c);
    SortRaceRank(c);
    SetPassageRank(c);
    SetBranchScene(c);
    RaceOwnerBoard(c);
    Queries(c);
    lab.TransAll();
  }
  return 0;
}
