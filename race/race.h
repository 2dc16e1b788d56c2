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

#include <array>
#include <cstdint>

#include "car/car_work.h"
#include "traffic/traffic.h"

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

// ---------------------------------------------------------------------------------------------
// 2. Referee state
// ---------------------------------------------------------------------------------------------

// The referee (race/observer.cpp) keeps one race as seen from the player's car (slot 9). Times in
// "frames" count control frames (60 a second); times in ms are milliseconds at 60.2 frames a
// second, all made by ObserverFrameToMs. Levels are 0 to 14 (forks 0 to 13), sectors 0 to 3; a
// query outside them answers its "none" value (stage -1, lap time and speed 0, sector time -1,
// fork 2, clear flag 0, stage rank -1).

// Frames (and a fraction k of a frame) to milliseconds, in single precision: the value ghost
// records and rankings store.
int32_t ObserverFrameToMs(int32_t frames, float k);

// Setters: the mode machine when a race is continued or left, link play, scripted scenes.
void SetGameTimer(int32_t frames);
void AddGameTimer(int32_t frames);
void SetTimeUpFlag(int32_t flag);       // bit 0 of the argument
void SetGoalFlag(int32_t flag);
void SetStageClearFlag(int32_t flag);
void SetTimeExtendFlag(int32_t flag);
void SetGameOverState(OverState state);
void SetReStartAdditionGameTime(int32_t frames);
// Permission to load the next stage (0) or branch (1) now; other values are ignored.
void SetForceLoad(int32_t road);
// Level i's fork in bits 2i and 2i + 1 (a 3 reads as 2, not decided).
void SetPackedBranchRecord(uint32_t packed);
void ObserverRaceBranchClear();

// Queries.
int32_t GetGameTimer();
int32_t GetTimeUpFlag();
// This frame's stage clear (the overload with a level is that level's clear flag).
int32_t GetStageClearFlag();
int32_t GetStageClearFlag(int32_t level);
int32_t GetGoalFlag();
int32_t GetTimeExtendFlag();
int32_t GetLossTimeFlag();
// The one-frame permissions to stream the next stage and the next branch.
int32_t GetLoadStgOkFlag();
int32_t GetLoadBraOkFlag();
int32_t GetTimeExtendCount();
OverState GetGameOverState();
int32_t GetNowStageLevel(int32_t place);
// The place reached from `place` through `fork`; -1 after the last level.
int32_t GetNextStageNum(int32_t place, int32_t fork);
int32_t GetBranchRecord(int32_t level);
uint32_t GetPackedBranchRecord();  // this cabinet's own choices
int32_t ConvertBranchRecord2RouteNum();
int32_t GetStageRecord(int32_t level);
int32_t GetStageRank(int32_t level);
int32_t IsLastLevel(int32_t level);
int32_t GetLastLevel();
int32_t GetNowStageNum(int32_t event);
uint16_t GetNowCourseLength(int32_t event);
// The car event of the race's leader (9 when this cabinet's player leads; 401 while none is known).
int32_t GetTopPlCarEventID();
tagEVWORK_CAR* GetTopPlCarEventWork();  // null while no leader is known
int32_t GetTopPlCarStageNum();
uint16_t GetTopPlCarCourseLength();
int32_t GetNowLapTime();  // frames
int32_t GetTotalTime();   // frames
int32_t GetRecentLapTime();
int32_t GetRecentSectorTime();
int32_t GetKeepLapTime(int32_t level);
int32_t GetRecordLapTimeFlag();
int32_t GetRecordSectorTimeFlag();
int32_t GetGoalTimeFlag();
// ms from the race start at which the sector was left, -1 not yet.
int32_t GetSectorTime(int32_t level, int32_t sector);
// The same moment counted from the entry into that level's stage.
int32_t GetSectorTimeGC(int32_t level, int32_t sector);
void GetLatestSectorIndex(int32_t* level, int32_t* sector);
int32_t GetSetSectorTimer();
// Frames counted by the display pass (it runs through pauses; the traffic's every-other-frame
// checks read its parity).
int32_t GetNonStopTimer();
int32_t GetGoalTime();  // 0 until the goal
float GetNowAveSpeed();
float GetRecentAveSpeed();
float GetKeepAveSpeed(int32_t level);
void Get_timeover_place(uint16_t* stage, int32_t* on_course, float* fraction);
int16_t CalcFrame2Time(int32_t frames, int16_t* minutes, int16_t* seconds, int16_t* hundredths);
void InitFrameFault();
void CheckFrameFault();
void SaveFrameFault();

// The score module's bonus frame (race/game_bonus, driven by the referee).
void InitGameBonus();
void GameBonusManage();
void CtrlGameBonus();
void DispGameBonus();
void CloseGameBonus();
void add_extend_time_point(int32_t seconds);

// The special-quest grade (0 to 3) of a place in heart mode.
int32_t isSpecialQuest(int32_t place);
// 1 when the attract-data loader is idle.
int32_t LoadADVRequestIsDone();
// The ending stage object's model id.
int32_t GetEndingStageObjname();

// ---------------------------------------------------------------------------------------------
// 3. Heart mode, score and head-up display
// ---------------------------------------------------------------------------------------------

void HeartFileLoad();
HeartCalcMode GetNowHeartCalcMode();
// The game's heart value in calculation units, and the units of one heart.
int32_t GetTrueHeartValue();
int32_t GetOneHeartPoint();
// The heart-mode overall grade (0 to 7) up to a stage level: the mean of the five levels' average
// quest ranks, a level not yet reached (or without a finished quest) counting 0.
int32_t getHeartTotalRank(int32_t level);
// The course lengths where the running quest's stretch starts and ends.
int32_t GetNowHeartCalcModeStartLen();
int32_t GetNowHeartCalcModeEndLen();
// 1 while the car drifts (its drift value above 0; the quests count drifts), else 0.
int32_t HamIsDrift(const tagEVWORK_CAR* car);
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

// The race score (race/navi_pub.cpp) of the cars of events 9 to 12 (the player's and the linked
// cabinets'); any other car has none. Types 1 to 4 make a bonus popup under the score line.
enum tagGameBonusType : int32_t {
  GB_TYPE_RESET = -1,     // a restart clears the score (no popup)
  GB_TYPE_DISTANCE = 0,   // distance driven (no popup)
  GB_TYPE_OTHCAR = 1,     // a traffic car passed
  GB_TYPE_HEAVY = 2,      // a traffic car of the kinds 0 to 2 passed
  GB_TYPE_RIVAL = 3,      // a rival car passed
  GB_TYPE_TIME = 4,       // the time bonus of a stage clear or the goal
};
// One bonus popup; free while life is 0 or less.
struct tagAddScoreData {
  int32_t order;     // live popups older than this one: its row below the score
  int32_t type;      // tagGameBonusType
  int32_t points;
  int32_t life;      // frames left
  int32_t y;         // pixels below the score line
  float alpha;
  int32_t num_set;   // number set of its digits
  int32_t car_kind;  // of the passed car, 0 when none
  int32_t car_color; // 0 to 2, 0 when none
};
static_assert(sizeof(tagAddScoreData) == 36, "a popup is nine words");
constexpr int kScorePopups = 10;
constexpr int kScoreStageLevels = 15;

