// Vertex-data declarations from flexible-vertex-format codes, and the conversion of the model
// files' vertex types into the ones OpenGL reads.
#include "render/vkx_decl.h"

#include <cstring>

#include "render/xmt_format.h"

// Builds vertex declarations from format codes and uses declarations to measure and convert
// vertices. vkx_convertVertex first calls vkxDeclVertexBytes, which proves that the list ends and
// gives the default stride, then walks the same tokens once per vertex. Both walks stop at the
// same tokens and take sizes from the same rules, so a new element type has to be handled in both.
uint32_t* vkx_DeclaratorFromFVF(uint32_t fvf, uint32_t* cursor, int end) {
  *cursor++ = vkxDeclStream(0);
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ:
      *cursor++ = vkxDeclReg(VKX_DECLTYPE_FLOAT3, 0);
      break;
    case D3DFVF_XYZRHW:
      *cursor++ = vkxDeclReg(VKX_DECLTYPE_FLOAT4, 0);
      break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4: {
      // One to four blend weights: the float1 .. float4 types in register 1.
      static const uint32_t kWeights[4] = {VKX_DECLTYPE_FLOAT1, VKX_DECLTYPE_FLOAT2,
                                           VKX_DECLTYPE_FLOAT3, VKX_DECLTYPE_FLOAT4};
      // The blend codes are two apart: D3DFVF_XYZB3 gives (0xA - 0x6) / 2 = 2, the three-float
      // type.
      uint32_t n = ((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZB1) / 2;
      *cursor++ = vkxDeclReg(VKX_DECLTYPE_FLOAT3, 0);
      *cursor++ = vkxDeclReg(kWeights[n], 1);
      break;
    }
    default:
      break;
  }
  // This token equals kVkxDeclPackedNormal, so the conversion reads such a normal as one packed
  // word, not as three floats.
  if (fvf & D3DFVF_NORMAL) *cursor++ = vkxDeclReg(VKX_DECLTYPE_FLOAT3, 2);
  if (fvf & D3DFVF_DIFFUSE) *cursor++ = vkxDeclReg(VKX_DECLTYPE_D3DCOLOR, 3);
  if (fvf & D3DFVF_SPECULAR) *cursor++ = vkxDeclReg(VKX_DECLTYPE_D3DCOLOR, 4);
  uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (sets > kVkxMaxTexSets) sets = kVkxMaxTexSets;
  for (uint32_t t = 0; t < sets; ++t) *cursor++ = vkxDeclReg(VKX_DECLTYPE_FLOAT2, 9 + t);
  if (end) *cursor++ = VKX_DECL_END;
  return cursor;
}

namespace {

// Bytes an element token reads from the file and writes for OpenGL.
void ElementBytes(uint32_t token, uint32_t* in, uint32_t* out) {
  // Tested before the general rule, which would count 12 bytes in the file for this token instead
  // of 4.
  if (token == kVkxDeclPackedNormal) {
    *in = 4;
    *out = 12;
    return;
  }
  // For float types the high digit is the count and the low two bits shift it to bytes: 0x32 gives
  // 3 << 2 = 12.
  uint32_t type = vkxDeclType(token);
  if (type == VKX_DECLTYPE_D3DCOLOR) {
    *in = *out = 4;
    return;
  }
  *in = *out = (type >> 4) << (type & 3);
}

bool IsStreamToken(uint32_t token) { return (token & 0xF0000000u) == VKX_DECL_STREAM; }

}  // namespace

int vkxDeclVertexBytes(const uint32_t* decl, uint32_t* file_bytes, uint32_t* gl_bytes) {
  uint32_t in = 0, out = 0;
  for (int i = 0; i < kVtxShaderDeclWords; ++i) {
    uint32_t t = decl[i];
    if (t == VKX_DECL_END || t == vkxDeclStream(1)) {
      *file_bytes = in;
      *gl_bytes = out;
      return 1;
    }
    if (IsStreamToken(t)) continue;
    uint32_t a, b;
    ElementBytes(t, &a, &b);
    in += a;
    // A float3 position, packed normal, colour and one texture set add up to 28 bytes in the file
    // and 36 for OpenGL.
    out += b;
  }
  *file_bytes = *gl_bytes = 0;
  return 0;
}

uint32_t vkx_convertVertex(void* dst, const void* src, uint32_t count, const uint32_t* decl,
                           uint32_t src_stride) {
  uint32_t file_bytes = 0, gl_bytes = 0;
  // An endless declaration stops here, before anything is written to dst.
  if (!vkxDeclVertexBytes(decl, &file_bytes, &gl_bytes)) return 0;
  if (src_stride == 0) src_stride = file_bytes;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* vertex = static_cast<const uint8_t*>(src);
  for (uint32_t v = 0; v < count; ++v, vertex += src_stride) {
    // s walks the elements while vertex moves by whole strides, so bytes the declaration does not
    // name are passed over.
    const uint8_t* s = vertex;
    for (int i = 0; i < kVtxShaderDeclWords; ++i) {
      uint32_t t = decl[i];
      if (t == VKX_DECL_END || t == vkxDeclStream(1)) break;
      if (IsStreamToken(t)) continue;
      if (t == kVkxDeclPackedNormal) {
        uint32_t packed;
        std::memcpy(&packed, s, 4);
        float n[3];
        xmtUnpackNormal(packed, n);
        std::memcpy(d, n, 12);
        s += 4;
        // The output grows faster than the input here, so converting in place would overwrite
        // vertices not yet read.
        d += 12;
      } else if (vkxDeclType(t) == VKX_DECLTYPE_D3DCOLOR) {
        // Stored blue, green, red, alpha; OpenGL reads red, green, blue, alpha.
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = s[3];
        s += 4;
        d += 4;
      } else {
        uint32_t in, out;
        ElementBytes(t, &in, &out);
        // Only unpacked floats get here, for which in and out are equal, so the copy fills the
        // whole element.
        std::memcpy(d, s, in);
        s += in;
        d += out;
      }
    }
  }
  return static_cast<uint32_t>(d - static_cast<uint8_t*>(dst));
}
