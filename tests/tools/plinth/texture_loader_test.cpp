// The viewer's texture loader on the headless server: texels read back as the bundle writer was
// given them, DXT sizes, and the refusals.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/memory.h"
#include "render/xstBrg.h"
#include "sprite/sprset.h"
#include "testsupport/gl_env.h"
#include "testsupport/xmt_writer.h"
#include "tools/plinth/texture_loader.h"
#include "tools/plinth/xmt_loader.h"

namespace {

using namespace testsupport;

// A model set slot over a texture block built from `textures`.
struct TextureSlot {
  // The slot points into itself: head.texdata at block's bytes and x.head at head. It must stay
  // where it was built, because a copy would keep pointing at the first object's members.
  explicit TextureSlot(const std::vector<XprTextureDesc>& textures) {
    XmtModelSet s;
    s.textures = textures;
    block = BuildXmtTextureBlock(s);
    head.texdata = block.data();
    x.head = &head;
    // This is the bound the loader holds the bundle to; a later test lowers it by 4 to make the
    // bundle overrun.
    x.dwTexDataSize = uint32_t(block.size());
  }
  // A refused load leaves both pointers null from the `{}` initialiser, and free does nothing on
  // null, so this is right after success and failure alike.
  ~TextureSlot() {
    std::free(x.pTextures);
    std::free(x.pVidMemData);
  }
  std::vector<uint8_t> block;
  plinth::XMTHEAD head{};
  plinth::XMTSET x{};
};

// Channels are off or full, so each one comes back as exactly 0 or 255 whether it was stored in 1,
// 4, 5, 6 or 8 bits. No rounding tolerance is needed.
struct Rgba {
  bool r, g, b, a;
};
const Rgba kColours[] = {{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 1}, {1, 1, 0, 0}, {0, 1, 1, 1}};

// Texels of code 2, 4, 5 or 6 in rows, each a colour of kColours by position, and the RGBA8 bytes
// OpenGL must give back.
void Texels(uint32_t code, uint32_t w, uint32_t h, std::vector<uint8_t>* rows,
            std::vector<uint8_t>* expect) {
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // The pattern is not symmetric in steps of x and y: texel (1,0) takes colour 1 and texel
      // (0,1) colour 3, so swapped axes would show.
      Rgba c = kColours[(x + 3 * y + x * y) % 5];
      uint32_t v = 0;
      bool alpha = c.a;
      switch (code) {
        case 2:
          // One alpha bit above three 5-bit channels: opaque red gives 0x8000 | 0x7C00 = 0xFC00.
          v = (c.a << 15) | (c.r * 31u << 10) | (c.g * 31u << 5) | (c.b * 31u);
          break;
        case 4:
          v = (c.a * 15u << 12) | (c.r * 15u << 8) | (c.g * 15u << 4) | (c.b * 15u);
          break;
        case 5:
          // 5-6-5 has no room for alpha, so the texel must read back opaque. Colour 1, green with
          // alpha 0, packs to 0x07E0 and is expected as 0, 255, 0, 255.
          v = (c.r * 31u << 11) | (c.g * 63u << 5) | (c.b * 31u);
          alpha = true;
          break;
        default:
          v = (c.a * 255u << 24) | (c.r * 255u << 16) | (c.g * 255u << 8) | (c.b * 255u);
      }
      size_t elem = code == 6 ? 4 : 2;
      // Low byte first: 0xFC00 is stored as 00 FC.
      for (size_t k = 0; k < elem; ++k) rows->push_back(uint8_t(v >> (8 * k)));
      for (bool on : {c.r, c.g, c.b, alpha}) expect->push_back(on ? 255 : 0);
    }
}

class ViewerTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    RACER_REQUIRE_GL();
    hmmInit();
    glGenTextures(1, &tex_);
    // xmtBrg_makeTexture is given no texture name, and Level0 and glGetTexImage read whatever is
    // bound, so this binding has to hold for the whole test.
    glBindTexture(GL_TEXTURE_2D, tex_);
  }
  void TearDown() override { glDeleteTextures(1, &tex_); }
  GLint Level0(GLenum what) {
    // A failed query leaves v untouched, and -1 matches no expected size.
    GLint v = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &v);
    return v;
  }
  GLuint tex_ = 0;
};

