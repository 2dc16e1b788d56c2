// racer on the sample data tree from a coin-up to a running race: a coin and the start button on
// INFO lead through the menu, the selection and the race start into GAME with every file the
// selection and the race ask for found and accepted; while the race start loads, the screen shows
// its loading picture (47:15 of the sample tree, a labelled panel in the middle of the screen).
// TEST then ends the program in order. (The modes' requests, lists and timings are checked frame
// by frame in tests/core/mode_race_test.cpp.)
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/racer_run.h"
#include "testsupport/boot_tree.h"
#include "testsupport/run_program.h"
#include "testsupport/screen_picture.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

// The label's background as the screen shows it: the texture keeps four bits a channel.
bool NearLabel(const uint8_t* p, uint32_t argb) {
  for (int c = 0; c < 3; ++c) {
    const int want = int((argb >> (16 - 8 * c)) & 0xF0u) * 17 / 16;
    if (std::abs(int(p[c]) - want) > 24) return false;
  }
  return true;
}

TEST(RaceStartE2E, ACoinAndStartReachGameThroughTheSelectionAndTheLoadingScreen) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = e2e::MakeSampleTree(dir);
  ASSERT_FALSE(HasFailure());
  // A board that has shown its notice before: the boot goes straight to INFO.
  const std::string root = dir.path() + "/root";
  dir.Write("root/var/tmp/warning", std::string());
  // One coin for one credit, the start button held on INFO, the accelerator pressed at the car
  // list; TEST once the race runs. Paced: the drive boards' answers and the loads take their time
  // on the clock, and where frames run unpaced at hundreds a second (a build without the
  // sanitizers) the script's frames ran out before INFO or before the car list took input; the
  // pictures below, too, look for the loading screen while its 180 frames last. The presses go
  // on to frame 1300 and TEST comes at 1800, for a machine so loaded that the car list takes
  // input late; once the car is chosen, later presses only drive it.
  const std::string script =
      dir.Write("in.txt", "60 0 coin1=1\n80-300 0x10\n" + e2e::CarChoicePresses(301, 1300) + "1800- 0x44\n");
  testsupport::RunningProgram racer;
  ASSERT_TRUE(racer.Start(std::string(RACER_BIN_DIR) + "/racer", {},
                          {"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + script, "RACER_UNPACED=0"},
                          dir.File("racer.log"), data));

  // The loading picture stands for at least 180 frames: pictures are taken until one shows it or
  // the race start ends.
  ASSERT_TRUE(racer.WaitForOutput("##MODE INIT## START\n", WholeProgramTimeLeftMs())) << racer.Output();
  const uint32_t label = testsupport::BootSetColour(47, 15);
  // The design screen's 640 x 480 sits in the middle of the 800 x 480 screen; the panel, 128 x 32
  // at three times its size, is centred on the design screen's centre.
  const int x0 = 80 + 320 - 192, x1 = 80 + 320 + 192, y0 = 240 - 48, y1 = 240 + 48;
  int shown = 0, shots = 0, panel = 0, text = 0;
  testsupport::PpmImage pic;
  while (!shown && racer.Running() && racer.Output().find("##MODE DEST## START\n") == std::string::npos) {
    if (!testsupport::TakeScreenPicture(dir.File("start.ppm"), 800, 480, &pic)) break;
    ++shots;
    panel = testsupport::CountPixels(pic, x0, y0, x1, y1, [label](const uint8_t* p) { return NearLabel(p, label); });
    text = testsupport::CountPixels(pic, x0, y0, x1, y1, testsupport::White);
    // Mostly the label's colour, with its white letters "47:15" and "NOW LOADING" on it.
    shown = panel > (x1 - x0) * (y1 - y0) / 2 && text > 500;
  }
  EXPECT_TRUE(shown) << shots << " pictures; the last: " << panel << " label pixels, " << text << " white";
  // Outside the panel the loading screen shows the clear colour the car list left behind (white),
  // with nothing on it but the race's details in the top left, their letters outlined in black.
  if (shown) {
    EXPECT_EQ(testsupport::CountPixels(pic, x0, y1 + 8, x1, 480, [](const uint8_t* p) { return !testsupport::White(p); }),
              0);
    EXPECT_GT(testsupport::CountPixels(pic, 100, 40, 400, 130, [](const uint8_t* p) { return p[0] + p[1] + p[2] < 150; }),
              200);  // "CAR:ROADSTER" and so on
  }

  testsupport::ProgramRun r = racer.Wait(WholeProgramTimeLeftMs());
  EXPECT_EQ(r.status, 0) << r.out;
  const std::vector<size_t> at =
      e2e::InOrder(r.out, e2e::ModeInits({"SYSTEM", "INFO", "ADVEXIT", "MENU", "SELECTOR", "SELEXIT", "START",
                                          "GAME"}));
  ASSERT_EQ(at.size(), 8u) << r.out;
  EXPECT_NE(at.back(), std::string::npos) << r.out;
  EXPECT_EQ(e2e::LoaderComplaint(r.out), "");
}

}  // namespace
