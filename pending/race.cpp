// Placeholder for the race-flow subsystem: no heart quests, no attract data.
#include "race/race.h"

#include "core/event.h"
#include "core/mode.h"
#include "pending/pending_test.h"

void pending::ResetRaceForTest() {
  ResetAdvOthersForTest();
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
int32_t LoadADVRequestIsDone() { return pending::Settings().adv_load_done; }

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

// The versus demo's ranks: each demo car keeps its node's place.
int32_t GetVsDemoRank(int32_t node) { return node >= 0 && node <= 3 ? node : 4; }

void InitADVDataset() {}
void FreeADVData() {}
int32_t LoadADVRequesExecServer() { return 0; }
int32_t GetAdvSousaType() { return 0; }
void SetAdvSousaType(int32_t) {}
void SetAdvRankingGameMode(int32_t game_mode) { pending::LogCall("SetAdvRankingGameMode %d", game_mode); }
void LoadRequestLoadingCar() {}
void InitAdvRankDispTbl() {}
void AdvReplaySelectInit() {}
int32_t AdvReplaySelectIsEnable() { return 0; }
int32_t GetAdvReplaySelectStage() { return 0; }
int32_t GetAdvReplaySelectSetting() { return 0; }
int32_t GetAdvReplaySelectMission() { return 0; }

void Adv01_Init(void*) {}
void Adv01_Ctrl(void*) {}
void Adv01_Disp(void*) {}
void Adv01_Dest(void*) {}
void Adv02_Init(void*) {}
// The demos run for the time the attract mode gives them.
void Adv02_Ctrl(void*) { SubCtrlTimer(1); }
void Adv02_Disp(void*) {}
void Adv02_Dest(void*) {}
void Adv03_Init(void*) {}
void Adv03_Ctrl(void*) { SubCtrlTimer(1); }
void Adv03_Disp(void*) {}
void Adv03_Dest(void*) {}

