// BMP pictures: sizes and layout, the files refused before any pixel is read, round trips that
// keep pixels and palette, and files an ordinary image tool opens with the same pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/picture_writer.h"
#include "testsupport/temp_dir.h"
#include "tools/picture/bmputil.h"

namespace {

using testsupport::BmpFile;
using testsupport::BmpRowBytes;
using testsupport::BmpSpec;

// Rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes are 15, stored as 16, and two rows
// take 32. At one byte a pixel, 5 becomes 8. Types 2, 3 and 4 stand for 8, 24 and 32 bits.
TEST(Bmp, CreateSizesRowsAndHeaders) {
  Bitmap b24(5, 2, 3);
  EXPECT_EQ(b24.storageWidth(), 16);
  EXPECT_EQ(b24.pixelDataSize(), 32);
  EXPECT_EQ(b24.type(), 3);
  EXPECT_EQ(b24.pixelBytes(), 3);
  EXPECT_EQ(b24.paletteCount(), 0);
  Bitmap b8(5, 2, 2);
  EXPECT_EQ(b8.storageWidth(), 8);
  EXPECT_EQ(b8.pixelDataSize(), 16);
  EXPECT_EQ(b8.paletteCount(), 256);
  EXPECT_EQ(b8.getInfo()->bmiHeader.biClrUsed, 256u);
  EXPECT_EQ(b8.getInfo()->bmiHeader.biSize, 40u);
  Bitmap b32(3, 3, 4);
  EXPECT_EQ(b32.storageWidth(), 12);
  EXPECT_EQ(b32.getInfo()->bmiHeader.biBitCount, 32);

  // Type 1, 4 bits a pixel, has an entry in the depth table below but cannot be created.
  Bitmap bad(5, 2, 1);
  EXPECT_EQ(bad.type(), -1);
  EXPECT_EQ(bad.getInfo(), nullptr);
  // A failed create also drops the picture the object held before: type, sizes and pixels are all
  // gone.
  EXPECT_FALSE(b24.create(5, 2, 1));
  EXPECT_EQ(b24.type(), -1);
  EXPECT_EQ(b24.width(), 0);
  EXPECT_EQ(b24.pixelDataSize(), 0);
  EXPECT_EQ(b24.getPixel(0, 0), nullptr);

  EXPECT_NE(b8.getPixel(4, 1), nullptr);
  // Row 1 starts after one padded row of 8 bytes, and column 4 is 4 bytes further on.
  EXPECT_EQ(b8.getPixel(4, 1), b8.m_pixel + 8 + 4);
  EXPECT_EQ(b8.getPixel(5, 0), nullptr);
  EXPECT_EQ(b8.getPixel(0, 2), nullptr);
  EXPECT_EQ(b8.getPixel(-1, 0), nullptr);

  const int bpp[] = {1, 4, 8, 24, 32};
  for (int t = 0; t < 5; ++t) EXPECT_EQ(_bmputil_type2bpp(t), bpp[t]);
  // The two lookups signal an unknown value differently: type to depth gives 0, depth to type
  // gives -1, because 0 is itself a valid type.
  EXPECT_EQ(_bmputil_type2bpp(5), 0);
  EXPECT_EQ(_bmputil_type2bpp(-1), 0);
  EXPECT_EQ(_bmputil_bpp2type(8), 2);
  EXPECT_EQ(_bmputil_bpp2type(24), 3);
  EXPECT_EQ(_bmputil_bpp2type(32), 4);
  EXPECT_EQ(_bmputil_bpp2type(16), -1);

  // The copy has its own pixels, header and palette.
  b8.getPixel(1, 1)[0] = 77;
  b8.getInfo()->bmiColors[3].rgbRed = 9;
  Bitmap copy(b8);
  EXPECT_EQ(copy.getPixel(1, 1)[0], 77);
  EXPECT_EQ(copy.getInfo()->bmiColors[3].rgbRed, 9);
  EXPECT_NE(copy.m_pixel, b8.m_pixel);
  // Copying an empty bitmap is allowed and gives another empty one.
  Bitmap none;
  Bitmap copy_of_none(none);
  EXPECT_EQ(copy_of_none.type(), -1);
}

// A file of `bits` with distinct pixel values, rows in file order.
BmpSpec Sample(int width, int height, int bits) {
  BmpSpec s;
  s.width = width;
  s.height = height;
  s.bits = bits;
  // The row length includes the padding. The fill skips those bytes and they stay 0: a 24-bit row
  // of 5 pixels has 15 bytes of data and 1 of padding.
  const int row = BmpRowBytes(width, bits);
  s.rows.assign(static_cast<size_t>(row) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < row; ++x)
      if (x < width * bits / 8) s.rows[static_cast<size_t>(y) * row + x] = static_cast<uint8_t>(y * 31 + x * 7 + 1);
  // The entries are in file order: blue, green, red, reserved. Each channel follows its own
  // formula, so swapped channels would show up.
  if (bits == 8) {
    s.clr_used = 256;
    for (int i = 0; i < 256; ++i) s.palette.insert(s.palette.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2), 0});
  }
  return s;
}

