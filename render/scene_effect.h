// Scene effects, sky, the environment cube map, the glow filter, lens flare and shadow volumes:
// the start-up calls and tasks the game core reaches.
#pragma once

#include <cstdint>

#include "render/dx_math.h"
#include "render/shadow.h"

// Effect bits of the scene-effect work.
enum : uint32_t {
  SCNEFC_CLOUD_COVER = 1u << 0,
  SCNEFC_LENS_FLARE = 1u << 1,
  SCNEFC_SHADOW = 1u << 2,
  SCNEFC_HEAD_LIGHT = 1u << 3,
  SCNEFC_TAIL_LIGHT = 1u << 4,
};
// A sprite id that names no texture.
constexpr int32_t kScnEfcNoTexture = 0x7FFFFFFF;

struct tgaCloudCoverWork {
  _D3DVECTOR3 scale;
  _D3DVECTOR3 pos;
  _D3DVECTOR3 velocity;
  _D3DMATRIX matrix;
  int32_t texture;  // set << 16 | texture
};

struct tgaLensFlareWork {
  int32_t target;   // 0 off, 1 on
  int32_t current;
  float alpha;      // the fade
  int16_t counter;  // -1 idle
  int16_t pad;
};

struct tgaHeadLightWork {
  _D3DMATRIX projection;
  _D3DMATRIX tex_matrix;
  int32_t texture;
};

// Work of the scene-effect task (slot 388 "SCN_EFC").
struct tagEvWorkScnEfc {
  uint32_t flags;
  tgaCloudCoverWork cloud;
  tgaLensFlareWork flare;
  tgaRenderShadowWork shadow;
  tgaHeadLightWork head;
};
extern tagEvWorkScnEfc evwork_scnefc;

// One half of the sky task's work: half 0 the current stage's sky, half 1 the previous stage's
// sky while a change-over fades it out.
constexpr uint32_t kSkyNoModel = 0xFFFFFFFFu;
struct tagSkyHalf {
  uint32_t models[3];     // [0] sky and [1] cloud (layer 0), [2] second cloud (layer 1)
  uint32_t env_model;     // drawn into the environment cube map
  float scroll[3];        // scroll angles of the cloud layers
  float speed[3];         // their speeds
  int16_t counter[3];     // change-over frames: layer 0, layer 1, environment sky
  int16_t pad;
  float alpha[2];         // layer 0, layer 1
  int32_t shown[2];       // layer drawn when non-zero
  float env_alpha;
  _D3DMATRIX placement;   // the stage display matrix that turns this half's sky
};

// Work of the sky task (slot 392 "SKY").
struct tagEvWorkSky {
  tagSkyHalf half[2];
};
extern tagEvWorkSky evwork_sky;
// The change-over: 0 waiting for the change point, 1 fading, 2 idle; its length in frames.
extern int32_t fade_out_cloud_mode;
extern int16_t cloud_fade_max;

// Draws one sky model with the alpha classes of the sky (opaque ones at the frame's sky alpha).
void DrawSkyObject(uint32_t id, float alpha);
// The environment sky models of both halves, for a face of the cube map.
void EnvSkyDisp();
// The change-over at a stage change: set up when the next stage's data is in, then one step a
// frame (1 while it waits or fades, 0 when done).
void InitFadeOutCloud();
int32_t FadeOutCloud();
// Half 0's cloud speeds and scroll angles while the sky task runs; 0 (nothing changed) otherwise.
int32_t Set_CloudSpeed(int32_t layer, const float* speed);
int32_t Get_CloudSpeed(int32_t layer, float* speed);
void Reset_CloudSpeed();
void Reset_CloudTrans();

// Head-light tuning, reset by ScnEfc_Init; angles in degrees.
extern float head_spot_pos, head_spot_height, head_spot_dir, head_spot_inside, head_spot_outside,
    head_spot_range, head_spot_atten0, head_spot_atten1, head_spot_diffuse, head_spot_ambient,
    head_spot_specular;
extern float head_wide_pos, head_wide_height, head_wide_dir, head_wide_inside, head_wide_outside,
    head_wide_range, head_wide_atten0, head_wide_atten1, head_wide_diffuse, head_wide_ambient,
    head_wide_specular;
extern float head_tex_pos, head_tex_height, head_tex_dir;

