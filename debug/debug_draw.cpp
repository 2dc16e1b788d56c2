// Debug drawing kit and counters.
//  1. tables
//  2. the fixed-function frame every drawing function runs in
//  3. world-space drawing
//  4. the debug-window bar
//  5. counters and empty entry points
#include "debug/debug_draw.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>

#include "core/game_main.h"
#include "core/memory.h"
#include "render/dx_matrix.h"
#include "render/render.h"

// ---- 1. tables ---------------------------------------------------------------------------------

ID3DXMesh* pMeshs[kDebugMeshSlots];

const _D3DVECTOR3 cube_vertex_list[8] = {
    {0.5f, 0.5f, 0.5f},   {0.5f, 0.5f, -0.5f},   {-0.5f, 0.5f, -0.5f},  {-0.5f, 0.5f, 0.5f},
    {0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, -0.5f},  {-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f},
};

const int cube_line_list[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                   {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

DebugTLVertex bg_vtx[4] = {
    {0, 0, 0, 1, 0x800000FFu},
    {200, 0, 0, 1, 0x800000FFu},
    {0, 200, 0, 1, 0x800000FFu},
    {200, 200, 0, 1, 0x800000FFu},
};
D3DCOLOR win_back_color = 0xC0000080u;
const uint32_t blendtype[11] = {
    GL_ZERO,      GL_ONE,       GL_SRC_COLOR,          GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_ALPHA,     GL_DST_ALPHA,          GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
    GL_ONE_MINUS_DST_COLOR,     GL_SRC_ALPHA_SATURATE,
};
int srcblend = 4;
int destblend = 5;

uint32_t debug_primCnt;
uint32_t debug_drawCnt;

namespace {

// Position and the colour twice (diffuse and specular), as the vertex array hands them to OpenGL.
struct ColorVertex {
  float x, y, z;
  uint8_t diffuse[4];
  uint8_t specular[4];
};
static_assert(sizeof(ColorVertex) == 20, "debug vertex layout");

// OpenGL reads colour bytes as red, green, blue, alpha; the ARGB word would come out as BGRA.
void PutColor(uint8_t* out, D3DCOLOR c) {
  out[0] = static_cast<uint8_t>(c >> 16);
  out[1] = static_cast<uint8_t>(c >> 8);
  out[2] = static_cast<uint8_t>(c);
  out[3] = static_cast<uint8_t>(c >> 24);
}

// ---- 2. the fixed-function frame ---------------------------------------------------------------

// Every attribute and array state is saved; programs, lighting and texturing are switched off so
// the vertex colour is what reaches the screen. The stack's current matrix becomes the world.
void BeginFixed() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glDisable(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  glDisable(GL_LIGHTING);
  for (int unit = 0; unit < 4; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
  }
  glActiveTexture(GL_TEXTURE0);
}

void EndFixed() {
  glPopClientAttrib();
  glPopAttrib();
}

// Draws n vertices from a block of the temporary heap; nothing when no block can be had (the
// heap says why).
void DrawArray(const _D3DVECTOR3* p, long n, D3DCOLOR color, GLenum mode) {
  if (!p || n <= 0 || n > INT32_MAX / static_cast<long>(sizeof(ColorVertex))) return;
  void** block = nullptr;
  hmmAlloc(HMM_TEMP, &block, static_cast<int32_t>(n * sizeof(ColorVertex)));
  if (!block) return;
  hmmLockH(block);
  hmmKeepH(block);
  ColorVertex* v = static_cast<ColorVertex*>(*block);
  for (long i = 0; i < n; ++i) {
    v[i].x = p[i].x;
    v[i].y = p[i].y;
    v[i].z = p[i].z;
    PutColor(v[i].diffuse, color);
    PutColor(v[i].specular, color);
  }
  BeginFixed();
  mxSetD3DTransform(D3DTS_WORLD);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(ColorVertex), &v->x);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ColorVertex), v->diffuse);
  glDrawArrays(mode, 0, static_cast<GLsizei>(n));
  EndFixed();
  hmmFreeH(&block);
}

// Lines as the facade would draw them: blending off, depth writes on, alpha reference 128.
void DrawLines(const _D3DVECTOR3* p, long n, D3DCOLOR color, GLenum mode) {
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  GLint func = GL_ALWAYS;
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glAlphaFunc(static_cast<GLenum>(func), 128.0f / 255.0f);
  DrawArray(p, n, color, mode);
  glPopAttrib();
  vsResetLoadManagement();
}

}  // namespace

// ---- 3. world-space drawing --------------------------------------------------------------------

int debug_init() {
  for (ID3DXMesh*& m : pMeshs) m = nullptr;
  return 1;
}

int release_debug_meshs() {
  for (ID3DXMesh*& m : pMeshs) {
    if (m) m->Release();
    m = nullptr;
  }
  return 1;
}