// Each depth goes from file to memory, back to a file and into memory again. The first load is
// compared pixel by pixel, the written file byte by byte, and the second load against the first.
TEST(Bmp, ReadingFollowsTheLayoutAndWritingBackKeepsTheFile) {
  testsupport::TempDir dir;
  for (int bits : {8, 24, 32}) {
    const BmpSpec spec = Sample(5, 3, bits);
    const std::vector<uint8_t> file = BmpFile(spec);
    const std::string in = dir.Write("in" + std::to_string(bits) + ".bmp", file);
    std::unique_ptr<Bitmap> bmp(Bitmap::loadBitmap(in.c_str()));
    ASSERT_NE(bmp, nullptr) << bits;
    EXPECT_EQ(bmp->width(), 5);
    EXPECT_EQ(bmp->height(), 3);
    const int row = BmpRowBytes(5, bits), px = bits / 8;
    // In memory: 8-bit rows top-down; 24 and 32 bits in file order with red first.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        // y counts rows as they lie in the file, which for a positive height starts with the
        // bottom row of the picture.
        const uint8_t* file_px = &spec.rows[static_cast<size_t>(y) * row + x * px];
        if (bits == 8) {
          // File row 0 is the bottom row, so it ends up in memory row 2.
          EXPECT_EQ(bmp->getPixel(x, 2 - y)[0], file_px[0]);
        } else {
          // The file stores blue, green, red; loading swaps the outer two, so byte 2 in the file
          // is byte 0 in memory.
          EXPECT_EQ(bmp->getPixel(x, y)[0], file_px[2]);
          EXPECT_EQ(bmp->getPixel(x, y)[1], file_px[1]);
          EXPECT_EQ(bmp->getPixel(x, y)[2], file_px[0]);
          if (bits == 32) {
            EXPECT_EQ(bmp->getPixel(x, y)[3], file_px[3]);
          }
        }
      }
    const std::string out = dir.File("out" + std::to_string(bits) + ".bmp");
    ASSERT_TRUE(bmp->saveBitmap(out.c_str()));
    std::vector<uint8_t> written = testsupport::ReadFileBytes(out);
    // The writer's header differs only where the fixture's does (bfSize, biSizeImage and the
    // resolutions, which the reader keeps at zero); pixels and palette are the file's.
    ASSERT_EQ(written.size(), file.size()) << bits;
    // The two headers take 14 + 40 = 54 bytes; from there on come the palette, if there is one,
    // and the pixels.
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 54, written.end()), std::vector<uint8_t>(file.begin() + 54, file.end()))
        << bits;
    // Bytes 10 to 33 run from the pixel offset to the compression field, and so take in width,
    // height and depth. The image size starts at 34.
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 10, written.begin() + 34),
              std::vector<uint8_t>(file.begin() + 10, file.begin() + 34));
    std::unique_ptr<Bitmap> again(Bitmap::loadBitmap(out.c_str()));
    ASSERT_NE(again, nullptr);
    // Compares whole rows with their padding.
    EXPECT_EQ(0, std::memcmp(again->m_pixel, bmp->m_pixel, static_cast<size_t>(bmp->pixelDataSize())));
  }
}

