/*
 * Draws programs once ahead of use into an off-screen target, and decides which of them and when.
 * A warm-up handed in while the hold flag is set waits in a first-in queue, which a later call
 * drains from the front within a budget counted in programs. For fragment programs, Begin builds
 * the target and stage textures, Bind and Draw then repeat per program, and End must follow to
 * give back the matrices, attributes and frame buffer. Share, flag and queue are unlocked globals
 * of the process, so one thread has to own them.
 */
#include "render/warmup_target.h"

#include <GL/glext.h>

#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/build_settings.h"
#include "platform/gl/nvgl.h"
#include "render/ps_select.h"

namespace {
// Part 0 of 1 takes every index until a share is set.
int s_share_part = 0, s_share_parts = 1;
bool s_held = false;
struct Later {
  void (*draw)();
  int programs;
};
std::vector<Later> s_later;
}  // namespace

void WarmUpSetShare(int part, int parts) {
  // A bad pair falls back to the whole list, which also keeps the modulus in WarmUpShareTakes
  // above zero.
  if (parts < 1 || part < 0 || part >= parts) part = 0, parts = 1;
  s_share_part = part;
  s_share_parts = parts;
}
// Part 1 of 3 takes indices 1, 4, 7 and so on, so the parts split a list without overlap.
bool WarmUpShareTakes(int index) { return index % s_share_parts == s_share_part; }
// Clearing the flag does not draw what is queued; that stays until WarmUpDrawLater.
void WarmUpHold(bool held) { s_held = held; }
bool WarmUpHeld() { return s_held; }

void WarmUpNowOrLater(void (*draw)(), int programs) {
  if (s_held) {
    s_later.push_back({draw, programs});
  } else {
    draw();
  }
}

int WarmUpLaterNext() { return s_later.empty() ? 0 : s_later.front().programs; }

int WarmUpLaterLeft() {
  int left = 0;
  for (const Later& l : s_later) left += l.programs;
  return left;
}

int WarmUpDrawLater(int most) {
  int drawn = 0;
  size_t next = 0;
  // Stops at the first entry over budget instead of skipping it, which keeps the order. With costs
  // 4, 3, 5 and a budget of 8 it draws two entries and returns 7. A front entry dearer than the
  // budget gives 0 although the queue is not empty; WarmUpLaterNext tells that cost.
  for (; next < s_later.size() && drawn + s_later[next].programs <= most; ++next) {
    s_later[next].draw();
    drawn += s_later[next].programs;
  }
  s_later.erase(s_later.begin(), s_later.begin() + static_cast<long>(next));
  return drawn;
}

void WarmUpTargetBegin(WarmUpTarget* t, int w, int h) {
  // The attribute stack does not cover the frame-buffer binding, so it is saved by hand.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &t->caller_fbo);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glGenTextures(1, &t->colour);
  glBindTexture(GL_TEXTURE_2D, t->colour);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenTextures(1, &t->depth_stencil);
  glBindTexture(GL_TEXTURE_2D, t->depth_stencil);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, w, h, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &t->fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->colour, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, t->depth_stencil, 0);
  t->status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  static bool told = false;
  if (t->status != GL_FRAMEBUFFER_COMPLETE && !told) {
    std::printf("warm-up target %dx%d incomplete (status %04x)\n", w, h, unsigned(t->status));
    told = true;
  }
  glViewport(0, 0, w, h);

  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  glStencilMask(0xFF);
  // The test passes everywhere and all three outcomes write zero, so each covered pixel gets
  // stencil 0.
  glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void WarmUpTargetEnd(WarmUpTarget* t) {
  // The matrix mode changed here is restored by the attribute pop below.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(t->caller_fbo));
  glDeleteFramebuffers(1, &t->fbo);
  GLuint tex[2] = {t->colour, t->depth_stencil};
  glDeleteTextures(2, tex);
  glPopAttrib();
  *t = WarmUpTarget{};
}

void PrintGlError(const char* fn, int place) {
  // Reads and clears one pending error, which may stem from code before fn.
  GLenum e = glGetError();
  if (e != GL_NO_ERROR)
    std::printf("## OpenGL Error %s(%04x)(%s:%d)\n", reinterpret_cast<const char*>(gluErrorString(e)), e, fn, place);
}

namespace {

void CheckAt(const char* fn, int place) {
  if (place) PrintGlError(fn, place);
}

}  // namespace

void ProgramWarmUp::Begin(const char* fn, int textures_place, int cube_place, int state_place) {
  WarmUpTargetBegin(&target, kScreenWidth, kScreenHeight);
  // 32 x 32 texels of 4 bytes; both textures below are filled from it.
  std::vector<uint8_t> bytes(4096);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(std::rand() & 0xFF);
  glGenTextures(1, &rgba);
  glBindTexture(GL_TEXTURE_2D, rgba);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  // The default minifying filter wants mipmaps; with level 0 alone the texture would be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glGenTextures(1, &depth_tex);
  glBindTexture(GL_TEXTURE_2D, depth_tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, 32, 32, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, bytes.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
  glBindTexture(GL_TEXTURE_2D, 0);
  CheckAt(fn, textures_place);
  psCreateNormalCubeMap(32, &cube);
  CheckAt(fn, cube_place);

  glDisable(GL_VERTEX_PROGRAM_ARB);
  nvglEnable(GL_FRAGMENT_PROGRAM_NV);
  glEnable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  CheckAt(fn, state_place);
}

void ProgramWarmUp::Bind(uint32_t codes, bool depth_on_3) {
  for (int s = 0; s < 4; ++s) {
    // Stage s owns bits 5s to 5s+4: 0x0C41 gives codes 1, 2, 3 and 0 for stages 0 to 3.
    const uint32_t c = (codes >> (5 * s)) & 31;
    glActiveTexture(GL_TEXTURE0 + s);
    switch (c) {
      case 0:
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        break;
      case 1:
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        glBindTexture(GL_TEXTURE_2D, s == 3 && depth_on_3 ? depth_tex : rgba);
        break;
      case 2:
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube.Lock);
        break;
      case 3:
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        glBindTexture(GL_TEXTURE_2D, depth_tex);
        break;
      // Codes from 4 up keep whatever the stage had bound.
      default:
        break;
    }
  }
  glActiveTexture(GL_TEXTURE0);
}

void ProgramWarmUp::Draw(const char* fn, int place) {
  static const float corner[4][2] = {{-0.9f, -0.9f}, {0.9f, -0.9f}, {0.9f, 0.9f}, {-0.9f, 0.9f}};
  static const float tc[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int pass = 0; pass < 2; ++pass) {
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
      glColor4f(1, 1, 1, 1);
      glSecondaryColor3f(1, 1, 1);
      // The second quad sends no coordinates, so its vertices all use the last ones set, (0, 1, 1,
      // 1).
      if (pass == 0)
        for (int s = 0; s < 4; ++s) glMultiTexCoord4f(GL_TEXTURE0 + s, tc[k][0], tc[k][1], 1, 1);
      glVertex3f(corner[k][0], corner[k][1], 0);
    }
    glEnd();
  }
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glFlush();
  nvglEnable(GL_FRAGMENT_PROGRAM_NV);
  CheckAt(fn, place);
}

void ProgramWarmUp::End(const char* fn, int place) {
  glFinish();
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  // Code 0 on every stage unbinds the textures before they are deleted.
  Bind(0, false);
  GLuint tex[3] = {rgba, depth_tex, cube.Lock};
  glDeleteTextures(3, tex);
  WarmUpTargetEnd(&target);
  CheckAt(fn, place);
}
