// Debug drawing kit and counters: lines, strips, a wire cube and cone in world space under the
// matrix stack's current matrix, the background bar of a debug window, and a primitive and
// draw-call counter. Everything draws through OpenGL's fixed-function pipeline and leaves every
// state and the matrix stack as it found them; only the world transform keeps the current matrix.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "render/dx_math.h"
#include "render/sysD3DDevice8.h"

struct ID3DXMesh;

enum { kDebugMeshSlots = 7 };
extern ID3DXMesh* pMeshs[kDebugMeshSlots];  // no mesh is ever created: the slots stay empty

// A debug window; this kit reads only its cell rectangle.
struct TAGwins_wp {
  uint8_t x;  // column
  uint8_t y;  // row
  uint8_t w;  // width in columns
  uint8_t h;  // height in rows
};

// A transformed, coloured vertex (screen pixels, depth, reciprocal w, ARGB).
struct DebugTLVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
};
static_assert(sizeof(DebugTLVertex) == 20, "transformed vertex layout");

extern const _D3DVECTOR3 cube_vertex_list[8];  // unit cube centred on the origin
extern const int cube_line_list[12][2];        // its edges as corner pairs
extern DebugTLVertex bg_vtx[4];
extern D3DCOLOR win_back_color;  // 0xC0000080
extern const uint32_t blendtype[11];  // OpenGL blend factors in the facade's order
extern int srcblend;   // 4: source alpha
extern int destblend;  // 5: one minus source alpha

int debug_init();
int release_debug_meshs();
void draw_debug_mesh(int kind, D3DCOLOR color);

void draw_line(_D3DVECTOR3* a, _D3DVECTOR3* b, D3DCOLOR color);
void draw_lines(_D3DVECTOR3* points, long n, D3DCOLOR color);  // a strip; nothing below 2 points
void draw_vertex_array(_D3DVECTOR3* points, long n, D3DCOLOR color, _D3DPRIMITIVETYPE type);
void utiDrawWireCube(D3DCOLOR color);
// A cone along -z with its apex at the origin: `divisions` steps of 22.5 degrees a ring (16 close
// one), `rings` rings (at least one), lines to the apex from the last ring.
void utiDrawWireCone(float angle, float length, long divisions, long rings, D3DCOLOR color);
void draw_back_rect(TAGwins_wp* wp, int cell_w, int cell_h);

extern uint32_t debug_primCnt;  // primitives
extern uint32_t debug_drawCnt;  // draw calls
void debug_addPrimitiveCount(unsigned long n);  // one draw call of n primitives
unsigned long debug_getPrimitiveCount();
unsigned long debug_getDrawCount();
void debug_setPrimitiveCount(unsigned long n);  // n primitives, no draw calls

void start_cpu_time();
float get_cpu_time();  // 0.0

// The debug-window system has no windows here: these do nothing.
void DebugTPrintf(int x, int y, const char* fmt, ...);
void DebugVTPrintf(int x, int y, const char* fmt, va_list ap);
void InitDebWins();
void CtrlDebWins();
void DispDebWins();
