// The cut-scene player: scene files made in the animation tool, played by the AUTOSCENE task
// (slot 6, behaviour 31) for the ending.
//
// A scene file ("data/as_..._bin.gz", a sized gzip file) holds a header, a table of tracks and per
// track key-frame curves and timed command lists: the camera, hierarchies of model objects,
// characters, the playback speed, filters and gold leaf. It is loaded into the CS heap; every
// offset, count, node and name in it is checked against the unpacked size while its offsets are
// turned into self-relative ones, once, and a file that fails is named and the scene ends.
//
// Sections:
//   1. the file's records (offsets relocated in place)
//   2. the task's work, tracks and character blocks
//   3. operations (course/autoscene.cpp) and the per-scene callbacks (course/as_func.cpp)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/prj_math.h"
#include "core/reloc.h"
#include "render/dx_math.h"

struct tagEvWorkRobot;
struct TAG_fld_node;

// ---------------------------------------------------------------------------------------------
// 1. File records
// ---------------------------------------------------------------------------------------------

enum : uint32_t {
  kAsTrackCamera = 0,
  kAsTrackObject = 1,
  kAsTrackChara = 2,
  kAsTrackSpeed = 5,
  kAsTrackFilter = 6,
  kAsTrackGoldLeaf = 8,
};

struct AS_TIMING {
  uint32_t unread;
  int32_t frames;
  float rate;
};
static_assert(sizeof(AS_TIMING) == 12, "timing block is three words");

// A timed command list: entries {frame, code, size in words (the whole entry), arguments}, ended
// by frame -1.
struct AS_SEQ {
  int32_t frame;
  int32_t code;
  int32_t size;
};
static_assert(sizeof(AS_SEQ) == 12, "a command head is three words");

struct AS_TRACK_REC {
  uint32_t type;
  RelOff<uint8_t> data;
  RelOff<int32_t> seq;  // a command list, or null
};
static_assert(sizeof(AS_TRACK_REC) == 12, "a track record is three words");

struct AS_HEADER {
  uint32_t unread;
  RelOff<AS_TIMING> timing;
  int32_t track_count;
  RelOff<AS_TRACK_REC> tracks;
  RelOff<const char> name;
};
static_assert(sizeof(AS_HEADER) == 20, "the header is five words");

// Camera curves: eye x y z, look-at x y z, roll, focal length (mm).
struct AS_CAM_DAT {
  float aperture;
  FCDATA fc[8];
};
static_assert(sizeof(AS_CAM_DAT) == 68, "camera record");

enum : uint32_t {
  kAsNodeVisible = 1u << 8,
  kAsNodeStarted = 1u << 9,
};
constexpr uint32_t kAsNoSlot = 0xFFFFFFFFu;
constexpr int kAsNodeCurves = 10;  // position x y z, rotation x y z, three spares, visibility

struct AS_OBJ_DAT {
  uint32_t flags;
  uint32_t id;
  uint32_t model;  // filled at start
  RelOff<const char> name;
  float pos[3];
  float rot[3];    // radians, applied z-y-x
  float spare[3];
  uint32_t slot;   // matrix slot, kAsNoSlot none
  RelOff<FCDATA> curves;
  int32_t child_count;
  RelOff<AS_OBJ_DAT> children;
};
static_assert(sizeof(AS_OBJ_DAT) == 68, "an object node is 68 bytes");

struct AS_CHARA_NODE {
  uint32_t w0;
  float pos[3];
  float rot[3];
  float spare[3];
  uint32_t w10;
  RelOff<AS_OBJ_DAT> link;  // the object node whose matrix slot is the parent, or null
  RelOff<FCDATA> curves;
  uint32_t w13;
  RelOff<AS_CHARA_NODE> next;
};
static_assert(sizeof(AS_CHARA_NODE) == 60, "a character node is 15 words");

struct AS_CHARA_DAT {
  uint32_t w0;
  int32_t kind;  // 0 the driver, 1 and 2 the heroines, others the course set's character
  RelOff<uint8_t> extra;
  RelOff<AS_CHARA_NODE> first;
};
static_assert(sizeof(AS_CHARA_DAT) == 16, "a character record is four words");

struct AS_SPEED_DAT {
  FCDATA fc[2];  // frames advanced a frame, global time ratio
};

struct AS_FILTER_ENT {
  int32_t id;  // -1 ends the list
  RelOff<FCDATA> block;  // two curves
};
static_assert(sizeof(AS_FILTER_ENT) == 8, "a filter entry is 8 bytes");

// Checks a loaded scene of `size` bytes and relocates its offsets in place. On failure *why says
// what was wrong; the block is then unusable (partly relocated) and is freed by the caller.
bool RelocateAutoscene(uint8_t* data, size_t size, const char** why);

// ---------------------------------------------------------------------------------------------
// 2. The task's work
// ---------------------------------------------------------------------------------------------

enum : uint32_t {
  kAsRunning = 1u << 0,
  kAsFirstFrame = 1u << 1,
  kAsEnd = 1u << 2,
  kAsStarted = 1u << 3,
  kAsPaused = 1u << 6,
  kAsHoldAtEnd = 1u << 11,
  kAsVista = 1u << 12,
};
enum : int32_t {
  kAsIdle = 0,
  kAsStartRequested = 1,
  kAsLoading = 2,
  kAsPlaying = 3,
  kAsHeld = 4,
  kAsFinishing = 5,
};
enum : uint32_t {
  kAsTrackActive = 1u << 0,
  kAsTrackWhilePaused = 1u << 7,
  kAsTrackPhase2 = 1u << 10,
};

