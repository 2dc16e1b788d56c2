/*
 * Copies the offset array into a byte vector exactly as it lies in memory, stage first, then view,
 * pitch before yaw.
 */
#include "testsupport/lens_flare_offset_writer.h"

#include <cstring>

namespace testsupport {

std::vector<uint8_t> LensFlareOffsetBytes(const LensFlareOffsets& offsets) {
  static_assert(sizeof offsets.value == 480, "the offset file is 480 bytes");
  std::vector<uint8_t> bytes(sizeof offsets.value);
  std::memcpy(bytes.data(), offsets.value, bytes.size());
  return bytes;
}

}  // namespace testsupport
