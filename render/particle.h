// The particle engine (eleven sources of caller-owned particle records), its four renderers, the
// player's tyre marks and the particle-effect task (behaviour 33, slot 398 "PART_EFC").
//
// Sections:
//   1. particle records and sources (render/particle.cpp)
//   2. the source calls (render/particle.cpp)
//   3. the renderers (render/particle_draw.cpp)
//   4. tyre records the effects share (render/tire_mark.cpp)
//   5. tyre marks (render/tire_mark.cpp)
//   6. the particle-effect task and the tyre smoke (render/particle_efc.cpp)
//   7. sparks, road debris, backfire and celebration particles (render/particle_fx.cpp)
//
// Use: nlParticleInit; per source nlParticleSetBuff (then nlParticleSetBuffTbl for a free list),
// the setters and nlParticleSwitch(n, 1); per particle wanted the spawn setters,
// nlParticleBorn(nlParticleGetWork(n)); once a frame nlParticleCtrl; in scene pass 6
// nlParticleDraw. A source number outside 0..10 is refused by every call (nothing happens, null
// or 0 is answered).
#pragma once

#include <cstdint>

#include "render/dx_math.h"

struct D3DTexture;
struct _NLpartsrc;
struct _NLpart_base;
struct tagEVWORK_CAR;

// ---------------------------------------------------------------------------------------------
// 1. Particle records and sources
// ---------------------------------------------------------------------------------------------

enum { kNLPartSources = 11 };

// flag bits of sources and particles.
constexpr uint32_t kNLPartOn = 0x80000000u;   // source enabled / particle alive
constexpr uint32_t kNLPartKindMask = 7u;      // source: draw kind, an index into DrawOnlyTable

// Draw kinds with a renderer.
enum : uint32_t {
  NL_PART_DRAW_RECT = 2,     // _NLpart_rect, squares
  NL_PART_DRAW_QUAD = 3,     // _NLpart_quad, depth-sorted squares with corner colours
  NL_PART_DRAW_SPRITE = 5,   // _NLpart_rect, point sprites of one texture
  NL_PART_DRAW_SPRITE2 = 6,  // _NLpart_texchg, point sprites textured from the source's table
};

// Birth callbacks (copied into each particle and called once at its birth) and the particles'
// per-frame callbacks.
typedef void (*NLpartfunc)(_NLpart_base* p, _NLpartsrc* src);
// A renderer: answers the particles it drew.
typedef int32_t (*NLpartdrawfunc)(void* buff, _NLpartsrc* src);

// One 32-bit word of a particle that belongs to the effect.
union NLpartWord {
  int32_t i;
  uint32_t u;
  float f;
};

// Every particle begins with this. A record is free exactly when func is null; it can be in use
// but invisible (alive bit clear).
struct _NLpart_base {
  uint32_t flag;       // bit 31 alive (drawn, counted); the other bits are the effect's
  float pos[3];        // world space
  float vero[3];       // units a frame
  NLpartfunc func;     // per-frame callback; null: free
};

struct _NLpart_rect : _NLpart_base {
  NLpartWord work[6];  // the effect's
  D3DCOLOR color;
  float size;
  float tu0, tv0, tu1, tv1;
  _NLpart_rect() : color(0xFFFFFFFFu) {}
};

struct _NLpart_quad : _NLpart_base {
  float size;
  D3DCOLOR color[4];   // top-left, top-right, bottom-right, bottom-left
  float tu0, tv0, tu1, tv1;
  NLpartWord work[6];  // the effect's
  _NLpart_quad() : color{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu} {}
};

struct _NLpart_texchg : _NLpart_base {
  int32_t life;
  int16_t step;
  int16_t tex_idx;     // the entry of the source's tex_tbl shown
};