TEST_F(ViewerTextures, PlainFormatsReadBackAsGiven) {
  // Sizes are base-2 logarithms: {6, 8, 7} is 256 x 128 and {2, 0, 2} is 1 x 4.
  struct Case {
    uint32_t code, lw, lh;
  } cases[] = {{6, 8, 7}, {6, 2, 3}, {2, 3, 2}, {4, 2, 2}, {5, 3, 3}, {2, 0, 2}};
  for (const Case& c : cases) {
    uint32_t w = 1u << c.lw, h = 1u << c.lh;
    XprTextureDesc d;
    d.code = c.code;
    d.log2_width = c.lw;
    d.log2_height = c.lh;
    std::vector<uint8_t> rows, expect;
    Texels(c.code, w, h, &rows, &expect);
    d.images = {{rows}};
    TextureSlot s({d});
    ASSERT_TRUE(plinth::xmtBrg_loadTextures(&s.x)) << c.code;
    ASSERT_TRUE(plinth::xmtBrg_makeTexture(&s.x, 0)) << c.code;
    EXPECT_EQ(Level0(GL_TEXTURE_WIDTH), GLint(w)) << c.code;
    EXPECT_EQ(Level0(GL_TEXTURE_HEIGHT), GLint(h)) << c.code;
    std::vector<uint8_t> got(size_t(w) * h * 4);
    // `got` has no room for row padding. A larger alignment left by earlier code could pad the
    // 4-byte rows of the 1 x 4 case.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    EXPECT_EQ(got, expect) << "code " << c.code << " " << w << "x" << h;
    // The bundle holds one texture, so 1 is the first index past the end.
    EXPECT_FALSE(plinth::xmtBrg_makeTexture(&s.x, 1));
    EXPECT_FALSE(plinth::xmtBrg_makeTexture(&s.x, -1));
  }
}

TEST_F(ViewerTextures, CompressedSizesAndTheMipCountTest) {
  // Sizes count whole 4 x 4 blocks, 8 bytes each for code 12 and 16 for 14 and 15. 64 x 64 is 256
  // blocks, so 2048 or 4096 bytes; 2 x 2 and 1 x 2 still take one full block.
  struct Case {
    uint32_t code, lw, lh;
    GLint bytes;
  } cases[] = {{12, 6, 6, 2048}, {15, 6, 6, 4096}, {14, 6, 6, 4096}, {12, 1, 1, 8}, {15, 0, 1, 16}};
  for (const Case& c : cases) {
    TextureSlot s({MakeTextureDesc(c.code, c.lw, c.lh, 1, false, 3)});
    ASSERT_TRUE(plinth::xmtBrg_loadTextures(&s.x));
    ASSERT_TRUE(plinth::xmtBrg_makeTexture(&s.x, 0)) << c.code;
    EXPECT_EQ(Level0(GL_TEXTURE_COMPRESSED_IMAGE_SIZE), c.bytes) << c.code;
    // The same header without mip levels is refused.
    s.x.pTextures[0]->Format &= ~(0xFu << 16);
    // The edit is made in the loaded header itself, so the slot that has just uploaded is now
    // turned down.
    EXPECT_FALSE(plinth::xmtBrg_makeTexture(&s.x, 0)) << c.code;
  }
  // An unknown code is refused.
  XprTextureDesc d = MakeTextureDesc(6, 2, 2, 1, false, 1);
  TextureSlot s({d});
  ASSERT_TRUE(plinth::xmtBrg_loadTextures(&s.x));
  // The code sits in bits 8 to 15. The other bits keep their values, so only the code can cause
  // the refusal.
  s.x.pTextures[0]->Format = (s.x.pTextures[0]->Format & ~0xFF00u) | (7u << 8);
  EXPECT_FALSE(plinth::xmtBrg_makeTexture(&s.x, 0));
}

