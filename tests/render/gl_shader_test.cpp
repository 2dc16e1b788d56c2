// Program loaders on the headless server: files read within their size rules, refused texts,
// the constant setters, and a triangle drawn by an NV vertex program with tracked matrices and
// an ARB fragment program bound under the NV target.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gl/nvgl.h"
#include "render/glFragmentShader.h"
#include "render/glVertexShader.h"
#include "testsupport/gl_env.h"
#include "testsupport/temp_dir.h"

namespace {

// Feeds small program texts through the vertex and fragment loaders and judges the outcome by the
// returned id, captured stdout, the recorded GL calls and state read back from the context. The GL
// context, its error queue and the call log are shared between tests, so those needing GL call
// Fresh() first and drain the errors they provoke. The two texts here serve both as the good input
// that is padded or cut for the size rules and as the pair that draws the final triangle.
const char kVp[] =
    "!!VP1.0\n"
    "# clip position from the tracked model-view-projection, colour from c[20]\n"
    "DP4 o[HPOS].x, c[0], v[OPOS];\n"
    "DP4 o[HPOS].y, c[1], v[OPOS];\n"
    "DP4 o[HPOS].z, c[2], v[OPOS];\n"
    "DP4 o[HPOS].w, c[3], v[OPOS];\n"
    "MOV o[COL0], c[20];\n"
    "END\n";

// Reads local parameter 2, which belongs to the program object, so the constant must be set while
// this program is bound.
const char kFp[] =
    "!!ARBfp1.0\n"
    "MUL result.color, fragment.color, program.local[2];\n"
    "END\n";

// Errors are drained first because a leftover one would fail a later glGetError check. Recording
// ends up off, so a test must switch it on around the calls it wants logged.
void Fresh() {
  while (glGetError() != GL_NO_ERROR) {
  }
  nvglReset();
  nvglClearCallLog();
  nvglRecord(false);
}

// Text padded with blanks to exactly `size` bytes (the padding ends the text).
std::string Padded(std::string text, size_t size) {
  // resize would also shorten a longer text; the program texts passed here are far below the sizes
  // asked for.
  text.resize(size, ' ');
  return text;
}

// There is no RACER_REQUIRE_GL here, so a missing file has to be refused, with its message,
// without relying on a GL context.
TEST(GlShaderLoad, MissingVertexFileSaysOpenFailed) {
  testsupport::TempDir dir;
  std::string path = dir.File("vs/none.vp");
  testing::internal::CaptureStdout();
  unsigned id = GlVertexShader_createFromAsmFile(path.c_str());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(out, "GlVertexShader_createFromAsmFile [" + path + "] open failed\n");
}

TEST(GlShaderLoad, BrokenVertexTextIsRefusedWithTheMessage) {
  RACER_REQUIRE_GL();
  Fresh();
  testsupport::TempDir dir;
  // The MUL reads two different vertex attributes in one instruction, which VP1.0 forbids; the
  // rest of the text is well formed.
  std::string path = dir.Write("bad.vp", "!!VP1.0\nMOV o[HPOS], v[OPOS];\nMUL R0, v[0], v[1];\nEND\n");
  nvglRecord(true);
  testing::internal::CaptureStdout();
  unsigned id = GlVertexShader_createFromAsmFile(path.c_str());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(out, "### ERROR GlVertexShader_createFromAsmFile : [" + path + "] is not VertexShader Program!!\n");
  // The name was generated, loaded and deleted again.
  const std::vector<std::string>& log = nvglCallLog();
  // Guards front() and back() against an empty log and leaves room for the generate, load and
  // delete calls.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front().rfind("glGenProgramsNV(1)", 0), 0u);
  EXPECT_EQ(log.back().rfind("glDeletePrograms(", 0), 0u);
  nvglRecord(false);
  while (glGetError() != GL_NO_ERROR) {
  }
}

TEST(GlShaderLoad, VertexFileOf9000BytesIsReadToByte8191) {
  RACER_REQUIRE_GL();
  Fresh();
  testsupport::TempDir dir;
  // The program ends early; what follows byte 8191 would not parse.
  std::string good = Padded(kVp, 8191) + std::string(9000 - 8191, '!');
  std::string path = dir.Write("long.vp", good);
  nvglRecord(true);
  unsigned id = GlVertexShader_createFromAsmFile(path.c_str());
  nvglRecord(false);
  ASSERT_NE(id, 0u);
  bool seen = false;
  // The last logged argument is the length handed to GL: 8191, not the file's 9000.
  for (const std::string& l : nvglCallLog())
    if (l == "glLoadProgramNV(0x8620, " + std::to_string(id) + ", 8191)") seen = true;
  EXPECT_TRUE(seen);
  glDeleteProgramsNV(1, &id);

  // END only after the cut: the program seen is unfinished.
  std::string cut = Padded(std::string(kVp, std::strlen(kVp) - 4), 8191) + "END\n" + std::string(9000 - 8195, ' ');
  // The first 8191 bytes hold the program without its 4-byte END line, END fills bytes 8191 to
  // 8194, and 805 blanks bring the file to 9000. Read whole it would be complete, so a refusal
  // shows that the cut was applied.
  path = dir.Write("cut.vp", cut);
  // Captured just to keep the refusal message out of the test output; the text is dropped.
  testing::internal::CaptureStdout();
  EXPECT_EQ(GlVertexShader_createFromAsmFile(path.c_str()), 0u);
  testing::internal::GetCapturedStdout();
  while (glGetError() != GL_NO_ERROR) {
  }
}

TEST(GlShaderLoad, FragmentFileMustBeShorterThan10240Bytes) {
  RACER_REQUIRE_GL();
  Fresh();
  testsupport::TempDir dir;
  testing::internal::CaptureStdout();
  EXPECT_EQ(GlFragmentShader_createShaderFromFile(dir.File("none.fp").c_str()), 0u);
  EXPECT_EQ(GlFragmentShader_createShaderFromFile(dir.Write("full.fp", Padded(kFp, 10240)).c_str()), 0u);
  // One byte less than the refused file, which pins the limit: 10240 fails and 10239 loads.
  unsigned id = GlFragmentShader_createShaderFromFile(dir.Write("fits.fp", Padded(kFp, 10239)).c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // both refusals are silent
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(glIsProgramARB(id));
  EXPECT_EQ(GlFragmentShader_isRunnable(id), 1);
  GLint bound = 0;
  // A successful load leaves the program bound. The constant tests below depend on this, as they
  // set local parameters without binding anything themselves.
  glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &bound);
  EXPECT_EQ(static_cast<unsigned>(bound), id);
  glDeleteProgramsARB(1, &id);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlShaderLoad, FragmentTextThatDoesNotCompileGivesNoName) {
  RACER_REQUIRE_GL();
  Fresh();
  testsupport::TempDir dir;
  std::string path = dir.Write("bad.fp", "!!ARBfp1.0\nMUL result.color, fragment.color, nothing;\nEND\n");
  testing::internal::CaptureStdout();
  unsigned id = GlFragmentShader_createShaderFromFile(path.c_str());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(id, 0u);
  // Matching stops at the position number, so the test does not depend on where the driver places
  // the error.
  EXPECT_EQ(out.rfind("### ERROR GlFragmentShader_createShaderFromFile : [" + path + "] does not compile (position ", 0), 0u)
      << out;
  // Starts at -1 so that a 0 must have come from the query; 0 means the refused program is not
  // left bound.
  GLint bound = -1;
  glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &bound);
  EXPECT_EQ(bound, 0);
  while (glGetError() != GL_NO_ERROR) {
  }
}

