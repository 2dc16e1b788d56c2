// The rival quest's place panel (see sample_rival_panel.h).
#include "testsupport/sample_rival_panel.h"

#include <string>

#include "testsupport/glyphs.h"

namespace testsupport {

// Places count from one, so the table is read at place - 1: place 1 takes the first entry and
// place 8 the last.
uint32_t SampleRivalPlaceColour(int place) {
  static const uint32_t kColours[kSampleRivalPlaces] = {0xFFC00000u, 0xFF00A000u, 0xFF0000C0u, 0xFFA0A000u,
                                                        0xFFA000A0u, 0xFF00A0A0u, 0xFFC06000u, 0xFF6000C0u};
  return place >= 1 && place <= kSampleRivalPlaces ? kColours[place - 1] : 0xFF000000u;
}

std::vector<SprsetTexture> SampleRivalPanelTextures(int32_t set) {
  if (set != kSampleRivalSet) return {};
  std::vector<SprsetTexture> out;
  for (int p = 1; p <= kSampleRivalPlaces; ++p) {
    // The sizes are powers of two: 7 and 5 give 128 x 32 texels, which must agree with
    // kSampleRivalPlaceW and kSampleRivalPlaceH, because DrawText is told those dimensions for the
    // same buffer.
    SprsetTexture t = SolidTexture(7, 5, SampleRivalPlaceColour(p));
    t.code = 4;
    const std::string words = "PLACE " + std::to_string(p);
    DrawText(&t.argb, kSampleRivalPlaceW, kSampleRivalPlaceH, (kSampleRivalPlaceW - TextWidth(words, 2)) / 2, 9, words,
             2, 0xFFFFFFFFu, 0xFF000000u);
    out.push_back(t);
  }
  return out;
}

// Frame p shows texture first_tile + p, so the pack must hold SampleRivalPanelTextures' pictures
// together, in place order, from first_tile on. With first_tile 20, place 3 is frame 2 and texture
// 22. On false the scene is left unwritten.
bool SampleRivalPanelScene(int32_t set, int32_t n, int32_t first_tile, AetSceneW* scene) {
  if (set != kSampleRivalSet || n != kSampleRivalPlace || !scene) return false;
  AetFootageW f;
  f.w = kSampleRivalPlaceW, f.h = kSampleRivalPlaceH, f.rate = 1;
  for (int p = 0; p < kSampleRivalPlaces; ++p)
    f.entries.push_back({uint32_t(first_tile + p), 0, 0, float(kSampleRivalPlaceW), float(kSampleRivalPlaceH)});
  AetCompW root;
  root.w = 640, root.h = 480, root.start = 0, root.end = kSampleRivalPlaces, root.fps = 60;
  *scene = OneLayerScene(f, root, FootageLayer(float(kSampleRivalPlaceX), float(kSampleRivalPlaceY)));
  return true;
}

}  // namespace testsupport
