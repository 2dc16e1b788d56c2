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

void InitLoadOthCar2Data(int32_t road);
int32_t LoadOthCar2Data(int32_t road, int32_t unique_stage);
void InitOthCarCtrlVariables();
void OthcarEditUtilInitInternal(int32_t road);
void InitLoadOthcarPercentTbl(int32_t road);
int32_t LoadOthcarPercentTbl(const char* name, int32_t road);
void InitLoadOthcarRelativeVelocityTbl();
int32_t LoadOthcarRelativeVelocityTbl(const char* name);
void LoadImminentLimitTbl(const char* name, const tagImminentLimitTbl* table);

// ---------------------------------------------------------------------------------------------
// 3. Other cars
// ---------------------------------------------------------------------------------------------

void EnemyManage();
void othcarInitializeCommonWork(tagEVWORK_CAR* car);
void CalcOfsLeftLane(tagEVWORK_CAR* car);
float othcarGetR(tagEVWORK_CAR* car);
int32_t CheckNextPlace(OnRoadPlace* place, int32_t n);
int32_t othcarCalcCsLenDiff(const OnRoadPlace* a, const OnRoadPlace* b);
float GetCarDist(int32_t a, int32_t b);
int32_t OthCarGetBumpedMotion(tagEVWORK_CAR* hitter, tagEVWORK_CAR* car);
void OthCarLaneChange(tagEVWORK_CAR* hitter, tagEVWORK_CAR* car);

// ---------------------------------------------------------------------------------------------
// 4. Behaviours
// ---------------------------------------------------------------------------------------------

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
