// Texture bridge, model-set half: a model set's texture (plain or cube) into the bound OpenGL
// texture, from the set's mounted texture block.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

#include "render/xmtset.h"
#include "render/xstBrg.h"

namespace {

// The header of texture i of a set and the bytes of pixel data from its Data word, or null when the
// set cannot make it.
D3DTexture* SetTexture(XMTSET* set, int i, const uint8_t** pixels, uint64_t* avail) {
  if (!set || !set->head || i < 0) return nullptr;
  if (!set->texture_block_handle || !*set->texture_block_handle) return nullptr;
  const TAG_XTEXHEAD* tex = static_cast<const TAG_XTEXHEAD*>(*set->texture_block_handle);
  if (uint32_t(i) >= tex->texnum) return nullptr;
  if (!set->texture_array || !set->pixel_data) return nullptr;
  D3DTexture* t = set->texture_array[i];
  if (!t) return nullptr;
  if (t->Data > set->pixel_data_size) return nullptr;
  *pixels = set->pixel_data + t->Data;
  *avail = set->pixel_data_size - t->Data;
  return t;
}

// A texture's size, mip levels and pixel format, from its header's format word.
struct TextureShape {
  uint32_t w, h;
  int levels;
  uint32_t code;
};

TextureShape ShapeOf(const D3DTexture* t) {
  const uint32_t f = t->Format;
  return {1u << D3DFormat_log2Width(f), 1u << D3DFormat_log2Height(f), int(D3DFormat_levels(f)),
          D3DFormat_code(f)};
}

}  // namespace

int xmtBrg_makeTexture(XMTSET* xmtset, int i) {
  const uint8_t* p = nullptr;
  uint64_t avail = 0;
  D3DTexture* t = SetTexture(xmtset, i, &p, &avail);
  if (!t) return 0;
  const auto [w, h, levels, code] = ShapeOf(t);
  if (xprImageDataSize(code, w, h, levels) > avail) {
    std::printf("xmtBrg_makeTexture: texture %d: pixel data out of range\n", i);
    return 0;
  }
  xstBrg_makeTextureSub(GL_TEXTURE_2D, &p, w, h, code, levels);
  // A header without levels uploads nothing; a maximum level of -1 would only leave a GL error for
  // the next upload to trip over.
  if (levels > 0) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
  t->Format = (t->Format & ~kD3DFormatMadeMask) | 1;
  return 1;
}

int xmtBrg_makeCubeTexture(XMTSET* xmtset, int i) {
  const uint8_t* p = nullptr;
  uint64_t avail = 0;
  D3DTexture* t = SetTexture(xmtset, i, &p, &avail);
  if (!t) return 0;
  const auto [w, h, levels, code] = ShapeOf(t);
  if (xprCubeDataSize(code, w, h, levels) > avail) {
    std::printf("xmtBrg_makeCubeTexture: texture %d: pixel data out of range\n", i);
    return 0;
  }
  const uint8_t* first = p;
  for (int face = 0; face < 6; ++face) {
    xstBrg_makeTextureSub(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, &p, w, h, code, levels);
    // Each face starts on a 128-byte boundary from the texture's first byte.
    if (face < 5) p = first + ((uint64_t(p - first) + 127) & ~uint64_t(127));
  }
  if (levels > 0) glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, levels - 1);
  t->Format = (t->Format & ~kD3DFormatMadeMask) | 1;
  return 1;
}
