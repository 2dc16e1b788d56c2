// Model-set files ("data/<name>_xmt.gz") for fixtures and the sample data tree.
//
// Sections:
//   1. plain descriptions of objects (every record field as the file stores it)
//   2. vertex encoding in declaration order
//   3. block and file builders, with the layout for tests that break a file on purpose
//
// Records are written field by field in file order, independently of the renderer's structs, so a
// read-back compares two separate descriptions of the format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/xpr_writer.h"

namespace testsupport {

// ---------------------------------------------------------------------------------------------
// 1. Descriptions
// ---------------------------------------------------------------------------------------------

struct XmtCullNode {
  uint32_t flags = 1;
  float center[3] = {0, 0, 0};
  float radius = 1;
  int32_t offset_lod = 0;
  uint32_t tweening_factor = 0;
  int32_t index_matrix = -1;
  int32_t index_child = -1;
  int32_t index_sibling = -1;
  int32_t index_model[4] = {-1, -1, -1, -1};
};

struct XmtModelHead {
  int32_t index_vtx_groups = 0;
  int32_t numof_vtx_groups = 0;
};

struct XmtVtxGroup {
  int32_t index_vtxfmt = 0;
  uint32_t index_mat_groups[2] = {0, 0};
  int32_t numof_mat_groups[2] = {0, 0};
};

struct XmtMatGroup {
  uint32_t base_index = 0;
  int32_t index_material = 0;
  int32_t index_primitives = 0;
  int32_t numof_primitives = 1;
  float center[3] = {0, 0, 0};
  float radius = 1;
};

struct XmtPrimitive {
  uint32_t primitive_type = 5;  // triangle list
  uint32_t start_index = 0;
  uint32_t primitive_count = 0;
  uint32_t polygon_count = 0;
};

struct XmtVertex {
  float pos[3] = {0, 0, 0};
  float rhw = 1;                    // with an xyz-rhw position
  float weights[4] = {0, 0, 0, 0};  // with blend weights
  float normal[3] = {0, 0, 1};      // stored packed
  uint32_t diffuse = 0xFFFFFFFF;    // D3DCOLOR: stored as bytes B, G, R, A
  uint32_t specular = 0;
  float tex[4][2] = {};
  float tangent[3] = {1, 0, 0};  // third element of the bump layout
};

struct XmtVertexFormat {
  uint32_t fvf = 0x152;  // xyz, normal, diffuse, one texture set
  uint32_t shader_type = 0;
  std::vector<std::vector<XmtVertex>> streams;  // 1 to 4 streams of equal length
  std::vector<uint16_t> indices;
  uint32_t vertex_format_size = 0;  // 0: the layout's size
};

struct XmtMatTex {
  uint32_t attrib = 0x00022400;
  uint32_t blendcolor = 0;
  float mipmap_bias = 0;
  float bump_depth = 0;
  int32_t index = -1;
};

struct XmtMaterial {
  int32_t index_color = 0;
  uint32_t attrib = 0;
  XmtMatTex tex[4];
};

struct XmtColor {
  float diffuse[4] = {1, 1, 1, 1};
  float ambient[4] = {1, 1, 1, 1};
  float specular[4] = {0, 0, 0, 1};
  float emissive[4] = {0, 0, 0, 1};
  float power = 0;
  float intensity = 1;
};

struct XmtObject {
  std::string name;
  std::vector<XmtCullNode> nodes;
  std::vector<std::vector<float>> matrices;  // 16 floats each, by rows
  std::vector<XmtModelHead> models;
  std::vector<XmtVtxGroup> vtx_groups;
  std::vector<XmtMatGroup> mat_groups;
  std::vector<XmtPrimitive> primitives;
  std::vector<XmtVertexFormat> formats;
  std::vector<XmtMaterial> materials;
  std::vector<XmtColor> colors;
};

struct XmtModelSet {
  std::vector<XmtObject> objects;
  std::vector<XprTextureDesc> textures;
  std::vector<std::string> texture_names;
};

// MatAttrib and TexAttrib words from their fields (bit 0 upwards).
uint32_t PackMatAttrib(uint32_t flags, uint32_t src_blend, uint32_t dst_blend, uint32_t blend_op,
                       uint32_t pixelshader, uint32_t zbias, uint32_t ftype);
uint32_t PackTexAttrib(uint32_t flags, uint32_t addr_u, uint32_t addr_v, uint32_t filter,
                       uint32_t mipmap, uint32_t blend, uint32_t alpha_blend, uint32_t coord_index);

// ---------------------------------------------------------------------------------------------
// 2. Vertices
// ---------------------------------------------------------------------------------------------

// Bytes of one vertex of a format in the file.
uint32_t XmtVertexSize(uint32_t fvf, uint32_t shader_type);
// One vertex in declaration order: position (with rhw or blend weights), packed normal, diffuse,
// specular, texture sets; the bump shader types: position, packed normal, sets 0 and 1, tangent.
std::vector<uint8_t> EncodeXmtVertex(const XmtVertex& v, uint32_t fvf, uint32_t shader_type);
// 11/11/10 packed normal.
uint32_t PackXmtNormal(float x, float y, float z);

// ---------------------------------------------------------------------------------------------
// 3. Builders
// ---------------------------------------------------------------------------------------------

// Where the builder put things, for tests that patch a block.
struct XmtModelLayout {
  uint32_t table_offset = 0;             // object table, from the block start
  std::vector<uint32_t> object_offsets;  // each object's header, from the block start
  // Per object, offsets of its arrays from the object start, in ObjectHeader order (nine values),
  // then the index data and the first stream of each format.
  std::vector<std::vector<uint32_t>> arrays;
  std::vector<std::vector<uint32_t>> index_offsets;   // [object][format]
  std::vector<std::vector<uint32_t>> vertex_offsets;  // [object][format], stream 0
};

struct XmtTextureLayout {
  uint32_t bundle_offset = 0;
  uint32_t table_offset = 0;
  XprBundle bundle;
};

std::vector<uint8_t> BuildXmtModelBlock(const XmtModelSet& set, XmtModelLayout* layout = nullptr);
std::vector<uint8_t> BuildXmtTextureBlock(const XmtModelSet& set,
                                          XmtTextureLayout* layout = nullptr);
// The 20-byte head {flag 0, objects, textures, 20, 20 + model member}, the model block and the
// texture block as sized gzip members. Blocks may be given (to write broken ones).
std::vector<uint8_t> BuildXmtFile(const XmtModelSet& set);
std::vector<uint8_t> BuildXmtFileFromBlocks(const std::vector<uint8_t>& model_block,
                                            const std::vector<uint8_t>& texture_block,
                                            uint32_t objnum, uint32_t texnum);

// A small complete set: object 0 a root with two children (a matrix each, two levels of detail),
// drawing an opaque and a transparent material group from an xyz/normal/diffuse/texture format;
// object 1 a morph with two streams and a triangle strip; `textures` textures of assorted codes.
XmtModelSet SampleXmtModelSet(int textures = 2);

// Reads everything the loader and the draw walk read from a mounted model block (nodes from the
// root, models, vertex and material groups, primitive ranges and their indices, every stream's
// vertices, materials and colours), so out-of-block reads show up under the address sanitizer.
uint64_t TouchMountedModelBlock(uint8_t* block);

}  // namespace testsupport
