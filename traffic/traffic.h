// Traffic and ghosts: ghost recording and playback, traffic data loading, the other cars'
// behaviours and the road-place helpers of the traffic logic.
//
// Sections:
//   1. ghost cars
//   2. traffic data loading
//   3. other cars
//   4. behaviours
#pragma once

#include <cstdint>

#include "car/car_work.h"

struct GhostCarStageData;    // the 9052-byte ghost record
struct tagImminentLimitTbl;

// ---------------------------------------------------------------------------------------------
// 1. Ghost cars
// ---------------------------------------------------------------------------------------------

void GhostCarExecServer();
void InitGhostCar(int32_t kind, int32_t ability, int32_t mission);
void FinishGhostCar();
int32_t CheckGhostCarResultRenewal(int32_t course_set);
int32_t GetNowGhostCarGoalTime(int32_t n);
void InitGhostCarInitValTblPtr();
void SetEvGhostCarInitValTbl(int32_t event, int32_t ghost, int32_t kind, uint8_t value);
void InitGhostCarGameInfo();
void RecordGhostCar(tagEVWORK_CAR* car);
void LoadGhostCarPlayDataOne(GhostCarStageData* record, int32_t stage, int32_t ability,
                             int32_t mission, int32_t index);
void LoadGhostCarPlayDataFname(GhostCarStageData* record, const char* path);
void GhostCarSetPlayData(int32_t event, int32_t slot, int32_t flag, GhostCarStageData* record);
int32_t PlayGhostCar(tagEVWORK_CAR* car, int32_t slot, int32_t frame);
int32_t PlayGhostCarAuto(tagEVWORK_CAR* car, int32_t slot, int32_t frame);

// ---------------------------------------------------------------------------------------------
// 2. Traffic data loading (1 while loading, 0 when done)
// ---------------------------------------------------------------------------------------------

// Traffic tables, keyed by course length: a row covers its key up to the next stored row's key.
constexpr uint16_t kOthcarTblSkip = 0xFFFE;
constexpr uint16_t kOthcarTblEnd = 0xFFFF;

// One row of a relative-velocity table file (speeds in km/h, distances in course lengths; the
// arrays by speed class 0 to 6).
struct tagRelativeVelocityTable {
  uint16_t start_len;
  uint8_t ahead_count;
  uint8_t density_count;
  int16_t far_distance;
  int16_t near_distance;
  int16_t follow_distance;
  int16_t slow_distance;
  int16_t appear_speed;
  int16_t cruise_speed[7];
  int16_t max_speed[7];
  int16_t min_rate[7];  // per cent of the player's speed
  int16_t max_rate[7];
};
static_assert(sizeof(tagRelativeVelocityTable) == 70, "velocity row is a file record");

// One row of a percent table file.
struct tagOthcarPercentTable {
  uint16_t start_len;
  int8_t rival_max;
  int8_t rival_interval;
  int8_t traffic_max;
  int8_t appear_gap;
  int8_t kind_percent[5];
  uint8_t closed_lanes;  // bit n: course lane n takes no new traffic
};
static_assert(sizeof(tagOthcarPercentTable) == 12, "percent row is a file record");

constexpr int kVelocityRows = 29;      // 0 to 27 course rows, 28 the branch row and end marker
constexpr int kPercentCourseRows = 100;
constexpr int kPercentBranchRows = 2;

void InitOthCarCtrlVariables();
void OthcarEditUtilInitInternal(int32_t road);
void InitLoadOthcarPercentTbl(int32_t road);
int32_t LoadOthcarPercentTbl(const char* name, int32_t road);
void InitLoadOthcarRelativeVelocityTbl();
int32_t LoadOthcarRelativeVelocityTbl(const char* name);
void LoadImminentLimitTbl(const char* name, const tagImminentLimitTbl* table);
void SetDefaultRltvVlctyTbl(tagRelativeVelocityTable* row);
// The override row (null clears it): GetVelocityTbl returns it unchanged while it is set.
void SetVelocityTbl(tagRelativeVelocityTable* row);
// Working copies, overwritten by the next call.
tagRelativeVelocityTable* GetVelocityTbl(const OnRoadPlace* place);
tagOthcarPercentTable* GetOthcarPercentTbl(const OnRoadPlace* place);
// The tables as loaded (tests and the sample tree's self-check).
const tagRelativeVelocityTable* GetOthcarVelocityTable();
const tagOthcarPercentTable* GetOthcarPercentTable(int32_t road);
void OthcarEdit_Init(void* work);
void OthcarEdit_Ctrl(void* work);
void OthcarEdit_Disp(void* work);
void OthcarEdit_Dest(void* work);

