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

