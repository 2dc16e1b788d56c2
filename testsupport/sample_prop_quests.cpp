// The slalom, soccer, bowling and bump quests' sample animations (see sample_prop_quests.h).
#include "testsupport/sample_prop_quests.h"

#include <string>

#include "testsupport/boot_tree.h"
#include "testsupport/glyphs.h"

namespace testsupport {

namespace {
constexpr int kW = 128, kH = 32;
}  // namespace

// The frame count doubles as the membership test: SamplePropQuestPicture and SamplePropQuestScene
// accept just the numbers given a non-zero count here, so 44:5 and 44:7 are refused.
int32_t SamplePropQuestFrames(int32_t set, int32_t n) {
  if (set != 44) return 0;
  switch (n) {
    case 3: case 4: return 30;
    case 6: return 40;
    case 8: case 9: return 60;
    case 10: case 11: case 12: case 13: case 14: return 90;
    default: return 0;
  }
}

bool SamplePropQuestPicture(int32_t set, int32_t n) { return SamplePropQuestFrames(set, n) > 0; }

SprsetTexture SamplePropQuestTexture(int32_t set, int32_t n) {
  // 7 and 5 are the base-two logarithms of kW and kH (128 and 32); DrawText takes the pixel sizes,
  // so both pairs must change together.
  SprsetTexture t = SolidTexture(7, 5, BootSetColour(set, n));
  t.code = 4;
  const std::string id = std::to_string(set) + ":" + std::to_string(n);
  DrawText(&t.argb, kW, kH, (kW - TextWidth(id, 2)) / 2, 9, id, 2, 0xFFFFFFFFu, 0xFF000000u);
  return t;
}

bool SamplePropQuestScene(int32_t set, int32_t n, AetSceneW* scene) {
  if (!scene || !SamplePropQuestPicture(set, n)) return false;
  AetFootageW f;
  f.w = kW, f.h = kH, f.rate = 1;
  f.entries = {{uint32_t(n), 0, 0, float(kW), float(kH)}};
  AetCompW root;
  root.w = kW, root.h = kH, root.start = 0, root.fps = 60;
  // The composition ends at the picture's own count, so 44:6 spans 0 to 40 and 44:10 spans 0 to
  // 90.
  root.end = float(SamplePropQuestFrames(set, n));
  *scene = OneLayerScene(f, root, FootageLayer());
  return true;
}

}  // namespace testsupport
