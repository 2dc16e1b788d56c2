// The four particle renderers: squares projected on the CPU into an 800 x 480 space (in buffer
// order, or sorted far first with four corner colours) and point sprites of one texture or of a
// texture each particle chooses (see render/particle.h).
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>

#include "render/dx_matrix.h"
#include "render/particle.h"
#include "render/vs_const.h"
#include "render/xstBrg.h"

// Half of the 800 x 480 space. ParticleProject scales and centres with these, and DrawSquares
// doubles them for its orthographic projection, so both sides must keep using the same pair.
const float scrn_width_h = 400.0f;
const float scrn_height_h = 240.0f;
// A half size above this limit is not cut off; only its excess is scaled down. A half size of 3048
// becomes 2048 + 1000 * 0.3333 = 2381.3.
const float particle_max_size = 2048.0f;
const float particle_size_gain = 0.3333f;

QuadSort quadsort_buf[kQuadSortMax];

// Reversed on purpose: std::sort then puts the largest w first, so nearer squares are blended over
// farther ones.
bool operator<(const QuadSort& a, const QuadSort& b) { return a.w > b.w; }

int quad_qsort_cmp(const void* a, const void* b) {
  return static_cast<const QuadSort*>(a)->w > static_cast<const QuadSort*>(b)->w ? 1 : -1;
}

