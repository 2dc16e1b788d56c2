// The viewer's shader pairs.
//
// Sections:
//   1. the base: texture loading and the module's error functions
//   2. the Cg pair
//   3. one NV assembly program
//   4. the NV assembly pair
#include "tools/plinth/shader.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "platform/gl/nvgl.h"

// ---------------------------------------------------------------------------------------------
// 1. The base
// ---------------------------------------------------------------------------------------------

bool ShaderBase::loadTexture(const char* filename, int align) {
  constexpr int kSide = 256;
  // Zeros stand for whatever the file cannot give, so nothing uninitialised reaches the texture.
  std::vector<unsigned char> pixels(kSide * kSide * 4, 0);
  // True means failure here, the reverse of the program loaders below. The texture is created
  // either way, so m_texid is set even when the file is absent.
  bool failed = false;
  FILE* f = std::fopen(filename, "rb");
  if (!f) {
    std::perror(filename);
    std::puts("load error.");
    failed = true;
  } else {
    size_t got = std::fread(pixels.data(), 1, pixels.size(), f);
    (void)got;
    std::fclose(f);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, align);
  glGenTextures(1, &m_texid);
  glBindTexture(GL_TEXTURE_2D, m_texid);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Must be set before glTexImage2D, because the smaller levels are generated when level 0 is
  // uploaded. The mipmapped minifying filter needs those levels for the texture to be complete.
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return failed;
}

// These free functions report nothing. The context classes have members of the same names that do
// ask their runtime or GL.
int getErrorCode() { return 0; }
const char* getErrorCodeString(int) { return ""; }

// ---------------------------------------------------------------------------------------------
// 2. The Cg pair
// ---------------------------------------------------------------------------------------------

CCgContext::CCgContext() {
  m_context = cgCreateContext();
  CGerror err = cgGetError();
  if (err != CG_NO_ERROR) std::printf("Context creation error.[%s]\n", cgGetErrorString(err));
  // Without the fourth-generation profiles the pair takes the ARB ones.
  if (cgGLIsProfileSupported(CG_PROFILE_VP40)) {
    m_vp_profile = CG_PROFILE_VP40;
    std::puts("VP40 is supported!!");
  } else {
    m_vp_profile = CG_PROFILE_ARBVP1;
    std::puts("VP40 not supported.");
  }
  if (cgGLIsProfileSupported(CG_PROFILE_FP40)) {
    m_fp_profile = CG_PROFILE_FP40;
    std::puts("FP40 is supported!!");
  } else {
    m_fp_profile = CG_PROFILE_ARBFP1;
    std::puts("FP40 not supported.");
  }
}

CCgContext::~CCgContext() {
  // Programs belong to the context, so they go first; their handles would be invalid once it is
  // destroyed.
  if (m_fshader) cgDestroyProgram(m_fshader);
  if (m_vshader) cgDestroyProgram(m_vshader);
  cgDestroyContext(m_context);
}

bool CCgContext::create(const char* path, CGprofile profile, CGprogram* out) {
  *out = cgCreateProgramFromFile(m_context, CG_SOURCE, path, profile, nullptr, nullptr);
  // Loading into GL is tried only after the compile succeeded, and an error from either step ends
  // in the same message. The handle in *out is assigned before the check, so only the return value
  // tells success.
  CGerror err = cgGetError();
  if (err == CG_NO_ERROR) {
    cgGLLoadProgram(*out);
    err = cgGetError();
  }
  if (err == CG_NO_ERROR) return true;
  std::printf("%s: %s\n", path, cgGetErrorString(err));
  return false;
}

// Parameter handles belong to one program, so they are looked up again after each load. The
// matrices live in the vertex program; lighting and the decal texture live in the fragment
// program.
void CCgContext::lookUpVertexParameters() {
  m_mvp_matrix = cgGetNamedParameter(m_vshader, "model_view_proj_matrix");
  m_mv_matrix = cgGetNamedParameter(m_vshader, "model_view_matrix");
}

void CCgContext::lookUpFragmentParameters() {
  m_light_position = cgGetNamedParameter(m_fshader, "light_position");
  m_eye_position = cgGetNamedParameter(m_fshader, "eye_position");
  m_k_specular = cgGetNamedParameter(m_fshader, "k_specular");
  m_k_diffuse = cgGetNamedParameter(m_fshader, "k_diffuse");
  m_k_ambient = cgGetNamedParameter(m_fshader, "k_ambient");
  m_shininess = cgGetNamedParameter(m_fshader, "shininess");
  m_decal = cgGetNamedParameter(m_fshader, "decal");
}

bool CCgContext::loadVertexProgram(const char* path) {
  if (!create(path, m_vp_profile, &m_vshader)) return false;
  lookUpVertexParameters();
  std::printf("%s OK\n", "virtual bool CCgContext::loadVertexProgram(const char*)");
  return true;
}

