// Debug text overlay.
//  1. queueing
//  2. drawing
#include "debug/debug_font.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/build_settings.h"

DispFontMng dispFontMng;

namespace {

void EmptyQueue() {
  dispFontMng.count = 0;
  dispFontMng.pool_pos = dispFontMng.pool;
  dispFontMng.def_bg_color = kDebugFontDefaultBg;
}

void Queue(long x, long y, unsigned long color, const char* text) {
  DispFontMng& m = dispFontMng;
  if (m.count >= kDebugFontLines) return;
  if (!m.pool_pos) m.pool_pos = m.pool;  // queued before debug_fontInit
  const size_t need = std::strlen(text) + 1;
  if (need > static_cast<size_t>(m.pool + kDebugFontPoolSize - m.pool_pos)) return;
  DispFontLine& l = m.line[m.count++];
  l.x = static_cast<int32_t>(x);
  l.y = static_cast<int32_t>(y);
  l.color = static_cast<uint32_t>(color);
  l.bg_color = m.def_bg_color;
  l.str = m.pool_pos;
  std::memcpy(m.pool_pos, text, need);
  m.pool_pos += need;
}

// GLUT's bitmap text costs one OpenGL call per character, far too slow for a full queue on a
// software renderer. Each glyph is therefore drawn once with GLUT into a texture (the atlas), and
// the queue becomes textured quads in queue order, pixel for pixel what the bitmaps would give:
// the atlas holds white texels whose alpha is the glyph's bit, the quads are placed on whole
// pixels and sampled without filtering, and blending leaves the frame alone where a bit is clear.
// A solid cell serves the bars, so bars and text go out in one stream.
constexpr int kCellW = 16, kCellH = 24;   // atlas cells, larger than any glyph with its offsets
constexpr int kOriginX = 3, kOriginY = 6;  // the raster position inside a cell (from its bottom)
constexpr int kAtlasW = 16 * kCellW, kAtlasH = 17 * kCellH;  // 256 glyphs, then the solid cell
constexpr int kSolidCell = 256;

GLuint g_atlas = 0;
// The box every glyph's pixels fall in, relative to the raster position (x right, y up): quads
// cover no more than that, since filling is what costs on a software renderer.
int g_box_x0 = 0, g_box_x1 = kCellW - kOriginX, g_box_y0 = -kOriginY, g_box_y1 = kCellH - kOriginY;

void MeasureGlyphBox() {
  static uint8_t texels[kAtlasW * kAtlasH * 4];  // read once per atlas; static, not allocated
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  int x0 = kCellW, x1 = -kCellW, y0 = kCellH, y1 = -kCellH;
  for (int ty = 0; ty < 16 * kCellH; ++ty)
    for (int tx = 0; tx < kAtlasW; ++tx) {
      if (texels[(ty * kAtlasW + tx) * 4 + 3] == 0) continue;
      const int dx = tx % kCellW - kOriginX, dy = ty % kCellH - kOriginY;
      x0 = dx < x0 ? dx : x0;
      x1 = dx + 1 > x1 ? dx + 1 : x1;
      y0 = dy < y0 ? dy : y0;
      y1 = dy + 1 > y1 ? dy + 1 : y1;
    }
  if (x0 >= x1 || y0 >= y1) return;  // no glyph drawn: keep the whole cell
  g_box_x0 = x0, g_box_x1 = x1, g_box_y0 = y0, g_box_y1 = y1;
}

// Runs within the flush's saved state, after the renderer's states are switched off.
void BuildAtlas() {
  GLint old_fbo = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &old_fbo);
  if (g_atlas == 0 || !glIsTexture(g_atlas)) glGenTextures(1, &g_atlas);
  glBindTexture(GL_TEXTURE_2D, g_atlas);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasW, kAtlasH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_atlas, 0);
  glViewport(0, 0, kAtlasW, kAtlasH);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_BLEND);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kAtlasW, 0, kAtlasH, -1, 1);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4ub(255, 255, 255, 255);
  for (int c = 1; c < 256; ++c) {
    glRasterPos2i(c % 16 * kCellW + kOriginX, c / 16 * kCellH + kOriginY);
    glutBitmapCharacter(GLUT_BITMAP_9_BY_15, c);
  }
  glRecti(0, 16 * kCellH, kCellW, 17 * kCellH);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(old_fbo));
  glDeleteFramebuffers(1, &fbo);
  MeasureGlyphBox();
}

struct QuadVertex {
  GLfloat x, y, u, v;
  GLubyte rgba[4];
};

// Quads go out in batches from one static buffer: nothing is allocated.
constexpr int kBatchQuads = 2048;
QuadVertex g_batch[kBatchQuads * 4];
int g_batch_quads = 0;

void FlushBatch() {
  if (g_batch_quads == 0) return;
  glDrawArrays(GL_QUADS, 0, g_batch_quads * 4);
  g_batch_quads = 0;
}

