/*
 * Loads a whole bitmap file, checks its header and size, and converts the rows to RGBA with the
 * bottom row first. *out is written only after the checks have passed, so a failed read leaves it
 * as it was.
 */
#include "testsupport/bmp_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace testsupport {
namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened first because shifting it as an int could reach the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

uint32_t BmpImage::At(int x, int y) const {
  // No bounds check: x and y must lie inside the image.
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool ReadBmp(const std::string& path, BmpImage* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, "cannot open " + path);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 54 bytes are the 14-byte file header and the 40-byte info header, so the field reads below
  // stay inside the data.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return Fail(error, "not a bitmap: " + path);
  const uint32_t offset = U32(b, 10);
  const int32_t width = static_cast<int32_t>(U32(b, 18));
  const int32_t raw_height = static_cast<int32_t>(U32(b, 22));
  const int bits = U16(b, 28);
  if (U32(b, 30) != 0) return Fail(error, "compressed bitmap: " + path);
  if (bits != 24 && bits != 32) return Fail(error, "depth " + std::to_string(bits) + ": " + path);
  // INT32_MIN has no positive counterpart and could not be negated below.
  if (width <= 0 || raw_height == 0 || raw_height == INT32_MIN) return Fail(error, "bad size: " + path);
  const int height = raw_height < 0 ? -raw_height : raw_height;
  const size_t bytes = static_cast<size_t>(bits / 8);
  // Rounds up to a multiple of four: 5 pixels at 24 bits are 15 bytes, stored as 16.
  const size_t stride = (static_cast<size_t>(width) * bytes + 3) & ~size_t{3};
  // The offset test comes first so the subtraction cannot wrap; dividing avoids a product that
  // could overflow.
  if (offset > b.size() || (b.size() - offset) / stride < static_cast<size_t>(height))
    return Fail(error, "short pixel data: " + path);
  out->width = width;
  out->height = height;
  out->bits = bits;
  out->file_size_field = U32(b, 2);
  out->rgba.assign(static_cast<size_t>(width) * height * 4, 255);
  for (int row = 0; row < height; ++row) {
    // A negative height means the top row is stored first: with 3 rows, stored row 0 becomes row
    // 2.
    const int from_bottom = raw_height > 0 ? row : height - 1 - row;
    const uint8_t* src = &b[offset + static_cast<size_t>(row) * stride];
    uint8_t* dst = &out->rgba[static_cast<size_t>(from_bottom) * width * 4];
    for (int x = 0; x < width; ++x, src += bytes, dst += 4) {
      // Bitmaps store blue, green, red, so the ends swap.
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      if (bytes == 4) dst[3] = src[3];
    }
  }
  return true;
}

}  // namespace testsupport