void CloudCoverOn();
void CloudCoverOff();
void RenderShadowOn();
void RenderShadowOff();
void TailLightOn();
void TailLightOff();
void HeadLightOn();
void HeadLightOff();
void LensFlareOn();
void LensFlareOff();
int32_t GetCloudCoverFlag();
int32_t GetRenderShadowFlag();  // non-zero: the shadow pass runs the tasks' Shadow callbacks
int32_t GetHeadLightFlag();
int32_t GetTailLightFlag();
int32_t GetLensFlareFlag();
void SetCloudCoverTexture(int32_t id);
void ClrCloudCoverTexture();
void Set_CloudCoverTexture(int32_t n);
void SetCloudCover(int stage, tgaCloudCoverWork* cloud);
// The texture stage the cloud cover is blended in on.
constexpr int kCloudCoverStage = 2;
// True between Set_SceneEffect and Clr_SceneEffect of a pass that carries the cloud cover; the
// material path then leaves that stage to the cover and calls RestoreCloudCover when a batch or
// a reset of the stages took it.
bool CloudCoverHoldsStage();
void RestoreCloudCover();
void SetHeadLight(int stage, tgaHeadLightWork* lights);
void HeadLight_Ctrl(tgaHeadLightWork* lights);

// Lens flare of the sun of scene environment 1.
// mode 2: fade in (and switch the flare on); anything else: fade out.
void SetLensFlareSwitch(int32_t mode);
void LensFlare_Ctrl(tgaLensFlareWork* flare);
void LensFlare_Disp(tgaLensFlareWork* flare);
// The sun's pitch and yaw offsets of the current stage and camera view, blended through the
// scene environment's cross-fade and the camera's view switch. n is not read.
void GetLensFlareOffset(int32_t n, _D3DVECTOR2* out);
// Per stage (30) and view index (2): pitch and yaw offsets.
extern float lens_flare_offset[30][2][2];
// 1 after a cross-fade of the scene environment began while the car was on the branch.
extern int32_t lens_flare_change;
// State of the last LensFlare_Disp: the fade of the frame, the occlusion factor (0 to 1), the
// sun position the flare position was last computed for.
extern float org_alpha_rate;
extern float lens_flare_adj_alpha;
extern _D3DVECTOR3 old_lw_pos;
// The flare's fade toward the screen's edges for a screen offset (x, y) from the centre (units
// of a 480-line screen); 0 where the flare is not drawn at all.
float LensFlareEdgeFactor(float x, float y);
// The occlusion factor for a pixel count of the sun's visibility test.
float LensFlareOcclusion(uint32_t count);
// Objects of the effects model set the flare draws.
enum : uint32_t {
  kFlareGlowObject = 9,
  kFlareHaloObject = 13,
  kFlareSunDiscObject = 22,
  kFlareSunTestObject = 23,
};

void Envmap_Init();
void Envmap_Finish();
// The texture header of the dynamic environment cube map (bound like any model texture).
struct D3DTexture;
D3DTexture* Envmap_GetCubeMap();
void InitFilter();
void InitShadowVolume();
void FinishShadowVolume();
// Reads "media/lens_flare_offset.bin"; missing or broken leaves zeros.
void LoadLensFlareOffset();
// The path it reads (tests point it elsewhere).
extern const char* lens_flare_offset_path;

void ScnEfc_Init(void* work);
void ScnEfc_Ctrl(void* work);
void ScnEfc_Disp(void* work);
void ScnEfc_Dest(void* work);
void Sky_Init(void* work);
void Sky_Ctrl(void* work);
void Sky_Disp(void* work);
void Sky_Dest(void* work);
// True when the sky task draws an opaque sky this frame (its set in memory), which covers the
// whole picture: the scene's colour clear is left out then. A sky task that has nothing to draw
// (no sky for the stage, its set not loaded yet, faded) leaves the clear in place.
bool SkyCoversScreen();

// 0.25 x word n of the frame's glow parameters.
float GetGrowParamAlpha(int n);

// Around every scene pass: the effects switched into and out of the texture stages (the lens
// flare after pass 6), the cube-map faces of pass 0 and the glow filter after pass 4.
void Set_SceneEffect(int32_t pass);
void Clr_SceneEffect(int32_t pass);
void Envmap_RenderToCubeMap();
void DispGlowFilter();
