// Scene passes and the off-screen target.
//
// Sections:
//   1. state
//   2. start-up and settings
//   3. the frame
//   4. targets
//   5. the copy to the window
#include "render/scene.h"

#include <cstdio>
#include <cstring>

#include "core/build_settings.h"
#include "platform/gl/nvgl.h"
#include "render/dx_blend.h"
#include "render/dx_material.h"
#include "render/dx_matrix.h"
#include "render/morph.h"
#include "render/scene_effect.h"
#include "render/sysD3DDevice8.h"
#include "render/vs_const.h"
#include "sprite/sprite.h"

// ---------------------------------------------------------------------------------------------
// 1. State
// ---------------------------------------------------------------------------------------------

const ScnenvID scnenv_list[7] = {1, -1, 0, 1, 2, 2, 2};

namespace {

// One entry per pass. A zero colour or depth stands for the default texture and a null filter for
// no call, so the memset in InitSceneControl puts every pass back on the defaults.
SceneManage scene_manage[7];
GLuint framebuffer = 0;
GLuint default_render = 0;
GLuint default_zbuff = 0;
// These two hold the override names of the pass last switched to, not the textures really
// attached: 0 means the default one is in place.
GLuint current_render = 0;
GLuint current_zbuff = 0;
// Drawing before the first frame (start-up warm-ups) counts as a main pass.
SceneID now_scene_id = 2;
int32_t scene_tweening_pause = 0;
// Written only by InitSceneControl. Until then it is 0, which is not the complete status, so
// Usable() is false and drawing goes to the window.
GLenum s_fb_status = 0;

const float kW = float(kScreenWidth), kH = float(kScreenHeight);
const float pos[8] = {0, 0, kW, 0, kW, kH, 0, kH};
// Paired with pos by index. v runs against y: the corners at y = 0 take v = 1 and those at y = kH
// take v = 0.
const float uv[8] = {0, 1, 1, 1, 1, 0, 0, 0};

bool Usable() { return s_fb_status == GL_FRAMEBUFFER_COMPLETE_EXT; }

// Works on whichever frame buffer is bound, so bind it first. The filters are set because OpenGL's
// default minifying filter needs mipmaps, and the default textures have level 0 only. Texture 0 is
// left bound on the active unit.
void Attach(GLuint colour, GLuint depth) {
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, colour, 0);
  glBindTexture(GL_TEXTURE_2D, depth);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depth, 0);
  // The depth texture is packed, so the same name serves both the depth and the stencil
  // attachment.
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D, depth, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 2. Start-up and settings
// ---------------------------------------------------------------------------------------------

void InitSceneControl() {
  std::memset(scene_manage, 0, sizeof(scene_manage));
  reset_sprite_buffer();
  scene_tweening_pause = 0;
  current_render = current_zbuff = 0;
  // The names are made once, while the storage below is specified again on every call, so a
  // repeated start-up reuses the same objects.
  if (!framebuffer) {
    glGenFramebuffersEXT(1, &framebuffer);
    glGenTextures(1, &default_render);
    glGenTextures(1, &default_zbuff);
  }
  glBindTexture(GL_TEXTURE_2D, default_render);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kScreenWidth, kScreenHeight, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
               nullptr);
  glBindTexture(GL_TEXTURE_2D, default_zbuff);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8_EXT, kScreenWidth, kScreenHeight, 0, GL_DEPTH_STENCIL_EXT,
               GL_UNSIGNED_INT_24_8_EXT, nullptr);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
  Attach(default_render, default_zbuff);
  // The check applies to the bound frame buffer, so it has to come after Attach and before the
  // unbinding.
  s_fb_status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  if (!Usable())
    std::printf("InitSceneControl: off-screen frame buffer incomplete (status %04x); drawing to the window\n",
                unsigned(s_fb_status));
}

int GetNowSceneId() { return now_scene_id; }

void SetSceneRenderTarget(uint32_t mask, uint32_t colour, uint32_t depth) {
  // Bits 0 and 1 are ignored. A mask of 0x0C, for example, redirects passes 2 and 3 and leaves the
  // others as they were.
  for (int p = 2; p < 7; ++p) {
    if (!(mask & (1u << p))) continue;
    scene_manage[p].colour = colour;
    scene_manage[p].depth = depth;
  }
}

void SetSceneFilterFunc(uint32_t mask, SceneFilterFunc function) {
  for (int p = 0; p < 7; ++p)
    if (mask & (1u << p)) scene_manage[p].filter = function;
}

void PauseTweening(int32_t flag) { scene_tweening_pause = flag; }
uint32_t GetDefaultColorBuffer() { return default_render; }
uint32_t GetDefaultDepthBuffer() { return default_zbuff; }
// Gives null for a pass outside 0 to 6, otherwise a pointer into the live table, which later
// setter calls change.
const SceneManage* GetSceneManage(SceneID pass) { return pass >= 0 && pass < 7 ? &scene_manage[pass] : nullptr; }
uint32_t GetSceneFramebufferStatus() { return s_fb_status; }

// ---------------------------------------------------------------------------------------------
// 3. The frame
// ---------------------------------------------------------------------------------------------

