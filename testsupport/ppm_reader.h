// Reading back the PPM pictures that programs write for the tests (DEMOFW_HOST_SHOT,
// PLINTH_SHOT).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;  // top row first
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

// A binary PPM ("P6", 255 levels); false when the file is missing or not one.
bool ReadPpm(const std::string& path, Picture* out);

}  // namespace testsupport
