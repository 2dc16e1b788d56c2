// The viewer's shader pairs on the headless server: the assembly pair loads the project's own
// programs, takes its parameters and lights per pixel as the formula says; the Cg pair, over the
// stand-in runtime, loads nothing and leaves drawing alone; the failure paths and loadTexture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl/nvgl.h"
#include "testsupport/gl_env.h"
#include "testsupport/temp_dir.h"
#include "tools/plinth/shader.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// The programs are taken from the source tree, so the tests do not depend on the working
// directory.
const std::string kVp = std::string(RACER_SOURCE_DIR) + "/tools/plinth/pppv.asm";
const std::string kFp = std::string(RACER_SOURCE_DIR) + "/tools/plinth/ppctf.asm";

// Puts the GL state these tests rely on back to a known start, since settings and errors left by
// one test would otherwise reach the next. The model-view matrix is current on return.
void Fresh() {
  // glGetError may hold several flags and hands out one per call, so it is called until none is
  // left.
  while (glGetError() != GL_NO_ERROR) {
  }
  nvglReset();
  // The NV layer keeps an error of its own, apart from glGetError; reading it here discards an old
  // one.
  nvglGetError();
  glDisable(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// Reads a parameter back from the loaded fragment program by name. The array starts at -9, a value
// the tests do not set, so a failed query cannot pass for a real one.
std::array<float, 4> FpNamed(const ShaderAsmContext& s, const char* name) {
  std::array<float, 4> v = {-9, -9, -9, -9};
  glGetProgramNamedParameterfvNV(s.m_fp.code, static_cast<GLsizei>(std::strlen(name)),
                                 reinterpret_cast<const GLubyte*>(name), v.data());
  return v;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ShaderAsm, ProjectPairLoadsAndTakesItsParameters) {
  RACER_REQUIRE_GL();
  Fresh();
  ShaderAsmContext s;
  CaptureStdout();
  EXPECT_TRUE(s.loadVertexProgram(kVp.c_str()));
  EXPECT_TRUE(s.loadFragmentProgram(kFp.c_str()));
  const std::string out = GetCapturedStdout();
  EXPECT_TRUE(Contains(out, "virtual bool ShaderAsmContext::loadVertexProgram(const char*) OK\n")) << out;
  EXPECT_TRUE(Contains(out, "virtual bool ShaderAsmContext::loadFragmentProgram(const char*) OK\n")) << out;
  EXPECT_TRUE(Contains(out, "bool AsmShaderCode::Generate() 0\n")) << out;
  // The refusal leaves the two loaded programs in place: the parameters set below still reach
  // them.
  EXPECT_FALSE(s.loadProgram(kVp.c_str(), kFp.c_str()));  // the base's

  s.setDiffuse(0.8f);
  s.setEyePosition(0, 0, 1);
  // A scalar setter fills the first component and leaves the other three at zero.
  EXPECT_EQ(FpNamed(s, "k_diffuse"), (std::array<float, 4>{0.8f, 0, 0, 0}));
  // The three-argument eye position gets a fourth component of 1.
  EXPECT_EQ(FpNamed(s, "eye_position"), (std::array<float, 4>{0, 0, 1, 1}));
  s.setAmbient(0.5f);
  s.setSpecular(1.0f);
  s.setShininess(5.0f);
  const GLfloat light[4] = {15, 20, 10, 0};
  // The array form passes all four components on, so the light keeps its w of 0.
  s.setLightPosition(light);
  EXPECT_EQ(FpNamed(s, "k_ambient"), (std::array<float, 4>{0.5f, 0, 0, 0}));
  EXPECT_EQ(FpNamed(s, "k_specular"), (std::array<float, 4>{1.0f, 0, 0, 0}));
  EXPECT_EQ(FpNamed(s, "shininess"), (std::array<float, 4>{5.0f, 0, 0, 0}));
  EXPECT_EQ(FpNamed(s, "light_position"), (std::array<float, 4>{15, 20, 10, 0}));
  EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The vertex program declares no names: the NV error, and the fragment side is untouched.
  const GLfloat v[4] = {1, 2, 3, 4};
  // The length 9 counts the letters of "k_diffuse" without the terminating zero. The values differ
  // from the 0.8 already set, so a write that went to the fragment program by mistake would show
  // below.
  s.vpSetNamedParameter4fv("k_diffuse", 9, v);
  EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(FpNamed(s, "k_diffuse"), (std::array<float, 4>{0.8f, 0, 0, 0}));
}

// The quad of the drawing test: object corners (+-1, +-1, 0), normal (a x, a y, 1), which the
// interpolation carries exactly, under a rotated and scaled model-view and an orthographic
// projection over a 128 x 128 viewport.
constexpr int kView = 128;
constexpr float kA = 0.6f, kScale = 1.5f, kAngle = 30.0f;
// The three weights add up to 1, so the lit colour cannot exceed the texel and clamping does not
// hide a difference.
constexpr float kAmbient = 0.2f, kDiffuse = 0.5f, kSpecular = 0.3f, kShininess = 8.0f;
const unsigned char kTexel[4] = {230, 150, 80, 200};

// The view spans 4 units over 128 pixels, 32 pixels to a unit. PixelOf and Expected repeat this
// mapping by hand, so a change here must be made there too.
void SetMatrices() {
  glViewport(0, 0, kView, kView);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-2, 2, -2, 2, -2, 2);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(kAngle, 0, 0, 1);
  glScalef(kScale, kScale, kScale);
}

// Clears and draws the quad under the matrices in force, so one routine serves the programs and
// the fixed function alike.
void DrawQuad() {
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glBegin(GL_QUADS);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& c : corners) {
    // glVertex takes up the normal and texture coordinate current at that moment, so both have to
    // be set before it.
    glNormal3f(kA * c[0], kA * c[1], 1);
    glTexCoord2f((c[0] + 1) / 2, (c[1] + 1) / 2);
    glVertex3f(c[0], c[1], 0);
  }
  glEnd();
  // Completes the drawing before the pixels are read.
  glFinish();
}