// `other` is the passed car (or null); points go to `car`'s score.
void AddScore(tagEVWORK_CAR* car, tagEVWORK_CAR* other, int32_t amount, int32_t bonus_type);
int32_t get_score(tagEVWORK_CAR* car);
// A car's points of one stage level (0 for a level outside 0 to 14).
int32_t GetStageScore(tagEVWORK_CAR* car, int32_t level);
// Books the points since the last booking at the level just cleared (the current level while the
// main mode is GOAL).
void SetStageScore(tagEVWORK_CAR* car);
// The score line and its popups (main game mode, drawn by the head-up display).
void DispScore(tagEVWORK_CAR* car);
// Clears the scores, the stage scores and the popups (the head-up display's Init at a race start).
void InitNaviPubScore();
const tagAddScoreData& GetScorePopup(int32_t i);
// The running last digit the score line added when it was last drawn (0 outside GAME).
int32_t GetScoreRunningDigit();
// The first frame of the passed-car picture of kind k (0 to 23) and colour c (0 to 2) inside
// the popup animation 43:72; -1 outside the table.
int32_t GetCarScoreSpraniFrame(int32_t kind, int32_t color);
constexpr int32_t kScoreTimeBonusFrame = 4410;

// The bonus counts (race/game_bonus.cpp).
int32_t GetPlayerPassOthcar();
int32_t GetPlayerPassRival();
int32_t GetPlayerRank();
int32_t GetLowestRank();
// The current stage's counters of the player's car, in the time bonus's order: car contacts of
// crash kind 1, crashes, wall contacts, frames off the course, car contacts, hard impacts,
// slipstream frames.
constexpr int kGameBonusCounters = 7;
const int32_t* GetPlayerCarStatusCounters();

// The car-work bits the score reads, as this build keeps them. The player's car: its status byte
// (bit 1 on the course; bits 2, 3, 4 and 7 the states that stop the distance score), made from
// its road and motion state; its pass byte (traffic_bytes[kTrafficByteScore]: bit 0 a car passed
// this frame, bits 4 to 7 the passed car's traffic kind). Another car's score byte (the same
// byte): bit 0 passed, bit 1 touched by the player, bit 2 crashed into.
enum : uint8_t {
  kCarStatusOnCourse = 1u << 1,
  kCarStatusHeld = 1u << 2,       // held by the start countdown
  kCarStatusCrash = 1u << 3,      // a crash motion runs
  kCarStatusScripted = 1u << 4,   // moved by a scripted scene
  kCarStatusWreck = 1u << 7,      // moved back onto the road after a wreck
  kCarStatusStopMask = kCarStatusHeld | kCarStatusCrash | kCarStatusScripted | kCarStatusWreck,
};
enum : uint8_t {
  kScorePassed = 1u << 0,
  kScoreTouched = 1u << 1,
  kScoreCrashedInto = 1u << 2,
  kScorePassKindShift = 4,
};
uint8_t GetCarStatusByte(const tagEVWORK_CAR* car);
// A car in a slipstream strong enough to count (strength above 0.18, slip within -1499..1499).
bool CarInSlipstream(const tagEVWORK_CAR* car);

// Digit printers (race/navi_pub.cpp) over the 19 number sets (0 to 18); a set outside them or a
// null text draws nothing. Each character moves the pen by the set's advance.
void PutNumScr_prio(int32_t set, int32_t x, int32_t y, const char* text, int32_t prio, float alpha);
void PutNumScr(int32_t set, int32_t x, int32_t y, const char* text);         // priority 9
void PutNumScrTopPrio(int32_t set, int32_t x, int32_t y, const char* text);  // priority 13
// Sprite cells only, tinted, with the second width table.
void PutNumScr_prio2(int32_t set, int32_t x, int32_t y, const char* text, int32_t prio, uint32_t color);
void PutNumScr2(int32_t set, int32_t x, int32_t y, const char* text, uint32_t color);
void PutSpr_font(const char* text, int32_t x, int32_t y, int32_t step);
struct NumSet {
  int32_t anim;     // sprite-animation id, or -1 for a cell set
  int32_t advance;  // pixels a character
  float ofs_x, ofs_y;
};
constexpr int kNumSets = 19;
extern const NumSet num_set[kNumSets];
extern const int32_t num_grp[kNumSets][10];  // cells (set << 16 | cell) of digits 0-9, -1 none
// Clamps a time for display: stop 0 at 0:00:59.999, 1 at 0:09:59.999, 2 (from two hours) at
// 0:59:59.999.
typedef int32_t CStopType;
void checkCounter(CStopType stop, uint16_t* hours, uint16_t* minutes, uint16_t* seconds,
                  uint16_t* milliseconds);

// The head-up display (race/navi_pub.cpp, the NAVI_PUB task on slot 389).
// The meter animation set of a player car kind 0 to 9 (any other kind: kind 0's, said on
// standard output), loaded by the race start; its animation 0 is the tachometer needle.
int32_t GetMeterXst(int32_t car_kind);
// 1 while the display draws its in-race set, 0 during the race start.
int32_t NaviPubDispCourseMap();
// The whole display on or off (the result screens switch it off), and its score and versus rank
// panels.
void On_NaviPub_Disp_Status();
void Off_NaviPub_Disp_Status();
void DispScore_Switch(int32_t on);
void DispRank_Switch(int32_t on);
// The versus loss-time banner (45:0) and a node's goal banner (45:1 to 45:4 for nodes 0 to 3):
// 1 starts it unless it shows, 0 frees it.
void DispLoss_Switch(int32_t on);
void DispNode_Switch(int32_t on, int32_t node);
// The display's parts, each drawn once a frame by NaviPub_Disp in GAME.
void DispSpeedMeter(tagEVWORK_CAR* car);
void DispGearPosition(tagEVWORK_CAR* car);
void DispShiftWarning(tagEVWORK_CAR* car);
void DispStageMiniMap(tagEVWORK_CAR* car);
void DispNextStageInfo();
void DispGameTimer();
void DispNormalTimer(int32_t t);
void DispLossTimer(int32_t t);
void DispEasyInformation(tagEVWORK_CAR* car);
void DispActiveDriver(tagEVWORK_CAR* car);
// The stage messages: the stage clear with its lap time or hearts, the time-extend banner, and
// heart mode's column of counts.
struct DispStageClearWork {
  uint16_t hours, minutes, seconds, milliseconds;
  char text[32];
};
void DispStageClear();
void DispClearLap(int32_t game_mode, DispStageClearWork* work);
void DispTimeExtend();
void HeartSystemDisp2D(tagEVWORK_CAR* car);
void DispTempHeartNum(int32_t level, int32_t hearts);
// What the display keeps between frames, for tests.
struct NaviPubState {
  int32_t disp_flg, score_disp_flag, rank_disp_flg;
  float change_mile;
  int32_t player_pass_stage[15];
  int32_t player_current_stage;
  long warn_shiftup, slip, active_driver, easy_info, loss, node, heart_down;
  int32_t loss_disp_flg, node_disp_flg;
  int16_t stage_info_timer, stage_info_mode;
  int16_t stage_clear_mes_timer, time_extend_mes_timer;
};
constexpr int16_t kStageClearMesFrames = 240;
constexpr int16_t kTimeExtendMesFrames = 180;