struct _NLpartsrc {
  uint32_t flag;         // bit 31 enabled; bits 0-2 draw kind
  int32_t num;           // records in buff
  void* buff;            // records of `stride` bytes
  NLpartfunc func;       // birth callback
  int32_t freq;          // birth probability 0..32767
  float pos[3], vero[3];
  float pos_sd[3], vero_sd[3];
  float size_x, size_y;
  D3DCOLOR color;
  D3DTexture* tex;
  D3DTexture** tex_tbl;
  int32_t tex_num;
  void* user_data;
  _NLpart_base** buff_tbl;  // free list, one entry per record, or null
  int32_t free_num;
  int32_t stride;
  int32_t live_num;      // alive after the last update (plus births since)
  uint32_t blend_src, blend_dst;
  int32_t use_reduce_buff;  // stored for the effects
  int32_t use_zbuff;     // 0: the quad renderer draws with the depth test off
  float z_ofs;           // added to quad particles' depth before the divide
  _NLpartsrc();
};

// The random generator record.
struct PartSq2BornVal {
  uint32_t seed;
  uint32_t mul;
  uint32_t mask;
  float scale;
  float bias;
};

extern _NLpartsrc nl_part_src[kNLPartSources];
extern _NLpartsrc init_partsrc;
extern const NLpartdrawfunc DrawOnlyTable[7];
extern int32_t nb_disp_particle[kNLPartSources];
extern NLpartdrawfunc pcdsfunc;
extern float nl_clip_len;
extern PartSq2BornVal L_PartSq2BornVal;  // nlParticleBorn
extern PartSq2BornVal L_PartBornVal;     // nlParticleBornRand
extern uint32_t sh4_r2;
extern _NLpartsrc* g_p_partsrc;

// ---------------------------------------------------------------------------------------------
// 2. The source calls
// ---------------------------------------------------------------------------------------------

void nlParticleInit();
void nlParticleSwitch(int32_t n, int32_t on);
void nlParticleSetBuff(int32_t n, int32_t num, uint32_t kind, void* buff, int32_t stride);
void nlParticleSetBuffTbl(int32_t n, _NLpart_base** table);
void nlParticleSetSize(int32_t n, float x, float y);
int32_t nlParticleSetTex(int32_t n, int32_t a, int32_t b, int32_t c, D3DTexture* tex);
int32_t nlParticleSetTexTable(int32_t n, D3DTexture** table, int32_t count);
void nlParticleSetPos(int32_t n, float x, float y, float z, float sx, float sy, float sz);
void nlParticleSetPosV(int32_t n, const float* pos, const float* sd);
void nlParticleSetVero(int32_t n, float x, float y, float z, float sx, float sy, float sz);
void nlParticleSetVeroV(int32_t n, const float* vero, const float* sd);
void nlParticleSetFunc(int32_t n, NLpartfunc func);
void nlParticleSetFreq(int32_t n, float f);
void nlParticleSetColor(int32_t n, D3DCOLOR c);
void nlParticleSetUserData(int32_t n, void* p);
void nlParticleUseReduceBuff(int32_t n, int32_t f);
void nlParticleUseZBuff(int32_t n, int32_t f);
void nlParticleSetZOfs(int32_t n, float z);
void nlParticleSetClipNear(float len);
void nlParticleSetBlendMode(int32_t n, uint32_t src, uint32_t dst);
// Calls kept for the effects that make them; they do nothing.
void nlParticleSetBuffEx(int32_t n, ...);
void nlParticleReloadTex(int32_t n, ...);
void nlParticleFreeTex(int32_t n, ...);
void nlParticleFreeTexAll();
void nlParticleSetTrans(int32_t n, ...);
void nlParticleSetFilterMode(int32_t n, ...);
// Start-up: does nothing (the buffers are static).
void InitParticleBuff();

