// Node blocks from other cabinets: a cabinet in the entry matching and then in a race takes the
// other cabinets' blocks of each frame as they arrived (entry timers, groups, owners and roots, the
// owner's entrant list, ranks, passage ranks, forks and branch scenes) and answers the race queries
// from them; the votes, the loss time, the steps together, the attract loop, driver-change
// requests and the catch-up handicap read the same blocks.
//
// Input: one byte: its value modulo 3 the cabinets (2 to 4), divided by 3 modulo 8 the mode, bit
// 0 of it divided by 24 a race already set up (all cabinets entrants, node 0 the owner); then for
// each frame one block of 176 bytes for every other cabinet, as cabinet 0 receives it (a short last
// block is filled with zeros).
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/mode.h"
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

// What reads the other cabinets' votes, states and requests.
void Votes(LinkContext& c, tagEVWORK_CAR& car) {
  SearchDriverChg(c);
  CommRace_IsDriverChg(c);
  ChkNoHandiMode(c);
  DecideNoHandiMode(c);
  ChkPlayerOnlyMode(c);
  DecidePlayerOnlyMode(c);
  SetContinentalCourse(c, 1);
  VoteContinentalCourse(c, 1);
  DecideContinentalCourse(c);
  SetActualPerformanceMode(c, 1);
  DecideActualPerformanceMode(c);
  for (int32_t n = -1; n <= 4; ++n) {
    CheckContinentalCourseOfOthers(c, n);
    GetContinentalCourseOfOthers(c, n);
    GetActualPerformanceModeOfOthers(c, n);
  }
  CommRace_SearchLossTimeRequest(c);
  CommRace_CheckLossTime(c);
  CommRace_SyncRaceStart(c);
  CommRace_SyncGameOver(c);
  CommAdvLoopRestart(c);
  CommAdvLoopSync(c);
  CommSyncExitReplay(c, 0);
  CommRace_GetTotalRaceBoard(c);
  car.total_cslen = 100;
  car.speed = 0.1f;
  HandicapControl(c, &car);
}

constexpr int32_t kModes[8] = {MODE_INFO, MODE_SELECTOR, MODE_START, MODE_GAME,
                               MODE_GOAL, MODE_RESULT,   MODE_ADVERTISE, MODE_ENTRY};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int cabinets = 2 + data[0] % 3;
  const int32_t mode = kModes[(data[0] / 3) % 8];
  const bool race = (data[0] / 24) % 2 != 0;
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
  lab.SetMode(mode);
  if (race) {
    std::vector<uint8_t> entrants;
    for (int n = 0; n < cabinets; ++n) entrants.push_back(uint8_t(n));
    lab.SetRace(entrants);
    c.link.m.completed = 1;
  }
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
    Votes(c, lab.Car(0, 9));
    lab.TransAll();
  }
  return 0;
}
