// Race flow: application errors, the referee's state, heart mode, score and head-up display, the
// attract screens and the ending.
//
// Sections:
//   1. application errors
//   2. referee state
//   3. heart mode, score and head-up display
//   4. attract screens
//   5. ending
//   6. behaviours
#pragma once

#include <cstdint>

#include "car/car_work.h"

typedef int32_t tagAppErrorCode;  // 0 to 10; anything else is recorded as 0
typedef int32_t OverState;        // 0 racing, 1 and 3 goal, 2 time up, 4 result, 5 linked time up
typedef int32_t HeartCalcMode;    // 3 none
typedef int32_t AdvLoadingType;

// ---------------------------------------------------------------------------------------------
// 1. Application errors
// ---------------------------------------------------------------------------------------------

void setErrorCode(tagAppErrorCode code, int32_t drive_board);
tagAppErrorCode GetErrorCode();
const char* ErrorCodeString(tagAppErrorCode code);  // "===" for a code without a text
// Forgets the recorded error and the attract screens' state (tests start each case afresh).
void ResetAdvOthersForTest();

// ---------------------------------------------------------------------------------------------
// 2. Referee state
// ---------------------------------------------------------------------------------------------

void SetGameTimer(int32_t frames);
void SetTimeUpFlag(int32_t flag);
void SetGoalFlag(int32_t flag);
void SetStageClearFlag(int32_t flag);
int32_t GetStageClearFlag();
// The player's time of a sector of a level (frames).
int32_t GetSectorTimeGC(int32_t level, int32_t sector);
void SetTimeExtendFlag(int32_t flag);
void SetGameOverState(OverState state);
void SetReStartAdditionGameTime(int32_t frames);
int32_t GetGameTimer();
int32_t GetGoalFlag();
int32_t GetGoalTime();
// The car event of the linked race's leader (9 when this cabinet's player leads).
int32_t GetTopPlCarEventID();
OverState GetGameOverState();
int32_t GetNowStageNum(int32_t event);
int16_t GetNowCourseLength(int32_t event);
int32_t GetNowStageLevel(int32_t place);
// The special-quest grade (0 to 3) of a place in heart mode.
int32_t isSpecialQuest(int32_t place);
// The referee's permissions to stream the next stage and the next branch.
int32_t GetLoadStgOkFlag();
// Permission to load the next stage (0) or branch (1) now; other values are ignored.
void SetForceLoad(int32_t road);
int32_t GetLoadBraOkFlag();
// 1 when the attract-data loader is idle.
int32_t LoadADVRequestIsDone();
// The ending stage object's model id.
int32_t GetEndingStageObjname();
int32_t GetStageRecord(int32_t level);
// The lap time of a completed level (ms), and a sector's time of a level counted from the race's
// start (ms, -1 not passed).
int32_t GetKeepLapTime(int32_t level);
int32_t GetSectorTime(int32_t level, int32_t sector);
// 14 in the consecutive fifteen-stage sets, else 4.
int32_t GetLastLevel();
// The stage place reached from `place` through `fork`; -1 after the last level.
int32_t GetNextStageNum(int32_t place, int32_t fork);
int32_t GetBranchRecord(int32_t level);
// Tests decide the fork: 0 or 1, or 2 for not decided (every level answers it).
void SetBranchRecordForTest(int32_t fork);
// Tests decide level by level (levels past `count` answer SetBranchRecordForTest's fork).
void SetBranchRecordsForTest(const int32_t* forks, int32_t count);
// Frames since the race began, never paused (the traffic's every-other-frame checks read its parity).
int32_t GetNonStopTimer();
int32_t ConvertBranchRecord2RouteNum();
void InitFrameFault();
void CheckFrameFault();

// ---------------------------------------------------------------------------------------------
// 3. Heart mode, score and head-up display
// ---------------------------------------------------------------------------------------------

void HeartFileLoad();
HeartCalcMode GetNowHeartCalcMode();
// The course lengths where the running quest's stretch starts and ends.
int32_t GetNowHeartCalcModeStartLen();
int32_t GetNowHeartCalcModeEndLen();
// 1 while the player car drifts (the quests count drifts).
int32_t HamIsDrift();
float HAM_NosGetLevel();
// Whether the heart-mode rival car and the quest traffic cars run this frame.
int32_t HAM_IsRivalcarActive();
int32_t IsActivateOthcarHAM();
// The rivals' top-speed type of the running quest (1: the slow rival).
int32_t HAM_GetRivalCarMaxSpdType();
// A heart line: the plate across the road at a quest's start or end, and the record of the quest
// line file.
struct HeartLineStruct {
  int32_t searched;  // 0 until its place has been found
  uint16_t len;      // course length
  uint16_t unused;
  float pos[3];      // the road's centre there, 4.0 above it
  float ang[3];      // Y-X-Z angles of the road frame there
  float ofs[3];      // display offset
  uint32_t model;
  uint8_t unread[12];
};
static_assert(sizeof(HeartLineStruct) == 60, "heart line is a file record");
// The running or announced quest's start line, or null.
HeartLineStruct* getCurrentHeartStartLineStruct();
const char* getQuestOsoFileName(int32_t place);
void AddScore(tagEVWORK_CAR* car, tagEVWORK_CAR* other, int32_t amount, int32_t bonus_type);
int32_t get_score(tagEVWORK_CAR* car);
int32_t GetMeterXst(int32_t car_kind);
void DispPoNhIcon();

