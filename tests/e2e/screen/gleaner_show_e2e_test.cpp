// gleaner_show as its user runs it, pictured from its own frames: with collection over a sparse
// partition and a scripted page-collection service, the first chunk's frames (no tori, "Loading")
// and a display phase (three tori, the settings); without collection no report; each run ended
// by a signal, as the program has no end of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/frame_shot_client.h"
#include "testsupport/partition_image.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace testsupport;

const std::string kBin = std::string(RACER_BIN_DIR) + "/gleaner_show";

int LoadingRed(const PpmImage& pic) { return TextPixels(pic, 10, 80, 460, Red); }

// Where the tori at (0, 0, 20), (5, 5, 20) and (-5, -5, 20) stand on the screen (45 degrees, 4:3,
// the eye at the origin looking along +z, so +x is to the left), and the lit pixels around each
// (a torus reaches about 116 pixels from its place).
struct Place {
  int x, y;
};
const Place kTori[] = {{320, 240}, {175, 95}, {465, 385}};
int TorusPixels(const PpmImage& pic, const Place& p) {
  return CountPixels(pic, p.x - 90, p.y - 90, p.x + 90, p.y + 90, LitGreen);
}
// Two corners no torus reaches when each is in its place.
int StrayPixels(const PpmImage& pic) {
  return CountPixels(pic, 440, 30, 640, 260, LitGreen) + CountPixels(pic, 0, 300, 200, 480, LitGreen);
}

// Asks for pictures until one is of a display phase (no "Loading"); the pass before it reads a
// million blocks, which a loaded machine may take minutes for. The frame that ends a pass draws
// neither "Loading" nor the tori (the phase moves on after its draw), so the picture returned is
// the one after the first without "Loading".
bool AwaitDisplayPhase(RunningProgram& prog, const std::string& shot, PpmImage* pic) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WholeProgramTimeLeftMs());
  while (std::chrono::steady_clock::now() < until) {
    if (!ShootFrame(prog, shot, pic)) return false;
    if (LoadingRed(*pic) == 0) return ShootFrame(prog, shot, pic) && LoadingRed(*pic) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return false;
}

