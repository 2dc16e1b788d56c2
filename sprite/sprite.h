// Sprite engine: 2D requests queued during a frame and drawn in one pass after the 3D scene, and the
// bitmap-font printer that turns text into requests.
//
//  1. request records (tagSPRARGS, tagSPRARGS2), the pool and its entries
//  2. start-up, queuing and the draw pass
//  3. request helpers (clip cells, display tables, screen filters, letterbox bars)
//  4. bitmap-font printer
//  5. the frame's log: what was asked for, read by tests and debug tools
//
// Requests are laid out on the 640 x 480 design screen; the draw pass maps it onto the build's
// screen through one orthographic projection (x -80..719, y 0..479 downwards).
#pragma once

#include <cstdint>

#include "render/dx_math.h"
#include "render/xstBrg.h"

// ---------------------------------------------------------------------------------------------
// 1. Records
// ---------------------------------------------------------------------------------------------

// attr bits of tagSPRARGS.
enum : uint32_t {
  SPR_ATTR_FLIP_H = 0x0001,
  SPR_ATTR_FLIP_V = 0x0002,
  SPR_ATTR_PIVOT_TL = 0x0004,
  SPR_ATTR_PIVOT_CENTER = 0x0008,
  SPR_ATTR_POLYGON = 0x0100,
  SPR_ATTR_ADD = 0x8000,
};

// attr bits of tagSPRARGS2 (the low eleven bits are the blend factors and equation).
enum : uint32_t {
  SPR2_ATTR_TEXEL = 0x8000,
  SPR2_ATTR_TEXEL2 = 0x10000,
  SPR2_ATTR_MULTI = 0x40000,
  SPR2_ATTR_MASK = 0x80000,
  SPR2_ATTR_DEPTH = 0x100000,
};

struct tagSPRARGS {
  uint32_t sprite;
  int32_t left, top, right, bottom;  // right and bottom exclusive; 0/0 means the whole size
  float scale_x, scale_y;
  float pivot_x, pivot_y;
  float x, y;
  D3DCOLOR color;
  float rot;
  uint32_t attr;
  D3DTexture* texture;
  uint32_t reserved[3];
};

struct tagSPRARGS2 {
  uint32_t id;
  D3DCOLOR color;
  uint32_t attr;
  D3DTexture* texture;
  uint32_t reserved;
  D3DXMATRIX matrix;
  float pos[4][3];
  float uv[4][2];
  float scale_x, scale_y;
  uint32_t wrap_u, wrap_v;
  tagSPRARGS2* next;

  tagSPRARGS2();
};

// Corner i of a matrix request takes coordinate slot uv_index[i].
extern const int uv_index[4];
// Address modes 0-5 to OpenGL wrap modes.
extern const uint32_t s_WrapModeTable[6];

// One pool entry: four link words, then room for either request kind.
struct tLsNode {
  tLsNode* next;   // list head: first entry
  tLsNode* prev;   // list head: last entry
  tLsNode* owner;  // the list head (a head owns itself)
  uint32_t kind;   // 0 ordinary, 1 matrix request
  tagSPRARGS args;
  tagSPRARGS2 args2;
};
typedef tLsNode tLsRoot;

constexpr int kSprPoolEntries = 560;
constexpr int kSprMaxEntries = 559;  // entries handed out a frame, list heads included
constexpr int kSprPriorities = 16;

struct SPR_LIST {
  void** handle;
  uint32_t size;
  int32_t entry;       // taken this frame
  int32_t last_entry;  // taken in the previous frame
  int32_t max_entry;   // largest ever taken
};
extern SPR_LIST spr_list;
extern tLsRoot* sprite_prio_root[kSprPriorities];

// ---------------------------------------------------------------------------------------------
// 2. Start-up, queuing and drawing
// ---------------------------------------------------------------------------------------------

void init_sprite();
void finish_sprite();
void init_sprargs(tagSPRARGS* a);
void init_sprargs2(tagSPRARGS2* a);

// Priority list of a float priority: truncated, then clamped to 0..15.
int sprPriorityIndex(float prio);

tLsNode* put_sprite_ex(const tagSPRARGS* a, float prio);
tLsNode* put_sprite_ex2(const tagSPRARGS2* a, float prio);
tLsNode* put_sprite(int sprite, int x, int y, float prio);
tLsNode* AddSprList(tLsRoot* head);
// Requests queued this frame that draw texture `t` draw nothing: its sprite set is being freed
// (a mode's end can free a set after its screen queued the frame's sprites).
void sprForgetTexture(const D3DTexture* t);