bool CCgContext::loadFragmentProgram(const char* path) {
  if (!create(path, m_fp_profile, &m_fshader)) return false;
  lookUpFragmentParameters();
  std::printf("%s OK\n", "virtual bool CCgContext::loadFragmentProgram(const char*)");
  return true;
}

// The parameters of both programs are looked up only once both have loaded.
bool CCgContext::loadProgram(const char* vsname, const char* fsname) {
  if (!create(vsname, m_vp_profile, &m_vshader)) return false;
  if (!create(fsname, m_fp_profile, &m_fshader)) return false;
  lookUpVertexParameters();
  lookUpFragmentParameters();
  std::printf("%s OK\n", "virtual bool CCgContext::loadProgram(const char*, const char*)");
  return true;
}

// Call this with the matrices already in place and a texture loaded. The setters below only change
// uniforms and don't enable anything.
void CCgContext::start() {
  cgGLEnableProfile(m_vp_profile);
  cgGLBindProgram(m_vshader);
  cgGLEnableProfile(m_fp_profile);
  cgGLBindProgram(m_fshader);
  cgGLSetTextureParameter(m_decal, m_texid);
  cgGLEnableTextureParameter(m_decal);
  // The matrices are copied from GL at this moment. A later glTranslatef or glRotatef doesn't
  // reach the vertex program until start() runs again.
  cgGLSetStateMatrixParameter(m_mvp_matrix, CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY);
  cgGLSetStateMatrixParameter(m_mv_matrix, CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_IDENTITY);
}

// Only the profiles are switched off, which returns drawing to the fixed function; the programs
// stay bound.
void CCgContext::end() {
  cgGLDisableTextureParameter(m_decal);
  cgGLDisableProfile(m_vp_profile);
  cgGLDisableProfile(m_fp_profile);
}

// The setters write to handles found by lookUpFragmentParameters, so the fragment program must be
// loaded first.
void CCgContext::setDiffuse(float k) { cgGLSetParameter1f(m_k_diffuse, k); }
void CCgContext::setAmbient(float k) { cgGLSetParameter1f(m_k_ambient, k); }
void CCgContext::setSpecular(float k) { cgGLSetParameter1f(m_k_specular, k); }
void CCgContext::setShininess(float k) { cgGLSetParameter1f(m_shininess, k); }
// Reads four floats from v, w included. The overload with three coordinates supplies w = 1 itself.
void CCgContext::setEyePosition(const GLfloat* v) { cgGLSetParameter4fv(m_eye_position, v); }
void CCgContext::setLightPosition(const GLfloat* v) { cgGLSetParameter4fv(m_light_position, v); }
void CCgContext::setEyePosition(GLfloat x, GLfloat y, GLfloat z) { cgGLSetParameter4f(m_eye_position, x, y, z, 1); }
void CCgContext::setLightPosition(GLfloat x, GLfloat y, GLfloat z) {
  cgGLSetParameter4f(m_light_position, x, y, z, 1);
}

// ---------------------------------------------------------------------------------------------
// 3. One NV assembly program
// ---------------------------------------------------------------------------------------------

void AsmShaderCode::Delete() {
  // Brings the object back to its freshly constructed state, so it may be called repeatedly. When
  // code is not 0, the GL context that owns the program must still be current, which also holds
  // for the destructor.
  delete[] codeBlock;
  codeBlock = nullptr;
  codeLen = 0;
  if (code != 0) {
    glDeleteProgramsNV(1, &code);
    code = 0;
  }
  codeType = codeNone;
}

bool AsmShaderCode::Load(const char* path, CodeType t) {
  // The old program and text go before the file is opened, so a failed Load leaves the object
  // empty rather than holding the previous program.
  Delete();
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  // Only a regular file has a size to read whole (a folder opens, but reads nothing).
  struct stat st;
  // Stays -1 when the file is not regular or the seek fails, and ftell gives -1 too, so one test
  // below covers them all.
  long len = -1;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && std::fseek(f, 0, SEEK_END) == 0) len = std::ftell(f);
  std::rewind(f);
  if (len < 0) {
    std::fclose(f);
    return false;
  }
  // An empty file counts as a successful read, with codeLen 0 and a one-byte block.
  char* block = new char[len > 0 ? len : 1];
  const bool whole = std::fread(block, 1, static_cast<size_t>(len), f) == static_cast<size_t>(len);
  std::fclose(f);
  if (!whole) {
    delete[] block;
    return false;
  }
  // The members are set only after a full read, so codeBlock and codeLen always agree. Generate
  // depends on this, as the text has no terminator.
  codeBlock = block;
  codeLen = len;
  codeType = t;
  return true;
}

