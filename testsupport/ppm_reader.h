// Reads binary portable pixmaps (P6, maximum 255), the pictures scripts take of a screen, and
// counts pixels of a region that pass a test.
//
//   testsupport::PpmImage pic;
//   ASSERT_TRUE(testsupport::ReadPpm(path, &pic));
//   int lit = testsupport::CountPixels(pic, 0, 0, 100, 20, testsupport::White);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct PpmImage {
  int w = 0, h = 0;
  long frame = -1;           // a "# frame N" comment (the programs' frame hook); -1 without one
  std::vector<uint8_t> rgb;  // top row first
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

// False for a missing, short or other kind of file. Comment lines in the header are skipped.
bool ReadPpm(const std::string& path, PpmImage* out);

inline bool White(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

// Pixels in [x0, x1) x [y0, y1) (top-left origin, clipped to the picture) for which `pred` holds.
template <typename Pred>
int CountPixels(const PpmImage& pic, int x0, int y0, int x1, int y1, Pred pred) {
  int n = 0;
  for (int y = y0 < 0 ? 0 : y0; y < y1 && y < pic.h; ++y)
    for (int x = x0 < 0 ? 0 : x0; x < x1 && x < pic.w; ++x) n += pred(pic.At(x, y)) ? 1 : 0;
  return n;
}

}  // namespace testsupport
