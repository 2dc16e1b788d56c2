// The player car's environment cube map: in scene pass 0 the area's environment model, the
// deferred model queue, the sky and the sun disc are drawn from a point just above the car into
// the six faces of a 128 x 128 cube texture, two or three faces a frame. The reflecting car
// materials read it, with a row of reflection factors handed to the vertex programs.
//
// Start-up and shutdown: Envmap_Init and Envmap_Finish (scene_effect.h); pass 0:
// Envmap_RenderToCubeMap; the car display binds Envmap_GetCubeMap like a model texture.
#pragma once

#include "render/internal_only.h"

#include <cstdint>

#include "render/dx_math.h"

constexpr int kEnvmapFaces = 6;
constexpr int kEnvmapSize = 128;

enum : uint32_t {
  ENVMAP_CREATED = 1u << 0,
  ENVMAP_BOUND = 1u << 1,  // its frame buffer is bound (while the faces are drawn)
};

struct tagEnvmap {
  uint32_t flags;
  uint32_t frame_buffer;
  uint32_t cube_texture;
  uint32_t depth_texture;
  int32_t saved_frame_buffer;
  float reflect_factor[4][4];  // vertex-program constant 109 by reflect kind
  _D3DVECTOR3 eye;             // in the car's display frame
  _D3DMATRIX face_matrix[kEnvmapFaces];
  int32_t next_face;
  float intensity[3][2];
  float flare_distance;
  float flare_scale;
};
extern tagEnvmap envmap;
// The cube-face targets in face order: +X, -X, +Y, -Y, +Z, -Z.
extern const uint32_t cubemap_target[kEnvmapFaces];

// Entry n: component 0 = b, 2 = c, 3 = a (component 1 stays); Get answers the same three.
// A kind outside 0 to 3 changes and answers nothing.
void Envmap_SetReflectFactor(int32_t n, float a, float b, float c);
void Envmap_GetReflectFactor(int32_t n, float* a, float* b, float* c);
void Envmap_SetEyePosition(float x, float y, float z);
void Envmap_GetEyePosition(float* x, float* y, float* z);
void Envmap_SetFlare(float distance, float scale);
void Envmap_GetFlare(float* distance, float* scale);
// Entries 0 to 2; another entry changes and answers nothing.
void Envmap_SetIntensity(int32_t n, float a, float b);
void Envmap_GetIntensity(int32_t n, float* a, float* b);
// One face's content (the face's frame buffer attachments and view are set).
void Envmap_DispCubemapModel();
