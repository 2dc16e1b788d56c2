// The versus fight display's sample pictures (see sample_fight.h).
#include "testsupport/sample_fight.h"

namespace testsupport {

namespace {

bool CarIcon(int32_t set, int32_t n) { return set == 44 && n >= 207 && n <= 216; }
bool NodeMarker(int32_t set, int32_t n) { return set == 45 && n >= 106 && n <= 109; }

// Where a picture's top left stands before the display's own move (the display draws the rank
// number and face at (230, y0 - 195), the bubble at (138, y0 - 195), the flash and course-out
// icons at (245, y0 - 180)).
bool Offset(int32_t set, int32_t n, float* x, float* y) {
  if (CarIcon(set, n)) return *x = 0.0f, *y = 0.0f, true;
  if (set != 45) return false;
  if (n >= 90 && n <= 95) return *x = 275.0f, *y = 240.0f, true;
  if (n == 104 || n == 105) return *x = 310.0f, *y = 255.0f, true;
  if (n == 102) return *x = 350.0f, *y = 255.0f, true;
  if (n == 103) return *x = 486.0f, *y = 255.0f, true;
  if (n == 97) return *x = 40.0f, *y = 300.0f, true;
  if (n == 100) return *x = 60.0f, *y = 300.0f, true;
  if (n == 88 || n == 89) return *x = kSampleGaugeX - 8.0f, *y = 440.0f, true;
  return false;
}

}  // namespace

int SampleFightAnimations(int32_t set) { return set == 45 ? 110 : 0; }

bool SampleFightMark(int32_t set, int32_t n) {
  float x = 0.0f, y = 0.0f;
  return set == 45 && (NodeMarker(set, n) || Offset(set, n, &x, &y));
}

bool SampleFightScene(int32_t set, int32_t n, AetSceneW* scene) {
  float x = 0.0f, y = 0.0f;
  const bool moving = NodeMarker(set, n);
  if (!scene || (!moving && !Offset(set, n, &x, &y))) return false;
  AetFootageW f;
  f.w = 16, f.h = 16, f.rate = 1;
  f.entries = {{uint32_t(n), 0, 0, 16.0f, 16.0f}};
  AetCompW root;
  root.w = 640, root.h = 480, root.start = 0, root.end = 240, root.fps = 60;
  AetLayerW l = FootageLayer(x, y);
  if (moving) {
    l.curves[2] = {{0, kSampleGaugeX, 1.0f, 1.0f}, {239, kSampleGaugeX + 239.0f, 1.0f, 1.0f}};
    l.curves[3] = {{0, kSampleGaugeY + 16.0f * float(n - 106)}};
  }
  *scene = OneLayerScene(f, root, l);
  return true;
}

}  // namespace testsupport
