// Fragment-program selection: presets, the hash-keyed programs of "./shader/fs/psd/", programs
// compiled at run time for descriptions that have no file, the HDR alpha post-process, the
// normalisation cube map and the start-up warm-ups.
#pragma once

#include "render/internal_only.h"

#include <cstdint>

#include "render/render.h"

struct D3DTexture;

enum PixelShaderID : int {
  PS_NONE = 0,
  B_PS_BUMPSPHEREMAP_2 = 1,
  B_PS_BUMPSPHEREMAP_3 = 2,
  B_PS_BUMPSPHEREMAP_4 = 3,
  B_PS_BUMPDOTMAP = 4,
  B_PS_BUMPCUBEMAP = 5,
  PS_PRESET_MAX = 16,
};
// `now_preset_ps` value that forces the next selection to bind again.
constexpr int kPsForceSelect = 16;

// While the warm-ups are held (render/warmup_target.h) the hash-keyed programs are left to
// psLoadHeldPixelShaders (render/render.h), which the game calls once its first frame is on the
// screen.
void psInitPixelShader();
void CreatePresetPsdPixelShader();
void psSetPixelShaderRequest(int id);
void psSetConstructionRequest();
void psSetPixelShader();
void SetHDRPostProcessCombiner(uint32_t active, uint32_t channels, uint32_t ref);
void SetHDRPostProcessConstant(float intensity);
int psCreateNormalCubeMap(int size, D3DTexture* texture);
void psPredrawPsdShader();
void psPredrawPresetShader();
// psPredrawHeldShaders: render/render.h.

// The program for a flattened description: its file's program, else one compiled now (and kept).
// Descriptions with a projected stage (mode 19) take the shadow-compare program when the texture
// bound to that stage has a compare mode.
unsigned int psLookupFragmentProgram(uint32_t hash, const uint32_t* psd);

// The fixed descriptions of the bump presets (ids 1, 2, 3, 5), 60 words; null for other ids.
const uint32_t* psFixedDescription(int id);

// Read access for tests and tools.
unsigned int psGetHandle(int id);                  // ps_handle[id]
unsigned int psGetFileProgram(uint32_t hash);      // s_fixed_fs_map entry, 0 when none
unsigned int psGetShadowFileProgram(uint32_t hash);
int psGetRuntimeCompileCount();                    // descriptions compiled at run time so far
int psGetNowPresetPs();
int psGetReqPresetPs();
struct PsHdrState {
  uint32_t active;
  uint32_t mask_no_alpha;
  uint32_t mask;
  uint8_t ref;
  uint8_t built_ref;
  float scale;
};
const PsHdrState& psGetHdrState();
// Forgets every program (tests that tear down their context); the names are deleted.
void psReleasePixelShaders();
