// Scene-environment task and tables: per-stage fog and sun tables blended along the course,
// the cross-fade to a new stage's tables, the nearest stage point lights, and the hand-over of one
// environment's fog and lights when a scene pass begins.
//
// Sections:
//   1. table records (file layouts)
//   2. the task
//   3. loading
//   4. per-frame control
//   5. test seams
#pragma once

#include <cstdint>

#include "render/dx_light.h"

struct CS_ROAD_INFO;
struct OnRoadPlace;

// ---------------------------------------------------------------------------------------------
// 1. Table records (little-endian, exact sizes)
// ---------------------------------------------------------------------------------------------

constexpr uint16_t kScnEnvSkip = 0xFFFE;
constexpr uint16_t kScnEnvEnd = 0xFFFF;
constexpr float kScnEnvNotComputed = 3.4028235e38f;  // start point's y before the road points are found
constexpr float kPointLightSkip = -100.0f;
constexpr float kPointLightEnd = -999.9f;

// Settings of a sun-table record.
struct ScnSunSetting {
  float diffuse[3];
  float specular[3];
  float ambient_up[3];
  float ambient_down[3];
  float pitch, yaw;  // degrees
  float distance;
  float intensity;
};
static_assert(sizeof(ScnSunSetting) == 64, "sun setting is 16 floats");

// Settings of a fog-table record; the end setting follows the start setting directly.
struct ScnFogSetting {
  uint32_t unused0;
  int32_t mode;
  float start;
  float end;
  float density;
  uint32_t unused1;
  uint8_t red, green, blue, unused2;
};
static_assert(sizeof(ScnFogSetting) == 28, "fog setting is 28 bytes");

// One record of the fog or sun table.
struct ScnEnvTbl {
  uint16_t start_cslen;  // kScnEnvSkip: skip; kScnEnvEnd: end of the list
  uint16_t unused0;
  float start_point[3];  // run time
  uint16_t end_cslen;
  uint16_t unused1;
  float end_point[3];  // run time
  float inv_distance;  // run time
  float direction[3];  // run time: unit(start point - end point)
  uint8_t settings[128];

  const ScnSunSetting* SunStart() const { return reinterpret_cast<const ScnSunSetting*>(settings); }
  const ScnSunSetting* SunEnd() const { return reinterpret_cast<const ScnSunSetting*>(settings + 64); }
  const ScnFogSetting* FogStart() const { return reinterpret_cast<const ScnFogSetting*>(settings); }
  const ScnFogSetting* FogEnd() const { return reinterpret_cast<const ScnFogSetting*>(settings + 28); }
};
static_assert(sizeof(ScnEnvTbl) == 176, "table record is 176 bytes");

// One stage point light.
struct ScnPointLight {
  float diffuse[3];
  float intensity;  // kPointLightSkip: skip; kPointLightEnd: end of the list
  float position[3];
  float range;
  float attenuation[3];
};
static_assert(sizeof(ScnPointLight) == 44, "point-light record is 44 bytes");

// ---------------------------------------------------------------------------------------------
// 2. The task (slot 387 "SCN_ENV", behaviour 49)
// ---------------------------------------------------------------------------------------------

void ScnEnv_Init(void* work);
void ScnEnv_Ctrl(void* work);
// Applies env's fog, hemisphere colours and lights; nothing for -1 or while the task is closed.
void SceneEnvironment(ScnenvID env);

// ---------------------------------------------------------------------------------------------
// 3. Loading ("data/<name>", sized gzip, heap type 1)
// ---------------------------------------------------------------------------------------------

void InitLoadScnEnvTable();
// Polled: 1 while loading, 0 when done. A null name loads nothing for that table.
int32_t LoadScnEnvTable(const char* fog, const char* sun, const char* light);
void FreeScnEnvTable();
// A table of the caller's own (records of 176 bytes) that the fog or sun pointers of
// GetScnFogTblAdr and GetScnSunTblAdr may point at: list walks over it stop at its last record
// when it has no end record. Null (or 0 records) forgets it.
void SetScnEnvOwnTable(const ScnEnvTbl* table, uint32_t records);
ScnPointLight* GetStagePointLightTbl();

// ---------------------------------------------------------------------------------------------
// 4. Per-frame control
// ---------------------------------------------------------------------------------------------

// kind 0: fog (lists = the fog lists), 1: sun (lists = the sun lists); three lists each.
void CtrlScnEnvTblOnCourse(ScnEnvTbl** lists, int32_t kind);
void CtrlScnEnvTblOnBranch(ScnEnvTbl** lists, int32_t kind);
void CalcScnEnvTbl(ScnEnvTbl* record);
void CtrlScnEnvCmpliment();
void CtrlStagePointLight();
int32_t GetNowSecMode();
int16_t GetNowSecTimer();
// The cross-fade to a new stage's tables: its mode (0 begin, 1 wait for the change point, 2
// fading, 3 idle), the frames left and the fade's length in frames.
extern int32_t scn_env_cmp_mode;
extern int16_t scn_env_cmp_timer;
extern float scn_env_cmp_timer_f;

// ---------------------------------------------------------------------------------------------
// 5. Test seams
// ---------------------------------------------------------------------------------------------

// The road query that places table records; null restores the course's own query.
typedef int32_t (*ScnEnvRoadQuery)(CS_ROAD_INFO* info, OnRoadPlace* place, int32_t hint);
void SetScnEnvRoadQuery(ScnEnvRoadQuery query);