// The pixel over object point (ox, oy).
void PixelOf(float ox, float oy, int* px, int* py) {
  const float c = std::cos(kAngle * static_cast<float>(M_PI) / 180), s = std::sin(kAngle * static_cast<float>(M_PI) / 180);
  // Scale and rotation as in SetMatrices. Object point (0.9, 0) goes to eye point (1.169, 0.675)
  // and so to pixel (101, 85).
  const float ex = kScale * (c * ox - s * oy), ey = kScale * (s * ox + c * oy);
  *px = static_cast<int>((ex / 2 + 1) * kView / 2);
  *py = static_cast<int>((ey / 2 + 1) * kView / 2);
}

// What the fragment program computes at the centre of pixel (px, py).
std::array<float, 4> Expected(int px, int py) {
  // Works backwards from the pixel centre, hence the added 0.5: pixel to eye coordinates, then the
  // inverse rotation and scale to the object point. Starting at the pixel keeps the rounding in
  // PixelOf out of the comparison.
  const float ex = ((px + 0.5f) * 2 / kView - 1) * 2, ey = ((py + 0.5f) * 2 / kView - 1) * 2;
  const float c = std::cos(kAngle * static_cast<float>(M_PI) / 180), s = std::sin(kAngle * static_cast<float>(M_PI) / 180);
  const float ox = (c * ex + s * ey) / kScale, oy = (-s * ex + c * ey) / kScale;
  // Eye normal: the rotation of the object normal (the uniform scale goes with normalising).
  const float nx0 = kA * ox, ny0 = kA * oy;
  // The rotation is about z, so the z of the normal stays 1 while x and y turn with the quad.
  float n[3] = {c * nx0 - s * ny0, s * nx0 + c * ny0, 1};
  auto normalize = [](float* v) {
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) v[i] /= l;
  };
  // Light and eye are directions here, the same for every pixel. They must agree with the values
  // the drawing test gives to setLightPosition and setEyePosition.
  float l[3] = {15, 20, 10}, e[3] = {0, 0, 1};
  normalize(n);
  normalize(l);
  // The highlight is measured against the half vector between light and eye.
  float h[3] = {l[0] + e[0], l[1] + e[1], l[2] + e[2]};
  normalize(h);
  const float nl = n[0] * l[0] + n[1] * l[1] + n[2] * l[2];
  const float nh = n[0] * h[0] + n[1] * h[1] + n[2] * h[2];
  // A surface turned away from the light gets no highlight, even where the half vector alone would
  // give one.
  const float spec = nl > 0 ? std::pow(std::max(nh, 0.0f), kShininess) : 0;
  // At the middle of the quad the normal is (0, 0, 1), nl is 10 / 26.93 = 0.371 and nh is 0.828.
  // The factor is 0.2 + 0.5 * 0.371 + 0.3 * 0.828^8, about 0.452, which makes the red of 230 about
  // 104.
  const float k = kAmbient + kDiffuse * std::max(nl, 0.0f) + kSpecular * spec;
  std::array<float, 4> out;
  for (int i = 0; i < 3; ++i) out[i] = std::min(1.0f, kTexel[i] / 255.0f * k);
  out[3] = kTexel[3] / 255.0f;
  return out;
}

