// Car shadows: stencil shadow volumes, flat drop shadows and the projected shadow map.
//
// Sections:
//   1. stencil shadow volumes (render/shadow_volume.cpp)
//   2. flat drop shadows (render/shadow_flat.cpp)
//   3. the projected shadow map (render/shadow_projection.cpp)
//
// The start-up calls live in the headers their callers include: InitShadowVolume and
// FinishShadowVolume in render/scene_effect.h, InitShadowProjection in render/draw_queue.h.
#pragma once

#include <cstdint>

#include "render/dx_math.h"

struct XMTOBJECT;

// ---------------------------------------------------------------------------------------------
// 1. Stencil shadow volumes
// ---------------------------------------------------------------------------------------------

// One edge of the shadow model. vtx0 and vtx1 are offsets in floats into the vertex data of the
// edge's mesh (a vertex's first three floats are its position).
struct PreShadowVolumeInfo {
  uint32_t vtx0;
  uint32_t vtx1;
  float normal0[3];
  float normal1[3];
  int8_t shared;  // 0 one face, 1 two faces
  uint8_t pad[3];
};
static_assert(sizeof(PreShadowVolumeInfo) == 36, "an edge record is 36 bytes");

// One vertex of the darkening strip: position (x, y, z, w) and the colour as bytes R, G, B, A.
struct ShadowDarkVertex {
  float x, y, z, w;
  uint8_t colour[4];
};
static_assert(sizeof(ShadowDarkVertex) == 20, "a darkening vertex is 20 bytes");

// One car's shadow volume.
struct SHADOWWORK {
  int32_t frame;                // frames drawn, back to 0 at period
  int32_t period;
  PreShadowVolumeInfo* edges;
  float* quads;                 // the frame's extruded quad vertices, 3 floats each
  int32_t* ranges;              // per mesh: first and end edge number
  int32_t quad_vtx;             // quad vertices built this frame (4 per quad)
  XMTOBJECT* object;            // null: nothing is drawn
  ShadowDarkVertex dark_vtx[6];
  void** handle;                // heap block holding edges, ranges and quads
};

// The darkening strip, in an 800 x 480 space: black at alpha 0x5F, fading to transparent over
// the lowest 40 units. Stored as bytes R, G, B, A.
extern const ShadowDarkVertex def_shadow_vertex[6];

// Answers of alocate_ShadowVolume.
enum : int32_t {
  SHADOW_NO_OBJECT = 0,
  SHADOW_OK = 1,
  SHADOW_NO_MEMORY = 380,
};

int32_t alocate_ShadowVolume(uint32_t model_id, SHADOWWORK* work, int32_t period);
int32_t free_shadow_volume_work(SHADOWWORK* work);
int32_t precalc_shadow_volume(SHADOWWORK* work);
// Adds the edge from -> to (float offsets into verts) of a face with `normal` to the mesh's edges
// first .. count - 1; answers the new count.
int32_t AddEdge_Triangle(PreShadowVolumeInfo* edges, int32_t first, int32_t count, const float* verts,
                         uint32_t from, uint32_t to, const float* normal);
// dir: the sun's direction in world space; the current matrix is the caster's model matrix.
void DrawShadowVolume_Stencil(SHADOWWORK* work, const _D3DVECTOR3* dir);
// L in the model's frame, pointing towards the light; the quads go to work->quads.
void Create_PrecalcShadowVolume(SHADOWWORK* work, const _D3DVECTOR3* L);
// Writes the edge's quad (4 x 3 floats) into out when it casts; 1 when it did.
int32_t CalcTriangle(const float* verts, const PreShadowVolumeInfo* edge, const _D3DVECTOR3* L, float* out);
void RenderShadow(SHADOWWORK* work);
void DrawShadowVolume_Color(SHADOWWORK* work);
void DrawShadowStencil(SHADOWWORK* work);
void DrawShadowStencil_eraseBegin();
void DrawShadowStencil_eraseEnd();
// The program loaded at start-up; 0 when "./shader/vs/vs_shadow.vp" could not be loaded, which
// turns every volume off.
unsigned int GetShadowVolumeProgram();

// ---------------------------------------------------------------------------------------------
// 2. Flat drop shadows
// ---------------------------------------------------------------------------------------------

// Lift of every shadow vertex above the ground.
extern const float shadow_pera_offset;
// Vertices one mesh of a flat shadow may have; a longer mesh draws its first 64.
constexpr int kPeraShadowVertices = 64;
// The vertices of the mesh drawn last: x, y, z, u, v.
extern float pera_shadow_vertex[kPeraShadowVertices][5];

// mode: 0 polygon planes, 1 smoothed surface, 2 base.y as the ground (kind 0), others keep the
// transformed height. The current matrix holds the car's position and heading.
void CalcPeraShadow(uint32_t model_id, const _D3DVECTOR3* base, int32_t mode, float alpha);

// ---------------------------------------------------------------------------------------------
// 3. The projected shadow map
// ---------------------------------------------------------------------------------------------

// The light camera's set-up.
struct SHADOWPRJ_PARAM {
  float fwd_ofs;      // looked-at point along the target's own z axis
  float distance;     // eye distance from it towards the sun
  float half_height;
  float half_width;
  float z_near;
  float z_far;
  float target[3];
  uint16_t pitch, yaw, roll;  // 16-bit angles, 32768 = half a turn
};

extern const SHADOWPRJ_PARAM shadowprj_param_game;
extern const SHADOWPRJ_PARAM shadowprj_param_auth;

// The shadow work of the scene effects: the light's view x projection first.
struct tgaRenderShadowWork {
  _D3DMATRIX matrix;
  SHADOWPRJ_PARAM param;  // the set-up of the last shadow pass
};

constexpr int kShadowMapWidth = 1024;
constexpr int kShadowMapHeight = 512;

// The roll of the light's projection in degrees, as last computed.
extern float fAngZ;

void FreeShadowProjection();
void SetShadowProjection(tgaRenderShadowWork* work, uint32_t flags);
void SetShadowProjection_Directional(tgaRenderShadowWork* work, const SHADOWPRJ_PARAM* param);
void ExitShadowProjection();
uint32_t ShadowProjectionDepthBuffer();
// The frame buffer's completeness found when it was made (GL_FRAMEBUFFER_COMPLETE when usable).
uint32_t GetShadowProjectionStatus();
