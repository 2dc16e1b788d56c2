// The glow filter (see render/glow_filter.h).
//
// Sections:
//   1. tables and state
//   2. start-up and the warm-up
//   3. the frame's parameters
//   4. the filter and its steps
#include "render/glow_filter.h"

#include <cstdio>
#include <cstring>

#include "car/car_place.h"
#include "car/coli.h"
#include "core/build_settings.h"
#include "core/event.h"
#include "core/mode.h"
#include "course/course.h"
#include "platform/gl/nvgl.h"
#include "race/race.h"
#include "render/dx_material.h"
#include "render/dx_math.h"
#include "render/dx_matrix.h"
#include "render/glFragmentShader.h"
#include "render/scene.h"
#include "render/scene_effect.h"
#include "render/warmup_target.h"

// ---------------------------------------------------------------------------------------------
// 1. Tables and state
// ---------------------------------------------------------------------------------------------

// Rows by unique stage (the same in every screen-size build).
const tagGlowParam stage_glow_param[kGlowStages] = {
    {1.0f, 1.0f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {0.98635f, 0.98635f, 0.9727f}, 6, 0.2f, 0.4f, 1.0f, 0.0f, 1, 1},  // 0
    {1.0f, 1.0f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {0.9414f, 0.9707f, 1.0f}, 5, 0.5f, 0.2f, 1.0f, 0.0f, 1, 1},  // 1
    {1.0f, 1.0f, 1.0f, {1.0f, 1.0f, 0.2f}, 1.0f, {0.926964f, 0.9207f, 0.9627f}, 6, 0.4f, 0.2f, 1.0f, 0.0f, 1, 1},  // 2
    {1.0f, 1.0f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {0.9766f, 0.9766f, 0.9766f}, 6, 0.4f, 0.2f, 1.0f, 0.0f, 1, 1},  // 3
    {1.0f, 1.0f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {1.0f, 0.975f, 0.95f}, 5, 0.4f, 0.2f, 1.0f, 0.0f, 1, 1},  // 4
    {1.0f, 1.0f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {0.94f, 0.94f, 0.94f}, 4, 0.4f, 0.2f, 1.0f, 0.0f, 1, 1},  // 5
    {1.0f, 1.0f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {0.953015f, 0.972845f, 0.9219f}, 5, 0.4f, 0.2f, 1.0f, 0.0f, 1, 1},  // 6
    {1.0f, 1.0f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {1.0f, 1.0f, 1.0f}, 0, 0.0f, 0.0f, 1.0f, 0.0f, 1, 1},  // 7
    {1.0f, 1.0f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {0.94f, 0.94f, 0.97f}, 5, 0.4f, 0.2f, 1.0f, 0.0f, 1, 1},  // 8
    {1.0f, 1.0f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {0.971145f, 0.971145f, 0.9687f}, 5, 0.4f, 0.2f, 1.0f, 0.0f, 1, 1},  // 9
    {1.0f, 1.0f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {0.971665f, 0.962444f, 0.9563f}, 5, 0.5f, 0.2f, 1.0f, 0.0f, 1, 1},  // 10
    {1.0f, 1.0f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {1.0f, 1.0f, 1.0f}, 0, 0.0f, 0.0f, 1.0f, 0.0f, 1, 1},  // 11
    {1.0f, 1.0f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {0.995108f, 0.995108f, 0.9687f}, 5, 0.2f, 0.06f, 1.0f, 0.0f, 1, 1},  // 12
    {1.0f, 1.0f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {0.9524f, 0.9524f, 0.9524f}, 5, 0.6f, 0.3f, 1.0f, 0.0f, 1, 1},  // 13
    {1.0f, 1.0f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {0.9523f, 0.971118f, 0.982671f}, 5, 0.8f, 0.4f, 1.0f, 0.0f, 1, 1},  // 14
    {1.25f, 1.0f, -1.5f, {1.0f, 1.0f, 1.0f}, 1.0f, {1.0f, 0.9023f, 0.75f}, 4, 0.4f, 0.2f, 1.0f, 0.0f, 9, 1},  // 15
    {1.3438f, 1.125f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {0.9219f, 0.9219f, 0.9219f}, 4, 0.4f, 0.2f, 1.0f, 0.0f, 9, 1},  // 16
    {1.5f, 1.4063f, -0.5781f, {1.0f, 1.0f, 1.0f}, 1.0f, {1.0f, 1.0f, 1.0f}, 3, 0.4f, 0.2f, 1.0f, 0.0f, 9, 1},  // 17
    {1.5313f, 1.1094f, -0.9844f, {1.0f, 1.0f, 1.0f}, 0.8125f, {1.0f, 1.0f, 1.0f}, 3, 0.8f, 0.2f, 1.0f, 0.0f, 3, 1},  // 18
    {1.5469f, 1.4531f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {1.0f, 0.975f, 0.95f}, 3, 0.8f, 0.2f, 0.6875f, 0.0f, 9, 1},  // 19
    {1.1093f, 1.1094f, -0.5625f, {1.0f, 1.0f, 1.0f}, 0.8282f, {0.9023f, 0.918f, 1.0f}, 4, 0.6f, 0.2f, 1.0f, 0.0f, 9, 1},  // 20
    {1.4063f, 1.5f, -1.6094f, {1.0f, 1.0f, 1.0f}, 1.0f, {1.2f, 1.2f, 1.2f}, 3, 0.4f, 0.2f, 1.0f, 0.0f, 9, 1},  // 21
    {1.0f, 1.0f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {0.86f, 0.86f, 0.86f}, 0, 0.6f, 0.6f, 1.0f, 0.0f, 1, 1},  // 22
    {1.3594f, 1.5f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.3438f, {0.9219f, 0.94f, 0.97f}, 4, 0.6f, 0.2f, 1.0f, 0.0f, 9, 1},  // 23
    {1.0f, 1.0f, 0.0f, {1.0f, 1.0f, -1.0f}, 1.0f, {1.2f, 1.2f, 1.2f}, 2, 0.2f, 0.1f, 0.3907f, 0.0f, 10, 1},  // 24
    {1.2032f, 1.1094f, -0.3594f, {1.0f, 1.0f, 1.0f}, 0.6094f, {1.0f, 1.0f, 1.0f}, 4, 0.3f, 0.2f, 1.0f, 0.0f, 9, 1},  // 25
    {4.0f, 1.2031f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {1.0f, 1.0f, 1.0f}, 0, 0.6f, 0.2f, 1.0f, 0.0f, 7, 1},  // 26
    {1.75f, 1.5f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {1.3951f, 1.3951f, 1.3687f}, 2, 0.6f, 0.2f, 1.0f, 0.0f, 9, 1},  // 27
    {1.7969f, 1.2031f, -1.0f, {1.0f, 1.0f, 1.0f}, 1.0625f, {0.9726f, 0.9719f, 0.9719f}, 4, 0.2f, 0.2f, 0.8008f, 0.0f, 9, 1},  // 28
    {1.3281f, 1.0f, -2.0f, {1.0f, 1.0f, 1.0f}, 1.0f, {1.0f, 0.9258f, 0.8516f}, 4, 0.4f, 0.2f, 1.0f, 0.0f, 9, 1},  // 29
};