TEST(ShaderAsm, QuadBetweenStartAndEndIsLitPerPixelAndAfterEndByTheFixedFunction) {
  RACER_REQUIRE_GL();
  Fresh();
  testsupport::TempDir dir;
  std::vector<uint8_t> texels(256 * 256 * 4);
  // Every texel has the same colour, so texture coordinates and filtering cannot influence the
  // result.
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = kTexel[i % 4];
  const std::string tex = dir.Write("room.rgba", texels);

  ShaderAsmContext s;
  CaptureStdout();
  ASSERT_TRUE(s.loadVertexProgram(kVp.c_str()));
  ASSERT_TRUE(s.loadFragmentProgram(kFp.c_str()));
  // Ends the capture and drops the text, so that another capture can begin later.
  GetCapturedStdout();
  s.setAmbient(kAmbient);
  s.setDiffuse(kDiffuse);
  s.setSpecular(kSpecular);
  s.setShininess(kShininess);
  s.setEyePosition(0, 0, 1);
  s.setLightPosition(15, 20, 10);
  // False is the good result here: loadTexture returns true when the file cannot be opened.
  EXPECT_FALSE(s.loadTexture(tex.c_str(), 1));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s.m_texid);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  SetMatrices();
  // Each call keeps four program parameters up to date from the GL matrices: 0 to 3 hold the
  // combined model-view and projection for positions, 4 to 7 the inverse transpose of the
  // model-view for normals.
  glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 0, GL_MODELVIEW_PROJECTION_NV, GL_IDENTITY_NV);
  glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 4, GL_MODELVIEW, GL_INVERSE_TRANSPOSE_NV);
  s.start();
  DrawQuad();
  // The picture is read before the fixed-function drawing below clears and overwrites it.
  const std::vector<uint8_t> lit = testsupport::ReadPixels(0, 0, kView, kView);
  s.end();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_NO_ERROR));
  testsupport::WritePPM("shader_asm_quad.ppm", lit, kView, kView);

  // The fixed function with light 0 where the programs' light is.
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // GL transforms a light position by the model-view matrix current at the call. Under the
  // identity the direction stays in eye space, as in Expected; the pop then restores the quad's
  // rotation and scale.
  glLoadIdentity();
  const GLfloat light[4] = {15, 20, 10, 0};
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  glPopMatrix();
  DrawQuad();
  const std::vector<uint8_t> fixed = testsupport::ReadPixels(0, 0, kView, kView);
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
  glDisable(GL_TEXTURE_2D);
  // Tracking is context state that outlives the test, so it is switched off for both groups of
  // parameters.
  glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 0, GL_NONE, GL_IDENTITY_NV);
  glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 4, GL_NONE, GL_IDENTITY_NV);

  // The points keep clear of the quad's edges. They also stay in view, whereas two corners of the
  // rotated quad lie slightly outside it.
  const float points[][2] = {{0, 0}, {0.9f, 0}, {-0.9f, 0}, {0, 0.9f}, {0, -0.9f}, {0.85f, 0.85f}, {-0.85f, -0.85f}};
  int differing = 0;
  for (const auto& p : points) {
    int px = 0, py = 0;
    PixelOf(p[0], p[1], &px, &py);
    const std::array<float, 4> want = Expected(px, py);
    // Rows count from the bottom, as in PixelOf, with four bytes to a pixel.
    const size_t at = (static_cast<size_t>(py) * kView + px) * 4;
    // The window has no alpha bits: colours only.
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(lit[at + c], want[c] * 255, 3.0) << "object point " << p[0] << "," << p[1] << " channel " << c;
    int diff = 0;
    for (int c = 0; c < 3; ++c) diff = std::max(diff, std::abs(lit[at + c] - fixed[at + c]));
    // Above 8 is well beyond the tolerance of 3, so rounding does not count as a difference
    // between the two ways of lighting.
    if (diff > 8) ++differing;
  }
  // Lighting really varies over the quad, and the fixed function computes something else.
  int cx = 0, cy = 0, ex = 0, ey = 0;
  // The middle has a red of about 104. At (-0.9, 0) the normal turns away from the light and only
  // the ambient part is left, 0.2 * 230 = 46, so the limit of 10 leaves ample room.
  PixelOf(0, 0, &cx, &cy);
  PixelOf(-0.9f, 0, &ex, &ey);
  EXPECT_GT(std::abs(lit[(cy * kView + cx) * 4] - lit[(ey * kView + ex) * 4]), 10);
  EXPECT_GT(differing, 0);
}

