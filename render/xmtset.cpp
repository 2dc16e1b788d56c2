// Model-set registry and staged loading.
//
// Sections:
//   1. records, set file names and the per-set division table
//   2. block readers (head, model block, texture block) and the file-size request
//   3. requests, the loader server and the per-set state machine
//   4. object table
//   5. vertex and index buffers
//   6. textures
//   7. lookups and freeing
//   8. object database
//
// One set loads at a time: the server keeps stepping the set it started until that set is idle,
// and only then takes the lowest-numbered set that waits. The block readers and the stage
// progress below are file-scope for that reason. A set whose file is missing or broken is freed
// at once, with a line naming the file, and ends idle and unloaded, so it never holds up the sets
// behind it.
#include "render/xmtset.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/file_load.h"
#include "core/mode.h"
#include "render/scene_effect.h"
#include "render/xstBrg.h"

XMTSET XmtSetArray[kXmtSetNum];

// ---------------------------------------------------------------------------------------------
// 1. Set file names and divisions
// ---------------------------------------------------------------------------------------------

namespace {

// Course areas of the first and the second course family, in set order.
const char* const kAreas1[15] = {"palm", "lake", "indu", "alpi", "snow", "clou", "cast", "ghos",
                                 "fore", "dese", "tuli", "metr", "ruin", "cape", "impe"};
const char* const kAreas2[15] = {"gran", "beac", "sanf", "yose", "niag", "sequ", "mach", "lasv",
                                 "alas", "amaz", "prin", "maya", "newy", "flor", "east"};

// Car tokens of the player-car sets (eleven) and the rival-car and ending sets (the first ten).
std::string CarToken(int i) {
  char b[8];
  std::snprintf(b, sizeof b, "c%02d", i);
  return b;
}

std::vector<std::string> BuildFileNames() {
  std::vector<std::string> n;
  n.reserve(kXmtSetNum);
  auto add = [&n](const std::string& stem) { n.push_back("data/" + stem + "_xmt.gz"); };
  char b[64];
  add("obj_common");                                              // 0
  for (int i = 0; i < 11; ++i) add("obj_plcar_" + CarToken(i));  // 1-11
  n.push_back("data/dummy");                                      // 12
  n.push_back("data/dummy");                                      // 13
  add("obj_othcar");                                              // 14
  for (const char* a : kAreas1) add(std::string("cs_cs_") + a);   // 15-29
  for (int i = 31; i <= 35; ++i) add("cs_tmp_" + std::to_string(i));  // 30-34
  for (const char* a : kAreas1) add(std::string("cs_bk_") + a);   // 35-49
  for (int i = 0; i < 14; ++i) {                                  // 50-63
    std::snprintf(b, sizeof b, "obj_cha_dr_l%02d", i);
    add(b);
  }
  for (int i = 0; i < 7; ++i) {  // 64-70
    std::snprintf(b, sizeof b, "obj_cha_mob_mn%02d", i);
    add(b);
  }
  for (int i = 0; i < 10; ++i) add(std::string("cs_lrbk_") + kAreas1[i]);  // 71-80
  for (int i = 0; i < 5; ++i) add("cs_lrbk_palm");                         // 81-85
  add("obj_cs_shadow");                                                    // 86
  add("obj_course_obj_common");                                            // 87
  for (const char* a : kAreas1) add(std::string("obj_course_obj_cs_") + a);   // 88-102
  for (int i = 0; i < 10; ++i) add(std::string("obj_course_obj_bk_") + kAreas1[i]);  // 103-112
  for (const char* a : kAreas1) add(std::string("obj_course_obj_sky_") + a);  // 113-127
  for (int i = 0; i < 10; ++i) add("obj_rc_" + CarToken(i));                  // 128-137
  for (const char* a : kAreas1) add(std::string("cs_env_") + a);              // 138-152
  for (int i = 0; i < 10; ++i) add(std::string("cs_envbk_") + kAreas1[i]);    // 153-162
  for (const char* e : {"1st", "2nd", "3rd"}) add(std::string("obj_end_") + e);  // 163-165
  for (int i = 0; i < 10; ++i) add("obj_end_" + CarToken(i));                    // 166-175
  for (const char* e : {"5a", "5b", "5d", "barcelona", "roma"})
    add(std::string("obj_end_") + e);                  // 176-180
  for (int i = 0; i < 5; ++i) add("cs_test_3b");       // 181-185
  add("obj_vshadow");                                  // 186
  add("obj_pc_color");                                 // 187
  add("obj_driver_rival");                             // 188
  add("obj_as_car");                                   // 189
  for (int i = 0; i < 9; ++i) {                        // 190-198
    std::snprintf(b, sizeof b, "obj_chr_dr_m%02d", i);
    add(b);
  }
  add("obj_chr_dr_gh00");        // 199
  add("obj_driver_gal");         // 200
  add("obj_driver_galusa");      // 201
  for (int i = 0; i < 5; ++i) {  // 202-206
    std::snprintf(b, sizeof b, "obj_chr_dr_g%02d_usa", i);
    add(b);
  }
  add("obj_chr_gal_usa");                                        // 207
  add("obj_end_property");                                       // 208
  for (const char* a : kAreas2) add(std::string("cs_cs_") + a);  // 209-223
  for (const char* a : kAreas2) add(std::string("cs_bk_") + a);  // 224-238
  for (int i = 1; i <= 4; ++i) add("cs_bk_tmp" + std::to_string(i));  // 239-242
  add("cs_bk_ende");                                                   // 243
  for (const char* a : kAreas2) add(std::string("obj_course_obj_cs_") + a);  // 244-258
  for (int i = 0; i < 10; ++i) add(std::string("obj_course_obj_bk_") + kAreas2[i]);  // 259-268
  for (const char* a : kAreas2) add(std::string("obj_course_obj_sky_") + a);  // 269-283
  for (const char* a : kAreas2) add(std::string("cs_env_") + a);              // 284-298
  add("obj_chr_aut04_cvt");                                                   // 299
  for (int i = 10; i < 15; ++i) add(std::string("obj_course_obj_bk_") + kAreas2[i]);  // 300-304
  for (int i = 9; i < 14; ++i) add(std::string("obj_course_obj_bk_") + kAreas1[i]);   // 305-309
  add("obj_bo_ball");                                                                 // 310
  for (int i = 1; i <= 12; ++i) {                                                     // 311-322
    std::snprintf(b, sizeof b, "obj_bo_b%02d", i);
    add(b);
  }
  add("obj_bo_hawk");  // 323
  add("obj_rc_all");   // 324
  for (const char* e : {"flor", "east", "maya", "prin", "newy"})
    add(std::string("obj_end_") + e);  // 325-329
  return n;
}

const std::vector<std::string>& FileNames() {
  static const std::vector<std::string> names = BuildFileNames();
  return names;
}

// Sets whose GAME-mode buffer building was tuned in 50 divisions; every other set 1.
bool DivFifty(int s) {
  static const int kRanges[][2] = {{0, 15},    {30, 34},   {50, 88},   {91, 95},   {97, 97},
                                   {99, 113},  {128, 138}, {163, 208}, {219, 219}, {234, 234},
                                   {254, 254}, {279, 279}, {294, 294}, {299, 299}, {324, 324}};
  for (const auto& r : kRanges)
    if (s >= r[0] && s <= r[1]) return true;
  return false;
}

}  // namespace

