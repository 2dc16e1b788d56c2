// Model-set registry: one record per model set, the staged loader that the file loader steps once a
// frame, lookups by model id, freeing, and the object database of model-object names.
//
//  XMTSET, XMTOBJECT        the set record (shared with the texture bridge) and one object's record
//  registry                 InitXmtset, GetXmtset, GetXmtObject, requests, frees, set file names
//  loader steps             LoadXmtsetObject and the stages of states 1 to 6
//  vertex conversion        see render/vkx_decl.h
//  object database          LoadObjectDataBase, GetObjId, GetObjId_map
//
// Handles are handle-heap handles (core/memory.h): *handle is the block's address while the block
// lives, so the bridge reads blocks through them rather than through addresses kept elsewhere.
// Every block whose address a record keeps is locked, so compaction never moves it.
#pragma once

#include <cstdint>

#include "core/memory.h"
#include "render/vkx_decl.h"
#include "render/xmt_format.h"

constexpr int kXmtSetNum = 330;

struct XMTSET {
  TAG_XMTHEAD* head;          // the set's 20-byte head block, or null
  uint8_t* resource_headers;  // first byte after the bundle's XPR_HEADER
  uint8_t* pixel_data;        // the bundle's pixel data
  int32_t object_count;       // 0 until the object table is built
  int32_t loaded;             // 1 once the last block read arrived
  int32_t state;              // load state 0 to 7; 7 idle
  uint32_t last_size;         // bytes of the last block read
  void** head_handle;
  void** object_table_handle;   // XMTOBJECT table (heap "OBJ")
  void** texture_array_handle;  // texture-header pointers (heap "OBJ")
  D3DTexture** texture_array;   // one texture header per texture index
  void** model_block_handle;    // unpacked, mounted model block
  void** texture_block_handle;  // unpacked, mounted texture block
  hmmHeapType heap_type;
  int32_t memory_type;            // 0 plain request, 1 hold request; recorded only
  int32_t texture_load_mode;      // 0 before texture creation, 3 while it runs
  uint32_t resource_header_size;  // bundle header size - 12
  uint32_t pixel_data_size;       // bundle total size - header size
};

// One entry per vertex format of an object: the buffers of its streams, its index buffer
// (name[4]) and the bytes of one converted vertex.
struct XMTVTXBUF {
  uint32_t name[5];
  uint32_t stride;
};

struct XMTOBJECT {
  void** program_records_handle;    // heap "TEMP"
  VtxShaderInfo* program_records;   // [format * numof_materials + material]
  _D3DMATRIX* matrices;             // own 16-byte aligned copy, or null
  uint8_t* object_data;             // the object in the model block
  ObjectHeader* header;
  CullingNode* cull_nodes;
  ModelHeader* models;
  VtxGroupInfo* vtx_groups;
  MatGroupInfo* mat_groups;
  PrimitiveList* primitives;
  VtxFormatList* vtx_formats;
  MaterialList* materials;
  MaterialColor* mat_colors;
  void** matrices_handle;      // heap "TEMP"; null when the object has no matrices
  void** buffer_table_handle;  // heap "TEMP"
  XMTVTXBUF* buffer_table;     // one entry per vertex format
};

extern XMTSET XmtSetArray[kXmtSetNum];

