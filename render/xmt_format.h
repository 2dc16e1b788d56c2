// Model-set files ("data/<name>_xmt.gz"): records of the head, the model block and the texture
// block, and the checks that mount a loaded block.
//
// Sections:
//   1. file head and block heads
//   2. object records (culling nodes, models, vertex and material groups, primitives, vertex
//   formats,
//      materials and colours)
//   3. vertex layout helpers (file vertex size, packed normals)
//   4. mounting: checks every offset, count and index of a block against the block, then turns the
//      offsets into self-relative ones
//
// A file is the 20-byte head stored plain, then the model block and the texture block, each one
// sized gzip member at the file offset the head gives. Offsets in the model block count from the
// block start (object table) or from the object start (object records); in the texture block from
// the block start, except the texture-header table, which counts from the first byte after the
// bundle's 12-byte XPR_HEADER. Mounting makes every such field a RelOff, so the records are read
// in place and survive a move of the block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/reloc.h"
#include "render/dx_math.h"
#include "render/xstBrg.h"

// ---------------------------------------------------------------------------------------------
// 1. Heads
// ---------------------------------------------------------------------------------------------

struct TAG_XMTHEAD {
  uint32_t flag;
  uint32_t objnum;   // not used: the model block's count holds
  uint32_t texnum;   // not used: the texture block's count holds
  uint32_t mdldata;  // file offset of the packed model block
  uint32_t texdata;  // file offset of the packed texture block (it runs to the end of the file)
};

struct ObjectHeader;
struct D3DTexture;

struct TAG_XMDLHEAD {
  uint32_t flag;
  uint32_t mdlnum;
  RelOff<RelOff<ObjectHeader>> mdldata_table;  // mdlnum object offsets
  uint32_t mdlname_table;                      // not used by the game; left as stored
};

struct TAG_XTEXHEAD {
  uint32_t flag;
  uint32_t texnum;
  RelOff<XPR_HEADER> texdata_offset;         // the "XPR0" bundle
  RelOff<RelOff<D3DTexture>> texofst_table;  // texnum texture headers
  uint32_t texname_table;                    // not used by the game; left as stored
};

static_assert(sizeof(TAG_XMTHEAD) == 20, "TAG_XMTHEAD is 20 bytes");
static_assert(sizeof(TAG_XMDLHEAD) == 16, "TAG_XMDLHEAD is 16 bytes");
static_assert(sizeof(TAG_XTEXHEAD) == 20, "TAG_XTEXHEAD is 20 bytes");

// ---------------------------------------------------------------------------------------------
// 2. Object records
// ---------------------------------------------------------------------------------------------

enum M_CullNodeFlags : uint32_t {
  M_CA_OPAQUE = 1,
  M_CA_TRANSPARENT = 2,
  M_CA_INSTANCE_ORG = 4,
  M_CA_INSTANCE_REF = 8,
  M_CA_LOD = 16,
  M_CA_TWEENING = 32,
  M_CA_CULL_FAR = 64,
  M_CA_KAGE = 128,
  M_CA_SHADOW = 256,
  M_CA_MATERIAL_SORT = 512,
  M_CA_ALWAYS = 1024,
  M_CA_BILLBOARD = 2048,
};

struct CullingNode {
  uint32_t flags;  // M_CullNodeFlags
  _D3DVECTOR3 center;
  float radius;
  int32_t offset_lod;
  uint32_t tweening_factor;
  int32_t index_matrix;    // -1 none
  int32_t index_child;     // -1 none
  int32_t index_sibling;   // -1 none
  int32_t index_model[4];  // per level of detail; -1 draws nothing
};

struct ModelHeader {
  int32_t index_vtx_groups;
  int32_t numof_vtx_groups;
};

struct VtxGroupInfo {
  int32_t index_vtxfmt;
  uint32_t index_mat_groups[2];  // pass 0 opaque, pass 1 transparent
  int32_t numof_mat_groups[2];
};

struct MatGroupInfo {
  uint32_t base_index;  // first vertex in the vertex buffer
  int32_t index_material;
  int32_t index_primitives;
  int32_t numof_primitives;  // not read by the draw path
  _D3DVECTOR3 center;        // not read by the draw path
  float radius;              // not read by the draw path
};

struct PrimitiveList {
  uint32_t primitive_type;  // _D3DPRIMITIVETYPE 1 to 10
  uint32_t start_index;
  uint32_t primitive_count;
  uint32_t polygon_count;  // not read
};

