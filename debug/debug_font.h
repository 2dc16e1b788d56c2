// Debug text overlay: lines of text queued during a frame and drawn over it just before the swap.
// (No debug/debug.h: with the project root on the include path it would hide the standard
// library's own <debug/debug.h>.)
//
// A line sits on a grid of 9 x 15 pixel cells (GLUT's 9-by-15 bitmap font): column c and row r
// put the text's baseline at (9c, 15r) with y growing downwards, so row 0 lies above the screen.
// Everything lives in one static record; nothing is ever allocated.
#pragma once

#include <cstdint>

enum : uint32_t {
  kDebugFontLines = 256,
  kDebugFontPoolSize = 131072,
  kDebugFontTextMax = 2047,  // longer formatted texts are stored cut to this many characters
  kDebugFontDefaultBg = 0xC0808080u,  // grey at three-quarter opacity
};
constexpr int kDebugFontCellW = 9;
constexpr int kDebugFontCellH = 15;

struct DispFontLine {
  int32_t x;          // column
  int32_t y;          // row; the baseline lies on its lower edge
  uint32_t color;     // ARGB; the alpha is not used for the text
  uint32_t bg_color;  // ARGB of the bar behind the text, blended
  char* str;          // in the pool
};

struct DispFontMng {
  int32_t sw;  // 1 once debug_fontSw has switched _debug_printf on
  DispFontLine line[kDebugFontLines];
  uint32_t count;
  char pool[kDebugFontPoolSize];
  char* pool_pos;
  uint32_t def_bg_color;
};

extern DispFontMng dispFontMng;

int debug_fontInit();  // clears the record and switches _debug_printf off; 0
void debug_fontSw(bool on);  // switches _debug_printf on, whatever the argument
// Queues a line only while switched on.
void _debug_printf(long x, long y, unsigned long color, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
// Queues a line whatever the switch; a line that finds no entry or no room in the pool is dropped.
int debug_fontPrintf(long x, long y, unsigned long color, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
// Draws the queued lines over the frame, leaves the OpenGL state as it found it and empties the
// queue; each frame before the swap. 0.
int debug_fontFlush();
