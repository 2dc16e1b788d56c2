// Texture bridge without OpenGL: unswizzling against the Morton order, the writer's swizzle as its
// inverse, resource-header words, texture information and data sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/xstBrg.h"
#include "testsupport/xpr_writer.h"

using namespace testsupport;

namespace {

// Morton index of (x, y): the low bits of x and y interleaved (x first) up to the smaller side,
// then the remaining bits of the longer side.
uint32_t Morton(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  uint32_t idx = 0, bit = 0;
  uint32_t lw = 0, lh = 0;
  while ((1u << lw) < w) ++lw;
  while ((1u << lh) < h) ++lh;
  uint32_t common = lw < lh ? lw : lh;
  for (uint32_t b = 0; b < common; ++b) {
    idx |= ((x >> b) & 1) << bit++;
    idx |= ((y >> b) & 1) << bit++;
  }
  if (lw > common) idx |= (x >> common) << bit;
  if (lh > common) idx |= (y >> common) << bit;
  return idx;
}

template <typename T>
std::vector<T> Unswizzle(const std::vector<T>& src, uint32_t w, uint32_t h) {
  std::vector<T> dst(size_t(w) * h, T(0xDEAD));
  unswizzleTexture(dst.data(), src.data(), w, h);
  return dst;
}

}  // namespace

