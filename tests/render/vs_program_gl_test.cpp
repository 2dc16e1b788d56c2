// The generated fixed-function vertex programs on the headless server: every file loads, and for a
// table of keys a point drawn with the key's program lands where the CPU transform puts it, with
// the colour, texture coordinates and fog factor that the fixed-function formulas give.
//
// Sections:
//   1. CPU reference (transforms, lighting, texture-coordinate generation)
//   2. drawing one vertex and reading it back
//   3. loading
//   4. the table of keys
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl/nvgl.h"
#include "render/dx_light.h"
#include "render/dx_math.h"
#include "render/glVertexShader.h"
#include "render/vs_combo.h"
#include "render/vs_const.h"
#include "render/vs_select.h"
#include "render/warmup_target.h"
#include "render/xmt_format.h"
#include "testsupport/gl_env.h"

namespace {

// ---------------------------------------------------------------------------------------------
// 1. CPU reference
// ---------------------------------------------------------------------------------------------

struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The vector must not have zero length, since the reciprocal of the length is taken without a
// check.
V3 Norm(V3 a) { return a * (1.0f / std::sqrt(Dot(a, a))); }

struct V4 {
  float v[4];
};

// Row vector times matrix, with all four components kept. Clip positions need this form because
// the caller still has to divide by w.
V4 Xform(const float p[4], const _D3DMATRIX& m) {
  V4 r;
  for (int j = 0; j < 4; ++j) r.v[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + p[3] * m.m[3][j];
  return r;
}
// Uses w = 1, so the translation row counts. The resulting w is dropped, which is right for world
// and view matrices but not for a projection.
V3 Point(V3 p, const _D3DMATRIX& m) {
  float in[4] = {p.x, p.y, p.z, 1.0f};
  V4 r = Xform(in, m);
  return {r.v[0], r.v[1], r.v[2]};
}
// Uses w = 0, so the translation row drops out. Normals may go through the matrix itself, without
// an inverse transpose, because the scene's world and view matrices only rotate and move.
V3 Dir(V3 p, const _D3DMATRIX& m) {
  float in[4] = {p.x, p.y, p.z, 0.0f};
  V4 r = Xform(in, m);
  return {r.v[0], r.v[1], r.v[2]};
}
// Row-vector order: a is applied before b, so Mul(view, proj) takes a world position to clip
// space.
_D3DMATRIX Mul(const _D3DMATRIX& a, const _D3DMATRIX& b) {
  _D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = 0;
      for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    }
  return r;
}
_D3DMATRIX Ident() {
  _D3DMATRIX m;
  std::memset(&m, 0, sizeof(m));
  m._11 = m._22 = m._33 = m._44 = 1;
  return m;
}
// Turns about y first and moves afterwards; the translation goes in after the rotation call
// because that call fills the whole matrix.
_D3DMATRIX RotYTrans(float a, V3 t) {
  _D3DMATRIX m;
  D3DXMatrixRotationY(&m, a);
  m._41 = t.x;
  m._42 = t.y;
  m._43 = t.z;
  return m;
}
// Texture matrix taking [-1, 1] to [0, 1] in x and y (z and w kept).
_D3DMATRIX HalfBias() {
  // With w = 1 row 4 adds the bias: x = -1 gives 0, x = 1 gives 1 and x = 0.4 gives 0.7. A vector
  // with w = 0 would be halved but not shifted.
  _D3DMATRIX m = Ident();
  m._11 = m._22 = 0.5f;
  m._41 = m._42 = 0.5f;
  return m;
}

// Intensity 2 makes the light scale 2 / 2 = 1, so the colours reach the registers unchanged and
// the CPU formula can use them as they are. The cone angles stay zero; a spot has to set theta and
// phi to different values, or the cone ramp would divide by zero.
Light MakeLight(int type, V3 diffuse, V3 ambient, V3 specular) {
  Light l;
  std::memset(&l, 0, sizeof(l));
  l.enable = 1;
  l.type = type;
  l.diffuse[0] = diffuse.x, l.diffuse[1] = diffuse.y, l.diffuse[2] = diffuse.z, l.diffuse[3] = 1;
  l.ambient[0] = ambient.x, l.ambient[1] = ambient.y, l.ambient[2] = ambient.z, l.ambient[3] = 1;
  l.specular[0] = specular.x, l.specular[1] = specular.y, l.specular[2] = specular.z, l.specular[3] = 1;
  l.intensity = 2.0f;
  l.attenuation0 = 1.0f;
  l.range = 1000.0f;
  return l;
}

// The scene every case draws: view from (0, 1, 6) at the origin, a perspective projection, a
// world turned about y and moved, a sun, hemisphere colours and (for head-light keys) two spots.
struct Scene {
  _D3DMATRIX proj, view, world;
  _D3DMATRIX blend[3];  // worlds 1-3
  Light sun, spot[2];
  float up[4] = {0.20f, 0.25f, 0.30f, 0};
  float down[4] = {0.05f, 0.04f, 0.02f, 0};
  MaterialColor mat;
  V3 eye = {0.0f, 1.0f, 6.0f};

