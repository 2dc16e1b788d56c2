// The particle engine: eleven sources of caller-owned particle records, their birth test and
// random spread, the per-frame update and the drawing pass (see render/particle.h).
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

#include "core/build_settings.h"
#include "render/dx_blend.h"
#include "render/dx_matrix.h"
#include "render/particle.h"
#include "render/warmup_target.h"
#include "render/xstBrg.h"

// A fresh source is off, has no records and uses ordinary alpha blending. Its function is
// nlParticleDead, so a particle born before nlParticleSetFunc is called is freed again the first
// time that function runs.
_NLpartsrc::_NLpartsrc()
    : flag(0),
      num(0),
      buff(nullptr),
      func(nlParticleDead),
      freq(0),
      pos{0, 0, 0},
      vero{0, 0, 0},
      pos_sd{0, 0, 0},
      vero_sd{0, 0, 0},
      size_x(1.0f),
      size_y(1.0f),
      color(0xFFFFFFFFu),
      tex(nullptr),
      tex_tbl(nullptr),
      tex_num(0),
      user_data(nullptr),
      buff_tbl(nullptr),
      free_num(0),
      stride(0),
      live_num(0),
      blend_src(GL_SRC_ALPHA),
      blend_dst(GL_ONE_MINUS_SRC_ALPHA),
      use_reduce_buff(0),
      use_zbuff(1),
      z_ofs(0) {}

_NLpartsrc nl_part_src[kNLPartSources];
// Never written here, so it keeps the constructor's values and serves nlParticleInit as the
// template for a reset.
_NLpartsrc init_partsrc;
// Indexed by the kind bits of a source's flag. Kinds with a null entry are updated like the others
// but not drawn.
const NLpartdrawfunc DrawOnlyTable[7] = {
    nullptr, nullptr, particle_draw_rect2, particle_draw_quad, nullptr, particle_draw_pointsprite,
    particle_draw_pointsprite2,
};
// What each renderer returned when its source was last drawn; the entry of a source that is
// skipped keeps its old value.
int32_t nb_disp_particle[kNLPartSources];
NLpartdrawfunc pcdsfunc = nullptr;
float nl_clip_len = 0;

// The scale is the float just under 1/32768 (bits 0x37FFFFFC), so six windows summed stay below 6.
PartSq2BornVal L_PartSq2BornVal = {1, 0x41C64E6Du, 0x7FFFu, 3.0517570849e-05f, 3.0f};
// Has its own seed, so births through nlParticleBornRand don't shift the sequence nlParticleBorn
// uses.
PartSq2BornVal L_PartBornVal = {1, 0x41C64E6Du, 0x7FFFu, 3.0517570849e-05f, 3.0f};
// The running product of the random sequence. BirthTest starts it from a seed, each set_rnd_val
// multiplies it on, and Spawn stores it back as the next seed.
uint32_t sh4_r2 = 0;
// The source that births refer to. nlParticleGetWork sets it, so that call has to come before
// nlParticleBorn or nlParticleBornRand.
_NLpartsrc* g_p_partsrc = nullptr;