TEST(ShaderAsm, MissingFilesAndEmptyProgramsFailWithoutAWordOfSuccess) {
  RACER_REQUIRE_GL();
  Fresh();
  testsupport::TempDir dir;
  {
    ShaderAsmContext s;
    CaptureStdout();
    EXPECT_FALSE(s.loadVertexProgram(dir.File("pppv.asm").c_str()));
    EXPECT_FALSE(s.loadFragmentProgram(dir.File("ppctf.asm").c_str()));
    // A folder opens but is no text.
    EXPECT_FALSE(s.loadFragmentProgram(dir.path().c_str()));
    const std::string out = GetCapturedStdout();
    EXPECT_FALSE(Contains(out, "OK")) << out;
    // Starting a pair without programs and setting its parameters does not crash.
    s.setDiffuse(0.8f);
    s.start();
    s.end();
  }
  {
    // Generate on an object that never loaded a text must fail with the same message as on a text
    // the layer refuses.
    AsmShaderCode code;
    CaptureStdout();
    EXPECT_FALSE(code.Generate());
    EXPECT_EQ(GetCapturedStdout(), "bool AsmShaderCode::Generate() not shader Program ERROR\n");
    // A text the layer refuses.
    const std::string bad = dir.Write("bad.asm", std::string("!!FP1.0\nKIL GT;\nEND\n"));
    // Load only has to read the text, so it succeeds; the faulty program is noticed in Generate.
    ASSERT_TRUE(code.Load(bad.c_str(), AsmShaderCode::codePixel));
    CaptureStdout();
    EXPECT_FALSE(code.Generate());
    EXPECT_EQ(GetCapturedStdout(), "bool AsmShaderCode::Generate() not shader Program ERROR\n");
  }
  {
    // A second Load of a missing file empties a loaded program; destruction frees nothing twice.
    AsmShaderCode code;
    ASSERT_TRUE(code.Load(kVp.c_str(), AsmShaderCode::codeVertex));
    EXPECT_EQ(code.codeType, AsmShaderCode::codeVertex);
    CaptureStdout();
    ASSERT_TRUE(code.Generate());
    GetCapturedStdout();
    const GLuint id = code.getGenID();
    EXPECT_TRUE(glIsProgramNV(id));
    // Load gives up the old program even when the new file cannot be opened. The text, the program
    // name and the type are all cleared, and the old name is no longer a program to GL.
    EXPECT_FALSE(code.Load(dir.File("missing.asm").c_str(), AsmShaderCode::codeVertex));
    EXPECT_EQ(code.codeBlock, nullptr);
    EXPECT_EQ(code.code, 0u);
    EXPECT_EQ(code.codeType, AsmShaderCode::codeNone);
    EXPECT_FALSE(glIsProgramNV(id));
    // Delete on the emptied object has to be harmless, and the destructor follows it at the end of
    // the block.
    code.Delete();
  }
  {
    // Out-of-range type.
    AsmShaderCode code;
    // 3 is none of the type's valid values; Generate reports it with a message of its own.
    code.codeType = static_cast<AsmShaderCode::CodeType>(3);
    CaptureStdout();
    EXPECT_FALSE(code.Generate());
    EXPECT_EQ(GetCapturedStdout(), "bool AsmShaderCode::Generate() type ERROR\n");
    // Puts a valid type back before the destructor runs.
    code.codeType = AsmShaderCode::codeNone;
  }
}