// The heart system (race/heart_system.cpp): counts by stage level, the heart points shown
// (GetOneHeartPoint a heart) and their trend (-1 falling).
void HeartInit();
void HeartCtrl();
void HeartDisp();
void HeartDest();
int32_t GetStageHeartNum(int32_t level);
int32_t GetStageHeartDispNum(int32_t level);
int32_t GetNowStageHeartNum();
int32_t GetHeartValue();
int32_t GetHeartUpDown();
// The number of quests finished at a stage level (its special-quest record).
int32_t GetQuestSpecialRecordNum(int32_t level);
// Time attack's ghost comparison (race/navi_pub_ta.cpp). Times in ms; a ghost time of 0 means
// no stored ghost.
struct SectorTimeData {
  int32_t time;
  uint16_t hours, minutes, seconds, milliseconds;  // display parts (ChangeTime)
  uint8_t sign;                                    // 1 the player is ahead of the ghost
};
struct GhostInfoTA {
  int8_t kind;   // car kind, -1 none
  int8_t color;  // 1-based colour value, 0 or -1 none
  char name[17];
};
struct TimeAttackInfo {
  int16_t kind;            // 1 ghost slot 0, 2 ghost slot 1, 3 both, 4 the last level
  uint8_t beaten[15];      // by stage level: the player beat the ghost of the fork taken
  uint8_t last_beaten;
  uint8_t fastest_ghost;   // 1 once the fastest ghost was announced
};
struct TimeAttackState {
  SectorTimeData ply, total;  // the player's compared time and the stage's total
  SectorTimeData g[2], dif[2];
  SectorTimeData blk[4];      // cumulative time at each sector's end, parts: that sector's own
  GhostInfoTA ghost[2];       // the current stage's ghosts by fork
  TimeAttackInfo info;
  float marker_alpha;         // the fastest ghost's marker
};
void InitTimeAttackDisp();  // NaviPub_Init
// The frame a sector line was crossed (the sector timer at 300).
void CalcDifferenceTime();
void DispTimeAttack2D(tagEVWORK_CAR* car);
// The goal screen's part: 0 while the sector timer is below 120, else drawn and 1.
int32_t NaviPub_DispTimeAttackGoal();
// The stage-clear message's frame 210: the fastest ghost's banner, once a race.
void setGoalFastGhostInfo();
int32_t GetTaLastBeaten();  // 1 after the player beat the ghost of the fork taken
void getGhostSectInfo(int32_t level, int32_t sector, int32_t fork, int32_t player_ms);
void DispGhostGap();
void DispMultiSectorTime(tagEVWORK_CAR* car);
void PutGhostGapInfo(uint32_t label, int32_t slot, int32_t variant, const SectorTimeData* player);
void DispDifferenceTime(int32_t x, float lx, const SectorTimeData* player, const SectorTimeData* ghost,
                        const SectorTimeData* dif);
void DispSectorTime(const SectorTimeData* rec, int32_t x, int32_t y, CStopType stop);

// The car markers (race/navi_pub_marker.cpp): slots 0-3 the link nodes, 4 a ghost, 5-7 the heart
// quest's rival kinds, each with its phase (0 to 30) and step.
struct tgaEvWorkCamera;
struct _D3DVECTOR3;
struct MarkDisp {
  float phase, step;
};
void InitCarMarkers();  // NaviPub_Init
// The cover tests: 1 when the ground leaves the car in sight.
int32_t DispMarkerCheck(const tgaEvWorkCamera* camera, const tagEVWORK_CAR* car);
int32_t dispMarkerCheck(const tagEVWORK_CAR* player, const tagEVWORK_CAR* car);
void DispMarker_RIVALCAR(tagEVWORK_CAR* player);
void DispMarker_RIVALCAR_HAM(tagEVWORK_CAR* player, tagEVWORK_CAR* car, int32_t kind);
void DispMarker_GHOSTCAR_HAM(tagEVWORK_CAR* player);
void dispMarker_RIVALCAR_SUB(tagEVWORK_CAR* player, tagEVWORK_CAR* rival, int32_t slot);
// `alpha` moves 0.05 a frame towards the ghost's transparency while the ghost is in sight.
void DispMarker_GHOSTCAR(tagEVWORK_CAR* player, tagEVWORK_CAR* ghost, float* alpha);
void DispRivalCarMarkerORM();
void DispPoNhIcon();
// The ground query the cover tests use (null: GetYPositionProg).
typedef int32_t (*MarkerGroundQuery)(int32_t mode, _D3DVECTOR3* pos, int32_t* poly, int32_t* road_poly,
                                     uint32_t* mask);

// The versus fight display (race/navi_pub_fight.cpp): one record a car, index 0 the player's car
// (event 9), 1 to 3 the linked cabinets' cars (events 10 to 12). The fight state (0 to 35) says
// what happened to the car this frame; the rank panel and the heroine (race/navi_pub_rank.cpp)
// show it.
constexpr int kFightCars = 4;
constexpr int kFightLevels = 15;
constexpr int kFightExclamations = 16;
struct FightExclamation {
  int32_t x, y;  // screen point, centre origin, y up
  uint32_t colour;
  int32_t timer;  // 0 or less: free
  float scale;
  int32_t kind;   // 0 "Ooooops", 1 "Whoaaaaaa!!", 2 "Noooooooo!!"
};
struct FightParam {
  int32_t stage_level;
  float gauge;                       // 0 to 180
  int32_t state;                     // this frame's fight state
  int32_t rank, old_rank;            // 0 first
  int32_t check_level;               // level of the last check point
  int32_t fork_mark[kFightLevels];   // 0 not yet, 1 this car led, 2 another car led
  int32_t check_rank[kFightLevels];  // rank on entering the level, -1 not yet
  int32_t flag_99s, near_goal, final_rank;
  // The player's record only.
  int32_t second_frames, slip_frames, last_road, rendition_len, rendition_flag;
  int32_t demo_miss;
  // The rank panel.
  int32_t face_kind, face_timer, text_kind, text_timer, slide_dir, slide_timer, icon_action, icon_timer;
  FightExclamation exclaim[kFightExclamations];
  float vibration, icon_angle, slide_x, slide_y, slide_angle;
};
extern FightParam fight_param[kFightCars];
// At the race start (NaviPub_Init) and for the demo: the present cars' records, the first goal
// and the heroine.
void FightDisp2DInit();
// Every frame of the versus mode and of the versus demo; nothing with fewer than two entrants
// outside the demo.
void FightDisp2DCalc(tagEVWORK_CAR* player);
void DispDistanceFight(tagEVWORK_CAR* player);  // the race gauge
void DispRank(tagEVWORK_CAR* player);           // the standings rows and exclamations
void DispGirl(tagEVWORK_CAR* player);           // the heroine panel, voice and in-car cheer
const int32_t* GetGirlAuthTable();              // heroine type by link node 0 to 3
// Car icons by car kind 0 to 9 (the rank rows and time attack's ghost rows).
extern const uint32_t car_icon[10];
// The attract's versus demo.
void NaviPubInitVsDemo();
void NaviPubDispVsDemo();
int aquad_qsort_cmp2(const void* a, const void* b);  // u32, descending
// The checks of a frame, in the order it runs them.
void CheckVsCourseoutSub(tagEVWORK_CAR* car, FightParam* rec, uint32_t road_status);
void CheckVsMissSub(tagEVWORK_CAR* car, FightParam* rec);
void CheckVsBranch(tagEVWORK_CAR* car, FightParam* rec);
void DispVsCheckPoint(tagEVWORK_CAR* car, FightParam* rec);
void CheckVsDeadheat(tagEVWORK_CAR* car, FightParam* rec);
void CheckVsGoaled(uint32_t mask, int32_t index, tagEVWORK_CAR* car);
void CheckVsGoalAndTimeUp(tagEVWORK_CAR* car, FightParam* rec);
// Who takes part: bit i for record i (the player's car; a linked car whose event runs with a
// colour; all four in the demo). Its car, its rank (link play or the demo; 4 none).
uint32_t FightPresentMask(tagEVWORK_CAR* player);
tagEVWORK_CAR* FightCar(int32_t i, tagEVWORK_CAR* player);
int32_t FightRankOf(const tagEVWORK_CAR* car);
bool FightRuns();  // two or more entrants, or the demo
int32_t GetTopGoalCar();   // the record of the first car to goal, -1 none
int32_t GetVsDemoTimer();
// The versus demo's rank of a node: 0 to 3, 4 for a node not among the four.
int32_t GetVsDemoRank(int32_t node);
// The heroine and the faces' wobble.
struct HeroineState {
  int32_t panel_timer;  // -1 idle
  float panel_pos;      // 200 hidden, 0 fully in
  int32_t look, text;
  int32_t voice_timer;  // -1 idle
  uint32_t voice;
  int32_t incar_timer, incar_kind;
  float wobble_angle[kFightCars], wobble_step[kFightCars];
};
void ResetHeroineState();

