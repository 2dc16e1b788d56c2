// The 2D draw pass on the headless server: priority order, rectangles cut from textures, mirroring,
// colours of every path, and text at its grid position; plus the design-screen scaling for each
// screen size.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sprite/testing.h"
#include "testsupport/sprset_writer.h"
#include "tests/sprite/sprite_fixture.h"

namespace {

using spritetest::DrawFrame;
using spritetest::PixelAt;
using spritetest::SpriteFiles;

// A GL texture made here and handed to requests by pointer. Texels are 0xAARRGGBB from the image's
// top row; they are stored bottom row first, as sprite packs store them.
struct OwnTexture {
  D3DTexture t{};
  OwnTexture(uint32_t log2w, uint32_t log2h, const std::vector<uint32_t>& argb) {
    uint32_t w = 1u << log2w, h = 1u << log2h;
    std::vector<uint32_t> rows(argb.size());
    for (uint32_t y = 0; y < h; ++y)
      std::memcpy(&rows[size_t(y) * w], &argb[size_t(h - 1 - y) * w], 4 * w);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    t.Common = 0x40001;
    t.Lock = name;
    t.Format = 6u << 8 | 1u << 16 | log2w << 20 | log2h << 24 | 2u << 4;
  }
  ~OwnTexture() {
    GLuint name = t.Lock;
    glDeleteTextures(1, &name);
  }
};

std::vector<uint32_t> Solid(uint32_t n, uint32_t argb) { return std::vector<uint32_t>(n, argb); }

// 64 x 64: left half red, right half green; the top 16 rows of the right half blue.
std::vector<uint32_t> Halves() {
  std::vector<uint32_t> v(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) v[size_t(y * 64 + x)] = x < 32 ? 0xFFFF0000 : y < 16 ? 0xFF0000FF : 0xFF00FF00;
  return v;
}

enum Colour { BLACK, RED, GREEN, BLUE, WHITE, OTHER };
Colour ColourOf(const std::vector<uint8_t>& p) {
  auto hi = [](uint8_t v) { return v > 200; };
  auto lo = [](uint8_t v) { return v < 50; };
  if (lo(p[0]) && lo(p[1]) && lo(p[2])) return BLACK;
  if (hi(p[0]) && lo(p[1]) && lo(p[2])) return RED;
  if (lo(p[0]) && hi(p[1]) && lo(p[2])) return GREEN;
  if (lo(p[0]) && lo(p[1]) && hi(p[2])) return BLUE;
  if (hi(p[0]) && hi(p[1]) && hi(p[2])) return WHITE;
  return OTHER;
}
Colour At(float x, float y) { return ColourOf(PixelAt(x, y)); }

tagSPRARGS Whole(OwnTexture& t, float x, float y) {
  tagSPRARGS a;
  init_sprargs(&a);
  a.texture = &t.t;
  a.x = x;
  a.y = y;
  return a;
}

TEST(SpriteScaling, DesignScreenFillsEveryBuildSize) {
  // The sprite projection maps x -80..719 and y 0..479 over the whole target; the design screen's
  // 640 x 480 lies in its middle. Checked against the projection itself for each screen size.
  mxInitMatrix();
  mxPushMatrix();
  mxOrtho(-80.0f, 719.0f, 0.0f, 479.0f, 0.0f, -1.0f);
  _D3DMATRIX o;
  mxGetMatrix(&o);
  mxPopMatrix();
  struct {
    int w, h;
  } sizes[] = {{800, 480}, {640, 480}, {1280, 768}};
  for (auto s : sizes) {
    for (float x : {0.0f, 100.0f, 320.0f, 639.0f}) {
      for (float y : {0.0f, 50.0f, 240.0f, 470.0f}) {
        float nx = (x + 0.5f) * o._11 + o._41, ny = (y + 0.5f) * o._22 + o._42;
        float px = (nx + 1) * 0.5f * s.w, py = (1 - ny) * 0.5f * s.h;  // row from the top
        float ex, ey;
        spritetest::DesignToPixel(x, y, s.w, s.h, &ex, &ey);
        EXPECT_NEAR(px, ex, 1e-2) << s.w << " " << x;
        EXPECT_NEAR(py, ey, 1e-2) << s.h << " " << y;
      }
    }
    float l, t, r, b;
    spritetest::DesignToPixel(-0.5f, -0.5f, s.w, s.h, &l, &t);
    spritetest::DesignToPixel(639.5f, 478.5f, s.w, s.h, &r, &b);
    EXPECT_NEAR(l, 80.0f * s.w / 799.0f, 1e-3);
    EXPECT_NEAR(r - l, 640.0f * s.w / 799.0f, 1e-2);
    EXPECT_NEAR(b - t, float(s.h), 1e-2);
  }
}

TEST_F(SpriteFiles, PrioritiesOverlapInOrder) {
  RACER_REQUIRE_GL();
  OwnTexture red(4, 4, Solid(256, 0xFFFF0000)), green(4, 4, Solid(256, 0xFF00FF00)),
      blue(4, 4, Solid(256, 0xFF0000FF));
  tagSPRARGS a = Whole(green, 150, 150);
  a.scale_x = a.scale_y = 4.0f;  // 64 x 64
  put_sprite_ex(&a, 5.0f);       // queued first, drawn last
  a = Whole(red, 100, 100);
  a.scale_x = a.scale_y = 4.0f;
  put_sprite_ex(&a, 3.0f);
  a = Whole(blue, 120, 120);
  a.scale_x = a.scale_y = 4.0f;
  put_sprite_ex(&a, 3.9f);  // same list as red, queued after it
  DrawFrame();
  EXPECT_EQ(At(110, 110), RED);
  EXPECT_EQ(At(140, 140), BLUE);
  EXPECT_EQ(At(170, 170), GREEN);
  EXPECT_EQ(At(200, 160), GREEN);
  EXPECT_EQ(At(95, 95), BLACK);
  EXPECT_EQ(At(220, 220), BLACK);
}

// Pictures of two textures queued in turn at one priority, as a screen of digits and icons queues
// them: where no two touch, the pass draws each texture's pictures together (two texture changes
// where there were six); where each covers the last, every one is drawn over the one queued
// before it, as queued.
TEST_F(SpriteFiles, PicturesThatDoNotTouchAreDrawnTogetherByTextureThoseThatOverlapInOrder) {
  RACER_REQUIRE_GL();
  OwnTexture red(4, 4, Solid(256, 0xFFFF0000)), green(4, 4, Solid(256, 0xFF00FF00));
  const struct {
    const char* what;
    float step;          // x from one picture (16 x 16) to the next, from x 100 at y 100
    int32_t changes;     // texture changes of the pass
    Colour seen[6];      // 12 units right of each picture's left edge, in queue order
  } cases[] = {
      {"apart", 40, 2, {RED, GREEN, RED, GREEN, RED, GREEN}},
      // There the next picture covers each one's right part.
      {"each over the last", 8, 6, {GREEN, RED, GREEN, RED, GREEN, GREEN}},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 6; ++i) {
      tagSPRARGS a = Whole(i % 2 ? green : red, 100 + c.step * float(i), 100);
      put_sprite_ex(&a, 4.0f);
    }
    DrawFrame();
    EXPECT_EQ(GetSpriteTextureChangesForTest(), c.changes) << c.what;
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(At(100 + c.step * float(i) + 12, 108), c.seen[i]) << c.what << ", picture " << i;
  }
}