namespace {

// One corner of a square: position, rhw (for the record only), colour bytes R, G, B, A, uv.
struct SquareVertex {
  float x, y, z, rhw;
  uint8_t color[4];
  float u, v;
};
static_assert(sizeof(SquareVertex) == 28, "a square vertex is 28 bytes");

SquareVertex rect_vtx[4 * kParticleSquareMax];
SquareVertex quad_vtx[4 * kParticleSquareMax];
// Filled by CollectLive and read by glDrawElements straight from client memory.
uint16_t sprite_idx[kParticleSpriteMax];
uint16_t sprite2_idx[kParticleSprite2Max];

// Each renderer says once that a source held more than it draws.
bool told_full[7];

// The flag is kept per draw kind, not per source, so a second full source of the same kind stays
// silent. kind must be 0 to 6.
void TellFull(int kind, int32_t cap) {
  if (told_full[kind]) return;
  told_full[kind] = true;
  std::printf("particles: a kind-%d source has more than %d live particles; the rest are not drawn\n", kind, cap);
}

// Steps by the source's stride because record types differ in size; indexing a _NLpart_base array
// would land inside records.
_NLpart_base* Record(void* buff, int32_t stride, int32_t i) {
  return reinterpret_cast<_NLpart_base*>(static_cast<uint8_t*>(buff) + size_t(i) * size_t(stride));
}

// Reorders a colour packed as 0xAARRGGBB into the byte order glColorPointer reads: 0x80FF4020
// becomes FF, 40, 20, 80.
void PutColor(uint8_t* out, D3DCOLOR c) {
  out[0] = uint8_t(c >> 16);
  out[1] = uint8_t(c >> 8);
  out[2] = uint8_t(c);
  out[3] = uint8_t(c >> 24);
}

// The projection's horizontal scale: x of (1, 1, 0, 1) through it.
float HorizontalScale() {
  const _D3DMATRIX* p = vsGetTransform(1);
  return p->_11 + p->_21 + p->_41;
}

// Pushes world-to-clip (the current world, the view, the projection) as the current matrix.
void PushClipMatrix() {
  // Leaves one extra matrix on the stack, which the square renderers pop at their end, also when
  // nothing was drawn.
  mxPushLoadMatrix(vsGetTransform(1));
  mxMultiMatrix(vsGetTransform(0));
  mxMultiPushedMatrix();
}

// Writes the four corners of a square (top-left, top-right, bottom-right, bottom-left).
void PutSquare(SquareVertex* v, const ParticleSquare& q, float z, float rhw, const D3DCOLOR* colors, int ncolors,
               float tu0, float tv0, float tu1, float tv1) {
  // y grows downwards here, so sy - h is the top edge. The four arrays share one corner order,
  // which the quad renderer's color[4] follows too.
  const float xs[4] = {q.sx - q.h, q.sx + q.h, q.sx + q.h, q.sx - q.h};
  const float ys[4] = {q.sy - q.h, q.sy - q.h, q.sy + q.h, q.sy + q.h};
  const float us[4] = {tu0, tu1, tu1, tu0};
  const float vs[4] = {tv0, tv0, tv1, tv1};
  for (int c = 0; c < 4; ++c) {
    v[c].x = xs[c];
    v[c].y = ys[c];
    v[c].z = z;
    v[c].rhw = rhw;
    PutColor(v[c].color, colors[ncolors == 4 ? c : 0]);
    v[c].u = us[c];
    v[c].v = vs[c];
  }
}

// Draws `squares` squares of v in the 800 x 480 space with the source's texture and blend, then
// gives the scene its view and projection back.
void DrawSquares(const SquareVertex* v, int32_t squares, const _NLpartsrc* src) {
  // Saved before the orthographic set-up overwrites them. Without the restore at the end, whatever
  // is drawn next would use the flat projection.
  _D3DMATRIX projection, view;
  mxGetD3DTransform(1, &projection);
  mxGetD3DTransform(0, &view);
  mxPushUnitMatrix();
  mxSetD3DTransform(0);
  mxSetD3DTransform(6);
  mxOrtho(0, 2 * scrn_width_h, 0, 2 * scrn_height_h, 0, -1);
  mxSetD3DTransform(1);
  mxPopMatrix();
  glBindTexture(GL_TEXTURE_2D, src->tex ? src->tex->Lock : 0);
  glBlendFunc(src->blend_src, src->blend_dst);
  // With no buffer bound, the pointers below are taken as client memory addresses instead of
  // offsets. The vertex array itself is not enabled here, so it must already be on.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(SquareVertex), &v[0].x);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SquareVertex), v[0].color);
  glTexCoordPointer(2, GL_FLOAT, sizeof(SquareVertex), &v[0].u);
  glDrawArrays(GL_QUADS, 0, 4 * squares);
  // The colour array has to go off again, since the point sprites take their single colour from
  // glColor4ub.
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  mxLoadMatrix(&projection);
  mxSetD3DTransform(1);
  mxLoadMatrix(&view);
  mxSetD3DTransform(0);
}


// Collects the indices of live records (those of texture `tex_idx` when it is not negative), at
// most cap of them; 16-bit indices reach only the first 65536 records.
int32_t CollectLive(void* buff, const _NLpartsrc* src, int tex_idx, uint16_t* out, int32_t cap, bool* full) {
  int32_t count = 0;
  const int32_t num = std::min<int32_t>(src->num, 65536);
  *full = src->num > num;
  for (int32_t i = 0; i < num; ++i) {
    const _NLpart_base* p = Record(buff, src->stride, i);
    if (!(p->flag & kNLPartOn)) continue;
    // The cast is reached only for a non-negative tex_idx, so records of other types are never
    // read as _NLpart_texchg.
    if (tex_idx >= 0 && static_cast<const _NLpart_texchg*>(p)->tex_idx != tex_idx) continue;
    // Tested only once a further matching record turns up, so a source with exactly cap of them is
    // not reported as full.
    if (count == cap) {
      *full = true;
      break;
    }
    out[count++] = uint16_t(i);
  }
  return count;
}

}  // namespace

