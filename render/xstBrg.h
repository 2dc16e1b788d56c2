// Texture bridge: the "XPR0" texture bundles of model and sprite sets turned into OpenGL textures.
//
// Sections:
//   1. bundle and resource-header records, format-word fields, resource types
//   2. format table and texture information
//   3. unswizzling (Morton order to rows)
//   4. uploads: one image of any format, model-set textures, cube textures, sprite-set textures
//   5. bundle checks used by the loaders before anything is uploaded
//
// A bundle is a 12-byte XPR_HEADER, the fixed-size resource headers, then the pixel data. A texture
// header's Data word is the offset of its pixels from the pixel-data start; once the texture exists
// its Lock word holds the OpenGL texture name, and the draw path binds it from there.
#pragma once

#include <cstddef>
#include <cstdint>

struct XMTSET;
struct tagXSTSET;

// ---------------------------------------------------------------------------------------------
// 1. Records
// ---------------------------------------------------------------------------------------------

constexpr uint32_t kXprMagic = 0x30525058;  // "XPR0" read as a little-endian word

struct XPR_HEADER {
  uint32_t dwMagic;
  uint32_t dwTotalSize;   // bytes of the whole bundle
  uint32_t dwHeaderSize;  // bytes from the bundle start to the pixel data
};

// Surface description; the bridge fills only Width and Height.
struct _D3DSURFACE_DESC {
  uint32_t Format;
  uint32_t Type;
  uint32_t Usage;
  uint32_t Size;
  uint32_t MultiSampleType;
  uint32_t Width;
  uint32_t Height;
};
typedef _D3DSURFACE_DESC D3DSURFACE_DESC;

// _D3DRESOURCETYPE numbering, as D3DResource_getSourceType reports it.
enum _D3DRESOURCETYPE : uint32_t {
  D3DRTYPE_NONE = 0,
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_VOLUME = 2,
  D3DRTYPE_TEXTURE = 3,
  D3DRTYPE_VOLUMETEXTURE = 4,
  D3DRTYPE_CUBETEXTURE = 5,
  D3DRTYPE_VERTEXBUFFER = 6,
  D3DRTYPE_INDEXBUFFER = 7,
  D3DRTYPE_PUSHBUFFER = 8,
  D3DRTYPE_PALETTE = 9,
  D3DRTYPE_FIXUP = 10,
};

// Common word: resource type in bits 16 to 18.
constexpr uint32_t kD3DCommonTypeMask = 0x70000;
constexpr uint32_t kD3DCommonTypeShift = 16;
constexpr uint32_t kD3DCommonTypeTexture = 0x40000;

// Format word fields.
constexpr uint32_t kD3DFormatMadeMask = 0x3;  // bits 0-1: 1 once the texture exists
constexpr uint32_t kD3DFormatCubeMap = 0x4;   // bit 2
constexpr uint32_t kD3DFormatDimensionShift = 4;
constexpr uint32_t kD3DFormatCodeShift = 8;
constexpr uint32_t kD3DFormatLevelsShift = 16;
constexpr uint32_t kD3DFormatUSizeShift = 20;
constexpr uint32_t kD3DFormatVSizeShift = 24;
constexpr uint32_t kD3DFormatPSizeShift = 28;

struct D3DResource {
  uint32_t Common;
  uint32_t Data;  // offset of the pixels from the bundle's pixel-data start
  uint32_t Lock;  // 0 in the file; the OpenGL texture name once created

  // Common bits 16 to 18 as they stand.
  uint32_t GetType() const;
  // Header size for that type: 3, 4, 5 give 20; 6 gives 12; 7 gives 1; anything else 0.
  uint32_t GetSize() const;

  // Device-facade stubs (they do nothing).
  void Register(void* base);
  uint32_t Release();
};

struct D3DTexture : D3DResource {
  uint32_t Format;
  uint32_t Size;  // linear formats: width - 1 in bits 0-11, height - 1 in bits 12-23

  // Sets only Width and Height: 1 << (log2 size - level), at least 1.
  int GetLevelDesc(uint32_t level, _D3DSURFACE_DESC* desc) const;

  // Device-facade stubs.
  int LockRect(uint32_t level, void* locked_rect, const void* rect, uint32_t flags);
  int UnlockRect(uint32_t level);
  int IsBusy();
  int GetSurfaceLevel(uint32_t level, void** surface);
  void BlockUntilNotBusy();
};

struct D3DCubeTexture : D3DResource {
  uint32_t Format;
  uint32_t Size;

  // Device-facade stub.
  void GetCubeMapSurface(uint32_t face, uint32_t level, void** surface);
};

static_assert(sizeof(XPR_HEADER) == 12, "XPR_HEADER is 12 bytes");
static_assert(sizeof(D3DResource) == 12, "D3DResource is 12 bytes");
static_assert(sizeof(D3DTexture) == 20, "D3DTexture is 20 bytes");
static_assert(sizeof(D3DCubeTexture) == 20, "D3DCubeTexture is 20 bytes");

// Common AND 0x70000; 0 for a null pointer.
uint32_t D3DResource_getCommonType(const D3DResource* r);
// That value in _D3DRESOURCETYPE numbering (a texture with the cube bit gives the cube type).
uint32_t D3DResource_getSourceType(const D3DResource* r);
// Format code (bits 8 to 15 of the format word); 0 for a null pointer.
uint32_t D3DTexture_getFormat(const D3DTexture* t);

