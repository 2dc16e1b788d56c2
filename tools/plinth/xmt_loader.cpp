// The viewer's model-set loader.
#include "tools/plinth/xmt_loader.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "core/gz.h"
#include "core/reloc.h"
#include "render/xmtset.h"
#include "tools/plinth/texture_loader.h"

namespace plinth {

// Sizes are in bytes: three floats make 12, and each further float adds 4, so D3DFVF_XYZB2 takes
// 12 + 8 = 20.
const FVFNAME fvfTbl_xyz[6] = {{0x2, "D3DFVF_XYZ", 12},   {0x4, "D3DFVF_XYZRHW", 16},
                               {0x6, "D3DFVF_XYZB1", 16}, {0x8, "D3DFVF_XYZB2", 20},
                               {0xA, "D3DFVF_XYZB3", 24}, {0xC, "D3DFVF_XYZB4", 28}};
// The normal counts 4 bytes, not the 12 of three floats, because it is stored packed in one word.
const FVFNAME fvfTbl_light[3] = {
    {0x10, "D3DFVF_NORMAL", 4}, {0x40, "D3DFVF_DIFFUSE", 4}, {0x80, "D3DFVF_SPECULAR", 4}};
const FVFNAME fvfTbl_tex[4] = {{0x100, "D3DFVF_TEX1", 8},
                               {0x200, "D3DFVF_TEX2", 16},
                               {0x300, "D3DFVF_TEX3", 24},
                               {0x400, "D3DFVF_TEX4", 32}};

// All zero until a set is loaded and again after FreeObjectData; name 0 is OpenGL's default
// texture.
GLuint texHandle[kTexHandleNum];

namespace {

// Static storage starts zeroed, so the slot counts as empty before the first load.
XMTSET g_slot;
bool g_namesMade = false;  // texHandle holds generated names

const XMTFILEINFO* BuildFileInfo() {
  // Static, so the returned pointer stays valid for the life of the program and entries that are
  // skipped remain null, which ReadXmtset takes as "no such set".
  static XMTFILEINFO table[kFileInfoNum];
  for (int i = 0; i < kFileInfoNum; ++i) {
    const char* name = GetXmtFileName(i);
    if (i == 6 || i == 12 || i == 13 || !name) continue;
    // ReadXmtset puts "data/" in front again, so the prefix is cut here: "data/abc" is kept as
    // "abc".
    table[i].mdlFileName = std::strncmp(name, "data/", 5) == 0 ? name + 5 : name;
  }
  return table;
}

[[noreturn]] void Fatal(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
  // The process ends here, so callers neither release what they hold nor test for a return.
  std::fflush(stdout);
  std::exit(1);
}

// Corrupt set data: one line naming the file and the reason, then the end of the process.
[[noreturn]] void Corrupt(const char* file, const char* fmt, ...) {
  // vsnprintf cuts a longer reason at 255 characters instead of running past the array.
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  Fatal("%s: bad model set: %s\n", file, text);
}

uint32_t Word(const uint8_t* p) {
  uint32_t v;
  // Copied rather than read through a cast pointer, because p need not be aligned. The bytes are
  // taken in the machine's own order.
  std::memcpy(&v, p, 4);
  return v;
}

// One packed block of the file, unpacked into a new malloc block of *size bytes.
uint8_t* ReadBlock(FILE* f, const char* file, uint32_t at, uint64_t len, uint32_t* size) {
  // Holds the packed bytes only until decoding is done; the block returned belongs to the caller,
  // and FreeObjectData releases it in the end.
  uint8_t* packed = static_cast<uint8_t*>(std::malloc(size_t(len)));
  if (!packed) Fatal("memory allocation error : pCustomGzBuffer\n");
  if (std::fseek(f, long(at), SEEK_SET) != 0 || std::fread(packed, 1, size_t(len), f) != len)
    Corrupt(file, "block at %u cut short", at);
  const uint8_t* entity = nullptr;
  // entity is set to a place inside packed, so packed must not be freed before the decoding below.
  // n is above 0 here, since getGzInfo ends the process otherwise.
  int n = getGzInfo(&entity, packed, size_t(len), file);
  uint8_t* out = static_cast<uint8_t*>(std::malloc(size_t(n)));
  if (!out) Fatal("memory allocation error : pDecompBuffer\n");
  // Goes in as the room in out and comes back as the bytes written; the latter is what the caller
  // gets as the size.
  uint32_t produced = uint32_t(n);
  // The input length is what remains after the prefix: for a 1000-byte block whose member starts
  // at byte 12 it is 988.
  int r = DecodeGzipData(out, &produced, entity, uint32_t(packed + len - entity));
  if (r != 0) Fatal("decode failed %d\n", r);
  std::free(packed);
  *size = produced;
  return out;
}

// What the viewer reads beyond the game: every vertex format has a size, a position kind of
// fvfTbl_xyz, and room for its packed normal.
void CheckFormats(const uint8_t* b, uint32_t size, const char* file) {
  // The words at 4 and 8 of the model block are the object count and the offset of the table of
  // object offsets. They are read unchecked, so xmtCheckModelBlock and the size test in ReadXmtset
  // must come first.
  uint32_t n = Word(b + 4), table = Word(b + 8);
  for (uint32_t i = 0; i < n; ++i) {
    // Object offsets count from the start of the block, while the offsets inside an object's
    // header count from that object.
    const uint8_t* o = b + Word(b + table + 4ull * i);
    const ObjectHeader* h = reinterpret_cast<const ObjectHeader*>(o);
    const VtxFormatList* f =
        reinterpret_cast<const VtxFormatList*>(o + uint32_t(h->offset_vtx_formats.off));
    for (int32_t k = 0; k < h->numof_vtx_formats; ++k) {
      // CreateObject divides by this size to get the vertex count, so 0 has to be refused here.
      if (f[k].vertex_format_size == 0)
        Corrupt(file, "object %u format %d: 0 bytes per vertex", i, k);
      uint32_t s = positionSize(f[k].vertex_format);
      if (s == 0)
        Corrupt(file, "object %u format %d: position kind 0x%x", i, k,
                f[k].vertex_format & D3DFVF_POSITION_MASK);
      // The normal follows the position and takes 4 bytes, so a 12-byte position needs at least 16
      // bytes per vertex. With less, converting the last normal could write past the end of the
      // stream.
      if ((f[k].vertex_format & D3DFVF_NORMAL) && uint64_t(s) + 4 > f[k].vertex_format_size)
        Corrupt(file, "object %u format %d: no room for the normal", i, k);
    }
  }
}

}  // namespace

// Filled while static objects are initialised, so initialisers in other source files must not rely
// on it.
const XMTFILEINFO* const fileInfo = BuildFileInfo();

uint32_t positionSize(uint32_t vertex_format) {
  // Only the position bits are compared; format 0x152, for example, leaves 0x2 and gives 12 bytes.
  for (const FVFNAME& r : fvfTbl_xyz)
    if (r.fvf == (vertex_format & D3DFVF_POSITION_MASK)) return r.size;
  return 0;
}

XMTSET* GetXmtset(int index) { return index == 0 ? &g_slot : nullptr; }

int getGzInfo(const uint8_t** ppEntity, const uint8_t* pBuffer, size_t len, const char* file) {
  // The length is tested before the comparison, so a block shorter than the prefix is never read
  // past its end.
  if (!pBuffer || len < 3 || std::memcmp(pBuffer, "px2", 3) != 0)
    Fatal("file format error! can't find 'px2' strings.\n");
  int n = xstBrg_getGzInfo(ppEntity, pBuffer, len);
  if (n <= 0) Corrupt(file, "broken size prefix");
  return n;
}

uint32_t convertPackedNormal(uint32_t packed) {
  // Each field is shifted up until its top bit is bit 31, then shifted down again so that the sign
  // fills the upper bits. x is bits 0 to 10, y bits 11 to 21 and z bits 22 to 31.
  int32_t x = int32_t(packed << 21) >> 21;
  int32_t y = int32_t(packed << 10) >> 21;
  int32_t z = int32_t(packed) >> 22;
  // Scales the 11-bit range to a signed byte, rounding towards zero: 1023 gives 127, 512 gives 63
  // and -1024 gives -127. z has only 10 bits, hence its divisor of 511.
  uint32_t bx = uint8_t(int8_t(127 * x / 1023));
  uint32_t by = uint8_t(int8_t(127 * y / 1023));
  uint32_t bz = uint8_t(int8_t(127 * z / 511));
  return bx | (by << 8) | (bz << 16) | (packed & 0xFF000000u);
}

// Needs a current OpenGL context. The slot's old pointers are overwritten without being freed, so
// FreeObjectData must be called before a second set goes into the same slot.
int ReadXmtset(int kind, int index) {
  XMTSET* x = GetXmtset(index);
  if (!x) return 0;
  if (kind < 0 || kind >= kFileInfoNum || !fileInfo[kind].mdlFileName) {
    x->objnum = 0;
    return 0;
  }
  std::string path = std::string("data/") + fileInfo[kind].mdlFileName;
  const char* file = path.c_str();
  std::printf("ReadXmtset: %s\n", file);

  XMTHEAD* head = static_cast<XMTHEAD*>(std::calloc(1, sizeof(XMTHEAD)));
  if (!head) Fatal("memory allocation error : pXmtHead\n");
  FILE* f = std::fopen(file, "rb");
  if (!f) {
    std::printf("can't open '%s'\n", file);
    std::free(head);
    x->objnum = 0;
    return 0;
  }
  // Stays -1 when the seek fails, which the size test below then refuses along with files too
  // short for the head.
  long fileSize = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) fileSize = std::ftell(f);
  TAG_XMTHEAD raw;
  if (fileSize < long(sizeof raw) || fileSize > 0x7FFFFFFF || std::fseek(f, 0, SEEK_SET) != 0 ||
      std::fread(&raw, sizeof raw, 1, f) != 1)
    Corrupt(file, "no head");
  if (!xmtCheckHead(&raw, uint64_t(fileSize), file)) Fatal("");
  *head = XMTHEAD{raw.flag, raw.objnum, raw.texnum, nullptr, nullptr};
  x->head = head;
  x->head_handle = &x->head;