// The animation player's pictures (the matrix path), each 16 x 16 and red, of two textures, on
// black: reverse subtract leaves black there, add draws red. A picture whose equation code is past
// the table (5) takes the equation of the draw before it, so the pass must leave that draw where
// queue order has it. Each case's picture must equal, pixel for pixel, the one drawn with every
// request at a priority of its own (lists the pass never reorders); the texture changes show where
// the pass still draws out of turn.
TEST_F(SpriteFiles, PicturesTakingTheLastEquationSeeTheOneQueueOrderLeaves) {
  RACER_REQUIRE_GL();
  OwnTexture one(4, 4, Solid(256, 0xFFFFFFFF)), two(4, 4, Solid(256, 0xFFFFFFFF));
  constexpr int ADD = 0, REV_SUB = 2, LAST = 5;
  struct Picture {
    int texture;  // 1 or 2
    int equation;
    float x;      // at y 100
    float prio;
  };
  const struct {
    const char* what;
    std::vector<Picture> pictures;  // in queue order
    int32_t changes;                // texture changes of the pass
  } cases[] = {
      {"one of the texture drawn before it queued after it",
       {{1, REV_SUB, 100, 4}, {2, LAST, 200, 4}, {1, ADD, 300, 4}}, 3},
      {"it of the texture drawn before the one ahead of it",
       {{1, REV_SUB, 100, 4}, {2, ADD, 200, 4}, {1, LAST, 300, 4}}, 3},
      {"two equations ahead of it, the later of the texture drawn first",
       {{1, ADD, 100, 4}, {2, REV_SUB, 200, 4}, {1, ADD, 300, 4}, {2, LAST, 400, 4}}, 4},
      {"at the next priority",
       {{1, ADD, 100, 4}, {2, REV_SUB, 200, 4}, {1, ADD, 300, 4}, {2, LAST, 400, 5}}, 4},
      {"one equation ahead of it: drawn by texture still",
       {{1, ADD, 100, 4}, {2, ADD, 200, 4}, {1, ADD, 300, 4}, {2, LAST, 400, 4}}, 2},
  };
  auto queue = [&](const Picture& p, float prio) {
    tagSPRARGS2 m;
    init_sprargs2(&m);
    m.texture = p.texture == 1 ? &one.t : &two.t;
    m.color = 0xFFFF0000;
    m.attr = 0x45u | uint32_t(p.equation) << 8;
    const float pos[4][3] = {{0, 0, 0}, {0, 16, 0}, {16, 0, 0}, {16, 16, 0}};
    std::memcpy(m.pos, pos, sizeof pos);
    m.matrix._41 = p.x, m.matrix._42 = 100;
    put_sprite_ex2(&m, prio);
  };
  for (const auto& c : cases) {
    for (const Picture& p : c.pictures) queue(p, p.prio);
    DrawFrame();
    EXPECT_EQ(GetSpriteTextureChangesForTest(), c.changes) << c.what;
    const std::vector<uint8_t> drawn = testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight);
    for (size_t i = 0; i < c.pictures.size(); ++i) queue(c.pictures[i], float(i));
    DrawFrame();
    const std::vector<uint8_t> in_order = testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight);
    ASSERT_EQ(drawn.size(), in_order.size());
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < drawn.size(); i += 4)
      if (std::memcmp(&drawn[i], &in_order[i], 3) != 0 && differ++ == 0) first = i;
    const size_t px = first / 4;
    EXPECT_EQ(differ, 0u) << c.what << ": first at window pixel (" << px % size_t(kScreenWidth) << ", "
                          << px / size_t(kScreenWidth) << ") from the bottom left, drawn rgb " << int(drawn[first])
                          << " " << int(drawn[first + 1]) << " " << int(drawn[first + 2]) << ", in queue order "
                          << int(in_order[first]) << " " << int(in_order[first + 1]) << " "
                          << int(in_order[first + 2]);
  }
}