struct AS_CHARA_BLOCK {
  uint32_t flags;   // bit 9 shown
  int32_t chrset;
  AS_CHARA_DAT* data;
  int32_t event;    // of the character task, 401 none
  tagEvWorkRobot* robot;
  _D3DMATRIX base;
  uint32_t motion;
  float speed;
  int32_t loops;
};

struct AS_TRACK {
  uint32_t flags;
  int32_t index;
  uint32_t type;
  void** block_handle;  // character block
  void* data;           // objects: the root node; characters: the character block
  const AS_TRACK_REC* rec;
  uint8_t* file_data;
  int32_t* seq;
  int32_t* cmd;         // current command
};

typedef void (*AsFunc)(void* work);
typedef void (*AsCmdFunc)(void* work, int32_t code, const int32_t* args);

struct AUTOSCN {
  uint32_t flags;
  float time;
  float duration;
  float acc;       // frames
  int32_t frame;
  int32_t counter;
  int32_t state;
  int32_t phase;
  AsFunc ctrl_func;
  AsFunc disp_func;
  AsCmdFunc cmd_func;
  float eye[3];
  float look[3];
  float fov;
  float roll;
  int32_t scene;
  int32_t row;
  AS_HEADER* data;
  AS_CAM_DAT* camera;
  int32_t track_count;
  void** track_handle;
  AS_TRACK* tracks;
  AS_SPEED_DAT* speed_track;
  float time_ratio;
  float speed;
  int32_t matrix_count;
  void** matrix_handle;
  _D3DMATRIX* matrices;
  void** data_handle;
  uint32_t data_size;
  TAG_fld_node* node;
  int32_t load_mode;  // 0, 1 loading, 3 done
  char path[64];      // "data/" and the row's name; the loader reads it while the request runs
};

// The scenes: {load from a file, file name, extra-track record}. Row 0 is no scene.
struct AS_DATA_ROW {
  uint32_t from_file;
  const char* name;
  const AS_TRACK_REC* extra;
};
constexpr int kAsScenes = 57;
extern const AS_DATA_ROW autoscene_data_table[kAsScenes];

// ---------------------------------------------------------------------------------------------
// 3. Operations
// ---------------------------------------------------------------------------------------------

void StartAutoscene(long scene);
void CancelAutoscene();
void ChangeAutoscene(long scene);
long CheckAutoscene();
long GetAutosceneStatus();
long GetAutosceneFrame();
long GetAutosceneMaxFrame();
const char* GetAutosceneName();
long PauseAutoscene(long on);
void SetAutosceneEndStop(long on);
const AS_OBJ_DAT* GetObjectMatrix(long track, uint32_t node, _D3DMATRIX* out);
const AS_OBJ_DAT* GetObjectNodeMatrix(uint32_t packed, _D3DMATRIX* out);
const AS_OBJ_DAT* CalcObjectMatrix(const AS_OBJ_DAT* root, uint32_t id, _D3DMATRIX* out);
const AS_OBJ_DAT* CalcObjectMatrixByName(const AS_OBJ_DAT* root, const char* name, _D3DMATRIX* out);
long CloseAutosceneTrack(long track);
// The task's work, null while it is not open.
AUTOSCN* GetAutosceneWork();

// Model ids of the car parts and eyes a scene's node names map to (model set 189), -1 none.
int32_t GetAutoSceneCarObjname(const char* name);
int32_t GetAutoSceneCharEyeObjname(const char* name);
// The character set of a character track's kind.
int32_t get_chrset(int32_t kind);
// The face or hand name a scene's command gives for a character of set `chrset`, as the ending's
// heroine choice changes it, into `out` (`size` bytes, always ended). False when it does not fit.
bool AsCharaPartName(const char* name, int32_t chrset, char* out, size_t size);
// True when the camera track has a cut (two keys one frame apart) around the scene's frame.
bool CheckCameraChange(const AUTOSCN* as);
// The player car's part-visibility word the scene's car-part nodes set.
uint32_t GetAutoscenePartVisibility();
// The character events whose swinging chains a motion command rebuilt in the playing scene, oldest
// first (what tests read; each scene's start empties it), and its reset.
const std::vector<int32_t>& AutosceneChainRebuilds();
void ClearAutosceneChainRebuilds();

// The per-scene callbacks (as_func.cpp): {scene, control, draw, command}, ended by scene 0.
struct AS_FUNC_ROW {
  int32_t scene;
  AsFunc ctrl;
  AsFunc disp;
  AsCmdFunc cmd;
};
extern const AS_FUNC_ROW as_func_tbl[];
// Which: 0 control, 1 draw, 2 command; null when the scene has none.
void* FindAsFunc(int32_t scene, int32_t which);
void as_sub_AddTrackPhase2(AUTOSCN* as, int32_t track);
void as_sub_ClrTrackPhase2(AUTOSCN* as, int32_t track);
int32_t as_sub_GetIntframe(const AUTOSCN* as);
int32_t as_sub_GetMaxframe(const AUTOSCN* as);
float as_sub_GetTime(const AUTOSCN* as);
int32_t as_sub_GetTrackId(const AUTOSCN* as, uint32_t type);
const AS_OBJ_DAT* as_sub_CalcObjectMatrixByName(const AUTOSCN* as, int32_t track, const char* name, _D3DMATRIX* out);
void as_sub_SetVistaframe(AUTOSCN* as, int32_t on);