  // The model block runs from its own offset to that of the texture block: offsets 2048 and 10240
  // give 8192 packed bytes. The texture block runs to the end of the file.
  head->mdldata = ReadBlock(f, file, raw.mdldata, raw.texdata - raw.mdldata, &x->dwObjDataSize);
  // A handle that is not null tells FreeObjectData that there is a block to release, so it is set
  // only once the block exists.
  x->ObjDataHandle = &head->mdldata;
  head->texdata =
      ReadBlock(f, file, raw.texdata, uint64_t(fileSize) - raw.texdata, &x->dwTexDataSize);
  std::printf("decode succeeded\n");
  x->TexDataHandle = &head->texdata;
  std::fclose(f);

  // Everything the drawing walks is checked here, once, before any of it is used.
  uint32_t texnum = 0, bundleAt = 0, tag = 0;
  BlockView tex{head->texdata, x->dwTexDataSize};
  tex.ReadU32(4, &texnum);
  // The bundle is checked further down only if its offset can be read and the word found there is
  // the expected tag.
  bool tagged = tex.ReadU32(8, &bundleAt) && tex.ReadU32(bundleAt, &tag) && tag == kXprMagic;
  // No more textures are made than texHandle has names, so a set with 200 textures gets 128.
  uint32_t made = texnum < uint32_t(kTexHandleNum) ? texnum : uint32_t(kTexHandleNum);
  if (!xmtCheckModelBlock(head->mdldata, x->dwObjDataSize, made, file)) Fatal("");
  // Must precede CheckFormats, which reads words of this head without a test of its own.
  if (x->dwObjDataSize < sizeof(TAG_XMDLHEAD)) Corrupt(file, "model block of %u bytes", x->dwObjDataSize);
  CheckFormats(head->mdldata, x->dwObjDataSize, file);
  if (tagged && !xmtCheckTextureBlock(head->texdata, x->dwTexDataSize, file)) Fatal("");
  if (!xmtBrg_loadTextures(x)) Fatal("xmtBrg_loadTextures failed\n");