// Pictures of one texture and blend that follow each other in the pass share one draw call, each
// still drawn over the ones queued before it; a change of texture or of blend, or a picture of
// another path between them, starts a new call. Six 16 x 16 pictures at one priority from x 100
// at y 100, every other one red (by its colour), the others green, each covering the last's right
// half; the ordinary path, the matrix path (the animation player's) or both in turn.
TEST_F(SpriteFiles, PicturesOfOneTextureAndBlendInARowShareOneDrawCall) {
  RACER_REQUIRE_GL();
  OwnTexture white(4, 4, Solid(256, 0xFFFFFFFF)), other(4, 4, Solid(256, 0xFFFFFFFF));
  enum Kind { ORDINARY, MATRIX, IN_TURN, TWO_TEXTURES, ADDITIVE_THIRD, POLYGON_THIRD };
  const struct {
    const char* what;
    Kind kind;
    int32_t calls;
  } cases[] = {
      {"ordinary path", ORDINARY, 1},
      {"matrix path", MATRIX, 1},
      {"both paths in turn", IN_TURN, 1},
      {"two textures in turn", TWO_TEXTURES, 6},
      {"the third additive", ADDITIVE_THIRD, 3},
      {"the third a polygon sprite", POLYGON_THIRD, 3},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 6; ++i) {
      const float x = 100.0f + 8.0f * float(i);
      const D3DCOLOR colour = i % 2 ? 0xFF00FF00 : 0xFFFF0000;
      OwnTexture& tex = c.kind == TWO_TEXTURES && i % 2 ? other : white;
      if (c.kind == MATRIX || (c.kind == IN_TURN && i % 2)) {
        tagSPRARGS2 m;
        init_sprargs2(&m);
        m.texture = &tex.t;
        m.color = colour;
        m.attr = 0x45;
        const float pos[4][3] = {{0, 0, 0}, {0, 16, 0}, {16, 0, 0}, {16, 16, 0}};
        std::memcpy(m.pos, pos, sizeof pos);
        m.matrix._41 = x, m.matrix._42 = 100;
        put_sprite_ex2(&m, 4.0f);
      } else if (c.kind == POLYGON_THIRD && i == 2) {
        tagSPRARGS p;
        init_sprargs(&p);
        poly_sprargs(&p, &tex.t);
        p.x = x, p.y = 100, p.color = colour;
        p.attr |= SPR_ATTR_PIVOT_TL;
        put_sprite_ex(&p, 4.0f);
      } else {
        tagSPRARGS a = Whole(tex, x, 100);
        a.color = colour;
        if (c.kind == ADDITIVE_THIRD && i == 2) a.attr = SPR_ATTR_ADD;
        put_sprite_ex(&a, 4.0f);
      }
    }
    DrawFrame();
    EXPECT_EQ(GetSpriteDrawCallsForTest(), c.calls) << c.what;
    // Each picture's left part shows the one queued after it; the last shows itself.
    const Colour seen[6] = {GREEN, RED, GREEN, RED, GREEN, GREEN};
    for (int i = 0; i < 6; ++i) {
      // There the third is red added over green, or the polygon sprite's own colour.
      if ((c.kind == ADDITIVE_THIRD || c.kind == POLYGON_THIRD) && i == 1) continue;
      EXPECT_EQ(At(100 + 8.0f * float(i) + 12, 108), seen[i]) << c.what << ", picture " << i;
    }
  }
}

