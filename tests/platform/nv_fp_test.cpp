// NV fragment-program texts through the layer: the ARB text each becomes and whether the driver
// compiles it, the texts refused with their position, and DECLARE'd named parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gl/nv_fp.h"
#include "platform/gl/nvgl.h"
#include "testsupport/gl_env.h"

namespace {

// Clears what an earlier case left behind: the driver's errors, the layer's state and the layer's
// own error. Call it only after RACER_REQUIRE_GL, as it needs a current context.
void Fresh() {
  // glGetError hands out one recorded flag a call, so it is repeated until none is left.
  while (glGetError() != GL_NO_ERROR) {
  }
  nvglReset();
  nvglGetError();
}

// Returns the generated name whether or not the text was accepted; callers ask glIsProgramNV and
// delete the name in both cases. The target can be changed to try a text under the wrong one.
GLuint LoadFragment(const std::string& text, GLenum target = GL_FRAGMENT_PROGRAM_NV) {
  GLuint id = 0;
  glGenProgramsNV(1, &id);
  glLoadProgramNV(target, id, static_cast<GLsizei>(text.size()), reinterpret_cast<const GLubyte*>(text.data()));
  return id;
}

// Part of each text built by Program. NV's own p[] parameters take locals 0 to 63, so `kd` becomes
// program.local[64] and `ks`, declared second, program.local[65].
const char kDecls[] = "DECLARE kd = {1, -2.5, 3e-1, 4};\nDECLARE ks;\n";

// Puts the declarations before the body, so a body that declares `kd` again is a duplicate, and
// error positions are shifted by the header and these two lines.
std::string Program(const std::string& body) { return std::string("!!FP1.0\n") + kDecls + body + "\nEND\n"; }

TEST(NvFragmentPrograms, TextsBecomeArbTextsTheDriverCompiles) {
  RACER_REQUIRE_GL();
  // The pairs cover register names, negation, swizzles, write masks and _SAT. The precision
  // letters R, H and X vanish, as in MULH_SAT to MUL_SAT, since the ARB text has no
  // per-instruction precision.
  struct Case {
    const char* nv;
    const char* arb;  // the instruction line of the ARB text
  } cases[] = {
      {"MOV o[COLR], f[COL0];", "MOV result.color, fragment.color.primary;"},
      {"MOVR o[COLR].xyz, -f[TEX3].wzyx;", "MOV result.color.xyz, -fragment.texcoord[3].wzyx;"},
      {"MOVH o[COLR].w, f[FOGC].x;", "MOV result.color.w, fragment.fogcoord.x;"},
      {"ADD_SAT o[COLR], f[WPOS], p[3];", "ADD_SAT result.color, fragment.position, program.local[3];"},
      {"MULH_SAT o[COLR], f[COL1], -p[63].x;", "MUL_SAT result.color, fragment.color.secondary, -program.local[63].x;"},
      {"SUBR o[COLR], f[TEX7], kd;", "SUB result.color, fragment.texcoord[7], program.local[64];"},
      {"DP3 o[COLR], kd, ks.y;", "DP3 result.color, program.local[64], program.local[65].y;"},
      {"DP4X o[COLR], f[TEX0], ks;", "DP4 result.color, fragment.texcoord[0], program.local[65];"},
      {"DST o[COLR], f[TEX0], f[TEX1];", "DST result.color, fragment.texcoord[0], fragment.texcoord[1];"},
      {"MAX o[COLR], f[TEX0], -kd;", "MAX result.color, fragment.texcoord[0], -program.local[64];"},
      {"MIN o[COLR], f[TEX0], kd;", "MIN result.color, fragment.texcoord[0], program.local[64];"},
      {"SGE o[COLR], f[TEX0], kd;", "SGE result.color, fragment.texcoord[0], program.local[64];"},
      {"SLT o[COLR], f[TEX0], kd;", "SLT result.color, fragment.texcoord[0], program.local[64];"},
      {"FLR o[COLR], f[TEX2];", "FLR result.color, fragment.texcoord[2];"},
      {"FRC o[COLR], f[TEX2];", "FRC result.color, fragment.texcoord[2];"},
      {"LIT_SAT o[COLR], f[TEX2];", "LIT_SAT result.color, fragment.texcoord[2];"},
      {"EX2 o[COLR], f[TEX2].x;", "EX2 result.color, fragment.texcoord[2].x;"},
      {"LG2 o[COLR], f[TEX2].y;", "LG2 result.color, fragment.texcoord[2].y;"},
      {"RCP o[COLR], -f[TEX2].z;", "RCP result.color, -fragment.texcoord[2].z;"},
      {"RSQR o[COLR], f[TEX2].w;", "RSQ result.color, fragment.texcoord[2].w;"},
      {"COS o[COLR], kd.x;", "COS result.color, program.local[64].x;"},
      {"SIN o[COLR], kd.y;", "SIN result.color, program.local[64].y;"},
      {"POW o[COLR], f[TEX2].x, ks.w;", "POW result.color, fragment.texcoord[2].x, program.local[65].w;"},
      {"MAD o[COLR], kd, ks.y, f[COL0];", "MAD result.color, program.local[64], program.local[65].y, fragment.color.primary;"},
      {"LRP o[COLR], f[TEX1].x, f[COL0], f[COL1];", "LRP result.color, fragment.texcoord[1].x, fragment.color.primary, fragment.color.secondary;"},
      {"TEX o[COLR], f[TEX0], TEX0, 2D;", "TEX result.color, fragment.texcoord[0], texture[0], 2D;"},
      {"TEX_SAT o[COLR], f[TEX1], TEX15, CUBE;", "TEX_SAT result.color, fragment.texcoord[1], texture[15], CUBE;"},
      {"TXP o[COLR], f[TEX2], TEX3, 2D;", "TXP result.color, fragment.texcoord[2], texture[3], 2D;"},
      {"TXP_SAT o[COLR], f[TEX2], TEX4, CUBE;", "TXP_SAT result.color, fragment.texcoord[2], texture[4], CUBE;"},
      {"MOVR H63.xw, f[COL0];\nMOVR o[COLR], H63;", "MOV result.color, H63;"},
  };
  for (const Case& c : cases) {
    Fresh();
    const std::string text = Program(c.nv);
    nvfp::Result r = nvfp::Translate(text.data(), text.size());
    ASSERT_TRUE(r.ok) << c.nv << ": " << r.error;
    // The newlines on both sides make this a match of a whole line, so extra text before or after
    // the instruction would fail.
    EXPECT_NE(r.arb.find(std::string("\n") + c.arb + "\n"), std::string::npos) << c.nv << "\n" << r.arb;
    // The header with its newline is 11 characters and must come first in the ARB text.
    EXPECT_EQ(r.arb.compare(0, 11, "!!ARBfp1.0\n"), 0);
    // The same text now goes through the layer to the driver, which shows that the ARB text is not
    // just as expected but also compiles.
    GLuint id = LoadFragment(text);
    EXPECT_TRUE(glIsProgramNV(id)) << c.nv << ": " << nvglProgramErrorString() << "\n" << r.arb;
    // -1 is the position reported when there is no error.
    EXPECT_EQ(nvglProgramErrorPosition(), -1) << c.nv;
    EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.nv;
    glDeleteProgramsNV(1, &id);
  }
}

TEST(NvFragmentPrograms, TemporariesReadBeforeWrittenStartAtZero) {
  // R1 is read by the instruction that first writes it, and that write covers x and y alone, so it
  // needs clearing. R2 is written in full before its first read, so no clearing line may appear
  // for it.
  const std::string text = "!!FP1.0\nADD R1.xy, R1, f[COL0];\nMOV R2, R1.x;\nMOV o[COLR], R2;\nEND\n";
  nvfp::Result r = nvfp::Translate(text.data(), text.size());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NE(r.arb.find("TEMP R1;\nTEMP R2;\n"), std::string::npos) << r.arb;
  EXPECT_NE(r.arb.find("MOV R1, nvZero;\n"), std::string::npos) << r.arb;
  EXPECT_EQ(r.arb.find("MOV R2, nvZero;"), std::string::npos) << r.arb;
}

TEST(NvFragmentPrograms, DeclaredValuesFillTheWayNvDoes) {
  // Covers a full vector, no value at all, a short vector, a bare scalar and numbers with the
  // digits before or after the point left out.
  const std::string text = "!!FP1.0\nDECLARE a = {1, -2.5, 3e-1, 4};\nDECLARE b;\nDECLARE c = {0.5};\n"
                           "DECLARE d = -2;\nDECLARE e = {.25, 2.};\nMOV o[COLR], e;\nEND\n";
  nvfp::Result r = nvfp::Translate(text.data(), text.size());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.named.size(), 5u);
  // A short vector is filled from (0, 0, 0, 1), so {0.5} becomes (0.5, 0, 0, 1). A scalar is
  // copied to all four components, and a name without a value starts as four zeros.
  const float want[5][4] = {{1, -2.5f, 0.3f, 4}, {0, 0, 0, 0}, {0.5f, 0, 0, 1}, {-2, -2, -2, -2}, {0.25f, 2, 0, 1}};
  for (int i = 0; i < 5; ++i) {
    // Declared names take the locals after the numbered ones, one each in order of declaration.
    EXPECT_EQ(r.named[i].local, nvfp::kLocalCount + i);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(r.named[i].value[k], want[i][k]) << r.named[i].name << " " << k;
  }
}

