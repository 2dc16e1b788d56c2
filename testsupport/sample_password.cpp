// The password screen's sample animations (see sample_password.h).
#include "testsupport/sample_password.h"

#include "testsupport/boot_tree.h"

namespace testsupport {

namespace {

constexpr float kLabelW = 128.0f, kLabelH = 32.0f;

struct Place {
  float x, y;   // the picture's top left, from the point the screen draws it at
  float scale;  // of a label
};

// The window (0 to 2) and the route map are drawn at the screen's origin and at (-64, -42): they
// are moved to where nothing else is drawn. The icons stand at their point.
Place PlaceOf(int32_t n) {
  if (n <= 2) return {240.0f, 416.0f, 1.25f};                  // below the code's second row (402)
  if (n == kSamplePwRouteMap) return {56.0f, 134.0f, 0.75f};  // at (-8, 92): left of the name
  if (n == 7 || n == 8) return {0.0f, 0.0f, 0.703125f};        // car and transmission, 90 apart
  if (n == 10) return {0.0f, 0.0f, 0.5f};                      // heart rank, right of the hearts
  return {0.0f, 0.0f, 0.75f};                                  // the row at y 60, 100 apart
}

// A numeral: frame d the digit tile d, one step wide; frames 10 to 12 (the minute and second
// marks, "-") a tile of the numeral's label.
AetSceneW NumeralScene(int32_t n, int32_t first_digit_tile) {
  const float step = n == 12 ? 14.0f : 10.0f;  // the screen's digit steps
  AetSceneW s;
  AetFootageW digits;
  digits.w = 16, digits.h = 16, digits.rate = 1;
  for (int d = 0; d < 10; ++d) digits.entries.push_back({uint32_t(first_digit_tile + d), 0, 0, 16, 16});
  AetFootageW mark;
  mark.w = 16, mark.h = 16, mark.rate = 1;
  mark.entries = {{uint32_t(n), 1, 29, 3, 31}};  // plain texels of the label, below its words
  s.footages = {digits, mark};
  AetCompW root;
  root.w = 640, root.h = 480, root.start = 0, root.end = 13, root.fps = 60;
  AetLayerW l;
  l.source = 0;
  l.end = 10.0f;
  for (int c = 0; c < 4; ++c) l.curves[size_t(c)] = {{0, 0.0f}};
  l.curves[4] = {{0, step / 16.0f * 100.0f}};
  l.curves[5] = {{0, step / 16.0f * 100.0f}};
  AetLayerW m = l;
  m.source = 1;
  m.start = 10.0f;
  m.end = 13.0f;
  m.curves[4] = {{0, step / 2.0f / 16.0f * 100.0f}};
  m.curves[5] = {{0, step / 4.0f / 16.0f * 100.0f}};
  m.curves[3] = {{0, step / 4.0f}};
  root.layers = {l, m};
  s.comps = {root};
  return s;
}

}  // namespace

bool SamplePasswordScene(int32_t set, int32_t n, int32_t first_digit_tile, AetSceneW* scene) {
  if (set != 53 || n < 0 || n > 15) return false;
  if (n == 12 || n == 13) {
    *scene = NumeralScene(n, first_digit_tile);
    return true;
  }
  const Place p = PlaceOf(n);
  *scene = LabelPictureScene(uint32_t(n), 60.0f, p.x, p.y, p.scale * 100.0f, false);
  return true;
}

}  // namespace testsupport