namespace {
// Until the particle-effect task first chooses a row the filter stays off and the two alpha words
// keep the value most stages use.
constexpr tagGlowParam kGlowUnchosen = {1.0f, 1.0f, 0.0f, {0.0f, 0.0f, 0.0f}, 0.0f, {0.0f, 0.0f, 0.0f}, 0, 0.0f,
                                        0.0f, 0.0f, 0.0f, 1, 1};
}  // namespace
// Starts with a blur_count of 0, which makes DispGlowFilter return at once. CtrlGlowColor replaces
// the whole struct each time it runs, so what it adds on top of a table row never builds up from
// frame to frame.
tagGlowParam glow_param = kGlowUnchosen;

// The order is the meaning: src_blend and dst_blend index this table. The pair 1, 1 is a plain
// addition. The pair 9, 1 weights the glow by one minus the screen colour, so a glow of 0.4 over
// 0.75 gives 0.4 x 0.25 + 0.75 = 0.85 and bright areas don't saturate as quickly.
const uint32_t d3d_blend_tbl[15] = {
    GL_ZERO,          GL_ONE,
    GL_SRC_COLOR,     GL_ONE_MINUS_SRC_COLOR,
    GL_SRC_ALPHA,     GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_ALPHA,     GL_ONE_MINUS_DST_ALPHA,
    GL_DST_COLOR,     GL_ONE_MINUS_DST_COLOR,
    GL_SRC_ALPHA_SATURATE,
    GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR,
    GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA,
};

