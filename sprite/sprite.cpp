// Sprite requests, priority lists and the 2D draw pass.
//
//  1. records and tables
//  2. start-up and the pool
//  3. queuing
//  4. helpers that build requests (clip cells, display tables, filters, letterbox)
//  5. draw set-up and restore
//  6. the four draw paths
//  7. the draw pass
#include "sprite/sprite.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/memory.h"
#include "platform/pool_poison.h"
#include "render/dx_blend.h"
#include "render/dx_matrix.h"
#include "sprite/sprani.h"
#include "sprite/sprset.h"
#include "sprite/testing.h"

// ---------------------------------------------------------------------------------------------
// 1. Records and tables
// ---------------------------------------------------------------------------------------------

const int uv_index[4] = {3, 2, 0, 1};
const uint32_t s_WrapModeTable[6] = {0, GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE,
                                     GL_CLAMP_TO_BORDER, GL_CLAMP};

// Fields the draw reads are never left undefined: a chain link read from an uninitialised record
// would send the multi-texture path into random memory.
tagSPRARGS2::tagSPRARGS2() {
  id = 0;
  color = 0xFFFFFFFF;
  attr = 0;
  texture = nullptr;
  reserved = 0;
  wrap_u = wrap_v = 3;
  next = nullptr;
  std::memset(&matrix, 0, sizeof matrix);
  matrix._11 = matrix._22 = matrix._33 = matrix._44 = 1.0f;
  std::memset(pos, 0, sizeof pos);
  std::memset(uv, 0, sizeof uv);
  scale_x = scale_y = 0.0f;
}

SPR_LIST spr_list;
tLsRoot* sprite_prio_root[kSprPriorities];