TEST_F(SpriteFiles, RectanglesAreCutFromTheTexture) {
  RACER_REQUIRE_GL();
  OwnTexture tex(6, 6, Halves());
  struct {
    int l, t, r, b;
    float w, h;  // drawn size
    Colour inside, right_of;
  } cases[] = {
      {0, 0, 0, 0, 64, 64, RED, BLACK},       // whole texture
      {32, 16, 64, 64, 32, 48, GREEN, BLACK}, // right half without its blue top
      {32, 0, 64, 16, 32, 16, BLUE, BLACK},
      {0, 0, 0, 16, 64, 16, RED, BLACK},      // whole width, 16 rows
  };
  for (const auto& c : cases) {
    tagSPRARGS a = Whole(tex, 200, 100);
    a.left = c.l, a.top = c.t, a.right = c.r, a.bottom = c.b;
    a.scale_x = a.scale_y = 2.0f;
    put_sprite_ex(&a, 1.0f);
    DrawFrame();
    EXPECT_EQ(At(204, 104), c.inside) << c.l << "," << c.t;
    EXPECT_EQ(At(200 + 2 * c.w + 4, 104), c.right_of) << c.l;
    EXPECT_EQ(At(204, 100 + 2 * c.h + 4), BLACK) << c.l;
    EXPECT_NE(At(200 + 2 * c.w - 4, 100 + 2 * c.h - 4), BLACK) << c.l;
  }
}

TEST_F(SpriteFiles, MirroringSwapsTheImageInTheSameRectangle) {
  RACER_REQUIRE_GL();
  OwnTexture tex(6, 6, Halves());
  struct {
    uint32_t attr;
    Colour tl, tr, bl;  // top-left, top-right, bottom-left quarter of the drawn square
  } cases[] = {
      {SPR_ATTR_PIVOT_CENTER, RED, BLUE, RED},
      {SPR_ATTR_PIVOT_CENTER | SPR_ATTR_FLIP_H, BLUE, RED, GREEN},
      {SPR_ATTR_PIVOT_CENTER | SPR_ATTR_FLIP_V, RED, GREEN, RED},
      {SPR_ATTR_PIVOT_CENTER | SPR_ATTR_FLIP_H | SPR_ATTR_FLIP_V, GREEN, RED, BLUE},
  };
  for (const auto& c : cases) {
    tagSPRARGS a = Whole(tex, 320, 240);  // centre pivot: square 288..352, 208..272
    a.attr = c.attr;
    put_sprite_ex(&a, 2.0f);
    DrawFrame();
    EXPECT_EQ(At(292, 212), c.tl) << c.attr;
    EXPECT_EQ(At(348, 212), c.tr) << c.attr;
    EXPECT_EQ(At(292, 268), c.bl) << c.attr;
    EXPECT_EQ(At(284, 240), BLACK) << c.attr;
    EXPECT_EQ(At(356, 240), BLACK) << c.attr;
  }
}