// ---------------------------------------------------------------------------------------------
// The heart system (race/heart_system.cpp, race/heart_record.cpp): heart mode's frame, heart
// points, the voice ring, the quest work and the per-level records. 10000 points make a heart.
// ---------------------------------------------------------------------------------------------

constexpr int kHeartLevels = 5;          // levels of a heart run (course sets 0 and 1)
constexpr int kQuestRecords = 16;        // quest_special_record
constexpr int kQuestSlots = 5;           // rank and heart slots of a level's record
constexpr int kQuestScripts = 41;        // scripts 0 to 40
constexpr int32_t kQuestTableNone = 41;  // no script
constexpr int kHeartLineRows = 10;       // records of a script in the line file
constexpr size_t kHeartLineRecordBytes = 60;
constexpr size_t kHeartLineFileBytes = kQuestScripts * kHeartLineRows * kHeartLineRecordBytes;
static_assert(kHeartLineFileBytes == 24600, "the line file is 41 blocks of 10 records");
static_assert(sizeof(HeartLineStruct) == kHeartLineRecordBytes, "a heart line is one file record");
constexpr const char* kHeartLineFile = "media/heart_startend.bin";

typedef int32_t QuestCtrlTableNum;  // 0 to 40, 41 none

// One script row: a quest when end_len is above 0, a command (code -1 to -19) when below.
struct QuestCommand {
  int16_t start_len;
  int16_t end_len;
  int16_t kind;
  int16_t param1;
  int16_t param2;
};
static_assert(sizeof(QuestCommand) == 10, "a script row is five 16-bit fields");
constexpr int kQuestRows = 32;  // rows of a script

// The quest work (its one instance is quest_work).
struct QuestInfoWork {
  tagRelativeVelocityTable velocity_tbl;  // the cut-line quest's copy of the traffic row
  HeartCalcMode calc_mode;                // running kind; 3 none
  QuestCtrlTableNum table_num;
  const QuestCommand* command;
  int32_t stage_heart[kHeartLevels];
  int32_t stage_heart_disp[kHeartLevels];
  int32_t now_heart;
  int32_t now_heart_disp;
  int32_t heart_base;
  int32_t quest_start_len;
  int32_t frame_count;
  int32_t goal_done;
  int32_t level_stage[kHeartLevels];
  int32_t quest_traffic_tbl, traffic_index, traffic_flags, traffic_count;
  int32_t quest_index;
  int32_t stage_quest_num;
  HeartLineStruct* start_line;
  HeartLineStruct* end_line;
  HeartLineStruct* dual_start_line;
  HeartLineStruct* dual_end_line;
  float min_speed;
  int32_t command_index;
  int32_t lost_heart;
  int32_t fail_count, touch_count, car_hit_count, crash_count, wheel_out_count, contact_count, wall_count;
  int32_t traffic_active;
  int32_t heart_hold;
  float start_speed;
  float ave_speed;
  float speed_sum;
  int32_t speed_samples;
  void (*extra_disp)();
  void (*extra_ctrl)();
};
extern QuestInfoWork quest_work;

// One level's record of its quests.
struct QuestSpecialRecord {
  int8_t grade;       // special grade of the level's script: -1 undecided, 0 plain, 1 to 3
  int32_t table_num;  // script used, 41 none yet
  int32_t rank[kQuestSlots];   // by quest slot, -1 not played
  int32_t rank_sum;
  int32_t heart[kQuestSlots];  // by order of finishing
  int32_t free_heart;          // hearts not earned in quests
  int8_t rank_count[8];
  int8_t quest_num;
};
extern QuestSpecialRecord quest_special_record[kQuestRecords];

// The penalty amounts (heart points) a quest kind hands to the crash rules.
struct tagFailPointInfo {
  int32_t crash;
  int32_t car_crash;
  int32_t wall;
  int32_t touch;
  int32_t wheel_out;
  int32_t contact;
};

struct SpecialBonusWork {
  int32_t bonus;  // hearts
  int16_t hit_count;
  int16_t branch_start;  // course length where the car entered the branch road, -1 unset
  int16_t drift_len;
  int16_t drift_mark;
  int16_t clean_len;
  int16_t clean_mark;
};
extern SpecialBonusWork special_bonus_work;

struct HeartVoiceEntry {
  uint32_t code;  // 0xFFFFFFFF none
  int32_t wait;   // frames this voice holds the channel
  int16_t priority;
};
constexpr int kHeartVoices = 8;

// The heart system's state shared with the quest kinds, the ring, icons and result panel.
extern int32_t heart_value_calc;  // the player's heart points
extern int32_t heart_value_disp;  // shown, eased toward heart_value_calc
extern int32_t updown_flag;       // 1 rising, -1 falling (or clamped at 0), 0 steady
extern float plate_trans_cnt;
extern float plate_trans_val;
extern HeartVoiceEntry voice_buf[kHeartVoices];
extern int32_t voice_use_index_start;
extern int32_t voice_use_index_end;
extern int32_t voice_call_time;
extern int32_t heart_se_count;
extern HeartLineStruct heart_line[kQuestScripts][kHeartLineRows];
extern int32_t disp_temp_heart_point;
extern int32_t now_disp_heart_drift_point;
extern int32_t minus_temp_heart_flag;
extern int32_t temp_heart_mode;
extern int32_t rank_disp_count;
extern int16_t rank_disp_rank;
extern int32_t old_search_hukidasi_flip_table;
extern int32_t heart_mode_count;
extern int32_t othcar_pass_othcar_start;
extern int32_t heart_drift_all_num;
extern int32_t haert_result_disp_count;

