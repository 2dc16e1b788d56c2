// Bitmap and DDS dumps: header fields, sizes, padding, refusals; screen shots read back by
// ImageMagick and by the test-support bitmap reader.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "debug/debug_dump.h"
#include "testsupport/bmp_reader.h"
#include "testsupport/temp_dir.h"
#include "tests/debug/overlay_fixture.h"

namespace {

using testsupport::BmpImage;
using testsupport::ReadBmp;
using testsupport::TempDir;

// Each test writes a picture through the debug dump functions into a temporary directory, reads
// the file back as raw bytes and checks its size, the header fields at their fixed offsets and the
// pixel data. The refusal tests check the return value and that no file is left behind. The screen
// shot tests need a GL context: they draw a pattern, save it, and compare the file with the pixels
// GL reads back from the same frame. ImageMagick's output has its top row first and GL's its
// bottom row first, so that comparison flips the rows.
std::vector<uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Copies the bytes instead of casting the pointer, so the offset needs no alignment. The value
// comes out in the host's byte order, and four bytes must exist from the offset on, which is why
// callers check the size of the file first.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// ---- DDS ------------------------------------------------------------------------------------------

TEST(DebugDDS, HeaderOfA4x4Dxt1Texture) {
  TempDir dir;
  const std::string path = dir.File("t.dds");
  std::vector<uint8_t> block(8, 0xAB);
  EXPECT_EQ(_debug_outputDDS(path.c_str(), 4, 4, 12, block.data()), 0);
  const auto b = Slurp(path);
  // 4 bytes of magic, a 124-byte header and one 8-byte DXT1 block make 136. It is an ASSERT
  // because the checks below index into the buffer.
  ASSERT_EQ(b.size(), 136u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "DDS ");
  EXPECT_EQ(U32(b, 4), 124u);
  // In the DDS header 6 is 0x2 for height plus 0x4 for width, the two fields that follow.
  EXPECT_EQ(U32(b, 8), 6u);
  EXPECT_EQ(U32(b, 12), 4u);
  EXPECT_EQ(U32(b, 16), 4u);
  // The pitch is that of a row of blocks, not of pixels: one block of 8 bytes for a width of 4.
  EXPECT_EQ(U32(b, 20), 8u);
  EXPECT_EQ(U32(b, 76), 32u);
  // Flag 4 in the pixel format says that the four-character code at offset 84 names the format.
  EXPECT_EQ(U32(b, 80), 4u);
  EXPECT_EQ(std::string(b.begin() + 84, b.begin() + 88), "DXT1");
  EXPECT_EQ(U32(b, 108), 0x1000u);
  for (size_t i : {24u, 28u, 32u, 72u, 88u, 104u, 112u, 124u}) EXPECT_EQ(U32(b, i), 0u) << i;
  EXPECT_EQ(b[128], 0xAB);
}

TEST(DebugDDS, SizesAndCodesFollowTheFormat) {
  // Sizes round up to whole 4 x 4 blocks of 8 bytes for DXT1 and 16 for the others. A 1 x 9 DXT5
  // picture is 1 block wide and 3 high, so 48 bytes with a pitch of 16; a 6 x 1 DXT1 picture is 2
  // blocks by 1, so 16 for both.
  const struct {
    int w, h, format;
    const char* code;
    size_t data, pitch;
  } cases[] = {
      {5, 5, 15, "DXT5", 64, 32},   // four whole 16-byte blocks
      {4, 4, 14, "DXT3", 16, 16},   // code 14 is DXT3
      {8, 4, 12, "DXT1", 16, 16},
      {1, 9, 2, "DXT5", 48, 16},    // any other code
      {6, 1, 12, "DXT1", 16, 16},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // The path is the same for each case, so the 16-byte second case also shows that the 64-byte
    // file before it was truncated.
    const std::string path = dir.File("t.dds");
    std::vector<uint8_t> data(c.data, 0x5A);
    EXPECT_EQ(_debug_outputDDS(path.c_str(), c.w, c.h, c.format, data.data()), 0);
    const auto b = Slurp(path);
    ASSERT_EQ(b.size(), 128 + c.data) << c.w << "x" << c.h;
    EXPECT_EQ(std::string(b.begin() + 84, b.begin() + 88), c.code);
    EXPECT_EQ(U32(b, 20), c.pitch);
  }
}

TEST(DebugDDS, FailureIsReportedAndLeavesNoFile) {
  TempDir dir;
  uint8_t block[16] = {};
  const std::string missing = dir.path() + "/no/such/dir/t.dds";
  // Capturing has to start before the call, since the failure message goes to stdout and must name
  // the path.
  testing::internal::CaptureStdout();
  EXPECT_EQ(_debug_outputDDS(missing.c_str(), 4, 4, 12, block), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(missing), std::string::npos) << out;
  EXPECT_FALSE(Exists(missing));
  const std::string path = dir.File("t.dds");
  // From here the path itself is writable, so it is the arguments that cause the refusals, and the
  // check at the end would find a file left by any of them.
  EXPECT_EQ(_debug_outputDDS(path.c_str(), 4, 4, 12, nullptr), -1);
  EXPECT_EQ(_debug_outputDDS(path.c_str(), 0, 4, 12, block), -1);
  EXPECT_EQ(_debug_outputDDS(path.c_str(), 4, -4, 12, block), -1);
  EXPECT_EQ(_debug_outputDDS(nullptr, 4, 4, 12, block), -1);
  EXPECT_FALSE(Exists(path));
}

// ---- bitmaps of a caller's buffer -----------------------------------------------------------------

TEST(DebugBitmap, At24BitsTheFourthByteOfEachPixelIsDropped) {
  TempDir dir;
  const std::string path = dir.File("b.bmp");
  // 2 x 2 pixels of 4 bytes: blue, green, red, spare.
  std::vector<uint8_t> px = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 10, 11, 12, 99};
  testing::internal::CaptureStdout();
  // Success is 1 and refusal 0 for bitmaps, while the DDS writer returns 0 and -1.
  EXPECT_EQ(_debug_outputBitmap(path.c_str(), 2, 2, 24, px.data()), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "====> file [" + path + "] open\n=====> file write done!\n");
  const auto b = Slurp(path);
  ASSERT_EQ(b.size(), 54u + 2 * 8);  // rows of 6 bytes padded to 8
  // Offset 2 holds the size of the whole file, 10 the start of the pixels after the 14 and 40 byte
  // headers, and 14 the size of the second header.
  EXPECT_EQ(U32(b, 2), b.size());
  EXPECT_EQ(U32(b, 10), 54u);
  EXPECT_EQ(U32(b, 14), 40u);
  EXPECT_EQ(b[28], 24);
  const std::vector<uint8_t> rows(b.begin() + 54, b.end());
  // The rows keep the order of the buffer, and the two padding bytes of each are zero.
  EXPECT_EQ(rows, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}));
  BmpImage img;
  std::string err;
  ASSERT_TRUE(ReadBmp(path, &img, &err)) << err;
  // The last pixel of the buffer comes back at (1, 1), so the reader counts rows in file order.
  // The packed value holds alpha on top, then blue, green and red.
  EXPECT_EQ(img.At(1, 1), 0xFF0A0B0Cu);  // R 12, G 11, B 10
}