TEST(GlShaderConstants, SettersFillMissingComponentsWithZero) {
  RACER_REQUIRE_GL();
  Fresh();
  const float v[4] = {1.5f, -2.5f, 3.5f, -4.5f};
  const float one = 9.0f;
  using Vec = std::array<float, 4>;
  // One setter overload: a label for failure output, the call with the register left open, and the
  // four components expected afterwards.
  struct Case {
    const char* what;
    std::function<void(int)> set;
    Vec want;
  };
  const Case vertex[] = {
      {"1", [&](int r) { GlVertexShader_setConstant1(r, one); }, {9, 0, 0, 0}},
      {"2v", [&](int r) { GlVertexShader_setConstant2(r, v); }, {1.5f, -2.5f, 0, 0}},
      {"2", [&](int r) { GlVertexShader_setConstant2(r, 7, 8); }, {7, 8, 0, 0}},
      {"3v", [&](int r) { GlVertexShader_setConstant3(r, v); }, {1.5f, -2.5f, 3.5f, 0}},
      {"3", [&](int r) { GlVertexShader_setConstant3(r, 1, 2, 3); }, {1, 2, 3, 0}},
      {"4v", [&](int r) { GlVertexShader_setConstant4(r, v); }, {1.5f, -2.5f, 3.5f, -4.5f}},
      {"4", [&](int r) { GlVertexShader_setConstant4(r, 4, 3, 2, 1); }, {4, 3, 2, 1}},
  };
  for (const Case& c : vertex) {
    // Fills the register with 11s first, so a component the setter fails to write shows up as 11
    // instead of passing as an old zero.
    GlVertexShader_setConstant4(5, 11, 11, 11, 11);
    c.set(5);
    Vec got{};
    glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, 5, got.data());
    EXPECT_EQ(got, c.want) << "GlVertexShader_setConstant" << c.what;
  }
  GlVertexShader_setConstant4(214, 1, 2, 3, 4);
  Vec high{};
  glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, 214, high.data());
  EXPECT_EQ(high, (Vec{1, 2, 3, 4}));

  const Case fragment[] = {
      {"1", [&](int i) { GlFragmentShader_setConstant1(i, one); }, {9, 0, 0, 0}},
      {"2v", [&](int i) { GlFragmentShader_setConstant2(i, v); }, {1.5f, -2.5f, 0, 0}},
      {"2", [&](int i) { GlFragmentShader_setConstant2(i, 7, 8); }, {7, 8, 0, 0}},
      {"3v", [&](int i) { GlFragmentShader_setConstant3(i, v); }, {1.5f, -2.5f, 3.5f, 0}},
      {"3", [&](int i) { GlFragmentShader_setConstant3(i, 1, 2, 3); }, {1, 2, 3, 0}},
      {"4v", [&](int i) { GlFragmentShader_setConstant4(i, v); }, {1.5f, -2.5f, 3.5f, -4.5f}},
      {"4", [&](int i) { GlFragmentShader_setConstant4(i, 4, 3, 2, 1); }, {4, 3, 2, 1}},
  };
  testsupport::TempDir dir;
  // Local parameters live in a program object, so one must be loaded, and thereby bound, before
  // the fragment setters run.
  unsigned fp = GlFragmentShader_createShaderFromFile(dir.Write("c.fp", kFp).c_str());
  ASSERT_NE(fp, 0u);
  for (const Case& c : fragment) {
    GlFragmentShader_setConstant4(17, 11, 11, 11, 11);
    c.set(17);
    Vec got{};
    glGetProgramLocalParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 17, got.data());
    EXPECT_EQ(got, c.want) << "GlFragmentShader_setConstant" << c.what;
  }
  glDeleteProgramsARB(1, &fp);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlShaderConstants, ValueAlreadyHeldIsNotWrittenAgain) {
  RACER_REQUIRE_GL();
  Fresh();
  testsupport::TempDir dir;
  unsigned fp = GlFragmentShader_createShaderFromFile(dir.Write("c.fp", kFp).c_str());
  ASSERT_NE(fp, 0u);
  // Runs f with a freshly cleared log and returns how many GL calls were recorded, so a skipped
  // write lowers the count.
  auto writes = [](const std::function<void()>& f) {
    nvglClearCallLog();
    nvglRecord(true);
    f();
    nvglRecord(false);
    return nvglCallLog().size();
  };
  using Vec = std::array<float, 4>;
  // Three writes from six calls: register 30 once, register 31 once, because setConstant1(0)
  // expands to the same four zeros, and local parameter 2 once, because the two-component form
  // already filled in the trailing zeros.
  EXPECT_EQ(writes([] {
              GlVertexShader_setConstant4(30, 1, 2, 3, 4);
              GlVertexShader_setConstant4(30, 1, 2, 3, 4);
              GlVertexShader_setConstant3(31, 0, 0, 0);
              GlVertexShader_setConstant1(31, 0.0f);
              GlFragmentShader_setConstant2(2, 0.5f, 0.25f);
              GlFragmentShader_setConstant4(2, 0.5f, 0.25f, 0, 0);
            }),
            3u);
  // Another value, -0 for 0, or a value changed behind the setters is written.
  EXPECT_EQ(writes([] {
              GlVertexShader_setConstant4(30, 1, 2, 3, 5);
              GlVertexShader_setConstant1(31, -0.0f);
              glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 30, 9, 9, 9, 9);
              GlVertexShader_setConstant4(30, 1, 2, 3, 5);
            }),
            4u);
  Vec got{};
  glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, 30, got.data());
  EXPECT_EQ(got, (Vec{1, 2, 3, 5}));
  glGetProgramLocalParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 2, got.data());
  EXPECT_EQ(got, (Vec{0.5f, 0.25f, 0, 0}));
  // After a reset (the context's programs torn down) nothing is taken as held.
  nvglReset();
  // Register 30 was last given these same values, so the single write shows that the reset forgot
  // them.
  EXPECT_EQ(writes([] { GlVertexShader_setConstant4(30, 1, 2, 3, 5); }), 1u);
  glDeleteProgramsARB(1, &fp);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlShaderDraw, TriangleFromTrackedMatricesAndConstantColourThroughBothPrograms) {
  RACER_REQUIRE_GL();
  Fresh();
  testsupport::TempDir dir;
  unsigned vp = GlVertexShader_createFromAsmFile(dir.Write("tri.vp", kVp).c_str());
  unsigned fp = GlFragmentShader_createShaderFromFile(dir.Write("tri.fp", kFp).c_str());
  ASSERT_NE(vp, 0u);
  ASSERT_NE(fp, 0u);

  // Saved for restoring at the end, since the viewport is context state that outlives this test.
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glViewport(0, 0, 100, 100);
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // With a 100 by 100 viewport, one unit is one pixel, so vertex coordinates can be compared
  // directly with pixel positions.
  glOrtho(0, 100, 0, 100, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  // kVp takes its clip position from c[0] to c[3], so matrix tracking has to be set up before
  // anything is drawn.
  GlVertexShader_setMatrix();
  GlVertexShader_setConstant4(20, 1.0f, 0.5f, 0.25f, 1.0f);
  glBindProgramNV(GL_VERTEX_PROGRAM_NV, vp);
  glEnable(GL_VERTEX_PROGRAM_NV);
  glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, fp);
  GlFragmentShader_setConstant4(2, 0.5f, 1.0f, 1.0f, 1.0f);  // after binding: this program's
  nvglEnable(GL_FRAGMENT_PROGRAM_NV);

  // Right triangle covering x >= 10, y >= 10, x + y <= 60; after the shift by 40 it covers x >=
  // 50, y >= 50, x + y <= 140.
  auto triangle = [] {
    glBegin(GL_TRIANGLES);
    glVertex2f(10, 10);
    glVertex2f(50, 10);
    glVertex2f(10, 50);
    glEnd();
  };
  triangle();
  glTranslatef(40, 40, 0);  // matrices changed with the program bound still take effect
  triangle();
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  glDisable(GL_VERTEX_PROGRAM_NV);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  std::vector<uint8_t> px = testsupport::ReadPixels(0, 0, 100, 100);
  // Four bytes per pixel and 100 pixels per row: (15, 15) starts at byte (15 * 100 + 15) * 4 =
  // 6060.
  auto at = [&](int x, int y) {
    const uint8_t* p = &px[(static_cast<size_t>(y) * 100 + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  // 0.5 * 255 = 127.5 and 0.25 * 255 = 63.75, hence 128 and 64; the tolerance of 1 below absorbs
  // rounding.
  const std::array<int, 4> lit = {128, 128, 64, 255};  // (1, .5, .25, 1) x (.5, 1, 1, 1)
  // One point inside each triangle: 15 + 15 is under 60, and 55 + 55 is under 140.
  for (auto xy : {std::array<int, 2>{15, 15}, {55, 55}})
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(at(xy[0], xy[1])[k], lit[k], 1) << xy[0] << "," << xy[1];
  // (45, 45) lies in the gap, past the first slanted edge (90 > 60) but short of the second
  // triangle's corner at 50; the other two lie outside both. Alpha is not checked.
  for (auto xy : {std::array<int, 2>{45, 45}, {5, 5}, {95, 95}})
    for (int k = 0; k < 3; ++k) EXPECT_EQ(at(xy[0], xy[1])[k], 0) << xy[0] << "," << xy[1];

  // Tracking covers four registers from the given address, so these two calls release c[0] to
  // c[7]. Left tracked, they would keep following the matrices; the setter test uses register 5,
  // which is in that range.
  glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 0, GL_NONE, GL_IDENTITY_NV);
  glTrackMatrixNV(GL_VERTEX_PROGRAM_NV, 4, GL_NONE, GL_IDENTITY_NV);
  glDeleteProgramsNV(1, &vp);
  glDeleteProgramsARB(1, &fp);
  // The modelview stack is still selected here, so this undoes the translation before the
  // projection is reset.
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

}  // namespace