void AddHeartPoint(long n);
// The car a car record names as touched: one of the car events 10 to 32, else null.
tagEVWORK_CAR* HeartTouchedCar(const tagEVWORK_CAR& car);
// Plays a voice at once when the holding one's wait has passed, else queues it when its priority
// beats the newest waiting one.
void callHeartVoice(unsigned long code, short wait, short priority);
// The quest work's start values (HeartInit).
void init_quest_work();
// The quest runner, once a frame from HeartCtrl.
void ctrl_quest_work();
// The script of a stage place for a special grade; 41 for a stage without one.
QuestCtrlTableNum getQuestTableByLevel(signed char grade, int32_t place);
// The script the level of `place` uses, deciding the level's grade when it is still undecided.
QuestCtrlTableNum GetLevelQuestTable(int32_t place);
// The number of quests in the script of the player's level (stored in stage_quest_num).
int32_t CountStageQuestNum();

// Ranks and records (race/heart_record.cpp).
int32_t Heart_calc_crush_cvt(const tagFailPointInfo* t);
int32_t GetMaxRankByCrushRecordCVT(short r);
int32_t GetRankByHeartNumCVT(long h);
int32_t CalcHeartSpecialRateCVT(short r, long v);
float GetSpeedBonusRate(float a, float b);
void ExecFinishVoiceSub(short kind, long r);
void ExecFinishMotionSub(short kind, long r);
QuestCtrlTableNum getSpecialQuestCVT(int32_t place);
// Books a finished quest of rank r and h hearts into the level's record at the quest work's slot.
void BookQuestSpecialRecord(int32_t level, int32_t r, int32_t h);
// The bookings the quest runner makes on the frame of a stage clear and the first goal frame.
void HeartStageClearBooking();
void HeartGoalBooking();
void HAM_InitSpecialBonus();
void HAM_CalcSpecialBonus();
int32_t HAM_GetSpecialBonus(int32_t level);
float HeartGetHeatRate();

// The quest pieces the heart frame calls (race/heart_traffic.cpp, heart_rival.cpp, heart_props.cpp,
// heart_score.cpp, heart_quest.cpp).
void HeartDisp_car_heart();
void HeartDisp_rivalcar();
void HeartDisp_slalom();
void HeartDisp_bowl();
void HeartDisp_bump();
// The heart ring, once a frame; returns the frames left before another loss animation may start.
int32_t ctrlHeartDrift();
void calcHeartGet();
void ctrl_icon_work();
void dispHeartDrift();
void dispHeartBKResult();
void draw_quest_section();
void HeartDispLineSubOld();
void HeartDispLineSubCvt();
// The quest lines painted on the road: the models (set << 16 | object) a script draws, by course
// set (game version 0: course set 0) and, for the plain scripts 0 to 14 of course set 0, by the
// stage's unique number.
struct PaintedLines {
  int count = 0;
  uint32_t models[2] = {0, 0};
};
PaintedLines PaintedQuestLines(int32_t game_ver, QuestCtrlTableNum table, int32_t unique_stage);
void AdjustOSO();
void ExecOthcarHAM();
void InitHeartGetWork();
void InitIconWork();
void InitHeartDriftRing();
void InitQuestTraffic();
void DestHeartGetWork();
void DestHeartDriftRing();

// ---- Quest scripts and the command interpreter (race/quest_table.cpp, race/heart_quest.cpp) ----

// The two script sets: course set 0 and the older course sets 1 to 4.
extern QuestCommand quest_table[kQuestScripts][kQuestRows];
extern QuestCommand quest_table_old[kQuestScripts][kQuestRows];
// The set the runner reads for the game version (0: quest_table).
const QuestCommand (*QuestScriptSet(int32_t game_ver))[kQuestRows];

// Runs one command row: 1 when the row is a command whose start length has been reached (it has
// then been carried out), else 0.
int32_t exec_command(const QuestCommand* row, short len, QuestCtrlTableNum table);
// Places a heart line on the course road at its course length (on the given polygon's
// cross-section, any when -1): the road's centre 4.0 up and the road frame's Y-X-Z angles. 1 when
// placed; 0 when the road has no usable cross-section there: the line then has no model (0) and
// zero angles, and is not drawn.
int32_t search_len2(HeartLineStruct* line, int32_t polygon);
struct CS_ROAD_INFO;
// The road frame of a cross-section (built from its four edge points) as Y-X-Z angles in the
// collision set's frame; 0 (ang untouched) for a degenerate cross-section.
int32_t CsRoadFrameYXZ(const CS_ROAD_INFO* info, _D3DVECTOR3* ang);
// The lines of command -5: start, end, and the two on the other road of a dual-way section.
HeartLineStruct* GetHeartLine2(int32_t i);
constexpr uint32_t kHeartStartLineModel = (87u << 16) | 45u;
constexpr uint32_t kHeartEndLineModel = (87u << 16) | 33u;
HeartLineStruct* getCurrentHeartEndLineStruct();

// One quest kind's entry points: its control (HeartCtrl), display (HeartDisp), start set-up and
// finish. A finish takes the level, or (finish_work) the quest work, stage place, level and
// course length. Kinds without entries run nothing and take the generic finish.
struct HeartKindEntry {
  void (*ctrl)();
  void (*disp)();
  void (*setup)(const QuestCommand* row);
  void (*finish)(long level);
  void (*finish_work)(QuestInfoWork* work, int32_t stage, int32_t level, int32_t len);
};
constexpr int kHeartKinds = 29;  // kinds 0 to 28
extern const HeartKindEntry heart_kind_table[kHeartKinds];
// The entry of a kind, or null for a kind outside 0 to 28.
const HeartKindEntry* HeartKindEntryOf(HeartCalcMode kind);
// The start set-up of a quest row's kind: the ring values and temp_heart_mode, then the kind's own.
void HeartQuestStartSetup(const QuestCommand* row);
// The finish of the running kind (the generic one for kinds without a finish).
void HeartQuestFinish(HeartCalcMode kind);
// What every finish ends with, for rank r (0 to 7) and h awarded hearts.
void HeartFinishCommon(HeartCalcMode kind, int32_t r, int32_t h);
// How a kind values its quest: the value from the whole hearts (else the points), the points a
// rank-7 quest adds, whether a rank-7 quest counts as 80 hearts, and the heart-sound rule
// (A: h x 20 / 7 ticks, B: (h + h/2) x 10 / 7).
struct QuestValuationRule {
  bool whole_hearts = false;
  int32_t rank7_bonus = 0;
  bool rank7_counts_80 = false;
  bool sound_rule_b = false;
  // At rank 7 the bonus is added to the full score (800000) instead of to the value.
  bool rank7_from_full = false;
  // Whole hearts above the rank's heart number (GetHeartNumByRankCVT) are cut to it, and the
  // value with them.
  bool cut_to_rank = false;
};
// The valuation every kind's finish runs on disp_temp_heart_point: rank by whole hearts under the
// crash cap, the value with the rank-7 bonus and the special rate, the heart ticks, the stamp,
// then the common finish. Returns the awarded hearts.
int32_t HeartValueQuest(HeartCalcMode kind, const QuestValuationRule& rule);
// One heart of the ring: record 0 the base heart at the heroine's head, 1 to 19 the small hearts.
struct HeartDriftHeartStruct {
  int32_t shown = 0;
  float x = 0.0f, y = 0.0f;  // the animation's translation
  int32_t anim = -1;
  int16_t level = -1;  // look, index of sprani_heart_level_tbl
};
constexpr int kRingHearts = 20;
extern HeartDriftHeartStruct heart_drift_struct[kRingHearts];
extern float girl_head_pos[2];  // x, and y negated
extern const float pos_tbl[10][3];
extern const uint32_t rank_dsp[8];
// The rank stamp's x for the frames left of it.
int32_t RankStampX(int32_t count);
// The hearts a rank stands for (0, 0, 12, 20, 30, 45, 60, 80 for ranks 0 to 7).
int32_t GetHeartNumByRankCVT(long r);
// The kinds' penalty amounts, handed to Heart_calc_crush_cvt by their controls.
enum QuestFailTable {
  kFailDrift,
  kFailLine,
  kFailCutLine,
  kFailCarHeart,
  kFailOthcar,
  kFailConvoy,
  kFailNoHit,
  kFailRivalcar,
  kFailCoin,
  kFailRing,
  kFailStar,
  kFailBump,
  kQuestFailTables
};
extern const tagFailPointInfo quest_fail_points[kQuestFailTables];
// Rank 0, no hearts; the rank stamp and heart ticks left as they are.
void HeartFinishGeneric();
void HeartFinish_nos(long level);
void HeartFinish_avoidcone(long level);

