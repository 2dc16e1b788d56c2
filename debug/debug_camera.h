// Debug camera and texture test window: two tools for a development build that nothing in the
// game calls.
//
// The camera starts behind the player's car (slot 9), keeps an eye and a look point, derives yaw
// and pitch from them and sets the view; its sight marks the look point.
//
// The texture window lists every texture of every loaded model set (or sprite set) and shows the
// selected one in a debug window's area: flat, or for a cube texture the cube turned in a 50 degree
// view with the chosen face flat beside it. Both lists are rebuilt on every display call, so they
// follow the sets as they load and go. Drawing runs on OpenGL's fixed pipeline and leaves every
// state as it found it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "debug/debug_draw.h"
#include "render/dx_math.h"

struct D3DTexture;

// ---- debug camera ------------------------------------------------------------------------------

struct TAGtest_camera {
  _D3DVECTOR3 eye;
  _D3DVECTOR3 look;
  float pitch;  // radians
  float yaw;    // radians
};
static_assert(sizeof(TAGtest_camera) == 32, "camera record: eight floats");

extern TAGtest_camera camera;
extern int16_t d_cam_mode;  // the sight's cube: 0xFFE0E0E0 when non-zero, 0xFFE0E000 when zero

void calc_test_camera_init();
void calc_test_camera_ctrl();
void calc_test_camera_disp(TAGwins_wp* window);
void calc_test_camera_exit();
// Red, green and blue axis lines of +-size through the origin and a wire cube of edge `size`.
void sight_disp(float size, unsigned long color);

// ---- texture test window -----------------------------------------------------------------------

struct TAGtextest_tbl {
  D3DTexture* texture;  // may be null: the entry shows nothing
  int32_t number;       // within its set
  int32_t set;          // model-set or sprite-set index
};

// Where and how much of the selected texture texture_disp showed.
struct TextestView {
  float left, top, width, height;  // window pixels, y downwards
  float tex_width, tex_height;     // texels after the scale
  float u0, u1, v0, v1;            // texture coordinates of the shown part
  bool cube;
};

struct TextestParam {
  float scroll_u;   // 1/8192 of the texture
  float scroll_v;
  int32_t num;      // selected entry
  int32_t scale;    // power-of-two shift

  // Clamps selection and scroll, lays the window out and draws the selected texture. 1 when a
  // texture was shown (and *view filled when given), else 0.
  int texture_disp(TAGwins_wp* window, std::vector<TAGtextest_tbl>& list, TextestView* view = nullptr);
};

extern std::vector<TAGtextest_tbl> dbg_textbl;
extern std::vector<TAGtextest_tbl> dbg_sprtbl;
extern TextestParam tex_param;
extern TextestParam spr_param;

extern int32_t textest_num, textest_scale, sprtest_num, sprtest_scale;
extern int32_t textest_cubenum;  // the cube face shown flat, 0 to 5
extern int32_t dbg_texnum, dbg_xmtnum, dbg_sprnum, dbg_xstnum;
constexpr int kTextestNameSize = 32;
extern char xmtset_string[kTextestNameSize];
extern char sprset_string[kTextestNameSize];
extern char* debug_xmtset_string;
extern char* debug_sprset_string;

extern const int font_size;  // 12: the window's cell in pixels

// A vertex of the flat view: transformed position, ARGB colour, texture coordinates.
struct TextestVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
static_assert(sizeof(TextestVertex) == 28, "flat-view vertex layout");
extern TextestVertex sprvtx[4];

// A vertex of the cube-map view: position and the direction that picks the cube's texel.
struct TextestCubeVertex {
  float x, y, z;
  float s, t, r;
};
extern TextestCubeVertex cubevtx[6][4];  // faces +X, -X, +Y, -Y, +Z, -Z
extern _D3DVECTOR3 cubemap_pos;          // (0, 0, -5)
extern int16_t cubemap_angle[3];         // about x, y, z; 32768 is half a turn (z is not used)
extern int32_t cubemap_flag[6];          // faces shown

// At most 30 characters of `name` from character `from` on (counted from 0) into `out`; a name
// that ends before that gives an empty text.
void CopyTextestSetName(char (&out)[kTextestNameSize], const char* name, size_t from);

void make_pTexture_tbl(std::vector<TAGtextest_tbl>& list);
void dbg_make_sprtex_tbl(std::vector<TAGtextest_tbl>& list);
void dbg_textest_disp(TAGwins_wp* window);
void dbg_sprtest_disp(TAGwins_wp* window);
void dbg_textest_init();
void dbg_textest_ctrl();
// Releases both lists.
void dbg_textest_exit();