enum VertexShaderType : uint32_t {
  VSTYPE_FIXED_FUNCTION = 0,
  VSTYPE_BUMPDOTMAP = 1,
  VSTYPE_TWEENING = 2,
  VSTYPE_BUMPCUBEMAP = 3,
};

struct VtxFormatList {
  int32_t numof_stream;  // 1 to 4; two or more are morph key shapes
  RelOff<uint16_t> offset_indices;
  RelOff<uint8_t> offset_vertices[4];
  uint32_t index_buffer_size;   // bytes
  uint32_t vertex_buffer_size;  // bytes of one stream
  uint32_t vertex_format;       // flexible-vertex-format code
  uint32_t vertex_format_size;  // bytes per vertex in the file
  uint32_t vertex_shader_type;  // VertexShaderType
};

enum : uint32_t {
  M_MA_SPECULAR = 1,
  M_MA_DOUBLESIDE = 2,
  M_MA_DOUBLESIDE_LIGHTING = 4,
  M_MA_ZBIAS = 8,
  M_MA_NOFOG = 16,
};

enum : uint32_t {
  M_TA_SPECULARMAP = 1,
  M_TA_ENVMAP_LIGHTING = 2,
  M_TA_ENVMAP_SPHERE = 4,
  M_TA_ENVMAP_CUBE = 8,
  M_TA_VOLUMETEX = 16,
  M_TA_COMBINE_BUMPSPHEREMAP = 32,
  M_TA_PROJECTION = 64,
  M_TA_FRESNEL = 128,
};

// Bit fields from bit 0 upwards; `word` is the whole 32 bits (state caching compares words).
union MatAttrib {
  uint32_t word;
  struct {
    uint32_t flags : 8;
    uint32_t src_blend_factor : 4;
    uint32_t dst_blend_factor : 4;
    uint32_t blend_operation : 3;
    uint32_t pixelshader : 4;
    uint32_t zbias : 4;
    uint32_t ftype : 2;
    uint32_t : 3;
  };
};

union TexAttrib {
  uint32_t word;
  struct {
    uint32_t flags : 10;
    uint32_t addr_u : 3;
    uint32_t addr_v : 3;
    uint32_t filter : 3;
    uint32_t mipmap : 2;
    uint32_t blend : 5;
    uint32_t alpha_blend : 2;
    uint32_t coord_index : 4;
  };
};

struct MatTexInfo {
  TexAttrib attrib;
  uint32_t blendcolor;
  float mipmap_bias;
  float bump_depth;
  int32_t index;  // texture in the set's texture block; -1 none
};

struct MaterialList {
  int32_t index_color;  // its MaterialColor
  MatAttrib attrib;
  MatTexInfo texture[4];
};

// Red, green, blue, alpha each.
struct MaterialColor {
  float diffuse[4];
  float ambient[4];
  float specular[4];
  float emissive[4];
  float power;
  float intensity;
};

// All offsets count from the object's first byte.
struct ObjectHeader {
  RelOff<CullingNode> offset_cull_nodes;  // node 0 is the root; count by the gap to the matrices
  RelOff<_D3DMATRIX> offset_matrices;     // count by the gap to the model headers
  RelOff<ModelHeader> offset_models;
  RelOff<VtxGroupInfo> offset_vtx_groups;
  RelOff<MatGroupInfo> offset_mat_groups;
  RelOff<PrimitiveList> offset_primitives;
  RelOff<VtxFormatList> offset_vtx_formats;
  RelOff<MaterialList> offset_materials;
  RelOff<MaterialColor> offset_mat_colors;
  int32_t numof_vtx_formats;
  int32_t numof_mat_groups;
  int32_t numof_materials;
  int32_t numof_mat_colors;
};

static_assert(sizeof(CullingNode) == 56, "CullingNode is 56 bytes");
static_assert(sizeof(ModelHeader) == 8, "ModelHeader is 8 bytes");
static_assert(sizeof(VtxGroupInfo) == 20, "VtxGroupInfo is 20 bytes");
static_assert(sizeof(MatGroupInfo) == 32, "MatGroupInfo is 32 bytes");
static_assert(sizeof(PrimitiveList) == 16, "PrimitiveList is 16 bytes");
static_assert(sizeof(VtxFormatList) == 44, "VtxFormatList is 44 bytes");
static_assert(sizeof(MatAttrib) == 4 && sizeof(TexAttrib) == 4, "attribute words are 32 bits");
static_assert(sizeof(MatTexInfo) == 20, "MatTexInfo is 20 bytes");
static_assert(sizeof(MaterialList) == 88, "MaterialList is 88 bytes");
static_assert(sizeof(MaterialColor) == 72, "MaterialColor is 72 bytes");
static_assert(sizeof(ObjectHeader) == 52, "ObjectHeader is 52 bytes");

