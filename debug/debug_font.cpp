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

void ColorARGB(uint32_t c, bool with_alpha) {
  const GLubyte r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  if (with_alpha)
    glColor4ub(r, g, b, static_cast<GLubyte>(c >> 24));
  else
    glColor3ub(r, g, b);
}

void SetOverlayState() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // The build's own screen: a projection of another width would stretch the bars but not the
  // bitmap text.
  glOrtho(0, kScreenWidth, kScreenHeight, 0, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  for (int unit = 0; unit < 4; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
  }
  glActiveTexture(GL_TEXTURE0);
  // The renderer may leave a program on; the bars and the raster position need fixed function.
  glDisable(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void DrawLine(const DispFontLine& l) {
  const int x = static_cast<int>(l.x * static_cast<float>(kDebugFontCellW));
  const int y = static_cast<int>(l.y * static_cast<float>(kDebugFontCellH));
  const size_t n = std::strlen(l.str);
  const float right = x + static_cast<float>(kDebugFontCellW) * n;
  ColorARGB(l.bg_color, true);
  glRectf(static_cast<float>(x), static_cast<float>(y - kDebugFontCellH), right, static_cast<float>(y));
  ColorARGB(l.color, false);
  glRasterPos3i(x, y, 0);
  for (size_t i = 0; i < n; ++i) glutBitmapCharacter(GLUT_BITMAP_9_BY_15, static_cast<unsigned char>(l.str[i]));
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
  SetOverlayState();
  for (uint32_t i = 0; i < dispFontMng.count; ++i) DrawLine(dispFontMng.line[i]);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
  EmptyQueue();
  return 0;
}
