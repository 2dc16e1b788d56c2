// The README's race picture (RACER_SHOT_RACE=1 bash scripts/screenshot.sh FRAMES OUT racer, in the
// sample tree) on a first start: the display driver's program cache empty and the warm-up helpers
// on, so SYSTEM lasts many seconds (far more than the 300 frames over which the script once held
// the start button). The picture's input script counts from the first INFO screen, so its coin and
// start button still start a game: the script reaches GAME and takes its picture.
// The same start shows the frames going on while the programs load and compile: the game loads its
// held programs a few a frame (at most 8) and SYSTEM ends only after the last load; it draws the
// held warm-ups a few a frame as well, never all in one frame, from SYSTEM's end on, in the
// screens after it too, where the game goes on meanwhile. Counted in programs and frames, not
// seconds, so the machine's load cannot fail it.
// The running game seen and driven from outside, as the README tells a user of the headless
// server: the script's --display mode pictures the screen without starting a program, and
// xdotool's key press reaches the game's window.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/processes.h"
#include "tests/e2e/racer_run.h"
#include "testsupport/ppm_reader.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

TEST(RacerShotE2E, TheRacePictureComesAfterALongSystem) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  const std::string out = dir.File("race.png"), log = dir.File("racer.log");
  // The script's wait for GAME follows the test's own bound, less the time it takes after the
  // picture: on a busy machine a first start's SYSTEM can outlast the script's five minutes.
  const int wait_s = std::max(1, WholeProgramTimeLeftMs() / 1000 - 180);
  const testsupport::ProgramRun r = testsupport::RunProgram(
      e2e::kUsersStart, {"/bin/bash", RACER_SOURCE_DIR "/scripts/screenshot.sh", "300", out, std::string(RACER_BIN_DIR) + "/racer"},
      {"RACER_SHOT_RACE=1", "RACER_WARM_UP_HELPERS=", "MESA_SHADER_CACHE_DIR=" + dir.path() + "/empty-cache",
       "RACER_SHOT_LOG=" + log, "RACER_SHOT_WAIT_S=" + std::to_string(wait_s)},
      dir.File("shot.log"), WholeProgramTimeLeftMs(), data);
  // The script's own checks: GAME was reached (the picture waits for its line) and a picture taken.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(testsupport::FileExists(out)) << r.out;

  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(log);
  const std::string racer(bytes.begin(), bytes.end());
  // Every program is loaded before SYSTEM ends.
  const std::string loads = "warm-up loads: ";
  const size_t loads_at = racer.find(loads);
  ASSERT_NE(loads_at, std::string::npos) << racer;
  int load_programs = 0, load_frames = 0;
  ASSERT_EQ(std::sscanf(racer.c_str() + loads_at + loads.size(), "%d programs over %d frames\n", &load_programs,
                        &load_frames),
            2)
      << racer.substr(loads_at, 120);
  EXPECT_GE(load_frames, (load_programs + 7) / 8);
  EXPECT_NE(e2e::InOrder(racer, {loads, "##MODE DEST## SYSTEM\n", "##MODE INIT## INFO\n"}).back(), std::string::npos)
      << "SYSTEM waits for the last load";
  const std::string line = "warm-ups: ";
  const size_t at = racer.find(line);
  ASSERT_NE(at, std::string::npos) << racer;
  int loaded = 0, drawn = 0, frames = 0, most = 0;
  ASSERT_EQ(std::sscanf(racer.c_str() + at + line.size(),
                        "%d programs loaded and %d drawn over %d frames, at most %d a frame\n", &loaded, &drawn,
                        &frames, &most),
            4)
      << racer.substr(at, 120);
  // Every program file of the tree loads (the fixed vertex programs, the hash-keyed fragment
  // programs), and every vertex and fragment program is drawn.
  EXPECT_GT(loaded, 264);
  EXPECT_EQ(loaded, load_programs);
  EXPECT_GT(drawn, 264);
  EXPECT_LE(most, 8);
  EXPECT_GE(frames, (loaded + drawn + 7) / 8);
  // SYSTEM did not wait for the draws: they began at its end and ended in the screens after it.
  EXPECT_NE(e2e::InOrder(racer, {loads, "##MODE DEST## SYSTEM\n", line}).back(), std::string::npos)
      << "SYSTEM waited for the last warm-up";
}