// No mesh is ever created, so there is never anything to draw.
void draw_debug_mesh(int kind, D3DCOLOR color) {
  if (kind < 0 || kind >= kDebugMeshSlots || !pMeshs[kind]) return;
  pMeshs[kind]->DrawSubset(0);
}

void draw_line(_D3DVECTOR3* a, _D3DVECTOR3* b, D3DCOLOR color) {
  if (!a || !b) return;
  const _D3DVECTOR3 p[2] = {*a, *b};
  DrawLines(p, 2, color, GL_LINES);
}

void draw_lines(_D3DVECTOR3* points, long n, D3DCOLOR color) {
  if (n <= 1) return;
  DrawLines(points, n, color, GL_LINE_STRIP);
}

void draw_vertex_array(_D3DVECTOR3* points, long n, D3DCOLOR color, _D3DPRIMITIVETYPE type) {
  if (type < D3DPT_POINTLIST || type > D3DPT_POLYGON) return;
  DrawArray(points, n, color, static_cast<GLenum>(type - 1));
}

void utiDrawWireCube(D3DCOLOR color) {
  for (const auto& e : cube_line_list) {
    _D3DVECTOR3 a = cube_vertex_list[e[0]], b = cube_vertex_list[e[1]];
    draw_line(&a, &b, color);
  }
}

// The rotation carries on from ring to ring, so with fewer than 16 divisions each ring starts
// where the one before it stopped.
void utiDrawWireCone(float angle, float length, long divisions, long rings, D3DCOLOR color) {
  if (divisions <= 0) return;
  const float half = angle / 2;
  const long steps = rings < 1 ? 1 : rings;
  const float step = std::fabs(length) / steps;
  _D3DMATRIX kept;
  mxGetMatrix(&kept);
  mxPushUnitMatrix();
  _D3DVECTOR3 apex = {0, 0, 0};
  for (long i = 1; i <= steps; ++i) {
    const float d = -i * step;
    const _D3DVECTOR3 first = {0, std::tan(half) * d, d};
    _D3DVECTOR3 prev, next;
    mxCalcPoint(&prev, &first);
    for (long k = 0; k < divisions; ++k) {
      mxRotateZ(static_cast<float>(M_PI / 8));
      mxCalcPoint(&next, &first);
      mxPushLoadMatrix(&kept);
      draw_line(&prev, &next, color);
      if (i == steps) draw_line(&apex, &next, color);
      mxPopMatrix();
      prev = next;
    }
  }
  mxPopMatrix();
}

// ---- 4. the debug-window bar -------------------------------------------------------------------

// The vertices are already in screen pixels of the viewport, y downwards, z the depth.
void draw_back_rect(TAGwins_wp* wp, int cell_w, int cell_h) {
  if (!wp) return;
  const float x = static_cast<float>((wp->x + 1) * cell_w - 3);
  const float y = static_cast<float>((wp->y + 1) * cell_h - 3);
  const float w = static_cast<float>(wp->w * cell_w + 6);
  const float h = static_cast<float>((wp->h + 1) * cell_h + 6);
  const float px[4] = {x, x + w, x, x + w};
  const float py[4] = {y, y, y + h, y + h};
  for (int i = 0; i < 4; ++i) {
    bg_vtx[i].x = px[i];
    bg_vtx[i].y = py[i];
    bg_vtx[i].color = win_back_color;
  }
  BeginFixed();
  GLint vp[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, vp);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, vp[2], vp[3], 0, 0, -1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(static_cast<GLenum>(blendtype[srcblend]), static_cast<GLenum>(blendtype[destblend]));
  glBegin(GL_TRIANGLE_STRIP);
  for (const DebugTLVertex& v : bg_vtx) {
    uint8_t c[4];
    PutColor(c, v.color);
    glColor4ubv(c);
    glVertex3f(v.x, v.y, v.z);
  }
  glEnd();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  EndFixed();
}

// ---- 5. counters and empty entry points --------------------------------------------------------

void debug_addPrimitiveCount(unsigned long n) {
  debug_drawCnt += 1;
  debug_primCnt += static_cast<uint32_t>(n);
}
unsigned long debug_getPrimitiveCount() { return debug_primCnt; }
unsigned long debug_getDrawCount() { return debug_drawCnt; }
void debug_setPrimitiveCount(unsigned long n) {
  debug_drawCnt = 0;
  debug_primCnt = static_cast<uint32_t>(n);
}

void start_cpu_time() {}
float get_cpu_time() { return 0.0f; }

void DebugTPrintf(int, int, const char*, ...) {}
void DebugVTPrintf(int, int, const char*, va_list) {}
void InitDebWins() {}
void CtrlDebWins() {}
void DispDebWins() {}
