// gleaner_full as its user runs it: the option lines without a display, and a collecting run over
// a sparse partition and a scripted page-collection service, pictured while the first chunk is read
// and again in the display phase, ended by SIGINT with its table and marker.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/partition_image.h"
#include "testsupport/run_program.h"
#include "testsupport/screen_grab.h"
#include "testsupport/temp_dir.h"

namespace {

const std::string kBin = std::string(RACER_BIN_DIR) + "/gleaner_full";

TEST(GleanerFullE2E, OptionsAreEchoedAndTheInformativeOnesEndWithoutADisplay) {
  testsupport::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"-h"},
       "Option:\n\t-c : collect mode is ON. default OFF.\n\t-f : file cache size (MB). default 100.\n"
       "\t-s : memory stress size (MB). default 0.\n\t-t : limit time (usec). default 1000.\n"
       "\t-x : max collect page (1 page = 4KB). default 256.\n"
       "\t-n : min collect page (1 page = 4KB). default 64.\n\t-h : help. print usage.\n"
       "\t-v : print version.\n\t\n\t\n"},
      {{"-f"}, "f needs value\n"},
      {{"-q"}, " q : unknown option\n"},
      {{"-c", "-f", "3", "-s", "3000", "-t", "900", "-x", "128", "-n", "32", "-h"},
       "Collect : ON\nfile read size: 3 MB\nmemory stress size: 3000 MB\n"
       "kswap_collect Max Time Usec: 900 usec\nkswap_collect Max Size: 128 page(s)\n"
       "kswap_collect Min Size: 32 page(s)\nOption:\n"},
      {{"-f", "0"}, "file read size: 0 MB\n f : value must be 1 or more\n"},
      {{"-f", "-5"}, "file read size: -5 MB\n f : value must be 1 or more\n"},
      {{"-s", "-1", "-h"}, "memory stress size: -1 MB\n s : value must be 0 or more\n"},
  };
  for (const Case& c : cases) {
    // No display: a program that tried to open one would fail.
    auto run = testsupport::RunProgram(kBin, c.args, {"DISPLAY="}, dir.File("out.txt"), 60000);
    EXPECT_EQ(run.status, 0) << c.args[0];
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << c.args[0];
    if (c.args[0] != "-c") EXPECT_EQ(run.out, c.out);
  }
  auto run = testsupport::RunProgram(kBin, {"-v"}, {"DISPLAY="}, dir.File("out.txt"), 60000);
  EXPECT_EQ(run.status, 0);
  // "\n" "gleaner_full Ver.0.01 Build:" "Jan 23 2006 13:01:08" "\n"
  ASSERT_EQ(run.out.size(), 1 + 28 + 20 + 1u) << run.out;
  EXPECT_EQ(run.out.substr(0, 29), "\ngleaner_full Ver.0.01 Build:");
  EXPECT_EQ(run.out[29 + 11], ' ');
  EXPECT_EQ(run.out.back(), '\n');
}

struct Screen {
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * 640 + x) * 3]; }
  template <typename Pred>
  int Count(int x0, int y0, int x1, int y1, Pred pred) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pred(At(x, y)) ? 1 : 0;
    return n;
  }
};
bool Red(const uint8_t* p) { return p[0] > 150 && p[1] < 80 && p[2] < 80; }
bool White(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

// The box of "Loading" at (10, 460) and the rows of the result panel from (10, 300).
int LoadingRed(const Screen& s) { return s.Count(10, 446, 90, 476, Red); }
int PanelWhite(const Screen& s) { return s.Count(10, 290, 300, 430, White); }

TEST(GleanerFullE2E, ACollectingRunOverASparsePartitionEndedBySigint) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP();
  testsupport::TempDir dir;
  const std::string root = dir.File("root");
  ASSERT_NE(testsupport::MakeSparsePartition(root, 2000), "");
  // Every call reclaims 48 pages; one in ten takes 1.5 ms.
  {
    std::ofstream script(dir.File("kswap.txt"));
    for (int i = 0; i < 100000; ++i) script << "48 " << (i % 10 == 9 ? 1500 : 0) << "\n";
  }
  testsupport::RunningProgram prog;
  ASSERT_TRUE(prog.Start(kBin, {"-c", "-f", "1000"},
                         {"RACER_BOARD_ROOT=" + root, "RACER_KSWAP_SCRIPT=" + dir.File("kswap.txt")},
                         dir.File("out.txt")));
  ASSERT_TRUE(prog.WaitForOutput("Enter main loop\n", 300000)) << prog.Output();

  // The first chunk of 1000 MB, read 1 KB at a time, takes seconds: the first pictures show it.
  Screen s;
  bool loading = false;
  for (int i = 0; i < 200 && !loading; ++i) {
    s.rgb = testsupport::GrabScreen(640, 480);
    ASSERT_EQ(s.rgb.size(), 640u * 480 * 3);
    loading = LoadingRed(s) > 20 && PanelWhite(s) > 200;
    if (!loading) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(loading) << "red " << LoadingRed(s) << " white " << PanelWhite(s);

  // Then a display phase of ten seconds: no "Loading".
  bool shown = false;
  for (int i = 0; i < 1200 && !shown; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    s.rgb = testsupport::GrabScreen(640, 480);
    shown = LoadingRed(s) == 0 && PanelWhite(s) > 200;
  }
  EXPECT_TRUE(shown);

  ASSERT_TRUE(prog.Signal(SIGINT));
  auto run = prog.Wait(120000);
  EXPECT_EQ(run.status, 0) << run.out;
  const size_t caught = run.out.find("Caught signal\n");
  ASSERT_NE(caught, std::string::npos) << run.out;
  // The table: every call asked for 64 pages after its shortfall and got the scripted 48.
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
  EXPECT_TRUE(testsupport::FileExists(root + "/tmp/zevoboot/test"));
}

}  // namespace