TEST(DebugBitmap, At32BitsTheBufferIsWrittenAsGivenWithItsSizesRight) {
  TempDir dir;
  const std::string path = dir.File("b.bmp");
  std::vector<uint8_t> px(3 * 2 * 4);
  // Steps of 7 give 24 different values, 0 to 161, so a byte that is moved or dropped shows up in
  // the comparison.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(_debug_outputBitmap(path.c_str(), 3, 2, 32, px.data()), 1);
  const auto b = Slurp(path);
  ASSERT_EQ(b.size(), 54u + px.size());
  EXPECT_EQ(U32(b, 2), b.size());
  EXPECT_EQ(b[28], 32);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.end()), px);
}

TEST(DebugBitmap, GameWidthsNeedNoPadding) {
  TempDir dir;
  const std::string path = dir.File("b.bmp");
  // 800 pixels of 3 bytes make 2400, already a multiple of 4, although the buffer itself has 4
  // bytes per pixel.
  std::vector<uint8_t> px(800 * 2 * 4, 0x11);
  EXPECT_EQ(_debug_outputBitmap(path.c_str(), 800, 2, 24, px.data()), 1);
  EXPECT_EQ(Slurp(path).size(), 54u + 800 * 2 * 3);
}

TEST(DebugBitmap, BadArgumentsAndUnwritablePathsWriteNothing) {
  TempDir dir;
  std::vector<uint8_t> px(64, 1);
  const std::string path = dir.File("b.bmp");
  const std::string missing = dir.path() + "/no/such/dir/b.bmp";
  EXPECT_EQ(_debug_outputBitmap(nullptr, 2, 2, 24, px.data()), 0);
  EXPECT_EQ(_debug_outputBitmap(path.c_str(), 2, 2, 24, nullptr), 0);
  EXPECT_EQ(_debug_outputBitmap(path.c_str(), 0, 2, 24, px.data()), 0);
  EXPECT_EQ(_debug_outputBitmap(path.c_str(), 2, -1, 24, px.data()), 0);
  // These dimensions ask for nearly 2^64 bytes, more than a signed 64-bit size can hold, while the
  // buffer has 64. The refusal must come before any pixel is read.
  EXPECT_EQ(_debug_outputBitmap(path.c_str(), 0x7FFFFFFF, 0x7FFFFFFF, 32, px.data()), 0);
  // This test does not ask for a GL context, so screen shot arguments have to be refused before
  // the frame is touched.
  EXPECT_EQ(_debug_screenShot(nullptr, 0, 0, 2, 2), 0);
  EXPECT_EQ(_debug_screenShot(path.c_str(), 0, 0, 0, 2), 0);
  EXPECT_EQ(_debug_screenShot(path.c_str(), 0, 0, 2, -2), 0);
  EXPECT_EQ(_debug_screenShot(path.c_str(), 0, 0, 0x7FFFFFFF, 0x7FFFFFFF), 0);
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(_debug_outputBitmap(missing.c_str(), 2, 2, 24, px.data()), 0);
  EXPECT_FALSE(Exists(missing));
}