TEST_F(SpriteFiles, ColoursOfEveryPathAndAdditiveBlend) {
  RACER_REQUIRE_GL();
  OwnTexture white(4, 4, Solid(256, 0xFFFFFFFF));
  // Ordinary path: colour multiplies the texture.
  tagSPRARGS a = Whole(white, 100, 100);
  a.color = 0xFF0000FF;
  put_sprite_ex(&a, 1.0f);
  // Polygon path: red must come from the red byte, not the blue one.
  tagSPRARGS p;
  init_sprargs(&p);
  poly_sprargs(&p, &white.t);
  p.x = 200, p.y = 100, p.color = 0xFFFF0000;
  put_sprite_ex(&p, 1.0f);
  // Matrix path at (300, 100), 16 x 16.
  tagSPRARGS2 m;
  init_sprargs2(&m);
  m.texture = &white.t;
  m.color = 0xFF00FF00;
  m.attr = 0x45;
  const float pos[4][3] = {{0, 0, 0}, {0, 16, 0}, {16, 0, 0}, {16, 16, 0}};
  std::memcpy(m.pos, pos, sizeof pos);
  m.matrix._41 = 300, m.matrix._42 = 100;
  put_sprite_ex2(&m, 1.0f);
  // Additive: red on red-free green gives yellow.
  a = Whole(white, 400, 100);
  a.color = 0xFF00FF00;
  put_sprite_ex(&a, 1.0f);
  a.color = 0xFFFF0000;
  a.attr = SPR_ATTR_ADD;
  put_sprite_ex(&a, 2.0f);
  DrawFrame();
  EXPECT_EQ(At(108, 108), BLUE);
  EXPECT_EQ(At(208, 108), RED);
  EXPECT_EQ(At(308, 108), GREEN);
  auto y = PixelAt(408, 108);
  EXPECT_GT(y[0], 200);
  EXPECT_GT(y[1], 200);
  EXPECT_LT(y[2], 50);
}

TEST_F(SpriteFiles, MultiTextureChainsOfOneDrawNothing) {
  RACER_REQUIRE_GL();
  OwnTexture white(4, 4, Solid(256, 0xFFFFFFFF));
  tagSPRARGS2 m;
  init_sprargs2(&m);
  m.texture = &white.t;
  m.attr = 0x45 | SPR2_ATTR_MULTI;
  const float pos[4][3] = {{0, 0, 0}, {0, 16, 0}, {16, 0, 0}, {16, 16, 0}};
  std::memcpy(m.pos, pos, sizeof pos);
  m.matrix._41 = 300, m.matrix._42 = 100;
  put_sprite_ex2(&m, 1.0f);
  DrawFrame();
  EXPECT_EQ(At(308, 108), BLACK);
}

TEST_F(SpriteFiles, TextLandsOnItsGrid) {
  RACER_REQUIRE_GL();
  dir_.Write("data/spr_font_xst.gz", testsupport::BuildXstFile(testsupport::FontSetDesc()));
  LoadXstsetSpriteRequestOpen(0, HMM_CS);
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_EQ(GetXstset(0)->state, 2);
  sprSetPrintFont(10);  // cells 16 x 12
  sprSetFontScale(2.0f, 2.0f);
  sprLocateC(5, 10);  // (160, 240)
  sprPrintf("AB\nC");
  DrawFrame();
  // Each glyph is a block from (1, 1) to (14, 9) of its cell, drawn twice the size.
  struct {
    float x, y;
    Colour c;
  } probes[] = {
      {160 + 2 * 1 + 2, 240 + 2 * 1 + 2, WHITE},     // A
      {160 + 2 * 14 - 2, 240 + 2 * 9 - 2, WHITE},
      {160 + 32 + 4, 240 + 4, WHITE},                 // B, one scaled cell on
      {160 + 32, 240 + 8, BLACK},                     // the gap between A and B
      {160 + 4, 240 + 12 + 4, WHITE},                 // C: the newline moves one unscaled row
      {160 + 4, 240 - 4, BLACK},
      {160 + 64 + 4, 240 + 4, BLACK},                 // nothing after B
  };
  for (const auto& p : probes) EXPECT_EQ(At(p.x, p.y), p.c) << p.x << "," << p.y;
}

}  // namespace
