// Combiner descriptions compiled to fragment programs and drawn on the headless server, against
// the same register-combiner arithmetic done on the CPU (an interpreter written here, apart from
// the compiler), within 2/255. Also: every generated program file compiles, and the texture
// modes sample what they should.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl/nvgl.h"
#include "render/glFragmentShader.h"
#include "render/ps_compile.h"
#include "testsupport/gl_env.h"

namespace {

using V4 = std::array<float, 4>;

// ---------------------------------------------------------------------------------------------
// CPU register combiners
// ---------------------------------------------------------------------------------------------

struct Inputs {
  // Expect clears the entries of stages whose mode is 0, since such a stage samples nothing.
  V4 tex[4] = {};      // what each stage samples
  V4 v0 = {0, 0, 0, 0};
  V4 v1 = {0, 0, 0, 0};  // alpha not used (secondary colour has none)
  V4 fog = {0, 0, 0, 1};  // colour, factor
  // One pair of constants per stage; the final combiner reads the pair of stage 0.
  V4 c0[8] = {};       // RGBA
  V4 c1[8] = {};
};

float Clamp(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }

// The top three bits of an input byte choose the mapping. The modes up to 0xA0 cut negative values
// off first, so -0.4 becomes 0 under 0x00 and -1 under 0x40; the two signed modes let it through
// as -0.4 or 0.4. Inverting the zero register gives the constant one that the words in these tests
// use throughout.
float Map(float x, uint32_t m) {
  switch (m) {
    case 0x00: return std::max(0.0f, x);
    case 0x20: return 1.0f - Clamp(x, 0, 1);
    case 0x40: return 2 * std::max(0.0f, x) - 1;
    case 0x60: return -2 * std::max(0.0f, x) + 1;
    case 0x80: return std::max(0.0f, x) - 0.5f;
    case 0xA0: return -std::max(0.0f, x) + 0.5f;
    case 0xC0: return x;
    default: return -x;
  }
}

// The reference arithmetic. Registers are indexed by the low four bits of an input byte: 0 is
// zero, 1 and 2 the constants, 3 fog, 4 and 5 V0 and V1, 8-11 the textures, 12 and 13 R0 and R1,
// 14 and 15 the sums and products of the final combiner. Run passes the registers from stage to
// stage and then to Final. The inputs are held by reference and must outlive the object.
struct Cpu {
  V4 reg[16];
  const Inputs& in;
  explicit Cpu(const Inputs& i) : in(i) {
    for (V4& r : reg) r = {0, 0, 0, 0};
    reg[3] = in.fog;
    reg[4] = in.v0;
    reg[5] = in.v1;
    for (int s = 0; s < 4; ++s) reg[8 + s] = in.tex[s];
    // R0 starts with the alpha of T0 and no colour. A first stage that reads R0 alpha, such as a
    // mux, depends on this.
    reg[12] = {0, 0, 0, in.tex[0][3]};
  }
  // Decodes one input byte: register in the low four bits, 0x10 for alpha, mapping in the top
  // three. For example 0x18 is T0 alpha in all channels. Without 0x10 the colour portion reads its
  // own channel, but the alpha portion reads blue.
  V4 Read(uint32_t b, bool alpha_portion, int stage) {
    V4 r = reg[b & 15];
    if ((b & 15) == 1) r = in.c0[stage];
    if ((b & 15) == 2) r = in.c1[stage];
    V4 v;
    for (int k = 0; k < 4; ++k) {
      float x = (b & 0x10) ? r[3] : alpha_portion ? r[2] : r[k];
      v[k] = Map(x, b & 0xE0);
    }
    return v;
  }
  // Runs one stage in two passes. The first computes the results of both portions, the second
  // writes them, so that colour and alpha both read the registers as they were when the stage
  // began. Writing at once would let the alpha portion see the new blue of R0.
  void Stage(const uint32_t* psd, int n) {
    const uint32_t ci = psd[n], co = psd[8 + n], ai = psd[16 + n], ao = psd[24 + n];
    V4 ab, cd, sm;
    const float r0a = reg[12][3];
    for (int portion = 0; portion < 2; ++portion) {
      // Bits 12 and up of an output word are flags: 1 and 2 make CD and AB dot products, 4 is the
      // mux, 8 the bias, 0x10 and 0x20 the scale.
      const uint32_t words = portion ? ai : ci, out = portion ? ao : co, f = out >> 12;
      V4 a = Read(words >> 24 & 255, portion, n), b = Read(words >> 16 & 255, portion, n);
      V4 c = Read(words >> 8 & 255, portion, n), d = Read(words & 255, portion, n);
      // Portion 0 covers red, green and blue, portion 1 alpha alone.
      const int k0 = portion ? 3 : 0, k1 = portion ? 4 : 3;
      for (int k = k0; k < k1; ++k) {
        // A dot product gives the same value in the three colour channels. The alpha portion
        // ignores these flags.
        float p = (!portion && (f & 2)) ? a[0] * b[0] + a[1] * b[1] + a[2] * b[2] : a[k] * b[k];
        float q = (!portion && (f & 1)) ? c[0] * d[0] + c[1] * d[1] + c[2] * d[2] : c[k] * d[k];
        // The sum, or the mux result, is formed from the raw products, before bias, scale and
        // clamp. With bias and doubling, 0.8 + 0.6 becomes (1.4 - 0.5) x 2 = 1.8 and is then
        // clamped to 1. Biasing each product first would subtract the half twice.
        float s = (f & 4) ? (r0a >= 0.5f ? q : p) : p + q;
        const float bias = (f & 8) ? -0.5f : 0.0f;
        const float scale = (f & 0x30) == 0x10 ? 2 : (f & 0x30) == 0x20 ? 4 : (f & 0x30) == 0x30 ? 0.5f : 1;
        ab[k] = Clamp((p + bias) * scale, -1, 1);
        cd[k] = Clamp((q + bias) * scale, -1, 1);
        sm[k] = Clamp((s + bias) * scale, -1, 1);
      }
    }
    for (int portion = 0; portion < 2; ++portion) {
      const uint32_t out = portion ? ao : co;
      const int k0 = portion ? 3 : 0, k1 = portion ? 4 : 3;
      const V4* vals[3] = {&cd, &ab, &sm};
      // The digits of the output word name the targets of CD, AB and the sum, lowest first. If two
      // name the same register, the later one stands.
      for (int w = 0; w < 3; ++w) {
        const uint32_t dst = (out >> (4 * w)) & 15;
        // Other numbers discard the result. Register 0 in particular must stay zero, because the
        // input words build their zero and one from it.
        if (dst == 4 || dst == 5 || (dst >= 8 && dst <= 13))
          for (int k = k0; k < k1; ++k) reg[dst][k] = (*vals[w])[k];
      }
    }
  }
  // Turns the registers into the output colour, A x B + (1 - A) x C + D, clamped to 0..1. It
  // overwrites registers 14 and 15, so it belongs after the last stage.
  V4 Final(const uint32_t* psd) {
    const uint32_t abcd = psd[32], efg = psd[33];
    V4 out;
    // Both words zero means that there is no final combiner, and R0 goes out as it is.
    if (abcd == 0 && efg == 0) {
      for (int k = 0; k < 4; ++k) out[k] = Clamp(reg[12][k], 0, 1);
      return out;
    }
    // E and F come first because A to D may read their product as register 15 and the sum V1 + R0
    // as register 14.
    V4 e = Read(efg >> 24, false, 0), f = Read(efg >> 16 & 255, false, 0);
    V4 vr, ef;
    for (int k = 0; k < 3; ++k) {
      ef[k] = e[k] * f[k];
      vr[k] = reg[12][k] + reg[5][k];
      // Bit 0x80 limits the sum before it is read as an input.
      if (efg & 0x80) vr[k] = Clamp(vr[k], 0, 1);
    }
    ef[3] = vr[3] = 0;
    reg[14] = vr;
    reg[15] = ef;
    V4 a = Read(abcd >> 24, false, 0), b = Read(abcd >> 16 & 255, false, 0);
    V4 c = Read(abcd >> 8 & 255, false, 0), d = Read(abcd & 255, false, 0);
    for (int k = 0; k < 3; ++k) {
      float A = Clamp(a[k], 0, 1), B = Clamp(b[k], 0, 1), C = Clamp(c[k], 0, 1), D = Clamp(d[k], 0, 1);
      out[k] = Clamp(A * B + (1 - A) * C + D, 0, 1);
    }
    // G is read as an alpha input, so 0x1C gives R0 alpha and 0x0C gives R0 blue.
    out[3] = Clamp(Read(efg >> 8 & 255, true, 0)[3], 0, 1);
    return out;
  }
  V4 Run(const uint32_t* psd) {
    // The low four bits of word 35 are the stage count; the bits above are flags.
    const int n = static_cast<int>(psd[35] & 15);
    for (int i = 0; i < n; ++i) Stage(psd, i);
    return Final(psd);
  }
};

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

uint8_t Byte(float x) { return static_cast<uint8_t>(std::lround(Clamp(x, 0, 1) * 255.0f)); }
// The value that is left after a trip through an 8-bit channel: 0.5 becomes 128 / 255, about
// 0.502.
float Quant(float x) { return Byte(x) / 255.0f; }

// A 4 x 4 colour buffer that stays bound for the life of the object. The constructor saves the
// viewport, attributes and matrices, and the destructor puts them back, so two of these should be
// nested and not interleaved.
class Target {
 public:
  Target() {
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    // The viewport is changed before glPushAttrib, so glPopAttrib brings back the 4 x 4 one. The
    // destructor therefore sets the old viewport itself, as its last step.
    glGetIntegerv(GL_VIEWPORT, viewport_);
    glViewport(0, 0, 4, 4);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    // A colour mask left by earlier drawing would hide channels from the comparison.
    glColorMask(1, 1, 1, 1);
    // With both matrices at identity, the corners from -1 to 1 cover the whole buffer.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Makes the fog coordinate of the fragment the value given to glFogCoordf and not the depth.
    // The tests pass the fog factor through it.
    glFogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE);
  }
  ~Target() {
    // The matrices are popped before the attributes, since glPopAttrib also restores the matrix
    // mode that was current at the start.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteTextures(1, &colour_);
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  }
  // Draws a quad with the colours and coordinates given; returns the centre pixel.
  std::array<int, 4> Draw(const Inputs& in, const V4 coords[4]) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glFogfv(GL_FOG_COLOR, in.fog.data());
    glBegin(GL_QUADS);
    const float xy[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // The four vertices carry the same colours and coordinates, so interpolation does not change
    // the values and any inner pixel would do.
    for (auto& p : xy) {
      glColor4fv(in.v0.data());
      glSecondaryColor3fv(in.v1.data());
      glFogCoordf(in.fog[3]);
      for (int s = 0; s < 4; ++s) glMultiTexCoord4fv(GL_TEXTURE0 + s, coords[s].data());
      // glVertex2f emits the vertex with the attributes current at that moment, so it comes last.
      glVertex2f(p[0], p[1]);
    }
    glEnd();
    uint8_t px[4];
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return {px[0], px[1], px[2], px[3]};
  }