  Scene() {
    // The aspect ratio is 1 because the render target is square.
    D3DXMatrixPerspectiveFovRH(&proj, 0.9f, 1.0f, 0.5f, 100.0f);
    V3 at = {0, 0, 0}, upv = {0, 1, 0};
    _D3DVECTOR3 e{eye.x, eye.y, eye.z}, a{at.x, at.y, at.z}, u{upv.x, upv.y, upv.z};
    D3DXMatrixLookAtRH(&view, &e, &a, &u);
    world = RotYTrans(0.6f, {0.3f, -0.2f, 0.5f});
    // Each blend world has its own turn and offset, so a weight applied to the wrong matrix moves
    // the point or changes its lighting.
    blend[0] = RotYTrans(-0.4f, {0.6f, 0.3f, 0.0f});
    blend[1] = RotYTrans(0.9f, {-0.5f, 0.1f, 0.4f});
    blend[2] = RotYTrans(0.2f, {0.0f, -0.6f, -0.3f});
    sun = MakeLight(3, {0.7f, 0.6f, 0.5f}, {0.10f, 0.12f, 0.14f}, {0.9f, 0.8f, 0.7f});
    // The direction in which the light travels, from the sun towards the scene. Lighting negates
    // it to get the vector to the light.
    V3 d = Norm({-0.4f, -0.8f, -0.45f});
    sun.direction[0] = d.x, sun.direction[1] = d.y, sun.direction[2] = d.z;
    // The two spots differ in colour, position and falloff (1 and 2), so swapped slots change the
    // result. Both aim at (0.3, 0, 0.5), near the vertex, and their specular is zero.
    for (int i = 0; i < 2; ++i) {
      Light& s = spot[i];
      s = MakeLight(2, {0.5f - 0.2f * i, 0.4f, 0.3f + 0.2f * i}, {0.05f, 0.06f, 0.04f}, {0, 0, 0});
      s.position[0] = i ? -1.0f : 1.2f, s.position[1] = 2.0f, s.position[2] = 2.0f;
      V3 sd = Norm(V3{0.3f, 0.0f, 0.5f} - V3{s.position[0], s.position[1], s.position[2]});
      s.direction[0] = sd.x, s.direction[1] = sd.y, s.direction[2] = sd.z;
      // Full cone angles: the light is full within 0.3 radians of the axis and gone beyond 0.8.
      s.theta = 0.6f;
      s.phi = 1.6f;
      s.falloff = 1.0f + i;
      s.attenuation0 = 0.8f;
      s.attenuation1 = 0.05f;
      s.attenuation2 = 0.01f;
      s.range = 50.0f;
    }
    std::memset(&mat, 0, sizeof(mat));
    const float d4[4] = {0.8f, 0.7f, 0.9f, 0.6f}, a4[4] = {0.9f, 1.0f, 0.8f, 1}, s4[4] = {0.5f, 0.6f, 0.7f, 1},
                e4[4] = {0.05f, 0.02f, 0.0f, 0};
    std::memcpy(mat.diffuse, d4, sizeof(d4));
    std::memcpy(mat.ambient, a4, sizeof(a4));
    std::memcpy(mat.specular, s4, sizeof(s4));
    std::memcpy(mat.emissive, e4, sizeof(e4));
    mat.power = 12.0f;
  }
};

struct Vertex {
  V3 pos = {0.2f, 0.3f, -0.1f};
  V3 normal = Norm({0.3f, 0.8f, 0.5f});
  // Only the weights of the first matrices are stored; the last matrix takes the rest. Two
  // matrices use 0.5 and 0.5, three use 0.5, 0.3 and 0.2, four use 0.5, 0.3, 0.1 and 0.1.
  float weights[3] = {0.5f, 0.3f, 0.1f};
  float colour[4] = {0.9f, 0.5f, 0.7f, 0.8f};
  float tex[4][2] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}};
  // The second key shape of a morph.
  V3 pos2 = {-0.3f, 0.1f, 0.2f};
  V3 normal2 = Norm({-0.5f, 0.7f, 0.2f});
  float colour2[4] = {0.2f, 0.8f, 0.3f, 0.4f};
  float tex2[4][2] = {{0.9f, 0.7f}, {0.6f, 0.2f}, {0.4f, 0.9f}, {0.25f, 0.35f}};
};

// Shares of the first and second key shape. They sum to 1, so a tweened value lies between its two
// ends.
constexpr float kTween[2] = {0.35f, 0.65f};

// World-space position and normal of the vertex under the key's position unit.
void WorldPosNormal(const Scene& sc, const Vertex& vx, uint32_t position, V3* p, V3* n) {
  // The shapes are mixed in object space before the world transform. Position x becomes 0.2 x 0.35
  // - 0.3 x 0.65 = -0.125. The mixed normal is shorter than unit length and is normalised again.
  if (position == VSUPO_TWEENING) {
    V3 po = vx.pos * kTween[0] + vx.pos2 * kTween[1];
    V3 no = Norm(vx.normal * kTween[0] + vx.normal2 * kTween[1]);
    *p = Point(po, sc.world);
    *n = Norm(Dir(no, sc.world));
    return;
  }
  // The value of a blend unit is its number of matrices, so m serves directly as the loop bound.
  if (position >= VSUPO_BLEND2) {
    const int m = static_cast<int>(position);
    float w[4] = {0, 0, 0, 0};
    float sum = 0;
    for (int i = 0; i < m - 1; ++i) sum += w[i] = vx.weights[i];
    // The last weight is derived, not read from the vertex, so the weights sum to 1 for each
    // matrix count.
    w[m - 1] = 1 - sum;
    V3 acc = {0, 0, 0}, nacc = {0, 0, 0};
    for (int i = 0; i < m; ++i) {
      // Matrix 0 is the scene's world and matrix i is blend[i - 1], which holds worlds 1 to 3.
      const _D3DMATRIX& M = i == 0 ? sc.world : sc.blend[i - 1];
      acc = acc + Point(vx.pos, M) * w[i];
      nacc = nacc + Dir(vx.normal, M) * w[i];
    }
    *p = acc;
    *n = Norm(nacc);
    return;
  }
  *p = Point(vx.pos, sc.world);
  *n = Norm(Dir(vx.normal, sc.world));
}

// Specular light is kept apart from the primary colour because the vertex program outputs it as
// the secondary colour. It has no alpha here.
struct Colours {
  float primary[4];
  float secondary[3];
};

