#include "testsupport/ending_picture.h"

#include <cstdio>

#include "testsupport/boot_tree.h"
#include "testsupport/sample_ending.h"

namespace testsupport {

namespace {

uint32_t PixelOf(const std::vector<uint8_t>& p, int w, int h, int x, int y) {
  const size_t i = (size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4;
  if (i + 2 >= p.size()) return 0xFFFFFFFFu;
  return uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
}

bool Near(uint32_t rgb, uint32_t want) {
  for (int shift : {0, 8, 16}) {
    const int d = int((rgb >> shift) & 0xFF) - int((want >> shift) & 0xFF);
    if (d > 12 || d < -12) return false;
  }
  return true;
}

uint32_t RgbOf(const EndingColour& c) {
  return uint32_t(c.r * 255.0f + 0.5f) << 16 | uint32_t(c.g * 255.0f + 0.5f) << 8 | uint32_t(c.b * 255.0f + 0.5f);
}

std::string Where(const char* what, uint32_t rgb, int x, int y) {
  char b[96];
  std::snprintf(b, sizeof b, " %s %06x at (%d,%d);", what, unsigned(rgb), x, y);
  return b;
}

}  // namespace

EndingFrame EndingReducedFrame(int w, int h) {
  // The sprites' design x -80 to 720 and y 0 to 480 span the whole screen.
  return EndingFrame{80 * w / 800, 400 * w / 800, 120 * h / 480, 360 * h / 480};
}

std::string EndingPictureFaults(const std::vector<uint8_t>& pic, int w, int h, int end_stage, int roll_cell) {
  const EndingFrame f = EndingReducedFrame(w, h);
  std::string faults;
  const uint32_t ground = RgbOf(EndingStageColour(end_stage));
  // The stage's ground below the horizon, across the picture.
  for (int x : {f.left + 4, (f.left + f.right) / 2, f.right - 4}) {
    for (int y : {f.bottom - 4, (f.top + f.bottom) / 2 + h / 24}) {
      const uint32_t p = PixelOf(pic, w, h, x, y);
      if (!Near(p, ground)) faults += Where("not the ground", p, x, y);
    }
  }
  // Black round it: right of it, left of it, below it and in the far corner.
  const int outside[][2] = {{f.right + h / 24, (f.top + f.bottom) / 2},
                            {f.left / 2, f.bottom - 4},
                            {(f.left + f.right) / 2, f.bottom + h / 24},
                            {w - 10, 10}};
  for (const auto& at : outside) {
    const uint32_t p = PixelOf(pic, w, h, at[0], at[1]);
    if (p != 0) faults += Where("not black", p, at[0], at[1]);
  }
  // The sky above the horizon (drawn at alpha 0.9 over the cleared picture): blue.
  const int sky[][2] = {{f.left + 4, f.top + 4}, {f.right - 4, f.top + h / 8}};
  for (const auto& at : sky) {
    if (end_stage < 5) break;
    const uint32_t p = PixelOf(pic, w, h, at[0], at[1]);
    const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    if (!(b > 150 && b > r + 60 && b > g + 40)) faults += Where("not the sky", p, at[0], at[1]);
  }
  // The roll's labelled cell over the picture's upper left (40 design pixels in).
  const int rx = f.left + (f.right - f.left) / 8, ry = f.top + h / 12;
  const uint32_t roll = PixelOf(pic, w, h, rx, ry);
  if (!Near(roll, BootSetColour(kEndingRollSet, roll_cell) & 0xFFFFFFu)) faults += Where("not the roll", roll, rx, ry);
  return faults;
}

int EndingPictureChanges(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h) {
  const EndingFrame f = EndingReducedFrame(w, h);
  int changed = 0;
  for (int y = f.top; y < f.bottom; ++y)
    for (int x = f.left; x < f.right; ++x) changed += PixelOf(a, w, h, x, y) != PixelOf(b, w, h, x, y);
  return changed;
}

}  // namespace testsupport
