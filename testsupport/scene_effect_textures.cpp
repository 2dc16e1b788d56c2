// The scene effects' sprite textures (see testsupport/scene_effect_textures.h).
#include "testsupport/scene_effect_textures.h"

#include <cmath>

namespace testsupport {

// Computes the head lights' pattern and the cloud cover texel by texel, then wraps each in a
// sprite set and builds its file. Both pictures fall off with the squared distance from a centre,
// which gives soft edges without any stored image.
SprsetTexture HeadLightPatternTexture() {
  SprsetTexture t;
  t.log2_w = 6;
  t.log2_h = 5;
  const int w = int(t.width()), h = int(t.height());
  t.argb.assign(size_t(w) * size_t(h), 0xFF000000u);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Measured from the texel's centre; the ellipse reaches 0.4 of each side, 25.6 texels across
      // and 12.8 up, which leaves a black border.
      const float u = (float(x) + 0.5f - w / 2.0f) / (w * 0.4f), v = (float(y) + 0.5f - h / 2.0f) / (h * 0.4f);
      const float d = u * u + v * v;
      if (d >= 1.0f) continue;
      const uint32_t k = uint32_t(std::lround(kHeadLightPeak * (1.0f - d)));
      t.argb[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | k << 16 | (k * 15 / 16) << 8 | (k * 3 / 4);
    }
  return t;
}

SprsetTexture CloudCoverTexture() {
  SprsetTexture t;
  t.log2_w = 6;
  t.log2_h = 6;
  const int n = 64;
  t.argb.assign(size_t(n) * size_t(n), 0);
  // Two blobs per tile, placed so that the pattern wraps without a seam.
  const float blobs[2][3] = {{16, 20, 14}, {44, 46, 12}};
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float a = 0;
      for (const auto& b : blobs) {
        float dx = std::fabs(float(x) + 0.5f - b[0]), dy = std::fabs(float(y) + 0.5f - b[1]);
        // The shorter way round the tile: 47.5 texels become 16.5. With these centres and radii
        // neither blob reaches a border, but a moved one would still wrap.
        dx = std::fmin(dx, n - dx);
        dy = std::fmin(dy, n - dy);
        const float d = std::sqrt(dx * dx + dy * dy) / b[2];
        // The stronger blob wins instead of the sum, so a stays within 1 and the grey never falls
        // below kCloudShade.
        if (d < 1.0f) a = std::fmax(a, 1.0f - d * d);
      }
      const uint32_t grey = uint32_t(std::lround(255.0f - (255.0f - kCloudShade) * a));
      t.argb[size_t(y) * n + size_t(x)] = 0xFF000000u | grey * 0x010101u;
    }
  return t;
}

SprsetDesc OneCellPerTexture(const std::vector<SprsetTexture>& textures) {
  SprsetDesc d;
  d.textures = textures;
  for (size_t n = 0; n < textures.size(); ++n) {
    // Texture, cell and display share one index, so display 5 shows texture 5.
    d.cells.push_back(SprsetCell{uint32_t(n), 0, 0, uint16_t(textures[n].width()), uint16_t(textures[n].height())});
    d.displays.push_back({SprsetDspEntry{uint32_t(n), 0, 0, 0}});
  }
  return d;
}

std::vector<uint8_t> HeadLightPatternSetFile() {
  // Black 1 x 1 textures fill places 0 to 4, so that the pattern lands at index 5.
  std::vector<SprsetTexture> textures(kHeadLightPatternTexture + 1, SolidTexture(1, 1, 0xFF000000u));
  textures[kHeadLightPatternTexture] = HeadLightPatternTexture();
  return BuildXstFile(OneCellPerTexture(textures));
}

std::vector<uint8_t> CloudSetFile() { return BuildXstFile(OneCellPerTexture({CloudCoverTexture()})); }

}  // namespace testsupport