const char* GetXmtFileName(int32_t set) {
  if (set < 0 || set >= kXmtSetNum) return nullptr;
  return FileNames()[set].c_str();
}

int32_t GetProcessDivNum(int32_t set) {
  if (set < 0 || set >= kXmtSetNum) return 1;
  return DivFifty(set) ? 50 : 1;
}

// ---------------------------------------------------------------------------------------------
// 2. Block readers
// ---------------------------------------------------------------------------------------------

namespace {

struct BlockReader {
  TAG_fld_node* node;  // the request in flight, or null when idle
  uint32_t number;     // its request number
};

// A mode's end may cancel every request without telling the readers; the node may then serve
// someone else's request by the time a reader looks at it again.
bool StillOurs(const BlockReader& r) {
  return r.node && r.node->in_use && r.node->request_number == r.number;
}
BlockReader s_head_reader, s_model_reader, s_texture_reader;
ADXF s_size_request;  // the file-size request in flight of the texture stage

// 0 while the read runs; 1 when a block arrived (*handle owns it, locked); -1 when the read gave
// nothing.
int ReadBlock(BlockReader& r, const char* name, uint32_t offset, uint32_t bytes, int32_t packing,
              hmmHeapType heap, void*** handle, uint32_t* size) {
  if (r.node && !StillOurs(r)) r.node = nullptr;
  if (!r.node) {
    FLReqOBArg_t arg{name, nullptr, 0, bytes, offset, packing, heap};
    r.node = FileLoadRequest(&arg);
    if (!r.node) return 0;  // every node busy: ask again next frame
    r.number = r.node->request_number;
  }
  if (!FileLoadRequestIsDone(r.node)) return 0;
  TAG_fld_node* n = r.node;
  r.node = nullptr;
  if (FileLoadRequestIsFailed(n)) {
    FileLoadRequestClose(n);
    return -1;
  }
  void* addr = nullptr;
  uint32_t got = 0;
  FileLoadRequestCloseGetBufAddr(n, &addr, &got, handle);
  if (!*handle || !addr) return -1;
  hmmLockH(*handle);
  hmmKeepH(*handle);
  *size = got;
  return 1;
}

void CancelReader(BlockReader& r) {
  if (StillOurs(r)) FileLoadRequestClose(r.node);
  r.node = nullptr;
}

}  // namespace

void ReadXmtsetCancelAll() {
  CancelReader(s_head_reader);
  CancelReader(s_model_reader);
  CancelReader(s_texture_reader);
  if (s_size_request) FileLoadGetFileSizeCancel(s_size_request);
  s_size_request = nullptr;
}

// ---------------------------------------------------------------------------------------------
// 3. Requests, server and states
// ---------------------------------------------------------------------------------------------