// ---- screen shots ---------------------------------------------------------------------------------

// A frame with something in every corner: four coloured quadrants and a diagonal.
void DrawPattern() {
  overlayfx::ClearBlack();
  // With both matrices at identity the vertices are clip coordinates, so -1 to 1 spans the
  // viewport whatever its size.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The upper left quadrant gets no quad and keeps the black of the clear. Unequal channels and
  // unlike quadrants make a swapped red and blue or a flipped picture differ from the frame.
  glBegin(GL_QUADS);
  glColor3ub(200, 30, 10);
  glVertex2f(-1, -1), glVertex2f(0, -1), glVertex2f(0, 0), glVertex2f(-1, 0);
  glColor3ub(20, 180, 40);
  glVertex2f(0, 0), glVertex2f(1, 0), glVertex2f(1, 1), glVertex2f(0, 1);
  glColor3ub(50, 60, 250);
  glVertex2f(0, -1), glVertex2f(1, -1), glVertex2f(1, 0), glVertex2f(0, 0);
  glEnd();
  glBegin(GL_LINES);
  glColor3ub(255, 255, 0);
  glVertex2f(-1, 1), glVertex2f(1, -1);
  glEnd();
  glFinish();
}

// ImageMagick's reading of a bitmap as RGB bytes, top row first; empty when convert fails.
std::vector<uint8_t> ConvertToRgb(const std::string& bmp, const std::string& raw) {
  // The rgb: output has no header, and -depth 8 fixes one byte per channel, so a good result is
  // exactly width x height x 3 bytes.
  const std::string cmd = "convert '" + bmp + "' -depth 8 'rgb:" + raw + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  return Slurp(raw);
}

