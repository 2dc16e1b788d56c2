// gleaner_show as its user runs it: the option lines and the refused values, all ending before a
// display is opened, -h and -v with status 0 and a refusal with 2. Its pictured runs are in
// tests/e2e/screen/.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

using testsupport::WholeProgramTimeLeftMs;

namespace {

const std::string kBin = std::string(RACER_BIN_DIR) + "/gleaner_show";

TEST(GleanerShowE2E, OptionsAreEchoedWithoutADisplayAndARefusalEndsWithStatus2) {
  testsupport::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;  // 0 after -h or -v, 2 after a refused option or value
  };
  const Case cases[] = {
      {{"-h"},
       "Option:\n\t-f : file cache size (MB). default 800.\n"
       "\t-c : all collect size (MB). default 0. \n"
       "\t-k : one collect size (KB). This size is collected in a loop. default 4096.\n"
       "\t-m : all malloc size (MB). default 500.\n"
       "\t-o : one malloc size (KB). This size is allocated in a loop. default 4096.\n"
       "\t-s : memory stress size (MB). default 0.\n\t-h : help. print usage.\n"
       "\t-v : print version.\n\t\n\t\n", 0},
      {{"-k"}, "k needs value\n", 2},
      {{"-c", "1", "-q"}, "all collect size: 1 MB\n q : unknown option\n", 2},
      {{"-t", "5"}, " t : unknown option\n", 2},
      {{"-c", "3000", "-f", "3", "-k", "64", "-m", "8", "-o", "64", "-s", "3000", "-v"},
       "all collect size: 3000 MB\nfile read size: 3 MB\none collect size: 64 KB\n"
       "all malloc size: 8 MB\none malloc size: 64 KB\nmemory stress size: 3000 MB\n"
       "\ngleaner_show Ver.0.01 Build:", 0},
      // Refused: the block table's divisions and index, the pass bound, the stress size.
      {{"-m", "0"}, "all malloc size: 0 MB\n m : value must be 1 or more\n", 2},
      {{"-o", "-1"}, "one malloc size: -1 KB\n o : value must be 1 or more\n", 2},
      {{"-m", "500", "-o", "4"},
       "all malloc size: 500 MB\none malloc size: 4 KB\n"
       " o : the area (-m) holds more than 65535 blocks of this size\n", 2},
      {{"-m", "1", "-o", "2048"},
       "all malloc size: 1 MB\none malloc size: 2048 KB\n o : one block is larger than the area (-m)\n", 2},
      {{"-f", "0"}, "file read size: 0 MB\n f : value must be 1 or more\n", 2},
      {{"-s", "-1", "-h"}, "memory stress size: -1 MB\n s : value must be 0 or more\n", 2},
  };
  for (const Case& c : cases) {
    // No display: a program that tried to open one would fail.
    auto run = testsupport::RunProgram(kBin, c.args, {"DISPLAY="}, dir.File("out.txt"), WholeProgramTimeLeftMs());
    EXPECT_EQ(run.status, c.status) << c.args[0];
    if (c.args.back() == "-v") {
      EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    } else {
      EXPECT_EQ(run.out, c.out);
    }
  }
  auto run = testsupport::RunProgram(kBin, {"-v"}, {"DISPLAY="}, dir.File("out.txt"), WholeProgramTimeLeftMs());
  EXPECT_EQ(run.status, 0);
  // "\n" "gleaner_show Ver.0.01 Build:" "Dec  8 2005 20:17:08" "\n"
  ASSERT_EQ(run.out.size(), 1 + 28 + 20 + 1u) << run.out;
  EXPECT_EQ(run.out.substr(0, 29), "\ngleaner_show Ver.0.01 Build:");
  EXPECT_EQ(run.out[29 + 11], ' ');
  EXPECT_EQ(run.out[29 + 14], ':');
  EXPECT_EQ(run.out.back(), '\n');
}

}  // namespace
