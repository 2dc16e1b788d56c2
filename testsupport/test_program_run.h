// Running one of the game's test programs through the runner (tools/test_runner, `racer_test`) on
// the headless server: an input script, a frame limit and pictures of chosen frames.
//
//   testsupport::TempDir dir;
//   testsupport::TestProgramRun r = testsupport::RunTestProgram(
//       RACER_BIN_DIR "/racer_test", "testTemplete", dir, {60, "0-39 0\n40 0x4000\n", {30, 60}});
//   r.run.status, r.run.out; r.shots[0] is frame 30 (r.shots[i].frame -1 when it was not drawn)
//
// Pictures are taken by the runner itself, from the back buffer once the frame is complete, so
// other windows on the screen do not matter.
#pragma once

#include <string>
#include <vector>

#include "testsupport/ppm_reader.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

namespace testsupport {

struct TestProgramOptions {
  int frames = 0;            // frame limit; 0 none (the test must end by itself)
  std::string input_script;  // the input script's text; empty: none
  std::vector<int> shots;    // frames to picture, counted as the input script counts them
  std::string data_dir;      // where the runner runs (the data tree); empty: `dir`
  std::vector<std::string> env;  // further VARIABLE=VALUE settings
  int time_limit_ms = -1;  // -1: what is left of the whole-program bound
};

struct TestProgramRun {
  ProgramRun run;
  std::vector<PpmImage> shots;  // one per asked frame, in the order asked; w 0 when not drawn
};

// Runs `runner` on test `name` below the temporary folder `dir` (a fresh board root, the input
// script and the pictures are written there), paced by nothing: frames run as fast as they are
// drawn.
TestProgramRun RunTestProgram(const std::string& runner, const std::string& name, const TempDir& dir,
                              const TestProgramOptions& opt);

}  // namespace testsupport