void ExpectSameAsFrame(const std::vector<uint8_t>& rgb_top_down, const std::vector<uint8_t>& rgba_bottom_up, int w,
                       int h) {
  // A failed conversion arrives as an empty vector and stops here, before the loop would index
  // into it.
  ASSERT_EQ(rgb_top_down.size(), static_cast<size_t>(w) * h * 3);
  int differ = 0;
  // Row y from the top is row h - 1 - y from the bottom: with h = 5, row 0 is compared with row 4.
  // Differences are counted, so a wrong picture gives one failure and not one per byte.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        if (rgb_top_down[(static_cast<size_t>(y) * w + x) * 3 + c] !=
            rgba_bottom_up[(static_cast<size_t>(h - 1 - y) * w + x) * 4 + c])
          ++differ;
  EXPECT_EQ(differ, 0);
}

TEST(DebugScreenShot, WholeFrameIsReadByConvertAsTheFrameReadsBack) {
  RACER_REQUIRE_GL();
  DrawPattern();
  TempDir dir;
  const std::string path = dir.File("shot.bmp");
  testing::internal::CaptureStdout();
  ASSERT_EQ(_debug_screenShot(path.c_str(), 0, 0, kScreenWidth, kScreenHeight), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "====> file [" + path + "] open\n=====> file write done!\n");
  const auto b = Slurp(path);
  EXPECT_EQ(b.size(), 54u + static_cast<size_t>(kScreenWidth) * kScreenHeight * 3);
  if (kScreenWidth == 800 && kScreenHeight == 480) {
    EXPECT_EQ(b.size(), 1152054u);
  }
  EXPECT_EQ(U32(b, 2), b.size());
  EXPECT_EQ(b[28], 24);
  const auto frame = testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight);
  ExpectSameAsFrame(ConvertToRgb(path, dir.File("shot.rgb")), frame, kScreenWidth, kScreenHeight);
  BmpImage img;
  std::string err;
  ASSERT_TRUE(ReadBmp(path, &img, &err)) << err;
  EXPECT_EQ(img.rgba.size(), frame.size());
  int differ = 0;
  // Every fourth byte is alpha, which a 24-bit file does not store, so it is left out. No row flip
  // is needed here, since the reader and GL agree on the order.
  for (size_t i = 0; i < frame.size(); ++i)
    if (i % 4 != 3 && img.rgba[i] != frame[i]) ++differ;
  EXPECT_EQ(differ, 0);
}

// Widths whose rows are not a multiple of four bytes come out padded and read back whole.
TEST(DebugScreenShot, NarrowRectanglesArePaddedAndReadable) {
  RACER_REQUIRE_GL();
  DrawPattern();
  TempDir dir;
  // Rows of 3, 6, 9, 15 and 21 bytes need 1, 2, 3, 1 and 3 bytes of padding, so each possible
  // amount occurs.
  for (int w : {1, 2, 3, 5, 7}) {
    const int h = 5;
    // Starting two pixels left of and below the centre puts the five rows across the border
    // between the quadrants, so the picture is not one flat colour.
    const int x = kScreenWidth / 2 - 2, y = kScreenHeight / 2 - 2;
    const std::string path = dir.File("n" + std::to_string(w) + ".bmp");
    ASSERT_EQ(_debug_screenShot(path.c_str(), x, y, w, h), 1);
    // Rounds up to a multiple of 4: a width of 5 gives 15, plus 3 is 18, and clearing the low two
    // bits leaves 16.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    const auto b = Slurp(path);
    EXPECT_EQ(b.size(), 54 + stride * h) << w;
    EXPECT_EQ(U32(b, 2), b.size()) << w;
    ExpectSameAsFrame(ConvertToRgb(path, dir.File("n.rgb")), testsupport::ReadPixels(x, y, w, h), w, h);
  }
}

}  // namespace