// Builds the GL program from the text that Load left behind, so Load must have succeeded first.
// The text is kept, and Generate can be called again.
bool AsmShaderCode::Generate() {
  static const char kWhere[] = "bool AsmShaderCode::Generate()";
  if (codeType < codeNone || codeType >= codeTypeMax) {
    std::printf("%s type ERROR\n", kWhere);
    return false;
  }
  const GLenum target = codeType == codeVertex ? GL_VERTEX_PROGRAM_NV : codeType == codeFragment ? GL_FRAGMENT_PROGRAM_NV : 0;
  // A second generation replaces the first program instead of losing its name.
  if (code != 0) glDeleteProgramsNV(1, &code);
  code = 0;
  glGenProgramsNV(1, &code);
  glLoadProgramNV(target, code, static_cast<GLsizei>(codeLen), reinterpret_cast<const GLubyte*>(codeBlock));
  // A generated name counts as a program only once a load into it has succeeded, so this tests the
  // load. After a failure the name stays in code until Delete or the next Generate releases it.
  if (!glIsProgramNV(code)) {
    std::printf("%s not shader Program ERROR\n", kWhere);
    return false;
  }
  // This is where the program gets bound: ShaderAsmContext::start() only enables the targets, so
  // drawing uses whichever program was bound last to each. The GL error printed next is for the
  // log and doesn't change the result.
  glBindProgramNV(target, code);
  std::printf("%s %d\n", kWhere, static_cast<int>(glGetError()));
  return true;
}

// ---------------------------------------------------------------------------------------------
// 4. The NV assembly pair
// ---------------------------------------------------------------------------------------------

bool ShaderAsmContext::loadVertexProgram(const char* path) {
  // Generate runs only if Load succeeded. This class doesn't override loadProgram, whose base form
  // returns false, so the two halves must be loaded by separate calls.
  if (!m_vp.Load(path, AsmShaderCode::codeVertex) || !m_vp.Generate()) return false;
  std::printf("%s OK\n", "virtual bool ShaderAsmContext::loadVertexProgram(const char*)");
  return true;
}

bool ShaderAsmContext::loadFragmentProgram(const char* path) {
  if (!m_fp.Load(path, AsmShaderCode::codeFragment) || !m_fp.Generate()) return false;
  std::printf("%s OK\n", "virtual bool ShaderAsmContext::loadFragmentProgram(const char*)");
  return true;
}

// The NV fragment target is no valid enum on this platform: the layer's enable maps it.
void ShaderAsmContext::start() {
  nvglEnable(GL_FRAGMENT_PROGRAM_NV);
  nvglEnable(GL_VERTEX_PROGRAM_NV);
}

void ShaderAsmContext::end() {
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  nvglDisable(GL_VERTEX_PROGRAM_NV);
}

// The parameter is set on the program object itself, found by name, so the program must have been
// generated. The length is passed along, so name needs no terminator here.
void ShaderAsmContext::vpSetNamedParameter4fv(const char* name, int len, const GLfloat* v) {
  glProgramNamedParameter4fvNV(m_vp.code, len, reinterpret_cast<const GLubyte*>(name), v);
}

void ShaderAsmContext::fpSetNamedParameter4fv(const char* name, int len, const GLfloat* v) {
  glProgramNamedParameter4fvNV(m_fp.code, len, reinterpret_cast<const GLubyte*>(name), v);
}

// For terminated names: the length is counted without the terminator.
void ShaderAsmContext::fpSetNamedParameter4fv(const char* name, const GLfloat* v) {
  fpSetNamedParameter4fv(name, static_cast<int>(std::strlen(name)), v);
}

// Only the first component carries the value; the other three stay 0. setDiffuse(0.8f) sends {0.8,
// 0, 0, 0}, and setAmbient, setSpecular and setShininess work the same way.
void ShaderAsmContext::setDiffuse(float k) {
  m_diffuse[0] = k;
  fpSetNamedParameter4fv("k_diffuse", m_diffuse);
}

void ShaderAsmContext::setAmbient(float k) {
  m_ambient[0] = k;
  fpSetNamedParameter4fv("k_ambient", m_ambient);
}

void ShaderAsmContext::setSpecular(float k) {
  m_specular[0] = k;
  fpSetNamedParameter4fv("k_specular", m_specular);
}

void ShaderAsmContext::setShininess(float k) {
  m_shininess[0] = k;
  fpSetNamedParameter4fv("shininess", m_shininess);
}

// v must point to four floats, as the whole array is copied before it is sent.
void ShaderAsmContext::setEyePosition(const GLfloat* v) {
  std::memcpy(m_eyePos, v, sizeof m_eyePos);
  fpSetNamedParameter4fv("eye_position", m_eyePos);
}

void ShaderAsmContext::setLightPosition(const GLfloat* v) {
  std::memcpy(m_lightPos, v, sizeof m_lightPos);
  fpSetNamedParameter4fv("light_position", m_lightPos);
}

// Fills in w = 1, which marks a point rather than a direction, and goes through the pointer
// overload so that m_eyePos is kept up to date.
void ShaderAsmContext::setEyePosition(GLfloat x, GLfloat y, GLfloat z) {
  const GLfloat v[4] = {x, y, z, 1};
  setEyePosition(v);
}

void ShaderAsmContext::setLightPosition(GLfloat x, GLfloat y, GLfloat z) {
  const GLfloat v[4] = {x, y, z, 1};
  setLightPosition(v);
}
