// The viewer's shader pairs: one abstract interface and its two kinds, a Cg pair compiled by the
// Cg runtime (on this system its stand-in, platform/cg.h, which compiles nothing, so the pair
// stays without programs and drawing keeps the fixed function) and an NV assembly pair loaded
// through the NV program layer.
#pragma once

#include <GL/gl.h>

#include "platform/cg.h"

class ShaderBase {
 public:
  virtual ~ShaderBase() {}
  virtual bool loadProgram(const char* vsname, const char* fsname) { return false; }
  virtual bool loadVertexProgram(const char* path) { return false; }
  virtual bool loadFragmentProgram(const char* path) { return false; }
  virtual void start() {}
  virtual void end() {}
  virtual void setDiffuse(float k) {}
  virtual void setAmbient(float k) {}
  virtual void setSpecular(float k) {}
  virtual void setShininess(float k) {}
  virtual void setEyePosition(const GLfloat* v) {}
  virtual void setLightPosition(const GLfloat* v) {}
  virtual void setEyePosition(GLfloat x, GLfloat y, GLfloat z) {}
  virtual void setLightPosition(GLfloat x, GLfloat y, GLfloat z) {}

  // A 256 x 256 RGBA texture from the start of `filename` into m_texid; true when the file could
  // not be opened (the texture is then all zeros, as is whatever a short file leaves unread).
  bool loadTexture(const char* filename, int align);

  GLuint m_texid = 0;
};

int getErrorCode();
const char* getErrorCodeString(int err);

class CCgContext : public ShaderBase {
 public:
  CCgContext();
  ~CCgContext() override;
  // True on success; a failure prints the file and the runtime's error.
  bool loadProgram(const char* vsname, const char* fsname) override;
  bool loadVertexProgram(const char* path) override;
  bool loadFragmentProgram(const char* path) override;
  void start() override;
  void end() override;
  void setDiffuse(float k) override;
  void setAmbient(float k) override;
  void setSpecular(float k) override;
  void setShininess(float k) override;
  void setEyePosition(const GLfloat* v) override;
  void setLightPosition(const GLfloat* v) override;
  void setEyePosition(GLfloat x, GLfloat y, GLfloat z) override;
  void setLightPosition(GLfloat x, GLfloat y, GLfloat z) override;

  CGerror getErrorCode() { return cgGetError(); }
  const char* getErrorCodeString(CGerror err) { return cgGetErrorString(err); }

  CGcontext m_context = nullptr;
  CGprofile m_vp_profile = CG_PROFILE_UNKNOWN;
  CGprofile m_fp_profile = CG_PROFILE_UNKNOWN;
  CGprogram m_vshader = nullptr;
  CGprogram m_fshader = nullptr;
  CGparameter m_mvp_matrix = nullptr;
  CGparameter m_mv_matrix = nullptr;
  CGparameter m_eye_position = nullptr;
  CGparameter m_light_position = nullptr;
  CGparameter m_k_diffuse = nullptr;
  CGparameter m_k_specular = nullptr;
  CGparameter m_k_ambient = nullptr;
  CGparameter m_shininess = nullptr;
  CGparameter m_decal = nullptr;

 private:
  // Creates and loads one program; prints the file and the runtime's error when that fails.
  bool create(const char* path, CGprofile profile, CGprogram* out);
  void lookUpVertexParameters();
  void lookUpFragmentParameters();
};

class AsmShaderCode {
 public:
  enum CodeType { codeNone = 0, codeVertex = 1, codeFragment = 2, codePixel = 2, codeTypeMax = 3 };

  AsmShaderCode() {}
  ~AsmShaderCode() { Delete(); }
  AsmShaderCode(const AsmShaderCode&) = delete;
  AsmShaderCode& operator=(const AsmShaderCode&) = delete;

  // Reads the whole file (no terminator added); false when it cannot be opened or read whole.
  bool Load(const char* path, CodeType t);
  bool Generate();
  void Delete();
  GLuint getGenID() const { return code; }

  CodeType codeType = codeNone;
  GLuint code = 0;
  char* codeBlock = nullptr;
  long codeLen = 0;
};

class ShaderAsmContext : public ShaderBase {
 public:
  ShaderAsmContext() {}
  ~ShaderAsmContext() override {}
  bool loadVertexProgram(const char* path) override;
  bool loadFragmentProgram(const char* path) override;
  void start() override;
  void end() override;
  void setDiffuse(float k) override;
  void setAmbient(float k) override;
  void setSpecular(float k) override;
  void setShininess(float k) override;
  void setEyePosition(const GLfloat* v) override;
  void setLightPosition(const GLfloat* v) override;
  void setEyePosition(GLfloat x, GLfloat y, GLfloat z) override;
  void setLightPosition(GLfloat x, GLfloat y, GLfloat z) override;

  void vpSetNamedParameter4fv(const char* name, int len, const GLfloat* v);
  void fpSetNamedParameter4fv(const char* name, int len, const GLfloat* v);
  void fpSetNamedParameter4fv(const char* name, const GLfloat* v);

  GLenum getErrorCode() { return glGetError(); }
  const char* getErrorCodeString(GLenum) { return ""; }

  AsmShaderCode m_vp;
  AsmShaderCode m_fp;
  GLfloat m_diffuse[4] = {0, 0, 0, 0};
  GLfloat m_ambient[4] = {0, 0, 0, 0};
  GLfloat m_specular[4] = {0, 0, 0, 0};
  GLfloat m_shininess[4] = {0, 0, 0, 0};
  GLfloat m_eyePos[4] = {0, 0, 0, 0};
  GLfloat m_lightPos[4] = {0, 0, 0, 0};
};
