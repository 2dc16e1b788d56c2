// The NV OpenGL entry points the system calls, carried on the ARB extensions this platform has.
//
// Sections:
//   1. the layer's own services (targets, compile status, errors, call log)
//   2. NV and ARB program entry points
//   3. matrix tracking
//   4. occlusion queries
//   5. vertex attributes (NV aliasing onto the ordinary arrays)
//   6. name redirection
//
// Code that includes this header keeps calling the NV names (glLoadProgramNV, glBindProgramNV,
// glTrackMatrixNV, ...): section 6 sends them, and the ARB program calls that must agree with
// them, to the nvgl functions. The fragment-program target is mapped by one helper
// (nvglTarget); enable and disable it through nvglEnable/nvglDisable, never raw glEnable, since
// GL_FRAGMENT_PROGRAM_NV is an invalid enum here.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// 1. The layer's own services
// ---------------------------------------------------------------------------------------------

// GL_FRAGMENT_PROGRAM_NV -> GL_FRAGMENT_PROGRAM_ARB; every other enum unchanged.
GLenum nvglTarget(GLenum target);
void nvglEnable(GLenum cap);
void nvglDisable(GLenum cap);
GLboolean nvglIsEnabled(GLenum cap);

// The layer's own compile status of a program name (the driver reports a failed text as a
// program): true only when the last text loaded into it compiled.
bool nvglProgramCompiled(GLuint id);
// Position and text of the error of the last program text loaded through the layer (-1 and ""
// after a text that compiled).
int nvglProgramErrorPosition();
const char* nvglProgramErrorString();
// The ARB text the last NV vertex-program text was translated into ("" when it failed).
const std::string& nvglLastTranslation();

// Errors the NV calls raise that the driver cannot know about (GL_NO_ERROR when none since the
// last call); the error is also written to the call log.
GLenum nvglGetError();

// Call log: while recording, every call through the layer appends one line, e.g.
// "glBindProgramNV(0x8870, 3)". It holds at most kNvglLogCapacity lines; further lines set the
// overflow flag (reported once on stdout) and are dropped.
constexpr size_t kNvglLogCapacity = 65536;
void nvglRecord(bool on);
bool nvglRecording();
const std::vector<std::string>& nvglCallLog();
bool nvglCallLogOverflow();
void nvglClearCallLog();

// Forgets every program, query and tracking record (tests that tear down their context).
void nvglReset();

// What the layer knows a program register holds, so that callers can leave out writes of the
// value a register already holds. True only when the last write the layer saw to that register,
// in the current context, was exactly these four values (compared bit for bit) and nothing since
// can have changed it: loading, deleting or resetting programs, tracking a matrix into the
// register or a change of context forget what was known. Neither query is a call through the
// layer (not logged, not counted).
//   Vertex: program parameter `index` of the NV vertex programs (the ARB environment parameters).
bool nvglProgramParameterHolds(GLuint index, const GLfloat* v);
//   Fragment: local parameter `index` of the fragment program bound now.
bool nvglFragmentLocalHolds(GLuint index, const GLfloat* v);

// Calls through the layer since the program started: every call the call log records, counted
// whether or not it is recording (the benchmarks' calls a frame).
uint64_t nvglCallCount();

// ---------------------------------------------------------------------------------------------
// 2. Programs
// ---------------------------------------------------------------------------------------------

