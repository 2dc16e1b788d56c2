// OpenGL in tests.
//
// RACER_REQUIRE_GL() at the top of a test makes a GL context current: a freeglut window of the
// build's screen size on the headless server (scripts/xserver.sh). Without a display the test is
// skipped, unless RACER_REQUIRE_GL=1 is set (CI), where a missing display fails the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Opens (once per process) the window and makes its context current. False when no display.
bool EnsureGL();
bool GLRequired();
// Gives the test window the size w x h (waiting for the server to apply it) and the viewport with it.
void ResizeGLWindow(int w, int h);
// The GL renderer string, for messages.
std::string GLRenderer();
// Reads back RGBA8 pixels of the current read buffer (origin bottom-left, as OpenGL).
std::vector<uint8_t> ReadPixels(int x, int y, int w, int h);
// Writes RGBA8 pixels (bottom-left origin) as a PNG-free portable pixmap for a person to look at.
bool WritePPM(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h);

}  // namespace testsupport

#define RACER_REQUIRE_GL()                                                              \
  do {                                                                                  \
    if (!::testsupport::EnsureGL()) {                                                   \
      if (::testsupport::GLRequired()) FAIL() << "no OpenGL display (DISPLAY unset?)"; \
      GTEST_SKIP() << "no OpenGL display";                                              \
    }                                                                                   \
  } while (0)
