// The shadow casters' model, read and checked once (see render/shadow_model.h).
#include "render/shadow_model.h"

#include <cstdio>

#include "core/memory.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"

namespace {

// The model block that holds the object: every array the shadow code reads must lie inside it.
bool BlockOf(const XMTOBJECT* object, const uint8_t** lo, const uint8_t** hi) {
  // The object's set is found by address: the block whose half-open range contains object_data
  // supplies the limits for the later checks.
  for (int s = 0; s < kXmtSetNum; ++s) {
    void** h = XmtSetArray[s].model_block_handle;
    if (!h || !*h) continue;
    const uint8_t* b = static_cast<const uint8_t*>(*h);
    const uint8_t* e = b + hmmGetSize(h);
    if (object->object_data >= b && object->object_data < e) {
      *lo = b;
      *hi = e;
      return true;
    }
  }
  return false;
}

struct Range {
  const uint8_t* lo;
  const uint8_t* hi;
  // Dividing the space left, instead of multiplying count by elem, keeps a huge count from
  // overflowing. With 100 bytes left and 44-byte records, 2 fit and 3 are refused. A pointer equal
  // to hi passes only for a count of 0.
  bool Has(const void* p, uint64_t count, uint64_t elem) const {
    const uint8_t* a = static_cast<const uint8_t*>(p);
    if (!a || a < lo || a > hi) return false;
    return count <= uint64_t(hi - a) / elem;
  }
};

const ModelHeader* Lod0(const XMTOBJECT* object) {
  if (!object || !object->cull_nodes || !object->models || xmtNumCullNodes(object->header) <= 0) return nullptr;
  // Slot 0 of the first cull node names the finest model; a negative index means there is none.
  const int32_t m = object->cull_nodes[0].index_model[0];
  return m < 0 ? nullptr : &object->models[m];
}

// The answer is always false, so a caller can report and fail in one return statement.
bool Refuse(uint32_t id, const char* what) {
  std::printf("shadow model %08x: %s; no shadow\n", id, what);
  return false;
}

// True means either stored or left out; only false makes the whole model fail.
bool OpenPrimitive(ShadowMesh* mesh, const Range& r, const XMTOBJECT* object, const MatGroupInfo& mg,
                   int32_t k, uint32_t id) {
  const PrimitiveList* pl = object->primitives + mg.index_primitives + k;
  if (!r.Has(pl, 1, sizeof(PrimitiveList))) return Refuse(id, "primitive list outside the object");
  if (pl->primitive_type != 5 && pl->primitive_type != 6) return true;
  if (pl->primitive_count == 0) return true;
  // Ten triangles take 30 indices as a list but 12 as a strip. The 64-bit sums cannot wrap for
  // large counts.
  const uint64_t n = pl->primitive_type == 5 ? 3 * uint64_t(pl->primitive_count) : uint64_t(pl->primitive_count) + 2;
  // With 100 indices, a list of 4 triangles starting at 90 would end at 102 and is refused.
  if (uint64_t(pl->start_index) + n > mesh->index_count) return Refuse(id, "primitives read past the index data");
  for (uint64_t i = 0; i < n; ++i)
    if (uint64_t(mesh->indices[pl->start_index + i]) + mg.base_index >= mesh->vertex_count)
      return Refuse(id, "an index past the vertex data");
  mesh->primitives.push_back({pl->primitive_type, mg.base_index, pl->start_index, pl->primitive_count, mg.index_material});
  return true;
}

// The order of the checks matters: each record is tested before its fields are read, and the
// vertex size is tested before it is used as a divisor.
bool OpenMesh(ShadowMesh* mesh, const Range& r, const XMTOBJECT* object, const VtxGroupInfo* g, uint32_t id) {
  if (!r.Has(g, 1, sizeof(VtxGroupInfo))) return Refuse(id, "vertex group outside the object");
  if (g->index_vtxfmt < 0 || g->index_vtxfmt >= object->header->numof_vtx_formats)
    return Refuse(id, "vertex group without a format");
  const VtxFormatList* f = object->vtx_formats + g->index_vtxfmt;
  mesh->group = g;
  mesh->format = f;
  // Twelve bytes hold the three position floats. Refusing less also keeps zero out of the division
  // below.
  if (f->vertex_format_size < 12 || f->vertex_format_size % 4) return Refuse(id, "vertices are not whole floats");
  mesh->indices = f->offset_indices.Get();
  mesh->index_count = f->index_buffer_size / 2;
  mesh->verts = reinterpret_cast<const float*>(f->offset_vertices[0].Get());
  // Only whole vertices count: 100 bytes at 32 bytes each give 3.
  mesh->vertex_count = f->vertex_buffer_size / f->vertex_format_size;
  mesh->stride = f->vertex_format_size / 4;
  // An empty buffer may have any pointer, even null. A list or strip with triangles that needs it
  // then fails the index-count test in OpenPrimitive.
  if (mesh->index_count && !r.Has(mesh->indices, mesh->index_count, 2)) return Refuse(id, "index data outside the object");
  if (mesh->vertex_count && !r.Has(mesh->verts, uint64_t(mesh->vertex_count) * mesh->stride, 4))
    return Refuse(id, "vertex data outside the object");
  // The negative test comes first, because a negative count cast to 64 bits unsigned would become
  // huge.
  if (g->numof_mat_groups[0] < 0 ||
      uint64_t(g->index_mat_groups[0]) + uint64_t(g->numof_mat_groups[0]) > uint64_t(object->header->numof_mat_groups))
    return Refuse(id, "material groups out of range");
  for (int32_t i = 0; i < g->numof_mat_groups[0]; ++i) {
    const MatGroupInfo& mg = object->mat_groups[g->index_mat_groups[0] + i];
    if (mg.index_primitives < 0 || mg.numof_primitives < 0) return Refuse(id, "primitive range out of range");
    for (int32_t k = 0; k < mg.numof_primitives; ++k)
      if (!OpenPrimitive(mesh, r, object, mg, k, id)) return false;
  }
  return true;
}

}  // namespace