// The fixed-function lighting formula in world space.
// The hemisphere term reads `hemi_y` (the front normal's y) when given.
Colours Lighting(const Scene& sc, V3 p, V3 n, const float md[4], bool specular, bool headlights,
                 const float* hemi_y = nullptr) {
  // The three sums are collected separately because each is multiplied by a different material
  // colour at the end. Both p and n are in world space, and n must have unit length.
  V3 ambient = {0, 0, 0}, diffuse = {0, 0, 0}, spec = {0, 0, 0};
  auto rgb = [](const float* c) { return V3{c[0], c[1], c[2]}; };
  // Hemisphere: from ambient + down at n.y = -1 to ambient + up at n.y = 1.
  const float t = ((hemi_y ? *hemi_y : n.y) + 1) * 0.5f;
  // For example n.y = 0.5 gives t = 0.75, a quarter of the down colour and three quarters of the
  // up colour on top of the sun's ambient.
  ambient = rgb(sc.sun.ambient) + rgb(sc.down) * (1 - t) + rgb(sc.up) * t;
  const V3 to_eye = Norm(sc.eye - p);
  // Adds one light's diffuse and specular parts. L points from the surface to the light and factor
  // carries attenuation and cone. The lambda captures by reference, so it sees `specular` change
  // between calls.
  auto add = [&](const Light& l, V3 L, float factor) {
    const float ndl = Dot(n, L);
    diffuse = diffuse + rgb(l.diffuse) * (std::max(ndl, 0.0f) * factor);
    // A surface turned away from the light gets no highlight, even where the half vector would
    // still give a positive product.
    if (specular && ndl > 0) {
      V3 h = Norm(L + to_eye);
      float s = std::pow(std::max(Dot(n, h), 0.0f), sc.mat.power) * factor;
      spec = spec + V3{l.specular[0] * sc.mat.specular[0], l.specular[1] * sc.mat.specular[1],
                       l.specular[2] * sc.mat.specular[2]} * s;
    }
  };
  add(sc.sun, Norm(rgb(sc.sun.direction) * -1.0f), 1.0f);
  if (headlights) {
    for (const Light& l : sc.spot) {
      V3 lp = rgb(l.position);
      V3 L = lp - p;
      float d = std::sqrt(Dot(L, L));
      L = L * (1 / d);
      // Beyond the range the light is cut to zero. At distance 2 the sum is 0.8 + 0.1 + 0.04 =
      // 0.94, so the factor is about 1.06; it may exceed 1.
      float att = d < l.range ? 1 / (l.attenuation0 + l.attenuation1 * d + l.attenuation2 * d * d) : 0;
      // Cosine of the angle between the spot's axis and the ray from the light to the point. L
      // points the other way, hence the sign.
      float rho = Dot(L * -1.0f, Norm(rgb(l.direction)));
      float co = std::cos(l.phi / 2), ci = std::cos(l.theta / 2);
      // The ramp is 0 at the outer cone edge and 1 at the inner one. It must be clamped before the
      // power, since a negative base with a fractional falloff has no real result.
      float s = std::min(std::max((rho - co) / (ci - co), 0.0f), 1.0f);
      float spot = std::pow(s, l.falloff);
      // A spot's ambient fades with distance and cone as well, unlike the sun's, which is added in
      // full.
      ambient = ambient + rgb(l.ambient) * (att * spot);
      const bool keep = specular;
      specular = false;  // the head-light spots light diffusely only
      add(l, L, att * spot);
      specular = keep;
    }
  }
  Colours c;
  const V3 ma = rgb(sc.mat.ambient), me = rgb(sc.mat.emissive);
  // md stands in for the material's diffuse colour, because the key may take diffuse from the
  // vertex. Ambient and emissive come from the material in each case.
  const float out[3] = {me.x + ma.x * ambient.x + md[0] * diffuse.x, me.y + ma.y * ambient.y + md[1] * diffuse.y,
                        me.z + ma.z * ambient.z + md[2] * diffuse.z};
  // The sum can pass 1 with several lights, and the colour output is clamped. Alpha is the diffuse
  // alpha and takes no part in lighting.
  for (int i = 0; i < 3; ++i) c.primary[i] = std::min(std::max(out[i], 0.0f), 1.0f);
  c.primary[3] = md[3];
  c.secondary[0] = std::min(spec.x, 1.0f);
  c.secondary[1] = std::min(spec.y, 1.0f);
  c.secondary[2] = std::min(spec.z, 1.0f);
  return c;
}

// ---------------------------------------------------------------------------------------------
// 2. Drawing one vertex
// ---------------------------------------------------------------------------------------------

constexpr int kSize = 64;

// Fragment programs that show one output of the vertex program, alpha forced to 1.
const char* const kShowPrimary = "!!ARBfp1.0\nMOV result.color.xyz, fragment.color;\nMOV result.color.w, 1.0;\nEND\n";
// Writes only red besides alpha, so a caller may compare rgba[0] and nothing else. The fog and
// texture-coordinate programs work the same way.
const char* const kShowAlpha = "!!ARBfp1.0\nMOV result.color.x, fragment.color.w;\nMOV result.color.w, 1.0;\nEND\n";
const char* const kShowSecondary =
    "!!ARBfp1.0\nMOV result.color.xyz, fragment.color.secondary;\nMOV result.color.w, 1.0;\nEND\n";
const char* const kShowFog = "!!ARBfp1.0\nMOV result.color.x, fragment.fogcoord.x;\nMOV result.color.w, 1.0;\nEND\n";
// Texture coordinates of unit n, four components, [-2, 2] shown as [0, 1].
std::string ShowTex(int unit, int comp) {
  // An 8-bit target cannot hold negative values, so the coordinate is scaled first: 0.3 is shown
  // as 0.3 x 0.25 + 0.5 = 0.575. One 255th of red is then about 0.016 in the coordinate.
  char buf[256];
  std::snprintf(buf, sizeof(buf),
                "!!ARBfp1.0\nTEMP t;\nMAD t, fragment.texcoord[%d], 0.25, 0.5;\nMOV result.color.x, t.%c;\n"
                "MOV result.color.w, 1.0;\nEND\n",
                unit, "xyzw"[comp]);
  return buf;
}

