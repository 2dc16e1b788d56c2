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


// The parts of the heart system that later quest pieces bring: the kinds' controls and
// displays, the drift ring and rank stamp, the flying hearts, icons, result panel and line
// plates. Those that run every frame are
// counted.
void HeartDisp_slalom() { pending::CountCall("HeartDisp_slalom"); }
void HeartDisp_bowl() { pending::CountCall("HeartDisp_bowl"); }
void HeartDisp_bump() { pending::CountCall("HeartDisp_bump"); }

// The commands' calls into the background kinds, logged.
void SetSlalomWorkBackground(short start, short end) { pending::LogCall("SetSlalomWorkBackground %d %d", start, end); }

// The quest kinds: controls count their frames; set-ups log their row; finishes log themselves
// and end the quest with rank 0 and no hearts.
void HeartCtrl_slalom() { pending::CountCall("HeartCtrl_slalom"); }
void HeartCtrl_sccr() { pending::CountCall("HeartCtrl_sccr"); }
void HeartCtrl_bowl() { pending::CountCall("HeartCtrl_bowl"); }
void HeartCtrl_bump() { pending::CountCall("HeartCtrl_bump"); }

namespace {
void LogSetup(const char* name, const QuestCommand* r) {
  pending::LogCall("%s %d %d %d %d", name, r->start_len, r->end_len, r->param1, r->param2);
}
}  // namespace
void HeartSetup_slalom(const QuestCommand* r) { LogSetup("HeartSetup_slalom", r); }
void HeartSetup_sccr(const QuestCommand* r) { LogSetup("HeartSetup_sccr", r); }
void HeartSetup_bowl(const QuestCommand* r) { LogSetup("HeartSetup_bowl", r); }
void HeartInit_bump(short start, short end, short param1, short param2) {
  pending::LogCall("HeartInit_bump %d %d %d %d", start, end, param1, param2);
}

namespace {
void StandInFinish(const char* name) {
  pending::LogCall("%s", name);
  HeartFinishGeneric();
}
}  // namespace
void HeartFinish_slalom(QuestInfoWork*, int32_t, int32_t, int32_t) { StandInFinish("HeartFinish_slalom"); }
void HeartFinish_sccr(QuestInfoWork*, int32_t, int32_t, int32_t) { StandInFinish("HeartFinish_sccr"); }
void HeartFinish_bowl(QuestInfoWork*, int32_t, int32_t, int32_t) { StandInFinish("HeartFinish_bowl"); }
void HeartFinish_bump(long) { StandInFinish("HeartFinish_bump"); }