void PutQuad(float x0, float y0, float x1, float y1, int cell, const GLubyte rgba[4]) {
  if (g_batch_quads == kBatchQuads) FlushBatch();
  float u0, v0, u1, v1;
  if (cell == kSolidCell) {  // the middle of the solid cell
    u0 = u1 = (kCellW / 2.0f) / kAtlasW;
    v0 = v1 = (16 * kCellH + kCellH / 2.0f) / kAtlasH;
  } else {  // the glyph box of the cell; v0 is its bottom, drawn at y1
    const int ox = cell % 16 * kCellW + kOriginX, oy = cell / 16 * kCellH + kOriginY;
    u0 = static_cast<float>(ox + g_box_x0) / kAtlasW;
    u1 = static_cast<float>(ox + g_box_x1) / kAtlasW;
    v0 = static_cast<float>(oy + g_box_y0) / kAtlasH;
    v1 = static_cast<float>(oy + g_box_y1) / kAtlasH;
  }
  QuadVertex* q = &g_batch[g_batch_quads++ * 4];
  const QuadVertex corners[4] = {{x0, y1, u0, v0, {}}, {x1, y1, u1, v0, {}}, {x1, y0, u1, v1, {}}, {x0, y0, u0, v1, {}}};
  for (int i = 0; i < 4; ++i) {
    q[i] = corners[i];
    std::memcpy(q[i].rgba, rgba, 4);
  }
}

void SplitARGB(uint32_t c, GLubyte alpha, GLubyte out[4]) {
  out[0] = (c >> 16) & 0xFF;
  out[1] = (c >> 8) & 0xFF;
  out[2] = c & 0xFF;
  out[3] = alpha;
}

void SetOverlayState() {
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  for (int unit = 0; unit < 4; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisable(GL_TEXTURE_3D);
  }
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  // The renderer may leave a program on; the overlay needs fixed function.
  glDisable(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (g_atlas == 0 || !glIsTexture(g_atlas)) BuildAtlas();
  glViewport(0, 0, kScreenWidth, kScreenHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The build's own screen: a projection of another width would stretch the bars but not the
  // bitmap text.
  glOrtho(0, kScreenWidth, kScreenHeight, 0, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The atlas on unit 0 and the quad stream.
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, g_atlas);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
  glDisableClientState(GL_FOG_COORD_ARRAY);
  glDisableVertexAttribArray(0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(2, GL_FLOAT, sizeof(QuadVertex), &g_batch[0].x);
  glTexCoordPointer(2, GL_FLOAT, sizeof(QuadVertex), &g_batch[0].u);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(QuadVertex), g_batch[0].rgba);
}

void RestoreState() {
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
}

// The bar, then the text from the raster position (x, y) on, which draws nothing when that
// position lies outside the screen, as a bitmap's would.
void DrawLine(const DispFontLine& l) {
  const int x = static_cast<int>(l.x * static_cast<float>(kDebugFontCellW));
  const int y = static_cast<int>(l.y * static_cast<float>(kDebugFontCellH));
  const size_t n = std::strlen(l.str);
  GLubyte rgba[4];
  SplitARGB(l.bg_color, static_cast<GLubyte>(l.bg_color >> 24), rgba);
  PutQuad(static_cast<float>(x), static_cast<float>(y - kDebugFontCellH),
          x + static_cast<float>(kDebugFontCellW) * n, static_cast<float>(y), kSolidCell, rgba);
  if (x < 0 || x > kScreenWidth || y < 0 || y > kScreenHeight) return;
  SplitARGB(l.color, 255, rgba);  // the text's alpha is not used
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(l.str[i]);
    const int gx = x + kDebugFontCellW * static_cast<int>(i);
    if (gx + g_box_x0 > kScreenWidth) break;
    PutQuad(static_cast<float>(gx + g_box_x0), static_cast<float>(y - g_box_y1), static_cast<float>(gx + g_box_x1),
            static_cast<float>(y - g_box_y0), c, rgba);
  }
}

}  // namespace

// ---- 1. queueing -------------------------------------------------------------------------------

int debug_fontInit() {
  std::memset(&dispFontMng, 0, sizeof dispFontMng);
  EmptyQueue();
  return 0;
}

void debug_fontSw(bool) { dispFontMng.sw = 1; }

void _debug_printf(long x, long y, unsigned long color, const char* fmt, ...) {
  if (!dispFontMng.sw || !fmt) return;
  char text[kDebugFontTextMax + 1];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  debug_fontPrintf(x, y, color, "%s", text);
}

int debug_fontPrintf(long x, long y, unsigned long color, const char* fmt, ...) {
  if (!fmt) return 0;
  char text[kDebugFontTextMax + 1];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (n < 0) return 0;
  Queue(x, y, color, text);
  return n;
}

// ---- 2. drawing --------------------------------------------------------------------------------

int debug_fontFlush() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  SetOverlayState();
  for (uint32_t i = 0; i < dispFontMng.count; ++i) DrawLine(dispFontMng.line[i]);
  FlushBatch();
  RestoreState();
  glPopClientAttrib();
  glPopAttrib();
  EmptyQueue();
  return 0;
}
