// Placeholder for the race-flow subsystem: a referee that never ends a race, no heart mode, no
// attract data, an ending that is over as soon as it begins.
#include "race/race.h"

#include <algorithm>
#include <iterator>

#include "core/event.h"
#include "core/mode.h"
#include "pending/pending_test.h"

namespace {
// The referee never ends a race: its clock starts far from running out (at 0 the player's car
// would brake as at time up).
constexpr int32_t kNeverTimeUp = 1 << 20;
int32_t s_game_timer = kNeverTimeUp;
OverState s_over_state = 0;
float s_ending_sky[3] = {0.0f, 0.0f, 0.0f};
}  // namespace

void pending::ResetRaceForTest() { ResetAdvOthersForTest(); }

void SetGameTimer(int32_t frames) { s_game_timer = frames; }
void SetTimeUpFlag(int32_t) {}
void SetGoalFlag(int32_t) {}
void SetStageClearFlag(int32_t flag) { pending::Settings().stage_clear = flag; }
int32_t GetSectorTimeGC(int32_t, int32_t) { return pending::Settings().sector_time; }
int32_t GetStageClearFlag() { return pending::Settings().stage_clear; }
void SetTimeExtendFlag(int32_t) {}
void SetGameOverState(OverState state) { s_over_state = state; }
void SetReStartAdditionGameTime(int32_t frames) {
  pending::LogCall("SetReStartAdditionGameTime %d", frames);
}
int32_t GetGameTimer() { return s_game_timer; }
int32_t GetGoalFlag() { return pending::Settings().goal_flag; }
int32_t GetTopPlCarEventID() { return pending::Settings().top_pl_car_event; }
int32_t GetGoalTime() { return pending::Settings().goal_time; }
OverState GetGameOverState() { return s_over_state; }
int32_t GetNowStageNum(int32_t) { return pending::Settings().now_stage; }
int16_t GetNowCourseLength(int32_t) { return pending::Settings().course_length; }

int32_t GetNowStageLevel(int32_t place) {
  static const int32_t kLevels[15] = {0, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4};
  if (place < 0 || place > 14) return 0;
  return CheckRenVer() ? place : kLevels[place];
}

int32_t GetStageRecord(int32_t) { return pending::Settings().stage_record; }
int32_t GetKeepLapTime(int32_t level) {
  return level >= 0 && level < 15 ? pending::Settings().keep_lap_time[level] : 0;
}
int32_t GetSectorTime(int32_t level, int32_t sector) {
  if (level < 0 || level >= 15 || sector < 0 || sector > 3) return -1;
  return pending::Settings().race_sector_time[level][sector];
}
int32_t GetLastLevel() { return CheckRenVer() ? 14 : 4; }
int32_t GetNextStageNum(int32_t place, int32_t fork) {
  if (CheckRenVer()) return place + 1;
  const int32_t add = fork == 1 ? 1 : 0;
  switch (GetNowStageLevel(place)) {
    case 0: return 1 + add;
    case 1: return place + 2 + add;
    case 2: return place + 3 + add;
    case 3: return place + 4 + add;
    default: return -1;
  }
}
namespace {
int32_t s_branch_record = 2;
constexpr int32_t kNoRecord = -100;
int32_t s_branch_records[15] = {kNoRecord, kNoRecord, kNoRecord, kNoRecord, kNoRecord, kNoRecord, kNoRecord, kNoRecord,
                                kNoRecord, kNoRecord, kNoRecord, kNoRecord, kNoRecord, kNoRecord, kNoRecord};
}
int32_t GetBranchRecord(int32_t level) {
  if (level >= 0 && level < 15 && s_branch_records[level] != kNoRecord) return s_branch_records[level];
  return s_branch_record;
}
void SetBranchRecordForTest(int32_t fork) {
  s_branch_record = fork;
  std::fill(std::begin(s_branch_records), std::end(s_branch_records), kNoRecord);
}
void SetBranchRecordsForTest(const int32_t* forks, int32_t count) {
  std::fill(std::begin(s_branch_records), std::end(s_branch_records), kNoRecord);
  for (int32_t i = 0; forks && i < std::min(count, 15); ++i) s_branch_records[i] = forks[i];
}
int32_t ConvertBranchRecord2RouteNum() { return 0; }
void InitFrameFault() {}
void CheckFrameFault() {}

