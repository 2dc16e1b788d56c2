// A black frame of the build's size, the overlay emptied, and the frame read back top-down.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/build_settings.h"
#include "debug/debug_font.h"
#include "testsupport/gl_env.h"

namespace overlayfx {

// The frame read back with row 0 at the top, as the overlay counts rows.
struct Frame {
  std::vector<uint8_t> rgba;
  int w = kScreenWidth, h = kScreenHeight;
  const uint8_t* At(int x, int top_y) const { return &rgba[(static_cast<size_t>(h - 1 - top_y) * w + x) * 4]; }
  bool Black(int x, int y) const { return At(x, y)[0] == 0 && At(x, y)[1] == 0 && At(x, y)[2] == 0; }
};

inline void ClearBlack() {
  glViewport(0, 0, kScreenWidth, kScreenHeight);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

inline Frame ReadFrame() {
  glFinish();
  Frame f;
  f.rgba = testsupport::ReadPixels(0, 0, kScreenWidth, kScreenHeight);
  return f;
}

// Pixels of the frame outside [x0, x1) x [y0, y1) that are not black.
inline int LitOutside(const Frame& f, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x)
      if ((x < x0 || x >= x1 || y < y0 || y >= y1) && !f.Black(x, y)) ++n;
  return n;
}

}  // namespace overlayfx
