// The demo framework's host over the simulated baseboard and JVS board, driven by an input script:
// the board demonstration with its teapot, texts, coins and start button; TEST into the game test
// menu, pictured cell by cell against the character-grid host; SERVICE and EXIT.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libtcl/tcl.h"
#include "tests/e2e/test_menu_screen.h"
#include "testsupport/run_program.h"
#include "testsupport/ppm_reader.h"
#include "testsupport/tcl_grid.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

using testsupport::CountPixels;
using testsupport::PpmImage;
using testsupport::ReadPpm;
using testsupport::White;

TEST(DemoFrameworkE2E, BoardDemonstrationTestMenuAndExit) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string root = dir.path() + "/root";
  mkdir(root.c_str(), 0755);
  // A coin at 30, start at 60, TEST at 90; in the menu SERVICE at 100 (GAME ASSIGNMENTS), a coin
  // at 105, six more SERVICE presses back to EXIT, TEST at 190.
  std::string script = "0- 0\n30 0 coin1=1\n60-62 0x10\n90-92 0x4\n105 0 coin1=1\n";
  for (int f = 100; f <= 160; f += 10) script += std::to_string(f) + "-" + std::to_string(f + 2) + " 0x8\n";
  script += "190-192 0x4\n";
  const std::string input = dir.Write("in.txt", script);
  const std::string demo = dir.File("demo.ppm");
  const std::string menuPic = dir.File("menu.ppm");
  testsupport::ProgramRun r =
      testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/demofw_host", {},
                              {"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + input, "RACER_UNPACED=1",
                               "DEMOFW_HOST_SHOT=20:" + demo + ",104:" + menuPic},
                              dir.File("out.txt"), WholeProgramTimeLeftMs());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string& out = r.out;
  EXPECT_NE(out.find("DemoDraw::Init Home 0 0\n"), std::string::npos) << out;
  const size_t cg = out.find("cg_start\n");
  ASSERT_NE(cg, std::string::npos) << out;
  EXPECT_NE(out.find("CG error: ", cg), std::string::npos) << out;
  const size_t test = out.find("MODECTRL::OnRender MD_GAMETEST\n");
  ASSERT_NE(test, std::string::npos) << out;
  const size_t sound = out.find(" sound\n");  // "Play coin sound" or "Play credit sound"
  ASSERT_NE(sound, std::string::npos) << out;
  EXPECT_LT(sound, test);
  const size_t start = out.find("PLAYER 1 GAME START\n");
  EXPECT_NE(start, std::string::npos) << out;
  EXPECT_LT(sound, start);
  // In the test mode a coin makes no credit.
  EXPECT_EQ(out.find(" sound\n", test), std::string::npos) << out;
  const size_t exit = out.find("MODECTRL::OnRender MD_EXIT\n", test);
  EXPECT_NE(exit, std::string::npos) << out;
  EXPECT_NE(out.find("DemoDraw::~DemoDraw()\n", exit), std::string::npos) << out;

  // The board demonstration: a lit teapot in the middle, the yellow prompt, the node's rows.
  PpmImage pic;
  ASSERT_TRUE(ReadPpm(demo, &pic));
  ASSERT_EQ(pic.w, 640);
  ASSERT_EQ(pic.h, 480);
  EXPECT_EQ(pic.frame, 20);
  EXPECT_GT(CountPixels(pic, 270, 190, 370, 290, [](const uint8_t* p) { return p[1] > 100 && p[1] > p[2] + 40; }),
            2000);
  EXPECT_GT(CountPixels(pic, 20, 6, 420, 26, [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 60; }),
            300);
  for (int y : {100, 120, 140, 160}) {  // "JVS Node[1]:", "  P1=", "  P2=", "  ANALOG="
    EXPECT_GT(CountPixels(pic, 20, y - 12, 200, y + 4, White), 20) << "row at y " << y;
  }
  EXPECT_EQ(CountPixels(pic, 20, 180 - 12, 600, 180 + 4, White) > 0, true) << "credit row";

  // The game test menu: the cells holding text are those of the character grid.
  ASSERT_TRUE(ReadPpm(menuPic, &pic));
  testsupport::TclGrid grid(71, 24);
  // One SERVICE press: the cursor on GAME ASSIGNMENTS.
  e2e::DrawGameTestMenu(grid, {0u, 0u, static_cast<uint32_t>(TCL_EVENT_SW_SERVICE), 0u});
  ASSERT_EQ(grid.Row(4).substr(11), "->GAME ASSIGNMENTS") << grid.Screen();  // from column 11
  const int selectable = e2e::ExpectMenuCells(pic, grid);
  EXPECT_EQ(selectable, 7) << grid.Screen();
  // White text with a dark shadow one pixel right and down, over the grey background.
  int shadowed = 0, lit = 0;
  for (int y = 20; y < 300; ++y) {
    for (int x = 90; x < 500; ++x) {
      if (!White(pic.At(x, y)) || White(pic.At(x + 1, y + 1))) continue;
      ++lit;
      const uint8_t* s = pic.At(x + 1, y + 1);
      shadowed += (s[0] < 40 && s[1] < 40 && s[2] < 40) ? 1 : 0;
    }
  }
  EXPECT_GT(lit, 100);
  EXPECT_EQ(shadowed, lit);
  const uint8_t* bg = pic.At(600, 400);
  EXPECT_NEAR(bg[0], 77, 2);  // 0.3 grey
}

}  // namespace
