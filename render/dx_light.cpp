// Lights of the scene environments.
//
// Sections:
//   1. the work and its defaults
//   2. setters
//   3. angle conversions
//   4. per-frame control and hand-over
#include "render/dx_light.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "car/car_place.h"
#include "render/dx_matrix.h"
#include "render/scnenv.h"
#include "render/vs_const.h"

// ---------------------------------------------------------------------------------------------
// 1. The work and its defaults
// ---------------------------------------------------------------------------------------------

namespace {

// Stores the lights of the three scene environments and hands the enabled ones to the vertex
// programs. InitLight has to run first; afterwards setters edit single records, and SetLightState
// sends an environment's lights in a fixed order. Directions are kept as vectors, with Rad2Vec and
// Vec2Rad converting from and to pitch and yaw. The sun's position is derived from its direction
// and distance by SetSunDirection, not by the setters.
constexpr float kEps = 1.1920929e-7f;
constexpr float kPi = 3.14159265358979f;

// The index order is kind, environment, number, while At and the setters take the environment
// first.
Light s_LightWork[3][kScnenvCount][2];  // kind, environment, number
ScnEnvTbl* s_ScnSunTbl[kScnenvCount];

Light* At(int32_t env, int32_t kind, int32_t n) {
  if (env < 0 || env >= kScnenvCount || kind < 0 || kind > 2 || n < 0 || n > 1) return nullptr;
  return &s_LightWork[kind][env][n];
}

void Colour3(float* dst, float r, float g, float b) {
  dst[0] = r;
  dst[1] = g;
  dst[2] = b;
}

}  // namespace

void InitLight() {
  // Clears the fields that get no default below, such as the cone angles, and leaves the second
  // sun slot disabled. It has to come before the setters, or it would wipe their values.
  std::memset(s_LightWork, 0, sizeof(s_LightWork));
  for (int env = 0; env < kScnenvCount; ++env) {
    SetLightEnable(env, LIGHT_SUN, 0, 1);
    SetLightType(env, LIGHT_SUN, 0, 3);
    SetLightDirection(env, LIGHT_SUN, 0, kPi / 4.0f, -3.0f * kPi / 4.0f);
    SetLightDistance(env, LIGHT_SUN, 0, 300.0f);
    SetLightDiffuseColor(env, LIGHT_SUN, 0, 1, 1, 1);
    SetLightSpecularColor(env, LIGHT_SUN, 0, 1, 1, 1);
    SetLightAmbientColor(env, LIGHT_SUN, 0, 0, 0, 0);
    SetLightIntensity(env, LIGHT_SUN, 0, 1.0f);
    SetLensFlarePosition(env, LIGHT_SUN, 0, 0, 0, 0);
    for (int n = 0; n < 2; ++n) {
      SetLightEnable(env, LIGHT_POINT, n, 0);
      SetLightType(env, LIGHT_POINT, n, 1);
      SetLightRange(env, LIGHT_POINT, n, 1.0f);
      // The third factor is not stored as 0: SetLightAttenuation raises it to kEps.
      SetLightAttenuation(env, LIGHT_POINT, n, 1.0f, 1.0f, 0.0f);
      SetLightSpecularColor(env, LIGHT_POINT, n, 0, 0, 0);
      SetLightAmbientColor(env, LIGHT_POINT, n, 0, 0, 0);
      SetLightIntensity(env, LIGHT_POINT, n, 1.0f);
      SetLensFlarePosition(env, LIGHT_POINT, n, 0, 0, 0);
      // Head lights keep type 0 until the head-light effect makes them spots.
      SetLightEnable(env, LIGHT_HEAD, n, 0);
      SetLightDirection(env, LIGHT_HEAD, n, kPi / 2.0f, 0.0f);
      SetLightIntensity(env, LIGHT_HEAD, n, 1.0f);
      SetLensFlarePosition(env, LIGHT_HEAD, n, 0, 0, 0);
    }
    SetAmbientColorU(env, 1, 1, 1);
    SetAmbientColorD(env, 1, 1, 1);
  }
  // OpenGL's fixed lighting stays off, as the lights are passed to the vertex programs instead.
  glDisable(GL_LIGHTING);
  for (ScnEnvTbl*& t : s_ScnSunTbl) t = nullptr;
}

