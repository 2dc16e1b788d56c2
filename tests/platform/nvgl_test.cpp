// The NV layer on the headless server: translated programs computing what the NV instruction set
// computes (read back through feedback), tracking, parameters, occlusion queries, attribute
// aliasing and the call log.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <GL/freeglut.h>

#include "platform/gl/nvgl.h"
#include "testsupport/gl_env.h"

namespace {

using V4 = std::array<float, 4>;

// glGetError hands back one recorded error and clears it, and several can be pending, so the loop
// runs until none is left. Without it an error left by an earlier test would fail the glGetError
// check at the end of the next one.
void DrainGLErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

// Fresh layer and GL state for a test.
void Fresh() {
  DrainGLErrors();
  nvglReset();
  nvglClearCallLog();
  // Recording stays off until a test turns it on, so a log that is checked line by line holds
  // nothing of the set-up.
  nvglRecord(false);
  glDisable(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  // Both matrices end as identity with the modelview one current. Tests that draw without a vertex
  // program rely on this, as their coordinates are then clip coordinates directly.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// Returns the generated name whether or not the text was accepted, so callers ask glIsProgramNV
// before using it. The text goes over by length, without counting a terminator. The caller deletes
// the name.
GLuint Load(const std::string& text) {
  GLuint id = 0;
  glGenProgramsNV(1, &id);
  glLoadProgramNV(GL_VERTEX_PROGRAM_NV, id, static_cast<GLsizei>(text.size()),
                  reinterpret_cast<const GLubyte*>(text.data()));
  return id;
}

// Draws one point per input through the bound program in feedback mode and returns the
// texture coordinate set 0 of each (the program writes its result to o[TEX0]).
std::vector<V4> Feedback(const std::vector<V4>& positions, const std::function<void(int)>& per_vertex = nullptr) {
  // A point takes 13 floats in this format, so 16 per point leaves room to spare, and the extra 16
  // keep the buffer non-empty when there are no positions.
  std::vector<GLfloat> buf(positions.size() * 16 + 16);
  glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_4D_COLOR_TEXTURE, buf.data());
  // The buffer has to be given before this call: GL refuses to enter feedback mode without one.
  glRenderMode(GL_FEEDBACK);
  glBegin(GL_POINTS);
  for (size_t i = 0; i < positions.size(); ++i) {
    // Runs between glBegin and glEnd, just before the glVertex call that emits the point, so it
    // may make only calls that are legal there, such as setting the current normal or colour.
    if (per_vertex) per_vertex(static_cast<int>(i));
    glVertex4f(positions[i][0], positions[i][1], positions[i][2], positions[i][3]);
  }
  glEnd();
  // Leaving feedback mode returns the number of floats written, or a negative number if the buffer
  // overflowed. In that case the loop below does not run and the result is empty.
  int n = glRenderMode(GL_RENDER);
  std::vector<V4> out;
  // A record is the token, x y z w, four colour values and four texture coordinates: 1 + 4 + 4 + 4
  // = 13, with the texture set at offsets 9 to 12. A clipped point leaves no record, so the result
  // can be shorter than the input and callers check its size before indexing.
  for (int i = 0; i + 13 <= n; i += 13) {
    if (buf[i] != GL_POINT_TOKEN) break;
    out.push_back({buf[i + 9], buf[i + 10], buf[i + 11], buf[i + 12]});
  }
  return out;
}

// The bound is relative for large values and absolute below 1: with rel 1e-5, a wanted 64 allows
// 6.4e-4 and a wanted 0.25 allows 1e-5. A rel of 0 asks for equality, and a NaN fails because the
// comparison is false.
bool Near(float a, float b, float rel) { return std::fabs(a - b) <= rel * std::max(1.0f, std::fabs(b)); }

// The constants every arithmetic case may read: c[10], c[11] and c[12..15] for relative reads.
const V4 kC10 = {0.5f, -2.0f, 3.0f, 0.25f};
const V4 kC11 = {2.0f, 4.0f, -1.0f, 8.0f};

// Gives the CPU side the same constants the test loads into the registers, so both sides share one
// definition. Apart from the two fixed ones, the values depend on the register number, as in C(14)
// = {14, 14.5, -14, 1}, so a relative read that lands one register off shows up.
V4 C(int reg) {
  if (reg == 10) return kC10;
  if (reg == 11) return kC11;
  float r = static_cast<float>(reg);
  return {r, r + 0.5f, -r, 1.0f};
}

// The w components take no part, as in DP3; Dot4 adds them, and the DPH case adds the constant's w
// alone.
float Dot3(V4 a, V4 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Dot4(V4 a, V4 b) { return Dot3(a, b) + a[3] * b[3]; }

// One instruction form with its expected result. The test wraps the body with the header, a
// position write and END; cpu gets the same input as v[OPOS] and returns all four components of
// o[TEX0]; tolerance goes to Near, with 0 for cases that only move, negate, select or compare.
struct ArithCase {
  const char* header;
  const char* body;  // reads v[OPOS] and constants, writes o[TEX0]
  std::function<V4(V4)> cpu;
  float tolerance;
};

// Each case becomes a program of its own, is drawn over the same three points, and has its texture
// coordinates compared with the C++ lambda. The failure message includes the translated text,
// which shows what the driver really ran.
TEST(NvglPrograms, EveryInstructionAndAddressingFormMatchesTheCpu) {
  RACER_REQUIRE_GL();
  Fresh();
  for (int r = 10; r < 40; ++r) {
    V4 c = C(r);
    glProgramParameter4fvNV(GL_VERTEX_PROGRAM_NV, r, c.data());
  }
  // The programs write this constant as their position. The test inputs cannot serve, since points
  // with a z of 1e+30 or a w of -1 would be clipped and leave no feedback record; (0, 0, 0, 1) is
  // in the middle of the clip volume.
  glProgramParameter4fNV(GL_VERTEX_PROGRAM_NV, 95, 0, 0, 0, 1);

  const ArithCase cases[] = {
      {"!!VP1.0", "MOV o[TEX0], v[OPOS].wzyx;", [](V4 p) { return V4{p[3], p[2], p[1], p[0]}; }, 0},
      {"!!VP1.0", "MOV o[TEX0], -v[OPOS].y;", [](V4 p) { return V4{-p[1], -p[1], -p[1], -p[1]}; }, 0},
      {"!!VP1.0", "MUL o[TEX0], v[OPOS], c[10];",
       [](V4 p) { return V4{p[0] * kC10[0], p[1] * kC10[1], p[2] * kC10[2], p[3] * kC10[3]}; }, 1e-6f},
      {"!!VP1.0", "ADD o[TEX0], v[OPOS], -c[10].zzxy;",
       [](V4 p) { return V4{p[0] - kC10[2], p[1] - kC10[2], p[2] - kC10[0], p[3] - kC10[1]}; }, 1e-6f},
      {"!!VP1.0", "MAD o[TEX0], v[OPOS], c[10], c[10].w;",
       [](V4 p) {
         return V4{p[0] * kC10[0] + kC10[3], p[1] * kC10[1] + kC10[3], p[2] * kC10[2] + kC10[3], p[3] * kC10[3] + kC10[3]};
       },
       1e-6f},
      {"!!VP1.0", "DP3 o[TEX0], v[OPOS], c[11];", [](V4 p) { float d = Dot3(p, kC11); return V4{d, d, d, d}; }, 1e-6f},
      {"!!VP1.0", "DP4 o[TEX0].xz, v[OPOS], c[11];\nMOV o[TEX0].yw, c[10];",
       [](V4 p) { float d = Dot4(p, kC11); return V4{d, kC10[1], d, kC10[3]}; }, 1e-6f},
      {"!!VP1.0", "DST o[TEX0], v[OPOS], c[11];", [](V4 p) { return V4{1, p[1] * kC11[1], p[2], kC11[3]}; }, 1e-6f},
      {"!!VP1.0", "MIN o[TEX0], v[OPOS], c[10];",
       [](V4 p) { return V4{std::min(p[0], kC10[0]), std::min(p[1], kC10[1]), std::min(p[2], kC10[2]), std::min(p[3], kC10[3])}; },
       0},
      {"!!VP1.0", "MAX o[TEX0], v[OPOS], c[10];",
       [](V4 p) { return V4{std::max(p[0], kC10[0]), std::max(p[1], kC10[1]), std::max(p[2], kC10[2]), std::max(p[3], kC10[3])}; },
       0},
      {"!!VP1.0", "SLT o[TEX0], v[OPOS], c[10];",
       [](V4 p) {
         return V4{p[0] < kC10[0] ? 1.f : 0.f, p[1] < kC10[1] ? 1.f : 0.f, p[2] < kC10[2] ? 1.f : 0.f, p[3] < kC10[3] ? 1.f : 0.f};
       },
       0},
      {"!!VP1.0", "SGE o[TEX0], v[OPOS], c[10];",
       [](V4 p) {
         return V4{p[0] >= kC10[0] ? 1.f : 0.f, p[1] >= kC10[1] ? 1.f : 0.f, p[2] >= kC10[2] ? 1.f : 0.f, p[3] >= kC10[3] ? 1.f : 0.f};
       },
       0},
      {"!!VP1.0", "RCP o[TEX0], v[OPOS].x;", [](V4 p) { float r = 1 / p[0]; return V4{r, r, r, r}; }, 1e-5f},
      {"!!VP1.0", "RSQ o[TEX0], v[OPOS].z;", [](V4 p) { float r = 1 / std::sqrt(std::fabs(p[2])); return V4{r, r, r, r}; }, 1e-5f},
      {"!!VP1.0", "EXP o[TEX0], v[OPOS].y;",
       [](V4 p) { float f = std::floor(p[1]); return V4{std::exp2(f), p[1] - f, std::exp2(p[1]), 1}; }, 1e-3f},
      {"!!VP1.0", "LOG o[TEX0], v[OPOS].x;",
       [](V4 p) {
         // LOG splits the magnitude into exponent and mantissa. For x = 2.75, log2 is about 1.46,
         // so e is 1 and the mantissa is 2.75 / 2 = 1.375; the third component is the full
         // logarithm.
         float a = std::fabs(p[0]), e = std::floor(std::log2(a));
         return V4{e, a / std::exp2(e), std::log2(a), 1};
       },
       1e-3f},
      {"!!VP1.0", "MOV R0, v[OPOS];\nMOV R0.y, c[11].y;\nMOV R0.w, c[10].z;\nLIT o[TEX0], R0;",
       [](V4 p) {
         // LIT reads diffuse from x, the specular base from y and the exponent from w. The program
         // puts c[11].y = 4 and c[10].z = 3 there, so the specular term is 4 to the power 3 = 64
         // when x is positive.
         float d = std::max(p[0], 0.f);
         float s = p[0] > 0 ? std::pow(std::max(kC11[1], 0.f), kC10[2]) : 0.f;
         return V4{1, d, s, 1};
       },
       1e-3f},
      {"!!VP1.0", "ARL A0.x, v[OPOS].x;\nMOV o[TEX0], c[A0.x + 12];",
       [](V4 p) { return C(static_cast<int>(std::floor(p[0])) + 12); }, 0},
      {"!!VP1.0", "ADD R1.x, v[OPOS].x, c[20].x;\nARL A0.x, R1.x;\nADD o[TEX0], c[A0.x - 1], v[OPOS];",
       [](V4 p) {
         // The program adds 20 before ARL and reads at A0.x - 1, which covers a negative offset.
         // For x = 2.75 the sum is 22.75, the address floors to 22 and the read is c[21], the same
         // as 2 + 19 here. The largest input reaches c[24], within the loaded range.
         V4 c = C(static_cast<int>(std::floor(p[0])) + 19);
         return V4{c[0] + p[0], c[1] + p[1], c[2] + p[2], c[3] + p[3]};
       },
       1e-6f},
      {"!!VP1.0", "MOV R0, c[10];\nMOV R0.xz, v[OPOS];\nMOV o[TEX0], R0;", [](V4 p) { return V4{p[0], kC10[1], p[2], kC10[3]}; }, 0},
      {"!!VP1.0", "MOV R5.x, v[OPOS].y;\nMOV o[TEX0], R5;", [](V4 p) { return V4{p[1], 0, 0, 0}; }, 0},
      {"!!VP1.1", "ABS o[TEX0], v[OPOS];", [](V4 p) { return V4{std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2]), std::fabs(p[3])}; }, 0},
      {"!!VP1.1", "SUB o[TEX0], v[OPOS], c[11];",
       [](V4 p) { return V4{p[0] - kC11[0], p[1] - kC11[1], p[2] - kC11[2], p[3] - kC11[3]}; }, 1e-6f},
      {"!!VP1.1", "DPH o[TEX0], v[OPOS], c[11];", [](V4 p) { float d = Dot3(p, kC11) + kC11[3]; return V4{d, d, d, d}; }, 1e-6f},
      {"!!VP1.1", "RCC o[TEX0].xyz, v[OPOS].z;\nMUL R0, v[OPOS].z, c[10].x;\nRCC o[TEX0].w, R0.x;",
       [](V4 p) {
         auto rcc = [](float x) {
           // RCC is a reciprocal whose magnitude is clamped while its sign is kept. An input of
           // 1e-30 would give 1e+30 and is held at the upper limit, 1e+30 would give 1e-30 and is
           // raised to the lower one, and -4 gives a plain -0.25.
           float r = 1 / x, a = std::min(std::max(std::fabs(r), 5.42101e-20f), 1.884467e+19f);
           return r < 0 ? -a : a;
         };
         float a = rcc(p[2]);
         return V4{a, a, a, rcc(p[2] * kC10[0])};
       },
       1e-5f},
  };
  // The values are picked for the cases above. x stays positive and small because it is divided
  // by, and also used as a register index (floors 2, 0 and 5). y has a negative fraction, where
  // floor differs from truncation: -3.25 gives -4 and 0.75. z has the extremes that reach both RCC
  // limits.
  const std::vector<V4> inputs = {
      {2.75f, 1.5f, -4.0f, 1.0f}, {0.5f, -3.25f, 1e-30f, 2.0f}, {5.0f, 0.0f, 1e+30f, -1.0f}};

  for (const ArithCase& c : cases) {
    std::string text = std::string(c.header) + "\nMOV o[HPOS], c[95];\n" + c.body + "\nEND\n";
    GLuint id = Load(text);
    ASSERT_TRUE(glIsProgramNV(id)) << text << "\n" << nvglProgramErrorString();
    glBindProgramNV(GL_VERTEX_PROGRAM_NV, id);
    glEnable(GL_VERTEX_PROGRAM_NV);
    std::vector<V4> got = Feedback(inputs);
    glDisable(GL_VERTEX_PROGRAM_NV);
    // Checked before the loop indexes got, since a clipped point or an overflowed buffer would
    // make it shorter.
    ASSERT_EQ(got.size(), inputs.size()) << text;
    for (size_t i = 0; i < inputs.size(); ++i) {
      V4 want = c.cpu(inputs[i]);
      for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(Near(got[i][k], want[k], c.tolerance))
            << c.body << "\nvertex " << i << " component " << k << ": got " << got[i][k] << " want " << want[k]
            << "\n" << nvglLastTranslation();
    }
    glDeleteProgramsNV(1, &id);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(NvglPrograms, AttributesArriveThroughTheirNvRegisters) {
  RACER_REQUIRE_GL();
  Fresh();
  glProgramParameter4fNV(GL_VERTEX_PROGRAM_NV, 95, 0, 0, 0, 1);
  // Pairs a register name as written in the program with the call that should feed it. The generic
  // attribute calls show that index 1 arrives as v[WGHT] and index 6 as v[6]. A normal has three
  // components, so its w is expected to be 1.
  struct Case {
    const char* reg;
    std::function<void()> set;
    V4 want;
  } cases[] = {
      {"v[NRML]", [] { glNormal3f(0.25f, -0.5f, 0.75f); }, {0.25f, -0.5f, 0.75f, 1}},
      {"v[COL0]", [] { glColor4f(0.1f, 0.2f, 0.3f, 0.4f); }, {0.1f, 0.2f, 0.3f, 0.4f}},
      {"v[TEX0]", [] { glTexCoord4f(5, 6, 7, 8); }, {5, 6, 7, 8}},
      {"v[TEX3]", [] { glMultiTexCoord4f(GL_TEXTURE3, -1, -2, -3, -4); }, {-1, -2, -3, -4}},
      {"v[WGHT]", [] { glVertexAttrib4fARB(1, 9, 10, 11, 12); }, {9, 10, 11, 12}},
      {"v[6]", [] { glVertexAttrib4fARB(6, 3, 2, 1, 0); }, {3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    GLuint id = Load(std::string("!!VP1.0\nMOV o[HPOS], c[95];\nMOV o[TEX0], ") + c.reg + ";\nEND\n");
    ASSERT_TRUE(glIsProgramNV(id)) << c.reg << nvglProgramErrorString();
    glBindProgramNV(GL_VERTEX_PROGRAM_NV, id);
    glEnable(GL_VERTEX_PROGRAM_NV);
    // The attribute is set by the callback inside glBegin, ahead of the single vertex, and the
    // program copies its register to the texture coordinates that Feedback returns.
    std::vector<V4> got = Feedback({{0, 0, 0, 1}}, [&](int) { c.set(); });
    glDisable(GL_VERTEX_PROGRAM_NV);
    ASSERT_EQ(got.size(), 1u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[0][k], c.want[k], 1e-3) << c.reg << " component " << k;
    glDeleteProgramsNV(1, &id);
  }
}

TEST(NvglPrograms, AliasedAttributeArraysFeedTheConventionalInputs) {
  RACER_REQUIRE_GL();
  Fresh();
  // One vertex: position, normal, colour bytes, texture set 1, generic attribute 4.
  struct Vtx {
    // The members take 12 + 12 + 4 + 8 + 16 = 52 bytes with no padding, and that stride appears in
    // the log text expected below, so a change of layout changes that text too.
    float pos[3];
    float nrm[3];
    unsigned char col[4];
    float tex[2];
    float spec[4];
  } v = {{0, 0, 0}, {0.5f, 0.25f, -1}, {255, 0, 51, 102}, {7, 8}, {1, 2, 3, 4}};
  // Gathers the inputs into one result: x and y from texture set 1, z from the blue of the colour,
  // w from normal x plus attribute 4 x, which the program reads as v[COL1]. An array sent to the
  // wrong input changes at least one component.
  GLuint id = Load("!!VP1.0\nMOV o[HPOS], v[OPOS];\nMOV R1, v[COL1];\nADD R0, v[NRML], R1;\nMOV o[TEX0].xy, v[TEX1];\n"
                   "MOV o[TEX0].z, v[COL0].z;\nMOV o[TEX0].w, R0.x;\nEND\n");
  ASSERT_TRUE(glIsProgramNV(id)) << nvglProgramErrorString();
  nvglRecord(true);
  const GLsizei stride = sizeof(Vtx);
  // Client arrays are read when the draw happens, not when the pointer is set, so v has to stay
  // alive and in place until glDrawArrays.
  const char* base = reinterpret_cast<const char*>(&v);
  glVertexAttribPointerARB(0, 3, GL_FLOAT, GL_FALSE, stride, base + offsetof(Vtx, pos));
  glVertexAttribPointerARB(2, 3, GL_FLOAT, GL_FALSE, stride, base + offsetof(Vtx, nrm));
  glVertexAttribPointerARB(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, base + offsetof(Vtx, col));
  glVertexAttribPointerARB(9, 2, GL_FLOAT, GL_FALSE, stride, base + offsetof(Vtx, tex));
  glVertexAttribPointerARB(4, 4, GL_FLOAT, GL_FALSE, stride, base + offsetof(Vtx, spec));
  // The order of this list is the order of the log: five pointer calls and then five enables make
  // ten entries, with attribute 4 last.
  for (GLuint a : {0u, 2u, 3u, 9u, 4u}) glEnableVertexAttribArrayARB(a);
  nvglRecord(false);
  EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Normalised shorts cannot go to the texture-coordinate array as they are: said, not hidden.
  static const short kShorts[2] = {0, 0};
  glVertexAttribPointerARB(10, 2, GL_SHORT, GL_TRUE, 0, kShorts);
  EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
  // Unnormalised bytes are refused for the colour as well. The next call sets the accepted form
  // again, so the draw does not depend on what a refused call leaves behind.
  glVertexAttribPointerARB(3, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, base + offsetof(Vtx, col));
  EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
  glVertexAttribPointerARB(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, base + offsetof(Vtx, col));
  glBindProgramNV(GL_VERTEX_PROGRAM_NV, id);
  glEnable(GL_VERTEX_PROGRAM_NV);

  std::vector<GLfloat> buf(64);
  glFeedbackBuffer(64, GL_4D_COLOR_TEXTURE, buf.data());
  glRenderMode(GL_FEEDBACK);
  // The Feedback helper sends vertices one by one, so the array path needs its own pass. One point
  // gives 13 floats, which the count below checks before the values are read.
  glDrawArrays(GL_POINTS, 0, 1);
  int n = glRenderMode(GL_RENDER);
  glDisable(GL_VERTEX_PROGRAM_NV);
  // The arrays point into a local variable; left enabled, a later draw could read it after this
  // test has returned.
  for (GLuint a : {0u, 2u, 3u, 9u, 4u}) glDisableVertexAttribArrayARB(a);

  ASSERT_EQ(n, 13);
  EXPECT_FLOAT_EQ(buf[9], 7);
  EXPECT_FLOAT_EQ(buf[10], 8);
  EXPECT_NEAR(buf[11], 51 / 255.0, 1e-4);   // blue of the colour bytes
  EXPECT_FLOAT_EQ(buf[12], 0.5f + 1);       // normal x + attribute 4 x
  // The client texture unit chosen by the caller is left as it was.
  GLint client = 0;
  glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &client);
  EXPECT_EQ(client, GL_TEXTURE0);
  const std::vector<std::string>& log = nvglCallLog();
  ASSERT_EQ(log.size(), 10u);
  // The entry holds index, size, type, normalised flag and stride but no pointer, which would
  // differ between runs.
  EXPECT_EQ(log[0], "glVertexAttribPointer(0, 3, 0x1406, 0, 52)");
  EXPECT_EQ(log[3].rfind("glVertexAttribPointer(9, 2, 0x1406", 0), 0u) << log[3];
  EXPECT_EQ(log[9], "glEnableVertexAttribArray(4)");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteProgramsNV(1, &id);
}

TEST(NvglPrograms, TrackedMatricesFollowTheMatrixStateAfterBinding) {
  RACER_REQUIRE_GL();
  Fresh();
  // Sends the position through c[0] to c[3] as matrix rows, so the returned texture coordinates
  // are the transformed point. The c[4] read goes to texture set 1, which Feedback does not
  // return.
  GLuint id = Load("!!VP1.0\nDP4 o[TEX0].x, c[0], v[OPOS];\nDP4 o[TEX0].y, c[1], v[OPOS];\n"
                   "DP4 o[TEX0].z, c[2], v[OPOS];\nDP4 o[TEX0].w, c[3], v[OPOS];\n"
                   "DP3 o[TEX1].x, c[4], v[OPOS];\nMOV o[HPOS], c[95];\nEND\n");
  ASSERT_TRUE(glIsProgramNV(id));
  glProgramParameter4fNV(GL_VERTEX_PROGRAM_NV, 95, 0, 0, 0, 1);
  glProgramParameter4fNV(GL_VERTEX_PROGRAM_NV, 0, 9, 9, 9, 9);
  glBindProgramNV(GL_VERTEX_PROGRAM_NV, id);
  glEnable(GL_VERTEX_PROGRAM_NV);
  // Untracked: c[0] is the parameter written above.
  std::vector<V4> got = Feedback({{1, 2, 3, 1}});
  ASSERT_EQ(got.size(), 1u);
  // All of c[0] is 9 and the point is (1, 2, 3, 1), so the dot product is 9 * (1 + 2 + 3 + 1) =
  // 63.
  EXPECT_FLOAT_EQ(got[0][0], 9 * 7);

  // A tracked matrix fills four registers from the given address: this one takes c[0] to c[3] and
  // the next c[4] to c[7].
  glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 0, GL_MODELVIEW_PROJECTION_NV, GL_IDENTITY_NV);
  glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 4, GL_MODELVIEW, GL_INVERSE_TRANSPOSE_NV);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glScalef(2, 3, 4);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(10, 20, 30);  // changed after binding: the program still sees it
  got = Feedback({{1, 2, 3, 1}});
  ASSERT_EQ(got.size(), 1u);
  // The translation applies first and turns (1, 2, 3, 1) into (11, 22, 33, 1); the projection then
  // scales that to (22, 66, 132, 1).
  EXPECT_FLOAT_EQ(got[0][0], 2 * 11);
  EXPECT_FLOAT_EQ(got[0][1], 3 * 22);
  EXPECT_FLOAT_EQ(got[0][2], 4 * 33);
  EXPECT_FLOAT_EQ(got[0][3], 1);
  GLint query = 0;
  glGetTrackMatrixivNV(GL_VERTEX_PROGRAM_NV, 4, GL_TRACK_MATRIX_TRANSFORM_NV, &query);
  EXPECT_EQ(query, GL_INVERSE_TRANSPOSE_NV);

  // A tracked register cannot be written; reading it gives the matrix row.
  nvglGetError();
  glProgramParameter4fNV(GL_VERTEX_PROGRAM_NV, 1, 5, 5, 5, 5);
  EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  GLfloat row[4];
  glGetProgramParameterfvNV(GL_VERTEX_PROGRAM_NV, 1, GL_PROGRAM_PARAMETER_NV, row);
  // Register 1 is the second row of projection times modelview, (0, 3, 0, 3 * 20), which also
  // shows that the refused write of fives had no effect.
  EXPECT_FLOAT_EQ(row[1], 3);
  EXPECT_FLOAT_EQ(row[3], 60);

  // Untracking keeps the last tracked rows in the registers.
  glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 0, GL_NONE, GL_IDENTITY_NV);
  glMatrixMode(GL_MODELVIEW);
  // The matrix is changed after tracking ends. A register still following it would now give 2 and
  // 12 for x and z instead of 22 and 132.
  glLoadIdentity();
  got = Feedback({{1, 2, 3, 1}});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FLOAT_EQ(got[0][0], 2 * 11);
  EXPECT_FLOAT_EQ(got[0][2], 4 * 33);
  glDisable(GL_VERTEX_PROGRAM_NV);
  glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 4, GL_NONE, GL_IDENTITY_NV);
  glDeleteProgramsNV(1, &id);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(NvglPrograms, RefusedTextsAreNoProgramsAndSayWhere) {
  RACER_REQUIRE_GL();
  Fresh();
  struct Case {
    GLenum target;
    const char* text;
  } cases[] = {
      {GL_VERTEX_PROGRAM_NV, "!!VP1.0\nMOV o[HPOS], v[0];\nBAD;\nEND\n"},
      {GL_VERTEX_PROGRAM_NV, "!!ARBvp1.0\nMOV result.position, vertex.nothing;\nEND\n"},
      {GL_VERTEX_PROGRAM_NV, "!!VSP1.0\nEND\n"},
      {GL_FRAGMENT_PROGRAM_NV, "!!FP1.0\nEND\n"},
      {GL_FRAGMENT_PROGRAM_NV, "!!ARBfp1.0\nMOV result.color, nothing;\nEND\n"},
  };
  // Each text must fail in four visible ways: the name is no program, the error has a position, it
  // has a message, and the layer reports GL_INVALID_OPERATION. The list mixes NV and ARB texts,
  // unknown headers and both targets.
  for (const Case& c : cases) {
    GLuint id = 0;
    glGenProgramsNV(1, &id);
    glLoadProgramNV(c.target, id, static_cast<GLsizei>(std::strlen(c.text)), reinterpret_cast<const GLubyte*>(c.text));
    EXPECT_FALSE(glIsProgramNV(id)) << c.text;
    EXPECT_GE(nvglProgramErrorPosition(), 0) << c.text;
    EXPECT_STRNE(nvglProgramErrorString(), "") << c.text;
    EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_INVALID_OPERATION)) << c.text;
    glDeleteProgramsNV(1, &id);
  }
  DrainGLErrors();
  // A good text after a refused one in the same name makes it a program.
  GLuint id = 0;
  glGenProgramsNV(1, &id);
  // Differs from the good text only in lacking the write to o[HPOS], and that alone gets it
  // refused.
  const char bad[] = "!!VP1.0\nEND\n";
  const char good[] = "!!VP1.0\nMOV o[HPOS], v[0];\nEND\n";
  // sizeof counts the terminating zero of the array, which is not part of the program text, hence
  // the - 1.
  glLoadProgramNV(GL_VERTEX_PROGRAM_NV, id, sizeof bad - 1, reinterpret_cast<const GLubyte*>(bad));
  EXPECT_FALSE(glIsProgramNV(id));
  glLoadProgramNV(GL_VERTEX_PROGRAM_NV, id, sizeof good - 1, reinterpret_cast<const GLubyte*>(good));
  EXPECT_TRUE(glIsProgramNV(id));
  // -1 stands for no error, so a successful load must also clear the position left by the refused
  // one.
  EXPECT_EQ(nvglProgramErrorPosition(), -1);
  glDeleteProgramsNV(1, &id);
  DrainGLErrors();
}

