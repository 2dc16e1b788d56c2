// Scene effects, sky, the environment cube map, the glow filter, lens flare and shadow volumes:
// the start-up calls and tasks the game core reaches.
#pragma once

#include <cstdint>

// Work of the scene-effect task (slot 388 "SCN_EFC"); constructed before main.
struct tagEvWorkScnEfc {
  uint32_t words[9];
  uint8_t scnefc_private[220];
  tagEvWorkScnEfc();
};
extern tagEvWorkScnEfc evwork_scnefc;

// Work of the sky task (slot 392 "SKY").
struct tagEvWorkSky {
  uint8_t sky_private[256];
};
extern tagEvWorkSky evwork_sky;

int32_t GetRenderShadowFlag();  // non-zero: the shadow pass runs the tasks' Shadow callbacks

void Envmap_Init();
void Envmap_Finish();
// The texture header of the dynamic environment cube map (bound like any model texture).
struct D3DTexture;
D3DTexture* Envmap_GetCubeMap();
void InitFilter();
void InitShadowVolume();
void FinishShadowVolume();
void LoadLensFlareOffset();

void ScnEfc_Init(void* work);
void ScnEfc_Ctrl(void* work);
void ScnEfc_Disp(void* work);
void ScnEfc_Dest(void* work);
void Sky_Init(void* work);
void Sky_Ctrl(void* work);
void Sky_Disp(void* work);
void Sky_Dest(void* work);

// 0.25 x word n of the frame's glow parameters.
float GetGrowParamAlpha(int n);

// Around every scene pass: the effects switched into and out of the texture stages (the lens
// flare after pass 6), the cube-map faces of pass 0 and the glow filter after pass 4.
void Set_SceneEffect(int32_t pass);
void Clr_SceneEffect(int32_t pass);
void Envmap_RenderToCubeMap();
void DispGlowFilter();
