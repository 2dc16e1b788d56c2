// Pictures of the headless display while a whole program runs: the top-left part of the root
// window taken with ImageMagick's import as a binary PPM, read back into RGB rows, and counted
// region by region.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;  // top row first
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

// A binary PPM (P6, 8 bits); false for a missing or malformed file.
bool ReadPpm(const std::string& path, Picture* out);

// The top-left w x h of $DISPLAY's root window into `path` (PPM) and *out; false when the picture
// could not be taken or read.
bool TakeScreenPicture(const std::string& path, int w, int h, Picture* out);

// Pixels in [x0, x1) x [y0, y1) (top-left origin) for which `pred` holds.
template <typename Pred>
int Count(const Picture& pic, int x0, int y0, int x1, int y1, Pred pred) {
  int n = 0;
  for (int y = y0 < 0 ? 0 : y0; y < y1 && y < pic.h; ++y)
    for (int x = x0 < 0 ? 0 : x0; x < x1 && x < pic.w; ++x) n += pred(pic.At(x, y)) ? 1 : 0;
  return n;
}

}  // namespace testsupport
