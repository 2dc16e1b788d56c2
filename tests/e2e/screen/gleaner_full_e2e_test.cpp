// gleaner_full as its user runs it, pictured from its own frames: a collecting run over a sparse
// partition and a scripted page-collection service while the first chunk is read and again in the
// display phase, ended by SIGINT with its table and marker; runs without a readable partition.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/frame_shot_client.h"
#include "testsupport/partition_image.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace testsupport;

const std::string kBin = std::string(RACER_BIN_DIR) + "/gleaner_full";

int LoadingRed(const PpmImage& pic) { return TextPixels(pic, 10, 80, 460, Red); }

// The result panel's rows ("msec" heading, Last, Over, Worst, Over Count).
const int kPanelRows[] = {300, 320, 340, 360, 420};

TEST(GleanerFullPicturedE2E, ACollectingRunOverASparsePartitionPicturedAndEndedBySigint) {
  if (!NeedDisplay()) GTEST_SKIP() << "no display";
  TempDir dir;
  const std::string root = dir.File("root");
  ASSERT_NE(MakeSparsePartition(root, 2000), "");
  // Every call reclaims 48 pages; one in ten takes 1.5 ms.
  {
    std::ofstream script(dir.File("kswap.txt"));
    for (int i = 0; i < 100000; ++i) script << "48 " << (i % 10 == 9 ? 1500 : 0) << "\n";
  }
  const std::string shot = dir.File("shot.ppm");
  std::vector<std::string> env = FrameShotEnv(root, shot, 5);
  env.push_back("RACER_KSWAP_SCRIPT=" + dir.File("kswap.txt"));
  RunningProgram prog;
  ASSERT_TRUE(prog.Start(kBin, {"-c", "-f", "1000"}, env, dir.File("out.txt")));
  ASSERT_TRUE(prog.WaitForOutput("Enter main loop\n", WholeProgramTimeLeftMs())) << prog.Output();

  // Frame 5: the first chunk of 1000 MB, read 1 KB at a time, takes far longer.
  PpmImage pic;
  ASSERT_TRUE(AwaitFramePicture(shot, &pic)) << prog.Output();
  ASSERT_EQ(pic.w, 640);
  ASSERT_EQ(pic.h, 480);
  EXPECT_EQ(pic.frame, 5);
  EXPECT_GT(LoadingRed(pic), 20);
  for (int y : kPanelRows) EXPECT_GT(TextPixels(pic, 10, 300, y, White), 20) << "panel row at y " << y;
  EXPECT_GT(TextPixels(pic, 10, 300, 80, White), 20) << "Collect Mode";
  EXPECT_GT(TextPixels(pic, 20, 200, 20, White), 20) << "Time";
  EXPECT_GT(CountPixels(pic, 0, 0, 640, 480, LitGreen), 50) << "cubes";
  const uint8_t* corner = pic.At(639, 479);  // the clear colour (0, 0, 0.3) unless a cube is there
  EXPECT_TRUE(corner[2] > corner[0] || LitGreen(corner));

  // After the pass, the ten-second display phase: no "Loading", the panel still there.
  // The pass reads a million blocks: a loaded machine may take minutes.
  bool shown = false;
  const long firstFrame = pic.frame;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WholeProgramTimeLeftMs());
  while (!shown && std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(ShootFrame(prog, shot, &pic)) << prog.Output();
    shown = LoadingRed(pic) == 0;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_TRUE(shown) << "frame " << pic.frame << "\n" << prog.Output();
  EXPECT_GT(pic.frame, firstFrame);
  for (int y : kPanelRows) EXPECT_GT(TextPixels(pic, 10, 300, y, White), 20) << "panel row at y " << y;
  EXPECT_GT(CountPixels(pic, 0, 0, 640, 480, LitGreen), 50) << "cubes";

  ASSERT_TRUE(prog.Signal(SIGINT));
  auto run = prog.Wait(WholeProgramTimeLeftMs());
  EXPECT_EQ(run.status, 0) << run.out;
  const size_t caught = run.out.find("Caught signal\n");
  ASSERT_NE(caught, std::string::npos) << run.out;
  // The table: every call asked for 64 pages and got the scripted 48, shown in KB.
  std::istringstream rows(run.out.substr(caught + 14));
  std::string row;
  int n = 0, slow = 0, last = 0;
  // Up to the leak checker's report of suppressed driver caches.
  while (std::getline(rows, row) && row.compare(0, 5, "-----") != 0) {
    int number = 0, ms = 0, us = 0, asked = 0, got = 0;
    ASSERT_EQ(std::sscanf(row.c_str(), "%d %d.%d\t%d\t%d", &number, &ms, &us, &asked, &got), 5)
        << row << "\n" << run.out;
    EXPECT_GT(number, last);
    last = number;
    EXPECT_EQ(asked, 256) << row;
    EXPECT_EQ(got, 192) << row;
    slow += ms * 1000 + us >= 1500;
    ++n;
  }
  EXPECT_GT(n, 10);
  EXPECT_GE(slow, n / 10 - 1);
  EXPECT_TRUE(FileExists(root + "/tmp/zevoboot/test"));
}

// Without a readable partition the passes fail at once and the program keeps drawing: the display
// phase starts in the frame after; SIGINT ends it in order. Without -c no panel and no table.
TEST(GleanerFullPicturedE2E, NoReadablePartitionEndsEachPassAtOnce) {
  if (!NeedDisplay()) GTEST_SKIP() << "no display";
  struct Case {
    const char* what;
    bool directory;       // "/dev/hdb3" a folder (its reads fail) instead of missing
    const char* message;  // printed by the pass
  };
  const Case cases[] = {{"missing", false, "open error.\n"}, {"a folder", true, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string root = dir.File("root");
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/dev").c_str(), 0755), 0);
    if (c.directory) {
      ASSERT_EQ(mkdir((root + "/dev/hdb3").c_str(), 0755), 0);
    }
    const std::string shot = dir.File("shot.ppm");
    RunningProgram prog;
    ASSERT_TRUE(prog.Start(kBin, {"-f", "10"}, FrameShotEnv(root, shot), dir.File("out.txt")));
    ASSERT_TRUE(prog.WaitForOutput("Enter main loop\n", WholeProgramTimeLeftMs())) << prog.Output();
    if (c.message) {
      ASSERT_TRUE(prog.WaitForOutput(c.message, WholeProgramTimeLeftMs())) << prog.Output();
    }
    PpmImage pic;
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
      ASSERT_TRUE(ShootFrame(prog, shot, &pic)) << prog.Output();
      shown = LoadingRed(pic) == 0;
    }
    EXPECT_TRUE(shown);
    EXPECT_GT(TextPixels(pic, 10, 300, 80, White), 20) << "Collect Mode =   OFF";
    for (int y : kPanelRows) EXPECT_EQ(TextPixels(pic, 10, 300, y, White), 0) << "panel row at y " << y;
    ASSERT_TRUE(prog.Signal(SIGINT));
    auto run = prog.Wait(WholeProgramTimeLeftMs());
    EXPECT_EQ(run.status, 0) << run.out;
    const size_t caught = run.out.find("Caught signal\n");
    ASSERT_NE(caught, std::string::npos) << run.out;
    // No table rows after it.
    int number = 0, ms = 0, us = 0;
    EXPECT_NE(std::sscanf(run.out.c_str() + caught + 14, "%d %d.%d", &number, &ms, &us), 3) << run.out;
    EXPECT_TRUE(FileExists(root + "/tmp/zevoboot/test"));
  }
}

}  // namespace