// Makes n the current source; a free record or null.
_NLpart_base* nlParticleGetWork(int32_t n);
// Gives life to p (of the current source) when the birth test passes; p may be null.
void nlParticleBorn(_NLpart_base* p);
// The same with a uniform spread between pos/vero (minimum) and pos_sd/vero_sd (maximum); it
// neither counts the particle nor calls the birth callback.
void nlParticleBornRand(_NLpart_base* p);
// Kills p (also the default birth callback); the velocity is left.
void nlParticleDead(_NLpart_base* p, _NLpartsrc* src = nullptr);
// The per-frame update of every enabled source.
void nlParticleCtrl();
void pcds_funconly_mf(void* buff, _NLpartsrc* src);
// One draw of the generator, in [-3, 3).
float set_rnd_val(PartSq2BornVal* r);
// The birth test against the current source without storing the seed: 1 fails, 0 passes.
int32_t set_rnd_val_init(PartSq2BornVal* r);
// Draws every enabled source (scene pass 6); the caller restores its render state after it.
void nlParticleDraw();
// What the particles and the tyre marks draw with: world = identity on a pushed matrix (the
// caller pops it), texture unit 0 active with 2D texturing modulated by the vertex colour.
void PushParticleWorld();
// Draws one point sprite with source n's texture off screen, so the driver's point-sprite path
// is ready before the race.
void nlParticlePreDrawPointSprite(int32_t n);

// ---------------------------------------------------------------------------------------------
// 3. The renderers
// ---------------------------------------------------------------------------------------------

// The square renderers' 800 x 480 space and soft size limit.
extern const float scrn_width_h, scrn_height_h;
extern const float particle_max_size, particle_size_gain;

// What each renderer holds: squares (kinds 2, 3), points (kind 5) and points of one texture
// (kind 6). A source with more live particles draws the first that fit.
enum {
  kParticleSquareMax = 512,
  kQuadSortMax = 1024,
  kParticleSpriteMax = 512,
  kParticleSprite2Max = 2048,
};

// One sort entry of the quad renderer: the particle's clip-space position.
struct QuadSort {
  float x, y, z, w;
  _NLpart_base* p;
};
bool operator<(const QuadSort& a, const QuadSort& b);  // a.w > b.w: far first
int quad_qsort_cmp(const void* a, const void* b);
extern QuadSort quadsort_buf[kQuadSortMax];

// The projection of one particle into the 800 x 480 space through the clip matrix m (world to
// clip); xs: the projection's horizontal scale. False at or behind the eye (w <= 0).
struct ParticleSquare {
  float sx, sy;  // centre
  float h;       // half size, soft-limited
  float k;       // 1 / w
  _D3DVECTOR4 c; // clip-space position
};
bool ParticleProject(const _D3DMATRIX& m, float xs, const float* pos, float size, ParticleSquare* out);

// The point-sprite state of a source (its blend, colour, texture coordinates replaced across
// the point), glPointSize(size) attenuated by the distance, clamped to min_size .. 64, and the
// vertex pointer at the records' positions. The caller binds the texture, draws and switches
// point sprites off.
void ParticleSpriteBegin(const _NLpartsrc* src, float size, float min_size, void* buff);

int32_t particle_draw_rect2(void* buff, _NLpartsrc* src);
int32_t particle_draw_quad(void* buff, _NLpartsrc* src);
int32_t particle_draw_pointsprite(void* buff, _NLpartsrc* src);
int32_t particle_draw_pointsprite2(void* buff, _NLpartsrc* src);

// ---------------------------------------------------------------------------------------------
// 4. Tyre records the effects share (filled by the particle-effect task)
// ---------------------------------------------------------------------------------------------

struct tagCarTireInfo {
  float dist;          // distance the ground point moved last frame
  float pos[3];        // ground point: x, z of the wheel, y of the ground
  float normal[3];     // ground normal
  float old_pos[3];    // pos of the previous frame
  float fwd[3];        // forward axis on the ground
  float wheel_y;
  float slip_ratio;
  float circle_rate;
  uint32_t kind;       // ground-kind mask under the tyre
  uint32_t old_kind;
  int16_t slip_angle;
  uint32_t scrape;
  float diag_cos;
  uint32_t smoke_kind;
  const D3DCOLOR* smoke_color;  // four corner colours
};

