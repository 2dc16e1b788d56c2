// Fragment-program files and local parameters.
#include "render/glFragmentShader.h"

#include <cstdio>

#include "platform/gl/nvgl.h"

namespace {
// A program file must be shorter than this.
constexpr size_t kFragmentFileLimit = 10240;
}  // namespace

unsigned int GlFragmentShader_createShaderFromFile(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return 0;
  char text[kFragmentFileLimit + 1];
  size_t len = std::fread(text, 1, kFragmentFileLimit, f);
  std::fclose(f);
  if (len >= kFragmentFileLimit) return 0;
  text[len] = '\0';

  GLuint name = 0;
  glGenProgramsARB(1, &name);
  glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, name);
  glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(len), text);
  GlFragmentShader_isRunnable(name);
  if (!nvglProgramCompiled(name)) {
    // The driver keeps a name for a text it refused, and every draw with it bound would fail.
    std::printf("### ERROR GlFragmentShader_createShaderFromFile : [%s] does not compile (position %d: %s)\n", path,
                nvglProgramErrorPosition(), nvglProgramErrorString());
    glDeleteProgramsARB(1, &name);
    return 0;
  }
  return name;
}

int GlFragmentShader_isRunnable(unsigned int name) {
  if (!glIsProgramARB(name)) {
    GLint pos = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &pos);
    if (pos >= 0) return 0;
  }
  GLint under = 0;
  glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &under);
  return under == 1 ? 1 : 0;
}

namespace {
// Every local-parameter write comes here; a parameter of the bound program that already holds the
// value is not written again.
void WriteLocal(int index, float x, float y, float z, float w) {
  const GLfloat v[4] = {x, y, z, w};
  if (index >= 0 && nvglFragmentLocalHolds(static_cast<GLuint>(index), v)) return;
  glProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, index, x, y, z, w);
}
}  // namespace

void GlFragmentShader_setConstant1(int index, const float& x) { WriteLocal(index, x, 0.0f, 0.0f, 0.0f); }

void GlFragmentShader_setConstant2(int index, const float* v) { WriteLocal(index, v[0], v[1], 0.0f, 0.0f); }

void GlFragmentShader_setConstant2(int index, float x, float y) { WriteLocal(index, x, y, 0.0f, 0.0f); }

void GlFragmentShader_setConstant3(int index, const float* v) { WriteLocal(index, v[0], v[1], v[2], 0.0f); }

void GlFragmentShader_setConstant3(int index, float x, float y, float z) { WriteLocal(index, x, y, z, 0.0f); }

void GlFragmentShader_setConstant4(int index, const float* v) { WriteLocal(index, v[0], v[1], v[2], v[3]); }

void GlFragmentShader_setConstant4(int index, float x, float y, float z, float w) { WriteLocal(index, x, y, z, w); }
