// The README's race picture (RACER_SHOT_RACE=1 bash scripts/screenshot.sh FRAMES OUT racer, in the
// sample tree) on a first start: the display driver's program cache empty and the warm-up helpers
// on, so SYSTEM lasts many seconds. The picture's input script counts from the first INFO screen,
// so its coin and start button still start a game, and the picture shows the race: the road in the
// bottom quarter of the screen.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/racer_run.h"
#include "testsupport/ppm_reader.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr int kW = 800, kH = 480;

TEST(RacerShotE2E, TheRacePictureComesAfterALongSystem) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  const std::string out = dir.File("race.png");
  const testsupport::ProgramRun r = testsupport::RunProgram(
      "/bin/bash", {RACER_SOURCE_DIR "/scripts/screenshot.sh", "300", out, std::string(RACER_BIN_DIR) + "/racer"},
      {"RACER_SHOT_RACE=1", "RACER_WARM_UP_HELPERS=", "MESA_SHADER_CACHE_DIR=" + dir.path() + "/empty-cache"},
      dir.File("shot.log"), 1000000, data);
  ASSERT_EQ(r.status, 0) << r.out;
  const testsupport::ProgramRun as_ppm = testsupport::RunProgram(
      "/usr/bin/env", {"convert", out, "-depth", "8", dir.File("race.ppm")}, {}, dir.File("convert.log"));
  ASSERT_EQ(as_ppm.status, 0) << as_ppm.out;
  testsupport::PpmImage pic;
  ASSERT_TRUE(testsupport::ReadPpm(dir.File("race.ppm"), &pic));
  EXPECT_GT(testsupport::CountPixels(pic, 0, kH * 3 / 4, kW, kH, e2e::Asphalt), kW * kH / 4 / 20);
}

}  // namespace