// The order must match the kFp indices below, because InitFilter loads entry i into
// filterFpHandleTbl[i] and UseProgram picks the handle by the same index.
const char* const filterFpFilenameTbl[4] = {
    "./shader/fs/ps_glow_extract.fp",
    "./shader/fs/ps_glow_burring.fp",
    "./shader/fs/ps_glow_overlap.fp",
    "./shader/fs/ps_hdrcheck.fp",
};
uint32_t filterFpHandleTbl[4] = {};

namespace {

enum { kFpExtract = 0, kFpBlur = 1, kFpComposite = 2, kFpHdrCheck = 3 };

// Doubles as the mark that the images exist: InitFilter makes them only while this is 0.
GLuint filterFrameBuffer = 0;
// The frame reduced to 200 x 120; ExtractGlowImage reads it.
GLuint imageTexHandle_step1 = 0;
// A pair that the blur alternates between, since a pass can't read the image it is drawing into.
// The extract writes image 0, where the first pass starts reading.
GLuint imageTexHandle_step3[2] = {};
// The trail image, the one whose content is meant to carry over from one frame to the next.
GLuint imageTexHandle_step4 = 0;
GLuint imageTexHandle_depth = 0;
// Hands the result from step to step: each step that writes an image stores its handle here, and
// DrawGlowImage puts whichever came last on the screen.
GLuint latest_imageTexHandle = 0;
// Non-zero while step 4 may hold something other than black, so that AccumulateGlowImage clears it
// once and not every frame.
int32_t clear_acc_buffer = 0;
bool filter_usable = false;

// A screen-space vertex: position, colour and up to four coordinate pairs (one per unit).
struct GlowVertex {
  float x, y, z, w;
  // White in MakeQuad, so modulating by it leaves the image's colours unchanged.
  uint8_t colour[4];
  float uv[4][2];
};

// Corners in the order (0, 0), (X, 0), (X, Y), (0, Y), each with the same coordinates on every unit.
void MakeQuad(GlowVertex* v, float X, float Y, const float (&uv)[4][2]) {
  const float pos[4][2] = {{0, 0}, {X, 0}, {X, Y}, {0, Y}};
  for (int k = 0; k < 4; ++k) {
    // The empty last initialiser zeroes the coordinates; the loop below then gives all four units
    // the same pair. The blur relies on this common start when it moves each unit's pair its own
    // way.
    v[k] = GlowVertex{pos[k][0], pos[k][1], 0.0f, 1.0f, {255, 255, 255, 255}, {}};
    for (int u = 0; u < 4; ++u) {
      v[k].uv[u][0] = uv[k][0];
      v[k].uv[u][1] = uv[k][1];
    }
  }
}

// Half a texel in from the edges of a 200 x 120 image, flipped vertically (the orthographic
// projection runs y downwards).
constexpr float kImageUv[4][2] = {
    {0.0025f, 0.9958333f}, {1.0025f, 0.9958333f}, {1.0025f, -0.0041666667f}, {0.0025f, -0.0041666667f}};

GlowVertex vtx_cmp2cmp[4];
// Kept unmoved: BlurGlowImage shifts the coordinates of a copy, so each frame's taps start from
// the same place. AccumulateGlowImage draws it as it stands.
GlowVertex vtx_glow2glow_base[4];
GlowVertex vtx_fb2cmp[4];
GlowVertex vtx_glow2front[4];

// Needs no GL context, only the sizes. Three quads cover the small image and one the whole filter
// space; they differ in which source their coordinates are inset for.
void BuildQuads() {
  const float Rw = float(kFilterSpaceWidth), Rh = float(kFilterSpaceHeight);
  MakeQuad(vtx_cmp2cmp, float(kGlowWidth), float(kGlowHeight), kImageUv);
  MakeQuad(vtx_glow2glow_base, float(kGlowWidth), float(kGlowHeight), kImageUv);
  // Half a texel of the full-size source, not of the small target. Both axes span exactly 1, for
  // instance (Rw + 0.5) / Rw - 0.5 / Rw, and v falls from the first corner to the third to give
  // the same vertical flip as kImageUv.
  const float screen_uv[4][2] = {{0.5f / Rw, (Rh - 0.5f) / Rh},
                                 {(Rw + 0.5f) / Rw, (Rh - 0.5f) / Rh},
                                 {(Rw + 0.5f) / Rw, -0.5f / Rh},
                                 {0.5f / Rw, -0.5f / Rh}};
  MakeQuad(vtx_fb2cmp, float(kGlowWidth), float(kGlowHeight), screen_uv);
  MakeQuad(vtx_glow2front, Rw, Rh, kImageUv);
}

// Draws four corners straight from client memory. The caller must have enabled the vertex and
// colour arrays and left no buffer bound to GL_ARRAY_BUFFER, or these addresses would be read as
// offsets into that buffer. `units` says how many of the four coordinate sets are sent.
void DrawQuad(const GlowVertex* v, int units) {
  glVertexPointer(4, GL_FLOAT, sizeof(GlowVertex), &v[0].x);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(GlowVertex), v[0].colour);
  for (int u = 0; u < units; ++u) {
    glClientActiveTexture(GL_TEXTURE0 + u);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(GlowVertex), v[0].uv[u]);
  }
  glDrawArrays(GL_QUADS, 0, 4);
  // Counting down leaves client unit 0 selected, so later texture coordinate calls that don't
  // choose a unit act on the first one.
  for (int u = units - 1; u >= 0; --u) {
    glClientActiveTexture(GL_TEXTURE0 + u);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
}

