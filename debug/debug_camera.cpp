// Debug camera and texture test window.
//
// Sections:
//   1. debug camera and its sight
//   2. texture lists
//   3. layout and drawing of the selected texture (flat view, cube-map view)
//   4. the window's display functions
#include "debug/debug_camera.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "car/car_work.h"
#include "core/event.h"
#include "render/dx_matrix.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"
#include "render/xstBrg.h"
#include "sprite/sprset.h"

// ---- 1. debug camera ---------------------------------------------------------------------------

TAGtest_camera camera;
int16_t d_cam_mode = 1;

namespace {


// The view from the stored angles: translated by -eye, turned about y by -yaw, about x by -pitch;
// handed to the vertex-program emulation and to OpenGL.
void SetCameraView() {
  // The stack applies the last call first to a point, so the translation by -eye comes last here.
  // The push and pop leave the caller's current matrix untouched.
  mxPushUnitMatrix();
  mxRotateX(-camera.pitch);
  mxRotateY(-camera.yaw);
  mxTranslate(-camera.eye.x, -camera.eye.y, -camera.eye.z);
  mxSetTransform(D3DTS_VIEW);
  mxSetD3DTransform(D3DTS_VIEW);
  mxPopMatrix();
}

}  // namespace

// Places only the eye and look points. Yaw and pitch keep their old values until
// calc_test_camera_ctrl derives them, so that has to run before calc_test_camera_disp shows the
// new position.
void calc_test_camera_init() {
  // Without a car these are world positions, the eye 5 units along +z from the look point. With a
  // car they are offsets in its space, which the matrices below carry into the world.
  camera.eye = {0, 1, 5};
  camera.look = {0, 1, 0};
  const auto* car = static_cast<const tagEVWORK_CAR*>(GetEventWork(EV_CAR01));
  if (!car) return;
  mxPushLoadMatrix(&car->disp_matrix);
  mxMultiMatrix(&car->vibrate_matrix);
  // Copies, so that mxCalcPoint reads a point other than the one it is writing.
  const _D3DVECTOR3 eye = camera.eye, look = camera.look;
  mxCalcPoint(&camera.eye, &eye);
  mxCalcPoint(&camera.look, &look);
  mxPopMatrix();
}

void calc_test_camera_ctrl() {
  // The differences run from look to eye because the view looks down -z. Eye (0, 1, 5) and look
  // (0, 1, 0) give dx 0, dz 5 and yaw 0; an eye at (5, 1, 0) gives a yaw of a quarter turn.
  const float dx = camera.eye.x - camera.look.x;
  const float dz = camera.eye.z - camera.look.z;
  camera.yaw = std::atan2(dx, dz);
  // Positive when the look point is above the eye. atan2 also copes with a look point straight
  // above or below, where the horizontal distance is 0 and the pitch becomes plus or minus a
  // quarter turn.
  camera.pitch = std::atan2(camera.look.y - camera.eye.y, std::sqrt(dx * dx + dz * dz));
  SetCameraView();
}

void calc_test_camera_disp(TAGwins_wp*) {
  SetCameraView();
  // draw_line takes the stack's current matrix as the world matrix, so a unit matrix moved to the
  // look point puts the sight there, aligned with the world axes.
  mxPushUnitMatrix();
  mxTranslate(camera.look.x, camera.look.y, camera.look.z);
  sight_disp(0.3f, d_cam_mode ? 0xFFE0E0E0u : 0xFFE0E000u);
  mxPopMatrix();
}

void calc_test_camera_exit() {}

void sight_disp(float size, unsigned long color) {
  _D3DVECTOR3 a = {-size, 0, 0}, b = {size, 0, 0};
  draw_line(&a, &b, 0xFFFF0000u);
  a = {0, -size, 0};
  b = {0, size, 0};
  draw_line(&a, &b, 0xFF00FF00u);
  a = {0, 0, -size};
  b = {0, 0, size};
  draw_line(&a, &b, 0xFF0000FFu);
  // The axis lines already carry the size in their end points; only the unit cube needs scaling.
  // At size 0.3 the lines reach 0.3 from the centre and the cube's faces lie at 0.15, so the lines
  // stick out of it.
  mxPushMatrix();
  mxScale(size, size, size);
  utiDrawWireCube(static_cast<D3DCOLOR>(color));
  mxPopMatrix();
}

