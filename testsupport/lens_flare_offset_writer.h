// The lens-flare offset file ("media/lens_flare_offset.bin"): 30 stages x 2 view indexes x
// {pitch, yaw} as little-endian 32-bit floats, 480 bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

struct LensFlareOffsets {
  float value[30][2][2] = {};  // [stage unique number][view index][0 pitch, 1 yaw]
};

std::vector<uint8_t> LensFlareOffsetBytes(const LensFlareOffsets& offsets);

}  // namespace testsupport