namespace {

struct SprVtx {
  float x, y, z, w;
  uint8_t r, g, b, a;
  float u, v;
};
static_assert(sizeof(SprVtx) == 28, "sprite vertex stride is 28 bytes");

tLsNode* Pool() { return spr_list.handle ? static_cast<tLsNode*>(*spr_list.handle) : nullptr; }

void ColorBytes(D3DCOLOR c, uint8_t* out) {
  out[0] = uint8_t(c >> 16);
  out[1] = uint8_t(c >> 8);
  out[2] = uint8_t(c);
  out[3] = uint8_t(c >> 24);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Start-up and the pool
// ---------------------------------------------------------------------------------------------

void init_sprite() {
  InitXstset();
  InitSpraniset();
  for (tLsRoot*& r : sprite_prio_root) r = nullptr;
  sprInitPrint();
  if (spr_list.handle) hmmFreeH(&spr_list.handle);
  spr_list = SPR_LIST{};
  spr_list.size = uint32_t(sizeof(tLsNode) * kSprPoolEntries);
  hmmAlloc(HMM_TEMP, &spr_list.handle, int32_t(spr_list.size));
  if (spr_list.handle) {
    hmmLockH(spr_list.handle);
    hmmKeepH(spr_list.handle);
    std::memset(*spr_list.handle, 0, spr_list.size);
    // Entries are unpoisoned one by one as they are handed out (sanitizer builds).
    PoolPoison(*spr_list.handle, spr_list.size);
  }
  spr_list.entry = 0;
}

void finish_sprite() {
  if (spr_list.handle) hmmFreeH(&spr_list.handle);
  spr_list.handle = nullptr;
  for (tLsRoot*& r : sprite_prio_root) r = nullptr;
}

void init_sprargs(tagSPRARGS* a) {
  std::memset(a, 0, sizeof *a);
  a->color = 0xFFFFFFFF;
  a->scale_x = a->scale_y = 1.0f;
}

void init_sprargs2(tagSPRARGS2* a) {
  a->id = 0;
  a->color = 0xFFFFFFFF;
  a->attr = 0;
  a->texture = nullptr;
  a->reserved = 0;
  a->wrap_u = a->wrap_v = 3;
  a->next = nullptr;
}

namespace {
SprFrameLog s_frame_log;
}  // namespace

const SprFrameLog& sprGetFrameLog() { return s_frame_log; }

void sprLogDraw(const SprLogDraw& d) {
  if (s_frame_log.draw_count >= kSprLogDraws) {
    s_frame_log.overflow = 1;
    return;
  }
  s_frame_log.draws[s_frame_log.draw_count++] = d;
}

void sprLogText(const char* text) {
  if (s_frame_log.text_count >= kSprLogTexts) {
    s_frame_log.overflow = 1;
    return;
  }
  SprLogText& t = s_frame_log.texts[s_frame_log.text_count++];
  std::snprintf(t.text, sizeof t.text, "%s", text);
  t.font = fontctrl.font;
  t.x = fontctrl.cur_x;
  t.y = fontctrl.cur_y;
  t.scale_x = fontctrl.scale_x;
  t.scale_y = fontctrl.scale_y;
  t.color = fontctrl.color;
  t.prio = fontctrl.prio;
}

void reset_sprite_buffer() {
  s_frame_log.draw_count = s_frame_log.text_count = s_frame_log.overflow = 0;
  spr_list.last_entry = spr_list.entry;
  if (spr_list.last_entry > spr_list.max_entry) spr_list.max_entry = spr_list.last_entry;
  if (Pool()) {
    PoolUnpoison(Pool(), spr_list.size);
    std::memset(static_cast<void*>(Pool()), 0, spr_list.size);
    PoolPoison(Pool(), spr_list.size);
  }
  spr_list.entry = 0;
  for (tLsRoot*& r : sprite_prio_root) r = nullptr;
}

int32_t spriteGetEntry() { return spr_list.last_entry; }
int32_t spriteGetMaxEntry() { return spr_list.max_entry; }

// ---------------------------------------------------------------------------------------------
// 3. Queuing
// ---------------------------------------------------------------------------------------------

int sprPriorityIndex(float prio) {
  if (!(prio == prio)) return 0;  // NaN
  if (prio > 14.0f) return 15;    // also keeps the cast below in range
  if (prio < 0.0f) return 0;
  int p = int(prio);
  return p > 14 ? 15 : p;
}

tLsNode* AddSprList(tLsRoot* head) {
  int index = spr_list.entry;
  ++spr_list.entry;
  tLsNode* pool = Pool();
  if (!pool || spr_list.entry > kSprMaxEntries) return nullptr;
  tLsNode* e = &pool[index];
  PoolUnpoison(e, sizeof *e);
  if (!head) {
    e->next = e->prev = nullptr;
    e->owner = e;
    return e;
  }
  e->next = nullptr;
  e->prev = head->prev;
  e->owner = head;
  if (head->prev) head->prev->next = e;
  else head->next = e;
  head->prev = e;
  return e;
}

namespace {

tLsNode* TakeEntry(float prio) {
  int p = sprPriorityIndex(prio);
  if (!sprite_prio_root[p]) {
    sprite_prio_root[p] = AddSprList(nullptr);
    if (!sprite_prio_root[p]) return nullptr;
  }
  return AddSprList(sprite_prio_root[p]);
}

}  // namespace

tLsNode* put_sprite_ex(const tagSPRARGS* a, float prio) {
  if (!a) return nullptr;
  tLsNode* e = TakeEntry(prio);
  if (!e) return nullptr;
  e->kind = 0;
  e->args = *a;
  return e;
}

tLsNode* put_sprite_ex2(const tagSPRARGS2* a, float prio) {
  if (!a) return nullptr;
  tLsNode* e = TakeEntry(prio);
  if (!e) return nullptr;
  e->kind = 1;
  e->args2 = *a;
  return e;
}

tLsNode* put_sprite(int sprite, int x, int y, float prio) {
  tagSPRARGS a;
  init_sprargs(&a);
  a.sprite = uint32_t(sprite);
  a.x = float(x);
  a.y = float(y);
  return put_sprite_ex(&a, prio);
}

// ---------------------------------------------------------------------------------------------
// 4. Helpers
// ---------------------------------------------------------------------------------------------

D3DTexture* get_texture(int sprite) {
  uint32_t id = uint32_t(sprite);
  uint32_t set = id >> 16;
  if (set >= uint32_t(kXstsetCount)) return nullptr;
  return XstsetTexture(GetXstset(int(set)), id & 0xFFFF);
}

void get_texture_desc(unsigned long sprite, _D3DSURFACE_DESC* desc) {
  D3DTexture* t = get_texture(int(sprite));
  if (t && desc) t->GetLevelDesc(0, desc);
}

namespace {

// Takes clip cell `cell` into the request; false, leaving the request as it was, for a cell its
// set does not define (a set not loaded, or an index past its clip table).
bool ClipCell(tagSPRARGS* a, long cell) {
  uint32_t set = uint32_t(cell) >> 16;
  uint32_t idx = uint32_t(cell) & 0xFFFF;
  if (!a || set >= uint32_t(kXstsetCount)) return false;
  XSTHEAD* h = xstset[set].head;
  if (!h || idx >= h->nb_scrtbl || !h->scrtbl.Get()) return false;
  const SCRTBL& s = h->scrtbl[idx];
  a->sprite = (set << 16) | (s.spr_idx & 0xFFFF);
  a->left = s.sx;
  a->top = s.sy;
  a->right = s.ex;
  a->bottom = s.ey;
  return true;
}

}  // namespace

void clip_sprargs(tagSPRARGS* a, long cell) { ClipCell(a, cell); }

void put_clip_sprite(int cell, int x, int y, unsigned long flip, float prio, D3DCOLOR color) {
  put_clip_sprite_xs(cell, x, y, 1.0f, flip, prio, color);
}

void put_clip_sprite_xs(int cell, int x, int y, float scale_x, unsigned long flip, float prio,
                        D3DCOLOR color) {
  tagSPRARGS a;
  init_sprargs(&a);
  sprLogDraw({uint32_t(cell), 0, 0, float(x), float(y), sprPriorityIndex(prio), color, 1.0f, uint32_t(flip & 3)});
  // A cell the set does not define draws nothing: the untouched request would name the whole
  // first texture of set 0, the font sheet.
  if (!ClipCell(&a, cell)) return;
  a.x = float(x);
  a.y = float(y);
  a.color = color;
  a.scale_x = scale_x;
  a.attr |= uint32_t(flip & 3);
  put_sprite_ex(&a, prio);
}

namespace {

// The display table `dsp` names, or null when its set is not mounted or the index is beyond it.
const DSPTBL* FindDisplayTable(uint32_t dsp) {
  uint32_t set = dsp >> 16, idx = dsp & 0xFFFF;
  if (set >= uint32_t(kXstsetCount)) return nullptr;
  XSTHEAD* h = xstset[set].head;
  if (!h || idx >= h->nb_dsptbl || !h->dsptbl.Get()) return nullptr;
  return &h->dsptbl[idx];
}

}  // namespace

void put_scroll_attribute(int dsp, int x, int y, float prio, D3DCOLOR color, unsigned long attr) {
  sprLogDraw({uint32_t(dsp), 0, 0, float(x), float(y), sprPriorityIndex(prio), color, 1.0f, uint32_t(attr)});
  const DSPTBL* t = FindDisplayTable(uint32_t(dsp));
  if (!t) return;
  uint32_t set = uint32_t(dsp) >> 16;
  for (uint32_t i = 0; i < t->nb_dspdata; ++i) {
    const DSPDATA& d = t->dspdata[i];
    tagSPRARGS a;
    init_sprargs(&a);
    if (!ClipCell(&a, long((set << 16) | (d.scr_idx & 0xFFFF)))) continue;
    a.x = float(d.sx + x);
    a.y = float(d.sy + y);
    a.color = color;
    a.attr = uint32_t(attr) | (d.flip & 1 ? uint32_t(SPR_ATTR_FLIP_H) : 0u) | (d.flip & 2 ? uint32_t(SPR_ATTR_FLIP_V) : 0u);
    put_sprite_ex(&a, prio);
  }
}

void put_scroll(int dsp, int x, int y, float prio, D3DCOLOR color) {
  put_scroll_attribute(dsp, x, y, prio, color, 0);
}

void put_scroll_ex(const tagSPRARGS* r, float prio) {
  if (!r) return;
  const DSPTBL* t = FindDisplayTable(r->sprite);
  if (!t) return;
  uint32_t set = r->sprite >> 16;
  for (uint32_t i = 0; i < t->nb_dspdata; ++i) {
    const DSPDATA& d = t->dspdata[i];
    tagSPRARGS a;
    init_sprargs(&a);
    if (!ClipCell(&a, long((set << 16) | (d.scr_idx & 0xFFFF)))) continue;
    a.x = d.sx * r->scale_x + r->x;
    a.y = d.sy * r->scale_y + r->y;
    a.scale_x = r->scale_x;
    a.scale_y = r->scale_y;
    a.attr = (d.flip & 1 ? uint32_t(SPR_ATTR_FLIP_H) : 0u) | (d.flip & 2 ? uint32_t(SPR_ATTR_FLIP_V) : 0u);
    put_sprite_ex(&a, prio);
  }
}

void poly_sprargs(tagSPRARGS* a, D3DTexture* texture) {
  if (!a) return;
  a->texture = texture;
  _D3DSURFACE_DESC d{};
  if (texture) texture->GetLevelDesc(0, &d);
  a->left = 0;
  a->top = 0;
  a->right = int32_t(d.Width);
  a->bottom = int32_t(d.Height);
  a->attr |= SPR_ATTR_POLYGON;
}

void put_screen_filter(long, D3DCOLOR color, long) {
  tagSPRARGS a;
  init_sprargs(&a);
  a.sprite = 0x30007;
  a.scale_x = 80.0f;
  a.scale_y = 60.0f;
  a.color = color;
  put_sprite_ex(&a, 14.0f);
}

void put_screen_film(D3DCOLOR color, long arg) { put_screen_filter(0, color, arg); }

void put_vista_frame(float ratio, D3DCOLOR color) {
  float h = ratio * 67.02702f;
  tagSPRARGS a;
  init_sprargs(&a);
  a.sprite = 0x30007;
  a.scale_x = 80.0f;
  a.scale_y = h * 0.125f;
  a.color = color;
  put_sprite_ex(&a, 14.0f);
  a.y = 480.0f - h;
  put_sprite_ex(&a, 14.0f);
}

// ---------------------------------------------------------------------------------------------
// 5. Set-up and restore
// ---------------------------------------------------------------------------------------------

namespace {

// A factor pair where either lookup is invalid becomes (one, zero); the equation is set only when
// valid, so an invalid one leaves the last one set. Codes above 10 count as invalid. The pass keeps
// the equation it last set (0 until it sets one) so that a draw it holds back for a batch (section
// 7) is drawn with the equation it would have had.
GLenum s_blend_eq = 0;

struct BlendState {
  GLenum src, dst, eq;  // eq 0: the one in force when the pass began
};

BlendState ResolveBlend(int src, int dst, int eq) {
  GLenum s = src <= 10 ? GLenum(getGlBlendingRate(src)) : GLenum(GL_INVALID_VALUE);
  GLenum d = dst <= 10 ? GLenum(getGlBlendingRate(dst)) : GLenum(GL_INVALID_VALUE);
  if (s == GL_INVALID_VALUE || d == GL_INVALID_VALUE) {
    s = GL_ONE;
    d = GL_ZERO;
  }
  GLenum e = eq <= 4 ? GLenum(getGlBlendingEquation(eq)) : GLenum(GL_INVALID_VALUE);
  if (e != GL_INVALID_VALUE) s_blend_eq = e;
  return {s, d, s_blend_eq};
}

void SetBlend(const BlendState& b) {
  glBlendFunc(b.src, b.dst);
  if (b.eq) glBlendEquation(b.eq);
}

void ApplyBlend(int src, int dst, int eq) { SetBlend(ResolveBlend(src, dst, eq)); }

BlendState ResolveBlendAttr(uint32_t attr) {
  return ResolveBlend(int((attr >> 4) & 15), int(attr & 15), int((attr >> 8) & 7));
}

// The equation code a request's draw sets: the ordinary and polygon paths always set 0 (add), the
// matrix paths the code in their attributes. A code past the table (5 to 7) sets nothing: such a
// draw takes the equation the draw before it left (kEquationOfLastDraw), so the pass keeps it in
// its turn (section 7).
constexpr int kEquationOfLastDraw = -1;

int EquationOf(const tLsNode* e) {
  if (e->kind != 1) return 0;
  const int eq = int((e->args2.attr >> 8) & 7);
  return eq <= 4 ? eq : kEquationOfLastDraw;
}

void ApplyBlendAttr(uint32_t attr) { SetBlend(ResolveBlendAttr(attr)); }

// A linear texture's record carries its exact size (a render target's, which need not be a power
// of two); the others carry powers of two.
void LevelSize(const D3DTexture* t, float* w, float* h) {
  const uint32_t code = D3DFormat_code(t->Format);
  for (const TextureFormatEntry* e = TextureFormats; e->code != 0; ++e) {
    if (e->code != code) continue;
    if (e->kind != TEXFMT_LINEAR) break;
    TEXINFO info{};
    GetTextureInfo(t, &info);
    *w = float(info.width);
    *h = float(info.height);
    return;
  }
  _D3DSURFACE_DESC d{};
  t->GetLevelDesc(0, &d);
  *w = float(d.Width);
  *h = float(d.Height);
}

// The texture on unit 0 during the draw pass, and how many times the pass changed it: each change
// makes the software rasteriser store a fresh copy of its whole fragment state (some 33 KB) for the
// frame, so the pass keeps them few (section 7).
GLuint s_unit0_texture = 0;
int32_t s_texture_changes = 0;
int32_t s_draw_calls = 0;  // draw calls of the pass

void NoteUnit0(GLuint name) {
  if (name == s_unit0_texture) return;
  s_unit0_texture = name;
  ++s_texture_changes;
}

void BindUnit0(const D3DTexture* t, GLenum wrap_s, GLenum wrap_t) {
  NoteUnit0(t->Lock);
  glBindTexture(GL_TEXTURE_2D, t->Lock);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrap_s));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrap_t));
}

