// Sprite animations: the player's slots and task, the animation sets, and the two animation formats
// (layered compositions and model hierarchies) with their evaluation and drawing.
//
//  1. layered-composition records (mounted in place: offsets become self-relative)
//  2. model-hierarchy records
//  3. animation sets (sprani_set.cpp)
//  4. layered format: mounting, evaluation, drawing (sprani_aet.cpp)
//  5. hierarchy format: mounting, evaluation, drawing (sprani_hrc.cpp)
//  6. the player: slots, task, one-off draws (sprani.cpp)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/memory.h"
#include "core/reloc.h"
#include "render/dx_math.h"

struct tagXSTSET;
struct tagSPRARGS2;

// ---------------------------------------------------------------------------------------------
// 1. Layered compositions
// ---------------------------------------------------------------------------------------------

struct AET_Key {
  float frame, value, in_slope, out_slope;  // slopes in value per frame
};

struct AET_Fcurve {
  int32_t n;
  RelOff<AET_Key> keys;
};

struct AET_FootEntry {
  uint32_t sprite;  // texture index; the set's index in bits 16-31 once loaded
  float l, t, r, b;
};

struct AET_Footage {
  int32_t w, h;
  int32_t rate;  // sequence rate
  int32_t n;
  RelOff<AET_FootEntry> entries;
  uint32_t current;  // current sprite id
};

struct AET_Layer;

struct AET_Comp {
  int32_t w, h;
  float start, end, fps;
  uint32_t unused[3];
  int32_t layer_count;
  RelOff<AET_Layer> layers;
};

struct AET_Marker {
  uint32_t w0;
  RelOff<uint8_t> w1;
};

// Evaluated values of a layer, in the order of its first eight curves.
enum { AET_ANCHOR_X, AET_ANCHOR_Y, AET_POS_X, AET_POS_Y, AET_SCALE_X, AET_SCALE_Y, AET_ROT,
       AET_OPACITY };

struct AET_Layer {
  RelOff<char> name;
  float start, end;
  float offset, stretch;
  uint16_t flags;  // bit 0 visible
  uint8_t unused22;
  uint8_t source_kind;  // 0 footage, 2 composition
  RelOff<uint8_t> source;
  RelOff<AET_Layer> parent;
  int32_t marker_count;
  RelOff<AET_Marker> markers;
  uint8_t blend;  // 4 additive
  uint8_t unused41;
  uint8_t matte;  // holds the layer back as the mask of the next drawn layer
  uint8_t unused43;
  float val[8];
  AET_Fcurve curve[8];
  float ext[4];
  AET_Fcurve ext_curve[4];

  AET_Footage* footage() const {
    return source_kind == 0 ? reinterpret_cast<AET_Footage*>(source.Get()) : nullptr;
  }
  AET_Comp* comp() const {
    return source_kind == 2 ? reinterpret_cast<AET_Comp*>(source.Get()) : nullptr;
  }
};

struct AET_Scene {
  int32_t comp_count;
  RelOff<AET_Comp> comps;
  int32_t footage_count;
  RelOff<AET_Footage> footages;
  int32_t n3;
  RelOff<uint8_t> t3;
  int32_t n4;
  RelOff<uint8_t> t4;
};

static_assert(sizeof(AET_Key) == 16, "key is 16 bytes");
static_assert(sizeof(AET_Fcurve) == 8, "curve is 8 bytes");
static_assert(sizeof(AET_FootEntry) == 20, "footage entry is 20 bytes");
static_assert(sizeof(AET_Footage) == 24, "footage is 24 bytes");
static_assert(sizeof(AET_Comp) == 40, "composition is 40 bytes");
static_assert(sizeof(AET_Layer) == 188, "layer is 188 bytes");
static_assert(sizeof(AET_Scene) == 32, "scene is 32 bytes");
static_assert(offsetof(AET_Layer, val) == 44 && offsetof(AET_Layer, curve) == 76 &&
                  offsetof(AET_Layer, ext_curve) == 156,
              "layer field offsets");

constexpr int kAetStackDepth = 9;  // layer nesting the drawing state can save

struct SPRANIME {
  float rot_stack[10];
  float scale_stack[10][2];
  float rot;
  float scale_x, scale_y;
  int32_t depth;
  uint32_t unused;
  uint32_t flag_3d;
  SPRANIME();
};
extern SPRANIME sprani_aeauth;

