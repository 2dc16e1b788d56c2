// The programs besides racer that open the game's display end in order on SIGINT (Ctrl+C in their
// terminal) and SIGTERM, within a second: the test-program runner after the frame the signal
// arrives in, with its line, the test's exit, the shutdown without the marker file and a status of
// 128 + the signal; the race-start benchmark at its next frame, with its line, the benchmark marked
// stopped, the game shut down and its temporary trees removed, and the same status. The second
// is measured from the signal to the program's own line. The runner's SIGINT case runs paced on
// slow frames (50 ms more each), as a user's run on a slow machine; the signal comes once the
// runner has drawn its tenth frame (the first draws compile the renderer's programs).
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/racer_run.h"
#include "testsupport/frame_shot_client.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSecondMs = 1000;

// Sends `sig` and waits for `line` from the program: true when it came within a second. The wait
// itself lasts what is left of the whole-program bound, so a late line is reported with its time.
bool LineWithinASecond(testsupport::RunningProgram& p, int sig, const std::string& line, double* ms) {
  const Clock::time_point sent = Clock::now();
  if (!p.Signal(sig)) return false;
  const bool seen = p.WaitForOutput(line, testsupport::WholeProgramTimeLeftMs());
  *ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  // The figure, in the test's XML report (to the 50 ms the wait looks at the output).
  testing::Test::RecordProperty(std::string(sig == SIGINT ? "sigint" : "sigterm") + "_to_line_ms", int(*ms));
  return seen && *ms <= kSecondMs;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

std::string SignalName(int sig) { return sig == SIGINT ? "SIGINT" : "SIGTERM"; }

TEST(ProgramStopE2E, TheTestProgramRunnerEndsInOrderWithinASecondOfSigintAndSigterm) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  const struct Case {
    int sig;
    std::vector<std::string> env;
  } cases[] = {
      {SIGINT, {"RACER_UNPACED=0", "RACER_FRAME_EXTRA_MS=50"}},
      {SIGTERM, {"RACER_UNPACED=1"}},
  };
  for (const Case& c : cases) {
    const std::string name = SignalName(c.sig);
    SCOPED_TRACE(name);
    testsupport::TempDir dir;
    const std::string root = dir.path() + "/root";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    std::vector<std::string> env = c.env;
    env.push_back("RACER_BOARD_ROOT=" + root);
    env.push_back("RACER_AUDIO=null");
    env.push_back("RACER_TEST_SHOT=10:" + dir.File("frame10.ppm"));
    testsupport::RunningProgram runner;
    ASSERT_TRUE(runner.Start(std::string(RACER_BIN_DIR) + "/racer_test", {"testTemplete"}, env,
                             dir.File("runner.log"), dir.path()));
    ASSERT_TRUE(runner.WaitForOutput("racer_test: testTemplete running\n", testsupport::WholeProgramTimeLeftMs())) << runner.Output();
    testsupport::PpmImage frame10;
    ASSERT_TRUE(testsupport::AwaitFramePicture(dir.File("frame10.ppm"), &frame10, testsupport::WholeProgramTimeLeftMs())) << runner.Output();
    double ms = 0;
    const std::string ending = "racer_test: testTemplete: " + name + " after ";
    EXPECT_TRUE(LineWithinASecond(runner, c.sig, ending, &ms)) << ms << " ms\n" << runner.Output();
    const testsupport::ProgramRun r = runner.Wait(testsupport::WholeProgramTimeLeftMs());
    EXPECT_EQ(r.status, 128 + c.sig) << r.out;
    const size_t at = r.out.find(ending);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    EXPECT_NE(line.find(" frames (status " + std::to_string(128 + c.sig) + ")"), std::string::npos) << line;
    EXPECT_GE(std::atol(line.c_str() + ending.size()), 11) << line;
    EXPECT_EQ(r.out.find("racer_test: testTemplete stopped after"), std::string::npos) << r.out;
    EXPECT_FALSE(testsupport::FileExists(root + "/tmp/zevoboot/test"));
    EXPECT_EQ(r.out.find("AddressSanitizer"), std::string::npos) << r.out;
  }
}

// One signal a run, each run a test of its own: a run writes the sample tree and starts the game.
void RaceStartBenchmarkEndsInOrderWithinASecondOf(int sig) {
  const std::string name = SignalName(sig);
  testsupport::TempDir dir;
  // The benchmark's temporary trees (the sample tree, the board root) go here.
  const std::string tmp = dir.path() + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
  testsupport::RunningProgram bench;
  ASSERT_TRUE(bench.Start(RACER_BUILD_DIR "/bench/race_start_bench", {}, {"TMPDIR=" + tmp, "RACER_AUDIO=null"},
                          dir.File("bench.log"), dir.path()));
  // The first frame: from here the benchmark runs the game's frames towards START.
  ASSERT_TRUE(bench.WaitForOutput("##MODE INIT## SYSTEM\n", testsupport::WholeProgramTimeLeftMs())) << bench.Output();
  ASSERT_FALSE(Entries(tmp).empty());
  double ms = 0;
  const std::string ending =
      "race_start_bench: " + name + ": the benchmark ends (status " + std::to_string(128 + sig) + ")\n";
  EXPECT_TRUE(LineWithinASecond(bench, sig, ending, &ms)) << ms << " ms\n" << bench.Output();
  const testsupport::ProgramRun r = bench.Wait(testsupport::WholeProgramTimeLeftMs());
  EXPECT_EQ(r.status, 128 + sig) << r.out;
  EXPECT_NE(r.out.find("ERROR OCCURRED: 'stopped by " + name + "'"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("ERROR OCCURRED: 'the coin-up"), std::string::npos) << r.out;
  EXPECT_TRUE(Entries(tmp).empty()) << Entries(tmp).front();
  EXPECT_EQ(r.out.find("AddressSanitizer"), std::string::npos) << r.out;
}

TEST(ProgramStopE2E, TheRaceStartBenchmarkEndsInOrderWithinASecondOfSigint) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  RaceStartBenchmarkEndsInOrderWithinASecondOf(SIGINT);
}

TEST(ProgramStopE2E, TheRaceStartBenchmarkEndsInOrderWithinASecondOfSigterm) {
  if (!testsupport::NeedDisplay()) GTEST_SKIP() << "no display";
  RaceStartBenchmarkEndsInOrderWithinASecondOf(SIGTERM);
}

}  // namespace