enum { kTireInfoCars = 24, kTireInfoTyres = 4 };
// Car k (event 9 + k), tyres 0 front left, 1 front right, 2 rear left, 3 rear right.
extern tagCarTireInfo car_tire_info[kTireInfoCars][kTireInfoTyres];
// Bit i: mark player tyre i on road surfaces this frame (consumed by tire_mark_req).
extern uint32_t tiremark_req_flag;

// ---------------------------------------------------------------------------------------------
// 5. Tyre marks
// ---------------------------------------------------------------------------------------------

struct tEfcVtx {
  float x, y, z;
  uint8_t color[4];  // R, G, B, A
  float u, v;
  tEfcVtx() : x(0), y(0), z(0), color{255, 255, 255, 255}, u(0), v(0) {}
};

enum { kTireMarkQuads = 256, kTireMarkVertices = 4 * kTireMarkQuads, kTireMarkStrips = 96 };
enum { TIRE_MARK_ROAD = 0, TIRE_MARK_DIRT = 1, TIRE_MARK_GRASS = 2, kTireMarkQueues = 3 };

struct tTireMarkQueue {
  int32_t next;      // quad written next
  int32_t max;       // 256
  tEfcVtx* vtx;
  D3DTexture* tex;   // null: the queue is not drawn
};

// One strip being laid (the first four records are the player's tyres).
struct tTireMarkInfo {
  int32_t drawing;   // 1 while a strip is being laid
  float v_carry;     // texture v at the newest edge
  float alpha;       // alpha of the newest edge, 0 or 0.5
  float left[3], right[3];
  int32_t queue;
};

extern tEfcVtx tire_mark_buff[kTireMarkVertices];
extern tEfcVtx tire_mark_buff_dirt[kTireMarkVertices];
extern tEfcVtx tire_mark_buff_grass[kTireMarkVertices];
extern tTireMarkQueue tiremark_info[kTireMarkQueues];
extern tTireMarkInfo tire_mark_info[kTireMarkStrips];
extern const float tire_mark_cont_min, tire_mark_trnsl, tire_mark_offset;

void tire_mark_init();
void tire_mark_init_quere();
void tire_mark_set_quere(const tEfcVtx* quad, int32_t queue);
void tire_mark_req();
// new_edge and old_edge: left then right point, 3 floats each. Answers the fractional part of
// the quad's far v.
float tire_mark_req_sub(const float (*new_edge)[3], const float (*old_edge)[3], float v_start, float alpha_new,
                        float alpha_old, int32_t queue);
void tire_mark_disp();
void init_tiremark_buff();
void tire_mark_free_quere();

// ---------------------------------------------------------------------------------------------
// 6. The particle-effect task
// ---------------------------------------------------------------------------------------------

// Source numbers of the effects.
enum {
  PTCL_SRC_GRAVEL = 1,
  PTCL_SRC_GRASS = 2,
  PTCL_SRC_SPARK = 3,
  PTCL_SRC_SMOKE = 4,
  PTCL_SRC_WATER = 5,
  PTCL_SRC_MISC = 6,
  PTCL_SRC_BACKFIRE = 7,
  PTCL_SRC_FLOWER = 8,
  PTCL_SRC_CONFETTI = 9,
  PTCL_SRC_GOLDLEAF = 10,
};

// What the effects keep of a car each frame (only the player's record, 0, is filled).
struct tagPtclCarInfo {
  float pos[3];
  int32_t accel;       // accelerator 0 to 255
  int32_t old_accel;   // the previous frame's
  int32_t rpm;
  uint8_t shift_state;
};
extern tagPtclCarInfo car_info[kTireInfoCars];

