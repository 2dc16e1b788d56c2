// The viewer's texture loader. Bundles come from files, so every size, offset and Data word is
// checked against the block it lies in before it is used; a bundle that fails gives false.
#include "tools/plinth/texture_loader.h"

#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/gz.h"
#include "core/reloc.h"
#include "render/xstBrg.h"
#include "sprite/sprset.h"
#include "tools/plinth/xmt_loader.h"

namespace plinth {

namespace {

// Turns packed texture bundles into GL textures in three steps. xstBrg_load unpacks a file into
// memory, a loadTextures function checks the bundle and fills the set's pointer arrays, and a
// makeTexture function uploads level 0 of one entry into the 2D texture the caller has bound.
// Model sets (XMTSET) find their texture headers through an offset table, while XSTSET bundles
// store them back to back. In both, the headers stay in the loaded block and the pixels are copied
// to a separate one, so the loaded block must outlive the set's use.
constexpr uint32_t kTexHeaderSize = sizeof(D3DTexture);

bool IsCompressed(uint32_t code) {
  return code == D3DFMT_DXT1 || code == D3DFMT_DXT3 || code == D3DFMT_DXT5;
}
bool IsPlain(uint32_t code) {
  return code == D3DFMT_A1R5G5B5 || code == D3DFMT_A4R4G4B4 || code == D3DFMT_R5G6B5 ||
         code == D3DFMT_A8R8G8B8;
}

// Bytes level 0 of a texture takes; DXT counts whole 4 x 4 blocks.
uint64_t LevelBytes(uint32_t code, uint64_t w, uint64_t h) {
  // Partial blocks round up: a 2 x 2 DXT1 texture still takes one block of 8 bytes, and 256 x 256
  // takes 64 * 64 * 8 = 32768.
  if (IsCompressed(code)) return ((w + 3) / 4) * ((h + 3) / 4) * (code == D3DFMT_DXT1 ? 8 : 16);
  return xprImageDataSize(code, uint32_t(w), uint32_t(h), 1);
}

void DrainGlErrors() {
  // GL keeps error flags until they are read, so old ones would be blamed on the next upload. The
  // limit of 16 ends the loop if glGetError keeps returning an error.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// The bundle at `ofs` of a block of `size` bytes: the tag, then header and total sizes inside the
// block. False when it is not a sound "XPR0" bundle.
bool ReadBundle(const uint8_t* block, size_t size, uint32_t ofs, XPR_HEADER* xpr) {
  BlockView v{block, size};
  // The offset must be a multiple of 4 because the texture headers are later used in place through
  // D3DTexture pointers.
  if (ofs % 4 != 0 || !v.Contains(ofs, 1, sizeof(XPR_HEADER))) return false;
  std::memcpy(xpr, block + ofs, sizeof *xpr);
  if (xpr->dwMagic != kXprMagic) return false;
  // These two bounds keep the later subtractions, header size less XPR_HEADER and total size less
  // header size, from wrapping below zero.
  if (xpr->dwHeaderSize < sizeof(XPR_HEADER) || xpr->dwHeaderSize > xpr->dwTotalSize) return false;
  return v.Contains(ofs, xpr->dwTotalSize, 1);
}

// A header at `at` (from the header part's start) that lies whole in the header part, aligned,
// with level 0 of its pixels inside the data part.
bool HeaderSound(const uint8_t* sys, uint64_t at, const XPR_HEADER& xpr) {
  uint64_t sysSize = xpr.dwHeaderSize - sizeof(XPR_HEADER);
  // at is compared with sysSize first, so the subtraction after it can't wrap.
  if (at % 4 != 0 || at > sysSize || sysSize - at < kTexHeaderSize) return false;
  D3DTexture t;
  std::memcpy(&t, sys + at, sizeof t);
  uint64_t vid = xpr.dwTotalSize - xpr.dwHeaderSize;
  uint32_t f = t.Format;
  uint64_t need = LevelBytes(D3DFormat_code(f), uint64_t(1) << D3DFormat_log2Width(f),
                             uint64_t(1) << D3DFormat_log2Height(f));
  // Written as a subtraction so that a huge Data value can't overflow a sum. A need of 0 passes
  // here and is refused later by MakeLevel0.
  return t.Data <= vid && need <= vid - t.Data;
}

bool CopyDataPart(const uint8_t* bundle, const XPR_HEADER& xpr, uint8_t** out, uint32_t* size) {
  *size = xpr.dwTotalSize - xpr.dwHeaderSize;
  *out = static_cast<uint8_t*>(std::malloc(*size ? *size : 1));
  // An empty data part still gets one byte, so null means only that memory ran out. The caller
  // owns the block.
  if (!*out) return false;
  if (*size) std::memcpy(*out, bundle + xpr.dwHeaderSize, *size);
  return true;
}

// Level 0 of a texture from the data part into the bound 2D texture, converted as the game does.
bool MakeLevel0(const uint8_t* vid, uint32_t vidSize, uint32_t data, uint32_t code, int w, int h) {
  uint64_t need = LevelBytes(code, uint64_t(w), uint64_t(h));
  if (data > vidSize || need == 0 || need > vidSize - data) return false;
  const uint8_t* p = vid + data;
  if (IsCompressed(code)) return _xstBrg_makeTextureDXT(p, w, h, 0, int(code));
  if (!IsPlain(code)) return false;
  DrainGlErrors();
  // The plain formats go through the shared converter, where 0 means failure.
  return xstBrg_makeTextureSub(GL_TEXTURE_2D, &p, uint32_t(w), uint32_t(h), code, 1) != 0;
}

}  // namespace

// Turns a log2 size from a texture header into pixels: 8 gives 256, and 0 or less gives 1. n must
// stay below 31.
int pow2(int n) { return n <= 0 ? 1 : 1 << n; }

// Returns the unpacked size, or 0 if the data is not in this form. The size text starts at byte 4
// and ends with a blank, and the packed data follows: with "1234 " there, *ppEntity points at byte
// 9.
int xstBrg_getGzInfo(const uint8_t** ppEntity, const uint8_t* pBuffer, size_t len) {
  if (!pBuffer || len < 3 || std::memcmp(pBuffer, "px2", 3) != 0) return 0;
  int32_t n = CalcUngzFileSize(pBuffer, len);
  if (n <= 0) return 0;
  // The size text was read up to its closing blank, which lies within the checked field.
  size_t look = len - 4 < size_t(kGzSizeFieldMax) + 1 ? len - 4 : size_t(kGzSizeFieldMax) + 1;
  const void* blank = std::memchr(pBuffer + 4, ' ', look);
  if (!blank) return 0;
  if (ppEntity) *ppEntity = static_cast<const uint8_t*>(blank) + 1;
  return n;
}

// The caller frees the returned block. Any failure gives null and leaves *size untouched.
uint8_t* xstBrg_load(const char* gzpath, uint32_t* size) {
  FILE* f = gzpath ? std::fopen(gzpath, "rb") : nullptr;
  if (!f) return nullptr;
  uint8_t* packed = nullptr;
  uint8_t* out = nullptr;
  long len = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) len = std::ftell(f);
  if (len > 0 && len <= 0x7FFFFFFF && std::fseek(f, 0, SEEK_SET) == 0) {
    packed = static_cast<uint8_t*>(std::malloc(size_t(len)));
    if (packed && std::fread(packed, 1, size_t(len), f) == size_t(len)) {
      const uint8_t* entity = nullptr;
      int n = xstBrg_getGzInfo(&entity, packed, size_t(len));
      if (n > 0) out = static_cast<uint8_t*>(std::malloc(size_t(n)));
      // Starts as the declared size, which is also the room in out; after decoding, its value is
      // what the caller gets as the size.
      uint32_t produced = uint32_t(n);
      if (out && DecodeGzipData(out, &produced, entity,
                                uint32_t(packed + len - entity)) != 0) {
        std::free(out);
        out = nullptr;
      }
      if (out && size) *size = produced;
    }
  }
  std::free(packed);
  std::fclose(f);
  return out;
}

// The texdata block gives the texture count at byte 4, the bundle's offset at 8 and the offset of
// the header table at 12. Everything is checked before anything is allocated, so a bad bundle
// leaves pTextures and pVidMemData null.
bool xmtBrg_loadTextures(XMTSET* xmt) {
  if (!xmt || !xmt->head || !xmt->head->texdata) return false;
  xmt->pTextures = nullptr;
  xmt->pVidMemData = nullptr;
  const uint8_t* b = xmt->head->texdata;
  BlockView v{b, xmt->dwTexDataSize};
  uint32_t texnum = 0, ofs = 0, table = 0;
  if (!v.ReadU32(4, &texnum) || !v.ReadU32(8, &ofs) || !v.ReadU32(12, &table)) return false;
  XPR_HEADER xpr;
  if (!ReadBundle(b, v.size, ofs, &xpr)) return false;
  if (!v.ContainsArray<uint32_t>(table, texnum)) return false;
  const uint8_t* sys = b + ofs + sizeof(XPR_HEADER);
  // Each texture's header offset, read once: it must lead to a sound header.
  std::vector<uint32_t> at(texnum);
  for (uint32_t i = 0; i < texnum; ++i)
    if (!v.ReadU32(table + 4ull * i, &at[i]) || !HeaderSound(sys, at[i], xpr)) return false;

  xmt->pTextures = static_cast<D3DTexture**>(std::calloc(texnum ? texnum : 1, sizeof(D3DTexture*)));
  // Points at a member of this same XMTSET, so a copied or moved set would still refer to the old
  // one.
  xmt->TexturesHandle = &xmt->pTextures;
  if (!xmt->pTextures || !CopyDataPart(b + ofs, xpr, &xmt->pVidMemData, &xmt->dwVidMemDataSize)) {
    std::free(xmt->pTextures);
    xmt->pTextures = nullptr;
    xmt->TexturesHandle = nullptr;
    return false;
  }
  // Points into texdata, not to a copy, and so do the pTextures entries. It must not be freed on
  // its own.
  xmt->pSysMemData = const_cast<uint8_t*>(sys);
  xmt->dwSysMemDataSize = xpr.dwHeaderSize - uint32_t(sizeof(XPR_HEADER));
  for (uint32_t i = 0; i < texnum; ++i) xmt->pTextures[i] = reinterpret_cast<D3DTexture*>(xmt->pSysMemData + at[i]);
  return true;
}

bool xmtBrg_makeTexture(XMTSET* xmt, int n) {
  if (!xmt || !xmt->head || !xmt->head->texdata || !xmt->pTextures || !xmt->pVidMemData || n < 0)
    return false;
  // If the read fails the count stays 0, and the next test then refuses every n.
  uint32_t texnum = 0;
  BlockView{xmt->head->texdata, xmt->dwTexDataSize}.ReadU32(4, &texnum);
  if (uint32_t(n) >= texnum) return false;
  const D3DTexture* t = xmt->pTextures[n];
  uint32_t f = t->Format, code = D3DFormat_code(f);
  int w = pow2(int(D3DFormat_log2Width(f))), h = pow2(int(D3DFormat_log2Height(f)));
  // A model-set DXT texture without levels is refused, as the game would upload nothing.
  if (IsCompressed(code) && D3DFormat_levels(f) == 0) return false;
  return MakeLevel0(xmt->pVidMemData, xmt->dwVidMemDataSize, t->Data, code, w, h);
}

bool xstBrg_loadTextures(XSTSET* xst) {
  if (!xst || !xst->head) return false;
  xst->pTextures = nullptr;
  xst->pInfo = nullptr;
  xst->pVidMemData = nullptr;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(xst->head);
  BlockView v{b, xst->dwHeadSize};
  uint32_t ofs = 0, nb = 0;
  if (!v.ReadU32(4, &ofs) || !v.ReadU32(8, &nb)) return false;
  XPR_HEADER xpr;
  if (!ReadBundle(b, v.size, ofs, &xpr)) return false;
  // Dividing the room by the header size bounds nb without a product that could overflow, and does
  // so before nb sizes the allocations.
  if (nb > (xpr.dwHeaderSize - sizeof(XPR_HEADER)) / kTexHeaderSize) return false;

  xst->pTextures = static_cast<D3DTexture**>(std::calloc(nb ? nb : 1, sizeof(D3DTexture*)));
  xst->pInfo = static_cast<TEXINFO*>(std::calloc(nb ? nb : 1, sizeof(TEXINFO)));
  if (!xst->pTextures || !xst->pInfo ||
      !CopyDataPart(b + ofs, xpr, &xst->pVidMemData, &xst->dwVidMemDataSize)) {
    // Any of the three may have failed; free accepts null, so one path covers every case.
    std::free(xst->pVidMemData);
    std::free(xst->pTextures);
    std::free(xst->pInfo);
    xst->pVidMemData = nullptr;
    xst->pTextures = nullptr;
    xst->pInfo = nullptr;
    return false;
  }
  xst->pSysMemData = const_cast<uint8_t*>(b) + ofs + sizeof(XPR_HEADER);
  uint32_t taken = 0;
  while (taken < nb) {
    uint64_t at = uint64_t(taken) * kTexHeaderSize;
    D3DTexture* t = reinterpret_cast<D3DTexture*>(xst->pSysMemData + at);
    uint32_t type = t->Common & kD3DCommonTypeMask;
    // Both type 0 and the texture type are accepted; another resource type ends the scan.
    if (type != 0 && type != kD3DCommonTypeTexture) break;
    if (!HeaderSound(xst->pSysMemData, at, xpr)) break;
    xst->pTextures[taken] = t;
    xst->pInfo[taken] = TEXINFO{pow2(int(D3DFormat_log2Width(t->Format))),
                                pow2(int(D3DFormat_log2Height(t->Format))), 0,
                                int(D3DFormat_code(t->Format))};
    ++taken;
  }
  // When a header fails, the result is false but the entries before it, and the allocations,
  // remain for xstBrg_freeXSTSET to release.
  return taken == nb;
}

bool xstBrg_makeTexture(XSTSET* xst, int n) {
  if (!xst || !xst->head || !xst->pTextures || !xst->pInfo || !xst->pVidMemData || n < 0)
    return false;
  uint32_t nb = 0;
  BlockView{reinterpret_cast<const uint8_t*>(xst->head), xst->dwHeadSize}.ReadU32(8, &nb);
  // Entries after the point where loading stopped are null from calloc, hence the second test.
  if (uint32_t(n) >= nb || !xst->pTextures[n]) return false;
  const TEXINFO& info = xst->pInfo[n];
  return MakeLevel0(xst->pVidMemData, xst->dwVidMemDataSize, xst->pTextures[n]->Data,
                    uint32_t(info.format), info.w, info.h);
}

void xstBrg_freeXSTSET(XSTSET* xst) {
  if (!xst) return;
  // head is released with free, so it must come from malloc, as a block from xstBrg_load does.
  // pSysMemData lies inside head and is only cleared. With the pointers nulled, a second call does
  // nothing harmful; the XSTSET itself stays with the caller.
  std::free(xst->head);
  std::free(xst->pVidMemData);
  std::free(xst->pTextures);
  std::free(xst->pInfo);
  xst->head = nullptr;
  xst->pVidMemData = nullptr;
  xst->pTextures = nullptr;
  xst->pInfo = nullptr;
  xst->pSysMemData = nullptr;
}

bool _xstBrg_makeTexture(const void* p, int w, int h, GLint ifmt, GLenum tfmt, GLenum ttype) {
  // Clears older errors so that the check after the upload speaks for this call alone.
  DrainGlErrors();
  glTexImage2D(GL_TEXTURE_2D, 0, ifmt, w, h, 0, tfmt, ttype, p);
  return glGetError() == GL_NO_ERROR;
}

bool _xstBrg_makeTextureDXT(const void* p, int w, int h, int lev, int fmt) {
  GLenum internal;
  switch (fmt) {
    case D3DFMT_DXT1:
      internal = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
      break;
    case D3DFMT_DXT3:
      internal = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
      break;
    case D3DFMT_DXT5:
      internal = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
      break;
    default:
      return false;
  }
  if (w <= 0 || h <= 0) return false;
  uint64_t size = LevelBytes(uint32_t(fmt), uint64_t(w), uint64_t(h));
  // GLsizei is a signed 32-bit type, so a larger size would turn negative in the cast below.
  if (size > 0x7FFFFFFF) return false;
  DrainGlErrors();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glCompressedTexImage2DARB(GL_TEXTURE_2D, lev, internal, w, h, 0, GLsizei(size), p);
  return glGetError() == GL_NO_ERROR;
}

}  // namespace plinth
