// Placeholders for the renderer's parts not built yet. Each does the least its callers rely on.
//
// Sections:
//   2. what the draw path and the materials call of later parts
//   3. scene effects, particles and start-up calls of the game core
#include "render/draw_queue.h"
#include "render/dx_material.h"
#include "render/dx_draw.h"
#include "render/dx_light.h"
#include "render/particle.h"
#include "render/scene.h"
#include "render/scene_effect.h"
#include "render/vs_const.h"

// ---------------------------------------------------------------------------------------------
// 3. What the game core and the scene passes reach of the effects: none yet.
// ---------------------------------------------------------------------------------------------

// Scene effects, the cube map and the glow filter around the scene passes: none yet.
void Set_SceneEffect(int32_t) {}
void Clr_SceneEffect(int32_t) {}
void Envmap_RenderToCubeMap() {}
void DispGlowFilter() {}

tagEvWorkScnEfc::tagEvWorkScnEfc() {
  for (uint32_t& w : words) w = 0;
}
tagEvWorkScnEfc evwork_scnefc;
tagEvWorkSky evwork_sky;

int32_t GetRenderShadowFlag() { return 0; }
// The glow word that most stages use (1.0).
float GetGrowParamAlpha(int) { return 0.25f; }
void Envmap_Init() {}
void Envmap_Finish() {}
void InitFilter() {}
void LoadLensFlareOffset() {}
void ScnEfc_Init(void*) {}
void ScnEfc_Ctrl(void*) {}
void ScnEfc_Disp(void*) {}
void ScnEfc_Dest(void*) {}
void Sky_Init(void*) {}
void Sky_Ctrl(void*) {}
void Sky_Disp(void*) {}
void Sky_Dest(void*) {}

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