TEST(ShaderCg, PairOverTheStandInLoadsNothingAndLeavesDrawingAlone) {
  RACER_REQUIRE_GL();
  Fresh();
  ASSERT_TRUE(cgGLIsProfileSupported(CG_PROFILE_ARBVP1));
  ASSERT_TRUE(cgGLIsProfileSupported(CG_PROFILE_ARBFP1));
  testsupport::TempDir dir;
  const std::string vp = dir.Write("pppv.cg", std::string("float4 main() : POSITION { return 0; }\n"));
  const std::string fp = dir.Write("ppctf.cg", std::string("float4 main() : COLOR { return 1; }\n"));

  SetMatrices();
  glColor4f(0.25f, 0.5f, 0.75f, 1);
  // The reference picture, drawn by the fixed function before a Cg context exists.
  DrawQuad();
  const std::vector<uint8_t> plain = testsupport::ReadPixels(0, 0, kView, kView);

  // The capture starts before the context is made, because the constructor already prints; its two
  // lines are expected at the very start of the output.
  CaptureStdout();
  {
    CCgContext cg;
    // VP40 and FP40 are reported as unsupported, so the context settles on the ARB profiles.
    EXPECT_EQ(cg.m_vp_profile, CG_PROFILE_ARBVP1);
    EXPECT_EQ(cg.m_fp_profile, CG_PROFILE_ARBFP1);
    EXPECT_FALSE(cg.loadVertexProgram(vp.c_str()));
    EXPECT_FALSE(cg.loadFragmentProgram(fp.c_str()));
    EXPECT_FALSE(cg.loadProgram(vp.c_str(), fp.c_str()));
    EXPECT_EQ(cg.m_vshader, nullptr);
    EXPECT_EQ(cg.m_mvp_matrix, nullptr);
    // No program was loaded and the handles are null, so the setters, start and end must cope with
    // that.
    cg.setDiffuse(0.8f);
    cg.setEyePosition(0, 0, 1);
    cg.start();
    // start must not enable the program stages without programs, or the quad would no longer go
    // through the fixed function.
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    DrawQuad();
    cg.end();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    cg.getErrorCode();
  }
  const std::string out = GetCapturedStdout();
  const std::string why = cgGetErrorString(CG_COMPILER_ERROR);
  EXPECT_EQ(out.find("VP40 not supported.\nFP40 not supported.\n"), 0u) << out;
  EXPECT_TRUE(Contains(out, vp + ": " + why + "\n")) << out;
  EXPECT_TRUE(Contains(out, fp + ": " + why + "\n")) << out;
  EXPECT_FALSE(Contains(out, "OK")) << out;
  EXPECT_FALSE(Contains(out, "Context creation error")) << out;
  EXPECT_TRUE(Contains(why, "not available on this system")) << why;
  // The block has ended, so the destructor must have released the context by now.
  EXPECT_EQ(cgStandInContextCount(), 0);
  const std::vector<uint8_t> with_pair = testsupport::ReadPixels(0, 0, kView, kView);
  // Both pictures come from the same fixed-function drawing, so they must agree in every byte,
  // without a tolerance.
  EXPECT_EQ(with_pair, plain);
}

TEST(ShaderBaseTexture, MissingOrShortFilesGiveZerosForWhatWasNotRead) {
  RACER_REQUIRE_GL();
  Fresh();
  testsupport::TempDir dir;
  const std::string missing = dir.File("nothing.raw");
  ShaderBase base;
  CaptureStdout();
  CaptureStderr();
  // True reports the failure, yet a texture is made all the same, and its contents are checked
  // below.
  EXPECT_TRUE(base.loadTexture(missing.c_str(), 1));
  const std::string err = GetCapturedStderr();
  EXPECT_EQ(GetCapturedStdout(), "load error.\n");
  EXPECT_TRUE(Contains(err, missing + ": No such file or directory")) << err;
  ASSERT_NE(base.m_texid, 0u);
  // The buffer starts at 0xAB, so the zeros counted below must have come from the texture.
  std::vector<uint8_t> got(256 * 256 * 4, 0xAB);
  glBindTexture(GL_TEXTURE_2D, base.m_texid);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
  EXPECT_EQ(std::count(got.begin(), got.end(), 0), static_cast<long>(got.size()));
  GLint align = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
  // The unpack alignment applies to every later upload in the context, so loading has to leave it
  // at GL's initial value of 4.
  EXPECT_EQ(align, 4);

  ShaderBase shorter;
  const std::string part = dir.Write("short.raw", std::vector<uint8_t>(10, 0xFF));
  // A short file is no failure. The ten bytes read fill two and a half texels, and the rest of the
  // 256 x 256 picture is zero.
  EXPECT_FALSE(shorter.loadTexture(part.c_str(), 4));
  glBindTexture(GL_TEXTURE_2D, shorter.m_texid);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
  EXPECT_EQ(std::count(got.begin(), got.begin() + 10, 0xFF), 10);
  EXPECT_EQ(std::count(got.begin() + 10, got.end(), 0), static_cast<long>(got.size() - 10));
  glBindTexture(GL_TEXTURE_2D, 0);
  // The test deletes both textures itself, using the names the objects still hold.
  GLuint names[2] = {base.m_texid, shorter.m_texid};
  glDeleteTextures(2, names);
  EXPECT_EQ(getErrorCode(), 0);
  EXPECT_STREQ(getErrorCodeString(5), "");
}

}  // namespace
