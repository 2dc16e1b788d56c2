// Time attack's sample pictures (see sample_time_attack.h).
#include "testsupport/sample_time_attack.h"

namespace testsupport {

// Answers, by set and animation number, what time attack adds to the sample sprite sets 43 and 44,
// with false, 0 or an empty list for other sets. The textures and the sign scene depend on each
// other's order: red, then green, directly behind the digit tiles.
bool SampleCarMarker(int32_t set, int32_t n) { return set == 44 && (n == 36 || n == 205 || (n >= 217 && n <= 225)); }

int SampleTimeAttackAnimations(int32_t set) { return set == 43 ? 78 : 0; }

std::vector<SprsetTexture> SampleTimeAttackTextures(int32_t set) {
  if (set != 44) return {};
  std::vector<SprsetTexture> t = {SolidTexture(4, 4, kSampleSignRed), SolidTexture(4, 4, kSampleSignGreen)};
  for (SprsetTexture& x : t) x.code = 4;
  return t;
}

bool SampleTimeAttackScene(int32_t set, int32_t n, int32_t first_tile, float percent, AetSceneW* scene) {
  if (set != 44 || n != 195 || !scene) return false;
  // Frames 0 to 9 the digit tiles, 10 and 11 the sign squares that follow them.
  AetFootageW f;
  f.w = 16, f.h = 16, f.rate = 1;
  // With first_tile 30 the frames show textures 30 to 41, so red is 40 and green 41; root.end must
  // match this count.
  for (int d = 0; d < 12; ++d) f.entries.push_back({uint32_t(first_tile + d), 0, 0, 16, 16});
  AetCompW root;
  root.w = 640, root.h = 480, root.start = 0, root.end = 12, root.fps = 60;
  AetLayerW l = FootageLayer();
  l.curves[4] = {{0, percent}};
  l.curves[5] = {{0, percent}};
  *scene = OneLayerScene(f, root, l);
  return true;
}

}  // namespace testsupport
