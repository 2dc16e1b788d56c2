// The viewer's texture loader: opens the "XPR0" bundle of a model set's texture block (or of a
// sprite set), keeps the bundle's header part in place, copies its data part, and makes one OpenGL
// texture of one header on request, level 0 only.
//
// The texels go through the game's own upload (xstBrg_makeTextureSub), so byte order and swizzling
// come out as the game shows them; that upload takes its scratch block from the "TEMP" handle heap,
// so hmmInit() must have run. Every function reports failure by its result only.
#pragma once

#include <cstddef>
#include <cstdint>

#include <GL/gl.h>

struct D3DTexture;
struct XSTHEAD;

namespace plinth {

struct XMTSET;

// 2 to the power n (1 for n = 0).
int pow2(int n);

struct TEXINFO {
  int w;
  int h;
  int d;  // stays 0
  int format;
};

// A sprite set as the viewer holds it.
struct XSTSET {
  uint32_t flag;
  XSTHEAD* head;              // the unpacked set, owned (malloc)
  uint8_t* pSysMemData;       // the bundle's header part, inside head's block
  uint8_t* pVidMemData;       // copy of the bundle's data part, owned
  int32_t progress;
  D3DTexture** pTextures;     // one header per texture, owned
  TEXINFO* pInfo;             // one per texture, owned
  uint32_t dwHeadSize;        // bytes of head's block, which the checks keep every read inside
  uint32_t dwVidMemDataSize;  // bytes of pVidMemData
};

// The unpacked size of a sized gzip block of `len` bytes, with *ppEntity set to its gzip member; 0
// when the block does not begin with "px2" or its size text is broken.
int xstBrg_getGzInfo(const uint8_t** ppEntity, const uint8_t* pBuffer, size_t len);

// The unpacked contents of a sized gzip file in a new malloc block (its size in *size when given),
// or null.
uint8_t* xstBrg_load(const char* gzpath, uint32_t* size = nullptr);

bool xmtBrg_loadTextures(XMTSET* xmt);
bool xmtBrg_makeTexture(XMTSET* xmt, int n);

bool xstBrg_loadTextures(XSTSET* xst);
bool xstBrg_makeTexture(XSTSET* xst, int n);
void xstBrg_freeXSTSET(XSTSET* xst);

// Level 0 of the bound 2D texture from texels already in OpenGL's order.
bool _xstBrg_makeTexture(const void* p, int w, int h, GLint ifmt, GLenum tfmt, GLenum ttype);
// Level `lev` of the bound 2D texture from DXT blocks of format code 12, 14 or 15.
bool _xstBrg_makeTextureDXT(const void* p, int w, int h, int lev, int fmt);

}  // namespace plinth