 private:
  GLuint fbo_ = 0, colour_ = 0;
  GLint viewport_[4];
};

// 1 x 1 textures of the given colours on the stages; cube maps where `cube` says.
struct Textures {
  GLuint names[4] = {};
  bool cube[4] = {};
  // A null `cubes` means 2D textures on all four stages. The colours are rounded with Byte, as
  // Quant does for the CPU side.
  Textures(const V4* colours, const bool* cubes) {
    glGenTextures(4, names);
    for (int s = 0; s < 4; ++s) {
      cube[s] = cubes && cubes[s];
      uint8_t px[4] = {Byte(colours[s][0]), Byte(colours[s][1]), Byte(colours[s][2]), Byte(colours[s][3])};
      glActiveTexture(GL_TEXTURE0 + s);
      GLenum target = cube[s] ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
      glBindTexture(target, names[s]);
      if (cube[s]) {
        // The six faces get the same colour, so the direction of the lookup does not matter.
        for (int f = 0; f < 6; ++f)
          glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
      } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
      }
      glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glActiveTexture(GL_TEXTURE0);
  }
  // Clears both targets on each stage, so nothing of this case stays bound for the next one.
  ~Textures() {
    for (int s = 0; s < 4; ++s) {
      glActiveTexture(GL_TEXTURE0 + s);
      glBindTexture(GL_TEXTURE_2D, 0);
      glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(4, names);
  }
};

// Compiles the text and leaves the program bound. A program that does not compile is reported with
// its position and full text, and 0 comes back; otherwise the caller deletes the program.
GLuint Load(const std::string& text) {
  GLuint id = 0;
  glGenProgramsARB(1, &id);
  glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, id);
  glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()),
                     text.data());
  if (!nvglProgramCompiled(id)) {
    ADD_FAILURE() << "position " << nvglProgramErrorPosition() << ": " << nvglProgramErrorString() << "\n" << text;
    glDeleteProgramsARB(1, &id);
    return 0;
  }
  return id;
}