struct SPR_MASK;
extern SPR_MASK spr_mask;
// The pending-mask flag of the mask store.
void sprMaskClearPending();

// ---------------------------------------------------------------------------------------------
// 2. Model hierarchies
// ---------------------------------------------------------------------------------------------

struct AT_Fcurve {
  int32_t n;
  RelOff<AET_Key> keys;  // frame field holds seconds
};

struct AT_Pack {
  uint32_t unused;
  int32_t n;
  RelOff<AT_Fcurve> curves;
};

struct AT_PackTable {
  int32_t n;
  RelOff<AT_Pack> packs;
};

struct AT_AnimData {
  int32_t start, end;
  float fps;
  AT_PackTable node, unused, material, texture;
};

struct tagAT_Shape;

struct tagAT_Hrc {
  int32_t track;
  float val[9];  // x 4, y 8, ..., rotation 24, scale x 28, scale y 32
  int32_t visible;
  RelOff<tagAT_Shape> shape;
  RelOff<tagAT_Hrc> next;
  RelOff<tagAT_Hrc> sub;
};

struct AT_Material {
  uint32_t attr;
  int32_t track;
  float val[17];  // the last is the transparency
  RelOff<struct AT_TexTrack> tex;
  float extra;
  RelOff<uint8_t> unused84;
};

struct AT_TexData0 {
  uint32_t unused;
  float val[5];  // 12: u offset, 16: v offset
  int32_t wrap;  // bit 0 repeat u, bit 1 repeat v
  int32_t word28;
  int32_t texture;  // texture index within the sprite set
};

struct AT_TexItem {
  uint32_t unused;
  float value;
};

struct AT_TexData1 {
  uint32_t unused;
  int32_t n;
  RelOff<AT_TexItem> items;
};

struct AT_TexTrack {
  int32_t track;
  int32_t kind;
  RelOff<uint8_t> data;
};

struct AT_MaterialRef {
  RelOff<AT_Material> material;
};

struct AT_Point3 {
  float x, y, z;
};
struct AT_UV {
  float u, v;
};

struct tagAT_Shape {
  uint32_t unused0, unused4;
  RelOff<AT_Point3> points;  // four corners, triangle-strip order
  uint32_t unused12;
  RelOff<uint8_t> o16;
  uint32_t unused20;
  RelOff<uint8_t> o24, o28, o32;
  RelOff<AT_UV> uv;  // 36
  RelOff<uint8_t> o40;
  RelOff<AT_MaterialRef> material;  // 44
  uint32_t unused48;
  RelOff<uint8_t> o52;
};

struct AT_ModelData {
  RelOff<tagAT_Hrc> root;
  int32_t shape_count;
  RelOff<tagAT_Shape> shapes;
  int32_t material_count;
  RelOff<AT_Material> materials;
  int32_t textrack_count;
  RelOff<AT_TexTrack> textracks;
};

static_assert(sizeof(AT_AnimData) == 44, "motion record is 44 bytes");
static_assert(sizeof(tagAT_Hrc) == 56, "node is 56 bytes");
static_assert(sizeof(tagAT_Shape) == 56, "shape is 56 bytes");
static_assert(sizeof(AT_Material) == 88, "material is 88 bytes");
static_assert(sizeof(AT_TexTrack) == 12, "texture track is 12 bytes");
static_assert(sizeof(AT_TexData0) == 36, "texture data is 36 bytes");
static_assert(sizeof(AT_ModelData) == 28, "model record is 28 bytes");

// ---------------------------------------------------------------------------------------------
// 3. Animation sets (32 to 81)
// ---------------------------------------------------------------------------------------------

constexpr int kSpraniFirstSet = 32;
constexpr int kSpraniSetCount = 50;