// The quest icon the scripts and finishes call (race/heart_icon.cpp).
void set_icon_work(long type, long icon, int32_t balloon, short wait, short disp);
void set_icon_rank(int32_t rank);
// Deletes both icon animations and resets the icon work.
void ReleaseIconWork();

// The speech balloon next to the heroine with its quest or rank icon (race/heart_icon.cpp).
struct IconInfoWork {
  int32_t shown;         // 0 announcing with the generic icon, 1 the real icon shows
  int32_t count;         // frames since the balloon last popped up
  int32_t balloon_anim;  // -1 none
  int32_t icon_anim;     // -1 none: nothing shows
  int16_t wait_time;     // announcement frames before the real icon (-1 endless)
  int16_t disp_time;     // frames the real icon shows after its pop-up (-1 endless)
  int32_t icon;          // index of sprani_icon_array
  int32_t balloon;       // index of hukidasi_dai_type
  D3DCOLOR color;        // the balloon's tint
  float x, y;            // the balloon's anchor
  D3DXMATRIX matrix;     // the last pop-up frame's matrix
  int16_t slide_count, slide, slide_step;
  float pos_x, pos_y;  // the balloon's screen point
};
extern IconInfoWork icon_work;
constexpr int kIconCount = 35;     // icon numbers 1 to 34
constexpr int kBalloonTypes = 3;
constexpr int kHeartLooks = 7;
extern const uint32_t sprani_icon_array[kIconCount];
extern const uint32_t hukidasi_dai_type[kBalloonTypes];
extern const uint32_t sprani_heart_level_tbl[kHeartLooks];
// The balloon's matrix at pop-up frame c (0 to 10) for the anchor (x, y).
D3DXMATRIX IconPopUpMatrix(int32_t c, float x, float y);

// A small heart flying across the screen.
struct HeartGetWork {
  int32_t active;
  int32_t state;  // 0 to 5
  int32_t frame;
  float start[2];
  float target[2];
  float pos[2];
  int32_t anim;  // -1 none
  int32_t path;  // 0 to 3
  int32_t level; // look, 0 to 6
  float speed;
  int16_t delay;
};
constexpr int kHeartGetWorks = 16;
extern HeartGetWork heart_work[kHeartGetWorks];
extern int32_t heart_fly_live_num;
extern int32_t last_find_work_index;
void addHeartGet2(const _D3DVECTOR2* from, const _D3DVECTOR2* to, long path, long level, float speed,
                  short delay);
// Arms the icon work's slide: frames, offset, step.
void ArmIconSlide(short frames, short offset, short step);
void OpenEventHamOso(short kind, short param);
void SetHamOso(short kind, short param);
void CloseEventHamOso(short kind, short param);

// ---- Quest course objects (race/heart_oso.cpp) ----

// The quest-object file of a script (t) and content (u) in a course set; null for none.
const char* QuestOsoFileNameFor(int32_t game_ver, QuestCtrlTableNum t, int32_t u);
// Ring-size rows {start scale, middle scale, end scale, split}, chosen by command -11.
constexpr int kRingSizeRows = 15;
extern const float hrd_tbl[kRingSizeRows][4];
// One slalom gate: its two poles, the x and z of each, the poles' distance, the gate's angles and
// its state (0 open, 0x80000002 passed, 0x80000001 missed; the top bit cleared once the marker
// has gone).
struct tagOsoWork;
struct HamSlalomGate {
  tagOsoWork* pole[2];
  float pole_xz[2][2];
  float width;
  float ang[3];
  uint32_t state;
};
constexpr int kSlalomGates = 20;
extern HamSlalomGate hsd_tbl[kSlalomGates];
// Poles listed in hsd_tbl, two a gate (at most 40).
extern int32_t ham_slalom_pole_count;
// The ten pin places of a bowling rack in the frame of its heart line.
extern const float ham_pin_pos[10][3];
// Where quest objects stand until they are placed.
constexpr float kHamOsoHidden = -99999.9f;
// Running course objects (events 33 to 282) of a model-info index inside a course-length window,
// both ends included; star places count by their ground point. At most 127.
int8_t getObjNumByLength(short start, short end, int32_t kind);
// The road's orientation below a position as Y-X-Z angles in the stage's display frame; ang is
// left as it was where no road lies below.
void AdjustObjAng(const _D3DVECTOR3* pos, _D3DVECTOR3* ang);

// ---- Coin, ring, star, bomb and nitro quests (race/heart_pickup.cpp) ----