// Description of `stages` stages with the final combiner given (default: none, R0 out).
struct Desc {
  // The words start at zero, so without a call to Final the result is R0, and without a call to
  // Modes no stage samples a texture.
  uint32_t w[kPsdWords] = {};
  // The count in word 35 grows to n + 1 and never shrinks, so setting stage 0 again after stage 1
  // leaves it at 2. n must stay below 8, or the inputs would run into the output words.
  Desc& Stage(int n, uint32_t ci, uint32_t co, uint32_t ai, uint32_t ao) {
    w[n] = ci, w[8 + n] = co, w[16 + n] = ai, w[24 + n] = ao;
    if (static_cast<int>(w[35] & 15) <= n) w[35] = static_cast<uint32_t>(n + 1) | kPsdStageFlags;
    return *this;
  }
  Desc& Final(uint32_t abcd, uint32_t efg) {
    w[32] = abcd, w[33] = efg;
    return *this;
  }
  // Five bits per stage, so mode 19 on stage 3 is stored as 19 << 15.
  Desc& Modes(uint32_t m0, uint32_t m1 = 0, uint32_t m2 = 0, uint32_t m3 = 0) {
    w[34] = m0 | m1 << 5 | m2 << 10 | m3 << 15;
    return *this;
  }
};

struct Case {
  // Just the pointer is kept, so the text has to live until RunCases has finished.
  const char* what;
  Desc desc;
  Inputs in;
};