bool ShadowModelOpen(ShadowModel* out, const XMTOBJECT* object, uint32_t id) {
  // Emptied first, so a refused model never leaves the meshes of an earlier one behind.
  out->meshes.clear();
  const ModelHeader* model = Lod0(object);
  if (!model) return Refuse(id, "no model of level of detail 0");
  Range r{};
  if (!BlockOf(object, &r.lo, &r.hi)) return Refuse(id, "object outside every model block");
  // The range test must stay leftmost: it decides whether the model's counts may be read at all.
  if (!r.Has(model, 1, sizeof(ModelHeader)) || model->numof_vtx_groups < 0 || model->index_vtx_groups < 0)
    return Refuse(id, "model outside the object");
  out->meshes.resize(model->numof_vtx_groups);
  for (int32_t m = 0; m < model->numof_vtx_groups; ++m)
    if (!OpenMesh(&out->meshes[m], r, object, object->vtx_groups + model->index_vtx_groups + m, id)) {
      // One bad mesh refuses the whole model, so callers never see a partly filled list.
      out->meshes.clear();
      return false;
    }
  return true;
}

int32_t ShadowMeshCount(const XMTOBJECT* object) {
  const ModelHeader* model = Lod0(object);
  return model ? model->numof_vtx_groups : 0;
}

// Nothing is checked here: the object must have passed ShadowModelOpen, and m must lie in 0 ..
// ShadowMeshCount - 1.
const float* ShadowMeshVertices(const XMTOBJECT* object, int32_t m) {
  const ModelHeader* model = Lod0(object);
  const VtxGroupInfo& g = object->vtx_groups[model->index_vtx_groups + m];
  return reinterpret_cast<const float*>(object->vtx_formats[g.index_vtxfmt].offset_vertices[0].Get());
}