Light* GetLightWorkAddress(int32_t env, int32_t kind, int32_t number) { return At(env, kind, number); }

ScnEnvTbl** GetScnSunTblAdr(int32_t env) {
  if (env < 0 || env >= kScnenvCount) return nullptr;
  return &s_ScnSunTbl[env];
}

// ---------------------------------------------------------------------------------------------
// 2. Setters
// ---------------------------------------------------------------------------------------------

void SetLightEnable(int32_t env, int32_t kind, int32_t n, int32_t on) {
  if (Light* l = At(env, kind, n)) l->enable = on;
}

void SetLightType(int32_t env, int32_t kind, int32_t n, int32_t type) {
  if (Light* l = At(env, kind, n)) l->type = type;
}

void SetLightDiffuseColor(int32_t env, int32_t kind, int32_t n, float r, float g, float b) {
  if (Light* l = At(env, kind, n)) {
    Colour3(l->diffuse, r, g, b);
    // Diffuse alpha is fixed at 1, while specular and ambient alpha are fixed at 0 in the setters
    // below.
    l->diffuse[3] = 1.0f;
  }
}

void SetLightSpecularColor(int32_t env, int32_t kind, int32_t n, float r, float g, float b) {
  if (Light* l = At(env, kind, n)) {
    Colour3(l->specular, r, g, b);
    l->specular[3] = 0.0f;
  }
}

void SetLightAmbientColor(int32_t env, int32_t kind, int32_t n, float r, float g, float b) {
  if (Light* l = At(env, kind, n)) {
    Colour3(l->ambient, r, g, b);
    l->ambient[3] = 0.0f;
  }
}

void SetLightPosition(int32_t env, int32_t kind, int32_t n, float x, float y, float z) {
  if (Light* l = At(env, kind, n)) Colour3(l->position, x, y, z);
}

void SetLightDirection(int32_t env, int32_t kind, int32_t n, float pitch, float yaw) {
  Light* l = At(env, kind, n);
  if (!l) return;
  // Stores the angles and the vector derived from them, so the two agree after this call.
  l->pitch = pitch;
  l->yaw = yaw;
  _D3DVECTOR3 v;
  Rad2Vec(&v, pitch, yaw);
  Colour3(l->direction, v.x, v.y, v.z);
}

void SetLightDirectionVec(int32_t env, int32_t kind, int32_t n, const _D3DVECTOR3* v) {
  Light* l = At(env, kind, n);
  // Only the vector changes here; pitch and yaw keep their old values. Code that needs the angles
  // should derive them from the vector, as GetSunDirection does.
  if (l && v) Colour3(l->direction, v->x, v->y, v->z);
}

void SetLightDistance(int32_t env, int32_t kind, int32_t n, float d) {
  if (Light* l = At(env, kind, n)) l->distance = d;
}

void SetLightRange(int32_t env, int32_t kind, int32_t n, float r) {
  if (Light* l = At(env, kind, n)) l->range = r;
}

void SetLightFalloff(int32_t env, int32_t kind, int32_t n, float f) {
  Light* l = At(env, kind, n);
  // A negative falloff is ignored and the old value stays.
  if (l && f >= 0.0f) l->falloff = f;
}

void SetLightAttenuation(int32_t env, int32_t kind, int32_t n, float a0, float a1, float a2) {
  Light* l = At(env, kind, n);
  if (!l) return;
  // A zero factor would let the programs divide by zero.
  auto floor_eps = [](float a) { return std::fabs(a) < kEps ? kEps : a; };
  l->attenuation0 = floor_eps(a0);
  l->attenuation1 = floor_eps(a1);
  l->attenuation2 = floor_eps(a2);
}

void SetLightCone(int32_t env, int32_t kind, int32_t n, float theta, float phi) {
  Light* l = At(env, kind, n);
  if (!l) return;
  // The outer angle is limited to pi and has to be stored before theta, because the next line
  // compares theta with the stored phi and not with the argument.
  if (l->phi >= 0.0f) l->phi = phi < kPi ? phi : kPi;
  if (l->theta >= 0.0f) l->theta = theta < l->phi ? theta : l->phi - 1.0f;
}

void SetLightIntensity(int32_t env, int32_t kind, int32_t n, float intensity) {
  if (Light* l = At(env, kind, n)) l->intensity = intensity;
}

