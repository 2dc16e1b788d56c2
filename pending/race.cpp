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

int32_t GetNowHeartCalcModeStartLen() { return pending::Settings().heart_start_len; }
int32_t GetNowHeartCalcModeEndLen() { return pending::Settings().heart_end_len; }
int32_t HAM_IsRivalcarActive() { return pending::Settings().ham_rival_active; }
int32_t IsActivateOthcarHAM() { return pending::Settings().ham_othcar_active; }
int32_t HAM_GetRivalCarMaxSpdType() { return pending::Settings().ham_rival_max_spd_type; }
HeartLineStruct* getCurrentHeartStartLineStruct() { return pending::Settings().heart_start_line; }
float HAM_NosGetLevel() { return 0.0f; }
const char* getQuestOsoFileName(int32_t) { return nullptr; }

// The parts of the heart system that later quest pieces bring: the kinds' controls and
// displays, the drift ring and rank stamp, the flying hearts, icons, result panel and line
// plates, the quest objects' adjustment and the quest traffic. Those that run every frame are
// counted.
void HeartCtrlQuestKind(HeartCalcMode) { pending::CountCall("HeartCtrlQuestKind"); }
void HeartDisp_car_heart() { pending::CountCall("HeartDisp_car_heart"); }
void HeartDisp_rivalcar() { pending::CountCall("HeartDisp_rivalcar"); }
void HeartDisp_slalom() { pending::CountCall("HeartDisp_slalom"); }
void HeartDisp_bowl() { pending::CountCall("HeartDisp_bowl"); }
void HeartDisp_bump() { pending::CountCall("HeartDisp_bump"); }
void ctrlHeartDrift() { pending::CountCall("ctrlHeartDrift"); }
void calcHeartGet() { pending::CountCall("calcHeartGet"); }
void ctrl_icon_work() { pending::CountCall("ctrl_icon_work"); }
void dispHeartDrift() { pending::CountCall("dispHeartDrift"); }
void dispHeartBKResult() { pending::CountCall("dispHeartBKResult"); }
void draw_quest_section() { pending::CountCall("draw_quest_section"); }
void HeartDispLineSubOld() { pending::CountCall("HeartDispLineSubOld"); }
void HeartDispLineSubCvt() { pending::CountCall("HeartDispLineSubCvt"); }
void AdjustOSO() { pending::CountCall("AdjustOSO"); }
void ExecOthcarHAM() { pending::CountCall("ExecOthcarHAM"); }
void InitHeartGetWork() {}
void InitIconWork() {}
void InitHeartDriftRing() {}
void InitQuestTraffic() {}
void DestHeartGetWork() { pending::CountCall("DestHeartGetWork"); }
void DestHeartDriftRing() { pending::CountCall("DestHeartDriftRing"); }
// No script rows yet: no stage has a quest.
int32_t CountStageQuestNum() {
  quest_work.stage_quest_num = 0;
  return 0;
}
// The drift quest's points come with the drift quest.
float HeartGetHeatRate() { return 0.0f; }
