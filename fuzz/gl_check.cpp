// The OpenGL upload entry points, replaced for the fuzz targets: there is no display while fuzzing,
// and what a loader must get right is the bytes it hands over. Each upload reads every byte it is
// given, so a pointer or size that leaves the loaded block is reported by the address sanitizer.
// Names are handed out as a driver would; every other GL call goes to the library's no-context
// stubs, which do nothing.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"

namespace {

GLuint s_next_name = 1;

size_t PixelBytes(GLenum format, GLenum type) {
  size_t parts = format == GL_RGB || format == GL_BGR ? 3 : format == GL_LUMINANCE || format == GL_ALPHA ? 1 : 4;
  switch (type) {
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_4_4_4_4:
      return 2;
    case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_8_8_8_8:
      return 4;
    case GL_FLOAT:
      return 4 * parts;
    default:
      return parts;
  }
}

void Names(GLsizei n, GLuint* out) {
  for (GLsizei i = 0; out && i < n; ++i) out[i] = s_next_name++;
}

}  // namespace

extern "C" {

void APIENTRY glGenBuffers(GLsizei n, GLuint* buffers) { Names(n, buffers); }
void APIENTRY glGenTextures(GLsizei n, GLuint* textures) { Names(n, textures); }
void APIENTRY glDeleteBuffers(GLsizei, const GLuint*) {}
void APIENTRY glDeleteTextures(GLsizei, const GLuint*) {}
void APIENTRY glBindBuffer(GLenum, GLuint) {}
void APIENTRY glBindTexture(GLenum, GLuint) {}
GLenum APIENTRY glGetError() { return GL_NO_ERROR; }

void APIENTRY glBufferData(GLenum, GLsizeiptr size, const void* data, GLenum) {
  if (size > 0) fuzz::ReadAll(data, size_t(size));
}

// Uploads read packed rows: the loaders set an unpack alignment of 1 around them.
void APIENTRY glTexImage2D(GLenum, GLint, GLint, GLsizei width, GLsizei height, GLint, GLenum format,
                           GLenum type, const void* pixels) {
  if (width > 0 && height > 0) fuzz::ReadAll(pixels, size_t(width) * size_t(height) * PixelBytes(format, type));
}

void APIENTRY glCompressedTexImage2DARB(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei size,
                                        const void* data) {
  if (size > 0) fuzz::ReadAll(data, size_t(size));
}

void APIENTRY glCompressedTexImage2D(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei size,
                                     const void* data) {
  if (size > 0) fuzz::ReadAll(data, size_t(size));
}

}  // extern "C"