class VsProgramGl : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    // Program files are opened by paths relative to the build directory.
    ASSERT_EQ(chdir(RACER_BUILD_DIR), 0);
    // Drops errors left over from earlier work, so that the later glGetError checks report only
    // what this test caused.
    while (glGetError() != GL_NO_ERROR) {
    }
    nvglReset();
    vsReleasePreCombineShader();
    vsSetStartUpConstants();

    glGenTextures(1, &tex_);
    glBindTexture(GL_TEXTURE_2D, tex_);
    // Storage only, without data; Draw clears it before use. Eight bits per channel set the
    // precision of the comparisons.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffersEXT(1, &fbo_);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo_);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, tex_, 0);
    ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));
    // The viewport has to match the target, because the expected pixel positions are computed from
    // kSize.
    glViewport(0, 0, kSize, kSize);
    // Each of these stages could drop the point or change its colour, and the tests compare the
    // raw program output.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_FOG);
  }

  void TearDown() override {
    // TearDown runs even when SetUp was skipped or stopped early. Then fbo_ may still be 0 and
    // there is no target to delete.
    if (fbo_) {
      // The default framebuffer is bound first, so later drawing does not depend on the object
      // being deleted.
      glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
      glDeleteFramebuffersEXT(1, &fbo_);
      glDeleteTextures(1, &tex_);
      for (auto& e : fps_) glDeleteProgramsARB(1, &e.second);
    }
    for (uint32_t id : programs_) glDeleteProgramsNV(1, &id);
    glDisable(GL_VERTEX_PROGRAM_NV);
    nvglDisable(GL_FRAGMENT_PROGRAM_NV);
    vsReleasePreCombineShader();
  }

  // The program of a table key, loaded from its file (the start-up and its warm-up are left to
  // the one test that checks them).
  uint32_t Program(VsCombine key) {
    // The table index is also the file number, so the key at index 7 is read from fixed_vs007.vp.
    // The search runs from the end, so the last of several equal keys would be found. Returns 0
    // when the key is not in the table or the load gives 0.
    for (int i = kVsFixedProgramCount - 1; i >= 0; --i) {
      if (pre_registration_tbl[i] != key) continue;
      char path[64];
      std::snprintf(path, sizeof(path), "./shader/vs/fixed_vs%03d.vp", i);
      const uint32_t id = GlVertexShader_createFromAsmFile(path);
      // Each call loads a new program, even for a key asked for before. TearDown deletes those
      // kept here.
      if (id) programs_.push_back(id);
      return id;
    }
    return 0;
  }

  // Caches by program text, because the table test draws with the same few texts many times. A
  // newly built program is left bound; Draw binds the one it needs afterwards.
  GLuint Fp(const std::string& text) {
    for (auto& e : fps_)
      if (e.first == text) return e.second;
    GLuint id = 0;
    glGenProgramsARB(1, &id);
    glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, id);
    glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()),
                       text.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << text;
    fps_.push_back({text, id});
    return id;
  }

  // Draws the vertex as one point with `program` and the fragment program `fp`; the pixel's
  // position and RGBA (0-255) come back; false when no pixel was drawn.
  bool Draw(uint32_t program, const Vertex& vx, const std::string& fp, int* px, int* py, uint8_t rgba[4]) {
    // Alpha is cleared to 0 and each fragment program writes alpha 1, so an alpha of 255 marks a
    // drawn pixel even when its colour is black.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_VERTEX_PROGRAM_NV);
    glBindProgramNV(GL_VERTEX_PROGRAM_NV, program);
    nvglEnable(GL_FRAGMENT_PROGRAM_NV);
    glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, Fp(fp));
    glBegin(GL_POINTS);
    // The attributes must come before glVertex3f, which emits the vertex with the values current
    // at that moment. The three stored weights go into attribute 1.
    glVertexAttrib4fARB(1, vx.weights[0], vx.weights[1], vx.weights[2], 1.0f);
    for (int i = 0; i < 4; ++i) glMultiTexCoord4f(GL_TEXTURE0 + i, vx.tex[i][0], vx.tex[i][1], 0.0f, 1.0f);
    // Second key shape: sets 0-2 in attributes 5-7, set 3 in 12 (texture unit 4); position,
    // normal and colour in 13-15 (texture units 5-7).
    for (int i = 0; i < 3; ++i) glVertexAttrib4fARB(5 + i, vx.tex2[i][0], vx.tex2[i][1], 0.0f, 1.0f);
    glMultiTexCoord4f(GL_TEXTURE4, vx.tex2[3][0], vx.tex2[3][1], 0.0f, 1.0f);
    glMultiTexCoord4f(GL_TEXTURE5, vx.pos2.x, vx.pos2.y, vx.pos2.z, 1.0f);
    glMultiTexCoord4f(GL_TEXTURE6, vx.normal2.x, vx.normal2.y, vx.normal2.z, 1.0f);
    glMultiTexCoord4fv(GL_TEXTURE7, vx.colour2);
    glNormal3f(vx.normal.x, vx.normal.y, vx.normal.z);
    glColor4fv(vx.colour);
    glVertex3f(vx.pos.x, vx.pos.y, vx.pos.z);
    glEnd();
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<uint8_t> pix(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pix.data());
    int found = 0;
    // Rows are read from the bottom up, as window coordinates run, so y compares directly with the
    // expected position without a flip.
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const uint8_t* p = &pix[(y * kSize + x) * 4];
        if (p[3] == 255) {
          ++found;
          *px = x;
          *py = y;
          std::memcpy(rgba, p, 4);
        }
      }
    EXPECT_LE(found, 1) << "a point of size 1 covers one pixel";
    // A clipped point leaves no marked pixel. Then px, py and rgba keep their old contents, so
    // callers must check the result first.
    return found == 1;
  }

  std::vector<uint32_t> programs_;
  GLuint fbo_ = 0, tex_ = 0;
  std::vector<std::pair<std::string, GLuint>> fps_;
};

