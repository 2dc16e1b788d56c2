/*
 * Takes a kind's modelled car set and replaces its leading paint textures with flat 64 x 64
 * labels. The ground colour comes from the kind and the ink of the number from the paint's index,
 * so the two together tell car and body colour apart. Geometry and the textures after the paints
 * stay as PlCarModelSet made them.
 */
#include "testsupport/sample_cars.h"

#include <string>
#include <vector>

#include "car/car.h"
#include "testsupport/glyphs.h"
#include "testsupport/xpr_writer.h"

namespace testsupport {

namespace {

constexpr PlCarRgb kLabel[10] = {
    {255, 0, 255}, {255, 128, 0}, {0, 255, 255}, {128, 255, 0}, {255, 0, 128},
    {0, 128, 255}, {128, 0, 255}, {0, 255, 128}, {255, 255, 0}, {255, 0, 0},
};
constexpr int kLog2 = 6, kSide = 1 << kLog2;

uint32_t Argb(const PlCarRgb& c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// A paint: the kind's colour with its number large in the middle, in `ink`.
XprTextureDesc LabelPaint(int kind, const PlCarRgb& ink) {
  std::vector<uint32_t> argb(size_t(kSide) * kSide, Argb(SampleCarLabelColour(kind)));
  const std::string text = std::to_string(kind);
  const int scale = 6;
  DrawText(&argb, kSide, kSide, (kSide - TextWidth(text, scale)) / 2, (kSide - kGlyphH * scale) / 2, text, scale,
           Argb(ink), 0xFF000000u);
  XprTextureDesc t;
  t.code = 6;
  t.log2_width = kLog2;
  t.log2_height = kLog2;
  t.levels = 1;
  std::vector<uint8_t> px;
  // Each texel is stored low byte first, so 0xFFRRGGBB becomes blue, green, red, alpha.
  for (uint32_t c : argb) px.insert(px.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
  t.images = {{px}};
  return t;
}

}  // namespace

// A kind outside 0 to 9 gets kind 0's colour instead of reading past the table.
PlCarRgb SampleCarLabelColour(int kind) { return kLabel[kind >= 0 && kind < 10 ? kind : 0]; }

XmtModelSet LabelledPlCarModelSet(int kind) {
  XmtModelSet set = PlCarModelSet(kind);
  // Paint textures 0 (as modelled) to 8 (the body colours) come first.
  for (int c = 0; c <= kPlCarColours && size_t(c) < set.textures.size(); ++c)
    set.textures[size_t(c)] = LabelPaint(kind, PlCarPaint(c));
  return set;
}

}  // namespace testsupport
