// Reads the frame pictures whole programs write for tests (platform/frame_shot.h: PPM, top row
// first, an optional "# frame N" comment), and counts pixels in regions of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct FramePicture {
  int w = 0, h = 0;
  long frame = -1;           // from the "# frame N" comment; -1 without one
  std::vector<uint8_t> rgb;  // top row first
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }

  // Pixels in [x0, x1) x [y0, y1) (top-left origin, clipped to the picture) for which `pred` holds.
  template <typename Pred>
  int Count(int x0, int y0, int x1, int y1, Pred pred) const {
    int n = 0;
    for (int y = y0 < 0 ? 0 : y0; y < y1 && y < h; ++y)
      for (int x = x0 < 0 ? 0 : x0; x < x1 && x < w; ++x) n += pred(At(x, y)) ? 1 : 0;
    return n;
  }
};

// False when the file is missing, short or not an 8-bit binary PPM.
bool ReadFramePicture(const std::string& path, FramePicture* out);

}  // namespace testsupport