TEST(NvglPrograms, FragmentTargetMapsToTheArbOne) {
  RACER_REQUIRE_GL();
  Fresh();
  EXPECT_EQ(nvglTarget(GL_FRAGMENT_PROGRAM_NV), static_cast<GLenum>(GL_FRAGMENT_PROGRAM_ARB));
  EXPECT_EQ(nvglTarget(GL_VERTEX_PROGRAM_NV), static_cast<GLenum>(GL_VERTEX_PROGRAM_ARB));
  // A value that is not one of the NV program targets passes through unchanged, so callers can map
  // any target without checking first.
  EXPECT_EQ(nvglTarget(GL_TEXTURE_2D), static_cast<GLenum>(GL_TEXTURE_2D));
  const char fp[] = "!!ARBfp1.0\nMOV result.color, program.local[3];\nEND\n";
  GLuint id = 0;
  glGenProgramsNV(1, &id);
  glLoadProgramNV(GL_FRAGMENT_PROGRAM_NV, id, sizeof fp - 1, reinterpret_cast<const GLubyte*>(fp));
  ASSERT_TRUE(glIsProgramNV(id));
  glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, id);
  GLint bound = 0;
  // Asking through the ARB query shows that both interfaces share one binding and one set of
  // names. The enable checks below do the same for the enabled state.
  glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), id);
  nvglEnable(GL_FRAGMENT_PROGRAM_NV);
  EXPECT_TRUE(nvglIsEnabled(GL_FRAGMENT_PROGRAM_NV));
  EXPECT_TRUE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, 0);
  glDeleteProgramsNV(1, &id);
}

