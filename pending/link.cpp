// Placeholder for link play: the votes, the loss time, the synchronised events and the handicap
// answer as for a single cabinet.
#include "link/link.h"

#include "link/link_exchange.h"
#include "cabinet/bookkeeping.h"
#include "core/event.h"
#include "pending/pending_test.h"
#include "race/race.h"
#include "traffic/traffic.h"

int32_t CommRace_SyncRaceStart() { return 1; }
int32_t CommRace_SyncGameOver() { return pending::Settings().game_over_sync; }
int32_t CommAdvLoopRestart() { return pending::Settings().loop_restart; }
int32_t CommAdvLoopSync() { return 1; }

namespace {
int32_t s_performance_mode = 0;
}  // namespace

int32_t CommRace_GetTotalRaceBoard() { return 0; }

// The race owner's loss time: alone this cabinet's own, linked what the test scripts as the owner's
// byte.
namespace {
bool LinkedRace() { return CommRace_GetEntryNodes() > 1; }
}  // namespace
int32_t CommRace_RequestLossTime() {
  if (!LinkedRace()) return 1;
  pending::TestSettings& s = pending::Settings();
  s.loss_time_requested = 1;
  if (IsRaceOwner()) s.owner_loss_time = 1;
  return s.owner_loss_time;
}
int32_t CommRace_SearchLossTimeRequest() {
  const pending::TestSettings& s = pending::Settings();
  return IsRaceOwner() && (s.loss_time_requested || s.others_request_loss_time) ? 1 : 0;
}
int32_t CommRace_CheckLossTime() { return LinkedRace() ? pending::Settings().owner_loss_time : GetGoalFlag(); }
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
