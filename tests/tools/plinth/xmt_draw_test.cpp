// The viewer's drawing on the headless server: the index count of every primitive type, the
// material state (culling, light model, blend with its out-of-range lines and the factor 0 that
// keeps the blend before), the texture state (combiner or modulate, wrap and filter with their
// lines), the pass state, the shader pair around opaque nodes only (the NV layer's call log), set
// 293, and a textured triangle in its place on the screen.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/build_settings.h"
#include "core/memory.h"
#include "platform/gl/nvgl.h"
#include "testsupport/gl_env.h"
#include "testsupport/plinth_xmt_writer.h"
#include "testsupport/viewer_pair.h"
#include "tests/tools/plinth/viewer_set.h"
#include "tools/plinth/shader.h"
#include "tools/plinth/xmt_draw.h"

namespace {

using namespace testsupport;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Loads generated model sets into slot 0, runs the viewer's drawing functions on them and reads
// back GL state, a vertex query, the recorded NV calls or pixels. Expected values are worked out
// here from the same set's fields. The drawing takes its flags and shader context from globals, so
// the fixture sets those before each test. State tests first write values that the call has to
// replace or leave alone, then look at what is there afterwards. The two picture tests share one
// drawing routine and one table of probe points.
constexpr int kKind = 20;  // a set drawn object by object (outside the car sets)

// rfind with start position 0 can match only at the beginning, so this counts entries that start
// with the prefix, not those that contain it.
int Count(const std::vector<std::string>& log, const std::string& prefix) {
  return int(std::count_if(log.begin(), log.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// For state with a single value only. GL writes nothing when a query fails, so an unknown name
// reads as 0.
GLint GetInt(GLenum e) {
  GLint v = 0;
  glGetIntegerv(e, &v);
  return v;
}

// The viewer's flags, its shader context and slot 0 are process-wide, so a test must find them in
// a known state and must not leave them pointing at its own members.
class ViewerDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    hmmInit();
    // GL can hold several error flags and each call clears one. Draining them makes the final
    // glGetError checks speak for this test alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    kept_.reset(new viewertest::KeptGlState);
    plinth::shadeFlag = 0;
    // 1 selects the texture combiner and 0 plain modulate. The texture test goes through both
    // values and ends on 1 again.
    plinth::testFlag = 1;
    plinth::s_shader_context = nullptr;
  }
  void TearDown() override {
    // Recording stops before the log is cleared, so the calls made by the cleanup below do not
    // land in it.
    nvglRecord(false);
    nvglClearCallLog();
    // The global may point at pair_, which dies with the fixture, so it is dropped here before
    // that happens.
    plinth::s_shader_context = nullptr;
    plinth::FreeObjectData(0);
    kept_.reset();
  }
  // Valid only after a set is loaded into slot 0. The index is not checked against the object
  // count.
  plinth::OBJECT* Object(int i) { return &plinth::GetXmtset(0)->pObjTbl[i]; }
  // The viewer's assembly pair as the drawing's shader pair; false when it did not load.
  bool UsePair() {
    CaptureStdout();
    const bool loaded = LoadViewerPair(&pair_);
    GetCapturedStdout();
    // Set even when the load failed, so callers assert on the result before they draw.
    plinth::s_shader_context = &pair_;
    return loaded;
  }
  ShaderAsmContext pair_;
  TempDir dir_;
  std::unique_ptr<viewertest::KeptGlState> kept_;
};

TEST(ViewerTables, PrimitiveTypesAndIndexCounts) {
  const GLenum modes[] = {GL_POINTS,    GL_LINES,          GL_LINE_LOOP,   GL_LINE_STRIP,
                          GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,
                          GL_QUAD_STRIP, GL_POLYGON};
  for (uint32_t t = 1; t <= 10; ++t) {
    EXPECT_EQ(plinth::convertPrimitiveTypeGL(t), modes[t - 1]) << t;
    // Types count from 1 while the table counts from 0, so type 5, the triangle list, sits in
    // entry 4.
    EXPECT_EQ(plinth::primitiveType[t - 1].dxPrimitiveType, t);
  }
  EXPECT_STREQ(plinth::primitiveType[4].name, "D3DPT_TRIANGLELIST");
  // 0 and 11 are the neighbours just outside the valid types 1 to 10. Whatever mode they convert
  // to must draw no indices.
  EXPECT_EQ(plinth::calcIndexCountGL(plinth::convertPrimitiveTypeGL(0), 10), 0u);
  EXPECT_EQ(plinth::calcIndexCountGL(plinth::convertPrimitiveTypeGL(11), 10), 0u);

  // With n primitives: lines take 2n, a line strip n + 1, triangles 3n, triangle strips and fans n
  // + 2, quads 4n and a quad strip 2n + 2, so 7 gives 16. An unknown mode gives 0 without a
  // message.
  struct Case {
    GLenum mode;
    uint32_t count, indices;
  } cases[] = {{GL_POINTS, 7, 7},         {GL_LINES, 7, 14},       {GL_LINE_LOOP, 7, 7},
               {GL_LINE_STRIP, 7, 8},     {GL_TRIANGLES, 10, 30},  {GL_TRIANGLE_STRIP, 7, 9},
               {GL_TRIANGLE_FAN, 7, 9},   {GL_QUADS, 7, 28},       {GL_QUAD_STRIP, 7, 16},
               {0x1234, 7, 0}};
  for (const Case& c : cases) {
    CaptureStdout();
    EXPECT_EQ(plinth::calcIndexCountGL(c.mode, c.count), c.indices) << c.mode;
    EXPECT_EQ(GetCapturedStdout(), "") << c.mode;
  }
  // A polygon is the one mode that also reports itself: no indices, and a line with the count it
  // was given.
  CaptureStdout();
  EXPECT_EQ(plinth::calcIndexCountGL(GL_POLYGON, 10), 0u);
  EXPECT_EQ(GetCapturedStdout(), "primitive_count : 10\n");
}

// Each type drawn with a count of 10 reads the indices its mode needs: the driver counts the
// vertices submitted.
TEST_F(ViewerDraw, EveryPrimitiveTypeDrawsItsIndexCount) {
  ASSERT_EQ(viewertest::LoadSet(dir_, kKind, ViewerPrimitiveSet(10)), 1);
  // The same rules for a count of 10, in type order: the quad strip is 2 * 10 + 2 = 22 and the
  // polygon submits nothing.
  const GLuint expect[10] = {10, 20, 10, 11, 30, 12, 12, 40, 22, 0};
  GLuint query = 0;
  glGenQueries(1, &query);
  for (int k = 0; k < 10; ++k) {
    CaptureStdout();
    glBeginQuery(GL_VERTICES_SUBMITTED_ARB, query);
    plinth::drawObject(uint32_t(k), 0);
    glEndQuery(GL_VERTICES_SUBMITTED_ARB);
    const std::string out = GetCapturedStdout();
    // 99 is none of the expected counts, so a query that writes no result cannot pass by chance.
    GLuint n = 99;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &n);
    EXPECT_EQ(n, expect[k]) << "type " << k + 1;
    EXPECT_EQ(out, k == 9 ? "primitive_count : 10\n" : "") << "type " << k + 1;
  }
  glDeleteQueries(1, &query);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ViewerDraw, MaterialsSetCullingLightAndBlend) {
  const XmtModelSet set = ViewerMaterialSet();
  ASSERT_EQ(viewertest::LoadSet(dir_, kKind, set), 1);
  const std::vector<XmtMaterial>& mats = set.objects[0].materials;
  const GLfloat sentinel[4] = {0.5f, 0.25f, 0.125f, 1};
  for (size_t i = 0; i < mats.size(); ++i) {
    const uint32_t a = mats[i].attrib;
    // The attribute word holds flags in bits 0-7, the source factor in 8-11, the destination
    // factor in 12-15 and the operation in 16-18. Source 4, destination 6 and operation 4 with no
    // flags make 0x46400.
    const uint32_t flags = a & 0xFF, src = (a >> 8) & 0xF, dst = (a >> 12) & 0xF, op = (a >> 16) & 7;
    SCOPED_TRACE("material " + std::to_string(i));
    // The state a material with source factor 0 must keep.
    glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR);
    glBlendEquation(GL_MAX);
    // Only a two-sided material may write the back face. For the others this odd colour has to
    // survive the call.
    glMaterialfv(GL_BACK, GL_DIFFUSE, sentinel);
    CaptureStdout();
    plinth::vkx_setGlMaterial(Object(0), int32_t(i), 0);
    const std::string out = GetCapturedStdout();

    // Flag 2 turns culling off and flag 4 turns two-sided lighting on. They are independent, so a
    // material may have either, both or neither.
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), (flags & 2) ? GL_FALSE : GL_TRUE);
    if (!(flags & 2)) {
      EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), GL_BACK);
    }
    EXPECT_EQ(GetInt(GL_LIGHT_MODEL_TWO_SIDE), (flags & 4) ? 1 : 0);
    const XmtColor& c = set.objects[0].colors[mats[i].index_color];
    GLfloat front[4], back[4], amb[4], spec[4], emis[4], shin = -1;
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, front);
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, back);
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, amb);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, spec);
    glGetMaterialfv(GL_FRONT, GL_EMISSION, emis);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shin);
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(front[k], c.diffuse[k]);
      EXPECT_FLOAT_EQ(back[k], (flags & 4) ? c.diffuse[k] : sentinel[k]);
      EXPECT_FLOAT_EQ(amb[k], c.ambient[k]);
      EXPECT_FLOAT_EQ(spec[k], c.specular[k]);
      EXPECT_FLOAT_EQ(emis[k], c.emissive[k]);
    }
    EXPECT_FLOAT_EQ(shin, c.power);

    std::string lines;
    // The lines come in the order source, destination, operation. A bad destination is reported
    // even when the source is 0, but the operation is looked at only when the source is not 0.
    if (src > 10) lines += "src_blend_factor: " + std::to_string(src) + "\n";
    if (dst > 10) lines += "dst_blend_factor: " + std::to_string(dst) + "\n";
    if (src != 0 && op > 4) lines += "blend_operation: " + std::to_string(op) + "\n";
    EXPECT_EQ(out, lines);
    // Source 0 leaves the whole blend state alone, equation included, not just the source factor.
    if (src == 0) {
      EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_ONE_MINUS_DST_ALPHA);
      EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_DST_COLOR);
      EXPECT_EQ(GetInt(GL_BLEND_EQUATION_RGB), GL_MAX);
      continue;
    }
    // Factors above 10 fall back to GL_ONE for the source and GL_ZERO for the destination, which
    // is plain replacement. For an operation above 4 the equation must read GL_MAX, the value set
    // before the call.
    EXPECT_EQ(GLenum(GetInt(GL_BLEND_SRC_RGB)), src <= 10 ? plinth::gl_blend_tbl[src] : GLenum(GL_ONE));
    EXPECT_EQ(GLenum(GetInt(GL_BLEND_DST_RGB)), dst <= 10 ? plinth::gl_blend_tbl[dst] : GLenum(GL_ZERO));
    EXPECT_EQ(GLenum(GetInt(GL_BLEND_EQUATION_RGB)), op <= 4 ? plinth::gl_blendop_tbl[op] : GLenum(GL_MAX));
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Factor 0 keeps what the material before set, in a real sequence of materials.
TEST_F(ViewerDraw, SourceFactorZeroKeepsThePreviousBlend) {
  ASSERT_EQ(viewertest::LoadSet(dir_, kKind, ViewerMaterialSet()), 1);
  plinth::vkx_setGlMaterial(Object(0), 4, 0);  // src 4, dst 6, op 4
  plinth::vkx_setGlMaterial(Object(0), 0, 0);  // src 0
  EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
  EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_DST_ALPHA);
  EXPECT_EQ(GetInt(GL_BLEND_EQUATION_RGB), GL_MAX);
}