TEST(NvglQueries, HiddenQuadCountsNothingVisibleQuadCountsPixels) {
  RACER_REQUIRE_GL();
  Fresh();
  GLuint q[3];
  glGenOcclusionQueriesNV(3, q);
  // Never begun: not available, count 0, and no error from the driver.
  GLuint avail = 7, count = 7;
  glGetOcclusionQueryuivNV(q[2], GL_PIXEL_COUNT_AVAILABLE_NV, &avail);
  glGetOcclusionQueryuivNV(q[2], GL_PIXEL_COUNT_NV, &count);
  EXPECT_EQ(avail, 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The quads run from -0.5 to 0.5, half the width and height of the viewport, so 64 by 64 gives
  // exactly 32 * 32 = 1024 pixels. The old viewport was saved above and is put back at the end.
  glViewport(0, 0, 64, 64);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
  auto quad = [](float z) {
    glBegin(GL_QUADS);
    glVertex3f(-0.5f, -0.5f, z);
    glVertex3f(0.5f, -0.5f, z);
    glVertex3f(0.5f, 0.5f, z);
    glVertex3f(-0.5f, 0.5f, z);
    glEnd();
  };
  // With identity matrices a z of -0.5 becomes depth 0.25. The quad at 0.5 has depth 0.75 and
  // fails GL_LESS; the one at -0.9 has depth 0.05 and passes everywhere.
  quad(-0.5f);  // the occluder, nearer
  glBeginOcclusionQueryNV(q[0]);
  quad(0.5f);
  glEndOcclusionQueryNV();
  glBeginOcclusionQueryNV(q[1]);
  quad(-0.9f);
  glEndOcclusionQueryNV();
  // Waits for the drawing to complete, so the availability check below does not depend on how fast
  // the server is.
  glFinish();
  GLint hidden = -1, visible = -1, hidden_avail = 0;
  glGetOcclusionQueryivNV(q[0], GL_PIXEL_COUNT_AVAILABLE_NV, &hidden_avail);
  glGetOcclusionQueryivNV(q[0], GL_PIXEL_COUNT_NV, &hidden);
  glGetOcclusionQueryivNV(q[1], GL_PIXEL_COUNT_NV, &visible);
  EXPECT_EQ(hidden_avail, 1);
  EXPECT_EQ(hidden, 0);
  EXPECT_EQ(visible, 32 * 32);
  // Beginning while one is active, or ending none, is the caller's error, not the driver's.
  glBeginOcclusionQueryNV(q[0]);
  glBeginOcclusionQueryNV(q[1]);
  EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  glEndOcclusionQueryNV();
  glEndOcclusionQueryNV();
  EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  glDeleteOcclusionQueriesNV(3, q);
  glDisable(GL_DEPTH_TEST);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(NvglLog, RecordsCallsInOrderAndStopsAtCapacityOnce) {
  RACER_REQUIRE_GL();
  Fresh();
  nvglRecord(true);
  glProgramParameter4fNV(GL_VERTEX_PROGRAM_NV, 7, 1, 2, 3, 4);
  nvglEnable(GL_FRAGMENT_PROGRAM_NV);
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  // Register 300 is out of range. The call is logged all the same, followed by a line naming its
  // error, so the log shows which call failed.
  glProgramParameter4fNV(GL_VERTEX_PROGRAM_NV, 300, 0, 0, 0, 0);
  // Enumerants are logged as the caller passed them: the enable shows the NV value, not the ARB
  // one it is mapped to.
  std::vector<std::string> want = {"glProgramParameter4fNV(0x8620, 7, 1, 2, 3, 4)", "glEnable(0x8870)", "glDisable(0x8870)",
                                   "glProgramParameter4fNV(0x8620, 300, 0, 0, 0, 0)",
                                   "error 0x0501 in glProgramParameter4fNV"};
  EXPECT_EQ(nvglCallLog(), want);
  EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_INVALID_VALUE));

  // Empties the log so that the count to capacity starts from zero.
  nvglClearCallLog();
  testing::internal::CaptureStdout();
  // Goes five calls past the capacity, so a notice printed on each dropped call would appear five
  // times in the captured output, where exactly one is expected.
  for (size_t i = 0; i < kNvglLogCapacity + 5; ++i) nvglEnable(GL_FRAGMENT_PROGRAM_NV);
  std::string out = testing::internal::GetCapturedStdout();
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  EXPECT_EQ(nvglCallLog().size(), kNvglLogCapacity);
  EXPECT_TRUE(nvglCallLogOverflow());
  EXPECT_EQ(out, "nvgl: call log full (65536 lines), further calls not logged\n");
  nvglRecord(false);
  // Clearing also resets the overflow flag, so a later recording starts with the full capacity
  // again.
  nvglClearCallLog();
  EXPECT_FALSE(nvglCallLogOverflow());
}