// ---------------------------------------------------------------------------------------------
// 3. Loading
// ---------------------------------------------------------------------------------------------

TEST_F(VsProgramGl, StartUpLoadsEveryGeneratedProgramAndAnswersMissingKeysWithTheFallback) {
  testing::internal::CaptureStdout();
  vsInitVertexShader();
  // The empty output is what proves that the files loaded. A nonzero handle alone would not, since
  // a missing key gets the fallback's handle.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "start-up printed load failures";
  for (int i = 0; i < kVsFixedProgramCount; ++i) {
    char path[64];
    std::snprintf(path, sizeof(path), "./shader/vs/fixed_vs%03d.vp", i);
    FILE* f = std::fopen(path, "rb");
    ASSERT_NE(f, nullptr) << path;
    std::fseek(f, 0, SEEK_END);
    EXPECT_LT(std::ftell(f), 8191) << path;
    std::fclose(f);
    EXPECT_NE(getFixedVSHandle(pre_registration_tbl[i]), 0u) << "key " << std::hex << pre_registration_tbl[i];
  }
  for (uint32_t id = VSID_BUMPDOTMAP; id < VSID_COUNT; ++id) EXPECT_NE(vsMicroCodeProgram(id), 0u) << vsMicroCodeName(id);
  testing::internal::CaptureStdout();
  const unsigned shadow = GlVertexShader_createFromAsmFile("./shader/vs/vs_shadow.vp");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(shadow, 0u);
  if (shadow) glDeleteProgramsNV(1, &shadow);

  // A key outside the table: told once, then drawn with the program of key 0x08000200.
  const VsCombine missing = 0x00000A67;
  const uint32_t fallback = getFixedVSHandle(0x08000200u);
  ASSERT_NE(fallback, 0u);
  testing::internal::CaptureStdout();
  // Both requests fall inside one capture, so the exact comparison below also proves that the
  // message is printed only once.
  EXPECT_EQ(getFixedVSHandle(missing), fallback);
  EXPECT_EQ(getFixedVSHandle(missing), fallback) << "a second request gets a program, not a marker";
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "##NOT FOUND VERTEXSHADER (00000a67)\n"
            "##{ ?, VSUDI_MATERIAL, VSULT_TWOSIDE_SPECULAR, VSUTC_INDEX0_TWEENING, VSUTT_NULL, VSUTC_NULL, VSUTT_NULL, "
            "VSUTC_NULL, VSUTT_NULL, VSUE3_NULL },\n");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the warm-ups leave the caller's state sound";
}

