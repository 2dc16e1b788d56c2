// The flag man's checkered flag texture: texture 0 of a model set, which the flag reads as
// set << 16 | 0.
#pragma once

#include <cstdint>

#include "testsupport/xmt_writer.h"
#include "testsupport/xpr_writer.h"

namespace testsupport {

struct FlagColour {
  uint8_t r, g, b;
};

// A 16 x 16 texture of 4 x 4 squares (each 4 x 4 texels), colour `a` in the square at texel
// (0, 0) and alternating with `b`.
XprTextureDesc CheckerTexture(FlagColour a = {255, 255, 255}, FlagColour b = {0, 0, 0});
// `models` with the checkered texture as texture 0 (a texture is added when it has none).
XmtModelSet WithFlagTexture(XmtModelSet models, FlagColour a = {255, 255, 255}, FlagColour b = {0, 0, 0});

}  // namespace testsupport