void HeartFileLoad() {}
HeartCalcMode GetNowHeartCalcMode() { return pending::Settings().heart_calc_mode; }
int32_t GetNowHeartCalcModeStartLen() { return pending::Settings().heart_start_len; }
int32_t GetNowHeartCalcModeEndLen() { return pending::Settings().heart_end_len; }
int32_t HamIsDrift() { return pending::Settings().ham_drift; }
int32_t HAM_IsRivalcarActive() { return pending::Settings().ham_rival_active; }
int32_t IsActivateOthcarHAM() { return pending::Settings().ham_othcar_active; }
int32_t HAM_GetRivalCarMaxSpdType() { return pending::Settings().ham_rival_max_spd_type; }
HeartLineStruct* getCurrentHeartStartLineStruct() { return pending::Settings().heart_start_line; }
int32_t GetNonStopTimer() { return pending::Settings().non_stop_timer; }
float HAM_NosGetLevel() { return 0.0f; }
const char* getQuestOsoFileName(int32_t) { return nullptr; }
int32_t isSpecialQuest(int32_t) { return 0; }
int32_t GetLoadStgOkFlag() { return pending::Settings().load_stg_ok; }
int32_t GetLoadBraOkFlag() { return pending::Settings().load_bra_ok; }
void SetForceLoad(int32_t road) { pending::LogCall("SetForceLoad %d", road); }
int32_t LoadADVRequestIsDone() { return pending::Settings().adv_load_done; }
int32_t GetEndingStageObjname() { return 2; }
void AddScore(tagEVWORK_CAR*, tagEVWORK_CAR*, int32_t, int32_t) {}
int32_t get_score(tagEVWORK_CAR*) { return 0; }
int32_t GetMeterXst(int32_t) { return 0; }
void DispPoNhIcon() {}

void InitADVDataset() {}
void FreeADVData() {}
int32_t LoadADVRequesExecServer() { return 0; }
int32_t GetAdvSousaType() { return 0; }
void SetAdvSousaType(int32_t) {}
void LoadRequestLoadingCar() {}
void InitAdvRankDispTbl() {}
void AdvReplaySelectInit() {}
int32_t AdvReplaySelectIsEnable() { return 0; }
int32_t GetAdvReplaySelectStage() { return 0; }
int32_t GetAdvReplaySelectSetting() { return 0; }
int32_t GetAdvReplaySelectMission() { return 0; }
void ClearDispContinue() {}

void EndingAS_Init() {}
// The ending is over at once: it goes on to the route map, as the ending does when it ends.
void EndingAS_Ctrl() { RequestMode(MODE_ROUTEMAP); }
void EndingAS_Dest() {}
void request_ending_data() {}
int32_t GetEndingCarKind() { return 0; }
int32_t GetEndingHeroineChoice() { return pending::Settings().ending_heroine; }
int32_t GetEndingCarColor() { return 1; }
int32_t ChkEndingType() { return pending::Settings().ending_type; }
uint32_t GetEndingSkyMdlNum() { return 0xFFFFFFFFu; }
float* GetEndingSkyDisp() { return s_ending_sky; }
float GetEndingSkyAlpha() { return 0.0f; }

void NaviPub_Init(void*) {}
void NaviPub_Ctrl(void*) {}
void NaviPub_Disp(void*) {}
void NaviPub_Dest(void*) {}
void GADispPub_Init(void*) {}
void GADispPub_Ctrl(void*) {}
void GADispPub_Disp(void*) {}
void GADispPub_Dest(void*) {}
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
void Observer_Init(void*) {}
void Observer_Ctrl(void*) {}
void Observer_Disp(void*) {}
void Observer_Dest(void*) {}
