// The viewer's model-set loader: one slot (index 0) that holds one of the game's model-set files
// unpacked, its texture bundle made into OpenGL textures, and a table of objects whose pointers
// lead into the unpacked model block.
//
// The model block is kept as the file stores it: its offsets are NOT relocated, so an offset field
// (a RelOff of the game's records) is read through its raw `off` word, counted from the object's
// start. Before anything is kept, the block goes through the game's own checks (on a copy), plus
// the viewer's: every offset, count and index the drawing walks lies inside the block. A set that
// fails them is corrupt data: one line naming the file and the reason, and the process ends with
// status 1. A missing file only leaves the slot empty.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "render/xmt_format.h"

namespace plinth {

// The file's 20-byte head in memory, its two block offsets replaced by the unpacked blocks.
struct XMTHEAD {
  uint32_t flag;
  uint32_t objnum;
  uint32_t texnum;
  uint8_t* mdldata;
  uint8_t* texdata;
};

struct XMTSET {
  XMTHEAD* head;              // owned
  uint8_t* pSysMemData;       // the bundle's header part, inside the texture block
  uint8_t* pVidMemData;       // copy of the bundle's data part, owned
  uint32_t objnum;            // objects drawable
  int32_t load_flg;           // not used
  int32_t progress;           // not used
  uint32_t load_size;         // not used
  XMTHEAD** head_handle;      // &head
  struct OBJECT* pObjTbl;     // owned
  D3DTexture** pTextures;     // owned
  OBJECT** ObjectHandle;      // &pObjTbl, or null
  D3DTexture*** TexturesHandle;  // &pTextures, or null
  uint8_t** ObjDataHandle;    // &head->mdldata, or null
  uint8_t** TexDataHandle;    // &head->texdata, or null
  int32_t load_tex_mode;      // not used
  uint32_t dwSysMemDataSize;
  uint32_t dwVidMemDataSize;
  // Bytes of the two unpacked blocks; the texture loader keeps its reads inside them.
  uint32_t dwObjDataSize;
  uint32_t dwTexDataSize;
};

// Ten pointers into the unpacked model block, at the object's start plus its header's offsets.
struct OBJECT {
  uint8_t* pObjectData;
  ObjectHeader* pObjHeader;
  CullingNode* pCullingNode;
  ModelHeader* pModelHeader;
  VtxGroupInfo* pVtxGroup;
  MatGroupInfo* pMatGroup;
  PrimitiveList* pPrimitive;
  VtxFormatList* pVtxFormat;
  MaterialList* pMaterials;
  MaterialColor* pMatColors;
};

struct FVFNAME {
  uint32_t fvf;
  const char* name;
  uint32_t size;
};

extern const FVFNAME fvfTbl_xyz[6];
extern const FVFNAME fvfTbl_light[3];
extern const FVFNAME fvfTbl_tex[4];

// Size of the position of a vertex format (bits 1-3), or 0 when it is none of fvfTbl_xyz.
uint32_t positionSize(uint32_t vertex_format);

struct XMTFILEINFO {
  const char* mdlFileName;  // below "data/", or null
};

constexpr int kFileInfoNum = 330;
// The game's model-set names without their "data/"; entries 6, 12 and 13 empty.
extern const XMTFILEINFO* const fileInfo;

constexpr int kTexHandleNum = 128;
extern GLuint texHandle[kTexHandleNum];

// 1 when set `kind` loaded into slot `index` with objects to draw, 0 otherwise.
int ReadXmtset(int kind, int index);
void FreeObjectData(int index);
XMTSET* GetXmtset(int index);

// The unpacked size of a sized gzip block of `len` bytes, with *ppEntity at its gzip member; a
// block without the "px2" prefix, or with a broken size text, ends the process.
int getGzInfo(const uint8_t** ppEntity, const uint8_t* pBuffer, size_t len, const char* file);

// Fills the object table of slot `index` and turns its packed normals into signed bytes.
int CreateObject(int index);

// Signed bytes of one packed 11/11/10 normal, byte 3 kept.
uint32_t convertPackedNormal(uint32_t packed);

}  // namespace plinth