  // All the names are generated whatever the set holds, so FreeObjectData can delete the same
  // fixed number.
  glGenTextures(kTexHandleNum, texHandle);
  g_namesMade = true;
  if (texnum > made) std::printf("%s: %u textures, the first %u are made\n", file, texnum, made);
  for (uint32_t i = 0; i < made; ++i) {
    glBindTexture(GL_TEXTURE_2D, texHandle[i]);
    xmtBrg_makeTexture(x, int(i));
  }

  int r = CreateObject(index);
  // Set 293 shows only its first two objects.
  if (kind == 293 && x->objnum > 2) x->objnum = 2;
  return r;
}

// Call once per loaded block: the normals are rewritten in place, and a second run would take the
// signed bytes for packed words. It also allocates a new object table over the old pointer.
int CreateObject(int index) {
  XMTSET* x = GetXmtset(index);
  if (!x || !x->head || !x->head->mdldata) return 0;
  x->objnum = 0;
  const uint8_t* b = x->head->mdldata;
  uint32_t n = Word(b + 4), table = Word(b + 8);
  if (n == 0) return 0;
  x->pObjTbl = static_cast<OBJECT*>(std::calloc(n, sizeof(OBJECT)));
  if (!x->pObjTbl) Fatal("memory allocation error : pXmtSet->pObjTbl\n");
  x->ObjectHandle = &x->pObjTbl;
  x->objnum = n;
  // Objects and formats may share vertex data; each stream is converted once.
  std::set<const uint8_t*> converted;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* o = x->head->mdldata + Word(b + table + 4ull * i);
    ObjectHeader* h = reinterpret_cast<ObjectHeader*>(o);
    // Goes through unsigned so that an offset with its top bit set is added as a large positive
    // number, not a negative one.
    auto at = [o](int32_t off) { return o + uint32_t(off); };
    OBJECT& ob = x->pObjTbl[i];
    // These pointers all lead into mdldata, so they become invalid when FreeObjectData releases
    // that block.
    ob.pObjectData = o;
    ob.pObjHeader = h;
    ob.pCullingNode = reinterpret_cast<CullingNode*>(at(h->offset_cull_nodes.off));
    ob.pModelHeader = reinterpret_cast<ModelHeader*>(at(h->offset_models.off));
    ob.pVtxGroup = reinterpret_cast<VtxGroupInfo*>(at(h->offset_vtx_groups.off));
    ob.pMatGroup = reinterpret_cast<MatGroupInfo*>(at(h->offset_mat_groups.off));
    ob.pPrimitive = reinterpret_cast<PrimitiveList*>(at(h->offset_primitives.off));
    ob.pVtxFormat = reinterpret_cast<VtxFormatList*>(at(h->offset_vtx_formats.off));
    ob.pMaterials = reinterpret_cast<MaterialList*>(at(h->offset_materials.off));
    ob.pMatColors = reinterpret_cast<MaterialColor*>(at(h->offset_mat_colors.off));

    for (int32_t k = 0; k < h->numof_vtx_formats; ++k) {
      const VtxFormatList& f = ob.pVtxFormat[k];
      if (!(f.vertex_format & D3DFVF_NORMAL)) continue;
      uint8_t* v = at(f.offset_vertices[0].off);
      // The stream's start address is the key; insert reports false for one already seen.
      if (!converted.insert(v).second) continue;
      uint32_t s = positionSize(f.vertex_format);
      // Rounds down, so spare bytes at the end are left alone: 1000 bytes at 28 per vertex hold 35
      // vertices, with 20 bytes over.
      uint32_t count = f.vertex_buffer_size / f.vertex_format_size;
      for (uint32_t j = 0; j < count; ++j) {
        // The normal sits right after the position: vertex 3 of a 28-byte format with a 12-byte
        // position has it at 84 + 12 = 96.
        uint8_t* w = v + uint64_t(j) * f.vertex_format_size + s;
        uint32_t packed;
        std::memcpy(&packed, w, 4);
        packed = convertPackedNormal(packed);
        std::memcpy(w, &packed, 4);
      }
    }
  }
  return 1;
}

