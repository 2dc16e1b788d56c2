// gleaner_full as its user runs it: the option lines, all ending without a display, -h and -v
// with status 0 and a refused option or value with 2. Its pictured runs are in tests/e2e/screen/
// (they wait for frames, which no other window may stop).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

const std::string kBin = std::string(RACER_BIN_DIR) + "/gleaner_full";

TEST(GleanerFullE2E, OptionsAreEchoedWithoutADisplayAndARefusalEndsWithStatus2) {
  testsupport::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;  // 0 after -h or -v, 2 after a refused option or value
  };
  const Case cases[] = {
      {{"-h"},
       "Option:\n\t-c : collect mode is ON. default OFF.\n\t-f : file cache size (MB). default 100.\n"
       "\t-s : memory stress size (MB). default 0.\n\t-t : limit time (usec). default 1000.\n"
       "\t-x : max collect page (1 page = 4KB). default 256.\n"
       "\t-n : min collect page (1 page = 4KB). default 64.\n\t-h : help. print usage.\n"
       "\t-v : print version.\n\t\n\t\n", 0},
      {{"-f"}, "f needs value\n", 2},
      {{"-q"}, " q : unknown option\n", 2},
      {{"-c", "-f", "3", "-s", "3000", "-t", "900", "-x", "128", "-n", "32", "-h"},
       "Collect : ON\nfile read size: 3 MB\nmemory stress size: 3000 MB\n"
       "kswap_collect Max Time Usec: 900 usec\nkswap_collect Max Size: 128 page(s)\n"
       "kswap_collect Min Size: 32 page(s)\nOption:\n", 0},
      {{"-f", "0"}, "file read size: 0 MB\n f : value must be 1 or more\n", 2},
      {{"-f", "-5"}, "file read size: -5 MB\n f : value must be 1 or more\n", 2},
      {{"-s", "-1", "-h"}, "memory stress size: -1 MB\n s : value must be 0 or more\n", 2},
  };
  for (const Case& c : cases) {
    // No display: a program that tried to open one would fail.
    auto run = testsupport::RunProgram(kBin, c.args, {"DISPLAY="}, dir.File("out.txt"), WholeProgramTimeLeftMs());
    EXPECT_EQ(run.status, c.status) << c.args[0];
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << c.args[0];
    if (c.args[0] != "-c") {
      EXPECT_EQ(run.out, c.out);
    }
  }
  auto run = testsupport::RunProgram(kBin, {"-v"}, {"DISPLAY="}, dir.File("out.txt"), WholeProgramTimeLeftMs());
  EXPECT_EQ(run.status, 0);
  // "\n" "gleaner_full Ver.0.01 Build:" "Jan 23 2006 13:01:08" "\n"
  ASSERT_EQ(run.out.size(), 1 + 28 + 20 + 1u) << run.out;
  EXPECT_EQ(run.out.substr(0, 29), "\ngleaner_full Ver.0.01 Build:");
  EXPECT_EQ(run.out[29 + 11], ' ');
  EXPECT_EQ(run.out.back(), '\n');
}

}  // namespace
