// The README's race picture (RACER_SHOT_RACE=1 bash scripts/screenshot.sh FRAMES OUT racer, in the
// sample tree) on a first start: the display driver's program cache empty and the warm-up helpers
// on, so SYSTEM lasts many seconds (far more than the 300 frames over which the script once held
// the start button). The picture's input script counts from the first INFO screen, so its coin and
// start button still start a game: the script reaches GAME and takes its picture.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/racer_run.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

TEST(RacerShotE2E, TheRacePictureComesAfterALongSystem) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  const std::string out = dir.File("race.png");
  const testsupport::ProgramRun r = testsupport::RunProgram(
      "/bin/bash", {RACER_SOURCE_DIR "/scripts/screenshot.sh", "300", out, std::string(RACER_BIN_DIR) + "/racer"},
      {"RACER_SHOT_RACE=1", "RACER_WARM_UP_HELPERS=", "MESA_SHADER_CACHE_DIR=" + dir.path() + "/empty-cache"},
      dir.File("shot.log"), WholeProgramTimeLeftMs(), data);
  // The script's own checks: GAME was reached (the picture waits for its line) and a picture taken.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(testsupport::FileExists(out)) << r.out;
}

}  // namespace
