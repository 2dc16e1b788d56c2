// Vertex-program constants: the mirror of the fixed-function transform, light and material state,
// and the constant registers every vertex program reads.
//
// Sections:
//   1. register layout
//   2. the mirror (transform slots, lights, texture-coordinate modes)
//   3. transforms
//   4. lights and the halved-intensity rule
//   5. material and texture coordinates
//
// Matrices go into the registers transposed: register r + i holds column i of the row-vector
// matrix, so a program forms component i of a transformed point with one DP4 against r + i.
#pragma once

#include <cstdint>

#include "render/dx_light.h"
#include "render/dx_math.h"

// ---------------------------------------------------------------------------------------------
// 1. Register layout
// ---------------------------------------------------------------------------------------------

enum : int {
  VSC_WVP = 8,                // 8-11 world x view x projection
  VSC_TEXMAT = 12,            // 12 + 4 stage: texture matrix of the stage
  VSC_BLEND = 28,             // 4 slot (slots 7-9): world n x inverse world
  VSC_ZERO_ONE = 100,         // (0, 0, 0, 1)
  VSC_HALF = 101,             // (0.5, 0.5, 0.5, 0.5)
  VSC_TWEEN = 107,            // tweening / two-object morph weights
  VSC_REFLECT_FACTOR = 109,   // environment-map reflection factor
  VSC_CUBE_MODEL = 110,       // cube-map model constants
  VSC_INTENSITY = 116,        // intensity multiplier
  VSC_EYE = 117,              // eye position, object space
  VSC_MAT_DIFFUSE = 118,
  VSC_MAT_AMBIENT = 119,
  VSC_MAT_EMISSIVE = 120,
  VSC_LIGHT_DIFFUSE = 121,    // + slot
  VSC_HEMI_DELTA = 126,       // (up - down) x 0.5
  VSC_HEMI_BASE = 127,        // ambient_base + (up - down) x 0.5
  VSC_LIGHT_AMBIENT = 127,    // + slot for slots 1-4 (128-131)
  VSC_LIGHT_SPECULAR = 132,   // + slot: light specular x material specular, w = power
  VSC_LIGHT_DIRECTION = 137,  // + slot for slots 0-2
  VSC_LIGHT_POSITION = 139,   // + slot for slots 1-4 (140-143)
  VSC_LIGHT_ATTEN = 143,      // + slot for slots 1-4 (144-147)
  VSC_SPOT_CONE = 147,        // + slot for slots 1-2 (148, 149)
  VSC_CONST_ZERO = 210,
  VSC_CONST_HALF = 211,
  VSC_CONST_ONE = 212,
  VSC_FOG_MODE = 213,         // one-hot (none, exp, exp2, linear)
  VSC_FOG_PARAM = 214,        // (density, -start, -end, -1 / (end - start))
  VSC_FOG_LOG2E = 215,        // (-log2(e), 0, 0, 0): the programs' exponential fog
};

// Light slots of the mirror.
enum : int {
  VSL_DIRECTIONAL = 0,
  VSL_SPOT0 = 1,
  VSL_SPOT1 = 2,
  VSL_POINT0 = 3,
  VSL_POINT1 = 4,
  VSL_SLOTS = 5,
};

// ---------------------------------------------------------------------------------------------
// 2. The mirror
// ---------------------------------------------------------------------------------------------

enum { kVsTransformMirrorSlots = 15 };  // 0-9 the transform slots, 10-14 derived matrices

enum : int {
  VSM_VIEW = 0,
  VSM_PROJECTION = 1,
  VSM_TEXTURE0 = 2,
  VSM_WORLD = 6,
  VSM_WORLD1 = 7,
  VSM_WORLD3 = 9,
  VSM_VIEW_PROJECTION = 10,
  VSM_WORLD_VIEW = 11,
  VSM_WORLD_VIEW_PROJECTION = 12,
  VSM_INVERSE_VIEW = 13,
  VSM_INVERSE_WORLD = 14,
};

struct TConstRegWork {
  TConstRegWork();
  _D3DMATRIX matrix[kVsTransformMirrorSlots];
  float hemisphere_up[4];
  float hemisphere_down[4];
  float ambient_base[4];
  float eye[3];
  int32_t light_count[3];  // directional, spot, point
  int32_t light_on[VSL_SLOTS];
  Light light[VSL_SLOTS];  // the lights as last handed over; the programs read type to phi
  float light_colour[VSL_SLOTS][4];
  uint32_t texgen[4];
  uint32_t texflags[4];
  uint32_t tex_follows_world[4];
};

struct VsIntensityState {
  uint32_t applied;  // the halved-intensity constants are in the registers
  uint32_t armed;    // stage 0's colour operation asked for them
  uint32_t kind;     // kind of the vertex program last selected
};

// The mirror and the intensity state, read-only for callers.
const TConstRegWork* vsGetConstRegWork();
const VsIntensityState* vsGetIntensityState();
// The selection records the kind of the program it binds here.
void vsSetIntensityKind(uint32_t kind);

// Every matrix to identity and every texture-coordinate word to 0 (start-up).
void vsResetMirror();

// ---------------------------------------------------------------------------------------------
// 3. Transforms
// ---------------------------------------------------------------------------------------------

// Stores m in mirror slot `slot` (0-9) and derives what the programs need from it.
void vsSetTransform(int slot, const _D3DMATRIX* m);
// Address of mirror matrix `slot` (0-14).
_D3DMATRIX* vsGetTransform(int slot);
void vsSetWorldMatrix(const _D3DMATRIX* w);
_D3DMATRIX* vsGetWorldViewMatrix();
_D3DMATRIX* vsGetInverseViewMatrix();
_D3DMATRIX* vsGetInverseWorldMatrix();

// ---------------------------------------------------------------------------------------------
// 4. Lights
// ---------------------------------------------------------------------------------------------

// Lights handed to the vertex programs (the event system tints the sun around a task's drawing).
void vsResetLight();
void vsSetLight(const Light* light);
void vsSetDirctinalLight(int n, const Light* light);
void vsSetSpotLight(int n, const Light* light);
void vsSetPointLight(int n, const Light* light);
void vsSetUpwardHemisphere(const float* colour);
void vsSetDownwardHemisphere(const float* colour);

// Brightness scale of a light of intensity `intensity`.
float vsLightScale(float intensity);

// Stage 0's colour operation under a combined fixed-function program (the doubled modulate).
uint32_t vsGetLightIntensityTextereOp(int stage, uint32_t op);
void vsSetLightIntensity(int on);

// The Direct3D texture operations the halved-intensity rule speaks of.
enum : uint32_t {
  VS_D3DTOP_MODULATE = 4,
  VS_D3DTOP_MODULATE2X = 5,
};

// ---------------------------------------------------------------------------------------------
// 5. Material and texture coordinates
// ---------------------------------------------------------------------------------------------

struct MaterialColor;
void vsSetMaterial(const MaterialColor* colour, int to_pixel);
void vsSetTexCoordIndex(int stage, uint32_t value);
void vsSetTextureTransformFlags(int stage, uint32_t flags);
void vsResetLoadManagement();

// Writes one register (the start-up constants).
void vsSetConstant(int reg, float x, float y, float z, float w);