namespace {

// Every call names its source; one outside the table is refused rather than read past it.
_NLpartsrc* Src(int32_t n) { return n >= 0 && n < kNLPartSources ? &nl_part_src[n] : nullptr; }

// The stride is in bytes because callers may use records longer than _NLpart_base, provided each
// one begins with it.
_NLpart_base* Record(void* buff, int32_t stride, int32_t i) {
  return reinterpret_cast<_NLpart_base*>(static_cast<uint8_t*>(buff) + size_t(i) * size_t(stride));
}

// The birth test of record r against the current source; sh4_r2 carries the product on.
bool BirthTest(PartSq2BornVal* r) {
  // The product wraps at 32 bits. Seed 1 gives 0x41C64E6D, whose upper half is 0x41C6 or 16838, so
  // the birth needs a freq of at least that; a frequency of 0.5 is stored as 16383 and fails. The
  // multiplier and the first seed are odd, so the product stays odd and the sequence can't get
  // stuck at 0.
  const uint32_t s = r->seed * r->mul;
  sh4_r2 = s;
  return int32_t((uint32_t(int32_t(s) >> 16)) & r->mask) <= g_p_partsrc->freq;
}

// A texture's sampling is set once, the first time a source takes it.
void SetUpSampling(D3DTexture* t) {
  // The mask bits in Format mean that sampling is still to be set. They are cleared at the end, so
  // later calls return here without touching GL. The texture stays bound, and both callers unbind
  // it.
  if (!t || !(t->Format & kD3DFormatMadeMask)) return;
  glBindTexture(GL_TEXTURE_2D, t->Lock);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  t->Format &= ~kD3DFormatMadeMask;
}

// A null centre or spread counts as zeros, so callers of the V setters may leave either out.
void SetCentreAndSpread(float* centre, float* spread, const float* c, const float* sd) {
  for (int i = 0; i < 3; ++i) {
    centre[i] = c ? c[i] : 0.0f;
    spread[i] = sd ? sd[i] : 0.0f;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Setters
// ---------------------------------------------------------------------------------------------

void nlParticleInit() {
  // Drops each source's pointers without freeing them, as the records belong to the callers.
  for (_NLpartsrc& s : nl_part_src) s = init_partsrc;
  nl_clip_len = 0;
}

void nlParticleSwitch(int32_t n, int32_t on) {
  // Changes the on bit alone, so a source can be paused and resumed with its kind and records
  // intact.
  if (_NLpartsrc* s = Src(n)) s->flag = on ? (s->flag | kNLPartOn) : (s->flag & ~kNLPartOn);
}

void nlParticleSetBuff(int32_t n, int32_t num, uint32_t kind, void* buff, int32_t stride) {
  _NLpartsrc* s = Src(n);
  if (!s) return;
  s->num = num;
  s->buff = buff;
  // The on bit survives a change of buffer; the kind is replaced.
  s->flag = (s->flag & kNLPartOn) | (kind & kNLPartKindMask);
  s->stride = stride;
  // The old free table points into the old records, so it is dropped. That makes the order matter:
  // nlParticleSetBuffTbl has to come after this call.
  s->buff_tbl = nullptr;
  s->free_num = 0;
  for (int32_t i = 0; i < num && buff; ++i) {
    _NLpart_base* p = Record(buff, stride, i);
    p->flag = 0;
    for (int k = 0; k < 3; ++k) p->pos[k] = p->vero[k] = 0;
    // A null function is what marks a record as free.
    p->func = nullptr;
  }
}

void nlParticleSetBuffTbl(int32_t n, _NLpart_base** table) {
  _NLpartsrc* s = Src(n);
  if (!s) return;
  s->buff_tbl = table;
  s->free_num = 0;
  // Clears as many entries as the source has records, so the table must be at least that long. The
  // free list starts empty, and nlParticleGetWork finds nothing in it until the first update has
  // filled it.
  for (int32_t i = 0; i < s->num && table; ++i) table[i] = nullptr;
}

void nlParticleSetSize(int32_t n, float x, float y) {
  if (_NLpartsrc* s = Src(n)) {
    s->size_x = x;
    s->size_y = y;
  }
}

int32_t nlParticleSetTex(int32_t n, int32_t, int32_t, int32_t, D3DTexture* tex) {
  _NLpartsrc* s = Src(n);
  if (!s) return 0;
  if (tex && (tex->Format & kD3DFormatMadeMask)) {
    SetUpSampling(tex);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // A single texture and a table exclude each other; each of the two setters clears what the other
  // one set.
  s->tex_tbl = nullptr;
  s->tex_num = 0;
  s->tex = tex;
  return 1;
}

int32_t nlParticleSetTexTable(int32_t n, D3DTexture** table, int32_t count) {
  _NLpartsrc* s = Src(n);
  if (!s) return 0;
  if (count > 0 && table) {
    for (int32_t i = 0; i < count; ++i) SetUpSampling(table[i]);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  s->tex_tbl = table;
  s->tex_num = count;
  s->tex = nullptr;
  return 1;
}

void nlParticleSetPos(int32_t n, float x, float y, float z, float sx, float sy, float sz) {
  const float p[3] = {x, y, z}, sd[3] = {sx, sy, sz};
  nlParticleSetPosV(n, p, sd);
}

void nlParticleSetPosV(int32_t n, const float* pos, const float* sd) {
  if (_NLpartsrc* s = Src(n)) SetCentreAndSpread(s->pos, s->pos_sd, pos, sd);
}

void nlParticleSetVero(int32_t n, float x, float y, float z, float sx, float sy, float sz) {
  const float v[3] = {x, y, z}, sd[3] = {sx, sy, sz};
  nlParticleSetVeroV(n, v, sd);
}

void nlParticleSetVeroV(int32_t n, const float* vero, const float* sd) {
  if (_NLpartsrc* s = Src(n)) SetCentreAndSpread(s->vero, s->vero_sd, vero, sd);
}

void nlParticleSetFunc(int32_t n, NLpartfunc func) {
  if (_NLpartsrc* s = Src(n)) s->func = func;
}

void nlParticleSetFreq(int32_t n, float f) {
  _NLpartsrc* s = Src(n);
  if (!s) return;
  double d = f;
  if (d > 1.0) d = 1.0;
  // Written as a negated test so that a NaN, which fails every comparison, also becomes 0.
  if (!(d > 0.0)) d = 0.0;
  // Same range as the masked 15-bit draw: 1.0 gives 32767, which every draw passes, and 0.25 gives
  // 8191. The test is "not above", so 0 still lets a draw of exactly 0 through.
  s->freq = int32_t(d * 32767.0);
}

void nlParticleSetColor(int32_t n, D3DCOLOR c) {
  if (_NLpartsrc* s = Src(n)) s->color = c;
}
void nlParticleSetUserData(int32_t n, void* p) {
  if (_NLpartsrc* s = Src(n)) s->user_data = p;
}
void nlParticleUseReduceBuff(int32_t n, int32_t f) {
  if (_NLpartsrc* s = Src(n)) s->use_reduce_buff = f;
}
void nlParticleUseZBuff(int32_t n, int32_t f) {
  if (_NLpartsrc* s = Src(n)) s->use_zbuff = f;
}
void nlParticleSetZOfs(int32_t n, float z) {
  if (_NLpartsrc* s = Src(n)) s->z_ofs = z;
}
void nlParticleSetClipNear(float len) { nl_clip_len = len; }

void nlParticleSetBlendMode(int32_t n, uint32_t src, uint32_t dst) {
  _NLpartsrc* s = Src(n);
  if (!s) return;
  const uint32_t gs = convDx2GlBlendingRate(src), gd = convDx2GlBlendingRate(dst);
  // A factor that has no OpenGL counterpart falls back to one for the source and zero for the
  // destination, which together overwrite the picture without blending.
  s->blend_src = gs == GL_INVALID_VALUE ? uint32_t(GL_ONE) : gs;
  s->blend_dst = gd == GL_INVALID_VALUE ? uint32_t(GL_ZERO) : gd;
}

void nlParticleSetBuffEx(int32_t, ...) {}
void nlParticleReloadTex(int32_t, ...) {}
void nlParticleFreeTex(int32_t, ...) {}
void nlParticleFreeTexAll() {}
void nlParticleSetTrans(int32_t, ...) {}
void nlParticleSetFilterMode(int32_t, ...) {}
void InitParticleBuff() {}

// ---------------------------------------------------------------------------------------------
// Birth, death and the update
// ---------------------------------------------------------------------------------------------

float set_rnd_val(PartSq2BornVal* r) {
  // Adds six overlapping 15-bit windows of a single product. The sum runs from 0 to 196602, which
  // the scale brings to just under 6 and the bias to between -3 and 3. Middling sums are far more
  // common than extreme ones, hence the clustering around 0.
  const uint32_t s = sh4_r2 * r->mul;
  sh4_r2 = s;
  uint32_t sum = uint32_t(int32_t(s) >> 16) & r->mask;
  for (int k = 1; k <= 5; ++k) sum += (s >> k) & r->mask;
  return float(sum) * r->scale - r->bias;
}

// Returns 0 for a birth and 1 for none or when no source is current. The seed in `r` isn't
// updated, only sh4_r2.
int32_t set_rnd_val_init(PartSq2BornVal* r) {
  if (!g_p_partsrc) return 1;
  return BirthTest(r) ? 0 : 1;
}

_NLpart_base* nlParticleGetWork(int32_t n) {
  _NLpartsrc* s = Src(n);
  if (!s) return nullptr;
  // Set even when no record is found, so a failed call still changes the current source.
  g_p_partsrc = s;
  if (s->buff_tbl) {
    if (s->free_num < 1) return nullptr;
    // Taken from the end of the free list, so the record freed last in the update goes out first.
    // If no birth follows, its function stays null and the next update lists it again.
    return s->buff_tbl[--s->free_num];
  }
  for (int32_t i = 0; i < s->num && s->buff; ++i) {
    _NLpart_base* p = Record(s->buff, s->stride, i);
    // Without a table the search starts from the front each time and returns the same record until
    // a birth fills it.
    if (!p->func) return p;
  }
  return nullptr;
}

namespace {

// Both births: the birth test, then the six draws in the order x, y, z of the position and of
// the velocity. Centred: centre + r x spread (r clusters around 0); otherwise minimum + r x
// (maximum - minimum). The seed is stored back whether the test passed or not.
bool Spawn(_NLpart_base* p, PartSq2BornVal* r, bool centred) {
  _NLpartsrc* s = g_p_partsrc;
  if (!p || !s) return false;
  const bool born = BirthTest(r);
  if (born) {
    // Marks the record as taken. With a null function in the source it would still count as free.
    p->func = s->func;
    float* out[2] = {p->pos, p->vero};
    const float* a[2] = {s->pos, s->vero};
    const float* b[2] = {s->pos_sd, s->vero_sd};
    // Position first, then velocity: each draw advances sh4_r2, so another order would give other
    // particles from the same seed. Centred example: centre 10, spread 2 and r = -1.5 give 7.
    for (int v = 0; v < 2; ++v)
      for (int k = 0; k < 3; ++k)
        out[v][k] = centred ? set_rnd_val(r) * b[v][k] + a[v][k] : a[v][k] + set_rnd_val(r) * (b[v][k] - a[v][k]);
  }
  if (born && centred) {
    // A centred particle is counted and run at once, so it has had one step before the next
    // update. The other kind waits for that update.
    ++s->live_num;
    if (s->func) s->func(p, s);
  }
  r->seed = sh4_r2;
  return born;
}

}  // namespace

void nlParticleBorn(_NLpart_base* p) { Spawn(p, &L_PartSq2BornVal, true); }

void nlParticleBornRand(_NLpart_base* p) { Spawn(p, &L_PartBornVal, false); }

// Can serve as a record's function or be called from one. The velocity keeps its value, since a
// centred or ranged birth writes it anew.
void nlParticleDead(_NLpart_base* p, _NLpartsrc*) {
  if (!p) return;
  p->flag = 0;
  for (float& v : p->pos) v = 0;
  p->func = nullptr;
}

void pcds_funconly_mf(void* buff, _NLpartsrc* src) {
  // The free list is rebuilt from nothing on every update, so entries handed out since the last
  // one need no bookkeeping.
  src->free_num = 0;
  int32_t live = 0;
  for (int32_t i = 0; i < src->num && buff; ++i) {
    _NLpart_base* p = Record(buff, src->stride, i);
    if (p->func) {
      p->func(p, src);
      // Tested after the call because the function may have just ended the particle. Such a record
      // isn't added to the free list in this pass, only in the next, when its function is found
      // null.
      if (p->flag & kNLPartOn) ++live;
    } else if (src->buff_tbl) {
      src->buff_tbl[src->free_num++] = p;
    }
  }
  // Replaces the running count that births have raised since the last update.
  src->live_num = live;
}

void nlParticleCtrl() {
  for (_NLpartsrc& s : nl_part_src)
    if (s.flag & kNLPartOn) pcds_funconly_mf(s.buff, &s);
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

void PushParticleWorld() {
  // Leaves its matrix on the stack; the caller pops it, as nlParticleDraw does at its end.
  mxPushUnitMatrix();
  mxSetTransform(6);
  mxSetD3DTransform(6);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

namespace {

// The state every renderer starts from: no fog, no culling, blending, no depth writes, only
// fragments with some alpha, vertex arrays.
void ParticleRenderState() {
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  // Sets only the comparison; whether the alpha test is enabled is left as it was.
  glAlphaFunc(GL_GREATER, 0.0f);
  glEnableClientState(GL_VERTEX_ARRAY);
}

}  // namespace

void nlParticleDraw() {
  PushParticleWorld();
  // Has to be read before ParticleRenderState, which turns fog off.
  const bool fog = glIsEnabled(GL_FOG) == GL_TRUE;
  ParticleRenderState();
  for (int32_t n = 0; n < kNLPartSources; ++n) {
    _NLpartsrc* s = &nl_part_src[n];
    if (!(s->flag & kNLPartOn)) continue;
    // Kind 7 has no entry in the table: it draws nothing.
    const uint32_t kind = s->flag & kNLPartKindMask;
    const NLpartdrawfunc f = kind < 7 ? DrawOnlyTable[kind] : nullptr;
    // Records the current renderer even when it is null, so it never names the one of an earlier
    // source.
    pcdsfunc = f;
    if (f) nb_disp_particle[n] = f(s->buff, s);
  }
  // Fog, the vertex array and the matrix are put back here; blending, culling, the depth mask and
  // the alpha comparison are not.
  if (fog) glEnable(GL_FOG);
  glDisableClientState(GL_VERTEX_ARRAY);
  mxPopMatrix();
}

// The warm-up draws into a throw-away target of the screen's size (render/warmup_target.h), which
// saves and restores every attribute and the caller's frame buffer around it.
void nlParticlePreDrawPointSprite(int32_t n) {
  // Draws one tiny sprite with the source's texture and state ahead of time, so the first real one
  // doesn't bring the driver's set-up cost into a frame.
  _NLpartsrc* s = Src(n);
  if (!s) return;
  WarmUpTarget target;
  WarmUpTargetBegin(&target, kScreenWidth, kScreenHeight);
  glDisable(GL_STENCIL_TEST);
  ParticleRenderState();
  // Clears all four units so that the only texture taking part is the one enabled on unit 0 below.
  for (int unit = 0; unit < 4; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
  }
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, s->tex ? s->tex->Lock : 0);
  // One point at the origin, one pixel large.
  _NLpart_base origin = {};
  ParticleSpriteBegin(s, 1.0f, 1.0f, &origin);
  static const GLushort kIndex[1] = {0};
  glDrawElements(GL_POINTS, 1, GL_UNSIGNED_SHORT, kIndex);
  glDisable(GL_POINT_SPRITE);
  glDisableClientState(GL_VERTEX_ARRAY);
  WarmUpTargetEnd(&target);
}