TEST_F(ViewerDraw, TexturesSetEnvironmentWrapAndFilter) {
  const XmtModelSet set = ViewerMaterialSet();
  ASSERT_EQ(viewertest::LoadSet(dir_, kKind, set), 1);
  const GLuint name = plinth::texHandle[0];
  ASSERT_NE(name, 0u);
  // Colour and alpha are both the previous stage's value times the texel. On the first unit the
  // previous value is the vertex colour.
  const GLenum combine[][2] = {{GL_COMBINE_RGB, GL_MODULATE},      {GL_SOURCE0_RGB, GL_PREVIOUS},
                               {GL_SOURCE1_RGB, GL_TEXTURE},       {GL_OPERAND0_RGB, GL_SRC_COLOR},
                               {GL_OPERAND1_RGB, GL_SRC_COLOR},    {GL_COMBINE_ALPHA, GL_MODULATE},
                               {GL_SOURCE0_ALPHA, GL_PREVIOUS},    {GL_SOURCE1_ALPHA, GL_TEXTURE},
                               {GL_OPERAND0_ALPHA, GL_SRC_ALPHA},  {GL_OPERAND1_ALPHA, GL_SRC_ALPHA}};
  const size_t n = set.objects[0].materials.size();
  for (int flag = 0; flag < 2; ++flag) {
    plinth::testFlag = flag;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t a = set.objects[0].materials[i].tex[0].attrib;
      // Wrap u is in bits 10-12, wrap v in 13-15 and the filter in 16-18. For example 0x34400 is u
      // 1, v 2, filter 3.
      const uint32_t u = (a >> 10) & 7, v = (a >> 13) & 7, f = (a >> 16) & 7;
      SCOPED_TRACE("testFlag " + std::to_string(flag) + " u " + std::to_string(u) + " v " +
                   std::to_string(v) + " filter " + std::to_string(f));
      glBindTexture(GL_TEXTURE_2D, name);
      // Starting values that show whether the call wrote the parameter. The magnification filter
      // gets its own, as GL accepts no mipmap mode there.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      // Unbinding and choosing GL_REPLACE, which neither path uses, prove that the call itself
      // binds the texture and sets the environment mode.
      glBindTexture(GL_TEXTURE_2D, 0);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      CaptureStdout();
      plinth::vkx_setGlTexture(&Object(0)->pMaterials[i].texture[0]);
      const std::string out = GetCapturedStdout();

      EXPECT_EQ(GLuint(GetInt(GL_TEXTURE_BINDING_2D)), name);
      GLint mode = 0;
      glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
      EXPECT_EQ(mode, flag ? GL_COMBINE : GL_MODULATE);
      if (flag) {
        for (const auto& c : combine) {
          GLint value = 0;
          glGetTexEnviv(GL_TEXTURE_ENV, c[0], &value);
          EXPECT_EQ(GLenum(value), c[1]) << std::hex << c[0];
        }
      }
      GLint s = 0, t = 0, minf = 0, magf = 0;
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minf);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magf);
      // Only 1 to 3 are written. 0 keeps the old mode silently, and 4 to 7 keep it and print a
      // line.
      auto wrap = [](uint32_t x) { return x >= 1 && x <= 3 ? GLint(plinth::gl_texture_address[x]) : GL_MIRRORED_REPEAT; };
      EXPECT_EQ(s, wrap(u));
      EXPECT_EQ(t, wrap(v));
      const bool filtered = f >= 1 && f <= 3;
      EXPECT_EQ(minf, filtered ? GLint(plinth::gl_texture_filtertype[f]) : GL_NEAREST_MIPMAP_NEAREST);
      EXPECT_EQ(magf, filtered ? GLint(plinth::gl_texture_filtertype[f]) : GL_NEAREST);
      std::string lines;
      if (u > 3) lines += "addr_u: " + std::to_string(u) + "\n";
      if (v > 3) lines += "addr_v: " + std::to_string(v) + "\n";
      if (f > 3) lines += "filter: " + std::to_string(f) + "\n";
      EXPECT_EQ(out, lines);
    }
  }
  // A material without a texture (-1) binds none.
  MatTexInfo none = Object(0)->pMaterials[0].texture[0];
  // A copy is changed, so the loaded set stays intact. The texture is bound first, so that reading
  // 0 afterwards means the call unbound it.
  none.index = -1;
  glBindTexture(GL_TEXTURE_2D, name);
  CaptureStdout();
  plinth::vkx_setGlTexture(&none);
  GetCapturedStdout();
  EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ViewerDraw, PassStateOfBothRows) {
  for (int i = 0; i < 2; ++i) {
    // Each of these is the opposite of what the call must leave, down to the colour mask, so none
    // of the checks can pass on old state.
    glDisable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    plinth::SetAlphaRenderState(i);
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << i;
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST)) << i;
    GLboolean depth = GL_FALSE, colour[4] = {0, 0, 0, 1};
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
    glGetBooleanv(GL_COLOR_WRITEMASK, colour);
    EXPECT_TRUE(depth) << i;
    EXPECT_TRUE(colour[0] && colour[1] && colour[2] && !colour[3]) << i;
    EXPECT_EQ(GetInt(GL_ALPHA_TEST_FUNC), GL_GEQUAL) << i;
    GLfloat ref = -1;
    glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    // Row 0 uses a reference of 128/255, about 0.502, and row 1 uses 8/255, about 0.031. Function
    // and reference are set although the alpha test itself ends up disabled.
    EXPECT_NEAR(ref, (i ? 8.0f : 128.0f) / 255.0f, 1e-6f) << i;
  }
  // The pass state leaves alpha writes off, which would carry over into later drawing and clears.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Object 0 of the sample set: a root with two children, three nodes each drawing a model.
