// Placeholder for link play: every query answers as for a single cabinet.
#include "link/link.h"

#include <cstring>

#include "link/link_exchange.h"
#include "cabinet/bookkeeping.h"
#include "core/event.h"
#include "pending/pending_test.h"
#include "race/race.h"
#include "traffic/traffic.h"

void CommMatching_Initialize() {}
int32_t CommMatching_WaitEntry() { return pending::Settings().entry_cancel ? 0 : 1; }
int32_t CommMatching_IsEntryCancelEnd() { return pending::Settings().entry_cancel; }
int32_t CommMatching_GetEntryStatus() { return pending::Settings().link_entry_open ? 0 : 1; }
int32_t CommRace_IsEntry() { return pending::Settings().link_entrant; }
int32_t CommRace_GetAcuRaceStat() { return pending::Settings().acu_race_stat; }
int32_t CommMatching_GetRefuseFightBefore() { return 0; }
int32_t EntryCallSearch() { return pending::Settings().entry_call; }
void SetVacant() {}
void CommRaceClear() {}
// The link's copy of the forks is cleared with the referee's.
void CommRaceBranchClear() { ObserverRaceBranchClear(); }
int32_t CommRace_SyncRaceStart() { return 1; }
int32_t CommRace_SyncGameOver() { return pending::Settings().game_over_sync; }
int32_t CommAdvLoopRestart() { return pending::Settings().loop_restart; }
int32_t CommAdvLoopSync() { return 1; }

int16_t CommRace_GetEntryTimer() { return pending::Settings().entry_timer; }
namespace {
int32_t s_entry_nodes = 1;
int32_t s_performance_mode = 0;
}  // namespace

int32_t CommRace_GetEntryNodes() { return s_entry_nodes; }
int32_t CommRace_GetBraRendType(int32_t) { return pending::Settings().bra_rend_type; }
int32_t CommRace_GetBraRendRank(int32_t) { return pending::Settings().bra_rend_rank; }
void CommRace_SetEntryNodesForTest(int32_t nodes) { s_entry_nodes = nodes; }
int32_t CommRace_GetPlayerCarID() { return 0; }
int32_t CommRace_GetPlayerRank() { return pending::Settings().player_rank; }
namespace {
pending::TestSettings::LinkEntry Entry(int32_t i) {
  return i >= 0 && i < 4 ? pending::Settings().link_entry[i] : pending::TestSettings::LinkEntry{};
}
}  // namespace
int32_t CommRace_GetCarKind(int32_t i) { return Entry(i).kind; }
int32_t CommRace_GetCarColor(int32_t i) { return Entry(i).colour; }
int32_t CommRace_GetSelMission(int32_t i) { return Entry(i).mission; }
int32_t CommRace_GetRank(int32_t i) { return Entry(i).rank; }
int32_t CommRace_GetNodeID(int32_t i) {
  const auto& ids = pending::Settings().node_id;
  return i >= 0 && i < int32_t(sizeof ids / sizeof ids[0]) ? ids[i] : 0;
}
int32_t CommRace_GetTotalNodes() { return pending::Settings().total_nodes; }
int32_t CommRace_IsStopEntryTimer() { return pending::Settings().stop_entry_timer; }
int32_t CommRace_GetTotalRaceBoard() { return 0; }
int32_t IsRaceOwner() { return pending::Settings().link_owner; }

// The race owner's timer, loss time, extensions and forks: alone this cabinet's own, linked what the
// test scripts as the owner's block.
namespace {
bool LinkedRace() { return CommRace_GetEntryNodes() > 1; }
}  // namespace
int32_t CommRace_RequestLossTime() {
  if (!LinkedRace()) return 1;
  pending::TestSettings& s = pending::Settings();
  s.loss_time_requested = 1;
  if (s.link_owner) s.owner_loss_time = 1;
  return s.owner_loss_time;
}
int32_t CommRace_SearchLossTimeRequest() {
  const pending::TestSettings& s = pending::Settings();
  return s.link_owner && (s.loss_time_requested || s.others_request_loss_time) ? 1 : 0;
}
int32_t CommRace_CheckLossTime() { return LinkedRace() ? pending::Settings().owner_loss_time : GetGoalFlag(); }
int32_t CommRace_GetGameTimer(int32_t own) {
  return !LinkedRace() || pending::Settings().link_owner ? own : pending::Settings().owner_game_timer;
}
int32_t CommRace_CheckGameTimer() {
  const int32_t t = !LinkedRace() || pending::Settings().link_owner ? GetGameTimer() : pending::Settings().owner_game_timer;
  return t < 1 ? 1 : 0;
}
int32_t CommRace_GetTimeExtendCount() { return pending::Settings().owner_extend_count; }
int32_t CommRace_GetTopStageNum() { return pending::Settings().owner_stage; }
uint32_t CommRace_GetPackedBranchRecord() { return pending::Settings().owner_packed_forks; }
int32_t CommRace_GetBraRendStat(int32_t) { return 0; }
int32_t GetActualPerformanceMode() { return s_performance_mode; }
void SetActualPerformanceModeForTest(int32_t mode) { s_performance_mode = mode; }

int32_t GetPlayerOnlyMode() { return pending::Settings().player_only; }

void InitHandicap(tagEVWORK_CAR* car) {
  if (!car) return;
  car->handi_level = 0;
  car->handi_timer = 0;
  car->handi_limit = 1800;
}

void HandicapControl(tagEVWORK_CAR* car) {
  if (!car) return;
  car->handi_level = 0;
  car->handi_rate = 0.0f;
  car->handi_speed = car->handi_drive = car->handi_turn = 1.0f;
}

int32_t CommRace_IsDriverChg() { return 0; }
uint8_t CommRace_GetDriverChgHit() { return 0; }
uint8_t CommRace_GetDriverChgOthHit() { return 0; }
uint8_t CommRace_GetDriverChgEff() { return 0; }
void CommRace_SetDriverChgReq(int32_t node, int32_t hit, int32_t oth_hit, int32_t effect) {
  pending::LogCall("CommRace_SetDriverChgReq %d %d %d %d", node, hit, oth_hit, effect);
}


// The race owner's side of the exchange until the entry matching is built: a linked cabinet owns
// its own race, and its entrants are the list in its link state (itself unless a test set one).
void ReadOwnerBuffer(LinkContext& c) {
  LinkState& l = c.link;
  const bool known = l.owner_id >= 0 && l.owner_id < 4 && l.owner_id < c.nl.rec.stat.totalnode;
  if (!known) l.owner_id = l.node_id;
  l.owner_block = reinterpret_cast<LinkNodeBlock*>(nlCbpRx(c.nl, l.owner_id));
}

void RaceOwnerBoard(LinkContext& c) {
  LinkState& l = c.link;
  if (l.owner_id != l.node_id) return;
  LinkNodeBlock& b = *reinterpret_cast<LinkNodeBlock*>(nlCbpTx(c.nl));
  ++l.time_stamp;
  b.time_stamp = l.time_stamp;
  b.owner_id = b.root_owner_id = uint8_t(l.node_id);
  b.entrants = uint8_t(l.entrants);
  std::memcpy(b.entrant_node, l.entrant_node, sizeof b.entrant_node);
}

uint32_t CommRace_GetTimeStampTimer(LinkContext& c) {
  const LinkState& l = c.link;
  return l.owner_id == l.node_id || !l.owner_block ? l.time_stamp : l.owner_block->time_stamp;
}

uint32_t SearchUseGroup(LinkContext&) { return 1; }
