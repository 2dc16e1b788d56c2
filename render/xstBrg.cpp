// Texture bridge: resource headers, formats, unswizzling and the uploads shared by model and sprite
// sets.
//
// Sections:
//   1. resource headers and format table
//   2. data sizes
//   3. unswizzling
//   4. upload of one image (all levels) and of sprite-set textures
//   5. bundle checks
#include "render/xstBrg.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "sprite/sprset.h"

// ---------------------------------------------------------------------------------------------
// 1. Resource headers and format table
// ---------------------------------------------------------------------------------------------

uint32_t D3DResource::GetType() const {
  return (Common & kD3DCommonTypeMask) >> kD3DCommonTypeShift;
}

// The size follows from the type number alone, and type numbers outside the listed cases give 0,
// so a caller can't step past such a resource by this value.
uint32_t D3DResource::GetSize() const {
  switch (GetType()) {
    case 3:
    case 4:
    case 5:
      return 20;
    case 6:
      return 12;
    case 7:
      return 1;
    default:
      return 0;
  }
}

// Each level halves the sides by lowering the exponent, and a side stops at 1: with a log2 width
// of 3, level 2 is 2 wide and levels 3 and up are 1 wide. Only Width and Height are written, and
// the level is not compared with the header's level count.
int D3DTexture::GetLevelDesc(uint32_t level, _D3DSURFACE_DESC* desc) const {
  if (!desc) return 0;
  uint32_t lw = D3DFormat_log2Width(Format);
  uint32_t lh = D3DFormat_log2Height(Format);
  desc->Width = lw > level ? 1u << (lw - level) : 1u;
  desc->Height = lh > level ? 1u << (lh - level) : 1u;
  return 0;
}

uint32_t D3DResource_getCommonType(const D3DResource* r) {
  return r ? (r->Common & kD3DCommonTypeMask) : 0;
}

// The cases compare the masked type bits in place, not the shifted number that GetType returns.
// Null arrives from D3DResource_getCommonType as 0 and so takes the first case.
uint32_t D3DResource_getSourceType(const D3DResource* r) {
  switch (D3DResource_getCommonType(r)) {
    case 0x00000:
      return D3DRTYPE_VERTEXBUFFER;
    case 0x10000:
      return D3DRTYPE_INDEXBUFFER;
    case 0x20000:
      return D3DRTYPE_PUSHBUFFER;
    case 0x30000:
      return D3DRTYPE_PALETTE;
    case 0x40000: {
      // Only texture headers carry a format word after the three common words.
      const D3DTexture* t = static_cast<const D3DTexture*>(r);
      return (t->Format & kD3DFormatCubeMap) ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
    }
    case 0x50000:
      return D3DRTYPE_SURFACE;
    case 0x60000:
      return D3DRTYPE_FIXUP;
    default:
      return D3DRTYPE_NONE;
  }
}

uint32_t D3DTexture_getFormat(const D3DTexture* t) { return t ? D3DFormat_code(t->Format) : 0; }

// The zero code ends the search in GetTextureInfo, so it must stay last, and a format whose code
// is 0 is never found.
const TextureFormatEntry TextureFormats[] = {
    {D3DFMT_A8R8G8B8, TEXFMT_SWIZZLED},
    {D3DFMT_X8R8G8B8, TEXFMT_SWIZZLED},
    {D3DFMT_R5G6B5, TEXFMT_SWIZZLED},
    {D3DFMT_A1R5G5B5, TEXFMT_SWIZZLED},
    {D3DFMT_A4R4G4B4, TEXFMT_SWIZZLED},
    {D3DFMT_LIN_A8R8G8B8, TEXFMT_LINEAR},
    {D3DFMT_LIN_X8R8G8B8, TEXFMT_LINEAR},
    {D3DFMT_LIN_R5G6B5, TEXFMT_LINEAR},
    {D3DFMT_LIN_A1R5G5B5, TEXFMT_LINEAR},
    {D3DFMT_LIN_A4R4G4B4, TEXFMT_LINEAR},
    {D3DFMT_LIN_A8B8G8R8, TEXFMT_LINEAR},
    {D3DFMT_DXT1, TEXFMT_COMPRESSED},
    {D3DFMT_DXT3, TEXFMT_COMPRESSED},
    {D3DFMT_DXT5, TEXFMT_COMPRESSED},
    {0, TEXFMT_SWIZZLED},
};

