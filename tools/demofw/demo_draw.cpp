// DemoDraw and MyDrawText: bitmap-font text over whatever the mode has drawn, with the matrices
// and the lighting state put back afterwards.
#include <GL/freeglut.h>

#include <cstdio>
#include <cstring>

#include "tools/demofw/demofw.h"

namespace {

// Draws GLUT bitmap text in two ways that share BitmapText and Channel. DemoDraw works in window
// pixels with a centred 640 x 480 area, and its draws are ignored until Init has measured the font
// and window and sized the light records. Its texts all end in DrawTextA, which brackets the
// drawing with BeginDraw and EndDraw to save and restore matrices and lighting. MyDrawText needs
// no object and projects 640 x 480 units over the whole viewport; DemoSceneBegin sets up the 3D
// view for the demonstration screens.
void* const kFont = GLUT_BITMAP_9_BY_15;
constexpr int kScreenW = 640;
constexpr int kScreenH = 480;
constexpr int kRowHeight = 20;  // menu rows; the font itself is 15 pixels high
constexpr int kLineFeed = 16;   // a line feed inside one text

// Draws `text` from the raster position (x, y); a line feed restarts at x, 16 pixels lower.
void BitmapText(int x, int y, const char* text) {
  // The raster position takes on the current colour here, so the colour must be set before this
  // function is called. A start point outside the view makes the position invalid, and the text up
  // to the next line feed is then not drawn.
  glRasterPos2i(x, y);
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') {
      y += kLineFeed;
      glRasterPos2i(x, y);
      continue;
    }
    // Each character moves the raster position on by its own width. The cast keeps bytes above 127
    // from turning negative.
    glutBitmapCharacter(kFont, static_cast<unsigned char>(*p));
  }
}

// Picks one byte by its shift and scales it to 0..1: 0x4B4B4B00 with shift 24 gives 75 / 255,
// about 0.29.
float Channel(uint32_t color, int shift) {
  return static_cast<float>((color >> shift) & 0xFF) / 255.0f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// DemoDraw

DemoDraw* DemoDraw::m_this = nullptr;

DemoDraw::DemoDraw()
    : m_CharaSizeX(0), m_CharaSizeY(0), m_HomeX(0), m_HomeY(0), m_bInit(false), m_WindowW(0),
      m_WindowH(0) {
  std::printf("DemoDraw::DemoDraw()\n");
  // The base class pointer is set as well because code that knows only TCL_DRAW, such as GAMETEST,
  // reaches the drawing object through it.
  TCL_DRAW::m_this = this;
  m_this = this;
}

DemoDraw::~DemoDraw() {
  std::printf("DemoDraw::~DemoDraw()\n");
  m_this = nullptr;
}

void DemoDraw::Init() {
  m_bVertical = 0;
  m_ScreenX = kScreenW;
  m_ScreenY = kScreenH;
  m_CharaSizeX = glutBitmapWidth(kFont, 'A');
  m_CharaSizeY = kRowHeight;
  // With a character 9 pixels wide this gives 71 columns, and the 20-pixel rows give 24 lines. The
  // test avoids a division by zero should the font report no width.
  m_CharaScreenX = m_CharaSizeX > 0 ? kScreenW / m_CharaSizeX : 0;
  m_CharaScreenY = kScreenH / m_CharaSizeY;
  UpdateWindowSize();
  // Needs the window size read just above. An 800 x 600 window gives home (80, 60), and a window
  // smaller than the text screen gives negative values. Later calls of UpdateWindowSize do not
  // move the home position.
  m_HomeX = (m_WindowW - kScreenW) / 2;
  m_HomeY = (m_WindowH - kScreenH) / 2;
  GLint lights = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &lights);
  // A negative count would turn into a huge size in the assign calls below.
  if (lights < 0) lights = 0;
  glLight.glbLight.assign(lights, GL_FALSE);
  glLight.glfLightAmbient.assign(lights, {});
  glLight.glfLightDiffuse.assign(lights, {});
  glLight.glfLightSpecular.assign(lights, {});
  m_bInit = true;
  std::printf("DemoDraw::Init Home %d %d\n", m_HomeX, m_HomeY);
}

int32_t DemoDraw::GetTextWidth(const char* strString) {
  // Counts bytes, not drawn columns, so a line feed is counted as a character too.
  return strString ? static_cast<int32_t>(std::strlen(strString)) * GetCharaSizeX() : 0;
}

int32_t DemoDraw::GetCharaSizeX() { return m_bVertical ? m_CharaSizeY : m_CharaSizeX; }
int32_t DemoDraw::GetCharaSizeY() { return m_bVertical ? m_CharaSizeX : m_CharaSizeY; }

void DemoDraw::UpdateWindowSize() {
  m_WindowW = glutGet(GLUT_WINDOW_WIDTH);
  m_WindowH = glutGet(GLUT_WINDOW_HEIGHT);
}

