#include "render/warmup_target.h"

#include <GL/glext.h>

#include <cstdio>

void WarmUpTargetBegin(WarmUpTarget* t, int w, int h) {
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
