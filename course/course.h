// Course: stage tables and the start-up stage, stage display matrices, stage streaming and area
// data, course objects, petty autoscenes, the route map and the game camera.
//
// Sections:
//   1. types and the camera work
//   2. stage tables and the start-up stage
//   3. stage display matrices
//   4. stage streaming and area data
//   5. course objects
//   6. petty autoscenes and the route map
//   7. behaviours
#pragma once

#include <cstdint>

#include "render/dx_math.h"

// ---------------------------------------------------------------------------------------------
// 1. Types
// ---------------------------------------------------------------------------------------------

typedef int32_t TAG_stage_name;         // stage place 0 to 14 (15 none)
typedef int32_t TAG_stage_unique_name;  // 0 to 29
typedef int32_t StageTableType;
typedef int32_t LoadColiType;           // 0 course, 1 branch, 2 and 3 the two roads of a split fork
struct tgaOsoTable;                     // one ten-word course-object record

// The game camera's work (slot 386 "CAMERA"), as far as its readers go.
struct tgaEvWorkCamera {
  float fov;           // full vertical angle, radians
  float proj_scale;    // 240 / tan(fov / 2)
  float near_dist;
  float target[3];
  float ref_eye[3];
  float eye[3];
  float look[3];
  _D3DMATRIX view;
  _D3DMATRIX view_inv;
  uint8_t view_no;
  uint8_t view_no_next;
  int16_t view_change_left;
  uint16_t view_change_count;
  float view_switch;
  float flare_factor;
  float flare_factor_start;
  uint8_t camera_private[256];
};

extern tgaEvWorkCamera evwork_camera;

struct tagCloudInfo {
  uint32_t sky_model[3];
  uint32_t env_sky_model;
  float scroll[2];
};

// ---------------------------------------------------------------------------------------------
// 2. Stage tables and the start-up stage
// ---------------------------------------------------------------------------------------------

void MakeStageTable(StageTableType type);
void InitNormalStartUpTable();
void InitWarpStartUpTable();
void SetWarpDestStage(TAG_stage_name place);
void InitStageStartUpDispMatrix();
const char* GetStartUpStageFileName(int32_t kind);  // null when none
int32_t GetStartUpStageXmtset(int32_t kind);
TAG_stage_name GetStartUpStagePlaceNum();
TAG_stage_unique_name GetStartUpStageUniqueNum();
int32_t GetStartUpSceneEfc();
const void* GetStartUpStageImmLmtTblAdr();
TAG_stage_unique_name GetStageUniqueNum(TAG_stage_name place);
int32_t GetLastStageLevel();
int32_t GetExtendedTime(int32_t game_mode, TAG_stage_name place, int32_t difficulty);
int16_t GetMaxCsLenByTbl(TAG_stage_name place, int32_t road);
uint32_t GetScnEfcSwitch();

// ---------------------------------------------------------------------------------------------
// 3. Stage display matrices (always valid pointers)
// ---------------------------------------------------------------------------------------------

_D3DMATRIX* GetStageDispMatrix();
_D3DMATRIX* GetBranchDispMatrix();
_D3DMATRIX* GetAreaDispMatrix(LoadColiType slot);
// Tests place collision sets: sets the stage (slot 0) or branch (other slots) display matrix;
// null restores the identity.
void SetAreaDispMatrixForTest(LoadColiType slot, const _D3DMATRIX* m);
_D3DMATRIX* GetOldStageDispMatrix();

// ---------------------------------------------------------------------------------------------
// 4. Stage streaming and area data
// ---------------------------------------------------------------------------------------------

int32_t IsAreaInCanRunOthCar(int32_t road);
TAG_stage_name GetComingStageNum();
int16_t GetSkyChangeCsLen();
int8_t GetSkyChangeTime();
void GetCloudType(tagCloudInfo* info, int32_t kind);
void Area_DispEnvMapModel();
void InitLoadAreaTable();
int32_t LoadAreaTable(const char* name, int32_t road);  // 1 while loading, 0 when done
void FreeAreaTable();
int32_t GetStageObjXmtsetNum();
int32_t GetStageEnvmapXmtsetNum();

