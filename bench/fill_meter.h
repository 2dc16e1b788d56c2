// What the rasteriser was asked to fill, and how fast it fills on this machine:
//   PipelineCount   primitives submitted and fragments shaded between Begin and End (the
//                   driver's pipeline statistics; one pair of queries over many frames, read once
//                   at the end, so the frames never wait on it)
//   MeasureFillRate fragments a second of a full-screen quad loop: textured, blended, no depth
//                   test, drawn into the window's back buffer at the build's screen size, with
//                   the same rasteriser threads as the run
// Needs a current OpenGL context.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <time.h>

#include <cstdint>
#include <cstring>

namespace fillmeter {

inline bool HasPipelineStatistics() {
  const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return ext && std::strstr(ext, "GL_ARB_pipeline_statistics_query") != nullptr;
}

class PipelineCount {
 public:
  // False when the driver has no pipeline statistics.
  bool Begin() {
    if (!HasPipelineStatistics()) return false;
    glGenQueries(2, q_);
    glBeginQuery(GL_PRIMITIVES_SUBMITTED_ARB, q_[0]);
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, q_[1]);
    running_ = true;
    return true;
  }
  // Waits for the results; -1 for both without pipeline statistics.
  void End(double* primitives, double* fragments) {
    *primitives = *fragments = -1;
    if (!running_) return;
    glEndQuery(GL_PRIMITIVES_SUBMITTED_ARB);
    glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    GLuint64 r[2] = {0, 0};
    glGetQueryObjectui64v(q_[0], GL_QUERY_RESULT, &r[0]);
    glGetQueryObjectui64v(q_[1], GL_QUERY_RESULT, &r[1]);
    glDeleteQueries(2, q_);
    running_ = false;
    *primitives = double(r[0]);
    *fragments = double(r[1]);
  }

 private:
  GLuint q_[2] = {0, 0};
  bool running_ = false;
};

inline double Seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// Fragments a second over `quads` full-screen quads of `width` x `height`; leaves the fixed
// pipeline, the window's frame buffer and a texture of its own bound (the caller draws nothing
// after it but its own). `shaded`, when given, receives the fragments the driver counted.
inline double MeasureFillRate(int width, int height, int quads, double* shaded = nullptr) {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glDisable(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  glUseProgram(0);
  for (GLenum cap : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST, GL_CULL_FACE, GL_FOG, GL_LIGHTING,
                     GL_SCISSOR_TEST})
    glDisable(cap);
  for (int unit = 3; unit >= 0; --unit) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  static uint32_t texels[64 * 64];
  for (int i = 0; i < 64 * 64; ++i) texels[i] = 0x80FFFFFFu ^ uint32_t(i * 2654435761u & 0x00FFFFFFu);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  auto quad = [] {
    glBegin(GL_QUADS);
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    glTexCoord2f(0, 0); glVertex2f(-1, -1);
    glTexCoord2f(4, 0); glVertex2f(1, -1);
    glTexCoord2f(4, 4); glVertex2f(1, 1);
    glTexCoord2f(0, 4); glVertex2f(-1, 1);
    glEnd();
  };
  quad();  // the driver's first use of this state is not timed
  glFinish();
  PipelineCount count;
  const bool counting = shaded && count.Begin();
  const double t0 = Seconds();
  for (int i = 0; i < quads; ++i) quad();
  glFinish();
  const double t1 = Seconds();
  if (counting) {
    double primitives = 0;
    count.End(&primitives, shaded);
  }
  glDeleteTextures(1, &tex);
  return t1 > t0 ? double(quads) * width * height / (t1 - t0) : 0.0;
}

}  // namespace fillmeter