TEST_F(ViewerTextures, BundleWithoutTagOrInsideItsBlockFailsWithoutAllocating) {
  TextureSlot s({MakeTextureDesc(6, 2, 2, 1, false, 1)});
  uint32_t ofs;
  // The word at byte 8 of the block is the offset of the bundle, whose first four bytes are the
  // tag.
  std::memcpy(&ofs, s.block.data() + 8, 4);
  std::memcpy(s.block.data() + ofs, "XPR1", 4);
  EXPECT_FALSE(plinth::xmtBrg_loadTextures(&s.x));
  EXPECT_EQ(s.x.pTextures, nullptr);
  EXPECT_EQ(s.x.pVidMemData, nullptr);

  // A fresh slot, since the tag of the first one is now spoilt.
  TextureSlot t({MakeTextureDesc(6, 2, 2, 1, false, 1)});
  t.x.dwTexDataSize -= 4;  // the bundle's total size now runs past the block
  EXPECT_FALSE(plinth::xmtBrg_loadTextures(&t.x));
  EXPECT_EQ(t.x.pTextures, nullptr);
  EXPECT_EQ(t.x.pVidMemData, nullptr);
}

TEST_F(ViewerTextures, SpriteSetStopsAtTheFirstResourceThatIsNotATexture) {
  std::vector<XprTextureDesc> ts = {MakeTextureDesc(6, 2, 2, 1, false, 1),
                                    MakeTextureDesc(12, 3, 3, 1, false, 2),
                                    MakeTextureDesc(6, 2, 2, 1, false, 3)};
  ts[2].common = 0x00010001;  // a surface
  XprBundle b = BuildXprBundle(ts);
  std::vector<uint8_t> block(sizeof(XSTHEAD), 0);
  // The second word is the bundle's offset, directly after the header, and the third the number of
  // resources.
  uint32_t words[3] = {0, uint32_t(sizeof(XSTHEAD)), 3};
  std::memcpy(block.data(), words, sizeof words);
  block.insert(block.end(), b.bytes.begin(), b.bytes.end());

  plinth::XSTSET x{};
  // The head is a malloc block of its own because xstBrg_freeXSTSET disposes of it with the rest
  // of the set.
  x.head = static_cast<XSTHEAD*>(std::malloc(block.size()));
  std::memcpy(x.head, block.data(), block.size());
  x.dwHeadSize = uint32_t(block.size());
  // The load reports failure but keeps what came before the bad resource: entries 0 and 1 stay
  // usable and entry 2 stays null. The set must still be freed.
  EXPECT_FALSE(plinth::xstBrg_loadTextures(&x));
  ASSERT_NE(x.pTextures, nullptr);
  EXPECT_NE(x.pTextures[0], nullptr);
  EXPECT_NE(x.pTextures[1], nullptr);
  EXPECT_EQ(x.pTextures[2], nullptr);
  EXPECT_EQ(x.pInfo[1].w, 8);
  EXPECT_EQ(x.pInfo[1].format, 12);
  EXPECT_TRUE(plinth::xstBrg_makeTexture(&x, 1));
  // 8 x 8 is four blocks of 8 bytes.
  EXPECT_EQ(Level0(GL_TEXTURE_COMPRESSED_IMAGE_SIZE), 32);
  EXPECT_FALSE(plinth::xstBrg_makeTexture(&x, 2));
  plinth::xstBrg_freeXSTSET(&x);
  EXPECT_EQ(x.head, nullptr);
  EXPECT_EQ(x.pTextures, nullptr);
  EXPECT_EQ(x.pInfo, nullptr);
}

TEST(ViewerGzip, SizedPrefixIsParsedWithinItsLength) {
  // `entity` is where the data starts: "px2 " is 4 characters, "1234" 4 more and the closing space
  // 1, which makes 9. Size 0 means refused, and the entity pointer is then not checked.
  struct Case {
    const char* text;
    int size;
    size_t entity;
  } cases[] = {{"px2 1234 \x1f", 1234, 9}, {"px2 12", 0, 0}, {"pz2 12 x", 0, 0},
               {"px2 -5 x", 0, 0},        {"px2 ", 0, 0},   {"px", 0, 0}};
  EXPECT_EQ(plinth::pow2(0), 1);
  EXPECT_EQ(plinth::pow2(8), 256);
  for (const Case& c : cases) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(c.text);
    const uint8_t* e = nullptr;
    // strlen leaves out the terminating zero, so "px2 12" ends right after its digits and has to
    // be refused for want of the space.
    EXPECT_EQ(plinth::xstBrg_getGzInfo(&e, p, std::strlen(c.text)), c.size) << c.text;
    if (c.size) {
      EXPECT_EQ(e, p + c.entity) << c.text;
    }
  }
}

}  // namespace
