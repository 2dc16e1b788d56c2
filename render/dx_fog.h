// Fog of the scene environments: one fog record per environment, applied to OpenGL's fog and to
// the vertex programs' fog registers when a pass begins.
#pragma once

#include <cstdint>

struct ScnEnvTbl;

// One fog record, seven words.
struct FogWork {
  int32_t enable;
  int32_t mode;  // 0 none, 1 exponential, 2 exponential squared, 3 linear
  float start;
  float end;
  float density;
  uint32_t colour;  // red bits 16-23, green 8-15, blue 0-7
  uint8_t red, green, blue;
  uint8_t pad;
};
static_assert(sizeof(FogWork) == 28, "a fog record is seven words");

void InitFog();
void SetFogEnable(int32_t env, int32_t on);
void SetFogMode(int32_t env, int32_t mode, float start, float end, float density);
void SetFogDensity(int32_t env, float start, float end, float density);
void SetFogColor(int32_t env, int32_t r, int32_t g, int32_t b);
FogWork* GetFogWorkAddress(int32_t env);  // null outside environments 0-2
FogWork* GetFogWorkTopAddress();
ScnEnvTbl** GetScnFogTblAdr(int32_t env);
void EnableAllFog();
void DisableAllFog();
void CtrlFogInGame();
void SetFogState(int32_t env);