// Integer coordinates fall on pixel centres, y grows downwards.
void DemoDraw::SetMatrix() {
  // The projection follows the real window size, so one unit is one pixel and text positions are
  // not stretched. Both matrix stacks are pushed once and need a matching UnSetMatrix.
  const double w = m_WindowW;
  const double h = m_WindowH;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-0.5, w - 0.5, h - 0.5, -0.5, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void DemoDraw::UnSetMatrix() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// Positions, directions and attenuation are left alone: only what text drawing changes is saved.
void DemoDraw::GetLightSetting() {
  glLight.glbLighting = glIsEnabled(GL_LIGHTING);
  // With lighting already off the per-light records keep old values, which is harmless because
  // SetLightSetting tests the same flag before using them.
  if (!glLight.glbLighting) return;
  glDisable(GL_LIGHTING);
  for (size_t i = 0; i < glLight.glbLight.size(); ++i) {
    const GLenum light = GL_LIGHT0 + static_cast<GLenum>(i);
    glLight.glbLight[i] = glIsEnabled(light);
    // A light that is off needs no colours saved; its false flag makes the restore skip it.
    if (!glLight.glbLight[i]) continue;
    glGetLightfv(light, GL_AMBIENT, glLight.glfLightAmbient[i].data());
    glGetLightfv(light, GL_DIFFUSE, glLight.glfLightDiffuse[i].data());
    glGetLightfv(light, GL_SPECULAR, glLight.glfLightSpecular[i].data());
    glDisable(light);
  }
}

void DemoDraw::SetLightSetting() {
  if (!glLight.glbLighting) return;
  glEnable(GL_LIGHTING);
  for (size_t i = 0; i < glLight.glbLight.size(); ++i) {
    if (!glLight.glbLight[i]) continue;
    const GLenum light = GL_LIGHT0 + static_cast<GLenum>(i);
    glEnable(light);
    glLightfv(light, GL_AMBIENT, glLight.glfLightAmbient[i].data());
    glLightfv(light, GL_DIFFUSE, glLight.glfLightDiffuse[i].data());
    glLightfv(light, GL_SPECULAR, glLight.glfLightSpecular[i].data());
  }
}

// Pairs must not be nested: an inner call would find lighting already off and overwrite the saved
// flag, so the outer EndDraw would restore no lights.
void DemoDraw::BeginDraw() {
  SetMatrix();
  GetLightSetting();
}

void DemoDraw::EndDraw() {
  SetLightSetting();
  UnSetMatrix();
}

void DemoDraw::DrawTextA(int32_t x_pos, int32_t y_pos, uint32_t color, const char* strString) {
  if (!m_bInit || strString == nullptr) return;
  BeginDraw();
  glDisable(GL_LIGHTING);
  // Colours here are 0xRRGGBBAA, hence shifts 24, 16 and 8; the alpha byte is not used.
  glColor3f(Channel(color, 24), Channel(color, 16), Channel(color, 8));
  BitmapText(x_pos + m_HomeX, y_pos + m_HomeY, strString);
  EndDraw();
}

void DemoDraw::DrawText(int32_t x_pos, int32_t y_pos, uint32_t color, const char* strtxt) {
  const int32_t m = GetScreenMagnification();
  // The black shadow goes first, offset down and right by the magnification, so that the coloured
  // text covers it.
  DrawTextA(x_pos + m, y_pos + m, 0x000000FFu, strtxt);
  DrawTextA(x_pos, y_pos, color, strtxt);
}

void DemoDraw::DrawText(TCL_LOCATOR Locator, const char* strString, uint32_t Color,
                        TCL_TEXT_ALIGN TextAlign, uint32_t TextOption) {
  if (!m_bInit) return;
  // The converted text never grows, so a caption cut to the buffer converts within it.
  char caption[256];
  std::snprintf(caption, sizeof caption, "%s", strString ? strString : "");
  char text[256];
  GetTextString(text, caption);
  // Alignment is worked out on the converted text, so the conversion has to come first. The result
  // is still in character cells: with 9 x 20 cells, (11, 2) becomes pixel (99, 40).
  const TCL_LOCATOR cell = GetTextLocator(Locator, text, TextAlign);
  const int32_t x = cell.m_PosX * GetCharaSizeX();
  int32_t y = cell.m_PosY * GetCharaSizeY();
  if (TextOption & 1) y += 2 * GetScreenMagnification();
  // The box is drawn before the text so that it lies behind it. If bits 1 and 2 are both set, bit
  // 1 wins and the box is black.
  if (TextOption & 2) {
    DrawRectangle(cell, text, 0x00000000u);
  } else if (TextOption & 4) {
    DrawRectangle(cell, text, 0x4B4B4B00u);
  }
  DrawText(x, y, Color, text);
}

// ---------------------------------------------------------------------------------------------
// DemoSceneBegin

void DemoSceneBegin() {
  glClearColor(0.0f, 0.0f, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, 4.0 / 3.0, 1.0, 2000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Looking along +z with y up puts +x on the left of the screen, and objects need a positive z to
  // be seen.
  gluLookAt(0.0, 0.0, 0.0, 0.0, 0.0, 20.0, 0.0, 1.0, 0.0);
}

// ---------------------------------------------------------------------------------------------
// MyDrawText

void MyDrawText(int PosX, int PosY, const char* strString, uint32_t Color) {
  if (strString == nullptr) return;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // The 640 x 480 units cover the whole viewport, whatever its size: at 1280 x 960, x 20 lands on
  // pixel 40. The bitmap characters themselves are not scaled.
  glOrtho(0.0, kScreenW, kScreenH, 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  // Colours here are 0xAARRGGBB, unlike DrawTextA, hence shifts 16, 8 and 0: 0xFFFF0000 is pure
  // red.
  glColor3f(Channel(Color, 16), Channel(Color, 8), Channel(Color, 0));
  BitmapText(PosX, PosY, strString);
  // Each stack is popped in its own mode, and the modelview mode comes last, so it is the current
  // one on return.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
