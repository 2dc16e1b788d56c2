// The test's side of a program's own frame pictures (platform/frame_shot.h): the environment that
// asks for them, waiting for one, asking for the next frame with SIGUSR1, and the pixels of a text.
//
// A program draws no frame while another window covers its own completely (GLUT skips the display
// of a covered window): a test that waits for frames needs a server no other test draws on, which
// every whole-program test has (scripts/xserver.sh run, tests/CMakeLists.txt).
#pragma once

#include <string>
#include <vector>

#include "testsupport/ppm_reader.h"
#include "testsupport/run_program.h"

namespace testsupport {

// A paced run below board root `root`, pictures written to `shot`; frame `first` also unasked
// (-1: none).
std::vector<std::string> FrameShotEnv(const std::string& root, const std::string& shot, int first = -1);

// Waits up to `time_limit_ms` (by default what is left of the whole-program bound) for the
// picture at `path` and reads it.
bool AwaitFramePicture(const std::string& path, PpmImage* pic, int time_limit_ms = WholeProgramTimeLeftMs());

// Asks `prog` for a picture of its next frame at `path` and reads it; false when none comes while
// the program runs, within what is left of the whole-program bound.
bool ShootFrame(RunningProgram& prog, const std::string& path, PpmImage* pic);

// Pixels matching `pred` around a text drawn at (x0, y) up to x1: a text stands on its baseline,
// up to 12 pixels above it and 3 below.
template <typename Pred>
int TextPixels(const PpmImage& pic, int x0, int x1, int y, Pred pred) {
  return CountPixels(pic, x0, y - 13, x1, y + 4, pred);
}

inline bool Red(const uint8_t* p) { return p[0] > 150 && p[1] < 80 && p[2] < 80; }
// The lit green material of the page-collection programs' shapes, over the dark blue clear.
inline bool LitGreen(const uint8_t* p) { return p[1] > 60 && p[1] > p[0] && p[1] > p[2] + 30; }

}  // namespace testsupport