// Smoke colours by smoke kind 0 to 5: four corner colours each (top left, top right, bottom
// right, bottom left).
enum { kSmokeKinds = 6 };
extern const D3DCOLOR* const tire_kemu_color_tbl[kSmokeKinds];
// The corner colours of the next smoke particles.
extern D3DCOLOR kemu_color_tbl[4];
// Bit i: player tyre i smokes this frame.
extern uint32_t smoke_req_flag;
// Drawing of the task is on.
extern int32_t ptcl_exec_sw;

// Tuning values of the smoke.
extern float KemuLength, KemuRatio, KemuSize, KemuFollow, KemuKemuYspd, smoke_air_gain, smoke_air_gain2,
    smoke_against, smoke_step, rnd_scale, OcKemuLength, OcKemuMinSize, OcKemuMaxSize, OcKemuAlpha, part_kemu_min;
extern float car_vec[3], smoke_vsd[3];
extern const float tire_normal_vec[4][3];

// Effect words of the particles: smoke (_NLpart_quad) life, life0 and alpha0.
enum { kKemuLife = 0, kKemuLife0 = 1, kKemuAlpha0 = 2 };

// The emitters of one frame by mode (MainMode): ENDING none; ADVERTISE the smoke, sparks, debris,
// water and tyre marks; GOAL the flowers and confetti, then what any other mode runs: sparks,
// debris, water, roadside puffs, backfire, smoke and tyre marks. Those that need the player's car
// are left out while it is suspended. Answers how many it wrote to out.
typedef void (*PtclEmitter)();
enum { kPtclEmittersMax = 16 };
int32_t ParticleEfcEmitters(int32_t mode, bool car_suspended, PtclEmitter* out);
// The unique stage of the player's stage, -1 when it is not one of the 30.
enum { kUniqueStages = 30 };
int32_t PtclUniqueStage();
// Behind the camera's eye, or farther than `limit` from the camera's target point.
bool PtclOutOfCamera(const float* pos, float limit);

// The task.
void ParticleEfc_Init(void* work);
void ParticleEfc_Ctrl(void* work);
void ParticleEfc_Disp(void* work);
// What Disp draws while the task is switched on: the tyre marks, then the particles.
void ParticleEfcDraw();
void ParticleEfc_Dest(void* work);
void MakePlcarParam();
void MakeOccarParam();
// The four tyre points (car frame) of another car's model kind; false (and nothing written) for
// a kind without its model records.
bool GetOthcarTyrePoints(long kind, float out[4][3]);

// Tyre smoke.
void PcTireSmokeInit();
void PcTireSmokeReq();
void OcTireSmokeReq();
void PcTireSmokeReq_Sub(tagCarTireInfo* t, float light);
void OcTireSmokeReq_Sub(tagCarTireInfo* t, float light);
bool judge_kemu_drive(const tagCarTireInfo* t);
bool judge_kemu_motion(const tagEVWORK_CAR* car);
uint32_t judge_kemu_pas();
void EndingSmokeReq(int32_t count, const float* pos, D3DCOLOR color);
void EFPTL_InitParticleCallBackPcKemu(_NLpart_base* p, _NLpartsrc* src);
void EFPTL_ParticleCallBackPcKemu(_NLpart_base* p, _NLpartsrc* src);
void EFPTL_InitParticleCallBackOcKemu(_NLpart_base* p, _NLpartsrc* src);
void EFPTL_ParticleCallBackOcKemu(_NLpart_base* p, _NLpartsrc* src);
void EFPTL_InitParticleCallBack_EndingKemu(_NLpart_base* p, _NLpartsrc* src);
void EFPTL_ParticleCallBack_EndingKemu(_NLpart_base* p, _NLpartsrc* src);

// ---------------------------------------------------------------------------------------------
// 7. Sparks, road debris, backfire and celebration particles (render/particle_fx.cpp)
// ---------------------------------------------------------------------------------------------

// Units a frame squared.
extern const float ptcl_gravity;