// The first start shares the warm-ups out: a helper process loads and draws only its share of
// the programs, and the game, holding its warm-ups back, loads nothing until its first frame is
// on the screen and then draws them a few at a time, as many as it asks for.
TEST_F(VsProgramGl, HeldWarmUpsLoadLaterAndAHelperShareLoadsAndDrawsOnlyItsPrograms) {
  // Vertex programs loaded and bound (each warm-up draw binds its program) since the log began.
  auto count = [](const char* call) {
    // Counts log lines that begin with the text. The prefix includes the target 0x8620,
    // GL_VERTEX_PROGRAM_NV, so fragment program binds are left out.
    int n = 0;
    for (const std::string& l : nvglCallLog()) n += l.rfind(call, 0) == 0;
    return n;
  };
  const char* kLoad = "glLoadProgramNV(0x8620";
  const char* kBind = "glBindProgramNV(0x8620";
  // Number of microcode presets, the ids from VSID_BUMPDOTMAP up to but not including VSID_COUNT.
  const int micro = VSID_COUNT - VSID_BUMPDOTMAP;

  // The game: held at start-up, only the microcode presets load.
  WarmUpHold(true);
  nvglClearCallLog();
  nvglRecord(true);
  vsInitVertexShader();
  EXPECT_EQ(count(kLoad), micro);
  EXPECT_EQ(count(kBind), 0);
  // Loads the fixed programs that start-up left out. The hold is still on, so nothing is drawn and
  // the bind count stays at 0.
  vsPreCombineHeldShader();  // a frame later
  EXPECT_EQ(count(kLoad), micro + kVsFixedProgramCount);
  EXPECT_EQ(count(kBind), 0);
  testing::internal::CaptureStdout();
  // The table's last key must already answer with its own program, not with the fallback, although
  // it has not been warmed up.
  EXPECT_NE(getFixedVSHandle(pre_registration_tbl[kVsFixedProgramCount - 1]), getFixedVSHandle(0x08000200u));
  testing::internal::GetCapturedStdout();
  WarmUpHold(false);
  // The return value is the number drawn. Five go first, the next call without a limit takes the
  // rest, and a third finds none.
  EXPECT_EQ(vsPredrawHeldVertexShaders(5), 5);
  EXPECT_EQ(count(kBind), 5);
  EXPECT_EQ(vsPredrawHeldVertexShaders(), kVsFixedProgramCount + micro - 5);
  EXPECT_EQ(count(kBind), kVsFixedProgramCount + micro);
  EXPECT_EQ(vsPredrawHeldVertexShaders(), 0);  // nothing is held twice
  // A repeated call must neither load nor draw again; the two counts below stay as they were.
  vsPreCombineHeldShader();
  EXPECT_EQ(count(kBind), kVsFixedProgramCount + micro);
  EXPECT_EQ(count(kLoad), micro + kVsFixedProgramCount);
  nvglRecord(false);
  vsReleasePreCombineShader();

  // Helper 1 of 3: every third program from the second, of each list, is drawn; of the fixed
  // programs only those load.
  WarmUpSetShare(1, 3);
  nvglClearCallLog();
  nvglRecord(true);
  vsInitVertexShader();
  nvglRecord(false);
  // The share is put back to the whole before the checks, so a failure here cannot leave other
  // tests with a third of the programs.
  WarmUpSetShare(0, 1);
  // Indices 1, 4, 7 and so on: of 10 programs that is 3 = 11 / 3, of 11 it is 4 = 12 / 3. The
  // presets all load, and only their draws are shared out.
  EXPECT_EQ(count(kLoad), micro + (kVsFixedProgramCount + 1) / 3);
  EXPECT_EQ(count(kBind), (kVsFixedProgramCount + 1) / 3 + (micro + 1) / 3);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---------------------------------------------------------------------------------------------
// 4. The table of keys
// ---------------------------------------------------------------------------------------------

struct KeyCase {
  VsCombine key;
  const char* what;
};

// Sets the scene into the mirror the way the game does: projection, view, world, worlds 1-3,
// lights, material, texture stages.
void ApplyScene(const Scene& sc, const VsComboUnits& u) {
  // Projection goes before view, because setting the view is what combines the two.
  vsSetTransform(1, &sc.proj);
  vsSetTransform(0, &sc.view);
  // Lights fill their slots in call order, so without the reset the spots of an earlier case would
  // stay on or push the new ones out.
  vsResetLight();
  vsSetUpwardHemisphere(sc.up);
  vsSetDownwardHemisphere(sc.down);
  vsSetLight(&sc.sun);
  if (u.effect == VSUE3_HEADLIGHT) {
    vsSetLight(&sc.spot[0]);
    vsSetLight(&sc.spot[1]);
  }
  // Texture stages as the material layer programs them for the key's units.
  const _D3DMATRIX hb = HalfBias();
  for (int s = 0; s < 4; ++s) {
    uint32_t gen = 0, flags = 0;
    // The key holds coordinate units for stages 0 to 2 only. Stage 3 is driven by the effect unit
    // instead.
    uint32_t c = s < 3 ? u.coords[s] : 0;
    if (c == VSUTC_NORMAL) gen = 0x10000, flags = 2;
    if (c == VSUTC_REFLECTION || c == VSUTC_FRESNEL) gen = 0x30000, flags = 3;
    if (s == 2 && c == VSUTC_NULL) gen = 0x20000, flags = 2;  // cloud cover
    if (s == 3 && u.effect != VSUE3_NULL) gen = 0x20000, flags = 0x104;
    // Slots 2 to 5 are the texture matrices of stages 0 to 3. All get the half-and-bias matrix, so
    // the reference can use one matrix throughout.
    vsSetTransform(2 + s, &hb);
    vsSetTexCoordIndex(s, gen);
    vsSetTextureTransformFlags(s, flags);
  }
  // The world follows the stage setup because generated coordinates depend on it, and it precedes
  // worlds 1-3 because those are stored relative to it.
  vsSetTransform(6, &sc.world);
  for (int i = 0; i < 3; ++i) vsSetTransform(7 + i, &sc.blend[i]);
  vsSetMaterial(&sc.mat, 0);
  GlVertexShader_setConstant4(VSC_TWEEN, kTween[0], kTween[1], 0, 0);
  // Scale 1.8, offset 0.01 and exponent 3, the same numbers the Fresnel reference uses further
  // down. They must be changed together.
  GlVertexShader_setConstant4(VSC_REFLECT_FACTOR, 1.8f, 0.0f, 0.01f, 3.0f);
  // Mode (1, 0, 0, 0) gives a fog factor of 1, so fog stays out of these cases.
  GlVertexShader_setConstant4(VSC_FOG_MODE, 1, 0, 0, 0);
}

void ExpectNear255(uint8_t got, float want, const std::string& what) {
  // The target clamps to [0, 1], so the expected value is clamped as well. The tolerance of 2.5
  // steps covers rounding to 8 bits and the program's own precision.
  const float w = std::min(std::max(want, 0.0f), 1.0f) * 255.0f;
  EXPECT_NEAR(static_cast<float>(got), w, 2.0f + 0.5f) << what;
}

TEST_F(VsProgramGl, TableOfKeysMatchesTheCpuTransformLightingAndTexCoords) {
  const KeyCase cases[] = {
      {0x00000208, "plain, vertex colour, lambert, set 0"},
      {0x00000228, "plain, vertex colour, specular, set 0"},
      {0x00000040, "plain, material, two-sided lambert"},
      {0x00000001, "tweening position, material"},
      {0x00000A11, "tweening position and colour, tweened set 0"},
      {0x00000202, "blend of 2 matrices"},
      {0x00000203, "blend of 3 matrices"},
      {0x00000224, "blend of 4 matrices, specular"},
      {0x00008200, "sets 0 and 1"},
      {0x10000200, "head lights: sun and two spots, stage 3 pattern"},
      {0x10000220, "head lights with specular"},
      {0x08000200, "shadow receiver: stage 3 projective"},
      {0x00003220, "sphere map (camera-space normal), specular"},
      {0x00005620, "reflection vector"},
      {0x00005820, "Fresnel"},
  };
  Scene sc;
  for (const KeyCase& kc : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << kc.key << " " << kc.what);
    const VsComboUnits u = vsUnpackCombine(kc.key);
    const uint32_t program = Program(kc.key);
    ASSERT_NE(program, 0u);
    ApplyScene(sc, u);
    Vertex vx;

    // Where the point lands.
    V3 pw, nw;
    WorldPosNormal(sc, vx, u.position, &pw, &nw);
    const float pin[4] = {pw.x, pw.y, pw.z, 1};
    // pw is already in world space, so only view and projection remain. Using the world again
    // would move the point twice.
    const V4 clip = Xform(pin, Mul(sc.view, sc.proj));
    // From clip space to pixels: a divided x of 0.25 gives 1.25 x 0.5 x 64 = 40.
    const float wx = (clip.v[0] / clip.v[3] + 1) * 0.5f * kSize;
    const float wy = (clip.v[1] / clip.v[3] + 1) * 0.5f * kSize;
    int px = -1, py = -1;
    uint8_t rgba[4];
    ASSERT_TRUE(Draw(program, vx, kShowPrimary, &px, &py, rgba));
    // Half is added because a pixel index names its lower edge, while the computed position is a
    // point within it.
    EXPECT_NEAR(px + 0.5f, wx, 1.0f);
    EXPECT_NEAR(py + 0.5f, wy, 1.0f);

    // Lit colour.
    float md[4];
    if (u.diffuse == VSUDI_VERTEX) {
      std::memcpy(md, vx.colour, sizeof(md));
    } else if (u.diffuse == VSUDI_TWEENING) {
      // Alpha is tweened like the other channels: 0.8 x 0.35 + 0.4 x 0.65 = 0.54.
      for (int i = 0; i < 4; ++i) md[i] = vx.colour[i] * kTween[0] + vx.colour2[i] * kTween[1];
    } else {
      std::memcpy(md, sc.mat.diffuse, sizeof(md));
    }
    const bool specular = u.lighting == VSULT_DOUBLE_SPECULAR || u.lighting == VSULT_TWOSIDE_SPECULAR;
    const Colours want = Lighting(sc, pw, nw, md, specular, u.effect == VSUE3_HEADLIGHT);
    // Compared before the next Draw, which reuses the same rgba buffer.
    for (int i = 0; i < 3; ++i) ExpectNear255(rgba[i], want.primary[i], "primary " + std::to_string(i));
    ASSERT_TRUE(Draw(program, vx, kShowAlpha, &px, &py, rgba));
    ExpectNear255(rgba[0], want.primary[3], "alpha");
    ASSERT_TRUE(Draw(program, vx, kShowSecondary, &px, &py, rgba));
    for (int i = 0; i < 3; ++i) ExpectNear255(rgba[i], want.secondary[i], "secondary " + std::to_string(i));

    // Texture coordinates of each stage, against the camera-space generation rules.
    const _D3DMATRIX hb = HalfBias();
    const _D3DMATRIX wv = Mul(sc.world, sc.view);
    // The generation rules work in camera space, where the eye is the origin, so pc is also the
    // vector from the eye to the point.
    const V3 pc = Point(pw, sc.view);
    const V3 nc = Norm(Dir(nw, sc.view));
    auto expect_tex = [&](int unit, const float want4[4], int comps) {
      for (int c = 0; c < comps; ++c) {
        // One draw per component, as ShowTex shows a single one. A failed ASSERT leaves only this
        // lambda, and the remaining stages are still checked.
        ASSERT_TRUE(Draw(program, vx, ShowTex(unit, c), &px, &py, rgba));
        ExpectNear255(rgba[0], want4[c] * 0.25f + 0.5f, "unit " + std::to_string(unit) + " comp " + std::to_string(c));
      }
    };
    (void)wv;
    for (int s = 0; s < 3; ++s) {
      const uint32_t c = u.coords[s];
      float want4[4] = {0, 0, 0, 1};
      if (c >= VSUTC_INDEX0 && c <= VSUTC_INDEX3) {
        want4[0] = vx.tex[c - VSUTC_INDEX0][0];
        want4[1] = vx.tex[c - VSUTC_INDEX0][1];
        expect_tex(s, want4, 2);
      } else if (c >= VSUTC_INDEX0_TWEENING && c <= VSUTC_INDEX3_TWEENING) {
        const int set = static_cast<int>(c - VSUTC_INDEX0_TWEENING);
        // For set 0, u becomes 0.1 x 0.35 + 0.9 x 0.65 = 0.62.
        want4[0] = vx.tex[set][0] * kTween[0] + vx.tex2[set][0] * kTween[1];
        want4[1] = vx.tex[set][1] * kTween[0] + vx.tex2[set][1] * kTween[1];
        expect_tex(s, want4, 2);
      } else if (c == VSUTC_NORMAL) {
        const V4 t = Xform(std::array<float, 4>{nc.x, nc.y, nc.z, 1}.data(), hb);
        expect_tex(s, t.v, 2);
      } else if (c == VSUTC_REFLECTION || c == VSUTC_FRESNEL) {
        const V3 e = Norm(pc);
        // Mirrors the unit view ray about the normal. As e runs from the eye towards the surface,
        // the result points away from it.
        const V3 r = e - nc * (2 * Dot(nc, e));
        V4 t = Xform(std::array<float, 4>{r.x, r.y, r.z, 1}.data(), hb);
        // The Fresnel term travels in the fourth component: 0.01 where the surface is seen head
        // on, rising towards 1.81 at a grazing angle.
        if (c == VSUTC_FRESNEL) t.v[3] = 1.8f * std::pow(1 - std::fabs(Dot(nc, e)), 3.0f) + 0.01f;
        expect_tex(s, t.v, c == VSUTC_FRESNEL ? 4 : 3);
      } else if (s == 2) {
        // Stage 2 without a coordinate unit still carries the cloud cover, which is generated from
        // the camera-space position.
        const V4 t = Xform(std::array<float, 4>{pc.x, pc.y, pc.z, 1}.data(), hb);
        expect_tex(s, t.v, 2);
      }
    }
    if (u.effect != VSUE3_NULL) {
      const V4 t = Xform(std::array<float, 4>{pc.x, pc.y, pc.z, 1}.data(), hb);
      // Four components are compared without dividing by w, because the fragment program shows the
      // interpolated coordinate as it is.
      expect_tex(3, t.v, 4);
    }
  }
}