void nvglGenProgramsNV(GLsizei n, GLuint* ids);
void nvglDeleteProgramsNV(GLsizei n, const GLuint* ids);
GLboolean nvglIsProgramNV(GLuint id);
// Vertex texts: "!!VP1.0"/"!!VP1.1" are translated, "!!ARBvp1.0" passes. Fragment texts under
// GL_FRAGMENT_PROGRAM_NV: "!!FP1.0" is translated (the subset of nv_fp.h), "!!ARBfp1.0" passes.
// Any other target, text or a refused text raises the NV error and leaves no program.
void nvglLoadProgramNV(GLenum target, GLuint id, GLsizei len, const GLubyte* program);
void nvglBindProgramNV(GLenum target, GLuint id);
void nvglProgramParameter4fNV(GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
void nvglProgramParameter4fvNV(GLenum target, GLuint index, const GLfloat* v);
void nvglProgramParameters4fvNV(GLenum target, GLuint index, GLsizei count, const GLfloat* v);
void nvglGetProgramParameterfvNV(GLenum target, GLuint index, GLenum pname, GLfloat* params);
// DECLARE'd names of an NV fragment program (`len` bytes of `name`, no terminator needed). A
// program that is not a compiled fragment program, or a name it does not declare, raises the NV
// error and changes nothing.
void nvglProgramNamedParameter4fNV(GLuint id, GLsizei len, const GLubyte* name, GLfloat x, GLfloat y, GLfloat z,
                                   GLfloat w);
void nvglProgramNamedParameter4fvNV(GLuint id, GLsizei len, const GLubyte* name, const GLfloat* v);
void nvglGetProgramNamedParameterfvNV(GLuint id, GLsizei len, const GLubyte* name, GLfloat* params);

void nvglGenProgramsARB(GLsizei n, GLuint* ids);
void nvglDeleteProgramsARB(GLsizei n, const GLuint* ids);
void nvglBindProgramARB(GLenum target, GLuint id);
void nvglProgramStringARB(GLenum target, GLenum format, GLsizei len, const void* string);
void nvglProgramLocalParameter4fARB(GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
void nvglProgramLocalParameter4fvARB(GLenum target, GLuint index, const GLfloat* v);
void nvglProgramEnvParameter4fARB(GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
void nvglProgramEnvParameter4fvARB(GLenum target, GLuint index, const GLfloat* v);

// ---------------------------------------------------------------------------------------------
// 3. Matrix tracking
// ---------------------------------------------------------------------------------------------

// Tracked parameters read the GL matrix state directly (the bound program is rebuilt for the
// tracking it runs under); untracking leaves the last tracked values in the parameters.
void nvglTrackMatrixNV(GLenum target, GLuint address, GLenum matrix, GLenum transform);
void nvglGetTrackMatrixivNV(GLenum target, GLuint address, GLenum pname, GLint* params);

// ---------------------------------------------------------------------------------------------
// 4. Occlusion queries
// ---------------------------------------------------------------------------------------------

void nvglGenOcclusionQueriesNV(GLsizei n, GLuint* ids);
void nvglDeleteOcclusionQueriesNV(GLsizei n, const GLuint* ids);
GLboolean nvglIsOcclusionQueryNV(GLuint id);
void nvglBeginOcclusionQueryNV(GLuint id);
void nvglEndOcclusionQueryNV();
// A query never begun is not available and counts 0.
void nvglGetOcclusionQueryivNV(GLuint id, GLenum pname, GLint* params);
void nvglGetOcclusionQueryuivNV(GLuint id, GLenum pname, GLuint* params);

// ---------------------------------------------------------------------------------------------
// 5. Vertex attributes
// ---------------------------------------------------------------------------------------------

// Attribute 0 feeds the vertex array, 2 the normal array, 3 the colour array, 8-15 the texture
// coordinate arrays of units 0-7; the others stay generic attributes.
void nvglVertexAttribPointerARB(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                const void* pointer);
void nvglVertexAttribPointerNV(GLuint index, GLint size, GLenum type, GLsizei stride, const void* pointer);
void nvglEnableVertexAttribArrayARB(GLuint index);
void nvglDisableVertexAttribArrayARB(GLuint index);

// ---------------------------------------------------------------------------------------------
// 6. Name redirection (not inside the layer itself)
// ---------------------------------------------------------------------------------------------

#ifndef NVGL_NO_REDIRECT
#define glGenProgramsNV nvglGenProgramsNV
#define glDeleteProgramsNV nvglDeleteProgramsNV
#define glIsProgramNV nvglIsProgramNV
#define glLoadProgramNV nvglLoadProgramNV
#define glBindProgramNV nvglBindProgramNV
#define glProgramParameter4fNV nvglProgramParameter4fNV
#define glProgramParameter4fvNV nvglProgramParameter4fvNV
#define glProgramParameters4fvNV nvglProgramParameters4fvNV
#define glGetProgramParameterfvNV nvglGetProgramParameterfvNV
#define glProgramNamedParameter4fNV nvglProgramNamedParameter4fNV
#define glProgramNamedParameter4fvNV nvglProgramNamedParameter4fvNV
#define glGetProgramNamedParameterfvNV nvglGetProgramNamedParameterfvNV
#define glTrackMatrixNV nvglTrackMatrixNV
#define glGetTrackMatrixivNV nvglGetTrackMatrixivNV
#define glGenOcclusionQueriesNV nvglGenOcclusionQueriesNV
#define glDeleteOcclusionQueriesNV nvglDeleteOcclusionQueriesNV
#define glIsOcclusionQueryNV nvglIsOcclusionQueryNV
#define glBeginOcclusionQueryNV nvglBeginOcclusionQueryNV
#define glEndOcclusionQueryNV nvglEndOcclusionQueryNV
#define glGetOcclusionQueryivNV nvglGetOcclusionQueryivNV
#define glGetOcclusionQueryuivNV nvglGetOcclusionQueryuivNV
#define glVertexAttribPointerNV nvglVertexAttribPointerNV
#define glGenProgramsARB nvglGenProgramsARB
#define glDeleteProgramsARB nvglDeleteProgramsARB
#define glBindProgramARB nvglBindProgramARB
#define glProgramStringARB nvglProgramStringARB
#define glProgramLocalParameter4fARB nvglProgramLocalParameter4fARB
#define glProgramLocalParameter4fvARB nvglProgramLocalParameter4fvARB
#define glProgramEnvParameter4fARB nvglProgramEnvParameter4fARB
#define glProgramEnvParameter4fvARB nvglProgramEnvParameter4fvARB
#define glVertexAttribPointerARB nvglVertexAttribPointerARB
#define glEnableVertexAttribArrayARB nvglEnableVertexAttribArrayARB
#define glDisableVertexAttribArrayARB nvglDisableVertexAttribArrayARB
#define glVertexAttribPointer nvglVertexAttribPointerARB
#define glEnableVertexAttribArray nvglEnableVertexAttribArrayARB
#define glDisableVertexAttribArray nvglDisableVertexAttribArrayARB
#endif