// Returns a texture of the glow size and leaves it bound. Without `clamp` it keeps OpenGL's
// default wrap, which is repeat.
GLuint MakeImage(bool clamp) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // The null pointer reserves storage with undefined content, so an image has to be drawn or
  // cleared before its texels mean anything.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kGlowWidth, kGlowHeight, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  // There is only one level. The default minifying filter expects mipmaps and would leave the
  // texture incomplete, so this setting is required and not just a matter of quality.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (clamp) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  return t;
}

// Acts on whichever frame buffer is bound, so it belongs between the two binds in DispGlowFilter.
// Used after the second bind it would change the caller's frame buffer instead.
void SetTarget(GLuint image) {
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, image, 0);
}

// Unit 0 reads `image` with linear filters, clamped at the edges.
void SourceOnUnit0(GLuint image, GLint env_mode) {
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, image);
  // Filter and wrap are stored in the texture object, so they stay with `image` after the filter
  // is done. That includes the scene's colour buffer when MakeReduceBuff passes it, and it is also
  // how step 4, made without clamping, gets clamped before it is read.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env_mode);
}

void UnitsOff(int from, int to) {
  // Walks either way, both ends included: (3, 0) visits 3, 2, 1, 0 and (0, 3) visits 0, 1, 2, 3.
  // With equal ends, as in (0, 0), it handles that single unit.
  for (int u = from; from <= to ? u <= to : u >= to; u += from <= to ? 1 : -1) {
    glActiveTexture(GL_TEXTURE0 + u);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // Whatever the direction, unit 0 is active afterwards, which the steps that follow count on.
  glActiveTexture(GL_TEXTURE0);
}

// Binds and enables in one go; each step that calls this disables the fragment program again when
// it has drawn.
void UseProgram(int i) {
  glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, filterFpHandleTbl[i]);
  nvglEnable(GL_FRAGMENT_PROGRAM_NV);
}

// The projection and view the scene had: world and view become unit and the projection an
// orthographic one over w x h, until Restore.
struct ScreenSpace {
  // Copies held between Begin and End. There is room for one pair only, so a second Begin before
  // End would overwrite the scene's matrices.
  _D3DMATRIX projection, view;
  // Saves projection and view twice over, on the transform stacks and in the members, then
  // replaces them. World is set to unit too but is not among the saved ones, so End leaves it as
  // it is.
  void Begin(float w, float h) {
    mxPushTransform(D3DTS_PROJECTION);
    mxPushTransform(D3DTS_VIEW);
    mxGetD3DTransform(D3DTS_PROJECTION, &projection);
    mxGetD3DTransform(D3DTS_VIEW, &view);
    mxPushUnitMatrix();
    mxSetD3DTransform(D3DTS_WORLD);
    mxSetD3DTransform(D3DTS_VIEW);
    // The range ends at w - 1 and h - 1 while the quads reach w and h, so a quad overhangs the far
    // edges by one unit: 200 against 199 across the small image.
    mxOrtho(0, w - 1, 0, h - 1, 0, -1);
    mxSetD3DTransform(D3DTS_PROJECTION);
    mxPopMatrix();
  }
  // Sets the saved matrices again, then pops the transform stacks in the reverse of Begin's order,
  // view before projection. The one matrix pushed here is reused for both loads and popped once.
  void End() {
    mxPushLoadMatrix(&view);
    mxSetD3DTransform(D3DTS_VIEW);
    mxLoadMatrix(&projection);
    mxSetD3DTransform(D3DTS_PROJECTION);
    mxPopMatrix();
    mxPopTransform(D3DTS_VIEW);
    mxPopTransform(D3DTS_PROJECTION);
  }
};