// An unlisted code, like a null argument, leaves *info untouched, so callers that may meet one
// must fill it beforehand.
void GetTextureInfo(const D3DTexture* texture, TEXINFO* info) {
  if (!texture || !info) return;
  uint32_t f = texture->Format;
  uint32_t code = D3DFormat_code(f);
  const TextureFormatEntry* e = TextureFormats;
  while (e->code != 0 && e->code != code) ++e;
  if (e->code == 0) return;
  info->format = code;
  info->dimension = D3DFormat_dimension(f);
  info->levels = D3DFormat_levels(f);
  info->cube = f & kD3DFormatCubeMap;
  if (e->kind == TEXFMT_LINEAR) {
    // Linear textures keep their sides less one in two 12-bit fields, so they need not be powers
    // of two: a Size of 0xEF13F gives 0x13F + 1 = 320 wide and 0xEF + 1 = 240 high.
    info->width = (texture->Size & 0xFFF) + 1;
    info->height = ((texture->Size >> 12) & 0xFFF) + 1;
    info->depth = 0;
  } else {
    info->width = 1u << D3DFormat_log2Width(f);
    info->height = 1u << D3DFormat_log2Height(f);
    info->depth = 1u << D3DFormat_log2Depth(f);
  }
}

namespace {

// How an uploaded code goes to OpenGL.
struct UploadFormat {
  // FindUploadFormat searches by this value, which is the code taken out of the Format word, not
  // the whole word.
  uint32_t code;
  // Besides giving the size, a zero here sends xstBrg_makeTextureSub down the compressed path, so
  // exactly one of elem and block must be non-zero.
  uint32_t elem;   // bytes per texel of a swizzled code; 0 for compressed
  uint32_t block;  // bytes per 4x4 block of a compressed code
  GLenum internal;
  // This and type describe the source texels to glTexImage2D; compressed uploads take neither, so
  // both are 0 there.
  GLenum format;
  GLenum type;
};

// GL_BGRA with a _REV type puts blue in the lowest bits and alpha in the highest, which matches
// the A-R-G-B order of these texels without converting them. Linear codes have no entry, so the
// size functions give 0 for them and uploads refuse them.
const UploadFormat kUploadFormats[] = {
    {D3DFMT_A1R5G5B5, 2, 0, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV},
    {D3DFMT_A4R4G4B4, 2, 0, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},
    {D3DFMT_R5G6B5, 2, 0, GL_RGB5_A1, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {D3DFMT_A8R8G8B8, 4, 0, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV},
    {D3DFMT_X8R8G8B8, 4, 0, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV},
    {D3DFMT_DXT1, 0, 8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0},
    {D3DFMT_DXT3, 0, 16, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0},
    {D3DFMT_DXT5, 0, 16, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0},
};

const UploadFormat* FindUploadFormat(uint32_t code) {
  for (const UploadFormat& f : kUploadFormats)
    if (f.code == code) return &f;
  return nullptr;
}

// The next mip side, rounded down but never 0: 5 goes to 2, then 1, and stays 1 while the other
// side is still shrinking.
uint32_t Half(uint32_t v) { return v > 1 ? v / 2 : 1; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Data sizes
// ---------------------------------------------------------------------------------------------

uint64_t xprImageDataSize(uint32_t code, uint32_t width, uint32_t height, int levels) {
  // The arithmetic must match the steps xstBrg_makeTextureSub takes through the data. A 4x4
  // texture of 4-byte texels with 3 levels needs 64 + 16 + 4 = 84 bytes; an 8x8 DXT1 one with 4
  // levels needs 32 + 8 + 8 + 8 = 56, as a level smaller than a block still fills one.
  const UploadFormat* f = FindUploadFormat(code);
  if (!f || levels <= 0) return 0;
  uint64_t total = 0;
  uint64_t w = width, h = height;
  for (int l = 0; l < levels; ++l) {
    if (f->elem)
      total += w * h * f->elem;
    else
      total += ((w + 3) / 4) * ((h + 3) / 4) * f->block;
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return total;
}

uint64_t xprCubeDataSize(uint32_t code, uint32_t width, uint32_t height, int levels) {
  uint64_t face = xprImageDataSize(code, width, height, levels);
  if (face == 0) return 0;
  // Faces start on 128-byte steps, but the last one carries no padding. A face of 84 bytes gives a
  // stride of 128 and a total of 128 * 5 + 84 = 724.
  uint64_t stride = (face + 127) & ~uint64_t(127);
  return stride * 5 + face;
}

uint64_t xprTextureDataSize(const D3DTexture* t) {
  if (!t) return 0;
  uint32_t f = t->Format;
  // The sides come from the exponents in Format, so the result fits swizzled and compressed
  // headers. A header with no levels gives 0.
  uint32_t w = 1u << D3DFormat_log2Width(f), h = 1u << D3DFormat_log2Height(f);
  int levels = static_cast<int>(D3DFormat_levels(f));
  if (f & kD3DFormatCubeMap) return xprCubeDataSize(D3DFormat_code(f), w, h, levels);
  return xprImageDataSize(D3DFormat_code(f), w, h, levels);
}

// ---------------------------------------------------------------------------------------------
// 3. Unswizzling
//
// The source is read strictly in order. Elements are moved with memcpy so that pixel data at any
// offset of a bundle can be read; every read and write is bounded by `total`, so a level whose
// sizes are not powers of two comes out scrambled but never reaches outside its buffers.
// ---------------------------------------------------------------------------------------------

namespace {

// E is the element size in bytes; positions, counts and total are all in elements.
template <size_t E>
void CopyRun(uint8_t* dst, const uint8_t* src, uint32_t srcpos, uint32_t dstpos, uint32_t n,
             uint32_t total) {
  if (srcpos >= total || dstpos >= total) return;
  // The run is cut by whichever position is nearer the end: with total 16, srcpos 14 and dstpos 4,
  // a run of 4 shrinks to 2.
  uint32_t room = total - (srcpos > dstpos ? srcpos : dstpos);
  if (n > room) n = room;
  std::memcpy(dst + size_t(dstpos) * E, src + size_t(srcpos) * E, size_t(n) * E);
}

// Bits of a coordinate below 32 spread to the even bit positions: the x part of a Morton index (the
// y part is the same shifted left by one).
struct MortonSpread {
  // Five bits spread to at most 341, so entries fit 16 bits. For example 5 (binary 101) becomes 17
  // (binary 10001).
  uint16_t v[32];
  constexpr MortonSpread() : v() {
    for (uint32_t i = 0; i < 32; ++i) {
      uint32_t s = 0;
      for (uint32_t b = 0; b < 5; ++b) s |= ((i >> b) & 1u) << (2 * b);
      v[i] = uint16_t(s);
    }
  }
};
constexpr MortonSpread kSpread;

// A square block of side 4 to 32 (a power of two) that lies wholly inside both buffers: the order
// the recursion gives is the Morton index, looked up row by row instead of recursed into.
template <size_t E>
void UnswizzleSquare(uint8_t* dst, const uint8_t* src, uint32_t srcpos, uint32_t dstpos,
                     uint32_t side, uint32_t pitch) {
  // There are no bounds checks from here on, since UnswizzleBlockE tests the whole block first.
  // For x = 3, y = 1 the index is 5 | (0 << 1 | 2) = 7, and side 32 ends at 341 + 682 = 1023, the
  // block's last element.
  const uint8_t* s = src + size_t(srcpos) * E;
  for (uint32_t y = 0; y < side; ++y) {
    uint8_t* row = dst + (size_t(dstpos) + size_t(y) * pitch) * E;
    uint32_t my = uint32_t(kSpread.v[y]) << 1;
    for (uint32_t x = 0; x < side; ++x)
      std::memcpy(row + x * E, s + size_t(my | kSpread.v[x]) * E, E);
  }
}

// Fills a w by h block at dstpos from the next source elements and moves *srcpos past what it
// used. The recursion shares that one cursor, so the order of the calls is what decodes the
// swizzle.
template <size_t E>
void UnswizzleBlockE(uint8_t* dst, const uint8_t* src, uint32_t* srcpos, uint32_t dstpos,
                     uint32_t w, uint32_t h, uint32_t pitch, uint32_t total) {
  // A block that starts outside the target leaves *srcpos alone. Wide textures rely on this,
  // because their blocks reach below the last row without using up source.
  if (*srcpos >= total || dstpos >= total) return;
  // The size limit is tested before w * w is formed, so the product can't overflow. The last term
  // is one past the block's final element: the right 4x4 half of an 8x4 texture ends at 4 + 3 * 8
  // + 4 = 32, which still equals total and passes.
  if (w == h && w >= 4 && w <= 32 && (w & (w - 1)) == 0 && uint64_t(*srcpos) + w * w <= total &&
      uint64_t(dstpos) + uint64_t(w - 1) * pitch + w <= total) {
    UnswizzleSquare<E>(dst, src, *srcpos, dstpos, w, pitch);
    *srcpos += w * w;
    return;
  }
  if (w >= 2 && h >= 2) {
    if (w == 2 && h == 2) {
      // Source elements 0 and 1 form the upper row and 2 and 3 the lower one. When the block
      // crosses an end, the two rows are clipped separately, but the cursor still moves by 4.
      uint32_t s = *srcpos;
      if (s + 4 <= total && uint64_t(dstpos) + pitch + 2 <= total) {
        std::memcpy(dst + size_t(dstpos) * E, src + size_t(s) * E, 2 * E);
        std::memcpy(dst + size_t(dstpos + pitch) * E, src + size_t(s + 2) * E, 2 * E);
      } else {
        CopyRun<E>(dst, src, s, dstpos, 2, total);
        if (uint64_t(dstpos) + pitch < total) CopyRun<E>(dst, src, s + 2, dstpos + pitch, 2, total);
      }
      *srcpos = s + 4;
    } else {
      uint32_t hw = w / 2, hh = h / 2;
      // Kept in 64 bits so that the test against total happens before the offset is narrowed for
      // the lower quadrants.
      uint64_t down = uint64_t(pitch) * hh;
      // The order is upper left, upper right, lower left, lower right; swapping any two calls
      // would hand them each other's texels.
      UnswizzleBlockE<E>(dst, src, srcpos, dstpos, hw, hh, pitch, total);
      UnswizzleBlockE<E>(dst, src, srcpos, dstpos + hw, hw, hh, pitch, total);
      // Returning without moving *srcpos lets the next block carry on directly. An 8x2 texture is
      // walked as 8x8: the left 4x4 quadrant stops after two 2x2 blocks with the cursor at 8, and
      // the right one starts there.
      if (dstpos + down >= total) return;
      UnswizzleBlockE<E>(dst, src, srcpos, dstpos + uint32_t(down), hw, hh, pitch, total);
      UnswizzleBlockE<E>(dst, src, srcpos, dstpos + uint32_t(down) + hw, hw, hh, pitch, total);
    }
  } else {
    // A block one element wide or high is taken as a single straight run, without using pitch.
    uint32_t n = w * h;
    CopyRun<E>(dst, src, *srcpos, dstpos, n, total);
    *srcpos += n;
  }
}

template <size_t E>
void UnswizzleTextureE(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height) {
  // A zero width must not reach the column loop below, whose step is the width.
  if (width == 0 || height == 0) return;
  uint64_t total64 = uint64_t(width) * height;
  // With total below 2^31, the 32-bit sums of positions and small offsets in UnswizzleBlockE can't
  // wrap.
  if (total64 > 0xFFFFFFFFull / 2) return;
  uint32_t total = uint32_t(total64);
  uint32_t srcpos = 0;
  if (width == 1 || height == 1) {
    // One row or one column: Morton order is the plain order.
    std::memcpy(dst, src, size_t(total) * E);
  } else if (height > width) {
    // A column of square blocks, each in the square order.
    for (uint32_t top = 0; top < height; top += width)
      UnswizzleBlockE<E>(dst, src, &srcpos, top * width, width, width, width, total);
  } else {
    // The height passed is the width, so a wide texture is treated as the top of a square and the
    // bounds against total drop the rest. For 8x4 the two upper 4x4 quadrants are filled, then
    // down = 8 * 4 = 32 reaches total and the walk ends.
    UnswizzleBlockE<E>(dst, src, &srcpos, 0, width, width, width, total);
  }
}

}  // namespace

// Both buffers must hold width * height elements and must not overlap, since the texels are copied
// with memcpy out of order.
void unswizzleTexture(uint32_t* dst, const uint32_t* src, uint32_t width, uint32_t height) {
  UnswizzleTextureE<4>(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<const uint8_t*>(src),
                       width, height);
}

void unswizzleTexture(uint16_t* dst, const uint16_t* src, uint32_t width, uint32_t height) {
  UnswizzleTextureE<2>(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<const uint8_t*>(src),
                       width, height);
}

// *srcpos is read and advanced in elements, so successive calls can continue through one source.
// Both buffers must hold at least total elements.
void unswizzleBlock(uint32_t* dst, const uint32_t* src, uint32_t* srcpos, uint32_t dstpos,
                    uint32_t w, uint32_t h, uint32_t pitch, uint32_t total) {
  UnswizzleBlockE<4>(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<const uint8_t*>(src), srcpos,
                     dstpos, w, h, pitch, total);
}

void unswizzleBlock(uint16_t* dst, const uint16_t* src, uint32_t* srcpos, uint32_t dstpos,
                    uint32_t w, uint32_t h, uint32_t pitch, uint32_t total) {
  UnswizzleBlockE<2>(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<const uint8_t*>(src), srcpos,
                     dstpos, w, h, pitch, total);
}

// ---------------------------------------------------------------------------------------------
// 4. Uploads
// ---------------------------------------------------------------------------------------------

int xstBrg_makeTextureSub(uint32_t target, const uint8_t** data, uint32_t width, uint32_t height,
                          uint32_t format, int levels) {
  // The caller must have the destination texture bound to the target, as nothing here binds one.
  // On return *data stands after the last level uploaded, so images stored back to back can be
  // sent in turn; these early returns leave it unmoved.
  if (!data || levels <= 0) return 0;
  const UploadFormat* f = FindUploadFormat(format);
  if (!f) return 0;
  const uint8_t* p = *data;
  uint32_t w = width, h = height;
  int ok = 0;

  if (f->elem == 0) {
    for (int level = 0; level < levels; ++level) {
      uint64_t size = uint64_t((w + 3) / 4) * ((h + 3) / 4) * f->block;
      if (size > 0x7FFFFFFF) break;
      glCompressedTexImage2DARB(target, level, f->internal, GLsizei(w), GLsizei(h), 0,
                                GLsizei(size), p);
      // glGetError also reports an error left pending by an earlier call, which would then count
      // against this level and end the upload.
      if (glGetError() != GL_NO_ERROR) {
        ok = 0;
        break;
      }
      ok = 1;
      p += size;
      w = Half(w);
      h = Half(h);
    }
    *data = p;
    return ok;
  }

  // The buffer is sized for the first level and reused for the smaller ones. The upper limit keeps
  // the size within the signed 32-bit count passed to hmmAlloc.
  uint64_t bytes = uint64_t(w) * h * f->elem;
  if (bytes == 0 || bytes > 0x7FFFFFFF) return 0;
  void** block = nullptr;
  hmmAlloc(HMM_TEMP, &block, int32_t(bytes));
  if (!block) return 0;
  // The block is locked before its address is taken, because heap compaction could otherwise move
  // it while tmp is in use.
  hmmLockH(block);
  uint8_t* tmp = static_cast<uint8_t*>(*block);

  // A 16-bit level of odd width (a 1-texel-wide mip level) has rows that are not multiples of four
  // bytes: read them packed, not at the default 4-byte row alignment.
  GLint oldAlign = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlign);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int level = 0; level < levels; ++level) {
    if (f->elem == 4)
      UnswizzleTextureE<4>(tmp, p, w, h);
    else
      UnswizzleTextureE<2>(tmp, p, w, h);
    // OpenGL copies the texels before the call returns, so tmp can be overwritten by the next
    // level.
    glTexImage2D(target, level, GLint(f->internal), GLsizei(w), GLsizei(h), 0, f->format, f->type,
                 tmp);
    if (glGetError() != GL_NO_ERROR) {
      ok = 0;
      break;
    }
    ok = 1;
    p += size_t(w) * h * f->elem;
    w = Half(w);
    h = Half(h);
  }
  // A failed level breaks out of the loop rather than returning, so the old alignment is restored
  // and the block freed on that path too.
  glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlign);
  hmmFreeH(&block);
  *data = p;
  return ok;
}

int xstBrg_makeTexture(tagXSTSET* xstset, int i) {
  if (!xstset || i < 0) return 0;
  XSTHEAD* head = xstset->head;
  if (!head || uint32_t(i) >= head->nb_tex) return 0;
  if (!xstset->textures || !xstset->video_data || !xstset->width_table_handle ||
      !xstset->height_table_handle || !xstset->file_handle)
    return 0;
  D3DTexture* t = xstset->textures[i];
  if (!t) return 0;

  // The pixels must lie inside the bundle's pixel data, which lies inside the loaded pack.
  uint32_t packSize = hmmGetSize(xstset->file_handle);
  const uint8_t* pack = reinterpret_cast<const uint8_t*>(head);
  if (uint64_t(head->tex_ofs) + sizeof(XPR_HEADER) > packSize) return 0;
  const uint8_t* bundle = pack + head->tex_ofs;
  XPR_HEADER xpr;
  std::memcpy(&xpr, bundle, sizeof xpr);
  if (uint64_t(head->tex_ofs) + xpr.dwTotalSize > packSize) return 0;
  const uint8_t* end = bundle + xpr.dwTotalSize;
  // Besides checking the pointer, this makes end - video_data below non-negative and rejects a
  // total size smaller than the bundle header.
  if (xstset->video_data < bundle + sizeof(XPR_HEADER) || xstset->video_data > end) return 0;

  // The sides come from the set's tables rather than from the exponents in Format, and the size
  // check and the upload must use the same pair.
  uint32_t w = static_cast<const uint16_t*>(*xstset->width_table_handle)[i];
  uint32_t h = static_cast<const uint16_t*>(*xstset->height_table_handle)[i];
  uint32_t code = D3DFormat_code(t->Format);
  int levels = int(D3DFormat_levels(t->Format));
  uint64_t need = xprImageDataSize(code, w, h, levels);
  uint64_t avail = uint64_t(end - xstset->video_data);
  // Testing Data first keeps the subtraction from wrapping: with 1000 bytes available and Data at
  // 900, a need of 200 is refused because only 100 remain.
  if (t->Data > avail || need > avail - t->Data) {
    std::printf("xstBrg_makeTexture: texture %d: pixel data out of range\n", i);
    return 0;
  }
  const uint8_t* p = xstset->video_data + t->Data;
  xstBrg_makeTextureSub(GL_TEXTURE_2D, &p, w, h, code, levels);
  // A header without levels uploads nothing; a maximum level of -1 would only leave a GL error for
  // the next upload to trip over.
  if (levels > 0) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  // The header is changed in place, so the code and level count are read from Format before this
  // point.
  t->Format = (t->Format & ~kD3DFormatMadeMask) | 1;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 5. Bundle checks
// ---------------------------------------------------------------------------------------------

int xprCheckBundle(const uint8_t* bundle, size_t avail, const char* file) {
  const char* name = file ? file : "(texture bundle)";
  if (!bundle || avail < sizeof(XPR_HEADER)) {
    std::printf("%s: texture bundle truncated\n", name);
    return 0;
  }
  // xprCheckTexture reads texture headers in place as structs of 32-bit words, so the bundle
  // itself has to be aligned.
  if (reinterpret_cast<uintptr_t>(bundle) % 4 != 0) {
    std::printf("%s: texture bundle not on a 4-byte boundary\n", name);
    return 0;
  }
  XPR_HEADER h;
  std::memcpy(&h, bundle, sizeof h);
  if (h.dwMagic != kXprMagic) {
    std::printf("%s: texture bundle without \"XPR0\"\n", name);
    return 0;
  }
  // Passing leaves sizeof(XPR_HEADER) <= header size <= total size <= avail, the order that
  // xprCheckTexture relies on without testing it again.
  if (h.dwHeaderSize < sizeof(XPR_HEADER) || h.dwHeaderSize > h.dwTotalSize ||
      h.dwTotalSize > avail) {
    std::printf("%s: texture bundle sizes out of range (header %u, total %u, %zu bytes)\n", name,
                h.dwHeaderSize, h.dwTotalSize, avail);
    return 0;
  }
  return 1;
}

// Call only after xprCheckBundle has passed for the same bundle: neither the pointer nor the sizes
// in its header are checked here. header_offset counts from the start of the bundle.
int xprCheckTexture(const uint8_t* bundle, uint32_t header_offset, const char* file, int index) {
  const char* name = file ? file : "(texture bundle)";
  XPR_HEADER h;
  std::memcpy(&h, bundle, sizeof h);
  // The sum is made in 64 bits so that an offset near the 32-bit limit can't wrap round and pass.
  if (header_offset < sizeof(XPR_HEADER) || header_offset % 4 != 0 ||
      uint64_t(header_offset) + sizeof(D3DTexture) > h.dwHeaderSize) {
    std::printf("%s: texture %d: header outside the header area\n", name, index);
    return 0;
  }
  const D3DTexture* t = reinterpret_cast<const D3DTexture*>(bundle + header_offset);
  if (t->GetType() != (kD3DCommonTypeTexture >> kD3DCommonTypeShift)) {
    std::printf("%s: texture %d: resource type %u is not a texture\n", name, index, t->GetType());
    return 0;
  }
  // Data counts from the start of the pixel area, which follows the header area, so the limit is
  // the total size less the header size.
  uint64_t pixels = h.dwTotalSize - h.dwHeaderSize;
  uint64_t need = xprTextureDataSize(t);
  if (t->Data > pixels || need > pixels - t->Data) {
    std::printf("%s: texture %d: pixel data out of range\n", name, index);
    return 0;
  }
  return 1;
}
