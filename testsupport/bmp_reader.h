// Reads uncompressed 24-bit and 32-bit Windows bitmaps (bottom-up or top-down, rows padded to four
// bytes) into RGBA pixels with the bottom-left origin of testsupport::ReadPixels, so a file can be
// compared with a read-back of the frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct BmpImage {
  int width = 0;
  int height = 0;  // rows, whatever the stored direction
  int bits = 0;
  uint32_t file_size_field = 0;
  std::vector<uint8_t> rgba;  // width x height x 4, bottom row first; alpha 255 at 24 bits

  // The pixel at column x of row y counted from the bottom: R, G, B, A in one word (R lowest).
  uint32_t At(int x, int y) const;
};

// False with a reason in *error for a file that is missing, short, compressed or of another depth.
bool ReadBmp(const std::string& path, BmpImage* out, std::string* error);

}  // namespace testsupport
