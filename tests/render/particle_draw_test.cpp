// The particle renderers on the headless server: squares, sorted quads and point sprites at known
// world positions appear where the camera puts them and as large as the projection makes them;
// particles at or behind the eye are neither drawn nor counted; far quads are drawn first; the
// renderers draw no more than they hold.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/particle.h"
#include "core/build_settings.h"
#include "render/vs_const.h"
#include "tests/render/particle_fixture.h"
#include "testsupport/colour_near.h"

using namespace testsupport;

namespace {

constexpr float kPi = 3.14159265358979f;
// The camera: from (0, 0, 10) down the -z axis, 50 degrees high.
constexpr float kEyeZ = 10, kFov = 50;

// Half the 50 degree view angle in radians is kFov x pi / 360, so the reciprocal tangent is the
// vertical scale, about 2.1445. Height over width turns it into the horizontal one: for 800 x 480
// it is about 1.287, and at distance 10 a world unit then spans 400 x 1.287 / 10, about 51 pixels.
float ProjectionScale() { return 1.0f / std::tan(kFov * kPi / 360.0f) * float(kScreenHeight) / float(kScreenWidth); }

// Pixels per world unit at distance d in the 800 x 480 space.
float PixelsPerUnit(float d) { return 400.0f * ProjectionScale() / d; }

// The default tolerance of 12 suits flat texture colours. Calls pass 3 where the black background
// is meant, 30 along a measured edge and 40 where corner colours blend.
bool Near(const Rgb& c, int r, int g, int b, int tol = 12) {
  return testsupport::ColourNear(c, r, g, b, tol);
}

class ParticleDraw : public ParticleScene {
 protected:
  void SetUp() override {
    ParticleScene::SetUp();
    // A skip or fatal failure in the base SetUp leaves only that function, so it has to be tested
    // here before the host is used.
    if (IsSkipped() || HasFatalFailure()) return;
    host_.PlaceCamera({0, 0, kEyeZ}, {0, 0, 0}, kFov);
  }
  // Half the extent of colour `want` along the row through (x, y), counted from (x, y).
  int HalfWidth(int x, int y, int r, int g, int b) {
    // One row is read from x = 0 with four bytes a pixel, so pixel i starts at 4 * i and the
    // screen x can be used as it is.
    const std::vector<uint8_t> px = ReadPixels(0, y, kScreenWidth, 1);
    // The range test comes first: it stops both walks at the screen's edges and keeps the index
    // inside the row.
    auto is = [&](int i) { return i >= 0 && i < kScreenWidth && Near({px[4 * i], px[4 * i + 1], px[4 * i + 2]}, r, g, b, 30); };
    // The starting pixel itself is never tested, so callers check its colour separately. A run
    // from x - 25 to x + 25 is 51 pixels and gives 25; a pixel with no matching neighbour gives 0.
    int left = x, right = x;
    while (is(left - 1)) --left;
    while (is(right + 1)) ++right;
    return (right - left + 1) / 2;
  }
  // The record count and stride come from the vector and its element type. The source draws from
  // the vector's own storage, so tests may fill records in afterwards but must not resize the
  // vector before the frames have run.
  template <typename T>
  void Source(int n, uint32_t kind, std::vector<T>* buff, D3DTexture* tex) {
    nlParticleSetBuff(n, int32_t(buff->size()), kind, buff->data(), int32_t(sizeof(T)));
    nlParticleSetTex(n, 0, 0, 0, tex);
    nlParticleSwitch(n, 1);
  }
  // Only the flag, the position and the callback are set. Size, texture coordinates, colours and
  // texture index stay zero until a test writes them.
  static void Alive(_NLpart_base* p, float x, float y, float z) {
    p->flag = kNLPartOn;
    p->pos[0] = x;
    p->pos[1] = y;
    p->pos[2] = z;
    p->func = nlParticleDead;
  }
};

TEST_F(ParticleDraw, EveryKindAppearsWhereAndAsLargeAsTheCameraMakesIt) {
  // Kind 2: a gravel square left; kind 3: a water quad right; kind 5: a magenta sprite up;
  // kind 6: a cyan and a green sprite from a table, down.
  std::vector<_NLpart_rect> rects(1), sprites(1);
  std::vector<_NLpart_quad> quads(1);
  std::vector<_NLpart_texchg> table_sprites(2);
  Source(0, NL_PART_DRAW_RECT, &rects, FxTexture(0x5E));
  Source(1, NL_PART_DRAW_QUAD, &quads, FxTexture(0x61));
  Source(2, NL_PART_DRAW_SPRITE, &sprites, FxTexture(0x5C));
  // Static, so the table's address given to the source stays valid after the test body returns.
  static D3DTexture* table[2];
  table[0] = FxTexture(0x60);
  table[1] = FxTexture(0x5F);
  nlParticleSetBuff(3, 2, NL_PART_DRAW_SPRITE2, table_sprites.data(), sizeof(_NLpart_texchg));
  nlParticleSetTexTable(3, table, 2);
  nlParticleSwitch(3, 1);
  Alive(&rects[0], -3, 0, 0);
  rects[0].size = 1.0f;
  rects[0].tu0 = rects[0].tv0 = 0;
  rects[0].tu1 = rects[0].tv1 = 1;
  nlParticleSetSize(0, 0.5f, 0.5f);  // half size 0.5 units
  Alive(&quads[0], 3, 0, 0);
  quads[0].size = 0.8f;
  quads[0].tu0 = quads[0].tv0 = 0;
  quads[0].tu1 = quads[0].tv1 = 1;
  Alive(&sprites[0], 0, 2, 0);
  // A point of 24 pixels at distance 10: 0.6 x size_y x scale / 10.
  const float sprite_px = 24;
  // The point size formula solved for size_y: with 24 pixels wanted at distance 10, size_y is 240
  // / (0.6 x scale).
  nlParticleSetSize(2, 1, sprite_px * kEyeZ / (0.6f * ProjectionScale()));
  // The two table sprites lie left and right with different texture indices, so mixed-up indices
  // would show as swapped colours.
  Alive(&table_sprites[0], -1.5f, -2, 0);
  table_sprites[0].tex_idx = 0;
  Alive(&table_sprites[1], 1.5f, -2, 0);
  table_sprites[1].tex_idx = 1;
  nlParticleSetSize(3, 1, 160);  // 160 pixels over the distance

  host_.RunFrames(2);
  const std::string pic = host_.SavePicture("particle_kinds.ppm");
  EXPECT_EQ(nb_disp_particle[0], 1);
  EXPECT_EQ(nb_disp_particle[1], 1);
  EXPECT_EQ(nb_disp_particle[2], 1);
  EXPECT_EQ(nb_disp_particle[3], 2);

  const struct {
    const char* what;
    _D3DVECTOR3 at;
    int r, g, b;
    // Squares and quads shrink with view depth, which is 10 for this whole row, while sprites
    // shrink with the true distance from the eye: the magenta one is sqrt(104) = 10.2 away, giving
    // a half of 240 / 10.2 / 2, about 11.8 pixels. A half of 0 sends the case to the table
    // sprites' own formula in the loop.
    float half;  // pixels
  } cases[] = {
      {"square", {-3, 0, 0}, 140, 100, 60, 0.5f * PixelsPerUnit(kEyeZ)},
      {"quad", {3, 0, 0}, 0, 80, 255, 0.8f * PixelsPerUnit(kEyeZ)},
      {"sprite", {0, 2, 0}, 255, 0, 255, sprite_px * kEyeZ / std::sqrt(kEyeZ * kEyeZ + 4.0f) / 2},
      // The distance to the table sprites is a little more than 10.
      {"table sprite 0", {-1.5f, -2, 0}, 0, 255, 255, 0},
      {"table sprite 1", {1.5f, -2, 0}, 0, 200, 0, 0},
  };
  for (const auto& c : cases) {
    int x = 0, y = 0;
    ASSERT_TRUE(host_.Project(c.at, &x, &y));
    // The centre colour is checked before the width because HalfWidth takes its starting pixel for
    // granted.
    EXPECT_TRUE(Near(host_.Pixel(x, y), c.r, c.g, c.b)) << c.what << " at " << Describe(x, y) << " (" << pic << ")";
    if (c.half > 0)
      EXPECT_NEAR(HalfWidth(x, y, c.r, c.g, c.b), c.half, 2.0f) << c.what << " (" << pic << ")";
    else
      EXPECT_NEAR(HalfWidth(x, y, c.r, c.g, c.b), 160.0f / std::sqrt(kEyeZ * kEyeZ + 1.5f * 1.5f + 4.0f) / 2, 1.5f)
          << c.what << " (" << pic << ")";
  }
  // Between them the background (black) shows.
  int x = 0, y = 0;
  // The square ends at x = -2.5 and the quad starts at 2.2, so x = -1.5 at the height of both has
  // to be empty.
  ASSERT_TRUE(host_.Project({-1.5f, 0, 0}, &x, &y));
  EXPECT_TRUE(Near(host_.Pixel(x, y), 0, 0, 0, 3)) << Describe(x, y) << " (" << pic << ")";
}

// Four different corner colours on a white texture make any rotation or mirroring of the order
// visible.
TEST_F(ParticleDraw, CornerColoursGoTopLeftTopRightBottomRightBottomLeft) {
  std::vector<_NLpart_quad> quads(1);
  Source(4, NL_PART_DRAW_QUAD, &quads, FxTexture(10));  // plain white
  Alive(&quads[0], 0, 0, 0);
  quads[0].size = 3;
  // The colours are packed as alpha, red, green, blue: opaque red, green, blue and yellow.
  quads[0].color[0] = 0xFFFF0000u;
  quads[0].color[1] = 0xFF00FF00u;
  quads[0].color[2] = 0xFF0000FFu;
  quads[0].color[3] = 0xFFFFFF00u;
  quads[0].tu0 = quads[0].tv0 = 0;
  quads[0].tu1 = quads[0].tv1 = 1;
  host_.RunFrames(2);
  const std::string pic = host_.SavePicture("particle_corners.ppm");
  // The samples lie 0.2 units inside the quad's corners at 3. That is 1/30 of each 6 unit side, so
  // the neighbouring corners add up to about 17 to a channel, which the tolerance of 40 allows.
  const float in = 2.8f;
  const struct {
    _D3DVECTOR3 at;
    int r, g, b;
  } corners[] = {{{-in, in, 0}, 255, 0, 0}, {{in, in, 0}, 0, 255, 0}, {{in, -in, 0}, 0, 0, 255}, {{-in, -in, 0}, 255, 255, 0}};
  for (const auto& c : corners) {
    int x = 0, y = 0;
    ASSERT_TRUE(host_.Project(c.at, &x, &y));
    EXPECT_TRUE(Near(host_.Pixel(x, y), c.r, c.g, c.b, 40)) << Describe(x, y) << " (" << pic << ")";
  }
}

TEST_F(ParticleDraw, FarQuadIsDrawnFirstWhateverTheBufferOrder) {
  // Both buffer orders are run, since with one order alone an unsorted renderer could pass by
  // luck.
  for (int near_first = 0; near_first < 2; ++near_first) {
    std::vector<_NLpart_quad> quads(2);
    Source(4, NL_PART_DRAW_QUAD, &quads, FxTexture(10));
    _NLpart_quad& near = quads[near_first ? 0 : 1];
    _NLpart_quad& far = quads[near_first ? 1 : 0];
    // From the eye at z = 10 the near quad is 8 away and the far one 14.
    Alive(&near, 0, 0, 2);
    Alive(&far, 0, 0, -4);
    near.size = 0.5f;
    far.size = 2;
    for (int c = 0; c < 4; ++c) {
      near.color[c] = 0xFFFF0000u;
      far.color[c] = 0xFF00FF00u;
    }
    host_.RunFrames(2);
    const std::string pic = host_.SavePicture("particle_sorted.ppm");
    int x = 0, y = 0;
    ASSERT_TRUE(host_.Project({0, 0, 0}, &x, &y));
    EXPECT_TRUE(Near(host_.Pixel(x, y), 255, 0, 0)) << "the near quad covers the far one, near first in the buffer: "
                                                   << near_first << ", " << Describe(x, y) << " (" << pic << ")";
    // At this point only the far quad can show: its half size of 2 reaches past 1.5, while the
    // near quad's 0.5 at distance 8 covers less of the view than 1.5 at distance 14.
    ASSERT_TRUE(host_.Project({1.5f, 0, -4}, &x, &y));
    EXPECT_TRUE(Near(host_.Pixel(x, y), 0, 255, 0)) << Describe(x, y) << " (" << pic << ")";
    // The sort buffer holds the largest w first, and each entry points back to its particle
    // record.
    EXPECT_GT(quadsort_buf[0].w, quadsort_buf[1].w);
    EXPECT_EQ(quadsort_buf[0].p, &far);
  }
}

TEST_F(ParticleDraw, ParticlesAtOrBehindTheEyeAreNeitherDrawnNorCounted) {
  std::vector<_NLpart_rect> rects(3);
  std::vector<_NLpart_quad> quads(3);
  Source(0, NL_PART_DRAW_RECT, &rects, FxTexture(0x5E));
  Source(1, NL_PART_DRAW_QUAD, &quads, FxTexture(0x61));
  Alive(&rects[0], 1, 0, kEyeZ);  // in the eye plane: w = 0
  // Five units behind the eye, where w is negative; only the third record of each source lies in
  // front.
  Alive(&rects[1], 0, 0, kEyeZ + 5);
  Alive(&rects[2], -1, 0, 0);
  Alive(&quads[0], 1, 0, kEyeZ);
  Alive(&quads[1], 0, 0, kEyeZ + 1);
  Alive(&quads[2], 1, 0, 0);
  for (auto& r : rects) r.size = 0.2f;
  for (auto& q : quads) q.size = 0.2f;
  host_.RunFrames(1);
  EXPECT_EQ(nb_disp_particle[0], 1);
  EXPECT_EQ(nb_disp_particle[1], 1);
}

TEST_F(ParticleDraw, SoftSizeLimitAbove2048Pixels) {
  _D3DMATRIX m;
  // With a unit matrix and the origin as position, w is 1, so the half size is simply 400 x size
  // and the limit can be checked by arithmetic alone.
  mxGetUnitMatrix(&m);
  const float at[3] = {0, 0, 0};
  const struct {
    float size, half;
  } cases[] = {{1.0f, 400.0f}, {5.12f, 2048.0f}, {12.8f, (5120.0f - 2048.0f) * 0.3333f + 2048.0f}};
  for (const auto& c : cases) {
    ParticleSquare q;
    ASSERT_TRUE(ParticleProject(m, 1.0f, at, c.size, &q));
    EXPECT_NEAR(q.h, c.half, 0.01f) << c.size;
  }
  ParticleSquare q;
  EXPECT_NEAR((ParticleProject(m, 1.0f, at, 12.8f, &q), q.h), 3072.0f, 1.0f);
  // w = 0 and w < 0 are refused.
  m._44 = 0;
  EXPECT_FALSE(ParticleProject(m, 1.0f, at, 1, &q));
  m._44 = -1;
  EXPECT_FALSE(ParticleProject(m, 1.0f, at, 1, &q));
}

TEST_F(ParticleDraw, TableSpriteSourceWithoutTexturesDrawsNothing) {
  std::vector<_NLpart_texchg> sprites(4);
  nlParticleSetBuff(8, 4, NL_PART_DRAW_SPRITE2, sprites.data(), sizeof(_NLpart_texchg));
  nlParticleSetTexTable(8, nullptr, 0);
  nlParticleSetSize(8, 32, 32);
  nlParticleSwitch(8, 1);
  // The sprites are alive at the centre of the view, so the missing texture table is the only
  // reason for drawing none.
  for (auto& s : sprites) {
    Alive(&s, 0, 0, 0);
    s.tex_idx = 0;
  }
  host_.RunFrames(1);
  EXPECT_EQ(nb_disp_particle[8], 0);
  int x = 0, y = 0;
  ASSERT_TRUE(host_.Project({0, 0, 0}, &x, &y));
  EXPECT_TRUE(Near(host_.Pixel(x, y), 0, 0, 0, 3)) << Describe(x, y);
}

TEST_F(ParticleDraw, EmptyRectSourceLeavesAlphaTestAndDepthWritesAlone) {
  std::vector<_NLpart_rect> rects(2);
  nlParticleSetBuff(0, 2, NL_PART_DRAW_RECT, rects.data(), sizeof(_NLpart_rect));
  // Unlikely values are set on purpose, so any write by the renderer would be noticed below.
  glAlphaFunc(GL_LESS, 0.25f);
  glDepthMask(GL_TRUE);
  // The renderer is called directly on records that were never made alive; its result is the
  // number drawn.
  EXPECT_EQ(particle_draw_rect2(rects.data(), &nl_part_src[0]), 0);
  GLint func = 0;
  GLfloat ref = 0;
  GLboolean depth = GL_FALSE;
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
  glGetFloatv(GL_ALPHA_TEST_REF, &ref);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
  EXPECT_EQ(func, GL_LESS);
  EXPECT_FLOAT_EQ(ref, 0.25f);
  EXPECT_EQ(depth, GL_TRUE);
  EXPECT_EQ(info_stack.depth, 0) << "the pushed matrix is popped";
  // The changed alpha test must not carry over into later tests.
  glAlphaFunc(GL_GREATER, 0.0f);
}

TEST_F(ParticleDraw, SourcesLargerThanTheirRendererDrawWhatFits) {
  struct Case {
    int n;
    uint32_t kind;
    int live, drawn;
  };
  // Each case holds more live particles than its renderer takes: 512 for three kinds and 2048 for
  // table sprites.
  const Case cases[] = {{0, NL_PART_DRAW_RECT, 600, 512},
                        {4, NL_PART_DRAW_QUAD, 600, 512},
                        {3, NL_PART_DRAW_SPRITE, 600, 512},
                        {9, NL_PART_DRAW_SPRITE2, 2100, 2048}};
  std::vector<_NLpart_rect> rects(600);
  std::vector<_NLpart_quad> quads(600);
  std::vector<_NLpart_texchg> sprites(2100);
  static D3DTexture* table[1];
  table[0] = FxTexture(0x60);
  for (const Case& c : cases) {
    _NLpart_base* first = nullptr;
    size_t stride = 0;
    if (c.kind == NL_PART_DRAW_QUAD) {
      first = quads.data();
      stride = sizeof(_NLpart_quad);
    } else if (c.kind == NL_PART_DRAW_SPRITE2) {
      first = sprites.data();
      stride = sizeof(_NLpart_texchg);
    } else {
      first = rects.data();
      stride = sizeof(_NLpart_rect);
    }
    nlParticleSetBuff(c.n, c.live, c.kind, first, int32_t(stride));
    if (c.kind == NL_PART_DRAW_SPRITE2)
      nlParticleSetTexTable(c.n, table, 1);
    else
      nlParticleSetTex(c.n, 0, 0, 0, FxTexture(0x5C));
    for (int i = 0; i < c.live; ++i) {
      // The record types differ in size, so the address is stepped in bytes by the stride of the
      // case.
      _NLpart_base* p = reinterpret_cast<_NLpart_base*>(reinterpret_cast<uint8_t*>(first) + size_t(i) * stride);
      // A grid of 20 columns: particle 45 is in column 5, row 2, at (-1, -1.8). The upper rows of
      // the 2100 sprites lie above the view but count as drawn all the same.
      Alive(p, float(i % 20) * 0.2f - 2, float(i / 20) * 0.1f - 2, 0);
    }
    for (auto& q : quads) q.size = 0.05f;
    for (auto& r : rects) r.size = 0.05f;
    for (auto& s : sprites) s.tex_idx = 0;
    nlParticleSwitch(c.n, 1);
  }
  // Two frames are captured so that a message repeated in each frame would be found twice.
  testing::internal::CaptureStdout();
  host_.RunFrames(2);
  const std::string said = testing::internal::GetCapturedStdout();
  for (const Case& c : cases) {
    EXPECT_EQ(nb_disp_particle[c.n], c.drawn) << "source " << c.n;
    const std::string line = "kind-" + std::to_string(c.kind) + " source has more than";
    const size_t first = said.find(line);
    EXPECT_NE(first, std::string::npos) << said;
    // The search starts one character after the first hit; a second hit means the message was not
    // limited to one.
    EXPECT_EQ(said.find(line, first + 1), std::string::npos) << "said once: " << said;
  }
}

TEST_F(ParticleDraw, PointSpriteWarmUpLeavesTheCallersTargetAndState) {
  std::vector<_NLpart_rect> sparks(4);
  Source(3, NL_PART_DRAW_SPRITE, &sparks, FxTexture(0x5D));
  nlParticleSetBlendMode(3, GL_ONE, GL_ONE);
  // Errors left by earlier calls are drained, so the check at the end sees only those of the
  // warm-up.
  while (glGetError() != GL_NO_ERROR) {
  }
  // The two binding variables start with different values, so a query that writes nothing cannot
  // pass as equal.
  GLint fbo_before = -1, viewport_before[4] = {}, fbo_after = -2, viewport_after[4] = {};
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo_before);
  glGetIntegerv(GL_VIEWPORT, viewport_before);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  nlParticlePreDrawPointSprite(3);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo_after);
  glGetIntegerv(GL_VIEWPORT, viewport_after);
  EXPECT_EQ(fbo_after, fbo_before);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(viewport_after[i], viewport_before[i]);
  GLboolean depth = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
  EXPECT_EQ(depth, GL_TRUE);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_POINT_SPRITE));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The matrix stack must be level again, or the next frame's drawing would start from a stray
  // matrix.
  EXPECT_EQ(info_stack.depth, 0);
}

}  // namespace