// Lane paths: per load slot (0 course, 1 branch) 12 lanes of samples, one per course length of the
// road piece, in the piece's own frame.
typedef int32_t OthCarSmpLCT_e;
typedef int32_t OthCarSmpKind_e;  // only kind 0
constexpr uint16_t kOthCar2Marker = 0x4F53;  // "SO"
constexpr int kOthCar2Lanes = 12;
constexpr uint32_t kOthCar2LaneBytes = 8284;
constexpr int kOthCar2MaxSamples = 690;

// A sample as stored in a lane-path file (after the 4-byte head).
struct OthCar2FileSample {
  int16_t x, y, z;  // / 4096 * 1000 units
  int16_t speed;    // / 4096 units a frame
  uint32_t word;
};
static_assert(sizeof(OthCar2FileSample) == 12, "lane sample is a file record");

struct OthCar2SmpData_t {
  float x, y, z;
  float speed;
  uint32_t word;
};

void InitLoadOthCar2Data(int32_t road);
int32_t LoadOthCar2Data(int32_t road, int32_t unique_stage);
int32_t LoadOthCar2DataByRofs(int32_t road, int32_t unique_stage);
int32_t LoadOthCar2DataByRofsInternal(int32_t road, int32_t unique_stage, int32_t kind, int32_t lane);
// 1 and `out` filled; 0 when the lane holds no such sample (`out` still filled when only its speed
// is missing).
int32_t GetOthCar2Data(int32_t road, int32_t kind, int32_t lane, int32_t index, OthCar2SmpData_t* out);
int32_t GetSamplingData(const OnRoadPlace* place, OthCarSmpKind_e kind, _D3DVECTOR3* pos, _D3DVECTOR3* angle,
                        float* speed);
// Samples a lane holds (0 when it holds none).
int32_t GetOthCar2SampleCount(int32_t road, int32_t lane);
int32_t othcar2GetRoadPathID(OthCarSmpLCT_e slot, int8_t lane);
void InitOthCar2();
void OthCar2ExecServer();

// ---------------------------------------------------------------------------------------------
// 3. Other cars
// ---------------------------------------------------------------------------------------------

void EnemyManage();
int32_t CheckNextPlace(OnRoadPlace* place, int32_t n);
int32_t othcarCalcCsLenDiff(const OnRoadPlace* a, const OnRoadPlace* b);
float GetCarDist(int32_t a, int32_t b);

// Setting up a car: the work of a newly opened car event (the appearance steps and the quest
// cars call it before the event opens). `angle` in radians (x pitch, y yaw, z roll), `speed` in
// units a frame.
typedef int32_t OthcarModelKind;  // 0 to 9 the player-car models (rivals), 10 to 23 traffic
void SetOthcarWork(tagEVWORK_CAR* car, int32_t ev, OthcarModelKind model, signed char colour, _D3DVECTOR3 pos,
                   _D3DVECTOR3 angle, float speed, OnRoadPlace* place, signed char path_set, unsigned short total_len);

// Movement along the lane paths, run inside the cars' Ctrl.
void othcarInitializeCommonWork(tagEVWORK_CAR* car);
void OthcarThink(tagEVWORK_CAR* car);
void OthcarCheckRid(tagEVWORK_CAR* car);
void OthcarGetCarAction(tagEVWORK_CAR* car);
// 1 when the car was moved (or a ghost rival off the player's road was left standing), 0 when its
// lane path ends.
int32_t OthcarMove(tagEVWORK_CAR* car);
int32_t OthcarMoveSearchNextTarget(tagEVWORK_CAR* car, OnRoadPlace* place, OthCar2SmpData_t* target,
                                   OthCar2SmpData_t* ahead);
