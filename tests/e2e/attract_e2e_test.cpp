// The racer program inside a boot tree on the headless display: the first boot shows the notice
// and runs into the attract loop; the second, on the same board, goes straight to INFO, where a
// coin and the start button leave for a game. TEST ends both runs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testsupport/boot_tree.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

namespace {

// Positions of the lines in order; npos for one missing or out of order.
std::vector<size_t> InOrder(const std::string& out, const std::vector<std::string>& lines) {
  std::vector<size_t> at;
  size_t from = 0;
  for (const std::string& l : lines) {
    size_t p = out.find(l, from);
    at.push_back(p);
    if (p == std::string::npos) break;
    from = p + l.size();
  }
  return at;
}

TEST(AttractE2E, FirstBootRunsIntoTheAttractLoopTheSecondStartsAGameFromInfo) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = dir.path() + "/data";
  const std::string root = dir.path() + "/root";
  testsupport::BuildBootTree(data);
  ASSERT_EQ(symlink(RACER_BUILD_DIR "/shader", (data + "/shader").c_str()), 0);
  mkdir(root.c_str(), 0755);
  auto run = [&](const std::string& name, const std::string& script) {
    std::string path = dir.Write(name + ".txt", script);
    return testsupport::RunProgram(std::string(RACER_BIN_DIR) + "/racer", {},
                                   {"RACER_BOARD_ROOT=" + root, "RACER_INPUT_SCRIPT=" + path,
                                    "RACER_UNPACED=1"},
                                   dir.File(name + ".log"), 300000, data);
  };

  // Notice (600 frames) and INFO (about 1260) pass before TITLE.
  testsupport::ProgramRun first = run("first", "2600- 0x44\n");
  EXPECT_EQ(first.status, 0) << first.out;
  std::vector<std::string> modes = {"##MODE INIT## SYSTEM\n", "##MODE INIT## WARNING\n",
                                    "##MODE INIT## INFO\n", "##MODE INIT## ADVERTISE\n",
                                    "##MODE INIT## TITLE\n"};
  std::vector<size_t> at = InOrder(first.out, modes);
  EXPECT_EQ(at.size(), modes.size()) << first.out;
  EXPECT_NE(at.back(), std::string::npos) << first.out;
  EXPECT_TRUE(testsupport::FileExists(root + "/var/tmp/warning"));

  // The marker is there: no notice. One coin for one credit, the start button held during INFO.
  testsupport::ProgramRun second = run("second", "200 0 coin1=1\n220-600 0x10\n700- 0x44\n");
  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(second.out.find("##MODE INIT## WARNING\n"), std::string::npos) << second.out;
  at = InOrder(second.out, {"##MODE INIT## INFO\n", "##MODE INIT## ADVEXIT\n",
                            "##MODE INIT## MENU\n"});
  EXPECT_NE(at.back(), std::string::npos) << second.out;
}

}  // namespace