// The values differ between registers and, for the most part, between channels, so that a wrong
// register or swizzle changes the pixel. T0 alpha is 0.75, which makes a mux in the first stage
// take C x D. Fog factor 1 means no fog.
Inputs Standard() {
  Inputs in;
  in.tex[0] = {0.8f, 0.4f, 0.2f, 0.75f};
  in.tex[1] = {0.1f, 0.6f, 0.9f, 0.3f};
  in.tex[2] = {0.5f, 0.5f, 0.25f, 1.0f};
  in.tex[3] = {0.3f, 0.7f, 0.45f, 0.6f};
  in.v0 = {0.6f, 0.3f, 0.9f, 0.5f};
  in.v1 = {0.2f, 0.1f, 0.05f, 0.0f};
  in.fog = {0.4f, 0.5f, 0.6f, 1.0f};
  for (int i = 0; i < 8; ++i) {
    // The constants change with the stage, red of C0 from 0.25 to 0.6, so reading the pair of
    // another stage is noticed.
    in.c0[i] = {0.25f + 0.05f * i, 0.5f, 0.75f, 0.4f};
    in.c1[i] = {0.9f, 0.2f - 0.02f * i, 0.6f, 0.65f};
  }
  return in;
}

// Quantised like the textures and colours the GPU gets.
Inputs Quantised(Inputs in) {
  // Fog is left out because it reaches the GPU as floats and not as bytes.
  for (auto& t : in.tex)
    for (float& x : t) x = Quant(x);
  for (float& x : in.v0) x = Quant(x);
  for (float& x : in.v1) x = Quant(x);
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 4; ++k) in.c0[i][k] = Quant(in.c0[i][k]), in.c1[i][k] = Quant(in.c1[i][k]);
  return in;
}

// Local parameters belong to the program that is bound, so this has to run after Load and again
// for each new program.
void SetConstants(const Inputs& in) {
  for (int i = 0; i < 8; ++i) {
    // B, G, R, A as the selector uploads them.
    glProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 8 + i, Quant(in.c0[i][2]), Quant(in.c0[i][1]),
                                 Quant(in.c0[i][0]), Quant(in.c0[i][3]));
    glProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 16 + i, Quant(in.c1[i][2]), Quant(in.c1[i][1]),
                                 Quant(in.c1[i][0]), Quant(in.c1[i][3]));
  }
}

// With q = 1 a projected lookup leaves the coordinates alone, and the point is the middle of a 2D
// texture. As a cube direction it is not zero, so it is usable there too.
const V4 kCoords[4] = {{0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}};

std::array<int, 4> Expect(const Case& c) {
  Inputs q = Quantised(c.in);
  // The texture of a mode 0 stage is still bound, but the program must not sample it, so the CPU
  // sees zero.
  for (int s = 0; s < 4; ++s)
    if (psTextureModeOf(c.desc.w, s) == 0) q.tex[s] = {0, 0, 0, 0};
  Cpu cpu(q);
  V4 v = cpu.Run(c.desc.w);
  return {Byte(v[0]), Byte(v[1]), Byte(v[2]), Byte(v[3])};
}

// Takes each description down two paths: compiled, loaded and drawn, and run through Cpu by
// Expect. The pixels are then compared channel by channel. A mismatch prints the name of the case
// and the program text.
void RunCases(const std::vector<Case>& cases) {
  Target target;
  for (const Case& c : cases) {
    std::string text;
    psCompileDescription(c.desc.w, PS_VARIANT_COLOR, &text);
    GLuint prog = Load(text);
    // Load has already reported the failure, so the remaining cases still run.
    if (!prog) continue;
    V4 colours[4];
    bool cubes[4];
    // Mode 3 samples a cube map, so the texture has to be made as one.
    for (int s = 0; s < 4; ++s) colours[s] = c.in.tex[s], cubes[s] = psTextureModeOf(c.desc.w, s) == 3;
    Textures tex(colours, cubes);
    glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, prog);
    SetConstants(c.in);
    nvglEnable(GL_FRAGMENT_PROGRAM_NV);
    std::array<int, 4> got = target.Draw(c.in, kCoords);
    nvglDisable(GL_FRAGMENT_PROGRAM_NV);
    std::array<int, 4> want = Expect(c);
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(got[k], want[k], 2) << c.what << " channel " << k << "\n" << text;
    glDeleteProgramsARB(1, &prog);
    // Checked per case, so an error is charged to the case that caused it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
  }
}

Case Make(const char* what, const Desc& d, Inputs in = Standard()) { return Case{what, d, in}; }