void InitSpraniset();
void InitSpranisetCountry(int32_t country);
// The name a set's two files share (between "ani_sprani_"/"spr_sprani_" and ".gz"/"_xst.gz"), or
// null for rows without a file.
const char* SpraniSetName(int32_t set);
const char* GetSpraniPath(int32_t set);
// Makes a set a model-hierarchy set read from the model file `name` (kept by pointer) until the
// next InitSpraniset; the game's sets have no model file.
void SetSpraniModelFile(int32_t set, const char* name);
void LoadSpraniRequestOpen(long set, hmmHeapType heap);
// The file loader's server for sprite-animation sets: 1 when a set had work this frame, else 0.
int32_t LoadSpraniRequesExecServer();
int32_t LoadSpranisetSprite(long set);
int32_t LoadSpraniRequestIsDone(long set);
int32_t LoadSpraniRequestIsDoneAll();
int32_t FreeSpraniData(long set);
void FreeSpraniDataAll();
int32_t SPRANISET_IsAeauth(int32_t set);
// The mounted model table / animation table of a set (null outside 32-81 or when not loaded).
uint32_t* GetSprModelData(long set);
uint32_t* GetSprAnimData(long set);
// Entries in a set's animation table (0 when not loaded).
uint32_t GetSprAnimCount(long set);
// Animation n of a loaded layered set, or null.
AET_Scene* GetSprAnimScene(long set, uint32_t n);
// Motion n / model n of a loaded hierarchy set, or null.
AT_AnimData* GetSprAnimMotion(long set, uint32_t n);
AT_ModelData* GetSprModel(long set, uint32_t n);

// ---------------------------------------------------------------------------------------------
// 4. Layered format
// ---------------------------------------------------------------------------------------------

// Mounts a scene that lies in the block [base, base + size) read from `file`; 0 (and a line
// naming the file) when an offset or count points outside the block or a link does not lead to a
// record of the same scene.
int32_t AET_convScene(AET_Scene* scene, uint8_t* base, size_t size, const char* file);
int32_t AET_convLayer(AET_Layer* layer, uint8_t* base, size_t size);
// Before mounting the `n` scenes at the file offsets `scenes` of one block: 0 when records that
// mounting rewrites (scenes, compositions, layers, markers, footage items and entries) overlap
// each other or the offset table, or lie outside the block.
int32_t AET_checkScenes(const uint8_t* base, size_t size, const uint32_t* scenes, uint32_t n);
// Whether a frame time or rate read from an animation file lies where the player can count it.
bool sprAniFrameInRange(float v);
float AET_animCalcFcurve(const AET_Fcurve* curve, float t);
void AET_animCalcLayer(AET_Layer* layer, float t);
void AET_animCalcFootage(AET_Footage* footage, float t);
int32_t AET_animLayerIsVisible(const AET_Layer* layer, float t);
int32_t AET_animCompIsVisible(const AET_Comp* comp, float t);
AET_Layer* AET_compFindLayer(AET_Comp* comp, const char* name);
AET_Comp* AET_animGetRootComp(AET_Scene* scene);
void drawLayer(AET_Layer* layer, float t, float alpha, long prio);
void applyLayerMatrix(AET_Layer* layer, float t);
void drawFootage(AET_Layer* layer, AET_Footage* footage, float t, float alpha, long prio);

// ---------------------------------------------------------------------------------------------
// 5. Hierarchy format
// ---------------------------------------------------------------------------------------------

// Mount the records of a block loaded from `file` in place; 0 (and a line naming the file) when an
// offset lies outside it or a motion's start, end or rate lies outside the frames.
int32_t mdl_data_mount(uint8_t* block, size_t size, const char* file);
int32_t ani_data_mount(uint8_t* block, size_t size, const char* file);
float __fcvEval(const AT_Fcurve* curve, float t);
void AT_animCalc(AT_ModelData* model, const AT_AnimData* motion, int frame);
int32_t AT_animGetStartFrame(const AT_AnimData* motion);
int32_t AT_animGetEndFrame(const AT_AnimData* motion);
float AT_animGetFps(const AT_AnimData* motion);
void put_sprani_sub(const tagXSTSET* set, long prio, const D3DXMATRIX* m, const tagAT_Hrc* root);
void put_sprani_hrc(const tagXSTSET* set, const tagAT_Hrc* node, D3DXMATRIX* p, long prio);

// ---------------------------------------------------------------------------------------------
// 6. The player
// ---------------------------------------------------------------------------------------------

enum TAG_sprani_type : int32_t {
  SPRANI_LOOP = 0,
  SPRANI_ONCE = 1,
  SPRANI_HOLD = 2,
  SPRANI_ONCE_FREE = 3,
  SPRANI_DRAW_FREE = 4,
};

struct TAG_sprani_node {
  uint32_t in_use;
  uint32_t visible;
  uint32_t id;
  float frame;
  uint32_t type;
  uint32_t prio;
  float start, end;
  float rate;
  uint32_t end_flag;  // 1 running, 2 wrapped, 3 stopped
  AT_ModelData* model;
  AT_AnimData* motion;
  tagXSTSET* set;
  D3DCOLOR color;
  D3DXMATRIX matrix;
  AET_Scene* scene;
  AET_Comp* comp;
};