TEST(GleanerShowPicturedE2E, CollectsAfterEachChunkAndDrawsTheToriBetween) {
  if (!NeedDisplay()) GTEST_SKIP() << "no display";
  TempDir dir;
  const std::string root = dir.File("root");
  ASSERT_NE(MakeSparsePartition(root, 2000), "");
  // A request of 4096 KB reclaims 256 pages (1 MB) in 200 microseconds.
  {
    std::ofstream script(dir.File("kswap.txt"));
    for (int i = 0; i < 1000; ++i) script << "256 200\n";
  }
  const std::string shot = dir.File("shot.ppm");
  // Frame 0 starts the first pass and draws after it: the pass cannot have ended in it, however
  // fast the read thread is. Any later frame may already be past the pass on a loaded machine.
  std::vector<std::string> env = FrameShotEnv(root, shot, 0);
  env.push_back("RACER_KSWAP_SCRIPT=" + dir.File("kswap.txt"));
  RunningProgram prog;
  ASSERT_TRUE(prog.Start(kBin, {"-c", "1", "-f", "1000", "-m", "8", "-o", "64"}, env,
                         dir.File("out.txt")));
  ASSERT_TRUE(prog.WaitForOutput("Enter main loop\n", WholeProgramTimeLeftMs())) << prog.Output();
  // The mode is built in the first frame: 128 blocks measured.
  ASSERT_TRUE(prog.WaitForOutput(" usec\n", WholeProgramTimeLeftMs())) << prog.Output();
  EXPECT_TRUE(std::regex_search(prog.Output(), std::regex("\nAverage malloc & memset time : [0-9]+ usec\n")))
      << prog.Output();

  // Frame 0, the first chunk's first frame.
  PpmImage pic;
  ASSERT_TRUE(AwaitFramePicture(shot, &pic)) << prog.Output();
  ASSERT_EQ(pic.w, 640);
  ASSERT_EQ(pic.h, 480);
  EXPECT_EQ(pic.frame, 0);
  EXPECT_GT(LoadingRed(pic), 20);
  for (const Place& p : kTori) EXPECT_EQ(TorusPixels(pic, p), 0) << "no torus at " << p.x << "," << p.y;
  EXPECT_GT(TextPixels(pic, 10, 250, 80, White), 20) << "Collect Mode     =    ON";
  EXPECT_GT(TextPixels(pic, 20, 200, 20, White), 20) << "Time";
  // "Get Size        :          0 MB": nothing collected before the pass; the row reads 1 MB once
  // the pass's collection has run, and only its digit differs.
  const int get_size_row = TextPixels(pic, 10, 400, 420, White);
  EXPECT_GT(get_size_row, 20) << "Get Size";

  // The pass's end: the collection's report, then the display phase.
  ASSERT_TRUE(AwaitDisplayPhase(prog, shot, &pic)) << "frame " << pic.frame << "\n" << prog.Output();
  EXPECT_GT(pic.frame, 0);
  for (const Place& p : kTori) EXPECT_GT(TorusPixels(pic, p), 200) << "torus at " << p.x << "," << p.y;
  EXPECT_EQ(StrayPixels(pic), 0);
  EXPECT_GT(TextPixels(pic, 10, 250, 80, White), 20) << "Collect Mode     =    ON";
  EXPECT_NE(TextPixels(pic, 10, 400, 420, White), get_size_row) << "Get Size 0 MB, then 1 MB";
  const std::string out = prog.Output();
  EXPECT_TRUE(std::regex_search(out, std::regex("Collect Time: +[0-9]+\\.[0-9]{3} msec\n"
                                                "size:      1 MB, get:      1 MB\n")))
      << out;

  // No handler: the signal ends it at once, without the exit's lines. (SIGTERM, as `kill` sends: a
  // SIGINT may be ignored by a program started from a background job.)
  ASSERT_TRUE(prog.Signal(SIGTERM));
  auto run = prog.Wait(WholeProgramTimeLeftMs());
  EXPECT_EQ(run.status, -1) << run.out;
  EXPECT_EQ(run.out.find("Caught signal"), std::string::npos);
  EXPECT_FALSE(FileExists(root + "/tmp/zevoboot/test"));
}

TEST(GleanerShowPicturedE2E, WithoutCollectionNoReportAppears) {
  if (!NeedDisplay()) GTEST_SKIP() << "no display";
  TempDir dir;
  const std::string root = dir.File("root");
  ASSERT_NE(MakeSparsePartition(root, 20), "");
  const std::string shot = dir.File("shot.ppm");
  RunningProgram prog;
  ASSERT_TRUE(prog.Start(kBin, {"-f", "10", "-m", "8", "-o", "64"}, FrameShotEnv(root, shot),
                         dir.File("out.txt")));
  ASSERT_TRUE(prog.WaitForOutput("Enter main loop\n", WholeProgramTimeLeftMs())) << prog.Output();
  PpmImage pic;
  ASSERT_TRUE(AwaitDisplayPhase(prog, shot, &pic)) << prog.Output();
  for (const Place& p : kTori) EXPECT_GT(TorusPixels(pic, p), 200) << "torus at " << p.x << "," << p.y;
  EXPECT_EQ(StrayPixels(pic), 0);
  EXPECT_GT(TextPixels(pic, 10, 250, 80, White), 20) << "Collect Mode     =   OFF";
  // Nothing at the rows of the collection's settings.
  EXPECT_EQ(TextPixels(pic, 10, 100, 180, White), 0);
  EXPECT_EQ(TextPixels(pic, 10, 100, 200, White), 0);
  ASSERT_TRUE(prog.Signal(SIGTERM));
  auto run = prog.Wait(WholeProgramTimeLeftMs());
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(run.out.find("Collect Time:"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("MB, get:"), std::string::npos) << run.out;
}

}  // namespace
