// OpenGL in tests.
//
// RACER_REQUIRE_GL() at the top of a test (or its fixture's SetUp) makes a GL context current: a
// freeglut window of the build's screen size on the headless server (scripts/xserver.sh).
// RACER_REQUIRE_DISPLAY() asks only for a display that answers, for a test that opens its own
// window or runs a whole program. Without one the test is skipped, unless RACER_REQUIRE_GL=1 is set
// (scripts/test.sh, CI), where a missing display or context fails the test: the one check every
// test that draws goes through.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Opens (once per process) the window and makes its context current. False when no display.
bool EnsureGL();
// True when RACER_REQUIRE_GL=1: a missing display is a failure, never a skip.
bool GLRequired();
// True when DISPLAY names a server that accepts a connection.
bool DisplayAnswers();
// Gives the test window the size w x h (waiting for the server to apply it) and the viewport with it.
void ResizeGLWindow(int w, int h);
// The GL renderer string, for messages.
std::string GLRenderer();
// Reads back RGBA8 pixels of the current read buffer (origin bottom-left, as OpenGL).
std::vector<uint8_t> ReadPixels(int x, int y, int w, int h);
// Writes RGBA8 pixels (bottom-left origin) as a PNG-free portable pixmap for a person to look at.
bool WritePPM(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h);

}  // namespace testsupport

#define RACER_REQUIRE_GL() RACER_SKIP_UNLESS_(::testsupport::EnsureGL(), "no OpenGL display")
#define RACER_REQUIRE_DISPLAY() RACER_SKIP_UNLESS_(::testsupport::DisplayAnswers(), "no display")
#define RACER_SKIP_UNLESS_(present, what)                                                   \
  do {                                                                                      \
    if (!(present)) {                                                                       \
      if (::testsupport::GLRequired()) FAIL() << what << " (DISPLAY unset or not answering)"; \
      GTEST_SKIP() << what;                                                                 \
    }                                                                                       \
  } while (0)