// Stage 0 computes A (mapped T0 / V0) x one into R0; the final combiner is absent.
Desc Single(uint32_t ci, uint32_t co, uint32_t ai = 0x18301010, uint32_t ao = 0xC0) {
  return Desc().Stage(0, ci, co, ai, ao).Modes(1, 1, 1, 1);
}

TEST(PsCompileDraw, InputMappingsMatchTheCpu) {
  RACER_REQUIRE_GL();
  std::vector<Case> cases;
  static const char* const names[8] = {"unsigned", "invert", "expand", "expand-negate",
                                       "half-bias", "half-bias-negate", "signed", "signed-negate"};
  // Two cases per mapping, one with positive and one with negative input.
  for (uint32_t m = 0; m < 8; ++m) {
    const uint32_t map = m << 5;
    // Two stages: stage 0 writes the mapped value of T0 (signed) to R1 and V0's to R0 as
    // half-biased; stage 1 reads R1 back through the same mapping and adds a half, so negative
    // intermediate values show in the output.
    Desc d;
    // Output 0xDC sends A x B, the mapped T0, to R1 and C x D, the mapped V0, to R0.
    d.Stage(0, (0x08 | map) << 24 | 0x20 << 16 | (0x04 | map) << 8 | 0x20, 0xDC, (0x18 | map) << 24 | 0x30 << 16,
            0xD0);
    // 0x20A0 is the added half: 0x20 of the zero register is 1, and 0xA0 of it is -0 + 0.5.
    d.Stage(1, (0x0D | map) << 24 | 0x20 << 16 | 0x20A0, 0xC00, (0x1D | map) << 24 | 0x30 << 16 | 0x30B0, 0xC00);
    d.Modes(1);
    Inputs in = Standard();
    cases.push_back(Make(names[m], d, in));
    // Negative input: a stage writes -T0 first, then the mapping reads it.
    Desc n;
    // 0xE8 is T0 negated, so green 0.4 arrives in R1 as -0.4. Stage 1 then shows 0.1 through the
    // signed mapping but 0.5 through the unsigned one, which cuts it to 0.
    n.Stage(0, 0xE8200000, 0xD0, 0xF8301010, 0xD0);
    n.Stage(1, (0x0D | map) << 24 | 0x20 << 16 | 0x20A0, 0xC00, (0x1D | map) << 24 | 0x30 << 16 | 0x30B0, 0xC00);
    n.Modes(1);
    cases.push_back(Make(names[m], n, in));
  }
  RunCases(cases);
}