void ParticleSpriteBegin(const _NLpartsrc* src, float size, float min_size, void* buff) {
  glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
  glBlendFunc(src->blend_src, src->blend_dst);
  glEnable(GL_POINT_SPRITE);
  glPointSize(size);
  glPointParameterf(GL_POINT_SIZE_MIN, min_size);
  glPointParameterf(GL_POINT_SIZE_MAX, 64.0f);
  // With only the quadratic term set, GL divides the size by the eye distance: size 60 gives 6
  // pixels at distance 10. At distance 20 it gives 3, which a min_size of 5 raises to 5.
  static const GLfloat kAttenuation[3] = {0, 0, 1};
  glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, kAttenuation);
  glColor4ub(GLubyte(src->color >> 16), GLubyte(src->color >> 8), GLubyte(src->color), GLubyte(src->color >> 24));
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // The stride makes vertex i the position of record i, so the collected record numbers serve
  // directly as element indices.
  glVertexPointer(3, GL_FLOAT, src->stride, static_cast<_NLpart_base*>(buff)->pos);
}

bool ParticleProject(const _D3DMATRIX& m, float xs, const float* pos, float size, ParticleSquare* out) {
  const _D3DVECTOR4 p = {pos[0], pos[1], pos[2], 1.0f};
  _D3DVECTOR4 c;
  D3DXVec4Transform(&c, &p, &m);
  // Written as a negated test so that a NaN w is refused too. out is left untouched in that case.
  if (!(c.w > 0)) return false;
  const float k = 1.0f / c.w;
  out->c = c;
  out->k = k;
  // Maps -1..1 to 0..800 across and, with y flipped, to 0..480 down: (0.5, 0.5) after the divide
  // lands at (600, 120).
  out->sx = c.x * k * scrn_width_h + scrn_width_h;
  out->sy = -c.y * k * scrn_height_h + scrn_height_h;
  // With w = 10, xs = 1 and size 2 the half size is 0.1 * 400 * 2 = 80, a square 160 units wide.
  float h = k * scrn_width_h * xs * size;
  if (h > particle_max_size) h = (h - particle_max_size) * particle_size_gain + particle_max_size;
  out->h = h;
  return true;
}

int32_t particle_draw_rect2(void* buff, _NLpartsrc* src) {
  if (!buff) return 0;
  const float xs = HorizontalScale();
  PushClipMatrix();
  _D3DMATRIX m;
  mxGetMatrix(&m);
  int32_t squares = 0;
  for (int32_t i = 0; i < src->num; ++i) {
    _NLpart_rect* p = static_cast<_NLpart_rect*>(Record(buff, src->stride, i));
    if (!(p->flag & kNLPartOn)) continue;
    ParticleSquare q;
    // Particles behind the eye are skipped before the capacity test, so they use up no room.
    if (!ParticleProject(m, xs, p->pos, p->size * src->size_x, &q)) continue;
    if (squares == kParticleSquareMax) {
      TellFull(NL_PART_DRAW_RECT, kParticleSquareMax);
      break;
    }
    PutSquare(&rect_vtx[4 * squares], q, q.c.z * q.k, 1.0f, &p->color, 1, p->tu0, p->tv0, p->tu1, p->tv1);
    ++squares;
  }
  if (squares > 0) {
    // These squares are not sorted, so the depth buffer has to order them. The alpha test keeps
    // texels of alpha 0.5 or less from writing depth and hiding what lies behind them. Depth
    // writes go off and the threshold back to 0 afterwards.
    glAlphaFunc(GL_GREATER, 0.5f);
    glDepthMask(GL_TRUE);
    DrawSquares(rect_vtx, squares, src);
    glDepthMask(GL_FALSE);
    glAlphaFunc(GL_GREATER, 0.0f);
  }
  mxPopMatrix();
  return squares;
}

