// Vertex-program files and constants.
#include "render/glVertexShader.h"

#include <cstdio>

#include "platform/gl/nvgl.h"

namespace {
// The longest program text read from a file; a longer file is cut here.
constexpr size_t kMaxVertexText = 8191;
}  // namespace

// Reads the text into a local buffer, loads it under a new name and lets glIsProgramNV decide
// whether it was accepted.
unsigned int GlVertexShader_createFromAsmFile(const char* path) {
  static const char kFunc[] = "GlVertexShader_createFromAsmFile";
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::printf("%s [%s] open failed\n", kFunc, path);
    return 0;
  }
  char text[kMaxVertexText + 1];
  // A longer file is cut without a message: one of 9000 bytes loses its last 809. The buffer has
  // one byte more than the limit, so the terminator fits.
  size_t len = std::fread(text, 1, kMaxVertexText, f);
  text[len] = '\0';
  std::fclose(f);

  GLuint name = 0;
  glGenProgramsNV(1, &name);
  glLoadProgramNV(GL_VERTEX_PROGRAM_NV, name, static_cast<GLsizei>(len), reinterpret_cast<const GLubyte*>(text));
  if (glIsProgramNV(name)) return name;
  std::printf("### ERROR %s : [%s] is not VertexShader Program!!\n", kFunc, path);
  // A refused text still leaves a generated name behind, which is released here.
  glDeleteProgramsNV(1, &name);
  return 0;
}

void GlVertexShader_setMatrix() {
  // GL keeps these registers following the matrices, so 0 to 7 are not free for the constant
  // setters afterwards.
  glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 0, GL_MODELVIEW_PROJECTION_NV, GL_IDENTITY_NV);
  glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 4, GL_MODELVIEW, GL_IDENTITY_NV);
}

namespace {
// Every constant write comes here; a register that already holds the value is not written again.
void WriteConstant(int reg, float x, float y, float z, float w) {
  const GLfloat v[4] = {x, y, z, w};
  // A negative register would become a huge index in the cast, so it skips the comparison and goes
  // straight to GL.
  if (reg >= 0 && nvglProgramParameterHolds(static_cast<GLuint>(reg), v)) return;
  glProgramParameter4fNV(GL_VERTEX_PROGRAM_NV, reg, x, y, z, w);
}
}  // namespace

void GlVertexShader_setConstant1(int reg, const float& x) { WriteConstant(reg, x, 0.0f, 0.0f, 0.0f); }

void GlVertexShader_setConstant2(int reg, const float* v) { WriteConstant(reg, v[0], v[1], 0.0f, 0.0f); }

void GlVertexShader_setConstant2(int reg, float x, float y) { WriteConstant(reg, x, y, 0.0f, 0.0f); }

void GlVertexShader_setConstant3(int reg, const float* v) { WriteConstant(reg, v[0], v[1], v[2], 0.0f); }

void GlVertexShader_setConstant3(int reg, float x, float y, float z) { WriteConstant(reg, x, y, z, 0.0f); }

// Reads four floats from the pointer, so a shorter array must use one of the narrower setters.
void GlVertexShader_setConstant4(int reg, const float* v) { WriteConstant(reg, v[0], v[1], v[2], v[3]); }

void GlVertexShader_setConstant4(int reg, float x, float y, float z, float w) { WriteConstant(reg, x, y, z, w); }