TEST_F(VsProgramGl, TwoSidedLightingColoursTheBackWithTheNormalTurned) {
  Scene sc;
  const VsCombine key = 0x00000060;  // plain, material colour, two-sided specular
  const VsComboUnits u = vsUnpackCombine(key);
  ApplyScene(sc, u);
  const uint32_t program = Program(key);
  ASSERT_NE(program, 0u);
  Vertex vx;
  // A sun from behind the surface: the front gets only ambient, the back the full light.
  Light back_sun = sc.sun;
  V3 n = Norm(Dir(vx.normal, sc.world));
  // The light travels along the surface normal, so N.L is -1 for the front and 1 for the turned
  // normal.
  back_sun.direction[0] = n.x, back_sun.direction[1] = n.y, back_sun.direction[2] = n.z;
  // ApplyScene has already set the ordinary sun. The reset also clears the light state, so the new
  // sun is set on a clean start along with the hemisphere colours.
  vsResetLight();
  vsSetUpwardHemisphere(sc.up);
  vsSetDownwardHemisphere(sc.down);
  vsSetLight(&back_sun);
  vsSetTransform(6, &sc.world);
  vsSetMaterial(&sc.mat, 0);
  // The CPU reference must use the same turned sun; the rest of the scene is copied unchanged.
  Scene ref = sc;
  ref.sun = back_sun;

  V3 pw, nw;
  WorldPosNormal(sc, vx, VSUPO_BASIS, &pw, &nw);
  // The back colour is the front formula with N turned, except the hemisphere, which follows the
  // front normal.
  Colours front = Lighting(ref, pw, nw, sc.mat.diffuse, true, false);
  // Passing the front normal's y keeps the hemisphere share equal on both sides; without it the
  // turned normal would swap the up and down colours.
  Colours back = Lighting(ref, pw, nw * -1.0f, sc.mat.diffuse, true, false, &nw.y);

  // A small triangle around the vertex, drawn both ways round.
  const float pin[4] = {pw.x, pw.y, pw.z, 1};
  const V4 clip = Xform(pin, Mul(sc.view, sc.proj));
  const int cx = static_cast<int>((clip.v[0] / clip.v[3] + 1) * 0.5f * kSize);
  const int cy = static_cast<int>((clip.v[1] / clip.v[3] + 1) * 0.5f * kSize);
  // Without this switch, back-facing triangles would show the front colour output and the second
  // pass would compare the wrong one.
  glEnable(GL_VERTEX_PROGRAM_TWO_SIDE_ARB);
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side ? "back" : "front");
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_VERTEX_PROGRAM_NV);
    glBindProgramNV(GL_VERTEX_PROGRAM_NV, program);
    nvglEnable(GL_FRAGMENT_PROGRAM_NV);
    glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, Fp(kShowPrimary));
    // The primary colour under a directional light does not depend on the position, so the
    // corners may sit a few pixels apart around the vertex, all with its normal.
    const float d = 0.3f;
    const float off[3][2] = {{-d, -d}, {d, -d}, {0, d}};
    glBegin(GL_TRIANGLES);
    for (int k = 0; k < 3; ++k) {
      // The corners run 0, 1, 2 for the front and 2, 1, 0 for the back. Only the winding changes,
      // so both sides cover the same pixels.
      const int i = side ? 2 - k : k;
      // Corners offset in camera x and y, taken back to object space.
      _D3DMATRIX wv = Mul(sc.world, sc.view), inv;
      D3DXMatrixInverse(&inv, nullptr, &wv);
      V3 pc = Point(vx.pos, wv);
      // The program applies world and view itself, so the corner, offset in camera space, is taken
      // back through their inverse first.
      V3 po = Point(pc + V3{off[i][0], off[i][1], 0}, inv);
      glNormal3f(vx.normal.x, vx.normal.y, vx.normal.z);
      glVertex3f(po.x, po.y, po.z);
    }
    glEnd();
    glFinish();
    std::vector<uint8_t> pix(4);
    // One pixel is enough: the centre of the offsets lies inside the triangle, and its primary
    // colour is the same at each corner.
    glReadPixels(cx, cy, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pix.data());
    ASSERT_EQ(pix[3], 255) << "the triangle covers the vertex's pixel";
    const Colours& want = side ? back : front;
    for (int c = 0; c < 3; ++c) ExpectNear255(pix[c], want.primary[c], "channel " + std::to_string(c));
  }
  glDisable(GL_VERTEX_PROGRAM_TWO_SIDE_ARB);
}

