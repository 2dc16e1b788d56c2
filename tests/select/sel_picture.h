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
#include "testsupport/sample_sel_words.h"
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

// Option `item` of the caption `c` that animation n of `set` shows with its label's top left at
// design point (left, top), compared with the picture the set holds: the
// share of the option's box whose pixels show the picture's texels (its letters and, when it is
// the highlighted option, the yellow box), and the share that is the highlight's yellow. A black
// or white screen matches neither.
struct OptionShares {
  double match = 0.0, yellow = 0.0;
};
inline OptionShares CaptionOption(int32_t set, int32_t n, const testsupport::SelCaption& c, int item, float left,
                                  float top) {
  const testsupport::SprsetTexture t = testsupport::SampleSelCaptionTexture(set, n, c);
  testsupport::SelBox box{};
  if (!testsupport::SelCaptionItemBox(set, n, c, item, &box)) return {};
  const float scale = float(testsupport::SelCaptionScale(set, n));
  const std::vector<uint8_t> screen = testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight);
  int matched = 0, yellow = 0, all = 0;
  for (int ty = box.y0; ty < box.y1; ++ty)
    for (int tx = box.x0; tx < box.x1; ++tx) {
      float px = 0.0f, py = 0.0f;
      spritetest::DesignToPixel(left + (float(tx) + 0.5f) * scale, top + (float(ty) + 0.5f) * scale, kScreenWidth,
                                kScreenHeight, &px, &py);
      const size_t at = (size_t(kScreenHeight - 1 - int(py)) * kScreenWidth + size_t(px)) * 4;
      const Rgb p{screen[at], screen[at + 1], screen[at + 2]};
      ++all;
      if (Near(p, t.argb[size_t(ty) * t.width() + size_t(tx)])) ++matched;
      if (Near(p, testsupport::kSelHighlight)) ++yellow;
    }
  return {double(matched) / all, double(yellow) / all};
}

// The share of the texels of rows `row0` to `row1` - 1 of the caption picture of `c` (animation n of
// `set`, its label's top left at design point (left, top)) that the screen shows: near 1 where the
// picture of these words stands, well below where other words or none do.
inline double CaptionShare(int32_t set, int32_t n, const testsupport::SelCaption& c, float left, float top, int row0 = 0,
                           int row1 = testsupport::kSelCaptionH) {
  const testsupport::SprsetTexture t = testsupport::SampleSelCaptionTexture(set, n, c);
  const float scale = float(testsupport::SelCaptionScale(set, n));
  const std::vector<uint8_t> screen = testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight);
  int matched = 0, all = 0;
  for (int ty = row0; ty < row1; ++ty)
    for (int tx = 0; tx < int(t.width()); ++tx) {
      float px = 0.0f, py = 0.0f;
      spritetest::DesignToPixel(left + (float(tx) + 0.5f) * scale, top + (float(ty) + 0.5f) * scale, kScreenWidth,
                                kScreenHeight, &px, &py);
      const size_t at = (size_t(kScreenHeight - 1 - int(py)) * kScreenWidth + size_t(px)) * 4;
      ++all;
      if (Near(Rgb{screen[at], screen[at + 1], screen[at + 2]}, t.argb[size_t(ty) * t.width() + size_t(tx)])) ++matched;
    }
  return double(matched) / all;
}

// Keeps the picture below $RACER_KEEP_PICTURES, when set.
inline void Save(const std::string& name) {
  const char* keep = std::getenv("RACER_KEEP_PICTURES");
  if (keep == nullptr) return;
  testsupport::WritePPM(std::string(keep) + "/" + name, testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight),
                        kScreenWidth, kScreenHeight);
}

}  // namespace selpic
