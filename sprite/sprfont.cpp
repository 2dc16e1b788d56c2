// Bitmap-font printer: one global print state; every character becomes one ordinary sprite request.
#include <cstdarg>
#include <cstdio>

#include "sprite/sprite.h"
#include "sprite/sprset.h"

// Prints text from one global state that holds the cursor, font, scale and colour. Each visible
// character is cut from a sheet of 16 columns and queued as a sprite, then the cursor advances.
// Choosing a font resets scale and colour, so set those after it. Every caller shares this state,
// and a setting lasts until something changes it.
FNTCTRL::FNTCTRL()
    : texture(nullptr), sprite(0), tex_w(0), tex_h(0), home_x(0), home_y(0), cur_x(0), cur_y(0),
      cell_w(0), cell_h(0), scale_x(0), scale_y(0), color(0xFFFFFFFF), attr(0), prio(0),
      first_code(0), advance(0), font(-1) {}

FNTCTRL fontctrl;

const FONTTBL fonttbl[kFontCount] = {
    {0, 0, 12, 12, 0},   {1, 0, 16, 16, 0},   {2, 0, 16, 16, 0},   {3, 0, 30, 30, 32},
    {4, 0, 26, 26, 32},  {5, 0, 20, 20, 32},  {6, 0, 15, 20, 32},  {7, 0, 36, 36, 32},
    {8, 0, 12, 12, 32},  {9, 0, 8, 8, 32},    {10, 0, 16, 12, 32}, {11, 0, 16, 20, 32},
    {12, 0, 22, 26, 32}, {13, 0, 20, 20, 32},
};

void sprInitPrint() {
  // Leaves no texture selected, so characters move the cursor but draw nothing until a font is
  // chosen.
  fontctrl = FNTCTRL();
  fontctrl.color = 0xFFC0C0C0;
  fontctrl.prio = 4;
  fontctrl.cell_w = 16;
  fontctrl.cell_h = 16;
  fontctrl.scale_x = 1.0f;
  fontctrl.scale_y = 1.0f;
}

void sprSetPrintFont(int font) {
  if (font < 0 || font >= kFontCount) return;  // the table has 14 rows
  const FONTTBL& f = fonttbl[font];
  fontctrl.sprite = f.sprite;
  fontctrl.cell_w = int16_t(f.cell_w);
  fontctrl.cell_h = int16_t(f.cell_h);
  fontctrl.first_code = f.first_code;
  fontctrl.font = font;
  fontctrl.scale_x = 1.0f;
  fontctrl.scale_y = 1.0f;
  // Looked up once, here. If the sheet is not loaded yet, nothing prints until the font is
  // selected again.
  fontctrl.texture = get_texture(int(f.sprite));
  if (fontctrl.texture) {
    _D3DSURFACE_DESC d{};
    fontctrl.texture->GetLevelDesc(0, &d);
    fontctrl.tex_w = uint16_t(d.Width);
    fontctrl.tex_h = uint16_t(d.Height);
  }
  fontctrl.color = 0xFFFFFFFF;
}

// Also sets the home position: a newline returns to this x.
void sprLocateP(int x, int y) {
  fontctrl.cur_x = fontctrl.home_x = int16_t(x);
  fontctrl.cur_y = fontctrl.home_y = int16_t(y);
}

void sprLocate(int x, int y) { sprLocateP(x, y); }

void sprLocateC(int column, int row) {
  int cw = int(fontctrl.cell_w * fontctrl.scale_x);
  int ch = int(fontctrl.cell_h * fontctrl.scale_y);
  sprLocateP(cw * column, ch * row);
}

void sprGetLocate(long* x, long* y) {
  if (x) *x = fontctrl.cur_x;
  if (y) *y = fontctrl.cur_y;
}

// Takes the size wanted on screen: 24 on a 16-wide cell gives scale 1.5. Zero restores 1.0,
// whereas in sprSetFontScale zero keeps the present scale.
void sprSetFontSize(int w, int h) {
  fontctrl.scale_x = (w && fontctrl.cell_w) ? float(w) / fontctrl.cell_w : 1.0f;
  fontctrl.scale_y = (h && fontctrl.cell_h) ? float(h) / fontctrl.cell_h : 1.0f;
}

void sprSetFontScale(float sx, float sy) {
  if (sx != 0.0f) fontctrl.scale_x = sx;
  if (sy != 0.0f) fontctrl.scale_y = sy;
}

void sprGetFontScale(float* sx, float* sy) {
  if (sx) *sx = fontctrl.scale_x;
  if (sy) *sy = fontctrl.scale_y;
}

void sprSetFontColor(D3DCOLOR color) { fontctrl.color = color; }
void sprSetFontAttr(long attr) { fontctrl.attr = uint32_t(attr); }
void sprSetFontPriority(int prio) { fontctrl.prio = prio; }
// Step before scaling; 0 means the cell width.
void sprSetMoveCursorSize(int size) { fontctrl.advance = size; }

namespace {

void put_char(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  if (!fontctrl.texture || (c & 0x80) || c == 9 || c == 10) return;
  // With first_code 32, 'A' (65) gives code 33, which is column 1 of row 2.
  uint32_t code = uint32_t(c) - fontctrl.first_code;
  int col = int(code & 15), row = int((code >> 4) & 15);
  int w = fontctrl.cell_w, h = fontctrl.cell_h;
  tagSPRARGS a{};
  a.sprite = fontctrl.sprite;
  a.left = col * w;
  a.top = row * h;
  a.right = a.left + w;
  a.bottom = a.top + h - 1;
  a.scale_x = fontctrl.scale_x;
  a.scale_y = fontctrl.scale_y;
  a.x = fontctrl.cur_x;
  a.y = fontctrl.cur_y;
  a.color = fontctrl.color;
  a.attr = fontctrl.attr;
  put_sprite_ex(&a, float(fontctrl.prio));
}

void move_cursor(char c) {
  int step = fontctrl.advance ? fontctrl.advance : fontctrl.cell_w;
  if (c == 10) {
    fontctrl.cur_x = fontctrl.home_x;
    fontctrl.cur_y = int16_t(fontctrl.cur_y + fontctrl.cell_h);
    return;
  }
  // A tab moves four steps from where the cursor is, not to a fixed stop.
  int a = int(step * fontctrl.scale_x);
  fontctrl.cur_x = int16_t(fontctrl.cur_x + (c == 9 ? 4 * a : a));
}

}  // namespace

void sprPutChar(char c) {
  const char text[2] = {c, 0};
  // Logged before drawing, because the log entry takes its position from the cursor.
  sprLogText(text);
  put_char(c);
  move_cursor(c);
}

void sprMoveCursor(char c) { move_cursor(c); }

void sprPrintf(const char* format, ...) {
  if (!format) return;
  // Longer text is cut to 255 characters.
  char buf[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  sprLogText(buf);
  for (const char* p = buf; *p; ++p) {
    put_char(*p);
    move_cursor(*p);
  }
}