// Folds any number into 0 to 29. The second addition and remainder are there because % keeps the
// sign in C++: -1 gives -1, then 29, and 31 gives 1.
int32_t StageRow(int32_t unique) { return ((unique % kGlowStages) + kGlowStages) % kGlowStages; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Start-up and the warm-up
// ---------------------------------------------------------------------------------------------

void InitFilter() {
  glow_param = kGlowUnchosen;
  BuildQuads();
  // Images and frame buffer survive a second call; only the programs, the quads and the parameters
  // are made anew.
  if (!filterFrameBuffer) {
    glGenFramebuffersEXT(1, &filterFrameBuffer);
    imageTexHandle_step1 = MakeImage(true);
    imageTexHandle_step3[0] = MakeImage(true);
    imageTexHandle_step3[1] = MakeImage(true);
    imageTexHandle_step4 = MakeImage(false);
    glGenTextures(1, &imageTexHandle_depth);
    glBindTexture(GL_TEXTURE_2D, imageTexHandle_depth);
    // Depth and stencil share this one texture, which DispGlowFilter attaches at both points. It
    // has the size of the colour images because this extension asks for attachments of equal size.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8_EXT, kGlowWidth, kGlowHeight, 0, GL_DEPTH_STENCIL_EXT,
                 GL_UNSIGNED_INT_24_8_EXT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // A start-up after another one in the same context (tests) makes the programs again.
  for (int i = 0; i < 4; ++i) {
    if (filterFpHandleTbl[i]) glDeleteProgramsARB(1, &filterFpHandleTbl[i]);
    filterFpHandleTbl[i] = GlFragmentShader_createShaderFromFile(filterFpFilenameTbl[i]);
    if (!filterFpHandleTbl[i]) std::printf("InitFilter: [%s] did not load; the glow filter is off\n", filterFpFilenameTbl[i]);
  }
  // Without one of its programs the filter would draw with none bound, which is no glow at all.
  filter_usable = filterFpHandleTbl[kFpExtract] && filterFpHandleTbl[kFpBlur] && filterFpHandleTbl[kFpComposite] &&
                  filterFpHandleTbl[kFpHdrCheck];
  latest_imageTexHandle = imageTexHandle_step1;
  // Comes after the loading loop because predrawFilterShader passes over every program whose
  // handle is still 0.
  WarmUpNowOrLater(predrawFilterShader, 4);
  // Step 4 has storage but no defined content yet, so the first frame without trails clears it.
  clear_acc_buffer = 1;
}

// Draws once with each loaded program so that its first use doesn't fall in the middle of a frame.
// It reads only the handle table and can run with some programs missing.
void predrawFilterShader() {
  static const char kFn[] = "predrawFilterShader";
  // Stage codes: the extract, the composite and the check read one image, the blur four.
  static const uint32_t kCodes[4] = {1, 0x8421, 1, 1};
  ProgramWarmUp w;
  w.Begin(kFn, 539, 541, 0);
  for (int i = 0; i < 4; ++i) {
    if (!filterFpHandleTbl[i]) continue;
    glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, filterFpHandleTbl[i]);
    PrintGlError(kFn, 550);
    w.Bind(kCodes[i], false);
    PrintGlError(kFn, 569);
    w.Draw(kFn, 585);
  }
  w.End(kFn, 0);
}

// Reads glow_param as seventeen words and returns a quarter of word n: 0 is sky_alpha, 1
// brightness, 6 tint_gain. With a sky_alpha of 4.0 word 0 gives 1.0. An index outside 0 to 16
// gives 0. Reordering the struct's fields would silently change what callers receive.
float GetGrowParamAlpha(int n) {
  if (n < 0 || n > 16) return 0.0f;
  uint32_t words[17];
  std::memcpy(words, &glow_param, sizeof words);
  // Words 10, 15 and 16 are blur_count, src_blend and dst_blend. They are integers and must be
  // converted; their bits read as a float would come out as almost 0.
  if (n == 10 || n == 15 || n == 16) return 0.25f * float(int32_t(words[n]));
  float f;
  std::memcpy(&f, &words[n], sizeof f);
  return 0.25f * f;
}

GlowFilterState GetGlowFilterState() {
  return {filterFrameBuffer,
          imageTexHandle_step1,
          {imageTexHandle_step3[0], imageTexHandle_step3[1]},
          imageTexHandle_step4,
          imageTexHandle_depth,
          latest_imageTexHandle,
          clear_acc_buffer,
          filter_usable};
}

// ---------------------------------------------------------------------------------------------
// 3. The frame's parameters
// ---------------------------------------------------------------------------------------------

void CtrlGlowColor() {
  // The row supplies the values and f says how much of them survives: 1 keeps tint gain and
  // extract scale as in the table, 0 turns both into 4.0. `s` feeds only the stage tests further
  // down, and it stays 15 on the branch, so those additions don't apply there.
  float f = 1.0f;
  int32_t s = 15;
  int32_t row = 15;
  if (GetCurrentMode() == MODE_ENDING) {
    switch (ChkEndingType()) {
      case 5: s = 29; break;
      case 6: s = 25; break;
      case 7: s = 27; break;
      case 8: s = 28; break;
      case 9: s = 26; break;
      default: s = 15; break;
    }
    row = s;
  } else if (GetPlayerCarRoad() == 1) {
    // Along the branch the tint gain and extract scale swing to 4.0 at its middle: from the
    // current stage's values at its start to the coming stage's at its end.
    const float h = float(GetMaxCsLen(1)) * 0.5f;
    // With a branch of length 200, h is 100. At c = 25 the current stage's row is used with f =
    // 0.75, and a tint gain of 1.0 becomes (1 - 4) x 0.75 + 4 = 1.75. At c = 150 it is the coming
    // stage's row with f = 0.5, giving 2.5. The row changes at the middle, where f is 0 and both
    // rows give 4.0, so neither value jumps.
    const float c = float(GetNowCourseLength(EV_CAR01));
    if (h > c) {
      row = StageRow(GetStageUniqueNum(GetNowStageNum(EV_CAR01)));
      f = 1.0f - c / h;
    } else {
      row = StageRow(GetStageUniqueNum(GetComingStageNum()));
      // No branch loaded (length 0): the coming stage's row as it stands.
      if (h > 0.0f) f = (c - h) / h;
    }
  } else {
    // The course, and the two roads of a split fork, which have no rows of their own.
    s = GetStageUniqueNum(GetNowStageNum(EV_CAR01));
    row = StageRow(s);
  }
  // A copy, so the changes below leave the table alone.
  glow_param = stage_glow_param[row];
  if (GetCurrentMode() == MODE_ADVERTISE) {
    if (s == 21) glow_param.extract_scale += 50.0f;
    if (s == 28)
      for (float& t : glow_param.tint) t += 0.5f;
  }
  // Independent of the test above: where both hold for stage 21, the extract scale is raised by 80
  // in total.
  if (GetGameMode() == 2 && s == 21) glow_param.extract_scale += 30.0f;
  // Must follow the additions so that they fade along with the table's values. With f = 1 the
  // formula returns its input, which is why the course and the ending need no case of their own.
  glow_param.tint_gain = (glow_param.tint_gain - 4.0f) * f + 4.0f;
  glow_param.extract_scale = (glow_param.extract_scale - 4.0f) * f + 4.0f;
}

// ---------------------------------------------------------------------------------------------
// 4. The filter and its steps
// ---------------------------------------------------------------------------------------------

void DispGlowFilter() {
  // Leaves before any GL state is touched, so a frame without glow needs nothing restored. Table
  // rows 7, 11, 22 and 26 have a blur_count of 0 and end here.
  if (!filter_usable || CheckEventOpen(EV_PART_EFC) != 2 || glow_param.blur_count == 0) return;
  SetDefaultRenderState();
  // The scene may be drawing into a frame buffer of its own, so the current binding is remembered
  // and restored, not assumed to be 0.
  GLint kept = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &kept);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, filterFrameBuffer);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, imageTexHandle_depth, 0);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D, imageTexHandle_depth, 0);
  glViewport(0, 0, kGlowWidth, kGlowHeight);

  ScreenSpace space;
  space.Begin(float(kGlowWidth), float(kGlowHeight));

  // Fog and the vertex program are read before they are disabled, since both go back on only if
  // the scene had them.
  const GLboolean fog = glIsEnabled(GL_FOG);
  // The steps run on fixed-function vertices; the scene's vertex program comes back with its enable.
  const GLboolean vertex_program = glIsEnabled(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_VERTEX_PROGRAM_ARB);
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  UnitsOff(3, 0);
  // DrawQuad passes plain memory addresses, which are valid only with no array buffer bound.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);

  // The order is fixed: each step reads what the one before it wrote, and all four draw into the
  // small frame buffer through the 200 x 120 viewport and projection.
  MakeReduceBuff();
  ExtractGlowImage();
  BlurGlowImage();
  AccumulateGlowImage();

  // End has to come before the second Begin, which stores into the same members and would
  // otherwise save the small projection as if it were the scene's.
  space.End();
  glViewport(0, 0, kScreenWidth, kScreenHeight);
  // From here on drawing lands on the caller's picture. The step images are now only sources, so
  // none is read while it is a target of the bound frame buffer.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(kept));
  space.Begin(float(kFilterSpaceWidth), float(kFilterSpaceHeight));
  DrawGlowImage();
  space.End();

  UnitsOff(0, 3);
  if (fog) glEnable(GL_FOG);
  if (vertex_program) glEnable(GL_VERTEX_PROGRAM_ARB);
  // Switched on whatever they were before, unlike fog and the vertex program above.
  glEnable(GL_ALPHA_TEST);
  glEnable(GL_DEPTH_TEST);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  SetDefaultRenderState();
}