struct CoinQuestWork {  // kind 15
  int16_t start_len = 0, end_len = 0;
  int8_t target = 0;      // coins for full points
  int8_t big_coins = 0;   // big coins taken
  int8_t coin_total = 0;  // coins in the stretch
  int8_t coins = 0;       // coins taken
};
struct GetQuestWork {  // kinds 16, 28 (rings) and 21 (bombs)
  int16_t start_len = 0, end_len = 0;
  int8_t target = 0;  // rings only
  int8_t got = 0;     // rings taken or bombs set off
  int32_t object_kind = 0;
};
struct StarQuestWork {  // kind 20, and the behaviour command -15 arms
  int16_t start_len = 0, end_len = 0;
  int16_t star_total = 0;  // star places in the stretch
  int16_t target = 0, full = 0;
  int16_t stars = 0;       // big stars taken
  int8_t small_stars = 0;  // small stars taken
  int32_t next_slot = 0;   // next quest object (309 + n) a small star goes to
  int32_t released = 0;    // big stars set falling
};
struct NosQuestWork {  // kind 18
  float boost_level = 0.0f;  // 0 to 1
  int32_t points = 0, penalty = 0;
  int16_t distance = 0, last_len = 0, start_len = 0, end_len = 0, hold_timer = 0;
  uint8_t boost_state = 0;  // 0 off, 1 rising, 2 full, 3 falling
};
extern CoinQuestWork coin_work;
extern GetQuestWork get_work;
extern StarQuestWork star_work;
extern NosQuestWork nos_work;
// The small stars a landing big star throws: 12 patterns of five placements {offset x, y, z,
// angles x, y, z, scale}.
constexpr int kStarPatterns = 12;
constexpr int kSmallStars = 5;
extern const float ham_ss_tbl_01[kSmallStars][7];
extern const float (*const ham_ss_tbl[kStarPatterns])[7];
// The bomb quest's hearts by bombs set off (index 15 - set off).
extern const int32_t score_ABCDE1333222[16];
// The works as a new race starts them.
void InitHeartPickupWorks();
// Starts (1) or ends (anything else) the nitro boost.
void HAM_NosEnable(long on);
void SetRivalcarHAM(short table, short param);
void HAM_SetRivalCarMaxSpdType(int8_t type);
void SetOthcarHAM(long n);
void ActivateOthcarHAM();
void ActivateRivalcar();
void FinishOthcarHAM();
// Command -15's background kinds: the slalom and star works set for a stretch.
void SetSlalomWorkBackground(short start, short end);
void SetStarWorkBackground(short start, short end);
// The kinds' controls.
void HeartCtrl_drift2();
void HeartCtrl_othcar();
void HeartCalc_no_hit_cvt();
void HeartCtrl_cone();
void HeartCtrl_line();
void HeartCtrl_cut_line();
void HeartCtrl_car_heart();
void HeartCtrl_rivalcar();
void HeartCtrl_coin();
void HeartCtrl_ring();
void HeartCtrl_slalom();
void HeartCtrl_nos();
void HeartCtrl_sccr();
void HeartCtrl_star();
void HeartCtrl_bomb();
void HeartCtrl_bowl();
void HeartCtrl_bump();
void HeartCtrl_avoidcone();
// The kinds' own start set-ups (after the common start) and init functions.
void HeartSetup_drift2(const QuestCommand* row);
void HeartSetup_no_hit(const QuestCommand* row);
void HeartSetup_cone(const QuestCommand* row);
void HeartSetup_line(const QuestCommand* row);
void HeartSetup_cut_line(const QuestCommand* row);
void HeartSetup_car_heart(const QuestCommand* row);
void HeartSetup_coin(const QuestCommand* row);
void HeartSetup_ring(const QuestCommand* row);
void HeartSetup_slalom(const QuestCommand* row);
void HeartSetup_nos(const QuestCommand* row);
void HeartSetup_sccr(const QuestCommand* row);
void HeartSetup_star(const QuestCommand* row);
void HeartSetup_bomb(const QuestCommand* row);
void HeartSetup_bowl(const QuestCommand* row);
void HeartSetup_avoidcone(const QuestCommand* row);
void HeartInit_othcar(short start, short end, short target, short full);
void HeartInit_rivalcar(short start, short end, short table);
void HeartInit_bump(short start, short end, short param1, short param2);
// The kinds' finishes.
void HeartFinish_drift2(long level);
void HeartFinish_othcar(long level);
void HeartFinish_no_hit(long level);
void HeartFinish_cone(long level);
void HeartFinish_line(QuestInfoWork* work, int32_t stage, int32_t level, int32_t len);
void HeartFinish_cut_line(long level);
void HeartFinish_car_heart(long level);
void HeartFinish_rivalcar(long level);
void HeartFinish_coin(QuestInfoWork* work, int32_t stage, int32_t level, int32_t len);
void HeartFinish_ring(QuestInfoWork* work, int32_t stage, int32_t level, int32_t len);
void HeartFinish_slalom(QuestInfoWork* work, int32_t stage, int32_t level, int32_t len);
void HeartFinish_sccr(QuestInfoWork* work, int32_t stage, int32_t level, int32_t len);
void HeartFinish_star(QuestInfoWork* work, int32_t stage, int32_t level, int32_t len);
void HeartFinish_bomb(QuestInfoWork* work, int32_t stage, int32_t level, int32_t len);
void HeartFinish_bowl(QuestInfoWork* work, int32_t stage, int32_t level, int32_t len);
void HeartFinish_bump(long level);

// ---------------------------------------------------------------------------------------------
// 4. Attract screens
// ---------------------------------------------------------------------------------------------

// The attract data set (race/advdataset.cpp): one of twenty files by stage place, sections of 68
// bytes, each ending at a course length; a negative first word ends the list.
struct AdvDataSection {
  int16_t kind;     // negative: the end marker
  int16_t end_len;  // course length at which the section ends
  uint8_t data[64];
};
static_assert(sizeof(AdvDataSection) == 68, "an attract data section is 68 bytes");
constexpr int32_t kAdvDataFiles = 20;
extern const char* const adv_filename[kAdvDataFiles];
void InitADVDataset();
// Taken only while the loader is idle and holds no set; 1 when taken.
int32_t LoadADVRequestOpen(int32_t index);
int32_t LoadADVRequesExecServer();  // the file loader's last server: 1 while it works
int32_t LoadADVRequestIsDoneAll();
int32_t LoadADVData(int32_t index);
const AdvDataSection* GetADVData();  // null when no set is loaded
uint32_t GetADVDataSize();
void FreeADVData();
void FreeADVDataAll();
// The cursor: the section the player car is in, a change flag that lasts one frame, the end flag.
void adv_data_init();
void adv_data_ctrl();
const AdvDataSection* adv_get_adv_data();  // null when no set is loaded
int32_t get_adv_data_change_len();
int32_t get_adv_data_end();
int32_t get_adv_data_section();

// The demo replay kind of attract kind 2: 0 player replay, 1 and 3 versus replay, 2 ghost replay.
int32_t GetAdvSousaType();
void SetAdvSousaType(int32_t type);  // a kind outside 0 to 3 keeps the present one
// The game mode whose ranking the attract pages show (a selection that ends sets it): the first
// row of the game-mode table with that mode.
void SetAdvRankingGameMode(int32_t game_mode);
int32_t GetAdvRankingDispRow();
void LoadRequestLoadingCar();
void InitAdvRankDispTbl();
// The operator's replay selection during the demo of attract kind 2.
void AdvReplaySelectInit();
void AdvReplaySelectCtrl();
void AdvReplaySelectDisp();
int32_t AdvReplaySelectIsEnable();
int32_t GetAdvReplaySelectStage();
int32_t GetAdvReplaySelectSetting();
int32_t GetAdvReplaySelectMission();
// The versus demo's ranking of the cars of slots 9 to 12, every 31st call.
void MakeVsDemoRank();
// What the demos show, for tests.
struct AdvDemoView {
  int32_t progress;        // loading step, 22 running
  int32_t sousa_type;
  uint32_t picture;        // the loading picture shown, 0 none
  int32_t pictures_shown;  // follow-ups shown
  int32_t pictures_max;
  int32_t ranking_row, ranking_rows, goal_route, rank;
  float fade_alpha;
  uint8_t vs_rank[4];
  int32_t replay_disp, replay_stage, replay_version, replay_misset;
};
void AdvSetLoadingData(AdvLoadingType type);  // 1 plain, 2 with the versus logo
void AdvClearLoadingData();
void AdvClearLoadingBaseData();
void AdvClearLoadingLogoData();
void ClearDispContinue();

// The goal, time-up, give-up, continue and game-over screens (race/gadisp_pub.cpp).
// A sliding value: position, swing range, velocity and phase (0 far, 1 middle, 2 near).
struct vibration_status {
  float position;
  float range;
  float velocity;
  int32_t phase;
};
// One step of a sliding value toward `target`.
void ChangeFrequencyStatus(vibration_status* st, float target, float outer, float inner, float far_factor,
                           float middle_factor, float near_factor, float bounce_factor, float range_factor);