// Counts that the object header gives only as gaps between its arrays (valid once mounted).
int32_t xmtNumCullNodes(const ObjectHeader* h);
int32_t xmtNumMatrices(const ObjectHeader* h);

// Model ids and texture ids: set in the upper 16 bits, object or texture in the lower 16.
inline uint32_t xmtMakeId(uint32_t set, uint32_t index) { return (set << 16) | (index & 0xFFFF); }

// ---------------------------------------------------------------------------------------------
// 3. Vertex layout
// ---------------------------------------------------------------------------------------------

// Flexible-vertex-format bits that the declaration reads.
enum : uint32_t {
  D3DFVF_POSITION_MASK = 0x00E,
  D3DFVF_XYZ = 0x002,
  D3DFVF_XYZRHW = 0x004,
  D3DFVF_XYZB1 = 0x006,
  D3DFVF_XYZB2 = 0x008,
  D3DFVF_XYZB3 = 0x00A,
  D3DFVF_XYZB4 = 0x00C,
  D3DFVF_NORMAL = 0x010,
  D3DFVF_DIFFUSE = 0x040,
  D3DFVF_SPECULAR = 0x080,
  D3DFVF_TEXCOUNT_MASK = 0xF00,
  D3DFVF_TEXCOUNT_SHIFT = 8,
};

// Bytes one vertex of a stream takes in the file, element by element in declaration order: position
// (12 bytes, 16 with rhw, 12 + 4 per blend weight), normal as one packed word, diffuse and specular
// colours as 4 bytes B, G, R, A, two floats per texture-coordinate set. The bump shader types use
// their fixed layout: position, packed normal, two two-float sets and one three-float set (44
// bytes).
uint32_t xmtFileVertexSize(uint32_t vertex_format, uint32_t vertex_shader_type);

// Packed normal: x in bits 0-10 and y in bits 11-21 as signed 11-bit values over 1023, z in bits
// 22-31 as a signed 10-bit value over 511.
uint32_t xmtPackNormal(float x, float y, float z);
void xmtUnpackNormal(uint32_t packed, float out[3]);

// Indices that `count` primitives of a _D3DPRIMITIVETYPE (1 to 10) read; 0 for other types.
uint64_t xmtIndexCount(uint32_t primitive_type, uint64_t count);

// ---------------------------------------------------------------------------------------------
// 4. Mounting
// ---------------------------------------------------------------------------------------------

// Checks a 20-byte head against the file's size (0 when not known): both blocks after the head, the
// texture block after the model block and inside the file. 1 when sound; else 0 and a line naming
// `file` on standard output.
int xmtCheckHead(const TAG_XMTHEAD* head, uint64_t file_size, const char* file);

// Mounts an unpacked model block in place: every object offset, array, count and index (culling
// tree, matrices, models, vertex and material groups, primitive ranges against the index data,
// index values against the vertex count, vertex sizes against the layout, materials against
// colours) is checked against the block, and the offsets become self-relative. 1 when sound; else
// 0, a line naming `file` on standard output, and the block must be dropped.
int xmtMountModelBlock(uint8_t* block, size_t size, const char* file);

// Mounts an unpacked texture block in place: the bundle, the header table and every texture header
// and its pixels are checked; the pixel data must be the block's tail. 1 when sound; else 0 and a
// line naming `file`.
int xmtMountTextureBlock(uint8_t* block, size_t size, const char* file);

// Check-only forms of the two mounts, for readers that keep a block as stored: the same checks run
// on a copy, so `block` keeps its file offsets. The model form also checks the texture indices
// against `texnum`. 1 when sound; else 0 and a line naming `file`.
int xmtCheckModelBlock(const uint8_t* block, size_t size, uint32_t texnum, const char* file);
int xmtCheckTextureBlock(const uint8_t* block, size_t size, const char* file);

// Checks that every material's texture index of a mounted model block is -1 or below `texnum`.
int xmtCheckTextureIndices(const uint8_t* model_block, uint32_t texnum, const char* file);

// Mounted blocks: the object `i` (null when out of range) and texture header `i`.
ObjectHeader* xmtGetObject(uint8_t* model_block, uint32_t i);
D3DTexture* xmtGetTextureHeader(uint8_t* texture_block, uint32_t i);
// The bundle of a mounted texture block (null without textures).
XPR_HEADER* xmtGetBundle(uint8_t* texture_block);