// May be called on an empty slot or twice in a row, since each pointer is cleared once its memory
// is released.
void FreeObjectData(int index) {
  XMTSET* x = GetXmtset(index);
  if (!x) return;
  if (x->head) {
    if (x->ObjDataHandle) {
      // The handles point at fields inside head, so both blocks have to go before head itself
      // does.
      std::free(*x->ObjDataHandle);
      *x->ObjDataHandle = nullptr;
      x->ObjDataHandle = nullptr;
    }
    if (x->TexDataHandle) {
      std::free(*x->TexDataHandle);
      *x->TexDataHandle = nullptr;
      x->TexDataHandle = nullptr;
    }
    std::free(x->head);
    x->head = nullptr;
    x->head_handle = nullptr;
  }
  if (x->ObjectHandle) {
    std::free(*x->ObjectHandle);
    *x->ObjectHandle = nullptr;
    x->ObjectHandle = nullptr;
  }
  if (x->TexturesHandle) {
    std::free(*x->TexturesHandle);
    *x->TexturesHandle = nullptr;
    x->TexturesHandle = nullptr;
  }
  std::free(x->pVidMemData);
  x->pVidMemData = nullptr;
  // Only cleared, not freed: it pointed into the texture block released above.
  x->pSysMemData = nullptr;
  x->objnum = 0;
  x->dwObjDataSize = x->dwTexDataSize = x->dwSysMemDataSize = x->dwVidMemDataSize = 0;
  // Names exist only once a set was loaded under a context; there is nothing to delete before.
  if (g_namesMade) {
    // Needs the context the names were made in to be current.
    glDeleteTextures(kTexHandleNum, texHandle);
    // Zeroed so that no deleted name is left to bind.
    std::memset(texHandle, 0, sizeof texHandle);
    g_namesMade = false;
  }
}

}  // namespace plinth