// ---------------------------------------------------------------------------------------------
// 5. Course objects
// ---------------------------------------------------------------------------------------------

void InitLoadOsoTable(int32_t type);
int32_t LoadOsoTable(const char* name, int32_t type);
void FreeOsoTable(int32_t type);
void InitLoadOsoDynamics(int32_t type);
int32_t LoadOsoDynamics(const char* name, int32_t type);
void FreeOsoDynamics(int32_t type);
void EventOpenOso(int32_t type);
int32_t SetHamLoadOsoType(int32_t type);
void EventOpenOsoHam(int32_t event, int32_t func, tgaOsoTable* record);

// ---------------------------------------------------------------------------------------------
// 6. Petty autoscenes and the route map
// ---------------------------------------------------------------------------------------------

void StartPettyAutoScene(int32_t n);
void StopPettyAutoScene();
int32_t GetPettyAutoSceneEnable();
int32_t GetPettyAutoSceneList();
int32_t GetPettyAutoSceneCalcFcurv();
int32_t GetPettyAutosceneTireAngle();
int32_t GetPettyAutoSceneDrift();
int32_t GetPettyAutosceneSmokeKind();
void set_route_data(int32_t course_type, int32_t stop_stage, float stop_rate);
int32_t is_end_route_event();

// ---------------------------------------------------------------------------------------------
// 7. Behaviours
// ---------------------------------------------------------------------------------------------

void Camera_Init(void* work);
void Camera_Ctrl(void* work);
void Camera_Disp(void* work);
void Camera_Dest(void* work);
void Route_Init(void* work);
void Route_Ctrl(void* work);
void Route_Disp(void* work);
void Route_Dest(void* work);
void Route15_Init(void* work);
void Route15_Ctrl(void* work);
void Route15_Disp(void* work);
void Route15_Dest(void* work);
void Autoscene_Init(void* work);
void Autoscene_Ctrl(void* work);
void Autoscene_Disp(void* work);
void Autoscene_Dest(void* work);
void Area_Init(void* work);
void Area_Ctrl(void* work);
void Area_Disp(void* work);
void Area_Dest(void* work);
void AsArea_Disp(void* work);
void AsSky_Init(void* work);
void AsSky_Ctrl(void* work);
void AsSky_Disp(void* work);
void PettyAutoscene_Init(void* work);
void PettyAutoscene_Ctrl(void* work);
void PettyAutoscene_Disp(void* work);
void OsoCommonFunc_Init(void* work);
void OsoCommonFunc_Disp(void* work);
void OsoCommonFunc_Dest(void* work);
void OsoTest_Ctrl(void* work);
void OsoBillboard_Ctrl(void* work);
void OsoDynamics_Init(void* work);
void OsoDynamics_Ctrl(void* work);
void OsoDynamics_Disp(void* work);
void OsoDove_Init(void* work);
void OsoDove_Wait(void* work);
void OsoWing_Init(void* work);
void OsoWing_Ctrl(void* work);
void OsoHAMCommonFunc_Init(void* work);
void OsoHAMDynamics_Init(void* work);
void OsoHAMNtro_Init(void* work);
void OsoFlorMoon_Init(void* work);
void OsoFlorMoon_Ctrl(void* work);
void OsoFlorMoon_Disp(void* work);
void OsoPhysics_Init(void* work);
void OsoWaitPhysics(void* work);
void OsoPhysics_Shadow(void* work);
void OsoHAMPhysics_Init(void* work);
void OsoCoin_Init(void* work);
void OsoWaitCoinHit(void* work);
void OsoRing_Init(void* work);
void OsoWaitRingHit(void* work);
void OsoStar_Init(void* work);
void OsoWaitStarHit(void* work);
void OsoHAMStar_Init(void* work);
void OsoBomb_Init(void* work);
void OsoWaitBombHit(void* work);