// Model sets the game's flow asks for by number (the rest come from the stage, car and character
// tables): each name follows the set's file, "data/<name>_xmt.gz".
enum : int32_t {
  kXmtCommon = 0,            // obj_common, resident from the boot
  kXmtOthCar = 14,           // obj_othcar
  kXmtCourseObjCommon = 87,  // obj_course_obj_common
  kXmtVShadow = 186,         // obj_vshadow
  kXmtPcColor = 187,         // obj_pc_color
  kXmtDriverRival = 188,     // obj_driver_rival
  kXmtChrDrM00 = 190,        // obj_chr_dr_m00 to m08 are 190 to 198
  kXmtChrDrM01 = 191,
  kXmtChrDrM05 = 195,
  kXmtChrDrM06 = 196,
  kXmtChrDrM07 = 197,
  kXmtChrDrM08 = 198,
  kXmtChrDrGh00 = 199,       // obj_chr_dr_gh00
  kXmtDriverGal = 200,       // obj_driver_gal
  kXmtDriverGalUsa = 201,    // obj_driver_galusa
  kXmtChrDrG00Usa = 202,     // obj_chr_dr_g00_usa to g04_usa are 202 to 206
  kXmtChrDrG01Usa = 203,
  kXmtChrDrG02Usa = 204,
  kXmtEndProperty = 208,     // obj_end_property
  kXmtChrAut04Cvt = 299,     // obj_chr_aut04_cvt
  kXmtRcAll = 324,           // obj_rc_all
};

// ---- registry -------------------------------------------------------------------------------

void InitXmtset();
XMTSET* GetXmtset(int32_t set);   // null outside 0 to 329
XMTSET* GetXmtHead(int32_t set);  // the same
int32_t GetXmtsetIndex(const XMTSET* xmtset);  // -1 for a record not in XmtSetArray
// The object of a model id (set << 16 | object); *xmtset gets the set's record when given. Null
// when the set has no object table or the object is not below its count.
XMTOBJECT* GetXmtObject(uint32_t id, XMTSET** xmtset = nullptr);
int32_t GetXmtLoadCondition(int32_t set);  // 1 loaded and idle
// The set's file, "data/..._xmt.gz"; null outside 0 to 329.
const char* GetXmtFileName(int32_t set);
int32_t GetProcessDivNum(int32_t set);

void LoadXmtsetObjectRequestOpen(int32_t set, hmmHeapType heap);
void LoadXmtsetHoldObjectRequestOpen(int32_t set, hmmHeapType heap);
void LoadXmtsetObjectRequestOpenSub(int32_t set, hmmHeapType heap, int32_t memtype);
// The file loader's server for model sets: 1 when a set had work this frame, else 0.
int32_t LoadXmtsetObjectRequesExecServer();
int32_t LoadXmtsetObjectRequestIsDone(int32_t set);
int32_t LoadXmtsetObjectRequestIsDoneAll();

int32_t FreeObjectData(int32_t set);
void FreeObjectDataAll();  // sets 1 to 329
int32_t FreeXmtset(XMTSET* xmtset);
// Drops the block reads and the file-size request in flight; the sets keep their states.
void ReadXmtsetCancelAll();

// Texture ids: set << 16 | texture index. Null (and nothing replaced) for an id outside the set.
D3DTexture* get_model_texture(uint32_t texid);
D3DTexture* set_model_texture(uint32_t texid, D3DTexture* texture);

// ---- loader steps (each non-zero when its stage is complete) ---------------------------------

int32_t LoadXmtsetObject(int32_t set);
int32_t ReadXmtsetHeader(const char* name, int32_t set);
int32_t ReadXmtsetVertex(const char* name, int32_t set);
int32_t ReadXmtsetTexture(const char* name, int32_t set);
int32_t ReadObjectFile(int32_t set);
void InitReadObjectFile();
void InitVertexBuffers();
int32_t CreateVertexBuffersMain(int32_t set);
void CreateVertexBufferLumpSub(XMTSET* xmtset, int32_t first, int32_t end);
int32_t CreateVertexBufferDiv();
int32_t LoadTextures(XMTSET* xmtset);

// ---- object database ("data/object_db_bin.gz") -----------------------------------------------

void InitLoadObjectDataBase();
// Stepped by the boot mode until it returns 0.
int32_t LoadObjectDataBase();
int32_t GetObjId_map(const char* name);
int32_t GetObjId(const char* name);
// Drops the database (tests; the game keeps it for the whole run).
void FreeObjectDataBase();
