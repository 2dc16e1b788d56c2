// Placeholders for the renderer's parts not built yet. Each does the least its callers rely on.
//
// Sections:
//   1. what the vertex-program emulation calls of later parts
//   2. draw-path start-up and the detail-culling level
//   3. scene passes, effects, particles, lights and start-up calls of the game core
#include "render/draw_queue.h"
#include "render/dx_draw.h"
#include "render/dx_light.h"
#include "render/particle.h"
#include "render/scene.h"
#include "render/scene_effect.h"
#include "render/vs_const.h"
#include "render/vs_select.h"

// ---------------------------------------------------------------------------------------------
// 1. What the vertex-program emulation calls of the material layer and the morph animation.
// ---------------------------------------------------------------------------------------------

void SetViewMatrixEnvCube(const _D3DMATRIX*) {}
void InitTweening() {}

// ---------------------------------------------------------------------------------------------
// 3. What the game core reaches: no scene passes, no effects, lights kept in a plain work.
// ---------------------------------------------------------------------------------------------

namespace {
Light s_LightWork[3][3][2];
}

Light* GetLightWorkAddress(int32_t env, int32_t kind, int32_t number) {
  if (env < 0 || env > 2 || kind < 0 || kind > 2 || number < 0 || number > 1) return nullptr;
  return &s_LightWork[kind][env][number];
}

void InitSceneControl() {}
void SceneControl() {}
void ScnEnv_Init(void*) {}
void ScnEnv_Ctrl(void*) {}

tagEvWorkScnEfc::tagEvWorkScnEfc() {
  for (uint32_t& w : words) w = 0;
}
tagEvWorkScnEfc evwork_scnefc;
tagEvWorkSky evwork_sky;

int32_t GetRenderShadowFlag() { return 0; }
// A main pass, and the glow word that most stages use (1.0).
int GetNowSceneId() { return 2; }
float GetGrowParamAlpha(int) { return 0.25f; }
void Envmap_Init() {}
void Envmap_Finish() {}
void InitFilter() {}
void InitShadowVolume() {}
void FinishShadowVolume() {}
void LoadLensFlareOffset() {}
void ScnEfc_Init(void*) {}
void ScnEfc_Ctrl(void*) {}
void ScnEfc_Disp(void*) {}
void ScnEfc_Dest(void*) {}
void Sky_Init(void*) {}
void Sky_Ctrl(void*) {}
void Sky_Disp(void*) {}
void Sky_Dest(void*) {}

void InitParticleBuff() {}
void ParticleEfc_Init(void*) {}
void ParticleEfc_Ctrl(void*) {}
void ParticleEfc_Disp(void*) {}
void ParticleEfc_Dest(void*) {}

void InitVisibilityTest() {}
void DrawStoredModel_Execute(void*) {}

// ---------------------------------------------------------------------------------------------
// 2. Draw path: no start-up state yet; the detail-culling level is kept and read back.
// ---------------------------------------------------------------------------------------------

namespace {
int s_detail_culling = 7;
}

void InitRender() { vsInitVertexShader(); }

void SetDetailCulling(int level) { s_detail_culling = level; }

int GetDetailCulling() { return s_detail_culling; }

// ---------------------------------------------------------------------------------------------
// The environment cube map: none yet.
// ---------------------------------------------------------------------------------------------

#include <cstring>

#include "render/vkx_decl.h"
#include "render/xmt_format.h"

D3DTexture* Envmap_GetCubeMap() { return nullptr; }

// ---------------------------------------------------------------------------------------------
// 4. Blend-state tables (until the alpha and blend states land): factor codes 0-10 and equation
//    codes 0-4 as OpenGL enums, GL_INVALID_VALUE for any other code.
// ---------------------------------------------------------------------------------------------

#include <GL/gl.h>
#include <GL/glext.h>

uint32_t getGlBlendingRate(int code) {
  static const uint32_t blend_tbl[11] = {GL_ZERO,      GL_ONE,       GL_SRC_COLOR,
                                         GL_ONE_MINUS_SRC_COLOR,     GL_SRC_ALPHA,
                                         GL_ONE_MINUS_SRC_ALPHA,     GL_DST_ALPHA,
                                         GL_ONE_MINUS_DST_ALPHA,     GL_DST_COLOR,
                                         GL_ONE_MINUS_DST_COLOR,     GL_SRC_ALPHA_SATURATE};
  return code >= 0 && code <= 10 ? blend_tbl[code] : uint32_t(GL_INVALID_VALUE);
}

uint32_t getGlBlendingEquation(int code) {
  static const uint32_t blendop_tbl[5] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                          GL_MIN, GL_MAX};
  return code >= 0 && code <= 4 ? blendop_tbl[code] : uint32_t(GL_INVALID_VALUE);
}
