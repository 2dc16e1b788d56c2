// Fog of the scene environments.
#include "render/dx_fog.h"

#include <GL/gl.h>

#include <cmath>

#include "car/car_place.h"
#include "render/dx_light.h"
#include "render/glVertexShader.h"
#include "render/scnenv.h"
#include "render/vs_const.h"

namespace {

// Keeps one fog record per scene environment and, in SetFogState, turns a record into OpenGL fog
// and vertex-program constants. The setters only write records, so a change shows after the next
// SetFogState for that environment. A parallel array holds one environment-table pointer per
// environment, which CtrlFogInGame passes on for the road the player is on.
FogWork fog_work[kScnenvCount];
ScnEnvTbl* scn_fog_tbl[kScnenvCount];

// The range check for the setters: an environment outside the array gives null and they then do
// nothing.
FogWork* At(int32_t env) { return env >= 0 && env < kScnenvCount ? &fog_work[env] : nullptr; }

}  // namespace

void InitFog() {
  for (int env = 0; env < kScnenvCount; ++env) {
    SetFogEnable(env, 0);
    // Mode 0 keeps fog off even if EnableAllFog sets the enable flag, since SetFogState tests
    // both.
    SetFogMode(env, 0, 1.0f, 1500.0f, 0.0f);
    SetFogColor(env, 255, 255, 255);
    scn_fog_tbl[env] = nullptr;
  }
}

void SetFogEnable(int32_t env, int32_t on) {
  if (FogWork* f = At(env)) f->enable = on;
}

void SetFogMode(int32_t env, int32_t mode, float start, float end, float density) {
  FogWork* f = At(env);
  if (!f) return;
  f->mode = mode;
  SetFogDensity(env, start, end, density);
}

void SetFogDensity(int32_t env, float start, float end, float density) {
  FogWork* f = At(env);
  if (!f) return;
  f->start = start;
  f->end = end;
  f->density = density;
}

void SetFogColor(int32_t env, int32_t r, int32_t g, int32_t b) {
  FogWork* f = At(env);
  if (!f) return;
  // The casts keep the low eight bits, so 256 would be stored as 0.
  f->red = uint8_t(r);
  f->green = uint8_t(g);
  f->blue = uint8_t(b);
  // SetFogState reads this packed word, not the three bytes, so both forms must be written
  // together. 255, 128, 0 packs to 0xFF8000.
  f->colour = uint32_t(f->red) << 16 | uint32_t(f->green) << 8 | f->blue;
}

FogWork* GetFogWorkAddress(int32_t env) { return At(env); }
FogWork* GetFogWorkTopAddress() { return fog_work; }

// Hands out the address of the slot, so a caller can install a table as well as read it.
ScnEnvTbl** GetScnFogTblAdr(int32_t env) { return env >= 0 && env < kScnenvCount ? &scn_fog_tbl[env] : nullptr; }

void EnableAllFog() {
  for (FogWork& f : fog_work) f.enable = 1;
}

void DisableAllFog() {
  for (FogWork& f : fog_work) f.enable = 0;
}

void CtrlFogInGame() {
  if (GetPlayerCarRoad() == 0)
    CtrlScnEnvTblOnCourse(scn_fog_tbl, 0);
  else
    CtrlScnEnvTblOnBranch(scn_fog_tbl, 0);
}

void SetFogState(int32_t env) {
  const FogWork* f = At(env);
  if (!f) return;
  // Exactly one element becomes 1 for modes 0 to 3, at the index of the mode.
  float m[4] = {0, 0, 0, 0};
  if (!f->enable || f->mode == 0) {
    glDisable(GL_FOG);
    // The vertex programs have to be told too; glDisable alone would leave their mode constant at
    // the last fog.
    m[0] = 1.0f;
    GlVertexShader_setConstant4(VSC_FOG_MODE, m);
    return;
  }
  glEnable(GL_FOG);
  switch (f->mode) {
    case 1:
      glFogi(GL_FOG_MODE, GL_EXP);
      glFogf(GL_FOG_DENSITY, f->density);
      m[1] = 1.0f;
      break;
    case 2:
      glFogi(GL_FOG_MODE, GL_EXP2);
      glFogf(GL_FOG_DENSITY, f->density);
      m[2] = 1.0f;
      break;
    case 3:
      glFogi(GL_FOG_MODE, GL_LINEAR);
      // The distances are negated here and again in the constants below; the two must keep the
      // same sign.
      glFogf(GL_FOG_START, -f->start);
      glFogf(GL_FOG_END, -f->end);
      m[3] = 1.0f;
      break;
    default:
      break;
  }
  const float colour[4] = {float((f->colour >> 16) & 0xFF) / 255.0f, float((f->colour >> 8) & 0xFF) / 255.0f,
                           float(f->colour & 0xFF) / 255.0f, 0.0f};
  glFogfv(GL_FOG_COLOR, colour);
  // A span of zero would put an infinity into every fogged vertex; such a fog is a wall at its
  // start: everything beyond it is fully fogged.
  const float span = f->end - f->start;
  const float slope = std::fabs(span) > 1.1920929e-7f ? -1.0f / span : -1.0f / 1.1920929e-7f;
  // For a start of 1 and an end of 1500 this is {density, -1, -1500, -1/1499}. Having the slope
  // ready spares the programs a division per vertex.
  const float p[4] = {f->density, -f->start, -f->end, slope};
  GlVertexShader_setConstant4(VSC_FOG_PARAM, p);
  GlVertexShader_setConstant4(VSC_FOG_MODE, m);
  glHint(GL_FOG_HINT, GL_NICEST);
}