// Per player tyre: spark frames left, the flash animation (-1 none), the velocity spread and the
// driver-change requests; water frames left.
extern int32_t spark_counter[4];
extern long spark_sprani[4];
extern float spark_vsd[4][3];
extern int32_t spark_drvchghit[4];
extern int32_t water_counter[4];
extern const int32_t corner_chg_tbl[4];
extern int32_t deb_misc_flag;

// Exhaust points of the ten player car kinds (car frame), two a kind.
enum { kBackfireKinds = 10 };
extern const float backfire_pos[kBackfireKinds][2][3];

// Texture tables of the celebration particles (filled on first use, cleared when not in use).
extern D3DTexture* flower_texadr_tbl[6];
extern D3DTexture* confetti_texadr_tbl[24];
extern D3DTexture* goldleaf_texadr_tbl[6];
extern const uint32_t flower_texid_tbl[6];
extern const uint32_t confetti_texid_tbl[24];
extern const uint32_t goldleaf_texid_tbl[6];

// Effect words: spark life (_NLpart_rect word 1), gravel and grass life (word 0), water life
// (_NLpart_quad word 1); roadside puff life, life0, dist0, pos0 (words 0, 1, 2, 3-5); backfire
// exhaust, mirror and life (words 0, 1, 2).
enum {
  kSparkLife = 1,
  kDebrisLife = 0,
  kWaterLife = 1,
  kMiscLife = 0,
  kMiscLife0 = 1,
  kMiscDist0 = 2,
  kMiscPos0 = 3,
  kBackfireExhaust = 0,
  kBackfireMirror = 1,
  kBackfireLife = 2,
};

void PtclSparkInit();
void PtclSparkReq();
// Deletes the spark flash animations that exist.
void particle_efcSparkDest();
// A driver-change hit: bit 0 set, bits 2 and 3 request tyres 0 and 1; clear, tyres 2 and 3.
void ParticleEfc_setHitSpark(uint32_t flags);
void PtclGravelReq();
void PtclGrassReq();
void PtclWaterReq();
void PtclMiscReq();
void PtclBackfireReq();
void PtclFlowerReq();
void PtclConfettiReq();
void PtclGoldleafReq();

void efptl_init_spark(_NLpart_base* p, _NLpartsrc* src);
void efptl_ctrl_spark(_NLpart_base* p, _NLpartsrc* src);
void efptl_init_gravel(_NLpart_base* p, _NLpartsrc* src);
void efptl_ctrl_gravel(_NLpart_base* p, _NLpartsrc* src);
void efptl_init_grass(_NLpart_base* p, _NLpartsrc* src);
void efptl_ctrl_grass(_NLpart_base* p, _NLpartsrc* src);
void efptl_init_water(_NLpart_base* p, _NLpartsrc* src);
void efptl_ctrl_water(_NLpart_base* p, _NLpartsrc* src);
void efptl_init_misc(_NLpart_base* p, _NLpartsrc* src);
void efptl_ctrl_misc(_NLpart_base* p, _NLpartsrc* src);
void efptl_init_backfire(_NLpart_base* p, _NLpartsrc* src);
void efptl_init_backfire_nx(_NLpart_base* p, _NLpartsrc* src);
void efptl_init_backfire2(_NLpart_base* p, _NLpartsrc* src);
void efptl_init_backfire2_nx(_NLpart_base* p, _NLpartsrc* src);
void efptl_ctrl_backfire(_NLpart_base* p, _NLpartsrc* src);
void efptl_init_flower(_NLpart_base* p, _NLpartsrc* src);
void efptl_ctrl_flower(_NLpart_base* p, _NLpartsrc* src);
void efptl_init_confetti(_NLpart_base* p, _NLpartsrc* src);
void efptl_ctrl_confetti(_NLpart_base* p, _NLpartsrc* src);
void efptl_init_goldleaf(_NLpart_base* p, _NLpartsrc* src);
void efptl_ctrl_goldleaf(_NLpart_base* p, _NLpartsrc* src);