GLenum WrapMode(uint32_t mode) {
  GLenum m = mode < 6 ? GLenum(s_WrapModeTable[mode]) : GLenum(0);
  return m ? m : GLenum(GL_CLAMP_TO_EDGE);
}

void SetPointers(const SprVtx* v) {
  glVertexPointer(4, GL_FLOAT, sizeof(SprVtx), &v->x);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SprVtx), &v->r);
  glTexCoordPointer(2, GL_FLOAT, sizeof(SprVtx), &v->u);
}

}  // namespace

void draw_sprite_begin() {
  s_unit0_texture = 0;
  s_texture_changes = 0;
  s_draw_calls = 0;
  s_blend_eq = 0;
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT);
  _D3DMATRIX view, proj;
  mxGetD3DTransform(D3DTS_VIEW, &view);
  mxGetD3DTransform(D3DTS_PROJECTION, &proj);
  // Projection first, then view: the restore pops them in the opposite order.
  mxPushLoadMatrix(&proj);
  mxPushLoadMatrix(&view);
  mxPushUnitMatrix();
  mxSetD3DTransform(D3DTS_WORLD);
  mxSetD3DTransform(D3DTS_VIEW);
  mxOrtho(-80.0f, 719.0f, 0.0f, 479.0f, 0.0f, -1.0f);
  mxSetD3DTransform(D3DTS_PROJECTION);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.0f);
  for (int u = 3; u >= 0; --u) {
    glActiveTexture(GL_TEXTURE0 + u);
    glClientActiveTexture(GL_TEXTURE0 + u);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void draw_sprite_end() {
  mxPopMatrix();
  mxSetD3DTransform(D3DTS_VIEW);
  mxPopMatrix();
  mxSetD3DTransform(D3DTS_PROJECTION);
  mxPopMatrix();
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  glDisable(GL_TEXTURE_2D);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glPopAttrib();
}

// ---------------------------------------------------------------------------------------------
// 6. Draw paths
// ---------------------------------------------------------------------------------------------

namespace {

// One textured quad of the ordinary or the matrix path as the pass hands it to OpenGL: its texture
// and state, and its four vertices in triangle-strip order.
struct Quad {
  const D3DTexture* texture;
  BlendState blend;
  GLenum wrap_s, wrap_t;
  SprVtx v[4];
};

// The ordinary path's quad; false when the request draws nothing.
bool CustomQuad(const tagSPRARGS* a, const BlendState& blend, Quad* q) {
  const D3DTexture* t = a->texture ? a->texture : get_texture(int(a->sprite));
  if (!t || !t->Lock) return false;
  float W, H;
  LevelSize(t, &W, &H);
  float left = float(a->left), right = float(a->right), top = float(a->top),
        bottom = float(a->bottom);
  if (a->left == 0 && a->right == 0) right = W;
  if (a->top == 0 && a->bottom == 0) bottom = H;
  float D = right - left, E = bottom - top;
  float px = a->pivot_x, py = a->pivot_y;
  if (a->attr & SPR_ATTR_PIVOT_TL) px = py = 0.0f;
  else if (a->attr & SPR_ATTR_PIVOT_CENTER) px = D * 0.5f, py = E * 0.5f;
  bool fh = a->attr & SPR_ATTR_FLIP_H, fv = a->attr & SPR_ATTR_FLIP_V;
  float sx = fh ? -a->scale_x : a->scale_x;
  float sy = fv ? a->scale_y : -a->scale_y;
  float xs = a->x - px * a->scale_x + (fh ? D * a->scale_x : 0.0f);
  float ys = a->y - py * a->scale_y + (fv ? 0.0f : E * a->scale_y);
  float X[4] = {xs, xs + D * sx, xs, xs + D * sx};
  float Y[4] = {ys, ys, ys + E * sy, ys + E * sy};
  float U[4] = {left / W, right / W, left / W, right / W};
  float V[4] = {(H - bottom) / H, (H - bottom) / H, (H - top) / H, (H - top) / H};
  SprVtx* v = q->v;
  for (int i = 0; i < 4; ++i) {
    v[i].x = X[i] + 0.5f;
    v[i].y = Y[i] + 0.5f;
    v[i].z = 0.0f;
    v[i].w = 1.0f;
    ColorBytes(a->color, &v[i].r);
    v[i].u = U[i];
    v[i].v = V[i];  // packs store their images bottom row first: the image's top is at v = 1
  }
  q->texture = t;
  q->blend = blend;
  q->wrap_s = q->wrap_t = GL_CLAMP_TO_EDGE;
  return true;
}

// The polygon path's quad, its corners in GL_QUADS order; false when the request has no texture.
bool PolyQuad(const tagSPRARGS* a, Quad* out) {
  const D3DTexture* t = a->texture;
  if (!t || !t->Lock) return false;
  float W, H;
  LevelSize(t, &W, &H);
  float D = float(a->right - a->left), E = float(a->bottom - a->top);
  float pa = a->pivot_x, pb = a->pivot_y;
  if (a->attr & SPR_ATTR_PIVOT_TL) pa = pb = 0.0f;
  else if (a->attr & SPR_ATTR_PIVOT_CENTER) pa = D * 0.5f, pb = E * 0.5f;
  // Texel coordinates over the texture's own size (identical to the fixed 800 x 480 divisor for
  // the full-screen textures that used it, right for every other size).
  float p = a->left / W, q = a->right / W, s = a->bottom / H, tt = a->top / H;
  if (a->attr & SPR_ATTR_FLIP_H) std::swap(p, q);
  if (a->attr & SPR_ATTR_FLIP_V) std::swap(s, tt);
  const float cx[4] = {0, D, D, 0}, cy[4] = {0, 0, E, E};
  const float cu[4] = {p, q, q, p}, cv[4] = {s, s, tt, tt};
  float cr = std::cos(a->rot), sr = std::sin(a->rot);
  SprVtx* v = out->v;
  for (int i = 0; i < 4; ++i) {
    float ex = (cx[i] - pa) * a->scale_x, ey = (cy[i] - pb) * a->scale_y;
    v[i].x = ex * cr - ey * sr + a->x - 0.5f;
    v[i].y = ex * sr + ey * cr + a->y - 0.5f;
    v[i].z = 0.0f;
    v[i].w = 1.0f;
    ColorBytes(a->color, &v[i].r);
    v[i].u = cu[i];
    v[i].v = cv[i];
  }
  out->texture = t;
  out->wrap_s = out->wrap_t = GL_CLAMP_TO_EDGE;
  return true;
}

void draw_poly_sprite_ex(const tagSPRARGS* a) {
  Quad q;
  if (!PolyQuad(a, &q)) return;
  BindUnit0(q.texture, q.wrap_s, q.wrap_t);
  SetPointers(q.v);
  glDrawArrays(GL_QUADS, 0, 4);
  ++s_draw_calls;
}

void TransformCorner(const tagSPRARGS2* r, int i, float out[4]) {
  const _D3DMATRIX& m = r->matrix;
  float x = r->pos[i][0], y = r->pos[i][1], z = r->pos[i][2];
  for (int c = 0; c < 4; ++c) out[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
}

// The matrix path's quad, but for its blend (ResolveBlendAttr); false when the request has no
// texture.
bool MatrixQuad(const tagSPRARGS2* r, Quad* q) {
  const D3DTexture* t = r->texture;
  if (!t || !t->Lock) return false;
  float su = 1.0f, sv = 1.0f;
  if (r->attr & (SPR2_ATTR_TEXEL | SPR2_ATTR_TEXEL2)) {
    LevelSize(t, &su, &sv);
    q->wrap_s = q->wrap_t = GL_CLAMP_TO_EDGE;
  } else {
    q->wrap_s = WrapMode(r->wrap_u);
    q->wrap_t = WrapMode(r->wrap_v);
  }
  SprVtx* v = q->v;
  for (int i = 0; i < 4; ++i) {
    float p[4];
    TransformCorner(r, i, p);
    v[i].x = p[0] + 0.5f;
    v[i].y = p[1] + 0.5f;
    v[i].z = p[2];
    v[i].w = 1.0f;
    v[i].u = r->uv[uv_index[i]][0] * su;
    v[i].v = r->uv[uv_index[i]][1] * sv;
    ColorBytes(r->color, &v[i].r);
  }
  q->texture = t;
  return true;
}

// Quads of one texture and state that follow each other in the pass are drawn by one call, as
// triangles (each quad the two triangles of its strip, in the strip's order): the same pixels
// blended in the same order as one call a quad, for a fraction of the rasteriser's set-up work a
// call. The batch is drawn before any other draw and at the end of the pass.
struct Batch {
  GLuint texture = 0;
  const D3DTexture* t = nullptr;
  BlendState blend{};
  GLenum wrap_s = 0, wrap_t = 0;
  int quads = 0;
  SprVtx v[kSprPoolEntries * 6];
};
Batch s_batch;

void FlushBatch() {
  Batch& b = s_batch;
  if (!b.quads) return;
  SetBlend(b.blend);
  BindUnit0(b.t, b.wrap_s, b.wrap_t);
  SetPointers(b.v);
  glDrawArrays(GL_TRIANGLES, 0, 6 * b.quads);
  ++s_draw_calls;
  b.quads = 0;
}

void AddQuad(const Quad& q) {
  Batch& b = s_batch;
  if (b.quads && (b.texture != q.texture->Lock || b.blend.src != q.blend.src || b.blend.dst != q.blend.dst ||
                  b.blend.eq != q.blend.eq || b.wrap_s != q.wrap_s || b.wrap_t != q.wrap_t))
    FlushBatch();
  if (b.quads == kSprPoolEntries) FlushBatch();
  if (!b.quads) {
    b.texture = q.texture->Lock;
    b.t = q.texture;
    b.blend = q.blend;
    b.wrap_s = q.wrap_s;
    b.wrap_t = q.wrap_t;
  }
  static const int kOrder[6] = {0, 1, 2, 2, 1, 3};
  SprVtx* out = &b.v[6 * b.quads];
  for (int i = 0; i < 6; ++i) out[i] = q.v[kOrder[i]];
  ++b.quads;
}

void draw_sprite_custom_matrix_multi(const tagSPRARGS2* first) {
  const tagSPRARGS2* chain[4];
  int n = 0;
  for (const tagSPRARGS2* r = first; r; r = r->next) {
    if (n == 4) return;  // longer chains draw nothing
    chain[n++] = r;
  }
  if (n < 2) return;
  for (int k = 0; k < n; ++k)
    if (!chain[k]->texture || !chain[k]->texture->Lock) return;
  ApplyBlendAttr(first->attr);

  float pos[4][4];
  for (int i = 0; i < 4; ++i) TransformCorner(first, i, pos[i]);
  float uvs[4][4][2];
  for (int i = 0; i < 4; ++i) {
    uvs[0][i][0] = first->uv[i][0];
    uvs[0][i][1] = first->uv[i][1];
  }
  for (int k = 1; k < n; ++k) {
    const tagSPRARGS2* r = chain[k];
    float dx = r->pos[2][0] - r->pos[0][0], dy = r->pos[1][1] - r->pos[0][1];
    if (dx == 0.0f || dy == 0.0f) return;  // degenerate corners map nothing
    float du = (r->uv[1][0] - r->uv[3][0]) / dx;
    float dv = (r->uv[1][1] - r->uv[0][1]) / dy;
    _D3DMATRIX inv;
    if (!D3DXMatrixInverse(&inv, nullptr, &r->matrix)) return;
    for (int l = 0; l < 4; ++l) {
      const float* c = pos[l];
      float P[2];
      for (int j = 0; j < 2; ++j)
        P[j] = c[0] * inv.m[0][j] + c[1] * inv.m[1][j] + c[2] * inv.m[2][j] + inv.m[3][j];
      uvs[k][uv_index[l]][0] = du * P[0] + r->uv[3][0];
      uvs[k][uv_index[l]][1] = dv * P[1] + r->uv[0][1];
    }
  }
  float su = 1.0f, sv = 1.0f;
  bool texel = first->attr & (SPR2_ATTR_TEXEL | SPR2_ATTR_TEXEL2);
  if (texel) LevelSize(first->texture, &su, &sv);
  D3DCOLOR col = 0xFFFFFFFF;
  for (int k = 0; k < n; ++k) col &= chain[k]->color;

  static float verts[4][13];  // x y z w, colour, then two floats per unit
  for (int i = 0; i < 4; ++i) {
    verts[i][0] = pos[i][0] + 0.5f;
    verts[i][1] = pos[i][1] + 0.5f;
    verts[i][2] = pos[i][2];
    verts[i][3] = 1.0f;
    uint8_t cb[4];
    ColorBytes(col, cb);
    std::memcpy(&verts[i][4], cb, 4);
    for (int k = 0; k < n; ++k) {
      verts[i][5 + 2 * k] = uvs[k][uv_index[i]][0] * su;
      verts[i][6 + 2 * k] = uvs[k][uv_index[i]][1] * sv;
    }
  }
  const GLsizei stride = GLsizei(sizeof verts[0]);
  GLenum ws = texel ? GLenum(GL_CLAMP_TO_EDGE) : WrapMode(first->wrap_u);
  GLenum wt = texel ? GLenum(GL_CLAMP_TO_EDGE) : WrapMode(first->wrap_v);
  bool mask = first->attr & SPR2_ATTR_MASK;
  for (int k = 0; k < n; ++k) {
    glActiveTexture(GL_TEXTURE0 + k);
    glClientActiveTexture(GL_TEXTURE0 + k);
    glEnable(GL_TEXTURE_2D);
    if (k == 0) NoteUnit0(chain[k]->texture->Lock);
    glBindTexture(GL_TEXTURE_2D, chain[k]->texture->Lock);
    GLenum s = ws, t = wt;
    if (mask && k == 1) s = t = GL_CLAMP_TO_BORDER;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(s));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(t));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, &verts[0][5 + 2 * k]);
    if (mask && k == 0) {
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PRIMARY_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_TEXTURE);
    } else if (mask && k == 1) {
      const GLfloat border[4] = {0, 0, 0, 0};
      glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_TEXTURE);
    } else {
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
  }
  glVertexPointer(4, GL_FLOAT, stride, &verts[0][0]);
  glColorPointer(4, GL_UNSIGNED_BYTE, stride, &verts[0][4]);
  glDrawArrays(GL_QUAD_STRIP, 0, 4);
  ++s_draw_calls;
  for (int k = n - 1; k >= 1; --k) {
    glActiveTexture(GL_TEXTURE0 + k);
    glClientActiveTexture(GL_TEXTURE0 + k);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 7. The draw pass
// ---------------------------------------------------------------------------------------------

void sprForgetTexture(const D3DTexture* t) {
  if (!t) return;
  for (tLsRoot* head : sprite_prio_root) {
    if (!head) continue;
    for (tLsNode* e = head->next; e; e = e->next) {
      if (e->kind == 1) {
        for (const tagSPRARGS2* r = &e->args2; r; r = r->next)
          if (r->texture == t) e->args2.texture = nullptr;
      } else if (e->args.texture == t) {
        e->args.texture = nullptr;
      }
    }
  }
}

namespace {

// One queued request of a priority list as the draw pass orders it: the texture its draw binds on
// unit 0 first (0 when it draws nothing) and the design-screen box its quad can touch.
struct PassItem {
  const tLsNode* e;
  GLuint texture;
  float x0, y0, x1, y1;
  bool whole;  // no box could be worked out: it counts as touching every other request
  bool drawn;
  int equation;  // EquationOf
};

// How far past the first request not yet drawn the pass looks for one of the texture just drawn.
constexpr int kLookAhead = 64;

void BoxOf(PassItem* it, const float* x, const float* y, int n) {
  it->x0 = it->x1 = x[0];
  it->y0 = it->y1 = y[0];
  for (int i = 1; i < n; ++i) {
    it->x0 = std::fmin(it->x0, x[i]);
    it->x1 = std::fmax(it->x1, x[i]);
    it->y0 = std::fmin(it->y0, y[i]);
    it->y1 = std::fmax(it->y1, y[i]);
  }
  it->whole = !(std::isfinite(it->x0) && std::isfinite(it->x1) && std::isfinite(it->y0) && std::isfinite(it->y1));
}

// The texture and box of a request: the corners its draw path draws; a request that draws nothing
// has texture 0 and no box.
PassItem ItemOf(const tLsNode* e) {
  PassItem it{e, 0, 0, 0, 0, 0, false, false, EquationOf(e)};
  Quad q{};
  const bool drawn = e->kind == 1                     ? MatrixQuad(&e->args2, &q)
                     : e->args.attr & SPR_ATTR_POLYGON ? PolyQuad(&e->args, &q)
                                                       : CustomQuad(&e->args, BlendState{}, &q);
  if (!drawn) return it;
  it.texture = q.texture->Lock;
  float x[4], y[4];
  for (int i = 0; i < 4; ++i) x[i] = q.v[i].x, y[i] = q.v[i].y;
  BoxOf(&it, x, y, 4);
  return it;
}

// Whether two requests may touch a common pixel. Boxes are widened by two units each way, past
// every half-unit offset the draw paths add and the rounding of the rasteriser at any screen size.
bool MayOverlap(const PassItem& a, const PassItem& b) {
  if (!a.texture || !b.texture) return false;  // one of them draws nothing
  if (a.whole || b.whole) return true;
  constexpr float kMargin = 2.0f;
  return a.x0 <= b.x1 + kMargin && b.x0 <= a.x1 + kMargin && a.y0 <= b.y1 + kMargin && b.y0 <= a.y1 + kMargin;
}

// A request's draw: the quads of the ordinary and the matrix paths join the batch; the other
// paths, and a depth-tested quad, draw the batch first and then themselves.
void DrawEntry(const tLsNode* e) {
  Quad q;
  if (e->kind == 1) {
    const tagSPRARGS2& r = e->args2;
    const bool depth = r.attr & SPR2_ATTR_DEPTH;
    const bool multi = r.attr & SPR2_ATTR_MULTI;
    auto quad = [&] {
      if (!MatrixQuad(&r, &q)) return false;
      q.blend = ResolveBlendAttr(r.attr);
      return true;
    };
    if (!depth && !multi) {
      if (quad()) AddQuad(q);
      return;
    }
    FlushBatch();
    if (depth) glEnable(GL_DEPTH_TEST);
    if (multi) {
      draw_sprite_custom_matrix_multi(&r);
    } else if (quad()) {
      AddQuad(q);
      FlushBatch();
    }
    if (depth) glDisable(GL_DEPTH_TEST);
  } else if (e->args.attr & SPR_ATTR_POLYGON) {
    FlushBatch();
    ApplyBlend(4, 5, 0);
    draw_poly_sprite_ex(&e->args);
  } else {
    const BlendState blend = e->args.attr & SPR_ATTR_ADD ? ResolveBlend(4, 1, 0) : ResolveBlend(4, 5, 0);
    if (CustomQuad(&e->args, blend, &q)) AddQuad(q);
  }
}

PassItem s_items[kSprPoolEntries];

}  // namespace

int32_t GetSpriteTextureChangesForTest() { return s_texture_changes; }
int32_t GetSpriteDrawCallsForTest() { return s_draw_calls; }

// Every priority list in turn, lowest first. Within a list a request is drawn before any later one
// its quad may overlap, so every pixel sees its requests blended in the order they were queued;
// among requests that touch no common pixel, the pass draws next one of the texture it has just
// drawn, when one is near, so that a screen of many small pictures (digits, icons, letters) does not
// change the texture at nearly every request. Quads of one texture and state drawn one after the
// other go to OpenGL in one call (section 6, `Batch`).
//
// The blend equation is the one state a draw can take from the draw before it (EquationOf): a
// request that takes it is drawn in its turn, and none queued after it is drawn before it; a
// request is drawn ahead of others only when they set the same equation, so the last equation set
// before such a request is always the one queue order leaves.
void draw_entried_sprites() {
  draw_sprite_begin();
  for (int p = 0; p < kSprPriorities; ++p) {
    tLsRoot* head = sprite_prio_root[p];
    if (!head) continue;
    int n = 0;
    for (tLsNode* e = head->next; e && n < kSprPoolEntries; e = e->next) s_items[n++] = ItemOf(e);
    int first = 0;  // the first request not drawn yet
    while (first < n) {
      int pick = first;
      const GLuint bound = s_batch.quads ? s_batch.texture : s_unit0_texture;
      if (bound && s_items[first].texture && s_items[first].texture != bound &&
          s_items[first].equation != kEquationOfLastDraw) {
        int looked = 0;
        for (int i = first + 1; i < n && looked < kLookAhead; ++i) {
          if (s_items[i].drawn) continue;
          if (s_items[i].equation == kEquationOfLastDraw) break;
          ++looked;
          if (s_items[i].texture != bound) continue;
          bool free = true;
          for (int j = first; j < i && free; ++j)
            if (!s_items[j].drawn &&
                (MayOverlap(s_items[j], s_items[i]) || s_items[j].equation != s_items[i].equation))
              free = false;
          if (free) {
            pick = i;
            break;
          }
        }
      }
      DrawEntry(s_items[pick].e);
      s_items[pick].drawn = true;
      while (first < n && s_items[first].drawn) ++first;
    }
  }
  FlushBatch();
  draw_sprite_end();
}