void OthcarMoveUpdatePosition(tagEVWORK_CAR* car, OthCar2SmpData_t* target, OthCar2SmpData_t* ahead);
void OthcarMoveAfter(tagEVWORK_CAR* car, OnRoadPlace* place);
void OthcarCalcLaneChangeOffset(tagEVWORK_CAR* car, float offset, OnRoadPlace* place, _D3DVECTOR3* point);
int32_t OthcarCalcDriftStep(tagEVWORK_CAR* car, tagOthCarCtrlInfo* ai);
void OthcarGetDriftCenter(tagEVWORK_CAR* car);
// The curve radius of the road ahead, refreshed every fifth call (the player car's control calls
// it too).
void othcarGetR(tagEVWORK_CAR* car);
// The signed radius of the circle through a, b and c (x and z): +-100000 on a straight.
float othcarCalcR(_D3DVECTOR3* a, _D3DVECTOR3* b, _D3DVECTOR3* c);
// A stored ghost's time of a sector of a level on a fork (frames).
int32_t GetGhostCarSectorTime(int32_t level, int32_t fork, int32_t sector);
// 1 when the three wheel points found ground (height, pitch and roll set), else 0.
int32_t OthcarCalcHeightAt3points(tagEVWORK_CAR* car);
// Pitch and roll from the ground under the car at `place`: the three-point fit where it applies,
// else the ground polygon's normal; unchanged where neither finds ground.
void OthcarGroundPitchRoll(tagEVWORK_CAR* car, OnRoadPlace* place);
void CtrlOthCarSteering(tagEVWORK_CAR* car);
void CheckCameraCollision(tagEVWORK_CAR* car);
void CalcOfsLeftLane(tagEVWORK_CAR* car);
// A lane of a six-lane count (1 to 6) on a road of `lanes` lanes; -1 for a count outside 1 to 6.
int32_t othcarConvertNowLane2RealLane(long lanes, long lane);

// Lane choice and speed rules (the lane-choice and speed-control code).
void OthcarCalcPralixSpeed(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel);
void OthcarCalcHamRivalSpeed(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel);
void OthcarGetObakeAction(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel);
void OthcarClacLane(tagEVWORK_CAR* car, tagOthcarPercentTable* pct, tagRelativeVelocityTable* vel);
void OthcarCrushLaneChange(tagEVWORK_CAR* car);

// ---------------------------------------------------------------------------------------------
// 4. Behaviours
// ---------------------------------------------------------------------------------------------

// Per speed class: reference km/h, then gentle acceleration and deceleration, strong
// acceleration and deceleration (units a frame per frame).
struct OtherSpec {
  float ref_kmh;
  float acc, dec;
  float strong_acc, strong_dec;
};
constexpr int kOthcarSpeedClasses = 7;
extern const OtherSpec othcar_decide_speed_by_kind_tbl[kOthcarSpeedClasses];

// The crash-motion kind (16 to 19) of a traffic car that `hitter` ran into, and its reaction.
int32_t OthCarGetBumpedMotion(tagEVWORK_CAR* hitter, tagEVWORK_CAR* car);
void OthCarLaneChange(tagEVWORK_CAR* hitter, tagEVWORK_CAR* car);
void OthCarLaneChangeComm(tagEVWORK_CAR* hitter, tagEVWORK_CAR* car, long kind);
// Moves a truck's trailer on its 12-unit tow bar.
void OthcarTrailerControl(tagEVWORK_CAR* car);
void Othcar_SetVelocityNearOffset(float v);
void RecordOthCar2(tagEVWORK_CAR* car);

void GameOthCar_Init(void* work);
void GameOthCar_Ctrl(void* work);
void GameOthCar_Disp(void* work);
void GameOthCar_Shadow(void* work);
void GameOthCar_Dest(void* work);
void GameRvlCar_Init(void* work);
void GameGhostRvlCar_Init(void* work);
void GameGhostCar_Init(void* work);
void GameGhostCar_Ctrl(void* work);
void LinkOthCar_Init(void* work);
void LinkOthCar_Ctrl(void* work);
void SelPlCar_Ctrl(void* work);
void AdvPlCar_Ctrl(void* work);
// The player's car while a scripted scene runs (installed by the scene as the car's Ctrl).
void PasPlCar_Ctrl(void* work);