TEST(NvFragmentPrograms, RefusedTextsAreNoProgramsAndSayWhere) {
  RACER_REQUIRE_GL();
  struct Case {
    // The marker states where the error must be reported, which spares the table hand-counted
    // offsets.
    const char* nv;     // the body; the error lies at the first "@" (removed)
    const char* error;  // part of the error text
  } cases[] = {
      {"@KIL GT;", "unknown instruction 'KIL'"},
      {"@DDX R0, f[TEX0];", "unknown instruction 'DDX'"},
      {"@MOVC o[COLR], f[COL0];", "unknown instruction 'MOVC'"},
      {"MUL o[COLR], f[COL0], @kdiffuse;", "undeclared name 'kdiffuse'"},
      {"MOV o[@COLH], f[COL0];", "only o[COLR]"},
      {"MOV o[@DEPR].z, f[COL0].x;", "only o[COLR]"},
      {"MOV o[COLR] @(GT), f[COL0];", "condition codes"},
      {"MOV o[COLR], @{1, 2, 3, 4};", "inline constants"},
      {"MOV o[COLR], @|f[COL0]|;", "absolute-value"},
      {"MOV o[COLR], f[@TEX8];", "unknown fragment attribute"},
      {"MOV o[COLR], p[@64];", "out of range"},
      {"MOV R0, @o[COLR];", "cannot be read"},
      {"MOV @f[COL0], R0;", "cannot be written"},
      {"TEX o[COLR], f[TEX0], TEX0, @3D;", "texture target '3D'"},
      {"TEX o[COLR], f[TEX0], @TEX16, 2D;", "texture unit"},
      {"RCP o[COLR], @f[TEX0];", "scalar source"},
      {"MOV o[COLR], f[COL0].@xz;", "bad swizzle"},
      {"DECLARE @kd;", "declared twice"},
      {"DECLARE @R3;", "register name"},
      {"DECLARE q = {1, 2, 3, 4, @5};", "more than four"},
      {"MOV o[COLR], f[COL0] @MOV o[COLR], f[COL1];", "expected ';'"},
  };
  for (const Case& c : cases) {
    Fresh();
    std::string body = c.nv;
    // The marker's index in the body is also the index of the faulty token once the marker is
    // removed.
    const size_t at = body.find('@');
    body.erase(at, 1);
    const std::string text = Program(body);
    // The body starts after the 8 characters of the header line and the 45 of the declarations.
    // For "MOV o[@COLH], f[COL0];" the marker is at 6, so the expected position is 53 + 6 = 59.
    const int where = static_cast<int>(text.find(body) + at);
    GLuint id = LoadFragment(text);
    EXPECT_FALSE(glIsProgramNV(id)) << c.nv;
    EXPECT_EQ(nvglProgramErrorPosition(), where) << c.nv << ": " << nvglProgramErrorString();
    // Matches a part of the message, so the wording around it may change without touching the
    // table.
    EXPECT_NE(std::string(nvglProgramErrorString()).find(c.error), std::string::npos)
        << c.nv << ": " << nvglProgramErrorString();
    // A refused text leaves an error in the layer too, so a caller that checks only nvglGetError
    // still learns of it.
    EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_INVALID_OPERATION)) << c.nv;
    glDeleteProgramsNV(1, &id);
  }
  // Without END, and without a colour written.
  Fresh();
  GLuint id = LoadFragment("!!FP1.0\nMOV o[COLR], f[COL0];\n");
  EXPECT_FALSE(glIsProgramNV(id));
  EXPECT_NE(std::string(nvglProgramErrorString()).find("missing END"), std::string::npos);
  glDeleteProgramsNV(1, &id);
  const std::string no_colour = Program("MOV R0, f[COL0];");
  id = LoadFragment(no_colour);
  EXPECT_FALSE(glIsProgramNV(id));
  // That no colour was written is known only when the program ends, so the error is placed at END,
  // searched from the back of the text.
  EXPECT_EQ(nvglProgramErrorPosition(), static_cast<int>(no_colour.rfind("END")));
  EXPECT_NE(std::string(nvglProgramErrorString()).find("o[COLR] is never written"), std::string::npos);
  glDeleteProgramsNV(1, &id);
  // A fragment text under the vertex target, and any text under target 0, is no program.
  for (GLenum target : {static_cast<GLenum>(GL_VERTEX_PROGRAM_NV), static_cast<GLenum>(0)}) {
    Fresh();
    id = LoadFragment(Program("MOV o[COLR], f[COL0];"), target);
    EXPECT_FALSE(glIsProgramNV(id)) << target;
    EXPECT_NE(nvglGetError(), static_cast<GLenum>(GL_NO_ERROR)) << target;
    glDeleteProgramsNV(1, &id);
  }
  Fresh();
  // Target, name and text are all absent at once; the call must end in an error without reading
  // the null text.
  glLoadProgramNV(0, 0, 0, nullptr);
  EXPECT_NE(nvglGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

std::vector<float> Named(GLuint id, const char* name) {
  // Filled with a value no test sets, so a query that writes nothing can be told from one that
  // returned zeros.
  std::vector<float> v(4, -99.0f);
  // The name goes in with its length, without counting a terminator. SetNamed below does the same.
  glGetProgramNamedParameterfvNV(id, static_cast<GLsizei>(std::string(name).size()),
                                 reinterpret_cast<const GLubyte*>(name), v.data());
  return v;
}

// `v` must hold four floats, because the call reads four from its data.
void SetNamed(GLuint id, const char* name, std::vector<float> v) {
  glProgramNamedParameter4fvNV(id, static_cast<GLsizei>(std::string(name).size()),
                               reinterpret_cast<const GLubyte*>(name), v.data());
}

TEST(NvFragmentPrograms, NamedParametersSetReadBackAndRefuseWhatIsNotDeclared) {
  RACER_REQUIRE_GL();
  Fresh();
  GLuint fp = LoadFragment(Program("MAD o[COLR], kd, ks, f[COL0];"));
  ASSERT_TRUE(glIsProgramNV(fp)) << nvglProgramErrorString();
  // The values given in the DECLARE are in place as soon as the text is loaded, before anything is
  // set.
  EXPECT_EQ(Named(fp, "kd"), (std::vector<float>{1, -2.5f, 0.3f, 4}));
  EXPECT_EQ(Named(fp, "ks"), (std::vector<float>{0, 0, 0, 0}));

  SetNamed(fp, "ks", {0.8f, 0, 0, 0});
  EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(Named(fp, "ks"), (std::vector<float>{0.8f, 0, 0, 0}));
  // Read again to show that setting one name leaves the other's slot untouched.
  EXPECT_EQ(Named(fp, "kd"), (std::vector<float>{1, -2.5f, 0.3f, 4}));
  // The name is `len` bytes: "ksx" with length 2 is "ks".
  glProgramNamedParameter4fNV(fp, 2, reinterpret_cast<const GLubyte*>("ksx"), 1, 2, 3, 4);
  EXPECT_EQ(Named(fp, "ks"), (std::vector<float>{1, 2, 3, 4}));

  // An undeclared name: the NV error, nothing changes.
  SetNamed(fp, "k_diffuse", {5, 5, 5, 5});
  EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
  EXPECT_EQ(Named(fp, "kd"), (std::vector<float>{1, -2.5f, 0.3f, 4}));
  EXPECT_EQ(Named(fp, "ks"), (std::vector<float>{1, 2, 3, 4}));
  // The failed query must leave the output alone, so the -99 fill comes back. It also raises an
  // error of its own, separate from the one already read after the set.
  EXPECT_EQ(Named(fp, "k_diffuse"), (std::vector<float>(4, -99.0f)));
  EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_INVALID_VALUE));

  // A vertex program, a name that is no program, and 0 take no named parameters.
  const std::string vp = "!!VP1.0\nMOV o[HPOS], v[OPOS];\nEND\n";
  GLuint vid = 0;
  glGenProgramsNV(1, &vid);
  glLoadProgramNV(GL_VERTEX_PROGRAM_NV, vid, static_cast<GLsizei>(vp.size()), reinterpret_cast<const GLubyte*>(vp.data()));
  ASSERT_TRUE(glIsProgramNV(vid));
  // `fp + 1000` is a name this test never generated. All three give INVALID_OPERATION, unlike an
  // undeclared name in a valid fragment program, which gives INVALID_VALUE.
  for (GLuint id : {vid, fp + 1000, 0u}) {
    SetNamed(id, "kd", {7, 7, 7, 7});
    EXPECT_EQ(nvglGetError(), static_cast<GLenum>(GL_INVALID_OPERATION)) << id;
  }
  // The refused calls used the name `kd`, so a write that had reached the fragment program by
  // mistake would show here.
  EXPECT_EQ(Named(fp, "kd"), (std::vector<float>{1, -2.5f, 0.3f, 4}));

  // Setting a named parameter leaves the caller's binding alone.
  glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, 0);
  SetNamed(fp, "kd", {0, 1, 0, 1});
  // Starts at a value that is no binding, so a query that fails to write is caught.
  GLint bound = -1;
  glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &bound);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteProgramsNV(1, &fp);
  glDeleteProgramsNV(1, &vid);
}

}  // namespace
