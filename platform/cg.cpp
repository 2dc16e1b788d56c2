// The Cg runtime stand-in (see cg.h for what it can and cannot do).
#include "platform/cg.h"

#include <GL/glext.h>

#include <cstring>
#include <set>

// Keeps just enough state to answer the Cg calls: one pending error, the set of live contexts and
// one enabled flag per profile, shared by the whole process. A call that fails stores its code
// through Raise and returns null or nothing, so a caller learns of it by asking cgGetError
// afterwards. Context handles are checked against the set, while program and parameter calls
// ignore their arguments and raise the matching handle error. Whether a profile can be enabled
// depends on the extension string of the current OpenGL context.
struct CgStandInContext {
  int unused = 0;
};

namespace {

CGerror g_error = CG_NO_ERROR;
std::set<CGcontext> g_contexts;
// Indexed directly by the CGprofile value, so KnownProfile must pass before an access; slot 0,
// CG_PROFILE_UNKNOWN, stays false.
bool g_enabled[CG_PROFILE_FP40 + 1] = {};

void Raise(CGerror e) { g_error = e; }

bool HasExtension(const char* name) {
  const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!all) return false;
  const size_t n = std::strlen(name);
  // A substring hit is not enough: the name must also end at a space or the terminator.
  // GL_ARB_vertex_program is found inside "GL_ARB_vertex_program2", but p[n] is '2', so the search
  // resumes one character on.
  for (const char* p = std::strstr(all, name); p; p = std::strstr(p + 1, name))
    if ((p == all || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

bool KnownProfile(CGprofile profile) { return profile > CG_PROFILE_UNKNOWN && profile <= CG_PROFILE_FP40; }

// Every program and parameter handle is invalid: none can ever be made.
void NoProgram() { Raise(CG_INVALID_PROGRAM_HANDLE_ERROR); }
void NoParameter() { Raise(CG_INVALID_PARAM_HANDLE_ERROR); }

}  // namespace

CGcontext cgCreateContext() {
  CGcontext c = new CgStandInContext;
  g_contexts.insert(c);
  return c;
}

void cgDestroyContext(CGcontext context) {
  // erase returns 0 for a handle that is not in the set, null included, so delete only gets a
  // pointer that was still registered.
  if (!g_contexts.erase(context)) {
    Raise(CG_INVALID_CONTEXT_HANDLE_ERROR);
    return;
  }
  delete context;
}

CGerror cgGetError() {
  CGerror e = g_error;
  g_error = CG_NO_ERROR;
  return e;
}

const char* cgGetErrorString(CGerror error) {
  switch (error) {
    case CG_NO_ERROR: return "no error";
    case CG_COMPILER_ERROR:
      return "Cg source cannot be compiled in this build: the Cg toolkit's compiler is not available on this system";
    case CG_INVALID_CONTEXT_HANDLE_ERROR: return "invalid context handle";
    case CG_INVALID_PROGRAM_HANDLE_ERROR: return "invalid program handle";
    case CG_INVALID_PARAM_HANDLE_ERROR: return "invalid parameter handle";
    case CG_INVALID_PROFILE_ERROR: return "the profile is not supported";
    case CG_INVALID_ENUMERANT_ERROR: return "invalid enumerant";
  }
  return "unknown error";
}

CGprogram cgCreateProgramFromFile(CGcontext context, CGenum program_type, const char* program_file,
                                  CGprofile profile, const char* entry, const char** args) {
  // The first failed check decides the error. The file is not opened, so a missing one also ends
  // in CG_COMPILER_ERROR.
  if (!g_contexts.count(context)) Raise(CG_INVALID_CONTEXT_HANDLE_ERROR);
  else if (program_type != CG_SOURCE && program_type != CG_OBJECT) Raise(CG_INVALID_ENUMERANT_ERROR);
  else Raise(CG_COMPILER_ERROR);
  return nullptr;
}

void cgDestroyProgram(CGprogram) { NoProgram(); }
void cgCompileProgram(CGprogram) { NoProgram(); }

CGparameter cgGetNamedParameter(CGprogram, const char*) {
  NoProgram();
  return nullptr;
}

GLboolean cgGLIsProfileSupported(CGprofile profile) {
  if (profile == CG_PROFILE_ARBVP1) return HasExtension("GL_ARB_vertex_program") ? GL_TRUE : GL_FALSE;
  if (profile == CG_PROFILE_ARBFP1) return HasExtension("GL_ARB_fragment_program") ? GL_TRUE : GL_FALSE;
  return GL_FALSE;
}

// The profile's OpenGL program mode would be switched on here, but only with one of the
// stand-in's programs bound, and there never is one.
void cgGLEnableProfile(CGprofile profile) {
  if (!KnownProfile(profile) || !cgGLIsProfileSupported(profile)) {
    Raise(CG_INVALID_PROFILE_ERROR);
    return;
  }
  g_enabled[profile] = true;
}

void cgGLDisableProfile(CGprofile profile) {
  // Only the range is tested here: disabling CG_PROFILE_VP40 raises no error although enabling it
  // does.
  if (!KnownProfile(profile)) {
    Raise(CG_INVALID_PROFILE_ERROR);
    return;
  }
  g_enabled[profile] = false;
}

void cgGLLoadProgram(CGprogram) { NoProgram(); }
void cgGLBindProgram(CGprogram) { NoProgram(); }
void cgGLSetParameter1f(CGparameter, float) { NoParameter(); }
void cgGLSetParameter4f(CGparameter, float, float, float, float) { NoParameter(); }
void cgGLSetParameter4fv(CGparameter, const float*) { NoParameter(); }
void cgGLSetStateMatrixParameter(CGparameter, CGGLenum, CGGLenum) { NoParameter(); }
void cgGLSetTextureParameter(CGparameter, GLuint) { NoParameter(); }
void cgGLEnableTextureParameter(CGparameter) { NoParameter(); }
void cgGLDisableTextureParameter(CGparameter) { NoParameter(); }

// The range check comes first and guards the array read; an unknown profile gives false without
// raising an error.
bool cgStandInProfileEnabled(CGprofile profile) { return KnownProfile(profile) && g_enabled[profile]; }
int cgStandInContextCount() { return static_cast<int>(g_contexts.size()); }