// ---------------------------------------------------------------------------------------------
// 4. Attract screens
// ---------------------------------------------------------------------------------------------

void InitADVDataset();
void FreeADVData();
int32_t LoadADVRequesExecServer();
int32_t GetAdvSousaType();
void SetAdvSousaType(int32_t type);
void LoadRequestLoadingCar();
void InitAdvRankDispTbl();
void AdvReplaySelectInit();
int32_t AdvReplaySelectIsEnable();
int32_t GetAdvReplaySelectStage();
int32_t GetAdvReplaySelectSetting();
int32_t GetAdvReplaySelectMission();
void AdvSetLoadingData(AdvLoadingType type);  // 1 plain, 2 with the versus logo
void AdvClearLoadingData();
void AdvClearLoadingBaseData();
void AdvClearLoadingLogoData();
void ClearDispContinue();

// The link entry wait of the selection screens (the ENTRY task is behaviour 22 below).
void Sel_EntryWait_Init();
void Sel_EntryWait_Disp();
void Sel_EntryWait_Dest();
void Sel_EntryWait_ChangeEntry(long entered);
int32_t Sel_EntryWait_IsEntry();
uint32_t Entry_CheckEntryPlayer();  // bit n: link node n has entered (nodes 0 to 15)
void setEntryView(int32_t view);    // 0 waiting, 1 own entry

// ---------------------------------------------------------------------------------------------
// 5. Ending
// ---------------------------------------------------------------------------------------------

void EndingAS_Init();
void EndingAS_Ctrl();
void EndingAS_Dest();
void request_ending_data();
int32_t GetEndingCarKind();
// The ending's heroine choice: 0 both heroines, 1 the first, 2 the second, 3 the second's
// country variant.
int32_t GetEndingHeroineChoice();
int32_t GetEndingCarColor();
int32_t ChkEndingType();
uint32_t GetEndingSkyMdlNum();
float* GetEndingSkyDisp();
float GetEndingSkyAlpha();

// ---------------------------------------------------------------------------------------------
// 6. Behaviours
// ---------------------------------------------------------------------------------------------

void NaviPub_Init(void* work);
void NaviPub_Ctrl(void* work);
void NaviPub_Disp(void* work);
void NaviPub_Dest(void* work);
void GADispPub_Init(void* work);
void GADispPub_Ctrl(void* work);
void GADispPub_Disp(void* work);
void GADispPub_Dest(void* work);
void EntryWait_Init(void* work);
void EntryWait_Ctrl(void* work);
void EntryWait_Disp(void* work);
void EntryWait_Dest(void* work);
void Adv01_Init(void* work);
void Adv01_Ctrl(void* work);
void Adv01_Disp(void* work);
void Adv01_Dest(void* work);
void Adv02_Init(void* work);
void Adv02_Ctrl(void* work);
void Adv02_Disp(void* work);
void Adv02_Dest(void* work);
void Adv03_Init(void* work);
void Adv03_Ctrl(void* work);
void Adv03_Disp(void* work);
void Adv03_Dest(void* work);
void AdvOthers_Init(void* work);
void AdvOthers_Dest(void* work);
void AdvOthersWarning_Ctrl(void* work);
void AdvOthersWarning_Disp(void* work);
void AdvOthersLogo_Init(void* work);
void AdvOthersLogo_Ctrl(void* work);
void AdvOthersLogo_Disp(void* work);
void AdvOthersLogo_Dest(void* work);
void AdvOthersTitle_Init(void* work);
void AdvOthersTitle_Ctrl(void* work);
void AdvOthersTitle_Disp(void* work);
void AdvOthersTitle_Dest(void* work);
void AdvOthersRating_Ctrl(void* work);
void AdvOthersRating_Disp(void* work);
void Observer_Init(void* work);
void Observer_Ctrl(void* work);
void Observer_Disp(void* work);
void Observer_Dest(void* work);
void ErrorMessage_Ctrl(void* work);
void ErrorMessage_Disp(void* work);
