// The Cg runtime calls the viewer and the board demonstration make, as a stand-in.
//
// The Cg toolkit (its compiler and its GL runtime) does not exist on this system, so this
// stand-in does what can be done without it and says plainly what cannot:
//   - contexts are real records that can be created and destroyed;
//   - CG_PROFILE_ARBVP1 and CG_PROFILE_ARBFP1 are reported supported when the current OpenGL
//     context has the ARB vertex and fragment program extensions; VP20, VP40 and FP40 never;
//   - creating a program from a file always fails with CG_COMPILER_ERROR, whose text says that
//     Cg source cannot be compiled in this build; nothing pretends to compile;
//   - so there is never a program or a parameter: every call on one sets an error and does
//     nothing, and enabling a profile switches no OpenGL program mode on, which leaves
//     fixed-function drawing as it was.
// Errors are kept as the runtime keeps them: the last error since cgGetError was called.
#pragma once

#include <GL/gl.h>

struct CgStandInContext;
struct CgStandInProgram;
struct CgStandInParameter;
typedef CgStandInContext* CGcontext;
typedef CgStandInProgram* CGprogram;
typedef CgStandInParameter* CGparameter;

enum CGprofile {
  CG_PROFILE_UNKNOWN = 0,
  CG_PROFILE_VP20,
  CG_PROFILE_ARBVP1,
  CG_PROFILE_ARBFP1,
  CG_PROFILE_VP40,
  CG_PROFILE_FP40,
};

enum CGerror {
  CG_NO_ERROR = 0,
  CG_COMPILER_ERROR,
  CG_INVALID_CONTEXT_HANDLE_ERROR,
  CG_INVALID_PROGRAM_HANDLE_ERROR,
  CG_INVALID_PARAM_HANDLE_ERROR,
  CG_INVALID_PROFILE_ERROR,
  CG_INVALID_ENUMERANT_ERROR,
};

// Program source kinds.
enum CGenum { CG_SOURCE = 1, CG_OBJECT = 2 };

// State matrices and their transforms for cgGLSetStateMatrixParameter.
enum CGGLenum {
  CG_GL_MATRIX_IDENTITY = 1,
  CG_GL_MATRIX_TRANSPOSE,
  CG_GL_MATRIX_INVERSE,
  CG_GL_MATRIX_INVERSE_TRANSPOSE,
  CG_GL_MODELVIEW_MATRIX,
  CG_GL_PROJECTION_MATRIX,
  CG_GL_TEXTURE_MATRIX,
  CG_GL_MODELVIEW_PROJECTION_MATRIX,
};

CGcontext cgCreateContext();
void cgDestroyContext(CGcontext context);
// The last error since the previous call, which clears it.
CGerror cgGetError();
const char* cgGetErrorString(CGerror error);

CGprogram cgCreateProgramFromFile(CGcontext context, CGenum program_type, const char* program_file,
                                  CGprofile profile, const char* entry, const char** args);
void cgDestroyProgram(CGprogram program);
void cgCompileProgram(CGprogram program);
CGparameter cgGetNamedParameter(CGprogram program, const char* name);

GLboolean cgGLIsProfileSupported(CGprofile profile);
void cgGLEnableProfile(CGprofile profile);
void cgGLDisableProfile(CGprofile profile);
void cgGLLoadProgram(CGprogram program);
void cgGLBindProgram(CGprogram program);
void cgGLSetParameter1f(CGparameter param, float x);
void cgGLSetParameter4f(CGparameter param, float x, float y, float z, float w);
void cgGLSetParameter4fv(CGparameter param, const float* v);
void cgGLSetStateMatrixParameter(CGparameter param, CGGLenum matrix, CGGLenum transform);
void cgGLSetTextureParameter(CGparameter param, GLuint texobj);
void cgGLEnableTextureParameter(CGparameter param);
void cgGLDisableTextureParameter(CGparameter param);

// For tests: whether the stand-in counts `profile` as enabled (cgGLEnableProfile accepted it),
// and how many contexts are alive.
bool cgStandInProfileEnabled(CGprofile profile);
int cgStandInContextCount();