// Format-word field readers.
inline uint32_t D3DFormat_code(uint32_t f) { return (f >> kD3DFormatCodeShift) & 0xFF; }
inline uint32_t D3DFormat_levels(uint32_t f) { return (f >> kD3DFormatLevelsShift) & 0xF; }
inline uint32_t D3DFormat_log2Width(uint32_t f) { return (f >> kD3DFormatUSizeShift) & 0xF; }
inline uint32_t D3DFormat_log2Height(uint32_t f) { return (f >> kD3DFormatVSizeShift) & 0xF; }
inline uint32_t D3DFormat_log2Depth(uint32_t f) { return (f >> kD3DFormatPSizeShift) & 0xF; }
inline uint32_t D3DFormat_dimension(uint32_t f) { return (f >> kD3DFormatDimensionShift) & 0xF; }

// ---------------------------------------------------------------------------------------------
// 2. Formats
// ---------------------------------------------------------------------------------------------

enum : uint32_t {
  D3DFMT_A1R5G5B5 = 2,
  D3DFMT_A4R4G4B4 = 4,
  D3DFMT_R5G6B5 = 5,
  D3DFMT_A8R8G8B8 = 6,
  D3DFMT_X8R8G8B8 = 7,
  D3DFMT_DXT1 = 12,
  D3DFMT_DXT3 = 14,
  D3DFMT_DXT5 = 15,
  D3DFMT_LIN_A1R5G5B5 = 16,
  D3DFMT_LIN_R5G6B5 = 17,
  D3DFMT_LIN_A8R8G8B8 = 18,
  D3DFMT_LIN_A4R4G4B4 = 29,
  D3DFMT_LIN_X8R8G8B8 = 30,
  D3DFMT_LIN_A8B8G8R8 = 63,
};

enum TextureFormatKind : uint32_t {
  TEXFMT_SWIZZLED = 0,
  TEXFMT_LINEAR = 1,
  TEXFMT_COMPRESSED = 2,
};

struct TextureFormatEntry {
  uint32_t code;
  TextureFormatKind kind;
};
// Known codes with their kind, ended by code 0.
extern const TextureFormatEntry TextureFormats[];

struct TEXINFO {
  uint32_t format;
  uint32_t dimension;
  uint32_t levels;
  uint32_t cube;  // Format AND 4
  uint32_t width;
  uint32_t height;
  uint32_t depth;
};
static_assert(sizeof(TEXINFO) == 28, "TEXINFO is seven words");

// Linear codes take width and height from the Size word (depth 0), the others from the log2 fields.
// An unknown code, a null texture or a null info leaves info untouched.
void GetTextureInfo(const D3DTexture* texture, TEXINFO* info);

// Bytes of pixel data one image of `levels` mip levels takes in a bundle (0 for codes that are not
// uploaded); a cube texture is six such images, each after the first starting on the next 128-byte
// boundary from the texture's first byte.
uint64_t xprImageDataSize(uint32_t code, uint32_t width, uint32_t height, int levels);
uint64_t xprCubeDataSize(uint32_t code, uint32_t width, uint32_t height, int levels);
// The bytes a texture header's pixels take, from its format word (log2 sizes, levels, cube bit).
uint64_t xprTextureDataSize(const D3DTexture* t);

// ---------------------------------------------------------------------------------------------
// 3. Unswizzling
// ---------------------------------------------------------------------------------------------

// One level from Morton order into rows of `width` elements. Square and wider-than-tall levels
// follow the recursion over max(width, height); a taller-than-wide level is a column of width x
// width squares, each in that order, top to bottom.
void unswizzleTexture(uint32_t* dst, const uint32_t* src, uint32_t width, uint32_t height);
void unswizzleTexture(uint16_t* dst, const uint16_t* src, uint32_t width, uint32_t height);

// The recursive step. Every read and write stays below `total` elements.
void unswizzleBlock(uint32_t* dst, const uint32_t* src, uint32_t* srcpos, uint32_t dstpos,
                    uint32_t w, uint32_t h, uint32_t pitch, uint32_t total);
void unswizzleBlock(uint16_t* dst, const uint16_t* src, uint32_t* srcpos, uint32_t dstpos,
                    uint32_t w, uint32_t h, uint32_t pitch, uint32_t total);

// ---------------------------------------------------------------------------------------------
// 4. Uploads (need a current GL context and, for swizzled formats, the "TEMP" heap)
// ---------------------------------------------------------------------------------------------

// Uploads `levels` mip levels of one image to `target` (GL_TEXTURE_2D or a cube face) and advances
// *data past what was consumed. 1 when the last upload succeeded, else 0.
int xstBrg_makeTextureSub(uint32_t target, const uint8_t** data, uint32_t width, uint32_t height,
                          uint32_t format, int levels);

// Texture i of a model set into the texture bound to GL_TEXTURE_2D; 1 when made.
int xmtBrg_makeTexture(XMTSET* xmtset, int i);
// Texture i of a model set into the cube texture bound to GL_TEXTURE_CUBE_MAP; 1 when made.
int xmtBrg_makeCubeTexture(XMTSET* xmtset, int i);
// Texture i of a sprite set into the texture bound to GL_TEXTURE_2D (nearest filters); 1 when made.
int xstBrg_makeTexture(tagXSTSET* xstset, int i);

// ---------------------------------------------------------------------------------------------
// 5. Bundle checks
// ---------------------------------------------------------------------------------------------

// Checks a bundle that starts at `bundle` with `avail` bytes after it: magic, header size at least
// 12 and not above the total size, total size within `avail`. 1 when sound; else 0 and a line
// naming `file` on standard output.
int xprCheckBundle(const uint8_t* bundle, size_t avail, const char* file);
// Checks one texture header of a sound bundle: it lies in the header area, is a texture, and its
// pixels lie inside the pixel data. `header_offset` counts from the bundle start. 1 when sound.
int xprCheckTexture(const uint8_t* bundle, uint32_t header_offset, const char* file, int index);