void MakeReduceBuff() {
  // Blending is off so that the copy replaces last frame's content instead of mixing with it.
  glDisable(GL_BLEND);
  SourceOnUnit0(GetDefaultColorBuffer(), GL_REPLACE);
  SetTarget(imageTexHandle_step1);
  DrawQuad(vtx_fb2cmp, 1);
  latest_imageTexHandle = imageTexHandle_step1;
}

void ExtractGlowImage() {
  const tagGlowParam& p = glow_param;
  // The constants are packed around 0.5 so that negative values fit a 0 to 1 range. For a scale of
  // -1.5 and a weight of 1, k is -0.1875 and constant 4 receives 0.3125; a scale of 0 would give
  // 0.5.
  const float k = 0.125f * p.extract_scale;
  _D3DVECTOR3 n = {p.extract_weight[0], p.extract_weight[1], p.extract_weight[2]};
  // A zero vector has no direction and normalising it would divide by its length of 0, so it is
  // left alone and constant 5 becomes 0.5 in each channel. Weights of 1, 1, 1 become 0.577 each
  // and are sent as 0.789.
  if (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f) mxUnitVector(&n);
  SetTarget(imageTexHandle_step3[0]);
  glDisable(GL_BLEND);
  SourceOnUnit0(imageTexHandle_step1, GL_REPLACE);
  // Local parameters belong to the bound program: bind first, then set them.
  UseProgram(kFpExtract);
  GlFragmentShader_setConstant4(4, 0.5f + k * p.extract_weight[0], 0.5f + k * p.extract_weight[1],
                                0.5f + k * p.extract_weight[2], 1.0f);
  GlFragmentShader_setConstant4(5, 0.5f + n.x / 2, 0.5f + n.y / 2, 0.5f + n.z / 2, 1.0f);
  // The quarter leaves headroom: gain times tint can reach 4 before a channel passes 1. A gain of
  // 1.0 with the tint 1.0, 0.9023, 0.75 is sent as 0.25, 0.2256, 0.1875.
  GlFragmentShader_setConstant4(6, 0.25f * p.tint_gain * p.tint[0], 0.25f * p.tint_gain * p.tint[1],
                                0.25f * p.tint_gain * p.tint[2], 0.0f);
  DrawQuad(vtx_cmp2cmp, 1);
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  latest_imageTexHandle = imageTexHandle_step3[0];
}

