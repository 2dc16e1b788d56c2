// Reading the selection screens back from the headless server's picture: the sample tree labels
// each animation with its own colour in the top left corner and shows its frame number in digit
// tiles, each digit in a colour of its own.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/build_settings.h"
#include "testsupport/boot_tree.h"
#include "testsupport/colour_near.h"
#include "testsupport/gl_env.h"
#include "tests/sprite/sprite_fixture.h"

namespace selpic {

struct Rgb {
  int r, g, b;
};

inline Rgb At(float x, float y) {
  const std::vector<uint8_t> p = spritetest::PixelAt(x, y);
  return {p[0], p[1], p[2]};
}

inline bool Near(const Rgb& p, uint32_t argb) {
  return testsupport::ColourNear(p.r, p.g, p.b, int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF), 23);
}

// The digits of `count` tiles of `size` pixels from (x, y) on, each read by its colour.
inline std::string Digits(float x, float y, float size, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    const Rgb p = At(x + size * float(i) + size / 16.0f, y + size / 2.0f);
    const int32_t d = testsupport::SampleDigitOfColour(uint8_t(p.r), uint8_t(p.g), uint8_t(p.b));
    s += d < 0 ? '?' : char('0' + d);
  }
  return s;
}

// A picture drawn at its point: its label's colour at its top left, and the frame it shows, or
// "none" when its colour is not there.
inline std::string AtPoint(uint32_t set, uint32_t n, float x, float y) {
  if (!Near(At(x + 3.0f, y + 3.0f), testsupport::BootSetColour(int32_t(set), int32_t(n)))) return "none";
  return Digits(x + 64.0f - 12.0f, y + 22.0f, 8.0f, 3);
}

// Keeps the picture below $RACER_KEEP_PICTURES, when set.
inline void Save(const std::string& name) {
  const char* keep = std::getenv("RACER_KEEP_PICTURES");
  if (keep == nullptr) return;
  testsupport::WritePPM(std::string(keep) + "/" + name, testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight),
                        kScreenWidth, kScreenHeight);
}

}  // namespace selpic