namespace {

int32_t s_active_set = -1;  // the set being loaded (states 1 to 6), -1 none

// Stage progress of the active set.
MainMode s_vb_mode;  // main mode when the buffer stage began
int32_t s_vb_object, s_vb_format, s_vb_phase, s_vb_finished;
uint32_t s_tex_next;  // next texture to create
uint32_t s_tex_walk;  // resource-header walk cursor, from the first header

void ResetSet(XMTSET& x) {
  x.head = nullptr;
  x.resource_headers = nullptr;
  x.pixel_data = nullptr;
  x.object_count = 0;
  x.loaded = 0;
  x.state = 7;
  x.last_size = 0;
  x.texture_array = nullptr;
  x.texture_load_mode = 0;
  x.resource_header_size = 0;
  x.pixel_data_size = 0;
}

// Ends a set that cannot load: everything it holds is released and it is idle and unloaded.
int32_t FailSet(int32_t set, const char* why) {
  std::printf("LoadXmtsetObject: %s: %s; set %d not loaded\n", GetXmtFileName(set), why, set);
  FreeXmtset(&XmtSetArray[set]);
  return 0;
}

}  // namespace

void InitXmtset() {
  ReadXmtsetCancelAll();
  for (XMTSET& x : XmtSetArray) {
    std::memset(&x, 0, sizeof x);
    ResetSet(x);
  }
  s_active_set = -1;
}

XMTSET* GetXmtset(int32_t set) {
  if (set < 0 || set >= kXmtSetNum) return nullptr;
  return &XmtSetArray[set];
}

XMTSET* GetXmtHead(int32_t set) { return GetXmtset(set); }

int32_t GetXmtsetIndex(const XMTSET* xmtset) {
  if (xmtset < XmtSetArray || xmtset >= XmtSetArray + kXmtSetNum) return -1;
  return static_cast<int32_t>(xmtset - XmtSetArray);
}

int32_t GetXmtLoadCondition(int32_t set) {
  const XMTSET* x = GetXmtset(set);
  return x && x->loaded == 1 && x->state == 7;
}

void LoadXmtsetObjectRequestOpenSub(int32_t set, hmmHeapType heap, int32_t memtype) {
  XMTSET* x = GetXmtset(set);
  if (!x || x->loaded || x->state != 7) return;
  x->state = 0;
  x->texture_load_mode = 0;
  x->heap_type = heap;
  x->memory_type = memtype;
}

void LoadXmtsetObjectRequestOpen(int32_t set, hmmHeapType heap) {
  LoadXmtsetObjectRequestOpenSub(set, heap, 0);
}

void LoadXmtsetHoldObjectRequestOpen(int32_t set, hmmHeapType heap) {
  LoadXmtsetObjectRequestOpenSub(set, heap, 1);
}

int32_t LoadXmtsetObjectRequesExecServer() {
  int32_t set = -1;
  if (s_active_set >= 0 && XmtSetArray[s_active_set].state != 7) {
    // A set half way through keeps the loader: its readers and stage progress are the only ones.
    set = s_active_set;
  } else {
    s_active_set = -1;
    for (int32_t i = 0; i < kXmtSetNum; ++i)
      if (XmtSetArray[i].state != 7) {
        set = i;
        break;
      }
  }
  if (set < 0) return 0;
  s_active_set = set;
  LoadXmtsetObject(set);
  if (XmtSetArray[set].state == 7) s_active_set = -1;
  return 1;
}

int32_t LoadXmtsetObject(int32_t set) {
  XMTSET* x = GetXmtset(set);
  if (!x) return 0;
  const char* name = GetXmtFileName(set);
  switch (x->state) {
    case 0:
      x->state = 1;
      [[fallthrough]];
    case 1: {
      int32_t r = ReadXmtsetHeader(name, set);
      if (r == 0) return 1;
      if (r < 0) return FailSet(set, "no head");
      x->state = 2;
      return 1;
    }
    case 2: {
      int32_t r = ReadXmtsetVertex(name, set);
      if (r == 0) return 1;
      if (r < 0) return FailSet(set, "model block not loaded");
      InitReadObjectFile();
      x->state = 3;
      return 1;
    }
    case 3:
      if (ReadObjectFile(set) < 0) return FailSet(set, "no room for the object table");
      InitVertexBuffers();
      x->state = 4;
      return 1;
    case 4: {
      int32_t r = CreateVertexBuffersMain(set);
      if (r < 0) return FailSet(set, "vertex buffers not built");
      if (r) x->state = 5;
      return 1;
    }
    case 5: {
      int32_t r = ReadXmtsetTexture(name, set);
      if (r == 0) return 1;
      if (r < 0) return FailSet(set, "texture block not loaded");
      x->state = 6;
      return 1;
    }
    case 6: {
      int32_t r = LoadTextures(x);
      if (r < 0) return FailSet(set, "textures not created");
      if (r == 0) return 1;
      x->state = 7;
      return 0;
    }
    default:
      return 0;
  }
}

int32_t LoadXmtsetObjectRequestIsDone(int32_t set) {
  const XMTSET* x = GetXmtset(set);
  return x ? x->state == 7 : 1;
}

int32_t LoadXmtsetObjectRequestIsDoneAll() {
  for (const XMTSET& x : XmtSetArray)
    if (x.state != 7) return 0;
  return 1;
}