void SetLensFlarePosition(int32_t env, int32_t kind, int32_t n, float x, float y, float z) {
  if (Light* l = At(env, kind, n)) Colour3(l->flare_position, x, y, z);
}

void SetAmbientColorU(int32_t env, float r, float g, float b) {
  // The upper and lower ambient colours have no record of their own; they live in the
  // environment's sun.
  if (Light* l = At(env, LIGHT_SUN, 0)) Colour3(l->ambient_up, r, g, b);
}

void SetAmbientColorD(int32_t env, float r, float g, float b) {
  if (Light* l = At(env, LIGHT_SUN, 0)) Colour3(l->ambient_down, r, g, b);
}

// ---------------------------------------------------------------------------------------------
// 3. Angle conversions
// ---------------------------------------------------------------------------------------------

void Rad2Vec(_D3DVECTOR3* v, float pitch, float yaw) {
  if (!v) return;
  // Working on a pushed unit matrix keeps the caller's current matrix out of the result, and the
  // pop below restores it. The two rotations do not commute, so their order is part of what the
  // angles mean.
  mxPushUnitMatrix();
  mxRotateY(yaw);
  mxRotateX(pitch);
  const _D3DVECTOR3 fwd = {0.0f, 0.0f, -1.0f};
  mxCalcVector(v, &fwd);
  mxPopMatrix();
}

// Gives the angles of a vector, which need not have unit length. (0, 0, -1) gives yaw 0 and pitch
// 0; (0.5, 0.707, 0.5) gives yaw -3pi/4 and pitch pi/4, the angles InitLight uses for the sun.
void Vec2Rad(float* pitch, float* yaw, const _D3DVECTOR3* v) {
  if (!pitch || !yaw || !v) return;
  const float x = v->x, y = v->y;
  float z = v->z;
  // A vertical vector has no heading, so z gets a tiny value to fix one. For (0, 1, 0) the yaw
  // comes out as half a turn and the pitch as practically pi/2.
  if (std::fabs(x) < kEps && std::fabs(z) < kEps) z = kEps;
  *yaw = std::atan2(-x, -z);
  const float h = std::sqrt(x * x + z * z);
  *pitch = std::atan2(y, h > kEps ? h : kEps);
}

void GetSunDirection(float* pitch, float* yaw) {
  // Environment 1 is the source, and its vector is used rather than its stored angles, so a
  // direction set by SetLightDirectionVec is seen as well.
  const Light* sun = At(1, LIGHT_SUN, 0);
  const _D3DVECTOR3 d = {sun->direction[0], sun->direction[1], sun->direction[2]};
  Vec2Rad(pitch, yaw, &d);
}

// ---------------------------------------------------------------------------------------------
// 4. Per-frame control and hand-over
// ---------------------------------------------------------------------------------------------

void SetSunDirection() {
  // Environment 0 is left out. Run this again after changing a sun's direction or distance, since
  // those setters do not move the position: direction (0, -1, 0) at distance 300 gives (0, 300,
  // 0).
  for (int env = 1; env <= 2; ++env) {
    Light* sun = At(env, LIGHT_SUN, 0);
    for (int i = 0; i < 3; ++i) sun->position[i] = -sun->direction[i] * sun->distance;
  }
}

void CtrlLightInGame() {
  if (GetPlayerCarRoad() == 0)
    CtrlScnEnvTblOnCourse(s_ScnSunTbl, 1);
  else
    CtrlScnEnvTblOnBranch(s_ScnSunTbl, 1);
  // Runs on either road, after the sun tables have been handled.
  CtrlStagePointLight();
}

void SetLightState(int32_t env) {
  if (env < 0 || env >= kScnenvCount) return;
  // Drops the lights of the previous pass first; otherwise one that is disabled in this
  // environment could stay in effect.
  vsResetLight();
  // At cannot answer null here because env was checked above, which is why the loop reads
  // l->enable without a test.
  const Light* order[] = {At(env, LIGHT_SUN, 0), At(env, LIGHT_HEAD, 0), At(env, LIGHT_HEAD, 1),
                          At(env, LIGHT_POINT, 0), At(env, LIGHT_POINT, 1)};
  for (const Light* l : order)
    if (l->enable) vsSetLight(l);
}
