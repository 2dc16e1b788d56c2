// The scene effects' sprite textures for fixtures and the sample data tree: the head lights'
// light pattern (texture 5 of sprite set 3) and the cloud cover (texture 0 of sprite set 4).
#pragma once

#include <cstdint>
#include <vector>

#include "testsupport/sprset_writer.h"

namespace testsupport {

constexpr int kHeadLightPatternSet = 3, kHeadLightPatternTexture = 5;
constexpr int kCloudSet = 4, kCloudTexture = 0;

// 64 x 32 texels, opaque: a soft warm-white ellipse, brightest (kHeadLightPeak) at its centre,
// black from its edge to the texture's border, where the clamped projection ends.
constexpr uint8_t kHeadLightPeak = 0xF0;
SprsetTexture HeadLightPatternTexture();
// 64 x 64 opaque texels that tile: white clear sky and two soft cloud shadows per tile, grey down
// to kCloudShade in their middles. The cover blends it into the scene by a fixed factor, so the
// shadows darken what they lie on more than the clear sky does.
constexpr uint8_t kCloudShade = 0x30;
SprsetTexture CloudCoverTexture();
// Texture t of a sprite set as a one-cell set: cells and display tables for `textures`.
SprsetDesc OneCellPerTexture(const std::vector<SprsetTexture>& textures);
// Sprite-set files for fixtures: set 3 with the pattern as its texture 5 (the others black), set
// 4 with the cloud cover as its only texture.
std::vector<uint8_t> HeadLightPatternSetFile();
std::vector<uint8_t> CloudSetFile();

}  // namespace testsupport