TEST_F(VsProgramGl, FogFactorFollowsTheFogRegisters) {
  Scene sc;
  const VsCombine key = 0x00000208;
  ApplyScene(sc, vsUnpackCombine(key));
  Vertex vx;
  V3 pw, nw;
  WorldPosNormal(sc, vx, VSUPO_BASIS, &pw, &nw);
  // The right-handed view looks along -z, so the sign is turned to get a positive distance, here
  // about 5.8.
  const float depth = -Point(pw, sc.view).z;
  struct FogCase {
    float mode[4];
    float param[4];
    float want;
  };
  const float start = 2.0f, end = 9.0f, density = 0.15f;
  // The mode picks one formula: x no fog, y exponential, z squared exponential, w linear. Linear
  // fog is (depth - end) x (-1 / (end - start)); at depth 5.5 that is -3.5 x -1/7 = 0.5.
  const FogCase fogs[] = {
      {{1, 0, 0, 0}, {0, 0, 0, 0}, 1.0f},
      {{0, 0, 0, 1}, {density, -start, -end, -1.0f / (end - start)}, (end - depth) / (end - start)},
      {{0, 1, 0, 0}, {density, -start, -end, -1.0f / (end - start)}, std::exp(-density * depth)},
      {{0, 0, 1, 0}, {density, -start, -end, -1.0f / (end - start)}, std::exp(-(density * depth) * (density * depth))},
      // Beyond the end, linear fog is full.
      {{0, 0, 0, 1}, {density, -1.0f, -3.0f, -1.0f / 2.0f}, 0.0f},
  };
  for (const FogCase& f : fogs) {
    // Both registers are written for each case, so no case depends on what the one before it left
    // behind.
    GlVertexShader_setConstant4(VSC_FOG_PARAM, f.param);
    GlVertexShader_setConstant4(VSC_FOG_MODE, f.mode);
    int px, py;
    uint8_t rgba[4];
    const uint32_t program = Program(key);
    ASSERT_TRUE(Draw(program, vx, kShowFog, &px, &py, rgba));
    ExpectNear255(rgba[0], f.want, "fog");
  }
}

}  // namespace