void draw_entried_sprites();
void reset_sprite_buffer();
void draw_sprite_begin();
void draw_sprite_end();
int32_t spriteGetEntry();
int32_t spriteGetMaxEntry();

// ---------------------------------------------------------------------------------------------
// 3. Helpers
// ---------------------------------------------------------------------------------------------

void clip_sprargs(tagSPRARGS* a, long cell);
void put_clip_sprite(int cell, int x, int y, unsigned long flip, float prio, D3DCOLOR color);
void put_clip_sprite_xs(int cell, int x, int y, float scale_x, unsigned long flip, float prio,
                        D3DCOLOR color);
void put_scroll_attribute(int dsp, int x, int y, float prio, D3DCOLOR color, unsigned long attr);
void put_scroll(int dsp, int x, int y, float prio, D3DCOLOR color);
void put_scroll_ex(const tagSPRARGS* a, float prio);
void poly_sprargs(tagSPRARGS* a, D3DTexture* texture);
// The texture of a sprite id, or null when the set is out of range, not loaded, or the index lies
// beyond the set's textures.
D3DTexture* get_texture(int sprite);
void get_texture_desc(unsigned long sprite, _D3DSURFACE_DESC* desc);
void put_screen_filter(long unused0, D3DCOLOR color, long unused1);
void put_screen_film(D3DCOLOR color, long arg);
void put_vista_frame(float ratio, D3DCOLOR color);

// ---------------------------------------------------------------------------------------------
// 4. Bitmap-font printer
// ---------------------------------------------------------------------------------------------

struct FNTCTRL {
  D3DTexture* texture;
  uint32_t sprite;
  uint16_t tex_w, tex_h;
  int16_t home_x, home_y;
  int16_t cur_x, cur_y;
  int16_t cell_w, cell_h;
  float scale_x, scale_y;
  D3DCOLOR color;
  uint32_t attr;
  int32_t prio;
  uint32_t first_code;
  int32_t advance;
  int32_t font;  // row of fonttbl chosen last, -1 none

  FNTCTRL();
};
extern FNTCTRL fontctrl;

struct FONTTBL {
  uint32_t sprite;
  uint32_t reserved;
  uint16_t cell_w, cell_h;
  uint32_t first_code;
};
constexpr int kFontCount = 14;
extern const FONTTBL fonttbl[kFontCount];

void sprInitPrint();
void sprSetPrintFont(int font);
void sprLocateP(int x, int y);
void sprLocate(int x, int y);
void sprLocateC(int column, int row);
void sprGetLocate(long* x, long* y);
void sprSetFontSize(int w, int h);
void sprSetFontScale(float sx, float sy);
void sprGetFontScale(float* sx, float* sy);
void sprSetFontColor(D3DCOLOR color);
void sprSetFontAttr(long attr);
void sprSetFontPriority(int prio);
void sprSetMoveCursorSize(int size);
void sprPutChar(char c);
void sprMoveCursor(char c);
void sprPrintf(const char* format, ...);

// ---------------------------------------------------------------------------------------------
// 5. The frame's log
// ---------------------------------------------------------------------------------------------

// Every clip-cell request, display entry, one-off animation draw and printed text of the frame,
// kept as it was asked for (also when its set is not loaded or its font has no texture) until
// reset_sprite_buffer. A full log keeps its first entries and sets its overflow flag. Queued
// requests themselves are read from sprite_prio_root.
struct SprLogDraw {
  uint32_t id;        // clip cell (set << 16 | cell) or animation (set << 16 | animation)
  int32_t animation;  // 1 an animation, 0 a clip cell
  int32_t frame;      // the animation's frame; 0 for a cell
  float x, y;         // the cell's place, or the translation of the animation's matrix
  int32_t prio;
  D3DCOLOR color;     // a cell's colour; the current animation colour
  float alpha;        // an animation's alpha; 1 for a cell
  uint32_t attr;      // a cell's flip bits; a display entry's (put_scroll) attribute
};
struct SprLogText {
  char text[64];      // cut to 63 characters
  int32_t font;       // fonttbl row, -1 none chosen
  float x, y;         // the cursor at its first character
  float scale_x, scale_y;
  D3DCOLOR color;
  int32_t prio;
};
constexpr int kSprLogDraws = 512;
constexpr int kSprLogTexts = 128;
struct SprFrameLog {
  int32_t draw_count;
  int32_t text_count;
  int32_t overflow;
  SprLogDraw draws[kSprLogDraws];
  SprLogText texts[kSprLogTexts];
};
const SprFrameLog& sprGetFrameLog();
// Writers for the engine's request paths.
void sprLogDraw(const SprLogDraw& d);
void sprLogText(const char* text);