TEST_F(ViewerDraw, ShaderPairWrapsOpaqueNodesOnly) {
  ASSERT_EQ(viewertest::LoadSet(dir_, kKind, SampleXmtModelSet(2)), 1);
  ASSERT_TRUE(UsePair());
  const std::string fpOn = "glEnable(0x8870)", vpOn = "glEnable(0x8620)";
  const std::string fpOff = "glDisable(0x8870)", vpOff = "glDisable(0x8620)";
  struct Case {
    int shade, alpha;
    bool started;
  } cases[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}, {0, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("shade " + std::to_string(c.shade) + " pass " + std::to_string(c.alpha));
    plinth::shadeFlag = c.shade;
    nvglClearCallLog();
    nvglRecord(true);
    plinth::drawObject(0, c.alpha);
    nvglRecord(false);
    const std::vector<std::string> log = nvglCallLog();
    // Asserted rather than expected, because the next lines index the first two entries.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "glTrackMatrixNV(0x8620, 0, 0x8629, 0x862a)");
    EXPECT_EQ(log[1], "glTrackMatrixNV(0x8620, 4, 0x1700, 0x862d)");
    // One start or end for each of the three nodes, in node order, and nothing else switched.
    std::vector<std::string> expect = {log[0], log[1]};
    for (int node = 0; node < 3; ++node) {
      if (c.started) {
        expect.push_back(fpOn);
        expect.push_back(vpOn);
      } else {
        expect.push_back(fpOff);
        expect.push_back(vpOff);
      }
    }
    EXPECT_EQ(log, expect);
  }
  pair_.end();
  EXPECT_EQ(nvglGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ViewerDraw, Set293DrawsItsFirstTwoObjects) {
  ASSERT_EQ(viewertest::LoadSet(dir_, 293, ViewerXmtCopies(3)), 1);
  nvglClearCallLog();
  nvglRecord(true);
  for (uint32_t i = 0; i < 3; ++i) plinth::drawObject(i, 0);
  nvglRecord(false);
  // Each object drawn tracks two matrices, even with no shader pair set, so two objects give 4
  // calls and the third adds none.
  EXPECT_EQ(Count(nvglCallLog(), "glTrackMatrixNV("), 4);
}

// Looking straight at the (x, y) plane with x and y from 0 to 1 across a square viewport, drawn in
// both passes. Returns the picture.
std::vector<uint8_t> DrawTriangleSquare(int side, const char* dumpName) {
  glViewport(0, 0, side, side);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Maps the unit square onto the viewport, so the point (x, y) lands on pixel (x * side, y *
  // side).
  glOrtho(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  // In bytes this is 0x33, 0x66, 0x99, the 0x336699 that the outside probes expect. The clear has
  // to come before the pass state, whose mask would keep it out of the alpha channel.
  glClearColor(0.2f, 0.4f, 0.6f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  plinth::SetAlphaRenderState(0);
  // The pass state enables blending. One and zero make the source replace the background unless
  // the material brings its own factors.
  glBlendFunc(GL_ONE, GL_ZERO);
  glBlendEquation(GL_FUNC_ADD);
  plinth::drawObject(0, 0);
  plinth::drawObject(0, 1);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  std::vector<uint8_t> px = ReadPixels(0, 0, side, side);
  if (const char* dump = std::getenv("RACER_DUMP_DIR"))
    WritePPM(std::string(dump) + "/" + dumpName, px, side, side);
  glViewport(0, 0, kScreenWidth, kScreenHeight);
  return px;
}

struct Probe {
  float x, y;
  uint32_t rgb;  // 0xRRGGBB; the background where the triangle is not
  bool inside;
};

// Points with x + y below 1 are inside and those above it outside. (0.45, 0.45) and (0.55, 0.6)
// sit on either side of that edge.
const Probe kProbes[] = {{0.2f, 0.2f, ViewerTexelColour(0, 0), true},
                         {0.7f, 0.1f, ViewerTexelColour(1, 0), true},
                         {0.1f, 0.7f, ViewerTexelColour(0, 1), true},
                         {0.45f, 0.45f, ViewerTexelColour(0, 0), true},
                         {0.8f, 0.8f, 0x336699, false},
                         {0.55f, 0.6f, 0x336699, false}};

void ExpectProbes(const std::vector<uint8_t>& px, int side, float scale) {
  for (const Probe& p : kProbes) {
    // Four bytes a pixel, rows counted from y = 0. With side 400, (0.2, 0.2) is column 80 of row
    // 80, byte (80 * 400 + 80) * 4 = 128320.
    const uint8_t* c = &px[(size_t(p.y * side) * side + size_t(p.x * side)) * 4];
    for (int k = 0; k < 3; ++k) {
      const float texel = float((p.rgb >> (16 - 8 * k)) & 0xFF);
      // The scale applies to the triangle alone, since the background is never lit, and lit texels
      // saturate at 255.
      const float want = p.inside ? std::min(255.0f, texel * scale) : texel;
      EXPECT_NEAR(c[k], want, 3) << p.x << "," << p.y << " channel " << k;
    }
  }
}

// Fixed function, white vertex colours, no lighting: the texels themselves.
TEST_F(ViewerDraw, TexturedTriangleShowsItsTexelsWhereProjected) {
  ASSERT_EQ(viewertest::LoadSet(dir_, kKind, ViewerTexturedTriangle()), 1);
  constexpr int kSide = 400;
  ExpectProbes(DrawTriangleSquare(kSide, "viewer_triangle.ppm"), kSide, 1.0f);
}

// With shading on, the assembly pair draws the opaque triangle through the tracked matrices: the
// same place, the texels lit by the pair's formula for the viewer's parameters and the normal
// (0, 0, 1) facing the viewer.
TEST_F(ViewerDraw, ShadedTriangleIsLitByThePairInItsPlace) {
  ASSERT_EQ(viewertest::LoadSet(dir_, kKind, ViewerTexturedTriangle()), 1);
  ASSERT_TRUE(UsePair());
  plinth::shadeFlag = 1;
  // Texture binding and environment go to the active unit, so it is fixed to the first one before
  // drawing.
  glActiveTexture(GL_TEXTURE0);
  constexpr int kSide = 400;
  const std::vector<uint8_t> px = DrawTriangleSquare(kSide, "viewer_triangle_shaded.ppm");
  EXPECT_FALSE(nvglIsEnabled(GL_VERTEX_PROGRAM_NV)) << "the transparent pass ends the pair";

  // The light direction is (15, 20, 10), of length about 26.93. With the normal (0, 0, 1), the
  // diffuse term is just its z part, 10 / 26.93 = 0.371.
  const double l = std::sqrt(15.0 * 15 + 20 * 20 + 10 * 10);
  const double nl = 10 / l;
  // The half vector is the unit light direction plus the view direction (0, 0, 1). Normalised, its
  // z part nh is about 0.828.
  const double h[3] = {15 / l, 20 / l, 10 / l + 1};
  const double nh = h[2] / std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
  // 0.5 + 0.8 * 0.371 + 0.828^5 comes to about 1.186, so a texel byte of 200 is expected near 237
  // and one of 220 is clamped to 255.
  ExpectProbes(px, kSide, float(0.5 + 0.8 * nl + std::pow(nh, 5.0)));
  EXPECT_EQ(nvglGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
