// Vertex-data declarations: the token lists that travel with a vertex program and say how one
// vertex of each stream is laid out, and the conversion of the file's vertices into OpenGL's types.
//
//  tokens          stream selectors, element tokens, the end token
//  VtxShaderInfo   the per (vertex format, material) program record that carries a declaration
//  declarations    vkx_DeclaratorFromFVF
//  conversion      vkxDeclVertexBytes, vkx_convertVertex
//
// A declaration is a list of 32-bit tokens: 0x20000000 + n selects vertex stream n; 0x40000000 +
// (type << 16) + register declares the next element of that stream for input register `register`;
// 0xFFFFFFFF ends the list. Element types: 0x12 one float, 0x22 two floats, 0x32 three floats, 0x42
// four floats, 0x40 a 32-bit colour.
#pragma once

#include <cstdint>

// ---- tokens ---------------------------------------------------------------------------------

enum : uint32_t {
  VKX_DECL_STREAM = 0x20000000,  // + stream number
  VKX_DECL_REG = 0x40000000,     // + (type << 16) + register
  VKX_DECL_END = 0xFFFFFFFF,
};

enum : uint32_t {
  VKX_DECLTYPE_FLOAT1 = 0x12,
  VKX_DECLTYPE_FLOAT2 = 0x22,
  VKX_DECLTYPE_FLOAT3 = 0x32,
  VKX_DECLTYPE_FLOAT4 = 0x42,
  VKX_DECLTYPE_D3DCOLOR = 0x40,
};

constexpr uint32_t vkxDeclStream(uint32_t stream) { return VKX_DECL_STREAM + stream; }
constexpr uint32_t vkxDeclReg(uint32_t type, uint32_t reg) {
  return VKX_DECL_REG + (type << 16) + reg;
}
constexpr uint32_t vkxDeclType(uint32_t token) { return (token >> 16) & 0xFF; }
constexpr uint32_t vkxDeclRegister(uint32_t token) { return token & 0xFFFF; }

// The normal register as the model files declare it: stored as one packed 32-bit word, handed to
// OpenGL as three floats.
constexpr uint32_t kVkxDeclPackedNormal = 0x40320002;

// ---- program record -------------------------------------------------------------------------

constexpr int kVtxShaderDeclWords = 20;

// One per (vertex format, material) pair of a model object, vertex format by vertex format, one
// entry per material. The vertex-program module fills it; the model-set loader converts vertices
// by the declaration of material 0's record.
struct VtxShaderInfo {
  uint32_t program;    // the vertex program bound for the pair
  uint32_t kind;       // VtxShaderID the program was made for; 0 none
  uint32_t combine;    // combination key; 0xFFFFFFFF for preset programs
  uint32_t reserved;   // not used
  uint32_t is_static;  // 1: never rebuilt when the dynamic scene effect changes
  uint32_t decl[kVtxShaderDeclWords];  // ended by VKX_DECL_END
};
static_assert(sizeof(VtxShaderInfo) == 100, "VtxShaderInfo is 25 words");

// ---- declarations ---------------------------------------------------------------------------

// Texture-coordinate sets a declaration carries at most (registers 9 to 12). A format code may
// claim up to 15; more than four would not fit the record next to a morph's second stream.
constexpr uint32_t kVkxMaxTexSets = 4;

// Appends the declaration of a flexible-vertex-format code at `cursor`: stream 0; the position
// (xyz: register 0 three floats; xyz and rhw: four floats; xyz with 1 to 4 blend weights: register
// 0 three floats and register 1 one to four floats); the normal (register 2 three floats), diffuse
// (register 3 colour), specular (register 4 colour); texture sets in registers 9 upwards, two floats
// each. Appends the end token when `end` is non-zero. Returns the cursor past the last token
// written; writes at most 11 tokens.
uint32_t* vkx_DeclaratorFromFVF(uint32_t fvf, uint32_t* cursor, int end);

// ---- conversion -----------------------------------------------------------------------------

// Bytes one vertex of stream 0 occupies in the file (*file_bytes) and after conversion
// (*gl_bytes), by walking the declaration to the first stream-1 or end token (at most
// kVtxShaderDeclWords tokens). Returns 0 when the declaration has no end within that many tokens.
int vkxDeclVertexBytes(const uint32_t* decl, uint32_t* file_bytes, uint32_t* gl_bytes);

// Converts `count` interleaved vertices of stream 0 from the file's types to OpenGL's: colours from
// bytes B, G, R, A to R, G, B, A, the packed normal to three floats, everything else copied.
// Vertex i is read from src + i * src_stride (src_stride 0: the bytes the declaration reads), so
// padding at the end of a file vertex is skipped. Returns the bytes written; dst must hold
// count * gl_bytes of vkxDeclVertexBytes.
uint32_t vkx_convertVertex(void* dst, const void* src, uint32_t count, const uint32_t* decl,
                           uint32_t src_stride = 0);

// Owned by the vertex-program module: fills a pair's record when a model set's buffers are built,
// and releases it when the set is freed.
struct VtxFormatList;
struct MaterialList;
void vsCreateVertexShader(const VtxFormatList* format, const MaterialList* material,
                          VtxShaderInfo* info);
void vsDeleteVertexShader(VtxShaderInfo* info);
