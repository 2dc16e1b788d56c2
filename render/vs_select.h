// Vertex-program choice per vertex format and material: the per-pair program records, the preset
// programs, the scene-effect states, and the start-up of the vertex-program emulation.
//
// Sections:
//   1. program ids and scene effects
//   2. declarations
//   3. per-pair records and binding
//   4. start-up, presets and warm-up
#pragma once

#include <cstdint>

#include "render/vkx_decl.h"

struct VtxFormatList;
struct MaterialList;

// ---------------------------------------------------------------------------------------------
// 1. Program ids and scene effects
// ---------------------------------------------------------------------------------------------

enum VtxShaderID : uint32_t {
  VSID_NONE = 0,
  VSID_FIXED = 1,
  VSID_BUMPDOTMAP = 2,
  VSID_BUMPCUBEMAP = 3,
  VSID_SKY = 4,
  VSID_CLOUD_MCOL = 5,
  VSID_CLOUD_VCOL = 6,
  VSID_CLOUD_TWEENING = 7,
  VSID_SPEED_PLANE = 8,
  VSID_SPEED_CUBE = 9,
  VSID_ENVSKY = 10,
  VSID_TEST0 = 11,
  VSID_TEST3 = 14,
  VSID_COUNT = 15,
};

struct VsSceneEffect {
  int32_t active;
  int32_t value;  // 0 none, 1 shadow receiver, 2 head lights
};

void vsSetStaticSceneEffect(int active, uint32_t flags);
void vsSetDynamicSceneEffect(int active, uint32_t flags);
VsSceneEffect* vsGetStaticSceneEffect();
VsSceneEffect* vsGetDynamicSceneEffect();

// File name of a preset id (2-14), nullptr for others; and its program (0 when not loaded).
const char* vsMicroCodeName(uint32_t id);
uint32_t vsMicroCodeProgram(uint32_t id);

// ---------------------------------------------------------------------------------------------
// 2. Declarations
// ---------------------------------------------------------------------------------------------

// The bump declaration, ended; returns the cursor past the end token.
uint32_t* vkx_BumpDeclarator(uint32_t* cursor);
// The format's declaration by its shader type, ended; returns the cursor past the end token.
uint32_t* vkx_CustomDeclaratorFromFVF(const VtxFormatList* format, uint32_t* cursor);

// ---------------------------------------------------------------------------------------------
// 3. Per-pair records
// ---------------------------------------------------------------------------------------------

void vsCreateVertexShaderSpecified(uint32_t id, const VtxFormatList* format, const MaterialList* material,
                                   VtxShaderInfo* info);
void vsCreate_CombineShaderTweening(const VtxFormatList* format, const MaterialList* material,
                                    VtxShaderInfo* info);
void vsCreate_FVFShaderTweening(uint32_t id, uint32_t fvf, VtxShaderInfo* info);
// Binds a pair's program before a primitive group is drawn, rebuilding a pair that follows the
// dynamic scene effect when the effect changed since it was made.
void vsSelectVertexShaderInfo(VtxShaderInfo* info, const VtxFormatList* format, const MaterialList* material);
// While a run of groups is drawn by the selection above alone (a model queue), the program bound
// last is not bound again for the next group; starting or ending the run forgets it.
void vsKeepBoundProgram(bool on);
void vkx_setObjectUniqCodeVp(uint32_t code);

// The same for pair (format f, material m) of a model object.
struct XMTOBJECT;
void vsSelectVertexShader(XMTOBJECT* object, int f, int m);
// Switches every pair of one model object (set << 16 | object) to program id: 0 when the object
// does not exist (its number not below the set's count), else 1.
int vsRecreateVertexShader(uint32_t model_id, uint32_t id);

// ---------------------------------------------------------------------------------------------
// 4. Start-up
// ---------------------------------------------------------------------------------------------

void vsInitVertexShader();
// The constant registers every program relies on: 100, 101, 210-212 and 215 (fog).
void vsSetStartUpConstants();
// Loads the presets 2-14 in order, stopping at the first that fails (0); 1 when all loaded.
int vsMakeMicroCodeShader();
// Makes every program run once (screen-size frame buffer, one quad and one triangle each). Only
// this process's share of them (render/warmup_target.h); while warm-ups are held back, the
// programs are kept for vsPredrawHeldVertexShaders instead.
void vsPredrawVertexShaders(const uint32_t* programs, int count);
// Draws at most `most` of the programs held back since warm-ups were held and forgets them; returns
// how many it drew (0 once none is held). The last held go first: a helper goes through its share
// from the first, so the game, drawing while the helpers work, meets them halfway.
int vsPredrawHeldVertexShaders(int most = 1 << 30);