int32_t ReadXmtsetHeader(const char* name, int32_t set) {
  XMTSET& x = XmtSetArray[set];
  void** h = nullptr;
  uint32_t size = 0;
  int r = ReadBlock(s_head_reader, name, 0, sizeof(TAG_XMTHEAD), FLD_PACK_PLAIN, x.heap_type, &h,
                    &size);
  if (r == 0) return 0;
  x.loaded = r > 0;
  if (r < 0) return -1;
  x.head_handle = h;
  x.last_size = size;
  if (size < sizeof(TAG_XMTHEAD) || hmmGetSize(x.head_handle) < sizeof(TAG_XMTHEAD)) return -1;
  hmmRealloc(&x.head_handle, sizeof(TAG_XMTHEAD));
  x.head = static_cast<TAG_XMTHEAD*>(*x.head_handle);
  if (!xmtCheckHead(x.head, 0, name)) return -1;
  return 1;
}

int32_t ReadXmtsetVertex(const char* name, int32_t set) {
  XMTSET& x = XmtSetArray[set];
  if (!x.head) return -1;
  void** h = nullptr;
  uint32_t size = 0;
  int r = ReadBlock(s_model_reader, name, x.head->mdldata, x.head->texdata - x.head->mdldata,
                    FLD_PACK_GZIP, x.heap_type, &h, &size);
  if (r == 0) return 0;
  x.loaded = r > 0;
  if (r < 0) return -1;
  x.model_block_handle = h;
  x.last_size = size;
  x.object_count = 0;
  if (!xmtMountModelBlock(static_cast<uint8_t*>(*h), size, name)) return -1;
  return 1;
}