// ---- 2. texture lists --------------------------------------------------------------------------

std::vector<TAGtextest_tbl> dbg_textbl;
std::vector<TAGtextest_tbl> dbg_sprtbl;
TextestParam tex_param;
TextestParam spr_param;

// Selection and scale are held here between frames: the display functions copy them into tex_param
// or spr_param, and copy the clamped values back.
int32_t textest_num, textest_scale, sprtest_num, sprtest_scale;
int32_t textest_cubenum;
int32_t dbg_texnum, dbg_xmtnum, dbg_sprnum, dbg_xstnum;
char xmtset_string[kTextestNameSize];
char sprset_string[kTextestNameSize];
// Both pointers stay null until a display call first finds a valid selection; from then on they
// point at the buffers above.
char* debug_xmtset_string;
char* debug_sprset_string;

const int font_size = 12;

// Corners in strip order: top left, top right, bottom left, bottom right. DrawFlat rewrites x, y,
// u and v on each draw, and sends neither z, rhw nor the colour to OpenGL.
TextestVertex sprvtx[4] = {
    {0, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
    {128, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
    {0, 128, 0, 1, 0xFFFFFFFFu, 0, 1},
    {128, 128, 0, 1, 0xFFFFFFFFu, 1, 1},
};

// Each face's corners in strip order; the direction of a corner is its position.
TextestCubeVertex cubevtx[6][4] = {
    {{1, 1, 1, 1, 1, 1}, {1, 1, -1, 1, 1, -1}, {1, -1, 1, 1, -1, 1}, {1, -1, -1, 1, -1, -1}},
    {{-1, 1, -1, -1, 1, -1}, {-1, 1, 1, -1, 1, 1}, {-1, -1, -1, -1, -1, -1}, {-1, -1, 1, -1, -1, 1}},
    {{-1, 1, -1, -1, 1, -1}, {1, 1, -1, 1, 1, -1}, {-1, 1, 1, -1, 1, 1}, {1, 1, 1, 1, 1, 1}},
    {{-1, -1, 1, -1, -1, 1}, {1, -1, 1, 1, -1, 1}, {-1, -1, -1, -1, -1, -1}, {1, -1, -1, 1, -1, -1}},
    {{-1, 1, 1, -1, 1, 1}, {1, 1, 1, 1, 1, 1}, {-1, -1, 1, -1, -1, 1}, {1, -1, 1, 1, -1, 1}},
    {{1, 1, -1, 1, 1, -1}, {-1, 1, -1, -1, 1, -1}, {1, -1, -1, 1, -1, -1}, {-1, -1, -1, -1, -1, -1}},
};
_D3DVECTOR3 cubemap_pos = {0, 0, -5};
int16_t cubemap_angle[3];
int32_t cubemap_flag[6] = {1, 1, 1, 1, 1, 1};

namespace {

// The handle points to a pointer to the block, so both levels are tested before the header is
// read. A count of 0 makes the caller skip the set.
uint32_t ModelSetTextureCount(const XMTSET& x) {
  if (!x.texture_array || !x.texture_block_handle || !*x.texture_block_handle) return 0;
  return static_cast<const TAG_XTEXHEAD*>(*x.texture_block_handle)->texnum;
}

}  // namespace

// Appends without clearing, so the caller empties the list first. Entries run by set, then by
// texture: if only sets 0 and 2 are loaded, with 3 and 4 textures, entry 4 is texture 1 of set 2.
// A selection therefore shifts when an earlier set loads or goes.
void make_pTexture_tbl(std::vector<TAGtextest_tbl>& list) {
  for (int32_t set = 0; set < kXmtSetNum; ++set) {
    const XMTSET* x = GetXmtset(set);
    if (!x || GetXmtLoadCondition(set) != 1) continue;
    const uint32_t n = ModelSetTextureCount(*x);
    for (uint32_t i = 0; i < n; ++i) list.push_back({x->texture_array[i], int32_t(i), set});
  }
}

void dbg_make_sprtex_tbl(std::vector<TAGtextest_tbl>& list) {
  for (int32_t set = 0; set < kXstsetCount; ++set) {
    const tagXSTSET* s = GetXstset(set);
    if (!s || s->state != 2 || !s->head) continue;
    for (uint32_t i = 0; i < s->head->nb_tex; ++i) list.push_back({XstsetTexture(s, i), int32_t(i), set});
  }
}

// ---- 3. layout and drawing ---------------------------------------------------------------------

namespace {

// Programs, lighting, depth and culling off, the active unit's texture targets off; every state
// comes back in EndDraw.
void BeginDraw() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glDisable(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  // Counts down so that unit 0 is left active; the texture matrix and environment set below belong
  // to that unit.
  for (int unit = 3; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
  }
  // glPushAttrib does not save the contents of the matrix stacks, so each one is pushed by hand
  // and popped in EndDraw.
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

// The matrices are popped before glPopAttrib, which also brings back the caller's active texture
// unit: the texture matrix must be popped while unit 0, where BeginDraw pushed it, is still
// active.
void EndDraw() {
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glPopClientAttrib();
  glPopAttrib();
}

// Window pixels, y downwards, over the whole viewport.
void PixelProjection() {
  GLint vp[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, vp);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Bottom is the viewport height and top is 0, which turns y downwards: in a 640 by 480 viewport
  // (0, 0) is the top left corner and (640, 480) the bottom right.
  glOrtho(0, vp[2], vp[3], 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// The flat view over the area: sprvtx spans it one pixel wider and higher, the top edge taking
// the larger v.
void DrawFlat(const TextestView& v, GLuint name) {
  const float x0 = v.left, y0 = v.top, x1 = v.left + v.width + 1, y1 = v.top + v.height + 1;
  const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
  const float us[4] = {v.u0, v.u1, v.u0, v.u1}, vs[4] = {v.v1, v.v1, v.v0, v.v0};
  for (int i = 0; i < 4; ++i) {
    sprvtx[i].x = xs[i];
    sprvtx[i].y = ys[i];
    sprvtx[i].u = us[i];
    sprvtx[i].v = vs[i];
  }
  BeginDraw();
  PixelProjection();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, name);
  glBegin(GL_TRIANGLE_STRIP);
  for (const TextestVertex& p : sprvtx) {
    glTexCoord2f(p.u, p.v);
    glVertex2f(p.x, p.y);
  }
  glEnd();
  EndDraw();
}

// The cube model in a 50 degree view, each shown face textured and outlined; then the chosen
// face flat in the window's area.
void DrawCube(const TextestView& v, GLuint name) {
  BeginDraw();
  // BeginDraw switched depth testing off. With culling off too, the faces drawn later would cover
  // nearer ones without it; GL_LEQUAL lets the outlines pass at a depth equal to their face's.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  _D3DMATRIX m;
  mxPushUnitMatrix();
  mxPerspectiveMatrix(50.0f * float(M_PI) / 180.0f, 4.0f / 3.0f, 0.1f, 3200.0f);
  mxGetMatrix(&m);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(&m.m[0][0]);
  // Reuses the level pushed for the projection, hence the single pop. The rotations are called
  // after the translation, so the cube turns about its own centre and is then moved to
  // cubemap_pos, in view space and independent of the debug camera.
  mxUnitMatrix();
  mxTranslate(cubemap_pos.x, cubemap_pos.y, cubemap_pos.z);
  // An angle of 16384 gives a quarter turn, and the int16_t range covers one full turn.
  mxRotateY(cubemap_angle[1] * float(M_PI) / 32768.0f);
  mxRotateX(cubemap_angle[0] * float(M_PI) / 32768.0f);
  mxGetMatrix(&m);
  mxPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(&m.m[0][0]);
  glBindTexture(GL_TEXTURE_CUBE_MAP, name);
  for (int f = 0; f < 6; ++f) {
    if (!cubemap_flag[f]) continue;
    glEnable(GL_TEXTURE_CUBE_MAP);
    glColor4ub(255, 255, 255, 255);
    glBegin(GL_TRIANGLE_STRIP);
    for (const TextestCubeVertex& p : cubevtx[f]) {
      glTexCoord3f(p.s, p.t, p.r);
      glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
  }
  // With texturing left on, GL_REPLACE would put the texture's colour on the outlines instead of
  // white.
  glDisable(GL_TEXTURE_CUBE_MAP);
  glColor4ub(255, 255, 255, 255);
  for (int f = 0; f < 6; ++f) {
    if (!cubemap_flag[f]) continue;
    const TextestCubeVertex* p = cubevtx[f];
    glBegin(GL_LINE_STRIP);
    // Corners 2 and 3 change places against the strip order; going 0, 1, 2, 3 would draw diagonals
    // across the face.
    for (int i : {0, 1, 3, 2, 0}) glVertex3f(p[i].x, p[i].y, p[i].z);
    glEnd();
  }
  // A number outside 0 to 5 leaves the flat face out. cubemap_flag has no say here, and the whole
  // face is shown whatever the scroll, since u0 to v1 are not used.
  if (textest_cubenum >= 0 && textest_cubenum < 6) {
    glDisable(GL_DEPTH_TEST);
    PixelProjection();
    glEnable(GL_TEXTURE_CUBE_MAP);
    const TextestCubeVertex* p = cubevtx[textest_cubenum];
    const float x0 = v.left, y0 = v.top, x1 = v.left + v.width + 1, y1 = v.top + v.height + 1;
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 4; ++i) {
      glTexCoord3f(p[i].s, p[i].t, p[i].r);
      glVertex2f(xs[i], ys[i]);
    }
    glEnd();
  }
  EndDraw();
}

}  // namespace

int TextestParam::texture_disp(TAGwins_wp* window, std::vector<TAGtextest_tbl>& list, TextestView* view) {
  if (list.empty() || !window) return 0;
  // The list is known not to be empty here, so size - 1 is a valid index. A scale out of range
  // falls back to 0, not to the nearest limit. Both corrections stay in the members even when
  // nothing is drawn.
  if (num < 0) num = 0;
  if (num >= int32_t(list.size())) num = int32_t(list.size()) - 1;
  if (scale < 0 || scale > 15) scale = 0;
  const D3DTexture* tex = list[size_t(num)].texture;
  if (!tex) return 0;
  TEXINFO info{};
  GetTextureInfo(tex, &info);
  TextestView v{};
  v.cube = info.cube != 0;
  // Widened to 64 bits before the shift, as 131072 << 15 already exceeds 32 bits. A width of 256
  // at scale 2 counts as 1024.
  v.tex_width = float(uint64_t(info.width) << scale);
  v.tex_height = float(uint64_t(info.height) << scale);
  // A window at x 2, y 1 with w 40, h 20 gives left 36, top 72, width 480 and height 204; the rows
  // above the top stay free of the texture.
  v.left = float((window->x + 1) * font_size);
  v.top = float((window->y + 5) * font_size);
  v.width = float(window->w * font_size);
  v.height = float((window->h - 3) * font_size);
  // A texture or a window of no size has nothing to show (and no fraction to divide out).
  if (v.tex_width <= 0 || v.tex_height <= 0 || v.width <= 0 || v.height <= 0) return 0;
  // A texture smaller than the area shrinks the area instead of repeating, and leaves nothing to
  // scroll.
  if (v.width > v.tex_width) {
    v.width = v.tex_width;
    scroll_u = 0;
  }
  if (v.height > v.tex_height) {
    v.height = v.tex_height;
    scroll_v = 0;
  }
  const float fu = v.width / v.tex_width, fv = v.height / v.tex_height;
  auto clamp_scroll = [](float s, float fraction) {
    if (fraction > 1) return 0.0f;
    // The largest scroll that keeps the far edge within the texture. Showing 480 of 1024 texels
    // gives a fraction of 0.46875 and a limit of 4352; u0 is then 0.53125 and u1 exactly 1.
    const float top = (1 - fraction) * 8192.0f;
    return s < 0 ? 0.0f : (s > top ? top : s);
  };
  scroll_u = clamp_scroll(scroll_u, fu);
  scroll_v = clamp_scroll(scroll_v, fv);
  v.u0 = scroll_u / 8192.0f;
  v.u1 = v.u0 + fu;
  v.v0 = scroll_v / 8192.0f;
  v.v1 = v.v0 + fv;
  if (view) *view = v;
  if (v.cube) {
    DrawCube(v, tex->Lock);
  } else {
    DrawFlat(v, tex->Lock);
  }
  return 1;
}

// ---- 4. display functions ----------------------------------------------------------------------

void CopyTextestSetName(char (&out)[kTextestNameSize], const char* name, size_t from) {
  out[0] = '\0';
  if (!name) return;
  const size_t len = std::strlen(name);
  if (len <= from) return;
  // 30 characters and the terminator fit the 32-byte buffer. From character 9, a 12-character name
  // yields 3 characters and a 45-character one is cut to 30.
  const size_t n = len - from < 30 ? len - from : 30;
  std::memcpy(out, name + from, n);
  out[n] = '\0';
}

void dbg_textest_disp(TAGwins_wp* window) {
  dbg_textbl.clear();
  make_pTexture_tbl(dbg_textbl);
  tex_param.num = textest_num;
  tex_param.scale = textest_scale;
  tex_param.texture_disp(window, dbg_textbl);
  textest_num = tex_param.num;
  textest_scale = tex_param.scale;
  // An empty list or a null window makes texture_disp return before it clamps, so the index is
  // checked again. On this return the numbers and the name keep their last values.
  if (textest_num < 0 || textest_num >= int32_t(dbg_textbl.size())) return;
  const TAGtextest_tbl& e = dbg_textbl[size_t(textest_num)];
  dbg_texnum = e.number;
  dbg_xmtnum = e.set;
  CopyTextestSetName(xmtset_string, GetXmtFileName(e.set), 9);
  debug_xmtset_string = xmtset_string;
}

// Works as dbg_textest_disp does, on the sprite sets and their own selection, scale and scroll;
// the name drops its first 4 characters instead of 9.
void dbg_sprtest_disp(TAGwins_wp* window) {
  dbg_sprtbl.clear();
  dbg_make_sprtex_tbl(dbg_sprtbl);
  spr_param.num = sprtest_num;
  spr_param.scale = sprtest_scale;
  spr_param.texture_disp(window, dbg_sprtbl);
  sprtest_num = spr_param.num;
  sprtest_scale = spr_param.scale;
  if (sprtest_num < 0 || sprtest_num >= int32_t(dbg_sprtbl.size())) return;
  const TAGtextest_tbl& e = dbg_sprtbl[size_t(sprtest_num)];
  dbg_sprnum = e.number;
  dbg_xstnum = e.set;
  CopyTextestSetName(sprset_string, GetXstsetPath(e.set), 4);
  debug_sprset_string = sprset_string;
}

void dbg_textest_init() {}
void dbg_textest_ctrl() {}

void dbg_textest_exit() {
  // Swapping with an empty temporary frees the storage, which clear() would keep. The textures
  // themselves are not released, as the entries hold plain pointers.
  std::vector<TAGtextest_tbl>().swap(dbg_textbl);
  std::vector<TAGtextest_tbl>().swap(dbg_sprtbl);
}
