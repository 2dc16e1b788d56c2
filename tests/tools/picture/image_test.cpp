// The RGBA image buffer: paste, channel scaling and the resize.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/picture/image.h"

namespace {

// Red sits in the lowest byte and alpha in the highest. The values are not masked, so an argument
// above 255 would spill into the next channel.
uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// Deletes the image at the end of the scope. Pixels are reached through image on each call, so
// at() stays right after IMG_scale has changed the size and the buffer.
struct ImageOwner {
  explicit ImageOwner(Image* i) : image(i) {}
  ~ImageOwner() { IMG_delete(image); }
  Image* image;
  uint32_t& at(int x, int y) { return image->bitmap[y * image->width + x]; }
};

TEST(PictureImage, NewFillsAndRefusesSizesItCannotHold) {
  ImageOwner a(IMG_new(3, 2, Rgba(1, 2, 3, 4)));
  ASSERT_NE(a.image, nullptr);
  EXPECT_FALSE(IMG_getPreMult(a.image));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a.image->bitmap[i], Rgba(1, 2, 3, 4));
  ImageOwner z(IMG_new(2, 2, 0));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(z.image->bitmap[i], 0u);
  IMG_setPreMult(z.image, true);
  EXPECT_TRUE(IMG_getPreMult(z.image));
  EXPECT_EQ(IMG_new(0, 5, 0), nullptr);
  EXPECT_EQ(IMG_new(5, -1, 0), nullptr);
  // 65535 * 65535 pixels of 4 bytes come to about 17 GB, far beyond a 32-bit byte count.
  EXPECT_EQ(IMG_new(65535, 65535, 0), nullptr);
  IMG_delete(nullptr);
}

TEST(PictureImage, PasteComposesClipsAndWarnsOncePerCall) {
  ImageOwner img(IMG_new(4, 3, Rgba(10, 20, 30, 40)));
  ImageOwner brush(IMG_new(2, 2, Rgba(200, 100, 50, 255)));
  brush.at(1, 0) = Rgba(90, 90, 90, 0);      // transparent: leaves the pixel
  // Worked out, red is (32640 + 1270) / 255 = 132, green 9, blue 65 and alpha (16384 + 5080) / 255
  // = 84.
  brush.at(0, 1) = Rgba(255, 0, 100, 128);   // half: both formulas' arithmetic
  IMG_paste(img.image, brush.image, 1, 1);
  EXPECT_EQ(img.at(1, 1), Rgba(200, 100, 50, 255));
  EXPECT_EQ(img.at(2, 1), Rgba(10, 20, 30, 40));
  // (b a + d ia) / 255, alpha (a a + da ia) / 255, rounding down.
  EXPECT_EQ(img.at(1, 2), Rgba((255 * 128 + 10 * 127) / 255, (0 + 20 * 127) / 255, (100 * 128 + 30 * 127) / 255,
                               (128 * 128 + 40 * 127) / 255));
  EXPECT_EQ(img.at(0, 0), Rgba(10, 20, 30, 40));

  // A premultiplied brush: (d ia + b 255) / 255, limited to 255.
  ImageOwner img2(IMG_new(1, 1, Rgba(200, 20, 0, 100)));
  ImageOwner pm(IMG_new(1, 1, Rgba(250, 10, 0, 128)));
  IMG_setPreMult(pm.image, true);
  IMG_paste(img2.image, pm.image, 0, 0);
  // Red would be (200 * 127 + 250 * 255) / 255 = 349 and is capped; green comes to 19 and alpha to
  // 177.
  EXPECT_EQ(img2.at(0, 0), Rgba(255, (20 * 127 + 10 * 255) / 255, 0, (128 * 255 + 100 * 127) / 255));

  // Over each edge, and wholly outside: only the covered pixels change, nothing else is touched.
  struct Case {
    int xp, yp;
    // The target pixels the 2 by 2 brush reaches. At (-1, 0) only its right column lies inside, so
    // it covers x 0 in rows 0 and 1.
    std::vector<std::pair<int, int>> covered;
  } cases[] = {
      {-1, 0, {{0, 0}, {0, 1}}},
      {3, 1, {{3, 1}, {3, 2}}},
      {1, -1, {{1, 0}, {2, 0}}},
      {2, 2, {{2, 2}, {3, 2}}},
      {-1, -1, {{0, 0}}},
      {4, 0, {}},
      {0, -2, {}},
      {-2, 3, {}},
  };
  ImageOwner opaque(IMG_new(2, 2, Rgba(1, 2, 3, 255)));
  for (const Case& c : cases) {
    ImageOwner target(IMG_new(4, 3, Rgba(9, 9, 9, 9)));
    IMG_paste(target.image, opaque.image, c.xp, c.yp);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        bool in = false;
        for (auto& p : c.covered) in |= p.first == x && p.second == y;
        EXPECT_EQ(target.at(x, y), in ? Rgba(1, 2, 3, 255) : Rgba(9, 9, 9, 9)) << c.xp << "," << c.yp << " at " << x << "," << y;
      }
  }

  // The brush covers four pixels, yet the warning is expected just once. It concerns the image
  // pasted onto, not the brush.
  IMG_setPreMult(img.image, true);
  testing::internal::CaptureStderr();
  IMG_paste(img.image, brush.image, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: IMG_Paste(): Pre-multiplied lower layer images not compenstated.\n");
}

