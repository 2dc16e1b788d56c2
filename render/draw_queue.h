// Model draw queues and culling: draw calls walk an object's culling tree, test each node against
// the view and the detail level, and queue the visible node models; the queues are drawn with the
// vertex-program and material state of each entry.
//
// Sections:
//   1. what the game core calls (start-up, the deferred queue's task, the visibility tests)
//   2. records (queue entries, queues, the culling walk's argument)
//   3. draw calls and batches
//   4. drawing queues and single entries
//   5. object services
//   6. tables and read access for tests
#pragma once

#include <cstdint>

#include "render/dx_math.h"

// ---------------------------------------------------------------------------------------------
// 1. What the game core calls
// ---------------------------------------------------------------------------------------------

void InitXmtset();
void InitVisibilityTest();
// Disp of the "EXEC_DRAW" task (behaviour 51): draws the depth-sorted model queue.
void DrawStoredModel_Execute(void* work);
// Fragment programs drawn once in advance at start-up.
void psPredrawPresetShader();
void psPredrawPsdShader();

// ---------------------------------------------------------------------------------------------
// 2. Records
// ---------------------------------------------------------------------------------------------

struct XMTSET;
struct XMTOBJECT;
struct CullingNode;
struct ModelHeader;

struct TDrawEntry {
  float sort_key;  // view-space z of the node's sphere centre (negative in front of the eye)
  XMTSET* set;
  XMTOBJECT* object;
  XMTOBJECT* object2;  // target of a two-object morph, else null
  CullingNode* node;
  ModelHeader* model;  // chosen by the level of detail
  _D3DMATRIX* matrices;  // in the queue's matrix area
  int32_t matrix_count;  // 1, or the bones of a vertex-blended draw
  const uint32_t* const* textures;  // replacement rows, ended by null; or null
  int32_t variant;
  float weight;   // morph weight of a two-object morph
  int32_t pass;   // 0 opaque, 1 transparent, written while drawn
  uint32_t flags;  // bit 0: front faces clockwise
  uint32_t id;
};

struct TDrawBuffer {
  int32_t count;
  int32_t capacity;
  TDrawEntry* entries;
  TDrawEntry** sort;
  int32_t matrix_count;
  int32_t matrix_capacity;
  _D3DMATRIX* matrices;  // 16-byte aligned
};

struct DrawObjArg {
  TDrawEntry entry;  // being filled; copied into the queue per visible node
  TDrawBuffer* queue;
  int32_t matrix_changed;
  const int32_t* nodes;
  int32_t node_index;
};

enum : int {
  kImmDrawCapacity = 384,
  kAftDrawCapacity = 2048,
  kAlphaBuffCapacity = 128,
  kDetailStackCapacity = 16,
};

// ---------------------------------------------------------------------------------------------
// 3. Draw calls and batches (the detail level is declared in render/dx_draw.h)
// ---------------------------------------------------------------------------------------------

void PushDetailCulling();
void PopDetailCulling();
void Begin_DrawObject();
void End_DrawObject();
void Multiple_DrawObject();
void DrawObject_Internal(uint32_t id, int immediate, const int32_t* nodes, const uint32_t* const* textures,
                         int32_t variant, int mirrored);
void DrawObjectTweening_Internal(uint32_t id, uint32_t id2, int immediate, const uint32_t* const* textures,
                                 int32_t variant);
void DrawObjectVertexBlend_Internal(uint32_t id, int immediate, const uint32_t* const* textures, int32_t variant,
                                    const _D3DMATRIX* matrices, int32_t count);
void DrawObjectAlpha_Internal(uint32_t id, float alpha, const uint32_t* const* textures, int32_t variant);
void SetTweeningWeight(float w);

// Decides visibility and level of detail of a node under the current matrix: 1 visible (viewpos
// and lod filled), 0 culled.
int CheckCulling(const CullingNode* node, _D3DVECTOR3* viewpos, int32_t* lod);

// ---------------------------------------------------------------------------------------------
// 4. Drawing
// ---------------------------------------------------------------------------------------------

void DrawStoredModel_Internal(TDrawBuffer* queue);
void PutModel(TDrawEntry* entry);
// buffers: the vertex buffers of streams 0 to 3.
void setGlStreamSourceDecl(const uint32_t* declaration, const uint32_t* buffers, uint32_t stride,
                           uint32_t base_index, uint32_t vertex_shader_type);
uint32_t calcIndexCountGL(uint32_t mode, uint32_t count);
void PutVisibilityTestModel(XMTSET* xmtset, XMTOBJECT* object, ModelHeader* model);

// ---------------------------------------------------------------------------------------------
// 5. Object services
// ---------------------------------------------------------------------------------------------

int32_t RewriteVertexShaderType(uint32_t id, uint32_t type);
int32_t RewriteCullingNodeFlags(uint32_t id, uint32_t and_mask, uint32_t or_mask);
int32_t CheckCullingNodeFlags(uint32_t id, uint32_t mask);

// ---------------------------------------------------------------------------------------------
// 6. Tables and read access
// ---------------------------------------------------------------------------------------------

extern const uint32_t primitiveType[10];
extern const uint32_t vTypeTbl[4];
extern const uint8_t convertRegNo[16];

TDrawBuffer* GetImmDrawBuffer();
TDrawBuffer* GetAftDrawBuffer();
int GetDrawObjSingleMode();

// The shadow-map start-up (owned by the projected shadow), called from InitRender.
void InitShadowProjection();
