// Placeholder for the race-flow subsystem: no heart quests.
#include "race/race.h"

#include "core/event.h"
#include "core/mode.h"
#include "pending/pending_test.h"

void pending::ResetRaceForTest() {
  ResetAdvOthersForTest();
  ResetAdvForTest();
  ResetHeartSystemForTest();
  ResetEndingForTest();
}


// The quest kinds' set-ups that later quest pieces bring: they log their row.

namespace {
void LogSetup(const char* name, const QuestCommand* r) {
  pending::LogCall("%s %d %d %d %d", name, r->start_len, r->end_len, r->param1, r->param2);
}
}  // namespace
void HeartSetup_avoidcone(const QuestCommand* r) { LogSetup("HeartSetup_avoidcone", r); }
