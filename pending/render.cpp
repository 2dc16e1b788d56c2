// Placeholders for the renderer's parts not built yet. Each does the least its callers rely on.
//
// Sections:
//   2. what the draw path and the materials call of later parts
//   3. scene effects, particles and start-up calls of the game core
#include "render/draw_queue.h"
#include "render/dx_material.h"
#include "render/dx_draw.h"
#include "render/dx_light.h"
#include "pending/pending_test.h"
#include "render/particle.h"
#include "render/scene.h"
#include "render/scene_effect.h"
#include "render/vs_const.h"

// ---------------------------------------------------------------------------------------------
// 3. What the game core and the scene passes reach of the effects: none yet.
// ---------------------------------------------------------------------------------------------

// The cube map around the scene passes: none yet.
void Envmap_RenderToCubeMap() {}
void Envmap_Init() {}
void Envmap_Finish() {}

void ParticleEfc_Init(void*) {}
void ParticleEfc_Ctrl(void*) {}
void ParticleEfc_Disp(void*) {}
void ParticleEfc_Dest(void*) {}


// ---------------------------------------------------------------------------------------------
// 2. What the draw path and the materials call of later parts: no reflection factors.
// ---------------------------------------------------------------------------------------------

void Envmap_SetReflectFactorToShader(uint32_t) {}

// ---------------------------------------------------------------------------------------------
// The environment cube map: none yet.
// ---------------------------------------------------------------------------------------------

D3DTexture* Envmap_GetCubeMap() { return nullptr; }

// No spark animations exist yet.
void particle_efcSparkDest() { pending::LogCall("particle_efcSparkDest"); }