// The game runs on the test's server (it is the only window there, as on run.sh's headless server);
// the picture is of its screen, and xdotool's "5" is a coin the game counts.
TEST(RacerShotE2E, TheDisplayModePicturesTheRunningGameAndXdotoolDropsACoin) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr);
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  dir.Write("root/var/tmp/warning", std::string());  // the notice was shown before: straight to INFO
  testsupport::RunningProgram racer;
  ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {},
                          {"RACER_BOARD_ROOT=" + dir.path() + "/root", "RACER_UNPACED=0", "RACER_AUDIO=null"},
                          dir.File("racer.log"), data));
  ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## INFO\n", WholeProgramTimeLeftMs())) << racer.Output();

  const std::string shot = dir.File("running.ppm");
  const testsupport::ProgramRun pictured =
      testsupport::RunProgram("/bin/bash", {RACER_SOURCE_DIR "/scripts/screenshot.sh", "--display", shot},
                              {std::string("DISPLAY=") + display}, dir.File("shot.log"), WholeProgramTimeLeftMs());
  EXPECT_EQ(pictured.status, 0) << pictured.out;
  testsupport::PpmImage pic;
  ASSERT_TRUE(testsupport::ReadPpm(shot, &pic)) << pictured.out;
  EXPECT_EQ(pic.w, 800);
  EXPECT_EQ(pic.h, 480);
  // The game's screen, not an empty root: more than one colour on it.
  const uint8_t* corner = pic.At(0, 0);
  const int as_corner = testsupport::CountPixels(pic, 0, 0, pic.w, pic.h, [&](const uint8_t* p) {
    return p[0] == corner[0] && p[1] == corner[1] && p[2] == corner[2];
  });
  EXPECT_LT(as_corner, pic.w * pic.h - 100);
  EXPECT_TRUE(racer.Running()) << "the picture ends no program";

  const size_t before = racer.Output().size();
  const testsupport::ProgramRun pressed = testsupport::RunProgram(
      "/usr/bin/xdotool", {"key", "5"}, {std::string("DISPLAY=") + display}, dir.File("xdotool.log"), WholeProgramTimeLeftMs());
  EXPECT_EQ(pressed.status, 0) << pressed.out;
  EXPECT_TRUE(racer.WaitForOutput("コインの投入あり", WholeProgramTimeLeftMs(), before)) << racer.Output().substr(before);
  racer.Signal(SIGTERM);
  racer.Wait(WholeProgramTimeLeftMs());
}

// Numbers the shell would misread or that would hold the script for days are refused at once,
// with a line naming the value, before anything is started: a leading zero (read as octal: 0302
// would press TEST at frame 194, 08 is no number at all) and frames past the script's bounds.
TEST(RacerShotE2E, TheScriptRefusesNumbersItWouldMisreadOrWaitOnForDays) {
  testsupport::TempDir dir;
  const struct Case {
    const char* frames;
    const char* test_at;  // RACER_SHOT_TEST_AT in a race picture; null: a plain picture
    const char* named;    // the value the line names
  } cases[] = {
      {"0302", nullptr, "FRAMES"},       {"08", nullptr, "FRAMES"},
      {"60000000", nullptr, "FRAMES"},   {"300", "0400", "RACER_SHOT_TEST_AT"},
      {"300", "08", "RACER_SHOT_TEST_AT"}, {"300", "60000000", "RACER_SHOT_TEST_AT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.frames) + " " + (c.test_at ? c.test_at : ""));
    std::vector<std::string> env = {"DISPLAY"};
    if (c.test_at) env.insert(env.end(), {"RACER_SHOT_RACE=1", std::string("RACER_SHOT_TEST_AT=") + c.test_at});
    const testsupport::ProgramRun r = testsupport::RunProgram(
        e2e::kUsersStart, {"/bin/bash", RACER_SOURCE_DIR "/scripts/screenshot.sh", c.frames, dir.File("x.png"), std::string(RACER_BIN_DIR) + "/racer"},
        env, dir.File("out.txt"), WholeProgramTimeLeftMs());
    EXPECT_EQ(r.status, 2) << r.out;
    const std::string value = c.test_at ? c.test_at : c.frames;
    EXPECT_NE(r.out.find(std::string(c.named) + " must be a whole number from "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(it is '" + value + "')"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("headless server"), std::string::npos) << "a server was started: " << r.out;
    EXPECT_FALSE(testsupport::FileExists(dir.File("x.png")));
  }
  // A line to wait for that is no expression grep takes is refused at once, not after the wait.
  const testsupport::ProgramRun r = testsupport::RunProgram(
      e2e::kUsersStart, {"/bin/bash", RACER_SOURCE_DIR "/scripts/screenshot.sh", "300", dir.File("x.png"), std::string(RACER_BIN_DIR) + "/racer"},
      {"DISPLAY", "RACER_SHOT_READY=(", "RACER_SHOT_WAIT_S=86400"}, dir.File("out.txt"), WholeProgramTimeLeftMs());
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(r.out, "RACER_SHOT_READY must be an extended regular expression (it is '(')\n");
}

}  // namespace