constexpr int kSpraniPrio = 16;
constexpr int kSpraniSlots = 64;
extern TAG_sprani_node sprani_list[kSpraniPrio][kSpraniSlots];
extern int32_t sprani_list_prio_count[kSpraniPrio];
extern int32_t sprani_list_last_find[kSpraniPrio];
extern D3DCOLOR sprani_current_color;

void Sprani_Init(void* work);
void Sprani_Ctrl(void* work);
void Sprani_Disp(void* work);
void Sprani_Dest(void* work);

long sprani_add_list(unsigned long id, long prio, TAG_sprani_type type);
long sprani_add_list_section(unsigned long id, long prio, TAG_sprani_type type, long start,
                             long end);
long sprani_add_list_LOOP(unsigned long id, long prio, long start, long end);
void sprani_delete_list(long l);
void sprani_delete_all();
void sprani_set_visible_flag_all(long v);
void sprani_set_visible_flag(long l, long v);
long sprani_get_visible_flag(long l);
void sprani_set_play_type(long l, TAG_sprani_type type);
long sprani_get_play_type(long l);
void sprani_set_matrix(long l, const D3DXMATRIX* m);
D3DXMATRIX* sprani_get_matrix(long l);
void sprani_set_play_rate(long l, float rate);
float sprani_get_play_rate(long l);
void sprani_set_frame(long l, long f);
float sprani_get_frame(long l);
float sprani_get_frame_rate(long l);
void sprani_set_frame_rate(long l, float r);
long sprani_get_end_frame(long l);
long sprani_get_end_flag(long l);
unsigned long sprani_get_sprani(long l);
void sprani_set_color(long l, unsigned long color);

// The frame recorder: while on, every one-off animation draw of the frames is kept (before the
// animation is looked up, so a draw of a set that is not loaded is kept too). Off by default;
// turning it on starts an empty record.
struct SpraniDrawRecord {
  unsigned long id;
  long prio;
  float x, y;  // the placement's translation
  long frame;
  float alpha;
};
void sprani_record_draws(bool on);
const std::vector<SpraniDrawRecord>& sprani_recorded_draws();
void sprani_clear_recorded_draws();

void put_sprani(unsigned long id, long prio, const D3DXMATRIX* m);
void put_sprani_frame(unsigned long id, long prio, const D3DXMATRIX* m, long frame);
void put_sprani_alpha(unsigned long id, long prio, const D3DXMATRIX* m, float alpha);
void put_sprani_frame_alpha(unsigned long id, long prio, const D3DXMATRIX* m, long frame,
                            float alpha);
void put_sprani_frame_scale(unsigned long id, long prio, const D3DXMATRIX* m, long frame,
                            float scale);
void put_sprani_frame_scale_rot(unsigned long id, long prio, const D3DXMATRIX* m, long frame,
                                float scale, float rot);
void put_sprani_frame_sub(unsigned long id, long prio, const D3DXMATRIX* m, long frame,
                          float alpha, float scale, float rot);
void put_sprani3d_frame_scale_rot(unsigned long id, const D3DXMATRIX* m, long frame, float scale,
                                  float rot);
void put_sprani3d_frame_sub(unsigned long id, const D3DXMATRIX* m, long frame, float alpha,
                            float scale, float rot);
void sprani_play_ae_auth(unsigned long id, float x, float y, long prio, long frame);
void sprani_play_ae_auth_alpha(unsigned long id, float x, float y, long prio, long frame,
                               float alpha);
// Placed at the screen point of a world position seen by the game camera.
void sprani_play_ae_auth_3dpos_scale(unsigned long id, D3DVECTOR3* pos, long prio, long frame,
                                     float scale);
// The same, scaled by distance; a negative `depth` biases the depth by `bias` and depth-tests.
void sprani_play_ae_auth_3dpos_pers(unsigned long id, D3DVECTOR3* pos, long depth, long frame,
                                    float size, float bias);
long sprani_get_size(unsigned long id, float* half_w, float* half_h);
void sprani_get_frame_by_anidef(unsigned long id, long* start, long* end);
unsigned long sprani_set_current_color(unsigned long c);