// Works in two passes: live particles in front of the eye are collected with their clip position
// and sorted, then projected and written in that order. The limit applies before the sort, so the
// particles dropped are the last in the buffer, not the farthest.
int32_t particle_draw_quad(void* buff, _NLpartsrc* src) {
  if (!buff) return 0;
  const float xs = HorizontalScale();
  PushClipMatrix();
  _D3DMATRIX m;
  mxGetMatrix(&m);
  // The vertex array holds fewer squares than the sort buffer has entries.
  int32_t entries = 0;
  for (int32_t i = 0; i < src->num; ++i) {
    _NLpart_base* p = Record(buff, src->stride, i);
    if (!(p->flag & kNLPartOn)) continue;
    const _D3DVECTOR4 v = {p->pos[0], p->pos[1], p->pos[2], 1.0f};
    _D3DVECTOR4 c;
    D3DXVec4Transform(&c, &v, &m);
    if (!(c.w > 0)) continue;
    if (entries == kParticleSquareMax) {
      TellFull(NL_PART_DRAW_QUAD, kParticleSquareMax);
      break;
    }
    quadsort_buf[entries++] = {c.x, c.y, c.z, c.w, p};
  }
  std::sort(quadsort_buf, quadsort_buf + entries);
  for (int32_t e = 0; e < entries; ++e) {
    const _NLpart_quad* p = static_cast<const _NLpart_quad*>(quadsort_buf[e].p);
    ParticleSquare q;
    // The result needs no check: the same position and matrix already gave w > 0 in the first
    // pass.
    ParticleProject(m, xs, p->pos, p->size * src->size_x, &q);
    // Adding z_ofs before the divide makes its effect shrink with distance: an offset of 1 shifts
    // the depth by 0.1 at w = 10 and by 0.01 at w = 100.
    PutSquare(&quad_vtx[4 * e], q, (q.c.z + src->z_ofs) * q.k, q.k, p->color, 4, p->tu0, p->tv0, p->tu1, p->tv1);
  }
  if (entries > 0) {
    if (src->use_zbuff == 0) glDisable(GL_DEPTH_TEST);
    DrawSquares(quad_vtx, entries, src);
    if (src->use_zbuff == 0) glEnable(GL_DEPTH_TEST);
  }
  mxPopMatrix();
  return entries;
}

int32_t particle_draw_pointsprite(void* buff, _NLpartsrc* src) {
  if (!buff) return 0;
  bool full = false;
  // -1 takes live records whatever their texture, as this kind draws them all with the source's
  // one texture.
  const int32_t count = CollectLive(buff, src, -1, sprite_idx, kParticleSpriteMax, &full);
  if (full) TellFull(NL_PART_DRAW_SPRITE, kParticleSpriteMax);
  if (count == 0) return 0;
  mxPushMatrix();
  const float size = 0.6f * src->size_y * HorizontalScale();
  mxPopMatrix();
  glBindTexture(GL_TEXTURE_2D, src->tex ? src->tex->Lock : 0);
  ParticleSpriteBegin(src, size, 5.0f, buff);
  glDrawElements(GL_POINTS, count, GL_UNSIGNED_SHORT, sprite_idx);
  glDisable(GL_POINT_SPRITE);
  return count;
}

// Scans the whole buffer once per table entry so that each texture needs one bind and one draw.
// The limit therefore holds per texture, and a particle whose tex_idx is outside 0..tex_num - 1 is
// not drawn.
int32_t particle_draw_pointsprite2(void* buff, _NLpartsrc* src) {
  if (!buff) return 0;
  ParticleSpriteBegin(src, src->size_y, 2.0f, buff);
  int32_t drawn = 0;
  for (int32_t t = 0; t < src->tex_num && src->tex_tbl; ++t) {
    const D3DTexture* tex = src->tex_tbl[t];
    glBindTexture(GL_TEXTURE_2D, tex ? tex->Lock : 0);
    bool full = false;
    const int32_t count = CollectLive(buff, src, t, sprite2_idx, kParticleSprite2Max, &full);
    if (full) TellFull(NL_PART_DRAW_SPRITE2, kParticleSprite2Max);
    if (count == 0) continue;
    // GL has read the client-side indices when this returns, so the next texture can reuse
    // sprite2_idx.
    glDrawElements(GL_POINTS, count, GL_UNSIGNED_SHORT, sprite2_idx);
    drawn += count;
  }
  glDisable(GL_POINT_SPRITE);
  return drawn;
}