// What the layer knows the registers hold, and everything that makes it forget.
TEST(NvglKnownParams, HeldValuesAreForgottenWheneverTheRegisterMayHaveChanged) {
  RACER_REQUIRE_GL();
  Fresh();
  // b differs from a in the last component only, and minus_zero from zero only in a sign bit. The
  // two zeros compare equal as floats, so telling them apart takes a comparison of the bits.
  const GLfloat a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 5}, zero[4] = {0, 0, 0, 0}, minus_zero[4] = {-0.0f, 0, 0, 0};
  // Vertex parameters: only what was written, bit for bit.
  EXPECT_FALSE(nvglProgramParameterHolds(20, zero)) << "nothing written yet";
  glProgramParameter4fvNV(GL_VERTEX_PROGRAM_NV, 20, a);
  glProgramParameter4fvNV(GL_VERTEX_PROGRAM_NV, 21, zero);
  EXPECT_TRUE(nvglProgramParameterHolds(20, a));
  EXPECT_FALSE(nvglProgramParameterHolds(20, b));
  EXPECT_FALSE(nvglProgramParameterHolds(21, minus_zero));
  // An index past the registers is answered with false.
  EXPECT_FALSE(nvglProgramParameterHolds(256, a));
  // A write the layer passes on without following.
  glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 20, a);
  EXPECT_FALSE(nvglProgramParameterHolds(20, a));

  // Tracking: never held while tracked; untracking leaves the last rows, which are then known.
  glProgramParameter4fvNV(GL_VERTEX_PROGRAM_NV, 8, a);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(10, 20, 30);
  glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 8, GL_MODELVIEW, GL_IDENTITY_NV);
  EXPECT_FALSE(nvglProgramParameterHolds(8, a));
  glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 8, GL_NONE, GL_IDENTITY_NV);
  // First row of a translation by (10, 20, 30): the x offset sits in the last component. It
  // replaces the values written to register 8 before tracking.
  const GLfloat row0[4] = {1, 0, 0, 10};
  EXPECT_TRUE(nvglProgramParameterHolds(8, row0));
  glLoadIdentity();

  // Fragment locals belong to their program.
  const char fp[] = "!!ARBfp1.0\nMOV result.color, program.local[3];\nEND\n";
  GLuint ids[2] = {};
  // Both programs have the same text, so a difference in what is held can come only from which one
  // is bound.
  for (GLuint& id : ids) {
    glGenProgramsNV(1, &id);
    glLoadProgramNV(GL_FRAGMENT_PROGRAM_NV, id, sizeof fp - 1, reinterpret_cast<const GLubyte*>(fp));
  }
  glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, ids[0]);
  EXPECT_FALSE(nvglFragmentLocalHolds(3, zero));
  glProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, 3, a);
  EXPECT_TRUE(nvglFragmentLocalHolds(3, a));
  glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, ids[1]);
  EXPECT_FALSE(nvglFragmentLocalHolds(3, a)) << "another program";
  glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, ids[0]);
  EXPECT_TRUE(nvglFragmentLocalHolds(3, a));
  // A new text may start from other values.
  glLoadProgramNV(GL_FRAGMENT_PROGRAM_NV, ids[0], sizeof fp - 1, reinterpret_cast<const GLubyte*>(fp));
  EXPECT_FALSE(nvglFragmentLocalHolds(3, a));
  // The value is written again before each event that should forget it; otherwise the check after
  // that event would pass because nothing was held.
  glProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, 3, a);
  glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, sizeof fp - 1, fp);
  EXPECT_FALSE(nvglFragmentLocalHolds(3, a));
  // A deleted name given out again is a new program.
  glProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, 3, a);
  glDeleteProgramsNV(1, &ids[0]);
  // GL may or may not hand back the name just deleted. The check holds either way, as a new name
  // has had no local written.
  glGenProgramsNV(1, &ids[0]);
  glLoadProgramNV(GL_FRAGMENT_PROGRAM_NV, ids[0], sizeof fp - 1, reinterpret_cast<const GLubyte*>(fp));
  glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, ids[0]);
  EXPECT_FALSE(nvglFragmentLocalHolds(3, a));
  // A reset, and another context, forget everything.
  glProgramParameter4fvNV(GL_VERTEX_PROGRAM_NV, 20, a);
  const int first = glutGetWindow();
  // Creating a window makes its context current, so the question below is asked in a context where
  // the register was never written.
  const int second = glutCreateWindow("racer-test-second");
  EXPECT_FALSE(nvglProgramParameterHolds(20, a)) << "another context";
  glutDestroyWindow(second);
  // Destroying the second window leaves no current one to rely on, so the first is selected again
  // before any further GL call.
  glutSetWindow(first);
  glProgramParameter4fvNV(GL_VERTEX_PROGRAM_NV, 20, a);
  EXPECT_TRUE(nvglProgramParameterHolds(20, a));
  nvglReset();
  EXPECT_FALSE(nvglProgramParameterHolds(20, a));
  glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, 0);
  glDeleteProgramsNV(2, ids);
  EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