// Reading its own files back would not reveal an error that the writer and the reader share, so a
// separate program decodes them here. The test is skipped where convert is not installed.
TEST(Bmp, WrittenFilesOpenInAnOrdinaryImageTool) {
  if (std::system("convert -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no convert";
  testsupport::TempDir dir;
  for (int t : {2, 3, 4}) {
    Bitmap bmp(3, 2, t);
    // An entry lists blue, green, red, reserved, so index i has blue i and red 255 - i. That is
    // what the checks on r and b expect.
    for (int i = 0; i < 256 && t == 2; ++i) bmp.getInfo()->bmiColors[i] = {static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i), 0};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        uint8_t* p = bmp.getPixel(x, y);
        if (t == 2) {
          // Gives six different indices from 10 to 210, so a swapped row or column changes the
          // colour that is read.
          p[0] = static_cast<uint8_t>(10 + 40 * x + 120 * y);
        } else {
          p[0] = static_cast<uint8_t>(20 * x + 1);  // red
          p[1] = static_cast<uint8_t>(100 + y);     // green
          p[2] = static_cast<uint8_t>(200 + x);     // blue
          if (t == 4) p[3] = 255;
        }
      }
    const std::string path = dir.File("t" + std::to_string(t) + ".bmp");
    ASSERT_TRUE(bmp.saveBitmap(path.c_str()));
    // The tool's text form lists "x,y: (r,g,b..." with y counted from the top. It warns that the
    // file size field (written 0, as the format is kept) does not match, and reads the picture.
    const std::string txt = dir.File("t" + std::to_string(t) + ".txt");
    // The exit status is not used; if the tool wrote no text file, the fopen check below fails.
    const int status = std::system(("convert '" + path + "' -depth 8 'txt:" + txt + "' 2> /dev/null").c_str());
    (void)status;
    FILE* f = std::fopen(txt.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    int seen = 0;
    while (std::fgets(line, sizeof line, f)) {
      int x = 0, y = 0, r = 0, g = 0, b = 0;
      // Lines that do not hold a position and three channel values, such as the heading of the
      // listing, are skipped.
      if (std::sscanf(line, "%d,%d: (%d,%d,%d", &x, &y, &r, &g, &b) != 5) continue;
      ++seen;
      if (t == 2) {
        // 8-bit memory rows are top-down: memory row y is the tool's row y.
        const int index = 10 + 40 * x + 120 * y;
        EXPECT_EQ(r, 255 - index) << x << "," << y;
        EXPECT_EQ(b, index) << x << "," << y;
      } else {
        // 24- and 32-bit memory rows are bottom-up: memory row y is the tool's row 1 - y.
        EXPECT_EQ(r, 20 * x + 1) << t << " " << x << "," << y;
        EXPECT_EQ(g, 100 + (1 - y)) << t << " " << x << "," << y;
        EXPECT_EQ(b, 200 + x) << t << " " << x << "," << y;
      }
    }
    std::fclose(f);
    // 3 * 2 pixels. Without this count, a listing in which no line matched would pass unchecked.
    EXPECT_EQ(seen, 6) << t;
  }
}

// Each case changes one thing in a file that would otherwise load, or cuts such a file short, and
// the loader has to return null.
TEST(Bmp, BrokenFilesAreRefusedWithNothingReadPastTheFile) {
  testsupport::TempDir dir;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Takes the spec by value, so a change made for one case does not reach the good specs that
  // later cases start from.
  auto with = [](BmpSpec s, void (*change)(BmpSpec&)) {
    change(s);
    return BmpFile(s);
  };
  const BmpSpec good24 = Sample(5, 3, 24);
  const BmpSpec good8 = Sample(4, 2, 8);
  // The depth is changed after Sample has laid out 8-bit rows, so these files have more pixel
  // bytes than 1 or 4 bits need and cannot be refused for being too short.
  BmpSpec one = Sample(8, 2, 8);
  one.bits = 1;
  cases.push_back({"1 bit", BmpFile(one)});
  BmpSpec four = Sample(8, 2, 8);
  four.bits = 4;
  cases.push_back({"4 bits", BmpFile(four)});
  cases.push_back({"16 bits", with(good24, [](BmpSpec& s) { s.bits = 16; })});
  cases.push_back({"palette of 300", with(good8, [](BmpSpec& s) { s.clr_used = 300; })});
  cases.push_back({"top-down", with(good24, [](BmpSpec& s) { s.height = -3; })});
  cases.push_back({"zero width", with(good24, [](BmpSpec& s) { s.width = 0; })});
  cases.push_back({"negative width", with(good24, [](BmpSpec& s) { s.width = -5; })});
  cases.push_back({"zero height", with(good24, [](BmpSpec& s) { s.height = 0; })});
  cases.push_back({"area overflows", with(good24, [](BmpSpec& s) { s.width = 0x7FFFFFFF; s.height = 0x7FFFFFFF; })});
  // 30000 * 3 * 20000 is 1,800,000,000 bytes, which still fits a signed 32-bit int, so an overflow
  // check alone would let it through. The size has to be compared with the file's.
  cases.push_back({"huge but not overflowing", with(good24, [](BmpSpec& s) { s.width = 30000; s.height = 20000; })});
  // The headers end at byte 54, so an offset of 20 points into them.
  cases.push_back({"offset inside the headers", with(good24, [](BmpSpec& s) { s.off_bits = 20; })});
  // 256 entries of 4 bytes fill bytes 54 to 1077, so 60 lies inside the palette.
  cases.push_back({"offset inside the palette", with(good8, [](BmpSpec& s) { s.off_bits = 60; })});
  cases.push_back({"offset past the file", with(good24, [](BmpSpec& s) { s.off_bits = 1 << 30; })});
  // One byte short is enough, even though that byte is only padding.
  cases.push_back({"short pixel area", with(good24, [](BmpSpec& s) { s.rows.resize(s.rows.size() - 1); })});
  cases.push_back({"no pixels", with(good8, [](BmpSpec& s) { s.rows.clear(); })});
  cases.push_back({"not even a header", {'B', 'M', 0, 0}});
  // Cut at every seventh byte.
  const std::vector<uint8_t> whole24 = BmpFile(good24), whole8 = BmpFile(good8);
  for (const auto* whole : {&whole24, &whole8})
    for (size_t cut = 0; cut < whole->size(); cut += 7) cases.push_back({"cut", std::vector<uint8_t>(whole->begin(), whole->begin() + cut)});
  for (const Case& c : cases) {
    const std::string path = dir.Write("broken.bmp", c.bytes);
    Bitmap* bmp = Bitmap::loadBitmap(path.c_str());
    EXPECT_EQ(bmp, nullptr) << c.what << " (" << c.bytes.size() << " bytes)";
    // Frees the picture if a broken file was accepted after all, so a failing case does not leak.
    // Deleting null does nothing.
    delete bmp;
  }
  EXPECT_EQ(Bitmap::loadBitmap(dir.File("missing.bmp").c_str()), nullptr);

  // A 24-bit file that lists colours keeps one table entry and reads its pixels.
  BmpSpec listed = good24;
  listed.clr_used = 16;
  // 16 entries of 4 bytes, filled with a value that the first pixel does not have. If the table
  // were read as pixels, the check below would see 0xEE instead of 1.
  listed.palette.assign(64, 0xEE);
  const std::string path = dir.Write("listed.bmp", BmpFile(listed));
  std::unique_ptr<Bitmap> bmp(Bitmap::loadBitmap(path.c_str()));
  ASSERT_NE(bmp, nullptr);
  // Byte 2 in memory is blue, which is the first byte of the pixel in the file.
  EXPECT_EQ(bmp->getPixel(0, 0)[2], good24.rows[0]);
  // Writing a picture that is not there fails.
  Bitmap none;
  // An empty bitmap has nothing to write, and the picture after it is valid but its folder does
  // not exist; both report false.
  EXPECT_FALSE(none.saveBitmap(dir.File("none.bmp").c_str()));
  Bitmap ok(2, 2, 3);
  EXPECT_FALSE(ok.saveBitmap((dir.path() + "/no/such/dir/x.bmp").c_str()));
}

}  // namespace