int32_t ReadXmtsetTexture(const char* name, int32_t set) {
  XMTSET& x = XmtSetArray[set];
  if (!x.head) return -1;
  uint32_t bytes = 0;
  if (!StillOurs(s_texture_reader)) {
    // The texture block runs to the end of the file, so its length needs the file's size first.
    if (!s_size_request) {
      s_size_request = FileLoadGetFileSizeReq(name);
      if (!s_size_request) return 0;
    }
    if (!ADXF_IsOpened(s_size_request)) return 0;
    int32_t file_size = FileLoadGetFileSizeAns(s_size_request);
    s_size_request = nullptr;
    if (file_size < 0 || uint32_t(file_size) <= x.head->texdata) {
      x.loaded = 0;
      return -1;
    }
    bytes = uint32_t(file_size) - x.head->texdata;
  }
  void** h = nullptr;
  uint32_t size = 0;
  int r = ReadBlock(s_texture_reader, name, x.head->texdata, bytes, FLD_PACK_GZIP, x.heap_type, &h, &size);
  if (r == 0) return 0;
  x.loaded = r > 0;
  if (r < 0) return -1;
  x.texture_block_handle = h;
  x.last_size = size;
  uint8_t* block = static_cast<uint8_t*>(*h);
  // Tell a bundle that is not one apart from other damage, in the words the tools know.
  if (size >= sizeof(TAG_XTEXHEAD)) {
    uint32_t texnum, off, magic = 0;
    std::memcpy(&texnum, block + 4, 4);
    std::memcpy(&off, block + 8, 4);
    if (texnum && off <= size - 4 && (std::memcpy(&magic, block + off, 4), magic != kXprMagic))
      std::printf("ERROR: Invalid Xbox Packed Resource (.xpr) file\n");
  }
  if (!xmtMountTextureBlock(block, size, name)) return -1;
  const TAG_XTEXHEAD* th = reinterpret_cast<const TAG_XTEXHEAD*>(block);
  if (!xmtCheckTextureIndices(static_cast<uint8_t*>(*x.model_block_handle), th->texnum, name))
    return -1;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 4. Object table
// ---------------------------------------------------------------------------------------------

namespace {

// Blocks whose addresses a record keeps stay put and survive a bulk free of the heap.
void** AllocPinned(hmmHeapType type, void*** owner, size_t size) {
  hmmAlloc(type, owner, static_cast<int32_t>(size));
  if (!*owner) return nullptr;
  hmmLockH(*owner);
  hmmKeepH(*owner);
  return *owner;
}

XMTOBJECT* ObjectTable(const XMTSET& x) {
  if (!x.object_table_handle) return nullptr;
  return static_cast<XMTOBJECT*>(*x.object_table_handle);
}

}  // namespace

void InitReadObjectFile() {}

int32_t ReadObjectFile(int32_t set) {
  XMTSET& x = XmtSetArray[set];
  if (!x.model_block_handle) return -1;
  uint8_t* block = static_cast<uint8_t*>(*x.model_block_handle);
  const TAG_XMDLHEAD* mh = reinterpret_cast<const TAG_XMDLHEAD*>(block);
  uint32_t count = mh->mdlnum;
  if (count == 0) return 1;
  if (!AllocPinned(HMM_OBJ, &x.object_table_handle, sizeof(XMTOBJECT) * count)) return -1;
  XMTOBJECT* table = ObjectTable(x);
  std::memset(table, 0, sizeof(XMTOBJECT) * count);
  x.object_count = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    XMTOBJECT& o = table[i];
    ObjectHeader* h = xmtGetObject(block, i);
    o.object_data = reinterpret_cast<uint8_t*>(h);
    o.header = h;
    o.cull_nodes = h->offset_cull_nodes.Get();
    o.models = h->offset_models.Get();
    o.vtx_groups = h->offset_vtx_groups.Get();
    o.mat_groups = h->offset_mat_groups.Get();
    o.primitives = h->offset_primitives.Get();
    o.vtx_formats = h->offset_vtx_formats.Get();
    o.materials = h->offset_materials.Get();
    o.mat_colors = h->offset_mat_colors.Get();
    // The matrix stack loads these with aligned moves; heap blocks are 16-byte aligned.
    int32_t matrices = xmtNumMatrices(h);
    if (matrices > 0) {
      size_t bytes = sizeof(_D3DMATRIX) * size_t(matrices);
      if (!AllocPinned(HMM_TEMP, &o.matrices_handle, bytes)) return -1;
      o.matrices = static_cast<_D3DMATRIX*>(*o.matrices_handle);
      std::memcpy(o.matrices, h->offset_matrices.Get(), bytes);
    }
    int32_t nf = h->numof_vtx_formats;
    if (nf > 0) {
      if (!AllocPinned(HMM_TEMP, &o.buffer_table_handle, sizeof(XMTVTXBUF) * size_t(nf)))
        return -1;
      o.buffer_table = static_cast<XMTVTXBUF*>(*o.buffer_table_handle);
      std::memset(o.buffer_table, 0, sizeof(XMTVTXBUF) * size_t(nf));
      for (int32_t f = 0; f < nf; ++f) {
        XMTVTXBUF& e = o.buffer_table[f];
        glGenBuffers(o.vtx_formats[f].numof_stream, e.name);
        glGenBuffers(1, &e.name[4]);
      }
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// 5. Vertex and index buffers
// ---------------------------------------------------------------------------------------------

namespace {

// Sub-steps of one object in GAME mode.
enum : int32_t {
  VB_RECORDS = 0,   // (a) the program-record block
  VB_PROGRAMS = 1,  // (b) the programs of all materials for the format
  VB_STREAM0 = 2,   // (c)(d) streams 0 to 3: convert and upload
  VB_INDICES = 6,   // (e) the index buffer, then the next format
};

int32_t AllocRecords(XMTOBJECT& o) {
  int32_t nf = o.header->numof_vtx_formats, nm = o.header->numof_materials;
  if (nf <= 0 || nm <= 0) return 1;
  size_t bytes = sizeof(VtxShaderInfo) * size_t(nf) * size_t(nm) * 2;
  if (!AllocPinned(HMM_TEMP, &o.program_records_handle, bytes)) return -1;
  o.program_records = static_cast<VtxShaderInfo*>(*o.program_records_handle);
  std::memset(o.program_records, 0, bytes);
  return 1;
}

void CreatePrograms(XMTOBJECT& o, int32_t f) {
  if (!o.program_records) return;
  int32_t nm = o.header->numof_materials;
  for (int32_t m = 0; m < nm; ++m)
    vsCreateVertexShader(&o.vtx_formats[f], &o.materials[m], &o.program_records[f * nm + m]);
}

// Converts and uploads stream s of format f through `buffer`; -1 when the declaration does not
// fit the file's vertices.
int32_t UploadStream(XMTOBJECT& o, int32_t f, int32_t s, std::vector<uint8_t>& buffer) {
  const VtxFormatList& v = o.vtx_formats[f];
  XMTVTXBUF& e = o.buffer_table[f];
  // Without a material the format cannot be drawn, and no record carries its declaration.
  if (!o.program_records) return 1;
  const uint32_t* decl = o.program_records[f * o.header->numof_materials].decl;
  uint32_t file_bytes = 0, gl_bytes = 0;
  if (!vkxDeclVertexBytes(decl, &file_bytes, &gl_bytes) || file_bytes > v.vertex_format_size) {
    std::printf("CreateVertexBuffers: vertex format %d: declaration reads %u of %u bytes\n", f,
                file_bytes, v.vertex_format_size);
    return -1;
  }
  uint32_t count = v.vertex_buffer_size / v.vertex_format_size;
  // The converted vertex can outgrow the file's one (a packed normal becomes three floats), so
  // the buffer takes its size from the declaration.
  size_t need = size_t(count) * gl_bytes;
  if (buffer.size() < need) buffer.resize(need);
  uint32_t bytes = vkx_convertVertex(buffer.data(), v.offset_vertices[s].Get(), count, decl,
                                     v.vertex_format_size);
  e.stride = count ? bytes / count : gl_bytes;
  glBindBuffer(GL_ARRAY_BUFFER, e.name[s]);
  glBufferData(GL_ARRAY_BUFFER, bytes, buffer.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return 1;
}

void UploadIndices(XMTOBJECT& o, int32_t f) {
  const VtxFormatList& v = o.vtx_formats[f];
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, o.buffer_table[f].name[4]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, v.index_buffer_size, v.offset_indices.Get(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

int32_t LumpObject(XMTOBJECT& o) {
  if (AllocRecords(o) < 0) return -1;
  std::vector<uint8_t> buffer;
  for (int32_t f = 0; f < o.header->numof_vtx_formats; ++f) {
    CreatePrograms(o, f);
    for (int32_t s = 0; s < o.vtx_formats[f].numof_stream; ++s)
      if (UploadStream(o, f, s, buffer) < 0) return -1;
    UploadIndices(o, f);
  }
  return 1;
}

XMTSET* s_vb_set;  // the set of the buffer stage
int32_t s_vb_failed;

// One GAME-mode sub-step of object `object`: 1 when the object is finished, 0 when more remain,
// -1 on failure.
int32_t CreateVertexBufferDivSub(XMTOBJECT& o, int32_t formats, int32_t) {
  if (s_vb_phase == VB_RECORDS) {
    if (AllocRecords(o) < 0) return -1;
    s_vb_format = 0;
    s_vb_phase = VB_PROGRAMS;
    return formats == 0;
  }
  const VtxFormatList& v = o.vtx_formats[s_vb_format];
  if (s_vb_phase == VB_PROGRAMS) {
    CreatePrograms(o, s_vb_format);
    s_vb_phase = VB_STREAM0;
    return 0;
  }
  if (s_vb_phase >= VB_STREAM0 && s_vb_phase < VB_INDICES) {
    std::vector<uint8_t> buffer;
    if (UploadStream(o, s_vb_format, s_vb_phase - VB_STREAM0, buffer) < 0) return -1;
    ++s_vb_phase;
    if (s_vb_phase - VB_STREAM0 >= v.numof_stream) s_vb_phase = VB_INDICES;
    return 0;
  }
  UploadIndices(o, s_vb_format);
  s_vb_phase = VB_PROGRAMS;
  return ++s_vb_format >= formats;
}

}  // namespace

void InitVertexBuffers() {
  s_vb_mode = GetCurrentMode();
  s_vb_object = 0;
  s_vb_format = 0;
  s_vb_phase = VB_RECORDS;
  s_vb_finished = 0;
  s_vb_set = nullptr;
  s_vb_failed = 0;
}

void CreateVertexBufferLumpSub(XMTSET* xmtset, int32_t first, int32_t end) {
  XMTOBJECT* table = ObjectTable(*xmtset);
  if (!table) return;
  for (int32_t i = first; i < end && i < xmtset->object_count; ++i)
    if (LumpObject(table[i]) < 0) {
      s_vb_failed = 1;
      return;
    }
}

int32_t CreateVertexBufferDiv() {
  XMTOBJECT* table = s_vb_set ? ObjectTable(*s_vb_set) : nullptr;
  if (!table || s_vb_object >= s_vb_set->object_count) return 1;
  XMTOBJECT& o = table[s_vb_object];
  int32_t r = CreateVertexBufferDivSub(o, o.header->numof_vtx_formats, o.header->numof_materials);
  if (r < 0) return -1;
  if (r > 0) {
    ++s_vb_object;
    s_vb_phase = VB_RECORDS;
  }
  return 0;
}

int32_t CreateVertexBuffersMain(int32_t set) {
  XMTSET& x = XmtSetArray[set];
  s_vb_set = &x;
  // Everything was done by the previous call; this one only reports it.
  if (s_vb_finished || !x.object_table_handle) return 1;
  if (s_vb_mode == MODE_GAME) {
    if (CreateVertexBufferDiv() < 0) return -1;
    if (s_vb_object >= x.object_count) s_vb_finished = 1;
    return 0;
  }
  int32_t per_call = s_vb_mode == MODE_SELECTOR ? 15 : x.object_count;
  int32_t end = s_vb_object + per_call;
  CreateVertexBufferLumpSub(&x, s_vb_object, end);
  if (s_vb_failed) return -1;
  s_vb_object = end < x.object_count ? end : x.object_count;
  if (s_vb_object >= x.object_count) s_vb_finished = 1;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// 6. Textures
// ---------------------------------------------------------------------------------------------

namespace {

// Creates texture s_tex_next of the set; 0 when the resource-header walk meets a header of no
// known type.
int32_t CreateTexture(XMTSET& x) {
  uint32_t i = s_tex_next;
  if (s_tex_walk + 4 > x.resource_header_size) return 0;
  uint32_t common;
  std::memcpy(&common, x.resource_headers + s_tex_walk, 4);
  D3DResource probe{common, 0, 0};
  uint32_t step = probe.GetSize();
  if (step == 0) return 0;
  s_tex_walk += step;
  uint8_t* block = static_cast<uint8_t*>(*x.texture_block_handle);
  D3DTexture* t = xmtGetTextureHeader(block, i);
  if (!t) return 0;
  x.texture_array[i] = t;
  GLuint name = 0;
  glGenTextures(1, &name);
  t->Lock = name;
  if (!(t->Format & kD3DFormatCubeMap)) {
    glBindTexture(GL_TEXTURE_2D, name);
    xmtBrg_makeTexture(&x, int(i));
    glBindTexture(GL_TEXTURE_2D, 0);
  } else {
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    xmtBrg_makeCubeTexture(&x, int(i));
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  }
  ++s_tex_next;
  return 1;
}

uint32_t TextureCount(const XMTSET& x) {
  if (!x.texture_block_handle) return 0;
  return static_cast<const TAG_XTEXHEAD*>(*x.texture_block_handle)->texnum;
}

}  // namespace

int32_t LoadTextures(XMTSET* xmtset) {
  XMTSET& x = *xmtset;
  if (!x.texture_block_handle) return -1;
  uint8_t* block = static_cast<uint8_t*>(*x.texture_block_handle);
  uint32_t texnum = TextureCount(x);
  bool game = GetCurrentMode() == MODE_GAME;
  if (x.texture_load_mode == 0) {
    if (texnum == 0) return 1;
    XPR_HEADER* bundle = xmtGetBundle(block);
    if (!bundle || bundle->dwMagic != kXprMagic) {
      std::printf("ERROR: Invalid Xbox Packed Resource (.xpr) file\n");
      return -1;
    }
    x.resource_headers = reinterpret_cast<uint8_t*>(bundle) + sizeof(XPR_HEADER);
    x.pixel_data = x.resource_headers + bundle->dwHeaderSize - sizeof(XPR_HEADER);
    x.resource_header_size = bundle->dwHeaderSize - uint32_t(sizeof(XPR_HEADER));
    x.pixel_data_size = bundle->dwTotalSize - bundle->dwHeaderSize;
    if (!AllocPinned(HMM_OBJ, &x.texture_array_handle, sizeof(D3DTexture*) * texnum)) return -1;
    x.texture_array = static_cast<D3DTexture**>(*x.texture_array_handle);
    std::memset(x.texture_array, 0, sizeof(D3DTexture*) * texnum);
    x.texture_load_mode = 3;
    s_tex_next = 0;
    s_tex_walk = 0;
    if (game) return 0;
  } else if (s_tex_next >= texnum) {
    // Only the headers stay: the pixel data is the block's tail and lives on in OpenGL.
    hmmUnlockH(x.texture_block_handle);
    hmmRealloc(&x.texture_block_handle, int32_t(x.last_size - x.pixel_data_size));
    hmmLockH(x.texture_block_handle);
    x.pixel_data = nullptr;
    return 1;
  }
  uint32_t budget = game ? 20 : texnum;
  for (uint32_t n = 0; n < budget && s_tex_next < texnum; ++n)
    if (!CreateTexture(x)) {
      std::printf("LoadTextures: texture %u: resource header of no known type\n", s_tex_next);
      return -1;
    }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// 7. Lookups and freeing
// ---------------------------------------------------------------------------------------------

XMTOBJECT* GetXmtObject(uint32_t id, XMTSET** xmtset) {
  XMTSET* x = GetXmtset(int32_t(id >> 16));
  if (xmtset) *xmtset = x;
  if (!x) return nullptr;
  XMTOBJECT* table = ObjectTable(*x);
  uint32_t object = id & 0xFFFF;
  if (!table || object >= uint32_t(x->object_count)) return nullptr;
  return &table[object];
}

D3DTexture* get_model_texture(uint32_t texid) {
  XMTSET* x = GetXmtset(int32_t(texid >> 16));
  if (!x || !x->texture_array || (texid & 0xFFFF) >= TextureCount(*x)) return nullptr;
  return x->texture_array[texid & 0xFFFF];
}

D3DTexture* set_model_texture(uint32_t texid, D3DTexture* texture) {
  XMTSET* x = GetXmtset(int32_t(texid >> 16));
  if (!x || !x->texture_array || (texid & 0xFFFF) >= TextureCount(*x)) return nullptr;
  D3DTexture* old = x->texture_array[texid & 0xFFFF];
  x->texture_array[texid & 0xFFFF] = texture;
  return old;
}

int32_t FreeXmtset(XMTSET* xmtset) {
  int32_t set = GetXmtsetIndex(xmtset);
  if (set < 0) return 0;
  XMTSET& x = *xmtset;
  if (set == s_active_set) {
    // Its reads in flight would land in blocks nobody owns.
    ReadXmtsetCancelAll();
    s_active_set = -1;
  }
  // Whatever a set got before it stopped is released, whichever stage it reached.
  if (XMTOBJECT* table = ObjectTable(x)) {
    for (int32_t i = 0; i < x.object_count; ++i) {
      XMTOBJECT& o = table[i];
      hmmFreeH(&o.matrices_handle);
      if (o.program_records) {
        int32_t n = o.header->numof_vtx_formats * o.header->numof_materials;
        for (int32_t k = 0; k < n; ++k) vsDeleteVertexShader(&o.program_records[k]);
      }
      hmmFreeH(&o.program_records_handle);
      if (o.buffer_table) {
        for (int32_t f = 0; f < o.header->numof_vtx_formats; ++f) {
          XMTVTXBUF& e = o.buffer_table[f];
          if (o.vtx_formats[f].numof_stream >= 1) {
            glDeleteBuffers(o.vtx_formats[f].numof_stream, e.name);
            glDeleteBuffers(1, &e.name[4]);
          }
        }
      }
      hmmFreeH(&o.buffer_table_handle);
    }
  }
  hmmFreeH(&x.object_table_handle);
  hmmFreeH(&x.model_block_handle);
  if (x.texture_block_handle && x.texture_load_mode == 3) {
    // The set's own headers name its textures, whatever the texture array was switched to since:
    // a texture lent from another set (or the environment cube map) is not ours to delete, and
    // one of ours that was replaced would otherwise be left behind.
    uint8_t* block = static_cast<uint8_t*>(*x.texture_block_handle);
    D3DTexture* cube = Envmap_GetCubeMap();
    uint32_t n = TextureCount(x);
    for (uint32_t i = 0; i < n; ++i) {
      D3DTexture* t = xmtGetTextureHeader(block, i);
      if (!t || t == cube || !t->Lock) continue;
      GLuint name = t->Lock;
      glDeleteTextures(1, &name);
      t->Lock = 0;
    }
  }
  hmmFreeH(&x.texture_block_handle);
  hmmFreeH(&x.texture_array_handle);
  hmmFreeH(&x.head_handle);
  ResetSet(x);
  return 1;
}

int32_t FreeObjectData(int32_t set) {
  XMTSET* x = GetXmtset(set);
  if (!x) return 0;
  return FreeXmtset(x);
}

void FreeObjectDataAll() {
  for (int32_t s = 1; s < kXmtSetNum; ++s) FreeXmtset(&XmtSetArray[s]);
}

// ---------------------------------------------------------------------------------------------
// 8. Object database
// ---------------------------------------------------------------------------------------------
//
// The unpacked file: 43 u32 offsets, one per first character '0' to 'Z', each to a list of pairs
// {u32 name offset, i32 id} ended by id -1; offsets from the file start. The whole file is checked
// once when it arrives; the lookups then read it in place through its handle.

namespace {

constexpr int kObjDbLists = 43;
constexpr char kObjDbMessageName[] = "data/object_db_bin.gz";

int32_t s_db_mode;
TAG_fld_node* s_db_node;
uint32_t s_db_number;  // request number of s_db_node

bool DbNodeOurs() { return s_db_node && s_db_node->in_use && s_db_node->request_number == s_db_number; }
void** s_db_handle;
uint32_t s_db_size;
std::map<std::string, int32_t> object_database_map;

uint32_t Word(const uint8_t* b, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, b + at, 4);
  return v;
}

// Every list and name inside the file, every name ended within it.
bool CheckObjectDb(const uint8_t* b, uint32_t size) {
  if (size < kObjDbLists * 4) return false;
  for (int c = 0; c < kObjDbLists; ++c) {
    uint32_t at = Word(b, c * 4);
    for (;;) {
      if (at > size || size - at < 8) return false;
      if (int32_t(Word(b, at + 4)) == -1) break;
      uint32_t name = Word(b, at);
      if (name >= size || !std::memchr(b + name, 0, size - name)) return false;
      at += 8;
    }
  }
  return true;
}

const uint8_t* Db() { return s_db_handle ? static_cast<const uint8_t*>(*s_db_handle) : nullptr; }

}  // namespace

void InitLoadObjectDataBase() {
  if (DbNodeOurs()) FileLoadRequestClose(s_db_node);
  s_db_node = nullptr;
  s_db_mode = 0;
}

void FreeObjectDataBase() {
  InitLoadObjectDataBase();
  hmmFreeH(&s_db_handle);
  s_db_size = 0;
  object_database_map.clear();
}

int32_t LoadObjectDataBase() {
  switch (s_db_mode) {
    case 0:
      s_db_node = FileLoadRequestOpen(kObjDbMessageName, HMM_MAIN);
      if (s_db_node) {
        s_db_number = s_db_node->request_number;
        s_db_mode = 1;
      }
      return 1;
    case 1: {
      if (!DbNodeOurs()) {
        s_db_mode = 0;  // cancelled under us: ask again
        return 1;
      }
      if (!FileLoadRequestIsDone(s_db_node)) return 1;
      TAG_fld_node* n = s_db_node;
      s_db_node = nullptr;
      s_db_mode = 3;
      if (FileLoadRequestIsFailed(n)) {
        FileLoadRequestClose(n);
        std::printf("LoadObjectDataBase: %s not loaded\n", kObjDbMessageName);
        return 0;
      }
      void* addr = nullptr;
      uint32_t size = 0;
      FileLoadRequestCloseGetBufAddr(n, &addr, &size, &s_db_handle);
      if (!s_db_handle) return 0;
      hmmLockH(s_db_handle);
      hmmKeepH(s_db_handle);
      const uint8_t* b = Db();
      if (!CheckObjectDb(b, size)) {
        std::printf("LoadObjectDataBase: %s: a list or name lies outside the file\n",
                    kObjDbMessageName);
        hmmFreeH(&s_db_handle);
        return 0;
      }
      s_db_size = size;
      object_database_map.clear();
      for (int c = 0; c < kObjDbLists; ++c)
        for (uint32_t at = Word(b, c * 4); int32_t(Word(b, at + 4)) != -1; at += 8)
          object_database_map.emplace(reinterpret_cast<const char*>(b + Word(b, at)),
                                      int32_t(Word(b, at + 4)));  // the first id stays
      return 0;
    }
    default:
      return 0;
  }
}

int32_t GetObjId_map(const char* name) {
  if (!name) return -1;
  auto it = object_database_map.find(name);
  return it == object_database_map.end() ? -1 : it->second;
}

int32_t GetObjId(const char* name) {
  const uint8_t* b = Db();
  if (!name || !b) return -1;
  int c = static_cast<unsigned char>(name[0]);
  if (c < '0' || c > 'Z') return -1;
  for (uint32_t at = Word(b, uint32_t(c - '0') * 4); int32_t(Word(b, at + 4)) != -1; at += 8)
    if (std::strcmp(reinterpret_cast<const char*>(b + Word(b, at)), name) == 0)
      return int32_t(Word(b, at + 4));
  return -1;
}
