// Lights of the scene environments: a sun, two head lights and two stage point lights per
// environment, kept in one static work and handed to the vertex programs when a pass begins.
//
// Sections:
//   1. the light record and its ids
//   2. setters and accessors
//   3. per-frame control and hand-over
#pragma once

#include <cstdint>

#include "render/dx_math.h"

// ---------------------------------------------------------------------------------------------
// 1. The light record
// ---------------------------------------------------------------------------------------------

typedef int32_t ScnenvID;  // scene environment 0-2; -1 keeps the one applied before

// One light record, 40 words. Fields type to phi follow the Direct3D 8 light description.
struct Light {
  int32_t enable;
  int32_t type;  // 1 point, 2 spot, 3 directional
  float diffuse[4];
  float specular[4];
  float ambient[4];
  float position[3];
  float direction[3];
  float range;
  float falloff;
  float attenuation0, attenuation1, attenuation2;
  float theta, phi;
  float ambient_up[3];
  float ambient_down[3];
  float pitch, yaw;
  float distance;
  float intensity;
  float flare_position[3];
};
static_assert(sizeof(Light) == 160, "a light record is 40 words");

enum eLIGHT_TYPE : int32_t {
  LIGHT_SUN = 0,
  LIGHT_HEAD = 1,
  LIGHT_POINT = 2,
};
enum eLIGHT_ID : int32_t {
  LIGHT_ID_0 = 0,
  LIGHT_ID_1 = 1,
};

constexpr int kScnenvCount = 3;

// ---------------------------------------------------------------------------------------------
// 2. Setters and accessors. An environment, kind or number outside the work is ignored (the
//    address query answers null).
// ---------------------------------------------------------------------------------------------

struct ScnEnvTbl;

void InitLight();
// env: scene environment 0-2; kind: 0 sun, 1 head lights, 2 stage point lights; number 0 or 1.
Light* GetLightWorkAddress(int32_t env, int32_t kind, int32_t number);
void SetLightEnable(int32_t env, int32_t kind, int32_t n, int32_t on);
void SetLightType(int32_t env, int32_t kind, int32_t n, int32_t type);
void SetLightDiffuseColor(int32_t env, int32_t kind, int32_t n, float r, float g, float b);
void SetLightSpecularColor(int32_t env, int32_t kind, int32_t n, float r, float g, float b);
void SetLightAmbientColor(int32_t env, int32_t kind, int32_t n, float r, float g, float b);
void SetLightPosition(int32_t env, int32_t kind, int32_t n, float x, float y, float z);
void SetLightDirection(int32_t env, int32_t kind, int32_t n, float pitch, float yaw);
void SetLightDirectionVec(int32_t env, int32_t kind, int32_t n, const _D3DVECTOR3* v);
void SetLightDistance(int32_t env, int32_t kind, int32_t n, float d);
void SetLightRange(int32_t env, int32_t kind, int32_t n, float r);
void SetLightFalloff(int32_t env, int32_t kind, int32_t n, float f);
void SetLightAttenuation(int32_t env, int32_t kind, int32_t n, float a0, float a1, float a2);
void SetLightCone(int32_t env, int32_t kind, int32_t n, float theta, float phi);
void SetLightIntensity(int32_t env, int32_t kind, int32_t n, float intensity);
void SetLensFlarePosition(int32_t env, int32_t kind, int32_t n, float x, float y, float z);
void SetAmbientColorU(int32_t env, float r, float g, float b);
void SetAmbientColorD(int32_t env, float r, float g, float b);
void GetSunDirection(float* pitch, float* yaw);
ScnEnvTbl** GetScnSunTblAdr(int32_t env);

void Rad2Vec(_D3DVECTOR3* v, float pitch, float yaw);
void Vec2Rad(float* pitch, float* yaw, const _D3DVECTOR3* v);

// ---------------------------------------------------------------------------------------------
// 3. Per-frame control and hand-over
// ---------------------------------------------------------------------------------------------

// Suns of environments 1 and 2 placed at -direction x distance.
void SetSunDirection();
void CtrlLightInGame();
// The environment's lights to the vertex programs: sun, head lights, stage point lights.
void SetLightState(int32_t env);
