// Colour checks of picture tests: whether a pixel shows a wanted colour within a tolerance, each
// channel on its own (|got - want| <= tol). Wanted colours come as 0xRRGGBB words (an alpha byte
// above them is ignored) or as three channels; pixels as the scene host's Rgb or as three bytes
// of a read-back picture.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "testsupport/scene_host.h"

namespace testsupport {

inline bool ColourNear(int r, int g, int b, int want_r, int want_g, int want_b, int tol) {
  return std::abs(r - want_r) <= tol && std::abs(g - want_g) <= tol && std::abs(b - want_b) <= tol;
}
inline bool ColourNear(const Rgb& p, int want_r, int want_g, int want_b, int tol) {
  return ColourNear(p.r, p.g, p.b, want_r, want_g, want_b, tol);
}
inline bool ColourNear(const Rgb& p, uint32_t rgb, int tol) {
  return ColourNear(p, int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF), tol);
}
inline bool ColourNear(const uint8_t* p, uint32_t rgb, int tol) {
  return ColourNear(p[0], p[1], p[2], int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF), tol);
}

}  // namespace testsupport
