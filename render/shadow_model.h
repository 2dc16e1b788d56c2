// The shadow casters' model read for the shadow code: the meshes of level of detail 0 with their
// index and vertex data, every primitive checked against that data before anything reads it.
#pragma once

#include "render/internal_only.h"

#include <cstdint>
#include <vector>

struct XMTOBJECT;
struct VtxFormatList;
struct VtxGroupInfo;

struct ShadowPrimitive {
  uint32_t type;   // 5 triangle list, 6 triangle strip (other types are left out)
  uint32_t base;   // added to every index value
  uint32_t start;  // first index position
  uint32_t count;  // triangles
  int32_t material;
};

struct ShadowMesh {
  const VtxGroupInfo* group;
  const VtxFormatList* format;
  const uint16_t* indices;
  uint32_t index_count;
  const float* verts;     // stream 0
  uint32_t vertex_count;
  uint32_t stride;        // floats per vertex
  std::vector<ShadowPrimitive> primitives;  // of the group's first material-group list
};

struct ShadowModel {
  std::vector<ShadowMesh> meshes;
};

// Reads the object's model of level of detail 0. False, with a line naming the model, when an
// array, index or vertex lies outside the object's data or a vertex is not whole floats.
bool ShadowModelOpen(ShadowModel* out, const XMTOBJECT* object, uint32_t model_id);
// Vertex data (stream 0) of mesh m of level of detail 0, for a model already opened once.
const float* ShadowMeshVertices(const XMTOBJECT* object, int32_t m);
// Meshes of level of detail 0 (0 when the object has no such model).
int32_t ShadowMeshCount(const XMTOBJECT* object);