TEST(PsCompileDraw, OperationsShiftsBiasDotProductsAndMuxMatchTheCpu) {
  RACER_REQUIRE_GL();
  std::vector<Case> cases;
  // The texture-operation table for stage 0 and stage 1.
  for (int op = D3DTOP_DISABLE; op <= D3DTOP_LERP; ++op) {
    for (int unit = 0; unit < 2; ++unit) {
      Desc d;
      uint32_t in = 0, out = 0;
      int n = 0;
      // On unit 1 the operation needs a result to work on, so stage 0 puts T0 x V0 into R0 and the
      // operation moves to stage 1.
      if (unit == 1) d.Stage(n++, 0x08040000, 0xC0, 0x18141010, 0xC0);  // stage 0 modulate first
      if (psColorOpWords(unit, op, &in, &out) == 0) continue;
      uint32_t ain = 0x1C301010, aout = 0xC0;
      // An operation that needs no alpha stage still shares its stage with the colour words, so R0
      // alpha is passed on.
      if (psAlphaOpWords(unit, op, &ain, &aout) == 0) ain = 0x1C301010, aout = 0xC0;
      d.Stage(n, in, out, ain, aout);
      d.Modes(1, 1);
      d.Final(kPsFinalABCDDefault, kPsFinalEFGDefault);
      // Static, because a case keeps just the pointer to its name. Two units per operation make
      // the index op x 2 + unit, so 64 entries reach up to operation 31.
      static char names[64][32];
      std::snprintf(names[op * 2 + unit], 32, "op %d unit %d", op, unit);
      cases.push_back(Make(names[op * 2 + unit], d));
    }
  }
  // Output shifts and bias on each of the three outputs.
  for (uint32_t flags : {0x00u, 0x08u, 0x10u, 0x18u, 0x20u, 0x30u}) {
    // The flags are none, bias, x 2, bias with x 2, x 4 and x 0.5. Bits 12 and up of both output
    // words take them.
    cases.push_back(Make("shift/bias sum", Single(0x08200420, flags << 12 | 0xC00, 0x18301430, flags << 12 | 0xC00)));
    cases.push_back(Make("shift/bias AB", Single(0x08040000, flags << 12 | 0xC0, 0x18141010, flags << 12 | 0xC0)));
    cases.push_back(Make("shift/bias CD", Single(0x00000804, flags << 12 | 0x0C, 0x10101814, flags << 12 | 0x0C)));
  }
  // Dot products of expanded vectors (AB, CD, both), the result in all three colour channels.
  cases.push_back(Make("AB dot", Single(0x48440000, 0x20C0, 0x18141010, 0xC0)));
  cases.push_back(Make("CD dot", Single(0x00004844, 0x100C, 0x18141010, 0xC0)));
  // 0x30CD sets both dot flags, with AB going to R0 and CD to R1. CD is T1 . (2 x T1 - 1), about
  // -0.08 + 0.12 + 0.72 = 0.76.
  cases.push_back(Make("AB and CD dot to R0 and R1, then sum", Desc()
                                                                   .Stage(0, 0x48440949, 0x30CD, 0x18141010, 0xC0)
                                                                   .Stage(1, 0x0C200D20, 0xC00, 0x1C301010, 0xC0)
                                                                   .Modes(1, 1)));
  // Mux on R0 alpha: T0 alpha 0.75 picks C x D, 0.25 picks A x B.
  for (float a : {0.75f, 0.25f, 0.5f}) {
    Inputs in = Standard();
    // In the first stage R0 alpha is T0 alpha. The value 0.5 is stored as 128 / 255, just above
    // the threshold, so it picks C x D like 0.75.
    in.tex[0][3] = a;
    cases.push_back(Make("mux", Single(0x08200920, 0x4C00, 0x18301930, 0x4C00), in));
  }
  // HDR unit's glow mask: alpha = C1 alpha where R0 alpha >= 0.5, else 0.
  for (float a : {0.9f, 0.1f}) {
    Inputs in = Standard();
    // Stage 0 copies V0 alpha into R0 alpha, which the mux of stage 1 tests: 0.9 gives the C1
    // alpha of 0.65, 0.1 gives A x B, which is zero.
    in.v0[3] = a;
    cases.push_back(Make("glow mask", Desc()
                                          .Stage(0, 0x08040000, 0xC0, 0x14301010, 0xC0)
                                          .Stage(1, 0x0C200000, 0xC0, 0x10101230, 0x4C00)
                                          .Modes(1)
                                          .Final(kPsFinalABCDDefault, kPsFinalEFGDefault),
                         in));
  }
  // Constants in both stages (each stage has its own), alpha portion reading blue.
  cases.push_back(Make("constants", Desc()
                                        .Stage(0, 0x01080200, 0xC0, 0x11181200, 0xC0)
                                        .Stage(1, 0x0C010200, 0x100C0, 0x0C301010, 0xC0)
                                        .Modes(1)));
  cases.push_back(Make("alpha portion reads blue", Single(0x08200000, 0xC0, 0x08300430, 0xC00)));
  // Writes to V0, V1, T registers and R1, read by a later stage.
  cases.push_back(Make("writes to V0 and T1", Desc()
                                                  .Stage(0, 0x08200420, 0x49, 0x18301010, 0x40)
                                                  .Stage(1, 0x04200920, 0xC00, 0x14300930, 0xC00)
                                                  .Modes(1, 1)));
  RunCases(cases);
}

TEST(PsCompileDraw, FinalCombinerMatchesTheCpu) {
  RACER_REQUIRE_GL();
  std::vector<Case> cases;
  // T0 x V0 in R0, with red 0.8 x 0.6 = 0.48, is the starting point for the final combiners below.
  const Desc base = Desc().Stage(0, 0x08040000, 0xC0, 0x18141010, 0xC0).Modes(1);
  for (float fog : {1.0f, 0.25f, 0.0f}) {
    Inputs in = Standard();
    in.fog[3] = fog;
    Desc d = base;
    // At factor 0.25 red is 0.25 x 0.48 + 0.75 x 0.4 + 0.2 = 0.62.
    d.Final(kPsFinalABCDDefault, kPsFinalEFGDefault);  // fogged result plus specular
    cases.push_back(Make("default final combiner", d, in));
  }
  // E x F and V1 + R0 (clamped or not), inverted A, alpha from blue.
  Desc ef = base;
  // A is one, B the product E x F = V0 x T0, C zero and D the clamped sum V1 + R0. Green comes to
  // 0.12 + (0.1 + 0.12) = 0.34.
  ef.Final(0x200F000E, 0x04081C80);
  cases.push_back(Make("E x F + (V1 + R0)", ef));
  Desc inv = base;
  // A is 1 - T0, so red is 0.2 x 0.6 + 0.8 x 0.48 = 0.504. Alpha takes R0 blue, 0.2 x 0.9 = 0.18.
  inv.Final(0x28040C00, 0x00000C00);
  cases.push_back(Make("inverted A lerp, alpha from R0 blue", inv));
  // Without 0x80 the sum passes 1, in red 0.9 + 1 = 1.9, and is limited when it is read as B.
  Desc bright = Desc().Stage(0, 0x08200420, 0xC00, 0x18141010, 0xC0).Modes(1).Final(0x200E0000, 0x00001C00);
  Inputs hot = Standard();
  hot.v1 = {0.9f, 0.9f, 0.9f, 0};
  cases.push_back(Make("V1 + R0 without clamp", bright, hot));
  RunCases(cases);
}

