// Texture bridge on OpenGL: every uploaded format reads back with the texels the writer put in
// (after the internal format), swizzled levels down to 1x1, DXT blocks, cube faces in order,
// sprite- set textures, and the refusals.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory.h"
#include "render/xmt_format.h"
#include "render/xmtset.h"
#include "render/xstBrg.h"
#include "sprite/sprset.h"
#include "testsupport/byte_builder.h"
#include "testsupport/gl_env.h"
#include "testsupport/xmt_writer.h"

using namespace testsupport;

namespace {

void ClearGLErrors() {
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// A model set's texture block in a heap block, mounted, with the set record the loader would fill.
struct LoadedTextures {
  void** block = nullptr;
  TAG_XMTHEAD head{};
  XMTSET set{};
  std::vector<D3DTexture*> array;

  explicit LoadedTextures(const std::vector<XprTextureDesc>& textures) {
    XmtModelSet ms;
    ms.textures = textures;
    std::vector<uint8_t> bytes = BuildXmtTextureBlock(ms);
    hmmAlloc(HMM_MAIN, &block, int32_t(bytes.size()));
    if (!block) return;
    hmmLockH(block);
    uint8_t* b = static_cast<uint8_t*>(*block);
    std::memcpy(b, bytes.data(), bytes.size());
    if (!xmtMountTextureBlock(b, bytes.size(), "upload test")) return;
    XPR_HEADER* xpr = xmtGetBundle(b);
    set.head = &head;
    set.texture_block_handle = block;
    set.resource_headers = reinterpret_cast<uint8_t*>(xpr) + sizeof(XPR_HEADER);
    set.pixel_data = reinterpret_cast<uint8_t*>(xpr) + xpr->dwHeaderSize;
    set.resource_header_size = xpr->dwHeaderSize - 12;
    set.pixel_data_size = xpr->dwTotalSize - xpr->dwHeaderSize;
    for (uint32_t i = 0; i < textures.size(); ++i) array.push_back(xmtGetTextureHeader(b, i));
    set.texture_array = array.data();
  }
  ~LoadedTextures() { hmmFreeH(&block); }
};

int E5(int v) { return (v * 255 + 15) / 31; }
int E6(int v) { return (v * 255 + 31) / 63; }

// The texel as OpenGL gives it back in B, G, R, A bytes, from the stored element.
void Expected(uint32_t code, const uint8_t* t, int greenBits, int out[4]) {
  uint16_t v;
  std::memcpy(&v, t, 2);
  switch (code) {
    case 2:
      out[0] = E5(v & 31), out[1] = E5((v >> 5) & 31), out[2] = E5((v >> 10) & 31);
      out[3] = (v >> 15) ? 255 : 0;
      break;
    case 4:
      out[0] = (v & 15) * 17, out[1] = ((v >> 4) & 15) * 17, out[2] = ((v >> 8) & 15) * 17;
      out[3] = (v >> 12) * 17;
      break;
    case 5: {
      int g6 = (v >> 5) & 63;
      out[0] = E5(v & 31);
      out[1] = greenBits >= 6 ? E6(g6) : E5((g6 * 31 + 31) / 63);
      out[2] = E5(v >> 11);
      out[3] = 255;
      break;
    }
    default:  // 6, 7: B, G, R, A as stored
      for (int k = 0; k < 4; ++k) out[k] = t[k];
  }
}

uint32_t Elem(uint32_t code) { return code == 6 || code == 7 ? 4 : 2; }

// Compares every level of the texture bound to `target` (a 2D target or a cube face) with the
// desc's rows of `face`.
void ExpectLevels(GLenum target, GLenum binding, const XprTextureDesc& desc, int face) {
  uint32_t w = 1u << desc.log2_width, h = 1u << desc.log2_height;
  for (uint32_t level = 0; level < desc.levels; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    GLint gw = 0, gh = 0, green = 0;
    glGetTexLevelParameteriv(target, GLint(level), GL_TEXTURE_WIDTH, &gw);
    glGetTexLevelParameteriv(target, GLint(level), GL_TEXTURE_HEIGHT, &gh);
    glGetTexLevelParameteriv(target, GLint(level), GL_TEXTURE_GREEN_SIZE, &green);
    ASSERT_EQ(uint32_t(gw), w);
    ASSERT_EQ(uint32_t(gh), h);
    const std::vector<uint8_t>& src = desc.images[face][level];
    if (desc.code == 12 || desc.code == 14 || desc.code == 15) {
      GLint size = 0;
      glGetTexLevelParameteriv(target, GLint(level), GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
      ASSERT_EQ(size_t(size), src.size());
      std::vector<uint8_t> got(static_cast<size_t>(size));
      glGetCompressedTexImage(target, GLint(level), got.data());
      EXPECT_EQ(got, src);
    } else {
      std::vector<uint8_t> got(size_t(w) * h * 4);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glGetTexImage(target, GLint(level), GL_BGRA, GL_UNSIGNED_BYTE, got.data());
      int bad = 0;
      for (uint32_t i = 0; i < w * h && bad < 4; ++i) {
        int want[4];
        Expected(desc.code, src.data() + size_t(i) * Elem(desc.code), green, want);
        for (int k = 0; k < 4; ++k)
          if (std::abs(int(got[i * 4 + k]) - want[k]) > 1) {
            ADD_FAILURE() << "texel " << i % w << "," << i / w << " byte " << k << ": got "
                          << int(got[i * 4 + k]) << " want " << want[k];
            ++bad;
          }
      }
    }
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  (void)binding;
}

class TextureUpload : public testing::Test {
 protected:
  void SetUp() override { hmmInit(); }
};

}  // namespace

TEST_F(TextureUpload, EverySwizzledFormatReadsBackItsTexelsOnEveryLevel) {
  RACER_REQUIRE_GL();
  std::vector<XprTextureDesc> descs;
  // Square, wide with levels one texel high (16x4 ends 4x1, 2x1, 1x1), a single texel, and tall
  // (2x8 goes on as 1x4: 16-bit rows of 2 bytes must be read packed).
  const uint32_t sizes[][3] = {{3, 3, 4}, {4, 2, 5}, {0, 0, 1}, {5, 1, 6}, {1, 3, 4}};
  uint32_t seed = 1;
  for (uint32_t code : {2u, 4u, 5u, 6u, 7u})
    for (const auto& s : sizes)
      descs.push_back(MakeTextureDesc(code, s[0], s[1], s[2], false, seed++));
  LoadedTextures lt(descs);
  ASSERT_NE(lt.set.texture_array, nullptr);
  uint32_t tempFree = hmmMaxFreeSize(HMM_TEMP);
  for (int i = 0; i < int(descs.size()); ++i) {
    SCOPED_TRACE("texture " + std::to_string(i) + " code " + std::to_string(descs[i].code));
    ClearGLErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    lt.array[i]->Lock = name;
    ASSERT_EQ(xmtBrg_makeTexture(&lt.set, i), 1);
    EXPECT_EQ(lt.array[i]->Format & 3u, 1u);
    GLint maxLevel = -5;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(maxLevel, GLint(descs[i].levels) - 1);
    if (descs[i].code == 5) {
      GLint internal = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
      EXPECT_EQ(internal, GL_RGB5_A1);
    }
    ExpectLevels(GL_TEXTURE_2D, GL_TEXTURE_2D, descs[i], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &name);
  }
  // The temporary block goes back every time.
  EXPECT_EQ(hmmMaxFreeSize(HMM_TEMP), tempFree);
}

TEST_F(TextureUpload, DxtFormatsKeepTheirBlocks) {
  RACER_REQUIRE_GL();
  std::vector<XprTextureDesc> descs;
  uint32_t seed = 50;
  for (uint32_t code : {12u, 14u, 15u}) {
    descs.push_back(MakeTextureDesc(code, 3, 3, 4, false, seed++));
    descs.push_back(MakeTextureDesc(code, 4, 2, 3, false, seed++));
  }
  LoadedTextures lt(descs);
  ASSERT_NE(lt.set.texture_array, nullptr);
  for (int i = 0; i < int(descs.size()); ++i) {
    SCOPED_TRACE("texture " + std::to_string(i) + " code " + std::to_string(descs[i].code));
    ClearGLErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    ASSERT_EQ(xmtBrg_makeTexture(&lt.set, i), 1);
    ExpectLevels(GL_TEXTURE_2D, GL_TEXTURE_2D, descs[i], 0);
    glDeleteTextures(1, &name);
  }
}

TEST_F(TextureUpload, CubeTexturesHaveTheirSixFacesInOrder) {
  RACER_REQUIRE_GL();
  std::vector<XprTextureDesc> descs = {MakeTextureDesc(6, 2, 2, 3, true, 70),
                                       MakeTextureDesc(15, 3, 3, 1, true, 71),
                                       MakeTextureDesc(4, 1, 1, 2, true, 72)};
  LoadedTextures lt(descs);
  ASSERT_NE(lt.set.texture_array, nullptr);
  for (int i = 0; i < int(descs.size()); ++i) {
    SCOPED_TRACE("texture " + std::to_string(i));
    ClearGLErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    ASSERT_EQ(xmtBrg_makeCubeTexture(&lt.set, i), 1);
    EXPECT_EQ(lt.array[i]->Format & 3u, 1u);
    GLint maxLevel = -5;
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(maxLevel, GLint(descs[i].levels) - 1);
    for (int f = 0; f < 6; ++f) {
      SCOPED_TRACE("face " + std::to_string(f));
      ExpectLevels(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, GL_TEXTURE_CUBE_MAP, descs[i], f);
    }
    glDeleteTextures(1, &name);
  }
}

TEST_F(TextureUpload, MakeTextureSubAdvancesTheDataAndRefusesWhatItCannotUpload) {
  RACER_REQUIRE_GL();
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  ClearGLErrors();

  // DXT1 1x1 with three levels: 8 bytes a level.
  std::vector<uint8_t> dxt;
  for (int l = 0; l < 3; ++l) {
    auto b = DxtSolidBlock(12, 0xF800);
    dxt.insert(dxt.end(), b.begin(), b.end());
  }
  const uint8_t* p = dxt.data();
  EXPECT_EQ(xstBrg_makeTextureSub(GL_TEXTURE_2D, &p, 1, 1, 12, 3), 1);
  EXPECT_EQ(p - dxt.data(), 24);

  // A swizzled 4x2 with three levels: 8 + 2 + 1 elements of 4 bytes.
  std::vector<uint8_t> px(64, 0x5A);
  p = px.data();
  EXPECT_EQ(xstBrg_makeTextureSub(GL_TEXTURE_2D, &p, 4, 2, 6, 3), 1);
  EXPECT_EQ(p - px.data(), 44);

  // No levels, or a code that is not uploaded: nothing happens and the pointer stays.
  p = px.data();
  EXPECT_EQ(xstBrg_makeTextureSub(GL_TEXTURE_2D, &p, 4, 2, 6, 0), 0);
  EXPECT_EQ(xstBrg_makeTextureSub(GL_TEXTURE_2D, &p, 4, 2, 18, 1), 0);
  EXPECT_EQ(xstBrg_makeTextureSub(GL_TEXTURE_2D, &p, 4, 2, 3, 1), 0);
  EXPECT_EQ(p, px.data());

  // A level OpenGL refuses ends the upload with 0 (an invalid target).
  EXPECT_EQ(xstBrg_makeTextureSub(GL_TEXTURE_3D + 1000, &p, 4, 2, 6, 1), 0);
  ClearGLErrors();

  // Without room in the "TEMP" heap nothing is uploaded.
  void** filler = nullptr;
  uint32_t room = hmmMaxFreeSize(HMM_TEMP);
  hmmAlloc(HMM_TEMP, &filler, int32_t(room - 16));
  ASSERT_NE(filler, nullptr);
  p = px.data();
  testing::internal::CaptureStdout();
  EXPECT_EQ(xstBrg_makeTextureSub(GL_TEXTURE_2D, &p, 4, 2, 6, 1), 0);
  testing::internal::GetCapturedStdout();
  hmmFreeH(&filler);
  glDeleteTextures(1, &name);
}

TEST_F(TextureUpload, ModelSetTexturesRefuseBadRequests) {
  RACER_REQUIRE_GL();
  std::vector<XprTextureDesc> descs = {MakeTextureDesc(6, 2, 2, 1, false, 90),
                                       MakeTextureDesc(6, 2, 2, 1, false, 91)};
  LoadedTextures lt(descs);
  ASSERT_NE(lt.set.texture_array, nullptr);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const uint32_t before = lt.array[0]->Format;
  EXPECT_EQ(xmtBrg_makeTexture(nullptr, 0), 0);
  EXPECT_EQ(xmtBrg_makeTexture(&lt.set, -1), 0);
  EXPECT_EQ(xmtBrg_makeTexture(&lt.set, 2), 0);
  EXPECT_EQ(xmtBrg_makeCubeTexture(&lt.set, 2), 0);
  XMTSET noHead = lt.set;
  noHead.head = nullptr;
  EXPECT_EQ(xmtBrg_makeTexture(&noHead, 0), 0);
  // Pixel data shorter than the texture needs (the set's size field bounds it).
  XMTSET shortData = lt.set;
  shortData.pixel_data_size = lt.array[1]->Data + 10;
  testing::internal::CaptureStdout();
  EXPECT_EQ(xmtBrg_makeTexture(&shortData, 1), 0);
  // A plain texture is too short to be made as a cube.
  EXPECT_EQ(xmtBrg_makeCubeTexture(&lt.set, 0), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(lt.array[0]->Format, before);
  EXPECT_EQ(xmtBrg_makeTexture(&lt.set, 1), 1);
  glDeleteTextures(1, &name);
}

namespace {

// A sprite-set pack (head, then the bundle) in a heap block, with the record the sprite loader
// fills before it makes the textures.
struct LoadedSprites {
  void** file = nullptr;
  void** widths = nullptr;
  void** heights = nullptr;
  tagXSTSET set{};
  std::vector<D3DTexture*> textures;

  explicit LoadedSprites(const std::vector<XprTextureDesc>& descs) {
    XprBundle x = BuildXprBundle(descs);
    ByteBuilder b;
    b.U32(0).U32(32).U32(uint32_t(descs.size())).U32(0).U32(0).U32(0).U32(0).U32(0);
    b.Bytes(x.bytes);
    hmmAlloc(HMM_MAIN, &file, int32_t(b.size()));
    hmmAlloc(HMM_OBJ, &widths, int32_t(2 * descs.size()));
    hmmAlloc(HMM_OBJ, &heights, int32_t(2 * descs.size()));
    if (!file || !widths || !heights) return;
    hmmLockH(file);
    uint8_t* pack = static_cast<uint8_t*>(*file);
    std::memcpy(pack, b.bytes().data(), b.size());
    set.state = 1;
    set.step = 2;
    set.head = reinterpret_cast<XSTHEAD*>(pack);
    set.file_handle = file;
    set.width_table_handle = widths;
    set.height_table_handle = heights;
    set.system_data = pack + 32 + 12;
    set.video_data = pack + 32 + x.header_size;
    for (size_t i = 0; i < descs.size(); ++i) {
      D3DTexture* t = reinterpret_cast<D3DTexture*>(pack + 32 + x.header_offsets[i]);
      textures.push_back(t);
      static_cast<uint16_t*>(*widths)[i] = uint16_t(1u << descs[i].log2_width);
      static_cast<uint16_t*>(*heights)[i] = uint16_t(1u << descs[i].log2_height);
    }
    set.textures = textures.data();
  }
  ~LoadedSprites() {
    hmmFreeH(&file);
    hmmFreeH(&widths);
    hmmFreeH(&heights);
  }
};

}  // namespace

TEST_F(TextureUpload, SpriteSetTexturesUseTheSetsSizeTablesAndNearestFilters) {
  RACER_REQUIRE_GL();
  std::vector<XprTextureDesc> descs = {MakeTextureDesc(6, 3, 3, 1, false, 100),
                                       MakeTextureDesc(4, 4, 3, 2, false, 101),
                                       MakeTextureDesc(12, 3, 2, 1, false, 102)};
  LoadedSprites ls(descs);
  ASSERT_NE(ls.set.textures, nullptr);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("texture " + std::to_string(i));
    ClearGLErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    ASSERT_EQ(xstBrg_makeTexture(&ls.set, i), 1);
    EXPECT_EQ(ls.textures[i]->Format & 3u, 1u);
    GLint mag = 0, min = 0, maxLevel = -5;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(mag, GL_NEAREST);
    EXPECT_EQ(min, GL_NEAREST);
    EXPECT_EQ(maxLevel, GLint(descs[i].levels) - 1);
    ExpectLevels(GL_TEXTURE_2D, GL_TEXTURE_2D, descs[i], 0);
    glDeleteTextures(1, &name);
  }

  // The width and height come from the set's tables, not from the header.
  static_cast<uint16_t*>(*ls.widths)[0] = 4;
  static_cast<uint16_t*>(*ls.heights)[0] = 4;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  ASSERT_EQ(xstBrg_makeTexture(&ls.set, 0), 1);
  GLint w = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  EXPECT_EQ(w, 4);

  // Refusals: no set, negative index, index not below the pack's count, no head, no header.
  EXPECT_EQ(xstBrg_makeTexture(nullptr, 0), 0);
  EXPECT_EQ(xstBrg_makeTexture(&ls.set, -1), 0);
  EXPECT_EQ(xstBrg_makeTexture(&ls.set, 3), 0);
  tagXSTSET noHead = ls.set;
  noHead.head = nullptr;
  EXPECT_EQ(xstBrg_makeTexture(&noHead, 0), 0);
  D3DTexture* saved = ls.textures[1];
  ls.textures[1] = nullptr;
  EXPECT_EQ(xstBrg_makeTexture(&ls.set, 1), 0);
  ls.textures[1] = saved;
  // Sizes in the tables larger than the pixel data holds are refused, not read past.
  static_cast<uint16_t*>(*ls.widths)[2] = 4096;
  testing::internal::CaptureStdout();
  EXPECT_EQ(xstBrg_makeTexture(&ls.set, 2), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("out of range"), std::string::npos);
  glDeleteTextures(1, &name);
}