void BlurGlowImage() {
  const tagGlowParam& p = glow_param;
  GlowVertex v[4];
  std::memcpy(v, vtx_glow2glow_base, sizeof v);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // The new pass is added in full, and the constant colour says how much of the target's old
  // content stays.
  glBlendFunc(GL_ONE, GL_CONSTANT_COLOR);
  // Zero for the first pass, since its target, image 1, still holds the previous frame's blur.
  glBlendColor(0, 0, 0, 0);
  UseProgram(kFpBlur);
  // The taps move out diagonally, one per unit, by more each pass.
  static const float kDir[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  // The shifts add up, because each pass moves coordinates that were already moved. With
  // tap_offset 0.4 and tap_growth 0.2 the steps are 0.4, 0.6 and 0.8 texels, so the taps sit 0.4,
  // 1.0 and 1.8 texels out.
  float d = p.tap_offset;
  int i = 0;
  // Runs blur_count - 1 times, so a count of 1 draws nothing and hands on the extract as it is.
  for (int pass = 1; pass < p.blur_count; ++pass) {
    for (int u = 0; u < 4; ++u) {
      glActiveTexture(GL_TEXTURE0 + u);
      glBindTexture(GL_TEXTURE_2D, imageTexHandle_step3[i]);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    glActiveTexture(GL_TEXTURE0);
    // Reading image i while writing image 1 - i keeps source and target apart; the swap on the
    // next line makes this target the source of the following pass.
    SetTarget(imageTexHandle_step3[1 - i]);
    i = 1 - i;
    // Turns texels into texture coordinates for each axis, so a step is equally long in texels
    // both ways although the image isn't square.
    const float du = d / float(kGlowWidth), dv = d / float(kGlowHeight);
    for (GlowVertex& x : v)
      for (int u = 0; u < 4; ++u) {
        x.uv[u][0] += kDir[u][0] * du;
        x.uv[u][1] += kDir[u][1] * dv;
      }
    d += p.tap_growth;
    DrawQuad(v, 4);
    // From the second pass on, blur_blend of the target's content is kept. That content is worth
    // keeping now: pass 2 draws over the extract and pass 3 over the result of pass 1.
    glBlendColor(p.blur_blend, p.blur_blend, p.blur_blend, 0);
  }
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  UnitsOff(0, 3);
  // `i` names the last target: three passes go 1, 0, 1 and leave the result in image 1.
  latest_imageTexHandle = imageTexHandle_step3[i];
}

void AccumulateGlowImage() {
  const float a = glow_param.accumulate;
  if (a > 0.0f) {
    // step 4 = latest x (1 - a) + step 4 x a: trails.
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // With a = 0.75 a texel becomes a quarter of the new glow plus three quarters of the old
    // trail, so the light of one frame fades by that factor in each later one.
    glBlendFunc(GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_COLOR);
    glBlendColor(a, a, a, 0);
    SourceOnUnit0(latest_imageTexHandle, GL_REPLACE);
    SetTarget(imageTexHandle_step4);
    DrawQuad(vtx_glow2glow_base, 4);
    UnitsOff(0, 0);
    // Step 4 now holds a trail. The flag makes the first frame without trails wipe it, so that it
    // can't reappear when they are next switched on.
    clear_acc_buffer = 1;
    latest_imageTexHandle = imageTexHandle_step4;
  } else if (clear_acc_buffer) {
    // The target changes but latest_imageTexHandle doesn't, so the blurred image is still the one
    // drawn to the screen. The clear relies on the full colour mask set in DispGlowFilter.
    SetTarget(imageTexHandle_step4);
    GLfloat kept[4];
    // The clear colour is global state that the scene has set, so it is put back after the clear
    // to black.
    glGetFloatv(GL_COLOR_CLEAR_VALUE, kept);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(kept[0], kept[1], kept[2], kept[3]);
    clear_acc_buffer = 0;
  }
}

void DrawGlowImage() {
  const tagGlowParam& p = glow_param;
  // The indices come from the stage table; anything else adds the glow.
  auto factor = [](int32_t i) { return i >= 0 && i < 15 ? GLenum(d3d_blend_tbl[i]) : GLenum(GL_ONE); };
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // The final blend happens here alone; with the pair 1, 1 the glow is simply added to the scene.
  glBlendFunc(factor(p.src_blend), factor(p.dst_blend));
  UseProgram(kFpComposite);
  // Drops whatever the earlier steps left bound, then the next line gives unit 0 the finished
  // image.
  UnitsOff(0, 3);
  SourceOnUnit0(latest_imageTexHandle, GL_MODULATE);
  // Stretches the 200 x 120 image over the whole filter space; its linear filter smooths the
  // enlargement.
  DrawQuad(vtx_glow2front, 4);
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
}
