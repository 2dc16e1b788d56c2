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
void HeartDispLineSubOld() { pending::CountCall("HeartDispLineSubOld"); }
void HeartDispLineSubCvt() { pending::CountCall("HeartDispLineSubCvt"); }

// The quest kinds: controls count their frames; set-ups log their row; finishes log themselves
// and end the quest with rank 0 and no hearts.
void HeartCtrl_drift2() { pending::CountCall("HeartCtrl_drift2"); }
void HeartCalc_no_hit_cvt() { pending::CountCall("HeartCalc_no_hit_cvt"); }
void HeartCtrl_cone() { pending::CountCall("HeartCtrl_cone"); }
void HeartCtrl_line() { pending::CountCall("HeartCtrl_line"); }
void HeartCtrl_avoidcone() { pending::CountCall("HeartCtrl_avoidcone"); }

namespace {
void LogSetup(const char* name, const QuestCommand* r) {
  pending::LogCall("%s %d %d %d %d", name, r->start_len, r->end_len, r->param1, r->param2);
}
}  // namespace
void HeartSetup_drift2(const QuestCommand* r) { LogSetup("HeartSetup_drift2", r); }
void HeartSetup_no_hit(const QuestCommand* r) { LogSetup("HeartSetup_no_hit", r); }
void HeartSetup_cone(const QuestCommand* r) { LogSetup("HeartSetup_cone", r); }
void HeartSetup_line(const QuestCommand* r) { LogSetup("HeartSetup_line", r); }
void HeartSetup_avoidcone(const QuestCommand* r) { LogSetup("HeartSetup_avoidcone", r); }

namespace {
void StandInFinish(const char* name) {
  pending::LogCall("%s", name);
  HeartFinishGeneric();
}
}  // namespace
void HeartFinish_drift2(long) { StandInFinish("HeartFinish_drift2"); }
void HeartFinish_no_hit(long) { StandInFinish("HeartFinish_no_hit"); }
void HeartFinish_cone(long) { StandInFinish("HeartFinish_cone"); }
void HeartFinish_line(QuestInfoWork*, int32_t, int32_t, int32_t) { StandInFinish("HeartFinish_line"); }
// The drift quest's points come with the drift quest.
float HeartGetHeatRate() { return 0.0f; }