void SceneControl() {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, Usable() ? framebuffer : 0);
  if (!scene_tweening_pause) SetTweeningTable();
  GetDefaultRenderTarget();
  // Starting from -1 makes each frame apply its environments afresh, whatever the last frame ended
  // with.
  ScnenvID applied = -1;
  for (SceneID pass = 0; pass < 7; ++pass) {
    now_scene_id = pass;
    ChangeSceneRenderTarget(pass);
    vsResetLoadManagement();
    SetDefaultAlphaState();
    const ScnenvID env = scnenv_list[pass];
    // With scnenv_list as it stands, passes 0, 2, 3 and 4 apply environments 1, 0, 1 and 2. Pass 1
    // keeps 1, and passes 5 and 6 skip the work because 2 is already applied.
    if (env != -1 && env != applied) {
      applied = env;
      SceneEnvironment(env);
      SetStageMatrixEnvCube(env);
    }
    Set_SceneEffect(pass);
    if (pass == 0)
      Envmap_RenderToCubeMap();
    else if (pass == 1)
      EventDisplayShadow();
    else
      EventDisplay(pass, 0, 400);
    // Comes before the glow and the pass's filter, so that they do not draw with the effect's
    // texture stages still set. In pass 6 this call can also draw the lens flare.
    Clr_SceneEffect(pass);
    if (pass == 4) DispGlowFilter();
    if (scene_manage[pass].filter) scene_manage[pass].filter();
  }
  // The sprites and the copy both use the default target, and the next frame clears before its
  // first pass switch, so a pass's own textures must not stay attached.
  if (Usable() && (current_render || current_zbuff)) {
    Attach(default_render, default_zbuff);
    current_render = current_zbuff = 0;
  }
  draw_entried_sprites();
  reset_sprite_buffer();
  // The quad has to land in the window, and the colour texture must not be sampled while it is
  // still being rendered to.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  if (Usable()) DrawDefaultRenderTarget();
}

// ---------------------------------------------------------------------------------------------
// 4. Targets
// ---------------------------------------------------------------------------------------------

void GetDefaultRenderTarget() {
  current_render = current_zbuff = 0;
  // A pass 0 to 2 with its own colour texture forces the argument 1, even when the sky covers the
  // screen.
  const bool own = scene_manage[0].colour || scene_manage[1].colour || scene_manage[2].colour;
  ClearBuffer(SkyCoversScreen() && !own ? 0 : 1);
}

void ChangeSceneRenderTarget(SceneID pass) {
  if (pass < 0 || pass >= 7) return;
  const GLuint c = scene_manage[pass].colour, d = scene_manage[pass].depth;
  // An unchanged pair returns before the clear, so consecutive passes sharing a target add to the
  // same picture.
  if (c == current_render && d == current_zbuff) return;
  if (Usable()) Attach(c ? c : default_render, d ? d : default_zbuff);
  current_render = c;
  current_zbuff = d;
  GLbitfield mask = 0;
  if (c) mask |= GL_COLOR_BUFFER_BIT;
  if (d) mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  // Keeps what an earlier pass of the frame drew. If passes 3 and 5 use colour texture 7 and pass
  // 4 the default, pass 3 clears 7, pass 4 clears nothing, and pass 5 finds 7 in entry 3 and drops
  // the colour bit.
  for (int p = 0; p < pass; ++p) {
    if (scene_manage[p].colour == c) mask &= ~GLbitfield(GL_COLOR_BUFFER_BIT);
    if (scene_manage[p].depth == d) mask &= ~GLbitfield(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  if (pass == 2 && SkyCoversScreen()) mask &= ~GLbitfield(GL_COLOR_BUFFER_BIT);
  if (!mask) return;
  const bool stencil = mask & GL_STENCIL_BUFFER_BIT;
  if (stencil) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glStencilMask(0xFF);
    glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  }
  // glClear obeys the write masks, so a mask left closed by earlier drawing would keep old
  // contents in the buffer.
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_DITHER);
  glClear(mask);
  glEnable(GL_DITHER);
  if (stencil) glDisable(GL_STENCIL_TEST);
}

// ---------------------------------------------------------------------------------------------
// 5. The copy to the window
// ---------------------------------------------------------------------------------------------

void DrawDefaultRenderTarget() {
  // Saves the enables, bindings and array state changed below, but not the matrices, which are
  // therefore kept by hand.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  // The copy is fixed-function: no program of the scene may stay bound over it.
  glDisable(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_FALSE);
  // Counting down leaves unit 0 active for the texture set-up that follows. Cube maps go off too,
  // since an enabled one takes precedence over the 2D texture.
  for (int unit = 3; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, default_render);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

  mxPushUnitMatrix();
  _D3DMATRIX projection, view;
  mxGetD3DTransform(D3DTS_PROJECTION, &projection);
  mxGetD3DTransform(D3DTS_VIEW, &view);
  mxSetD3DTransform(D3DTS_WORLD);
  mxSetD3DTransform(D3DTS_VIEW);
  mxOrtho(0, kW, 0, kH, 0, -1);
  mxSetD3DTransform(D3DTS_PROJECTION);

  glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // With a buffer bound, pos and uv would be read as offsets into it instead of as memory
  // addresses.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glVertexPointer(2, GL_FLOAT, 0, pos);
  glTexCoordPointer(2, GL_FLOAT, 0, uv);
  glDrawArrays(GL_QUADS, 0, 4);

  // Puts back the view and projection read before the copy. Both are loaded over the matrix pushed
  // above, so this must precede the pop.
  mxLoadMatrix(&view);
  mxSetD3DTransform(D3DTS_VIEW);
  mxLoadMatrix(&projection);
  mxSetD3DTransform(D3DTS_PROJECTION);
  mxPopMatrix();
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glBindTexture(GL_TEXTURE_2D, 0);
  glPopClientAttrib();
  glPopAttrib();
}