TEST(PsCompileDraw, TextureModesSampleTheirTargets) {
  RACER_REQUIRE_GL();
  std::vector<Case> cases;
  // Mode 0 reads zero, mode 1 a 2D texture, mode 3 a cube map: T0 + T1 + T2 in R0.
  for (uint32_t m : {0u, 1u, 3u}) {
    Desc d = Desc()
                 .Stage(0, 0x08200920, 0xC00, 0x18301930, 0xC00)
                 .Stage(1, 0x0C200A20, 0xC00, 0x1C301A30, 0xC00)
                 .Modes(m, m, m);
    // Stage 3 is left at mode 0. In mode 0 even the alpha that R0 starts with is zero, as T0 is.
    cases.push_back(Make(m == 0 ? "mode 0" : m == 1 ? "mode 1" : "mode 3", d));
  }
  RunCases(cases);
}

TEST(PsCompileDraw, ProjectedStageHasAColourAndAShadowCompareVariant) {
  RACER_REQUIRE_GL();
  Target target;
  // Stage 3 alone has a mode, and T3 x 1 goes straight to the output, so the pixel is the
  // looked-up value itself.
  Desc d = Desc().Stage(0, 0x0B200000, 0xC0, 0x1B301010, 0xC0).Modes(0, 0, 0, 19);
  std::string colour_text, shadow_text;
  psCompileDescription(d.w, PS_VARIANT_COLOR, &colour_text);
  psCompileDescription(d.w, PS_VARIANT_SHADOW, &shadow_text);
  EXPECT_EQ(colour_text.find("SHADOW2D"), std::string::npos);
  EXPECT_NE(shadow_text.find("SHADOW2D"), std::string::npos);
  GLuint colour = Load(colour_text), shadow = Load(shadow_text);
  ASSERT_NE(colour, 0u);
  ASSERT_NE(shadow, 0u);

  // Colour: a 2 x 2 pattern looked up at (s/q, t/q): q = 2 halves (1.5, 0.5) to the texel (0.75, 0.25).
  GLuint tex[2];
  glGenTextures(2, tex);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, tex[0]);
  // The first row of two texels is the one at t below 0.5, so (0.75, 0.25) is the texel 200, 100,
  // 50.
  const uint8_t pattern[16] = {10, 20, 30, 255, 200, 100, 50, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pattern);
  // The default minifying filter wants mipmaps; a 2 x 2 texture with a single level would be
  // incomplete. Nearest filtering also keeps the neighbouring texels out of the result.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  Inputs in = Standard();
  V4 coords[4] = {kCoords[0], kCoords[1], kCoords[2], {1.5f, 0.5f, 0.0f, 2.0f}};
  glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, colour);
  nvglEnable(GL_FRAGMENT_PROGRAM_NV);
  std::array<int, 4> got = target.Draw(in, coords);
  EXPECT_NEAR(got[0], 200, 1);
  EXPECT_NEAR(got[1], 100, 1);
  EXPECT_NEAR(got[2], 50, 1);

  // Shadow: depth 0.5 compared with r/q: 0.25 passes (white), 0.75 fails (black).
  glBindTexture(GL_TEXTURE_2D, tex[1]);
  const float depth = 0.5f;
  // One texel is enough, since s and t then cannot matter and the result depends on r / q alone.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 1, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
  // The lookup passes when r / q is at most the stored depth: 0.5 / 2 = 0.25 passes and 1.5 / 2 =
  // 0.75 does not.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  // Luminance copies the comparison result into red, green and blue, so reading red is enough.
  glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
  glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, shadow);
  V4 near_c[4] = {kCoords[0], kCoords[1], kCoords[2], {1.0f, 1.0f, 0.5f, 2.0f}};
  V4 far_c[4] = {kCoords[0], kCoords[1], kCoords[2], {1.0f, 1.0f, 1.5f, 2.0f}};
  got = target.Draw(in, near_c);
  EXPECT_EQ(got[0], 255);
  got = target.Draw(in, far_c);
  EXPECT_EQ(got[0], 0);
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glDeleteTextures(2, tex);
  glDeleteProgramsARB(1, &colour);
  glDeleteProgramsARB(1, &shadow);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(PsCompileDraw, BumpModesPerturbAndReflect) {
  RACER_REQUIRE_GL();
  Target target;
  // Mode 17 on stages 1 and 2, 12 on stage 3: with the normal (0, 0, 1) (texel 0.5, 0.5, 1) and
  // rows = unit matrix, the reflection of eye (0, 0, 1) is (0, 0, 1): the +Z face.
  Desc d = Desc().Stage(0, 0x0B200000, 0xC0, 0x1B301010, 0xC0).Modes(1, 17, 17, 12);
  std::string text;
  psCompileDescription(d.w, PS_VARIANT_COLOR, &text);
  GLuint prog = Load(text);
  ASSERT_NE(prog, 0u);
  GLuint tex[2];
  glGenTextures(2, tex);
  // Byte 128 expands to 2 x 128 / 255 - 1, about 0.004 and not quite 0, which is too small to turn
  // the direction away from the +Z face.
  const uint8_t normal[4] = {128, 128, 255, 255};
  glBindTexture(GL_TEXTURE_2D, tex[0]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, normal);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_CUBE_MAP, tex[1]);
  for (int f = 0; f < 6; ++f) {
    // Red names the face that was hit, in steps of 40, so a failure tells which way the reflection
    // went.
    const uint8_t c[4] = {static_cast<uint8_t>(f * 40), 7, 9, 255};
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, c);
  }
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glActiveTexture(GL_TEXTURE0);
  // The first three components on stages 1 to 3 are the matrix rows and the fourth ones, 0, 0 and
  // 1, form the eye vector. With n = e = (0, 0, 1), 2 (n . e) n - e is (0, 0, 1) again.
  V4 coords[4] = {{0.5f, 0.5f, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}};
  glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, prog);
  nvglEnable(GL_FRAGMENT_PROGRAM_NV);
  std::array<int, 4> got = target.Draw(Standard(), coords);
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  EXPECT_EQ(got[0], 4 * 40) << text;  // +Z is face 4
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(2, tex);
  glDeleteProgramsARB(1, &prog);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(PsCompileDraw, BumpEnvironmentModeMovesTheLookupByThePreviousTexel) {
  RACER_REQUIRE_GL();
  Target target;
  // Stage 1 mode 7: (s, t) = (0.25, 0.25) + expanded stage-0 red and green (0.5, 0) -> (0.75, 0.25).
  Desc d = Desc().Stage(0, 0x09200000, 0xC0, 0x19301010, 0xC0).Modes(1, 7);
  std::string text;
  psCompileDescription(d.w, PS_VARIANT_COLOR, &text);
  GLuint prog = Load(text);
  ASSERT_NE(prog, 0u);
  GLuint tex[2];
  glGenTextures(2, tex);
  // 191 expands to about 0.498 and 128 to about 0.004, so the lookup lands near (0.748, 0.254),
  // well inside the texel meant.
  const uint8_t offset[4] = {191, 128, 0, 255};
  glBindTexture(GL_TEXTURE_2D, tex[0]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, offset);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, tex[1]);
  const uint8_t pattern[16] = {10, 20, 30, 255, 200, 100, 50, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pattern);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glActiveTexture(GL_TEXTURE0);
  V4 coords[4] = {{0.5f, 0.5f, 0, 1}, {0.25f, 0.25f, 0, 1}, kCoords[2], kCoords[3]};
  // The result is T1 unchanged, so the pixel shows which texel the moved lookup met.
  glBindProgramNV(GL_FRAGMENT_PROGRAM_NV, prog);
  nvglEnable(GL_FRAGMENT_PROGRAM_NV);
  std::array<int, 4> got = target.Draw(Standard(), coords);
  nvglDisable(GL_FRAGMENT_PROGRAM_NV);
  EXPECT_EQ(got[0], 200) << text;
  EXPECT_EQ(got[1], 100);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(2, tex);
  glDeleteProgramsARB(1, &prog);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(PsCompileFiles, EveryGeneratedProgramCompiles) {
  RACER_REQUIRE_GL();
  const std::string root = std::string(RACER_BUILD_DIR) + "/shader/fs/";
  int count = 0;
  // readdir does not go into subdirectories, so the nested ones are listed by themselves.
  for (const std::string& dir : {root, root + "psd/", root + "psd/shadow/"}) {
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir << " (the fs_programs target writes it)";
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // The length check comes first, because the subtraction would wrap around on names such as
      // "." and make substr throw.
      if (name.size() < 4 || name.substr(name.size() - 3) != ".fp") continue;
      // What the loader prints is kept for the failure message of that file. The capture has to
      // end before the next one starts.
      testing::internal::CaptureStdout();
      GLuint id = GlFragmentShader_createShaderFromFile((dir + name).c_str());
      std::string out = testing::internal::GetCapturedStdout();
      EXPECT_NE(id, 0u) << dir << name << ": " << out;
      EXPECT_EQ(GlFragmentShader_isRunnable(id), 1) << dir << name;
      if (id) glDeleteProgramsARB(1, &id);
      ++count;
    }
    closedir(d);
  }
  // Directories without programs would otherwise let the test pass with nothing compiled.
  EXPECT_GT(count, 20);
}

}  // namespace