TEST(TextureSwizzle, EdgeCasesOfTheRecursion) {
  // 4x2 of elements 0..7 gives rows (0, 1, 4, 5) and (2, 3, 6, 7).
  std::vector<uint32_t> src{0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(Unswizzle(src, 4, 2), (std::vector<uint32_t>{0, 1, 4, 5, 2, 3, 6, 7}));
  std::vector<uint16_t> src16{0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(Unswizzle(src16, 4, 2), (std::vector<uint16_t>{0, 1, 4, 5, 2, 3, 6, 7}));
  // 2x2 is a plain copy.
  EXPECT_EQ(Unswizzle(std::vector<uint32_t>{9, 8, 7, 6}, 2, 2),
            (std::vector<uint32_t>{9, 8, 7, 6}));
  // One-texel-high and one-texel-wide levels (the ends of mip chains) keep their order.
  EXPECT_EQ(Unswizzle(std::vector<uint32_t>{1, 2, 3, 4}, 4, 1),
            (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(Unswizzle(std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8}, 1, 8),
            (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Unswizzle(std::vector<uint32_t>{5}, 1, 1), (std::vector<uint32_t>{5}));
}

TEST(TextureSwizzle, EveryPowerOfTwoLevelFollowsMortonOrderAndTheWriterInvertsIt) {
  for (uint32_t lw = 0; lw <= 6; ++lw)
    for (uint32_t lh = 0; lh <= 6; ++lh) {
      uint32_t w = 1u << lw, h = 1u << lh;
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      std::vector<uint32_t> src(size_t(w) * h);
      for (uint32_t i = 0; i < src.size(); ++i) src[i] = i * 2654435761u;
      std::vector<uint32_t> rows = Unswizzle(src, w, h);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
          ASSERT_EQ(rows[y * w + x], src[Morton(x, y, w, h)]) << x << "," << y;

      // The writer's swizzle is the exact inverse, for both element sizes.
      for (uint32_t elem : {2u, 4u}) {
        std::vector<uint8_t> linear = PatternTexels(w, h, elem, w * 31 + h);
        std::vector<uint8_t> stored = SwizzleLevel(linear, w, h, elem);
        std::vector<uint8_t> back(linear.size());
        if (elem == 4)
          unswizzleTexture(reinterpret_cast<uint32_t*>(back.data()),
                           reinterpret_cast<const uint32_t*>(stored.data()), w, h);
        else
          unswizzleTexture(reinterpret_cast<uint16_t*>(back.data()),
                           reinterpret_cast<const uint16_t*>(stored.data()), w, h);
        ASSERT_EQ(back, linear) << "element size " << elem;
      }
    }
}

TEST(TextureSwizzle, OddSizesAndShortTotalsStayInsideTheirBuffers) {
  // Sizes that are not powers of two (sprite sets take theirs from tables) come out scrambled but
  // every read and write stays inside width x height elements; the sanitizers watch.
  const uint32_t sizes[][2] = {{3, 3}, {5, 3}, {3, 7}, {6, 10}, {17, 5}, {1, 3}, {0, 4}, {4, 0}};
  for (const auto& s : sizes) {
    size_t n = size_t(s[0]) * s[1];
    std::vector<uint32_t> src(n, 1), dst(n, 0);
    unswizzleTexture(dst.data(), src.data(), s[0], s[1]);
    std::vector<uint16_t> src16(n, 1), dst16(n, 0);
    unswizzleTexture(dst16.data(), src16.data(), s[0], s[1]);
  }
  // A block walk with a total below the block's area writes nothing past the total.
  std::vector<uint32_t> src(16, 7), dst(6, 0);
  uint32_t srcpos = 0;
  unswizzleBlock(dst.data(), src.data(), &srcpos, 0, 4, 4, 3, 6);
  EXPECT_LE(srcpos, 16u);
}

TEST(TextureBridge, ResourceWordsAndTypes) {
  struct Case {
    uint32_t common;
    uint32_t format;
    uint32_t type, size, source;
  } cases[] = {
      {0x00000001, 0, 0, 0, D3DRTYPE_VERTEXBUFFER}, {0x00010001, 0, 1, 0, D3DRTYPE_INDEXBUFFER},
      {0x00020000, 0, 2, 0, D3DRTYPE_PUSHBUFFER},   {0x00030000, 0, 3, 20, D3DRTYPE_PALETTE},
      {0x00040001, 0, 4, 20, D3DRTYPE_TEXTURE},     {0x00040001, 4, 4, 20, D3DRTYPE_CUBETEXTURE},
      {0x00050000, 0, 5, 20, D3DRTYPE_SURFACE},     {0x00060000, 0, 6, 12, D3DRTYPE_FIXUP},
      {0x00070000, 0, 7, 1, D3DRTYPE_NONE},         {0xFFFFFFFF, 0, 7, 1, D3DRTYPE_NONE},
  };
  for (const Case& c : cases) {
    D3DTexture t{};
    t.Common = c.common;
    t.Format = c.format;
    EXPECT_EQ(t.GetType(), c.type) << std::hex << c.common;
    EXPECT_EQ(t.GetSize(), c.size) << std::hex << c.common;
    EXPECT_EQ(D3DResource_getCommonType(&t), c.common & 0x70000);
    EXPECT_EQ(D3DResource_getSourceType(&t), c.source) << std::hex << c.common;
  }
  EXPECT_EQ(D3DResource_getCommonType(nullptr), 0u);
  EXPECT_EQ(D3DResource_getSourceType(nullptr), D3DRTYPE_VERTEXBUFFER);
  EXPECT_EQ(D3DTexture_getFormat(nullptr), 0u);
  D3DTexture t{};
  t.Format = 0x0C << 8;
  EXPECT_EQ(D3DTexture_getFormat(&t), 12u);
}

TEST(TextureBridge, LevelDescriptionsAndTextureInfo) {
  D3DTexture t{};
  t.Format = (4u << 20) | (3u << 24);  // 16x8
  struct L {
    uint32_t level, w, h;
  } levels[] = {{0, 16, 8}, {1, 8, 4}, {3, 2, 1}, {4, 1, 1}, {5, 1, 1}, {31, 1, 1}};
  for (const L& l : levels) {
    _D3DSURFACE_DESC d{};
    d.Format = 77;
    t.GetLevelDesc(l.level, &d);
    EXPECT_EQ(d.Width, l.w) << l.level;
    EXPECT_EQ(d.Height, l.h) << l.level;
    EXPECT_EQ(d.Format, 77u);  // nothing else is written
  }

  // Swizzled and compressed codes size from the log2 fields, linear ones from the Size word.
  D3DTexture sw{};
  sw.Format = 4 | (2u << 4) | (6u << 8) | (3u << 16) | (5u << 20) | (2u << 24) | (1u << 28);
  TEXINFO info{};
  GetTextureInfo(&sw, &info);
  EXPECT_EQ(info.format, 6u);
  EXPECT_EQ(info.dimension, 2u);
  EXPECT_EQ(info.levels, 3u);
  EXPECT_EQ(info.cube, 4u);
  EXPECT_EQ(info.width, 32u);
  EXPECT_EQ(info.height, 4u);
  EXPECT_EQ(info.depth, 2u);

  D3DTexture lin{};
  lin.Format = (2u << 4) | (18u << 8) | (1u << 16);
  lin.Size = 99 | (49u << 12);
  GetTextureInfo(&lin, &info);
  EXPECT_EQ(info.format, 18u);
  EXPECT_EQ(info.width, 100u);
  EXPECT_EQ(info.height, 50u);
  EXPECT_EQ(info.depth, 0u);
  EXPECT_EQ(info.cube, 0u);

  TEXINFO keep{1, 2, 3, 4, 5, 6, 7};
  D3DTexture unknown{};
  unknown.Format = 3u << 8;
  GetTextureInfo(&unknown, &keep);
  EXPECT_EQ(keep.format, 1u);
  EXPECT_EQ(keep.depth, 7u);
  GetTextureInfo(&sw, nullptr);
  GetTextureInfo(nullptr, &keep);
  EXPECT_EQ(keep.width, 5u);

  // The table lists every known code once and ends with 0.
  int n = 0;
  for (const TextureFormatEntry* e = TextureFormats; e->code; ++e) ++n;
  EXPECT_EQ(n, 14);
}

TEST(TextureBridge, DataSizes) {
  EXPECT_EQ(xprImageDataSize(12, 1, 1, 3), 24u);  // DXT1 1x1, three levels of one block
  EXPECT_EQ(xprImageDataSize(15, 8, 8, 1), 64u);
  EXPECT_EQ(xprCubeDataSize(15, 8, 8, 1), 128u * 5 + 64);
  EXPECT_EQ(xprImageDataSize(6, 4, 2, 3), (8u + 2 + 1) * 4);
  EXPECT_EQ(xprImageDataSize(5, 8, 8, 2), (64u + 16) * 2);
  EXPECT_EQ(xprImageDataSize(18, 8, 8, 1), 0u);  // linear codes are not uploaded
  EXPECT_EQ(xprImageDataSize(6, 8, 8, 0), 0u);
}
