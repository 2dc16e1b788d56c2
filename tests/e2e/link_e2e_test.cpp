// Three racer programs linked over 127.0.0.1 to 127.0.0.3 on a port of their own: each finds the
// others during SYSTEM, leaves SYSTEM for the notice, and ends on TEST with its link stopped.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "testsupport/boot_tree.h"
#include "testsupport/link_lab.h"
#include "testsupport/linked_board.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

namespace {

TEST(LinkE2E, ThreeLinkedCabinetsFindEachOtherAndLeaveSystem) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  testsupport::TempDir dir;
  const std::string data = dir.path() + "/data";
  testsupport::BuildBootTree(data);
  ASSERT_EQ(symlink(RACER_BUILD_DIR "/shader", (data + "/shader").c_str()), 0);
  const std::string port = std::to_string(testsupport::FreeUdpPort());
  // Paced: the drop check counts frames, so an unpaced cabinet would see paced ones stall. A
  // cabinet whose agreement ends a few rounds after the others' may wait for its drop check.
  const std::string script = dir.Write("in.txt", "1900- 0x44\n");
  constexpr int kCabinets = 3;
  std::vector<std::string> roots;
  for (int i = 0; i < kCabinets; ++i) {
    testsupport::LinkedBoard b;
    b.total = kCabinets;
    b.link_id = i + 1;
    b.ip = "127.0.0." + std::to_string(i + 1);
    roots.push_back(dir.path() + "/root" + std::to_string(i + 1));
    ASSERT_TRUE(testsupport::BuildLinkedBoardRoot(roots.back(), b));
  }
  std::vector<testsupport::ProgramRun> runs(kCabinets);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCabinets; ++i) {
    threads.emplace_back([&, i] {
      runs[i] = testsupport::RunProgram(
          std::string(RACER_BIN_DIR) + "/racer", {},
          {"RACER_BOARD_ROOT=" + roots[i], "RACER_INPUT_SCRIPT=" + script, "RACER_LINK_PORT=" + port},
          dir.File("cabinet" + std::to_string(i + 1) + ".log"), 360000, data);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kCabinets; ++i) {
    const std::string& out = runs[i].out;
    EXPECT_EQ(runs[i].status, 0) << out;
    const size_t system = out.find("##MODE INIT## SYSTEM\n");
    const size_t warning = out.find("##MODE INIT## WARNING\n");
    ASSERT_NE(system, std::string::npos) << out;
    EXPECT_NE(warning, std::string::npos) << "cabinet " << i + 1 << " never left SYSTEM\n" << out;
  }
}

}  // namespace