void DispGiveUp();
void DispGoal();
void DispTimeUp();
// The lap table; 1 once every row has been revealed.
int32_t DispResultLapTime();
// The linked results (race/gadisp_result.cpp). DispResult draws the five-level result by the
// mode's control timer, holding it until every cabinet reached the result's second half;
// DispVSResult15 the fifteen-level result by its own counter, 1 once there is nothing (more) to
// show. A single cabinet draws neither.
void DispResult();
int32_t DispVSResult15();
// Resets both screens' state (the task's Init, and the first frame of each mode that shows them).
void InitLinkedResults();
// A linked cabinet's car icon and colour (frames 30 x colour on): 1 for the two special paint
// combinations, 0 for the others, -1 and no icon for a kind outside 0 to 9 or a colour outside 1
// to 8. CarIconOf answers the same for a kind and paint colour.
int32_t getCarIconColor(int32_t cabinet, uint32_t* icon, int32_t* color);
int32_t CarIconOf(int32_t kind, int32_t paint, uint32_t* icon, int32_t* color);
// The player's car on the five-level route (plcar_table: kinds 0 to 9 by four colour columns from
// 45:110 on, 0x4A0000 and 0x4A0001 for the two special paint combinations); 0 for no car.
constexpr uint32_t kPlayerCarIconFirst = 0x2D006E;
uint32_t PlayerCarIcon(int32_t kind, int32_t paint);
// How far the player's car drives the route (frames): 294 with all five levels ranked, else the
// first level without a rank plus the share of that stage covered, times 60, at most 279.
int32_t LinkedResultProgress(const int32_t ranks[5], float covered, int32_t total_length);
// One cabinet's state on the fifteen-level track: ranks at levels 0 to 14 (-1 not passed), total
// rank, icon list id, icon position and velocity, final rank shown.
struct CarStatus15 {
  CarStatus15();  // clears position and velocity
  int32_t rank[15];
  int32_t total_rank;
  int32_t icon_id;
  float x, y;
  float dx, dy;
  int32_t shown;
};
static_assert(sizeof(CarStatus15) == 22 * 4, "22 words a cabinet");
// The player's rank animation by rank: first, middle and last frame.
struct RankType {
  uint32_t anim;
  int32_t first, middle, last;
};
extern const RankType rank_type[4];
extern const uint32_t rank_table[4];
extern const uint32_t rank_disp_se_list_check[4];
extern const uint32_t rank_disp_se_list_result[4];
extern CarStatus15 car_status_15[4];
extern uint32_t result_sync_flag;
extern uint32_t result_se_end_flag;
extern uint32_t vs_result_15_disp_timer;
extern uint32_t vs_result_15_route_flag;
extern long sprani_you_id;
struct GADispPubView {
  int32_t exe_num;
  int32_t mode_disp_timer;
  int32_t lap_time_disp_timer;
  long disp_sprani_index[5];
  long disp_sprani_newr_index[15];
  long goal_txt_id;
  vibration_status score_position, time_position;
};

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

// Scene kinds (rows of the ending tables) and end stages: 0 to 4 the goals 5-A, 5-B, 5-C, 5-E and
// 5-D of the older course sets, 5 to 9 EAST, MAYA, PRIN, FLOR and NEWY of the newer ones.
constexpr int32_t kEndingKinds = 38;
constexpr int32_t kEndStages = 10;

// One scene row: the cut scene, a model set of the scene's own objects (330 none), fifteen
// further sets (330 none), the motion file and whether the player's car is shown.
struct EndingAutRow {
  int32_t scene;
  int32_t model_set;
  int32_t sets[15];
  int32_t motion;
  int32_t show_car;
};
struct EndingStage {
  int32_t model_set;
  const char* name;  // the stage object's name in the object database
};
struct EndingSky {
  int32_t model_set;
  uint32_t model;  // object number in the set
  float pos[3];
  float alpha;
};
// A sun light of one scene environment: colours, the direction's two angles in degrees, the
// distance and the intensity.
struct EndingSunLight {
  float diffuse[3];
  float specular[3];
  float ambient_u[3];
  float ambient_d[3];
  float direction[2];
  float distance;
  float intensity;
};
static_assert(sizeof(EndingSunLight) == 64, "a sun-light record is 16 floats");
struct EndingLight {
  EndingSunLight env[3];
};
struct EndingFogRec {
  float density;
  uint8_t red, green, blue, pad;
};
static_assert(sizeof(EndingFogRec) == 8, "a fog record is two words");
struct EndingFog {
  EndingFogRec env[3];
};

extern const std::array<EndingAutRow, kEndingKinds> ending_aut_tbl;
extern const char* const ending_aut_name[kEndingKinds];
extern const int32_t ending_scn_kind_tbl_PRALIX[kEndStages];
extern const int32_t ending_scn_kind_tbl_QUEST[kEndStages];
extern const int32_t ending_scn_kind_tbl_QUEST_MAX[kEndStages];
extern const int32_t ending_char_tbl[3];
extern const EndingStage ending_aut_stg_tbl[kEndStages][2];
extern const EndingSky ending_aut_sky_tbl[kEndStages];
extern const std::array<std::array<const EndingLight*, kEndStages>, kEndingKinds> ending_light_tbl;
extern const std::array<std::array<const EndingFog*, kEndStages>, kEndingKinds> ending_fog_tbl;
extern const uint32_t ending_roll_sprani[kEndingKinds];

void EndingAS_Init();
void EndingAS_Ctrl();
void EndingAS_Dest();
// Chooses the ending at the goal (scene kind, end stage, heroines) and requests its data.
void request_ending_data();
// What the choice reads at the goal, and what it chooses.
struct EndingGoal {
  int32_t mode = 1;         // the game mode (0 time attack, 2 heart mode, any other the main race)
  int32_t course_set = 0;
  int32_t place = 10;       // the goal's place
  bool renewed = false;     // time attack: ChkTamClearAuth
  int32_t heart_rank = 0;   // heart mode: getHeartTotalRank(4)
  int32_t country = 0;
};
struct EndingChoice {
  int32_t kind = 0, stage = 0, heroine = 0;
};
EndingChoice ChooseEnding(const EndingGoal& goal);
// Requests the data of the ending in place (scene kind, end stage, heroines, car kind).
void RequestEndingLoads();
// The end stage of a goal place in a course set.
int32_t EndingStageOfPlace(int32_t place, int32_t course_set);
// After a time-attack game: a stored ghost record was renewed or the time enters the ranking.
int32_t ChkTamClearAuth();
// The filter after scene pass 6: the reduced picture as a sprite.
void ExecEndingReduceFilter();
int32_t GetEndingCarKind();
// The ending's heroine choice (the cut-scene player's `ea_scn_char`): 0 both heroines, 1 the
// first, 2 the second, 3 the second's country variant.
int32_t GetEndingHeroineChoice();
int32_t GetEndingCarColor();
// The end stage when it is one of the newer sets' (5 or more), else -1.
int32_t ChkEndingType();
int32_t GetEndingStageXmtsetNum();
uint32_t GetEndingSkyMdlNum();
float* GetEndingSkyDisp();
float GetEndingSkyAlpha();
int32_t ending_cheer_stop_status();
// The ending's state for tests and tools.
int32_t GetEndingSceneKind();
int32_t GetEndingStage();
int32_t GetEndingProgress();  // 0 to 6, 7 once the route map is requested
long GetEndingRollList();     // the staff roll's list id, -1 none
uint32_t GetEndingColourTexture();
uint32_t GetEndingDepthTexture();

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
