/*
 * Builds a 16 x 16 checkerboard with one mip level and puts it in slot 0 of a model set taken by
 * value, so the caller must use the returned set.
 */
#include "testsupport/flag_texture_writer.h"

namespace testsupport {

XprTextureDesc CheckerTexture(FlagColour a, FlagColour b) {
  XprTextureDesc t;
  t.code = 6;  // 32-bit texels, stored as B, G, R, A
  t.log2_width = 4;
  t.log2_height = 4;
  t.levels = 1;
  std::vector<uint8_t> px;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Texel (5, 2) lies in square (1, 0), an odd sum, so it takes b.
      const FlagColour& c = ((x / 4 + y / 4) % 2 == 0) ? a : b;
      px.insert(px.end(), {c.b, c.g, c.r, 255});
    }
  }
  t.images = {{px}};
  return t;
}

XmtModelSet WithFlagTexture(XmtModelSet models, FlagColour a, FlagColour b) {
  if (models.textures.empty()) {
    models.textures.push_back(CheckerTexture(a, b));
    if (models.texture_names.size() < models.textures.size()) models.texture_names.resize(models.textures.size());
  } else {
    models.textures[0] = CheckerTexture(a, b);
  }
  return models;
}

}  // namespace testsupport
