// The Cg runtime stand-in: real contexts, honest failures, errors kept until read.
#include <gtest/gtest.h>

#include <string>

#include "platform/cg.h"
#include "testsupport/gl_env.h"

namespace {

TEST(CgStandIn, ContextsAreRecordsAndEveryProgramCallFailsWithItsError) {
  // The count is not tied to one context, so the checks go by the difference from here.
  const int before = cgStandInContextCount();
  CGcontext a = cgCreateContext();
  CGcontext b = cgCreateContext();
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(cgStandInContextCount(), before + 2);
  EXPECT_EQ(cgGetError(), CG_NO_ERROR);

  EXPECT_EQ(cgCreateProgramFromFile(a, CG_SOURCE, "pppv.cg", CG_PROFILE_ARBVP1, nullptr, nullptr), nullptr);
  EXPECT_EQ(cgGetError(), CG_COMPILER_ERROR);
  EXPECT_EQ(cgGetError(), CG_NO_ERROR);  // read once
  EXPECT_NE(std::string(cgGetErrorString(CG_COMPILER_ERROR)).find("compiler is not available on this system"),
            std::string::npos);

  struct Call {
    const char* what;
    void (*call)();
    CGerror error;
  } calls[] = {
      {"load", [] { cgGLLoadProgram(nullptr); }, CG_INVALID_PROGRAM_HANDLE_ERROR},
      {"bind", [] { cgGLBindProgram(nullptr); }, CG_INVALID_PROGRAM_HANDLE_ERROR},
      {"compile", [] { cgCompileProgram(nullptr); }, CG_INVALID_PROGRAM_HANDLE_ERROR},
      {"destroy program", [] { cgDestroyProgram(nullptr); }, CG_INVALID_PROGRAM_HANDLE_ERROR},
      {"look up", [] { EXPECT_EQ(cgGetNamedParameter(nullptr, "decal"), nullptr); }, CG_INVALID_PROGRAM_HANDLE_ERROR},
      {"1f", [] { cgGLSetParameter1f(nullptr, 1); }, CG_INVALID_PARAM_HANDLE_ERROR},
      {"4f", [] { cgGLSetParameter4f(nullptr, 1, 2, 3, 4); }, CG_INVALID_PARAM_HANDLE_ERROR},
      {"4fv", [] { const float v[4] = {}; cgGLSetParameter4fv(nullptr, v); }, CG_INVALID_PARAM_HANDLE_ERROR},
      {"matrix", [] { cgGLSetStateMatrixParameter(nullptr, CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_IDENTITY); },
       CG_INVALID_PARAM_HANDLE_ERROR},
      {"texture", [] { cgGLSetTextureParameter(nullptr, 3); }, CG_INVALID_PARAM_HANDLE_ERROR},
      {"enable texture", [] { cgGLEnableTextureParameter(nullptr); }, CG_INVALID_PARAM_HANDLE_ERROR},
      {"disable texture", [] { cgGLDisableTextureParameter(nullptr); }, CG_INVALID_PARAM_HANDLE_ERROR},
      {"profile VP40", [] { cgGLEnableProfile(CG_PROFILE_VP40); }, CG_INVALID_PROFILE_ERROR},
      {"profile unknown", [] { cgGLDisableProfile(CG_PROFILE_UNKNOWN); }, CG_INVALID_PROFILE_ERROR},
  };
  for (const Call& c : calls) {
    c.call();
    // Reading the error also clears it, so each row starts from CG_NO_ERROR.
    EXPECT_EQ(cgGetError(), c.error) << c.what;
  }
  cgDestroyContext(b);
  EXPECT_EQ(cgGetError(), CG_NO_ERROR);
  // From here b is only a stale pointer, to be recognised as no longer live and not read through.
  // Create no context before the last use of b, as a new one could get the same address.
  cgDestroyContext(b);  // twice: an error, nothing freed twice
  EXPECT_EQ(cgGetError(), CG_INVALID_CONTEXT_HANDLE_ERROR);
  // The same call on the live context gave the compiler error, so the context is checked first.
  EXPECT_EQ(cgCreateProgramFromFile(b, CG_SOURCE, "pppv.cg", CG_PROFILE_ARBVP1, nullptr, nullptr), nullptr);
  EXPECT_EQ(cgGetError(), CG_INVALID_CONTEXT_HANDLE_ERROR);
  cgDestroyContext(a);
  EXPECT_EQ(cgStandInContextCount(), before);
}

TEST(CgStandIn, OnlyTheArbProfilesAndOnlyWithTheirExtensions) {
  // The support answers depend on the driver's extensions, so OpenGL has to be there first.
  RACER_REQUIRE_GL();
  EXPECT_TRUE(cgGLIsProfileSupported(CG_PROFILE_ARBVP1));
  EXPECT_TRUE(cgGLIsProfileSupported(CG_PROFILE_ARBFP1));
  for (CGprofile p : {CG_PROFILE_VP20, CG_PROFILE_VP40, CG_PROFILE_FP40, CG_PROFILE_UNKNOWN})
    EXPECT_FALSE(cgGLIsProfileSupported(p)) << p;
  cgGLEnableProfile(CG_PROFILE_ARBFP1);
  EXPECT_EQ(cgGetError(), CG_NO_ERROR);
  EXPECT_TRUE(cgStandInProfileEnabled(CG_PROFILE_ARBFP1));
  // No program of the stand-in is bound, so no OpenGL program mode is on.
  EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  cgGLDisableProfile(CG_PROFILE_ARBFP1);
  EXPECT_FALSE(cgStandInProfileEnabled(CG_PROFILE_ARBFP1));
  // Would also show an error raised by glIsEnabled if the driver did not know the mode asked for.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