TEST(PictureImage, ChannelScalingRoundsDownAndStopsAt255) {
  ImageOwner img(IMG_new(2, 1, Rgba(100, 200, 255, 10)));
  img.at(1, 0) = Rgba(1, 128, 254, 255);
  // The factors are in 255ths: 255 keeps a channel, 128 turns 200 into 100, 510 doubles, and 1000
  // turns 10 into 39. Blue 254 would become 508 and stops at 255.
  IMG_scaleChannels(img.image, 255, 128, 510, 1000);
  EXPECT_EQ(img.at(0, 0), Rgba(100, 200 * 128 / 255, 255, 10 * 1000 / 255));
  EXPECT_EQ(img.at(1, 0), Rgba(1, 128 * 128 / 255, 255, 255));
  IMG_fullAlpha(img.image);
  EXPECT_EQ(img.at(0, 0) >> 24, 255u);
  // The colour channels keep their scaled values; only alpha was raised.
  EXPECT_EQ(img.at(0, 0) & 0xFFFFFF, Rgba(100, 200 * 128 / 255, 255, 0));
}

TEST(PictureImage, ScaleTwoByTwoToThreeByThree) {
  ImageOwner img(IMG_new(2, 2, 0));
  img.at(0, 0) = 1;
  img.at(1, 0) = 2;
  img.at(0, 1) = 2;
  img.at(1, 1) = 3;
  IMG_scale(img.image, 3, 3);
  ASSERT_EQ(img.image->width, 3);
  ASSERT_EQ(img.image->height, 3);
  // The centre is rounded down twice. The resized rows hold 1 (from 1.5) and 2 (from 2.5) in the
  // middle column, and halfway between them 1.5 becomes 1 again. Blending all four pixels in one
  // step would give 2.
  EXPECT_EQ(img.at(1, 1), 1u);
  EXPECT_EQ(img.at(0, 0), 1u);
  EXPECT_EQ(img.at(2, 0), 2u);
  EXPECT_EQ(img.at(0, 2), 2u);
  EXPECT_EQ(img.at(2, 2), 3u);
  // The last row is the resized source row 1: 2, (int)2.5, 3.
  EXPECT_EQ(img.at(1, 2), 2u);
  // Row 0 resized: 1, (int)1.5, 2.
  EXPECT_EQ(img.at(1, 0), 1u);
}

// With one column or row on either side, the step (source - 1) / (target - 1) would divide by zero
// or have no neighbour to blend with, so these shapes need rules of their own.
TEST(PictureImage, ScaleToAndFromOneColumnOrRowIsDefined) {
  struct Case {
    int w, h, to_w, to_h;
  } cases[] = {{1, 1, 4, 3}, {1, 3, 5, 3}, {4, 1, 4, 6}, {5, 4, 1, 4}, {5, 4, 5, 1}, {5, 4, 1, 1}, {1, 5, 1, 2}};
  for (const Case& c : cases) {
    ImageOwner img(IMG_new(c.w, c.h, 0));
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) img.at(x, y) = Rgba(10 * x + 1, 10 * y + 1, 7, 255);
    IMG_scale(img.image, c.to_w, c.to_h);
    ASSERT_EQ(img.image->width, c.to_w);
    ASSERT_EQ(img.image->height, c.to_h);
    // A single source column or row is repeated; a single target one takes the first source one.
    for (int y = 0; y < c.to_h; ++y)
      for (int x = 0; x < c.to_w; ++x) {
        if (c.w == 1 || c.to_w == 1) {
          EXPECT_EQ(img.at(x, y) & 0xFF, 1u) << c.w << "x" << c.h << " " << x << "," << y;
        }
        if (c.h == 1 || c.to_h == 1) {
          EXPECT_EQ(img.at(x, y) >> 8 & 0xFF, 1u) << c.w << "x" << c.h << " " << x << "," << y;
        }
      }
  }
  // The column table's end entry and the sizes that change nothing.
  LLutEntry* lut = createLLut(4, 3);
  EXPECT_EQ(lut[2].index, 2);
  EXPECT_EQ(lut[2].wa, 0.0);
  EXPECT_EQ(lut[2].wb, 1.0);
  EXPECT_EQ(lut[1].index, 1);
  EXPECT_DOUBLE_EQ(lut[1].wb, 0.5);
  // The table comes from new[] and belongs to the caller.
  delete[] lut;
  ImageOwner img(IMG_new(2, 2, 5));
  uint32_t* before = img.image->bitmap;
  IMG_scale(img.image, 2, 2);
  IMG_scale(img.image, 0, 3);
  // An unchanged size and a size of zero both return early and leave the buffer in place.
  EXPECT_EQ(img.image->bitmap, before);
  EXPECT_EQ(img.image->width, 2);
}

}  // namespace
